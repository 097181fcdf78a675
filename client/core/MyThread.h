#pragma once
// A thread that runs one stored function with a user value. Every background worker of
// the client is one: the function loops on its own and tests its own stop flag.

#include <QThread>

typedef int (*MyThreadFunc)(void* user);

class CMyThread : public QThread
{
    Q_OBJECT
public:
    explicit CMyThread(QObject* parent = nullptr);
    // Owners end their worker (flag and wait) first. If the thread still runs, its event
    // loop is told to quit and the destructor waits for the function to return rather
    // than let the platform abort the process.
    ~CMyThread() override;

    // Called before start().
    void SetThreadFunc(MyThreadFunc func, void* user);
    // Asks the thread's event loop to quit; a function that runs its own loop is not
    // interrupted by this.
    void StopThread();
    static void Sleep(int ms);

protected:
    void run() override;

private:
    MyThreadFunc m_func = nullptr;
    void* m_user = nullptr;
};

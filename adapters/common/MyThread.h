// The adapters' worker thread: a Qt thread that runs one stored function with a user
// value. Every adapter starts its threads with QThread::InheritPriority.
#pragma once

#include <QThread>
#include <cstdint>

class CMyThread : public QThread
{
    Q_OBJECT
public:
    typedef int32_t (*ThreadFunc)(void *user);

    explicit CMyThread(QObject *parent = nullptr);
    ~CMyThread() override;

    // Stores the run function and its user value; they take effect at the next start.
    void SetThreadFunc(ThreadFunc func, void *user);

    static void Sleep(unsigned long ms) { QThread::msleep(ms); }

protected:
    void run() override;

private:
    ThreadFunc m_func = nullptr;
    void *m_user = nullptr;
};

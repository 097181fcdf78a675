#include "adapters/common/MyThread.h"

CMyThread::CMyThread(QObject *parent) : QThread(parent) {}

CMyThread::~CMyThread()
{
    m_func = nullptr;
    if (isRunning()) {
        // The owner ends the run function before destruction; a thread still running
        // here would be destroyed under its own feet, so wait rather than crash.
        quit();
        wait();
    }
}

void CMyThread::SetThreadFunc(ThreadFunc func, void *user)
{
    m_func = func;
    m_user = user;
}

void CMyThread::run()
{
    ThreadFunc f = m_func;
    if (f) f(m_user);
}

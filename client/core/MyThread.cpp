/*
 * Runs one stored function on a QThread: run() copies the function and its user value, calls it
 * once and ignores its result.
 */
#include "core/DebugOutput.h"
#include "core/MyThread.h"

#include "platform/os/CrashDump.h"

#include <QDebug>

CMyThread::CMyThread(QObject* parent)
    : QThread(parent)
{
}

CMyThread::~CMyThread()
{
    m_func = nullptr;
    m_user = nullptr;
    if (isRunning()) {
        quit();
        if (QThread::currentThread() != this) {
            qCDebug(lcDebugOutput) << "CMyThread: destroyed while running; waiting for its function to end";
            wait();
        }
    }
}

void CMyThread::SetThreadFunc(MyThreadFunc func, void* user)
{
    m_func = func;
    m_user = user;
}

void CMyThread::StopThread()
{
    quit();
}

void CMyThread::Sleep(int ms)
{
    // Zero and negative values return at once; a negative one cast to unsigned would become a huge
    // delay.
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void CMyThread::run()
{
    GuardThreadStack();
    // Copies: the owner may clear the members while the function runs.
    MyThreadFunc func = m_func;
    void* user = m_user;
    if (func)
        func(user);
}

// Helpers shared by the message and module tests.
#pragma once

#include <QElapsedTimer>
#include <QThread>

// Polls until the condition holds; false when it did not within ms milliseconds.
template <class F>
bool WaitFor(F cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

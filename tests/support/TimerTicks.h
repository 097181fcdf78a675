#pragma once
// A window for a check that nothing happens, measured in ticks of a timer of the product's own
// period on this thread rather than in milliseconds: a product timer of that period still running
// would have fired in it too, however slowly the machine runs (timers of one thread fire in the
// order they fall due, and this one starts after the product's).

#include <QEventLoop>
#include <QTimer>

namespace timerticks {

inline void WaitTicks(int periodMs, int ticks)
{
    QEventLoop loop;
    QTimer timer;
    int seen = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (++seen >= ticks)
            loop.quit();
    });
    timer.start(periodMs);
    loop.exec();
}

}  // namespace timerticks

/*
 * Keeps one replaceable time source in a function-local static; Now asks it when set, and NowSecs
 * goes through Now, so both agree.
 */
#include "pages/event/EventClock.h"

namespace {
std::function<QDateTime()>& Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}
}  // namespace

namespace EventClock {

QDateTime Now()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

qint64 NowSecs()
{
    return Now().toSecsSinceEpoch();
}

void Set(std::function<QDateTime()> clock)
{
    Clock() = std::move(clock);
}

}  // namespace EventClock

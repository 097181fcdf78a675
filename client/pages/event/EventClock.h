#pragma once
// The clock of the alarm pages (stay check of the alarm windows, handling time of events):
// the system clock unless a test sets its own.

#include <QDateTime>

#include <functional>

namespace EventClock {

QDateTime Now();
// Seconds since 1970.
qint64 NowSecs();
// Null: back to the system clock.
void Set(std::function<QDateTime()> clock);

}  // namespace EventClock

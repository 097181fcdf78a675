#pragma once
// Rules of one day of six arming periods, shared by the arming bar, the day editor and the
// record plan editors: the end of the day as stored, shown and painted, and the one-pass merge
// that puts the non-empty periods first.
//
// The end of the day is stored as 24:00:00. A time edit cannot show 24:00:00, so it shows
// 23:59:59; an end typed as 23:59 (any second) is stored as 24:00:00 again. Painters take an
// end of 86399 s (the all-day default ends so) as 86400.

#include "store/XMLAlarmLink.h"

#include <QTime>

class CArmingDay
{
public:
    static constexpr int kDaySeconds = 86400;

    // The time an edit shows for stored hour, minute and second: 24 o'clock as 23:59:59.
    static QTime ShownTime(int hour, int minute, int second);
    // Stored end of a typed end: 23:59:xx -> 24:00:00, any other time as typed.
    static void ToStoredEnd(const QTime& typed, int32_t* hour, int32_t* minute, int32_t* second);
    // End in seconds as painted: 86399 counts as the end of the day.
    static int PaintedEnd(int endSeconds) { return endSeconds == kDaySeconds - 1 ? kDaySeconds : endSeconds; }

    // Merges one period into six with the store's merge rules (first slot that is empty,
    // overlapped or touched takes it; a period inside a slot is absorbed; else dropped).
    static void AddPeriod(ArmingSection* six, const ArmingSection& p);
    // One pass: merges the six periods in order into six empty ones and copies them back.
    static void Normalize(ArmingSection* six);
    // First empty period's index, 6 when none is empty.
    static int FirstEmpty(const ArmingSection* six);
};

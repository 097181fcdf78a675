#pragma once
// Rules of one day of six arming periods, shared by the arming bar, the day editor and the
// record plan editors: the one-pass merge that puts the non-empty periods first (the end of the
// day is core/ToolFunction.h's).

#include "store/XMLAlarmLink.h"


class CArmingDay
{
public:
    // Merges one period into six with the store's merge rules (first slot that is empty,
    // overlapped or touched takes it; a period inside a slot is absorbed; else dropped).
    static void AddPeriod(ArmingSection* six, const ArmingSection& p);
    // One pass: merges the six periods in order into six empty ones and copies them back.
    static void Normalize(ArmingSection* six);
    // First empty period's index, 6 when none is empty.
    static int FirstEmpty(const ArmingSection* six);
};

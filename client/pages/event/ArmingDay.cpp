/*
 * Condenses one day's arming periods with the store's merge rule and finds free slots, on arrays
 * of kSectionsPerDay entries that the caller owns.
 */
#include "pages/event/ArmingDay.h"

void CArmingDay::AddPeriod(ArmingSection* six, const ArmingSection& p)
{
    XMLAlarmLink::MergeSection(six, p.BeginHour, p.BeginMin, p.BeginSec, p.EndHour, p.EndMin, p.EndSec);
}

void CArmingDay::Normalize(ArmingSection* six)
{
    if (!six)
        return;
    ArmingSection merged[kSectionsPerDay] = {};
    for (int i = 0; i < kSectionsPerDay; ++i)
        AddPeriod(merged, six[i]);
    // Copied back last, as the merge reads six.
    for (int i = 0; i < kSectionsPerDay; ++i)
        six[i] = merged[i];
}

int CArmingDay::FirstEmpty(const ArmingSection* six)
{
    for (int i = 0; i < kSectionsPerDay; ++i) {
        if (six[i].IsEmpty())
            return i;
    }
    return kSectionsPerDay;
}

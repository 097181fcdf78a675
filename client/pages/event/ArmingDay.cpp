#include "pages/event/ArmingDay.h"

QTime CArmingDay::ShownTime(int hour, int minute, int second)
{
    if (hour >= 24)
        return QTime(23, 59, 59);
    const QTime t(hour, minute, second);
    return t.isValid() ? t : QTime(0, 0, 0);
}

void CArmingDay::ToStoredEnd(const QTime& typed, int32_t* hour, int32_t* minute, int32_t* second)
{
    if (typed.hour() == 23 && typed.minute() == 59) {
        *hour = 24;
        *minute = 0;
        *second = 0;
        return;
    }
    *hour = typed.hour();
    *minute = typed.minute();
    *second = typed.second();
}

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

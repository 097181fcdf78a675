#pragma once
// One record period of a day of the backup program's weekly plan, and the rules that the week
// editor's bars and the time-section dialog share: merging a period into a day's six slots by
// record type, normalising a day, erasing a type's range and the six-slot limit of a stroke.
// Every rule works on the day it is given only when its result fits six slots; otherwise it
// returns false and leaves the day as it was.

#include <array>
#include <cstdint>

// Record-type mask bits.
enum RecordType : int32_t { kRecordAlarm = 1, kRecordMD = 2, kRecordRegular = 4 };

struct RecordPeriod
{
    int32_t beginHour = 0;
    int32_t beginMinute = 0;
    int32_t beginSecond = 0;
    int32_t endHour = 23;
    int32_t endMinute = 59;
    int32_t endSecond = 59;
    int32_t mask = 0;   // 4 Regular, 2 MD, 1 Alarm; 0 a free slot

    int Begin() const { return beginHour * 3600 + beginMinute * 60 + beginSecond; }
    int End() const { return endHour * 3600 + endMinute * 60 + endSecond; }
    bool IsFree() const { return mask == 0; }
    void SetBegin(int seconds);
    void SetEnd(int seconds);   // 86400 gives 24:00:00
    static RecordPeriod Make(int begin, int end, int mask);
    bool operator==(const RecordPeriod& o) const;
    bool operator!=(const RecordPeriod& o) const { return !(*this == o); }
};

constexpr int kRecordSlots = 6;
using RecordDay = std::array<RecordPeriod, kRecordSlots>;

// Six free slots (00:00:00 to 23:59:59, mask 0).
RecordDay FreeRecordDay();
int FreeSlotCount(const RecordDay& day);

// Merges a period into the slots: same or contained types that overlap or touch become one
// slot; types that only partly share bits stay apart. False when part of it finds no slot.
bool MergePeriod(RecordDay& day, const RecordPeriod& period);
// Merges the used slots, in order, into six free ones (used slots move to the front).
bool NormalizePeriods(RecordDay& day);
// Erases the range of the period for the type bits of typeMask; other types of an affected
// slot keep their whole range. False when the result would need a seventh slot.
bool ErasePeriod(RecordDay& day, const RecordPeriod& range, int typeMask);
// The six-slot checks a bar makes before a stroke from begin to end (seconds) of a type:
// true when the stroke is refused.
bool StrokeRefused(const RecordDay& day, int begin, int end, int typeMask, bool drawing);
// A whole stroke on a scratch copy: the checks, then merge and normalise (drawing) or erase.
// False (day unchanged) when the stroke is refused or its result needs a seventh slot.
bool ApplyStroke(RecordDay& day, int begin, int end, int typeMask, bool drawing);

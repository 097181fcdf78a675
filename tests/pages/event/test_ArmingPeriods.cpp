// The period rules of a day of six arming periods: merging and erasing.

#include "pages/event/ArmingDay.h"
#include "pages/event/TimeWidget.h"

#include "ArmingTestKit.h"

#include <vector>

using namespace arming;

namespace {

// Checks the rules for a day of six slots directly on plain arrays, with no widget created. Tables
// of named cases go through Normalize() and ErasePeriod(), while AddPeriod() is applied step by
// step to one full day. Every function changes the array in place, and results are compared as
// text in slot order, so both the times and their positions count. Periods are kept in slot order,
// not sorted by time, and empty slots mark free room.
struct MergeCase
{
    const char* name;
    std::vector<ArmingSection> day;   // up to six, the rest empty
    std::string expected;
};

// Writes exactly six slots: missing periods become empty ones, and a longer list is cut without
// notice. A seventh element of the target array is left alone, which the last test here relies on.
void Fill(ArmingSection* six, const std::vector<ArmingSection>& day)
{
    for (int i = 0; i < kSectionsPerDay; ++i)
        six[i] = i < static_cast<int>(day.size()) ? day[i] : ArmingSection{};
}

}  // namespace

TEST(ArmingPeriods, NormalizeMergesInOnePassAndPutsPeriodsFirst)
{
    // In the bridge case 00:30-02:30 widens 00:00-01:00 to 02:30, and that slot isn't checked
    // against 02:00-03:00 afterwards. Joining works in both directions: a new period may lie
    // inside a slot, enclose it or move its begin forward.
    const MergeCase cases[] = {
        {"touching periods join", {H(8, 9), H(9, 10)}, "08:00:00-10:00:00 - - - - -"},
        {"one pass keeps a late bridge apart",
         {H(0, 1), H(2, 3), P(0, 30, 0, 2, 30, 0)},
         "00:00:00-02:30:00 02:00:00-03:00:00 - - - -"},
        {"gaps move to the back", {ArmingSection{}, H(5, 6), ArmingSection{}, H(1, 2)},
         "05:00:00-06:00:00 01:00:00-02:00:00 - - - -"},
        {"a period inside another is absorbed", {H(8, 12), H(9, 10)}, "08:00:00-12:00:00 - - - - -"},
        {"a slot inside the new period is replaced", {H(9, 10), H(8, 12)}, "08:00:00-12:00:00 - - - - -"},
        {"overlap widens the slot's begin", {H(9, 12), H(7, 10)}, "07:00:00-12:00:00 - - - - -"},
        {"non-empty periods keep their order", {H(20, 21), H(1, 2)}, "20:00:00-21:00:00 01:00:00-02:00:00 - - - -"},
    };
    for (const MergeCase& c : cases) {
        ArmingSection six[kSectionsPerDay];
        Fill(six, c.day);
        CArmingDay::Normalize(six);
        EXPECT_EQ(c.expected, Day(six)) << c.name;
    }
}

// The calls build on each other in one full day. A full day can still grow where a new period
// touches a stored one, since that takes no further slot.
TEST(ArmingPeriods, AddPeriodDropsASeventhAndJoinsTouchingOnes)
{
    ArmingSection six[kSectionsPerDay];
    Fill(six, {H(0, 1), H(2, 3), H(4, 5), H(6, 7), H(8, 9), H(10, 11)});
    const std::string full = Day(six);
    CTimeWidget::AddPeriod(six, H(13, 14));
    EXPECT_EQ(full, Day(six)) << "a seventh period in a gap is dropped";
    CTimeWidget::AddPeriod(six, P(11, 0, 0, 11, 15, 0));
    EXPECT_EQ("10:00:00-11:15:00", Text(six[5])) << "a period starting at an end extends it";
    // Ends at 02:00, where slot 1 begins, but starts 45 minutes after slot 0 ends, so only slot 1
    // may change.
    CTimeWidget::AddPeriod(six, P(1, 45, 0, 2, 0, 0));
    EXPECT_EQ("00:00:00-01:00:00", Text(six[0]));
    EXPECT_EQ("01:45:00-03:00:00", Text(six[1])) << "a period ending at a begin extends it";
}

TEST(ArmingPeriods, EraseSplitsRemovesAndTrims)
{
    // The split puts the right part directly behind the left one, and a removal closes the gap it
    // makes. In the last case 10:00-12:00 matches the range exactly and still stays, because the
    // search stops at the first empty slot; callers need a compacted day for every period to be
    // reached.
    const struct
    {
        const char* name;
        std::vector<ArmingSection> day;
        ArmingSection range;
        std::string expected;
    } cases[] = {
        {"split into two", {H(8, 12)}, H(9, 10), "08:00:00-09:00:00 10:00:00-12:00:00 - - - -"},
        {"remove and shift", {H(1, 2), H(3, 4), H(5, 6)}, P(0, 30, 0, 4, 30, 0), "05:00:00-06:00:00 - - - - -"},
        {"trim the begin", {H(8, 12)}, H(7, 9), "09:00:00-12:00:00 - - - - -"},
        {"trim the end", {H(8, 12)}, H(11, 13), "08:00:00-11:00:00 - - - - -"},
        {"exact range removes", {H(8, 12), H(14, 15)}, H(8, 12), "14:00:00-15:00:00 - - - - -"},
        {"outside leaves it", {H(8, 12)}, H(13, 14), "08:00:00-12:00:00 - - - - -"},
        {"periods after a gap are not looked at", {H(8, 9), ArmingSection{}, H(10, 12)}, H(10, 12),
         "08:00:00-09:00:00 - 10:00:00-12:00:00 - - -"},
    };
    for (const auto& c : cases) {
        ArmingSection six[kSectionsPerDay];
        Fill(six, c.day);
        CTimeWidget::ErasePeriod(six, c.range);
        EXPECT_EQ(c.expected, Day(six)) << c.name;
    }
}

TEST(ArmingPeriods, SplittingAFullDayNeverWritesBeyondItsSixPeriods)
{
    // The extra element acts as a guard. Days of a schedule adjoin in memory, so writing a seventh
    // period would overwrite the next day's first slot.
    ArmingSection seven[kSectionsPerDay + 1];
    Fill(seven, {H(0, 1), H(2, 3), H(4, 5), H(6, 7), H(8, 9), H(10, 14)});
    seven[kSectionsPerDay] = H(20, 21);   // a neighbour day's first period
    // Cuts 10:00-14:00 in the last slot. The left part, 10:00-11:00, stays there, and no slot is
    // left for 12:00-14:00.
    CTimeWidget::ErasePeriod(seven, H(11, 12));
    EXPECT_EQ("10:00:00-11:00:00", Text(seven[5]));
    EXPECT_EQ("20:00:00-21:00:00", Text(seven[6]));
}


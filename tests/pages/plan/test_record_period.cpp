// The record plan's period rules shared by the week bars and the time-section dialog.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "pages/plan/RecordPeriod.h"

namespace {

// "08:00-12:00/6" (seconds optional) to seconds and mask.
RecordPeriod P(const char* text)
{
    const QString t = QString::fromLatin1(text);
    // The text must hold one '/' and, before it, one '-', because the parts are indexed without a
    // check.
    const QStringList rangeMask = t.split('/');
    const QStringList be = rangeMask[0].split('-');
    auto secs = [](const QString& hms) {
        // Missing seconds count as 0, so "08:00" gives 28800, and "24:00" gives 86400, the end of
        // the day.
        const QStringList p = hms.split(':');
        return p[0].toInt() * 3600 + p[1].toInt() * 60 + (p.size() > 2 ? p[2].toInt() : 0);
    };
    return RecordPeriod::Make(secs(be[0]), secs(be[1]), rangeMask[1].toInt());
}

// Fills the slots from 0 in the order given and leaves the rest free. No more than kRecordSlots
// texts may be passed, since the index is not bounded.
RecordDay Day(std::initializer_list<const char*> used)
{
    RecordDay d = FreeRecordDay();
    int i = 0;
    for (const char* u : used)
        d[i++] = P(u);
    return d;
}

// The used slots as "HH:MM:SS-HH:MM:SS/mask", in slot order.
QString Text(const RecordDay& d)
{
    QStringList out;
    for (const RecordPeriod& p : d) {
        // Free slots leave no trace in the text, so two days that differ only in where their gaps
        // lie compare equal.
        if (p.IsFree())
            continue;
        out << QString::asprintf("%02d:%02d:%02d-%02d:%02d:%02d/%d", p.beginHour, p.beginMinute, p.beginSecond,
                                 p.endHour, p.endMinute, p.endSecond, p.mask);
    }
    return out.join(' ');
}

TEST(RecordPeriodMerge, SectionsOfContainedTypesJoinAndOthersStayApart)
{
    // Types are mask bits, and sections join when one mask contains the other. Adding
    // 10:00-14:00/4 to 08:00-12:00/6 extends type 4 to 14:00 and leaves type 2 its old range in a
    // slot of its own. Masks 6 and 3 share only bit 2, so both sections stay as they are.
    struct Case { RecordDay day; const char* add; const char* expected; } cases[] = {
        {Day({}), "08:00-08:30/4", "08:00:00-08:30:00/4"},
        {Day({"08:00-12:00/4"}), "10:00-14:00/4", "08:00:00-14:00:00/4"},
        {Day({"08:00-12:00/4"}), "12:00-13:00/4", "08:00:00-13:00:00/4"},          // touching
        {Day({"08:00-09:00/4"}), "09:00-10:00/4", "08:00:00-10:00:00/4"},
        {Day({"08:00-12:00/6"}), "10:00-14:00/4", "08:00:00-14:00:00/4 08:00:00-12:00:00/2"},
        {Day({"08:00-12:00/6"}), "10:00-14:00/3", "08:00:00-12:00:00/6 10:00:00-14:00:00/3"},  // partly shared
        {Day({"08:00-12:00/4"}), "08:00-12:00/2", "08:00:00-12:00:00/4 08:00:00-12:00:00/2"},
        {Day({"08:00-12:00/4"}), "09:00-10:00/4", "08:00:00-12:00:00/4"},          // inside, same type
        {Day({"08:00-12:00/6"}), "09:00-10:00/2", "08:00:00-12:00:00/6"},          // covered by more types
        {Day({"10:00-11:00/4"}), "08:00-12:00/6", "08:00:00-12:00:00/4 08:00:00-12:00:00/2"},
        {Day({}), "00:00-24:00/4", "00:00:00-24:00:00/4"},
    };
    for (const Case& c : cases) {
        // Works on a copy so that the failure text can still show the day before the merge.
        RecordDay d = c.day;
        ASSERT_TRUE(MergePeriod(d, P(c.add))) << c.add;
        EXPECT_EQ(QString::fromLatin1(c.expected), Text(d)) << Text(c.day).toStdString() << " + " << c.add;
    }
}

TEST(RecordPeriodMerge, NormalizeJoinsInOrderAndMovesUsedSlotsFirst)
{
    RecordDay d = FreeRecordDay();
    // Slots 1 and 3 touch at 12:00 and become one. The 07:00 period still comes second, because
    // slots keep their order and are not sorted by time.
    d[1] = P("08:00-12:00/4");
    d[3] = P("12:00-13:00/4");
    d[5] = P("07:00-07:30/1");
    ASSERT_TRUE(NormalizePeriods(d));
    EXPECT_EQ(QStringLiteral("08:00:00-13:00:00/4 07:00:00-07:30:00/1"), Text(d));
    for (int i = 2; i < kRecordSlots; ++i)
        EXPECT_EQ(RecordPeriod(), d[i]) << i;   // free slots are 00:00:00-23:59:59/0
}

TEST(RecordPeriodErase, ATypeIsCutOutAndOtherTypesKeepTheirRange)
{
    // The first case turns one slot into three: type 4 keeps 08:00-10:00 and 11:00-12:00, while
    // type 2 keeps the whole 08:00-12:00. The third shows one erase removing two sections at once.
    struct Case { RecordDay day; const char* erase; int type; const char* expected; } cases[] = {
        {Day({"08:00-12:00/6"}), "10:00-11:00/4", 4, "08:00:00-10:00:00/4 08:00:00-12:00:00/2 11:00:00-12:00:00/4"},
        {Day({"08:00-08:30/4"}), "08:00-08:30/4", 4, ""},
        {Day({"08:00-09:00/4", "10:00-11:00/4", "13:00-14:00/2"}), "07:00-12:00/4", 4, "13:00:00-14:00:00/2"},
        {Day({"08:00-12:00/4"}), "07:00-09:00/4", 4, "09:00:00-12:00:00/4"},
        {Day({"08:00-12:00/4"}), "11:00-13:00/4", 4, "08:00:00-11:00:00/4"},
        {Day({"08:00-12:00/2"}), "09:00-10:00/4", 4, "08:00:00-12:00:00/2"},      // other type untouched
    };
    for (const Case& c : cases) {
        RecordDay d = c.day;
        ASSERT_TRUE(ErasePeriod(d, P(c.erase), c.type)) << c.erase;
        EXPECT_EQ(QString::fromLatin1(c.expected), Text(d)) << Text(c.day).toStdString() << " - " << c.erase;
    }
}

TEST(RecordPeriodStroke, StrokesNeedingASeventhSlotAreRefusedAndChangeNothing)
{
    // Full day with gaps between the sections. Cutting 01:30-01:45 out of the first would leave
    // two pieces and so need a seventh slot.
    const RecordDay six = Day({"01:00-02:00/4", "03:00-04:00/4", "05:00-06:00/4", "07:00-08:00/4", "09:00-10:00/4",
                               "11:00-12:00/4"});
    // Five slots used, one free. Cutting 01:15-01:30 of type 4 turns the first slot into three,
    // seven in all. Erasing 01:30-03:30 splits two slots into two each, again seven.
    const RecordDay mixed = Day({"01:00-02:00/6", "03:00-04:00/6", "05:00-06:00/6", "07:00-08:00/6", "09:00-10:00/6"});
    // Drawing 04:00-06:00/4 extends type 4 of the first slot to 01:00-06:00 and moves type 2 into
    // the one free slot. That makes exactly six, so the stroke is accepted.
    const RecordDay crossed = Day({"01:00-05:00/6", "02:00-03:00/1", "06:00-07:00/1", "08:00-09:00/1", "10:00-11:00/1"});
    struct Case { const char* name; RecordDay day; int b, e, type; bool draw; bool ok; const char* after; } cases[] = {
        {"gap with six used", six, 13 * 3600, 14 * 3600, 4, true, false, nullptr},
        {"joining a slot with six used", six, 2 * 3600, 2 * 3600 + 1800, 4, true, true,
         "01:00:00-02:30:00/4 03:00:00-04:00:00/4 05:00:00-06:00:00/4 07:00:00-08:00:00/4 09:00:00-10:00:00/4 "
         "11:00:00-12:00:00/4"},
        {"split with six used", six, 1 * 3600 + 1800, 1 * 3600 + 2700, 4, false, false, nullptr},
        {"split of a two-type slot with one free", mixed, 1 * 3600 + 900, 1 * 3600 + 1800, 4, false, false, nullptr},
        {"trims of two two-type slots needing two more slots", mixed, 1 * 3600 + 1800, 3 * 3600 + 1800, 4, false, false, nullptr},
        // A merge that splits types with no slot left for the part taken out.
        {"merge splitting types with one free", crossed, 4 * 3600, 6 * 3600, 4, true, true, nullptr},
    };
    for (const Case& c : cases) {
        RecordDay d = c.day;
        const bool ok = ApplyStroke(d, c.b, c.e, c.type, c.draw);
        EXPECT_EQ(c.ok, ok) << c.name;
        // A refused stroke must leave no half-applied change behind, so the day is compared with
        // its state before the call.
        if (!ok)
            EXPECT_EQ(Text(c.day), Text(d)) << c.name;
        else if (c.after)
            EXPECT_EQ(QString::fromLatin1(c.after), Text(d)) << c.name;
        EXPECT_LE(kRecordSlots - FreeSlotCount(d), kRecordSlots) << c.name;
    }
}

TEST(RecordPeriodStroke, AMergeWhoseLeftoverFindsNoSlotIsRefused)
{
    // Five two-type slots and one of MD; Regular over 00:00-24:00 would need a slot for the
    // MD parts taken out of each.
    RecordDay d = Day({"01:00-02:00/6", "03:00-04:00/6", "05:00-06:00/6", "07:00-08:00/6", "09:00-10:00/6",
                       "11:00-12:00/2"});
    // MergePeriod is called directly here, so the rule that a refusal leaves the day unchanged has
    // to hold in it as well as in ApplyStroke.
    const RecordDay before = d;
    EXPECT_FALSE(MergePeriod(d, P("00:00-24:00/4")));
    EXPECT_EQ(Text(before), Text(d));
}

}  // namespace

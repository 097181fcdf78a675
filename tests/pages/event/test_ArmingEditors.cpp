// The arming bar under mouse strokes, the day editor and the week plan, offscreen.

#include "pages/event/DefTimeSet.h"
#include "pages/event/DefenceTimeWidget.h"
#include "pages/event/TimeWidget.h"

#include "ArmingTestKit.h"
#include "TestSource.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QImage>
#include <QTest>
#include <QTimeEdit>

#include <memory>

using namespace arming;

namespace {

// Drives three layers of the arming editors through real widget events and reads the results back
// as text. The bar tests send strokes to a widget that edits the fixture's own six-slot array, so
// the outcome is checked in that array and not through the widget. The day editor tests set times,
// press OK and look at the periods the dialog ends up with. The week plan tests open that same
// dialog from the plan and check which days of the alarm record change. Modal boxes and dialogs
// run inside RunWithModal, which keeps a test from blocking on them.
const auto* g_armingEditorsEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// A 970 px bar: ten pixels per quarter hour, quarter q starts at x = 10 + 10 q.
constexpr int kBarWidth = 970;

// Gives the middle of a quarter's ten pixels, so a press there can't land on a neighbour through
// rounding. 08:00 is quarter 32 and gives 10 + 320 + 5 = 335. Strokes meant to end exactly on a
// boundary use 10 + q * 10 instead.
int XOf(int quarter)
{
    return 10 + quarter * 10 + 5;
}
// Minutes are cut down to whole quarters: Q(4, 30) is 18, and Q(4, 40) would be 18 too.
int Q(int hour, int minute = 0)
{
    return hour * 4 + minute / 15;
}

class ArmingEditors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        UseEnglish(m_dir);
        m_bar = std::make_unique<CTimeWidget>();
        m_bar->resize(kBarWidth, 40);
        // The bar edits this array in place, which is why the tests can read every stroke's effect
        // from m_day.
        m_bar->m_periods = m_day;
    }

    // Clears all six slots first, so nothing from an earlier call in the same test remains. There
    // is no bounds check: the list must not hold more than kSectionsPerDay periods.
    void Set(std::initializer_list<ArmingSection> periods)
    {
        int i = 0;
        for (ArmingSection& p : m_day)
            p = ArmingSection{};
        for (const ArmingSection& p : periods)
            m_day[i++] = p;
    }
    // A left stroke from one x to another; returns the message boxes shown.
    QStringList Stroke(int fromX, int toX)
    {
        return RunWithModal([&] {
            QTest::mousePress(m_bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 20));
            if (fromX != toX) {
                // The cause of a move is NoButton, while the left button stands in the
                // held-buttons state; that is how Qt describes a drag.
                QMouseEvent move(QEvent::MouseMove, QPointF(toX, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(m_bar.get(), &move);
            }
            QTest::mouseRelease(m_bar.get(), Qt::LeftButton, Qt::NoModifier, QPoint(toX, 20));
        });
    }
    QStringList Click(int x) { return Stroke(x, x); }

    // Accepts any clearly green shade rather than one exact colour. Green must exceed red and blue
    // by more than 40, so white and grey fail however bright they are.
    static bool IsFill(QRgb c) { return qGreen(c) > 120 && qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40; }

    QTemporaryDir m_dir;
    ArmingSection m_day[kSectionsPerDay] = {};
    // Declared after m_day and therefore destroyed before it, so the bar never outlives the array
    // it points to.
    std::unique_ptr<CTimeWidget> m_bar;
};

// Goes through T() before it is compared, because the box shows the translated text and not this
// key.
const char* const kLimit = "RecordPlan.The Period amount shall not be more than 6!";

TEST_F(ArmingEditors, ClickTogglesOneQuarterHour)
{
    // Every x in these tests assumes ten pixels per quarter; with another step the later checks
    // would mean nothing, hence the fatal assertion.
    ASSERT_EQ(10, m_bar->Step());
    EXPECT_TRUE(Click(XOf(Q(8))).isEmpty());
    EXPECT_EQ("08:00:00-08:15:00 - - - - -", Day(m_day));
    // The second press lands on the period the first one made, so the same click now erases.
    EXPECT_TRUE(Click(XOf(Q(8))).isEmpty());
    EXPECT_EQ("- - - - - -", Day(m_day));
}

TEST_F(ArmingEditors, StrokesDrawAndMergeWithNeighbours)
{
    Set({H(8, 9)});
    // Runs from x = 375, inside the 09:00 quarter, to x = 410, the left edge of the 10:00 quarter.
    // The begin snaps down to 09:00 and the end stays at 10:00, which gives 09:00-10:00 touching
    // the stored 08:00-09:00.
    Stroke(XOf(Q(9)), 10 + Q(10) * 10);
    EXPECT_EQ("08:00:00-10:00:00 - - - - -", Day(m_day));

    Set({});
    // The release lies 30 px beyond the widget, so the end has to be clamped to 24:00.
    Stroke(10, kBarWidth + 30);
    EXPECT_EQ("00:00:00-24:00:00 - - - - -", Day(m_day)) << "a stroke to the right end closes the day";

    Set({H(10, 12)});
    // Covers 11:00-15:00, but only the part up to 12:00 meets a period. The place of the press
    // alone decides between drawing and erasing.
    Stroke(XOf(Q(11)), 10 + Q(15) * 10);
    EXPECT_EQ("10:00:00-11:00:00 - - - - -", Day(m_day)) << "a stroke begun on a period erases";
}

TEST_F(ArmingEditors, SixPeriodLimitRefusesGapsAndSplitsButAllowsExtendAndTrim)
{
    // Six periods with an hour between them, so each slot is taken and no two of them touch.
    const auto full = {H(1, 2), H(3, 4), H(5, 6), H(7, 8), H(9, 10), H(11, 12)};
    // A refused stroke must show the limit message and leave the day as it was, so those rows need
    // no expected text. The stroke from 00:30 past 04:30 is refused although it swallows two
    // periods and their union would leave only five. The click at 02:00 passes because it touches
    // the end of 01:00-02:00 and needs no new slot, while erasing 03:30 would split 03:00-04:00
    // and need a seventh.
    const struct
    {
        const char* name;
        int fromX, toX;
        bool refused;
        std::string expected;
    } cases[] = {
        {"draw in a gap", XOf(Q(13)), XOf(Q(13)), true, ""},
        {"draw across whole periods from a gap", XOf(Q(0, 30)), XOf(Q(4, 30)), true, ""},
        {"extend at an end", XOf(Q(2)), XOf(Q(2)), false,
         "01:00:00-02:15:00 03:00:00-04:00:00 05:00:00-06:00:00 07:00:00-08:00:00 09:00:00-10:00:00 11:00:00-12:00:00"},
        {"erase the middle", XOf(Q(3, 30)), XOf(Q(3, 30)), true, ""},
        {"trim the first quarter", XOf(Q(3)), XOf(Q(3)), false,
         "01:00:00-02:00:00 03:15:00-04:00:00 05:00:00-06:00:00 07:00:00-08:00:00 09:00:00-10:00:00 11:00:00-12:00:00"},
    };
    for (const auto& c : cases) {
        Set(full);
        const std::string before = Day(m_day);
        const QStringList shown = Stroke(c.fromX, c.toX);
        if (c.refused) {
            EXPECT_EQ(QStringList{T(kLimit)}, shown) << c.name;
            EXPECT_EQ(before, Day(m_day)) << c.name;
        } else {
            EXPECT_TRUE(shown.isEmpty()) << c.name;
            EXPECT_EQ(c.expected, Day(m_day)) << c.name;
        }
    }
}

TEST_F(ArmingEditors, EraseStrokeOverTwoWholePeriodsRemovesBoth)
{
    Set({H(1, 2), H(3, 4), H(5, 6)});
    // Ends at x = 170, the 04:00 boundary, so both periods are covered to their last minute. The
    // third period then moves up to the first slot.
    Stroke(XOf(Q(1)), 10 + Q(4) * 10);
    EXPECT_EQ("05:00:00-06:00:00 - - - - -", Day(m_day));
}

// Painting also changes the data: the 30-second period is emptied and the later ones move up in
// their stored order, without being sorted by time. The one-minute period is long enough to stay.
TEST_F(ArmingEditors, PaintingEmptiesSubMinutePeriodsAndCompactsTheDay)
{
    Set({P(10, 0, 0, 10, 0, 30), H(11, 12), P(10, 30, 0, 10, 31, 0), P(23, 0, 0, 23, 59, 59)});
    // grab() renders the widget without showing it, and this is what triggers the compaction
    // checked next.
    const QImage img = m_bar->grab().toImage();
    EXPECT_EQ("11:00:00-12:00:00 10:30:00-10:31:00 23:00:00-23:59:59 - - -", Day(m_day));
    const int y = 20;
    // 10:30 lies at x = 10 + 420: one pixel wide.
    EXPECT_TRUE(IsFill(img.pixel(430, y)));
    EXPECT_FALSE(IsFill(img.pixel(431, y)));
    EXPECT_FALSE(IsFill(img.pixel(428, y)));
    // 23:59:59 is painted to the right end of the bar.
    EXPECT_TRUE(IsFill(img.pixel(968, y)));
    EXPECT_TRUE(IsFill(img.pixel(969, y)));
}

TEST_F(ArmingEditors, ScaleTakesTheUpperPartOnlyWhenSwitchedOn)
{
    // With the whole day armed, any pixel of the bar's area is filled, so an unfilled one at the
    // same x must belong to the scale.
    Set({H(0, 24)});
    m_bar->resize(kBarWidth, 60);
    QImage plain = m_bar->grab().toImage();
    EXPECT_TRUE(IsFill(plain.pixel(15, 2))) << "without the scale the bar uses the whole height";
    m_bar->m_showScale = true;
    QImage scaled = m_bar->grab().toImage();
    // For a height of 60 this is 46 / 2 + 15 = 38, so the probe at top + 3 reads row 41.
    const int top = (60 - 15 + 1) / 2 + 15;   // ceil((h - 15) / 2) + 15
    EXPECT_FALSE(IsFill(scaled.pixel(15, 2)));
    EXPECT_TRUE(IsFill(scaled.pixel(15, top + 3)));
    // Some hour digits are drawn above the ticks.
    int dark = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < top - 10; ++y)
            dark += qGray(scaled.pixel(x, y)) < 100 && qAlpha(scaled.pixel(x, y)) > 0;
    EXPECT_GT(dark, 3);
}

// From x = 10 only 90 pixels remain for 96 quarters, so the step is 0 and no x can be turned into
// a time. The 20-second period is there to show that painting at this width doesn't compact the
// day either.
TEST_F(ArmingEditors, NarrowBarPaintsItsFrameAndIgnoresStrokes)
{
    Set({H(8, 9), P(10, 0, 0, 10, 0, 20)});
    m_bar->resize(100, 40);
    ASSERT_EQ(0, m_bar->Step());
    const std::string before = Day(m_day);
    EXPECT_TRUE(Stroke(20, 90).isEmpty());
    EXPECT_TRUE(Click(50).isEmpty());
    m_bar->grab();
    EXPECT_EQ(before, Day(m_day));
}

// ---- day editor

class DayEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        UseEnglish(m_dir);
        m_dlg = std::make_unique<CDefTimeSet>(nullptr);
    }
    void Type(int section, QTime begin, QTime end)
    {
        // Sets the time editors directly, so a test can enter a begin after its end and leave the
        // judgement to OK.
        m_dlg->m_edbeg[section]->setTime(begin);
        m_dlg->m_edend[section]->setTime(end);
    }
    QStringList PressOk()
    {
        return RunWithModal([this] { m_dlg->btnOk->click(); });
    }
    QTemporaryDir m_dir;
    std::unique_ptr<CDefTimeSet> m_dlg;
};

// QTime can't hold 24:00:00, so the editor shows that end as 23:59:59 and OK turns it back. An end
// of 23:59:00 becomes 24:00:00 as well, while 23:58:59 is kept to the second. With 23:59:59 in
// both fields the stored period is not empty, because its end becomes 24:00:00.
TEST_F(DayEditor, EndOfDayRoundTripsAndTypedEndsAreKept)
{
    ArmingSection day[kSectionsPerDay] = {P(8, 0, 0, 24, 0, 0)};
    m_dlg->SetPeriods(day);
    EXPECT_EQ(QTime(8, 0, 0), m_dlg->m_edbeg[0]->time());
    EXPECT_EQ(QTime(23, 59, 59), m_dlg->m_edend[0]->time());
    EXPECT_TRUE(PressOk().isEmpty());
    EXPECT_EQ(QDialog::Accepted, m_dlg->result());
    EXPECT_EQ("08:00:00-24:00:00 - - - - -", Day(m_dlg->m_periods));

    const struct
    {
        QTime begin, end;
        std::string stored;
    } cases[] = {
        {QTime(8, 0, 0), QTime(23, 59, 0), "08:00:00-24:00:00"},
        {QTime(8, 0, 0), QTime(23, 58, 59), "08:00:00-23:58:59"},
        {QTime(23, 59, 59), QTime(23, 59, 59), "23:59:59-24:00:00"},
        {QTime(9, 0, 0), QTime(10, 30, 15), "09:00:00-10:30:15"},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so neither an accepted result nor earlier periods carry
        // over.
        CDefTimeSet dlg(nullptr);
        const ArmingSection none[kSectionsPerDay] = {};
        dlg.SetPeriods(none);
        dlg.m_edbeg[0]->setTime(c.begin);
        dlg.m_edend[0]->setTime(c.end);
        for (int i = 1; i < kSectionsPerDay; ++i)
            dlg.m_edend[i]->setTime(QTime(0, 0, 0));
        EXPECT_TRUE(RunWithModal([&] { dlg.btnOk->click(); }).isEmpty());
        EXPECT_EQ(c.stored, Text(dlg.m_periods[0])) << c.stored;
    }
}

// The third row, 00:30-02:30, widens the first to 02:30 and is then used up; the result isn't
// compared with 02:00-03:00 again, so two overlapping periods remain. Rows four and five touch at
// 09:00 and join, and 12:00-12:00 counts as empty.
TEST_F(DayEditor, SectionsAreMergedInOnePass)
{
    const ArmingSection none[kSectionsPerDay] = {};
    m_dlg->SetPeriods(none);
    Type(0, QTime(0, 0), QTime(1, 0));
    Type(1, QTime(2, 0), QTime(3, 0));
    Type(2, QTime(0, 30), QTime(2, 30));
    Type(3, QTime(8, 0), QTime(9, 0));
    Type(4, QTime(9, 0), QTime(10, 0));
    Type(5, QTime(12, 0), QTime(12, 0));
    EXPECT_TRUE(PressOk().isEmpty());
    EXPECT_EQ("00:00:00-02:30:00 02:00:00-03:00:00 08:00:00-10:00:00 - - -", Day(m_dlg->m_periods));
}

TEST_F(DayEditor, BeginAfterEndIsRefusedAndTheDialogStaysOpen)
{
    ArmingSection day[kSectionsPerDay] = {H(1, 2)};
    m_dlg->SetPeriods(day);
    Type(3, QTime(10, 0, 0), QTime(9, 59, 59));
    // -1 is neither Accepted nor Rejected, so finding it unchanged afterwards proves that the
    // dialog wasn't closed either way.
    m_dlg->setResult(-1);
    EXPECT_EQ(QStringList{T("RecordPlan.The begin time should smaller than the end time")}, PressOk());
    EXPECT_EQ(-1, m_dlg->result());
    EXPECT_EQ(QTime(10, 0, 0), m_dlg->m_edbeg[3]->time()) << "the operator's input stays";
    EXPECT_EQ("01:00:00-02:00:00 - - - - -", Day(m_dlg->m_periods));
}

TEST_F(DayEditor, DayBoxesFollowCopyAllAndTheEditedDayStaysLocked)
{
    m_dlg->SetDay(2);
    // Listed by day number, Sunday being 0, so that the index can be passed to CopyTo().
    QCheckBox* const boxes[] = {m_dlg->m_ckSun, m_dlg->m_skMon, m_dlg->m_cktue, m_dlg->m_ckwed,
                                m_dlg->m_cksurs, m_dlg->m_ckfr, m_dlg->m_cksat};
    EXPECT_TRUE(m_dlg->m_cktue->isChecked());
    EXPECT_FALSE(m_dlg->m_cktue->isEnabled());
    EXPECT_TRUE(m_dlg->CopyTo(2));
    EXPECT_EQ(2, m_dlg->m_dayGroup->id(m_dlg->m_cktue));

    m_dlg->m_copyall_checkbox->click();
    for (int d = 0; d < 7; ++d) {
        EXPECT_TRUE(boxes[d]->isChecked()) << d;
        EXPECT_TRUE(m_dlg->CopyTo(d)) << d;
    }
    // Unticking one day clears the copy-all box but must leave the other days ticked; otherwise
    // ticking Friday again couldn't complete the seven and switch copy-all back on.
    m_dlg->m_ckfr->click();
    EXPECT_FALSE(m_dlg->m_copyall_checkbox->isChecked());
    EXPECT_FALSE(m_dlg->CopyTo(5));
    m_dlg->m_ckfr->click();
    EXPECT_TRUE(m_dlg->m_copyall_checkbox->isChecked());
    // Switching copy-all off clears each day except the edited one, which can't be left out of its
    // own edit.
    m_dlg->m_copyall_checkbox->click();
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(d == 2, m_dlg->CopyTo(d)) << d;
    EXPECT_TRUE(m_dlg->m_cktue->isChecked());
}

// ---- week plan

class WeekPlan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        UseEnglish(m_dir);
        // Day d is armed from d:00 to d+1:00, so no two days are alike and a mix-up of days shows
        // in the text.
        for (int d = 0; d < kScheduleDays; ++d)
            m_link.Schedule[d][0] = H(d, d + 1);
        m_plan = std::make_unique<CDefenceTimeWidget>();
        m_plan->resize(586, 400);
    }
    // Opens the day editor of a day; edit() works on the open dialog, then OK or Cancel.
    void Edit(int day, const std::function<void(CDefTimeSet*)>& edit, bool ok)
    {
        bool done = false;
        // OpenDayEditor() blocks until the dialog closes, so the edit has to happen in the
        // callback that RunWithModal runs for the open window. The done flag limits it to one
        // dialog, and other windows are declined with false.
        RunWithModal([&] { m_plan->OpenDayEditor(day); },
                     [&](QWidget* w) {
                         auto* dlg = qobject_cast<CDefTimeSet*>(w);
                         if (!dlg || done)
                             return false;
                         done = true;
                         edit(dlg);
                         (ok ? dlg->btnOk : dlg->btnCancel)->click();
                         return true;
                     });
        // Without this check the cancel test would pass even if no editor had opened.
        EXPECT_TRUE(done);
    }
    QTemporaryDir m_dir;
    XMLAlarmTypeLink m_link{ALARM_MOTION};
    std::unique_ptr<CDefenceTimeWidget> m_plan;
};

TEST_F(WeekPlan, SetScheduleMergesEachDayInTheRecord)
{
    m_link.Schedule[3][0] = H(8, 9);
    m_link.Schedule[3][1] = H(9, 10);
    m_link.Schedule[3][2] = H(9, 9);
    // Takes the first slot of the first day; the seven days of six slots lie one after another in
    // memory. Merging happens in the record itself, so 08:00-09:00 and 09:00-10:00 are joined
    // there and the empty 09:00-09:00 disappears.
    m_plan->SetSchedule(&m_link.Schedule[0][0]);
    EXPECT_EQ("08:00:00-10:00:00 - - - - -", Day(m_link.Schedule[3]));
    // Compares addresses, not contents: each bar must edit its day of the record directly.
    for (int d = 0; d < kScheduleDays; ++d)
        EXPECT_EQ(m_link.Schedule[d], m_plan->m_days[d]->m_periods) << d;
    EXPECT_TRUE(m_plan->timeSun->m_showScale);
    for (int d = 1; d < kScheduleDays; ++d)
        EXPECT_FALSE(m_plan->m_days[d]->m_showScale) << d;
    EXPECT_EQ(m_plan->timeWeb, m_plan->m_days[3]);
}

TEST_F(WeekPlan, AcceptedEditorWritesEveryTickedDay)
{
    m_plan->SetSchedule(&m_link.Schedule[0][0]);
    Edit(2,
         [](CDefTimeSet* dlg) {
             dlg->m_skMon->click();
             dlg->m_ckfr->click();
             dlg->m_edbeg[0]->setTime(QTime(6, 0));
             dlg->m_edend[0]->setTime(QTime(23, 59, 0));
         },
         true);
    for (int d = 0; d < kScheduleDays; ++d) {
        // Day 2 is the edited one and needs no click; days 1 and 5 were ticked. Their former
        // periods are replaced, not merged with the new one.
        const bool copied = d == 1 || d == 2 || d == 5;
        EXPECT_EQ(copied ? std::string("06:00:00-24:00:00") : Text(H(d, d + 1)), Text(m_link.Schedule[d][0])) << d;
        EXPECT_TRUE(m_link.Schedule[d][1].IsEmpty()) << d;
    }
}

TEST_F(WeekPlan, CancelledEditorChangesNothing)
{
    m_plan->SetSchedule(&m_link.Schedule[0][0]);
    std::string before[kScheduleDays];
    for (int d = 0; d < kScheduleDays; ++d)
        before[d] = Day(m_link.Schedule[d]);
    // Ticks every day and changes a time before Cancel, so any write made ahead of OK would show
    // in at least one day.
    Edit(4,
         [](CDefTimeSet* dlg) {
             dlg->m_copyall_checkbox->click();
             dlg->m_edbeg[0]->setTime(QTime(1, 0));
         },
         false);
    for (int d = 0; d < kScheduleDays; ++d)
        EXPECT_EQ(before[d], Day(m_link.Schedule[d])) << d;
}

}  // namespace

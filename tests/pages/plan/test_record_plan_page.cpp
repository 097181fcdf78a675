// The record plan page offscreen: the week bar's strokes, the time-section dialog, the week
// editor's load and save, the channel list, the page's save question and operator-log notify,
// and its Run switch over the backup states.
#include "BackupKit.h"
#include <cstdlib>
#include "WidgetTestSkin.h"

#include <QApplication>
#include <QFontMetrics>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidgetItem>

#include "core/InitLanguage.h"
#include "pages/plan/ChannelWidget.h"
#include "pages/plan/RecordPlanWidget.h"
#include "pages/plan/RecordTable.h"
#include "pages/plan/RecordTimeWidget.h"
#include "pages/plan/TimeSect.h"
#include "store/ConfigStore.h"
#include "widgets/IconButton.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/MyMimeData.h"

namespace {

using namespace backuptest;

// Runs an action while answering every modal window: message boxes are read and closed with
// the named button; other windows go to the callback (which returns true when it answered).
QStringList RunAnswering(const std::function<void()>& action, const char* button = "btnOk",
                         const std::function<bool(QWidget*)>& other = nullptr)
{
    QStringList shown;
    // A modal window blocks action() in its own event loop. The timer keeps firing inside that
    // loop, which is what lets the answer come from here.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        // A message box is recognised by a child label named "labtext" together with the named
        // button. A window lacking either goes to the callback.
        if (auto* label = w->findChild<QLabel*>(QStringLiteral("labtext"))) {
            if (auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button))) {
                // The text is read before the click, since the click may close the box.
                shown << label->text();
                b->click();
                return;
            }
        }
        // The callback's result is not used. It is called again at each timer tick while its
        // window stays open, so it must guard itself against answering twice.
        if (other)
            other(w);
    });
    timer.start();
    action();
    timer.stop();
    return shown;
}

// Expected texts pass through the same translation as the widgets, so the tests hold in whichever
// language is loaded.
QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

std::string Text(const RecordDay& d)
{
    QStringList out;
    for (const RecordPeriod& p : d) {
        if (!p.IsFree())
            out << QString::asprintf("%02d:%02d:%02d-%02d:%02d:%02d/%d", p.beginHour, p.beginMinute, p.beginSecond,
                                     p.endHour, p.endMinute, p.endSecond, p.mask);
    }
    return out.join(' ').toStdString();
}

// Gives a test a scratch store with two devices. The files it saves lie in the store's folder and
// are reached through Path, while Channels() and Weeks() give the store's managers in memory.
class PlanPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        UseSkin(kWhiteSkin);
        m_store = std::make_unique<bridgetest::ScratchStore>();
        door = m_store->AddDevice("Door", "10.0.0.7");
        yard = m_store->AddDevice("Yard", "10.0.0.8");
    }
    void TearDown() override { m_store.reset(); }
    CXmlBackUpManager& Channels() { return CConfigStore::GetInstance()->GetBackUpManager(); }
    CXmlBackupPeriodTimeManager& Weeks() { return CConfigStore::GetInstance()->GetBackupPeriodTimeManager(); }
    QString Path(const char* name) const { return m_store->Folder() + "/" + name; }

    std::unique_ptr<bridgetest::ScratchStore> m_store;
    int door = 0, yard = 0;
};

// ---- Week bar --------------------------------------------------------------------------------

class BarTest : public PlanPageTest
{
protected:
    void SetUp() override
    {
        PlanPageTest::SetUp();
        bar = std::make_unique<CRecordTable>();
        bar->resize(500, 100);   // cell width 10, rows of 20 from y 30
        bar->show();
    }
    // Middle of a half hour's cell: 16, which is 08:00, gives 10 + 160 + 5 = 175. The first 10
    // pixels are the legend strip.
    static int X(int halfHour) { return 10 + halfHour * 10 + 5; }
    // The height of 50 lies in the second row, yet the strokes change whichever type m_typeMask
    // names. The row under the mouse does not choose it.
    void Stroke(int from, int to)
    {
        QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(from, 50));
        QTest::mouseMove(bar.get(), QPoint(to, 50));
        QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(to, 50));
    }
    // Renders the bar afresh and samples the middle of the row, so row 0 is read at y 40.
    QColor At(int x, int row)
    {
        return bar->grab().toImage().pixelColor(x, 30 + row * 20 + 10);
    }
    std::unique_ptr<CRecordTable> bar;
};

TEST_F(BarTest, AClickTogglesItsHalfHourAndPaintsItGreenInTheTopRow)
{
    QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(X(16), 50));
    EXPECT_EQ(std::string("08:00:00-08:30:00/4"), Text(bar->m_periods));
    const QColor green = At(X(16), 0);
    // Green only has to exceed red clearly, so a change of shade in the skin does not break the
    // test.
    EXPECT_GT(green.green(), green.red() + 60);
    EXPECT_NE(green.rgb(), At(X(16), 1).rgb());   // MD row stays empty
    EXPECT_NE(green.rgb(), At(X(18), 0).rgb());
    // The half hour under the press already has the type, so the same click now erases it.
    QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(X(16), 50));
    EXPECT_EQ(std::string(), Text(bar->m_periods));
    EXPECT_EQ(RecordPeriod(), bar->m_periods[0]);
}

// The hour scale above the bar: its last hour, "24", is drawn whole whatever is left between the
// last tick and the widget's right edge.
TEST_F(BarTest, TheScalesLastHourIsDrawnWholeAtAnyWidth)
{
    bar->m_showScale = true;
    // This is the advance width, which includes the blank sides of the digits. The ink is
    // narrower, hence the 6 pixels of tolerance in the last check.
    const int need = QFontMetrics(QFont(QStringLiteral("\u5fae\u8f6f\u96c5\u9ed1"))).horizontalAdvance(QStringLiteral("24"));
    // Half hours of 20 pixels, as the page's bars have about: the last tick from 0 to 15
    // pixels short of the right edge.
    for (int width : {970, 971, 973, 980, 985}) {
        SCOPED_TRACE(width);
        bar->resize(width, 100);
        const QImage img = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Same integer division as the bar's cells. Width 970 gives 960 / 48 = 20 and a last tick
        // at 970, right at the edge, while 985 also gives 20 and leaves 15 pixels.
        const int w = (width - 10) / 48;
        const int tick = 10 + 48 * w;
        const int ground = qGray(img.pixel(tick - w, 0));   // between the last two hours
        int left = -1, right = -1;
        // Starts half an hour before the last tick, so the ink of "23" stays out and left and
        // right enclose "24" alone.
        for (int x = tick - w; x < img.width(); ++x)
            for (int y = 0; y < 20; ++y)
                if (std::abs(qGray(img.pixel(x, y)) - ground) > 80) {
                    left = left < 0 ? x : left;
                    right = x;
                    break;
                }
        ASSERT_GE(left, 0) << "no \"24\" drawn";
        // Ink in the very last column would mean that the number is cut off by the edge.
        EXPECT_LT(right, img.width() - 1) << "\"24\" runs into the edge";
        EXPECT_GE(right - left + 1, need - 6) << "\"24\" drawn " << right - left + 1 << " px wide of " << need;
    }
}

// Runs of columns of rows 0 to 19 whose grey differs from ground by more than 80; columns closer
// than join pixels are one run.
std::vector<std::pair<int, int>> InkRuns(const QImage& img, int ground, int join)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < img.width(); ++x) {
        bool ink = false;
        // One dark or light enough pixel marks the whole column, so the search down the column
        // stops there.
        for (int y = 0; y < 20 && !ink; ++y)
            ink = std::abs(qGray(img.pixel(x, y)) - ground) > 80;
        if (!ink)
            continue;
        // The distance is measured from the run's last inked column, and a distance equal to join
        // still joins: with join 3, columns 10 and 13 are one run and 10 and 14 are two.
        if (!runs.empty() && x - runs.back().second <= join)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// The hours of the scale stand apart as the page shows them at 1024 to 1920 pixels and more:
// 25 separate numbers, further apart than the digits of one number, none past the right edge.
TEST_F(BarTest, TheScalesHoursStandApartAtAnyWidth)
{
    bar->m_showScale = true;
    const QFont font(QStringLiteral("\u5fae\u8f6f\u96c5\u9ed1"));
    // The widest gap between the digits of one hour, drawn alone in the scale's font.
    int inner = 1;
    // Starts at 10, as an hour of one digit has no gap between digits to measure.
    for (int hour = 10; hour <= 24; ++hour) {
        QImage alone(80, 20, QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter p(&alone);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(alone.rect(), Qt::AlignCenter, QString::number(hour));
        }
        // A join of 1 links only neighbouring columns, so the digits stay separate runs and the
        // distance between them can be read.
        const std::vector<std::pair<int, int>> digits = InkRuns(alone, 255, 1);
        for (size_t k = 1; k < digits.size(); ++k)
            inner = std::max(inner, digits[k].first - digits[k - 1].second);
    }
    // The smallest width gives (634 - 10) / 48 = 13 pixels for a half hour, so 26 for each hour's
    // number. The other widths try different remainders and larger cells.
    for (int width : {634, 636, 640, 645, 700, 730, 970, 973, 985, 1400}) {
        SCOPED_TRACE(width);
        bar->resize(width, 100);
        const QImage img = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Joining over the widest inner gap turns the digits of one hour into a single run, so the
        // runs can be counted as hours, 0 to 24.
        const std::vector<std::pair<int, int>> runs = InkRuns(img, qGray(img.pixel(1, 1)), inner);
        ASSERT_EQ(runs.size(), 25u) << "hours that run together";
        for (size_t k = 1; k < runs.size(); ++k)
            EXPECT_GT(runs[k].first - runs[k - 1].second, inner + 1)
                << "hours " << k - 1 << " and " << k << " stand " << runs[k].first - runs[k - 1].second - 1 << " px apart";
        EXPECT_LT(runs.back().second, img.width() - 1);
    }
}

TEST_F(BarTest, StrokesFollowTheTableOfCases)
{
    // In a forward stroke the end falls back to the half-hour line before the release: x 211 and x
    // 215 both give 20, so 10:00. In the backwards stroke the pressed half hour counts whole, so a
    // press in cell 20 ends the range at 10:30. At x 499 the result is (499 - 10) / 10 = 48, the
    // end of the day.
    struct Case { const char* name; RecordDay start; int mask; int from, to; const char* expected; } cases[] = {
        {"drawn next to a period joins it", FreeRecordDay(), 4, X(18), 10 + 200 + 1, "08:00:00-10:00:00/4"},
        {"a press in the legend strip starts at 00:00", FreeRecordDay(), 4, 3, 3, "00:00:00-00:30:00/4"},
        {"to the right end stores 24:00:00", FreeRecordDay(), 4, X(0), 499, "00:00:00-24:00:00/4"},
        {"MD over Regular stays apart", FreeRecordDay(), 2, X(16), X(20), "08:00:00-10:30:00/4 08:00:00-10:00:00/2"},
        {"backwards stroke", FreeRecordDay(), 4, X(20), X(16), "08:00:00-10:30:00/4"},
    };
    int n = 0;
    for (const Case& c : cases) {
        bar->m_periods = c.start;
        // Two cases need a period to start from, and it is set by their position in the table.
        // Moving or inserting a case means changing these numbers too.
        if (n == 0)
            bar->m_periods[0] = RecordPeriod::Make(8 * 3600, 9 * 3600, 4);
        if (n == 3)
            bar->m_periods[0] = RecordPeriod::Make(8 * 3600, 10 * 3600 + 1800, 4);
        bar->m_typeMask = c.mask;
        Stroke(c.from, c.to);
        EXPECT_EQ(std::string(c.expected), Text(bar->m_periods)) << c.name;
        EXPECT_FALSE(bar->m_pressed) << c.name;
        ++n;
    }
}

TEST_F(BarTest, ErasingOneTypeKeepsTheOthers)
{
    bar->m_periods[0] = RecordPeriod::Make(8 * 3600, 12 * 3600, 6);
    bar->m_typeMask = 4;
    // The press is on 10:00, which type 4 covers, so the stroke erases. The release at x 231 gives
    // 22, which is 11:00.
    Stroke(X(20), 10 + 22 * 10 + 1);   // over covered half hours: erases 10:00-11:00
    EXPECT_EQ(std::string("08:00:00-10:00:00/4 08:00:00-12:00:00/2 11:00:00-12:00:00/4"), Text(bar->m_periods));
}

TEST_F(BarTest, AStrokeNeedingASeventhSlotShowsTheMessageAndChangesNothing)
{
    // The slots are 01:00-02:00, 03:00-04:00 and so on with an hour between them, so none can
    // join. The click at 20:00 touches none of them and needs a slot of its own.
    for (int i = 0; i < kRecordSlots; ++i)
        bar->m_periods[i] = RecordPeriod::Make((2 * i + 1) * 3600, (2 * i + 2) * 3600, 4);
    const RecordDay before = bar->m_periods;
    const QStringList shown = RunAnswering([&] { QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(X(40), 50)); });
    EXPECT_EQ(QStringList{Tr("RecordPlan.The Period amount shall not be more than 6!")}, shown);
    EXPECT_EQ(Text(before), Text(bar->m_periods));
    // The message box runs its own event loop during the stroke, and the pressed state must not
    // survive it, or later mouse moves would go on drawing.
    EXPECT_FALSE(bar->m_pressed);
}

TEST_F(BarTest, ABarTooNarrowForAHalfHourIgnoresStrokes)
{
    // (40 - 10) / 48 is 0 in whole numbers, so the bar has no cell width to turn a mouse position
    // into a time.
    bar->resize(40, 100);
    Stroke(15, 35);
    QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(20, 50));
    EXPECT_EQ(std::string(), Text(bar->m_periods));
    (void)bar->grab();   // paints without a cell width
}

// ---- Time-section dialog -----------------------------------------------------------------------

TEST_F(PlanPageTest, TheDialogShowsTheEndOfDayAndStoresTypedEnds)
{
    CTimeSect dlg;
    RecordDay six = FreeRecordDay();
    // 86400 is 24:00, which a QTime cannot hold, so the edit shows 23:59:59 instead.
    six[0] = RecordPeriod::Make(8 * 3600, 86400, 4);
    dlg.SetPeriods(six);
    dlg.SetDay(1);
    EXPECT_EQ(QTime(23, 59, 59), dlg.m_edend[0]->time());
    EXPECT_TRUE(dlg.m_ckb[0][0]->isChecked());
    EXPECT_FALSE(dlg.m_ckb[0][1]->isChecked());
    dlg.m_edbeg[1]->setTime(QTime(1, 0, 0));
    // An end typed as 23:59:00 is stored as 24:00:00, so the last minute of the day is not lost.
    // The end in the third section keeps its seconds, as it is not near midnight.
    dlg.m_edend[1]->setTime(QTime(23, 59, 0));
    dlg.m_ckb[1][2]->setChecked(true);
    dlg.m_edbeg[2]->setTime(QTime(10, 0, 0));
    dlg.m_edend[2]->setTime(QTime(10, 15, 30));
    dlg.m_ckb[2][1]->setChecked(true);
    dlg.slot_onBtnOk();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    // The sections differ in type, so they overlap without joining, and they stay in slot order
    // although the second begins earlier.
    EXPECT_EQ(std::string("08:00:00-24:00:00/4 01:00:00-24:00:00/1 10:00:00-10:15:30/2"), Text(dlg.m_periods));
    // The day being edited is itself a target of the copy from the start. Index 1 is the day given
    // to SetDay.
    EXPECT_TRUE(dlg.m_copyTo[1]);
    EXPECT_FALSE(dlg.m_copyTo[0]);
}

TEST_F(PlanPageTest, TheDialogMergesSectionsByType)
{
    struct Case { int b1, e1, m1, b2, e2, m2; const char* expected; } cases[] = {
        {8, 12, 4, 10, 14, 4, "08:00:00-14:00:00/4"},
        {8, 12, 6, 10, 14, 4, "08:00:00-14:00:00/4 08:00:00-12:00:00/2"},
        {8, 12, 4, 12, 13, 4, "08:00:00-13:00:00/4"},
        {8, 12, 6, 10, 14, 3, "08:00:00-12:00:00/6 10:00:00-14:00:00/3"},
        {8, 12, 0, 10, 14, 0, ""},
    };
    for (const Case& c : cases) {
        CTimeSect dlg;
        dlg.SetDay(0);
        const int b[2] = {c.b1, c.b2}, e[2] = {c.e1, c.e2}, m[2] = {c.m1, c.m2};
        for (int i = 0; i < 2; ++i) {
            dlg.m_edbeg[i]->setTime(QTime(b[i], 0));
            dlg.m_edend[i]->setTime(QTime(e[i], 0));
            // Box k stands for the bit 4 >> k, so mask 6 ticks the first two boxes and leaves the
            // third empty.
            for (int k = 0; k < 3; ++k)
                dlg.m_ckb[i][k]->setChecked(m[i] & (4 >> k));
        }
        dlg.slot_onBtnOk();
        EXPECT_EQ(std::string(c.expected), Text(dlg.m_periods)) << c.expected;
        // Text leaves out free slots, so an empty text alone would not show that the typed times
        // are gone. The slots must be back at their default value.
        if (!*c.expected) {
            for (const RecordPeriod& p : dlg.m_periods)
                EXPECT_EQ(RecordPeriod(), p);
        }
    }
}

TEST_F(PlanPageTest, ABeginAfterItsEndKeepsTheDialogOpenWithTheMessage)
{
    CTimeSect dlg;
    dlg.SetDay(2);
    // The bad section is the last of the six, so the check has to reach the end of the list before
    // anything is accepted.
    dlg.m_edbeg[5]->setTime(QTime(14, 0));
    dlg.m_edend[5]->setTime(QTime(13, 0));
    dlg.m_ckb[5][0]->setChecked(true);
    const QStringList shown = RunAnswering([&] { dlg.slot_onBtnOk(); });
    EXPECT_EQ(QStringList{Tr("RecordPlan.The begin time should smaller than the end time")}, shown);
    EXPECT_NE(QDialog::Accepted, dlg.result());
    EXPECT_EQ(RecordPeriod(), dlg.m_periods[5]);   // the sixth is stored only when all are valid
}

TEST_F(PlanPageTest, CopyAllAndTheDayBoxesFollowEachOther)
{
    CTimeSect dlg;
    dlg.SetDay(3);
    dlg.m_copyall_checkbox->click();
    for (int d = 0; d < 7; ++d)
        EXPECT_TRUE(dlg.m_copyTo[d]) << d;
    // Unticking one day clears the copy-all box without touching the other days, and ticking it
    // again completes the week and sets the box back.
    dlg.m_ckSun->click();
    EXPECT_FALSE(dlg.m_copyTo[0]);
    EXPECT_FALSE(dlg.m_copyall_checkbox->isChecked());
    dlg.m_ckSun->click();
    EXPECT_TRUE(dlg.m_copyall_checkbox->isChecked());
    // The edited day's own box is disabled, so that day cannot be taken out of the copy.
    EXPECT_FALSE(dlg.m_ckwed->isEnabled());
    EXPECT_TRUE(dlg.m_copyTo[3]);
}

// ---- Week editor -----------------------------------------------------------------------------

TEST_F(PlanPageTest, TheWeekLoadsAsStoredAndSavesSlotNumbersAsIndexes)
{
    CXmlBackupWeek* mon = Weeks().AddWeek(1);
    mon->AddPeriod(0, 2, 10 * 3600 + 45 * 60, 11 * 3600 + 30 * 60, 4);
    mon->AddPeriod(1, 2, 5 * 3600, 5 * 3600, 4);   // empty: skipped
    // Seven more periods follow the first, but only five slots are left, so those from 18:00 and
    // 19:00 do not appear in the bar.
    for (int i = 0; i < 7; ++i)
        mon->AddPeriod(2 + i, 2, (13 + i) * 3600, (13 + i) * 3600 + 600, 2);
    CRecordTimeWidget week;
    EXPECT_EQ(std::string("10:45:00-11:30:00/4 13:00:00-13:10:00/2 14:00:00-14:10:00/2 15:00:00-15:10:00/2 "
                             "16:00:00-16:10:00/2 17:00:00-17:10:00/2"),
              Text(week.m_rows[1]->m_periods));
    EXPECT_TRUE(week.m_rows[0]->m_showScale);
    EXPECT_FALSE(week.m_rows[1]->m_showScale);
    // Saving skips this slot but does not move up those behind it. Indexes 0, 2, 3, 4 and 5
    // remain, so 14:00 is still found at index 2 and five periods are written.
    week.m_rows[1]->m_periods[1] = RecordPeriod::Make(9 * 3600, 9 * 3600, 4);   // empty range in slot 1
    QSignalSpy saved(&week, &CRecordTimeWidget::sig_save);
    week.btnSave->click();
    EXPECT_EQ(1, saved.count());
    // A manager of its own reads the file back, so the check covers what was written and not just
    // what is in memory.
    CXmlBackupPeriodTimeManager reread;
    ASSERT_EQ(0, reread.Load(Path("backupPeriod.xml").toUtf8().constData()));
    // Only Monday had an entry before, yet the saved file has one for all seven days.
    ASSERT_EQ(7, reread.WeekCount());
    CXmlBackupWeek* m = Weeks().FindWeek(1);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, m->FindPeriod(1));
    ASSERT_NE(nullptr, m->FindPeriod(0));
    ASSERT_NE(nullptr, m->FindPeriod(2));
    EXPECT_EQ(14 * 3600, m->FindPeriod(2)->StartTime);
    EXPECT_EQ(5, reread.FindWeek(1)->PeriodCount());
}

TEST_F(PlanPageTest, TheTypeBoxesActAsOneChoice)
{
    CRecordTimeWidget week;
    struct Case { QCheckBox* box; int mask; } cases[] = {{week.ckbMD, 2}, {week.ckbAlarm, 1}, {week.ckbRegular, 4}};
    for (const Case& c : cases) {
        c.box->click();
        for (QCheckBox* b : {week.ckbRegular, week.ckbMD, week.ckbAlarm})
            EXPECT_EQ(b == c.box, b->isChecked());
        // The choice has to reach all the rows, because a stroke takes its type from the bar's own
        // m_typeMask.
        for (CRecordTable* t : week.m_rows)
            EXPECT_EQ(c.mask, t->m_typeMask);
    }
}

TEST_F(PlanPageTest, ASetButtonCopiesTheDialogsSectionsToTheTickedDays)
{
    CRecordTimeWidget week;
    // Thursday already has a section of another type. Its absence at the end shows that the copy
    // replaces a day and does not merge into it.
    week.m_rows[4]->m_periods[0] = RecordPeriod::Make(3600, 7200, 1);
    bool answered = false;
    RunAnswering([&] { week.m_setButtons[2]->click(); }, "btnOk", [&](QWidget* w) {
        auto* dlg = qobject_cast<CTimeSect*>(w);
        // Other windows are left alone, and once the dialog is answered a further timer tick must
        // not fill it in again.
        if (!dlg || answered)
            return false;
        answered = true;
        // The button of row 2 opens the dialog with Tuesday ticked already, so only Thursday and
        // Saturday need a click.
        EXPECT_TRUE(dlg->m_cktue->isChecked());
        dlg->m_edbeg[0]->setTime(QTime(6, 0));
        dlg->m_edend[0]->setTime(QTime(7, 30));
        dlg->m_ckb[0][0]->setChecked(true);
        dlg->m_cksurs->click();
        dlg->m_cksat->click();
        dlg->btnOk->click();
        return true;
    });
    ASSERT_TRUE(answered);
    for (int d : {2, 4, 6})
        EXPECT_EQ(std::string("06:00:00-07:30:00/4"), Text(week.m_rows[d]->m_periods)) << d;
    // Monday was not ticked, so its bar stays empty.
    EXPECT_EQ(std::string(), Text(week.m_rows[1]->m_periods));
    EXPECT_FALSE(QFile::exists(Path("backupPeriod.xml")));   // not saved until Save
}

// ---- Channel list ----------------------------------------------------------------------------

// A tile is 150 pixels wide: a name longer than its label's room is shortened in the middle,
// so the channel number still tells the tiles of one device apart; a short one shows whole.
TEST(ChannelTile, ALongNameIsShortenedInTheMiddleAndKeepsItsChannel)
{
    const struct { const char* text; bool whole; } cases[] = {
        {"Yard:2", true},
        {"A camera with a rather long name at the back gate:12", false},
    };
    // This test has no fixture, so it has to set up the application itself before it makes a
    // widget.
    App();
    for (const auto& c : cases) {
        CChannelItem tile;
        tile.setFixedSize(150, 122);
        tile.SetName(QString::fromUtf8(c.text));
        tile.show();
        // The label gets its real width only when the tile is laid out, and the shortening depends
        // on that width.
        QTest::qWait(50);
        const QString shown = tile.label->text();
        EXPECT_EQ(QString::fromUtf8(c.text), tile.label->toolTip());
        // Takes what follows the last colon and puts the colon back, so for the long name the
        // shown text must end in ":12".
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8(c.text).section(QLatin1Char(':'), -1).prepend(':'))) << qPrintable(shown);
        EXPECT_LE(tile.label->fontMetrics().horizontalAdvance(shown), tile.label->width()) << qPrintable(shown);
        EXPECT_EQ(c.whole, shown == QString::fromUtf8(c.text)) << qPrintable(shown);
    }
}

TEST_F(PlanPageTest, ChannelsAreAddedOnceShownByNameAndSavedByNumber)
{
    // Stored before the list is built, because the list takes its first tiles from the store.
    // Channels count from 0 in the store and from 1 on the tile, so channel 1 shows as "Yard:2".
    Channels().AddChannel(yard, 1, "Port1", 3);
    Channels().AddChannel(999, 0, "Channel0", 2);   // device gone: dropped
    CChannelWidget list;
    ASSERT_EQ(1, list.Tiles().size());
    EXPECT_EQ(QStringLiteral("Yard:2"), list.Tiles()[0]->label->text());
    list.InsertChannel(door, 2);
    list.InsertChannel(12345, 0);   // unknown: ignored silently
    ASSERT_EQ(2, list.Tiles().size());
    EXPECT_EQ(QStringLiteral("Door:3"), list.Tiles()[1]->label->text());
    // Adding the same channel again opens a message box, so the call has to run where the box gets
    // an answer. The number of entries must stay at 2.
    const QStringList shown = RunAnswering([&] { list.InsertChannel(door, 2); });
    EXPECT_EQ(QStringList{Tr("RecordPlan.This Channel has added!")}, shown);
    EXPECT_EQ(2, list.Entries().size());
    QSignalSpy saved(&list, &CChannelWidget::sig_save);
    EXPECT_TRUE(list.SaveChannels());
    EXPECT_EQ(1, saved.count());
    CXmlBackUpManager reread;
    ASSERT_EQ(0, reread.Load(Path("backup.xml").toUtf8().constData()));
    QStringList rows;
    for (CXmlBackupChannel* c = reread.FirstChannel(); c; c = reread.NextChannel())
        rows << QStringLiteral("%1 %2 %3 %4").arg(c->devId).arg(c->channelNo).arg(QString::fromUtf8(c->name)).arg(c->channelType);
    // The loaded row keeps its stored name and type. The added one gets the name "Channel2" from
    // its stored number, although its tile reads "Door:3", and type 2.
    EXPECT_EQ((QStringList{QStringLiteral("%1 1 Port1 3").arg(yard), QStringLiteral("%1 2 Channel2 2").arg(door)}), rows);
}

TEST_F(PlanPageTest, ADeletedTileGoesAfterItsClickAndTheFileStaysUntilSave)
{
    CChannelWidget list;
    list.InsertChannel(door, 0);
    list.InsertChannel(yard, 0);
    ASSERT_TRUE(list.SaveChannels());
    const QByteArray file = ReadFile(Path("backup.xml"));
    // QPointer turns null when the tile is destroyed, so the test can watch for the deletion
    // without holding a dangling pointer.
    QPointer<CChannelItem> tile = list.Tiles()[0];
    // The click comes from a button inside the tile, so the tile cannot be destroyed while its
    // signal is still running. It leaves the list at once and is deleted later.
    tile->btnDelete->click();
    EXPECT_EQ(1, list.Tiles().size());
    EXPECT_FALSE(list.bExitChannel(door, 0));
    EXPECT_TRUE(list.bExitChannel(yard, 0));
    // Delivers the pending deletion explicitly, since the test has not returned to an event loop
    // that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tile.isNull());
    EXPECT_EQ(file, ReadFile(Path("backup.xml")));
}

// ---- Page --------------------------------------------------------------------------------------

TEST_F(PlanPageTest, SavingAsksToRestartAndLogsTheEditEvenOnCancel)
{
    CRecordPlanWidget page;
    EXPECT_EQ(0, page.stackedWidget->currentIndex());
    EXPECT_TRUE(page.btnChannelManagement->isChecked());
    page.btnRecordPlan->click();
    EXPECT_EQ(1, page.stackedWidget->currentIndex());
    EXPECT_FALSE(page.btnChannelManagement->isChecked());
    page.btnChannelManagement->click();
    EXPECT_EQ(0, page.stackedWidget->currentIndex());

    Inner_Msg_t drop;
    // Empties the mailbox, so that the message taken after the save is the one the save posted.
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&drop) == 0) {
    }
    page.slot_ChannelDouble(door, 0);
    QSignalSpy restart(&page, &CRecordPlanWidget::sig_SendBackUpProgressInfo);
    const uint32_t before = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    const QStringList shown = RunAnswering([&] { page.btnSave->click(); }, "btnCancel");
    EXPECT_EQ(QStringList{Tr("RecordPlan.Restart the backup progress to use the configure?")}, shown);
    // Cancel refuses only the restart. The edit is already saved, so its log message is still
    // expected below.
    EXPECT_EQ(0, restart.count());
    Inner_Msg_t log;
    ASSERT_EQ(0, CAppContext::GetInstance()->TakeFirstMailboxMsg(&log));
    // The time is taken from the received message, since the moment of the save cannot be
    // predicted, and is checked separately against the clock read before the click.
    Inner_Msg_t expected = MakeBackupEditLog(Tr("RecordPlan.Edit backup configure!"), log.UWord(MsgOff::W44));
    // Compares the whole structure, so bytes that carry no value must be the same in both messages
    // too.
    EXPECT_EQ(0, std::memcmp(&expected, &log, sizeof log));
    // The expected message came from MakeBackupEditLog itself, so the comparison above would not
    // notice a change in its layout. These fixed values do.
    EXPECT_EQ(5, log.command);
    EXPECT_EQ(2, log.kind);
    EXPECT_EQ(10, log.Word(20));
    EXPECT_GE(log.UWord(44), before);
    EXPECT_STREQ(Tr("RecordPlan.Edit backup configure!").toUtf8().constData(), log.Text(64));

    // OK asks for the restart.
    page.TimeWidget->m_rows[3]->m_periods[0] = RecordPeriod::Make(0, 3600, 4);
    // The week editor's Save takes the same route as the channel list's: one question, one log
    // message, and with OK the restart signal with 4.
    RunAnswering([&] { page.TimeWidget->btnSave->click(); }, "btnOk");
    EXPECT_EQ(1, restart.count());
    EXPECT_EQ(4, restart.at(0).at(0).toInt());
    EXPECT_EQ(0, CAppContext::GetInstance()->TakeFirstMailboxMsg(&log));
}

TEST_F(PlanPageTest, AFailedSaveShowsAnErrorAndNeitherAsksNorLogs)
{
    CRecordPlanWidget page;
    Inner_Msg_t drop;
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&drop) == 0) {
    }
    // A folder now stands where the file should go, so opening it for writing fails on any
    // platform without changing permissions.
    QFile::remove(Path("backup.xml"));
    ASSERT_TRUE(QDir().mkpath(Path("backup.xml")));
    ASSERT_TRUE(QDir().mkpath(Path("backupPeriod.xml/x")));
    QFile::remove(Path("backupPeriod.xml"));
    page.slot_ChannelDouble(door, 1);
    QSignalSpy restart(&page, &CRecordPlanWidget::sig_SendBackUpProgressInfo);
    // Both saves must fail in the same way, the channel list's and the week editor's.
    struct Case { QPushButton* save; } cases[] = {{page.btnSave}, {page.TimeWidget->btnSave}};
    for (const Case& c : cases) {
        const QStringList shown = RunAnswering([&] { c.save->click(); }, "btnOk");
        EXPECT_EQ(QStringList{Tr("RecordPlan.The backup configure could not be saved!")}, shown);
    }
    EXPECT_EQ(0, restart.count());
    // The mailbox was emptied before the saves, so a count of 0 proves that neither failure was
    // logged as an edit.
    EXPECT_EQ(0, CAppContext::GetInstance()->MailboxCount());
}

TEST_F(PlanPageTest, LongLogTextsAreCutBeforeASplitCharacter)
{
    // 300 characters make 900 bytes in UTF-8, far more than is kept. The 255 bytes stored are 85
    // times 3, so the text reads back without a broken character at its end.
    const QString text = QString(300, QChar(0x4E2D));   // three bytes each
    const Inner_Msg_t msg = MakeBackupEditLog(text, 7);
    const QByteArray stored(msg.Text(64));
    EXPECT_EQ(255, stored.size());   // 85 whole characters
    EXPECT_EQ(text.left(85), QString::fromUtf8(stored));
    EXPECT_EQ(7u, msg.UWord(44));
}

TEST_F(PlanPageTest, RunFollowsTheBackupStateAndSendsWhatItAsks)
{
    // The fake listens on the free port before the page exists, so the first command already finds
    // a partner.
    const quint16 port = UseFreePort();
    FakeStowby fake(port);
    FatherTabWidget wnd(nullptr, FatherTabWidget::Build::BridgeOnly);
    CClient* client = CClient::GetInstance();
    client->SetRunningProbe(backuptest::FakeRunning);   // found running: no process is started
    // Swallows the client's messages, so none of them can open a window and block the test.
    client->SetMessageSink([](const QString&) {});
    CRecordPlanWidget page;
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    // Each row is one click: from state 0 the page first asks for the status, and the reply
    // "start" moves it to 2. From 2 it pauses and lands in 3, and from 3 or 1 it starts again.
    // State 7 sends nothing and stays.
    struct Case { int state; QByteArray reply; QByteArray sent; int after; } cases[] = {
        {0, "qprocess::start\n", "qprocess::status\n", 2},
        {2, "qprocess::pause\n", "qprocess::pause\n", 3},
        {3, "qprocess::start\n", "qprocess::start\n", 2},
        {1, "qprocess::start\n", "qprocess::start\n", 2},
        {7, "", "", 7},
    };
    for (const Case& c : cases) {
        ui.m_nBackupState = c.state;
        // The state is written straight into the shared record, so the page has to be told to
        // bring its button in line before the click.
        page.slot_ChangeBackUpBtn();
        fake.replies = {c.reply};
        // Two rows in succession send the same text, so the last message alone could be the
        // previous row's. The count shows that a new one has arrived.
        const int before = fake.received.size();
        page.btnRun->click();
        if (c.sent.isEmpty()) {
            // There is no event to wait for when nothing should be sent, so the full time has to
            // pass before the count means anything.
            PumpUntil([] { return false; }, 300);
            EXPECT_EQ(before, fake.received.size()) << c.state;
        } else {
            ASSERT_TRUE(PumpUntil([&] { return fake.received.size() > before && fake.received.last() == c.sent; }))
                << c.state;
        }
        ASSERT_TRUE(PumpUntil([&] { return ui.m_nBackupState == c.after; })) << c.state;
        // The shared state changes before the page has necessarily redrawn itself, so the button
        // and its label get a little more time.
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(c.after == 2, page.btnRun->isChecked()) << c.state;
        EXPECT_EQ(c.after == 2 ? Tr("RecordPlan.Running") : Tr("RecordPlan.Stop"), page.labRun->text()) << c.state;
    }
    // The shared state belongs to a singleton that outlives this test, so it is put back to 0 for
    // the ones that follow.
    ui.m_nBackupState = 0;
}

}  // namespace

// The Event page: rows entered from alarm events, the counters it keeps, handling rows one by
// one or all ticked rows, the header's check box, Stop Refresh and the row limit.

#include "AlarmPageFixture.h"

#include <cmath>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "pages/event/AlarmEventDialog.h"
#include "pages/event/EventWidget.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/PortTable.h"

using namespace alarmtest;

namespace {

// Feeds alarm events to a CEventWidget through the main window's sig_InsertAlarmInfo signal and
// checks what comes out in three places: the table cells, the counters in the shared m_UiState and
// the label built from them. SetUp builds a fresh page for each test after the base fixture is
// ready, and TearDown drops it before the base fixture goes. New rows go in at row 0, so row
// numbers in the tests run from the newest event to the oldest. The counters live outside the
// page, which lets a test preset them.
class EventWidgetTest : public AlarmFixture
{
protected:
    void SetUp() override
    {
        AlarmFixture::SetUp();
        m_page = std::make_unique<CEventWidget>(nullptr);
        m_page->resize(1010, 600);
    }
    void TearDown() override
    {
        m_page.reset();
        AlarmFixture::TearDown();
    }
    CPortTable* Table() const { return m_page->tableEvent; }
    QString Cell(int row, int col) const
    {
        QTableWidgetItem* item = Table()->item(row, col);
        return item ? item->text() : QString("<none>");
    }
    QPushButton* DoneButton(int row) const
    {
        // The button sits inside a cell widget in column 8 and is found by its object name; a null
        // result means the row has no such button.
        QWidget* cell = Table()->cellWidget(row, 8);
        return cell ? cell->findChild<QPushButton*>("btndone") : nullptr;
    }
    const CSharedUiState& Ui() const { return CAppContext::GetInstance()->m_UiState; }
    // The event reaches the page as the main window announces it.
    void Announce(int id)
    {
        emit m_wnd->sig_InsertAlarmInfo(id);
        // One pass of the event loop lets work queued by the signal finish before the caller
        // checks the page.
        QCoreApplication::processEvents();
    }
    // The row must already exist, since the item is used without a null check.
    void Tick(int row) { Table()->item(row, 0)->setCheckState(Qt::Checked); }

    std::unique_ptr<CEventWidget> m_page;
};

TEST_F(EventWidgetTest, AnEventBecomesATopRowWithItsTexts)
{
    struct Case { int dev; int channel; int kind; QString kindText; QString devText; QString channelText; };
    // Channels are stored from 0 and shown from 1, so channel 3 reads as 4. Kinds 9 and 10 expect
    // an empty kind text but still a full row.
    const Case cases[] = {
        {m_online, 0, 1, TranslateText("Event.Motion"), "Gate NVR", TranslateText("Event.Channel") + " 1"},
        {m_offline, 3, 6, TranslateText("Event.SoundDetect"), "10.1.0.2", TranslateText("Event.Channel") + " 4"},
        {m_online, 7, 9, "", "Gate NVR", TranslateText("Event.Channel") + " 8"},
        {m_online, 1, 10, "", "Gate NVR", TranslateText("Event.Channel") + " 2"},
        {m_online, 1, 18, TranslateText("Event.License"), "Gate NVR", TranslateText("Event.Channel") + " 2"},
    };
    // Built from local time, so the cell must show the same clock time in whatever zone the test
    // runs.
    const int32_t when = static_cast<int32_t>(QDateTime(QDate(2026, 3, 1), QTime(8, 9, 10)).toSecsSinceEpoch());
    int n = 0;
    for (const Case& c : cases) {
        const int id = NewEvent(c.dev, c.channel, c.kind, when);
        Announce(id);
        ++n;
        // An assertion that stops the test, because the lines below use the items of row 0
        // directly.
        ASSERT_EQ(n, Table()->rowCount());
        EXPECT_EQ("2026-03-01 08:09:10", Cell(0, 1));
        EXPECT_EQ(c.kindText, Cell(0, 2)) << c.kind;
        EXPECT_EQ(c.devText, Cell(0, 3));
        EXPECT_EQ(c.channelText, Cell(0, 4));
        EXPECT_EQ("N/A", Cell(0, 5));
        EXPECT_EQ("N/A", Cell(0, 6));
        EXPECT_EQ(Qt::Unchecked, Table()->item(0, 0)->checkState());
        // Column 1 carries the row's hidden state: UserRole says whether it has been handled,
        // UserRole + 1 holds the event id.
        EXPECT_FALSE(Table()->item(0, 1)->data(Qt::UserRole).toBool());
        EXPECT_EQ(static_cast<uint>(id), Table()->item(0, 1)->data(Qt::UserRole + 1).toUInt());
        // Column 7 is the one text column open to editing, and only until the row is handled.
        EXPECT_TRUE(Table()->item(0, 7)->flags() & Qt::ItemIsEditable);
        for (int col = 1; col <= 6; ++col) {
            EXPECT_FALSE(Table()->item(0, col)->flags() & Qt::ItemIsEditable) << col;
            EXPECT_EQ(int(Qt::AlignCenter), Table()->item(0, col)->textAlignment()) << col;
        }
        ASSERT_NE(nullptr, DoneButton(0));
        EXPECT_TRUE(DoneButton(0)->isEnabled());
        EXPECT_EQ(QSize(16, 16), DoneButton(0)->size());
    }
    EXPECT_EQ(5, Ui().m_nTotalAlarms);
    EXPECT_EQ(5, Ui().m_nUnhandledAlarms);
    EXPECT_EQ(0, Ui().m_nHandledAlarms);
    EXPECT_EQ(TranslateText("Event.Total") + " 5 " + TranslateText("Event.records.") + " " +
                  TranslateText("Event.Handled:") + " 0, " + TranslateText("Event.Unhandled:") + " 5",
              m_page->labHandlenum->text());
}

TEST_F(EventWidgetTest, UnknownEventsAndDevicesGetNoRow)
{
    Announce(987654);
    // The event is made while its device still exists, so the id is a real one and only the device
    // lookup can fail.
    const int gone = NewEvent(m_offline, 0, 1);
    m_store->Store()->RemoveDevice(m_offline);
    CDeviceRecord* still = m_store->Store()->FindDeviceById(m_offline);
    // Makes sure the removal took effect; otherwise the announcement below would test nothing.
    ASSERT_EQ(nullptr, still);
    Announce(gone);
    EXPECT_EQ(0, Table()->rowCount());
    EXPECT_EQ(0, Ui().m_nTotalAlarms);
    EXPECT_EQ(0, Ui().m_nUnhandledAlarms);
}

TEST_F(EventWidgetTest, StopRefreshHoldsEventsBackAndReleasesTheOldestFirst)
{
    Announce(NewEvent(m_online, 0, 1));
    m_page->ckbStopRefresh->setChecked(true);
    const int a = NewEvent(m_online, 1, 1);
    const int b = NewEvent(m_online, 2, 1);
    const int c = NewEvent(m_online, 3, 1);
    for (int id : {a, b, c})
        Announce(id);
    EXPECT_EQ(1, Table()->rowCount());
    EXPECT_EQ(1, Ui().m_nTotalAlarms) << "counted only when entered";
    // The three held events show up only in PendingCount; rows and total stay at the one event
    // entered before the box was ticked.
    EXPECT_EQ(3, m_page->PendingCount());
    m_page->ckbStopRefresh->setChecked(false);
    ASSERT_EQ(4, Table()->rowCount());
    EXPECT_EQ(0, m_page->PendingCount());
    EXPECT_EQ(4, Ui().m_nTotalAlarms);
    // Oldest entered first, so the newest is on top.
    EXPECT_EQ(static_cast<uint>(c), Table()->item(0, 1)->data(Qt::UserRole + 1).toUInt());
    EXPECT_EQ(static_cast<uint>(b), Table()->item(1, 1)->data(Qt::UserRole + 1).toUInt());
    // Entering a, b, c in that order at the top leaves c, b, a in rows 0 to 2 and the first event
    // in row 3.
    EXPECT_EQ(static_cast<uint>(a), Table()->item(2, 1)->data(Qt::UserRole + 1).toUInt());
}

TEST_F(EventWidgetTest, HandlingARowOnceFillsUserAndTimeAndMovesTheCounters)
{
    CConfigStore::GetInstance()->SetCurrentUser("operator1");
    for (int i = 0; i < 3; ++i)
        Announce(NewEvent(m_online, i, 1));
    // The handling time is taken from m_now, so the text expected in column 6 is exact.
    m_now = QDateTime(QDate(2026, 5, 4), QTime(11, 0, 1));
    m_page->show();
    // isVisible is true only once the page and every parent of the button are shown, hence the
    // show and the wait.
    ASSERT_TRUE(PumpUntil([&] { return DoneButton(1)->isVisible(); }));
    DoneButton(1)->click();
    EXPECT_EQ("operator1", Cell(1, 5));
    // The trailing blank is part of the text the page writes.
    EXPECT_EQ("2026-05-04 11:00:01 ", Cell(1, 6));
    EXPECT_FALSE(Table()->item(1, 7)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(DoneButton(1)->isEnabled());
    EXPECT_TRUE(Table()->item(1, 1)->data(Qt::UserRole).toBool());
    // Handling a row through its button also makes it the current row.
    EXPECT_EQ(1, Table()->currentRow());
    EXPECT_EQ(1, Ui().m_nHandledAlarms);
    EXPECT_EQ(2, Ui().m_nUnhandledAlarms);

    // Handled again through Handel, and Handel with nothing ticked: no change.
    m_page->btnHandel->click();
    EXPECT_EQ(1, Ui().m_nHandledAlarms);
    Tick(1);
    // With the clock 30 seconds on, a second handling would write 11:00:31, so the unchanged cell
    // below shows that a handled row is skipped.
    m_now = m_now.addSecs(30);
    m_page->btnHandel->click();
    EXPECT_EQ(1, Ui().m_nHandledAlarms);
    EXPECT_EQ(2, Ui().m_nUnhandledAlarms);
    EXPECT_EQ("2026-05-04 11:00:01 ", Cell(1, 6));

    // All ticked: every unhandled row, and the ticks stay.
    Tick(0);
    Tick(2);
    m_page->btnHandel->click();
    // Row 1 is still ticked from before but already counted, so only rows 0 and 2 add to it: 1 + 2
    // = 3 handled, and 2 - 2 = 0 unhandled.
    EXPECT_EQ(3, Ui().m_nHandledAlarms);
    EXPECT_EQ(0, Ui().m_nUnhandledAlarms);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ("operator1", Cell(r, 5));
        EXPECT_EQ(Qt::Checked, Table()->item(r, 0)->checkState());
    }
    EXPECT_TRUE(m_page->labHandlenum->text().endsWith(TranslateText("Event.Unhandled:") + " 0"));
}

TEST_F(EventWidgetTest, TheHeaderBoxFollowsTheTicksAndTicksAllRows)
{
    CCheckBoxHeaderView* header = m_page->Header();
    // An empty table counts as nothing ticked, not as everything ticked.
    EXPECT_EQ(0, header->CheckState());
    for (int i = 0; i < 3; ++i)
        Announce(NewEvent(m_online, i, 1));
    struct Step { std::vector<int> ticked; int state; };
    // The header's state is 0 for no ticks, 1 for some and 2 for all rows.
    const Step steps[] = {{{0}, 1}, {{0, 1}, 1}, {{0, 1, 2}, 2}, {{}, 0}};
    for (const Step& s : steps) {
        for (int r = 0; r < 3; ++r) {
            const bool on = std::find(s.ticked.begin(), s.ticked.end(), r) != s.ticked.end();
            // Every row is set in each step, so a step doesn't build on the ticks of the one
            // before.
            Table()->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
        EXPECT_EQ(s.state, header->CheckState()) << s.ticked.size();
    }
    // Sent straight from the header, as a click on its box would be; the page has to carry it to
    // the rows.
    emit header->sig_HeardCheck(true);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Qt::Checked, Table()->item(r, 0)->checkState()) << r;
    EXPECT_EQ(2, header->CheckState());
    // A new, unticked row makes the box partly checked.
    Announce(NewEvent(m_online, 4, 1));
    EXPECT_EQ(1, header->CheckState());
}

TEST_F(EventWidgetTest, The2049thEventEmptiesTheTable)
{
    // The limit works on the total counter, not on the rows present: from 2047 the first event
    // makes 2048 and stays, the second makes 2049 and clears the table.
    CAppContext::GetInstance()->m_UiState.m_nTotalAlarms = 2047;
    CAppContext::GetInstance()->m_UiState.m_nUnhandledAlarms = 2040;
    CAppContext::GetInstance()->m_UiState.m_nHandledAlarms = 7;
    Announce(NewEvent(m_online, 0, 1));
    EXPECT_EQ(1, Table()->rowCount());
    EXPECT_TRUE(Table()->RowNumbersOn());
    Announce(NewEvent(m_online, 1, 1));
    EXPECT_EQ(0, Table()->rowCount());
    EXPECT_EQ(0, Ui().m_nTotalAlarms);
    EXPECT_EQ(0, Ui().m_nUnhandledAlarms);
    // Only the total and the unhandled count restart at 0; the handled count is kept.
    EXPECT_EQ(7, Ui().m_nHandledAlarms);
    EXPECT_TRUE(m_page->labHandlenum->text().contains(" 2049 ")) << "the label keeps the values before";
    EXPECT_FALSE(Table()->RowNumbersOn());
    Announce(NewEvent(m_online, 2, 1));
    EXPECT_EQ(1, Table()->rowCount());
    EXPECT_EQ(1, Ui().m_nTotalAlarms);
    m_page->show();
    // Row numbers need a visible table, so it is shown and painted before the empty cell is taken
    // as proof.
    Table()->repaint();
    EXPECT_EQ("", Cell(0, 0)) << "rows after the clean-up carry no number";
}

TEST_F(EventWidgetTest, RowNumbersAndColumnWidthsFollowThePage)
{
    for (int i = 0; i < 3; ++i)
        Announce(NewEvent(m_online, i, 1));
    // Only the height differs from SetUp; the width stays 1010, which gives the 1000 used below.
    m_page->resize(1010, 500);
    m_page->show();
    // Numbers count from the top row down, whatever the age of the events.
    ASSERT_TRUE(PumpUntil([&] { return Cell(0, 0) == "1" && Cell(2, 0) == "3"; }));
    // The page's shares of its width less 10 add up to more than the table's view: the columns
    // keep their proportions, scaled down together to the view.
    const int percent[] = {12, 15, 10, 10, 9, 8, 15, 12, 10};
    int asked = 0;
    // The shares add up to 101 percent, so the columns ask for 1010 pixels out of 1000.
    for (int c = 0; c < 9; ++c)
        asked += 1000 * percent[c] / 100;
    const int room = Table()->viewport()->width();
    ASSERT_GT(asked, room);
    int total = 0;
    for (int c = 0; c < 9; ++c) {
        // Each width is scaled by room / asked and rounded down. With a room of 990, the first
        // column gets 120 * 990 / 1010 = 117.6, so 117. Rounding down keeps the sum within the
        // view.
        EXPECT_EQ(static_cast<int>(std::floor(1000 * percent[c] / 100 * (double(room) / asked))), Table()->columnWidth(c)) << c;
        total += Table()->columnWidth(c);
    }
    EXPECT_LE(total, room);
}

TEST_F(EventWidgetTest, EachEventRefreshesTheBadgeAtOnce)
{
    CAlarmEventDialog badge;
    m_wnd->SetAlarmEventDialog(&badge);
    for (int i = 0; i < 3; ++i) {
        Announce(NewEvent(m_online, i, 1));
        // The badge shows the unhandled count, and here it must follow without a call to its Tick.
        EXPECT_EQ(QString::number(i + 1), badge.CountText());
    }
    Tick(0);
    m_page->btnHandel->click();
    EXPECT_EQ("3", badge.CountText()) << "handling reaches the badge on its next tick";
    badge.Tick();
    EXPECT_EQ("2", badge.CountText());
    // The badge is a local object, so the main window must let go of it before the test returns.
    m_wnd->SetAlarmEventDialog(nullptr);
}

}  // namespace

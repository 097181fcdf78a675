// The event configuration page over the store's alarm linkage: sources and alarm types,
// links made by dropping channels and swapping windows, cell edits, and saving.

#include "EventCfgFixture.h"
#include "TestSource.h"

#include "vistrel/Vistrel.h"

#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <thread>

using namespace arming;

namespace {

// Plays an operator's work on the event page: choosing a source and an alarm type, dropping
// channels on windows, editing table cells and saving. Choosing a source gives the page a working
// copy of its links, reached through TypeLink(); edits go there and reach the store and its file
// only on Save. A test therefore prepares stored data before it selects the source. Table rows
// show windows and channels counted from 1, while the policies count from 0. The last tests cover
// a save that fails, links replaced under visible editors, and a second thread reading the store.
const auto* g_eventCfgPageEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// The order matters: the tests compare it with the list row by row, and its first entry is the
// type selected at the start.
const std::vector<int> kVideoTypes = {1, 2, 3, 8, 11, 12, 13, 6, 14, 15, 16, 17, 18};

TEST_F(EventCfgTest, ConstructionOffersEveryTypeAndWaitsForASource)
{
    CEventCfg* page = Page();
    EXPECT_EQ(QStringLiteral("CEventCfg"), page->windowTitle());
    std::vector<int> all = kVideoTypes;
    // Before a source is chosen the page offers the types of all three kinds, the video ones
    // first.
    all.insert(all.end(), {0, 4, 5, 7});
    EXPECT_EQ(all, ListedTypes());
    EXPECT_EQ(0, page->listWidget->currentRow());
    EXPECT_FALSE(page->listWnd->isEnabled());
    EXPECT_FALSE(page->eventWnd->isEnabled());
    EXPECT_EQ(nullptr, page->StoreSource());
    EXPECT_EQ(nullptr, page->TypeLink());
    EXPECT_EQ(0, page->tabWidget->currentIndex());
    EXPECT_EQ(page->tabTime, page->tabWidget->widget(2));
    // Building the page must not add anything to the store; only choosing a source does.
    EXPECT_EQ(0, Store()->GetAlarmLink().SourceCount());
}

TEST_F(EventCfgTest, TypeListFollowsTheSourceKind)
{
    const struct
    {
        int kind;
        std::vector<int> types;
    } cases[] = {{0, kVideoTypes}, {1, {0}}, {2, {4, 5, 7}}, {0, kVideoTypes}};
    // The table ends with kind 0 again, so the list must also be rebuilt on the way back and not
    // just cut down.
    for (const auto& c : cases) {
        Page()->slot_currentCHNNL(m_devA, 1, c.kind);
        EXPECT_EQ(c.types, ListedTypes()) << c.kind;
        EXPECT_EQ(0, Page()->listWidget->currentRow());
        ASSERT_NE(nullptr, Page()->TypeLink());
        EXPECT_EQ(c.types[0], Page()->TypeLink()->GetType());
        EXPECT_EQ(Page()->listWidget->item(0)->text(), Page()->labAlarmType->text());
    }
    Page()->slot_disable();
    EXPECT_FALSE(Page()->listWnd->isEnabled());
}

TEST_F(EventCfgTest, NewSourceAndTypeGetDefaultsAndSaveStoresThem)
{
    // The source is entered in the store right away, but its type link exists only in the page
    // until Save, where it is checked in the file.
    Page()->slot_currentCHNNL(m_devA, 2, 0);
    EXPECT_TRUE(Store()->GetAlarmLink().HasSource(m_devA, 2, 0)) << "a chosen source enters the store at once";
    XMLAlarmTypeLink* link = Page()->TypeLink();
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(0, link->Open);
    EXPECT_EQ(60, link->TimeAfter);
    EXPECT_EQ(4, link->WndCount);
    EXPECT_EQ(QStringLiteral("60"), Page()->RecordTimeBox()->currentText());
    for (int d = 0; d < kScheduleDays; ++d)
        EXPECT_EQ("00:00:00-23:59:59 - - - - -", Day(link->Schedule[d])) << d;
    // The same address, not an equal copy: the week plan edits the schedule of the link that will
    // be saved.
    EXPECT_EQ(&link->Schedule[0][0], Page()->WeekPlan()->m_days[0]->m_periods);

    Page()->btnSave->click();
    // Loads the file into a separate object, so the values can't come from the store's memory.
    XMLAlarmLink back;
    ASSERT_EQ(0, back.Load(QDir(m_dir.path()).filePath("alarmlink.xml").toUtf8().constData()));
    XMLAlarmSource* src = back.FindSource(m_devA, 2, 0);
    ASSERT_NE(nullptr, src);
    XMLAlarmTypeLink* saved = src->FindTypeLink(ALARM_MOTION);
    ASSERT_NE(nullptr, saved);
    EXPECT_EQ(60, saved->TimeAfter);
    // Asks for day 3 at noon, given in seconds since midnight.
    EXPECT_TRUE(saved->IsArmed(3, 12 * 3600));
}

// The working copy covers all types of one source. Changing the type keeps its edits, choosing
// another source drops them, and a single Save writes every type edited so far.
TEST_F(EventCfgTest, SwitchesWriteTheShownTypeAndSourceChangesDropUnsavedEdits)
{
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    Page()->btnOpen->click();
    Page()->btnSound->click();
    Page()->RecordBox()->setChecked(true);
    Page()->RecordTimeBox()->setCurrentIndex(5);
    EXPECT_EQ(1, Page()->TypeLink()->Open);
    EXPECT_EQ(1, Page()->TypeLink()->Sound);
    EXPECT_EQ(1, Page()->TypeLink()->AlarmRecord);
    EXPECT_EQ(120, Page()->TypeLink()->TimeAfter);
    // Each list row keeps its marker button as a QObject pointer in its item data. It is looked up
    // anew on every call, since choosing a source may fill the list with new items. The checks use
    // isHidden(), which reflects the button's own flag; isVisible() would be false for all of them
    // on a page that isn't shown.
    auto marker = [this](int row) {
        return qobject_cast<QPushButton*>(Page()->listWidget->item(row)->data(Qt::UserRole + 1).value<QObject*>());
    };
    EXPECT_FALSE(marker(0)->isHidden());

    ShowType(ALARM_VIDEO_LOSS);
    EXPECT_FALSE(Page()->btnOpen->isChecked());
    Page()->btnEmap->click();
    ShowType(ALARM_MOTION);
    EXPECT_TRUE(Page()->btnOpen->isChecked()) << "type changes keep the edits";
    EXPECT_TRUE(Page()->RecordBox()->isChecked());
    EXPECT_EQ(QStringLiteral("120"), Page()->RecordTimeBox()->currentText());

    Page()->slot_currentCHNNL(m_devB, 0, 0);
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    EXPECT_FALSE(Page()->btnOpen->isChecked()) << "unsaved edits of another source are dropped";
    EXPECT_TRUE(marker(0)->isHidden());

    Page()->btnOpen->click();
    ShowType(ALARM_VIDEO_LOSS);
    Page()->btnEmap->click();
    Page()->btnSave->click();
    Page()->slot_currentCHNNL(m_devB, 0, 0);
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    EXPECT_TRUE(Page()->btnOpen->isChecked()) << "saved";
    EXPECT_FALSE(marker(0)->isHidden());
    // The marker follows the type's on switch, not the mere presence of a link.
    EXPECT_TRUE(marker(2)->isHidden()) << "video lost is linked but not on";
    ShowType(ALARM_VIDEO_LOSS);
    EXPECT_TRUE(Page()->btnEmap->isChecked()) << "one Save stores every shown type";
}

TEST_F(EventCfgTest, StoredRecordTimeOutsideTheChoicesLeavesTheSelectorEmpty)
{
    XMLAlarmSource* src = Store()->GetAlarmLink().CreateSource(m_devA, 0, 0);
    // 30 isn't among the selector's choices, so no entry is selected, and the link being edited
    // then holds 0 rather than 30.
    src->CreateTypeLink(ALARM_MOTION)->TimeAfter = 30;
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    EXPECT_EQ(-1, Page()->RecordTimeBox()->currentIndex());
    EXPECT_EQ(0, Page()->TypeLink()->TimeAfter);
}

TEST_F(EventCfgTest, DropsLinkMoveAndReplaceChannels)
{
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    Drop(m_devA, 1, 0);
    // The columns are window, device, channel, preset, stream and duration. Channel 1 dropped on
    // window 0 reads as 2 and 1 here.
    EXPECT_EQ(std::vector<std::string>{"1|Gate|2|None|Sub Stream|20"}, Rows());
    EXPECT_EQ(0, Page()->VideoGrid()->activeWndNo());
    // Refers into the link's own list, so it must not be used after the next drop changes that
    // list.
    const XMLAlarmPolicy& p = Page()->TypeLink()->Policies.front();
    EXPECT_EQ(20u, p.stayTime);
    EXPECT_EQ(2u, p.Stream);
    EXPECT_EQ(-1, p.DecoderChanner);

    // Sets a value no drop would produce. Finding 20 again after the move shows that the link is
    // made anew rather than carried over.
    Page()->TypeLink()->Policies.front().stayTime = 99;
    Drop(m_devA, 1, 2);
    EXPECT_EQ(std::vector<std::string>{"3|Gate|2|None|Sub Stream|20"}, Rows()) << "moved with fresh defaults";
    // Device, channel and window, the last two counted from 0. A channel has one link only, so the
    // old one in window 0 is gone.
    EXPECT_EQ(std::vector<std::string>{"A:1@2"}, Policies());

    Drop(m_devB, 3, 2);
    EXPECT_EQ(std::vector<std::string>{"3|Yard|4|None|Sub Stream|20"}, Rows()) << "replaced";
    EXPECT_EQ(std::vector<std::string>{"B:3@2"}, Policies());

    // Three drops that must do nothing: an alarm input, a video channel of an unknown device, and
    // a device node instead of a channel.
    Page()->slot_DragEvent(Item(m_devA, 0, CLoginDeviceTree::KindAlarmIn), 1);
    Page()->slot_DragEvent(Item(9999, 0), 1);
    Page()->slot_DragEvent(Item(m_devA, 0, CLoginDeviceTree::KindDevice), 1);
    EXPECT_EQ(1u, Rows().size()) << "only known video channels link";
}

TEST_F(EventCfgTest, RowsStayOrderedByWindow)
{
    XMLAlarmSource* src = Store()->GetAlarmLink().CreateSource(m_devA, 0, 0);
    XMLAlarmTypeLink* link = src->CreateTypeLink(ALARM_MOTION);
    // Stored out of window order on purpose. The expected rows 3, 7 and 10 show that the page
    // sorts them by number; sorted as text, 10 would come first.
    const std::pair<int, int> stored[] = {{6, 0}, {2, 1}, {9, 2}};   // (window, channel)
    for (const auto& [w, ch] : stored) {
        XMLAlarmPolicy p;
        p.DevID = m_devB;
        p.Channel = static_cast<int16_t>(ch);
        p.window = static_cast<int16_t>(w);
        p.stayTime = 30;
        p.Stream = 1;
        p.Prepoint = 5;
        link->AddPolicy(p);
    }
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"3|Yard|2|5|Main Stream|30", "7|Yard|1|5|Main Stream|30",
                                        "10|Yard|3|5|Main Stream|30"}),
              Rows());
    // Windows 4 and 0 fall between and before the rows already there, so new rows must be inserted
    // in place and not appended.
    Drop(m_devA, 0, 4);
    Drop(m_devA, 1, 0);
    std::vector<std::string> windows;
    for (const std::string& r : Rows())
        windows.push_back(r.substr(0, r.find('|')));
    EXPECT_EQ((std::vector<std::string>{"1", "3", "5", "7", "10"}), windows);
}

// A window can show one channel only. Loading takes the links in stored order and lets the later
// one displace the earlier, both in the table and in the working copy.
TEST_F(EventCfgTest, TwoStoredLinksOfOneWindowKeepTheLaterOne)
{
    XMLAlarmTypeLink* link = Store()->GetAlarmLink().CreateSource(m_devA, 0, 0)->CreateTypeLink(ALARM_MOTION);
    XMLAlarmPolicy p;
    p.DevID = m_devA;
    p.Channel = 0;
    p.window = 1;
    link->AddPolicy(p);
    p.DevID = m_devB;
    p.Channel = 2;
    link->AddPolicy(p);
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"2|Yard|3|None|Sub Stream|0"}, Rows());
    EXPECT_EQ(std::vector<std::string>{"B:2@1"}, Policies());
}

TEST_F(EventCfgTest, WindowSwapsCarryTheLinks)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<int, int>> links;   // (channel of device A, window)
        int from, to;
        std::vector<std::string> expected;
    } cases[] = {
        {"both empty", {{0, 0}}, 2, 3, {"A:0@0"}},
        {"linked onto empty", {{0, 0}, {1, 5}}, 0, 3, {"A:0@3", "A:1@5"}},
        {"empty onto linked", {{0, 0}, {1, 5}}, 3, 5, {"A:0@0", "A:1@3"}},
        {"two linked exchange", {{0, 0}, {1, 5}}, 0, 5, {"A:0@5", "A:1@0"}},
    };
    for (const auto& c : cases) {
        // Choosing another source and coming back drops the links of the previous case, as they
        // were never saved.
        Page()->slot_currentCHNNL(m_devB, 0, 0);   // a fresh working copy each time
        Page()->slot_currentCHNNL(m_devA, 3, 0);
        for (const auto& l : c.links)
            Drop(m_devA, l.first, l.second);
        // Takes window numbers counted from 0. A link moves with its window, and two links change
        // places, so neither may be lost on the way.
        Page()->slot_ChangeWnd(c.from, c.to);
        EXPECT_EQ(c.expected, Policies()) << c.name;
        // The number of rows must match too, or a stale row left behind by the swap would go
        // unnoticed.
        EXPECT_EQ(c.expected.size(), Rows().size()) << c.name;
        for (const std::string& e : c.expected) {
            // For "A:1@5" the window is the text after '@' and the channel is what lies between
            // position 2 and '@'. This relies on a one-letter device name. The table shows the
            // channel counted from 1, hence the subtraction below.
            const int window = std::stoi(e.substr(e.find('@') + 1));
            const int row = Page()->FindRowByWindow(window);
            ASSERT_GE(row, 0) << c.name << " " << e;
            EXPECT_EQ(e.substr(2, e.find('@') - 2),
                      std::to_string(Page()->tableWidget->item(row, CEventCfg::ColChannel)->text().toInt() - 1))
                << c.name;
        }
    }
}

TEST_F(EventCfgTest, CellEditsCountOnlyInTheCurrentRow)
{
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    Drop(m_devA, 0, 0);
    Drop(m_devA, 1, 1);
    QTableWidget* t = Page()->tableWidget;
    // Making a row current also makes its window the active one in the video grid.
    t->setCurrentCell(0, CEventCfg::ColPreset);
    EXPECT_EQ(0, Page()->VideoGrid()->activeWndNo());
    // Row 0 is current, so this change of row 1 reaches the cell but must not reach its policy.
    t->item(1, CEventCfg::ColDuration)->setText(QStringLiteral("90"));
    XMLAlarmPolicy p;
    Page()->TypeLink()->FindPolicy(m_devA, 1, p);
    EXPECT_EQ(20u, p.stayTime) << "another row's edit is ignored";

    // The edits add up in one policy, so each line also checks that the fields set earlier keep
    // their values. "None" is stored as preset 0, and the stream names as 1 and 2.
    const struct
    {
        int column;
        const char* text;
        int prepoint;
        uint32_t stream;
        uint32_t stay;
    } edits[] = {
        {CEventCfg::ColPreset, "7", 7, 2, 20},
        {CEventCfg::ColPreset, "None", 0, 2, 20},
        {CEventCfg::ColStream, "Main Stream", 0, 1, 20},
        {CEventCfg::ColStream, "Sub Stream", 0, 2, 20},
        {CEventCfg::ColDuration, "45", 0, 2, 45},
    };
    for (const auto& e : edits) {
        t->item(0, e.column)->setText(QString::fromUtf8(e.text));
        Page()->TypeLink()->FindPolicy(m_devA, 0, p);
        EXPECT_EQ(e.prepoint, p.Prepoint) << e.text;
        EXPECT_EQ(e.stream, p.Stream) << e.text;
        EXPECT_EQ(e.stay, p.stayTime) << e.text;
    }
    t->setCurrentCell(1, 0);
    EXPECT_EQ(1, Page()->VideoGrid()->activeWndNo());
}

TEST_F(EventCfgTest, DeleteButtonRemovesItsOwnRow)
{
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    Drop(m_devA, 0, 0);
    Drop(m_devA, 1, 1);
    Drop(m_devA, 2, 2);
    // Takes the button of the middle row. No row is selected by the test, so the button has to
    // find its own row, and the rows on both sides must survive.
    QWidget* cell = Page()->tableWidget->cellWidget(1, CEventCfg::ColOperation);
    ASSERT_NE(nullptr, cell);
    auto* del = cell->findChild<QPushButton*>(QStringLiteral("btnDelete"));
    ASSERT_NE(nullptr, del);
    EXPECT_EQ(T("EventCfg.Delete"), del->toolTip());
    del->click();
    EXPECT_EQ((std::vector<std::string>{"A:0@0", "A:2@2"}), Policies());
    // -1 means that no row shows this window.
    EXPECT_EQ(-1, Page()->FindRowByWindow(1));
    EXPECT_EQ(2u, Rows().size());
}

// The link table's columns share its width: where all titles fit, the delete buttons of the
// last column stay in view with no horizontal scrolling; where they cannot (a narrow page),
// every title stays whole and the table scrolls sideways.
TEST_F(EventCfgTest, LinkColumnsFitTheTableAtEveryWidth)
{
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    Drop(m_devA, 0, 0);
    QTableWidget* table = Page()->tableWidget;
    Page()->tabWidget->setCurrentIndex(1);
    // Column widths and the visibility of the scroll bar are only meaningful after a real layout,
    // so the page is shown with the table's tab in front.
    Page()->show();
    const QFontMetrics fm(table->horizontalHeader()->font());
    // Goes down and then up again, so the columns must shrink and also grow back.
    for (int width : {1280, 1000, 1800}) {
        Page()->resize(width, 760);
        QApplication::processEvents();
        int titles = 0;
        for (int c = 0; c < CEventCfg::ColCount; ++c) {
            const int title = fm.horizontalAdvance(table->horizontalHeaderItem(c)->text());
            EXPECT_GE(table->columnWidth(c), title) << width << " " << c;
            titles += title;
        }
        // Allows 12 pixels per column beyond the bare titles. If the viewport can't offer that,
        // the table counts as too narrow: it must scroll, and the checks for a full fit are
        // skipped.
        if (titles > table->viewport()->width() - 12 * CEventCfg::ColCount) {
            QApplication::processEvents();
            EXPECT_TRUE(table->horizontalScrollBar()->isVisible()) << width;
            continue;
        }
        const int inside = table->viewport()->width();
        int sum = 0;
        for (int c = 0; c < CEventCfg::ColCount; ++c) {
            EXPECT_GT(table->columnWidth(c), 0) << width << " " << c;
            sum += table->columnWidth(c);
        }
        EXPECT_LE(sum, inside) << width;
        // Sharing the width in whole pixels may leave a remainder, so a shortfall of up to one
        // pixel per column is accepted.
        EXPECT_GE(sum, inside - CEventCfg::ColCount) << width;
        EXPECT_GT(table->columnWidth(CEventCfg::ColDevice), table->columnWidth(CEventCfg::ColWindow)) << width;
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << width;
    }
}

TEST_F(EventCfgTest, FailedSaveShowsAnErrorAndTheStoreKeepsTheEdits)
{
    // A directory with the file's name makes writing fail on any platform, even for a user whom
    // file permissions wouldn't stop.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("alarmlink.xml")));
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    Page()->btnOpen->click();
    const QStringList shown = RunWithModal([this] { Page()->btnSave->click(); });
    EXPECT_EQ(QStringList{T("EventCfg.The alarm scheme could not be saved.")}, shown);
    // The store takes over the edits before the file is written, so they remain there when writing
    // fails and can be saved again.
    XMLAlarmSource* stored = Store()->GetAlarmLink().FindSource(m_devA, 0, 0);
    ASSERT_NE(nullptr, stored);
    ASSERT_NE(nullptr, stored->FindTypeLink(ALARM_MOTION));
    EXPECT_EQ(1, stored->FindTypeLink(ALARM_MOTION)->Open);
}

// Choosing a source replaces the links being edited while the week plan is visible. Each bar must
// point to the new schedule before it paints or takes a click, or it would read freed memory.
TEST_F(EventCfgTest, ChangingSourcesNeverLeavesTheEditorsOnFreedLinks)
{
    Page()->resize(1100, 700);
    Page()->tabWidget->setCurrentIndex(2);
    Page()->show();
    Page()->slot_currentCHNNL(m_devA, 0, 0);
    Page()->grab();
    Page()->slot_currentCHNNL(m_devB, 1, 0);
    Page()->grab();
    for (int d = 0; d < kScheduleDays; ++d)
        EXPECT_EQ(Page()->TypeLink()->Schedule[d], Page()->WeekPlan()->m_days[d]->m_periods) << d;
    // x = 12 lies just inside the first quarter hour. The default day is armed from 00:00, so the
    // click erases 00:00-00:15 and the begin becomes 15 * 60 = 900 seconds.
    QTest::mouseClick(Page()->WeekPlan()->timeMon, Qt::LeftButton, Qt::NoModifier, QPoint(12, 10));
    EXPECT_EQ(Page()->TypeLink()->Schedule[1][0].BeginSeconds(), 900) << "the first quarter hour erased";
    Page()->hide();
}

TEST_F(EventCfgTest, ArmingCheckRunsWhileTheOperatorChoosesAndSaves)
{
    std::atomic<bool> stop{false};
    std::atomic<int> checks{0};
    // Stands in for a reader on another thread. It holds the lock just long enough to find and
    // clone the link, then evaluates the clone, which it owns and deletes, without the lock. No
    // pointer into the store may be used after the unlock, because the page can replace links at
    // any time.
    std::thread checker([&] {
        while (!stop) {
            Store()->LockAlarmLink();
            XMLAlarmTypeLink* clone = nullptr;
            if (XMLAlarmSource* s = Store()->GetAlarmLink().FindSource(m_devA, 0, 0))
                if (XMLAlarmTypeLink* l = s->FindTypeLink(ALARM_MOTION))
                    clone = l->Clone();
            Store()->UnlockAlarmLink();
            if (clone) {
                (void)(clone->Open && clone->IsArmed(2, 3600));
                delete clone;
            }
            ++checks;
        }
    });
    for (int i = 0; i < 20; ++i) {
        // Even rounds choose device A and odd ones B, so the checker's source keeps being replaced
        // and written while it looks for it.
        Page()->slot_currentCHNNL(i % 2 ? m_devB : m_devA, 0, 0);
        Page()->btnOpen->click();
        Page()->btnSave->click();
    }
    stop = true;
    // Must come before the end of the test, since the thread uses stop and checks by reference.
    checker.join();
    EXPECT_GT(checks.load(), 0);
    XMLAlarmLink back;
    ASSERT_EQ(0, back.Load(QDir(m_dir.path()).filePath("alarmlink.xml").toUtf8().constData()));
    EXPECT_NE(nullptr, back.FindSource(m_devA, 0, 0));
    EXPECT_NE(nullptr, back.FindSource(m_devB, 0, 0));
}

}  // namespace

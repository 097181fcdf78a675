// Log page over a scratch store: the form, the operator and alarm searches (time window, limit,
// order, filters, texts of the rows, messages) and the device filter that follows the device
// signals.

#include "LogPageFixture.h"

#include <QHeaderView>

#include <set>

namespace logpage {
namespace {

// Puts rows into the store, drives the page through its own widgets and compares what it shows.
// Search runs a query and returns the texts of the messages raised, so an empty list means a
// silent search; Rows returns the table's cells from the top down. The LogSearch tests start on
// the operator log with whatever rows they add, while AlarmSearch stores a fixed set of devices
// and alarms before each test and then switches the page to the alarm log. The device filter tests
// emit the hub's signals by hand, because changing the store alone is not what tells the page. The
// test environment is registered during static initialization, before any test runs.
const auto* g_logSearchEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

class LogSearch : public LogPageTest
{
};

// ---- form ----------------------------------------------------------------------------------

TEST_F(LogSearch, FormStartsOnTheOperatorLogWithTheAlarmFiltersHidden)
{
    CLogWidget* page = Page();
    EXPECT_EQ(QSize(985, 469), page->size());
    EXPECT_TRUE(Child<QWidget>("tabWidget")->isHidden());
    EXPECT_TRUE(Child<QPushButton>("btnClient")->isChecked());
    EXPECT_FALSE(Child<QPushButton>("btnDevice")->isChecked());
    // isHidden reads the widget's own state, so it tells a filter that was hidden from one that is
    // merely inside a page not shown yet; isVisible would be false for both.
    for (const char* hidden : {"labAlarm", "cmbAlarm", "labDevice", "cmbDevice", "labDeviceType", "cmbDeviceType"})
        EXPECT_TRUE(Child<QWidget>(hidden)->isHidden()) << hidden;

    // The window: 1 January 2000 00:00:00 up to today 23:59:59.
    EXPECT_EQ(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), Child<DefDateTimeEdit>("dteStartTime")->dateTime());
    EXPECT_EQ(QDateTime(QDate::currentDate(), QTime(23, 59, 59)), Child<DefDateTimeEdit>("dteLastTime")->dateTime());

    EXPECT_EQ(3, Table()->columnCount());
    EXPECT_EQ(T("Log.Time"), Table()->horizontalHeaderItem(1)->text());
    for (const char* name : {"cmbLogType", "cmbAlarm", "cmbDevice", "cmbDeviceType"}) {
        QComboBox* c = Combo(name);
        // The combo's icon size and the icon of each item are checked separately, since Qt does
        // not scale an icon up to a larger icon size. If an item has no icon, value(0) yields an
        // invalid size and the comparison fails instead of reading past the list.
        EXPECT_EQ(QSize(1, 24), c->iconSize()) << name;
        for (int i = 0; i < c->count(); ++i)
            EXPECT_EQ(QSize(1, 24), c->itemIcon(i).availableSizes().value(0)) << name << " " << i;
    }
    EXPECT_EQ(8, Combo("cmbDeviceType")->count());
    // Alarm kinds: all, then the codes in order, 9 and 10 left out.
    QComboBox* kinds = Combo("cmbAlarm");
    // The codes are read from the item data, because position and code differ: index 0 holds 19,
    // the entry for all kinds, and after the gap index 10 holds 11.
    std::vector<int> codes;
    for (int i = 0; i < kinds->count(); ++i)
        codes.push_back(kinds->itemData(i).toInt());
    EXPECT_EQ((std::vector<int>{19, 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18}), codes);
}

TEST_F(LogSearch, LogTypeShowsItsFiltersAndColumnsAndEmptiesTheTable)
{
    AddOperatorRow("login", At(2024, 5, 10, 8, 0, 0));
    Search();
    // Without a row on screen first, the later check for an empty table would pass even if
    // switching the type cleared nothing.
    ASSERT_EQ(1, Table()->rowCount());

    Combo("cmbLogType")->setCurrentIndex(1);
    EXPECT_EQ(0, Table()->rowCount());
    EXPECT_EQ(5, Table()->columnCount());
    for (const char* shown : {"labAlarm", "cmbAlarm", "labDevice", "cmbDevice"})
        EXPECT_FALSE(Child<QWidget>(shown)->isHidden()) << shown;
    EXPECT_TRUE(Child<QWidget>("cmbDeviceType")->isHidden());

    // Widths follow the table's visible width: a fifth each for the alarm log, 20/40/40 for the
    // operator log, so nothing is left to scroll sideways.
    Page()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page()));
    Page()->resize(1218, 500);
    QCoreApplication::processEvents();
    // The expected widths come from the viewport, which leaves out the frame and any vertical
    // scroll bar. The lower bound of 1000 shows that the resize has reached the table before its
    // columns are measured.
    const int w = Table()->viewport()->width();
    ASSERT_GT(w, 1000);
    // The cast drops the fraction, so the columns never add up to more than the viewport: at a
    // width of 1216, five columns of 243 take 1215, and the operator log's 243 + 486 + 486 comes
    // to 1215 as well.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(static_cast<int>(w * 0.2), Table()->columnWidth(c)) << c;
    Combo("cmbLogType")->setCurrentIndex(0);
    EXPECT_EQ(3, Table()->columnCount());
    EXPECT_EQ(static_cast<int>(w * 0.2), Table()->columnWidth(0));
    EXPECT_EQ(static_cast<int>(w * 0.4), Table()->columnWidth(2));

    // A following Backup finds nothing to export.
    const QStringList shown = RunAnswering([this] { Child<QPushButton>("btnBackup")->click(); });
    EXPECT_EQ(QStringList{T("Log.No date!")}, shown);
}

TEST_F(LogSearch, SideBarButtonsExcludeEachOther)
{
    auto* client = Child<QPushButton>("btnClient");
    auto* device = Child<QPushButton>("btnDevice");
    // A checkable button on its own would toggle off at the second click, so clicking the same one
    // twice tests the exclusion and not just the switch to the other button.
    device->click();
    EXPECT_TRUE(device->isChecked());
    EXPECT_FALSE(client->isChecked());
    device->click();   // a second click does not leave both unchecked
    EXPECT_TRUE(device->isChecked());
    client->click();
    EXPECT_TRUE(client->isChecked());
    EXPECT_FALSE(device->isChecked());
}

// ---- operator log --------------------------------------------------------------------------

TEST_F(LogSearch, OperatorWindowIncludesItsStartAndExcludesItsEnd)
{
    // Local midnight, the same base as the form's default window. That window ends at 23:59:59,
    // which is today + 86399, so the row at that very second falls on the excluded end, while the
    // row at 2000-01-01 00:00:00 falls on the included start.
    const int64_t today = QDateTime(QDate::currentDate(), QTime(0, 0, 0)).toSecsSinceEpoch();
    AddOperatorRow("before", At(1999, 12, 31, 23, 59, 59));
    AddOperatorRow("first second", At(2000, 1, 1, 0, 0, 0));
    AddOperatorRow("noon", today + 12 * 3600);
    AddOperatorRow("last second", today + 86399);

    EXPECT_TRUE(Search().isEmpty());
    const QVector<QStringList> rows = Rows();
    ASSERT_EQ(2, rows.size());
    EXPECT_EQ((QStringList{"1", QDateTime::fromSecsSinceEpoch(today + 12 * 3600).toString("yyyy-MM-dd hh:mm:ss"), "noon"}),
              rows[0]);
    EXPECT_EQ((QStringList{"2", "2000-01-01 00:00:00", "first second"}), rows[1]);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(int(Qt::AlignCenter), Table()->item(0, c)->textAlignment()) << c;
}

TEST_F(LogSearch, OperatorSearchMessagesLeaveTheTableEmpty)
{
    struct Case
    {
        const char* what;
        int64_t start, end;
        bool withRow;
        const char* message;
    };
    // Where a case has a row, it is stored at t. A window from t + 1 therefore misses it by one
    // second, and the two time errors come up although a row exists.
    const int64_t t = At(2024, 5, 10, 8, 0, 0);
    const Case cases[] = {
        {"start equal to end", t, t, true, "Log.Please make sure the search time is right!"},
        {"start after end", t + 60, t, true, "Log.Please make sure the search time is right!"},
        {"no row in the window", t + 1, t + 60, true, "Log.No log info!"},
        {"empty log", t - 60, t + 60, false, "Log.No log info!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh page and store. This comes on top of the framework's own SetUp
        // and TearDown around the test, so both must stand being run repeatedly, and the database
        // file is removed so that one case's row cannot reach the next.
        SetUp();
        if (c.withRow)
            AddOperatorRow("login", t);
        SetWindow(c.start, c.end);
        EXPECT_EQ(QStringList{T(c.message)}, Search());
        EXPECT_EQ(0, Table()->rowCount());
        TearDown();
        QFile::remove(m_dir.filePath("ProcessInfo.db"));
    }
}

TEST_F(LogSearch, OperatorSearchShowsTheFirst200RowsNewestOnTop)
{
    const int64_t t0 = At(2024, 5, 10, 8, 0, 0);
    // The limit applies from the oldest row on, and only then is the order turned: of steps 0 to
    // 249 the search keeps 0 to 199 and shows 199 as row 1. The newest 50 rows are not shown.
    for (int i = 0; i < 250; ++i)
        AddOperatorRow(QStringLiteral("step %1").arg(i), t0 + i);
    Search();
    const QVector<QStringList> rows = Rows();
    ASSERT_EQ(200, rows.size());
    EXPECT_EQ("1", rows.front()[0]);
    EXPECT_EQ("step 199", rows.front()[2]);
    EXPECT_EQ("200", rows.back()[0]);
    EXPECT_EQ("step 0", rows.back()[2]);
}

TEST_F(LogSearch, OperatorSearchReadsTheLoggedInUsersTableOnly)
{
    // Two users, one with a quote in its name: each sees its own rows.
    const int64_t t = At(2024, 5, 10, 8, 0, 0);
    // Goes to the user the fixture starts with, o'hara. The quote would break a query that put the
    // name into its SQL unescaped.
    AddOperatorRow("by o'hara", t);
    Store()->SetCurrentUser("admin");
    // The tables are created again once the user has changed, before the first row is added for
    // admin.
    Db().CreateTables();
    AddOperatorRow("by admin", t + 1);
    AddOperatorRow("by admin again", t + 2);

    for (const auto& [user, texts] : std::vector<std::pair<QString, QStringList>>{
             {"o'hara", {"by o'hara"}}, {"admin", {"by admin again", "by admin"}}}) {
        SCOPED_TRACE(user.toStdString());
        Store()->SetCurrentUser(user);
        Search();
        QStringList shown;
        for (const QStringList& r : Rows())
            shown << r[2];
        EXPECT_EQ(texts, shown);
    }
}

// ---- alarm log -----------------------------------------------------------------------------

class AlarmSearch : public LogPageTest
{
protected:
    void SetUp() override
    {
        LogPageTest::SetUp();
        // AddAlarm takes the device, the channel counted from 0, the kind and the time. The seven
        // alarms lie one second apart, so their order and the seconds in the expected rows are
        // fixed.
        front = AddDevice("Front", "10.0.0.1");
        unnamed = AddDevice("", "10.0.0.2");
        gone = AddDevice("Gone", "10.0.0.3");
        const int64_t t = At(2024, 5, 10, 8, 0, 0);
        AddAlarm(front, 0, 1, t);        // motion, channel 0
        AddAlarm(front, 3, 3, t + 1);    // video loss
        AddAlarm(unnamed, 2, 1, t + 2);  // motion
        AddAlarm(front, 1, 9, t + 3);    // a code without a text
        AddAlarm(unnamed, 0, 10, t + 4);
        AddAlarm(front, 0, 18, t + 5);   // licence plate
        AddAlarm(gone, 0, 1, t + 6);
        // Removing the device from the store without emitting the delete signal leaves its alarm
        // row behind, which gives the tests a row whose device can no longer be found.
        Store()->RemoveDevice(gone);
        ASSERT_EQ(nullptr, Store()->FindDeviceById(gone));
        Combo("cmbLogType")->setCurrentIndex(1);
    }
    void Choose(int kind, int device)
    {
        // Entries are found by their data, not their position. If the value is missing, findData
        // returns -1 and the selection is cleared, so a kind that is not offered makes the search
        // ask for one.
        QComboBox* k = Combo("cmbAlarm");
        k->setCurrentIndex(k->findData(kind));
        QComboBox* d = Combo("cmbDevice");
        d->setCurrentIndex(d->findData(device));
    }

    int front = 0, unnamed = 0, gone = 0;
};

TEST_F(AlarmSearch, KindAndDeviceFiltersGiveTheirRows)
{
    const QString ts = QDateTime::fromSecsSinceEpoch(At(2024, 5, 10, 8, 0, 0)).toString("yyyy-MM-dd hh:mm:");
    // Channels are stored from 0 and shown from 1, so channel 0 reads as 1 here and channel 3 as 4
    // in the next row.
    const QStringList frontMotion{"Front", T("Log.Channel") + "1", ts + "00", T("Log.Motion")};
    const QStringList frontLoss{"Front", T("Log.Channel") + "4", ts + "01", T("Log.Lost")};
    const QStringList unnamedMotion{"10.0.0.2", T("Log.Channel") + "3", ts + "02", T("Log.Motion")};
    const QStringList frontNine{"Front", T("Log.Channel") + "2", ts + "03", ""};
    const QStringList unnamedTen{"10.0.0.2", T("Log.Channel") + "1", ts + "04", ""};
    const QStringList frontPlate{"Front", T("Log.Channel") + "1", ts + "05", T("Log.License")};
    struct Case
    {
        int kind;
        int device;   // 0 all
        std::vector<QStringList> rows;   // top down
    };
    // The removed device's alarm is the newest of all, yet it appears in no case: kind 19 gives
    // six rows out of seven. Codes 9 and 10 cannot be chosen as a kind, but their rows still come
    // under all kinds, with an empty text.
    const std::vector<Case> cases = {
        {19, 0, {frontPlate, unnamedTen, frontNine, unnamedMotion, frontLoss, frontMotion}},
        {1, 0, {unnamedMotion, frontMotion}},
        {19, unnamed, {unnamedTen, unnamedMotion}},
        {1, front, {frontMotion}},
        {18, unnamed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " device " << c.device);
        Choose(c.kind, c.device);
        const QStringList shown = Search();
        EXPECT_EQ(c.rows.empty() ? QStringList{T("Log.No log info!")} : QStringList{}, shown);
        const QVector<QStringList> rows = Rows();
        ASSERT_EQ(c.rows.size(), size_t(rows.size()));
        // The first column is the position in the table, so the numbers run from 1 without a gap
        // even where a row was left out.
        for (int r = 0; r < rows.size(); ++r)
            EXPECT_EQ(QStringList{QString::number(r + 1)} + c.rows[r], rows[r]) << r;
    }
}

TEST_F(AlarmSearch, RowsOfADeviceNoLongerStoredAreLeftOutWithoutAMessage)
{
    Choose(1, 0);
    Combo("cmbDevice")->setCurrentIndex(0);
    // Only the removed device's row in the window: the table stays empty, no message.
    SetWindow(At(2024, 5, 10, 8, 0, 6), At(2024, 5, 10, 8, 0, 7));
    EXPECT_TRUE(Search().isEmpty());
    EXPECT_EQ(0, Table()->rowCount());
}

TEST_F(AlarmSearch, NoKindSelectedAsksForOne)
{
    Combo("cmbAlarm")->setCurrentIndex(-1);
    EXPECT_EQ(QStringList{T("Log.Please select the search alarm type!")}, Search());
    EXPECT_EQ(0, Table()->rowCount());
    // The kind is asked for before the time.
    SetWindow(At(2024, 5, 10, 8, 0, 0), At(2024, 5, 10, 8, 0, 0));
    // Both inputs are wrong at once here, and only the message about the kind comes; with a kind
    // chosen, the same window brings up the time message.
    EXPECT_EQ(QStringList{T("Log.Please select the search alarm type!")}, Search());
    Choose(19, 0);
    EXPECT_EQ(QStringList{T("Log.Please make sure the search time is right!")}, Search());
}

// ---- device filter -------------------------------------------------------------------------

TEST_F(AlarmSearch, DeviceFilterFollowsTheDeviceSignals)
{
    QComboBox* devices = Combo("cmbDevice");
    auto items = [devices] {
        std::vector<std::pair<int, QString>> out;
        for (int i = 0; i < devices->count(); ++i)
            out.emplace_back(devices->itemData(i).toInt(), devices->itemText(i));
        return out;
    };
    // Built in the store's order; the unnamed device by its address.
    using Items = std::vector<std::pair<int, QString>>;
    EXPECT_EQ((Items{{0, T("Log.All")}, {front, "Front"}, {unnamed, "10.0.0.2"}}), items());

    const int late = AddDevice("Late", "10.0.0.9");
    emit m_hub.sig_AddDevice(late);
    emit m_hub.sig_AddDevice(late);   // twice: one item
    emit m_hub.sig_AddDevice(4711);   // unknown: nothing
    EXPECT_EQ((Items{{0, T("Log.All")}, {front, "Front"}, {unnamed, "10.0.0.2"}, {late, "Late"}}), items());

    CDeviceRecord changed;
    {
        // FindDeviceById hands out a reference that the caller has to release. The record is
        // copied so that it can be released before ModifyDevice is called with the changed copy.
        CDeviceRecord* d = Store()->FindDeviceById(unnamed);
        ASSERT_NE(nullptr, d);
        changed = *d;
        d->Release();
    }
    std::strcpy(changed.DevName, "Yard");
    ASSERT_EQ(0, Store()->ModifyDevice(unnamed, changed));
    emit m_hub.sig_UpdateDevice(unnamed);
    EXPECT_EQ("Yard", devices->itemText(devices->findData(unnamed)));

    // Deleting removes the item and the device's alarm rows; without an item the rows go too.
    auto rowsOf = [](int device) {
        // The limit given to the query must not exceed the size of this buffer, since the query
        // gets a bare pointer to it. The return value is the number of rows found.
        std::vector<AlarmEventItem> out(50);
        AlarmLogQuery q;
        q.deviceId = device;
        q.startTime = 0;
        q.endTime = At(2030, 1, 1, 0, 0, 0);
        q.limit = 50;
        q.items = out.data();
        return Db().QueryAlarms(q);
    };
    // Front has the alarms at seconds 0, 1, 3 and 5. The count before the signal shows that the
    // zero after it comes from the deletion.
    ASSERT_EQ(4, rowsOf(front));
    emit m_hub.sig_DelDevice(front, 0);
    EXPECT_EQ(-1, devices->findData(front));
    EXPECT_EQ(0, rowsOf(front));
    ASSERT_EQ(1, rowsOf(gone));
    emit m_hub.sig_DelDevice(gone, 0);
    EXPECT_EQ(0, rowsOf(gone));
    // The other device keeps its alarms at seconds 2 and 4, so each deletion took only the rows of
    // its own device. Three entries remain in the filter: all, the renamed device and the late
    // one.
    EXPECT_EQ(2, rowsOf(unnamed));
    EXPECT_EQ(3, devices->count());
}

}  // namespace
}  // namespace logpage

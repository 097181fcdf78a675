// Event log database (ProcessInfo.db): per-user tables, bound values (user names and texts
// with quotes), the six alarm query forms and their limit, the operator log, connections per
// thread, and the daily clean-up with an injected clock.
#include "store/EventLogDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kBase = 1700000000;   // a fixed moment; rows are placed relative to it
constexpr int64_t kDay = 86400;

// Value-initialisation zeroes the fields not set here, which the round-trip test relies on when it
// expects reserved to be 0. Channel and kind are narrowed to 8 bits, so the wildcard channel -1 of
// the queries has no place in a stored row: it would become 255.
AlarmEventItem Alarm(int dev, int ch, int kind, int64_t t)
{
    AlarmEventItem a{};
    a.deviceId = dev;
    a.channel = static_cast<uint8_t>(ch);
    a.alarmKind = static_cast<uint8_t>(kind);
    a.time = static_cast<int32_t>(t);
    return a;
}

// Each test runs on its own database file in a temporary folder, as user "admin" unless it changes
// m_user. The callbacks handed to m_db read the members below, so a test steers user, retention
// and time by plain assignment and never waits for real days to pass.
class EventLogDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_user = QStringLiteral("admin");
        // Path and callbacks are set before Open, because Open also starts the clean-up thread,
        // which asks for the clock and the retention days.
        m_db.SetDatabasePath(m_dir.filePath("ProcessInfo.db"));
        m_db.SetUserSource([this] { return m_user; });
        m_db.SetRetentionSource([this](int& a, int& s) { a = m_alarmDays; s = m_systemDays; });
        m_db.SetClock([this] { return static_cast<time_t>(m_now.load()); });
        ASSERT_TRUE(m_db.Open());
        m_db.CreateTables();
    }
    void TearDown() override
    {
        // The callbacks capture this and read members that are destroyed before m_db, so the
        // thread has to be stopped here and not left to the destructor. Some tests have already
        // stopped it or closed the database, so both calls must bear being repeated.
        m_db.StopCleanupThread();
        m_db.Close();
    }

    // Thousands of rows, each its own transaction: the database moves to a memory file system
    // where there is one (removed with the fixture, after TearDown closed it).
    void ReopenOnMemoryFileSystem()
    {
        // The six X are replaced by QTemporaryDir with characters that make the name unique, so
        // test processes running side by side do not share a file.
        m_shm = std::make_unique<QTemporaryDir>(
            (QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
            QStringLiteral("/eventlog-XXXXXX"));
        // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(m_shm->isValid());
        // The first database is closed before the path changes; the tables must then be made again
        // because the new file starts empty.
        m_db.Close();
        m_db.SetDatabasePath(m_shm->filePath("ProcessInfo.db"));
        ASSERT_TRUE(m_db.Open());
        m_db.CreateTables();
    }

    // Runs one alarm query and returns its row count, or -1 when the query is refused or fails.
    // Device 0 means all devices, channel -1 any channel and type 19 all types; the window
    // includes from and excludes to. Without a suffix the current user's table is read. The out
    // vector is left as it was unless rows were found.
    int Alarms(int dev, int ch, int type, int64_t from, int64_t to, int limit,
               std::vector<AlarmEventItem>* out = nullptr, const QString& suffix = QString())
    {
        // At least one element, so that a limit of 0 or -1 still comes with a real array and the
        // result tells about the limit, not about a null pointer.
        std::vector<AlarmEventItem> items(static_cast<size_t>(std::max(limit, 1)));
        AlarmLogQuery q;
        q.suffix = suffix;
        q.deviceId = dev;
        q.channel = ch;
        q.alarmType = type;
        q.startTime = from;
        q.endTime = to;
        q.limit = limit;
        q.items = items.data();
        const int n = m_db.QueryAlarms(q);
        if (out != nullptr && n > 0)
            out->assign(items.begin(), items.begin() + n);
        return n;
    }

    // Writes one operator row for the current user. The entry only points to its item, so the
    // local item has to live until InsertOperatorLog returns.
    bool Operator(int64_t t, const char* text)
    {
        AlarmEventItem item = Alarm(0, 0, 0, t);
        OperatorLogEntry e;
        e.item = &item;
        // Clearing the buffer and copying one byte less than its size keeps the text terminated
        // even when it is too long; the rest of such a text is dropped.
        std::memset(e.description, 0, sizeof e.description);
        std::strncpy(e.description, text, sizeof e.description - 1);
        return m_db.InsertOperatorLog(e);
    }

    // Runs one operator query and returns its row count. Texts and times are appended, not
    // replaced, so a caller that reuses a vector clears it first. On -1 the copy loop does not run
    // and both stay as they were.
    int Operators(int64_t from, int64_t to, int limit, std::vector<QByteArray>* texts = nullptr,
                  std::vector<int32_t>* times = nullptr)
    {
        std::vector<AlarmEventItem> items(static_cast<size_t>(std::max(limit, 1)));
        std::vector<OperatorLogEntry> entries(items.size());
        // The query writes times through these pointers, so the caller has to supply an item for
        // each entry, and items must not be resized after this loop.
        for (size_t i = 0; i < items.size(); ++i)
            entries[i].item = &items[i];
        OperatorLogQuery q;
        q.startTime = from;
        q.endTime = to;
        q.limit = limit;
        q.entries = entries.data();
        const int n = m_db.QueryOperatorLogs(q);
        for (int i = 0; i < n; ++i)
        {
            if (texts)
                texts->push_back(QByteArray(entries[i].description));
            if (times)
                times->push_back(items[i].time);
        }
        return n;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_shm;
    // Declared after the two folders and so destroyed before them: the folders are removed only
    // once the database object is gone.
    CEventLogDb m_db;
    QString m_user;
    int m_alarmDays = 0;
    int m_systemDays = 0;
    // Atomic because the clean-up thread may read the clock while a test moves it.
    std::atomic<int64_t> m_now{kBase};
};

}  // namespace

TEST_F(EventLogDb, AlarmRowsRoundTrip)
{
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1001, 3, 1, kBase)));
    std::vector<AlarmEventItem> rows;
    ASSERT_EQ(Alarms(0, -1, 19, kBase - 10, kBase + 10, 200, &rows), 1);
    EXPECT_EQ(rows[0].deviceId, 1001);
    EXPECT_EQ(rows[0].channel, 3);
    EXPECT_EQ(rows[0].alarmKind, 1);
    EXPECT_EQ(rows[0].time, kBase);
    EXPECT_EQ(rows[0].reserved, 0);
}

TEST_F(EventLogDb, TheSixQueryFormsSelectTheirRows)
{
    // device, channel, type
    const int rows[][3] = {{1, 0, 1}, {1, 1, 1}, {1, 1, 2}, {1, 2, 7}, {2, 0, 1}, {2, 1, 7}};
    for (const auto& r : rows)
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(r[0], r[1], r[2], kBase)));
    // The expected counts follow from the rows above. Type 1 over all devices finds {1,0,1},
    // {1,1,1} and {2,0,1}, so 3. Device 1, channel 0, type 7 finds {1,2,7} although that row is on
    // channel 2, because type 7 concerns the whole device. Channel 1 with type 19 finds types 1
    // and 2, so 2.
    struct Case { int dev, ch, type, expected; const char* form; } cases[] = {
        {0, -1, 19, 6, "all devices, all types"},
        {0, -1, 1, 3, "all devices, one type"},
        {1, -1, 19, 4, "one device, all types"},
        {1, -1, 1, 2, "one device, one type"},
        {1, 0, 7, 1, "device-wide type ignores the channel"},
        {1, 1, 1, 1, "one device, channel and type"},
        {2, 0, 7, 1, "disconnect on another channel still found"},
        {1, 1, 19, 2, "channel with every type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Alarms(c.dev, c.ch, c.type, kBase, kBase + 1, 200), c.expected) << c.form;
    // Device 0 is the wildcard; a negative device is an error, reported as -1 and not as an empty
    // result.
    EXPECT_EQ(Alarms(-1, -1, 19, kBase, kBase + 1, 200), -1);
}

TEST_F(EventLogDb, LimitKeepsTheRowsInsertedFirstInEveryForm)
{
    // The times cycle through seven seconds, so id order and time order differ. Sorted by time,
    // the first 36 rows would all carry kBase; by id, the second row already carries kBase + 1.
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(5, 1, 1, kBase + (i % 7))));
    struct Case { int dev, ch, type; } forms[] = {{0, -1, 19}, {0, -1, 1}, {5, -1, 19}, {5, -1, 1}, {5, 1, 7}, {5, 1, 1}};
    for (const auto& f : forms)
    {
        std::vector<AlarmEventItem> rows;
        const int n = Alarms(f.dev, f.ch, f.type, kBase, kBase + 100, 200, &rows);
        if (f.type == 7)
        {
            // No row of type 7 was written: a valid query without matches gives 0, not -1.
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_EQ(n, 200) << f.dev << " " << f.ch << " " << f.type;
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(rows[i].time, kBase + (i % 7)) << i;
    }
    EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 100, 0), 0);
    EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 100, -1), -1);   // would be unbounded
}

TEST_F(EventLogDb, WindowIncludesItsStartAndExcludesItsEnd)
{
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase)));
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase + 60)));
    std::vector<AlarmEventItem> rows;
    // The window ends exactly on the second row's time, so that row must stay out. Adjoining
    // windows thus never report a row twice.
    ASSERT_EQ(Alarms(0, -1, 19, kBase, kBase + 60, 200, &rows), 1);
    EXPECT_EQ(rows[0].time, kBase);
    ASSERT_TRUE(Operator(kBase, "a"));
    ASSERT_TRUE(Operator(kBase + 60, "b"));
    EXPECT_EQ(Operators(kBase, kBase + 60, 200), 1);
}

// A window from the oldest row is first read in id order over a bounded range and, when that
// does not give the whole answer, on the time index: either way the rows are the first matching
// ones by id, also where rows were not written in time order and where the only matches lie
// after the bounded range.
TEST_F(EventLogDb, WindowsFromTheOldestRowGiveTheFirstMatchingRowsById)
{
    // thousands of rows, each its own transaction: on a memory file system where there is one
    ASSERT_NO_FATAL_FAILURE(ReopenOnMemoryFileSystem());

    struct Row { int dev, ch, type; int64_t time; };
    // Kept in the order of insertion, which is the order of the ids, so that expected() can work
    // out each answer without the database.
    std::vector<Row> written;
    for (int i = 0; i < 6000; ++i)
    {
        Row r{1 + i % 8, i % 4, i % 3 == 0 ? 7 : 1, kBase + i};
        // Twelve rows, the first at i = 499 with time kBase - 100 and the last at i = 5999 with
        // kBase - 89. They lie far apart by id but close together by time.
        if (i % 500 == 499)
            r.time = kBase - 100 + i / 500;   // written late with an early time
        if (i >= 5990)
            r.dev = 9;                        // a device found only at the end
        // The only row of device 10. It makes kBase - 200 the oldest time in the table although
        // about 1800 rows have smaller ids.
        if (i == 1777)
            r = Row{10, 0, 1, kBase - 200};   // the oldest time, written in the middle
        written.push_back(r);
    }
    for (const Row& r : written)
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(r.dev, r.ch, r.type, r.time)));

    // A plain model of the query: it walks the rows in id order, applies the filters and stops at
    // the limit. The database must give the same list whichever way it reads.
    auto expected = [&](int dev, int ch, int type, int64_t from, int64_t to, int limit) {
        // For these types the channel is ignored, since they concern the device as a whole.
        const bool deviceWide = type == 4 || type == 5 || type == 7;
        std::vector<int64_t> times;
        for (const Row& r : written)
        {
            if (int(times.size()) == limit)
                break;
            if (r.time < from || r.time >= to || (type != 19 && r.type != type) || (dev > 0 && r.dev != dev) ||
                (dev > 0 && ch != -1 && !deviceWide && r.ch != ch))
                continue;
            times.push_back(r.time);
        }
        return times;
    };
    // Device 9 has just the last ten rows and device 10 a single one in the middle, so a read that
    // stops early in the table misses them and has to be completed in another way.
    const int forms[][3] = {{0, -1, 19}, {0, -1, 1}, {3, -1, 19}, {3, 2, 1}, {3, 2, 7}, {9, -1, 19}, {10, -1, 19}};
    // The windows start before the oldest row, exactly on it (kBase - 200), just after it (kBase -
    // 100), and well inside the table. The second is narrow in time but matches rows spread over
    // nearly the whole id range.
    const std::pair<int64_t, int64_t> windows[] = {
        {kBase - 1000, kBase + 7000}, {kBase - 1000, kBase + 30}, {kBase - 200, kBase + 5500},
        {kBase - 100, kBase + 5995},  {kBase + 1000, kBase + 1100}};
    int nonEmpty = 0;
    for (const auto& f : forms)
        for (const auto& w : windows)
            for (int limit : {200, 2})
            {
                std::vector<AlarmEventItem> rows;
                const int n = Alarms(f[0], f[1], f[2], w.first, w.second, limit, &rows);
                std::vector<int64_t> got;
                for (int i = 0; i < n; ++i)
                    got.push_back(rows[size_t(i)].time);
                // No two written rows share a time, so equal lists of times mean equal rows in
                // equal order.
                EXPECT_EQ(got, expected(f[0], f[1], f[2], w.first, w.second, limit))
                    << f[0] << " " << f[1] << " " << f[2] << " [" << w.first - kBase << ", " << w.second - kBase
                    << ") limit " << limit;
                // Guards against a test that passes by comparing empty lists. Of the 7 x 5 x 2 =
                // 70 searches, device 9 in the last window and device 10 in the last two find
                // nothing, at both limits; the other 64 find rows.
                nonEmpty += n > 0;
            }
    EXPECT_GT(nonEmpty, 50);

    // the operator log likewise
    for (int i = 0; i < 5500; ++i)
        ASSERT_TRUE(Operator(i == 5400 ? kBase - 50 : kBase + i, i == 5400 ? "late" : "row"));
    std::vector<QByteArray> texts;
    std::vector<int32_t> times;
    // The row at kBase - 50 lies in this window but has id 5401, so the first 200 rows by id run
    // from kBase to kBase + 199 without it.
    ASSERT_EQ(Operators(kBase - 100, kBase + 9000, 200, &texts, &times), 200);
    EXPECT_EQ(times.front(), kBase);
    EXPECT_EQ(times.back(), kBase + 199);
    texts.clear();
    // Here that late row is the only match, so the search has to look beyond the first stretch of
    // ids to find it.
    ASSERT_EQ(Operators(kBase - 100, kBase - 10, 200, &texts), 1);
    EXPECT_EQ(texts.front(), QByteArray("late"));
    m_db.Close();
}

// What a search learns of a table's oldest row is kept for the next searches, and looked up
// again after anything that may have removed rows or written an earlier one; every search still
// gives the rows the table holds at that moment.
TEST_F(EventLogDb, SearchesLookAtTheTableAgainAfterEveryWayRowsGoOrComeBeforeTheOldest)
{
    // One way of changing the tables. The value of probes is 2 when both the alarm and the
    // operator table must be looked up again, 1 when only the alarm table must, and 0 when what is
    // known still holds.
    struct Case
    {
        const char* what;
        std::function<void(const QString& user)> act;
        int probes;                     // tables looked up again by the next two searches
        std::vector<int64_t> alarms;    // then found, as offsets from kBase
        int operators;
    };
    std::vector<int64_t> all;
    for (int i = 0; i < 20; ++i)
        all.push_back(i);
    // Gives the offsets that are left, in id order, once those for which gone returns true are
    // taken out.
    auto without = [&](std::function<bool(int64_t)> gone) {
        std::vector<int64_t> left;
        for (int64_t t : all)
            if (!gone(t))
                left.push_back(t);
        return left;
    };
    const Case cases[] = {
        {"daily clean-up",
         [this](const QString&) {
             m_alarmDays = 1;
             m_systemDays = 1;
             // One day of retention puts the cut-off at kBase + 4, and a row exactly on it goes
             // too: offsets 0 to 4 are deleted and 15 stay in each table.
             m_now = kBase + 4 + kDay;
             ASSERT_TRUE(m_db.RunCleanupCheck());
         },
         2, without([](int64_t t) { return t <= 4; }), 15},
        {"a device's alarms",
         [this](const QString&) { ASSERT_TRUE(m_db.DeleteAlarmsOfDevice(1)); },
         2, without([](int64_t t) { return t % 2 == 0; }), 20},
        {"a device's alarms, from another thread",
         [this](const QString&) {
             // The deletion runs on another thread, yet the knowledge this thread's searches use
             // must still be dropped. Reading ok is sound because join comes first.
             bool ok = false;
             std::thread([&] { ok = m_db.DeleteAlarmsOfDevice(2); }).join();
             ASSERT_TRUE(ok);
         },
         2, without([](int64_t t) { return t % 2 == 1; }), 20},
        {"the clean-up thread on its timer",
         [this](const QString&) {
             m_alarmDays = 3;
             m_systemDays = 3;
             // The fixture is shared by all cases, so the time of the first case's clean-up still
             // counts. This moment is two days and five seconds after it, beyond the one-day
             // pause, and three days of retention put the cut-off at kBase + 9.
             m_now = kBase + 9 + 3 * kDay;   // a day after the clean-up above
             m_db.StopCleanupThread();
             m_db.SetCleanupCheckInterval(5);
             m_db.StartCleanupThread();
             const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             // Waits for the thread to record a clean-up at the injected time. The deadline keeps
             // a thread that never cleans from hanging the test; the ASSERT below then reports it.
             while (m_db.LastCleanupTime() != m_now && std::chrono::steady_clock::now() < deadline)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             m_db.StopCleanupThread();
             ASSERT_EQ(m_db.LastCleanupTime(), m_now.load());
         },
         2, without([](int64_t t) { return t <= 9; }), 10},
        {"one alarm",
         [this](const QString&) { ASSERT_TRUE(m_db.DeleteAlarm(Alarm(1, 0, 1, kBase))); },
         2, without([](int64_t t) { return t == 0; }), 20},
        {"one operator row",
         [this](const QString&) { ASSERT_TRUE(m_db.DeleteOperatorLog(static_cast<time_t>(kBase))); },
         2, all, 19},
        {"a written statement",
         [this](const QString& user) {
             // The queue takes any SQL, so a written statement may remove rows from either table.
             // That is why both are looked up again, although this one touches the alarm table
             // alone.
             m_db.QueueStatement(QStringLiteral("DELETE FROM %1 WHERE devID=?").arg(CEventLogDb::QuotedTable("alarm", user)),
                                 {2});
             ASSERT_EQ(m_db.RunStatementWriterPass(true), 1);
         },
         2, without([](int64_t t) { return t % 2 == 1; }), 20},
        {"tables dropped and made again",
         [this](const QString& user) {
             // The new tables bear the old names but hold none of the old rows; a remembered
             // oldest row would be wrong for them.
             m_db.DropUserTables(user);
             m_db.CreateTables();
             ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase + 30)));
         },
         2, {30}, 0},
        {"another file",
         [this](const QString&) {
             // The thread is stopped before the file is switched. The cases after this one go on
             // in Other.db, which works because the loop makes tables for a new user in each case.
             m_db.StopCleanupThread();
             m_db.Close();
             m_db.SetDatabasePath(m_dir.filePath("Other.db"));
             ASSERT_TRUE(m_db.Open());
             m_db.CreateTables();
             ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase + 40)));
         },
         2, {40}, 0},
        {"a row earlier than the oldest",
         [this](const QString&) { ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase - 5))); },
         1, [&] { auto v = all; v.push_back(-5); return v; }(), 20},
        {"a row later than the newest",
         [this](const QString&) { ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase + 25))); },
         0, [&] { auto v = all; v.push_back(25); return v; }(), 20},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A user of its own gives each case empty tables of which nothing is known yet, whatever
        // the case before it did.
        m_user = QStringLiteral("case%1").arg(n++);
        m_db.CreateTables();
        for (int64_t t : all)
        {
            ASSERT_TRUE(m_db.InsertAlarm(Alarm(1 + int(t % 2), 0, 1, kBase + t)));
            ASSERT_TRUE(Operator(kBase + t, "row"));
        }
        // Searches both tables over a day either side of kBase, wide enough for every offset used
        // in the cases. Alarms are handed back as offsets and operator rows as the returned count.
        auto search = [&](std::vector<int64_t>* alarms) {
            std::vector<AlarmEventItem> rows;
            const int found = Alarms(0, -1, 19, kBase - kDay, kBase + kDay, 200, &rows);
            alarms->clear();
            for (int i = 0; i < found; ++i)
                alarms->push_back(rows[size_t(i)].time - kBase);
            return Operators(kBase - kDay, kBase + kDay, 200);
        };
        std::vector<int64_t> found;
        ASSERT_EQ(search(&found), 20);
        ASSERT_EQ(found, all);
        // Taken after a first search has learned the oldest rows. An equal count after the second
        // search shows that the knowledge is reused, and it is the base from which the look-ups
        // after act are counted.
        const int probes = m_db.Counts().tableProbes;
        ASSERT_EQ(search(&found), 20);   // known now: no look-up
        ASSERT_EQ(m_db.Counts().tableProbes, probes);

        c.act(m_user);
        const int operators = search(&found);
        EXPECT_EQ(m_db.Counts().tableProbes - probes, c.probes);
        EXPECT_EQ(found, c.alarms);
        EXPECT_EQ(operators, c.operators);
        // Back to keeping everything, so that the retention of one case cannot delete rows of the
        // next.
        m_alarmDays = 0;
        m_systemDays = 0;
    }
}

// A window from the oldest row over thousands of rows (the page's default window) is read in id
// order: once the table has grown that far, and from the new oldest row after the clean-up.
TEST_F(EventLogDb, WindowsFromTheOldestRowAreReadInIdOrderOnceTheTableGrowsAndAfterTheCleanup)
{
    ASSERT_NO_FATAL_FAILURE(ReopenOnMemoryFileSystem());
    // 4990 rows are still few enough for the index; with the 6000 reached further down the same
    // search is read in id order.
    for (int i = 0; i < 4990; ++i)
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(1 + i % 8, 0, 1, kBase + i)));

    auto search = [&](int dev, int64_t from, std::vector<int64_t>* times) {
        std::vector<AlarmEventItem> rows;
        const int found = Alarms(dev, -1, 19, from, kBase + 9000, 200, &rows);
        times->clear();
        for (int i = 0; i < found; ++i)
            times->push_back(rows[size_t(i)].time - kBase);
    };
    auto range = [](int64_t first, int64_t step, int count) {
        std::vector<int64_t> v;
        for (int i = 0; i < count; ++i)
            v.push_back(first + i * step);
        return v;
    };
    std::vector<int64_t> times;
    // The counters run on for the life of the database object, so each step compares with a
    // snapshot taken just before it.
    CEventLogDb::SearchCounts before = m_db.Counts();
    search(0, kBase, &times);   // a small table: the index
    EXPECT_EQ(times, range(0, 1, 200));
    EXPECT_EQ(m_db.Counts().idOrderReads, before.idOrderReads);
    for (int i = 4990; i < 6000; ++i)
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(1 + i % 8, 0, 1, kBase + i)));
    before = m_db.Counts();
    search(0, kBase, &times);
    EXPECT_EQ(times, range(0, 1, 200));
    EXPECT_EQ(m_db.Counts().idOrderReads, before.idOrderReads + 1);
    EXPECT_EQ(m_db.Counts().indexReads, before.indexReads);

    before = m_db.Counts();
    // The window starts at offset 500 while the oldest row is still at 0. Reading by id would
    // first pass 500 rows outside the window, so the index is used.
    search(0, kBase + 500, &times);
    EXPECT_EQ(times, range(500, 1, 200));
    EXPECT_EQ(m_db.Counts().idOrderReads, before.idOrderReads);   // not from the oldest row yet
    EXPECT_EQ(m_db.Counts().indexReads, before.indexReads + 1);

    m_alarmDays = 1;
    // With one day of retention the cut-off is kBase + 499: offsets 0 to 499 go and 500 becomes
    // the oldest row. The same search as before now starts at the oldest row and changes to id
    // order.
    m_now = kBase + 499 + kDay;
    ASSERT_TRUE(m_db.RunCleanupCheck());
    before = m_db.Counts();
    search(0, kBase + 500, &times);
    EXPECT_EQ(times, range(500, 1, 200));
    EXPECT_EQ(m_db.Counts().idOrderReads, before.idOrderReads + 1);
    EXPECT_EQ(m_db.Counts().indexReads, before.indexReads);

    // A selective filter: the bounded id-order read falls short, the index reads the window.
    before = m_db.Counts();
    // Device 3 has the offsets with i % 8 == 2, from 500 on thus 506, 514 and so forth. The 200th
    // is 506 + 199 * 8 = 2098, too far on for the bounded read, so both counters go up by one.
    search(3, kBase + 500, &times);
    EXPECT_EQ(times, range(506, 8, 200));
    EXPECT_EQ(m_db.Counts().idOrderReads, before.idOrderReads + 1);
    EXPECT_EQ(m_db.Counts().indexReads, before.indexReads + 1);
    m_db.Close();
}

TEST_F(EventLogDb, NullResultArrayFailsAtOnce)
{
    AlarmLogQuery a;
    // The limit is valid, so the refusal can only come from the result array that was not set.
    a.limit = 10;
    EXPECT_EQ(m_db.QueryAlarms(a), -1);
    OperatorLogQuery o;
    o.limit = 10;
    EXPECT_EQ(m_db.QueryOperatorLogs(o), -1);
}

TEST_F(EventLogDb, EachUserSeesOnlyTheirOwnTables)
{
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase)));
    // The user source is asked again by later calls, so this assignment alone turns them to the
    // guest's tables. CreateTables must follow, as nobody has made those yet.
    m_user = QStringLiteral("guest");
    m_db.CreateTables();
    EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 1, 200), 0);
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(2, 0, 1, kBase)));
    // A suffix overrides the current user: the guest reads the admin's single row.
    EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 1, 200, nullptr, "admin"), 1);

    QStringList tables;
    {
        // Reads the file through a connection of its own. The block makes sure the handle is gone
        // before removeDatabase, as Qt complains about a connection that is still in use.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw-reader");
        raw.setDatabaseName(m_dir.filePath("ProcessInfo.db"));
        ASSERT_TRUE(raw.open());
        tables = raw.tables();
        raw.close();
    }
    QSqlDatabase::removeDatabase("raw-reader");
    EXPECT_TRUE(tables.contains("alarmadmin"));
    EXPECT_TRUE(tables.contains("operateradmin"));
    EXPECT_TRUE(tables.contains("alarmguest"));
    EXPECT_TRUE(tables.contains("operaterguest"));
}

// Each login asks for the tables and indexes; whatever is missing of them is made, and what
// stands keeps its rows.
TEST_F(EventLogDb, CreateTablesMakesWhatIsMissingAndKeepsWhatStands)
{
    struct Case
    {
        const char* what;
        // Statements to run before CreateTables, separated by semicolons; null leaves the schema
        // alone.
        const char* drop;
    };
    const Case cases[] = {
        {"nothing missing", nullptr},
        {"the alarm index", "DROP INDEX idx_alarmadmin"},
        {"the operator index", "DROP INDEX idx_operateradmin"},
        {"the operator table with its index", "DROP TABLE operateradmin"},
        {"both indexes", "DROP INDEX idx_alarmadmin; DROP INDEX idx_operateradmin"},
    };
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase)));
    // Runs the given statements on a separate connection, then returns the names of the tables and
    // indexes ending in "admin", sorted. With an empty string it only reads.
    auto schema = [this](const QString& statements) {
        QStringList names;
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw-schema");
            raw.setDatabaseName(m_dir.filePath("ProcessInfo.db"));
            EXPECT_TRUE(raw.open());
            QSqlQuery q(raw);
            // Split because the SQLite driver of Qt executes one statement per call.
            for (const QString& s : statements.split(';', Qt::SkipEmptyParts))
                EXPECT_TRUE(q.exec(s.trimmed())) << s.toStdString();
            EXPECT_TRUE(q.exec("SELECT name FROM sqlite_master WHERE name LIKE '%admin' ORDER BY name"));
            while (q.next())
                names << q.value(0).toString();
            q.finish();
            raw.close();
        }
        QSqlDatabase::removeDatabase("raw-schema");
        return names;
    };
    const QStringList all = {"alarmadmin", "idx_alarmadmin", "idx_operateradmin", "operateradmin"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList left = schema(c.drop ? QString::fromLatin1(c.drop) : QString());
        // Checks the preparation itself: names must be missing exactly when the case dropped
        // something, or the check after CreateTables would prove nothing.
        EXPECT_EQ(c.drop == nullptr, left == all);
        m_db.CreateTables();
        EXPECT_EQ(all, schema(QString()));
        EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 1, 200), 1);   // the alarm table kept its row
        // The operator table must be usable again and not merely listed, also after it was dropped
        // whole.
        ASSERT_TRUE(Operator(kBase, "after"));
    }
}

TEST_F(EventLogDb, UserNamesWithQuotesAreValuesNotSql)
{
    // User names become part of table names. A single quote would end an SQL string and a double
    // quote a quoted identifier; the second name, pasted in unescaped, would drop the admin's
    // alarm table.
    const QString evil[] = {QStringLiteral("O'Brien"), QStringLiteral("x\" ; DROP TABLE alarmadmin; --"),
                            QStringLiteral("a'b\"c")};
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(9, 0, 1, kBase)));   // admin's row must survive
    for (const QString& name : evil)
    {
        m_user = name;
        m_db.CreateTables();
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 2, 1, kBase))) << name.toStdString();
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 2, 7, kBase)));
        ASSERT_TRUE(Operator(kBase, "it's \"quoted\""));
        // Each user has one row of type 1 and one of type 7, both on channel 2. The form {1, 0, 7}
        // still finds 1, since the channel does not count for type 7.
        struct Case { int dev, ch, type, expected; } forms[] = {
            {0, -1, 19, 2}, {0, -1, 1, 1}, {1, -1, 19, 2}, {1, -1, 1, 1}, {1, 0, 7, 1}, {1, 2, 1, 1}};
        for (const auto& f : forms)
        {
            EXPECT_EQ(Alarms(f.dev, f.ch, f.type, kBase, kBase + 1, 200), f.expected) << name.toStdString();
            // The same name given as a suffix goes through the same quoting and must lead to the
            // same table.
            EXPECT_EQ(Alarms(f.dev, f.ch, f.type, kBase, kBase + 1, 200, nullptr, name), f.expected);
        }
        std::vector<QByteArray> texts;
        ASSERT_EQ(Operators(kBase, kBase + 1, 200, &texts), 1);
        EXPECT_EQ(texts[0], QByteArray("it's \"quoted\""));
        // Removes the row of type 7 and leaves the one of type 1 with the same device, channel and
        // time, so the type is part of the match.
        EXPECT_TRUE(m_db.DeleteAlarm(Alarm(1, 2, 7, kBase)));
        EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 1, 200), 1);
        EXPECT_TRUE(m_db.DeleteAlarmsOfDevice(1));
        EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 1, 200), 0);
        EXPECT_TRUE(m_db.DeleteOperatorLog(kBase));
        EXPECT_EQ(Operators(kBase, kBase + 1, 200), 0);
        m_db.DropUserTables(name);
        // A missing table is an error and gives -1, unlike an empty one, which gave 0 above.
        EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 1, 200), -1);   // gone
    }
    m_user = QStringLiteral("admin");
    EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 1, 200), 1);
}

TEST_F(EventLogDb, OperatorDescriptionsRoundTripAndLongOnesAreCut)
{
    ASSERT_TRUE(Operator(kBase, "Login \xE7\x94\xA8\xE6\x88\xB7"));
    std::vector<QByteArray> texts;
    std::vector<int32_t> times;
    ASSERT_EQ(Operators(kBase, kBase + 1, 200, &texts, &times), 1);
    EXPECT_EQ(texts[0], QByteArray("Login \xE7\x94\xA8\xE6\x88\xB7"));
    EXPECT_EQ(times[0], kBase);

    // A longer text written by another program comes back cut at a character boundary.
    QString longText = QString(254, QLatin1Char('x')) + QString::fromUtf8("\xE7\x94\xA8\xE7\x94\xA8");
    QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw-writer");
    raw.setDatabaseName(m_dir.filePath("ProcessInfo.db"));
    ASSERT_TRUE(raw.open());
    {
        QSqlQuery q(raw);
        ASSERT_TRUE(q.prepare("INSERT INTO operateradmin(receiveTime, description) VALUES(?,?)"));
        // Stored in the class's own time format, because the window of the query is matched
        // against this text.
        q.addBindValue(CEventLogDb::TimeText(kBase + 5));
        q.addBindValue(longText);
        ASSERT_TRUE(q.exec());
    }
    raw.close();
    // The variable outlives the block above, so it is emptied by hand; otherwise removeDatabase
    // would find the connection still in use.
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase("raw-writer");
    texts.clear();
    ASSERT_EQ(Operators(kBase + 5, kBase + 6, 200, &texts), 1);
    // The stored text has 254 letters and two characters of three bytes each, 260 bytes in all.
    // Nothing of the first wide character is kept, so no broken UTF-8 reaches the caller.
    EXPECT_EQ(texts[0].size(), 254);
}

TEST_F(EventLogDb, EveryThreadWritesThroughItsOwnConnection)
{
    std::vector<std::thread> threads;
    // The connection names these threads used (their thread's id after '@'): other threads of the
    // process (another test's pool threads) may keep connections of their own.
    std::mutex idsLock;
    QStringList ids;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back([this, t, &idsLock, &ids] {
            {
                std::lock_guard<std::mutex> g(idsLock);
                // Builds the ending that the thread's connection name carries: '@' and the thread
                // id in hexadecimal. The lock is needed because the three threads append to one
                // list.
                ids << QLatin1Char('@') + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
            }
            for (int i = 0; i < 20; ++i)
            {
                EXPECT_TRUE(m_db.InsertAlarm(Alarm(100 + t, 0, 1, kBase + i)));
                EXPECT_TRUE(Operator(kBase + i, "line"));
            }
            // Each thread writes under its own device number, so its count is 20 however the
            // threads interleave.
            EXPECT_EQ(Alarms(100 + t, -1, 19, kBase, kBase + 100, 200), 20);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Alarms(0, -1, 19, kBase, kBase + 100, 200), 60);
    EXPECT_EQ(Operators(kBase, kBase + 100, 200), 60);
    // Connections of finished threads are gone.
    ASSERT_EQ(ids.size(), 3);
    // Checked after join, when the threads have ended. A connection left behind would keep the
    // file open and pile up with each new thread.
    for (const QString& name : QSqlDatabase::connectionNames())
        for (const QString& id : ids)
            EXPECT_FALSE(name.endsWith(id)) << name.toStdString();
}

TEST_F(EventLogDb, DailyCleanupDeletesRowsOlderThanTheirRetention)
{
    // A row exactly as old as its retention is deleted too. For alarms the cut-off is kBase - 3 *
    // kDay, so days 3 to 5 go and 3 rows stay; for operators it is kBase - kDay, so only day 0
    // stays.
    m_alarmDays = 3;
    m_systemDays = 1;
    for (int d = 0; d <= 5; ++d)
    {
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase - d * kDay)));
        ASSERT_TRUE(Operator(kBase - d * kDay, "x"));
    }
    m_now = kBase;
    EXPECT_TRUE(m_db.RunCleanupCheck());   // the first test cleans at once
    // Rows not later than now - retention are gone: days 0..2 of alarms, day 0 of operators.
    EXPECT_EQ(Alarms(0, -1, 19, kBase - 10 * kDay, kBase + 1, 200), 3);
    EXPECT_EQ(Operators(kBase - 10 * kDay, kBase + 1, 200), 1);

    // Not again within a day, then again once a day has passed.
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase - 4 * kDay)));
    // Exactly one day after the last clean-up is still too early; one second more is enough. The
    // four alarms are the three kept before and the old one just inserted.
    m_now = kBase + kDay;
    EXPECT_FALSE(m_db.RunCleanupCheck());
    EXPECT_EQ(Alarms(0, -1, 19, kBase - 10 * kDay, kBase + 1, 200), 4);
    m_now = kBase + kDay + 1;
    EXPECT_TRUE(m_db.RunCleanupCheck());
    // The cut-off has moved on to kBase - 2 * kDay + 1, which takes the rows of day 2 and day 4
    // and leaves those of day 0 and day 1.
    EXPECT_EQ(Alarms(0, -1, 19, kBase - 10 * kDay, kBase + 1, 200), 2);
    EXPECT_EQ(m_db.LastCleanupTime(), kBase + kDay + 1);
}

TEST_F(EventLogDb, ZeroRetentionKeepsTheLog)
{
    m_alarmDays = 0;
    m_systemDays = 0;
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase - 10 * kDay)));
    ASSERT_TRUE(Operator(kBase - 10 * kDay, "x"));
    m_now = kBase;
    // The check counts as done although nothing is deleted. Zero means no limit; taken as a number
    // of days it would put the cut-off at now and empty both tables.
    EXPECT_TRUE(m_db.RunCleanupCheck());
    EXPECT_EQ(Alarms(0, -1, 19, 0, kBase + 1, 200), 1);
    EXPECT_EQ(Operators(0, kBase + 1, 200), 1);
}

TEST_F(EventLogDb, CleanupThreadRunsOnItsTimerAndStopsPromptly)
{
    m_alarmDays = 1;
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 0, 1, kBase - 2 * kDay)));
    m_db.StopCleanupThread();   // the one Open started, on its 9 s timer
    m_db.SetCleanupCheckInterval(5);
    m_db.StartCleanupThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The recorded time is 0 until the first clean-up. The injected clock stands still at kBase,
    // so the value expected afterwards is exact.
    while (m_db.LastCleanupTime() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(m_db.LastCleanupTime(), kBase);
    EXPECT_EQ(Alarms(0, -1, 19, 0, kBase + 1, 200), 0);

    // With a timer of a minute, a stop that merely waited for the next tick would far exceed the
    // 500 ms allowed below; the thread has to be woken.
    m_db.SetCleanupCheckInterval(60000);
    m_db.StopCleanupThread();
    m_db.StartCleanupThread();
    const auto t0 = std::chrono::steady_clock::now();
    m_db.StopCleanupThread();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
}

TEST(EventLogDbOpen, FailedOpenMakesEveryStatementFail)
{
    CEventLogDb db;
    // SQLite can create a missing file but not a missing folder, so opening fails.
    db.SetDatabasePath("/nonexistent-folder/ProcessInfo.db");
    db.SetUserSource([] { return QStringLiteral("admin"); });
    EXPECT_FALSE(db.Open());
    db.CreateTables();
    EXPECT_FALSE(db.InsertAlarm(Alarm(1, 0, 1, kBase)));
    AlarmEventItem items[4];
    AlarmLogQuery q;
    q.limit = 4;
    // A real array is given, so the -1 comes from the database that is not open and not from the
    // check for null.
    q.items = items;
    EXPECT_EQ(db.QueryAlarms(q), -1);
    // Both must also work on a database that never opened.
    db.StopCleanupThread();
    db.Close();
}

TEST(EventLogDbText, TimeTextRoundTrips)
{
    const QString t = CEventLogDb::TimeText(kBase);
    EXPECT_EQ(t.size(), 19);
    EXPECT_EQ(CEventLogDb::ParseTimeText(t), kBase);
    // Text that is no time gives 0, so a caller cannot tell it from the moment 0 itself.
    EXPECT_EQ(CEventLogDb::ParseTimeText("nonsense"), 0);
    // A double quote inside the name is doubled, as SQL asks within a quoted identifier: alarm and
    // a"b become "alarma""b".
    EXPECT_EQ(CEventLogDb::QuotedTable("alarm", "a\"b"), QStringLiteral("\"alarma\"\"b\""));
}

// ---- statement writer ----

TEST_F(EventLogDb, StatementWriterWritesTheQueueInOneGoAtMostEveryThirtySeconds)
{
    const QString insert = QStringLiteral("INSERT INTO \"operateradmin\"(receiveTime, description) VALUES(?, ?)");
    m_db.QueueStatement(insert, {CEventLogDb::TimeText(kBase), QStringLiteral("it's queued")});
    // The failing statement stands between two good ones: it must neither stop the one after it
    // nor undo the one before it. It still counts among the 3 the pass reports, and it is not kept
    // for another try.
    m_db.QueueStatement(QStringLiteral("INSERT INTO nowhere VALUES(?)"), {1});   // fails, is dropped
    m_db.QueueStatement(insert, {CEventLogDb::TimeText(kBase + 1), QStringLiteral("second")});
    EXPECT_EQ(m_db.QueuedStatementCount(), 3);

    // The first pass writes at once: no flush so far.
    EXPECT_EQ(m_db.RunStatementWriterPass(), 3);
    EXPECT_EQ(m_db.QueuedStatementCount(), 0);
    EXPECT_EQ(m_db.LastStatementFlushTime(), kBase);
    std::vector<QByteArray> texts;
    ASSERT_EQ(Operators(kBase, kBase + 10, 10, &texts), 2);
    EXPECT_EQ(texts[0], "it's queued");
    EXPECT_EQ(texts[1], "second");

    // The next not before more than 30 s have passed.
    m_db.QueueStatement(insert, {CEventLogDb::TimeText(kBase + 2), QStringLiteral("third")});
    // A pause of exactly 30 s is not enough: the pass returns 0 and leaves the statement queued.
    // At 31 s it is written.
    m_now = kBase + 30;
    EXPECT_EQ(m_db.RunStatementWriterPass(), 0);
    EXPECT_EQ(m_db.QueuedStatementCount(), 1);
    m_now = kBase + 31;
    EXPECT_EQ(m_db.RunStatementWriterPass(), 1);
    EXPECT_EQ(Operators(kBase, kBase + 10, 10), 3);
    EXPECT_EQ(m_db.RunStatementWriterPass(), 0);   // nothing queued
}

TEST_F(EventLogDb, StatementWriterThreadWritesOnItsTimerAndWhatIsLeftWhenStopped)
{
    const QString insert =
        QStringLiteral("INSERT INTO \"alarmadmin\"(devID, channelNo, alarmType, receiveTime) VALUES(?, 0, 1, ?)");
    m_db.SetStatementWriterInterval(5);
    m_db.StartStatementWriter();
    // Nothing has been flushed yet, so the writer may take this one on its next tick without
    // waiting 30 s.
    m_db.QueueStatement(insert, {1, CEventLogDb::TimeText(kBase)});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Alarms(0, -1, 19, 0, kBase + 10, 200) < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Alarms(0, -1, 19, 0, kBase + 10, 200), 1);

    // Within the 30 s the writer holds the next one back, and writes it when told to stop.
    m_db.QueueStatement(insert, {2, CEventLogDb::TimeText(kBase + 1)});
    // Some ten ticks of the 5 ms timer. The 30 s are measured on the injected clock, which stands
    // still, so they cannot run out here even on a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_db.QueuedStatementCount(), 1);
    // Stopping writes what is queued regardless of the 30 s; without that the last statements
    // before a shutdown would be lost.
    m_db.StopStatementWriter();
    EXPECT_EQ(m_db.QueuedStatementCount(), 0);
    EXPECT_EQ(Alarms(2, -1, 19, 0, kBase + 10, 200), 1);
}

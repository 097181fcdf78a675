// Event log statements kept prepared per connection and the time index of the log tables:
// an older database without the index gets it and keeps its rows; windows that do not reach
// back to the oldest row read the index; kept statements stay right across user changes,
// a close and reopen, and connections of other threads.
#include "store/EventLogDb.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kBase = 1700000000;

AlarmEventItem Alarm(int dev, int kind, int64_t t)
{
    AlarmEventItem a{};
    a.deviceId = dev;
    a.alarmKind = static_cast<uint8_t>(kind);
    a.time = static_cast<int32_t>(t);
    return a;
}

int CountAlarms(CEventLogDb& db, int64_t from, int64_t to, int dev = 0, int type = 19)
{
    std::vector<AlarmEventItem> items(500);
    AlarmLogQuery q;
    q.deviceId = dev;
    q.alarmType = type;
    q.startTime = from;
    q.endTime = to;
    q.limit = 500;
    q.items = items.data();
    return db.QueryAlarms(q);
}

int CountOperators(CEventLogDb& db, int64_t from, int64_t to)
{
    std::vector<AlarmEventItem> heads(500);
    std::vector<OperatorLogEntry> entries(500);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].item = &heads[i];
    OperatorLogQuery q;
    q.startTime = from;
    q.endTime = to;
    q.entries = entries.data();
    q.limit = 500;
    return db.QueryOperatorLogs(q);
}

bool AddOperator(CEventLogDb& db, int64_t t, const char* text)
{
    AlarmEventItem head{};
    head.time = static_cast<int32_t>(t);
    OperatorLogEntry e;
    e.item = &head;
    std::memset(e.description, 0, sizeof e.description);
    std::strncpy(e.description, text, sizeof e.description - 1);
    return db.InsertOperatorLog(e);
}

// What SQLite plans for a statement, on a connection of the test's own.
QString Plan(const QString& path, const QString& sql)
{
    QString out;
    {
        QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plan"));
        side.setDatabaseName(path);
        if (side.open()) {
            QSqlQuery q(side);
            q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (q.next())
                out += q.value(3).toString() + QLatin1Char(';');
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plan"));
    return out;
}

class EventLogStatements : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        m_db.StopCleanupThread();
        m_db.Close();
    }
    QString Path() const { return m_dir.filePath("ProcessInfo.db"); }
    void Open(const QString& path)
    {
        m_db.SetDatabasePath(path);
        m_db.SetUserSource([this] { return m_user; });
        m_db.SetCleanupCheckInterval(3600 * 1000);
        ASSERT_TRUE(m_db.Open());
        m_db.CreateTables();
    }

    QTemporaryDir m_dir;
    QString m_user = QStringLiteral("o'hara");
    CEventLogDb m_db;
};

TEST_F(EventLogStatements, OlderDatabaseGetsTheTimeIndexAndKeepsItsRows)
{
    // A database as earlier versions left it: the two tables, rows, no index.
    {
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        old.setDatabaseName(Path());
        ASSERT_TRUE(old.open());
        QSqlQuery q(old);
        ASSERT_TRUE(q.exec("CREATE TABLE \"alarmo'hara\"(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT NULL, "
                           "channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)"));
        ASSERT_TRUE(q.exec("CREATE TABLE \"operatero'hara\"(id INTEGER PRIMARY KEY AUTOINCREMENT, receiveTime datetime, "
                           "description VARCHAR(256) NOT NULL)"));
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"alarmo'hara\"(devID,channelNo,alarmType,receiveTime) "
                                              "VALUES(%1,0,1,'%2')")
                                   .arg(1 + i % 2)
                                   .arg(CEventLogDb::TimeText(kBase + i))));
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO \"operatero'hara\"(receiveTime,description) VALUES('%1','x')")
                                   .arg(CEventLogDb::TimeText(kBase + i))));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    Open(Path());
    EXPECT_EQ(40, CountAlarms(m_db, kBase, kBase + 40));
    EXPECT_EQ(40, CountOperators(m_db, kBase, kBase + 40));
    // The narrow window of a search reads the index on both tables.
    for (const char* table : {"\"alarmo'hara\"", "\"operatero'hara\""}) {
        const QString plan = Plan(Path(), QStringLiteral("SELECT * FROM %1 WHERE receiveTime>='a' AND receiveTime<'b' "
                                                         "ORDER BY id LIMIT 200")
                                              .arg(QLatin1String(table)));
        EXPECT_TRUE(plan.contains("USING INDEX")) << table << " " << plan.toStdString();
    }
    // A second set-up changes nothing.
    m_db.CreateTables();
    EXPECT_EQ(20, CountAlarms(m_db, kBase, kBase + 40, 2));
}

TEST_F(EventLogStatements, WindowsGiveTheSameRowsWhereverTheyStart)
{
    Open(Path());
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(m_db.InsertAlarm(Alarm(1 + i % 3, i % 2 ? 1 : 3, kBase + i)));
        ASSERT_TRUE(AddOperator(m_db, kBase + i, "step"));
    }
    struct Case
    {
        int64_t from, to;
        int alarms, operators;
    };
    const Case cases[] = {
        {0, kBase + 1000, 300, 300},          // reaches back past the oldest row
        {kBase, kBase + 1000, 300, 300},      // starts at the oldest row
        {kBase + 1, kBase + 1000, 299, 299},  // one row later
        {kBase + 100, kBase + 110, 10, 10},
        {kBase + 290, kBase + 400, 10, 10},
        {kBase + 400, kBase + 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from - kBase << ".." << c.to - kBase);
        EXPECT_EQ(c.alarms, CountAlarms(m_db, c.from, c.to));
        EXPECT_EQ(c.operators, CountOperators(m_db, c.from, c.to));
    }
    // The limit keeps the first rows by id, whichever way the table is read.
    std::vector<AlarmEventItem> items(5);
    for (int64_t from : {int64_t(0), kBase + 50}) {
        AlarmLogQuery q;
        q.startTime = from;
        q.endTime = kBase + 1000;
        q.limit = 5;
        q.items = items.data();
        ASSERT_EQ(5, m_db.QueryAlarms(q));
        const int64_t first = std::max(from, kBase);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(first + i, items[size_t(i)].time) << i;
    }
}

TEST_F(EventLogStatements, KeptStatementsFollowUserCloseReopenAndOtherThreads)
{
    Open(Path());
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 1, kBase)));
    ASSERT_TRUE(AddOperator(m_db, kBase, "one"));

    // Another user: the same statements name that user's tables.
    m_user = QStringLiteral("admin");
    m_db.CreateTables();
    EXPECT_EQ(0, CountAlarms(m_db, 0, kBase + 10));
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(2, 1, kBase + 1)));
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(2, 1, kBase + 2)));
    EXPECT_EQ(2, CountAlarms(m_db, 0, kBase + 10));
    m_user = QStringLiteral("o'hara");
    EXPECT_EQ(1, CountAlarms(m_db, 0, kBase + 10));

    // A thread with a connection and kept statements of its own, before and after a reopen
    // on another file.
    auto fromThread = [this](int64_t t) {
        bool ok = false;
        std::thread th([&] { ok = m_db.InsertAlarm(Alarm(3, 1, t)) && CountAlarms(m_db, 0, kBase + 100) > 0; });
        th.join();
        return ok;
    };
    EXPECT_TRUE(fromThread(kBase + 3));
    EXPECT_EQ(2, CountAlarms(m_db, 0, kBase + 10));

    m_db.StopCleanupThread();
    m_db.Close();
    EXPECT_EQ(-1, CountAlarms(m_db, 0, kBase + 10));   // closed: no statement runs
    EXPECT_FALSE(m_db.InsertAlarm(Alarm(1, 1, kBase)));

    Open(m_dir.filePath("Second.db"));
    EXPECT_EQ(0, CountAlarms(m_db, 0, kBase + 10));
    ASSERT_TRUE(m_db.InsertAlarm(Alarm(1, 1, kBase + 5)));
    ASSERT_TRUE(AddOperator(m_db, kBase + 5, "two"));
    EXPECT_TRUE(fromThread(kBase + 6));
    EXPECT_EQ(2, CountAlarms(m_db, 0, kBase + 10));
    EXPECT_EQ(1, CountOperators(m_db, 0, kBase + 10));

    // The first file kept its rows.
    m_db.StopCleanupThread();
    m_db.Close();
    Open(Path());
    EXPECT_EQ(2, CountAlarms(m_db, 0, kBase + 10));
    EXPECT_TRUE(m_db.DeleteAlarmsOfDevice(3));
    EXPECT_EQ(1, CountAlarms(m_db, 0, kBase + 10));
}

}  // namespace

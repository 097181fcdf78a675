// Rows the event log writes are stored exactly as rows written through Qt Sql with every value
// bound as a Qt value (the time as text, the description as a QString of its UTF-8 bytes):
// same values, same stored types, same bytes; and every query form gives the same rows from
// both tables of a fixed fixture.
#include "store/EventLogDb.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// 2023-11-14 22:13:20 UTC. Most fixture times are offsets from it, and the query windows further
// down are cut at the same offsets, so changing an offset can move a row into or out of a window.
constexpr int64_t kBase = 1700000000;

// One alarm as both writers receive it. WriteKeptRows narrows the fields to the item's types, so
// channel and kind must stay within 0..255 and time within 32 signed bits; a larger value would
// differ between the two tables because of the fixture.
struct AlarmRow
{
    int dev, channel, kind;
    int64_t time;
};

// Devices, channels and kinds of every form, times at both ends of a day, a year boundary and
// times before 1970 and near the end of 32-bit times.
const AlarmRow kAlarms[] = {
    {1, 0, 1, kBase},          {1, 1, 7, kBase + 1},      {2, 3, 4, kBase + 59},    {3, 2, 5, kBase + 3600},
    {3, 2, 1, kBase + 86399},  {3, 0, 7, kBase + 86400},  {255, 255, 255, 1704067199}, {4, 1, 2, 1704067200},
    {1, 0, 1, 0},              {2, 0, 3, -86400},         {5, 7, 9, 2147483647},    {0, 0, 0, kBase + 7},
    {3, 2, 1, kBase + 3601},   {3, 1, 1, kBase + 3602},   {2, 2, 7, kBase + 3603},  {1, 3, 19, kBase + 3604},
};

// One operator log line. The reference writer binds the whole text, while the kept writer copies
// at most the description buffer less its terminator, so a longer text would make the tables
// differ.
struct OperatorRow
{
    int64_t time;
    std::string text;
};

// The row built from 84 + 3 + 168 bytes is 255 bytes long, with a three-byte character at bytes 84
// to 86. The invalid bytes check that both writers replace malformed UTF-8 in the same way.
const OperatorRow kOperators[] = {
    {kBase, "Operator logged in from 127.0.0.1"},
    {kBase + 1, ""},
    {kBase + 2, "it's \"quoted\"; DROP TABLE x; --"},
    {kBase + 3, "\xe9\x80\x9a\xe9\x81\x93 1 \xe5\xbd\x95\xe5\x83\x8f"},   // UTF-8 text
    {kBase + 4, "bad \xff\xfe bytes \xc3"},                                // not UTF-8
    {kBase + 5, std::string(255, 'x')},
    {kBase + 6, std::string(84, 'a') + std::string("\xe4\xb8\xad") + std::string(168, 'b')},
    {-3600, "before 1970"},
};

// Holds one database file with two sets of tables, one for user "kept" and one for user "bound".
// The log fills the first through its own inserts, a plain Qt connection fills the second, and the
// tests compare the two.
class EventLogRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.SetDatabasePath(Path());
        // The source reads m_user at the time of the call, so assigning m_user is all a test does
        // to point the log at another user's tables.
        m_db.SetUserSource([this] { return m_user; });
        m_db.SetCleanupCheckInterval(3600 * 1000);
        ASSERT_TRUE(m_db.Open());
        // CreateTables works for the current user, so m_user has to be set before each call. Both
        // sets of tables come from the same code and so have the same column declarations.
        for (const char* user : {"kept", "bound"}) {
            m_user = QString::fromLatin1(user);
            m_db.CreateTables();
        }
        // Inserts follow the current user, so it must end as "kept"; otherwise WriteKeptRows would
        // fill the reference tables.
        m_user = QStringLiteral("kept");
    }
    void TearDown() override
    {
        m_db.StopCleanupThread();
        m_db.Close();
        // By now the connection and query objects of WriteReferenceRows are gone, so the name can
        // be released without Qt warning that it is in use. In a test that never added it, the
        // call does nothing.
        QSqlDatabase::removeDatabase(QStringLiteral("reference"));
    }
    QString Path() const { return m_dir.filePath("ProcessInfo.db"); }

    // The same rows through Qt Sql, every value a bound Qt value, into the "bound" tables.
    void WriteReferenceRows()
    {
        QSqlDatabase ref = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reference"));
        ref.setDatabaseName(Path());
        ASSERT_TRUE(ref.open());
        QSqlQuery q(ref);
        for (const AlarmRow& a : kAlarms) {
            ASSERT_TRUE(q.prepare(QStringLiteral(
                "INSERT INTO \"alarmbound\"(devID,channelNo,alarmType,receiveTime) VALUES(?,?,?,?)")));
            q.addBindValue(a.dev);
            q.addBindValue(a.channel);
            q.addBindValue(a.kind);
            // Bound as a QString, so the column receives text and not a number; TimeText also
            // supplies the expected text in the first test.
            q.addBindValue(CEventLogDb::TimeText(a.time));
            ASSERT_TRUE(q.exec());
        }
        for (const OperatorRow& o : kOperators) {
            ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO \"operaterbound\"(receiveTime, description) VALUES(?,?)")));
            q.addBindValue(CEventLogDb::TimeText(o.time));
            // The length is passed explicitly, and data() is not null even for the empty row, so
            // that row is bound as an empty string and not as a null one.
            q.addBindValue(QString::fromUtf8(o.text.data(), int(o.text.size())));
            ASSERT_TRUE(q.exec());
        }
    }

    // Needs m_user to be "kept". Rows go in fixture order, as in WriteReferenceRows, so equal rows
    // get equal ids in both tables.
    void WriteKeptRows()
    {
        for (const AlarmRow& a : kAlarms) {
            AlarmEventItem item{};
            item.deviceId = a.dev;
            item.channel = static_cast<uint8_t>(a.channel);
            item.alarmKind = static_cast<uint8_t>(a.kind);
            item.time = static_cast<int32_t>(a.time);
            ASSERT_TRUE(m_db.InsertAlarm(item)) << a.time;
        }
        for (const OperatorRow& o : kOperators) {
            AlarmEventItem head{};
            head.time = static_cast<int32_t>(o.time);
            OperatorLogEntry e;
            // The entry only points at its head, which carries the time, so head must live until
            // the insert returns.
            e.item = &head;
            std::memset(e.description, 0, sizeof e.description);
            // Copying at most one byte less than the buffer leaves the last zero from the memset
            // in place as the terminator.
            std::memcpy(e.description, o.text.data(), std::min(o.text.size(), sizeof e.description - 1));
            ASSERT_TRUE(m_db.InsertOperatorLog(e)) << o.text;
        }
    }

    // Every stored value with its type and bytes, in id order.
    QStringList Stored(const QString& sql)
    {
        QStringList out;
        QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        side.setDatabaseName(Path());
        if (side.open()) {
            QSqlQuery q(side);
            // A failed query yields a line holding its SQL. As the SQL names the table, failures
            // on the two tables cannot compare equal.
            if (!q.exec(sql))
                out << QStringLiteral("failed: ") + sql;
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i).toString();
                out << row.join(QLatin1Char('|'));
            }
        }
        // Qt wants no live handle to a connection when it is removed. The query has already gone
        // out of scope, and this assignment drops the last handle, so the next call can reuse the
        // name.
        side = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("side"));
        return out;
    }

    // Members are destroyed in reverse order: the log goes first, then the user name its source
    // reads, and the folder with the database file last.
    QTemporaryDir m_dir;
    QString m_user;
    CEventLogDb m_db;
};

// typeof shows a number stored as text, which toString alone would hide. The type of receiveTime
// comes right after its value because the first test looks for the time followed by "|text|".
QString AlarmColumns(const char* table)
{
    return QStringLiteral("SELECT id, devID, typeof(devID), channelNo, alarmType, typeof(alarmType), receiveTime, "
                          "typeof(receiveTime), hex(receiveTime) FROM \"%1\" ORDER BY id")
        .arg(QLatin1String(table));
}

// The description appears only as hex, so the comparison does not depend on how Qt decodes the
// bytes, nor on a '|' within the text.
QString OperatorColumns(const char* table)
{
    return QStringLiteral("SELECT id, receiveTime, typeof(receiveTime), hex(receiveTime), typeof(description), "
                          "hex(description) FROM \"%1\" ORDER BY id")
        .arg(QLatin1String(table));
}

TEST_F(EventLogRows, StoredValuesTypesAndBytesEqualRowsBoundThroughQt)
{
    WriteReferenceRows();
    WriteKeptRows();
    const QStringList alarms = Stored(AlarmColumns("alarmkept"));
    // Without this count, two empty lists would compare equal, and first() below needs at least
    // one row.
    ASSERT_EQ(int(std::size(kAlarms)), alarms.size());
    EXPECT_EQ(Stored(AlarmColumns("alarmbound")), alarms);
    const QStringList operators = Stored(OperatorColumns("operaterkept"));
    ASSERT_EQ(int(std::size(kOperators)), operators.size());
    EXPECT_EQ(Stored(OperatorColumns("operaterbound")), operators);
    // the time is stored as text in the log's format
    EXPECT_TRUE(alarms.first().contains(CEventLogDb::TimeText(kBase) + QStringLiteral("|text|"))) << alarms.first().toStdString();
}

struct Form
{
    int dev, channel, type;
};

TEST_F(EventLogRows, EveryQueryFormGivesTheSameRowsFromBothTables)
{
    WriteReferenceRows();
    WriteKeptRows();
    // Device 0 with type 19 is the pair that test_EventLogStatements.cpp expects to count rows of
    // every device and kind; the others narrow by device, channel or type.
    const Form forms[] = {{0, -1, 19}, {0, -1, 1}, {0, -1, 7}, {3, -1, 19}, {3, -1, 1},
                          {3, 2, 7},   {3, 2, 1},  {3, 1, 1},  {1, 0, 5},   {2, 0, 4}};
    // The start is included and the end is not, as the counts in test_EventLogStatements.cpp show.
    // So {0, 1} reaches only the row at time 0, and {kBase, kBase} reaches none.
    const std::pair<int64_t, int64_t> windows[] = {
        {-2000000000, 2147483647}, {kBase, kBase + 3601}, {kBase + 3600, kBase + 86400}, {0, 1}, {kBase, kBase}};
    // Puts the returned count in front of the rows, so a failed query (-1) differs from an empty
    // one (0) even though neither adds rows.
    auto alarms = [this](const QString& suffix, const Form& f, std::pair<int64_t, int64_t> w, int limit) {
        std::vector<AlarmEventItem> items(size_t(limit) + 1);
        AlarmLogQuery q;
        q.suffix = suffix;
        q.deviceId = f.dev;
        q.channel = f.channel;
        q.alarmType = f.type;
        q.startTime = w.first;
        q.endTime = w.second;
        q.limit = limit;
        q.items = items.data();
        const int n = m_db.QueryAlarms(q);
        std::vector<std::string> rows{std::to_string(n)};
        for (int i = 0; i < n; ++i)
            rows.push_back(std::to_string(items[size_t(i)].deviceId) + "/" + std::to_string(items[size_t(i)].channel) + "/"
                           + std::to_string(items[size_t(i)].alarmKind) + "/" + std::to_string(items[size_t(i)].time));
        return rows;
    };
    int nonEmpty = 0;
    for (const Form& f : forms) {
        for (const auto& w : windows) {
            // 200 exceeds the fixture's 16 alarms, so nothing is cut; 2 makes the cut matter, and
            // both tables must then keep the same rows.
            for (int limit : {200, 2}) {
                const auto kept = alarms(QStringLiteral("kept"), f, w, limit);
                EXPECT_EQ(alarms(QStringLiteral("bound"), f, w, limit), kept)
                    << f.dev << " " << f.channel << " " << f.type << " " << w.first << " " << limit;
                // The first element is the count, so a size above 1 means at least one row was
                // compared.
                nonEmpty += kept.size() > 1;
            }
        }
    }
    EXPECT_GT(nonEmpty, 20);   // the fixture gives most forms rows to compare

    // The query returns each time through the entry's item pointer, so every entry gets a head of
    // its own. The vectors are not resized afterwards, which keeps those pointers valid.
    auto operators = [this](const QString& suffix, std::pair<int64_t, int64_t> w) {
        std::vector<AlarmEventItem> heads(20);
        std::vector<OperatorLogEntry> entries(20);
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].item = &heads[i];
        OperatorLogQuery q;
        q.suffix = suffix;
        q.startTime = w.first;
        q.endTime = w.second;
        q.entries = entries.data();
        q.limit = 20;
        const int n = m_db.QueryOperatorLogs(q);
        std::vector<std::string> rows{std::to_string(n)};
        for (int i = 0; i < n; ++i)
            rows.push_back(std::to_string(heads[size_t(i)].time) + "/" + entries[size_t(i)].description);
        return rows;
    };
    for (const auto& w : windows)
        EXPECT_EQ(operators(QStringLiteral("bound"), w), operators(QStringLiteral("kept"), w)) << w.first;
    // Eight rows plus the leading count make 9; the first window spans every operator time, from
    // -3600 to kBase + 6.
    EXPECT_EQ(int(std::size(kOperators)) + 1, int(operators(QStringLiteral("kept"), windows[0]).size()));
}

// Runs as a user for whom SetUp made no tables, and repeats the same insert before creation, after
// it, after a drop and after a second creation.
TEST_F(EventLogRows, InsertsFailWithoutTheirTableAndWorkOnceItExists)
{
    m_user = QStringLiteral("nobody");
    AlarmEventItem item{};
    item.deviceId = 1;
    item.time = static_cast<int32_t>(kBase);
    EXPECT_FALSE(m_db.InsertAlarm(item));
    OperatorLogEntry e;
    e.item = &item;
    std::strcpy(e.description, "x");
    EXPECT_FALSE(m_db.InsertOperatorLog(e));
    m_db.CreateTables();
    EXPECT_TRUE(m_db.InsertAlarm(item));
    EXPECT_TRUE(m_db.InsertOperatorLog(e));
    // a dropped table makes the kept statement fail, and a new one of the same name takes rows
    m_db.DropUserTables(QStringLiteral("nobody"));
    EXPECT_FALSE(m_db.InsertAlarm(item));
    m_db.CreateTables();
    EXPECT_TRUE(m_db.InsertAlarm(item));
    // One row, not two: the first successful insert went away with the dropped table.
    EXPECT_EQ(QStringList{QStringLiteral("1")}, Stored(QStringLiteral("SELECT count(*) FROM \"alarmnobody\"")));
}

}  // namespace

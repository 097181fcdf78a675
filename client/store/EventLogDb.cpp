#include "store/EventLogDb.h"

#include "platform/os/CrashDump.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <sqlite3.h>

namespace {

const char* const kTimeFormat = "yyyy-MM-dd hh:mm:ss";
// The row inserts (table name at %1), run on SQLite's handle or through Qt Sql alike.
const char* const kAlarmInsertSql = "INSERT INTO %1(devID,channelNo,alarmType,receiveTime) VALUES(?,?,?,?)";
const char* const kOperatorInsertSql = "INSERT INTO %1(receiveTime, description) VALUES(?,?)";

std::atomic<int> g_serial{0};

// Advanced whenever connections are opened or dropped: statements prepared on a connection of
// an older generation belong to a driver that may be gone and are prepared again.
std::atomic<quint64> g_generation{1};

// Statements a thread prepared on one of its connections, by statement text.
struct PreparedStatements
{
    quint64 generation = 0;
    std::map<QString, std::unique_ptr<QSqlQuery>> byText;
};

// A connection's statements stay prepared across calls; texts differ only by user and filter,
// so few are kept, and a full cache starts afresh.
constexpr size_t kMaxPreparedPerConnection = 64;

// The row inserts run on SQLite's own handle of the Qt connection, with statements kept per
// connection and table: Qt's binding (values as variants, texts bound as UTF-16) costs more
// per row than SQLite's insert itself. The statements are kept here by the handle they were
// prepared on and finalized before Qt closes that handle (a handle with statements left does
// not close).
std::mutex g_rawMutex;
std::map<sqlite3*, std::vector<sqlite3_stmt*>> g_rawStatements;

sqlite3_stmt* PrepareRaw(sqlite3* handle, const QByteArray& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), sql.size(), &stmt, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_rawMutex);
    g_rawStatements[handle].push_back(stmt);
    return stmt;
}

void FinalizeRaw(sqlite3* handle, sqlite3_stmt* stmt)
{
    std::lock_guard<std::mutex> g(g_rawMutex);
    auto it = g_rawStatements.find(handle);
    if (it == g_rawStatements.end())
        return;   // already finalized with its connection
    auto& list = it->second;
    for (auto s = list.begin(); s != list.end(); ++s)
    {
        if (*s == stmt)
        {
            sqlite3_finalize(stmt);
            list.erase(s);
            break;
        }
    }
    if (list.empty())
        g_rawStatements.erase(it);
}

sqlite3* SqliteHandle(const QSqlDatabase& db)
{
    const QSqlDriver* driver = db.driver();
    if (driver == nullptr)
        return nullptr;
    const QVariant v = driver->handle();
    if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// Finalizes every kept statement of the connection; called before the connection closes.
void FinalizeRawOf(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    sqlite3* handle = SqliteHandle(QSqlDatabase::database(connectionName, false));
    if (handle == nullptr)
        return;
    std::lock_guard<std::mutex> g(g_rawMutex);
    auto it = g_rawStatements.find(handle);
    if (it == g_rawStatements.end())
        return;
    for (sqlite3_stmt* stmt : it->second)
        sqlite3_finalize(stmt);
    g_rawStatements.erase(it);
}

// The insert statement of one table kind on one connection, for the user it was made for.
struct KeptInsert
{
    quint64 generation = 0;
    QString user;
    sqlite3_stmt* stmt = nullptr;
};
enum InsertKind { kAlarmInsert = 0, kOperatorInsert = 1 };

// Searches kept on SQLite's handle of a connection, by statement text (finalized with their
// connection: an entry of an older generation is stale).
struct KeptQueries
{
    quint64 generation = 0;
    std::map<QByteArray, sqlite3_stmt*> byText;
};

// The connections a thread made and their prepared statements; dropped when the thread ends
// (statements first, so that no query outlives its connection).
struct ThreadConnections
{
    std::vector<QString> names;
    std::map<QString, PreparedStatements> statements;
    std::map<sqlite3*, KeptQueries> queries;
    // by handle and kind; an entry of an older generation belongs to a closed connection and
    // was finalized with it
    std::map<std::pair<sqlite3*, int>, KeptInsert> inserts;
    ~ThreadConnections()
    {
        statements.clear();
        inserts.clear();
        queries.clear();
        for (const QString& n : names)
        {
            FinalizeRawOf(n);
            if (QSqlDatabase::contains(n))
                QSqlDatabase::removeDatabase(n);
        }
    }
};
thread_local ThreadConnections t_connections;

// The kept insert of that kind for the user's table on db; prepared when missing or when the
// user changed. Null when it does not prepare (no such table).
sqlite3_stmt* KeptInsertStatement(sqlite3* handle, InsertKind kind, const QString& user)
{
    KeptInsert& kept = t_connections.inserts[{handle, kind}];
    const quint64 gen = g_generation.load();
    if (kept.stmt != nullptr && kept.generation == gen && kept.user == user)
        return kept.stmt;
    if (kept.stmt != nullptr && kept.generation == gen)
        FinalizeRaw(handle, kept.stmt);
    kept.stmt = nullptr;
    const QString table = CEventLogDb::QuotedTable(kind == kAlarmInsert ? "alarm" : "operater", user);
    const QString sql = kind == kAlarmInsert
                            ? QLatin1String(kAlarmInsertSql)
                            : QLatin1String(kOperatorInsertSql);
    kept.stmt = PrepareRaw(handle, sql.arg(table).toUtf8());
    kept.generation = gen;
    kept.user = user;
    return kept.stmt;
}

// The search of that text on the connection's handle, prepared on first use; null when it does
// not prepare (no such table). The caller binds, steps and resets it (ResetQuery).
sqlite3_stmt* KeptQuery(sqlite3* handle, const QByteArray& sql)
{
    KeptQueries& kept = t_connections.queries[handle];
    const quint64 gen = g_generation.load();
    if (kept.generation != gen)
    {
        kept.byText.clear();   // finalized with their connection
        kept.generation = gen;
    }
    auto it = kept.byText.find(sql);
    if (it != kept.byText.end())
        return it->second;
    if (kept.byText.size() >= kMaxPreparedPerConnection)
    {
        // a statement still running (a probe held for the search under way) stays
        for (auto k = kept.byText.begin(); k != kept.byText.end();)
        {
            if (sqlite3_stmt_busy(k->second))
            {
                ++k;
                continue;
            }
            FinalizeRaw(handle, k->second);
            k = kept.byText.erase(k);
        }
    }
    sqlite3_stmt* stmt = PrepareRaw(handle, sql);
    if (stmt != nullptr)
        kept.byText.emplace(sql, stmt);
    return stmt;
}

void ResetQuery(sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

// Runs a kept insert with its values bound, and resets it for the next row.
bool StepInsert(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

bool IsPlainAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// "yyyy-MM-dd hh:mm:ss" of a local time into buf; its length, 0 when not a time.
int FormatTime(int64_t t, char (&buf)[20])
{
    const time_t tt = static_cast<time_t>(t);
    struct tm tm;
    if (!localtime_r(&tt, &tm))
        return 0;
    const int year = tm.tm_year + 1900;
    if (year < 0 || year > 9999)
        return 0;
    auto two = [&buf](int at, int v) {
        buf[at] = static_cast<char>('0' + v / 10);
        buf[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, year / 100);
    two(2, year % 100);
    buf[4] = '-';
    two(5, tm.tm_mon + 1);
    buf[7] = '-';
    two(8, tm.tm_mday);
    buf[10] = ' ';
    two(11, tm.tm_hour);
    buf[13] = ':';
    two(14, tm.tm_min);
    buf[16] = ':';
    two(17, tm.tm_sec);
    buf[19] = '\0';
    return 19;
}

// The calling thread's statement of that text on db, prepared on first use; null when it does
// not prepare. The caller binds every placeholder by position and calls finish() when done.
QSqlQuery* PreparedQuery(const QSqlDatabase& db, const QString& sql)
{
    PreparedStatements& cache = t_connections.statements[db.connectionName()];
    const quint64 gen = g_generation.load();
    if (cache.generation != gen || cache.byText.size() >= kMaxPreparedPerConnection)
    {
        cache.byText.clear();
        cache.generation = gen;
    }
    auto it = cache.byText.find(sql);
    if (it != cache.byText.end())
        return it->second.get();
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        return nullptr;
    QSqlQuery* raw = q.get();
    cache.byText.emplace(sql, std::move(q));
    return raw;
}

// Runs a prepared statement with its values bound in order and resets it.
bool ExecPrepared(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery* q = PreparedQuery(db, sql);
    if (q == nullptr)
        return false;
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    const bool ok = q->exec();
    q->finish();
    return ok;
}

// Copies UTF-8 text into a 256-byte field, cut at a character boundary, terminated.
void CopyDescription(char (&dst)[256], const QByteArray& text)
{
    int n = text.size();
    if (n > 255)
    {
        n = 255;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(dst, text.constData(), static_cast<size_t>(n));
    dst[n] = '\0';
}

// The four columns that name one alarm record, in the order the statements list them.
QVariantList AlarmKey(const AlarmEventItem& item)
{
    return {item.deviceId, static_cast<int>(item.channel), static_cast<int>(item.alarmKind),
            CEventLogDb::TimeText(item.time)};
}

// A window's time on SQLite's handle: the text, or NULL when the time has none.
void BindTime(sqlite3_stmt* stmt, int at, const char* text, int length)
{
    if (length > 0)
        sqlite3_bind_text(stmt, at, text, length, SQLITE_STATIC);
    else
        sqlite3_bind_null(stmt, at);
}

// Compares two texts byte by byte, as SQLite compares stored times.
int CompareText(const char* a, int aLength, const char* b, int bLength)
{
    const int c = std::memcmp(a, b, static_cast<size_t>(std::min(aLength, bLength)));
    return c != 0 ? c : aLength - bLength;
}

// A window from the oldest row spanning fewer ids than this is read through the index.
constexpr qint64 kSmallWindowRows = 5000;

}  // namespace

// What the searches know of each table's oldest row and of the row kSmallWindowRows ids after it
// (by quoted table name), and counts of how they read. Only the choice of how a window is read
// depends on it: every way of reading finds the same rows, so a hint that is out of date
// (changes made by another process) costs time, never rows. Entries are forgotten after every
// statement that may remove rows, and when an insert comes before the oldest row, into an
// empty table or as the first row that far from the oldest; a probe that started before a
// forgetting is not kept (epoch).
struct EventLogTableHints
{
    struct Table
    {
        bool empty = true;
        bool hasOldest = false;   // the oldest time is a text
        QByteArray oldest;
        qint64 minId = 0;
        // the row with the lowest id at least kSmallWindowRows above minId: whether there is
        // one, and its time when that is a text (a window from the oldest row that ends at or
        // before it spans fewer ids, read in time order)
        bool hasFar = false;
        bool farIsText = false;
        QByteArray far;
    };
    std::mutex mutex;
    std::map<QString, Table> tables;
    quint64 epoch = 0;
    std::atomic<int> tableProbes{0};
    std::atomic<int> windowProbes{0};
    std::atomic<int> idOrderReads{0};
    std::atomic<int> indexReads{0};

    bool Known(const QString& table, Table* out, quint64* seenEpoch)
    {
        std::lock_guard<std::mutex> g(mutex);
        *seenEpoch = epoch;
        auto it = tables.find(table);
        if (it == tables.end())
            return false;
        *out = it->second;
        return true;
    }
    void Keep(const QString& table, const Table& t, quint64 seenEpoch)
    {
        std::lock_guard<std::mutex> g(mutex);
        if (seenEpoch == epoch)   // nothing was forgotten while the probe ran
            tables[table] = t;
    }
    void ForgetAll()
    {
        std::lock_guard<std::mutex> g(mutex);
        ++epoch;
        tables.clear();
    }
    // After a row at that time went into the table with that id (-1: not known).
    void Inserted(const QString& table, const char* time, int length, qint64 id)
    {
        std::lock_guard<std::mutex> g(mutex);
        auto it = tables.find(table);
        if (it == tables.end())
            return;
        const Table& t = it->second;
        if (t.empty || !t.hasOldest || id < 0 || (!t.hasFar && id >= t.minId + kSmallWindowRows) ||
            CompareText(time, length, t.oldest.constData(), t.oldest.size()) < 0)
        {
            ++epoch;
            tables.erase(it);
        }
    }
};

namespace {

// How a time-window search reads its table. The rows wanted are the first matches by id. A
// window that reaches back to the oldest row holds the table's first rows (rows are mostly
// written in time order), so reading the table in id order finds them after a few rows when the
// filter is not selective, where the time index reads the whole window and sorts it. With a
// selective filter the id order would read on past the window to the table's end, while the
// index reads only the window. So such a window is first read in id order over a bounded id
// range (a 25th of the window's rows as the id probe estimates them): when that range yields
// the limit, or is the whole table, its rows are the answer (any later match has a larger id);
// otherwise the search runs on the time index, having spent a fraction of what the index costs.
// (Reading only the rest of the window through the index, from the bound on, costs more than it
// saves: the test of each index entry's id costs about what the skipped rows would.) Other
// windows, and small ones, go to the index at once. Whether a window starts at the oldest row,
// and whether it ends before the row kSmallWindowRows ids on, is known from the table hints, so
// only a large window from the oldest row runs a probe (for its extent in ids), and that probe
// runs in the search's own read transaction.
struct WindowPlan
{
    bool idOrderFirst = false;   // read id order below idBound first
    qint64 idBound = 0;
    bool boundCoversAll = false; // the id-order read has no bound and is the answer
};

// The id-order read takes this share of the window's rows: read row by row it costs more per row
// than the index plan, and an unselective filter (at least one row in this many matching) finds
// the limit there.
constexpr qint64 kIdOrderShare = 25;

// Probes whose row has been read but which are not reset yet: while one is, the connection's
// read transaction stays open, so the search that follows runs in it instead of opening one of
// its own (each costs file locking and a look for a journal, several microseconds, which is most
// of what a probe costs). Reset when the search is done.
struct HeldProbes
{
    sqlite3_stmt* list[2] = {nullptr, nullptr};
    int count = 0;
    void Hold(sqlite3_stmt* stmt) { list[count++] = stmt; }
    ~HeldProbes()
    {
        for (int i = count - 1; i >= 0; --i)
            ResetQuery(list[i]);
    }
};

WindowPlan PlanWindow(EventLogTableHints& hints, sqlite3* handle, const QString& table, const QByteArray& tableSql,
                      const char* start, int startLength, const char* end, int endLength, int limit, HeldProbes& held)
{
    WindowPlan plan;
    if (startLength == 0 || endLength == 0)
        return plan;   // a window without a time holds no row
    EventLogTableHints::Table known;
    quint64 epoch = 0;
    if (!hints.Known(table, &known, &epoch))
    {
        ++hints.tableProbes;
        const QByteArray minId = "(SELECT min(id) FROM " + tableSql + ")";
        sqlite3_stmt* probe = KeptQuery(handle, "SELECT (SELECT min(receiveTime) FROM " + tableSql + "), " + minId +
                                                    ", (SELECT receiveTime FROM " + tableSql + " WHERE id>=" + minId +
                                                    "+? ORDER BY id LIMIT 1), (SELECT max(id) FROM " + tableSql +
                                                    ")>=" + minId + "+?");
        if (probe == nullptr)
            return plan;
        sqlite3_bind_int64(probe, 1, kSmallWindowRows);
        sqlite3_bind_int64(probe, 2, kSmallWindowRows);
        if (sqlite3_step(probe) != SQLITE_ROW)
        {
            ResetQuery(probe);
            return plan;
        }
        known.empty = sqlite3_column_type(probe, 1) == SQLITE_NULL;
        known.minId = sqlite3_column_int64(probe, 1);
        known.hasOldest = sqlite3_column_type(probe, 0) == SQLITE_TEXT;
        if (known.hasOldest)
            known.oldest = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(probe, 0)),
                                      sqlite3_column_bytes(probe, 0));
        known.hasFar = sqlite3_column_int(probe, 3) != 0;
        known.farIsText = sqlite3_column_type(probe, 2) == SQLITE_TEXT;
        if (known.farIsText)
            known.far = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(probe, 2)),
                                   sqlite3_column_bytes(probe, 2));
        held.Hold(probe);
        hints.Keep(table, known, epoch);
    }
    if (known.empty || !known.hasOldest ||
        CompareText(start, startLength, known.oldest.constData(), known.oldest.size()) > 0)
        return plan;
    // Small: the table spans fewer ids, or the window ends by the time of the far row.
    if (!known.hasFar ||
        (known.farIsText && CompareText(end, endLength, known.far.constData(), known.far.size()) <= 0))
        return plan;

    // A large window from the oldest row: how many ids it spans. One row always: the first id at
    // or after the window's end by time (none when the window reaches past the newest row), and
    // the highest id.
    ++hints.windowProbes;
    sqlite3_stmt* extent = KeptQuery(handle, "SELECT (SELECT id FROM " + tableSql +
                                                 " WHERE receiveTime>=? ORDER BY receiveTime LIMIT 1), (SELECT max(id) FROM " +
                                                 tableSql + ")");
    if (extent == nullptr)
        return plan;
    BindTime(extent, 1, end, endLength);
    if (sqlite3_step(extent) != SQLITE_ROW)
    {
        ResetQuery(extent);
        return plan;
    }
    held.Hold(extent);
    if (sqlite3_column_type(extent, 1) == SQLITE_NULL)
        return plan;   // emptied since the hint
    const bool reachesEnd = sqlite3_column_type(extent, 0) == SQLITE_NULL;
    const qint64 endId = reachesEnd ? sqlite3_column_int64(extent, 1) + 1 : sqlite3_column_int64(extent, 0);
    const qint64 windowRows = endId - known.minId;
    if (windowRows >= kSmallWindowRows)
    {
        plan.idOrderFirst = true;
        plan.idBound = known.minId + std::max<qint64>(windowRows / kIdOrderShare, 2 * static_cast<qint64>(limit));
        if (reachesEnd && plan.idBound >= endId)
        {
            // every row: read without a bound, so rows written since the probe are read too
            plan.idBound = std::numeric_limits<qint64>::max();
            plan.boundCoversAll = true;
        }
    }
    return plan;
}

// Runs a kept search: binds the id bound (when given), the window's times and the further
// integers in order, then the limit; hands each row to `row`. -1 when it does not prepare or
// fails at once, else the rows read.
template <typename RowFn>
int RunRaw(sqlite3* handle, const QByteArray& sql, const qint64* idBound, const char* start, int startLength,
           const char* end, int endLength, const std::vector<int>& values, int limit, RowFn& row)
{
    sqlite3_stmt* stmt = KeptQuery(handle, sql);
    if (stmt == nullptr)
        return -1;
    int at = 1;
    if (idBound != nullptr)
        sqlite3_bind_int64(stmt, at++, *idBound);
    BindTime(stmt, at++, start, startLength);
    BindTime(stmt, at++, end, endLength);
    for (int v : values)
        sqlite3_bind_int(stmt, at++, v);
    sqlite3_bind_int(stmt, at++, limit);
    int n = 0;
    int rc = SQLITE_ROW;
    while (n < limit && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt, n++);
    const bool failed = n == 0 && rc != SQLITE_ROW && rc != SQLITE_DONE;
    // Ends the read so that writers on other connections are not held up.
    ResetQuery(stmt);
    return failed ? -1 : n;
}

// A window search of `table` with the further conditions `filter` (" AND ...=?" for `values`);
// rows in id order, at most `limit`, handed to `row`. The plan's reads, see WindowPlan.
template <typename RowFn>
int SearchRaw(EventLogTableHints& hints, sqlite3* handle, const QString& table, const QByteArray& filter,
              const char* start, int startLength, const char* end, int endLength, const std::vector<int>& values,
              int limit, RowFn row)
{
    static const QByteArray kOrder = QByteArrayLiteral(" ORDER BY id LIMIT ?");
    const QByteArray tableSql = table.toUtf8();
    HeldProbes held;   // reset after the reads below, see HeldProbes
    const WindowPlan plan = PlanWindow(hints, handle, table, tableSql, start, startLength, end, endLength, limit, held);
    if (plan.idOrderFirst)
    {
        // "+receiveTime" compares the stored texts as they are: without it, the column's numeric
        // affinity tries every text as a number at every comparison, which costs the row-by-row
        // read about a third (the index compares its keys once converted). The window's texts
        // never read as numbers, so the rows are the same.
        ++hints.idOrderReads;
        const QByteArray sql =
            "SELECT * FROM " + tableSql + " NOT INDEXED WHERE id<? AND +receiveTime>=? AND +receiveTime<?" + filter + kOrder;
        if (plan.boundCoversAll)
            return RunRaw(handle, sql, &plan.idBound, start, startLength, end, endLength, values, limit, row);
        // Counted first, the rows taken only when they are the answer: a read that falls short
        // would otherwise have converted its rows (times through the C library) for nothing.
        // The held extent probe keeps both reads, and the index read, in one transaction.
        auto none = [](sqlite3_stmt*, int) {};
        const int n = RunRaw(handle, sql, &plan.idBound, start, startLength, end, endLength, values, limit, none);
        if (n < 0)
            return n;
        if (n == limit)
            return RunRaw(handle, sql, &plan.idBound, start, startLength, end, endLength, values, limit, row);
    }
    ++hints.indexReads;
    return RunRaw(handle, "SELECT * FROM " + tableSql + " WHERE receiveTime>=? AND receiveTime<?" + filter + kOrder,
                  nullptr, start, startLength, end, endLength, values, limit, row);
}

}  // namespace

CEventLogDb::CEventLogDb() : m_serial(++g_serial)
{
    m_hints = std::make_unique<EventLogTableHints>();
    m_clock = [] { return std::time(nullptr); };
}

CEventLogDb::~CEventLogDb()
{
    StopStatementWriter();
    StopCleanupThread();
    Close();
}

void CEventLogDb::SetDatabasePath(const QString& path)
{
    std::lock_guard<std::mutex> g(m_configMutex);
    m_path = path;
}

QString CEventLogDb::DatabasePath() const
{
    std::lock_guard<std::mutex> g(m_configMutex);
    return m_path;
}

void CEventLogDb::SetUserSource(std::function<QString()> source)
{
    std::lock_guard<std::mutex> g(m_configMutex);
    m_userSource = std::move(source);
}

void CEventLogDb::SetRetentionSource(std::function<void(int&, int&)> source)
{
    std::lock_guard<std::mutex> g(m_configMutex);
    m_retentionSource = std::move(source);
}

void CEventLogDb::SetClock(std::function<time_t()> clock)
{
    std::lock_guard<std::mutex> g(m_configMutex);
    m_clock = std::move(clock);
}

void CEventLogDb::SetCleanupCheckInterval(int milliseconds)
{
    std::lock_guard<std::mutex> g(m_configMutex);
    m_checkIntervalMs = milliseconds > 0 ? milliseconds : 1;
}

// Times are stored as local "yyyy-MM-dd hh:mm:ss" text; the conversions use the C library's
// local time directly (every row passes through them, and QDateTime costs several times more).
QString CEventLogDb::TimeText(int64_t t)
{
    const time_t tt = static_cast<time_t>(t);
    struct tm tm;
    if (!localtime_r(&tt, &tm))
        return QString();
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return n > 0 ? QString::fromLatin1(buf, n) : QString();
}

namespace {

// "yyyy-MM-dd hh:mm:ss" with a real date and time as a local time, else 0; c holds len characters.
template <typename Char>
int64_t ParseTimeChars(const Char* c, int len)
{
    if (c == nullptr || len != 19)
        return 0;
    auto num = [c](int at, int n, int* out) {
        int v = 0;
        for (int i = at; i < at + n; ++i) {
            if (c[i] < '0' || c[i] > '9')
                return false;
            v = v * 10 + (c[i] - '0');
        }
        *out = v;
        return true;
    };
    if (c[4] != '-' || c[7] != '-' || c[10] != ' ' || c[13] != ':' || c[16] != ':')
        return 0;
    int y, mo, d, h, mi, se;
    if (!num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d) || !num(11, 2, &h) || !num(14, 2, &mi) ||
        !num(17, 2, &se))
        return 0;
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    tm.tm_isdst = -1;
    const time_t t = mktime(&tm);
    // mktime normalises out-of-range fields: such a text names no real time
    if (t == time_t(-1) || tm.tm_year != y - 1900 || tm.tm_mon != mo - 1 || tm.tm_mday != d || h > 23 || mi > 59 ||
        se > 59)
        return 0;
    return static_cast<int64_t>(t);
}

}  // namespace

int64_t CEventLogDb::ParseTimeText(const QString& text)
{
    // exactly "yyyy-MM-dd hh:mm:ss" with a real date and time, else 0
    return ParseTimeChars(text.utf16(), text.size());
}

QString CEventLogDb::QuotedTable(const char* prefix, const QString& user)
{
    QString name = QLatin1String(prefix) + user;
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

CEventLogDb::SearchCounts CEventLogDb::Counts() const
{
    SearchCounts c;
    c.tableProbes = m_hints->tableProbes.load();
    c.windowProbes = m_hints->windowProbes.load();
    c.idOrderReads = m_hints->idOrderReads.load();
    c.indexReads = m_hints->indexReads.load();
    return c;
}

QString CEventLogDb::TableUser(const QString& suffix) const
{
    if (!suffix.isEmpty())
        return suffix;
    std::function<QString()> source;
    {
        std::lock_guard<std::mutex> g(m_configMutex);
        source = m_userSource;
    }
    return source ? source() : QString();
}

bool CEventLogDb::Connection(QSqlDatabase& out)
{
    QString path;
    QString name = QStringLiteral("ProcessInfo");
    {
        std::lock_guard<std::mutex> g(m_configMutex);
        if (!m_opened)
            return false;
        path = m_path;
        if (m_serial > 1)
            name += QLatin1Char('#') + QString::number(m_serial);
        if (QThread::currentThreadId() != m_openerThread)
            name += QLatin1Char('@') + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
    }
    if (!QSqlDatabase::contains(name))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Writers on other threads hold the file briefly; wait for them rather than fail.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        t_connections.names.push_back(name);
        std::lock_guard<std::mutex> g(m_configMutex);
        m_connections.insert(name);
    }
    out = QSqlDatabase::database(name, true);
    return out.isOpen();
}

bool CEventLogDb::Open()
{
    QString path = DatabasePath();
    if (path.isEmpty() && QCoreApplication::instance() != nullptr)
    {
        QDir dir(QCoreApplication::applicationDirPath());
        if (dir.cd(QStringLiteral("../Organization")))
            path = dir.absolutePath() + QStringLiteral("/ProcessInfo.db");
    }
    {
        std::lock_guard<std::mutex> g(m_configMutex);
        m_path = path;
        m_opened = true;
        ++g_generation;
        m_openerThread = QThread::currentThreadId();
    }
    m_hints->ForgetAll();   // perhaps another file
    QSqlDatabase db;
    const bool ok = !path.isEmpty() && Connection(db);
    if (!ok)
    {
        // Later statements fail (false, -1) rather than touching an unnamed database.
        std::lock_guard<std::mutex> g(m_configMutex);
        m_opened = false;
    }
    StartCleanupThread();
    return ok;
}

void CEventLogDb::CreateTables()
{
    QSqlDatabase db;
    if (!Connection(db))
        return;
    const QString user = TableUser(QString());
    QSqlQuery q(db);
    // Each login runs this on a file that usually holds all four already: one look at the
    // schema instead of four statements, each of which takes and drops the file's lock.
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name IN (?, ?)) "
                             "OR (type = 'index' AND name IN (?, ?))"));
    for (const char* prefix : {"alarm", "operater", "idx_alarm", "idx_operater"})
        q.addBindValue(QLatin1String(prefix) + user);
    if (q.exec() && q.next() && q.value(0).toInt() == 4)
    {
        q.finish();
        m_hints->ForgetAll();
        return;
    }
    q.finish();
    // An existing table stays as it is.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "devID INTEGER NOT NULL, channelNo INTEGER NOT NULL, "
                          "alarmType INTEGER NOT NULL, receiveTime datetime)")
               .arg(QuotedTable("alarm", user)));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "receiveTime datetime, description VARCHAR(256) NOT NULL)")
               .arg(QuotedTable("operater", user)));
    // The searches select a time window: an index on the time spares a scan of the whole
    // table. Older databases get it here too; a table of another shape just stays without.
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(receiveTime)")
               .arg(QuotedTable("idx_alarm", user), QuotedTable("alarm", user)));
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(receiveTime)")
               .arg(QuotedTable("idx_operater", user), QuotedTable("operater", user)));
    m_hints->ForgetAll();
}

void CEventLogDb::Close()
{
    std::set<QString> names;
    {
        std::lock_guard<std::mutex> g(m_configMutex);
        names.swap(m_connections);
        m_opened = false;
    }
    // Statements prepared on these connections by other threads are prepared again when next
    // used; the calling thread's go now, before their connections.
    ++g_generation;
    m_hints->ForgetAll();
    for (const QString& n : names)
        t_connections.statements.erase(n);
    for (const QString& n : names)
    {
        FinalizeRawOf(n);
        if (QSqlDatabase::contains(n))
        {
            {
                QSqlDatabase db = QSqlDatabase::database(n, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(n);
        }
    }
}

bool CEventLogDb::InsertAlarm(AlarmEventItem item)
{
    QSqlDatabase db;
    if (!Connection(db))
        return false;
    if (sqlite3* handle = SqliteHandle(db))
    {
        sqlite3_stmt* stmt = KeptInsertStatement(handle, kAlarmInsert, TableUser(QString()));
        char time[20];
        const int timeLength = FormatTime(item.time, time);
        if (stmt == nullptr || timeLength == 0)
            return false;
        sqlite3_bind_int(stmt, 1, item.deviceId);
        sqlite3_bind_int(stmt, 2, item.channel);
        sqlite3_bind_int(stmt, 3, item.alarmKind);
        sqlite3_bind_text(stmt, 4, time, timeLength, SQLITE_STATIC);
        if (!StepInsert(stmt))
            return false;
        m_hints->Inserted(QuotedTable("alarm", TableUser(QString())), time, timeLength,
                          sqlite3_last_insert_rowid(handle));
        return true;
    }
    const QString table = QuotedTable("alarm", TableUser(QString()));
    if (!ExecPrepared(db, QLatin1String(kAlarmInsertSql).arg(table), AlarmKey(item)))
        return false;
    const QByteArray time = TimeText(item.time).toLatin1();
    m_hints->Inserted(table, time.constData(), time.size(), -1);
    return true;
}

bool CEventLogDb::DeleteAlarmsOfDevice(int deviceId)
{
    QSqlDatabase db;
    if (!Connection(db))
        return false;
    const bool ok = ExecPrepared(
        db, QStringLiteral("DELETE FROM %1 WHERE devID=?").arg(QuotedTable("alarm", TableUser(QString()))), {deviceId});
    m_hints->ForgetAll();
    return ok;
}

bool CEventLogDb::DeleteAlarm(AlarmEventItem item)
{
    QSqlDatabase db;
    if (!Connection(db))
        return false;
    const bool ok =
        ExecPrepared(db,
                     QStringLiteral("DELETE FROM %1 WHERE devID=? AND channelNo=? AND alarmType=? AND receiveTime=?")
                         .arg(QuotedTable("alarm", TableUser(QString()))),
                     AlarmKey(item));
    m_hints->ForgetAll();
    return ok;
}

int CEventLogDb::QueryAlarms(AlarmLogQuery query)
{
    if (query.items == nullptr || query.deviceId < 0 || query.limit < 0)
        return -1;   // a negative limit would mean "no limit" to SQLite and overrun the array
    QSqlDatabase db;
    if (!Connection(db))
        return -1;

    // Disk full, disk error and disconnection concern the whole device: no channel test.
    const bool deviceWide = query.alarmType == 4 || query.alarmType == 5 || query.alarmType == 7;
    const bool allTypes = query.alarmType == kAllAlarmTypes;
    const bool byType = !allTypes;
    const bool byDevice = query.deviceId > 0;
    const bool byChannel = byDevice && query.channel != -1 && !deviceWide;

    const QString table = QuotedTable("alarm", TableUser(query.suffix));
    QByteArray filter;
    std::vector<int> values;
    if (byType)
    {
        filter += " AND alarmType=?";
        values.push_back(query.alarmType);
    }
    if (byDevice)
    {
        filter += " AND devID=?";
        values.push_back(query.deviceId);
    }
    if (byChannel)
    {
        filter += " AND channelNo=?";
        values.push_back(query.channel);
    }

    if (sqlite3* handle = SqliteHandle(db))
    {
        // On SQLite's handle: statements kept there, times as C text.
        char start[20];
        char end[20];
        const int startLength = FormatTime(query.startTime, start);
        const int endLength = FormatTime(query.endTime, end);
        auto row = [&query](sqlite3_stmt* stmt, int i) {
            AlarmEventItem& it = query.items[i];
            it.deviceId = sqlite3_column_int(stmt, 1);
            it.channel = static_cast<uint8_t>(sqlite3_column_int(stmt, 2));
            it.alarmKind = static_cast<uint8_t>(sqlite3_column_int(stmt, 3));
            it.time = static_cast<int32_t>(
                ParseTimeChars(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4)), sqlite3_column_bytes(stmt, 4)));
            it.reserved = 0;
        };
        return SearchRaw(*m_hints, handle, table, filter, start, startLength, end, endLength, values, query.limit, row);
    }

    // Another driver: the plain statement through Qt.
    QSqlQuery* q = PreparedQuery(
        db, QStringLiteral("SELECT * FROM %1 WHERE receiveTime>=? AND receiveTime<?%2 ORDER BY id LIMIT ?")
                .arg(table, QString::fromLatin1(filter)));
    if (q == nullptr)
        return -1;
    int at = 0;
    q->bindValue(at++, TimeText(query.startTime));
    q->bindValue(at++, TimeText(query.endTime));
    for (int v : values)
        q->bindValue(at++, v);
    q->bindValue(at++, query.limit);
    if (!q->exec())
    {
        q->finish();
        return -1;
    }
    int n = 0;
    while (n < query.limit && q->next())
    {
        AlarmEventItem& it = query.items[n++];
        it.deviceId = q->value(1).toInt();
        it.channel = static_cast<uint8_t>(q->value(2).toInt());
        it.alarmKind = static_cast<uint8_t>(q->value(3).toInt());
        it.time = static_cast<int32_t>(ParseTimeText(q->value(4).toString()));
        it.reserved = 0;
    }
    // Ends the read so that writers on other connections are not held up.
    q->finish();
    return n;
}

bool CEventLogDb::InsertOperatorLog(OperatorLogEntry entry)
{
    if (entry.item == nullptr)
        return false;
    QSqlDatabase db;
    if (!Connection(db))
        return false;
    const size_t len = strnlen(entry.description, sizeof entry.description);
    if (sqlite3* handle = SqliteHandle(db))
    {
        sqlite3_stmt* stmt = KeptInsertStatement(handle, kOperatorInsert, TableUser(QString()));
        char time[20];
        const int timeLength = FormatTime(entry.item->time, time);
        if (stmt == nullptr || timeLength == 0)
            return false;
        sqlite3_bind_text(stmt, 1, time, timeLength, SQLITE_STATIC);
        // Stored as the text Qt makes of it: bytes that are not UTF-8 become replacement
        // characters, as they always did.
        QByteArray cleaned;
        const char* text = entry.description;
        int textLength = static_cast<int>(len);
        if (!IsPlainAscii(text, len))
        {
            cleaned = QString::fromUtf8(text, textLength).toUtf8();
            text = cleaned.constData();
            textLength = cleaned.size();
        }
        sqlite3_bind_text(stmt, 2, text, textLength, SQLITE_STATIC);
        if (!StepInsert(stmt))
            return false;
        m_hints->Inserted(QuotedTable("operater", TableUser(QString())), time, timeLength,
                          sqlite3_last_insert_rowid(handle));
        return true;
    }
    const QString table = QuotedTable("operater", TableUser(QString()));
    if (!ExecPrepared(db, QLatin1String(kOperatorInsertSql).arg(table),
                      {TimeText(entry.item->time), QString::fromUtf8(entry.description, static_cast<int>(len))}))
        return false;
    const QByteArray time = TimeText(entry.item->time).toLatin1();
    m_hints->Inserted(table, time.constData(), time.size(), -1);
    return true;
}

bool CEventLogDb::DeleteOperatorLog(time_t time)
{
    QSqlDatabase db;
    if (!Connection(db))
        return false;
    const bool ok = ExecPrepared(
        db, QStringLiteral("DELETE FROM %1 WHERE receiveTime=?").arg(QuotedTable("operater", TableUser(QString()))),
        {TimeText(time)});
    m_hints->ForgetAll();
    return ok;
}

int CEventLogDb::QueryOperatorLogs(OperatorLogQuery query)
{
    if (query.entries == nullptr || query.limit < 0)
        return -1;
    QSqlDatabase db;
    if (!Connection(db))
        return -1;
    const QString table = QuotedTable("operater", TableUser(query.suffix));
    if (sqlite3* handle = SqliteHandle(db))
    {
        char start[20];
        char end[20];
        const int startLength = FormatTime(query.startTime, start);
        const int endLength = FormatTime(query.endTime, end);
        auto row = [&query](sqlite3_stmt* stmt, int i) {
            OperatorLogEntry& e = query.entries[i];
            if (e.item != nullptr)
            {
                e.item->time = static_cast<int32_t>(ParseTimeChars(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), sqlite3_column_bytes(stmt, 1)));
                e.item->reserved = 0;
            }
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
            const int length = sqlite3_column_bytes(stmt, 2);
            // as Qt reads it: bytes that are not UTF-8 become replacement characters
            if (text == nullptr || IsPlainAscii(text, static_cast<size_t>(length)))
                CopyDescription(e.description, QByteArray::fromRawData(text ? text : "", text ? length : 0));
            else
                CopyDescription(e.description, QString::fromUtf8(text, length).toUtf8());
        };
        return SearchRaw(*m_hints, handle, table, QByteArray(), start, startLength, end, endLength, {}, query.limit,
                         row);
    }
    // Another driver: the plain statement through Qt.
    QSqlQuery* q =
        PreparedQuery(db, QStringLiteral("SELECT * FROM %1 WHERE receiveTime>=? AND receiveTime<? ORDER BY id LIMIT ?")
                              .arg(table));
    if (q == nullptr)
        return -1;
    q->bindValue(0, TimeText(query.startTime));
    q->bindValue(1, TimeText(query.endTime));
    q->bindValue(2, query.limit);
    if (!q->exec())
    {
        q->finish();
        return -1;
    }
    int n = 0;
    while (n < query.limit && q->next())
    {
        OperatorLogEntry& e = query.entries[n++];
        if (e.item != nullptr)
        {
            e.item->time = static_cast<int32_t>(ParseTimeText(q->value(1).toString()));
            e.item->reserved = 0;
        }
        CopyDescription(e.description, q->value(2).toString().toUtf8());
    }
    q->finish();
    return n;
}

void CEventLogDb::DropUserTables(QString userName)
{
    QSqlDatabase db;
    if (!Connection(db))
        return;
    QSqlQuery q(db);
    q.exec(QStringLiteral("DROP TABLE %1").arg(QuotedTable("alarm", userName)));
    q.exec(QStringLiteral("DROP TABLE %1").arg(QuotedTable("operater", userName)));
    m_hints->ForgetAll();
}

// ---- daily clean-up ------------------------------------------------------------------------

void CEventLogDb::StartCleanupThread()
{
    if (m_cleanupThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(m_stopMutex);
        m_stop = false;
    }
    m_cleanupThread = std::thread([this] {
        GuardThreadStack();
        CleanupLoop();
    });
}

void CEventLogDb::StopCleanupThread()
{
    {
        std::lock_guard<std::mutex> g(m_stopMutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
    if (m_cleanupThread.joinable())
        m_cleanupThread.join();
}

time_t CEventLogDb::LastCleanupTime() const
{
    std::lock_guard<std::mutex> g(m_configMutex);
    return m_lastCleanup;
}

void CEventLogDb::CleanupLoop()
{
    for (;;)
    {
        int interval;
        {
            std::lock_guard<std::mutex> g(m_configMutex);
            interval = m_checkIntervalMs;
        }
        {
            std::unique_lock<std::mutex> lock(m_stopMutex);
            if (m_stopCv.wait_for(lock, std::chrono::milliseconds(interval), [this] { return m_stop; }))
                return;
        }
        RunCleanupCheck();
    }
}

bool CEventLogDb::RunCleanupCheck()
{
    std::function<time_t()> clock;
    std::function<void(int&, int&)> retention;
    time_t last;
    {
        std::lock_guard<std::mutex> g(m_configMutex);
        clock = m_clock;
        retention = m_retentionSource;
        last = m_lastCleanup;
    }
    int alarmDays = 0;
    int systemDays = 0;
    if (retention)
        retention(alarmDays, systemDays);
    const time_t now = clock ? clock() : std::time(nullptr);
    if (now - last <= 86400)
        return false;

    QSqlDatabase db;
    if (Connection(db))
    {
        const QString user = TableUser(QString());
        const QDateTime current = QDateTime::fromSecsSinceEpoch(now);
        QSqlQuery q(db);
        // A retention of 0 days (or none set) keeps the log instead of wiping it.
        if (systemDays > 0)
        {
            q.prepare(QStringLiteral("DELETE FROM %1 WHERE receiveTime<=?").arg(QuotedTable("operater", user)));
            q.addBindValue(current.addDays(-systemDays).toString(QLatin1String(kTimeFormat)));
            q.exec();
        }
        if (alarmDays > 0)
        {
            q.prepare(QStringLiteral("DELETE FROM %1 WHERE receiveTime<=?").arg(QuotedTable("alarm", user)));
            q.addBindValue(current.addDays(-alarmDays).toString(QLatin1String(kTimeFormat)));
            q.exec();
        }
        m_hints->ForgetAll();
    }
    std::lock_guard<std::mutex> g(m_configMutex);
    m_lastCleanup = now;
    return true;
}

// ---- statement writer ------------------------------------------------------------------------

void CEventLogDb::QueueStatement(const QString& statement, const QVariantList& values)
{
    std::lock_guard<std::mutex> g(m_queueMutex);
    m_queue.push_back(QueuedStatement{statement, values});
}

int CEventLogDb::QueuedStatementCount() const
{
    std::lock_guard<std::mutex> g(m_queueMutex);
    return static_cast<int>(m_queue.size());
}

void CEventLogDb::SetStatementWriterInterval(int milliseconds)
{
    std::lock_guard<std::mutex> g(m_configMutex);
    m_writerIntervalMs = milliseconds > 0 ? milliseconds : 1;
}

time_t CEventLogDb::LastStatementFlushTime() const
{
    std::lock_guard<std::mutex> g(m_queueMutex);
    return m_lastFlush;
}

void CEventLogDb::StartStatementWriter()
{
    if (m_writerThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(m_writerStopMutex);
        m_writerStop = false;
    }
    m_writerThread = std::thread([this] {
        GuardThreadStack();
        StatementWriterLoop();
    });
}

void CEventLogDb::StopStatementWriter()
{
    {
        std::lock_guard<std::mutex> g(m_writerStopMutex);
        m_writerStop = true;
    }
    m_writerStopCv.notify_all();
    if (m_writerThread.joinable())
        m_writerThread.join();
}

void CEventLogDb::StatementWriterLoop()
{
    for (;;)
    {
        RunStatementWriterPass();
        int interval;
        {
            std::lock_guard<std::mutex> g(m_configMutex);
            interval = m_writerIntervalMs;
        }
        std::unique_lock<std::mutex> lock(m_writerStopMutex);
        if (m_writerStopCv.wait_for(lock, std::chrono::milliseconds(interval), [this] { return m_writerStop; }))
            break;
    }
    // Written on this thread's connection, which ends with the thread.
    RunStatementWriterPass(true);
}

int CEventLogDb::RunStatementWriterPass(bool force)
{
    std::lock_guard<std::mutex> pass(m_flushMutex);
    std::function<time_t()> clock;
    {
        std::lock_guard<std::mutex> g(m_configMutex);
        clock = m_clock;
    }
    const time_t now = clock ? clock() : std::time(nullptr);
    std::vector<QueuedStatement> batch;
    {
        std::lock_guard<std::mutex> g(m_queueMutex);
        if (m_queue.empty() || (!force && now - m_lastFlush <= 30))
            return 0;
        batch.assign(m_queue.begin(), m_queue.end());
    }
    QSqlDatabase db;
    if (!Connection(db))
        return 0;   // kept for a later pass, when the database is open
    db.transaction();
    for (const QueuedStatement& st : batch)
        ExecPrepared(db, st.text, st.values);
    db.commit();
    m_hints->ForgetAll();   // any statement may have removed rows
    std::lock_guard<std::mutex> g(m_queueMutex);
    // Statements queued meanwhile stay behind the ones written.
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(batch.size()));
    m_lastFlush = now;
    return static_cast<int>(batch.size());
}

// Inserts N alarm rows and N operator rows through CEventLogDb and runs its alarm query forms
// (six filters and a device without rows) and the operator log's search over five windows (the
// last tenth, 1% in the middle, and three from the oldest row: the whole table, its first tenth,
// its first 1%), printed as a table of windows x filters with the ratio of each cell (medians of
// alternating single searches) and their min/median/max; then does the same with the same
// statements directly on
// SQLite (same tables and time indexes, statements prepared once, times through the C
// library in character buffers), and prints both with their ratio. The direct side runs in
// functions of its own (Direct::InsertAlarm, Direct::Query, ...), so that callgrind counts each
// side's instructions (callgrind_annotate --inclusive=yes) whatever the machine's load.
//
//   bench_eventlog [rows=100000] [folder=/dev/shm or the temp folder] [repeats=50] [cell]
//
// With a cell ("<filter> / <window>", or a part of it) only the cells whose name holds it are
// measured, the others print as "-" (for profiling one cell under callgrind).
//
// The database lives in a fresh folder under the given one (a memory file system by default,
// so the figures show the cost of the code, not of the disk's flushes).
#include "store/EventLogDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#ifdef MIREO_BENCH_SQLITE_C
#include <sqlite3.h>
#endif

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <ctime>
#include <string>
#include <map>
#include <vector>

namespace {

constexpr int64_t kBase = 1700000000;
constexpr int kLimit = 200;

double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Form
{
    const char* name;
    int dev, ch, type;
};

const Form kForms[] = {
    {"all devices, all types", 0, -1, 19},
    {"all devices, one type", 0, -1, 1},
    {"one device, all types", 3, -1, 19},
    {"one device, one type", 3, -1, 1},
    {"one device, device-wide type", 3, 2, 7},
    {"one device, channel, type", 3, 2, 1},
    {"a device without rows", 9, -1, 19},
};

// The statement CEventLogDb runs for a form, for the direct side.
std::string FormSql(const Form& f, const char* table)
{
    const bool deviceWide = f.type == 4 || f.type == 5 || f.type == 7;
    std::string sql = std::string("SELECT * FROM \"") + table + "\" WHERE receiveTime>=? AND receiveTime<?";
    if (f.type != 19)
        sql += " AND alarmType=?";
    if (f.dev > 0)
        sql += " AND devID=?";
    if (f.dev > 0 && f.ch != -1 && !deviceWide)
        sql += " AND channelNo=?";
    return sql + " ORDER BY id LIMIT ?";
}

AlarmEventItem Row(int i)
{
    AlarmEventItem a{};
    a.deviceId = 1 + i % 8;
    a.channel = static_cast<uint8_t>(i % 4);
    a.alarmKind = static_cast<uint8_t>(i % 3 == 0 ? 7 : 1);
    a.time = static_cast<int32_t>(kBase + i);
    return a;
}

#ifdef MIREO_BENCH_SQLITE_C
// Times as the C library gives them, in plain character buffers.
int CTimeText(int64_t t, char (&buf)[32])
{
    const time_t tt = static_cast<time_t>(t);
    struct tm tm;
    if (!localtime_r(&tt, &tm))
        return 0;
    return std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                         tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int64_t CParseTime(const unsigned char* text)
{
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    if (!text || std::sscanf(reinterpret_cast<const char*>(text), "%4d-%2d-%2d %2d:%2d:%2d", &tm.tm_year, &tm.tm_mon,
                             &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

// The baseline: the same tables and time indexes, each statement prepared once and reset for
// every use, times through the C library.
struct Direct
{
    sqlite3* db = nullptr;
    sqlite3_stmt* insertAlarm = nullptr;
    sqlite3_stmt* insertOperator = nullptr;
    sqlite3_stmt* queryOperators = nullptr;
    std::map<std::string, sqlite3_stmt*> queries;
    explicit Direct(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        Exec("CREATE TABLE IF NOT EXISTS \"alarmdirect\"(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT NULL, "
             "channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)");
        Exec("CREATE TABLE IF NOT EXISTS \"operaterdirect\"(id INTEGER PRIMARY KEY AUTOINCREMENT, receiveTime datetime, "
             "description VARCHAR(256) NOT NULL)");
        Exec("CREATE INDEX IF NOT EXISTS \"idx_alarmdirect\" ON \"alarmdirect\"(receiveTime)");
        Exec("CREATE INDEX IF NOT EXISTS \"idx_operaterdirect\" ON \"operaterdirect\"(receiveTime)");
        sqlite3_prepare_v2(db, "INSERT INTO \"alarmdirect\"(devID,channelNo,alarmType,receiveTime) VALUES(?,?,?,?)", -1,
                           &insertAlarm, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO \"operaterdirect\"(receiveTime, description) VALUES(?,?)", -1,
                           &insertOperator, nullptr);
        sqlite3_prepare_v2(db, "SELECT * FROM \"operaterdirect\" WHERE receiveTime>=? AND receiveTime<? ORDER BY id LIMIT ?",
                           -1, &queryOperators, nullptr);
    }
    ~Direct()
    {
        for (auto& kv : queries)
            sqlite3_finalize(kv.second);
        sqlite3_finalize(insertAlarm);
        sqlite3_finalize(insertOperator);
        sqlite3_finalize(queryOperators);
        sqlite3_close(db);
    }
    void Exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    void Time(sqlite3_stmt* s, int i, int64_t t)
    {
        char buf[32];
        const int n = CTimeText(t, buf);
        sqlite3_bind_text(s, i, buf, n, SQLITE_TRANSIENT);
    }
    static void Reset(sqlite3_stmt* s)
    {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    __attribute__((noinline)) void InsertAlarm(const AlarmEventItem& a)
    {
        sqlite3_stmt* s = insertAlarm;
        sqlite3_bind_int(s, 1, a.deviceId);
        sqlite3_bind_int(s, 2, a.channel);
        sqlite3_bind_int(s, 3, a.alarmKind);
        Time(s, 4, a.time);
        sqlite3_step(s);
        Reset(s);
    }
    __attribute__((noinline)) void InsertOperator(int64_t t, const char* text)
    {
        sqlite3_stmt* s = insertOperator;
        Time(s, 1, t);
        sqlite3_bind_text(s, 2, text, -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        Reset(s);
    }
    __attribute__((noinline)) int Query(const Form& f, int64_t from, int64_t to, AlarmEventItem* out)
    {
        const std::string sql = FormSql(f, "alarmdirect");
        sqlite3_stmt*& s = queries[sql];
        if (!s)
            sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        int i = 1;
        Time(s, i++, from);
        Time(s, i++, to);
        const bool deviceWide = f.type == 4 || f.type == 5 || f.type == 7;
        if (f.type != 19)
            sqlite3_bind_int(s, i++, f.type);
        if (f.dev > 0)
            sqlite3_bind_int(s, i++, f.dev);
        if (f.dev > 0 && f.ch != -1 && !deviceWide)
            sqlite3_bind_int(s, i++, f.ch);
        sqlite3_bind_int(s, i++, kLimit);
        int n = 0;
        while (n < kLimit && sqlite3_step(s) == SQLITE_ROW)
        {
            out[n].deviceId = sqlite3_column_int(s, 1);
            out[n].channel = static_cast<uint8_t>(sqlite3_column_int(s, 2));
            out[n].alarmKind = static_cast<uint8_t>(sqlite3_column_int(s, 3));
            out[n].time = static_cast<int32_t>(CParseTime(sqlite3_column_text(s, 4)));
            ++n;
        }
        Reset(s);
        return n;
    }
    __attribute__((noinline)) int QueryOperators(int64_t from, int64_t to, OperatorLogEntry* out)
    {
        sqlite3_stmt* s = queryOperators;
        Time(s, 1, from);
        Time(s, 2, to);
        sqlite3_bind_int(s, 3, kLimit);
        int n = 0;
        while (n < kLimit && sqlite3_step(s) == SQLITE_ROW)
        {
            out[n].item->time = static_cast<int32_t>(CParseTime(sqlite3_column_text(s, 1)));
            std::snprintf(out[n].description, sizeof out[n].description, "%s",
                          reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
            ++n;
        }
        Reset(s);
        return n;
    }
};
#else
// Without SQLite's development files: a bare Qt connection, no class around it.
struct Direct
{
    QSqlDatabase db;
    explicit Direct(const QString& path)
    {
        db = QSqlDatabase::addDatabase("QSQLITE", "direct");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE IF NOT EXISTS \"alarmdirect\"(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT NULL, "
               "channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)");
        q.exec("CREATE TABLE IF NOT EXISTS \"operaterdirect\"(id INTEGER PRIMARY KEY AUTOINCREMENT, receiveTime datetime, "
               "description VARCHAR(256) NOT NULL)");
    }
    void InsertAlarm(const AlarmEventItem& a)
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO \"alarmdirect\"(devID,channelNo,alarmType,receiveTime) VALUES(?,?,?,?)");
        q.addBindValue(a.deviceId);
        q.addBindValue(int(a.channel));
        q.addBindValue(int(a.alarmKind));
        q.addBindValue(CEventLogDb::TimeText(a.time));
        q.exec();
    }
    void InsertOperator(int64_t t, const char* text)
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO \"operaterdirect\"(receiveTime, description) VALUES(?,?)");
        q.addBindValue(CEventLogDb::TimeText(t));
        q.addBindValue(QString::fromUtf8(text));
        q.exec();
    }
    int Query(const Form& f, int64_t from, int64_t to, AlarmEventItem* out)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QString::fromStdString(FormSql(f, "alarmdirect")));
        q.addBindValue(CEventLogDb::TimeText(from));
        q.addBindValue(CEventLogDb::TimeText(to));
        const bool deviceWide = f.type == 4 || f.type == 5 || f.type == 7;
        if (f.type != 19)
            q.addBindValue(f.type);
        if (f.dev > 0)
            q.addBindValue(f.dev);
        if (f.dev > 0 && f.ch != -1 && !deviceWide)
            q.addBindValue(f.ch);
        q.addBindValue(kLimit);
        q.exec();
        int n = 0;
        while (n < kLimit && q.next())
        {
            out[n].deviceId = q.value(1).toInt();
            out[n].channel = static_cast<uint8_t>(q.value(2).toInt());
            out[n].alarmKind = static_cast<uint8_t>(q.value(3).toInt());
            out[n].time = static_cast<int32_t>(CEventLogDb::ParseTimeText(q.value(4).toString()));
            ++n;
        }
        return n;
    }
    int QueryOperators(int64_t from, int64_t to, OperatorLogEntry* out)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare("SELECT * FROM \"operaterdirect\" WHERE receiveTime>=? AND receiveTime<? ORDER BY id LIMIT ?");
        q.addBindValue(CEventLogDb::TimeText(from));
        q.addBindValue(CEventLogDb::TimeText(to));
        q.addBindValue(kLimit);
        q.exec();
        int n = 0;
        while (n < kLimit && q.next())
        {
            out[n].item->time = static_cast<int32_t>(CEventLogDb::ParseTimeText(q.value(1).toString()));
            std::snprintf(out[n].description, sizeof out[n].description, "%s", q.value(2).toString().toUtf8().constData());
            ++n;
        }
        return n;
    }
};
#endif

void Print(const char* what, double ours, double direct, int count)
{
    std::printf("%-34s %10.3f ms %10.3f ms %7.2f   (%d)\n", what, ours * 1000.0, direct * 1000.0,
                direct > 0 ? ours / direct : 0.0, count);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QString base = argc > 2 ? QString::fromLocal8Bit(argv[2])
                            : (QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath());
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 50;
    const std::string only = argc > 4 ? argv[4] : "";
    QTemporaryDir dir(base + "/bench_eventlog-XXXXXX");
    if (!dir.isValid())
    {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(base));
        return 1;
    }
#ifdef MIREO_BENCH_SQLITE_C
    const char* directName = "SQLite C interface";
#else
    const char* directName = "bare Qt Sql";
#endif
    std::printf("event log benchmark: %d alarm rows, %d operator rows, %d runs per query, in %s\n", rows, rows,
                repeats, qPrintable(dir.path()));
    std::printf("%-34s %13s %13s %7s\n", "", "CEventLogDb", directName, "ratio");

    CEventLogDb db;
    db.SetDatabasePath(dir.filePath("ProcessInfo.db"));
    db.SetUserSource([] { return QStringLiteral("bench"); });
    db.SetCleanupCheckInterval(3600 * 1000);   // no clean-up during the run
    db.Open();
    db.CreateTables();
    Direct direct(dir.filePath("Direct.db"));

    // Inserts: every row is its own statement and transaction, as the client writes them.
    const double insOurs = Seconds([&] {
        for (int i = 0; i < rows; ++i)
            db.InsertAlarm(Row(i));
    });
    const double insDirect = Seconds([&] {
        for (int i = 0; i < rows; ++i)
            direct.InsertAlarm(Row(i));
    });
    Print("insert alarm rows", insOurs, insDirect, rows);

    AlarmEventItem item{};
    OperatorLogEntry entry;
    entry.item = &item;
    std::snprintf(entry.description, sizeof entry.description, "%s", "Operator logged in from 127.0.0.1");
    const double opOurs = Seconds([&] {
        for (int i = 0; i < rows; ++i)
        {
            item.time = static_cast<int32_t>(kBase + i);
            db.InsertOperatorLog(entry);
        }
    });
    const double opDirect = Seconds([&] {
        for (int i = 0; i < rows; ++i)
            direct.InsertOperator(kBase + i, entry.description);
    });
    Print("insert operator rows", opOurs, opDirect, rows);

    // Queries: every form over windows at the table's end, middle and start (a window that
    // starts at or before the oldest row is the log page's default), as a table of ratios.
    struct Window
    {
        const char* name;
        int64_t from, to;
    };
    const Window windows[] = {
        {"last tenth", kBase + rows - rows / 10, kBase + rows},
        {"middle 1%", kBase + rows / 2, kBase + rows / 2 + rows / 100},
        {"oldest..all", kBase - 3600, kBase + rows + 3600},
        {"oldest..10%", kBase - 3600, kBase + rows / 10},
        {"oldest..1%", kBase, kBase + rows / 100},
    };
    // Each cell alternates single searches of both sides (so that both meet the same load) and
    // compares every row of every pair; its time is the median of its searches, the ratio that
    // of the medians (a search preempted by another process does not move it).
    std::vector<AlarmEventItem> out(kLimit);
    std::vector<AlarmEventItem> outDirect(kLimit);
    std::vector<AlarmEventItem> heads(kLimit);
    std::vector<AlarmEventItem> headsDirect(kLimit);
    std::vector<OperatorLogEntry> entries(kLimit);
    std::vector<OperatorLogEntry> entriesDirect(kLimit);
    for (int i = 0; i < kLimit; ++i)
    {
        entries[size_t(i)].item = &heads[size_t(i)];
        entriesDirect[size_t(i)].item = &headsDirect[size_t(i)];
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    };
    struct Cell
    {
        double ratio;
        std::string name;
    };
    std::vector<Cell> cells;
    int differing = 0;
    const int formCount = int(sizeof kForms / sizeof kForms[0]);
    std::printf("searches, median ms per search (ours / SQLite) and ratio, limit %d, %d pairs per cell:\n%-30s",
                kLimit, repeats, "filter \\ window");
    for (const Window& w : windows)
        std::printf(" | %-22s", w.name);
    std::printf("\n");
    for (int fi = 0; fi <= formCount; ++fi)
    {
        const bool operators = fi == formCount;   // the operator log's search as the last line
        const Form f = operators ? Form{"operator log", 0, -1, 19} : kForms[fi];
        std::printf("%-30s", f.name);
        for (const Window& w : windows)
        {
            if (!only.empty() && (std::string(f.name) + " / " + w.name).find(only) == std::string::npos)
            {
                std::printf(" | %-22s", "-");
                continue;
            }
            std::vector<double> ours;
            std::vector<double> theirs;
            bool same = true;
            for (int r = 0; r < repeats; ++r)
            {
                int nOurs = 0;
                int nDirect = 0;
                if (operators)
                {
                    ours.push_back(Seconds([&] {
                        OperatorLogQuery q;
                        q.startTime = w.from;
                        q.endTime = w.to;
                        q.limit = kLimit;
                        q.entries = entries.data();
                        nOurs = db.QueryOperatorLogs(q);
                    }));
                    theirs.push_back(Seconds([&] { nDirect = direct.QueryOperators(w.from, w.to, entriesDirect.data()); }));
                    same = same && nOurs == nDirect;
                    for (int i = 0; same && i < nOurs; ++i)
                        same = heads[size_t(i)].time == headsDirect[size_t(i)].time &&
                               std::strcmp(entries[size_t(i)].description, entriesDirect[size_t(i)].description) == 0;
                }
                else
                {
                    ours.push_back(Seconds([&] {
                        AlarmLogQuery q;
                        q.deviceId = f.dev;
                        q.channel = f.ch;
                        q.alarmType = f.type;
                        q.startTime = w.from;
                        q.endTime = w.to;
                        q.limit = kLimit;
                        q.items = out.data();
                        nOurs = db.QueryAlarms(q);
                    }));
                    theirs.push_back(Seconds([&] { nDirect = direct.Query(f, w.from, w.to, outDirect.data()); }));
                    same = same && nOurs == nDirect;
                    for (int i = 0; same && i < nOurs; ++i)
                        same = out[size_t(i)].deviceId == outDirect[size_t(i)].deviceId &&
                               out[size_t(i)].channel == outDirect[size_t(i)].channel &&
                               out[size_t(i)].alarmKind == outDirect[size_t(i)].alarmKind &&
                               out[size_t(i)].time == outDirect[size_t(i)].time;
                }
            }
            const double mOurs = median(ours);
            const double mTheirs = median(theirs);
            const double ratio = mTheirs > 0 ? mOurs / mTheirs : 0.0;
            cells.push_back(Cell{ratio, std::string(f.name) + " / " + w.name});
            differing += same ? 0 : 1;
            std::printf(" | %6.3f/%6.3f %5.2f%s", mOurs * 1000.0, mTheirs * 1000.0, ratio, same ? " " : "!");
        }
        std::printf("\n");
    }
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.ratio < b.ratio; });
    std::printf("search ratios over %zu window x filter cells: min %.2f median %.2f max %.2f; "
                "cells whose rows differ: %d (marked !)\n",
                cells.size(), cells.front().ratio, cells[cells.size() / 2].ratio, cells.back().ratio, differing);
    std::printf("highest cells:");
    for (size_t i = 0; i < 3 && i < cells.size(); ++i)
        std::printf(" %s %.2f;", cells[cells.size() - 1 - i].name.c_str(), cells[cells.size() - 1 - i].ratio);
    std::printf("\n");
    std::printf("insert figures are totals\n");

    db.StopCleanupThread();
    db.Close();
    return 0;
}

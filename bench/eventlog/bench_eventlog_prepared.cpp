// The log page's store work in one run, each against its baseline:
//  - inserts through CEventLogDb (statements prepared once per connection) against the same
//    inserts with the statement prepared anew for every row on a bare Qt connection;
//  - the page's time-window searches (a narrow window and the page's wide default window) with
//    the receiveTime index and, on the same database, with the index dropped. A window that
//    reaches back to the oldest row is read in id order whether or not the index exists.
//
//   bench_eventlog_prepared [rows=50000] [folder=/dev/shm or the temp folder] [repeats=20]
#include "store/EventLogDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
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

AlarmEventItem Row(int i)
{
    AlarmEventItem a{};
    a.deviceId = 1 + i % 8;
    a.channel = static_cast<uint8_t>(i % 4);
    a.alarmKind = static_cast<uint8_t>(i % 3 == 0 ? 3 : 1);
    a.time = static_cast<int32_t>(kBase + i);
    return a;
}

void Print(const char* what, double ours, double base, const char* unit)
{
    std::printf("%-44s %10.3f %s %10.3f %s %7.2f\n", what, ours, unit, base, unit, base > 0 ? ours / base : 0.0);
}

QString Plan(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QString out;
    while (q.next())
        out += (out.isEmpty() ? QString() : QStringLiteral("; ")) + q.value(3).toString();
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : (QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath());
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 20;
    QTemporaryDir dir(base + "/bench_eventlog_prepared-XXXXXX");
    if (!dir.isValid())
    {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(base));
        return 1;
    }
    std::printf("%d alarm rows, %d runs per search, in %s\n", rows, repeats, qPrintable(dir.path()));
    std::printf("%-44s %13s %13s %7s\n", "", "measured", "baseline", "ratio");

    CEventLogDb db;
    db.SetDatabasePath(dir.filePath("ProcessInfo.db"));
    db.SetUserSource([] { return QStringLiteral("bench"); });
    db.SetCleanupCheckInterval(3600 * 1000);
    db.Open();
    db.CreateTables();

    // Baseline: the same statement prepared for every row, on a connection of its own.
    QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("baseline"));
    plain.setDatabaseName(dir.filePath("Baseline.db"));
    plain.open();
    QSqlQuery(plain).exec("CREATE TABLE \"alarmbench\"(id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT NULL, "
                          "channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)");
    QSqlQuery(plain).exec("CREATE INDEX \"idx_alarmbench\" ON \"alarmbench\"(receiveTime)");

    // Alternating blocks, so that a change of the machine's load hits both sides alike.
    double ours = 0, perCall = 0;
    const int block = 1000;
    for (int at = 0; at < rows; at += block)
    {
        const int end = std::min(rows, at + block);
        ours += Seconds([&] {
            for (int i = at; i < end; ++i)
                db.InsertAlarm(Row(i));
        });
        perCall += Seconds([&] {
            for (int i = at; i < end; ++i)
            {
                const AlarmEventItem a = Row(i);
                QSqlQuery q(plain);
                q.prepare("INSERT INTO \"alarmbench\"(devID,channelNo,alarmType,receiveTime) VALUES(?,?,?,?)");
                q.addBindValue(a.deviceId);
                q.addBindValue(int(a.channel));
                q.addBindValue(int(a.alarmKind));
                q.addBindValue(CEventLogDb::TimeText(a.time));
                q.exec();
            }
        });
    }
    Print("insert, prepared once vs per row (s total)", ours, perCall, "s ");

    // The page's searches: motion alarms of one device, at most 200 rows.
    struct Window
    {
        const char* name;
        int64_t from, to;
    };
    const Window windows[] = {
        {"search, one hour of the last tenth", kBase + rows - rows / 10, kBase + rows - rows / 10 + 3600},
        {"search, the page's default window", 946684800 /* 2000-01-01 */, kBase + rows + 86400},
    };
    std::vector<AlarmEventItem> out(kLimit);
    auto search = [&](const Window& w) {
        int n = 0;
        const double s = Seconds([&] {
            for (int r = 0; r < repeats; ++r)
            {
                AlarmLogQuery q;
                q.deviceId = 3;
                q.alarmType = 1;
                q.startTime = w.from;
                q.endTime = w.to;
                q.limit = kLimit;
                q.items = out.data();
                n = db.QueryAlarms(q);
            }
        });
        return std::make_pair(s * 1000.0 / repeats, n);
    };
    QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
    side.setDatabaseName(dir.filePath("ProcessInfo.db"));
    side.open();
    const QString sql = QStringLiteral("SELECT * FROM \"alarmbench\" WHERE receiveTime>='a' AND receiveTime<'b' "
                                       "AND alarmType=1 AND devID=3 ORDER BY id LIMIT 200");
    std::printf("plan with the index:    %s\n", qPrintable(Plan(side, sql)));
    std::vector<std::pair<double, int>> indexed;
    for (const Window& w : windows)
        indexed.push_back(search(w));
    QSqlQuery(side).exec("DROP INDEX \"idx_alarmbench\"");
    std::printf("plan without the index: %s\n", qPrintable(Plan(side, sql)));
    for (size_t i = 0; i < std::size(windows); ++i)
    {
        const auto scan = search(windows[i]);
        if (scan.second != indexed[i].second)
            std::printf("  (row counts differ: %d and %d)\n", indexed[i].second, scan.second);
        char label[96];
        std::snprintf(label, sizeof label, "%s (%d rows, ms)", windows[i].name, scan.second);
        Print(label, indexed[i].first, scan.first, "ms");
    }

    side.close();
    plain.close();
    side = QSqlDatabase();
    plain = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    QSqlDatabase::removeDatabase(QStringLiteral("baseline"));
    db.StopCleanupThread();
    db.Close();
    return 0;
}

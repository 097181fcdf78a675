// Fills StoryageInfo.db with N manual recordings of one channel (one a minute) and runs local
// searches of windows holding 1, 50 and 320 rows through CRecordFileIndex::Query, next to the same
// bound SELECT run directly on SQLite through Qt Sql (no file checks, no entries); prints the median
// and the 99th percentile of both and their ratio.
//
//   bench_record_index [rows=100000] [folder=/dev/shm or the temp folder] [repeats=300]

#include "store/RecordFileIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Row i spans kBase + i * 60 to kBase + i * 60 + 59, so row 2 runs from 1700000120 to 1700000179.
// Neighbouring rows never overlap, which lets a window be chosen to hit an exact number of rows.
constexpr int32_t kBase = 1700000000;
constexpr int kFiles = 320;  // the rows name these files in turn, so every search meets existing files

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The floor of 1000 keeps the range of start rows valid for the widest window: 1000 - 320 - 1
    // = 679. Text that is no number reads as 0 and ends up at the floor too.
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                               : QDir::tempPath());
    const int repeats = argc > 3 ? std::max(10, std::atoi(argv[3])) : 300;
    QTemporaryDir dir(base + QStringLiteral("/bench_record_index-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no scratch folder under %s\n", qPrintable(base));
        return 1;
    }
    std::vector<QString> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(dir.filePath(QStringLiteral("rec_%1.avi").arg(i)));
        QFile f(files.back());
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    const QString dbPath = dir.filePath(QStringLiteral("StoryageInfo.db"));

    RecordIndexEnv env;
    env.databasePath = dbPath;
    // Constructed before the fill because main itself never creates ManualRecord, which the INSERT
    // needs.
    CRecordFileIndex index(env);
    {
        // Rows go in through a connection of their own, in one transaction.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(dbPath);
        db.open();
        // Without the transaction SQLite would commit each INSERT separately, making a large fill
        // very slow.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,fileSize,"
                                 "fileDriver,filePath) VALUES(3,'10.0.0.1',1,?,?,4,100,'/',?)"));
        for (int i = 0; i < rows; ++i) {
            q.addBindValue(kBase + i * 60);
            q.addBindValue(kBase + i * 60 + 59);
            // Any 320 consecutive rows name 320 different files, so even the widest window repeats
            // none.
            q.addBindValue(files[static_cast<size_t>(i % kFiles)]);
            q.exec();
        }
        db.commit();
    }
    // The block has ended by now, so db and q are gone; Qt requires that nothing still uses a
    // connection when it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    QSqlDatabase direct = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
    direct.setDatabaseName(dbPath);
    direct.open();

    std::printf("record index search, %d rows, %d searches per window (folder %s)\n", rows, repeats,
                qPrintable(base));
    std::printf("| rows in window | Query median | Query p99 | SELECT median | SELECT p99 | ratio of medians |\n");
    std::printf("|---|---|---|---|---|---|\n");
    // The fixed seed makes runs with the same arguments draw the same windows.
    std::mt19937 rng(7);
    std::vector<KX_Record_File_Info> out(320);
    for (int window : {1, 50, 320}) {
        std::vector<double> viaIndex, viaSql;
        // The last row of a window is at most rows - 2, so every window has a stored row on either
        // side and is never cut short.
        std::uniform_int_distribution<int> pick(1, rows - window - 1);
        for (int r = 0; r < repeats; ++r) {
            const int first = pick(rng);
            KX_Record_Query_Info cond{};
            cond.DeviceId = 3;
            cond.Channel = 1;
            cond.RecordType = 4;
            // Overlaps rows first .. first + window - 1 only.
            cond.StartTime = kBase + first * 60 + 1;
            // With first = 10 and window = 50 the search runs from kBase + 601 to kBase + 3570.
            // Row 9 ends at 599 and row 60 starts at 3600, so exactly rows 10 to 59 match.
            cond.EndTime = kBase + (first + window - 1) * 60 + 30;
            cond.MaxCount = 320;
            auto t0 = std::chrono::steady_clock::now();
            const int n = index.Query(cond, out.data(), 320);
            auto t1 = std::chrono::steady_clock::now();
            // Preparing, binding and fetching all fall inside the SELECT's time, as the statement
            // is built anew for each search.
            QSqlQuery q(direct);
            q.prepare(QStringLiteral("SELECT id,devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,"
                                     "filePath FROM ManualRecord WHERE devID = ? AND channelNo = ? AND recordType = ? "
                                     "AND startTime <= ? AND endTime >= ? ORDER BY id LIMIT ?"));
            q.addBindValue(3);
            q.addBindValue(1);
            q.addBindValue(4);
            // The end of the window is bound first: a row overlaps when it starts no later than
            // the window's end and ends no earlier than its start.
            q.addBindValue(cond.EndTime);
            q.addBindValue(cond.StartTime);
            q.addBindValue(320);
            q.exec();
            int m = 0;
            while (q.next())
                m += q.value(9).toString().isEmpty() ? 0 : 1;
            auto t2 = std::chrono::steady_clock::now();
            // Times are kept only if both sides found the whole window; otherwise they would
            // compare different amounts of work.
            if (n != window || m != window) {
                std::fprintf(stderr, "window %d: index %d rows, SELECT %d rows\n", window, n, m);
                return 1;
            }
            viaIndex.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            viaSql.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        const double mi = Percentile(viaIndex, 0.5), ms = Percentile(viaSql, 0.5);
        std::printf("| %d | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.2f |\n", window, mi, Percentile(viaIndex, 0.99),
                    ms, Percentile(viaSql, 0.99), ms > 0 ? mi / ms : 0.0);
    }
    direct.close();
    // The handle must let go of the connection before removeDatabase, as with the fill connection.
    direct = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("direct"));
    return 0;
}

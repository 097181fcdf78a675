// The local record index (StoryageInfo.db): the three tables, searches by time window with rows of
// vanished files dropped, bound values (quotes, non-ASCII paths), the caller's capacity, the
// clean-up of the oldest manual recordings with an injected free-space check, rows and links
// outside the record folder, unremovable files, and several threads at once.

#include "store/RecordFileIndex.h"

#include "core/ToolFunction.h"
#include "platform/os/DiskSpace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Ten hours of 3600 seconds. Tests state other times as offsets from it, so 09:30 is kTen - 1800 =
// 34200.
constexpr int32_t kTen = 36000;

// Polls every 5 ms on the calling thread, so the predicate has to read state that another thread
// may be changing, such as an atomic or a method of the index. The predicate is tried before the
// clock, so a condition that already holds returns true without a sleep. A condition that stays
// false gives false after the timeout instead of hanging the run.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}  // 10:00 on the first day, as seconds; the index compares integers

// Runs the index on a real SQLite file and real folders inside a temporary directory, while the
// space limit, the free-space check, file removal, the mailbox and the clock are lambdas over the
// members below. A test steers a clean-up by setting those members before StartCleanup and reads
// the recorded calls afterwards.
class RecordFileIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("rec")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("other")));
        m_recFolder = m_dir.filePath(QStringLiteral("rec"));
        RecordIndexEnv env;
        env.databasePath = m_dir.filePath(QStringLiteral("StoryageInfo.db"));
        // Handed over as a callback, like the limit below it, so the index asks for the folder
        // when it needs it. The lambda reads m_recFolder, which must therefore be set before the
        // index uses it.
        env.recordFolder = [this] { return m_recFolder; };
        env.miniLimitMiB = [this] { return m_limitSetting.load(); };
        // Answers -2 for the first m_passesShort calls and 0 from then on. With m_passesShort = 0
        // the first call raises the counter to 1, and 1 > 0 reports enough space; with the default
        // 1000 the first thousand calls report a shortage. The limit is noted before the answer,
        // so m_limitsSeen has one item per check.
        env.checkFreeSpace = [this](const QString&, uint64_t limit) {
            m_limitsSeen.push_back(limit);
            return ++m_spaceChecks > m_passesShort ? 0 : -2;
        };
        // A path in m_locked is refused as if the system would not delete it. The match is on the
        // exact string, so a test must lock the same spelling that it stores in the row.
        env.removeFile = [this](const QString& path) {
            if (m_locked.count(path))
                return false;
            return QFile::remove(path);
        };
        env.postMailbox = [this](const Inner_Msg_t& m) { m_posted.push_back(m); };
        // A fixed time lets the mailbox test compare the time stamp exactly.
        env.clock = [] { return int64_t(1700000000); };
        m_index.reset(new CRecordFileIndex(env));
    }
    // The callbacks use members declared after m_index, and members are destroyed in reverse
    // order, so those would go first. Resetting the index here ends its use of them while they
    // still exist.
    void TearDown() override { m_index.reset(); }

    // Creates missing parent folders and writes four bytes. Most rows need a real file behind
    // them, because a search drops rows whose file is gone. The returned string is the spelling to
    // put into the row.
    QString MakeFile(const QString& relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        return path;
    }
    // The defaults describe a manual recording of device 3, channel 1, and match those of Cond, so
    // an entry and a search built with defaults meet. The structure is zeroed first, which ends
    // the shorter texts copied in below. The path goes in as UTF-8, cut at 255 bytes.
    static KX_Record_File_Info Entry(const QString& path, int32_t start, int32_t end, int type = 4, int picture = 0,
                                     int32_t dev = 3, int ch = 1)
    {
        KX_Record_File_Info e;
        std::memset(&e, 0, sizeof e);
        e.DeviceId = dev;
        e.Channel = static_cast<uint8_t>(ch);
        e.StartTime = start;
        e.EndTime = end;
        e.RecordType = static_cast<uint8_t>(type);
        e.PictureFlag = static_cast<uint8_t>(picture);
        e.FileSize = 12;
        const QByteArray p = path.toUtf8();
        std::memcpy(e.FileName, p.constData(), std::min<size_t>(p.size(), 255));
        // Eight characters without a terminator; the zeroed bytes behind them end the text. The
        // overlap test uses this value to show that a search leaves the field empty.
        std::memcpy(e.AdapterData, "10.0.0.9", 8);
        return e;
    }
    // Device, channel, type and picture flag have the same defaults as in Entry. The default
    // maximum of 320 is well above what the tests store per search.
    static KX_Record_Query_Info Cond(int32_t start, int32_t end, int type = 4, int picture = 0, int max = 320,
                                     int32_t dev = 3, int ch = 1)
    {
        KX_Record_Query_Info q{};
        q.PictureFlag = static_cast<uint8_t>(picture);
        q.DeviceId = dev;
        q.Channel = ch;
        q.StartTime = start;
        q.EndTime = end;
        q.RecordType = type;
        q.MaxCount = max;
        q.LocalSearch = 1;
        return q;
    }
    // Allocates room for at least one entry, then shrinks the vector to the number Query reported.
    // A negative result also becomes an empty vector, so pass result when a failure must be told
    // from a search without hits.
    std::vector<KX_Record_File_Info> Search(const KX_Record_Query_Info& q, int* result = nullptr)
    {
        std::vector<KX_Record_File_Info> out(static_cast<size_t>(std::max(q.MaxCount, 1)));
        const int n = m_index->Query(q, out.data(), q.MaxCount);
        if (result)
            *result = n;
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return out;
    }
    // Counts rows by asking the database object for the drive that holds the temporary directory,
    // without going through Query. The limit of 100000 is far above what a test inserts, so the
    // return value serves as the full count.
    int Rows(int kind)
    {
        std::vector<KX_Record_File_Info> rows;
        return m_index->Db().QueryByDrive(OsMountPoint(m_dir.path()), &rows, 100000, kind);
    }

    QTemporaryDir m_dir;
    QString m_recFolder;
    std::unique_ptr<CRecordFileIndex> m_index;
    // Atomic, like the check counter, because a clean-up started without waiting may still use the
    // callbacks while the test goes on.
    std::atomic<int> m_limitSetting{50};
    std::atomic<int> m_spaceChecks{0};
    int m_passesShort = 1000;  // free-space checks that report "not enough" before "enough"
    std::vector<uint64_t> m_limitsSeen;
    std::set<QString> m_locked;
    std::vector<Inner_Msg_t> m_posted;
};

// SQLite keeps the text of the CREATE statement in sqlite_master, so comparing it with
// CreateStatement shows that the table on disk was made by that very text. A changed column or
// even different spacing fails the test.
TEST_F(RecordFileIndexTest, SchemaHasThreeTablesCreatedByTheExactStatement)
{
    EXPECT_EQ(m_index->Db().Tables(),
              (QStringList{QStringLiteral("ManualRecord"), QStringLiteral("Picture"), QStringLiteral("TimeRecord")}));
    {
        // A second connection to the same file needs a name of its own, since the index has its
        // own connection. The inner block destroys the query and the database object before
        // removeDatabase, which Qt requires; otherwise the connection would still be in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema-check"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("StoryageInfo.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'TimeRecord'")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), CStoryageInfoDb::CreateStatement(CStoryageInfoDb::kTimeRecord));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("schema-check"));
    EXPECT_TRUE(CStoryageInfoDb::CreateStatement(0).startsWith(
        QStringLiteral("CREATE TABLE ManualRecord (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT NULL, ")));
}

// Where an entry goes, by its picture flag and record type.
TEST_F(RecordFileIndexTest, EntriesGoToTheTableOfTheirKind)
{
    // The picture flag decides first: type 4 goes to ManualRecord with flag 0 but to Picture with
    // flag 1. Without the flag, types 3 and 0 both land in TimeRecord.
    struct Case {
        int type;
        int picture;
        int table;
    } cases[] = {{4, 0, CStoryageInfoDb::kManualRecord}, {3, 0, CStoryageInfoDb::kTimeRecord},
                 {0, 0, CStoryageInfoDb::kTimeRecord}, {4, 1, CStoryageInfoDb::kPicture},
                 {25, 1, CStoryageInfoDb::kPicture}};
    int i = 0;
    for (const Case& c : cases) {
        const QString path = MakeFile(QStringLiteral("rec/k%1.avi").arg(i++));
        // Taken anew for each case, because TimeRecord and Picture are the target twice and
        // already hold a row the second time.
        const int before = Rows(c.table);
        ASSERT_TRUE(m_index->Insert(Entry(path, kTen, kTen + 60, c.type, c.picture)));
        EXPECT_EQ(Rows(c.table), before + 1) << "type " << c.type << " picture " << c.picture;
        // Found again by a search of the same kind.
        const auto found = Search(Cond(kTen, kTen + 10, c.type, c.picture));
        // The last hit is examined, since an earlier case may have left a row with the same times
        // in the same table.
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(QString::fromUtf8(found.back().FileName), path);
        EXPECT_EQ(found.back().LocalFlag, 1);
        EXPECT_EQ(found.back().PictureFlag, c.picture);
        EXPECT_EQ(found.back().RecordType, c.type);
    }
}

TEST_F(RecordFileIndexTest, SearchFindsFilesOverlappingTheWindow)
{
    const QString a = MakeFile(QStringLiteral("rec/a.avi"));
    const QString b = MakeFile(QStringLiteral("rec/b.avi"));
    const QString c = MakeFile(QStringLiteral("rec/c.avi"));
    const QString other = MakeFile(QStringLiteral("rec/d.avi"));
    m_index->Insert(Entry(a, kTen - 1800, kTen + 900));       // 09:30-10:15
    m_index->Insert(Entry(b, kTen + 3000, kTen + 5400));      // 10:50-11:30
    m_index->Insert(Entry(c, kTen - 3600, kTen - 60));        // ends 09:59
    m_index->Insert(Entry(other, kTen, kTen + 60, 4, 0, 3, 2));  // another channel
    // The window is 36000 to 39600. The first file, 34200 to 36900, reaches in from before; the
    // second, 39000 to 41400, runs out past the end; the third stops at 35940 and misses it by a
    // minute. Stored times come back whole, not clipped to the window.
    const auto found = Search(Cond(kTen, kTen + 3600));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(QString::fromUtf8(found[0].FileName), a);
    EXPECT_EQ(QString::fromUtf8(found[1].FileName), b);
    EXPECT_EQ(found[0].DeviceId, 3);
    EXPECT_EQ(found[0].Channel, 1);
    EXPECT_EQ(found[0].StartTime, kTen - 1800);
    EXPECT_EQ(found[0].EndTime, kTen + 900);
    EXPECT_EQ(found[0].FileSize, 12);
    // Nothing but the read fields: the address is written, never read back.
    EXPECT_EQ(found[0].AdapterData[0], 0);
}

// The file is deleted behind the index's back, so its row stays until a search meets it. The row
// count comes after the search, because it is the search that removes the stale row from the table
// as well as from the result.
TEST_F(RecordFileIndexTest, RowsOfVanishedFilesAreDroppedFromTheSearchedTable)
{
    const QString gone = MakeFile(QStringLiteral("rec/gone.avi"));
    const QString kept = MakeFile(QStringLiteral("rec/kept.avi"));
    m_index->Insert(Entry(gone, kTen, kTen + 60));
    m_index->Insert(Entry(kept, kTen + 60, kTen + 120));
    ASSERT_TRUE(QFile::remove(gone));
    const auto found = Search(Cond(kTen, kTen + 3600));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(found[0].FileName), kept);
    EXPECT_EQ(Rows(CStoryageInfoDb::kManualRecord), 1);
}

// Pasted into the SQL text, this name would end the string early and could drop a table. As a
// bound value it is plain data: the path returns unchanged and three tables remain.
TEST_F(RecordFileIndexTest, QuotesAndNonAsciiPathsAreStoredAsGiven)
{
    const QString path = MakeFile(QString::fromUtf8("rec/it's \"x\"; DROP TABLE Picture; -- 录像.avi"));
    ASSERT_TRUE(m_index->Insert(Entry(path, kTen, kTen + 60)));
    const auto found = Search(Cond(kTen, kTen + 60));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(found[0].FileName), path);
    EXPECT_EQ(m_index->Db().Tables().size(), 3);
}

// Two limits apply, MaxCount in the query and the capacity argument, and the smaller one wins: 320
// against 2 gives 2, and 3 against 4 gives 3. The buffer is filled with 0x77 bytes, so an entry
// that was not written still shows 0x77777777 as its device id.
TEST_F(RecordFileIndexTest, SearchNeverWritesPastTheCapacity)
{
    for (int i = 0; i < 5; ++i)
        m_index->Insert(Entry(MakeFile(QStringLiteral("rec/cap%1.avi").arg(i)), kTen + i, kTen + 60));
    std::vector<KX_Record_File_Info> out(4);
    std::memset(out.data(), 0x77, sizeof(KX_Record_File_Info) * out.size());
    EXPECT_EQ(m_index->Query(Cond(kTen, kTen + 60, 4, 0, 320), out.data(), 2), 2);
    EXPECT_EQ(out[2].DeviceId, 0x77777777);
    EXPECT_EQ(m_index->Query(Cond(kTen, kTen + 60, 4, 0, 3), out.data(), 4), 3);
    EXPECT_EQ(out[3].DeviceId, 0x77777777);
}

// One pass takes ten rows, oldest start time first. Starts lie 60 seconds apart, so files 0 to 9
// go and 15 rows remain. The results are read directly after StartCleanup, which works because the
// second argument true makes the call return with the work done.
TEST_F(RecordFileIndexTest, CleanupRemovesTheOldestTenWhenOnePassMakesRoom)
{
    std::vector<QString> files;
    for (int i = 0; i < 25; ++i) {
        files.push_back(MakeFile(QStringLiteral("rec/m%1.avi").arg(i, 2, 10, QLatin1Char('0'))));
        m_index->Insert(Entry(files.back(), kTen + i * 60, kTen + i * 60 + 59));
    }
    m_passesShort = 0;  // enough space after the first pass
    m_index->StartCleanup(1, true);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(QFileInfo::exists(files[static_cast<size_t>(i)]), i >= 10) << i;
    EXPECT_EQ(Rows(CStoryageInfoDb::kManualRecord), 15);
    EXPECT_FALSE(m_index->CleanupRunning());
}

TEST_F(RecordFileIndexTest, CleanupGoesOnWhileShortOfSpaceAndEndsWhenNothingIsLeft)
{
    for (int i = 0; i < 25; ++i)
        m_index->Insert(Entry(MakeFile(QStringLiteral("rec/n%1.avi").arg(i)), kTen + i, kTen + 60));
    // With false the call may return while the clean-up is still at work, so the test has to wait
    // before it counts rows. Space stays short through the default m_passesShort, and the work
    // ends because the 25 rows run out.
    m_index->StartCleanup(0, false);
    ASSERT_TRUE(WaitFor([this] { return !m_index->CleanupRunning(); }));
    EXPECT_EQ(Rows(CStoryageInfoDb::kManualRecord), 0);
    EXPECT_EQ(m_spaceChecks.load(), 3);  // passes of 10, 10 and 5
}

// The space check would report a shortage here, yet it is not asked: the check follows a pass that
// removed something, and there is nothing to remove.
TEST_F(RecordFileIndexTest, CleanupWithoutRowsEndsAtOnce)
{
    m_index->StartCleanup(1, true);
    EXPECT_EQ(m_spaceChecks.load(), 0);
    EXPECT_FALSE(m_index->CleanupRunning());
}

// A setting of 0 reaches the free-space check as 1. A row is needed, because without one the check
// would not be called and no limit would be recorded.
TEST_F(RecordFileIndexTest, LimitZeroCountsAsOneMegabyte)
{
    m_limitSetting = 0;
    m_passesShort = 0;
    m_index->Insert(Entry(MakeFile(QStringLiteral("rec/z.avi")), kTen, kTen + 60));
    m_index->StartCleanup(1, true);
    ASSERT_EQ(m_limitsSeen.size(), 1u);
    EXPECT_EQ(m_limitsSeen[0], 1u);
}

// Four rows, of which one names a file that truly lies in the record folder. The dotted path and
// the link both begin with the folder's name, so comparing the start of the string would accept
// them; the real location decides. Kept files also keep their rows, which leaves three, and the
// clean-up ends although space is still short.
TEST_F(RecordFileIndexTest, CleanupKeepsFilesOutsideTheRecordFolder)
{
    const QString outside = MakeFile(QStringLiteral("other/keep.avi"));
    // The row holds this spelling with the dots, while the file itself is created by its direct
    // path on the next line.
    const QString viaDots = m_recFolder + QStringLiteral("/../other/dots.avi");
    MakeFile(QStringLiteral("other/dots.avi"));
    const QString link = m_recFolder + QStringLiteral("/link.avi");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString inside = MakeFile(QStringLiteral("rec/old.avi"));
    m_index->Insert(Entry(outside, kTen, kTen + 60));
    m_index->Insert(Entry(viaDots, kTen, kTen + 60));
    m_index->Insert(Entry(link, kTen, kTen + 60));
    m_index->Insert(Entry(inside, kTen, kTen + 60));
    m_index->StartCleanup(1, true);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("other/dots.avi"))));
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_EQ(Rows(CStoryageInfoDb::kManualRecord), 3);
    // Pictures and timed recordings are never cleaned.
}

// A refused removal does not stop the pass, so the other file still goes. The locked file's row
// stays, which keeps the index in step with the disk. Since space remains short, a loop that went
// on regardless would meet the same row again and again.
TEST_F(RecordFileIndexTest, AnUnremovableFileKeepsItsRow)
{
    const QString locked = MakeFile(QStringLiteral("rec/locked.avi"));
    const QString free1 = MakeFile(QStringLiteral("rec/free.avi"));
    m_locked.insert(locked);
    m_index->Insert(Entry(locked, kTen, kTen + 60));
    m_index->Insert(Entry(free1, kTen, kTen + 60));
    m_index->StartCleanup(1, true);  // second pass removes nothing: the request ends
    EXPECT_TRUE(QFileInfo::exists(locked));
    EXPECT_FALSE(QFileInfo::exists(free1));
    EXPECT_EQ(Rows(CStoryageInfoDb::kManualRecord), 1);
    EXPECT_FALSE(m_index->CleanupRunning());
}

// The threads share the index and one file but use a channel each, so their rows can be counted
// apart. The last entry runs from 36039 to 36049, inside the window that ends at 36100, so 40 hits
// per channel mean no insert was lost. It also shows that one path may have many rows.
TEST_F(RecordFileIndexTest, ThreeThreadsInsertAndSearchAtOnce)
{
    const QString file = MakeFile(QStringLiteral("rec/shared.avi"));
    std::atomic<int> failures{0};
    auto worker = [&](int ch) {
        for (int i = 0; i < 40; ++i) {
            if (!m_index->Insert(Entry(file, kTen + i, kTen + i + 10, 3, 0, 3, ch)))
                ++failures;
            // Each round has its own buffer, so the index and the atomic counter are the shared
            // objects. Failures are counted here and asserted after the joins.
            std::vector<KX_Record_File_Info> out(320);
            if (m_index->Query(Cond(kTen, kTen + 100, 3, 0, 320, 3, ch), out.data(), 320) < 0)
                ++failures;
        }
    };
    std::thread t1(worker, 1), t2(worker, 2), t3(worker, 3);
    t1.join();
    t2.join();
    t3.join();
    EXPECT_EQ(failures.load(), 0);
    for (int ch = 1; ch <= 3; ++ch)
        EXPECT_EQ(Search(Cond(kTen, kTen + 100, 3, 0, 320, 3, ch)).size(), 40u) << ch;
}

// The message carries its time stamp and text at fixed byte offsets, which readers of the mailbox
// depend on. The Chinese characters show that the text travels as UTF-8.
TEST_F(RecordFileIndexTest, OperatorLogGoesToTheMailbox)
{
    m_index->PostOperatorLog(QString::fromUtf8("清理 done"));
    ASSERT_EQ(m_posted.size(), 1u);
    EXPECT_EQ(m_posted[0].command, LogicCmd::NtfEventLog);
    EXPECT_EQ(m_posted[0].kind, MSG_NOTIFY);
    EXPECT_EQ(m_posted[0].Word(20), 10);
    EXPECT_EQ(m_posted[0].UWord(44), 1700000000u);
    EXPECT_EQ(QString::fromUtf8(m_posted[0].Text(64)), QString::fromUtf8("清理 done"));
}

// An environment with no path and no callbacks must still give an object that can be called. The
// -1 sets a missing database apart from a search without hits, which gives 0.
TEST(RecordFileIndexDb, AnIndexWithoutDatabaseAnswersMinusOne)
{
    RecordIndexEnv env;
    CRecordFileIndex index(env);
    KX_Record_File_Info out[2];
    KX_Record_Query_Info q{};
    q.MaxCount = 2;
    EXPECT_EQ(index.Query(q, out, 2), -1);
    EXPECT_FALSE(index.Insert(out[0]));
}

}  // namespace

namespace {

// The drive of a file is the mount point of the file system that holds it (or would hold it).
TEST(RecordFileIndexDrive, MountPointOfPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mount = OsMountPoint(dir.path());
    ASSERT_FALSE(mount.isEmpty());
    // The canonical path is compared because the temporary directory may be reached through a
    // symbolic link.
    EXPECT_TRUE(QFileInfo(dir.path()).canonicalFilePath().startsWith(mount));
    // Neither the file nor its folders exist, yet the drive is known, so it can be asked for
    // before a recording is written. The next check climbs out of the folder and back in, which
    // must not change the answer.
    EXPECT_EQ(OsMountPoint(dir.filePath(QStringLiteral("not/yet/there.avi"))), mount);
    EXPECT_EQ(OsMountPoint(dir.path() + QStringLiteral("/../") + QFileInfo(dir.path()).fileName()), mount);
    EXPECT_EQ(OsMountPoint(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(OsMountPoint(QString()), QString());
    // The Linux drive letter helper has nothing to say about such paths.
    EXPECT_EQ(GetDriveName(dir.path()), QString());
}

// Where the mount table cannot tell (a chroot), the file system's root is found by device ids:
// the folder returned holds the path, lies on its device, and its parent does not.
TEST(RecordFileIndexDrive, MountPointByDeviceIsTheTopOfThePathsFileSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Links are resolved first, since the checks below compare path text and climb to the parent
    // folder.
    const QString path = QFileInfo(dir.path()).canonicalFilePath();
    for (const QString& p : {path, QStringLiteral("/")}) {
        SCOPED_TRACE(p.toStdString());
        const QString mount = OsMountPointByDevice(p);
        ASSERT_FALSE(mount.isEmpty());
        // The slash is added so that a mount point /data would not pass for /database. The root
        // already ends in a slash and is used as it is.
        EXPECT_TRUE(p == mount || p.startsWith(mount == QLatin1String("/") ? mount : mount + QLatin1Char('/')));
        struct stat a {}, b {}, up {};
        ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &a), 0);
        ASSERT_EQ(::stat(QFile::encodeName(mount).constData(), &b), 0);
        EXPECT_EQ(a.st_dev, b.st_dev);
        // The parent of the root is the root itself, so there is nothing above it to compare and
        // the device check is skipped.
        const QString parent = QFileInfo(mount).absolutePath();
        if (parent != mount) {
            ASSERT_EQ(::stat(QFile::encodeName(parent).constData(), &up), 0);
            EXPECT_NE(up.st_dev, b.st_dev) << "the parent " << parent.toStdString() << " is on the same device";
        }
    }
    // This lookup needs an existing path to read a device id from, so a missing one gives an empty
    // string, where OsMountPoint above still finds an answer.
    EXPECT_EQ(OsMountPointByDevice(path + QStringLiteral("/not/there")), QString());
    EXPECT_EQ(OsMountPointByDevice(QString()), QString());
}

}  // namespace

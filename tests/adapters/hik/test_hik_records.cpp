// HikAdapter's record search, playback and download over the simulated devices.
#include "HikTestSet.h"
#include "TestSource.h"

#include "platform/hcnetsdk/HikStreamHeader.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

using namespace hiktest;

namespace {

// Drives record search, playback and download against the simulated devices, and checks both what
// the callbacks report and which NET_DVR_ calls are made. Results arrive while the test waits, so
// SearchResult and Progress guard their data with a mutex and the tests poll them with WaitFor.
// The objects passed as user pointers must outlive the operation that reports to them. A playback
// or download handle of 0 means refusal. A download that ends by itself reports -1 as its last
// position, while one stopped by the user reports no -1.
const ::testing::Environment* const g_hikRecordsEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

// Collects the one callback of a search. The callback sets done last and under the lock, so a test
// that has seen Done() return true may read count and files without locking.
struct SearchResult {
    std::mutex mutex;
    bool done = false;
    // Starts at -2 because 0 and -1 are both real answers: nothing found, and refused by the
    // device.
    int32_t count = -2;
    std::vector<KX_Record_File_Info> files;
    static void OnResult(KX_Record_File_Info* files, int32_t count, void* user)
    {
        auto* self = static_cast<SearchResult*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->count = count;
        // The count is -1 on a refusal, which must not be used as an array length. The files are
        // copied because the test reads them after the callback has returned.
        if (count > 0)
            self->files.assign(files, files + count);
        self->done = true;
    }
    bool Done()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

// Builds a query from local times written as text. The struct is zeroed first, so fields not set
// here are 0.
KX_Record_Query_Info Query(int32_t login, int channel, const char* from, const char* to, int32_t type)
{
    KX_Record_Query_Info q{};
    q.LoginHandle = login;
    // An arbitrary mark: the search test expects 77 back in the files found.
    q.DeviceId = 77;
    q.Channel = channel;
    q.StartTime = int32_t(devsim::ParseLocalTime(from));
    q.EndTime = int32_t(devsim::ParseLocalTime(to));
    q.RecordType = type;
    return q;
}

// Starts a search and waits for its callback. False means that it was never taken or never
// reported; a refusal by the device still gives true, with a count of -1 in r.
bool Search(const KX_Record_Query_Info& q, SearchResult* r)
{
    int32_t rc = -1;
    // A search still running refuses the next one: ask again until it is taken.
    if (!WaitFor([&] { return (rc = Zelk_QueryRecrodFile(const_cast<KX_Record_Query_Info*>(&q), &SearchResult::OnResult,
                                                         r)) == 0; }))
        return false;
    return WaitFor([&] { return r->Done(); });
}

// Makes the file record a client would pass back from a search, with just a name and a size. Times
// stay 0 unless the caller sets them, as the seek test does.
KX_Record_File_Info FileNamed(const char* name, int32_t size)
{
    KX_Record_File_Info f{};
    // snprintf cuts a name that is too long and still ends it with a zero.
    std::snprintf(f.FileName, sizeof f.FileName, "%s", name);
    f.FileSize = size;
    return f;
}

}  // namespace

TEST_F(DvrSessionTest, SearchReportsAtMostSixtyWithTheClientsTypes)
{
    SearchResult all;
    ASSERT_TRUE(Search(Query(m_login, 0, "2026-03-01 00:00:00", "2026-03-02 00:00:00", 0), &all));
    // The files last one minute each from midnight, so the 60th, files[59], starts at 00:59 and
    // the other 15 are dropped.
    ASSERT_EQ(all.count, 60) << "75 files, the first 60";
    EXPECT_EQ(all.files[0].DeviceId, 77);
    EXPECT_EQ(all.files[0].Channel, 0);
    EXPECT_EQ(all.files[0].RecordType, 3) << "scheduled";
    EXPECT_EQ(all.files[0].StartTime, int32_t(devsim::ParseLocalTime("2026-03-01 00:00:00")));
    EXPECT_EQ(all.files[0].EndTime, int32_t(devsim::ParseLocalTime("2026-03-01 00:01:00")));
    EXPECT_EQ(all.files[59].StartTime, int32_t(devsim::ParseLocalTime("2026-03-01 00:59:00")));
    EXPECT_STREQ(all.files[0].FileName, "ch00_20260301000000.rec");
    // One minute at 64 KB a second gives 3840.
    EXPECT_EQ(all.files[0].FileSize, 60 * 64) << "in KB";
    // The record type is the last argument of the find, so the text from the last comma on is
    // compared.
    EXPECT_EQ(CallsOf("NET_DVR_FindFile").back().substr(CallsOf("NET_DVR_FindFile").back().rfind(',')), ",255)")
        << "record type 0 asks for all types";
    // The search ends its find on its own thread after the last result.
    EXPECT_TRUE(WaitFor([&] { return !CallsOf("NET_DVR_FindClose_V30").empty(); }));
    // Waiting for the first close and then counting shows that the find was closed, and not twice.
    EXPECT_EQ(CallsOf("NET_DVR_FindClose_V30").size(), 1u);

    // Record types asked for and reported (channel 1 holds one file of each maker type 1, 2, 3, 6).
    struct Case {
        int32_t asked;
        uint32_t sdkType;
        std::vector<uint8_t> reported;
    } cases[] = {
        {0, 255, {2, 255, 1, 4}}, {1, 3, {1}}, {2, 1, {2}}, {3, 0, {}}, {4, 6, {4}}, {9, 255, {2, 255, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        int from = HCNetSim_CallCount();
        SearchResult r;
        ASSERT_TRUE(Search(Query(m_login, 1, "2026-03-01 00:00:00", "2026-03-02 00:00:00", c.asked), &r));
        auto finds = CallsOf("NET_DVR_FindFile", from);
        ASSERT_EQ(finds.size(), 1u);
        EXPECT_EQ(finds[0].substr(finds[0].rfind(',') + 1), std::to_string(c.sdkType) + ")");
        std::vector<uint8_t> types;
        for (auto& f : r.files)
            types.push_back(f.RecordType);
        // Compares the order as well as the types, so the files must arrive in the order the
        // device lists them.
        EXPECT_EQ(types, c.reported);
        EXPECT_EQ(r.count, int32_t(c.reported.size()));
    }

    // A search the device refuses (no such channel) reports -1.
    SearchResult bad;
    // Search() itself succeeds here: a refusal still has to reach the callback, or a client would
    // wait for ever.
    ASSERT_TRUE(Search(Query(m_login, 40, "2026-03-01 00:00:00", "2026-03-02 00:00:00", 0), &bad));
    EXPECT_EQ(bad.count, -1);
}

TEST_F(DvrSessionTest, SeekAndSpeedSendWhatTheDeviceTakes)
{
    const int32_t from = int32_t(devsim::ParseLocalTime("2026-03-01 10:00:00"));
    StreamCounter timeData, fileData;
    int32_t byTime = Zelk_PlaybackByTime(m_login, 2, from, from + 600, nullptr, &StreamCounter::OnData, &timeData, 0, 0);
    ASSERT_NE(byTime, 0);
    KX_Record_File_Info file = FileNamed("ch2_long.rec", 40000);
    // Seeking by offset needs the length of the recording, which here is 600 seconds from these
    // two times.
    file.StartTime = from;
    file.EndTime = from + 600;
    int32_t byFile = Zelk_PlaybackByRecordFile(m_login, 2, &file, nullptr, &StreamCounter::OnData, &fileData);
    ASSERT_NE(byFile, 0);

    // The SDK is sent a percentage. By time it comes from a, so from + 300 in a span of 600 gives
    // 50, and times outside the span are held at 0 or 100. By file b is an offset in seconds, so
    // 150 of 600 gives 25 and 1200 is held at 100.
    struct Seek {
        int32_t handle;
        int32_t a, b;
        unsigned percent;
    } seeks[] = {
        {byTime, from + 300, 0, 50}, {byTime, from, 0, 0},       {byTime, from + 600, 0, 100},
        {byTime, from - 100, 0, 0},  {byTime, from + 9000, 0, 100}, {byFile, -1, 150, 25},
        {byFile, -1, 600, 100},      {byFile, -1, 1200, 100},    {byFile, 999, 0, 0},
        {byFile, -1, 10000, 100},
    };
    for (const Seek& s : seeks) {
        SCOPED_TRACE(std::to_string(s.a) + "/" + std::to_string(s.b));
        int mark = HCNetSim_CallCount();
        EXPECT_TRUE(Zelk_SeekPlayBack(s.handle, s.a, s.b, 0, 0));
        // With its parenthesis the name cannot match NET_DVR_PlayBackControl_V40, which the pauses
        // use.
        auto calls = CallsOf("NET_DVR_PlayBackControl(", mark);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].substr(calls[0].find(',')), ",12," + std::to_string(s.percent) + ")");
    }

    // Speed steps: one device step per level between the stored and the wanted speed.
    struct Speed {
        int32_t direction, steps;
        int faster, slower;
    } speeds[] = {
        {1, 0, 0, 0},  // normal at the start
        {1, 2, 2, 0}, {1, 1, 0, 1}, {0, 1, 0, 2}, {0, 2, 0, 1}, {0, 1, 1, 0}, {1, 3, 4, 0}, {1, 3, 0, 0},
    };
    for (const Speed& s : speeds) {
        SCOPED_TRACE(std::to_string(s.direction) + "," + std::to_string(s.steps));
        int mark = HCNetSim_CallCount();
        EXPECT_TRUE(Zelk_PlaybackControl(byTime, s.direction, s.steps, 0, 0));
        // The total is checked besides the two kinds, so a control call of another sort would show
        // up.
        EXPECT_EQ(int(CallsOf("NET_DVR_PlayBackControl(" , mark).size()), s.faster + s.slower);
        int faster = 0, slower = 0;
        for (auto& c : CallsOf("NET_DVR_PlayBackControl(", mark)) {
            faster += c.find(",5,0)") != std::string::npos;
            slower += c.find(",6,0)") != std::string::npos;
        }
        EXPECT_EQ(faster, s.faster);
        EXPECT_EQ(slower, s.slower);
    }
    // Each playback keeps its own speed: the other one is still at normal.
    int mark = HCNetSim_CallCount();
    // Asks for normal speed while byTime stands at +3. A speed shared between playbacks would send
    // three slower steps here.
    EXPECT_TRUE(Zelk_PlaybackControl(byFile, 1, 0, 0, 0));
    EXPECT_TRUE(CallsOf("NET_DVR_PlayBackControl(", mark).empty());

    EXPECT_TRUE(Zelk_PausePlayback(byTime, 0, 0, 1));
    EXPECT_TRUE(Zelk_PausePlayback(byTime, 0, 0, 0));
    // The mark was taken before both pause calls, so the two are read together: pausing sends 3,
    // resuming sends 4.
    auto pauses = CallsOf("NET_DVR_PlayBackControl_V40", mark);
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[0].substr(pauses[0].find(',')), ",3)");
    EXPECT_EQ(pauses[1].substr(pauses[1].find(',')), ",4)");
    EXPECT_TRUE(Zelk_StopPlayback(byTime, 0, 0));
    EXPECT_TRUE(Zelk_StopPlayback(byFile, 0, 0));
    // The first stop released the handle, so a second one finds nothing to stop.
    EXPECT_FALSE(Zelk_StopPlayback(byFile, 0, 0));
}

TEST_F(DvrSessionTest, PlaybackDeliversTheHeaderThenRecordedFrames)
{
    StreamCounter counter;
    KX_Record_File_Info file = FileNamed("ch1_motion.rec", 1000);
    int32_t h = Zelk_PlaybackByRecordFile(m_login, 1, &file, nullptr, &StreamCounter::OnData, &counter);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(WaitFor([&] { return counter.blocks.load() >= 10; }));
    // The type of the first block counts: a decoder needs the system header before any frame.
    EXPECT_EQ(counter.firstType.load(), NET_DVR_SYSHEAD);
    EXPECT_TRUE(Zelk_StopPlayback(h, 0, 0));
    // Read after the stop has returned, so the count must not move again during the pause that
    // follows.
    int after = counter.blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counter.blocks.load(), after);
    KX_Record_File_Info missing = FileNamed("no_such.rec", 1000);
    EXPECT_EQ(Zelk_PlaybackByRecordFile(m_login, 1, &missing, nullptr, &StreamCounter::OnData, &counter), 0);
}

namespace {

// Records every position a download reports, in order. Keeping the whole list, and not just the
// last value, lets the tests find a second end or a position after the end.
struct Progress {
    std::mutex mutex;
    std::vector<int32_t> positions;
    int32_t handle = 0;
    static void OnPos(int32_t handle, int32_t total, int32_t pos, void* user)
    {
        auto* self = static_cast<Progress*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        EXPECT_EQ(total, 100);
        self->handle = handle;
        self->positions.push_back(pos);
    }
    // Counts the ends, so that a repeated -1 is seen as 2 where a flag would hide it.
    int Ends()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count(positions.begin(), positions.end(), -1));
    }
};

// Reads in binary so that no byte is changed. A file that cannot be opened gives an empty string,
// which the size check of the caller catches.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(DvrSessionTest, TwoConcurrentDownloadsEachEndOnce)
{
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The process id keeps test processes running side by side in one folder from sharing files.
    const std::string dir = std::string(cwd) + "/dl-" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    Progress a, b;
    KX_Record_File_Info fa = FileNamed("ch1_motion.rec", 1000), fb = FileNamed("ch1_alarm.rec", 1000);
    int mark = HCNetSim_CallCount();
    int32_t ha = Zelk_DownLoadByRecordFile(m_login, 1, &fa, (dir + "/a.mp4").c_str(), &Progress::OnPos, &a);
    int32_t hb = Zelk_DownLoadByRecordFile(m_login, 1, &fb, (dir + "/b.mp4").c_str(), &Progress::OnPos, &b);
    ASSERT_NE(ha, 0);
    ASSERT_NE(hb, 0);
    // The SDK is given backslashes.
    auto gets = CallsOf("NET_DVR_GetFileByName", mark);
    ASSERT_EQ(gets.size(), 2u);
    std::string expect = dir + "\\a.mp4";
    // Turns every slash, those of the folder included, since the adapter converts the whole path
    // and not just its last part.
    std::replace(expect.begin(), expect.end(), '/', '\\');
    EXPECT_NE(gets[0].find(expect), std::string::npos) << gets[0];

    ASSERT_TRUE(WaitFor([&] { return a.Ends() == 1 && b.Ends() == 1; }, 30000));
    // Leaves time for a wrong second end to arrive before the ends are counted again.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(a.Ends(), 1) << "exactly one end, no polling after it";
    EXPECT_EQ(b.Ends(), 1);
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        EXPECT_EQ(a.handle, ha);
        EXPECT_EQ(a.positions.back(), -1);
        // Leaves out the last entry, which is the -1. Writing i + 1 < size() also avoids the wrap
        // of size() - 1 on an empty list.
        for (size_t i = 0; i + 1 < a.positions.size(); ++i)
            EXPECT_TRUE(a.positions[i] >= 0 && a.positions[i] <= 100);
    }
    std::string bytes = ReadFile(dir + "/a.mp4");
    ASSERT_GT(bytes.size(), sizeof(HIK_STREAM_HEADER));
    EXPECT_TRUE(IsHikStreamHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // The handle stays valid after the download has ended by itself, so the client still has to
    // stop it.
    EXPECT_TRUE(Zelk_StopDownLoad(ha, 0, 0));
    EXPECT_TRUE(Zelk_StopDownLoad(hb, 0, 0));

    std::string longPath(300, 'x');
    EXPECT_EQ(Zelk_DownLoadByRecordFile(m_login, 1, &fa, ("/tmp/" + longPath).c_str(), &Progress::OnPos, &a), 0)
        << "a path too long is refused, not cut";
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

// A download the SDK gives up (its position goes to 200: the file cannot be written) ends once,
// with -1 short of 100, and is polled no more; a whole one says 100 before its -1. The download
// used to be polled for ever without a word.
TEST_F(DvrSessionTest, DownloadsTheSdkGivesUpEndOnceShortOfTheirSize)
{
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string dir = std::string(cwd) + "/dlfail-" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    // The field whole tells whether the file can be written, and with it whether 100 must come
    // before the -1.
    struct Case {
        const char* name;
        std::string path;
        bool whole;
    } cases[] = {
        {"full disk", "/dev/full", false},
        {"missing folder", dir + "/no/such/folder/a.mp4", false},
        {"writable", dir + "/a.mp4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Progress p;
        KX_Record_File_Info file = FileNamed("ch1_motion.rec", 1000);
        const int32_t h = Zelk_DownLoadByRecordFile(m_login, 1, &file, c.path.c_str(), &Progress::OnPos, &p);
        // A path that cannot be written may fail at once or during the transfer. A refusal at the
        // start has no handle, so there is no end to wait for and nothing to stop.
        if (h == 0) {
            EXPECT_FALSE(c.whole) << "only a file that cannot be written may be refused at the start";
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return p.Ends() == 1; }, 30000));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            EXPECT_EQ(p.positions.back(), -1);
            EXPECT_EQ(std::count(p.positions.begin(), p.positions.end(), -1), 1) << "one end, no polling after it";
            // The position just before the -1. When the -1 stands alone the value is 0, which
            // counts as short of 100 and keeps size() - 2 from wrapping.
            const int32_t last = p.positions.size() > 1 ? p.positions[p.positions.size() - 2] : 0;
            if (c.whole)
                EXPECT_EQ(last, 100);
            else
                EXPECT_LT(last, 100);
        }
        EXPECT_TRUE(Zelk_StopDownLoad(h, 0, 0));
    }
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

// A user's stop is no failure: nothing is reported from inside the stop nor after it, even
// when the SDK takes its time to stop (as over a link just re-established) and no longer knows
// the handle meanwhile.
TEST_F(DvrSessionTest, AStopReportsNoEndEvenWhileTheSdkStops)
{
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string path = std::string(cwd) + "/slowstop-" + std::to_string(getpid()) + ".rec";
    for (const int stopMs : {0, 300}) {
        SCOPED_TRACE(stopMs);
        Progress p;
        KX_Record_File_Info file = FileNamed("ch2_long.rec", 1000);
        const int32_t h = Zelk_DownLoadByRecordFile(m_login, 2, &file, path.c_str(), &Progress::OnPos, &p);
        ASSERT_NE(h, 0);
        // Waits for a first position, so that the stop meets a download that is under way and
        // being polled.
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(p.mutex);
            return !p.positions.empty();
        }));
        // The delay is set just before the stop and taken back right after it, so that it slows no
        // other call or later test.
        HCNetSim_SetFileStopMs(stopMs);
        EXPECT_TRUE(Zelk_StopDownLoad(h, 0, 0));
        HCNetSim_SetFileStopMs(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> lock(p.mutex);
        // This covers positions reported during the stop as well as in the 100 ms after it,
        // because the list is kept from the start.
        EXPECT_EQ(std::count(p.positions.begin(), p.positions.end(), -1), 0) << "a stop reported as an end";
        EXPECT_EQ(std::count(p.positions.begin(), p.positions.end(), ZELK_POS_DISK_FULL), 0);
    }
    std::remove(path.c_str());
}

// Sizes come in KB: a recording above 2 GiB keeps a positive size.
TEST_F(DvrSessionTest, SearchSizesAboveTwoGiBStayPositive)
{
    SearchResult big;
    ASSERT_TRUE(Search(Query(m_login, 3, "2026-03-01 00:00:00", "2026-03-02 00:00:00", 0), &big));
    ASSERT_EQ(big.count, 1);
    // In bytes this is 2516582 * 1024 = 2576979968, more than the 2147483647 an int32_t can hold,
    // while the KB value fits easily.
    EXPECT_EQ(big.files[0].FileSize, 2516582);
}

// A download the SDK gives up says why when the target's disk is below the settings' free-space
// mark: a full disk (-2) before its one end; above the mark, only the end.
TEST(HikDiskFull, GivenUpDownloadsOnAFullDiskSaySo)
{
    // The two marks are the ends of the range: free space is never below 0, and
    // 18446744073709551615 is the largest 64-bit value, so every disk lies below it. The outcome
    // therefore does not depend on the machine's real disk.
    struct Case {
        const char* ini;
        bool full;
    } cases[] = {{"[Download]\nDiskFullBelowKB=0\n", false},
                 {"[Download]\nDiskFullBelowKB=18446744073709551615\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        const std::string ini = "hik-full-" + std::to_string(getpid()) + ".ini";
        FILE* f = std::fopen(ini.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(c.ini, f);
        std::fclose(f);
        setenv("MIREO_HIKADAPTER_INI", ini.c_str(), 1);
        ASSERT_TRUE(Zelk_InitSDK(1));
        const int32_t login = Login("10.1.0.1");
        ASSERT_NE(login, 0);
        Progress p;
        KX_Record_File_Info file = FileNamed("ch1_motion.rec", 1000);
        // On Linux every write to /dev/full fails with "no space left", so the download is given
        // up without filling a disk.
        const int32_t h = Zelk_DownLoadByRecordFile(login, 1, &file, "/dev/full", &Progress::OnPos, &p);
        ASSERT_NE(h, 0);
        ASSERT_TRUE(WaitFor([&] { return p.Ends() == 1; }, 30000));
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            ASSERT_GE(p.positions.size(), 1u);
            EXPECT_EQ(p.positions.back(), -1);
            // Exactly one disk-full report counts; none or several give false.
            const bool saidFull = std::count(p.positions.begin(), p.positions.end(), ZELK_POS_DISK_FULL) == 1;
            EXPECT_EQ(saidFull, c.full);
            if (c.full)
                EXPECT_EQ(p.positions[p.positions.size() - 2], ZELK_POS_DISK_FULL);
        }
        EXPECT_TRUE(Zelk_StopDownLoad(h, 0, 0));
        Zelk_Logout(login);
        // Shuts the SDK down in each round, so that the next one starts it afresh with the other
        // settings file.
        Zelk_UnInitSDK();
        // Removed so that tests running later in this process do not point to a deleted file.
        unsetenv("MIREO_HIKADAPTER_INI");
        std::remove(ini.c_str());
    }
}

// Stops eight live streams, a playback and a download while data is flowing, then frees their user
// objects at once. A memory checker makes a late callback plain here.
TEST_F(DvrSessionTest, StopsDuringHeavyDataLeaveNoCallbackBehind)
{
    devsim::SetSpeed(40);
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    const std::string path = std::string(cwd) + "/heavy-" + std::to_string(getpid()) + ".rec";
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        // Held by pointer, so that the addresses given to the adapter stay the same when the
        // vector grows.
        std::vector<std::unique_ptr<StreamCounter>> counters;
        std::vector<int32_t> lives;
        int32_t err = 0;
        for (int ch = 0; ch < 8; ++ch) {
            counters.push_back(std::make_unique<StreamCounter>());
            int32_t h = Zelk_StartRealPlay(m_login, ch, 0, 0, nullptr, &StreamCounter::OnData, counters.back().get(),
                                           &err);
            ASSERT_NE(h, 0);
            lives.push_back(h);
        }
        auto play = std::make_unique<StreamCounter>();
        KX_Record_File_Info file = FileNamed("ch2_long.rec", 1000);
        int32_t pb = Zelk_PlaybackByRecordFile(m_login, 2, &file, nullptr, &StreamCounter::OnData, play.get());
        ASSERT_NE(pb, 0);
        auto progress = std::make_unique<Progress>();
        int32_t dl = Zelk_DownLoadByRecordFile(m_login, 2, &file, path.c_str(), &Progress::OnPos, progress.get());
        ASSERT_NE(dl, 0);
        // The wait grows from 30 ms in the first round to 128 ms in the last, so the stops hit the
        // streams at different moments.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + round * 7));
        for (size_t i = 0; i < lives.size(); ++i)
            EXPECT_TRUE(Zelk_StopRealPlay(lives[i], m_login, int32_t(i)));
        EXPECT_TRUE(Zelk_StopPlayback(pb, 0, 0));
        EXPECT_TRUE(Zelk_StopDownLoad(dl, 0, 0));
        // Freed right after the stops: a late callback would touch freed memory.
        counters.clear();
        play.reset();
        progress.reset();
    }
    std::remove(path.c_str());
    // Leaves later tests in this process with a speed of 4 instead of 40.
    devsim::SetSpeed(4);
}

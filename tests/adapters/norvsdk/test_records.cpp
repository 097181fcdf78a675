// Record search pages, playback by file and by time with positions, seeking and downloads.
#include "NorvTestSet.h"
#include "TestSource.h"

#include "adapters/common/PrivateFrame.h"

#include <atomic>
#include <fstream>
#include <vector>

using namespace norvtest;

namespace {

// Searches a test device's recordings, plays them back and downloads them, and compares the
// results with the known recordings of 1 March 2026. A search answers through OnSearch, and the
// fixture's Search waits for that, so tests read a finished SearchResult. Playback and downloads
// report through OnPos, where position -1 marks the end, and playback data goes through
// OnPlayData; both fill a Progress the test polls. The Progress lives on the test's stack, so a
// playback or download has to be stopped before the test leaves. Tests pick a speed that suits
// their timing, and the fixture sets it back.
auto* const g_recordsEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

// Gives seconds, so times can be added to and compared: a minute later is 60 more. The client's
// calls take 32 bits, hence the casts where it is used.
int64_t T(const char* text)
{
    return devsim::ParseLocalTime(text);
}

// Meant for one search: done is not set back, so waiting on a used result would return at once
// with the old files.
struct SearchResult {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int calls = 0;
    int32_t count = 0;
    std::vector<KX_Record_File_Info> files;
};

void OnSearch(KX_Record_File_Info* files, int32_t count, void* user)
{
    auto* r = static_cast<SearchResult*>(user);
    std::lock_guard<std::mutex> lock(r->mutex);
    // Counted so that tests can see a second callback for the same search.
    ++r->calls;
    r->count = count;
    // With 0 for nothing found or -1 for a failed request there is nothing to copy, and the
    // pointer is not touched.
    if (count > 0)
        r->files.assign(files, files + count);
    r->done = true;
    // Notified with the mutex held: the waiter cannot go on, and destroy this object on its stack,
    // until the callback has let go of the lock.
    r->cv.notify_all();
}

class Records : public NvrSessionTest {
protected:
    void TearDown() override
    {
        // The session ends first, still at the test's own speed; the usual 20 is then restored
        // even when the test failed halfway.
        NvrSessionTest::TearDown();
        devsim::SetSpeed(20);
    }

    KX_Record_Query_Info Query(int channel, const char* from, const char* to, int max, int type = 0)
    {
        KX_Record_Query_Info q{};
        q.LoginHandle = m_login;
        // A marker with no meaning to the device set; the search test expects it back in each file
        // found.
        q.DeviceId = 4711;
        q.Channel = channel;
        q.StartTime = int32_t(T(from));
        q.EndTime = int32_t(T(to));
        q.RecordType = type;
        q.MaxCount = max;
        return q;
    }

    // False means that the adapter refused the query or that no callback came within 5 s. The
    // query is a local copy, which stays alive while this waits.
    bool Search(KX_Record_Query_Info q, SearchResult& r)
    {
        if (Zelk_QueryRecrodFile(&q, &OnSearch, &r) != 0)
            return false;
        std::unique_lock<std::mutex> lock(r.mutex);
        return r.cv.wait_for(lock, std::chrono::seconds(5), [&] { return r.done; });
    }
};

TEST_F(Records, SearchWalksPagesOf64UpToTheMaximum)
{
    struct Case {
        int max;
        int expected;
        int requests;
    };
    // Channel 0 has 150 files in these three hours. A maximum of 100 takes pages of 64 and 36; 200
    // takes 64, 64 and 22; 64 is met by the first page, so no second request may follow.
    for (const Case& c : {Case{100, 100, 2}, Case{200, 150, 3}, Case{64, 64, 1}}) {
        devsim::ClearNotes();
        SearchResult r;
        ASSERT_TRUE(Search(Query(0, "2026-03-01 00:00:00", "2026-03-01 03:00:00", c.max), r)) << c.max;
        EXPECT_EQ(r.calls, 1);
        ASSERT_EQ(r.count, c.expected) << "max " << c.max;
        EXPECT_EQ(CountNotes("NV0001", "findfile"), c.requests) << "max " << c.max;
        for (int i = 0; i < r.count; ++i) {
            const auto& f = r.files[size_t(i)];
            // The files are one minute long and follow each other, so file i starts 60 * i seconds
            // in. A page that overlapped the one before would shift this.
            ASSERT_EQ(f.StartTime, T("2026-03-01 00:00:00") + 60 * i) << "file " << i << " in order, none twice";
            EXPECT_EQ(f.EndTime, f.StartTime + 60);
            EXPECT_EQ(f.DeviceId, 4711);
            EXPECT_EQ(f.Channel, 0);
            EXPECT_EQ(f.PictureFlag, 0);
            EXPECT_EQ(f.FileSize, 60 * 64);
            EXPECT_NE(f.FileName[0], 0);
        }
    }
}

TEST_F(Records, HugeMaximumIsBoundedAndFindsEveryFile)
{
    // INT32_MAX plus one page would overflow 32 bits, and a buffer for 1 << 30 files would be
    // huge, so these values catch sizes worked out from the raw maximum.
    for (int max : {INT32_MAX, 1 << 30, 100000}) {
        SearchResult r;
        ASSERT_TRUE(Search(Query(0, "2026-03-01 00:00:00", "2026-03-01 03:00:00", max), r)) << max;
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.count, 150) << "max " << max;
    }
}

TEST_F(Records, PicturesAndTypesComeFromTheQuery)
{
    SearchResult r;
    // A type that matches nothing is still a search that succeeds: Search returns true and the
    // count is 0. The default type 0 then finds files in the same period.
    ASSERT_TRUE(Search(Query(0, "2026-03-01 00:00:00", "2026-03-01 00:10:00", 10, 0x1FF), r));
    ASSERT_EQ(r.count, 0) << "no recording of that type";
    SearchResult all;
    ASSERT_TRUE(Search(Query(0, "2026-03-01 00:00:00", "2026-03-01 00:02:00", 10), all));
    ASSERT_GT(all.count, 0);
    EXPECT_EQ(all.files[0].RecordType, 0);
}

TEST_F(Records, FileAcrossMidnightEndsAtTheQueryEnd)
{
    SearchResult r;
    ASSERT_TRUE(Search(Query(1, "2026-03-01 23:00:00", "2026-03-02 01:00:00", 10), r));
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.files[0].StartTime, T("2026-03-01 23:50:00"));
    // The recording runs on past the query, and its end is cut to the query's. The start, ten
    // minutes before midnight, lies inside the query and stays as it is.
    EXPECT_EQ(r.files[0].EndTime, T("2026-03-02 01:00:00"));
}

TEST_F(Records, FileEndingAtTheQueryStartIsSkipped)
{
    SearchResult r;
    ASSERT_TRUE(Search(Query(2, "2026-03-01 11:00:00", "2026-03-01 12:00:00", 10), r));
    // The callback comes once even with nothing to report; a caller waiting for it would otherwise
    // hang.
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.count, 0) << "a search that finds nothing reports 0";
}

TEST_F(Records, FailedFirstRequestReportsMinusOne)
{
    SearchResult r;
    auto q = Query(0, "2026-03-01 00:00:00", "2026-03-01 01:00:00", 10);
    // No login has this handle. The query call still returns 0, as Search shows by its true, and
    // the failure arrives in the callback as -1.
    q.LoginHandle = 999999;
    ASSERT_TRUE(Search(q, r));
    EXPECT_EQ(r.count, -1);
}

TEST_F(Records, SecondSearchWhileOneRunsIsRefused)
{
    // The slow device answers each request after 100 ms at this speed.
    int32_t slow = LoginDirect("10.0.0.8");
    ASSERT_NE(slow, 0);
    SearchResult first, second;
    auto q = Query(0, "2026-03-01 00:00:00", "2026-03-01 00:10:00", 10);
    q.LoginHandle = slow;
    ASSERT_EQ(Zelk_QueryRecrodFile(&q, &OnSearch, &first), 0);
    // The refusal is immediate, and second gets no callback for it: its calls count is still 1 at
    // the end, from the later search.
    EXPECT_EQ(Zelk_QueryRecrodFile(&q, &OnSearch, &second), -1);
    {
        std::unique_lock<std::mutex> lock(first.mutex);
        ASSERT_TRUE(first.cv.wait_for(lock, std::chrono::seconds(5), [&] { return first.done; }));
    }
    EXPECT_EQ(first.count, 3);
    // Asked as soon as the first callback has set done, without a pause, so the adapter must
    // already be ready for the next search by then.
    ASSERT_EQ(Zelk_QueryRecrodFile(&q, &OnSearch, &second), 0) << "a finished search frees the way at once";
    std::unique_lock<std::mutex> lock(second.mutex);
    EXPECT_TRUE(second.cv.wait_for(lock, std::chrono::seconds(5), [&] { return second.done; }));
    EXPECT_EQ(second.calls, 1);
    lock.unlock();
    Zelk_Logout(slow);
}

// ---- playback ----

struct Progress {
    std::mutex mutex;
    // Holds the closing -1 too, so the last entry of a finished playback is not a position.
    std::vector<int32_t> positions;
    int32_t total = 0;
    std::atomic<int> frames{0};
    std::atomic<bool> finished{false};
    std::vector<uint32_t> times;  // packed times of key frames
};

void OnPos(int32_t, int32_t total, int32_t current, void* user)
{
    auto* p = static_cast<Progress*>(user);
    std::lock_guard<std::mutex> lock(p->mutex);
    p->total = total;
    p->positions.push_back(current);
    if (current == -1)
        p->finished = true;
}

// A new parser for each call works because a block is taken to be a whole frame; a frame split
// over two calls would be counted but its time missed.
int32_t OnPlayData(int32_t, int32_t, uint8_t* buffer, int32_t size, void* user)
{
    auto* p = static_cast<Progress*>(user);
    privframe::Parser parser;
    parser.Feed(buffer, size_t(size));
    privframe::Frame f;
    if (parser.Next(f) && f.kind == privframe::KIND_KEY) {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->times.push_back(f.packedTime);
    }
    ++p->frames;
    return 0;
}

TEST_F(Records, PlaybackByTimeReportsPositionsToTheEnd)
{
    // At 100 times real time the 20 seconds play in about 0.2 s.
    devsim::SetSpeed(100);
    Progress p;
    int32_t play = Zelk_PlaybackByTime(m_login, 3, int32_t(T("2026-03-01 10:00:00")), int32_t(T("2026-03-01 10:00:20")),
                                       &OnPos, &OnPlayData, &p, 0, 0);
    ASSERT_NE(play, 0);
    ASSERT_TRUE(WaitFor([&] { return p.finished.load(); }, 5000));
    EXPECT_TRUE(Zelk_StopPlayback(play, 0, 0));
    std::lock_guard<std::mutex> lock(p.mutex);
    EXPECT_EQ(p.total, 20);
    ASSERT_GE(p.positions.size(), 3u);
    EXPECT_EQ(p.positions.front(), 0);
    EXPECT_EQ(p.positions.back(), -1);
    // Stops before the last entry, since the closing -1 would break the rising order.
    for (size_t i = 1; i + 1 < p.positions.size(); ++i)
        EXPECT_GT(p.positions[i], p.positions[i - 1]);
    // 20 seconds at 25 fps are 500 frames; one less is accepted.
    EXPECT_GE(p.frames, 20 * 25 - 1);
    ASSERT_FALSE(p.times.empty());
    EXPECT_EQ(privframe::UnpackLocalTime(p.times.front()), T("2026-03-01 10:00:00")) << "frames carry recording time";
}

TEST_F(Records, PlaybackOfANonRecordedTimeFails)
{
    Progress p;
    // The recordings lie on 1 March, so on the 5th there is nothing to play and the start itself
    // fails with 0.
    EXPECT_EQ(Zelk_PlaybackByTime(m_login, 3, int32_t(T("2026-03-05 10:00:00")), int32_t(T("2026-03-05 10:00:20")),
                                  &OnPos, &OnPlayData, &p, 0, 0),
              0);
}

TEST_F(Records, SeekTakesTheOnePositionGiven)
{
    // Slow on purpose: without the seek, position 55 would take 27.5 s to reach, and position 1800
    // in the second half 15 minutes.
    devsim::SetSpeed(2);
    SearchResult r;
    ASSERT_TRUE(Search(Query(0, "2026-03-01 00:00:00", "2026-03-01 00:01:00", 1), r));
    ASSERT_EQ(r.count, 1);
    Progress p;
    int32_t play = Zelk_PlaybackByRecordFile(m_login, 0, &r.files[0], &OnPos, &OnPlayData, &p);
    ASSERT_NE(play, 0);
    // A value of -1 stands for a position that is not given, so exactly one of the two may be set.
    EXPECT_FALSE(Zelk_SeekPlayBack(play, 120, 300, 0, 0)) << "both positions: refused";
    ASSERT_TRUE(Zelk_SeekPlayBack(play, -1, 55, 0, 0)) << "by file: seconds from the start";
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(p.mutex);
        return !p.positions.empty() && p.positions.back() >= 55;
    }));
    EXPECT_TRUE(Zelk_StopPlayback(play, 0, 0));
    EXPECT_FALSE(Zelk_SeekPlayBack(play, -1, 5, 0, 0)) << "a stopped playback cannot seek";

    // A fresh record, as p already holds positions from the first playback.
    Progress q;
    int64_t from = T("2026-03-01 00:00:00");
    play = Zelk_PlaybackByTime(m_login, 0, int32_t(from), int32_t(from + 3600), &OnPos, &OnPlayData, &q, 0, 0);
    ASSERT_NE(play, 0);
    // The seek takes an absolute time, but positions are still counted from the start of the
    // range: from + 1800 is reported as 1800.
    ASSERT_TRUE(Zelk_SeekPlayBack(play, int32_t(from + 1800), -1, 0, 0)) << "by time: the time to move to";
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(q.mutex);
        return !q.positions.empty() && q.positions.back() >= 1800;
    }));
    EXPECT_TRUE(Zelk_StopPlayback(play, 0, 0));
}

TEST_F(Records, PauseHoldsAndFlagZeroResumes)
{
    devsim::SetSpeed(5);
    SearchResult r;
    ASSERT_TRUE(Search(Query(0, "2026-03-01 00:00:00", "2026-03-01 00:01:00", 1), r));
    Progress p;
    int32_t play = Zelk_PlaybackByRecordFile(m_login, 0, &r.files[0], &OnPos, &OnPlayData, &p);
    ASSERT_NE(play, 0);
    // Frames have to be flowing first, or the standstill below would prove nothing about the
    // pause.
    ASSERT_TRUE(WaitFor([&] { return p.frames > 3; }));
    ASSERT_TRUE(Zelk_PausePlayback(play, 0, 0, 1));
    // Lets frames already on their way arrive before the count is taken. At speed 5 a frame comes
    // every 8 ms, so the 60 ms after it would bring about seven if the pause did not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int held = p.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(p.frames, held) << "paused";
    ASSERT_TRUE(Zelk_PausePlayback(play, 0, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return p.frames > held + 3; })) << "flag 0 resumes";
    EXPECT_TRUE(Zelk_PlaybackControl(play, 1, 2, 0, 0));
    EXPECT_TRUE(Zelk_PlaybackControl(play, 0, 1, 0, 0));
    EXPECT_TRUE(Zelk_StopPlayback(play, 0, 0));
    // Read once the stop has returned; a later change would mean that the callback still ran.
    int after = p.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(p.frames, after) << "no data after the stop";
}

// ---- downloads ----

size_t CountFrames(const std::string& path, int64_t* firstTime)
{
    // Reads the whole file and parses it from the start. The first frame's time is written only if
    // there is a frame, so callers set it to 0 beforehand.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    privframe::Parser parser;
    parser.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    privframe::Frame f;
    size_t n = 0;
    while (parser.Next(f)) {
        if (n == 0 && firstTime)
            *firstTime = privframe::UnpackLocalTime(f.packedTime);
        ++n;
    }
    return n;
}

TEST_F(Records, DownloadsWriteTheRecordingToAFile)
{
    devsim::SetSpeed(100);
    SearchResult r;
    ASSERT_TRUE(Search(Query(3, "2026-03-01 10:00:00", "2026-03-01 10:01:00", 5), r));
    ASSERT_EQ(r.count, 1);

    // The process id keeps test processes that run side by side in one folder from writing to each
    // other's files.
    const std::string byFilePath = "byfile-" + std::to_string(getpid()) + ".dat";
    const std::string byTimePath = "bytime-" + std::to_string(getpid()) + ".dat";
    Progress byFile;
    int32_t dl = Zelk_DownLoadByRecordFile(m_login, 3, &r.files[0], byFilePath.c_str(), &OnPos, &byFile);
    ASSERT_NE(dl, 0);
    ASSERT_TRUE(WaitFor([&] { return byFile.finished.load(); }));
    // Stopped before the file is read, so the download is over when the frames are counted.
    EXPECT_TRUE(Zelk_StopDownLoad(dl, 0, 0));
    int64_t first = 0;
    EXPECT_GE(CountFrames(byFilePath, &first), size_t(20 * 25 - 1));
    EXPECT_EQ(first, T("2026-03-01 10:00:00"));

    Progress byTime;
    // Asks for ten seconds from the middle of the recording. The frame count of 250, give or take
    // one, and the first time together show that both ends of the range are kept.
    dl = ZELK_DownLoadByTime(m_login, 3, int32_t(T("2026-03-01 10:00:10")), int32_t(T("2026-03-01 10:00:20")), 0,
                             byTimePath.c_str(), 0, &OnPos, &byTime, 0);
    ASSERT_NE(dl, 0);
    ASSERT_TRUE(WaitFor([&] { return byTime.finished.load(); }));
    EXPECT_TRUE(Zelk_StopDownLoad(dl, 0, 0));
    // Cleared so that the time from the first download cannot be mistaken for this one's.
    first = 0;
    size_t n = CountFrames(byTimePath, &first);
    EXPECT_GE(n, size_t(10 * 25 - 1));
    EXPECT_LE(n, size_t(10 * 25 + 1));
    EXPECT_EQ(first, T("2026-03-01 10:00:10"));

    EXPECT_EQ(Zelk_DownLoadByRecordFile(m_login, 3, &r.files[0], "/no/such/folder/x.dat", &OnPos, &byFile), 0)
        << "a file that cannot be written is no download";
    std::remove(byFilePath.c_str());
    std::remove(byTimePath.c_str());
}

}  // namespace

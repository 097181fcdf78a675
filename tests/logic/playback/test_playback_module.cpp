// The playback module through the router, over the scripted adapter and the bookkeeping player:
// record searches and their merging, starts and their refusals, playback by file and by time into
// the playback windows' decode channels, seeks, pause, speed, sound, downloads, progress and its end
// rules, the watchdog's stall notifies, and stops while data flows.

#include "PlaybackTestSupport.h"

#include <QFile>
#include <QImage>

using namespace pbtest;

namespace {

const time_t kTen = LocalTime(2024, 1, 1, 10, 0, 0);
const time_t kTenFour = LocalTime(2024, 1, 1, 10, 4, 0);

class PlaybackModule : public PlaybackBench {};

// Where a file starts for a position in thousandths: seconds from its start whatever unit the
// maker gives its size in, and the time of a file played by time.
TEST(PlaybackSessionMath, OffsetsAndTimesOfPositions)
{
    struct {
        int32_t start, end, permille;
        int64_t second;
    } seconds[] = {{static_cast<int32_t>(kTen), static_cast<int32_t>(kTenFour), 500, 120},
                   {static_cast<int32_t>(kTen), static_cast<int32_t>(kTenFour), 0, 0},
                   {static_cast<int32_t>(kTen), static_cast<int32_t>(kTenFour), 1000, 240},
                   {static_cast<int32_t>(kTen), static_cast<int32_t>(kTenFour), -3, 0},
                   {static_cast<int32_t>(kTen), static_cast<int32_t>(kTen), 500, 0},
                   {static_cast<int32_t>(kTen), static_cast<int32_t>(kTen - 5), 500, 0},
                   {1700000000, 1700086400, 999, 86313},
                   {-2000000000, 2000000000, 1000, 4000000000LL}};
    for (const auto& c : seconds)
        EXPECT_EQ(CPlayBackSession::FileSecond(c.start, c.end, c.permille), c.second) << c.permille;
    struct {
        int32_t start, end, permille;
        int64_t at;
    } times[] = {{static_cast<int32_t>(kTen), static_cast<int32_t>(kTenFour), 250, kTen + 60},
                 {static_cast<int32_t>(kTen), static_cast<int32_t>(kTenFour), 0, kTen},
                 {static_cast<int32_t>(kTen), static_cast<int32_t>(kTen), 500, kTen},
                 {static_cast<int32_t>(kTen), static_cast<int32_t>(kTen - 5), 500, kTen},
                 {1700000000, 1700086400, 999, 1700086313}};
    for (const auto& c : times)
        EXPECT_EQ(CPlayBackSession::TimeAt(c.start, c.end, c.permille), c.at) << c.permille;
}

TEST_F(PlaybackModule, SearchPagesAccumulateUnderOneId)
{
    StartLogic();
    m_queries.SetStreamType(1);
    m_queries.SetQueryCond(5, Condition(kDev, 2));
    Adapter<void (*)(int32_t)>("LiveFake_SetQueryCount")(100);
    Inner_Msg_t answer;
    ASSERT_EQ(Search(5), 0);
    KX_Record_Query_Info sent;
    Adapter<void (*)(KX_Record_Query_Info*)>("LiveFake_LastQuery")(&sent);
    EXPECT_EQ(sent.Stream, 1);        // the page's stream selection
    EXPECT_EQ(sent.LoginHandle, 7);   // the device's login
    EXPECT_EQ(sent.Channel, 2);
    // The page continues after a full page.
    m_queries.UpdateQueryCond(5, static_cast<int32_t>(kTen + 6000));
    Adapter<void (*)(int32_t)>("LiveFake_SetQueryCount")(50);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbSearch, 5, 0), &answer), 0);
    EXPECT_EQ(answer.Word(16), 0);
    KX_Record_Result_Info header{};
    std::vector<KX_Record_File_Info> entries;
    ASSERT_EQ(m_queries.CopyQueryResult(5, &header, &entries), 0);
    EXPECT_EQ(header.Count, 150);
    EXPECT_EQ(header.BatchCount, 50);
    EXPECT_EQ(entries[99].StartTime, static_cast<int32_t>(kTen) + 99 * 60);
    EXPECT_EQ(entries[100].StartTime, static_cast<int32_t>(kTen + 6000));
}

// Answers with nothing, or a failure, against a result that exists or not.
TEST_F(PlaybackModule, SearchAnswersMergeAsTheTableSays)
{
    StartLogic();
    struct {
        int32_t existing;  // entries stored before; -1 none
        int32_t answer;    // count the adapter reports
        int32_t result;
        int32_t count;     // afterwards; -1 no result
        int32_t batch;
    } cases[] = {{-1, 0, 0, 0, 0}, {3, 0, 0, 3, 0}, {3, -1, -1, 3, 3}, {-1, -1, -1, -1, 0}, {2, 4, 0, 6, 4}};
    int32_t id = 100;
    for (const auto& c : cases) {
        ++id;
        m_queries.SetQueryCond(id, Condition(kDev, 1));
        if (c.existing >= 0) {
            std::vector<KX_Record_File_Info> old(static_cast<size_t>(c.existing), File(kDev, 1, kTen, kTenFour, 1));
            m_queries.MergeQueryResult(id, old.data(), c.existing);
        }
        Adapter<void (*)(int32_t)>("LiveFake_SetQueryCount")(c.answer);
        Inner_Msg_t answer;
        EXPECT_EQ(Request(Cmd(LogicCmd::PbSearch, id, 0), &answer), c.result) << id;
        EXPECT_EQ(answer.Word(16), c.result);
        KX_Record_Result_Info header{};
        const int found = m_queries.GetQueryResult(id, &header);
        if (c.count < 0) {
            EXPECT_EQ(found, -1) << id;
            continue;
        }
        ASSERT_EQ(found, 0) << id;
        EXPECT_EQ(header.Count, c.count) << id;
        EXPECT_EQ(header.BatchCount, c.batch) << id;
    }
}

TEST_F(PlaybackModule, SearchRefusalsAndMissingParts)
{
    StartLogic();
    EXPECT_EQ(Search(77), -1);  // no condition
    m_queries.SetQueryCond(1, Condition(kMissing, 0));
    EXPECT_EQ(Search(1), -1);
    m_queries.SetQueryCond(2, Condition(kDevNoLogin, 0));
    EXPECT_EQ(Search(2), -1);
    EXPECT_EQ(Adapter<int32_t (*)()>("LiveFake_QueryCalls")(), 0);
    // The adapter still runs a search: its value is the answer, nothing is stored.
    Adapter<void (*)(int32_t)>("LiveFake_RefuseQuery")(1);
    m_queries.SetQueryCond(3, Condition(kDev, 0));
    EXPECT_EQ(Search(3), 1);
    KX_Record_Result_Info header{};
    EXPECT_EQ(m_queries.GetQueryResult(3, &header), -1);
}

// An answer that comes after the module has gone finds nobody and frees what it carried.
TEST_F(PlaybackModule, LateSearchAnswerAfterTheModuleWent)
{
    StartLogic();
    auto hold = Adapter<void (*)(int32_t)>("LiveFake_HoldAnswers");
    hold(1);  // the answer comes when the test lets it, after the stop
    m_queries.SetQueryCond(4, Condition(kDev, 0));
    Inner_Msg_t m = Cmd(LogicCmd::PbSearch, 4, 0);
    m.sequence = 1;
    m_logic->PostUiMessage(m);
    ASSERT_TRUE(WaitUntil([&] { return Adapter<int32_t (*)()>("LiveFake_QueryCalls")() == 1; }));
    StopLogic();
    hold(0);
    ASSERT_TRUE(WaitUntil([&] { return Adapter<int32_t (*)()>("LiveFake_Answers")() == 1; }));
    KX_Record_Result_Info header{};
    EXPECT_EQ(m_queries.GetQueryResult(4, &header), -1);
    // A module made afterwards searches as usual.
    StartLogic();
    EXPECT_EQ(Search(4), 0);
    EXPECT_EQ(m_queries.GetQueryResult(4, &header), 0);
}

TEST_F(PlaybackModule, PictureSearchesReturnPictures)
{
    StartLogic();
    m_queries.SetQueryCond(9, Condition(kDev, 0, 25));
    Adapter<void (*)(int32_t)>("LiveFake_SetQueryCount")(3);
    ASSERT_EQ(Search(9), 0);
    KX_Record_Result_Info header{};
    std::vector<KX_Record_File_Info> entries;
    ASSERT_EQ(m_queries.CopyQueryResult(9, &header, &entries), 0);
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.PictureFlag, 1);
        EXPECT_EQ(e.RecordType, 25);
    }
}

TEST_F(PlaybackModule, StartRefusals)
{
    StartLogic();
    PutFileRequest(1, kDev, 0, 0, File(kDev, 0, kTen, kTenFour, 1000));
    PutFileRequest(2, kDev, 0, 1, File(kDev, 0, kTen, kTenFour, 1000));
    PutFileRequest(3, kMissing, 0, 2, File(kMissing, 0, kTen, kTenFour, 1000));
    PutFileRequest(4, kDev, 3, 3, File(kDev, 3, kTen, kTenFour, 1000));
    struct {
        int32_t id;
        int32_t kind;
        bool byTime;
        int32_t result;
    } cases[] = {
        {555, PB_PLAY_FILE, false, -1},     // unknown request
        {555, PB_PLAY_TIME, false, -1},
        {3, PB_PLAY_FILE, false, -7},       // device gone
        {1, PB_PLAY_FILE, false, 0},
        {2, PB_PLAY_FILE, false, -10},      // the channel plays already, in another window
        {4, PB_DOWNLOAD_FILE, true, -1},    // "downloading" a file by time saves nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(Start(c.id, c.kind, c.byTime, "/tmp/x.264"), c.result) << c.id << " kind " << c.kind;
    Adapter<void (*)(int32_t)>("LiveFake_RefusePlayback")(1);
    EXPECT_EQ(Start(4, PB_PLAY_FILE), -1);
    EXPECT_EQ(OpenPorts(), 1);  // the refused start closed its window's stream again
    EXPECT_EQ(StopReq(1, PB_PLAY_FILE), 0);
    EXPECT_EQ(StopReq(1, PB_PLAY_FILE), -1);  // its session is gone
    EXPECT_EQ(OpenPorts(), 0);
    EXPECT_EQ(ActiveStreams(1), 0);
}

TEST_F(PlaybackModule, FilePlaybackFeedsItsWindowAndTakesControls)
{
    StartLogic();
    // The entry comes from a search: its adapter data must reach the adapter unchanged.
    m_queries.SetQueryCond(1, Condition(kDev, 4));
    Adapter<void (*)(int32_t)>("LiveFake_SetQueryCount")(2);
    ASSERT_EQ(Search(1), 0);
    std::vector<KX_Record_File_Info> entries;
    ASSERT_EQ(m_queries.CopyQueryResult(1, nullptr, &entries), 0);
    Series_Play_Info_t req;
    req.RequestId = 21;
    req.DeviceId = kDev;
    req.Channel = 4;
    req.WindowIndex = 2;
    req.Entries = entries;
    req.CurrentIndex = 1;
    m_queries.SetFilePlay(21, req);
    ASSERT_EQ(Start(21, PB_PLAY_FILE), 0);
    KX_Record_File_Info got;
    Adapter<void (*)(KX_Record_File_Info*)>("LiveFake_LastFile")(&got);
    EXPECT_EQ(std::memcmp(&got, &entries[1], sizeof got), 0);
    int32_t seek[2];
    ASSERT_EQ(Adapter<int32_t (*)(int32_t*)>("LiveFake_LastSeek")(seek), 1);
    EXPECT_EQ(seek[0], -1);
    EXPECT_EQ(seek[1], 0);
    EXPECT_TRUE(WaitUntil([&] { return Blocks(77) > 20; }, 10000));  // window 2: channel 75 + 2

    // Seek to 500 of a 10,000,000-byte file of 59 seconds: 29 seconds from its start.
    Inner_Msg_t m = Cmd(LogicCmd::PbSeek, 21, PB_PLAY_FILE);
    m.SetWord(44, 500);
    EXPECT_EQ(Request(m), 0);
    Adapter<int32_t (*)(int32_t*)>("LiveFake_LastSeek")(seek);
    EXPECT_EQ(seek[0], -1);
    EXPECT_EQ(seek[1], (entries[1].EndTime - entries[1].StartTime) / 2);
    EXPECT_EQ(seek[1], 29);

    // Speed: twice as fast.
    Inner_Msg_t c = Cmd(LogicCmd::PbControl, 21, PB_PLAY_FILE);
    c.SetWord(24, 1);
    c.SetWord(44, 1);
    EXPECT_EQ(Request(c), 0);
    int32_t control[2];
    Adapter<void (*)(int32_t*)>("LiveFake_LastControl")(control);
    EXPECT_EQ(control[0], 1);
    EXPECT_EQ(control[1], 1);

    // Pause and resume reach the decode channel; a refused pause answers 1.
    EXPECT_EQ(Request(Cmd(LogicCmd::PbPause, 21, PB_PLAY_FILE)), 0);
    EXPECT_EQ(Player<int32_t (*)(int32_t)>("LiveFakePlayer_Paused")(77), 1);
    EXPECT_EQ(Request(Cmd(LogicCmd::PbPause, 21, PB_PLAY_FILE)), 0);
    EXPECT_EQ(Player<int32_t (*)(int32_t)>("LiveFakePlayer_Paused")(77), 0);
    Adapter<void (*)(int32_t, int32_t)>("LiveFake_RefusePauseSeek")(1, 1);
    EXPECT_EQ(Request(Cmd(LogicCmd::PbPause, 21, PB_PLAY_FILE)), 1);
    EXPECT_EQ(Request(m), -1);  // a refused seek
    Adapter<void (*)(int32_t, int32_t)>("LiveFake_RefusePauseSeek")(0, 0);

    // Sound goes through the adapter of kind 15.
    Inner_Msg_t s = Inner_Msg_t::Make(LogicCmd::PbSound, MSG_REQUEST);
    s.SetWord(16, 4);
    s.SetWord(20, 1);
    s.SetWord(40, kDev);
    EXPECT_EQ(Request(s), 1);
    int32_t audio[3];
    Adapter<void (*)(int32_t*)>("LiveFake_LastAudio")(audio);
    EXPECT_EQ(audio[0], 1);
    EXPECT_EQ(audio[1], HandleOf(4));
    EXPECT_EQ(audio[2], 1);
    // A channel without a session gets an idle one and 0; an unknown device -7.
    s.SetWord(16, 6);
    EXPECT_EQ(Request(s), 0);
    EXPECT_EQ(Module()->SessionCount(), 2);
    s.SetWord(40, kMissing);
    EXPECT_EQ(Request(s), -7);

    EXPECT_EQ(StopReq(21, PB_PLAY_FILE), 0);
    EXPECT_EQ(ActiveStreams(1), 0);
    EXPECT_EQ(OpenPorts(), 0);
    EXPECT_EQ(Stray(), 0);
}

TEST_F(PlaybackModule, FilePlayedByTimeStartsAtTheSeekPosition)
{
    StartLogic();
    PutFileRequest(31, kDev, 1, 0, File(kDev, 1, kTen, kTenFour, 2000000000));
    ASSERT_EQ(Start(31, PB_PLAY_FILE, true), 0);
    int32_t last[3];
    Adapter<int32_t (*)(int32_t*)>("LiveFake_LastPlayback")(last);
    EXPECT_EQ(last[1], static_cast<int32_t>(kTen));
    EXPECT_EQ(last[2], static_cast<int32_t>(kTenFour));
    // A restarting seek to 250 starts a new playback at 10:01:00.
    Inner_Msg_t m = Cmd(LogicCmd::PbSeek, 31, PB_PLAY_FILE);
    m.SetWord(40, 1);
    m.SetWord(44, 250);
    EXPECT_EQ(Request(m), 0);
    const int32_t calls = Adapter<int32_t (*)(int32_t*)>("LiveFake_LastPlayback")(last);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last[1], static_cast<int32_t>(kTen + 60));
    // Without restart a file played by time moves to a time, as every playback by time does:
    // 777 of its four minutes, not a byte share of its 2,000,000,000 bytes.
    m.SetWord(40, 0);
    m.SetWord(44, 777);
    EXPECT_EQ(Request(m), 0);
    int32_t seek[2];
    Adapter<int32_t (*)(int32_t*)>("LiveFake_LastSeek")(seek);
    EXPECT_EQ(seek[0], static_cast<int32_t>(kTen + 186));
    EXPECT_EQ(seek[1], -1);
    EXPECT_EQ(ActiveStreams(1), 1);
    EXPECT_EQ(StopReq(31, PB_PLAY_FILE), 0);
}

TEST_F(PlaybackModule, TimePlaybackSeeksAndReportsItsSpanEndOnce)
{
    StartLogic();
    const time_t from = kTen + 30;
    PutTimeRequest(41, kDev, 2, 4, kTen, from, kTenFour);
    ASSERT_EQ(Start(41, PB_PLAY_TIME), 0);
    int32_t last[3];
    Adapter<int32_t (*)(int32_t*)>("LiveFake_LastPlayback")(last);
    EXPECT_EQ(last[0], 2);
    EXPECT_EQ(last[1], static_cast<int32_t>(from));
    EXPECT_EQ(last[2], static_cast<int32_t>(kTenFour));
    EXPECT_TRUE(WaitUntil([&] { return Blocks(79) > 10; }, 10000));
    // Positions are the played time.
    FrameTime(10, 2, 0);
    ASSERT_TRUE(WaitEvent(41, 3, static_cast<int32_t>(kTen + 120)));
    // A seek without restart goes to the request's play-from time.
    PutTimeRequest(41, kDev, 2, 4, kTen, kTen + 200, kTenFour);
    EXPECT_EQ(Request(Cmd(LogicCmd::PbSeek, 41, PB_PLAY_TIME)), 0);
    int32_t seek[2];
    Adapter<int32_t (*)(int32_t*)>("LiveFake_LastSeek")(seek);
    EXPECT_EQ(seek[0], static_cast<int32_t>(kTen + 200));
    EXPECT_EQ(seek[1], -1);
    // The end of the span, reported once however long the clock runs.
    FrameTime(10, 4, 0);
    for (int i = 1; i <= 5; ++i) {
        m_now += 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ASSERT_TRUE(WaitEvent(41, 3, static_cast<int32_t>(kTenFour)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_now += 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CountEvent(41, 3, static_cast<int32_t>(kTenFour)), 1);
    const std::vector<int32_t> pos = Positions(41);
    for (size_t i = 1; i < pos.size(); ++i)
        EXPECT_GE(pos[i], pos[0]);
    EXPECT_EQ(StopReq(41, PB_PLAY_TIME), 0);
}

// The device's end of a span: 10000 once through the callback, then the span end once as position.
TEST_F(PlaybackModule, FinishedTimePlaybackReportsItsEndOnceEach)
{
    StartLogic();
    PutTimeRequest(45, kDev, 9, 3, kTen, kTen, kTenFour);
    ASSERT_EQ(Start(45, PB_PLAY_TIME), 0);
    const int32_t h = HandleOf(9);
    SetStalled(true);
    ASSERT_TRUE(WaitQuiet(78));
    ASSERT_EQ(Progress(h, 240, -1), 1);
    ASSERT_EQ(Progress(h, 240, -1), 1);
    FrameTime(10, 3, 30);  // the player stopped short of the end; no data comes any more
    for (int i = 0; i < 4; ++i) {
        m_now += 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(WaitEvent(45, 3, static_cast<int32_t>(kTenFour)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CountEvent(45, 3, 10000), 1);
    EXPECT_EQ(CountEvent(45, 3, static_cast<int32_t>(kTenFour)), 1);
    SetStalled(false);
    EXPECT_EQ(StopReq(45, PB_PLAY_TIME), 0);
}

// The end rules of a file playback's position: played time, seconds without data, expected value.
TEST_F(PlaybackModule, FilePositionEndRules)
{
    StartLogic();
    struct {
        int h, mi, s;
        int quiet;
        int32_t value;
    } cases[] = {{10, 2, 0, 0, 500}, {10, 2, 0, 7, 500}, {10, 2, 0, 11, 10000}, {10, 3, 58, 7, 10000},
                 {10, 3, 58, 5, 991}, {9, 59, 0, 0, 0}};
    int32_t id = 60;
    for (const auto& c : cases) {
        ++id;
        Player<void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("LiveFakePlayer_SetFrameTime")(
            0, 0, 0, 0, 0, 0);
        PutFileRequest(id, kDev, 5, 1, File(kDev, 5, kTen, kTenFour, 1000000));
        ASSERT_EQ(Start(id, PB_PLAY_FILE), 0);
        ASSERT_TRUE(WaitUntil([&] { return Blocks(76) > 0; }, 10000));
        SetStalled(true);
        ASSERT_TRUE(WaitQuiet(76));
        FrameTime(c.h, c.mi, c.s);
        m_now += c.quiet + 1;  // at least a second after the last report
        EXPECT_TRUE(WaitEvent(id, 3, c.value)) << id;
        SetStalled(false);
        EXPECT_EQ(StopReq(id, PB_PLAY_FILE), 0);
        Player<void (*)()>("LiveFakePlayer_Reset")();
    }
}

TEST_F(PlaybackModule, FinishedPlaybackReportsTenThousandOnce)
{
    StartLogic();
    PutFileRequest(71, kDev, 0, 0, File(kDev, 0, kTen, kTenFour, 1000000));
    ASSERT_EQ(Start(71, PB_PLAY_FILE), 0);
    const int32_t h = HandleOf(0);
    ASSERT_EQ(Progress(h, 1000, -1), 1);
    ASSERT_EQ(Progress(h, 1000, -1), 1);
    FrameTime(10, 4, 0);  // then the player shows the end too
    for (int i = 0; i < 3; ++i) {
        m_now += 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(WaitEvent(71, 3, 10000));
    EXPECT_EQ(CountEvent(71, 3, 10000), 1);
    Inner_Msg_t n;
    ASSERT_TRUE(m_ui.WaitFor([](const Inner_Msg_t& m) { return m.command == 9 && m.Word(44) == 10000; }, &n));
    EXPECT_EQ(n.Word(20), PB_PLAY_FILE);
    EXPECT_EQ(n.Word(48), 1000);
    EXPECT_EQ(StopReq(71, PB_PLAY_FILE), 0);
}

// The device says the file is done while the player still shows its middle and data still
// arrives: the end stays the last position the page hears of.
TEST_F(PlaybackModule, NoPositionFollowsTheEnd)
{
    StartLogic();
    PutFileRequest(72, kDev, 0, 0, File(kDev, 0, kTen, kTenFour, 1000000));
    ASSERT_EQ(Start(72, PB_PLAY_FILE), 0);
    ASSERT_TRUE(WaitUntil([&] { return Blocks(75) > 0; }, 10000));
    const int32_t h = HandleOf(0);
    FrameTime(10, 2, 0);
    ASSERT_EQ(Progress(h, 1000, -1), 1);
    ASSERT_TRUE(WaitEvent(72, 3, 10000));
    for (int i = 0; i < 4; ++i) {
        m_now += 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    // Positions before the end may come (the thread can run before the device's word); none after.
    const std::vector<int32_t> positions = Positions(72);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 10000);
    EXPECT_EQ(CountEvent(72, 3, 10000), 1);
    EXPECT_EQ(StopReq(72, PB_PLAY_FILE), 0);
}

// A download with no progress for 30 s: nearly complete counts as done only when its file holds
// the recording's size (4 KB here); else, and below 90 %, it stalled.
TEST_F(PlaybackModule, StalledDownloads)
{
    StartLogic();
    struct {
        int32_t percent;
        int64_t written;  // bytes in the file when the device goes quiet
        int32_t event;
        int32_t value;
    } cases[] = {{95, 4096, 3, 10000}, {95, 4095, 7, 0}, {95, 0, 7, 0}, {50, 4096, 7, 0}};
    int32_t id = 80;
    for (const auto& c : cases) {
        ++id;
        SCOPED_TRACE(::testing::Message() << c.percent << "% " << c.written << " bytes");
        const QString path = m_files.filePath(QStringLiteral("dl%1.264").arg(id));
        PutFileRequest(id, kDev, 6, 0, File(kDev, 6, kTen, kTenFour, 4));
        ASSERT_EQ(Start(id, PB_DOWNLOAD_FILE, false, path.toUtf8().constData()), 0);
        char got[512];
        int32_t times[3];
        Adapter<void (*)(char*, int32_t, int32_t*)>("LiveFake_LastDownload")(got, sizeof got, times);
        EXPECT_EQ(QString::fromUtf8(got), path);
        if (c.written > 0) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(QByteArray(static_cast<int>(c.written), 'x')), c.written);
        }
        ASSERT_EQ(Progress(HandleOf(6), 100, c.percent), 1);
        ASSERT_TRUE(WaitEvent(id, 3, c.percent * 10));
        m_now += 31;
        ASSERT_TRUE(WaitEvent(id, c.event, c.value)) << c.percent;
        // At most once a second while the clock stands still.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(CountEvent(id, c.event, c.value), 1);
        if (c.event == 7) {
            EXPECT_EQ(CountEvent(id, 3, 10000), 0);
            m_now += 1;
            EXPECT_TRUE(WaitUntil([&] { return CountEvent(id, 7, 0) == 2; }));
        }
        EXPECT_EQ(StopReq(id, PB_DOWNLOAD_FILE), 0);
        EXPECT_EQ(ActiveStreams(1), 0);  // stopped as a download
    }
}

// A download the device completes reaches its whole size before its end: 1000, then 10000.
// An end that comes short of the size, or a full disk, is a failure (event 7 with its reason),
// never a finished download; a second end changes nothing.
TEST_F(PlaybackModule, CompletedDownloadsReachTheWholeBeforeTheEnd)
{
    StartLogic();
    const QString path = m_files.filePath(QStringLiteral("done.264"));
    PutFileRequest(90, kDev, 6, 0, File(kDev, 6, kTen, kTenFour, 1000000));
    ASSERT_EQ(Start(90, PB_DOWNLOAD_FILE, false, path.toUtf8().constData()), 0);
    ASSERT_EQ(Progress(HandleOf(6), 100, 93), 1);
    ASSERT_TRUE(WaitEvent(90, 3, 930));
    ASSERT_EQ(Progress(HandleOf(6), 100, 100), 1);
    ASSERT_EQ(Progress(HandleOf(6), 100, -1), 1);
    ASSERT_TRUE(WaitEvent(90, 3, 10000));
    ASSERT_EQ(Progress(HandleOf(6), 100, -1), 1);  // a second end changes nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Positions(90), (std::vector<int32_t>{930, 1000, 10000}));
    EXPECT_EQ(StopReq(90, PB_DOWNLOAD_FILE), 0);

    struct {
        std::vector<int32_t> reports;  // after the start
        int32_t reason;
    } failures[] = {
        {{93, -1}, CPlayBackSession::kFailEndedShort},
        {{0, 0, 0, -1}, CPlayBackSession::kFailEndedShort},  // repeated until the device gave up
        {{40, -2, -1}, CPlayBackSession::kFailDiskFull},
        {{-1}, CPlayBackSession::kFailEndedShort},
    };
    int32_t id = 92;
    for (const auto& f : failures) {
        ++id;
        PutFileRequest(id, kDev, 6, 0, File(kDev, 6, kTen, kTenFour, 1000000));
        ASSERT_EQ(Start(id, PB_DOWNLOAD_FILE, false,
                        m_files.filePath(QStringLiteral("short%1.264").arg(id)).toUtf8().constData()),
                  0);
        for (int32_t r : f.reports)
            ASSERT_EQ(Progress(HandleOf(6), 100, r), 1);
        ASSERT_TRUE(WaitEvent(id, 7, f.reason)) << id;
        m_now += 31;  // nothing more follows the failure, not even the stall rule
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(CountEvent(id, 7, f.reason), 1) << id;
        EXPECT_EQ(CountEvent(id, 3, 10000), 0) << id;
        EXPECT_EQ(CountEvent(id, 3, 1000), 0) << id;
        EXPECT_EQ(StopReq(id, PB_DOWNLOAD_FILE), 0);
    }

    // Quiet above 90 % with its file whole: taken as done, at the share it reached.
    const QString whole = m_files.filePath(QStringLiteral("stall.264"));
    PutFileRequest(91, kDev, 6, 0, File(kDev, 6, kTen, kTenFour, 2));
    ASSERT_EQ(Start(91, PB_DOWNLOAD_FILE, false, whole.toUtf8().constData()), 0);
    {
        QFile f(whole);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
    }
    ASSERT_EQ(Progress(HandleOf(6), 100, 95), 1);
    ASSERT_TRUE(WaitEvent(91, 3, 950));
    m_now += 31;
    ASSERT_TRUE(WaitEvent(91, 3, 10000));
    EXPECT_EQ(Positions(91), (std::vector<int32_t>{950, 10000}));
    EXPECT_EQ(StopReq(91, PB_DOWNLOAD_FILE), 0);
}

// The device's end with a total of 0 or below says nothing of the size: a failure, never a whole
// download. A total in KB above 2 GiB makes progress that never wraps.
TEST_F(PlaybackModule, DownloadTotalsAboveTwoGiBAndNoTotal)
{
    StartLogic();
    struct {
        int32_t total;
        std::vector<int32_t> reports;
        std::vector<int32_t> positions;  // event 3 values heard
        int32_t failure;                 // event 7 reason, -1 none
    } cases[] = {
        {0, {-1}, {}, CPlayBackSession::kFailEndedShort},
        {-1811939328, {1000, -1}, {0}, CPlayBackSession::kFailEndedShort},  // 2.4 GiB in bytes, wrapped
        {2516582, {1258291, 2516582, -1}, {500, 1000, 10000}, -1},          // 2.4 GiB in KB
    };
    int32_t id = 180;
    for (const auto& c : cases) {
        ++id;
        SCOPED_TRACE(c.total);
        PutFileRequest(id, kDev, 6, 0, File(kDev, 6, kTen, kTenFour, 2516582));
        ASSERT_EQ(Start(id, PB_DOWNLOAD_FILE, false,
                        m_files.filePath(QStringLiteral("big%1.264").arg(id)).toUtf8().constData()),
                  0);
        for (int32_t r : c.reports)
            ASSERT_EQ(Progress(HandleOf(6), c.total, r), 1);
        if (c.failure >= 0)
            ASSERT_TRUE(WaitEvent(id, 7, c.failure));
        else
            ASSERT_TRUE(WaitEvent(id, 3, 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Positions(id), c.positions);
        EXPECT_EQ(StopReq(id, PB_DOWNLOAD_FILE), 0);
    }
}

TEST_F(PlaybackModule, TimeDownloadWritesWhereAskedInTheRecordFormat)
{
    StartLogic();
    const QString path = m_files.filePath(QString::fromUtf8("下载 1.avi"));
    PutTimeRequest(91, kDev, 7, 0, kTen, kTen, kTenFour);
    ASSERT_EQ(Start(91, PB_DOWNLOAD_TIME, false, path.toUtf8().constData()), 0);
    char got[512];
    int32_t times[3];
    Adapter<void (*)(char*, int32_t, int32_t*)>("LiveFake_LastDownload")(got, sizeof got, times);
    EXPECT_EQ(QString::fromUtf8(got), path);
    EXPECT_EQ(times[0], static_cast<int32_t>(kTen));
    EXPECT_EQ(times[1], static_cast<int32_t>(kTenFour));
    EXPECT_EQ(times[2], 2);
    ASSERT_EQ(Progress(HandleOf(7), 100, 40), 1);
    ASSERT_TRUE(WaitEvent(91, 3, 400));
    ASSERT_EQ(Progress(HandleOf(7), 100, 100), 1);
    ASSERT_EQ(Progress(HandleOf(7), 100, -1), 1);
    ASSERT_TRUE(WaitEvent(91, 3, 10000));
    Inner_Msg_t n;
    ASSERT_TRUE(m_ui.WaitFor([](const Inner_Msg_t& m) { return m.command == 9 && m.Word(44) == 400; }, &n));
    EXPECT_EQ(n.Word(20), PB_DOWNLOAD_TIME);
    EXPECT_EQ(n.Word(48), 100);
    EXPECT_EQ(StopReq(91, PB_DOWNLOAD_TIME), 0);
    EXPECT_EQ(ActiveStreams(1), 0);
}

// A picture download is shown from its own path once complete, and only when it is a picture.
TEST_F(PlaybackModule, DownloadedPicturesAreShown)
{
    StartLogic();
    const QString picture = m_files.filePath(QStringLiteral("snap.jpg"));
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(picture, "JPG"));
    const QString notPicture = m_files.filePath(QStringLiteral("fake.jpg"));
    {
        QFile f(notPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    struct {
        QString path;
        bool finish;
        bool shown;
    } cases[] = {{picture, true, true}, {picture, false, false}, {notPicture, true, false}};
    int32_t id = 110;
    for (const auto& c : cases) {
        ++id;
        {
            std::lock_guard<std::mutex> lock(m_openedLock);
            m_opened.clear();
        }
        PutFileRequest(id, kDev, 8, 0, File(kDev, 8, kTen, kTen, 10), 1);
        ASSERT_EQ(Start(id, PB_DOWNLOAD_FILE, false, c.path.toUtf8().constData()), 0);
        if (c.finish) {
            ASSERT_EQ(Progress(HandleOf(8), 100, -1), 1);
            ASSERT_TRUE(WaitEvent(id, 3, 10000));
        }
        EXPECT_EQ(StopReq(id, PB_DOWNLOAD_FILE), 0);
        std::lock_guard<std::mutex> lock(m_openedLock);
        EXPECT_EQ(m_opened.size(), c.shown ? 1u : 0u) << id;
        if (c.shown && !m_opened.empty())
            EXPECT_EQ(m_opened[0], c.path);
    }
}

TEST_F(PlaybackModule, WatchdogReportsAStallOnceAndItsEnd)
{
    StartLogic();
    PutTimeRequest(121, kDev, 3, 0, kTen, kTen, kTenFour);
    ASSERT_EQ(Start(121, PB_PLAY_TIME), 0);
    ASSERT_TRUE(WaitUntil([&] { return Blocks(75) > 0; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // watchdog passes while data flows
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfStreamStalled), 0);
    SetStalled(true);
    Inner_Msg_t n;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfStreamStalled, &n, 10000));
    EXPECT_EQ(n.Word(40), kDev);
    EXPECT_EQ(n.Word(44), 3);
    EXPECT_EQ(n.Word(48), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // several watchdog passes
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfStreamStalled), 1);
    SetStalled(false);
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfStreamBack, &n, 10000));
    EXPECT_EQ(n.Word(48), 1);
    // A paused playback is quiet on purpose.
    EXPECT_EQ(Request(Cmd(LogicCmd::PbPause, 121, PB_PLAY_TIME)), 0);
    SetStalled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfStreamStalled), 1);
    SetStalled(false);
    EXPECT_EQ(StopReq(121, PB_PLAY_TIME), 0);
}

// Stops while the adapter floods the decode channels, again and again; no block reaches a closed
// port and nothing is touched after it is freed.
TEST_F(PlaybackModule, StopWhileDataFlowsRepeatedly)
{
    Adapter<void (*)(int32_t)>("LiveFake_SetInterval")(50);
    StartLogic();
    for (int round = 0; round < 15; ++round) {
        for (int w = 0; w < 3; ++w) {
            PutFileRequest(200 + w, kDev, 10 + w, w, File(kDev, 10 + w, kTen, kTenFour, 1000000));
            ASSERT_EQ(Start(200 + w, PB_PLAY_FILE), 0);
        }
        PutTimeRequest(210, kDev, 20, 5, kTen, kTen, kTenFour);
        ASSERT_EQ(Start(210, PB_PLAY_TIME), 0);
        FrameTime(10, 1, 0);
        m_now += 1;
        for (int w = 0; w < 3; ++w)
            ASSERT_EQ(StopReq(200 + w, PB_PLAY_FILE), 0);
        if (round % 2 == 0)
            ASSERT_EQ(StopReq(210, PB_PLAY_TIME), 0);
        else
            StopLogic(), StartLogic();  // the module's end stops what still runs
    }
    StopLogic();
    EXPECT_EQ(ActiveStreams(1), 0);
    EXPECT_EQ(OpenPorts(), 0);
    EXPECT_EQ(Stray(), 0);
}

}  // namespace

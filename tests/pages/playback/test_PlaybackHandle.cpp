// The playback controller: request layouts, record types and time lines, speed, volume and
// sound, replies, and local files walked through the player's file-end callback.

#include "PlaybackFixture.h"

#include <QFile>
#include <QFileInfo>

#include <thread>

using namespace pbtest;

namespace {

// Checks the playback controller by what it sends and what it leaves behind. A test starts a file
// or time playback, clears the recorded messages, makes a call and reads the words of the new
// request; replies are then fed back to see which windows and stored requests change. Windows,
// stored requests and talk state outlive a single call, so the steps of a test build on one
// another. Local files take another path: the player's file-end callback moves them on through the
// event loop instead of through replies.
class HandleTest : public PlaybackTest
{
protected:
    // Makes half-hour entries on channel 1, starting at 09:00, 10:00 and so on; more than 15 would
    // run past the last hour of the day. Local entries are named f0.h264, f1.h264 and so on, and
    // the files themselves are not created.
    Series_Play_Info_t FileRequest(int dev, int wnd, int entries, int local = 0)
    {
        Series_Play_Info_t r;
        // Whatever its name says, this field takes the local flag here.
        r.Unused0 = local;
        r.DeviceId = dev;
        r.Channel = 1;
        r.WindowIndex = wnd;
        const QDate day(2026, 3, 4);
        for (int i = 0; i < entries; ++i)
            r.Entries.push_back(Entry(dev, 1, At(day, 9 + i, 0, 0), At(day, 9 + i, 30, 0),
                                      local ? qPrintable(m_files.path() + QStringLiteral("/f%1.h264").arg(i)) : "x"));
        return r;
    }
    // Asks for channel 0 over the whole day, with play starting at 09:00. Downloads pass -1 as the
    // window, because they belong to none.
    Time_Play_Info_t TimeRequest(int dev, int wnd)
    {
        Time_Play_Info_t t;
        // Clears the fields that are not set below, so that no stack values get into the request.
        std::memset(&t, 0, sizeof t);
        const QDate day(2026, 3, 4);
        t.SpanStart = At(day, 0, 0, 0);
        t.PlayFrom = At(day, 9, 0, 0);
        t.SpanEnd = At(day, 23, 59, 59);
        t.DeviceId = dev;
        t.Channel = 0;
        t.WindowIndex = wnd;
        return t;
    }
    QTemporaryDir m_files;
};

// The cases run in table order on one playback in window 2 and depend on each other, so a moved
// row changes the expected words of its neighbours.
TEST_F(HandleTest, RequestsCarryTheirWordsAtTheirOffsets)
{
    const int dev = m_store->AddDevice("Front", "10.1.1.1", 6036, 1, 4);
    W(2)->m_nPlayState = 0;
    struct Case
    {
        const char* name;
        std::function<bool()> run;
        int cmd;
        std::vector<std::pair<int, int32_t>> words;  // offset, value; -1 value = the request id
    };
    // Started before the table is built, because the table holds the request id by value.
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(dev, 2, 2)));
    const int fileId = static_cast<int>(W(2)->m_nPlaybackReqId);
    // Pausing toggles, so the same call gives word 40 as 1 and then 0. Speed goes from 1024 to
    // 2048, back to 1024 and down to 512: word 24 is 1 from normal speed upwards and 0 below, and
    // word 44 counts the doublings or halvings, here 1, 0 and 1. The file stop comes after the
    // calls that need the playback.
    const std::vector<Case> cases = {
        {"query", [&] { return H()->QueryRecord(77); }, 402, {{16, 77}}},
        {"pause", [&] { return H()->PausePlayback(2); }, 405, {{16, fileId}, {20, 0}, {28, -1}, {40, 1}, {48, 2}}},
        {"resume", [&] { return H()->PausePlayback(2); }, 405, {{16, fileId}, {40, 0}, {48, 2}}},
        {"seek", [&] { return H()->SeekPlayback(2, 420); }, 406, {{16, fileId}, {20, 0}, {28, -1}, {40, 1}, {44, 420}, {48, 2}}},
        {"fast", [&] { return H()->PlayFast(2); }, 407, {{16, fileId}, {20, 0}, {24, 1}, {44, 1}}},
        {"slow back", [&] { return H()->PlaySlow(2); }, 407, {{16, fileId}, {24, 1}, {44, 0}}},
        {"slow", [&] { return H()->PlaySlow(2); }, 407, {{16, fileId}, {24, 0}, {44, 1}}},
        {"audio", [&] { return H()->SendAudioEnable(dev, 3, true); }, 408, {{16, 3}, {20, 1}, {40, dev}}},
        {"stop file", [&] { return H()->StopFilePlayback(fileId, true); }, 404,
         {{16, fileId}, {20, 0}, {28, -1}, {40, 1}, {48, 2}}},
        {"stop download", [&] { return H()->StopFileDownload(55); }, 404, {{16, 55}, {20, 2}}},
        {"stop time download", [&] { return H()->StopTimeDownload(56); }, 404, {{16, 56}, {20, 3}}},
    };
    for (const Case& c : cases) {
        // Start and case requests share one record, so it is emptied to make the count of one mean
        // this call alone.
        m_logic->Clear();
        ASSERT_TRUE(c.run()) << c.name;
        auto sent = m_logic->Sent(c.cmd);
        ASSERT_EQ(1u, sent.size()) << c.name;
        // Values are compared as they stand, so the -1 in word 28 has to be in the message itself.
        for (const auto& w : c.words)
            EXPECT_EQ(w.second, sent[0].Word(w.first)) << c.name << " word " << w.first;
        EXPECT_EQ(MSG_REQUEST, sent[0].kind) << c.name;
    }
    // The file playback itself: mode 0, by-time access 1 for a device reached by address.
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(dev, 2, 1)));
    auto starts = m_logic->Sent(403);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(0, starts.back().Word(20));
    EXPECT_EQ(1, starts.back().Word(40));
    // A time playback: mode 1; a time download carries its path at 64.
    m_logic->Clear();
    ASSERT_TRUE(H()->PlaybackByTime(TimeRequest(dev, 4)));
    ASSERT_TRUE(H()->DownloadByTime(TimeRequest(dev, -1), m_files.path() + "/clip.mp4"));
    starts = m_logic->Sent(403);
    ASSERT_EQ(2u, starts.size());
    // Word 20 is the mode: 0 for a file playback, 1 for a playback by time, 2 for a file download
    // and 3 for a download by time.
    EXPECT_EQ(1, starts[0].Word(20));
    EXPECT_EQ(3, starts[1].Word(20));
    EXPECT_EQ(m_files.path() + "/clip.mp4", QString::fromUtf8(starts[1].Text(64)));
    EXPECT_NE(starts[0].Word(16), starts[1].Word(16));  // every start takes a new id
}

// A cut path would write to a file the user did not name, so a path that does not fit is refused
// before anything is sent.
TEST_F(HandleTest, LongTargetPathsAreRefusedNotCut)
{
    // Five characters and 251 more make 256 bytes, one above the longest path that is accepted.
    const QString longPath = QStringLiteral("/tmp/") + QString(251, QLatin1Char('a'));
    EXPECT_FALSE(H()->DownloadFile(FileRequest(1, -1, 1), longPath));
    EXPECT_FALSE(H()->DownloadByTime(TimeRequest(1, -1), longPath));
    EXPECT_TRUE(m_logic->Sent(403).empty());
    const QString fits = QStringLiteral("/tmp/") + QString(250, QLatin1Char('b'));  // 255 bytes
    EXPECT_TRUE(H()->DownloadFile(FileRequest(1, -1, 1), fits));
    ASSERT_EQ(1u, m_logic->Sent(403).size());
    // The full 255 bytes arrive, so the last character is not lost to the terminating zero.
    EXPECT_EQ(255, static_cast<int>(std::strlen(m_logic->Sent(403)[0].Text(64))));
}

// The first bracket pair alone decides: in [x]abc[R] the unknown x gives -1 and the later [R] is
// not looked at. An unclosed bracket and a lower-case letter also give -1, while P and V share
// type 6 and Y, E and T share type 7.
TEST_F(HandleTest, RecordTypesComeFromTheFirstBracketTag)
{
    const std::vector<std::pair<const char*, int>> cases = {
        {"ch1[R]9.dav", 3}, {"[x]abc[R]", -1}, {"abc[R", -1}, {"plain.dav", -1}, {"[H]", 0},
        {"a[A]", 1},        {"a[D]", 2},       {"a[M]", 4},   {"a[I]", 5},       {"a[P]", 6},
        {"a[V]", 6},        {"a[Y]", 7},       {"a[E]", 7},   {"a[T]", 7},       {"a[r]", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, CPlaybackHandle::GetRecordType(c.first)) << c.first;
    // A null name counts as untagged.
    EXPECT_EQ(-1, CPlaybackHandle::GetRecordType(nullptr));
}

// A recording is painted into an array with one element per second of the day, cut to that day, in
// the colour of its type.
TEST_F(HandleTest, TimeLinesColourTheSecondsOfTheDay)
{
    const QDate day(2026, 3, 4);
    const uint32_t none = CPlaybackHandle::kNoRecord;
    struct Case
    {
        const char* name;
        KX_Record_File_Info e;
        int from, to;  // coloured seconds [from, to)
        uint32_t colour;
    };
    // 09:00 is second 32400. A recording that runs past midnight is coloured up to 86399, so the
    // day's last second stays blank; one from the day before begins at 0. The untagged type 9 has
    // no colour, so its range is empty. The [M] tag gives type 4 although the type byte says 1.
    const std::vector<Case> cases = {
        {"nine to ten", Entry(1, 0, At(day, 9, 0, 0), At(day, 10, 0, 0), "a[R]"), 32400, 36000,
         CPlaybackHandle::RecordColour(3)},
        {"past midnight", Entry(1, 0, At(day, 23, 50, 0), At(day.addDays(1), 0, 10, 0), "", 4), 85800, 86399,
         CPlaybackHandle::RecordColour(4)},
        {"from the day before", Entry(1, 0, At(day.addDays(-1), 23, 0, 0), At(day, 1, 0, 0), "", 1), 0, 3600,
         CPlaybackHandle::RecordColour(1)},
        {"untagged type 9", Entry(1, 0, At(day, 2, 0, 0), At(day, 3, 0, 0), "", 9), 0, 0, none},
        {"tag wins over byte", Entry(1, 0, At(day, 4, 0, 0), At(day, 4, 0, 10), "x[M]", 1), 14400, 14410,
         CPlaybackHandle::RecordColour(4)},
    };
    for (const Case& c : cases) {
        // The line begins as no record throughout, so a second painted outside the expected range
        // is noticed.
        std::vector<uint32_t> line(86400, none);
        PlaybackRecords r;
        r.Entries.push_back(c.e);
        r.Count = 1;
        // The last argument is the moment that index 0 stands for, here midnight of the day.
        CPlaybackHandle::BuildTimeLine(line.data(), r, At(day, 0, 0, 0));
        for (int j = 0; j < 86400; ++j) {
            const bool in = j >= c.from && j < c.to;
            if (line[j] != (in ? c.colour : none)) {
                ADD_FAILURE() << c.name << " second " << j;
                // Stops at the first wrong second; one shifted range could otherwise report
                // thousands of failures.
                break;
            }
        }
    }
    // Pins two colours by value, because the table above compares against RecordColour itself and
    // would not notice a change in it.
    EXPECT_EQ(0xFF00FF00u, CPlaybackHandle::RecordColour(3));
    EXPECT_EQ(0xFFFFF100u, CPlaybackHandle::RecordColour(0));
}

TEST_F(HandleTest, TimePlaybackTakesTheChannelsTimeLineOrNone)
{
    const int dev = m_store->AddDevice("Front", "10.1.1.1", 6036, 1, 4);
    const QDate day(2026, 3, 4);
    // Nothing is stored for this channel yet: the start still succeeds and the window gets a time
    // line without records.
    ASSERT_TRUE(H()->PlaybackByTime(TimeRequest(dev, 1)));
    ASSERT_NE(nullptr, W(1)->m_pTimeMap);
    // Samples 87 seconds spread over the day instead of checking all of them.
    for (int j = 0; j < 86400; j += 997)
        ASSERT_EQ(CPlaybackHandle::kNoRecord, W(1)->m_pTimeMap[j]);
    EXPECT_EQ(2, W(1)->m_nPlayState);
    EXPECT_EQ(1, W(1)->m_nPlayMode);
    EXPECT_TRUE(W(1)->m_bPlayFlag2);
    // The playback request names no query, so this result has to be found by device and channel.
    StoreResult(9001, {Entry(dev, 0, At(day, 9, 0, 0), At(day, 10, 0, 0), "a[A]")});
    ASSERT_TRUE(H()->PlaybackByTime(TimeRequest(dev, 1)));
    // Second 32400 is 09:00 and coloured; 36000 is 10:00, the end, and no longer belongs to the
    // recording.
    EXPECT_EQ(CPlaybackHandle::RecordColour(1), W(1)->m_pTimeMap[32400]);
    EXPECT_EQ(CPlaybackHandle::kNoRecord, W(1)->m_pTimeMap[36000]);
    // The store is a singleton, so the result would stay for later tests if it were not removed.
    CRecordQueryStore::GetInstance()->RemoveQueryResult(9001);
    // Outside the nine windows nothing happens.
    m_logic->Clear();
    // Valid windows are 0 to 8; a number on either side is refused and sends nothing.
    EXPECT_FALSE(H()->PlaybackByTime(TimeRequest(dev, 9)));
    EXPECT_FALSE(H()->PlaybackByTime(TimeRequest(dev, -1)));
    EXPECT_TRUE(m_logic->Sent(403).empty());
}

// Speed doubles or halves from 1024, the normal value, with 8192 as the top and 128 as the bottom.
TEST_F(HandleTest, SpeedStepsAndRefusals)
{
    const int dev = m_store->AddDevice("Front", "10.1.1.1", 6036, 1, 4);
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(dev, 0, 1)));
    // Pairs the window's speed with word 44 of the request, the number of doublings: 8192 is 1024
    // doubled three times.
    const std::vector<std::pair<int, int>> fast = {{2048, 1}, {4096, 2}, {8192, 3}};
    for (const auto& f : fast) {
        m_logic->Clear();
        ASSERT_TRUE(H()->PlayFast(0));
        EXPECT_EQ(f.first, W(0)->m_nSpeed);
        EXPECT_EQ(f.second, m_logic->Sent(407).at(0).Word(44));
    }
    m_logic->Clear();
    EXPECT_FALSE(H()->PlayFast(0));  // already 8192
    EXPECT_TRUE(m_logic->Sent(407).empty());
    // Set directly to go back to normal speed without sending any requests.
    W(0)->m_nSpeed = 1024;
    ASSERT_TRUE(H()->PlaySlow(0));
    EXPECT_EQ(512, W(0)->m_nSpeed);
    EXPECT_EQ(0, m_logic->Sent(407).back().Word(24));
    EXPECT_EQ(1, m_logic->Sent(407).back().Word(44));
    // 128 is an eighth of normal speed, the lowest step, so another halving is refused.
    W(0)->m_nSpeed = 128;
    EXPECT_FALSE(H()->PlaySlow(0));
    // Back at normal speed, so that the refusals below can come from the pause and not from a
    // speed limit.
    W(0)->m_nSpeed = 1024;
    ASSERT_TRUE(H()->PausePlayback(0));
    m_logic->Clear();
    EXPECT_FALSE(H()->PlayFast(0));  // paused
    EXPECT_FALSE(H()->PlaySlow(0));
    EXPECT_TRUE(m_logic->Sent(407).empty());
    EXPECT_FALSE(H()->PlayFast(5));  // idle
}

// A level goes to the player and is read back from it, so any conversion between the scales must
// not turn 9 into 8.
TEST_F(HandleTest, VolumeLevelsReadBack)
{
    const int dev = m_store->AddDevice("Front", "10.1.1.1", 6036, 1, 4);
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(dev, 3, 1)));
    for (int level : {1, 5, 9, 10}) {
        ASSERT_TRUE(H()->SetVolume(3, level));
        EXPECT_EQ(level, H()->GetVolume(3));
    }
    // Level 0 is accepted but reads back as 1, the same answer an idle window gives.
    ASSERT_TRUE(H()->SetVolume(3, 0));
    EXPECT_EQ(1, H()->GetVolume(3));
    EXPECT_EQ(1, H()->GetVolume(4));  // idle window
}

TEST_F(HandleTest, SoundNeverStartsDuringATalk)
{
    const int dev = m_store->AddDevice("Front", "10.1.1.1", 6036, 1, 4);
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(dev, 0, 1)));
    // A nonzero id here means a talk is going on; setting it to 0 below ends it.
    CAppContext::GetInstance()->m_UiState.m_nTalkDevId = dev;
    EXPECT_FALSE(H()->SetPlaybackSound(0, true));
    // The refusal must come before the player is touched, so the count of calls is checked as well
    // as the return value.
    EXPECT_EQ(0, C(0).Count("PlaySound"));
    EXPECT_FALSE(W(0)->m_bSoundOn);
    CAppContext::GetInstance()->m_UiState.m_nTalkDevId = 0;
    EXPECT_TRUE(H()->SetPlaybackSound(0, true));
    EXPECT_EQ(1, C(0).Count("PlaySound"));
    EXPECT_TRUE(W(0)->m_bSoundOn);
    // Earlier steps may have stopped sound already, so the check uses the difference and not the
    // total.
    const int stops = m_soundStops;
    // Returns false although switching off works: the result follows the sound's new state, not
    // the success of the call.
    EXPECT_FALSE(H()->SetPlaybackSound(0, false));
    EXPECT_FALSE(W(0)->m_bSoundOn);
    EXPECT_EQ(stops + 1, m_soundStops);
}

// A reply is matched by request id and not by window, so a late failure cannot end what the window
// plays now.
TEST_F(HandleTest, LateStartFailureLeavesAReusedWindowAlone)
{
    const int dev = m_store->AddDevice("Front", "10.1.1.1", 6036, 1, 4);
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(dev, 0, 1)));
    // Copied before the next start, since the late answer has to carry the first request's id.
    const Inner_Msg_t first = m_logic->Sent(403).back();
    // The window moves on to a time playback before the first start is answered.
    ASSERT_TRUE(H()->PlaybackByTime(TimeRequest(dev, 0)));
    const uint32_t now = W(0)->m_nPlaybackReqId;
    Inner_Msg_t r = first;
    r.kind = MSG_RESPONSE;
    r.result = -1;
    // The failed request leaves the store, while the window keeps the id and state of its newer
    // playback.
    H()->OnLogicMsgAck(first, r);
    EXPECT_EQ(now, W(0)->m_nPlaybackReqId);
    EXPECT_EQ(2, W(0)->m_nPlayState);
    Series_Play_Info_t gone;
    EXPECT_FALSE(CRecordQueryStore::GetInstance()->FindFilePlay(first.Word(16), &gone));
    // A refusal of the running one frees the window and shows the tip for -10.
    QSignalSpy tips(m_wnd.get(), SIGNAL(sig_showTipMessage(QString, int)));
    // This answers the later start, whose id the window still holds, so the window is freed this
    // time.
    Reply(403, -10);
    EXPECT_EQ(0, W(0)->m_nPlayState);
    EXPECT_EQ(1, tips.count());
}

// A stop that is not final ends the current entry and starts the next one under the same id; a
// final stop ends the whole request.
TEST_F(HandleTest, NonFinalStopMovesToTheNextEntry)
{
    const int dev = m_store->AddDevice("Front", "10.1.1.1", 6036, 1, 4);
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(dev, 1, 3)));
    const int id = static_cast<int>(W(1)->m_nPlaybackReqId);
    // A raised speed, to show that the next entry begins at the normal 1024 again.
    W(1)->m_nSpeed = 4096;
    m_logic->Clear();
    ASSERT_TRUE(H()->StopFilePlayback(id, false));
    ASSERT_EQ(1u, m_logic->Sent(404).size());
    EXPECT_EQ(0, m_logic->Sent(404)[0].Word(40));
    ASSERT_EQ(1u, m_logic->Sent(403).size());
    // The start of the second entry reuses the id, so reports and stops for the window keep
    // finding the same stored request.
    EXPECT_EQ(id, m_logic->Sent(403)[0].Word(16));
    EXPECT_EQ(1024, W(1)->m_nSpeed);
    EXPECT_EQ(2, W(1)->m_nPlayState);
    Series_Play_Info_t req;
    ASSERT_TRUE(CRecordQueryStore::GetInstance()->FindFilePlay(id, &req));
    EXPECT_EQ(1, req.CurrentIndex);
    EXPECT_EQ(static_cast<uint32_t>(req.Entries[1].StartTime), W(1)->m_nRangeStart);
    // Its stop reply keeps the request; a final one removes it.
    QSignalSpy resets(H(), SIGNAL(sig_ResetWndBtn(int)));
    // Answers the stop that had word 40 at 0. Removing the request here would take it away from
    // the entry that is already playing.
    Reply(404, 0);
    EXPECT_TRUE(CRecordQueryStore::GetInstance()->FindFilePlay(id, &req));
    ASSERT_TRUE(H()->StopFilePlayback(id, true));
    // The window is idle as soon as the final stop is sent, while the request stays in the store
    // until the reply.
    EXPECT_EQ(0, W(1)->m_nPlayState);
    Reply(404, 0);
    EXPECT_FALSE(CRecordQueryStore::GetInstance()->FindFilePlay(id, &req));
    EXPECT_EQ(2, resets.count());
    // A stop for a request the store no longer has is refused.
    EXPECT_FALSE(H()->StopFilePlayback(id, true));
}

TEST_F(HandleTest, RefusedDownloadsReportFailureAndRemoveOnlyTheirOwnFile)
{
    QSignalSpy status(H(), SIGNAL(sig_DownloadStatus(qulonglong, int, QString)));
    const QString fresh = m_files.path() + "/fresh.mp4";
    const QString earlier = m_files.path() + "/earlier.mp4";
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    struct Case
    {
        QString path;
        int result;
        bool existsAfter;
    };
    // The refused fresh file is removed, and the earlier one survives its refusal because it was
    // there before the request. The accepted download keeps both its file and its stored request.
    for (const Case& c : {Case{fresh, -10, false}, Case{earlier, -3, true}, Case{fresh, 0, true}}) {
        status.clear();
        ASSERT_TRUE(H()->DownloadFile(FileRequest(1, -1, 1), c.path));
        // The file is made after the request on purpose: whether the target was already there has
        // to be noted when the download is asked for, as by the reply both kinds exist.
        if (!QFileInfo::exists(c.path)) {
            QFile f(c.path);  // what the logic layer made before it refused
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        Reply(403, c.result);
        ASSERT_EQ(1, status.count());
        // Status 1 reports an accepted start and 4 a failed one.
        EXPECT_EQ(c.result == 0 ? 1 : 4, status.at(0).at(1).toInt()) << c.result;
        EXPECT_EQ(c.existsAfter, QFileInfo::exists(c.path)) << c.result;
        Series_Play_Info_t req;
        EXPECT_EQ(c.result == 0, CRecordQueryStore::GetInstance()->FindFilePlay(m_logic->Sent(403).back().Word(16), &req));
    }
}

TEST_F(HandleTest, LocalFilesAreWalkedByTheFileEndCallback)
{
    // Three local files, f0 to f2, in window 4. The first is opened by the call and the other two
    // by file-end callbacks.
    Series_Play_Info_t req = FileRequest(0, 4, 3, 1);
    CAppContext::GetInstance()->m_UiState.m_nActivePlaybackWnd = 4;
    QSignalSpy active(H(), SIGNAL(sig_activeWnd(int)));
    ASSERT_TRUE(H()->PlayLocalFiles(req, true));
    EXPECT_EQ(3, W(4)->m_nPlayState);
    EXPECT_TRUE(W(4)->m_bChannelInRange);
    EXPECT_EQ(1, active.count());
    const int id = static_cast<int>(W(4)->m_nPlaybackReqId);
    ASSERT_NE(nullptr, C(4).endCb);
    for (int i = 1; i <= 3; ++i) {
        // The player calls from its own thread; the walk continues on the GUI thread.
        std::thread t([&] { C(4).endCb(79, C(4).endUser); });
        t.join();
        // After the first callback two files have been opened and after the second three. The
        // third opens nothing more, so the wait then ends when the window goes idle.
        ASSERT_TRUE(PumpUntil([&] { return C(4).Count("OpenFile") == std::min(i + 1, 3) && (i < 3 || W(4)->m_nPlayState == 0); }));
        if (i < 3) {
            EXPECT_EQ(id, static_cast<int>(W(4)->m_nPlaybackReqId));
            // After the first callback the open path is f1, after the second f2, which proves the
            // order of the walk.
            EXPECT_NE(std::string::npos, C(4).lastPath.find(QStringLiteral("f%1").arg(i).toStdString()));
        }
    }
    EXPECT_EQ(0, W(4)->m_nPlayState);
    EXPECT_EQ(3, C(4).Count("CloseFile"));
    Series_Play_Info_t gone;
    // The request leaves the store once its last file has ended.
    EXPECT_FALSE(CRecordQueryStore::GetInstance()->FindFilePlay(id, &gone));
    // A file that does not open leaves the window idle.
    C(4).openOk = false;
    EXPECT_FALSE(H()->PlayLocalFiles(req, true));
    EXPECT_EQ(0, W(4)->m_nPlayState);
}

// A device playback's stream is closed on the logic layer's thread after the stop: a local file
// in the same window opens once the channel is free, unless the window was started again first.
TEST_F(HandleTest, LocalFileWaitsForTheStoppingDeviceStream)
{
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(0, 5, 1)));
    // Keeps the window's device stream open, as if the logic layer had not closed it yet.
    C(5).HoldStream(true);
    const Series_Play_Info_t local = FileRequest(0, 5, 1, 1);
    // Returns true although nothing is open yet: the request is accepted and waits, and the window
    // shows as idle meanwhile.
    ASSERT_TRUE(H()->PlayLocalFiles(local, true));
    EXPECT_EQ(0, C(5).Count("OpenFile"));
    EXPECT_EQ(0, W(5)->m_nPlayState);
    // The condition is never met, so this just runs the event loop for the given time and gives a
    // premature open the chance to happen.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(0, C(5).Count("OpenFile")) << "not while the stream is open";
    C(5).HoldStream(false);
    ASSERT_TRUE(PumpUntil([&] { return W(5)->m_nPlayState == 3; }));
    // A count of one shows that the repeated waiting did not open the file twice.
    EXPECT_EQ(1, C(5).Count("OpenFile"));
    EXPECT_EQ(1, C(5).Count("StartPlay"));
    H()->CloseWndPlayback(5);

    // Started again by time while waiting: the file never opens and its request goes.
    ASSERT_TRUE(H()->PlaybackFile(FileRequest(0, 5, 1)));
    C(5).HoldStream(true);
    ASSERT_TRUE(H()->PlayLocalFiles(local, true));
    // Sequence numbers are handed out in order, so the one before this fresh number is the id of
    // the waiting local request.
    const int waiting = CAppContext::GetInstance()->NextSequence() - 1;
    // The new start takes over the window while the file is still waiting, which has to cancel the
    // wait.
    ASSERT_TRUE(H()->PlaybackByTime(TimeRequest(0, 5)));
    C(5).HoldStream(false);
    PumpUntil([] { return false; }, 300);
    // The single open is the one from the first half of the test; the waiting file added none.
    EXPECT_EQ(1, C(5).Count("OpenFile"));
    EXPECT_EQ(2, W(5)->m_nPlayState);
    EXPECT_EQ(1, W(5)->m_nPlayMode);
    Series_Play_Info_t gone;
    EXPECT_FALSE(CRecordQueryStore::GetInstance()->FindFilePlay(waiting, &gone));
}

// A clip being recorded from a local file has to end with its playback, and exactly once, without
// a separate stop from the user.
TEST_F(HandleTest, ClosingALocalPlaybackStopsItsClip)
{
    ASSERT_TRUE(H()->PlayLocalFiles(FileRequest(0, 6, 1, 1), true));
    ASSERT_TRUE(H()->SetClipRecord(6, m_files.path() + "/c.mp4", 2, true));
    EXPECT_EQ(1, C(6).Recording());
    H()->CloseAllWndPlayback();
    EXPECT_EQ(1, C(6).Count("StopDataRecord"));
    EXPECT_EQ(0, C(6).Recording());
    EXPECT_EQ(0, W(6)->m_nPlayState);
    EXPECT_FALSE(H()->IsSyncPlay());
}

// While windows play in step, a seek that names one window is repeated for the others, each under
// its own request id.
TEST_F(HandleTest, SynchronousSeekGoesToEveryTimeWindow)
{
    const int dev = m_store->AddDevice("Front", "10.1.1.1", 6036, 1, 4);
    Time_Play_Info_List list = {TimeRequest(dev, 0), TimeRequest(dev, 1), TimeRequest(dev, 2)};
    H()->PlaybackAllByTime(list);
    EXPECT_TRUE(H()->IsSyncPlay());
    m_logic->Clear();
    Time_Play_Info_t seek = TimeRequest(dev, 0);
    // Moves the start ten minutes on, from 09:00 to 09:10; the window named in the request is
    // still 0.
    seek.PlayFrom += 600;
    ASSERT_TRUE(H()->SeekPlaybackByTime(seek));
    auto sent = m_logic->Sent(406);
    ASSERT_EQ(3u, sent.size());
    for (int w = 0; w < 3; ++w) {
        EXPECT_EQ(w, sent[w].Word(48));
        Time_Play_Info_t stored;
        ASSERT_TRUE(CRecordQueryStore::GetInstance()->FindTimePlay(sent[w].Word(16), &stored));
        // The stored requests are moved as well, so that each later lookup gives the new start and
        // not the old 09:00.
        EXPECT_EQ(seek.PlayFrom, stored.PlayFrom);
    }
}

}  // namespace

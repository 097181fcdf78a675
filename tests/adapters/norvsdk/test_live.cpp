// Live streams, talk, alarm events and broken connections.
#include "NorvTestSet.h"
#include "TestSource.h"

#include "adapters/common/PrivateFrame.h"

#include <atomic>
#include <vector>

using namespace norvtest;

namespace {

// Starts live streams, talk sessions and alarm logins through the client's calls and checks what
// comes back through the callbacks. Stream blocks arrive on OnData, which files them in a Capture
// on the test's side, and the test polls the Capture's atomics until enough has come. A
// StreamGuard holds the started stream, so a test declares the Capture first and the guard second,
// and the stream ends before its target does. The alarm and disconnect tests set up the adapter
// themselves and register their callback before they log in, since the device starts its script
// without further prompting.
auto* const g_liveEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

class Live : public NvrSessionTest {};

// Written by OnData while the test reads. The vectors need the mutex; the counters and flags are
// atomic, so a wait can poll them without taking it.
struct Capture {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> types;
    std::atomic<int> blocks{0};
    std::atomic<bool> stopped{false};
    // Calls that began after the test set stopped, which it does once the stop call has returned.
    // Anything above zero means the stop came back too early.
    std::atomic<int> lateCalls{0};
    // Stays 0 until the start call has returned its handle. Blocks may arrive before that, so
    // OnData compares handles only when this is set.
    std::atomic<int32_t> handle{0};
    std::atomic<int> wrongHandle{0};
    std::vector<std::chrono::steady_clock::time_point> videoTimes;  // arrival of each video block
};

// The buffer is copied during the call, so nothing here depends on it afterwards. The return value
// is a constant 0.
int32_t OnData(int32_t play, int32_t type, uint8_t* buffer, int32_t size, void* user)
{
    auto* c = static_cast<Capture*>(user);
    if (c->stopped) ++c->lateCalls;
    if (c->handle && play != c->handle) ++c->wrongHandle;
    std::lock_guard<std::mutex> lock(c->mutex);
    c->bytes.insert(c->bytes.end(), buffer, buffer + size);
    c->types.push_back(type);
    if (type != 2)  // 2: audio
        c->videoTimes.push_back(std::chrono::steady_clock::now());
    // Counted last, after the block is filed: a test that sees 40 here and then takes the mutex
    // finds at least 40 entries in types.
    ++c->blocks;
    return 0;
}

// Owns a started live stream and stops it when the test leaves, also through a failed wait or
// assertion: the stream's callback writes into a capture on the test's stack, so the capture is
// declared before the guard and the stream stops before the capture goes.
class StreamGuard {
public:
    StreamGuard(int32_t login, int32_t channel, int32_t play) : m_login(login), m_channel(channel), m_play(play) {}
    // A copy would hold the same handle, and both destructors would try to stop it.
    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;
    ~StreamGuard() { Stop(); }

    int32_t Handle() const { return m_play; }
    // The adapter's answer; false when there was no stream.
    bool Stop()
    {
        // A failed start gives handle 0, and an earlier Stop leaves 0 behind; in both cases the
        // adapter is not called.
        if (m_play == 0)
            return false;
        // The handle is cleared before the call, so the destructor after an explicit Stop does
        // nothing.
        const int32_t play = m_play;
        m_play = 0;
        return Zelk_StopRealPlay(play, m_login, m_channel) != 0;
    }

private:
    int32_t m_login;
    int32_t m_channel;
    int32_t m_play;
};

TEST_F(Live, BlocksReachTheCallbackUnchangedAtTheStreamsPace)
{
    Capture cap;
    int32_t err = 0;
    auto t0 = std::chrono::steady_clock::now();
    // The stream is already running when the guard is built around its handle, so early blocks can
    // come before cap.handle is set on the next lines.
    StreamGuard play(m_login, 0, Zelk_StartRealPlay(m_login, 0, 0, 0, nullptr, &OnData, &cap, &err));
    ASSERT_NE(play.Handle(), 0);
    cap.handle = play.Handle();
    ASSERT_TRUE(WaitFor([&] { return cap.blocks >= 40; }));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(play.Stop());
    cap.stopped = true;
    // 40 blocks hold about 20 video frames at 25 fps, 20 times real time: some 40 ms.
    EXPECT_GE(ms, 25) << "frames are paced, not poured";
    EXPECT_EQ(cap.wrongHandle, 0);

    // The blocks are whole private frames: video frames carry the fixture's access units
    // in order, audio frames G.711 blocks.
    devsim::MediaInfo m;
    ASSERT_TRUE(devsim::FindMedia("v", &m));
    // The fixture's access units are the reference. The device plays them in a loop, so video
    // frame n is compared with unit n modulo their number.
    auto units = devsim::LoadFrames(m);
    privframe::Parser parser;
    std::lock_guard<std::mutex> lock(cap.mutex);
    // The blocks are fed as one joined run of bytes. Any gap or stray byte between them would show
    // up later as skipped bytes.
    parser.Feed(cap.bytes.data(), cap.bytes.size());
    privframe::Frame f;
    size_t video = 0, audio = 0;
    while (parser.Next(f)) {
        if (f.kind == privframe::KIND_AUDIO) {
            EXPECT_EQ(f.audioEncoding, privframe::ACODEC_G711A);
            // G.711 takes one byte per sample, so at 8 kHz 320 bytes last 40 ms, as long as one
            // video frame at 25 fps. That is why about half of the 40 blocks are video.
            EXPECT_EQ(f.length, 320u);
            ++audio;
            continue;
        }
        // Size, codec and the key frame rule are checked on the first video frame only; the frames
        // after it are covered by the comparison of their bytes.
        if (video == 0) {
            ASSERT_EQ(f.kind, privframe::KIND_KEY) << "a stream starts with a key frame";
            EXPECT_EQ(f.width, 640);
            EXPECT_EQ(f.height, 360);
            EXPECT_EQ(f.codec, privframe::VCODEC_H264);
        }
        const std::string& au = (*units)[video % units->size()].data;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(f.payload), f.length), au) << "frame " << video;
        ++video;
    }
    EXPECT_EQ(parser.SkippedBytes(), 0u);
    // types has one entry per callback, so equal sums mean that no block held two frames or half
    // of one.
    EXPECT_EQ(video + audio, cap.types.size()) << "one frame per block";
    EXPECT_GT(video, 10u);
    EXPECT_GT(audio, 10u);
}

TEST_F(Live, RealTimeVideoArrivesAtTwentyFiveFramesPerSecond)
{
    // Puts the speed back in its destructor, so a failed assertion cannot leave later tests at
    // real time. Declared before the guard, it outlives the stream.
    struct RealTime {
        RealTime() { devsim::SetSpeed(1); }
        ~RealTime() { devsim::SetSpeed(20); }
    } realTime;
    Capture cap;
    int32_t err = 0;
    StreamGuard play(m_login, 0, Zelk_StartRealPlay(m_login, 0, 0, 0, nullptr, &OnData, &cap, &err));
    ASSERT_NE(play.Handle(), 0);
    // Frames 10 to 60: two seconds of a 25 fps stream, the start-up left out.
    constexpr size_t kFirst = 10, kLast = 60;
    // Index 60 is read below, so 61 arrival times are needed. At 25 fps they take about 2.4 s,
    // well within the 20 s limit.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(cap.mutex);
        return cap.videoTimes.size() > kLast;
    }, 20000));
    ASSERT_TRUE(play.Stop());
    std::lock_guard<std::mutex> lock(cap.mutex);
    const double seconds =
        std::chrono::duration<double>(cap.videoTimes[kLast] - cap.videoTimes[kFirst]).count();
    ASSERT_GT(seconds, 0);
    // Frames 10 to 60 span 50 intervals. At 40 ms each they take 2 s, which gives 25 fps; the
    // tolerance of 15 percent accepts 21.25 to 28.75.
    const double fps = double(kLast - kFirst) / seconds;
    // The device paces on a fixed schedule: neither poured nor slowed down.
    EXPECT_NEAR(fps, 25.0, 25.0 * 0.15);
}

TEST_F(Live, SubStreamOfChannelZeroIsH265)
{
    Capture cap;
    int32_t err = 0;
    StreamGuard play(m_login, 0, Zelk_StartRealPlay(m_login, 0, 3, 0, nullptr, &OnData, &cap, &err));
    ASSERT_NE(play.Handle(), 0);
    ASSERT_TRUE(WaitFor([&] { return cap.blocks >= 2; }));
    ASSERT_TRUE(play.Stop());
    std::lock_guard<std::mutex> lock(cap.mutex);
    privframe::Parser parser;
    parser.Feed(cap.bytes.data(), cap.bytes.size());
    privframe::Frame f;
    ASSERT_TRUE(parser.Next(f));
    EXPECT_EQ(f.codec, privframe::VCODEC_H265);
}

TEST_F(Live, StopUnderLoadReturnsOnlyWhenNoCallbackRuns)
{
    // At 200 times real time a 25 fps stream brings a video frame every 0.2 ms, so each stop is
    // likely to fall close to a running callback.
    devsim::SetSpeed(200);
    for (int round = 0; round < 15; ++round) {
        // Captures sit behind pointers because their addresses are handed to the adapter: the
        // vector may grow while the first streams already write.
        std::vector<std::unique_ptr<Capture>> caps;
        std::vector<std::unique_ptr<StreamGuard>> plays;  // destroyed first
        for (int ch = 0; ch < 4; ++ch) {
            caps.push_back(std::make_unique<Capture>());
            int32_t err = 0;
            plays.push_back(std::make_unique<StreamGuard>(
                m_login, ch, Zelk_StartRealPlay(m_login, ch, 0, 0, nullptr, &OnData, caps.back().get(), &err)));
            ASSERT_NE(plays.back()->Handle(), 0);
        }
        // The rounds wait 0, 1 or 2 ms in turn, so the stops hit the streams at different stages
        // of their start.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        for (int ch = 0; ch < 4; ++ch) {
            ASSERT_TRUE(plays[size_t(ch)]->Stop());
            // Set straight after this channel's stop, while the later channels still deliver. From
            // here on a call with this capture counts as late.
            caps[size_t(ch)]->stopped = true;
        }
        // Some 15 frame intervals at this speed, time enough for a late callback to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        for (auto& c : caps)
            EXPECT_EQ(c->lateCalls, 0) << "round " << round;
        // The captures are destroyed here: a late callback would touch freed memory.
    }
    devsim::SetSpeed(20);
}

TEST_F(Live, StoppingTwiceFails)
{
    Capture cap;
    int32_t err = 0;
    StreamGuard guard(m_login, 1, Zelk_StartRealPlay(m_login, 1, 0, 0, nullptr, &OnData, &cap, &err));
    // Kept apart because the guard forgets the handle when it stops. The second stop has to go to
    // the adapter directly: a second guard.Stop() would answer false without asking it.
    const int32_t play = guard.Handle();
    ASSERT_NE(play, 0);
    EXPECT_TRUE(guard.Stop());
    EXPECT_FALSE(Zelk_StopRealPlay(play, m_login, 1));
}

TEST_F(Live, AudioOfAStreamCanBeSwitchedOff)
{
    Capture cap;
    int32_t err = 0;
    StreamGuard play(m_login, 0, Zelk_StartRealPlay(m_login, 0, 0, 0, nullptr, &OnData, &cap, &err));
    ASSERT_NE(play.Handle(), 0);
    EXPECT_NE(ZELK_AudioEnableSend(play.Handle(), 0), 0);
    {
        // Blocks from before the switch may hold audio, so the list starts again here and the next
        // 20 entries decide.
        std::lock_guard<std::mutex> lock(cap.mutex);
        cap.types.clear();
    }
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(cap.mutex);
        return cap.types.size() >= 20;
    }));
    ASSERT_TRUE(play.Stop());
    std::lock_guard<std::mutex> lock(cap.mutex);
    int audio = 0;
    for (size_t i = 2; i < cap.types.size(); ++i)  // one block may have been on its way
        audio += cap.types[i] == 2;
    EXPECT_EQ(audio, 0);
}

TEST_F(Live, TalkCarriesAudioBothWays)
{
    // Static, because a lambda without captures is what converts to the plain callback pointer. It
    // is reset by hand, as its value outlives a run of the test.
    static std::atomic<int> received{0};
    received = 0;
    KX_TALK_AUDIO_INFO audio{2, 8, 8000, 0};
    int32_t talk = Zelk_StartTalk(
        m_login, &audio, [](int32_t, uint8_t*, int32_t size, uint8_t, void*) { received += size; }, nullptr, 1);
    ASSERT_NE(talk, 0);
    uint8_t block[320] = {};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Zelk_SendTalkData(talk, block, sizeof block), 1);
    ASSERT_TRUE(WaitFor([] { return received >= 640; }));
    Zelk_StopTalk(talk, nullptr);
    // Read after the stop has returned, so this total must already be final; the pause gives a
    // straggler the chance to change it.
    int after = received;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(received, after) << "no talk audio after the stop";
    // Five blocks of 320 bytes make the 1600 the device notes, so none was lost or cut.
    EXPECT_EQ(LastNote("NV0001", "talk received"), "talk received 1600");
    EXPECT_EQ(Zelk_SendTalkData(talk, block, sizeof block), 0);
}

// ---- alarm events ----

struct LiveAlarmLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> alarms;
};

// Registered through a cast to void*, so the compiler cannot check this signature against the
// call; a change to it must be matched by hand.
void OnLiveAlarm(int32_t, int32_t type, uint8_t* flags, int32_t length, void* user)
{
    auto* log = static_cast<LiveAlarmLog*>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->alarms.emplace_back(type, std::vector<uint8_t>(flags, flags + length));
}

// Turns a flag row into the channel numbers that are set: a row with 1 at places 2 and 5 gives {2,
// 5}.
std::vector<int> SetFlags(const std::vector<uint8_t>& flags)
{
    std::vector<int> out;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            out.push_back(int(i));
    return out;
}

TEST(Events, MotionRowsFollowTheDeviceAndRestartAfterLogout)
{
    InitAdapter();
    LiveAlarmLog log;
    Zelk_SetMessageCallback(ZELK_MSG_ALARM, reinterpret_cast<void*>(&OnLiveAlarm), &log);
    // The first pass ends with channel 5 still set. Were the rows kept over the logout, the second
    // pass would open with {2, 5} instead of {2}.
    for (int pass = 0; pass < 2; ++pass) {
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.alarms.clear();
        }
        int32_t h = LoginDirect("10.0.0.6");
        ASSERT_NE(h, 0);
        // Script: motion on 2, motion on 5, channel 40 (outside the rows), motion off on 2,
        // type 3 (unknown), type 45 (people counting).
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(log.mutex);
            return log.alarms.size() >= 4;
        }));
        // Four alarms are expected; the pause lets an unwanted fifth one, from channel 40 or an
        // unknown type, arrive and fail the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Logging out comes before the lock, as the callback takes the same mutex and must be able
        // to finish.
        Zelk_Logout(h);
        std::lock_guard<std::mutex> lock(log.mutex);
        ASSERT_EQ(log.alarms.size(), 4u) << "pass " << pass;
        EXPECT_EQ(log.alarms[0].first, ZELK_ALARM_MOTION);
        EXPECT_EQ(SetFlags(log.alarms[0].second), std::vector<int>({2})) << "pass " << pass << ": rows start empty";
        EXPECT_EQ(SetFlags(log.alarms[1].second), std::vector<int>({2, 5}));
        EXPECT_EQ(SetFlags(log.alarms[2].second), std::vector<int>({5}));
        EXPECT_EQ(log.alarms[3].first, ZELK_ALARM_INPUT);
        EXPECT_TRUE(SetFlags(log.alarms[3].second).empty());
        EXPECT_EQ(log.alarms[3].second.size(), 32u);
    }
    Zelk_UnInitSDK();
}

TEST(Events, BrokenConnectionIsReportedAndEndsItsStreams)
{
    InitAdapter();
    static std::atomic<int32_t> dropped{0};
    dropped = 0;
    // The unary plus turns the lambda into a function pointer, which the cast to void* needs.
    Zelk_SetMessageCallback(ZELK_MSG_DISCONNECT,
                            reinterpret_cast<void*>(+[](int32_t login, int32_t, int32_t, void*) { dropped = login; }),
                            nullptr);
    int32_t h = LoginDirect("10.0.0.7");
    ASSERT_NE(h, 0);
    Capture cap;
    int32_t err = 0;
    StreamGuard play(h, 0, Zelk_StartRealPlay(h, 0, 0, 0, nullptr, &OnData, &cap, &err));
    ASSERT_NE(play.Handle(), 0);
    ASSERT_TRUE(WaitFor([] { return dropped != 0; }));
    EXPECT_EQ(dropped, h);
    // Taken after the report has arrived: from that moment the count must stand still.
    int blocks = cap.blocks;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(cap.blocks, blocks) << "a broken connection delivers no more data";
    // The answer is not checked, as the connection is already gone. Stopping here still matters:
    // otherwise the guard would call the adapter after the logout and the shutdown below.
    play.Stop();
    Zelk_Logout(h);
    Zelk_UnInitSDK();
}

}  // namespace

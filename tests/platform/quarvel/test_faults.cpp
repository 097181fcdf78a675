// Faults and device behaviours of the simulated devices that the client's error paths need:
// stalled streams, a connection that breaks while a stream starts, slow devices against the
// caller's wait, P2P account errors, sound in replayed recordings and key frames on demand.
#include "adapters/common/PrivateFrame.h"
#include "platform/bextral/Bextral.h"
#include "platform/devsim/DevSim.h"
#include "platform/quarvel/Quarvel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>
#include "TestPaths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each device is picked by its address and carries at most one fault; CAM1 has none and is the one
// with sound and a recording. The times are device time, so at the fixture's speed of 20 the
// slowMs of 80000 lasts 4 s.
const char* kFaultsSet = R"(<devsim p2pUser="owner" p2pPassword="secret">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="a" path="tone_1khz_8k.alaw" codec="g711a"/>
  <device maker="norv" name="Stall" id="ST1" address="10.3.0.1" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
    <fault stallAfter="1" stallFor="12"/>
  </device>
  <device maker="norv" name="Very slow" id="VS1" address="10.3.0.2" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
    <fault slowMs="80000"/>
  </device>
  <device maker="norv" name="Cam" id="CAM1" address="10.3.0.3" port="1" password="pw" type="2">
    <channel index="0" main="v" audio="a"/>
    <recording channel="0" start="2026-03-01 10:00:00" end="2026-03-01 10:00:20"/>
  </device>
  <device maker="norv" name="Breaks" id="BR1" address="10.3.0.4" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
    <fault dropAtPlay="2"/>
  </device>
</devsim>)";

// The device set, the speed and the Quarvel setup are shared by the whole process, so SetUp
// establishes them again for every test. That also undoes the speed of 1 that the key frame test
// leaves behind.
class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kFaultsSet, testpaths::Data("/media"), &err)) << err;
        devsim::SetSpeed(20);
        devsim::ClearNotes();
        ASSERT_GT(Quarvel_Init(nullptr, nullptr), 0);
    }
    void TearDown() override { Quarvel_Cleanup(); }

    // Port, user and password are fixed to fit the set above. The result is 0 when the login
    // fails, and the reason is handed out only if the caller passes a status pointer.
    int32_t Login(const char* address, int waitMs = 0, int* status = nullptr)
    {
        QUARVEL_DEVICE_INFO info;
        int s = 0;
        int32_t h = Quarvel_Login(address, 1, "admin", "pw", &info, 1, &s, waitMs, 0, 0);
        if (status)
            *status = s;
        return h;
    }
};

// Polls on the calling thread, so a condition that reads callback data must take the lock itself.
// The condition is tested before the deadline, so one that came true during the last sleep still
// counts.
bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Blocks {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    std::vector<int> types;
    std::vector<std::string> data;
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return times.size();
    }
};

// Appends one entry to each list under a single lock, so that time, type and bytes of a block are
// seen together. The bytes are copied with their explicit size, because they contain zeros and are
// looked at long after the callback returned.
int OnBlock(int32_t, const QUARVEL_DATA_BLOCK* block, void* user)
{
    auto* b = static_cast<Blocks*>(user);
    std::lock_guard<std::mutex> lock(b->mutex);
    b->times.push_back(Clock::now());
    b->types.push_back(block->dataType);
    b->data.emplace_back(reinterpret_cast<const char*>(block->buffer), size_t(block->size));
    return 1;
}

TEST_F(Faults, StalledStreamPausesAndComesBack)
{
    int32_t h = Login("10.3.0.1");
    ASSERT_NE(h, 0);
    Blocks blocks;
    QUARVEL_REALPLAY_REQ req{0, 0, 0, 0};
    int32_t play = Quarvel_RealPlay(h, &req, 0);
    ASSERT_NE(play, 0);
    ASSERT_EQ(Quarvel_SetRealDataCallBack(play, &OnBlock, &blocks), 1);
    // One second of stream (25 frames), 12 s of silence (600 ms at speed 20), then more.
    ASSERT_TRUE(WaitFor([&] { return blocks.Count() >= 60; }));
    // Stopped before the mutex is taken: OnBlock needs the same mutex, so a stop that waits for a
    // running callback would hang if the test already held it.
    ASSERT_EQ(Quarvel_StopRealPlay(play), 1);
    std::lock_guard<std::mutex> lock(blocks.mutex);
    auto longest = std::chrono::milliseconds(0);
    size_t at = 0;
    // Finds the longest gap and the index of the block that ends it. With blocks 0 to 24 before
    // the pause, the gap lies between 24 and 25 and `at` becomes 25.
    for (size_t i = 1; i < blocks.times.size(); ++i) {
        auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(blocks.times[i] - blocks.times[i - 1]);
        if (gap > longest) {
            longest = gap;
            at = i;
        }
    }
    // The stall is 12 s / 20 = 600 ms; 50 ms are allowed for the timing of the callbacks.
    EXPECT_GE(longest, std::chrono::milliseconds(550)) << "the stream stalls";
    EXPECT_GE(at, 20u) << "after about a second of stream";
    EXPECT_LE(at, 30u);
    // At least 60 blocks were awaited and `at` is at most 30, so a stream that resumed has 30 or
    // more blocks from here on.
    EXPECT_GE(blocks.times.size() - at, 20u) << "and comes back";
    Quarvel_Logout(h);
}

// What the disconnect callback saw, and whether a stream start was still under way then.
struct Drops {
    // Atomics, because the test reads these while OnDrop may be running on another thread.
    std::atomic<int> count{0};
    std::atomic<int32_t> handle{0};
    std::atomic<bool> duringStart{false};
    std::atomic<bool> starting{false};
};

void OnDrop(int32_t loginHandle, int32_t, int32_t, void* user)
{
    auto* d = static_cast<Drops*>(user);
    d->handle = loginHandle;
    d->duringStart = d->starting.load();
    // Counted last: whoever sees the new count also sees the handle and the flag that belong to
    // it.
    ++d->count;
}

TEST_F(Faults, ConnectionBreaksWhileTheChosenLiveStreamStarts)
{
    Drops drops;
    // SetUp registered no disconnect callback; this second Init registers one, with the local
    // counters as its user data.
    ASSERT_GT(Quarvel_Init(&OnDrop, &drops), 0);
    int32_t h = Login("10.3.0.4");
    ASSERT_NE(h, 0);
    QUARVEL_REALPLAY_REQ req{0, 0, 0, 0};
    Blocks first;
    // This is the first play on BR1, which dropAtPlay="2" leaves alone. The same login is kept for
    // the second one, so the break hits an established connection.
    int32_t play = Quarvel_RealPlay(h, &req, 0);
    ASSERT_NE(play, 0);
    ASSERT_EQ(Quarvel_SetRealDataCallBack(play, &OnBlock, &first), 1);
    ASSERT_TRUE(WaitFor([&] { return first.Count() >= 5; })) << "the first stream plays";
    EXPECT_EQ(drops.count, 0);
    ASSERT_EQ(Quarvel_StopRealPlay(play), 1);

    // The second start is granted, but the break is reported before it returns.
    drops.starting = true;
    play = Quarvel_RealPlay(h, &req, 0);
    drops.starting = false;
    EXPECT_NE(play, 0);
    EXPECT_EQ(drops.count, 1);
    // OnDrop copied `starting`, which is true only between the two assignments around
    // Quarvel_RealPlay. A report that came after the call returned would have left this false.
    EXPECT_TRUE(drops.duringStart);
    EXPECT_EQ(drops.handle, h);
    // SetUp cleared the notes, so an entry found here comes from this test's own break.
    const auto notes = devsim::Notes("BR1");
    EXPECT_NE(std::find(notes.begin(), notes.end(), "connection dropped"), notes.end());
    Blocks second;
    Quarvel_SetRealDataCallBack(play, &OnBlock, &second);
    // 300 ms at speed 20 are 6 s of device time, room for about 150 pictures, so a count of zero
    // does not come from too short a wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(second.Count(), 0u) << "nothing comes over a broken connection";
    Quarvel_Logout(h);

    // A new login: its streams play, the fault was used up.
    h = Login("10.3.0.4");
    ASSERT_NE(h, 0);
    Blocks third;
    play = Quarvel_RealPlay(h, &req, 0);
    ASSERT_NE(play, 0);
    ASSERT_EQ(Quarvel_SetRealDataCallBack(play, &OnBlock, &third), 1);
    EXPECT_TRUE(WaitFor([&] { return third.Count() >= 5; }));
    // Still 1: neither logging out the broken handle nor the play on the new login was reported as
    // another drop.
    EXPECT_EQ(drops.count, 1);
    Quarvel_StopRealPlay(play);
    Quarvel_Logout(h);
    Quarvel_Init(nullptr, nullptr);  // no report reaches this test's counters after it
}

TEST_F(Faults, SlowDeviceAnswersTimeoutWhenTheCallersWaitRunsOut)
{
    // 80 s of device time is 4 s at speed 20; every caller here waits far less.
    struct Case {
        int connectMs;  // Quarvel_SetConnectTime, 0: not set
        int waitMs;     // the call's own wait
    };
    // The order matters: a connectMs of 0 merely skips the setter and does not undo an earlier
    // value, so the case that relies on the call's own wait comes first. The others cover the
    // library-wide setting alone and both together.
    for (const Case& c : {Case{0, 1000}, Case{1000, 0}, Case{1000, 2000}}) {
        if (c.connectMs)
            Quarvel_SetConnectTime(c.connectMs, 1);
        auto t0 = Clock::now();
        int status = 0;
        EXPECT_EQ(Login("10.3.0.2", c.waitMs, &status), 0);
        EXPECT_EQ(status, QUARVEL_ERR_TIMEOUT);
        // The limit lies above the longest wait used, 2000 ms, and below the 4000 ms the device
        // needs, so a login that sat the device out would fail here.
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2500))
            << "connect " << c.connectMs << " wait " << c.waitMs << ": the caller is answered when its wait ends";
    }
}

TEST_F(Faults, P2PServerRefusesUnknownUsersAndWrongPasswords)
{
    struct Case {
        const char* user;
        const char* password;
        int expected;
    };
    for (const Case& c : {Case{"stranger", "secret", BEXTRAL_ERR_NO_USER}, Case{"owner", "guess", BEXTRAL_ERR_PASSWORD},
                          Case{"owner", "secret", BEXTRAL_OK}}) {
        // Creating the server object succeeds even with a bad account; the refusal shows when a
        // port is asked for. Each case gets a server of its own, so no result of an earlier
        // account carries over.
        int32_t srv = Bextral_CreateDevNetPortServer("127.0.0.1", 7000, c.user, c.password, 1);
        ASSERT_NE(srv, 0);
        int local = 0;
        EXPECT_EQ(Bextral_AddPortByChNo(srv, "CAM1", 1, &local, 1000), c.expected) << c.user << "/" << c.password;
        // The local port is looked at only after success, where it must lead back to the id of the
        // device that was asked for.
        if (c.expected == BEXTRAL_OK)
            EXPECT_EQ(devsim::DeviceAtLocalPort(local), "CAM1");
        Bextral_DestroyDevNetPortServer(srv);
    }
}

// Counts the private frames of a byte stream by kind.
void CountFrames(const std::string& bytes, int* video, int* audio)
{
    privframe::Parser parser;
    // The whole stream is fed at once, so frames are found by the parser and not by where one
    // block ended and the next began.
    parser.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    privframe::Frame f;
    *video = *audio = 0;
    while (parser.Next(f)) {
        // Whatever is not sound counts as a picture, key frames and the frames between them alike.
        if (f.kind == privframe::KIND_AUDIO) {
            EXPECT_EQ(f.audioEncoding, privframe::ACODEC_G711A);
            ++*audio;
        } else {
            ++*video;
        }
    }
}

TEST_F(Faults, ReplayedAndDownloadedRecordingsCarrySound)
{
    int32_t h = Login("10.3.0.3");
    ASSERT_NE(h, 0);
    QUARVEL_FIND_COND cond{};
    cond.channel = 0;
    cond.start = QUARVEL_TIME{2026, 3, 1, 10, 0, 0};
    cond.end = QUARVEL_TIME{2026, 3, 1, 10, 0, 2};
    // Static, because the lambda below is passed as a plain function pointer and so cannot capture
    // a local.
    static Blocks replay;
    {
        std::lock_guard<std::mutex> lock(replay.mutex);
        replay.data.clear();
        replay.times.clear();
    }
    int32_t play = Quarvel_PlayBackByTime(
        h, &cond,
        [](int32_t, int32_t type, uint8_t* buffer, int32_t size, void*) {
            // The replay callback gets loose arguments; packing them into a data block lets
            // OnBlock collect them like live data.
            QUARVEL_DATA_BLOCK b{type, buffer, size};
            return OnBlock(0, &b, &replay);
        },
        nullptr, nullptr, nullptr);
    ASSERT_NE(play, 0);
    ASSERT_TRUE(WaitFor([&] { return replay.Count() >= 40; }));
    Quarvel_StopPlayBack(play);
    {
        std::lock_guard<std::mutex> lock(replay.mutex);
        std::string all;
        for (size_t i = 0; i < replay.data.size(); ++i) {
            // The fourth byte of a block tells its kind and must agree with the reported type. The
            // cast to char is needed where char is signed: there the stored byte reads as -16 and
            // would never equal the int 0xF0.
            EXPECT_EQ(replay.types[i], replay.data[i][3] == char(0xF0) ? QUARVEL_DATA_AUDIO : QUARVEL_DATA_VIDEO);
            all += replay.data[i];
        }
        int video = 0, audio = 0;
        CountFrames(all, &video, &audio);
        EXPECT_GT(video, 10);
        // The stop cuts the replay at an arbitrary point, so up to two pictures may lack their
        // sound: 20 pictures need at least 18 sound frames.
        EXPECT_GE(audio, video - 2) << "40 ms of sound for every picture at 25 fps";
    }

    // The process id keeps test processes that run side by side in one folder from writing the
    // same file.
    const std::string path = "faults-download-" + std::to_string(getpid()) + ".rec";
    static std::atomic<bool> done{false};
    done = false;
    int32_t dl = NET_SDK_GetFileByTime_V4(
        h, &cond, path.c_str(), 0,
        [](int32_t, int32_t, int32_t current, void*) {
            // A negative position is taken as the end of the download; values from 0 up are
            // progress and leave the flag alone.
            if (current < 0)
                done = true;
        },
        nullptr, 0);
    ASSERT_NE(dl, 0);
    ASSERT_TRUE(WaitFor([] { return done.load(); }));
    Quarvel_StopGetFile(dl);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The content is in memory by now, so the file is removed before the counts are judged.
    std::remove(path.c_str());
    int video = 0, audio = 0;
    CountFrames(ss.str(), &video, &audio);
    // Exact, unlike the replay, because the download runs to its end: 2 s at 25 fps are 50
    // pictures, and 2000 ms in pieces of 40 ms are 50 sound frames.
    EXPECT_EQ(video, 50) << "two seconds of pictures";
    EXPECT_EQ(audio, 50) << "and of sound";
    Quarvel_Logout(h);
}

TEST_F(Faults, MakeKeyFrameMakesTheNextFrameAKeyFrame)
{
    devsim::SetSpeed(1);  // a key frame comes by itself only once a second
    int32_t h = Login("10.3.0.3");
    ASSERT_NE(h, 0);
    Blocks blocks;
    QUARVEL_REALPLAY_REQ req{0, 0, 0, 0};
    int32_t play = Quarvel_RealPlay(h, &req, 0);
    ASSERT_NE(play, 0);
    ASSERT_EQ(Quarvel_SetRealDataCallBack(play, &OnBlock, &blocks), 1);
    // Counts pictures alone, since this channel also delivers sound.
    auto videoCount = [&] {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        return std::count(blocks.types.begin(), blocks.types.end(), int(QUARVEL_DATA_VIDEO));
    };
    ASSERT_TRUE(WaitFor([&] { return videoCount() >= 3; }));
    size_t before;
    ASSERT_EQ(Quarvel_MakeKeyFrame(h, 0, 0), 1);
    {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        // Taken after the request has returned, so blocks that arrived earlier are not judged.
        // Taken before it, an ordinary picture slipping in between could be mistaken for the
        // answer.
        before = blocks.types.size();
    }
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(blocks.mutex);
        for (size_t i = before; i < blocks.types.size(); ++i)
            if (blocks.types[i] == QUARVEL_DATA_VIDEO)
                return true;
        return false;
    }));
    ASSERT_EQ(Quarvel_StopRealPlay(play), 1);
    std::lock_guard<std::mutex> lock(blocks.mutex);
    size_t next = before;
    // Needs no bound: the wait above already found a picture at or after `before`, and nothing
    // removes blocks.
    while (blocks.types[next] != QUARVEL_DATA_VIDEO)
        ++next;
    EXPECT_EQ(uint8_t(blocks.data[next][3]), privframe::KIND_KEY) << "video frame " << next;
    EXPECT_NE(Quarvel_MakeKeyFrame(h, 7, 0), 1) << "no such channel";
    Quarvel_Logout(h);
}

}  // namespace

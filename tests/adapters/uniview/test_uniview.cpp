// UniviewAdapter over the netdevsdk stand-in: login, alarms, discovery, configuration, live
// frames rewrapped with probed sizes, playback control and seek, downloads and record search.
#include "adapters/common/PrivateFrame.h"
#include "adapters/uniview/SDKUniviewConnect.h"
#include "platform/devsim/DevConfig.h"
#include "platform/devsim/DevSim.h"
#include "tests/adapters/common/SimCallLog.h"
#include "SpsWriter.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "HangGuard.h"
#include "TestPaths.h"

namespace {

// The tests share these devices and depend on their exact numbers: two recordings on 1 March,
// eight minutes end to end on 2 March, and alarm steps counted from the login. Devices with
// lan="0" are meant to stay out of discovery, so adding one without it changes the count the
// discovery test expects.
const char* kSet = R"(<?xml version="1.0"?>
<devsim speed="1">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="h" path="h265_1080p25.h265" codec="h265" fps="25" width="1920" height="1080"/>
  <media id="a" path="tone_1khz_8k.alaw" codec="g711a"/>
  <device maker="uniview" name="Cam" id="UV1" address="10.4.0.1" port="80" user="admin" password="unv12345"
          type="2" alarmIn="3" alarmOut="1" mac="48:ea:63:00:00:01">
    <channel index="0" main="h" sub="v" audio="a"/>
    <recording channel="0" start="2026-03-01 10:00:00" end="2026-03-01 10:00:06" name="a.mp4"/>
    <recording channel="0" start="2026-03-01 11:00:00" end="2026-03-01 11:00:06" type="1" name="b.mp4"/>
    <recordings channel="0" start="2026-03-02 00:00:00" count="8" length="60" gap="0"/>
    <alarm after="1" channel="1" type="1"/>
    <alarm after="1.2" channel="3" type="1"/>
    <alarm after="1.4" channel="2" type="18"/>
    <alarm after="1.6" channel="40" type="3"/>
    <alarm after="1.8" channel="4" type="5"/>
    <alarm after="2.0" channel="1" type="9"/>
  </device>
  <device maker="uniview" name="NVR" address="10.4.0.2" port="80" password="unv12345" type="102" mac="m2">
    <channel index="0" main="v"/><channel index="1" main="v"/>
  </device>
  <device maker="uniview" name="Blank" address="10.4.0.3" port="80" password="unv12345" type="7"/>
  <device maker="uniview" name="Busy" address="10.4.0.4" port="80" password="unv12345" lan="0">
    <fault loginError="107"/>
  </device>
  <device maker="uniview" name="Odd" address="10.4.0.5" port="80" password="unv12345" lan="0">
    <fault loginError="50"/>
  </device>
  <device maker="uniview" name="Drop" address="10.4.0.6" port="80" password="unv12345" lan="0">
    <channel index="0" main="v"/>
    <fault dropAfter="1"/>
  </device>
  <device maker="uniview" name="Storm" address="10.4.0.7" port="80" password="unv12345" lan="0">
    <alarm after="0.1" every="0.1" channel="1" type="1"/>
    <alarm after="0.1" every="0.1" channel="2" type="1"/>
  </device>
</devsim>)";

using simtest::T;
using simtest::WaitFor;

// Reads the simulated library's call log, where a line looks like Ndv_Logout(5). Tests clear the
// log right before the step they check, so that earlier calls don't count.
std::vector<std::string> Calls(const char* prefix)
{
    return simtest::CallsFrom(&NdvSim_CallCount, &NdvSim_CallLine, prefix);
}

// The controls a test asked for: the adapter reads the played time at every key frame of a
// playback by time (command 3), whenever a frame happens to arrive, so those reads are left out.
std::vector<std::string> ControlCalls()
{
    std::vector<std::string> out;
    for (const std::string& c : Calls("Ndv_PlaybackControl")) {
        // The first comma ends the handle, so the three characters from there hold the command.
        // Matching both commas keeps a command such as 30 or 13 from being taken for 3, and a line
        // without a comma is kept.
        const size_t comma = c.find(',');
        if (comma == std::string::npos || c.compare(comma, 3, ",3,") != 0)
            out.push_back(c);
    }
    return out;
}

class UniviewTest : public ::testing::Test {
protected:
    // The devices are loaded before the SDK starts, and the log is cleared last so that a test
    // begins with none of the start's calls in it. Speed 4 shortens the simulated times: a
    // recording of 6 s plays in about 1.5 s.
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kSet, testpaths::Data("/media"), &err)) << err;
        devsim::SetSpeed(4);
        ASSERT_TRUE(Zelk_InitSDK(5));
        NdvSim_ClearCalls();
    }
    // An ASSERT leaves a test at once, so the simulator's switches are put back here and not at
    // the end of the tests that set them. Otherwise one failure would carry over into the tests
    // after it. The speed needs no reset, since SetUp sets it again.
    void TearDown() override
    {
        NdvSim_RefuseAudioHandler(false);
        NdvSim_HoldDownloads(false);
        NdvSim_UntoldWriteFailures(false);
        NdvSim_UncountedDownloads(false);
        NdvSim_CutDownloadsAt(0);
        Zelk_UnInitSDK();
    }
    // Callers that don't need the device record or the error code may leave them out, and locals
    // take their place. The port, user and password fit the devices in kSet.
    int32_t Login(const char* address, KX_LOGIN_DEVICE_INFO* info = nullptr, int32_t* error = nullptr)
    {
        KX_LOGIN_DEVICE_INFO local{};
        int32_t err = 256;
        return Zelk_LoginDevice(address, 80, "admin", "unv12345", info ? info : &local, error ? error : &err, 0);
    }
};

TEST_F(UniviewTest, LoginByDeviceTypeAndErrors)
{
    // The device types 2, 102 and 7 in kSet come back as the classes 2, 4 and 1. Blank has no
    // channels, so a login has to succeed with a count of 0 too.
    struct Row {
        const char* address;
        int32_t devClass, word3, channels;
    } rows[] = {{"10.4.0.1", 2, 0, 1}, {"10.4.0.2", 4, 2, 2}, {"10.4.0.3", 1, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        KX_LOGIN_DEVICE_INFO info{};
        int32_t h = Login(r.address, &info);
        ASSERT_NE(h, 0);
        EXPECT_EQ(info.DevType, r.devClass);
        EXPECT_EQ(info.AudioChannel, r.word3);
        EXPECT_EQ(info.TotalChannel, r.channels);
        EXPECT_EQ(info.DigitChannel, r.channels);
        EXPECT_EQ(info.TalkCount, 0);
    }
    struct Fail {
        const char* address;
        const char* password;
        int32_t mode;
        int32_t error;
    } fails[] = {{"10.4.0.4", "unv12345", 0, ZELK_LOGIN_IN_USE},
                 {"10.4.0.5", "unv12345", 0, 50},
                 {"10.4.0.1", "bad", 0, ZELK_LOGIN_WRONG_PASSWORD},
                 {"10.9.9.9", "unv12345", 0, ZELK_LOGIN_HOST_NOT_FOUND}};
    for (const Fail& f : fails) {
        SCOPED_TRACE(f.address);
        KX_LOGIN_DEVICE_INFO info{};
        // A value none of the rows expects, so the check fails if the login returns 0 without
        // storing a reason.
        int32_t err = 256;
        EXPECT_EQ(Zelk_LoginDevice(f.address, 80, "admin", f.password, &info, &err, f.mode), 0);
        EXPECT_EQ(err, f.error);
    }
    // Cleared so that the empty log below proves that both calls, the one with an address of 260
    // characters and the one with mode 2, were refused before they got to the device library.
    NdvSim_ClearCalls();
    std::string longAddress(260, '1');
    int32_t err = 0;
    KX_LOGIN_DEVICE_INFO info{};
    EXPECT_EQ(Zelk_LoginDevice(longAddress.c_str(), 80, "admin", "unv12345", &info, &err, 0), 0);
    EXPECT_EQ(Zelk_LoginDevice("10.4.0.1", 80, "admin", "unv12345", &info, &err, 2), 0);
    EXPECT_TRUE(Calls("Ndv_Login").empty());
    EXPECT_EQ(Zelk_StartTalk(1, nullptr, nullptr, nullptr, 0), 0);
}

struct AlarmLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> alarms;
    // Runs outside the test's own thread, with the log passed as the user pointer. The flags are
    // copied under the lock, so the test can look at them after the callback has returned.
    static void Callback(int32_t, int32_t type, uint8_t* flags, int32_t length, void* user)
    {
        auto* self = static_cast<AlarmLog*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->alarms.emplace_back(type, std::vector<uint8_t>(flags, flags + length));
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return alarms.size();
    }
};

TEST_F(UniviewTest, AlarmsKeepFlagsPerLoginAndDropOtherRegions)
{
    AlarmLog log;
    // Registered before the login, because the device's alarm steps start to run with it and the
    // first could otherwise be missed.
    Zelk_SetMessageCallback(0, reinterpret_cast<void*>(&AlarmLog::Callback), &log);
    ASSERT_NE(Login("10.4.0.1"), 0);
    // Six steps are set up and four get through. Types 1, 18 and 5 arrive as 1, 3 and 2, and the
    // flag index is the channel less one: channel 2 sets flag 1 and channel 4 sets flag 3. Channel
    // 40 lies past the 32 flags.
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last steps (dropped) go by
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.alarms.size(), 4u) << "a channel outside its region and type 9 reach nobody";
    EXPECT_EQ(log.alarms[0].first, 1);
    EXPECT_EQ(log.alarms[1].first, 1);
    EXPECT_EQ(std::vector<uint8_t>(log.alarms[1].second.begin(), log.alarms[1].second.begin() + 4),
              (std::vector<uint8_t>{1, 0, 1, 0})) << "the second motion alarm carries both channels";
    EXPECT_EQ(log.alarms[2].first, 3);
    EXPECT_EQ(log.alarms[2].second[1], 1);
    EXPECT_EQ(log.alarms[3].first, 2);
    EXPECT_EQ(log.alarms[3].second[3], 1);
    for (auto& a : log.alarms)
        EXPECT_EQ(a.second.size(), 32u);
    // The log lives on this function's stack, so the callback has to be taken away before the
    // function returns. TearDown, which stops the SDK, runs only after that.
    Zelk_SetMessageCallback(0, nullptr, nullptr);
}

// Holds the first alarm of one login inside the client's callback until the test lets it go,
// counts that login's alarms after it went on, and the alarms that reach the client for a login
// whose logout has returned.
struct AlarmLatch {
    std::mutex mutex;
    std::condition_variable changed;
    int32_t holdLogin = 0;
    bool holding = false;
    bool released = false;
    int afterRelease = 0;
    std::set<int32_t> loggedOut;
    int late = 0;
    static void Callback(int32_t login, int32_t, uint8_t*, int32_t, void* user)
    {
        auto* self = static_cast<AlarmLatch*>(user);
        std::unique_lock<std::mutex> lock(self->mutex);
        // Checked before anything else and for any login, so a late alarm of an earlier round is
        // counted even while a newer login is the one being held.
        if (self->loggedOut.count(login))
            ++self->late;
        if (login == self->holdLogin && self->released)
            ++self->afterRelease;
        // holding stays true until the next Arm, so only one alarm per login is held and the later
        // ones pass straight through. The wait below gives up the mutex, which lets those alarms
        // and the test's own calls in meanwhile.
        if (login != self->holdLogin || self->holding)
            return;
        self->holding = true;
        self->changed.notify_all();
        // Bounded, so that a failed test leaves no device thread here for ever.
        self->changed.wait_for(lock, std::chrono::seconds(60), [self] { return self->released; });
    }
    // Resets what belongs to one round. loggedOut and late are kept, as they add up over all
    // rounds. An alarm that arrives between the login and this call is not held, but the device
    // repeats its alarms, so a later one is.
    void Arm(int32_t login)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdLogin = login;
        holding = false;
        released = false;
        afterRelease = 0;
    }
    // Returns false if no alarm was held within 20 s, so the test fails instead of hanging.
    bool WaitHolding()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return holding; });
    }
    // The flag is set under the mutex so that a thread about to wait cannot miss it. The notice
    // goes out after the unlock, which spares the woken thread from running into a mutex that is
    // still taken.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    // To be called only after Zelk_Logout has returned. Alarms that arrive while the logout is
    // still running are allowed and must not count as late.
    void LoggedOut(int32_t login)
    {
        std::lock_guard<std::mutex> lock(mutex);
        loggedOut.insert(login);
    }
    int AfterRelease()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return afterRelease;
    }
    int Late()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return late;
    }
};

// The device sends two alarms at each instant. The first of a login is held in the client's
// callback while the logout starts and goes on once the library is waiting for the login's
// thread, so the second meets the logout under way: the logout ends, and no alarm of the login
// reaches the client after it.
TEST_F(UniviewTest, LogoutWhileItsAlarmsAreDeliveredEnds)
{
    AlarmLatch latch;
    Zelk_SetMessageCallback(0, reinterpret_cast<void*>(&AlarmLatch::Callback), &latch);
    // Whether the second alarm meets the logout is a matter of timing, so one round proves little.
    // A new login each time gives the two threads another chance to collide.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        NdvSim_ClearCalls();
        const int32_t h = Login("10.4.0.7");
        ASSERT_NE(h, 0);
        latch.Arm(h);
        ASSERT_TRUE(latch.WaitHolding()) << "the device's first alarm reaches the callback";
        std::atomic<int32_t> result{-1};
        bool entered = false;
        {
            HangGuard guard(std::chrono::seconds(20), "a logout while its login's alarms are delivered");
            // The logout needs its own thread because it cannot finish while the alarm is held,
            // and this thread is the one that has to let the alarm go.
            std::thread logout([&] { result = Zelk_Logout(h); });
            const std::string call = "Ndv_Logout(" + std::to_string(h) + ")";
            // The alarm may only be released once the log shows this login's Ndv_Logout. Released
            // earlier, it could be over before the logout starts, and the round would test
            // nothing.
            entered = WaitFor([&] {
                const std::vector<std::string> calls = Calls("Ndv_Logout");
                return std::find(calls.begin(), calls.end(), call) != calls.end();
            });
            // Has to come before the join: the logout waits for the login's thread, which sits in
            // the callback until it is released. It also runs when the wait above failed, or the
            // join would last until the latch's own limit of 60 s.
            latch.Release();
            logout.join();
        }
        // Checked only after the join. An ASSERT inside the block would return with the thread
        // still joinable, and destroying such a thread ends the whole program.
        ASSERT_TRUE(entered) << "the logout reached the library";
        EXPECT_EQ(result, 1);
        EXPECT_GE(latch.AfterRelease(), 1) << "the alarm due with the held one came during the logout";
        latch.LoggedOut(h);
    }
    Zelk_SetMessageCallback(0, nullptr, nullptr);
    EXPECT_EQ(latch.Late(), 0) << "alarms of logins whose logout had returned";
}

struct Disconnects {
    std::atomic<int> count{0};
    std::atomic<int32_t> login{0};
    static void Callback(int32_t login, int32_t, int32_t, void* user)
    {
        auto* self = static_cast<Disconnects*>(user);
        // The login is stored before the count goes up, because the test waits for the count and
        // then reads the login without a lock.
        self->login = login;
        self->count++;
    }
};

TEST_F(UniviewTest, DropReachesTheDisconnectCallback)
{
    Disconnects d;
    Zelk_SetMessageCallback(3, reinterpret_cast<void*>(&Disconnects::Callback), &d);
    int32_t h = Login("10.4.0.6");
    ASSERT_NE(h, 0);
    ASSERT_TRUE(WaitFor([&] { return d.count > 0; }));
    EXPECT_EQ(d.login, h);
    Zelk_SetMessageCallback(3, nullptr, nullptr);
}

TEST_F(UniviewTest, DiscoveryListsDevicesWithMacAndReleasesTheBuffer)
{
    std::vector<KX_SEARCH_DEVICE_INFO> found(ZELK_SEARCH_MAX);
    // A preset of -1 shows that the search itself stored the count. Blank is the device that drops
    // out for its missing address text, and the others that are left out have lan="0".
    int32_t count = -1;
    ASSERT_TRUE(Zelk_SearchDevice(found.data(), &count, 300));
    ASSERT_EQ(count, 2) << "the device without a MAC text is left out";
    EXPECT_STREQ(found[0].Name, "Cam");
    EXPECT_STREQ(found[0].IpAddr, "10.4.0.1");
    EXPECT_STREQ(found[0].Mac, "48:ea:63:00:00:01");
    // A private tag sits 32 bytes into the Mac field, behind the end of the text, so the string
    // comparison above does not see it.
    EXPECT_EQ(std::memcmp(found[0].Mac + 32, "UNV-EXT", 7), 0);
    EXPECT_EQ(found[0].DevType, 2);
    EXPECT_EQ(found[0].Factory, 5);
    EXPECT_EQ(found[0].Password[0], 0);
    // Answers that come after the return never touch the caller's buffer.
    std::vector<KX_SEARCH_DEVICE_INFO> snapshot = found;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(std::memcmp(snapshot.data(), found.data(), found.size() * sizeof found[0]), 0);
}

TEST_F(UniviewTest, NetworkRecordAndCommandsWithoutDeviceCall)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    KX_NET_CONFIGURE net{};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 41, 0, nullptr, &net, 1000, 0, 0));
    EXPECT_STREQ(net.IpAddr, "10.4.0.1");
    EXPECT_STREQ(net.NetMask, "255.255.255.0");
    EXPECT_EQ(net.ReadDone, 1);
    EXPECT_EQ(net.Flags[0], 0);
    // The read above did reach the device, so its entry has to go before the empty log can show
    // that command 1 made no configuration call.
    NdvSim_ClearCalls();
    EXPECT_FALSE(Zelk_GetDevConfig(h, 1, 0, nullptr, &net, 1000, 0, 0));
    EXPECT_FALSE(Zelk_SetDevConfig(h, 41, 0, &net, 0, 0));
    EXPECT_TRUE(Calls("Ndv_GetConfig").empty());
}

// A reply of configuration 170 that is not its 584 bytes fails (it used to succeed with zeroed
// fields), and 20-byte texts that fill their field come back ended inside it.
TEST_F(UniviewTest, NetworkRecordOfAWrongSizeFailsAndTextsEndInsideTheirFields)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    std::string rec;
    // The client's command 41 is answered from the device's record 170, which is changed here
    // directly in the simulator. The whole record is kept, as each case is cut from it.
    ASSERT_TRUE(devsim::ConfigRecord("UV1", 170, 0, &rec));
    ASSERT_EQ(rec.size(), 584u);
    const std::string whole = rec;
    struct Case {
        const char* name;
        size_t size;
        bool ok;
    } cases[] = {{"ten bytes", 10, false}, {"one short", 583, false}, {"no bytes", 0, false}, {"whole", 584, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(devsim::SetConfigRecord("UV1", 170, 0, whole.substr(0, c.size)));
        KX_NET_CONFIGURE net{};
        // Filled with a pattern and not with zeros, so that a failed read which clears or partly
        // fills the caller's record differs from the copy taken before it.
        std::memset(&net, 0x5A, sizeof net);
        const KX_NET_CONFIGURE before = net;
        EXPECT_EQ(Zelk_GetDevConfig(h, 41, 0, nullptr, &net, 1000, 0, 0), c.ok);
        if (!c.ok)
            EXPECT_EQ(std::memcmp(&net, &before, sizeof net), 0) << "a failed read leaves the record";
    }
    // Address, mask and gateway of twenty characters each, no terminator in the reply.
    std::string full = whole;
    // In the record the address starts at byte 8, the gateway at 40 and the mask at 72. Each gets
    // its own digit, so fields that were swapped or ran into each other would show in the texts
    // read back.
    full.replace(8, 20, std::string(20, '1'));
    full.replace(72, 20, std::string(20, '2'));
    full.replace(40, 20, std::string(20, '3'));
    ASSERT_TRUE(devsim::SetConfigRecord("UV1", 170, 0, full));
    KX_NET_CONFIGURE net;
    std::memset(&net, 0x5A, sizeof net);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 41, 0, nullptr, &net, 1000, 0, 0));
    // strnlen keeps the check inside the field even if no terminator was written. Twenty
    // characters come back as nineteen, because the last place is needed for the zero.
    EXPECT_EQ(std::string(net.IpAddr, strnlen(net.IpAddr, sizeof net.IpAddr)), std::string(19, '1'));
    EXPECT_EQ(std::string(net.NetMask, strnlen(net.NetMask, sizeof net.NetMask)), std::string(19, '2'));
    EXPECT_EQ(std::string(net.Gateway, strnlen(net.Gateway, sizeof net.Gateway)), std::string(19, '3'));
    EXPECT_EQ(net.IpAddr[19], 0);
    EXPECT_EQ(net.NetMask[19], 0);
    EXPECT_EQ(net.Gateway[19], 0);
    ASSERT_TRUE(devsim::SetConfigRecord("UV1", 170, 0, whole));
}

// The data callback's blocks, parsed back as private frames.
struct Sink {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> types;
    // Atomic so that the waits can poll it without the mutex. It counts the blocks of type 1,
    // which are the headers of key frames.
    std::atomic<int> keyHeaders{0};
    // The blocks are simply joined in the order they arrive. Where one block ends and the next
    // begins does not matter to the checks, because Frames parses the joined bytes.
    static int32_t Callback(int32_t, int32_t type, uint8_t* data, int32_t size, void* user)
    {
        auto* self = static_cast<Sink*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->bytes.insert(self->bytes.end(), data, data + size);
        self->types.push_back(type);
        if (type == 1)
            self->keyHeaders++;
        return 0;
    }
    // Starts a new parser at the first byte on each call, so it can be called more than once and
    // gives all complete frames so far.
    std::vector<privframe::Frame> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        privframe::Parser p;
        p.Feed(bytes.data(), bytes.size());
        std::vector<privframe::Frame> out;
        privframe::Frame f;
        while (p.Next(f))
            out.push_back(f);
        return out;
    }
};

TEST_F(UniviewTest, LiveFramesAreRewrappedWithProbedSizes)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    // The rate: the H.265 header gives none, so the 90 kHz stamps' 25; the H.264 fixture's
    // timing (1 and 50, not fixed) gives 50 by the probe's rule, which takes its place.
    struct Row {
        int32_t stream;
        int kind;
        int width, height;
        uint8_t codec;
        int rate;
    } rows[] = {{0, 0, 1920, 1080, 4, 25}, {4, 1, 640, 360, 2, 50}, {6, 0, 1920, 1080, 4, 25}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stream);
        NdvSim_ClearCalls();
        Sink sink;
        int32_t err = 0;
        int32_t play = Zelk_StartRealPlay(h, 0, r.stream, 0, nullptr, &Sink::Callback, &sink, &err);
        ASSERT_NE(play, 0);
        // The client counts channels from 0 and the device from 1, so channel 0 has to appear as 1
        // in the logged call.
        EXPECT_EQ(Calls("Ndv_StartLive").at(0), "Ndv_StartLive(" + std::to_string(h) + ",1," + std::to_string(r.kind) + ",1)");
        ASSERT_TRUE(WaitFor([&] { return sink.keyHeaders >= 2; }));
        EXPECT_TRUE(Zelk_StopRealPlay(play, h, 0));
        auto frames = sink.Frames();
        size_t k = 0;
        // Audio may come before the first picture, so the checks look for the first key frame and
        // don't expect it at the front.
        while (k < frames.size() && frames[k].kind != privframe::KIND_KEY)
            ++k;
        ASSERT_LT(k, frames.size());
        EXPECT_EQ(frames[k].codec, r.codec);
        EXPECT_EQ(frames[k].width, r.width);
        EXPECT_EQ(frames[k].height, r.height);
        EXPECT_EQ(frames[k].frameRate, r.rate);
        EXPECT_EQ(frames[k].packedTime, 0u) << "live key frames carry no time";
        bool audio = false;
        for (auto& f : frames)
            if (f.kind == privframe::KIND_AUDIO) {
                audio = true;
                EXPECT_EQ(f.audioEncoding, 14);
                EXPECT_EQ(f.audioBits, 2);
            }
        EXPECT_TRUE(audio);
    }
}

TEST_F(UniviewTest, InjectedWideKeyFramesUseTheExtensionBits)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    // Sizes are stored in units of 8 pixels, with the low eight bits in bytes 6 and 7. 3840 / 8 =
    // 480 is 256 + 224 and 2160 / 8 = 270 is 256 + 14, so each needs a ninth bit, and the two make
    // 0x50. 2048 / 8 = 256 leaves 0 in the low byte. 1920 and 1080 give 240 and 135 and need no
    // extension.
    struct Row {
        uint32_t width, height;
        uint8_t extension, byte6, byte7;  // extension: bits 4 to 7 of byte 4
    } rows[] = {{3840, 2160, 0x50, 224, 14}, {2048, 2048, 0x50, 0, 0}, {1920, 1080, 0x00, 240, 135}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        Sink sink;
        int32_t err = 0;
        int32_t play = Zelk_StartRealPlay(h, 0, 0, 0, nullptr, &Sink::Callback, &sink, &err);
        ASSERT_NE(play, 0);
        spswriter::H265Sps s;
        s.width = r.width;
        s.height = r.height;
        s.conf[3] = 0;
        const std::vector<uint8_t> sps = spswriter::MakeH265Sps(s);
        NDV_VIDEO_FRAME f{sps.data(), int32_t(sps.size()), 0, 2, 0};
        ASSERT_TRUE(NdvSim_InjectVideo(play, &f));
        // Stopped before the mutex is taken, as the callback needs the same mutex and must be able
        // to finish.
        ASSERT_TRUE(Zelk_StopRealPlay(play, h, 0));
        std::lock_guard<std::mutex> lock(sink.mutex);
        // The injected frame's header: a key header whose payload is the parameter set.
        bool seen = false;
        // The live stream has key frames of its own, so the header's marker is not enough: the
        // length at byte 12 and the payload from byte 16 must match the parameter set too. The
        // loop's bound keeps every read, up to the end of the payload, inside the buffer.
        for (size_t i = 0; i + 16 + sps.size() <= sink.bytes.size(); ++i) {
            if (sink.bytes[i + 3] != 0xFD || sink.bytes[i] != 0 || sink.bytes[i + 1] != 0 || sink.bytes[i + 2] != 1 ||
                privframe::GetLE32(&sink.bytes[i + 12]) != sps.size() ||
                std::memcmp(&sink.bytes[i + 16], sps.data(), sps.size()) != 0)
                continue;
            seen = true;
            EXPECT_EQ(sink.bytes[i + 4] & 0x0F, 4);
            EXPECT_EQ(sink.bytes[i + 4] & 0xF0, r.extension);
            EXPECT_EQ(sink.bytes[i + 6], r.byte6);
            EXPECT_EQ(sink.bytes[i + 7], r.byte7);
        }
        EXPECT_TRUE(seen);
    }
}

TEST_F(UniviewTest, RefusedAudioHandlerStopsTheStream)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    NdvSim_RefuseAudioHandler(true);
    Sink sink;
    int32_t err = 0;
    // Refusing the audio handler must undo the whole start: the call gives no handle, and the
    // stream count shows that the stream was closed again and not left running.
    EXPECT_EQ(Zelk_StartRealPlay(h, 0, 0, 0, nullptr, &Sink::Callback, &sink, &err), 0);
    EXPECT_EQ(NdvSim_OpenStreams(), 0);
}

TEST_F(UniviewTest, PlaybackByTimeFollowsTheRecordingAndSeeks)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    Sink sink;
    // The range covers the eight recordings of one minute exactly, 8 * 60 = 480 s, so the playback
    // has data wherever the seeks below go.
    int32_t from = int32_t(T("2026-03-02 00:00:00")), to = int32_t(T("2026-03-02 00:08:00"));
    int32_t play = Zelk_PlaybackByTime(h, 0, from, to, nullptr, &Sink::Callback, &sink, 0, 0);
    ASSERT_NE(play, 0);
    EXPECT_EQ(Calls("Ndv_PlayTime").at(0), "Ndv_PlayTime(" + std::to_string(h) + ",1," + std::to_string(from) + "," +
                                               std::to_string(to) + ",1,9)");
    ASSERT_TRUE(WaitFor([&] { return sink.keyHeaders >= 2; }));
    // Seeks: (time, -1) and (-1, seconds from the start); anything else is refused.
    NdvSim_ClearCalls();
    EXPECT_TRUE(Zelk_SeekPlayBack(play, from + 300, -1, 0, 0));
    EXPECT_TRUE(Zelk_SeekPlayBack(play, -1, 120, 0, 0));
    EXPECT_FALSE(Zelk_SeekPlayBack(play, from, 5, 0, 0));
    EXPECT_FALSE(Zelk_SeekPlayBack(play, -1, -1, 0, 0));
    // Both kinds of seek reach the device as command 4 with an absolute time, so 120 seconds from
    // the start has to arrive as from + 120. The two refused seeks must leave no entry.
    EXPECT_EQ(ControlCalls(),
              (std::vector<std::string>{
                  "Ndv_PlaybackControl(" + std::to_string(play) + ",4," + std::to_string(from + 300) + ")",
                  "Ndv_PlaybackControl(" + std::to_string(play) + ",4," + std::to_string(from + 120) + ")"}));
    // Key frames from before the seeks are already counted, so two more are awaited. Without them
    // the last time could still belong to the part played before the jump.
    int keysBefore = sink.keyHeaders;
    ASSERT_TRUE(WaitFor([&] { return sink.keyHeaders >= keysBefore + 2; }));
    EXPECT_TRUE(Zelk_StopPlayback(play, 0, 0));
    // Key frames carry the played time: non-decreasing, inside the range, after the seek past 120 s.
    auto frames = sink.Frames();
    std::vector<time_t> times;
    for (auto& f : frames)
        if (f.kind == privframe::KIND_KEY)
            times.push_back(privframe::UnpackLocalTime(f.packedTime));
    ASSERT_GE(times.size(), 3u);
    for (time_t t : times) {
        EXPECT_GE(t, from);
        EXPECT_LE(t, to);
    }
    EXPECT_GE(times.back(), from + 120);
    // Speed: (2, 3) is speed 6, (1, 2) speed 11.
    play = Zelk_PlaybackByTime(h, 0, from, to, nullptr, &Sink::Callback, &sink, 0, 0);
    ASSERT_NE(play, 0);
    NdvSim_ClearCalls();
    EXPECT_TRUE(Zelk_PlaybackControl(play, 2, 3, 0, 0));
    EXPECT_TRUE(Zelk_PlaybackControl(play, 1, 2, 0, 0));
    // The last argument chooses the direction: 1 pauses and reaches the device as command 1, 0
    // goes on again and arrives as command 2.
    EXPECT_TRUE(Zelk_PausePlayback(play, 0, 0, 1));
    EXPECT_TRUE(Zelk_PausePlayback(play, 0, 0, 0));
    std::string p = std::to_string(play);
    EXPECT_EQ(ControlCalls(),
              (std::vector<std::string>{"Ndv_PlaybackControl(" + p + ",6,6)", "Ndv_PlaybackControl(" + p + ",6,11)",
                                        "Ndv_PlaybackControl(" + p + ",1,0)", "Ndv_PlaybackControl(" + p + ",2,0)"}));
    EXPECT_TRUE(Zelk_StopPlayback(play, 0, 0));
    EXPECT_FALSE(Zelk_StopPlayback(0, 0, 0));
}

struct Search {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    // Preset to a value the search does not report in these tests, since -1 already means that it
    // found nothing or had no login.
    int32_t count = -2;
    std::vector<KX_Record_File_Info> files;
    static void Callback(KX_Record_File_Info* files, int32_t count, void* user)
    {
        auto* self = static_cast<Search*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->count = count;
        // The list may be missing when nothing was found. It is copied, because the test reads it
        // after the callback has returned.
        if (files && count > 0)
            self->files.assign(files, files + count);
        self->done = true;
        // Notified while the mutex is still held. The Search is a local of Query and is gone soon
        // after Wait returns, so a notice sent after the unlock could touch a destroyed condition
        // variable.
        self->cv.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    }
};

// Searches one whole day, 86400 seconds from midnight, and waits for the answer. The count is
// handed back apart from the list, because a failed search reports -1 with an empty list.
std::vector<KX_Record_File_Info> Query(int32_t login, int32_t max, int32_t* count, const char* day = "2026-03-01")
{
    KX_Record_Query_Info q{};
    q.LoginHandle = login;
    // Any recognizable number will do: the search test checks that it comes back in each file's
    // record.
    q.DeviceId = 9;
    q.StartTime = int32_t(T((std::string(day) + " 00:00:00").c_str()));
    q.EndTime = q.StartTime + 86400;
    q.MaxCount = max;
    Search s;
    // One search at a time: the previous one's thread may still be ending.
    EXPECT_TRUE(WaitFor([&] { return Zelk_QueryRecrodFile(&q, &Search::Callback, &s) == 0; }));
    EXPECT_TRUE(s.Wait());
    *count = s.count;
    return s.files;
}

TEST_F(UniviewTest, RecordSearchLimitsAndTypes)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    int32_t count = 0;
    // The day with eight files and a limit of 5 shows that the limit cuts the list short and is
    // not treated as an error.
    auto files = Query(h, 5, &count, "2026-03-02");
    EXPECT_EQ(count, 5) << "8 files, 5 asked";
    files = Query(h, 10, &count);
    ASSERT_EQ(count, 2);
    // a.mp4 has no type in kSet and comes back as 3, while b.mp4 with type 1 comes back as 2.
    EXPECT_EQ(files[0].RecordType, 3);
    EXPECT_EQ(files[1].RecordType, 2);
    EXPECT_EQ(files[0].FileSize, 6) << "the duration in seconds";
    EXPECT_EQ(files[0].DeviceId, 9);
    EXPECT_STREQ(files[0].FileName, "a.mp4");
    Query(0, 10, &count);
    EXPECT_EQ(count, -1) << "no login";
    Query(h, 10, &count, "2027-01-01");
    EXPECT_EQ(count, -1) << "nothing found";
}

struct Progress {
    std::mutex mutex;
    std::vector<int32_t> positions;
    std::atomic<int> ends{0};
    static void Callback(int32_t, int32_t, int32_t pos, void* user)
    {
        auto* self = static_cast<Progress*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        // Stored before the end is counted, so a test that has seen ends rise finds the closing -1
        // in the list.
        self->positions.push_back(pos);
        if (pos == -1)
            self->ends++;
    }
};

TEST_F(UniviewTest, TwoDownloadsEachEndOnce)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    int32_t count = 0;
    auto files = Query(h, 10, &count);
    ASSERT_EQ(count, 2);
    QTemporaryDir dir;
    Progress a, b;
    std::string pa = dir.filePath(QStringLiteral("a.dav")).toStdString();
    std::string pb = dir.filePath(QStringLiteral("b.dav")).toStdString();
    int32_t da = Zelk_DownLoadByRecordFile(h, 0, &files[0], pa.c_str(), &Progress::Callback, &a);
    int32_t db = Zelk_DownLoadByRecordFile(h, 0, &files[1], pb.c_str(), &Progress::Callback, &b);
    ASSERT_NE(da, 0);
    ASSERT_NE(db, 0);
    ASSERT_TRUE(WaitFor([&] { return a.ends > 0 && b.ends > 0; }, 30000));
    // Gives a second end report time to arrive. Without the pause a download that ended twice
    // could still pass the count below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(a.ends, 1);
    EXPECT_EQ(b.ends, 1);
    // A download that reached its end says so: its last position is its total (the duration).
    for (Progress* p : {&a, &b}) {
        std::lock_guard<std::mutex> lock(p->mutex);
        ASSERT_GE(p->positions.size(), 2u);
        // The closing -1 is last, so the position before it is the one to compare. Both recordings
        // run 6 s and their total is therefore 6.
        EXPECT_EQ(p->positions[p->positions.size() - 2], p == &a ? files[0].EndTime - files[0].StartTime
                                                                  : files[1].EndTime - files[1].StartTime);
    }
    EXPECT_TRUE(Zelk_StopDownLoad(da, 0, 0));
    EXPECT_TRUE(Zelk_StopDownLoad(db, 0, 0));
    EXPECT_GT(QFileInfo(QString::fromStdString(pa)).size(), 10000);
}

TEST_F(UniviewTest, StalledDownloadEndsAfterFiveEqualReadings)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    int32_t count = 0;
    auto files = Query(h, 10, &count);
    ASSERT_EQ(count, 2);
    QTemporaryDir dir;
    // Held downloads stop making progress, so the only way to an end is the adapter noticing that
    // its readings no longer change.
    NdvSim_HoldDownloads(true);
    Progress p;
    std::string path = dir.filePath(QStringLiteral("held.dav")).toStdString();
    int32_t d = Zelk_DownLoadByRecordFile(h, 0, &files[0], path.c_str(), &Progress::Callback, &p);
    ASSERT_NE(d, 0);
    ASSERT_TRUE(WaitFor([&] { return p.ends > 0; }, 15000));
    std::lock_guard<std::mutex> lock(p.mutex);
    // Five equal readings and the closing -1 make six entries at least.
    EXPECT_GE(p.positions.size(), 6u) << "five equal readings before the end";
    EXPECT_EQ(p.positions.back(), -1);
    EXPECT_LT(p.positions[p.positions.size() - 2], files[0].EndTime - files[0].StartTime)
        << "a stalled download ends short of its size";
    EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
}

// A download onto a full disk never ends whole: the library's failure event says the disk is
// full (-2 before the end); where the library does not tell, a file short of what the library
// handed it ends short of its size all the same, wherever the cut fell: the full device (nothing
// written), or a file capped by the process's file-size limit early (its first KB only) or in the
// last 30 s of play time (60 % and 98 % of the whole file of a 60 s recording).
TEST_F(UniviewTest, DownloadsOntoAFullDiskNeverEndWhole)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    int32_t count = 0;
    const auto shortFiles = Query(h, 10, &count);
    ASSERT_EQ(count, 2);
    const auto minuteFiles = Query(h, 10, &count, "2026-03-02");
    ASSERT_EQ(count, 8);
    QTemporaryDir dir;
    // The whole file of the minute, to cap its later downloads at shares of it.
    int64_t whole = 0;
    {
        // This first download runs with no limit at all. Its position must reach the total before
        // its size may serve as the measure for the 60 % and 98 % caps.
        devsim::SetSpeed(1);
        Progress p;
        KX_Record_File_Info file = minuteFiles[0];
        const std::string path = dir.filePath(QStringLiteral("whole.dav")).toStdString();
        int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, path.c_str(), &Progress::Callback, &p);
        ASSERT_NE(d, 0);
        ASSERT_TRUE(WaitFor([&] { return p.ends > 0; }, 60000));
        EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
        std::lock_guard<std::mutex> lock(p.mutex);
        ASSERT_GE(p.positions.size(), 2u);
        ASSERT_EQ(p.positions[p.positions.size() - 2], file.EndTime - file.StartTime) << "the whole minute";
        whole = QFileInfo(QString::fromStdString(path)).size();
        ASSERT_GT(whole, 100000);
    }
    // untold keeps the library from reporting the failed write, so the adapter has to notice the
    // short file by itself. Only the told case may report the full disk, and the cases with a cap
    // write to a real file in the temporary directory.
    struct Case {
        const char* name;
        const KX_Record_File_Info& file;
        std::string path;
        bool untold;
        bool diskFull;  // -2 reported
        double speed;
        int64_t cap;    // the file-size limit (0: none)
    } cases[] = {
        {"told", shortFiles[0], "/dev/full", false, true, 4, 0},
        {"untold", shortFiles[0], "/dev/full", true, false, 4, 0},
        {"capped", minuteFiles[0], dir.filePath(QStringLiteral("capped.dav")).toStdString(), true, false, 0.25,
         16 * 1024},
        {"capped late", minuteFiles[0], dir.filePath(QStringLiteral("late.dav")).toStdString(), true, false, 1,
         whole * 60 / 100},
        {"capped at the last", minuteFiles[0], dir.filePath(QStringLiteral("last.dav")).toStdString(), true, false,
         1, whole * 98 / 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t total = c.file.EndTime - c.file.StartTime;
        NdvSim_UntoldWriteFailures(c.untold);
        devsim::SetSpeed(c.speed);
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const bool cap = c.cap > 0;
        if (cap) {
            // By default this signal ends the process. Once it is ignored, the write returns an
            // error instead, much as it would on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
            rlimit limit = saved;
            // Only the soft limit is lowered. The hard one stays, so that the process may raise
            // the limit back without special rights.
            limit.rlim_cur = rlim_t(c.cap);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        Progress p;
        KX_Record_File_Info file = c.file;
        int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, c.path.c_str(), &Progress::Callback, &p);
        // Kept in a variable and not asserted here, because the limit holds for the whole process
        // and must be lifted before an assertion can leave the test.
        const bool ended = d != 0 && WaitFor([&] { return p.ends > 0; }, 60000);
        const int64_t sizeAtEnd = QFileInfo(QString::fromStdString(c.path)).size();
        if (cap) {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        ASSERT_NE(d, 0);
        ASSERT_TRUE(ended);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            EXPECT_EQ(p.ends, 1);
            ASSERT_FALSE(p.positions.empty());
            EXPECT_EQ(p.positions.back(), -1);
            // Reaching the total is what tells a client that the file is complete, so that number
            // must not turn up anywhere in the list, not just at its end.
            EXPECT_EQ(std::count(p.positions.begin(), p.positions.end(), total), 0) << "reported whole";
            EXPECT_EQ(std::count(p.positions.begin(), p.positions.end(), ZELK_POS_DISK_FULL), c.diskFull ? 1 : 0);
        }
        EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
        if (cap) {
            EXPECT_LE(sizeAtEnd, c.cap) << "the limit held the file";
            EXPECT_GE(sizeAtEnd, c.cap - 64 * 1024) << "written up to the limit";
        }
    }
}

// A library that neither tells of a failed write nor counts what it wrote: a download whose
// file stopped taking frames at 40, 70 or 98 % of a 60 s recording, while the play time went on
// to the end, ends short of its size; a whole one ends complete. No control beyond the
// library's own (3 the time, 7 the count) is asked for.
TEST_F(UniviewTest, AnUncountedDownloadCutShortNeverEndsComplete)
{
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    int32_t count = 0;
    const auto minuteFiles = Query(h, 10, &count, "2026-03-02");
    ASSERT_EQ(count, 8);
    // With neither a failure event nor a count of written data, the adapter can tell a short file
    // only by what the file itself contains.
    NdvSim_UncountedDownloads(true);
    QTemporaryDir dir;
    struct Case {
        int cutPercent;   // 0: the whole file
        bool complete;
    } cases[] = {{40, false}, {70, false}, {98, false}, {0, true}};
    int fileIndex = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cutPercent);
        NdvSim_CutDownloadsAt(c.cutPercent);
        NdvSim_ClearCalls();
        // Each case takes the next of the eight recordings, so no two cases download the same one.
        KX_Record_File_Info file = minuteFiles[size_t(fileIndex++)];
        const int32_t total = file.EndTime - file.StartTime;
        ASSERT_EQ(total, 60);
        Progress p;
        const std::string path = dir.filePath(QStringLiteral("cut%1.dav").arg(c.cutPercent)).toStdString();
        int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, path.c_str(), &Progress::Callback, &p);
        ASSERT_NE(d, 0);
        ASSERT_TRUE(WaitFor([&] { return p.ends > 0; }, 60000));
        EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            EXPECT_EQ(p.ends, 1);
            ASSERT_FALSE(p.positions.empty());
            EXPECT_EQ(p.positions.back(), ZELK_POS_FINISHED);
            // A whole download reports its total once, and a cut one must not report it at all,
            // although the play time ran to the end in both.
            EXPECT_EQ(std::count(p.positions.begin(), p.positions.end(), total), c.complete ? 1 : 0)
                << "listed complete";
            if (c.complete) {
                ASSERT_GE(p.positions.size(), 2u);
                EXPECT_EQ(p.positions[p.positions.size() - 2], total);
            }
        }
        // Looks at the finished file for the time of its last recorded data. A cut at 40 % of 60 s
        // must give the start plus 24 s, and one at 98 % the start plus 58.8 s.
        const double until = SDKUniviewConnect::RecordedUntil(path);
        if (c.complete)
            EXPECT_NEAR(until, double(file.EndTime), 0.1);
        else
            EXPECT_NEAR(until, file.StartTime + total * c.cutPercent / 100.0, 0.1);
        for (const std::string& call : Calls("Ndv_PlaybackControl")) {
            const size_t comma = call.find(',');
            ASSERT_NE(comma, std::string::npos);
            // The command follows the first comma, after the handle, and atoi stops by itself at
            // the next comma.
            const int code = std::atoi(call.c_str() + comma + 1);
            EXPECT_TRUE(code == NDV_CTRL_GET_TIME || code == NDV_CTRL_GET_DOWNLOADED) << call;
        }
    }
}

TEST_F(UniviewTest, StopDuringHeavyDataRepeated)
{
    // At 64 times the normal speed data arrives almost without a break, so a stop is likely to
    // meet a callback that is running.
    devsim::SetSpeed(64);
    int32_t h = Login("10.4.0.1");
    ASSERT_NE(h, 0);
    for (int i = 0; i < 20; ++i) {
        Sink sink;
        int32_t err = 0;
        int32_t play = Zelk_StartRealPlay(h, 0, i % 2 ? 0 : 2, 0, nullptr, &Sink::Callback, &sink, &err);
        ASSERT_NE(play, 0);
        // The result is left unchecked on purpose: the wait only gives data a chance to flow, and
        // the stop has to work without a key frame too.
        WaitFor([&] { return sink.keyHeaders >= 1; }, 5000);
        ASSERT_TRUE(Zelk_StopRealPlay(play, h, 0));
        size_t n;
        {
            std::lock_guard<std::mutex> lock(sink.mutex);
            // The blocks are counted right after the stop and again 20 ms later. The sink is
            // destroyed at the end of each round, so a callback after the stop would write into
            // memory that is gone.
            n = sink.types.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> lock(sink.mutex);
        EXPECT_EQ(sink.types.size(), n) << "no callback after the stop";
    }
    // Playbacks and downloads stopped while they run.
    QTemporaryDir dir;
    int32_t count = 0;
    auto files = Query(h, 10, &count);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < 10; ++i) {
        Sink sink;
        Progress p;
        int32_t play = Zelk_PlaybackByRecordFile(h, 0, &files[0], nullptr, &Sink::Callback, &sink);
        std::string path = dir.filePath(QString::number(i)).toStdString();
        int32_t d = Zelk_DownLoadByRecordFile(h, 0, &files[1], path.c_str(), &Progress::Callback, &p);
        ASSERT_NE(play, 0);
        ASSERT_NE(d, 0);
        // The pause grows from 0 to 45 ms, so the stops fall at different moments, from right
        // after the start to well into the transfer. Playback and download run side by side on one
        // login, and each must stop on its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
        EXPECT_TRUE(Zelk_StopPlayback(play, 0, 0));
        EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
    }
}

}  // namespace

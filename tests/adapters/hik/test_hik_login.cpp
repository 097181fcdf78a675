// HikAdapter over the simulated devices: login and its errors, channel numbering, the local
// handle table, alarm messages of both layouts, LAN search and the device clock.
#include "HikTestSet.h"
#include "TestSource.h"

#include "platform/hcnetsdk/HCNetSDK.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include "TestPaths.h"

using namespace hiktest;

namespace {

// Initialising this constant is what registers the environment, ahead of the test run; nothing
// needs to read the pointer.
const ::testing::Environment* const g_hikLoginEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

}  // namespace

// Three good logins check how the device information is filled, then a table of refused ones
// checks the error codes. Each good login is logged out again, so the open count at the end must
// be zero and would reveal a refused login left behind in the SDK.
TEST(HikLogin, FillsDeviceInfoAndRefusesWithTheClientsCodes)
{
    ASSERT_TRUE(Zelk_InitSDK(1));
    KX_LOGIN_DEVICE_INFO info{};
    // Views the structure as twelve 32-bit words and presets each to -7, a value no device reports
    // here, so the words the adapter left alone can be told from those it wrote.
    for (auto& w : reinterpret_cast<int32_t(&)[12]>(info))
        w = -7;
    int32_t err = 256;
    int32_t h = Login("10.1.0.1", "40713", &err, &info);
    // Handles lie between 1000 and 1999, which matches the table of a thousand that the handle
    // test fills.
    ASSERT_GE(h, 1000);
    ASSERT_LT(h, 2000);
    // The total counts analog and IP channels together: 4 + 4.
    EXPECT_EQ(info.TotalChannel, 8);
    EXPECT_EQ(info.AlarmChannel, 4);
    EXPECT_EQ(info.AlarmOutChannel, 2);
    EXPECT_EQ(info.AudioChannel, 1);
    EXPECT_EQ(info.DevType, ZELK_DEV_DVR);
    EXPECT_EQ(info.DigitChannel, -7) << "words the adapter does not fill keep the caller's value";
    EXPECT_EQ(info.LoginStatus, -7);
    EXPECT_EQ(Zelk_Logout(h), 1);

    // A device reporting 255 alarm inputs leaves word 1 as the caller set it; type 31 is a camera.
    KX_LOGIN_DEVICE_INFO ipc{};
    // Any value other than 255 or 0 would do; it has to come back unchanged.
    ipc.AlarmChannel = 42;
    h = Login("10.1.0.2", "40713", &err, &ipc);
    ASSERT_NE(h, 0);
    EXPECT_EQ(ipc.AlarmChannel, 42);
    EXPECT_EQ(ipc.DevType, ZELK_DEV_IPC);
    Zelk_Logout(h);
    KX_LOGIN_DEVICE_INFO nvr{};
    h = Login("10.1.0.3", "40713", &err, &nvr);
    ASSERT_NE(h, 0);
    EXPECT_EQ(nvr.DevType, ZELK_DEV_NVR);
    Zelk_Logout(h);

    struct Case {
        const char* address;
        const char* user;
        const char* password;
        int32_t error;
    } cases[] = {
        {"10.1.0.1", "admin", "wrong", ZELK_LOGIN_WRONG_PASSWORD},
        {"10.1.0.1", "nobody", "40713", ZELK_LOGIN_NO_USER},
        {"10.1.0.4", "admin", "40713", ZELK_LOGIN_HOST_NOT_FOUND},     // offline
        {"10.9.9.9", "admin", "40713", ZELK_LOGIN_HOST_NOT_FOUND},     // nothing at the address
        {"10.1.0.5", "admin", "40713", ZELK_LOGIN_TIMEOUT},            // slower than the connect time
        {"10.1.0.6", "admin", "40713", ZELK_LOGIN_LOCKED},
        {"10.1.0.7", "admin", "40713", ZELK_LOGIN_BUSY},
        {"10.1.0.8", "admin", "40713", 88},                            // unlisted: the maker's number
        {"10.1.0.1.and.a.name.that.is.too.long", "admin", "40713", NET_DVR_PARAMETER_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.user + " " + c.password);
        // Set afresh for each case so that a code cannot carry over from the case before.
        int32_t e = 256;
        EXPECT_EQ(Login(c.address, c.password, &e, nullptr, c.user), 0);
        EXPECT_EQ(e, c.error);
    }
    EXPECT_EQ(HCNetSim_OpenCount(), 0) << "no failed login stays open in the SDK";
    Zelk_UnInitSDK();
}

// Starts one stream per channel index and reads the SDK channel number back from the call log,
// since the adapter's own interface shows just the index.
TEST_F(DvrSessionTest, ChannelIndexesMapToAnalogThenIpChannelNumbers)
{
    // The first four follow firstChannel 1 and the rest firstIpChannel 33, so index 5 gives 33 +
    // (5 - 4) = 34.
    const int expected[8] = {1, 2, 3, 4, 33, 34, 35, 36};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Marks the end of the log, so the search below finds this round's start and not those of
        // earlier channels.
        int from = HCNetSim_CallCount();
        int32_t err = 0;
        int32_t h = Zelk_StartRealPlay(m_login, i, i == 0 ? 3 : 7, 0, nullptr, &NoData, nullptr, &err);
        ASSERT_NE(h, 0);
        auto calls = CallsOf("NET_DVR_RealPlay_V30", from);
        ASSERT_EQ(calls.size(), 1u);
        // Stream number 3 asks for the sub stream (bit 31), 7 for the main stream.
        int user = -1, channel = -1, blocking = -1;
        // Unsigned because the sub stream's 0x80000000 does not fit a signed 32-bit integer.
        unsigned mode = 0;
        // The result 4 proves that all four arguments were parsed; on a changed log format the
        // test stops here instead of comparing the -1 presets.
        ASSERT_EQ(std::sscanf(calls[0].c_str(), "NET_DVR_RealPlay_V30(%d,%d,0x%x,%d)", &user, &channel, &mode, &blocking),
                  4);
        EXPECT_EQ(channel, expected[i]);
        EXPECT_EQ(mode, i == 0 ? 0x80000000u : 0u);
        EXPECT_EQ(blocking, 1);
        EXPECT_TRUE(Zelk_StopRealPlay(h, m_login, i));
    }
    int32_t err = 0;
    // Valid indexes run from 0 to 7, so 8 is the first one outside.
    EXPECT_EQ(Zelk_StartRealPlay(m_login, 8, 0, 0, nullptr, &NoData, nullptr, &err), 0) << "no ninth channel";
    EXPECT_EQ(err, ZELK_ERR_DATA_HANDLER);
}

TEST_F(DvrSessionTest, LiveStreamStartsWithItsHeaderAndStopsCleanly)
{
    StreamCounter counter;
    int32_t err = 0;
    int32_t h = Zelk_StartRealPlay(m_login, 0, 0, 0, nullptr, &StreamCounter::OnData, &counter, &err);
    ASSERT_NE(h, 0);
    // Twenty blocks after the header show a running stream, and the counts below are then taken
    // from real traffic.
    ASSERT_TRUE(WaitFor([&] { return counter.blocks.load() >= 20; }));
    EXPECT_EQ(counter.firstType.load(), NET_DVR_SYSHEAD) << "the header is never lost to the start";
    EXPECT_EQ(counter.headers.load(), 1);
    EXPECT_TRUE(Zelk_StopRealPlay(h, m_login, 0));
    // Read once the stop has returned, so blocks that arrived during the stop itself are allowed.
    int after = counter.blocks.load();
    // At 25 frames a second and four times the pace, about ten frames would fall due in this
    // pause, enough to show a stream that was still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counter.blocks.load(), after) << "no data after the stop returned";
}

// Fills the handle table to its limit, frees all but one login, and uses that one to show that
// handles are recycled and that a released one is refused.
TEST(HikHandles, TableOfAThousandThenCyclesAndStoppedHandlesAreRefused)
{
    ASSERT_TRUE(Zelk_InitSDK(1));
    std::vector<int32_t> logins;
    for (int i = 0; i < 1000; ++i) {
        int32_t h = Login("10.1.0.1");
        ASSERT_NE(h, 0) << i;
        logins.push_back(h);
    }
    EXPECT_EQ(Login("10.1.0.1"), 0) << "the 1001st handle";
    // The SDK accepts the extra login before the adapter finds no free handle for it, so the
    // adapter must undo it; a count of 1001 would mean a leaked session.
    EXPECT_EQ(HCNetSim_OpenCount(), 1000) << "the refused login was logged out again";
    // Starts at 1 because the first login serves the stream cycles below.
    for (size_t i = 1; i < logins.size(); ++i)
        ASSERT_EQ(Zelk_Logout(logins[i]), 1);
    const int32_t login = logins[0];

    // Stops give their handles back: 5000 cycles never run out. The media stay loaded meanwhile.
    devsim::MediaInfo media;
    ASSERT_TRUE(devsim::FindMedia("v", &media));
    auto keep = devsim::LoadFrames(media);
    int32_t err = 0;
    int32_t last = 0;
    // Five times the table's size, so a stop that kept its handle would make a start fail long
    // before the loop ends.
    for (int i = 0; i < 5000; ++i) {
        int32_t h = Zelk_StartRealPlay(login, 1, 0, 0, nullptr, &NoData, nullptr, &err);
        ASSERT_NE(h, 0) << "cycle " << i;
        // Only the handle of the previous cycle is excluded; older ones have to come round again.
        // Quick reuse would let a late call with a stale handle hit a new stream.
        EXPECT_NE(h, last) << "next-fit: a just-released handle is not given again at once";
        ASSERT_TRUE(Zelk_StopRealPlay(h, login, 1)) << "cycle " << i;
        last = h;
    }
    // A stopped handle is refused everywhere, without a word to the SDK.
    int from = HCNetSim_CallCount();
    EXPECT_FALSE(Zelk_StopRealPlay(last, login, 1));
    EXPECT_FALSE(Zelk_StopPlayback(last, 0, 0));
    EXPECT_FALSE(Zelk_StopDownLoad(last, 0, 0));
    EXPECT_FALSE(Zelk_PausePlayback(last, 0, 0, 1));
    EXPECT_FALSE(Zelk_SeekPlayBack(last, 0, 0, 0, 0));
    EXPECT_FALSE(Zelk_PlaybackControl(last, 1, 1, 0, 0));
    EXPECT_EQ(Zelk_Logout(last), 0);
    EXPECT_EQ(Zelk_MakeKeyFrame(last, 0, 0), 0);
    EXPECT_FALSE(Zelk_SynDeviceTime(last));
    // The nine calls above must be turned away by the adapter's own table, so the log may not have
    // grown by a single line.
    EXPECT_EQ(HCNetSim_CallCount(), from);
    EXPECT_EQ(Zelk_Logout(login), 1);
    EXPECT_EQ(HCNetSim_OpenCount(), 0);
    Zelk_UnInitSDK();
}

namespace {

// Collects what the alarm callback delivers. The mutex guards both events and login, because
// scripted alarms arrive while the test body is reading.
struct AlarmLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> events;
    int32_t login = 0;
    static void OnAlarm(int32_t login, int32_t type, uint8_t* flags, int32_t length, void* user)
    {
        auto* self = static_cast<AlarmLog*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->login = login;
        // Copies the flag bytes, so the checks do not depend on the callback's buffer after it has
        // returned.
        self->events.emplace_back(type, std::vector<uint8_t>(flags, flags + length));
    }
    size_t Count()
    {
        // Takes the mutex itself, so it must not be called by a thread that already holds it.
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
};

}  // namespace

TEST(HikAlarms, BothLayoutsReachTheCallbackWithTheClientsTypes)
{
    ASSERT_TRUE(Zelk_InitSDK(1));
    AlarmLog log;
    Zelk_SetMessageCallback(ZELK_MSG_ALARM, reinterpret_cast<void*>(&AlarmLog::OnAlarm), &log);
    int32_t h = Login("10.1.0.1");
    ASSERT_NE(h, 0);

    // One message and its expected outcome: kind picks the layout, value is written at index
    // channel, and clientType and flag are what the callback should receive.
    struct Case {
        int32_t kind;
        int32_t sdkType;
        int channel;
        int32_t value;
        int32_t clientType;
        uint8_t flag;
    } cases[] = {
        {COMM_ALARM, 3, 3, 300, ZELK_ALARM_MOTION, 0},  // a word above 255 gives no flag
        {COMM_ALARM, 2, 3, 1, ZELK_ALARM_VIDEO_LOSS, 1},
        {COMM_ALARM, 6, 15, 255, ZELK_ALARM_COVER, 255},
        {COMM_ALARM, 9, 0, 1, ZELK_ALARM_INPUT, 1},
        {COMM_ALARM_V30, 0, 31, 1, ZELK_ALARM_INPUT, 1},
        {COMM_ALARM_V30, 3, 20, 1, ZELK_ALARM_MOTION, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 1000 + c.sdkType);
        size_t before = log.Count();
        // The two layouts differ in the width of a channel entry. COMM_ALARM has words and can
        // carry 300, while the V30 entries are bytes, hence the cast. The type numbers differ as
        // well: 9 in the first and 0 in the second both arrive as ZELK_ALARM_INPUT.
        if (c.kind == COMM_ALARM) {
            NET_DVR_ALARMINFO body{};
            body.alarmType = c.sdkType;
            body.channel[c.channel] = c.value;
            ASSERT_TRUE(HCNetSim_InjectMessage(c.kind, "10.1.0.1", &body, sizeof body));
        } else {
            NET_DVR_ALARMINFO_V30 body{};
            body.alarmType = c.sdkType;
            body.channel[c.channel] = uint8_t(c.value);
            ASSERT_TRUE(HCNetSim_InjectMessage(c.kind, "10.1.0.1", &body, sizeof body));
        }
        // Checked without waiting, as an injected message reaches the callback before the call
        // returns.
        ASSERT_EQ(log.Count(), before + 1);
        // Locked after Count, which takes the same non-recursive mutex, and released at the end of
        // the round, before the next message makes the callback lock it.
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(log.login, h);
        EXPECT_EQ(log.events.back().first, c.clientType);
        ASSERT_EQ(log.events.back().second.size(), 32u);
        // Checks all 32 flags, so an alarm on the wrong channel fails too. In the first case the
        // value 300 leaves even the flag of channel 3 at 0.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(log.events.back().second[size_t(i)], i == c.channel ? c.flag : 0) << "flag " << i;
    }
    // Another kind passes with type 0 and no flags; an unknown sender is dropped.
    size_t before = log.Count();
    uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    HCNetSim_InjectMessage(0x1234, "10.1.0.1", junk, sizeof junk);
    HCNetSim_InjectMessage(COMM_ALARM_V30, "10.1.0.99", junk, sizeof junk);
    HCNetSim_InjectMessage(COMM_ALARM, "10.1.0.1", junk, sizeof junk);  // too short for its layout
    ASSERT_EQ(log.Count(), before + 2);
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        // The last event is the short message, whose bytes must not be read as an alarm body.
        EXPECT_EQ(log.events.back().first, 0);
        EXPECT_EQ(std::count(log.events.back().second.begin(), log.events.back().second.end(), 0), 32);
    }

    // The device's alarm script sends one step in each layout.
    int32_t nvr = Login("10.1.0.3");
    ASSERT_NE(nvr, 0);
    // Scripted steps come some time after the login, so this has to wait. The four are the two
    // events just counted plus the script's two.
    ASSERT_TRUE(WaitFor([&] { return log.Count() >= before + 4; }));
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        // The script's order fixes the positions: type 3 on channel 2 comes first, then type 2 on
        // channel 5.
        auto& a = log.events[before + 2];
        auto& b = log.events[before + 3];
        EXPECT_EQ(a.first, ZELK_ALARM_MOTION);
        EXPECT_EQ(a.second[2], 1);
        EXPECT_EQ(b.first, ZELK_ALARM_VIDEO_LOSS);
        EXPECT_EQ(b.second[5], 1);
        EXPECT_EQ(log.login, nvr);
    }
    // A null callback ends the messages.
    Zelk_SetMessageCallback(ZELK_MSG_ALARM, nullptr, nullptr);
    before = log.Count();
    // A complete message from a device that is logged in, so the missing callback is the one
    // reason for no event.
    NET_DVR_ALARMINFO_V30 body{};
    HCNetSim_InjectMessage(COMM_ALARM_V30, "10.1.0.1", &body, sizeof body);
    EXPECT_EQ(log.Count(), before);
    Zelk_Logout(nvr);
    Zelk_Logout(h);
    Zelk_UnInitSDK();
}

TEST(HikSearch, AHundredOfMoreDevicesWithTheFactoryPasswordSetting)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<devsim>\n";
    for (int i = 0; i < 120; ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "<device maker=\"hik\" name=\"Camera %d of the shop floor\" address=\"10.2.%d.%d\" port=\"%d\" "
                      "type=\"%d\" mac=\"44:19:b6:01:00:%02x\"/>\n",
                      i, i / 200, i % 200 + 1, 8000 + i, i % 2 ? 2202 : 40, i);
        xml += line;
    }
    xml += "<device maker=\"hik\" name=\"Hidden\" address=\"10.3.0.1\" port=\"8000\" lan=\"0\"/>\n";
    xml += "<device maker=\"norv\" name=\"Other maker\" address=\"10.3.0.2\" port=\"6036\"/>\n</devsim>\n";
    std::string err;
    ASSERT_TRUE(devsim::LoadText(xml, "/", &err)) << err;

    // The third case shows that a setting of abc is not taken over: the password is the same as
    // without a test file.
    struct Case {
        const char* ini;        // settings file text, nullptr: the staged one
        const char* password;
    } cases[] = {{nullptr, "40713"}, {"[Search]\nDefaultPassword=12345\n", "12345"},
                 {"[Search]\nDefaultPassword=abc\n", "40713"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        // The process id keeps test processes running side by side in one directory from
        // overwriting each other's file.
        std::string ini = "hik-test-" + std::to_string(getpid()) + ".ini";
        if (c.ini) {
            FILE* f = std::fopen(ini.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(c.ini, f);
            std::fclose(f);
            // Set ahead of Zelk_InitSDK, so the adapter has the path from its start on.
            setenv("MIREO_HIKADAPTER_INI", ini.c_str(), 1);
        }
        ASSERT_TRUE(Zelk_InitSDK(9));
        std::vector<KX_SEARCH_DEVICE_INFO> found(100);
        int32_t count = -1;
        EXPECT_TRUE(Zelk_SearchDevice(found.data(), &count, 300));
        // 120 devices could answer, but the result stops at the hundred entries that the array
        // holds.
        ASSERT_EQ(count, 100);
        EXPECT_STREQ(found[0].Name, "Camera 0 of the shop fl") << "23 characters of the description";
        EXPECT_STREQ(found[0].IpAddr, "10.2.0.1");
        EXPECT_STREQ(found[0].UserName, "admin");
        EXPECT_STREQ(found[0].Password, c.password);
        EXPECT_EQ(found[0].Port, 8000);
        EXPECT_STREQ(found[0].Mac, "44:19:b6:01:00:00");
        EXPECT_EQ(found[0].DevType, ZELK_DEV_IPC);
        EXPECT_EQ(found[1].DevType, ZELK_DEV_NVR);
        // The number given to Zelk_InitSDK comes back in the entries, here checked on the last
        // one.
        EXPECT_EQ(found[99].Factory, 9);
        Zelk_UnInitSDK();
        // Undone in each round, so neither the variable nor the file reaches the next case or a
        // later test.
        unsetenv("MIREO_HIKADAPTER_INI");
        std::remove(ini.c_str());
    }
    // Puts the shared devices back, because later tests log in to addresses that the search set
    // does not have.
    ASSERT_TRUE(devsim::LoadText(DeviceSet(), testpaths::Data("/media"), &err)) << err;
}

TEST_F(DvrSessionTest, ClockIsSetToThePcsLocalTime)
{
    time_t before = time(nullptr);
    ASSERT_TRUE(Zelk_SynDeviceTime(m_login));
    std::string note;
    // Keeps the last matching note; the prefix is six characters long, which is also where the
    // time text begins.
    for (auto& n : devsim::Notes("HK0001"))
        if (n.compare(0, 6, "clock ") == 0)
            note = n;
    ASSERT_FALSE(note.empty());
    int64_t t = devsim::ParseLocalTime(note.substr(6));
    // The time written must lie between the readings taken before and after the call. Both bounds
    // are inclusive because the clock counts whole seconds.
    EXPECT_GE(t, int64_t(before));
    EXPECT_LE(t, int64_t(time(nullptr)));
}

// The device drops its connection by itself after the login. The test waits for the simulator to
// note the reconnection and then expects the same play handle to deliver data again without a
// second start.
TEST(HikReconnect, StreamsResumeAfterADroppedConnection)
{
    ASSERT_TRUE(Zelk_InitSDK(1));
    // Comes after Zelk_InitSDK, so nothing done during the start can replace the 200 milliseconds.
    NET_DVR_SetReconnect(200, true);  // a short interval for the test
    int32_t h = Login("10.1.0.9");
    ASSERT_NE(h, 0);
    StreamCounter counter;
    int32_t err = 0;
    int32_t play = Zelk_StartRealPlay(h, 0, 0, 0, nullptr, &StreamCounter::OnData, &counter, &err);
    ASSERT_NE(play, 0);
    ASSERT_TRUE(WaitFor([] {
        for (auto& n : devsim::Notes("10.1.0.9"))
            if (n == "reconnected")
                return true;
        return false;
    }));
    // Taken after the reconnection was noted, so blocks from before the drop cannot satisfy the
    // ten that follow.
    int at = counter.blocks.load();
    EXPECT_TRUE(WaitFor([&] { return counter.blocks.load() >= at + 10; })) << "data flows again";
    EXPECT_TRUE(Zelk_StopRealPlay(play, h, 0));
    Zelk_Logout(h);
    Zelk_UnInitSDK();
}

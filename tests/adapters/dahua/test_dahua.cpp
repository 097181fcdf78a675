// DahuaAdapter over the dhnetsdk stand-in and a small simulated device set: login, alarms, LAN
// search, configuration records, live video, PTZ, record search and recorded downloads.
#include "adapters/convert/AVIConver.h"
#include "adapters/dahua/SDKDHConnect.h"
#include "platform/devsim/DevConfig.h"
#include "platform/devsim/DevSim.h"
#include "tests/adapters/common/SimCallLog.h"
#include "MediaFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "TestPaths.h"

namespace {

// The expected values in the tests come from these attributes. DH1 carries most tests: two
// recordings on channel 0, thirty 60-second ones back to back on channel 1, and eight alarms in
// rising time order. The two devices with lan="0" are there for login failures and stay out of the
// search count; the last two are there for their odd addresses. Changing a count, a type or an
// address here means changing the tables below.
const char* kSet = R"(<?xml version="1.0"?>
<devsim speed="1">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="a" path="tone_1khz_8k.alaw" codec="g711a"/>
  <device maker="dahua" name="IPC" id="DH1" address="10.2.0.1" port="37777" user="admin" password="kovra"
          type="20" alarmIn="2" alarmOut="1" audio="1" talk="1" mac="3c:ef:8c:00:00:01">
    <channel index="0" name="Gate" main="v" sub="v" audio="a"/>
    <channel index="1" name="Yard" main="v"/>
    <recording channel="0" start="2026-03-01 10:00:00" end="2026-03-01 10:00:04" name="gate_a.dav"/>
    <recording channel="0" start="2026-03-01 11:00:00" end="2026-03-01 11:00:02" type="4" name="gate_pic.jpg"/>
    <recordings channel="1" start="2026-03-01 00:00:00" count="30" length="60" gap="0" type="2"/>
    <alarm after="1.0" channel="0" type="8449"/>
    <alarm after="1.2" channel="1" type="8450"/>
    <alarm after="1.4" channel="0" type="8451"/>
    <alarm after="1.6" channel="0" type="8452"/>
    <alarm after="1.8" channel="0" type="8453"/>
    <alarm after="2.0" channel="0" type="8454"/>
    <alarm after="2.2" channel="0" type="8455"/>
    <alarm after="2.4" channel="0" type="8472"/>
  </device>
  <device maker="dahua" name="MIX" address="10.2.0.2" port="37777" password="kovra" type="22" mac="m2"
          model="HCVR-MIX">
    <channel index="0" main="v"/><channel index="1" main="v"/><channel index="2" main="v"/>
  </device>
  <device maker="dahua" name="NVR" address="10.2.0.3" port="37777" password="kovra" type="31" mac="m3" model="NVR4">
    <channel index="0" main="v"/>
  </device>
  <device maker="dahua" name="Other" address="10.2.0.4" port="37777" password="kovra" type="7" mac="m4" audio="1">
    <channel index="0" main="v"/>
  </device>
  <device maker="dahua" name="Locked" address="10.2.0.5" port="37777" password="kovra" lan="0">
    <fault loginError="8"/>
  </device>
  <device maker="dahua" name="NoHost" address="10.2.0.6" port="37777" password="kovra" lan="0">
    <fault loginError="9"/>
  </device>
  <device maker="dahua" name="V6" address="fe80::1:2" port="37777" password="kovra" mac="m6"/>
  <device maker="dahua" name="Long" address="100.200.200.20011" port="37777" password="kovra" mac="m7"/>
</devsim>)";

using simtest::T;
using simtest::WaitFor;

// Each entry is one library call as text, arguments included, such as "Dhn_IoControl(5,7,0)" for
// handle 5. The log keeps growing until DhnSim_ClearCalls, so a test that checks exact calls
// clears it just before the step it checks.
std::vector<std::string> Calls(const char* prefix)
{
    return simtest::CallsFrom(&DhnSim_CallCount, &DhnSim_CallLine, prefix);
}

// The simulator, the call log, the clock and the adapter's library are shared by the whole
// process, so each test sets them up afresh and TearDown puts the switches back.
class DahuaTest : public ::testing::Test {
protected:
    // The device set is in place before the library starts, and the log is cleared last so that
    // calls made during start-up do not show up in a test's expectations.
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kSet, testpaths::Data("/media"), &err)) << err;
        devsim::SetSpeed(4);
        CAVIConver::SetParserLibraryPath(testpaths::QStage("/bin/SDK/NorvSDK/libLumbrix.so"));
        ASSERT_TRUE(Zelk_InitSDK(3));
        DhnSim_ClearCalls();
    }
    // GoogleTest runs this even when an ASSERT left the test body early, so a refused handler,
    // held downloads or a fake clock from a failed test do not leak into the next one. The
    // switches are reset before the library shuts down.
    void TearDown() override
    {
        DhnSim_RefuseDataHandler(false);
        DhnSim_HoldDownloads(false);
        SDKDHConnect::SetClock(nullptr);
        Zelk_UnInitSDK();
    }
    // Logs in with the user and password the set's devices expect and returns the handle, 0 on
    // failure. Callers that do not look at the device record or the error code may leave them out;
    // locals then take their place, so the adapter is handed real storage either way.
    int32_t Login(const char* address, KX_LOGIN_DEVICE_INFO* info = nullptr, int32_t* error = nullptr)
    {
        KX_LOGIN_DEVICE_INFO local{};
        int32_t err = 256;
        return Zelk_LoginDevice(address, 37777, "admin", "kovra", info ? info : &local, error ? error : &err, 0);
    }
};

// The simulator's type number picks the device class: 20 gives 2, 22 gives 6, 31 gives 4 and 7
// gives 1. The audio count follows the class: for types 22 and 31 it equals the channel count, so
// the three-channel device answers 3 although its entry sets no audio attribute.
TEST_F(DahuaTest, LoginFillsDeviceRecordByType)
{
    struct Row {
        const char* address;
        int32_t devClass, channels, audio;
    } rows[] = {
        {"10.2.0.1", 2, 2, 1},  // type 20: IPC, audio from the device record
        {"10.2.0.2", 6, 3, 3},  // type 22: the channel count
        {"10.2.0.3", 4, 1, 1},  // type 31: the channel count
        {"10.2.0.4", 1, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        KX_LOGIN_DEVICE_INFO info{};
        int32_t h = Login(r.address, &info);
        ASSERT_NE(h, 0);
        EXPECT_EQ(info.DevType, r.devClass);
        EXPECT_EQ(info.TotalChannel, r.channels);
        EXPECT_EQ(info.AudioChannel, r.audio);
        EXPECT_EQ(Zelk_Logout(h), 1);
    }
    // These counts come from the alarmIn, alarmOut and talk attributes of DH1. The handle is not
    // logged out here; TearDown shuts the library down with the login still open.
    KX_LOGIN_DEVICE_INFO info{};
    ASSERT_NE(Login("10.2.0.1", &info), 0);
    EXPECT_EQ(info.AlarmChannel, 2);
    EXPECT_EQ(info.AlarmOutChannel, 1);
    EXPECT_EQ(info.TalkCount, 1);
}

// Covers a wrong password, two devices whose logins fail with a fixed library code, and an address
// that is in no device entry, which has to end as a timeout.
TEST_F(DahuaTest, LoginFailuresMapTheLibraryCodes)
{
    struct Row {
        const char* address;
        const char* password;
        int32_t error;
    } rows[] = {
        {"10.2.0.1", "wrong", ZELK_LOGIN_WRONG_PASSWORD},
        {"10.2.0.5", "kovra", 0},  // library code 8
        {"10.2.0.6", "kovra", ZELK_LOGIN_HOST_NOT_FOUND},
        {"10.9.9.9", "kovra", ZELK_LOGIN_TIMEOUT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        KX_LOGIN_DEVICE_INFO info{};
        // 99 and 256 are marks that no row expects. Finding 1 and the row's code afterwards proves
        // that both outputs are written on a failed login too, which matters most for the row
        // whose expected code is 0.
        info.DevType = 99;
        int32_t err = 256;
        EXPECT_EQ(Zelk_LoginDevice(r.address, 37777, "admin", r.password, &info, &err, 0), 0);
        EXPECT_EQ(err, r.error);
        EXPECT_EQ(info.DevType, 1) << "written from the cleared information block";
    }
    // The rows above went through the library, so the log is emptied first; after that, one
    // Dhn_Login line would mean that the 64-character address had been passed on.
    DhnSim_ClearCalls();
    std::string longAddress(64, '1');
    int32_t err = 256;
    KX_LOGIN_DEVICE_INFO info{};
    EXPECT_EQ(Zelk_LoginDevice(longAddress.c_str(), 37777, "admin", "kovra", &info, &err, 0), 0);
    EXPECT_TRUE(Calls("Dhn_Login").empty()) << "an address longer than its field is refused";
}

// Collects alarm messages, which may arrive on another thread, hence the mutex. The flag bytes are
// copied during the call, so the test does not depend on how long the caller's buffer lives.
struct AlarmLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> alarms;
    static void Callback(int32_t, int32_t type, uint8_t* flags, int32_t length, void* user)
    {
        auto* self = static_cast<AlarmLog*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->alarms.emplace_back(type, std::vector<uint8_t>(flags, flags + length));
    }
};

// The callback is registered before the login, so an alarm that comes right after the login is not
// missed.
TEST_F(DahuaTest, AlarmMessagesMapToAlarmTypes)
{
    AlarmLog log;
    Zelk_SetMessageCallback(0, reinterpret_cast<void*>(&AlarmLog::Callback), &log);
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    // The restart notice serves as the end mark of the alarm schedule. Waiting for a number of
    // alarms instead would not show whether one of the two unmapped messages had been delivered as
    // well.
    ASSERT_TRUE(WaitFor([&] { return !Calls("Dhn_DeviceRestartNotice").empty(); }));
    std::lock_guard<std::mutex> lock(log.mutex);
    std::vector<int32_t> types;
    for (auto& a : log.alarms)
        types.push_back(a.first);
    // In schedule order 8449, 8450, 8451 and 8452 become 0, 1, 3 and 2, so the middle pair does
    // not follow the numbering. 8453 (0x2105) is dropped, 8454 and 8455 become 4 and 5, and 8472
    // (0x2118) is dropped.
    EXPECT_EQ(types, (std::vector<int32_t>{0, 1, 3, 2, 4, 5})) << "0x2105 and 0x2118 reach nobody";
    ASSERT_FALSE(log.alarms.empty());
    // The second alarm is message 8450 on channel 1 of a two-channel device, so only the byte at
    // index 1 is set.
    EXPECT_EQ(log.alarms[1].second, (std::vector<uint8_t>{0, 1})) << "one byte per channel";
    // The log lives on this function's stack, so it is detached before it goes away.
    Zelk_SetMessageCallback(0, nullptr, nullptr);
}

// Nine devices are in the set. Two are hidden by lan="0", one has an IPv6 address and one an
// address of 17 characters, which leaves four.
TEST_F(DahuaTest, SearchSkipsOddAddressesAndOffersTheFactoryPassword)
{
    std::vector<KX_SEARCH_DEVICE_INFO> found(ZELK_SEARCH_MAX);
    int32_t count = -5;
    ASSERT_TRUE(Zelk_SearchDevice(found.data(), &count, 400));
    ASSERT_EQ(count, 4) << "the IPv6 and the 15+ character addresses are left out";
    // Classes are looked up by address, so the test does not depend on the order in which devices
    // answer.
    std::map<std::string, int32_t> classes;
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(found[size_t(i)].Password, "kovra");
        EXPECT_STREQ(found[size_t(i)].UserName, "admin");
        EXPECT_EQ(found[size_t(i)].Factory, 3);
        classes[found[size_t(i)].IpAddr] = found[size_t(i)].DevType;
    }
    // The search has its own class for this device: 5 here, while the login record of the same
    // address says 6.
    EXPECT_EQ(classes["10.2.0.2"], 5);
    EXPECT_EQ(classes["10.2.0.3"], 4);
    EXPECT_EQ(classes["10.2.0.4"], 1);
}

TEST_F(DahuaTest, SearchKeepsAtMostOneHundredDevices)
{
    std::string xml = "<devsim>";
    for (int i = 0; i < 101; ++i)
        xml += "<device maker=\"dahua\" address=\"10.3.0." + std::to_string(i) + "\" port=\"37777\" mac=\"m\"/>";
    xml += "</devsim>";
    ASSERT_TRUE(devsim::LoadText(xml, "."));
    std::vector<KX_SEARCH_DEVICE_INFO> found(ZELK_SEARCH_MAX);
    int32_t count = 0;
    ASSERT_TRUE(Zelk_SearchDevice(found.data(), &count, 400));
    EXPECT_EQ(count, 100);
    ASSERT_TRUE(devsim::LoadText("<devsim/>", "."));
    count = 77;
    EXPECT_FALSE(Zelk_SearchDevice(found.data(), &count, 100));
    EXPECT_EQ(count, 77) << "nothing found leaves the count as it was";
}

// Goes through the adapter's records 1 (channel names), 2 (talk formats) and 41 (network
// settings), then the I/O control codes. The simulator's stored records are read and changed
// directly, to see what reached the device and to feed back replies that do not fit.
TEST_F(DahuaTest, ConfigurationRecords)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    // Channel names: read, converted, written back whole.
    KX_CHANNELNAME_CFG names{};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 1, 0, nullptr, &names, 1000, 0, 0));
    EXPECT_STREQ(names.Slot[0].Name, "Gate");
    EXPECT_STREQ(names.Slot[1].Name, "Yard");
    // The device has two channels, yet a slot beyond them still carries its own index.
    EXPECT_EQ(names.Slot[5].Index, 5);
    std::snprintf(names.Slot[1].Name, sizeof names.Slot[1].Name, "Back yard");
    // A high slot is changed as well as a used one, so a write that sent only the device's two
    // channels would lose "Last" and fail the second read.
    std::snprintf(names.Slot[31].Name, sizeof names.Slot[31].Name, "Last");
    DhnSim_ClearCalls();
    ASSERT_TRUE(Zelk_SetDevConfig(h, 1, 0, &names, 0, 0));
    // The adapter's record 1 is the library's 3. The whole line is compared, so a change in the
    // size of the block sent shows up here.
    EXPECT_EQ(Calls("Dhn_SetConfig").back(), "Dhn_SetConfig(" + std::to_string(h) + ",3,0,10880,500)");
    KX_CHANNELNAME_CFG again{};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 1, 0, nullptr, &again, 1000, 0, 0));
    EXPECT_STREQ(again.Slot[1].Name, "Back yard");
    EXPECT_STREQ(again.Slot[31].Name, "Last") << "every name reaches the device";

    // Talk formats: the count clamped to what both records hold.
    std::vector<uint8_t> talk(1092, 0xEE);
    // The buffer is filled with 0xEE first, so the values checked below must have been written by
    // the call.
    ASSERT_TRUE(Zelk_GetDevConfig(h, 2, 0, nullptr, talk.data(), 1000, 0, 0));
    int32_t words[9];
    std::memcpy(words, talk.data(), sizeof words);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 14);
    EXPECT_EQ(words[3], 8000);
    std::string state;
    ASSERT_TRUE(devsim::ConfigRecord("DH1", 1009, 0, &state));
    // The first four bytes of the stored record are the format count. With 100000 put there, the
    // next read must answer 64, since copying by the device's own count would run far past the
    // 1092-byte buffer.
    int32_t huge = 100000;
    std::memcpy(&state[0], &huge, 4);
    ASSERT_TRUE(devsim::SetConfigRecord("DH1", 1009, 0, state));
    ASSERT_TRUE(Zelk_GetDevConfig(h, 2, 0, nullptr, talk.data(), 1000, 0, 0));
    std::memcpy(words, talk.data(), 4);
    EXPECT_EQ(words[0], 64);

    // Network settings: a reply of another size fails and clears the record.
    KX_NET_CONFIGURE net{};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 41, 0, nullptr, &net, 1000, 0, 0));
    EXPECT_STREQ(net.IpAddr, "10.2.0.1");
    EXPECT_EQ(net.Port, 37777);
    EXPECT_EQ(net.ReadDone, 1);
    std::snprintf(net.IpAddr, sizeof net.IpAddr, "10.2.0.9");
    // Setting this flag is expected to store 7 at byte 82 + 92 = 174 of the device's record; the
    // address text starts at byte 32.
    net.Flags[1] = 1;
    ASSERT_TRUE(Zelk_SetDevConfig(h, 41, 0, &net, 0, 0));
    std::string rec;
    ASSERT_TRUE(devsim::ConfigRecord("DH1", 2, 0, &rec));
    EXPECT_STREQ(rec.c_str() + 32, "10.2.0.9");
    EXPECT_EQ(uint8_t(rec[82 + 92]), 7);
    // Cuts the stored record to its first 1000 bytes so that the reply has the wrong size. The
    // structure is then filled with 0x5A, so the zeros found afterwards show that the failed read
    // cleared it and left no old settings behind.
    ASSERT_TRUE(devsim::SetConfigRecord("DH1", 2, 0, rec.substr(0, 1000)));
    std::memset(&net, 0x5A, sizeof net);
    EXPECT_FALSE(Zelk_GetDevConfig(h, 41, 0, nullptr, &net, 1000, 0, 0));
    EXPECT_EQ(net.IpAddr[0], 0);
    EXPECT_EQ(net.Port, 0);
    // Record 7 and control code 5 have no counterpart and are refused, while control code 3 is
    // passed on as the library's 7.
    EXPECT_FALSE(Zelk_GetDevConfig(h, 7, 0, nullptr, &net, 1000, 0, 0));
    EXPECT_FALSE(Zelk_IoControl(h, 5, nullptr, 0));
    DhnSim_ClearCalls();
    EXPECT_TRUE(Zelk_IoControl(h, 3, nullptr, 0));
    EXPECT_EQ(Calls("Dhn_IoControl"), (std::vector<std::string>{"Dhn_IoControl(" + std::to_string(h) + ",7,0)"}));
}

// Counts stream data without keeping it. The fields are atomic because the test polls them while
// the callback may be running on another thread. Despite its name, types counts the blocks whose
// type is not 1.
struct DataSink {
    std::atomic<int64_t> bytes{0};
    std::atomic<int> types{0};
    static int32_t Callback(int32_t, int32_t type, uint8_t*, int32_t size, void* user)
    {
        auto* self = static_cast<DataSink*>(user);
        self->bytes += size;
        if (type != 1)
            self->types++;
        return 0;
    }
};

// Each row gives the adapter's stream number and the "channel,stream" text the library must see: 0
// stays 0, while 1, 2 and 4 become 2, 3 and 5. An unknown number such as 9 is still passed on, but
// with channel -1, so the library itself refuses it.
TEST_F(DahuaTest, LiveStreamNumbersAndRefusedHandler)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    struct Row {
        int32_t stream;
        const char* call;
    } rows[] = {{0, "0,0"}, {1, "0,2"}, {2, "0,3"}, {4, "0,5"}, {9, "-1,9"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stream);
        DhnSim_ClearCalls();
        DataSink sink;
        int32_t err = 0;
        int32_t play = Zelk_StartRealPlay(h, 0, r.stream, 0, nullptr, &DataSink::Callback, &sink, &err);
        EXPECT_EQ(Calls("Dhn_StartRealPlay"),
                  (std::vector<std::string>{"Dhn_StartRealPlay(" + std::to_string(h) + "," + r.call + ")"}));
        if (r.stream == 9) {
            EXPECT_EQ(play, 0) << "no channel -1";
            continue;
        }
        ASSERT_NE(play, 0);
        EXPECT_TRUE(WaitFor([&] { return sink.bytes > 20000; }));
        // The sink is local to the loop, so the stream has to be stopped before the row ends. The
        // byte count is taken after the stop and must be unchanged 100 ms later.
        EXPECT_TRUE(Zelk_StopRealPlay(play, h, 0));
        int64_t after = sink.bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(sink.bytes, after) << "nothing after the stop";
        EXPECT_EQ(sink.types, 0) << "every block is type 1";
    }
    // Here the stream opens but the library will not take the data handler. The start must then
    // fail with its own error code and close the stream it had opened, or that stream would stay
    // open with no handle to stop it.
    DhnSim_RefuseDataHandler(true);
    DataSink sink;
    int32_t err = 0;
    EXPECT_EQ(Zelk_StartRealPlay(h, 0, 0, 0, nullptr, &DataSink::Callback, &sink, &err), 0);
    EXPECT_EQ(err, ZELK_ERR_DATA_HANDLER);
    EXPECT_EQ(DhnSim_OpenStreams(), 0) << "the library's stream is stopped";
}

// Value2 is 4 in each row. The calls column tells how often the library is called: some commands
// are sent twice, and 50 is not sent at all and returns false. Commands 10 and 36 go out with code
// -1 and still succeed.
TEST_F(DahuaTest, PtzCodesAndRepeats)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    struct Row {
        int32_t command;
        int calls;
        const char* args;  // code,p1,p2,p3,stop of the call
        bool result;
    } rows[] = {
        {0, 1, "0,0,3,0,0", true},      // speed 4 -> 4/2+1
        {10, 1, "-1,0,4,0,0", true},
        {12, 2, "11,0,4,0,0", true},    // set preset twice
        {14, 1, "13,0,4,76,0", true},   // run tour
        {33, 1, "33,3,3,0,0", true},
        {36, 1, "-1,0,4,0,0", true},    // read tours: no tour data
        {37, 2, "36,0,4,0,0", true},
        {38, 2, "37,0,4,0,0", true},
        {50, 0, "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        DhnSim_ClearCalls();
        KX_PTZ_PARAM p{};
        p.Value2 = 4;
        EXPECT_EQ(Zelk_SendPtzCtrl(h, 0, r.command, &p, nullptr, 0, 0), r.result);
        auto calls = Calls("Dhn_PtzControl");
        ASSERT_EQ(int(calls.size()), r.calls);
        // Repeated commands must be identical, so every logged call is compared, not just the
        // first.
        for (auto& c : calls)
            EXPECT_EQ(c, "Dhn_PtzControl(" + std::to_string(h) + ",0," + r.args + ")");
    }
    // Stopping a tour uses the same library code 13 as starting it; the third parameter tells them
    // apart, 96 here against 76 in the table.
    KX_PTZ_PARAM stop{};
    stop.Stop = 1;
    DhnSim_ClearCalls();
    EXPECT_TRUE(Zelk_SendPtzCtrl(h, 0, 14, &stop, nullptr, 0, 0));
    EXPECT_EQ(Calls("Dhn_PtzControl").back(), "Dhn_PtzControl(" + std::to_string(h) + ",0,13,0,0,96,0)");
}

// Receives the single answer of a record search. The count starts at -2, a value no row expects,
// so it differs from the -1 that reports a bad limit. The files are copied inside the callback.
struct Search {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    int32_t count = -2;
    std::vector<KX_Record_File_Info> files;
    static void Callback(KX_Record_File_Info* files, int32_t count, void* user)
    {
        auto* self = static_cast<Search*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->count = count;
        if (files && count > 0)
            self->files.assign(files, files + count);
        self->done = true;
        // Notified with the mutex still held: the waiting test cannot return from Wait and destroy
        // this object until the callback is done with the condition variable.
        self->cv.notify_all();
    }
    // Checks the flag as well as the signal, so an answer that came before the wait is not lost.
    // Returns false after 20 seconds without one.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    }
};

// Channel 1 holds 30 recordings: a limit of 10 gives 10, while 100 and the largest int32 give all
// 30. Limits of 0 and -3 are still accepted by the query call, which returns 0; the refusal comes
// through the callback as a count of -1.
TEST_F(DahuaTest, RecordSearchLimitsAndTypes)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    struct Row {
        int32_t channel, max, count;
    } rows[] = {{1, 10, 10}, {1, 100, 30}, {0, 5, 2}, {1, 0, -1}, {1, -3, -1}, {1, 0x7FFFFFFF, 30}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.max);
        KX_Record_Query_Info q{};
        q.LoginHandle = h;
        q.DeviceId = 42;
        q.Channel = r.channel;
        q.StartTime = int32_t(T("2026-03-01 00:00:00"));
        q.EndTime = int32_t(T("2026-03-02 00:00:00"));
        q.MaxCount = r.max;
        Search s;
        // One search at a time: the previous one's thread may still be ending.
        EXPECT_TRUE(WaitFor([&] { return Zelk_QueryRecrodFile(&q, &Search::Callback, &s) == 0; }));
        ASSERT_TRUE(s.Wait());
        EXPECT_EQ(s.count, r.count);
        for (auto& f : s.files) {
            EXPECT_EQ(f.DeviceId, 42);
            EXPECT_EQ(f.Channel, r.channel);
        }
        // The recording with no type attribute comes back as record type 3, the one of type 4 as a
        // picture with record type 0. The size check keeps the indexing valid if the search found
        // something else.
        if (r.channel == 0 && s.files.size() == 2) {
            EXPECT_EQ(s.files[0].RecordType, 3);
            EXPECT_EQ(s.files[0].PictureFlag, 0);
            EXPECT_STREQ(s.files[0].FileName, "gate_a.dav");
            EXPECT_EQ(s.files[1].PictureFlag, 1);
            EXPECT_EQ(s.files[1].RecordType, 0);
        }
        if (r.channel == 1 && !s.files.empty())
            EXPECT_EQ(s.files[0].RecordType, 2);
    }
}

// Keeps every position reported for a download, because negative status codes arrive through the
// same argument as the progress and a later value would hide them.
struct Progress {
    std::mutex mutex;
    std::vector<int32_t> positions;
    int32_t total = 0;
    static void Callback(int32_t, int32_t total, int32_t pos, void* user)
    {
        auto* self = static_cast<Progress*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->total = total;
        self->positions.push_back(pos);
    }
    bool Has(int32_t v)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(positions.begin(), positions.end(), v) != positions.end();
    }
    // -100 stands for "nothing reported yet" and cannot be mistaken for a position or for the
    // status codes -1 and -2.
    int32_t Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return positions.empty() ? -100 : positions.back();
    }
};

// Searches channel 0 over one day and returns the record with that name. If there is none, the
// failure is recorded without ending the test, and the caller goes on with a zeroed record.
KX_Record_File_Info FindFile(int32_t login, const char* name)
{
    KX_Record_Query_Info q{};
    q.LoginHandle = login;
    q.Channel = 0;
    q.StartTime = int32_t(T("2026-03-01 00:00:00"));
    q.EndTime = int32_t(T("2026-03-02 00:00:00"));
    q.MaxCount = 10;
    Search s;
    // One search at a time: the previous one's thread may still be ending.
    EXPECT_TRUE(WaitFor([&] { return Zelk_QueryRecrodFile(&q, &Search::Callback, &s) == 0; }));
    EXPECT_TRUE(s.Wait());
    for (auto& f : s.files)
        if (std::strcmp(f.FileName, name) == 0)
            return f;
    ADD_FAILURE() << "no file " << name;
    return KX_Record_File_Info{};
}

TEST_F(DahuaTest, DownloadToAviHoldsVideoAndPcm)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    KX_Record_File_Info file = FindFile(h, "gate_a.dav");
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("sub/rec.avi")).toStdString();
    Progress p;
    int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, path.c_str(), &Progress::Callback, &p);
    ASSERT_NE(d, 0);
    const int32_t total = file.FileSize;  // progress counts KB
    ASSERT_TRUE(WaitFor([&] { return p.Last() == total; }, 60000)) << p.Last() << " of " << total;
    {
        // The lock is limited to this block. Holding it during the stop below would block a
        // progress call that is still on its way.
        std::lock_guard<std::mutex> lock(p.mutex);
        EXPECT_EQ(p.total, total);
        for (int32_t v : p.positions)
            EXPECT_LE(v, total);
    }
    EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
    auto info = fixture::Probe(path, "-count_frames");
    EXPECT_EQ(info["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(info["streams.stream.0.nb_read_frames"], "100") << "four seconds at 25 pictures";
    EXPECT_EQ(info["streams.stream.1.codec_name"], "pcm_s16le");
    EXPECT_EQ(info["streams.stream.1.sample_rate"], "8000");
    EXPECT_EQ(info["streams.stream.1.channels"], "1");
    EXPECT_EQ(fixture::DecodeErrors(path), "");
}

TEST_F(DahuaTest, DownloadEdgeCases)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    KX_Record_File_Info file = FindFile(h, "gate_a.dav");
    QTemporaryDir dir;

    // A picture goes to its file through the library, without a stream.
    KX_Record_File_Info pic = FindFile(h, "gate_pic.jpg");
    std::string picPath = dir.filePath(QStringLiteral("p.jpg")).toStdString();
    Progress pp;
    DhnSim_ClearCalls();
    EXPECT_NE(Zelk_DownLoadByRecordFile(h, 0, &pic, picPath.c_str(), &Progress::Callback, &pp), 0);
    EXPECT_EQ(Calls("Dhn_DownloadFileToFile").size(), 1u);
    EXPECT_TRUE(Calls("Dhn_PlayBackForDownload").empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(picPath)));

    // A file that cannot be created fails the download before it starts.
    DhnSim_ClearCalls();
    std::string bad = dir.filePath(QStringLiteral("no/such/rec.dav")).toStdString();
    EXPECT_EQ(Zelk_DownLoadByRecordFile(h, 0, &file, bad.c_str(), &Progress::Callback, &pp), 0);
    EXPECT_TRUE(Calls("Dhn_PlayBackForDownload").empty());

    // A full disk: -2, and the download goes on.
    Progress full;
    // /dev/full opens normally and fails on writing, so the download starts and the error can only
    // come through the progress callback. The handle stays valid, as the successful stop shows;
    // handle 0 is refused.
    int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, "/dev/full", &Progress::Callback, &full);
    ASSERT_NE(d, 0);
    EXPECT_TRUE(WaitFor([&] { return full.Has(ZELK_POS_DISK_FULL); }, 60000));
    EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
    EXPECT_FALSE(Zelk_StopDownLoad(0, 0, 0));
}

// Stands in for the adapter's clock, in seconds. It is atomic because the test advances it while
// the adapter may read it on another thread.
std::atomic<int64_t> g_fakeNow{0};
int64_t FakeClock()
{
    return g_fakeNow.load();
}

// The fake clock is set before the download starts, so the time of the last data and the later
// checks come from the same clock. Held downloads deliver nothing, which leaves the 30-second
// limit as the only way to the final code.
TEST_F(DahuaTest, StalledDownloadEndsWithMinusOne)
{
    g_fakeNow = 1000000;
    SDKDHConnect::SetClock(&FakeClock);
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    KX_Record_File_Info file = FindFile(h, "gate_a.dav");
    QTemporaryDir dir;
    DhnSim_HoldDownloads(true);
    Progress p;
    std::string path = dir.filePath(QStringLiteral("stall.dav")).toStdString();
    int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, path.c_str(), &Progress::Callback, &p);
    ASSERT_NE(d, 0);
    // The sleeps are real time, giving the adapter's periodic check a chance to run; the age of
    // the data is measured on the fake clock, which stands still meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    g_fakeNow += 20;  // a check, but data is only 20 s old
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(p.Has(ZELK_POS_FINISHED));
    // The clock runs on while nothing comes: a check past 30 s without data reports the stall.
    EXPECT_TRUE(WaitFor([&] {
        // Each poll adds one second, so about eleven polls take the gap from 20 to 31 seconds
        // without a real half-minute wait.
        g_fakeNow += 1;
        return p.Has(ZELK_POS_FINISHED);
    }));
    EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
}

// Progress counts KB: a record above 2 GiB (2,097,152 KB and more) keeps a positive total, and
// every position lies between 0 and it.
TEST_F(DahuaTest, DownloadProgressOfRecordsAboveTwoGiBNeverWraps)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    const KX_Record_File_Info found = FindFile(h, "gate_a.dav");
    QTemporaryDir dir;
    // 2097152 KB times 1024 is 2147483648 bytes, one more than an int32 holds, so a byte count
    // kept in 32 signed bits would turn negative. The real size is the control case, and 2516582
    // KB lies well past the limit.
    for (int32_t sizeKb : {found.FileSize, 2097152, 2516582}) {
        SCOPED_TRACE(sizeKb);
        KX_Record_File_Info file = found;
        file.FileSize = sizeKb;
        std::string path = dir.filePath(QStringLiteral("big%1.dav").arg(sizeKb)).toStdString();
        Progress p;
        int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, path.c_str(), &Progress::Callback, &p);
        ASSERT_NE(d, 0);
        // The device sends the recording it has; a bigger record is only partly received.
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(p.mutex);
            // Only the claimed size is raised; the data is still the short recording. Progress for
            // the larger claims therefore stops near the real size, and waiting for the claimed
            // total would time out.
            return !p.positions.empty() && p.positions.back() >= std::min(sizeKb, found.FileSize);
        }, 60000));
        EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
        std::lock_guard<std::mutex> lock(p.mutex);
        EXPECT_EQ(p.total, sizeKb);
        for (int32_t v : p.positions) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, sizeKb);
        }
    }
}

// One key-frame header claiming just under 16 MiB in a recording of a few hundred KB: the frame
// is stepped over and every picture of the recording still reaches the file, raw or AVI.
TEST_F(DahuaTest, AFrameClaimingAnImpossibleSizeIsSteppedOver)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    KX_Record_File_Info file = FindFile(h, "gate_a.dav");
    QTemporaryDir dir;
    for (const char* name : {"hostile.dav", "hostile.avi"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        // Downloads are held so that the injected header arrives ahead of the recording's own
        // data; they are released only after it is in.
        DhnSim_HoldDownloads(true);
        Progress p;
        int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, path.c_str(), &Progress::Callback, &p);
        ASSERT_NE(d, 0);
        uint8_t hostile[16] = {0, 0, 1, 0xFD, 2, 25, 80, 45, 0, 0, 0, 0};
        const uint32_t claimed = 16u * 1024u * 1024u - 1u;
        // The last four bytes of the header take the claimed length, 16777215. A reader that
        // waited for that much data would swallow the whole recording as a single frame.
        std::memcpy(hostile + 12, &claimed, 4);
        ASSERT_TRUE(DhnSim_Inject(d, hostile, sizeof hostile));
        DhnSim_HoldDownloads(false);
        ASSERT_TRUE(WaitFor([&] { return p.Last() == file.FileSize; }, 60000)) << p.Last();
        EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
        if (std::strstr(name, ".avi")) {
            auto info = fixture::Probe(path, "-count_frames");
            EXPECT_EQ(info["streams.stream.0.nb_read_frames"], "100");
            continue;
        }
        auto bytes = fixture::ReadFile(path);
        void* parser = STREAM_PARSER_Create(0, 0);
        ASSERT_EQ(STREAM_PARSER_InputData(parser, bytes.data(), int32_t(bytes.size())), 0);
        int video = 0;
        // The comparison adds 1 for each video frame and 0 for the others; the parser returns null
        // when no frame is left.
        while (ParserFrameInfo* f = STREAM_PARSER_GetNextFrame(parser))
            video += f->frameKind == LUMBRIX_FRAME_VIDEO;
        STREAM_PARSER_Destroy(parser);
        EXPECT_EQ(video, 100) << bytes.size() << " bytes written";
    }
}

TEST_F(DahuaTest, RawDownloadHoldsThePrivateFrames)
{
    int32_t h = Login("10.2.0.1");
    ASSERT_NE(h, 0);
    KX_Record_File_Info file = FindFile(h, "gate_a.dav");
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("raw.dav")).toStdString();
    Progress p;
    int32_t d = Zelk_DownLoadByRecordFile(h, 0, &file, path.c_str(), &Progress::Callback, &p);
    ASSERT_NE(d, 0);
    ASSERT_TRUE(WaitFor([&] { return p.Last() == file.FileSize; }, 60000));
    EXPECT_TRUE(Zelk_StopDownLoad(d, 0, 0));
    // The file is frames of the private format: Lumbrix cuts it back into 100 pictures.
    auto bytes = fixture::ReadFile(path);
    void* parser = STREAM_PARSER_Create(0, 0);
    ASSERT_EQ(STREAM_PARSER_InputData(parser, bytes.data(), int32_t(bytes.size())), 0);
    int video = 0, audio = 0;
    // Whatever is not video counts as audio. The picture count is exact, four seconds at 25 per
    // second, while audio only has a lower bound.
    while (ParserFrameInfo* f = STREAM_PARSER_GetNextFrame(parser))
        (f->frameKind == LUMBRIX_FRAME_VIDEO ? video : audio)++;
    STREAM_PARSER_Destroy(parser);
    EXPECT_EQ(video, 100);
    EXPECT_GT(audio, 90);
}

}  // namespace

// NorvSDK configuration records against the simulated devices' configuration store: failures,
// conversions both ways, version choices by software date and hostile device records.
#include "NorvTestSet.h"

#include "adapters/common/ZelkApi.h"
#include "adapters/common/ZelkConfig.h"
#include "platform/devsim/DevConfig.h"
#include "platform/devsim/DevSim.h"
#include "platform/quarvel/Quarvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "TestPaths.h"

namespace {

// Drives the adapter's configuration reads and writes against simulated recorders and compares
// both sides: the client's record and the device's raw record in the simulator's store. A test
// logs in through Login, shapes device records with SetConfigRecord or scripts failures with
// ScriptConfig, calls Zelk_GetDevConfig or Zelk_SetDevConfig, and then checks the result, the
// bytes and the logged device calls. The devices of the set differ mainly in build date and
// channel count, because the adapter picks record versions by them. SetUp loads the set again for
// each test, so changed records do not carry over.
const char* const kSet = R"(<?xml version="1.0"?>
<devsim speed="1">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="NVR" id="CF01" address="10.1.0.1" port="6036" password="pw" type="1" ipChannels="4"
          version="1.02.0417" build="2024-06-01 10:11:12" alarmIn="2" alarmOut="3" model="NV-8">
    <channel index="0" name="前门" main="v"/>
    <channel index="1" name="Yard" main="v"/>
  </device>
  <device maker="norv" name="Old32" id="CF02" address="10.1.0.2" port="6036" password="pw" type="1"
          ipChannels="32" build="2016-12-20 23:59:59"/>
  <device maker="norv" name="New32" id="CF03" address="10.1.0.3" port="6036" password="pw" type="1"
          ipChannels="32" build="2016-12-21 00:00:00"/>
  <device maker="norv" name="New33" id="CF04" address="10.1.0.4" port="6036" password="pw" type="1"
          ipChannels="33" build="2017-10-10 00:00:00"/>
  <device maker="norv" name="Late" id="CF05" address="10.1.0.5" port="6036" password="pw" type="2"
          ipChannels="1" build="2017-10-11 00:00:00"/>
</devsim>)";

using Bytes = std::vector<uint8_t>;

// Copies the bytes because an offset into a string need not be aligned for an integer. The caller
// must keep off + 4 within the record; nothing checks it here.
int32_t I32(const std::string& b, size_t off)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + off, 4);
    return v;
}

// Overwrites four bytes in place and does not grow the string, so the record must already have its
// full size. SetI32(r, 64, 1) changes bytes 64 to 67.
void SetI32(std::string& b, size_t off, int32_t v)
{
    std::memcpy(&b[off], &v, 4);
}

// Returns a copy of the stored record, so a test can edit it freely; the device sees the change
// only after SetConfigRecord.
std::string Record(const char* key, int command, int channel)
{
    std::string r;
    devsim::ConfigRecord(key, command, channel, &r);
    return r;
}

// Turns each logged call into operation, command, size and channel, as in "get 17 408 0", so a
// whole sequence can be compared in one assertion. The timeout is left out; a test that needs it
// reads ConfigCalls itself.
std::vector<std::string> Calls(const char* key)
{
    std::vector<std::string> out;
    for (auto& c : devsim::ConfigCalls(key))
        out.push_back(c.op + " " + std::to_string(c.command) + " " + std::to_string(c.size) + " " +
                      std::to_string(c.channel));
    return out;
}

// A login to one device of the set; the store is fresh for every test.
class Config : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kSet, testpaths::Data("/media"), &err)) << err;
        ASSERT_TRUE(Zelk_InitSDK(7));
    }
    void TearDown() override
    {
        // A test may log in to several devices, so the logout goes through the handles that Login
        // collected.
        for (int32_t h : m_logins)
            Zelk_Logout(h);
    }
    // The set above replaces the shared one for this test only.
    norvtest::SharedSetAfterwards m_sharedSetBack;
    // Uses EXPECT_NE because the ASSERT macros need a function that returns void; after a failed
    // login the test goes on with handle 0.
    int32_t Login(const char* address)
    {
        KX_LOGIN_DEVICE_INFO info{};
        int32_t err = 0;
        int32_t h = Zelk_LoginDevice(address, 6036, "admin", "pw", &info, &err, 0);
        EXPECT_NE(h, 0) << address << " error " << err;
        // Seeds the device's records so that tests may change them before the adapter reads them.
        int ret = 0;
        uint8_t info17[408];
        // Asks the device directly instead of through the adapter, so the adapter has seen no
        // configuration record yet when the test begins.
        Quarvel_GetConfig(h, 17, 0, info17, sizeof info17, &ret, 1000);
        // Drops the seeding read from the log, so that tests see only the calls they cause
        // themselves.
        devsim::ClearConfigCalls();
        m_logins.push_back(h);
        return h;
    }
    std::vector<int32_t> m_logins;
};

// Allocates on the heap because some records are megabytes long, such as the 2708996 bytes of
// KX_IPCHANNEL_CFG. The memset also clears padding, which matters where records are compared as
// raw bytes. T must be a plain record that may be cleared this way.
template <typename T>
std::unique_ptr<T> Zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// ---- failures

TEST_F(Config, AFailedReadLeavesTheClientRecordAsItWas)
{
    struct Case {
        // command, channel and subKind are what the client asks for; device is the device command
        // scripted to fail. Client command 41, for example, is served by device command 20.
        int command, channel, subKind, device;
    };
    const Case cases[] = {
        {1, -1, 0, 31}, {7, 0, 0, 92}, {31, 0, 0, 17}, {41, -1, 0, 20}, {42, 1, 0, 30}, {43, 5, 0, 21},
        {49, -1, 0, 106}, {50, 5, 0, 19}, {56, 0, 0, 78}, {61, 3, 0, 27}, {101, 5, 0, 23}, {121, -1, 0, 59},
        {134, -1, 0, 1}, {158, -1, 0, 168}, {174, -1, 0, 123},
    };
    const int32_t h = Login("10.1.0.1");
    // Sized for the largest record read here, the 2708996 bytes of command 49, so one buffer
    // serves all cases.
    Bytes buffer(2708996);
    for (const auto& c : cases) {
        // Both 0 and a negative code have to count as failure.
        for (int result : {0, -10005}) {
            std::fill(buffer.begin(), buffer.end(), 0xAB);
            devsim::ScriptConfig("CF01", devsim::ConfigScript{c.device, result, true, false});
            EXPECT_FALSE(Zelk_GetDevConfig(h, c.command, c.channel, nullptr, buffer.data(), 1000, c.subKind, 0))
                << "command " << c.command << " result " << result;
            // The buffer was filled with 0xAB, so a full count means that not one byte was
            // written.
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAB), long(buffer.size()))
                << "command " << c.command << " result " << result;
            // Removes a script that the read may not have used up, so it cannot answer a call of
            // the next round.
            devsim::ClearConfigScripts("CF01");
        }
    }
}

TEST_F(Config, FailedReadsThatChangeTheRecordAnyway)
{
    const int32_t h = Login("10.1.0.1");
    // Capability block of channel 2: cleared before the read.
    Bytes caps(4692, 0xAB);
    devsim::ScriptConfig("CF01", devsim::ConfigScript{10, 0, true, false});
    EXPECT_FALSE(Zelk_GetDevConfig(h, 110, 2, nullptr, caps.data(), 1000, 0, 0));
    // Zeros where 0xAB stood show that the block was cleared although the call reports failure. A
    // client cannot count on its old contents here, unlike the commands of the test above.
    EXPECT_EQ(std::count(caps.begin(), caps.end(), 0), long(caps.size()));

    // Alarm families store the device's failure code in their result slot.
    auto alarm = Zeroed<KX_ALARM_CFG>();
    devsim::ScriptConfig("CF01", devsim::ConfigScript{161, -10005, true, false});
    EXPECT_FALSE(Zelk_GetDevConfig(h, 64, -1, nullptr, alarm.get(), 1000, 0, 0));
    EXPECT_EQ(alarm->Result, -10005);
    // A conversion would have stored the entry's own index, 3, so 0 shows that the adapter stopped
    // after writing the result.
    EXPECT_EQ(alarm->Ch[3].Channel, 0) << "nothing else converted";

    // Command 66 fills its record on a negative result and stores the code.
    std::string flat(4664 * 64, '\0');
    flat[0] = 7;
    SetI32(flat, 4, 1234);
    devsim::SetConfigRecord("CF01", 89, 0, flat.substr(0, 4664));
    Bytes rec66(4668, 0xAB);
    devsim::ScriptConfig("CF01", devsim::ConfigScript{89, -10005, true, false});
    EXPECT_FALSE(Zelk_GetDevConfig(h, 66, 0, nullptr, rec66.data(), 1000, 0, 0));
    // The client record is the 4664 device bytes followed by the result as an integer, which makes
    // 4668.
    EXPECT_EQ(I32(std::string(rec66.begin(), rec66.end()), 4664), -10005);
    EXPECT_EQ(rec66[1], 0xAB) << "bytes 1 to 3 are not the device's";
    ASSERT_TRUE(Zelk_GetDevConfig(h, 66, 0, nullptr, rec66.data(), 1000, 0, 0));
    EXPECT_EQ(rec66[0], 7);
    EXPECT_EQ(I32(std::string(rec66.begin(), rec66.end()), 4), 1234);

    // Command 85 succeeds with its first read and records the second's outcome in byte 12.
    Bytes rec85(124, 0xAB);
    devsim::ScriptConfig("CF01", devsim::ConfigScript{86, 0, true, false});
    EXPECT_TRUE(Zelk_GetDevConfig(h, 85, 0, nullptr, rec85.data(), 1000, 0, 0));
    EXPECT_EQ(rec85[12], 0);
    EXPECT_EQ(rec85[16], 0xAB);
    // The script answered the read before and is used up, so both device reads succeed now and
    // byte 12 turns from 0 to 1.
    EXPECT_TRUE(Zelk_GetDevConfig(h, 85, 0, nullptr, rec85.data(), 1000, 0, 0));
    EXPECT_EQ(rec85[12], 1);
    EXPECT_EQ(rec85[16], 0);
}

TEST_F(Config, OnlyPositiveDeviceResultsCountAsSuccess)
{
    const int32_t h = Login("10.1.0.1");
    Bytes buffer(65536);
    for (int command : {56, 57, 58, 59, 81, 82, 83, 154, 157, 168, 169}) {
        devsim::ClearConfigCalls();
        // Any device command the row reads answers a negative code.
        for (int dev : {78, 134, 135, 53, 51, 52, 112, 156, 172, 175})
            devsim::ScriptConfig("CF01", devsim::ConfigScript{dev, -10005, true, false});
        // The commands are not paired with device numbers: all the listed device commands fail at
        // once, so whichever one the row reads gets the negative code. Scripts left over are
        // cleared before the next command.
        EXPECT_FALSE(Zelk_GetDevConfig(h, command, 0, nullptr, buffer.data(), 1000, 0, 0)) << command;
        devsim::ClearConfigScripts("CF01");
    }
    EXPECT_EQ(devsim::RestartCount("CF01"), 0) << "a failed read of 83 restarts nothing";
}

TEST_F(Config, WritesThatNeedARestartTakeTheRestartsResult)
{
    const int32_t h = Login("10.1.0.1");
    struct Case {
        // device is the device command that the client's write ends in, scripted to answer -11401.
        // For these commands that code means that the device wants a restart, and the restart's
        // own result then decides the call.
        int command, device, channel;
    };
    const Case cases[] = {{72, 85, -1}, {126, 42, -1}, {128, 73, -1}, {133, 82, -1}, {143, 29, -1},
                          {153, 104, -1}, {168, 172, 0}, {84, 33, -1}, {47, 18, -1}};
    Bytes buffer(4096);
    for (const auto& c : cases) {
        // The restart count starts again here too; otherwise the expected 1 would fail from the
        // second case on.
        devsim::ClearConfigCalls();
        devsim::ScriptConfig("CF01", devsim::ConfigScript{c.device, -11401, true, false});
        EXPECT_TRUE(Zelk_SetDevConfig(h, c.command, c.channel, buffer.data(), 0, 0)) << c.command;
        EXPECT_EQ(devsim::RestartCount("CF01"), 1) << c.command;
    }
    // The restart's failure is the command's failure.
    devsim::ClearConfigCalls();
    devsim::ScriptConfig("CF01", devsim::ConfigScript{85, -11401, true, false});
    // The write asks for a restart and the restart answers 0, which is not positive, so the
    // command fails.
    devsim::ScriptConfig("CF01", devsim::ConfigScript{QUARVEL_STORE_RESTART, 0, true, false});
    EXPECT_FALSE(Zelk_SetDevConfig(h, 72, -1, buffer.data(), 0, 0));
    // The last call being the restart shows that the failure came from it and not from giving up
    // after the write.
    EXPECT_EQ(Calls("CF01").back(), "restart 0 0 0");
    // Where no restart is due, -11401 is a plain failure.
    devsim::ClearConfigCalls();
    devsim::ScriptConfig("CF01", devsim::ConfigScript{36, -11401, true, false});
    EXPECT_FALSE(Zelk_SetDevConfig(h, 111, -1, buffer.data(), 0, 0));
    EXPECT_EQ(devsim::RestartCount("CF01"), 0);

    // 84: a timed-out write counts when the record's integer at 16 is set.
    std::memset(buffer.data(), 0, 40);
    devsim::ScriptConfig("CF01", devsim::ConfigScript{33, -10005, true, false});
    EXPECT_FALSE(Zelk_SetDevConfig(h, 84, -1, buffer.data(), 0, 0));
    // Sets the lowest byte of the little-endian integer at 16, which makes its value 1. The device
    // answers the same -10005 as before, so this byte alone turns the failure into success.
    buffer[16] = 1;
    devsim::ScriptConfig("CF01", devsim::ConfigScript{33, -10005, true, false});
    EXPECT_TRUE(Zelk_SetDevConfig(h, 84, -1, buffer.data(), 0, 0));
}

TEST_F(Config, CommandsRefusedWithoutADeviceCall)
{
    const int32_t h = Login("10.1.0.1");
    Bytes buffer(921364);
    struct Case {
        bool write;
        int command, channel, subKind;
        bool input;
    };
    // The rows cover several grounds for refusal. Some commands have no row at all or no write,
    // such as a write of 1 or 158, which can be read. Others get a sub-kind outside their range,
    // such as 3 for command 63, which has 0 to 2. The rest get a channel they do not take: 143 is
    // written with -1 but not with 0, and 64 is one past the last channel for 49.
    const Case cases[] = {
        {false, 5, -1, 0, false}, {false, 51, -1, 0, false}, {true, 5, -1, 0, false}, {true, 51, -1, 0, false},
        {false, 116, 0, 0, false}, {false, 117, 0, 0, false}, {false, 148, 0, 0, false}, {false, 32, 0, 0, false},
        {false, 64, -1, 1, false}, {false, 65, -1, 2, false}, {false, 74, -1, 1, false}, {false, 75, 0, 1, false},
        {false, 67, 0, 1, false}, {false, 63, 0, 3, false}, {false, 68, 0, -1, false}, {true, 64, 0, 1, false},
        {true, 1, -1, 0, false}, {true, 158, -1, 0, false}, {true, 143, 0, 0, false}, {false, 110, 1, 0, false},
        {false, 49, 64, 0, false},
    };
    for (const auto& c : cases) {
        devsim::ClearConfigCalls();
        const bool ok = c.write ? Zelk_SetDevConfig(h, c.command, c.channel, buffer.data(), c.subKind, 0)
                                : Zelk_GetDevConfig(h, c.command, c.channel, nullptr, buffer.data(), 1000, c.subKind, 0);
        EXPECT_FALSE(ok) << (c.write ? "write " : "read ") << c.command;
        // An empty log shows that the arguments are checked before the first device call,
        // including the software version read that some commands make.
        EXPECT_TRUE(Calls("CF01").empty()) << (c.write ? "write " : "read ") << c.command;
    }
}

TEST_F(Config, RawPathPassesTheCommandWithSizeZero)
{
    const int32_t h = Login("10.1.0.1");
    uint8_t buffer[16] = {};
    // The last argument, 1, selects the raw path: 92 goes to the device as its own command number
    // with channel 3, and no record is converted.
    EXPECT_TRUE(Zelk_GetDevConfig(h, 92, 3, nullptr, buffer, 0, 0, 1));
    EXPECT_TRUE(Zelk_SetDevConfig(h, 92, 3, buffer, 0, 1));
    auto calls = devsim::ConfigCalls("CF01");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "get");
    EXPECT_EQ(calls[0].size, 0);
    // The client passed a timeout of 0, and the device call gets 2000 instead.
    EXPECT_EQ(calls[0].timeout, 2000);
    EXPECT_EQ(calls[1].op, "set");
    EXPECT_EQ(calls[1].size, 0);
    EXPECT_EQ(Record("CF01", 92, 0).substr(0, 7), std::string("640*360"));
}

// ---- device, network and channel records

TEST_F(Config, TalkFormatNamesAndResolutionsOfTheLoginSequence)
{
    const int32_t h = Login("10.1.0.1");
    KX_TALK_AUDIO_CFG talk;
    // An integer that the read leaves alone shows up as 0x5A5A5A5A. The 16 bytes written are the
    // count and the three integers of the first entry.
    std::memset(&talk, 0x5A, sizeof talk);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 2, -1, nullptr, &talk, 1000, 0, 0));
    EXPECT_EQ(talk.Count, 1);
    EXPECT_EQ(talk.Entry[0].Encoding, 2);
    EXPECT_EQ(talk.Entry[0].Bits, 16);
    EXPECT_EQ(talk.Entry[0].SampleRate, 8000);
    EXPECT_EQ(talk.Entry[1].Encoding, 0x5A5A5A5A) << "only 16 bytes are written";

    auto names = Zeroed<KX_CHANNELNAME_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 1, -1, nullptr, names.get(), -1, 0, 0));
    EXPECT_STREQ(names->Slot[0].Name, "前门");
    EXPECT_STREQ(names->Slot[1].Name, "Yard");
    // The set names only two channels, yet the index is filled up to the last of the 64 slots.
    EXPECT_EQ(names->Slot[63].Index, 63);

    uint8_t res[520] = {};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 7, -1, nullptr, res, 1000, 0, 0));
    EXPECT_STREQ(reinterpret_cast<char*>(res), "640*360");
}

TEST_F(Config, DeviceInformationAndKindText)
{
    const int32_t h = Login("10.1.0.1");
    auto info = Zeroed<KX_DEVICE_INFO_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 31, 0, nullptr, info.get(), 1000, 0, 0));
    EXPECT_STREQ(info->KindText, "NVR");
    EXPECT_STREQ(info->Version, "1.02.0417");
    EXPECT_STREQ(info->DateText, "2024-06-01 10:11:12");
    // The alarm input and output counts of the set, 2 and 3.
    EXPECT_EQ(info->Value296, 2);
    EXPECT_EQ(info->Value300, 3);
    EXPECT_EQ(info->ChannelCount, 4);

    // Kind 7 gives no kind text; a device-kind reply of kind 20 puts the model text there.
    std::string rec = Record("CF01", 17, 0);
    // The device's kind number is the integer at 312 of record 17.
    SetI32(rec, 312, 7);
    devsim::SetConfigRecord("CF01", 17, 0, rec);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 31, 0, nullptr, info.get(), 1000, 0, 0));
    EXPECT_STREQ(info->KindText, "");
    std::string kind(100, '\0');
    SetI32(kind, 0, 20);
    devsim::SetConfigRecord("CF01", QUARVEL_STORE_KIND, 0, kind);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 31, 0, nullptr, info.get(), 1000, 0, 0));
    // Record 17 still says kind 7, so the text can only come from the kind reply; NV-8 is the
    // model given in the set.
    EXPECT_STREQ(info->KindText, "NV-8");
}

TEST_F(Config, ChannelStatisticsInHours)
{
    const int32_t h = Login("10.1.0.1");
    std::string stats(256, '\0');
    SetI32(stats, 0, 1024);
    // The last of the 64 channels, at byte 252. Each channel n fills two integers of the result:
    // the raw value at 2n and the value times 3600 / 1024 at 2n + 1, so channel 63 lands in 126
    // and 127.
    SetI32(stats, 4 * 63, 1000);
    devsim::SetConfigRecord("CF01", QUARVEL_STORE_STATS, 0, stats);
    int32_t out[128] = {};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 34, -1, nullptr, out, 1000, 0, 0));
    EXPECT_EQ(out[0], 1024);
    EXPECT_EQ(out[1], 3600);
    EXPECT_EQ(out[126], 1000);
    EXPECT_EQ(out[127], 3515);  // 1000 * 3600 / 1024, truncated
}

TEST_F(Config, CapabilityFlags)
{
    const int32_t h = Login("10.1.0.1");
    std::string n9(252, '\0');
    SetI32(n9, 64, 1);
    SetI32(n9, 88, 1);
    SetI32(n9, 20, 1);
    // Bits 12, 16, 6 and 22 of one word, together with the single integers set above, lead to the
    // flags listed in the test.
    SetI32(n9, 236, 0x1000 | 0x10000 | 0x40 | 0x400000);
    devsim::SetConfigRecord("CF01", 9, 0, n9);
    KX_ABILITY_CFG a;
    // The flags start as 0xEE bytes, so an expected 0 also proves that the read wrote the flag.
    std::memset(&a, 0xEE, sizeof a);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 110, 0, nullptr, &a, 1000, 0, 0));
    const int set[] = {0, 1, 3, 7, 8, 10, 12, 15, 17, 19, 20, 29};
    for (int i = 0; i < 32; ++i) {
        const bool expected = std::find(std::begin(set), std::end(set), i) != std::end(set);
        EXPECT_EQ(a.Flag[i], expected ? 1 : 0) << "flag " << i;
    }
    // S byte 3 sets 12 and 13; an unreachable device still answers, all flags 0 but none read.
    std::string s135(36, '\0');
    s135[3] = 1;
    devsim::SetConfigRecord("CF01", 135, 0, s135);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 110, 0, nullptr, &a, 1000, 0, 0));
    EXPECT_EQ(a.Flag[13], 1);
    for (int dev : {17, 9, 135})
        devsim::ScriptConfig("CF01", devsim::ConfigScript{dev, 0, true, false});
    // With all three device reads failing, channel 0 still succeeds with cleared flags. Channel 2
    // is different: there a failed device read fails the command.
    ASSERT_TRUE(Zelk_GetDevConfig(h, 110, 0, nullptr, &a, 1000, 0, 0));
    EXPECT_EQ(std::count(a.Flag, a.Flag + 32, 0), 32);
}

TEST_F(Config, NetworkAddressesAreParsedOrRefused)
{
    struct Case {
        const char* text;
        bool accepted;
        uint32_t word;  // first number in the lowest byte
    };
    const Case cases[] = {
        {"10.1.0.9", true, 0x0900010A},   {"192.168.001.020", true, 0x1401A8C0},
        {"1.2.3", true, 0},               {"", true, 0},
        {"256.1.1.1", false, 0},          {"1.2.3.300", false, 0},
        {"1.2.3.4x", false, 0},           {"1..2.3", false, 0},
        {"1.2.3.4.5", false, 0},          {"-1.2.3.4", false, 0},
        {"1234.1.1.1", false, 0},
    };
    const int32_t h = Login("10.1.0.1");
    KX_NET_CONFIGURE cfg{};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 41, -1, nullptr, &cfg, 1000, 0, 0));
    EXPECT_STREQ(cfg.IpAddr, "10.1.0.1");
    EXPECT_STREQ(cfg.NetMask, "255.255.255.0");
    EXPECT_EQ(cfg.Port, 6036);
    EXPECT_EQ(cfg.ReadDone, 1);
    for (const auto& c : cases) {
        // Starts each case from the record read once above, so nothing but the gateway and the
        // port differs from what the device reported.
        KX_NET_CONFIGURE w = cfg;
        std::snprintf(w.Gateway, sizeof w.Gateway, "%s", c.text);
        w.Port = 7000;  // a port change does not move the address
        devsim::ClearConfigCalls();
        EXPECT_EQ(Zelk_SetDevConfig(h, 41, -1, &w, 1, 0), c.accepted) << c.text;
        std::string net = Record("CF01", 20, 0);
        if (c.accepted) {
            // The gateway is the integer at 72 of device record 20.
            EXPECT_EQ(uint32_t(I32(net, 72)), c.word) << c.text;
        } else {
            EXPECT_TRUE(Calls("CF01").empty()) << c.text << ": nothing is sent";
        }
    }
}

TEST_F(Config, NetworkWriteWithOptionKeepsTheDeviceFields)
{
    const int32_t h = Login("10.1.0.1");
    std::string net = Record("CF01", 20, 0);
    // Device offsets 76, 88 and 109 are what the client sees as Value96, Value100 and Text.
    SetI32(net, 76, 11);
    SetI32(net, 88, 22);
    std::memcpy(&net[109], "keep", 5);
    devsim::SetConfigRecord("CF01", 20, 0, net);
    std::string r9(252, '\0');
    SetI32(r9, 64, 1);
    devsim::SetConfigRecord("CF01", 9, 0, r9);
    std::string r37(144, '\0');
    // Record 37 holds one flag every 36 bytes: the integer at 36 is Flags[1], and the one at 72 is
    // Flags[2], which is checked after the last write.
    SetI32(r37, 36, 1);
    devsim::SetConfigRecord("CF01", 37, 0, r37);

    KX_NET_CONFIGURE cfg{};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 41, -1, nullptr, &cfg, 1000, 0, 0));
    EXPECT_EQ(cfg.Value96, 11);
    EXPECT_EQ(cfg.Value100, 22);
    EXPECT_STREQ(cfg.Text, "keep");
    EXPECT_EQ(cfg.Flags[0], 0);
    EXPECT_EQ(cfg.Flags[1], 1);

    cfg.Value96 = 99;
    std::strcpy(cfg.Text, "changed");
    cfg.Flags[2] = 1;
    std::strcpy(cfg.IpAddr, "10.1.0.77");
    // The option is the fifth argument. With 1, the device's own values at 76, 88 and 109 and the
    // whole of record 37 are kept, although the client changed its copies; the new address is
    // still taken.
    ASSERT_TRUE(Zelk_SetDevConfig(h, 41, -1, &cfg, 1, 0));
    net = Record("CF01", 20, 0);
    EXPECT_EQ(I32(net, 76), 11);
    EXPECT_EQ(I32(net, 88), 22);
    EXPECT_STREQ(&net[109], "keep");
    EXPECT_EQ(Record("CF01", 37, 0), r37);
    // The device moved as a LAN change moves it.
    ASSERT_TRUE(devsim::FindByAddress("norv", "10.1.0.77", 6036));

    // The same client record with option 0: now 99, the changed text and Flags[2] do reach the
    // device. The login handle still works after the address has changed.
    ASSERT_TRUE(Zelk_SetDevConfig(h, 41, -1, &cfg, 0, 0));
    net = Record("CF01", 20, 0);
    EXPECT_EQ(I32(net, 76), 99);
    EXPECT_STREQ(&net[109], "changed");
    EXPECT_EQ(I32(Record("CF01", 37, 0), 72), 1);
}

TEST_F(Config, ChineseChannelNameWrittenThroughChannelSettingsReadsBackAsUtf8)
{
    const int32_t h = Login("10.1.0.1");
    auto cfg = Zeroed<KX_CHANNEL_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 42, 1, nullptr, cfg.get(), 1000, 0, 0));
    EXPECT_EQ(cfg->Channel, 1);
    EXPECT_STREQ(cfg->Entry[1].Name, "Yard");
    std::strcpy(cfg->Entry[1].Name, "后院摄像");
    cfg->Entry[1].ValueA[2] = 42;
    cfg->Entry[1].Byte277 = 3;
    ASSERT_TRUE(Zelk_SetDevConfig(h, 42, 1, cfg.get(), 0, 0));
    EXPECT_EQ(cfg->Count, 64);

    // The name went in through command 42 and comes out through command 1, so it passes the
    // conversion to the device's code page and back, and both commands have to agree on where the
    // name is stored.
    auto names = Zeroed<KX_CHANNELNAME_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 1, -1, nullptr, names.get(), -1, 0, 0));
    EXPECT_STREQ(names->Slot[1].Name, "后院摄像");
    EXPECT_STREQ(names->Slot[0].Name, "前门");
    auto again = Zeroed<KX_CHANNEL_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 42, 1, nullptr, again.get(), 1000, 0, 0));
    EXPECT_EQ(again->Entry[1].ValueA[2], 42);
    EXPECT_EQ(again->Entry[1].Byte277, 3);
    EXPECT_EQ(again->Entry[0].Channel, 0) << "other entries untouched";

    // A name without its terminator inside the field, or one of which nothing converts, is
    // refused before anything is written.
    std::memset(cfg->Entry[1].Name, 'x', sizeof cfg->Entry[1].Name);
    devsim::ClearConfigCalls();
    EXPECT_FALSE(Zelk_SetDevConfig(h, 42, 1, cfg.get(), 0, 0));
    EXPECT_TRUE(Calls("CF01").empty());
    std::memset(cfg->Entry[1].Name, 0, sizeof cfg->Entry[1].Name);
    // Bytes that form no valid UTF-8 character, so nothing of the name converts.
    std::strcpy(cfg->Entry[1].Name, "\xFF\xFE\x80");
    EXPECT_FALSE(Zelk_SetDevConfig(h, 42, 1, cfg.get(), 0, 0));
    EXPECT_TRUE(Calls("CF01").empty());
    ASSERT_TRUE(Zelk_GetDevConfig(h, 1, -1, nullptr, names.get(), -1, 0, 0));
    EXPECT_STREQ(names->Slot[1].Name, "后院摄像");
}

// ---- alarm and schedule records

void FillChannel(KX_ALARM_CHANNEL& c, int seed)
{
    // The values depend on the seed, so a record stored under the wrong channel does not match.
    // With seed 4, which the callers use for channel 3, Value is 1004 and Week[1][2].Value[3] is
    // 400 + 10 + 2 + 3 = 415.
    c.Enable = 1;
    c.Flag2 = 1;
    c.Value = 1000 + seed;
    for (int d = 0; d < 8; ++d)
        for (int s = 0; s < 6; ++s) {
            c.Week[d][s].Enable = (d + s + seed) % 2;
            for (int v = 0; v < 6; ++v)
                c.Week[d][s].Value[v] = seed * 100 + d * 10 + s + v;
        }
    KX_ALARM_LINK& l = c.Link;
    l.F0 = 1; l.F1 = 2; l.F2 = 3; l.F3 = 4; l.F4 = 5; l.F5 = 6; l.F6 = 7; l.F7 = 8;
    l.H1 = seed; l.H2 = seed + 1; l.H3 = seed + 2;
    for (int n = 0; n < 64; ++n) {
        // Each mask byte becomes one bit on the device, so only 0 and 1 come back unchanged. The
        // masks follow different patterns so that a mix-up shows: with seed 4, mask A starts at 2,
        // 5, 8, mask B at 1, 6, 11 and mask C at 2, 9, 16.
        l.MaskA[n] = (n + seed) % 3 == 0;
        l.MaskB[n] = (n + seed) % 5 == 0;
        l.MaskC[n] = (n * seed) % 7 == 1;
    }
    for (int n = 0; n < 32; ++n)
        l.MaskD[n] = n % 2;
    for (int i = 0; i < 512; ++i)
        l.BlockP[i] = uint8_t(i + seed);
    for (int i = 0; i < 84; ++i)
        c.Extra[i] = uint8_t(seed + i);
}

// Compares raw bytes, padding included, so both links must lie in records that were zeroed first,
// as the callers do.
void ExpectSameLink(const KX_ALARM_LINK& a, const KX_ALARM_LINK& b, const std::string& what)
{
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << what;
}

TEST_F(Config, AlarmRecordsReadBackWhatWasWritten)
{
    struct Case {
        int command, subKind;
        // value and flag2 tell whether the device record of this row has a place for the field.
        // Where they are false, the 1004 or 1 that was written is lost on the device and must read
        // back as 0.
        bool value, flag2, extra;
    };
    const Case cases[] = {{63, 0, true, false, false}, {63, 1, true, false, false}, {63, 2, false, false, false},
                          {64, 0, true, false, false}, {65, 0, true, false, false}, {67, 0, true, false, false},
                          {68, 0, true, true, true},   {68, 1, true, true, true},   {68, 2, true, true, true},
                          {74, 0, false, false, true}, {75, 0, true, true, false}};
    const int32_t h = Login("10.1.0.1");
    auto group = Zeroed<KX_ALARM_GROUP_CFG>();
    auto back = Zeroed<KX_ALARM_GROUP_CFG>();
    for (const auto& c : cases) {
        // Runs each row as a one-channel call and as an all-channel call; entry 3 has to come out
        // the same both ways.
        for (int channel : {3, -1}) {
            std::memset(group.get(), 0, sizeof *group);
            std::memset(back.get(), 0, sizeof *back);
            // The three record shapes share their head and first array.
            KX_ALARM_CHANNEL* in = c.command == 63 || c.command == 68 ? group->Ch[c.subKind] : group->Ch[0];
            // For 63 and 68 the sub-kind picks one of the arrays in the record; the other commands
            // use the first.
            KX_ALARM_CHANNEL* out = c.command == 63 || c.command == 68 ? back->Ch[c.subKind] : back->Ch[0];
            for (int n = 0; n < 64; ++n)
                FillChannel(in[n], n + 1);
            in[3].Rows = 4;
            in[3].Columns = 6;
            // Cells are stored by column, 32 to a column, so row 2 of column 5 is 32 * 5 + 2 =
            // 162.
            in[3].Grid[32 * 5 + 2] = 1;  // row 2, column 5
            auto* ex = reinterpret_cast<KX_ALARM_EX_CFG*>(group.get());
            if (c.command == 74)
                std::memset(ex->Extra[3], 0x77, 80);
            const std::string what = std::to_string(c.command) + "/" + std::to_string(c.subKind) + " channel " +
                                     std::to_string(channel);
            ASSERT_TRUE(Zelk_SetDevConfig(h, c.command, channel, group.get(), c.subKind, 0)) << what;
            if (c.command == 63 && c.subKind == 0) {
                // The device's grid size answers for channel 3.
                std::string size(8, '\0');
                // The read takes 4 rows and 6 columns from device command 13 and needs them to
                // spread the grid's bits into cells. They go into the store by hand, before the
                // read.
                SetI32(size, 0, 4);
                SetI32(size, 4, 6);
                devsim::SetConfigRecord("CF01", 13, 3, size);
            }
            ASSERT_TRUE(Zelk_GetDevConfig(h, c.command, channel, nullptr, back.get(), 1000, c.subKind, 0)) << what;
            EXPECT_EQ(out[3].Channel, 3) << what;
            EXPECT_EQ(out[3].Enable, 1) << what;
            EXPECT_EQ(out[3].Value, c.value ? 1004 : 0) << what;
            EXPECT_EQ(out[3].Flag2, c.flag2 ? 1 : 0) << what;
            EXPECT_EQ(std::memcmp(out[3].Week, in[3].Week, sizeof in[3].Week), 0) << what;
            ExpectSameLink(out[3].Link, in[3].Link, what);
            if (c.command == 68)
                EXPECT_EQ(std::memcmp(out[3].Extra, in[3].Extra, 84), 0) << what;
            if (c.command == 74)
                EXPECT_EQ(reinterpret_cast<KX_ALARM_EX_CFG*>(back.get())->Extra[3][79], 0x77) << what;
            if (c.command == 63 && c.subKind == 0) {
                EXPECT_EQ(out[3].Rows, 4);
                EXPECT_EQ(out[3].Columns, 6);
                EXPECT_EQ(out[3].Grid[32 * 5 + 2], 1) << what;
                // The cell to the left, 32 * 4 + 2 = 130, stays 0; a swapped row and column order
                // would not pass both checks.
                EXPECT_EQ(out[3].Grid[32 * 4 + 2], 0) << what;
            }
        }
    }
}

TEST_F(Config, ScheduleAndFlatAlarmRecordsReadBackWhatWasWritten)
{
    const int32_t h = Login("10.1.0.1");
    auto sched = Zeroed<KX_SCHEDULE_CFG>();
    KX_ALARM_CHANNEL tmp;
    std::memset(&tmp, 0, sizeof tmp);
    FillChannel(tmp, 9);
    sched->Ch[4].Enable = 1;
    sched->Ch[4].S1 = 1;
    std::memcpy(sched->Ch[4].Week, tmp.Week, sizeof tmp.Week);
    sched->Ch[4].Link = tmp.Link;
    ASSERT_TRUE(Zelk_SetDevConfig(h, 61, 4, sched.get(), 0, 0));
    auto back = Zeroed<KX_SCHEDULE_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 61, 4, nullptr, back.get(), 1000, 0, 0));
    EXPECT_EQ(back->Ch[4].Channel, 4);
    EXPECT_EQ(back->Ch[4].Enable, 1);
    EXPECT_EQ(back->Ch[4].S1, 1);
    EXPECT_EQ(std::memcmp(back->Ch[4].Week, tmp.Week, sizeof tmp.Week), 0);
    ExpectSameLink(back->Ch[4].Link, tmp.Link, "schedule");

    Bytes flat(4668), flatBack(4668);
    // Seven shares no factor with 256, so the byte values repeat only after 256 steps and shifted
    // data does not match. Index 40 gives 280, which wraps to 24.
    for (size_t i = 0; i < flat.size(); ++i)
        flat[i] = uint8_t(i * 7);
    ASSERT_TRUE(Zelk_SetDevConfig(h, 66, 2, flat.data(), 0, 0));
    ASSERT_TRUE(Zelk_GetDevConfig(h, 66, 2, nullptr, flatBack.data(), 1000, 0, 0));
    EXPECT_EQ(flatBack[0], flat[0]);
    EXPECT_EQ(flatBack[1], 0) << "device bytes 1 to 3 stay 0";
    // The comparison stops at 4664 because the last four bytes of the client record are the result
    // slot and not device data.
    EXPECT_TRUE(std::equal(flat.begin() + 4, flat.begin() + 4664, flatBack.begin() + 4));
}

TEST_F(Config, GridWordsLinkageBytesAndOneChannelReads)
{
    const int32_t h = Login("10.1.0.1");
    // A grid word 0x5 at 1 row and 8 columns.
    std::string size(8, '\0');
    SetI32(size, 0, 1);
    SetI32(size, 4, 8);
    devsim::SetConfigRecord("CF01", 13, 3, size);
    std::string rec(2132, '\0');
    // The first grid word starts at byte 8. 0x5 has bits 0 and 2 set, so columns 0 and 2 get 1 and
    // column 1 gets 0. The conversion ends at the highest set bit, which is why columns 3 to 7
    // keep the client's 9 although the grid is 8 columns wide.
    SetI32(rec, 8, 0x5);
    devsim::SetConfigRecord("CF01", 24, 3, rec);
    auto group = Zeroed<KX_ALARM_GROUP_CFG>();
    for (auto& ch : group->Ch[0])
        std::memset(ch.Grid, 9, sizeof ch.Grid);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 63, 3, nullptr, group.get(), 1000, 0, 0));
    const KX_ALARM_CHANNEL& c = group->Ch[0][3];
    EXPECT_EQ(c.Grid[0], 1);
    EXPECT_EQ(c.Grid[32], 0);
    EXPECT_EQ(c.Grid[64], 1);
    for (int col = 3; col < 8; ++col)
        EXPECT_EQ(c.Grid[32 * col], 9) << "column " << col << " kept";
    EXPECT_EQ(group->Head.Channel, 3);
    EXPECT_EQ(group->Ch[0][5].Grid[0], 9) << "one-channel 63 leaves the other channels";
    EXPECT_EQ(group->Ch[0][5].Channel, 0);

    // No grid size from the device: 32 by 32, cells untouched.
    devsim::ScriptConfig("CF01", devsim::ConfigScript{13, 0, true, false});
    std::memset(group->Ch[0][3].Grid, 9, sizeof c.Grid);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 63, 3, nullptr, group.get(), 1000, 0, 0));
    EXPECT_EQ(c.Rows, 32);
    EXPECT_EQ(c.Columns, 32);
    EXPECT_EQ(c.Grid[0], 9);

    // A one-channel read of 64 converts every channel, the others from zero records.
    auto alarm = Zeroed<KX_ALARM_CFG>();
    for (int n = 0; n < 64; ++n) {
        // Values that no conversion of a zero record would give, so the checks below can tell
        // converted channels from skipped ones.
        alarm->Ch[n].Channel = 77;
        alarm->Ch[n].Enable = 1;
        alarm->Ch[n].Link.MaskA[0] = 1;
    }
    std::string r161(2128, '\0');
    r161[0] = 1;
    r161[132] = 0x04;  // mask A bit 2
    devsim::SetConfigRecord("CF01", 161, 5, r161);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 64, 5, nullptr, alarm.get(), 1000, 0, 0));
    EXPECT_EQ(alarm->Ch[5].Enable, 1);
    EXPECT_EQ(alarm->Ch[5].Link.MaskA[2], 1);
    for (int n : {0, 4, 6, 63}) {
        EXPECT_EQ(alarm->Ch[n].Channel, n);
        EXPECT_EQ(alarm->Ch[n].Enable, 0);
        EXPECT_EQ(alarm->Ch[n].Link.MaskA[0], 0);
    }

    // A linkage byte of 2 clears its bit; 1 sets it.
    alarm->Ch[5].Link.MaskA[2] = 2;
    // Byte 33 is bit 1 of the second mask word, since 33 = 32 + 1. It therefore shows up as 0x2 at
    // 136, while bit 2 of the first word, at 132, is cleared.
    alarm->Ch[5].Link.MaskA[33] = 1;
    ASSERT_TRUE(Zelk_SetDevConfig(h, 64, 5, alarm.get(), 0, 0));
    std::string dev = Record("CF01", 161, 5);
    EXPECT_EQ(uint32_t(I32(dev, 132)), 0u);
    EXPECT_EQ(uint32_t(I32(dev, 136)), 0x2u);
}

TEST_F(Config, AllChannelWritesStartFromChannelZerosRecord)
{
    const int32_t h = Login("10.1.0.1");
    for (int n = 0; n < 64; ++n) {
        std::string rec(2128, '\0');
        // Gives each channel its own trailer, a part that the client's record does not carry, so
        // the trailer shows which device record a write was based on.
        std::memset(&rec[2048], n == 0 ? 0x33 : n, 80);  // trailer
        devsim::SetConfigRecord("CF01", 161, n, rec);
    }
    auto alarm = Zeroed<KX_ALARM_CFG>();
    for (int n = 0; n < 64; ++n)
        FillChannel(alarm->Ch[n], n);
    ASSERT_TRUE(Zelk_SetDevConfig(h, 64, -1, alarm.get(), 0, 0));
    for (int n = 0; n < 64; ++n) {
        std::string rec = Record("CF01", 161, n);
        // All 64 channels end with channel 0's 0x33: one record is read and serves as the base for
        // all, so device-only bytes of the other channels are replaced. Only the converted fields,
        // such as the value at 96, differ by channel.
        EXPECT_EQ(std::string(rec, 2048, 80), std::string(80, '\x33')) << "channel " << n;
        EXPECT_EQ(I32(rec, 96), 1000 + n) << "channel " << n;
    }
}

// ---- IP channels, versions by software date

TEST_F(Config, IpChannelVersionsBySoftwareDateAndChannelCount)
{
    struct Case {
        const char* address;
        const char* key;
        std::vector<std::string> readAll;
        bool oneChannel;
    };
    // CF02 and CF03 were built one second apart, on either side of the change from device command
    // 79 to 106. A block holds 32 channels, 94464 = 32 * 2952 bytes, so the 33 channels of CF04
    // need a second read, made with channel -2.
    const Case cases[] = {
        {"10.1.0.2", "CF02", {"get 17 408 0", "get 79 73472 -1"}, false},
        {"10.1.0.3", "CF03", {"get 17 408 0", "get 106 94464 -1"}, true},
        {"10.1.0.4", "CF04", {"get 17 408 0", "get 106 94464 -1", "get 106 94464 -2"}, true},
    };
    auto cfg = std::make_unique<KX_IPCHANNEL_CFG>();
    for (const auto& c : cases) {
        const int32_t h = Login(c.address);
        std::memset(cfg.get(), 0, sizeof *cfg);
        ASSERT_TRUE(Zelk_GetDevConfig(h, 49, -1, nullptr, cfg.get(), 1000, 0, 0)) << c.key;
        EXPECT_EQ(Calls(c.key), c.readAll) << c.key;
        EXPECT_EQ(cfg->Size, 2708996);
        devsim::ClearConfigCalls();
        std::memset(cfg.get(), 0xAB, sizeof *cfg);
        // The older record version has no one-channel read, so for CF02 this call has to fail.
        EXPECT_EQ(Zelk_GetDevConfig(h, 49, 40, nullptr, cfg.get(), 1000, 0, 0), c.oneChannel) << c.key;
        if (c.oneChannel) {
            EXPECT_EQ(cfg->Ch[40].Count, 0);
            EXPECT_EQ(cfg->Ch[39].Count, int32_t(0xABABABAB)) << "only channel 40 is filled";
            // The build year is 0x7E0 for CF03 and 0x7E1 for CF04; the fourth character of the key
            // tells the two apart.
            EXPECT_EQ(cfg->Ch[40].DateBlock[0], c.key[3] == '3' ? 0xE0 : 0xE1);  // 2016 / 2017 low byte
        }
    }
}

TEST_F(Config, StoredDevicePutOntoAnIpChannelReadsBack)
{
    // The first device uses the newer record version and the second the older one, so both layouts
    // must carry these fields there and back.
    for (const char* address : {"10.1.0.1", "10.1.0.2"}) {
        const int32_t h = Login(address);
        auto cfg = std::make_unique<KX_IPCHANNEL_CFG>();
        std::memset(cfg.get(), 0, sizeof *cfg);
        ASSERT_TRUE(Zelk_GetDevConfig(h, 49, -1, nullptr, cfg.get(), 1000, 0, 0));
        KX_IPCHANNEL& ch = cfg->Ch[2];
        ch.R0 = 1;
        ch.R1 = 0;
        ch.R3 = 0;
        ch.Count = 1;
        KX_IPCHANNEL_STREAM& s = ch.Stream[0];
        s.Enable = 1;
        std::strcpy(s.Address, "192.168.8.11");
        s.Port = 6036;
        std::strcpy(s.UserName, "admin");
        std::strcpy(s.Password, "123456");
        s.E2 = 0;
        s.E3 = 4;
        ASSERT_TRUE(Zelk_SetDevConfig(h, 49, -1, cfg.get(), 0, 0)) << address;
        auto back = std::make_unique<KX_IPCHANNEL_CFG>();
        std::memset(back.get(), 0, sizeof *back);
        ASSERT_TRUE(Zelk_GetDevConfig(h, 49, -1, nullptr, back.get(), 1000, 0, 0));
        const KX_IPCHANNEL_STREAM& b = back->Ch[2].Stream[0];
        EXPECT_EQ(back->Ch[2].R0, 1) << address;
        EXPECT_EQ(back->Ch[2].Count, 1) << address;
        EXPECT_EQ(b.Enable, 1) << address;
        EXPECT_STREQ(b.Address, "192.168.8.11") << address;
        EXPECT_EQ(b.Port, 6036) << address;
        EXPECT_STREQ(b.UserName, "admin") << address;
        EXPECT_STREQ(b.Password, "123456") << address;
        EXPECT_EQ(b.E5, 1) << "the all-channel write marks the entry";
    }
    // A one-channel write of a newer recorder carries R2 and E3 to E5.
    const int32_t h = Login("10.1.0.3");
    auto cfg = std::make_unique<KX_IPCHANNEL_CFG>();
    std::memset(cfg.get(), 0, sizeof *cfg);
    cfg->Ch[7].R2 = 5;
    cfg->Ch[7].Count = 9;  // more entries than the device holds
    cfg->Ch[7].Stream[0].E3 = 3;
    cfg->Ch[7].Stream[0].E5 = 8;
    ASSERT_TRUE(Zelk_SetDevConfig(h, 49, 7, cfg.get(), 0, 0));
    std::string rec = Record("CF03", 106, 7);
    EXPECT_EQ(I32(rec, 8), 5);
    // The device record holds four entries, so the client's count of 9 is cut to 4.
    EXPECT_EQ(I32(rec, 20), 4);
    // The first entry starts at byte 24 of the device record; within it E3 lies at 652 and E5 at
    // 644.
    EXPECT_EQ(I32(rec, 24 + 652), 3);
    EXPECT_EQ(I32(rec, 24 + 644), 8);
}

TEST_F(Config, VersionedRecordsAndTheFirmwareFlag)
{
    struct Case {
        const char* address;
        const char* key;
        int size121;
    };
    // CF04 was built on 2017-10-10 and gets the record of 268 bytes; CF05, one day later, and the
    // much newer CF01 get 332.
    const Case cases[] = {{"10.1.0.4", "CF04", 268}, {"10.1.0.5", "CF05", 332}, {"10.1.0.1", "CF01", 332}};
    Bytes buffer(2000);
    for (const auto& c : cases) {
        const int32_t h = Login(c.address);
        ASSERT_TRUE(Zelk_GetDevConfig(h, 121, -1, nullptr, buffer.data(), 1000, 0, 0));
        auto calls = devsim::ConfigCalls(c.key);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].size, c.size121) << c.key;
    }
    // Command 50 written before any read behaves as for newer firmware (no read back), even on
    // an older device; once read, the older firmware's write reads its record back.
    const int32_t h = Login("10.1.0.2");
    // A table of 64 channels at 396 bytes each, the size seen in the device calls below.
    Bytes table(25344);
    ASSERT_TRUE(Zelk_SetDevConfig(h, 50, 3, table.data(), 0, 0));
    EXPECT_EQ(Calls("CF02"), (std::vector<std::string>{"get 19 396 3", "set 19 396 3"}));
    ASSERT_TRUE(Zelk_GetDevConfig(h, 50, 3, nullptr, table.data(), 1000, 0, 0));
    devsim::ClearConfigCalls();
    ASSERT_TRUE(Zelk_SetDevConfig(h, 50, 3, table.data(), 0, 0));
    // Reading the record made the adapter note the older firmware for this login, so the same
    // write now ends with a third call that reads the record back.
    EXPECT_EQ(Calls("CF02"), (std::vector<std::string>{"get 19 396 3", "set 19 396 3", "get 19 396 3"}));
    // Another login, another device (its firmware now at "V2.62.R07"): its own flag.
    const int32_t late = Login("10.1.0.5");
    std::string info = Record("CF05", 17, 0);
    // Clears the old version text first; the nine characters copied next bring no terminator of
    // their own.
    std::memset(&info[0], 0, 128);
    std::memcpy(&info[0], "V2.62.R07", 9);
    devsim::SetConfigRecord("CF05", 17, 0, info);
    ASSERT_TRUE(Zelk_GetDevConfig(late, 50, 3, nullptr, table.data(), 1000, 0, 0));
    devsim::ClearConfigCalls();
    ASSERT_TRUE(Zelk_SetDevConfig(late, 50, 3, table.data(), 0, 0));
    // Two calls, so no read back: the flag noted for the older device has not leaked into this
    // login.
    EXPECT_EQ(Calls("CF05").size(), 2u);
}

// ---- list records with texts

TEST_F(Config, ListTextsAreConvertedAndCutAtACharacterBoundary)
{
    const int32_t h = Login("10.1.0.1");
    auto pair = Zeroed<KX_LIST_PAIR_CFG>();
    pair->CountA = 1;
    // Twelve double-byte characters fill 24 bytes of a 32-byte field: 36 bytes in UTF-8.
    for (int i = 0; i < 12; ++i) {
        // The two bytes of one Chinese character in the device's code page; the same character
        // takes three bytes in UTF-8.
        pair->A[0].Text4[2 * i] = char(0xD6);
        pair->A[0].Text4[2 * i + 1] = char(0xD0);
    }
    // The count is 1, so entry 1 must come through as raw bytes, not converted.
    std::memcpy(pair->A[1].Text4, "\xD6\xD0", 2);  // beyond the count: as the device sent it
    pair->CountB = 0;
    std::memcpy(pair->B[0].Text8196, "\xD6\xD0", 2);
    devsim::SetConfigRecord("CF01", 1, 0, std::string(reinterpret_cast<char*>(pair.get()), sizeof *pair));
    auto out = Zeroed<KX_LIST_PAIR_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 134, -1, nullptr, out.get(), 1000, 0, 0));
    std::string expected;
    // The field has room for 31 bytes beside the terminator. Ten characters take 30, and an
    // eleventh would need 33, so it is dropped whole instead of being cut in the middle.
    for (int i = 0; i < 10; ++i)
        expected += "中";
    EXPECT_EQ(std::string(out->A[0].Text4), expected) << "ten whole characters and a terminator";
    EXPECT_EQ(out->A[0].Text4[31], 0);
    EXPECT_EQ(std::string(out->A[1].Text4), "\xD6\xD0");
    EXPECT_EQ(std::string(out->B[0].Text8196), "\xD6\xD0");

    // Entry writes convert their texts to the device code page.
    Bytes entry(8292);
    std::strcpy(reinterpret_cast<char*>(entry.data()), "中文");
    std::strcpy(reinterpret_cast<char*>(entry.data() + 36), "abc");
    ASSERT_TRUE(Zelk_SetDevConfig(h, 139, -1, entry.data(), 0, 0));
    std::string dev = Record("CF01", 6, 0);
    // The explicit length of 5 makes the comparison include the terminator after the two converted
    // characters.
    EXPECT_EQ(dev.substr(0, 5), std::string("\xD6\xD0\xCE\xC4\0", 5));
    EXPECT_EQ(dev.substr(36, 4), std::string("abc\0", 4));
}

TEST_F(Config, EntryWritesConvertTheirTextFieldsOnly)
{
    struct Case {
        int command, device, size;
        // Byte offsets of the text fields in each entry; bytes outside them have to reach the
        // device as they are.
        std::vector<int> texts;
    };
    const Case cases[] = {
        {135, 2, 8336, {8196, 8228, 8260}}, {137, 4, 8336, {8196, 8228, 8260}},
        {136, 3, 8368, {0, 8228, 8260, 8292}}, {138, 5, 8260, {4, 36}},
        {140, 7, 8260, {4, 36}}, {139, 6, 8292, {0, 36, 68}},
    };
    const int32_t h = Login("10.1.0.1");
    for (const auto& c : cases) {
        std::string entry(size_t(c.size), '\0');
        entry[size_t(c.size) - 1] = '\xC3';  // a device byte outside the texts: passed as it is
        for (int off : c.texts)
            std::memcpy(&entry[size_t(off)], "中a", 4);
        ASSERT_TRUE(Zelk_SetDevConfig(h, c.command, -1, &entry[0], 0, 0)) << c.command;
        const std::string dev = Record("CF01", c.device, 0);
        ASSERT_GE(dev.size(), size_t(c.size)) << c.command;
        EXPECT_EQ(dev[size_t(c.size) - 1], '\xC3') << c.command;
        // The four UTF-8 bytes shrink to three, and a zero follows. The literal is written in two
        // parts because the letter a is a hexadecimal digit and would otherwise be read as part of
        // the escape before it.
        for (int off : c.texts)
            EXPECT_EQ(dev.substr(size_t(off), 4), std::string("\xD6\xD0" "a\0", 4)) << c.command << " at " << off;
    }
}

TEST_F(Config, HostileDeviceRecordsStayInsideTheirFields)
{
    const int32_t h = Login("10.1.0.1");
    // Unterminated texts everywhere in the information, names and list records; huge counts.
    std::string info(408, 'A');
    SetI32(info, 192, 2024);
    SetI32(info, 312, 1);
    devsim::SetConfigRecord("CF01", 17, 0, info);
    devsim::SetConfigRecord("CF01", 31, 0, std::string(4096, '\xD6'));
    std::string pair(921364, '\xD6');
    // Counts far above the array and below zero; used as they are, they would lead the conversion
    // outside the record.
    SetI32(pair, 8196, 1 << 30);
    SetI32(pair, 421200, -5);
    devsim::SetConfigRecord("CF01", 1, 0, pair);
    devsim::SetConfigRecord("CF01", QUARVEL_STORE_LIST, 0, std::string(20484, '\xD6'));
    std::string grid(8, '\0');
    // Both grid dimensions are above the 32 by 32 cells of the client's grid, so the read has to
    // limit each of them to 32.
    SetI32(grid, 0, 40);
    SetI32(grid, 4, 1 << 20);
    devsim::SetConfigRecord("CF01", 13, 0, grid);
    std::string ip(2952, '\x7F');
    SetI32(ip, 20, 1000);
    devsim::SetConfigRecord("CF01", 106, 0, ip);
    devsim::SetConfigRecord("CF01", 168, 0, std::string(144, '9'));

    auto names = Zeroed<KX_CHANNELNAME_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 1, -1, nullptr, names.get(), 1000, 0, 0));
    // A length below 128 means that a terminator was found inside the field, although the device
    // sent none.
    EXPECT_LT(strnlen(names->Slot[0].Name, 128), 128u);
    auto info31 = Zeroed<KX_DEVICE_INFO_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 31, 0, nullptr, info31.get(), 1000, 0, 0));
    // The string ends at the first zero byte, so a length of exactly 128 also shows that the
    // client's field has a terminator after the device's 128 characters.
    EXPECT_EQ(std::string(info31->Version), std::string(128, 'A'));
    EXPECT_EQ(std::string(info31->Text128), std::string(64, 'A'));
    auto list = Zeroed<KX_LIST_PAIR_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 134, -1, nullptr, list.get(), 1000, 0, 0));
    EXPECT_EQ(list->A[49].Text4[31], 0);
    Bytes reply(20484);
    uint8_t query[64] = {};
    ASSERT_TRUE(Zelk_GetDevConfig(h, 32, -1, query, reply.data(), 1000, 0, 0));
    // The reply is a count and 128 entries of 160 bytes: 4 + 128 * 160 = 20484. This is the last
    // byte of the 68-byte text at offset 56 in the last entry, where the terminator must be.
    EXPECT_EQ(reply[4 + 160 * 127 + 56 + 67], 0);
    auto group = Zeroed<KX_ALARM_GROUP_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 63, 0, nullptr, group.get(), 1000, 0, 0));
    EXPECT_EQ(group->Ch[0][0].Rows, 32);
    EXPECT_EQ(group->Ch[0][0].Columns, 32);
    auto cfg = std::make_unique<KX_IPCHANNEL_CFG>();
    ASSERT_TRUE(Zelk_GetDevConfig(h, 49, 0, nullptr, cfg.get(), 1000, 0, 0));
    EXPECT_EQ(cfg->Ch[0].Count, 4);
    KX_NET_EXTRA_CFG extra;
    std::memset(&extra, 0, sizeof extra);
    ASSERT_TRUE(Zelk_GetDevConfig(h, 158, -1, nullptr, &extra, 1000, 0, 0));
    // The record is filled with the character 9, whose code is 57, so each byte of an address
    // prints as 57.
    EXPECT_STREQ(extra.Address1, "57.57.57.57");
    EXPECT_EQ(std::string(extra.Text), std::string(31, '9'));
}

}  // namespace

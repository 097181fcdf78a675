// The simulated devices' configuration store as the Quarvel stand-in serves it: seeds from the
// device's attributes, reads and writes of whole or partial records, per-channel tables,
// scripted results, the call log and the device build date.
#include "platform/devsim/DevConfig.h"
#include "platform/devsim/DevSim.h"
#include "platform/quarvel/Quarvel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "TestPaths.h"

namespace {

// The build date has a different number in each field, so swapped fields would show. Channel index
// 1 is left out on purpose for the table checks, which expect an empty slot between channels 0 and
// 2. Command 28 is scripted to fail once and command 43 never to answer.
const char* kConfigStoreSet = R"(<devsim>
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="w" path="h264_1080p25.h264" codec="h264" fps="25" width="1920" height="1080"/>
  <device maker="norv" name="Rec" id="R1" address="10.3.0.1" port="6036" password="pw" type="1" ipChannels="2"
          build="2019-02-03 04:05:06" mac="aa:00:00:00:00:09">
    <channel index="0" name="Ab" main="w" sub="v"/>
    <channel index="2" name="中" main="v"/>
    <config command="28" result="-11401" once="1"/>
    <config command="43" noAnswer="1"/>
  </device>
</devsim>)";

class ConfigStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kConfigStoreSet, testpaths::Data("/media"), &err)) << err;
        devsim::SetSpeed(20);
        ASSERT_GT(Quarvel_Init(nullptr, nullptr), 0);
        QUARVEL_DEVICE_INFO info{};
        int status = 0;
        // The login already fills in the device info, so the build date is checked here and again
        // through command 17.
        m_login = Quarvel_Login("10.3.0.1", 6036, "admin", "pw", &info, 0, &status, 1000, 0, 0);
        ASSERT_NE(m_login, 0) << status;
        EXPECT_EQ(info.buildYear, 2019);
        EXPECT_EQ(info.buildSecond, 6);
    }
    void TearDown() override { Quarvel_Cleanup(); }
    int32_t m_login = 0;
};

TEST_F(ConfigStore, SeedsFromTheDeviceAttributes)
{
    QUARVEL_DEVICE_INFO info{};
    int returned = 0;
    ASSERT_GT(Quarvel_GetConfig(m_login, 17, 0, &info, sizeof info, &returned, 1000), 0);
    EXPECT_EQ(returned, int(sizeof info));
    EXPECT_EQ(info.buildMonth, 2);
    EXPECT_EQ(info.buildHour, 4);
    EXPECT_EQ(info.deviceKind, 1);
    EXPECT_EQ(info.ipChannels, 2);

    char names[4096];
    // Channel -1 reads the whole table in one call: 64 slots of 64 bytes make the 4096 of the
    // buffer. Channel 2 therefore starts at 2 * 64 = 128.
    ASSERT_GT(Quarvel_GetConfig(m_login, 31, -1, names, sizeof names, &returned, 1000), 0);
    EXPECT_STREQ(names, "Ab");
    // These two bytes are the GBK form of the name that the set's text gives in UTF-8, so the name
    // is converted on its way out.
    EXPECT_STREQ(names + 128, "\xD6\xD0") << "in the device code page";
    // Channel 1 is not in the set, and its slot stays empty instead of channel 2 moving up.
    EXPECT_EQ(names[64], 0);

    char res[520];
    // Each resolution takes 32 bytes: channel 0's main stream at 0, its sub stream at 32, and an
    // empty entry at 64 ends the list.
    ASSERT_GT(Quarvel_GetConfig(m_login, 92, 0, res, sizeof res, &returned, 1000), 0);
    EXPECT_STREQ(res, "1920*1080");
    EXPECT_STREQ(res + 32, "640*360");
    EXPECT_EQ(res[64], 0);

    QUARVEL_NET_CONFIG net{};
    ASSERT_GT(Quarvel_GetConfig(m_login, 20, -1, &net, sizeof net, &returned, 1000), 0);
    EXPECT_EQ(net.port, 6036);
    EXPECT_STREQ(net.mac, "aa:00:00:00:00:09");
}

TEST_F(ConfigStore, ReadsAndWritesMoveTheFirstBytesOfARecord)
{
    uint8_t buf[300];
    int returned = 0;
    // A nonzero fill tells bytes the call wrote as zero from bytes it never touched.
    std::memset(buf, 0x11, sizeof buf);
    // A read of n bytes gets the first n, zeros past the record's end.
    ASSERT_GT(Quarvel_GetConfig(m_login, 66, -1, buf, 300, &returned, 1000), 0);
    // The record is 284 bytes long, so byte 299 lies past its end and has to be cleared by the
    // read.
    EXPECT_EQ(buf[299], 0);
    const uint8_t part[4] = {1, 2, 3, 4};
    ASSERT_GT(Quarvel_SetConfig(m_login, 66, -1, part, 4, 1000), 0);
    ASSERT_GT(Quarvel_GetConfig(m_login, 66, -1, buf, 8, &returned, 1000), 0);
    EXPECT_EQ(std::memcmp(buf, part, 4), 0);
    EXPECT_EQ(buf[4], 0);
    // Size 0 moves nothing and answers the record's size.
    std::memset(buf, 0x11, sizeof buf);
    EXPECT_EQ(Quarvel_GetConfig(m_login, 66, -1, buf, 0, &returned, 1000), 284);
    EXPECT_EQ(buf[0], 0x11);
    // The buffer still holds 0x11, so had this call stored anything, the read below would not find
    // the 1 written earlier.
    EXPECT_EQ(Quarvel_SetConfig(m_login, 66, -1, buf, 0, 1000), 284);
    ASSERT_GT(Quarvel_GetConfig(m_login, 66, -1, buf, 4, &returned, 1000), 0);
    EXPECT_EQ(buf[0], 1);
}

TEST_F(ConfigStore, PerChannelTablesAndIpChannelHalves)
{
    // One 60-byte record for each of 64 channels, every byte holding its channel number: bytes 420
    // to 479 are 7.
    std::vector<uint8_t> table(64 * 60);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint8_t(i / 60);
    ASSERT_GT(Quarvel_SetConfig(m_login, 21, -1, table.data(), int(table.size()), 1000), 0);
    uint8_t one[60];
    int returned = 0;
    ASSERT_GT(Quarvel_GetConfig(m_login, 83, 7, one, 60, &returned, 1000), 0);
    EXPECT_EQ(one[0], 0) << "another command";
    ASSERT_GT(Quarvel_GetConfig(m_login, 21, 7, one, 60, &returned, 1000), 0);
    EXPECT_EQ(one[59], 7);
    // Valid channels end at 63. Command 21 also refuses -2, which command 106 below accepts.
    EXPECT_EQ(Quarvel_GetConfig(m_login, 21, 64, one, 60, &returned, 1000), 0);
    EXPECT_EQ(Quarvel_GetConfig(m_login, 21, -2, one, 60, &returned, 1000), 0);

    std::vector<uint8_t> half(32 * 2952);
    half[0] = 9;
    // Command 106 moves its table in halves of 32 channels: -2 stands for channels 32 to 63, so
    // the first record of this buffer lands in channel 32.
    ASSERT_GT(Quarvel_SetConfig(m_login, 106, -2, half.data(), int(half.size()), 1000), 0);
    uint8_t rec[2952];
    ASSERT_GT(Quarvel_GetConfig(m_login, 106, 32, rec, sizeof rec, &returned, 1000), 0);
    EXPECT_EQ(rec[0], 9);
    ASSERT_GT(Quarvel_GetConfig(m_login, 106, -1, half.data(), int(half.size()), &returned, 1000), 0);
    EXPECT_EQ(half[0], 0) << "-1 is channels 0 to 31";
}

TEST_F(ConfigStore, ScriptedResultsRestartsAndTheCallLog)
{
    uint8_t buf[256] = {};
    int returned = 0;
    // Emptied first so that the positions and the count checked at the end cover this test's calls
    // alone.
    devsim::ClearConfigCalls();
    EXPECT_EQ(Quarvel_SetConfig(m_login, 28, -1, buf, 256, 2000), QUARVEL_ERR_NEED_RESTART);
    EXPECT_GT(Quarvel_SetConfig(m_login, 28, -1, buf, 256, 2000), 0) << "a once-script is used up";
    // A call without an answer returns 0, and the reason has to be fetched from
    // Quarvel_GetLastError; a scripted result is returned directly.
    EXPECT_EQ(Quarvel_GetConfig(m_login, 43, -1, buf, 8, &returned, 300), 0);
    EXPECT_EQ(Quarvel_GetLastError(), QUARVEL_ERR_TIMEOUT);
    ASSERT_TRUE(devsim::ScriptConfig("R1", devsim::ConfigScript{9, -10005, false, false}));
    EXPECT_EQ(Quarvel_GetConfig(m_login, 9, 0, buf, 8, &returned, 300), -10005);
    EXPECT_EQ(Quarvel_GetConfig(m_login, 9, 0, buf, 8, &returned, 300), -10005) << "kept until cleared";
    devsim::ClearConfigScripts("R1");
    EXPECT_GT(Quarvel_GetConfig(m_login, 9, 0, buf, 8, &returned, 300), 0);
    EXPECT_GT(Quarvel_RestartDevice(m_login, 1, 2000), 0);
    EXPECT_EQ(devsim::RestartCount("R1"), 1);
    auto calls = devsim::ConfigCalls("R1");
    // Refused and unanswered calls are logged too: two writes of command 28, one read of 43, three
    // reads of 9 and the restart make seven.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].op, "set");
    EXPECT_EQ(calls[0].command, 28);
    EXPECT_EQ(calls[0].channel, -1);
    EXPECT_EQ(calls[0].size, 256);
    EXPECT_EQ(calls[0].timeout, 2000);
    EXPECT_EQ(calls[6].op, "restart");
    // For a restart the log keeps the call's second argument as the command.
    EXPECT_EQ(calls[6].command, 1);
}

TEST_F(ConfigStore, ANetworkWriteMovesTheDevice)
{
    QUARVEL_NET_CONFIG net{};
    int returned = 0;
    // The current record is read first and written back whole, so fields other than the address
    // and port keep their values.
    ASSERT_GT(Quarvel_GetConfig(m_login, 20, -1, &net, sizeof net, &returned, 1000), 0);
    const uint8_t addr[4] = {10, 3, 0, 99};
    // The address is copied as four bytes in dotted order, which does not depend on the host's
    // byte order.
    std::memcpy(&net.address, addr, 4);
    net.port = 7000;
    ASSERT_GT(Quarvel_SetConfig(m_login, 20, -1, &net, sizeof net, 1000), 0);
    EXPECT_TRUE(devsim::FindByAddress("norv", "10.3.0.99", 7000));
    EXPECT_FALSE(devsim::FindByAddress("norv", "10.3.0.1", 6036));
}

TEST(ConfigStoreFile, BadBuildDatesAndScriptsAreRefused)
{
    // In turn: a month of 13, text that is no date, a script without a command, and a positive
    // result.
    const char* bad[] = {
        R"(<devsim><device address="1.1.1.1" build="2024-13-01 00:00:00"/></devsim>)",
        R"(<devsim><device address="1.1.1.1" build="yesterday"/></devsim>)",
        R"(<devsim><device address="1.1.1.1"><config result="-1"/></device></devsim>)",
        R"(<devsim><device address="1.1.1.1"><config command="3" result="5"/></device></devsim>)",
    };
    for (const char* xml : bad) {
        // A new string for each case, so a message from an earlier one cannot satisfy the check.
        std::string err;
        EXPECT_FALSE(devsim::LoadText(xml, ".", &err)) << xml;
        EXPECT_FALSE(err.empty()) << xml;
    }
}

}  // namespace

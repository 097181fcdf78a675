// Behaviour of the Quarvel, Bextral and Dorvane stand-ins that NorvSDK relies on.
#include "platform/bextral/Bextral.h"
#include "platform/devsim/DevSim.h"
#include "platform/dorvane/Dorvane.h"
#include "platform/quarvel/Quarvel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include "TestPaths.h"

namespace {

// S1 differs from C1 by its delay, which at speed 20 lasts 1000 / 20 = 50 ms. The set names no P2P
// account, and the port server test gets its port with an arbitrary user.
const char* kStandinsSet = R"(<devsim>
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Slow" id="S1" address="10.2.0.1" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
    <fault slowMs="1000"/>
  </device>
  <device maker="norv" name="Cam" id="C1" address="10.2.0.2" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
  </device>
</devsim>)";

class StandIns : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kStandinsSet, testpaths::Data("/media"), &err)) << err;
        devsim::SetSpeed(20);
        ASSERT_GT(Quarvel_Init(nullptr, nullptr), 0);
    }
    // Also runs after the test that has already called Quarvel_Cleanup itself, so a second cleanup
    // in a row has to be harmless.
    void TearDown() override { Quarvel_Cleanup(); }
};

TEST_F(StandIns, SlowDeviceTimesOutOnlyWhenTheWaitIsShorter)
{
    QUARVEL_DEVICE_INFO info;
    // Preset to a value that is not expected, so the timeout code below must have been written by
    // the call.
    int status = 99;
    // The wait of 500 is weighed against slowMs="1000" in device time. Taken as real milliseconds
    // it would outlast the 50 ms the device needs at speed 20, and the login would succeed.
    EXPECT_EQ(Quarvel_Login("10.2.0.1", 1, "admin", "pw", &info, 1, &status, 500, 0, 0), 0);
    EXPECT_EQ(status, QUARVEL_ERR_TIMEOUT);
    auto t0 = std::chrono::steady_clock::now();
    int32_t h = Quarvel_Login("10.2.0.1", 1, "admin", "pw", &info, 1, &status, 0, 0, 0);
    EXPECT_NE(h, 0);
    // The real delay is 50 ms; the bound leaves 5 ms for timing but still catches a login that
    // skipped the delay.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45)) << "1000 ms at speed 20";
    EXPECT_STREQ(info.version, "1.02.0001");
    EXPECT_EQ(info.videoChannels, 1);
    Quarvel_Logout(h);
}

TEST_F(StandIns, CleanupEndsEveryStreamBeforeItReturns)
{
    QUARVEL_DEVICE_INFO info;
    int status = 0;
    int32_t h = Quarvel_Login("10.2.0.2", 1, "admin", "pw", &info, 1, &status, 0, 0, 0);
    ASSERT_NE(h, 0);
    // Static so that the captureless lambda can reach it, and set to 0 again because it keeps its
    // value if the test is repeated in one process.
    static std::atomic<int> blocks{0};
    blocks = 0;
    QUARVEL_REALPLAY_REQ req{0, 0, 0, 0};
    int32_t play = Quarvel_RealPlay(h, &req, 0);
    ASSERT_NE(play, 0);
    ASSERT_EQ(Quarvel_SetRealDataCallBack(
                  play, [](int32_t, const QUARVEL_DATA_BLOCK*, void*) { return int(++blocks); }, nullptr),
              1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (blocks < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(blocks, 5);
    // Called with the stream running and the login open, on purpose: cleanup itself has to end
    // both.
    Quarvel_Cleanup();
    int after = blocks;
    // 30 ms at speed 20 are 600 ms of stream, about 15 pictures, so a stream that survived would
    // move the counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(blocks, after);
    EXPECT_EQ(Quarvel_StopRealPlay(play), 0) << "the handle is gone";
    EXPECT_EQ(Quarvel_Login("10.2.0.2", 1, "admin", "pw", &info, 1, &status, 0, 0, 0), 0) << "not set up";
}

TEST_F(StandIns, NetworkConfigurationNeedsTheNetworkRecord)
{
    QUARVEL_NET_CONFIG net{};
    // Two refusals: another command number with the full size, then command 20 with a size of 10
    // in place of the record's.
    EXPECT_EQ(Quarvel_SetConfigOverNet(21, -1, &net, sizeof net, 10000, 0, 34569), -1);
    EXPECT_EQ(Quarvel_SetConfigOverNet(20, -1, &net, 10, 10000, 0, 34569), -1);
}

TEST_F(StandIns, PortServerLogTextAndWake)
{
    char best[64];
    int port = 0;
    ASSERT_EQ(Bextral_GetBestSrv("p2p.example", 8888, best, sizeof best, &port), 0);
    int32_t srv = Bextral_CreateDevNetPortServer(best, port, "u", "p", 1);
    ASSERT_NE(srv, 0);
    EXPECT_EQ(Bextral_CheckSrvConnState(srv), BEXTRAL_SRV_CONNECTED);
    int local = 0;
    // An unknown device is an error of this one request; the same server object must still hand
    // out a port for C1 afterwards.
    EXPECT_EQ(Bextral_AddPortByChNo(srv, "NOPE", 1, &local, 1000), BEXTRAL_ERR_NOT_FOUND);
    ASSERT_EQ(Bextral_AddPortByChNo(srv, "C1", 1, &local, 1000), 0);
    EXPECT_EQ(devsim::DeviceAtLocalPort(local), "C1");

    char text[1024];
    int length = 0;
    // This read has to take all the text there is, or the second read would return at once without
    // ever waiting.
    ASSERT_EQ(Bextral_GetLogData(sizeof text, &length, text, 1000), 0);
    EXPECT_GT(length, 0);
    EXPECT_NE(std::strstr(text, "C1"), nullptr);
    // Nothing more to read: a waiting reader is woken at once.
    std::thread waker([] {
        // The pause gives the main thread time to enter its read, so the wake meets a waiting
        // reader.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Bextral_WakeLogReaders();
    });
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Bextral_GetLogData(sizeof text, &length, text, 5000), 0);
    // Without the wake the read would last its full 5 s. A woken reader gets success with length
    // 0, not an error.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(length, 0);
    waker.join();
    EXPECT_EQ(Bextral_DelPort(srv, local), 0);
    // Deleting the port also removes its mapping, so the lookup yields an empty id.
    EXPECT_EQ(devsim::DeviceAtLocalPort(local), "");
    Bextral_DestroyDevNetPortServer(srv);
}

TEST_F(StandIns, CloudListNeedsALogin)
{
    int32_t h = Dorvane_SRV_INIT("127.0.0.1", 8888, 0, "svc", "key", 2, "v", "id", 1);
    ASSERT_NE(h, 0);
    DORVANE_DEVICE_ENTRY e[2];
    int count = 0;
    // Asked before any login, so the refusal concerns the missing session. The failed login that
    // follows must not keep the handle from being released normally.
    EXPECT_EQ(Dorvane_SRV_DEV_LIST(h, "0", 0, 2, e, &count), DORVANE_UNAUTHORIZED);
    EXPECT_EQ(Dorvane_SRV_LOGIN(h, "nobody", "x"), DORVANE_UNAUTHORIZED);
    EXPECT_EQ(Dorvane_SRV_UNINIT(h), DORVANE_OK);
    EXPECT_EQ(Dorvane_SRV_INIT("127.0.0.1", 8888, 0, "svc", "", 2, "v", "id", 1), 0) << "no application key";
}

}  // namespace

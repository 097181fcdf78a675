// A simulated device switched off at run time: its logins break at once through the disconnect
// path, its streams stop, new logins fail as with a device out of reach, other devices carry on;
// switched on again it logs in as before. Each change is noted. A drop asked for breaks the
// device's present logins the same way while it stays online.
#include "platform/devsim/DevSim.h"
#include "platform/quarvel/Quarvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "TestPaths.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* kSwitchSet = R"(<devsim>
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Gate" id="GT1" address="10.4.0.1" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
  </device>
  <device maker="norv" name="Yard" address="10.4.0.2" port="1" password="pw" type="2">
    <channel index="0" main="v"/>
  </device>
</devsim>)";

struct SwitchDrops {
    std::mutex mutex;
    std::vector<int32_t> handles;
    bool Has(int32_t h)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(handles.begin(), handles.end(), h) != handles.end();
    }
};

void OnSwitchDrop(int32_t handle, int32_t, int32_t, void* user)
{
    auto* d = static_cast<SwitchDrops*>(user);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->handles.push_back(handle);
}

std::atomic<int> g_blocks{0};
int OnSwitchBlock(int32_t, const QUARVEL_DATA_BLOCK*, void*)
{
    ++g_blocks;
    return 1;
}

int OnCountedBlock(int32_t, const QUARVEL_DATA_BLOCK*, void* user)
{
    ++*static_cast<std::atomic<int>*>(user);
    return 1;
}

bool WaitForSwitch(const std::function<bool()>& done, int ms = 20000)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool Noted(const std::string& key, const std::string& what)
{
    const auto notes = devsim::Notes(key);
    return std::find(notes.begin(), notes.end(), what) != notes.end();
}

class OnlineSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kSwitchSet, testpaths::Data("/media"), &err)) << err;
        devsim::SetSpeed(4);
        devsim::ClearNotes();
        ASSERT_GT(Quarvel_Init(&OnSwitchDrop, &m_drops), 0);
    }
    void TearDown() override
    {
        Quarvel_Cleanup();
        devsim::SetSpeed(0);
    }
    int32_t Login(const char* address, int* status = nullptr)
    {
        QUARVEL_DEVICE_INFO info;
        int s = 0;
        const int32_t h = Quarvel_Login(address, 1, "admin", "pw", &info, 0, &s, 1000, 0, 0);
        if (status)
            *status = s;
        return h;
    }
    SwitchDrops m_drops;
};

TEST_F(OnlineSwitch, OffBreaksLoginsAndStreamsRefusesNewOnesAndOnRestores)
{
    const int32_t gate = Login("10.4.0.1");
    const int32_t yard = Login("10.4.0.2");
    ASSERT_NE(gate, 0);
    ASSERT_NE(yard, 0);
    QUARVEL_REALPLAY_REQ req{0, 0, 0, 0};
    const int32_t play = Quarvel_RealPlay(gate, &req, 0);
    ASSERT_NE(play, 0);
    ASSERT_EQ(Quarvel_SetRealDataCallBack(play, &OnSwitchBlock, nullptr), 1);
    ASSERT_TRUE(WaitForSwitch([] { return g_blocks.load() >= 5; }));

    EXPECT_TRUE(devsim::DeviceOnline("GT1"));
    devsim::SetDeviceOnline("GT1", false);  // the key is the id where the device has one
    EXPECT_FALSE(devsim::DeviceOnline("GT1"));
    EXPECT_TRUE(Noted("GT1", "switched offline"));
    // The login breaks with no schedule of its own (no alarm script, no drop fault).
    ASSERT_TRUE(WaitForSwitch([&] { return m_drops.Has(gate); }));
    EXPECT_TRUE(Noted("GT1", "connection dropped"));
    EXPECT_FALSE(m_drops.Has(yard)) << "another device stays logged in";
    // The stream stops delivering.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int stopped = g_blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(stopped, g_blocks.load());

    // Refused as a device out of reach, however often asked.
    for (int i = 0; i < 2; ++i) {
        int status = -1;
        EXPECT_EQ(0, Login("10.4.0.1", &status));
        EXPECT_EQ(QUARVEL_ERR_NETWORK, Quarvel_GetLastError());
    }
    // Switching off twice notes once; the device named by its address works as well.
    devsim::SetDeviceOnline("GT1", false);
    const auto notes = devsim::Notes("GT1");
    EXPECT_EQ(1, std::count(notes.begin(), notes.end(), std::string("switched offline")));

    devsim::SetDeviceOnline("GT1", true);
    EXPECT_TRUE(Noted("GT1", "switched online"));
    const int32_t again = Login("10.4.0.1");
    EXPECT_NE(again, 0);
    EXPECT_FALSE(m_drops.Has(again));
    EXPECT_EQ(1, Quarvel_Logout(again));

    devsim::SetDeviceOnline("10.4.0.2", false);
    EXPECT_TRUE(WaitForSwitch([&] { return m_drops.Has(yard); }));
    EXPECT_EQ(0, Login("10.4.0.2"));
    devsim::SetDeviceOnline("10.4.0.2", true);
}

TEST_F(OnlineSwitch, ANewDeviceSetStartsOnlineAndLogoutsDoNotWait)
{
    devsim::SetDeviceOnline("GT1", false);
    std::string err;
    ASSERT_TRUE(devsim::LoadText(kSwitchSet, testpaths::Data("/media"), &err)) << err;
    EXPECT_TRUE(devsim::DeviceOnline("GT1"));
    // A login with nothing scheduled ends promptly on logout (its worker waits for a switch).
    for (int i = 0; i < 3; ++i) {
        const int32_t h = Login("10.4.0.1");
        ASSERT_NE(h, 0);
        const auto before = Clock::now();
        EXPECT_EQ(1, Quarvel_Logout(h));
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(10));
    }
    EXPECT_TRUE(m_drops.handles.empty());
}

TEST_F(OnlineSwitch, ADropAskedForBreaksThePresentLoginsOnlyAndTheDeviceStaysOnline)
{
    const int32_t gate = Login("10.4.0.1");
    const int32_t yard = Login("10.4.0.2");
    ASSERT_NE(gate, 0);
    ASSERT_NE(yard, 0);
    QUARVEL_REALPLAY_REQ req{0, 0, 0, 0};
    std::atomic<int> first{0};
    const int32_t play = Quarvel_RealPlay(gate, &req, 0);
    ASSERT_NE(play, 0);
    ASSERT_EQ(Quarvel_SetRealDataCallBack(play, &OnCountedBlock, &first), 1);
    ASSERT_TRUE(WaitForSwitch([&] { return first.load() >= 5; }));

    // The login breaks at once, with no schedule of its own, through the disconnect path.
    devsim::DropConnections("GT1");
    ASSERT_TRUE(WaitForSwitch([&] { return m_drops.Has(gate); }));
    EXPECT_TRUE(Noted("GT1", "connection dropped"));
    const int atReport = first.load();
    EXPECT_TRUE(devsim::DeviceOnline("GT1")) << "a drop switches nothing off";

    // A login made now streams and is not dropped; the broken one's stream sends nothing more.
    const int32_t again = Login("10.4.0.1");
    ASSERT_NE(again, 0);
    std::atomic<int> second{0};
    const int32_t replay = Quarvel_RealPlay(again, &req, 0);
    ASSERT_NE(replay, 0);
    ASSERT_EQ(Quarvel_SetRealDataCallBack(replay, &OnCountedBlock, &second), 1);
    EXPECT_TRUE(WaitForSwitch([&] { return second.load() >= 25; }));
    EXPECT_EQ(atReport, first.load());
    EXPECT_FALSE(m_drops.Has(again));
    EXPECT_FALSE(m_drops.Has(yard)) << "another device stays logged in";

    // The device named by its address works as well.
    devsim::DropConnections("10.4.0.2");
    EXPECT_TRUE(WaitForSwitch([&] { return m_drops.Has(yard); }));
    EXPECT_FALSE(m_drops.Has(again));
    Quarvel_StopRealPlay(replay);
    Quarvel_StopRealPlay(play);
    EXPECT_EQ(1, Quarvel_Logout(again));
}

}  // namespace

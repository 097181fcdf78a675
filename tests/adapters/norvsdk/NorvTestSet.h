// Shared set-up of the NorvSDK tests: a small simulated device set, fast pacing and short
// P2P pauses, and helpers to wait for callbacks.
#pragma once

#include "adapters/common/ZelkApi.h"
#include "platform/devsim/DevSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>
#include "TestPaths.h"

namespace norvtest {

inline const char* DeviceSet()
{
    return R"(<?xml version="1.0"?>
<devsim speed="1">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="h" path="h265_360p25.h265" codec="h265" fps="25" width="640" height="360"/>
  <media id="a" path="tone_1khz_8k.alaw" codec="g711a"/>
  <device maker="norv" name="NVR" id="NV0001" address="10.0.0.1" port="6036" user="admin" password="pw"
          version="1.02.0417" type="1" alarmIn="4" alarmOut="2" audio="2" talk="1" ipChannels="2"
          extraChannels="3" extraValue="9" mac="aa:bb:cc:00:00:01" upgrade="1.03.0001">
    <channel index="0" main="v" sub="h" audio="a"/>
    <channel index="1" main="v"/>
    <channel index="2" main="v"/>
    <channel index="3" main="v"/>
    <recordings channel="0" start="2026-03-01 00:00:00" count="150" length="60" gap="0"/>
    <recording channel="1" start="2026-03-01 23:50:00" end="2026-03-02 00:10:00"/>
    <recording channel="2" start="2026-03-01 10:00:00" end="2026-03-01 11:00:00"/>
    <recording channel="3" start="2026-03-01 10:00:00" end="2026-03-01 10:00:20"/>
  </device>
  <device maker="norv" name="Old" address="10.0.0.2" port="6036" password="pw" version="2.00.0001" type="2"
          mac="aa:bb:cc:00:00:02">
    <channel index="0" main="v"/>
  </device>
  <device maker="norv" name="Odd" address="10.0.0.4" port="6036" password="pw" type="6" model="ZT-100"
          mac="aa:bb:cc:00:00:04">
    <channel index="0" main="v"/>
  </device>
  <device maker="norv" name="Gone" address="10.0.0.3" port="6036" password="pw" type="2">
    <channel index="0" main="v"/>
    <fault offline="1"/>
  </device>
  <device maker="norv" name="Busy" address="10.0.0.5" port="6036" password="pw" type="2" lan="0">
    <channel index="0" main="v"/>
    <fault loginError="7"/>
  </device>
  <device maker="norv" name="Remote" id="P2P0001" address="" password="pw" type="2" lan="0">
    <channel index="0" main="v"/>
  </device>
  <device maker="norv" name="Alarms" address="10.0.0.6" port="6036" password="pw" type="2" lan="0">
    <channel index="0" main="v"/>
    <alarm after="3" channel="2" type="4" status="0"/>
    <alarm after="5" channel="5" type="4" status="0"/>
    <alarm after="7" channel="40" type="4" status="0"/>
    <alarm after="9" channel="2" type="4" status="1"/>
    <alarm after="11" channel="0" type="3" status="0"/>
    <alarm after="13" channel="1" type="45" status="0"/>
  </device>
  <device maker="norv" name="Drop" address="10.0.0.7" port="6036" password="pw" type="2" lan="0">
    <channel index="0" main="v"/>
    <fault dropAfter="4"/>
  </device>
  <device maker="norv" name="Empty" address="10.0.0.9" port="6036" password="pw" type="2" lan="0"/>
  <device maker="norv" name="Slow" address="10.0.0.8" port="6036" password="pw" type="2" lan="0">
    <channel index="0" main="v"/>
    <recordings channel="0" start="2026-03-01 00:00:00" count="3" length="60"/>
    <fault slowMs="2000"/>
  </device>
  <cloud service="norv" account="acc" password="pw">
    <devices count="250" prefix="NC"/>
    <device group="G2" kind="1" id="" altId="ALT-1" name="Alt"/>
    <device group="G2" kind="0" name="Sub" ident1="ID1" ident2="ID2"/>
  </cloud>
  <cloud service="danale" account="dana" password="pw">
    <devices count="45" prefix="DA"/>
  </cloud>
  <cloud service="ali" account="ali" password="pw">
    <devices count="3" prefix="AL"/>
  </cloud>
</devsim>)";
}

// Pacing twenty times real time; P2P pauses of a few milliseconds.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Tests of one program run side by side in one folder: each writes its own file.
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        // The path is absolute, so it still leads to the file if the working directory changes
        // later, and the process id keeps programs running at the same time apart.
        std::string ini = std::string(cwd) + "/NorvSDK-test-" + std::to_string(getpid()) + ".ini";
        FILE* f = std::fopen(ini.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[P2P]\nConnectPauseMs=5\nStateWaitMs=300\n[Log]\nFlowMaxBytes=1024\n", f);
        // Closing flushes the buffered text; until then a reader could find the file empty.
        std::fclose(f);
        // The final 1 replaces a value inherited from the shell, so the tests use this file in any
        // case.
        setenv("MIREO_NORVSDK_INI", ini.c_str(), 1);
        std::string err;
        ASSERT_TRUE(devsim::LoadText(DeviceSet(), testpaths::Data("/media"), &err)) << err;
        // Comes after the load, because the set's own text carries speed 1.
        devsim::SetSpeed(20);
        m_ini = ini;
    }
    // gtest tears environments down after the last test, so the file remains in place for all of
    // them.
    void TearDown() override { std::remove(m_ini.c_str()); }

private:
    std::string m_ini;
};

// Loads the shared device set again when it goes, for a test that loads a set of its own: the
// other tests of the program log in to the shared set's devices.
class SharedSetAfterwards {
public:
    SharedSetAfterwards() = default;
    // A copy would have a destructor of its own and reload the set while the test still works with
    // its own devices.
    SharedSetAfterwards(const SharedSetAfterwards&) = delete;
    SharedSetAfterwards& operator=(const SharedSetAfterwards&) = delete;
    // Runs on each way out of the test's scope, an early return by a failed ASSERT included,
    // provided the object was created before that point. EXPECT is needed here because gtest's
    // ASSERT macros return from the function and can't be used in a destructor.
    ~SharedSetAfterwards()
    {
        std::string err;
        EXPECT_TRUE(devsim::LoadText(DeviceSet(), testpaths::Data("/media"), &err)) << err;
    }
};

// Starts the adapter as the client does.
inline void InitAdapter()
{
    // A failure here returns from this helper only; the caller goes on and has to notice by
    // itself, as NvrSessionTest does by checking its login.
    ASSERT_TRUE(Zelk_InitSDK(7));
    ZELK_InitP2PServerAddress("p2p.example", 7000, "p2puser", "p2ppass", 3);
}

// Tests the condition before the clock, so one that already holds returns true at once, even with
// ms at 0. The condition runs on the calling thread about every 2 ms; data that callbacks change
// on other threads needs its own lock or atomics.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000)
{
    // The steady clock keeps the wait's length right when the system time is changed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Logs in at port 6036, the port given to the addressed devices in the set. The error and info
// pointers are optional: for a null one a local variable is passed instead, so the adapter gets a
// valid address either way and the result is dropped.
inline int32_t LoginDirect(const char* address, const char* password = "pw", int32_t* error = nullptr,
                           KX_LOGIN_DEVICE_INFO* info = nullptr, const char* user = "admin")
{
    KX_LOGIN_DEVICE_INFO local{};
    int32_t err = 256;
    int32_t h = Zelk_LoginDevice(address, 6036, user, password, info ? info : &local, error ? error : &err, 0);
    return h;
}

// A test that starts the adapter and logs in to the NVR at 10.0.0.1; logs out and stops the
// adapter afterwards.
class NvrSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapter();
        // Cleared before the login, so notes made by the login itself are still there for the test
        // to examine.
        devsim::ClearNotes();
        m_login = LoginDirect("10.0.0.1");
        // On failure gtest skips the test body but still calls TearDown.
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        // The logout needs a running adapter, so it comes before the shutdown.
        Zelk_Logout(m_login);
        Zelk_UnInitSDK();
    }
    int32_t m_login = 0;
};

// Counts notes that begin with the prefix; a note shorter than it never matches, and an empty
// prefix matches them all. The count is a snapshot, so for notes still to come call it inside
// WaitFor.
inline int CountNotes(const std::string& device, const std::string& prefix)
{
    int n = 0;
    for (auto& s : devsim::Notes(device))
        if (s.compare(0, prefix.size(), prefix) == 0)
            ++n;
    return n;
}

// Walks the whole list and keeps overwriting, which leaves the match nearest its end. Without a
// match the result is an empty string.
inline std::string LastNote(const std::string& device, const std::string& prefix)
{
    std::string last;
    for (auto& s : devsim::Notes(device))
        if (s.compare(0, prefix.size(), prefix) == 0)
            last = s;
    return last;
}

}  // namespace norvtest

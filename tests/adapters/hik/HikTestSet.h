// Shared set-up of the HikAdapter tests: a small simulated device set of the hik maker, fast
// pacing, the HCNetSDK stand-in's call log and helpers to wait for callbacks.
#pragma once

#include "adapters/common/ZelkApi.h"
#include "platform/devsim/DevSim.h"
#include "platform/hcnetsdk/HCNetSDK.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "TestPaths.h"

namespace hiktest {

inline const char* DeviceSet()
{
    return R"(<?xml version="1.0"?>
<devsim speed="1">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="h" path="h265_360p25.h265" codec="h265" fps="25" width="640" height="360"/>
  <media id="a" path="tone_1khz_8k.alaw" codec="g711a"/>
  <device maker="hik" name="DVR" id="HK0001" address="10.1.0.1" port="8000" user="admin" password="40713"
          type="1" alarmIn="4" alarmOut="2" talk="1" ipChannels="4" firstChannel="1" firstIpChannel="33"
          mac="44:19:b6:00:00:01">
    <channel index="0" main="v" sub="h" audio="a"/>
    <channel index="1" main="v"/>
    <channel index="2" main="v"/>
    <channel index="3" main="v"/>
    <channel index="4" main="v"/>
    <channel index="5" main="v"/>
    <channel index="6" main="v"/>
    <channel index="7" main="v"/>
    <recordings channel="0" start="2026-03-01 00:00:00" count="75" length="60" gap="0" type="0"/>
    <recording channel="1" start="2026-03-01 10:00:00" end="2026-03-01 10:00:08" type="1" name="ch1_motion.rec"/>
    <recording channel="1" start="2026-03-01 11:00:00" end="2026-03-01 11:00:08" type="2" name="ch1_other.rec"/>
    <recording channel="1" start="2026-03-01 12:00:00" end="2026-03-01 12:00:08" type="3" name="ch1_alarm.rec"/>
    <recording channel="1" start="2026-03-01 13:00:00" end="2026-03-01 13:00:08" type="6" name="ch1_manual.rec"/>
    <recording channel="2" start="2026-03-01 10:00:00" end="2026-03-01 10:10:00" name="ch2_long.rec"/>
    <recording channel="3" start="2026-03-01 10:00:00" end="2026-03-01 10:10:00" size="2516582" name="ch3_big.rec"/>
    <tour channel="0" number="2">
      <point preset="3" dwell="10" speed="5"/>
      <point preset="7" dwell="12" speed="6"/>
    </tour>
  </device>
  <device maker="hik" name="IPC" id="HK0002" address="10.1.0.2" port="8000" password="40713" type="31" talk="0"
          alarmIn="255" mac="44:19:b6:00:00:02">
    <channel index="0" main="v"/>
  </device>
  <device maker="hik" name="NVR" id="HK0003" address="10.1.0.3" port="8000" password="40713" type="27"
          ipChannels="1" firstIpChannel="65" lan="0">
    <channel index="0" main="v"/>
    <alarm after="2" channel="2" type="3" form="4352"/>
    <alarm after="3" channel="5" type="2" form="16384"/>
  </device>
  <device maker="hik" name="Gone" address="10.1.0.4" port="8000" password="40713" lan="0">
    <channel index="0" main="v"/>
    <fault offline="1"/>
  </device>
  <device maker="hik" name="Slow" address="10.1.0.5" port="8000" password="40713" lan="0">
    <channel index="0" main="v"/>
    <fault slowMs="4000"/>
  </device>
  <device maker="hik" name="Locked" address="10.1.0.6" port="8000" password="40713" lan="0">
    <channel index="0" main="v"/>
    <fault loginError="153"/>
  </device>
  <device maker="hik" name="Busy" address="10.1.0.7" port="8000" password="40713" lan="0">
    <channel index="0" main="v"/>
    <fault loginError="24"/>
  </device>
  <device maker="hik" name="Odd" address="10.1.0.8" port="8000" password="40713" lan="0">
    <channel index="0" main="v"/>
    <fault loginError="88"/>
  </device>
  <device maker="hik" name="Drop" address="10.1.0.9" port="8000" password="40713" lan="0">
    <channel index="0" main="v"/>
    <fault dropAfter="1"/>
  </device>
</devsim>)";
}

// A live stream callback that drops the data.
inline int32_t NoData(int32_t, int32_t, uint8_t*, int32_t, void*) { return 0; }

// The device set, paced four times real time, before any test.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string err;
        // The media entries are bare file names, so the directory has to be passed along with the
        // text. A set that does not load ends the set-up here with the loader's message.
        ASSERT_TRUE(devsim::LoadText(DeviceSet(), testpaths::Data("/media"), &err)) << err;
        // Follows the load because the text itself names speed 1, so four is the value left
        // standing.
        devsim::SetSpeed(4);
    }
};

// Polls done on the calling thread until it holds or ms real milliseconds have passed; the
// simulator's speed does not stretch or shorten the limit. The condition is tested before the
// clock, so one that already holds returns true without sleeping. A predicate that reads data
// written by callbacks must do its own locking or use atomics.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The stand-in's call log from line `from` on.
inline std::vector<std::string> Calls(int from = 0)
{
    std::vector<std::string> out;
    char line[512];
    // The log's length is not asked for: the loop ends at the first index for which no line is
    // given. Tests pass an earlier HCNetSim_CallCount() as the start, which leaves just the calls
    // made since.
    for (int i = from; HCNetSim_CallLine(i, line, sizeof line); ++i)
        out.emplace_back(line);
    return out;
}

// Calls of the log (from line `from`) whose text starts with prefix.
inline std::vector<std::string> CallsOf(const std::string& prefix, int from = 0)
{
    std::vector<std::string> out;
    // A log line shorter than the prefix compares unequal and is skipped. A longer function name
    // beginning with the same text would match too, so the prefix must be specific enough.
    for (auto& c : Calls(from))
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

// Logs in on port 8000 and returns the adapter's handle, or 0 when the login is refused. Callers
// that do not care about the error code or the device information leave those pointers null, and
// locals take their place, so the adapter gets valid storage either way.
inline int32_t Login(const char* address, const char* password = "40713", int32_t* error = nullptr,
                     KX_LOGIN_DEVICE_INFO* info = nullptr, const char* user = "admin")
{
    KX_LOGIN_DEVICE_INFO local{};
    int32_t err = 256;
    return Zelk_LoginDevice(address, 8000, user, password, info ? info : &local, error ? error : &err, 0);
}

// Counts the blocks of a stream by data type.
struct StreamCounter {
    // The counters are atomic because the stream callback writes them while the test body polls
    // them.
    std::atomic<int> headers{0};
    std::atomic<int> blocks{0};
    // Zero stands for no block seen yet.
    std::atomic<int> firstType{0};
    static int32_t OnData(int32_t, int32_t type, uint8_t*, int32_t, void* user)
    {
        // The callback is a plain function, so the counter travels as the user pointer and has to
        // outlive the stream.
        auto* self = static_cast<StreamCounter*>(user);
        int expected = 0;
        // The exchange succeeds just while firstType is still 0, so later blocks cannot overwrite
        // the type of the first one.
        self->firstType.compare_exchange_strong(expected, type);
        if (type == NET_DVR_SYSHEAD)
            ++self->headers;
        else
            ++self->blocks;
        return 0;
    }
};

// A test with the adapter started and the DVR at 10.1.0.1 logged in.
class DvrSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Zelk_InitSDK(1));
        // Cleared after the start and before the login, so the log a test sees begins with the
        // login's own calls.
        HCNetSim_ClearCalls();
        devsim::ClearNotes();
        m_login = Login("10.1.0.1");
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        // The session is closed while the adapter is still running; the stop comes last.
        Zelk_Logout(m_login);
        Zelk_UnInitSDK();
    }
    // Stays 0 until the login succeeds. Googletest runs TearDown even after a fatal failure in
    // SetUp, so the value must be defined by then.
    int32_t m_login = 0;
};

}  // namespace hiktest

// A small set of simulated devices, one of each maker the HCNetSDK, dhnetsdk and netdevsdk
// stand-ins serve, and one login into each of them.
#pragma once

#include "platform/devsim/DevSim.h"
#include "platform/dhnetsdk/DhNetSdk.h"
#include "platform/hcnetsdk/HCNetSDK.h"
#include "platform/netdevsdk/NetDevSdk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include "TestPaths.h"

namespace makerset {

enum class Maker { Hik, Dahua, Uniview };

inline const char* Name(Maker m)
{
    return m == Maker::Hik ? "hik" : m == Maker::Dahua ? "dahua" : "uniview";
}

// Address of each maker's device in a set made by Devices().
inline const char* Address(Maker m)
{
    return m == Maker::Hik ? "10.52.0.1" : m == Maker::Dahua ? "10.52.0.2" : "10.52.0.3";
}

// One device of each maker with one channel, a run of recordings and the given <fault> attributes.
inline std::string Devices(const std::string& fault, const std::string& recordings =
                               R"(<recordings channel="0" start="2026-02-01 10:00:00" count="4" length="60" gap="0"/>)")
{
    std::string out = R"(<devsim>
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="a" path="tone_1khz_8k.alaw" codec="g711a"/>)";
    const char* rows[][3] = {{"hik", "10.52.0.1", "8000"}, {"dahua", "10.52.0.2", "37777"},
                             {"uniview", "10.52.0.3", "80"}};
    for (auto& r : rows) {
        out += std::string("\n  <device maker=\"") + r[0] + "\" name=\"" + r[0] + "\" id=\"" + r[0] + "-1\" address=\"" +
               r[1] + "\" port=\"" + r[2] + "\" user=\"admin\" password=\"pw\" type=\"2\">\n" +
               "    <channel index=\"0\" name=\"c\" main=\"v\" sub=\"v\" audio=\"a\"/>\n    " + recordings + "\n" +
               (fault.empty() ? std::string() : "    <fault " + fault + "/>\n") + "  </device>";
    }
    return out + "\n</devsim>\n";
}

inline void Load(const std::string& xml)
{
    std::string err;
    ASSERT_TRUE(devsim::LoadText(xml, testpaths::Data("/media"), &err)) << err;
}

inline int Port(Maker m)
{
    return m == Maker::Hik ? 8000 : m == Maker::Dahua ? 37777 : 80;
}

// Starts the maker's library (unless the test did) and logs into its device; the login handle,
// or -1.
inline int32_t Login(Maker m, bool init = true)
{
    switch (m) {
    case Maker::Hik: {
        if (init)
            NET_DVR_Init();
        NET_DVR_DEVICEINFO_V30 info;
        return NET_DVR_Login_V30(Address(m), uint16_t(Port(m)), "admin", "pw", &info);
    }
    case Maker::Dahua: {
        if (init)
            Dhn_Init(nullptr, nullptr);
        DHN_DEVICE_INFO info;
        int32_t error = 0;
        int32_t h = Dhn_Login(Address(m), uint16_t(Port(m)), "admin", "pw", &info, &error);
        return h > 0 ? h : -1;
    }
    case Maker::Uniview: {
        if (init)
            Ndv_Init();
        NDV_LOGIN_INFO in{};
        std::snprintf(in.address, sizeof in.address, "%s", Address(m));
        in.port = Port(m);
        std::snprintf(in.user, sizeof in.user, "admin");
        std::snprintf(in.password, sizeof in.password, "pw");
        NDV_LOGIN_OUT out;
        int32_t h = Ndv_Login(&in, &out);
        return h > 0 ? h : -1;
    }
    }
    return -1;
}

inline void Cleanup(Maker m)
{
    switch (m) {
    case Maker::Hik: NET_DVR_Cleanup(); break;
    case Maker::Dahua: Dhn_Cleanup(); break;
    case Maker::Uniview: Ndv_Cleanup(); break;
    }
}

// A folder of the test's own, removed with everything in it.
class ScratchDir {
public:
    ScratchDir()
    {
        char name[] = "makers-XXXXXX";
        m_path = mkdtemp(name) ? std::filesystem::absolute(name).string() : std::string();
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace makerset

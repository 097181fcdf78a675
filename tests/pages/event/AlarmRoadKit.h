#pragma once
// The alarm roads' fixture: the shared road over a copy of the demo organization with a device
// set of the test's own, alarms popping the video dialog and the Event page, the demo NVR and IPC
// found by their addresses.

#include "RoadKit.h"

#include <string>

namespace eventroad {

using roadkit::RoadOptions;
using roadkit::RoadTest;

// The demo NVR (four channels, four alarm inputs) and IPC as the demo organization holds them,
// for the simulated devices; `nvrLines` and `ipcLines` go inside the NVR's and the IPC's element
// (alarms, faults), each line ending in a newline.
inline std::string DemoDevices(const std::string& nvrLines, const std::string& ipcLines = std::string())
{
    return R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Norv NVR" id="NORV00000001" address="192.168.8.10" port="6036" user="admin"
          password="123456" type="1" alarmIn="4" ipChannels="4">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
    <channel index="2" name="Hall" main="v" sub="v"/>
    <channel index="3" name="Store" main="v" sub="v"/>
)" + nvrLines + R"(  </device>
  <device maker="norv" name="Norv IPC" id="NORV00000002" address="192.168.8.11" port="6036" user="admin"
          password="123456" type="2">
    <channel index="0" name="Door" main="v" sub="v"/>
)" + ipcLines + R"(  </device>
</devsim>)";
}

class AlarmRoad : public RoadTest
{
protected:
    void SetUp() override {}
    // The road over a copy of the demo organization, with these simulated devices.
    void StartEventRoad(const std::string& devices)
    {
        RoadOptions options;
        options.devsimText = devices;
        StartRoad(options);
    }
    void Start(const std::string& devices, bool acceptAll)
    {
        StartEventRoad(devices);
        if (HasFatalFailure())
            return;
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_bPopDialog = true;
        s.m_bAcceptAll = acceptAll;
        s.m_bEventDialog = true;
        m_nvr = DeviceIdByAddress("192.168.8.10");
        m_ipc = DeviceIdByAddress("192.168.8.11");
        ASSERT_GT(m_nvr, 0) << "the demo organization holds the NVR";
        ASSERT_GT(m_ipc, 0) << "the demo organization holds the IPC";
    }
    int m_nvr = 0;
    int m_ipc = 0;
};

}  // namespace eventroad

#pragma once
// The alarm roads' fixture: the shared road over a copy of the demo organization with a device
// set of the test's own, alarms popping the video dialog and the Event page, the demo NVR and IPC
// found by their addresses.

#include "RoadKit.h"

#include <string>

namespace eventroad {

using roadkit::RoadOptions;
using roadkit::RoadTest;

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

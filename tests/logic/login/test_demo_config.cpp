// The login module reads a device's configuration after its login: with the shipped demo set
// through the staged NorvSDK, the demo NVR's channel names, talk format and resolution land in
// the device store.

#include "LoginHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include "TestPaths.h"

using namespace logintest;

namespace {

const char* const kEmptySet = R"(<?xml version="1.0"?><devsim speed="20"/>)";

TEST(DemoConfig, LoginStoresTheNvrsNamesTalkFormatAndResolution)
{
    LoginHarness h(kEmptySet);
    std::string err;
    ASSERT_TRUE(devsim::Load(testpaths::Stage("/bin/SDK/devsim.xml"), &err)) << err;
    devsim::SetSpeed(20);
    const int nvr = h.store.AddDevice("Norv NVR", 0, "192.168.8.10", 6036, "admin", "123456");
    h.Start();
    h.Post(LogicCmd::LoginDevice, MSG_REQUEST, nvr);
    ASSERT_TRUE(h.LoggedIn(nvr, 10000));
    CConfigStore* store = h.store.Store();
    ASSERT_TRUE(WaitFor([&] { return store->GetChannelName(nvr, 3) == QString("Store"); }, 5000))
        << store->GetChannelName(nvr, 3).toStdString();
    EXPECT_EQ(store->GetChannelName(nvr, 0), QString("Gate"));

    int32_t talk[4] = {};
    ASSERT_EQ(store->GetTalkAudioCap(nvr, 2, talk), 0);
    EXPECT_EQ(talk[0], 2);
    EXPECT_EQ(talk[1], 16);
    EXPECT_EQ(talk[2], 8000);

    CDeviceRecord* r = store->FindDeviceById(nvr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->VideoWidth, 1920);  // the first resolution the NVR offers: channel 0's main stream
    EXPECT_EQ(r->VideoHeight, 1080);
    r->Release();
}

}  // namespace

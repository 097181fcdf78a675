// PTZ mapping, LAN search, network configuration over the LAN, time, mouse and upgrades.
#include "NorvTestSet.h"
#include "TestSource.h"

#include <algorithm>
#include <arpa/inet.h>
#include <string>
#include <vector>
#include "TestPaths.h"

using namespace norvtest;

namespace {

// The initialiser runs during static initialisation, so the environment is registered before main
// starts any test.
auto* const g_controlEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

// Adds nothing to the base fixture, which supplies the m_login handle that the PTZ, time, upgrade
// and talk tests pass to the SDK calls.
class Control : public NvrSessionTest {};

TEST_F(Control, PtzCodesMapToQuarvelCommandsAndValues)
{
    // first, second and third are copied to Value1, Value2 and Value3. sent holds the note text
    // that must follow "ptz ch=1 ".
    struct Case {
        int32_t code;
        int32_t first, second, third;
        uint8_t stop;
        const char* sent;  // nullptr: refused, nothing sent
    };
    // For straight moves the second value becomes second / 2 + 1: 7 gives 3 + 1 = 4, 0 gives 1,
    // and -3 gives -1 + 1 = 0. Diagonals repeat that result in the first two places and drop the
    // first value, so 1, 6, 2 is sent as 4 4 2. Code 14 shows the stop flag choosing another
    // command, 28 to start and 29 to stop.
    const Case cases[] = {
        {0, 9, 7, 1, 0, "cmd=0 4 9 1 stop=0"},      // straight move: speed / 2 + 1, first, third
        {0, 9, 0, 1, 0, "cmd=0 1 9 1 stop=0"},
        {0, 9, -3, 1, 0, "cmd=0 0 9 1 stop=0"},     // -3 / 2 truncates to -1
        {3, 0, 8, 0, 1, "cmd=3 5 0 0 stop=1"},
        {32, 1, 6, 2, 0, "cmd=4 4 4 2 stop=0"},     // diagonal: both speeds
        {35, 1, 6, 2, 0, "cmd=7 4 4 2 stop=0"},
        {4, 3, 5, 0, 0, "cmd=9 5 3 0 stop=0"},      // zoom in: second, first, third
        {5, 3, 5, 0, 0, "cmd=8 5 3 0 stop=0"},
        {11, 0, 12, 0, 0, "cmd=19 12 0 0 stop=0"},  // go to preset 12
        {12, 0, 12, 0, 0, "cmd=17 12 0 0 stop=0"},
        {13, 0, 12, 0, 0, "cmd=18 12 0 0 stop=0"},
        {14, 2, 0, 0, 0, "cmd=28 2 0 0 stop=0"},
        {14, 2, 0, 0, 1, "cmd=29 2 0 0 stop=1"},    // stop the tour
        {37, 1, 4, 10, 0, "cmd=26 1 4 10 stop=0"},
        {39, 1, 4, 10, 0, "cmd=30 1 4 10 stop=0"},
        {45, 1, 4, 0, 0, "cmd=25 4 1 0 stop=0"},
        {67, 1, 4, 0, 0, "cmd=35 4 1 0 stop=0"},
        {68, 0, 0, 0, 0, "cmd=32 0 0 0 stop=0"},
        {10, 0, 0, 0, 0, nullptr},
        {15, 0, 0, 0, 0, nullptr},
        {36, 0, 0, 0, 0, nullptr},
        {46, 0, 0, 0, 0, nullptr},
        {54, 0, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Without this, a note from the previous case could satisfy LastNote or spoil the zero
        // count expected for a refused code.
        devsim::ClearNotes();
        KX_PTZ_PARAM p{};
        p.Value1 = c.first;
        p.Value2 = c.second;
        p.Value3 = c.third;
        p.Stop = c.stop;
        bool ok = Zelk_SendPtzCtrl(m_login, 1, c.code, &p, nullptr, 0, 0);
        // A refused code must both return false and leave no note. The continue also keeps the
        // null sent pointer out of the string concatenation below.
        if (!c.sent) {
            EXPECT_FALSE(ok) << "code " << c.code;
            EXPECT_EQ(CountNotes("NV0001", "ptz"), 0) << "code " << c.code;
            continue;
        }
        EXPECT_TRUE(ok) << "code " << c.code;
        EXPECT_EQ(LastNote("NV0001", "ptz"), std::string("ptz ch=1 ") + c.sent) << "code " << c.code;
    }
    // Code 0 is accepted on channel 1 in the table above, so the refusal here comes from the
    // channel number.
    KX_PTZ_PARAM p{};
    EXPECT_FALSE(Zelk_SendPtzCtrl(m_login, 9, 0, &p, nullptr, 0, 0)) << "no such channel";
}

TEST_F(Control, LanSearchFindsTheVisibleDevices)
{
    std::vector<KX_SEARCH_DEVICE_INFO> found(100);
    std::snprintf(reinterpret_cast<char*>(&found[0].NetCommon), 32, "127.0.0.1");
    // The marker value shows later whether the search wrote DevType or left it alone.
    for (auto& f : found)
        f.DevType = 77;
    // Starting at -1 proves that the call itself sets the count.
    int32_t count = -1;
    ASSERT_TRUE(Zelk_SearchDevice(found.data(), &count, 5000));
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(found[0].IpAddr, "10.0.0.1");
    EXPECT_STREQ(found[0].Name, "10.0.0.1");
    EXPECT_EQ(found[0].Port, 6036);
    EXPECT_STREQ(found[0].Mac, "aa:bb:cc:00:00:01");
    EXPECT_STREQ(found[0].UserName, "admin");
    EXPECT_EQ(found[0].Password[0], 0);
    EXPECT_EQ(found[0].Factory, 7);
    EXPECT_EQ(found[0].DevType, ZELK_DEV_NVR);
    EXPECT_EQ(found[1].DevType, ZELK_DEV_IPC);
    EXPECT_STREQ(found[2].IpAddr, "10.0.0.4");
    EXPECT_EQ(found[2].DevType, 77) << "an unknown device type keeps the class the record had";
    EXPECT_EQ(found[0].NetCommon.Port, 6036);
    EXPECT_EQ(found[3].IpAddr[0], 0) << "records past the count stay untouched";
}

TEST_F(Control, NetworkOfAFoundDeviceIsChangedOverTheLan)
{
    std::vector<KX_SEARCH_DEVICE_INFO> found(100);
    int32_t count = 0;
    ASSERT_TRUE(Zelk_SearchDevice(found.data(), &count, 100));
    ASSERT_GE(count, 2);
    // Starting from the found record keeps the fields that are not edited here, including Text109,
    // whose MAC text selects the device to change.
    KX_CONFIG_NET_COMMON net = found[1].NetCommon;  // the "Old" device
    // inet_pton stores the four address bytes in network order straight into the field, while Port
    // below is assigned as a plain number.
    inet_pton(AF_INET, "10.0.0.22", &net.IpAddr);
    inet_pton(AF_INET, "255.255.0.0", &net.NetMask);
    inet_pton(AF_INET, "10.0.0.254", &net.Gateway);
    net.Port = 7000;
    EXPECT_EQ(ZELK_SetConfigOverNet(1, -1, &net, sizeof net, 5000), 1);
    EXPECT_NE(devsim::FindByAddress("norv", "10.0.0.22", 7000), nullptr);
    // A new search reports the whole network record the change set.
    ASSERT_TRUE(Zelk_SearchDevice(found.data(), &count, 100));
    // Looks the device up by its new address instead of relying on its position. The range ends at
    // count because the buffer is reused and may still hold records from the first search beyond
    // it.
    auto moved = std::find_if(found.begin(), found.begin() + count,
                              [](const KX_SEARCH_DEVICE_INFO& f) { return std::string(f.IpAddr) == "10.0.0.22"; });
    ASSERT_NE(moved, found.begin() + count);
    EXPECT_EQ(moved->NetCommon.NetMask, net.NetMask);
    EXPECT_EQ(moved->NetCommon.Gateway, net.Gateway);
    EXPECT_EQ(moved->NetCommon.Port, 7000);
    // Only the MAC text changes, so the rest of the record is the one that was just accepted.
    std::snprintf(net.Text109, sizeof net.Text109, "ff:ff:ff:ff:ff:ff");
    EXPECT_NE(ZELK_SetConfigOverNet(1, -1, &net, sizeof net, 5000), 1) << "no device with that MAC";
    std::string err;
    // Reloads the device set so that the changed address and port do not carry over into other
    // tests.
    ASSERT_TRUE(devsim::LoadText(DeviceSet(), testpaths::Data("/media"), &err)) << err;
}

TEST_F(Control, TimeMouseAndUpgrades)
{
    EXPECT_TRUE(Zelk_SynDeviceTime(m_login));
    EXPECT_EQ(CountNotes("NV0001", "clock"), 2) << "login and the explicit sync";
    EXPECT_FALSE(Zelk_SynDeviceTime(0));

    KX_MOUSE_INFO mouse{};
    mouse.Code = ZELK_MOUSE_RIGHT_DOWN;
    mouse.X = 100;
    mouse.Y = 50;
    EXPECT_TRUE(ZELK_MouseClick(m_login, &mouse));
    EXPECT_EQ(LastNote("NV0001", "mouse"), "mouse 4 100,50");

    // The check fills this buffer with the version text, and the same buffer is then handed to the
    // upgrade start, so the order of the two calls matters.
    char info[ZELK_UPGRADE_INFO_SIZE] = {};
    EXPECT_TRUE(ZELK_CheckUpgradeFromServer(m_login, info, 5000));
    EXPECT_STREQ(info, "1.03.0001");
    std::vector<int> progress;
    // The lambda captures nothing, so it can convert to a plain function pointer; the vector
    // reaches it through the user argument. The checks read the vector right after each call, so
    // the callbacks must have run before the call returns.
    auto onProgress = [](int32_t, int32_t, int32_t percent, int32_t, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(percent);
    };
    EXPECT_TRUE(ZELK_StartUpgradeFromServer(m_login, info, onProgress, &progress));
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    progress.clear();

    FILE* f = std::fopen("firmware.bin", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("firmware", f);
    // Closing flushes the buffered text, so the upgrade finds the full contents on disk.
    std::fclose(f);
    EXPECT_TRUE(ZELK_Upgrade(m_login, "firmware.bin", 0, onProgress, &progress));
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    progress.clear();
    // A missing file must fail before any progress is reported, so not even the initial 0 may
    // arrive.
    EXPECT_FALSE(ZELK_Upgrade(m_login, "missing.bin", 0, onProgress, &progress));
    EXPECT_TRUE(progress.empty());
    // An overlong path of 400 characters must be refused, here with no callback supplied.
    std::string longPath(400, 'p');
    EXPECT_FALSE(ZELK_Upgrade(m_login, longPath.c_str(), 0, nullptr, nullptr));

    uint8_t outputBlock[4] = {1, 0, 1, 0};
    EXPECT_FALSE(Zelk_IoControl(m_login, 1, outputBlock, sizeof outputBlock));
    EXPECT_NE(Zelk_MakeKeyFrame(m_login, 0, 3), 0);
}

TEST_F(Control, TalkCapabilitiesAnswerTheLoginPath)
{
    int32_t caps[1092 / 4];
    // Fills every integer with 0x55555555, so the check on caps[4] can tell that writing stopped
    // after the first four integers, or 16 bytes.
    std::memset(caps, 0x55, sizeof caps);
    ASSERT_TRUE(Zelk_GetDevConfig(m_login, 2, -1, nullptr, caps, 1000, 0, 0));
    EXPECT_EQ(caps[0], 1);
    EXPECT_EQ(caps[1], 2);
    EXPECT_EQ(caps[2], 16);
    EXPECT_EQ(caps[3], 8000);
    EXPECT_EQ(caps[4], 0x55555555) << "one entry written";
    // The fixed answer needs no device connection.
    std::memset(caps, 0, sizeof caps);
    // Login 0 is refused by the time sync test above but accepted here. The buffer was zeroed
    // first, so the 8000 must come from this call and not the previous one.
    EXPECT_TRUE(Zelk_GetDevConfig(0, 2, -1, nullptr, caps, 1000, 0, 0));
    EXPECT_EQ(caps[3], 8000);
}

}  // namespace

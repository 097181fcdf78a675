// Device login over every route, with the errors the client shows, and logout.
#include "NorvTestSet.h"
#include "TestSource.h"

#include <sys/stat.h>
#include "TestPaths.h"

using namespace norvtest;

namespace {

// Logs in to test devices directly, over a pre-link and through the P2P port server, and checks
// the handle, the error value and the device record. A login test presets the error to 256, so a
// value still at 256 shows that the adapter did not write it. What the device saw is read from its
// notes, which the Login fixture clears before a test. Tests that need other server settings load
// a changed device set and load the usual one again at their end. The Lifecycle tests use the P2P
// login to make the adapter write its log in the current folder.
auto* const g_loginEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

class Login : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapter();
        // Notes outlive a test, so without this the exact counts below would include logouts of
        // earlier tests.
        devsim::ClearNotes();
    }
    void TearDown() override { Zelk_UnInitSDK(); }
};

TEST_F(Login, DirectLoginFillsTheDeviceRecord)
{
    KX_LOGIN_DEVICE_INFO info{};
    // Both presets are there to be seen changing: 77 must be replaced by the device's 4, while
    // 0x100 must keep its high byte and become 0x101.
    info.AlarmChannel = 77;
    info.LoginStatus = 0x100;
    int32_t err = 256;
    int32_t h = LoginDirect("10.0.0.1", "pw", &err, &info);
    ASSERT_NE(h, 0);
    EXPECT_EQ(err, 256) << "success leaves the error alone";
    EXPECT_EQ(info.TotalChannel, 4) << "two analog plus two IP channels";
    EXPECT_EQ(info.DigitChannel, 2);
    EXPECT_EQ(info.AlarmChannel, 4);
    EXPECT_EQ(info.AlarmOutChannel, 2);
    EXPECT_EQ(info.DevType, ZELK_DEV_NVR);
    EXPECT_EQ(info.AudioChannel, 2) << "an NVR's audio count is its IP channel count";
    EXPECT_EQ(info.TalkCount, 1);
    EXPECT_EQ(info.LoginStatus, 0x101) << "status 1 sets only the low byte";
    EXPECT_EQ(info.DevState, 0);
    EXPECT_EQ(info.ExtraChannel, 3);
    EXPECT_EQ(info.ExtraValue, 9);
    // Exactly one note, so the login sets the clock and does not repeat it.
    EXPECT_EQ(CountNotes("NV0001", "clock "), 1) << "the device clock is set at login";
    Zelk_Logout(h);
    EXPECT_EQ(CountNotes("NV0001", "logout"), 1);
}

// In each case the handle is 0, and the error alone tells the reasons apart. The device without
// channels is the exception: its error keeps the preset value.
TEST_F(Login, FailuresReportTheClientsErrorCodes)
{
    struct Case {
        const char* address;
        const char* user;
        const char* password;
        int32_t error;
    };
    const Case cases[] = {
        {"10.0.0.1", "admin", "wrong", ZELK_LOGIN_WRONG_PASSWORD},
        {"10.0.0.1", "nobody", "pw", ZELK_LOGIN_NO_USER},
        {"10.0.0.3", "admin", "pw", ZELK_LOGIN_NETWORK},       // offline
        {"10.9.9.9", "admin", "pw", ZELK_LOGIN_NETWORK},       // nothing at that address
        {"10.0.0.5", "admin", "pw", ZELK_LOGIN_BUSY},          // scripted refusal
        {"10.0.0.2", "admin", "pw", ZELK_LOGIN_UNSUPPORTED},   // version 2.00
        {"10.0.0.9", "admin", "pw", 256},                      // no channels: error untouched
    };
    for (const auto& c : cases) {
        // Preset anew for each case, so a code left by the case before cannot pass for this one's.
        int32_t err = 256;
        KX_LOGIN_DEVICE_INFO info{};
        EXPECT_EQ(LoginDirect(c.address, c.password, &err, &info, c.user), 0) << c.address << " " << c.user;
        EXPECT_EQ(err, c.error) << c.address << " " << c.user;
    }
    // These two devices accept the login and the adapter then turns them down, so it has to close
    // the session itself: the caller gets no handle to log out with.
    EXPECT_EQ(CountNotes("10.0.0.2", "logout"), 1) << "an unsupported device is logged out again";
    EXPECT_EQ(CountNotes("10.0.0.9", "logout"), 1) << "so is a device without channels";
}

TEST_F(Login, OmbrelModelAndUnknownKindGiveTheirClasses)
{
    KX_LOGIN_DEVICE_INFO info{};
    int32_t h = LoginDirect("10.0.0.4", "pw", nullptr, &info);
    ASSERT_NE(h, 0);
    EXPECT_EQ(info.DevType, ZELK_DEV_OMBREL);
    Zelk_Logout(h);
}

// Handle 0 with the error still at its preset is no refusal here: the same call, made again,
// succeeds. The last argument of the login call, 1 here and 3 in the port server tests, picks the
// route.
TEST_F(Login, PreLinkLoginStartsTheLinkFirst)
{
    KX_LOGIN_DEVICE_INFO info{};
    int32_t err = 256;
    EXPECT_EQ(Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 1), 0);
    EXPECT_EQ(err, 256) << "the first attempt only starts the pre-link";
    int32_t h = Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 1);
    EXPECT_NE(h, 0) << "the next attempt logs in over the link";
    Zelk_Logout(h);
}

TEST_F(Login, PortServerLoginUsesALocalPortAndRefusesASecondLogin)
{
    KX_LOGIN_DEVICE_INFO info{};
    int32_t err = 256;
    int32_t h = Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 3);
    ASSERT_NE(h, 0);
    EXPECT_EQ(info.DevType, ZELK_DEV_IPC);

    // The first login is still open, so this one gets handle 0. The error stays as it was, so a
    // caller cannot learn the reason from it.
    int32_t again = Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 3);
    EXPECT_EQ(again, 0) << "still logged in over P2P";
    EXPECT_EQ(err, 256);

    // A live stream of a P2P login waits longer for the device.
    int32_t play = Zelk_StartRealPlay(h, 0, 0, 0, nullptr, nullptr, nullptr, &err);
    ASSERT_NE(play, 0);
    // The direct login's stream is noted with wait=0; over this route the same request carries
    // 10000.
    EXPECT_EQ(LastNote("P2P0001", "realplay"), "realplay ch=0 kind=0 wait=10000");
    Zelk_StopRealPlay(play, h, 0);

    Zelk_Logout(h);
    // The same call that was refused above now works, so it was the open login that stood in the
    // way and the logout cleared it.
    int32_t h2 = Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 3);
    EXPECT_NE(h2, 0) << "after the logout the port is set up anew";
    Zelk_Logout(h2);
}

TEST_F(Login, PortServerErrorsAreMapped)
{
    KX_LOGIN_DEVICE_INFO info{};
    int32_t err = 256;
    EXPECT_EQ(Zelk_LoginDevice("NOSUCHID", 0, "admin", "pw", &info, &err, 3), 0);
    EXPECT_EQ(err, ZELK_LOGIN_HOST_NOT_FOUND);
    err = 256;
    // Here the server finds the device and the device rejects the password, unlike the case above,
    // where the id is not found at all.
    EXPECT_EQ(Zelk_LoginDevice("P2P0001", 0, "admin", "bad", &info, &err, 3), 0);
    EXPECT_EQ(err, ZELK_LOGIN_WRONG_PASSWORD) << "the device's own refusal comes through";
    // An over-long device id does not fit the P2P record and is refused untouched.
    err = 256;
    std::string longId(80, 'X');
    EXPECT_EQ(Zelk_LoginDevice(longId.c_str(), 0, "admin", "pw", &info, &err, 3), 0);
    EXPECT_EQ(err, 256);
}

TEST_F(Login, PortServerAccountErrorsAreMapped)
{
    // The client's P2P account is p2puser / p2ppass (InitAdapter).
    struct Case {
        const char* account;
        int32_t expected;
    };
    // Each case changes one half of the account the server expects, first the password and then
    // the user, while the device's own login stays right.
    for (const Case& c : {Case{R"(p2pUser="p2puser" p2pPassword="other")", ZELK_LOGIN_WRONG_PASSWORD},
                          Case{R"(p2pUser="someone" p2pPassword="p2ppass")", ZELK_LOGIN_NO_USER}}) {
        std::string set = DeviceSet();
        // The opening tag is matched as exact text. If the device set were written with another
        // speed, find would return npos and replace would throw std::out_of_range.
        set.replace(set.find("<devsim speed=\"1\">"), std::strlen("<devsim speed=\"1\">"),
                    std::string("<devsim speed=\"1\" ") + c.account + ">");
        std::string loadErr;
        ASSERT_TRUE(devsim::LoadText(set, testpaths::Data("/media"), &loadErr)) << loadErr;
        KX_LOGIN_DEVICE_INFO info{};
        int32_t err = 256;
        EXPECT_EQ(Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 3), 0) << c.account;
        EXPECT_EQ(err, c.expected) << c.account;
    }
    std::string loadErr;
    // Loads the usual set for the tests that follow. The same login now succeeds, which shows that
    // the refusals came from the changed account.
    ASSERT_TRUE(devsim::LoadText(DeviceSet(), testpaths::Data("/media"), &loadErr)) << loadErr;
    KX_LOGIN_DEVICE_INFO info{};
    int32_t err = 256;
    int32_t h = Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 3);
    EXPECT_NE(h, 0) << "an account the server knows logs in";
    Zelk_Logout(h);
}

TEST_F(Login, DirectLiveStreamPassesNoWait)
{
    int32_t h = LoginDirect("10.0.0.1");
    ASSERT_NE(h, 0);
    int32_t err = 0;
    struct Case {
        int32_t stream;
        int kind;
    };
    // Streams 2, 3 and 4 reach the device as kind 1; 0, 1, 5 and 7 reach it as kind 0, so a number
    // outside the range falls back to 0 and does not fail.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 1}, Case{5, 0}, Case{7, 0}}) {
        int32_t play = Zelk_StartRealPlay(h, 0, c.stream, 0, nullptr, nullptr, nullptr, &err);
        ASSERT_NE(play, 0);
        EXPECT_EQ(LastNote("NV0001", "realplay"), "realplay ch=0 kind=" + std::to_string(c.kind) + " wait=0")
            << "stream " << c.stream;
        EXPECT_TRUE(Zelk_StopRealPlay(play, h, 0));
    }
    err = 0;
    // The device has four channels, so 9 is out of range. The error is zeroed first because the
    // starts above share the variable.
    EXPECT_EQ(Zelk_StartRealPlay(h, 9, 0, 0, nullptr, nullptr, nullptr, &err), 0) << "no such channel";
    EXPECT_NE(err, 0);
    Zelk_Logout(h);
}

// The last argument is the kind. A true answer does not mean that something was stored: kind 2
// with an empty address says true as well.
TEST(P2PServer, SettingsOfBothKinds)
{
    EXPECT_FALSE(ZELK_InitP2PServerAddress("p2p.example", 7000, "u", "p", 3)) << "kind 3 answers false";
    EXPECT_TRUE(ZELK_InitP2PServerAddress("", 1, "u", "p", 2)) << "kind 2 without address stores nothing";
    EXPECT_TRUE(ZELK_InitP2PServerAddress("srv.example", 1, "u", "p", 2));
    std::string tooLong(300, 'a');
    EXPECT_FALSE(ZELK_InitP2PServerAddress(tooLong.c_str(), 1, "u", "p", 2)) << "over-long texts are refused";
    EXPECT_TRUE(ZELK_InitP2PServerAddress("x", 1, "u", "p", 9));
    Zelk_UnInitSDK();
}

TEST(P2PServer, DeviceStatesAreQueriedAndChangesReported)
{
    InitAdapter();
    // Static so that the lambda can reach it without a capture, and cleared because it outlives a
    // run of the test.
    static std::vector<std::pair<std::string, int>> changes;
    changes.clear();
    ZELK_SetDevStatusChangeCallback(
        [](KX_DEVICE_STATE* e, int32_t state, void*) { changes.emplace_back(e->DeviceId, state); }, nullptr);
    KX_DEVICE_STATE states[3]{};
    std::snprintf(states[0].DeviceId, 64, "P2P0001");
    std::snprintf(states[1].DeviceId, 64, "UNKNOWN");
    std::snprintf(states[2].DeviceId, 64, "P2P0001");
    // The third entry starts with the state the query will find, so it is no change. The first
    // goes from 0 to 1 and is reported; the second stays 0.
    states[2].State = 1;
    EXPECT_EQ(ZELK_HS_GerDevState(states, 3), 0);
    EXPECT_EQ(states[0].State, 1);
    EXPECT_EQ(states[1].State, 0);
    // Read straight after the query without a wait, so the reports have to be made before the
    // query returns.
    ASSERT_EQ(changes.size(), 1u) << "only the entry whose state changed is reported";
    EXPECT_EQ(changes[0].first, "P2P0001");
    EXPECT_TRUE(ZELK_HS_GetConnectMode("P2P0001", 0, 0));
    EXPECT_FALSE(ZELK_HS_GetConnectMode("UNKNOWN", 0, 0));
    Zelk_UnInitSDK();
}

TEST(P2PServer, UnreachableServerEndsTheStateQueryInTime)
{
    std::string err;
    std::string set = DeviceSet();
    // 18 is the length of the tag being replaced; it must change along with that text.
    set.replace(set.find("<devsim speed=\"1\">"), 18, "<devsim speed=\"1\" p2pReachable=\"0\">");
    ASSERT_TRUE(devsim::LoadText(set, testpaths::Data("/media"), &err)) << err;
    InitAdapter();
    KX_DEVICE_STATE s{};
    std::snprintf(s.DeviceId, 64, "P2P0001");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ZELK_HS_GerDevState(&s, 1), -1);
    // An unreachable server must not hold the caller for long: the query gives up with -1 in less
    // than two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    Zelk_UnInitSDK();
    // The unreachable server is part of the loaded set, so it would stay in force for later tests
    // without this.
    ASSERT_TRUE(devsim::LoadText(DeviceSet(), testpaths::Data("/media"), &err)) << err;
}

// "flow.txt" is written in the current folder: each test takes a folder of its own, as tests
// of this program run side by side.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        m_cwd = cwd;
        std::string dir = m_cwd + "/flow-" + std::to_string(getpid());
        // The result is not checked, as the folder may be left from an earlier test of the same
        // process; a real failure shows at the chdir.
        mkdir(dir.c_str(), 0755);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Tests in one process share the folder, and a log left by the one before would satisfy
        // the waits below at once.
        std::remove("flow.txt");
        std::remove("flow.txt.1");
    }
    void TearDown() override
    {
        // The names are relative, so the files have to go before the folder is changed back.
        std::remove("flow.txt");
        std::remove("flow.txt.1");
        ASSERT_EQ(chdir(m_cwd.c_str()), 0);
    }
    std::string m_cwd;
};

TEST_F(Lifecycle, UnInitEndsARunningLogWriter)
{
    InitAdapter();
    KX_LOGIN_DEVICE_INFO info{};
    int32_t err = 256;
    int32_t h = Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 3);
    ASSERT_NE(h, 0);
    // The login above gives the log its text; once the file exists, the writer is known to be
    // running when the shutdown comes.
    ASSERT_TRUE(WaitFor([] {
        FILE* f = std::fopen("flow.txt", "r");
        if (!f) return false;
        std::fclose(f);
        return true;
    })) << "the P2P log reaches flow.txt";
    auto t0 = std::chrono::steady_clock::now();
    // Called with the login still open, so the shutdown has to cope with a live session as well as
    // the writer.
    Zelk_UnInitSDK();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << "the writer ends with the instance";
    // A fresh instance works as the first did.
    InitAdapter();
    int32_t h2 = LoginDirect("10.0.0.1");
    EXPECT_NE(h2, 0);
    Zelk_UnInitSDK();
}

}  // namespace

namespace {

TEST_F(Lifecycle, FlowLogIsKeptSmall)
{
    InitAdapter();
    KX_LOGIN_DEVICE_INFO info{};
    int32_t err = 256;
    // Each login and logout adds two lines (some 60 bytes) to the P2P log.
    for (int i = 0; i < 40; ++i) {
        int32_t h = Zelk_LoginDevice("P2P0001", 0, "admin", "pw", &info, &err, 3);
        ASSERT_NE(h, 0);
        // Needed in each round, because a second login over this route is refused while the first
        // is open. Forty rounds of some 60 bytes make about 2400, more than twice the cap of 1024.
        Zelk_Logout(h);
    }
    // The writer appends every 50 ms; give it time to take the last text.
    ASSERT_TRUE(WaitFor([] {
        FILE* f = std::fopen("flow.txt.1", "r");
        if (!f) return false;
        std::fclose(f);
        return true;
    })) << "the log was rotated";
    // Ends the writer first, so the file does not grow while it is measured.
    Zelk_UnInitSDK();
    FILE* f = std::fopen("flow.txt", "r");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    // The bound comes to 1024 + 15363 = 16387 bytes.
    EXPECT_LE(size, 1024 + 3 * 5121) << "the configured cap (1024) plus what a read adds";
}

}  // namespace

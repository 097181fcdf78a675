// The maker's cloud, Danale and Ali cloud accounts.
#include "NorvTestSet.h"
#include "TestSource.h"

#include "platform/devsim/DevSim.h"
#include "platform/dorvane/Dorvane.h"

#include <vector>

using namespace norvtest;

namespace {

// Checks account logins and device lists for three kinds of cloud account, with the adapter's
// functions called directly. Each test runs between InitAdapter and Zelk_UnInitSDK, so logins and
// sessions are made inside the test that needs them. A list call depends on the login before it:
// the tests also ask for lists after a logout or a refused login and expect nothing back.
auto* const g_cloudEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

class Cloud : public ::testing::Test {
protected:
    void SetUp() override { InitAdapter(); }
    void TearDown() override { Zelk_UnInitSDK(); }
};

TEST_F(Cloud, NorvLoginSetsUpTheServiceOnce)
{
    EXPECT_TRUE(ZELK_Importend()) << "without a login";
    // The count is compared with this starting value, so services that exist before the login do
    // not disturb the test.
    int before = Dorvane_SRV_Count();
    EXPECT_FALSE(ZELK_LoginNorvUser("acc", "wrong"));
    EXPECT_TRUE(ZELK_LoginNorvUser("acc", "pw"));
    EXPECT_TRUE(ZELK_LoginNorvUser("acc", "pw"));
    EXPECT_EQ(Dorvane_SRV_Count(), before + 1) << "a later login reuses the service";
    EXPECT_TRUE(ZELK_Importend());
    EXPECT_EQ(Dorvane_SRV_Count(), before);
}

TEST_F(Cloud, NorvDeviceListPages)
{
    ASSERT_TRUE(ZELK_LoginNorvUser("acc", "pw"));
    struct Case {
        int page, size, count;
        const char* firstId;
    };
    // The account holds 250 devices and a page starts at page times size. Page 2 of 100 starts at
    // 200 and holds the last 50, from NC00201; page 9 of 40 would start at 360, past the end,
    // which is a success with a count of 0.
    for (const Case& c : {Case{0, 100, 100, "NC00001"}, Case{1, 100, 100, "NC00101"}, Case{2, 100, 50, "NC00201"},
                          Case{3, 100, 0, nullptr}, Case{9, 40, 0, nullptr}}) {
        std::vector<KX_CLOUD_DEVICE_INFO> devs(size_t(c.size));
        // A value no list can give, so a count of 0 for an empty page shows that the call wrote
        // it.
        int32_t count = -7;
        ASSERT_TRUE(ZELK_GetNorvDevList("0", c.page, c.size, devs.data(), &count)) << "page " << c.page;
        EXPECT_EQ(count, c.count) << "page " << c.page << ": never negative";
        if (c.firstId) {
            EXPECT_STREQ(devs[0].DeviceId, c.firstId);
            EXPECT_EQ(devs[0].Kind, 1);
        }
    }
    std::vector<KX_CLOUD_DEVICE_INFO> devs(40);
    int32_t count = 0;
    ASSERT_TRUE(ZELK_GetNorvDevList("G2", 0, 40, devs.data(), &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(devs[0].Kind, 100) << "no id, kind 1: reached by its other id";
    EXPECT_STREQ(devs[0].DeviceId, "ALT-1");
    EXPECT_STREQ(devs[0].Name, "Alt");
    EXPECT_EQ(devs[1].Kind, 0);
    // Only the first three characters are compared, so the test does not depend on a terminator
    // after them.
    EXPECT_EQ(std::string(devs[1].Id1, 3), "ID1");
    EXPECT_FALSE(ZELK_GetNorvDevList("0", -1, 40, devs.data(), &count));
    EXPECT_FALSE(ZELK_GetNorvDevList("0", 0, 0, devs.data(), &count));
    ZELK_Importend();
    EXPECT_FALSE(ZELK_GetNorvDevList("0", 0, 40, devs.data(), &count)) << "logged out";
}

TEST_F(Cloud, DanaleListComesInPagesOf40)
{
    int32_t result = 99;
    EXPECT_NE(ZELK_LoginUser("dana", "pw", &result), 0);
    EXPECT_EQ(result, 0);
    std::vector<uint8_t> buf(40 * ZELK_CLOUD_DANALE_ENTRY_SIZE);
    EXPECT_EQ(ZELK_GetDeviceList(buf.data(), nullptr, 40), 40);
    EXPECT_STREQ(reinterpret_cast<char*>(buf.data()), "DA00001");
    // The second argument is a start index carried in a pointer, not an address. The account has
    // 45 devices: 40 from index 0, then 5 from index 40.
    EXPECT_EQ(ZELK_GetDeviceList(buf.data(), reinterpret_cast<void*>(intptr_t(40)), 40), 5);
    EXPECT_STREQ(reinterpret_cast<char*>(buf.data()), "DA00041");
    EXPECT_EQ(ZELK_AddDevice("NEW1", "New"), 0);
    EXPECT_NE(ZELK_AddDevice("NEW1", "New"), 0) << "already there";
    EXPECT_EQ(ZELK_DeviceEdit("NEW1", "Renamed"), 0);
    EXPECT_EQ(ZELK_DeviceShare("NEW1", "friend", "", 0), 0);
    EXPECT_EQ(ZELK_GetDeviceList(buf.data(), reinterpret_cast<void*>(intptr_t(40)), 40), 6);
    // The added device is the 46th, so it is entry 5 of the page that starts at 40; its name lies
    // 64 bytes into the entry.
    EXPECT_STREQ(reinterpret_cast<char*>(buf.data() + 5 * ZELK_CLOUD_DANALE_ENTRY_SIZE + 64), "Renamed");
    EXPECT_EQ(ZELK_DecDevice("NEW1"), 0);
    EXPECT_NE(ZELK_DecDevice("NEW1"), 0);
    // Registration and reset go through the service's verification codes.
    EXPECT_EQ(ZELK_Registered("a@b.c"), 0);
    EXPECT_EQ(ZELK_UserRegCheck("a@b.c", "pw", "wrong"), 2150);
    EXPECT_EQ(ZELK_UserRegCheck("a@b.c", "pw", devsim::CloudCode("danale", "a@b.c", false).c_str()), 0);
    EXPECT_EQ(ZELK_ForgetPwd("a@b.c"), 0);
    EXPECT_EQ(ZELK_ForgetPwdCheck("a@b.c", "pw", ""), -1);
}

// Refused account logins come through with the cloud service's own codes, unchanged: 8016 for a
// wrong password, 1002 for an unknown account (the device login's codes are not used here).
TEST_F(Cloud, RefusedAccountLoginsForwardTheServiceCode)
{
    using LoginFn = int32_t (*)(const char*, const char*, int32_t*);
    const struct {
        const char* what;
        LoginFn login;
        const char* account;
        const char* password;
        int32_t result;
    } cases[] = {
        {"danale wrong password", ZELK_LoginUser, "dana", "nope", 8016},
        {"danale unknown account", ZELK_LoginUser, "nobody", "pw", 1002},
        {"ali wrong password", ZELK_LoginAliUser, "ali", "bad", 8016},
        {"ali unknown account", ZELK_LoginAliUser, "dana", "pw", 1002},
    };
    for (const auto& c : cases) {
        int32_t result = 99;
        EXPECT_EQ(c.login(c.account, c.password, &result), 0) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST_F(Cloud, AliListAfterLogin)
{
    int32_t result = 0;
    std::vector<uint8_t> buf(100 * ZELK_CLOUD_ALI_ENTRY_SIZE);
    EXPECT_EQ(ZELK_LoginAliUser("ali", "bad", &result), 0);
    // The refused login must not open a session, so the list stays at 0 until the login with the
    // right password.
    EXPECT_EQ(ZELK_GetAliDeviceList(buf.data()), 0);
    EXPECT_NE(ZELK_LoginAliUser("ali", "pw", &result), 0);
    EXPECT_EQ(ZELK_GetAliDeviceList(buf.data()), 3);
    EXPECT_STREQ(reinterpret_cast<char*>(buf.data() + ZELK_CLOUD_ALI_ENTRY_SIZE), "AL00002");
}

}  // namespace

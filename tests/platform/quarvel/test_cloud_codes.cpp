// Cloud account steps of the simulated Danale service: verification codes issued per account and
// step, registration and password reset checked against them, accounts whose logins are always
// refused with a code of the service, and refused account logins answered with the service's
// codes while device logins keep the device's own.
#include "platform/devsim/DevSim.h"
#include "platform/quarvel/Quarvel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The ann account exists under both services with different passwords, so a lookup that ignored
// the service would accept the wrong one. The locked account is given its true password in the
// tests, which leaves loginError as the only reason for its refusal.
const char* kSet = R"(<devsim>
  <cloud service="danale" account="ann@example.com" password="old pw">
    <device id="D1" name="Porch"/>
  </cloud>
  <cloud service="danale" account="locked" password="pw" loginError="80022"/>
  <cloud service="ali" account="ann@example.com" password="ali pw"/>
  <device maker="norv" name="Cam" id="CAM1" address="10.3.0.3" port="1" user="admin" password="pw" type="2"/>
</devsim>)";

// Each test loads the set afresh, so accounts registered or passwords changed by one test do not
// reach the next.
class CloudCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kSet, ".", &err)) << err;
        devsim::ClearNotes();
        ASSERT_GT(Quarvel_Init(nullptr, nullptr), 0);
        ASSERT_GT(NET_SDK_InitAli(), 0);
    }
    void TearDown() override
    {
        // Shut down in the reverse order of SetUp: the Ali part first, then the library.
        NET_SDK_ExitAli();
        Quarvel_Cleanup();
    }
    // Folds the call's two outputs into one number: 0 for a login, otherwise the code left in
    // result. A refusal that wrote no code would show as -1.
    static int Login(const char* account, const char* password)
    {
        int result = -1;
        const int ok = NET_SDK_DanaLoginUser(account, password, &result);
        return ok ? 0 : result;
    }
};

TEST_F(CloudCodes, RegistrationNeedsANewAccountAndTheIssuedCode)
{
    EXPECT_EQ(2152, NET_SDK_Registered("ann@example.com")) << "already registered";
    EXPECT_EQ(0, NET_SDK_Registered("bob@example.com"));
    // The last argument picks the step: false reads the registration code, true the password reset
    // code.
    const std::string code = devsim::CloudCode("danale", "bob@example.com", false);
    ASSERT_EQ(6u, code.size());
    EXPECT_TRUE(std::all_of(code.begin(), code.end(), ::isdigit));
    const auto notes = devsim::Notes("cloud:danale:bob@example.com");
    EXPECT_NE(notes.end(), std::find(notes.begin(), notes.end(), "register code " + code));
    EXPECT_TRUE(devsim::CloudCode("danale", "bob@example.com", true).empty()) << "codes are per step";

    // The guess must differ from the issued code whatever that is: if 123456 was issued, 654321 is
    // sent instead.
    const std::string wrong = code == "123456" ? "654321" : "123456";
    // The refused tries come before the good one because a refusal must leave the issued code
    // usable, while success ends the registration.
    EXPECT_EQ(2150, NET_SDK_UserRegCheck("bob@example.com", "new pw", wrong.c_str()));
    EXPECT_EQ(-1, NET_SDK_UserRegCheck("bob@example.com", "new pw", "")) << "an empty field";
    EXPECT_NE(0, Login("bob@example.com", "new pw")) << "not registered by a wrong code";
    EXPECT_EQ(0, NET_SDK_UserRegCheck("bob@example.com", "new pw", code.c_str()));
    EXPECT_EQ(0, Login("bob@example.com", "new pw"));
    // The account now exists, so repeating the accepted call gets 2152, the same answer as asking
    // to register a known account.
    EXPECT_EQ(2152, NET_SDK_UserRegCheck("bob@example.com", "new pw", code.c_str())) << "used up";
    // The set holds two danale accounts, ann and locked; with bob there are three, and 3 - 2 = 1.
    EXPECT_EQ(1u, devsim::CloudAccounts("danale").size() - 2);
    EXPECT_EQ(1u, devsim::CloudAccounts("ali").size()) << "other services keep their accounts";
}

TEST_F(CloudCodes, ResetNeedsAKnownAccountAndSetsTheNewPassword)
{
    EXPECT_EQ(2200, NET_SDK_ForgetPwd("nobody@example.com"));
    // An unknown account is answered with 2200 before its code matters, since none was issued for
    // it.
    EXPECT_EQ(2200, NET_SDK_ForgetPwdCheck("nobody@example.com", "x", "000000"));
    EXPECT_EQ(0, NET_SDK_ForgetPwd("ann@example.com"));
    const std::string code = devsim::CloudCode("danale", "ann@example.com", true);
    ASSERT_EQ(6u, code.size());
    const std::string wrong = code == "111111" ? "222222" : "111111";
    // A wrong reset code gives 2250, where a wrong registration code gives 2150.
    EXPECT_EQ(2250, NET_SDK_ForgetPwdCheck("ann@example.com", "new pw", wrong.c_str()));
    // Neither asking for a reset nor failing its check may change the password; only the accepted
    // check below does.
    EXPECT_EQ(0, Login("ann@example.com", "old pw"));
    EXPECT_EQ(0, NET_SDK_ForgetPwdCheck("ann@example.com", "new pw", code.c_str()));
    EXPECT_EQ(0, Login("ann@example.com", "new pw"));
    EXPECT_EQ(QUARVEL_CLOUD_WRONG_PASSWORD, Login("ann@example.com", "old pw"));
    // The account keeps its devices; a new load forgets what was changed.
    for (const auto& a : devsim::CloudAccounts("danale"))
        if (a.account == "ann@example.com")
            EXPECT_EQ(1u, a.devices.size());
    std::string err;
    // Loading the same text again, with the library still running, brings back the old password.
    ASSERT_TRUE(devsim::LoadText(kSet, ".", &err)) << err;
    EXPECT_EQ(0, Login("ann@example.com", "old pw"));
}

TEST_F(CloudCodes, AnAccountWithALoginErrorIsAlwaysRefusedWithIt)
{
    // The password here is the right one, so loginError takes precedence over a login that would
    // otherwise succeed.
    EXPECT_EQ(80022, Login("locked", "pw"));
    EXPECT_EQ(80022, Login("locked", "anything"));
    EXPECT_EQ(QUARVEL_CLOUD_NO_USER, Login("nobody", "pw"));
}

TEST_F(CloudCodes, RefusedAccountLoginsGiveTheServiceCodes)
{
    using LoginFn = int (*)(const char*, const char*, int*);
    // Each row names the login function to call, so both services go through the same checks. The
    // locked account is known to danale only, which is why ali answers 1002 for it and not 80022.
    const struct {
        const char* service;
        LoginFn login;
        const char* account;
        const char* password;
        int ok;
        int result;
    } cases[] = {
        {"danale", NET_SDK_DanaLoginUser, "ann@example.com", "old pw", 1, 0},
        {"danale", NET_SDK_DanaLoginUser, "ann@example.com", "ali pw", 0, 8016},
        {"danale", NET_SDK_DanaLoginUser, "ann@example.com", "", 0, 8016},
        {"danale", NET_SDK_DanaLoginUser, "ann@example.com", nullptr, 0, 8016},
        {"danale", NET_SDK_DanaLoginUser, "nobody@example.com", "old pw", 0, 1002},
        {"danale", NET_SDK_DanaLoginUser, "locked", "pw", 0, 80022},
        {"ali", NET_SDK_AliLoginUser, "ann@example.com", "ali pw", 1, 0},
        {"ali", NET_SDK_AliLoginUser, "ann@example.com", "old pw", 0, 8016},
        {"ali", NET_SDK_AliLoginUser, "locked", "pw", 0, 1002},
        {"ali", NET_SDK_AliLoginUser, "nobody@example.com", "ali pw", 0, 1002},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a successful login has to write 0 itself and cannot
        // pass by leaving result alone.
        int result = -12345;
        EXPECT_EQ(c.ok, c.login(c.account, c.password, &result)) << c.service << " " << c.account;
        EXPECT_EQ(c.result, result) << c.service << " " << c.account;
    }
}

TEST_F(CloudCodes, DeviceLoginsKeepTheDeviceCodes)
{
    // Device refusals are negative and tell a wrong password (-11301) from an unknown user
    // (-11302), unlike the positive account codes above.
    const struct {
        const char* user;
        const char* password;
        int status;
    } cases[] = {
        {"admin", "wrong", -11301},
        {"nobody", "pw", -11302},
    };
    for (const auto& c : cases) {
        QUARVEL_DEVICE_INFO info;
        int status = 0;
        EXPECT_LE(Quarvel_Login("10.3.0.3", 1, c.user, c.password, &info, 1, &status, 2000, 0, 0), 0) << c.user;
        EXPECT_EQ(c.status, status) << c.user;
    }
    QUARVEL_DEVICE_INFO info;
    int status = -1;
    const int32_t handle = Quarvel_Login("10.3.0.3", 1, "admin", "pw", &info, 1, &status, 2000, 0, 0);
    EXPECT_GT(handle, 0) << status;
    // EXPECT_GT lets the test go on after a failure, so the handle is checked again before it is
    // logged out.
    if (handle > 0)
        Quarvel_Logout(handle);
}

}  // namespace

// The configuration catalogue against the demo NVR of the shipped device set: every command's
// device calls for a read and a write, through the staged NorvSDK loaded by name as the client
// loads it.
#include "../ConfigCatalogue.h"

#include "adapters/common/ZelkApi.h"
#include "platform/devsim/DevSim.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include "TestPaths.h"

namespace {

// Runs one test for each row of the catalogue, each with its own login to the demo device set.
// Loaded() opens the staged library on its first call and keeps the resolved function pointers for
// the whole process. SetUp checks those pointers and logs in, the test body hands the config pair
// and the login handle to norvcat::RunRow, and TearDown logs out again.
const char* const kDemoNvr = "NORV00000001";

struct Adapter {
    PFN_Zelk_InitSDK init = nullptr;
    PFN_Zelk_LoginDevice login = nullptr;
    PFN_Zelk_Logout logout = nullptr;
    norvcat::Exports config{};
};

Adapter& Loaded()
{
    static Adapter a;
    static bool done = false;
    if (done)
        return a;
    // Set before the load is tried, so a failed load is not repeated; later calls return the null
    // pointers and the assertion in SetUp fails.
    done = true;
    unsetenv(devsim::kEnvXml);  // the shipped demo set
    const std::string dir = testpaths::Stage("/bin/SDK/NorvSDK");
    char cwd[4096];
    EXPECT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(chdir(dir.c_str()), 0);  // the client loads an adapter from its folder
    void* lib = dlopen((dir + "/libNorvSDK.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(lib) << dlerror();
    if (!lib)
        return a;
    a.init = reinterpret_cast<PFN_Zelk_InitSDK>(dlsym(lib, "Zelk_InitSDK"));
    a.login = reinterpret_cast<PFN_Zelk_LoginDevice>(dlsym(lib, "Zelk_LoginDevice"));
    a.logout = reinterpret_cast<PFN_Zelk_Logout>(dlsym(lib, "Zelk_Logout"));
    a.config.get = reinterpret_cast<PFN_Zelk_GetDevConfig>(dlsym(lib, "Zelk_GetDevConfig"));
    a.config.set = reinterpret_cast<PFN_Zelk_SetDevConfig>(dlsym(lib, "Zelk_SetDevConfig"));
    if (a.init)
        EXPECT_TRUE(a.init(7));
    return a;
}

class Catalogue : public ::testing::TestWithParam<norvcat::Row> {
protected:
    void SetUp() override
    {
        Adapter& a = Loaded();
        ASSERT_TRUE(a.init && a.login && a.logout && a.config.get && a.config.set);
        KX_LOGIN_DEVICE_INFO info{};
        int32_t err = 0;
        m_login = a.login("192.168.8.10", 6036, "admin", "123456", &info, &err, 0);
        ASSERT_NE(m_login, 0) << "error " << err << "; devsim: " << devsim::LastError();
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped at an assertion, so a handle of 0 has to be
        // skipped here.
        if (m_login)
            Loaded().logout(m_login);
    }
    int32_t m_login = 0;
};

TEST_P(Catalogue, ReadAndWriteMakeTheDeviceCallsOfTheCatalogue)
{
    norvcat::RunRow(Loaded().config, m_login, kDemoNvr, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Commands, Catalogue, ::testing::ValuesIn(norvcat::kCatalogue),
                         [](const ::testing::TestParamInfo<norvcat::Row>& info) {
                             // gtest needs unique names, so a command may have only one row in the
                             // catalogue; command 41 becomes Command41.
                             return "Command" + std::to_string(info.param.command);
                         });

}  // namespace

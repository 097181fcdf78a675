// The adapter list shipped in the stage tree names only libraries that are there, and the client's
// manager loads every one of them from the program's SDK folder.

#include "SdkTestSupport.h"

#include "logic/DeviceSdkLib.h"
#include "logic/PlayerSdkLib.h"
#include "logic/SdkManager.h"
#include "TestPaths.h"

namespace {

TEST(StagedSdkListTest, EveryListedAdapterAndPlayerLoadsFromTheStageTree)
{
    const QString cwd = QDir::currentPath();
    const QString bin = testpaths::QStage("/bin");
    ASSERT_TRUE(QFile::exists(bin + QStringLiteral("/SDK/SDKInfo.xml")));
    CSdkManager m([bin] { return bin; });
    ASSERT_TRUE(QFile::exists(m.SdkInfo().Path()));
    m.LoadAllSdk();
    QDir::setCurrent(cwd);
    for (const auto& kv : m.SdkInfo().DeviceLibs()) {
        ASSERT_NE(m.GetDeviceSdk(kv.first), nullptr) << kv.second.path;
        EXPECT_TRUE(m.GetDeviceSdk(kv.first)->IsInitialised()) << kv.second.path;
        EXPECT_NE(m.GetDecodeMode(kv.first), -1) << kv.second.path;
        // Its decoder is one of the listed players.
        EXPECT_EQ(m.SdkInfo().PlayerLibs().count(m.GetDecodeMode(kv.first)), 1u) << kv.second.path;
    }
    for (const auto& kv : m.SdkInfo().PlayerLibs())
        EXPECT_NE(m.GetPlayerSdk(kv.first), nullptr) << kv.second.path;
    m.UnInitAll();
    QDir::setCurrent(cwd);
}

}  // namespace

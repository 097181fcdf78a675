// The adapter list SDKInfo.xml and the SDK manager: which entries are kept, announced and loaded,
// by factory number, with their folders, decode modes and the shutdown of the adapters.

#include "SdkTestSupport.h"

#include "logic/DeviceSdkLib.h"
#include "logic/PlayerSdkLib.h"
#include "logic/SdkManager.h"

#include <gmock/gmock.h>

#include <map>
#include "TestPaths.h"

using namespace sdktest;
using ::testing::ElementsAre;

namespace {

// Loading adapters changes the current directory, which belongs to the whole process, so the
// fixture notes it before each test and puts it back afterwards. Otherwise a later test that uses
// relative paths would depend on which tests ran before it.
class SdkManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_cwd = QDir::currentPath(); }
    void TearDown() override { QDir::setCurrent(m_cwd); }

    // The folder is copied into the provider, so a manager made here sees the same program folder
    // for life. The sink captures the fixture, so the manager must not outlive the test. Entries
    // reach m_announced without a call to LoadAllSdk, which the test for long texts relies on.
    std::unique_ptr<CSdkManager> MakeManager(const QString& folder)
    {
        auto m = std::make_unique<CSdkManager>([folder] { return folder; });
        m->SetSdkInfoSink([this](int32_t fac, const char* info) { m_announced[fac] = info; });
        return m;
    }

    TempProgram m_prog;
    // Keyed by fac, so a second announcement for the same fac overwrites the first. It gathers
    // from every manager a test makes, unless the test clears it.
    std::map<int32_t, std::string> m_announced;
    QString m_cwd;
};

TEST_F(SdkManagerTest, LoadsListedAdaptersAndPlayersByFac)
{
    // The full path of the copy is kept because LibControl needs it further down to question this
    // very library.
    const QString adapterA = m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_LIB").c_str(), "NorvA/libNorvA.so");
    m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_PART_LIB").c_str(), "Other/libOther.so");
    m_prog.CopyLib(testpaths::Path("TEST_PLAYER_LIB").c_str(), "NorvA/libPlay.so");
    m_prog.CopyLib(testpaths::Path("TEST_PLAYER_PART_LIB").c_str(), "Other/libOtherPlay.so");
    // Both lists leave gaps on purpose: the adapters have facs 0 and 2, the players 0 and 3. A
    // lookup by position instead of by fac would give wrong answers below.
    m_prog.WriteSdkInfo(SdkInfoXml(NetEntry("NorvA/libNorvA.so", 0, "NorvA", "Device.Norv", -1)
                                       + NetEntry("Other/libOther.so", 2, "Other", "Device.Other", 3),
                                   2,
                                   PlayEntry("NorvA/libPlay.so", 0, "NorvA") + PlayEntry("Other/libOtherPlay.so", 3, "Other"),
                                   2));
    auto m = MakeManager(m_prog.AppFolder());
    P2PServerSettings p2p;
    p2p.serverIp = QStringLiteral("10.0.0.9");
    p2p.serverPort = 6000;
    p2p.loginName = QStringLiteral("p2puser");
    p2p.loginPwd = QStringLiteral("p2ppwd");
    p2p.type = 2;
    // The settings have to be in place before LoadAllSdk, because each adapter is expected to
    // receive them straight after its initialisation.
    m->SetP2PServerSettings(p2p);
    m->LoadAllSdk();

    ASSERT_NE(m->GetDeviceSdk(0), nullptr);
    ASSERT_NE(m->GetDeviceSdk(2), nullptr);
    // Two adapters are loaded, yet fac 1 gives null because no entry carries it. In the same way
    // player 2 is null although an adapter with fac 2 exists: adapters and players are numbered
    // apart.
    EXPECT_EQ(m->GetDeviceSdk(1), nullptr);
    EXPECT_EQ(m->GetDeviceSdk(0)->Fac(), 0);
    EXPECT_EQ(m->GetDeviceSdk(2)->Fac(), 2);
    EXPECT_EQ(m->GetDeviceSdkCount(), 2);
    ASSERT_NE(m->GetPlayerSdk(0), nullptr);
    ASSERT_NE(m->GetPlayerSdk(3), nullptr);
    EXPECT_EQ(m->GetPlayerSdk(2), nullptr);
    EXPECT_EQ(m->GetPlayerSdk(3)->Fac(), 3);

    // Initialised with its fac, in its own folder, then given the P2P server settings.
    LibControl a(adapterA);
    // ElementsAre compares the whole log in order, so an extra call, or the server address
    // arriving before the initialisation, fails here.
    EXPECT_THAT(a.TakeLog(), ElementsAre("Zelk_InitSDK(0)",
                                         "ZELK_InitP2PServerAddress(\"10.0.0.9\",6000,\"p2puser\",\"p2ppwd\",2)"));
    // Canonical paths are compared because a temporary folder can be reached through a symbolic
    // link, and then the plain strings would differ for one and the same folder.
    EXPECT_EQ(QDir(a.InitCwd()).canonicalPath(), QDir(m_prog.SdkPath("NorvA")).canonicalPath());
    // After loading, the current directory is the program folder, neither the last adapter's
    // folder nor the one the test started in.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(m_prog.AppFolder()).canonicalPath());

    // -1 is both the mode listed for fac 0 and the answer for the unlisted fac 1, so only the 3 of
    // fac 2 proves that a listed mode is stored.
    EXPECT_EQ(m->GetDecodeMode(0), -1);
    EXPECT_EQ(m->GetDecodeMode(2), 3);
    EXPECT_EQ(m->GetDecodeMode(1), -1);
    EXPECT_EQ(m_announced, (std::map<int32_t, std::string>{{0, "Device.Norv"}, {2, "Device.Other"}}));
}

struct KeepCase {
    // Also used as the name of the generated test, so it must be unique and hold only characters
    // that gtest accepts there, such as letters and digits.
    const char* name;
    QByteArray entries;
    // Goes into the list as its Number and may differ on purpose from how many entries there
    // really are.
    int number;
    std::map<int32_t, std::string> announced;  // kept entries: fac -> Info
    std::map<int32_t, int32_t> loaded;         // fac -> 1 loaded, 0 kept but not loaded
};

// gtest finds this by argument-dependent lookup and prints the case name in failure messages.
// Without it the struct would be shown as raw bytes.
void PrintTo(const KeepCase& c, std::ostream* os)
{
    *os << c.name;
}

class SdkInfoKeepTest : public SdkManagerTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(SdkInfoKeepTest, KeepsAnnouncesAndLoadsByTheRules)
{
    // The same files exist for every case: A/libA.so, A/needed.dat and B/libB.so. Whatever else a
    // case names, such as C/libC.so or A/nothere.dat, is missing.
    m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_LIB").c_str(), "A/libA.so");
    m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_PART_LIB").c_str(), "B/libB.so");
    m_prog.WriteFile(QStringLiteral("A/needed.dat"), "x");
    m_prog.WriteSdkInfo(SdkInfoXml(GetParam().entries, GetParam().number, QByteArray(), 0));
    auto m = MakeManager(m_prog.AppFolder());
    m->LoadAllSdk();

    EXPECT_EQ(m_announced, GetParam().announced);
    // A kept entry whose library is absent stays in DeviceLibs while GetDeviceSdk gives null,
    // which is why both are checked. For {4, 0} the pointer must be null and the count still 1.
    for (const auto& kv : GetParam().loaded) {
        EXPECT_EQ(m->GetDeviceSdk(kv.first) != nullptr, kv.second == 1) << "fac " << kv.first;
        EXPECT_EQ(m->SdkInfo().DeviceLibs().count(kv.first), 1u) << "fac " << kv.first;
    }
    // Catches entries that were kept without being announced, which the loop above would not
    // notice.
    EXPECT_EQ(m->SdkInfo().DeviceLibs().size(), GetParam().announced.size());
    // Only kept entries set a decode mode.
    for (int fac = 0; fac < 10; ++fac)
        if (!GetParam().announced.count(fac))
            EXPECT_EQ(m->GetDecodeMode(fac), -1) << "fac " << fac;
}

// With Number 2 and three entries, fac 3 is never looked at; with Number 1, the skipped entry uses
// up the only turn and B is not read. Among the paths, "../SDK/A/libA.so" leaves the SDK folder
// but comes back into it, so fac 1 is kept. Fac 2 is absolute, fac 3 climbs out after entering B,
// fac 5 has ".." as its folder, and fac 6 has a good library but an extra file outside, so these
// four are refused.
INSTANTIATE_TEST_SUITE_P(
    Rules, SdkInfoKeepTest,
    ::testing::Values(
        KeepCase{"MissingInfoIsDropped",
                 "<NetSDKName path=\"A/libA.so\" fac=\"1\" Dirpath=\"A\" decode=\"-1\"/>"
                     + NetEntry("B/libB.so", 2, "B", "Device.B", -1),
                 2, {{2, "Device.B"}}, {{2, 1}}},
        KeepCase{"MissingLibraryWithMissingFilesIsKept",
                 NetEntry("C/libC.so", 4, "C", "Device.C", 0, "<Filepath path=\"C/nothere.dat\"/>"), 1,
                 {{4, "Device.C"}}, {{4, 0}}},
        KeepCase{"PresentLibraryWithMissingFileIsDropped",
                 NetEntry("A/libA.so", 1, "A", "Device.A", -1,
                          "<Filepath path=\"A/needed.dat\"/><Filepath path=\"A/nothere.dat\"/>"),
                 1, {}, {}},
        KeepCase{"PresentLibraryWithItsFilesIsKept",
                 NetEntry("A/libA.so", 1, "A", "Device.A", -1, "<Filepath path=\"A/needed.dat\"/>"), 1,
                 {{1, "Device.A"}}, {{1, 1}}},
        KeepCase{"NumberLimitsTheEntriesExamined",
                 NetEntry("A/libA.so", 1, "A", "Device.A", -1) + NetEntry("B/libB.so", 2, "B", "Device.B", -1)
                     + NetEntry("A/libA.so", 3, "A", "Device.A3", -1),
                 2, {{1, "Device.A"}, {2, "Device.B"}}, {{1, 1}, {2, 1}}},
        KeepCase{"SkippedEntriesCountTowardsNumber",
                 "<NetSDKName fac=\"1\"/>" + NetEntry("B/libB.so", 2, "B", "Device.B", -1), 1, {}, {}},
        KeepCase{"NumberAboveTheChildrenReadsThemAll", NetEntry("B/libB.so", 2, "B", "Device.B", -1), 5,
                 {{2, "Device.B"}}, {{2, 1}}},
        KeepCase{"NumberZeroReadsNothing", NetEntry("B/libB.so", 2, "B", "Device.B", -1), 0, {}, {}},
        KeepCase{"LaterEntryOfTheSameFacReplaces",
                 NetEntry("A/libA.so", 2, "A", "Device.First", -1) + NetEntry("B/libB.so", 2, "B", "Device.Second", -1),
                 2, {{2, "Device.Second"}}, {{2, 1}}},
        KeepCase{"PathOutsideTheSdkFolderIsRefused",
                 NetEntry("../SDK/A/libA.so", 1, "A", "Device.A", -1) + NetEntry("/usr/lib/libA.so", 2, "A", "Device.X", -1)
                     + NetEntry("B/../../libB.so", 3, "B", "Device.Y", -1) + NetEntry("B/libB.so", 5, "..", "Device.Z", -1)
                     + NetEntry("B/libB.so", 6, "B", "Device.B", -1, "<Filepath path=\"../../etc/passwd\"/>"),
                 5, {{1, "Device.A"}}, {{1, 1}}}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

TEST_F(SdkManagerTest, MalformedOrIncompleteListsLeaveTheClientWithoutAdapters)
{
    m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_LIB").c_str(), "A/libA.so");
    // This entry is valid and its library is present, so only the structure around it can make the
    // lists below fail.
    const QByteArray entry = NetEntry("A/libA.so", 1, "A", "Device.A", -1);
    const QByteArray cases[] = {
        "<NetSDK><Total Number=\"1\">" + entry + "</Total>",                       // not well-formed
        "<NetSDK><Total Number=\"1\">" + entry + "</Total></NetSDK>",            // no PlaySDK
        "<NetSDK><Total>" + entry + "</Total></NetSDK><PlaySDK/>",                 // no Number
        "<NetSDK>" + entry + "</NetSDK><PlaySDK/>",                                // no Total
        "",                                                                          // empty file
    };
    for (const QByteArray& xml : cases) {
        m_prog.WriteSdkInfo(xml);
        // The map lives as long as the test, so what one case announced would otherwise count
        // against the next.
        m_announced.clear();
        // A new manager for each case, made after the file is written, so that nothing read from
        // an earlier list is carried over.
        auto m = MakeManager(m_prog.AppFolder());
        m->LoadAllSdk();
        EXPECT_EQ(m->GetDeviceSdkCount(), 0) << xml.constData();
        EXPECT_EQ(m->GetDeviceSdk(1), nullptr);
        EXPECT_EQ(m->FirstDeviceSdk(), nullptr);
        EXPECT_TRUE(m_announced.empty());
    }
    // A program folder that does not exist must end like an empty list, with loading returning
    // normally.
    auto none = MakeManager(m_prog.AppFolder() + QStringLiteral("/nowhere"));
    none->LoadAllSdk();
    EXPECT_EQ(none->GetDeviceSdkCount(), 0);
    EXPECT_EQ(none->FirstPlayerSdk(), nullptr);
}

TEST_F(SdkManagerTest, IterationRunsInAscendingFacAndStaysAtTheEnd)
{
    m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_LIB").c_str(), "A/libA.so");
    m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_PART_LIB").c_str(), "B/libB.so");
    m_prog.CopyLib(testpaths::Path("TEST_PLAYER_LIB").c_str(), "P/libP.so");
    m_prog.CopyLib(testpaths::Path("TEST_PLAYER_PART_LIB").c_str(), "P/libQ.so");
    // Both lists name the higher fac first, 7 before 2 and 11 before 4, so the ascending order
    // expected below cannot come from the order in the file.
    m_prog.WriteSdkInfo(SdkInfoXml(NetEntry("B/libB.so", 7, "B", "Device.B", -1) + NetEntry("A/libA.so", 2, "A", "Device.A", -1),
                                   2, PlayEntry("P/libQ.so", 11, "P") + PlayEntry("P/libP.so", 4, "P"), 2));
    auto m = MakeManager(m_prog.AppFolder());
    m->LoadAllSdk();

    // The second round shows that FirstDeviceSdk starts over even after the iteration has run past
    // its end.
    for (int round = 0; round < 2; ++round) {
        CDeviceSdkLib* d = m->FirstDeviceSdk();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Fac(), 2);
        d = m->NextDeviceSdk();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Fac(), 7);
        EXPECT_EQ(m->NextDeviceSdk(), nullptr);
        // Asking again at the end must give null once more, not wrap round to fac 2.
        EXPECT_EQ(m->NextDeviceSdk(), nullptr);
    }
    CPlayerSdkLib* p = m->FirstPlayerSdk();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Fac(), 4);
    EXPECT_EQ(m->NextPlayerSdk()->Fac(), 11);
    EXPECT_EQ(m->NextPlayerSdk(), nullptr);
    EXPECT_EQ(m->NextPlayerSdk(), nullptr);
    // The player iteration is at its end here, so the lowest player is found independently of
    // where that iteration stands.
    EXPECT_EQ(m->LowestPlayerSdk()->Fac(), 4);
}

TEST_F(SdkManagerTest, DecodeModeTableIsBoundedToFacsZeroToNine)
{
    m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_PART_LIB").c_str(), "B/libB.so");
    // One library serves three entries: fac 9 is the last one the table holds, 12 lies above it
    // and -3 below.
    m_prog.WriteSdkInfo(SdkInfoXml(NetEntry("B/libB.so", 9, "B", "Device.Nine", 4)
                                       + NetEntry("B/libB.so", 12, "B", "Device.Twelve", 5)
                                       + NetEntry("B/libB.so", -3, "B", "Device.Negative", 6),
                                   3, QByteArray(), 0));
    auto m = MakeManager(m_prog.AppFolder());
    m->LoadAllSdk();
    EXPECT_EQ(m->GetDecodeMode(9), 4);
    EXPECT_EQ(m->GetDecodeMode(12), -1);
    EXPECT_EQ(m->GetDecodeMode(-3), -1);
    EXPECT_EQ(m->GetDecodeMode(10), -1);
    // The modes 5 and 6 of the facs outside the table must not have landed in a slot that belongs
    // to another fac.
    for (int fac = 0; fac < 9; ++fac)
        EXPECT_EQ(m->GetDecodeMode(fac), -1);
    // Adapters outside the table still load and are announced.
    EXPECT_NE(m->GetDeviceSdk(12), nullptr);
    EXPECT_EQ(m_announced.count(12), 1u);
}

TEST_F(SdkManagerTest, ListIsReadAgainFromTheProgramFolderWhenItChanged)
{
    TempProgram other;
    m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_LIB").c_str(), "A/libA.so");
    m_prog.WriteSdkInfo(SdkInfoXml(NetEntry("A/libA.so", 1, "A", "Device.Here", 2), 1, QByteArray(), 0));
    other.CopyLib(testpaths::Path("TEST_ADAPTER_PART_LIB").c_str(), "B/libB.so");
    other.CopyLib(testpaths::Path("TEST_PLAYER_LIB").c_str(), "B/libP.so");
    other.WriteSdkInfo(SdkInfoXml(NetEntry("B/libB.so", 5, "B", "Device.There", -1), 1,
                                  PlayEntry("B/libP.so", 6, "B"), 1));

    QString folder = other.AppFolder();  // what the platform reports before the application exists
    // Built directly because MakeManager copies the folder. This provider holds a reference, so
    // the assignment further down changes what the manager is told.
    CSdkManager m([&folder] { return folder; });
    // The list is already available before LoadAllSdk, read from the folder reported at that time.
    EXPECT_EQ(m.SdkInfo().DeviceLibs().count(5), 1u);
    EXPECT_EQ(m.SdkInfo().PlayerLibs().count(6), 1u);
    folder = m_prog.AppFolder();
    m.LoadAllSdk();
    EXPECT_EQ(m.SdkFolder(), m_prog.SdkFolder());
    // The new list replaces the old one instead of being merged with it: fac 5 is gone, and so is
    // player 6, since the second list names no players.
    EXPECT_EQ(m.SdkInfo().DeviceLibs().count(5), 0u);
    EXPECT_NE(m.GetDeviceSdk(1), nullptr);
    EXPECT_EQ(m.GetDeviceSdk(5), nullptr);
    EXPECT_EQ(m.GetDecodeMode(1), 2);
    EXPECT_EQ(m.GetPlayerSdk(6), nullptr);
    EXPECT_EQ(m.GetPlayerSdkCount(), 0);
}

TEST_F(SdkManagerTest, LongTextAttributesAreCutTo255Bytes)
{
    const std::string longInfo(300, 'i');
    // X/libX.so does not exist. An entry without its library is still kept, so the text can be
    // checked without loading anything.
    m_prog.WriteSdkInfo(SdkInfoXml(NetEntry("X/libX.so", 1, "X", longInfo.c_str(), -1), 1, QByteArray(), 0));
    auto m = MakeManager(m_prog.AppFolder());
    ASSERT_EQ(m_announced.count(1), 1u);
    // Of the 300 characters the first 255 remain, both in what is announced and in the stored
    // entry checked next.
    EXPECT_EQ(m_announced[1], std::string(255, 'i'));
    EXPECT_EQ(std::string(m->SdkInfo().DeviceLibs().at(1).Info), std::string(255, 'i'));
}

TEST_F(SdkManagerTest, ShutdownUninitialisesEachInitialisedAdapterOnceAndKeepsItLoaded)
{
    const QString a = m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_LIB").c_str(), "A/libA.so");
    const QString b = m_prog.CopyLib(testpaths::Path("TEST_ADAPTER_PART_LIB").c_str(), "B/libB.so");
    LibControl ca(a);
    LibControl cb(b);
    // Must come before LoadAllSdk, since the manager initialises the adapters there.
    cb.SetFail("Zelk_InitSDK");  // B refuses initialisation: kept, never uninitialised
    m_prog.WriteSdkInfo(SdkInfoXml(NetEntry("A/libA.so", 1, "A", "Device.A", -1) + NetEntry("B/libB.so", 2, "B", "Device.B", -1),
                                   2, QByteArray(), 0));
    auto m = MakeManager(m_prog.AppFolder());
    m->LoadAllSdk();
    ASSERT_NE(m->GetDeviceSdk(2), nullptr);
    EXPECT_FALSE(m->GetDeviceSdk(2)->IsInitialised());
    EXPECT_TRUE(m->GetDeviceSdk(1)->IsInitialised());

    m->UnInitAll();
    // The second call must change nothing: A's count stays at 1, and B, which never came up, stays
    // at 0.
    m->UnInitAll();
    EXPECT_EQ(ca.UnInitCount(), 1);
    EXPECT_EQ(cb.UnInitCount(), 0);
    // Still loaded: a late call reaches the library instead of unmapped code.
    ca.TakeLog();
    m->GetDeviceSdk(1)->Zelk_Logout(3);
    EXPECT_THAT(ca.TakeLog(), ElementsAre("Zelk_Logout(3)"));
    // Destroying the manager after UnInitAll must not uninitialise A a second time.
    m.reset();
    EXPECT_EQ(ca.UnInitCount(), 1);
}

}  // namespace

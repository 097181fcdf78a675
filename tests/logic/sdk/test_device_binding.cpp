// The device adapter binding: every export is found by name at the call, gets the arguments in
// order and gives its result back (a bool as its low byte); a missing export or library gives
// 0/false and never reaches the adapter.

#include "SdkTestSupport.h"

#include "logic/DeviceSdkLib.h"
#include "logic/SdkManager.h"

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <thread>
#include "TestPaths.h"

using namespace sdktest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

int32_t RealData(int32_t, int32_t, uint8_t*, int32_t, void*) { return 1; }
void PlayPos(int32_t, int32_t, int32_t, void*) {}
void UpgradeProgress(int32_t, int32_t, int32_t, int32_t, void*) {}
void RecordQuery(KX_Record_File_Info*, int32_t, void*) {}
void TalkData(int32_t, uint8_t*, int32_t, uint8_t, void*) {}
void DevStatus(KX_DEVICE_STATE*, int32_t, void*) {}
void Message(int32_t, int32_t, uint8_t*, int32_t, void*) {}

// Objects whose addresses travel through the calls.
struct Args {
    KX_LOGIN_DEVICE_INFO info{};
    int32_t error = 256;
    int32_t count = 0;
    KX_TALK_AUDIO_INFO audio{};
    // One block shared by several rows, which hand it over as uint8_t*, as void* or, through
    // Buf(), as char*.
    uint8_t buffer[1188] = {};
    KX_PTZ_PARAM ptz{};
    KX_Record_Query_Info query{};
    KX_Record_File_Info file{};
    KX_SEARCH_DEVICE_INFO devices[2]{};
    KX_CONFIG_NET_COMMON net{};
    KX_MOUSE_INFO mouse{};
    // The ZELK_HS_GerDevState row passes the literal 2 with this array, so the array must not
    // become shorter than that count.
    KX_DEVICE_STATE states[2]{};
    KX_CLOUD_DEVICE_INFO cloud[2]{};
    int user = 0;
};
// Has static storage because a row uses each address twice: when Rows() builds the expected log
// text, and later when the lambda makes the call. Both must give the same pointer, also when
// another test builds the table again.
Args g;
char* Buf() { return reinterpret_cast<char*>(g.buffer); }
void* User() { return &g.user; }
// Zelk_SetMessageCallback gets its callback as a void*, so the function pointer has to be
// converted by hand, and the compiler does not check the signature of Message here.
void* MsgCb() { return reinterpret_cast<void*>(&Message); }

// One call and what it must leave behind. Each test runs call first and then looks at the
// adapter's log, so result and log belong to the same single call.
struct Row {
    bool common;  // one of the 27 functions every adapter exports
    // Takes the library as a parameter and captures nothing, so the same row runs against the full
    // adapter, the partial one and a library that did not load. The return value is widened to
    // long long to fit int and bool exports in one table: true becomes 1, a handle such as 103
    // stays 103.
    std::function<long long(CDeviceSdkLib&)> call;
    long long result;  // with the full test adapter
    // The line the adapter must write for this call: the export name, then the arguments in order.
    // Call("Zelk_InitSDK", 5) stands for Zelk_InitSDK(5), so swapped or dropped arguments show up
    // as a different text.
    std::string log;
};

// Builds the table anew for each test. Void exports are wrapped to return 0, so for them only the
// log proves that the call arrived. Exports that give a handle or code have differing numbers, for
// example 103 for the login and 105 for the live stream, so a call bound to the wrong one of them
// shows in the result too.
std::vector<Row> Rows()
{
    using L = CDeviceSdkLib;
    // Later rows pass the numbers that earlier rows return, such as 103, 105, 107, 116 and 117,
    // but as literals: no row reads the result of another. The common rows are 28 for 27
    // functions, since Zelk_SetMessageCallback appears twice, with and without a callback. A null
    // pointer is cast to void* for Call because a bare nullptr has a type of its own.
    return {
        {true, [](L& d) { return d.Zelk_InitSDK(5); }, 1, Call("Zelk_InitSDK", 5)},
        {true, [](L& d) { d.Zelk_UnInitSDK(); return 0LL; }, 0, Call("Zelk_UnInitSDK")},
        {true, [](L& d) { return d.Zelk_LoginDevice("1.2.3.4", 8000, "admin", "pw", &g.info, &g.error, 3); }, 103,
         Call("Zelk_LoginDevice", "1.2.3.4", 8000, "admin", "pw", &g.info, &g.error, 3)},
        {true, [](L& d) { d.Zelk_Logout(103); return 0LL; }, 0, Call("Zelk_Logout", 103)},
        {true, [](L& d) { return d.Zelk_StartRealPlay(103, 1, 2, 0, nullptr, &RealData, User(), &g.error); }, 105,
         Call("Zelk_StartRealPlay", 103, 1, 2, 0, (void*)nullptr, &RealData, User(), &g.error)},
        {true, [](L& d) { return d.Zelk_StopRealPlay(105, 103, 1); }, 1, Call("Zelk_StopRealPlay", 105, 103, 1)},
        {true, [](L& d) { return d.Zelk_StartTalk(103, &g.audio, &TalkData, User(), 1); }, 107,
         Call("Zelk_StartTalk", 103, &g.audio, &TalkData, User(), 1)},
        {true, [](L& d) { return d.Zelk_StopTalk(107, nullptr); }, 1, Call("Zelk_StopTalk", 107, (void*)nullptr)},
        {true, [](L& d) { return d.Zelk_SendTalkData(107, g.buffer, 8); }, 109,
         Call("Zelk_SendTalkData", 107, g.buffer, 8)},
        {true, [](L& d) { return d.Zelk_GetDevConfig(103, 1, -1, nullptr, g.buffer, 1000, 0, 0); }, 1,
         Call("Zelk_GetDevConfig", 103, 1, -1, (void*)nullptr, (void*)g.buffer, 1000, 0, 0)},
        {true, [](L& d) { return d.Zelk_SetDevConfig(103, 144, -1, nullptr, 0, 0); }, 1,
         Call("Zelk_SetDevConfig", 103, 144, -1, (void*)nullptr, 0, 0)},
        // An int export read as bool: its low byte (0x200 -> false).
        {true, [](L& d) { return d.Zelk_MakeKeyFrame(103, 0, 0); }, 0, Call("Zelk_MakeKeyFrame", 103, 0, 0)},
        {true, [](L& d) { return d.Zelk_SendPtzCtrl(103, 0, 11, &g.ptz, nullptr, 0, 0); }, 1,
         Call("Zelk_SendPtzCtrl", 103, 0, 11, &g.ptz, (void*)nullptr, 0, 0)},
        {true, [](L& d) { return d.Zelk_QueryRecrodFile(&g.query, &RecordQuery, User()); }, 0,
         Call("Zelk_QueryRecrodFile", &g.query, &RecordQuery, User())},
        {true, [](L& d) { return d.Zelk_PlaybackByRecordFile(103, 2, &g.file, &PlayPos, &RealData, User()); }, 115,
         Call("Zelk_PlaybackByRecordFile", 103, 2, &g.file, &PlayPos, &RealData, User())},
        {true, [](L& d) { return d.Zelk_DownLoadByRecordFile(103, 2, &g.file, "/tmp/a.264", &PlayPos, User()); }, 116,
         Call("Zelk_DownLoadByRecordFile", 103, 2, &g.file, "/tmp/a.264", &PlayPos, User())},
        {true, [](L& d) { return d.Zelk_PlaybackByTime(103, 2, 1000, 2000, &PlayPos, &RealData, User(), 0, 0); },
         117, Call("Zelk_PlaybackByTime", 103, 2, 1000, 2000, &PlayPos, &RealData, User(), 0, 0)},
        {true, [](L& d) { return d.Zelk_PlaybackControl(117, 1, 2, 0, 0); }, 1,
         Call("Zelk_PlaybackControl", 117, 1, 2, 0, 0)},
        {true, [](L& d) { return d.Zelk_PausePlayback(117, 0, 0, 1); }, 1, Call("Zelk_PausePlayback", 117, 0, 0, 1)},
        {true, [](L& d) { return d.Zelk_StopPlayback(117, 0, 0); }, 1, Call("Zelk_StopPlayback", 117, 0, 0)},
        {true, [](L& d) { return d.Zelk_StopDownLoad(116, 0, 0); }, 1, Call("Zelk_StopDownLoad", 116, 0, 0)},
        {true, [](L& d) { return d.Zelk_SeekPlayBack(117, -1, 30, 0, 0); }, 1,
         Call("Zelk_SeekPlayBack", 117, -1, 30, 0, 0)},
        {true, [](L& d) { return d.Zelk_SearchDevice(g.devices, &g.count, 5000); }, 1,
         Call("Zelk_SearchDevice", g.devices, &g.count, 5000)},
        // A null callback passes unchanged: it removes a registration.
        {true, [](L& d) { d.Zelk_SetMessageCallback(0, nullptr, User()); return 0LL; }, 0,
         Call("Zelk_SetMessageCallback", 0, (void*)nullptr, User())},
        {true, [](L& d) { d.Zelk_SetMessageCallback(3, MsgCb(), User()); return 0LL; }, 0,
         Call("Zelk_SetMessageCallback", 3, MsgCb(), User())},
        {true, [](L& d) { d.Zelk_SynDeviceTime(103); return 0LL; }, 0, Call("Zelk_SynDeviceTime", 103)},
        {true, [](L& d) { return d.Zelk_IoControl(103, 1, g.buffer, 4); }, 1, Call("Zelk_IoControl", 103, 1, (void*)g.buffer, 4)},
        {true, [](L& d) { return d.ZELK_InitP2PServerAddress("srv", 7000, "n", "p", 3); }, 1,
         Call("ZELK_InitP2PServerAddress", "srv", 7000, "n", "p", 3)},
        {false, [](L& d) { return d.ZELK_SetConfigOverNet(1, -1, &g.net, 144, 10000); }, 151,
         Call("ZELK_SetConfigOverNet", 1, -1, &g.net, 144, 10000)},
        {false, [](L& d) { return d.ZELK_AudioEnableSend(105, 1); }, 1, Call("ZELK_AudioEnableSend", 105, 1)},
        {false,
         [](L& d) { return d.ZELK_DownLoadByTime(103, 1, 1000, 2000, 0, "/tmp/b.264", 0, &PlayPos, User(), 9); },
         140, Call("ZELK_DownLoadByTime", 103, 1, 1000, 2000, 0, "/tmp/b.264", 0, &PlayPos, User(), 9)},
        {false, [](L& d) { return d.ZELK_MouseClick(103, &g.mouse); }, 1, Call("ZELK_MouseClick", 103, &g.mouse)},
        {false, [](L& d) { return d.ZELK_Upgrade(103, "/fw.bin", 0, &UpgradeProgress, User()); }, 1,
         Call("ZELK_Upgrade", 103, "/fw.bin", 0, &UpgradeProgress, User())},
        {false, [](L& d) { return d.ZELK_CheckUpgradeFromServer(103, Buf(), 5000); }, 1,
         Call("ZELK_CheckUpgradeFromServer", 103, Buf(), 5000)},
        {false, [](L& d) { return d.ZELK_StartUpgradeFromServer(103, Buf(), &UpgradeProgress, User()); }, 1,
         Call("ZELK_StartUpgradeFromServer", 103, Buf(), &UpgradeProgress, User())},
        {false, [](L& d) { return d.ZELK_LoginUser("u", "p", &g.error); }, 0,
         Call("ZELK_LoginUser", "u", "p", &g.error)},
        {false, [](L& d) { return d.ZELK_GetDeviceList(g.buffer, nullptr, 40); }, 144,
         Call("ZELK_GetDeviceList", (void*)g.buffer, (void*)nullptr, 40)},
        {false, [](L& d) { return d.ZELK_Registered("acc"); }, 150, Call("ZELK_Registered", "acc")},
        {false, [](L& d) { return d.ZELK_UserRegCheck("acc", "pw", "code"); }, 153,
         Call("ZELK_UserRegCheck", "acc", "pw", "code")},
        {false, [](L& d) { return d.ZELK_ForgetPwd("acc"); }, 141, Call("ZELK_ForgetPwd", "acc")},
        {false, [](L& d) { return d.ZELK_ForgetPwdCheck("acc", "pw", "code"); }, 142,
         Call("ZELK_ForgetPwdCheck", "acc", "pw", "code")},
        {false, [](L& d) { return d.ZELK_AddDevice("id", "name"); }, 134, Call("ZELK_AddDevice", "id", "name")},
        {false, [](L& d) { return d.ZELK_DecDevice("id"); }, 137, Call("ZELK_DecDevice", "id")},
        {false, [](L& d) { return d.ZELK_DeviceEdit("id", "name"); }, 138, Call("ZELK_DeviceEdit", "id", "name")},
        {false, [](L& d) { return d.ZELK_DeviceShare("id", "acc", "", 0); }, 139,
         Call("ZELK_DeviceShare", "id", "acc", "", 0)},
        {false, [](L& d) { return d.ZELK_SetDevStatusChangeCallback(&DevStatus, User()); }, 130,
         Call("ZELK_SetDevStatusChangeCallback", &DevStatus, User())},
        {false, [](L& d) { return d.ZELK_HS_GerDevState(g.states, 2); }, 132, Call("ZELK_HS_GerDevState", g.states, 2)},
        {false, [](L& d) { return d.ZELK_HS_GetConnectMode("id", 0, 0); }, 1, Call("ZELK_HS_GetConnectMode", "id", 0, 0)},
        {false, [](L& d) { return d.ZELK_LoginNorvUser("u", "p"); }, 1, Call("ZELK_LoginNorvUser", "u", "p")},
        {false, [](L& d) { return d.ZELK_GetNorvDevList("0", 0, 100, g.cloud, &g.count); }, 1,
         Call("ZELK_GetNorvDevList", "0", 0, 100, g.cloud, &g.count)},
        {false, [](L& d) { return d.ZELK_Importend(); }, 1, Call("ZELK_Importend")},
        {false, [](L& d) { return d.ZELK_LoginAliUser("u", "p", &g.error); }, 1,
         Call("ZELK_LoginAliUser", "u", "p", &g.error)},
        {false, [](L& d) { return d.ZELK_GetAliDeviceList(g.buffer); }, 143,
         Call("ZELK_GetAliDeviceList", (void*)g.buffer)},
    };
}

// Makes a binding with fac 1, the current folder as SDK path and default P2P settings. The path is
// copied into a QString here, so a caller may pass the c_str() of a temporary. The constructor
// already calls into the adapter, which is why the tests empty the log before they start to
// compare.
std::unique_ptr<CDeviceSdkLib> Open(const char* path)
{
    return std::make_unique<CDeviceSdkLib>(1, QString::fromUtf8(path), QDir::currentPath(), P2PServerSettings());
}

// Runs the whole table against the adapter that has every export, and checks result and log line
// after each call.
TEST(DeviceBindingTest, EveryExportGetsItsArgumentsInOrderAndGivesItsResult)
{
    auto lib = Open(testpaths::Path("TEST_ADAPTER_LIB").c_str());
    // Stops the test here if the library is absent; otherwise every row would fail with 0 and hide
    // the cause.
    ASSERT_TRUE(lib->IsLoaded());
    // Must name the same library file as the binding above, because the log it reads is the one
    // written by the calls made through lib.
    LibControl ctl(testpaths::Path("TEST_ADAPTER_LIB").c_str());
    // Throws away what construction logged, at least the Zelk_InitSDK call. Without it the first
    // row would find extra lines.
    ctl.TakeLog();
    for (const Row& r : Rows()) {
        EXPECT_EQ(r.call(*lib), r.result) << r.log;
        // Demands exactly one line, so a second call to the adapter fails as well. Taking the log
        // also empties it for the next row.
        EXPECT_THAT(ctl.TakeLog(), ElementsAre(r.log));
    }
}

// Uses a library that lacks the exports marked as not common. The binding must still load it, and
// a call to a lacking export must fail by itself without disturbing the rows after it.
TEST(DeviceBindingTest, AdapterWithTheCommonExportsOnlyFailsTheOthersWithoutCallingThem)
{
    auto lib = Open(testpaths::Path("TEST_ADAPTER_PART_LIB").c_str());
    ASSERT_TRUE(lib->IsLoaded());
    LibControl ctl(testpaths::Path("TEST_ADAPTER_PART_LIB").c_str());
    ctl.TakeLog();
    for (const Row& r : Rows()) {
        if (r.common) {
            EXPECT_EQ(r.call(*lib), r.result) << r.log;
            // The common rows are checked as strictly as with the full adapter, which shows that
            // lacking exports do not affect the ones that are there.
            EXPECT_THAT(ctl.TakeLog(), ElementsAre(r.log));
        } else {
            EXPECT_EQ(r.call(*lib), 0) << r.log;
            // The result alone is not enough: ZELK_LoginUser gives 0 with the full adapter too, so
            // only the empty log tells that nothing was called.
            EXPECT_THAT(ctl.TakeLog(), IsEmpty()) << r.log;
        }
    }
}

// The object must stay usable when its library cannot be opened: it reports the failure through
// its state and error text, and each call, common or not, returns 0.
TEST(DeviceBindingTest, LibraryThatDidNotLoadFailsEveryCall)
{
    auto lib = Open("/nonexistent/libNothing.so");
    EXPECT_FALSE(lib->IsLoaded());
    EXPECT_FALSE(lib->IsInitialised());
    EXPECT_FALSE(lib->LoadError().isEmpty());
    for (const Row& r : Rows())
        EXPECT_EQ(r.call(*lib), 0) << r.log;
}

// Checks that a failure reported by the adapter itself keeps its own value and its out parameters,
// rather than being turned into the 0 of a missing export.
TEST(DeviceBindingTest, FailuresOfTheAdapterPassThrough)
{
    auto lib = Open(testpaths::Path("TEST_ADAPTER_LIB").c_str());
    LibControl ctl(testpaths::Path("TEST_ADAPTER_LIB").c_str());
    ctl.SetFail("Zelk_LoginDevice");
    // Failures add up: after this second name the login below still fails as well.
    ctl.SetFail("Zelk_QueryRecrodFile");
    int32_t error = 256;
    KX_LOGIN_DEVICE_INFO info{};
    EXPECT_EQ(lib->Zelk_LoginDevice("h", 1, "u", "p", &info, &error, 0), 0);
    // The return value only says that the login failed; the reason comes back through the pointer,
    // so the binding has to pass the caller's own variable on.
    EXPECT_EQ(error, ZELK_LOGIN_WRONG_PASSWORD);
    // This export gives 0 in its normal case, as in Rows(), and -1 on failure, so its result must
    // stay an int and not be reduced to true or false.
    EXPECT_EQ(lib->Zelk_QueryRecrodFile(&g.query, &RecordQuery, nullptr), -1);
    ctl.SetFail("");
    // The same arguments now succeed, so the earlier 0 came from the failure that was set and not
    // from the call.
    EXPECT_EQ(lib->Zelk_LoginDevice("h", 1, "u", "p", &info, &error, 0), 103);
    // The structure was filled by the adapter through the caller's pointer.
    EXPECT_EQ(info.TotalChannel, 4);
}

// Follows one adapter through two lifetimes of the binding, first with a refused initialisation
// and then with an accepted one, and watches which calls construction and destruction make.
TEST(DeviceBindingTest, ConstructionInitialisesWithTheFacAndPassesP2PSettingsEvenWhenRefused)
{
    TempProgram prog;
    // A copy under its own path is loaded as a separate library, so its log and its count of
    // uninitialisations are not touched by the other tests.
    const QString path = prog.CopyLib(testpaths::Path("TEST_ADAPTER_LIB").c_str(), "A/libA.so");
    LibControl ctl(path);
    // Has to be set before the binding exists, because the constructor makes the call that is to
    // fail.
    ctl.SetFail("Zelk_InitSDK");
    // Only three fields are set. The third and fourth arguments in the expected log line are the
    // defaults of the others.
    P2PServerSettings p2p;
    p2p.serverIp = QStringLiteral("p2p.example");
    p2p.serverPort = 1;
    p2p.type = 3;
    {
        CDeviceSdkLib lib(6, path, prog.SdkPath("A"), p2p);
        // Loaded and initialised are separate states: the library is open and callable although
        // Zelk_InitSDK was refused.
        EXPECT_TRUE(lib.IsLoaded());
        EXPECT_FALSE(lib.IsInitialised());
        // Checks order as well as content: initialisation comes first with the fac 6, and the
        // server address follows even after the refusal.
        EXPECT_THAT(ctl.TakeLog(), ElementsAre("Zelk_InitSDK(6)",
                                               "ZELK_InitP2PServerAddress(\"p2p.example\",1,\"\",\"\",3)"));
    }
    // Not initialised: destruction does not uninitialise.
    EXPECT_EQ(ctl.UnInitCount(), 0);
    ctl.SetFail("");
    {
        // The inner scope ends the binding's life before the count is read, as the destructor is
        // what uninitialises.
        CDeviceSdkLib lib(6, path, prog.SdkPath("A"), p2p);
        EXPECT_TRUE(lib.IsInitialised());
    }
    // The count runs over both lifetimes: 0 after the refused one, plus 1 from this one.
    EXPECT_EQ(ctl.UnInitCount(), 1);
}

// Four threads share one binding and resolve and call two exports at the same time. Only results
// are checked, as the order of log lines between threads is not fixed.
TEST(DeviceBindingTest, ExportsAreCalledConcurrentlyFromManyThreads)
{
    auto lib = Open(testpaths::Path("TEST_ADAPTER_LIB").c_str());
    LibControl ctl(testpaths::Path("TEST_ADAPTER_LIB").c_str());
    ctl.TakeLog();
    std::vector<std::thread> threads;
    // Atomic because all the threads add to it; a plain int would lose increments and be a data
    // race.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // A round counts only if both calls return true, and a failing first call skips the
            // second.
            for (int i = 0; i < 500; ++i)
                if (lib->Zelk_StopPlayback(i, 0, 0) && lib->Zelk_PlaybackControl(i, 1, 0, 0, 0))
                    ++good;
        });
    // The threads use lib and good by reference, so they must end before good is read and before
    // either goes out of scope.
    for (auto& th : threads)
        th.join();
    // 4 threads with 500 rounds each give 2000; one failed call in any thread makes it less.
    EXPECT_EQ(good.load(), 2000);
}

}  // namespace

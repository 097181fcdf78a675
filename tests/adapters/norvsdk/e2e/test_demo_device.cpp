// The staged NorvSDK loaded by name as the client loads it, against the demo device set
// shipped in stage/bin/SDK/devsim.xml: login, live video decoded into a window through
// Norv_PlayApiSdk, a record search, playback of a found file and a PTZ command.
#include "adapters/common/PlayApi.h"
#include "adapters/common/ZelkApi.h"
#include "platform/devsim/DevSim.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include "TestPaths.h"

namespace {

std::atomic<int> g_pictures[2];

void OnDecode(int32_t port, const uint8_t*, int32_t, const PLAYAPI_FRAME_INFO* info, void*)
{
    if (info && info->type == PLAYAPI_FRAME_YV12 && port >= 0 && port < 2)
        ++g_pictures[port];
}

PFN_PlayApi_InputData g_input = nullptr;
std::atomic<int> g_blocks{0};
std::atomic<int> g_refused{0};

// The client's data callback: every block goes unchanged to the player's port, once, with no
// retry (the user value names the port; the adapter passes blocks on only with a user value).
const int32_t kPorts[2] = {0, 1};
int32_t OnData(int32_t, int32_t type, uint8_t* buffer, int32_t size, void* user)
{
    const int32_t port = *static_cast<const int32_t*>(user);
    ++g_blocks;
    if (!g_input(port, buffer, size, type))
        ++g_refused;
    return 0;
}

std::atomic<bool> g_searchDone{false};
std::vector<KX_Record_File_Info> g_files;

void OnSearch(KX_Record_File_Info* files, int32_t count, void*)
{
    if (count > 0)
        g_files.assign(files, files + count);
    g_searchDone = true;
}

template <typename F>
F Sym(void* lib, const char* name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

bool Pump(QApplication& app, const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        app.processEvents();
        QThread::msleep(2);
    }
    return true;
}

TEST(DemoDevice, LoginLiveSearchPlaybackAndPtzThroughTheLoadedAdapters)
{
    unsetenv(devsim::kEnvXml);  // the shipped demo set
    setenv(devsim::kEnvSpeed, "1", 1);  // a live device sends in real time
    int argc = 1;
    char arg0[] = "t";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);

    const std::string sdk = testpaths::Stage("/bin/SDK");
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir((sdk + "/NorvSDK").c_str()), 0);  // the client loads an adapter from its folder
    void* norv = dlopen((sdk + "/NorvSDK/libNorvSDK.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(norv) << dlerror();
    ASSERT_EQ(chdir(cwd), 0);
    void* player = dlopen((sdk + "/NorvPlay/libNorv_PlayApiSdk.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(player) << dlerror();
    for (const char* name : kZelkExportNames)
        EXPECT_TRUE(dlsym(norv, name)) << name;

    ASSERT_TRUE(Sym<PFN_Zelk_InitSDK>(norv, "Zelk_InitSDK")(7));
    Sym<PFN_ZELK_InitP2PServerAddress>(norv, "ZELK_InitP2PServerAddress")("p2p.example", 8888, "", "", 3);

    KX_LOGIN_DEVICE_INFO info{};
    int32_t err = 256;
    int32_t login = Sym<PFN_Zelk_LoginDevice>(norv, "Zelk_LoginDevice")("192.168.8.11", 6036, "admin", "123456",
                                                                         &info, &err, 0);
    ASSERT_NE(login, 0) << "error " << err << "; devsim: " << devsim::LastError();
    EXPECT_EQ(info.TotalChannel, 1);
    EXPECT_EQ(info.DevType, ZELK_DEV_IPC);

    auto openEx = Sym<PFN_PlayApi_OpenStreamEx>(player, "PlayApi_OpenStreamEx");
    auto play = Sym<PFN_PlayApi_StartPlay>(player, "PlayApi_StartPlay");
    auto stopPlay = Sym<PFN_PlayApi_StopPlay>(player, "PlayApi_StopPlay");
    auto closeStream = Sym<PFN_PlayApi_CloseStream>(player, "PlayApi_CloseStream");
    g_input = Sym<PFN_PlayApi_InputData>(player, "PlayApi_InputData");
    ASSERT_TRUE(openEx && play && stopPlay && closeStream && g_input);

    QWidget live, back;
    for (QWidget* w : {&live, &back}) {
        w->resize(320, 180);
        w->setAttribute(Qt::WA_NativeWindow);
        w->show();
    }

    // Live video of channel 0 into port 0.
    ASSERT_EQ(openEx(0, PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_REALTIME, &OnDecode, 1, nullptr), 1);
    ASSERT_EQ(play(0, uint32_t(live.winId())), 1);
    int32_t stream = Sym<PFN_Zelk_StartRealPlay>(norv, "Zelk_StartRealPlay")(login, 0, 0, 0, nullptr, &OnData,
                                                                            const_cast<int32_t*>(&kPorts[0]), &err);
    ASSERT_NE(stream, 0);
    EXPECT_TRUE(Pump(app, [] { return g_pictures[0] >= 25; }, 15000))
        << g_pictures[0] << " pictures of " << g_blocks << " blocks, " << g_refused << " refused";
    EXPECT_TRUE(Sym<PFN_Zelk_StopRealPlay>(norv, "Zelk_StopRealPlay")(stream, login, 0));
    EXPECT_GT(g_blocks, 0);
    EXPECT_EQ(g_refused, 0) << "the player took every block of the live stream";
    EXPECT_EQ(stopPlay(0), 1);
    EXPECT_EQ(closeStream(0), 1);

    // Record search of the first day of the demo recordings.
    KX_Record_Query_Info q{};
    q.LoginHandle = login;
    q.Channel = 0;
    q.StartTime = int32_t(devsim::ParseLocalTime("2026-01-01 00:00:00"));
    q.EndTime = int32_t(devsim::ParseLocalTime("2026-01-01 23:59:59"));
    q.MaxCount = 100;
    ASSERT_EQ(Sym<PFN_Zelk_QueryRecrodFile>(norv, "Zelk_QueryRecrodFile")(&q, &OnSearch, nullptr), 0);
    ASSERT_TRUE(Pump(app, [] { return g_searchDone.load(); }, 5000));
    ASSERT_EQ(g_files.size(), 24u);

    // Playback of the first file into port 1.
    ASSERT_EQ(openEx(1, PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_FILE, &OnDecode, 1, nullptr), 1);
    ASSERT_EQ(play(1, uint32_t(back.winId())), 1);
    int32_t pb = Sym<PFN_Zelk_PlaybackByRecordFile>(norv, "Zelk_PlaybackByRecordFile")(
        login, 0, &g_files[0], nullptr, &OnData, const_cast<int32_t*>(&kPorts[1]));
    ASSERT_NE(pb, 0);
    EXPECT_TRUE(Pump(app, [] { return g_pictures[1] >= 10; }, 15000)) << g_pictures[1] << " pictures";
    EXPECT_TRUE(Sym<PFN_Zelk_StopPlayback>(norv, "Zelk_StopPlayback")(pb, 0, 0));
    EXPECT_EQ(stopPlay(1), 1);
    EXPECT_EQ(closeStream(1), 1);

    // PTZ: pan right at speed 6.
    KX_PTZ_PARAM ptz{};
    ptz.Value2 = 6;
    EXPECT_TRUE(Sym<PFN_Zelk_SendPtzCtrl>(norv, "Zelk_SendPtzCtrl")(login, 0, ZELK_PTZ_PAN_RIGHT, &ptz, nullptr, 0, 0));
    auto notes = devsim::Notes("NORV00000002");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "ptz ch=0 cmd=3 4 0 0 stop=0");

    Sym<PFN_Zelk_Logout>(norv, "Zelk_Logout")(login);
    Sym<PFN_Zelk_UnInitSDK>(norv, "Zelk_UnInitSDK")();
    // Libraries stay loaded, as the client leaves them.
}

}  // namespace

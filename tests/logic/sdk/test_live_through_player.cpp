// The whole live road through the real player adapter: the test adapter streams private frames on
// its own thread, the data callback hands them straight to a decode channel, and Norv_PlayApiSdk
// decodes them into an offscreen window.

#include "SdkTestSupport.h"

#include "logic/DecodeChannel.h"
#include "logic/DecodeChannelPool.h"
#include "logic/DeviceSdkLib.h"
#include "logic/PlayerSdkLib.h"
#include "logic/SdkManager.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include "TestPaths.h"

#if defined(NORV_PLAYAPI_LIB) && __has_include("adapters/common/EsFrames.h")
#include "adapters/common/EsFrames.h"
// Needs both the player library named by the build and the header that wraps the frames. If either
// is absent, a test of the same name is compiled that only skips, so the test list stays the same.
#define HAVE_NORV_PLAYER 1
#endif

using namespace sdktest;

namespace {

#ifdef HAVE_NORV_PLAYER

// Created on first use and never deleted. QApplication keeps a reference to argc and uses argv for
// its whole life, so both are static.
QApplication* App()
{
    static int argc = 1;
    static char name[] = "test_live_through_player";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Atomic, as the adapter's thread counts while the test thread reads.
std::atomic<int> g_packets{0};

// Runs on the adapter's thread. The user pointer must be the channel given to Zelk_StartRealPlay,
// and that channel must outlive the stream.
int32_t OnRealData(int32_t, int32_t dataType, uint8_t* buffer, int32_t size, void* user)
{
    ++g_packets;
    return static_cast<CDecodeChannel*>(user)->InputData(0, buffer, size, dataType) ? 1 : 0;
}

// Wraps the plain H.264 file into private frames of 640x360. An unreadable or empty file gives an
// empty result, which the caller asserts against.
std::vector<uint8_t> PrivateStream()
{
    const std::vector<uint8_t> es =
        privframe::ReadWholeFile(testpaths::Data("/media/h264_360p25.h264"));
    std::vector<uint8_t> out;
    if (es.empty())
        return out;
    privframe::WrapOptions opt;
    opt.width = 640;
    opt.height = 360;
    privframe::WrapElementaryStream(es.data(), es.size(), privframe::EsCodec::H264, opt, out);
    return out;
}

TEST(LiveThroughPlayerTest, DecodeChannelPlaysTheAdaptersStreamIntoAWindow)
{
    App();
    // Kept so that the folder can be put back after LoadAllSdk, whatever loading did to it.
    const QString cwd = QDir::currentPath();
    TempProgram prog;
    const QString adapter = prog.CopyLib(testpaths::Path("TEST_ADAPTER_LIB").c_str(), "Test/libTestAdapter.so");
    // The player with the libraries beside it.
    const QFileInfo player(testpaths::QPath("NORV_PLAYAPI_LIB"));
    QDirIterator it(player.absolutePath(), QDir::Files);
    while (it.hasNext()) {
        it.next();
        prog.CopyLib(it.filePath().toUtf8().constData(), "NorvPlay/" + it.fileName());
    }
    prog.WriteSdkInfo(SdkInfoXml(NetEntry("Test/libTestAdapter.so", 0, "Test", "Device.Norv", -1), 1,
                                 PlayEntry(("NorvPlay/" + player.fileName()).toUtf8().constData(), 0, "NorvPlay"), 1));
    const QString folder = prog.AppFolder();
    // Declared before the pool, which holds a pointer to it, so it is destroyed after the pool.
    CSdkManager manager([folder] { return folder; });
    manager.LoadAllSdk();
    QDir::setCurrent(cwd);
    CDeviceSdkLib* dev = manager.GetDeviceSdk(0);
    CPlayerSdkLib* play = manager.GetPlayerSdk(0);
    ASSERT_NE(dev, nullptr);
    ASSERT_NE(play, nullptr);

    const std::vector<uint8_t> stream = PrivateStream();
    ASSERT_FALSE(stream.empty());
    // The adapter needs its stream before Zelk_StartRealPlay starts to send.
    LibControl(adapter).SetStream(stream, 8192);

    CDecodeChannelPool pool(&manager);
    ASSERT_TRUE(pool.CreateChannels(90));
    int port = -1;
    ASSERT_EQ(pool.TakeFreePort(&port), 0);
    CDecodeChannel* ch = pool.GetChannel(port);

    QWidget window;
    window.resize(320, 180);
    window.show();
    const uint32_t hwnd = static_cast<uint32_t>(window.winId());
    ch->AddWindow(1, hwnd, 1);
    // The channel is open and playing before the live stream starts, since data may arrive at
    // once.
    ASSERT_TRUE(ch->OpenStream(0, 0, true));
    ASSERT_TRUE(ch->StartPlay(hwnd));
    int32_t error = -1;
    const int32_t handle = dev->Zelk_StartRealPlay(103, 0, 0, 0, nullptr, &OnRealData, ch, &error);
    ASSERT_NE(handle, 0);

    int32_t w = 0, h = 0;
    QElapsedTimer timer;
    timer.start();
    // Pumps window events for at most five seconds and leaves early once the player reports
    // 640x360, which it can only know from a decoded stream. On a timeout the checks below fail.
    while (timer.elapsed() < 5000 && !(play->PlayApi_GetPictureSize(port, &w, &h) && w == 640 && h == 360))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_GT(g_packets.load(), 1);

    // The road back, as a closing session takes it: no data callback after the stop.
    EXPECT_NE(dev->Zelk_StopRealPlay(handle, 103, 0), 0);
    const int packets = g_packets.load();
    EXPECT_TRUE(ch->StopPlay(0));
    EXPECT_TRUE(ch->CloseStream(0));
    EXPECT_EQ(ch->RemoveWindow(1, hwnd), 0);
    EXPECT_EQ(pool.SetPortFlag(port, 1), 0);
    EXPECT_EQ(g_packets.load(), packets);
    EXPECT_FALSE(ch->IsOpened());
}

#else

TEST(LiveThroughPlayerTest, DecodeChannelPlaysTheAdaptersStreamIntoAWindow)
{
    GTEST_SKIP() << "Norv_PlayApiSdk is not part of this build";
}

#endif

}  // namespace

// The staged Norv_PlayApiSdk opened by name as the client does: a port fed with private
// frames shows decoded pictures in a window.
#include "adapters/common/EsFrames.h"
#include "adapters/common/PlayApi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <dlfcn.h>

namespace {
std::atomic<int> g_pictures{0};
void OnDecode(int32_t, const uint8_t *, int32_t, const PLAYAPI_FRAME_INFO *info, void *)
{
    if (info->type == PLAYAPI_FRAME_YV12) g_pictures++;
}
} // namespace

TEST(NorvPlayLoaded, OpensByNameAndShowsPictures)
{
    int argc = 1;
    char arg0[] = "t";
    char *argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const std::string lib = std::string(MIREO_STAGE_DIR) + "/bin/SDK/NorvPlay/libNorv_PlayApiSdk.so";
    void *h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    for (const char *name : kPlayApiExportNames) EXPECT_TRUE(dlsym(h, name)) << name;
    auto openEx = reinterpret_cast<PFN_PlayApi_OpenStreamEx>(dlsym(h, "PlayApi_OpenStreamEx"));
    auto start = reinterpret_cast<PFN_PlayApi_StartPlay>(dlsym(h, "PlayApi_StartPlay"));
    auto input = reinterpret_cast<PFN_PlayApi_InputData>(dlsym(h, "PlayApi_InputData"));
    auto stop = reinterpret_cast<PFN_PlayApi_StopPlay>(dlsym(h, "PlayApi_StopPlay"));
    auto close = reinterpret_cast<PFN_PlayApi_CloseStream>(dlsym(h, "PlayApi_CloseStream"));
    auto size = reinterpret_cast<PFN_PlayApi_GetPictureSize>(dlsym(h, "PlayApi_GetPictureSize"));

    QWidget w;
    w.resize(320, 180);
    w.setAttribute(Qt::WA_NativeWindow);
    w.show();
    const int32_t port = 12;
    ASSERT_EQ(openEx(port, PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_REALTIME, &OnDecode, 1, nullptr), 1);
    ASSERT_EQ(start(port, uint32_t(w.winId())), 1);

    std::vector<uint8_t> es =
        privframe::ReadWholeFile(std::string(MIREO_TEST_DATA_DIR) + "/media/h264_360p25.h264");
    privframe::WrapOptions o;
    o.width = 640;
    o.height = 360;
    std::vector<uint8_t> stream;
    privframe::WrapElementaryStream(es.data(), es.size(), privframe::EsCodec::H264, o, stream);
    for (size_t off = 0; off < stream.size(); off += 1400) {
        size_t n = std::min<size_t>(1400, stream.size() - off);
        while (!input(port, stream.data() + off, int32_t(n), 2)) QThread::usleep(200);
    }
    QElapsedTimer t;
    t.start();
    while (g_pictures.load() < 75 && t.elapsed() < 10000) {
        app.processEvents();
        QThread::msleep(2);
    }
    for (int i = 0; i < 20; ++i) {
        app.processEvents();
        QThread::msleep(2);
    }
    EXPECT_EQ(g_pictures.load(), 75);
    int32_t pw = 0, ph = 0;
    EXPECT_EQ(size(port, &pw, &ph), 1);
    EXPECT_EQ(pw, 640);
    EXPECT_EQ(ph, 360);
    // The newest picture reaches the window through the GUI thread: wait for it to be painted.
    bool painted = false;
    for (t.restart(); !painted && t.elapsed() < 10000;) {
        app.processEvents();
        const QImage shot = w.grab().toImage();
        painted = shot.pixel(40, 40) != shot.pixel(280, 140); // a picture, not a flat background
        if (!painted)
            QThread::msleep(5);
    }
    EXPECT_TRUE(painted);
    EXPECT_EQ(stop(port), 1);
    EXPECT_EQ(close(port), 1);
    dlclose(h);
}

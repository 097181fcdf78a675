// The staged Norv_PlayApiSdk opened by name as the client does: a port fed with private
// frames shows decoded pictures in a window.
#include "adapters/common/EsFrames.h"
#include "adapters/common/PlayApi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <dlfcn.h>
#include "TestPaths.h"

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
    const std::string lib = testpaths::Stage("/bin/SDK/NorvPlay/libNorv_PlayApiSdk.so");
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
    // Fed as a recording: a live stream would rightly skip to its next key frame whenever a busy
    // machine leaves the decoder behind, and every picture is to be counted here.
    ASSERT_EQ(openEx(port, PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_FILE, &OnDecode, 1, nullptr), 1);
    ASSERT_EQ(start(port, uint32_t(w.winId())), 1);

    std::vector<uint8_t> es =
        privframe::ReadWholeFile(testpaths::Data("/media/h264_360p25.h264"));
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
    while (g_pictures.load() < 75 && t.elapsed() < 60000) {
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

// Local file names are local text: a name the device code page cannot spell is written,
// recorded and played under exactly that name.
TEST(NorvPlayLoaded, LocalFileNamesKeepEveryCharacter)
{
    int argc = 1;
    char arg0[] = "t";
    char *argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string lib = testpaths::Stage("/bin/SDK/NorvPlay/libNorv_PlayApiSdk.so");
    void *h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    auto openEx = reinterpret_cast<PFN_PlayApi_OpenStreamEx>(dlsym(h, "PlayApi_OpenStreamEx"));
    auto start = reinterpret_cast<PFN_PlayApi_StartPlay>(dlsym(h, "PlayApi_StartPlay"));
    auto input = reinterpret_cast<PFN_PlayApi_InputData>(dlsym(h, "PlayApi_InputData"));
    auto stop = reinterpret_cast<PFN_PlayApi_StopPlay>(dlsym(h, "PlayApi_StopPlay"));
    auto close = reinterpret_cast<PFN_PlayApi_CloseStream>(dlsym(h, "PlayApi_CloseStream"));
    auto catchPic = reinterpret_cast<PFN_PlayApi_CatchPic>(dlsym(h, "PlayApi_CatchPic"));
    auto startRecord = reinterpret_cast<PFN_PlayApi_StartDataRecord>(dlsym(h, "PlayApi_StartDataRecord"));
    auto stopRecord = reinterpret_cast<PFN_PlayApi_StopDataRecord>(dlsym(h, "PlayApi_StopDataRecord"));
    auto openFileEx = reinterpret_cast<PFN_PlayApi_OpenFileEx>(dlsym(h, "PlayApi_OpenFileEx"));
    auto closeFile = reinterpret_cast<PFN_PlayApi_CloseFile>(dlsym(h, "PlayApi_CloseFile"));
    ASSERT_TRUE(openEx && start && input && stop && close && catchPic && startRecord && stopRecord && openFileEx &&
                closeFile);

    QWidget w;
    w.resize(320, 180);
    w.setAttribute(Qt::WA_NativeWindow);
    w.show();
    const int32_t port = 13;
    g_pictures = 0;
    // Fed as a recording: a live stream would rightly skip to its next key frame whenever a busy
    // machine leaves the decoder behind, and every picture is to be counted here.
    ASSERT_EQ(openEx(port, PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_FILE, &OnDecode, 1, nullptr), 1);
    ASSERT_EQ(start(port, uint32_t(w.winId())), 1);
    const QString recordName = dir.path() + QString::fromUtf8("/grabación mañana 北京.264");
    ASSERT_EQ(startRecord(port, recordName.toUtf8().constData(), 0), 1);

    std::vector<uint8_t> es = privframe::ReadWholeFile(testpaths::Data("/media/h264_360p25.h264"));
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
    while (g_pictures.load() < 75 && t.elapsed() < 60000) {
        app.processEvents();
        QThread::msleep(2);
    }
    ASSERT_GT(g_pictures.load(), 0);
    const QString picName = dir.path() + QString::fromUtf8("/mañana.bmp");
    EXPECT_EQ(catchPic(port, picName.toUtf8().constData(), 0), 1);
    EXPECT_EQ(stopRecord(port), 1);
    EXPECT_EQ(stop(port), 1);
    EXPECT_EQ(close(port), 1);

    // Exactly these names, and nothing else, are in the folder.
    QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, QStringList({QString::fromUtf8("grabación mañana 北京.264"), QString::fromUtf8("mañana.bmp")}));
    EXPECT_FALSE(QImage(picName).isNull());
    EXPECT_GT(QFileInfo(recordName).size(), 0);

    // The recording plays back from its own name.
    g_pictures = 0;
    ASSERT_EQ(openFileEx(port, recordName.toUtf8().constData(), nullptr, &OnDecode, nullptr), 1);
    ASSERT_EQ(start(port, uint32_t(w.winId())), 1);
    t.restart();
    while (g_pictures.load() < 5 && t.elapsed() < 10000) {
        app.processEvents();
        QThread::msleep(2);
    }
    EXPECT_GE(g_pictures.load(), 5);
    EXPECT_EQ(stop(port), 1);
    EXPECT_EQ(closeFile(port), 1);
    dlclose(h);
}

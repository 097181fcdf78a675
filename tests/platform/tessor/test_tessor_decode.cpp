// A Tessor port decodes private frames into an offscreen widget: the right number of
// pictures of the right size, snapshots, data recording, file play and corrupt input.
#include "TessorTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QImageReader>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace tessortest;

namespace {

struct DisplayCount {
    std::atomic<int> pictures{0};
    std::atomic<int> audio{0};
    std::atomic<int> width{0}, height{0};
};

void OnDisplay(int32_t, const uint8_t *data, int32_t size, const PLAYAPI_FRAME_INFO *info, void *user)
{
    auto *c = static_cast<DisplayCount *>(user);
    if (info->type == PLAYAPI_FRAME_AUDIO16) {
        c->audio++;
        return;
    }
    c->width = info->width;
    c->height = info->height;
    if (data && size == info->width * info->height * 3 / 2) c->pictures++;
}

struct PlayerTest : ::testing::Test {
    static void SetUpTestSuite() { App(); }
    void SetUp() override
    {
        widget = new QWidget;
        widget->resize(320, 180);
        widget->setAttribute(Qt::WA_NativeWindow);
        widget->show();
        ASSERT_NE(widget->winId(), WId(0));
    }
    void TearDown() override
    {
        Tessor_CloseStream(port);
        Tessor_CloseFile(port);
        delete widget;
        QCoreApplication::processEvents();
    }
    uint32_t Window() const { return uint32_t(widget->winId()); }

    QWidget *widget = nullptr;
    int32_t port = 7;
};

const Fixture kFixtures[] = {
    {"h264_360p25.h264", privframe::EsCodec::H264, 640, 360},
    {"h265_360p25.h265", privframe::EsCodec::H265, 640, 360},
    {"h264_1080p25.h264", privframe::EsCodec::H264, 1920, 1080},
    {"h265_1080p25.h265", privframe::EsCodec::H265, 1920, 1080},
};

} // namespace

// Played back (stream mode 1), a stream fed faster than real time keeps every picture.
TEST_F(PlayerTest, StreamDecodesEveryPictureIntoTheWindow)
{
    for (const Fixture &f : kFixtures) {
        SCOPED_TRACE(f.file);
        DisplayCount count;
        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
        ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
        ASSERT_TRUE(Tessor_SetDisplayCallBack(port, &OnDisplay, &count));
        ASSERT_TRUE(Tessor_Play(port, Window()));
        ASSERT_TRUE(Tessor_PlaySound(port));
        Feed(port, Wrapped(f), 4096);
        // however long a slow machine takes, while pictures keep coming (a stopped decode stands
        // still for 10 s and fails)
        ASSERT_TRUE(WaitWhileMoving([&] { return count.pictures.load() >= 75; },
                                    [&] { return int64_t(count.pictures.load()); }, 10000, 180000))
            << count.pictures.load();
        ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 1; }, 30000));
        EXPECT_EQ(count.pictures.load(), 75);
        EXPECT_EQ(count.width.load(), f.width);
        EXPECT_EQ(count.height.load(), f.height);
        EXPECT_GT(count.audio.load(), 50);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(Tessor_GetPictureSize(port, &w, &h));
        EXPECT_EQ(w, f.width);
        EXPECT_EQ(h, f.height);
        EXPECT_EQ(PLAY_SDK_GetH265(port), f.codec == privframe::EsCodec::H265 ? 1 : 0);
        TessorStats s = Stats(port);
        EXPECT_EQ(s.decoded, 75u);
        EXPECT_EQ(s.decodeErrors, 0u);
        EXPECT_EQ(s.skippedBytes, 0u);
        EXPECT_EQ(s.handedToWindow, s.painted + s.dropped + (s.handedToWindow > s.painted + s.dropped ? 1 : 0));

        // the widget shows the picture (the test pattern is far from a flat colour)
        QImage shot = widget->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 9)
            for (int x = 0; x < shot.width(); x += 9) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 20);

        // played time follows the packed time of the key frames
        int64_t played = Tessor_GetPlayedTime(port);
        time_t t0 = privframe::UnpackLocalTime(privframe::PackTime(2023, 5, 17, 14, 30, 45));
        EXPECT_GE(played, int64_t(t0) + 2);
        EXPECT_LE(played, int64_t(t0) + 3);
        ASSERT_TRUE(Tessor_Stop(port));
        ASSERT_TRUE(Tessor_CloseStream(port));
    }
}

TEST_F(PlayerTest, SnapshotOpensAsImageOfTheStreamSize)
{
    const Fixture &f = kFixtures[0];
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    EXPECT_FALSE(Tessor_CatchPic(port, "before.bmp", PLAYAPI_PIC_BMP)); // no picture yet
    // Played back: every picture is decoded, where a live stream on a busy machine would skip.
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Play(port, Window()));
    Feed(port, Wrapped(f), 65536);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 75; }, 60000));
    struct Case {
        const char *name;
        int32_t format;
        const char *reader;
    } cases[] = {{"snap.bmp", PLAYAPI_PIC_BMP, "bmp"}, {"snap.jpg", PLAYAPI_PIC_JPEG, "jpeg"}};
    for (const Case &c : cases) {
        ASSERT_TRUE(Tessor_CatchPic(port, c.name, c.format)) << c.name;
        QImageReader reader(c.name, c.reader);
        QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << c.name << " " << reader.errorString().toStdString();
        EXPECT_EQ(img.width(), f.width);
        EXPECT_EQ(img.height(), f.height);
    }
    EXPECT_FALSE(Tessor_CatchPic(port, "no/such/folder/snap.bmp", PLAYAPI_PIC_BMP));
}

TEST_F(PlayerTest, CorruptAndTruncatedFramesAreSkipped)
{
    const std::vector<uint8_t> &clean = Wrapped(kFixtures[0], false);
    // cut a frame in the middle short, insert garbage and a header with an absurd length
    privframe::Parser parser;
    parser.Feed(clean.data(), clean.size());
    std::vector<uint8_t> bad;
    privframe::Frame fr;
    int index = 0;
    while (parser.Next(fr)) {
        uint8_t hdr[16];
        size_t hl = parser.LastHeaderSize();
        std::memcpy(hdr, clean.data() + parser.LastFrameOffset(), hl);
        bad.insert(bad.end(), hdr, hdr + hl);
        if (index == 30)
            bad.insert(bad.end(), fr.payload, fr.payload + fr.length / 2); // truncated
        else
            bad.insert(bad.end(), fr.payload, fr.payload + fr.length);
        if (index == 40) bad.insert(bad.end(), {0x00, 0x00, 0x01, 0xFC, 0xFF, 0xFF, 0xFF, 0x7F, 0x13, 0x37});
        if (index == 50) bad.insert(bad.end(), 333, 0xEE);
        ++index;
    }
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    // Played back: every good picture is decoded, where a live stream on a busy machine would skip.
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Play(port, Window()));
    Feed(port, bad, 1000);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 70; }, 60000)) << Stats(port).decoded;
    QThread::msleep(50);
    TessorStats s = Stats(port);
    EXPECT_GE(s.decoded, 70u);
    EXPECT_LE(s.decoded, 75u);
    EXPECT_GT(s.skippedBytes, 333u);
    // the port still takes and decodes a clean stream afterwards
    Feed(port, clean, 65536);
    EXPECT_TRUE(WaitFor([&] { return Stats(port).decoded >= s.decoded + 75; }, 60000));
}

TEST_F(PlayerTest, RecordsTheStreamAndPlaysTheFilesBack)
{
    const Fixture &f = kFixtures[0];
    const std::vector<uint8_t> &stream = Wrapped(f);
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    ASSERT_TRUE(Tessor_StartDataRecord(port, "rec.raw", TESSOR_REC_RAW));
    // Played back, so that every picture is decoded on a busy machine too.
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Play(port, Window()));
    Feed(port, std::vector<uint8_t>(stream.begin(), stream.begin() + 1000), 1000);
    ASSERT_TRUE(Tessor_StopDataRecord(port));
    ASSERT_TRUE(Tessor_StartDataRecord(port, "rec.raw", TESSOR_REC_RAW)); // truncates
    Feed(port, std::vector<uint8_t>(stream.begin() + 1000, stream.end()), 4096);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 75; }, 60000));
    ASSERT_TRUE(Tessor_StopDataRecord(port));
    ASSERT_TRUE(Tessor_CloseStream(port));
    EXPECT_EQ(privframe::ReadWholeFile("rec.raw").size(), stream.size() - 1000);

    // the stream again, recorded as AVI
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    ASSERT_TRUE(Tessor_StartDataRecord(port, "rec.avi", TESSOR_REC_AVI));
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Play(port, 0)); // no window: decode only
    Feed(port, stream, 4096, false);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 75; }, 60000));
    ASSERT_TRUE(Tessor_CloseStream(port)); // closes the recording too

    // a recording of the complete stream and the AVI play to their end, once
    std::vector<uint8_t> whole(stream);
    FILE *fp = std::fopen("whole.raw", "wb");
    ASSERT_TRUE(fp);
    std::fwrite(whole.data(), 1, whole.size(), fp);
    std::fclose(fp);
    for (const char *file : {"whole.raw", "rec.avi"}) {
        SCOPED_TRACE(file);
        static std::atomic<int> ends{0}, refs{0};
        ends = 0;
        refs = 0;
        auto onEnd = [](int32_t, void *) { ends++; };
        auto onRef = [](int32_t, void *) { refs++; };
        ASSERT_TRUE(Tessor_SetFileRefCallBack(port, onRef, nullptr));
        ASSERT_TRUE(Tessor_OpenFile(port, file));
        EXPECT_EQ(refs.load(), 1);
        ASSERT_TRUE(Tessor_SetFileEndCallBack(port, onEnd, nullptr));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Tessor_Fast(port)); // 16 x normal speed
        ASSERT_TRUE(Tessor_Play(port, Window()));
        // the end however long a slow machine takes to decode the file, while pictures keep coming
        ASSERT_TRUE(WaitWhileMoving([&] { return ends.load() > 0; }, [&] { return int64_t(Stats(port).decoded); },
                                    10000, 180000))
            << Stats(port).decoded << " decoded";
        QThread::msleep(30);
        EXPECT_EQ(ends.load(), 1);
        EXPECT_EQ(Stats(port).decoded, 75u);
        EXPECT_FLOAT_EQ(Tessor_GetPlayPos(port), 1.0f);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(Tessor_GetPictureSize(port, &w, &h));
        EXPECT_EQ(w, f.width);
        EXPECT_EQ(h, f.height);
        ASSERT_TRUE(Tessor_CloseFile(port));
    }
    EXPECT_FALSE(Tessor_OpenFile(port, "missing.raw"));
}

TEST_F(PlayerTest, FilePositionPauseAndSteps)
{
    const std::vector<uint8_t> &stream = Wrapped(kFixtures[0]);
    FILE *fp = std::fopen("steps.raw", "wb");
    ASSERT_TRUE(fp);
    std::fwrite(stream.data(), 1, stream.size(), fp);
    std::fclose(fp);
    ASSERT_TRUE(Tessor_OpenFile(port, "steps.raw"));
    ASSERT_TRUE(Tessor_Pause(port, 1));
    ASSERT_TRUE(Tessor_Play(port, Window()));
    ASSERT_TRUE(Tessor_Pause(port, 1));
    ASSERT_TRUE(Tessor_SetPlayPos(port, 0.5f));
    ASSERT_TRUE(Tessor_OneByOne(port));
    // frame 37 of 75 is shown: position 38/75
    ASSERT_TRUE(WaitFor([&] { return Tessor_GetPlayPos(port) > 0.45f; }, 5000));
    float at = Tessor_GetPlayPos(port);
    EXPECT_NEAR(at, 38.0f / 75.0f, 0.02f);
    ASSERT_TRUE(Tessor_OneByOne(port));
    ASSERT_TRUE(WaitFor([&] { return Tessor_GetPlayPos(port) > at + 0.005f; }, 5000));
    EXPECT_NEAR(Tessor_GetPlayPos(port), 39.0f / 75.0f, 0.02f);
    ASSERT_TRUE(Tessor_OneByOneBack(port));
    ASSERT_TRUE(WaitFor([&] { return Tessor_GetPlayPos(port) < at + 0.005f; }, 5000));
    EXPECT_NEAR(Tessor_GetPlayPos(port), 38.0f / 75.0f, 0.02f);
    // paused: nothing moves
    float held = Tessor_GetPlayPos(port);
    QThread::msleep(100);
    EXPECT_FLOAT_EQ(Tessor_GetPlayPos(port), held);
    EXPECT_FALSE(Tessor_SetPlayPos(port, 1.5f));
}

TEST_F(PlayerTest, ControlsKeepTheirValuesAndRefuseUnknownPorts)
{
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 1 << 20));
    EXPECT_FALSE(Tessor_OpenStream(port, nullptr, 0, 1 << 20)); // in use
    EXPECT_TRUE(Tessor_SetVolume(port, 0x1234));
    EXPECT_EQ(Tessor_GetVolume(port), 0x1234u);
    EXPECT_TRUE(Tessor_SetColor(port, 0, 10, 20, 30, 40));
    int32_t b = 0, c = 0, s = 0, h = 0;
    EXPECT_TRUE(Tessor_GetColor(port, 0, &b, &c, &s, &h));
    EXPECT_EQ(b, 10);
    EXPECT_EQ(c, 20);
    EXPECT_EQ(s, 30);
    EXPECT_EQ(h, 40);
    EXPECT_FALSE(Tessor_SetColor(port, 0, 200, 20, 30, 40));
    // the source buffer counts what is not decoded yet and refuses what does not fit
    std::vector<uint8_t> block(600 * 1024, 0x11);
    EXPECT_TRUE(Tessor_InputData(port, block.data(), int32_t(block.size())));
    EXPECT_EQ(Tessor_GetSourceBufferRemain(port), int32_t(block.size()));
    EXPECT_FALSE(Tessor_InputData(port, block.data(), int32_t(block.size())));
    EXPECT_TRUE(Tessor_ResetBuffer(port, TESSOR_BUF_SOURCE));
    EXPECT_EQ(Tessor_GetSourceBufferRemain(port), 0);
    EXPECT_FALSE(Tessor_SetPlayPos(port, 0.5f)); // a stream has no position
    int32_t w = 0, ht = 0;
    EXPECT_FALSE(Tessor_GetPictureSize(port, &w, &ht)); // nothing decoded yet

    EXPECT_FALSE(Tessor_Play(99, 0));
    EXPECT_FALSE(Tessor_InputData(99, block.data(), 10));
    EXPECT_FALSE(Tessor_OpenStream(-1, nullptr, 0, 100));
    EXPECT_FALSE(Tessor_OpenStream(TESSOR_MAX_PORTS, nullptr, 0, 100));
    EXPECT_FLOAT_EQ(Tessor_GetPlayPos(99), 0.0f);

    // microphone capture refuses what it cannot record
    EXPECT_FALSE(Tessor_OpenAudioRecord(nullptr, 16, 8000, 320, nullptr));
    EXPECT_FALSE(Tessor_OpenAudioRecord([](const uint8_t *, int32_t, void *) {}, 12, 8000, 320, nullptr));
    EXPECT_TRUE(Tessor_CloseAudioRecord());
}

TEST_F(PlayerTest, WindowChangeOverlayAndDrawCallback)
{
    QWidget second;
    second.resize(200, 120);
    second.setAttribute(Qt::WA_NativeWindow);
    second.show();
    static std::atomic<int> draws{0};
    draws = 0;
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    // Played back: every picture is decoded, where a live stream on a busy machine would skip.
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Play(port, Window()));
    ASSERT_TRUE(Tessor_RegisterDrawFun(port, [](int32_t, void *painter, void *) {
        if (painter) draws++;
    }, nullptr));
    PLAYAPI_RECT box{10, 10, 60, 40};
    ASSERT_TRUE(PLAY_SDK_RectangleRegion(port, &box));
    ASSERT_TRUE(Tessor_ChangeWnd(port, uint32_t(second.winId())));
    const std::vector<uint8_t> &stream = Wrapped(kFixtures[0]);
    Feed(port, stream, 65536);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 75 && Stats(port).painted >= 1; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return draws.load() > 0; }, 3000));
    QImage shot = second.grab().toImage();
    EXPECT_EQ(shot.pixel(10, 25), qRgb(0, 255, 0)); // the overlay's outline
    EXPECT_EQ(shot.pixel(35, 10), qRgb(0, 255, 0));
    // the first window got nothing after the change
    QImage first = widget->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < first.height(); y += 9)
        for (int x = 0; x < first.width(); x += 9) colours.insert(first.pixel(x, y));
    EXPECT_LE(colours.size(), 2);
    ASSERT_TRUE(Tessor_Stop(port));
    const int seen = draws.load();
    second.update();
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(draws.load(), seen); // no draw callback after stop
}

namespace {

// Ends the process when a step does not finish in time: a deadlock of the GUI thread
// cannot report a failure any other way.
class Watchdog {
public:
    Watchdog(int seconds, const char *what) : m_thread([this, seconds, what] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
            std::fprintf(stderr, "%s did not finish within %d s\n", what, seconds);
            std::_Exit(3);
        }
    })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

// Feeds a buffer in blocks, retrying refused blocks, but gives up when no block has been
// taken for a whole interval.
bool FeedWithProgress(int32_t port, const std::vector<uint8_t> &data, size_t block, int stuckMs)
{
    QElapsedTimer sinceTaken;
    sinceTaken.start();
    for (size_t off = 0; off < data.size();) {
        size_t n = std::min(block, data.size() - off);
        if (Tessor_InputData(port, const_cast<uint8_t *>(data.data() + off), int32_t(n))) {
            off += n;
            sinceTaken.restart();
            continue;
        }
        if (sinceTaken.elapsed() > stuckMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
    }
    return true;
}

} // namespace

TEST_F(PlayerTest, StoppingThePortFromItsOwnDrawCallbackReturns)
{
    static std::atomic<int32_t> stopPort{-1};
    static std::atomic<int> stopped{0};
    const std::vector<uint8_t> &stream = Wrapped(kFixtures[2], false);
    for (int round = 0; round < 3; ++round) {
        stopped = 0;
        stopPort = port;
        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 16 << 20));
        // paced at the frame rate, so that pictures keep coming while the callback runs
        ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
        ASSERT_TRUE(Tessor_Play(port, Window()));
        ASSERT_TRUE(Tessor_RegisterDrawFun(port, [](int32_t p, void *, void *) {
            if (p == stopPort.load() && Stats(p).handedToWindow >= 3 && stopped.load() == 0) {
                // long enough for the next picture to be converted and handed to the window
                QThread::msleep(120);
                Tessor_Stop(p);
                stopped = 1;
            }
        }, nullptr));
        Watchdog dog(60, "stopping a port from its draw callback");
        FeedWithProgress(port, stream, 65536, 3000); // a stopped port takes no more once full
        EXPECT_TRUE(WaitFor([&] { return stopped.load() == 1; }, 20000)) << "round " << round;
        const uint64_t painted = Stats(port).painted;
        widget->update();
        WaitFor([] { return false; }, 30);
        EXPECT_EQ(Stats(port).painted, painted) << "nothing is painted after the stop";
        Tessor_CloseStream(port);
    }
}

TEST_F(PlayerTest, CorruptLengthFollowedByGarbageResynchronisesAtTheNextFrame)
{
    const std::vector<uint8_t> &clean = Wrapped(kFixtures[0], false);
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, PLAYAPI_LIVE_BUFFER_SIZE));
    // Played back, so that every picture is decoded on a busy machine too.
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Play(port, Window()));
    ASSERT_TRUE(FeedWithProgress(port, clean, 4096, 10000));
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 75; }, 60000));
    // A key-frame header whose length field says 15 MiB, then 8 MB holding no frame start.
    std::vector<uint8_t> bad(16);
    privframe::KeyFrameInfo info;
    info.width = 640;
    info.height = 360;
    privframe::WriteKeyFrameHeader(bad.data(), info, 15u << 20);
    bad.insert(bad.end(), 8u << 20, 0x55);
    ASSERT_TRUE(FeedWithProgress(port, bad, 4096, 10000)) << "the port refuses every block";
    const uint64_t before = Stats(port).decoded;
    EXPECT_TRUE(FeedWithProgress(port, clean, 4096, 10000)) << "the port refuses every block";
    EXPECT_TRUE(WaitFor([&] { return Stats(port).decoded >= before + 75; }, 60000))
        << "the picture comes back: " << Stats(port).decoded - before;
    EXPECT_GE(Stats(port).skippedBytes, 8u << 20);
}

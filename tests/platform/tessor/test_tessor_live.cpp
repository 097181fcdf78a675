// A live port that cannot decode as fast as its stream arrives stays live: it skips undecoded
// pictures up to the next key frame, counts them, and shows recent pictures; a port playing a
// stream back keeps every picture. Pictures are converted at the window's size into the window's
// memory, only when it paints; no more pictures are decoded at once than there are cores.
#include "TessorTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace tessortest;

namespace {

const Fixture kSmall{"h264_360p25.h264", privframe::EsCodec::H264, 640, 360};
// decoded as JPEG-range pictures: left half luma 16, right half 235
const Fixture kFullRange{"h264_full_range_180p25.h264", privframe::EsCodec::H264, 320, 180};

// Makes each picture's decode take at least this long: a machine too slow for the stream.
std::atomic<int> g_decodeSleepMs{0};
void SlowDecode(int32_t, void *) { std::this_thread::sleep_for(std::chrono::milliseconds(g_decodeSleepMs.load())); }

// The painted hook's data. It goes with the scope that declared it: the hook is unset first (after
// that it is never called again), whatever way the scope is left.
struct Painted {
    std::mutex mutex;
    std::vector<int64_t> latencyUs; // paint time minus arrival of the picture's last block
    int32_t port = -1;              // the port whose hook has it
    ~Painted()
    {
        if (port >= 0) Tessor_SetPaintedHook(port, nullptr, nullptr);
    }
};
void OnPainted(int32_t, int64_t arrivalUs, int64_t paintedUs, void *user)
{
    auto *p = static_cast<Painted *>(user);
    std::lock_guard<std::mutex> lock(p->mutex);
    p->latencyUs.push_back(paintedUs - arrivalUs);
}

// With a draw callback every picture goes through the widget's paint on the GUI thread (nothing
// is drawn here): the tests of that path use it, as pictures are otherwise written without it.
void DrawNothing(int32_t, void *, void *) {}

size_t VideoFrames(const std::vector<uint8_t> &data)
{
    privframe::Parser parser;
    parser.Feed(data.data(), data.size());
    privframe::Frame f;
    size_t n = 0;
    while (parser.Next(f))
        if (f.kind != privframe::KIND_AUDIO) ++n;
    return n;
}

// Where each picture of a stream starts.
std::vector<size_t> PictureStarts(const std::vector<uint8_t> &data)
{
    privframe::Parser parser;
    parser.Feed(data.data(), data.size());
    privframe::Frame f;
    std::vector<size_t> starts;
    while (parser.Next(f))
        if (f.kind != privframe::KIND_AUDIO) starts.push_back(size_t(parser.LastFrameOffset()));
    return starts;
}

TessorLiveStats LiveStats(int32_t port)
{
    TessorLiveStats s{};
    Tessor_GetLiveStats(port, &s);
    return s;
}

struct LiveTest : ::testing::Test {
    static void SetUpTestSuite() { App(); }
    void SetUp() override
    {
        widget = new QWidget;
        widget->resize(320, 180);
        widget->setAttribute(Qt::WA_NativeWindow);
        widget->show();
        ASSERT_NE(widget->winId(), WId(0));
        g_decodeSleepMs = 0;
    }
    void TearDown() override
    {
        Tessor_CloseStream(port);
        delete widget;
        QCoreApplication::processEvents();
        g_decodeSleepMs = 0;
    }
    void Open(int32_t mode, Painted *painted, bool painter = false)
    {
        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
        ASSERT_TRUE(Tessor_SetStreamOpenMode(port, mode));
        ASSERT_TRUE(Tessor_SetDecodeHook(port, &SlowDecode, nullptr));
        ASSERT_TRUE(Tessor_SetPaintedHook(port, &OnPainted, painted));
        painted->port = port;
        if (painter) ASSERT_TRUE(Tessor_RegisterDrawFun(port, &DrawNothing, nullptr));
        ASSERT_TRUE(Tessor_Play(port, uint32_t(widget->winId())));
    }

    QWidget *widget = nullptr;
    int32_t port = 9;
};

} // namespace

// The whole stream arrives at once and each decode is slow: the live port gets behind and
// skips, the playback port decodes all. Either way every picture is decoded or counted.
TEST_F(LiveTest, EveryPictureIsDecodedOrCountedAsSkipped)
{
    struct Case {
        const char *what;
        int32_t mode;
        bool skips;
    } cases[] = {
        {"live", PLAYAPI_STREAM_REALTIME, true},
        {"playback", PLAYAPI_STREAM_FILE, false},
    };
    const std::vector<uint8_t> &data = Wrapped(kSmall, false);
    const size_t total = VideoFrames(data);
    ASSERT_EQ(total, 75u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Painted painted;
        g_decodeSleepMs = 30; // 75 pictures take over two seconds: well behind a one-second backlog
        Open(c.mode, &painted);
        Feed(port, data, 4096);
        ASSERT_TRUE(WaitFor(
            [&] { return Stats(port).decoded + LiveStats(port).skippedPictures >= total; }, 60000))
            << Stats(port).decoded << " " << LiveStats(port).skippedPictures;
        ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 1; }, 10000));
        const TessorStats s = Stats(port);
        const TessorLiveStats l = LiveStats(port);
        EXPECT_EQ(s.decoded + l.skippedPictures, total);
        EXPECT_EQ(l.refusedBlocks, 0u);
        if (c.skips) {
            EXPECT_GT(l.skippedPictures, 0u);
            EXPECT_LT(s.decoded, total);
        } else {
            EXPECT_EQ(l.skippedPictures, 0u);
            EXPECT_EQ(s.decoded, total);
        }
        ASSERT_TRUE(Tessor_Stop(port));
        ASSERT_TRUE(Tessor_CloseStream(port));
    }
}

// The stream arrives in real time (five seconds of it) but the port decodes only five
// pictures a second: the pictures it shows stay close to the newest block, where decoding
// everything would leave them seconds behind.
TEST_F(LiveTest, SlowLivePortShowsRecentPictures)
{
    const std::vector<uint8_t> &one = Wrapped(kSmall, false);
    std::vector<uint8_t> data;
    for (int i = 0; i < 2; ++i) data.insert(data.end(), one.begin(), one.end());
    Painted painted;
    g_decodeSleepMs = 200;
    Open(PLAYAPI_STREAM_REALTIME, &painted);

    // 6 seconds of stream, fed in 40 ms steps from another thread at the stream's byte rate
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        const size_t steps = 150;
        const size_t step = (data.size() + steps - 1) / steps;
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i * step < data.size(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (i + 1)));
            const size_t off = i * step, n = std::min(step, data.size() - off);
            Tessor_InputData(port, const_cast<uint8_t *>(data.data() + off), int32_t(n));
        }
        fed = true;
    });
    WaitFor([&] { return fed.load(); }, 60000);
    feeder.join();
    WaitFor([&] { return Stats(port).decoded + LiveStats(port).skippedPictures >= 150; }, 20000);

    const TessorStats s = Stats(port);
    const TessorLiveStats l = LiveStats(port);
    EXPECT_GT(l.skippedPictures, 0u);
    EXPECT_EQ(s.decoded + l.skippedPictures, 150u);
    EXPECT_EQ(l.refusedBlocks, 0u);
    std::lock_guard<std::mutex> lock(painted.mutex);
    ASSERT_GE(painted.latencyUs.size(), 3u);
    // a picture is decoded only while its block is under a second old; decoding it takes
    // 0.2 s; the rest is conversion and the GUI thread of a loaded machine
    const int64_t worst = *std::max_element(painted.latencyUs.begin(), painted.latencyUs.end());
    EXPECT_LT(worst, 2500000) << "worst latency " << worst << " us";
}

// A full source buffer on a live port: the refused block is counted and the port resumes
// cleanly at the next key frame.
TEST_F(LiveTest, RefusedLiveBlocksAreCounted)
{
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 64 * 1024));
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME));
    const std::vector<uint8_t> &data = Wrapped(kSmall, false);
    // not playing: nothing drains the buffer
    size_t refused = 0;
    for (size_t off = 0; off < data.size(); off += 4096) {
        const size_t n = std::min<size_t>(4096, data.size() - off);
        if (!Tessor_InputData(port, const_cast<uint8_t *>(data.data() + off), int32_t(n))) ++refused;
    }
    ASSERT_GT(refused, 0u);
    EXPECT_EQ(LiveStats(port).refusedBlocks, refused);
    EXPECT_EQ(Stats(port).decoded, 0u);
    // the stream goes on (here: from its start again) and the port picks it up at a key frame
    ASSERT_TRUE(Tessor_Play(port, uint32_t(widget->winId())));
    Feed(port, data, 4096);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 1; }, 20000));
    // the gap is never fed to the decoder: only whole runs from a key frame are decoded
    EXPECT_EQ(Stats(port).decodeErrors, 0u);
}

// Pictures are converted at the window's size straight into the window's memory when it paints
// (no picture of their own, no copy after); a grab, whose device is not the window's, gets one
// reused image; the painted picture fills the window.
TEST_F(LiveTest, PicturesAreConvertedIntoReusedBuffersAtTheWindowSize)
{
    Painted painted;
    Open(PLAYAPI_STREAM_FILE, &painted);
    Feed(port, Wrapped(kSmall, false), 4096);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 75; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 20; }, 10000)) << Stats(port).painted;
    const TessorStats s = Stats(port);
    const TessorLiveStats l = LiveStats(port);
    EXPECT_GE(s.handedToWindow, 40u);
    // a few at the picture's size before the window's size is known, then three at most:
    // the window's, the one being painted, the one being converted
    EXPECT_LE(l.pictureBuffers, 6u) << "of " << s.handedToWindow << " pictures";
    EXPECT_GE(l.conversions, s.painted);
    EXPECT_EQ(l.copiedConversions, 0u) << "of " << l.conversions << " conversions";

    QImage shot = widget->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(320, 180));
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 9)
        for (int x = 0; x < shot.width(); x += 9) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

// One colour converter serves every picture while the sizes, the format and the range stay,
// full-range (JPEG-range) pictures included, and full-range pictures keep their levels: luma 16
// is shown as grey 16, not stretched to black, and 235 as 235, not white. Pictures written
// without the paint have a converter of their own on the port's thread: two at most then.
TEST_F(LiveTest, OneConverterServesAStreamAndFullRangeLevelsAreKept)
{
    struct Case {
        const Fixture *fixture;
        int pictures;
        bool fullRange;
        bool painter;
    };
    for (const Case &c : {Case{&kSmall, 75, false, true}, Case{&kFullRange, 50, true, true},
                          Case{&kSmall, 75, false, false}, Case{&kFullRange, 50, true, false}}) {
        SCOPED_TRACE(std::string(c.fixture->file) + (c.painter ? ", painted" : ", written directly"));
        Painted painted;
        Open(PLAYAPI_STREAM_FILE, &painted, c.painter);
        // Played back in time, a port starved of CPU shows fewer pictures than it decodes (those
        // that fall behind replace each other): the stream goes on (from its start again) until
        // 20 were shown.
        uint64_t fed = 0;
        for (int pass = 0; pass < 10 && Stats(port).painted < 20; ++pass) {
            Feed(port, Wrapped(*c.fixture, false), 4096);
            fed += uint64_t(c.pictures);
            ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= fed; }, 30000));
            WaitFor([&] { return Stats(port).painted >= 20; }, 1000);
        }
        ASSERT_GE(Stats(port).painted, 20u) << "of " << Stats(port).decoded << " pictures decoded";
        const QImage shot = widget->grab().toImage();
        const TessorLiveStats l = LiveStats(port);
        EXPECT_GE(l.conversions, 21u);
        EXPECT_LE(l.converterBuilds, c.painter ? 1u : 2u) << "converters made for " << l.conversions << " conversions";
        if (c.fullRange) {
            ASSERT_EQ(shot.size(), QSize(320, 180));
            const QRgb dark = shot.pixel(40, 90), light = shot.pixel(280, 90);
            for (const auto &[got, want] : {std::pair<QRgb, int>{dark, 16}, std::pair<QRgb, int>{light, 235}}) {
                EXPECT_NEAR(qRed(got), want, 4);
                EXPECT_NEAR(qGreen(got), want, 4);
                EXPECT_NEAR(qBlue(got), want, 4);
            }
        }
        ASSERT_TRUE(Tessor_Stop(port));
        ASSERT_TRUE(Tessor_CloseStream(port));
    }
}

// A further window (display region 1 with a window) shows the port's pictures as well, beside
// the port's own window; dropped again, it paints itself as before while the port plays on.
TEST_F(LiveTest, AFurtherWindowShowsThePicturesAsWellUntilItIsDropped)
{
    QWidget other;
    other.resize(200, 120);
    other.setAttribute(Qt::WA_NativeWindow);
    other.show();
    ASSERT_NE(other.winId(), WId(0));
    auto colours = [](QWidget *w) {
        const QImage shot = w->grab().toImage();
        QSet<QRgb> seen;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7) seen.insert(shot.pixel(x, y));
        return seen.size();
    };
    Painted painted;
    Open(PLAYAPI_STREAM_FILE, &painted);
    const uint32_t otherId = uint32_t(other.winId());
    EXPECT_FALSE(Tessor_SetDisplayRegion(port, 1, nullptr, 0, 1)) << "a further region needs its window";
    ASSERT_TRUE(Tessor_SetDisplayRegion(port, 1, nullptr, otherId, 1));
    ASSERT_TRUE(Tessor_SetDisplayRegion(port, 1, nullptr, otherId, 1)) << "the same window again is one copy";
    Feed(port, Wrapped(kSmall, false), 4096);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 5; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return colours(&other) > 20; }, 10000)) << "the further window shows no picture";
    EXPECT_GT(colours(widget), 20) << "the port's own window";

    ASSERT_TRUE(Tessor_SetDisplayRegion(port, 1, nullptr, otherId, 0));
    EXPECT_TRUE(WaitFor([&] { return colours(&other) < 4 && !other.testAttribute(Qt::WA_NoSystemBackground); }, 5000))
        << "the dropped window still shows pictures";
    const uint64_t before = Stats(port).painted;
    EXPECT_TRUE(WaitFor([&] { return Stats(port).painted > before + 3; }, 10000)) << "the port plays on";
}

// While a port paints the whole widget Qt does not fill the widget's background first (a
// window-sized fill per picture) and takes the widget as opaque (a new picture repaints the
// widget alone, not its top-level under it); once the port stops, the widget paints itself as
// before.
TEST_F(LiveTest, APaintingPortSparesTheBackgroundFillUntilItStops)
{
    for (const Qt::WidgetAttribute attribute : {Qt::WA_NoSystemBackground, Qt::WA_OpaquePaintEvent}) {
        for (const bool ownerSet : {false, true}) {
            SCOPED_TRACE(std::string(attribute == Qt::WA_NoSystemBackground ? "no background" : "opaque")
                         + (ownerSet ? ", set by the widget's owner already" : ", not set before"));
            widget->setAttribute(attribute, ownerSet);
            Painted painted;
            Open(PLAYAPI_STREAM_FILE, &painted);
            Feed(port, Wrapped(kSmall, false), 4096);
            ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 1; }, 20000));
            EXPECT_TRUE(widget->testAttribute(attribute));
            ASSERT_TRUE(Tessor_Stop(port));
            ASSERT_TRUE(Tessor_CloseStream(port));
            WaitFor([&] { return widget->testAttribute(attribute) == ownerSet; }, 5000);
            EXPECT_EQ(widget->testAttribute(attribute), ownerSet);
        }
    }
}

// An opaque widget with a mask lying over a part of a playing window: Qt repaints the playing
// window without that part, and each picture is still converted straight into the window's
// memory, while the pixels of the widget above stay as it painted them and the picture shows
// around them.
class OpaqueBadge : public QWidget
{
public:
    explicit OpaqueBadge(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(255, 0, 255)); }
};

TEST_F(LiveTest, AnOpaqueWidgetOverAPartOfTheWindowKeepsItsPixels)
{
    QWidget top;
    top.resize(400, 240);
    auto *page = new QWidget(&top); // without a window of its own, as the grid's page
    page->setGeometry(0, 0, 400, 240);
    auto *cell = new QWidget(page);
    cell->setAttribute(Qt::WA_DontCreateNativeAncestors);
    cell->setAttribute(Qt::WA_NativeWindow);
    cell->setGeometry(40, 30, 320, 180);
    auto *badge = new OpaqueBadge(&top);
    badge->setGeometry(300, 40, 50, 20);
    badge->setMask(QRegion(0, 0, 20, 20) + QRegion(30, 0, 20, 20)); // two "glyphs", a gap between
    top.show();
    ASSERT_TRUE(WaitFor([&] { return top.isVisible() && cell->isVisible(); }, 5000));
    struct Closer {
        int32_t port;
        ~Closer() { Tessor_CloseStream(port); }
    } closer{port};
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Play(port, uint32_t(cell->winId())));
    Feed(port, Wrapped(kSmall, false), 4096);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 20; }, 20000)) << Stats(port).painted;
    const TessorLiveStats l = LiveStats(port);
    EXPECT_EQ(l.copiedConversions, 0u) << "of " << l.conversions << " conversions";
    // what the window's memory holds (the offscreen screen grabs it)
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(top.winId()).toImage();
    ASSERT_EQ(shot.size(), QSize(400, 240));
    const QRgb magenta = qRgb(255, 0, 255);
    for (const QPoint p : {QPoint(301, 41), QPoint(318, 58), QPoint(331, 41), QPoint(348, 58)})
        EXPECT_EQ(shot.pixel(p) & 0xffffff, magenta & 0xffffff) << "the badge at " << p.x() << "," << p.y();
    QSet<QRgb> picture; // the gap between the badge's two parts and the rest of the window
    for (int y = 40; y < 60; ++y)
        for (int x = 321; x < 329; ++x) picture.insert(shot.pixel(x, y));
    EXPECT_FALSE(picture.contains(magenta)) << "the picture shows in the badge's gap";
    EXPECT_NE(shot.pixel(100, 100) & 0xffffff, magenta & 0xffffff);
}

// A live window decodes only what it shows. While it keeps up, every picture is decoded and
// shown; while it shows nothing (its GUI thread is busy), its port does not decode and replace:
// it waits for the window, falls behind and decodes key frames only; once the window paints
// again, every picture again. (A burst of pictures that came in together is decoded whole, as
// the other tests here feed it: the newest is shown.) The window is painted by the GUI thread.
TEST_F(LiveTest, ALiveWindowThatShowsNothingGetsOnlyKeyFramesDecoded)
{
    const std::vector<uint8_t> &data = Wrapped(kSmall, false);
    const uint64_t total = VideoFrames(data);
    ASSERT_EQ(total, 75u); // key frames at 0, 25 and 50
    Painted painted;
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME));
    ASSERT_TRUE(Tessor_SetPaintedHook(port, &OnPainted, &painted));
    painted.port = port;
    ASSERT_TRUE(Tessor_RegisterDrawFun(port, &DrawNothing, nullptr));
    ASSERT_TRUE(Tessor_Play(port, uint32_t(widget->winId())));
    auto seen = [&] { return Stats(port).decoded + LiveStats(port).skippedPictures; };
    const std::vector<size_t> starts = PictureStarts(data); // one is fed at a time
    ASSERT_EQ(starts.size(), total);
    // Pictures of this phase that reached their end: painted, replaced or dropped unseen, or
    // not decoded.
    auto ended = [&](const TessorStats &from, uint64_t skippedFrom) {
        const TessorStats s = Stats(port);
        return (s.painted - from.painted) + (s.notShown - from.notShown) + (s.dropped - from.dropped) +
               (LiveStats(port).skippedPictures - skippedFrom);
    };
    // the stream in real time, a picture's worth of bytes every 40 ms, the GUI thread painting
    // or not (then nothing is taken from the port's surface). While it paints, the window keeps
    // up because the test holds it so: a picture comes only once the one before it has reached
    // its end, so a GUI thread that a loaded machine deschedules for a while is not a window
    // behind.
    auto paced = [&](uint64_t until, bool painting) {
        std::atomic<bool> done{false};
        const TessorStats from = Stats(port);
        const uint64_t skippedFrom = LiveStats(port).skippedPictures;
        std::thread feeder([&] {
            for (size_t i = 0; i < starts.size(); ++i) {
                if (painting) {
                    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (ended(from, skippedFrom) < i && std::chrono::steady_clock::now() < give)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                const size_t end = i + 1 < starts.size() ? starts[i + 1] : data.size();
                Tessor_InputData(port, const_cast<uint8_t *>(data.data() + starts[i]), int32_t(end - starts[i]));
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            done = true;
        });
        bool all;
        if (painting) {
            all = WaitFor([&] { return done.load() && seen() >= until; }, 60000);
        } else {
            const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!(done.load() && seen() >= until) && std::chrono::steady_clock::now() < give)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            all = seen() >= until;
        }
        feeder.join();
        // the last picture is painted: none waits for the window
        if (painting) all = WaitFor([&] { return Tessor_GetBufferValue(port, TESSOR_BUF_DISPLAY) == 0; }, 30000) && all;
        return all;
    };

    struct Phase {
        const char *what;
        bool painting;
    } phases[] = {{"the window keeps up", true}, {"the window shows nothing", false}, {"it keeps up again", true}};
    uint64_t fed = 0;
    for (const Phase &ph : phases) {
        SCOPED_TRACE(ph.what);
        // a picture the window has not shown yet is painted first
        if (ph.painting)
            ASSERT_TRUE(WaitFor([&] { return Tessor_GetBufferValue(port, TESSOR_BUF_DISPLAY) == 0; }, 30000));
        const TessorStats before = Stats(port);
        const TessorLiveStats liveBefore = LiveStats(port);
        fed += total;
        ASSERT_TRUE(paced(fed, ph.painting)) << seen() << " of " << fed;
        const TessorStats s = Stats(port);
        const uint64_t decoded = s.decoded - before.decoded;
        const uint64_t replaced = s.notShown - before.notShown;
        const uint64_t skipped = LiveStats(port).skippedPictures - liveBefore.skippedPictures;
        EXPECT_EQ(decoded + skipped, total);
        if (ph.painting) {
            // every picture, or all but a stretch up to a key frame when the port itself was
            // starved past the lag limit
            EXPECT_GE(decoded, total - 25) << "skipped " << skipped;
            EXPECT_LE(replaced * 10, decoded) << "decoded but replaced unseen";
            EXPECT_GE(s.painted - before.painted + 1, decoded - replaced);
        } else {
            EXPECT_LE(decoded, 3u) << "the key frames at most; replaced " << replaced;
        }
    }
    ASSERT_TRUE(Tessor_Stop(port));
}

// A live port starved of CPU once (one decode takes 0.3 s) while its window keeps up: the pictures
// that came meanwhile are decoded as the port catches up (they are well within the lag limit),
// not skipped to the next key frame as if the window were behind: the window's time to take a
// picture counts from when it was handed the picture. The stream goes on once the window has
// shown its first picture (the window's first paint, which makes its converter, may take long on
// a starved machine: that is a window behind, which this case is not about).
std::atomic<int> g_decodes{0};
void OneSlowDecode(int32_t, void *)
{
    if (g_decodes.fetch_add(1) == 5) std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(LiveTest, ALivePortStarvedOnceWhileItsWindowKeepsUpSkipsNothing)
{
    const std::vector<uint8_t> &data = Wrapped(kSmall, false);
    const std::vector<size_t> starts = PictureStarts(data);
    ASSERT_EQ(starts.size(), 75u);
    const size_t pictures = 20; // within the first key frame's run (key frames at 0, 25, 50)
    g_decodes = 0;
    Painted painted;
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME));
    ASSERT_TRUE(Tessor_SetDecodeHook(port, &OneSlowDecode, nullptr));
    ASSERT_TRUE(Tessor_SetPaintedHook(port, &OnPainted, &painted));
    painted.port = port;
    ASSERT_TRUE(Tessor_RegisterDrawFun(port, &DrawNothing, nullptr)); // the GUI thread paints each
    ASSERT_TRUE(Tessor_Play(port, uint32_t(widget->winId())));
    std::atomic<bool> done{false};
    std::atomic<bool> firstShown{false};
    std::thread feeder([&] { // in real time: a picture every 40 ms, after the first is shown
        for (size_t i = 0; i < pictures; ++i) {
            Tessor_InputData(port, const_cast<uint8_t *>(data.data() + starts[i]), int32_t(starts[i + 1] - starts[i]));
            if (i == 0) {
                const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (Stats(port).painted < 1 && std::chrono::steady_clock::now() < give)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                firstShown = Stats(port).painted >= 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        done = true;
    });
    auto seen = [&] { return Stats(port).decoded + LiveStats(port).skippedPictures; };
    const bool all = WaitFor([&] { return done.load() && seen() >= pictures; }, 30000);
    feeder.join();
    ASSERT_TRUE(firstShown.load()) << "the first picture is shown";
    ASSERT_TRUE(all) << seen();
    EXPECT_GT(g_decodes.load(), 5) << "the slow decode came";
    EXPECT_EQ(LiveStats(port).skippedPictures, 0u);
    EXPECT_EQ(Stats(port).decoded, pictures);
    ASSERT_TRUE(Tessor_Stop(port));
}

// A port decodes for the most visible of the windows it feeds. A further window (an alarm video
// window showing the channel of a live window) shares the port's decoding; while the port's own
// window is hidden (its page is not in front) the further window shown gets every picture, not
// the key frames a window that shows nothing gets. Windows all hidden still get key frames only.
// Pictures are counted as painted: each window has a child widget (which keeps its pictures on
// the paint path), painted with the window for each new picture. A further window not found yet
// is not waited for: one that opens beside a hidden window is at full rate from its first picture.
// The stream comes in real time and is judged in pictures: a window shown is fed until it has
// painted 50 pictures, for 20 key-frame stretches at most (500 pictures), in which a port
// following a hidden window decodes its 20 key frames and a few more; a starved machine decodes
// fewer than all of the pictures, but far more than the key frames.
namespace {
class PaintCounter : public QWidget
{
public:
    explicit PaintCounter(QWidget *parent) : QWidget(parent) { setGeometry(0, 0, 8, 8); }
    std::atomic<int> paints{0};

protected:
    void paintEvent(QPaintEvent *) override { paints++; }
};
} // namespace

TEST_F(LiveTest, APortDecodesForTheMostVisibleOfTheWindowsItFeeds)
{
    const std::vector<uint8_t> &data = Wrapped(kSmall, false);
    const std::vector<size_t> starts = PictureStarts(data);
    ASSERT_EQ(starts.size(), 75u); // key frames at 0, 25 and 50
    constexpr int kShownPictures = 50;
    constexpr size_t kMostFed = 20 * 25;
    const struct Case {
        const char *what;
        bool ownShown, furtherShown;
    } cases[] = {
        {"its own window hidden, the further one shown", false, true},
        {"its own window shown, the further one hidden", true, false},
        {"both hidden", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool anyShown = c.ownShown || c.furtherShown;
        auto *ownCounter = new PaintCounter(widget);
        ownCounter->show();
        widget->setVisible(c.ownShown);
        QWidget further;
        further.resize(320, 180);
        further.setAttribute(Qt::WA_NativeWindow);
        auto *furtherCounter = new PaintCounter(&further);
        further.setVisible(c.furtherShown);
        const uint32_t furtherId = uint32_t(further.winId());
        ASSERT_NE(furtherId, 0u);
        // the shows' first paints, before the count
        ASSERT_TRUE(WaitFor(
            [&] {
                return (!c.ownShown || ownCounter->paints.load() > 0)
                    && (!c.furtherShown || furtherCounter->paints.load() > 0);
            },
            30000));
        const int ownBefore = ownCounter->paints.load(), furtherBefore = furtherCounter->paints.load();
        PaintCounter *shownCounter = c.ownShown ? ownCounter : furtherCounter;
        const int shownBefore = c.ownShown ? ownBefore : furtherBefore;

        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
        ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME));
        ASSERT_TRUE(Tessor_Play(port, uint32_t(widget->winId())));
        ASSERT_TRUE(Tessor_SetDisplayRegion(port, 1, nullptr, furtherId, 1));
        // In real time, a picture every 40 ms, the fixture again from its start: with a window
        // shown until it has painted its pictures (or the most is fed), with all hidden once.
        const size_t most = anyShown ? kMostFed : starts.size();
        std::atomic<size_t> fed{0};
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            for (size_t n = 0; n < most && !stop.load(); ++n) {
                const size_t i = n % starts.size();
                const size_t end = i + 1 < starts.size() ? starts[i + 1] : data.size();
                Tessor_InputData(port, const_cast<uint8_t *>(data.data() + starts[i]), int32_t(end - starts[i]));
                fed = n + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        });
        auto seen = [&] { return Stats(port).decoded + LiveStats(port).skippedPictures; };
        auto allSeen = [&] { return fed.load() == most && seen() >= most; };
        auto shownEnough = [&] {
            return anyShown && shownCounter->paints.load() - shownBefore >= kShownPictures
                && Stats(port).decoded >= uint64_t(kShownPictures);
        };
        const bool over = WaitFor([&] { return shownEnough() || allSeen(); }, 180000);
        const bool judged = anyShown ? shownEnough() : over;
        stop = true;
        feeder.join();
        const uint64_t decoded = Stats(port).decoded;
        const uint64_t seenAll = seen();
        const size_t fedAll = fed.load();
        const int ownPaints = ownCounter->paints.load() - ownBefore;
        const int furtherPaints = furtherCounter->paints.load() - furtherBefore;
        ASSERT_TRUE(Tessor_Stop(port));
        ASSERT_TRUE(Tessor_CloseStream(port));
        if (anyShown) {
            EXPECT_TRUE(judged) << "decoded " << decoded << " of " << fedAll << " fed (" << (fedAll + 24) / 25
                                << " key frames); painted " << (c.ownShown ? ownPaints : furtherPaints)
                                << " in the shown window";
        } else {
            ASSERT_TRUE(judged) << seenAll << " of " << most << " decoded or skipped";
            // the key frames, and the first pictures before the further window was found (it is
            // looked for on the GUI thread at its first picture; until then it may be shown)
            EXPECT_LE(decoded, 10u) << "of 75: the key frames and a few at most";
        }
        EXPECT_EQ(c.ownShown ? 0 : ownPaints, 0) << "the hidden own window paints nothing";
        EXPECT_EQ(c.furtherShown ? 0 : furtherPaints, 0) << "the hidden further window paints nothing";
        delete ownCounter;
        widget->show();
    }
}

// A window that cannot paint for a while (its GUI thread is busy) gets no conversions meanwhile:
// the pictures decoded in between replace each other unconverted, and the newest is converted
// when the window paints. Nothing is converted that is not painted. (The pictures go through
// the paint.)
TEST_F(LiveTest, NothingIsConvertedWhileTheWindowDoesNotPaint)
{
    Painted painted;
    Open(PLAYAPI_STREAM_FILE, &painted, true); // paced: a picture every 40 ms
    std::thread feeder([&] { Feed(port, Wrapped(kSmall, false), 4096, false); });
    ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 5; }, 20000));
    const TessorStats before = Stats(port);
    const TessorLiveStats liveBefore = LiveStats(port);
    // The GUI thread paints nothing until a good many pictures have been decoded meanwhile (a
    // loaded machine may take longer than the stream's 40 ms a picture).
    for (int waited = 0; waited < 60000 && Stats(port).decoded - before.decoded < 10; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const TessorStats blocked = Stats(port);
    const TessorLiveStats liveBlocked = LiveStats(port);
    EXPECT_GE(blocked.decoded - before.decoded, 10u);
    EXPECT_EQ(liveBlocked.conversions, liveBefore.conversions) << "converted while the window could not paint";
    EXPECT_EQ(blocked.handedToWindow, before.handedToWindow);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).painted > blocked.painted; }, 5000));
    feeder.join();
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 75; }, 60000));
    // the last picture is painted: none waits for the window
    ASSERT_TRUE(WaitFor([&] { return Tessor_GetBufferValue(port, TESSOR_BUF_DISPLAY) == 0; }, 30000));
    const TessorStats s = Stats(port);
    EXPECT_EQ(s.dropped, 0u) << "converted but not painted";
    EXPECT_EQ(s.handedToWindow, s.painted);
    EXPECT_GE(s.notShown, 10u) << "replaced unconverted while the window was busy";
}

// However many ports decode, at most two pictures per core are decoded at once: the others'
// threads wait their turn instead of competing for the cores and the GUI thread. A decoder held
// up on every core (here a slow hook; on a busy machine one preempted by another program) leaves
// a turn for each core to the others.
TEST_F(LiveTest, AtMostTwoPicturesPerCoreAreDecodedAtOnce)
{
    const int cores = CoresOfProcess();
    ASSERT_GT(cores, 0) << "the cores of the process are read";
    const int turns = DecodingTurns();
    const int ports = 2 * turns + 2;
    static std::atomic<int> running{0}, most{0};
    running = 0;
    most = 0;
    auto hook = [](int32_t, void *) {
        const int now = running.fetch_add(1) + 1;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // a slow decoder
        running.fetch_sub(1);
    };
    const std::vector<uint8_t> &data = Wrapped(kSmall, false);
    for (int i = 0; i < ports; ++i) {
        const int32_t p = 40 + i;
        ASSERT_TRUE(Tessor_OpenStream(p, nullptr, 0, 4 << 20));
        ASSERT_TRUE(Tessor_SetStreamOpenMode(p, PLAYAPI_STREAM_FILE)); // keeps every picture
        ASSERT_TRUE(Tessor_SetDecodeHook(p, hook, nullptr));
        ASSERT_TRUE(Tessor_Play(p, 0)); // decodes without a window
        Feed(p, data, 65536, false);
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            for (int i = 0; i < ports; ++i)
                if (Stats(40 + i).decoded < 15) return false;
            return true;
        },
        60000));
    for (int i = 0; i < ports; ++i) {
        Tessor_Stop(40 + i);
        Tessor_CloseStream(40 + i);
    }
    EXPECT_LE(most.load(), turns);
    EXPECT_GT(most.load(), cores) << "a decoder held up on every core stops the others";
    EXPECT_EQ(running.load(), 0);
}

namespace {
// Context switches of every thread of this process so far.
uint64_t ContextSwitches()
{
    uint64_t n = 0;
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + tid + "/status");
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toULongLong();
    }
    return n;
}
} // namespace

// A live port waiting for its next block sleeps until the block comes (no timed wake-ups, which
// cost every port four a picture at 25 pictures a second), and wakes for it at once.
TEST_F(LiveTest, WaitingPortsSleepUntilTheirNextBlock)
{
    constexpr int kPorts = 8;
    for (int i = 0; i < kPorts; ++i) {
        ASSERT_TRUE(Tessor_OpenStream(60 + i, nullptr, 0, 4 << 20));
        ASSERT_TRUE(Tessor_SetStreamOpenMode(60 + i, PLAYAPI_STREAM_REALTIME));
        ASSERT_TRUE(Tessor_Play(60 + i, 0)); // decodes without a window
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t before = ContextSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t idle = ContextSwitches() - before;
    EXPECT_LT(idle, uint64_t(10 * kPorts)) << "context switches in a second of " << kPorts << " waiting ports";

    const std::vector<uint8_t> &data = Wrapped(kSmall, false);
    std::vector<std::thread> feeders;
    for (int i = 0; i < kPorts; ++i) feeders.emplace_back([&, i] { Feed(60 + i, data, 4096, false); });
    for (auto &f : feeders) f.join();
    EXPECT_TRUE(WaitFor(
        [&] {
            for (int i = 0; i < kPorts; ++i)
                if (Stats(60 + i).decoded + LiveStats(60 + i).skippedPictures < 75) return false;
            return true;
        },
        30000))
        << "every block fed is decoded (or skipped, a live port behind)";
    for (int i = 0; i < kPorts; ++i) {
        Tessor_Stop(60 + i);
        Tessor_CloseStream(60 + i);
    }
}

namespace {
// Data of a painted hook that is freed as soon as the hook is unset: a call after that reads
// freed memory (AddressSanitizer stops there) and, before it does, is counted.
struct HookData {
    std::atomic<int> calls{0};
    std::vector<int64_t> paintedUs = std::vector<int64_t>(256);
};
std::atomic<HookData *> g_givenUp{nullptr};
std::atomic<int> g_lateCalls{0};
void CountPaint(int32_t, int64_t, int64_t paintedUs, void *user)
{
    auto *d = static_cast<HookData *>(user);
    if (d == g_givenUp.load()) g_lateCalls++;
    const int n = d->calls++;
    d->paintedUs[size_t(n) % d->paintedUs.size()] = paintedUs;
}
} // namespace

// Once the painted hook is unset, or its port stopped, the hook is never called again: its data
// may be freed at once. Pictures are written by the port's own thread here (the hook runs there),
// a big window's worth each, one every 20 ms: the hook is unset at every point of that cycle.
TEST_F(LiveTest, APaintedHookIsNeverCalledOnceUnsetOrItsPortStopped)
{
    widget->resize(2560, 1440); // a long conversion before each call of the hook
    ASSERT_TRUE(WaitFor([&] { return widget->size() == QSize(2560, 1440); }, 2000));
    g_lateCalls = 0;
    g_givenUp = nullptr;
    auto *data = new HookData;
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Fast(port)); // twice the speed: more pictures than the window shows
    ASSERT_TRUE(Tessor_SetPaintedHook(port, &CountPaint, data));
    ASSERT_TRUE(Tessor_Play(port, uint32_t(widget->winId())));
    const std::vector<uint8_t> &one = Wrapped(kSmall, false);
    struct Feeder {
        std::atomic<bool> on{true};
        std::thread thread;
        ~Feeder()
        {
            on = false;
            if (thread.joinable()) thread.join();
        }
    } feeder;
    feeder.thread = std::thread([&] { // the fixture over and over, as long as the test runs
        for (size_t off = 0; feeder.on.load();) {
            const size_t n = std::min<size_t>(4096, one.size() - off);
            if (!Tessor_InputData(port, const_cast<uint8_t *>(one.data() + off), int32_t(n))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            off = (off + n) % one.size();
        }
    });
    // Each round waits for two calls of its hook while the port goes on decoding (a long
    // conversion on a starved machine is slower, not stopped); a port that stands still for 10 s
    // fails.
    auto twoCalls = [&] {
        return WaitWhileMoving([&] { return data->calls.load() >= 2; },
                               [&] { return int64_t(Stats(port).decoded + Stats(port).painted); }, 10000, 120000);
    };
    int rounds = 0;
    for (int i = 0; i < 40; ++i) {
        if (!twoCalls()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 40))); // 0 to 20 ms
        auto *next = new HookData; // allocated before `data` is freed: never at its address
        ASSERT_TRUE(Tessor_SetPaintedHook(port, nullptr, nullptr));
        g_givenUp = data;
        delete data;
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a call under way would come now
        data = next;
        ASSERT_TRUE(Tessor_SetPaintedHook(port, &CountPaint, data));
        ++rounds;
    }
    EXPECT_EQ(rounds, 40) << "pictures stopped coming";
    // the port's stop likewise
    EXPECT_TRUE(twoCalls());
    ASSERT_TRUE(Tessor_Stop(port));
    g_givenUp = data;
    delete data;
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(g_lateCalls.load(), 0) << "calls of a hook after it was unset or its port stopped";
    g_givenUp = nullptr;
}

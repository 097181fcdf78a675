// A port shows its pictures from its own thread, without a paint of the widget: on a real X
// display it puts them into a native window that nothing else draws into; without a window
// system (offscreen) it writes them into the widget's rectangle of its top-level's backing
// store. Whatever Qt must draw over the pictures (a widget raised over the window, a draw
// callback) makes them go through the paint again, and the screen shows what the user must see
// in every case: read back from the X server or the backing store, not from the widgets. The
// same cases run on both platforms.
#include "TessorTestUtil.h"
#include "tests/core/ScreenshotCheck.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

using namespace tessortest;

namespace {

const Fixture kSmall{"h264_360p25.h264", privframe::EsCodec::H264, 640, 360};
const QColor kTopColour(0x20, 0x20, 0x20);
const QColor kCellColour(0x30, 0x60, 0xa0);
const QColor kOverColour(0x80, 0x40, 0x10); // in none of the fixture's pictures

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Painted over whatever lies under it, as the client's floating title over a grid cell: a widget
// Qt does not take as opaque (no background fill of its own) is drawn over the picture.
struct OverWidget : QWidget {
    using QWidget::QWidget;
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kOverColour); }
};

std::atomic<int> g_draws{0};
void DrawMark(int32_t, void *painter, void *)
{
    g_draws++;
    static_cast<QPainter *>(painter)->fillRect(QRect(0, 0, 40, 40), Qt::white);
}

QImage Grab(const QRect &globalRect)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, globalRect.x(), globalRect.y(), globalRect.width(), globalRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int DistinctColours(const QImage &img)
{
    return ScreenshotCheck::DistinctColours(img, img.rect());
}

// Share of the pixels within a few steps of `c`.
double ShareOf(const QImage &img, const QColor &c)
{
    return double(ScreenshotCheck::CountNear(img, img.rect(), c, 6)) / (img.width() * img.height());
}

// Share of the pixels of two images of one size that agree within a few steps.
double Agreement(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) <= 6 && qAbs(qGreen(p) - qGreen(q)) <= 6 && qAbs(qBlue(p) - qBlue(q)) <= 6) ++n;
        }
    return double(n) / (a.width() * a.height());
}

void Fill(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// A top-level window with one cell: an alien-parented widget with a native window of its own,
// as a grid cell of the client's main window is.
struct DirectPutTest : ::testing::Test {
    static void SetUpTestSuite() { App(); }
    void SetUp() override
    {
        const QString platform = QGuiApplication::platformName();
        ASSERT_TRUE(platform == QStringLiteral("xcb") || platform == QStringLiteral("offscreen")) << platform.toStdString();
        top = std::make_unique<QWidget>();
        Fill(top.get(), kTopColour);
        top->setGeometry(30, 30, 400, 260);
        auto *page = new QWidget(top.get()); // alien, as the client's pages are
        page->setGeometry(0, 0, 400, 260);
        cell = new QWidget(page);
        Fill(cell, kCellColour);
        cell->setGeometry(20, 20, 320, 180);
        cell->setAttribute(Qt::WA_DontCreateNativeAncestors);
        // over the cell, beside its page: Qt paints it into the cell's window (a floating title)
        over = new OverWidget(top.get());
        over->setGeometry(20, 20, 320, 24);
        over->hide();
        top->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top.get()));
        ASSERT_NE(cell->winId(), WId(0));
        g_draws = 0;
    }
    void TearDown() override
    {
        Tessor_CloseStream(port);
        top.reset();
        QCoreApplication::processEvents();
    }
    // Plays the fixture in the cell at its own pace (75 pictures in 3 s) and waits for the
    // first pictures; the paint counter is on the cell from then on.
    void Play()
    {
        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
        ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
        ASSERT_TRUE(Tessor_Play(port, uint32_t(cell->winId())));
        Feed(port, Wrapped(kSmall, false), 4096);
        ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 5; }, 30000));
        cell->installEventFilter(&counter); // after the player's: sees the paints it takes
    }
    // Waits until `n` more pictures were painted, feeding the fixture again whenever the port is
    // about to run out (a starved port skips pictures, so one copy may end before `n` are
    // painted). A stopped window fails after 30 s, naming how many were painted.
    ::testing::AssertionResult FedOver(uint64_t n)
    {
        const uint64_t from = Stats(port).painted;
        if (WaitFor(
                [&] {
                    KeepFed(port, Wrapped(kSmall, false));
                    return Stats(port).painted >= from + n;
                },
                30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pictures painted: " << Stats(port).painted - from;
    }
    // The paints of the widget while `n` more pictures are painted (fed as above).
    int PaintsOver(uint64_t n)
    {
        counter.paints = 0;
        EXPECT_TRUE(FedOver(n));
        return counter.paints;
    }
    // Lets `n` more pictures be painted (fed as above), so that what a change of the window set
    // off is painted before a count starts.
    void SettleOver(uint64_t n) { ASSERT_TRUE(FedOver(n)); }
    QRect CellOnScreen() const { return QRect(cell->mapToGlobal(QPoint(0, 0)), cell->size()); }
    // The window was deleted just before this, while its port plays on: the port goes on decoding
    // (fed as needed) and puts at most one more picture, judged over the next 25 pictures it
    // decodes, however long a slow machine takes for them. Puts stop as the widget goes, not at
    // the player's next look at the window (every half second: a dozen pictures at 25 a second).
    void ExpectNoPutsOnceGone()
    {
        const TessorStats gone = Stats(port);
        const bool decodedOn = WaitFor(
            [&] {
                KeepFed(port, Wrapped(kSmall, false));
                return Stats(port).decoded >= gone.decoded + 25;
            },
            60000);
        const TessorStats s = Stats(port);
        EXPECT_TRUE(decodedOn) << "the port decodes on: " << s.decoded - gone.decoded << " pictures";
        EXPECT_LE(s.painted, gone.painted + 1)
            << s.painted - gone.painted << " pictures put into a window that is gone, of " << s.decoded - gone.decoded
            << " decoded since it went";
        EXPECT_TRUE(Tessor_Stop(port));
    }

    std::unique_ptr<QWidget> top;
    QWidget *cell = nullptr;
    QWidget *over = nullptr;
    PaintCounter counter;
    int32_t port = 21;
};

} // namespace

TEST_F(DirectPutTest, PicturesReachTheScreenWithoutAPaintOfTheWidget)
{
    Play();
    EXPECT_LE(PaintsOver(20), 2);
    const QImage shot = Grab(CellOnScreen());
    EXPECT_GT(DistinctColours(shot), 200) << "the picture is on the screen";
    EXPECT_LT(ShareOf(shot, kCellColour), 0.05);
    TessorLiveStats live{};
    ASSERT_TRUE(Tessor_GetLiveStats(port, &live));
    EXPECT_EQ(live.copiedConversions, 0u);
}

// A window of its own (a top-level widget) is put into the same way.
TEST_F(DirectPutTest, ATopLevelWindowGetsItsPicturesWithoutAPaintToo)
{
    QWidget window;
    Fill(&window, kCellColour);
    window.setGeometry(450, 40, 320, 180);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_Play(port, uint32_t(window.winId())));
    Feed(port, Wrapped(kSmall, false), 4096);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 5; }, 30000));
    window.installEventFilter(&counter);
    EXPECT_LE(PaintsOver(20), 2);
    EXPECT_GT(DistinctColours(Grab(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()))), 200);
    Tessor_Stop(port);
    window.removeEventFilter(&counter);
}

TEST_F(DirectPutTest, AWidgetRaisedOverTheWindowStaysOnScreenAndPicturesGoThroughThePaint)
{
    Play();
    over->show();
    over->raise();
    ASSERT_EQ(over->internalWinId(), WId(0)) << "no window of its own";
    EXPECT_GE(PaintsOver(15), 12) << "each picture is painted, with the widget over it";
    const QRect overOnScreen(over->mapToGlobal(QPoint(0, 0)), over->size());
    EXPECT_GT(ShareOf(Grab(overOnScreen), kOverColour), 0.95);
    EXPECT_GT(DistinctColours(Grab(CellOnScreen().adjusted(0, 30, 0, 0))), 200);

    over->hide();
    SettleOver(3);
    EXPECT_LE(PaintsOver(15), 2) << "put into the window again once nothing lies over it";
    EXPECT_LT(ShareOf(Grab(overOnScreen), kOverColour), 0.05);
}

TEST_F(DirectPutTest, ADrawCallbackDrawsOverEveryPicture)
{
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
    ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
    ASSERT_TRUE(Tessor_RegisterDrawFun(port, &DrawMark, nullptr));
    ASSERT_TRUE(Tessor_Play(port, uint32_t(cell->winId())));
    Feed(port, Wrapped(kSmall, false), 4096);
    ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= 5; }, 10000));
    const int draws = g_draws.load();
    const uint64_t painted = Stats(port).painted;
    ASSERT_TRUE(WaitFor([&] { return Stats(port).painted >= painted + 15; }, 10000));
    EXPECT_GE(g_draws.load() - draws, 15);
    const QImage shot = Grab(CellOnScreen());
    EXPECT_GT(ShareOf(shot.copy(0, 0, 40, 40), Qt::white), 0.95) << "the mark is on every picture";
    EXPECT_GT(DistinctColours(shot.copy(40, 40, 280, 140)), 200);
}

TEST_F(DirectPutTest, AnUncoveredWindowShowsItsNewestPictureAgain)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "without a window system no window covers another's pixels";
    Play();
    // the stream ends: the last picture stays (two grabs agree)
    ASSERT_TRUE(WaitFor([&] { return Stats(port).decoded >= 75; }, 60000));
    QImage before = Grab(CellOnScreen());
    ASSERT_TRUE(WaitFor(
        [&] {
            WaitFor([] { return false; }, 100);
            const QImage again = Grab(CellOnScreen());
            const bool still = Agreement(again, before) > 0.999;
            before = again;
            return still;
        },
        30000));
    ASSERT_GT(DistinctColours(before), 200);

    QWidget cover(nullptr, Qt::FramelessWindowHint);
    Fill(&cover, Qt::green);
    cover.setGeometry(CellOnScreen().adjusted(-10, -10, 10, 10));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    ASSERT_TRUE(WaitFor([&] { return ShareOf(Grab(CellOnScreen()), Qt::green) > 0.95; }, 10000));
    cover.hide();
    double agreement = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            agreement = Agreement(Grab(CellOnScreen()), before);
            return agreement > 0.98;
        },
        10000))
        << "the same last picture, not an older one: " << agreement;
}

TEST_F(DirectPutTest, AStoppedPortGivesTheWidgetItsOwnPaintingBack)
{
    Play();
    PaintsOver(10);
    ASSERT_LT(ShareOf(Grab(CellOnScreen()), kCellColour), 0.05);
    ASSERT_TRUE(Tessor_Stop(port));
    EXPECT_TRUE(WaitFor([&] { return ShareOf(Grab(CellOnScreen()), kCellColour) > 0.95; }, 10000));
}

TEST_F(DirectPutTest, AWindowDestroyedWhilePlayingIsNoLongerPutInto)
{
    Play();
    PaintsOver(5);
    delete cell; // its native window goes with it, the port plays on
    cell = nullptr;
    ExpectNoPutsOnceGone();
}

// The top-level window resized while pictures are written: Qt makes its backing store anew (the
// cell alone keeps its place and size, so only the window's own resize tells), and the pictures
// go on, then at the cell's new size, in full, with nothing of the cell's own colour.
TEST_F(DirectPutTest, PicturesGoOnWhileTheWindowAndTheCellAreResized)
{
    Play();
    Feed(port, Wrapped(kSmall, false), 4096); // pictures for the whole test
    for (int i = 0; i < 6; ++i) {
        top->resize(i % 2 == 0 ? QSize(560, 380) : QSize(400, 260));
        SettleOver(2);
        const QImage a = Grab(CellOnScreen());
        // not written into the store Qt dropped: a later picture shows on screen
        QImage b;
        EXPECT_TRUE(WaitFor(
            [&] {
                KeepFed(port, Wrapped(kSmall, false));
                b = Grab(CellOnScreen());
                return DistinctColours(b) > 200 && Agreement(a, b) < 0.97;
            },
            20000))
            << "the picture goes on after resize " << i;
    }
    top->resize(560, 380);
    cell->parentWidget()->resize(560, 380);
    cell->resize(480, 300);
    SettleOver(3);
    EXPECT_LE(PaintsOver(15), 3) << "written past the paint again at the new size";
    const QImage shot = Grab(CellOnScreen());
    EXPECT_EQ(shot.size(), QSize(480, 300));
    EXPECT_GT(DistinctColours(shot), 200);
    EXPECT_LT(ShareOf(shot, kCellColour), 0.02);
}

// The cell moved within its window while pictures are written: they follow it, and where it
// was the window shows its own colour again, not a stale picture.
TEST_F(DirectPutTest, AMovedCellTakesItsPicturesAlong)
{
    Play();
    const QRect before = CellOnScreen();
    cell->move(60, 70);
    SettleOver(3);
    EXPECT_LE(PaintsOver(15), 3);
    const QRect after = CellOnScreen();
    ASSERT_NE(after, before);
    EXPECT_GT(DistinctColours(Grab(after)), 200);
    // the strip at the top of the old place that the cell no longer covers
    const QImage left = Grab(QRect(before.topLeft(), QSize(before.width(), after.top() - before.top())));
    EXPECT_GT(ShareOf(left, kTopColour), 0.95) << "nothing of the pictures is left where the cell was";
}

// The whole window, and its backing store with it, goes while the port plays on.
TEST_F(DirectPutTest, AWindowClosedAndDeletedWhilePlayingIsNoLongerWrittenTo)
{
    Play();
    PaintsOver(5);
    top.reset();
    cell = nullptr;
    over = nullptr;
    ExpectNoPutsOnceGone();
}

namespace {
// Each picture's decode: on a starved machine the port's thread now and then gets no CPU for a
// while, and then decodes the pictures due meanwhile at once.
std::atomic<int> g_decodes{0};
void StarvedDecode(int32_t, void *)
{
    if (g_decodes++ % 8 == 7) QThread::msleep(150);
}

// Pictures shown, as the painted hook notes them: those put by the port's own thread with the
// time each put began (the window's interval counts from it) and ended, those painted by the GUI
// thread, and when the last of either ended.
struct Puts {
    std::atomic<int> own{0};
    std::atomic<int> gui{0};
    std::atomic<int64_t> lastUs{0};
    std::mutex mutex;
    std::vector<int64_t> ownStartUs, ownUs;
};
void NotePut(int32_t port, int64_t, int64_t paintedUs, void *user)
{
    auto *p = static_cast<Puts *>(user);
    p->lastUs = paintedUs;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        p->gui++;
        return;
    }
    // the hook runs on the port's thread right after its put: the port's last put is this one
    TessorLiveStats l{};
    Tessor_GetLiveStats(port, &l);
    std::lock_guard<std::mutex> lock(p->mutex);
    p->ownStartUs.push_back(l.lastPutStartUs);
    p->ownUs.push_back(paintedUs);
    p->own++;
}

// The shortest time from the start of one put of the port's own thread to the start of the next,
// from the put `from` on (puts.mutex held), and where it is; the window shows at most one new
// picture every 20 ms, counted from the start of its last put, so every gap is 20 ms at least.
struct Gap {
    int64_t us = INT64_MAX;
    size_t at = 0;
};
Gap ShortestStartGap(const Puts &puts, size_t from)
{
    Gap g;
    for (size_t i = from + 1; i < puts.ownStartUs.size(); ++i)
        if (puts.ownStartUs[i] - puts.ownStartUs[i - 1] < g.us) g = Gap{puts.ownStartUs[i] - puts.ownStartUs[i - 1], i};
    return g;
}
} // namespace

// Pictures that come sooner than a window shows them (a burst after the port's thread was
// starved of CPU; fast playback) are held back on the port's own thread, the newest replacing
// the one waiting, and put when the window's interval ends: the GUI thread does not paint them,
// the window gets one picture at most every 20 ms (each gap between the starts of two puts), and
// every picture decoded is put or replaced (the last one too: it is not left waiting).
TEST_F(DirectPutTest, PicturesComingTooSoonAreHeldBackByThePortsThreadNotPainted)
{
    struct Case {
        const char *what;
        TessorDecodeHook decode;
        int faster; // doublings of the speed
    } cases[] = {{"a starved port", &StarvedDecode, 0}, {"fast playback", nullptr, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_decodes = 0;
        Puts puts;
        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
        ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
        ASSERT_TRUE(Tessor_SetDecodeHook(port, c.decode, nullptr));
        for (int i = 0; i < c.faster; ++i) ASSERT_TRUE(Tessor_Fast(port));
        ASSERT_TRUE(Tessor_SetPaintedHook(port, &NotePut, &puts));
        ASSERT_TRUE(Tessor_Play(port, uint32_t(cell->winId())));
        Feed(port, Wrapped(kSmall, false), 4096);
        // The first pictures bind the window (through the paint); the count begins once the
        // port's own thread puts them. Looked at on the GUI thread, so no paint is under way.
        ASSERT_TRUE(WaitFor([&] { return puts.own >= 1; }, 30000));
        const int guiBefore = puts.gui.load();
        const TessorStats from = Stats(port);
        const bool all = WaitFor(
            [&] {
                const TessorStats s = Stats(port);
                return s.decoded >= 75 && s.painted + s.notShown == s.decoded;
            },
            60000);
        const TessorStats s = Stats(port);
        // Stopped, no hook runs any more: a put after the count above is noted, not lost.
        ASSERT_TRUE(Tessor_Stop(port));
        EXPECT_TRUE(all) << "decoded " << s.decoded << ", shown " << s.painted << ", replaced " << s.notShown;
        EXPECT_EQ(s.decoded, 75u);
        EXPECT_EQ(s.painted + s.notShown, s.decoded) << "every picture shown or replaced, none left waiting";
        EXPECT_EQ(puts.gui.load(), guiBefore) << "pictures painted by the GUI thread once the port's thread puts them";
        EXPECT_EQ(uint64_t(puts.own.load() + puts.gui.load()), s.painted) << "nothing shown after every picture was";
        EXPECT_GT(s.notShown - from.notShown, 5u) << "pictures came sooner than the window shows them";
        std::lock_guard<std::mutex> lock(puts.mutex);
        EXPECT_GE(puts.ownStartUs.size(), 15u) << "pictures put by the port's own thread";
        const Gap gap = ShortestStartGap(puts, 0);
        EXPECT_GE(gap.us, 20000) << "us from the start of put " << gap.at - 1 << " to that of the next, of "
                                 << puts.ownStartUs.size();
        ASSERT_TRUE(Tessor_CloseStream(port));
    }
}

namespace {
// The fixture's pictures, one block each.
std::vector<std::vector<uint8_t>> PictureBlocks(const std::vector<uint8_t> &data)
{
    privframe::Parser parser;
    parser.Feed(data.data(), data.size());
    privframe::Frame f;
    std::vector<size_t> starts;
    while (parser.Next(f))
        if (f.kind != privframe::KIND_AUDIO) starts.push_back(size_t(parser.LastFrameOffset()));
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t from = i == 0 ? 0 : starts[i], to = i + 1 < starts.size() ? starts[i + 1] : data.size();
        blocks.emplace_back(data.begin() + long(from), data.begin() + long(to));
    }
    return blocks;
}

// A burst's decoding: the k-th picture decoded after the hook is set takes delaysMs[k].
struct Steps {
    std::atomic<int> k{0};
    std::vector<int> delaysMs;
};
void SteppedDecode(int32_t, void *user)
{
    auto *s = static_cast<Steps *>(user);
    const size_t k = size_t(s->k++);
    if (k < s->delaysMs.size() && s->delaysMs[k] > 0) QThread::msleep(unsigned(s->delaysMs[k]));
}

// Ports that take every decoding turn there is (two for each core the process may use) and keep
// them until the test releases them: the other ports' threads wait for their turn meanwhile. The
// one that takes the last turn feeds a block to another port as it takes it (`then`).
struct TurnTakers {
    int count = 0;
    std::mutex mutex;
    std::condition_variable cv;
    int inside = 0;
    bool released = false;
    std::vector<uint8_t> key; // a key picture for each to decode
    int32_t thenPort = -1;
    std::vector<uint8_t> then;
    static void Hook(int32_t, void *user)
    {
        auto *t = static_cast<TurnTakers *>(user);
        std::unique_lock<std::mutex> lock(t->mutex);
        if (++t->inside == t->count && t->thenPort >= 0)
            Tessor_InputData(t->thenPort, t->then.data(), int32_t(t->then.size()));
        t->cv.notify_all();
        t->cv.wait(lock, [t] { return t->released; });
    }
    void Open()
    {
        count = DecodingTurns();
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(Tessor_OpenStream(200 + i, nullptr, 0, 4 << 20));
            ASSERT_TRUE(Tessor_SetStreamOpenMode(200 + i, PLAYAPI_STREAM_REALTIME));
            ASSERT_TRUE(Tessor_SetDecodeHook(200 + i, &Hook, this));
            ASSERT_TRUE(Tessor_Play(200 + i, 0));
        }
    }
    // any thread: the turns of takers [from, to) taken when this returns true (a starved
    // machine may take long to run their threads: the deadline only ends a test that failed)
    bool Take(int from, int to)
    {
        for (int i = from; i < to; ++i)
            if (!Tessor_InputData(200 + i, key.data(), int32_t(key.size()))) return false;
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return inside == to; });
    }
    int Inside()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return inside;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
    ~TurnTakers()
    {
        Release();
        for (int i = 0; i < count; ++i) Tessor_CloseStream(200 + i);
    }
};

// Runs in the port's decode callback, after a picture is decoded and before it is shown: at the
// burst's second picture the last decoding turn is taken (the others were taken before the
// burst), so the thread waits for its turn to decode the third, which comes as that turn is taken.
struct TakeTurns {
    TurnTakers *takers = nullptr;
    std::atomic<int> pictures{0};
    std::atomic<int> taken{-1}; // 1 when the last turn was taken, 0 when that failed
};
void TakeLastTurnOnDecode(int32_t, const uint8_t *, int32_t, const PLAYAPI_FRAME_INFO *info, void *user)
{
    auto *t = static_cast<TakeTurns *>(user);
    if (info->type == PLAYAPI_FRAME_AUDIO16) return;
    if (t->pictures++ == 1) t->taken = t->takers->Take(t->takers->count - 1, t->takers->count) ? 1 : 0;
}

// Closes a port as the scope it was opened in is left, however: before what its callbacks use.
struct PortCloser {
    int32_t port;
    ~PortCloser() { Tessor_CloseStream(port); }
};
} // namespace

// A picture that comes less than 20 ms after the window's last put is held back and put when
// that interval ends, whatever the port's thread does then (a live port puts it before it decodes
// the next picture): none is replaced unseen. A burst of three pictures comes into a live window
// after a pause: the first is put at once, the second is held.
TEST_F(DirectPutTest, AHeldPictureIsPutWhenItsIntervalEnds)
{
    struct Case {
        const char *what;
        std::vector<int> delaysMs;   // decoding of the burst's pictures
        bool turnsTaken;             // at the second, every decoding turn is taken until released
        uint64_t shown, replaced;    // of the burst
    } cases[] = {
        // the third takes longer than the interval to decode: the held one is put before it
        {"a slow decode after the held picture", {0, 0, 60}, false, 3, 0},
        // the thread waits for its decoding turn past the interval's end
        {"waiting for a decoding turn", {0, 0, 0}, true, 3, 0},
        // the third is not decoded before the second is put: none is replaced unseen
        {"three pictures at once", {0, 0, 0}, false, 3, 0},
    };
    const std::vector<std::vector<uint8_t>> blocks = PictureBlocks(Wrapped(kSmall, false));
    ASSERT_GE(blocks.size(), 75u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Puts puts;
        Steps steps;
        TurnTakers takers;
        TakeTurns turns;
        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
        PortCloser closer{port};
        ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME));
        ASSERT_TRUE(Tessor_SetPaintedHook(port, &NotePut, &puts));
        ASSERT_TRUE(Tessor_Play(port, uint32_t(cell->winId())));
        // Live pictures at their pace, each once the one before was decoded or skipped (and 40 ms
        // after it at least), the fixture again from its start as long as needed, until the
        // port's own thread puts them, the last one fed was decoded (a port that fell behind
        // skips to its next key frame, and would skip the burst's pictures too) and every
        // picture decoded was put or replaced (a held one put late by a starved thread would
        // otherwise count as one of the burst's).
        size_t fed = 0;
        uint64_t skippedBefore = 0;
        QElapsedTimer sinceFed;
        auto skipped = [&] {
            TessorLiveStats l{};
            Tessor_GetLiveStats(port, &l);
            return l.skippedPictures;
        };
        const bool ready = WaitFor(
            [&] {
                const TessorStats s = Stats(port);
                const uint64_t sk = skipped();
                if (fed > 0) {
                    if (s.decoded + sk < fed) return false; // the last one is still on its way
                    if (sk == skippedBefore && puts.own >= 3 && s.painted + s.notShown == s.decoded) return true;
                    if (sinceFed.elapsed() < 40) return false;
                }
                const std::vector<uint8_t> &b = blocks[fed % blocks.size()];
                if (!Tessor_InputData(port, const_cast<uint8_t *>(b.data()), int32_t(b.size()))) return false;
                skippedBefore = sk;
                ++fed;
                sinceFed.restart();
                return false;
            },
            120000);
        ASSERT_TRUE(ready) << fed << " pictures fed, " << puts.own.load() << " put by the port's thread, "
                           << Stats(port).decoded << " decoded, " << skipped() << " skipped";
        auto burstBlock = [&](size_t k) -> const std::vector<uint8_t> & { return blocks[(fed + k) % blocks.size()]; };

        steps.delaysMs = c.delaysMs;
        ASSERT_TRUE(Tessor_SetDecodeHook(port, &SteppedDecode, &steps));
        if (c.turnsTaken) {
            takers.key = blocks[0];
            takers.thenPort = port;
            takers.then = burstBlock(2);
            takers.Open();
            ASSERT_TRUE(takers.Take(0, takers.count - 1)) << "every decoding turn but one taken";
            turns.takers = &takers;
            ASSERT_TRUE(Tessor_SetDisplayCallBack(port, &TakeLastTurnOnDecode, &turns));
        }
        // the burst comes once the last put's interval is over: its first picture is put at once
        ASSERT_TRUE(WaitFor([&] { return Tessor_NowUs() >= puts.lastUs.load() + 20000; }, 10000));
        const TessorStats from = Stats(port);
        std::vector<uint8_t> burst;
        for (size_t k = 0; k < (c.turnsTaken ? 2u : 3u); ++k) burst.insert(burst.end(), burstBlock(k).begin(), burstBlock(k).end());
        ASSERT_TRUE(Tessor_InputData(port, burst.data(), int32_t(burst.size())));
        if (c.turnsTaken) {
            // The last turn is taken at the second picture and the third waits for one, as long as
            // the takers hold theirs: the held picture is put meanwhile.
            const bool waiting = WaitFor([&] { return turns.taken.load() >= 0; }, 120000);
            const bool putMeanwhile = WaitFor([&] { return Stats(port).painted >= from.painted + 2; }, 30000);
            EXPECT_TRUE(waiting && turns.taken.load() == 1) << "every decoding turn was taken";
            EXPECT_EQ(Stats(port).decoded, from.decoded + 2) << "the third waits for its turn";
            EXPECT_TRUE(putMeanwhile) << "held picture put while the port's thread waited for its turn";
            takers.Release();
        }
        const bool all = WaitFor(
            [&] {
                const TessorStats s = Stats(port);
                return s.decoded == from.decoded + 3 && s.painted + s.notShown == from.painted + from.notShown + 3;
            },
            60000);
        const TessorStats s = Stats(port);
        EXPECT_TRUE(all) << "decoded " << s.decoded - from.decoded;
        EXPECT_EQ(s.painted - from.painted, c.shown) << "pictures of the burst shown";
        EXPECT_EQ(s.notShown - from.notShown, c.replaced) << "pictures of the burst replaced";
        ASSERT_TRUE(Tessor_CloseStream(port));
    }
}

// Fast playback shows a picture every 20 ms, the most a window shows: the interval counts from
// the start of a put, so the time the put takes (here a large window) does not lengthen it.
TEST_F(DirectPutTest, FastPlaybackPutsAPictureEveryInterval)
{
    top->setGeometry(0, 0, 1280, 960);
    cell->parentWidget()->setGeometry(0, 0, 1280, 960);
    cell->setGeometry(0, 0, 1280, 960);
    WaitFor([] { return false; }, 50);
    std::vector<uint8_t> data;
    for (int i = 0; i < 3; ++i) data.insert(data.end(), Wrapped(kSmall, false).begin(), Wrapped(kSmall, false).end());
    for (int faster : {2, 3}) {
        SCOPED_TRACE(1 << faster);
        Puts puts;
        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 16 << 20));
        ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_FILE));
        for (int i = 0; i < faster; ++i) ASSERT_TRUE(Tessor_Fast(port));
        ASSERT_TRUE(Tessor_SetPaintedHook(port, &NotePut, &puts));
        ASSERT_TRUE(Tessor_Play(port, uint32_t(cell->winId())));
        Feed(port, data, 65536);
        // The hook notes a put when it ends. Counting the interval from a put's start, the gap
        // between two ends is 20 ms plus the later put's time minus the earlier one's (plus any
        // lateness of a starved thread): where the earlier put took longer than the later one
        // and the thread woke on time, the gap is under 20 ms (about half the gaps of puts on
        // time on a quiet machine). Counting from a put's end, every gap is 20 ms plus the later
        // put's time, never less, however the thread is scheduled. A starved thread is often
        // late, so the port is fed until such gaps are seen, not for a fixed time.
        constexpr size_t kSkip = 10; // the first puts, while the stream starts
        auto gapsUnderInterval = [&] {
            size_t n = 0;
            for (size_t i = kSkip + 1; i < puts.ownUs.size(); ++i)
                if (puts.ownUs[i] - puts.ownUs[i - 1] < 20000) ++n;
            return n;
        };
        constexpr size_t kUnder = 3;
        // Fed until the port's thread has put 60 pictures and shown gaps under the interval: at
        // 8x one copy of the stream lasts about a second, and a loaded machine puts fewer of its
        // pictures than a quiet one.
        const bool enough = WaitFor(
            [&] {
                KeepFed(port, data);
                std::lock_guard<std::mutex> lock(puts.mutex);
                return puts.own >= 60 && gapsUnderInterval() >= kUnder;
            },
            60000);
        ASSERT_TRUE(Tessor_SetPaintedHook(port, nullptr, nullptr));
        std::lock_guard<std::mutex> lock(puts.mutex);
        ASSERT_GE(puts.ownUs.size(), 60u) << "pictures put by the port's own thread";
        EXPECT_TRUE(enough) << gapsUnderInterval() << " of " << puts.ownUs.size() - kSkip - 1
                            << " gaps between the ends of two puts under 20 ms at " << (1 << faster)
                            << "x: the interval counts from the end of a put";
        // Pictures are held: no put starts sooner than 20 ms after the one before, each gap judged
        // on its own (a late put cannot make up for an early one).
        const Gap gap = ShortestStartGap(puts, kSkip);
        EXPECT_GE(gap.us, 20000) << "us from the start of put " << gap.at - 1 << " to that of the next at "
                                 << (1 << faster) << "x, of " << puts.ownStartUs.size();
        ASSERT_TRUE(Tessor_CloseStream(port));
    }
}

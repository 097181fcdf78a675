// HikPlayAdapter over PlayCtrl: ports that open at the stream header, the pass-through and
// edge cases of the player interface, the overlay outline, snapshots and file play.
#include "adapters/common/PlayApi.h"
#include "platform/hcnetsdk/HikStreamHeader.h"
#include "platform/playctrl/PlayM4.h"
#include "platform/tessor/Tessor.h"

#include "../../platform/tessor/TessorTestUtil.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <atomic>
#include <thread>
#include <cstdio>
#include <unistd.h>

using tessortest::App;

namespace {

// The streams and clips in these tests are built from this one fixture, so the literal 640 and 360
// in the size checks stand or fall with it.
const tessortest::Fixture kH264{"h264_360p25.h264", privframe::EsCodec::H264, 640, 360};

// Returns the header as a byte vector of its own, so the bytes outlive the local struct and can be
// passed to the player interface, which takes a writable pointer.
std::vector<uint8_t> Header()
{
    HIK_STREAM_HEADER h = MakeHikStreamHeader(false, 640, 360, 25, HIK_AUDIO_G711A);
    const auto* p = reinterpret_cast<const uint8_t*>(&h);
    return std::vector<uint8_t>(p, p + sizeof h);
}

// Feeds the fixture's private frames as data type 2 in blocks, letting the GUI run when refused.
void FeedFrames(int32_t port, size_t limit = SIZE_MAX)
{
    const std::vector<uint8_t>& data = tessortest::Wrapped(kH264);
    // The default limit sends the whole fixture. With a limit of 200000 and a fixture at least
    // that long, the loop sends 24 blocks of 8192 bytes and a last one of 3392. No position is
    // kept between calls, so each call starts again at the first byte.
    size_t end = std::min(limit, data.size());
    for (size_t off = 0; off < end;) {
        size_t n = std::min<size_t>(8192, end - off);
        // The offset moves on only after a block is accepted, so a refused block is offered again
        // whole and the stream gets no gap. There is no limit on the attempts: call this only on a
        // port that goes on taking data, not on a paused one.
        if (PlayApi_InputData(port, const_cast<uint8_t*>(data.data() + off), int32_t(n), 2)) {
            off += n;
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

// Takes PlayCtrl's own port number, not the player interface's. The struct is zeroed first and the
// result of the query is ignored, so a port that yields no numbers reads as having painted
// nothing.
TessorStats StatsOf(int32_t playPort)
{
    TessorStats s{};
    PlayM4Sim_GetStats(playPort, &s);
    return s;
}

// Gives a path in the working directory with the process id in front, such as "4711-snap.bmp", so
// that test processes running side by side do not overwrite each other's files. The caller removes
// the file.
std::string Scratch(const char* name)
{
    char cwd[4096];
    EXPECT_TRUE(getcwd(cwd, sizeof cwd));
    return std::string(cwd) + "/" + std::to_string(getpid()) + "-" + name;
}

// Gives each test a fresh visible window and takes back whatever the test left open. The
// application object is set up once for the suite, because Qt allows no widget without one.
struct HikPlayTest : ::testing::Test {
    static void SetUpTestSuite() { App(); }
    void SetUp() override
    {
        widget = new QWidget;
        // The same size as the fixture's picture, so that picture coordinates and widget
        // coordinates agree when the outline test reads single pixels.
        widget->resize(640, 360);
        // Asks Qt for a real window of the widget's own, whose handle the player can draw into.
        widget->setAttribute(Qt::WA_NativeWindow);
        widget->show();
        ASSERT_NE(widget->winId(), WId(0));
    }
    void TearDown() override
    {
        // A test may leave a stream, a file or nothing open, so both closes run and their results
        // are ignored. They come before the widget is deleted, because a playing port still draws
        // into its window.
        PlayApi_CloseStream(port);
        PlayApi_CloseFile(port);
        delete widget;
        QCoreApplication::processEvents();
        EXPECT_EQ(PlayM4Sim_PortsInUse(), 0) << "every PlayCtrl port was given back";
    }
    // Qt's WId is as wide as a pointer while the play functions take 32 bits, so the handle has to
    // fit into 32 bits.
    uint32_t Window() const { return uint32_t(widget->winId()); }
    // Opens a live port into the widget and sends the header.
    void OpenLive()
    {
        ASSERT_EQ(PlayApi_OpenStreamEx(port, PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_REALTIME, nullptr, 0, nullptr), 1);
        // Playing before the header is deliberate: the port keeps the window and starts in it when
        // the header arrives. A failed ASSERT leaves only this helper, and the calling test goes
        // on.
        ASSERT_EQ(PlayApi_StartPlay(port, Window()), 1);
        auto h = Header();
        ASSERT_EQ(PlayApi_InputData(port, h.data(), int32_t(h.size()), 1), 1);
    }

    QWidget* widget = nullptr;
    // The number used in the player interface. PlayCtrl gives out its own port number, which is
    // why the tests search for it when they need painting counts.
    int32_t port = 5;
};

}  // namespace

TEST_F(HikPlayTest, PortOpensAtTheHeaderAndPlaysIntoTheStoredWindow)
{
    // The rows run in order and build on each other: the open makes the port pending, the play
    // stores the window, and the last row counts PlayCtrl ports right after the refused header.
    // Moving a row can change the results of those after it.
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
    } before[] = {
        {"open beyond the port table", [] { return PlayApi_OpenStreamEx(120, 1 << 20, 0, nullptr, 0, nullptr); }, 0},
        {"open", [&] { return PlayApi_OpenStreamEx(port, 1 << 20, 0, nullptr, 0, nullptr); }, 1},
        {"play before the header only stores the window", [&] { return PlayApi_StartPlay(port, Window()); }, 1},
        {"stop while pending and not opened", [&] { return PlayApi_StopPlay(port); }, 1},
        {"data before the header",
         [&] {
             uint8_t b[16] = {0, 0, 1, 0xFC};
             return PlayApi_InputData(port, b, sizeof b, 2);
         },
         0},
        {"no player: pass-through gives 0", [&] { return PlayApi_PlayFast(port); }, 0},
        {"no player: no picture time", [&] {
             char out[24];
             return PlayApi_QueryInfo(port, 1, out, sizeof out, nullptr);
         }, 0},
        {"no player: rectangle", [&] {
             PLAYAPI_RECT r{1, 1, 2, 2};
             return PlayApi_RectangleRegion(port, &r);
         }, -1},
        {"no player: record", [&] { return PlayApi_StartDataRecord(port, Scratch("never.rec").c_str(), 0); }, 0},
        {"inert functions", [] { return PlayApi_SetParam(1, 2, 3) + PlayApi_OpenAudioRecord(nullptr, 16, 8000, 320, 0, nullptr); }, 0},
        {"draw surfaces", [] { return PlayApi_InitDDraw(0); }, 1},
        {"a header that is no header",
         [&] {
             uint8_t b[40] = {'X'};
             return PlayApi_InputData(port, b, sizeof b, 1);
         },
         0},
        {"a refused header leaves no PlayCtrl port", [] { return PlayM4Sim_PortsInUse(); }, 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace names
    // the row that failed.
    for (auto& c : before) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.result);
    }
    // The header opens the stream with PlayCtrl's own port and plays it in the stored window.
    auto h = Header();
    // The same port takes this header although it refused a bad one just before and was stopped
    // while pending. Neither event drops the pending open or the stored window.
    ASSERT_EQ(PlayApi_InputData(port, h.data(), int32_t(h.size()), 1), 1);
    FeedFrames(port);
    int32_t w = 0, hgt = 0;
    // The header alone does not satisfy this wait at once: the width has to be reported as 640, so
    // the call is repeated while the fed frames are worked on.
    ASSERT_TRUE(tessortest::WaitFor([&] { return PlayApi_GetPictureSize(port, &w, &hgt) && w == 640; }, 15000));
    EXPECT_EQ(hgt, 360);
    ASSERT_TRUE(tessortest::WaitFor([&] {
        // The player interface does not tell which PlayCtrl port it got, so all are searched. Just
        // one is in use here, so a painted picture on any of them belongs to this test.
        for (int pp = 0; pp < PLAYM4_MAX_PORTS; ++pp)
            if (StatsOf(pp).painted > 0)
                return true;
        return false;
    }, 15000)) << "pictures are painted into the window given before the header";

    // The picture time packed by PlayCtrl comes back as its six parts (the fixture starts at
    // 2023-05-17 14:30:45).
    PLAYAPI_TIME t{};
    int32_t returned = 0;
    ASSERT_EQ(PlayApi_QueryInfo(port, 1, reinterpret_cast<char*>(&t), sizeof t, &returned), 1);
    EXPECT_EQ(t.year, 2023);
    EXPECT_EQ(t.month, 5);
    EXPECT_EQ(t.day, 17);
    EXPECT_EQ(t.hour, 14);
    // Playback may have moved on from the start time, so this is a lower bound on minute and
    // second together. At 14:31:02 the sum is 1862, which passes against 1845, while comparing the
    // seconds alone would fail with 2 against 45.
    EXPECT_GE(t.minute * 60 + t.second, 30 * 60 + 45);
    // The returned size is in bytes: six values of four bytes each.
    EXPECT_EQ(returned, 24);
    char small[8] = {};
    // Eight bytes would hold two of the six values. The call also shows that the returned size may
    // be left out with a null pointer.
    EXPECT_EQ(PlayApi_QueryInfo(port, 1, small, sizeof small, nullptr), 0) << "the output must hold six values";

    EXPECT_EQ(PlayApi_StopPlay(port), 1);
    EXPECT_EQ(PlayApi_CloseStream(port), 1);
    EXPECT_EQ(PlayApi_CloseStream(port), 1) << "without a player the close only clears the pending flag";
    // Neither a player nor a pending open is left, so there is nothing to stop. While the port was
    // pending, the same call gave 1.
    EXPECT_EQ(PlayApi_StopPlay(port), 0);
}

// A live port stopped after its header and started in another window plays there at once (the
// picture of an exchanged window moves this way).
TEST_F(HikPlayTest, AnOpenedPortStartedAgainPlaysInTheNewWindow)
{
    OpenLive();
    FeedFrames(port, 200000);
    int32_t pp = -1;
    ASSERT_TRUE(tessortest::WaitFor([&] {
        for (int i = 0; i < PLAYM4_MAX_PORTS; ++i)
            if (StatsOf(i).painted > 0)
                pp = i;
        return pp >= 0;
    }, 15000));
    QWidget other;
    other.resize(320, 180);
    other.setAttribute(Qt::WA_NativeWindow);
    other.show();
    ASSERT_EQ(PlayApi_StopPlay(port), 1);
    // Read after the stop, so pictures painted into the first window are already counted. The
    // later comparison uses the same PlayCtrl port, so it also shows that the restart kept that
    // port.
    const uint64_t before = StatsOf(pp).painted;
    // No header is sent again; the port has to use the one it got in OpenLive.
    ASSERT_EQ(PlayApi_StartPlay(port, uint32_t(other.winId())), 1);
    FeedFrames(port);
    EXPECT_TRUE(tessortest::WaitFor([&] { return StatsOf(pp).painted > before; }, 15000)) << "play went on after the header";
    const QImage shown = other.grab().toImage();
    // Samples every eighth pixel in both directions. At one device pixel per unit that is 40 by
    // 23, or 920 points, of which more than 100 must be brighter than a near-black background.
    int lit = 0;
    for (int y = 0; y < shown.height(); y += 8)
        for (int x = 0; x < shown.width(); x += 8)
            lit += qGray(shown.pixel(x, y)) > 40 ? 1 : 0;
    EXPECT_GT(lit, 100) << "the new window shows the picture";
    // Stops before the local window is destroyed at the end of the test. TearDown would come too
    // late for that.
    EXPECT_EQ(PlayApi_StopPlay(port), 1);
}

TEST_F(HikPlayTest, RecordFileTakesEveryBlockButOnlyVideoIsDecoded)
{
    OpenLive();
    // Before the first picture PlayCtrl has no picture time: 0, and the output stays as it was.
    PLAYAPI_TIME t;
    // Every field then reads 0x5A5A5A5A, so a field the call had written, even with zero, would
    // stand out.
    std::memset(&t, 0x5A, sizeof t);
    EXPECT_EQ(PlayApi_QueryInfo(port, 1, reinterpret_cast<char*>(&t), sizeof t, nullptr), 0);
    EXPECT_EQ(t.year, 0x5A5A5A5A);
    const std::string rec = Scratch("live.rec");
    // The header went in before the record began, so it is not in the file and is not counted in
    // the expected size.
    ASSERT_EQ(PlayApi_StartDataRecord(port, rec.c_str(), 0), 1);
    uint8_t other[100];
    std::memset(other, 0x33, sizeof other);
    EXPECT_EQ(PlayApi_InputData(port, other, sizeof other, 3), 1) << "type 3 is taken and not decoded";
    FeedFrames(port, 200000);
    EXPECT_EQ(PlayApi_StopDataRecord(port), 1);
    QFile f(QString::fromStdString(rec));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // With a fixture longer than the limit this is 100 + 200000 = 200100 bytes. FeedFrames offers
    // refused blocks again, so the exact size also shows that a block is recorded once, when it is
    // accepted, and not at each attempt.
    EXPECT_EQ(size_t(bytes.size()), 100 + std::min<size_t>(200000, tessortest::Wrapped(kH264).size()));
    // The block of type 3 stands first and unchanged, so the record keeps the order of input and
    // takes data that is not decoded.
    EXPECT_EQ(bytes.left(100), QByteArray(100, 0x33));
    EXPECT_EQ(PlayApi_StopDataRecord(9), 0) << "a port without a player has no record";

    // A later header opens the stream again on the same PlayCtrl port, which goes on decoding.
    auto h = Header();
    EXPECT_EQ(PlayApi_InputData(port, h.data(), int32_t(h.size()), 1), 1);
    // A second PlayCtrl port opened for the new header would make this 2.
    EXPECT_EQ(PlayM4Sim_PortsInUse(), 1);
    FeedFrames(port);
    int32_t w = 0, hgt = 0;
    EXPECT_TRUE(tessortest::WaitFor([&] { return PlayApi_GetPictureSize(port, &w, &hgt) && w == 640; }, 15000));
    std::remove(rec.c_str());
}

TEST_F(HikPlayTest, SnapshotsAndTheOverlayOutline)
{
    OpenLive();
    FeedFrames(port);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(tessortest::WaitFor([&] { return PlayApi_GetPictureSize(port, &w, &h) && w > 0; }, 15000));

    const std::string bmp = Scratch("snap.bmp");
    // Tried repeatedly, since a known picture size does not yet promise a picture to catch. Once
    // this has worked, the JPEG below is expected at the first attempt.
    ASSERT_TRUE(tessortest::WaitFor([&] { return PlayApi_CatchPic(port, bmp.c_str(), PLAYAPI_PIC_BMP) == 1; }, 5000));
    QImage snap(QString::fromStdString(bmp));
    EXPECT_EQ(snap.size(), QSize(640, 360));
    const std::string jpg = Scratch("snap.jpg");
    EXPECT_EQ(PlayApi_CatchPic(port, jpg.c_str(), PLAYAPI_PIC_JPEG), 1);
    EXPECT_EQ(QImage(QString::fromStdString(jpg)).size(), QSize(640, 360));
    EXPECT_EQ(PlayApi_CatchPic(port, "/nonexistent-folder/x.bmp", PLAYAPI_PIC_BMP), 0) << "no file, nothing written";
    std::remove(bmp.c_str());
    std::remove(jpg.c_str());

    // The outline is drawn over every presented picture in pure green.
    PLAYAPI_RECT r{100, 60, 300, 200};
    // The last two values are the right and bottom edges, not a width and height: the points
    // checked below lie on x = 100, x = 300, y = 60 and y = 200.
    ASSERT_EQ(PlayApi_RectangleRegion(port, &r), 1);
    // The outline comes with pictures presented after the call, so more frames are needed before
    // it can be seen.
    FeedFrames(port, 400000);
    QImage shown;
    ASSERT_TRUE(tessortest::WaitFor([&] {
        // The grabbed image is kept outside the lambda, so the checks after the wait look at the
        // very picture in which the top edge was found.
        shown = widget->grab().toImage();
        return shown.pixelColor(200, 60) == QColor(0, 255, 0);
    }, 10000));
    for (QPoint p : {QPoint(100, 130), QPoint(300, 130), QPoint(200, 200), QPoint(150, 60)})
        EXPECT_EQ(shown.pixelColor(p), QColor(0, 255, 0)) << p.x() << "," << p.y();
    // No fill: a filled rectangle is green everywhere inside, while the picture's own moving
    // stripe may pass pure green through any one point of it.
    const QPoint inside[] = {QPoint(150, 100), QPoint(200, 130), QPoint(250, 160), QPoint(130, 170), QPoint(270, 90)};
    EXPECT_FALSE(std::all_of(std::begin(inside), std::end(inside),
                             [&](const QPoint& p) { return shown.pixelColor(p) == QColor(0, 255, 0); }))
        << "no fill";

    // A rectangle at (0, 0) draws nothing.
    PLAYAPI_RECT none{0, 0, 300, 200};
    ASSERT_EQ(PlayApi_RectangleRegion(port, &none), 1);
    FeedFrames(port, 400000);
    // The point (150, 200) lies on the bottom edge of the old outline and would also lie on that
    // of the new rectangle. It loses its green only if the old outline is gone and the new one is
    // not drawn.
    ASSERT_TRUE(tessortest::WaitFor([&] {
        shown = widget->grab().toImage();
        return shown.pixelColor(150, 200) != QColor(0, 255, 0);
    }, 10000));
}

namespace {

// Counts the end callbacks and keeps the port they report. The fields are atomic because the
// callback may run on another thread than the waiting test.
struct FileEnd {
    std::atomic<int> calls{0};
    std::atomic<int> port{-1};
    static void OnEnd(int32_t port, void* user)
    {
        auto* self = static_cast<FileEnd*>(user);
        // The port is stored before the count goes up, so a test that sees a count of 1 also reads
        // a valid port.
        self->port = port;
        ++self->calls;
    }
};

}  // namespace

TEST_F(HikPlayTest, FilePlaysPastItsHeaderToOneEndCallback)
{
    const std::string path = Scratch("clip.rec");
    {
        // The clip is the stream header followed directly by frames, at most 600000 bytes of them.
        // It is closed before the player opens it, so that buffered bytes are on disk.
        auto h = Header();
        const std::vector<uint8_t>& frames = tessortest::Wrapped(kH264);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(h.data(), 1, h.size(), f);
        std::fwrite(frames.data(), 1, std::min<size_t>(frames.size(), 600000), f);
        std::fclose(f);
    }
    EXPECT_EQ(PlayApi_SetFileEndCallBack(port, &FileEnd::OnEnd, nullptr), 0) << "no player yet";
    EXPECT_EQ(PlayApi_OpenFileEx(port, (path + ".missing").c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PlayM4Sim_PortsInUse(), 0) << "a failed open gives its PlayCtrl port back";
    ASSERT_EQ(PlayApi_OpenFileEx(port, path.c_str(), nullptr, nullptr, nullptr), 1);
    FileEnd end;
    // The player holds a plain pointer to this local object, so the file has to be closed before
    // the object goes out of scope.
    ASSERT_EQ(PlayApi_SetFileEndCallBack(port, &FileEnd::OnEnd, &end), 1);
    ASSERT_EQ(PlayApi_StartPlay(port, Window()), 1);
    // Four steps of faster play shorten the wait for the end of the clip.
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(port);
    ASSERT_TRUE(tessortest::WaitFor([&] { return end.calls.load() >= 1; }, 60000));
    // The condition is never true, so this waits out its full time and gives a second end callback
    // the chance to show up.
    tessortest::WaitFor([] { return false; }, 300);
    EXPECT_EQ(end.calls.load(), 1);
    // The callback reports the port of the player interface, not PlayCtrl's number.
    EXPECT_EQ(end.port.load(), port);
    EXPECT_GT(PlayApi_GetPlayPos(port), 0.9f);
    EXPECT_EQ(PlayApi_CloseFile(port), 1);
    // A second close of a file gives 0, whereas a second close of a stream gives 1.
    EXPECT_EQ(PlayApi_CloseFile(port), 0);

    // A file without the stream header is not PlayCtrl's.
    const std::string raw = Scratch("raw.rec");
    {
        const std::vector<uint8_t>& frames = tessortest::Wrapped(kH264);
        FILE* f = std::fopen(raw.c_str(), "wb");
        std::fwrite(frames.data(), 1, 100000, f);
        std::fclose(f);
    }
    EXPECT_EQ(PlayApi_OpenFileEx(port, raw.c_str(), nullptr, nullptr, nullptr), 0);
    std::remove(path.c_str());
    std::remove(raw.c_str());
}

TEST_F(HikPlayTest, InputRefusedAfterTheRetriesReturnsZero)
{
    OpenLive();
    ASSERT_EQ(PlayApi_PlayPause(port, 1), 1);
    // A paused port stops taking data once its source buffer is full.
    const std::vector<uint8_t>& data = tessortest::Wrapped(kH264);
    // Stops at the first refusal, after at most 40 passes over the fixture in full 65536-byte
    // blocks; a shorter tail is left out. FeedFrames would not do here, because it would offer the
    // refused block for ever.
    int32_t last = 1;
    for (int round = 0; round < 40 && last; ++round) {
        for (size_t off = 0; off + 65536 <= data.size() && last; off += 65536)
            last = PlayApi_InputData(port, const_cast<uint8_t*>(data.data() + off), 65536, 2);
    }
    EXPECT_EQ(last, 0);
}

TEST_F(HikPlayTest, ClosesWhileAnotherThreadFeedsThePort)
{
    const std::vector<uint8_t>& data = tessortest::Wrapped(kH264);
    auto h = Header();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(PlayApi_OpenStreamEx(port, PLAYAPI_LIVE_BUFFER_SIZE, 0, nullptr, 0, nullptr), 1);
        ASSERT_EQ(PlayApi_StartPlay(port, Window()), 1);
        std::atomic<bool> run{true};
        // The feeder repeats the header until one is accepted and then sends only data, ignoring
        // refusals, since what matters is the meeting of input and close. At the end of the
        // fixture the offset returns to 0, so a block is never empty.
        std::thread feeder([&] {
            size_t off = 0;
            bool sent = false;
            while (run.load()) {
                if (!sent)
                    sent = PlayApi_InputData(port, h.data(), int32_t(h.size()), 1) == 1;
                size_t n = std::min<size_t>(4096, data.size() - off);
                PlayApi_InputData(port, const_cast<uint8_t*>(data.data() + off), int32_t(n), 2);
                off = (off + n) % data.size();
            }
        });
        // The wait grows from 20 in the first round to 77 in the last, so that the close meets the
        // feeder at different points of its work.
        tessortest::WaitFor([] { return false; }, 20 + round * 3);
        EXPECT_EQ(PlayApi_CloseStream(port), 1);
        run = false;
        // Only after the join can no further header arrive, so the close that follows is final and
        // the port count can be relied on.
        feeder.join();
        PlayApi_CloseStream(port);  // a header that came after the close opened the port again
        EXPECT_EQ(PlayM4Sim_PortsInUse(), 0);
    }
}

TEST_F(HikPlayTest, FileEndCallbackMayCloseItsOwnPort)
{
    const std::string path = Scratch("short.rec");
    {
        auto h = Header();
        const std::vector<uint8_t>& frames = tessortest::Wrapped(kH264);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(h.data(), 1, h.size(), f);
        std::fwrite(frames.data(), 1, std::min<size_t>(frames.size(), 60000), f);
        std::fclose(f);
    }
    // Closes the port from inside its own end callback. A close that waited there for the callback
    // to return would hang, and the result would stay at -1, a value distinct from both 0 and 1.
    struct Closer {
        std::atomic<int> result{-1};
        static void OnEnd(int32_t port, void* user) { static_cast<Closer*>(user)->result = PlayApi_CloseFile(port); }
    } closer;
    ASSERT_EQ(PlayApi_OpenFileEx(port, path.c_str(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(PlayApi_SetFileEndCallBack(port, &Closer::OnEnd, &closer), 1);
    ASSERT_EQ(PlayApi_StartPlay(port, Window()), 1);
    for (int i = 0; i < 4; ++i)
        PlayApi_PlayFast(port);
    ASSERT_TRUE(tessortest::WaitFor([&] { return closer.result.load() != -1; }, 60000));
    EXPECT_EQ(closer.result.load(), 1);
    // The result is stored after the close has returned, so the PlayCtrl port must already be back
    // and no further wait is needed.
    EXPECT_EQ(PlayM4Sim_PortsInUse(), 0);
    std::remove(path.c_str());
}

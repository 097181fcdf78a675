// Stop and close while frames keep arriving from another thread, many times over:
// never a crash, and no callback of the port runs once close has returned.
#include "TessorTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace tessortest;

namespace {

std::atomic<bool> g_closed{false};
std::atomic<int> g_lateCalls{0};
std::atomic<int> g_calls{0};

void OnDisplay(int32_t, const uint8_t *, int32_t, const PLAYAPI_FRAME_INFO *, void *)
{
    if (g_closed.load()) g_lateCalls++;
    g_calls++;
}

void OnDraw(int32_t, void *painter, void *)
{
    if (g_closed.load()) g_lateCalls++;
    (void)painter;
}

} // namespace

TEST(TessorStopStress, StopWhileFramesArriveNeverCrashes)
{
    App();
    const std::vector<uint8_t> &stream = Wrapped({"h264_360p25.h264", privframe::EsCodec::H264, 640, 360});
    QWidget widget;
    widget.resize(160, 90);
    widget.setAttribute(Qt::WA_NativeWindow);
    widget.show();
    const uint32_t window = uint32_t(widget.winId());
    // A further window showing the pictures as well in half the rounds: added, dropped or made
    // the drawn one while pictures arrive, and still there when the port stops.
    QWidget other;
    other.resize(120, 70);
    other.setAttribute(Qt::WA_NativeWindow);
    other.show();
    const uint32_t otherWindow = uint32_t(other.winId());
    std::mt19937 rng(12345);
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        const int32_t port = round % 3;
        g_closed = false;
        ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 2 << 20));
        ASSERT_TRUE(Tessor_SetDisplayCallBack(port, &OnDisplay, nullptr));
        ASSERT_TRUE(Tessor_RegisterDrawFun(port, &OnDraw, nullptr));
        ASSERT_TRUE(Tessor_Play(port, window));
        if (round % 4 >= 2) ASSERT_TRUE(Tessor_SetDisplayRegion(port, 1, nullptr, otherWindow, 1));
        std::atomic<bool> feed{true};
        std::thread feeder([&, port] {
            size_t off = 0;
            while (feed.load()) {
                size_t n = std::min<size_t>(2000, stream.size() - off);
                if (Tessor_InputData(port, const_cast<uint8_t *>(stream.data() + off), int32_t(n)) || true) {
                    off += n;
                    if (off >= stream.size()) off = 0;
                }
            }
        });
        const int ms = int(rng() % 30);
        WaitFor([] { return false; }, ms);
        if (round % 8 == 2) ASSERT_TRUE(Tessor_SetDisplayRegion(port, 1, nullptr, otherWindow, 0));
        if (round % 8 == 6) ASSERT_TRUE(Tessor_ChangeWnd(port, otherWindow));
        WaitFor([] { return false; }, ms / 2);
        if (round % 2) ASSERT_TRUE(Tessor_Stop(port));
        ASSERT_TRUE(Tessor_CloseStream(port));
        g_closed = true;
        WaitFor([] { return false; }, 2); // paint events still queued must not reach the callbacks
        feed = false;
        feeder.join();
    }
    EXPECT_EQ(g_lateCalls.load(), 0);
    EXPECT_GT(g_calls.load(), 0);
}

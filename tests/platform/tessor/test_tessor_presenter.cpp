// The player's first picture in a process makes the object that hands pictures to the GUI
// thread. Ports' decode threads get there first, while the GUI thread installs and removes
// application event filters (pop-ups, labels, the player's own overlap watch): nothing of the
// application's object tree or its event filters may be touched from a decode thread then. Its
// own program: the first picture of the process is the one under test, once per application.
#include "TessorTestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace tessortest;

namespace {

const Fixture kSmall{"h264_360p25.h264", privframe::EsCodec::H264, 640, 360};

// An application event filter that notes each call made on another thread than the GUI thread,
// and lingers there: the GUI thread's filter changes meanwhile then meet that call.
struct ThreadWatch : QObject {
    std::atomic<int> offThread{0};
    bool eventFilter(QObject *, QEvent *) override
    {
        if (QThread::currentThread() != thread()) {
            offThread++;
            QThread::msleep(2);
        }
        return false;
    }
};

} // namespace

TEST(TessorPresenter, FirstPicturesOfManyPortsLeaveTheApplicationsFiltersToTheGuiThread)
{
    constexpr int kRounds = 3;  // a new application each time: its presenter is made anew
    constexpr int kPorts = 16;
    static int argc = 1;
    static char arg0[] = "tessor_presenter_test";
    static char *argv[] = {arg0, nullptr};
    const std::vector<uint8_t> &data = Wrapped(kSmall, false);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto app = std::make_unique<QApplication>(argc, argv);
        ThreadWatch watch;
        app->installEventFilter(&watch);
        std::vector<std::unique_ptr<QWidget>> windows;
        for (int i = 0; i < kPorts; ++i) {
            auto w = std::make_unique<QWidget>();
            w->setGeometry(10 + (i % 4) * 170, 10 + (i / 4) * 100, 160, 90);
            w->setAttribute(Qt::WA_NativeWindow);
            w->show();
            ASSERT_NE(w->winId(), WId(0));
            const int32_t port = 100 + i;
            ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 4 << 20));
            ASSERT_TRUE(Tessor_SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME));
            ASSERT_TRUE(Tessor_Play(port, uint32_t(w->winId())));
            windows.push_back(std::move(w));
        }
        // all ports get their first pictures at once, from a thread of their own
        std::thread feeder([&] {
            for (int i = 0; i < kPorts; ++i) Feed(100 + i, std::vector<uint8_t>(data.begin(), data.begin() + 60000), 4096, false);
        });
        // meanwhile the GUI thread installs and removes application filters without a pause
        std::vector<std::unique_ptr<QObject>> churn;
        for (int i = 0; i < 4; ++i) churn.push_back(std::make_unique<QObject>());
        auto allShown = [&] {
            for (int i = 0; i < kPorts; ++i)
                if (Stats(100 + i).painted == 0) return false;
            return true;
        };
        QElapsedTimer t;
        t.start();
        bool shown = false;
        while (!(shown = allShown()) && t.elapsed() < 30000) {
            for (auto &o : churn) app->installEventFilter(o.get());
            QCoreApplication::processEvents();
            for (auto &o : churn) app->removeEventFilter(o.get());
        }
        feeder.join();
        EXPECT_TRUE(shown) << "every port showed its first picture";
        EXPECT_EQ(watch.offThread.load(), 0) << "application filter calls on a decode thread";
        for (int i = 0; i < kPorts; ++i) Tessor_CloseStream(100 + i);
        windows.clear();
        app->removeEventFilter(&watch);
        QCoreApplication::processEvents();
        app.reset();
    }
}

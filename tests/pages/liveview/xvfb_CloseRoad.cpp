// Live windows closed from the page under Xvfb, in-process over the real logic layer, NorvSDK and
// a simulated recorder. A closed window's channel stops streaming (its session and decode port are
// gone) and the cell returns to the idle background; where another window still shows the same
// channel, the stream stays and its picture moves on into that window. PNGs go under
// build/screenshots.

#include "PaintWatch.h"
#include "RoadKit.h"
#include "ScreenshotCheck.h"
#include "XInput.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include "logic/DecodeChannel.h"
#include "logic/RealPlayMdl.h"
#include "logic/RealPlaySession.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "vistrel/Vistrel.h"

using bridgetest::PumpUntil;
using roadkit::CellOnScreen;
using roadkit::ChangedShare;

namespace {

const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Front" address="10.7.1.1" port="6036" user="admin" password="123456" type="1">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
  </device>
</devsim>)";

constexpr int kSettle = 60000;  // generous: a loaded 2-core machine (only waited when slow)

QImage Grab()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

class LiveCloseRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartScratchRoad(kDevices);
        if (HasFatalFailure())
            return;
        CAppContext::GetInstance()->m_Settings.m_nPicture = 0;
        // A question the page would put on screen is answered with OK.
        liveview::SetAskHook([](const QString&, bool) { return 1; });
    }
    void TearDown() override
    {
        CLiveViewWidget::SetMenuRunner(nullptr);
        m_page.reset();
        liveview::SetAskHook(nullptr);
        RoadTest::TearDown();
    }

    static CPlayWndInfo* Live(int i) { return CAppContext::GetInstance()->GetLiveWndState(0, i); }
    static CRealPlayMdl* LiveModule()
    {
        CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl();
        return logic ? static_cast<CRealPlayMdl*>(logic->Module(MDL_REALPLAY)) : nullptr;
    }
    // The logic layer's stream of a channel; null when the channel does not stream.
    static CRealPlaySession* Session(int dev, int channel)
    {
        CRealPlayMdl* live = LiveModule();
        return live ? live->FindSession(CRealPlayMdl::MakeKey(dev, channel)) : nullptr;
    }
    // The store's record of a channel; a fresh one when it has none.
    static ChannelPlayInfo PlayInfo(int dev, int channel)
    {
        ChannelPlayInfo play;
        CConfigStore::GetInstance()->GetChannelPlayInfo(CRealPlayMdl::MakeKey(dev, channel), play);
        return play;
    }
    static bool ChannelPlays(int dev, int channel) { return PlayInfo(dev, channel).Playing != 0; }
    // True when a cell shows a picture that moves between two grabs a moment apart.
    bool CellMoves(int window, int ms = 20000)
    {
        return roadkit::CellMoves(m_page->Grid(), window, ms, [] { return Grab(); });
    }
    bool CellIdle(int window, int ms = 10000)
    {
        CVistrel* grid = m_page->Grid();
        return PumpUntil([&] { return ScreenshotCheck::DistinctColours(Grab(), CellOnScreen(grid, window)) < 40; },
                         ms);
    }

    std::unique_ptr<CLiveViewWidget> m_page;
};

TEST_F(LiveCloseRoad, AClosedWindowStopsItsStreamOrHandsThePictureToTheWindowLeft)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    const int dev = m_store->AddDevice("Front", "10.7.1.1", 6036, 1, 2);
    {
        // Shown before: the page's play-all leaves the recorder to this test.
        CDeviceRecord* d = m_store->Store()->FindDeviceById(dev);
        ASSERT_NE(d, nullptr);
        CDeviceRecord shown(*d);
        d->Release();
        shown.FirstPlay = true;
        m_store->Store()->ModifyDevice(dev, shown);
    }
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());

    OpenMainWindow(FatherTabWidget::Build::BridgeOnly);
    ASSERT_TRUE(LoginAndWait(dev));
    m_page = std::make_unique<CLiveViewWidget>(0);
    m_page->setWindowTitle("Live view");
    m_page->resize(1000, 760);
    m_page->move(5, 5);
    m_page->setPageNum(4);
    m_page->show();
    // The four windows on screen, painted, before the streams open into them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    ASSERT_TRUE(painttest::RepaintedShowing(m_page.get(), [&] { return roadkit::CellsShown(m_page->Grid(), 4); }))
        << "four windows shown";

    // Channel 0 in window 0, channel 1 in window 1, and channel 0 again in window 2 as a tour
    // window shows it (on the other stream, as a tour may).
    CMonitorHandle* mon = CMonitorHandle::GetInstance();
    mon->OpenVideo(dev, 0, 1, 0, 1, 1, 0, 0, 0, 0);
    mon->OpenVideo(dev, 1, 1, 1, 1, 1, 0, 0, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Session(dev, 0) && Session(dev, 1); }, kSettle))
        << "play states of windows 0 and 1: " << Live(0)->m_nPlayState << ", " << Live(1)->m_nPlayState
        << "; opens answered (0: waiting for a result): " << PlayInfo(dev, 0).Answered << ", "
        << PlayInfo(dev, 1).Answered;
    mon->OpenVideo(dev, 0, 2, 2, 3, 1, 0, 0, 0, 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
            CRealPlaySession* s = Session(dev, 0);
            return s && s->GetWindowCount() == 2 && Live(2)->m_nPlayState == 1;
        },
        kSettle));
    EXPECT_TRUE(CellMoves(0)) << "window 0";
    EXPECT_TRUE(CellMoves(1)) << "window 1";
    EXPECT_TRUE(CellMoves(2)) << "the tour window shows the channel beside window 0";
    ASSERT_FALSE(ScreenshotCheck::SavePng(Grab(), "liveclose_playing").isEmpty());

    // Window 0 closed by its close button: channel 0 goes on in window 2.
    CRealPlaySession* shared = Session(dev, 0);
    ASSERT_NE(shared, nullptr);
    const int sharedPort = shared->DecodePort();
    ASSERT_GE(sharedPort, 0);
    // Pressed as a user presses it: the server's pointer comes onto the window, its title comes
    // over it, and the title's close button is clicked (over the picture's native window).
    ASSERT_TRUE(xinput::Available()) << "XTest on the test's display";
    CVistrel* grid = m_page->Grid();
    QWidget* inner = grid->findChild<QWidget*>(QStringLiteral("TitleWidget"));
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(xinput::MoveTo(QPoint(1279, 1023)));
    ASSERT_TRUE(xinput::MoveTo(CellOnScreen(grid, 0).center()));
    ASSERT_TRUE(PumpUntil([&] { return grid->TitleWindow() == 0 && inner->isVisible(); }, 5000))
        << "the title comes over window 0";
    auto* closeButton = inner->findChild<QPushButton*>(QStringLiteral("btnclose"));
    ASSERT_NE(closeButton, nullptr);
    ASSERT_TRUE(xinput::Click(closeButton));
    ASSERT_TRUE(PumpUntil([&] { return Live(0)->m_nPlayState == 0 && shared->GetWindowCount() == 1; }, kSettle));
    EXPECT_EQ(Session(dev, 0), shared) << "window 2 still shows the channel";
    EXPECT_TRUE(ChannelPlays(dev, 0));
    EXPECT_TRUE(m_pool->GetChannel(sharedPort)->IsOpened());
    EXPECT_EQ(m_pool->GetChannel(sharedPort)->DrawWindow(), Live(2)->m_hWnd);
    EXPECT_TRUE(CellMoves(2)) << "the picture moved into window 2";
    EXPECT_TRUE(CellIdle(0)) << "window 0 shows the idle background";
    ASSERT_FALSE(ScreenshotCheck::SavePng(Grab(), "liveclose_one_of_two").isEmpty());

    // Window 2 closed by the page's close: the last window of channel 0, so its stream stops.
    m_page->CloseWindow(*Live(2));
    EXPECT_TRUE(PumpUntil([&] { return Session(dev, 0) == nullptr; }, kSettle)) << "the session is gone";
    EXPECT_FALSE(ChannelPlays(dev, 0));
    EXPECT_FALSE(m_pool->GetChannel(sharedPort)->IsOpened()) << "the decode port is closed";
    EXPECT_TRUE(CellIdle(2)) << "window 2 shows the idle background";

    // Window 1 closed from its menu.
    const int port1 = Session(dev, 1) ? Session(dev, 1)->DecodePort() : -1;
    ASSERT_GE(port1, 0);
    // Right-clicked on its picture and chosen with the pointer.
    bool closeOffered = false;
    EXPECT_TRUE(xinput::ChooseFromMenu(CellOnScreen(grid, 1).center(), [&](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->data().isValid() && a->data().toInt() == 4) {
                closeOffered = true;
                return a;
            }
        return nullptr;
    }));
    EXPECT_TRUE(closeOffered) << "the menu of a playing window offers its close";
    EXPECT_TRUE(PumpUntil([&] { return Session(dev, 1) == nullptr; }, kSettle));
    EXPECT_FALSE(ChannelPlays(dev, 1));
    EXPECT_FALSE(m_pool->GetChannel(port1)->IsOpened());
    EXPECT_TRUE(CellIdle(1)) << "window 1 shows the idle background";
    EXPECT_EQ(LiveModule()->SessionCount(), 0) << "nothing streams any more";
    ASSERT_FALSE(ScreenshotCheck::SavePng(Grab(), "liveclose_all_closed").isEmpty());

    // A tour tile of a channel that plays in the grid on the same stream: both show it; the
    // tile's close leaves the operator's window playing.
    mon->OpenVideo(dev, 1, 2, 0, 1, 1, 0, 0, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Session(dev, 1) && Live(0)->m_nPlayState == 1; }, kSettle));
    mon->OpenVideo(dev, 1, 2, 3, 3, 1, 0, 0, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Session(dev, 1) && Session(dev, 1)->GetWindowCount() == 2; }, kSettle))
        << "the tour tile is refused";
    EXPECT_EQ(Live(3)->m_nPlayState, 1);
    EXPECT_TRUE(CellMoves(3)) << "the tour tile";
    EXPECT_TRUE(CellMoves(0)) << "the operator's window beside it";
    m_page->CloseWindow(*Live(3));
    ASSERT_TRUE(PumpUntil([&] { return Session(dev, 1) && Session(dev, 1)->GetWindowCount() == 1; }, kSettle));
    EXPECT_TRUE(CellMoves(0)) << "the operator's window after the tile closed";
    EXPECT_TRUE(CellIdle(3));
}

}  // namespace

// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// NorvSDK and the simulated demo devices: the live view plays the demo NVR's channels and an
// e-map hot point of one of them is clicked. Its video window shows the channel's moving picture
// beside the live grid, whose window keeps playing, also after the e-map window closed.
// build/screenshots/emap_beside_live.png shows both.

#include "EmapTestKit.h"
#include "RoadKit.h"

#include "../core/ScreenshotCheck.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include "mainframe/GuiCenter.h"
#include "pages/emap/EMapDlg.h"
#include "pages/emap/MapScene.h"
#include "pages/emap/MapView.h"
#include "pages/emap/ViewDialog.h"
#include "pages/liveview/LiveViewWidget.h"

using namespace roadkit;

namespace {

class EmapBesideLive : public roadkit::RoadTest
{
protected:
    // In the skin of this run (the program runs once per skin).
    void SetUp() override
    {
        roadkit::RoadOptions options;
        options.skin = SkinOfRun();
        StartRoad(options);
    }
};

TEST_F(EmapBesideLive, AHotPointOfAChannelPlayingInTheLiveGridShowsItsPictureBesideIt)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_GT(nvr, 0) << "the demo organization holds the NVR";
    // A map with a hot point on the NVR's second channel.
    QDir().mkpath(m_org + "/maps");
    {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(QColor(150, 185, 215));
        ASSERT_TRUE(picture.save(m_org + "/maps/plan.png", "PNG"));
    }
    {
        QFile map(m_org + "/maps/map.info");
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write(QStringLiteral("<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO>"
                                 "<IMG id=\"10001\" name=\"Yard plan\" image=\"plan.png\" desc=\"\" parentid=\"0\"/>"
                                 "</IMGINFO><MAPINFO><SCENE id=\"10001\">"
                                 "<IDEV id=\"%1\" channel=\"1\" channelType=\"1\" posx=\"300\" posy=\"200\"/>"
                                 "</SCENE></MAPINFO></EMAPDATA>")
                      .arg(nvr)
                      .toUtf8());
    }
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_Settings.m_bPopEmap = false;
    ctx->m_Settings.m_bPopDialog = false;

    // The live view in the main window's upper half; its play-all shows the NVR's channels.
    OpenMainWindow();
    m_wnd->setGeometry(0, 0, 1270, 470);
    m_wnd->slot_hintbutton_click();
    m_wnd->AddNewTab();
    m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
    CLiveViewWidget* live = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    ASSERT_NE(live, nullptr);
    live->setPageNum(4);
    ASSERT_TRUE(LoginAndWait(nvr));
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));
    CPlayWndInfo* cell = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        cell = ctx->FindLiveWndByChannel(nvr, 1);
        return cell && cell->m_nPlayState == 1 && cell->m_nPage == 0 && cell->m_nWndNo < 4;
    }, 30000)) << "the live grid plays the channel";
    const int liveWnd = cell->m_nWndNo;
    auto screen = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_TRUE(CellMoves(live->Grid(), liveWnd, 30000, screen)) << "live window " << liveWnd;

    // The viewer below it; the hot point of the playing channel is clicked.
    m_wnd->ShowEmap();
    CEMapDlg* viewer = m_wnd->EMapDlg();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return viewer->isVisible(); }, 5000));
    viewer->move(0, 480);
    viewer->resize(1270, 530);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    viewer->onTreeItemClicked(viewer->StructureTree()->topLevelItem(0));
    CMapView* view = viewer->MapView();
    ASSERT_NE(view->CurrentScene(), nullptr);
    CMapLabelItem* hot = view->CurrentScene()->HotPoint(nvr * 1024 + 512 + 1);
    ASSERT_NE(hot, nullptr);
    CPlayWndInfo* state = ctx->GetEmapWndState(view->WndIndex());
    ASSERT_NE(state, nullptr);
    CViewDialog* video = view->VideoWindow();
    emaptest::ClickHotPoint(view, hot);
    ASSERT_TRUE(PumpUntil([&] { return video->isVisible() && state->m_nPlayState == 1; }, 20000))
        << "the open is refused: play state " << state->m_nPlayState;
    video->move(viewer->mapToGlobal(QPoint(700, 120)));
    EXPECT_TRUE(PumpUntil([&] {
        const QRect r(QPoint(0, 0), video->frameGeometry().size());
        const QImage a = Grab(video);
        PumpUntil([] { return false; }, 700);
        return ScreenshotCheck::DistinctColours(a, r) > 40 && ChangedShare(a, Grab(video), r) > 0.02;
    }, 20000)) << "the e-map window shows no moving picture";
    EXPECT_TRUE(CellMoves(live->Grid(), liveWnd, 20000, screen)) << "the live window keeps its picture";
    ASSERT_FALSE(ScreenshotCheck::SavePng(screen(), QStringLiteral("emap_beside_live_") + SkinTagOfRun()).isEmpty());

    // Closed again: the live window plays on.
    emaptest::ClickHotPoint(view, hot);
    EXPECT_TRUE(PumpUntil([&] { return state->m_nPlayState == 0 && !video->isVisible(); }, 10000));
    EXPECT_EQ(cell->m_nPlayState, 1);
    EXPECT_TRUE(CellMoves(live->Grid(), liveWnd, 20000, screen)) << "the live window after the e-map's close";
    viewer->hide();
}

}  // namespace

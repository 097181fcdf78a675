// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// NorvSDK and the simulated devices on a copy of the demo organization: a picture is added on the
// edit page and a channel of the demo NVR dropped on it; the saved map.info is well formed and the
// viewer shows the map. A scripted motion alarm of that channel pops the viewer and its hot point
// blinks; switched off in the device set, the device's blink stops and a click shows the empty
// video window; back on and logged in, a click opens decoded video and a second click stops it.
// PNGs of the viewer go under build/screenshots.

#include "EmapTestKit.h"
#include "PaintWatch.h"
#include "RoadKit.h"

#include "../core/ScreenshotCheck.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/MonitorHandle.h"
#include "pages/emap/EMapDlg.h"
#include "pages/emap/EMapEditPage.h"
#include "pages/emap/ViewDialog.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"
#include "store/XMLAlarmLink.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/MyMimeData.h"

using namespace roadkit;

namespace {

// The demo NVR as the demo set holds it, with a motion alarm on its second channel soon after
// each login and again every few seconds.
const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Norv NVR" id="NORV00000001" address="192.168.8.10" port="6036" user="admin"
          password="123456" type="1" alarmIn="4" ipChannels="4">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
    <channel index="2" name="Hall" main="v" sub="v"/>
    <channel index="3" name="Store" main="v" sub="v"/>
    <alarm after="2" every="5" repeat="0" channel="1" type="4" status="0"/>
  </device>
</devsim>)";

class EmapRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        roadkit::RoadOptions options;
        options.devsimText = kDevices;
        options.skin = SkinOfRun();
        StartRoad(options);
    }
    // What the pages hand the logic layer, recorded on the way through.
    void TapLogicMessages()
    {
        CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl();
        m_wnd->SetLogicSink([this, logic](const Inner_Msg_t& m) {
            {
                std::lock_guard<std::mutex> lock(m_sentLock);
                m_sent.push_back(m);
            }
            logic->PostUiMessage(m);
        });
    }
    std::vector<Inner_Msg_t> Sent(int command)
    {
        std::lock_guard<std::mutex> lock(m_sentLock);
        std::vector<Inner_Msg_t> out;
        for (const Inner_Msg_t& m : m_sent)
            if (m.command == command)
                out.push_back(m);
        return out;
    }
    std::mutex m_sentLock;
    std::vector<Inner_Msg_t> m_sent;
};

TEST_F(EmapRoad, PlacedChannelPopsBlinksAndFollowsTheDeviceState)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    ASSERT_TRUE(m_stats) << "the player's figures are reachable";
    CConfigStore* store = CConfigStore::GetInstance();
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_GT(nvr, 0) << "the demo organization holds the NVR";
    // Motion on the second channel opens video and shows the e-map.
    {
        XMLAlarmTypeLink* link = store->GetAlarmLink().CreateSource(nvr, 1, 0)->CreateTypeLink(1);
        link->Open = 1;
        link->Emap = 1;
        link->ResetScheduleAllDay();
        ASSERT_EQ(0, store->GetAlarmLink().Save((m_org + "/alarmlink.xml").toUtf8().constData()));
    }
    CAppContext* ctx = CAppContext::GetInstance();

    ctx->m_Settings.m_bPopEmap = true;
    ctx->m_Settings.m_bPopDialog = false;
    OpenMainWindow();
    TapLogicMessages();
    ASSERT_TRUE(LoginAndWait(nvr));

    // The edit page: a generated picture, the NVR's second channel dropped on it, saved.
    const QString picture = m_files.path() + "/yard-plan.png";
    {
        QImage img(900, 620, QImage::Format_RGB32);
        img.fill(QColor(150, 185, 215));
        QPainter p(&img);
        p.setPen(QColor(90, 110, 130));
        for (int x = 0; x < 900; x += 60)
            p.drawLine(x, 0, x, 620);
        for (int y = 0; y < 620; y += 60)
            p.drawLine(0, y, 900, y);
        p.end();
        ASSERT_TRUE(img.save(picture, "PNG"));
    }
    CEMapDlg* viewer = m_wnd->EMapDlg();
    ASSERT_NE(nullptr, viewer);
    const int key = nvr * 1024 + 512 + 1;
    {
        CEMapEditPage page(nullptr);  // links itself to the main window's viewer
        page.resize(1100, 760);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // As the add-picture dialog does: the chosen file is copied into the map folder.
        ASSERT_TRUE(QDir().mkpath(CMapDocument::PictureFolder()));
        page.SetPictureAsker([&](QString* file, QString* name, QString* desc) {
            *file = CMapDocument::CopyPictureIn(picture, CMapDocument::PictureFolder());
            *name = QStringLiteral("Yard plan");
            desc->clear();
            return true;
        });
        page.on_newMapSource_clicked();
        ASSERT_EQ(1, page.PictureList()->count());
        page.on_mapSourceList_itemActivated(page.PictureList()->item(0));
        CMapView* view = page.MapView();
        ASSERT_NE(nullptr, view->CurrentScene());
        QTreeWidget* tree = page.DeviceTree()->Tree();
        ASSERT_TRUE(PumpUntil([&] { return roadkit::FindChannel(tree, nvr, 1) != nullptr; }, 10000)) << "the tree lists the NVR";
        MyMimeData mime;
        mime.SetItem(roadkit::FindChannel(tree, nvr, 1));
        mime.setText(QStringLiteral("2"));
        const QPoint at = view->mapFromScene(QPointF(420, 300));
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        ASSERT_NE(nullptr, view->CurrentScene()->HotPoint(key));
        page.on_saveBtn_clicked();
    }
    const QString mapFile = m_org + "/maps/map.info";
    ASSERT_TRUE(QFileInfo::exists(mapFile));
    EXPECT_TRUE(emaptest::XmllintAccepts(mapFile));
    QFile saved(mapFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains(QStringLiteral("<IDEV id=\"%1\" channel=\"1\" channelType=\"1\"").arg(nvr).toUtf8()))
        << text.constData();

    // The motion alarm pops the viewer on that map; the hot point blinks.
    ASSERT_TRUE(PumpUntil([&] { return viewer->isVisible(); }, 30000)) << "the alarm shows the e-map";
    viewer->move(20, 20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    CMapView* view = viewer->MapView();
    CMapLabelItem* hot = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        hot = view->CurrentScene() ? view->CurrentScene()->HotPoint(key) : nullptr;
        return hot && hot->IsBlinking();
    }, 30000));
    auto labelRect = [&](CMapLabelItem* item) {
        const QPoint origin = view->mapFromScene(item->scenePos());
        return QRect(view->viewport()->mapTo(viewer, origin) + QPoint(-10, -21), QSize(int(item->boundingRect().width()), 26));
    };
    // Both colours of the blink, each caught on screen: whenever the view paints the whole label,
    // the colour it held then must be what the screen shows afterwards. A starved machine paints
    // late, and may paint every other colour for a while; the test watches as many blink periods
    // as it takes while the colour keeps changing. A stopped blink (the colour stands still for
    // 10 s) or a label never repainted in one of its colours still fails.
    auto labelInView = [&](CMapLabelItem* item) {
        return view->mapFromScene(item->mapToScene(item->boundingRect())).boundingRect();
    };
    quint64 labelPaints = 0;
    Qt::GlobalColor paintedColour = hot->TextColor();
    painttest::PaintWatch viewPaints(view->viewport(), [&](const QRegion& region) {
        const QRect label = labelInView(hot);
        if (region.intersected(label) == QRegion(label)) {
            paintedColour = hot->TextColor();
            ++labelPaints;
        }
    });
    bool sawYellow = false, sawGreen = false;
    int colourChanges = 0;
    Qt::GlobalColor lastColour = hot->TextColor();
    quint64 labelPaintsChecked = labelPaints;
    QImage blinkShot;
    PumpWhileMoving(
        [&] {
            if (!hot->IsBlinking())
                return false;
            if (hot->TextColor() != lastColour) {
                lastColour = hot->TextColor();
                ++colourChanges;
            }
            if (labelPaints == labelPaintsChecked)
                return false;
            labelPaintsChecked = labelPaints;
            const Qt::GlobalColor shown = paintedColour;
            if ((shown == Qt::yellow && sawYellow) || (shown == Qt::green && sawGreen))
                return false;
            const QImage shot = Grab(viewer);
            if (ScreenshotCheck::CountNear(shot, labelRect(hot), QColor(shown), 60) <= 8)
                return false;
            if (shown == Qt::yellow) {
                sawYellow = true;
                blinkShot = shot;
            }
            sawGreen = sawGreen || shown == Qt::green;
            return sawYellow && sawGreen;
        },
        [&] { return qint64(colourChanges); }, 10000, 180000);
    EXPECT_TRUE(sawYellow) << colourChanges << " colour changes, " << labelPaints << " label paints";
    EXPECT_TRUE(sawGreen) << colourChanges << " colour changes, " << labelPaints << " label paints";
    if (!blinkShot.isNull()) {
        ASSERT_FALSE(ScreenshotCheck::SavePng(blinkShot, QStringLiteral("emap_road_alarm_") + SkinTagOfRun()).isEmpty());
        const QRect viewRect(view->mapTo(viewer, QPoint(0, 0)), view->size());
        EXPECT_GT(ScreenshotCheck::CountNear(blinkShot, viewRect, QColor(150, 185, 215), 12), viewRect.width() * viewRect.height() / 4)
            << "the map picture fills the view";
    }

    // Switched off: the device goes offline, its blink stops, a click shows an empty window.
    devsim::SetDeviceOnline("NORV00000001", false);
    ASSERT_TRUE(PumpUntil([&] { return State(nvr) != DEVSTATE_LOGGED_IN && !hot->IsBlinking(); }, 30000));
    CViewDialog* video = view->VideoWindow();
    const uint64_t paintedBefore = Painted();
    emaptest::ClickHotPoint(view, hot);
    ASSERT_TRUE(PumpUntil([&] { return video->isVisible(); }, 10000));
    EXPECT_EQ(0, ctx->GetEmapWndState(view->WndIndex())->m_nPlayState) << "nothing to play from an offline device";
    video->move(viewer->mapToGlobal(QPoint(520, 420)));
    // Moved, the window shows on screen once it has painted there; no picture ever reaches it.
    int offlineColours = 0;
    EXPECT_TRUE(PumpUntil([&] {
        offlineColours = ScreenshotCheck::DistinctColours(Grab(video), QRect(QPoint(0, 0), video->size()));
        return offlineColours < 8;
    }, 20000)) << "an empty window: " << offlineColours << " colours";
    ASSERT_FALSE(ScreenshotCheck::SavePng(Grab(viewer), QStringLiteral("emap_road_offline_") + SkinTagOfRun()).isEmpty());
    // Nothing plays: the same hot point again only forgets the window, which its own close hides.
    emaptest::ClickHotPoint(view, hot);
    video->slot_Closewindow();
    ASSERT_TRUE(PumpUntil([&] { return !video->isVisible(); }, 10000));
    EXPECT_EQ(paintedBefore, Painted());

    // Back on: the device logs in again.
    devsim::SetDeviceOnline("NORV00000001", true);
    if (!PumpUntil([&] { return State(nvr) == DEVSTATE_LOGGED_IN; }, 20000))
        CMonitorHandle::GetInstance()->LoginDevice(nvr);
    ASSERT_TRUE(PumpUntil([&] { return State(nvr) == DEVSTATE_LOGGED_IN; }, 40000));

    // Logged in again: a click opens the channel's video, decoded pictures reach the window.
    hot = view->CurrentScene()->HotPoint(key);
    ASSERT_NE(nullptr, hot);
    const size_t opensBefore = Sent(161).size();
    const uint64_t paintedOff = Painted();
    emaptest::ClickHotPoint(view, hot);
    ASSERT_TRUE(PumpUntil([&] { return Sent(161).size() > opensBefore; }, 10000)) << "the click asks for video";
    {
        const Inner_Msg_t open = Sent(161).back();
        EXPECT_EQ(1, open.Word(16)) << "the hot point's channel";
        EXPECT_EQ(nvr, open.Word(40));
    }
    ASSERT_TRUE(PumpUntil([&] { return video->isVisible() && Painted() > paintedOff + 25; }, 30000))
        << "decoded pictures reach the video window: shown " << video->isVisible() << ", updates "
        << video->updatesEnabled() << ", painted " << Painted() - paintedOff << ", play state "
        << ctx->GetEmapWndState(view->WndIndex())->m_nPlayState << ", closes " << Sent(152).size();
    video->move(viewer->mapToGlobal(QPoint(520, 420)));
    QImage first, second;
    ASSERT_TRUE(PumpUntil([&] {
        const QImage shot = Grab(video);
        if (ScreenshotCheck::DistinctColours(shot, shot.rect()) < 40)
            return false;
        if (first.isNull()) {
            first = shot;
            return false;
        }
        second = shot;
        return second != first;
    }, 20000)) << "the window shows changing pictures";
    ASSERT_FALSE(ScreenshotCheck::SavePng(Grab(viewer), QStringLiteral("emap_road_video_") + SkinTagOfRun()).isEmpty());
    EXPECT_EQ(1, ctx->GetEmapWndState(view->WndIndex())->m_nPlayState);

    // The second click on the playing hot point stops it, leaving live view's recordings alone.
    const size_t closesBefore = Sent(152).size();
    emaptest::ClickHotPoint(view, hot);
    ASSERT_TRUE(PumpUntil([&] { return Sent(152).size() > closesBefore; }, 10000));
    const Inner_Msg_t close = Sent(152).back();
    EXPECT_EQ(0, close.Word(24));
    EXPECT_EQ(1, close.Word(16));
    EXPECT_EQ(nvr, close.Word(40));
    EXPECT_EQ(0, ctx->GetEmapWndState(view->WndIndex())->m_nPlayState);
    EXPECT_FALSE(video->isVisible());

    // Playing again, the viewer is closed with its title bar: its video window goes with it and
    // its video stops; nothing of it stays on the screen.
    emaptest::ClickHotPoint(view, hot);
    ASSERT_TRUE(PumpUntil([&] { return video->isVisible() && ctx->GetEmapWndState(view->WndIndex())->m_nPlayState == 1; },
                          30000));
    const size_t closesBeforeHide = Sent(152).size();
    auto* closeButton = viewer->findChild<QToolButton*>(QStringLiteral("close"));
    ASSERT_NE(nullptr, closeButton);
    closeButton->click();
    ASSERT_TRUE(PumpUntil([&] { return !viewer->isVisible(); }, 10000));
    EXPECT_TRUE(painttest::RepaintedAll()) << "the windows painted where the viewer was";
    ASSERT_FALSE(ScreenshotCheck::SavePng(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                          QStringLiteral("emap_road_viewer_closed_") + SkinTagOfRun())
                     .isEmpty());
    EXPECT_FALSE(video->isVisible()) << "the video window stays on screen after the viewer closed";
    EXPECT_GT(Sent(152).size(), closesBeforeHide) << "its video is asked to stop";
    EXPECT_EQ(0, ctx->GetEmapWndState(view->WndIndex())->m_nPlayState);
}

}  // namespace

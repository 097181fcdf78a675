// Under a virtual X display: the e-map viewer with a generated map and device hot points
// placed on it (one label in its blink colour, the video window showing a frame), and the
// edit page with the same map; the PNGs go under build/screenshots and are checked for the
// map, the icons and the label colours where they were placed.

#include "PaintWatch.h"
#include "EmapTestKit.h"

#include "../core/ScreenshotCheck.h"
#include "pages/emap/EMapDlg.h"
#include "pages/emap/EMapEditPage.h"
#include "pages/emap/Thumbnail.h"
#include "pages/emap/ViewDialog.h"
#include <QToolButton>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidget>

using emaptest::MapFolder;

namespace {

using painttest::GrabOnScreen;

struct ShotFixture
{
    ShotFixture()
    {
        gate = folder.Store().AddDevice("Gate", "10.0.0.7");
        yard = folder.Store().AddDevice("Yard", "10.0.0.8");
        folder.Store().SetLoggedIn(gate, 3);
        folder.Store().SetLoggedIn(yard, 4);
        folder.MakeMapPicture(QStringLiteral("plant.png"), 900, 640, QColor(150, 185, 215));
        folder.MakeMapPicture(QStringLiteral("hall.png"), 500, 300, QColor(210, 190, 140));
        folder.WriteMapInfo(QStringLiteral(
            "<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO>"
            "<IMG id=\"10001\" name=\"Plant\" image=\"plant.png\" desc=\"\" parentid=\"0\"/>"
            "<IMG id=\"10002\" name=\"Hall\" image=\"hall.png\" desc=\"\" parentid=\"0\"/></IMGINFO><MAPINFO>"
            "<SCENE id=\"10001\">"
            "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"330\" posy=\"220\"/>"
            "<IDEV id=\"%1\" channel=\"1\" channelType=\"0\" posx=\"560\" posy=\"260\"/>"
            "<IDEV id=\"%2\" channel=\"0\" channelType=\"1\" posx=\"400\" posy=\"420\"/>"
            "<IIMG id=\"10002\" posx=\"620\" posy=\"460\" name=\"Hall\"/></SCENE>"
            "<SCENE id=\"10002\"/></MAPINFO></EMAPDATA>")
                                .arg(gate)
                                .arg(yard)
                                .toUtf8());
        // In the skin of this run (the program runs once per skin).
        UseSkin(SkinOfRun());
        DressAsStartup();
    }
    ~ShotFixture() { UndressApplication(); }
    MapFolder folder;
    int gate = 0;
    int yard = 0;
};

}  // namespace

TEST(EmapShots, ViewerShowsTheMapWithPlacedHotPointsBlinkColourAndVideoWindow)
{
    ShotFixture f;
    CEMapDlg dlg(nullptr);
    dlg.move(20, 20);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(dlg.MapView()->ShowScene(10001));
    dlg.StructureTree()->expandAll();
    CMapScene* scene = dlg.MapView()->CurrentScene();
    CMapLabelItem* gateVideo = scene->HotPoint(f.gate * 1024 + 512);
    ASSERT_NE(nullptr, gateVideo);
    gateVideo->BlinkStep();  // the blink's first colour, held for the picture
    ASSERT_EQ(Qt::yellow, gateVideo->TextColor());

    // A frame in the video window, as a frame buffer shows it.
    QImage frame(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            frame.setPixelColor(x, y, QColor(x * 4, y * 5, 160));
    CViewDialog* video = dlg.MapView()->VideoWindow();
    video->slot_BufferChange(frame.constBits(), 64, 48);
    video->move(dlg.mapToGlobal(QPoint(240, 540)));
    video->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));

    const QImage shot = GrabOnScreen(&dlg);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QStringLiteral("emap_viewer_") + SkinTagOfRun()).isEmpty());
    // The map picture fills the view; each hot point shows its icon and label.
    const QRect viewRect(dlg.MapView()->mapTo(&dlg, QPoint(0, 0)), dlg.MapView()->size());
    EXPECT_GT(ScreenshotCheck::CountNear(shot, viewRect, QColor(150, 185, 215), 12), viewRect.width() * viewRect.height() / 4);
    auto labelRect = [&](CMapLabelItem* item) {
        const QPoint origin = dlg.MapView()->mapFromScene(item->scenePos());
        return QRect(dlg.MapView()->viewport()->mapTo(&dlg, origin) + QPoint(-10, -21),
                     QSize(int(item->boundingRect().width()), 26));
    };
    EXPECT_GT(ScreenshotCheck::CountNear(shot, labelRect(gateVideo), QColor(Qt::yellow), 60), 8) << "blinking label";
    EXPECT_GT(ScreenshotCheck::CountNear(shot, labelRect(scene->HotPoint(f.yard * 1024 + 512)), QColor(Qt::white), 30), 8);
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, labelRect(scene->HotPoint(f.gate * 1024 + 1))), 6);
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, labelRect(scene->HotPoint(10002 * 1024))), 6);
    const QImage videoShot = GrabOnScreen(video);
    ASSERT_FALSE(ScreenshotCheck::SavePng(videoShot, QStringLiteral("emap_video_window_") + SkinTagOfRun()).isEmpty());
    EXPECT_GT(ScreenshotCheck::DistinctColours(videoShot, videoShot.rect()), 100);
    video->hide();

    // The label turns green on the next step.
    gateVideo->BlinkStep();
    const QImage green = GrabOnScreen(&dlg);
    ASSERT_FALSE(ScreenshotCheck::SavePng(green, QStringLiteral("emap_viewer_green_") + SkinTagOfRun()).isEmpty());
    EXPECT_GT(ScreenshotCheck::CountNear(green, labelRect(gateVideo), QColor(Qt::green), 60), 8);
}

TEST(EmapShots, EditPageShowsDevicesPicturesAndTheOpenedMap)
{
    ShotFixture f;
    CEMapEditPage page(nullptr);
    page.resize(1100, 760);
    page.move(10, 10);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.on_mapSourceList_itemActivated(page.PictureList()->item(0));
    ASSERT_EQ(10001, page.MapView()->CurrentSceneId());
    page.MapView()->Thumbnail()->ShowHideButton()->click();
    const QImage shot = GrabOnScreen(&page);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, QStringLiteral("emap_edit_page_") + SkinTagOfRun()).isEmpty());
    const QRect list(page.PictureList()->mapTo(&page, QPoint(0, 0)), page.PictureList()->size());
    EXPECT_GT(ScreenshotCheck::CountNear(shot, list, QColor(210, 190, 140), 12), 200) << "the second picture's icon";
    const QRect viewRect(page.MapView()->mapTo(&page, QPoint(0, 0)), page.MapView()->size());
    EXPECT_GT(ScreenshotCheck::CountNear(shot, viewRect, QColor(150, 185, 215), 12), viewRect.width() * viewRect.height() / 4);
}

// Cells, floating title, monitor tool bar and the open split chooser on a real X display, in
// both skins. The grab is saved under the build tree and checked where the chooser's twenty
// previews, the bar's button pictures and the title lie: none of them may be one flat colour.
#include "FakeGrid.h"
#include "PaintWatch.h"
#include "tests/core/ScreenshotCheck.h"
#include "tests/widgets/WidgetTestSkin.h"
#include "vistrel/MonitorToolBar.h"
#include "vistrel/SplitChooser.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/VideoTitleWidget.h"
#include "vistrel/VideoWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <vector>
#include "TestPaths.h"

namespace {

// Runs one scene through two skins and judges it by the pixels of a whole-screen grab. CheckSkin
// builds a throwaway program tree, points the process-wide program folder and the split
// configuration at it, and lays out the grid, four cells, title and bar. It then works from two
// grabs: one of the bar and title, and one with the chooser open over them. SettledGrab supplies
// both, and GlobalRect turns widgets into areas of them. The folder and configuration are cleared
// at the end, because the next skin runs in the same process.
QImage GrabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The grab once the shown windows have painted again and two grabs in a row, each after such a
// paint, agree (the windows have settled).
QImage SettledGrab(const std::vector<QWidget*>& windows)
{
    // Stops at the first window that does not repaint, so the windows after it are not asked.
    auto repainted = [&] {
        for (QWidget* w : windows)
            if (!painttest::Repainted(w, 20000))
                return false;
        return true;
    };
    EXPECT_TRUE(repainted()) << "the windows painted";
    QImage shot = GrabScreen();
    // Each grab is compared with the one just before it, not with the first, so a late change only
    // restarts the comparison. After 20 differing rounds the last grab is still returned and the
    // caller can save it, but the test is marked failed.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE(repainted()) << "the windows painted";
        QImage next = GrabScreen();
        if (next == shot)
            return shot;
        shot = next;
    }
    ADD_FAILURE() << "the screen kept changing over 20 paints";
    return shot;
}

// The result is used directly as pixel coordinates in the grab, which relies on one widget unit
// being one screen pixel.
QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The style number and the skin folder name must belong together. A failed ASSERT leaves only this
// function, so the caller still goes on to the next skin.
void CheckSkin(int style, const char* skin)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    QDir().mkpath(tree.path() + "/bin");
    QDir().mkpath(tree.path() + "/Organization");
    {
        // The inner scope closes the file, which flushes the text to disk before anything reads
        // the configuration.
        QFile cfg(tree.path() + "/Organization/Config.ini");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QString("[style]\nstyle=%1\n").arg(style).toUtf8());
    }
    ASSERT_TRUE(QFile::link(testpaths::QStage("/") + skin, tree.path() + "/" + skin));
    ASSERT_TRUE(QFile::link(testpaths::QStage("/Resources"), tree.path() + "/Resources"));
    StartupDressFrom dress(tree.path() + "/" + skin);
    SetVistrelProgramFolder(tree.path() + "/bin");
    // The folder is set first, then the old configuration is dropped, then Instance() is asked
    // for, so this skin's paths are in place by the time the configuration is used.
    CSplitConfig::Reset();
    CSplitConfig* config = CSplitConfig::Instance();
    config->FillBuiltInLayouts();
    config->LoadLanguageDictionary(testpaths::QStage("/Language/English.ini"));
    ASSERT_TRUE(QFile::exists(config->m_strResourcePath + "/LiveView/Bar/btnFourFrame.png"));
    ASSERT_FALSE(LiveViewStyleSheet().isEmpty());

    FakeGrid grid;
    grid.setWindowTitle("Vistrel cells");
    grid.setStyleSheet(LiveViewStyleSheet());
    grid.setGeometry(40, 40, 900, 650);
    CVideoWidget* cells[4] = {new CMonitorWidget(&grid, 0), new CAlarmWidget(&grid, 1), new CPlaybackWidget(&grid, 2),
                              new CTourWidget(&grid, 3)};
    for (int i = 0; i < 4; ++i)
    {
        cells[i]->SetWndType(i);
        // The cells form a 2 by 2 block of 450 by 300 places with a one-pixel margin. Cell 3 lands
        // at 451,301 and ends at row 598, just above the bar that starts at 600.
        cells[i]->setGeometry((i % 2) * 450 + 1, (i / 2) * 300 + 1, 448, 298);
        cells[i]->EmitWndMessage(WND_MSG_TITLE_PART1, 0, QString("Camera %1 ").arg(i + 1));
        cells[i]->EmitWndMessage(WND_MSG_TITLE_PART2, 0, "Channel 1");
    }
    cells[0]->OpenPlayBackSlider();
    cells[0]->SetPlayBackSliderPos(400, 0);
    cells[1]->SetSurfaceText("Motion alarm");
    cells[3]->SetTourText(9);
    // The title and the bar are stack objects with the grid as parent. Declared after the grid,
    // they are destroyed first and leave its child list, so the grid does not delete them as well.
    CVideoTitleWidget title(&grid);
    // The text is taken from cell 0, so this has to follow the title messages sent in the loop
    // above.
    title.SetTitleText(cells[0]->FullTitle());
    title.setGeometry(cells[0]->x() + 1, cells[0]->y() + 1, cells[0]->width() - 2, 20);
    CMonitorToolBar bar(&grid);
    bar.setGeometry(0, 600, 900, 50);
    bar.SetShowWndNo(4);
    grid.show();
    title.show();
    title.raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid, 10000));

    // The bar and the title before the chooser opens over the bar's buttons.
    const QImage barShot = SettledGrab({&grid});
    EXPECT_FALSE(ScreenshotCheck::SavePng(barShot, QString("vistrel_cells_bar_%1").arg(skin)).isEmpty());
    for (const char* name : {"btnSignalFrame", "btnFourFrame", "btnSixFrame", "btnNineFrame", "btnSixteenFrame",
                             "btnPrive", "btnNext", "btnPVplayer", "btnSaveView"})
        EXPECT_GE(ScreenshotCheck::DistinctColours(barShot, GlobalRect(bar.findChild<QToolButton*>(name))), 2)
            << skin << " " << name;
    EXPECT_GE(ScreenshotCheck::DistinctColours(barShot, GlobalRect(&title)), 3) << skin << " title";

    QToolButton* more = bar.findChild<QToolButton*>("btmMoreFrame");
    more->click();
    CSplitCustomDialog* chooser = bar.Chooser();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser, 10000));
    const QImage shot = SettledGrab({&grid, chooser});
    const QString path = ScreenshotCheck::SavePng(shot, QString("vistrel_cells_%1").arg(skin));
    EXPECT_FALSE(path.isEmpty());

    // Previews of more than one window show their lines; the single window its own colour.
    const QPoint menuCorner = chooser->mapToGlobal(QPoint(3, 3));
    const QRgb menuColour = shot.pixel(menuCorner);
    for (bool custom : {false, true})
        for (int i = 0; i < 10; ++i)
        {
            // Four pixels are trimmed from each side so that a button's border cannot count as the
            // second colour.
            const QRect r = GlobalRect(chooser->PreviewButton(custom, i)).adjusted(4, 4, -4, -4);
            if (i == 0)
                EXPECT_NE(shot.pixel(r.center()), menuColour) << skin << " preview " << custom << i;
            else
                EXPECT_GE(ScreenshotCheck::DistinctColours(shot, r), 2) << skin << " preview " << custom << i;
        }
    for (CVideoWidget* cell : cells)
        EXPECT_GE(ScreenshotCheck::DistinctColours(shot, GlobalRect(cell)), 2) << skin << " cell " << cell->GetIndex();
    chooser->hide();
    SetVistrelProgramFolder(QString());
    CSplitConfig::Reset();
}

}  // namespace

TEST(CellsOnScreen, BothSkins)
{
    // QApplication keeps references to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char arg0[] = "vistrel_xvfb_cells";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    CheckSkin(1, "ResourcesBlank");
    CheckSkin(2, "ResourcesWhite");
}

#include "moc_FakeGrid.cpp"

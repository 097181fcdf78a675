// Under Xvfb: the staged program on a fresh copy of the demo stage (the centred main window with
// its painted title area, as a user sees it), and tabs dragged out of a strip to their drop points.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <QTest>

#include <gtest/gtest.h>

#include "../core/ScreenshotCheck.h"
#include "MainWindowKit.h"
#include "TestPaths.h"

using namespace mainwintest;

using bridgetest::CopyTree;

namespace {

// Opaque pixels of the picture agree with the screen at its place (small tolerance).
int MismatchedPixels(const QImage& screen, const QImage& picture, QPoint at)
{
    const QImage pic = picture.convertToFormat(QImage::Format_ARGB32);
    const QImage scr = screen.convertToFormat(QImage::Format_RGB32);
    int bad = 0;
    for (int y = 0; y < pic.height(); ++y) {
        for (int x = 0; x < pic.width(); ++x) {
            const QRgb p = pic.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            const QPoint s = at + QPoint(x, y);
            if (!scr.rect().contains(s))
                return pic.width() * pic.height();
            const QRgb q = scr.pixel(s);
            if (std::abs(qRed(p) - qRed(q)) > 3 || std::abs(qGreen(p) - qGreen(q)) > 3 || std::abs(qBlue(p) - qBlue(q)) > 3)
                ++bad;
        }
    }
    return bad;
}

// Share of sampled pixels inside r that differ between two grabs.
double ChangedShare(const QImage& a, const QImage& b, const QRect& r)
{
    int changed = 0, total = 0;
    for (int y = r.top(); y < r.bottom(); y += 4)
        for (int x = r.left(); x < r.right(); x += 4) {
            ++total;
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    return total ? double(changed) / total : 0.0;
}

TEST(MainWindowStart, DemoStageShowsTheCentredMainWindowOnLiveViewWithVideoPlaying)
{
    bridgetest::App();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString stage = testpaths::QStage();
    for (const char* d : {"bin", "Language", "ResourcesWhite", "ResourcesBlank", "Resources", "sound"})
        ASSERT_TRUE(CopyTree(stage + "/" + d, root.filePath(d))) << d;
    // The demo stage as a fresh install ships it.
    ASSERT_TRUE(CopyTree(testpaths::QData("/../../resources/Organization"), root.filePath("Organization")));

    QProcess mireo;
    mireo.setWorkingDirectory(root.path());
    mireo.setProcessChannelMode(QProcess::ForwardedChannels);
    // The program's CPU and RAM meter reads a calm machine (its /proc figures come from the
    // preloaded library), so that what the screen shows does not depend on how busy the machine
    // running the test is: the meter stays grey and no overload pop-up or toast comes up.
    const QString calm = testpaths::QPath("MIREO_CALM_PROC");
    ASSERT_TRUE(QFile::exists(calm)) << calm.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), calm);
    const QString samplesLog = root.filePath("meter-samples.log");
    env.insert(QStringLiteral("MIREO_CALM_PROC_LOG"), samplesLog);
    // The meter's samples so far (each reads the CPU figures once).
    auto samples = [&] {
        QFile f(samplesLog);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
    };
    mireo.setProcessEnvironment(env);
    mireo.start(root.filePath("bin/Mireo"), QStringList());
    ASSERT_TRUE(mireo.waitForStarted(20000));

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect avail = screen->availableGeometry();
    const QRect window(avail.x() + (avail.width() - 1024) / 2, avail.y() + (avail.height() - 768) / 2, 1024, 768);
    const QString skin = root.filePath("ResourcesWhite/TabImages/");
    const QImage close(skin + "close.png"), cpu(skin + "cpu.png"), title(skin + "title.png");
    ASSERT_FALSE(close.isNull());
    ASSERT_FALSE(cpu.isNull());
    QSettings colours(root.filePath("ResourcesWhite/Qss/QPainterColor.ini"), QSettings::IniFormat);
    const int top = colours.value("top").toInt();
    const QPoint closeAt = window.topLeft() + QPoint(1024 - close.width() - 10, top);
    const QPoint cpuAt = window.topLeft() + QPoint(1024 - 130, top + 5);
    auto meterShown = [&](const QImage& shot) { return MismatchedPixels(shot, cpu, cpuAt) == 0; };
    // Outside the window the screen stays as Xvfb left it: left of the window's bottom (no
    // window there) and the screen's bottom-right corner (where an overload toast comes up).
    const QRect leftOfIt(window.left() - 60, window.bottom() - 40, 40, 40);
    const QRect rightOfIt(screen->geometry().right() - 60, screen->geometry().bottom() - 60, 40, 40);

    // Wait (a busy machine starts a program slowly) until the window has painted its title
    // area and its pages, and two grabs in a row agree on the tab strip (the title area's left
    // 700 pixels: right of it the alarm sign may blink and the clock ticks, below it the video
    // moves): the picture a user would see.
    QImage shot;
    QImage before;
    QElapsedTimer t;
    t.start();
    const QRect titleArea(window.topLeft(), QSize(700, closeAt.y() - window.top() + close.height()));
    while (t.elapsed() < 90000 && mireo.state() == QProcess::Running) {
        QCoreApplication::processEvents();
        before = shot;
        shot = screen->grabWindow(0).toImage();
        if (MismatchedPixels(shot, close, closeAt) == 0 && meterShown(shot) &&
            ScreenshotCheck::DistinctColours(shot, window.adjusted(100, 100, -100, -100)) > 20 && !before.isNull()
            && before.copy(titleArea) == shot.copy(titleArea))
            break;
        QThread::msleep(100);
    }
    const QString png = ScreenshotCheck::SavePng(shot, "mainwindow_demo_start");
    EXPECT_FALSE(png.isEmpty());
    EXPECT_EQ(mireo.state(), QProcess::Running) << "the program ended early";

    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, window.adjusted(100, 100, -100, -100)), 20);
    EXPECT_EQ(MismatchedPixels(shot, close, closeAt), 0);
    EXPECT_TRUE(meterShown(shot)) << "the meter shows its calm picture";
    EXPECT_EQ(ScreenshotCheck::DistinctColours(shot, leftOfIt), 1);
    EXPECT_EQ(ScreenshotCheck::DistinctColours(shot, rightOfIt), 1);

    // The demo stage opens on Live View 1 with the demo channels playing: the grid, right of
    // the device tree and below the tab strip, moves: each grab is compared with one taken up to
    // three seconds before it, not only with its neighbour, since on a starved machine a window
    // that falls behind shows only its key frames and few cells change in any 700 ms.
    const QRect grid = window.adjusted(260, 120, -20, -80);
    double moved = 0;
    t.restart();
    QImage earlier = screen->grabWindow(0).toImage();
    QElapsedTimer since;
    since.start();
    while (t.elapsed() < 90000 && mireo.state() == QProcess::Running && moved <= 0.05) {
        QThread::msleep(700);
        shot = screen->grabWindow(0).toImage();
        moved = ChangedShare(earlier, shot, grid);
        if (since.elapsed() >= 3000) {
            earlier = shot;
            since.restart();
        }
    }
    EXPECT_GT(moved, 0.05) << "no video moves on the first page";
    // A calm machine: no overload warning comes up over three more of the meter's samples (three
    // in a row over its limit bring one), judged once the fourth has begun (a sample's warning
    // is up before the next sample, a second later on the same thread).
    const int sampled = samples();
    t.restart();
    while (t.elapsed() < 60000 && mireo.state() == QProcess::Running && samples() < sampled + 4) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    EXPECT_GE(samples(), sampled + 4) << "the meter samples once a second";
    shot = screen->grabWindow(0).toImage();
    ScreenshotCheck::SavePng(shot, "mainwindow_demo_live");
    EXPECT_TRUE(meterShown(shot)) << "the meter shows its calm picture";
    EXPECT_EQ(ScreenshotCheck::DistinctColours(shot, rightOfIt), 1) << "no overload toast at the screen's bottom right";

    mireo.terminate();
    if (!mireo.waitForFinished(10000)) {
        mireo.kill();
        mireo.waitForFinished(5000);
    }
}

TEST(TabDragOut, ReleasedTabsLandAtTheirDropPoints)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->OpenTabForRestore(TAB_EVENT);
    w->OpenTabForRestore(TAB_PLAYBACK);
    w->OpenTabForRestore(TAB_LOG);
    w->move(0, 0);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 20000));
    FatherTabBar* bar = w->Bar();
    const QPoint drop(620, 540);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    QTest::mouseMove(bar, bar->mapFromGlobal(drop));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, bar->mapFromGlobal(drop));
    ChildTabWidget* floating = w->FloatingWindow(0);
    ASSERT_TRUE(floating->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating, 20000));
    EXPECT_TRUE(PumpUntil([&] { return floating->geometry().topLeft() == drop; }, 20000))
        << floating->geometry().x() << "," << floating->geometry().y();
    EXPECT_EQ(floating->size(), QSize(1024, 768));
    EXPECT_EQ(TabNames(floating), QStringList{TabTitle(TAB_PLAYBACK)});
    EXPECT_EQ(TabNames(w), (QStringList{TabTitle(TAB_EVENT), TabTitle(TAB_LOG)}));
    PumpUntil([] { return false; }, 500);
    ScreenshotCheck::SavePng(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "mainwindow_drag_out");

    // Back onto the main window's strip: the tab goes home at index 0.
    ChildTabBar* childBar = floating->Bar();
    const QPoint home(300, 8);
    QTest::mousePress(childBar, Qt::LeftButton, Qt::NoModifier, childBar->tabRect(0).center());
    QTest::mouseRelease(childBar, Qt::LeftButton, Qt::NoModifier, childBar->mapFromGlobal(home));
    EXPECT_EQ(w->TabName(0), TabTitle(TAB_PLAYBACK));
    EXPECT_TRUE(PumpUntil([&] { return !floating->isVisible(); }, 5000));
    w->hide();
}

}  // namespace

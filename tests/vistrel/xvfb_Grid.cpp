// The grid widget on a real X display: a live grid of 75 windows at 16 per page with four
// cells bound by their window ids to player ports fed the H.264 fixture (the grab shows
// decoded pictures in exactly those cells and the monitor bar below), full screen and Esc,
// the playback bar's ruler with two recording colours zoomed to minutes and panned, and the
// split chooser opening the editor whose edit the grid then shows.
#include "adapters/common/EsFrames.h"
#include "adapters/common/PlayApi.h"
#include "platform/tessor/Tessor.h"
#include "tests/core/ScreenshotCheck.h"
#include "tests/widgets/WidgetTestSkin.h"
#include "vistrel/MonitorToolBar.h"
#include "vistrel/PlaybackSliders.h"
#include "vistrel/PlaybackToolBar.h"
#include "vistrel/QMyLabel.h"
#include "vistrel/SplitChooser.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/SplitEditor.h"
#include "vistrel/StyleConfig.h"
#include "vistrel/TimerSlider.h"
#include "vistrel/VideoWidget.h"
#include "vistrel/Vistrel.h"
#include "vistrel/XMLSplitInfo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <dlfcn.h>
#include <functional>
#include "StagedTree.h"
#include "TestPaths.h"

namespace {

// The player's per-port figures, called through the player's own declaration: a pointer of
// another type would be a call through the wrong function type.
using PlayerStats = TessorStats;
using GetStatsFn = decltype(&Tessor_GetStats);

// Four tests drive a CVistrel grid the way a user or client would and check it by geometry, state
// and screen pixels. Each sets up a StagedTree before making its grid, shows the window, waits
// until it is exposed, acts, and lets Settle run before it looks. Waiting goes through RunUntil,
// which keeps this thread's event loop turning, since the widgets paint only while events are
// handled. In the live test the stream goes from file to wrapper to player ports in small pieces,
// and the player paints straight into the cells' native windows. The decode callback is empty
// because that test judges by painted counts and the grab.
void OnDecode(int32_t, const uint8_t*, int32_t, const PLAYAPI_FRAME_INFO*, void*) {}

// The condition is asked before the clock is looked at, so one that already holds returns at once
// and even a zero limit gets one try. The condition may have side effects, as in the feeding loop,
// where each call offers data to the player again.
bool RunUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done())
    {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// The condition never holds, so this spends the full time handling events. A plain sleep would
// hold up the very paints being waited for.
void Settle(int ms)
{
    RunUntil([] { return false; }, ms);
}

// Gives the share, from 0 to 1, of pixels whose red, green and blue each lie within tolerance.
// With 24, a red of 100 matches 124 but not 125. The rect is in shot coordinates while the
// reference starts at 0,0, so the reference must be at least as large as the rect, and the rect
// must not be empty because its area is the divisor.
double Matching(const QImage& shot, const QRect& rect, const QImage& reference, int tolerance)
{
    int same = 0;
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
        {
            const QRgb a = shot.pixel(rect.x() + x, rect.y() + y);
            const QRgb b = reference.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
                && qAbs(qBlue(a) - qBlue(b)) <= tolerance)
                ++same;
        }
    return double(same) / (rect.width() * rect.height());
}

// The area is in screen coordinates, and the result starts at its top left corner. The fixed
// format lets grabs be compared with each other and with reference pictures converted the same
// way.
QImage GrabScreen(const QRect& area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(VistrelGridXvfb, LiveGridShowsDecodedPicturesInTheFourBoundCells)
{
    StagedTree tree(1);
    const QString idlePath = CSplitConfig::Instance()->m_strResourcePath + "/LiveView/wndBackGround.png";
    ASSERT_TRUE(QFile::exists(idlePath));

    CVistrel grid(nullptr, WND_TYPE_MONITOR, 75);
    grid.setWindowTitle("Vistrel live grid");
    grid.SetShowWndNo(16);
    grid.setGeometry(40, 40, 964, 598);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    ASSERT_EQ(grid.WindowsPerPage(), 16);

    const std::string lib = testpaths::Stage("/bin/SDK/NorvPlay/libNorv_PlayApiSdk.so");
    // RTLD_NOW resolves all undefined functions here, so a missing dependency shows up in the
    // assertion below with its dlerror text and not at some later call.
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    auto openEx = reinterpret_cast<PFN_PlayApi_OpenStreamEx>(dlsym(h, "PlayApi_OpenStreamEx"));
    auto start = reinterpret_cast<PFN_PlayApi_StartPlay>(dlsym(h, "PlayApi_StartPlay"));
    auto input = reinterpret_cast<PFN_PlayApi_InputData>(dlsym(h, "PlayApi_InputData"));
    auto stop = reinterpret_cast<PFN_PlayApi_StopPlay>(dlsym(h, "PlayApi_StopPlay"));
    auto close = reinterpret_cast<PFN_PlayApi_CloseStream>(dlsym(h, "PlayApi_CloseStream"));
    ASSERT_TRUE(openEx && start && input && stop && close);
    // RTLD_NOLOAD only finds a library that is already in the process. The figures therefore come
    // from the copy the play library brought in, and if there is none the handle is null and the
    // assertion on stats fails.
    void* tessor = dlopen(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto stats = tessor ? reinterpret_cast<GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;
    ASSERT_TRUE(stats);
    // A port the player has no figures for counts as zero pictures, so waiting on it simply goes
    // on.
    auto painted = [&](int32_t port) {
        PlayerStats s{};
        return stats(port, &s) ? s.painted : uint64_t(0);
    };

    // The client's way: the cell's picture widget from GetHWND, its window id to the player,
    // the window's own drawing off while video plays.
    const int bound[4] = {0, 5, 10, 15};
    const int32_t ports[4] = {50, 51, 52, 53};
    for (int k = 0; k < 4; ++k)
    {
        auto* target = static_cast<QWidget*>(grid.GetHWND(bound[k]));
        ASSERT_TRUE(target);
        // The cell's own drawing is switched off before the player starts, so the two do not paint
        // over each other.
        grid.EnableRefresh(bound[k], false);
        ASSERT_EQ(openEx(ports[k], PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_REALTIME, &OnDecode, 1, nullptr), 1);
        // Asking for winId makes the label a native window if it is not one yet. X window ids fit
        // in 32 bits, so the cast loses nothing.
        ASSERT_EQ(start(ports[k], uint32_t(target->winId())), 1);
    }
    Settle(300);

    std::vector<uint8_t> es = privframe::ReadWholeFile(testpaths::Data("/media/h264_360p25.h264"));
    ASSERT_FALSE(es.empty());
    privframe::WrapOptions o;
    o.width = 640;
    o.height = 360;
    o.frameRate = 25;
    std::vector<uint8_t> stream;
    privframe::WrapElementaryStream(es.data(), es.size(), privframe::EsCodec::H264, o, stream);
    // Sends the stream in pieces of up to 4096 bytes; 10000 bytes would go as 4096, 4096 and 1808.
    // A port that returns 0 is offered the same piece again for up to 20 seconds, and all four
    // ports must take a piece before the next one is sent, so no port loses data or runs ahead.
    auto feed = [&] {
        for (size_t off = 0; off < stream.size(); off += 4096)
        {
            const int32_t n = int32_t(std::min<size_t>(4096, stream.size() - off));
            for (int k = 0; k < 4; ++k)
                if (!RunUntil([&] { return input(ports[k], stream.data() + off, n, 2) != 0; }, 20000))
                    return false;
            Settle(10);
        }
        return true;
    };
    ASSERT_TRUE(feed());
    ASSERT_TRUE(RunUntil([&] {
        for (int k = 0; k < 4; ++k)
            if (painted(ports[k]) == 0)
                return false;
        return true;
    }, 30000)) << "pictures painted";
    Settle(500);

    const QRect area(grid.mapToGlobal(QPoint(0, 0)), grid.size());
    QImage shot;
    {
        QImage last;
        QElapsedTimer settle;
        settle.start();
        // Grabs until two in a row agree. The first round has nothing to compare with, so there
        // are normally at least two grabs. After 10 seconds the latest grab is used as it is,
        // without failing the test.
        for (;;)
        {
            Settle(200);
            shot = GrabScreen(area);
            if ((!last.isNull() && shot == last) || settle.elapsed() > 10000)
                break;
            last = shot;
        }
    }
    EXPECT_FALSE(ScreenshotCheck::SavePng(shot, "vistrel_grid_live").isEmpty());

    const QImage idle(idlePath);
    for (int i = 0; i < 16; ++i)
    {
        QWidget* label = static_cast<QWidget*>(grid.GetHWND(i));
        // The grab starts at the grid's top left corner, so a position mapped to the grid is also
        // a position in the grab.
        const QRect r(label->mapTo(&grid, QPoint(0, 0)), label->size());
        // The empty-window picture is stretched to the label's exact size, ignoring its
        // proportions, so the two can be compared pixel by pixel.
        const QImage reference =
            idle.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
        const double same = Matching(shot, r, reference, 24);
        if (i % 5 == 0)
        {
            EXPECT_LT(same, 0.5) << "window " << i << " shows a decoded picture";
            // A cell that stayed black would also differ from the empty-window picture, so a bound
            // cell must show many colours too. The trimmed edge keeps the frame out of the count.
            EXPECT_GT(ScreenshotCheck::DistinctColours(shot, r.adjusted(4, 4, -4, -4)), 200) << "window " << i;
        }
        else
            EXPECT_GT(same, 0.95) << "window " << i << " shows the empty-window picture";
    }
    // The monitor bar below the cells: its buttons draw on the bar's background.
    const QRect barRect = grid.MonitorBar()->geometry();
    // At the size asked for above, this is a strip 964 wide and 50 high starting at row 548.
    EXPECT_EQ(barRect, QRect(0, grid.height() - 50, grid.width(), 50));
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, barRect), 3) << "the bar's buttons are drawn";

    // The ports are stopped and closed while the grid still exists, so the player is finished with
    // the cells' windows before they are destroyed.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(stop(ports[k]), 1);
        EXPECT_EQ(close(ports[k]), 1);
    }
}

TEST(VistrelGridXvfb, FullScreenOnTheCursorScreenAndEscape)
{
    StagedTree tree(2);
    QWidget page;
    page.setGeometry(60, 60, 700, 500);
    // The grid starts as a child of the page, because the test has to see it become a window of
    // its own and later return to this parent.
    auto* grid = new CVistrel(&page, WND_TYPE_MONITOR, 75);
    grid->setGeometry(0, 0, 700, 500);
    grid->SetShowWndNo(9);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QList<int> states;
    // Connected before the change, so the list holds the states in order. Full screen must appear
    // somewhere in it, and the plain state must come last after Escape.
    QObject::connect(grid, &CVistrel::sig_OnStateChanged, [&](Qt::WindowStates s) { states << int(s); });
    // The cursor is put on the primary screen, whose geometry the grid is then expected to fill.
    QCursor::setPos(300, 300);
    grid->ChangeFull(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    Settle(300);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(grid->isWindow());
    EXPECT_EQ(grid->geometry(), screen);
    EXPECT_FALSE(grid->MonitorBar()->isVisible());
    EXPECT_EQ(grid->DisplayArea()->geometry(), QRect(QPoint(0, 0), screen.size()));
    EXPECT_FALSE(ScreenshotCheck::SavePng(GrabScreen(screen), "vistrel_grid_fullscreen").isEmpty());
    EXPECT_TRUE(states.contains(int(Qt::WindowFullScreen)));

    grid->activateWindow();
    QTest::keyClick(grid, Qt::Key_Escape);
    Settle(300);
    EXPECT_FALSE(grid->IsFullScreen());
    EXPECT_FALSE(grid->isWindow());
    EXPECT_EQ(grid->parentWidget(), &page);
    EXPECT_TRUE(grid->MonitorBar()->isVisible());
    EXPECT_EQ(states.last(), int(Qt::WindowNoState));
}

TEST(VistrelGridXvfb, PlaybackRulerColoursZoomAndPan)
{
    StagedTree tree(2);
    CVistrel grid(nullptr, WND_TYPE_PLAYBACK, 9);
    grid.SetShowWndNo(4);
    grid.setGeometry(40, 40, 960, 560);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.SetActiveWnd(0);
    // One colour for each second of the day. Only a pointer is handed to the grid, with no length,
    // so the vector has to cover all 86400 entries.
    std::vector<unsigned> day(86400, kNoRecordColour);
    // From 2:00 up to 9:00, which is entries 7200 to 32399.
    for (int s = 2 * 3600; s < 9 * 3600; ++s)
        day[size_t(s)] = 0xFF2E8B57u;  // plan recording
    // From 9:30 up to 10:15, which is entries 34200 to 36899. The gap after 9:00 keeps the colour
    // for no recording.
    for (int s = 9 * 3600 + 1800; s < 10 * 3600 + 900; ++s)
        day[size_t(s)] = 0xFFE04040u;  // alarm recording
    grid.SetTimerPeriod(day.data());
    // 9:40 lies inside the alarm stretch, so the later zoom about the thumb happens where there is
    // recording.
    short h = 9, m = 40, s = 0;
    grid.SetTimerSliderPose(h, m, s);
    Settle(300);
    CTimerSlider* ruler = grid.PlaybackBar()->m_timerTypeWidget->m_dayWidget;
    ASSERT_GT(ruler->PaintedEnd(), 0);
    const QRect barArea(grid.PlaybackBar()->mapToGlobal(QPoint(0, 0)), grid.PlaybackBar()->size());
    const QImage dayShot = GrabScreen(barArea);
    EXPECT_FALSE(ScreenshotCheck::SavePng(dayShot, "vistrel_ruler_day").isEmpty());
    // Both recording colours on the band.
    const QRect band(ruler->TimeLine()->mapTo(grid.PlaybackBar(), QPoint(0, 0)), ruler->TimeLine()->size());
    // Looks only along the middle row of the band and stops at the first pixel with each channel
    // less than 8 away. For a red of 0x2E, which is 46, that accepts 39 to 53.
    auto hasColour = [&](const QImage& img, QRgb c) {
        for (int x = band.left(); x <= band.right(); ++x)
        {
            const QRgb p = img.pixel(x, band.center().y());
            if (qAbs(qRed(p) - qRed(c)) < 8 && qAbs(qGreen(p) - qGreen(c)) < 8 && qAbs(qBlue(p) - qBlue(c)) < 8)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(hasColour(dayShot, 0xFF2E8B57u));
    EXPECT_TRUE(hasColour(dayShot, 0xFFE04040u));

    // Zoom to minute labels about the thumb.
    const int cursorX = ruler->Thumb()->x() + ruler->Thumb()->width() / 2;
    for (int i = 0; i < 4; ++i)
    {
        // One wheel notch is 120, so each event carries five notches and the loop sends twenty in
        // all.
        QWheelEvent e(QPointF(cursorX - ruler->x(), 10), ruler->mapToGlobal(QPoint(cursorX - ruler->x(), 10)), QPoint(),
                      QPoint(0, 120 * 5), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(ruler, &e);
        Settle(100);
    }
    Settle(300);
    EXPECT_GE(ruler->ZoomFactor(), 16.0);
    EXPECT_FALSE(RulerLabel(ruler->ZoomFactor(), 5).isEmpty()) << "labels every five minutes";
    const QImage zoomShot = GrabScreen(barArea);
    EXPECT_FALSE(ScreenshotCheck::SavePng(zoomShot, "vistrel_ruler_minutes").isEmpty());
    EXPECT_NE(zoomShot, dayShot);

    // Pan by dragging the scale.
    const int before = ruler->x();
    QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(cursorX - before, 10));
    // Built by hand so that the move reports the left button as held, which is what marks it as a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPoint(cursorX - before + 200, 10),
                     ruler->mapToGlobal(QPoint(cursorX - before + 200, 10)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ruler, &move);
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(cursorX - before + 200, 10));
    Settle(300);
    // The ruler follows the drag by 200 pixels but its left edge stops at 0. From -900 it goes to
    // -700, and from -50 it goes to 0.
    EXPECT_EQ(ruler->x(), qMin(0, before + 200));
    const QImage panShot = GrabScreen(barArea);
    EXPECT_FALSE(ScreenshotCheck::SavePng(panShot, "vistrel_ruler_panned").isEmpty());
    EXPECT_NE(panShot, zoomShot);
}

TEST(VistrelGridXvfb, ChooserOpensTheEditorAndTheGridShowsTheEdit)
{
    StagedTree tree(1);
    CVistrel grid(nullptr, WND_TYPE_MONITOR, 75);
    grid.SetShowWndNo(4);
    grid.setGeometry(40, 40, 800, 650);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    CSplitConfig* config = CSplitConfig::Instance();
    ASSERT_EQ(config->m_CustomLayouts[1].count, 4) << "the four-window layout";

    bool edited = false;
    // A busy machine may show the editor after the first look: look again until it shows.
    int looks = 0;
    // Declared before it is assigned so that the lambda can hand itself to the timer again. With a
    // first look after 300 ms and up to 299 more at 100 ms steps, it waits about 30 seconds for
    // the editor.
    std::function<void()> edit;
    edit = [&] {
        // The cast gives null both when no modal window is open and when it is some other kind,
        // and either way the look is repeated.
        auto* dialog = qobject_cast<CSegmentationDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (++looks < 300)
                QTimer::singleShot(100, &grid, edit);
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::mouseClick(dialog->Tab(1), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        CSplitWidget* editor = dialog->Editor();
        const SplitGrid g = editor->GetGrid();
        const int cellW = editor->width() / g.cols;
        const int cellH = editor->height() / g.rows;
        // The left half of the middle line.
        QTest::mouseMove(editor, QPoint(cellW * g.cols / 4, cellH * (g.rows / 2)));
        Settle(200);
        const QImage hover = editor->grab().toImage();
        ScreenshotCheck::SavePng(hover, "vistrel_split_editor_hover");
        QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(cellW * g.cols / 4, cellH * (g.rows / 2)));
        Settle(200);
        ScreenshotCheck::SavePng(dialog->grab().toImage(), "vistrel_split_editor");
        edited = true;
        // Closing the dialog ends its modal loop, which lets the btnEditclicked call below return.
        dialog->close();
    };
    // The edit must be scheduled first, since the next call blocks in the dialog's own event loop
    // and the timer fires inside that loop. If no dialog ran, edited would still be false
    // afterwards.
    QTimer::singleShot(300, &grid, edit);
    grid.MonitorBar()->Chooser()->btnEditclicked();
    ASSERT_TRUE(edited) << "the editor ran modally";
    EXPECT_EQ(config->m_CustomLayouts[1].count, 3);

    // SplitInfo.xml holds the edit; the grid shows it.
    config->m_CustomLayouts[1] = config->m_NormalLayouts[1];
    ASSERT_EQ(XMLSplitInfo::Load(), 1);
    ASSERT_EQ(config->m_CustomLayouts[1].count, 3);
    grid.slot_changePageNo(1, 1);
    Settle(300);
    EXPECT_EQ(grid.WindowsPerPage(), 3);
    int shown = 0;
    // All 75 cells are counted, not just the first page, so one left visible from the earlier
    // layout would be noticed.
    for (int i = 0; i < 75; ++i)
        shown += grid.Cell(i)->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(grid.Cell(0)->height(), grid.DisplayArea()->height() - 1) << "the merged left window is full height";
    const QRect area(grid.mapToGlobal(QPoint(0, 0)), grid.size());
    EXPECT_FALSE(ScreenshotCheck::SavePng(GrabScreen(area), "vistrel_grid_custom_three").isEmpty());
}

// The live grid as its user sees it, through the real skin (this program is built once per
// skin), with the demo devices playing: after a change from 16 windows to 64, what the grid
// shows outside the windows that play holds nothing of the pictures shown there before.
// PNG: build/screenshots/livelooks_64_after_16_<skin>.png. A program of its own: the live page
// lives as long as the process, and this road leaves it at 64 windows.

#include "LiveLooksRoad.h"

#include <QCursor>
#include <QRegion>
#include <QTest>

#include <algorithm>

#include "pages/liveview/LiveViewWidget.h"
#include "vistrel/QMyLabel.h"
#include "vistrel/Vistrel.h"

using bridgetest::PumpUntil;
using looks::OnScreen;

namespace {

using livelooks::kSettle;

class GridLooks : public livelooks::LiveLooksRoad
{
};

// The cell of a grid window: the grid's child that holds the window's picture label.
QWidget* CellOf(CVistrel* grid, int window)
{
    auto* w = static_cast<QWidget*>(grid->GetHWND(window));
    while (w && w->parentWidget() != grid)
        w = w->parentWidget();
    return w;
}

// Ten channels play in 16 windows; the page goes to 64. What the grid shows outside the
// windows that play (the empty cells and the lines between all cells) holds nothing of the
// pictures the 16 windows showed there: no pixel of the test pattern's pure colours.
TEST_F(GridLooks, SixtyFourWindowsAfterSixteenKeepNoOldPictureOutsideThePlayingCells)
{
    CLiveViewWidget* page = OpenLivePage();
    ASSERT_NE(page, nullptr);
    page->setPageNum(16);
    m_wnd->setGeometry(0, 0, 1280, 1024);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));
    ASSERT_TRUE(PumpUntil([] { return Playing() >= 10; }, kSettle)) << Playing();
    CVistrel* grid = page->Grid();
    const auto grab = [] { return looks::Screen(); };
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(roadkit::CellMoves(grid, i, kSettle, grab)) << "window " << i << " shows no moving picture";
    QCursor::setPos(m_wnd->mapToGlobal(QPoint(m_wnd->width() / 2, m_wnd->height() - 3)));

    page->setPageNum(64);
    // The 64 windows as the main window paints them.
    ASSERT_TRUE(painttest::RepaintedShowing(m_wnd.get(), [&] {
        for (int i = 0; i < 64; ++i) {
            QWidget* cell = CellOf(grid, i);
            if (!cell || !cell->isVisible())
                return false;
        }
        return true;
    })) << "64 windows shown";
    QRegion playing;
    QRect area;
    for (int i = 0; i < 64; ++i) {
        QWidget* cell = CellOf(grid, i);
        ASSERT_NE(cell, nullptr) << i;
        ASSERT_TRUE(cell->isVisible()) << i;
        const QRect r = OnScreen(cell);
        area = area.united(r);
        // Windows that play, and windows that write a note of their own (red on a dark plate).
        auto* shown = static_cast<QWidget*>(grid->GetHWND(i));
        auto* label = shown && shown->inherits("QMyLabel") ? static_cast<QMyLabel*>(shown) : nullptr;
        if (CAppContext::GetInstance()->GetLiveWndState(0, i)->m_nPlayState == 1
            || (label && !label->DisplayText().isEmpty()))
            playing += r;
    }
    ASSERT_GE(playing.rectCount(), 1);
    int stale = 0;
    QPoint first(-1, -1);
    QImage shot;
    // Within a moment of the change, while the pictures go on, and afterwards.
    const auto clean = [&] {
        shot = looks::Screen();
        stale = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                if (playing.contains(QPoint(x, y)))
                    continue;
                const QRgb p = shot.pixel(x, y);
                const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
                const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
                if (hi - lo > 120 && stale++ == 0)
                    first = QPoint(x, y);
            }
        return stale == 0;
    };
    const bool cleaned = PumpUntil(clean, 4000);
    ScreenshotCheck::SavePng(shot, QStringLiteral("livelooks_64_after_16_") + looks::SkinTag());
    EXPECT_TRUE(cleaned) << stale << " pixels of old pictures outside the playing cells, the first at " << first.x()
                         << "," << first.y();
    // Later: after each playing window has had ten more pictures, any of which would have been put
    // where it does not belong.
    const uint64_t later = Painted(256);
    EXPECT_TRUE(bridgetest::PumpWhileMoving([&] { return Painted(256) >= later + uint64_t(10 * Playing()); },
                                            [&] { return qint64(Painted(256)); }, 10000, 120000))
        << "pictures painted " << Painted(256) - later;
    EXPECT_TRUE(clean()) << stale << " pixels of old pictures later, the first at " << first.x() << "," << first.y();
}

}  // namespace

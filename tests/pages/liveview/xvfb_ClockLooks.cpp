// The main window's clock over the live grid, through the real skin (this program is built once
// per skin) at 1024x768 and 1280x1024: it lies where the top-right window shows its floating
// title's buttons, and gives way while that title shows. A program of its own: the live page
// lives on past its main window within a process, and the page looks of xvfb_LiveLooks.cpp are
// measured as a new process first shows them. PNGs: build/screenshots/livelooks_clock_*_<skin>.png.

#include "LooksKit.h"
#include "PaintWatch.h"

#include <QCursor>
#include <QPushButton>
#include <QTest>

#include "mainframe/GuiCenter.h"
#include "mainframe/TabType.h"
#include "pages/liveview/LiveViewWidget.h"
#include "vistrel/VideoTitleWidget.h"
#include "vistrel/Vistrel.h"
#include "widgets/MyLabel.h"

using looks::Describe;
using looks::OnScreen;

namespace {

using bridgetest::PumpUntil;
using looks::WindowSize;

class ClockLooks : public roadkit::RoadTest
{
protected:
    void SetUp() override { StartRoad(looks::Road()); }
    void TearDown() override
    {
        looks::Undress();
        RoadTest::TearDown();
    }
};

// The clock lies over the top-right window of the grid (the only one in the one-window layout):
// while that window's floating title shows, the clock gives way, so none of the title's buttons
// lies under it, and it comes back when the title goes.
TEST_F(ClockLooks, TheClockGivesWayToTheTopRightWindowsTitle)
{
    OpenMainWindow();
    m_wnd->slot_hintbutton_click();
    m_wnd->AddNewTab();
    m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
    CLiveViewWidget* page = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    ASSERT_NE(page, nullptr);
    CVistrel* grid = page->Grid();
    // The pointer off the grid before the window shows: no hover over a window shows its title
    // behind the test's back.
    QCursor::setPos(5, 1020);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));
    CMyLabel* clock = m_wnd->ClockLabel();
    ASSERT_NE(clock, nullptr);
    for (const WindowSize& size : looks::kWindowSizes)
        for (int count : {1, 4, 16}) {
            SCOPED_TRACE(testing::Message() << size.tag << ", " << count << " windows");
            m_wnd->setGeometry(0, 0, size.w, size.h);
            page->setPageNum(count);
            // No title shows to start with: the pointer lies off the window.
            QCursor::setPos(5, 1020);
            for (int i = 0; i < count; ++i)
                grid->hideTitle(i);
            // The window at its new size with its windows laid out, and painted so.
            ASSERT_TRUE(PumpUntil([&] {
                return m_wnd->size() == QSize(size.w, size.h) && roadkit::CellsShown(grid, count);
            }, 30000));
            ASSERT_TRUE(painttest::Repainted(m_wnd.get()));
            ASSERT_FALSE(grid->FloatingTitle()->isVisible());
            ASSERT_TRUE(clock->isVisible());
            const QRect clockRect(clock->mapToGlobal(QPoint(0, 0)), clock->size());
            // The window whose top edge the clock lies on.
            int window = -1;
            for (int i = 0; i < count && window < 0; ++i)
                if (roadkit::CellOnScreen(grid, i).intersects(clockRect.adjusted(0, 0, 0, 20)))
                    window = i;
            ASSERT_GE(window, 0) << "the clock lies on no window";
            grid->showTitle(window);
            CVideoTitleWidget* title = grid->FloatingTitle();
            ASSERT_TRUE(title->isVisible());
            ASSERT_TRUE(painttest::Repainted(title));
            looks::Shot(QStringLiteral("livelooks_clock_title_%1_%2").arg(size.tag).arg(count));
            for (QPushButton* b : title->findChildren<QPushButton*>())
                if (b->isVisible())
                    EXPECT_FALSE(clock->isVisible() && clockRect.intersects(OnScreen(b)))
                        << "the clock covers " << qPrintable(Describe(b));
            grid->hideTitle(window);
            EXPECT_TRUE(PumpUntil([&] { return clock->isVisible(); }, 30000))
                << "the clock stays away after the title has gone";
        }
}

}  // namespace

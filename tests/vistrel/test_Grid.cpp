// The grid widget: pages and layouts, window arithmetic, active window, drag swap, double
// click, remote control, full screen, click routing of the bars, per-window operations and
// its interface as the client sees it (signals and slots by their text).

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "VistrelTestTree.h"
#include "vistrel/MonitorToolBar.h"
#include "vistrel/PictureIcon.h"
#include "vistrel/PlaybackToolBar.h"
#include "vistrel/QSubWidget.h"
#include "vistrel/VideoPicButton.h"
#include "vistrel/VideoTitleWidget.h"
#include "vistrel/VideoWidget.h"
#include "vistrel/Vistrel.h"
#include "vistrel/XMLSplitInfo.h"

namespace {

// Records the grid's signals as text, in order.
struct Recorder
{
    QStringList log;
    // Each lambda keeps a pointer to this recorder, so the recorder must stay at its address while
    // the grid can still emit. Window numbers are logged as the signal carries them.
    explicit Recorder(CVistrel& g)
    {
        QObject::connect(&g, &CVistrel::sig_wndNumberChanged, [this](int n) { log << QString("number %1").arg(n); });
        QObject::connect(&g, &CVistrel::sig_activeWnd, [this](int n) { log << QString("active %1").arg(n); });
        QObject::connect(&g, &CVistrel::sig_Activechangebefor, [this](int n) { log << QString("before %1").arg(n); });
        QObject::connect(&g, &CVistrel::sig_OnWndBtnClick,
                         [this](int n, Btn_type_EX t) { log << QString("button %1 %2").arg(n).arg(int(t)); });
        QObject::connect(&g, &CVistrel::sig_ChangeWnd, [this](int a, int b) { log << QString("swap %1 %2").arg(a).arg(b); });
        QObject::connect(&g, &CVistrel::sig_DbClickWnd, [this](int n) { log << QString("dbclick %1").arg(n); });
        QObject::connect(&g, &CVistrel::sig_btnDownload_click, [this] { log << "download"; });
        QObject::connect(&g, &CVistrel::sig_OnStateChanged,
                         [this](Qt::WindowStates s) { log << QString("state %1").arg(int(s)); });
        QObject::connect(&g, &CVistrel::sig_SliderMoved, [this](int n, int v) { log << QString("slider %1 %2").arg(n).arg(v); });
        QObject::connect(&g, &CVistrel::sig_VoiceChanged, [this](int n, int v) { log << QString("voice %1 %2").arg(n).arg(v); });
        QObject::connect(&g, &CVistrel::sig_TimerSliderReleased, [this](int n) { log << QString("ruler %1").arg(n); });
        QObject::connect(&g, &CVistrel::sig_TimerSliderdbClicked, [this](int n) { log << QString("rulerdb %1").arg(n); });
    }
    // Returns the log and empties it, so that each expectation covers only what happened since the
    // previous call.
    QStringList Take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }
};

// A grid of count windows of a type, 800 x 650, so a live grid's display area is 800 x 600.
struct GridFixture
{
    // The order of these three matters. The tree creates the application and points the library at
    // its folders before the grid is built, and the recorder connects to a grid that must already
    // exist.
    VistrelTree tree;
    CVistrel grid;
    Recorder rec;
    // With perPage left at 0 no split is chosen, and the grid stays as its constructor left it.
    // Signals caused by the set-up are thrown away at the end, so a test starts with an empty log.
    GridFixture(_WND_TYPE type, int count, int perPage = 0) : grid(nullptr, type, count), rec(grid)
    {
        grid.resize(800, 650);
        grid.show();
        if (perPage)
            grid.slot_changePageNo(perPage);
        rec.Take();
    }
    // Numbers of the cells that are not hidden within the grid, in ascending order. Visibility is
    // asked relative to the grid, so the state of the grid's own window does not affect the
    // result.
    QList<int> Shown() const
    {
        QList<int> shown;
        for (int i = 0; i < grid.WindowCount(); ++i)
            if (grid.Cell(i)->isVisibleTo(&grid))
                shown << i;
        return shown;
    }
    QPoint CentreOf(int n) const { return grid.mapToGlobal(grid.Cell(n)->geometry().center()); }
    // Sends the event straight to the given cell even when the global point lies over another one,
    // as Qt does while a pressed button holds the mouse. For a release, the set of buttons still
    // down is empty.
    void Mouse(int cell, QEvent::Type type, QPoint global)
    {
        QWidget* target = grid.Cell(cell);
        QMouseEvent e(type, target->mapFromGlobal(global), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    // Presses at the centre of the source cell, then moves and releases at the centre of the
    // target. A negative target stands for a point outside every window.
    void Drag(int from, int to)
    {
        Mouse(from, QEvent::MouseButtonPress, CentreOf(from));
        const QPoint target = to < 0 ? QPoint(-5000, -5000) : CentreOf(to);
        Mouse(from, QEvent::MouseMove, target);
        Mouse(from, QEvent::MouseButtonRelease, target);
    }
};

// Both ends are included: Range(0, 3) is 0, 1, 2, 3.
QList<int> Range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

}  // namespace

TEST(GridPages, SeventyFiveWindowsAtFourMakeEighteenPages)
{
    GridFixture f(WND_TYPE_MONITOR, 75, 4);
    EXPECT_EQ(f.grid.TotalPages(), 18);
    EXPECT_EQ(f.Shown(), Range(0, 3));
    // More steps than there are pages, to check that paging stops at the end. Page 17 is the last
    // one, and 17 * 4 = 68 is its first window.
    for (int i = 0; i < 30; ++i)
        f.grid.OnNextPage();
    EXPECT_EQ(f.grid.CurrentPage(), 17);
    EXPECT_EQ(f.Shown(), Range(68, 71)) << "windows 72 to 74 are never shown";
    f.grid.OnPreviePage();
    EXPECT_EQ(f.Shown(), Range(64, 67));
    for (int i = 0; i < 30; ++i)
        f.grid.OnPreviePage();
    EXPECT_EQ(f.grid.CurrentPage(), 0);
    EXPECT_EQ(f.grid.activeWndNo(), 0) << "paging keeps the active window";
}

TEST(GridPages, SplitRequestsByWindowsPerPage)
{
    // Each case runs on a new grid with no split, so a request that is ignored leaves 0 windows
    // per page and layout 0.
    struct Case
    {
        _WND_TYPE type;
        int count;
        int activeBefore;
        int request;
        int perPage;      // expected windows per page afterwards (0: none applied)
        int layout;
        // The active window stays if its number is below the requested count, otherwise window 0
        // takes over. So 20 survives a request for 32 while 40 does not, and 5 gives way when a
        // single window is asked for.
        int activeAfter;
    } cases[] = {
        {WND_TYPE_MONITOR, 75, 40, 32, 36, 7, 0},      // 32 becomes 36, window 0 active
        {WND_TYPE_MONITOR, 75, 20, 32, 36, 7, 20},     // an active window below 32 stays
        {WND_TYPE_MONITOR, 75, 40, 100, 0, 0, 40},     // more than the grid has: ignored
        {WND_TYPE_PLAYBACK, 9, 3, 16, 0, 0, 3},        // likewise on the playback grid
        {WND_TYPE_MONITOR, 33, 3, 32, 0, 0, 3},        // 36 on 33 windows would show missing cells
        {WND_TYPE_MONITOR, 75, -1, 9, 9, 4, 0},
        {WND_TYPE_MONITOR, 75, 5, 1, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        GridFixture f(c.type, c.count);
        f.grid.SetActiveWnd(c.activeBefore);
        f.grid.slot_changePageNo(c.request);
        EXPECT_EQ(f.grid.WindowsPerPage(), c.perPage) << c.request << " on " << c.count;
        EXPECT_EQ(f.grid.LayoutIndex(), c.layout) << c.request;
        EXPECT_EQ(f.grid.activeWndNo(), c.activeAfter) << c.request;
        __WND_SHOW_MODE mode;
        f.grid.GetShowMode(mode);
        // Only a split of one window counts as the single-window mode; a grid whose request was
        // ignored still reports the mode for all.
        EXPECT_EQ(mode, c.perPage == 1 ? WND_SHOW_ONE : WND_SHOW_ALL);
    }
}

// Until a count is chosen the grid has no pages and shows no cell, so paging in either direction
// must leave the page number at 0.
TEST(GridPages, PagingBeforeAnySplitDoesNothing)
{
    GridFixture f(WND_TYPE_MONITOR, 75);
    EXPECT_EQ(f.grid.TotalPages(), 0);
    f.grid.OnNextPage();
    f.grid.OnPreviePage();
    EXPECT_EQ(f.grid.CurrentPage(), 0);
    EXPECT_TRUE(f.Shown().isEmpty());
}

TEST(GridPages, ChosenNormalAndCustomLayouts)
{
    GridFixture f(WND_TYPE_MONITOR, 75, 4);
    // The two-argument form takes the kind of layout first, 0 for normal and 1 for custom, then an
    // index into that kind. Normal layout 5 has 16 windows.
    f.grid.slot_changePageNo(0, 5);
    EXPECT_EQ(f.rec.Take(), QStringList({"number 16"}));
    EXPECT_EQ(f.grid.WindowsPerPage(), 16);
    EXPECT_EQ(f.grid.LayoutIndex(), 5);
    EXPECT_EQ(f.Shown(), Range(0, 15));

    // The layouts are shared through the singleton, so an entry added here is the one the grid
    // finds under the same index.
    CSplitConfig* config = CSplitConfig::Instance();
    SplitLayout three;
    three.rows = 2;
    three.cols = 2;
    three.count = 3;
    three.rects = {{0, 0, 1, 2}, {1, 0, 2, 1}, {1, 1, 2, 2}};
    config->m_CustomLayouts[5] = three;
    f.grid.slot_changePageNo(1, 5);
    EXPECT_EQ(f.rec.Take(), QStringList({"number 3"}));
    EXPECT_EQ(f.grid.CustomLayout(), 1);
    EXPECT_EQ(f.Shown(), Range(0, 2));
    EXPECT_EQ(f.grid.Cell(0)->geometry(), QRect(QPoint(1, 1), QPoint(799, 299)));
    EXPECT_EQ(f.grid.TotalPages(), 25);

    // A custom layout with more windows than a playback grid holds is not applied.
    GridFixture small(WND_TYPE_PLAYBACK, 9, 4);
    config = CSplitConfig::Instance();  // the second tree reloaded the layouts
    // Normal layout 5 needs 16 windows and this grid has 9, so choosing it must leave the split of
    // four in place.
    config->m_CustomLayouts[6] = config->m_NormalLayouts[5];
    small.grid.slot_changePageNo(1, 6);
    EXPECT_EQ(small.grid.WindowsPerPage(), 4);
    EXPECT_EQ(small.grid.CustomLayout(), 0);
}

TEST(GridPages, ACountChosenOutsideTheBarIsMarkedOnIt)
{
    GridFixture f(WND_TYPE_MONITOR, 75, 4);
    CMonitorToolBar* bar = f.grid.MonitorBar();
    ASSERT_NE(bar, nullptr);
    // marked is the object name of the button the bar should show as current.
    struct Case { int type, index; const char* marked; };
    // Normal layout indexes as a restored session or a saved view names them.
    const Case cases[] = {{0, 5, "btnSixteenFrame"}, {0, 4, "btnNineFrame"}, {0, 1, "btnFourFrame"}};
    // The grid starts at four windows and the list ends at four, so the last case passes only if
    // the mark really moves back after sixteen and nine.
    for (const Case& c : cases)
    {
        f.grid.slot_changePageNo(c.type, c.index);
        ASSERT_NE(bar->CurrentButton(), nullptr) << c.index;
        EXPECT_EQ(bar->CurrentButton()->objectName(), c.marked) << c.index;
    }
    // 36 windows have no button of their own on the bar, so the mark goes to the button for
    // further splits.
    f.grid.slot_changePageNo(36);
    ASSERT_NE(bar->CurrentButton(), nullptr);
    EXPECT_EQ(bar->CurrentButton()->objectName(), "btmMoreFrame");
}

TEST(GridLayout, PageRectanglesInTheDisplayArea)
{
    GridFixture f(WND_TYPE_MONITOR, 75, 4);
    const QRect area(0, 0, 800, 600);
    EXPECT_EQ(f.grid.DisplayArea()->geometry(), area);
    // Two by two in 800 x 600 puts the dividing lines at 400 and 300, and each window keeps one
    // pixel clear of its lines. A QRect built from two points includes both corners, so 1 to 399
    // is 399 pixels wide.
    EXPECT_EQ(f.grid.PageRect(0, area), QRect(QPoint(1, 1), QPoint(399, 299)));
    EXPECT_EQ(f.grid.PageRect(3, area), QRect(QPoint(401, 301), QPoint(799, 599)));
    EXPECT_EQ(f.grid.Cell(3)->geometry(), QRect(QPoint(401, 301), QPoint(799, 599)));
    // The bar takes the bottom 50 pixels.
    EXPECT_EQ(f.grid.MonitorBar()->geometry(), QRect(0, 600, 800, 50));
    // Of the 850 pixels in height the bar keeps 50, which leaves 1000 x 800 for the cells. The
    // lines move to 500 and 400, and the cells must follow without a new split request.
    f.grid.resize(1000, 850);
    EXPECT_EQ(f.grid.Cell(3)->geometry(), QRect(QPoint(501, 401), QPoint(999, 799)));
}

TEST(GridLayout, TheFiveClientGridsConstructAndLayOut)
{
    struct Case
    {
        _WND_TYPE type;
        int count;
        bool monitorBar;
        bool playbackBar;
    } cases[] = {
        {WND_TYPE_MONITOR, 75, true, false}, {WND_TYPE_ALARM, 75, false, false},
        {WND_TYPE_PLAYBACK, 9, false, true}, {WND_TYPE_TOUR, 75, true, false},
        {WND_TYPE_TOUR, 75, true, false},
    };
    // The area is what the 650 pixel high grid has left after its bar: 560 above the 90 pixel
    // playback bar, and all 650 on the alarm grid, which has none.
    for (const Case& c : cases)
    {
        GridFixture f(c.type, c.count);
        f.grid.SetShowWndNo(4);
        EXPECT_EQ(f.Shown(), Range(0, 3)) << c.type;
        EXPECT_EQ(f.grid.MonitorBar() != nullptr, c.monitorBar);
        EXPECT_EQ(f.grid.PlaybackBar() != nullptr, c.playbackBar);
        const QRect area = f.grid.DisplayArea()->geometry();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(area.contains(f.grid.Cell(i)->geometry())) << c.type << " window " << i;
        if (c.playbackBar)
        {
            EXPECT_EQ(f.grid.PlaybackBar()->height(), 90);
            EXPECT_EQ(area, QRect(0, 0, 800, 560));
        }
        if (c.type == WND_TYPE_ALARM)
            EXPECT_EQ(area, QRect(0, 0, 800, 650));
        EXPECT_TRUE(f.grid.GetHWND(0) == f.grid.Cell(0)->GetRenderWidget());
        // The count itself is the first number past the end. It and -1 must both give a null
        // pointer instead of some cell.
        EXPECT_EQ(f.grid.GetHWND(c.count), nullptr);
        EXPECT_EQ(f.grid.GetHWND(-1), nullptr);
    }
}

TEST(GridWindows, ActiveWindowSignals)
{
    GridFixture f(WND_TYPE_MONITOR, 75, 4);
    // The signal sent before the change carries the window being left, here 0, and the one after
    // it the new window. Choosing the same window again sends only the first of them, and -1
    // deselects.
    f.grid.SetActiveWnd(2);
    EXPECT_EQ(f.rec.Take(), QStringList({"before 0", "active 2"}));
    EXPECT_TRUE(f.grid.Cell(2)->IsSelected());
    EXPECT_FALSE(f.grid.Cell(0)->IsSelected());
    f.grid.SetActiveWnd(2);
    EXPECT_EQ(f.rec.Take(), QStringList({"before 2"}));
    f.grid.SetActiveWnd(-1);
    EXPECT_EQ(f.rec.Take(), QStringList({"before 2", "active -1"}));
    EXPECT_EQ(f.grid.GetCurrentWnd(), -1);
    // A press on a surface makes its window active.
    emit f.grid.Cell(3)->Surface()->action(f.grid.Cell(3)->Surface());
    EXPECT_EQ(f.grid.activeWndNo(), 3);
}

TEST(GridWindows, DragSwapOnPageOne)
{
    GridFixture f(WND_TYPE_MONITOR, 75, 4);
    // Page 1 shows windows 4 to 7. The swap must name them as 6 and 7, not by their places 2 and 3
    // on the page.
    f.grid.OnNextPage();
    f.rec.Take();
    f.Drag(6, 7);
    EXPECT_EQ(f.rec.Take(), QStringList({"swap 6 7"}));
    f.Drag(6, 6);
    f.Drag(6, -1);
    EXPECT_TRUE(f.rec.Take().isEmpty()) << "onto itself or outside every window";
    // A window whose function parameter is not zero cannot be dragged, whatever the sign. Setting
    // it back to 0 below makes the same drag work again, so the parameter is what blocked it.
    for (int param : {1, -1})
    {
        f.grid.SetFunctionParam(6, param);
        f.Drag(6, 7);
        EXPECT_TRUE(f.rec.Take().isEmpty()) << param;
    }
    f.grid.SetFunctionParam(6, 0);
    f.Drag(6, 7);
    EXPECT_EQ(f.rec.Take(), QStringList({"swap 6 7"}));
    // A release without a press does nothing.
    f.Mouse(7, QEvent::MouseButtonRelease, f.CentreOf(6));
    EXPECT_TRUE(f.rec.Take().isEmpty());
    // No swap while one window is enlarged.
    f.grid.Cell(6)->slot_dbVideoWidget(6, 0);
    f.rec.Take();
    f.Drag(6, 7);
    EXPECT_TRUE(f.rec.Take().isEmpty());
}

TEST(GridWindows, DoubleClickRules)
{
    {
        GridFixture f(WND_TYPE_MONITOR, 75, 4);
        // The second argument selects the meaning: 0 switches between enlarged and normal, 1
        // belongs to region zoom and is only reported.
        f.grid.Cell(2)->slot_dbVideoWidget(2, 0);
        EXPECT_EQ(f.rec.Take(), QStringList({"dbclick 2"}));
        EXPECT_EQ(f.Shown(), QList<int>({2}));
        EXPECT_EQ(f.grid.Cell(2)->geometry(), f.grid.DisplayArea()->geometry());
        f.grid.Cell(2)->slot_dbVideoWidget(2, 0);
        EXPECT_EQ(f.Shown(), Range(0, 3));
        f.grid.Cell(1)->slot_dbVideoWidget(1, 1);
        // The log was last emptied before the second double click on window 2, so that one is
        // listed as well as the click on window 1.
        EXPECT_EQ(f.rec.Take(), QStringList({"dbclick 2", "dbclick 1"}));
        EXPECT_EQ(f.Shown(), Range(0, 3)) << "region zoom does not enlarge";
    }
    {
        // A tour grid does not report double clicks at all.
        GridFixture tour(WND_TYPE_TOUR, 75, 4);
        tour.grid.Cell(1)->slot_dbVideoWidget(1, 0);
        EXPECT_TRUE(tour.rec.Take().isEmpty());
    }
    {
        GridFixture f(WND_TYPE_MONITOR, 75, 4);
        // While window 1 is under remote control, a double click on it must not reach the client
        // as a signal.
        f.grid.setMousMsg(1, true);
        f.rec.Take();
        f.grid.Cell(1)->slot_dbVideoWidget(1, 0);
        EXPECT_TRUE(f.rec.Take().isEmpty()) << "remote control";
        f.grid.setMousMsg(1, false);
    }
}

TEST(GridWindows, RemoteControlAndEscape)
{
    GridFixture f(WND_TYPE_MONITOR, 75, 9);
    // The client turns remote control on for the window it right-clicked, the active one.
    f.grid.SetActiveWnd(5);
    // Remote control does more than set a flag: the grid becomes a full screen window of its own,
    // shows window 5 alone and hides the bar.
    f.grid.setMousMsg(5, true);
    EXPECT_TRUE(f.grid.mousMsg(5));
    EXPECT_TRUE(f.grid.IsFullScreen());
    EXPECT_TRUE(f.grid.isWindow());
    EXPECT_EQ(f.grid.RemoteControlWnd(), 5);
    EXPECT_EQ(f.Shown(), QList<int>({5}));
    EXPECT_FALSE(f.grid.MonitorBar()->isVisibleTo(&f.grid));
    f.rec.Take();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the grid itself. Escape has to undo everything above, including the nine
    // windows that were shown before. Only the state signal is looked for, so others may accompany
    // it.
    QApplication::sendEvent(&f.grid, &esc);
    EXPECT_TRUE(f.rec.Take().contains(QString("state %1").arg(int(Qt::WindowNoState))));
    EXPECT_FALSE(f.grid.mousMsg(5));
    EXPECT_FALSE(f.grid.IsFullScreen());
    EXPECT_EQ(f.grid.RemoteControlWnd(), -1);
    EXPECT_EQ(f.Shown(), Range(0, 8));
    EXPECT_FALSE(f.grid.mousMsg(200));
    // A window the grid does not have must not bring it into full screen.
    f.grid.setMousMsg(200, true);
    EXPECT_FALSE(f.grid.IsFullScreen());
}

TEST(GridWindows, FullScreenTakesTheCursorScreen)
{
    GridFixture f(WND_TYPE_PLAYBACK, 9, 4);
    f.grid.ChangeFull(true);
    EXPECT_EQ(f.rec.Take(), QStringList({QString("state %1").arg(int(Qt::WindowFullScreen))}));
    EXPECT_TRUE(f.grid.isWindow());
    // The expected geometry is that of the primary screen, so the test needs the cursor to be on
    // it.
    EXPECT_EQ(f.grid.geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_FALSE(f.grid.PlaybackBar()->isVisibleTo(&f.grid));
    // With the bar hidden, the display area has to take the whole grid, without a gap where the
    // bar was.
    EXPECT_EQ(f.grid.DisplayArea()->geometry(), QRect(QPoint(0, 0), f.grid.size()));
    f.grid.ChangeFull(false);
    EXPECT_FALSE(f.grid.IsFullScreen());
    EXPECT_TRUE(f.grid.PlaybackBar()->isVisibleTo(&f.grid));
}

TEST(GridRouting, BottomBarButtonsCarryTheActiveWindow)
{
    {
        GridFixture f(WND_TYPE_MONITOR, 75, 4);
        // At four windows a page, window 9 is on page 2 while page 0 is shown. Saving the view
        // still goes out for it; only with no active window, as tried further down, does the
        // button stay silent.
        f.grid.SetActiveWnd(9);
        f.rec.Take();
        f.grid.MonitorBar()->findChild<QToolButton*>("btnSaveView")->click();
        EXPECT_EQ(f.rec.Take(), QStringList({"button 9 10"})) << "save view also off the page";
        f.grid.MonitorBar()->findChild<QToolButton*>("btnNext")->click();
        EXPECT_EQ(f.grid.CurrentPage(), 1);
        f.grid.MonitorBar()->findChild<QToolButton*>("btnPrive")->click();
        EXPECT_EQ(f.grid.CurrentPage(), 0);
        // The paging buttons act on the grid alone and send no signal to the client.
        EXPECT_TRUE(f.rec.Take().isEmpty());
        f.grid.SetActiveWnd(-1);
        f.rec.Take();
        f.grid.MonitorBar()->findChild<QToolButton*>("btnSaveView")->click();
        EXPECT_TRUE(f.rec.Take().isEmpty());
    }
    GridFixture f(WND_TYPE_PLAYBACK, 9, 4);
    CPlaybackToolBar* bar = f.grid.PlaybackBar();
    // Window 7 is on page 1, so the screenshot button has no visible window to act on and must
    // send nothing. Window 2 is on page 0, and the same click then goes through.
    f.grid.SetActiveWnd(7);
    f.rec.Take();
    bar->m_screenshotBtn->click();
    EXPECT_TRUE(f.rec.Take().isEmpty()) << "window 7 is not on page 0";
    f.grid.SetActiveWnd(2);
    f.rec.Take();
    bar->m_screenshotBtn->click();
    bar->m_downloadBtn->click();
    emit bar->playposeChanged(300);
    bar->SetVoiceValue(6);
    // The names differ along the way: the bar's moved signal leaves the grid as
    // sig_TimerSliderReleased, logged as "ruler". The grid adds the active window to these
    // signals, while download carries no number.
    emit bar->sig_TimerSliderMoved();
    emit bar->sig_TimerSliderDbClicked();
    EXPECT_EQ(f.rec.Take(), QStringList({"button 2 3", "download", "slider 2 300", "voice 2 6", "ruler 2", "rulerdb 2"}));
}

TEST(GridRouting, FloatingTitleButtons)
{
    GridFixture f(WND_TYPE_MONITOR, 75, 4);
    f.grid.setMousMsg(1, true);
    // The floating title's buttons carry no window number, so the grid uses the window the title
    // is over.
    f.grid.showTitle(1);
    EXPECT_EQ(f.grid.TitleWindow(), 1);
    f.rec.Take();
    // Closing the video also ends remote control and full screen, and the client is told. Ending
    // remote control through its own button, tried next, changes the same state but sends no
    // button signal.
    f.grid.slot_wndBtnClick(BTN_CLOSE_VIDEO);
    EXPECT_EQ(f.rec.Take(), QStringList({"button 1 9"}));
    EXPECT_FALSE(f.grid.mousMsg(1));
    EXPECT_FALSE(f.grid.IsFullScreen());
    f.grid.setMousMsg(2, true);
    f.grid.showTitle(2);
    f.rec.Take();
    f.grid.slot_wndBtnClick(BTN_END_REMOTE);
    EXPECT_TRUE(f.rec.Take().isEmpty());
    EXPECT_FALSE(f.grid.mousMsg(2));
    f.grid.showTitle(3);
    f.grid.slot_wndBtnClick(BTN_RECORD);
    EXPECT_TRUE(f.grid.btncheck(3, BTN_RECORD));
    EXPECT_EQ(f.rec.Take(), QStringList({"button 3 1"}));
    f.grid.SetTitle(3, "Camera 3");
    EXPECT_EQ(f.grid.FloatingTitle()->TitleText(), "Camera 3");
    f.grid.hideTitle(3);
    EXPECT_EQ(f.grid.TitleWindow(), -1);
    f.grid.slot_wndBtnClick(BTN_RECORD);
    EXPECT_TRUE(f.rec.Take().isEmpty()) << "no title window";

    GridFixture alarm(WND_TYPE_ALARM, 75, 4);
    alarm.grid.showTitle(2);
    alarm.grid.slot_wndBtnClick(BTN_ALARM_STOP);
    // Stopping an alarm first makes its window the active one and then reports the button. The
    // record button on the monitor grid above reports without that change.
    EXPECT_EQ(alarm.rec.Take(), QStringList({"before 0", "active 2", "button 2 0"}));
}

TEST(GridOperations, MissingWindowsAreIgnored)
{
    GridFixture f(WND_TYPE_PLAYBACK, 9, 4);
    EXPECT_EQ(f.grid.getScaseType(200), 1);
    EXPECT_FALSE(f.grid.btncheck(200, BTN_RECORD));
    // Arbitrary start values: for a missing window the call must leave both untouched.
    int w = 7, h = 8;
    f.grid.GetWindowRect(200, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 8);
    f.grid.GetWindowRect(1, w, h);
    EXPECT_EQ(QSize(w, h), f.grid.Cell(1)->size());
    EXPECT_FALSE(f.grid.UpdateEnable(-3));
    // Just below the range, just past its end, and far outside. Each operation has to return
    // quietly, and no signal may come out of the whole round.
    for (int n : {-1, 9, 200})
    {
        f.grid.SetTitle(n, "x");
        f.grid.SetMessage(n, "x");
        f.grid.SetSpeedInfo(n, 2048);
        f.grid.setAlarm(n, "x");
        f.grid.setTour(n, 4);
        f.grid.EnableRefresh(n, false);
        f.grid.SetBtnCheck(n, BTN_AUDIO, true);
        f.grid.setBtnCheck(n, BTN_AUDIO);
        f.grid.setScaseType(WND_SCALE_4_3, n);
        f.grid.ExchangeDisplay(n, 0);
        f.grid.OpenPlayBackSlider(n);
        f.grid.ClosePlayBackSlider(n);
        f.grid.SetPlayBackSliderPos(n, 3, 1700000000);
        f.grid.SetFunctionParam(n, 1);
    }
    EXPECT_TRUE(f.rec.Take().isEmpty());
    f.grid.setScaseType(WND_SCALE_4_3, 1);
    EXPECT_EQ(f.grid.getScaseType(1), WND_SCALE_4_3) << "scale type first, window second";
    // The exchange goes both ways: window 2 takes the 4:3 scale from window 1, and window 1 gets
    // the fill scale that window 2 had.
    f.grid.ExchangeDisplay(1, 2);
    EXPECT_EQ(f.grid.getScaseType(2), WND_SCALE_4_3);
    EXPECT_EQ(f.grid.getScaseType(1), WND_SCALE_FILL);
    f.grid.SetActiveWnd(1);
    f.grid.SetSpeedInfo(1, 2048);
    // The speed text is that of the active window, so with none active it is empty even though
    // window 1 still has its speed.
    EXPECT_EQ(f.grid.GetSpeedInfo(), "2X");
    f.grid.SetActiveWnd(-1);
    EXPECT_EQ(f.grid.GetSpeedInfo(), QString());
}

TEST(GridOperations, WindowButtonStateOnThePlaybackGrid)
{
    struct Case
    {
        int active;
        int n;
        Btn_type_EX type;
        // The bar follows only when n is the active window: -1 disables the button, and 0 or 1
        // sets its check mark. The window's own flag takes the value either way, so a 2 turns on
        // window 3's audio and leaves the bar's button unchecked.
        int value;
        bool barRecordEnabled;
        bool barAudioChecked;
        bool windowAudio;  // window 3's audio flag afterwards
    } cases[] = {
        {-1, -1, BTN_RECORD, -1, false, false, false},  // disables the bar's record button, no window
        {5, 3, BTN_AUDIO, 1, true, false, true},        // not the active window: bar left alone
        {3, 3, BTN_AUDIO, 1, true, true, true},
        {3, 3, BTN_AUDIO, 2, true, false, true},        // the bar takes only 0 or 1
    };
    for (const Case& c : cases)
    {
        GridFixture f(WND_TYPE_PLAYBACK, 9, 9);
        f.grid.SetActiveWnd(c.active);
        // In the first case both numbers are -1. That counts as the active window, so the bar's
        // record button is disabled although no window exists to change.
        f.grid.SetWndBtnState(c.n, c.type, c.value);
        CPlaybackToolBar* bar = f.grid.PlaybackBar();
        EXPECT_EQ(bar->m_saveBtn->isEnabled(), c.barRecordEnabled)
            << c.n << " " << c.type << " " << c.value;
        EXPECT_EQ(bar->m_audioBtn->isChecked(), c.barAudioChecked) << c.n << " " << c.value;
        EXPECT_EQ(f.grid.btncheck(3, BTN_AUDIO), c.windowAudio) << c.n << " " << c.value;
    }
    // Resetting the active window (-1 included) disables the bar's controls first.
    GridFixture f(WND_TYPE_PLAYBACK, 9, 4);
    f.grid.SetActiveWnd(-1);
    f.grid.ResetWnd(-1);
    EXPECT_FALSE(f.grid.PlaybackBar()->m_audioSlider->isEnabled());
}

TEST(GridInterface, SignalsAndSlotsByTheirText)
{
    GridFixture f(WND_TYPE_MONITOR, 75);
    // Text and order must both match. moc numbers signals and slots as they are declared, so
    // renaming, moving or adding one in the class makes the comparison below fail.
    const char* signalsInOrder[] = {
        "sig_wndNumberChanged(int)", "sig_activeWnd(int)", "sig_OnRightMouseClick(int)",
        "sig_OnWndBtnClick(int,Btn_type_EX)", "sig_btnStopClick(int,bool)", "sig_btnCloseClick(int)",
        "sig_OnDbWndClick(int)", "sig_SliderMoved(int,int)", "sig_SendPtzCommand(int,int,int)",
        "sig_RectanglePoint(int,QPoint,QPoint)", "sig_SelectRegion(int,QPoint,QPoint)", "sig_DbClickWnd(int)",
        "sig_VoiceChanged(int,int)", "sig_DragEvent(QTreeWidgetItem*,int)", "sig_TimerSliderdbClicked(int)",
        "sig_TimerSliderReleased(int)", "sig_ChangeViewType(int)", "sig_ChangeWnd(int,int)",
        "sig_btnDownload_click()", "sig_sendMouseMsg(int,int,QPoint)", "sig_Activechangebefor(int)",
        "sig_OnStateChanged(Qt::WindowStates)", "sig_SwitchVideo(int,int,int)", "sig_ReplaySeek(int,int)",
    };
    const char* slotsInOrder[] = {
        "slot_changePageNo(int)", "slot_changePageNo(int,int)", "slot_setActiveWnd(int)",
        "slot_OnRightMouseClick(int)", "slot_OnWndBtnClicked(int,Btn_type_EX)", "slot_btnStopClick(int,bool)",
        "slot_btnCloseClick(int)", "slot_OnWndBtnClicked(Btn_type_EX)", "slot_dbWndClick(int,int)",
        "slot_SliderMoved(int)", "slot_VoiceChanged(int)", "slot_TimerSliderMoved()", "slot_TimerSliderDbClick()",
        "slot_MouseBtnRelease()", "slot_wndfullScreen()",
    };
    const QMetaObject* meta = f.grid.metaObject();
    QStringList signalOrder, slotOrder;
    // Starting at methodOffset leaves out what is inherited from QWidget and QObject.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
    {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            signalOrder << m.methodSignature();
        else if (m.methodType() == QMetaMethod::Slot)
            slotOrder << m.methodSignature();
    }
    QStringList expectedSignals, expectedSlots;
    for (const char* s : signalsInOrder)
        expectedSignals << s;
    for (const char* s : slotsInOrder)
        expectedSlots << s;
    EXPECT_EQ(signalOrder, expectedSignals);
    EXPECT_EQ(slotOrder, expectedSlots);

    // The client's way: a connection from the text of each signal.
    QObject sink;
    for (const char* s : signalsInOrder)
    {
        // The digit 2 in front is what the SIGNAL macro adds to mark a text as a signal; without
        // it the spy would not accept the signature.
        const QByteArray text = QByteArray("2") + s;
        QSignalSpy spy(&f.grid, text.constData());
        EXPECT_TRUE(spy.isValid()) << s;
    }
    QSlider page;
    // The slot has two overloads, and the text selects the one that takes a single count. Moving
    // the slider to 9 must therefore give nine windows per page.
    EXPECT_TRUE(QObject::connect(&page, SIGNAL(valueChanged(int)), &f.grid, SLOT(slot_changePageNo(int))));
    page.setRange(0, 64);
    page.setValue(9);
    EXPECT_EQ(f.grid.WindowsPerPage(), 9);
}

TEST(GridInterface, LanguageFileIsTakenOnce)
{
    VistrelTree tree;
    tree.Write("Language/One.ini", "[String]\nVistrel.Row=Rows one\n");
    tree.Write("Language/Two.ini", "[String]\nVistrel.Row=Rows two\n");
    // An empty name does not use up the one chance, so the first real file is still taken. The
    // second file is ignored, and a key that is not in the file comes back unchanged.
    CVistrel::SetLanguageFile(QString());
    CVistrel::SetLanguageFile(tree.Path("Language/One.ini"));
    CVistrel::SetLanguageFile(tree.Path("Language/Two.ini"));
    EXPECT_EQ(TranslateText("Vistrel.Row"), "Rows one");
    EXPECT_EQ(TranslateText("Vistrel.Missing"), "Vistrel.Missing");
}

TEST(GridInterface, DestructorReleasesTheStyleSettings)
{
    VistrelTree tree;
    CStyleConfig* before = CStyleConfig::GetInstance();
    // Marks the current settings object with a value to look for later. Comparing pointers would
    // prove little, since a new object may get the old address. After the block the old pointer
    // must not be used, because the grid's destructor has released the object.
    before->BarHeight = 77;
    {
        CVistrel grid(nullptr, WND_TYPE_MONITOR, 4);
    }
    EXPECT_NE(CStyleConfig::GetInstance()->BarHeight, 77) << "built again with defaults";
}

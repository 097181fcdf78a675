/*
 * Lays numbered video cells out in pages above an optional bottom bar and routes calls and signals
 * between the cells, that bar and one floating title shared by them. A page change hides the old
 * page while its number and size are still set, then changes them, and updatePages() places the
 * cells by m_ShowMode with rectangles from CalcPageRect(). A resize goes through LayoutBars(),
 * which sets the display rectangle first and ends in updatePages() too. GetVideoWidget() resolves
 * a grid-wide window number and gives null outside the range, which callers take as nothing to do.
 */
#include "vistrel/Vistrel.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimerEvent>

#include "vistrel/MonitorToolBar.h"
#include "vistrel/QMyLabel.h"
#include "vistrel/PlaybackToolBar.h"
#include "vistrel/SplitChooser.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/SplitEditor.h"
#include "vistrel/StyleConfig.h"
#include "vistrel/VideoTitleWidget.h"
#include "vistrel/VideoWidget.h"

namespace {
// Pixels that LayoutBars() keeps free at the bottom of live-view and tour grids; the playback bar
// brings its own height instead.
constexpr int kMonitorBarHeight = 50;
// Windows per page of the ten normal layouts, by layout index.
constexpr int kNormalCounts[kSplitLayoutCount] = {1, 4, 6, 8, 9, 16, 25, 36, 49, 64};

// Gives -1 for a count that has no normal layout, and the caller then keeps the layout chosen
// before. 16 gives 5, 10 gives -1.
int NormalLayoutIndex(int count)
{
    for (int i = 0; i < kSplitLayoutCount; ++i)
        if (kNormalCounts[i] == count)
            return i;
    return -1;
}

// An unlisted type falls back to the live-view cell. The grid is the Qt parent, so it deletes the
// cells.
CVideoWidget* MakeCell(_WND_TYPE type, QWidget* grid, int index)
{
    switch (type)
    {
    case WND_TYPE_ALARM: return new CAlarmWidget(grid, index);
    case WND_TYPE_PLAYBACK: return new CPlaybackWidget(grid, index);
    case WND_TYPE_TOUR: return new CTourWidget(grid, index);
    default: return new CMonitorWidget(grid, index);
    }
}
}  // namespace

// A negative count becomes 0, an empty grid. The cells are made before the title, because the
// title is set up over their render surfaces and has to lie above them.
CVistrel::CVistrel(QWidget* parent, _WND_TYPE type, int count)
    : QWidget(parent), m_nWndCount(qMax(0, count)), m_WndType(type)
{
    // CalcPageRect() reads its tables from this same instance, so the layouts are loaded before
    // anything can be placed.
    CSplitConfig* config = CSplitConfig::Instance();
    config->LoadLayouts();
    InstallSplitEditor();

    setAcceptDrops(false);
    m_pDisplayRect = new QWidget(this);
    m_pDisplayRect->setObjectName("m_disPlayRect");
    // Only its geometry is used. Hidden, it is never painted under the cells: otherwise a cell's
    // repaint from the window down (a transparent widget over the cell) would paint it too and
    // flush the cell's whole rectangle into the main window, under the cell's own native window.
    m_pDisplayRect->hide();
    setMouseTracking(true);

    // Drag and drop between windows exists in live-view and tour grids. Cells of the other types
    // get no filter and no entry in m_DragPermission.
    const bool dragging = type == WND_TYPE_MONITOR || type == WND_TYPE_TOUR;
    for (int i = 0; i < m_nWndCount; ++i)
    {
        CVideoWidget* cell = MakeCell(type, this, i);
        cell->SetWndType(type);
        cell->hide();
        m_VideoWidgets.append(cell);
        if (dragging)
        {
            cell->installEventFilter(this);
            // 1 lets a drag start from this window; SetFunctionParam() changes it later.
            m_DragPermission[i] = 1;
        }
    }

    switch (type)
    {
    case WND_TYPE_MONITOR:
        m_pMonitorBar = new CMonitorToolBar(this);
        // Qt runs direct connections in the order they were made, so the grid has switched its
        // page by the time sig_wndNumberChanged is passed on by the next connection.
        connect(m_pMonitorBar, SIGNAL(changePageNum(int)), this, SLOT(slot_changePageNo(int)));
        connect(m_pMonitorBar, SIGNAL(changePageNum(int)), this, SIGNAL(sig_wndNumberChanged(int)));
        connect(m_pMonitorBar, SIGNAL(wndfullScreen()), this, SLOT(slot_wndfullScreen()));
        connect(m_pMonitorBar, SIGNAL(wndBtnClicked(Btn_type_EX)), this, SLOT(slot_OnWndBtnClicked(Btn_type_EX)));
        connect(m_pMonitorBar, SIGNAL(voiceChanged(int)), this, SLOT(slot_VoiceChanged(int)));
        connect(m_pMonitorBar, SIGNAL(sig_btnWndSwidch(int,int)), this, SLOT(slot_changePageNo(int,int)));
        break;
    case WND_TYPE_PLAYBACK:
        m_pPlaybackBar = new CPlaybackToolBar(this);
        connect(m_pPlaybackBar, SIGNAL(wndBtnClicked(Btn_type_EX)), this, SLOT(slot_OnWndBtnClicked(Btn_type_EX)));
        connect(m_pPlaybackBar, SIGNAL(voiceChanged(int)), this, SLOT(slot_VoiceChanged(int)));
        connect(m_pPlaybackBar, SIGNAL(wndfullScreen()), this, SLOT(slot_wndfullScreen()));
        connect(m_pPlaybackBar, SIGNAL(playposeChanged(int)), this, SLOT(slot_SliderMoved(int)));
        connect(m_pPlaybackBar, SIGNAL(sig_TimerSliderMoved()), this, SLOT(slot_TimerSliderMoved()));
        connect(m_pPlaybackBar, SIGNAL(sig_TimerSliderDbClicked()), this, SLOT(slot_TimerSliderDbClick()));
        break;
    // The tour grid shares m_pMonitorBar with live view, so code meant for live view alone must
    // test m_WndType as well as the pointer.
    case WND_TYPE_TOUR:
        m_pMonitorBar = new CMonitorToolBar(this);
        m_pMonitorBar->UseSplitMenu();
        m_pMonitorBar->HideViewButtons();
        connect(m_pMonitorBar, SIGNAL(changePageNum(int)), this, SLOT(slot_changePageNo(int)));
        connect(m_pMonitorBar, SIGNAL(changePageNum(int)), this, SIGNAL(sig_wndNumberChanged(int)));
        connect(m_pMonitorBar, SIGNAL(sig_btnWndSwidch(int,int)), this, SLOT(slot_changePageNo(int,int)));
        break;
    default:
        break;
    }

    // -1 stands for no active window; choosing a page size then activates window 0.
    m_nActiveWnd = -1;
    m_pTitle = new CVideoTitleWidget(this);
    m_pTitle->raise();
    m_pTitle->hide();
    for (CVideoWidget* cell : m_VideoWidgets)
        m_pTitle->TakeInputOver(cell->GetRenderWidget());
    if (type == WND_TYPE_ALARM)
        m_pTitle->SetAlarmMode();
    else if (type == WND_TYPE_PLAYBACK)
        m_pTitle->HidePlaybackButtons();

    // A Qt type selector also matches subclasses, so this colour reaches the cells, which are
    // QFrames.
    const QString colour = config->m_nStyle == 1 ? QStringLiteral("#191c20") : QStringLiteral("#5c6576");
    setStyleSheet(LiveViewStyleSheet() + "QFrame{background-color:" + colour + ";}");
    // The grid filters its own events too, to report window state changes; eventFilter() tells
    // them from cell events by the watched object.
    installEventFilter(this);
}

// A label with refresh switched off is taken as one a player draws into. A render widget that is
// not a QMyLabel counts as showing no video.
bool CVistrel::ShowsVideo(const CVideoWidget* cell)
{
    const auto* label = qobject_cast<const QMyLabel*>(cell->GetRenderWidget());
    return label && !label->IsRefreshEnabled();
}

// Refills the counter but keeps a running timer, so a series of layout changes prolongs one run of
// repaints instead of starting several timers.
void CVistrel::RepaintStillPartsSoon()
{
    m_nStillRepaints = kStillRepaints;
    if (m_nStillTimer == 0)
        m_nStillTimer = startTimer(kStillRepaintMs, Qt::CoarseTimer);
}

// Repaints before counting down, so a counter of 3 gives three repaints and the third one stops
// the timer. Clearing the id lets the next layout change start it again.
void CVistrel::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nStillTimer) {
        QWidget::timerEvent(event);
        return;
    }
    RepaintStillParts();
    if (--m_nStillRepaints <= 0) {
        killTimer(m_nStillTimer);
        m_nStillTimer = 0;
    }
}

void CVistrel::RepaintStillParts()
{
    // A player draws into the windows that show video from its own thread, also while the
    // grid changes their places and sizes (another split, a resize): its pictures can land
    // where a window lay a moment before, in the lines between the cells and in empty cells'
    // windows, and nothing repaints them. For a while after such a change what does not show
    // video is painted again a few times; the windows with video are left to their player.
    if (!isVisible())
        return;
    // Starts from the whole display area and cuts out the video surfaces; what is left covers the
    // gaps, the empty cells and the unused space.
    QRegion still(m_pDisplayRect->geometry());
    for (CVideoWidget* cell : m_VideoWidgets)
        if (cell->isVisible() && ShowsVideo(cell))
        {
            const QWidget* label = cell->GetRenderWidget();
            // The label's position is relative to its own parent, while the region is in grid
            // coordinates, hence the mapping.
            still -= QRect(label->mapTo(this, QPoint(0, 0)), label->size());
        }
    update(still);
}

// The cells are deleted later by the QWidget destructor, when this class's eventFilter() is
// already gone, so the filters come off here.
CVistrel::~CVistrel()
{
    removeEventFilter(this);
    for (CVideoWidget* cell : m_VideoWidgets)
        cell->removeEventFilter(this);
    CStyleConfig::Release();
}

void CVistrel::SetLanguageFile(QString path)
{
    CSplitConfig::Instance()->LoadLanguageDictionary(path);
}

// --- pages and layouts -----------------------------------------------------------------

int CVistrel::GetTotalPages() const
{
    // Counts full pages: 64 windows at 9 a page give 7. Without a page size the result is 0, which
    // also avoids a division by zero.
    return m_nPageWndCount > 0 ? m_nWndCount / m_nPageWndCount : 0;
}

// Works from the current page number and page size, so it must run before either changes, or the
// old cells stay on screen. Page 2 at 9 a page hides windows 18 to 26.
void CVistrel::HidePageWindows()
{
    for (int i = 0; i < m_nPageWndCount; ++i)
        if (CVideoWidget* cell = GetVideoWidget(m_nCurPage * m_nPageWndCount + i))
            cell->hide();
}

void CVistrel::SetShowWndNo(int n)
{
    if (m_WndType == WND_TYPE_MONITOR && m_pMonitorBar)
        m_pMonitorBar->SetShowWndNo(n);
    slot_changePageNo(n);
}

// nNum is the number of windows per page, not a page number. A value outside 1 to the window count
// changes nothing; an accepted one goes back to the first page.
void CVistrel::slot_changePageNo(int nNum)
{
    if (nNum > m_nWndCount || nNum <= 0)
        return;
    // 32 has no layout of its own and is shown with the 36-window one, while the bar is still told
    // 32.
    const int perPage = nNum == 32 ? 36 : nNum;
    // A page never holds more windows than the grid has (32 on a grid of 32 to 35).
    if (perPage > m_nWndCount)
        return;
    HidePageWindows();
    m_nCurPage = 0;
    m_nPageWndCount = perPage;
    const int index = NormalLayoutIndex(perPage);
    if (index >= 0)
    {
        m_nLayoutIndex = index;
        m_nCustom = 0;
    }
    // The active window moves just when it would fall off the first page: with window 5 active,
    // choosing 4 activates window 0, choosing 9 keeps 5.
    if (m_nActiveWnd == -1 || m_nActiveWnd >= nNum)
        slot_setActiveWnd(0);
    m_ShowMode = perPage == 1 ? WND_SHOW_ONE : WND_SHOW_ALL;
    updatePages();
    // A count chosen elsewhere (a restored session, a saved view) is marked on the bar as a click is.
    if (m_WndType == WND_TYPE_MONITOR && m_pMonitorBar)
        m_pMonitorBar->SetShowWndNo(nNum);
}

// Type 0 picks from the normal layouts, any other type from the custom ones; no is the index in
// that table, not a window count.
void CVistrel::slot_changePageNo(int type, int no)
{
    if (no < 0 || no >= kSplitLayoutCount)
        return;
    CSplitConfig* config = CSplitConfig::Instance();
    if (type == 0)
    {
        const int count = config->m_NormalLayouts[no].count;
        // Announced before the switch, so a directly connected receiver still finds the old page
        // in place.
        emit sig_wndNumberChanged(count);
        slot_changePageNo(count);
        return;
    }
    const int count = config->m_CustomLayouts[no].count;
    // A custom layout with more windows than the grid has would show cells that do not exist.
    if (count <= 0 || count > m_nWndCount)
        return;
    HidePageWindows();
    m_nCurPage = 0;
    // CalcPageRect() picks the table by m_nCustom and the entry by m_nLayoutIndex, so the two have
    // to change together.
    m_nCustom = type;
    m_nLayoutIndex = no;
    m_nPageWndCount = count;
    if (m_nActiveWnd == -1 || m_nActiveWnd >= count)
        slot_setActiveWnd(0);
    m_ShowMode = count == 1 ? WND_SHOW_ONE : WND_SHOW_ALL;
    emit sig_wndNumberChanged(m_nPageWndCount);
    updatePages();
}

// Stops at the last full page without wrapping round. The active window is not moved along with
// the page.
void CVistrel::OnNextPage()
{
    if (m_nCurPage + 1 >= GetTotalPages())
        return;
    HidePageWindows();
    ++m_nCurPage;
    // Turning the page ends an enlarged view. With one window per page the mode stays
    // WND_SHOW_ONE, since there the page number serves as window number.
    if (m_nPageWndCount != 1)
        m_ShowMode = WND_SHOW_ALL;
    updatePages();
}

// Mirror of OnNextPage(), stopping at page 0.
void CVistrel::OnPreviePage()
{
    if (m_nCurPage == 0)
        return;
    HidePageWindows();
    --m_nCurPage;
    if (m_nPageWndCount != 1)
        m_ShowMode = WND_SHOW_ALL;
    updatePages();
}

// The place in the page selects the rectangle, the page offset selects the window: on page 1 at 4
// a page, place 2 holds window 6. The geometry is set before show() so that the cell does not
// appear at its old place first.
void CVistrel::ShowPageInLayout()
{
    const QRect area = m_pDisplayRect->geometry();
    for (int i = 0; i < m_nPageWndCount; ++i)
        if (CVideoWidget* cell = GetVideoWidget(m_nCurPage * m_nPageWndCount + i))
        {
            QRect r;
            CalcPageRect(r, i, area);
            cell->setGeometry(r);
            cell->show();
        }
}

// Shows and places the current page but does not hide cells of another page; whoever changes the
// page calls HidePageWindows() first. Does nothing until a page size is set.
void CVistrel::updatePages()
{
    if (m_nPageWndCount <= 0)
        return;
    // Where the cells lie now, to see whether this lays them out anew.
    QVector<QRect> before;
    before.reserve(m_VideoWidgets.size());
    // A hidden cell is noted as an empty rectangle, so showing or hiding one also counts as a
    // change below.
    for (CVideoWidget* cell : m_VideoWidgets)
        before << (cell->isVisible() ? cell->geometry() : QRect());
    const QRect area = m_pDisplayRect->geometry();
    switch (m_ShowMode)
    {
    case WND_SHOW_ALL: ShowPageInLayout(); break;
    case WND_SHOW_ENLARGED:
        for (int i = 0; i < m_nPageWndCount; ++i)
        {
            const int n = m_nCurPage * m_nPageWndCount + i;
            if (CVideoWidget* cell = GetVideoWidget(n))
            {
                // On page 1 at 4 a page with window 6 active, 6 fills the area while 4, 5 and 7
                // are hidden.
                if (n == m_nActiveWnd)
                {
                    cell->setGeometry(area);
                    cell->show();
                }
                else
                    cell->hide();
            }
        }
        break;
    case WND_SHOW_ONE:
        // With one window per page the page number is the window number.
        if (CVideoWidget* cell = GetVideoWidget(m_nCurPage))
        {
            cell->setGeometry(area);
            cell->show();
        }
        break;
    }
    // Only a window that shows video gets pictures from its player's thread while it moves.
    for (int i = 0; i < m_VideoWidgets.size(); ++i)
        if ((m_VideoWidgets[i]->isVisible() ? m_VideoWidgets[i]->geometry() : QRect()) != before[i]
            && ShowsVideo(m_VideoWidgets[i]))
        {
            // One moved video window is enough, since the repaint covers the whole display area.
            RepaintStillPartsSoon();
            break;
        }
}

QRect CVistrel::PageRect(int pos, const QRect& area) const
{
    QRect r;
    CalcPageRect(r, pos, area);
    return r;
}

// Turns the row and column units of the current layout into pixels for place pos within a page,
// not for a window number. For an area of 800 by 600 at the origin, 2 rows and 2 columns, an entry
// with x1 0, x2 1, y1 1 and y2 2 becomes 400 to 800 across and 0 to 300 down, then 401 to 799 and
// 1 to 299 after trimming.
void CVistrel::CalcPageRect(QRect& out, int pos, QRect area) const
{
    const CSplitConfig* config = CSplitConfig::Instance();
    const SplitLayout& layout =
        m_nCustom ? config->m_CustomLayouts[m_nLayoutIndex] : config->m_NormalLayouts[m_nLayoutIndex];
    // A place beyond the layout gives an empty rectangle; the test for rows and columns guards the
    // divisions below.
    if (pos < 0 || pos >= layout.rects.size() || layout.rows <= 0 || layout.cols <= 0)
    {
        out = QRect();
        return;
    }
    const SplitWndRect& w = layout.rects[pos];
    // Kept as fractions so that rounding does not add up over the columns: a width of 1000 in 3
    // columns puts the inner edges at 333 and 666.
    const double fw = double(area.width()) / layout.cols;
    const double fh = double(area.height()) / layout.rows;
    // In the layout entries y counts columns and x counts rows, the reverse of screen coordinates.
    const int left = int(w.y1 * fw);
    const int right = int(w.y2 * fw);
    const int top = int(w.x1 * fh);
    const int bottom = int(w.x2 * fh);
    QRect r;
    r.setLeft(left);
    r.setRight(right);
    r.setTop(top);
    r.setBottom(bottom);
    // Neighbours are computed with a common edge, and trimming a pixel on each side leaves a line
    // between them: one cell ends at 399, the next starts at 401.
    r.adjust(1, 1, -1, -1);
    // The edges were counted from 0, so they are moved to where the display area begins.
    out = r.translated(area.topLeft());
}

void CVistrel::resizeEvent(QResizeEvent* event)
{
    LayoutBars();
    QWidget::resizeEvent(event);
}

// Has to run after a change of size or of m_nFull, because it decides whether the bar is shown and
// how much room the cells get.
void CVistrel::LayoutBars()
{
    const int W = width();
    const int H = height();
    QRect area;
    switch (m_WndType)
    {
    case WND_TYPE_MONITOR:
    case WND_TYPE_TOUR:
        if (m_nFull)
        {
            m_pMonitorBar->setGeometry(0, 0, 0, 0);
            m_pMonitorBar->hide();
            area = QRect(0, 0, W, H);
        }
        else
        {
            m_pMonitorBar->setGeometry(0, H - kMonitorBarHeight, W, kMonitorBarHeight);
            m_pMonitorBar->show();
            area = QRect(0, 0, W, H - kMonitorBarHeight);
        }
        break;
    case WND_TYPE_PLAYBACK:
    {
        const int B = m_pPlaybackBar->height();
        if (m_nFull)
        {
            m_pPlaybackBar->setGeometry(0, 0, 0, 0);
            m_pPlaybackBar->hide();
        }
        else
        {
            m_pPlaybackBar->setGeometry(0, H - B + 1, W, B);
            m_pPlaybackBar->show();
        }
        const int edge = m_ShowMode == WND_SHOW_ENLARGED ? 1 : 0;
        area = QRect(edge, edge, W, m_nFull ? H : H - B);
        break;
    }
    // The alarm grid has no bar, so its cells get the whole widget.
    default: area = QRect(0, 0, W, H); break;
    }
    // updatePages() takes the area from this hidden widget, so the geometry must be set before the
    // call.
    m_pDisplayRect->setGeometry(area);
    updatePages();
}

// --- windows -----------------------------------------------------------------------------

CVideoWidget* CVistrel::GetVideoWidget(int n) const
{
    // Also catches -1, so callers can pass m_nActiveWnd or m_nTitleWnd without a test of their
    // own.
    if (n < 0 || n >= m_nWndCount)
        return nullptr;
    for (CVideoWidget* cell : m_VideoWidgets)
        if (cell->GetIndex() == n)
            return cell;
    return nullptr;
}

// The result is the address of the render widget, not a native window handle; callers must cast it
// back to a widget.
void* CVistrel::GetHWND(int n)
{
    CVideoWidget* cell = GetVideoWidget(n);
    return cell ? static_cast<void*>(cell->GetRenderWidget()) : nullptr;
}

void CVistrel::SetActiveWnd(int n)
{
    slot_setActiveWnd(n);
}

// sig_Activechangebefor carries the old number and goes out even if the window is active already.
// While the two cells are being switched, activeWndNo() still returns the old window;
// sig_activeWnd follows once the new number is stored.
void CVistrel::slot_setActiveWnd(int nWndIndex)
{
    emit sig_Activechangebefor(m_nActiveWnd);
    if (nWndIndex == m_nActiveWnd)
        return;
    if (CVideoWidget* cell = GetVideoWidget(nWndIndex))
        cell->SetSelected(true);
    if (CVideoWidget* old = GetVideoWidget(m_nActiveWnd))
        old->SetSelected(false);
    m_nActiveWnd = nWndIndex;
    emit sig_activeWnd(nWndIndex);
}

int CVistrel::activeWndNo() const
{
    return m_nActiveWnd;
}

int CVistrel::GetCurrentWnd() const
{
    return m_nActiveWnd;
}

void CVistrel::GetShowMode(__WND_SHOW_MODE& mode) const
{
    mode = m_ShowMode;
}

void CVistrel::SetFunctionParam(int n, int param)
{
    CVideoWidget* cell = GetVideoWidget(n);
    if (!cell)
        return;
    cell->SetFunctionParam(param);
    // A drag can start just from a window whose parameter is 0; any other value blocks it until 0
    // is set again.
    m_DragPermission[n] = param == 0 ? 1 : 0;
}

void CVistrel::setMousMsg(int n, bool on)
{
    CVideoWidget* cell = GetVideoWidget(n);
    if (!cell)
        return;
    // Switching on shows this window alone over the full screen; switching off rebuilds the normal
    // page and brings the bar back.
    if (on)
    {
        HidePageWindows();
        cell->setGeometry(m_pDisplayRect->geometry());
        cell->show();
        m_ShowMode = WND_SHOW_ENLARGED;
        ChangeFull(true);
        // Remembered so that ChangeFull(false), reached by Escape, can end this mode in the right
        // cell.
        m_nMouseMsgWnd = n;
    }
    else
    {
        m_nFull = 0;
        setWindowFlags(Qt::SubWindow);
        // Changing window flags hides a widget in Qt, so it must be shown again.
        showNormal();
        m_ShowMode = WND_SHOW_ALL;
        ShowPageInLayout();
        m_nMouseMsgWnd = -1;
        // m_nFull is 0 by now, so this restores the bar and places the cells again in the smaller
        // area.
        LayoutBars();
    }
    cell->setMousMsg(on);
}

bool CVistrel::mousMsg(int n) const
{
    CVideoWidget* cell = GetVideoWidget(n);
    return cell && cell->mousMsg();
}

// Full screen here means the grid itself becomes a frameless top-level window as large as the
// screen; leaving it makes the grid a child of its parent again.
void CVistrel::ChangeFull(bool full)
{
    m_pTitle->hide();
    if (full)
    {
        m_nFull = 1;
        // Picks the screen under the cursor. That can be null, so the primary screen and then a
        // fixed 800 by 600 stand in.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 800, 600);
        // Sent by hand because the screen is covered through the geometry alone, without the Qt
        // full-screen state.
        emit sig_OnStateChanged(Qt::WindowFullScreen);
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // Must follow the flag change: as a top-level window the grid takes screen coordinates, as
        // a child it would take its parent's.
        setGeometry(geometry);
        show();
    }
    else
    {
        m_nFull = 0;
        setWindowFlags(Qt::SubWindow);
        emit sig_OnStateChanged(Qt::WindowNoState);
        // A window put on full screen by setMousMsg() has that mode ended here as well, so the
        // cell and the grid agree.
        if (m_nMouseMsgWnd != -1)
        {
            if (CVideoWidget* cell = GetVideoWidget(m_nMouseMsgWnd))
            {
                m_ShowMode = WND_SHOW_ALL;
                ShowPageInLayout();
                m_nMouseMsgWnd = -1;
                cell->setMousMsg(false);
            }
        }
        show();
        // The size may be the same as in full screen; the bar must come back all the same.
        LayoutBars();
    }
}

void CVistrel::slot_wndfullScreen()
{
    ChangeFull(true);
}

// Every key is accepted, Escape or not, so key presses do not travel on to the parent widget.
void CVistrel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        ChangeFull(false);
    event->accept();
}

// Toggles between the whole page and one enlarged window. A zoom of 1 reports the double click
// without changing the view; WND_SHOW_ONE has nothing to enlarge. Tour grids and windows in mouse
// mode ignore the click altogether.
void CVistrel::slot_dbWndClick(int nWndIndex, int zoom)
{
    if (mousMsg(nWndIndex) || m_WndType == WND_TYPE_TOUR)
        return;
    if (zoom != 1)
    {
        if (m_ShowMode == WND_SHOW_ALL)
        {
            if (CVideoWidget* cell = GetVideoWidget(nWndIndex))
            {
                HidePageWindows();
                cell->setGeometry(m_pDisplayRect->geometry());
                cell->show();
                // A later updatePages() takes the enlarged window from m_nActiveWnd, so the
                // clicked window is expected to be the active one.
                m_ShowMode = WND_SHOW_ENLARGED;
            }
        }
        else if (m_ShowMode == WND_SHOW_ENLARGED)
        {
            m_ShowMode = WND_SHOW_ALL;
            ShowPageInLayout();
        }
    }
    emit sig_DbClickWnd(nWndIndex);
}

// Returns the place within the page, not the window number; callers add the page offset. Outside
// the cells, or unless the whole page is shown, it gives -1, so an enlarged window cannot be
// dragged.
int CVistrel::PointAtTheWind(QEvent* event) const
{
    if (m_ShowMode != WND_SHOW_ALL)
        return -1;
    // Global coordinates are used because the event's local position belongs to the cell that
    // received it. For a null or other kind of event the cursor position is taken.
    QPoint global = QCursor::pos();
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
                  || event->type() == QEvent::MouseMove))
        global = static_cast<QMouseEvent*>(event)->globalPos();
    const QPoint origin = mapToGlobal(m_pDisplayRect->geometry().topLeft());
    for (int i = 0; i < m_nPageWndCount; ++i)
    {
        CVideoWidget* cell = GetVideoWidget(m_nCurPage * m_nPageWndCount + i);
        if (!cell)
            continue;
        // Cells are laid out in the grid's coordinates, offset by the display area's corner.
        QRect r = cell->geometry().translated(origin - m_pDisplayRect->geometry().topLeft());
        if (r.contains(global))
            return i;
    }
    return -1;
}

// Watches the grid for state changes and the cells for drags. Events are observed, not consumed:
// they go on to the base class in either case.
bool CVistrel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this)
    {
        if (event->type() == QEvent::WindowStateChange)
            emit sig_OnStateChanged(windowState());
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    {
        const int pos = PointAtTheWind(event);
        if (pos == -1)
            m_bDragPressed = false;
        else
        {
            m_nDragSource = m_nCurPage * m_nPageWndCount + pos;
            // A window without an entry reads as 0 and cannot be dragged.
            m_bDragPressed = m_DragPermission.value(m_nDragSource, 0) != 0;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_bDragPressed)
            if (CVideoWidget* cell = GetVideoWidget(m_nDragSource))
                cell->SetCursorShape(11);
        break;
    case QEvent::MouseButtonRelease:
        if (m_bDragPressed)
        {
            const int pos = PointAtTheWind(event);
            const int target = m_nCurPage * m_nPageWndCount + pos;
            // The test for -1 is needed besides the comparison: on page 1 at 4 a page, -1 would
            // yield target 3, a real window of the page before.
            if (pos == -1 || target == m_nDragSource)
            {
                if (CVideoWidget* cell = GetVideoWidget(m_nDragSource))
                    cell->SetCursorShape(12);
            }
            else
            {
                // Announces the wish to swap and leaves the windows as they are. On page 1 at 4 a
                // page, dragging from place 0 to place 3 sends 4 and 7.
                emit sig_ChangeWnd(m_nDragSource, target);
                if (CVideoWidget* cell = GetVideoWidget(target))
                    cell->SetCursorShape(12);
            }
            m_bDragPressed = false;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// --- per-window operations ------------------------------------------------------------

void CVistrel::SetTitle(int n, QString text)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->EmitWndMessage(WND_MSG_TITLE_PART1, 0, text);
}

void CVistrel::SetMessage(int n, QString text)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->EmitWndMessage(WND_MSG_TEXT, 0, text);
}

void CVistrel::SetSpeedInfo(int n, int code)
{
    // Titles, texts and speeds reach the cell as typed messages; for a speed the number carries
    // the code and the string stays empty.
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->EmitWndMessage(WND_MSG_SPEED, code, QString());
}

void CVistrel::setAlarm(int n, QString text)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->SetSurfaceText(text);
}

void CVistrel::clearText()
{
    for (CVideoWidget* cell : m_VideoWidgets)
        cell->SetSurfaceText(QString());
}

void CVistrel::setTour(int n, int count)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->SetTourText(count);
}

void CVistrel::ResetWnd(int n)
{
    // The bar shows the state of the active window, so resetting another one must leave its
    // buttons alone.
    if (n == m_nActiveWnd && m_pPlaybackBar)
        m_pPlaybackBar->SetToolBtnEnable(false, false);
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->ResetWnd();
}

void CVistrel::EnableRefresh(int n, bool on)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->EnableRefresh(on);
}

bool CVistrel::UpdateEnable(int n)
{
    CVideoWidget* cell = GetVideoWidget(n);
    return cell && cell->UpdateEnable();
}

void CVistrel::SetBtnCheck(int n, Btn_type_EX type, bool checked)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->SetBtnCheck(type, checked);
}

void CVistrel::setBtnCheck(int n, Btn_type_EX type)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->setBtnCheck(type);
}

bool CVistrel::btncheck(int n, Btn_type_EX type)
{
    CVideoWidget* cell = GetVideoWidget(n);
    return cell && cell->btncheck(type);
}

int CVistrel::getScaseType(int n)
{
    CVideoWidget* cell = GetVideoWidget(n);
    // A window number that does not exist reports scale type 1.
    return cell ? cell->getScaseType() : 1;
}

void CVistrel::setScaseType(WndScase type, int n)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->setScaseType(type);
}

void CVistrel::GetWindowRect(int n, int& width, int& height)
{
    // Without such a window both outputs keep their values, so the caller should set them
    // beforehand.
    if (CVideoWidget* cell = GetVideoWidget(n))
    {
        width = cell->width();
        height = cell->height();
    }
}

void CVistrel::ExchangeDisplay(int a, int b)
{
    CVideoWidget* first = GetVideoWidget(a);
    CVideoWidget* second = GetVideoWidget(b);
    if (!first || !second)
        return;
    // All values of both cells are read before the first is written, since each setter replaces
    // what the other cell still needs. Video sizes and scale types change places; the cells
    // themselves do not move.
    const int typeA = first->getScaseType();
    const int typeB = second->getScaseType();
    int wA = 0, hA = 0, wB = 0, hB = 0;
    first->GetVideoSize(wA, hA);
    second->GetVideoSize(wB, hB);
    first->SetVideoSize(wB, hB);
    second->SetVideoSize(wA, hA);
    first->setScaseType(WndScase(typeB));
    second->setScaseType(WndScase(typeA));
}

void CVistrel::OpenPlayBackSlider(int n)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->OpenPlayBackSlider();
}

void CVistrel::ClosePlayBackSlider(int n)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->ClosePlayBackSlider();
}

void CVistrel::SetPlayBackSliderPos(int n, int pos, qint64 time)
{
    if (CVideoWidget* cell = GetVideoWidget(n))
        cell->SetPlayBackSliderPos(pos, time);
}

void CVistrel::SetWndBtnState(int n, Btn_type_EX type, int value)
{
    // With no active window and n at -1 the two match, so the bar is still updated before the
    // return below.
    if (n == m_nActiveWnd && m_pPlaybackBar)
        m_pPlaybackBar->SetWndBtnState(type, value);
    if (n == -1)
        return;
    // Just these three states are kept per cell; other types stop at the bar. Any value but 0
    // means checked.
    if (type == BTN_RECORD || type == BTN_AUDIO || type == BTN_PLAY)
        if (CVideoWidget* cell = GetVideoWidget(n))
            cell->SetBtnCheck(type, value != 0);
}

// --- bottom bar ----------------------------------------------------------------------------

void CVistrel::addWidget(QWidget* w)
{
    // Playback and alarm grids have no such bar, and w is then left untouched with the caller.
    if (m_pMonitorBar)
        m_pMonitorBar->AddWidget(w);
}

void CVistrel::insertWidget(int index, QWidget* w)
{
    if (m_pMonitorBar)
        m_pMonitorBar->InsertWidget(index, w);
}

void CVistrel::SetToolBtnEnable(bool play, bool audio)
{
    if (m_pPlaybackBar)
        m_pPlaybackBar->SetToolBtnEnable(play, audio);
}

void CVistrel::SetProgressValue(int n, int value)
{
    // Progress of a window in the background is dropped, because the bar displays the active one.
    if (m_pPlaybackBar && n == m_nActiveWnd)
        m_pPlaybackBar->SetProgressValue(value);
}

void CVistrel::SetVoiceValue(int n, int value)
{
    if (m_pPlaybackBar && n == m_nActiveWnd)
        m_pPlaybackBar->SetVoiceValue(value);
}

void CVistrel::ChangePlaybackViewType(PlaybackViewType type)
{
    if (m_pPlaybackBar)
        m_pPlaybackBar->ChangePlaybackViewType(type);
}

void CVistrel::SetTimerPeriod(unsigned* colours)
{
    if (m_pPlaybackBar && colours)
        m_pPlaybackBar->SetTimerPeriod(colours);
}

void CVistrel::SetTimerSliderPose(short& hour, short& minute, short& second)
{
    if (m_pPlaybackBar)
        m_pPlaybackBar->SetTimerSliderPose(hour, minute, second);
}

void CVistrel::GetSelectedTime(short& hour, short& minute, short& second, short& hour2, short& minute2,
                               short& second2)
{
    // Without a playback bar the six outputs are left as the caller set them.
    if (m_pPlaybackBar)
        m_pPlaybackBar->GetSelectedTime(hour, minute, second, hour2, minute2, second2);
}

QString CVistrel::GetSpeedInfo()
{
    CVideoWidget* cell = GetVideoWidget(m_nActiveWnd);
    return cell ? cell->SpeedText() : QString();
}

// --- floating title ------------------------------------------------------------------------

void CVistrel::showTitle(int n)
{
    CVideoWidget* cell = GetVideoWidget(n);
    if (!cell)
        return;
    // Makes n the owner of the shared title. setText(), setChecked(), setTitleMousMsg() and
    // hideTitle() ignore calls for any other window.
    m_nTitleWnd = n;
    m_pTitle->SetTitleText(cell->FullTitle());
    m_pTitle->SetRemoteControlVisible(cell->mousMsg());
    // The title served another window before, so the check marks are copied from this cell on each
    // showing.
    for (Btn_type_EX type : {BTN_RECORD, BTN_AUDIO, BTN_ZOOM})
        m_pTitle->SetBtnChecked(type, cell->btncheck(type));
    const QRect g = cell->geometry();
    // Set before the geometry, because Qt does not shrink a widget below its minimum: after a cell
    // 800 wide, the old minimum of 798 would keep the title too wide for one of 400.
    m_pTitle->setMinimumWidth(qMax(0, g.width() - 2));
    m_pTitle->setGeometry(g.x() + 1, g.y() + 1, g.width() - 2, 20);
    m_pTitle->show();
    m_pTitle->raise();
}

void CVistrel::hideTitle(int n)
{
    // If the next window has taken the title over already, a late call from the previous one must
    // not hide it.
    if (n != m_nTitleWnd)
        return;
    m_nTitleWnd = -1;
    m_pTitle->hide();
}

void CVistrel::hideTit()
{
    if (m_nTitleWnd == -1)
        return;
    // The decision is left to the owning cell instead of hiding the title directly.
    if (CVideoWidget* cell = GetVideoWidget(m_nTitleWnd))
        cell->HideTitleIfOutside();
}

void CVistrel::setText(QString text, int n)
{
    if (n == m_nTitleWnd)
        m_pTitle->SetTitleText(text);
}

void CVistrel::setTitleMousMsg(bool on, int n)
{
    if (n == m_nTitleWnd)
        m_pTitle->SetRemoteControlVisible(on);
}

void CVistrel::setChecked(Btn_type_EX type, bool checked, int n)
{
    if (n == m_nTitleWnd)
        m_pTitle->SetBtnChecked(type, checked);
}

void CVistrel::setTitleShow(bool show)
{
    // Changes visibility alone; the owner in m_nTitleWnd stays, so later updates still reach the
    // title.
    if (show)
    {
        m_pTitle->show();
        m_pTitle->raise();
    }
    else
        m_pTitle->hide();
    m_pTitle->update();
}

void CVistrel::slot_wndBtnClick(Btn_type_EX type)
{
    // The title's buttons carry no window number, so the click goes to the window that owns the
    // title now.
    CVideoWidget* cell = GetVideoWidget(m_nTitleWnd);
    if (!cell)
        return;
    if (type == BTN_ALARM_STOP)
    {
        // Stopping is specific to alarm cells; in other cells the click is dropped.
        if (auto* alarm = qobject_cast<CAlarmWidget*>(cell))
            alarm->slot_onStopClick();
        return;
    }
    cell->slot_wndBtnClick(type);
}

// --- signal routing ------------------------------------------------------------------------

void CVistrel::slot_OnRightMouseClick(int nWndIndex)
{
    emit sig_OnRightMouseClick(nWndIndex);
}

void CVistrel::slot_OnWndBtnClicked(int nWndIndex, Btn_type_EX btnType)
{
    // The cell supplied its own number, so unlike the bar's overload this one passes it on without
    // looking at the active window.
    emit sig_OnWndBtnClick(nWndIndex, btnType);
}

void CVistrel::slot_btnStopClick(int nWndIndex, bool bPause)
{
    emit sig_btnStopClick(nWndIndex, bPause);
}

void CVistrel::slot_btnCloseClick(int nWndIndex)
{
    emit sig_btnCloseClick(nWndIndex);
}

void CVistrel::slot_OnWndBtnClicked(Btn_type_EX btnType)
{
    switch (btnType)
    {
    case BTN_PREV_PAGE: OnPreviePage(); return;
    case BTN_NEXT_PAGE: OnNextPage(); return;
    case BTN_DOWNLOAD: emit sig_btnDownload_click(); return;
    case BTN_SAVE_VIEW:
        // Saving a view needs an active window but, unlike the default case, does not depend on
        // the page shown.
        if (m_nActiveWnd > -1)
            emit sig_OnWndBtnClick(m_nActiveWnd, btnType);
        return;
    default:
        // Blocks the button if the active window lies beyond the current page: on page 0 at 4 a
        // page, windows 0 to 3 pass and 5 does not.
        if (m_nActiveWnd > -1 && m_nActiveWnd < (m_nCurPage + 1) * m_nPageWndCount)
            emit sig_OnWndBtnClick(m_nActiveWnd, btnType);
        return;
    }
}

void CVistrel::slot_SliderMoved(int value)
{
    // The bar does not know which window it serves, so the active number is added here and in the
    // slots below; it is -1 if no window is active.
    emit sig_SliderMoved(m_nActiveWnd, value);
}

void CVistrel::slot_VoiceChanged(int value)
{
    emit sig_VoiceChanged(m_nActiveWnd, value);
}

void CVistrel::slot_TimerSliderMoved()
{
    emit sig_TimerSliderReleased(m_nActiveWnd);
}

void CVistrel::slot_TimerSliderDbClick()
{
    emit sig_TimerSliderdbClicked(m_nActiveWnd);
}

// Does nothing; the end of a drag is handled in eventFilter().
void CVistrel::slot_MouseBtnRelease() {}

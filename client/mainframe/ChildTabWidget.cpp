/*
 * A frameless tab window that draws its own title strip and window buttons and does its own
 * dragging, maximising and hit testing. Painting, mouse handling and tooltips all take their
 * geometry from Layout(), so what is drawn and what reacts to the mouse agree. That geometry
 * depends on m_nVisibleTabCount, which UpdateTabStyle derives from the width and the tab count and
 * which must be refreshed when either changes. Tabs beyond that number are reached through the tab
 * list menu, which moves the chosen one to the front. Pages are opened by slot_TabOpen, which
 * first asks through signals whether the page is already open.
 */
#include "mainframe/ChildTabWidget.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/Startup.h"
#include "mainframe/Newtab.h"
#include "mainframe/TabBars.h"
#include "mainframe/TabPages.h"

CAction::CAction(const QString& text, QObject* parent)
    : QAction(text, parent)
{
    // Connected first, in the constructor, because Qt calls slots in connection order: the flag is
    // already set when a receiver connected later, such as SetTabSelectedSlot, looks for the
    // triggered action.
    connect(this, SIGNAL(triggered()), this, SLOT(SetTriggeredSlot()));
}

void CAction::SetTriggeredSlot()
{
    m_bTriggered = true;
}

ChildTabWidget::ChildTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    // Without tracking, move events come only while a button is held, and the hover pictures and
    // tooltips would not work.
    setMouseTracking(true);
    m_pTabBar = new ChildTabBar(this);
    // Qt requires the tab bar to be replaced before any tab is added.
    setTabBar(m_pTabBar);
    setUsesScrollButtons(false);
    setTabsClosable(true);
    setMovable(true);
    setTabShape(QTabWidget::Triangular);
    connect(this, SIGNAL(tabCloseRequested(int)), this, SLOT(RemoveSubTabSlot(int)));
    connect(m_pTabBar, SIGNAL(sigl_tabDrag(int, QPoint)), this, SLOT(slol_tabDrag(int, QPoint)));
    setWindowTitle(WindowTitleFromProgramPath(QCoreApplication::applicationFilePath()));
    hide();
}

ChildTabWidget::~ChildTabWidget() = default;

QString ChildTabWidget::TabName(int index) const
{
    return m_pTabBar->TabName(index);
}

ChildTitleLayout ChildTabWidget::Layout() const
{
    CAppContext* ctx = CAppContext::GetInstance();
    ChildTitleLayout l;
    l.pics = TitlePictureSizes::FromPixmaps(ctx->m_Skin.m_TabPixmaps);
    l.W = width();
    // Each visible tab counts as 100 pixels, so three tabs put the end of the tabs at x = 300; the
    // strip's own pictures follow from there.
    l.B = 100 * m_nVisibleTabCount;
    l.H = m_pTabBar->height();
    l.top = ctx->m_Skin.m_nTabTop;
    l.m = ctx->m_Settings.m_nStyle == 2 ? 10 : 0;
    l.listShown = m_nVisibleTabCount < count();
    l.maximised = m_bMaximised;
    return l;
}

void ChildTabWidget::AddNewTab()
{
    auto* page = new CNewtab(this);
    insertTab(0, page, TranslateText(QStringLiteral("Main.new Tab")));
    setCurrentIndex(0);
    UpdateTabStyle();
    connect(page, SIGNAL(sig_TabOpen(tab_type)), this, SLOT(slot_TabOpen(tab_type)));
}

// Returns 0 only for TAB_DEVICECFG, which is not restored, and 1 otherwise, even if no live view
// index was free or no page was found. Pages are appended, which keeps the order of the calls,
// except that a new tab goes to the front.
int ChildTabWidget::OpenTabForRestore(tab_type type)
{
    if (type == TAB_DEVICECFG)
        return 0;
    CAppContext* ctx = CAppContext::GetInstance();
    if (type == TAB_NEWTAB) {
        AddNewTab();
    } else if (type == TAB_LIVEVIEW) {
        const int n = ctx->GetFreeLiveViewIndex();
        if (n >= 0 && n < 4) {
            ctx->m_UiState.m_byLiveViewUsed[n] = 1;
            if (QWidget* page = PageOfType(TAB_LIVEVIEW, n))
                addTab(page, TabTitle(TAB_LIVEVIEW, n));
        }
    } else if (QWidget* page = PageOfType(type)) {
        addTab(page, TabTitle(type));
    }
    return 1;
}

void ChildTabWidget::UpdateTabStyle()
{
    const TitlePictureSizes pics = TitlePictureSizes::FromPixmaps(CAppContext::GetInstance()->m_Skin.m_TabPixmaps);
    m_nTabCapacity = ChildTabCapacity(width(), pics);
    // With room for 8 tabs, 11 open tabs give 8 visible ones and leave tabs 8 to 10 to the list
    // menu; 5 open tabs are all visible.
    m_nVisibleTabCount = count() > m_nTabCapacity ? m_nTabCapacity : count();
    m_pTabBar->SetTabCount(m_nVisibleTabCount);
    m_pTabBar->setStyleSheet(ReadSkinSheet(CAppContext::GetInstance()->m_Settings.m_strQssPath +
                                           QStringLiteral("/mystylesheet.qss")));
    update();
}

void ChildTabWidget::MoveTab(int from, int to)
{
    m_pTabBar->moveTab(from, to);
}

void ChildTabWidget::SetTabData(int index, const QVariant& data)
{
    m_pTabBar->setTabData(index, data);
}

QVariant ChildTabWidget::TabData(int index) const
{
    return m_pTabBar->tabData(index);
}

void ChildTabWidget::RemoveSubTabSlot(int index)
{
    // removeTab only detaches a page. The new-tab pages are created by this class and so are
    // deleted here, while other pages stay alive. deleteLater keeps the page valid for the rest of
    // this call.
    if (auto* page = qobject_cast<CNewtab*>(widget(index)))
        page->deleteLater();
    if (count() > 1) {
        removeTab(index);
        // Growing and shrinking by one pixel leaves the size as it was but brings on resizeEvent,
        // which recounts the visible tabs through UpdateTabStyle.
        resize(width(), height() + 1);
        resize(width(), height() - 1);
    } else {
        removeTab(index);
    }
    if (count() == 0)
        hide();
}

QList<CAction*> ChildTabWidget::MakeTabListActions()
{
    m_TabListActions.clear();
    const bool dark = CAppContext::GetInstance()->m_Settings.m_nStyle == 1;
    // Entry k of the list stands for tab m_nVisibleTabCount + k; SetTabSelectedSlot relies on this
    // order to find the tab again.
    for (int i = m_nVisibleTabCount; i < count(); ++i) {
        auto* action = new CAction(dark ? tabText(i) : TabName(i), this);
        m_TabListActions.append(action);
        connect(action, SIGNAL(triggered()), this, SLOT(SetTabSelectedSlot()));
    }
    return m_TabListActions;
}

void ChildTabWidget::SetTabSelectedSlot()
{
    for (int k = 0; k < m_TabListActions.size(); ++k) {
        if (m_TabListActions[k]->IsTriggered()) {
            // A tab past the visible count can't be seen in place, so it is moved to the front.
            // With 8 visible tabs, entry 2 moves tab 10 to index 0.
            MoveTab(m_nVisibleTabCount + k, 0);
            setCurrentIndex(0);
            // The press that opened the menu may have started a drag, and its release can go to
            // the menu instead of this window.
            m_bDragging = false;
            return;
        }
    }
}

// Runs a second after the hover began, so the pointer is tested again and the tip appears only if
// it is still on the same button.
void ChildTabWidget::ShowTooltipIfOn(int button, const char* key)
{
    const QPoint global = QCursor::pos();
    const ChildTitleLayout l = Layout();
    if (l.HoverAt(mapFromGlobal(global)) == button)
        QToolTip::showText(global, TranslateText(QString::fromLatin1(key)));
}

void ChildTabWidget::ShowText_addtab() { ShowTooltipIfOn(TB_ADDTAB, "Main.new tab"); }
void ChildTabWidget::ShowText_tab_list() { ShowTooltipIfOn(TB_TABLIST, "Main.tab list"); }
void ChildTabWidget::ShowText_close() { ShowTooltipIfOn(TB_CLOSE, "Main.close"); }
void ChildTabWidget::ShowText_max() { ShowTooltipIfOn(TB_MAX, "Main.max"); }
void ChildTabWidget::ShowText_reinstate() { ShowTooltipIfOn(TB_REINSTATE, "Main.reinstate"); }
void ChildTabWidget::ShowText_min() { ShowTooltipIfOn(TB_MIN, "Main.min"); }

void ChildTabWidget::slol_tabDrag(int index, QPoint global)
{
    emit sig_tabDrag(index, global);
    // A receiver of the signal may have taken the tab out, so the visible count is worked out
    // afresh afterwards.
    UpdateTabStyle();
}

void ChildTabWidget::slot_TabOpen(tab_type type)
{
    // Pages outside the operator's menu rights are never opened, whatever asked for them.
    if (!MayOpenType(type))
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    // A question asked by signal: a receiver that already shows the page sets this flag, and then
    // nothing is inserted here. It works only if receivers run within the emit; a queued
    // connection would answer after the test below.
    ctx->m_UiState.m_bPageFound = false;
    if (type == TAB_LIVEVIEW)
        emit sig_previewown(TranslateText(QStringLiteral("Main.Live View")));
    else if (IsPageType(type))
        emit sig_tabown(TabTitle(type));
    if (ctx->m_UiState.m_bPageFound)
        return;
    // With no tabs currentIndex is -1, so the page goes to 0. Otherwise it takes the current tab's
    // place and pushes that tab right, which is why selecting i afterwards shows the new page.
    const int i = currentIndex() < 0 ? 0 : currentIndex();
    if (type == TAB_LIVEVIEW) {
        const int n = ctx->GetFreeLiveViewIndex();
        if (n >= 0 && n < 4) {
            if (QWidget* page = PageOfType(TAB_LIVEVIEW, n))
                insertTab(i, page, TabTitle(TAB_LIVEVIEW, n));
        }
    } else if (IsPageType(type)) {
        if (QWidget* page = PageOfType(type))
            insertTab(i, page, TabTitle(type));
    }
    setCurrentIndex(i);
    UpdateTabStyle();
}

void ChildTabWidget::ToggleMaximise()
{
    if (!m_bMaximised) {
        m_bMaximised = true;
        // Maximising is done by hand instead of through the window state, so the normal geometry
        // must be saved before setGeometry replaces it.
        m_normalGeometry = geometry();
        // The screen under the pointer counts, with the primary screen as fallback. m_bMaxType
        // chooses the whole screen; otherwise areas such as the task bar stay free.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            setGeometry(CAppContext::GetInstance()->m_Settings.m_bMaxType ? screen->geometry()
                                                                           : screen->availableGeometry());
    } else {
        m_bMaximised = false;
        setGeometry(m_normalGeometry);
    }
    // The button has moved away from under the pointer, so its highlight is dropped.
    if (m_nHovered != 0) {
        m_nHovered = 0;
        update();
    }
}

void ChildTabWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const ChildTitleLayout l = Layout();
        const QPoint p = event->pos();
        if (p.y() < l.pics.h(PIC_TITLE))
            m_bDragging = true;
        // The press position inside the window; mouseMoveEvent subtracts it from the global
        // position to keep the same point under the pointer.
        m_dragAnchor = p;
        // From the end of the tabs at B come the title picture, the list button if shown, then the
        // add button. With B = 300, T = 20 and L = A = 30, the list takes x 320 to 350 and the add
        // button follows up to 380; without the list, the add button takes 320 to 350.
        const int T = l.pics.w(PIC_TITLE), L = l.pics.w(PIC_TABLIST), A = l.pics.w(PIC_ADDTAB);
        if (p.y() >= 0 && p.y() <= l.H - 1) {
            const bool mayAdd = OpenTabCount() < kMaxOpenTabs;
            if (l.listShown) {
                if (p.x() >= l.B + T && p.x() <= l.B + T + L) {
                    QMenu* menu = new QMenu(this);
                    for (CAction* a : MakeTabListActions())
                        menu->addAction(a);
                    menu->exec(QCursor::pos());
                } else if (p.x() >= l.B + T + L && p.x() <= l.B + T + L + A && mayAdd) {
                    AddNewTab();
                }
            } else if (p.x() >= l.B + T && p.x() <= l.B + T + A && mayAdd) {
                AddNewTab();
                if (m_nHovered != 0) {
                    m_nHovered = 0;
                    update();
                }
            }
        }
        switch (l.WindowButtonAt(p)) {
        case TB_CLOSE:
            // Goes from the last tab down, because each removal shifts the indexes of the tabs
            // after it.
            for (int i = count() - 1; i >= 0; --i)
                RemoveSubTabSlot(i);
            close();
            break;
        case TB_MAX:
        case TB_REINSTATE:
            ToggleMaximise();
            break;
        case TB_MIN:
            if (windowState() != Qt::WindowMinimized) {
                setWindowState(Qt::WindowMinimized);
                m_bDragging = false;
                m_nHovered = 0;
            }
            break;
        default:
            break;
        }
    }
    QWidget::mousePressEvent(event);
}

void ChildTabWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragging = false;
}

void ChildTabWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A maximised window is not dragged. With the anchor at (50, 10) and the pointer at (400, 300)
    // on the screen, the window moves to (350, 290).
    if (m_bDragging && !m_bMaximised) {
        move(event->globalPos() - m_dragAnchor);
        return;
    }
    m_dragAnchor = event->pos();
    const ChildTitleLayout l = Layout();
    const QPoint p = event->pos();
    const int window = l.WindowButtonAt(p);
    if (window == TB_NONE && m_nHovered != 0) {
        m_nHovered = 0;
        update();
    }
    int lit = window;
    // Where both tests match, the strip button wins over the window button.
    if (const int strip = l.StripButtonAt(p))
        lit = strip;
    if (lit != TB_NONE) {
        m_nHovered = lit;
        const char* slot = nullptr;
        switch (lit) {
        case TB_CLOSE: slot = SLOT(ShowText_close()); break;
        case TB_MAX: slot = SLOT(ShowText_max()); break;
        case TB_REINSTATE: slot = SLOT(ShowText_reinstate()); break;
        case TB_MIN: slot = SLOT(ShowText_min()); break;
        case TB_ADDTAB: slot = SLOT(ShowText_addtab()); break;
        case TB_TABLIST: slot = SLOT(ShowText_tab_list()); break;
        default: break;
        }
        if (slot)
            QTimer::singleShot(1000, this, slot);
        update();
    }
    if (p.y() > l.pics.h(PIC_ADDTAB) || p.x() < l.B + l.pics.w(PIC_TITLE))
        m_nHovered = 0;
}

void ChildTabWidget::leaveEvent(QEvent*)
{
    if (m_nHovered != 0) {
        m_nHovered = 0;
        update();
    }
    m_bDragging = false;
}

void ChildTabWidget::paintEvent(QPaintEvent* event)
{
    if (count() > 0) {
        const QVector<QPixmap>& pix = CAppContext::GetInstance()->m_Skin.m_TabPixmaps;
        // A skin with too few pictures yields an empty pixmap, which draws nothing, instead of an
        // index out of range.
        auto at = [&](int i) { return i < pix.size() ? pix[i] : QPixmap(); };
        const ChildTitleLayout l = Layout();
        QPainter p(this);
        p.drawPixmap(QRect(0, 0, l.W, l.H), at(PIC_BLANK));
        p.drawPixmap(l.TitleRect(), at(PIC_TITLE));
        if (l.listShown)
            p.drawPixmap(l.TabListRect(), at(PIC_TABLIST));
        const QRect add = l.AddTabRect();
        p.drawPixmap(add, at(PIC_ADDTAB));
        // QRect::right() is the last pixel inside the button, hence the + 1: a button from 320
        // with width 30 ends at 349, and the blank fill runs from 350 to the window's edge.
        p.drawPixmap(QRect(add.right() + 1, 0, l.W - add.right() - 1, l.H), at(PIC_BLANK));
        p.drawPixmap(l.CloseRect().topLeft(), at(PIC_CLOSE));
        p.drawPixmap(l.MaxRect().topLeft(), at(m_bMaximised ? PIC_REINSTATE : PIC_MAX));
        p.drawPixmap(l.MinRect().topLeft(), at(PIC_MIN));
        // Drawn last so that the highlight covers the normal picture. Maximise and reinstate share
        // one rectangle, as only one of them is shown at a time.
        switch (m_nHovered) {
        case TB_ADDTAB: p.drawPixmap(add, at(PIC_ADDTAB_PASS)); break;
        case TB_TABLIST:
            if (l.listShown)
                p.drawPixmap(l.TabListRect(), at(PIC_TABLIST_PASS));
            break;
        case TB_CLOSE: p.drawPixmap(l.CloseRect(), at(PIC_CLOSE_PASS)); break;
        case TB_MAX: p.drawPixmap(l.MaxRect(), at(PIC_MAX_PASS)); break;
        case TB_REINSTATE: p.drawPixmap(l.MaxRect(), at(PIC_REINSTATE_PASS)); break;
        case TB_MIN: p.drawPixmap(l.MinRect(), at(PIC_MIN_PASS)); break;
        default: break;
        }
    }
    QTabWidget::paintEvent(event);
}

void ChildTabWidget::resizeEvent(QResizeEvent* event)
{
    // The width decides how many tabs fit, so the count is renewed before the base class handles
    // the new size.
    UpdateTabStyle();
    QTabWidget::resizeEvent(event);
}

/*
 * Builds one live view page and keeps its controls, the grid and the shared UI state in step. The
 * constructor lays out the form, creates the child widgets, applies the saved settings and only
 * then connects the signals. Requests from the main window arrive with page-wide ids, which
 * OwnWindow filters, while the grid's signals carry plain window indexes. The active window,
 * window count and show mode live in the application context, so other parts can read them. A
 * one-second timer asks again for windows that wait to reopen, and the tour button hands a stored
 * plan to the project runner.
 */
#include "pages/liveview/LiveViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/DebugOutput.h"
#include "core/InitLanguage.h"
#include "logic/DecodeChannelPool.h"
#include "logic/LiveEnv.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/ImageAdjustDialog.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/Organizationswnd.h"
#include "pages/liveview/PTZwnd.h"
#include "pages/liveview/ViewTreeWidget.h"
#include "pages/plan/ProjectCommandHandler.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/XMLMonitorScheme.h"
#include "widgets/ElideComboBox.h"
#include "widgets/TitleDialog.h"

using namespace liveview;

namespace {

FatherTabWidget* Hub()
{
    return FatherTabWidget::MainWindow();
}

CAppContext* Ctx()
{
    return CAppContext::GetInstance();
}

void StopAllSound()
{
    // decodePool is a callable that may be unset, and its result may be null, so both are tested.
    // Without a pool there is nothing to silence.
    LiveEnv env = CurrentLiveEnv();
    if (env.decodePool) {
        if (CDecodeChannelPool* pool = env.decodePool())
            pool->StopAllPlayerSound();
    }
}

QIcon TransparentIcon()
{
    // The 1 x 24 size matches the icon size set on the lists. The invisible icon makes each entry
    // at least 24 pixels tall and takes almost no width.
    QPixmap pix(1, 24);
    pix.fill(Qt::transparent);
    return QIcon(pix);
}

}  // namespace

std::function<void(QMenu*)>& CLiveViewWidget::MenuRunner()
{
    // One runner serves all pages and is created on first use. While it is empty, the window menu
    // and the image dialog run their own exec().
    static std::function<void(QMenu*)> runner;
    return runner;
}

void CLiveViewWidget::SetMenuRunner(std::function<void(QMenu*)> runner)
{
    MenuRunner() = std::move(runner);
}

CLiveViewWidget::CLiveViewWidget(int page, QWidget* parent) : QWidget(parent), m_nPage(page)
{
    CAppContext* ctx = Ctx();
    // The timer is only created here. slot_startReconnectTimer starts it, and slot_TimerOut stops
    // it once no window waits.
    m_pReconnectTimer = new QTimer(this);
    m_pReconnectTimer->setSingleShot(false);

    const CClientSettings& settings = ctx->m_Settings;
    // With no sheet folder, or a file that cannot be opened, the page simply gets no style sheet
    // of its own.
    QFile sheet(settings.m_strQssPath + QStringLiteral("/liveviewsheet.qss"));
    if (!settings.m_strQssPath.isEmpty() && sheet.open(QIODevice::ReadOnly))
        setStyleSheet(CTitleDialog::ExpandSkinFolder(QString::fromUtf8(sheet.readAll()), settings.m_strSkinPath));

    // This has to come first: the buttons, frames and grid layout used below are null until it has
    // run.
    BuildForm();

    // Must be set before the first ApplyTabStyle call, which puts this colour into the button
    // styles.
    m_strSelectedColor = settings.m_nStyle == 1 ? QStringLiteral("#eeeeee") : QStringLiteral("#111111");
    btnOrganizations->setText(TranslateText(QStringLiteral("LiveView.Organizations")));
    ApplyTabStyle(btnOrganizations, true);
    m_pOrganizations = new COrganizationswnd(m_nPage, this);
    frameOrganizations->layout()->addWidget(m_pOrganizations);
    btnView->setText(TranslateText(QStringLiteral("LiveView.View")));
    ApplyTabStyle(btnView, false);
    // The hidden view and PTZ frames match m_bViewShown and m_bPtzShown, which both start false.
    // The click handlers flip those flags and would show the wrong section if the two disagreed.
    frameView->hide();
    m_pViewTree = new CViewTreeWidget(m_nPage, this);
    frameView->layout()->addWidget(m_pViewTree);
    btnPTZ->setText(TranslateText(QStringLiteral("LiveView.PTZ")));
    ApplyTabStyle(btnPTZ, false);
    m_pPTZ = new CPTZwnd(m_nPage, this);
    framePTZ->layout()->addWidget(m_pPTZ);
    framePTZ->hide();

    m_pVistrel = new CVistrel(widget_2, WND_TYPE_MONITOR, kWindows);
    gridGrid->addWidget(m_pVistrel, 0, 0);

    // The grid's signals are not connected yet, so this first layout of four windows cannot reach
    // onWndNumberChanged and its stream switch. setPageNum records the count and mode itself.
    setPageNum(4);
    RefreshWndTools(nullptr);

    // All windows are registered with the context, not just the four shown, so a larger layout
    // needs no further binding. Calling winId() makes Qt create the native window if it does not
    // exist yet.
    for (int i = 0; i < kWindows; ++i) {
        if (auto* w = static_cast<QWidget*>(m_pVistrel->GetHWND(i)))
            ctx->BindLiveWnd(w, static_cast<uint32_t>(w->winId()), i, m_nPage);
    }
    StoreShowMode();

    btnEmap = new QPushButton(this);
    btnEmap->setObjectName(QStringLiteral("btnEmap"));
    btnEmap->setFixedSize(18, 18);
    btnEmap->setCheckable(true);
    btnEmap->setToolTip(TranslateText(QStringLiteral("LiveView.open map")));
    // No width is given for the plan list: a plan name longer than the room is cut with "..."
    // and shown whole as the list's tool tip.
    m_pCmbTourPlan = new CElideComboBox(this);
    m_pCmbTourPlan->setObjectName(QStringLiteral("cmbTourPlan"));
    // As wide as its longest plan while the bar has room (plans come and go after it shows).
    m_pCmbTourPlan->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pCmbTourPlan->setIconSize(QSize(1, 24));
    btnTourPlan = new QPushButton(this);
    btnTourPlan->setObjectName(QStringLiteral("btnTourPlan"));
    btnTourPlan->setFixedSize(18, 18);
    btnTourPlan->setCheckable(true);
    btnTourPlan->setToolTip(TranslateText(QStringLiteral("LiveView.start tour")));
    m_pVistrel->addWidget(btnEmap);
    m_pVistrel->addWidget(btnTourPlan);
    m_pVistrel->addWidget(m_pCmbTourPlan);

    m_pCmbScale = new QComboBox(this);
    m_pCmbScale->setIconSize(QSize(1, 24));
    const QIcon icon = TransparentIcon();
    for (int i = 0; i < kScaleEntries; ++i)
        m_pCmbScale->addItem(icon, ScaleText(i), ScaleValue(i));
    // A styled box draws its entry moved right past the icon column without widening for it:
    // that room again, or the arrow covers the entry's last letter.
    m_pCmbScale->setMinimumWidth(m_pCmbScale->sizeHint().width() + m_pCmbScale->iconSize().width() + 4);
    const int scalePos = settings.m_nScale;
    // Called directly because the list is connected only further down, so setCurrentIndex alone
    // would not reach the grid. A saved position outside the list leaves the list with no entry
    // selected.
    slot_cmbScaleChanged(scalePos);
    m_pCmbScale->setCurrentIndex(scalePos >= 0 && scalePos < kScaleEntries ? scalePos : -1);
    m_pVistrel->insertWidget(5, m_pCmbScale);
    // Tours belong to page 0. The other pages still create both controls, so code that uses them
    // needs no null checks, but keep them hidden.
    if (m_nPage != 0) {
        btnTourPlan->hide();
        m_pCmbTourPlan->hide();
    }
    slot_updateCmbTourPlan();
    m_pImageDialog = new CImageAdjustDialog(m_nPage, this);

    // Connections.
    connect(m_pOrganizations, &COrganizationswnd::sig_ChangeWndNum, this, &CLiveViewWidget::setPageNum);
    // Both headers share one toggle, so a click on either of them swaps the two sections.
    connect(btnOrganizations, &QPushButton::clicked, this, &CLiveViewWidget::btnView_click);
    connect(btnView, &QPushButton::clicked, this, &CLiveViewWidget::btnView_click);
    connect(btnPTZ, &QPushButton::clicked, this, &CLiveViewWidget::btnPTZ_click);
    connect(m_pPTZ, &CPTZwnd::sig_MoreFunctions, this, &CLiveViewWidget::btnMoreFunctions_click);
    connect(m_pPTZ, &CPTZwnd::sig_btnMouse, this, &CLiveViewWidget::slot_MousePtz);
    connect(m_pViewTree, &CViewTreeWidget::sig_closeAllWnd, this, &CLiveViewWidget::slot_closeAllWnd);
    connect(m_pViewTree, &CViewTreeWidget::sig_setPageNum, this, &CLiveViewWidget::slot_setPageNum);
    connect(this, &CLiveViewWidget::sig_RefreshInterface, this, &CLiveViewWidget::slo_RefreshInterface);
    connect(m_pReconnectTimer, &QTimer::timeout, this, &CLiveViewWidget::slot_TimerOut);
    connect(m_pVistrel, &CVistrel::sig_OnRightMouseClick, this, &CLiveViewWidget::slot_OnRBtnWnd);
    connect(m_pVistrel, &CVistrel::sig_SelectRegion, this, &CLiveViewWidget::slot_RealRange);
    connect(m_pVistrel, &CVistrel::sig_OnWndBtnClick, this, &CLiveViewWidget::slot_OnWndBtnClick);
    connect(m_pVistrel, &CVistrel::sig_SendPtzCommand, this, &CLiveViewWidget::slot_OnPTZSend);
    connect(m_pVistrel, &CVistrel::sig_RectanglePoint, this, &CLiveViewWidget::slot_RectanglePoint);
    connect(m_pVistrel, &CVistrel::sig_ChangeWnd, this, &CLiveViewWidget::slot_ExchangeDisplay);
    connect(m_pVistrel, &CVistrel::sig_sendMouseMsg, this, &CLiveViewWidget::slot_MouseMsg);
    connect(m_pVistrel, &CVistrel::sig_wndNumberChanged, this, &CLiveViewWidget::onWndNumberChanged);
    connect(m_pVistrel, &CVistrel::sig_DbClickWnd, this, &CLiveViewWidget::slot_DbClickWnd);
    connect(m_pVistrel, &CVistrel::sig_activeWnd, this, &CLiveViewWidget::slot_onActiveWnd);
    connect(m_pVistrel, &CVistrel::sig_VoiceChanged, this, &CLiveViewWidget::slot_setDecVoice);
    connect(m_pVistrel, &CVistrel::sig_btnStopClick, this, &CLiveViewWidget::slot_btnStopClick);
    connect(m_pVistrel, &CVistrel::sig_btnCloseClick, this, &CLiveViewWidget::slot_btnCloseClick);
    connect(m_pVistrel, &CVistrel::sig_ReplaySeek, this, &CLiveViewWidget::slot_ReplaySeek);
    connect(m_pVistrel, &CVistrel::sig_OnStateChanged, this, &CLiveViewWidget::slot_WndStateChanged);
    connect(m_pVistrel, &CVistrel::sig_DragEvent, m_pOrganizations, &COrganizationswnd::slot_DragEvent);
    connect(btnTourPlan, &QPushButton::clicked, this, &CLiveViewWidget::slot_btnTourPlanClick);
    connect(m_pCmbScale, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CLiveViewWidget::slot_cmbScaleChanged);
    // showEvent emits sig_Play, so showing the page ends in the organization tree's slot_PlayAll.
    connect(this, &CLiveViewWidget::sig_Play, m_pOrganizations, &COrganizationswnd::slot_PlayAll);
    connect(this, &CLiveViewWidget::sig_StopPlay, m_pOrganizations, &COrganizationswnd::slot_StopPlayAll);
    // The main window's signals reach each page that is connected. Handlers that take a window id
    // drop foreign ones through OwnWindow. Without a main window the page still works by itself,
    // but gets none of these requests.
    if (FatherTabWidget* w = Hub()) {
        connect(btnEmap, &QPushButton::clicked, w, &FatherTabWidget::slot_ShowEmap);
        connect(w, &FatherTabWidget::sig_startReconnectTimer, this, &CLiveViewWidget::slot_startReconnectTimer);
        connect(w, &FatherTabWidget::sig_setActiceWnd, this, &CLiveViewWidget::slo_setActiceWnd);
        connect(w, &FatherTabWidget::sig_SetFunctionParam, this, &CLiveViewWidget::slo_SetFunctionParam);
        connect(w, &FatherTabWidget::sig_resetWnd, this, &CLiveViewWidget::slot_resetWnd);
        connect(w, &FatherTabWidget::sig_EnableRefresWnd, this, &CLiveViewWidget::slot_OnRefreshWnd);
        connect(w, &FatherTabWidget::sig_SetWndTitle, this, &CLiveViewWidget::slot_SetWindTitle);
        // The notes of this page's windows (why a window stays empty) are drawn in their cells.
        connect(w, &FatherTabWidget::sig_SetWndMessage, this, &CLiveViewWidget::slot_SetMessage);
        connect(w, &FatherTabWidget::sig_updateCmbTourPlan, this, &CLiveViewWidget::slot_updateCmbTourPlan);
        connect(w, &FatherTabWidget::sig_ReplayChange, this, &CLiveViewWidget::slot_ReplayChange);
        connect(w, &FatherTabWidget::sig_ReplayPos, this, &CLiveViewWidget::slot_ReplayPos);
        connect(w, &FatherTabWidget::sig_ChangeShowWnd, this, &CLiveViewWidget::slot_ChangeShowWnd);
        connect(w, &FatherTabWidget::sig_setVoice, this, &CLiveViewWidget::slot_setVoice);
        connect(w, &FatherTabWidget::sig_changePageNo, m_pVistrel,
                QOverload<int, int>::of(&CVistrel::slot_changePageNo));
    }
}

CLiveViewWidget::~CLiveViewWidget()
{
    // The dialog is a child and would be deleted by QWidget's destructor anyway, but only after
    // this class's own members are gone. Deleting it here also takes it off the parent's child
    // list, so it is not deleted twice.
    delete m_pImageDialog;
    m_pImageDialog = nullptr;
}

void CLiveViewWidget::BuildForm()
{
    // The object names set in this method can be used as #name selectors in style sheets, so
    // renaming one may silently drop its styling.
    setObjectName(QStringLiteral("CLiveViewWidgetClass"));
    resize(853, 587);
    setMinimumSize(0, 0);
    horizontalLayout_2 = new QHBoxLayout(this);
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 3, 0);
    widget = new QWidget(centralWidget);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setFixedWidth(210);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto makeFrame = [this](const char* name) {
        auto* f = new QFrame(widget);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::StyledPanel);
        f->setFrameShadow(QFrame::Raised);
        // Each frame gets its layout here because the constructor places the section's content
        // through frame->layout().
        auto* g = new QGridLayout(f);
        g->setContentsMargins(0, 0, 0, 0);
        return f;
    };
    auto makeButton = [this](const char* name) {
        auto* b = new QPushButton(widget);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedHeight(40);
        return b;
    };
    btnOrganizations = makeButton("btnOrganizations");
    frameOrganizations = makeFrame("frameOrganizations");
    frameOrganizations->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    btnView = makeButton("btnView");
    frameView = makeFrame("frameView");
    frameView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    btnPTZ = makeButton("btnPTZ");
    framePTZ = makeFrame("framePTZ");
    framePTZ->setFixedWidth(210);
    // The same 280 is the normal height in btnMoreFunctions_click, so the two values have to
    // change together.
    framePTZ->setMinimumHeight(280);
    framePTZ->setMaximumHeight(10000);
    // The order of this list is the order from top to bottom: each header button stands directly
    // above the frame it opens.
    for (QWidget* w : {static_cast<QWidget*>(btnOrganizations), static_cast<QWidget*>(frameOrganizations),
                       static_cast<QWidget*>(btnView), static_cast<QWidget*>(frameView),
                       static_cast<QWidget*>(btnPTZ), static_cast<QWidget*>(framePTZ)})
        verticalLayout->addWidget(w);
    horizontalLayout->addWidget(widget);
    widget_2 = new QWidget(centralWidget);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    gridGrid = new QGridLayout(widget_2);
    gridGrid->setContentsMargins(0, 0, 5, 0);
    gridGrid->setSpacing(2);
    gridGrid->setSizeConstraint(QLayout::SetMaximumSize);
    horizontalLayout->addWidget(widget_2);
    horizontalLayout_2->addWidget(centralWidget);
}

void CLiveViewWidget::ApplyTabStyle(QPushButton* button, bool selected)
{
    const QString r = Ctx()->m_Settings.m_strSkinPath;
    const QString s = m_strSelectedColor;
    // The two-argument arg() fills %1 and %2 in a single pass, so a percent sign inside the skin
    // path is not taken for a placeholder. The unselected style below uses the dim colour and
    // takes the selected colour as %3 while hovered.
    if (selected)
        button->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1/LiveView/checkitem.png);color:%2;"
                                             "padding-left:0px;}QPushButton:hover{border-image: url(%1/LiveView/"
                                             "checkitem_hover.png);color:%2;}")
                                  .arg(r, s));
    else
        button->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1/LiveView/uncheckitem.png);color:%2;"
                                             "padding-left:0px;}QPushButton:hover{border-image: url(%1/LiveView/"
                                             "uncheckitem_hover.png);color:%3;}")
                                  .arg(r, m_strUnselectedColor, s));
}

CPlayWndInfo* CLiveViewWidget::State(int window) const
{
    // Callers pass indexes unchecked, including a stored active window that may not be valid, and
    // rely on the null result to stop.
    if (window < 0 || window >= kWindows)
        return nullptr;
    return Ctx()->GetLiveWndState(m_nPage, window);
}

int CLiveViewWidget::OwnWindow(int id) const
{
    // On page 2 the id 2031 gives 2031 / 1000 = 2 and window 31, while 2080 gives window 80, which
    // is past the last one, so -1. Negative ids need their own test: -5 / 1000 is 0 in C++ and
    // would pass for page 0.
    if (id < 0 || id / 1000 != m_nPage)
        return -1;
    const int window = id % 1000;
    return window < kWindows ? window : -1;
}

int CLiveViewWidget::ActiveWnd() const
{
    // Kept per page in the shared UI state and written by slot_onActiveWnd.
    return Ctx()->m_UiState.m_nActiveWnd[m_nPage];
}

void CLiveViewWidget::StoreShowMode()
{
    // The start value makes sure something defined is stored even if the grid leaves the variable
    // as it is.
    __WND_SHOW_MODE mode = WND_SHOW_ALL;
    m_pVistrel->GetShowMode(mode);
    Ctx()->m_UiState.m_nLiveShowMode[m_nPage] = mode;
}

void CLiveViewWidget::Send(Inner_Msg_t& msg)
{
    // Without a main window the message is dropped and the caller is not told.
    if (FatherTabWidget* w = Hub())
        w->SendLogicMsg(&msg);
}

void CLiveViewWidget::showEvent(QShowEvent* event)
{
    // The base class handles the event first. The signal then goes out on each showing of the
    // page, not just the first, so its receiver must cope with repeats.
    QWidget::showEvent(event);
    emit sig_Play();
}

// ---- Side column, counts, scale ---------------------------------------------------------------

void CLiveViewWidget::setPageNum(int n)
{
    // The requested number is rounded first, and both the grid and the UI state get the rounded
    // one. m_nWndCount is a single value shared by the pages, whereas the show mode is stored per
    // page.
    const int count = RoundWindowCount(n);
    m_pVistrel->SetShowWndNo(count);
    Ctx()->m_UiState.m_nWndCount = count;
    StoreShowMode();
}

void CLiveViewWidget::slot_setPageNum(int n)
{
    setPageNum(n);
}

void CLiveViewWidget::btnView_click()
{
    // One flag drives both sections, so exactly one of them is shown and its header is the one
    // drawn as selected.
    m_bViewShown = !m_bViewShown;
    ApplyTabStyle(btnView, m_bViewShown);
    ApplyTabStyle(btnOrganizations, !m_bViewShown);
    frameOrganizations->setVisible(!m_bViewShown);
    frameView->setVisible(m_bViewShown);
}

void CLiveViewWidget::btnPTZ_click()
{
    // This section opens and closes on its own, whichever of the two sections above it is shown.
    m_bPtzShown = !m_bPtzShown;
    ApplyTabStyle(btnPTZ, m_bPtzShown);
    framePTZ->setVisible(m_bPtzShown);
}

void CLiveViewWidget::btnMoreFunctions_click()
{
    m_bPtzEnlarged = !m_bPtzEnlarged;
    framePTZ->setMinimumHeight(m_bPtzEnlarged ? 320 : 280);
}

void CLiveViewWidget::onWndNumberChanged(int n)
{
    // The grid has already changed its layout here, so the number is only recorded. Calling
    // setPageNum instead would set the grid again.
    Ctx()->m_UiState.m_nWndCount = n;
    StoreShowMode();
    const int active = ActiveWnd();
    // The active window may lie outside the new layout: with window 6 active and n = 4 no stream
    // is switched.
    if (active >= 0 && active < n)
        CMonitorHandle::GetInstance()->AutoSwitchStream(WndId(m_nPage, active));
}

void CLiveViewWidget::slot_cmbScaleChanged(int position)
{
    // A negative scale value, as for a position without a scale, falls back to scale 0. The choice
    // goes to all windows, hidden ones too, and replaces a scale picked for a single window in its
    // menu.
    const int value = ScaleValue(position) < 0 ? 0 : ScaleValue(position);
    for (int i = 0; i < kWindows; ++i)
        m_pVistrel->setScaseType(static_cast<WndScase>(value), i);
}

// ---- Tours ------------------------------------------------------------------------------------

void CLiveViewWidget::slot_updateCmbTourPlan()
{
    // While the tour button is down the list stays as it is, because clearing it would lose the
    // entry of the running plan. Stopping the tour calls this again and catches up.
    if (btnTourPlan->isChecked())
        return;
    m_pCmbTourPlan->clear();
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    XMLMonitorScheme& scheme = store->GetMonitorScheme();
    const QIcon icon = TransparentIcon();
    // The list keeps plan ids; the plan itself is looked up when a tour starts, so a plan
    // removed meanwhile is never reached through a stale reference.
    for (XMLPlan* plan = scheme.FirstPlan(); plan; plan = scheme.NextPlan())
        m_pCmbTourPlan->addItem(icon, QString::fromUtf8(plan->GetName()), plan->GetId());
}

void CLiveViewWidget::slot_btnTourPlanClick()
{
    CAppContext* ctx = Ctx();
    // The button is checkable and has already flipped when clicked() arrives. With no plan
    // selected it has to be released again, or it would show a tour that does not run.
    if (m_pCmbTourPlan->currentIndex() < 0) {
        btnTourPlan->setChecked(false);
        return;
    }
    CProcessMonitorProject& runner = CProjectCommandHandler::GetInstance()->m_runner;
    if (btnTourPlan->isChecked()) {
        // The entry holds only the plan's id, so the stored plans are searched for it at the
        // moment of the start.
        const int planId = m_pCmbTourPlan->currentData().toInt();
        CConfigStore* store = CConfigStore::GetInstance();
        XMLPlan* plan = nullptr;
        if (store) {
            XMLMonitorScheme& scheme = store->GetMonitorScheme();
            for (XMLPlan* p = scheme.FirstPlan(); p; p = scheme.NextPlan()) {
                if (p->GetId() == planId) {
                    plan = p;
                    break;
                }
            }
        }
        if (!plan) {
            // Release the button before refreshing: slot_updateCmbTourPlan returns at once while
            // it is checked, and the vanished plan would stay in the list.
            btnTourPlan->setChecked(false);
            slot_updateCmbTourPlan();
            return;
        }
        // The runner needs its plan before Start.
        runner.SetPlan(plan, true);
        runner.Start();
        ctx->m_UiState.m_nTourRunning = 1;
        ctx->m_UiState.m_nRunningTourPlan = planId;
        // The list is locked during the tour so that the shown plan stays the running one. The
        // stop branch unlocks it.
        m_pCmbTourPlan->setEnabled(false);
        btnTourPlan->setToolTip(TranslateText(QStringLiteral("LiveView.stop tour")));
    } else {
        runner.Stop();
        ctx->m_UiState.m_nTourRunning = 0;
        ctx->m_UiState.m_nRunningTourPlan = -1;
        m_pCmbTourPlan->setEnabled(true);
        btnTourPlan->setToolTip(TranslateText(QStringLiteral("LiveView.start tour")));
        // The button is unchecked by now, so the refresh goes through and picks up plans added or
        // removed during the tour.
        slot_updateCmbTourPlan();
    }
}

void CLiveViewWidget::StartTourPlan(int planId)
{
    // The controls are hidden on the other pages, so a tour request there is ignored.
    if (m_nPage != 0)
        return;
    const int index = m_pCmbTourPlan->findData(planId);
    if (index >= 0)
        m_pCmbTourPlan->setCurrentIndex(index);
    // setChecked does not emit clicked(), so the handler is called by hand. It reads the checked
    // state, which therefore has to be set first.
    btnTourPlan->setChecked(true);
    slot_btnTourPlanClick();
}

void CLiveViewWidget::slot_ChangeShowWnd(int n)
{
    if (m_nPage == 0)
        m_pVistrel->slot_changePageNo(n);
}

// ---- Signals addressed to windows -------------------------------------------------------------

void CLiveViewWidget::slot_startReconnectTimer()
{
    // Starting a running QTimer restarts its interval. Without this test, requests arriving faster
    // than once a second would keep pushing the next tick away.
    if (!m_pReconnectTimer->isActive())
        m_pReconnectTimer->start(1000);
}

void CLiveViewWidget::slo_setActiceWnd(int id)
{
    const int window = OwnWindow(id);
    if (window >= 0)
        m_pVistrel->SetActiveWnd(window);
}

void CLiveViewWidget::slo_SetFunctionParam(int id, int f)
{
    const int window = OwnWindow(id);
    if (window >= 0)
        m_pVistrel->SetFunctionParam(window, f);
}

void CLiveViewWidget::slo_RefreshInterface(int window)
{
    CPlayWndInfo* state = State(window);
    // Only a playing window gets its tools. For an idle or invalid one null is passed, which makes
    // RefreshWndTools disable the buttons.
    RefreshWndTools(state && state->m_nPlayState == 1 ? state : nullptr);
    m_pPTZ->RefreshForWindow(window);
}

void CLiveViewWidget::slot_resetWnd(int id)
{
    const int window = OwnWindow(id);
    if (window < 0)
        return;
    m_pVistrel->ResetWnd(window);
    // The PTZ panel shows the active window, so a reset of another window does not concern it.
    if (window == ActiveWnd())
        m_pPTZ->RefreshForWindow(window);
}

void CLiveViewWidget::slot_SetMessage(int nWndNo, int nWndType, QString strMessage)
{
    // The main window names live windows by page x 1000 + window.
    const int window = OwnWindow(nWndNo);
    if (nWndType == 0 && window >= 0)
        m_pVistrel->SetMessage(window, strMessage);
}

void CLiveViewWidget::slot_OnRefreshWnd(int id, bool on)
{
    const int window = OwnWindow(id);
    if (window >= 0)
        m_pVistrel->EnableRefresh(window, on);
}

void CLiveViewWidget::slot_SetWindTitle(int id, int nWndType, QString title)
{
    const int window = OwnWindow(id);
    if (window < 0)
        return;
    // Only type 0 sets a title in this grid. The panel refresh below does not depend on the type.
    if (nWndType == 0)
        m_pVistrel->SetTitle(window, title);
    if (window == ActiveWnd())
        m_pPTZ->RefreshForWindow(window);
}

void CLiveViewWidget::slot_setVoice(int v)
{
    m_pVistrel->SetVoiceValue(-1, v);
}

void CLiveViewWidget::slot_onActiveWnd(int window)
{
    CAppContext* ctx = Ctx();
    // Read before the next line overwrites it. The old value tells a real change of window from a
    // click on the one already active.
    const int previous = ActiveWnd();
    ctx->m_UiState.m_nActiveWnd[m_nPage] = window;
    // The new active window is stored first because the connected slot runs at once, inside this
    // emit, and the tools and PTZ panel should already find the right window.
    emit sig_RefreshInterface(window);
    CPlayWndInfo* state = State(window);
    if (!state)
        return;
    // While a talk with a device is open, selecting windows leaves the sound alone.
    const bool talking = ctx->m_UiState.m_nTalkDevId != 0;
    if (state->m_nPlayState == 1) {
        // Clicking the active window again neither reopens its sound nor silences it. A newly
        // selected window plays its sound if it was switched on, otherwise all sound stops.
        if (!talking && window != previous) {
            if (state->m_bSoundOn) {
                CMonitorHandle::GetInstance()->OpenSound(*state);
                CMonitorHandle::GetInstance()->GetVolume(*state);
            } else {
                StopAllSound();
            }
        }
    } else if (!talking) {
        // An idle window has no sound of its own, so selecting it silences whatever was heard
        // before.
        StopAllSound();
    }
}

void CLiveViewWidget::slot_TimerOut()
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store) {
        m_pReconnectTimer->stop();
        return;
    }
    bool waiting = false;
    for (int i = 0; i < kWindows; ++i) {
        CPlayWndInfo* state = State(i);
        if (!state || !state->m_bReconnect)
            continue;
        // Set before the login test, so a window whose device is still offline keeps the timer
        // running until the device returns.
        waiting = true;
        if (store->GetDeviceState(state->m_nDevID) != DEVSTATE_LOGGED_IN)
            continue;
        CDeviceRecordRef dev(store->FindDeviceById(state->m_nDevID));
        if (!dev)
            continue;
        const int channels = dev->LiveChannelCount();
        // Channels count from 0: on a device with 16 channels, 15 is the last and 16 gives up. A
        // count of 0 skips the upper test, but a negative channel gives up in any case.
        if (state->m_nChannel < 0 || (channels > 0 && state->m_nChannel >= channels)) {
            // The logged-in device has no such channel (any more): the window stops waiting,
            // says so once and is not saved with the session. A device that reports no count
            // is left to refuse the open itself.
            GiveUpReopening(i, TranslateText(QStringLiteral("LiveView.The device has no such channel")));
            continue;
        }
        // Refreshed from the device on each try. RefreshWndTools later passes the flag on when it
        // enables the window's buttons.
        state->m_bChannelInRange = state->m_nChannel < dev->AudioChannel;
        const QByteArray key = ChannelKey(state->m_nDevID, state->m_nChannel);
        ChannelPlayInfo play;
        // A channel without an entry counts as not playing with no request pending, so its first
        // open is allowed.
        if (!store->GetChannelPlayInfo(key, play)) {
            play = ChannelPlayInfo();
            play.Playing = 0;
            play.Answered = 1;
        }
        // Skip a channel that already plays or whose last open has no answer yet. Without this
        // test each tick would send another open for the same channel.
        if (play.Answered != 1 || play.Playing != 0)
            continue;
        Inner_Msg_t open = ReopenMsg(state->m_nChannel, state->m_nStream, state->m_nWndType, state->m_nWidgetToken,
                                     state->m_hWnd, state->m_nDevID, WndId(m_nPage, i), state->m_nAutoStream);
        // The request is marked as pending before it is sent, so an answer that arrives during
        // Send is not overwritten. Two windows waiting for one channel share this entry, so the
        // second holds back until the first is answered.
        play.Answered = 0;
        store->SetChannelPlayInfo(key, play);
        Send(open);
        // Once per waiting window: a device that keeps refusing is asked every second.
        if (!state->m_bReopenLogged) {
            state->m_bReopenLogged = true;
            qCDebug(lcDebugOutput) << "ui open";
        }
        // A window that was recording starts its recording again along with the reopened video.
        if (state->m_bRecord)
            CMonitorHandle::GetInstance()->StartWndRecord(*state);
    }
    // Windows handled in this pass still count as waiting, so the timer stops at the first tick
    // that finds none.
    if (!waiting)
        m_pReconnectTimer->stop();
}

void CLiveViewWidget::GiveUpReopening(int window, const QString& note)
{
    CPlayWndInfo* state = State(window);
    if (!state)
        return;
    // The state is reset even without a main window. Only the redraw and the note depend on one.
    state->Reset();
    if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
        // Nothing plays in the cell: it draws again, its note included.
        w->EnableRefreshWnd(WndId(m_nPage, window), true, 0);
        w->SetWndMessage(WndId(m_nPage, window), 0, note);
    }
}

void CLiveViewWidget::slot_WndStateChanged(Qt::WindowStates states)
{
    if (!m_pVistrel)
        return;
    // The main window is found by class name among all widgets. It is hidden while the grid fills
    // the screen and shown again afterwards.
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->inherits("FatherTabWidget"))
            continue;
        // The states are compared as a whole, not bit by bit: full screen combined with another
        // state, such as maximized, matches neither branch and changes nothing.
        if (states == Qt::WindowFullScreen)
            w->hide();
        else if (states == Qt::WindowNoState)
            w->show();
    }
    update();
}

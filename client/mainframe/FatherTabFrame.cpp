// The main window's frame: the painted title area, hover highlights and delayed tooltips,
// presses on its buttons, the tab-list and user menus, maximise/restore/minimise, the exit
// and the warnings of the CPU and RAM meter.

#include "mainframe/FatherTabWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/AboutDialog.h"
#include "mainframe/ChildTabWidget.h"
#include "mainframe/LockDialog.h"
#include "mainframe/TabBars.h"
#include "mainframe/TabPages.h"
#include "pages/plan/Client.h"
#include "pages/sysconfig/SystemConfig.h"
#include "widgets/CPUandRAM.h"
#include "widgets/HintDialog.h"
#include "widgets/Information.h"
#include "widgets/MyLabel.h"

// Gathers the measurements from which the title rectangles are worked out. Painting, hovering,
// presses and tips each ask for a fresh layout, so they agree on where a button is even after a
// resize. Without a tab bar the bar's fields keep their defaults.
MainTitleLayout FatherTabWidget::MainLayout() const
{
    CAppContext* ctx = CAppContext::GetInstance();
    MainTitleLayout l;
    l.pics = TitlePictureSizes::FromPixmaps(ctx->m_Skin.m_TabPixmaps);
    l.W = width();
    l.T = ctx->m_Skin.m_nTabTop;
    l.M = ctx->m_Settings.m_nStyle == 2 ? 10 : 0;
    if (m_pTabBar) {
        l.tbw = m_pTabBar->width();
        l.tbh = m_pTabBar->height();
        l.tabBarTop = m_pTabBar->geometry().top();
        // QRect::bottom() is top + height - 1, so a bar at top 0 that is 30 high gives 29.
        l.tabBarBottom = m_pTabBar->geometry().bottom();
    }
    l.listShown = count() > m_nVisibleTabCount;
    l.maximised = ctx->m_UiState.m_bMainMaximised;
    return l;
}

// Paints in layers: the blank strip, the title and the normal buttons first, then the highlighted
// picture of the hovered button over its normal one. With no tabs only the base class paints.
void FatherTabWidget::paintEvent(QPaintEvent* event)
{
    if (m_pTabBar && m_pTabBar->count() > 0) {
        CAppContext* ctx = CAppContext::GetInstance();
        const QVector<QPixmap>& pix = ctx->m_Skin.m_TabPixmaps;
        // A skin with too few pictures yields an empty pixmap, which draws nothing, instead of an
        // index past the end.
        auto at = [&](int i) { return i < pix.size() ? pix[i] : QPixmap(); };
        const MainTitleLayout l = MainLayout();
        QPainter p(this);
        p.drawPixmap(QRect(0, 0, l.W, l.tbh), at(PIC_BLANK));
        p.drawPixmap(l.TitleRect(), at(PIC_TITLE));
        if (l.listShown)
            p.drawPixmap(l.TabListRect(), at(PIC_TABLIST));
        const QRect add = l.AddTabRect();
        p.drawPixmap(add, at(PIC_ADDTAB));
        // Fills the strip from the add-tab button's right edge to the window's edge: a button at x
        // 500 that is 30 wide, in a window of 1200, gives x 530 and width 670. It must come before
        // the buttons on the right, which it would otherwise cover.
        p.drawPixmap(QRect(add.x() + add.width(), 0, l.W - add.x() - add.width(), l.tbh), at(PIC_BLANK));
        p.drawPixmap(l.CloseRect().topLeft(), at(PIC_CLOSE));
        if (l.maximised)
            p.drawPixmap(l.ReinstateRect().topLeft(), at(PIC_REINSTATE));
        else
            p.drawPixmap(l.MaxRect().topLeft(), at(PIC_MAX));
        p.drawPixmap(l.MinRect().topLeft(), at(PIC_MIN));
        p.drawPixmap(l.CpuRect(), at(m_bCpuRed ? PIC_CPU_RED : PIC_CPU));
        p.drawPixmap(l.SettingRect().topLeft(), at(PIC_SETTING));
        p.drawPixmap(l.UserRect().topLeft(), at(PIC_USER));
        const QRect alarm = l.AlarmNumRect();
        p.drawPixmap(alarm.topLeft(), at(PIC_ALARM_WARNING));
        p.setFont(QFont(QStringLiteral("\u5FAE\u8F6F\u96C5\u9ED1"), 10));
        p.setPen(QColor(255, 255, 255, 255));
        p.drawText(alarm, Qt::AlignHCenter | Qt::AlignVCenter, AlarmCountText(ctx->m_UiState.m_nUnhandledAlarms));
        p.drawPixmap(l.AlarmVoiceRect(), at(ctx->m_UiState.m_bAlarmSoundOn ? PIC_VOICE_ON : PIC_VOICE_OFF));
        switch (m_nHovered) {
        case TB_ADDTAB: p.drawPixmap(add, at(PIC_ADDTAB_PASS)); break;
        case TB_TABLIST:
            if (l.listShown)
                p.drawPixmap(l.TabListRect(), at(PIC_TABLIST_PASS));
            break;
        case TB_CLOSE: p.drawPixmap(l.CloseRect(), at(PIC_CLOSE_PASS)); break;
        case TB_MAX: p.drawPixmap(l.MaxRect(), at(PIC_MAX_PASS)); break;
        case TB_REINSTATE: p.drawPixmap(l.ReinstateRect(), at(PIC_REINSTATE_PASS)); break;
        case TB_MIN: p.drawPixmap(l.MinRect(), at(PIC_MIN_PASS)); break;
        case TB_SETTING: p.drawPixmap(l.SettingRect(), at(PIC_SETTING_PASS)); break;
        case TB_USER: p.drawPixmap(l.UserRect(), at(PIC_USER_PASS)); break;
        default: break;
        }
    }
    // The painter above has ended with its block. Qt allows one active painter per widget, and the
    // base class opens its own.
    QTabWidget::paintEvent(event);
}

namespace {
// Takes a title button's tip off at once (QToolTip::hideText leaves it for a moment longer).
void HideTip()
{
    QToolTip::hideText();
    // QTipLabel is Qt's private tip window, so it is recognised by its class name among the
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QTipLabel"))
            w->hide();
}

// Where the CPU/RAM pop-up shows: under the title area's CPU meter (global position).
QPoint MeterPlace(const QWidget* window, const MainTitleLayout& l, const QWidget* meter)
{
    // Centres the meter under a picture whose left edge is taken as 130 pixels from the window's
    // right edge. With the window at x 100 and 1200 wide, a picture of 30 and a meter of 150, x is
    // 100 + 1200 - 130 + (30 - 150) / 2 = 1110.
    return QPoint(window->x() + l.W - 130 + (l.pics.w(PIC_CPU) - meter->width()) / 2,
                  window->y() + l.pics.h(PIC_CPU) + 5);
}

// These strings are looked up by name at run time. A slot that is renamed must be changed here
// too, or its tip stops showing without any compiler error.
const char* TooltipSlot(int button)
{
    switch (button) {
    case TB_ADDTAB: return SLOT(ShowText_addtab());
    case TB_TABLIST: return SLOT(ShowText_tab_list());
    case TB_CLOSE: return SLOT(ShowText_close());
    case TB_MAX: return SLOT(ShowText_max());
    case TB_REINSTATE: return SLOT(ShowText_reinstate());
    case TB_MIN: return SLOT(ShowText_min());
    case TB_CPU: return SLOT(ShowText_cpu());
    case TB_SETTING: return SLOT(ShowText_setting());
    case TB_USER: return SLOT(ShowText_user());
    case TB_ALARMNUM: return SLOT(ShowText_eventnum());
    case TB_ALARMVOICE: return SLOT(ShowText_eventvoice());
    default: return nullptr;
    }
}
}  // namespace

// Moves the window during a drag, otherwise tracks the hovered button. The drag branch returns
// before m_pointerPos is updated, because that point is the anchor taken at the press and must
// stay fixed until the drag ends. A maximised window is not moved.
void FatherTabWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging && !CAppContext::GetInstance()->m_UiState.m_bMainMaximised) {
        // A press at (40, 10) in the window and a pointer now at global (540, 210) put the window
        // at (500, 200), so the same spot stays under the pointer.
        move(event->globalPos() - m_pointerPos);
        return;
    }
    m_pointerPos = event->pos();
    const MainTitleLayout l = MainLayout();
    const QPoint p = event->pos();
    if (const int b = l.WindowButtonAt(p)) {
        m_nHovered = b;
        // The timer is not cancelled when the pointer moves on; ShowTooltipIfOn checks the
        // pointer's place again when it fires.
        QTimer::singleShot(1000, this, TooltipSlot(b));
        update();
    } else if (m_nHovered != 0) {
        m_nHovered = 0;
        update();
    }
    // This test has to follow the one above, whose else branch clears the highlight for a point
    // outside the window buttons and would wipe out a strip button set earlier.
    if (const int b = l.StripButtonAt(p)) {
        m_nHovered = b;
        QTimer::singleShot(1000, this, TooltipSlot(b));
        update();
    }
    // Drops the highlight below the add-tab picture's height or left of l.A(), even one that was
    // set just above. With a picture 30 high, y 30 keeps it and y 31 clears it.
    if (!(p.y() <= l.pics.h(PIC_ADDTAB) && p.x() >= l.A()) && m_nHovered != 0) {
        m_nHovered = 0;
        update();
    }
}

void FatherTabWidget::ShowTooltipIfOn(int button, const char* key)
{
    // A hover's tip comes a second later: by then the click may have opened the button's menu
    // or dialog, which the tip would cover.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    const QPoint global = QCursor::pos();
    // The layout is computed again at this moment, since the window may have changed size during
    // the second's delay.
    if (MainLayout().TooltipZoneHolds(button, mapFromGlobal(global)))
        QToolTip::showText(global, TranslateText(QString::fromLatin1(key)));
}

// A single-shot timer cannot hand over the button, so each button has a slot without arguments.
// The id given here must be the one that TooltipSlot maps to that slot.
void FatherTabWidget::ShowText_addtab() { ShowTooltipIfOn(TB_ADDTAB, "Main.new tab"); }
void FatherTabWidget::ShowText_tab_list() { ShowTooltipIfOn(TB_TABLIST, "Main.tab list"); }
void FatherTabWidget::ShowText_close() { ShowTooltipIfOn(TB_CLOSE, "Main.close"); }
void FatherTabWidget::ShowText_max() { ShowTooltipIfOn(TB_MAX, "Main.max"); }
void FatherTabWidget::ShowText_reinstate() { ShowTooltipIfOn(TB_REINSTATE, "Main.reinstate"); }
void FatherTabWidget::ShowText_min() { ShowTooltipIfOn(TB_MIN, "Main.min"); }
void FatherTabWidget::ShowText_cpu() { ShowTooltipIfOn(TB_CPU, "Main.cpu"); }
void FatherTabWidget::ShowText_setting() { ShowTooltipIfOn(TB_SETTING, "Main.setting"); }
void FatherTabWidget::ShowText_user() { ShowTooltipIfOn(TB_USER, "Main.user"); }
void FatherTabWidget::ShowText_eventnum() { ShowTooltipIfOn(TB_ALARMNUM, "Main.Alarm Num"); }
void FatherTabWidget::ShowText_eventvoice() { ShowTooltipIfOn(TB_ALARMVOICE, "Main.Alarm Sound"); }

// A left press first arms dragging when it falls within the title picture's height, then tests the
// point against the strip buttons and the window buttons. Both tests use the layout taken before
// any action ran, so a tab added in between does not shift the second test.
void FatherTabWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pTabBar) {
        HideTip();
        CAppContext* ctx = CAppContext::GetInstance();
        const MainTitleLayout l = MainLayout();
        const QPoint p = event->pos();
        if (p.y() < l.pics.h(PIC_TITLE))
            m_bDragging = true;
        // From here on this is the drag anchor that mouseMoveEvent subtracts from the global
        // pointer position.
        m_pointerPos = p;
        const int strip = l.PressStripAt(p);
        if (strip == TB_TABLIST) {
            RunTabListMenu();
        } else if (strip == TB_ADDTAB && OpenTabCount() < kMaxOpenTabs) {
            AddNewTab();
            if (!l.listShown)
                m_nHovered = 0;
        }
        switch (l.PressWindowAt(p)) {
        case TB_CLOSE:
            on_closeBtn_clicked(true, true);
            break;
        case TB_MAX:
        case TB_REINSTATE:
            ToggleMaximise();
            break;
        case TB_MIN:
            if (windowState() != Qt::WindowMinimized)
                setWindowState(Qt::WindowMinimized);
            // The press armed dragging above, and the release may never reach this window once it
            // is minimised or a dialog or menu takes the mouse. Without the reset it would follow
            // the pointer on its return.
            m_bDragging = false;
            m_nHovered = 0;
            break;
        case TB_CPU:
            if (m_pCpuRam)
                m_pCpuRam->ShowAt(MeterPlace(this, l, m_pCpuRam), true);
            break;
        case TB_SETTING:
            // Runs the dialog without parent at 800x600, modal, for a user with the settings right.
            RunSystemConfigForLoggedInUser();
            m_bDragging = false;
            break;
        case TB_USER:
            RunUserMenu();
            m_bDragging = false;
            break;
        case TB_ALARMVOICE: {
            // paintEvent chooses the voice picture from this shared flag, so the update() below is
            // what makes the new state visible.
            ctx->m_UiState.m_bAlarmSoundOn = !ctx->m_UiState.m_bAlarmSoundOn;
            QShowEvent show;
            QTabWidget::showEvent(&show);
            update();
            break;
        }
        default:
            break;
        }
    }
    QWidget::mousePressEvent(event);
}

void FatherTabWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragging = false;
}

// Ends the drag as well as the highlight, so a release that was delivered elsewhere does not leave
// the window attached to the pointer.
void FatherTabWidget::leaveEvent(QEvent*)
{
    if (m_nHovered != 0) {
        m_nHovered = 0;
        update();
    }
    m_bDragging = false;
}

// The shared flag changes before the window does, so a layout computed during the resulting resize
// already sees the new state.
void FatherTabWidget::ToggleMaximise()
{
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    if (!ui.m_bMainMaximised) {
        ui.m_bMainMaximised = true;
        // Must be read before the window is enlarged; afterwards geometry() would give the large
        // size and the restore below would have nothing to return to.
        m_normalGeometry = geometry();
        if (CAppContext::GetInstance()->m_Settings.m_bMaxType)
            showFullScreen();
        else
            showMaximized();
    } else {
        ui.m_bMainMaximised = false;
        showNormal();
        setGeometry(m_normalGeometry);
        m_nHovered = 0;
    }
}

void FatherTabWidget::RunTabListMenu()
{
    auto* menu = new QMenu(this);
    for (CAction* a : MakeTabListActions())
        menu->addAction(a);
    const MainTitleLayout l = MainLayout();
    // The window is frameless, so x() and y() are also the origin of its contents. The menu opens
    // 15 pixels above the bar's bottom: a window at y 100 with a bar bottom of 59 gives 144.
    // exec() blocks until the menu closes.
    menu->exec(QPoint(x() + l.A(), y() + l.tabBarBottom - 15));
    menu->deleteLater();
}

void FatherTabWidget::RunUserMenu()
{
    CAppContext* ctx = CAppContext::GetInstance();
    const QString skin = ctx->m_Settings.m_strSkinPath;
    // Index into the four pictures of each icon strip: style 1 uses the first, the other styles
    // the last.
    const int frame = ctx->m_Settings.m_nStyle == 1 ? 0 : 3;
    auto* menu = new QMenu(this);
    struct Entry { const char* key; const char* picture; const char* slot; };
    const Entry entries[] = {
        {"Main.Lock screen", "/TabImages/lock.png", SLOT(slo_Lock_click())},
        {"Main.Switch User", "/TabImages/switchuser.png", SLOT(slo_Switch_click())},
        {"Main.Help manual", "/TabImages/Document.png", SLOT(slo_Help_click())},
        {"Main.About", "/TabImages/about.png", SLOT(slo_About_click())},
    };
    for (const Entry& e : entries) {
        QAction* a = menu->addAction(QIcon(CAppContext::CutPixmapH(skin + QLatin1String(e.picture), 4, frame)),
                                     TranslateText(QString::fromLatin1(e.key)));
        // The chosen entry's slot runs while exec() below is still waiting, so a dialog opened by
        // it has closed before RunUserMenu returns.
        connect(a, SIGNAL(triggered()), this, e.slot);
    }
    const MainTitleLayout l = MainLayout();
    // The menu's left edge is counted from the right: a window at x 100, 1200 wide, with setting
    // and user pictures of 30 each gives 100 + 1200 - 130 - 60 = 1110.
    menu->exec(QPoint(x() + l.W - 130 - l.pics.w(PIC_SETTING) - l.pics.w(PIC_USER), y() + l.pics.h(PIC_USER) + 5));
    menu->deleteLater();
}

// Without a parent, a modal dialog blocks all windows of the program, including the floating ones.
// exec() returns only when the dialog closes, so it can live on the stack.
void FatherTabWidget::slo_Lock_click()
{
    CLockDialog dlg(nullptr);
    dlg.resize(325, 169);
    dlg.setModal(true);
    dlg.exec();
}

void FatherTabWidget::slo_About_click()
{
    CAboutDialog dlg(nullptr);
    dlg.resize(325, 169);
    dlg.setModal(true);
    dlg.exec();
}

void FatherTabWidget::slo_Help_click()
{
    // The file name itself goes through the translation, so a language can point to a manual of
    // its own in the skin folder.
    const QString name = TranslateText(QStringLiteral("Mireo USER MANUA.pdf"));
    const QString path = CAppContext::GetInstance()->m_Settings.m_strSkinPath + QLatin1Char('/') + name;
    // The manual is a plain local file of the skin folder.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::cleanPath(path)));
}

// Switches user by restarting the program. Automatic login is turned off first, and nothing has
// been stopped or hidden yet when that write fails, so the method can simply return and the
// session goes on.
void FatherTabWidget::slo_Switch_click()
{
    if (Ask(TranslateText(QStringLiteral("Main.Are you sure to switch user now?"))) != 1)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    {
        if (!ctx->m_Settings.WriteConfigText(QStringLiteral("Login/AutoLogin"), QStringLiteral("false"))) {
            // The restart would log the same user in again without asking.
            CInformation box(nullptr);
            box.SetText(TranslateText(QStringLiteral("Main.Config.ini cannot be written, the user stays logged in.")));
            box.exec();
            return;
        }
    }
    CClient::GetInstance()->QuitBackupHelper();
    hide();
    const QString program = QCoreApplication::applicationFilePath();
    // An installed launcher replaces both the quit and the start below; this method then does
    // neither itself.
    if (m_restartLauncher) {
        m_restartLauncher(program);
        return;
    }
    // quit() only tells the event loop to end once control returns to it, so the new process is
    // still started by the next line.
    QCoreApplication::quit();
    QProcess::startDetached(program, QStringList());
}

namespace {
// Every window of the program, the main window's clock hidden first: a window inside another
// one's, it is no window Qt closes, and closing all windows would end there.
void CloseAllWindows(QWidget* clock)
{
    if (clock)
        clock->hide();
    QApplication::closeAllWindows();
}
}  // namespace

// Runs the exit in a fixed order: question, local recordings, backup, saves, windows. bShowTip
// false skips the question. Stopping the recordings can block up to the deadline, but the exit
// goes on whether or not they all stopped.
void FatherTabWidget::on_closeBtn_clicked(bool bExit, bool bShowTip)
{
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    if (bShowTip && Ask(TranslateText(QStringLiteral("Main.Are you sure to exit application?"))) == 0)
        return;
    ui.m_bExitWithCode = bExit;
    StopAllLocalRecords();
    if (ui.m_nBackupState != 0) {
        // Set before the helper is told to quit. When there is one, the method returns with the
        // window still open and this flag marking the exit as pending.
        ui.m_bExitRequested = true;
        // Without a backup program to quit there is nothing to wait for: the exit ends here.
        if (!CClient::GetInstance()->QuitBackupHelper())
            return;
    }
    // What could not be saved is told while the window is still there.
    SaveAndReportAtExit();
    CloseAllWindows(m_pClockLabel);
    // Closing the windows does not carry this exit code, so with bExit it is set explicitly.
    if (bExit)
        QCoreApplication::exit(773);
}

// A close made by the program itself is not spontaneous, so the saves that on_closeBtn_clicked has
// already done are not repeated here.
void FatherTabWidget::closeEvent(QCloseEvent* event)
{
    // Closed from outside the program (the window manager): the exit's saves come first.
    if (event->spontaneous())
        SaveAndReportAtExit();
    // The floating windows have no parent and would stay open after the main window, hence the
    // call for all of them.
    CloseAllWindows(m_pClockLabel);
    event->accept();
}

void FatherTabWidget::resizeEvent(QResizeEvent* event)
{
    // The tab style is brought up to date before the base class lays out the bar and the page for
    // the new size.
    UpdateTabStyle();
    QTabWidget::resizeEvent(event);
    // A resize can arrive before the clock is built, and again after TearDownMainWindow has
    // deleted it and set the pointer to null.
    if (!m_pClockLabel)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    const TitlePictureSizes pics = TitlePictureSizes::FromPixmaps(ctx->m_Skin.m_TabPixmaps);
    const int W = width(), T = ctx->m_Skin.m_nTabTop;
    // The clock is as wide as the minimise, maximise and close pictures together: 30, 30 and 40
    // give 100.
    const int w = pics.w(PIC_MIN) + pics.w(PIC_MAX) + pics.w(PIC_CLOSE);
    if (ctx->m_Settings.m_nStyle == 1)
        m_pClockLabel->setGeometry(W - 85, T + pics.h(PIC_MIN) - 5, w, pics.h(PIC_CLOSE));
    else
        m_pClockLabel->setGeometry(W - 80, T + pics.h(PIC_MIN) + 5, w, 25);
    m_pClockLabel->ShowUnlessYielding();
}

// paintEvent shows the red CPU picture while this flag is set; slo_normal clears it.
void FatherTabWidget::slo_red()
{
    m_bCpuRed = true;
}

void FatherTabWidget::slo_normal()
{
    m_bCpuRed = false;
}

// The flag tells which resource is short: true for RAM, false for CPU. The meter pops up for each
// warning, even when the toast is only renewed, and once m_bOverloadWarning is off neither
// appears.
void FatherTabWidget::slot_full(bool flag)
{
    if (!m_bOverloadWarning)
        return;
    if (m_pCpuRam)
        m_pCpuRam->ShowAt(MeterPlace(this, MainLayout(), m_pCpuRam), false);
    const QString text = TranslateText(flag ? QStringLiteral("Main.Excessive RAM will cause program exceptions.")
                                            : QStringLiteral("Main.Excessive CPU will cause program exceptions."));
    // One warning on screen at a time: a toast the pointer rests on never closes, and a
    // machine that stays loaded warns every ten seconds. The toast on screen takes the new
    // warning where it is, so its "No longer remind" does not move away under the pointer.
    if (m_pOverloadToast && m_pOverloadToast->IsOpen()) {
        m_pOverloadToast->RenewHint(text);
        return;
    }
    auto* hint = new CHintDialog(this);
    // Remembered before it is shown, so that the next warning finds this toast and renews it
    // instead of opening a second one.
    m_pOverloadToast = hint;
    hint->AddHint(text, 2);
    connect(hint, SIGNAL(sig_hintbutton_click()), this, SLOT(slot_hintbutton_click()));
    hint->ShowHint();
}

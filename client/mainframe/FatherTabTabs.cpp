// The main window's tabs: opening, restoring and closing pages, the new-tab page, the tab
// capacity, moving tabs between windows and finding open pages; and the device and
// organization operations the pages call.

#include "mainframe/FatherTabWidget.h"

#include <QDebug>
#include <QThread>

#include <type_traits>
#include <utility>

#include "core/AppContext.h"
#include "core/DebugOutput.h"
#include "core/InitLanguage.h"
#include "mainframe/ChildTabWidget.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "mainframe/Newtab.h"
#include "mainframe/TabBars.h"
#include "mainframe/TabPages.h"
#include "pages/devices/DeviceConfig.h"
#include "pages/devices/SubRemoteCfg.h"
#include "store/ConfigStore.h"

namespace {
// The device pages bring these operations with their own classes; until then there is
// nothing to select or move.
template <class T, class = void>
struct HasSelectDevice : std::false_type {};
// This form is picked only if calling SelectDevice with an int on a T compiles. Otherwise the
// substitution fails without an error and the primary template's false stands.
template <class T>
struct HasSelectDevice<T, std::void_t<decltype(std::declval<T&>().SelectDevice(0))>> : std::true_type {};
template <class T, class = void>
struct HasMoveConfigWindow : std::false_type {};
template <class T>
struct HasMoveConfigWindow<T, std::void_t<decltype(std::declval<T&>().MoveConfigWindow(true))>> : std::true_type {};

// The branch not taken is discarded while the template is instantiated, so this compiles for a
// page class without SelectDevice. The same test in an ordinary function would not.
template <class T>
void SelectDeviceOn(T* page, int devId)
{
    if constexpr (HasSelectDevice<T>::value)
        page->SelectDevice(devId);
    else
        (void)page, (void)devId;
}

template <class T>
void MoveConfigWindowOn(T* host)
{
    if constexpr (HasMoveConfigWindow<T>::value)
        host->MoveConfigWindow(true);
    else
        (void)host;
}
}  // namespace

// Lets code without a window pointer ask for the total. It is 0 while there is no main window.
int OpenTabCount()
{
    FatherTabWidget* w = FatherTabWidget::MainWindow();
    return w ? w->OpenTabCount() : 0;
}

// Counts the main window's tabs plus those of each floating window, visible or not.
// RemoveSubTabSlot compares this total with kMaxOpenTabs.
int FatherTabWidget::OpenTabCount() const
{
    int n = count();
    for (ChildTabWidget* w : m_pChildWnd) {
        if (w)
            n += w->count();
    }
    return n;
}

// The searches in slo_tabown and slo_previewown compare this title, so it must equal the title
// they are asked for, character by character.
QString FatherTabWidget::TabName(int index) const
{
    if (m_pTabBar)
        return m_pTabBar->TabName(index);
    return tabText(index);
}

// ---- Opening and closing ---------------------------------------------------------------------

void FatherTabWidget::slot_TabOpen(tab_type tabType, int type)
{
    // Pages outside the operator's menu rights are never opened, whatever asked for them.
    if (!MayOpenType(tabType))
        return;
    // The flag carries the answer back: it is cleared here, slo_tabown sets it when it brings an
    // open page forward, and it is read right after the emits. The slots answering these signals
    // must therefore run directly, not queued.
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_UiState.m_bPageFound = false;
    if (tabType == TAB_LIVEVIEW)
        emit sig_previewown(TranslateText(QStringLiteral("Main.Live View")));
    else if (IsPageType(tabType))
        emit sig_tabown(TabTitle(tabType));
    if (ctx->m_UiState.m_bPageFound)
        return;
    // currentIndex() is -1 when there are no tabs; the page then goes in at 0.
    const int i = currentIndex() < 0 ? 0 : currentIndex();
    bool inserted = false;
    if (tabType == TAB_LIVEVIEW) {
        // The range check keeps n within the four live view pages, whose titles slo_previewown
        // numbers 1 to 4. With no free one, nothing is inserted and the current tab stays.
        const int n = ctx->GetFreeLiveViewIndex();
        if (n >= 0 && n < 4) {
            if (QWidget* page = PageOfType(TAB_LIVEVIEW, n)) {
                insertTab(i, page, TabTitle(TAB_LIVEVIEW, n));
                inserted = true;
            }
        }
    } else if (IsPageType(tabType)) {
        if (QWidget* page = PageOfType(tabType)) {
            insertTab(i, page, TabTitle(tabType));
            inserted = true;
        }
    }
    // With type 0 the new page replaces the tab that asked for it. If tab 2 was current, the page
    // goes in at 2, the asking tab slides to 3 and is removed there. In a window that was empty, i
    // + 1 equals count() and nothing is removed.
    if (inserted && type == 0 && i + 1 < count()) {
        // The pointer is fetched before removeTab, which takes the page out without deleting it
        // and leaves the index naming another tab or none. Deletion is deferred because the page's
        // own signal may still be running this slot.
        QWidget* asked = widget(i + 1);
        removeTab(i + 1);
        // A new-tab page belongs to its window; the factory's pages are kept.
        if (qobject_cast<CNewtab*>(asked))
            asked->deleteLater();
    }
    setCurrentIndex(i);
    UpdateTabStyle();
}

// Unlike slot_TabOpen, this neither looks for an open copy nor replaces a tab. It appends at the
// end, so pages return in their saved order, except a new-tab page, which AddNewTab puts at the
// front. A return of 0 makes RestorePages adjust its saved current index.
int FatherTabWidget::OpenTabForRestore(tab_type type)
{
    if (type == TAB_DEVICECFG)
        return 0;
    CAppContext* ctx = CAppContext::GetInstance();
    const int c = count();
    if (type == TAB_NEWTAB) {
        AddNewTab();
    } else if (type == TAB_LIVEVIEW) {
        const int n = ctx->GetFreeLiveViewIndex();
        if (n >= 0 && n < 4) {
            // Marked by hand because no title search runs between two restored tabs to refresh
            // these flags.
            ctx->m_UiState.m_byLiveViewUsed[n] = 1;
            if (QWidget* page = PageOfType(TAB_LIVEVIEW, n))
                insertTab(c, page, TabTitle(TAB_LIVEVIEW, n));
        }
    } else if (IsPageType(type)) {
        if (QWidget* page = PageOfType(type))
            insertTab(c, page, TabTitle(type));
    }
    return 1;
}

// Closes one tab. A new-tab page is also scheduled for deletion, and this has to be looked up
// before removeTab shifts the indexes; other pages are only taken out and live on.
void FatherTabWidget::RemoveSubTabSlot(int index)
{
    if (auto* page = qobject_cast<CNewtab*>(widget(index)))
        page->deleteLater();
    if (count() > 1) {
        removeTab(index);
        // The two calls cancel out, so the window ends at its old height. Their only effect is the
        // resize handling they set off.
        resize(width(), height() + 1);
        resize(width(), height() - 1);
    } else {
        removeTab(index);
    }
    // At this point the main window is empty, so the total is what the floating windows hold. If
    // they already reach the limit, the main window stays without a tab.
    if (count() == 0 && OpenTabCount() < kMaxOpenTabs)
        AddNewTab();
}

// Builds one action for each tab beyond the visible ones. Action k stands for tab
// m_nVisibleTabCount + k: with 7 visible of 9 tabs, actions 0 and 1 mean tabs 7 and 8.
// SetTabSelectedSlot relies on this, so tabs must not be reordered while the list is in use.
QList<CAction*> FatherTabWidget::MakeTabListActions()
{
    m_TabListActions.clear();
    const bool dark = CAppContext::GetInstance()->m_Settings.m_nStyle == 1;
    for (int i = m_nVisibleTabCount; i < count(); ++i) {
        auto* action = new CAction(dark ? tabText(i) : TabName(i), this);
        m_TabListActions.append(action);
        connect(action, SIGNAL(triggered()), this, SLOT(SetTabSelectedSlot()));
    }
    return m_TabListActions;
}

void FatherTabWidget::SetTabSelectedSlot()
{
    for (int k = 0; k < m_TabListActions.size(); ++k) {
        if (m_TabListActions[k]->IsTriggered()) {
            // A tab past the visible range is moved to the front, where it can be seen, and the
            // tabs before it shift right by one.
            m_pTabBar->moveTab(m_nVisibleTabCount + k, 0);
            setCurrentIndex(0);
            m_bDragging = false;
            return;
        }
    }
}

void FatherTabWidget::OpenDeviceConfigTab(int devId)
{
    // Type 1 leaves the asking tab open beside the device page.
    slot_TabOpen(TAB_DEVICECFG, 1);
    CDeviceConfig* page = CGuiCenter::GetInstance()->GetDeviceConfig();
    if (page && indexOf(page) < 0) {
        // Not opened (no right): leave the page alone.
        bool shown = false;
        // The page may already be open in a floating window, in which case indexOf on the main
        // window gives -1 although the page is on show.
        for (ChildTabWidget* w : m_pChildWnd)
            shown = shown || (w && w->indexOf(page) >= 0);
        if (!shown)
            return;
    }
    if (page)
        SelectDeviceOn(page, devId);
}

void FatherTabWidget::slot_ShowRemoteConfigure(CDeviceRecord* pInfo)
{
    if (!pInfo)
        return;
    OpenDeviceConfigTab(pInfo->ID);
    if (CDeviceConfig* page = CGuiCenter::GetInstance()->GetDeviceConfig()) {
        if (CSubRemoteCfg* host = page->SubRemoteCfg())
            MoveConfigWindowOn(host);
    }
}

// Recomputes how many tabs fit and which style sheet applies. It has to run after each change of
// the tab count or the width, because MakeTabListActions, SetTabSelectedSlot and BringForward work
// from m_nVisibleTabCount.
void FatherTabWidget::UpdateTabStyle()
{
    if (!m_pTabBar)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    const TitlePictureSizes pics = TitlePictureSizes::FromPixmaps(ctx->m_Skin.m_TabPixmaps);
    m_nTabCapacity = MainTabCapacity(width(), pics);
    m_nVisibleTabCount = count() > m_nTabCapacity ? m_nTabCapacity : count();
    m_pTabBar->SetTabCount(m_nVisibleTabCount);
    QString name;
    if (count() > 0)
        name = ctx->m_Settings.m_nStyle == 1 ? tabText(0) : m_pTabBar->TabName(0);
    // Both conditions are needed: a single tab showing some other page gets the normal sheet, and
    // so does a new-tab page with neighbours.
    const bool onlyNewTab = m_pTabBar->count() == 1 && name == TranslateText(QStringLiteral("Main.new Tab"));
    const QString file = onlyNewTab ? QStringLiteral("/newtabsheet.qss") : QStringLiteral("/mystylesheet.qss");
    m_pTabBar->setStyleSheet(ReadSkinSheet(ctx->m_Settings.m_strQssPath + file));
    update();
}

// Puts a new-tab page in front and makes it current, which shifts the existing tabs right by one.
void FatherTabWidget::AddNewTab()
{
    auto* page = new CNewtab(this);
    insertTab(0, page, TranslateText(QStringLiteral("Main.new Tab")));
    setCurrentIndex(0);
    UpdateTabStyle();
    connect(page, SIGNAL(sig_TabOpen(tab_type)), this, SLOT(slot_TabOpen(tab_type)));
}

// ---- Moving tabs between windows and finding open pages -------------------------------------

bool FatherTabWidget::InTopStrip(const QWidget* window, const QPoint& p) const
{
    // The main bar's height is used for floating windows too. The edges do not count: for a window
    // at y 50 and a bar 30 high, y from 51 to 79 hits. Without a bar the height is 0 and no point
    // can match.
    const int hm = m_pTabBar ? m_pTabBar->height() : 0;
    const QPoint pos = window->pos();
    return pos.x() < p.x() && p.x() < pos.x() + window->width() && pos.y() < p.y() && p.y() < pos.y() + hm;
}

namespace {
void Activate(QWidget* w)
{
    // This replaces the whole window state, so a minimized or maximized window returns to normal
    // before it is activated.
    w->setWindowState(Qt::WindowActive);
    w->activateWindow();
}
}  // namespace

// A tab dropped on the top strip of another visible floating window joins it. Anywhere else, the
// first hidden floating window is reused and shown at the drop point. If none is hidden, nothing
// happens and the tab stays where it was.
void FatherTabWidget::HandToFloating(QTabWidget* from, int index, const QPoint& p, bool fromMain)
{
    for (ChildTabWidget* w : m_pChildWnd) {
        if (w && w->isVisible() && w != from && InTopStrip(w, p)) {
            const int pos = MoveTabBetween(from, index, w, 0);
            w->setCurrentIndex(pos);
            Activate(w);
            w->UpdateTabStyle();
            return;
        }
    }
    for (ChildTabWidget* w : m_pChildWnd) {
        if (w && !w->isVisible()) {
            // Only the size lasts, since move(p) below overrides the position.
            w->setGeometry(150, 120, 1024, 768);
            MoveTabBetween(from, index, w, -1);
            w->setCurrentIndex(0);
            w->move(p);
            w->show();
            if (fromMain)
                w->setWindowState(Qt::WindowActive);
            w->UpdateTabStyle();
            return;
        }
    }
}

void FatherTabWidget::slo_tabDrag(int index, QPoint p)
{
    // The source window is known only through sender(), so a direct call does nothing.
    auto* from = qobject_cast<ChildTabWidget*>(sender());
    if (!from)
        return;
    if (InTopStrip(this, p)) {
        const int pos = MoveTabBetween(from, index, this, 0);
        setCurrentIndex(pos);
        Activate(this);
        UpdateTabStyle();
        return;
    }
    HandToFloating(from, index, p, false);
}

// The main window's own strip is not tested here, so a drop there is treated like one on empty
// desktop. The style update follows because the main window may have lost a tab.
void FatherTabWidget::sloself_tabDrag(int index, QPoint p)
{
    HandToFloating(this, index, p, true);
    UpdateTabStyle();
}

void FatherTabWidget::slo_tabcount0()
{
    AddNewTab();
}

void FatherTabWidget::BringForward(QTabWidget* w, int j, int visibleCount)
{
    // Index j is beyond the visible tabs when j + 1 exceeds the count. With 7 visible, tab 6 is
    // simply selected, while tab 7 is first moved to the front.
    if (j + 1 > visibleCount) {
        w->tabBar()->moveTab(j, 0);
        w->setCurrentIndex(0);
    } else {
        w->setCurrentIndex(j);
    }
    Activate(w);
}

// Looks in the main window first, then in the visible floating ones, and stops at the first match.
// A flag that is already set suppresses the search, so callers must clear it beforehand.
void FatherTabWidget::slo_tabown(QString title)
{
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    if (!ui.m_bPageFound) {
        for (int j = 0; j < count(); ++j) {
            if (TabName(j) == title) {
                BringForward(this, j, m_nVisibleTabCount);
                ui.m_bPageFound = true;
                break;
            }
        }
    }
    for (ChildTabWidget* w : m_pChildWnd) {
        if (!w || !w->isVisible())
            continue;
        for (int j = 0; j < w->count() && !ui.m_bPageFound; ++j) {
            if (w->TabName(j) == title) {
                BringForward(w, j, w->VisibleTabCount());
                ui.m_bPageFound = true;
            }
        }
    }
}

// Rebuilds the four in-use flags from the tab titles. With views 1 and 3 open they become 1, 0, 1,
// 0 and the page counts as not found, so slot_TabOpen can open another. Only when all four are
// open is view 1 brought forward instead.
void FatherTabWidget::slo_previewown(QString title)
{
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    for (uint8_t& used : ui.m_byLiveViewUsed)
        used = 0;
    for (int n = 1; n <= 4; ++n) {
        const QString name = title + QLatin1Char(' ') + QString::number(n);
        for (int j = 0; j < count(); ++j) {
            if (TabName(j) == name)
                ui.m_byLiveViewUsed[n - 1] = 1;
        }
        for (ChildTabWidget* w : m_pChildWnd) {
            if (ui.m_byLiveViewUsed[n - 1] || !w || !w->isVisible())
                continue;
            for (int j = 0; j < w->count(); ++j) {
                if (w->TabName(j) == name)
                    ui.m_byLiveViewUsed[n - 1] = 1;
            }
        }
    }
    if (ui.m_byLiveViewUsed[0] && ui.m_byLiveViewUsed[1] && ui.m_byLiveViewUsed[2] && ui.m_byLiveViewUsed[3]) {
        ui.m_bPageFound = false;
        slo_tabown(title + QStringLiteral(" 1"));
    }
}

// ---- Device and organization operations ----------------------------------------------------

int FatherTabWidget::AddDevice(CDeviceRecord info)
{
    const int id = CConfigStore::GetInstance()->AddDevice(info);
    if (id <= 0)
        return -1;
    // Listeners hear of the device before it is queued for login.
    emit sig_AddDevice(id);
    CMonitorHandle::GetInstance()->AddAutoLoginDevice(id);
    return 0;
}

int FatherTabWidget::DelDevice(CDeviceRecord info)
{
    CConfigStore* store = CConfigStore::GetInstance();
    const int id = info.ID;
    // The state is read while the store still has the device. A lost connection is logged out too,
    // even if the caller's copy has handle 0.
    const int state = store->GetDeviceState(id);
    if (info.LoginHandle != 0 || state == DEVSTATE_CONNECTION_LOST)
        CMonitorHandle::GetInstance()->LoginOutDevice(id, info.LoginHandle, info.DevFac);
    // Both signals go out before RemoveDevice, so listeners can still look the device up.
    emit sig_DelDevTreeItem(id, true);
    emit sig_DelDevice(id, info.OrgID);
    CMonitorHandle::GetInstance()->RemoveAutoLoginDevice(id);
    QThread::msleep(5);
    const int result = store->RemoveDevice(id);
    // The removal reaches data.xml now, not at the next save of someone else.
    if (result == 0)
        store->DeviceXml().Save();
    return result;
}

int FatherTabWidget::UpdateDevice(CDeviceRecord info)
{
    CConfigStore* store = CConfigStore::GetInstance();
    CDeviceRecord* stored = store->FindDeviceById(info.ID);
    if (!stored)
        return -1;
    // Compared before ModifyDevice, while the stored record still holds the old login data.
    const int change = CConfigStore::CompareDeviceLogin(*stored, info);
    // The tree item belongs to the device tree: an edited copy never brings a stale one in (the
    // store keeps the login module's handles and state itself).
    info.TreeItem = stored->TreeItem;
    const int result = store->ModifyDevice(info.ID, info);
    if (result == 0)
        emit sig_UpdateDevice(info.ID);
    // The handle is copied out because the record must not be used after Release().
    const int handle = stored->LoginHandle;
    stored->Release();
    // A logged-in device logs in again with its new login data, a new adapter kind included.
    if (result == 0 && handle != 0 && (change == 1 || change == 2))
        CMonitorHandle::GetInstance()->ReloginDevice(info.ID);
    return result;
}

int FatherTabWidget::AddGroupOrg(OrgRecord* org)
{
    if (!org)
        return -1;
    CConfigStore* store = CConfigStore::GetInstance();
    // An id of 0 means the name is free; a name already taken is refused with -1.
    if (store->FindOrgIdByName(org->OrgName) != 0)
        return -1;
    const int id = store->AddOrg(*org);
    if (id <= 0)
        return -1;
    // The new group reaches data.xml now, not only at exit.
    store->DeviceXml().Save();
    emit sig_AddGroupOrg(id);
    return 0;
}

int FatherTabWidget::EditGroupOrg(OrgRecord org)
{
    CConfigStore* store = CConfigStore::GetInstance();
    const int result = store->ModifyOrg(org);
    // A failed change is neither saved nor announced; its code goes back to the caller.
    if (result == 0) {
        store->DeviceXml().Save();
        emit sig_EditGroupOrg(org.ID);
    }
    return result;
}

int FatherTabWidget::DelGroupOrg(OrgRecord org)
{
    qCDebug(lcDebugOutput, "-------FatherTabWidget::DelGroupOrg lOrgID:%d szName:%s-----\n", org.ID, org.OrgName);
    CConfigStore* store = CConfigStore::GetInstance();
    QList<OrgDeviceEntry> devices;
    // Collected before RemoveOrg, because the logouts below need the ids, handles and states of
    // devices that go with the group.
    store->CollectOrgDevices(org.ID, devices);
    store->RemoveOrg(org.ID, true);
    store->DeviceXml().Save();
    for (const OrgDeviceEntry& d : devices) {
        if (d.LoginHandle > 0 || d.LoginState == DEVSTATE_CONNECTION_LOST)
            CMonitorHandle::GetInstance()->LoginOutDevice(d.ID, d.LoginHandle, d.DevFac);
    }
    if (org.OrgFlag != 0)
        emit sig_DelOrgItem(org.ID, true);
    emit sig_DelGroupOrg(org.ID);
    return 0;
}

// Queues each stored device for login. RestorePreview calls this last, so devices shown in
// restored windows are queued first and their ids are then handed over a second time.
void FatherTabWidget::LoginAllDevices()
{
    CConfigStore* store = CConfigStore::GetInstance();
    CMonitorHandle* monitor = CMonitorHandle::GetInstance();
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        // The id is copied before Release(), after which the record is no longer held.
        const int id = d->ID;
        d->Release();
        monitor->AddAutoLoginDevice(id);
    }
}

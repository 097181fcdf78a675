/*
 * Makes the client's tab pages on demand and keeps one atomic pointer per page, four of them for
 * the live view. A getter that finds its slot empty emits sig_Creat; slot_Creat then runs on the
 * factory's thread, where CreateOnce builds the page, fills the slot and arranges for it to empty
 * when the page is destroyed. FindPage and Pages only read the slots. A new page type needs its
 * case in TabTitleKey, FindPage and slot_Creat, an entry in Pages and a reset in ForgetPages.
 */
#include "mainframe/GuiCenter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "core/DebugOutput.h"
#include "core/InitLanguage.h"
#include "pages/devices/DeviceConfig.h"
#include "pages/devices/DevicesWidget.h"
#include "pages/emap/EMapEditPage.h"
#include "pages/event/EventCfg.h"
#include "pages/event/EventWidget.h"
#include "pages/event/LogWidget.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/plan/RecordPlanWidget.h"
#include "pages/plan/TourTaskWidget.h"
#include "pages/playback/PlayBackWidget.h"
#include "pages/users/UsersWidget.h"

namespace {
std::atomic<CGuiCenter*> g_pGuiCenter{nullptr};
}

QString TabTitleKey(int type)
{
    switch (type) {
    case TAB_NEWTAB: return QStringLiteral("Main.new Tab");
    case TAB_LIVEVIEW: return QStringLiteral("Main.Live View");
    case TAB_EVENT: return QStringLiteral("Main.Event");
    case TAB_PLAYBACK: return QStringLiteral("Main.Playback");
    case TAB_EMAP: return QStringLiteral("Main.E-Map");
    case TAB_LOG: return QStringLiteral("Main.Log");
    case TAB_DEVICECFG: return QStringLiteral("Main.Device CFG");
    case TAB_USERS: return QStringLiteral("Main.User");
    case TAB_DEVICES: return QStringLiteral("Main.Devices");
    case TAB_TOURTASK: return QStringLiteral("Main.Tour & Task");
    case TAB_EVENTCFG: return QStringLiteral("Main.Event CFG");
    case TAB_RECORDPLAN: return QStringLiteral("Main.Record Plan");
    default: return QString();
    }
}

// A live view title carries its page number counted from 1: livePage 0 ends in " 1", livePage 3 in
// " 4". Other types ignore livePage, and a type without a key gives an empty title.
QString TabTitle(int type, int livePage)
{
    const QString key = TabTitleKey(type);
    if (key.isEmpty())
        return QString();
    QString title = TranslateText(key);
    if (type == TAB_LIVEVIEW)
        title += QLatin1Char(' ') + QString::number(livePage + 1);
    return title;
}

CGuiCenter* CGuiCenter::GetInstance()
{
    CGuiCenter* p = g_pGuiCenter.load();
    if (!p) {
        p = new CGuiCenter();
        // Published only after the constructor is done, so Existing still returns null while the
        // event page is being built in there.
        g_pGuiCenter.store(p);
    }
    return p;
}

CGuiCenter* CGuiCenter::Existing()
{
    return g_pGuiCenter.load();
}

CGuiCenter::CGuiCenter()
    : QObject(nullptr)
{
    // AutoConnection decides at each emit: on the factory's own thread slot_Creat runs inside the
    // emit, from another thread it waits for the factory's event loop.
    connect(this, &CGuiCenter::sig_Creat, this, &CGuiCenter::slot_Creat, Qt::AutoConnection);
    slot_Creat(TAB_EVENT);
}

template <class T>
T* CGuiCenter::Get(std::atomic<T*>& slot, int type)
{
    // On the factory's thread the slot is filled when the emit returns, so the second load sees
    // the new page. On another thread it may still be empty, and the "error" line then just means
    // that the request is waiting.
    if (!slot.load())
        emit sig_Creat(type);
    T* p = slot.load();
    if (!p)
        qCDebug(lcDebugOutput) << "error";
    return p;
}

CLiveViewWidget* CGuiCenter::GetLiveViewWidget(int page)
{
    if (page < 0 || page >= 4)
        return nullptr;
    // sig_Creat carries only the type, so the page number travels in this member and must be
    // stored before Get emits. The range check above keeps it between 0 and 3, as slot_Creat
    // indexes m_pLiveView with it.
    if (!m_pLiveView[page].load())
        m_nPendingLivePage.store(page);
    return Get(m_pLiveView[page], TAB_LIVEVIEW);
}

CEventWidget* CGuiCenter::GetEventWidget() { return Get(m_pEvent, TAB_EVENT); }
CPlayBackWidget* CGuiCenter::GetPlayBackWidget() { return Get(m_pPlayBack, TAB_PLAYBACK); }
CEMapEditPage* CGuiCenter::GetEMapEditPage() { return Get(m_pEMap, TAB_EMAP); }
CLogWidget* CGuiCenter::GetLogWidget() { return Get(m_pLog, TAB_LOG); }
CDeviceConfig* CGuiCenter::GetDeviceConfig() { return Get(m_pDeviceConfig, TAB_DEVICECFG); }
CUsersWidget* CGuiCenter::GetUsersWidget() { return Get(m_pUsers, TAB_USERS); }
CDevicesWidget* CGuiCenter::GetDevicesWidget() { return Get(m_pDevices, TAB_DEVICES); }
CTourTaskWidget* CGuiCenter::GetTourTaskWidget() { return Get(m_pTourTask, TAB_TOURTASK); }
CEventCfg* CGuiCenter::GetEventCfg() { return Get(m_pEventCfg, TAB_EVENTCFG); }
CRecordPlanWidget* CGuiCenter::GetRecordPlanWidget() { return Get(m_pRecordPlan, TAB_RECORDPLAN); }

QWidget* CGuiCenter::FindPage(int type, int livePage) const
{
    switch (type) {
    case TAB_LIVEVIEW: return livePage >= 0 && livePage < 4 ? m_pLiveView[livePage].load() : nullptr;
    case TAB_EVENT: return m_pEvent.load();
    case TAB_PLAYBACK: return m_pPlayBack.load();
    case TAB_EMAP: return m_pEMap.load();
    case TAB_LOG: return m_pLog.load();
    case TAB_DEVICECFG: return m_pDeviceConfig.load();
    case TAB_USERS: return m_pUsers.load();
    case TAB_DEVICES: return m_pDevices.load();
    case TAB_TOURTASK: return m_pTourTask.load();
    case TAB_EVENTCFG: return m_pEventCfg.load();
    case TAB_RECORDPLAN: return m_pRecordPlan.load();
    default: return nullptr;
    }
}

QList<QWidget*> CGuiCenter::Pages() const
{
    QList<QWidget*> pages;
    // Live view is asked four times and the other ten types once, so the list holds at most 14
    // pages.
    for (int type : {TAB_LIVEVIEW, TAB_EVENT, TAB_PLAYBACK, TAB_EMAP, TAB_LOG, TAB_DEVICECFG, TAB_USERS,
                     TAB_DEVICES, TAB_TOURTASK, TAB_EVENTCFG, TAB_RECORDPLAN})
        for (int live = 0; live < (type == TAB_LIVEVIEW ? 4 : 1); ++live)
            if (QWidget* page = FindPage(type, live))
                pages << page;
    return pages;
}

void CGuiCenter::ForgetPages()
{
    for (auto& page : m_pLiveView)
        page.store(nullptr);
    m_pEvent.store(nullptr);
    m_pPlayBack.store(nullptr);
    m_pEMap.store(nullptr);
    m_pLog.store(nullptr);
    m_pDeviceConfig.store(nullptr);
    m_pUsers.store(nullptr);
    m_pDevices.store(nullptr);
    m_pTourTask.store(nullptr);
    m_pEventCfg.store(nullptr);
    m_pRecordPlan.store(nullptr);
}

namespace {
// Every native window inside the page (but not inside a window of its own, e.g. a dialog) is
// put into the native window the page now lies in, where its widget is; into none while the
// page has none (the native windows are put right when that window is made).
void MoveNativeWindowsWith(QWidget* page)
{
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // windowHandle is null for a widget without a native window of its own; such a widget has
        // nothing to move.
        QWindow* native = w->isWindow() ? nullptr : w->windowHandle();
        if (!native || w->window() != page->window())
            continue;
        QWidget* host = w->nativeParentWidget();
        QWindow* hostWindow = host ? host->windowHandle() : nullptr;
        if (native->parent() == hostWindow)
            continue;
        native->setParent(hostWindow);
        // A native child is placed relative to its parent window, so its position is worked out
        // again in the new host: a widget at (10, 20) in a page at (0, 30) of the host goes to
        // (10, 50).
        if (host)
            native->setGeometry(QRect(w->mapTo(host, QPoint(0, 0)), w->size()));
    }
}

template <class T, class... A>
void CreateOnce(CGuiCenter* center, std::atomic<T*>& slot, A... args)
{
    // Two queued requests for the same page (asked twice before the GUI thread ran) make one.
    if (slot.load())
        return;
    T* page = new T(args...);
    slot.store(page);
    // Installed while the page has no parent yet, so its first move into a window already passes
    // through eventFilter.
    page->installEventFilter(center);
    // A page dies with the window that holds it (a main window closed before the process ends):
    // the next request makes a new one instead of handing out the dead one.
    QObject::connect(page, &QObject::destroyed, center, [&slot, page] {
        // The pointer is compared, not followed, as the page is already being torn down. The
        // exchange succeeds only while the slot still holds this page: when an old page dies after
        // ForgetPages and a new request, the new page stays in the slot.
        T* expected = page;
        slot.compare_exchange_strong(expected, nullptr);
    });
}
}  // namespace

bool CGuiCenter::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ParentChange after the new parent is set, so nativeParentWidget already leads to
    // the new host.
    if (event->type() == QEvent::ParentChange && watched->isWidgetType())
        MoveNativeWindowsWith(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void CGuiCenter::slot_Creat(int type)
{
    switch (type) {
    case TAB_LIVEVIEW: {
        const int page = m_nPendingLivePage.load();
        CreateOnce(this, m_pLiveView[page], page);
        break;
    }
    case TAB_EVENT: CreateOnce(this, m_pEvent); break;
    case TAB_PLAYBACK: CreateOnce(this, m_pPlayBack); break;
    case TAB_EMAP: CreateOnce(this, m_pEMap); break;
    case TAB_LOG: CreateOnce(this, m_pLog); break;
    case TAB_DEVICECFG: CreateOnce(this, m_pDeviceConfig); break;
    case TAB_USERS: CreateOnce(this, m_pUsers); break;
    case TAB_DEVICES: CreateOnce(this, m_pDevices); break;
    case TAB_TOURTASK: CreateOnce(this, m_pTourTask); break;
    case TAB_EVENTCFG: CreateOnce(this, m_pEventCfg); break;
    case TAB_RECORDPLAN: CreateOnce(this, m_pRecordPlan); break;
    default: break;
    }
}

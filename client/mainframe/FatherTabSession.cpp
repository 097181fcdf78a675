// The saved session: which pages were open in which windows (LastPage.xml) and what live
// view 1 showed (preview.xml), written at exit and put back at start.

#include "mainframe/FatherTabWidget.h"
#include "core/DebugOutput.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QVector>

#include <tinyxml2.h>

#include <type_traits>
#include <utility>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/ChildTabWidget.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "mainframe/TabBars.h"
#include "mainframe/TabPages.h"
#include "pages/liveview/LiveViewWidget.h"
#include "store/ConfigStore.h"
#include "store/StoreXmlFile.h"
#include "widgets/CPUandRAM.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// The live view page reports its grid's layout when its own class is there; until then the
// layout the main window last applied is saved.
template <class T, class = void>
struct HasScreenNumber : std::false_type {};
template <class T>
struct HasScreenNumber<T, std::void_t<decltype(std::declval<T&>().ScreenNumber())>> : std::true_type {};
template <class T, class = void>
struct HasStartTourPlan : std::false_type {};
template <class T>
struct HasStartTourPlan<T, std::void_t<decltype(std::declval<T&>().StartTourPlan(0))>> : std::true_type {};

int g_appliedScreenNumber = 0;

template <class T>
int ScreenNumberOf(T* page)
{
    if constexpr (HasScreenNumber<T>::value)
        return page ? page->ScreenNumber() : g_appliedScreenNumber;
    else
        return (void)page, g_appliedScreenNumber;
}

template <class T>
void StartTourOn(T* page, int planId)
{
    if constexpr (HasStartTourPlan<T>::value) {
        if (page)
            page->StartTourPlan(planId);
    } else {
        (void)page, (void)planId;
    }
}

QString OrgFile(const char* name)
{
    return CAppContext::GetInstance()->m_Settings.m_strOrgPath + QLatin1Char('/') + QLatin1String(name);
}

void AddPage(XMLElement* root, int no, QTabWidget* w, const std::function<QString(int)>& name)
{
    XMLElement* page = root->InsertNewChildElement("Page");
    page->SetAttribute("No", no);
    page->SetAttribute("Current", w->currentIndex());
    page->SetAttribute("X", w->x());
    page->SetAttribute("Y", w->y());
    for (int i = 0; i < w->count(); ++i)
        page->InsertNewChildElement("Tab")->SetAttribute("tabType", TabTypeOfTitle(name(i)));
}

// Loads an Organization file; a file that is there but broken is set aside and reported.
bool LoadSessionFile(XMLDocument& doc, const QString& path)
{
    switch (LoadXmlFile(doc, path)) {
    case XmlLoadState::Loaded:
        return true;
    case XmlLoadState::Broken: {
        const QString aside = SetBrokenFileAside(path);
        qWarning("%s could not be read and was set aside as %s", qPrintable(path), qPrintable(aside));
        return false;
    }
    default:
        return false;
    }
}

// One axis of a restored window: one that fits the screen's span lies wholly inside it; a
// larger one keeps its corner within the first half of the span, so its title band shows there
// at least half the span wide.
int BoundAxis(int pos, int size, int start, int span)
{
    if (size <= span)
        return qBound(start, pos, start + span - size);
    return qBound(start, pos, start + span / 2);
}

// A saved window comes back on a present screen: the screen that holds its saved corner, else
// the one it overlaps most, else the primary screen. It is moved (never resized) so that it lies
// in that screen's available area as far as it fits, with its title band, by which a frameless
// window is dragged, always on the screen.
QPoint OnSomeScreen(const QPoint& p, const QSize& size)
{
    const QRect wanted(p, size);
    QScreen* target = nullptr;
    int best = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect area = s->availableGeometry();
        if (area.contains(p)) {
            target = s;
            break;
        }
        const QRect overlap = area.intersected(wanted);
        const int share = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (share > best) {
            best = share;
            target = s;
        }
    }
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return p;
    const QRect r = target->availableGeometry();
    return QPoint(BoundAxis(p.x(), size.width(), r.left(), r.width()),
                  BoundAxis(p.y(), size.height(), r.top(), r.height()));
}

bool HasAttr(const XMLElement* e, const char* name)
{
    return e->Attribute(name) != nullptr;
}

int IntAttr(const XMLElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v ? atoi(v) : 0;
}

}  // namespace

bool FatherTabWidget::HasChannelRight(const QString& channelKey) const
{
    return CAppContext::GetInstance()->m_Rights.HasPreviewRight(channelKey);
}

void FatherTabWidget::SavePreview()
{
    // An exit that saved and reported already leaves nothing to do when the program quits.
    if (m_bExitSaved)
        return;
    for (const QString& failed : SaveSessionFiles())
        qWarning("%s", qPrintable(failed));
}

QStringList FatherTabWidget::SaveSessionFiles()
{
    QStringList failed;
    CAppContext* ctx = CAppContext::GetInstance();
    const CClientSettings& settings = ctx->m_Settings;
    if (CConfigStore* store = CConfigStore::GetInstance()) {
        if (store->SaveDeviceXml() == -102)
            failed << store->DataLastError();
    }
    if (settings.m_nInit == 2) {
        XMLDocument doc;
        XMLElement* root = StartXmlDocument(doc, "LastPage");
        AddPage(root, -1, this, [this](int i) { return TabName(i); });
        for (int n = 0; n < kFloatingWindows; ++n) {
            ChildTabWidget* w = m_pChildWnd[n];
            if (w && w->count() > 0)
                AddPage(root, n, w, [w](int i) { return w->TabName(i); });
        }
        QString error;
        if (!SaveXmlFile(doc, OrgFile("LastPage.xml"), &error))
            failed << (error.isEmpty() ? QStringLiteral("LastPage.xml could not be written") : error);
    }
    const bool calm = !m_pCpuRam || (m_pCpuRam->MemoryOverCount() == 0 && m_pCpuRam->CpuOverCount() == 0);
    if (!calm || !settings.m_bRecoverPreview)
        return failed;
    XMLDocument doc;
    XMLElement* root = StartXmlDocument(doc, "preview");
    XMLElement* monitor = root->InsertNewChildElement("monitor");
    CLiveViewWidget* live = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    monitor->SetAttribute("ScreenNumber", ScreenNumberOf(live));
    const int plan = ctx->m_UiState.m_nRunningTourPlan;
    if (ctx->m_UiState.m_nTourRunning == 1 && plan != -1) {
        monitor->SetAttribute("bProj", 1);
        monitor->SetAttribute("ProjName", plan);
    } else {
        monitor->SetAttribute("bProj", 0);
        monitor->SetAttribute("ProjName", "");
    }
    for (int w = 0; w < CWindowTable::kWndPerPage; ++w) {
        const CPlayWndInfo* info = ctx->GetLiveWndState(0, w);
        if (!info || info->m_nWndType != 1)
            continue;
        if (info->m_pLinked != nullptr && info->m_szLocalFile[0] == '\0')
            continue;
        XMLElement* e = monitor->InsertNewChildElement("Wnd");
        e->SetAttribute("WndNo", w);
        e->SetAttribute("RealPlayType", info->m_nStream);
        e->SetAttribute("DevID", static_cast<unsigned>(info->m_nDevID));
        e->SetAttribute("ChannelNo", info->m_nChannel);
        e->SetAttribute("PlayStatus", info->m_nOpened);
        e->SetAttribute("ShowType", 0);
        e->SetAttribute("NerverFocus", static_cast<unsigned>(info->m_nAutoStream));
    }
    QString error;
    if (!SaveXmlFile(doc, OrgFile("preview.xml"), &error))
        failed << (error.isEmpty() ? QStringLiteral("preview.xml could not be written") : error);
    return failed;
}

void FatherTabWidget::RestoreLastPage()
{
    RestorePages();
    UpdateTabStyle();
    RestorePreview();
}

void FatherTabWidget::RestorePages()
{
    const int init = CAppContext::GetInstance()->m_Settings.m_nInit;
    if (init == 0) {
        AddNewTab();
        return;
    }
    if (init == 1) {
        AddNewTab();
        OpenTabForRestore(TAB_LIVEVIEW);
        return;
    }
    XMLDocument doc;
    XMLElement* root = nullptr;
    if (LoadSessionFile(doc, OrgFile("LastPage.xml")))
        root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "LastPage") != 0) {
        AddNewTab();
        return;
    }
    for (XMLElement* page = root->FirstChildElement("Page"); page; page = page->NextSiblingElement("Page")) {
        const int no = IntAttr(page, "No");
        if (no > 16)
            continue;
        int current = IntAttr(page, "Current");
        const QPoint saved(IntAttr(page, "X"), IntAttr(page, "Y"));
        ChildTabWidget* child = no >= 0 ? m_pChildWnd[no] : nullptr;
        if (no >= 0 && !child)
            continue;
        int opened = 0;
        for (XMLElement* tab = page->FirstChildElement("Tab"); tab; tab = tab->NextSiblingElement("Tab")) {
            const auto type = static_cast<tab_type>(IntAttr(tab, "tabType"));
            // One file serves every user: pages outside this user's rights stay closed.
            int r = 0;
            if (MayOpenType(type))
                r = no < 0 ? OpenTabForRestore(type) : child->OpenTabForRestore(type);
            if (r != 0)
                ++opened;
            else if (current >= opened)
                --current;
        }
        if (no < 0) {
            setCurrentIndex(current);
            if (count() == 0)
                AddNewTab();
            move(OnSomeScreen(saved, frameGeometry().size()));
        } else {
            child->setCurrentIndex(current);
            if (child->count() > 0) {
                const QPoint pos = OnSomeScreen(saved, QSize(1024, 768));
                child->setGeometry(pos.x(), pos.y(), 1024, 768);
                child->UpdateTabStyle();
                child->show();
            }
        }
    }
}

void FatherTabWidget::RestorePreview()
{
    CAppContext* ctx = CAppContext::GetInstance();
    if (!ctx->m_Settings.m_bRecoverPreview) {
        LoginAllDevices();
        return;
    }
    CLiveViewWidget* live = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    XMLDocument doc;
    XMLElement* monitor = nullptr;
    if (LoadSessionFile(doc, OrgFile("preview.xml"))) {
        XMLElement* root = doc.RootElement();
        if (root && std::strcmp(root->Name(), "preview") == 0)
            monitor = root->FirstChildElement("monitor");
    }
    if (monitor && HasAttr(monitor, "ScreenNumber")) {
        const int n = IntAttr(monitor, "ScreenNumber");
        bool tour = IntAttr(monitor, "bProj") != 0;
        QByteArray planText;
        if (tour) {
            planText = QByteArray(monitor->Attribute("ProjName") ? monitor->Attribute("ProjName") : "").left(255);
            if (planText.isEmpty())
                tour = false;
        }
        if (n >= 0) {
            g_appliedScreenNumber = n;
            emit sig_changePageNo(n / 10, n % 10);
        }
        CConfigStore* store = CConfigStore::GetInstance();
        int filled = 0;
        int taken = 0;
        // Devices are queued for login after every window is judged: a login finished meanwhile
        // would change the channel count the later windows are judged by.
        QVector<int> logins;
        for (XMLElement* e = monitor->FirstChildElement(); e && taken < CWindowTable::kWndPerPage;
             e = e->NextSiblingElement(), ++taken) {
            const QString key = QString::fromUtf8(e->Attribute("DevID") ? e->Attribute("DevID") : "") +
                                QLatin1Char(':') +
                                QString::fromUtf8(e->Attribute("ChannelNo") ? e->Attribute("ChannelNo") : "");
            if (!HasChannelRight(key))
                break;
            if (!HasAttr(e, "PlayStatus") || !HasAttr(e, "WndNo") || !HasAttr(e, "DevID") ||
                !HasAttr(e, "ChannelNo") || !HasAttr(e, "RealPlayType") || IntAttr(e, "PlayStatus") != 1)
                continue;
            const int devId = static_cast<int>(strtoul(e->Attribute("DevID"), nullptr, 10));
            const int wndNo = IntAttr(e, "WndNo");
            const int channel = IntAttr(e, "ChannelNo");
            CDeviceRecord* dev = store->FindDeviceById(devId);
            CPlayWndInfo* info = ctx->GetLiveWndState(0, wndNo);
            // A channel the device does not have would be asked for again every second and
            // saved again at exit; a device that never told its count is judged after login.
            const bool noSuchChannel = dev && (channel < 0 || (dev->LiveChannelCount() > 0 &&
                                                               channel >= dev->LiveChannelCount()));
            if (!dev || !info || noSuchChannel) {
                if (noSuchChannel) {
                    qCDebug(lcDebugOutput, "Saved live window %d skipped: device %d has no channel %d", wndNo, devId, channel);
                    // The window stays empty: it says why, as one given up after login does.
                    if (info)
                        SetWndMessage(wndNo, 0, TranslateText(QStringLiteral("LiveView.The device has no such channel")));
                }
                if (dev)
                    dev->Release();
                continue;
            }
            SetWndMessage(wndNo, 0, TranslateText(QStringLiteral("Main.Connecting device now")));
            if (!logins.contains(devId))
                logins.append(devId);
            SetWndTitle(wndNo, 0, store->GetChannelTitle(devId, channel));
            info->m_nDevID = devId;
            info->m_nChannel = channel;
            info->m_nWndType = 1;
            info->m_nStream = IntAttr(e, "RealPlayType");
            info->m_nPlayState = 1;
            info->m_nOpened = 1;
            info->m_bReconnect = true;
            info->m_nAutoStream = IntAttr(e, "NerverFocus");
            dev->Release();
            ++filled;
        }
        for (int devId : logins)
            CMonitorHandle::GetInstance()->AddAutoLoginDevice(devId);
        if (filled > 0)
            StartReconnectTimer();
        if (tour) {
            const int planId = planText.toInt();
            XMLMonitorScheme& scheme = store->GetMonitorScheme();
            for (XMLPlan* plan = scheme.FirstPlan(); plan; plan = scheme.NextPlan()) {
                if (plan->GetId() == planId) {
                    StartTourOn(live, planId);
                    break;
                }
            }
        }
    }
    LoginAllDevices();
}

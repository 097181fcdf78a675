/*
 * Maps a tab type to its page, its menu right and back from its title, and moves tabs between
 * windows. Pages come from CGuiCenter, rights from the logged-in state in CAppContext, and titles
 * from TabTitle, so a title is recognised only in the language it is translated to now. A new page
 * kind needs an entry in each of the mappings.
 */
#include "mainframe/TabPages.h"

#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/GuiCenter.h"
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

QWidget* PageOfType(int type, int livePage)
{
    CGuiCenter* gui = CGuiCenter::GetInstance();
    switch (type) {
    case TAB_LIVEVIEW: return gui->GetLiveViewWidget(livePage);
    case TAB_EVENT: return gui->GetEventWidget();
    case TAB_PLAYBACK: return gui->GetPlayBackWidget();
    case TAB_EMAP: return gui->GetEMapEditPage();
    case TAB_LOG: return gui->GetLogWidget();
    case TAB_DEVICECFG: return gui->GetDeviceConfig();
    case TAB_USERS: return gui->GetUsersWidget();
    case TAB_DEVICES: return gui->GetDevicesWidget();
    case TAB_TOURTASK: return gui->GetTourTaskWidget();
    case TAB_EVENTCFG: return gui->GetEventCfg();
    case TAB_RECORDPLAN: return gui->GetRecordPlanWidget();
    default: return nullptr;
    }
}

bool IsPageType(int type)
{
    // The range relies on the enum running without a gap from 7 to 15; a page kind numbered
    // outside it has to be named here.
    return type == TAB_LIVEVIEW || type == TAB_EVENT || (type >= TAB_PLAYBACK && type <= TAB_RECORDPLAN);
}

quint64 MenuRightOfType(int type)
{
    switch (type) {
    case TAB_LIVEVIEW: return 0x8000;
    case TAB_EVENT: return 0x2000;
    case TAB_PLAYBACK: return 0x4000;
    case TAB_EMAP: return 0x0001;
    case TAB_LOG: return 0x0100;
    case TAB_DEVICECFG: return 0x0040;
    case TAB_USERS: return 0x0004;
    case TAB_DEVICES: return 0x0080;
    case TAB_TOURTASK: return 0x0010;
    case TAB_EVENTCFG: return 0x0020;
    case TAB_RECORDPLAN: return 0x0008;
    default: return 0;
    }
}

bool MayOpenType(int type)
{
    const quint64 bit = MenuRightOfType(type);
    // Rights of 0x8004 open the live view and the users page only. A value without a page, such as
    // 3, has bit 0 and passes too; IsPageType tells the two apart.
    return bit == 0 || (CAppContext::GetInstance()->m_Rights.m_nMenuRight & bit) != 0;
}

int TabTypeOfTitle(const QString& title)
{
    if (title == TabTitle(TAB_NEWTAB))
        return TAB_NEWTAB;
    // All four numbered live views give the same type, so the page number has to be taken from the
    // title separately.
    for (int page = 0; page < 4; ++page) {
        if (title == TabTitle(TAB_LIVEVIEW, page))
            return TAB_LIVEVIEW;
    }
    const int order[] = {TAB_EVENT, TAB_PLAYBACK, TAB_EMAP, TAB_LOG, TAB_USERS, TAB_DEVICES,
                         TAB_TOURTASK, TAB_EVENTCFG, TAB_RECORDPLAN, TAB_DEVICECFG};
    for (int type : order) {
        if (title == TabTitle(type))
            return type;
    }
    return -1;
}

int MoveTabBetween(QTabWidget* from, int index, QTabWidget* to, int at)
{
    if (!from || !to || index < 0 || index >= from->count())
        return -1;
    // Everything is read first: adding the page to the other widget reparents it, which removes
    // its tab from the old one and shifts the indexes there. The data must travel along, since a
    // converted tab has its title nowhere else.
    QWidget* page = from->widget(index);
    const QString text = from->tabText(index);
    const QIcon icon = from->tabIcon(index);
    const QVariant data = from->tabBar()->tabData(index);
    const int pos = at < 0 ? to->addTab(page, text) : to->insertTab(at, page, text);
    to->tabBar()->setTabData(pos, QVariant(data.toString()));
    to->setTabIcon(pos, icon);
    return pos;
}

QString ReadSkinSheet(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(f.readAll());
    // A plain text replacement, not a regular expression, so just the literal characters ".*?" are
    // exchanged.
    text.replace(QStringLiteral(".*?"), CAppContext::GetInstance()->m_Settings.m_strSkinPath, Qt::CaseSensitive);
    return text;
}

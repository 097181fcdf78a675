/*
 * Shows the saved view groups and their views in a tree and turns clicks on it into store changes
 * or a restored set of windows. A right click leads through RunMenu to Onmenutriggered, whose
 * slots work on the tree's current item and the id kept under kIdRole. Once the main window
 * signals sig_updateView, slot_updatetree throws the items away and reads the store again, so an
 * item pointer must not be held across a change. A double click on a view goes to Restore, which
 * notes the wanted channels in the page's window states.
 */
#include "pages/liveview/ViewTreeWidget.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMap>
#include <QMenu>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/VideoGroupAddDialog.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/XMLViewInfo.h"
#include "widgets/DeviceTreeWidget.h"

using namespace liveview;

namespace {

// Command codes carried as the data of the menu actions. Onmenutriggered switches on them, so a
// new code needs a case there, and it must not be 0, which is what an action without data reads
// as.
constexpr int kNewGroup = 325;
constexpr int kDeleteGroup = 324;
constexpr int kEditGroup = 326;
constexpr int kDeleteView = 327;
constexpr int kEditView = 328;

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

}  // namespace

CViewTreeWidget::CViewTreeWidget(int page, QWidget* parent) : QWidget(parent), m_nPage(page)
{
    resize(225, 345);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    treeWidget = new CDeviceTreeWidget(this);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    layout->addWidget(treeWidget);
    // Views are never dragged anywhere: the items' role 33 holds ids, not records.
    treeWidget->setDragEnabled(false);
    treeWidget->SetDragAllow(false);
    treeWidget->DisableDrop();
    treeWidget->setAcceptDrops(false);
    treeWidget->header()->hide();
    treeWidget->dragTag = QStringLiteral("1");

    connect(treeWidget, &CDeviceTreeWidget::sig_RclickAddGroup, this, &CViewTreeWidget::slot_RClickAddGroup);
    connect(treeWidget, &CDeviceTreeWidget::rightClicked, this, &CViewTreeWidget::slot_rightClicked);
    connect(treeWidget, &QTreeWidget::doubleClicked, this, &CViewTreeWidget::OnNMDblclkTree);
    // Without a main window the tree is still filled once below but gets no later refresh from
    // here.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        connect(w, &FatherTabWidget::sig_updateView, this, &CViewTreeWidget::slot_updatetree);
    slot_updatetree();
}

void CViewTreeWidget::slot_updatetree()
{
    // Deletes the items and with them the selection and the expanded state; expandAll at the end
    // opens the groups again.
    treeWidget->clear();
    const QString skin = CAppContext::GetInstance()->m_Settings.m_strSkinPath;
    const QIcon groupIcon(skin + QStringLiteral("/TreeIcon/Group.png"));
    const QIcon viewIcon(skin + QStringLiteral("/Common/view.png"));
    QMap<QString, QString> groups;
    XMLViewInfo::GetGroups(groups);
    // QMap walks its keys in ascending text order, so groups are sorted by id as text: "10" comes
    // before "2". The views inside a group follow the same order.
    for (auto g = groups.constBegin(); g != groups.constEnd(); ++g) {
        auto* top = new QTreeWidgetItem(treeWidget);
        top->setText(0, g.value());
        top->setIcon(0, groupIcon);
        top->setData(0, kIdRole, g.key());
        top->setData(0, kKindRole, int(GroupItem));
        QMap<QString, QString> views;
        XMLViewInfo::GetViewsOfGroup(views, g.key());
        for (auto v = views.constBegin(); v != views.constEnd(); ++v) {
            auto* item = new QTreeWidgetItem(top);
            item->setText(0, v.value());
            item->setIcon(0, viewIcon);
            item->setData(0, kIdRole, v.key());
            item->setData(0, kKindRole, int(ViewItem));
        }
    }
    treeWidget->expandAll();
}

// Builds a menu for one use. The chosen entry reaches Onmenutriggered through the triggered signal
// while the menu is still running, so a dialog opened by a command runs inside this call.
void CViewTreeWidget::RunMenu(const QList<QPair<const char*, int>>& entries)
{
    auto* menu = new QMenu(nullptr);
    for (const auto& e : entries)
        menu->addAction(Tr(e.first))->setData(e.second);
    connect(menu, &QMenu::triggered, this, &CViewTreeWidget::Onmenutriggered);
    if (CLiveViewWidget::MenuRunner())
        CLiveViewWidget::MenuRunner()(menu);
    else
        menu->exec(QCursor::pos());
    // The menu was made without a parent, so it has to be freed here.
    menu->deleteLater();
}

void CViewTreeWidget::slot_RClickAddGroup()
{
    RunMenu({{"LiveView.New Group", kNewGroup}});
}

void CViewTreeWidget::slot_rightClicked(const QModelIndex& index)
{
    // A row's kind picks its menu; an index without a kind reads as 0 and gets an empty one. The
    // commands later use currentItem() and not this index.
    switch (index.data(kKindRole).toInt()) {
    case GroupItem:
        RunMenu({{"LiveView.Delete Group", kDeleteGroup}, {"LiveView.Edit Group", kEditGroup}});
        break;
    case ViewItem:
        RunMenu({{"LiveView.Delete View", kDeleteView}, {"LiveView.Edit View", kEditView}});
        break;
    default:
        RunMenu({});
        break;
    }
}

void CViewTreeWidget::Onmenutriggered(QAction* action)
{
    if (!action)
        return;
    switch (action->data().toInt()) {
    case kNewGroup: slot_NewGroup_click(); break;
    case kDeleteGroup: slot_DelGroup_click(); break;
    case kEditGroup: slot_EditGroup_click(); break;
    case kDeleteView: slot_DelView_click(); break;
    case kEditView: slot_EditView_click(); break;
    default: break;
    }
}

// Opens the name dialog for a new item or, with rename set, for the current one. The dialog writes
// to the store itself; its signal is chained to the main window's sig_updateView, which refreshes
// this panel too.
void CViewTreeWidget::RunNameDialog(int kind, bool rename)
{
    CVideoGroupAddDialog dialog(nullptr);
    dialog.SetKind(kind);
    if (rename) {
        QTreeWidgetItem* item = treeWidget->currentItem();
        if (!item)
            return;
        dialog.SetRenameMode();
        // The id is copied before the dialog runs, because the refresh after a rename deletes this
        // item.
        dialog.m_nItemId = static_cast<int>(item->data(0, kIdRole).toLongLong());
    }
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        connect(&dialog, &CVideoGroupAddDialog::sig_updateView, w, &FatherTabWidget::sig_updateView);
    dialog.resize(320, 120);
    RunDialog(dialog);
}

void CViewTreeWidget::slot_NewGroup_click()
{
    RunNameDialog(CVideoGroupAddDialog::ViewGroup, false);
}

void CViewTreeWidget::slot_EditGroup_click()
{
    RunNameDialog(CVideoGroupAddDialog::ViewGroup, true);
}

void CViewTreeWidget::slot_EditView_click()
{
    RunNameDialog(CVideoGroupAddDialog::View, true);
}

void CViewTreeWidget::slot_DelGroup_click()
{
    QTreeWidgetItem* item = treeWidget->currentItem();
    if (!item || Ask(Tr("LiveView.Are you sure to delete the groud?"), true) != 1)
        return;
    // The store changes before the main window is told, so that a rebuild of the tree reads the
    // list without the removed group.
    XMLViewInfo::RemoveGroup(item->data(0, kIdRole).toString());
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->UpdateView();
}

void CViewTreeWidget::slot_DelView_click()
{
    QTreeWidgetItem* item = treeWidget->currentItem();
    if (!item || Ask(Tr("LiveView.Are you sure to delete the view?"), true) != 1)
        return;
    XMLViewInfo::RemoveView(item->data(0, kIdRole).toString());
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->UpdateView();
}

// The entry "admin" with the value "admin" passes any key. Otherwise the key needs a decimal mask
// with bit 0 set: "1" and "65535" pass, "6" (binary 110) does not, and a missing key or text that
// is not a number is refused.
bool CViewTreeWidget::HasChannelRight(const QString& key)
{
    const QMap<QString, QString>& rights = CAppContext::GetInstance()->m_Rights.m_ChannelRights;
    if (rights.value(QStringLiteral("admin")) == QLatin1String("admin"))
        return true;
    auto it = rights.constFind(key);
    if (it == rights.constEnd())
        return false;
    bool ok = false;
    const qlonglong mask = it.value().toLongLong(&ok, 10);
    return ok && (mask & 1) != 0;
}

void CViewTreeWidget::OnNMDblclkTree(const QModelIndex&)
{
    emit sig_closeAllWnd();
    QTreeWidgetItem* item = treeWidget->currentItem();
    if (!item || item->data(0, kKindRole).toInt() != ViewItem)
        return;
    Restore(item->data(0, kIdRole).toString());
}

void CViewTreeWidget::Restore(const QString& viewId)
{
    ViewRecord view;
    XMLViewInfo::GetView(view, viewId);
    // Empty or non-numeric text gives 0, and then no new window count is signalled.
    const int screens = view.ScreenNumber.toInt();
    if (screens > 0)
        emit sig_setPageNum(screens);
    CAppContext* ctx = CAppContext::GetInstance();
    CConfigStore* store = CConfigStore::GetInstance();
    FatherTabWidget* hub = FatherTabWidget::MainWindow();
    bool filled = false;
    for (const ViewWndRecord& e : view.windows) {
        if (!HasChannelRight(e.DevID + QLatin1Char(':') + e.ChannelNo))
            break;
        if (e.PlayStatus.isEmpty() || e.WndNo.isEmpty() || e.DevID.isEmpty() || e.ChannelNo.isEmpty()
            || e.RealPlayType.isEmpty() || e.PlayStatus.toInt() != 1)
            continue;
        bool ok = false;
        // The ok flag is needed because toInt gives 0 for bad text, which would otherwise pass as
        // window 0.
        const int window = e.WndNo.toInt(&ok, 10);
        // A hand-edited entry outside this page's windows would reach another page's window ids.
        if (!ok || window < 0 || window > kLastWindow)
            continue;
        const int devId = static_cast<int>(e.DevID.toLong(nullptr, 10));
        const int channel = e.ChannelNo.toInt(nullptr, 10);
        const int stream = e.RealPlayType.toInt(nullptr, 10);
        const int autoSwitch = e.NerverFocus.isEmpty() ? 0 : static_cast<int>(e.NerverFocus.toUInt(nullptr, 10));
        if (!store)
            continue;
        // A view can name a device that the store no longer has; that entry is passed over and the
        // loop goes on.
        CDeviceRecordRef dev(store->FindDeviceById(devId));
        if (!dev)
            continue;
        CWindowState* state = ctx->GetLiveWndState(m_nPage, window);
        if (!state)
            continue;
        // Nothing below rejects the entry any more, so the login request, the title and the state
        // are set together or not at all.
        const QString title = store->GetChannelTitle(devId, channel);
        CMonitorHandle::GetInstance()->AddAutoLoginDevice(devId);
        if (hub)
            hub->SetWndTitle(WndId(m_nPage, window), 0, title);
        state->m_nDevID = devId;
        state->m_nChannel = channel;
        state->m_nWndType = 1;
        state->m_nStream = stream;
        state->m_nPlayState = 1;
        state->m_nOpened = 1;
        state->m_bReconnect = true;
        state->m_nAutoStream = autoSwitch;
        filled = true;
    }
    // Called once after the loop, and not at all when no window state was filled.
    if (filled && hub)
        hub->StartReconnectTimer();
}

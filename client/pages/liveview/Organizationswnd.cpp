/*
 * Shows organizations, devices, channels and alarm outputs in one tree and turns double-clicks,
 * drags and play-all requests into video, login, output or move calls. Every tree item carries a
 * heap-allocated OrgTreeNode whose kind and ids drive lookups and actions, while names, login
 * state and rights are read from the store and the application context. The constructor fills the
 * tree from the store and then connects signals, so later changes arrive through the slots. Those
 * slots find their item again by id, because items can be moved or deleted between events. Opening
 * goes from OpenNode, which chooses by kind, to OpenChannel, which checks state, asks the user and
 * picks a stream.
 */
#include "pages/liveview/Organizationswnd.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <cstring>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/ChannelNameWidget.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "mainframe/TabType.h"
#include "pages/devices/DevicesWidget.h"
#include "pages/liveview/LiveViewRules.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LineEdits.h"

using namespace liveview;

namespace {

// Record status that PlayAllPass requires before it reopens a channel in the window already
// holding it.
constexpr int kDeviceLoggedInStatus = 11;
// Limit on the climb through parent organizations in AddOrgItem. It ends the recursion when
// records name each other as parent and no root is ever reached.
constexpr int kMaxOrgDepth = 64;

// Types 2, 3 and 9 share the camera icon, but they behave differently: 2 and 3 play directly from
// the device item, while 9 gets channel items beneath it and its device item opens nothing.
bool IsCameraType(int devType)
{
    return devType == 2 || devType == 3 || devType == 9;
}

QIcon TreeIcon(int kind, int state)
{
    return CAppContext::GetInstance()->GetTreeIcon(kind, state);
}

QString TourQuestion()
{
    // clang-format off
    return TranslateText(QStringLiteral("LiveView.The window is polling now,the operation will stop polling until you close the window again,continue or not?"));
    // clang-format on
}

// The result can be null, so callers test it first; slot_drag then applies the move to this panel
// directly.
FatherTabWidget* Hub()
{
    return FatherTabWidget::MainWindow();
}

// Label and tooltip are set together. A rename that bypasses this helper would leave the old name
// in the tooltip.
void SetText(QTreeWidgetItem* item, const QString& text)
{
    item->setText(0, text);
    item->setToolTip(0, text);
}

}  // namespace

// The order matters: BuildForm creates the widgets used below it, BuildTree creates the device
// items, and CreateOnlineDeviceChannels hangs channels under those items. Signals are connected
// last, so the slots first run from signals on a filled tree.
COrganizationswnd::COrganizationswnd(int page, QWidget* parent) : QWidget(parent), m_nPage(page)
{
    BuildForm();
    // Comes before the tree is built, because adding devices and channels consults the rights held
    // by the application context.
    CAppContext::GetInstance()->BuildDeviceRightMap();
    Devicetree->header()->hide();
    Devicetree->setMouseTracking(true);
    lineSearch->SetTree(Devicetree);
    BuildTree();
    CreateOnlineDeviceChannels();

    if (FatherTabWidget* w = Hub()) {
        connect(w, &FatherTabWidget::sig_OnLogicMsgNotify, this, &COrganizationswnd::slot_OnLogicMsgNotify);
        connect(w, &FatherTabWidget::sig_SetDevImage, this, &COrganizationswnd::slot_SetDevImage);
        connect(w, &FatherTabWidget::sig_SetChannelImage, this, &COrganizationswnd::slot_SetChannelImage);
        connect(w, &FatherTabWidget::sig_CreateDevChannelItem, this, &COrganizationswnd::slot_CreateDevChannelItem);
        connect(w, &FatherTabWidget::sig_AddGroupOrg, this, &COrganizationswnd::slot_AddGroupOrg);
        connect(w, &FatherTabWidget::sig_EditGroupOrg, this, &COrganizationswnd::slot_EditGroup);
        connect(w, &FatherTabWidget::sig_DropGroup, this, &COrganizationswnd::slot_DropGroup);
        connect(w, &FatherTabWidget::sig_AddDevice, this, &COrganizationswnd::slot_AddDevice);
        connect(w, &FatherTabWidget::sig_UpdateDevice, this, &COrganizationswnd::slot_UpdateDevice);
        connect(w, &FatherTabWidget::sig_DropDevice, this, &COrganizationswnd::slot_DropDevice);
        connect(w, &FatherTabWidget::sig_DelDevTreeItem, this,
                QOverload<int, bool>::of(&COrganizationswnd::slot_DeleteDevTreeItem));
        connect(w, &FatherTabWidget::sig_DelOrgItem, this, &COrganizationswnd::slot_DeleteOrgItem);
    }
    CConfigureHandle* cfg = CConfigureHandle::GetInstance();
    connect(cfg, &CConfigureHandle::sig_RefreshChannelName, this, &COrganizationswnd::slot_RefreshChannelName);
    connect(cfg, &CConfigureHandle::sig_GetChannelNameResult, this, &COrganizationswnd::slot_GetChannelNameRes);
    connect(cfg, &CConfigureHandle::sig_SetChannelResult, this, &COrganizationswnd::slot_SetChannelResult);
    // The panel also listens to its own signals, so slot_OnLogicMsgNotify and slot_AddDevice reach
    // the same slots that the main window's signals use.
    connect(this, &COrganizationswnd::OnCreateDevChannelItem, this, &COrganizationswnd::slot_CreateDevChannelItem);
    connect(this, &COrganizationswnd::OnSetDevImage, this, &COrganizationswnd::slot_SetDevImage);
    // The slot has an overload taking an item and one taking a device id, so the id version must
    // be named explicitly for the connection to compile.
    connect(this, &COrganizationswnd::OnDeleteDevTreeItem, this,
            QOverload<int, bool>::of(&COrganizationswnd::slot_DeleteDevTreeItem));
    connect(Devicetree, &QTreeWidget::doubleClicked, this, &COrganizationswnd::OnNMDblclkTree1);
    connect(Devicetree, &CDeviceTreeWidget::rightClicked, this, &COrganizationswnd::slot_rightclick);
    connect(Devicetree, &CDeviceTreeWidget::sig_RclickAddGroup, this, &COrganizationswnd::slot_RClickAddGroup);
    connect(Devicetree, &CDeviceTreeWidget::sig_drop, this, &COrganizationswnd::slot_drag);
}

COrganizationswnd::~COrganizationswnd()
{
    // The tree deletes its items; the nodes they point at are ours.
    while (Devicetree->topLevelItemCount() > 0)
        DeleteSubtree(Devicetree->topLevelItem(0));
    delete m_pChannelName;
}

// Creates widgets only and reads no data. It must run before anything touches Devicetree or
// lineSearch.
void COrganizationswnd::BuildForm()
{
    setWindowTitle(QCoreApplication::translate("COrganizationswnd", "COrganizationswnd"));
    resize(210, 473);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->setObjectName("horizontalLayout");
    frameTree = new QFrame(this);
    frameTree->setObjectName("frameTree");
    // Equal minimum and maximum widths pin the frame at 210 pixels, while its height stays free to
    // follow the window.
    frameTree->setMinimumSize(210, 0);
    frameTree->setMaximumSize(210, 16777215);
    frameTree->setFrameShape(QFrame::StyledPanel);
    frameTree->setFrameShadow(QFrame::Raised);
    verticalLayout = new QVBoxLayout(frameTree);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName("verticalLayout");
    lineSearch = new CSearchEdit(frameTree);
    lineSearch->setObjectName("lineSearch");
    lineSearch->setMinimumHeight(23);
    verticalLayout->addWidget(lineSearch);
    Devicetree = new CDeviceTreeWidget(frameTree);
    Devicetree->setObjectName("Devicetree");
    Devicetree->setColumnCount(1);
    Devicetree->setHeaderLabels({QStringLiteral("1")});
    verticalLayout->addWidget(Devicetree);
    horizontalLayout->addWidget(frameTree);
}

// The node pointer travels as an integer in the item's data. An item without that data converts to
// 0 and so yields null, which callers must check before reading the kind.
OrgTreeNode* COrganizationswnd::NodeOf(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<OrgTreeNode*>(static_cast<quintptr>(item->data(0, kNodeRole).toLongLong()));
}

// Allocates the item together with its node and links each to the other. The caller must attach
// the item to the tree, and removal must go through DeleteSubtree, since deleting the item alone
// leaks the node. Kinds used here are 0 and 4 for organizations, 1 for a device, 2 for a channel
// and 3 for an alarm output; kind 5 is handled like a channel.
QTreeWidgetItem* COrganizationswnd::NewItem(const QString& text, int kind, int id, int channel)
{
    auto* item = new QTreeWidgetItem;
    auto* node = new OrgTreeNode;
    node->kind = kind;
    node->id = id;
    node->channel = channel;
    node->item = item;
    item->setData(0, kNodeRole, static_cast<qlonglong>(reinterpret_cast<quintptr>(node)));
    SetText(item, text);
    return item;
}

// Frees children first, then the item and its node. Deleting a QTreeWidgetItem detaches it from
// its parent, so the child count falls on every round and the loop ends. Pointers into the subtree
// are invalid afterwards.
void COrganizationswnd::DeleteSubtree(QTreeWidgetItem* item)
{
    while (item->childCount() > 0)
        DeleteSubtree(item->child(0));
    // The node has to be fetched while the item still exists, because its address is stored in the
    // item's data.
    OrgTreeNode* node = NodeOf(item);
    if (item == m_pRootItem)
        m_pRootItem = nullptr;
    delete item;
    delete node;
}

// Depth-first search; a null start means the whole tree. Only kinds 0 and 4 are entered, which
// matters because devices and channels have ids of their own: device 5 must not be returned for
// organization 5.
QTreeWidgetItem* COrganizationswnd::FindOrgItem(QTreeWidgetItem* start, int orgId) const
{
    if (!start) {
        for (int i = 0; i < Devicetree->topLevelItemCount(); ++i) {
            if (QTreeWidgetItem* found = FindOrgItem(Devicetree->topLevelItem(i), orgId))
                return found;
        }
        return nullptr;
    }
    const OrgTreeNode* node = NodeOf(start);
    if (!node || (node->kind != 0 && node->kind != 4))
        return nullptr;
    if (node->id == orgId)
        return start;
    for (int i = 0; i < start->childCount(); ++i) {
        if (QTreeWidgetItem* found = FindOrgItem(start->child(i), orgId))
            return found;
    }
    return nullptr;
}

// Looks only at the direct children of one organization. When the device record exists its OrgID
// replaces the orgId argument, so the argument counts only for a device that is no longer in the
// store.
QTreeWidgetItem* COrganizationswnd::FindDeviceItem(int devId, int orgId) const
{
    int org = orgId;
    if (CConfigStore* store = CConfigStore::GetInstance()) {
        CDeviceRecordRef dev(store->FindDeviceById(devId));
        if (dev)
            org = dev->OrgID;
    }
    QTreeWidgetItem* orgItem = FindOrgItem(nullptr, org);
    if (!orgItem)
        return nullptr;
    for (int i = 0; i < orgItem->childCount(); ++i) {
        const OrgTreeNode* node = NodeOf(orgItem->child(i));
        // The kind is tested along with the id, since a child organization may carry the same
        // number as the device.
        if (node && node->kind == 1 && node->id == devId)
            return orgItem->child(i);
    }
    return nullptr;
}

// Tries the organization named by the record first and walks the whole tree only if that fails.
// Slots call this each time instead of keeping item pointers, which a deletion would leave
// dangling.
QTreeWidgetItem* COrganizationswnd::DeviceItem(int devId) const
{
    if (QTreeWidgetItem* item = FindDeviceItem(devId, 0))
        return item;
    // The record may be gone already (a delete that reaches us after the store removed it)
    // or point at another organization: look through the whole tree.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* it) -> QTreeWidgetItem* {
        const OrgTreeNode* node = NodeOf(it);
        if (!node)
            return nullptr;
        // A device ends the descent whether or not it matches. Its channel and output nodes hold
        // the same device id, but they are not device items.
        if (node->kind == 1)
            return node->id == devId ? it : nullptr;
        if (node->kind != 0 && node->kind != 4)
            return nullptr;
        for (int i = 0; i < it->childCount(); ++i) {
            if (QTreeWidgetItem* found = walk(it->child(i)))
                return found;
        }
        return nullptr;
    };
    for (int i = 0; i < Devicetree->topLevelItemCount(); ++i) {
        if (QTreeWidgetItem* found = walk(Devicetree->topLevelItem(i)))
            return found;
    }
    return nullptr;
}

bool COrganizationswnd::HasRight(const QString& key, bool isDevice)
{
    return liveview::HasRight(CAppContext::GetInstance()->m_Rights, key, isDevice);
}

// Strict test: an item is not its own ancestor. Callers that must also refuse dropping an item on
// itself compare the two separately.
bool COrganizationswnd::IsAncestor(const QTreeWidgetItem* a, const QTreeWidgetItem* b)
{
    if (!a || !b)
        return false;
    for (const QTreeWidgetItem* p = b->parent(); p; p = p->parent()) {
        if (p == a)
            return true;
    }
    return false;
}

// An id of 0 from either getter means that no such organization is set, so it must not match. Any
// other organization is judged by the type in its record, and one that cannot be found counts as
// not cloud.
bool COrganizationswnd::IsCloudOrg(int orgId) const
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return false;
    if ((store->GetDanaleOrgId() != 0 && orgId == store->GetDanaleOrgId())
        || (store->GetAliOrgId() != 0 && orgId == store->GetAliOrgId()))
        return true;
    OrgRecord org;
    return store->FindOrg(orgId, org) == 0 && IsCloudOrgType(org.OrgType);
}

// ---- Building ---------------------------------------------------------------------------------

void COrganizationswnd::BuildTree()
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    // Ids are collected first and items built afterwards, so AddOrgItem's own store lookups never
    // run between FirstOrg and NextOrg.
    QList<int> orgs;
    OrgRecord org;
    for (int r = store->FirstOrg(org); r == 0; r = store->NextOrg(org))
        orgs.append(org.ID);
    for (int id : orgs)
        AddOrgItem(id);
    QList<QPair<int, int>> devices;
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        // Only the two ids are kept, because the record is released at once and must not be used
        // after that.
        devices.append({d->ID, d->OrgID});
        d->Release();
    }
    for (const auto& d : devices) {
        OrgRecord owner;
        // A device whose organization has no record is left out of the tree.
        if (store->FindOrg(d.second, owner) != 0)
            continue;
        if (QTreeWidgetItem* orgItem = AddOrgItem(d.second))
            AddDeviceItem(orgItem, d.first);
    }
}

// Returns the existing item or creates it, adding missing parents first, so organizations may
// arrive in any order. With 7 under 3 and 3 under root 1, asking for 7 creates 1, then 3, then 7.
// If the climb ends at a missing record or exceeds the depth limit, null is returned and nothing
// is created, since items are made only on the way back down.
QTreeWidgetItem* COrganizationswnd::AddOrgItem(int orgId, int depth)
{
    if (QTreeWidgetItem* existing = FindOrgItem(nullptr, orgId))
        return existing;
    CConfigStore* store = CConfigStore::GetInstance();
    OrgRecord org;
    if (!store || depth > kMaxOrgDepth || store->FindOrg(orgId, org) != 0)
        return nullptr;
    const int kind = org.OrgType != 0 ? 4 : 0;
    // A root is stored as its own parent, so equal ids end the climb. Without this case the
    // recursion would keep asking for the same organization.
    if (org.OrgID == org.ID) {
        QTreeWidgetItem* item = NewItem(QString::fromUtf8(org.OrgName), kind, org.ID);
        item->setIcon(0, TreeIcon(0, 0));
        Devicetree->addTopLevelItem(item);
        if (!m_pRootItem)
            m_pRootItem = item;
        return item;
    }
    QTreeWidgetItem* parent = AddOrgItem(org.OrgID, depth + 1);
    if (!parent)
        return nullptr;
    QTreeWidgetItem* item = NewItem(QString::fromUtf8(org.OrgName), kind, org.ID);
    item->setIcon(0, TreeIcon(0, 0));
    parent->addChild(item);
    parent->setExpanded(true);
    return item;
}

// Returns null when the organization item or record is missing or the user lacks the right to the
// device, so callers can stop there. A device already in the tree is returned from wherever it
// sits, not moved under orgItem.
QTreeWidgetItem* COrganizationswnd::AddDeviceItem(QTreeWidgetItem* orgItem, int devId)
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store || !orgItem)
        return nullptr;
    CDeviceRecordRef dev(store->FindDeviceById(devId));
    if (!dev)
        return nullptr;
    if (QTreeWidgetItem* existing = DeviceItem(devId))
        return existing;
    if (!HasRight(QString::number(devId), true))
        return nullptr;
    QTreeWidgetItem* item = NewItem(DeviceText(dev->DevName, dev->Adress), 1, devId);
    const int iconKind = IsCameraType(dev->DevType) ? 3 : 1;
    item->setData(0, kIconKindRole, iconKind);
    item->setIcon(0, TreeIcon(iconKind, 1));
    orgItem->addChild(item);
    orgItem->setExpanded(true);
    return item;
}

// Channels are numbered from 0 and shown from 1. With totalChannel 4, channel 0 shows its stored
// name or, if that is empty, the channel label with 1, while channel 4 gets the remote control
// label. The name table is consulted only for channels below 64.
QString COrganizationswnd::ChannelText(int devId, int channel, int totalChannel) const
{
    if (channel >= totalChannel)
        return tr("%1").arg(TranslateText(QStringLiteral("LiveView.RemoteControl")));
    CConfigStore* store = CConfigStore::GetInstance();
    KX_CHANNELNAME_CFG names;
    if (channel < 64 && store && store->GetChannelNames(devId, names) == 0) {
        const char* name = names.Slot[channel].Name;
        // The length is bounded by the field size because a name filling the whole field may have
        // no terminator.
        const int n = static_cast<int>(strnlen(name, sizeof names.Slot[channel].Name));
        if (n > 0)
            return QString::fromUtf8(name, n);
    }
    return tr("%1%2").arg(TranslateText(QStringLiteral("LiveView.Channel"))).arg(channel + 1);
}

// Gives devices that already have a login handle their channel items and icon. The slots are
// called directly, since the constructor has not connected the signals yet.
void COrganizationswnd::CreateOnlineDeviceChannels()
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    QList<int> online;
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        if (d->LoginHandle != 0)
            online.append(d->ID);
        d->Release();
    }
    for (int id : online) {
        CDeviceRecordRef dev(store->FindDeviceById(id));
        if (!dev)
            continue;
        const bool ipc = IsCameraType(dev->DevType);
        // Alarm outputs are requested only for devices whose DevFac is 3; others pass 0 and get no
        // output items. The item argument is ignored by the slot, which looks up its own.
        slot_CreateDevChannelItem(DeviceItem(id), id, dev->LiveChannelCount(), dev->DevFac == 3 ? dev->AlarmOutputs() : 0,
                                  ipc);
        slot_SetDevImage(id, 0, ipc);
    }
}

// Adds channel and alarm output items below a device once. A device that already has children is
// left alone, so a repeated login notice creates no duplicates; new counts take effect only after
// the children have been deleted.
void COrganizationswnd::slot_CreateDevChannelItem(QTreeWidgetItem*, int lDevID, int nChannelNo, int nAlarmChannel,
                                                  bool bIpc)
{
    // The item that comes with the signal belongs to no panel in particular: every panel uses
    // its own.
    QTreeWidgetItem* item = DeviceItem(lDevID);
    CConfigStore* store = CConfigStore::GetInstance();
    if (!item || item->childCount() > 0 || !store)
        return;
    CDeviceRecordRef dev(store->FindDeviceById(lDevID));
    if (!dev)
        return;
    // The counts come with a signal: no more items than the record's own bounded counts.
    nChannelNo = qBound(0, nChannelNo, dev->LiveChannelCount());
    // Negative counts become 0 and large ones are cut: a signal asking for 8 outputs on a record
    // with 4 creates 4.
    nAlarmChannel = qBound(0, nAlarmChannel, dev->AlarmOutputs());
    // Cameras other than type 9 get no channel items, because their device item stands for the
    // single channel 0.
    if (!bIpc || dev->DevType == 9) {
        for (int ch = 0; ch < nChannelNo; ++ch) {
            if (!HasRight(QString::fromUtf8(ChannelKey(lDevID, ch)), false))
                continue;
            ChannelPlayInfo play;
            // The icon must reflect video that is already running, since channels can be added to
            // the tree while one of them plays.
            const bool playing = store->GetChannelPlayInfo(ChannelKey(lDevID, ch), play) && play.Playing == 1;
            QTreeWidgetItem* c = NewItem(ChannelText(lDevID, ch, dev->TotalChannel), 2, lDevID, ch);
            c->setIcon(0, TreeIcon(2, playing ? 2 : 1));
            item->addChild(c);
        }
    }
    // The node keeps the zero-based output number that SetAlarmOutput receives; only the label
    // counts from 1.
    for (int n = 0; n < nAlarmChannel; ++n) {
        QTreeWidgetItem* c = NewItem(tr("%1").arg(TranslateText(QStringLiteral("LiveView.Alarm output Channel")))
                                         + QString::number(n + 1),
                                     3, lDevID, n);
        c->setIcon(0, TreeIcon(4, 1));
        item->addChild(c);
    }
}

// Reacts to a device's login state as the store holds it now, not to a state carried in the
// message. Logged in adds the children and sets icon state 0. Any other state sets icon state 1
// and removes the children, while the device item itself stays.
void COrganizationswnd::slot_OnLogicMsgNotify(Inner_Msg_t& msg)
{
    if (msg.command != 1 || msg.kind != MSG_NOTIFY)
        return;
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    const int devId = msg.Word(40);
    CDeviceRecordRef dev(store->FindDeviceById(devId));
    if (!dev)
        return;
    const bool ipc = IsCameraType(dev->DevType);
    if (store->GetDeviceState(devId) == DEVSTATE_LOGGED_IN) {
        emit OnCreateDevChannelItem(nullptr, devId, dev->LiveChannelCount(), dev->DevFac == 3 ? dev->AlarmOutputs() : 0,
                                    ipc);
        emit OnSetDevImage(devId, 0, ipc);
    } else {
        emit OnSetDevImage(devId, 1, ipc);
        emit OnDeleteDevTreeItem(devId, false);
    }
}

// AddOrgItem supplies the organization and any missing parents first. A null from AddDeviceItem,
// for example for lack of rights, ends the slot, so no state is shown for a hidden device.
void COrganizationswnd::slot_AddDevice(int lDevID)
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    CDeviceRecordRef dev(store->FindDeviceById(lDevID));
    if (!dev)
        return;
    QTreeWidgetItem* orgItem = AddOrgItem(dev->OrgID);
    if (!AddDeviceItem(orgItem, lDevID))
        return;
    if (dev->bIp != 9)
        return;
    const bool ipc = IsCameraType(dev->DevType);
    if (dev->Status == 2) {
        emit OnCreateDevChannelItem(nullptr, lDevID, dev->LiveChannelCount(), dev->DevFac == 3 ? dev->AlarmOutputs() : 0,
                                    ipc);
        emit OnSetDevImage(lDevID, 0, ipc);
    } else {
        emit OnSetDevImage(lDevID, 1, ipc);
    }
}

// ---- Icons and names --------------------------------------------------------------------------

void COrganizationswnd::slot_SetDevImage(int lID, int nImage, bool bIpc)
{
    if (QTreeWidgetItem* item = DeviceItem(lID))
        item->setIcon(0, TreeIcon(bIpc ? 3 : 1, nImage));
}

// Changes the icon of one channel or output, or of the device item itself for a camera that has no
// channel items.
void COrganizationswnd::slot_SetChannelImage(int lID, int nChannel, int nImage, bool bIpc, bool bAlarm)
{
    QTreeWidgetItem* item = DeviceItem(lID);
    CConfigStore* store = CConfigStore::GetInstance();
    if (!item || !store)
        return;
    int devType = 0;
    {
        CDeviceRecordRef dev(store->FindDeviceById(lID));
        if (dev)
            devType = dev->DevType;
    }
    const int iconKind = bAlarm ? 4 : (bIpc ? 3 : 2);
    if (!bIpc || bAlarm || devType == 9) {
        // Channel 0 and alarm output 0 can sit under the same device with equal numbers, so the
        // kind decides which of them is meant.
        const int wanted = bAlarm ? 3 : 2;
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* c = item->child(i);
            OrgTreeNode* node = NodeOf(c);
            if (!node || node->channel != nChannel || (node->kind != wanted && !(wanted == 2 && node->kind == 5)))
                continue;
            c->setIcon(0, TreeIcon(iconKind, nImage));
            // Remembers the shown state for the next double-click. Image 0 stores 1, so OpenNode
            // then sends false; any other image stores 0, so OpenNode sends true.
            if (node->kind == 3)
                node->outputState = nImage == 0 ? 1 : 0;
            break;
        }
    } else {
        item->setIcon(0, TreeIcon(3, nImage));
    }
}

// Refreshes the label only. A changed organization is not applied here; slot_DropDevice moves the
// item.
void COrganizationswnd::slot_UpdateDevice(int lDevID)
{
    QTreeWidgetItem* item = DeviceItem(lDevID);
    CConfigStore* store = CConfigStore::GetInstance();
    if (!item || !store)
        return;
    CDeviceRecordRef dev(store->FindDeviceById(lDevID));
    if (!dev)
        return;
    const QString text = DeviceText(dev->DevName, dev->Adress);
    if (item->text(0) != text)
        SetText(item, text);
}

// Serves the open name dialog first and then relabels the channel items, so the dialog is filled
// even if this tree does not show the device.
void COrganizationswnd::slot_RefreshChannelName(int lDevID)
{
    CConfigStore* store = CConfigStore::GetInstance();
    // The channel-name dialog waiting for this device gets the names just read.
    if (CChannelNameWidget* dlg = ChannelNameDialogOf(lDevID)) {
        KX_CHANNELNAME_CFG read;
        // If the table cannot be read, the dialog receives zeroed names instead of whatever the
        // local structure happened to contain.
        if (!store || store->GetChannelNames(lDevID, read) != 0)
            std::memset(&read, 0, sizeof read);
        dlg->onGetChannelName(read, 0);
    }
    QTreeWidgetItem* item = DeviceItem(lDevID);
    if (!item || !store)
        return;
    CDeviceRecordRef dev(store->FindDeviceById(lDevID));
    if (!dev)
        return;
    KX_CHANNELNAME_CFG names;
    const bool haveTable = store->GetChannelNames(lDevID, names) == 0;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* c = item->child(i);
        const OrgTreeNode* node = NodeOf(c);
        // Alarm outputs are skipped; their labels do not come from the channel name table.
        if (!node || (node->kind != 2 && node->kind != 5))
            continue;
        if (haveTable)
            SetText(c, ChannelText(lDevID, node->channel, dev->TotalChannel));
        else
            SetText(c, tr("%1%2").arg(TranslateText(QStringLiteral("Channel"))).arg(node->channel + 1));
    }
}

// Null unless the dialog exists, is visible and belongs to this device, so a late reply for
// another device cannot overwrite what the user sees.
CChannelNameWidget* COrganizationswnd::ChannelNameDialogOf(int devId) const
{
    return m_pChannelName && m_pChannelName->isVisible() && m_pChannelName->DeviceId() == devId ? m_pChannelName
                                                                                                : nullptr;
}

// Replies are dropped when no matching dialog is open, and the error message with them.
void COrganizationswnd::slot_GetChannelNameRes(int lDevID, int nResult)
{
    CChannelNameWidget* dlg = ChannelNameDialogOf(lDevID);
    if (!dlg)
        return;
    KX_CHANNELNAME_CFG none;
    std::memset(&none, 0, sizeof none);
    dlg->onGetChannelName(none, nResult);
    if (nResult != 0)
        Ask(TranslateText(QStringLiteral("Config.tip.Get param error!")), false);
}

// The device id is not looked at, so a failed write for any device brings up the message.
void COrganizationswnd::slot_SetChannelResult(int, int nReslut)
{
    if (nReslut != 0)
        Ask(TranslateText(QStringLiteral("Config.tip.Set param error!")), false);
}

void COrganizationswnd::slot_EditGroup(int lID)
{
    CConfigStore* store = CConfigStore::GetInstance();
    OrgRecord org;
    if (!store || store->FindOrg(lID, org) != 0)
        return;
    if (QTreeWidgetItem* item = FindOrgItem(nullptr, lID))
        SetText(item, QString::fromUtf8(org.OrgName));
}

// ---- Adding, moving, deleting -----------------------------------------------------------------

void COrganizationswnd::slot_AddGroupOrg(int lOrgID)
{
    AddOrgItem(lOrgID);
}

// Moves an organization with everything below it. Unknown items, the present parent and the item
// itself are refused, and so is a target inside the moved subtree, which would otherwise cut that
// subtree off from the tree as a loop.
void COrganizationswnd::slot_DropGroup(int nchildID, int nfatherID)
{
    QTreeWidgetItem* child = FindOrgItem(nullptr, nchildID);
    QTreeWidgetItem* parent = FindOrgItem(nullptr, nfatherID);
    if (!child || !parent || child == parent || IsAncestor(child, parent) || child->parent() == parent)
        return;
    QTreeWidgetItem* from = child->parent();
    if (!from)
        return;  // the root stays where it is
    // removeChild only detaches the item; its node and children stay valid and move along with it.
    from->removeChild(child);
    parent->addChild(child);
    parent->setExpanded(true);
}

// Changes the tree only. The new OrgID is written to the store by slot_drag, after this move.
void COrganizationswnd::slot_DropDevice(int devId, int orgId)
{
    QTreeWidgetItem* item = DeviceItem(devId);
    QTreeWidgetItem* orgItem = FindOrgItem(nullptr, orgId);
    if (!item || !orgItem || item->parent() == orgItem || !item->parent())
        return;
    item->parent()->removeChild(item);
    orgItem->addChild(item);
    orgItem->setExpanded(true);
}

void COrganizationswnd::slot_DeleteDevTreeItem(int lID, bool bDeleteItem)
{
    slot_DeleteDevTreeItem(DeviceItem(lID), bDeleteItem);
}

void COrganizationswnd::slot_DeleteOrgItem(int lDevID, bool bDelete)
{
    slot_DeleteDevTreeItem(FindOrgItem(nullptr, lDevID), bDelete);
}

// Always removes the children; the item itself goes only when bDeleteItem is true. The first
// top-level item is kept even then, though it ends up empty. A null item, as from a failed id
// lookup, does nothing.
void COrganizationswnd::slot_DeleteDevTreeItem(QTreeWidgetItem* pCurNode, bool bDeleteItem)
{
    if (!pCurNode)
        return;
    while (pCurNode->childCount() > 0)
        DeleteSubtree(pCurNode->child(0));
    if (!bDeleteItem || pCurNode == Devicetree->topLevelItem(0))
        return;
    DeleteSubtree(pCurNode);
}

// Accepts a device or an ordinary organization dropped on an ordinary organization. Targets of
// kind 4 and cloud organizations are refused, as are devices that now belong to a cloud
// organization. Alarm outputs and kind 4 items match neither branch below, so nothing happens to
// them.
void COrganizationswnd::slot_drag(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    const OrgTreeNode* from = NodeOf(dragged);
    const OrgTreeNode* to = NodeOf(target);
    CConfigStore* store = CConfigStore::GetInstance();
    if (!from || !to || !store || from->kind == 2 || from->kind == 5 || to->kind != 0 || IsCloudOrg(to->id))
        return;
    const int targetOrg = to->id;
    if (from->kind == 1) {
        CDeviceRecordRef dev(store->FindDeviceById(from->id));
        if (!dev || dev->OrgID == targetOrg || IsCloudOrg(dev->OrgID))
            return;
        // The tree moves first, while the record still names the old organization and so leads
        // DeviceItem straight to the item. The store is updated after that, and the device page
        // last, so that it reads the new value.
        const int devId = from->id;
        if (FatherTabWidget* w = Hub())
            w->DropDevice(devId, targetOrg);
        else
            slot_DropDevice(devId, targetOrg);
        store->ChangeDevice(devId, [targetOrg](CDeviceRecord& r) { r.OrgID = targetOrg; });
        if (CGuiCenter* gui = CGuiCenter::Existing()) {
            if (auto* devices = qobject_cast<CDevicesWidget*>(gui->FindPage(TAB_DEVICES)))
                devices->updateLocalTableWidgetinfo();
        }
    } else if (from->kind == 0) {
        // The whole record is read so that ModifyOrg can write it back with only the parent
        // changed.
        OrgRecord org;
        if (store->FindOrg(from->id, org) != 0 || org.OrgID == targetOrg || dragged == target
            || IsAncestor(dragged, target))
            return;
        const int childId = from->id;
        if (FatherTabWidget* w = Hub())
            w->DropGroup(childId, targetOrg);
        else
            slot_DropGroup(childId, targetOrg);
        org.OrgID = targetOrg;
        store->ModifyOrg(org);
    }
}

// ---- Menus: the tree's context menus are built by the saved-view and menu work ---------------

void COrganizationswnd::slot_sort_click() {}

// ---- Opening video ----------------------------------------------------------------------------

void COrganizationswnd::OnNMDblclkTree1(const QModelIndex& index)
{
    if (!index.isValid() || index != Devicetree->currentIndex() || !CConfigStore::GetInstance())
        return;
    OpenNode(Devicetree->currentItem(), CAppContext::GetInstance()->m_UiState.m_nActiveWnd[m_nPage]);
}

void COrganizationswnd::slot_DragEvent(QTreeWidgetItem* item, int window)
{
    // Only our own items carry our nodes; another tree's item is not read.
    if (!item || item->treeWidget() != Devicetree)
        return;
    OpenNode(item, window);
}

// Double-click and drag both end here, and organizations fall through to no action. Video devices
// that are not cameras start a login if logged out; cameras play channel 0, except type 9.
void COrganizationswnd::OpenNode(QTreeWidgetItem* item, int window)
{
    const OrgTreeNode* node = NodeOf(item);
    CConfigStore* store = CConfigStore::GetInstance();
    if (!node || !store)
        return;
    switch (node->kind) {
    case 1: {
        // The type is copied out so that the record reference ends with this block, before a login
        // or video call is made.
        int devType = 0;
        {
            CDeviceRecordRef dev(store->FindDeviceById(node->id));
            if (!dev)
                return;
            devType = dev->DevType;
        }
        if (devType != 2 && devType != 3 && devType != 9) {
            if (store->GetDeviceState(node->id) == DEVSTATE_LOGGED_OUT)
                CMonitorHandle::GetInstance()->LoginDevice(node->id);
            return;
        }
        if (devType == 9)
            return;
        OpenChannel(node->id, 0, window, true);
        return;
    }
    case 2:
    case 5:
        OpenChannel(node->id, node->channel, window, false);
        return;
    case 3:
        // Toggles the output: a remembered state of 0 sends true, a remembered 1 sends false.
        CConfigureHandle::GetInstance()->SetAlarmOutput(node->id, node->channel, 1, node->outputState == 0);
        return;
    default:
        return;
    }
}

// Works as a toggle: a playing channel is closed, any other is opened in the given window.
// Requires a store, which OpenNode has already checked. An answer other than 1 to any question
// leaves everything unchanged.
void COrganizationswnd::OpenChannel(int devId, int channel, int window, bool camera)
{
    CConfigStore* store = CConfigStore::GetInstance();
    CAppContext* ctx = CAppContext::GetInstance();
    const QByteArray key = ChannelKey(devId, channel);
    ChannelPlayInfo play;
    const bool playing = store->GetChannelPlayInfo(key, play) && play.Playing == 1;
    const bool recording = store->IsChannelRecording(key);
    const QString recordQuestion =
        TranslateText(QStringLiteral("LiveView.This operation will stop local record,continue or not?"));
    // Closing comes before the window check, so a playing channel can be stopped even when the
    // window number is invalid.
    if (playing) {
        if (recording && Ask(recordQuestion, true) != 1)
            return;
        CMonitorHandle::GetInstance()->CloseChannelVideo(devId, channel);
        return;
    }
    // The range is tested before the state is fetched, so a window of -1 gives null and ends the
    // call.
    CWindowState* state = window >= 0 && window < kWindows ? ctx->GetLiveWndState(m_nPage, window) : nullptr;
    if (!state)
        return;
    if (ctx->m_UiState.m_nTourRunning == 1 && state->m_nWndType == 3
        && Ask(TourQuestion(), true) != 1)
        return;
    // Covers two recordings: that of the channel being opened and that of the target window, which
    // may belong to another channel.
    if ((recording || state->m_bRecord) && Ask(recordQuestion, true) != 1)
        return;
    const int showMode = ctx->m_UiState.m_nLiveShowMode[m_nPage];
    StreamChoice choice;
    {
        CDeviceRecordRef dev(store->FindDeviceById(devId));
        // If the record has disappeared, the stream is still chosen, with zeros in place of the
        // device values.
        if (camera)
            choice = dev ? CameraStream(showMode, dev->bIp, dev->DevFac) : CameraStream(showMode, 0, 0);
        else
            choice = dev ? ChannelStream(showMode, true, dev->bIp, dev->DevFac, channel, dev->TotalChannel)
                         : ChannelStream(showMode, false, 0, 0, channel, 0);
    }
    CMonitorHandle::GetInstance()->OpenVideo(devId, channel, choice.stream, WndId(m_nPage, window), 1, 0, 0, 0, 0,
                                             choice.autoSwitch);
    // Makes the following window active: after opening in window 2, window 3 is next.
    if (FatherTabWidget* w = Hub())
        w->SetActiveWnd(WndId(m_nPage, window + 1));
}

// The timer is tied to this object, so the delayed pass is dropped if the panel is destroyed
// first.
void COrganizationswnd::slot_PlayAll()
{
    // The page has just been shown; give it a moment to lay out before the pass, without
    // holding the GUI thread.
    QTimer::singleShot(500, this, &COrganizationswnd::PlayAllPass);
}

// Opens the permitted channels of the listed devices that are not yet playing, filling windows of
// this page from 0 upward. For each device it first counts playing channels, then opens the rest.
// The pass stops at the first id without a device record.
void COrganizationswnd::PlayAllPass()
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    CMonitorHandle* video = CMonitorHandle::GetInstance();
    int next = 0;
    ctx->m_UiState.m_nPlayAllState = 0;
    // Items may change while videos open (login replies arrive queued, not here), so the ids
    // are read first.
    QList<int> children;
    for (int i = 0; i < Devicetree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = Devicetree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c) {
            const OrgTreeNode* node = NodeOf(top->child(c));
            children.append(node ? node->id : 0);
        }
    }
    for (int devId : children) {
        CDeviceRecordRef dev(store->FindDeviceById(devId));
        if (!dev)
            return;
        const int total = dev->VideoChannels();
        for (int ch = 0; ch < total; ++ch) {
            ChannelPlayInfo play;
            if (HasRight(QString::fromUtf8(ChannelKey(devId, ch)), false)
                && store->GetChannelPlayInfo(ChannelKey(devId, ch), play) && play.Playing == 1)
                ++ctx->m_UiState.m_nPlayAllState;
        }
        // The count runs on across devices, so the layout grows as needed: with 4 windows and 6
        // channels playing so far, 6 is requested.
        if (ctx->m_UiState.m_nWndCount < ctx->m_UiState.m_nPlayAllState)
            emit sig_ChangeWndNum(ctx->m_UiState.m_nPlayAllState);
        const int stream = dev->DevType == 9 ? 1 : 2;
        for (int ch = 0; ch < total; ++ch) {
            ChannelPlayInfo play;
            if (!HasRight(QString::fromUtf8(ChannelKey(devId, ch)), false)
                || (store->GetChannelPlayInfo(ChannelKey(devId, ch), play) && play.Playing == 1))
                continue;
            // A channel already assigned to a window is reopened there, on that window's own page,
            // rather than taking a second one; this requires the logged-in status.
            CWindowState* held = ctx->FindLiveWndByChannel(devId, ch);
            if (held && held->m_nWndNo >= 0) {
                if (dev->Status == kDeviceLoggedInStatus) {
                    video->OpenVideo(devId, ch, stream, WndId(held->m_nPage, held->m_nWndNo), 1, 0, 0, 0, 0, 0);
                    ++next;
                }
                continue;
            }
            // Skips busy windows: if 0 and 1 are playing, next becomes 2. The bound is tested
            // first, so no state is requested beyond the last window.
            while (next < kWindows && ctx->GetLiveWndState(m_nPage, next)->m_nPlayState == 1)
                ++next;
            // After a device's first completed pass, its channels no longer take free windows;
            // only those still held by a window are reopened.
            if (dev->FirstPlay)
                continue;
            if (next >= kWindows)
                return;  // every window of the page is taken
            video->OpenVideo(devId, ch, stream, WndId(m_nPage, next), 1, 0, 0, 0, 0, 0);
            ++next;
        }
        // Set after the channel loop so that every channel of the device gets its turn. When the
        // windows run out the method returns earlier, and the device stays eligible for the next
        // pass.
        if (!dev->FirstPlay)
            store->ChangeDevice(devId, [](CDeviceRecord& r) { r.FirstPlay = true; });
    }
}

// Resets the play-all count and asks for every video channel of the listed devices to be closed,
// whether or not it was playing. Ids are gathered before the first close, so the loop does not
// depend on tree items staying in place.
void COrganizationswnd::slot_StopPlayAll()
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    CAppContext::GetInstance()->m_UiState.m_nPlayAllState = 0;
    QList<int> children;
    for (int i = 0; i < Devicetree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = Devicetree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c) {
            const OrgTreeNode* node = NodeOf(top->child(c));
            children.append(node ? node->id : 0);
        }
    }
    for (int devId : children) {
        int total = 0;
        {
            CDeviceRecordRef dev(store->FindDeviceById(devId));
            if (!dev)
                return;
            total = dev->VideoChannels();
        }
        for (int ch = 0; ch < total; ++ch)
            CMonitorHandle::GetInstance()->CloseChannelVideo(devId, ch);
    }
}

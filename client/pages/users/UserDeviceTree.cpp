/*
 * Builds and maintains the tree in three stages. InitTree stores the kind, mode and rights maps,
 * then creates organization items first and device items under them, while slot_refreshChannel
 * adds the channels that HasRight allows. Afterwards the slots look items up from m_root and add,
 * rename, move or delete them without a rebuild. A click in check mode copies the state down to
 * the children and then recomputes the parents, and GetCheckedChannels reads the ticks back. The
 * slots share m_kind, m_mode and the maps with the last InitTree call.
 */
#include "pages/users/UserDeviceTree.h"

#include "adapters/common/ZelkApi.h"
#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/users/MenuRights.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/LineEdits.h"
#include "widgets/MainWindowLink.h"
#include "widgets/OrgTreeItems.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

using RecordRef = CDeviceRecordRef;
using orgtree::DeviceText;
using orgtree::FixedText;
using orgtree::ItemId;
using orgtree::Kind;

} // namespace

// SetupUi has to run first, because the search line and the tree it creates are used right after
// it.
CUserDeviceTree::CUserDeviceTree(QWidget* parent)
    : QWidget(parent)
{
    SetupUi();
    m_root = nullptr;
    lineSearch->SetTree(treeWidget);
    treeWidget->header()->hide();
    // itemClicked comes from user clicks only. With itemChanged, the setCheckState calls in the
    // handler would trigger the handler again.
    connect(treeWidget, &QTreeWidget::itemClicked, this, &CUserDeviceTree::onTreeItemCheckChange);
    // Without a registered source the tree still works but follows no changes until
    // ConnectSignalSource is called.
    if (QObject* source = MainWindowSignalSource())
        ConnectSignalSource(source);
}

// The items belong to treeWidget and treeWidget is a child of this widget, so Qt frees them;
// m_root is only a borrowed pointer.
CUserDeviceTree::~CUserDeviceTree() = default;

void CUserDeviceTree::SetupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CUserDeviceTree"));
    resize(216, 401);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    lineSearch = new CSearchEdit(this);
    lineSearch->setObjectName(QStringLiteral("lineSearch"));
    lineSearch->setMinimumSize(0, 23);
    verticalLayout->addWidget(lineSearch);
    treeWidget = new QTreeWidget(this);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->headerItem()->setText(0, QStringLiteral("1"));
    treeWidget->setHeaderHidden(true);
    verticalLayout->addWidget(treeWidget);
    setWindowTitle(QStringLiteral("CUserDeviceTree"));
}

void CUserDeviceTree::ConnectSignalSource(QObject* source)
{
    if (!source)
        return;
    // The source is known only as a QObject, so the connections use signature strings. These are
    // checked at run time: a renamed signal or slot still compiles and merely fails to connect.
    // Calling this twice with one source would make every slot run twice per signal.
    connect(source, SIGNAL(sig_AddDevice(int)), this, SLOT(slot_AddDevice(int)));
    connect(source, SIGNAL(sig_DelDevice(int,int)), this, SLOT(slot_DelDevice(int,int)));
    connect(source, SIGNAL(sig_UpdateDevice(int)), this, SLOT(slot_UpDateDevice(int)));
    connect(source, SIGNAL(sig_DropDevice(int,int)), this, SLOT(slot_DropDevice(int,int)));
    connect(source, SIGNAL(sig_DelGroupOrg(int)), this, SLOT(slot_DelGroup(int)));
    connect(source, SIGNAL(sig_EditGroupOrg(int)), this, SLOT(slot_UpDateGroup(int)));
    connect(source, SIGNAL(sig_AddGroupOrg(int)), this, SLOT(slot_AddGroupOrg(int)));
    connect(source, SIGNAL(sig_DropGroup(int,int)), this, SLOT(slot_DropGroup(int,int)));
}

// ---- rights ----

bool CUserDeviceTree::HasRight(const QString& key, int which) const
{
    // The kind becomes a one-bit mask: kind 0 asks for 1 and kind 3 for 8. Any value of which
    // other than 1 selects m_checked.
    return menurights::Grants(which == 1 ? m_shown : m_checked, key, 1 << m_kind);
}

void CUserDeviceTree::InitTree(int kind, int mode, ChannelRightMap shown, ChannelRightMap checked)
{
    // A kind outside 0 to 4 falls back to 0, so 5 is treated as 0 and the shift in HasRight stays
    // small. Any mode other than CheckMode becomes display mode.
    m_kind = (kind >= 0 && kind <= 4) ? kind : 0;
    m_mode = mode == CheckMode ? CheckMode : DisplayMode;
    // The maps have to be in place before items are added, since slot_refreshChannel consults them
    // for each new channel.
    m_shown = shown;
    m_checked = checked;
    // clear deletes the items, so m_root has to be reset with it, or the next lookup would start
    // from freed memory.
    treeWidget->clear();
    m_root = nullptr;

    CConfigStore* store = CConfigStore::GetInstance();
    OrgRecord org;
    for (int r = store->FirstOrg(org); r != -1; r = store->NextOrg(org))
        AddOrgItem(org);

    // Ids first: adding reads the store again, which must not move its device cursor.
    QList<int> devices;
    // Each record handed out by the iteration is released once its id has been copied.
    for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
        devices.append(d->ID);
        d->Release();
    }
    for (int id : devices) {
        // A device whose record or organization can't be found is skipped, and the build goes on
        // with the next id.
        RecordRef dev(store->FindDeviceById(id));
        if (!dev)
            continue;
        OrgRecord devOrg;
        if (store->FindOrg(dev->OrgID, devOrg) != 0)
            continue;
        // An existing item is reused; OrgItemFor is needed only when the first loop left none for
        // this organization.
        QTreeWidgetItem* orgItem = FindOrgItem(m_root, devOrg.ID);
        if (!orgItem)
            orgItem = OrgItemFor(devOrg);
        if (orgItem)
            AddDeviceItem(orgItem, *dev.rec);
    }
    treeWidget->expandAll();
}

// Adds to out without clearing it, so trees of several kinds can write into one map. Channel 3 of
// device 17, checked in a tree of kind 2, gives the key 17:3 with the value 4.
void CUserDeviceTree::GetCheckedChannels(ChannelRightMap& out) const
{
    const QString bit = QString::number(1 << m_kind);
    for (QTreeWidgetItemIterator it(treeWidget); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        // Display-mode items have no check state and read as Unchecked, so such a tree contributes
        // nothing.
        if (Kind(item) != KindChannel || item->checkState(0) != Qt::Checked)
            continue;
        if (!item->data(0, Qt::CheckStateRole).isValid())
            continue;
        out.insert(QStringLiteral("%1:%2").arg(item->data(0, kDeviceRole).toInt()).arg(ItemId(item)), bit);
    }
}

// ---- items ----

QTreeWidgetItem* CUserDeviceTree::NewOrgItem(const OrgRecord& org) const
{
    const QString name = FixedText(org.OrgName, sizeof(org.OrgName));
    // The 0 is the item type, an int, not a null parent. The item is in no tree yet and belongs to
    // the caller.
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, name);
    item->setToolTip(0, name);
    item->setData(0, kIdRole, org.ID);
    item->setData(0, kKindRole, KindOrg);
    item->setIcon(0, CAppContext::GetInstance()->GetTreeIcon(0, 0));
    // Setting any state is what makes Qt draw a check box, so display mode leaves it unset.
    if (Checkable())
        item->setCheckState(0, Qt::Unchecked);
    return item;
}

QTreeWidgetItem* CUserDeviceTree::NewDeviceItem(const CDeviceRecord& device) const
{
    const QString text = DeviceText(device);
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setData(0, kIdRole, device.ID);
    item->setData(0, kKindRole, KindDevice);
    item->setIcon(0, CAppContext::GetInstance()->GetTreeIcon(orgtree::DeviceIconIndex(device), 0));
    if (Checkable())
        item->setCheckState(0, Qt::Unchecked);
    return item;
}


// Returns 0 when the organization has an item, whether found or new, and -1 when none could be
// made.
int CUserDeviceTree::AddOrgItem(const OrgRecord& org)
{
    return OrgItemFor(org) ? 0 : -1;
}

// The only place where m_root can become non-null. Items are created through the callback, so they
// get a check box according to the current mode.
QTreeWidgetItem* CUserDeviceTree::OrgItemFor(const OrgRecord& org)
{
    return orgtree::OrgItemFor(treeWidget, m_root, org, [this](const OrgRecord& o) { return NewOrgItem(o); });
}

QTreeWidgetItem* CUserDeviceTree::FindOrgItem(QTreeWidgetItem* start, int orgId) const
{
    return orgtree::FindOrgItem(start, orgId);
}

void CUserDeviceTree::AddDeviceItem(QTreeWidgetItem* orgItem, const CDeviceRecord& device)
{
    if (!orgItem)
        return;
    // The item is attached before its channels are filled in, so that UpdateParentCheck can climb
    // from a new channel through the device to the organizations. Deleting it later also detaches
    // it from its parent.
    QTreeWidgetItem* item = NewDeviceItem(device);
    orgItem->addChild(item);
    slot_refreshChannel(item);
    // A device none of whose channels is shown for this kind has no place in the tree.
    if (item->childCount() == 0)
        delete item;
}

QTreeWidgetItem* CUserDeviceTree::FindDeviceItem(int deviceId, int orgId) const
{
    return orgtree::FindDeviceItem(m_root, deviceId, orgId);
}

void CUserDeviceTree::RemoveItem(QTreeWidgetItem* item, bool deleteItem)
{
    if (!item)
        return;
    // Children are detached and deleted together with their subtrees in either case. The item
    // itself goes only when deleteItem is set, and never when it is m_root, which slot_DelGroup
    // handles separately.
    qDeleteAll(item->takeChildren());
    if (deleteItem && item != m_root)
        delete item;
}

// ---- check states ----

void CUserDeviceTree::SetChildrenCheck(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The state is passed down recursively until items without children are reached, so ticking an
    // organization ticks its devices and their channels.
    const Qt::CheckState state = item->checkState(0);
    for (int i = 0; i < item->childCount(); ++i) {
        item->child(i)->setCheckState(0, state);
        SetChildrenCheck(item->child(i));
    }
}

// Climbs one level per round. With siblings Checked, Checked and Unchecked, the parent first gets
// Checked, then the third child differs and it becomes PartiallyChecked. The parent must be
// settled before moving up, because the next round compares its state with its own siblings.
void CUserDeviceTree::UpdateParentCheck(QTreeWidgetItem* item)
{
    while (item && item->parent()) {
        QTreeWidgetItem* parent = item->parent();
        const Qt::CheckState state = item->checkState(0);
        parent->setCheckState(0, state);
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->checkState(0) != state) {
                parent->setCheckState(0, Qt::PartiallyChecked);
                break;
            }
        }
        item = parent;
    }
}

void CUserDeviceTree::onTreeItemCheckChange(QTreeWidgetItem* item, int column)
{
    if (!Checkable() || column != 0 || !item)
        return;
    SetChildrenCheck(item);
    UpdateParentCheck(item);
}

// ---- slots ----

void CUserDeviceTree::slot_refreshChannel(QTreeWidgetItem* deviceItem)
{
    if (!deviceItem)
        return;
    const int deviceId = ItemId(deviceItem);
    CConfigStore* store = CConfigStore::GetInstance();
    RecordRef dev(store->FindDeviceById(deviceId));
    if (!dev)
        return;
    const int total = dev->VideoChannels();

    // Channels are matched by their index: kept items keep their states, channels past the
    // count go, and granted channels without an item are added at their place.
    QList<QTreeWidgetItem*> kept;
    // takeChildren detaches the children first, so deleting some can't disturb the loop. Items
    // that stay are not tested against the rights again, which is how the operator's ticks survive
    // a refresh.
    for (QTreeWidgetItem* child : deviceItem->takeChildren()) {
        const int index = ItemId(child);
        if (Kind(child) == KindChannel && index >= 0 && index < total) {
            child->setData(0, kDeviceRole, deviceId);
            kept.append(child);
        } else {
            delete child;
        }
    }
    deviceItem->addChildren(kept);

    auto names = std::make_unique<KX_CHANNELNAME_CFG>();
    bool haveNames = false;
    // Names are read at most once per call and only when a channel has to be added. If the read
    // fails, ChannelText receives null instead of the names.
    bool namesRead = false;
    for (int i = 0; i < total; ++i) {
        int pos = 0;
        bool present = false;
        // Finds the insert position and relies on children being in ascending index order. With
        // channels 0, 2 and 5 present and i = 3, the scan stops at position 2, where 5 sits, and
        // the new item goes before it. If all indexes are lower, pos equals the child count and
        // the item is appended.
        for (; pos < deviceItem->childCount(); ++pos) {
            const int index = ItemId(deviceItem->child(pos));
            if (index == i)
                present = true;
            if (index >= i)
                break;
        }
        if (present)
            continue;
        const QString key = QStringLiteral("%1:%2").arg(deviceId).arg(i);
        if (!HasRight(key, 1))
            continue;
        if (!namesRead) {
            haveNames = store->GetChannelNames(deviceId, *names) == 0;
            namesRead = true;
        }
        auto* item = new QTreeWidgetItem(1);
        item->setText(0, orgtree::ChannelText(i, haveNames ? names.get() : nullptr));
        item->setData(0, kIdRole, i);
        item->setData(0, kDeviceRole, deviceId);
        item->setData(0, kKindRole, KindChannel);
        item->setIcon(0, CAppContext::GetInstance()->GetTreeIcon(2, 1));
        deviceItem->insertChild(pos, item);
        // Done after insertChild, since the item needs its parent for the new state to reach the
        // device and its organizations.
        if (Checkable()) {
            item->setCheckState(0, HasRight(key, 2) ? Qt::Checked : Qt::Unchecked);
            SetChildrenCheck(item);
            UpdateParentCheck(item);
        }
    }
}

void CUserDeviceTree::slot_AddDevice(int deviceId)
{
    CConfigStore* store = CConfigStore::GetInstance();
    RecordRef dev(store->FindDeviceById(deviceId));
    if (!dev)
        return;
    // A repeated signal for a device already in the tree adds no second item.
    if (FindDeviceItem(deviceId, dev->OrgID))
        return;
    OrgRecord org;
    if (store->FindOrg(dev->OrgID, org) != 0)
        return;
    if (QTreeWidgetItem* orgItem = OrgItemFor(org))
        AddDeviceItem(orgItem, *dev.rec);
}

void CUserDeviceTree::slot_DelDevice(int deviceId, int orgId)
{
    // Works from the ids in the signal alone, so the store need not hold the device any more.
    RemoveItem(FindDeviceItem(deviceId, orgId), true);
}

void CUserDeviceTree::slot_UpDateDevice(int deviceId)
{
    RecordRef dev(CConfigStore::GetInstance()->FindDeviceById(deviceId));
    if (!dev)
        return;
    QTreeWidgetItem* item = FindDeviceItem(deviceId, dev->OrgID);
    if (!item)
        return;
    const QString text = DeviceText(*dev.rec);
    // The text is written only when it differs; the channels are refreshed either way, because
    // their number may have changed.
    if (text != item->text(0)) {
        item->setText(0, text);
        item->setToolTip(0, text);
    }
    slot_refreshChannel(item);
}

void CUserDeviceTree::slot_DropDevice(int deviceId, int orgId)
{
    // The item is looked up under the organization in the store record, while orgId names the
    // destination.
    RecordRef dev(CConfigStore::GetInstance()->FindDeviceById(deviceId));
    if (dev)
        orgtree::MoveUnder(FindDeviceItem(deviceId, dev->OrgID), FindOrgItem(m_root, orgId));
}

void CUserDeviceTree::slot_DelGroup(int orgId)
{
    QTreeWidgetItem* item = FindOrgItem(m_root, orgId);
    if (!item)
        return;
    if (item == m_root) {
        // The root's organization stays in the store; the tree shows nothing until the next
        // build. The item is freed here rather than left without an owner.
        RemoveItem(item, false);
        // RemoveItem has only emptied the root, because it never deletes m_root. Taking the item
        // out of the tree returns it to this code, which deletes it; m_root is then cleared so
        // that later slots don't follow it.
        delete treeWidget->takeTopLevelItem(treeWidget->indexOfTopLevelItem(item));
        m_root = nullptr;
        return;
    }
    RemoveItem(item, true);
}

void CUserDeviceTree::slot_UpDateGroup(int orgId)
{
    orgtree::RenameOrgItem(FindOrgItem(m_root, orgId), orgId);
}

void CUserDeviceTree::slot_AddGroupOrg(int orgId)
{
    // An organization the store doesn't know is ignored.
    OrgRecord org;
    if (CConfigStore::GetInstance()->FindOrg(orgId, org) == 0)
        AddOrgItem(org);
}

void CUserDeviceTree::slot_DropGroup(int orgId, int parentId)
{
    // Both lookups start at the root, and the group moves to the item of parentId.
    orgtree::MoveUnder(FindOrgItem(m_root, orgId), FindOrgItem(m_root, parentId));
}

/*
 * Builds a tree of organizations, devices and channels from the configuration store, then changes
 * it one item at a time as the main window's signals arrive. The searching, creating and moving of
 * organization items is done by the orgtree helpers, with this class supplying the item makers and
 * rootItem, where lookups start. Items carry their identity in data roles, so each slot finds its
 * item afresh from an id and does nothing when the item is missing. The value of mode decides how
 * slot_refreshChannel fills a device and whether slot_AddDevice calls it. Selection and double
 * clicks leave as signals carrying ids, not item pointers.
 */
#include "widgets/LoginDeviceTree.h"

#include "adapters/common/ZelkApi.h"
#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LineEdits.h"
#include "widgets/MainWindowLink.h"
#include "widgets/OrgTreeItems.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

using RecordRef = CDeviceRecordRef;
using orgtree::DeviceText;
using orgtree::FixedText;
using orgtree::ItemId;
using orgtree::Kind;

// Looks up a run-time string in this class's translation context. Qt returns the source text when
// there is no translation, so names from the store pass through unchanged.
QString TreeTr(const QString& text)
{
    // The array owns the bytes that constData() points to, so it has to outlive the translate
    // call.
    const QByteArray utf8 = text.toUtf8();
    return QCoreApplication::translate("CLoginDeviceTree", utf8.constData());
}

} // namespace

CLoginDeviceTree::CLoginDeviceTree(QWidget* parent, int treeMode)
    : QWidget(parent)
{
    // The widgets must exist before the lines below use them, and mode must be set before
    // LoadDevices, because slot_AddDevice reads it to decide whether to build channels.
    SetupUi();
    mode = treeMode;
    lineSearch->SetTree(treeWidget);
    treeWidget->header()->hide();
    // A null root tells the first self-parented organization that it may become the root.
    rootItem = nullptr;
    treeWidget->DisableDrop();
    treeWidget->dragTag = QStringLiteral("2");
    LoadOrgs();
    LoadDevices();

    // Connected after loading, so filling the tree does not emit selection signals to the owner.
    connect(treeWidget, &QTreeWidget::currentItemChanged, this, &CLoginDeviceTree::slot_currentItemChanged);
    connect(treeWidget, &QTreeWidget::itemDoubleClicked, this, &CLoginDeviceTree::slot_itemDoubleClicked);
    if (QObject* source = MainWindowSignalSource())
        ConnectSignalSource(source);
}

// Creates an outer layout holding TreeWnd, whose own layout stacks the search line over the tree.
// Every widget and layout gets a parent here, so Qt deletes them together with this widget.
void CLoginDeviceTree::SetupUi()
{
    setObjectName(QStringLiteral("CLoginDeviceTree"));
    resize(212, 386);
    verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    TreeWnd = new QWidget(this);
    TreeWnd->setObjectName(QStringLiteral("TreeWnd"));
    verticalLayout = new QVBoxLayout(TreeWnd);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(1, 9, 1, 1);
    lineSearch = new CSearchEdit(TreeWnd);
    lineSearch->setObjectName(QStringLiteral("lineSearch"));
    lineSearch->setMinimumSize(0, 23);
    verticalLayout->addWidget(lineSearch);
    treeWidget = new CDeviceTreeWidget(TreeWnd);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->headerItem()->setText(0, QStringLiteral("1"));
    treeWidget->setHeaderHidden(true);
    verticalLayout->addWidget(treeWidget);
    verticalLayout_2->addWidget(TreeWnd);
    setWindowTitle(QCoreApplication::translate("CLoginDeviceTree", "CLoginDeviceTree"));
}

void CLoginDeviceTree::ConnectSignalSource(QObject* source)
{
    if (!source)
        return;
    // These connections are matched by text at run time: a changed slot name or parameter list
    // still compiles, but the connection then fails with just a warning. Logout and deletion share
    // one slot, since both take the device out of the tree. A repeated call with the same source
    // would run each slot twice per signal.
    connect(source, SIGNAL(sig_LoginDevice(int)), this, SLOT(slot_AddDevice(int)));
    connect(source, SIGNAL(sig_LogoutDevice(int,int)), this, SLOT(slot_DelDevice(int,int)));
    connect(source, SIGNAL(sig_DelDevice(int,int)), this, SLOT(slot_DelDevice(int,int)));
    connect(source, SIGNAL(sig_UpdateDevice(int)), this, SLOT(slot_UpDateDevice(int)));
    connect(source, SIGNAL(sig_DropDevice(int,int)), this, SLOT(slot_DropDevice(int,int)));
    connect(source, SIGNAL(sig_DelGroupOrg(int)), this, SLOT(slot_DelGroup(int)));
    connect(source, SIGNAL(sig_EditGroupOrg(int)), this, SLOT(slot_UpDateGroup(int)));
    connect(source, SIGNAL(sig_AddGroupOrg(int)), this, SLOT(slot_AddGroupOrg(int)));
    connect(source, SIGNAL(sig_DropGroup(int,int)), this, SLOT(slot_DropGroup(int,int)));
}

void CLoginDeviceTree::SetDragEnable(bool enable)
{
    treeWidget->SetDragAllow(enable);
}

// An unknown device, or one without an item, leaves the selection as it was. A real change of
// selection also runs slot_currentItemChanged, so listeners hear of it as if the user had clicked.
void CLoginDeviceTree::SetCurrentDevice(int deviceId)
{
    RecordRef dev(CConfigStore::GetInstance()->FindDeviceById(deviceId));
    if (!dev)
        return;
    if (QTreeWidgetItem* item = FindDeviceItem(deviceId, dev->OrgID))
        treeWidget->setCurrentItem(item);
}

// ---- loading ----

void CLoginDeviceTree::LoadOrgs()
{
    // The order of the records does not matter: AddOrg creates missing ancestors first, and a
    // parent met later in the loop is found as already present.
    CConfigStore* store = CConfigStore::GetInstance();
    OrgRecord org;
    for (int r = store->FirstOrg(org); r != -1; r = store->NextOrg(org))
        AddOrg(org);
}

void CLoginDeviceTree::LoadDevices()
{
    for (int id : CConfigStore::GetInstance()->LoggedInDeviceIds())
        slot_AddDevice(id);
}

// ---- items ----

QTreeWidgetItem* CLoginDeviceTree::NewOrgItem(const OrgRecord& org) const
{
    // The returned item belongs to no tree yet; the caller must attach it. The label is the
    // translated name, while the tooltip shows the stored one.
    const QString name = FixedText(org.OrgName, sizeof(org.OrgName));
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, TreeTr(name));
    item->setToolTip(0, name);
    item->setData(0, kIdRole, QVariant::fromValue<qlonglong>(org.ID));
    item->setData(0, kKindRole, KindOrg);
    item->setIcon(0, CAppContext::GetInstance()->GetTreeIcon(0, 0));
    return item;
}

QTreeWidgetItem* CLoginDeviceTree::NewDeviceItem(const CDeviceRecord& device) const
{
    const QString text = DeviceText(device);
    auto* item = new QTreeWidgetItem(0);
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setData(0, kIdRole, device.ID);
    item->setData(0, kKindRole, KindDevice);
    item->setIcon(0, CAppContext::GetInstance()->GetTreeIcon(orgtree::DeviceIconIndex(device), 0));
    return item;
}

QTreeWidgetItem* CLoginDeviceTree::NewChannelItem(int deviceId, int index, const QString& text) const
{
    // The id role holds the zero-based channel index here, not a device id; the device is kept
    // under its own role so that a selected channel can be reported without asking its parent.
    auto* item = new QTreeWidgetItem(1);
    item->setText(0, text);
    item->setData(0, kIdRole, index);
    item->setData(0, kDeviceRole, deviceId);
    item->setData(0, kKindRole, KindChannel);
    item->setIcon(0, CAppContext::GetInstance()->GetTreeIcon(2, 1));
    return item;
}

QTreeWidgetItem* CLoginDeviceTree::NewAlarmInItem(int deviceId, int index) const
{
    auto* item = new QTreeWidgetItem(1);
    // The label counts from one and the stored index from zero: index 0 is shown with the number
    // 1.
    item->setText(0, TranslateText(QStringLiteral("Alarm Channel")) + QString::number(index + 1));
    item->setData(0, kIdRole, index);
    item->setData(0, kDeviceRole, deviceId);
    item->setData(0, kKindRole, KindAlarmIn);
    item->setIcon(0, CAppContext::GetInstance()->GetTreeIcon(4, 0));
    return item;
}

QTreeWidgetItem* CLoginDeviceTree::FindOrgItem(int orgId) const
{
    return orgtree::FindOrgItem(rootItem, orgId);
}

QTreeWidgetItem* CLoginDeviceTree::FindDeviceItem(int deviceId, int fallbackOrgId) const
{
    return orgtree::FindDeviceItem(rootItem, deviceId, fallbackOrgId);
}

QTreeWidgetItem* CLoginDeviceTree::AddOrg(const OrgRecord& org)
{
    // rootItem goes in by reference and is set when the root organization is created. The result
    // is null when the chain of parents cannot be completed.
    return orgtree::OrgItemFor(treeWidget, rootItem, org, [this](const OrgRecord& o) { return NewOrgItem(o); });
}


// ---- slots ----

void CLoginDeviceTree::slot_refreshChannel(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The item must be a device item, since its id role is read as a device id. On a channel the
    // same role would give an index.
    const int deviceId = item->data(0, kIdRole).toInt();
    CConfigStore* store = CConfigStore::GetInstance();
    RecordRef dev(store->FindDeviceById(deviceId));
    if (!dev)
        return;
    const int total = dev->VideoChannels();
    auto names = std::make_unique<KX_CHANNELNAME_CFG>();
    // When the names cannot be had, ChannelText gets null and falls back to numbered labels.
    const bool haveNames = store->GetChannelNames(deviceId, *names) == 0;

    if (mode == 1) {
        // Existing children mean the device was already filled, so a later update changes neither
        // their number nor their names.
        if (item->childCount() > 0)
            return;
        for (int i = 0; i < total; ++i)
            item->addChild(NewChannelItem(deviceId, i, orgtree::ChannelText(i, haveNames ? names.get() : nullptr)));
        const int alarms = dev->AlarmInputs();
        for (int i = 0; i < alarms; ++i)
            item->addChild(NewAlarmInItem(deviceId, i));
        return;
    }

    // Reuses the present items by position and corrects the count. With 4 children and 6 channels,
    // the 4 go back and indexes 4 and 5 are created; with 6 children and 4 channels, the last two
    // are deleted. Reused items keep their text and index.
    QList<QTreeWidgetItem*> old = item->takeChildren();
    const int kept = qMin(total, old.size());
    for (int i = 0; i < kept; ++i) {
        old[i]->setData(0, kDeviceRole, deviceId);
        old[i]->setData(0, kKindRole, KindChannel);
        item->addChild(old[i]);
    }
    // takeChildren handed over ownership, so items that are not put back must be deleted here.
    for (int i = kept; i < old.size(); ++i)
        delete old[i];
    if (old.size() >= total)
        return;
    for (int i = kept; i < total; ++i)
        item->addChild(NewChannelItem(deviceId, i, orgtree::ChannelText(i, haveNames ? names.get() : nullptr)));
}

void CLoginDeviceTree::slot_AddDevice(int deviceId)
{
    CConfigStore* store = CConfigStore::GetInstance();
    RecordRef dev(store->FindDeviceById(deviceId));
    if (!dev)
        return;
    // A repeated login signal for a device already shown must not add a second item.
    if (FindDeviceItem(deviceId, dev->OrgID))
        return;
    OrgRecord org;
    if (store->FindOrg(dev->OrgID, org) != 0)
        return;
    // Without a complete chain up to the root the device has no place in the tree.
    QTreeWidgetItem* orgItem = AddOrg(org);
    if (!orgItem)
        return;
    QTreeWidgetItem* item = NewDeviceItem(*dev.rec);
    orgItem->addChild(item);
    // In mode 2 the device stays without children until slot_UpDateDevice refreshes it.
    if (mode != 2)
        slot_refreshChannel(item);
}

// Removes the children depth first, then the item itself if deleteItem is set. The root is emptied
// but never deleted here, so rootItem stays valid.
void CLoginDeviceTree::RemoveItem(QTreeWidgetItem* item, bool deleteItem)
{
    if (!item)
        return;
    // Deleting an item takes it out of its parent, so the next child moves to position 0 and the
    // loop ends when none is left.
    while (item->childCount() > 0)
        RemoveItem(item->child(0), true);
    if (!deleteItem || item == rootItem)
        return;
    // Selecting the root first makes slot_currentItemChanged emit sig_disable, instead of letting
    // Qt choose a neighbouring item while the current one is destroyed.
    if (mode == 2 && treeWidget->currentItem() == item && rootItem)
        treeWidget->setCurrentItem(rootItem);
    delete item;
}

void CLoginDeviceTree::slot_DelDevice(int deviceId, int orgId)
{
    // orgId matters just when the store no longer has the device; otherwise the record's own
    // organization is searched. A missing item arrives as null, which RemoveItem ignores.
    RemoveItem(FindDeviceItem(deviceId, orgId), true);
}

void CLoginDeviceTree::slot_UpDateDevice(int deviceId)
{
    RecordRef dev(CConfigStore::GetInstance()->FindDeviceById(deviceId));
    if (!dev)
        return;
    // The search covers the organization named in the record, so the item is found only while it
    // still hangs there.
    QTreeWidgetItem* item = FindDeviceItem(deviceId, dev->OrgID);
    if (!item)
        return;
    const QString text = TreeTr(DeviceText(*dev.rec));
    if (text != item->text(0)) {
        item->setText(0, text);
        item->setToolTip(0, text);
    }
    // Runs in every mode, so in mode 2 this is where a device first gets its channels.
    slot_refreshChannel(item);
}

void CLoginDeviceTree::slot_DropDevice(int deviceId, int orgId)
{
    RecordRef dev(CConfigStore::GetInstance()->FindDeviceById(deviceId));
    // The record must still name the old organization at this point, because that is where the
    // item is looked for. MoveUnder ignores a missing item or target.
    if (dev)
        orgtree::MoveUnder(FindDeviceItem(deviceId, dev->OrgID), FindOrgItem(orgId));
}

void CLoginDeviceTree::slot_DelGroup(int orgId)
{
    QTreeWidgetItem* item = FindOrgItem(orgId);
    if (!item)
        return;
    // The root stays in the tree: only what hangs below it goes.
    if (item != rootItem && !item->parent())
        treeWidget->takeTopLevelItem(treeWidget->indexOfTopLevelItem(item));
    // Suborganizations and devices below go with the item; the store is not touched.
    RemoveItem(item, true);
}

void CLoginDeviceTree::slot_UpDateGroup(int orgId)
{
    orgtree::RenameOrgItem(FindOrgItem(orgId), orgId);
}

void CLoginDeviceTree::slot_AddGroupOrg(int orgId)
{
    OrgRecord org;
    // Repeating the signal is harmless, as AddOrg returns the item that already exists.
    if (CConfigStore::GetInstance()->FindOrg(orgId, org) == 0)
        AddOrg(org);
}

void CLoginDeviceTree::slot_DropGroup(int nchildID, int nfatherID)
{
    // The whole subtree moves along. MoveUnder refuses the root, which has no parent, and a target
    // inside the moved branch.
    orgtree::MoveUnder(FindOrgItem(nchildID), FindOrgItem(nfatherID));
}

void CLoginDeviceTree::slot_currentItemChanged(QTreeWidgetItem*, QTreeWidgetItem*)
{
    // The third signal argument tells the kind: 0 for a video channel, 1 for an alarm input, 2 for
    // a device, whose index is then 0. Selecting the third channel of device 7 emits (7, 2, 0).
    // Organizations and an empty selection, for which Kind gives -1, end in sig_disable.
    QTreeWidgetItem* item = treeWidget->currentItem();
    switch (Kind(item)) {
    case KindChannel:
        emit sig_currentCHNNL(item->data(0, kDeviceRole).toInt(), item->data(0, kIdRole).toInt(), 0);
        break;
    case KindAlarmIn:
        emit sig_currentCHNNL(item->data(0, kDeviceRole).toInt(), item->data(0, kIdRole).toInt(), 1);
        break;
    case KindDevice:
        emit sig_currentCHNNL(item->data(0, kIdRole).toInt(), 0, 2);
        break;
    default:
        emit sig_disable();
        break;
    }
}

void CLoginDeviceTree::slot_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    // Double clicks on organizations, devices and alarm inputs emit nothing.
    if (item && item->data(column, kKindRole).toInt() == KindChannel && item->data(column, kKindRole).isValid())
        emit sig_ChannelDouble(item->data(column, kDeviceRole).toInt(), item->data(column, kIdRole).toInt());
}

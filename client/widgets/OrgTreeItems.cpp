/*
 * Helpers for trees whose items store an id and a kind in data roles. Lookups walk down from the
 * root through organization items, and a device is then sought among the direct children of its
 * organization. Creation works the other way, climbing the store's parent ids until it meets an
 * existing item or the root record, then adding items on the way back.
 */
#include "widgets/OrgTreeItems.h"

#include "adapters/common/ZelkApi.h"
#include "core/InitLanguage.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <QList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstring>

namespace orgtree {

namespace {
// Organizations nest this deep at most; a deeper chain is a loop in the records.
constexpr int kMaxOrgDepth = 256;
} // namespace

QString FixedText(const char* text, size_t size)
{
    // strnlen stops at the field's end, so a name that fills the whole array without a terminating
    // zero is not read past it.
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, size)));
}

QString DeviceText(const CDeviceRecord& d)
{
    const QString name = FixedText(d.DevName, sizeof(d.DevName));
    // A device without a name is shown by its address.
    return name.isEmpty() ? FixedText(d.Adress, sizeof(d.Adress)) : name;
}

int DeviceIconIndex(const CDeviceRecord& device)
{
    const bool camera = device.DevType == 2 || device.DevType == 3 || device.DevType == 9;
    return camera ? 3 : 1;
}

QString ChannelText(int index, const KX_CHANNELNAME_CFG* names)
{
    // The name table is used for indexes 0 to 63. Index 64, or a missing table, gives the
    // translated word and the number from one, as in "Channel65".
    if (names && index >= 0 && index < 64)
        return FixedText(names->Slot[index].Name, sizeof(names->Slot[index].Name));
    return QStringLiteral("%1%2").arg(TranslateText(QStringLiteral("Channel"))).arg(index + 1);
}

int Kind(const QTreeWidgetItem* item)
{
    if (!item)
        return -1;
    const QVariant v = item->data(0, kKindRole);
    // An unset role would convert to 0, which the login tree uses for organizations, so it is
    // reported as -1 instead.
    return v.isValid() ? v.toInt() : -1;
}

int ItemId(const QTreeWidgetItem* item)
{
    return item->data(0, kIdRole).toInt();
}

QTreeWidgetItem* FindOrgItem(QTreeWidgetItem* start, int orgId)
{
    if (!start)
        return nullptr;
    QList<QTreeWidgetItem*> stack{start};
    while (!stack.isEmpty()) {
        QTreeWidgetItem* item = stack.takeLast();
        // Devices are skipped along with everything below them, so channels are never visited.
        if (Kind(item) != kOrgKind)
            continue;
        if (ItemId(item) == orgId)
            return item;
        // Pushed in reverse so that the children are taken from the stack in display order.
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.append(item->child(i));
    }
    return nullptr;
}

QTreeWidgetItem* FindDeviceItem(QTreeWidgetItem* root, int deviceId, int fallbackOrgId)
{
    int orgId = fallbackOrgId;
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(deviceId));
        // The store's record wins; the caller's organization serves when the device is no longer
        // there.
        if (dev)
            orgId = dev->OrgID;
    }
    QTreeWidgetItem* org = FindOrgItem(root, orgId);
    if (!org)
        return nullptr;
    for (int i = 0; i < org->childCount(); ++i) {
        QTreeWidgetItem* child = org->child(i);
        // A suborganization can carry the same number as a device, so the kind is compared too.
        if (Kind(child) == kDeviceKind && ItemId(child) == deviceId)
            return child;
    }
    return nullptr;
}

namespace {

QTreeWidgetItem* OrgItemAt(QTreeWidget* tree, QTreeWidgetItem*& root, const OrgRecord& org, int depth,
                           const std::function<QTreeWidgetItem*(const OrgRecord&)>& makeItem)
{
    // With 9 under 5 under root 1 and an empty tree, a call for 9 recurses to 5 and 1, then
    // creates 1, 5 and 9 in that order.
    if (QTreeWidgetItem* existing = FindOrgItem(root, org.ID))
        return existing;
    if (org.OrgID == org.ID) {
        // One root: a second one would replace the first as the start of every search.
        if (root)
            return nullptr;
        QTreeWidgetItem* item = makeItem(org);
        tree->addTopLevelItem(item);
        root = item;
        return item;
    }
    // Records that name each other as parents never reach a root, so the depth limit ends the
    // recursion.
    if (depth >= kMaxOrgDepth)
        return nullptr;
    OrgRecord parentOrg;
    if (CConfigStore::GetInstance()->FindOrg(org.OrgID, parentOrg) != 0)
        return nullptr;
    QTreeWidgetItem* parentItem = OrgItemAt(tree, root, parentOrg, depth + 1, makeItem);
    if (!parentItem)
        return nullptr;
    // Created after the parent is certain, so a broken chain leaves no unattached item.
    QTreeWidgetItem* item = makeItem(org);
    parentItem->addChild(item);
    return item;
}

} // namespace

QTreeWidgetItem* OrgItemFor(QTreeWidget* tree, QTreeWidgetItem*& root, const OrgRecord& org,
                            const std::function<QTreeWidgetItem*(const OrgRecord&)>& makeItem)
{
    return OrgItemAt(tree, root, org, 0, makeItem);
}

void RenameOrgItem(QTreeWidgetItem* item, int orgId)
{
    OrgRecord org;
    if (item && CConfigStore::GetInstance()->FindOrg(orgId, org) == 0)
        item->setText(0, FixedText(org.OrgName, sizeof(org.OrgName)));
}

bool MoveUnder(QTreeWidgetItem* item, QTreeWidgetItem* target)
{
    if (!item || !target || !item->parent())
        return false;
    // Under itself or one of its own descendants the items would form a loop.
    for (QTreeWidgetItem* p = target; p; p = p->parent()) {
        if (p == item)
            return false;
    }
    // removeChild detaches without deleting, so the item keeps its subtree and becomes the
    // target's last child.
    item->parent()->removeChild(item);
    target->addChild(item);
    return true;
}

} // namespace orgtree

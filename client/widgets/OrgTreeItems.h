#pragma once
// What the organization trees (the logged-in device tree, the rights tree) share: texts of store
// records, finding organization and device items by id, building the chain of organization items
// up to the single root, and moving an item without making a loop. Items carry their id under
// role 33 and their kind (0 organization, 1 device, 2 channel, ...) under role 35.

#include <QString>

#include <cstddef>
#include <functional>

class CDeviceRecord;
class QTreeWidget;
class QTreeWidgetItem;
struct OrgRecord;
struct KX_CHANNELNAME_CFG;

namespace orgtree {

constexpr int kIdRole = 33;
constexpr int kKindRole = 35;
constexpr int kOrgKind = 0;
constexpr int kDeviceKind = 1;

// A fixed-size text field of a record, up to its first zero.
QString FixedText(const char* text, size_t size);
// A device's name, or its address when it has none.
QString DeviceText(const CDeviceRecord& device);
// Tree icon index of a device: cameras have their own.
int DeviceIconIndex(const CDeviceRecord& device);
// A channel's stored name, or "Channel" and its number when names are missing (slots 0 to 63).
QString ChannelText(int index, const KX_CHANNELNAME_CFG* names);

// The item's kind, or -1 for none.
int Kind(const QTreeWidgetItem* item);
int ItemId(const QTreeWidgetItem* item);

// Depth first from start, descending only into organization items.
QTreeWidgetItem* FindOrgItem(QTreeWidgetItem* start, int orgId);
// The device's item under its organization (the store's, else fallbackOrgId).
QTreeWidgetItem* FindDeviceItem(QTreeWidgetItem* root, int deviceId, int fallbackOrgId);

// The item of org, made with makeItem together with any missing parents up to the root. A second
// root, a broken chain or one deeper than organizations nest (a loop in the records) gives null.
QTreeWidgetItem* OrgItemFor(QTreeWidget* tree, QTreeWidgetItem*& root, const OrgRecord& org,
                            const std::function<QTreeWidgetItem*(const OrgRecord&)>& makeItem);

// Shows the organization's stored name on its item; nothing when either is missing.
void RenameOrgItem(QTreeWidgetItem* item, int orgId);

// Moves item under target unless target is the item or below it; false when nothing moved.
bool MoveUnder(QTreeWidgetItem* item, QTreeWidgetItem* target);

} // namespace orgtree

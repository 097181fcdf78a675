#pragma once
// Channel rights of one right kind (Preview, Playback, Backup, PTZ, E_focus) as a tree of
// organizations, devices and channels from the configuration store, under a search line.
// Display mode shows the granted channels; check-box mode lets the operator tick them.
// The tree follows the main window's device and organization signals between builds.

#include "store/XMLRoleInfo.h"

#include <QWidget>

class CDeviceRecord;
class CSearchEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
struct OrgRecord;

class CUserDeviceTree : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIdRole = 33;       // organization or device id; channel index
    static constexpr int kDeviceRole = 34;   // device id of a channel
    static constexpr int kKindRole = 35;     // 0 organization, 1 device, 2 channel
    enum ItemKind { KindOrg = 0, KindDevice = 1, KindChannel = 2 };
    enum Mode { DisplayMode = 0, CheckMode = 1 };

    explicit CUserDeviceTree(QWidget* parent = nullptr);
    ~CUserDeviceTree() override;

    // Connects the eight device and organization signals of a main window (MainWindowLink.h);
    // the constructor does it with the registered one.
    void ConnectSignalSource(QObject* source);

    void InitTree(int kind, int mode, ChannelRightMap shown, ChannelRightMap checked);
    // One entry per checked channel: key -> the kind's bit. Hidden items count.
    void GetCheckedChannels(ChannelRightMap& out) const;
    // which 1: the shown-rights map; otherwise the checked-rights map.
    bool HasRight(const QString& key, int which) const;

    int RightKind() const { return m_kind; }
    int TreeMode() const { return m_mode; }
    QTreeWidget* Tree() const { return treeWidget; }
    CSearchEdit* SearchLine() const { return lineSearch; }
    QTreeWidgetItem* RootItem() const { return m_root; }

    int AddOrgItem(const OrgRecord& org);
    QTreeWidgetItem* FindOrgItem(QTreeWidgetItem* start, int orgId) const;
    void AddDeviceItem(QTreeWidgetItem* orgItem, const CDeviceRecord& device);
    QTreeWidgetItem* FindDeviceItem(int deviceId, int orgId) const;
    void RemoveItem(QTreeWidgetItem* item, bool deleteItem);
    void SetChildrenCheck(QTreeWidgetItem* item);
    void UpdateParentCheck(QTreeWidgetItem* item);

public slots:
    void slot_refreshChannel(QTreeWidgetItem* deviceItem);
    void onTreeItemCheckChange(QTreeWidgetItem* item, int column);
    void slot_AddDevice(int deviceId);
    void slot_DelDevice(int deviceId, int orgId);
    void slot_UpDateDevice(int deviceId);
    void slot_DropDevice(int deviceId, int orgId);
    void slot_DelGroup(int orgId);
    void slot_UpDateGroup(int orgId);
    void slot_AddGroupOrg(int orgId);
    void slot_DropGroup(int orgId, int parentId);

private:
    void SetupUi();
    QTreeWidgetItem* OrgItemFor(const OrgRecord& org);
    QTreeWidgetItem* NewOrgItem(const OrgRecord& org) const;
    QTreeWidgetItem* NewDeviceItem(const CDeviceRecord& device) const;
    bool Checkable() const { return m_mode == CheckMode; }

    QVBoxLayout* verticalLayout = nullptr;
    CSearchEdit* lineSearch = nullptr;
    QTreeWidget* treeWidget = nullptr;
    // Slots that run before the first build use display mode and the Preview kind.
    int m_kind = 0;
    int m_mode = DisplayMode;
    QTreeWidgetItem* m_root = nullptr;
    ChannelRightMap m_shown;
    ChannelRightMap m_checked;
};

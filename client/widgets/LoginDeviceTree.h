#pragma once
// The organizations and the logged-in devices with their video channels (and, in mode 1,
// alarm inputs), above a search line. Filled from the configuration store when built, then
// kept in step by the main window's device and organization signals. Items are found by id
// (role 33 with the kind under role 35); no store record keeps an item pointer.
//
// Modes: 0 channels rebuilt on demand, 1 channels and alarm inputs built once, 2 devices only
// until an update.

#include <QWidget>

class CDeviceRecord;
class CDeviceTreeWidget;
class CSearchEdit;
class QTreeWidgetItem;
class QVBoxLayout;
struct OrgRecord;

class CLoginDeviceTree : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIdRole = 33;
    static constexpr int kDeviceRole = 34;
    static constexpr int kKindRole = 35;
    enum ItemKind { KindOrg = 0, KindDevice = 1, KindChannel = 2, KindAlarmIn = 3 };

    CLoginDeviceTree(QWidget* parent, int mode);

    void SetDragEnable(bool enable);
    void SetCurrentDevice(int deviceId);

    // Connects the slots to a source of the main window's signals (see MainWindowLink.h);
    // the constructor does it with the registered main window when there is one.
    void ConnectSignalSource(QObject* source);

    int Mode() const { return mode; }
    CDeviceTreeWidget* Tree() const { return treeWidget; }
    CSearchEdit* SearchLine() const { return lineSearch; }
    QTreeWidgetItem* RootItem() const { return rootItem; }
    QTreeWidgetItem* FindOrgItem(int orgId) const;
    QTreeWidgetItem* FindDeviceItem(int deviceId, int fallbackOrgId) const;

signals:
    void sig_currentCHNNL(int deviceId, int index, int code);
    void sig_ChannelDouble(int deviceId, int channel);
    void sig_disable();

public slots:
    void slot_refreshChannel(QTreeWidgetItem* item);
    void slot_AddDevice(int deviceId);
    void slot_DelDevice(int deviceId, int orgId);
    void slot_UpDateDevice(int deviceId);
    void slot_DropDevice(int deviceId, int orgId);
    void slot_DelGroup(int orgId);
    void slot_UpDateGroup(int orgId);
    void slot_AddGroupOrg(int orgId);
    void slot_DropGroup(int nchildID, int nfatherID);
    void slot_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void slot_itemDoubleClicked(QTreeWidgetItem* item, int column);

private:
    void SetupUi();
    void LoadOrgs();
    void LoadDevices();
    QTreeWidgetItem* AddOrg(const OrgRecord& org);
    QTreeWidgetItem* NewOrgItem(const OrgRecord& org) const;
    QTreeWidgetItem* NewDeviceItem(const CDeviceRecord& device) const;
    QTreeWidgetItem* NewChannelItem(int deviceId, int index, const QString& text) const;
    QTreeWidgetItem* NewAlarmInItem(int deviceId, int index) const;
    void RemoveItem(QTreeWidgetItem* item, bool deleteItem);

    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* TreeWnd = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    CSearchEdit* lineSearch = nullptr;
    CDeviceTreeWidget* treeWidget = nullptr;
    QTreeWidgetItem* rootItem = nullptr;
    int mode = 0;
};

#pragma once
// Left-hand panel of a live view page: a search line over the tree of organizations, their
// devices and the devices' channels and alarm outputs. It mirrors the configuration store,
// follows the main window's device and organization signals, filters by the user's rights and
// opens video into the page's windows. Every page finds its own items by searching its own tree;
// no tree item is kept in the store, so closing one page never leaves another page's items
// behind. GUI thread only.

#include <QModelIndex>
#include <QTreeWidgetItem>
#include <QWidget>

#include <cstdint>

#include "logic/LogicMsg.h"

class CChannelNameWidget;
class CDeviceTreeWidget;
class CSearchEdit;
class QAction;
class QMenu;
class QFrame;
class QHBoxLayout;
class QTreeWidgetItem;
class QVBoxLayout;

// What a tree item stands for; the item keeps its address under role 33 (first field: kind).
struct OrgTreeNode
{
    int32_t kind = 0;         // 0 organization, 4 other organization type, 1 device, 2 channel, 3 alarm output
    int32_t id = 0;           // organization id or device id
    int32_t channel = 0;      // channel or alarm output number
    int32_t outputState = 0;  // alarm output: 1 on, 0 off
    QTreeWidgetItem* item = nullptr;
};

class COrganizationswnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNodeRole = 33;
    static constexpr int kIconKindRole = 34;

    COrganizationswnd(int page, QWidget* parent = nullptr);
    ~COrganizationswnd() override;

    int Page() const { return m_nPage; }
    CDeviceTreeWidget* Tree() const { return Devicetree; }
    QTreeWidgetItem* RootItem() const { return m_pRootItem; }

    static OrgTreeNode* NodeOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* FindOrgItem(QTreeWidgetItem* start, int orgId) const;
    QTreeWidgetItem* FindDeviceItem(int devId, int orgId) const;
    // This panel's item of a device (found through the device's organization); null when none.
    QTreeWidgetItem* DeviceItem(int devId) const;
    static bool HasRight(const QString& key, bool isDevice);
    static bool IsAncestor(const QTreeWidgetItem* a, const QTreeWidgetItem* b);

    // Opens one node into a window of this page (double click: the active window; drop: the
    // drop window).
    void OpenNode(QTreeWidgetItem* item, int window);
    // The play-all pass itself (the show event runs it after a short delay).
    void PlayAllPass();
    // The context menu of an item (its entries carry the action ids); null when the item has none.
    QMenu* BuildItemMenu(QTreeWidgetItem* item);
    // Which kind of talk this panel started last: 1 talk, 2 talk with a camera, 3 broadcast.
    bool TalkFlag(int mode) const { return mode == 1 ? m_bTalk : mode == 2 ? m_bIpcTalk : m_bBroadcast; }

signals:
    void OnCreateDevChannelItem(QTreeWidgetItem* pItem, int lDevID, int nChannelNo, int nAlarmChannel, bool bIpc);
    void OnSetDevImage(int lID, int nImage, bool bIpc);
    void OnDeleteDevTreeItem(int lDevID, bool bDeleteItem);
    void sig_ChangeWndNum(int num);

public slots:
    void slot_StopPlayAll();
    void slot_PlayAll();
    void OnNMDblclkTree1(const QModelIndex& index);
    void slot_DragEvent(QTreeWidgetItem* item, int window);
    void slot_drag(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    void Onmenutriggered(QAction* action);
    void slot_rightclick(const QModelIndex& index);
    void slot_DelGroup_click();
    void slot_EditGroup_click();
    void slot_CreateDevChannelItem(QTreeWidgetItem* pParent, int lDevID, int nChannelNo, int nAlarmChannel, bool bIpc);
    void slot_DeleteDevTreeItem(int lID, bool bDeleteItem);
    void slot_DeleteOrgItem(int lDevID, bool bDelete);
    void slot_DeleteDevTreeItem(QTreeWidgetItem* pCurNode, bool bDeleteItem);
    void slot_SetDevImage(int lID, int nImage, bool bIpc);
    void slot_AddDevice(int lDevID);
    void slot_UpdateDevice(int lDevID);
    void slot_DropDevice(int devId, int orgId);
    void slot_OnLogicMsgNotify(Inner_Msg_t& msg);
    void slot_RClickAddGroup();
    void slot_EditGroup(int lID);
    void slot_DropGroup(int nchildID, int nfatherID);
    void slot_AddGroupOrg(int lOrgID);
    void slot_AddGroup_click();
    void slot_sort_click();
    void slot_SetChannelImage(int lID, int nChannel, int nImage, bool bIpc, bool bAlarm);
    void slot_RefreshChannelName(int lDevID);
    void slot_GetChannelNameRes(int lDevID, int nResult);
    void slot_SetChannelResult(int lDevD, int nReslut);
    // The channel-name dialog of this panel; null until the device menu first opened it.
    CChannelNameWidget* ChannelNameDialog() const { return m_pChannelName; }

private:
    void BuildForm();
    void BuildTree();
    void CreateOnlineDeviceChannels();
    QTreeWidgetItem* AddOrgItem(int orgId, int depth = 0);
    QTreeWidgetItem* AddDeviceItem(QTreeWidgetItem* orgItem, int devId);
    QTreeWidgetItem* NewItem(const QString& text, int kind, int id, int channel = 0);
    void DeleteSubtree(QTreeWidgetItem* item);
    QString ChannelText(int devId, int channel, int totalChannel) const;
    void OpenChannel(int devId, int channel, int window, bool camera);
    void SetGroupChannelImage(int devId, int channel, int image);
    bool IsCloudOrg(int orgId) const;
    void RunMenu(QMenu* menu);
    void AddDeviceEntries(QMenu* menu, int devId);
    void OpenStream(const OrgTreeNode& node, int stream);
    void OpenAllChannels(int devId, int action);
    void ToggleTalk(int devId, int mode);
    void OpenChannelNames(int devId);
    // This panel's channel-name dialog when it shows the device.
    CChannelNameWidget* ChannelNameDialogOf(int devId) const;

    int m_nPage = 0;
    QTreeWidgetItem* m_pRootItem = nullptr;
    bool m_bTalk = false;
    bool m_bIpcTalk = false;
    bool m_bBroadcast = false;
    CChannelNameWidget* m_pChannelName = nullptr;

    QHBoxLayout* horizontalLayout = nullptr;
    QFrame* frameTree = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    CSearchEdit* lineSearch = nullptr;
    CDeviceTreeWidget* Devicetree = nullptr;
};

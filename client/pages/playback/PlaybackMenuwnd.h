/*
 * Declares a panel that holds the search times, the checked channels and the queries made from
 * them, and tells the rest of the page about its searches through signals. The results dialog
 * keeps a const pointer to the panel, walks QueryList() to fill its channel box, and later uses an
 * entry's QueryId to fetch that channel's records from the store. The list must therefore stay in
 * step with what the dialog shows. Tree items and form widgets are handed out as raw pointers, so
 * a caller works on the panel's own objects and not on copies.
 */
#pragma once
// The left-hand panel of the playback page: the channel tree (device panel: logged-in devices
// with check boxes, at most nine checked; local panel: every device, one channel selected) and
// the search conditions. The device panel runs record queries through the logic layer, one
// channel after another; the local panel searches the local record index at once.

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QWidget>

#include <vector>

#include "adapters/common/ZelkApi.h"
#include "logic/RecordQueryStore.h"
#include "pages/playback/PlaybackRecords.h"

// Forward declarations are enough because this header uses these types only through pointers and
// references. The query structs are held by value, so they need their full header.
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class CSearchEdit;
class DefDateTimeEdit;
struct OrgRecord;
class CDeviceRecord;

class CPlaybackMenuwnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxChecked = 9;
    static constexpr int kMaxCount = 320;
    // Item data roles start above Qt::UserRole to stay clear of the roles Qt itself uses. The
    // three must stay distinct, or one value would overwrite another on the same item.
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kDevRole = Qt::UserRole + 2;
    static constexpr int kKindRole = Qt::UserRole + 3;

    CPlaybackMenuwnd(QWidget* parent, int mode);
    ~CPlaybackMenuwnd() override;

    int Mode() const { return m_nMode; }
    void StartNextQuery();
    int GetQueryId(int index, bool strict) const;
    // Lets code outside the panel raise the signal without changing any state here.
    void EmitEnableSearch(bool on) { emit sig_EnableSearch(on); }
    int GetTimePlayList(Time_Play_Info_t* list, int hour, int minute, int second, bool* several);

    int CurrentQueryId() const { return m_nCurQueryId; }
    // A reference to the live list. The results dialog stores positions in it as combo box data,
    // so reordering the list while that box is filled would make a choice load another channel's
    // records.
    const std::vector<KX_Record_Query_Info>& QueryList() const { return m_QueryList; }
    const KX_Record_Query_Info& SingleQuery() const { return m_SingleQuery; }
    int RecordType() const { return m_nRecordType; }
    bool IsMultiSearch() const { return m_bMulti; }
    // The list is returned by value but its items are not: a pointer in it dangles once its tree
    // item is deleted.
    QList<QTreeWidgetItem*> CheckedChannels() const;

    // Form parts, by their object names.
    QTreeWidget* Tree() const { return m_pTree; }
    QPushButton* SearchButton() const { return m_pBtnSearch; }
    QPushButton* ResultsButton() const { return m_pBtnResults; }
    QComboBox* RecordTypeCombo() const { return m_pCmbRecordType; }
    QComboBox* StreamCombo() const { return m_pCmbStream; }
    QRadioButton* RecordRadio() const { return m_pRdoRecord; }
    QRadioButton* PictureRadio() const { return m_pRdoPicture; }
    DefDateTimeEdit* StartEdit() const { return m_pStart; }
    DefDateTimeEdit* FinishEdit() const { return m_pFinish; }
    QFrame* ConditionFrame() const { return m_pFrameCond; }

    QTreeWidgetItem* FindDeviceItem(int devId, int orgId) const;
    QTreeWidgetItem* FindOrgItem(QTreeWidgetItem* from, int orgId) const;
    static bool HasPlaybackRight(const QString& key);

signals:
    void sig_SearchResults();
    void sig_EnableSearch(bool);
    // Has the parameters of the results dialog's slot_onSearched, which takes the last number as
    // the source: 0 or 2 for device records, 1 for local ones.
    void sig_Searched(int lID, int nChannel, QString, int);
    void sig_MultiChecked(bool);
    void sig_ClearResult();
    void sig_chanelListChange(int lDevID, int nChannel, QDateTime beg, QDateTime end, int nQueryID);
    void sig_ShowSearchResults();
    // Passes the records by value. A queued connection needs RegisterPlaybackTypes() to have run
    // first.
    void sig_InsertRecords(PlaybackRecords recordInfo);
    void sig_setWndPose(int, qulonglong, bool);

public slots:
    void slot_insertDeviceToPlaybackDlg(int id);
    void slot_delDeviceToPlaybackDlg(int id, int orgId);
    void slot_InsertDevice(int lID);
    void slot_DelDevice(int lID, int lOrgID);
    void slot_UpDateDevice(int id);
    void slot_DropDevice(int id, int orgId);
    void slot_DelGroup(int id);
    void slot_UpDateGroup(int id);
    void slot_AddGroupOrg(int id);
    void slot_DropGroup(int nchildID, int nfatherID);
    void slot_ChangeStream(int);
    void btnQueryCondition_click();
    void btnSearchResults_click();
    void rdoRecord_click();
    void rdoPicture_click();
    void slot_btnSearch();
    void slot_itemChange(QTreeWidgetItem* item, int column);
    void slot_itemClick(QTreeWidgetItem* item, int column);
    void slot_OnChangeType(int index);
    void slot_refreshChannel(QTreeWidgetItem* item);
    void slot_MultiChecked(bool on);
    void slot_chanelListChange(QTreeWidgetItem* pItem);
    void slot_ShowLastQueryResult();
    void slot_ShowWndNo(int n) { m_nShowWndNo = n; }
    void slot_EnableSearch(bool on);
    void slot_DataChange(QDate date);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildForm();
    void LoadOrgItems();
    void LoadLoggedInDeviceItems();
    void LoadAllDeviceItems();
    QTreeWidgetItem* AddOrgItem(const OrgRecord& org);
    void AddDeviceItem(QTreeWidgetItem* orgItem, const CDeviceRecord& dev);
    bool IsDeviceUnderOrg(int devId, int orgId) const;
    void RemoveItem(QTreeWidgetItem* item, bool deleteToo);
    void RemoveDeviceFromCheckList(int devId);
    void RemoveItemFromCheckList(QTreeWidgetItem* item);
    void ClearQueryResults();
    bool ReadTimes();
    bool BuildSingleQueryCond();
    bool BuildMultiQueryCond();
    void StartQuery(int index);
    QString TimeText() const;
    QString DeviceAddress(int devId, bool* found) const;

    // Has no default value, so the constructor must set it.
    int m_nMode;
    QDateTime m_SearchStart;
    QDateTime m_SearchEnd;
    int m_nRecordType = 0;
    int m_nPicture = 0;
    bool m_bMulti = false;
    int m_nCurQueryId = 0;
    KX_Record_Query_Info m_SingleQuery{};
    int m_nQueryIndex = 0;
    // An entry's position is its identity for the results dialog, next to the QueryId it carries.
    std::vector<KX_Record_Query_Info> m_QueryList;
    bool m_bUnfolded = true;
    // Zero can stand for no timer, since QObject::startTimer returns 0 only when it fails.
    int m_nTimerId = 0;
    int m_nShowWndNo = 9;
    QString m_strTextColor;
    QString m_strDimColor;

    QTreeWidgetItem* m_pRootItem = nullptr;
    // Raw pointers to tree items, so an item has to leave this list before it is deleted.
    QList<QTreeWidgetItem*> m_CheckList;
    // Mutable so that const methods can lock it too.
    mutable QMutex m_checkLock;

    // The accessors above return these pointers as they are, null included.
    QTreeWidget* m_pTree = nullptr;
    CSearchEdit* m_pSearch = nullptr;
    QPushButton* m_pBtnDeviceTree = nullptr;
    QPushButton* m_pBtnQuery = nullptr;
    QFrame* m_pFrameCond = nullptr;
    QRadioButton* m_pRdoRecord = nullptr;
    QRadioButton* m_pRdoPicture = nullptr;
    QLabel* m_pLabStream = nullptr;
    QComboBox* m_pCmbRecordType = nullptr;
    QComboBox* m_pCmbStream = nullptr;
    DefDateTimeEdit* m_pStart = nullptr;
    DefDateTimeEdit* m_pFinish = nullptr;
    QLabel* m_pSpace = nullptr;
    QPushButton* m_pBtnSearch = nullptr;
    QPushButton* m_pBtnResults = nullptr;
};

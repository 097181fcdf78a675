#pragma once
// Event configuration page: for the alarm source chosen in the device tree and each alarm type,
// what an alarm sets off (switches, pop-up windows with their channels, recording) and the
// weekly arming plan. It edits a working copy of one source; Save copies it into the store's
// alarm linkage under the alarm-link lock and writes alarmlink.xml.

#include "store/XMLAlarmLink.h"

#include <QWidget>

#include <memory>

class CDefenceTimeWidget;
class CLoginDeviceTree;
class CVistrel;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidgetItem;

class CEventCfg : public QWidget
{
    Q_OBJECT
public:
    enum Column { ColWindow = 0, ColDevice, ColChannel, ColPreset, ColStream, ColDuration, ColOperation, ColCount };

    explicit CEventCfg(QWidget* parent = nullptr);
    ~CEventCfg() override;

    // Inspection for the owner and tests.
    XMLAlarmSource* WorkSource() const { return m_workSource.get(); }
    XMLAlarmSource* StoreSource() const { return m_storeSource; }
    XMLAlarmTypeLink* TypeLink() const { return m_typeLink; }
    CVistrel* VideoGrid() const { return m_videoGrid; }
    CLoginDeviceTree* SourceTree() const { return m_treeWnd; }
    CLoginDeviceTree* ChannelTree() const { return widget_5; }
    QCheckBox* RecordBox() const { return m_cbkRecord; }
    QComboBox* RecordTimeBox() const { return m_cmbRecordTime; }
    CDefenceTimeWidget* WeekPlan() const { return tabTime; }

    void AddAlarmTypeItem(const QString& text, int type);
    void AddLinkRow(XMLAlarmPolicy policy);
    void RemoveLinkRow(int row);
    int FindRowByWindow(int window) const;
    void UpdateTypeMarks();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void slot_disable();
    void slot_currentCHNNL(int deviceId, int channel, int channelType);
    void slot_currentRowChanged(int row);
    void slot_btnDeleteclick();
    void slot_DragEvent(QTreeWidgetItem* item, int window);
    void slot_ChangeWnd(int source, int destination);
    void slot_itemChange(QTableWidgetItem* item);
    void slot_btnOpenclick();
    void slot_btnEmapclick();
    void slot_btnPictureclick();
    void slot_btnSoundclick();
    void slot_cbkStatechange(int state);
    void slot_wndNumberChanged(int count);
    void slot_cmbcurrentChanged(int index);
    void slot_currentItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
    void slot_btnSaveclick();

public:
    // Form.
    QWidget* centralWidget = nullptr;
    QWidget* treewidget = nullptr;
    QWidget* listWnd = nullptr;
    QLabel* labAlarmEvent = nullptr;
    QListWidget* listWidget = nullptr;
    QWidget* eventWnd = nullptr;
    QWidget* widget_2 = nullptr;
    QLabel* labAlarmType = nullptr;
    QPushButton* btnOpen = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tabNotify = nullptr;
    QLabel* labEmap = nullptr;
    QPushButton* btnEmap = nullptr;
    QLabel* labPicture = nullptr;
    QPushButton* btnPicture = nullptr;
    QLabel* labSound = nullptr;
    QPushButton* btnSound = nullptr;
    QWidget* tabLinKVideo = nullptr;
    QWidget* widget_4 = nullptr;
    CLoginDeviceTree* widget_5 = nullptr;
    QWidget* widget_6 = nullptr;
    QTableWidget* tableWidget = nullptr;
    CDefenceTimeWidget* tabTime = nullptr;
    QWidget* widget_7 = nullptr;
    QPushButton* btnSave = nullptr;

private:
    void BuildForm();
    void FitColumns();
    void ConnectAll();
    void SetPanelsEnabled(bool enabled);
    bool RowPolicy(int row, XMLAlarmPolicy* out) const;
    void MovePolicyTo(const XMLAlarmPolicy& policy, int window);

    CVistrel* m_videoGrid = nullptr;
    CLoginDeviceTree* m_treeWnd = nullptr;
    QCheckBox* m_cbkRecord = nullptr;
    QComboBox* m_cmbRecordTime = nullptr;
    std::unique_ptr<XMLAlarmSource> m_workSource;
    XMLAlarmSource* m_storeSource = nullptr;
    XMLAlarmTypeLink* m_typeLink = nullptr;
    // True while rows are being filled: those cell writes are no operator edits.
    bool m_filling = false;
};

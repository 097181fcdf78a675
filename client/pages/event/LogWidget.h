#pragma once
// Log page: searches the logged-in user's alarm log and operator log in ProcessInfo.db within
// a time window (the alarm log also by kind and device), shows at most 200 rows of a search in
// a numbered table with a pager, and exports the rows on show to an XML file on a worker.
//
// The device filter follows the main window's sig_AddDevice / sig_DelDevice / sig_UpdateDevice;
// a deleted device's rows are removed from the alarm log too.
//
// The export copies header and cell texts on the GUI thread when it starts, so searching or
// switching the log type during an export cannot change what the worker reads.

#include <QString>
#include <QWidget>

#include <functional>

#include "core/MyThread.h"
#include "pages/event/LogExport.h"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QResizeEvent;
class QVBoxLayout;
class CPortTable;
class CTurePageWidget;
class DefDateTimeEdit;

class CLogWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CLogWidget(QWidget* parent = nullptr);
    ~CLogWidget() override;

    // Rows one search shows at most.
    static constexpr int kMaxRows = 200;

    void InitTable();
    void ResizeColumns();
    void SearchOperatorLog();
    void SearchAlarmLog();
    // Index of the first device-filter item whose data is the device id, else -1.
    int FindDeviceItem(int deviceId) const;
    void StartExport();
    static int ExportThreadProc(void* user);
    void ExportToXml();

    // The save dialog (parent, caption, starting folder, filter) -> chosen path, empty when
    // cancelled; tests answer it themselves. Null restores the desktop's dialog.
    using SaveFileAsker = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
    static void SetSaveFileAsker(SaveFileAsker asker);

    // The text of an alarm kind in a result row; empty for a code the page has no key for.
    static QString AlarmKindText(int alarmType);

    bool IsExporting() const;

signals:
    void sig_results(int nResult);

public slots:
    void slot_cmbLogTypeChanged(int index);
    void slot_btnSearchClick();
    void slot_addDevice(int lDevID);
    void slot_delDevice(int lDevID, int lOrgID);
    void slot_UpDateDevice(int lDevID);
    void slot_btnBackup();
    void slot_results(int nResult);
    void slot_tabClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void ConnectDeviceSignals();
    void InsertRowAtTop(const QStringList& cells);
    void ShowMessage(const QString& key, bool question = false, bool* accepted = nullptr);
    bool ReadTimeWindow(int64_t& start, int64_t& end) const;

    // form
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* tabWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QPushButton* btnClient = nullptr;
    QPushButton* btnDevice = nullptr;
    QWidget* widget_2 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* widget_4 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* labStartTime = nullptr;
    DefDateTimeEdit* dteStartTime = nullptr;
    QLabel* labLastTime = nullptr;
    DefDateTimeEdit* dteLastTime = nullptr;
    QLabel* labLogType = nullptr;
    QComboBox* cmbLogType = nullptr;
    QLabel* labAlarm = nullptr;
    QComboBox* cmbAlarm = nullptr;
    QLabel* labDeviceType = nullptr;
    QComboBox* cmbDeviceType = nullptr;
    QLabel* labDevice = nullptr;
    QComboBox* cmbDevice = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnBackup = nullptr;
    CPortTable* tableWidget = nullptr;
    CTurePageWidget* TurePageWnd = nullptr;

    // export: path and table copy are written on the GUI thread before the worker starts and
    // read by the worker only while it runs
    QString m_strExportPath;
    LogExportTable m_exportTable;
    CMyThread* m_pExportThread = nullptr;
    bool m_bClientTab = true;
};

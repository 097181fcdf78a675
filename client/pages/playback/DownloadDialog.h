#pragma once
// The download list: a frameless top-level window that collects recordings to download (record
// files from the search results, time clips of the playback page) and works through them one at
// a time, in list order, through the playback controller. Its first tab lists the tasks still to
// do, its second the finished files. Nothing of the list is stored on disk.

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "adapters/common/ZelkApi.h"
#include "logic/RecordQueryStore.h"
#include "widgets/TitleDialog.h"

class CCheckBoxHeaderView;
class CIconButton;
class CPortTable;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

// One queued download; the list owns it once it has been added.
struct DownLoad_Task_t
{
    bool fromFileList = false;
    int32_t deviceId = 0;
    int32_t channel = 0;     // 0-based
    int32_t startTime = 0;   // by time: the span, seconds since 1970
    int32_t endTime = 0;
    int64_t size = 0;        // shown when fromFileList is false
    int32_t kind = 0;        // 2 by record file, any other value by time
    uint32_t handle = 0;     // session of the latest start, 0 when never started
    std::vector<KX_Record_File_Info> files;
    int32_t state = 0;       // 0 waiting, 1 downloading, 2 paused, 3 completed, 4 failed
    QString path;            // full path of the target file, set when the download starts
};

// What the list asks of the playback controller; tests put a recorder in its place.
class IDownloadStarter
{
public:
    virtual ~IDownloadStarter() = default;
    // Each start gives the new session handle through handle; false when nothing was sent.
    virtual bool DownloadFile(const Series_Play_Info_t& request, const QString& path, uint32_t* handle) = 0;
    virtual bool DownloadByTime(const Time_Play_Info_t& request, const QString& path, uint32_t* handle) = 0;
    virtual void StopFileDownload(uint32_t handle) = 0;
    virtual void StopTimeDownload(uint32_t handle) = 0;
};

class CDownloadDialog : public CTitleDialog
{
    Q_OBJECT
public:
    enum TaskState { kWaiting = 0, kDownloading = 1, kPaused = 2, kCompleted = 3, kFailed = 4 };
    enum Column { kColName = 0, kColStart, kColEnd, kColSize, kColStatus, kColOperation, kColumns };
    // Row height of both tables: the bar's 15-pixel margins above and below plus a 16-pixel bar.
    static constexpr int kRowHeight = 46;

    explicit CDownloadDialog(QWidget* parent = nullptr);
    ~CDownloadDialog() override;

    // Always true: the list owns the task from now on (a task whose device is missing, or that
    // should show a file entry and has none, stays in the table without a row).
    bool AddDownLoadTask(DownLoad_Task_t* task);
    // Starts the topmost startable waiting row (the 1000 ms tick's work).
    void StartNextDownLoad();
    // Any thread: the progress goes to the GUI thread through sig_downLoadPose.
    void ReportDownLoadPose(qulonglong handle, int position, int total);
    void FlushDownLoadStatus(qulonglong handle, int state, QString text);
    void SetRowPaused(bool pause, int row);
    void DeleteTaskRow(int row, bool exporting);

    const std::map<int, DownLoad_Task_t*>& Tasks() const { return m_tasks; }
    // The task of a row of either table, null when none.
    DownLoad_Task_t* TaskOfRow(int row, bool exporting) const;
    bool IsDownloading() const { return m_bDownloading; }
    int CurrentRow() const { return m_nCurrentRow; }
    CPortTable* ExportingTable() const { return tablefile_1; }
    CPortTable* ExportedTable() const { return tablefile_2; }
    QTabWidget* Tabs() const { return Expordetab; }
    QProgressBar* RowBar(int row) const;
    QPushButton* RowButton(int row, bool exporting, const char* name) const;

    // Test seams: the controller the list drives (null: the playback controller), the question
    // asked before a running download is deleted (returns 1 for OK), and the tick timer.
    void SetStarter(IDownloadStarter* starter) { m_pStarter = starter; }
    void SetQuestionAsker(std::function<int(const QString&)> ask) { m_asker = std::move(ask); }
    void SetTickTimerEnabled(bool on);

signals:
    void sig_downLoadPose(qulonglong handle, int position, int total);
    void sig_OpenDownFile(QString path);
    void sig_playing(int row, bool playing);

public slots:
    void slot_setHeardCheck(int row, int column);
    void btnPause_click();
    void btnPause1_click();
    void btnStart1_click();
    void btnDelete_click();
    void btnDelete1_click();
    void btnOpen_click();
    void btnPlay_click();
    void slot_DownLoadPose(qulonglong handle, int position, int total);
    void slot_playing(int row, bool playing);

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void SetupTable(CPortTable* table, CCheckBoxHeaderView** header);
    void AppendExportingRow(int taskId, const QString& name, int32_t start, int32_t end, int64_t size);
    void AppendExportedRow(int row, const QString& status);
    void Complete(int row, DownLoad_Task_t* task);
    void EndSession(const DownLoad_Task_t* task);
    // Column 3 of an exporting row: the size in KB the task's file has reached; a running row
    // keeps the record's size (shown again when a stopped row is resumed) until bytes are
    // written, a failed or paused one shows 0 then.
    void ShowWrittenSize(int row, const DownLoad_Task_t* task);
    void ShowSize(int row, int64_t kb);
    bool StartRow(int row, DownLoad_Task_t* task);
    void FailRow(int row, DownLoad_Task_t* task, const QString& reason);
    // The row as tall as its status text, wrapped in its column, needs (at least kRowHeight).
    void FitRowToStatus(int row);
    // Column 3 of failed and paused rows from the files their downloads kept.
    void ShowKeptSizes();
    QPushButton* AddRowButton(QHBoxLayout* box, const char* name, const char* tip, bool checkable);
    int RowOfSender(QTableWidget* table, int column) const;
    QTableWidget* VisibleTable() const;
    int Ask(const QString& text);
    IDownloadStarter* Starter();

    std::map<int, DownLoad_Task_t*> m_tasks;
    bool m_bDownloading = false;
    int m_nCurrentRow = -1;
    std::mutex m_lock;
    int m_nTimer = 0;
    IDownloadStarter* m_pStarter = nullptr;
    std::function<int(const QString&)> m_asker;

    // The form "CDownloadDialogClass".
    QDialog* m_form = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QWidget* centralWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QTabWidget* Expordetab = nullptr;
    QWidget* Exportingpage = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    CIconButton* btnPause_1 = nullptr;
    CIconButton* btnStart_1 = nullptr;
    CIconButton* btndelete_1 = nullptr;
    CPortTable* tablefile_1 = nullptr;
    QWidget* tab_2 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    CIconButton* btndelete_2 = nullptr;
    CPortTable* tablefile_2 = nullptr;
    CCheckBoxHeaderView* m_header1 = nullptr;
    CCheckBoxHeaderView* m_header2 = nullptr;
};

#pragma once
// The download list as the playback page uses it: it takes tasks, hears their states and
// progress, and hands finished files back to the page. This form keeps the tasks in a list;
// working through them one at a time is the list's own page.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

#include "adapters/common/ZelkApi.h"

class QListWidget;

struct DownLoad_Task_t
{
    bool fromFileList = false;
    int32_t deviceId = 0;
    int32_t channel = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t size = 0;
    int32_t kind = 0;        // 2 by record file, else by time
    uint32_t handle = 0;
    std::vector<KX_Record_File_Info> files;
    int32_t state = 0;       // 0 waiting, 1 downloading, 2 paused, 3 completed, 4 failed
    QString path;
};

class CDownloadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CDownloadDialog(QWidget* parent = nullptr);
    ~CDownloadDialog() override;

    // Takes ownership of the task; the task id (1 and up), or -1 when refused (the caller
    // then deletes it).
    int AddDownLoadTask(DownLoad_Task_t* task);
    void FlushDownLoadStatus(qulonglong handle, int state, const QString& text);
    void ReportDownLoadPose(qulonglong handle, int pos, int total);

    const std::map<int, DownLoad_Task_t*>& Tasks() const { return m_tasks; }
    QString StatusText(qulonglong handle) const;

signals:
    void sig_OpenDownFile(QString);
    void sig_downLoadPose(qulonglong, int, int);

private:
    std::map<int, DownLoad_Task_t*> m_tasks;
    std::map<qulonglong, QString> m_status;
    QListWidget* m_pList = nullptr;
    int m_nNextId = 0;
};

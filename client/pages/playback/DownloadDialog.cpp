#include "pages/playback/DownloadDialog.h"

#include <QDateTime>
#include <QListWidget>
#include <QVBoxLayout>

#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

CDownloadDialog::CDownloadDialog(QWidget* parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    auto* layout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("tablefile_1"));
    layout->addWidget(m_pList);
}

CDownloadDialog::~CDownloadDialog()
{
    for (auto& t : m_tasks)
        delete t.second;
}

int CDownloadDialog::AddDownLoadTask(DownLoad_Task_t* task)
{
    if (!task || (task->fromFileList && task->files.empty()))
        return -1;
    const int id = ++m_nNextId;
    m_tasks[id] = task;
    QString name;
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(task->deviceId));
        if (dev)
            name = QString::fromUtf8(dev->DevNameText().c_str());
        if (dev && name.isEmpty())
            name = QString::fromUtf8(dev->AdressText().c_str());
    }
    const int32_t start = task->fromFileList ? task->files.front().StartTime : task->startTime;
    const int32_t end = task->fromFileList ? task->files.front().EndTime : task->endTime;
    m_pList->addItem(QStringLiteral("%1:%2  %3 - %4")
                         .arg(name)
                         .arg(task->channel + 1)
                         .arg(QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("yyyy.M.d H:mm:ss")),
                              QDateTime::fromSecsSinceEpoch(end).toString(QStringLiteral("H:mm:ss"))));
    return id;
}

void CDownloadDialog::FlushDownLoadStatus(qulonglong handle, int state, const QString& text)
{
    m_status[handle] = text;
    for (auto& t : m_tasks)
        if (t.second->handle == handle)
            t.second->state = state;
}

void CDownloadDialog::ReportDownLoadPose(qulonglong handle, int pos, int total)
{
    emit sig_downLoadPose(handle, pos, total);
}

QString CDownloadDialog::StatusText(qulonglong handle) const
{
    auto it = m_status.find(handle);
    return it == m_status.end() ? QString() : it->second;
}

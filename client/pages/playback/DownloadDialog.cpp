/*
 * Runs a queue of recording downloads, one at a time, shown in an exporting and an exported table.
 * A row's first cell carries a task id, and m_tasks maps it to the task the dialog owns, so rows
 * may shift without losing their task. A one-second timer starts the first waiting row that can
 * run; progress moves its bar, completion moves it to the second table, and a failure or pause
 * frees the slot for a later tick. m_bDownloading and m_nCurrentRow describe that slot and must
 * follow the task's state and the row's position.
 */
#include "pages/playback/DownloadDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QTabWidget>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/playback/DownloadNames.h"
#include "pages/playback/PlaybackHandle.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/HintDialog.h"
#include "widgets/IconButton.h"
#include "widgets/Information.h"
#include "widgets/PortTable.h"

namespace {

// Task ids come from one counter for the whole run, so an id is never reused.
int g_nLastTaskId = 0;

// The role under which a row's first cell keeps its task id. Cloning the cell copies it too, which
// is how an exported row still finds its task.
constexpr int kTaskIdRole = Qt::UserRole + 1;
// The last progress a row's bar showed, -1 before the first.
constexpr char kReached[] = "reached";

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

// Local time without zero padding: 5 March 2024, 09:07:02 reads "2024.3.5    9:7:2". A time that
// cannot be converted gives an empty text.
QString RowTime(int32_t t)
{
    const time_t v = static_cast<time_t>(t);
    struct tm lt {};
    if (!localtime_r(&v, &lt))
        return QString();
    return QStringLiteral("%1.%2.%3    %4:%5:%6")
        .arg(lt.tm_year + 1900)
        .arg(lt.tm_mon + 1)
        .arg(lt.tm_mday)
        .arg(lt.tm_hour)
        .arg(lt.tm_min)
        .arg(lt.tm_sec);
}

// The size in KB the row showed when it was added: the record's, as announced.
int64_t RecordSize(const DownLoad_Task_t& task)
{
    // A file-list task is measured by its first file alone, however many it holds; a time-span
    // task, or an empty list, uses the task's own size.
    return task.fromFileList && !task.files.empty() ? RecordFileSize(task.files.front()) : task.size;
}

// The playback controller as the list uses it.
class ControllerStarter : public IDownloadStarter
{
public:
    // The controller reports an int id and the list keeps it as an unsigned handle. It is written
    // even when sending failed, so callers must go by the return value.
    bool DownloadFile(const Series_Play_Info_t& request, const QString& path, uint32_t* handle) override
    {
        int id = 0;
        const bool sent = CPlaybackHandle::GetInstance()->DownloadFile(request, path, &id);
        *handle = static_cast<uint32_t>(id);
        return sent;
    }
    bool DownloadByTime(const Time_Play_Info_t& request, const QString& path, uint32_t* handle) override
    {
        int id = 0;
        const bool sent = CPlaybackHandle::GetInstance()->DownloadByTime(request, path, &id);
        *handle = static_cast<uint32_t>(id);
        return sent;
    }
    void StopFileDownload(uint32_t handle) override
    {
        CPlaybackHandle::GetInstance()->StopFileDownload(static_cast<int>(handle));
    }
    void StopTimeDownload(uint32_t handle) override
    {
        CPlaybackHandle::GetInstance()->StopTimeDownload(static_cast<int>(handle));
    }
};

// The starter used when m_pStarter is not set. It holds no state of its own, so one object serves
// all dialogs.
ControllerStarter g_controller;

}  // namespace

CDownloadDialog::CDownloadDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    SetTitle(Tr("PlayBack.Download list"));
    // Qt::Window gives the list a window of its own even when it has a parent; the frame is left
    // off.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_bDownloading = false;
    m_nCurrentRow = -1;
    BuildForm();
    // The list's own sheet (the rows' button pictures, the tables' colours) on its form: set on
    // the translucent dialog itself, its tables' grounds were not drawn.
    {
        const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        QFile qss(s.m_strQssPath + QStringLiteral("/downloadsheet.qss"));
        if (qss.open(QIODevice::ReadOnly))
            m_form->setStyleSheet(ExpandSkinFolder(QString::fromUtf8(qss.readAll()), s.m_strSkinPath));
    }

    Expordetab->setTabText(0, Tr("PlayBack.Exporting"));
    Expordetab->setTabText(1, Tr("PlayBack.Exported"));
    btnPause_1->setText(Tr("PlayBack.Pause"));
    btnStart_1->setText(Tr("PlayBack.Start"));
    btndelete_1->setText(Tr("PlayBack.Delete"));
    btndelete_2->setText(Tr("PlayBack.Delete"));
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    if (settings.m_nStyle == 1) {
        const QString skin = settings.m_strSkinPath;
        btnPause_1->SetIconName(skin + QStringLiteral("/Playback/ToolbarDownloadPause.png"));
        btnStart_1->SetIconName(skin + QStringLiteral("/Playback/ToolbarDownLoad.png"));
        btndelete_1->SetIconName(skin + QStringLiteral("/Playback/ListDelete.png"));
        btndelete_2->SetIconName(skin + QStringLiteral("/Playback/ListDelete.png"));
    }

    SetupTable(tablefile_1, &m_header1);
    SetupTable(tablefile_2, &m_header2);
    // The tables were polished inside the form before it joined the dialog; polished again,
    // they take their ground from the list's sheet.
    for (QTableWidget* t : {static_cast<QTableWidget*>(tablefile_1), static_cast<QTableWidget*>(tablefile_2)}) {
        t->style()->unpolish(t);
        t->style()->polish(t);
    }
    connect(btnPause_1, &QPushButton::clicked, this, &CDownloadDialog::btnPause1_click);
    connect(btnStart_1, &QPushButton::clicked, this, &CDownloadDialog::btnStart1_click);
    connect(btndelete_1, &QPushButton::clicked, this, &CDownloadDialog::btnDelete1_click);
    // Both toolbar delete buttons share one slot, which picks the table by the tab in front.
    connect(btndelete_2, &QPushButton::clicked, this, &CDownloadDialog::btnDelete1_click);
    connect(this, &CDownloadDialog::sig_downLoadPose, this, &CDownloadDialog::slot_DownLoadPose);
    connect(this, &CDownloadDialog::sig_playing, this, &CDownloadDialog::slot_playing);
    SetTickTimerEnabled(true);
}

CDownloadDialog::~CDownloadDialog()
{
    // Frees the tasks still in the map, including those that never got a row; DeleteTaskRow erases
    // an entry before it deletes the task.
    for (auto& t : m_tasks)
        delete t.second;
}

void CDownloadDialog::BuildForm()
{
    m_form = new QDialog(this);
    m_form->setObjectName(QStringLiteral("CDownloadDialogClass"));
    m_form->resize(600, 400);
    horizontalLayout_4 = new QHBoxLayout(m_form);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    horizontalLayout_4->addWidget(centralWidget);
    horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    Expordetab = new QTabWidget(centralWidget);
    Expordetab->setObjectName(QStringLiteral("Expordetab"));
    horizontalLayout->addWidget(Expordetab);

    const auto toolButton = [](QWidget* parent, const char* name) {
        auto* b = new CIconButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(75, 23);
        return b;
    };
    Exportingpage = new QWidget();
    Exportingpage->setObjectName(QStringLiteral("Exportingpage"));
    verticalLayout = new QVBoxLayout(Exportingpage);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    btnPause_1 = toolButton(Exportingpage, "btnPause_1");
    btnStart_1 = toolButton(Exportingpage, "btnStart_1");
    btndelete_1 = toolButton(Exportingpage, "btndelete_1");
    horizontalLayout_2->addWidget(btnPause_1);
    horizontalLayout_2->addWidget(btnStart_1);
    horizontalLayout_2->addWidget(btndelete_1);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_2);
    tablefile_1 = new CPortTable(Exportingpage);
    tablefile_1->setObjectName(QStringLiteral("tablefile_1"));
    verticalLayout->addWidget(tablefile_1);
    Expordetab->addTab(Exportingpage, QString());

    tab_2 = new QWidget();
    tab_2->setObjectName(QStringLiteral("tab_2"));
    verticalLayout_2 = new QVBoxLayout(tab_2);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    btndelete_2 = toolButton(tab_2, "btndelete_2");
    horizontalLayout_3->addWidget(btndelete_2);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_3);
    tablefile_2 = new CPortTable(tab_2);
    tablefile_2->setObjectName(QStringLiteral("tablefile_2"));
    verticalLayout_2->addWidget(tablefile_2);
    // The tabs start without titles and get them in the constructor. Their order matters:
    // VisibleTable takes index 0 as the exporting table.
    Expordetab->addTab(tab_2, QString());
    Expordetab->setCurrentIndex(0);

    m_contentLayout->addWidget(m_form);
}

void CDownloadDialog::SetupTable(CPortTable* table, CCheckBoxHeaderView** header)
{
    table->setColumnCount(kColumns);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    // The progress bar's container keeps 15 pixels above and below it: rows are tall enough
    // to leave the bar 16 pixels between them.
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    *header = new CCheckBoxHeaderView(kColName, Qt::Horizontal, table);
    table->setHorizontalHeader(*header);
    table->setHorizontalHeaderLabels({Tr("PlayBack.All"), Tr("PlayBack.Start Time"), Tr("PlayBack.Finsh Time"),
                                      Tr("PlayBack.Size(KB)"), Tr("PlayBack.Status"), Tr("PlayBack.Operation")});
    connect(*header, &CCheckBoxHeaderView::sig_HeardCheck, table, &CPortTable::slot_setAllChecked);
    // With the line above this closes a loop between header and rows: ticking the header sets the
    // rows, and a changed row recomputes the header.
    connect(table, &QTableWidget::cellChanged, this, &CDownloadDialog::slot_setHeardCheck);
    // Only the exporting table fits its rows to the status text. A new width of that column
    // changes how the text wraps, so the heights are worked out again.
    if (table == tablefile_1)
        connect(*header, &QHeaderView::sectionResized, this, [this](int column) {
            if (column != kColStatus)
                return;
            for (int row = 0; row < tablefile_1->rowCount(); ++row)
                FitRowToStatus(row);
        });
}

void CDownloadDialog::SetTickTimerEnabled(bool on)
{
    // m_nTimer is 0 while no timer runs, so repeated calls with the same value neither start a
    // second timer nor kill one twice.
    if (on && m_nTimer == 0)
        m_nTimer = startTimer(1000, Qt::CoarseTimer);
    else if (!on && m_nTimer != 0) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
}

IDownloadStarter* CDownloadDialog::Starter()
{
    // A starter set in m_pStarter takes the place of the playback controller for starting and
    // stopping alike.
    return m_pStarter ? m_pStarter : &g_controller;
}

int CDownloadDialog::Ask(const QString& text)
{
    // m_asker, when set, answers instead of the message box. DeleteTaskRow takes 1 as consent and
    // anything else as a refusal.
    if (m_asker)
        return m_asker(text);
    CInformation box(this);
    box.SetText(text);
    box.ShowCancel();
    return box.exec();
}

// ---- Rows ----------------------------------------------------------------------------------------

QPushButton* CDownloadDialog::AddRowButton(QHBoxLayout* box, const char* name, const char* tip, bool checkable)
{
    // The button's parent is the cell widget that owns the layout. RowOfSender depends on this, as
    // it finds the row by comparing that parent with the cells.
    auto* b = new QPushButton(box->parentWidget());
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(Tr(tip));
    b->setFixedSize(18, 18);
    b->setCheckable(checkable);
    box->addWidget(b);
    return b;
}

void CDownloadDialog::AppendExportingRow(int taskId, const QString& name, int32_t start, int32_t end, int64_t size)
{
    QTableWidget* t = tablefile_1;
    // Filling the cells would raise cellChanged again and again; it is blocked here, and the
    // header is recomputed once at the end.
    const QSignalBlocker quiet(t);
    const int row = t->rowCount();
    t->insertRow(row);
    auto* first = new QTableWidgetItem(name);
    first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
    first->setCheckState(Qt::Unchecked);
    // Must be set before the row is used: TaskOfRow finds the task through this id alone.
    first->setData(kTaskIdRole, taskId);
    t->setItem(row, kColName, first);
    t->setItem(row, kColStart, new QTableWidgetItem(RowTime(start)));
    t->setItem(row, kColEnd, new QTableWidgetItem(RowTime(end)));
    t->setItem(row, kColSize, new QTableWidgetItem(QString::number(size)));

    auto* barCell = new QWidget();
    auto* barBox = new QHBoxLayout(barCell);
    barBox->setContentsMargins(0, 15, 10, 15);
    auto* bar = new QProgressBar(barCell);
    // The bar counts in tenths of a percent, so 455 stands for 45.5%.
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setToolTip(QStringLiteral("0%"));
    bar->setProperty(kReached, -1);
    barBox->addWidget(bar);
    t->setCellWidget(row, kColStatus, barCell);

    auto* opCell = new QWidget();
    auto* opBox = new QHBoxLayout(opCell);
    opBox->setSpacing(10);
    opBox->setContentsMargins(0, 0, 0, 0);
    // The button is checkable, and checked means paused. The toolbar's Pause and Start go by this
    // state when they choose rows.
    QPushButton* pause = AddRowButton(opBox, "btnPause", "PlayBack.Pause", true);
    QPushButton* del = AddRowButton(opBox, "btnDelete", "PlayBack.Delete", false);
    opBox->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    t->setCellWidget(row, kColOperation, opCell);
    connect(pause, &QPushButton::clicked, this, &CDownloadDialog::btnPause_click);
    connect(del, &QPushButton::clicked, this, &CDownloadDialog::btnDelete_click);
    slot_setHeardCheck(row, kColName);
}

void CDownloadDialog::AppendExportedRow(int row, const QString& status)
{
    QTableWidget* from = tablefile_1;
    QTableWidget* t = tablefile_2;
    const int to = t->rowCount();
    {
        const QSignalBlocker quiet(t);
        t->insertRow(to);
        // Copies name, start, end and size from the exporting row, so that row must still exist
        // and show its final size. The name cell brings its task id and check mark with it.
        for (int c = kColName; c <= kColSize; ++c)
            if (QTableWidgetItem* it = from->item(row, c))
                t->setItem(to, c, it->clone());
        t->setItem(to, kColStatus, new QTableWidgetItem(status));
        auto* opCell = new QWidget();
        auto* opBox = new QHBoxLayout(opCell);
        opBox->setSpacing(10);
        opBox->setContentsMargins(0, 0, 0, 0);
        QPushButton* play = AddRowButton(opBox, "btnPlay", "PlayBack.Play", false);
        QPushButton* open = AddRowButton(opBox, "btnOpen", "PlayBack.Open File", false);
        QPushButton* del = AddRowButton(opBox, "btnDelete", "PlayBack.Delete", false);
        opBox->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        t->setCellWidget(to, kColOperation, opCell);
        connect(play, &QPushButton::clicked, this, &CDownloadDialog::btnPlay_click);
        connect(open, &QPushButton::clicked, this, &CDownloadDialog::btnOpen_click);
        connect(del, &QPushButton::clicked, this, &CDownloadDialog::btnDelete_click);
    }
    // Called once the blocker is gone: a row that was ticked arrives ticked, so the exported
    // header may have to change.
    slot_setHeardCheck(to, kColName);
}

DownLoad_Task_t* CDownloadDialog::TaskOfRow(int row, bool exporting) const
{
    QTableWidget* t = exporting ? tablefile_1 : tablefile_2;
    // A row out of range gives null, so callers can pass m_nCurrentRow or the result of
    // RowOfSender while it is -1.
    QTableWidgetItem* it = (row >= 0 && row < t->rowCount()) ? t->item(row, kColName) : nullptr;
    if (!it)
        return nullptr;
    auto found = m_tasks.find(it->data(kTaskIdRole).toInt());
    return found == m_tasks.end() ? nullptr : found->second;
}

QProgressBar* CDownloadDialog::RowBar(int row) const
{
    QWidget* cell = tablefile_1->cellWidget(row, kColStatus);
    return cell ? cell->findChild<QProgressBar*>() : nullptr;
}

QPushButton* CDownloadDialog::RowButton(int row, bool exporting, const char* name) const
{
    QTableWidget* t = exporting ? tablefile_1 : tablefile_2;
    QWidget* cell = t->cellWidget(row, kColOperation);
    return cell ? cell->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

int CDownloadDialog::RowOfSender(QTableWidget* table, int column) const
{
    // Works only inside a slot started by a row button. The row is looked up at the time of the
    // click, since rows move when others are removed. Gives -1 when no cell holds the button.
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button)
        return -1;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cellWidget(r, column) == button->parentWidget())
            return r;
    return -1;
}

QTableWidget* CDownloadDialog::VisibleTable() const
{
    return Expordetab->currentIndex() == 0 ? static_cast<QTableWidget*>(tablefile_1)
                                           : static_cast<QTableWidget*>(tablefile_2);
}

// ---- Adding and starting ----------------------------------------------------------------------

bool CDownloadDialog::AddDownLoadTask(DownLoad_Task_t* task)
{
    // A null task is accepted and ignored; the result is true on every path.
    if (!task)
        return true;
    std::lock_guard<std::mutex> lock(m_lock);
    const int id = ++g_nLastTaskId;
    // From here on the dialog owns the task. It is entered before the checks below, so a task
    // without a known device, or with an empty file list, gets no row but is still freed by the
    // destructor.
    m_tasks[id] = task;
    CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(task->deviceId));
    if (!dev)
        return true;
    if (task->fromFileList && task->files.empty())
        return true;
    const int32_t start = task->fromFileList ? task->files.front().StartTime : task->startTime;
    const int32_t end = task->fromFileList ? task->files.front().EndTime : task->endTime;
    // The row is named after the device, or its address when the name is empty, with the channel
    // counted from 1: channel 0 of "Gate" reads "Gate:1".
    QString name = QString::fromUtf8(dev->DevNameText().c_str());
    if (name.isEmpty())
        name = QString::fromUtf8(dev->AdressText().c_str());
    AppendExportingRow(id, QStringLiteral("%1:%2").arg(name).arg(task->channel + 1), start, end, RecordSize(*task));
    return true;
}

void CDownloadDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nTimer) {
        // Both calls take m_lock themselves. It is a std::mutex, which one thread cannot lock
        // twice, so the lock must not be held around them.
        ShowKeptSizes();
        StartNextDownLoad();
    }
    else
        CTitleDialog::timerEvent(event);
}

void CDownloadDialog::StartNextDownLoad()
{
    // One download at a time: while the slot is taken, the tick starts nothing.
    if (m_bDownloading)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    QTableWidget* t = tablefile_1;
    for (int row = 0; row < t->rowCount(); ++row) {
        DownLoad_Task_t* task = TaskOfRow(row, true);
        if (!task || task->state != kWaiting)
            continue;
        int32_t login = 0;
        {
            CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(task->deviceId));
            if (!dev)
                continue;
            login = dev->LoginHandle.load();
        }
        QProgressBar* bar = RowBar(row);
        // A device that is not logged in leaves its row waiting. If the bar was hidden,
        // sig_playing brings it back. The slot runs inside this emit with m_lock already held, so
        // it must not lock.
        if (login == 0) {
            if (bar && bar->isHidden())
                emit sig_playing(row, false);
            continue;
        }
        CWindowState* wnd = CAppContext::GetInstance()->FindPlaybackWndByChannel(task->deviceId, task->channel);
        // A channel open in a playback window in play state 2 is not downloaded; the row says so
        // and the next one is tried. The bar's hidden state serves as the memory, so the notice is
        // set once and not on every tick. isHidden is used because a bar on a tab in the back is
        // not visible, yet not hidden either.
        if (wnd && wnd->m_nPlayState == 2) {
            if (bar && !bar->isHidden())
                emit sig_playing(row, true);
            continue;
        }
        if (StartRow(row, task))
            return;
        // A start that could not be sent stays waiting for the next tick; a name that cannot be
        // made failed the row, so the rows below it may go.
        if (task->state == kWaiting)
            return;
    }
}

bool CDownloadDialog::StartRow(int row, DownLoad_Task_t* task)
{
    // Returns true only when the request was sent and the row has taken the slot. After false the
    // task's state tells the caller more: still kWaiting means try again on a later tick, kFailed
    // means the row is done with.
    downloadnames::Input in;
    in.kind = task->kind;
    in.channel = task->channel;
    in.startTime = task->startTime;
    in.endTime = task->endTime;
    // Points into task->files, so the list must not change while the names are made and the
    // request is filled.
    in.firstFile = task->files.empty() ? nullptr : &task->files.front();
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(task->deviceId));
        if (!dev)
            return false;
        in.devName = QString::fromUtf8(dev->DevNameText().c_str());
        in.address = QString::fromUtf8(dev->AdressText().c_str());
        in.devFac = dev->DevFac;
    }
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    in.folder = settings.m_strRemoteRecordPath;
    in.record = settings.m_nRecord;
    const downloadnames::Names names = downloadnames::Make(in);
    // FailRow is called with the task still waiting and m_lock held by StartNextDownLoad.
    if (names.fullPath.isEmpty()) {
        FailRow(row, task, Tr("PlayBack.Download path error"));
        return false;
    }
    downloadnames::CreateFolder(names.folder);
    uint32_t handle = 0;
    bool sent;
    // Kind 2 is requested by its file entries, any other kind by its time span. EndSession makes
    // the same choice and has to stay in step, because the handle belongs to the call that gave
    // it.
    if (task->kind == 2) {
        Series_Play_Info_t request;
        request.DeviceId = task->deviceId;
        request.Channel = task->channel;
        request.PictureFlag = in.firstFile ? in.firstFile->PictureFlag : 0;
        request.Entries = task->files;
        sent = Starter()->DownloadFile(request, names.requestPath, &handle);
    } else {
        Time_Play_Info_t request;
        // Clears the request first, so a field not set below goes out as zero.
        std::memset(&request, 0, sizeof request);
        request.DeviceId = task->deviceId;
        request.Channel = task->channel;
        request.SpanStart = task->startTime;
        request.SpanEnd = task->endTime;
        sent = Starter()->DownloadByTime(request, names.requestPath, &handle);
    }
    if (!sent)
        return false;
    // The slot is taken only after a successful send. The handle is what later progress and
    // failure reports are matched by, and the full path, not the request path, is what the size,
    // Open and Play use.
    task->handle = handle;
    task->state = kDownloading;
    task->path = names.fullPath;
    m_bDownloading = true;
    m_nCurrentRow = row;
    // The running row shows as not paused, so its button pauses it.
    if (QPushButton* pause = RowButton(row, true, "btnPause"))
        pause->setChecked(false);
    return true;
}

// ---- Progress, completion and status ------------------------------------------------------------

void CDownloadDialog::ReportDownLoadPose(qulonglong handle, int position, int total)
{
    // Goes through a signal so that a report from another thread is queued to the dialog's thread,
    // where widgets may be touched. From the dialog's own thread the slot runs at once, inside
    // this call.
    emit sig_downLoadPose(handle, position, total);
}

void CDownloadDialog::slot_DownLoadPose(qulonglong handle, int position, int total)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bDownloading)
        return;
    // A report counts only for the row in the slot and only with its present handle, so a late one
    // from a download that was paused or deleted is dropped.
    DownLoad_Task_t* task = TaskOfRow(m_nCurrentRow, true);
    if (!task || task->handle != handle)
        return;
    const int row = m_nCurrentRow;
    // 10000 is the mark for completion, not a position: on the bar's scale 1000 is already 100%.
    if (position == 10000) {
        Complete(row, task);
        return;
    }
    if (position < 0 || position > 10000)
        return;
    QProgressBar* bar = RowBar(row);
    if (!bar)
        return;
    bar->setValue(position);
    bar->setProperty(kReached, position);
    bar->setToolTip(QString::number(position / 10.0, 'g', 6) + QLatin1Char('%'));
    // Position 455 on the range 0 to 1000 gives 45.5, shown as "45.5%". The max keeps the division
    // from a zero range.
    const double percent =
        (bar->value() - bar->minimum()) * 100.0 / std::max(1, bar->maximum() - bar->minimum());
    bar->setFormat(QStringLiteral("%1%").arg(percent, 0, 'f', 1));
    QTableWidget* t = tablefile_1;
    // Removes a failure or playing text left from before. takeItem gives up ownership, hence the
    // delete; without the text FitRowToStatus brings the row back to its normal height.
    delete t->takeItem(row, kColStatus);
    FitRowToStatus(row);
    bar->show();
    // The total of a progress report is the measure of the progress (a percentage base or the
    // span in seconds, as the device counts), not a size: the size column follows the file.
    (void)total;
    ShowWrittenSize(row, task);
    t->viewport()->update();
}

void CDownloadDialog::ShowWrittenSize(int row, const DownLoad_Task_t* task)
{
    // A running row keeps the record's size until its first bytes land; a stopped one tells what
    // its file kept, nothing included (a file never made kept nothing).
    const bool stopped = task->state == kFailed || task->state == kPaused;
    // The file is looked up anew on each call, so a download still being written shows its growth.
    // An empty path or a missing file counts as 0 bytes.
    const QFileInfo file(task->path);
    const qint64 bytes = !task->path.isEmpty() && file.isFile() ? file.size() : 0;
    if (bytes <= 0 && !stopped)
        return;
    // Whole KB, rounded down: 1536 bytes show as 1, and a stopped file of 500 bytes shows as 0.
    ShowSize(row, bytes / 1024);
}

void CDownloadDialog::ShowSize(int row, int64_t kb)
{
    QTableWidget* t = tablefile_1;
    const QString text = QString::number(kb);
    QTableWidgetItem* sizeItem = t->item(row, kColSize);
    // Stopped rows come through here on every tick, so an unchanged size leaves the cell alone.
    if (sizeItem && sizeItem->text() == text)
        return;
    const QSignalBlocker quiet(t);
    if (sizeItem)
        sizeItem->setText(text);
    else
        t->setItem(row, kColSize, new QTableWidgetItem(text));
}

void CDownloadDialog::Complete(int row, DownLoad_Task_t* task)
{
    // The row moves in a fixed order: the session is ended, the final size is shown, the status is
    // read from the bar, the cells are copied, and only then is the exporting row removed. The
    // slot is freed last, so the next waiting row starts on a later tick. The caller holds m_lock
    // throughout.
    task->state = kCompleted;
    EndSession(task);
    ShowWrittenSize(row, task);
    // A stalled download that the logic layer counts as complete says how far it came.
    QString status = Tr("PlayBack.Completed");
    if (QProgressBar* bar = RowBar(row)) {
        // A bar that last showed 873 gives "Completed 87.3%". With -1, when no progress was
        // reported, or with 1000 nothing is added.
        const int reached = bar->property(kReached).toInt();
        if (reached >= 0 && reached < 1000)
            status += QStringLiteral(" %1%").arg(QString::number(reached / 10.0, 'f', 1));
    }
    AppendExportedRow(row, status);
    auto* hint = new CHintDialog(this);
    hint->AddHint(task->path, 1);
    hint->ShowHint();
    {
        const QSignalBlocker quiet(tablefile_1);
        tablefile_1->removeRow(row);
    }
    // removeRow raises no cellChanged, so the headers are recomputed by hand; a ticked row may
    // have left.
    slot_setHeardCheck(0, kColName);
    m_bDownloading = false;
    m_nCurrentRow = -1;
    tablefile_2->viewport()->update();
}

void CDownloadDialog::EndSession(const DownLoad_Task_t* task)
{
    if (task->kind == 2)
        Starter()->StopFileDownload(task->handle);
    else
        Starter()->StopTimeDownload(task->handle);
}

void CDownloadDialog::FlushDownLoadStatus(qulonglong handle, int state, QString text)
{
    // Failures alone are handled here; other states are ignored. The rows are changed directly, so
    // this has to run in the dialog's thread.
    if (state != kFailed)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    for (int row = 0; row < tablefile_1->rowCount(); ++row) {
        DownLoad_Task_t* task = TaskOfRow(row, true);
        // Looks through all exporting rows, since the failed one need not hold the slot any more.
        // Handle 0 belongs to tasks that never started and must not match.
        if (!task || task->handle != handle || task->handle == 0)
            continue;
        FailRow(row, task, text);
        return;
    }
}

void CDownloadDialog::FailRow(int row, DownLoad_Task_t* task, const QString& reason)
{
    // Frees the slot only if this row holds it. A row whose name could not be made fails while
    // still waiting, and another row's failure must not stop the running download.
    if (task->state == kDownloading || row == m_nCurrentRow) {
        m_bDownloading = false;
        m_nCurrentRow = -1;
    }
    task->state = kFailed;
    // A failed row shows as paused, so its own button or the toolbar's Start can try it again.
    // setChecked raises no clicked, so SetRowPaused is not run.
    if (QPushButton* pause = RowButton(row, true, "btnPause"))
        pause->setChecked(true);
    QTableWidget* t = tablefile_1;
    const QSignalBlocker quiet(t);
    auto* icon = new QTableWidgetItem(
        QIcon(CAppContext::GetInstance()->m_Settings.m_strSkinPath + QStringLiteral("/Playback/MentionIconError.png")),
        QString());
    icon->setText(reason);
    icon->setToolTip(reason);
    t->setItem(row, kColStatus, icon);
    FitRowToStatus(row);
    // What the stopped download kept, not what its last progress report found.
    ShowWrittenSize(row, task);
    // The bar sits over the status cell: the failure shows only once it is out of the way (the
    // first progress of a new start shows it again).
    if (QProgressBar* bar = RowBar(row))
        bar->hide();
    t->viewport()->update();
}

void CDownloadDialog::slot_playing(int row, bool playing)
{
    // Takes no lock, because StartNextDownLoad emits the signal while it holds m_lock. The notice
    // and the bar share one cell, so one is put away when the other is shown.
    QTableWidget* t = tablefile_1;
    QProgressBar* bar = RowBar(row);
    const QSignalBlocker quiet(t);
    if (playing) {
        t->setItem(row, kColStatus, new QTableWidgetItem(Tr("Playback.It is playing and cannot be downloaded")));
        if (bar)
            bar->hide();
    } else {
        delete t->takeItem(row, kColStatus);
        if (bar)
            bar->show();
    }
    FitRowToStatus(row);
}

void CDownloadDialog::FitRowToStatus(int row)
{
    QTableWidget* t = tablefile_1;
    if (row < 0 || row >= t->rowCount())
        return;
    // A status text is wrapped inside its column: the row grows to show it whole.
    int height = kRowHeight;
    // QTableView makes sizeHintForRow protected while the base class has it public; the cast
    // reaches it, and the virtual call still runs the table's version. Without a status text the
    // row falls back to kRowHeight.
    if (t->item(row, kColStatus))
        height = std::max(height, static_cast<QAbstractItemView*>(t)->sizeHintForRow(row));
    if (t->rowHeight(row) != height)
        t->setRowHeight(row, height);
}

void CDownloadDialog::ShowKeptSizes()
{
    // A stopped download's file is closed after the stop was asked for: what it kept shows
    // once it is closed.
    std::lock_guard<std::mutex> lock(m_lock);
    for (int row = 0; row < tablefile_1->rowCount(); ++row) {
        const DownLoad_Task_t* task = TaskOfRow(row, true);
        if (task && (task->state == kFailed || task->state == kPaused))
            ShowWrittenSize(row, task);
    }
}

// ---- Pause, resume, delete ------------------------------------------------------------------------

void CDownloadDialog::SetRowPaused(bool pause, int row)
{
    DownLoad_Task_t* task = TaskOfRow(row, true);
    if (!task)
        return;
    if (pause) {
        if (task->handle == 0 || task->state == kPaused)
            return;  // never started: it still starts in its turn
        // Read before the state is overwritten: only a task that was downloading gives up the
        // slot, so pausing another row leaves the running one in place.
        const bool running = task->state == kDownloading;
        task->state = kPaused;
        EndSession(task);
        if (running) {
            m_bDownloading = false;
            m_nCurrentRow = -1;
        }
        return;
    }
    // Only a stopped task goes back to waiting; a running one keeps its slot. What the stopped
    // download kept is no longer the row's: it shows the record's size again, as a new row does,
    // until the new download's file has bytes.
    if (task->state == kPaused || task->state == kFailed) {
        // Resuming is a new start, not a continuation: StartRow sends a fresh request for the same
        // files or span. The row's turn depends on its place in the table, since the queue is
        // walked from the top.
        task->state = kWaiting;
        ShowSize(row, RecordSize(*task));
    }
}

void CDownloadDialog::btnPause_click()
{
    const int row = RowOfSender(tablefile_1, kColOperation);
    if (row < 0)
        return;
    tablefile_1->selectRow(row);
    // A checkable button has already toggled when clicked arrives, so isChecked is the state the
    // user wants: true pauses, false resumes.
    auto* button = qobject_cast<QPushButton*>(sender());
    SetRowPaused(button && button->isChecked(), row);
}

void CDownloadDialog::btnPause1_click()
{
    for (int row = 0; row < tablefile_1->rowCount(); ++row) {
        QTableWidgetItem* it = tablefile_1->item(row, kColName);
        QPushButton* pause = RowButton(row, true, "btnPause");
        if (!it || it->checkState() != Qt::Checked || !pause || pause->isChecked())
            continue;
        // setChecked raises no clicked and so does not run btnPause_click; the task has to be
        // paused by the next call.
        pause->setChecked(true);
        SetRowPaused(true, row);
    }
}

void CDownloadDialog::btnStart1_click()
{
    for (int row = 0; row < tablefile_1->rowCount(); ++row) {
        QTableWidgetItem* it = tablefile_1->item(row, kColName);
        QPushButton* pause = RowButton(row, true, "btnPause");
        // Takes ticked rows whose button shows paused. FailRow sets the button too, so failed
        // downloads are started again along with paused ones.
        if (!it || it->checkState() != Qt::Checked || !pause || !pause->isChecked())
            continue;
        pause->setChecked(false);
        SetRowPaused(false, row);
    }
}

void CDownloadDialog::DeleteTaskRow(int row, bool exporting)
{
    QTableWidget* t = exporting ? static_cast<QTableWidget*>(tablefile_1) : static_cast<QTableWidget*>(tablefile_2);
    QTableWidgetItem* first = (row >= 0 && row < t->rowCount()) ? t->item(row, kColName) : nullptr;
    if (!first)
        return;
    // The id outlives row changes and is used to find the row again after the question. The method
    // itself deletes no file from disk.
    const int id = first->data(kTaskIdRole).toInt();
    auto found = m_tasks.find(id);
    DownLoad_Task_t* task = found == m_tasks.end() ? nullptr : found->second;
    if (exporting && task && task->state == kDownloading) {
        if (Ask(Tr("Playback.This item is loading now,are you sure to stop it?")) != 1)
            return;
        // The question runs its own event loop: the download may have ended and rows moved.
        row = -1;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, kColName) && t->item(r, kColName)->data(kTaskIdRole).toInt() == id)
                row = r;
        // The row left the exporting table while the question was open, as when its download
        // completed. Nothing is deleted then, because the task now belongs to an exported row.
        if (row < 0)
            return;
        // The state is read again, since the download may have failed or been paused in the
        // meantime and then no longer holds the slot.
        if (task->state == kDownloading) {
            EndSession(task);
            m_bDownloading = false;
        }
    }
    if (task) {
        // Erased before the delete, so the map does not hold a pointer to a freed task.
        m_tasks.erase(found);
        delete task;
    }
    {
        const QSignalBlocker quiet(t);
        t->removeRow(row);
    }
    if (exporting) {
        // m_nCurrentRow is a position and must follow the removal: with row 3 running, deleting
        // row 1 makes it 2, deleting row 4 leaves it, and deleting row 3 itself clears it.
        if (row == m_nCurrentRow)
            m_nCurrentRow = -1;
        else if (row < m_nCurrentRow)
            --m_nCurrentRow;
    }
    slot_setHeardCheck(0, kColName);
}

void CDownloadDialog::btnDelete_click()
{
    QTableWidget* t = VisibleTable();
    const int row = RowOfSender(t, kColOperation);
    if (row < 0)
        return;
    t->selectRow(row);
    DeleteTaskRow(row, t == tablefile_1);
}

void CDownloadDialog::btnDelete1_click()
{
    QTableWidget* t = VisibleTable();
    // From the bottom up, so that removing one ticked row does not shift the ones still to be
    // visited.
    for (int row = t->rowCount() - 1; row >= 0; --row) {
        QTableWidgetItem* it = t->item(row, kColName);
        if (it && it->checkState() == Qt::Checked)
            DeleteTaskRow(row, t == tablefile_1);
    }
}

// ---- Finished files ---------------------------------------------------------------------------------

void CDownloadDialog::btnOpen_click()
{
    const int row = RowOfSender(tablefile_2, kColOperation);
    // Outside an exported row the lookup above gives -1 and TaskOfRow gives null, so one check
    // covers both.
    DownLoad_Task_t* task = TaskOfRow(row, false);
    if (!task)
        return;
    tablefile_2->selectRow(row);
    const QString& path = task->path;
    // Either kind of slash may end the folder, and the later one counts: "/rec/day1/a.avi" opens
    // "/rec/day1".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int back = path.lastIndexOf(QLatin1Char('\\'));
    const QString folder = path.left(std::max(slash, back));
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void CDownloadDialog::btnPlay_click()
{
    const int row = RowOfSender(tablefile_2, kColOperation);
    DownLoad_Task_t* task = TaskOfRow(row, false);
    if (!task)
        return;
    tablefile_2->selectRow(row);
    // When the .avi is missing or empty, the .h265 name is taken instead. It is written back to
    // the task, so later Open and Play clicks on the row use it as well.
    const QFileInfo file(task->path);
    if (!file.exists() || file.size() == 0)
        task->path.replace(QStringLiteral(".avi"), QStringLiteral(".h265"));
    emit sig_OpenDownFile(task->path);
}

// ---- Check boxes and columns ------------------------------------------------------------------------

void CDownloadDialog::slot_setHeardCheck(int row, int column)
{
    Q_UNUSED(row);
    if (column != kColName)
        return;
    // A cellChanged names its table, and just that header is updated. In a direct call the sender
    // is absent or something else, such as a button, so the cast gives null and both are. The row
    // is therefore irrelevant, and callers may pass 0.
    auto* t = qobject_cast<QTableWidget*>(sender());
    const auto update = [](QTableWidget* table, CCheckBoxHeaderView* header) {
        int checked = 0, rows = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            QTableWidgetItem* it = table->item(r, kColName);
            if (!it)
                continue;
            ++rows;
            checked += it->checkState() == Qt::Checked ? 1 : 0;
        }
        // The header knows three states: none of 3 ticked gives 0, two give 1, all three give 2. A
        // table without rows gives 0, not "all".
        header->setChecked(rows == 0 || checked == 0 ? 0 : checked == rows ? 2 : 1);
    };
    if (t == tablefile_1 || !t)
        update(tablefile_1, m_header1);
    if (t == tablefile_2 || !t)
        update(tablefile_2, m_header2);
}

void CDownloadDialog::resizeEvent(QResizeEvent* event)
{
    CTitleDialog::resizeEvent(event);
    const int w = event->size().width() - 20;
    // Shares of the width in column order. Both sets add up to 0.98, leaving a little room: a
    // width w of 600 gives 120, 108, 108, 60, 120 and 72 for the exporting table, 588 in all.
    const double exporting[kColumns] = {0.2, 0.18, 0.18, 0.1, 0.2, 0.12};
    const double exported[kColumns] = {0.2, 0.18, 0.18, 0.1, 0.18, 0.14};
    // Measured from the dialog, not from the tables' views inside the tab widget: kept while
    // they fit a view, scaled down together where they would need the horizontal bar.
    QVector<int> widths1, widths2;
    for (int c = 0; c < kColumns; ++c) {
        widths1 << static_cast<int>(w * exporting[c]);
        widths2 << static_cast<int>(w * exported[c]);
    }
    // A changed status width raises sectionResized, which fits the exporting rows' heights to the
    // new wrapping.
    KeepColumnWidthsWithin(tablefile_1, widths1);
    KeepColumnWidthsWithin(tablefile_2, widths2);
}

/*
 * Builds the log page, runs its searches and exports the table on show. A search empties the table
 * through InitTable, reads the time window and filters, queries the event log database and inserts
 * each result at the top, so the rows stand in the reverse of the order the query returned. An
 * export copies the cells on the GUI thread, runs the current writer on the worker and comes back
 * through sig_results to slot_results. Index 0 of the log type combo means the operator log and
 * index 1 the alarm log throughout, so the order in which the constructor fills it matters.
 */
#include "pages/event/LogWidget.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/SaveProposal.h"
#include "core/Startup.h"
#include "mainframe/FatherTabWidget.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/EventLogDb.h"
#include "widgets/DefineCalendar.h"
#include "widgets/Information.h"
#include "widgets/MainWindowLink.h"
#include "widgets/PortTable.h"
#include "widgets/TurePageWidget.h"

#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>

#include <memory>
#include <vector>

namespace {

// One filter entry: the translation key of its text, and the code that is kept as item data,
// passed to the alarm query and compared with a row's kind.
struct AlarmKind
{
    const char* key;
    int code;
};

// The alarm-kind filter, in the order shown; 19 stands for every kind.
const AlarmKind kAlarmKinds[] = {
    {"Log.All", 19},         {"Log.AlarmSensor", 0}, {"Log.Motion", 1},  {"Log.Shelter", 2},
    {"Log.Lost", 3},         {"Log.DiskFul", 4},     {"Log.DiskError", 5}, {"Log.SoundDetect", 6},
    {"Log.Disconnect", 7},   {"Log.Analyze", 8},     {"Log.Face", 11},   {"Log.Human", 12},
    {"Log.Car", 13},         {"Log.Flame", 14},      {"Log.Ebike", 15},  {"Log.Helmet", 16},
    {"Log.Loiter", 17},      {"Log.License", 18},
};

// Hidden operation-kind combo: filled, never read.
const char* const kOperationKinds[] = {
    "LogInfo.All",          "LogInfo.SystemManager",   "LogInfo.ConfigOperation", "LogInfo.StorageManager",
    "LogInfo.AlarmEvent",   "LogInfo.RecordOperation", "LogInfo.UserManager",     "LogInfo.FileAccess",
};

// The searches place their cells by position, so a column added or moved here or in the alarm
// headers needs the same change in the cell lists and in the shares in ResizeColumns.
const char* const kOperatorHeaders[] = {"Log.No.", "Log.Time", "Log.Event Type"};
const char* const kAlarmHeaders[] = {"Log.No.", "Log.Device Name", "Log.Channel No", "Log.Time", "Log.Event Type"};

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

// Every combo row carries it so that drop-down rows are 24 pixels high.
const QIcon& TransparentIcon()
{
    // Built on first use and then shared. A QPixmap needs a running QGuiApplication, so this
    // cannot be a plain global.
    static const QIcon icon = [] {
        QPixmap pix(1, 24);
        pix.fill(Qt::transparent);
        return QIcon(pix);
    }();
    return icon;
}

QString TimeCellText(int64_t t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A device's name as the filter and the rows show it: its address when it has no name.
QString DeviceLabel(const CDeviceRecord* d)
{
    const QString name = QString::fromStdString(d->DevNameText());
    return name.isEmpty() ? QString::fromStdString(d->AdressText()) : name;
}

using DeviceRef = CDeviceRecordRef;

QMutex g_askerLock;
CLogWidget::SaveFileAsker g_saveAsker;

CLogWidget::SaveFileAsker SaveAsker()
{
    // A copy is handed out, so the lock is not held while a dialog is open.
    QMutexLocker g(&g_askerLock);
    return g_saveAsker;
}

}  // namespace

void CLogWidget::SetSaveFileAsker(SaveFileAsker asker)
{
    QMutexLocker g(&g_askerLock);
    g_saveAsker = std::move(asker);
}

QString CLogWidget::AlarmKindText(int alarmType)
{
    // 19 is the filter's choice for every kind. Without this test the loop would find it in the
    // list and label a row with the text of "Log.All".
    if (alarmType == 19)
        return QString();
    for (const AlarmKind& k : kAlarmKinds)
    {
        if (k.code == alarmType)
            return Tr(k.key);
    }
    return QString();
}

CLogWidget::CLogWidget(QWidget* parent) : QWidget(parent)
{
    m_pExportThread = new CMyThread(nullptr);

    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    QFile qss(s.m_strQssPath + QStringLiteral("/logsheet.qss"));
    QString sheet;
    // A style file that cannot be opened is no error: sheet stays empty and the page is still
    // built.
    if (qss.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(qss.readAll());
    setStyleSheet(ReplaceSkinPlaceholder(sheet, s.m_strSkinPath));

    BuildForm();

    labStartTime->setText(Tr("Log.Start Time:"));
    labLastTime->setText(Tr("Log.End Time:"));
    labLogType->setText(Tr("Log.Log Type:"));
    labAlarm->setText(Tr("Log.Alarm Type:"));
    // The start is the edit's own first value; the edit's calendar moves a fresh edit to
    // today, so it is put back here.
    dteStartTime->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)));
    // The last second of today, so the first search reaches up to the present moment.
    dteLastTime->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 59, 59)));

    // The item data (1, 0) runs opposite to the index (0, 1). The page chooses by index and never
    // reads this data.
    cmbLogType->addItem(TransparentIcon(), Tr("Log.Operation Type"), 1);
    cmbLogType->addItem(TransparentIcon(), Tr("Log.Alarm Type"), 0);
    for (const AlarmKind& k : kAlarmKinds)
        cmbAlarm->addItem(TransparentIcon(), Tr(k.key), k.code);
    cmbAlarm->hide();
    labAlarm->hide();
    labDevice->setText(Tr("Log.Device:"));
    labDeviceType->setText(Tr("Log.Log Type:"));
    for (const char* key : kOperationKinds)
        cmbDeviceType->addItem(TransparentIcon(), TranslateText(QString::fromUtf8(key)));
    // The entry for all devices carries id 0, and SearchAlarmLog passes that on as the device
    // filter.
    cmbDevice->addItem(TransparentIcon(), Tr("Log.All"), 0);
    CConfigStore* store = CConfigStore::GetInstance();
    for (CDeviceRecord* d = store->FirstDevice(); d != nullptr; d = store->NextDevice())
    {
        DeviceRef ref(d);
        cmbDevice->addItem(TransparentIcon(), DeviceLabel(d), static_cast<int>(d->ID));
    }
    // The page starts on the operator log, which has no device filter. slot_cmbLogTypeChanged
    // shows labDevice and cmbDevice again for the alarm log, while the device type pair stays
    // hidden.
    labDevice->hide();
    labDeviceType->hide();
    cmbDevice->hide();
    cmbDeviceType->hide();

    btnSearch->setText(Tr("Log.Search"));
    btnBackup->setText(Tr("Log.Backup"));
    btnClient->setCheckable(true);
    btnDevice->setCheckable(true);
    btnClient->setChecked(true);
    connect(btnClient, SIGNAL(clicked()), this, SLOT(slot_tabClick()));
    connect(btnDevice, SIGNAL(clicked()), this, SLOT(slot_tabClick()));
    // btnClient and btnDevice are children of this strip and disappear with it.
    tabWidget->hide();

    tableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->verticalHeader()->setVisible(false);
    // InitTable ends by updating the pager, so the pager is given its table first.
    TurePageWnd->SetTableView(tableWidget);
    tableWidget->EnableRowNumbers();
    InitTable();

    m_pExportThread->SetThreadFunc(&CLogWidget::ExportThreadProc, this);
    // Connected only after the combo is filled: adding the first item moves its index from -1 to
    // 0, which would otherwise run the slot on a page that is half set up.
    connect(cmbLogType, SIGNAL(currentIndexChanged(int)), this, SLOT(slot_cmbLogTypeChanged(int)));
    connect(btnSearch, SIGNAL(clicked()), this, SLOT(slot_btnSearchClick()));
    ConnectDeviceSignals();
    connect(btnBackup, SIGNAL(clicked()), this, SLOT(slot_btnBackup()));
    // The signal is emitted on the worker. An automatic connection compares the emitting thread
    // with the receiver's, so the call is queued and slot_results runs on the GUI thread, where it
    // may touch widgets.
    connect(this, SIGNAL(sig_results(int)), this, SLOT(slot_results(int)));
}

CLogWidget::~CLogWidget()
{
    // The worker reads this page's copy of the table: it ends first.
    m_pExportThread->wait();
    // A result still queued for slot_results at this point is dropped by Qt when the QObject is
    // destroyed.
    delete m_pExportThread;
}

void CLogWidget::ConnectDeviceSignals()
{
    QObject* source = FatherTabWidget::MainWindow();
    if (source == nullptr)
        source = MainWindowSignalSource();
    // Without a source the page still searches and exports; its device filter just stays as the
    // constructor filled it.
    if (source == nullptr)
        return;
    // These connections are looked up by name at run time, so source may be either object as long
    // as it declares the three signals with these argument types.
    connect(source, SIGNAL(sig_AddDevice(int)), this, SLOT(slot_addDevice(int)));
    connect(source, SIGNAL(sig_DelDevice(int, int)), this, SLOT(slot_delDevice(int, int)));
    connect(source, SIGNAL(sig_UpdateDevice(int)), this, SLOT(slot_UpDateDevice(int)));
}

// Creates the widgets and layouts without texts or data. Each widget has a parent and is freed
// with the page, and the object names are what style sheet selectors can refer to.
void CLogWidget::BuildForm()
{
    setObjectName(QStringLiteral("CLogWidget"));
    resize(985, 469);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    horizontalLayout->addWidget(centralWidget);
    horizontalLayout_2 = new QHBoxLayout(centralWidget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    tabWidget = new QWidget(centralWidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    verticalLayout = new QVBoxLayout(tabWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 3, 0, 0);
    btnClient = new QPushButton(tabWidget);
    btnClient->setObjectName(QStringLiteral("btnClient"));
    btnClient->setFixedSize(40, 40);
    verticalLayout->addWidget(btnClient);
    btnDevice = new QPushButton(tabWidget);
    btnDevice->setObjectName(QStringLiteral("btnDevice"));
    btnDevice->setFixedSize(40, 40);
    verticalLayout->addWidget(btnDevice);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_2->addWidget(tabWidget);

    widget_2 = new QWidget(centralWidget);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout_2->addWidget(widget_2);
    verticalLayout_2 = new QVBoxLayout(widget_2);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);

    widget_4 = new QWidget(widget_2);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    gridLayout = new QGridLayout(widget_4);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    gridLayout->setHorizontalSpacing(15);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    // The spacers in columns 1 and 14 take up spare width at both ends and keep the filters in the
    // middle; those in columns 4 and 12 set the groups apart.
    auto spacer = [] { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); };
    gridLayout->addItem(spacer(), 1, 1, 3, 1);
    gridLayout->addItem(spacer(), 1, 4, 1, 1);
    gridLayout->addItem(spacer(), 1, 12, 1, 1);
    gridLayout->addItem(spacer(), 1, 14, 3, 1);

    auto label = [this](const char* name, int row, int col, bool minHeight) {
        auto* l = new QLabel(widget_4);
        l->setObjectName(QString::fromLatin1(name));
        if (minHeight)
            l->setMinimumHeight(23);
        gridLayout->addWidget(l, row, col);
        return l;
    };
    auto dateEdit = [this](const char* name, int row) {
        auto* e = new DefDateTimeEdit(widget_4);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumSize(200, 23);
        gridLayout->addWidget(e, row, 3);
        return e;
    };
    auto combo = [this](const char* name, int row, int col) {
        auto* c = new QComboBox(widget_4);
        c->setObjectName(QString::fromLatin1(name));
        // Matches the pixmap of TransparentIcon. A smaller icon size would scale it down, and the
        // rows would lose the height it is there to give.
        c->setIconSize(QSize(1, 24));
        gridLayout->addWidget(c, row, col);
        return c;
    };
    labStartTime = label("labStartTime", 1, 2, true);
    dteStartTime = dateEdit("dteStartTime", 1);
    labLastTime = label("labLastTime", 3, 2, true);
    dteLastTime = dateEdit("dteLastTime", 3);
    labLogType = label("labLogType", 1, 5, true);
    cmbLogType = combo("cmbLogType", 1, 7);
    cmbLogType->setFixedHeight(23);
    labAlarm = label("labAlarm", 3, 5, true);
    cmbAlarm = combo("cmbAlarm", 3, 7);
    cmbAlarm->setMinimumHeight(23);
    labDeviceType = label("labDeviceType", 1, 8, false);
    cmbDeviceType = combo("cmbDeviceType", 1, 9);
    cmbDeviceType->setMinimumHeight(23);
    labDevice = label("labDevice", 1, 10, false);
    cmbDevice = combo("cmbDevice", 1, 11);
    cmbDevice->setMinimumSize(100, 23);
    btnSearch = new QPushButton(widget_4);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setFixedSize(75, 23);
    gridLayout->addWidget(btnSearch, 1, 13);
    btnBackup = new QPushButton(widget_4);
    btnBackup->setObjectName(QStringLiteral("btnBackup"));
    btnBackup->setFixedSize(75, 23);
    gridLayout->addWidget(btnBackup, 3, 13);
    verticalLayout_2->addWidget(widget_4);

    tableWidget = new CPortTable(widget_2);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    verticalLayout_2->addWidget(tableWidget);
    TurePageWnd = new CTurePageWidget(widget_2);
    TurePageWnd->setObjectName(QStringLiteral("TurePageWnd"));
    verticalLayout_2->addWidget(TurePageWnd);
}

void CLogWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ResizeColumns();
}

// Empties the table and gives it the columns of the chosen log type. Both a search and a change of
// type begin here, so rows of one layout do not end up under the headers of the other.
void CLogWidget::InitTable()
{
    if (tableWidget->rowCount() > 0)
    {
        tableWidget->clearContents();
        tableWidget->setRowCount(0);
    }
    const int index = cmbLogType->currentIndex();
    QStringList headers;
    if (index == 0)
    {
        for (const char* key : kOperatorHeaders)
            headers << Tr(key);
    }
    else if (index == 1)
    {
        for (const char* key : kAlarmHeaders)
            headers << Tr(key);
    }
    // When no log type is selected (index -1) the list is empty and the former columns stay.
    if (!headers.isEmpty())
    {
        tableWidget->setColumnCount(headers.size());
        tableWidget->setHorizontalHeaderLabels(headers);
    }
    ResizeColumns();
    TurePageWnd->UpdatePageInfo();
}

// Each list of shares needs as many entries as its log type has columns, and they add up to 1:
// five times 0.2 for the alarm log, 0.2 + 0.4 + 0.4 for the operator log.
void CLogWidget::ResizeColumns()
{
    // BuildForm creates the table after cmbLogType, so once the table exists the combo can be read
    // below as well.
    if (tableWidget == nullptr)
        return;
    // Parts of the table's own visible width, so the columns never need the horizontal bar.
    if (cmbLogType->currentIndex() == 1)
        KeepColumnShares(tableWidget, {0.2, 0.2, 0.2, 0.2, 0.2});
    else if (tableWidget->columnCount() >= 3)
        KeepColumnShares(tableWidget, {0.2, 0.4, 0.4});
}

// Returns only when the box has been closed. *accepted becomes true only if exec returned 1;
// callers that merely inform leave the pointer null.
void CLogWidget::ShowMessage(const QString& key, bool question, bool* accepted)
{
    CInformation box;
    box.SetText(TranslateText(key));
    if (question)
        box.ShowCancel();
    const int r = box.exec();
    if (accepted)
        *accepted = r == 1;
}

// Both values are filled in even when the result is false. Equal times are refused too: 10:00:00
// to 10:00:00 is not a window.
bool CLogWidget::ReadTimeWindow(int64_t& start, int64_t& end) const
{
    start = dteStartTime->dateTime().toSecsSinceEpoch();
    end = dteLastTime->dateTime().toSecsSinceEpoch();
    return start < end;
}

// Earlier rows move down, so inserting A, B and C leaves C, B, A from top to bottom. Callers leave
// the first cell empty because the table writes the row number there itself. The table takes
// ownership of the items.
void CLogWidget::InsertRowAtTop(const QStringList& cells)
{
    tableWidget->insertRow(0);
    for (int c = 0; c < cells.size(); ++c)
    {
        auto* item = new QTableWidgetItem(cells.at(c));
        item->setTextAlignment(Qt::AlignCenter);
        tableWidget->setItem(0, c, item);
    }
}

void CLogWidget::SearchOperatorLog()
{
    int64_t start = 0, end = 0;
    if (!ReadTimeWindow(start, end))
    {
        ShowMessage(QStringLiteral("Log.Please make sure the search time is right!"));
        return;
    }
    // Each entry points to the head with the same index, so neither vector may grow once the
    // pointers are set: a reallocation of heads would leave them dangling.
    std::vector<AlarmEventItem> heads(kMaxRows);
    std::vector<OperatorLogEntry> entries(kMaxRows);
    for (int i = 0; i < kMaxRows; ++i)
    {
        std::memset(&heads[i], 0, sizeof heads[i]);
        entries[i].item = &heads[i];
        std::memset(entries[i].description, 0, sizeof entries[i].description);
    }
    OperatorLogQuery query;
    query.startTime = start;
    query.endTime = end;
    query.entries = entries.data();
    // The limit equals the size of both vectors. Raising one without the other would let the query
    // write past their end.
    query.limit = kMaxRows;
    const int n = CConfigStore::GetInstance()->GetEventLogDb().QueryOperatorLogs(query);
    // Zero and negative results lead to the same message, and the table stays empty because
    // slot_btnSearchClick has already cleared it.
    if (n < 1)
    {
        ShowMessage(QStringLiteral("Log.No log info!"));
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // The description ends at its first zero byte or after 256 bytes, whichever comes first.
        InsertRowAtTop({QString(), TimeCellText(entries[i].item->time),
                        QString::fromUtf8(entries[i].description,
                                          static_cast<int>(strnlen(entries[i].description, 256)))});
    }
}

void CLogWidget::SearchAlarmLog()
{
    int64_t start = 0, end = 0;
    const int kindIndex = cmbAlarm->currentIndex();
    // With no kind selected there is no code to search for. This is tested before the time window,
    // so only one message appears when both are wrong.
    if (kindIndex < 0)
    {
        ShowMessage(QStringLiteral("Log.Please select the search alarm type!"));
        return;
    }
    if (!ReadTimeWindow(start, end))
    {
        ShowMessage(QStringLiteral("Log.Please make sure the search time is right!"));
        return;
    }
    std::vector<AlarmEventItem> rows(kMaxRows);
    // The whole array is zeroed in one call, which works only while AlarmEventItem remains a plain
    // structure without members that need a constructor.
    std::memset(rows.data(), 0, rows.size() * sizeof(AlarmEventItem));
    AlarmLogQuery query;
    query.alarmType = cmbAlarm->itemData(kindIndex).toInt();
    // With no device selected the filter falls back to 0, the same value as the entry for all
    // devices.
    query.deviceId = cmbDevice->currentIndex() >= 0 ? cmbDevice->currentData().toInt() : 0;
    // The page offers no channel filter, so this value is fixed.
    query.channel = -1;
    query.startTime = start;
    query.endTime = end;
    query.limit = kMaxRows;
    query.items = rows.data();
    CConfigStore* store = CConfigStore::GetInstance();
    const int n = store->GetEventLogDb().QueryAlarms(query);
    if (n < 1)
    {
        ShowMessage(QStringLiteral("Log.No log info!"));
        return;
    }
    // Rows whose device is gone are passed over, so the table may end up with fewer than n rows.
    for (int i = 0; i < n; ++i)
    {
        const AlarmEventItem& r = rows[i];
        DeviceRef dev(store->FindDeviceById(r.deviceId));
        if (dev.rec == nullptr)
            continue;   // the device is no longer stored
        // Channels count from 0 in the log and from 1 on screen: a stored 0 is shown as 1.
        InsertRowAtTop({QString(), DeviceLabel(dev.rec),
                        Tr("Log.Channel") + QString::number(static_cast<int>(r.channel) + 1), TimeCellText(r.time),
                        AlarmKindText(r.alarmKind)});
    }
}

void CLogWidget::slot_cmbLogTypeChanged(int index)
{
    const bool alarm = index == 1;
    labAlarm->setVisible(alarm);
    cmbAlarm->setVisible(alarm);
    labDevice->setVisible(alarm);
    cmbDevice->setVisible(alarm);
    // The two log types have different columns, so results of the previous type cannot stay and
    // are cleared.
    InitTable();
}

void CLogWidget::slot_btnSearchClick()
{
    // Clearing comes first, so a search that is refused or finds nothing leaves an empty table and
    // not the results of the previous one.
    InitTable();
    if (cmbLogType->currentIndex() == 0)
        SearchOperatorLog();
    else if (cmbLogType->currentIndex() == 1)
        SearchAlarmLog();
    // InitTable updated the pager while the table was empty; the rows added since then need a
    // second update.
    TurePageWnd->UpdatePageInfo();
}

// Id 0 matches the entry for all devices, so callers that mean a single device must pass another
// id.
int CLogWidget::FindDeviceItem(int deviceId) const
{
    for (int i = 0; i < cmbDevice->count(); ++i)
    {
        if (cmbDevice->itemData(i).toInt() == deviceId)
            return i;
    }
    return -1;
}

void CLogWidget::slot_addDevice(int lDevID)
{
    DeviceRef dev(CConfigStore::GetInstance()->FindDeviceById(lDevID));
    if (dev.rec == nullptr)
        return;
    // The device may already be listed, from the constructor or from an earlier signal, and would
    // then appear twice.
    if (FindDeviceItem(lDevID) < 0)
        cmbDevice->addItem(TransparentIcon(), DeviceLabel(dev.rec), lDevID);
}

void CLogWidget::slot_delDevice(int lDevID, int /*lOrgID*/)
{
    const int at = FindDeviceItem(lDevID);
    if (at >= 0)
        cmbDevice->removeItem(at);
    // Done even when the filter has no entry for the device. Rows already on show stay until the
    // next search or change of type.
    CConfigStore::GetInstance()->GetEventLogDb().DeleteAlarmsOfDevice(lDevID);
}

void CLogWidget::slot_UpDateDevice(int lDevID)
{
    DeviceRef dev(CConfigStore::GetInstance()->FindDeviceById(lDevID));
    if (dev.rec == nullptr)
        return;
    const int at = FindDeviceItem(lDevID);
    // Only the text changes. Index and item data stay, so a selected device remains selected;
    // result rows on show keep the old name.
    if (at >= 0)
        cmbDevice->setItemText(at, DeviceLabel(dev.rec));
}

void CLogWidget::slot_btnBackup()
{
    // Tested before StartExport so that the save dialog does not open for an empty table.
    if (tableWidget->rowCount() == 0)
    {
        ShowMessage(QStringLiteral("Log.No date!"));
        return;
    }
    StartExport();
}

void CLogWidget::StartExport()
{
    // The worker reads m_strExportPath and m_exportTable without a lock, so neither may be changed
    // while it runs.
    if (m_pExportThread->isRunning())
        return;   // one export at a time
    const QString caption = Tr("Log.Save");
    // An existing folder of the user's data and a name with the format's extension: a missing
    // folder would make the dialog start in the program's folder with the program's name.
    const QString folder = SaveProposal(QStringLiteral("Log"), QStringLiteral("xml"));
    const QString filter = QStringLiteral("XML files(*.xml)");
    SaveFileAsker asker = SaveAsker();
    // A cancelled dialog gives an empty path. The worker is started all the same: ExportToXml then
    // reports kLogExportNoFile, and slot_results handles it like the other outcomes.
    m_strExportPath = asker ? asker(this, caption, folder, filter)
                            : QFileDialog::getSaveFileName(this, caption, folder, filter);

    // What the table shows now is what the file gets: the worker reads this copy only.
    LogExportTable copy;
    for (int c = 0; c < tableWidget->columnCount(); ++c)
    {
        // A column without a header item gives an empty text, which LogExportAttributeName turns
        // into "_".
        const QTableWidgetItem* h = tableWidget->horizontalHeaderItem(c);
        copy.headers << (h ? h->text() : QString());
    }
    for (int r = 0; r < tableWidget->rowCount(); ++r)
    {
        QStringList cells;
        for (int c = 0; c < tableWidget->columnCount(); ++c)
        {
            const QTableWidgetItem* it = tableWidget->item(r, c);
            // The number column is written by the table when painted; a page that was never
            // painted would export it empty.
            if (c == 0)
                cells << QString::number(r + 1);
            else
                cells << (it ? it->text() : QString());
        }
        copy.rows.push_back(cells);
    }
    m_exportTable = std::move(copy);

    // The worker may finish before the next line runs, but its result is queued for this thread.
    // slot_results therefore cannot enable the button before it has been disabled here.
    m_pExportThread->start();
    btnBackup->setEnabled(false);
}

// Entry point on the worker thread; user is the page pointer given to SetThreadFunc in the
// constructor.
int CLogWidget::ExportThreadProc(void* user)
{
    static_cast<CLogWidget*>(user)->ExportToXml();
    return 0;
}

// Runs on the worker and touches no widgets. Each path must end in one sig_results: without it
// slot_results would not run and the backup button would stay disabled.
void CLogWidget::ExportToXml()
{
    if (m_strExportPath.isEmpty())
    {
        emit sig_results(kLogExportNoFile);
        return;
    }
    const LogExportWriter writer = CurrentLogExportWriter();
    emit sig_results(writer(m_exportTable, m_strExportPath));
}

// The button doubles as the export flag. It is disabled in StartExport and enabled in
// slot_results, so this stays true after the writer has finished until the GUI thread has taken up
// the result. As it reads a widget, call it on the GUI thread.
bool CLogWidget::IsExporting() const
{
    return !btnBackup->isEnabled();
}

void CLogWidget::slot_results(int nResult)
{
    // The worker has emitted its last word; let it return before another export may start.
    m_pExportThread->wait();
    // Enabled before a message is shown, because ShowMessage does not return until the operator
    // closes the box.
    btnBackup->setEnabled(true);
    if (nResult == kLogExportNoFile)
    {
        ShowMessage(QStringLiteral("Log.file name is empty!"));
    }
    else if (nResult == kLogExportWritten)
    {
        // Stays false unless the operator confirms, so closing the box in another way does not
        // open the file.
        bool open = false;
        ShowMessage(QStringLiteral("Log.The file has been exported. Is it open now?"), true, &open);
        if (open)
            QDesktopServices::openUrl(QUrl::fromLocalFile(m_strExportPath));
    }
    else
    {
        ShowMessage(QStringLiteral("Log.Failed to export the file!"));
    }
}

// A checkable button toggles itself when clicked, so a click on the active one would leave both
// unchecked. Setting both from m_bClientTab keeps exactly one checked.
void CLogWidget::slot_tabClick()
{
    // sender() is null when the slot is called directly; the current choice is then kept.
    QObject* from = sender();
    if (from == btnClient)
        m_bClientTab = true;
    else if (from == btnDevice)
        m_bClientTab = false;
    btnClient->setChecked(m_bClientTab);
    btnDevice->setChecked(!m_bClientTab);
}

/*
 * Edits one tour task: its name, its time and the channels that each grid window shows in turn.
 * The table is a working copy of the active window alone, filled by slot_updateTable and written
 * back by slot_saveTable, so a changed row reaches m_task only when the active window changes or
 * OK is pressed. Cells carry their real values in Qt::UserRole, except the stay time, which is
 * read from its text. The grid's signals drive loading, saving, dropping and swapping. The dialog
 * keeps a bare pointer to the task, so a caller passes null to SetTask before destroying it.
 */
#include "pages/plan/TaskEditDialog.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/XMLMonitorScheme.h"
#include "vistrel/Vistrel.h"
#include "widgets/Information.h"
#include "widgets/ItemDelegates.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/PortTable.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSpacerItem>
#include <QTableWidgetItem>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

constexpr int kGridWindows = 75;
// The stream values as the task stores them in a channel's subStream; the table keeps the same
// values in the stream cell's user role.
constexpr int kMainStream = 1;
constexpr int kSubStream = 2;

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

// The validator matches the whole text: "10" passes, "0" and "05" do not. An empty field can still
// be left behind and the number of digits is unlimited, so slot_btnOkclick tests for empty text
// itself.
QRegExpValidator* PositiveNumber(QObject* parent)
{
    return new QRegExpValidator(QRegExp(QStringLiteral("[1-9][0-9]*")), parent);
}

// The device's name, or false when the store no longer has the device.
bool DeviceName(int devId, QString* name)
{
    // A found device comes with a reference that has to be given back, so the name is copied out
    // before Release. The null path has nothing to release.
    CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(devId);
    if (dev == nullptr)
        return false;
    *name = QString::fromStdString(dev->DevNameText());
    dev->Release();
    return true;
}

QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// For columns the user may not type into. The value behind the text goes into Qt::UserRole, which
// lets slot_saveTable read ids back without parsing translated text.
QTableWidgetItem* FixedCell(const QString& text, const QVariant& data)
{
    QTableWidgetItem* item = Cell(text);
    item->setData(Qt::UserRole, data);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// BuildForm has to come first, because the connections below need the grid and the buttons it
// creates.
CTaskEditDialog::CTaskEditDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    BuildForm();
    SetTitle(Tr("TourTask.Task Editor"));

    connect(m_grid, SIGNAL(sig_wndNumberChanged(int)), this, SLOT(slot_wndNumberChanged(int)));
    // The window number in the signal is dropped: slot_updateTable takes no argument and asks the
    // grid which window is active.
    connect(m_grid, SIGNAL(sig_activeWnd(int)), this, SLOT(slot_updateTable()));
    connect(m_grid, SIGNAL(sig_ChangeWnd(int,int)), this, SLOT(slot_ChangeWnd(int,int)));
    // This has to arrive while the table still shows the old window's rows; once slot_updateTable
    // has refilled the table, those edits are gone.
    connect(m_grid, SIGNAL(sig_Activechangebefor(int)), this, SLOT(slot_saveTable(int)));
    connect(m_grid, SIGNAL(sig_DragEvent(QTreeWidgetItem*,int)), this, SLOT(slot_DragEvent(QTreeWidgetItem*,int)));
    connect(btnOk, &QPushButton::clicked, this, &CTaskEditDialog::slot_btnOkclick);
    connect(btnCancel, &QPushButton::clicked, this, &CTaskEditDialog::slot_btnCancelclick);
}

CTaskEditDialog::~CTaskEditDialog() = default;

void CTaskEditDialog::BuildForm()
{
    m_form = new QDialog(this);
    m_form->setObjectName(QStringLiteral("CTaskEditDialogClass"));
    m_form->resize(827, 663);
    gridLayout = new QGridLayout(m_form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(m_form);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout->addWidget(centralWidget, 0, 0);
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(9, 9, 9, 9);
    verticalLayout->addLayout(horizontalLayout);

    TreeWnd = new CLoginDeviceTree(centralWidget, 0);
    TreeWnd->setObjectName(QStringLiteral("TreeWnd"));
    TreeWnd->setMinimumWidth(210);
    TreeWnd->setMaximumWidth(230);
    TreeWnd->setStyleSheet(QString());
    TreeWnd->SetDragEnable(true);
    horizontalLayout->addWidget(TreeWnd);

    TaskWnd = new QWidget(centralWidget);
    TaskWnd->setObjectName(QStringLiteral("TaskWnd"));
    TaskWnd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout->addWidget(TaskWnd);
    verticalLayout_2 = new QVBoxLayout(TaskWnd);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    widget_5 = new QWidget(TaskWnd);
    widget_5->setObjectName(QStringLiteral("widget_5"));
    widget_5->setMinimumHeight(23);
    verticalLayout_2->addWidget(widget_5);
    horizontalLayout_3 = new QHBoxLayout(widget_5);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(9);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    labTaskName = new QLabel(Tr("TourTask.Task Name:"), widget_5);
    labTaskName->setObjectName(QStringLiteral("labTaskName"));
    labTaskName->setMinimumHeight(23);
    lineTaskName = new QLineEdit(widget_5);
    lineTaskName->setObjectName(QStringLiteral("lineTaskName"));
    lineTaskName->setMinimumHeight(23);
    labTaskTime = new QLabel(Tr("TourTask.Task Time:"), widget_5);
    labTaskTime->setObjectName(QStringLiteral("labTaskTime"));
    labTaskTime->setMinimumHeight(23);
    lineTaskTime = new QLineEdit(widget_5);
    lineTaskTime->setObjectName(QStringLiteral("lineTaskTime"));
    lineTaskTime->setMinimumHeight(23);
    lineTaskTime->setValidator(PositiveNumber(lineTaskTime));
    horizontalLayout_3->addWidget(labTaskName);
    horizontalLayout_3->addWidget(lineTaskName);
    horizontalLayout_3->addItem(new QSpacerItem(73, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_3->addWidget(labTaskTime);
    horizontalLayout_3->addWidget(lineTaskTime);
    horizontalLayout_3->addItem(new QSpacerItem(72, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    widget_3 = new QWidget(TaskWnd);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    widget_3->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_2->addWidget(widget_3);
    auto* gridArea = new QGridLayout(widget_3);
    gridArea->setContentsMargins(0, 0, 0, 0);
    gridArea->setSpacing(2);
    gridArea->setSizeConstraint(QLayout::SetMaximumSize);
    m_grid = new CVistrel(widget_3, WND_TYPE_TOUR, kGridWindows);
    gridArea->addWidget(m_grid, 0, 0);
    // The grid's signals are not connected yet at this point, so choosing the initial layout runs
    // none of the dialog's slots.
    m_grid->SetShowWndNo(4);

    tableWidget = new CPortTable(TaskWnd);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setMaximumHeight(200);
    verticalLayout_2->addWidget(tableWidget);

    widget_2222 = new QWidget(centralWidget);
    widget_2222->setObjectName(QStringLiteral("widget_2222"));
    widget_2222->setMinimumHeight(30);
    verticalLayout->addWidget(widget_2222);
    horizontalLayout_2 = new QHBoxLayout(widget_2222);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(11, 11, 11, 11);
    horizontalLayout_2->addItem(new QSpacerItem(626, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOk = new QPushButton(Tr("TourTask.Ok"), widget_2222);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setMinimumSize(75, 23);
    btnCancel = new QPushButton(Tr("TourTask.Cancel"), widget_2222);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(75, 23);
    horizontalLayout_2->addWidget(btnOk);
    horizontalLayout_2->addWidget(btnCancel);

    // The channel table.
    static const char* const headers[ColumnCount] = {"TourTask.No.", "TourTask.Device Name", "TourTask.Channel No",
                                                     "TourTask.Stay Time(s)", "TourTask.Stream Type",
                                                     "TourTask.Operation"};
    static const int widths[ColumnCount] = {90, 140, 90, 120, 140, 140};
    // The column count must be set before the labels, since QTableWidget assigns header labels
    // only to columns that exist.
    tableWidget->setColumnCount(ColumnCount);
    QStringList labels;
    for (const char* h : headers)
        labels << Tr(h);
    tableWidget->setHorizontalHeaderLabels(labels);
    // The design's widths, narrowed together when the table is a few pixels short of them.
    KeepColumnWidthsWithin(tableWidget, QVector<int>(widths, widths + ColumnCount));
    tableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tableWidget->verticalHeader()->setVisible(false);

    // The defaults of dropped channels, in the grid's bar: each goes in at position 1, so the
    // bar reads stay label, stay edit, stream label, stream combo.
    m_stayLabel = new QLabel(Tr("TourTask.Stay Time(S):"));
    m_streamLabel = new QLabel(Tr("TourTask.Stream Type:"));
    m_stayEdit = new QLineEdit(QStringLiteral("10"));
    m_stayEdit->setValidator(PositiveNumber(m_stayEdit));
    m_stayEdit->setFixedWidth(50);
    m_streamCombo = new QComboBox();
    // A transparent icon one pixel wide gives the entries a height of 24 pixels without showing a
    // picture.
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    m_streamCombo->setIconSize(QSize(1, 24));
    // slot_DragEvent decides by index, not by item data: index 0 is the main stream and anything
    // else the sub stream. The order of these two entries therefore matters.
    m_streamCombo->addItem(QIcon(blank), Tr("TourTask.Main Stream"), kMainStream);
    m_streamCombo->addItem(QIcon(blank), Tr("TourTask.Sub Stream"), kSubStream);
    m_streamCombo->setCurrentIndex(1);
    m_grid->addWidget(m_streamCombo);
    m_grid->addWidget(m_streamLabel);
    m_grid->addWidget(m_stayEdit);
    m_grid->addWidget(m_stayLabel);

    // The row buttons' pictures come from the page's style sheet.
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    // The sheet's ".*?" is a placeholder for the skin folder. This overload of replace takes it as
    // literal text, not as a pattern. If the file cannot be opened, the table keeps the style it
    // has.
    QFile qss(settings.m_strQssPath + QStringLiteral("/tourtasksheet.qss"));
    if (qss.open(QIODevice::ReadOnly))
        tableWidget->setStyleSheet(QString::fromUtf8(qss.readAll()).replace(QStringLiteral(".*?"), settings.m_strSkinPath));

    tableWidget->EnableRowNumbers();
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only the stay and stream cells are left editable by AppendRow, so these are the two columns
    // that need an editor of their own.
    tableWidget->setItemDelegateForColumn(ColStay, new TimeDelegate(tableWidget));
    tableWidget->setItemDelegateForColumn(ColStream, new CmbStreamDelegate(tableWidget));

    m_contentLayout->addWidget(m_form);
}

// An unknown stream value gives an empty text. AppendRow still keeps the number in the cell's user
// role, so the value survives a save even though nothing is shown for it.
QString CTaskEditDialog::StreamText(int stream)
{
    if (stream == kMainStream)
        return Tr("TourTask.Main Stream");
    if (stream == kSubStream)
        return Tr("TourTask.Sub Stream");
    return QString();
}

// Points the editor at a task, or at none. With null the table is emptied and the pointer dropped,
// while the name and time fields keep their old text. m_task is set before the grid is laid out,
// so that slot_wndNumberChanged already works on the new task.
void CTaskEditDialog::SetTask(XMLTask* task)
{
    // Rows left from an earlier use belong to another task: they are never saved into this one.
    tableWidget->setRowCount(0);
    m_task = task;
    if (task == nullptr)
        return;
    // The table is empty here. If the layout change let slot_saveTable run, it would clear the
    // active window's channels and put nothing back.
    m_settingTask = true;
    m_grid->SetShowWndNo(task->GetWindowCount());
    m_settingTask = false;
    lineTaskName->setText(QString::fromUtf8(task->GetName()));
    lineTaskTime->setText(QString::number(task->GetTime()));
    RefreshTourMarks();
    slot_updateTable();
}

// The counts come from the task, not from the table, so rows not yet saved are not included. A
// window the task cannot supply is marked with 0.
void CTaskEditDialog::RefreshTourMarks()
{
    if (m_task == nullptr)
        return;
    for (int i = 0; i < m_task->GetWindowCount(); ++i) {
        XMLWindow* w = m_task->GetWindow(i);
        m_grid->setTour(i, w ? w->ChannelCount() : 0);
    }
}

// Adds a row at the end without touching the task. The channel is kept zero-based in the user role
// and shown one higher: channel 0 reads as number 1. The first cell stays without text because the
// table numbers its rows itself.
void CTaskEditDialog::AppendRow(int devId, const QString& devName, int channel, const QString& stay, int stream)
{
    const int row = tableWidget->rowCount();
    tableWidget->insertRow(row);
    tableWidget->setItem(row, ColNo, FixedCell(QString(), QVariant()));
    tableWidget->setItem(row, ColDevice, FixedCell(devName, devId));
    tableWidget->setItem(row, ColChannel,
                         FixedCell(Tr("TourTask.channel") + QLatin1Char(' ') + QString::number(channel + 1), channel));
    tableWidget->setItem(row, ColStay, Cell(stay));
    QTableWidgetItem* streamCell = Cell(StreamText(stream));
    streamCell->setData(Qt::UserRole, stream);
    tableWidget->setItem(row, ColStream, streamCell);
    tableWidget->setCellWidget(row, ColOperation, MakeOperationCell());
}

// Builds the up, down and delete buttons of one row. They must be direct children of the returned
// widget, because RowOfButton identifies a row by comparing the button's parent with the row's
// cell widget. The widget has no parent until setCellWidget takes it over.
QWidget* CTaskEditDialog::MakeOperationCell()
{
    auto* cell = new QWidget();
    auto* row = new QHBoxLayout(cell);
    row->setSpacing(10);
    row->setContentsMargins(0, 0, 0, 0);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Capturing by reference is fine for the locals here: the lambda is only called inside this
    // function, and what connect stores is the member function pointer.
    auto button = [&](const char* name, const char* tip, void (CTaskEditDialog::*slot)()) {
        auto* b = new QPushButton(cell);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(Tr(tip));
        b->setFixedSize(18, 18);
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
    };
    button("btnMoveup", "TourTask.Move up", &CTaskEditDialog::btnup_click);
    button("btnMovedown", "TourTask.Move down", &CTaskEditDialog::btndown_click);
    button("btnDelete", "TourTask.Delete", &CTaskEditDialog::btnDelete_click);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return cell;
}

// Refills the table from the active window and discards whatever rows it held, so unsaved edits
// must have gone through slot_saveTable before. With no task or no such window the table stays
// empty.
void CTaskEditDialog::slot_updateTable()
{
    tableWidget->setRowCount(0);
    if (m_task == nullptr)
        return;
    XMLWindow* w = m_task->GetWindow(m_grid->activeWndNo());
    if (w == nullptr)
        return;
    // NextChannel takes no position, so the window itself remembers how far the walk has come.
    // Nothing inside this loop may start another walk over the same window.
    for (XMLChannel* ch = w->FirstChannel(); ch; ch = w->NextChannel()) {
        QString name;
        if (!DeviceName(ch->id, &name))
            continue;   // the device is gone: its channels are dropped at the next save
        AppendRow(ch->id, name, ch->no, QString::number(ch->timeSpan), ch->subStream);
    }
}

// Writes the table into the given window, which must be the one whose rows are on show; another
// number would put these channels into the wrong window.
void CTaskEditDialog::slot_saveTable(int wnd)
{
    if (m_task == nullptr || m_settingTask)
        return;
    XMLWindow* w = m_task->GetWindow(wnd);
    if (w == nullptr)
        return;
    // The channel list is rebuilt from nothing, which covers deleted, added and reordered rows in
    // one way: the order of the rows becomes the order of the channels.
    w->ClearChannels();
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        const QTableWidgetItem* dev = tableWidget->item(row, ColDevice);
        const QTableWidgetItem* ch = tableWidget->item(row, ColChannel);
        const QTableWidgetItem* stay = tableWidget->item(row, ColStay);
        const QTableWidgetItem* stream = tableWidget->item(row, ColStream);
        if (!dev || !ch || !stay || !stream)
            continue;
        const int devId = dev->data(Qt::UserRole).toInt();
        // The name itself is not used; the lookup only tells whether the device still exists, as
        // it may have been removed while the dialog was open.
        QString name;
        if (!DeviceName(devId, &name))
            continue;
        // The stream is taken from the user role and the stay time from the text. Text that is no
        // number, or one too large for an int, becomes 0.
        w->AddChannel(devId, ch->data(Qt::UserRole).toInt(), stream->data(Qt::UserRole).toInt(),
                      stay->text().toInt(nullptr, 10), 0);
    }
}

void CTaskEditDialog::slot_wndNumberChanged(int n)
{
    if (m_task == nullptr)
        return;
    // The task must have its new count first, because RefreshTourMarks below runs over exactly
    // that many windows.
    m_task->SetWindowCount(n);
    // An active window beyond the new count moves to the last one left: going from 9 windows to 4
    // with window 8 active makes window 3 active. For n of 0 there is no window to choose.
    if (m_grid->activeWndNo() >= n && n > 0)
        m_grid->SetActiveWnd(n - 1);
    RefreshTourMarks();
}

// Only channel nodes of the tree can be dropped; other nodes and devices the store no longer knows
// are ignored.
void CTaskEditDialog::slot_DragEvent(QTreeWidgetItem* item, int wnd)
{
    if (item == nullptr || item->data(0, CLoginDeviceTree::kKindRole).toInt() != CLoginDeviceTree::KindChannel)
        return;
    const int devId = item->data(0, CLoginDeviceTree::kDeviceRole).toInt();
    const int channel = item->data(0, CLoginDeviceTree::kIdRole).toInt();
    QString name;
    if (!DeviceName(devId, &name))
        return;
    // The target window is activated before the row is added, so that the table holds that
    // window's channels. Otherwise the new row would join those of the window that was active
    // before.
    m_grid->SetActiveWnd(wnd);
    const int stream = m_streamCombo->currentIndex() == 0 ? kMainStream : kSubStream;
    AppendRow(devId, name, channel, m_stayEdit->text(), stream);
    // The new row is not in the task yet, so the mark is taken from the table's row count.
    m_grid->setTour(wnd, tableWidget->rowCount());
}

void CTaskEditDialog::slot_ChangeWnd(int from, int to)
{
    // Activating the target comes before the swap, so a change of active window stores the pending
    // rows while the windows are still in their old places. After the swap the table is reloaded,
    // since the active number now stands for other channels.
    m_grid->SetActiveWnd(to);
    if (m_task == nullptr || m_task->GetWindow(from) == nullptr || m_task->GetWindow(to) == nullptr)
        return;
    m_task->SwapWindows(from, to);
    RefreshTourMarks();
    slot_updateTable();
}

// Finds the row at the time of the click. A row number stored with the button would go stale as
// soon as rows are moved or deleted. Returns -1 for a sender that sits in no row.
int CTaskEditDialog::RowOfButton(QObject* button) const
{
    auto* b = qobject_cast<QWidget*>(button);
    if (b == nullptr)
        return -1;
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        if (tableWidget->cellWidget(row, ColOperation) == b->parentWidget())
            return row;
    }
    return -1;
}

void CTaskEditDialog::btnup_click()
{
    const int row = RowOfButton(sender());
    if (row < 0)
        return;
    tableWidget->selectRow(row);
    // The top row cannot go higher; it is only selected.
    if (row == 0)
        return;
    MoveRow(row, row - 1);
    tableWidget->selectRow(row - 1);
}

void CTaskEditDialog::btndown_click()
{
    const int row = RowOfButton(sender());
    if (row < 0)
        return;
    tableWidget->selectRow(row);
    if (row == tableWidget->rowCount() - 1)
        return;
    // Moving down is done by lifting the lower neighbour: for row 1, MoveRow(2, 1) puts row 2
    // above it, and the clicked row ends at 2. The clicked row keeps its own buttons this way, as
    // only the lifted row gets new ones.
    MoveRow(row + 1, row);
    tableWidget->selectRow(row + 1);
}

void CTaskEditDialog::btnDelete_click()
{
    const int row = RowOfButton(sender());
    if (row < 0)
        return;
    tableWidget->selectRow(row);
    // The button is deleted with its row; its click has returned to us already.
    QWidget* cell = tableWidget->cellWidget(row, ColOperation);
    if (cell) {
        tableWidget->removeCellWidget(row, ColOperation);
    }
    tableWidget->removeRow(row);
    // The task still holds the deleted channel until the next save, so the mark follows the table
    // instead.
    m_grid->setTour(m_grid->activeWndNo(), tableWidget->rowCount());
}

// Moves row a so that it stands before the row now at b; b equal to the row count means the end.
// Moving 2 to 1 inserts an empty row at 1, which pushes the source to 3, and removes row 3
// afterwards. Moving 0 to 3 leaves the source at 0, and its removal shifts the moved row to 2,
// hence b - 1 in the selection.
void CTaskEditDialog::MoveRow(int a, int b)
{
    const int rows = tableWidget->rowCount();
    if (a == b || a < 0 || b < 0 || a >= rows || b > rows)
        return;
    tableWidget->insertRow(b);
    if (b < a)
        ++a;
    // takeItem hands over ownership, so the items move with text, role data and flags intact. A
    // plain item() pointer would still belong to the old cell.
    for (int c = 0; c < ColOperation; ++c)
        tableWidget->setItem(b, c, tableWidget->takeItem(a, c));
    // A cell widget cannot be taken out like an item, so the new row gets a fresh set of buttons
    // and the old set goes with the old row.
    tableWidget->setCellWidget(b, ColOperation, MakeOperationCell());
    tableWidget->removeRow(a);
    tableWidget->selectRow(a < b ? b - 1 : b);
}

void CTaskEditDialog::ShowMessage(const QString& text)
{
    CInformation box(nullptr);
    box.SetText(text);
    box.exec();
}

// Only a result of 1 counts as consent; closing the box in another way is a no.
bool CTaskEditDialog::Ask(const QString& text)
{
    CInformation box(nullptr);
    box.SetText(text);
    box.ShowCancel();
    return box.exec() == 1;
}

void CTaskEditDialog::slot_btnOkclick()
{
    // The active window's rows have not been stored by a window change, so they are written now.
    // The stay time check below depends on it, as it reads the task and not the table.
    slot_saveTable(m_grid->activeWndNo());
    const QString name = lineTaskName->text();
    if (name.isEmpty()) {
        ShowMessage(Tr("TourTask.input Task Name!"));
        return;
    }
    if (lineTaskTime->text().isEmpty()) {
        ShowMessage(Tr("TourTask.input Task Time!"));
        return;
    }
    // The stored name holds 63 bytes: a name that would be cut is refused like a long one.
    if (name.size() > kMaxNameChars || name.toUtf8().size() > kMaxNameBytes) {
        // The byte limit can strike well before the character limit: 22 characters of three bytes
        // each make 66 bytes and are refused, although 22 is below 50.
        ShowMessage(Tr("TourTask.Task Name too long!"));
        return;
    }
    if (m_task == nullptr) {
        reject();
        return;
    }
    m_task->SetName(name.toUtf8().constData());
    m_task->SetTime(lineTaskTime->text().toInt(nullptr, 10));   // too large for 32 bits: 0
    bool overlong = false;
    // Each window is compared on its own, because the windows run side by side. With a task time
    // of 15, two channels of 10 seconds in one window give 20 and raise the question, while one in
    // each of two windows does not.
    for (int i = 0; i < m_task->GetWindowCount(); ++i) {
        XMLWindow* w = m_task->GetWindow(i);
        if (w && w->GetTotalStayTime() > m_task->GetTime())
            overlong = true;
    }
    // Answering no keeps the dialog open. Name and time are already in the task by then and are
    // simply written again at the next OK.
    if (overlong
        && !Ask(Tr("TourTask.The task time is less than the sum of the channel time under a certain window, which will cause certain channel rounds to fail and continue to be saved?")))
        return;
    accept();
}

void CTaskEditDialog::slot_btnCancelclick()
{
    // Nothing is rolled back: window changes may already have stored rows in m_task, so the caller
    // has to discard its copy.
    reject();
}

/*
 * Shows alarm events as table rows, newest on top, and lets the operator mark them handled singly
 * or as a ticked group. An event id from the main window becomes a row at once or, while refresh
 * is stopped, waits in a queue that is replayed in order of arrival. Both ways of handling end in
 * HandleRow, which acts on a row only once. The totals live in the application context, so the
 * label merely prints shared numbers and has to be redrawn after they change.
 */
#include "pages/event/EventWidget.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/event/EventClock.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/PortTable.h"
#include "widgets/TurePageWidget.h"

namespace {

// Extra data kept on the time item in column 1. HandleRow finds the handled flag and the row's
// button there, so a row without that item cannot be handled.
constexpr int kRoleHandled = Qt::UserRole;
constexpr int kRoleEventId = Qt::UserRole + 1;
constexpr int kRoleButton = Qt::UserRole + 2;

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

CSharedUiState& Counters()
{
    return CAppContext::GetInstance()->m_UiState;
}

// The caller passes the item on to the table, which then owns it. Only the editable flag is taken
// away; selecting still works.
QTableWidgetItem* CentredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// BuildForm must come before the rest, which uses the widgets it creates. The counters are printed
// at once because the shared totals may already hold values when the page opens.
CEventWidget::CEventWidget(QWidget* parent) : QWidget(parent)
{
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    QFile qss(s.m_strQssPath + QStringLiteral("/logsheet.qss"));
    QString sheet;
    if (qss.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(qss.readAll());
    // This replace takes plain text, not a pattern: the literal characters .*? in the sheet mark
    // where the skin path goes. If the sheet cannot be opened, the string is empty and the page
    // sets no style of its own.
    sheet.replace(QStringLiteral(".*?"), s.m_strSkinPath);
    setStyleSheet(sheet);

    BuildForm();
    btnHandel->setText(Tr("Event.Handel"));
    UpdateCounters();
    widget->SetTableView(tableEvent);
    tableEvent->setColumnCount(kColumns);
    tableEvent->setHorizontalHeaderLabels(
        {Tr("Event.Check All"), Tr("Event.Occur Time"), Tr("Event.Event Type"), Tr("Event.Device Name"),
         Tr("Event.Channel Name"), Tr("Event.Handing Preson"), Tr("Event.Handing Time"),
         Tr("Event.Handing Remake"), Tr("Event.Handing Status")});
    m_pHeader = new CCheckBoxHeaderView(0, Qt::Horizontal, tableEvent);
    // The labels set above belong to the table's model, so they survive the change of header view.
    tableEvent->setHorizontalHeader(m_pHeader);
    tableEvent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tableEvent->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableEvent->setSelectionMode(QAbstractItemView::SingleSelection);
    tableEvent->EnableRowNumbers();
    ckbStopRefresh->setText(Tr("Event.Stop Refresh"));

    connect(m_pHeader, SIGNAL(sig_HeardCheck(bool)), tableEvent, SLOT(slot_setAllChecked(bool)));
    connect(tableEvent, SIGNAL(cellChanged(int, int)), this, SLOT(slot_setHeardCheck(int, int)));
    // Without a main window the page still opens, but no event is delivered to this slot.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        connect(w, SIGNAL(sig_InsertAlarmInfo(int)), this, SLOT(slot_InsertAlarmInfo(int)));
    connect(btnHandel, SIGNAL(clicked()), this, SLOT(slot_btnHandelclick()));
    connect(ckbStopRefresh, SIGNAL(stateChanged(int)), this, SLOT(slot_ckbStopChange(int)));
}

// Creates the widgets with placeholder texts that the constructor then replaces. Each has a Qt
// parent or sits in a layout, so nothing here needs deleting by hand.
void CEventWidget::BuildForm()
{
    setObjectName(QStringLiteral("CEventWidgetClass"));
    setWindowTitle(QStringLiteral("Form"));
    resize(800, 600);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    verticalLayout->addWidget(centralWidget);
    gridLayout = new QGridLayout(centralWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(9, 9, 9, 9);
    auto* horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    horizontalLayout_7->setSpacing(25);
    horizontalLayout_7->setContentsMargins(10, 10, 10, 10);
    btnHandel = new QPushButton(QStringLiteral("PushButton"), centralWidget);
    btnHandel->setObjectName(QStringLiteral("btnHandel"));
    btnHandel->setMinimumSize(75, 23);
    labHandlenum = new QLabel(QStringLiteral("TextLabel"), centralWidget);
    labHandlenum->setObjectName(QStringLiteral("labHandlenum"));
    labHandlenum->setMinimumHeight(23);
    ckbStopRefresh = new QCheckBox(QStringLiteral("CheckBox"), centralWidget);
    ckbStopRefresh->setObjectName(QStringLiteral("ckbStopRefresh"));
    ckbStopRefresh->setMinimumHeight(23);
    horizontalLayout_7->addWidget(btnHandel);
    horizontalLayout_7->addWidget(labHandlenum);
    horizontalLayout_7->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_7->addWidget(ckbStopRefresh);
    gridLayout->addLayout(horizontalLayout_7, 0, 0);
    tableEvent = new CPortTable(centralWidget);
    tableEvent->setObjectName(QStringLiteral("tableEvent"));
    tableEvent->verticalHeader()->setVisible(false);
    gridLayout->addWidget(tableEvent, 1, 0);
    widget = new CTurePageWidget(centralWidget);
    widget->setObjectName(QStringLiteral("widget"));
    gridLayout->addWidget(widget, 2, 0);
}

// The alarm type is the index into the table, so the order of entries must not change. Types 9 and
// 10 are gaps: 8 gives Event.Analyze, 11 gives Event.Face. Gaps, negative values and anything
// above 18 give an empty string; the range is tested before the array is read.
QString CEventWidget::AlarmKindKey(int alarmType)
{
    static const char* const kKeys[] = {
        "Event.AlarmSensor", "Event.Motion",      "Event.Shelter", "Event.Lost",   "Event.DiskFul",
        "Event.DiskError",   "Event.SoundDetect", "Event.Disconnect", "Event.Analyze", nullptr,
        nullptr,             "Event.Face",        "Event.Human",   "Event.Car",    "Event.Flame",
        "Event.Ebike",       "Event.Helmet",      "Event.Loiter",  "Event.License"};
    if (alarmType < 0 || alarmType >= static_cast<int>(sizeof kKeys / sizeof kKeys[0]) || !kKeys[alarmType])
        return QString();
    return QString::fromLatin1(kKeys[alarmType]);
}

void CEventWidget::UpdateCounters()
{
    const CSharedUiState& c = Counters();
    labHandlenum->setText(Tr("Event.Total") + QLatin1Char(' ') + QString::number(c.m_nTotalAlarms) +
                          QLatin1Char(' ') + Tr("Event.records.") + QLatin1Char(' ') + Tr("Event.Handled:") +
                          QLatin1Char(' ') + QString::number(c.m_nHandledAlarms) + QStringLiteral(", ") +
                          Tr("Event.Unhandled:") + QLatin1Char(' ') + QString::number(c.m_nUnhandledAlarms));
}

// A queued event is not counted either, since the totals change only in InsertEventRow.
void CEventWidget::slot_InsertAlarmInfo(int id)
{
    if (ckbStopRefresh->isChecked())
        m_pending.append(id);
    else
        InsertEventRow(id);
}

// Replays from the front, and each row goes in at the top, so waiting ids 7, 8, 9 end with 9
// uppermost, just as if they had never waited.
void CEventWidget::slot_ckbStopChange(int)
{
    if (ckbStopRefresh->isChecked())
        return;
    while (!m_pending.isEmpty())
        InsertEventRow(m_pending.takeFirst());
}

// Both lookups come before any change to the table, so an unknown event or device leaves neither a
// row nor a count.
void CEventWidget::InsertEventRow(int id)
{
    const AlarmEventItem* item = CAppContext::GetInstance()->FindAlarmEvent(id);
    if (!item)
        return;
    // The seconds are read as unsigned 32 bits, so the bit pattern 0x80000000 means January 2038
    // and not a date in 1901. The text is in local time.
    const QString timeText =
        QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(item->time)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(item->deviceId);
    if (!dev)
        return;
    QString devText = QString::fromUtf8(dev->DevNameText().c_str());
    if (devText.isEmpty())
        devText = QString::fromUtf8(dev->AdressText().c_str());
    const QString kindKey = AlarmKindKey(item->alarmKind);

    // The filling must not look like ticks of the operator.
    const bool blocked = tableEvent->blockSignals(true);
    // Blocking stops only the signals of the table itself; its model still tells the view about
    // the new row. The earlier block state is put back afterwards.
    tableEvent->insertRow(0);
    auto* check = new QTableWidgetItem();
    check->setCheckState(Qt::Unchecked);
    check->setFlags(check->flags() & ~Qt::ItemIsEditable);
    tableEvent->setItem(0, 0, check);
    QTableWidgetItem* timeItem = CentredItem(timeText);
    timeItem->setData(kRoleHandled, false);
    timeItem->setData(kRoleEventId, static_cast<uint>(id));
    tableEvent->setItem(0, 1, timeItem);
    tableEvent->setItem(0, 2, CentredItem(kindKey.isEmpty() ? QString() : TranslateText(kindKey)));
    tableEvent->setItem(0, 3, CentredItem(devText));
    // Channels are numbered from 0 in the event and from 1 on screen.
    tableEvent->setItem(0, 4, CentredItem(Tr("Event.Channel") + QLatin1Char(' ') + QString::number(item->channel + 1)));
    tableEvent->setItem(0, 5, CentredItem(QStringLiteral("N/A")));
    tableEvent->setItem(0, 6, CentredItem(QStringLiteral("N/A")));
    auto* remark = new QTableWidgetItem();
    remark->setFlags(remark->flags() | Qt::ItemIsEditable);
    tableEvent->setItem(0, 7, remark);
    auto* cell = new QWidget(tableEvent);
    auto* cellLayout = new QHBoxLayout(cell);
    cellLayout->setSpacing(10);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    auto* done = new QPushButton(cell);
    done->setObjectName(QStringLiteral("btndone"));
    done->setFixedSize(16, 16);
    cellLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cellLayout->addWidget(done);
    cellLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tableEvent->setCellWidget(0, 8, cell);
    timeItem->setData(kRoleButton, QVariant::fromValue(static_cast<QObject*>(done)));
    tableEvent->blockSignals(blocked);
    // Gives back the record from FindDeviceById. This can happen here because devText holds its
    // own copy of the name.
    dev->Release();

    CSharedUiState& c = Counters();
    c.m_nUnhandledAlarms += 1;
    c.m_nTotalAlarms += 1;
    UpdateCounters();
    // The event that takes the total past the limit empties the table, its own row included. If
    // the limit were 3, the fourth event would leave no rows.
    if (c.m_nTotalAlarms > kRowLimit) {
        tableEvent->clearContents();
        tableEvent->DisableRowNumbers();
        // Going from the bottom up keeps the row numbers still to be visited valid.
        for (int r = tableEvent->rowCount() - 1; r >= 0; --r)
            tableEvent->removeRow(r);
        c.m_nUnhandledAlarms = 0;
        c.m_nTotalAlarms = 0;
    } else {
        connect(done, SIGNAL(clicked()), this, SLOT(slot_btndoneclick()));
    }
    // Signals were blocked during the filling, so the header is recounted by hand. With 3 of 3
    // rows ticked, a new unticked row makes it 3 of 4 and the header turns from full to partial.
    slot_setHeardCheck(0, 0);
    widget->UpdatePageInfo();
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->RefreshAlarmCount();
}

// Shared end of the button and the group action. A row already handled is left alone, which keeps
// the counters right when a ticked row is handled again. Handling moves one event from unhandled
// to handled: 1 and 4 become 2 and 3.
void CEventWidget::HandleRow(int row)
{
    QTableWidgetItem* timeItem = tableEvent->item(row, 1);
    if (!timeItem || timeItem->data(kRoleHandled).toBool())
        return;
    timeItem->setData(kRoleHandled, true);
    if (auto* done = qobject_cast<QPushButton*>(timeItem->data(kRoleButton).value<QObject*>()))
        done->setEnabled(false);
    QString user = CConfigStore::GetInstance()->GetCurrentUser();
    if (QTableWidgetItem* who = tableEvent->item(row, 5))
        who->setText(user);
    if (QTableWidgetItem* when = tableEvent->item(row, 6))
        when->setText(EventClock::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")));
    // The remark can be edited only until the row is handled; from here on it is fixed.
    if (QTableWidgetItem* remark = tableEvent->item(row, 7))
        remark->setFlags(remark->flags() & ~Qt::ItemIsEditable);
    CSharedUiState& c = Counters();
    c.m_nHandledAlarms += 1;
    c.m_nUnhandledAlarms -= 1;
    UpdateCounters();
}

// A row number stored with the button would go stale, as each new event pushes the older rows
// down. The row is therefore worked out from where the button's cell lies now.
void CEventWidget::slot_btndoneclick()
{
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button)
        return;
    QWidget* cell = button->parentWidget();
    // indexAt expects viewport coordinates, hence the mapping of the cell's top left corner.
    const QModelIndex index = tableEvent->indexAt(cell->mapTo(tableEvent->viewport(), QPoint(0, 0)));
    if (!index.isValid())
        return;
    tableEvent->selectRow(index.row());
    HandleRow(index.row());
}

// Ticks stay set after handling, so a second click visits the same rows again and HandleRow skips
// them.
void CEventWidget::slot_btnHandelclick()
{
    for (int r = 0; r < tableEvent->rowCount(); ++r) {
        QTableWidgetItem* check = tableEvent->item(r, 0);
        if (check && tableEvent->item(r, 1) && check->checkState() == Qt::Checked)
            HandleRow(r);
    }
}

// Runs on every cell change, including the texts HandleRow writes, so columns other than 0 leave
// early.
void CEventWidget::slot_setHeardCheck(int, int column)
{
    if (column != 0)
        return;
    int checked = 0;
    const int rows = tableEvent->rowCount();
    for (int r = 0; r < rows; ++r) {
        QTableWidgetItem* check = tableEvent->item(r, 0);
        if (check && check->checkState() == Qt::Checked)
            ++checked;
    }
    // 0 is none, 1 some, 2 all. Testing for zero first makes an empty table count as none,
    // although there checked equals rows too.
    const int state = checked == 0 ? 0 : (checked == rows ? 2 : 1);
    m_pHeader->setChecked(state);
}

// Widths are recomputed from the page at each resize. For a page 1010 wide, w is 1000 and the
// first two columns ask for 120 and 150; fractions are dropped.
void CEventWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    static const int kPercent[kColumns] = {12, 15, 10, 10, 9, 8, 15, 12, 10};
    const int w = width() - 10;
    // 101 % of a width larger than the table's view: the columns keep these proportions, scaled
    // down together to the view, so the last column is never cut.
    QVector<int> widths;
    for (int c = 0; c < kColumns; ++c)
        widths << w * kPercent[c] / 100;
    KeepColumnWidthsWithin(tableEvent, widths);
}

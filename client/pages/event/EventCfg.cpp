/*
 * Builds the page on which alarm reactions are set per source and alarm type: notification
 * switches, channels linked to video windows, and the arming week. Choosing a source copies its
 * links from the store into m_workSource; choosing a type points m_typeLink into that copy and
 * loads the editors. The edit slots write to m_typeLink, and slot_btnSaveclick copies the whole
 * source back and saves. Both copies are made under AlarmLinkLock. Since m_typeLink and the arming
 * bars point into the working copy, both must be let go before it is overwritten or destroyed.
 */
#include "pages/event/EventCfg.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/Startup.h"
#include "pages/event/DefenceTimeWidget.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/HintDialog.h"
#include "widgets/Information.h"
#include "widgets/ItemDelegates.h"
#include "widgets/LoginDeviceTree.h"

#include "vistrel/Vistrel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

struct TypeEntry
{
    const char* key;
    int type;
    int sourceKind;   // ChannelType of the sources that offer it
};

// Listed in display order. Thirteen entries belong to source kind 0, the sensor alarm alone to
// kind 1, and the disk and disconnect alarms to kind 2. The type number is the key for
// FindTypeLink, so a changed number no longer finds links made under the old one.
const TypeEntry kTypeEntries[] = {
    {"EventCfg.motion", 1, 0},      {"EventCfg.Shelter", 2, 0},    {"EventCfg.Video lost", 3, 0},
    {"EventCfg.Analyze", 8, 0},     {"EventCfg.Face", 11, 0},      {"EventCfg.Human", 12, 0},
    {"EventCfg.Car", 13, 0},        {"EventCfg.Sound", 6, 0},      {"EventCfg.Flame", 14, 0},
    {"EventCfg.Ebike", 15, 0},      {"EventCfg.Helmet", 16, 0},    {"EventCfg.Loiter", 17, 0},
    {"EventCfg.License", 18, 0},    {"EventCfg.AlarmSensor", 0, 1}, {"EventCfg.DiskFull", 4, 2},
    {"EventCfg.DiskError", 5, 2},   {"EventCfg.Disconnect", 7, 2},
};

const char* const kHeaderKeys[CEventCfg::ColCount] = {
    "EventCfg.WindowID",    "EventCfg.Device Name", "EventCfg.Channel No", "EventCfg.Preset point",
    "EventCfg.Stream Type", "EventCfg.Duration",    "EventCfg.Opreation",
};
const int kColumnWidths[CEventCfg::ColCount] = {100, 150, 100, 100, 150, 100, 100};
const int kRecordTimes[] = {20, 40, 60, 80, 100, 120};

// An invisible icon, 1 pixel wide and 24 high, that gives the record-time entries their height. It
// is made on the first call, since a QPixmap needs the application object to exist.
const QIcon& TransparentIcon()
{
    static const QIcon icon = [] {
        QPixmap pix(1, 24);
        pix.fill(Qt::transparent);
        return QIcon(pix);
    }();
    return icon;
}

// A row of a spacer, an 18 x 18 button and (optionally) another spacer.
QWidget* ButtonCell(const QString& name, QPushButton** button, bool trailingSpacer, const QMargins& margins)
{
    // The cell has no parent yet: the caller must hand it to setItemWidget or setCellWidget, which
    // take ownership. The button is a direct child of the cell, and slot_btnDeleteclick depends on
    // that to find its row.
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setSpacing(10);
    row->setContentsMargins(margins);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* b = new QPushButton(cell);
    b->setObjectName(name);
    b->setFixedSize(18, 18);
    row->addWidget(b);
    if (trailingSpacer)
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    *button = b;
    return cell;
}

QString StreamText(uint32_t stream)
{
    if (stream == 1)
        return Tr("EventCfg.Main Stream");
    if (stream == 2)
        return Tr("EventCfg.Sub Stream");
    return QString();
}

// Through found, a missing device can be told from one without a name. The record has to be
// released on the way out, so the name is turned into a QString first.
QString DeviceName(uint32_t devId, bool* found)
{
    *found = false;
    CDeviceRecord* rec = CConfigStore::GetInstance()->FindDeviceById(static_cast<int>(devId));
    if (!rec)
        return QString();
    *found = true;
    // DevName may fill its array without a terminating zero, so the length is bounded by the array
    // size.
    const QString name = QString::fromUtf8(rec->DevName, static_cast<int>(qstrnlen(rec->DevName, sizeof(rec->DevName))));
    rec->Release();
    return name;
}

// Holds the store's alarm link lock for one scope, so each way out unlocks. Copying is deleted
// because a second destructor would unlock again.
class AlarmLinkLock
{
public:
    AlarmLinkLock() { CConfigStore::GetInstance()->LockAlarmLink(); }
    ~AlarmLinkLock() { CConfigStore::GetInstance()->UnlockAlarmLink(); }
    AlarmLinkLock(const AlarmLinkLock&) = delete;
    AlarmLinkLock& operator=(const AlarmLinkLock&) = delete;
};

}  // namespace

CEventCfg::CEventCfg(QWidget* parent) : QWidget(parent)
{
    // 1. Style sheet of the skin.
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    QFile qss(s.m_strQssPath + QStringLiteral("/Alarmsheet.qss"));
    QString sheet;
    if (qss.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(qss.readAll());
    setStyleSheet(ReplaceSkinPlaceholder(sheet, s.m_strSkinPath));

    // 2. Form and working copy.
    BuildForm();
    m_typeLink = nullptr;
    m_workSource = std::make_unique<XMLAlarmSource>(0, 0, 0);

    // 3. Source tree.
    m_treeWnd = new CLoginDeviceTree(treewidget, 1);
    treewidget->layout()->addWidget(m_treeWnd);
    m_treeWnd->setObjectName(QStringLiteral("treeWnd"));
    m_treeWnd->SetDragEnable(false);

    // 4. Texts.
    labAlarmEvent->setText(Tr("EventCfg.Alarm Event"));
    labEmap->setText(Tr("EventCfg.Locition Emap:"));
    labPicture->setText(Tr("EventCfg.Capture Picture:"));
    labSound->setText(Tr("EventCfg.Sound:"));
    btnSave->setText(Tr("EventCfg.Save"));

    // 5. Every alarm type until a source is chosen.
    for (const TypeEntry& e : kTypeEntries)
        AddAlarmTypeItem(Tr(e.key), e.type);
    listWidget->setCurrentRow(0);

    // 6. Tabs and switches.
    tabWidget->setTabText(0, Tr("EventCfg.Notify"));
    tabWidget->setTabText(1, Tr("EventCfg.Link Video"));
    tabWidget->setTabText(2, Tr("EventCfg.Defence Time"));
    btnEmap->setCheckable(true);
    btnPicture->setCheckable(true);
    btnSound->setCheckable(true);

    // 7. Video grid of the pop-up windows.
    m_videoGrid = new CVistrel(widget_6, WND_TYPE_TOUR, 75);
    widget_6->layout()->addWidget(m_videoGrid);
    m_videoGrid->SetShowWndNo(4);

    // 8. Record box before the record-time selector in the grid's bar.
    m_cmbRecordTime = new QComboBox(this);
    m_cmbRecordTime->setObjectName(QStringLiteral("cmbRecordTime"));
    m_cmbRecordTime->setIconSize(QSize(1, 24));
    for (int t : kRecordTimes)
        m_cmbRecordTime->addItem(TransparentIcon(), QString::number(t), t);
    m_cbkRecord = new QCheckBox(Tr("EventCfg.Start recording in(S):"), this);
    m_cbkRecord->setObjectName(QStringLiteral("cbkRecord"));
    m_videoGrid->addWidget(m_cmbRecordTime);
    m_videoGrid->addWidget(m_cbkRecord);

    // 9. Link table.
    tableWidget->setColumnCount(ColCount);
    slot_disable();
    QStringList headers;
    for (const char* key : kHeaderKeys)
        headers << Tr(key);
    tableWidget->setHorizontalHeaderLabels(headers);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c = 0; c < ColCount; ++c)
        tableWidget->setColumnWidth(c, kColumnWidths[c]);
    // The columns share the table's width, so the delete buttons stay in view on a narrow page.
    tableWidget->viewport()->installEventFilter(this);
    btnOpen->setCheckable(true);
    auto* preset = new ComboboxDelegate(this);
    preset->hasNoneItem = true;
    tableWidget->setItemDelegateForColumn(ColPreset, preset);
    tableWidget->setItemDelegateForColumn(ColStream, new CmbStreamDelegate(this));
    tableWidget->setItemDelegateForColumn(ColDuration, new TimeDelegate(this));

    // 10. Notify tab first; connections.
    tabWidget->setCurrentIndex(0);
    // Connected last, so that the set-up above triggers none of these slots.
    ConnectAll();
}

// Members such as m_workSource are destroyed before the QWidget base deletes the child widgets, so
// without the call below the bars would for a while point at freed sections.
CEventCfg::~CEventCfg()
{
    // The bars must not outlive the schedule they point into.
    tabTime->SetSchedule(nullptr);
    m_typeLink = nullptr;
}

void CEventCfg::BuildForm()
{
    setWindowTitle(QStringLiteral("CEventCfg"));
    resize(846, 493);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    pageLayout->addWidget(centralWidget);
    auto* body = new QHBoxLayout(centralWidget);
    body->setSpacing(2);
    body->setContentsMargins(2, 2, 2, 2);

    treewidget = new QWidget(centralWidget);
    treewidget->setObjectName(QStringLiteral("treewidget"));
    treewidget->setFixedWidth(210);
    auto* treeLayout = new QVBoxLayout(treewidget);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    body->addWidget(treewidget);

    listWnd = new QWidget(centralWidget);
    listWnd->setObjectName(QStringLiteral("listWnd"));
    listWnd->setFixedWidth(210);
    auto* listLayout = new QVBoxLayout(listWnd);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    labAlarmEvent = new QLabel(listWnd);
    labAlarmEvent->setObjectName(QStringLiteral("labAlarmEvent"));
    labAlarmEvent->setFixedHeight(45);
    listWidget = new QListWidget(listWnd);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listLayout->addWidget(labAlarmEvent);
    listLayout->addWidget(listWidget);
    body->addWidget(listWnd);

    eventWnd = new QWidget(centralWidget);
    eventWnd->setObjectName(QStringLiteral("eventWnd"));
    eventWnd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* eventLayout = new QVBoxLayout(eventWnd);
    eventLayout->setContentsMargins(0, 0, 0, 0);
    eventLayout->setSpacing(0);
    body->addWidget(eventWnd);

    widget_2 = new QWidget(eventWnd);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setFixedHeight(45);
    auto* titleRow = new QHBoxLayout(widget_2);
    titleRow->setSpacing(20);
    labAlarmType = new QLabel(widget_2);
    labAlarmType->setObjectName(QStringLiteral("labAlarmType"));
    labAlarmType->setFixedHeight(45);
    btnOpen = new QPushButton(widget_2);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setMinimumSize(36, 18);
    titleRow->addWidget(labAlarmType);
    titleRow->addWidget(btnOpen);
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    eventLayout->addWidget(widget_2);

    tabWidget = new QTabWidget(eventWnd);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    eventLayout->addWidget(tabWidget);

    tabNotify = new QWidget;
    tabNotify->setObjectName(QStringLiteral("tabNotify"));
    auto* notifyGrid = new QGridLayout(tabNotify);
    notifyGrid->setSpacing(6);
    notifyGrid->setContentsMargins(11, 11, 11, 11);
    // Makes one label and button pair and stores both through the given pointers. The captures are
    // references to locals, so the lambda must not be kept beyond BuildForm.
    auto switchRow = [&](int row, const char* labelName, const char* buttonName, QLabel** label, QPushButton** button) {
        *label = new QLabel(tabNotify);
        (*label)->setObjectName(QString::fromLatin1(labelName));
        (*label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*label)->setMinimumHeight(23);
        *button = new QPushButton(tabNotify);
        (*button)->setObjectName(QString::fromLatin1(buttonName));
        (*button)->setMinimumSize(36, 18);
        notifyGrid->addWidget(*label, row, 0);
        notifyGrid->addWidget(*button, row, 1);
    };
    switchRow(0, "labEmap", "btnEmap", &labEmap, &btnEmap);
    switchRow(1, "labPicture", "btnPicture", &labPicture, &btnPicture);
    switchRow(2, "labSound", "btnSound", &labSound, &btnSound);
    // The stretch in column 2 and row 3 holds the three switches in the upper left corner.
    notifyGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    notifyGrid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    // Tabs are added without titles; the constructor sets them by index, so the order notify, link
    // video, arming time must hold.
    tabWidget->addTab(tabNotify, QString());

    tabLinKVideo = new QWidget;
    tabLinKVideo->setObjectName(QStringLiteral("tabLinKVideo"));
    auto* linkLayout = new QVBoxLayout(tabLinKVideo);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    widget_4 = new QWidget(tabLinKVideo);
    widget_4->setObjectName(QStringLiteral("widget_4"));
    linkLayout->addWidget(widget_4);
    auto* linkRow = new QHBoxLayout(widget_4);
    linkRow->setSpacing(0);
    linkRow->setContentsMargins(0, 9, 0, 0);
    widget_5 = new CLoginDeviceTree(widget_4, 0);
    widget_5->setObjectName(QStringLiteral("widget_5"));
    widget_5->setFixedWidth(210);
    linkRow->addWidget(widget_5);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    linkRow->addLayout(column);
    widget_6 = new QWidget(widget_4);
    widget_6->setObjectName(QStringLiteral("widget_6"));
    auto* gridLayout = new QGridLayout(widget_6);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(2);
    gridLayout->setSizeConstraint(QLayout::SetMaximumSize);
    column->addWidget(widget_6);
    tableWidget = new QTableWidget(widget_4);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setFixedHeight(200);
    tableWidget->verticalHeader()->setVisible(false);
    column->addWidget(tableWidget);
    tabWidget->addTab(tabLinKVideo, QString());

    tabTime = new CDefenceTimeWidget;
    tabTime->setObjectName(QStringLiteral("tabTime"));
    tabWidget->addTab(tabTime, QString());

    widget_7 = new QWidget(eventWnd);
    widget_7->setObjectName(QStringLiteral("widget_7"));
    widget_7->setFixedHeight(50);
    auto* saveRow = new QHBoxLayout(widget_7);
    saveRow->addItem(new QSpacerItem(294, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnSave = new QPushButton(widget_7);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setFixedSize(75, 23);
    saveRow->addWidget(btnSave);
    eventLayout->addWidget(widget_7);
}

// The record box and the time box also report changes made by code, unlike clicked on the buttons,
// so loading a type can run their slots.
void CEventCfg::ConnectAll()
{
    connect(m_treeWnd, &CLoginDeviceTree::sig_disable, this, &CEventCfg::slot_disable);
    connect(m_treeWnd, &CLoginDeviceTree::sig_currentCHNNL, this, &CEventCfg::slot_currentCHNNL);
    connect(listWidget, &QListWidget::currentRowChanged, this, &CEventCfg::slot_currentRowChanged);
    connect(m_videoGrid, &CVistrel::sig_DragEvent, this, &CEventCfg::slot_DragEvent);
    connect(m_videoGrid, &CVistrel::sig_ChangeWnd, this, &CEventCfg::slot_ChangeWnd);
    connect(tableWidget, &QTableWidget::itemChanged, this, &CEventCfg::slot_itemChange);
    connect(btnOpen, &QPushButton::clicked, this, &CEventCfg::slot_btnOpenclick);
    connect(btnEmap, &QPushButton::clicked, this, &CEventCfg::slot_btnEmapclick);
    connect(btnPicture, &QPushButton::clicked, this, &CEventCfg::slot_btnPictureclick);
    connect(btnSound, &QPushButton::clicked, this, &CEventCfg::slot_btnSoundclick);
    connect(m_cbkRecord, &QCheckBox::stateChanged, this, &CEventCfg::slot_cbkStatechange);
    connect(m_videoGrid, &CVistrel::sig_wndNumberChanged, this, &CEventCfg::slot_wndNumberChanged);
    connect(m_cmbRecordTime, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CEventCfg::slot_cmbcurrentChanged);
    connect(tableWidget, &QTableWidget::currentItemChanged, this, &CEventCfg::slot_currentItemChanged);
    connect(btnSave, &QPushButton::clicked, this, &CEventCfg::slot_btnSaveclick);
}

void CEventCfg::SetPanelsEnabled(bool enabled)
{
    listWnd->setEnabled(enabled);
    eventWnd->setEnabled(enabled);
}

// The item carries its type number in UserRole and its marker button in UserRole + 1, so
// UpdateTypeMarks and slot_btnOpenclick reach the marker without searching the cell. The marker
// starts hidden and shows when the type is switched on.
void CEventCfg::AddAlarmTypeItem(const QString& text, int type)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, type);
    QPushButton* marker = nullptr;
    QWidget* cell = ButtonCell(QStringLiteral("btnChoose"), &marker, false, QMargins(0, 0, 10, 0));
    marker->hide();
    item->setData(Qt::UserRole + 1, QVariant::fromValue(static_cast<QObject*>(marker)));
    listWidget->addItem(item);
    listWidget->setItemWidget(item, cell);
}

// FindTypeLink is used rather than CreateTypeLink, so that marking the list adds no links; a type
// without a link counts as switched off.
void CEventCfg::UpdateTypeMarks()
{
    for (int i = 0; i < listWidget->count(); ++i) {
        QListWidgetItem* item = listWidget->item(i);
        auto* marker = qobject_cast<QPushButton*>(item->data(Qt::UserRole + 1).value<QObject*>());
        if (!marker)
            continue;
        const XMLAlarmTypeLink* link = m_workSource->FindTypeLink(static_cast<uint16_t>(item->data(Qt::UserRole).toInt()));
        marker->setVisible(link && link->Open != 0);
    }
}

void CEventCfg::slot_disable()
{
    SetPanelsEnabled(false);
}

// Loads the source picked in the tree. A source the store does not have yet is created there at
// once, but the editors see its links only through the working copy. m_storeSource is kept as the
// target of the next save.
void CEventCfg::slot_currentCHNNL(int deviceId, int channel, int channelType)
{
    SetPanelsEnabled(true);
    // The copy below frees the type links the editors point into: let go of them first.
    m_typeLink = nullptr;
    tabTime->SetSchedule(nullptr);

    const auto devId = static_cast<uint32_t>(deviceId);
    {
        AlarmLinkLock lock;
        XMLAlarmLink& link = CConfigStore::GetInstance()->GetAlarmLink();
        m_storeSource = link.FindSource(devId, channel, channelType);
        if (!m_storeSource)
            m_storeSource = link.CreateSource(devId, channel, channelType);
        // This replaces all that the working copy held, unsaved edits of the previous source
        // included.
        m_workSource->CopyFrom(m_storeSource);
    }

    if (channelType >= 0 && channelType <= 2) {
        // Clearing and refilling can move the current row; blocked signals keep
        // slot_currentRowChanged from running on a half-filled list.
        const QSignalBlocker block(listWidget);
        listWidget->clear();
        for (const TypeEntry& e : kTypeEntries) {
            if (e.sourceKind == channelType)
                AddAlarmTypeItem(Tr(e.key), e.type);
        }
    }
    listWidget->setCurrentRow(0);
    UpdateTypeMarks();
    // setCurrentRow emits nothing if row 0 was current already, as can happen when the list was
    // not refilled, so the load is called directly. After a change of row it simply loads the same
    // type again.
    slot_currentRowChanged(0);
}

// Makes the chosen type current and refills the editors from its link. m_typeLink is set before
// the widgets, because the slots that answer to them write into it.
void CEventCfg::slot_currentRowChanged(int row)
{
    if (row < 0)
        return;
    QListWidgetItem* entry = listWidget->item(row);
    if (!entry)
        return;
    labAlarmType->setText(entry->text());
    const auto type = static_cast<uint16_t>(entry->data(Qt::UserRole).toInt());
    m_typeLink = m_workSource->FindTypeLink(type);
    if (!m_typeLink) {
        // Looking at a type is enough to create its link, with an all-day schedule, but only in
        // the working copy; the store gets it with the next save.
        m_typeLink = m_workSource->CreateTypeLink(type);
        if (!m_typeLink)
            return;
        m_typeLink->ResetScheduleAllDay();
    }
    m_videoGrid->SetShowWndNo(m_typeLink->WndCount);

    // setChecked does not emit clicked, so these four buttons load without running their slots.
    btnOpen->setChecked(m_typeLink->Open != 0);
    btnEmap->setChecked(m_typeLink->Emap != 0);
    btnPicture->setChecked(m_typeLink->Capture != 0);
    btnSound->setChecked(m_typeLink->Sound != 0);
    m_cbkRecord->setChecked(m_typeLink->AlarmRecord != 0);
    int index = -1;
    for (int i = 0; i < m_cmbRecordTime->count(); ++i) {
        if (m_cmbRecordTime->itemText(i).toInt() == m_typeLink->TimeAfter) {
            index = i;
            break;
        }
    }
    m_cmbRecordTime->setCurrentIndex(index);

    if (tableWidget->rowCount() > 0) {
        tableWidget->clearContents();
        tableWidget->setRowCount(0);
    }
    m_videoGrid->clearText();

    // Rows are made from a copy of the list: a row may replace an earlier link of its window.
    std::vector<XMLAlarmPolicy> policies;
    XMLAlarmPolicy p;
    for (int rc = m_typeLink->FirstPolicy(p); rc == 0; rc = m_typeLink->NextPolicy(p))
        policies.push_back(p);
    for (const XMLAlarmPolicy& policy : policies) {
        // A link whose device is not found gets no row but stays in the type link, so loading the
        // page does not delete it.
        bool found = false;
        DeviceName(policy.DevID, &found);
        if (found)
            AddLinkRow(policy);
    }

    // The address of the first section serves as a flat array, day after day. From here on the
    // arming tab edits this link in place, so no slot is needed to take its changes over.
    tabTime->SetSchedule(&m_typeLink->Schedule[0][0]);
}

// The table shows windows from 1: window 4 is looked for as the number 5. Gives -1 if no row has
// it.
int CEventCfg::FindRowByWindow(int window) const
{
    int found = -1;
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        const QTableWidgetItem* cell = tableWidget->item(r, ColWindow);
        if (cell && cell->text().toInt() == window + 1)
            found = r;
    }
    return found;
}

void CEventCfg::FitColumns()
{
    int total = 0;
    for (int w : kColumnWidths)
        total += w;
    const int width = tableWidget->viewport()->width();
    if (width <= 0)
        return;
    // Each column gets the room of its title, and what is left over is shared in the proportions
    // of the design's widths; a table too narrow for all titles scrolls sideways rather than
    // cutting them.
    const QFontMetrics fm(tableWidget->horizontalHeader()->font());
    int need[ColCount];
    int needed = 0;
    for (int c = 0; c < ColCount; ++c) {
        const QTableWidgetItem* title = tableWidget->horizontalHeaderItem(c);
        need[c] = title ? fm.horizontalAdvance(title->text()) + 12 : 0;
        needed += need[c];
    }
    const int spare = qMax(0, width - needed);
    // With a viewport of 1000 and titles needing 560, spare is 440: a column of design width 100
    // gets 440 * 100 / 800 = 55 more, one of 150 gets 82. Rounding down makes the sum 999, so it
    // stays within the viewport.
    for (int c = 0; c < ColCount; ++c)
        tableWidget->setColumnWidth(c, need[c] + spare * kColumnWidths[c] / total);
}

bool CEventCfg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tableWidget->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    return QWidget::eventFilter(watched, event);
}

// Reads the ids from WhatsThisRole, since the texts show a device name and a channel counted from
// 1. False means that there is no type link, that the row lacks a cell, or that the link does not
// hold this channel.
bool CEventCfg::RowPolicy(int row, XMLAlarmPolicy* out) const
{
    const QTableWidgetItem* dev = tableWidget->item(row, ColDevice);
    const QTableWidgetItem* ch = tableWidget->item(row, ColChannel);
    if (!m_typeLink || !dev || !ch)
        return false;
    const auto devId = static_cast<uint32_t>(dev->data(Qt::WhatsThisRole).toULongLong());
    return m_typeLink->FindPolicy(devId, ch->data(Qt::WhatsThisRole).toInt(), *out) == 0;
}

// Inserts a row for a policy the type link already holds, keeping rows ordered by window. With
// windows 0, 3 and 5 shown, window 4 goes in at row 2, window 3 replaces row 1, and window 8 is
// appended. Replacing runs RemoveLinkRow, so the link shown in the old row is deleted as well, not
// just its row.
void CEventCfg::AddLinkRow(XMLAlarmPolicy policy)
{
    int row = tableWidget->rowCount();
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        const QTableWidgetItem* cell = tableWidget->item(r, ColWindow);
        const int window = cell ? cell->text().toInt() - 1 : -1;
        if (window > policy.window) {
            row = r;
            break;
        }
        if (window == policy.window) {
            RemoveLinkRow(r);
            row = r;
            break;
        }
    }

    // Setting cells emits itemChanged; the flag keeps slot_itemChange from taking a half-built row
    // for a user's edit.
    m_filling = true;
    tableWidget->insertRow(row);
    bool found = false;
    const QString name = DeviceName(policy.DevID, &found);
    auto cell = [](const QString& text, bool editable) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        if (!editable)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        return item;
    };
    tableWidget->setItem(row, ColWindow, cell(QString::number(policy.window + 1), false));
    QTableWidgetItem* dev = cell(name, false);
    dev->setData(Qt::WhatsThisRole, QVariant::fromValue<qulonglong>(policy.DevID));
    tableWidget->setItem(row, ColDevice, dev);
    QTableWidgetItem* ch = cell(QString::number(policy.Channel + 1), false);
    ch->setData(Qt::WhatsThisRole, static_cast<int>(policy.Channel));
    tableWidget->setItem(row, ColChannel, ch);
    tableWidget->setItem(row, ColPreset,
                         cell(policy.Prepoint == 0 ? Tr("EventCfg.None") : QString::number(policy.Prepoint), true));
    tableWidget->setItem(row, ColStream, cell(StreamText(policy.Stream), true));
    tableWidget->setItem(row, ColDuration, cell(QString::number(policy.stayTime), true));
    tableWidget->setItem(row, ColOperation, new QTableWidgetItem);
    if (found)
        m_videoGrid->setAlarm(policy.window, name + QLatin1Char(':') + QString::number(policy.Channel + 1));

    QPushButton* del = nullptr;
    QWidget* opCell = ButtonCell(QStringLiteral("btnDelete"), &del, true, QMargins(0, 0, 0, 0));
    del->setToolTip(Tr("EventCfg.Delete"));
    tableWidget->setCellWidget(row, ColOperation, opCell);
    connect(del, &QPushButton::clicked, this, &CEventCfg::slot_btnDeleteclick);
    m_filling = false;
}

// Takes a link out of three places: the grid window's text, the type link and the table. The table
// row goes last, because removeRow deletes the cells that the first two steps read.
void CEventCfg::RemoveLinkRow(int row)
{
    if (row < 0 || row >= tableWidget->rowCount())
        return;
    const QTableWidgetItem* win = tableWidget->item(row, ColWindow);
    if (win)
        m_videoGrid->setAlarm(win->text().toInt() - 1, QString());
    const QTableWidgetItem* dev = tableWidget->item(row, ColDevice);
    const QTableWidgetItem* ch = tableWidget->item(row, ColChannel);
    if (m_typeLink && dev && ch)
        m_typeLink->RemovePolicy(static_cast<uint32_t>(dev->data(Qt::WhatsThisRole).toULongLong()),
                                 ch->data(Qt::WhatsThisRole).toInt());
    tableWidget->removeRow(row);
}

void CEventCfg::slot_btnDeleteclick()
{
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button)
        return;
    // Rows shift with inserts and removals, so the row is looked up by the cell widget that
    // contains the button instead of being stored with it.
    for (int r = 0; r < tableWidget->rowCount(); ++r) {
        if (tableWidget->cellWidget(r, ColOperation) == button->parentWidget()) {
            tableWidget->selectRow(r);
            RemoveLinkRow(r);
            return;
        }
    }
}

// Links a dropped channel to a window, starting with a stay of 20, the sub stream and no preset.
// Items other than channels, windows outside 0 to 74 and devices the store does not find are
// turned away before anything changes.
void CEventCfg::slot_DragEvent(QTreeWidgetItem* item, int window)
{
    if (!item || !m_typeLink || window < 0 || window >= 75)
        return;
    if (item->data(0, CLoginDeviceTree::kKindRole).toInt() != CLoginDeviceTree::KindChannel)
        return;
    // Ids above 2^31 travel through int as their 32-bit pattern.
    const auto devId = static_cast<uint32_t>(item->data(0, CLoginDeviceTree::kDeviceRole).toLongLong());
    const int channel = item->data(0, CLoginDeviceTree::kIdRole).toInt();
    CDeviceRecord* rec = CConfigStore::GetInstance()->FindDeviceById(static_cast<int>(devId));
    if (!rec)
        return;

    m_videoGrid->SetActiveWnd(window);
    // A drop moves a channel that is linked already. The old link goes first, since RemoveLinkRow
    // works by device and channel and would hit the new link if run after AddPolicy. A link may
    // have no row, because slot_currentRowChanged leaves out devices it does not find; it is then
    // removed directly.
    if (m_typeLink->HasPolicy(devId, channel)) {
        XMLAlarmPolicy old;
        m_typeLink->FindPolicy(devId, channel, old);
        const int row = FindRowByWindow(old.window);
        if (row >= 0)
            RemoveLinkRow(row);
        else
            m_typeLink->RemovePolicy(devId, channel);
    }
    XMLAlarmPolicy p;
    p.DevID = devId;
    p.Channel = static_cast<int16_t>(channel);
    p.Prepoint = 0;
    p.window = static_cast<int16_t>(window);
    p.stayTime = 20;
    p.Stream = 2;
    p.Decoder = 0;
    p.DecoderChanner = -1;
    // The link is added before its row; if another row holds this window, AddLinkRow then removes
    // that row and its link.
    m_typeLink->AddPolicy(p);
    AddLinkRow(p);
    rec->Release();
}

// The policy's former row must be gone by now: removing it later, by device and channel, would
// delete the moved link.
void CEventCfg::MovePolicyTo(const XMLAlarmPolicy& policy, int window)
{
    XMLAlarmPolicy moved = policy;
    moved.window = static_cast<int16_t>(window);
    m_typeLink->AddPolicy(moved);
    AddLinkRow(moved);
}

// Carries links along when windows change places: two links are swapped, a single one moves to the
// other window. The policies are copied out first, because RemoveLinkRow deletes them from the
// type link.
void CEventCfg::slot_ChangeWnd(int source, int destination)
{
    if (!m_typeLink)
        return;
    const int srcRow = FindRowByWindow(source);
    const int dstRow = FindRowByWindow(destination);
    XMLAlarmPolicy srcPolicy;
    XMLAlarmPolicy dstPolicy;
    const bool haveSrc = srcRow >= 0 && RowPolicy(srcRow, &srcPolicy);
    const bool haveDst = dstRow >= 0 && RowPolicy(dstRow, &dstPolicy);
    if (haveSrc && haveDst) {
        // Both rows go before either link is added. If the source row were still there when the
        // second link took that window, replacing it would delete the first link, just moved, by
        // device and channel. The destination is looked up again because the first removal may
        // shift it, say from row 2 to row 1.
        RemoveLinkRow(FindRowByWindow(source));
        RemoveLinkRow(FindRowByWindow(destination));
        MovePolicyTo(srcPolicy, destination);
        MovePolicyTo(dstPolicy, source);
    } else if (haveDst) {
        RemoveLinkRow(dstRow);
        MovePolicyTo(dstPolicy, source);
    } else if (haveSrc) {
        RemoveLinkRow(srcRow);
        MovePolicyTo(srcPolicy, destination);
    }
}

// Takes an edit of one cell into the type link. Changes made while AddLinkRow fills a row, or
// outside the current row, are ignored.
void CEventCfg::slot_itemChange(QTableWidgetItem* item)
{
    if (m_filling || !item || !m_typeLink)
        return;
    const int row = item->row();
    if (row != tableWidget->currentRow())
        return;
    // The whole policy is read first, so that UpdatePolicy gets the edited field together with the
    // present values of the others.
    XMLAlarmPolicy p;
    if (!RowPolicy(row, &p))
        return;
    switch (item->column()) {
    case ColPreset: {
        bool ok = false;
        const int v = item->text().toInt(&ok);
        // The text for no preset is not a number and so becomes 0, the value AddLinkRow shows as
        // that text.
        p.Prepoint = static_cast<int16_t>(ok ? v : 0);
        break;
    }
    case ColStream:
        // Compared in the current language, as StreamText writes it; any other text counts as the
        // sub stream.
        p.Stream = item->text() == Tr("EventCfg.Main Stream") ? 1 : 2;
        break;
    case ColDuration:
        p.stayTime = item->text().toUInt();
        break;
    default:
        return;
    }
    m_typeLink->UpdatePolicy(p.DevID, p.Channel, p);
}

void CEventCfg::slot_btnOpenclick()
{
    if (!m_typeLink)
        return;
    const bool on = btnOpen->isChecked();
    m_typeLink->Open = on ? 1 : 0;
    if (QListWidgetItem* entry = listWidget->currentItem()) {
        if (auto* marker = qobject_cast<QPushButton*>(entry->data(Qt::UserRole + 1).value<QObject*>()))
            marker->setVisible(on);
    }
}

// Like the switches that follow, this changes the working copy alone; the store gets the value in
// slot_btnSaveclick.
void CEventCfg::slot_btnEmapclick()
{
    if (m_typeLink)
        m_typeLink->Emap = btnEmap->isChecked() ? 1 : 0;
}

void CEventCfg::slot_btnPictureclick()
{
    if (m_typeLink)
        m_typeLink->Capture = btnPicture->isChecked() ? 1 : 0;
}

void CEventCfg::slot_btnSoundclick()
{
    if (m_typeLink)
        m_typeLink->Sound = btnSound->isChecked() ? 1 : 0;
}

void CEventCfg::slot_cbkStatechange(int state)
{
    if (m_typeLink)
        m_typeLink->AlarmRecord = state == Qt::Checked ? 1 : 0;
}

void CEventCfg::slot_wndNumberChanged(int count)
{
    if (m_typeLink)
        m_typeLink->WndCount = count;
}

void CEventCfg::slot_cmbcurrentChanged(int)
{
    if (m_typeLink)
        m_typeLink->TimeAfter = static_cast<int16_t>(m_cmbRecordTime->currentText().toInt());
}

// Makes the grid window of the current table row active; 1 in the cell is window 0. The row is -1
// when the table has no current cell, and the window cell may be missing while AddLinkRow fills a
// row.
void CEventCfg::slot_currentItemChanged(QTableWidgetItem*, QTableWidgetItem*)
{
    const int row = tableWidget->currentRow();
    if (row < 0)
        return;
    const QTableWidgetItem* cell = tableWidget->item(row, ColWindow);
    if (cell)
        m_videoGrid->SetActiveWnd(cell->text().toInt() - 1);
}

// Puts the working copy over the store's source and then has the store saved. Until a source has
// been picked there is nothing to save. The working copy stays in use afterwards, so editing goes
// on without a reload.
void CEventCfg::slot_btnSaveclick()
{
    if (!m_storeSource)
        return;
    {
        AlarmLinkLock lock;
        m_storeSource->CopyFrom(m_workSource.get());
    }
    const int rc = CConfigStore::GetInstance()->SaveAlarmLink();
    if (rc < 0) {
        // The store keeps the edits; the next successful save writes them.
        CInformation box(nullptr);
        box.SetText(Tr("EventCfg.The alarm scheme could not be saved."));
        box.exec();
        return;
    }
    auto* hint = new CHintDialog(this);
    hint->AddHint(Tr("EventCfg.Alarm scheme is saved sucessfully."), 0);
    hint->ShowHint();
}

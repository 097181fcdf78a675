/*
 * Searches the local network for devices and lets the user store the found ones or change their
 * network settings. A search empties the table and the store's earlier results, posts a request to
 * the logic layer and then waits for signals of the main window: one announces how many answers to
 * expect, and each successful answer moves its results from the store into the table. The expected
 * and received counts decide when the dialog is usable again. Rows hold little more than display
 * text, so adding and modifying look the device up in the store again by its address.
 */
#include "pages/devices/DeviceSearchDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstring>
#include <ctime>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "logic/LogicMsg.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/devices/DeviceLoginDialog.h"
#include "pages/devices/DeviceModifyDialog.h"
#include "pages/devices/DeviceOps.h"
#include "pages/devices/DeviceRules.h"
#include "pages/devices/DevicesWidget.h"
#include "pages/devices/LanDialogHooks.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/StoreXmlFile.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/IPLineEdit.h"
#include "widgets/PortTable.h"
#include "widgets/WaitingDialog.h"

namespace {

constexpr int kAlignCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// An invisible icon, one pixel wide and 24 high. Together with the matching icon size set on the
// combo boxes it gives their entries height without visibly shifting the text.
QIcon SpacerIcon()
{
    QPixmap p(1, 24);
    p.fill(Qt::transparent);
    return QIcon(p);
}

QString Field(const char* text, size_t size) { return QString::fromUtf8(text, static_cast<int>(strnlen(text, size))); }

// Hands its argument back so that a new item can be wrapped inside a setItem call; ownership
// passes to the table there, not here.
QTableWidgetItem* Centred(QTableWidgetItem* item)
{
    item->setTextAlignment(kAlignCentre);
    return item;
}

QString ModelText(int kind)
{
    SdkDescription desc;
    CConfigStore* store = CConfigStore::GetInstance();
    if (store && store->GetSdkInfo(kind, desc) == 0)
        return TranslateText(Field(desc.Info, sizeof desc.Info));
    // A kind no adapter describes: its maker is unknown, not the first adapter's.
    return TranslateText(QStringLiteral("Device.Unknown model"));
}

}  // namespace

CDeviceSearchDialog::CDeviceSearchDialog(QWidget* parent) : CTitleDialog(parent, true)
{
    setObjectName(QStringLiteral("CDeviceSearchDialog"));
    // A closed dialog goes away (its destructor waits for the worker) instead of living on
    // hidden and answering every later reply.
    setAttribute(Qt::WA_DeleteOnClose);
    // Has to come before the connections and the first search, which use the widgets it creates.
    BuildForm();
    SetTitle(TranslateText(QStringLiteral("Device.Auto Search")));

    m_pWaiting = new CWaitingDialog(this);
    m_pWaiting->setObjectName(QStringLiteral("waiting"));
    m_pWaiting->resize(35, 35);
    m_pWaiting->move(348, 200);
    // The worker gets the raw dialog pointer, which is why the destructor waits for it.
    m_worker.SetThreadFunc(&CDeviceSearchDialog::SearchThreadProc, this);

    connect(btnSerch, &QPushButton::clicked, this, &CDeviceSearchDialog::btnSerch_click);
    connect(btnRefresh, &QPushButton::clicked, this, &CDeviceSearchDialog::btnRefresh_click);
    connect(btnModify, &QPushButton::clicked, this, &CDeviceSearchDialog::btnModify_click);
    connect(btnOk, &QPushButton::clicked, this, &CDeviceSearchDialog::btnAdd_click);
    connect(btnCancel, &QPushButton::clicked, this, &CDeviceSearchDialog::btnCancel_click);
    if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
        connect(w, &FatherTabWidget::sig_searchResult, this, &CDeviceSearchDialog::slot_searchResult);
        connect(w, &FatherTabWidget::sig_ChangeDevInfoResult, this, &CDeviceSearchDialog::slot_ChangeDevInfoResult);
        connect(w, &FatherTabWidget::sig_ChangeOverNetDevInfoResult, this,
                &CDeviceSearchDialog::slot_ChangeOverNetDevInfoResult);
    }
    // These two links run in opposite directions: the header box ticks or clears the rows, and a
    // change in a row's box recomputes the header box.
    connect(m_pHeader, &CCheckBoxHeaderView::sig_HeardCheck, tableAuto, &CPortTable::slot_setAllChecked);
    connect(tableAuto, &QTableWidget::cellChanged, this, &CDeviceSearchDialog::slot_setHeardCheck);

    // The first search starts by itself, and only once the result signals are connected, so that
    // no answer is missed.
    btnSerch_click();
}

// The wait is needed because the worker reads members through its pointer; they are destroyed only
// after this body ends.
CDeviceSearchDialog::~CDeviceSearchDialog() { m_worker.wait(); }

void CDeviceSearchDialog::BuildForm()
{
    CAppContext* ctx = CAppContext::GetInstance();
    auto* form = new QDialog(this, Qt::FramelessWindowHint);
    form->setObjectName(QStringLiteral("searchForm"));
    // As a plain widget the inner dialog is laid out inside this one instead of opening as a
    // window of its own.
    form->setWindowFlags(Qt::Widget);
    m_contentLayout->addWidget(form);
    auto* vbox = new QVBoxLayout(form);
    auto* top = new QHBoxLayout;
    auto label = [&](const char* name, const char* key) {
        auto* l = new QLabel(TranslateText(QLatin1String(key)), form);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto button = [&](const char* name, const char* key) {
        auto* b = new QPushButton(TranslateText(QLatin1String(key)), form);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(75, 23);
        return b;
    };
    labDeviceModel = label("labDeviceModel", "Device.Device Model:");
    cmbDeviceModel = new QComboBox(form);
    cmbDeviceModel->setObjectName(QStringLiteral("cmbDeviceModel"));
    cmbDeviceModel->setMinimumSize(80, 23);
    labNetWork = label("labNetWork", "Device.NetWork");
    cmbNetWork = new QComboBox(form);
    cmbNetWork->setObjectName(QStringLiteral("cmbNetWork"));
    cmbNetWork->setMinimumSize(120, 23);
    labSegment = label("labSegment", "Device.Device Segment:");
    lineIPstart = new CIPLineEdit(form);
    lineIPstart->setObjectName(QStringLiteral("lineIPstart"));
    lineIPstart->setFixedSize(130, 23);
    label_2 = new QLabel(QStringLiteral("-"), form);
    label_2->setObjectName(QStringLiteral("label_2"));
    lineIPend = new CIPLineEdit(form);
    lineIPend->setObjectName(QStringLiteral("lineIPend"));
    lineIPend->setFixedSize(130, 23);
    btnSerch = button("btnSerch", "Device.Search");
    btnRefresh = button("btnRefresh", "Device.Refresh");
    btnModify = button("btnModify", "Device.Modify");
    for (QWidget* w : std::initializer_list<QWidget*>{labDeviceModel, cmbDeviceModel, labNetWork, cmbNetWork, labSegment,
                                                      lineIPstart, label_2, lineIPend})
        top->addWidget(w);
    top->addStretch();
    top->addWidget(btnSerch);
    top->addWidget(btnRefresh);
    top->addWidget(btnModify);
    vbox->addLayout(top);
    auto* count = new QHBoxLayout;
    labNumber = label("labNumber", "Device.Search Device Number:");
    labnum = new QLabel(QStringLiteral("0"), form);
    labnum->setObjectName(QStringLiteral("labnum"));
    count->addWidget(labNumber);
    count->addWidget(labnum);
    count->addStretch();
    vbox->addLayout(count);
    tableAuto = new CPortTable(form);
    tableAuto->setObjectName(QStringLiteral("tableAuto"));
    vbox->addWidget(tableAuto, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnOk = button("btnOk", "Device.Add");
    btnCancel = button("btnCancel", "Device.Cancel");
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    vbox->addLayout(bottom);

    // The address range is hidden but not unused: the defaults set at the end of this method still
    // go through the check in btnSerch_click. The request itself does not carry the range.
    for (QWidget* w : std::initializer_list<QWidget*>{labSegment, lineIPstart, lineIPend, label_2})
        w->hide();
    const int frame = ctx->m_Settings.m_nStyle == 1 ? 0 : 3;
    const QString skin = ctx->m_Settings.m_strSkinPath;
    btnRefresh->setIcon(QIcon(CAppContext::CutPixmapH(skin + QStringLiteral("/Devices/Refresh.png"), 4, frame)));
    btnModify->setIcon(QIcon(CAppContext::CutPixmapH(skin + QStringLiteral("/Devices/edit_IP.png"), 4, frame)));

    tableAuto->setColumnCount(6);
    tableAuto->setHorizontalHeaderLabels({TranslateText(QStringLiteral("Device.No.")), TranslateText(QStringLiteral("Device.IP")),
                                          TranslateText(QStringLiteral("Device.Device Model")),
                                          TranslateText(QStringLiteral("Device.Device Type")),
                                          TranslateText(QStringLiteral("Device.Mac")), TranslateText(QStringLiteral("Device.Port"))});
    tableAuto->verticalHeader()->hide();
    tableAuto->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tableAuto->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableAuto->setSelectionMode(QAbstractItemView::SingleSelection);
    tableAuto->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableAuto->EnableRowNumbers();
    m_pHeader = new CCheckBoxHeaderView(0, Qt::Horizontal, tableAuto);
    m_pHeader->setSortIndicator(1, Qt::AscendingOrder);
    m_pHeader->setSortIndicatorShown(true);
    // A header view made by hand is not clickable by default, and without this sectionClicked
    // would not be emitted.
    m_pHeader->setSectionsClickable(true);
    m_pHeader->sortColumns = {1, 2, 3, 4, 5};
    tableAuto->setHorizontalHeader(m_pHeader);
    CCheckBoxHeaderView* header = m_pHeader;
    CPortTable* table = tableAuto;
    // The table is the context object, so the link ends with it. A click on column 0, the tick
    // boxes, hides the sort arrow.
    connect(header, &QHeaderView::sectionClicked, table, [table, header](int column) {
        header->setSortIndicatorShown(column != 0);
        table->sortByColumn(column, header->sortIndicatorOrder());
    });

    cmbDeviceModel->setIconSize(QSize(1, 24));
    cmbNetWork->setIconSize(QSize(1, 24));
    const QIcon spacer = SpacerIcon();
    // Each entry carries the adapter kind as its data, and ReadSearchChoices takes the kind from
    // there, not from the text or the position.
    cmbDeviceModel->addItem(spacer, TranslateText(QStringLiteral("Device.ALL")), 16);
    if (CConfigStore* store = CConfigStore::GetInstance()) {
        SdkDescription desc;
        // The store walks its adapters with a cursor: First has to come before Next, and any
        // result other than 0 ends the list.
        for (int rc = store->FirstSdkInfo(desc); rc == 0; rc = store->NextSdkInfo(desc))
            cmbDeviceModel->addItem(spacer, TranslateText(Field(desc.Info, sizeof desc.Info)), desc.DevFac);
    }
    // The first adapter; without one there is no current item and kind 0 is searched.
    cmbDeviceModel->setCurrentIndex(cmbDeviceModel->count() > 1 ? 1 : -1);
    // The data tells the entries apart: 0 is no restriction, 1 means the text is a local address
    // to search from. Being the first entry added, this one becomes the current choice.
    cmbNetWork->addItem(spacer, TranslateText(QStringLiteral("Device.ALL")), 0);
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QString text = entry.ip().toString();
            const QStringList parts = text.split(QLatin1Char('.'));
            if (parts.size() == 4 && parts[1].toInt() == 168)
                cmbNetWork->addItem(spacer, text, 1);
        }
    }
    for (int i = 0; i < 4; ++i) {
        lineIPstart->SetOctet(i == 0 ? 192 : i == 1 ? 168 : 1, i);
        lineIPend->SetOctet(i == 0 ? 192 : i == 1 ? 168 : i == 2 ? 1 : 255, i);
    }
}

// Same mapping as devicerules::KindKey, so a new class has to be entered in both or the search and
// the device list will name it differently. Unlisted classes are shown as DVR.
QString CDeviceSearchDialog::DeviceClassKey(int devType)
{
    switch (devType) {
    case 2:
    case 9:
        return QStringLiteral("Device.IPC");
    case 3:
        return QStringLiteral("Device.Ombrel");
    case 4:
        return QStringLiteral("Device.NVR");
    case 5:
        return QStringLiteral("Device.HVR");
    default:
        return QStringLiteral("Device.DVR");
    }
}

void CDeviceSearchDialog::resizeEvent(QResizeEvent* event)
{
    CTitleDialog::resizeEvent(event);
    // Parts of the table's own visible width.
    static const double kShare[6] = {0.15, 0.18, 0.15, 0.15, 0.22, 0.15};
    // The six shares add up to 1.00 and stand in column order, so another column needs a share of
    // its own and the others reduced.
    KeepColumnShares(tableAuto, QVector<double>(kShare, kShare + 6));
}

// ---- Searching ----------------------------------------------------------------------------------

void CDeviceSearchDialog::btnSerch_click()
{
    auto value = [](CIPLineEdit* e) {
        return ((e->GetOctet(0) * 1000 + e->GetOctet(1)) * 1000 + e->GetOctet(2)) * 1000 + e->GetOctet(3);
    };
    if (value(lineIPstart) > value(lineIPend)) {
        lanui::Tell(this, TranslateText(QStringLiteral("Device.Start IP address is beyond the end IP address!")));
        return;
    }
    m_pWaiting->SetShowWhenStopped(true);
    m_pWaiting->StartSpin();
    // The dialog stays disabled until slot_searchResult has seen the last expected answer and
    // calls SetIdle. This keeps the user from starting another search or adding rows in the middle
    // of this one.
    setEnabled(false);
    StartSearch();
}

void CDeviceSearchDialog::btnRefresh_click()
{
    // The widget work stays here; the worker only empties the store's results and posts.
    if (m_worker.isRunning())
        m_worker.wait();
    // Safe to reset only after the wait above, since a worker still running could read
    // m_nSearchKind while ReadSearchChoices changes it. Unlike the Search button, Refresh neither
    // disables the dialog nor starts the spinner.
    m_nExpected = 0;
    m_nReceived = 0;
    ReadSearchChoices();
    ClearResultTable();
    // Started last: the worker must find the search kind already read, because combo boxes may not
    // be queried outside the GUI thread.
    m_worker.start();
}

// Static because the thread takes a plain function; user is the dialog given to SetThreadFunc.
int CDeviceSearchDialog::SearchThreadProc(void* user)
{
    if (auto* dlg = static_cast<CDeviceSearchDialog*>(user))
        dlg->PostSearchRequest();
    return 0;
}

// The same steps as Refresh, but the request is posted on the calling thread, so nothing has to be
// waited for.
void CDeviceSearchDialog::StartSearch()
{
    m_nExpected = 0;
    m_nReceived = 0;
    ReadSearchChoices();
    ClearResultTable();
    PostSearchRequest();
}

void CDeviceSearchDialog::PostSearchRequest()
{
    // Emptied before the request goes out. Clearing afterwards could throw away results that have
    // already arrived for the new search.
    if (CConfigStore* store = CConfigStore::GetInstance())
        store->ClearSearchResults();
    // This part runs on the worker for Refresh and on the GUI thread for Search, so it must not
    // touch the dialog's own widgets. The kind to search goes at offset 20.
    Inner_Msg_t m = Inner_Msg_t::Make(279, MSG_NOTIFY);
    m.SetWord(16, 0);
    m.SetWord(20, m_nSearchKind);
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&m);
}

void CDeviceSearchDialog::ReadSearchChoices()
{
    m_nSearchKind = cmbDeviceModel->currentIndex() >= 0 ? cmbDeviceModel->currentData().toInt() : 0;
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    // The segment is set in both branches, so an address picked for an earlier search does not
    // stay in the store when all networks are chosen.
    if (cmbNetWork->currentIndex() >= 0 && cmbNetWork->currentData().toInt() != 0)
        store->SetSearchSegment(cmbNetWork->currentText());
    else
        store->SetSearchSegment(QString());
}

void CDeviceSearchDialog::ClearResultTable()
{
    if (tableAuto->rowCount() > 0) {
        tableAuto->clearContents();
        tableAuto->setRowCount(0);
    }
    labnum->setText(QString::number(tableAuto->rowCount()));
}

// Undoes the steps btnSerch_click took before searching; calling it when no search is running
// changes nothing of the counts or rows.
void CDeviceSearchDialog::SetIdle()
{
    setEnabled(true);
    m_pWaiting->StopSpin();
    m_pWaiting->SetShowWhenStopped(false);
}

void CDeviceSearchDialog::slot_searchResult(int result, int count, int kind)
{
    // Kind -1 is not an answer but the announcement of how many will follow. It resets the
    // received count, so it has to come before the answers. With no answers to expect the dialog
    // is released at once.
    if (kind == -1) {
        if (count > 0) {
            m_nExpected = count;
            m_nReceived = 0;
        } else {
            SetIdle();
        }
        return;
    }
    if (result >= 0)
        ShowSearchResults(kind);
    // Failed answers count as well, or the total would never be reached. With 3 announced and the
    // second failing, two answers are listed and the dialog is released after the third.
    ++m_nReceived;
    if (m_nReceived == m_nExpected)
        SetIdle();
}

void CDeviceSearchDialog::ShowSearchResults(int kind)
{
    // Kinds outside 0 to 16 list nothing, yet slot_searchResult still counts them as answered.
    if (kind >= 0 && kind <= 16)
        AppendSearchResults(kind);
}

void CDeviceSearchDialog::AppendSearchResults(int kind)
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    // Rows are appended unsorted; a header click sorts them later.
    const bool sorting = tableAuto->isSortingEnabled();
    // With sorting on, setting a cell could move the new row, and the cells after it would land in
    // another device's row.
    tableAuto->setSortingEnabled(false);
    // Holds back cellChanged, which would otherwise rescan all tick boxes for every cell filled.
    // The view still updates, as it follows the model and not this signal.
    const QSignalBlocker block(tableAuto);
    KX_SEARCH_DEVICE_INFO info;
    for (int rc = store->FirstSearchResult(kind, info); rc == 0; rc = store->NextSearchResult(kind, info)) {
        const QString address = Field(info.IpAddr, sizeof info.IpAddr);
        bool listed = false;
        for (int r = 0; r < tableAuto->rowCount() && !listed; ++r)
            listed = tableAuto->item(r, 1) && tableAuto->item(r, 1)->text() == address;
        if (listed)
            continue;
        // Stored devices are matched by address and port together, so one stored under the same
        // address with a different port is still listed. The lookup hands out a reference that has
        // to be released, even though only its existence matters.
        if (CDeviceRecord* d = store->FindDeviceByAddress(QStringLiteral("%1:%2").arg(address).arg(info.Port))) {
            d->Release();
            continue;
        }
        const int row = tableAuto->rowCount();
        tableAuto->insertRow(row);
        auto* check = Centred(new QTableWidgetItem);
        check->setCheckState(Qt::Unchecked);
        tableAuto->setItem(row, 0, check);
        tableAuto->setItem(row, 1, Centred(new CIPTableWidgetItem(address)));
        tableAuto->setItem(row, 2, Centred(new QTableWidgetItem(ModelText(info.Factory))));
        auto* type = Centred(new QTableWidgetItem(TranslateText(DeviceClassKey(info.DevType))));
        // The raw class is kept beside the text because the text is translated and shared by
        // several classes. AddCheckedDevices reads it back for the login defaults.
        type->setData(Qt::UserRole, info.DevType);
        tableAuto->setItem(row, 3, type);
        tableAuto->setItem(row, 4, Centred(new QTableWidgetItem(Field(info.Mac, sizeof info.Mac))));
        tableAuto->setItem(row, 5, Centred(new QTableWidgetItem(QString::number(info.Port))));
    }
    tableAuto->setSortingEnabled(sorting);
    labnum->setText(QString::number(tableAuto->rowCount()));
    // Called by hand because the signals were blocked. New rows come in unticked, so a header box
    // that showed all ticked has to drop to the mixed state.
    slot_setHeardCheck(0, 0);
}

void CDeviceSearchDialog::slot_setHeardCheck(int, int column)
{
    if (column != 0)
        return;
    bool anyChecked = false, anyUnchecked = false;
    for (int r = 0; r < tableAuto->rowCount(); ++r) {
        QTableWidgetItem* item = tableAuto->item(r, 0);
        // A row that has been inserted but has no tick item yet counts neither way.
        if (!item)
            continue;
        if (item->checkState() == Qt::Checked)
            anyChecked = true;
        else
            anyUnchecked = true;
    }
    // 1 is mixed, 2 all ticked, 0 none. One ticked row out of three gives 1, three out of three
    // give 2, and an empty table gives 0.
    m_pHeader->setChecked(anyChecked && anyUnchecked ? 1 : anyChecked ? 2 : 0);
}

// ---- Adding -------------------------------------------------------------------------------------

void CDeviceSearchDialog::btnAdd_click()
{
    bool any = false;
    for (int r = 0; r < tableAuto->rowCount() && !any; ++r)
        any = tableAuto->item(r, 0) && tableAuto->item(r, 0)->checkState() == Qt::Checked;
    if (!any) {
        lanui::Tell(this, TranslateText(QStringLiteral("Device.Please tick at least one device!")));
        return;
    }
    if (lanui::Tell(this, TranslateText(QStringLiteral("Device.Are you sure to add these devices?")), true) != 1)
        return;
    AddCheckedDevices();
}

int CDeviceSearchDialog::AddCheckedDevices()
{
    struct Picked
    {
        QString address;
        int row;
    };
    std::vector<Picked> picked;
    int devType = 0;
    // Rows are collected from the top, so picked is in ascending row order, which the removal
    // below depends on. Ticked rows beyond the limit stay in the table with their ticks.
    for (int r = 0; r < tableAuto->rowCount() && static_cast<int>(picked.size()) < kMaxAddRows; ++r) {
        QTableWidgetItem* check = tableAuto->item(r, 0);
        QTableWidgetItem* ip = tableAuto->item(r, 1);
        if (!check || check->checkState() != Qt::Checked || !ip)
            continue;
        // The login defaults follow the first ticked row's class.
        if (picked.empty() && tableAuto->item(r, 3))
            devType = tableAuto->item(r, 3)->data(Qt::UserRole).toInt();
        // Address and row number are copied instead of keeping item pointers, since removing a row
        // deletes its items.
        picked.push_back({ip->text(), r});
    }
    if (picked.empty())
        return 0;
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return 0;
    CDeviceLogindialog login(nullptr, devType);
    // Before asking for a login, checks that at least one picked address is still among the
    // store's search results. The probe records are only used for this test and then dropped.
    bool present = false;
    for (const Picked& p : picked) {
        CDeviceRecord probe;
        probe.Clear();
        probe.SetAdress(p.address.toUtf8().constData(), static_cast<size_t>(p.address.toUtf8().size()));
        if (store->FillDeviceFromSearch(probe) == 0) {
            present = true;
            break;
        }
    }
    if (!present)
        return 0;
    if (lanui::Run(login) != 1)
        return 0;
    const QByteArray user = devicerules::Utf8Within(login.UserName(), 63);
    const QByteArray password = devicerules::Utf8Within(login.PassWord(), 63);
    int added = 0;
    // The dialog deletes itself when closed, so this guard tells whether it still exists after the
    // calls made in the loop.
    QPointer<CDeviceSearchDialog> self(this);
    // Goes from the last row to the first so that the row numbers still to come stay right. With
    // rows 2 and 5 picked, removing 5 leaves 2 in place; removing 2 first would shift 5 to 4.
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
        CDeviceRecord r;
        r.Clear();
        const QByteArray address = it->address.toUtf8();
        r.SetAdress(address.constData(), static_cast<size_t>(address.size()));
        if (store->FillDeviceFromSearch(r) != 0)
            continue;
        r.OrgID = static_cast<int32_t>(login.GroupId());
        CopyFieldText(r.UserName, sizeof r.UserName, user.constData());
        // Stored enciphered under the entered user name, as every stored device password.
        std::memset(r.PassWord, 0, sizeof r.PassWord);
        // The user name takes part in the enciphering, so it has to be in the record by now. If it
        // fails, the device is skipped and its row stays.
        if (!password.isEmpty() && !EncryptPassword(password.constData(), r.PassWord, r.UserName))
            continue;
        r.NetMode = login.NetMode();
        // Anything but 0 means not stored. The row then stays ticked for another try, and no log
        // line is written for it.
        if (DeviceMainOps()->AddDevice(r) != 0)
            continue;
        ++added;
        // The same wording devicerules::SaveLogText gives for an address device in add mode.
        const QString text = TranslateText(QStringLiteral("Device.Add device,Ip:")) + it->address;
        CAppContext::GetInstance()->PostMailboxMsg(devicerules::OperatorLogMsg(text, static_cast<uint32_t>(std::time(nullptr))));
        // Leaves before any member is touched if the dialog is gone; the count is a local and
        // still valid.
        if (!self)
            return added;
        tableAuto->removeRow(it->row);
    }
    if (added > 0) {
        // The page is refreshed only if it is the parent; with another parent, or none, the cast
        // gives null and the step is skipped.
        if (auto* page = qobject_cast<CDevicesWidget*>(parentWidget()))
            page->updateLocalTableWidgetinfo();
        TellAddedDevices(this, TranslateText(QStringLiteral("Device.These selected devices have been added successfully.")));
    }
    labnum->setText(QString::number(tableAuto->rowCount()));
    // Removing rows sends no cellChanged, so the header box has to be recomputed here.
    slot_setHeardCheck(0, 0);
    return added;
}

void CDeviceSearchDialog::btnCancel_click() { close(); }

// ---- Network settings ---------------------------------------------------------------------------

void CDeviceSearchDialog::btnModify_click()
{
    // Works on the highlighted row, not on the ticked ones.
    const int row = tableAuto->currentRow();
    QTableWidgetItem* ip = row >= 0 ? tableAuto->item(row, 1) : nullptr;
    QTableWidgetItem* check = row >= 0 ? tableAuto->item(row, 0) : nullptr;
    if (!ip || !check) {
        lanui::Tell(this, TranslateText(QStringLiteral("Device.Please select a device!")));
        return;
    }
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    KX_SEARCH_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    // The address is the search key; the store's lookup supplies the other fields of the same
    // structure, such as the kind tested next.
    CopyFieldText(info.IpAddr, sizeof info.IpAddr, ip->text().toUtf8().constData());
    if (store->FindSearchResultByAddress(info) != 0 || (info.Factory != 0 && info.Factory != 10))
        return;
    CDeviceModifyDialog dlg(nullptr);
    dlg.SetSearchInfo(info);
    if (lanui::Run(dlg) != 1)
        return;
    LOGININFO login;
    std::memset(&login, 0, sizeof login);
    // Row and address travel with the request, so that the result slots can find the row and the
    // store entry they belong to.
    login.Row = row;
    login.DevKind = info.Factory;
    // Copies one byte less than the field holds, so the last zero from the memset stays as the end
    // of the text.
    std::memcpy(login.Address, info.IpAddr, sizeof login.Address - 1);
    login.Port = info.Port;
    CopyFieldText(login.UserName, sizeof login.UserName, devicerules::Utf8Within(dlg.lineUsername->text(), 63).constData());
    CopyFieldText(login.PassWord, sizeof login.PassWord, devicerules::Utf8Within(dlg.linePassword->text(), 63).constData());
    CConfigureHandle::GetInstance()->SetConfigOverNet(dlg.NetCommon(), login);
    // The local structure holds the password in plain text, so it is blanked as soon as the call
    // returns.
    std::memset(login.PassWord, 0, sizeof login.PassWord);
}

void CDeviceSearchDialog::SetRowAddress(int row, const char* oldAddress, const QString& newAddress)
{
    if (row < 0 || row >= tableAuto->rowCount())
        return;
    QTableWidgetItem* ip = tableAuto->item(row, 1);
    // The table may have been sorted, refilled or shortened since the request, so the row number
    // alone proves nothing. The cell is rewritten only if it still shows the old address;
    // otherwise another device's row would be changed.
    if (ip && ip->text() == QString::fromUtf8(oldAddress))
        ip->setText(newAddress);
}

void CDeviceSearchDialog::slot_ChangeOverNetDevInfoResult(int result, LOGININFO login, KX_CONFIG_NET_COMMON cfg)
{
    if (result != 0) {
        lanui::Tell(this, TranslateText(QStringLiteral("Device.Change device net info error!")));
        return;
    }
    // One byte longer than the field and zeroed, so the text ends even if the address fills the
    // whole field.
    char oldAddress[sizeof login.Address + 1] = {};
    std::memcpy(oldAddress, login.Address, sizeof login.Address);
    // The store entry has to change along with the row, because Modify and Add look devices up
    // there by the address the row shows.
    if (CConfigStore* store = CConfigStore::GetInstance())
        store->UpdateSearchResultNetCommon(oldAddress, cfg);
    SetRowAddress(login.Row, oldAddress, CDeviceModifyDialog::QuadText(cfg.IpAddr));
    lanui::Hint(nullptr, TranslateText(QStringLiteral("Device.The Net information of selected device has been changed successfully.")));
}

// Takes the settings in the form that carries the address as text and includes a port, so the port
// column is updated too. The slot for the other form leaves that column alone.
void CDeviceSearchDialog::slot_ChangeDevInfoResult(int result, LOGININFO login, KX_NET_CONFIGURE cfg)
{
    if (result != 0) {
        lanui::Tell(this, TranslateText(QStringLiteral("Device.Change device net info error!")));
        return;
    }
    char oldAddress[sizeof login.Address + 1] = {};
    std::memcpy(oldAddress, login.Address, sizeof login.Address);
    if (CConfigStore* store = CConfigStore::GetInstance())
        store->UpdateSearchResultNet(oldAddress, cfg);
    SetRowAddress(login.Row, oldAddress, Field(cfg.IpAddr, sizeof cfg.IpAddr));
    if (login.Row >= 0 && login.Row < tableAuto->rowCount() && tableAuto->item(login.Row, 5))
        tableAuto->item(login.Row, 5)->setText(QString::number(cfg.Port));
    lanui::Hint(nullptr, TranslateText(QStringLiteral("Device.The Net information of selected device has been changed successfully.")));
}

/*
 * Runs the page that lists the configured devices: it builds the tool bar and tabbed tables, fills
 * them from the configuration store and turns clicks into commands. Records flow from the store
 * through InsertRow into table rows, and each row keeps its device id in column 1, so a handler
 * goes from the clicked button to its row, to the id, and back to a counted record. Commands
 * mostly leave the tables alone; rows change when the main window's signals reach the slots here.
 * The constructor must build the form and fill the tables before it removes tabs and connects
 * signals.
 */
#include "pages/devices/DevicesWidget.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>
#include <ctime>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "logic/LogicMsg.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "pages/devices/CloudLoginPanels.h"
#include "pages/devices/DeviceAddDialog.h"
#include "pages/devices/DeviceListDialogs.h"
#include "pages/devices/DeviceOps.h"
#include "pages/devices/DeviceRules.h"
#include "pages/devices/DeviceSearchDialog.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/IPLineEdit.h"
#include "widgets/Information.h"
#include "widgets/PortTable.h"

namespace {

// The same role number holds different things in different columns, so code that reads it must
// know the column too. Only column 1 identifies the device of a row.
constexpr int kIdRole = 5;       // column 1: device id; column 0: Login button; column 7: OrgID
constexpr int kConfigRole = 6;   // column 8: Config button
constexpr int kColumns = 10;
// One less than kColumns because the Ali table has no operation column; InsertRow builds no button
// cell for its rows.
constexpr int kAliColumns = 9;

// The hook is a function-local static, so it exists from the first call on, whoever calls first.
// The reference lets SetAskHook replace it, and one hook serves all instances of the page.
CDevicesWidget::AskHook& AskHookRef()
{
    static CDevicesWidget::AskHook hook;
    return hook;
}
CDevicesWidget::RunDialogHook& RunHookRef()
{
    static CDevicesWidget::RunDialogHook hook;
    return hook;
}

// Asks the user a yes/no question and blocks until it is answered. Callers go on only when the
// result is exactly 1, so a hook has to return 1 to stand for consent.
int Ask(QWidget* parent, const QString& text)
{
    if (AskHookRef())
        return AskHookRef()(parent, text);
    CInformation box(parent);
    box.SetText(text);
    box.ShowCancel();
    return box.exec();
}

// Returns only after the dialog has closed or the hook has finished, which is why callers can keep
// the dialog on their stack and hold a record reference around the call.
void RunDialog(CDeviceAddDialog& dlg)
{
    if (RunHookRef()) {
        RunHookRef()(dlg);
        return;
    }
    dlg.exec();
}

// Holds one counted reference of the store and gives it back.
class DevRef
{
public:
    // A missing store and an unknown id both end as a null record, so callers need only one test
    // of the object before they use the record.
    explicit DevRef(int id) : m_rec(CConfigStore::GetInstance() ? CConfigStore::GetInstance()->FindDeviceById(id) : nullptr) {}
    ~DevRef()
    {
        if (m_rec)
            m_rec->Release();
    }
    // Copying is forbidden because two holders of one pointer would each call Release for a single
    // counted reference.
    DevRef(const DevRef&) = delete;
    DevRef& operator=(const DevRef&) = delete;
    CDeviceRecord* get() const { return m_rec; }
    CDeviceRecord* operator->() const { return m_rec; }
    explicit operator bool() const { return m_rec != nullptr; }

private:
    CDeviceRecord* m_rec;
};

// Reads a fixed-size character field that may have no terminator: strnlen stops at the first zero
// byte or at size. A 32-byte field filled to its last byte gives 32 bytes of text and no read
// beyond it.
QString FieldText(const char* text, size_t size) { return QString::fromUtf8(text, static_cast<int>(strnlen(text, size))); }

QTableWidgetItem* CentredItem(QTableWidgetItem* item)
{
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return item;
}

// The object name given here is how RowButton finds the button again later, so a name changed at
// one place must be changed at the other.
QPushButton* RowToolButton(QWidget* parent, const char* name, const QString& tipKey)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(18, 18);
    b->setToolTip(TranslateText(tipKey));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// FindOrg reports success as 0. The found flag is separate from the text because an existing group
// may have an empty name, while callers leave out devices whose group does not exist.
QString OrgName(int orgId, bool* found)
{
    OrgRecord org;
    CConfigStore* store = CConfigStore::GetInstance();
    *found = store && store->FindOrg(orgId, org) == 0;
    return *found ? FieldText(org.OrgName, sizeof org.OrgName) : QString();
}

}  // namespace

// ---- Form ---------------------------------------------------------------------------------------

void CDevicesWidgetClass::setupUi(QWidget* page)
{
    // Builds the widgets without their texts; the constructor sets titles and headers. The tabs
    // are added in the fixed order all, encode, Dana, Ali, and the constructor addresses them by
    // the indexes 0 to 3.
    page->setObjectName(QStringLiteral("CDevicesWidgetClass"));
    page->resize(905, 572);
    auto* verticalLayout_2 = new QVBoxLayout(page);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    centralWidget = new QWidget(page);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setMinimumSize(75, 23);
    auto* horizontalLayout = new QHBoxLayout(centralWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // The pointer is taken by reference so that the lambda fills the form's own field; the layout
    // order is simply the order of the calls below.
    auto button = [&](QPushButton*& b, const char* name, int width) {
        b = new QPushButton(centralWidget);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(width, 23);
        horizontalLayout->addWidget(b);
    };
    button(btnAutoSearch, "btnAutoSearch", 100);
    button(btnAdd, "btnAdd", 75);
    button(btnDelete, "btnDelete", 75);
    button(btnImport, "btnImport", 75);
    button(btnBackup, "btnBackup", 75);
    button(btnUpStatus, "btnUpStatus", 75);
    // The expanding spacer takes up the free width, which keeps the buttons at the left and the
    // counters at the right edge.
    horizontalLayout->addItem(new QSpacerItem(418, 21, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto label = [&](QLabel*& l, const char* name) {
        l = new QLabel(centralWidget);
        l->setObjectName(QLatin1String(name));
        horizontalLayout->addWidget(l);
    };
    label(AllCDevices, "AllCDevices");
    label(numAllCDevices, "numAllCDevices");
    label(OnlineCDevices, "OnlineCDevices");
    label(numOnlineCDevices, "numOnlineCDevices");
    verticalLayout_2->addWidget(centralWidget);

    tabwidget = new QWidget(page);
    tabwidget->setObjectName(QStringLiteral("tabwidget"));
    auto* gridLayout_2 = new QGridLayout(tabwidget);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    widgetDevice = new QTabWidget(tabwidget);
    widgetDevice->setObjectName(QStringLiteral("widgetDevice"));
    gridLayout_2->addWidget(widgetDevice, 0, 0);
    verticalLayout_2->addWidget(tabwidget);

    // Makes one tab that holds nothing but a table. The page starts without a parent because
    // addTab hands it to the tab widget, and the tab title stays empty until the constructor sets
    // it.
    auto tablePage = [&](QWidget*& pageWidget, const char* name, CPortTable*& table, const char* tableName, int columns) {
        pageWidget = new QWidget();
        pageWidget->setObjectName(QLatin1String(name));
        auto* l = new QGridLayout(pageWidget);
        l->setContentsMargins(0, 0, 0, 0);
        table = new CPortTable(pageWidget);
        table->setObjectName(QLatin1String(tableName));
        table->setColumnCount(columns);
        l->addWidget(table, 0, 0);
        widgetDevice->addTab(pageWidget, QString());
    };
    tablePage(AllDevice, "AllDevice", tableAll, "tableAll", kColumns);
    tablePage(EncodeDevice, "EncodeDevice", tableEncode, "tableEncode", kColumns);

    // A cloud tab: the account's login panel (page 0) centred between spacers, its table (page 1).
    auto cloudPage = [&](QWidget*& pageWidget, const char* name, QStackedWidget*& stack, const char* stackName,
                         const char* loginPageName, QWidget* panel, const char* tablePageName, CPortTable*& table,
                         const char* tableName, int columns) {
        // Both pages of the stack are made at once, so the table exists and can be filled even
        // while the login panel is the one on show.
        pageWidget = new QWidget();
        pageWidget->setObjectName(QLatin1String(name));
        auto* l = new QGridLayout(pageWidget);
        l->setContentsMargins(0, 0, 0, 0);
        stack = new QStackedWidget(pageWidget);
        stack->setObjectName(QLatin1String(stackName));
        l->addWidget(stack, 0, 0);
        auto* loginPage = new QWidget();
        loginPage->setObjectName(QLatin1String(loginPageName));
        auto* g = new QGridLayout(loginPage);
        g->addItem(new QSpacerItem(20, 57, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
        g->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
        panel->setParent(loginPage);
        g->addWidget(panel, 1, 1);
        g->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
        g->addItem(new QSpacerItem(20, 56, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
        stack->addWidget(loginPage);
        auto* tablePageWidget = new QWidget();
        tablePageWidget->setObjectName(QLatin1String(tablePageName));
        auto* t = new QGridLayout(tablePageWidget);
        t->setContentsMargins(0, 0, 0, 0);
        table = new CPortTable(tablePageWidget);
        table->setObjectName(QLatin1String(tableName));
        table->setColumnCount(columns);
        t->addWidget(table, 0, 0);
        stack->addWidget(tablePageWidget);
        widgetDevice->addTab(pageWidget, QString());
    };
    // The panels are created without a parent because the login page that is to own them exists
    // only inside cloudPage, which reparents them there.
    LoginDanale = new CLogindanale();
    cloudPage(tab, "tab", danaSwnd, "danaSwnd", "Page1", LoginDanale, "page", tableDana, "tableDana", kColumns);
    LoginAli = new CLoginAli();
    cloudPage(tab_2, "tab_2", AliSwnd, "AliSwnd", "Page1_2", LoginAli, "page_2", tableAli, "tableAli", kAliColumns);
}

// ---- Hooks --------------------------------------------------------------------------------------

void CDevicesWidget::SetAskHook(AskHook hook) { AskHookRef() = std::move(hook); }
// An empty hook brings the real dialog back, since RunDialog tests the hook at each call.
void CDevicesWidget::SetRunDialogHook(RunDialogHook hook) { RunHookRef() = std::move(hook); }

// ---- Construction -------------------------------------------------------------------------------

CDevicesWidget::CDevicesWidget(QWidget* parent) : QWidget(parent)
{
    // The order of steps matters here: the form comes first, then titles and headers, then the
    // first fill, then the removal of tabs, and last the connections to the outside.
    ui.setupUi(this);
    CAppContext* ctx = CAppContext::GetInstance();
    const int frame = ctx->m_Settings.m_nStyle == 1 ? 0 : 3;
    auto tool = [&](QPushButton* b, const char* key, const char* picture) {
        b->setText(TranslateText(QLatin1String(key)));
        b->setIcon(QIcon(CAppContext::CutPixmapH(SkinPath(QLatin1String(picture)), 4, frame)));
    };
    tool(ui.btnAutoSearch, "Device.AutoSearch", "/Devices/Search.png");
    tool(ui.btnAdd, "Device.Add", "/Devices/Add.png");
    tool(ui.btnDelete, "Device.Delete", "/Devices/Delete.png");
    tool(ui.btnImport, "Device.Import", "/Devices/Import.png");
    tool(ui.btnBackup, "Device.Backup", "/Devices/export.png");
    tool(ui.btnUpStatus, "Device.Refresh", "/Devices/Refresh.png");
    ui.AllCDevices->setText(TranslateText(QStringLiteral("Device.All CDevices:")));
    ui.OnlineCDevices->setText(TranslateText(QStringLiteral("Device.Online CDevices:")));
    ui.numAllCDevices->setText(QStringLiteral("0"));
    ui.numOnlineCDevices->setText(QStringLiteral("0"));
    // The titles are set by index, so this has to happen while all four tabs are still present;
    // the removals further down shift the indexes.
    ui.widgetDevice->setTabText(0, TranslateText(QStringLiteral("Device.All Device")));
    ui.widgetDevice->setTabText(1, TranslateText(QStringLiteral("Device.Encode Device")));
    ui.widgetDevice->setTabText(2, TranslateText(QStringLiteral("Device.Danale")));
    ui.widgetDevice->setTabText(3, TranslateText(QStringLiteral("Device.Ali Cloud")));
    ui.widgetDevice->setCurrentIndex(0);

    // The order of these keys is the column order that InsertRow and slot_UpdateDevice write to. A
    // column moved here has to be moved in both of them and in the width tables too.
    const QStringList headerKeys = {"Device.No.", "Device.Name", "Device.IP/Cloud ID", "Device.Device Model",
                                    "Device.Device Type", "Device.Port", "Device.MAC/SN", "Device.Group Name",
                                    "Device.Online Status", "Device.Operation"};
    QStringList headers;
    for (const QString& k : headerKeys)
        headers << TranslateText(k);
    for (CPortTable* t : {ui.tableAll, ui.tableEncode, ui.tableDana, ui.tableAli}) {
        t->setAlternatingRowColors(true);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    ui.tableAll->setHorizontalHeaderLabels(headers);
    ui.tableEncode->setHorizontalHeaderLabels(headers);
    ui.tableDana->setHorizontalHeaderLabels(headers);
    // Takes the first nine titles and so drops the last one, the operation column, which this
    // table does not have.
    ui.tableAli->setHorizontalHeaderLabels(headers.mid(0, kAliColumns));
    for (CPortTable* t : {ui.tableDana, ui.tableAli}) {
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->horizontalHeader()->setHighlightSections(false);
    }

    // Replacing the header keeps the titles set above, because a QTableWidget stores them in its
    // model and not in the header view. The sort columns 1 to 8 leave out the check box column 0
    // and the button column 9.
    auto setupHeader = [](CPortTable* table) {
        auto* header = new CCheckBoxHeaderView(0, Qt::Horizontal, table);
        header->setSortIndicator(0, Qt::AscendingOrder);
        header->setSortIndicatorShown(true);
        header->setSectionsClickable(true);
        header->sortColumns = {1, 2, 3, 4, 5, 6, 7, 8};
        // Sorting runs only on a click, with the order the indicator shows at that moment. It
        // moves rows away from the position they were inserted at, so a row has to be found by its
        // device id and not by a remembered index.
        connect(header, &QHeaderView::sectionClicked, table,
                [table, header](int column) { table->sortByColumn(column, header->sortIndicatorOrder()); });
        table->setHorizontalHeader(header);
        return header;
    };
    // Only this table's header is kept in a member, because its check box has to follow the boxes
    // of the rows; the encode table's header is not connected to them.
    m_pHeaderView = setupHeader(ui.tableAll);
    connect(m_pHeaderView, &CCheckBoxHeaderView::sig_HeardCheck, this, &CDevicesWidget::slot_HeardCheck);
    ui.tableAll->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui.tableAll->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.tableAll->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.tableAll->EnableRowNumbers();
    setupHeader(ui.tableEncode);

    AdjustColumnWidths();

    // The sheet holds the marker .*? wherever a skin path belongs. This replace overload takes
    // plain text, not a pattern, so just those three characters are exchanged. If the file cannot
    // be opened, the sheet stays empty.
    QFile qss(ctx->m_Settings.m_strQssPath + QStringLiteral("/devicessheet.qss"));
    QString sheet;
    if (qss.open(QIODevice::ReadOnly))
        sheet = QString::fromUtf8(qss.readAll()).replace(QStringLiteral(".*?"), ctx->m_Settings.m_strSkinPath);
    setStyleSheet(sheet);

    // Both cloud tabs open on page 0, the login panel; the login slots switch them to page 1, the
    // table.
    ui.danaSwnd->setCurrentIndex(0);
    ui.AliSwnd->setCurrentIndex(0);

    // The first fill comes before cellChanged is connected and before tabs are removed. It writes
    // to the cloud tables as well, whether or not their tabs will remain.
    updateLocalTableWidgetinfo();

    // Tabs are removed from the highest index down, so each number still names the tab it had in
    // setupUi. With only bit 0x20 set, tab 3 stays, tab 2 goes, then tab 1 goes, and the Ali tab
    // ends at index 1.
    const int cloudMask = ctx->m_Settings.m_nP2P;
    if (!(cloudMask & 0x20))
        ui.widgetDevice->removeTab(3);
    if (!(cloudMask & 0x10))
        ui.widgetDevice->removeTab(2);
    ui.widgetDevice->removeTab(1);
    // Removed tab pages stay children of the page.
    for (QWidget* w : {ui.EncodeDevice, ui.tab, ui.tab_2}) {
        // removeTab takes a page out of the tab widget without deleting it. The page and its table
        // must live on, because the fill and search methods go on using the cloud tables; hiding
        // it keeps it from showing on top of this widget.
        if (ui.widgetDevice->indexOf(w) < 0) {
            w->setParent(this);
            w->hide();
        }
    }

    ui.btnUpStatus->hide();

    connect(ui.btnAutoSearch, &QPushButton::clicked, this, &CDevicesWidget::btnAutoSearch_click);
    connect(ui.btnAdd, &QPushButton::clicked, this, &CDevicesWidget::btnAdd_click);
    connect(ui.btnDelete, &QPushButton::clicked, this, &CDevicesWidget::btnCheckDelete_click);
    connect(ui.btnImport, &QPushButton::clicked, this, &CDevicesWidget::btnImport_click);
    connect(ui.btnBackup, &QPushButton::clicked, this, &CDevicesWidget::btnBackup_click);
    connect(ui.btnUpStatus, &QPushButton::clicked, this, &CDevicesWidget::btnUpStatus_click);
    // This is the second receiver of the header's signal; slot_HeardCheck was connected above and
    // runs first, as Qt calls slots in the order of their connection.
    connect(m_pHeaderView, &CCheckBoxHeaderView::sig_HeardCheck, ui.tableAll, &CPortTable::slot_setAllChecked);
    connect(ui.tableAll, &QTableWidget::cellChanged, this, &CDevicesWidget::slot_setHeardCheck);
    // Without a main window the page still builds and shows its first fill, but no later change of
    // a device reaches it.
    if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
        connect(w, &FatherTabWidget::sig_AddDevice, this, &CDevicesWidget::slot_AddDevice);
        connect(w, &FatherTabWidget::sig_DelDevice, this, &CDevicesWidget::slot_DelDevice);
        connect(w, &FatherTabWidget::sig_UpdateDevice, this, &CDevicesWidget::slot_UpdateDevice);
        connect(w, &FatherTabWidget::sig_DelGroupOrg, this, &CDevicesWidget::updateLocalTableWidgetinfo);
        connect(w, &FatherTabWidget::sig_LoginDevice, this, &CDevicesWidget::slot_LonginDevice);
        connect(w, &FatherTabWidget::sig_LogoutDevice, this, &CDevicesWidget::slot_LongoutDevice);
        connect(w, &FatherTabWidget::sig_EditGroupOrg, this, &CDevicesWidget::slot_EditGroupOrg);
        connect(w, &FatherTabWidget::sig_DevStutasResult, this, &CDevicesWidget::slot_DevStutasResult);
    }
    connect(ui.LoginDanale, &CLogindanale::sig_LoginSuccess, this, &CDevicesWidget::slot_LoginSuccess);
    connect(ui.LoginDanale, &CLogindanale::sig_updataTable, this, &CDevicesWidget::updateLocalTableWidgetinfo);
    connect(ui.LoginAli, &CLoginAli::sig_LoginSuccess, this, &CDevicesWidget::slot_LoginAliSuccess);
}

CDevicesWidget::~CDevicesWidget() = default;

// The column widths are shares of the visible width, so they have to be worked out again each time
// the page changes size.
void CDevicesWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AdjustColumnWidths();
}

// The two parts are simply joined, so a picture name has to bring its own leading slash.
QString CDevicesWidget::SkinPath(const QString& picture) const
{
    return CAppContext::GetInstance()->m_Settings.m_strSkinPath + picture;
}

// ---- Tables -------------------------------------------------------------------------------------

void CDevicesWidget::AdjustColumnWidths()
{
    // One share for each column, in column order. The ten shares of the first set add up to 1.01
    // and the nine of the Ali set also to 1.01. The encode set adds up to 0.88 and has no entry
    // for its tenth column.
    static const double kAll[kColumns] = {0.10, 0.12, 0.12, 0.07, 0.07, 0.07, 0.15, 0.09, 0.10, 0.12};
    static const double kEncode[kColumns - 1] = {0.09, 0.12, 0.12, 0.07, 0.07, 0.07, 0.15, 0.09, 0.10};
    static const double kAli[kAliColumns] = {0.11, 0.14, 0.14, 0.09, 0.09, 0.09, 0.15, 0.10, 0.10};
    // Parts of each table's own visible width (the list's parts add up to a little more than
    // the whole: they are fitted into it).
    const QVector<double> all(kAll, kAll + kColumns);
    KeepColumnShares(ui.tableAll, all);
    KeepColumnShares(ui.tableDana, all);
    KeepColumnShares(ui.tableEncode, QVector<double>(kEncode, kEncode + (kColumns - 1)));
    KeepColumnShares(ui.tableAli, QVector<double>(kAli, kAli + kAliColumns));
}

// Empties the three tables that the fill methods write to. Only the total is written at the end;
// the caller refreshes the online count once the rows are back.
void CDevicesWidget::ClearDeviceTables()
{
    for (QTableWidget* t : {static_cast<QTableWidget*>(ui.tableAll), static_cast<QTableWidget*>(ui.tableDana),
                            static_cast<QTableWidget*>(ui.tableAli)}) {
        if (t->rowCount() > 0) {
            t->clearContents();
            t->setRowCount(0);
        }
    }
    WriteCounters(true, false);
}

// Both numbers describe the table of all devices only; rows in the cloud tables are not counted.
void CDevicesWidget::WriteCounters(bool all, bool online)
{
    if (all)
        ui.numAllCDevices->setText(QString::number(ui.tableAll->rowCount()));
    if (online)
        ui.numOnlineCDevices->setText(QString::number(CountOnlineDevices()));
}

// Goes by the Status in each record, not by the text in the state cell, so a record must be up to
// date before the counter is written. Rows whose record has left the store are skipped.
int CDevicesWidget::CountOnlineDevices()
{
    int count = 0;
    for (int r = 0; r < ui.tableAll->rowCount(); ++r) {
        bool ok = false;
        const int id = RowDeviceId(ui.tableAll, r, &ok);
        if (!ok)
            continue;
        DevRef dev(id);
        if (dev && devicerules::CountsOnline(dev->Status.load()))
            ++count;
    }
    return count;
}

// Appends an empty row and takes it off again. The table ends with the same n rows, but the view
// has been told of an insertion and a removal and lays out its rows anew.
void CDevicesWidget::RelayoutRows(QTableWidget* table)
{
    const int n = table->rowCount();
    table->insertRow(n);
    table->removeRow(n);
}

// Rebuilds the tables from the store. With a current group set, that group and its subgroups are
// listed, all in the first table; with 0 every device is visited and sorted into a table by bIp.
// New rows start unchecked, so a rebuild loses the check marks.
void CDevicesWidget::updateLocalTableWidgetinfo()
{
    ClearDeviceTables();
    CConfigStore* store = CConfigStore::GetInstance();
    if (m_lCurOrgID != 0) {
        int pos = 0;
        FillOrgDevices(pos, static_cast<int>(m_lCurOrgID));
    } else if (store) {
        // Each table has its own running position so that its rows stay dense. Four devices with
        // bIp 0, 9, 0 and 16 give rows 0 and 1 in the first table and row 0 in each cloud table.
        int posAll = 0, posDana = 0, posAli = 0;
        // The store keeps the position of this walk, as NextDevice gets no argument, so nothing in
        // the loop body may start another walk.
        for (CDeviceRecord* d = store->FirstDevice(); d; d = store->NextDevice()) {
            bool found = false;
            const QString group = OrgName(d->OrgID, &found);
            // A device whose group is not in the store is left out of all tables.
            if (found) {
                if (d->bIp == 9)
                    InsertOneDanaDeviceInfo(posDana++, d, group);
                else if (d->bIp == 16)
                    InsertOneAliDeviceInfo(posAli++, d, group);
                else
                    InsertOneDeviceInfo(posAll++, d, group);
            }
            // Each record from the walk carries a reference that must be given back once, also for
            // a device that was left out. The row does not need it any longer: it holds texts and
            // the id, not the record.
            d->Release();
        }
    }
    RelayoutRows(ui.tableAll);
    RelayoutRows(ui.tableDana);
    RelayoutRows(ui.tableAli);
    WriteCounters(true, true);
}

// Lists a group depth first. The position is shared by reference, so with two devices in the group
// and three in its child, the rows are 0 and 1, then 2 to 4. Children must never lead back to the
// group itself, or the recursion would not end.
void CDevicesWidget::FillOrgDevices(int& pos, int orgId)
{
    CConfigStore* store = CConfigStore::GetInstance();
    OrgRecord org;
    if (store && store->FindOrg(orgId, org) == 0) {
        const QString group = FieldText(org.OrgName, sizeof org.OrgName);
        QList<int> ids;
        // The ids are gathered first and each one is looked up afterwards, so a device that has
        // gone in between is just skipped and takes up no position.
        store->GetOrgDeviceIds(orgId, ids);
        for (int id : ids) {
            DevRef dev(id);
            if (dev)
                InsertOneDeviceInfo(pos++, dev.get(), group);
        }
        for (int child : org.Children)
            FillOrgDevices(pos, child);
    }
    // Each level of the recursion writes the counters; the outermost call does it last, when all
    // rows are in place, and also when the group was not found.
    WriteCounters(true, true);
}

QTableWidget* CDevicesWidget::TableOf(RowKind kind) const
{
    switch (kind) {
    case RowKind::Dana: return ui.tableDana;
    case RowKind::Ali: return ui.tableAli;
    default: return ui.tableAll;
    }
}

// A device without a name is listed under its address, so the name column is blank only when both
// are empty.
QString CDevicesWidget::NameText(const CDeviceRecord& r)
{
    const QString name = QString::fromStdString(r.DevNameText());
    return name.isEmpty() ? QString::fromStdString(r.AdressText()) : name;
}

QString CDevicesWidget::ModelText(int devFac) const
{
    SdkDescription desc;
    CConfigStore* store = CConfigStore::GetInstance();
    if (store && store->GetSdkInfo(devFac, desc) == 0)
        return TranslateText(FieldText(desc.Info, sizeof desc.Info));
    // A kind no adapter describes: its maker is unknown, not the first adapter's.
    return TranslateText(QStringLiteral("Device.Unknown model"));
}

void CDevicesWidget::InsertOneDeviceInfo(int pos, CDeviceRecord* record, const QString& groupName)
{
    InsertRow(RowKind::All, pos, record, groupName);
}

void CDevicesWidget::InsertOneDanaDeviceInfo(int pos, CDeviceRecord* record, const QString& groupName)
{
    InsertRow(RowKind::Dana, pos, record, groupName);
}

void CDevicesWidget::InsertOneAliDeviceInfo(int pos, CDeviceRecord* record, const QString& groupName)
{
    InsertRow(RowKind::Ali, pos, record, groupName);
}

// Builds one complete row for any of the three tables; the kind decides on buttons, check box and
// state rule. The position must lie between 0 and the current row count. The record is only read
// during the call and no pointer to it is kept.
void CDevicesWidget::InsertRow(RowKind kind, int pos, CDeviceRecord* record, const QString& groupName)
{
    if (!record)
        return;
    QTableWidget* table = TableOf(kind);
    const CDeviceRecord& r = *record;
    // Read once, so that the login button and the state cell of this row agree even if the handle
    // changes while the row is being built.
    const bool loggedIn = r.LoginHandle.load() != 0;
    // Rows are built with the signals held, so the header box follows once, below.
    const bool blocked = table->blockSignals(true);
    table->insertRow(pos);

    // These stay null where a table has no such button: both for Ali rows, the config button also
    // for Dana rows. The items below then store 0.
    QPushButton* btnLogin = nullptr;
    QPushButton* btnConfig = nullptr;
    QWidget* cell = nullptr;
    if (kind != RowKind::Ali) {
        cell = new QWidget(table);
        cell->setObjectName(QStringLiteral("operationCell"));
        auto* layout = new QHBoxLayout(cell);
        layout->setSpacing(10);
        layout->setContentsMargins(0, 0, 0, 0);
        QPushButton* btnModify = RowToolButton(cell, "btnModify", QStringLiteral("Device.Modify"));
        layout->addWidget(btnModify);
        if (kind == RowKind::All) {
            btnConfig = RowToolButton(cell, "btnConfig", QStringLiteral("Device.Go to device config"));
            btnConfig->setEnabled(devicerules::ConfigEnabled(r));
            // Without this right the button is hidden but still exists, so later updates can find
            // and enable it without showing it. The right is checked only here, so a changed right
            // appears when the row is built again.
            if (!(CAppContext::GetInstance()->m_Rights.m_nMenuRight & 0x40))
                btnConfig->hide();
            layout->addWidget(btnConfig);
        }
        btnLogin = RowToolButton(cell, "btnLogin", QStringLiteral("Device.Login"));
        // The checked state stands for a logged-in device. A click flips it by itself, and
        // btnLogInOrOut_click turns it back.
        btnLogin->setCheckable(true);
        SetLoginButton(btnLogin, loggedIn);
        layout->addWidget(btnLogin);
        QPushButton* btnDelete = RowToolButton(cell, "btndelete", QStringLiteral("Device.Delete"));
        layout->addWidget(btnDelete);
        layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        // The slots get no row number, because rows move when others are removed or sorted; each
        // slot finds its row from the button that sent the signal.
        connect(btnModify, &QPushButton::clicked, this, &CDevicesWidget::btnModify_click);
        if (btnConfig)
            connect(btnConfig, &QPushButton::clicked, this, &CDevicesWidget::btnConfig_click);
        connect(btnDelete, &QPushButton::clicked, this, &CDevicesWidget::btnDelete_click);
        connect(btnLogin, &QPushButton::clicked, this, &CDevicesWidget::btnLogInOrOut_click);
    }

    auto* number = CentredItem(new QTableWidgetItem(QString::number(pos + 1)));
    // Setting a check state is what makes the box appear in the cell, so the cloud tables, which
    // have no delete by check mark, show none.
    if (kind == RowKind::All)
        number->setCheckState(Qt::Unchecked);
    // The button's address is kept as a number. The code of this page does not read it back but
    // looks buttons up by name with RowButton.
    number->setData(kIdRole, QVariant::fromValue<qint64>(reinterpret_cast<quintptr>(btnLogin)));
    table->setItem(pos, 0, number);

    auto* name = CentredItem(new QTableWidgetItem(NameText(r)));
    // This id makes the row findable: FindRow and RowDeviceId read it from column 1, and a row
    // without it cannot be matched to a device.
    name->setData(kIdRole, QVariant::fromValue<qint64>(r.ID));
    table->setItem(pos, 1, name);
    table->setItem(pos, 2, CentredItem(new CIPTableWidgetItem(QString::fromStdString(r.AdressText()))));
    table->setItem(pos, 3, CentredItem(new QTableWidgetItem(ModelText(r.DevFac))));
    table->setItem(pos, 4, CentredItem(new QTableWidgetItem(TranslateText(devicerules::KindKey(r.DevType)))));
    table->setItem(pos, 5, CentredItem(new QTableWidgetItem(QString::number(r.Port))));
    table->setItem(pos, 6, CentredItem(new QTableWidgetItem(FieldText(r.MAC, sizeof r.MAC))));
    auto* group = CentredItem(new QTableWidgetItem(groupName));
    group->setData(kIdRole, QVariant::fromValue<qint64>(r.OrgID));
    table->setItem(pos, 7, group);
    // A text its column cuts ("Unknown ..." for "Unknown model") shows whole as the cell's tool
    // tip, as the device trees show their items' texts (the state cell's in SetStateCell).
    for (int c = 1; c <= 7; ++c)
        table->item(pos, c)->setToolTip(table->item(pos, c)->text());

    // The first table has its own rule for the state. Cloud rows use CloudState, with false as the
    // last argument for a new row and true when slot_UpdateDevice refreshes one.
    const devicerules::StateCell state = kind == RowKind::All
                                             ? devicerules::AllDeviceState(r.Status.load(), loggedIn)
                                             : devicerules::CloudState(r.Status.load(), loggedIn, false);
    auto* stateItem = CentredItem(new QTableWidgetItem());
    stateItem->setData(kConfigRole, QVariant::fromValue<qint64>(reinterpret_cast<quintptr>(btnConfig)));
    // The item has to be in the table before the next call, because SetStateCell looks it up there
    // and does nothing when the cell is empty.
    table->setItem(pos, 8, stateItem);
    SetStateCell(table, pos, state.key, state.frame);
    if (cell)
        table->setCellWidget(pos, 9, cell);
    // Puts back the earlier setting instead of plain false, so a caller that holds the table's
    // signals itself keeps them held.
    table->blockSignals(blocked);
}

void CDevicesWidget::SetStateCell(QTableWidget* table, int row, const QString& key, int frame)
{
    QTableWidgetItem* item = table->item(row, 8);
    if (!item)
        return;
    item->setText(TranslateText(key));
    // A state such as "Offline (network error)" beside its mark is wider than its column even at
    // the largest window: it shows whole as its tip, as the other cells' texts do.
    item->setToolTip(item->text());
    item->setIcon(QIcon(CAppContext::CutPixmapH(SkinPath(QStringLiteral("/Devices/OnlineState.png")), 2, frame)));
    // The frame shown, for whoever reads the row without pixels.
    item->setData(Qt::UserRole, frame);
}

// Accepts null so that callers can pass the result of RowButton directly. setChecked does not emit
// clicked, so showing a new state here never starts a login or logout.
void CDevicesWidget::SetLoginButton(QPushButton* button, bool loggedIn)
{
    if (!button)
        return;
    button->setChecked(loggedIn);
    button->setToolTip(TranslateText(loggedIn ? QStringLiteral("Device.LogOut") : QStringLiteral("Device.Login")));
}

// Returns 0 when the row has no item in column 1; only the ok flag tells this apart from a stored
// 0, so callers must test the flag.
int CDevicesWidget::RowDeviceId(const QTableWidget* table, int row, bool* ok)
{
    const QTableWidgetItem* item = table->item(row, 1);
    if (ok)
        *ok = item != nullptr;
    return item ? static_cast<int>(item->data(kIdRole).toLongLong()) : 0;
}

// The row's own buttons, looked up in its operation cell (the cell and its buttons live and
// die with the row, so nothing stale is reached).
QPushButton* CDevicesWidget::RowButton(const QTableWidget* table, int row, const char* name)
{
    QWidget* cell = table->cellWidget(row, 9);
    return cell ? cell->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
}

// Scans from the top and returns the first row with this id, or -1 if there is none. The result
// holds only until rows are next added, removed or sorted.
int CDevicesWidget::FindRow(const QTableWidget* table, int devId)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, 1);
        if (item && item->data(kIdRole).toLongLong() == devId)
            return r;
    }
    return -1;
}

int CDevicesWidget::FindAllDeviceRow(int devId) const { return FindRow(ui.tableAll, devId); }
int CDevicesWidget::FindDanaDeviceRow(int devId) const { return FindRow(ui.tableDana, devId); }
int CDevicesWidget::FindAliDeviceRow(int devId) const { return FindRow(ui.tableAli, devId); }

// Finds the row whose operation cell is the parent of the button that was clicked. It works only
// inside a slot called by a signal, as it depends on sender(). The row also becomes the selected
// one; on false the two outputs are left untouched.
bool CDevicesWidget::SenderRow(QTableWidget** table, int* row)
{
    auto* button = qobject_cast<QWidget*>(sender());
    QWidget* cell = button ? button->parentWidget() : nullptr;
    if (!cell)
        return false;
    for (QTableWidget* t : {static_cast<QTableWidget*>(ui.tableAll), static_cast<QTableWidget*>(ui.tableDana),
                            static_cast<QTableWidget*>(ui.tableAli)}) {
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->cellWidget(r, 9) == cell) {
                t->selectRow(r);
                *table = t;
                *row = r;
                return true;
            }
        }
    }
    return false;
}

// ---- Device signals -----------------------------------------------------------------------------

void CDevicesWidget::slot_UpdateDevice(int devId)
{
    // Writes a record's present values over every row that shows it, in all three tables. If the
    // record is gone, the rows stay as they are and only the online count is renewed.
    DevRef dev(devId);
    if (dev) {
        const CDeviceRecord& r = *dev.get();
        const bool loggedIn = r.LoginHandle.load() != 0;
        bool found = false;
        const QString group = OrgName(r.OrgID, &found);
        for (QTableWidget* t : {static_cast<QTableWidget*>(ui.tableAll), static_cast<QTableWidget*>(ui.tableDana),
                                static_cast<QTableWidget*>(ui.tableAli)}) {
            const bool all = t == ui.tableAll;
            // The loop ends at the first row with no item in column 1, which also guards the
            // lookup in the next line from a null item.
            for (int row = 0; row < t->rowCount() && t->item(row, 1); ++row) {
                if (t->item(row, 1)->data(kIdRole).toLongLong() != devId)
                    continue;
                const devicerules::StateCell state = all ? devicerules::AllDeviceState(r.Status.load(), loggedIn)
                                                         : devicerules::CloudState(r.Status.load(), loggedIn, true);
                // Entry c - 1 belongs to column c, so texts[1], the address, goes to column 2. The
                // order has to match InsertRow.
                const QString texts[7] = {NameText(r), QString::fromStdString(r.AdressText()), ModelText(r.DevFac),
                                          TranslateText(devicerules::KindKey(r.DevType)), QString::number(r.Port),
                                          FieldText(r.MAC, sizeof r.MAC), group};
                for (int c = 1; c <= 7; ++c) {
                    if (QTableWidgetItem* item = t->item(row, c)) {
                        // In the first table each changed text emits cellChanged, but
                        // slot_setHeardCheck returns at once for any column other than 0, so the
                        // header box is not worked out again here.
                        item->setText(texts[c - 1]);
                        item->setToolTip(texts[c - 1]);
                    }
                }
                SetStateCell(t, row, state.key, state.frame);
                if (QPushButton* config = RowButton(t, row, "btnConfig"))
                    config->setEnabled(devicerules::ConfigEnabled(r));
                SetLoginButton(RowButton(t, row, "btnLogin"), loggedIn);
            }
        }
    }
    WriteCounters(false, true);
}

// Marks a device as online in the first table that has it, searched in the order all, Dana, Ali.
// The row is set from the signal alone, without reading the record; an id that no table shows is
// ignored.
void CDevicesWidget::slot_LonginDevice(int devId)
{
    QTableWidget* table = ui.tableAll;
    int row = FindAllDeviceRow(devId);
    if (row < 0) {
        table = ui.tableDana;
        row = FindDanaDeviceRow(devId);
    }
    if (row < 0) {
        table = ui.tableAli;
        row = FindAliDeviceRow(devId);
    }
    if (row < 0)
        return;
    // Only rows of the first table have this button, so for the cloud tables the lookup gives null
    // and the step is skipped.
    if (QPushButton* config = RowButton(table, row, "btnConfig"))
        config->setEnabled(true);
    SetStateCell(table, row, QStringLiteral("Device.Online"), devicerules::kFrameOnline);
    SetLoginButton(RowButton(table, row, "btnLogin"), true);
    // The online counter covers the first table only, so a login in a cloud table cannot change
    // it.
    if (table == ui.tableAll)
        WriteCounters(false, true);
}

// The counterpart of slot_LonginDevice, with the same search order; it disables the config button
// and shows the offline state. The second argument of the signal is not used.
void CDevicesWidget::slot_LongoutDevice(int devId, int)
{
    QTableWidget* table = ui.tableAll;
    int row = FindAllDeviceRow(devId);
    if (row < 0) {
        table = ui.tableDana;
        row = FindDanaDeviceRow(devId);
    }
    if (row < 0) {
        table = ui.tableAli;
        row = FindAliDeviceRow(devId);
    }
    if (row < 0)
        return;
    if (QPushButton* config = RowButton(table, row, "btnConfig"))
        config->setEnabled(false);
    SetStateCell(table, row, QStringLiteral("Device.Offline"), devicerules::kFrameOffline);
    SetLoginButton(RowButton(table, row, "btnLogin"), false);
    if (table == ui.tableAll)
        WriteCounters(false, true);
}

void CDevicesWidget::slot_AddDevice(int devId)
{
    {
        // The inner block gives the record back before the table is laid out and counted. A device
        // that is unknown or whose group is unknown adds no row. No search for an existing row is
        // made, so each signal adds one.
        DevRef dev(devId);
        bool found = false;
        const QString group = dev ? OrgName(dev->OrgID, &found) : QString();
        if (dev && found) {
            if (dev->bIp == 9)
                InsertOneDanaDeviceInfo(ui.tableDana->rowCount(), dev.get(), group);
            else if (dev->bIp == 16)
                InsertOneAliDeviceInfo(ui.tableAli->rowCount(), dev.get(), group);
            else
                InsertOneDeviceInfo(ui.tableAll->rowCount(), dev.get(), group);
        }
    }
    RelayoutRows(ui.tableAll);
    WriteCounters(true, false);
}

// While the record still exists, its bIp names the one table to search. The second argument of the
// signal is not used.
void CDevicesWidget::slot_DelDevice(int devId, int)
{
    DevRef dev(devId);
    if (dev) {
        QTableWidget* table = dev->bIp == 9 ? ui.tableDana : dev->bIp == 16 ? ui.tableAli : ui.tableAll;
        const int row = FindRow(table, devId);
        if (row >= 0)
            table->removeRow(row);
    } else {
        // The record is already gone (a removal announced after the store dropped it): the
        // row is found by its id alone.
        for (QTableWidget* t : {static_cast<QTableWidget*>(ui.tableAll), static_cast<QTableWidget*>(ui.tableDana),
                                static_cast<QTableWidget*>(ui.tableAli)}) {
            const int row = FindRow(t, devId);
            if (row >= 0)
                t->removeRow(row);
        }
    }
    WriteCounters(true, true);
    // Removing a row emits no cellChanged, so the header box has to be worked out by hand. With
    // one checked and one unchecked row the box is mixed; once the unchecked one is gone it must
    // show all checked.
    slot_setHeardCheck(0, 0);
}

// A full rebuild, because the group's name stands in each row of its devices.
void CDevicesWidget::slot_EditGroupOrg(int) { updateLocalTableWidgetinfo(); }

// Enables the refresh button again after btnUpStatus_click has disabled it; a value of 0 leaves it
// as it is.
void CDevicesWidget::slot_DevStutasResult(int value)
{
    if (value != 0)
        ui.btnUpStatus->setEnabled(true);
}

// ---- Tool bar and row buttons -------------------------------------------------------------------

void CDevicesWidget::btnAutoSearch_click()
{
    // show() returns at once, unlike exec(), so the dialog must live on the heap; this page owns
    // it as its parent. Being modal, it still blocks the windows behind it.
    auto* dlg = new CDeviceSearchDialog(this);
    dlg->resize(717, 455);
    dlg->setModal(true);
    dlg->show();
}

void CDevicesWidget::btnAdd_click()
{
    // The null record makes this the dialog for a new device, where btnModify_click passes an
    // existing one. No row is added here; that happens in slot_AddDevice.
    CDeviceAddDialog dlg(nullptr);
    dlg.Init(0, nullptr);
    dlg.resize(468, 387);
    RunDialog(dlg);
}

void CDevicesWidget::btnModify_click()
{
    QTableWidget* table = nullptr;
    int row = -1;
    if (!SenderRow(&table, &row))
        return;
    bool ok = false;
    // SenderRow has just selected the clicked row, so the current row is normally that same row;
    // the found index serves when the table has no current row.
    const int id = RowDeviceId(table, table->currentRow() >= 0 ? table->currentRow() : row, &ok);
    if (!ok)
        return;
    // The reference is held until after the dialog has closed, so the record passed to Init stays
    // valid all the time the user is editing.
    DevRef dev(id);
    if (!dev)
        return;
    CDeviceAddDialog dlg(nullptr);
    dlg.resize(468, 387);
    dlg.Init(0, dev.get());
    RunDialog(dlg);
}

void CDevicesWidget::btnDelete_click()
{
    QTableWidget* table = nullptr;
    int row = -1;
    if (!SenderRow(&table, &row))
        return;
    if (Ask(this, TranslateText(QStringLiteral("Device.Are you sure to delete the device?"))) != 1)
        return;
    // The question ran an event loop: the row may have moved or gone meanwhile.
    auto* button = qobject_cast<QWidget*>(sender());
    // The cell widget is looked for again instead of trusting the old index. If its row has gone
    // while the question was open, the loop finds nothing and nothing is deleted.
    if (table == ui.tableAll) {
        for (int r = 0; r < table->rowCount(); ++r) {
            if (button && table->cellWidget(r, 9) == button->parentWidget()) {
                DeleteRow(r);
                return;
            }
        }
        return;
    }
    bool ok = false;
    const int id = RowDeviceId(table, row, &ok);
    if (!ok)
        return;
    DevRef dev(id);
    if (!dev)
        return;
    Inner_Msg_t m = Inner_Msg_t::Make(213, MSG_NOTIFY);
    m.SetText(MsgOff::Text1, dev->AdressText().c_str());
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&m);
}

// Deletes the device of one row of the first table. The row itself stays until slot_DelDevice or a
// rebuild takes it away, so a caller must not expect the row count to fall at once.
void CDevicesWidget::DeleteRow(int row)
{
    bool ok = false;
    const int id = RowDeviceId(ui.tableAll, row, &ok);
    if (!ok)
        return;
    DevRef dev(id);
    if (!dev)
        return;
    // The log text is made from the record, so it has to be built before the deletion.
    const Inner_Msg_t log = devicerules::OperatorLogMsg(devicerules::DeleteLogText(*dev.get()),
                                                         static_cast<uint32_t>(std::time(nullptr)));
    CAppContext::GetInstance()->PostMailboxMsg(log);
    // The deletion works on a separate copy and not on the record shared through the store.
    CDeviceRecord copy;
    copy.Assign(*dev.get());
    DeviceMainOps()->DelDevice(copy);
}

// Switches this page's link to the removal signal. The unique connection means that switching it
// on twice cannot make slot_DelDevice run twice for one signal.
void CDevicesWidget::ConnectDelDevice(bool on)
{
    FatherTabWidget* w = FatherTabWidget::MainWindow();
    if (!w)
        return;
    if (on)
        connect(w, &FatherTabWidget::sig_DelDevice, this, &CDevicesWidget::slot_DelDevice, Qt::UniqueConnection);
    else
        disconnect(w, &FatherTabWidget::sig_DelDevice, this, &CDevicesWidget::slot_DelDevice);
}

void CDevicesWidget::btnCheckDelete_click()
{
    // The question comes before the rows are gathered, so the check marks that count are those in
    // place after the user has answered.
    if (Ask(this, TranslateText(QStringLiteral("Device.Are you sure to delete the device?"))) != 1)
        return;
    QList<int> rows;
    // Collected from the bottom up, because each deletion may remove its row at once. Checked rows
    // 2, 5 and 7 give 7, 5, 2: removing row 7 leaves 5 and 2 in place, while removing 2 first
    // would make 5 point to the former row 6.
    for (int r = ui.tableAll->rowCount() - 1; r >= 0; --r) {
        QTableWidgetItem* check = ui.tableAll->item(r, 0);
        if (check && ui.tableAll->item(r, 1) && check->checkState() == Qt::Checked)
            rows << r;
    }
    // From 11 rows on, the slot is disconnected, so the table is not changed, counted and scanned
    // once for each device but rebuilt a single time at the end. Ten rows still go one by one
    // through slot_DelDevice.
    const bool many = rows.size() > 10;
    if (many)
        ConnectDelDevice(false);
    for (int r : rows)
        DeleteRow(r);
    // The table is rebuilt while the link is still off and then connected again; without the
    // reconnection, later removals would no longer reach the page.
    if (many) {
        updateLocalTableWidgetinfo();
        WriteCounters(false, true);
        ConnectDelDevice(true);
    }
}

void CDevicesWidget::btnLogInOrOut_click()
{
    QTableWidget* table = nullptr;
    int row = -1;
    if (!SenderRow(&table, &row))
        return;
    auto* button = qobject_cast<QPushButton*>(sender());
    // The click flipped the button already; it keeps showing the real state until the result.
    if (button)
        button->setChecked(!button->isChecked());
    bool ok = false;
    const int id = RowDeviceId(table, row, &ok);
    if (!ok)
        return;
    // After the flip back, checked again means logged in. For a logged-in device the click turned
    // the button off, the line above turned it on, and so this branch logs out. The button changes
    // for good in slot_LonginDevice or slot_LongoutDevice.
    if (button && button->isChecked())
        CMonitorHandle::GetInstance()->LogoutDevice(id);
    else
        CMonitorHandle::GetInstance()->LoginDevice(id);
}

void CDevicesWidget::btnShare_click()
{
    QTableWidget* table = nullptr;
    int row = -1;
    if (!SenderRow(&table, &row))
        return;
    bool ok = false;
    const int id = RowDeviceId(table, row, &ok);
    if (!ok)
        return;
    DevRef dev(id);
    if (!dev)
        return;
    // The account to share with is a setting; without one nothing is sent.
    QSettings ini(CAppContext::GetInstance()->m_Settings.ConfigFilePath(), QSettings::IniFormat);
    // QSettings needs the codec before the first value is read, or an account with characters
    // outside ASCII would be decoded wrongly.
    ini.setIniCodec("UTF-8");
    const QString account = ini.value(QStringLiteral("Device/ShareAccount")).toString();
    const QByteArray utf8 = account.toUtf8();
    // The limit is in UTF-8 bytes, not characters: 100 characters of three bytes each make 300
    // bytes and are turned down, while 85 of them make 255 and pass.
    if (utf8.isEmpty() || utf8.size() > 255)
        return;
    Inner_Msg_t m = Inner_Msg_t::Make(215, MSG_NOTIFY);
    m.SetText(MsgOff::Text1, dev->AdressText().c_str());
    m.SetText(MsgOff::Text2, utf8.constData());
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&m);
}

void CDevicesWidget::btnImport_click() { RunDeviceImport(this); }

void CDevicesWidget::btnBackup_click() { RunDeviceExport(this); }

void CDevicesWidget::btnUpStatus_click()
{
    // The button is disabled after the request and stays so until slot_DevStutasResult gets a
    // value other than 0.
    CMonitorHandle::GetInstance()->RefreshCloudDevState(false);
    ui.btnUpStatus->setEnabled(false);
}

void CDevicesWidget::btnConfig_click()
{
    QTableWidget* table = nullptr;
    int row = -1;
    if (!SenderRow(&table, &row))
        return;
    bool ok = false;
    const int id = RowDeviceId(table, row, &ok);
    if (!ok)
        return;
    DevRef dev(id);
    if (!dev)
        return;
    // The wait cursor covers the whole call and is set back right after it; the early returns all
    // lie above this line, so none of them can leave it on.
    setCursor(Qt::WaitCursor);
    // Devices with DevFac 12 are configured by id through the configure handle, all others by
    // record; the reference held above keeps that record valid during the call.
    if (dev->DevFac == 12)
        CConfigureHandle::GetInstance()->GetDevConfig(id, 0, 0, nullptr, nullptr, 0);
    else
        DeviceMainOps()->ShowRemoteConfigure(dev.get());
    setCursor(Qt::ArrowCursor);
}

// ---- Header check box ---------------------------------------------------------------------------

void CDevicesWidget::slot_HeardCheck(bool checked)
{
    // Copies the header's state to each row. Every box that really changes emits cellChanged,
    // which leads back to slot_setHeardCheck: with three unchecked rows the header becomes mixed
    // after the first and fully checked after the third.
    for (int r = 0; r < ui.tableAll->rowCount(); ++r) {
        if (QTableWidgetItem* item = ui.tableAll->item(r, 0))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Works out the header box from all rows of the first table. The row argument is ignored, which
// lets slot_DelDevice call it with 0, 0 even when the table is empty.
void CDevicesWidget::slot_setHeardCheck(int, int column)
{
    if (column != 0)
        return;
    bool anyChecked = false, anyUnchecked = false;
    for (int r = 0; r < ui.tableAll->rowCount(); ++r) {
        QTableWidgetItem* item = ui.tableAll->item(r, 0);
        if (!item)
            continue;
        if (item->checkState() == Qt::Checked)
            anyChecked = true;
        else
            anyUnchecked = true;
    }
    // 0 means none checked, 1 mixed and 2 all checked. One checked row out of three gives 1; an
    // empty table sets neither flag and gives 0.
    m_pHeaderView->setChecked(anyChecked && anyUnchecked ? 1 : anyChecked ? 2 : 0);
}

// ---- Cloud tabs ---------------------------------------------------------------------------------

void CDevicesWidget::slot_LoginSuccess()
{
    // Shows the table in place of the login panel, then rebuilds all lists so that the account's
    // devices in the store appear. The flag is set before the rebuild.
    ui.danaSwnd->setCurrentIndex(1);
    CAppContext::GetInstance()->m_UiState.m_byCloudLoginDone = 1;
    updateLocalTableWidgetinfo();
}

void CDevicesWidget::slot_LoginAliSuccess()
{
    // Does the same for the Ali tab, but sets no flag in the shared UI state.
    ui.AliSwnd->setCurrentIndex(1);
    updateLocalTableWidgetinfo();
}

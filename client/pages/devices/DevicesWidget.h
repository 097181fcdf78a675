#pragma once
// The device list page (tab type 12): every stored local device in the All Device table with its
// model, kind, group and online state and a row of buttons (modify, configuration, log in or
// out, delete); the tool bar (LAN search, add, delete of the checked rows, import, export); the
// Danale and Ali Cloud tabs with their account login panels and, after a login, their devices.
// Rows keep their device id in column 1 (role 5) and are found by walking the rows for it.
// GUI thread only; the main window's device signals keep the rows current.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QResizeEvent;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class CCheckBoxHeaderView;
class CDeviceAddDialog;
class CDeviceRecord;
class CLoginAli;
class CLogindanale;
class CPortTable;

// The page's form (object names as the page's style sheet and tests address them).
struct CDevicesWidgetClass
{
    QWidget* centralWidget = nullptr;
    QPushButton* btnAutoSearch = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnBackup = nullptr;
    QPushButton* btnUpStatus = nullptr;
    QLabel* AllCDevices = nullptr;
    QLabel* numAllCDevices = nullptr;
    QLabel* OnlineCDevices = nullptr;
    QLabel* numOnlineCDevices = nullptr;
    QWidget* tabwidget = nullptr;
    QTabWidget* widgetDevice = nullptr;
    QWidget* AllDevice = nullptr;
    QWidget* EncodeDevice = nullptr;
    QWidget* tab = nullptr;
    QWidget* tab_2 = nullptr;
    CPortTable* tableAll = nullptr;
    CPortTable* tableEncode = nullptr;
    QStackedWidget* danaSwnd = nullptr;
    CLogindanale* LoginDanale = nullptr;
    CPortTable* tableDana = nullptr;
    QStackedWidget* AliSwnd = nullptr;
    CLoginAli* LoginAli = nullptr;
    CPortTable* tableAli = nullptr;

    void setupUi(QWidget* page);
};

class CDevicesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CDevicesWidget(QWidget* parent = nullptr);
    ~CDevicesWidget() override;

    // Online devices of the All Device table (state 11 or 12 in the store).
    int CountOnlineDevices();

    void AdjustColumnWidths();
    void ClearDeviceTables();
    // Appends the devices of an organization and, depth first, of its sub-organizations to the
    // All Device table; pos comes back past the last added row.
    void FillOrgDevices(int& pos, int orgId);
    void InsertOneDeviceInfo(int pos, CDeviceRecord* record, const QString& groupName);
    void InsertOneDanaDeviceInfo(int pos, CDeviceRecord* record, const QString& groupName);
    void InsertOneAliDeviceInfo(int pos, CDeviceRecord* record, const QString& groupName);
    int FindAllDeviceRow(int devId) const;
    int FindDanaDeviceRow(int devId) const;
    int FindAliDeviceRow(int devId) const;

    const CDevicesWidgetClass& Form() const { return ui; }

    // How the page asks a question (1 for OK) and runs a dialog; tests replace them. Null
    // restores the message box and the modal run.
    using AskHook = std::function<int(QWidget* parent, const QString& text)>;
    using RunDialogHook = std::function<void(CDeviceAddDialog& dialog)>;
    static void SetAskHook(AskHook hook);
    static void SetRunDialogHook(RunDialogHook hook);

public slots:
    void updateLocalTableWidgetinfo();
    void btnAutoSearch_click();
    void btnAdd_click();
    void btnDelete_click();
    void btnLogInOrOut_click();
    void btnShare_click();
    void btnCheckDelete_click();
    void btnImport_click();
    void btnBackup_click();
    void btnUpStatus_click();
    void slot_HeardCheck(bool checked);
    void DeleteRow(int row);
    void btnModify_click();
    void btnConfig_click();
    void slot_setHeardCheck(int row, int column);
    void slot_UpdateDevice(int devId);
    void slot_LonginDevice(int devId);
    void slot_LongoutDevice(int devId, int orgId);
    void slot_EditGroupOrg(int orgId);
    void slot_LoginSuccess();
    void slot_AddDevice(int devId);
    void slot_DelDevice(int devId, int orgId);
    void slot_DevStutasResult(int value);
    void slot_LoginAliSuccess();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class RowKind { All, Dana, Ali };
    void InsertRow(RowKind kind, int pos, CDeviceRecord* record, const QString& groupName);
    QTableWidget* TableOf(RowKind kind) const;
    static int FindRow(const QTableWidget* table, int devId);
    // The table and row of the row button that sent the current signal; false when none.
    bool SenderRow(QTableWidget** table, int* row);
    static int RowDeviceId(const QTableWidget* table, int row, bool* ok = nullptr);
    static QPushButton* RowButton(const QTableWidget* table, int row, const char* name);
    void SetStateCell(QTableWidget* table, int row, const QString& key, int frame);
    void SetLoginButton(QPushButton* button, bool loggedIn);
    void RelayoutRows(QTableWidget* table);
    void WriteCounters(bool all, bool online);
    QString SkinPath(const QString& picture) const;
    QString ModelText(int devFac) const;
    static QString NameText(const CDeviceRecord& record);
    void ConnectDelDevice(bool connect);

    CDevicesWidgetClass ui;
    long m_lCurOrgID = 0;
    CCheckBoxHeaderView* m_pHeaderView = nullptr;
};

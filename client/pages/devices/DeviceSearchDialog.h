#pragma once
// LAN device search: posts the search request to the logic layer, counts the adapters' answers
// (the main window's sig_searchResult), lists the found devices that are not stored yet, one row
// per address, and adds the ticked ones with one set of login settings. Modify changes the
// network settings of a found device over the LAN. GUI thread; Refresh's worker only clears the
// store's results and posts the request.

#include <QString>

#include <vector>

#include "adapters/common/ZelkApi.h"
#include "core/MyThread.h"
#include "logic/ConfigRecords.h"
#include "widgets/TitleDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QResizeEvent;
class CCheckBoxHeaderView;
class CIPLineEdit;
class CPortTable;
class CWaitingDialog;

class CDeviceSearchDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceSearchDialog(QWidget* parent = nullptr);
    ~CDeviceSearchDialog() override;

    // Collected rows of one add; the rest wait for the next press.
    static constexpr int kMaxAddRows = 499;

    // Translation key of a device class.
    static QString DeviceClassKey(int devType);
    // The adapter kind a search asks for, the answers it expects and has had.
    int SearchKind() const { return m_nSearchKind; }
    int ExpectedAnswers() const { return m_nExpected; }
    int ReceivedAnswers() const { return m_nReceived; }
    CWaitingDialog* Waiting() const { return m_pWaiting; }
    CCheckBoxHeaderView* Header() const { return m_pHeader; }

    void StartSearch();
    void ReadSearchChoices();
    void ClearResultTable();
    void ShowSearchResults(int kind);
    void AppendSearchResults(int kind);
    // Returns the number of devices stored.
    int AddCheckedDevices();
    static int SearchThreadProc(void* user);

    QComboBox* cmbDeviceModel = nullptr;
    QComboBox* cmbNetWork = nullptr;
    QLabel* labDeviceModel = nullptr;
    QLabel* labNetWork = nullptr;
    QLabel* labSegment = nullptr;
    QLabel* label_2 = nullptr;
    CIPLineEdit* lineIPstart = nullptr;
    CIPLineEdit* lineIPend = nullptr;
    QPushButton* btnSerch = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnModify = nullptr;
    QLabel* labNumber = nullptr;
    QLabel* labnum = nullptr;
    CPortTable* tableAuto = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnSerch_click();
    void btnRefresh_click();
    void btnModify_click();
    void btnAdd_click();
    void btnCancel_click();
    void slot_searchResult(int result, int count, int kind);
    void slot_setHeardCheck(int row, int column);
    void slot_ChangeDevInfoResult(int result, LOGININFO login, KX_NET_CONFIGURE cfg);
    void slot_ChangeOverNetDevInfoResult(int result, LOGININFO login, KX_CONFIG_NET_COMMON cfg);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void SetIdle();
    void PostSearchRequest();
    void SetRowAddress(int row, const char* oldAddress, const QString& newAddress);

    CWaitingDialog* m_pWaiting = nullptr;
    CCheckBoxHeaderView* m_pHeader = nullptr;
    int m_nExpected = 0;
    int m_nReceived = 0;
    int m_nSearchKind = 16;
    CMyThread m_worker;
};

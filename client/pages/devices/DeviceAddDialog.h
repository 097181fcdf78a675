#pragma once
// The add and edit dialog of one device. Add mode builds a record from the form and hands it to
// the main window's AddDevice; edit mode changes name, user name and password of a stored device
// through UpdateDevice. Passwords are stored enciphered (prefix: the device's user name); edit mode
// shows an empty password field and keeps the stored password unless one is typed. A Danale cloud
// device (method 9) is not stored here: the cloud account is asked to add or rename it.
// GUI thread only.

#include "widgets/TitleDialog.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class CDeviceRecord;

// Fills the combo with the organization and, depth first, every organization below it (text its
// name, data its id); empties it first when asked. An unknown organization adds nothing.
void FillGroupCombo(int orgId, QComboBox* combo, bool clear);

class CDeviceAddDialog : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceAddDialog(QWidget* parent = nullptr);
    ~CDeviceAddDialog() override;

    // Once before the dialog runs: fills the groups below rootOrgId and chooses add mode (no
    // device) or edit mode (a copy of the device is kept; the caller keeps its reference).
    void Init(int rootOrgId, CDeviceRecord* device);

    // Hides every hint, then shows the chosen one: 1 name, 2 address, 3 port, 4 user name.
    void ShowFieldHint(int which);
    // Empties name and address, selects the first group and puts the [Device] settings into
    // port, user name and password.
    void ResetForNext();

    bool IsAddMode() const { return m_nMode == 1; }

    // Longest name and user name (UTF-8 bytes) and address the record holds with its terminator.
    static constexpr int kMaxNameBytes = 63;
    static constexpr int kMaxAddressBytes = 255;

    // Form (object names as the tests address them).
    QLabel* labDeviceName = nullptr;
    QLineEdit* lineDeviceName = nullptr;
    QLabel* labHintDName = nullptr;
    QLabel* labModel = nullptr;
    QComboBox* cmbModel = nullptr;
    QLabel* labMethodAdd = nullptr;
    QComboBox* cmbMethod = nullptr;
    QLabel* labType = nullptr;
    QComboBox* cmbType = nullptr;
    QLabel* labMode = nullptr;
    QComboBox* cmbMode = nullptr;
    QLabel* labIPDomain = nullptr;
    QLineEdit* lineIPDomain = nullptr;
    QLabel* labHintIPName = nullptr;
    QLabel* labPort = nullptr;
    QLineEdit* linePort = nullptr;
    QLabel* labHintPort = nullptr;
    QLabel* labGroup = nullptr;
    QComboBox* cmbGroup = nullptr;
    QLabel* labUserName = nullptr;
    QLineEdit* lineUserName = nullptr;
    QLabel* labHintUName = nullptr;
    QLabel* labPassword = nullptr;
    QLineEdit* linePassword = nullptr;
    QPushButton* btnSaveContinue = nullptr;
    QPushButton* btnadd = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void slo_AddDevice();
    void btnCancel_click();
    void slo_cmbMethod_changed(int index);
    void slo_cmbModel_changed(int index);
    void slo_cmbType_changed(int index);

private:
    void BuildForm();
    void FillMethods(int modelKind);
    void SetAddressLabel(int method);
    void Refuse(QLabel* hint, const QString& key, int which);
    static int CurrentData(const QComboBox* combo, bool* has = nullptr);
    static void SelectByData(QComboBox* combo, qint64 value);

    int m_nMode = 1;
    CDeviceRecord* m_pDevice = nullptr;
    int m_nRootOrg = 0;
};

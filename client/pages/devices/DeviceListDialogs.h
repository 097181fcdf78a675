#pragma once
// The export and import dialogs of the device list page, and the two page operations that run
// them: RunDeviceExport writes every stored device into a device list file, RunDeviceImport
// reads one back (Local tab) or asks the logic layer to import a cloud account's devices (P2P
// tab). A file that cannot be read leaves the store as it was.

#include "widgets/TitleDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class CFileLineEdit;

class CDeviceExport : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceExport(QWidget* parent = nullptr);

    // The save dialog of the file button; tests replace it (arguments as QFileDialog's).
    using SaveDialogFunc = QString (*)(QWidget*, const QString&, const QString&, const QString&);
    static void SetSaveDialog(SaveDialogFunc func);

    QTabWidget* tabDeviceExport = nullptr;
    QLabel* labLocalPath = nullptr;
    QLineEdit* lineLocalPath = nullptr;
    QPushButton* butFile = nullptr;
    QPushButton* btnBackup = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void butFile_click();
    void btnCancel_click();
    void btnBackup_click();
};

class CDeviceImport : public CTitleDialog
{
    Q_OBJECT
public:
    explicit CDeviceImport(QWidget* parent = nullptr);

    QTabWidget* tabDeviceImport = nullptr;
    QLabel* labLocalPath = nullptr;
    CFileLineEdit* lineLocalPath = nullptr;
    QLabel* labUserName = nullptr;
    QLineEdit* lineUserName = nullptr;
    QLabel* labPassword = nullptr;
    QLineEdit* linePassword = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnImport_click();
    void btnCancel_click();
};

class CDevicesWidget;

// Export: true when a file was written (the operator saw the success message).
bool RunDeviceExport(QWidget* parent);
// Import: the number of devices stored from the file; 0 for the P2P tab, a cancel or a failure.
int RunDeviceImport(CDevicesWidget* page);

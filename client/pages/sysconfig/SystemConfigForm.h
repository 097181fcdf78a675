/*
 * Holds raw pointers to the parts of one dialog, so that the dialog can reach them by member name.
 * The pointers start out null; setupUi creates the objects beneath the given root, stores their
 * addresses and finishes with retranslateUi. The objects belong to Qt's parent tree and to the
 * layouts, not to this class, so destroying the form object frees none of them. Once the root is
 * gone the pointers dangle and must not be used.
 */
#pragma once
// The form of the system settings dialog: navigation column, scrolling page of seven sections
// and the bottom buttons. It sets only placeholder texts; the dialog sets the real texts,
// items and values.

#include <QtCore/QObject>

// Forward declarations are enough for pointer members and keep the widget headers out of every
// file that includes this one. Code that calls a method on a member has to include the header of
// that class itself.
class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpacerItem;
class QSpinBox;
class QTimeEdit;
class QVBoxLayout;
class QWidget;
class CFileLineEdit;

// A plain class with public members and no base, usable as a member or as a base of the dialog. A
// copy would share the same widgets, not create new ones.
class CSystemConfigClass
{
public:
    // Frame
    QVBoxLayout* verticalLayout_7 = nullptr;
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* tabbarwnd = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QPushButton* btnBasic = nullptr;
    QPushButton* btnAlarm = nullptr;
    QPushButton* btnDeviceManager = nullptr;
    QPushButton* btnSystemAndLanguage = nullptr;
    QPushButton* btnRecord = nullptr;
    QPushButton* btnLogs = nullptr;
    QPushButton* btnBuckOrRe = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QScrollArea* scrollArea = nullptr;
    // Parent of all the section group boxes. Its minimum height decides when the page starts to
    // scroll.
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;

    // Basic
    QGroupBox* grbBasic = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QWidget* Initwnd = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* labInit = nullptr;
    QComboBox* cmbInit = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QCheckBox* ckbAutoStart = nullptr;
    QCheckBox* ckbAutoLogin = nullptr;
    QCheckBox* ckbRecordePlan = nullptr;
    QCheckBox* ckbRecoveryPreview = nullptr;
    QCheckBox* ckbFirstLoadInD = nullptr;
    QWidget* Timewnd = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QLabel* labReplayTime = nullptr;
    QComboBox* cmbReplayTime = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;

    // Alarm
    QGroupBox* grbAlarm = nullptr;
    QGridLayout* gridLayout_5 = nullptr;
    QCheckBox* ckbAlarmSound = nullptr;
    QCheckBox* ckbEmap = nullptr;
    QCheckBox* ckbAcceptAll = nullptr;
    QCheckBox* ckbEventDialog = nullptr;
    // Container of the nested grid with the alarm type and sound path rows; disabling or hiding it
    // affects both rows at once.
    QWidget* widget = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QLabel* labAlarmType = nullptr;
    QComboBox* cmbAlarmType = nullptr;
    QSpacerItem* horizontalSpacer_5 = nullptr;
    QLabel* labSoundPath = nullptr;
    CFileLineEdit* lineSoundPath = nullptr;
    QPushButton* btnSound = nullptr;

    // Device defaults
    QGroupBox* grbDeviceManager = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QCheckBox* ckbAutoFill = nullptr;
    // Container of the model and type row, which can likewise be hidden or disabled as a whole.
    QWidget* Devicewnd = nullptr;
    QHBoxLayout* horizontalLayout_11 = nullptr;
    QLabel* labModel = nullptr;
    QComboBox* cmbModel = nullptr;
    QSpacerItem* horizontalSpacer_6 = nullptr;
    QLabel* labType = nullptr;
    QComboBox* cmbType = nullptr;
    QSpacerItem* horizontalSpacer_7 = nullptr;
    QLabel* labPort = nullptr;
    QLineEdit* linePort = nullptr;
    QSpacerItem* horizontalSpacer_8 = nullptr;
    QLabel* labUserName = nullptr;
    QLineEdit* lineUserName = nullptr;
    QSpacerItem* horizontalSpacer_9 = nullptr;
    QLabel* labPassWord = nullptr;
    QLineEdit* linePassWord = nullptr;
    QLabel* labIPCPassword = nullptr;
    QLineEdit* lineIPCPassword = nullptr;
    QSpacerItem* horizontalSpacer_10 = nullptr;

    // System and language
    QGroupBox* grbSystemAndLanguage = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QCheckBox* ckbCheckTime = nullptr;
    QSpacerItem* horizontalSpacer_11 = nullptr;
    QLabel* labCheckTime = nullptr;
    QComboBox* cmbCheckTime = nullptr;
    QTimeEdit* timeeditCheckTime = nullptr;
    QSpacerItem* horizontalSpacer_12 = nullptr;
    QHBoxLayout* horizontalLayout_10 = nullptr;
    QPushButton* btnCheckTime = nullptr;
    QSpacerItem* horizontalSpacer_13 = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    QLabel* labLanguage = nullptr;
    QComboBox* cmbLanguage = nullptr;
    QLabel* labhint = nullptr;
    QSpacerItem* horizontalSpacer_14 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* labMaxtype = nullptr;
    QRadioButton* rdbFullScreen = nullptr;
    QRadioButton* rdbMaxWindow = nullptr;

    // Record storage
    QGroupBox* grbRecord = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* labTimePackInterval = nullptr;
    // setupUi gives this box and spbHandlePackInterval a range of 0 to 120.
    QSpinBox* spbTimePackInterval = nullptr;
    QRadioButton* rdbJPEG = nullptr;
    CFileLineEdit* lineHandleRdPath = nullptr;
    CFileLineEdit* linePicturePath = nullptr;
    CFileLineEdit* lineBackupRdPath = nullptr;
    QLabel* labBackupRdPath = nullptr;
    QCheckBox* ckbisCover = nullptr;
    QLabel* labMinLimitSpace = nullptr;
    QLabel* labRecordType = nullptr;
    QLabel* labHandleRdPath = nullptr;
    CFileLineEdit* lineRemoteRdPath = nullptr;
    QLabel* labRemoteRdPath = nullptr;
    QLabel* labPicturePath = nullptr;
    // Keeps the QSpinBox default range of 0 to 99 after setupUi, so a larger value is clamped
    // unless the dialog sets another range first.
    QSpinBox* spbMinLimitSpace = nullptr;
    QLabel* labPicType = nullptr;
    QRadioButton* rdbH264 = nullptr;
    QSpinBox* spbHandlePackInterval = nullptr;
    QLabel* labHandlePackInterval = nullptr;
    QRadioButton* rdbAVi = nullptr;
    QRadioButton* rdbBMP = nullptr;
    QRadioButton* rdbMP4 = nullptr;
    QSpacerItem* horizontalSpacer_15 = nullptr;
    QSpacerItem* horizontalSpacer_16 = nullptr;
    QSpacerItem* horizontalSpacer_17 = nullptr;
    QSpacerItem* horizontalSpacer_18 = nullptr;
    QSpacerItem* horizontalSpacer_19 = nullptr;

    // Log retention
    QGroupBox* grbLogs = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QHBoxLayout* horizontalLayout_16 = nullptr;
    QLabel* labAlarmLogSV = nullptr;
    // Like spbSysLogSV, left at the default range of 0 to 99 by the form.
    QSpinBox* spbAlarmLogSV = nullptr;
    QLabel* labSysLogSV = nullptr;
    QSpinBox* spbSysLogSV = nullptr;

    // Backup and restore
    QGroupBox* grbBuckOrRe = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QPushButton* btnBackup = nullptr;
    QPushButton* btnRestore = nullptr;
    QSpacerItem* horizontalSpacer_20 = nullptr;

    // Last item of the page layout, behind all the sections; it takes the spare height.
    QSpacerItem* verticalSpacer_2 = nullptr;

    // Bottom row
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* btnApple = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

    // Root must be non-null and without a layout. Call it once, before any other use of the
    // members.
    void setupUi(QDialog* root);
    // Needs a completed setupUi. It puts the placeholder texts back, so apply the real texts after
    // it, for example when handling a language change.
    void retranslateUi(QDialog* root);
};

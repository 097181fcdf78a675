/*
 * Declares a plain holder of pointers that are null until setupUi fills them and that belong to
 * Qt's parent and layout ownership afterwards. Once the root widget is destroyed, the pointers
 * dangle, so the holder should not be used beyond the root's lifetime.
 */
#pragma once
// The user page's form: every widget, layout and spacer under its object name. The page
// sets the visible texts after building it.

class CEditDelegate;
// Forward declarations are enough for pointer members; code that calls into one of these widgets
// has to include its header itself.
class CPasswordlineEdit;
class CSearchEdit;
class CUserDeviceTree;
class CUsertreewidget;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QTextEdit;
class QVBoxLayout;
class QWidget;

// Not a QObject and without a destructor, so copying it copies the pointers and not the widgets. A
// number at the end of a name is no reliable guide to the view: labTitle_2 is in neither page, and
// horizontalSpacer_2 is in the info view.
class CUserClass
{
public:
    // Must run before any member is used.
    void setupUi(QWidget* root);

    QVBoxLayout* verticalLayout_5 = nullptr;
    QWidget* UserWidget = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QWidget* wndLeftContainer = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* labTitle = nullptr;
    QHBoxLayout* hlayBtn = nullptr;
    QPushButton* btnAddRole = nullptr;
    QPushButton* btnAddUser = nullptr;
    QPushButton* btnDel = nullptr;
    CSearchEdit* lineSearch = nullptr;
    CUsertreewidget* userstree = nullptr;
    QWidget* wndRightContainer = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* labTitle_2 = nullptr;
    // Spacers are layout items, not QObjects: they have no object name, can't be found by
    // findChild, and are deleted by their layout.
    QSpacerItem* horizontalSpacer = nullptr;
    // Index 0 is page and index 1 is page_2.
    QStackedWidget* stackedRight = nullptr;

    // info view
    QWidget* page = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* labName_1 = nullptr;
    // A QLabel despite its prefix, like lineRole_1 and lineRemark_1, so the info view can't be
    // edited through it.
    QLabel* linename_1 = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QLabel* labRole_1 = nullptr;
    QLabel* lineRole_1 = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QLabel* labRemake_1 = nullptr;
    QLabel* lineRemark_1 = nullptr;
    QLabel* labMenuRight_1 = nullptr;
    QWidget* wndRight_1 = nullptr;
    QLabel* labChannel_1 = nullptr;
    QFrame* frame_1 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QPushButton* btnPreview_1 = nullptr;
    QPushButton* btnPlayback_1 = nullptr;
    QPushButton* btnBackup_1 = nullptr;
    QPushButton* btnPTZ_1 = nullptr;
    QPushButton* btnEfocus_1 = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    // Indexes 0 to 4 follow the order of the five tree members below; stackedChannel_2 uses the
    // same order.
    QStackedWidget* stackedChannel_1 = nullptr;
    CUserDeviceTree* Preview_1 = nullptr;
    CUserDeviceTree* Playback_1 = nullptr;
    CUserDeviceTree* Backup_1 = nullptr;
    CUserDeviceTree* PTZ_1 = nullptr;
    CUserDeviceTree* Efocus_1 = nullptr;

    // edit view
    QWidget* page_2 = nullptr;
    QGridLayout* gridLayout_4 = nullptr;
    QLabel* labName_2 = nullptr;
    QLineEdit* lineName_2 = nullptr;
    QLabel* labRole_2 = nullptr;
    QComboBox* comRole_2 = nullptr;
    QLabel* labPassword_2 = nullptr;
    CPasswordlineEdit* linePassword_2 = nullptr;
    // Three bars of 50 by 10 pixels beside the password field, created without text.
    QLabel* labGrade1_2 = nullptr;
    QLabel* labGrade2_2 = nullptr;
    QLabel* labGrade3_2 = nullptr;
    QLabel* labConfirm_2 = nullptr;
    CPasswordlineEdit* lineConfirm_2 = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;
    QSpacerItem* horizontalSpacer_5 = nullptr;
    QLabel* labRemark_2 = nullptr;
    QTextEdit* lineRemark_2 = nullptr;
    QLabel* labMenuRight_2 = nullptr;
    QCheckBox* checkRightAll_2 = nullptr;
    // An empty container without a layout after setupUi, as is wndRight_1.
    QWidget* wndRight_2 = nullptr;
    QLabel* labChannel_2 = nullptr;
    QFrame* frame_2 = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QPushButton* btnPreview_2 = nullptr;
    QPushButton* btnPlayback_2 = nullptr;
    QPushButton* btnBackup_2 = nullptr;
    QPushButton* btnPTZ_2 = nullptr;
    QPushButton* btnEfocus_2 = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;
    QSpacerItem* verticalSpacer_3 = nullptr;
    QStackedWidget* stackedChannel_2 = nullptr;
    CUserDeviceTree* Preview_2 = nullptr;
    CUserDeviceTree* Playback_2 = nullptr;
    CUserDeviceTree* Backup_2 = nullptr;
    CUserDeviceTree* PTZ_2 = nullptr;
    CUserDeviceTree* Efocus_2 = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    QSpacerItem* verticalSpacer_4 = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
};

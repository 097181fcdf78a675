/*
 * Builds the widget tree of the settings dialog in code: a column of navigation buttons beside a
 * scrolling page of group boxes, with a row of buttons below. Small helpers in the unnamed
 * namespace create named widgets, set sizes and make spacers, and setupUi strings them together
 * from the outer frame inwards. Every widget gets its parent at creation or when it is handed to
 * its container, so Qt's object tree frees it, while the layouts own their spacers. setupUi ends
 * in retranslateUi, which fills in the texts and therefore needs all the widgets to exist. No
 * signals are connected here.
 */
#include "pages/sysconfig/SystemConfigForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "widgets/LineEdits.h"

namespace {

// Same value as Qt's QWIDGETSIZE_MAX, 2^24 - 1, which is the default maximum of a widget. Passing
// it for one dimension leaves that dimension unlimited while the other one is capped.
constexpr int kMaxSize = 16777215;

// Creates a child widget and names it in one step. W needs a constructor that takes a QWidget
// pointer; the parent then owns the result, so callers never delete it. The object name is what
// findChild and "#name" style sheet selectors match, so renaming one here can break lookups by
// name. The name must be Latin-1 text.
template <class W>
W* Make(QWidget* parent, const char* name)
{
    W* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Sets a floor of 23 pixels on the height. It also resets the minimum width to 0, so a minimum
// width has to be set after this call, not before it.
void MinHeight23(QWidget* w)
{
    w->setMinimumSize(0, 23);
}

// With minimum and maximum equal, a layout can neither stretch nor shrink the widget, whatever its
// size policy says.
void Fixed(QWidget* w, int width, int height)
{
    w->setMinimumSize(width, height);
    w->setMaximumSize(width, height);
}

// The width is only a preferred size: an expanding spacer takes up spare room but may shrink to 0.
// HSpacer(301, 20) therefore asks for 301 pixels and gives them up when the row gets narrow, while
// the height of 20 stays as a minimum for the row. The caller has to add the result to a layout,
// which then owns it.
QSpacerItem* HSpacer(int w, int h)
{
    return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// A gap that keeps exactly the width w, for separating two groups within a row. Unlike HSpacer it
// neither grows nor shrinks.
QSpacerItem* FixedSpacer(int w, int h)
{
    return new QSpacerItem(w, h, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

// Vertical counterpart of HSpacer: it prefers 40 pixels of height, takes any spare height and can
// shrink to 0. Placed last in a column, it keeps the items before it packed at the top.
QSpacerItem* VSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Makes the group box of one section as a child of the page. The box gets its place only when the
// caller adds it to the layout of the page, so the order of those addWidget calls is the order on
// screen. A flat box is drawn without most of its frame in the usual styles.
QGroupBox* Section(QWidget* page, const char* name, bool flat)
{
    QGroupBox* box = Make<QGroupBox>(page, name);
    box->setFlat(flat);
    return box;
}

} // namespace

// Call once for each dialog, before any member pointer is used. The root must not have a layout
// yet, because Qt refuses to install a second one on the same widget. Within each section the
// container comes first, then its layout, then the children, since each step needs the pointer
// made by the one before. The creation order of the widgets also gives the default tab order, so
// moving a Make call changes how the keyboard walks through the form.
void CSystemConfigClass::setupUi(QDialog* root)
{
    // A name the caller has already given is kept, so style rules or lookups that use it still
    // match.
    if (root->objectName().isEmpty())
        root->setObjectName(QStringLiteral("CSystemConfigClass"));
    root->resize(800, 600);
    root->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Only the family of the application font is taken over; weight, style and size are not. The
    // 10 point font set on the root passes down to child widgets that set no font of their own.
    QFont font(QApplication::font().family());
    font.setPointSize(10);
    root->setFont(font);

    // ---- Frame ------------------------------------------------------------------------------
    verticalLayout_7 = new QVBoxLayout(root);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setSpacing(0);
    // The outer layout adds no border, so the visible margin around the form is the style's
    // default margin of verticalLayout_2.
    verticalLayout_7->setContentsMargins(0, 0, 0, 0);
    centralWidget = Make<QWidget>(root, "centralWidget");
    verticalLayout_2 = new QVBoxLayout(centralWidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    tabbarwnd = Make<QWidget>(centralWidget, "tabbarwnd");
    horizontalLayout_3 = new QHBoxLayout(tabbarwnd);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    // This layout and the next are created without a parent and join the tree through addLayout
    // further down. The widgets put in them are given tabbarwnd as parent explicitly, because a
    // layout that is not yet installed has no widget to hand them.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    // Holds the addresses of the member pointers so that the loop can assign the members
    // themselves. This array and navNames run in parallel: entry i of one belongs to entry i of
    // the other, and the order is the order of the buttons from top to bottom.
    QPushButton** navButtons[] = {&btnBasic, &btnAlarm, &btnDeviceManager, &btnSystemAndLanguage,
                                  &btnRecord, &btnLogs, &btnBuckOrRe};
    const char* navNames[] = {"btnBasic", "btnAlarm", "btnDeviceManager", "btnSystemAndLanguage",
                              "btnRecord", "btnLogs", "btnBuckOrRe"};
    // The bound of 7 is the length of both arrays. A new button needs an entry in each and a
    // larger bound here. With a spacing of 0 the column of buttons is 7 * 50 = 350 pixels high.
    for (int i = 0; i < 7; ++i) {
        *navButtons[i] = Make<QPushButton>(tabbarwnd, navNames[i]);
        Fixed(*navButtons[i], 150, 50);
        verticalLayout->addWidget(*navButtons[i]);
    }
    // Takes the height left below the navigation buttons, so they stay together at the top when
    // the dialog grows.
    verticalSpacer = VSpacer();
    verticalLayout->addItem(verticalSpacer);
    horizontalLayout->addLayout(verticalLayout);

    scrollArea = Make<QScrollArea>(tabbarwnd, "scrollArea");
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page is never scrolled sideways. Content wider than the viewport would be cut off, so
    // rows must be able to shrink, which is why they end in expanding spacers rather than fixed
    // ones.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the scroll area resize the page to the viewport, so its width follows the dialog. The
    // page is still not made smaller than its minimum size.
    scrollArea->setWidgetResizable(true);
    // Created without a parent on purpose: scrollArea->setWidget takes ownership of it once the
    // page is filled.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(QRect(0, 0, 609, 1520));
    // This minimum makes the vertical scroll bar appear: at the initial dialog height of 600 the
    // viewport is far lower than 1520, so the page scrolls instead of being squeezed. A section
    // that needs more height may call for a larger value.
    scrollAreaWidgetContents->setMinimumSize(0, 1520);
    verticalLayout_3 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(9, 9, 10, 0);
    // Short alias used as the parent of every section below.
    QWidget* page = scrollAreaWidgetContents;

    // ---- Basic ------------------------------------------------------------------------------
    grbBasic = Section(page, "grbBasic", true);
    verticalLayout_5 = new QVBoxLayout(grbBasic);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    // A plain container that turns label, box and spacer into one row of the vertical layout. Its
    // margins are 0 so that the row lines up with the check boxes, which are added to that layout
    // directly.
    Initwnd = Make<QWidget>(grbBasic, "Initwnd");
    horizontalLayout_6 = new QHBoxLayout(Initwnd);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
    labInit = Make<QLabel>(Initwnd, "labInit");
    MinHeight23(labInit);
    horizontalLayout_6->addWidget(labInit);
    cmbInit = Make<QComboBox>(Initwnd, "cmbInit");
    horizontalLayout_6->addWidget(cmbInit);
    horizontalSpacer_3 = HSpacer(40, 20);
    horizontalLayout_6->addItem(horizontalSpacer_3);
    verticalLayout_5->addWidget(Initwnd);
    ckbAutoStart = Make<QCheckBox>(grbBasic, "ckbAutoStart");
    ckbAutoLogin = Make<QCheckBox>(grbBasic, "ckbAutoLogin");
    ckbRecordePlan = Make<QCheckBox>(grbBasic, "ckbRecordePlan");
    ckbRecoveryPreview = Make<QCheckBox>(grbBasic, "ckbRecoveryPreview");
    // The order of this list is the order on screen.
    for (QCheckBox* c : {ckbAutoStart, ckbAutoLogin, ckbRecordePlan, ckbRecoveryPreview}) {
        MinHeight23(c);
        verticalLayout_5->addWidget(c);
    }
    ckbFirstLoadInD = Make<QCheckBox>(grbBasic, "ckbFirstLoadInD");
    verticalLayout_5->addWidget(ckbFirstLoadInD);
    Timewnd = Make<QWidget>(grbBasic, "Timewnd");
    horizontalLayout_8 = new QHBoxLayout(Timewnd);
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_8->setContentsMargins(0, 0, 0, 0);
    labReplayTime = Make<QLabel>(Timewnd, "labReplayTime");
    MinHeight23(labReplayTime);
    horizontalLayout_8->addWidget(labReplayTime);
    cmbReplayTime = Make<QComboBox>(Timewnd, "cmbReplayTime");
    horizontalLayout_8->addWidget(cmbReplayTime);
    horizontalSpacer_4 = HSpacer(40, 20);
    horizontalLayout_8->addItem(horizontalSpacer_4);
    verticalLayout_5->addWidget(Timewnd);
    verticalLayout_3->addWidget(grbBasic);

    // ---- Alarm ------------------------------------------------------------------------------
    grbAlarm = Section(page, "grbAlarm", true);
    gridLayout_5 = new QGridLayout(grbAlarm);
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    ckbAlarmSound = Make<QCheckBox>(grbAlarm, "ckbAlarmSound");
    ckbEmap = Make<QCheckBox>(grbAlarm, "ckbEmap");
    ckbAcceptAll = Make<QCheckBox>(grbAlarm, "ckbAcceptAll");
    ckbEventDialog = Make<QCheckBox>(grbAlarm, "ckbEventDialog");
    for (QCheckBox* c : {ckbAlarmSound, ckbEmap, ckbAcceptAll})
        MinHeight23(c);
    gridLayout_5->addWidget(ckbAlarmSound, 0, 0);
    gridLayout_5->addWidget(ckbEmap, 1, 0);
    gridLayout_5->addWidget(ckbAcceptAll, 2, 0);
    gridLayout_5->addWidget(ckbEventDialog, 3, 0);
    // Nested grid for the alarm type and sound path, so that its columns do not affect the single
    // column of check boxes above. It fills row 4 of the outer grid.
    widget = Make<QWidget>(grbAlarm, "widget");
    gridLayout_3 = new QGridLayout(widget);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setContentsMargins(0, 0, 0, 0);
    labAlarmType = Make<QLabel>(widget, "labAlarmType");
    MinHeight23(labAlarmType);
    gridLayout_3->addWidget(labAlarmType, 0, 0);
    cmbAlarmType = Make<QComboBox>(widget, "cmbAlarmType");
    cmbAlarmType->setMinimumSize(100, 23);
    gridLayout_3->addWidget(cmbAlarmType, 0, 1);
    horizontalSpacer_5 = HSpacer(408, 20);
    // The spacer sits in column 2, which therefore takes the spare width. The combo box in column
    // 1 stays narrow, while the path field below spans columns 1 and 2 and grows with the dialog.
    gridLayout_3->addItem(horizontalSpacer_5, 0, 2);
    labSoundPath = Make<QLabel>(widget, "labSoundPath");
    MinHeight23(labSoundPath);
    gridLayout_3->addWidget(labSoundPath, 1, 0);
    lineSoundPath = Make<CFileLineEdit>(widget, "lineSoundPath");
    MinHeight23(lineSoundPath);
    // The last two arguments are row span and column span: row 1, columns 1 to 2. Column 3 stays
    // free for btnSound.
    gridLayout_3->addWidget(lineSoundPath, 1, 1, 1, 2);
    btnSound = Make<QPushButton>(widget, "btnSound");
    Fixed(btnSound, 18, 18);
    gridLayout_3->addWidget(btnSound, 1, 3);
    gridLayout_5->addWidget(widget, 4, 0);
    verticalLayout_3->addWidget(grbAlarm);

    // ---- Device defaults --------------------------------------------------------------------
    grbDeviceManager = Section(page, "grbDeviceManager", false);
    grbDeviceManager->setMinimumSize(0, 60);
    gridLayout_2 = new QGridLayout(grbDeviceManager);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    ckbAutoFill = Make<QCheckBox>(grbDeviceManager, "ckbAutoFill");
    MinHeight23(ckbAutoFill);
    gridLayout_2->addWidget(ckbAutoFill, 0, 0, 1, 2);
    Devicewnd = Make<QWidget>(grbDeviceManager, "Devicewnd");
    horizontalLayout_11 = new QHBoxLayout(Devicewnd);
    horizontalLayout_11->setObjectName(QStringLiteral("horizontalLayout_11"));
    horizontalLayout_11->setSpacing(6);
    horizontalLayout_11->setContentsMargins(0, 0, 0, 0);
    labModel = Make<QLabel>(Devicewnd, "labModel");
    cmbModel = Make<QComboBox>(Devicewnd, "cmbModel");
    labType = Make<QLabel>(Devicewnd, "labType");
    cmbType = Make<QComboBox>(Devicewnd, "cmbType");
    // The casts give the braced list a single element type. Without them the compiler could not
    // deduce one from a mix of QLabel and QComboBox pointers.
    for (QWidget* w : {static_cast<QWidget*>(labModel), static_cast<QWidget*>(cmbModel),
                       static_cast<QWidget*>(labType), static_cast<QWidget*>(cmbType)})
        MinHeight23(w);
    horizontalLayout_11->addWidget(labModel);
    horizontalLayout_11->addWidget(cmbModel);
    // A fixed gap keeps the two label and box pairs apart at any width; the expanding spacer at
    // the end of the row takes the rest.
    horizontalSpacer_6 = FixedSpacer(40, 20);
    horizontalLayout_11->addItem(horizontalSpacer_6);
    horizontalLayout_11->addWidget(labType);
    horizontalLayout_11->addWidget(cmbType);
    horizontalSpacer_7 = HSpacer(40, 20);
    horizontalLayout_11->addItem(horizontalSpacer_7);
    // Spans columns 0 to 3, so the row of combo boxes does not widen the label column that the
    // rows below share.
    gridLayout_2->addWidget(Devicewnd, 1, 0, 1, 4);
    // Makes the edit fields of this section with one common size: 100 to 200 pixels wide and at
    // least 23 high. MinHeight23 has to run before the minimum width is set, as it would put the
    // width back to 0. The lambda reads grbDeviceManager through this, so the group box must exist
    // before the first call.
    auto deviceEdit = [this](const char* name) {
        QLineEdit* e = Make<QLineEdit>(grbDeviceManager, name);
        MinHeight23(e);
        e->setMaximumSize(200, kMaxSize);
        // The spacers of the grid give way before a field drops below a readable width.
        e->setMinimumWidth(100);
        return e;
    };
    labPort = Make<QLabel>(grbDeviceManager, "labPort");
    MinHeight23(labPort);
    gridLayout_2->addWidget(labPort, 2, 0);
    linePort = deviceEdit("linePort");
    gridLayout_2->addWidget(linePort, 2, 1);
    // Fills columns 2 to 4 of this row. The same columns hold the second password label, its field
    // and a spacer in row 4, so the fields in column 1 line up across the rows.
    horizontalSpacer_8 = HSpacer(301, 20);
    gridLayout_2->addItem(horizontalSpacer_8, 2, 2, 1, 3);
    labUserName = Make<QLabel>(grbDeviceManager, "labUserName");
    MinHeight23(labUserName);
    gridLayout_2->addWidget(labUserName, 3, 0);
    lineUserName = deviceEdit("lineUserName");
    gridLayout_2->addWidget(lineUserName, 3, 1);
    horizontalSpacer_9 = HSpacer(301, 20);
    gridLayout_2->addItem(horizontalSpacer_9, 3, 2, 1, 3);
    labPassWord = Make<QLabel>(grbDeviceManager, "labPassWord");
    MinHeight23(labPassWord);
    gridLayout_2->addWidget(labPassWord, 4, 0);
    linePassWord = deviceEdit("linePassWord");
    // Hides the characters on screen only; text() still returns what was typed.
    linePassWord->setEchoMode(QLineEdit::Password);
    gridLayout_2->addWidget(linePassWord, 4, 1);
    labIPCPassword = Make<QLabel>(grbDeviceManager, "labIPCPassword");
    gridLayout_2->addWidget(labIPCPassword, 4, 2);
    lineIPCPassword = deviceEdit("lineIPCPassword");
    lineIPCPassword->setEchoMode(QLineEdit::Password);
    gridLayout_2->addWidget(lineIPCPassword, 4, 3);
    horizontalSpacer_10 = HSpacer(301, 20);
    // Row 4 uses columns 0 to 3 for its two label and field pairs, so its spacer is limited to
    // column 4.
    gridLayout_2->addItem(horizontalSpacer_10, 4, 4);
    verticalLayout_3->addWidget(grbDeviceManager);

    // ---- System and language ----------------------------------------------------------------
    grbSystemAndLanguage = Section(page, "grbSystemAndLanguage", true);
    verticalLayout_4 = new QVBoxLayout(grbSystemAndLanguage);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    // The rows of this section are bare layouts, not container widgets. Their widgets are
    // therefore direct children of the group box, and hiding a row means hiding each widget in it.
    horizontalLayout_7 = new QHBoxLayout();
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    ckbCheckTime = Make<QCheckBox>(grbSystemAndLanguage, "ckbCheckTime");
    MinHeight23(ckbCheckTime);
    horizontalLayout_7->addWidget(ckbCheckTime);
    horizontalSpacer_11 = FixedSpacer(80, 20);
    horizontalLayout_7->addItem(horizontalSpacer_11);
    labCheckTime = Make<QLabel>(grbSystemAndLanguage, "labCheckTime");
    horizontalLayout_7->addWidget(labCheckTime);
    cmbCheckTime = Make<QComboBox>(grbSystemAndLanguage, "cmbCheckTime");
    MinHeight23(cmbCheckTime);
    horizontalLayout_7->addWidget(cmbCheckTime);
    timeeditCheckTime = Make<QTimeEdit>(grbSystemAndLanguage, "timeeditCheckTime");
    MinHeight23(timeeditCheckTime);
    horizontalLayout_7->addWidget(timeeditCheckTime);
    horizontalSpacer_12 = HSpacer(40, 20);
    horizontalLayout_7->addItem(horizontalSpacer_12);
    verticalLayout_4->addLayout(horizontalLayout_7);
    horizontalLayout_10 = new QHBoxLayout();
    horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
    btnCheckTime = Make<QPushButton>(grbSystemAndLanguage, "btnCheckTime");
    btnCheckTime->setMinimumSize(75, 23);
    horizontalLayout_10->addWidget(btnCheckTime);
    horizontalSpacer_13 = HSpacer(40, 20);
    horizontalLayout_10->addItem(horizontalSpacer_13);
    verticalLayout_4->addLayout(horizontalLayout_10);
    horizontalLayout_9 = new QHBoxLayout();
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    labLanguage = Make<QLabel>(grbSystemAndLanguage, "labLanguage");
    cmbLanguage = Make<QComboBox>(grbSystemAndLanguage, "cmbLanguage");
    labhint = Make<QLabel>(grbSystemAndLanguage, "labhint");
    for (QWidget* w : {static_cast<QWidget*>(labLanguage), static_cast<QWidget*>(cmbLanguage),
                       static_cast<QWidget*>(labhint)}) {
        MinHeight23(w);
        horizontalLayout_9->addWidget(w);
    }
    horizontalSpacer_14 = HSpacer(40, 20);
    horizontalLayout_9->addItem(horizontalSpacer_14);
    verticalLayout_4->addLayout(horizontalLayout_9);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    labMaxtype = Make<QLabel>(grbSystemAndLanguage, "labMaxtype");
    // Both radio buttons have the group box as parent, and Qt makes sibling radio buttons
    // exclusive by default, so checking one clears the other. Another radio button added to this
    // box would join the same choice.
    rdbFullScreen = Make<QRadioButton>(grbSystemAndLanguage, "rdbFullScreen");
    rdbMaxWindow = Make<QRadioButton>(grbSystemAndLanguage, "rdbMaxWindow");
    for (QWidget* w : {static_cast<QWidget*>(labMaxtype), static_cast<QWidget*>(rdbFullScreen),
                       static_cast<QWidget*>(rdbMaxWindow)}) {
        MinHeight23(w);
        horizontalLayout_4->addWidget(w);
    }
    // This row has no spacer, so the label and the two buttons share the full width between them.
    verticalLayout_4->addLayout(horizontalLayout_4);
    verticalLayout_3->addWidget(grbSystemAndLanguage);

    // ---- Record storage ---------------------------------------------------------------------
    // Created in the order that gives the keyboard focus chain.
    grbRecord = Section(page, "grbRecord", true);
    gridLayout = new QGridLayout(grbRecord);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    labTimePackInterval = Make<QLabel>(grbRecord, "labTimePackInterval");
    spbTimePackInterval = Make<QSpinBox>(grbRecord, "spbTimePackInterval");
    rdbJPEG = Make<QRadioButton>(grbRecord, "rdbJPEG");
    lineHandleRdPath = Make<CFileLineEdit>(grbRecord, "lineHandleRdPath");
    linePicturePath = Make<CFileLineEdit>(grbRecord, "linePicturePath");
    lineBackupRdPath = Make<CFileLineEdit>(grbRecord, "lineBackupRdPath");
    labBackupRdPath = Make<QLabel>(grbRecord, "labBackupRdPath");
    ckbisCover = Make<QCheckBox>(grbRecord, "ckbisCover");
    labMinLimitSpace = Make<QLabel>(grbRecord, "labMinLimitSpace");
    labRecordType = Make<QLabel>(grbRecord, "labRecordType");
    labHandleRdPath = Make<QLabel>(grbRecord, "labHandleRdPath");
    lineRemoteRdPath = Make<CFileLineEdit>(grbRecord, "lineRemoteRdPath");
    labRemoteRdPath = Make<QLabel>(grbRecord, "labRemoteRdPath");
    labPicturePath = Make<QLabel>(grbRecord, "labPicturePath");
    spbMinLimitSpace = Make<QSpinBox>(grbRecord, "spbMinLimitSpace");
    labPicType = Make<QLabel>(grbRecord, "labPicType");
    rdbH264 = Make<QRadioButton>(grbRecord, "rdbH264");
    spbHandlePackInterval = Make<QSpinBox>(grbRecord, "spbHandlePackInterval");
    labHandlePackInterval = Make<QLabel>(grbRecord, "labHandlePackInterval");
    rdbAVi = Make<QRadioButton>(grbRecord, "rdbAVi");
    rdbBMP = Make<QRadioButton>(grbRecord, "rdbBMP");
    rdbMP4 = Make<QRadioButton>(grbRecord, "rdbMP4");
    // Naming the element type lets each pointer convert to QWidget* without a cast. The conversion
    // needs the full class definitions, which for CFileLineEdit come from widgets/LineEdits.h.
    for (QWidget* w : std::initializer_list<QWidget*>{
             labTimePackInterval, rdbJPEG, lineHandleRdPath, linePicturePath, lineBackupRdPath,
             labBackupRdPath, ckbisCover, labMinLimitSpace, labRecordType, labHandleRdPath,
             lineRemoteRdPath, labRemoteRdPath, labPicturePath, labPicType, rdbH264,
             labHandlePackInterval, rdbAVi, rdbBMP})
        MinHeight23(w);
    // QSpinBox defaults to a range of 0 to 99 and clamps what it is given: without this line
    // setValue(120) would end up as 99. The minimum stays at 0. The range has to be in place
    // before the dialog loads a value.
    spbHandlePackInterval->setMaximum(120);
    spbTimePackInterval->setMaximum(120);
    // The positions below set the layout on screen, independently of the creation order above.
    // Labels take column 0 and the path fields span columns 1 to 6, so the widest rows define the
    // grid.
    gridLayout->addWidget(labPicturePath, 0, 0);
    gridLayout->addWidget(linePicturePath, 0, 1, 1, 6);
    gridLayout->addWidget(labHandleRdPath, 1, 0);
    gridLayout->addWidget(lineHandleRdPath, 1, 1, 1, 6);
    gridLayout->addWidget(labRemoteRdPath, 2, 0);
    gridLayout->addWidget(lineRemoteRdPath, 2, 1, 1, 6);
    gridLayout->addWidget(labBackupRdPath, 3, 0);
    gridLayout->addWidget(lineBackupRdPath, 3, 1, 1, 6);
    gridLayout->addWidget(labPicType, 4, 0);
    // Spans columns 1 and 2, with the next button in column 4. The row below has its buttons in
    // columns 1, 4 and 5, so the second choices of both rows line up.
    gridLayout->addWidget(rdbJPEG, 4, 1, 1, 2);
    gridLayout->addWidget(rdbBMP, 4, 4);
    horizontalSpacer_15 = HSpacer(317, 20);
    gridLayout->addItem(horizontalSpacer_15, 4, 6);
    gridLayout->addWidget(labRecordType, 5, 0);
    gridLayout->addWidget(rdbH264, 5, 1);
    gridLayout->addWidget(rdbMP4, 5, 4);
    gridLayout->addWidget(rdbAVi, 5, 5);
    horizontalSpacer_16 = HSpacer(317, 20);
    gridLayout->addItem(horizontalSpacer_16, 5, 6);
    gridLayout->addWidget(labMinLimitSpace, 6, 0);
    gridLayout->addWidget(spbMinLimitSpace, 6, 1);
    horizontalSpacer_17 = HSpacer(459, 20);
    // Starts at column 2 and spans 5 columns, up to column 6, so the spin box keeps to column 1
    // instead of stretching like the path fields.
    gridLayout->addItem(horizontalSpacer_17, 6, 2, 1, 5);
    gridLayout->addWidget(labHandlePackInterval, 7, 0);
    gridLayout->addWidget(spbHandlePackInterval, 7, 1);
    horizontalSpacer_18 = HSpacer(459, 20);
    gridLayout->addItem(horizontalSpacer_18, 7, 2, 1, 5);
    gridLayout->addWidget(labTimePackInterval, 8, 0);
    gridLayout->addWidget(spbTimePackInterval, 8, 1);
    horizontalSpacer_19 = HSpacer(459, 20);
    gridLayout->addItem(horizontalSpacer_19, 8, 2, 1, 5);
    gridLayout->addWidget(ckbisCover, 9, 0);
    verticalLayout_3->addWidget(grbRecord);

    // ---- Log retention ----------------------------------------------------------------------
    grbLogs = Section(page, "grbLogs", true);
    // Applies to the group box itself; the spin boxes inside can still take the focus.
    grbLogs->setFocusPolicy(Qt::NoFocus);
    // The box does not handle a context menu request itself but leaves it to its parent widget.
    grbLogs->setContextMenuPolicy(Qt::NoContextMenu);
    verticalLayout_8 = new QVBoxLayout(grbLogs);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    horizontalLayout_16 = new QHBoxLayout();
    horizontalLayout_16->setObjectName(QStringLiteral("horizontalLayout_16"));
    labAlarmLogSV = Make<QLabel>(grbLogs, "labAlarmLogSV");
    spbAlarmLogSV = Make<QSpinBox>(grbLogs, "spbAlarmLogSV");
    labSysLogSV = Make<QLabel>(grbLogs, "labSysLogSV");
    spbSysLogSV = Make<QSpinBox>(grbLogs, "spbSysLogSV");
    MinHeight23(spbAlarmLogSV);
    MinHeight23(labSysLogSV);
    MinHeight23(spbSysLogSV);
    horizontalLayout_16->addWidget(labAlarmLogSV);
    horizontalLayout_16->addWidget(spbAlarmLogSV);
    horizontalLayout_16->addWidget(labSysLogSV);
    horizontalLayout_16->addWidget(spbSysLogSV);
    verticalLayout_8->addLayout(horizontalLayout_16);
    verticalLayout_3->addWidget(grbLogs);

    // ---- Backup and restore -----------------------------------------------------------------
    grbBuckOrRe = Section(page, "grbBuckOrRe", true);
    grbBuckOrRe->setMinimumSize(0, 50);
    horizontalLayout_5 = new QHBoxLayout(grbBuckOrRe);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    {
        // Only the left margin is replaced, to indent the buttons by 50 pixels. The other three
        // keep the values of the current style, which is why they are read back first.
        const QMargins m = horizontalLayout_5->contentsMargins();
        horizontalLayout_5->setContentsMargins(50, m.top(), m.right(), m.bottom());
    }
    btnBackup = Make<QPushButton>(grbBuckOrRe, "btnBackup");
    btnBackup->setMinimumSize(75, 23);
    horizontalLayout_5->addWidget(btnBackup);
    btnRestore = Make<QPushButton>(grbBuckOrRe, "btnRestore");
    btnRestore->setMinimumSize(75, 23);
    horizontalLayout_5->addWidget(btnRestore);
    horizontalSpacer_20 = HSpacer(40, 20);
    horizontalLayout_5->addItem(horizontalSpacer_20);
    verticalLayout_3->addWidget(grbBuckOrRe);

    // Must stay the last item of the page: it takes the height that the sections do not need, so
    // they are not pulled apart.
    verticalSpacer_2 = VSpacer();
    verticalLayout_3->addItem(verticalSpacer_2);
    // Done after the page has its layout and sections. Qt asks for the layout to be installed
    // before setWidget, otherwise the page would not show by itself. From here on the scroll area
    // owns the page.
    scrollArea->setWidget(scrollAreaWidgetContents);
    horizontalLayout->addWidget(scrollArea);
    horizontalLayout_3->addLayout(horizontalLayout);
    verticalLayout_2->addWidget(tabbarwnd);

    // ---- Bottom row -------------------------------------------------------------------------
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(10);
    horizontalSpacer = HSpacer(40, 20);
    // Added before the buttons, so the spare width lies on the left and the buttons sit at the
    // right edge. They belong to centralWidget, outside the scroll area, and so stay visible while
    // the page scrolls.
    horizontalLayout_2->addItem(horizontalSpacer);
    btnApple = Make<QPushButton>(centralWidget, "btnApple");
    btnSave = Make<QPushButton>(centralWidget, "btnSave");
    btnCancel = Make<QPushButton>(centralWidget, "btnCancel");
    // The list order is the order from left to right. Three buttons of 75 pixels and two gaps of
    // 10 take 245 pixels.
    for (QPushButton* b : {btnApple, btnSave, btnCancel}) {
        Fixed(b, 75, 23);
        horizontalLayout_2->addWidget(b);
    }
    verticalLayout_2->addLayout(horizontalLayout_2);
    verticalLayout_7->addWidget(centralWidget);

    // Comes last because it dereferences the member pointers, which are null until the code above
    // has assigned them.
    retranslateUi(root);
}

// Sets the same placeholder on all widgets of a kind. It can be called again later, but that
// overwrites the real texts, so the dialog has to apply its own texts after each call. It must not
// run before setupUi.
void CSystemConfigClass::retranslateUi(QDialog* root)
{
    // Looks up the text in the "CSystemConfigClass" context and returns the source text if no
    // translation is installed. The lambda captures nothing and works on literals only.
    auto tr = [](const char* text) { return QCoreApplication::translate("CSystemConfigClass", text); };
    root->setWindowTitle(tr("Dialog"));
    // A button left out of this list simply keeps an empty text. When adding a widget to the form,
    // add it to the list of its kind here as well.
    for (QPushButton* b : {btnBasic, btnAlarm, btnDeviceManager, btnSystemAndLanguage, btnRecord, btnLogs,
                           btnBuckOrRe, btnCheckTime, btnBackup, btnRestore, btnApple, btnSave, btnCancel})
        b->setText(tr("PushButton"));
    // Kept out of the list above because this 18 by 18 button has no room for a caption.
    btnSound->setText(QString());
    for (QGroupBox* g : {grbBasic, grbAlarm, grbDeviceManager, grbSystemAndLanguage, grbRecord, grbLogs,
                         grbBuckOrRe})
        g->setTitle(tr("GroupBox"));
    for (QLabel* l : {labInit, labReplayTime, labAlarmType, labSoundPath, labModel, labType, labPort,
                      labUserName, labPassWord, labIPCPassword, labCheckTime, labLanguage, labhint,
                      labMaxtype, labPicturePath, labHandleRdPath, labRemoteRdPath, labBackupRdPath,
                      labPicType, labRecordType, labMinLimitSpace, labHandlePackInterval,
                      labTimePackInterval, labAlarmLogSV, labSysLogSV})
        l->setText(tr("TextLabel"));
    for (QCheckBox* c : {ckbAutoStart, ckbAutoLogin, ckbRecordePlan, ckbRecoveryPreview, ckbFirstLoadInD,
                         ckbAlarmSound, ckbEmap, ckbAcceptAll, ckbEventDialog, ckbAutoFill, ckbCheckTime,
                         ckbisCover})
        c->setText(tr("CheckBox"));
    for (QRadioButton* r : {rdbFullScreen, rdbMaxWindow, rdbJPEG, rdbBMP, rdbH264, rdbMP4, rdbAVi})
        r->setText(tr("RadioButton"));
    // A 24-hour clock without a leading zero on the hour: five past nine shows as 9:05. As the
    // format has no seconds, the user cannot edit them.
    timeeditCheckTime->setDisplayFormat(QStringLiteral("H:mm"));
}

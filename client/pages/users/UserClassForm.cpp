/*
 * Builds the widget tree of the user page in one pass and keeps the created parts in members, so
 * the page can reach them later. setupUi puts a left column with a search box and user tree beside
 * a stack of two pages, one read-only and made of labels, one with input fields. Both pages repeat
 * a pattern: a column of five buttons next to a stack of five device trees. Small helpers create
 * and name the parts, and the names matter because the last step connects slots by them. The trees
 * start empty; nothing here loads them.
 */
#include "pages/users/UserClassForm.h"

#include "pages/users/UserDeviceTree.h"
#include "widgets/LineEdits.h"
#include "widgets/Usertreewidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A template rather than a QObject parameter, so the caller gets the concrete type back and can
// assign it straight to a typed member. The name is read as Latin-1 and has to stay within that
// character set; w is used without a null check.
template <typename T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The text is a placeholder that shows until the caller replaces it. An empty align tests as false
// and leaves Qt's default for labels, left and vertically centred: linename_1 keeps that, while
// labName_1 passes kRight.
QLabel* Label(QWidget* parent, const char* name, Qt::Alignment align = Qt::Alignment())
{
    QLabel* l = Named(new QLabel(parent), name);
    l->setText(QStringLiteral("TextLabel"));
    if (align)
        l->setAlignment(align);
    return l;
}

// Serves the five buttons beside each tree stack and also btnSave and btnCancel. Only a lower
// bound is set: QSize(0, 40) leaves the width to the layout, and a caller that wants a fixed size
// adds the maximum itself.
QPushButton* KindButton(QWidget* parent, const char* name, QSize minimum)
{
    QPushButton* b = Named(new QPushButton(parent), name);
    b->setMinimumSize(minimum);
    b->setText(QStringLiteral("PushButton"));
    return b;
}

// The tree has no parent yet, so nothing owns it until QStackedWidget::addWidget reparents it; one
// that is not added would leak. Its constructor sets a default object name, which Named then
// overwrites so that the trees can be told apart.
CUserDeviceTree* Tree(const char* name)
{
    return Named(new CUserDeviceTree(nullptr), name);
}

// An equal minimum and maximum pin the size, so a layout can neither stretch nor squeeze the
// widget, whatever its size policy says.
void Fixed(QWidget* w, int width, int height)
{
    w->setMinimumSize(width, height);
    w->setMaximumSize(width, height);
}

// Pins the width alone; the height stays with the size policy and the layout row. The input fields
// use it to line up at 150 pixels.
void FixedWidth(QWidget* w, int width)
{
    w->setMinimumWidth(width);
    w->setMaximumWidth(width);
}

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
// For captions beside tall cells, such as the remark editor or the frames, where vertical centring
// would move the caption away from the top of its content.
constexpr Qt::Alignment kRightTop = Qt::AlignRight | Qt::AlignTop;

} // namespace

// Call it once per root, on a widget without a layout: Qt does not install a second layout on the
// same widget, and a repeated call would overwrite the members with a second set of pointers. root
// must not be null. What is created here ends up owned by root through parents and layouts, so the
// class deletes nothing.
void CUserClass::setupUi(QWidget* root)
{
    // A name the caller has already given is kept; the default fills in only an empty one.
    if (root->objectName().isEmpty())
        root->setObjectName(QStringLiteral("CUserClass"));
    root->resize(965, 662);
    // Set on the root so that children without a font of their own inherit the 10-point size.
    QFont font;
    font.setPointSize(10);
    root->setFont(font);

    verticalLayout_5 = Named(new QVBoxLayout(root), "verticalLayout_5");
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    UserWidget = Named(new QWidget(root), "UserWidget");
    gridLayout_3 = Named(new QGridLayout(UserWidget), "gridLayout_3");
    gridLayout_3->setContentsMargins(10, 10, 10, 10);
    gridLayout_3->setHorizontalSpacing(10);
    gridLayout_3->setVerticalSpacing(0);

    // ---- left column ----
    wndLeftContainer = Named(new QWidget(UserWidget), "wndLeftContainer");
    // 16777215 is Qt's QWIDGETSIZE_MAX and means no limit: the column is at most 200 pixels wide
    // but may grow freely in height.
    wndLeftContainer->setMaximumSize(200, 16777215);
    verticalLayout = Named(new QVBoxLayout(wndLeftContainer), "verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    labTitle = Label(wndLeftContainer, "labTitle", Qt::AlignLeft | Qt::AlignVCenter);
    labTitle->setMinimumSize(0, 40);
    verticalLayout->addWidget(labTitle);
    hlayBtn = Named(new QHBoxLayout(), "hlayBtn");
    hlayBtn->setSpacing(8);
    hlayBtn->setContentsMargins(8, 8, 8, 8);
    // Runs over the addresses of the members, so each new button is stored directly in its field;
    // the list order is also the left-to-right order in the row. The 18 by 18 maximum wins over
    // the Expanding policy and leaves the remaining width to the search box.
    for (auto* slot : {&btnAddRole, &btnAddUser, &btnDel}) {
        *slot = new QPushButton(wndLeftContainer);
        (*slot)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        (*slot)->setMaximumSize(18, 18);
        hlayBtn->addWidget(*slot);
    }
    // The loop handles bare pointers and knows no names, so they are set here, still ahead of
    // connectSlotsByName, which matches by them.
    btnAddRole->setObjectName(QStringLiteral("btnAddRole"));
    btnAddUser->setObjectName(QStringLiteral("btnAddUser"));
    btnDel->setObjectName(QStringLiteral("btnDel"));
    lineSearch = Named(new CSearchEdit(wndLeftContainer), "lineSearch");
    lineSearch->setMinimumSize(0, 23);
    hlayBtn->addWidget(lineSearch);
    // hlayBtn had no parent until now; addLayout hands it to the column. Its widgets already have
    // wndLeftContainer as parent, so they need no reparenting.
    verticalLayout->addLayout(hlayBtn);
    userstree = Named(new CUsertreewidget(wndLeftContainer), "userstree");
    userstree->headerItem()->setText(0, QStringLiteral("1"));
    verticalLayout->addWidget(userstree);
    gridLayout_3->addWidget(wndLeftContainer, 0, 0);

    // ---- right side ----
    wndRightContainer = Named(new QWidget(UserWidget), "wndRightContainer");
    wndRightContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_2 = Named(new QVBoxLayout(wndRightContainer), "verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    labTitle_2 = Label(wndRightContainer, "labTitle_2");
    QSizePolicy titlePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    titlePolicy.setHorizontalStretch(4);
    labTitle_2->setSizePolicy(titlePolicy);
    labTitle_2->setMinimumSize(0, 40);
    verticalLayout_2->addWidget(labTitle_2);
    // In a vertical layout it is the spacer's height that counts: with the spacing at 0, its 20
    // pixels separate the title from the stack.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    verticalLayout_2->addItem(horizontalSpacer);
    stackedRight = Named(new QStackedWidget(wndRightContainer), "stackedRight");
    stackedRight->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // info view
    page = Named(new QWidget(), "page");
    gridLayout = Named(new QGridLayout(page), "gridLayout");
    gridLayout->setSpacing(6);
    {
        int l, t, r, b;
        // Top and bottom margins come from the style, so they are read first and written back
        // unchanged; only left and right are replaced, by 50 and 20.
        gridLayout->getContentsMargins(&l, &t, &r, &b);
        gridLayout->setContentsMargins(50, t, 20, b);
    }
    // Row 0 holds the name in columns 0 and 1 and the role in columns 3 and 4, with expanding
    // spacers in columns 2 and 5 taking up spare width. The rows below have a caption in column 0
    // and their content from column 1 on.
    labName_1 = Label(page, "labName_1", kRight);
    labName_1->setLayoutDirection(Qt::RightToLeft);
    gridLayout->addWidget(labName_1, 0, 0);
    linename_1 = Label(page, "linename_1");
    gridLayout->addWidget(linename_1, 0, 1);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacer_2, 0, 2);
    labRole_1 = Label(page, "labRole_1", kRight);
    labRole_1->setMinimumWidth(100);
    gridLayout->addWidget(labRole_1, 0, 3);
    lineRole_1 = Label(page, "lineRole_1");
    lineRole_1->setMinimumSize(100, 25);
    lineRole_1->setMaximumHeight(25);
    gridLayout->addWidget(lineRole_1, 0, 4);
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacer_3, 0, 5);
    labRemake_1 = Label(page, "labRemake_1", kRight);
    gridLayout->addWidget(labRemake_1, 1, 0);
    lineRemark_1 = Label(page, "lineRemark_1");
    lineRemark_1->setMinimumHeight(25);
    lineRemark_1->setMaximumHeight(25);
    gridLayout->addWidget(lineRemark_1, 1, 1);
    labMenuRight_1 = Label(page, "labMenuRight_1", kRightTop);
    labMenuRight_1->setMinimumSize(0, 23);
    gridLayout->addWidget(labMenuRight_1, 2, 0);
    wndRight_1 = Named(new QWidget(page), "wndRight_1");
    // One row by five columns covers columns 1 to 5, the full width beside the caption. The
    // container itself is left empty here.
    gridLayout->addWidget(wndRight_1, 2, 1, 1, 5);
    labChannel_1 = Label(page, "labChannel_1", kRightTop);
    gridLayout->addWidget(labChannel_1, 3, 0);
    frame_1 = Named(new QFrame(page), "frame_1");
    frame_1->setMaximumSize(500, 16777215);
    frame_1->setFrameShape(QFrame::StyledPanel);
    frame_1->setFrameShadow(QFrame::Raised);
    horizontalLayout = Named(new QHBoxLayout(frame_1), "horizontalLayout");
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(1, 1, 1, 1);
    verticalLayout_3 = Named(new QVBoxLayout(), "verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    btnPreview_1 = KindButton(frame_1, "btnPreview_1", QSize(0, 40));
    btnPlayback_1 = KindButton(frame_1, "btnPlayback_1", QSize(0, 40));
    btnBackup_1 = KindButton(frame_1, "btnBackup_1", QSize(0, 40));
    btnPTZ_1 = KindButton(frame_1, "btnPTZ_1", QSize(0, 40));
    btnEfocus_1 = KindButton(frame_1, "btnEfocus_1", QSize(0, 40));
    for (QPushButton* b : {btnPreview_1, btnPlayback_1, btnBackup_1, btnPTZ_1, btnEfocus_1})
        verticalLayout_3->addWidget(b);
    // Besides pushing the buttons to the top, its width of 109 with a Minimum policy keeps this
    // column at least that wide, since these buttons were created with a minimum width of 0.
    verticalSpacer = new QSpacerItem(109, 268, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_3->addItem(verticalSpacer);
    horizontalLayout->addLayout(verticalLayout_3);
    stackedChannel_1 = Named(new QStackedWidget(frame_1), "stackedChannel_1");
    stackedChannel_1->setMinimumSize(0, 40);
    // The order in which the trees are added below fixes their stack indexes: Preview_1 is 0,
    // Playback_1 is 1, Backup_1 is 2, PTZ_1 is 3 and Efocus_1 is 4. Selecting a tree by number
    // depends on that order.
    Preview_1 = Tree("Preview_1");
    Playback_1 = Tree("Playback_1");
    Backup_1 = Tree("Backup_1");
    PTZ_1 = Tree("PTZ_1");
    Efocus_1 = Tree("Efocus_1");
    for (CUserDeviceTree* t : {Preview_1, Playback_1, Backup_1, PTZ_1, Efocus_1})
        stackedChannel_1->addWidget(t);
    horizontalLayout->addWidget(stackedChannel_1);
    gridLayout->addWidget(frame_1, 3, 1, 1, 5);
    stackedRight->addWidget(page);

    // edit view
    page_2 = Named(new QWidget(), "page_2");
    gridLayout_4 = Named(new QGridLayout(page_2), "gridLayout_4");
    gridLayout_4->setSpacing(6);
    {
        int l, t, r, b;
        gridLayout_4->getContentsMargins(&l, &t, &r, &b);
        gridLayout_4->setContentsMargins(50, t, 20, b);
    }
    // Created without Label, so this caption starts empty instead of showing the placeholder text.
    labName_2 = Named(new QLabel(page_2), "labName_2");
    labName_2->setLayoutDirection(Qt::RightToLeft);
    labName_2->setAlignment(kRight);
    gridLayout_4->addWidget(labName_2, 0, 0);
    lineName_2 = Named(new QLineEdit(page_2), "lineName_2");
    FixedWidth(lineName_2, 150);
    gridLayout_4->addWidget(lineName_2, 0, 1);
    labRole_2 = Label(page_2, "labRole_2", kRight);
    labRole_2->setMaximumWidth(60);
    // Columns 2 and 3 stay free in this row because the three bars of the row below occupy columns
    // 2 to 4; the role field therefore lands in column 5.
    gridLayout_4->addWidget(labRole_2, 0, 4);
    comRole_2 = Named(new QComboBox(page_2), "comRole_2");
    FixedWidth(comRole_2, 150);
    gridLayout_4->addWidget(comRole_2, 0, 5);
    labPassword_2 = Label(page_2, "labPassword_2", kRight);
    gridLayout_4->addWidget(labPassword_2, 1, 0);
    linePassword_2 = Named(new CPasswordlineEdit(page_2), "linePassword_2");
    FixedWidth(linePassword_2, 150);
    linePassword_2->setEchoMode(QLineEdit::Password);
    gridLayout_4->addWidget(linePassword_2, 1, 1);
    labGrade1_2 = Named(new QLabel(page_2), "labGrade1_2");
    labGrade2_2 = Named(new QLabel(page_2), "labGrade2_2");
    labGrade3_2 = Named(new QLabel(page_2), "labGrade3_2");
    // The bars go into columns 2, 3 and 4 of the password row, directly right of the field; col
    // ends at 5, which this row leaves unused.
    int col = 2;
    for (QLabel* bar : {labGrade1_2, labGrade2_2, labGrade3_2}) {
        Fixed(bar, 50, 10);
        gridLayout_4->addWidget(bar, 1, col++);
    }
    labConfirm_2 = Label(page_2, "labConfirm_2", kRight);
    gridLayout_4->addWidget(labConfirm_2, 2, 0);
    lineConfirm_2 = Named(new CPasswordlineEdit(page_2), "lineConfirm_2");
    FixedWidth(lineConfirm_2, 150);
    lineConfirm_2->setEchoMode(QLineEdit::Password);
    gridLayout_4->addWidget(lineConfirm_2, 2, 1);
    horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Spans columns 2 to 4, the same ones the bars use one row higher.
    gridLayout_4->addItem(horizontalSpacer_4, 2, 2, 1, 3);
    horizontalSpacer_5 = new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Minimum);
    gridLayout_4->addItem(horizontalSpacer_5, 2, 5);
    labRemark_2 = Label(page_2, "labRemark_2", kRightTop);
    gridLayout_4->addWidget(labRemark_2, 3, 0);
    lineRemark_2 = Named(new QTextEdit(page_2), "lineRemark_2");
    lineRemark_2->setMaximumHeight(60);
    gridLayout_4->addWidget(lineRemark_2, 3, 1, 1, 5);
    labMenuRight_2 = Label(page_2, "labMenuRight_2", kRightTop);
    labMenuRight_2->setMinimumSize(0, 23);
    // Spans rows 4 and 5 because the content beside it is split: the check box in row 4 and the
    // container in row 5.
    gridLayout_4->addWidget(labMenuRight_2, 4, 0, 2, 1);
    checkRightAll_2 = Named(new QCheckBox(page_2), "checkRightAll_2");
    checkRightAll_2->setText(QStringLiteral("CheckBox"));
    gridLayout_4->addWidget(checkRightAll_2, 4, 1);
    wndRight_2 = Named(new QWidget(page_2), "wndRight_2");
    // Six columns from column 1 reach column 6, which no other item in this grid uses.
    gridLayout_4->addWidget(wndRight_2, 5, 1, 1, 6);
    labChannel_2 = Label(page_2, "labChannel_2", kRightTop);
    gridLayout_4->addWidget(labChannel_2, 6, 0);
    frame_2 = Named(new QFrame(page_2), "frame_2");
    frame_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    frame_2->setFrameShape(QFrame::StyledPanel);
    frame_2->setFrameShadow(QFrame::Raised);
    gridLayout_2 = Named(new QGridLayout(frame_2), "gridLayout_2");
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(1, 1, 1, 1);
    verticalLayout_4 = Named(new QVBoxLayout(), "verticalLayout_4");
    verticalLayout_4->setSpacing(0);
    btnPreview_2 = KindButton(frame_2, "btnPreview_2", QSize(109, 40));
    btnPlayback_2 = KindButton(frame_2, "btnPlayback_2", QSize(109, 40));
    btnBackup_2 = KindButton(frame_2, "btnBackup_2", QSize(109, 40));
    btnPTZ_2 = KindButton(frame_2, "btnPTZ_2", QSize(109, 40));
    btnEfocus_2 = KindButton(frame_2, "btnEfocus_2", QSize(109, 40));
    for (QPushButton* b : {btnPreview_2, btnPlayback_2, btnBackup_2, btnPTZ_2, btnEfocus_2})
        verticalLayout_4->addWidget(b);
    // Two expanding spacers below the buttons share the spare height, which keeps the buttons at
    // the top.
    verticalSpacer_2 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalSpacer_3 = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_4->addItem(verticalSpacer_2);
    verticalLayout_4->addItem(verticalSpacer_3);
    gridLayout_2->addLayout(verticalLayout_4, 0, 0);
    stackedChannel_2 = Named(new QStackedWidget(frame_2), "stackedChannel_2");
    Preview_2 = Tree("Preview_2");
    Playback_2 = Tree("Playback_2");
    Backup_2 = Tree("Backup_2");
    PTZ_2 = Tree("PTZ_2");
    Efocus_2 = Tree("Efocus_2");
    for (CUserDeviceTree* t : {Preview_2, Playback_2, Backup_2, PTZ_2, Efocus_2})
        stackedChannel_2->addWidget(t);
    gridLayout_2->addWidget(stackedChannel_2, 0, 1);
    // Four columns from column 1 end at column 4, which leaves column 5 of this row to the save
    // and cancel buttons.
    gridLayout_4->addWidget(frame_2, 6, 1, 1, 4);
    verticalLayout_7 = Named(new QVBoxLayout(), "verticalLayout_7");
    verticalLayout_7->setSpacing(6);
    // Takes the spare height so that the two buttons sit at the bottom. Its width of 150 matches
    // comRole_2, which is in the same grid column.
    verticalSpacer_4 = new QSpacerItem(150, 37, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_7->addItem(verticalSpacer_4);
    horizontalLayout_2 = Named(new QHBoxLayout(), "horizontalLayout_2");
    horizontalLayout_2->setSpacing(6);
    {
        int l, t, r, b;
        // A layout without a parent reports margins of 0, so the result is 6 on the left and 0 on
        // the other sides.
        horizontalLayout_2->getContentsMargins(&l, &t, &r, &b);
        horizontalLayout_2->setContentsMargins(6, t, r, b);
    }
    btnSave = KindButton(page_2, "btnSave", QSize(70, 24));
    btnSave->setMaximumSize(70, 24);
    btnCancel = KindButton(page_2, "btnCancel", QSize(70, 24));
    btnCancel->setMaximumSize(70, 24);
    horizontalLayout_2->addWidget(btnSave);
    horizontalLayout_2->addWidget(btnCancel);
    verticalLayout_7->addLayout(horizontalLayout_2);
    gridLayout_4->addLayout(verticalLayout_7, 6, 5);
    stackedRight->addWidget(page_2);

    // The containers are joined from the inside out: the stack goes into the right side, the right
    // side into column 1 beside the left column, and the whole into root.
    verticalLayout_2->addWidget(stackedRight);
    gridLayout_3->addWidget(wndRightContainer, 0, 1);
    verticalLayout_5->addWidget(UserWidget);

    root->setWindowTitle(QStringLiteral("CUser"));
    // Indexes count from 0, so the form opens on the edit page with PTZ_2 in front, while the info
    // page has Preview_1 in front. Qt ignores an index that has no page, so these calls must
    // follow the addWidget calls.
    stackedRight->setCurrentIndex(1);
    stackedChannel_1->setCurrentIndex(0);
    stackedChannel_2->setCurrentIndex(3);
    // Connects slots of root that follow Qt's naming pattern, for example on_btnSave_clicked, to
    // the children with those object names. It has to come last: only descendants of root that
    // already carry their names are found.
    QMetaObject::connectSlotsByName(root);
}

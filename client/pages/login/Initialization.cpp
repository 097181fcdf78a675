/*
 * Runs a two-page wizard that collects an administrator password and three security answers and
 * hands them to RunFirstRunInitialization in one go. The constructor has BuildForm create the
 * bare, named controls, then gives them texts, pictures and signals. Typing a password updates the
 * cached grade, which the Next button passes to the password check; only a pass switches the stack
 * to the second page. The finish button checks the answers in order, gathers the input of both
 * pages and accepts the dialog once the first-run step succeeds. Until then the entries live in
 * the controls alone.
 */
#include "pages/login/Initialization.h"

#include "core/InitLanguage.h"
#include "pages/login/FirstRun.h"
#include "pages/login/LoginSecrets.h"
#include "pages/login/LoginSheet.h"
#include "pages/login/PasswordRules.h"
#include "widgets/Information.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The whole key is looked up, prefix and spelling included, so a key reworded here asks for a
// different translation entry.
QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

constexpr const char* kAnswerLongTextKey = "Login.The answer is too long!";

// Red message line that starts hidden. A layout gives a hidden widget no room, so the rows below
// move down only while a message is shown.
QLabel* ErrorLabel(QWidget* parent, const char* name)
{
    auto* lab = new QLabel(parent);
    lab->setObjectName(QString::fromLatin1(name));
    lab->setStyleSheet(QStringLiteral("color:red;"));
    QFont f = lab->font();
    f.setPointSize(12);
    lab->setFont(f);
    lab->hide();
    return lab;
}

// Sets only the size limits of one strength bar; its look comes from PasswordRules::PaintBars.
QLabel* Bar(QWidget* parent, const char* name)
{
    auto* bar = new QLabel(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setMinimumWidth(50);
    bar->setMaximumHeight(10);
    return bar;
}

} // namespace

// Box numbers run from 0 to 2, matching the index of comQuestion; another number gives an empty
// list. The texts are translated when called, so a list already put in a box keeps the language it
// was filled with.
QStringList CInitialization::QuestionsOfBox(int nBox)
{
    switch (nBox) {
    case 0:
        return {Tr("Login.What is your favorite children's book?"),
                Tr("Login.What was you dream job when you were young?"),
                Tr("Login.What was the color of your first car?"),
                Tr("Login.What was your nickname?"),
                Tr("Login.What is your favorite siger or band?"),
                Tr("Login.What is the name of your favorite film?")};
    case 1:
        return {Tr("Login.What was the first boss?"),
                Tr("Login.When is your father's birthday?"),
                Tr("Login.What was the name of your first pet?"),
                Tr("Login.What was the brand of your first cellphone?"),
                Tr("Login.When was the name of your first wlwmentary school?"),
                Tr("Login.What was the first thing you learned to cook?")};
    case 2:
        return {Tr("Login.What is the name of your favorite film?"),
                Tr("Login.Where did you go the first time you flew on a plane?"),
                Tr("Login.Where is your hometown?"),
                Tr("Login.What was your major in college?"),
                Tr("Login.When was your first time to go to work?"),
                Tr("Login.What is the name of your faxor favorite sports team?")};
    default:
        return {};
    }
}

// The border image stretches with the label, and the quotes around the path let it contain spaces.
// The font size has to travel in the same string because setStyleSheet replaces the label's whole
// sheet.
QString CInitialization::StepStyle(const QString& strPicture)
{
    return QStringLiteral("border-image:url(\"") + LoginSheet::SkinFile(strPicture)
        + QStringLiteral("\");font-size:14px;");
}

CInitialization::CInitialization(QWidget* parent)
    : CTitleDialog(parent, true)
{
    // Comes first: the lines below use the control pointers, which are null until BuildForm has
    // run.
    BuildForm();
    // The form places its pages by geometry and has no layout to size it: it takes the
    // height below the title bar of the 568 x 376 the start-up gives the dialog.
    m_form->setMinimumHeight(349);
    // The form is created without a parent; entering the layout makes it a child of this dialog's
    // content, which then owns it and shows it embedded instead of as a window.
    m_contentLayout->addWidget(m_form);
    SetTitle(Tr("Login.Initialization"));

    // Page 1: the password.
    labSetting1->setText(Tr("Login.1.Passward Setting"));
    // Each page has its own pair of step headings, here with step 1 marked and on page 2 with step
    // 2 marked. Switching the page therefore moves the mark without restyling anything.
    labSetting1->setStyleSheet(StepStyle(QStringLiteral("/Dialog/step1_check.png")));
    labProtecion1->setText(Tr("Login.2.Passward Protection"));
    labProtecion1->setStyleSheet(StepStyle(QStringLiteral("/Dialog/step2_normal.png")));
    const QPixmap info(LoginSheet::SkinFile(QStringLiteral("/TabImages/Information.png")));
    labIcon->setPixmap(info);
    labTitle->setText(Tr("Login.Please set admin password at fiest installation!"));
    labPassword->setText(Tr("Login.Password"));
    labSrtength->setText(Tr("Login.Password Strengrh"));
    labConfirm->setText(Tr("Login.Comfirm Password"));
    checkLogin->setText(Tr("Login.Auto Login afterRegistration"));
    btnNext->setText(Tr("Login.Next"));
    butCancel->setText(Tr("Login.Cancel"));
    // One validator serves both password lines. setValidator does not take ownership, so the
    // dialog is its parent and deletes it.
    m_validator = PasswordRules::MakeValidator(this);
    linePassword->setValidator(m_validator);
    lineConfirm->setValidator(m_validator);
    // Grade 0 is also the initial value of the grade member, so the bars agree with it before the
    // first keystroke.
    PasswordRules::PaintBars(labGrade1, labGrade2, labGrade3, 0);

    // Page 2: the security questions.
    labSetting2->setText(Tr("Login.1.Passward Setting"));
    labSetting2->setStyleSheet(StepStyle(QStringLiteral("/Dialog/step1_normal.png")));
    labProtecion2->setText(Tr("Login.2.Passward Protection"));
    labProtecion2->setStyleSheet(StepStyle(QStringLiteral("/Dialog/step2_check.png")));
    labIcon2->setPixmap(info);
    labTitle2->setText(Tr("Login.Please set security questions!"));
    const QString questionCaptions[3] = {Tr("Login.Question 1"), Tr("Login.Question 2"), Tr("Login.Question 3")};
    // The transparent icon, one pixel wide and 24 high, is there for its height: it keeps the rows
    // of the question lists from getting lower than 24 pixels. The icon size set on each box has
    // to match it.
    QPixmap blank(1, 24);
    blank.fill(Qt::transparent);
    const QIcon blankIcon(blank);
    for (int i = 0; i < 3; ++i) {
        labQuestion[i]->setText(questionCaptions[i]);
        labAnswer[i]->setText(Tr("Login.Answer"));
        comQuestion[i]->setEditable(false);
        comQuestion[i]->setIconSize(QSize(1, 24));
        for (const QString& q : QuestionsOfBox(i))
            comQuestion[i]->addItem(blankIcon, q);
        comQuestion[i]->setCurrentIndex(0);
    }
    btnOk->setText(Tr("Login.finsh"));

    // Longer translations than the form was drawn for: captions keep their whole text, the
    // headings may run on to the dialog's right edge.
    for (QLabel* caption : {labPassword, labSrtength, labConfirm})
        caption->setMinimumWidth(qMax(120, caption->sizeHint().width()));
    // The column's size hint already includes the caption widths set just above, so this must
    // follow them. With x = 110 the upper bound is 568 - 110 - 8 = 450: a hint of 500 gives 450, a
    // hint of 300 gives the drawn 360. The headings work the same way, labTitle between 301 and
    // 404 and labTitle2 between 401 and 484.
    QWidget* column = labPassword->parentWidget();
    column->resize(qBound(360, column->sizeHint().width(), 568 - column->x() - 8), column->height());
    labTitle->resize(qBound(301, labTitle->sizeHint().width(), 568 - labTitle->x() - 4), labTitle->height());
    labTitle2->resize(qBound(401, labTitle2->sizeHint().width(), 568 - labTitle2->x() - 4), labTitle2->height());

    stackedWidget->setCurrentIndex(0);

    // textChanged also fires for text set by code, unlike textEdited, so the grade follows the
    // line however it is filled.
    connect(linePassword, &QLineEdit::textChanged, this, &CInitialization::GradeChanged);
    connect(btnNext, &QPushButton::clicked, this, &CInitialization::butNext_click);
    connect(butCancel, &QPushButton::clicked, this, &CInitialization::butCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CInitialization::butFinsh_click);
}

CInitialization::~CInitialization() = default;

// Creates the controls with object names, positions and parents but without captions, which the
// constructor adds. Call it once only: a second call would overwrite the pointers. The two pages
// start without a parent and pass to the stack with addWidget, in the order that makes them index
// 0 and 1.
void CInitialization::BuildForm()
{
    m_form = new QDialog(nullptr);
    m_form->setObjectName(QStringLiteral("CInitializationClass"));
    m_form->resize(600, 362);
    stackedWidget = new QStackedWidget(m_form);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setGeometry(0, 0, 661, 362);
    QFont f = stackedWidget->font();
    f.setPointSize(12);
    stackedWidget->setFont(f);

    auto label = [](QWidget* parent, const char* name) {
        auto* lab = new QLabel(parent);
        lab->setObjectName(QString::fromLatin1(name));
        return lab;
    };

    // ---- page 1 ----
    QWidget* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    labSetting1 = label(page, "labSetting1");
    labSetting1->setGeometry(0, 0, 325, 41);
    labSetting1->setAlignment(Qt::AlignCenter);
    labProtecion1 = label(page, "labProtecion1");
    // Starts 67 pixels before labSetting1 ends (325 - 258), so the two headings overlap; the one
    // created later lies on top. Page 2 has the same overlap.
    labProtecion1->setGeometry(258, 0, 321, 41);
    labProtecion1->setAlignment(Qt::AlignCenter);
    labIcon = label(page, "labIcon");
    labIcon->setGeometry(120, 60, 23, 23);
    labTitle = label(page, "labTitle");
    labTitle->setGeometry(160, 60, 301, 21);
    QWidget* widget = new QWidget(page);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(110, 90, 360, 241);
    auto* column = new QVBoxLayout(widget);
    column->setSpacing(15);
    column->setContentsMargins(0, 0, 0, 0);

    auto* rowPassword = new QHBoxLayout;
    labPassword = label(widget, "labPassword");
    labPassword->setMinimumWidth(120);
    linePassword = new QLineEdit(widget);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setMinimumHeight(23);
    linePassword->setEchoMode(QLineEdit::Password);
    rowPassword->addWidget(labPassword);
    rowPassword->addWidget(linePassword);
    column->addLayout(rowPassword);
    labError1 = ErrorLabel(widget, "labError1");
    column->addWidget(labError1);

    auto* rowStrength = new QHBoxLayout;
    labSrtength = label(widget, "labSrtength");
    labSrtength->setMinimumWidth(120);
    labGrade1 = Bar(widget, "labGrade1");
    labGrade2 = Bar(widget, "labGrade2");
    labGrade3 = Bar(widget, "labGrade3");
    rowStrength->addWidget(labSrtength);
    rowStrength->addWidget(labGrade1);
    rowStrength->addSpacerItem(new QSpacerItem(20, 20));
    rowStrength->addWidget(labGrade2);
    rowStrength->addSpacerItem(new QSpacerItem(20, 20));
    rowStrength->addWidget(labGrade3);
    column->addLayout(rowStrength);

    auto* rowConfirm = new QHBoxLayout;
    labConfirm = label(widget, "labConfirm");
    labConfirm->setMinimumWidth(120);
    lineConfirm = new QLineEdit(widget);
    lineConfirm->setObjectName(QStringLiteral("lineConfirm"));
    lineConfirm->setMinimumHeight(23);
    lineConfirm->setEchoMode(QLineEdit::Password);
    rowConfirm->addWidget(labConfirm);
    rowConfirm->addWidget(lineConfirm);
    column->addLayout(rowConfirm);
    labError2 = ErrorLabel(widget, "labError2");
    column->addWidget(labError2);
    checkLogin = new QCheckBox(widget);
    checkLogin->setObjectName(QStringLiteral("checkLogin"));
    checkLogin->setChecked(false);
    column->addWidget(checkLogin);
    // Takes up the spare height at the bottom, so the rows stay together at the top when an error
    // line appears or goes.
    column->addStretch(1);

    // The buttons must be created after the column widget. The column reaches down to y = 331 and
    // the buttons start at 310; when the constructor widens it to 450 it covers x up to 560, past
    // both buttons. As later siblings they lie above it and get the clicks.
    btnNext = new QPushButton(page);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setGeometry(380, 310, 75, 23);
    butCancel = new QPushButton(page);
    butCancel->setObjectName(QStringLiteral("butCancel"));
    butCancel->setGeometry(480, 310, 75, 23);
    stackedWidget->addWidget(page);

    // ---- page 2 ----
    QWidget* page2 = new QWidget;
    page2->setObjectName(QStringLiteral("page_2"));
    labSetting2 = label(page2, "labSetting2");
    labSetting2->setGeometry(0, 0, 325, 41);
    labSetting2->setAlignment(Qt::AlignCenter);
    labProtecion2 = label(page2, "labProtecion2");
    labProtecion2->setGeometry(258, 0, 331, 41);
    labProtecion2->setAlignment(Qt::AlignCenter);
    labIcon2 = label(page2, "labIcon2");
    labIcon2->setGeometry(50, 50, 23, 23);
    labTitle2 = label(page2, "labTitle2");
    labTitle2->setGeometry(80, 50, 401, 21);
    QWidget* widget2 = new QWidget(page2);
    widget2->setObjectName(QStringLiteral("widget_2"));
    widget2->setGeometry(40, 70, 451, 241);
    auto* column2 = new QVBoxLayout(widget2);
    column2->setContentsMargins(0, 0, 0, 0);
    // One row per question, one column per control. Index 0 ends with labError3 because labError1
    // and labError2 belong to the password page.
    const char* const names[3][5] = {
        {"labQuestion1", "comQuestion1", "labAnswer1", "lineAnswer1", "labError3"},
        {"labQuestion2", "comQuestion2", "labAnswer2", "lineAnswer2", "labError4"},
        {"labQuestion3", "comQuestion3", "labAnswer3", "lineAnswer3", "labError5"},
    };
    for (int i = 0; i < 3; ++i) {
        auto* rowQ = new QHBoxLayout;
        labQuestion[i] = label(widget2, names[i][0]);
        labQuestion[i]->setFixedWidth(75);
        comQuestion[i] = new QComboBox(widget2);
        comQuestion[i]->setObjectName(QString::fromLatin1(names[i][1]));
        comQuestion[i]->setMinimumHeight(23);
        rowQ->addWidget(labQuestion[i]);
        // The stretch gives the box all width left beside the fixed caption.
        rowQ->addWidget(comQuestion[i], 1);
        column2->addLayout(rowQ);
        auto* rowA = new QHBoxLayout;
        labAnswer[i] = label(widget2, names[i][2]);
        labAnswer[i]->setMinimumWidth(75);
        lineAnswer[i] = new QLineEdit(widget2);
        lineAnswer[i]->setObjectName(QString::fromLatin1(names[i][3]));
        lineAnswer[i]->setMinimumHeight(23);
        rowA->addWidget(labAnswer[i]);
        rowA->addWidget(lineAnswer[i], 1);
        column2->addLayout(rowA);
        labErrorAnswer[i] = ErrorLabel(widget2, names[i][4]);
        column2->addWidget(labErrorAnswer[i]);
    }
    btnOk = new QPushButton(page2);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(440, 310, 75, 23);
    stackedWidget->addWidget(page2);
}

int CInitialization::exec()
{
    return QDialog::exec();
}

void CInitialization::GradeChanged(const QString& text)
{
    // Cached for butNext_click, which passes it on with the text instead of grading again; the two
    // must belong to the same text.
    grade = PasswordRules::Grade(text);
    PasswordRules::PaintBars(labGrade1, labGrade2, labGrade3, grade);
}

// ShowFailure returns true when there is something to report, and the wizard then stays on page 1.
// After a pass page 2 opens, and no control there leads back, so the password taken at the end is
// the one checked here.
void CInitialization::butNext_click()
{
    const PasswordRules::Failure failure =
        PasswordRules::Check(linePassword->text(), lineConfirm->text(), grade);
    if (PasswordRules::ShowFailure(failure, labError1, labError2))
        return;
    stackedWidget->setCurrentIndex(1);
}

void CInitialization::butCancel_click()
{
    // Closes like the title bar's button: the wizard ends with 0 and nothing is written.
    close();
}

void CInitialization::butFinsh_click()
{
    // Only the first empty (or over-long) answer is reported.
    for (int i = 0; i < 3; ++i) {
        // An empty message means that this answer is fine, so both translations must be non-empty.
        // With the answers "a", "" and "", index 0 passes and index 1 sets the message: its label
        // is shown, the other two are hidden and the slot returns before it looks at index 2.
        QString message;
        if (lineAnswer[i]->text().isEmpty())
            message = Tr("Login.Please fill in answer!");
        else if (!LoginSecrets::AnswerFits(lineAnswer[i]->text()))
            message = TranslateText(QString::fromLatin1(kAnswerLongTextKey));
        if (message.isEmpty())
            continue;
        for (int j = 0; j < 3; ++j) {
            if (j == i) {
                labErrorAnswer[j]->setText(message);
                labErrorAnswer[j]->show();
            } else {
                labErrorAnswer[j]->hide();
            }
        }
        return;
    }
    // Clears the message an earlier attempt may have left.
    for (QLabel* lab : labErrorAnswer)
        lab->hide();

    FirstRunInput input;
    input.password = linePassword->text();
    for (int i = 0; i < 3; ++i) {
        // Passes the question as displayed, that is the translated text and not its key or index.
        input.questions[i] = comQuestion[i]->currentText();
        input.answers[i] = lineAnswer[i]->text();
    }
    input.autoLogin = checkLogin->isChecked();
    QString error;
    // On failure the dialog stays open with its entries intact, so the user can press the button
    // again. Only success reaches accept(), which makes exec() return 1.
    if (!RunFirstRunInitialization(input, &error)) {
        CInformation box(nullptr);
        box.resize(325, 169);
        box.SetText(error);
        box.exec();
        return;
    }
    accept();
}

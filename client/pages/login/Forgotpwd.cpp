/*
 * Runs the password reset as a dialog with two stacked pages. The constructor has BuildForm create
 * the controls, then fills in texts, stored questions and signal connections. butNext_click
 * compares the enciphered answers with those in Config.ini and turns to the password page when the
 * three match; butOK_click checks the new password and stores it in the user file. The two steps
 * share the member grade, which GradeChanged keeps in line with the password field and butOK_click
 * hands to the rule check.
 */
#include "pages/login/Forgotpwd.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/login/LoginSecrets.h"
#include "pages/login/LoginSheet.h"
#include "pages/login/PasswordRules.h"
#include "store/XMLUserInfo.h"
#include "widgets/Information.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key)
{
    return TranslateText(QString::fromUtf8(key));
}

// Makes a red message label with its own 12 point font; its text is set when a check fails.
QLabel* ErrorLabel(QWidget* parent, const char* name)
{
    auto* lab = new QLabel(parent);
    lab->setObjectName(QString::fromLatin1(name));
    lab->setStyleSheet(QStringLiteral("color:red;"));
    QFont f = lab->font();
    f.setPointSize(12);
    lab->setFont(f);
    // The longer messages take two lines of the dialog's column rather than losing their end.
    lab->setWordWrap(true);
    return lab;
}

// Makes one segment of the strength display. It has no text, so the minimum width keeps it from
// shrinking to nothing in its row; PasswordRules::PaintBars draws its state.
QLabel* Bar(QWidget* parent, const char* name)
{
    auto* bar = new QLabel(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setMinimumWidth(50);
    bar->setMaximumHeight(10);
    return bar;
}

} // namespace

CForgotpwd::CForgotpwd(QWidget* parent)
    : CTitleDialog(parent, true)
{
    // Must come first: the control pointers used below are null until BuildForm has run.
    BuildForm();
    // The form places its pages by geometry and has no layout to size it: it takes the
    // height below the title bar of the 541 x 377 the login dialog gives it.
    m_form->setMinimumHeight(350);
    // The form was created without a parent; taking it into the layout makes it a child of this
    // dialog, which then frees it.
    m_contentLayout->addWidget(m_form);
    SetTitle(Tr("Login.Password Reset"));

    const QPixmap info(LoginSheet::SkinFile(QStringLiteral("/TabImages/Information.png")));
    labIcon->setPixmap(info);
    labIcon2->setPixmap(info);
    labTitle->setText(Tr("Login.Please set admin password at fiest installation!"));
    labTitle2->setText(Tr("Login.Please answer these security questions!"));
    labPassword->setText(Tr("Login.Password"));
    labSrtength->setText(Tr("Login.Password Strengrh"));
    labConfirm->setText(Tr("Login.Comfirm Password"));
    btnOk->setText(Tr("Login.OK"));
    btnNext->setText(Tr("Login.Next"));
    butCancel->setText(Tr("Login.Cancel"));
    const QString captions[3] = {Tr("Login.Question 1"), Tr("Login.Question 2"), Tr("Login.Question 3")};
    for (int i = 0; i < 3; ++i) {
        labQuestion[i]->setText(captions[i]);
        labAnswer[i]->setText(Tr("Login.Answer"));
    }

    // Done after the texts are set, because the size hint depends on them. A caption that needs
    // 150 pixels gets 150, one that needs 90 gets 120, so a long translation is not cut.
    for (QLabel* caption : {labPassword, labSrtength, labConfirm})
        caption->setMinimumWidth(qMax(120, caption->sizeHint().width()));

    // One validator serves both fields, so a character refused in the password is refused in its
    // confirmation too.
    m_validator = PasswordRules::MakeValidator(this);
    linePassword->setValidator(m_validator);
    lineConfirm->setValidator(m_validator);
    // Hidden labels take no room in the column, so the fields stand close together until there is
    // a message.
    labError1->hide();
    labError2->hide();
    // An empty field sends no textChanged at the start, so the bars are painted once here for
    // grade 0, the initial value of the member.
    PasswordRules::PaintBars(labGrade1, labGrade2, labGrade3, 0);

    // The questions as the first run stored them (already translated then).
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    for (int i = 0; i < 3; ++i)
        labQuestionText[i]->setText(s.ReadConfigText(QStringLiteral("Login/Question%1").arg(i + 1)));

    // textChanged also fires when the text is set by code, so the grade follows the field however
    // it is filled.
    connect(linePassword, &QLineEdit::textChanged, this, &CForgotpwd::GradeChanged);
    connect(btnNext, &QPushButton::clicked, this, &CForgotpwd::butNext_click);
    connect(butCancel, &QPushButton::clicked, this, &CForgotpwd::butCancel_click);
    connect(btnOk, &QPushButton::clicked, this, &CForgotpwd::butOK_click);
}

CForgotpwd::~CForgotpwd() = default;

// Creates the controls, their object names and the layouts, but no visible texts; the constructor
// sets those. The order in which the pages are added gives them their index, and the other methods
// rely on 0 for the password and 1 for the questions.
void CForgotpwd::BuildForm()
{
    m_form = new QDialog(nullptr);
    m_form->setObjectName(QStringLiteral("CForgotpwdClass"));
    m_form->resize(541, 357);
    stackedWidget = new QStackedWidget(m_form);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    // The pages are laid out: the stack takes the form's own size, so the OK button stays on
    // the 541-pixel dialog.
    stackedWidget->setGeometry(0, 0, 541, 357);
    // Set on the stack before the pages are added, so that their controls inherit the size.
    QFont f = stackedWidget->font();
    f.setPointSize(12);
    stackedWidget->setFont(f);

    auto label = [](QWidget* parent, const char* name) {
        auto* lab = new QLabel(parent);
        lab->setObjectName(QString::fromLatin1(name));
        return lab;
    };
    // The icon and title are passed as references to pointers, so the labels made here end up in
    // the members of the page being built.
    auto heading = [&](QWidget* page, QLabel*& icon, QLabel*& title, const char* iconName, const char* titleName,
                       QVBoxLayout* column) {
        auto* row = new QHBoxLayout;
        icon = label(page, iconName);
        icon->setFixedSize(23, 23);
        title = label(page, titleName);
        row->addWidget(icon);
        row->addWidget(title, 1);
        column->addLayout(row);
    };

    // ---- page 0: the new password ----
    QWidget* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(60, 30, 60, 20);
    column->setSpacing(15);
    heading(page, labIcon, labTitle, "labIcon", "labTitle", column);
    auto* rowPassword = new QHBoxLayout;
    labPassword = label(page, "labPassword");
    labPassword->setMinimumWidth(120);
    linePassword = new QLineEdit(page);
    linePassword->setObjectName(QStringLiteral("linePassword"));
    linePassword->setEchoMode(QLineEdit::Password);
    linePassword->setMinimumHeight(23);
    rowPassword->addWidget(labPassword);
    rowPassword->addWidget(linePassword);
    column->addLayout(rowPassword);
    labError1 = ErrorLabel(page, "labError1");
    column->addWidget(labError1);
    auto* rowStrength = new QHBoxLayout;
    labSrtength = label(page, "labSrtength");
    labSrtength->setMinimumWidth(120);
    labGrade1 = Bar(page, "labGrade1");
    labGrade2 = Bar(page, "labGrade2");
    labGrade3 = Bar(page, "labGrade3");
    rowStrength->addWidget(labSrtength);
    rowStrength->addWidget(labGrade1);
    rowStrength->addSpacerItem(new QSpacerItem(20, 20));
    rowStrength->addWidget(labGrade2);
    rowStrength->addSpacerItem(new QSpacerItem(20, 20));
    rowStrength->addWidget(labGrade3);
    column->addLayout(rowStrength);
    auto* rowConfirm = new QHBoxLayout;
    labConfirm = label(page, "labConfirm");
    labConfirm->setMinimumWidth(120);
    lineConfirm = new QLineEdit(page);
    lineConfirm->setObjectName(QStringLiteral("lineConfirm"));
    lineConfirm->setEchoMode(QLineEdit::Password);
    lineConfirm->setMinimumHeight(23);
    rowConfirm->addWidget(labConfirm);
    rowConfirm->addWidget(lineConfirm);
    column->addLayout(rowConfirm);
    labError2 = ErrorLabel(page, "labError2");
    column->addWidget(labError2);
    // The stretch takes up the spare height and pushes the button to the bottom of the page.
    column->addStretch(1);
    btnOk = new QPushButton(page);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(75, 23);
    column->addWidget(btnOk, 0, Qt::AlignRight);
    // The first page added gets index 0; the stack also becomes its owner, as the page was made
    // without a parent.
    stackedWidget->addWidget(page);

    // ---- page 1: the questions ----
    QWidget* page2 = new QWidget;
    page2->setObjectName(QStringLiteral("page_2"));
    auto* column2 = new QVBoxLayout(page2);
    column2->setContentsMargins(40, 20, 160, 20);
    heading(page2, labIcon2, labTitle2, "labIcon2", "labTitle2", column2);
    // One row for each question: its caption, the question text, the answer caption and the answer
    // field. The loop below picks the names by these positions 0 to 3.
    const char* const names[3][4] = {
        {"labQuestion1", "labQuestion11", "labAnswer1", "lineAnswer1"},
        {"labQuestion2", "labQuestion22", "labAnswer2", "lineAnswer2"},
        {"labQuestion3", "labQuestion33", "labAnswer3", "lineAnswer3"},
    };
    for (int i = 0; i < 3; ++i) {
        auto* rowQ = new QHBoxLayout;
        labQuestion[i] = label(page2, names[i][0]);
        labQuestion[i]->setFixedWidth(75);
        labQuestionText[i] = label(page2, names[i][1]);
        rowQ->addWidget(labQuestion[i]);
        rowQ->addWidget(labQuestionText[i], 1);
        column2->addLayout(rowQ);
        auto* rowA = new QHBoxLayout;
        labAnswer[i] = label(page2, names[i][2]);
        labAnswer[i]->setFixedWidth(75);
        lineAnswer[i] = new QLineEdit(page2);
        lineAnswer[i]->setObjectName(QString::fromLatin1(names[i][3]));
        lineAnswer[i]->setMinimumHeight(23);
        rowA->addWidget(labAnswer[i]);
        rowA->addWidget(lineAnswer[i], 1);
        column2->addLayout(rowA);
    }
    labError = ErrorLabel(page2, "labError");
    column2->addWidget(labError);
    column2->addStretch(1);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addStretch(1);
    btnNext = new QPushButton(page2);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setFixedSize(75, 23);
    butCancel = new QPushButton(page2);
    butCancel->setObjectName(QStringLiteral("butCancel"));
    butCancel->setFixedSize(75, 23);
    rowButtons->addWidget(btnNext);
    rowButtons->addWidget(butCancel);
    column2->addLayout(rowButtons);
    stackedWidget->addWidget(page2);

    // A stack shows the first page added to it, which is the password page. Without this line the
    // dialog would open there and skip the questions.
    stackedWidget->setCurrentIndex(1);
}

// The grade is kept as well as painted, because butOK_click passes it to the rule check without
// working it out again.
void CForgotpwd::GradeChanged(const QString& text)
{
    grade = PasswordRules::Grade(text);
    PasswordRules::PaintBars(labGrade1, labGrade2, labGrade3, grade);
}

// Compares in enciphered form, so the stored answers are not deciphered here. It relies on
// EncipherAnswer giving the same result for the same text as at the first run.
void CForgotpwd::butNext_click()
{
    const CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    QString stored[3];
    QString typed[3];
    for (int i = 0; i < 3; ++i) {
        stored[i] = s.ReadConfigText(QStringLiteral("Login/Answer%1").arg(i + 1));
        typed[i] = LoginSecrets::EncipherAnswer(lineAnswer[i]->text());
    }
    // Empty fields are looked for first, in a loop of their own, so that a forgotten answer gets
    // its own message even if another one is wrong. A single space counts as filled in.
    for (QLineEdit* line : lineAnswer) {
        if (line->text().isEmpty()) {
            labError->setText(Tr("Login.please fill in answer!"));
            return;
        }
    }
    // An answer that cannot be enciphered (too long) never matches.
    for (int i = 0; i < 3; ++i) {
        // The isEmpty test matters when a stored answer reads as empty too: without it, a failed
        // encipherment would compare equal. The message does not say which answer was wrong.
        if (typed[i].isEmpty() || typed[i] != stored[i]) {
            labError->setText(Tr("Login.The answer you entered is incorrect,please re-enter the answer!"));
            return;
        }
    }
    // Reached only after three matches; both loops above return early and leave the questions on
    // screen.
    stackedWidget->setCurrentIndex(0);
}

void CForgotpwd::butCancel_click()
{
    close();
}

void CForgotpwd::butOK_click()
{
    // The rule check takes both fields and the grade of the current text. On a failure ShowFailure
    // returns true and the dialog stays open for another try.
    const PasswordRules::Failure failure =
        PasswordRules::Check(linePassword->text(), lineConfirm->text(), grade);
    if (PasswordRules::ShowFailure(failure, labError1, labError2))
        return;
    const QString admin = QString::fromLatin1(LoginSecrets::kAdminName);
    const QString stored = LoginSecrets::Encipher(linePassword->text(), admin);
    // An empty result ends the test before SetUserPwd is called, so a failed encipherment cannot
    // overwrite the stored password.
    if (stored.isEmpty() || !XMLUserInfo::SetUserPwd(admin, stored)) {
        // The old password stays; the operator can try again or close the dialog.
        CInformation box(nullptr);
        box.resize(325, 169);
        box.SetText(TranslateText(QString::fromUtf8(XMLUserInfo::kOpenFailedTextKey)));
        box.exec();
        return;
    }
    // Closes after a successful store and logs nobody in.
    close();
}

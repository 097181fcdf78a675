// The first-run wizard and the administrator password reset, driven through their widgets.

#include "pages/login/FirstRun.h"
#include "pages/login/Forgotpwd.h"
#include "pages/login/Initialization.h"
#include "pages/login/LoginSecrets.h"
#include "pages/login/PasswordRules.h"

#include "LoginStage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

namespace {

// Drives the wizard and the reset dialog by building them directly, typing into their fields and
// clicking their buttons, then reads back the page index, the error labels, the stored values and
// the credentials. The Wizard fixture starts from a configuration whose First flag is true. Reset
// derives from it and completes the first run without a dialog, so its tests begin with an
// administrator password and three answers already stored.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtTestApp);

using LoginTest::BoxCloser;

class Wizard : public LoginTest::Stage
{
protected:
    QString InitialConfig() const override
    {
        return "[Login]\nFirst=true\n\n[System]\nLanguage=English\n\n[style]\nstyle=2\n";
    }
    // Both fields are emptied first because one dialog may serve several rows, and typing would
    // otherwise append to the previous text. Key clicks pass through the field's own input
    // handling, so a character it refuses is dropped; setText would not show that.
    static void TypePasswords(CInitialization& w, const QString& pw, const QString& confirm)
    {
        w.linePassword->clear();
        w.lineConfirm->clear();
        QTest::keyClicks(w.linePassword, pw);
        QTest::keyClicks(w.lineConfirm, confirm);
    }
    // Compares the whole style sheet, so a bar whose style differs in any character counts as
    // unlit.
    static bool Lit(QLabel* bar) { return bar->styleSheet() == PasswordRules::kBarLitStyle; }
};

TEST_F(Wizard, StartsOnThePasswordPageWithEverythingEmpty)
{
    CInitialization w(nullptr);
    EXPECT_EQ(w.stackedWidget->currentIndex(), 0);
    for (QLabel* bar : {w.labGrade1, w.labGrade2, w.labGrade3})
        EXPECT_EQ(bar->styleSheet(), PasswordRules::kBarEmptyStyle);
    // The dialog is never shown here, so isVisible would be false for every child; isHidden
    // reports the label's own explicit state.
    EXPECT_TRUE(w.labError1->isHidden());
    EXPECT_TRUE(w.labError2->isHidden());
    EXPECT_FALSE(w.checkLogin->isChecked());
    EXPECT_TRUE(w.labSetting1->styleSheet().contains("/Dialog/step1_check.png"));
    EXPECT_TRUE(w.labProtecion1->styleSheet().contains("/Dialog/step2_normal.png"));
    // Three boxes of six give 18 texts. A set size of 17 means exactly one text is repeated, and
    // the last check finds it as the final entry of the first box and the first entry of the
    // third.
    QSet<QString> all;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(w.comQuestion[i]->count(), 6);
        EXPECT_EQ(w.comQuestion[i]->currentIndex(), 0);
        EXPECT_FALSE(w.comQuestion[i]->isEditable());
        EXPECT_EQ(w.comQuestion[i]->iconSize(), QSize(1, 24));
        for (int j = 0; j < 6; ++j)
            all.insert(w.comQuestion[i]->itemText(j));
    }
    EXPECT_EQ(all.size(), 17);
    EXPECT_EQ(w.comQuestion[0]->itemText(5), w.comQuestion[2]->itemText(0));
}

TEST_F(Wizard, NextRunsTheRulesAndMovesToTheQuestions)
{
    CInitialization w(nullptr);
    // For each row: the page expected after the click, whether labError1 and labError2 show, and
    // how many bars are lit.
    struct Row { QString pw; QString confirm; int page; bool e1; bool e2; int lit; };
    // One dialog serves all rows, so the passing row must come last. "aB1!xyz" lights all three
    // bars yet is refused with labError1, so strength does not make up for its seven characters.
    // "abcdefgh" lights one bar and gets labError2 although both fields match. In the last row
    // labError2 is still expected to be set from the row before.
    const Row rows[] = {
        {"", "", 0, true, false, 0},
        {"aB1!xyz", "aB1!xyz", 0, true, false, 3},
        {"abcdefgh", "abcdefgh", 0, false, true, 1},
        {"abcdefg1", "abcdefg2", 0, false, true, 2},
        {"abc defg1", "abcdefg1", 1, false, true, 2},   // the blank cannot be typed: passes
    };
    for (const Row& r : rows) {
        TypePasswords(w, r.pw, r.confirm);
        w.btnNext->click();
        EXPECT_EQ(w.stackedWidget->currentIndex(), r.page) << r.pw.toStdString();
        EXPECT_EQ(!w.labError1->isHidden(), r.e1) << r.pw.toStdString();
        EXPECT_EQ(!w.labError2->isHidden(), r.e2) << r.pw.toStdString();
        EXPECT_EQ(int(Lit(w.labGrade1)) + Lit(w.labGrade2) + Lit(w.labGrade3), r.lit) << r.pw.toStdString();
    }
    EXPECT_TRUE(w.labSetting2->styleSheet().contains("/Dialog/step1_normal.png"));
    EXPECT_TRUE(w.labProtecion2->styleSheet().contains("/Dialog/step2_check.png"));
}

TEST_F(Wizard, FinishReportsOnlyTheFirstEmptyOrOverlongAnswer)
{
    struct Row { QString a[3]; int shown; };   // shown: index of the label shown, -1 none
    // In the first row answers 0 and 2 are both empty but only label 0 may show, because checking
    // stops at the first bad answer. The 88-character answer is refused just as an empty one is,
    // while a single blank is accepted.
    const Row rows[] = {
        {{"", "x", ""}, 0},
        {{"x", "", "x"}, 1},
        {{"x", "x", ""}, 2},
        {{"x", QString(88, QLatin1Char('y')), "x"}, 1},
        {{" ", "x", "x"}, -1},
    };
    for (const Row& r : rows) {
        // A new dialog for each row, so that no label, page or result carries over from the row
        // before.
        CInitialization w(nullptr);
        TypePasswords(w, "abcdefg1", "abcdefg1");
        w.btnNext->click();
        ASSERT_EQ(w.stackedWidget->currentIndex(), 1);
        for (int i = 0; i < 3; ++i)
            w.lineAnswer[i]->setText(r.a[i]);
        w.btnOk->click();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!w.labErrorAnswer[i]->isHidden(), i == r.shown) << r.shown << " label " << i;
        EXPECT_EQ(w.result() == QDialog::Accepted, r.shown < 0);
        if (r.shown == 0)
            EXPECT_EQ(w.labErrorAnswer[0]->text(), "Login.Please fill in answer!");
    }
    // The single blank was taken as the answer.
    EXPECT_EQ(Value("Login/Answer1"), LoginSecrets::EncipherAnswer(" "));
}

TEST_F(Wizard, FinishStoresTheQuestionsAsShownAndLogsInWhenTicked)
{
    CInitialization w(nullptr);
    TypePasswords(w, "Good#Pass1", "Good#Pass1");
    w.checkLogin->setChecked(true);
    w.btnNext->click();
    // Entry 5 of the first box is the text it shares with entry 0 of the third box, which stays
    // selected there. Choosing the same question twice is therefore accepted.
    w.comQuestion[0]->setCurrentIndex(5);
    for (int i = 0; i < 3; ++i)
        w.lineAnswer[i]->setText(QString("answer %1").arg(i));
    w.btnOk->click();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(Value("Login/Question1"), Value("Login/Question3"));   // the same question twice
    EXPECT_EQ(Value("Login/Question2"), w.comQuestion[1]->itemText(0));
    EXPECT_EQ(Value("Login/First"), "false");
    EXPECT_EQ(Value("Login/AutoLogin"), "true");
    EXPECT_EQ(CAppContext::GetInstance()->m_Rights.m_strUserName, "admin");
    EXPECT_TRUE(LoginSecrets::CheckCredentials("admin", "Good#Pass1"));
}

TEST_F(Wizard, ClosingOrCancellingLeavesEveryFileAsItWas)
{
    const QByteArray before = FileBytes("Config.ini");
    for (int way = 0; way < 2; ++way) {
        CInitialization w(nullptr);
        // exec blocks until the dialog closes, so the steps are queued beforehand and run once its
        // event loop starts. The captured references stay valid because exec returns within the
        // same pass of the loop.
        QTimer::singleShot(0, [&] {
            TypePasswords(w, "abcdefg1", "abcdefg1");
            if (way == 0) {
                w.butCancel->click();
            } else {
                w.btnNext->click();
                w.lineAnswer[0]->setText("a");
                w.close();   // the title bar's button
            }
        });
        EXPECT_EQ(w.exec(), 0);
    }
    EXPECT_EQ(FileBytes("Config.ini"), before);
    // The file is looked for first, so UserExists is asked only when there is one; either no file
    // or a file without admin passes.
    EXPECT_FALSE(QFile::exists(Org() + "/userinfo.xml") && XMLUserInfo::UserExists("admin"));
}

class Reset : public Wizard
{
protected:
    // The base set-up has to come first, since the first run writes its results into the stage
    // prepared there.
    void SetUp() override
    {
        Wizard::SetUp();
        FirstRunInput in;
        in.password = "Old#Pass1";
        in.questions[0] = "Q1?";
        in.questions[1] = "Q2?";
        in.questions[2] = "Q3?";
        in.answers[0] = "Blue";
        in.answers[1] = "two words";
        // The two escaped bytes are the UTF-8 form of one accented letter, which puts a non-ASCII
        // answer through storing and comparing.
        in.answers[2] = QString::fromUtf8("M\xC3\xBCnchen");
        in.autoLogin = true;
        ASSERT_TRUE(RunFirstRunInitialization(in));
    }
    static void Answer(CForgotpwd& d, const QString& a, const QString& b, const QString& c)
    {
        d.lineAnswer[0]->setText(a);
        d.lineAnswer[1]->setText(b);
        d.lineAnswer[2]->setText(c);
        d.btnNext->click();
    }
};

TEST_F(Reset, OnlyThreeExactAnswersOpenThePasswordPage)
{
    const QString munich = QString::fromUtf8("M\xC3\xBCnchen");
    const char* incorrect = "Login.The answer you entered is incorrect,please re-enter the answer!";
    struct Row { QString a, b, c; const char* message; int page; };
    // The page order is the reverse of the wizard's: 1 holds the questions and 0 the new password.
    // The correct row comes last because it leaves the question page.
    const Row rows[] = {
        {"", "two words", munich, "Login.please fill in answer!", 1},
        {"Blue ", "two words", munich, incorrect, 1},      // trailing blank
        {"blue", "two words", munich, incorrect, 1},       // other capitals
        {"Blue", "two Words", munich, incorrect, 1},
        {"Blue", "two words", "Munchen", incorrect, 1},
        {"Blue", "two words", QString(200, QLatin1Char('x')), incorrect, 1},
        {"Blue", "two words", munich, incorrect, 0},       // right: the label keeps its text
    };
    CForgotpwd d(nullptr);
    EXPECT_EQ(d.stackedWidget->currentIndex(), 1);
    EXPECT_EQ(d.labQuestionText[0]->text(), "Q1?");
    EXPECT_EQ(d.labQuestionText[2]->text(), "Q3?");
    for (const Row& r : rows) {
        Answer(d, r.a, r.b, r.c);
        EXPECT_EQ(d.labError->text(), r.message) << r.a.toStdString() << "|" << r.b.toStdString();
        EXPECT_EQ(d.stackedWidget->currentIndex(), r.page) << r.a.toStdString();
    }
}

TEST_F(Reset, WithoutStoredAnswersEveryAnswerIsIncorrect)
{
    // The answers are blanked before the dialog is built. Those given afterwards are the ones
    // first stored, so a refusal shows that an empty stored value matches nothing.
    for (const char* key : {"Login/Answer1", "Login/Answer2", "Login/Answer3"})
        SetValue(key, "");
    CForgotpwd d(nullptr);
    Answer(d, "Blue", "two words", QString::fromUtf8("M\xC3\xBCnchen"));
    EXPECT_EQ(d.stackedWidget->currentIndex(), 1);
    EXPECT_EQ(d.labError->text(), "Login.The answer you entered is incorrect,please re-enter the answer!");
}

TEST_F(Reset, ANewPasswordReplacesTheOldOneAndConfigStaysAsItWas)
{
    const QByteArray config = FileBytes("Config.ini");
    CForgotpwd d(nullptr);
    // Shown for real, because the later isVisible checks tell an open dialog from a closed one
    // only if it was visible to begin with.
    d.show();
    Answer(d, "Blue", "two words", QString::fromUtf8("M\xC3\xBCnchen"));
    ASSERT_EQ(d.stackedWidget->currentIndex(), 0);
    QTest::keyClicks(d.linePassword, "short");
    d.btnOk->click();
    EXPECT_FALSE(d.labError1->isHidden());
    EXPECT_TRUE(d.isVisible());
    // Only this field needs clearing, as nothing has been typed into the confirmation yet.
    d.linePassword->clear();
    QTest::keyClicks(d.linePassword, "New#Pass2");
    QTest::keyClicks(d.lineConfirm, "New#Pass2");
    EXPECT_TRUE(Lit(d.labGrade3));
    d.btnOk->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(LoginSecrets::CheckCredentials("admin", "New#Pass2"));
    EXPECT_FALSE(LoginSecrets::CheckCredentials("admin", "Old#Pass1"));
    EXPECT_EQ(FileBytes("Config.ini"), config);
}

TEST_F(Reset, AStoreThatCannotBeWrittenKeepsTheDialogOpen)
{
    CForgotpwd d(nullptr);
    d.show();
    Answer(d, "Blue", "two words", QString::fromUtf8("M\xC3\xBCnchen"));
    ASSERT_EQ(d.stackedWidget->currentIndex(), 0);
    QFile::remove(Org() + "/userinfo.xml");
    // A non-empty folder now has the store's file name, so opening it for writing fails whatever
    // rights the test runs with.
    ASSERT_TRUE(QDir(Org()).mkpath("userinfo.xml/inside"));
    QTest::keyClicks(d.linePassword, "New#Pass2");
    QTest::keyClicks(d.lineConfirm, "New#Pass2");
    // Created before the click, because the failure is reported while that click is still being
    // handled.
    BoxCloser closer;
    d.btnOk->click();
    EXPECT_EQ(closer.texts, QStringList{XMLUserInfo::kOpenFailedTextKey});
    EXPECT_TRUE(d.isVisible());
}

} // namespace

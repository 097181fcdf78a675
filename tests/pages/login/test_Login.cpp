// The login dialog over a user store of real stored forms: the credential check as a table,
// what a login writes and sets, what the dialog reads at construction, its boxes, and the
// automatic login.

#include "pages/login/Login.h"
#include "pages/login/LoginSecrets.h"

#include "LoginStage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the real login dialog and the credential check against a user store that holds good,
// damaged, empty and overlong passwords. Config.ini is the link between dialogs: a successful
// login writes it, and the next construction reads it to fill the fields and boxes. Tests
// therefore write the config before they construct a dialog, and compare the file's bytes before
// and after a login that must fail. Where a message box or a running dialog would block, a
// BoxCloser or a polling timer has to be in place first.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtTestApp);

using LoginTest::BoxCloser;
using LoginTest::Stored;

constexpr const char* kFailed = "Login.Login failed-invalid user name or password!";

class LoginDialog : public LoginTest::Stage
{
protected:
    void SetUp() override
    {
        Stage::SetUp();
        // Three records have stored forms that must never let anyone in: one that is not
        // hexadecimal, one made from an empty password, and one of 200 characters. The last
        // consists of valid hexadecimal digits, so its length is what sets it apart from a normal
        // entry.
        UserRecord damaged = User("damaged", "x", 1);
        damaged.pwd = "ZZ01";
        UserRecord empty = User("empty", QString(), 1);
        UserRecord overlong = User("overlong", "x", 1);
        overlong.pwd = QString(200, QLatin1Char('A'));
        // "admin" and "Admin" are separate users with different passwords and rights, which lets
        // the tests prove that names are matched with their case.
        MakeUsers({User("admin", "Admin#123", 65535), User("guest", "Guest#123", 7, {{"5:0", "2"}, {"5:1", "6"}}),
                   User("Admin", "Cap#12345", 3), damaged, empty, overlong});
    }
};

TEST_F(LoginDialog, CredentialsMatchOnlyTheStoredPasswordOfThatUser)
{
    struct Row { QString user; QString password; bool ok; };
    // Neither name nor password is trimmed, as the rows with a trailing blank show. An empty
    // password is refused even for the user whose record was made from one. In the last row the 5
    // characters of "admin" and 91 of the password make 96, one more than the longest text that
    // survives enciphering and back.
    const Row rows[] = {
        {"admin", "Admin#123", true},
        {"admin", "admin#123", false},
        {"admin", "Admin#123 ", false},
        {"admin ", "Admin#123", false},
        {"Admin", "Cap#12345", true},
        {"Admin", "Admin#123", false},
        {"guest", "Guest#123", true},
        {"nobody", "Guest#123", false},
        {"", "Admin#123", false},            // the store would match its first user
        {"", "", false},
        {"damaged", "", false},
        {"damaged", "ZZ01", false},
        {"empty", "", false},
        {"overlong", "", false},
        {"overlong", QString(200, QLatin1Char('A')), false},
        {"admin", QString(91, QLatin1Char('a')), false},   // name and password beyond the round trip
    };
    for (const Row& r : rows)
        EXPECT_EQ(LoginSecrets::CheckCredentials(r.user, r.password), r.ok)
            << r.user.toStdString() << " / " << r.password.toStdString();
}

TEST_F(LoginDialog, ASuccessfulLoginWritesTheSettingsAndSetsUserRightsAndStore)
{
    struct Row { QString user; QString password; bool remember; bool autoLogin; quint64 rights;
                 QMap<QString, QString> channels; };
    // Automatic login without remembering is not among the rows, because ticking the former also
    // ticks the latter in the dialog.
    const Row rows[] = {
        {"admin", "Admin#123", true, true, 65535, {{"admin", "admin"}}},
        {"guest", "Guest#123", false, false, 7, {{"5:0", "2"}, {"5:1", "6"}}},
        {"Admin", "Cap#12345", true, false, 3, {}},     // only "admin" gets the single entry
    };
    for (const Row& r : rows) {
        Point();
        CLogin dlg(nullptr);
        dlg.lineUserName->setText(r.user);
        dlg.linePassword->setText(r.password);
        dlg.checkRemember->setChecked(r.remember);
        dlg.checkAutoLogin->setChecked(r.autoLogin);
        // The click runs the whole login before it returns, so result, config and context can be
        // read right after it without an event loop.
        dlg.butLogin->click();
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted)) << r.user.toStdString();
        EXPECT_EQ(Value("Login/User"), r.user);
        // The enciphered password is written even when remembering is off, as for guest. The flag
        // below decides whether the next dialog shows it.
        EXPECT_EQ(Value("Login/PW"), Stored(r.password, r.user));
        // An unticked box is stored as "flase". Construction ticks a box only for the exact text
        // "true", so this text, like "TRUE" or "yes", reads as off.
        EXPECT_EQ(Value("Login/RemeberPW"), r.remember ? "true" : "flase");
        EXPECT_EQ(Value("Login/AutoLogin"), r.autoLogin ? "true" : "flase");
        CAppContext* ctx = CAppContext::GetInstance();
        EXPECT_EQ(ctx->m_Settings.m_bAutoLogin, r.autoLogin);
        EXPECT_EQ(ctx->m_Rights.m_strUserName, r.user);
        EXPECT_EQ(ctx->m_Rights.m_nMenuRight, r.rights);
        EXPECT_EQ(ctx->m_Rights.m_ChannelRights, r.channels) << r.user.toStdString();
        EXPECT_EQ(CConfigStore::GetInstance()->GetCurrentUser(), r.user);
        EXPECT_FALSE(FileBytes("Config.ini").contains(r.password.toUtf8()));
    }
}

TEST_F(LoginDialog, AFailedLoginShowsTheMessageAndChangesNothing)
{
    // Taken before any attempt and compared after the last one, so a write by any of the failing
    // rows is noticed.
    const QByteArray before = FileBytes("Config.ini");
    struct Row { QString user; QString password; bool forgetShown; };
    const Row rows[] = {{"admin", "wrong", true}, {"guest", "wrong", false}, {"", "Admin#123", false},
                        {"nobody", "x", false}, {"damaged", "", false}};
    for (const Row& r : rows) {
        // Must exist before the click: the failure message is modal, and without something to
        // close it the click would not return. It also collects the texts that were shown.
        BoxCloser closer;
        CLogin dlg(nullptr);
        dlg.lineUserName->setText(r.user);
        dlg.linePassword->setText(r.password);
        dlg.butLogin->click();
        EXPECT_NE(dlg.result(), int(QDialog::Accepted));
        EXPECT_EQ(closer.texts, QStringList{kFailed}) << r.user.toStdString();
        // Both fields keep what was typed, so the operator can correct an entry instead of
        // starting over.
        EXPECT_EQ(dlg.lineUserName->text(), r.user);
        EXPECT_EQ(dlg.linePassword->text(), r.password);
        // Only the administrator, the account the reset dialog resets, is offered the reset.
        EXPECT_EQ(!dlg.butForget->isHidden(), r.forgetShown) << r.user.toStdString();
        // Any change of the name has to withdraw the reset offer, because it was made for the name
        // that failed. For the first row "admin" turns into "adminx" and the button disappears.
        dlg.lineUserName->setText(r.user + "x");
        EXPECT_TRUE(dlg.butForget->isHidden());
    }
    EXPECT_EQ(FileBytes("Config.ini"), before);
    CAppContext* ctx = CAppContext::GetInstance();
    EXPECT_TRUE(ctx->m_Rights.m_strUserName.isEmpty());
    EXPECT_TRUE(CConfigStore::GetInstance()->GetCurrentUser().isEmpty());
}

TEST_F(LoginDialog, ConstructionShowsWhatConfigHolds)
{
    struct Row { QString config; QString user; QString password; bool remember; bool autoLogin; };
    const QString pw = Stored("Admin#123", "admin");
    // The password is shown only if remembering is "true" and the stored text can be deciphered.
    // Text that cannot be, such as "NOTHEX" or a password in the clear, leaves the field empty but
    // the remember box ticked. The user name is shown in each case that has one.
    const Row rows[] = {
        {"[style]\nstyle=2\n", "", "", false, false},
        {"[Login]\nUser=admin\nPW=" + pw + "\nRemeberPW=true\n", "admin", "Admin#123", true, false},
        {"[Login]\nUser=admin\nPW=" + pw + "\nRemeberPW=flase\nAutoLogin=true\n", "admin", "", false, true},
        {"[Login]\nUser=admin\nPW=" + pw + "\n", "admin", "", false, false},
        {"[Login]\nUser=admin\nPW=NOTHEX\nRemeberPW=true\n", "admin", "", true, false},
        {"[Login]\nUser=admin\nPW=Admin#123\nRemeberPW=true\n", "admin", "", true, false},   // clear text
        {"[Login]\nUser=admin\nRemeberPW=TRUE\nAutoLogin=yes\n", "admin", "", false, false},
    };
    for (const Row& r : rows) {
        // The constructor reads the config, so the file has to be written before the dialog is
        // made.
        WriteConfig(r.config);
        CLogin dlg(nullptr);
        EXPECT_EQ(dlg.lineUserName->text(), r.user) << r.config.toStdString();
        EXPECT_EQ(dlg.linePassword->text(), r.password) << r.config.toStdString();
        EXPECT_EQ(dlg.checkRemember->isChecked(), r.remember) << r.config.toStdString();
        EXPECT_EQ(dlg.checkAutoLogin->isChecked(), r.autoLogin) << r.config.toStdString();
        // The dialog is never shown here, so isVisible would be false for each child whatever its
        // own state; isHidden tells whether the button itself was hidden.
        EXPECT_TRUE(dlg.butForget->isHidden());
        EXPECT_EQ(dlg.linePassword->echoMode(), QLineEdit::Password);
    }
}

TEST_F(LoginDialog, BoxesFollowEachOtherOneWayAndTheEyeToggles)
{
    CLogin dlg(nullptr);
    struct Step { QCheckBox* box; bool remember; bool autoLogin; };
    // The steps build on each other in one dialog that starts with both boxes unticked. Each click
    // toggles a box, so reordering or removing a step changes what the later ones do.
    const Step steps[] = {
        {dlg.checkAutoLogin, true, true},    // ticking auto login ticks remember
        {dlg.checkAutoLogin, true, false},   // unticking auto login changes nothing else
        {dlg.checkAutoLogin, true, true},
        {dlg.checkRemember, false, false},   // unticking remember unticks auto login
        {dlg.checkRemember, true, false},    // ticking remember changes nothing else
    };
    for (const Step& s : steps) {
        s.box->click();
        EXPECT_EQ(dlg.checkRemember->isChecked(), s.remember);
        EXPECT_EQ(dlg.checkAutoLogin->isChecked(), s.autoLogin);
    }
    dlg.btnSee->click();
    EXPECT_EQ(dlg.linePassword->echoMode(), QLineEdit::Normal);
    dlg.btnSee->click();
    EXPECT_EQ(dlg.linePassword->echoMode(), QLineEdit::Password);
}

TEST_F(LoginDialog, AutomaticLoginWithTheRememberedPasswordNeverShowsTheDialog)
{
    WriteConfig("[Login]\nUser=admin\nPW=" + Stored("Admin#123", "admin") + "\nRemeberPW=true\nAutoLogin=true\n");
    BoxCloser closer;
    bool shown = false;
    CLogin dlg(nullptr);
    QTimer watch;
    // The timer fires inside exec. If the dialog does appear, it is noted and closed, so that a
    // failure ends the test instead of leaving exec waiting for an operator.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        shown = shown || dlg.isVisible();
        if (dlg.isVisible())
            dlg.close();
    });
    watch.start(10);
    // 1 is QDialog::Accepted, the same result a click on the login button gives.
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(closer.texts.isEmpty());
    EXPECT_EQ(CAppContext::GetInstance()->m_Rights.m_strUserName, "admin");
    EXPECT_TRUE(CAppContext::GetInstance()->m_Settings.m_bAutoLogin);
}

TEST_F(LoginDialog, AutomaticLoginThatFailsShowsTheMessageThenTheDialog)
{
    struct Row { QString config; };
    // The two rows fail for different reasons. In the first the password is not remembered, so the
    // field is empty when the automatic login runs. In the second it is deciphered to "Changed#1",
    // which is not admin's password in the store.
    const Row rows[] = {
        {"[Login]\nUser=admin\nPW=" + Stored("Admin#123", "admin") + "\nRemeberPW=flase\nAutoLogin=true\n"},
        {"[Login]\nUser=admin\nPW=" + Stored("Changed#1", "admin") + "\nRemeberPW=true\nAutoLogin=true\n"},
    };
    for (const Row& r : rows) {
        WriteConfig(r.config);
        const QByteArray before = FileBytes("Config.ini");
        BoxCloser closer;
        CLogin dlg(nullptr);
        bool shownAfterBox = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Waits until a message has been recorded and the dialog is visible, then checks that
            // name and box are still filled in. Closing it through its own button ends exec with
            // 0, QDialog::Rejected.
            if (dlg.isVisible() && !closer.texts.isEmpty()) {
                shownAfterBox = dlg.lineUserName->text() == "admin" && dlg.checkAutoLogin->isChecked();
                dlg.butclose->click();
            }
        });
        watch.start(20);
        EXPECT_EQ(dlg.exec(), 0);
        EXPECT_TRUE(shownAfterBox);
        EXPECT_EQ(closer.texts, QStringList{kFailed});
        EXPECT_EQ(FileBytes("Config.ini"), before);
    }
}

TEST_F(LoginDialog, ALoginWithBothBoxesUntickedIsNotRememberedNextTime)
{
    {
        // The inner block destroys the first dialog before the second is constructed, so what the
        // second shows can only come from what was stored.
        CLogin dlg(nullptr);
        dlg.lineUserName->setText("guest");
        dlg.linePassword->setText("Guest#123");
        dlg.butLogin->click();
        ASSERT_EQ(dlg.result(), 1);
    }
    CLogin next(nullptr);
    // The name comes back even though nothing was to be remembered; the password stays away
    // because its flag is off, not because it was left out of the file.
    EXPECT_EQ(next.lineUserName->text(), "guest");
    EXPECT_TRUE(next.linePassword->text().isEmpty());
    EXPECT_FALSE(next.checkRemember->isChecked());
}

TEST_F(LoginDialog, GeometryAndFlags)
{
    CLogin dlg(nullptr);
    EXPECT_EQ(dlg.lineUserName->geometry(), QRect(260, 130, 241, 41));
    EXPECT_EQ(dlg.butLogin->geometry(), QRect(280, 330, 211, 51));
    EXPECT_EQ(dlg.butclose->pos(), QPoint(710, 20));   // light skin
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dlg.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(dlg.size(), QSize(754, 473));            // the background picture's size
    EXPECT_FALSE(dlg.styleSheet().isEmpty());
    EXPECT_FALSE(dlg.styleSheet().contains(".*?"));
    // Asking for the pixmap by value gives a null pixmap if no picture was set, so this notices an
    // icon that failed to load.
    EXPECT_FALSE(dlg.labUserName->pixmap(Qt::ReturnByValue).isNull());
}

} // namespace

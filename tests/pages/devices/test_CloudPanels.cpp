// The cloud login panels and the registration and reset dialogs against a main window whose logic
// sink keeps what is sent: the notifies byte for byte, the checks and their order, long texts,
// the remembered values in Config.ini, the answers of both services, the wait's time-out, and
// the dialogs' code button.

#include "CloudPanelKit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include "core/SettingsCipher.h"
#include "pages/devices/CloudLoginPanels.h"
#include "pages/devices/cloud/CloudCodeDialogs.h"
#include "widgets/WaitingDialog.h"

using cloudtest::Boxes;
using cloudtest::Field;
using cloudtest::Filled;

namespace {

// Shared ground for the panel tests. GoogleTest builds a new fixture for each test, so each one
// starts with its own PanelWorld: its own main window, sent messages and Config.ini path. A test
// types into a panel, clicks, and then compares what the world caught with what the panel shows.
class CloudPanels : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both settings are static and outlive the test. Without this reset the 300 ms time-out,
        // or a dialog runner holding references to locals of a finished test, would reach the next
        // test.
        CCloudLoginPanel::SetWaitTimeoutMs(0);
        CLogindanale::SetDialogRunner(nullptr);
    }
    // Every byte of a message outside the listed fields is zero, past command and kind.
    static void ExpectZeroElsewhere(const Inner_Msg_t& m, std::initializer_list<int> fields)
    {
        const auto* b = reinterpret_cast<const uint8_t*>(&m);
        // The scan starts at byte 8, behind the two header values that the tests compare by
        // themselves, and runs to the end of the structure, so unused tails count too.
        for (int i = 8; i < static_cast<int>(sizeof m); ++i) {
            bool inField = false;
            for (int f : fields)
                inField = inField || (i >= f && i < f + MsgOff::TextSize);
            // The assertion ends this helper at the first stray byte, which gives one failure
            // instead of one per byte. It does not end the calling test.
            if (!inField)
                ASSERT_EQ(0, b[i]) << "byte " << i;
        }
    }
    static void Type(CCloudLoginPanel& p, const QString& user, const QString& password)
    {
        p.Form().lineUserName->setText(user);
        p.Form().linePassword->setText(password);
    }

    cloudtest::PanelWorld world;
};

// Runs both panels through the base class pointer, so they must share one behaviour and differ
// only in the command, 207 or 218.
TEST_F(CloudPanels, LoginNotifiesCarryAccountAndPasswordAndNothingElse)
{
    struct Case {
        const char* name;
        int command;
    };
    for (const Case& c : {Case{"danale", 207}, Case{"ali", 218}}) {
        // The world is shared by both rounds. Clearing it first makes the count of one and the
        // index 0 below refer to this round's message.
        world.ClearSent();
        std::unique_ptr<CCloudLoginPanel> panel;
        if (c.command == 207)
            panel = std::make_unique<CLogindanale>();
        else
            panel = std::make_unique<CLoginAli>();
        // The password has 9 characters but 11 bytes in UTF-8, since the two umlauts take two
        // bytes each. A conversion to another encoding or a trimmed blank would show in the field
        // comparison.
        Type(*panel, QStringLiteral("  ann@example.com "), QStringLiteral("pässwörd "));  // blanks kept
        EXPECT_TRUE(Boxes([&] { panel->btnLoginclicked(); }).isEmpty());
        const auto sent = world.Sent();
        ASSERT_EQ(1u, sent.size()) << c.name;
        EXPECT_EQ(c.command, sent[0].command);
        EXPECT_EQ(MSG_NOTIFY, sent[0].kind);
        EXPECT_EQ(Filled(QStringLiteral("  ann@example.com ")), Field(sent[0], MsgOff::Text1));
        EXPECT_EQ(Filled(QStringLiteral("pässwörd ")), Field(sent[0], MsgOff::Text2));
        ExpectZeroElsewhere(sent[0], {MsgOff::Text1, MsgOff::Text2});
        // A sent login leaves the panel disabled and spinning until an answer or the time-out
        // comes. No answer is given here, so the panel is destroyed while it still waits.
        EXPECT_FALSE(panel->isEnabled());
        EXPECT_TRUE(panel->Waiting()->IsSpinning());
    }
}

TEST_F(CloudPanels, EmptyFieldsAreReportedInOrderAndNothingIsSentOrWritten)
{
    // One panel serves all rows. That works because a refused login must leave it enabled and
    // ready for the next click.
    CLogindanale panel;
    const struct {
        const char* user;
        const char* password;
        const char* shown;
    } cases[] = {
        {"", "", "Account cannot be empty, please enter"},
        {"", "x", "Account cannot be empty, please enter"},
        {"ann", "", "Password cannot be empty, please enter"},
    };
    // With both fields empty just the account text appears, so the account is checked first and
    // its failure ends the click. The password text needs a filled account, as in the third row.
    for (const auto& c : cases) {
        Type(panel, QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        EXPECT_EQ(QStringList{QString::fromUtf8(c.shown)}, Boxes([&] { panel.btnLoginclicked(); }));
    }
    EXPECT_TRUE(world.Sent().empty());
    // No Config.ini may exist after three refused clicks, which shows that the values are
    // remembered after the checks and not before them.
    EXPECT_FALSE(QFile::exists(world.ConfigFile()));
    EXPECT_TRUE(panel.isEnabled());
}

TEST_F(CloudPanels, TextsUpTo255BytesGoThroughAndLongerOnesAreRefused)
{
    // "€" is three bytes: 252 plain bytes and one of them make 255; two make 258.
    const QString fits = QString(252, QLatin1Char('a')) + QStringLiteral("€");
    // 253 plain bytes and the three of the euro sign make 256, one more than allowed. Counted in
    // characters this is 254, so a limit on characters would let it pass.
    const QString over = QString(253, QLatin1Char('a')) + QStringLiteral("€");
    ASSERT_EQ(255, fits.toUtf8().size());
    ASSERT_EQ(256, over.toUtf8().size());
    CLoginAli panel;
    // The account is short here, so the refusal must come from the password. The limit holds for
    // each field and not just for the first.
    Type(panel, QStringLiteral("ann"), over);
    EXPECT_EQ(QStringList{QStringLiteral("The text is too long (at most 255 bytes)")}, Boxes([&] { panel.btnLoginclicked(); }));
    EXPECT_TRUE(world.Sent().empty());
    EXPECT_TRUE(panel.isEnabled());
    // The same panel then accepts a text of exactly 255 bytes in both fields, so the earlier
    // refusal left no state behind.
    Type(panel, fits, fits);
    Boxes([&] { panel.btnLoginclicked(); });
    const auto sent = world.Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(Filled(fits), Field(sent[0], MsgOff::Text1));
    // The text fills indexes 0 to 254, which leaves index 255 as the last place for the
    // terminator. A reader that treats the field as a C string depends on it.
    EXPECT_EQ(0, Field(sent[0], MsgOff::Text2).at(255)) << "the terminating zero stays";

    CRegistered dlg;
    dlg.Form().linePhone->setText(over);
    EXPECT_EQ(QStringList{QStringLiteral("The text is too long (at most 255 bytes)")}, Boxes([&] { dlg.btnGetCode(); }));
    // The code button stays usable after a refusal. It is locked only for a request that went out,
    // and no answer would come to unlock it here.
    EXPECT_TRUE(dlg.Form().btnGetcode->isEnabled());
}

TEST_F(CloudPanels, RememberedValuesKeepFlagsAsNumbersAndThePasswordEnciphered)
{
    const struct {
        bool user;
        bool pass;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    // All four flag pairs use the same Config.ini, so each round must overwrite the one before. A
    // panel that wrote only ticked values would leave an old 1 in place.
    for (const auto& c : cases) {
        {
            // The first panel lives in its own block, so the second one below cannot take its
            // values from an object that is still alive.
            CLogindanale panel;
            Type(panel, QStringLiteral("ann"), QStringLiteral("s3cret pw"));
            panel.Form().checkRemember->setChecked(c.user);
            panel.Form().checkAutoLogin->setChecked(c.pass);
            Boxes([&] { panel.btnLoginclicked(); });
        }
        QFile f(world.ConfigFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Searches the raw file for a piece of the password without its blank, so the check does
        // not depend on how the file writes the space.
        EXPECT_FALSE(text.contains("s3cret")) << text.constData();
        QSettings ini(world.ConfigFile(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("DanaP2P"));
        // Compared as text, because a flag stored as "true" would not equal "1" even though it
        // means the same to a bool conversion.
        EXPECT_EQ(QStringLiteral("%1").arg(c.user ? 1 : 0), ini.value("IsRememberUser").toString());
        EXPECT_EQ(QStringLiteral("%1").arg(c.pass ? 1 : 0), ini.value("IsRememberPass").toString());
        EXPECT_EQ(QStringLiteral("ann"), ini.value("StrRememberUser").toString());
        QString plain;
        EXPECT_TRUE(SettingsCipher::Decipher(ini.value("StrRememberPass").toString(), QStringLiteral("StrRememberPass"), plain));
        EXPECT_EQ(QStringLiteral("s3cret pw"), plain) << "written whatever the box says";
        ini.endGroup();

        // Reading obeys the flags although writing ignores them. With the pair true and false, the
        // new panel shows "ann" but an empty password field, while the enciphered password is
        // still in the file.
        CLogindanale again;
        EXPECT_EQ(c.user, again.Form().checkRemember->isChecked());
        EXPECT_EQ(c.user ? QStringLiteral("ann") : QString(), again.Form().lineUserName->text());
        EXPECT_EQ(c.pass, again.Form().checkAutoLogin->isChecked());
        EXPECT_EQ(c.pass ? QStringLiteral("s3cret pw") : QString(), again.Form().linePassword->text());
    }
    // A flag written as "true" reads as 0; the Ali panel keeps its own group.
    {
        // The block matters: QSettings writes its pending changes when it is destroyed, so the
        // values are in the file before the Ali panel is built.
        QSettings ini(world.ConfigFile(), QSettings::IniFormat);
        ini.setValue("AliP2P/IsRememberUser", "true");
        ini.setValue("AliP2P/StrRememberUser", "bob");
    }
    CLoginAli ali;
    EXPECT_FALSE(ali.Form().checkRemember->isChecked());
    EXPECT_TRUE(ali.Form().lineUserName->text().isEmpty());
}

// The rows are one running story on a single panel after a single login, so their order matters
// and the signal counts add up. Notify 20 brings the code count to 1 and 22 to 2; 24 and 25 do the
// same for the table count.
TEST_F(CloudPanels, DanaleResultsAsTheirTableSays)
{
    CLogindanale panel;
    QSignalSpy success(&panel, &CLogindanale::sig_LoginSuccess);
    QSignalSpy code(&panel, &CLogindanale::sig_code);
    QSignalSpy table(&panel, &CLogindanale::sig_updataTable);
    Type(panel, QStringLiteral("ann"), QStringLiteral("pw"));
    Boxes([&] { panel.btnLoginclicked(); });
    // The wait must be running before the first row, or the rows that expect it to continue would
    // prove nothing.
    ASSERT_TRUE(panel.IsWaiting());

    const struct {
        int notify;
        int result;
        const char* shown;  // null: no box
        int success, code, table;
        bool waiting;       // still waiting afterwards
    } cases[] = {
        {20, 0, nullptr, 0, 1, 0, true},
        {22, 0, nullptr, 0, 2, 0, true},
        {24, 0, nullptr, 0, 2, 1, true},
        {25, 0, nullptr, 0, 2, 2, true},
        {26, 0, nullptr, 0, 2, 2, true},
        {27, 0, nullptr, 0, 2, 2, true},
        {21, 0, "User registered successfully", 0, 2, 2, true},
        {23, 0, "Password reset successfully", 0, 2, 2, true},
        {20, 2152, "Already registered", 0, 2, 2, true},
        {26, 5007, "Failed as you are not device owner", 0, 2, 2, true},
        {19, 80022, "User account or password wrong", 0, 2, 2, false},
        {19, 12345, "Unknow error(12345)", 0, 2, 2, false},
        {19, 0, nullptr, 1, 2, 2, false},
    };
    // Only notify 19 ends the wait. Code 80022 ends it with an error box, and the later 19 with
    // result 0 still counts as a success although the panel no longer waits.
    for (const auto& c : cases) {
        const QStringList shown = Boxes([&] { emit world.Window()->sig_DanaResult(c.notify, c.result); });
        EXPECT_EQ(c.shown ? QStringList{QString::fromUtf8(c.shown)} : QStringList(), shown) << c.notify << " " << c.result;
        EXPECT_EQ(c.success, success.count()) << c.notify;
        EXPECT_EQ(c.code, code.count()) << c.notify;
        EXPECT_EQ(c.table, table.count()) << c.notify;
        // The wait state, the enabled state and the spinner are compared separately, since they
        // must change together after each answer.
        EXPECT_EQ(c.waiting, panel.IsWaiting()) << c.notify;
        EXPECT_EQ(!c.waiting, panel.isEnabled()) << c.notify;
        EXPECT_EQ(c.waiting, panel.Waiting()->IsSpinning()) << c.notify;
    }
}

TEST_F(CloudPanels, AliResultsLeaveWaitingAndChooseTheirText)
{
    CLoginAli panel;
    QSignalSpy success(&panel, &CLoginAli::sig_LoginSuccess);
    const struct {
        int loggedIn, error;
        const char* shown;
    } cases[] = {{1, 7, nullptr}, {0, 5, "Login failed-invalid user name or password!"}, {0, 0, "Network error"}};
    // A running total, because the spy is never cleared. Only the first row logs in, so the
    // expected count stays at 1 through all three.
    int expectSuccess = 0;
    for (const auto& c : cases) {
        // Each answer ends the wait, so every row needs a new login before its result is sent. In
        // the first row error 7 is ignored because the login flag is 1.
        Type(panel, QStringLiteral("ann"), QStringLiteral("pw"));
        Boxes([&] { panel.btnLoginclicked(); });
        ASSERT_TRUE(panel.IsWaiting());
        const QStringList shown = Boxes([&] { emit world.Window()->sig_AliLoginResult(c.loggedIn, c.error); });
        if (c.shown)
            EXPECT_EQ(QStringList{TranslateText(QString::fromUtf8(c.shown[0] == 'L' ? "Login.Login failed-invalid user name or password!" : c.shown))}, shown);
        else
            EXPECT_TRUE(shown.isEmpty());
        expectSuccess += c.loggedIn;
        EXPECT_EQ(expectSuccess, success.count());
        EXPECT_FALSE(panel.IsWaiting());
        EXPECT_TRUE(panel.isEnabled());
        EXPECT_FALSE(panel.Waiting()->IsSpinning());
    }
}

TEST_F(CloudPanels, WithoutAnAnswerThePanelGivesUpAndALateAnswerStillCounts)
{
    // Must be set before the click that starts the wait. The two watching times below lie on
    // either side of it: 50 is too short for the time-out to strike, 3000 is ample.
    CCloudLoginPanel::SetWaitTimeoutMs(300);
    CLogindanale panel;
    QSignalSpy success(&panel, &CLogindanale::sig_LoginSuccess);
    Type(panel, QStringLiteral("ann"), QStringLiteral("pw"));
    QStringList shown = Boxes([&] { panel.btnLoginclicked(); }, 50);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(panel.IsWaiting());
    // Nothing is triggered here; the empty call just lets time pass until the panel gives up by
    // itself.
    shown = Boxes([] {}, 3000);
    EXPECT_EQ(QStringList{QStringLiteral("Network error")}, shown);
    EXPECT_FALSE(panel.IsWaiting());
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_FALSE(panel.Waiting()->IsSpinning());
    // Giving up ends the wait but does not cut the panel off from the window, so a login that the
    // service confirms late is still announced, without a box.
    EXPECT_TRUE(Boxes([&] { emit world.Window()->sig_DanaResult(19, 0); }).isEmpty());
    EXPECT_EQ(1, success.count());
}

TEST_F(CloudPanels, ANotifyThatCannotBeSentLeavesWaitingAtOnce)
{
    world.DropWindow();  // no main window: nothing can be sent
    CLogindanale panel;
    Type(panel, QStringLiteral("ann"), QStringLiteral("pw"));
    // The failed send shows no box, and the panel must not stay locked, since no answer can arrive
    // to free it.
    EXPECT_TRUE(Boxes([&] { panel.btnLoginclicked(); }).isEmpty());
    EXPECT_FALSE(panel.IsWaiting());
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_FALSE(panel.Waiting()->IsSpinning());
    EXPECT_FALSE(panel.Waiting()->IsShownWhenStopped());
}

// Both dialogs run through the same steps via their base class. Just the two commands and the
// texts come from the case, for example 208 and 209 against 210 and 211.
TEST_F(CloudPanels, CodeDialogsSendTheirStepsAndDifferOnlyInTheirTable)
{
    struct Case {
        bool forget;
        int codeCmd, submitCmd;
        const char* title;
        const char* ok;
        const char* password;
    };
    for (const Case& c : {Case{false, 208, 209, "User registration", "Register", "Password:"},
                          Case{true, 210, 211, "Forgotten password", "OK", "New password:"}}) {
        world.ClearSent();
        std::unique_ptr<CCloudCodeDialog> dlg;
        if (c.forget)
            dlg = std::make_unique<CForget>();
        else
            dlg = std::make_unique<CRegistered>();
        EXPECT_EQ(QString::fromUtf8(c.ok), dlg->Form().btnOK->text());
        EXPECT_EQ(QString::fromUtf8(c.password), dlg->Form().labPassword->text());
        EXPECT_TRUE(dlg->findChildren<QLabel*>().size() > 3);
        const auto& f = dlg->Form();
        // Emptiness, in order, for both steps.
        EXPECT_EQ(QStringList{"Phone/e-mail cannot be empty"}, Boxes([&] { dlg->btnGetCode(); }));
        // Submitting checks phone, then code, then password. The fields are filled one at a time,
        // so each click gets exactly one check further.
        EXPECT_EQ(QStringList{"Phone/e-mail cannot be empty"}, Boxes([&] { dlg->btnOK(); }));
        f.linePhone->setText(QStringLiteral(" 13800000000"));
        EXPECT_EQ(QStringList{"Verification code cannot be empty"}, Boxes([&] { dlg->btnOK(); }));
        f.lineCode->setText(QStringLiteral("123456"));
        EXPECT_EQ(QStringList{"Password cannot be empty"}, Boxes([&] { dlg->btnOK(); }));
        EXPECT_TRUE(world.Sent().empty());

        // The code step zeroes code and password even when typed; the button waits for sig_code.
        f.linePassword->setText(QStringLiteral("new pw"));
        // The dialog is shown first; otherwise the later check that it is no longer visible would
        // hold even if submitting did not close it.
        dlg->show();
        EXPECT_TRUE(Boxes([&] { dlg->btnGetCode(); }).isEmpty());
        EXPECT_FALSE(f.btnGetcode->isEnabled());
        dlg->slot_code();
        EXPECT_TRUE(f.btnGetcode->isEnabled());
        // Submit: password at 320, code at 576; the dialog closes at once.
        dlg->btnOK();
        EXPECT_FALSE(dlg->isVisible());
        // Both messages are read together at the end: index 0 is the code request, index 1 the
        // submission. The refused clicks before them sent nothing.
        const auto sent = world.Sent();
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(c.codeCmd, sent[0].command);
        EXPECT_EQ(MSG_NOTIFY, sent[0].kind);
        EXPECT_EQ(Filled(QStringLiteral(" 13800000000")), Field(sent[0], MsgOff::Text1));
        ExpectZeroElsewhere(sent[0], {MsgOff::Text1});
        EXPECT_EQ(c.submitCmd, sent[1].command);
        EXPECT_EQ(Filled(QStringLiteral(" 13800000000")), Field(sent[1], MsgOff::Text1));
        EXPECT_EQ(Filled(QStringLiteral("new pw")), Field(sent[1], MsgOff::Text2));
        EXPECT_EQ(Filled(QStringLiteral("123456")), Field(sent[1], MsgOff::Text3));
        ExpectZeroElsewhere(sent[1], {MsgOff::Text1, MsgOff::Text2, MsgOff::Text3});
    }
}

TEST_F(CloudPanels, ThePanelOpensTheDialogsAndRelaysSigCodeWhileTheyAreOpen)
{
    CLogindanale panel;
    QStringList titles;
    bool reEnabled = false;
    // The runner takes the place of the modal run, so its body acts while the dialog is open. The
    // cast holds because both buttons open dialogs derived from CCloudCodeDialog.
    CLogindanale::SetDialogRunner([&](QDialog* d) {
        auto* dlg = static_cast<CCloudCodeDialog*>(d);
        titles << QString::fromUtf8(dlg->Kind().title);
        dlg->Form().linePhone->setText(QStringLiteral("ann@example.com"));
        dlg->btnGetCode();
        // The signal comes from the panel, not the dialog, so the button can only be enabled again
        // if the panel's signal reaches the open dialog.
        emit panel.sig_code();
        // Read inside the runner, because the dialog may be gone once the click returns.
        reEnabled = dlg->Form().btnGetcode->isEnabled();
    });
    panel.Form().butInitialization->click();
    EXPECT_TRUE(reEnabled);
    // Reset so that the second check cannot pass on the result of the first dialog.
    reEnabled = false;
    panel.Form().butForget->click();
    EXPECT_TRUE(reEnabled);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((QStringList{"Device.User Registered", "Device.Forget Password"}), titles);
    // Closed dialogs are gone: a later code answer reaches nobody.
    EXPECT_TRUE(Boxes([&] { emit world.Window()->sig_DanaResult(20, 0); }).isEmpty());
}

}  // namespace

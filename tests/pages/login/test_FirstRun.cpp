// The first-run initialization in temporary stages: the four store files, Config.ini, the
// sound folders by language, the logged-in state with and without the automatic login, and
// a store that cannot be written.

#include "pages/login/FirstRun.h"
#include "pages/login/LoginSecrets.h"

#include "LoginStage.h"

#include <QRegularExpression>

namespace {

// Runs RunFirstRunInitialization on a temporary stage and reads back what it left on disk, in
// Config.ini and in the application's singletons. The fixture describes the starting stage through
// two overridden methods fed by its fields, so a derived fixture changes the stage by setting
// those fields before the base set-up runs. Input builds one accepted set of answers, and the
// tests alter single parts of it. The remaining tests cover refusals, where the first-run flag
// must stay true, and a second run over an existing store.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new QtTestApp);

using LoginTest::Stored;

// The successful runs with this input show what is accepted: the first and third question are the
// same, one answer is a single blank, and one question and one answer hold non-ASCII text. The
// escaped bytes go through fromUtf8 so that the result does not depend on the encoding of the
// source.
FirstRunInput Input(bool autoLogin)
{
    FirstRunInput in;
    in.password = "Secret#2026";
    in.questions[0] = "Q one?";
    in.questions[1] = QString::fromUtf8("Q \xE4\xBA\x8C?");
    in.questions[2] = "Q one?";
    in.answers[0] = "blue";
    in.answers[1] = " ";
    in.answers[2] = QString::fromUtf8("M\xC3\xBCnchen");
    in.autoLogin = autoLogin;
    return in;
}

class FirstRun : public LoginTest::Stage
{
protected:
    // An empty m_language leaves out the whole System section instead of writing an empty key,
    // which is how the case without a language setting is staged.
    QString InitialConfig() const override
    {
        QString text = "[Login]\nFirst=true\n\n[style]\nstyle=2\n";
        if (!m_language.isEmpty())
            text += "\n[System]\nLanguage=" + m_language + "\n";
        return text;
    }
    bool WithSounds() const override { return m_sounds; }
    QString m_language = "English";
    bool m_sounds = true;
};

TEST_F(FirstRun, WritesTheFourStoreFilesExactly)
{
    QString error;
    ASSERT_TRUE(RunFirstRunInitialization(Input(false), &error)) << error.toStdString();
    // The second argument takes part in the stored form, and here it is the user name. The role
    // and the user carry identical right texts because both come from 65535 with "admin".
    const QString right = Stored("65535", "admin");
    const QString pwd = Stored("Secret#2026", "admin");
    const QByteArray role =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RoleInfo>\n    <MaxID value=\"1\"/>\n    <Roles>\n"
        "        <Role id=\"1\" name=\"admin\" right=\"" + right.toLatin1() + "\" desc=\"admin role\"/>\n"
        "    </Roles>\n</RoleInfo>\n";
    const QByteArray user =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UserInfo>\n    <MaxID value=\"1\"/>\n    <Users>\n"
        "        <User id=\"1\" name=\"admin\" pwd=\"" + pwd.toLatin1() + "\" roleID=\"1\" right=\""
        + right.toLatin1() + "\" desc=\"admin user\"/>\n    </Users>\n</UserInfo>\n";
    const QByteArray view =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ViewInfo>\n    <MaxID value=\"1\"/>\n    <ViewGroud>\n"
        "        <Groud id=\"0\" Name=\"ViewGroud\"/>\n    </ViewGroud>\n    <View/>\n</ViewInfo>\n";
    // The expected text has three sibling elements and no common root, so it is compared byte for
    // byte, blank lines included.
    const QByteArray data =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GlobalID ID=\"1\"/>\n\n<OrgInfo>\n"
        "    <Org ID=\"0\" OrgName=\"DeviceGroud\" OrgID=\"0\" OrgType=\"0\"/>\n</OrgInfo>\n\n<DeviceInfo/>\n";
    EXPECT_EQ(FileBytes("roleinfo.xml").toStdString(), role.toStdString());
    EXPECT_EQ(FileBytes("userinfo.xml").toStdString(), user.toStdString());
    EXPECT_EQ(FileBytes("viewinfo.xml").toStdString(), view.toStdString());
    EXPECT_EQ(FileBytes("data.xml").toStdString(), data.toStdString());
}

TEST_F(FirstRun, ConfigHoldsTheFirstRunKeysAndNoClearSecret)
{
    ASSERT_TRUE(RunFirstRunInitialization(Input(false)));
    const FirstRunInput in = Input(false);
    EXPECT_EQ(Value("Login/First"), "false");
    // The keys count from 1 and the arrays from 0, so questions[0] is read from Login/Question1.
    // Questions are stored in the clear, while answers are stored enciphered with "mubrelok", the
    // salt in force when Config.ini names none.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Value(QString("Login/Question%1").arg(i + 1)), in.questions[i]);
        EXPECT_EQ(Value(QString("Login/Answer%1").arg(i + 1)), Stored(in.answers[i], "mubrelok"));
    }
    EXPECT_EQ(Value("Storage/PicturePath"), Org() + "/Picture");
    EXPECT_EQ(Value("Storage/HandleRecordPath"), Org() + "/HandleRecord");
    EXPECT_EQ(Value("Storage/RemoteRecordPath"), Org() + "/RemoteRecord");
    EXPECT_EQ(Value("Storage/BackupRecordPath"), Org() + "/BackupRecordPath");
    // The raw file is searched because Value only finds keys the test asks for. An INI file writes
    // a key on its own line below its section, hence the search for "User=" after a line break.
    // With automatic login off, neither the user nor the AutoLogin key may appear.
    const QByteArray text = FileBytes("Config.ini");
    EXPECT_FALSE(text.contains("Secret#2026"));
    EXPECT_FALSE(text.contains("Login/User") || text.contains("\nUser="));
    EXPECT_FALSE(text.contains("AutoLogin"));
    // The same answer always gives the same stored text: the reset relies on it.
    EXPECT_EQ(LoginSecrets::EncipherAnswer("blue"), Value("Login/Answer1"));
}

TEST_F(FirstRun, AnswerSaltIsASetting)
{
    // The salt has to be in Config.ini before the run, since the answers are enciphered during it.
    SetValue("Cipher/AnswerSalt", "pepper42");
    ASSERT_TRUE(RunFirstRunInitialization(Input(false)));
    EXPECT_EQ(Value("Login/Answer1"), Stored("blue", "pepper42"));
    // Shows that the salt changes the stored text; the equality above would also hold if Stored
    // ignored its second argument.
    EXPECT_NE(Value("Login/Answer1"), Stored("blue", "mubrelok"));
}

struct SoundCase
{
    const char* language;   // empty: no System/Language key
    bool sounds;            // the sound folders exist
    const char* folder;     // expected folder below the stage, empty for none
    const char* motionFile;
};

// Printed into the name CTest registers each case under (a byte dump would name it anew in
// every build).
void PrintTo(const SoundCase& c, std::ostream* os)
{
    *os << '"' << c.language << '"' << (c.sounds ? " with sounds" : " without sounds");
}

class FirstRunSounds : public FirstRun, public ::testing::WithParamInterface<SoundCase>
{
protected:
    // Both fields must be set before the base SetUp, which prepares the stage from InitialConfig
    // and WithSounds. Set afterwards, each case would run with English and existing sound folders.
    void SetUp() override
    {
        m_language = GetParam().language;
        m_sounds = GetParam().sounds;
        FirstRun::SetUp();
    }
};

TEST_P(FirstRunSounds, SoundFolderFollowsTheLanguage)
{
    const SoundCase& c = GetParam();
    ASSERT_TRUE(RunFirstRunInitialization(Input(false)));
    // An empty folder text stays an empty string instead of becoming the stage's own path. The
    // case without sounds therefore expects "/motion detect.wav", while the first case expects the
    // absolute path of sound/en followed by the same name.
    const QString folder = *c.folder ? QDir(root.filePath(c.folder)).absolutePath() : QString();
    EXPECT_EQ(Value("Alarm/Alarm_Motion"), folder + c.motionFile);
    EXPECT_EQ(Value("Alarm/Alarm_Alarm"), folder + "/alarm sensor.wav");
    // The comparison is case-sensitive, so "english" counts as unnamed, like "German" and the
    // missing key. For those, every sound key must point to the one file "alarm sensor.wav".
    const bool named = QString(c.language) == "English" || QString(c.language) == "Chinese";
    for (int i = 0; i < FirstRunSoundKeyCount(); ++i) {
        // The slash after the folder keeps a longer folder name with the same beginning from
        // matching. With an empty folder the check only asks for a leading slash.
        const QString v = Value(FirstRunSoundKey(i));
        EXPECT_TRUE(v.startsWith(folder + "/")) << v.toStdString();
        if (!named)
            EXPECT_TRUE(v.endsWith("/alarm sensor.wav")) << v.toStdString();
        if (c.sounds)
            EXPECT_TRUE(QFile::exists(v)) << v.toStdString();
    }
    // Fixes the number of keys, so the loop above cannot pass by visiting none or too few.
    EXPECT_EQ(FirstRunSoundKeyCount(), 17);
}

INSTANTIATE_TEST_SUITE_P(Languages, FirstRunSounds, ::testing::Values(
    SoundCase{"English", true, "sound/en", "/motion detect.wav"},
    SoundCase{"Chinese", true, "sound/zh_cn", "/motion detect.wav"},
    SoundCase{"German", true, "sound/else", "/alarm sensor.wav"},
    SoundCase{"", true, "sound/else", "/alarm sensor.wav"},
    SoundCase{"english", true, "sound/else", "/alarm sensor.wav"},
    SoundCase{"English", false, "", "/motion detect.wav"}),
    // Stable names: CTest registers each case by name and keeps its run time under it.
    [](const ::testing::TestParamInfo<SoundCase>& info) {
        // GoogleTest wants unique, non-empty names of letters, digits and underscores here. The
        // case without a language becomes "3_none" and the last one "5_English_without_sounds".
        std::string name = std::to_string(info.index) + "_" + (*info.param.language ? info.param.language : "none");
        return name + (info.param.sounds ? "" : "_without_sounds");
    });

TEST_F(FirstRun, WithoutAutomaticLoginTheLoginIsRequired)
{
    ASSERT_TRUE(RunFirstRunInitialization(Input(false)));
    CAppContext* ctx = CAppContext::GetInstance();
    EXPECT_EQ(ctx->m_UiState.m_byLoginRequired, 1);
    EXPECT_TRUE(ctx->m_Rights.m_strUserName.isEmpty());
    // The context holds no rights because nobody is logged in, although the store already grants
    // admin 65535, as the last check of this test shows.
    EXPECT_EQ(ctx->m_Rights.m_nMenuRight, 0u);
    EXPECT_FALSE(ctx->m_Settings.m_bAutoLogin);
    EXPECT_TRUE(CConfigStore::GetInstance()->GetCurrentUser().isEmpty());
    // The administrator logs in with the chosen password only.
    EXPECT_TRUE(LoginSecrets::CheckCredentials("admin", "Secret#2026"));
    EXPECT_FALSE(LoginSecrets::CheckCredentials("admin", "secret#2026"));
    EXPECT_EQ(LoginSecrets::MenuRightsOf("admin"), 65535u);
}

TEST_F(FirstRun, WithAutomaticLoginAdminIsLoggedInAndRemembered)
{
    ASSERT_TRUE(RunFirstRunInitialization(Input(true)));
    CAppContext* ctx = CAppContext::GetInstance();
    EXPECT_EQ(ctx->m_UiState.m_byLoginRequired, 0);
    EXPECT_EQ(ctx->m_Rights.m_strUserName, "admin");
    EXPECT_EQ(ctx->m_Rights.m_nMenuRight, 65535u);
    EXPECT_EQ(ctx->m_Rights.m_ChannelRights, (QMap<QString, QString>{{"admin", "admin"}}));
    EXPECT_TRUE(ctx->m_Settings.m_bAutoLogin);
    EXPECT_EQ(CConfigStore::GetInstance()->GetCurrentUser(), "admin");
    EXPECT_EQ(Value("Login/User"), "admin");
    // This is the same text as the pwd attribute in userinfo.xml, since both are made from the
    // password and "admin".
    EXPECT_EQ(Value("Login/PW"), Stored("Secret#2026", "admin"));
    EXPECT_EQ(Value("Login/RemeberPW"), "true");
    EXPECT_EQ(Value("Login/AutoLogin"), "true");
    EXPECT_EQ(Value("Login/First"), "false");
    EXPECT_FALSE(FileBytes("Config.ini").contains("Secret#2026"));
}

TEST_F(FirstRun, AStoreThatCannotBeWrittenLeavesTheFirstRunPending)
{
    // A folder where userinfo.xml should be: no write can replace it, even as root.
    QFile::remove(Org() + "/userinfo.xml");
    // The folder inside makes userinfo.xml a directory that is not empty, so it can be neither
    // overwritten as a file nor removed by a plain directory removal.
    ASSERT_TRUE(QDir(Org()).mkpath("userinfo.xml/inside"));
    QString error;
    EXPECT_FALSE(RunFirstRunInitialization(Input(true), &error));
    EXPECT_TRUE(error.contains("userinfo.xml")) << error.toStdString();
    // The flag must stay true after a failure so that the initialization is still due. The input
    // asked for automatic login, yet no password, user or rights may be left behind.
    EXPECT_EQ(Value("Login/First"), "true");
    EXPECT_TRUE(Value("Login/PW").isEmpty());
    CAppContext* ctx = CAppContext::GetInstance();
    EXPECT_TRUE(ctx->m_Rights.m_strUserName.isEmpty());
    EXPECT_TRUE(CConfigStore::GetInstance()->GetCurrentUser().isEmpty());
}

TEST_F(FirstRun, RunningAgainReplacesEveryStoredUser)
{
    ASSERT_TRUE(RunFirstRunInitialization(Input(false)));
    // A second user is added to show that the next run replaces the user store instead of merging
    // into it.
    UserRecord other = User("guest", "Guest#123", 1);
    ASSERT_TRUE(XMLUserInfo::AddUser(other));
    ASSERT_TRUE(XMLUserInfo::UserExists("guest"));
    FirstRunInput again = Input(false);
    again.password = "Other#2027";
    ASSERT_TRUE(RunFirstRunInitialization(again));
    EXPECT_FALSE(XMLUserInfo::UserExists("guest"));
    EXPECT_TRUE(LoginSecrets::CheckCredentials("admin", "Other#2027"));
    EXPECT_FALSE(LoginSecrets::CheckCredentials("admin", "Secret#2026"));
}

TEST_F(FirstRun, OverLongSecretsAreRefusedBeforeAnythingIsReplaced)
{
    FirstRunInput in = Input(false);
    // The 8 bytes are the length of the salt "mubrelok". 8 + 87 = 95 still fits and 8 + 88 = 96
    // does not, so a longer salt would leave less room for the answer.
    in.answers[2] = QString(88, QLatin1Char('x'));   // 8 + 88 bytes exceed the round trip
    EXPECT_FALSE(LoginSecrets::AnswerFits(in.answers[2]));
    EXPECT_TRUE(LoginSecrets::AnswerFits(QString(87, QLatin1Char('x'))));
    EXPECT_FALSE(RunFirstRunInitialization(in));
    // The file test comes first so that the store is queried only if it exists; a stage without a
    // user file passes as well as one without admin.
    EXPECT_FALSE(QFile::exists(Org() + "/userinfo.xml") && XMLUserInfo::UserExists("admin"));
    EXPECT_EQ(Value("Login/First"), "true");
}

} // namespace

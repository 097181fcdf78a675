#include "core/ClientSettings.h"
#include "core/ConfigIniFile.h"
#include "core/SettingsCipher.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <vector>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A temporary install: "<tmp>/bin" is the program folder, Config.ini lives in
// "<tmp>/Organization", sounds in "<tmp>/sound/<language>".
class SettingsTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir root(tmp.path());
        root.mkpath("bin");
        root.mkpath("Organization");
        root.mkpath("ResourcesWhite/Qss");
        root.mkpath("sound/en");
        root.mkpath("sound/zh_cn");
        root.mkpath("sound/else");
        appDir = tmp.filePath("bin");
        root.setPath(tmp.path());
        rootAbs = QDir::cleanPath(root.absolutePath());
    }
    void WriteConfig(const QByteArray& text)
    {
        QFile f(tmp.filePath("Organization/Config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // The settings reader caches a file by size and time stamp: make every rewrite
        // within one second differ in size.
        f.write(QByteArray(++writes, '\n'));
    }
    QByteArray ConfigText()
    {
        QFile f(tmp.filePath("Organization/Config.ini"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QString Raw(const QString& key)
    {
        QSettings ini(tmp.filePath("Organization/Config.ini"), QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        return ini.value(key).toString();
    }
    // Runs what the context's constructor runs.
    void Start(CClientSettings& s)
    {
        s.InitFolders(appDir);
        s.ApplyCipherKeySetting();
        if (s.ReadDefaultPathFlag())
            s.ApplyFirstStartDefaults();
        s.LoadClientSettings();
    }

    QTemporaryDir tmp;
    QString appDir;
    QString rootAbs;
    int writes = 0;
};

TEST_F(SettingsTree, FoldersFollowTheStyleSetting)
{
    struct Case { const char* style; const char* skinName; bool exists; } cases[] = {
        {"2", "ResourcesWhite", true},
        {"1", "ResourcesBlank", false},   // folder missing: skin path stays empty
        {"3", "", true},                  // empty name: the program's parent folder
    };
    for (const Case& c : cases) {
        WriteConfig(QByteArray("[style]\nstyle=") + c.style + "\n");
        CClientSettings s;
        s.InitFolders(appDir);
        EXPECT_EQ(s.m_strOrgPath, rootAbs + "/Organization");
        EXPECT_EQ(s.m_strSkinName, c.skinName) << c.style;
        const QString expectedSkin = QString(c.skinName).isEmpty() ? rootAbs : rootAbs + "/" + c.skinName;
        EXPECT_EQ(s.m_strSkinPath, c.exists ? expectedSkin : QString()) << c.style;
        EXPECT_EQ(s.m_strUserInfoFile, rootAbs + "/Organization/userinfo.xml");
        EXPECT_EQ(s.m_strViewInfoFile, rootAbs + "/Organization/viewinfo.xml");
    }
}

TEST_F(SettingsTree, MissingOrganizationFolderIsCreated)
{
    QDir(tmp.filePath("Organization")).removeRecursively();
    CClientSettings s;
    s.InitFolders(appDir);
    EXPECT_EQ(s.m_strOrgPath, rootAbs + "/Organization");
    EXPECT_TRUE(QDir(s.m_strOrgPath).exists());
}

TEST_F(SettingsTree, BooleansAreTrueOnlyForExactTrue)
{
    struct Case { const char* text; bool expected; } cases[] = {
        {"true", true}, {"TRUE", false}, {"True", false}, {"1", false}, {"yes", false}, {"", false},
    };
    for (const Case& c : cases) {
        WriteConfig(QByteArray("[Basic]\nAutoPower=") + c.text + "\n[Alarm]\nPopDialog=" + c.text
                    + "\n[Storage]\nisCover=" + c.text + "\n");
        CClientSettings s;
        Start(s);
        EXPECT_EQ(s.m_bAutoPower, c.expected) << c.text;
        EXPECT_EQ(s.m_bPopDialog, c.expected) << c.text;
        EXPECT_EQ(s.m_bIsCover, c.expected) << c.text;
    }
}

TEST_F(SettingsTree, NumbersFollowTheirConversionRule)
{
    WriteConfig("[Basic]\nInit=2a\nReplayTime=7\nScale=-3\n"
                "[Storage]\nMiniLimitSpace=2048MB\nHandlePackInterval=abc\nTimePackInterval=-15min\n"
                "Picture=1x\nRecord=2\n"
                "[System]\nCheckDate=3days\n"
                "[Logs]\nAlarmLogSaveTime=30d\nSystemLogSaveTime=+7\n"
                "[vveye]\nServerPort=8000port\ntype=99999999999\n"
                "[P2P]\np2p=1\n");
    CClientSettings s;
    Start(s);
    EXPECT_EQ(s.m_nInit, 0);              // decimal conversion: not a number gives 0
    EXPECT_EQ(s.m_nReplayTime, 7);
    EXPECT_EQ(s.m_nScale, -3);
    EXPECT_EQ(s.m_nPicture, 0);
    EXPECT_EQ(s.m_nRecord, 2);
    EXPECT_EQ(s.m_nMiniLimitSpace, 2048); // leading digits
    EXPECT_EQ(s.m_nHandlePackInterval, 0);
    EXPECT_EQ(s.m_nTimePackInterval, -15);
    EXPECT_EQ(s.m_nCheckDate, 3);
    EXPECT_EQ(s.m_nAlarmLogSaveTime, 30);
    EXPECT_EQ(s.m_nSystemLogSaveTime, 7);
    EXPECT_EQ(s.m_nVveyeServerPort, 8000);
    EXPECT_EQ(s.m_nVveyeType, 2147483647); // clamped, not wrapped
    EXPECT_EQ(s.m_nP2P, 1);
}

TEST_F(SettingsTree, MissingFileLeavesTheModelEmpty)
{
    CClientSettings s;
    Start(s);
    EXPECT_FALSE(s.m_bAutoLogin);
    EXPECT_EQ(s.m_nInit, 0);
    EXPECT_TRUE(s.m_strLanguage.isEmpty());
    EXPECT_TRUE(s.m_strAlarmSound[1].isEmpty());
    EXPECT_FALSE(QFile::exists(tmp.filePath("Organization/Config.ini")));  // nothing written
}

TEST_F(SettingsTree, FirstStartDefaultsFollowTheLanguage)
{
    struct Case { const char* language; const char* folder; } cases[] = {
        {"English", "en"}, {"Chinese", "zh_cn"}, {"FRANCAIS", "else"}, {"", "else"},
    };
    for (const Case& c : cases) {
        WriteConfig(QByteArray("[Login]\nDefaultPath=true\n[System]\nLanguage=") + c.language + "\n");
        CClientSettings s;
        Start(s);
        const QString sound = rootAbs + "/sound/" + c.folder;
        EXPECT_EQ(s.m_strAlarmSound[1], sound + "/motion detect.wav") << c.language;
        EXPECT_EQ(s.m_strAlarmSound[0], sound + "/alarm sensor.wav");
        EXPECT_EQ(s.m_strAlarmSound[18], sound + "/license.wav");
        EXPECT_TRUE(s.m_strAlarmSound[9].isEmpty());
        EXPECT_TRUE(s.m_strAlarmSound[10].isEmpty());
        EXPECT_EQ(s.m_strPicturePath, rootAbs + "/Organization/Picture");
        EXPECT_EQ(s.m_strBackupRecordPath, rootAbs + "/Organization/BackupRecordPath");
        EXPECT_FALSE(s.m_bDefaultPath);
        EXPECT_EQ(Raw("Login/DefaultPath"), "false");
        EXPECT_EQ(Raw("Alarm/Alarm_Motion"), sound + "/motion detect.wav");
        EXPECT_TRUE(ConfigText().contains("Alarm_Sys="));
    }
}

TEST_F(SettingsTree, DefaultsAreAppliedOnlyOnce)
{
    WriteConfig("[Login]\nDefaultPath=true\n[System]\nLanguage=English\n");
    {
        CClientSettings s;
        Start(s);
    }
    // The operator moves the snapshot folder; a later start must keep it.
    QSettings ini(tmp.filePath("Organization/Config.ini"), QSettings::IniFormat);
    ini.setValue("Storage/PicturePath", "/data/pictures");
    ini.sync();
    CClientSettings again;
    Start(again);
    EXPECT_EQ(again.m_strPicturePath, "/data/pictures");
}

TEST_F(SettingsTree, MissingSoundFolderLeavesOnlyTheFileName)
{
    QDir(tmp.filePath("sound/en")).removeRecursively();
    WriteConfig("[Login]\nDefaultPath=true\n[System]\nLanguage=English\n");
    CClientSettings s;
    Start(s);
    EXPECT_EQ(s.m_strAlarmSound[1], "/motion detect.wav");
}

TEST_F(SettingsTree, SaveAndLoadRoundTripKeepsEveryValue)
{
    CClientSettings s;
    s.InitFolders(appDir);
    s.m_bAutoLogin = true;
    s.m_nInit = 2;
    s.m_nReplayTime = 9;
    s.m_bRecoverPreview = true;
    s.m_bAcceptAll = true;
    s.m_strAlarmSound[4] = QString::fromUtf8("/snd/磁盘, full.wav");
    s.m_strDevPort = "37777";
    s.m_strDevUserName = "operator";
    s.m_strDevPassword = QString::fromUtf8("pä55 word");
    s.m_strIpcPassword = "cam-secret";
    s.m_strLanguage = "Chinese";
    s.m_bIsCheck = true;
    s.m_nCheckDate = 6;
    s.m_strCheckTime = "03:30";
    s.m_strHandleRecordPath = "/rec/hand";
    s.m_nRecord = 2;
    s.m_nMiniLimitSpace = 4096;
    s.m_bIsCover = true;
    s.m_nSystemLogSaveTime = 90;
    s.m_strVveyeServerIP = "127.0.0.1";
    s.m_nVveyeServerPort = 8888;
    s.m_strVveyeLoginPwd = "p2p-pass";
    s.m_nP2P = 1;
    ASSERT_TRUE(s.SaveClientSettings());

    CClientSettings r;
    Start(r);
    EXPECT_TRUE(r.m_bAutoLogin);
    EXPECT_EQ(r.m_nInit, 2);
    EXPECT_EQ(r.m_nReplayTime, 9);
    EXPECT_TRUE(r.m_bRecoverPreview);
    EXPECT_TRUE(r.m_bAcceptAll);
    EXPECT_FALSE(r.m_bPopDialog);
    EXPECT_EQ(r.m_strAlarmSound[4], s.m_strAlarmSound[4]);
    EXPECT_EQ(r.m_strDevPort, "37777");
    EXPECT_EQ(r.m_strDevUserName, "operator");
    EXPECT_EQ(r.m_strDevPassword, s.m_strDevPassword);
    EXPECT_EQ(r.m_strIpcPassword, "cam-secret");
    EXPECT_EQ(r.m_strLanguage, "Chinese");
    EXPECT_TRUE(r.m_bIsCheck);
    EXPECT_EQ(r.m_nCheckDate, 6);
    EXPECT_EQ(r.m_strCheckTime, "03:30");
    EXPECT_EQ(r.m_strHandleRecordPath, "/rec/hand");
    EXPECT_EQ(r.m_nRecord, 2);
    EXPECT_EQ(r.m_nMiniLimitSpace, 4096);
    EXPECT_TRUE(r.m_bIsCover);
    EXPECT_EQ(r.m_nSystemLogSaveTime, 90);
    EXPECT_EQ(r.m_strVveyeServerIP, "127.0.0.1");
    EXPECT_EQ(r.m_nVveyeServerPort, 8888);
    EXPECT_EQ(r.m_strVveyeLoginPwd, "p2p-pass");
    EXPECT_EQ(r.m_nP2P, 1);
    EXPECT_EQ(Raw("Basic/RecoverPreview"), "true");
    EXPECT_EQ(Raw("Alarm/PopDialog"), "false");
}

TEST_F(SettingsTree, SecretsAreNeverStoredInTheClear)
{
    CClientSettings s;
    s.InitFolders(appDir);
    s.m_strDevPassword = "dev-secret-1";
    s.m_strIpcPassword = "ipc-secret-2";
    s.m_strVveyeLoginPwd = "p2p-secret-3";
    ASSERT_TRUE(s.SaveClientSettings());
    ASSERT_TRUE(s.WriteConfigText("Login/User", "alice"));
    ASSERT_TRUE(s.WriteConfigText("Login/PW", "login-secret-4"));
    ASSERT_TRUE(s.WriteConfigText("AliP2P/StrRememberPass", "ali-secret-5"));
    ASSERT_TRUE(s.WriteConfigText("DanaP2P/StrRememberPass", "dana-secret-6"));
    ASSERT_TRUE(s.WriteConfigText("Device/CloudPassword", "cloud-secret-7"));

    const QByteArray text = ConfigText();
    for (const char* secret : {"dev-secret-1", "ipc-secret-2", "p2p-secret-3", "login-secret-4",
                               "ali-secret-5", "dana-secret-6", "cloud-secret-7"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    const QString stored = Raw("Device/PassWord");
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_TRUE(QRegExp("[0-9A-F]+").exactMatch(stored)) << stored.toStdString();

    EXPECT_EQ(s.ReadConfigText("Login/PW"), "login-secret-4");
    EXPECT_EQ(s.ReadConfigText("AliP2P/StrRememberPass"), "ali-secret-5");
    EXPECT_EQ(s.ReadConfigText("DanaP2P/StrRememberPass"), "dana-secret-6");
    EXPECT_EQ(s.ReadConfigText("Device/CloudPassword"), "cloud-secret-7");
    EXPECT_EQ(s.ReadConfigText("Login/User"), "alice");

    // A new user name re-enciphers the remembered password under that name.
    ASSERT_TRUE(s.WriteConfigText("Login/User", "bob12"));
    EXPECT_EQ(s.ReadConfigText("Login/PW"), "login-secret-4");

    CClientSettings r;
    Start(r);
    EXPECT_EQ(r.m_strDevPassword, "dev-secret-1");
    EXPECT_EQ(r.m_strIpcPassword, "ipc-secret-2");
    EXPECT_EQ(r.m_strVveyeLoginPwd, "p2p-secret-3");
}

TEST_F(SettingsTree, ClearSecretTypedIntoTheFileIsReadAndEncipheredOnSave)
{
    WriteConfig("[Device]\nPassWord=typed by hand\n");
    CClientSettings s;
    Start(s);
    EXPECT_EQ(s.m_strDevPassword, "typed by hand");
    ASSERT_TRUE(s.SaveClientSettings());
    EXPECT_FALSE(ConfigText().contains("typed by hand"));
    CClientSettings r;
    Start(r);
    EXPECT_EQ(r.m_strDevPassword, "typed by hand");
}

TEST_F(SettingsTree, OverlongSecretIsNotWritten)
{
    CClientSettings s;
    s.InitFolders(appDir);
    const QString longSecret(200, QLatin1Char('x'));
    EXPECT_FALSE(s.WriteConfigText("Device/PassWord", longSecret));
    EXPECT_FALSE(ConfigText().contains("xxxxxxxx"));
    EXPECT_TRUE(s.WriteConfigText("Device/Port", "8000"));  // plain keys are written as they are
    EXPECT_EQ(Raw("Device/Port"), "8000");
}

TEST_F(SettingsTree, UnquotedCommaInATextIsKeptWhole)
{
    WriteConfig("[About]\nName=Mireo, the client\n");
    CClientSettings s;
    Start(s);
    EXPECT_EQ(s.m_strAboutName, "Mireo, the client");
}

TEST_F(SettingsTree, UnreadableFileIsKeptAsideBeforeItIsRewritten)
{
    const QByteArray original = "[Login]\nDefaultPath=true\n[broken section\nline without sign\n"
                                "=novalue\n[System]\nLanguage=English\n";
    WriteConfig(original);
    CClientSettings s;
    Start(s);
    EXPECT_EQ(s.m_strLanguage, "English");
    const QStringList aside = QDir(tmp.filePath("Organization")).entryList(QStringList() << "Config.ini.bad-*");
    ASSERT_EQ(aside.size(), 1);
    QFile kept(tmp.filePath("Organization/" + aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith(original));
    EXPECT_FALSE(QFile::exists(tmp.filePath("Organization/Config.ini.prev")));
}

TEST_F(SettingsTree, AKeptCopyIsTheOwnersAloneAndHoldsNoClearSecret)
{
    const mode_t oldMask = ::umask(022);
    WriteConfig("[Login]\nDefaultPath=true\nUser=alice\nPW=login-clear-1\n# typed by hand\n[Device]\n"
                "PassWord=dev-clear-2\n;PassWord=old-clear-3\nIPCPassword=\nUserName=op\n[vveye]\n"
                "LoginPwd = p2p-clear-4 \n");
    CClientSettings s;
    Start(s);   // the first start rewrites the file without the comment lines
    ::umask(oldMask);
    EXPECT_EQ(s.m_strDevPassword, "dev-clear-2");
    const QString org = tmp.filePath("Organization/");
    const QStringList aside = QDir(org).entryList(QStringList() << "Config.ini.bad-*");
    ASSERT_EQ(aside.size(), 1);
    QFile kept(org + aside.first());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(kept.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray copy = kept.readAll();
    for (const char* secret : {"login-clear-1", "dev-clear-2", "old-clear-3", "p2p-clear-4"})
        EXPECT_FALSE(copy.contains(secret)) << secret;
    for (const char* line : {"# typed by hand\n", "\nUserName=op\n", "\nIPCPassword=\n", "\nUser=alice\n"})
        EXPECT_TRUE(copy.contains(line)) << line;
    // Each secret is there in the stored form the file uses.
    QSettings ini(kept.fileName(), QSettings::IniFormat);
    struct Stored { const char* key; const char* prefix; const char* plain; } stored[] = {
        {"Login/PW", "alice", "login-clear-1"},
        {"Device/PassWord", "Device/PassWord", "dev-clear-2"},
        {"vveye/LoginPwd", "vveye/LoginPwd", "p2p-clear-4"},
    };
    for (const Stored& e : stored) {
        QString plain;
        EXPECT_TRUE(SettingsCipher::Decipher(ini.value(e.key).toString(), e.prefix, plain)) << e.key;
        EXPECT_EQ(plain, e.plain) << e.key;
    }
    // The file's own save adds no second copy.
    ASSERT_TRUE(s.SaveClientSettings());
    EXPECT_EQ(QDir(org).entryList(QStringList() << "Config.ini.bad-*").size(), 1);
    EXPECT_FALSE(ConfigText().contains("dev-clear-2"));
    EXPECT_FALSE(ConfigText().contains("p2p-clear-4"));
}

TEST_F(SettingsTree, ReadableFileLeavesNoCopies)
{
    WriteConfig("[Login]\nDefaultPath=true\n[System]\nLanguage=English\n");
    CClientSettings s;
    Start(s);
    ASSERT_TRUE(s.WriteConfigText("Device/Port", "8000"));
    const QStringList files = QDir(tmp.filePath("Organization")).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList() << "Config.ini");
}

namespace {

// Files as an editor or an operator leaves them. Each holds the same three values.
struct HandEdit
{
    const char* name;
    QByteArray text;
    bool linesDropped;   // the rewrite loses lines, so the file as it was is kept aside
};

const HandEdit kHandEdits[] = {
    {"byte-order mark", "\xEF\xBB\xBF[System]\nLanguage=English\n[Device]\nPort=8000\nUserName=op\n", false},
    {"byte-order mark before a key", "\xEF\xBB\xBFLanguage=Chinese\n[System]\nLanguage=English\n[Device]\n"
                                     "Port=8000\nUserName=op\n", false},
    {"hash comment", "# written by hand\n[System]\nLanguage=English\n[Device]\n#Port=1\nPort=8000\nUserName=op\n", true},
    {"semicolon comment", "[System]\n; keep English\nLanguage=English\n[Device]\nPort=8000\nUserName=op\n", true},
    {"line without equals sign", "[System]\nLanguage=English\nthis line has no sign\n[Device]\nPort=8000\n"
                                 "UserName=op\n", true},
    {"all at once", "\xEF\xBB\xBF# note\r\n[System]\r\nLanguage=English\r\n  stray words\r\n[Device]\r\n"
                    "; old port 7000\r\nPort=8000\r\nUserName=op\r\n", true},
};

}  // namespace

TEST_F(SettingsTree, HandEditedFilesAreReadAsTheTextReaderReadsThemAndWrittenBackClean)
{
    for (const HandEdit& c : kHandEdits) {
        SCOPED_TRACE(c.name);
        const QString org = tmp.filePath("Organization/");
        for (const QString& f : QDir(org).entryList(QDir::Files))
            QFile::remove(org + f);
        WriteConfig(c.text);
        const QByteArray original = ConfigText();

        CClientSettings s;
        Start(s);
        EXPECT_EQ(s.m_strLanguage, "English");
        EXPECT_EQ(s.m_strDevPort, "8000");
        EXPECT_EQ(s.m_strDevUserName, "op");
        EXPECT_EQ(ConfigText(), original) << "reading writes nothing";

        // Every save succeeds; the first keeps the file as it was, once, when it loses lines.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(s.WriteConfigText("Device/UserName", QStringLiteral("user%1").arg(round)));
            const QStringList aside = QDir(org).entryList(QStringList() << "Config.ini.bad-*");
            ASSERT_EQ(aside.size(), c.linesDropped ? 1 : 0) << aside.join(' ').toStdString();
            if (c.linesDropped) {
                QFile kept(org + aside.first());
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll(), original);
            }
        }
        // The whole model's save behaves as the single key's.
        s.m_strDevUserName = "user2";
        ASSERT_TRUE(s.SaveClientSettings());
        EXPECT_EQ(QDir(org).entryList(QStringList() << "Config.ini.bad-*").size(), c.linesDropped ? 1 : 0);

        const QByteArray written = ConfigText();
        EXPECT_FALSE(written.startsWith("\xEF\xBB\xBF"));
        for (const char* gone : {"#", ";", "stray", "no sign"})
            EXPECT_FALSE(written.contains(gone)) << gone;
        QSettings raw(tmp.filePath("Organization/Config.ini"), QSettings::IniFormat);
        raw.setIniCodec("UTF-8");
        EXPECT_EQ(raw.value("Device/UserName").toString(), "user2");
        EXPECT_EQ(raw.value("Device/Port").toString(), "8000");
        EXPECT_EQ(raw.status(), QSettings::NoError) << "the platform's reader takes the file as it is now";

        CClientSettings again;
        Start(again);
        EXPECT_EQ(again.m_strLanguage, "English");
        EXPECT_EQ(again.m_strDevUserName, "user2");
        EXPECT_EQ(again.m_strDevPort, "8000");
    }
}

TEST_F(SettingsTree, OnlyWhatTheClientLeavesBesideConfigIsTidiedAtTheNextStart)
{
    // A write killed half-way leaves its temporary file, older builds left their copy, and a
    // run killed while it held the settings lock leaves the lock. Files of any other name are
    // the operator's, however they look.
    const QByteArray text = "[System]\nLanguage=English\n";
    WriteConfig(text);
    const QByteArray config = ConfigText();
    const QString org = tmp.filePath("Organization/");
    auto make = [&](const QString& name, const QByteArray& bytes) {
        QFile f(org + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    make("Config.ini.saving", "[System]\nLang");
    make("Config.ini.prev", "[System]\nLanguage=Chinese\n");
    // The lock of a process that no longer exists, in the lock file's own form.
    make("Config.ini.lock", "99999999\nMireo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    const QStringList operatorFiles = {"Config.ini.202612", "Config.ini.Backup", "Config.ini.Zq0001",
                                       "Config.ini.aB3dE9", "Config.ini.backup", "Config.ini.bad-20260101120000000",
                                       "Config.ini.keep", "Config.ini.toolong1"};
    for (const QString& name : operatorFiles)
        make(name, "[System]\nLanguage=Chinese\n");

    CClientSettings s;
    Start(s);
    QStringList files = QDir(org).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, QStringList(QStringList() << "Config.ini" << operatorFiles));
    EXPECT_EQ(ConfigText(), config);
    EXPECT_EQ(s.m_strLanguage, "English");

    // A lock held by a running client stays.
    QLockFile held(org + "Config.ini.lock");
    ASSERT_TRUE(held.tryLock(0));
    CClientSettings beside;
    Start(beside);
    EXPECT_TRUE(QFile::exists(org + "Config.ini.lock"));
    held.unlock();

    // The copy is all that is left when a write of an older build was cut before the file was
    // back: it is the file then.
    ASSERT_TRUE(QFile::rename(org + "Config.ini", org + "Config.ini.prev"));
    CClientSettings again;
    Start(again);
    EXPECT_EQ(ConfigText(), config);
    EXPECT_FALSE(QFile::exists(org + "Config.ini.prev"));
    EXPECT_EQ(again.m_strLanguage, "English");

    // The client's own writes leave nothing beside the file.
    ASSERT_TRUE(again.WriteConfigText("Device/Port", "8000"));
    files = QDir(org).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, QStringList(QStringList() << "Config.ini" << operatorFiles));
}

namespace {

// Texts an operator types: each must come back as it was written, through every writer.
const char* const kAwkwardValues[] = {
    "ab;cd", ";", "a;b;c ; d", "a#b", "#lead", "x=y", "=", " lead", "trail ", "  both  ", "\"q\"", "\"",
    "a\"b", "it's", "a,b", "a, b", ",", "back\\slash", "C:\\new\\table", "end\\", "@at", "@@x",
    "tab\there", "50% off; really", "\xC3\xA9;\xC3\xBC", "[not a section]", "\"ab;cd\"",
    "C:\\video\\new\\2026", "\\\\nas\\share", "two\\\\back", "\\\"q\\\"", "@ByteArray(abc)", "@Variant(x)",
    "@@@x", "x\\n\\t\\0\\x41\\101\\?"};

// Lines typed into the file by hand, and what they read as: as typed (blanks around the value
// left off) unless the settings writer could have written them, in which case they read as
// they always did.
struct HandTyped
{
    const char* line;
    const char* value;
};
const HandTyped kHandTyped[] = {
    {"ab;cd", "ab;cd"},           {"a;b; c", "a;b; c"},       {"a#b", "a#b"},
    {"x=y", "x=y"},               {"a\"b", "a\"b"},           {"\"unclosed", "\"unclosed"},
    {"a,b", "a,b"},               {"a, b", "a, b"},           {"back\\slash", "back\\slash"},
    {"end\\", "end\\"},           {"@at;x", "@at;x"},         {" spaced;out ", "spaced;out"},
    {"\xC3\xA9;\xC3\xBC", "\xC3\xA9;\xC3\xBC"},
    // Written by the settings writer (or typed in its form): read as before.
    {"\"ab;cd\"", "ab;cd"},       {"\\\"q\\\"", "\"q\""},     {"\" lead\"", " lead"},
    {"back\\\\slash", "back\\slash"}, {"@@at", "@at"},         {" English ", "English"},
    {"", ""},
};

}  // namespace

TEST_F(SettingsTree, ValuesWithAnyCharactersReadBackAsWritten)
{
    const QString org = tmp.filePath("Organization/");
    // One key at a time, a plain text and a secret, and the whole model's save.
    for (const char* raw : kAwkwardValues) {
        const QString v = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        CClientSettings s;
        Start(s);
        ASSERT_TRUE(s.WriteConfigText("Device/UserName", v));
        ASSERT_TRUE(s.WriteConfigText("Device/PassWord", v));
        EXPECT_EQ(s.ReadConfigText("Device/UserName"), v);
        EXPECT_EQ(s.ReadConfigText("Device/PassWord"), v);
        ASSERT_TRUE(s.WriteConfigText("Device/Port", "8000"));   // another write keeps them
        CClientSettings r;
        Start(r);
        EXPECT_EQ(r.m_strDevUserName, v);
        EXPECT_EQ(r.m_strDevPassword, v);
        r.m_strIpcPassword = v;
        r.m_strVveyeServerIP = v;
        ASSERT_TRUE(r.SaveClientSettings());
        CClientSettings again;
        Start(again);
        EXPECT_EQ(again.m_strDevUserName, v);
        EXPECT_EQ(again.m_strDevPassword, v);
        EXPECT_EQ(again.m_strIpcPassword, v);
        EXPECT_EQ(again.m_strVveyeServerIP, v);
    }
    // Typed into the file: read whole, and whole after the next write, which keeps no copy
    // because nothing is lost.
    for (const HandTyped& c : kHandTyped) {
        SCOPED_TRACE(c.line);
        for (const QString& f : QDir(org).entryList(QDir::Files))
            QFile::remove(org + f);
        WriteConfig(QByteArray("[Device]\nUserName=") + c.line + "\nPassWord=" + c.line + "\nPort=37777\n");
        const QString v = QString::fromUtf8(c.value);
        CClientSettings s;
        Start(s);
        EXPECT_EQ(s.m_strDevUserName, v);
        EXPECT_EQ(s.m_strDevPassword, v);
        EXPECT_EQ(s.m_strDevPort, "37777");
        ASSERT_TRUE(s.WriteConfigText("Device/Port", "8000"));
        EXPECT_EQ(s.ReadConfigText("Device/UserName"), v);
        EXPECT_EQ(s.ReadConfigText("Device/PassWord"), v);
        ASSERT_TRUE(s.SaveClientSettings());
        CClientSettings r;
        Start(r);
        EXPECT_EQ(r.m_strDevUserName, v);
        EXPECT_EQ(r.m_strDevPassword, v);
        EXPECT_EQ(r.m_strDevPort, "37777");   // the model's, saved whole
        EXPECT_TRUE(QDir(org).entryList(QStringList() << "Config.ini.bad-*").isEmpty());
    }
}

namespace {

// Values typed into the file by hand with backslashes and "@" forms: each reads as typed and
// its line stays byte for byte through the first start's rewrite and later saves.
const char* const kTypedLiterally[] = {
    "C:\\video\\new\\2026",      // \v, \n and an octal \202 to the settings reader
    "C:\\temp\\x41\\0",          // \t, a hex and a zero escape
    "\\\\nas\\video",            // a share: \\ then \v
    "D:\\records\\table;2",      // with a ";"
    "a\\\\b\\new",               // a doubled backslash beside \n: the whole value as typed
    "it\\'s a \\? \\a\\b\\f\\r",
    "@ByteArray(abc)",
    "@Variant(\\0\\0\\0\\x7f)",
    "@Rect(1 2 3 4)",
    "@Invalid()",
    "@at",
    "tab\tinside",
};

}  // namespace

TEST_F(SettingsTree, BackslashesAndAtFormsTypedIntoTheFileStayAsTyped)
{
    const QString org = tmp.filePath("Organization/");
    for (const char* typed : kTypedLiterally) {
        SCOPED_TRACE(typed);
        for (const QString& f : QDir(org).entryList(QDir::Files))
            QFile::remove(org + f);
        const QByteArray line = QByteArray("\nName=") + typed + "\n";
        WriteConfig(QByteArray("[Login]\nDefaultPath=true\n[About]") + line + "[Device]\nUserName=" + typed
                    + "\nPort=37777\n");
        const QString v = QString::fromUtf8(typed);
        CClientSettings s;
        Start(s);   // the first start writes its defaults into the file
        EXPECT_EQ(s.m_strAboutName, v);
        EXPECT_EQ(s.m_strDevUserName, v);
        EXPECT_TRUE(ConfigText().contains(line)) << ConfigText().toStdString();
        EXPECT_TRUE(ConfigText().contains(QByteArray("\nUserName=") + typed + "\n"));
        ASSERT_TRUE(s.SaveClientSettings());
        ASSERT_TRUE(s.WriteConfigText("Device/Port", "8000"));
        EXPECT_TRUE(ConfigText().contains(line)) << ConfigText().toStdString();
        EXPECT_TRUE(ConfigText().contains(QByteArray("\nUserName=") + typed + "\n"));
        CClientSettings r;
        Start(r);
        EXPECT_EQ(r.m_strAboutName, v);
        EXPECT_EQ(r.m_strDevUserName, v);
        EXPECT_EQ(r.m_strDevPort, "8000");
    }
    // What the program writes itself is in the settings writer's form, and reads back.
    CClientSettings s;
    Start(s);
    ASSERT_TRUE(s.WriteConfigText("Storage/HandleRecordPath", "C:\\video\\new"));
    EXPECT_TRUE(ConfigText().contains("\nHandleRecordPath=C:\\\\video\\\\new\n")) << ConfigText().toStdString();
    EXPECT_EQ(s.ReadConfigText("Storage/HandleRecordPath"), "C:\\video\\new");
    // A line break has no place in a line: refused, and the stored value stays.
    EXPECT_FALSE(s.WriteConfigText("Storage/HandleRecordPath", "two\nlines"));
    EXPECT_EQ(s.ReadConfigText("Storage/HandleRecordPath"), "C:\\video\\new");
}

namespace {

// Texts the program writes into Config.ini: each must read back as itself through the settings
// class as the backup program reads the file (no text codec), through the settings class with
// the UTF-8 codec (the client's own direct readers) and through the client's settings reader.
const char* const kWrittenValues[] = {
    "/data/rec,2026",          // a comma: an unquoted one reads as a list
    "/data/rec;2026",          // a semicolon: an unquoted one starts a comment
    "a, b ,c",
    "x=y",
    "say \"hi\"", "\"quoted\"", "\"", "a\"b",
    "C:\\video\\new\\2026",     // backslashes: unescaped ones read as escapes
    "\\\\nas\\share\\rec,1", "end\\", "two\\\\back", "\\x41\\0",
    "@ByteArray(abc)", "@Variant(\\0\\0\\0\\x7f)", "@String(x)", "@at", "@@x", "@",
    " lead", "trail ", "  both  ", " ",
    "tab\there", "\ttab first", "tab last\t", "bell\a,form\f", "ctl\x01" "1", "del\x7f" "a",
    "/data/\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE/\xC3\xA9t\xC3\xA9",   // Cyrillic and Latin-1
    "D:\\\xE5\xBD\x95\xE5\x83\x8F\\2026",                                 // CJK after a backslash
    "\xC3\xA9" "a1", "\xF0\x9F\x93\xB9 cam", "\xC3\xA9;\xC3\xBC",
    "#hash", "[not a section]", "50% off", "plain", "",
};

// A settings object on a copy of the file: the settings class keeps a file it has read until
// its size or time changes, so every read goes to a path of its own.
QVariant ReadFresh(const QString& file, const QString& key, const char* codec)
{
    static int s_nCopies = 0;
    const QString copy = QStringLiteral("%1.read-%2").arg(file).arg(++s_nCopies);
    QFile::remove(copy);
    if (!QFile::copy(file, copy))
        return QVariant(QStringLiteral("<no copy>"));
    QVariant v;
    {
        QSettings ini(copy, QSettings::IniFormat);
        if (codec)
            ini.setIniCodec(codec);
        v = ini.value(key);
    }
    QFile::remove(copy);
    return v;
}

// The settings writer's own form of a text (no codec), as the value part of its line.
QByteArray SettingsWritersForm(const QString& dir, const QString& text)
{
    static int s_nFiles = 0;
    const QString path = QStringLiteral("%1/writer-%2.ini").arg(dir).arg(++s_nFiles);
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("G/k"), text);
        ini.sync();
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("k="))
            return line.mid(2);
    }
    return "<none>";
}

// The form the file must hold: the writer's own, quoted when it has an escape other than "\\"
// or "\"" and the writer left it unquoted (the client's reader takes unquoted ones as typed).
QByteArray ExpectedForm(const QByteArray& writers)
{
    if (writers.startsWith('"'))
        return writers;
    for (int i = 0; i + 1 < writers.size(); ++i) {
        if (writers.at(i) != '\\')
            continue;
        if (writers.at(i + 1) != '\\' && writers.at(i + 1) != '"')
            return '"' + writers + '"';
        ++i;
    }
    return writers;
}

}  // namespace

TEST_F(SettingsTree, EveryValueTheProgramWritesReadsBackThroughEveryReader)
{
    const QString org = tmp.filePath("Organization/");
    const QString file = org + "Config.ini";
    for (const char* raw : kWrittenValues) {
        const QString v = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        for (const QString& f : QDir(org).entryList(QDir::Files))
            QFile::remove(org + f);
        WriteConfig("[System]\nLanguage=English\n[Storage]\nBackupRecordPath=/data/rec\n");
        CClientSettings s;
        Start(s);
        // The settings dialog's save (every key in one write), then the model's save, which
        // rewrites the folder unchanged.
        ASSERT_TRUE(s.WriteConfigTexts({{"Storage/BackupRecordPath", v}, {"Device/Port", "8000"}}));
        s.LoadClientSettings();
        EXPECT_EQ(s.m_strBackupRecordPath, v);
        s.m_strDevUserName = v;
        s.m_strAboutName = v;   // a key the model's save does not write
        ASSERT_TRUE(s.SaveClientSettings());

        const QByteArray form = ExpectedForm(SettingsWritersForm(tmp.path(), v));
        const QByteArray text = ConfigText();
        EXPECT_TRUE(text.contains("\nBackupRecordPath=" + form + "\n")) << form.toStdString() << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains("\nUserName=" + form + "\n")) << form.toStdString() << "\n" << text.toStdString();
        for (const char* key : {"Storage/BackupRecordPath", "Device/UserName"}) {
            for (const char* codec : {static_cast<const char*>(nullptr), "UTF-8"}) {
                const QVariant read = ReadFresh(file, key, codec);
                EXPECT_EQ(read.type(), QVariant::String) << key << " codec " << (codec ? codec : "none");
                EXPECT_EQ(read.toString(), v) << key << " codec " << (codec ? codec : "none");
            }
        }
        CClientSettings r;
        Start(r);
        EXPECT_EQ(r.m_strBackupRecordPath, v);
        EXPECT_EQ(r.m_strDevUserName, v);
        EXPECT_EQ(r.ReadConfigText("Storage/BackupRecordPath"), v);
        EXPECT_EQ(r.m_nP2P, 0);
        EXPECT_EQ(r.m_strLanguage, "English");
    }
}

// The one grammar of a value: the reader of the settings writer's form reads every text its
// writer writes as that text, as the settings class does with and without a codec; a line typed
// by hand is not in the writer's form, and the client reads it as it stands.
TEST_F(SettingsTree, TheWriterFormsReaderReadsEveryTextItsWriterWrites)
{
    const QString file = tmp.filePath("form.ini");
    std::vector<const char*> texts(std::begin(kWrittenValues), std::end(kWrittenValues));
    texts.insert(texts.end(), std::begin(kAwkwardValues), std::end(kAwkwardValues));
    for (const char* raw : texts) {
        const QString v = QString::fromUtf8(raw);
        const QByteArray form = configini::ToWriterForm(v);
        SCOPED_TRACE(form.toStdString());
        QString read;
        EXPECT_TRUE(configini::FromWriterForm(form, &read));
        EXPECT_EQ(read, v);
        EXPECT_EQ(configini::ClientText(form), v);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[G]\nk=" + form + "\n");
        f.close();
        for (const char* codec : {static_cast<const char*>(nullptr), "UTF-8"})
            EXPECT_EQ(ReadFresh(file, "G/k", codec), QVariant(v)) << (codec ? codec : "no codec");
    }
    for (const char* typed : kTypedLiterally) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(configini::FromWriterForm(typed));
        EXPECT_EQ(configini::ClientText(typed), QString::fromUtf8(typed));
    }
    for (const HandTyped& c : kHandTyped)
        EXPECT_EQ(configini::ClientText(QByteArray(c.line).trimmed()), QString::fromUtf8(c.value)) << c.line;
}

TEST_F(SettingsTree, ALineTypedByHandKeepsItsFormThroughUnrelatedSaves)
{
    const QByteArray typed[] = {
        "BackupRecordPath=\"" + rootAbs.toUtf8() + "/rec,2026\"",
        "PicturePath = \"/data/pic;1\" ",
        "HandleRecordPath=C:\\video\\new",
        "RemoteRecordPath=\"plain\"",
        "UserName=\"op, night\"",
        "Port=  37777",
    };
    WriteConfig("[System]\nLanguage=English\n[Storage]\n" + typed[0] + "\n" + typed[1] + "\n" + typed[2] + "\n"
                + typed[3] + "\n[Device]\n" + typed[4] + "\n" + typed[5] + "\n");
    const QString file = tmp.filePath("Organization/Config.ini");
    struct Read { const char* key; QString value; bool settingsClassToo; } reads[] = {
        {"Storage/BackupRecordPath", rootAbs + "/rec,2026", true},
        {"Storage/PicturePath", "/data/pic;1", true},
        {"Storage/HandleRecordPath", "C:\\video\\new", false},   // the settings class reads escapes
        {"Storage/RemoteRecordPath", "plain", true},
        {"Device/UserName", "op, night", true},
        {"Device/Port", "37777", true},
    };
    CClientSettings s;
    Start(s);
    const std::function<bool()> saves[] = {
        [&] { return s.WriteConfigText("System/Language", "English"); },
        [&] { return s.WriteConfigText("Basic/ReplayTime", "30"); },
        [&] { return s.SaveClientSettings(); },
        [&] {
            return s.WriteConfigTexts({{"Storage/BackupRecordPath", s.m_strBackupRecordPath},
                                       {"Storage/PicturePath", s.m_strPicturePath},
                                       {"Device/UserName", s.m_strDevUserName},
                                       {"Alarm/PopDialog", "true"}});
        },
    };
    for (size_t n = 0; n < sizeof saves / sizeof saves[0]; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(saves[n]());
        const QByteArray text = ConfigText();
        for (const QByteArray& line : typed)
            EXPECT_TRUE(text.contains("\n" + line + "\n")) << line.toStdString() << "\n" << text.toStdString();
        CClientSettings r;
        Start(r);
        for (const Read& e : reads) {
            EXPECT_EQ(r.ReadConfigText(e.key), e.value) << e.key;
            if (e.settingsClassToo)
                EXPECT_EQ(ReadFresh(file, e.key, nullptr).toString(), e.value) << e.key;
        }
        EXPECT_EQ(r.m_strBackupRecordPath, rootAbs + "/rec,2026");
    }
    // Changed by the program, a value takes the writer's form.
    ASSERT_TRUE(s.WriteConfigText("Storage/BackupRecordPath", rootAbs + "/rec,2027"));
    EXPECT_TRUE(ConfigText().contains("\nBackupRecordPath=\"" + rootAbs.toUtf8() + "/rec,2027\"\n"));
    EXPECT_EQ(ReadFresh(file, "Storage/BackupRecordPath", nullptr).toString(), rootAbs + "/rec,2027");
    EXPECT_TRUE(ConfigText().contains("\n" + typed[1] + "\n"));
}

namespace {

int g_stepPipe = -1;
const char* g_pauseAt = nullptr;

// In the child: tells the parent the step is reached, then waits for its end.
void PauseAtStep(const char* step)
{
    if (g_pauseAt && std::strcmp(step, g_pauseAt) == 0) {
        const char c = 1;
        (void)!::write(g_stepPipe, &c, 1);
        for (;;)
            ::pause();
    }
}

}  // namespace

TEST_F(SettingsTree, AWriteKilledAtAnyStepLeavesTheFileWholeAndNothingAfterTheNextStart)
{
    // The working copy holds the secrets (enciphered): none may outlive a killed write, neither
    // beside the file nor in the temporary folder.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString org = tmp.filePath("Organization/");
    WriteConfig("[Device]\nPassWord=before;1\nPort=8000\n");
    const QByteArray before = ConfigText();
    for (const char* step : {"copied", "synced", "written"}) {
        SCOPED_TRACE(step);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            g_stepPipe = fds[1];
            g_pauseAt = step;
            configini::SetStepHook(&PauseAtStep);
            CClientSettings s;
            s.InitFolders(appDir);
            s.WriteConfigText("Device/PassWord", "after;2");
            std::_Exit(3);   // the step was never reached
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 20000);
        char c = 0;
        const bool reached = ready == 1 && ::read(fds[0], &c, 1) == 1;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(fds[0]);
        ASSERT_TRUE(reached) << "the write did not reach the step";
        ASSERT_TRUE(WIFSIGNALED(status));

        EXPECT_EQ(ConfigText(), before) << "the file is the one before the write";
        CClientSettings s;
        Start(s);
        EXPECT_EQ(s.m_strDevPassword, "before;1");
        EXPECT_EQ(QDir(org).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList() << "Config.ini");
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // Copies that older builds left in the temporary folder go too; other folders stay.
    QDir(temp.path()).mkpath("mireo-config-Ab12Cd");
    QDir(temp.path()).mkpath("mireo-config-other");
    QFile old(temp.filePath("mireo-config-Ab12Cd/Config.ini"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[Device]\nPassWord=0A1B\n");
    old.close();
    CClientSettings s;
    Start(s);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList() << "mireo-config-other");
    // A live process's working copy stays.
    QDir(org).mkpath(QStringLiteral("Config.ini.working-%1-Zz9Yy8").arg(::getpid()));
    CClientSettings beside;
    Start(beside);
    EXPECT_TRUE(QFileInfo::exists(org + QStringLiteral("Config.ini.working-%1-Zz9Yy8").arg(::getpid())));
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

TEST(ClientSettingsTable, SoundKeysInModelOrder)
{
    EXPECT_EQ(CClientSettings::AlarmSoundKey(0), "Alarm_Alarm");
    EXPECT_EQ(CClientSettings::AlarmSoundKey(8), "Alarm_Analyze");
    EXPECT_EQ(CClientSettings::AlarmSoundKey(9), "");
    EXPECT_EQ(CClientSettings::AlarmSoundKey(10), "Alarm_Sys");
    EXPECT_EQ(CClientSettings::AlarmSoundKey(18), "Alarm_LicenseDetect");
    EXPECT_EQ(CClientSettings::AlarmSoundKey(19), "");
    EXPECT_EQ(CClientSettings::AlarmSoundDefaultFile(2), "/video shelter.wav");
}

} // namespace

// The dialog's values apart from its widgets: the replay-time and check-time rules, saving into
// Config.ini and the settings model, and the settings backup file.

#include "SysConfigFixture.h"
#include "../support/FullDisk.h"

#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

#include "core/BlowFish.h"
#include "core/PasswordCipher.h"
#include "pages/sysconfig/SystemConfigValues.h"

using namespace sysconfigtest;
namespace R = SystemConfigRules;

namespace {

// Stored minutes fall to the list entry at or below them: 14 gives index 2 and is saved as 10, 600
// gives index 5 and is saved as 60. Below 5, negatives included, index 0 stands for 1 minute.
TEST(SystemConfigRules, ReplayMinutesFollowTheListRule)
{
    struct Case { int stored; int index; int saved; } cases[] = {
        {-3, 0, 1}, {0, 0, 1}, {4, 0, 1}, {5, 1, 5}, {7, 1, 5}, {9, 1, 5}, {10, 2, 10}, {14, 2, 10},
        {15, 3, 15}, {29, 3, 15}, {30, 4, 30}, {59, 4, 30}, {60, 5, 60}, {600, 5, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.index, R::ReplayIndexForMinutes(c.stored)) << c.stored;
        // Running the index back through the second function pins the pair together, so a list
        // entry changed in only one of them fails here.
        EXPECT_EQ(c.saved, R::ReplayMinutesForIndex(R::ReplayIndexForMinutes(c.stored))) << c.stored;
    }
    // An index of -1, which Qt uses for a list without a selection, must still give a usable time.
    EXPECT_EQ(1, R::ReplayMinutesForIndex(-1));
}

TEST(SystemConfigRules, CheckTimeIsReadWithOneOrTwoHourDigits)
{
    // Only the hour may have a single digit: 9:05 gains its zero, but 9:5 is turned down. 24:00
    // and 12:60 have the right shape and fail on range.
    struct Case { const char* text; const char* normal; } cases[] = {
        {"09:05", "09:05"}, {"9:05", "09:05"}, {"23:59", "23:59"}, {"00:00", "00:00"},
        {"24:00", ""}, {"9:5", ""}, {"", ""}, {"noon", ""}, {"12:60", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.normal), R::NormalisedCheckTime(QString::fromLatin1(c.text))) << c.text;
}

class ValuesTest : public SysConfigTest
{
protected:
    // Starts from the current model, so fields not set below carry whatever configuration the test
    // has loaded. Call UseConfig first. Each call reads the model again, so a result taken after a
    // save builds on the saved values.
    SystemConfigValues Changed()
    {
        SystemConfigValues v = R::FromModel(Model());
        v.nInit = 0;
        v.bAutoPower = true;
        v.bAutoLogin = false;
        v.nReplayMinutes = 30;
        v.bAcceptAll = true;
        // Slot 5 is the sound saved under Alarm/Alarm_DiskError. The blanks in the path must
        // survive the trip through the ini file.
        v.strSound[5] = QStringLiteral("/snd/new disk error.wav");
        v.strPort = QStringLiteral("37777");
        v.strPassWord = QStringLiteral("dev-secret");
        v.strIpcPassword = QStringLiteral("ipc-secret");
        v.nCheckDate = 7;
        v.strCheckTime = QStringLiteral("09:05");
        v.strLanguage = QStringLiteral("Chinese");
        v.nPicture = 0;
        v.nRecord = 2;
        v.nMiniLimitSpace = 99;
        v.nSystemLogSaveTime = 7;
        return v;
    }
};

TEST_F(ValuesTest, ModelValuesAreShownByTheLoadingRules)
{
    // Each row pairs a complete Config.ini text with a check on the dialog values that result. A
    // row holds only the keys it is about, so all other values come from their defaults.
    struct Case { const char* config; std::function<void(const SystemConfigValues&)> check; } cases[] = {
        {"[Basic]\nReplayTime=7\n", [](const SystemConfigValues& v) { EXPECT_EQ(5, v.nReplayMinutes); }},
        {"[Basic]\n", [](const SystemConfigValues& v) { EXPECT_EQ(1, v.nReplayMinutes); }},
        {"[Basic]\nInit=3\n", [](const SystemConfigValues& v) { EXPECT_EQ(3, v.nInit); }},
        {"[System]\nCheckDate=9\n", [](const SystemConfigValues& v) { EXPECT_EQ(0, v.nCheckDate); }},
        {"[System]\nCheckTime=9:05\n", [](const SystemConfigValues& v) { EXPECT_EQ("09:05", v.strCheckTime); }},
        {"[System]\nCheckTime=late\n", [](const SystemConfigValues& v) { EXPECT_EQ("00:00", v.strCheckTime); }},
        {"[Storage]\nMiniLimitSpace=2048MB\nHandlePackInterval=500\nTimePackInterval=-4\n",
         [](const SystemConfigValues& v) {
             EXPECT_EQ(2048, v.nMiniLimitSpace);   // MiB, as stored
             // Pack intervals are held to 0..120 by the time they reach the dialog: 500 becomes
             // 120 and -4 becomes 0.
             EXPECT_EQ(120, v.nHandlePackInterval);
             EXPECT_EQ(0, v.nTimePackInterval);
         }},
        {"[Logs]\nAlarmLogSaveTime=100\nSystemLogSaveTime=-1\n",
         [](const SystemConfigValues& v) {
             // Log keeping times have their own range, 0..99, so 100 is cut by one and -1 rises to
             // 0.
             EXPECT_EQ(99, v.nAlarmLogSaveTime);
             EXPECT_EQ(0, v.nSystemLogSaveTime);
         }},
    };
    for (const Case& c : cases) {
        // The checks are lambdas in the table, so a failure reports the table's line. The trace
        // adds the configuration text that was in use.
        SCOPED_TRACE(c.config);
        UseConfig(c.config);
        c.check(R::FromModel(Model()));
    }
}

TEST_F(ValuesTest, SaveWritesEveryKeyAndLeavesTheOthers)
{
    UseConfig(FullConfig());
    // One copy is kept for both saves in this test; the second save relies on its language being
    // equal to the one the first save stored.
    const SystemConfigValues v = Changed();
    bool bLanguage = false;
    ASSERT_TRUE(R::SaveToConfig(Model(), v, &bLanguage));
    EXPECT_TRUE(bLanguage);

    // Values are compared as the text in the file, so booleans appear as true and false. Rows that
    // Changed() does not set, such as Device/UserName, show that values taken over from the model
    // are written back unaltered.
    struct Expect { const char* key; const char* value; } expects[] = {
        {"Basic/Init", "0"}, {"Basic/AutoPower", "true"}, {"Login/AutoLogin", "false"},
        {"Basic/StartRecordPlan", "true"}, {"Basic/RecoverPreview", "true"}, {"Basic/ReplayTime", "30"},
        {"Alarm/PopDialog", "true"}, {"Alarm/PopEmap", "true"}, {"Alarm/AcceptAll", "true"},
        {"Alarm/EventDialog", "true"}, {"Alarm/Alarm_DiskError", "/snd/new disk error.wav"},
        {"Alarm/Alarm_Motion", "/snd/a1.wav"}, {"Alarm/Alarm_Sys", "/snd/sys.wav"},
        {"Device/AutoFill", "true"}, {"Device/Port", "37777"}, {"Device/UserName", "operator"},
        {"System/isCheck", "true"}, {"System/CheckDate", "7"}, {"System/CheckTime", "09:05"},
        {"System/Language", "Chinese"}, {"System/Maxtype", "true"},
        {"Storage/PicturePath", "/data/pic"}, {"Storage/HandleRecordPath", "/data/hand"},
        {"Storage/RemoteRecordPath", "/data/remote"}, {"Storage/BackupRecordPath", "/data/backup"},
        {"Storage/Picture", "0"}, {"Storage/Record", "2"}, {"Storage/MiniLimitSpace", "99"},
        {"Storage/HandlePackInterval", "45"}, {"Storage/TimePackInterval", "60"}, {"Storage/isCover", "true"},
        {"Logs/AlarmLogSaveTime", "30"}, {"Logs/SystemLogSaveTime", "7"},
        // Keys the dialog does not own stay as they were.
        {"Basic/Scale", "3"}, {"Basic/Disableltcloud", "true"}, {"Login/User", "admin"},
        {"Login/First", "false"}, {"vveye/ServerIP", "10.1.1.1"}, {"About/Name", "Mireo"}, {"style/style", "2"},
    };
    for (const Expect& e : expects)
        EXPECT_EQ(QString::fromUtf8(e.value), ConfigValue(QString::fromLatin1(e.key))) << e.key;

    // Device passwords are not stored in the clear, yet a fresh start reads them back.
    const QByteArray bytes = ReadConfigBytes();
    EXPECT_FALSE(bytes.contains("dev-secret"));
    EXPECT_FALSE(bytes.contains("ipc-secret"));
    // A second settings object on the same folders plays the part of a restart: it knows only what
    // reached the disk, so the passwords must have been stored in a form that can be decrypted.
    CClientSettings fresh;
    fresh.InitFolders(m_root.filePath("bin"));
    fresh.LoadClientSettings();
    EXPECT_EQ("dev-secret", fresh.m_strDevPassword);
    EXPECT_EQ("ipc-secret", fresh.m_strIpcPassword);
    EXPECT_EQ("37777", fresh.m_strDevPort);

    // The model follows at once, apart from the device defaults (next start).
    EXPECT_EQ(30, Model().m_nReplayTime);
    EXPECT_EQ("Chinese", Model().m_strLanguage);
    EXPECT_EQ("/snd/new disk error.wav", Model().m_strAlarmSound[5]);
    EXPECT_EQ(2, Model().m_nRecord);
    // The file already holds 37777 and the fresh object above reads it, while the running model
    // keeps 8000 until the next start.
    EXPECT_EQ("8000", Model().m_strDevPort);
    EXPECT_TRUE(Model().m_strDevPassword.isEmpty());

    // Saving the same language again is no language change.
    ASSERT_TRUE(R::SaveToConfig(Model(), v, &bLanguage));
    EXPECT_FALSE(bLanguage);
}

TEST_F(ValuesTest, OutOfRangeChoicesAreSavedAsTheirFallbacks)
{
    // The starting Picture and Record differ from the fallbacks 1 and 2 expected below, so a key
    // that the save skipped would be noticed.
    UseConfig("[Basic]\nInit=3\n[Storage]\nPicture=2\nRecord=3\n");
    SystemConfigValues v = R::FromModel(Model());
    v.nPicture = -1;   // neither radio button selected
    v.nRecord = -1;
    v.nInit = -1;
    v.nCheckDate = -1;
    // The language flag is optional: a null pointer is accepted. Of the four values of -1, Picture
    // and Record are replaced by 1 and 2, while Init and CheckDate are stored as -1.
    ASSERT_TRUE(R::SaveToConfig(Model(), v, nullptr));
    EXPECT_EQ("-1", ConfigValue("Basic/Init"));
    EXPECT_EQ("1", ConfigValue("Storage/Picture"));
    EXPECT_EQ("2", ConfigValue("Storage/Record"));
    EXPECT_EQ("-1", ConfigValue("System/CheckDate"));
    // The model must receive the replaced values as well, or it would disagree with the file until
    // the next load.
    EXPECT_EQ(1, Model().m_nPicture);
    EXPECT_EQ(2, Model().m_nRecord);
}


TEST_F(ValuesTest, ASaveOnAFullDiskLeavesConfigByteEqual)
{
    UseConfig(FullConfig());
    const QByteArray before = ReadConfigBytes();
    // Guards the comparison below: an empty or nearly empty file would match itself without
    // proving much.
    ASSERT_GT(before.size(), 16);
    const CClientSettings modelBefore = Model();
    {
        // The full-disk condition is limited to this block, since the last save in the test needs
        // room again.
        FullDisk disk;
        // Without this check, a simulation that did not take hold would be mistaken for a fault in
        // the save.
        ASSERT_TRUE(disk.Active());
        EXPECT_FALSE(R::SaveToConfig(Model(), Changed(), nullptr));
    }
    EXPECT_EQ(before, ReadConfigBytes()) << "Config.ini is as it was before the save";
    EXPECT_EQ(modelBefore.m_nReplayTime, Model().m_nReplayTime);
    // Looks for a partly written helper file next to the real one. The pattern needs a second dot,
    // so Config.ini itself does not match.
    const QStringList left = QDir(QFileInfo(ConfigPath()).absolutePath()).entryList(QStringList() << "Config.ini.*");
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    // With room again the same save goes through.
    EXPECT_TRUE(R::SaveToConfig(Model(), Changed(), nullptr));
    EXPECT_NE(before, ReadConfigBytes());
}

TEST_F(ValuesTest, AFailedSaveLeavesConfigAndModelAsTheyWere)
{
    UseConfig(FullConfig());
    const QByteArray before = ReadConfigBytes();
    const CClientSettings modelBefore = Model();

    // A password too long for its stored form fails halfway through the keys.
    SystemConfigValues tooLong = Changed();
    // In the layout that ForeignStored builds, the 15 characters of Device/PassWord, these 120 and
    // a NUL make 136 bytes, or 272 hex digits, more than the 256-byte buffer used for a stored
    // password further down.
    tooLong.strPassWord = QString(120, QLatin1Char('x'));
    EXPECT_FALSE(R::SaveToConfig(Model(), tooLong, nullptr));
    // Keys handled before the password must not reach the file either, so the save has to be all
    // or nothing, and the model may change only once the file has been written.
    EXPECT_EQ(before, ReadConfigBytes());
    EXPECT_EQ(modelBefore.m_nReplayTime, Model().m_nReplayTime);
    EXPECT_EQ(modelBefore.m_strLanguage, Model().m_strLanguage);
    EXPECT_EQ(modelBefore.m_nInit, Model().m_nInit);

    // No Organization folder: nothing is written anywhere.
    {
        // The path is cleared on a copy, so the fixture's model can still find Config.ini for the
        // next step.
        CClientSettings lost = Model();
        lost.m_strOrgPath.clear();
        // With an empty folder, joining on the file name would give a path in the file system
        // root. A file that was there beforehand must be neither blamed on the save nor deleted.
        const bool bThereBefore = QFileInfo::exists("/Config.ini");
        EXPECT_FALSE(R::SaveToConfig(lost, Changed(), nullptr));
        EXPECT_EQ(modelBefore.m_nReplayTime, lost.m_nReplayTime);
        if (!bThereBefore && QFileInfo::exists("/Config.ini")) {
            ADD_FAILURE() << "a save without the Organization folder wrote /Config.ini";
            QFile::remove("/Config.ini");
        }
    }

    // Config.ini that cannot be written at all (a folder in its place).
    ASSERT_TRUE(QFile::remove(ConfigPath()));
    // A folder of that name blocks writing even for a user whom permission bits do not stop.
    ASSERT_TRUE(QDir().mkpath(ConfigPath()));
    EXPECT_FALSE(R::SaveToConfig(Model(), Changed(), nullptr));
    // The save must not clear the obstacle away to make room for its own file.
    EXPECT_TRUE(QFileInfo(ConfigPath()).isDir());
    EXPECT_EQ(modelBefore.m_nReplayTime, Model().m_nReplayTime);
    EXPECT_FALSE(Model().m_bAutoPower);
}

// ---- Backup file ------------------------------------------------------------------------------

// The stored form of a secret under a cipher key other than the client's.
QString ForeignStored(const char* prefix, const char* secret)
{
    // The key name goes in front of the secret, then a NUL, then zeros up to a full 8-byte block.
    // Device/PassWord with dev-secret is 15 + 10 + 1 = 26 bytes, padded to 32, which gives 64 hex
    // digits.
    QByteArray plain = QByteArray(prefix) + secret;
    plain.append('\0');
    while (plain.size() % 8)
        plain.append('\0');
    const unsigned char key[] = {9, 8, 7, 6, 5, 4, 3, 2};
    CBlowFish fish(key, sizeof key);
    // The cipher works block by block without changing the length, so the output needs exactly the
    // padded size.
    QByteArray out(plain.size(), '\0');
    fish.Encrypt(reinterpret_cast<const unsigned char*>(plain.constData()),
                 reinterpret_cast<unsigned char*>(out.data()), size_t(plain.size()));
    return QString::fromLatin1(out.toHex().toUpper());
}

class BackupTest : public ValuesTest
{
protected:
    void SetUp() override
    {
        ValuesTest::SetUp();
        // Every backup test starts from the full configuration, which gives Changed() its
        // remaining values and puts a real Config.ini at ConfigPath().
        UseConfig(FullConfig());
    }
    // A file with the marker and the given lines.
    QString Backup(const QByteArray& lines, const QByteArray& marker = "SystemConfig")
    {
        // The name is fixed, so each call replaces the file of the call before it. Read a result
        // before asking for the next one.
        const QString path = Scratch("hand.ini");
        // The given lines come after the marker's group, so they need a group header of their own;
        // a bare key would land in the marker's group.
        EXPECT_TRUE(WriteSettingsFile(path, "[Mireo]\nConfigType=" + marker + "\n" + lines));
        return path;
    }
};

TEST_F(BackupTest, WrittenThenReadGivesEveryValueBack)
{
    SystemConfigValues v = Changed();
    v.nInit = 2;
    v.nCheckDate = 0;
    v.strSound[10] = QStringLiteral("/snd/other sys.wav");
    // QSettings splits an unquoted value at commas into a list, so this path comes back whole only
    // if it is written with quotes.
    v.strPicturePath = QStringLiteral("/data/pictures, all");
    const QString path = Scratch("SystemConfig");
    ASSERT_TRUE(R::WriteBackup(path, ConfigPath(), v));
    const QByteArray bytes = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_TRUE(bytes.contains("ConfigType=SystemConfig"));
    EXPECT_FALSE(bytes.contains("dev-secret"));
    EXPECT_FALSE(bytes.contains("ipc-secret"));

    // ReadBackup takes some missing values from its base. With a base of plain defaults, a key
    // that WriteBackup forgot shows up as a difference instead of being filled in.
    SystemConfigValues base;  // everything at its default
    SystemConfigValues back;
    ASSERT_EQ(R::BackupReadResult::Ok, R::ReadBackup(path, base, back));
    EXPECT_EQ(v.nInit, back.nInit);
    EXPECT_EQ(v.bAutoPower, back.bAutoPower);
    EXPECT_EQ(v.bAutoLogin, back.bAutoLogin);
    EXPECT_EQ(v.bStartRecordPlan, back.bStartRecordPlan);
    EXPECT_EQ(v.bRecoverPreview, back.bRecoverPreview);
    EXPECT_EQ(v.nReplayMinutes, back.nReplayMinutes);
    EXPECT_EQ(v.bPopDialog, back.bPopDialog);
    EXPECT_EQ(v.bPopEmap, back.bPopEmap);
    EXPECT_EQ(v.bAcceptAll, back.bAcceptAll);
    EXPECT_EQ(v.bEventDialog, back.bEventDialog);
    // Covers every sound slot, so a slot added to the settings but not to the backup is caught if
    // its value is not empty.
    for (int i = 0; i < CClientSettings::kAlarmSoundCount; ++i)
        EXPECT_EQ(v.strSound[i], back.strSound[i]) << i;
    EXPECT_EQ(v.bAutoFill, back.bAutoFill);
    EXPECT_EQ(v.strPort, back.strPort);
    EXPECT_EQ(v.strUserName, back.strUserName);
    EXPECT_EQ(v.strPassWord, back.strPassWord);
    EXPECT_EQ(v.strIpcPassword, back.strIpcPassword);
    EXPECT_EQ(v.bIsCheck, back.bIsCheck);
    EXPECT_EQ(v.nCheckDate, back.nCheckDate);
    EXPECT_EQ(v.strCheckTime, back.strCheckTime);
    EXPECT_EQ(v.strLanguage, back.strLanguage);
    EXPECT_EQ(v.bMaxType, back.bMaxType);
    EXPECT_EQ(v.strPicturePath, back.strPicturePath);
    EXPECT_EQ(v.strHandleRecordPath, back.strHandleRecordPath);
    EXPECT_EQ(v.strRemoteRecordPath, back.strRemoteRecordPath);
    EXPECT_EQ(v.strBackupRecordPath, back.strBackupRecordPath);
    EXPECT_EQ(v.nPicture, back.nPicture);
    EXPECT_EQ(v.nRecord, back.nRecord);
    EXPECT_EQ(v.nMiniLimitSpace, back.nMiniLimitSpace);
    EXPECT_EQ(v.nHandlePackInterval, back.nHandlePackInterval);
    EXPECT_EQ(v.nTimePackInterval, back.nTimePackInterval);
    EXPECT_EQ(v.bIsCover, back.bIsCover);
    EXPECT_EQ(v.nAlarmLogSaveTime, back.nAlarmLogSaveTime);
    EXPECT_EQ(v.nSystemLogSaveTime, back.nSystemLogSaveTime);
}

TEST_F(BackupTest, AnExistingFileKeepsItsOtherKeys)
{
    const QString path = Scratch("mine.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file has no marker yet is accepted as a target. ReplayTime goes from 60 to 30
        // because the backup owns that key, while Notes/Owner has to stay.
        f.write("[Notes]\nOwner=night shift\n[Basic]\nReplayTime=60\n");
    }
    ASSERT_TRUE(R::WriteBackup(path, ConfigPath(), Changed()));
    QSettings ini(path, QSettings::IniFormat);
    EXPECT_EQ("night shift", ini.value("Notes/Owner").toString());
    EXPECT_EQ("30", ini.value("Basic/ReplayTime").toString());
}

TEST_F(BackupTest, FilesThatAreNotBackupsAreRefused)
{
    SystemConfigValues out;
    const SystemConfigValues base = Changed();
    // None of these carries the marker. That includes the live Config.ini, although its keys are
    // largely the same as those of a backup.
    struct Case { const char* what; QString path; R::BackupReadResult expect; } cases[] = {
        {"no file chosen", QString(), R::BackupReadResult::NoMarker},
        {"missing file", Scratch("nothing.ini"), R::BackupReadResult::NoMarker},
        {"Config.ini itself", ConfigPath(), R::BackupReadResult::NoMarker},
        {"a folder", m_root.path(), R::BackupReadResult::NoMarker},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, R::ReadBackup(c.path, base, out)) << c.what;
    // The marker is compared exactly: neither a different case nor one extra letter will do.
    EXPECT_EQ(R::BackupReadResult::NoMarker, R::ReadBackup(Backup("", "systemconfig"), base, out));
    EXPECT_EQ(R::BackupReadResult::NoMarker, R::ReadBackup(Backup("", "SystemConfigs"), base, out));
}

TEST_F(BackupTest, DamagedFilesAndUnusablePathsAreRefused)
{
    SystemConfigValues out;
    // A recognisable value, checked after the last case, shows that a refused file leaves the
    // output alone, with no partly read settings in it.
    out.strPort = QStringLiteral("untouched");
    const SystemConfigValues base = Changed();
    // In the Alarm_Sys row the file contains a backslash and an n inside quotes; the ini reader
    // turns them into a real line break, which the path check must then refuse.
    const QByteArray cases[] = {
        "[Storage]\nPicturePath=pictures\n",              // relative folder
        "[Storage]\nBackupRecordPath=../../etc\n",        // relative folder
        "[Alarm]\nAlarm_Motion=sound.wav\n",              // relative sound file
        "[Alarm]\nAlarm_Sys=\"/snd/a\\nb.wav\"\n",         // a line break in a path
        "[Basic\nInit=1\n",                               // a group header that is not closed
    };
    for (const QByteArray& c : cases)
        EXPECT_EQ(R::BackupReadResult::Damaged, R::ReadBackup(Backup(c), base, out)) << c.constData();
    // Far larger than any backup.
    EXPECT_EQ(R::BackupReadResult::Damaged, R::ReadBackup(Backup("[Notes]\nx=" + QByteArray(2 * 1024 * 1024, 'a') + "\n"), base, out));
    EXPECT_EQ("untouched", out.strPort);
}

TEST_F(BackupTest, PasswordsOfAnotherCipherKeyAreRefused)
{
    SystemConfigValues out;
    const SystemConfigValues base = Changed();
    // The key name in front of the secret is the correct one, so the cipher key is all that sets
    // this value apart from an acceptable one.
    const QByteArray foreign = ForeignStored("Device/PassWord", "dev-secret").toLatin1();
    EXPECT_EQ(R::BackupReadResult::ForeignSecret,
              R::ReadBackup(Backup("[Device]\nPassWord=" + foreign + "\n"), base, out));
    // A clear-text password is not a stored form either.
    EXPECT_EQ(R::BackupReadResult::ForeignSecret,
              R::ReadBackup(Backup("[Device]\nIPCPassword=plain\n"), base, out));
    // Under the client's key the same secret is taken.
    char stored[256] = {};
    // The last argument is the settings key under which the value will be stored, the same text
    // that ForeignStored takes as its prefix.
    ASSERT_TRUE(EncryptPassword("dev-secret", stored, "Device/PassWord"));
    ASSERT_EQ(R::BackupReadResult::Ok,
              R::ReadBackup(Backup("[Device]\nPassWord=" + QByteArray(stored) + "\n"), base, out));
    EXPECT_EQ("dev-secret", out.strPassWord);
}

TEST_F(BackupTest, MissingKeysAndOddValuesFollowTheRestoreRules)
{
    SystemConfigValues base = Changed();
    // Base values of 1 keep two rules apart: a missing Picture or Record becomes 0, while one out
    // of range keeps the base value.
    base.nPicture = 1;
    base.nRecord = 1;
    SystemConfigValues out;
    // A file with only the marker is a valid backup. Most missing keys reset their value rather
    // than keep the current one.
    ASSERT_EQ(R::BackupReadResult::Ok, R::ReadBackup(Backup(""), base, out));
    EXPECT_EQ(0, out.nInit);
    EXPECT_FALSE(out.bAutoPower);
    EXPECT_FALSE(out.bRecoverPreview);
    EXPECT_EQ(1, out.nReplayMinutes);
    EXPECT_TRUE(out.strSound[1].isEmpty());
    // Sound 9 is kept from the base when its key is missing, whereas sound 1 above is emptied.
    EXPECT_EQ(base.strSound[9], out.strSound[9]);
    EXPECT_TRUE(out.strPort.isEmpty());
    EXPECT_TRUE(out.strPassWord.isEmpty());
    EXPECT_EQ(0, out.nCheckDate);
    EXPECT_EQ(base.strCheckTime, out.strCheckTime);   // kept
    EXPECT_EQ(base.strLanguage, out.strLanguage);     // kept
    EXPECT_FALSE(out.bMaxType);
    EXPECT_EQ(0, out.nPicture);
    EXPECT_EQ(0, out.nRecord);
    EXPECT_EQ(0, out.nMiniLimitSpace);
    EXPECT_EQ(0, out.nSystemLogSaveTime);

    ASSERT_EQ(R::BackupReadResult::Ok,
              R::ReadBackup(Backup("[Basic]\nInit=7\nReplayTime=12\n[System]\nCheckDate=9\nCheckTime=7:30\n"
                                   "[Storage]\nPicture=4\nRecord=5\nMiniLimitSpace=150GB\nTimePackInterval=999\n"),
                            base, out));
    // A missing Init gives 0, but a present one out of range gives -1, meaning no choice.
    EXPECT_EQ(-1, out.nInit);
    EXPECT_EQ(10, out.nReplayMinutes);
    // Differs from loading Config.ini, where the same CheckDate=9 is shown as 0.
    EXPECT_EQ(-1, out.nCheckDate);
    EXPECT_EQ("07:30", out.strCheckTime);
    EXPECT_EQ(1, out.nPicture);   // left as the dialog showed it
    EXPECT_EQ(1, out.nRecord);
    // The unit text is dropped without conversion, so 150GB is read as the plain number 150.
    EXPECT_EQ(150, out.nMiniLimitSpace);   // MiB, as in Config.ini
    EXPECT_EQ(120, out.nTimePackInterval);
}

TEST_F(BackupTest, TheLiveConfigAndUnwritablePlacesAreNotWritten)
{
    const QByteArray before = ReadConfigBytes();
    EXPECT_FALSE(R::WriteBackup(ConfigPath(), ConfigPath(), Changed()));
    // The same file by a roundabout path: the check has to compare resolved locations, not the
    // text of the two paths.
    EXPECT_FALSE(R::WriteBackup(OrgFile("../Organization/./Config.ini"), ConfigPath(), Changed()));
    EXPECT_EQ(before, ReadConfigBytes());

    EXPECT_FALSE(R::WriteBackup(m_root.path(), ConfigPath(), Changed()));          // a folder
    {
        // Opening for writing and leaving the block creates an empty regular file, which the next
        // call then tries to use as a folder.
        QFile plain(Scratch("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(R::WriteBackup(Scratch("plain/b.ini"), ConfigPath(), Changed()));   // below a file
    QDir().mkpath(Scratch("locked"));
    QFile::setPermissions(Scratch("locked"), QFile::ReadOwner | QFile::ExeOwner);
    // Permission bits do not hold back a privileged user such as root, so the expectation applies
    // only where the folder really is closed to writing.
    if (!QFileInfo(Scratch("locked")).isWritable())
        EXPECT_FALSE(R::WriteBackup(Scratch("locked/b.ini"), ConfigPath(), Changed()));
    // Write permission is given back so that the scratch folder can be emptied afterwards.
    QFile::setPermissions(Scratch("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A file whose lines cannot all be read is not rewritten (it would lose them).
    const QString odd = Scratch("odd.ini");
    {
        QFile f(odd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The group header lacks its closing bracket, so the ini reader cannot take in the line
        // below it; writing back only what was parsed would drop that line.
        f.write("[Notes\nkeep this line\n");
    }
    EXPECT_FALSE(R::WriteBackup(odd, ConfigPath(), Changed()));
    QFile f(odd);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares the raw bytes, since reading through QSettings would not show the lines it cannot
    // parse.
    EXPECT_EQ(QByteArray("[Notes\nkeep this line\n"), f.readAll());
}

} // namespace

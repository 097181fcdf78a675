// The backup folder as the settings dialog saves it and the backup program reads it: the client
// starts the stand-in over its Organization folder, and the stand-in records into the folder the
// settings name, also when that folder's name holds a comma and later saves left it unchanged,
// and when the folder was typed into Config.ini by hand in a form the program reads otherwise.
#include "BackupKit.h"

#include <QDateTime>
#include <QFileInfo>

#include "core/ConfigIniFile.h"
#include "pages/sysconfig/SystemConfig.h"
#include "pages/sysconfig/SystemConfigForm.h"
#include "widgets/LineEdits.h"
#include "pages/sysconfig/SystemConfigValues.h"
#include "store/ConfigStore.h"

namespace backupfolder {

using namespace backuptest;

CSharedUiState& Ui()
{
    return CAppContext::GetInstance()->m_UiState;
}

CClientSettings& Model()
{
    return CAppContext::GetInstance()->m_Settings;
}

class BackupFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        UseFreePort();
        CConfigStore::GetInstance()->SetCurrentUser(QStringLiteral("operator7"));
        Ui().m_nBackupState = 0;
        Ui().m_bExitRequested = false;
        Model() = CClientSettings();
        Model().m_strOrgPath = m_org.Folder();
        Model().LoadClientSettings();
        m_client = std::make_unique<CClient>();
        m_client->SetProgram(StowbyProgram());
        m_client->SetRunningProbe([] { return QList<qint64>(); });
        m_client->SetMessageSink([this](const QString& key) { m_messages << key; });
    }
    void TearDown() override
    {
        m_client.reset();   // ends the program it started
        Ui().m_nBackupState = 0;
        Ui().m_bExitRequested = false;
        Model() = CClientSettings();
    }
    // The recordings in a folder that hold bytes.
    static QStringList Recordings(const QString& folder)
    {
        QStringList out;
        for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.h264")}, QDir::Files)) {
            if (f.size() > 0)
                out << f.filePath();
        }
        return out;
    }

    OrgFolder m_org;
    QStringList m_messages;
    std::unique_ptr<CClient> m_client;
};

TEST_F(BackupFolderTest, TheProgramRecordsIntoAFolderWhoseNameHoldsACommaAfterLaterSaves)
{
    const QString folder = m_org.Folder() + QStringLiteral("/rec,2026");
    const QString weekNo = QString::number(QDate::currentDate().dayOfWeek() % 7);
    m_org.SetPlan({"1:1"}, {weekNo + ":0:86400:4"});

    // The dialog's save names the folder; a later save changes other values only, and a single
    // key's write follows.
    namespace R = SystemConfigRules;
    SystemConfigValues values = R::FromModel(Model());
    values.strBackupRecordPath = folder;
    bool bLanguageChanged = false;
    QString why;
    ASSERT_TRUE(R::SaveToConfig(Model(), values, &bLanguageChanged, &why)) << why.toStdString();
    values.nReplayMinutes = 30;
    values.strPort = QStringLiteral("37777");
    ASSERT_TRUE(R::SaveToConfig(Model(), values, &bLanguageChanged, &why)) << why.toStdString();
    ASSERT_TRUE(Model().WriteConfigText(QStringLiteral("Basic/AutoPower"), QStringLiteral("false")));
    EXPECT_EQ(folder, Model().ReadConfigText(QStringLiteral("Storage/BackupRecordPath")));

    // Run: the program records the planned channel there, and nowhere else.
    ASSERT_TRUE(m_client->StartBackupHelper(true));
    ASSERT_TRUE(PumpUntil([&] { return !Recordings(folder).isEmpty(); }, 60000))
        << ReadFile(m_org.Path("Config.ini")).constData() << "\n" << m_org.Log().constData();
    EXPECT_TRUE(m_org.Log().contains(("file " + folder + "/1_2_").toUtf8())) << m_org.Log().constData();
    EXPECT_FALSE(QFileInfo::exists(m_org.Path("BackupRecordPath"))) << "the program's own default folder";
    EXPECT_FALSE(QFileInfo::exists(m_org.Path("Backup"))) << "the folder the file named before";
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(' ').toStdString();
}

// Folders typed into Config.ini by hand, as the settings dialog shows them. The backup program
// reads the file through the settings class without a text codec, which reads each of the first
// four otherwise (a list, a line feed and a vertical tab, a cut at the ";", Latin-1 letters).
struct TypedFolder
{
    const char* name;     // under the Organization folder, as typed after "BackupRecordPath="
    bool bRewritten;      // the client puts the line in the settings writer's form before Run
};
const TypedFolder kTypedFolders[] = {
    {"rec,2027", true},
    {"rec\\new\\video", true},
    {"rec;2027", true},
    {"\xD0\xB7\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C", true},
    {"rec 2027", false},
};

TEST_F(BackupFolderTest, AFolderTypedByHandIsWhereTheProgramRecords)
{
    const QString weekNo = QString::number(QDate::currentDate().dayOfWeek() % 7);
    for (const TypedFolder& c : kTypedFolders) {
        SCOPED_TRACE(c.name);
        OrgFolder org;
        org.SetPlan({"1:1"}, {weekNo + ":0:86400:4"});
        const QString folder = org.Folder() + QLatin1Char('/') + QString::fromUtf8(c.name);
        // Lines the program does not read keep their typed form, whatever Run does.
        const QByteArray otherLines = "HandleRecordPath=" + org.Folder().toUtf8() + "/hand,1\\new\n"
                                      "[About]\nName=a,b\\c;d\n";
        const QByteArray typed = "[Storage]\nBackupRecordPath=" + folder.toUtf8() + "\n" + otherLines;
        WriteFile(org.Path("Config.ini"), typed);
        Model() = CClientSettings();
        Model().m_strOrgPath = org.Folder();
        Model().LoadClientSettings();
        {
            CSystemConfig dialog;
            EXPECT_EQ(dialog.Form().lineBackupRdPath->text(), folder);
        }

        CClient client;
        client.SetProgram(StowbyProgram());
        client.SetRunningProbe([] { return QList<qint64>(); });
        client.SetMessageSink([this](const QString& key) { m_messages << key; });
        ASSERT_TRUE(client.StartBackupHelper(true));
        // The program logs the file of each channel it records, or that it could not open it.
        ASSERT_TRUE(PumpUntil([&] { return org.Log().contains(" file "); }, 60000)) << org.Log().constData();
        const bool bThere = org.Log().contains(("file " + folder + "/1_2_").toUtf8());
        EXPECT_TRUE(bThere) << org.Log().constData();
        if (bThere)
            EXPECT_TRUE(PumpUntil([&] { return !Recordings(folder).isEmpty(); }, 60000)) << org.Log().constData();
        EXPECT_FALSE(QFileInfo::exists(org.Path("BackupRecordPath"))) << "the program's own default folder";

        const QByteArray text = ReadFile(org.Path("Config.ini"));
        EXPECT_TRUE(text.endsWith(otherLines)) << text.constData();
        const QByteArray form = c.bRewritten ? configini::ToWriterForm(folder) : folder.toUtf8();
        const QByteArray line = "\nBackupRecordPath=" + form + "\n";
        EXPECT_TRUE(text.contains(line)) << text.constData();
        EXPECT_EQ(Model().ReadConfigText(QStringLiteral("Storage/BackupRecordPath")), folder);
    }
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(' ').toStdString();
}

// When the line cannot be rewritten, Run is refused with a message that names the key and the
// folder, and nothing is started.
TEST_F(BackupFolderTest, RunIsRefusedWhenAFolderTheProgramReadsOtherwiseCannotBeRewritten)
{
    const QString folder = m_org.Folder() + QStringLiteral("/rec,2028");
    const QByteArray typed = "[Storage]\nBackupRecordPath=" + folder.toUtf8() + "\n";
    WriteFile(m_org.Path("Config.ini"), typed);
    Model().LoadClientSettings();
    // The write's temporary file cannot be made: a folder holds its name.
    ASSERT_TRUE(QDir(m_org.Folder()).mkdir(QStringLiteral("Config.ini.saving")));

    EXPECT_FALSE(m_client->StartBackupHelper(true));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("Storage/BackupRecordPath"))) << m_messages[0].toStdString();
    EXPECT_TRUE(m_messages[0].contains(folder)) << m_messages[0].toStdString();
    EXPECT_FALSE(m_client->HasProcess());
    EXPECT_EQ(Ui().m_nBackupState, 0);
    EXPECT_FALSE(QFileInfo::exists(m_org.Path("Stowby.log"))) << m_org.Log().constData();
    EXPECT_EQ(ReadFile(m_org.Path("Config.ini")), typed);
}

}  // namespace backupfolder

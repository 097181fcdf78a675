// The backup folder as the settings dialog saves it and the backup program reads it: the client
// starts the stand-in over its Organization folder, and the stand-in records into the folder the
// settings name, also when that folder's name holds a comma and later saves left it unchanged.
#include "BackupKit.h"

#include <QDateTime>
#include <QFileInfo>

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

}  // namespace backupfolder

// Loading the configuration store after a successful login, and its save at exit.
//
// LoadAll, in this order: data.xml (organizations, devices, the channels organizations list),
// the data.xml saver, MonitorScheme.xml, userlist.xml, backup.xml and backupPeriod.xml, then the
// event log database. A missing or unreadable file leaves its part of the store empty and the
// load goes on; a file that exists but cannot be read is set aside by its store, never
// overwritten by a later save.
#include "store/ConfigStore.h"

#include "core/AppContext.h"
#include "store/DeviceRecord.h"

#include <QThread>

namespace {

QByteArray StoreFile(const QString& folder, const char* name)
{
    return (folder + QLatin1Char('/') + QLatin1String(name)).toUtf8();
}

// Days to keep alarm and operator rows, as Config.ini holds them now (read afresh for every
// daily clean-up, so a change in the settings dialog counts from the next one).
void ReadLogRetention(int& alarmDays, int& systemDays)
{
    const CClientSettings& settings = CAppContext::GetInstance()->GetClientSettings();
    alarmDays = CClientSettings::LeadingInt(settings.ReadConfigText(QStringLiteral("Logs/AlarmLogSaveTime")));
    systemDays = CClientSettings::LeadingInt(settings.ReadConfigText(QStringLiteral("Logs/SystemLogSaveTime")));
}

}  // namespace

int CConfigStore::LoadAll()
{
    // A second load (first-run setup, then the login) starts from an empty tree, so it gives
    // the tree of the file and not the file's tree over the first one.
    ClearLoadedTree();
    m_dataLoadError.clear();
    int result = -101;
    if (!m_orgFolder.isEmpty()) {
        const QByteArray path = StoreFile(m_orgFolder, "data.xml");
        // One load serves the organizations, the devices and the channel lists.
        // A missing file is a new stage; a file that was there and could not be used is news
        // for the operator (the main window shows it once).
        result = m_xmlDevice.Load(path.constData());
        m_dataLoadError = result == -102 && !m_xmlDevice.MissingAtLoad() ? m_xmlDevice.LastError() : QString();
        if (result == 0) {
            LoadOrgs();
            LoadDevicesAndChannels();
        }
    }
    if (result != 0) {
        // Missing or broken (set aside, see DataLastError): go on with an empty tree under a
        // fresh root organization, written as a new file by the saver.
        m_xmlDevice.EnsureRootOrg();
        LoadOrgs();
    }
    m_xmlDevice.Start(QThread::currentThread()->priority());
    LoadStoreFiles();
    return result;
}

void CConfigStore::ClearLoadedTree()
{
    QMutexLocker lock(&m_deviceLock);
    for (auto& kv : m_devices)
        kv.second->Release();   // a holder of a record keeps it until it releases it
    m_devices.clear();
    m_addressIndex.clear();
    m_deviceCursors.clear();
    m_orgCursors.clear();
    m_orgs.clear();
    QMutexLocker videoLock(&m_videoLock);
    m_orgChannels.clear();
}

QString CConfigStore::DataLastError() const
{
    return m_xmlDevice.LastError();
}

int CConfigStore::SaveDataNow(QString* why)
{
    const int result = m_xmlDevice.Save();
    if (result == -102) {
        if (why)
            *why = m_xmlDevice.LastError();
        m_xmlDevice.TakeUnreportedFailure(nullptr);   // the caller tells it
    }
    return result;
}

bool CConfigStore::TakeUnreportedSaveFailure(QString* why)
{
    return m_xmlDevice.TakeUnreportedFailure(why);
}

QString CConfigStore::DataLoadError() const
{
    return m_dataLoadError;
}

void CConfigStore::LoadStoreFiles()
{
    // Without a folder there is nothing to read: the stores stay empty rather than being
    // pointed at files in the file system's root.
    if (!m_orgFolder.isEmpty()) {
        m_monitorScheme.Load(StoreFile(m_orgFolder, "MonitorScheme.xml").constData());
        m_userList.Load(StoreFile(m_orgFolder, "userlist.xml").constData());
        m_backUp.Load(StoreFile(m_orgFolder, "backup.xml").constData());
        m_backupPeriod.Load(StoreFile(m_orgFolder, "backupPeriod.xml").constData());
        LoadAlarmLink();  // a missing file leaves the linkage empty
        m_eventLog.SetDatabasePath(m_orgFolder + QStringLiteral("/ProcessInfo.db"));
    }
    m_eventLog.SetUserSource([this] { return GetCurrentUser(); });
    m_eventLog.SetRetentionSource(ReadLogRetention);
    m_eventLog.Open();
    m_eventLog.CreateTables();
}

int CConfigStore::SaveDeviceXml()
{
    // Cloud imports are made again after each cloud login: drop them by the ids they reported.
    for (int id : {m_danaleOrgId, m_aliOrgId}) {
        if (id > 0)
            m_xmlDevice.RemoveOrgNode(id, true);
    }
    return m_xmlDevice.Save();
}

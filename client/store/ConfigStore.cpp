#include "store/ConfigStore.h"
#include "core/DebugOutput.h"

#include "store/DeviceRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

CConfigStore* CConfigStore::s_instance = nullptr;

namespace {
// Module threads may ask for the store at once; only one may make it. Recursive, because
// making the store may ask for it again.
std::recursive_mutex g_instanceMutex;
} // namespace

namespace {

Qt::HANDLE ThisThread()
{
    return QThread::currentThreadId();
}

QString AddressText(const CDeviceRecord& r)
{
    return QString::fromStdString(r.AdressText());
}

bool SameText(const char* a, const char* b, size_t size)
{
    return std::strncmp(a, b, size) == 0;
}

} // namespace

CConfigStore* CConfigStore::GetInstance()
{
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    if (!s_instance)
        s_instance = new CConfigStore();
    return s_instance;
}

void CConfigStore::DeleteInstance()
{
    std::lock_guard<std::recursive_mutex> lock(g_instanceMutex);
    delete s_instance;
    s_instance = nullptr;
}

CConfigStore::CConfigStore()
{
    if (QCoreApplication::instance()) {
        QDir dir(QCoreApplication::applicationDirPath() + "/../Organization");
        if (dir.exists())
            m_orgFolder = dir.absolutePath();
    }
}

CConfigStore::~CConfigStore()
{
    // The saver stops first (a save under way ends): the save below takes whatever is pending,
    // and the write-back does not start a saver thread only to stop it again.
    m_xmlDevice.Stop();
    // Persist what logins learnt (status, type, channel counts) with one write of the file
    // rather than one write per device. Devices whose element is gone are skipped.
    {
        QMutexLocker lock(&m_deviceLock);
        // One pass over the file, not one search per device. A change the saver could not
        // write yet gets a last try; its failure stays in DataLastError and on the debug channel.
        if (m_xmlDevice.UpdateDeviceNodes(m_devices) > 0 || m_xmlDevice.IsChanged())
            m_xmlDevice.Save();
    }
    FreePtzTables();
    QMutexLocker lock(&m_deviceLock);
    for (auto& kv : m_devices)
        kv.second->Release();
    m_devices.clear();
}

// ---------------------------------------------------------------- loading and saving

int CConfigStore::LoadAlarmLink()
{
    if (m_orgFolder.isEmpty())
        return -101;
    const QByteArray path = (m_orgFolder + "/alarmlink.xml").toUtf8();
    QMutexLocker lock(&m_alarmLinkLock);
    return m_alarmLink.Load(path.constData());
}

int CConfigStore::SaveAlarmLink()
{
    if (m_orgFolder.isEmpty())
        return -101;
    const QByteArray path = (m_orgFolder + "/alarmlink.xml").toUtf8();
    QMutexLocker lock(&m_alarmLinkLock);
    return m_alarmLink.Save(path.constData());
}

// LoadAll and SaveDeviceXml: ConfigStoreLoad.cpp.

void CConfigStore::LoadOrgs()
{
    // The tree as the file nests it, read in one pass: each organization's children in
    // document order. An id seen before keeps its first organization; the repeated one is left
    // out with its subtree.
    std::vector<XMLDeviceInfo::OrgTreeEntry> tree;
    if (m_xmlDevice.ReadOrgTree(tree) != 0)
        return;
    std::vector<char> kept(tree.size(), 0);
    QMutexLocker lock(&m_deviceLock);
    for (size_t i = 0; i < tree.size(); ++i) {
        const int parent = tree[i].parent;
        const int id = tree[i].org.ID;
        if (parent >= 0 && (!kept[static_cast<size_t>(parent)] || m_orgs.count(id)))
            continue;
        kept[i] = 1;
        m_orgs[id] = tree[i].org;
        if (parent >= 0)
            m_orgs[tree[static_cast<size_t>(parent)].org.ID].Children.append(id);
    }
}

void CConfigStore::FileLoadedDevice(void* store, CDeviceRecord* rec)
{
    auto& self = *static_cast<CConfigStore*>(store);
    rec->AddRef();
    // Files list their devices by rising id: the end of the map is the usual place.
    const size_t before = self.m_devices.size();
    self.m_devices.emplace_hint(self.m_devices.end(), rec->ID, rec);
    if (self.m_devices.size() == before) {
        rec->Release();   // a repeated id keeps the first record
        return;
    }
    // Not yet shared with any other thread: its text is read without the text lock.
    self.m_addressIndex.emplace(QString::fromUtf8(rec->Adress, static_cast<int>(strnlen(rec->Adress, sizeof rec->Adress))),
                                rec->ID);
}

void CConfigStore::LoadDevicesAndChannels()
{
    // One read of the document for both, each device filed as it is read: a data.xml may list
    // thousands of devices and hundreds of thousands of channel entries.
    std::vector<VideoChannelEntry> entries;
    {
        QMutexLocker lock(&m_deviceLock);   // lock order: device lock, then the document mutex
        m_xmlDevice.ReadDevicesAndVideos(&CConfigStore::FileLoadedDevice, this, entries);
    }
    int next = 0;
    m_xmlDevice.ReadGlobalId(next);

    // Each organization's list is made at its final size: a device's entries stand together
    // under one organization, so the count takes one map step per device.
    std::map<int, int> perOrg;
    int* count = nullptr;
    int countOrg = 0;
    for (const VideoChannelEntry& e : entries) {
        if (!count || e.OrgID != countOrg) {
            count = &perOrg[e.OrgID];
            countOrg = e.OrgID;
        }
        ++*count;
    }

    QMutexLocker lock(&m_deviceLock);
    QMutexLocker videoLock(&m_videoLock);
    int lastOrg = 0;
    int lastDevice = 0;
    bool deviceKnown = false;
    VideoChannelList* list = nullptr;
    for (const VideoChannelEntry& e : entries) {
        // a device's channels stand together in the file: one lookup per device
        if (e.ID != lastDevice || !deviceKnown) {
            lastDevice = e.ID;
            deviceKnown = m_devices.count(e.ID) != 0;
        }
        if (!deviceKnown)
            continue;
        if (!list || e.OrgID != lastOrg) {
            if (!m_orgs.count(e.OrgID)) {
                list = nullptr;
                continue;
            }
            list = &m_orgChannels[e.OrgID];
            if (list->isEmpty())
                list->reserve(perOrg[e.OrgID]);
            lastOrg = e.OrgID;
        }
        list->append(e);
    }
}

void CConfigStore::SetCloudOrgIds(int danaleOrgId, int aliOrgId)
{
    m_danaleOrgId = danaleOrgId;
    m_aliOrgId = aliOrgId;
}

QString CConfigStore::GetSearchSegment() const
{
    QMutexLocker lock(&m_segmentLock);
    return m_searchSegment;
}

void CConfigStore::SetSearchSegment(const QString& segment)
{
    QMutexLocker lock(&m_segmentLock);
    m_searchSegment = segment;
}

// ---------------------------------------------------------------- device lookups

CDeviceRecord* CConfigStore::FindFirstLocked(bool (*match)(const CDeviceRecord&, const void*), const void* arg)
{
    QMutexLocker lock(&m_deviceLock);
    for (auto& kv : m_devices) {
        if (match(*kv.second, arg)) {
            kv.second->AddRef();
            return kv.second;
        }
    }
    return nullptr;
}

CDeviceRecord* CConfigStore::FindDeviceById(int id)
{
    QMutexLocker lock(&m_deviceLock);
    auto it = m_devices.find(id);
    if (it == m_devices.end())
        return nullptr;
    it->second->AddRef();
    return it->second;
}

CDeviceRecord* CConfigStore::FindDeviceByAddress(const QString& addressAndPort)
{
    return FindFirstLocked(
        [](const CDeviceRecord& r, const void* a) {
            return QString("%1:%2").arg(AddressText(r)).arg(r.Port) == *static_cast<const QString*>(a);
        },
        &addressAndPort);
}

CDeviceRecord* CConfigStore::FindDeviceByLoginHandle(int handle)
{
    return FindFirstLocked([](const CDeviceRecord& r, const void* a) { return r.LoginHandle == *static_cast<const int*>(a); },
                           &handle);
}

CDeviceRecord* CConfigStore::FindDeviceByLoginHandle2(int handle)
{
    return FindFirstLocked([](const CDeviceRecord& r, const void* a) { return r.LoginHandle2 == *static_cast<const int*>(a); },
                           &handle);
}

CDeviceRecord* CConfigStore::FindDeviceByMac(const char* mac)
{
    return FindFirstLocked(
        [](const CDeviceRecord& r, const void* a) { return CDeviceRecord::MatchesMac(&r, static_cast<const char*>(a)); },
        mac ? mac : "");
}

CDeviceRecord* CConfigStore::FindDeviceByCloudId(const char* cloudId)
{
    return FindFirstLocked(
        [](const CDeviceRecord& r, const void* a) {
            return CDeviceRecord::MatchesCloudId(&r, static_cast<const char*>(a));
        },
        cloudId ? cloudId : "");
}

CDeviceRecord* CConfigStore::FirstDevice()
{
    QMutexLocker lock(&m_deviceLock);
    auto it = m_devices.begin();
    if (it == m_devices.end()) {
        m_deviceCursors.erase(ThisThread());
        return nullptr;
    }
    m_deviceCursors[ThisThread()] = it->first;
    it->second->AddRef();
    return it->second;
}

CDeviceRecord* CConfigStore::NextDevice()
{
    QMutexLocker lock(&m_deviceLock);
    auto cur = m_deviceCursors.find(ThisThread());
    if (cur == m_deviceCursors.end())
        return nullptr;
    auto it = m_devices.upper_bound(cur->second);
    if (it == m_devices.end()) {
        m_deviceCursors.erase(cur);
        return nullptr;
    }
    cur->second = it->first;
    it->second->AddRef();
    return it->second;
}

QList<int> CConfigStore::LoggedInDeviceIds()
{
    QList<int> ids;
    for (CDeviceRecord* d = FirstDevice(); d; d = NextDevice()) {
        if (d->LoginHandle != 0)
            ids.append(d->ID);
        d->Release();
    }
    return ids;
}

// ---------------------------------------------------------------- device operations

int CConfigStore::GetDeviceIdByAddress(const QString& address)
{
    QMutexLocker lock(&m_deviceLock);
    auto it = m_addressIndex.find(address);
    return it == m_addressIndex.end() ? 0 : it->second;
}

void CConfigStore::ReindexAddressLocked(const QByteArray& address)
{
    // The index names the lowest id that uses the address, or nothing when none does.
    const QString a = QString::fromUtf8(address);
    m_addressIndex.erase(a);
    for (auto& kv : m_devices) {
        if (AddressText(*kv.second) == a) {
            m_addressIndex[a] = kv.first;
            break;
        }
    }
}

namespace {
void ReportRefusedCounts(const std::string& refused, const CDeviceRecord& r)
{
    if (refused.empty())
        return;
    const std::string who = r.ID == 0 ? std::string("new device") : "device " + std::to_string(r.ID);
    std::fprintf(stderr, "%s (%s): channel counts outside 0..%d are not taken (%s)\n", who.c_str(), r.AdressText().c_str(),
                 static_cast<int>(kMaxDeviceChannels), refused.c_str());
}

// Writes `staging` into data.xml and saves the file; on failure the element gets `stored` back.
bool WriteDeviceNode(XMLDeviceInfo& xml, int id, const CDeviceRecord& staging, const CDeviceRecord& stored)
{
    int saved = -1;
    if (!xml.ModifyDeviceNode(id, staging, &saved))
        return false;
    if (saved != 0) {
        xml.UpdateDeviceNode(id, stored);   // back to what the file holds
        return false;
    }
    return true;
}
}  // namespace

int CConfigStore::AddDevice(CDeviceRecord& record)
{
    // The whole check-and-add runs under the device lock, so two callers cannot both pass the
    // duplicate tests with the same device.
    QMutexLocker lock(&m_deviceLock);
    if (!m_orgs.count(record.OrgID))
        return -1;
    if (record.ID != 0 && m_devices.count(record.ID))
        return 0;
    const bool macTest = record.MAC[0] != 0 || record.bIp == 2;
    const bool addressTest = record.bIp != 2;
    if ((addressTest && m_xmlDevice.HasAddressPort(record.Adress, record.Port))
        || (macTest && m_xmlDevice.HasMac(record.MAC)))
        return 0;

    CDeviceRecord staging;
    staging.Clear();
    staging.Assign(record);
    ReportRefusedCounts(staging.RefuseImpossibleCounts(), staging);
    if (!m_xmlDevice.AddDeviceNode(staging))
        return -2;
    record.ID = staging.ID;

    CDeviceRecord* rec = new CDeviceRecord;
    rec->Clear();
    rec->Assign(staging);
    rec->AddRef();
    m_devices[rec->ID] = rec;
    m_addressIndex[AddressText(*rec)] = rec->ID;
    m_xmlDevice.RequestSave();
    return rec->ID;
}

int CConfigStore::ModifyDevice(int id, const CDeviceRecord& record)
{
    CDeviceRecord staging;
    staging.Clear();
    staging.Assign(record);
    staging.ID = id;   // a stored record never changes its id

    QMutexLocker lock(&m_deviceLock);
    for (auto& kv : m_devices) {
        const CDeviceRecord& o = *kv.second;
        if (kv.first == id)
            continue;
        bool dup = false;
        if (staging.bIp == 0 || staging.bIp == 1)
            dup = (o.bIp == 0 || o.bIp == 1) && o.Port == staging.Port
                  && SameText(o.Adress, staging.Adress, sizeof(o.Adress));
        else if (staging.bIp == 2)
            dup = o.bIp == 2 && SameText(o.MAC, staging.MAC, sizeof(o.MAC));
        else if (staging.bIp == 3)
            dup = o.bIp == 3 && SameText(o.Adress, staging.Adress, sizeof(o.Adress));
        if (dup)
            return -1;
    }
    auto it = m_devices.find(id);
    if (it == m_devices.end())
        return -1;
    CDeviceRecord* rec = it->second;
    ReportRefusedCounts(staging.RefuseImpossibleCounts(rec), staging);
    // The login handles and status belong to the login module, which writes them on its own
    // thread: a caller's copy may predate a login that finished since and would undo it (the
    // device then counted as logged in with no handle, and none of its channels ever opened).
    // The current ones go to data.xml; the record keeps its own below, as the login thread may
    // write them again while the file is saved.
    staging.LoginHandle = rec->LoginHandle.load();
    staging.LoginHandle2 = rec->LoginHandle2.load();
    staging.Status = rec->Status.load();

    // data.xml first: memory changes only when the file took the change.
    if (!WriteDeviceNode(m_xmlDevice, id, staging, *rec))
        return -102;
    const QByteArray oldAddress = QByteArray::fromStdString(rec->AdressText());
    rec->AssignKeepingLogin(staging);
    const QString newAddress = AddressText(*rec);
    if (QString::fromUtf8(oldAddress) != newAddress) {
        ReindexAddressLocked(oldAddress);
        m_addressIndex[newAddress] = id;
    }
    return 0;
}

int CConfigStore::ChangeDevice(int id, const std::function<void(CDeviceRecord&)>& change)
{
    QMutexLocker lock(&m_deviceLock);
    auto it = m_devices.find(id);
    if (it == m_devices.end())
        return -1;
    CDeviceRecord* rec = it->second;
    CDeviceRecord staging(*rec);
    change(staging);
    // data.xml first: memory changes only when the file took the change.
    if (!WriteDeviceNode(m_xmlDevice, id, staging, *rec))
        return -102;
    change(*rec);
    return 0;
}

int CConfigStore::CompareDeviceLogin(CDeviceRecord a, CDeviceRecord b)
{
    if (a.DevFac != b.DevFac)
        return 2;
    if (a.bIp != b.bIp)
        return 1;
    if (a.bIp == 0 || a.bIp == 1) {
        if (!SameText(a.Adress, b.Adress, sizeof(a.Adress)) || a.Port != b.Port)
            return 1;
    } else if (a.bIp == 2) {
        if (!SameText(a.MAC, b.MAC, sizeof(a.MAC)))
            return 1;
    } else if (a.bIp == 3) {
        if (!SameText(a.Adress, b.Adress, sizeof(a.Adress)))
            return 1;
    }
    if (!SameText(a.UserName, b.UserName, sizeof(a.UserName)) || !SameText(a.PassWord, b.PassWord, sizeof(a.PassWord)))
        return 1;
    return 0;
}

void CConfigStore::RemoveDeviceFromMapLocked(int id)
{
    auto it = m_devices.find(id);
    if (it == m_devices.end())
        return;
    CDeviceRecord* rec = it->second;
    rec->TreeItem = nullptr;
    m_devices.erase(it);
    ReindexAddressLocked(QByteArray::fromStdString(rec->AdressText()));
    rec->Release();   // holders keep it alive until their own release
}

int CConfigStore::RemoveDevice(int id)
{
    int xmlResult;
    {
        QMutexLocker lock(&m_deviceLock);
        if (!m_devices.count(id))
            return -1;
        RemoveDeviceFromMapLocked(id);
        xmlResult = m_xmlDevice.RemoveDeviceNode(id);
    }
    RemoveDeviceData(id);
    return xmlResult;
}

void CConfigStore::SaveDeviceToXml(int id)
{
    CDeviceRecord* rec = FindDeviceById(id);
    if (!rec)
        return;
    m_xmlDevice.ModifyDeviceNode(id, *rec);
    rec->Release();
}

int CConfigStore::GetOrgDeviceIds(int orgId, QList<int>& ids)
{
    QMutexLocker lock(&m_deviceLock);
    bool any = false;
    for (auto& kv : m_devices) {
        if (kv.second->OrgID == orgId) {
            ids.append(kv.first);
            any = true;
        }
    }
    return any ? 0 : -1;
}

int CConfigStore::CollectOrgDevices(int orgId, QList<OrgDeviceEntry>& out)
{
    QMutexLocker lock(&m_deviceLock);
    auto org = m_orgs.find(orgId);
    if (org == m_orgs.end())
        return -1;
    for (auto& kv : m_devices) {
        const CDeviceRecord& r = *kv.second;
        if (r.OrgID != orgId)
            continue;
        OrgDeviceEntry e;
        e.ID = r.ID;
        e.OrgID = r.OrgID;
        e.LoginHandle = r.LoginHandle;
        e.DevFac = r.DevFac;
        e.LoginState = GetDeviceState(r.ID);
        out.append(e);
    }
    const QList<int> children = org->second.Children;
    for (int child : children) {
        if (child != orgId)
            CollectOrgDevices(child, out);
    }
    return 0;
}

bool CConfigStore::HasTotalChannel(int id, int count)
{
    QMutexLocker lock(&m_deviceLock);
    auto it = m_devices.find(id);
    return it != m_devices.end() && it->second->TotalChannel == count;
}

int CConfigStore::GetLoginMode(int addressMode)
{
    switch (addressMode) {
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 7: return 5;
    case 8: return 6;
    case 9: return 7;
    case 16: return 8;
    default: return 0;
    }
}

// ---------------------------------------------------------------- organizations

int CConfigStore::FindOrg(int id, OrgRecord& out)
{
    QMutexLocker lock(&m_deviceLock);
    auto it = m_orgs.find(id);
    if (it == m_orgs.end())
        return -1;
    out = it->second;
    return 0;
}

int CConfigStore::FirstOrg(OrgRecord& out)
{
    QMutexLocker lock(&m_deviceLock);
    auto it = m_orgs.begin();
    if (it == m_orgs.end()) {
        m_orgCursors.erase(ThisThread());
        return -1;
    }
    m_orgCursors[ThisThread()] = it->first;
    out = it->second;
    return 0;
}

int CConfigStore::NextOrg(OrgRecord& out)
{
    QMutexLocker lock(&m_deviceLock);
    auto cur = m_orgCursors.find(ThisThread());
    if (cur == m_orgCursors.end())
        return -1;
    auto it = m_orgs.upper_bound(cur->second);
    if (it == m_orgs.end()) {
        m_orgCursors.erase(cur);
        return -1;
    }
    cur->second = it->first;
    out = it->second;
    return 0;
}

int CConfigStore::AddOrg(OrgRecord& org)
{
    QMutexLocker lock(&m_deviceLock);
    if (org.ID != 0 && m_orgs.count(org.ID))
        return -1;
    if (!m_xmlDevice.AddOrgNode(org))
        return -1;
    org.Children.clear();
    if (org.OrgID != org.ID) {
        auto parent = m_orgs.find(org.OrgID);
        if (parent != m_orgs.end())
            parent->second.Children.append(org.ID);
    }
    m_orgs[org.ID] = org;
    return org.ID;
}

int CConfigStore::ModifyOrg(OrgRecord org)
{
    QMutexLocker lock(&m_deviceLock);
    auto it = m_orgs.find(org.ID);
    if (it == m_orgs.end())
        return -1;
    OrgRecord& stored = it->second;
    const bool nameChanged = !SameText(stored.OrgName, org.OrgName, sizeof(stored.OrgName));
    const bool parentChanged = stored.OrgID != org.OrgID;
    if (nameChanged || parentChanged) {
        OrgRecord updated = stored;
        std::memcpy(updated.OrgName, org.OrgName, sizeof(updated.OrgName));
        updated.OrgName[sizeof(updated.OrgName) - 1] = 0;
        updated.OrgID = org.OrgID;
        if (!m_xmlDevice.ModifyOrgNode(updated))
            return -1;   // unknown in data.xml, or a parent below itself: nothing changed
        if (parentChanged) {
            // The file moved the element under its new parent; the child lists follow.
            auto oldParent = m_orgs.find(stored.OrgID);
            if (oldParent != m_orgs.end())
                oldParent->second.Children.removeAll(org.ID);
            auto newParent = m_orgs.find(org.OrgID);
            if (newParent != m_orgs.end())
                newParent->second.Children.append(org.ID);
        }
        std::memcpy(stored.OrgName, updated.OrgName, sizeof(stored.OrgName));
        stored.OrgID = org.OrgID;
    }
    stored.OrgFlag = org.OrgFlag;
    return 0;
}

int CConfigStore::FindOrgIdByName(const char* name)
{
    QMutexLocker lock(&m_deviceLock);
    if (!name)
        return 0;
    for (auto& kv : m_orgs) {
        if (SameText(kv.second.OrgName, name, sizeof(kv.second.OrgName)))
            return kv.first;
    }
    return 0;
}

int CConfigStore::RemoveOrg(int id, bool alsoFromXml)
{
    int result = 0;
    if (alsoFromXml) {
        const bool deleteSelf = id != 0;
        result = m_xmlDevice.RemoveOrgNode(id, deleteSelf);
        qCDebug(lcDebugOutput, "-------RemoveOrgInfo DealXmlORGNode ID:%d bDelCur:%d nRet:%d----", id, deleteSelf ? 1 : 0,
                     result);
    }
    QList<int> removedDevices;
    {
        QMutexLocker lock(&m_deviceLock);
        auto it = m_orgs.find(id);
        if (it != m_orgs.end()) {
            const QList<int> children = it->second.Children;
            for (int child : children) {
                if (child != id)
                    RemoveOrg(child, false);
            }
            for (auto d = m_devices.begin(); d != m_devices.end();) {
                const int devId = d->first;
                const bool mine = d->second->OrgID == id;
                ++d;
                if (mine) {
                    RemoveDeviceFromMapLocked(devId);
                    removedDevices.append(devId);
                }
            }
            it = m_orgs.find(id);
            if (it != m_orgs.end()) {
                if (id != 0) {
                    auto parent = m_orgs.find(it->second.OrgID);
                    if (parent != m_orgs.end())
                        parent->second.Children.removeAll(id);
                    m_orgs.erase(it);
                } else {
                    it->second.Children.clear();
                }
            }
        }
    }
    for (int devId : removedDevices)
        RemoveDeviceData(devId);
    RemoveOrgVideoChannels(id);
    return result;
}

// ---------------------------------------------------------------- organization channel lists

void CConfigStore::RemoveVideoChannel(int deviceId, int orgId, int channel)
{
    {
        QMutexLocker lock(&m_videoLock);
        auto it = m_orgChannels.find(orgId);
        if (it != m_orgChannels.end()) {
            VideoChannelEntry e;
            e.ID = deviceId;
            e.OrgID = orgId;
            e.ChannelNo = channel;
            const int i = it->second.indexOf(e);
            if (i >= 0)
                it->second.removeAt(i);
        }
    }
    m_xmlDevice.RemoveVideoNode(deviceId, orgId, channel);
}

void CConfigStore::RemoveOrgVideoChannels(int orgId)
{
    VideoChannelList copy;
    {
        QMutexLocker lock(&m_videoLock);
        auto it = m_orgChannels.find(orgId);
        if (it != m_orgChannels.end())
            copy = it->second;
    }
    for (const VideoChannelEntry& e : copy)
        RemoveVideoChannel(e.ID, e.OrgID, e.ChannelNo);
}

int CConfigStore::AddVideoChannel(const VideoChannelEntry& entry)
{
    OrgRecord org;
    if (FindOrg(entry.OrgID, org) != 0 || m_xmlDevice.HasVideo(entry.ID, entry.OrgID, entry.ChannelNo))
        return -1;
    if (!m_xmlDevice.AddVideoNode(entry))
        return -1;
    {
        QMutexLocker lock(&m_videoLock);
        m_orgChannels[entry.OrgID].append(entry);
    }
    m_xmlDevice.RequestSave();
    return 0;
}

int CConfigStore::AddVideoChannel(const VideoChannelEntry& entry, const VideoChannelEntry& follow)
{
    OrgRecord org;
    if (FindOrg(entry.OrgID, org) != 0 || m_xmlDevice.HasVideo(entry.ID, entry.OrgID, entry.ChannelNo))
        return -1;
    if (!m_xmlDevice.AddVideoNode(entry, &follow, true))
        return -1;
    {
        QMutexLocker lock(&m_videoLock);
        m_orgChannels[entry.OrgID].append(entry);
    }
    m_xmlDevice.RequestSave();
    return 0;
}

VideoChannelList CConfigStore::GetOrgVideoChannels(int orgId)
{
    QMutexLocker lock(&m_videoLock);
    auto it = m_orgChannels.find(orgId);
    return it == m_orgChannels.end() ? VideoChannelList() : it->second;
}

// The process-wide store of organizations, devices (shared, counted CDeviceRecords), the channels
// organizations list, and the run-time tables that the logic modules fill per device and channel.
//
// Device passwords: a record's PassWord is always the enciphered stored form (prefix: the
// device's user name). The store never enciphers or deciphers a record it is handed; whoever
// fills a record from outside (pages, cloud imports) enciphers before AddDevice/ModifyDevice,
// FillDeviceFromSearch enciphers what the LAN search reported, and only the login path
// deciphers, right before it hands the password to an adapter.
//
// Lock order where locks nest: the device lock, then the video-channel lock or one run-time table
// lock, then data.xml's document mutex. Every other lock is held alone.
#pragma once

#include <functional>
#include "store/EventLogDb.h"
#include "store/StoreTypes.h"
#include "store/XMLDeviceInfo.h"
#include "store/XMLAlarmLink.h"
#include "store/XMLDrivesInfo.h"
#include "store/XMLMonitorScheme.h"
#include "store/XMLUserInfo.h"
#include "store/XMLUserList.h"
#include "store/XmlBackUpManager.h"
#include "store/XmlBackupPeriodTimeManager.h"


#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QByteArray>
#include <QThread>

#include <array>
#include <map>
#include <memory>
#include <vector>

class CDeviceRecord;

class CConfigStore
{
public:
    static CConfigStore* GetInstance();
    static void DeleteInstance();

    CConfigStore();
    ~CConfigStore();
    CConfigStore(const CConfigStore&) = delete;
    CConfigStore& operator=(const CConfigStore&) = delete;

    // ---- folder, user, loading and saving ----
    QString GetOrganizationFolder() const { return m_orgFolder; }
    void SetOrganizationFolder(const QString& folder) { m_orgFolder = folder; }
    // The user logged in; the event log's clean-up thread reads it while a login may set it.
    QString GetCurrentUser() const
    {
        QMutexLocker lock(&m_userLock);
        return m_currentUser;
    }
    void SetCurrentUser(const QString& user)
    {
        QMutexLocker lock(&m_userLock);
        m_currentUser = user;
    }
    // After a successful login: data.xml (organizations, devices, channel lists) and its saver,
    // then MonitorScheme.xml, userlist.xml, backup.xml, backupPeriod.xml and the event log.
    // Returns the data.xml load result (0, -101, -102); the store is usable either way: without
    // a readable data.xml it holds the root organization alone. Running it again reloads the
    // same tree.
    int LoadAll();
    // The last trouble with data.xml (could not be read and was set aside, could not be written,
    // no id left), for the program to show the operator; empty when there was none.
    QString DataLastError() const;
    // Why the last LoadAll could not use the data.xml that was there (broken: set aside or
    // kept); empty when it loaded or was simply missing.
    QString DataLoadError() const;
    // At exit: drops the cloud organizations' subtrees from data.xml and saves it.
    int SaveDeviceXml();
    // Writes data.xml now, for a page that tells the operator whether a change is saved:
    // 0, -101 (no file to write), -102 (not written; why tells, and the failure counts as
    // reported, see TakeUnreportedSaveFailure).
    int SaveDataNow(QString* why = nullptr);
    // Once per run of failed saves of data.xml (the saver retries them): true and why, for the
    // program to show; false when the saves succeed or the failure was reported already.
    bool TakeUnreportedSaveFailure(QString* why);
    XMLDeviceInfo& DeviceXml() { return m_xmlDevice; }
    XMLMonitorScheme& GetMonitorScheme() { return m_monitorScheme; }
    CXmlBackUpManager& GetBackUpManager() { return m_backUp; }
    CXmlBackupPeriodTimeManager& GetBackupPeriodTimeManager() { return m_backupPeriod; }
    XMLUserList& GetUserList() { return m_userList; }
    XMLDrivesInfo& GetDrivesInfo() { return m_drives; }
    CEventLogDb& GetEventLogDb() { return m_eventLog; }
    void LockAlarmLink() { m_alarmLinkLock.lock(); }
    void UnlockAlarmLink() { m_alarmLinkLock.unlock(); }
    // The alarm linkage store (alarmlink.xml in the Organization folder); changes made while the
    // alarm checker runs hold the alarm-link lock.
    XMLAlarmLink& GetAlarmLink() { return m_alarmLink; }
    int LoadAlarmLink();
    int SaveAlarmLink();
    void SetCloudOrgIds(int danaleOrgId, int aliOrgId);
    int GetDanaleOrgId() const { return m_danaleOrgId; }
    int GetAliOrgId() const { return m_aliOrgId; }
    QString GetSearchSegment() const;
    void SetSearchSegment(const QString& segment);

    // ---- device lookups: one added reference each, the caller releases it ----
    CDeviceRecord* FindDeviceById(int id);
    CDeviceRecord* FindDeviceByAddress(const QString& addressAndPort);
    CDeviceRecord* FindDeviceByLoginHandle(int handle);
    CDeviceRecord* FindDeviceByLoginHandle2(int handle);
    CDeviceRecord* FindDeviceByMac(const char* mac);
    CDeviceRecord* FindDeviceByCloudId(const char* cloudId);
    // Iteration is per calling thread: the GUI thread and a worker may walk at the same time,
    // and removing a device never leaves a cursor on a freed entry.
    CDeviceRecord* FirstDevice();
    CDeviceRecord* NextDevice();
    // Ids of the devices logged in now, in id order: taken in one walk, so that a caller may
    // then add them to its lists (which read the store again) without moving the cursor.
    QList<int> LoggedInDeviceIds();

    // ---- device operations ----
    int GetDeviceIdByAddress(const QString& address);
    // New id; 0 duplicate (same address and port, or a MAC already stored); -1 no organization;
    // -2 no id left (nothing stored, DataLastError tells).
    int AddDevice(CDeviceRecord& record);
    // 0; -1 duplicate or unknown device; -102 data.xml could not be written (nothing changed).
    int ModifyDevice(int id, const CDeviceRecord& record);
    // Changes only what `change` changes, in data.xml first and then in the stored record, so
    // that fields written meanwhile by the login module (counts, handles) are never put back
    // to a caller's older copy. Results as ModifyDevice; no duplicate test (no address changes).
    int ChangeDevice(int id, const std::function<void(CDeviceRecord&)>& change);
    static int CompareDeviceLogin(CDeviceRecord a, CDeviceRecord b);
    // 0; -1 unknown device; otherwise the device is gone from memory and the result tells
    // whether its data.xml element was removed too (-1 when the file held none).
    int RemoveDevice(int id);
    void SaveDeviceToXml(int id);
    int GetOrgDeviceIds(int orgId, QList<int>& ids);
    int CollectOrgDevices(int orgId, QList<OrgDeviceEntry>& out);
    bool HasTotalChannel(int id, int count);
    static int GetLoginMode(int addressMode);

    // ---- organizations (copies in and out) ----
    int FindOrg(int id, OrgRecord& out);
    int FirstOrg(OrgRecord& out);
    int NextOrg(OrgRecord& out);
    // New id; -1 when the id is taken, or no id is left (nothing stored, DataLastError tells).
    int AddOrg(OrgRecord& org);
    // 0; -1 unknown organization, or data.xml could not take the change (nothing changed then).
    int ModifyOrg(OrgRecord org);
    int FindOrgIdByName(const char* name);
    int RemoveOrg(int id, bool alsoFromXml);

    // ---- organization channel lists ----
    void RemoveVideoChannel(int deviceId, int orgId, int channel);
    void RemoveOrgVideoChannels(int orgId);
    int AddVideoChannel(const VideoChannelEntry& entry);
    int AddVideoChannel(const VideoChannelEntry& entry, const VideoChannelEntry& follow);
    VideoChannelList GetOrgVideoChannels(int orgId);

    // ---- run-time tables, per device ----
    int SetTalkAudioCaps(int deviceId, const TalkAudioCaps& caps);
    int GetTalkAudioCap(int deviceId, int kind, void* out16);
    int GetChannelNames(int deviceId, KX_CHANNELNAME_CFG& out);
    int SetChannelNames(int deviceId, const KX_CHANNELNAME_CFG& names);
    QString GetChannelName(int deviceId, int channel);
    QString GetChannelTitle(int deviceId, int channel);
    int GetDeviceState(int deviceId);
    void SetDeviceState(int deviceId, int state);
    // Screen division of a decoder device (1 or 4); 0 when none was recorded.
    int GetDecodeScreenDiv(int deviceId);
    void SetDecodeScreenDiv(int deviceId, int division);
    void RemoveDeviceData(int deviceId);

    // ---- run-time tables, per channel key "%1:%2" ----
    bool GetChannelPlayInfo(const QByteArray& key, ChannelPlayInfo& out);
    void SetChannelPlayInfo(const QByteArray& key, const ChannelPlayInfo& value);
    void ResetDeviceChannelInfo(int deviceId, const ChannelPlayInfo& value);
    bool IsChannelRecording(const QByteArray& key);
    int SetChannelRecording(const QByteArray& key, bool flag);
    int FirstRecordingChannel(bool& flag, QByteArray& key);
    int NextRecordingChannel(bool& flag, QByteArray& key);
    bool IsInstantPlayback(const QByteArray& key);
    int SetInstantPlayback(const QByteArray& key, bool flag, int time);
    int GetInstantPlaybackTime(const QByteArray& key);
    int GetPtzSetting(const QByteArray& key, PtzSetting& out);
    int SetPtzSetting(const QByteArray& key, const PtzSetting& value);

    // ---- PTZ presets and tours ----
    void AddPtzPreset(const QByteArray& key, const PtzPoint& point);
    void SetPtzPresets(const QByteArray& key, const PtzPresetList& list);
    bool GetPtzPresets(const QByteArray& key, PtzPresetList& out);
    // The stored point itself, for the configuration module (the tables' only writer).
    PtzPoint* FindPtzPreset(const QByteArray& key, int presetNo);
    void RemovePtzPreset(const QByteArray& key, const PtzPoint& point);
    bool HasPtzPresets(const QByteArray& key);
    void RemovePresetFromTours(const QByteArray& key, const PtzPoint& point);
    void SetPtzTours(const QByteArray& key, const PtzTourList& list);
    void AddTourPoint(const QByteArray& key, const PtzTourPointArg& arg);
    void RemoveTourPoint(const QByteArray& key, const PtzTourPointArg& arg, int index);
    int GetTourPoints(const QByteArray& key, int tourNo, QList<PtzPoint>& out);
    void ClearPtzTour(const QByteArray& key, int tourNo);
    bool HasPtzTours(const QByteArray& key);

    // ---- LAN search results ----
    void ClearSearchResults();
    void AddSearchResult(KX_SEARCH_DEVICE_INFO result);
    int FirstSearchResult(int kind, KX_SEARCH_DEVICE_INFO& out);
    int NextSearchResult(int kind, KX_SEARCH_DEVICE_INFO& out);
    // Fills name, address, MAC, user, port, type and kind from the first result with the record's
    // address; the reported password is stored enciphered with the user name as prefix.
    int FillDeviceFromSearch(CDeviceRecord& record);
    int FindSearchResultByAddress(KX_SEARCH_DEVICE_INFO& inout);
    int UpdateSearchResultNet(const char* oldAddress, const KX_NET_CONFIGURE& net);
    int UpdateSearchResultNetCommon(const char* address, const KX_CONFIG_NET_COMMON& net);

    // ---- adapter descriptions ----
    void AddSdkInfo(int kind, const SdkDescription& description);
    int GetSdkInfo(int kind, SdkDescription& out);
    int FirstSdkInfo(SdkDescription& out);
    int NextSdkInfo(SdkDescription& out);

private:
    void LoadOrgs();
    void LoadDevicesAndChannels();
    static void FileLoadedDevice(void* store, CDeviceRecord* rec);
    void LoadStoreFiles();
    void ClearLoadedTree();
    void RemoveDeviceFromMapLocked(int id);
    void ReindexAddressLocked(const QByteArray& address);
    CDeviceRecord* FindFirstLocked(bool (*match)(const CDeviceRecord&, const void*), const void* arg);
    void FreePtzTables();

    static CConfigStore* s_instance;

    // devices, organizations: the device lock
    std::map<int, CDeviceRecord*> m_devices;
    std::map<QString, int> m_addressIndex;
    QMutex m_videoLock;
    std::map<int, VideoChannelList> m_orgChannels;
    mutable QRecursiveMutex m_deviceLock;
    std::map<Qt::HANDLE, int> m_deviceCursors;   // per thread: the id last handed out
    std::map<Qt::HANDLE, int> m_orgCursors;
    std::map<int, OrgRecord> m_orgs;

    // run-time tables, one mutex each
    QMutex m_talkLock;
    std::map<int, TalkAudioCaps> m_talkCaps;
    QMutex m_namesLock;
    std::map<int, KX_CHANNELNAME_CFG> m_channelNames;
    QMutex m_stateLock;
    std::map<int, int> m_deviceStates;
    std::map<int, int> m_decodeScreenDiv;  // under m_stateLock
    QMutex m_playLock;
    std::map<QByteArray, ChannelPlayInfo> m_playInfo;
    QMutex m_recordLock;
    std::map<QByteArray, bool> m_recording;
    std::map<Qt::HANDLE, QByteArray> m_recordCursors;
    struct InstantPlayback { int Time = 0; bool Flag = false; };
    QMutex m_instantLock;
    std::map<QByteArray, InstantPlayback> m_instant;
    QMutex m_presetLock;
    using PointList = std::vector<std::unique_ptr<PtzPoint>>;
    std::map<QByteArray, PointList> m_presets;
    QMutex m_tourLock;
    std::map<QByteArray, std::map<uint16_t, PointList>> m_tours;
    QMutex m_searchLock;
    std::map<int, std::vector<KX_SEARCH_DEVICE_INFO>> m_searchResults;
    struct SearchCursor { int Kind = 0; size_t Index = 0; };
    std::map<Qt::HANDLE, SearchCursor> m_searchCursors;

    XMLDeviceInfo m_xmlDevice;
    QString m_dataLoadError;
    QMutex m_alarmLinkLock;
    XMLAlarmLink m_alarmLink;
    QMutex m_ptzSettingLock;
    std::map<QByteArray, PtzSetting> m_ptzSettings;
    mutable QMutex m_userLock;
    QString m_currentUser;
    QString m_orgFolder;
    mutable QMutex m_segmentLock;
    QString m_searchSegment;
    QMutex m_sdkLock;   // guards only the per-thread cursors; the table is filled at start-up
    std::map<int, SdkDescription> m_sdkInfo;
    std::map<Qt::HANDLE, int> m_sdkCursors;
    int m_danaleOrgId = 0;
    int m_aliOrgId = 0;

    // Stores of the Organization folder and the event log (ConfigStoreLoad.cpp). Declared last:
    // the event log's clean-up thread reads the current user, so it stops before that goes.
    XMLMonitorScheme m_monitorScheme;
    CXmlBackUpManager m_backUp;
    CXmlBackupPeriodTimeManager m_backupPeriod;
    XMLUserList m_userList;
    XMLUserInfo m_userInfo;   // makes sure userinfo.xml exists
    XMLDrivesInfo m_drives;
    CEventLogDb m_eventLog;
};

// data.xml: the organization tree, the stored devices and the channels organizations list, kept
// as one XML document in memory, plus the thread that writes a changed document back to disk
// (at once on request, else after a number of idle ticks).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "store/StoreTypes.h"

#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}
class CDeviceRecord;
class StoreXmlDocument;

class XMLDeviceInfo : public QThread
{
public:
    XMLDeviceInfo();
    ~XMLDeviceInfo() override;
    XMLDeviceInfo(const XMLDeviceInfo&) = delete;
    XMLDeviceInfo& operator=(const XMLDeviceInfo&) = delete;

    // ---- document and saver ----
    // 0, -101 (no path or longer than 255 bytes), -102 (missing or unreadable). A file that exists
    // but does not parse, or whose text goes on after its last element, is renamed aside
    // (KeptAsidePath) and never written over. A loaded document counts as changed only when the
    // load itself dropped something (the cloud organizations).
    int Load(const char* path);
    // Whether the last Load found no file at its path (a new stage, not a broken file).
    bool MissingAtLoad() const { return m_missingAtLoad; }
    // 0, -101 (no path or document), -102 (not written: the old file stays, the changes stay
    // pending and LastError tells why). Written atomically.
    int Save();
    void RequestSave();
    // Arms the saver: its thread starts now when the document is already changed, else with
    // the first change (a load that changes nothing starts no thread). Stop disarms it and
    // waits for a started thread to end.
    void Start(QThread::Priority priority = QThread::InheritPriority);
    int Stop();
    // Whether the saver's thread has been started (and not stopped since).
    bool IsSaverRunning() const;
    // 0, -1 no GlobalID, -401 GlobalID without "ID". The counter never falls to an id in use.
    int ReadGlobalId(int& id);
    void SetGlobalId(int value);
    // Puts the root organization (id 0, the translated "DeviceGroud") into a document that has
    // none, as after a missing or broken file; true when it was added.
    bool EnsureRootOrg();
    // Writes the default file into the given Organization folder; 0 or -102. A data.xml already
    // there is renamed aside first, never replaced.
    static int CreateDefaultFile(const QString& organizationFolder);

    // ---- device elements ----
    // A record with id 0 gets the next free id. Null, with nothing changed and LastError set,
    // when no id is left (the highest id is in use).
    tinyxml2::XMLElement* AddDeviceNode(CDeviceRecord& record);
    // Rewrites the element and saves the file at once; saveResult (when given) receives the
    // save's result. Null when the element is absent.
    tinyxml2::XMLElement* ModifyDeviceNode(int id, const CDeviceRecord& record, int* saveResult = nullptr);
    // As ModifyDeviceNode without saving the file: for writing many devices before one save.
    tinyxml2::XMLElement* UpdateDeviceNode(int id, const CDeviceRecord& record);
    // The same for many devices in one pass over the file's devices; returns how many were
    // written (devices without an element are skipped).
    int UpdateDeviceNodes(const std::map<int, CDeviceRecord*>& records);
    int RemoveDeviceNode(int id);
    int RemoveOrgDeviceNodes(int orgId);
    tinyxml2::XMLElement* FindDeviceNode(int id);
    bool HasAddressPort(const char* address, int port);
    bool HasMac(const char* mac);
    int FirstDevice(CDeviceRecord& out);
    int NextDevice(CDeviceRecord& out);

    // ---- organization elements ----
    // As AddDeviceNode for organizations.
    tinyxml2::XMLElement* AddOrgNode(OrgRecord& org);
    // Rewrites the element's attributes; when the parent changed, the element moves under the
    // new parent's element so the tree reloads as it is shown. Null when absent or when the new
    // parent is the organization itself or one of its descendants.
    tinyxml2::XMLElement* ModifyOrgNode(const OrgRecord& org);
    tinyxml2::XMLElement* FindOrgNode(int id);
    int GetChildOrgs(int id, QList<OrgRecord>& out, bool recursive);
    int RemoveOrgNode(int id, bool deleteSelf);
    int FindOrgIdByName(const char* name);
    int FirstOrg(OrgRecord& out);
    // The organization tree below the root (the first Org element under OrgInfo), read in one
    // depth-first pass in document order. Each entry names the index of its parent's entry (-1
    // for the root). An element without "ID" or "OrgID" is left out with its subtree. -1 when
    // there is no readable root.
    struct OrgTreeEntry
    {
        OrgRecord org;
        int parent = -1;
    };
    int ReadOrgTree(std::vector<OrgTreeEntry>& out);

    // ---- video elements ----
    int FirstVideo(VideoChannelEntry& out);
    int NextVideo(VideoChannelEntry& out);
    // Appends every readable Video element in document order (as the First/Next walk reads
    // them) in one pass; returns how many were appended.
    int ReadVideos(std::vector<VideoChannelEntry>& out);
    // Hands every readable Device element, as the First/Next walk reads them, to
    // takeDevice(context, record) on the calling thread, each in a record of its own made with
    // new (the callee owns it), and appends every readable Video element to videos as
    // ReadVideos does; all under one hold of the document mutex. A helper thread reads the
    // channel list from the front meanwhile, and after the devices the calling thread reads it
    // from the back until the two meet (thousands of devices list hundreds of thousands of
    // channels).
    void ReadDevicesAndVideos(void (*takeDevice)(void* context, CDeviceRecord* record), void* context,
                              std::vector<VideoChannelEntry>& videos);
    bool HasVideo(int deviceId, int orgId, int channel);
    tinyxml2::XMLElement* FindVideoNode(int deviceId, int orgId, int channel);
    int RemoveVideoNode(int deviceId, int orgId, int channel);
    tinyxml2::XMLElement* AddVideoNode(const VideoChannelEntry& entry, const VideoChannelEntry* follow = nullptr,
                                       bool insert = false);

    // ---- state for the store and for tests ----
    bool IsChanged() const { return m_changed.load(); }
    bool IsSaveSoon() const { return m_saveSoon.load(); }
    // The id the next addition gets; 0 when none is left.
    int NextFreeId() const { return m_idCounter.load(); }
    QString KeptAsidePath() const;
    // The last trouble with the file (unreadable, set aside, not written, no id left), for the
    // program to show; empty when there was none.
    QString LastError() const;
    // Saves that failed in a row since the last one that succeeded.
    int FailedSaveCount() const;
    // True once per run of failed saves (with LastError in why): the failure is then taken as
    // told to the operator until a save succeeds again.
    bool TakeUnreportedFailure(QString* why);
    // The saver's pace: one tick every tickMs, a periodic save after ticksPerSave ticks.
    void SetTickTiming(int tickMs, int ticksPerSave);
    // One saver tick; true when it ended with a successful periodic save.
    bool Tick();

    static const int kMaxPathBytes = 255;

protected:
    void run() override;

private:
    void EnsureDocument();
    tinyxml2::XMLElement* DeviceContainer(bool create);
    tinyxml2::XMLElement* OrgContainer(bool create);
    tinyxml2::XMLElement* VideoContainer(bool create);
    tinyxml2::XMLElement* FindOrgIn(tinyxml2::XMLElement* parent, int id);
    int FindOrgNameIn(tinyxml2::XMLElement* parent, const char* name);
    void CollectChildren(tinyxml2::XMLElement* parent, QList<OrgRecord>& out, bool recursive);
    static void CollectTree(tinyxml2::XMLElement* parent, int parentIndex, std::vector<OrgTreeEntry>& out);
    void RaiseCounterAboveIds();
    void WriteDeviceAttributes(tinyxml2::XMLElement* e, const CDeviceRecord& r);
    static void RewriteDeviceAttributes(tinyxml2::XMLElement* e, const CDeviceRecord& r);
    // Channel counts outside 0..kMaxDeviceChannels are refused (read as 0); refused, when given,
    // receives what was refused (empty when nothing).
    static int ReadDevice(const tinyxml2::XMLElement* e, CDeviceRecord& r, std::string* refused = nullptr);
    static int ReadOrg(const tinyxml2::XMLElement* e, OrgRecord& r);
    static int ReadVideo(const tinyxml2::XMLElement* e, VideoChannelEntry& r);
    // The readable children of a container, in document order; the caller holds the document
    // mutex.
    static void ReadVideoList(const tinyxml2::XMLElement* container, std::vector<VideoChannelEntry>& out);
    static void ReadDeviceList(const tinyxml2::XMLElement* container,
                               void (*take)(void* context, CDeviceRecord* record), void* context);
    // Reads runs of children taken from one end of a shared channel list (ReadDevicesAndVideos).
    static void ReadVideoRuns(void* runs, bool forward, std::vector<VideoChannelEntry>& out);
    static void WriteOrgAttributes(tinyxml2::XMLElement* e, const OrgRecord& r);
    int ReadFromCursor(tinyxml2::XMLElement* start, CDeviceRecord& out);
    int ReadVideoFromCursor(tinyxml2::XMLElement* start, VideoChannelEntry& out);
    void ForgetCursorsAt(tinyxml2::XMLElement* e);
    int SaveLocked();
    // Notes a change and starts the armed saver's thread if it is not running yet.
    void MarkChanged();
    void StartSaverIfArmed();
    int TakeIdLocked();
    void WriteGlobalIdLocked();

    char m_path[256] = {};
    std::atomic<int> m_idCounter{1};
    StoreXmlDocument* m_doc = nullptr;
    tinyxml2::XMLElement* m_deviceCursor = nullptr;
    tinyxml2::XMLElement* m_videoCursor = nullptr;
    bool m_wakeRequested = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_changed{false};
    std::atomic<bool> m_saveSoon{false};
    bool m_pathProtected = false;   // a file that failed to parse could not be moved aside
    bool m_missingAtLoad = false;
    QString m_keptAside;
    QString m_lastError;
    int m_failedSaves = 0;
    bool m_failureReported = false;
    mutable QRecursiveMutex m_docMutex;

    std::atomic<int> m_tickCount{0};
    int m_tickMs = 1000;
    int m_ticksPerSave = 30;
    QMutex m_wakeMutex;
    QWaitCondition m_wake;
    // The saver's start and stop (m_runMutex after the document mutex, never before).
    QMutex m_runMutex;
    std::atomic<bool> m_saverArmed{false};
    std::atomic<bool> m_saverStarted{false};
    QThread::Priority m_saverPriority = QThread::InheritPriority;
};

#pragma once
// What the live video module takes from outside: the device store (records, login states, the
// per-channel play state, recording and instant-replay flags), the Storage and Basic settings,
// the adapters and decode channels, the clock, the free space of a folder's file system and the
// translation of texts. The defaults reach the process-wide objects; tests give their own.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

class CDeviceRecord;
class CSdkManager;
class CDecodeChannelPool;

// Play state of one channel: six signed 32-bit values, a fresh record is {0, 0, 0, 1, 0, 1}.
struct LivePlayInfo {
    int32_t Playing = 0;
    int32_t Stream = 0;
    int32_t WindowMask = 0;
    int32_t Answered = 1;
    int32_t WindowValue = 0;
    int32_t Switched = 1;
};
static_assert(sizeof(LivePlayInfo) == 24, "six 32-bit values");

// The store as the live module sees it. Every call is thread-safe.
class ILiveStore {
public:
    virtual ~ILiveStore() = default;
    // One added reference; the caller gives it back with CDeviceRecord::Release. Null when unknown.
    virtual CDeviceRecord* FindDeviceById(int32_t id) = 0;
    // 0 logged out, 2 logged in, 3 connection lost.
    virtual int GetDeviceState(int32_t id) = 0;
    // A key the store does not hold reads as a fresh record.
    virtual LivePlayInfo GetPlayInfo(const QByteArray& key) = 0;
    virtual void SetPlayInfo(const QByteArray& key, const LivePlayInfo& info) = 0;
    virtual void SetChannelRecording(const QByteArray& key, bool on) = 0;
    virtual void SetInstantPlayback(const QByteArray& key, bool on, int32_t value) = 0;
};

// Settings of Config.ini the module reads (Storage group and Basic/ReplayTime).
struct LiveSettings {
    QString recordFolder;        // Storage/HandleRecordPath
    QString pictureFolder;       // Storage/PicturePath
    int packIntervalMinutes = 0; // Storage/HandlePackInterval; 0 or less means 30
    bool overwrite = false;      // Storage/isCover
    int pictureFormat = 0;       // Storage/Picture: 0 jpg, else bmp
    int replayMinutes = 0;       // Basic/ReplayTime
};

struct LiveEnv {
    // Null: the module finds no device (opens report -7).
    std::shared_ptr<ILiveStore> store;
    std::function<LiveSettings()> settings;
    std::function<CSdkManager*()> sdkManager;
    std::function<CDecodeChannelPool*()> decodePool;
    // Seconds since 1970; record and snapshot names show it as local time.
    std::function<time_t()> clock;
    // Free space in MiB of the file system holding the folder; false when it cannot be queried.
    std::function<bool(const QString& folder, uint64_t* freeMiB)> freeSpace;
    std::function<QString(const QString& key)> translate;
    // Watch periods (the stream watch and the record watch pass every 5 s, the event worker
    // takes one stream event a second, a replay reports its position once a second).
    int streamWatchMs = 5000;
    int recordWatchMs = 5000;
    int eventWorkerMs = 1000;
    int replayProgressMs = 1000;

    // The process-wide objects: CConfigStore when it exists, CAppContext's settings, the SDK
    // manager and decode pool instances, time(), the disk-space helper and the translation.
    static LiveEnv Defaults();
};

// A counted device record from the environment's store, given back when the holder goes.
class LiveDeviceRef {
public:
    LiveDeviceRef(const LiveEnv* env, int32_t id);
    ~LiveDeviceRef();
    LiveDeviceRef(const LiveDeviceRef&) = delete;
    LiveDeviceRef& operator=(const LiveDeviceRef&) = delete;
    CDeviceRecord* operator->() const { return m_rec; }
    explicit operator bool() const { return m_rec != nullptr; }

private:
    CDeviceRecord* m_rec;
};

// The environment every live module created afterwards takes (the router creates the module).
void SetLiveEnv(const LiveEnv& env);
LiveEnv CurrentLiveEnv();
// Back to LiveEnv::Defaults().
void ResetLiveEnv();

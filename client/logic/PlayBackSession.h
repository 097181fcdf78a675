#pragma once
// Playback or download of the recordings of one device channel. Calls the device adapter's
// playback functions, feeds the received stream into the decode channel of its playback window
// (75 + window index), follows progress through the adapter's callbacks and its own progress
// thread, and reports to its module through IPlaybackListener.
//
// Threads: the module thread calls the operations; the adapter calls the two callbacks on its own
// threads; the progress thread and the watchdog read the shared fields, which are atomics. The data
// path (callback to decode channel input) takes no lock. Stop returns only after the adapter's stop
// returned, so no callback runs once a session is stopped; only then may it be freed.

#include "logic/PlaybackEnv.h"
#include "logic/RecordQueryStore.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CPlayBackSession;
class CDecodeChannel;
class CDeviceSdkLib;

class IPlaybackListener {
public:
    virtual ~IPlaybackListener() = default;
    // event 3 progress or position, 7 download failed (value: CPlayBackSession::FailReason).
    virtual int OnPlaybackEvent(int32_t event, CPlayBackSession* session, int32_t value) = 0;
};

class CPlayBackSession {
public:
    enum Mode : int32_t { kPlayFile = 0, kPlayTime = 1, kDownloadFile = 2, kDownloadTime = 3 };
    enum Event : int32_t { kEventProgress = 3, kEventStalled = 7 };
    static constexpr int32_t kFinished = 10000;
    // Why a download failed (value of event 7): no progress for kStallSeconds, the device ended
    // it before its size, or the target disk is full.
    enum FailReason : int32_t { kFailStalled = 0, kFailEndedShort = 1, kFailDiskFull = 2 };
    static constexpr int32_t kFirstPlaybackChannel = 75;
    // A download without progress for this long is stalled; positions use the 6 s and 10 s rules.
    static constexpr int64_t kStallSeconds = 30;
    static constexpr int64_t kEndQuietSeconds = 6;
    static constexpr int64_t kDataGoneSeconds = 10;

    CPlayBackSession(IPlaybackListener* listener, const PlaybackEnv* env, int32_t deviceId, int32_t channel);
    ~CPlayBackSession();
    CPlayBackSession(const CPlayBackSession&) = delete;
    CPlayBackSession& operator=(const CPlayBackSession&) = delete;

    // Playback handle, 0 on failure, -1 when the device is unknown.
    int32_t StartFile(bool download, const Series_Play_Info_t& request, bool byTime, int32_t position);
    int32_t StartTime(bool download, const Time_Play_Info_t& request);
    bool SeekFile(int32_t position, const Series_Play_Info_t& request, bool restart);
    bool SeekTime(const Time_Play_Info_t& request, bool restart);
    bool TogglePause();
    bool Stop();
    bool Control(int32_t code, int32_t value);
    bool SetLocalPath(const QString& path);
    void SetShowPicture(bool on) { m_showPicture = on; }
    // 0 no change, 1 newly stalled, 2 flowing again.
    int CheckStall();

    int32_t Mode() const { return m_mode.load(); }
    int32_t RequestId() const { return m_requestId.load(); }
    int32_t PlayHandle() const { return m_handle.load(); }
    int32_t DeviceId() const { return m_deviceId; }
    int32_t Channel() const { return m_channel; }
    int32_t DeviceKind() const { return m_deviceKind.load(); }
    int32_t ProgressTotal() const { return m_total.load(); }
    bool IsPaused() const { return m_paused.load(); }

    // Where a file played by file goes: (end - start) x position / 1000, in seconds from the
    // file's start, as the adapters' seek takes it (0 when the end is not after the start).
    static int64_t FileSecond(int32_t start, int32_t end, int32_t permille);
    // Where a file played by time starts: start + (end - start) x position / 1000 (start when
    // the end is not after it).
    static int64_t TimeAt(int32_t start, int32_t end, int32_t permille);
    // The bytes a download of the record must at least write, 0 when the adapter of this kind
    // gives the record's size in another unit (Uniview: seconds). The others count KB.
    static int64_t RecordBytes(int32_t kind, const KX_Record_File_Info& record);

    // Adapter callbacks (user value: the session).
    static void OnProgress(int32_t handle, int32_t total, int32_t current, void* user);
    static int32_t OnData(int32_t handle, int32_t dataType, uint8_t* buffer, int32_t size, void* user);

private:
    void Reset();
    int64_t Now() const;
    CDeviceSdkLib* Adapter(int32_t kind) const;
    CDecodeChannel* PlaybackChannel(int32_t windowIndex) const;
    void StartProgressThread();
    void StopProgressThread();
    void ProgressLoop();
    // One pass of the progress thread; true when it reported a position.
    bool ProgressPass();
    // Whether the download's file holds the recording's size (under m_reportLock).
    bool WrittenWhole() const;
    // The played time of the decode channel, 0 when none.
    int64_t PlayedTime();
    void CloseDisplay();
    void Report(int32_t event, int32_t value);

    IPlaybackListener* const m_listener;
    const PlaybackEnv* const m_env;
    const int32_t m_deviceId;
    const int32_t m_channel;

    std::atomic<int32_t> m_mode{0};
    std::atomic<int32_t> m_requestId{0};
    std::atomic<int32_t> m_handle{0};
    std::atomic<bool> m_download{false};
    std::atomic<bool> m_stopDownload{true};
    std::atomic<int32_t> m_windowIndex{-1};
    std::atomic<bool> m_paused{false};
    QString m_localPath;
    std::atomic<int32_t> m_total{0};
    std::atomic<int32_t> m_current{0};
    std::atomic<int32_t> m_deviceKind{2};
    std::atomic<int32_t> m_loginHandle{0};
    std::atomic<bool> m_byTime{false};
    std::atomic<int32_t> m_lastValue{0};
    std::atomic<int64_t> m_lastReport{0};
    std::atomic<int64_t> m_spanStart{0};
    std::atomic<int64_t> m_spanEnd{0};
    std::atomic<int64_t> m_lastData{0};
    std::atomic<bool> m_endReported{false};      // 10000 sent (file position or finished callback)
    std::atomic<bool> m_spanEndReported{false};  // a time playback's span end sent
    // The device's callback and the position thread both report progress; checking for the end
    // and reporting under one lock keeps a stale position from following the end.
    std::mutex m_reportLock;
    std::atomic<bool> m_showPicture{false};
    // A download's target and the bytes it must reach (0 unknown); under m_reportLock.
    QString m_writtenPath;
    int64_t m_expectedBytes = 0;
    std::atomic<CDecodeChannel*> m_decode{nullptr};  // set while the playback's channel is open
    KX_Record_File_Info m_entry;                      // the file playing (module thread only)

    std::atomic<uint64_t> m_dataCounter{0};
    uint64_t m_lastSeenCounter = 0;  // watchdog only
    bool m_stalled = false;          // watchdog only

    std::thread m_progress;
    std::mutex m_progressLock;
    std::condition_variable m_progressWake;
    bool m_progressStop = false;
};

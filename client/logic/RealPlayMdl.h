#pragma once
// The live video module (commands 152 to 199): one live session per device channel shown in at
// least one window; opens, closes, switches and moves live streams, forwards picture adjustments,
// records and snapshots, and runs instant replays.
//
// Threads. Every request and notify runs on the module thread and holds the session-map mutex for
// its whole run; the stream watch and the record watch take the same mutex for their passes, so
// no two of them ever touch one session at once. What adapters report on their own threads
// (stream events, record-search answers, the end of a replayed span) is turned into a message to
// the module thread; only the data callbacks touch a session there, and they take no lock.

#include "logic/LiveEnv.h"
#include "logic/ProcessBase.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class CRealPlaySession;
struct KX_Record_File_Info;

struct RealPlayStreamEvent {
    int32_t playHandle;
    int32_t code;
};

class CRealPlayMdl : public CProcessBase
{
public:
    // Messages the module posts to itself (source 1, destination 1) from other threads.
    enum InternalCommand : int32_t {
        kInternalStreamEvent = 190,  // 20 play handle; 24 event code
        kInternalReplayQuery = 191,  // 20 number of records found
        kInternalReplayEnd = 192,    // 16 channel; 40 device id
    };
    // Below this many MiB free, the record folder's file system counts as full.
    static constexpr uint64_t kRecordDiskLimitMiB = 2;

    // Takes the environment set with SetLiveEnv (the process-wide objects by default).
    explicit CRealPlayMdl(CProcessBase* owner);
    ~CRealPlayMdl() override;

    static QByteArray MakeKey(int32_t deviceId, int32_t channel);

    // Session map; each takes the session-map mutex for its own step.
    CRealPlaySession* FindSession(const QByteArray& key);
    void AddSession(const QByteArray& key, CRealPlaySession* session);
    void RemoveSession(const QByteArray& key);
    CRealPlaySession* FindSessionByPlayHandle(int32_t handle);
    int SessionCount();
    // One pass of the stream watch (its thread runs one per period): notifies the streams that
    // stalled or flow again since the previous pass.
    void WatchStreams();

    // Type-10 message callback of the adapters (user value: the module).
    static void OnStreamMessage(int32_t playHandle, int32_t code, void* user);
    void PushStreamEvent(int32_t playHandle, int32_t code);

    // Record-search answer of an instant replay (user value: the module), on an adapter's thread.
    static void OnReplayQueryDone(KX_Record_File_Info* files, int32_t count, void* user);
    // From a session's progress thread or an adapter's position callback: position -1 ends the
    // replay (handed to the module thread), any other sends notify 32.
    void ReportReplayProgress(int32_t deviceId, int32_t channel, int32_t position, uint32_t time);

    // Full path of a new snapshot ("" when the device has no record or no name fits).
    QString MakeSnapshotName(int32_t deviceId, int32_t channel, int32_t tag, uint32_t* time);
    // 1 full, 0 not full, -1 the free space could not be read.
    int IsRecordDiskFull();

    const LiveEnv& Env() const { return m_env; }

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;

private:
    using SessionMap = std::map<QByteArray, std::unique_ptr<CRealPlaySession>>;

    CRealPlaySession* FindLocked(const QByteArray& key);
    CRealPlaySession* FindOrAddLocked(int32_t deviceId, int32_t channel);
    void RemoveLocked(const QByteArray& key);
    void Answer(const Mdl_Msg_t& request, int result);
    void SendToUi(Inner_Msg_t& msg);
    void PostToSelf(const Inner_Msg_t& msg);
    // Stops a session's stream whatever it plays (live or a replay).
    void CloseSessionStream(CRealPlaySession* s, const QByteArray& key);
    // Closes every open session of a device, a running recording closed for recordReason (the
    // caller holds m_mapLock); with freshInfo each channel's play state in the store starts afresh.
    void CloseDeviceSessionsLocked(int32_t deviceId, int32_t recordReason, bool freshInfo);

    int HandleCloseVideo(const Mdl_Msg_t& msg);
    int HandleCloseVideoByDevID(const Mdl_Msg_t& msg);
    int HandleExchangeWnd(const Mdl_Msg_t& msg);
    int HandleStartRecord(const Mdl_Msg_t& msg);
    int HandleStopRecord(const Mdl_Msg_t& msg);
    int HandleSwitchStream(const Mdl_Msg_t& msg);
    void HandleOpenVideo(const Mdl_Msg_t& msg);
    void HandleCapture(const Mdl_Msg_t& msg);
    void HandleAdjustment(const Mdl_Msg_t& msg);
    void HandleDeviceOffline(const Mdl_Msg_t& msg);
    void HandleStartInstantReplay(const Mdl_Msg_t& msg);
    void HandleStopInstantReplay(const Mdl_Msg_t& msg);
    void HandlePauseInstantReplay(const Mdl_Msg_t& msg);
    void HandleSeekInstantReplay(const Mdl_Msg_t& msg);
    void HandleStreamEvent(const Mdl_Msg_t& msg);
    void OnReplayQueryResult(const Mdl_Msg_t& stored, int32_t count);
    void EndReplay(const QByteArray& key, CRealPlaySession* s);

    // loginHandle: the device login the opened stream runs on (0 when refused).
    void NotifyOpenResult(int32_t deviceId, int32_t channel, int32_t result, int32_t windowId, int32_t kind,
                          int32_t loginHandle = 0);
    void NotifySessionClosed(int32_t deviceId, int32_t channel, int32_t result);
    void NotifyStream(int32_t code, int32_t deviceId, int32_t channel);
    void NotifyRecordClosed(const CRealPlaySession* s, int32_t reason);
    void NotifyRecordClosed(int32_t deviceId, int32_t channel, int32_t reason, uint32_t start, uint32_t stop,
                            const QString& name, const QString& folder);
    void NotifyRecordDiskLow();
    void NotifyCaptureDone(int32_t deviceId, int32_t channel, int32_t tag, const QString& path, uint32_t time,
                           int32_t result, bool always);
    void NotifyReplay(int32_t code, int32_t deviceId, int32_t channel, int32_t value, int32_t time);

    // One worker thread; its flags are guarded by m_threadLock.
    struct Worker {
        std::thread thread;
        bool stop = false;
        bool running = false;
    };
    // Starts the worker unless it runs or the module is going; a worker that ended is joined first.
    void StartWorker(Worker& w, void (CRealPlayMdl::*loop)());
    void StopWorker(Worker& w);
    // Runs one pass, then waits periodMs, until the worker is told to stop or a pass returns false
    // (a pass that ends its worker clears its running flag under m_threadLock itself).
    void RunWorker(Worker& w, int periodMs, const std::function<bool()>& pass);

    void StreamWatchLoop();
    void RecordWatchLoop();
    void SplitRecordFiles();
    void StopAllRecordsLocked(int32_t reason);  // the caller holds m_mapLock
    void EventWorkerLoop();
    void DeleteAllSessions();

    LiveEnv m_env;

    SessionMap m_sessions;
    std::mutex m_mapLock;

    // Worker threads; each waits on the shared condition so a stop ends its pause at once.
    std::mutex m_threadLock;
    std::condition_variable m_threadCond;
    Worker m_streamWatch;
    Worker m_recordWatch;
    Worker m_eventWorker;
    bool m_shuttingDown = false;

    std::mutex m_eventLock;
    std::deque<RealPlayStreamEvent> m_events;

    Mdl_Msg_t m_replayRequest;
    bool m_spaceQueryFailed = false;
};

#pragma once
// The playback module (commands 402 to 408): record searches on devices, and one playback or
// download session per device channel ("dev:ch"). Sessions report through IPlaybackListener as
// notify 9; a watchdog reports a stalled and a resumed stream as notifies 7 and 8. Search
// conditions, results and playback requests lie in the record-query store under the ids the
// messages carry.
//
// Threads: requests run on the module thread; the watchdog on its own thread; search answers and
// session callbacks on adapter threads. The session lock guards only the map; the watchdog holds
// it while it checks every session, so a session leaves the map before it is destroyed. Search
// answers reach a module only while it is listed as live (it leaves the list first when it goes).

#include "logic/PlayBackSession.h"
#include "logic/PlaybackEnv.h"
#include "logic/ProcessBase.h"

#include <QByteArray>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct KX_Record_File_Info;

class CPlayBackMdl : public CProcessBase, public IPlaybackListener
{
public:
    // The adapter that switches the sound of a playback, whatever the device's own kind.
    static constexpr int32_t kSoundAdapterKind = 15;

    // Takes the environment set with SetPlaybackEnv (the process-wide objects by default).
    explicit CPlayBackMdl(CProcessBase* owner);
    ~CPlayBackMdl() override;

    static QByteArray MakeKey(int32_t deviceId, int32_t channel);

    int OnPlaybackEvent(int32_t event, CPlayBackSession* session, int32_t value) override;

    // Record-search answer (user value: a small record naming the module and the parked request).
    static void OnSearchAnswer(KX_Record_File_Info* entries, int32_t count, void* user);

    int SessionCount();
    const PlaybackEnv& Env() const { return m_env; }

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;

private:
    int HandleSearch(const Mdl_Msg_t& msg);
    int HandleStart(const Mdl_Msg_t& msg);
    int HandleStop(const Mdl_Msg_t& msg);
    int HandlePause(const Mdl_Msg_t& msg);
    int HandleSeek(const Mdl_Msg_t& msg);
    int HandleControl(const Mdl_Msg_t& msg);
    int HandleSound(const Mdl_Msg_t& msg);
    void SearchDone(int contextId, const KX_Record_File_Info* entries, int32_t count);

    // The key of a request's device channel; false when the request is not stored.
    bool RequestKey(int32_t requestId, int32_t kind, QByteArray* key, Series_Play_Info_t* file, Time_Play_Info_t* time);
    CPlayBackSession* FindSession(const QByteArray& key);
    CRecordQueryStore* Store() const;
    void Answer(const Mdl_Msg_t& request, int result);
    void WatchdogLoop();

    PlaybackEnv m_env;
    std::mutex m_sessionLock;
    std::map<QByteArray, std::unique_ptr<CPlayBackSession>> m_sessions;

    std::thread m_watchdog;
    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    bool m_watchStop = false;
};

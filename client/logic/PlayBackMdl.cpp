/*
 * Carries out the playback commands by finding the stored request each message names and handing
 * the work to the session of its device channel. A start creates or reuses a session, a stop
 * removes it from the map, and the other commands look it up by the same key. Searches take
 * another path: the request is parked, the adapter is asked, and its callback later merges the
 * records into the store and sends the reply. Session events and the watchdog's stall findings
 * leave as notifies to the UI.
 */
#include "logic/PlayBackMdl.h"

#include "logic/DeviceSdkLib.h"
#include "logic/RecordQueryStore.h"
#include "logic/SdkManager.h"
#include "store/DeviceRecord.h"

#include <chrono>
#include <cstring>
#include <set>

namespace {

// Modules that search answers may still reach.
std::mutex g_modulesLock;
// Holds bare pointers used for identity: OnSearchAnswer looks a module up here before it touches
// it, because an answer can come after the module has gone.
std::set<CPlayBackMdl*> g_modules;

// Travels through the adapter as its user pointer, one per search. OnSearchAnswer frees it, or
// HandleSearch does when the adapter refuses the search.
struct SearchUser {
    int contextId;
    CPlayBackMdl* module;
};

// Tells which of the two request structures RequestKey fills. Any kind but these two counts as a
// time request.
bool IsFileKind(int32_t kind)
{
    return kind == PB_PLAY_FILE || kind == PB_DOWNLOAD_FILE;
}

}  // namespace

// The environment is copied once, and sessions keep a pointer to this copy. The thread starts last
// because its loop reads m_env and the session map straight away.
CPlayBackMdl::CPlayBackMdl(CProcessBase* owner)
    : CProcessBase(owner, false), m_env(CurrentPlaybackEnv())
{
    {
        std::lock_guard<std::mutex> lock(g_modulesLock);
        g_modules.insert(this);
    }
    m_watchdog = std::thread(&CPlayBackMdl::WatchdogLoop, this);
}

CPlayBackMdl::~CPlayBackMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
    {
        // A search answer running now finishes first; later ones find the module gone.
        std::lock_guard<std::mutex> lock(g_modulesLock);
        g_modules.erase(this);
    }
    {
        std::lock_guard<std::mutex> lock(m_watchLock);
        // Set under the lock the watchdog waits with. Otherwise the wake could fall between its
        // test of the flag and its wait, and the join would last up to a whole period.
        m_watchStop = true;
    }
    m_watchWake.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    // The sessions are moved out under the lock and destroyed after it, so the lock is not held
    // while their progress threads are joined. They point to m_env and to this listener, so they
    // go while both still exist.
    std::map<QByteArray, std::unique_ptr<CPlayBackSession>> sessions;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        sessions.swap(m_sessions);
    }
    sessions.clear();  // each stops its playback or download and its progress thread
}

// The colon keeps keys apart: device 1 with channel 23 gives "1:23" and device 12 with channel 3
// gives "12:3", where bare digits would make both the same.
QByteArray CPlayBackMdl::MakeKey(int32_t deviceId, int32_t channel)
{
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

CRecordQueryStore* CPlayBackMdl::Store() const
{
    return m_env.queryStore ? m_env.queryStore() : nullptr;
}

// Counts idle sessions too: a failed start or a sound request leaves one in the map with no
// handle.
int CPlayBackMdl::SessionCount()
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return static_cast<int>(m_sessions.size());
}

// The pointer is used after the lock is released. That holds because sessions are removed by
// HandleStop, on the same module thread as the callers, and by the destructor once that thread has
// ended.
CPlayBackSession* CPlayBackMdl::FindSession(const QByteArray& key)
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

void CPlayBackMdl::Answer(const Mdl_Msg_t& request, int result)
{
    Mdl_Msg_t reply;
    std::memset(&reply, 0, sizeof reply);
    MakeReply(request, reply, result);
    SendMsg(reply);
}

int CPlayBackMdl::OnRequest(const Mdl_Msg_t& msg)
{
    int result;
    switch (msg.msg.command) {
    case LogicCmd::PbSearch:
        return HandleSearch(msg);  // answers itself, now or when the search ends
    case LogicCmd::PbStart:
        result = HandleStart(msg);
        break;
    case LogicCmd::PbStop:
        result = HandleStop(msg);
        break;
    case LogicCmd::PbPause:
        result = HandlePause(msg);
        break;
    case LogicCmd::PbSeek:
        result = HandleSeek(msg);
        break;
    case LogicCmd::PbControl:
        result = HandleControl(msg);
        break;
    case LogicCmd::PbSound:
        result = HandleSound(msg);
        break;
    default:
        return -1;
    }
    // Success is answered here, so a handler must not reply itself. Any other result goes back to
    // the caller with no reply sent from here.
    if (result == 0)
        Answer(msg, 0);
    return result;
}

int CPlayBackMdl::OnNotify(const Mdl_Msg_t&)
{
    return -1;
}

int CPlayBackMdl::OnResponse(const Mdl_Msg_t&, const Mdl_Msg_t&)
{
    return -1;
}

// Runs on the session's progress thread or an adapter thread, with the session's report lock held.
// It must therefore neither stop the session, which would join the calling thread, nor wait for
// anything that needs that lock.
int CPlayBackMdl::OnPlaybackEvent(int32_t event, CPlayBackSession* session, int32_t value)
{
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfPlaybackEvent, MSG_NOTIFY);
    m.SetWord(16, event);
    m.SetWord(20, session ? session->Mode() : 0);
    m.SetWord(40, session ? session->RequestId() : 0);
    if (event == CPlayBackSession::kEventProgress) {
        m.SetWord(44, value);
        m.SetWord(48, session ? session->ProgressTotal() : 0);
    } else if (event == CPlayBackSession::kEventStalled) {
        m.SetWord(44, value);  // the reason of the failure
    }
    Mdl_Msg_t out = Mdl_Msg_t::Make(m, MDL_PLAYBACK, MDL_UI);
    SendMsg(out);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// 402, record search

int CPlayBackMdl::HandleSearch(const Mdl_Msg_t& msg)
{
    const int32_t queryId = msg.msg.Word(16);
    CRecordQueryStore* store = Store();
    KX_Record_Query_Info cond;
    std::memset(&cond, 0, sizeof cond);
    if (!store || store->GetQueryCond(queryId, &cond) != 0)
        return -1;
    cond.Stream = store->GetStreamType();
    CDeviceRecord* rec = m_env.store ? m_env.store->FindDeviceById(cond.DeviceId) : nullptr;
    if (!rec)
        return -1;
    const int32_t login = rec->LoginHandle;
    const int32_t kind = rec->DevFac;
    // The login handle and the kind are copied out first, so the record is not touched after its
    // release.
    rec->Release();
    CSdkManager* mgr = m_env.sdkManager ? m_env.sdkManager() : nullptr;
    CDeviceSdkLib* adapter = mgr ? mgr->GetDeviceSdk(kind) : nullptr;
    if (login == 0 || !adapter)
        return -1;
    // Parked before the adapter is called: the answer arrives on another thread and may come
    // before the call returns, when SearchDone must already find the request.
    const int contextId = SaveContext(msg);
    SearchUser* user = new SearchUser{contextId, this};
    cond.LoginHandle = login;
    const int32_t result = adapter->Zelk_QueryRecrodFile(&cond, &CPlayBackMdl::OnSearchAnswer, user);
    if (result != 0) {
        // Refused: the adapter keeps nothing of ours, so neither do we.
        Mdl_Msg_t parked;
        TakeContext(contextId, parked);
        delete user;
        return result;
    }
    return 0;
}

// Must be called once for each accepted search, since it frees the user record. The count is
// normalised on the way: 5 passes the entries and 5, 0 passes null and 0, and -3 passes null and
// -1.
void CPlayBackMdl::OnSearchAnswer(KX_Record_File_Info* entries, int32_t count, void* user)
{
    SearchUser* u = static_cast<SearchUser*>(user);
    if (!u)
        return;
    {
        std::lock_guard<std::mutex> lock(g_modulesLock);
        if (g_modules.count(u->module))
            u->module->SearchDone(u->contextId, count > 0 ? entries : nullptr, count > 0 ? count : (count < 0 ? -1 : 0));
    }
    delete u;
}

void CPlayBackMdl::SearchDone(int contextId, const KX_Record_File_Info* entries, int32_t count)
{
    Mdl_Msg_t parked;
    if (TakeContext(contextId, parked) != 0)
        return;  // nobody waits for it any more
    int result = -1;
    CRecordQueryStore* store = Store();
    // No records found is still a success: a count of 0 is merged and answered with 0. A negative
    // count, or no store, gives -1 and leaves the stored results as they are.
    if (count >= 0 && store) {
        store->MergeQueryResult(parked.msg.Word(16), entries, count);
        result = 0;
    }
    Mdl_Msg_t reply;
    std::memset(&reply, 0, sizeof reply);
    MakeReply(parked, reply, result);
    // The word that carried the query id in the request carries the result in the reply, so the id
    // is read from the parked message above.
    reply.msg.SetWord(16, result);
    SendMsg(reply);
}

// ---------------------------------------------------------------------------------------------
// 403 to 408

bool CPlayBackMdl::RequestKey(int32_t requestId, int32_t kind, QByteArray* key, Series_Play_Info_t* file,
                              Time_Play_Info_t* time)
{
    CRecordQueryStore* store = Store();
    if (!store)
        return false;
    // Fills one structure and leaves the other as the caller made it. Callers must choose between
    // them by the same kind test, or they read fields that were not set.
    if (IsFileKind(kind)) {
        if (!store->FindFilePlay(requestId, file))
            return false;
        *key = MakeKey(file->DeviceId, file->Channel);
        return true;
    }
    if (!store->FindTimePlay(requestId, time))
        return false;
    *key = MakeKey(time->DeviceId, time->Channel);
    return true;
}

// Refuses with -7 for an unknown device, -10 for a busy channel and -1 for the rest. A session
// whose start fails stays in the map, idle, and the next start on that channel reuses it.
int CPlayBackMdl::HandleStart(const Mdl_Msg_t& msg)
{
    const int32_t requestId = msg.msg.Word(16);
    const int32_t kind = msg.msg.Word(20);
    const bool byTime = msg.msg.Word(40) != 0;
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    std::memset(&time, 0, sizeof time);
    QByteArray key;
    if (!RequestKey(requestId, kind, &key, &file, &time))
        return -1;
    // A file "downloaded" by time would only play it: no file would be saved.
    if (kind == PB_DOWNLOAD_FILE && byTime)
        return -1;
    const int32_t deviceId = IsFileKind(kind) ? file.DeviceId : time.DeviceId;
    const int32_t channel = IsFileKind(kind) ? file.Channel : time.Channel;
    {
        CDeviceRecord* rec = m_env.store ? m_env.store->FindDeviceById(deviceId) : nullptr;
        if (!rec)
            return -7;
        rec->Release();
    }
    CPlayBackSession* s;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        auto it = m_sessions.find(key);
        // A nonzero handle means busy, even when the recording has played to its end: the handle
        // stays until a stop, so the same channel needs one before it can start again.
        if (it != m_sessions.end() && it->second->PlayHandle() != 0)
            return -10;
        if (it == m_sessions.end())
            it = m_sessions.emplace(key, std::unique_ptr<CPlayBackSession>(
                                             new CPlayBackSession(this, &m_env, deviceId, channel))).first;
        s = it->second.get();
    }
    if (kind == PB_DOWNLOAD_FILE || kind == PB_DOWNLOAD_TIME) {
        // The path must be in place before the start, which copies it for the check of the written
        // file. The picture flag is set for each start because Reset clears it.
        s->SetLocalPath(QString::fromUtf8(msg.msg.Text(MsgOff::Text1)));
        if (kind == PB_DOWNLOAD_FILE)
            s->SetShowPicture(file.PictureFlag != 0);
    }
    int32_t handle;
    if (IsFileKind(kind))
        handle = s->StartFile(kind == PB_DOWNLOAD_FILE, file, byTime, 0);
    else
        handle = s->StartTime(kind == PB_DOWNLOAD_TIME, time);
    // The session returns -1 for a device it cannot find and 0 for other failures; both become -1
    // here.
    return handle > 0 ? 0 : -1;
}

int CPlayBackMdl::HandleStop(const Mdl_Msg_t& msg)
{
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    QByteArray key;
    if (!RequestKey(msg.msg.Word(16), msg.msg.Word(20), &key, &file, &time))
        return -1;
    std::unique_ptr<CPlayBackSession> s;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        auto it = m_sessions.find(key);
        if (it == m_sessions.end())
            return -1;
        // Taken out of the map first, so the watchdog cannot reach it, and stopped without the
        // lock because stopping joins a thread. The destructor's own Stop then finds no handle and
        // has nothing left to close.
        s = std::move(it->second);
        m_sessions.erase(it);
    }
    s->Stop();
    return 0;
}

int CPlayBackMdl::HandlePause(const Mdl_Msg_t& msg)
{
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    QByteArray key;
    if (!RequestKey(msg.msg.Word(16), msg.msg.Word(20), &key, &file, &time))
        return -1;
    CPlayBackSession* s = FindSession(key);
    if (!s)
        return -1;
    return s->TogglePause() ? 0 : 1;
}

// A file request seeks to word 44, a share of the recording in thousandths. A time request ignores
// that word and moves to the PlayFrom of its stored record. Word 40 asks for a stop and a new
// start in place of a seek.
int CPlayBackMdl::HandleSeek(const Mdl_Msg_t& msg)
{
    const int32_t kind = msg.msg.Word(20);
    const bool restart = msg.msg.Word(40) != 0;
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    QByteArray key;
    if (!RequestKey(msg.msg.Word(16), kind, &key, &file, &time))
        return -1;
    CPlayBackSession* s = FindSession(key);
    if (!s)
        return -1;
    const bool ok = IsFileKind(kind) ? s->SeekFile(msg.msg.Word(44), file, restart) : s->SeekTime(time, restart);
    return ok ? 0 : -1;
}

int CPlayBackMdl::HandleControl(const Mdl_Msg_t& msg)
{
    // Only kind 0 names a file request here; every other kind a time request.
    const int32_t kind = msg.msg.Word(20) == PB_PLAY_FILE ? PB_PLAY_FILE : PB_PLAY_TIME;
    Series_Play_Info_t file;
    Time_Play_Info_t time;
    QByteArray key;
    if (!RequestKey(msg.msg.Word(16), kind, &key, &file, &time))
        return -1;
    CPlayBackSession* s = FindSession(key);
    if (!s)
        return -1;
    return s->Control(msg.msg.Word(24), msg.msg.Word(44)) ? 0 : -1;
}

// The message names device and channel directly, so no stored request is needed.
int CPlayBackMdl::HandleSound(const Mdl_Msg_t& msg)
{
    const int32_t channel = msg.msg.Word(16);
    const bool on = msg.msg.Word(20) != 0;
    const int32_t deviceId = msg.msg.Word(40);
    {
        CDeviceRecord* rec = m_env.store ? m_env.store->FindDeviceById(deviceId) : nullptr;
        if (!rec)
            return -7;
        rec->Release();
    }
    const QByteArray key = MakeKey(deviceId, channel);
    CPlayBackSession* s;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        auto it = m_sessions.find(key);
        if (it == m_sessions.end())
            it = m_sessions.emplace(key, std::unique_ptr<CPlayBackSession>(
                                             new CPlayBackSession(this, &m_env, deviceId, channel))).first;
        s = it->second.get();
    }
    const int32_t handle = s->PlayHandle();
    CSdkManager* mgr = m_env.sdkManager ? m_env.sdkManager() : nullptr;
    CDeviceSdkLib* adapter = mgr ? mgr->GetDeviceSdk(kSoundAdapterKind) : nullptr;
    // With nothing playing there is no sound to switch, and the request counts as done.
    if (!handle || !adapter)
        return 0;
    return adapter->ZELK_AudioEnableSend(handle, on ? 1 : 0) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Watchdog

void CPlayBackMdl::WatchdogLoop()
{
    // The period is also the measure of a stall, since CheckStall compares the counter with the
    // previous round. At 5000 ms a stream is noticed as stalled roughly 5 to 10 seconds after its
    // last data.
    const int period = m_env.watchdogMs > 0 ? m_env.watchdogMs : 5000;
    std::unique_lock<std::mutex> wait(m_watchLock);
    for (;;) {
        // True means the stop flag is set; a timeout gives false and starts a round.
        if (m_watchWake.wait_for(wait, std::chrono::milliseconds(period), [this] { return m_watchStop; }))
            return;
        // Released for the round, so the destructor can set the flag without waiting for it to
        // finish.
        wait.unlock();
        // Findings are collected under the session lock and sent after it, so no message is sent
        // while the map is locked.
        std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> notes;  // code, device, channel
        {
            std::lock_guard<std::mutex> lock(m_sessionLock);
            for (auto& e : m_sessions) {
                CPlayBackSession* s = e.second.get();
                const int r = s->CheckStall();
                if (r == 1)
                    notes.push_back({LogicCmd::NtfStreamStalled, {s->DeviceId(), s->Channel()}});
                else if (r == 2)
                    notes.push_back({LogicCmd::NtfStreamBack, {s->DeviceId(), s->Channel()}});
            }
        }
        for (const auto& n : notes) {
            Inner_Msg_t m = Inner_Msg_t::Make(n.first, MSG_NOTIFY);
            m.SetWord(40, n.second.first);
            m.SetWord(44, n.second.second);
            m.SetWord(48, 1);
            Mdl_Msg_t out = Mdl_Msg_t::Make(m, MDL_PLAYBACK, MDL_UI);
            SendMsg(out);
        }
        wait.lock();
    }
}

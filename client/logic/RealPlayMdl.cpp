/*
 * Keeps one live video session per device channel and opens, closes, records, captures and replays
 * it on command. Commands arrive on the module thread through OnRequest and OnNotify, and results
 * go out as answers or as notifies to the UI. Worker threads run by RunWorker check the streams,
 * pass on adapter events and split or stop recordings. Adapter callbacks touch no session: they
 * queue or post a message that the module thread handles later. m_mapLock guards the session map
 * and the work on its sessions, m_threadLock the worker flags; where both are needed, m_mapLock
 * comes first.
 */
#include "logic/RealPlayMdl.h"

#include "platform/os/CrashDump.h"

#include "core/ResultText.h"
#include "core/ToolFunction.h"
#include "logic/DeviceSdkLib.h"
#include "logic/LiveFileNames.h"
#include "logic/RealPlaySession.h"
#include "logic/SdkManager.h"
#include "store/DeviceRecord.h"

#include <QDebug>
#include <QDir>

#include <chrono>
#include <cstring>
#include <set>

namespace {

constexpr int32_t kStreamMessageType = 10;
constexpr int32_t kManualCaptureTag = 24;
constexpr int32_t kReplayMaxCount = 50;

// Modules that adapters may still call back: a callback reaches a module only while it is here.
std::mutex g_liveModulesLock;
std::set<CRealPlayMdl*> g_liveModules;

// Bit of a window kind in a channel's window-kind mask (0 counts as 1); 0 for unknown kinds.
int32_t KindBit(int32_t kind)
{
    if (kind <= 0)
        kind = 1;
    if (kind > WND_EMAP)
        return 0;
    // Kind 1 gives 1, kind 2 gives 2 and kind 3 gives 1 << 2 = 4, so the kinds sharing a stream
    // fit in one mask. The 0 of an unknown kind changes nothing when it is set or cleared.
    return 1 << (kind - 1);
}

LivePlayInfo FreshInfo()
{
    return LivePlayInfo();
}

}  // namespace

CRealPlayMdl::CRealPlayMdl(CProcessBase* owner)
    : CProcessBase(owner, false), m_env(CurrentLiveEnv())
{
    std::memset(&m_replayRequest, 0, sizeof m_replayRequest);
    {
        // The module is registered before the adapters get its pointer, because a callback that
        // finds it missing from the set is dropped.
        std::lock_guard<std::mutex> lock(g_liveModulesLock);
        g_liveModules.insert(this);
    }
    if (CSdkManager* mgr = m_env.sdkManager ? m_env.sdkManager() : nullptr) {
        for (CDeviceSdkLib* lib = mgr->FirstDeviceSdk(); lib; lib = mgr->NextDeviceSdk())
            lib->Zelk_SetMessageCallback(kStreamMessageType,
                                         reinterpret_cast<void*>(&CRealPlayMdl::OnStreamMessage), this);
    }
    // This watch runs for the module's whole life; the event and record workers are started on
    // demand.
    StartWorker(m_streamWatch, &CRealPlayMdl::StreamWatchLoop);
}

CRealPlayMdl::~CRealPlayMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
    {
        // OnStreamMessage and OnReplayQueryDone hold this lock while they use the module. Once the
        // erase is done, neither is still inside the object and later calls are ignored.
        std::lock_guard<std::mutex> lock(g_liveModulesLock);
        g_liveModules.erase(this);
    }
    {
        // From here on StartWorker refuses, so no new worker can appear behind the joins below.
        std::lock_guard<std::mutex> lock(m_threadLock);
        m_shuttingDown = true;
    }
    StopWorker(m_recordWatch);
    StopWorker(m_eventWorker);
    StopWorker(m_streamWatch);
    // The sessions go after the workers have been joined, since the watch loops walk the map.
    DeleteAllSessions();
}

QByteArray CRealPlayMdl::MakeKey(int32_t deviceId, int32_t channel)
{
    // Device 12 with channel 3 gives "12:3"; the colon keeps it apart from device 1 with channel
    // 23.
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

// ---------------------------------------------------------------------------------------------
// Session map

CRealPlaySession* CRealPlayMdl::FindLocked(const QByteArray& key)
{
    // Methods ending in Locked expect the caller to hold m_mapLock. The mutex is not recursive, so
    // they must not call the variants that lock, such as FindSession.
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

CRealPlaySession* CRealPlayMdl::FindOrAddLocked(int32_t deviceId, int32_t channel)
{
    const QByteArray key = MakeKey(deviceId, channel);
    if (CRealPlaySession* s = FindLocked(key))
        return s;
    CRealPlaySession* s = new CRealPlaySession(deviceId, channel, &m_env);
    // The map entry owns the session, so the returned pointer is good only until the key is
    // removed or given another session.
    m_sessions[key].reset(s);
    return s;
}

void CRealPlayMdl::RemoveLocked(const QByteArray& key)
{
    auto it = m_sessions.find(key);
    if (it != m_sessions.end())
        m_sessions.erase(it);
}

CRealPlaySession* CRealPlayMdl::FindSession(const QByteArray& key)
{
    // The lock ends with the call and does not protect the returned pointer: the caller must know
    // that nothing removes the session meanwhile.
    std::lock_guard<std::mutex> lock(m_mapLock);
    return FindLocked(key);
}

void CRealPlayMdl::AddSession(const QByteArray& key, CRealPlaySession* session)
{
    std::lock_guard<std::mutex> lock(m_mapLock);
    // The map takes ownership and lets go of a session stored under the same key before.
    m_sessions[key].reset(session);
}

void CRealPlayMdl::RemoveSession(const QByteArray& key)
{
    std::lock_guard<std::mutex> lock(m_mapLock);
    RemoveLocked(key);
}

CRealPlaySession* CRealPlayMdl::FindSessionByPlayHandle(int32_t handle)
{
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (auto& e : m_sessions) {
        // A session without a stream has handle 0, so a search for 0 finds one of those, not a
        // playing stream.
        if (e.second->PlayHandle() == handle)
            return e.second.get();
    }
    return nullptr;
}

int CRealPlayMdl::SessionCount()
{
    std::lock_guard<std::mutex> lock(m_mapLock);
    return static_cast<int>(m_sessions.size());
}

void CRealPlayMdl::DeleteAllSessions()
{
    std::lock_guard<std::mutex> lock(m_mapLock);
    m_sessions.clear();
}

// ---------------------------------------------------------------------------------------------
// Dispatch

int CRealPlayMdl::OnRequest(const Mdl_Msg_t& msg)
{
    // A handler that returns 0 has sent its own answer; for a non-zero result the base class sends
    // one. Doing both would answer the request twice, doing neither would leave the sender
    // waiting.
    switch (msg.msg.command) {
    case LogicCmd::LiveCloseWnd:
        return HandleCloseVideo(msg);
    case LogicCmd::LiveCloseDevice:
        return HandleCloseVideoByDevID(msg);
    case LogicCmd::LiveSwapWnd:
        return HandleExchangeWnd(msg);
    case LogicCmd::LiveStartRecord:
        return HandleStartRecord(msg);
    case LogicCmd::LiveStopRecord:
        return HandleStopRecord(msg);
    case LogicCmd::LiveSwitchStream:
        return HandleSwitchStream(msg);
    default:
        return -1;
    }
}

int CRealPlayMdl::OnNotify(const Mdl_Msg_t& msg)
{
    const int32_t cmd = msg.msg.command;
    // Internal codes count only when the message names this module as its source. The same code
    // from another module goes on to the public commands below.
    if (msg.source == MDL_REALPLAY) {
        switch (cmd) {
        case kInternalStreamEvent:
            HandleStreamEvent(msg);
            return 0;
        case kInternalReplayQuery:
            // The query result brings just a file count; device, channel and windows come from the
            // request kept by HandleStartInstantReplay.
            OnReplayQueryResult(m_replayRequest, msg.msg.Word(MsgOff::Value));
            return 0;
        case kInternalReplayEnd: {
            std::lock_guard<std::mutex> lock(m_mapLock);
            const QByteArray key = MakeKey(msg.msg.Word(MsgOff::DeviceId), msg.msg.Word(MsgOff::Channel));
            if (CRealPlaySession* s = FindLocked(key))
                EndReplay(key, s);
            return 0;
        }
        default:
            break;
        }
    }
    switch (cmd) {
    case LogicCmd::LiveOpenVideo:
        HandleOpenVideo(msg);
        break;
    case LogicCmd::LiveCapture:
        HandleCapture(msg);
        break;
    case LogicCmd::LiveDeviceOffline:
        HandleDeviceOffline(msg);
        break;
    case LogicCmd::LiveStartReplay:
        HandleStartInstantReplay(msg);
        break;
    case LogicCmd::LiveCloseReplay:
        HandleStopInstantReplay(msg);
        break;
    case LogicCmd::LivePauseReplay:
        HandlePauseInstantReplay(msg);
        break;
    case LogicCmd::LiveSeekReplay:
        HandleSeekInstantReplay(msg);
        break;
    default:
        // The adjustment commands form one range of codes and share a handler. Codes outside it
        // that have no case above are ignored.
        if (cmd >= LogicCmd::LiveOpenSound && cmd <= LogicCmd::LiveHumanAnalysis)
            HandleAdjustment(msg);
        break;
    }
    return 0;
}

int CRealPlayMdl::OnResponse(const Mdl_Msg_t&, const Mdl_Msg_t& request)
{
    // This module sends no requests and parks nothing.
    Mdl_Msg_t parked;
    return TakeContext(request.msg.context, parked) == 0 ? 0 : -1;
}

void CRealPlayMdl::Answer(const Mdl_Msg_t& request, int result)
{
    Mdl_Msg_t reply;
    std::memset(&reply, 0, sizeof reply);
    MakeReply(request, reply, result);
    // With no target given this goes to the owner. As a response it gets no new sequence number,
    // so the one copied from the request reaches the asker.
    SendMsg(reply);
}

void CRealPlayMdl::SendToUi(Inner_Msg_t& msg)
{
    // Set here whatever the caller chose, because SendMsg would number a request and keep it as
    // pending.
    msg.kind = MSG_NOTIFY;
    Mdl_Msg_t m = Mdl_Msg_t::Make(msg, MDL_REALPLAY, MDL_UI);
    SendMsg(m);
}

void CRealPlayMdl::PostToSelf(const Inner_Msg_t& msg)
{
    // Both ends are this module, which is what OnNotify tests for internal codes. The kind is left
    // as it is, so callers must build the message as a notify.
    PostMsg(Mdl_Msg_t::Make(msg, MDL_REALPLAY, MDL_REALPLAY));
}

// ---------------------------------------------------------------------------------------------
// Notifies

void CRealPlayMdl::NotifyOpenResult(int32_t deviceId, int32_t channel, int32_t result, int32_t windowId,
                                    int32_t kind, int32_t loginHandle)
{
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfVideoOpenResult, MSG_NOTIFY);
    m.SetWord(16, channel);
    m.SetWord(20, result);
    m.SetWord(28, windowId);
    m.SetWord(40, deviceId);
    m.SetWord(44, kind);
    m.SetWord(MsgOff::W60, loginHandle);
    SendToUi(m);
}

void CRealPlayMdl::NotifySessionClosed(int32_t deviceId, int32_t channel, int32_t result)
{
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfSessionClosed, MSG_NOTIFY);
    // The channel sits at 44 in this notify and in NotifyStream, not at 16 as in the open result.
    m.SetWord(16, 1);
    m.SetWord(20, result);
    m.SetWord(40, deviceId);
    m.SetWord(44, channel);
    SendToUi(m);
}

void CRealPlayMdl::NotifyStream(int32_t code, int32_t deviceId, int32_t channel)
{
    Inner_Msg_t m = Inner_Msg_t::Make(code, MSG_NOTIFY);
    m.SetWord(40, deviceId);
    m.SetWord(44, channel);
    SendToUi(m);
}

void CRealPlayMdl::NotifyRecordClosed(const CRealPlaySession* s, int32_t reason)
{
    // Times and names are read from the session, so this must run after StopRecord and before the
    // next StartRecord. Callers that reopen a file first save the values and use the other
    // overload.
    NotifyRecordClosed(s->DeviceId(), s->Channel(), reason, s->RecordStartTime(), s->RecordStopTime(),
                       s->RecordFileName(), s->RecordFolder());
}

void CRealPlayMdl::NotifyRecordClosed(int32_t deviceId, int32_t channel, int32_t reason, uint32_t start,
                                      uint32_t stop, const QString& name, const QString& folder)
{
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfRecordClosed, MSG_NOTIFY);
    m.SetWord(16, channel);
    m.SetWord(20, reason);
    m.SetWord(40, deviceId);
    m.SetUWord(44, start);
    m.SetUWord(48, stop);
    m.SetText(MsgOff::Text1, name.toUtf8().constData());
    m.SetText(MsgOff::Text2, folder.toUtf8().constData());
    SendToUi(m);
}

void CRealPlayMdl::NotifyRecordDiskLow()
{
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfRecordDriveFull, MSG_NOTIFY);
    SendToUi(m);
}

void CRealPlayMdl::NotifyCaptureDone(int32_t deviceId, int32_t channel, int32_t tag, const QString& path,
                                     uint32_t time, int32_t result, bool always)
{
    // With always false only a failure is reported; a success passes silently.
    if (!always && result == 0)
        return;
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfCaptureDone, MSG_NOTIFY);
    m.SetWord(12, result);
    m.SetWord(16, channel);
    m.SetWord(20, tag);
    m.SetWord(40, deviceId);
    m.SetUWord(44, time);
    m.SetText(MsgOff::Text1, path.toUtf8().constData());
    SendToUi(m);
}

void CRealPlayMdl::NotifyReplay(int32_t code, int32_t deviceId, int32_t channel, int32_t value, int32_t time)
{
    Inner_Msg_t m = Inner_Msg_t::Make(code, MSG_NOTIFY);
    m.SetWord(16, channel);
    // What this word means depends on the code: the window id for a started replay or a missing
    // file, the position for progress, and 0 for an ended replay.
    m.SetWord(20, value);
    m.SetWord(40, deviceId);
    m.SetWord(44, time);
    SendToUi(m);
}

// ---------------------------------------------------------------------------------------------
// Open and close

void CRealPlayMdl::HandleOpenVideo(const Mdl_Msg_t& in)
{
    // Each way out sends exactly one open result: -14 when this kind of window already shows the
    // channel, -7 without a device record, -3 when the device is not in state 2, otherwise the
    // outcome of opening or joining the stream.
    const Inner_Msg_t& msg = in.msg;
    const int32_t channel = msg.Word(16);
    const int32_t stream = msg.Word(20);
    const int32_t kind = msg.Word(24);
    const int32_t tag = msg.Word(28);
    const uint32_t widget = msg.UWord(32);
    const uint32_t hwnd = msg.UWord(36);
    const int32_t deviceId = msg.Word(40);
    const bool snapshot = msg.Word(44) != 0;
    const int32_t windowId = msg.Word(48);
    const int32_t windowValue = msg.Word(52);
    const int32_t decodeValue = msg.Word(56);
    const QByteArray key = MakeKey(deviceId, channel);

    // Held to the end, so that the check of the play info, the session and the store update are
    // not interleaved with a worker that closes or records the same channel.
    std::lock_guard<std::mutex> lock(m_mapLock);
    LivePlayInfo info = m_env.store ? m_env.store->GetPlayInfo(key) : FreshInfo();
    // A window of another kind (an e-map or tour window beside the live grid) joins the running
    // stream below; only a second window of the same kind is refused here.
    if (info.Playing == 1 && info.Stream == stream && kind != WND_ALARM && kind != WND_CONFIG_PREVIEW
        && (KindBit(kind) == 0 || (info.WindowMask & KindBit(kind)) != 0)) {
        NotifyOpenResult(deviceId, channel, -14, windowId, kind);
        return;
    }
    LiveDeviceRef rec(&m_env, deviceId);
    if (!rec) {
        NotifyOpenResult(deviceId, channel, -7, windowId, kind);
        return;
    }
    // Past this check the store is known to exist, which is why the rest of the method uses it
    // without testing it again.
    if (!m_env.store || m_env.store->GetDeviceState(deviceId) != 2) {
        NotifyOpenResult(deviceId, channel, -3, windowId, kind);
        return;
    }
    // A session whose open fails below stays in the map with play handle 0, and the next open of
    // the channel uses it again.
    CRealPlaySession* s = FindOrAddLocked(deviceId, channel);
    if (kind == WND_CONFIG_PREVIEW && s->PlayHandle() != 0) {
        // A configuration preview takes the channel over: the running stream stops whatever
        // windows show it and opens again below, into the preview and with the stream asked for.
        const bool wasRecording = s->IsRecording();
        CloseSessionStream(s, key);
        // Closing a stream can end its recording as a side effect. Comparing the state before and
        // after is how that is noticed, reported and cleared in the store.
        if (wasRecording && !s->IsRecording()) {
            NotifyRecordClosed(s, 0);
            m_env.store->SetChannelRecording(key, false);
        }
    }

    int32_t result = 0;
    // No stream runs yet, or the preview has just closed it: this window opens one and decides its
    // stream type.
    if (s->PlayHandle() == 0) {
        s->SetStream(stream);
        const int r = s->OpenVideo(widget, hwnd, windowId, kind);
        if (r == 0) {
            // The first window replaces the whole entry, so the mask holds its kind alone and
            // nothing is left from an earlier stream.
            LivePlayInfo fresh = FreshInfo();
            fresh.Playing = 1;
            fresh.Stream = stream;
            fresh.WindowMask = KindBit(kind);
            fresh.WindowValue = windowValue;
            m_env.store->SetPlayInfo(key, fresh);
        }
        SdkErrorToResult(r, &result);
    } else {
        info = m_env.store->GetPlayInfo(key);
        const int32_t bit = KindBit(kind);
        // A window asking for a different stream type passes the early check and is caught here if
        // its kind is already showing. Tour windows are the exception and may join again.
        if ((info.WindowMask & bit) != 0 && bit != KindBit(WND_TOUR)) {
            result = -14;
        } else {
            // Mask 1 joined by a window with bit 4 becomes 5. The running stream is kept, so the
            // stream type this window asked for has no effect.
            info.WindowMask |= bit;
            m_env.store->SetPlayInfo(key, info);
            s->AddWindow(widget, hwnd, kind);
        }
    }
    NotifyOpenResult(deviceId, channel, result, windowId, kind, result == 0 ? s->LoginHandle() : 0);
    if (result == 0) {
        // The snapshot follows the open result, so the UI learns of the video first. A failed
        // snapshot does not change that result and is reported in a notify of its own.
        if (snapshot) {
            uint32_t time = 0;
            const QString path = MakeSnapshotName(deviceId, channel, tag, &time);
            // MakeSnapshotName takes the file extension from the same setting, so the picture type
            // and the name agree.
            const int32_t pictureType = m_env.settings ? m_env.settings().pictureFormat : 0;
            const int32_t r = !path.isEmpty() && s->CatchPic(path.toUtf8().constData(), pictureType) ? 0 : -1;
            NotifyCaptureDone(deviceId, channel, tag, path, time, r, true);
        }
        if (decodeValue != 0)
            s->NotifyOpen(widget, static_cast<uint32_t>(decodeValue));
    }
}

void CRealPlayMdl::EndReplay(const QByteArray& key, CRealPlaySession* s)
{
    // Back to live in the same window (the module thread, under the session-map mutex).
    if (!s->InReplay())
        return;
    const int r = s->StopInstantReplay();
    if (r > 0) {
        // The store's playback mark is cleared together with the notify, so the two tell the same
        // story.
        if (m_env.store)
            m_env.store->SetInstantPlayback(key, false, 0);
        NotifyReplay(LogicCmd::NtfReplayEnded, s->DeviceId(), s->Channel(), 0, 0);
    }
}

void CRealPlayMdl::CloseSessionStream(CRealPlaySession* s, const QByteArray& key)
{
    if (s->InReplay()) {
        // The window closes: the replay ends without a way back to live.
        s->AbortInstantReplay();
        if (m_env.store)
            m_env.store->SetInstantPlayback(key, false, 0);
    }
    // Zero for widget and window closes the stream as a whole, not a single window of it.
    s->CloseVideo(0, 0, 0);
}

void CRealPlayMdl::CloseDeviceSessionsLocked(int32_t deviceId, int32_t recordReason, bool freshInfo)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        CRealPlaySession* s = it->second.get();
        // A session without a stream has nothing to close and stays in the map for a later open.
        if (s->DeviceId() != deviceId || s->PlayHandle() == 0) {
            ++it;
            continue;
        }
        // The recording is ended before its stream so that the notify can still give the finished
        // file's name and times.
        if (s->IsRecording()) {
            s->StopRecord();
            NotifyRecordClosed(s, recordReason);
        }
        // Copied, because the erase below destroys the entry the key lives in while the store
        // still needs it.
        const QByteArray key = it->first;
        CloseSessionStream(s, key);
        // erase returns the next entry, so this path must not advance the iterator as the skip
        // above does.
        it = m_sessions.erase(it);
        if (freshInfo && m_env.store)
            m_env.store->SetPlayInfo(key, FreshInfo());
    }
}

int CRealPlayMdl::HandleCloseVideo(const Mdl_Msg_t& in)
{
    const Inner_Msg_t& msg = in.msg;
    const int32_t channel = msg.Word(16);
    int32_t kind = msg.Word(28);
    const uint32_t widget = msg.UWord(32);
    const uint32_t hwnd = msg.UWord(36);
    const int32_t deviceId = msg.Word(40);
    const QByteArray key = MakeKey(deviceId, channel);
    // Zero stands for a live window, in line with KindBit, which counts 0 as kind 1.
    if (kind == 0)
        kind = WND_LIVE;

    std::lock_guard<std::mutex> lock(m_mapLock);
    CRealPlaySession* s = FindLocked(key);
    if (!s)
        return -1;
    // The sender can ask for the recording to end. It also ends when the window being closed is
    // the last one showing the stream, since the stream goes with it.
    bool stopRecord = msg.Word(24) != 0;
    if (!stopRecord && s->GetWindowCount() == 1 && s->HasWindow(hwnd))
        stopRecord = true;
    if (stopRecord && s->IsRecording()) {
        s->StopRecord();
        NotifyRecordClosed(s, 0);
    }
    if (s->InReplay()) {
        // Ends the replay here rather than reopening live only to close it again.
        const int r = s->AbortInstantReplay();
        if (r > 0) {
            if (m_env.store)
                m_env.store->SetInstantPlayback(key, false, 0);
            NotifyReplay(LogicCmd::NtfReplayEnded, deviceId, channel, 0, 0);
        }
    }
    // Read again after the stop above: a recording that was already reported gives false here and
    // is not reported a second time.
    const bool wasRecording = s->IsRecording();
    s->CloseVideo(widget, hwnd, 0);
    if (wasRecording && !s->IsRecording())
        NotifyRecordClosed(s, 0);  // the stream closed under a running recording
    // A handle that is still set means other windows share the stream, so the session stays and
    // just this kind leaves the mask: mask 5 without kind 1 is 5 & ~1 = 4.
    if (s->PlayHandle() != 0) {
        LivePlayInfo info = m_env.store ? m_env.store->GetPlayInfo(key) : FreshInfo();
        info.WindowMask &= ~KindBit(kind);
        if (m_env.store)
            m_env.store->SetPlayInfo(key, info);
    } else {
        // This destroys the session; s must not be used from here on.
        RemoveLocked(key);
        if (m_env.store)
            m_env.store->SetPlayInfo(key, FreshInfo());
    }
    Answer(in, 0);
    return 0;
}

int CRealPlayMdl::HandleCloseVideoByDevID(const Mdl_Msg_t& in)
{
    DebugPrint("---CRealPlayMdl::HandleCloseVideoByDevID----\n");
    const int32_t deviceId = in.msg.Word(40);
    std::lock_guard<std::mutex> lock(m_mapLock);
    // Only a completely empty map is a failure. A device that has no session among others still
    // gets the answer 0.
    if (m_sessions.empty())
        return -1;
    CloseDeviceSessionsLocked(deviceId, 0, true);
    Answer(in, 0);
    return 0;
}

void CRealPlayMdl::HandleDeviceOffline(const Mdl_Msg_t& in)
{
    // This command is a notify and gets no answer. Recordings cut off here are reported with
    // reason 3, where a requested close gives 0.
    const int32_t deviceId = in.msg.Word(40);
    std::lock_guard<std::mutex> lock(m_mapLock);
    // The channels are free again: a stream opened just before the drop was reported may have
    // marked its channel playing after the login module cleared the device's channels, and the
    // windows waiting for the device reopen only a channel that does not play.
    CloseDeviceSessionsLocked(deviceId, 3, true);
}

int CRealPlayMdl::HandleExchangeWnd(const Mdl_Msg_t& in)
{
    const Inner_Msg_t& msg = in.msg;
    std::lock_guard<std::mutex> lock(m_mapLock);
    // The two calls pass the same pair of windows in opposite order, so the streams change places.
    // Either session may be missing when one window is empty; the other still moves and the answer
    // is 0.
    if (CRealPlaySession* a = FindLocked(MakeKey(msg.Word(16), msg.Word(24))))
        a->MoveWindow(msg.UWord(32), msg.UWord(36));
    if (CRealPlaySession* b = FindLocked(MakeKey(msg.Word(20), msg.Word(28))))
        b->MoveWindow(msg.UWord(36), msg.UWord(32));
    Answer(in, 0);
    return 0;
}

int CRealPlayMdl::HandleSwitchStream(const Mdl_Msg_t& in)
{
    const Inner_Msg_t& msg = in.msg;
    const int32_t channel = msg.Word(16);
    const int32_t deviceId = msg.Word(40);
    const QByteArray key = MakeKey(deviceId, channel);
    std::lock_guard<std::mutex> lock(m_mapLock);
    CRealPlaySession* s = FindLocked(key);
    if (!s)
        return -1;
    const bool wasRecording = s->IsRecording();
    // Start, name and folder are saved now because they belong to the file being closed, and
    // StartRecord on the new stream replaces them.
    const uint32_t start = s->RecordStartTime();
    const QString name = s->RecordFileName();
    const QString folder = s->RecordFolder();
    // The player ends a recording with the stream it belongs to: the file is closed here and
    // the next one opened on the new stream, as a split does.
    if (wasRecording)
        s->StopRecord();
    // Read after StopRecord, which settles the stop time of the closed file.
    const uint32_t stop = s->RecordStopTime();
    const int r = s->SwitchStream(msg.UWord(32), msg.UWord(36));
    // After a failed switch the channel has no usable stream: the session is dropped and the store
    // entry reset. The non-zero result makes the base class answer the request.
    if (r != 0) {
        if (wasRecording)
            NotifyRecordClosed(deviceId, channel, 0, start, stop, name, folder);
        RemoveLocked(key);
        if (m_env.store)
            m_env.store->SetPlayInfo(key, FreshInfo());
        return r;
    }
    if (wasRecording) {
        const bool reopened = s->StartRecord(-1);
        // Reason 1 says that the recording goes on in a new file, 0 that it has ended.
        NotifyRecordClosed(deviceId, channel, reopened ? 1 : 0, start, stop, name, folder);
        if (!reopened && m_env.store)
            m_env.store->SetChannelRecording(key, false);
    }
    if (m_env.store) {
        LivePlayInfo info = m_env.store->GetPlayInfo(key);
        // The request does not name a stream, so the type now in use is read back from the
        // session.
        info.Stream = s->Stream();
        info.Switched = 1;
        m_env.store->SetPlayInfo(key, info);
    }
    Answer(in, 0);
    return 0;
}

void CRealPlayMdl::HandleAdjustment(const Mdl_Msg_t& in)
{
    const Inner_Msg_t& msg = in.msg;
    const int32_t channel = msg.Word(16);
    const int32_t deviceId = msg.Word(40);
    std::lock_guard<std::mutex> lock(m_mapLock);
    // The session may be missing. Setters then do nothing, while the two getters still reply with
    // their default values, so the UI is not left without an answer.
    CRealPlaySession* s = FindLocked(MakeKey(deviceId, channel));
    switch (msg.command) {
    case LogicCmd::LiveOpenSound:
        if (s)
            s->OpenSound(msg.Word(20));
        break;
    case LogicCmd::LiveCloseSound:
        if (s)
            s->CloseSound();
        break;
    case LogicCmd::LiveSetColor:
        // The message is a notify and needs neither context nor sequence, so those two words carry
        // the last two colour values.
        if (s)
            s->SetColor(msg.Word(20), msg.Word(24), msg.Word(MsgOff::Context), msg.Word(MsgOff::Sequence));
        break;
    case LogicCmd::LiveGetColor: {
        // These are the values reported when the channel has no session.
        int32_t b = 64, c = 64, sat = 64, h = 64;
        if (s)
            s->GetColor(&b, &c, &sat, &h);
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfColor, MSG_NOTIFY);
        m.SetWord(16, channel);
        m.SetWord(20, b);
        m.SetWord(24, c);
        m.SetWord(28, sat);
        m.SetWord(40, deviceId);
        m.SetWord(44, h);
        SendToUi(m);
        break;
    }
    case LogicCmd::LiveSetVolume:
        if (s)
            s->SetVolume(msg.Word(20));
        break;
    case LogicCmd::LiveGetVolume: {
        int32_t v = 0;
        if (s)
            s->GetVolume(&v);
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::NtfVolume, MSG_NOTIFY);
        m.SetWord(16, channel);
        m.SetWord(20, v);
        m.SetWord(40, deviceId);
        SendToUi(m);
        break;
    }
    case LogicCmd::LiveDrawRect:
        if (s)
            s->RectangleRegion(msg.Word(32), msg.Word(64), msg.Word(68), msg.Word(320), msg.Word(324));
        break;
    case LogicCmd::LiveDigitalZoom:
        if (s) {
            // Adapters of kind 3 know the window by the word at 36, the others by the one at 32.
            const uint32_t window = s->AdapterKind() == 3 ? msg.UWord(36) : msg.UWord(32);
            s->SetDisplayRegion(window, msg.Word(64), msg.Word(68), msg.Word(320), msg.Word(324), msg.Word(24) != 0,
                                msg.Word(576), msg.Word(580));
        }
        break;
    case LogicCmd::LiveAnalysisRule:
        if (s)
            s->SetPEARule(msg.UWord(32), channel, msg.PtrAt<uint8_t>(36));
        break;
    case LogicCmd::LiveAnalysisLine:
        if (s)
            s->SetAnalysiLine(msg.UWord(32), channel, msg.PtrAt<uint8_t>(36));
        break;
    case LogicCmd::LiveHumanAnalysis:
        if (s)
            s->SetHum(msg.UWord(32), channel, msg.PtrAt<uint8_t>(36));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Worker threads, the stream watch and stream events

void CRealPlayMdl::StartWorker(Worker& w, void (CRealPlayMdl::*loop)())
{
    std::thread ended;
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        // Asking for a worker that already runs is harmless, so callers need not check first.
        if (w.running || m_shuttingDown)
            return;
        // A worker that ended by itself: it may still be on its way out and need this lock, so
        // it is joined after the lock is let go.
        ended = std::move(w.thread);
        // The lock is held until w.thread is assigned. The new thread takes the same lock in
        // RunWorker, so it cannot see the worker half set up.
        w.stop = false;
        w.running = true;
        w.thread = std::thread([this, loop] {
            GuardThreadStack();
            (this->*loop)();
        });
    }
    if (ended.joinable())
        ended.join();
}

void CRealPlayMdl::StopWorker(Worker& w)
{
    {
        std::lock_guard<std::mutex> lock(m_threadLock);
        // Set under the lock, so the change cannot slip in between the worker's test of stop and
        // its wait.
        w.stop = true;
    }
    // The workers share this condition, so all are woken; those not asked to stop test their own
    // flag and go on waiting.
    m_threadCond.notify_all();
    // Joined without the lock, because the worker needs it to leave RunWorker.
    if (w.thread.joinable())
        w.thread.join();
    std::lock_guard<std::mutex> lock(m_threadLock);
    w.running = false;
}

void CRealPlayMdl::RunWorker(Worker& w, int periodMs, const std::function<bool()>& pass)
{
    std::unique_lock<std::mutex> wait(m_threadLock);
    while (!w.stop) {
        // A pass runs without m_threadLock. The passes take m_mapLock, and the record watch takes
        // m_threadLock itself, so holding it here would lock up.
        wait.unlock();
        const bool more = pass();
        wait.lock();
        if (!more)
            return;  // the pass marked the worker ended; a new one may already run
        // The wait lasts a full period unless this worker is told to stop; a wake-up meant for
        // another worker does not bring the next pass forward.
        m_threadCond.wait_for(wait, std::chrono::milliseconds(periodMs), [&w] { return w.stop; });
    }
    w.running = false;
}

void CRealPlayMdl::StreamWatchLoop()
{
    // Zero or a negative setting means the default of 5000 ms.
    const int period = m_env.streamWatchMs > 0 ? m_env.streamWatchMs : 5000;
    RunWorker(m_streamWatch, period, [this] {
        WatchStreams();
        return true;
    });
}

void CRealPlayMdl::WatchStreams()
{
    // This runs on the watch thread, and the lock keeps the module thread from erasing a session
    // while it is being checked.
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (auto& e : m_sessions) {
        CRealPlaySession* s = e.second.get();
        const int r = s->CheckStream();
        if (r == 1)
            NotifyStream(LogicCmd::NtfStreamStalled, s->DeviceId(), s->Channel());
        else if (r == 2)
            NotifyStream(LogicCmd::NtfStreamBack, s->DeviceId(), s->Channel());
    }
}

void CRealPlayMdl::OnStreamMessage(int32_t playHandle, int32_t code, void* user)
{
    std::lock_guard<std::mutex> lock(g_liveModulesLock);
    CRealPlayMdl* m = static_cast<CRealPlayMdl*>(user);
    // The adapter may still hold the pointer after the module is gone. The set is searched by
    // address alone, so the pointer is not followed until it is known to be alive, and the
    // destructor waits at its erase until the push is done.
    if (m && g_liveModules.count(m))
        m->PushStreamEvent(playHandle, code);
}

void CRealPlayMdl::PushStreamEvent(int32_t playHandle, int32_t code)
{
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_events.push_back(RealPlayStreamEvent{playHandle, code});
    }
    // The event is queued before the start, so a new worker finds it on its first pass. If the
    // worker already runs, this call does nothing and the event waits for a later pass.
    StartWorker(m_eventWorker, &CRealPlayMdl::EventWorkerLoop);
}

void CRealPlayMdl::EventWorkerLoop()
{
    const int period = m_env.eventWorkerMs > 0 ? m_env.eventWorkerMs : 1000;
    // Each pass takes one event. With the default period, three events waiting when the worker
    // starts go out after about 0, 1 and 2 seconds. The pass returns true even with an empty
    // queue, so the worker lives until it is stopped.
    RunWorker(m_eventWorker, period, [this] {
        RealPlayStreamEvent ev{0, 0};
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            if (!m_events.empty()) {
                ev = m_events.front();
                m_events.pop_front();
                have = true;
            }
        }
        if (have) {
            // The session is closed on the module thread, never here.
            Inner_Msg_t m = Inner_Msg_t::Make(kInternalStreamEvent, MSG_NOTIFY);
            m.SetWord(MsgOff::Value, ev.playHandle);
            m.SetWord(MsgOff::W24, ev.code);
            PostToSelf(m);
        }
        return true;
    });
}

void CRealPlayMdl::HandleStreamEvent(const Mdl_Msg_t& in)
{
    const int32_t handle = in.msg.Word(MsgOff::Value);
    const int32_t code = in.msg.Word(MsgOff::W24);
    // Codes 0 to 6 and 8 close the session; 7 and the rest are ignored. Handle 0 is refused
    // because it would match a session that has no stream.
    if (handle == 0 || ((code < 0 || code > 6) && code != 8))
        return;
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (auto& e : m_sessions) {
        CRealPlaySession* s = e.second.get();
        // The stream may have been closed or reopened since the event was queued. Its handle then
        // matches no session and the event has no effect.
        if (s->PlayHandle() != handle)
            continue;
        int32_t result = -1;
        StateToResultCode(code, &result);
        if (s->IsRecording()) {
            s->StopRecord();
            NotifyRecordClosed(s, 0);
        }
        // The map entry is kept, unlike after a close by command, so s and e.first remain valid
        // for the lines below.
        CloseSessionStream(s, e.first);
        if (m_env.store)
            m_env.store->SetPlayInfo(e.first, FreshInfo());
        NotifySessionClosed(s->DeviceId(), s->Channel(), result);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Local recording and snapshots

int CRealPlayMdl::HandleStartRecord(const Mdl_Msg_t& in)
{
    const int32_t channel = in.msg.Word(16);
    const int32_t deviceId = in.msg.Word(40);
    const QByteArray key = MakeKey(deviceId, channel);
    bool ok = false;
    {
        std::lock_guard<std::mutex> lock(m_mapLock);
        CRealPlaySession* s = FindLocked(key);
        // A missing session and a recording already under way both fail, so a second start does
        // not disturb the open file.
        if (!s || s->IsRecording())
            return -1;
        ok = s->StartRecord(in.msg.Word(20));
        // Written on failure too, so the store then shows the channel as not recording.
        if (m_env.store)
            m_env.store->SetChannelRecording(key, ok);
    }
    if (!ok)
        return -1;
    // The first recording starts the watch, and later ones find it running. It comes after the
    // recording has begun, so the watch has something to look after from its first pass.
    StartWorker(m_recordWatch, &CRealPlayMdl::RecordWatchLoop);
    Answer(in, 0);
    return 0;
}

int CRealPlayMdl::HandleStopRecord(const Mdl_Msg_t& in)
{
    const QByteArray key = MakeKey(in.msg.Word(40), in.msg.Word(16));
    std::lock_guard<std::mutex> lock(m_mapLock);
    CRealPlaySession* s = FindLocked(key);
    if (!s || !s->IsRecording())
        return -1;
    s->StopRecord();
    Answer(in, 0);
    // The session keeps its file name and times after StopRecord, so the notify can still read
    // them. It goes out after the answer to the request.
    NotifyRecordClosed(s, 0);
    return 0;
}

QString CRealPlayMdl::MakeSnapshotName(int32_t deviceId, int32_t channel, int32_t tag, uint32_t* time)
{
    // An empty result means that no snapshot can be stored: no device record, no picture folder,
    // or a name that ConfinedPath turns down. Both callers report that as result -1.
    LiveDeviceRef rec(&m_env, deviceId);
    if (!rec)
        return QString();
    const LiveSettings settings = m_env.settings ? m_env.settings() : LiveSettings();
    if (settings.pictureFolder.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(settings.pictureFolder);
    const QString ext = settings.pictureFormat == 0 ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
    // A device without a name is identified in the file name by its address.
    QString deviceText = QString::fromStdString(rec->DevNameText());
    if (deviceText.isEmpty())
        deviceText = QString::fromStdString(rec->AdressText());
    const time_t now = m_env.clock ? m_env.clock() : std::time(nullptr);
    QString tagText;
    // One tag marks a capture asked for by hand. Other tags are treated as alarm codes, and the
    // name gets the text of the alarm type.
    if (tag == kManualCaptureTag) {
        tagText = QStringLiteral("RealCapture");
    } else {
        static const char* const kAlarmKeys[] = {"Alarm.AlarmSensor", "Alarm.Motion", "Alarm.Shelter",
                                                 "Alarm.Lost"};
        int index = 0;
        StreamCodeToIndex(tag, &index);
        const QString key = QString::fromLatin1(kAlarmKeys[index]);
        // Without a translation function the key itself goes into the name.
        tagText = m_env.translate ? m_env.translate(key) : key;
    }
    QDir().mkpath(folder);
    const QString name = livenames::SnapshotFileName(folder, tagText, deviceText, channel, now, ext);
    // The name contains device and tag texts that this method does not control, so the path is
    // checked against the folder before it is handed out.
    const QString path = livenames::ConfinedPath(folder, name);
    if (path.isEmpty())
        return QString();
    // Written on success alone; callers start their variable at 0 and report that when no name was
    // made.
    if (time)
        *time = static_cast<uint32_t>(now);
    return path;
}

void CRealPlayMdl::HandleCapture(const Mdl_Msg_t& in)
{
    const int32_t channel = in.msg.Word(16);
    const int32_t tag = in.msg.Word(20);
    const int32_t deviceId = in.msg.Word(40);
    const int32_t pictureType = in.msg.Word(44);
    // A device that is not in state 2 gets no capture and no notify.
    if (!m_env.store || m_env.store->GetDeviceState(deviceId) != 2)
        return;
    std::lock_guard<std::mutex> lock(m_mapLock);
    QString path;
    uint32_t time = 0;
    int32_t result = -1;
    // Without a session the path stays empty and the result -1, and the notify below still goes
    // out, so the UI hears of the failure.
    if (CRealPlaySession* s = FindLocked(MakeKey(deviceId, channel))) {
        path = MakeSnapshotName(deviceId, channel, tag, &time);
        result = !path.isEmpty() && s->CatchPic(path.toUtf8().constData(), pictureType) ? 0 : -1;
    }
    NotifyCaptureDone(deviceId, channel, tag, path, time, result, true);
}

int CRealPlayMdl::IsRecordDiskFull()
{
    const LiveSettings settings = m_env.settings ? m_env.settings() : LiveSettings();
    uint64_t freeMiB = 0;
    const bool ok = m_env.freeSpace && !settings.recordFolder.isEmpty()
                    && m_env.freeSpace(settings.recordFolder, &freeMiB);
    // -1 means unknown: no query function, no record folder, or a query that failed. The caller
    // must not treat it as full.
    if (!ok)
        return -1;
    // Free space exactly at the limit still counts as enough.
    return freeMiB < kRecordDiskLimitMiB ? 1 : 0;
}

void CRealPlayMdl::RecordWatchLoop()
{
    const int period = m_env.recordWatchMs > 0 ? m_env.recordWatchMs : 5000;
    RunWorker(m_recordWatch, period, [this] {
        const int full = IsRecordDiskFull();
        if (full < 0) {
            // An unreadable free space is reported, not taken as a full drive.
            if (!m_spaceQueryFailed)
                qWarning("Live recording: the free space of the record folder cannot be read");
            // Remembered so that a lasting failure is logged once; it is logged again only after a
            // successful reading in between.
            m_spaceQueryFailed = true;
        } else {
            m_spaceQueryFailed = false;
        }
        const LiveSettings settings = m_env.settings ? m_env.settings() : LiveSettings();
        // With overwriting on, recordings continue and the low-space notify repeats on each pass
        // while space stays short. Otherwise the recordings are stopped with reason 2.
        if (full == 1 && settings.overwrite) {
            NotifyRecordDiskLow();
        } else if (full == 1) {
            // The watch ends with the recordings. It is marked ended before the session-map mutex
            // is let go, so a 157 that starts a recording after this always starts a new watch.
            std::lock_guard<std::mutex> lock(m_mapLock);
            StopAllRecordsLocked(2);
            // Taken while m_mapLock is held, so code that holds m_threadLock must not ask for
            // m_mapLock.
            std::lock_guard<std::mutex> threads(m_threadLock);
            m_recordWatch.running = false;
            return false;
        }
        SplitRecordFiles();
        return true;
    });
}

void CRealPlayMdl::SplitRecordFiles()
{
    const LiveSettings settings = m_env.settings ? m_env.settings() : LiveSettings();
    // Without a positive setting a file covers 30 minutes.
    const int64_t interval = settings.packIntervalMinutes > 0 ? settings.packIntervalMinutes : 30;
    const int64_t now = static_cast<int64_t>(m_env.clock ? m_env.clock() : std::time(nullptr));
    std::lock_guard<std::mutex> lock(m_mapLock);
    for (auto& e : m_sessions) {
        CRealPlaySession* s = e.second.get();
        // With 30 minutes the limit is 30 * 60 = 1800 seconds: a file begun at 1000 is split on
        // the first pass at or after 2800. The signed 64-bit difference turns negative when the
        // clock was set back, so no split follows from that.
        if (!s->IsRecording() || now - static_cast<int64_t>(s->RecordStartTime()) < interval * 60)
            continue;
        s->StopRecord();
        // Saved before StartRecord, which puts the data of the next file in their place.
        const uint32_t start = s->RecordStartTime();
        const uint32_t stop = s->RecordStopTime();
        const QString name = s->RecordFileName();
        const QString folder = s->RecordFolder();
        const bool reopened = s->StartRecord(-1);
        // The closed file is reported as split when the next one opened, as stopped otherwise.
        NotifyRecordClosed(s->DeviceId(), s->Channel(), reopened ? 1 : 0, start, stop, name, folder);
        if (!reopened && m_env.store)
            m_env.store->SetChannelRecording(e.first, false);
    }
}

void CRealPlayMdl::StopAllRecordsLocked(int32_t reason)
{
    // The caller holds m_mapLock. Only the files are closed; the streams go on playing in their
    // windows.
    for (auto& e : m_sessions) {
        CRealPlaySession* s = e.second.get();
        if (!s->IsRecording())
            continue;
        s->StopRecord();
        NotifyRecordClosed(s, reason);
    }
}

// ---------------------------------------------------------------------------------------------
// Instant replay

void CRealPlayMdl::HandleStartInstantReplay(const Mdl_Msg_t& in)
{
    const int32_t channel = in.msg.Word(16);
    const int32_t deviceId = in.msg.Word(40);
    LiveDeviceRef rec(&m_env, deviceId);
    if (!rec)
        return;
    const LiveSettings settings = m_env.settings ? m_env.settings() : LiveSettings();
    const uint32_t now = static_cast<uint32_t>(m_env.clock ? m_env.clock() : std::time(nullptr));
    KX_Record_Query_Info query;
    std::memset(&query, 0, sizeof query);
    query.LoginHandle = rec->LoginHandle;
    query.Channel = channel;
    // The search covers the last replayMinutes up to now: with 5 minutes and a clock at 10000 it
    // runs from 9700 to 10000.
    query.StartTime = static_cast<int32_t>(now - static_cast<uint32_t>(settings.replayMinutes * 60));
    query.EndTime = static_cast<int32_t>(now);
    query.RecordType = in.msg.Word(28);
    query.MaxCount = kReplayMaxCount;
    // A later request replaces one still waiting for its answer.
    m_replayRequest = in;
    CSdkManager* mgr = m_env.sdkManager ? m_env.sdkManager() : nullptr;
    CDeviceSdkLib* adapter = mgr ? mgr->GetDeviceSdk(rec->DevFac) : nullptr;
    if (!adapter) {
        // Without an adapter for the device nothing can be searched, and the UI gets the same
        // notify as for an empty result.
        NotifyReplay(LogicCmd::NtfReplayNoFile, deviceId, channel, in.msg.Word(48), 0);
        return;
    }
    // The answer comes through OnReplayQueryDone. The request is stored before this call, so even
    // an immediate answer is matched with it.
    adapter->Zelk_QueryRecrodFile(&query, &CRealPlayMdl::OnReplayQueryDone, this);
}

void CRealPlayMdl::OnReplayQueryDone(KX_Record_File_Info*, int32_t count, void* user)
{
    std::lock_guard<std::mutex> lock(g_liveModulesLock);
    CRealPlayMdl* m = static_cast<CRealPlayMdl*>(user);
    // The query may outlive the module, so the pointer is looked up before use, as in
    // OnStreamMessage.
    if (!m || !g_liveModules.count(m))
        return;
    // The file list is not passed on; the count alone decides whether a replay is started. Posting
    // it moves the work to the module thread, where m_replayRequest is also written.
    Inner_Msg_t msg = Inner_Msg_t::Make(kInternalReplayQuery, MSG_NOTIFY);
    msg.SetWord(MsgOff::Value, count);
    m->PostToSelf(msg);
}

void CRealPlayMdl::OnReplayQueryResult(const Mdl_Msg_t& stored, int32_t count)
{
    const int32_t channel = stored.msg.Word(16);
    const int32_t deviceId = stored.msg.Word(40);
    const int32_t windowId = stored.msg.Word(48);
    // A negative count is treated like zero: the UI is told that there is no file.
    if (count <= 0) {
        NotifyReplay(LogicCmd::NtfReplayNoFile, deviceId, channel, windowId, 0);
        return;
    }
    // Looked up again because the device may have been removed while the query ran.
    LiveDeviceRef rec(&m_env, deviceId);
    if (!rec)
        return;
    const QByteArray key = MakeKey(deviceId, channel);
    std::lock_guard<std::mutex> lock(m_mapLock);
    // The session may have been closed while the query ran, so a new one is made if needed.
    CRealPlaySession* s = FindOrAddLocked(deviceId, channel);
    if (s->InReplay())
        return;  // already replaying this channel
    if (s->IsRecording()) {
        // The live stream the recording belongs to stops for the replay.
        s->StopRecord();
        NotifyRecordClosed(s, 0);
        if (m_env.store)
            m_env.store->SetChannelRecording(key, false);
    }
    const int32_t handle = s->StartInstantReplay(stored.msg.UWord(32), stored.msg.UWord(36), this);
    if (handle != 0) {
        if (m_env.store)
            m_env.store->SetInstantPlayback(key, true, windowId);
        NotifyReplay(LogicCmd::NtfReplayStarted, deviceId, channel, windowId, 0);
        return;
    }
    // The replay did not start: the window is live again (notify 30) or has lost its video (6).
    if (s->LiveRestored()) {
        NotifyReplay(LogicCmd::NtfReplayEnded, deviceId, channel, 0, 0);
    } else {
        // Neither replay nor live video is left, so the channel is marked free and can be opened
        // again.
        if (m_env.store)
            m_env.store->SetPlayInfo(key, FreshInfo());
        NotifySessionClosed(deviceId, channel, -1);
    }
}

void CRealPlayMdl::HandleStopInstantReplay(const Mdl_Msg_t& in)
{
    const int32_t channel = in.msg.Word(16);
    const int32_t deviceId = in.msg.Word(40);
    LiveDeviceRef rec(&m_env, deviceId);
    if (!rec)
        return;
    const QByteArray key = MakeKey(deviceId, channel);
    std::lock_guard<std::mutex> lock(m_mapLock);
    // EndReplay checks for itself whether a replay runs, so a stop sent to a channel showing live
    // video does nothing.
    if (CRealPlaySession* s = FindLocked(key))
        EndReplay(key, s);
}

void CRealPlayMdl::HandlePauseInstantReplay(const Mdl_Msg_t& in)
{
    const int32_t channel = in.msg.Word(16);
    const int32_t deviceId = in.msg.Word(40);
    LiveDeviceRef rec(&m_env, deviceId);
    if (!rec)
        return;
    std::lock_guard<std::mutex> lock(m_mapLock);
    // A non-zero word pauses the replay and zero lets it go on.
    if (CRealPlaySession* s = FindLocked(MakeKey(deviceId, channel)))
        s->PauseInstantReplay(in.msg.Word(20) != 0);
}

void CRealPlayMdl::HandleSeekInstantReplay(const Mdl_Msg_t& in)
{
    const int32_t channel = in.msg.Word(16);
    const int32_t deviceId = in.msg.Word(40);
    {
        // The record only shows that the device still exists, and the reference is given up before
        // m_mapLock is taken.
        LiveDeviceRef rec(&m_env, deviceId);
        if (!rec)
            return;
    }
    const QByteArray key = MakeKey(deviceId, channel);
    std::lock_guard<std::mutex> lock(m_mapLock);
    CRealPlaySession* s = FindLocked(key);
    if (!s)
        return;
    if (s->SeekInstantReplay(in.msg.Word(20)) != 0)
        EndReplay(key, s);  // the new playback was refused: back to live
}

void CRealPlayMdl::ReportReplayProgress(int32_t deviceId, int32_t channel, int32_t position, uint32_t time)
{
    // Position -1 marks the end of the playback. Other positions go straight to the UI, which
    // needs no session and therefore no lock.
    if (position != -1) {
        NotifyReplay(LogicCmd::NtfReplayPos, deviceId, channel, position, static_cast<int32_t>(time));
        return;
    }
    // Ending the replay takes m_mapLock and stops the playback that is reporting, so it is left to
    // the module thread. The session is looked up again there, and EndReplay ignores one that has
    // already left the replay.
    Inner_Msg_t m = Inner_Msg_t::Make(kInternalReplayEnd, MSG_NOTIFY);
    m.SetWord(MsgOff::Channel, channel);
    m.SetWord(MsgOff::DeviceId, deviceId);
    PostToSelf(m);
}

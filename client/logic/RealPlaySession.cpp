/*
 * Carries one device channel's video from the device adapter to a decode port, either live or as a
 * replay of the last minutes. OpenVideo and StartInstantReplay reserve a port, prepare the decode
 * channel and start the device stream last; the adapter's callbacks then push blocks through
 * InputStreamData, and CheckStream judges from the block count whether they still flow.
 * m_replayMode decides which of the two data callbacks is let through. Teardown runs the other
 * way: end the device stream, close the channel, give back the port. A progress thread owned by
 * the session reports the position while a replay runs, with m_replayLock guarding the replay
 * span.
 */
#include "logic/RealPlaySession.h"

#include "platform/os/CrashDump.h"

#include "core/DebugOutput.h"
#include "core/ToolFunction.h"
#include "logic/DecodeChannel.h"
#include "logic/DecodeChannelPool.h"
#include "logic/DeviceSdkLib.h"
#include "logic/LiveFileNames.h"
#include "logic/RealPlayMdl.h"
#include "logic/SdkManager.h"
#include "store/DeviceRecord.h"

#include <QDir>

#include <chrono>

namespace {

constexpr int32_t kFacAll = 15;  // adapter kind that counts as 0

}  // namespace

CRealPlaySession::CRealPlaySession(int32_t deviceId, int32_t channel, const LiveEnv* env)
    : m_env(env), m_deviceId(deviceId), m_channel(channel)
{
    // Started in the body, when the members are already initialised, because the loop reads them
    // at once. The thread lives as long as the session and is idle outside a replay.
    m_progress = std::thread([this] {
        GuardThreadStack();
        ProgressLoop();
    });
}

// The progress thread goes first, since it reads the port and the replay span. The recording comes
// next because StopRecord needs the decode channel, which the stream's teardown gives back.
CRealPlaySession::~CRealPlaySession()
{
    {
        // Setting the flag under the lock keeps the stop from falling between the loop's check and
        // its wait, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_progressLock);
        m_progressStop = true;
    }
    m_progressCond.notify_all();
    if (m_progress.joinable())
        m_progress.join();
    if (m_recording)
        StopRecord();
    // A playback handle has to be stopped with Zelk_StopPlayback and a live one with
    // Zelk_StopRealPlay, so the mode picks the path. A port held without a handle is still given
    // back.
    if (m_replayMode.load())
        EndReplayPlayback();
    else if (m_playHandle.load() != 0 || m_port.load() >= 0)
        CloseVideo(0, 0, 0);
}

time_t CRealPlaySession::Now() const
{
    return m_env && m_env->clock ? m_env->clock() : std::time(nullptr);
}

// Looked up on each call from m_adapterKind, so that field must be filled from the device record
// first. Reset puts it back to 0, which is why a stream is stopped before Reset and not after.
CDeviceSdkLib* CRealPlaySession::Adapter() const
{
    CSdkManager* mgr = m_env && m_env->sdkManager ? m_env->sdkManager() : nullptr;
    return mgr ? mgr->GetDeviceSdk(m_adapterKind) : nullptr;
}

// Null while the session holds no port. Callers on other threads go through here too, so the port
// is read once and the same number is tested and used.
CDecodeChannel* CRealPlaySession::DecodeChannel() const
{
    const int port = m_port.load();
    if (port < 0)
        return nullptr;
    CDecodeChannelPool* pool = m_env && m_env->decodePool ? m_env->decodePool() : nullptr;
    return pool ? pool->GetChannel(port) : nullptr;
}

void CRealPlaySession::GiveBackPort()
{
    // The exchange lets one caller take the number: a second call finds -1 and does nothing, and
    // callbacks arriving from here on find no channel.
    const int port = m_port.exchange(-1);
    if (port < 0)
        return;
    if (CDecodeChannelPool* pool = m_env && m_env->decodePool ? m_env->decodePool() : nullptr)
        pool->SetPortFlag(port, 1);
}

// Forgets the stream without stopping it, so the device stream and the channel must be closed
// before. The record name, start and stop time are left alone, for the report that follows.
// m_stream falls back to 0; whoever wants the same stream again has to save it first.
void CRealPlaySession::Reset()
{
    m_playHandle = 0;
    m_stream = 0;
    m_recording = false;
    GiveBackPort();
    m_loginHandle = 0;
    m_adapterKind = 0;
    m_netMode = 0;
    m_packetCount = 0;
    m_stalled = false;
    m_lastCount = 0;
}

// Returns 0 when the stream runs, else the adapter's error or NO_FREE_PORT, which also stands for
// a missing device record, adapter or channel and for a decode channel that does not open or play.
// A failed step undoes those before it. The session must hold no port on entry, because m_port is
// overwritten.
int CRealPlaySession::OpenVideo(uint32_t widget, uint32_t hwnd, int32_t /*windowId*/, int32_t kind)
{
    m_replayMode = 0;
    int result = NO_FREE_PORT;
    CDecodeChannelPool* pool = m_env && m_env->decodePool ? m_env->decodePool() : nullptr;
    int port = -1;
    // The port is reserved as it is found: a replay starting on an adapter's thread or another
    // open can never take the same one.
    if (!pool || pool->TakeFreePort(&port) != 0) {
        DebugPrint("-----CRealPlaySession::OpenVideo nRet=%d-----\n", result);
        return result;
    }
    m_port = port;
    {
        LiveDeviceRef rec(m_env, m_deviceId);
        // Copied into the session, so CloseVideo can stop the stream later without looking up the
        // device record.
        if (rec) {
            m_adapterKind = rec->DevFac;
            m_loginHandle = rec->LoginHandle;
            m_netMode = rec->NetMode;
        }
        CDeviceSdkLib* adapter = rec ? Adapter() : nullptr;
        CDecodeChannel* ch = DecodeChannel();
        if (adapter && ch) {
            ch->AddWindow(widget, hwnd, kind);
            if (ch->OpenStream(0, m_adapterKind, true)) {
                if (kind == WND_CONFIG_PREVIEW)
                    ch->RegisterDrawFun(0, &CRealPlaySession::DrawNothing, this);
                if (ch->StartPlay(hwnd)) {
                    // The device stream starts once the channel is open and playing, because its
                    // first block may reach OnRealData before the call returns.
                    result = StartRealStream(adapter);
                    if (result != 0) {
                        if (kind == WND_CONFIG_PREVIEW)
                            ch->RegisterDrawFun(0, nullptr, this);
                        ch->StopPlay(0);
                    }
                }
                if (result != 0)
                    ch->CloseStream(0);
            }
            if (result != 0)
                ch->RemoveAllWindows();
        }
    }
    if (result != 0)
        GiveBackPort();
    DebugPrint("-----CRealPlaySession::OpenVideo nRet=%d-----\n", result);
    return result;
}

// Starts the device stream on a channel that is already open, with the stream number in m_stream.
// Returns 0 or a non-zero error; m_playHandle is set on success only.
int32_t CRealPlaySession::StartRealStream(CDeviceSdkLib* adapter)
{
    int32_t error = 0;
    // Cleared before the start, not after: blocks may be counted while the call below still runs.
    m_packetCount = 0;
    m_lastCount = 0;
    m_stalled = false;
    const int32_t handle = adapter->Zelk_StartRealPlay(m_loginHandle, m_channel, m_stream, m_netMode, nullptr,
                                                       &CRealPlaySession::OnRealData, this, &error);
    if (handle == 0)
        return error != 0 ? error : -1;  // a refusal without an error code is still a failure
    // Gives CheckStream one quiet pass to forgive while the first blocks are on their way.
    m_justOpened = true;
    m_playHandle = handle;
    return 0;
}

// With a widget, one window is taken away and the stream ends only if that was the last one; the
// non-zero result then tells that it goes on. With widget 0 everything is closed at once, whatever
// windows are left.
int CRealPlaySession::CloseVideo(uint32_t widget, uint32_t value, int32_t kind)
{
    DebugPrint("------CRealPlaySession::CloseVideo %u %u----\n", widget, value);
    int result = 0;
    CDecodeChannel* ch = DecodeChannel();
    if (widget != 0) {
        if (!ch)
            return 0;
        result = ch->RemoveWindow(widget, value);
        if (result != 0)
            return result;  // other windows still show the stream
    }
    // A recording ends with its stream: closed properly, its stop time kept for the report.
    if (m_recording)
        StopRecord();
    // The device stream ends first: once Zelk_StopRealPlay returns no data callback of it runs,
    // so nothing reaches the port after it is closed and given back.
    CDeviceSdkLib* adapter = Adapter();
    const int32_t handle = m_playHandle.exchange(0);
    if (adapter && handle != 0)
        adapter->Zelk_StopRealPlay(handle, m_loginHandle, m_channel);
    if (ch) {
        if (kind == WND_CONFIG_PREVIEW)
            ch->RegisterDrawFun(0, nullptr, this);
        ch->StopPlay(0);
        ch->CloseStream(0);
        ch->RemoveAllWindows();
    }
    // Comes last because it gives the port back: from then on another session may take it, so the
    // channel has to be closed by now.
    Reset();
    return result;
}

// Changes the stream on the same port and windows. Returns 0 when the new stream runs; otherwise
// the session ends up idle, with its port given back, and the result is non-zero.
int CRealPlaySession::SwitchStream(uint32_t /*widget*/, uint32_t hwnd)
{
    CDeviceSdkLib* adapter = Adapter();
    if (!adapter)
        return -1;
    // The old stream ends before its channel is closed, so its blocks cannot mix with those of the
    // new one.
    const int32_t old = m_playHandle.exchange(0);
    if (old != 0)
        adapter->Zelk_StopRealPlay(old, m_loginHandle, m_channel);
    CDecodeChannel* ch = DecodeChannel();
    int32_t result = NO_FREE_PORT;
    if (ch) {
        ch->StopPlay(0);
        ch->CloseStream(0);
        // From 0 the first switch goes to 1, and later ones alternate: 0, 1, 2, 1. Stream 0 comes
        // back through Reset.
        m_stream = m_stream == 1 ? 2 : 1;
        if (ch->OpenStream(0, m_adapterKind, true)) {
            if (ch->StartPlay(hwnd)) {
                result = StartRealStream(adapter);
                if (result == 0)
                    return 0;
            }
        }
    }
    // The new stream did not start: the session goes idle.
    if (m_recording && ch) {
        // The file is closed while the channel still exists. Reset would clear m_recording as
        // well, but it neither ends the file nor notes the stop time.
        ch->StopDataRecord(0);
        m_recording = false;
        m_recordStop = static_cast<uint32_t>(Now());
    }
    if (ch) {
        // The failure may have come after OpenStream or StartPlay had succeeded, so both are
        // undone once more.
        ch->StopPlay(0);
        ch->CloseStream(0);
        ch->RemoveAllWindows();
    }
    Reset();
    return result;
}

void CRealPlaySession::AddWindow(uint32_t widget, uint32_t hwnd, int32_t kind)
{
    CDecodeChannel* ch = DecodeChannel();
    if (ch && ch->IsOpened())
        ch->AddWindow(widget, hwnd, kind);
}

// An id of 0 stands for no window: from 0 only adds the new window, and to 0 only removes the old
// one.
void CRealPlaySession::MoveWindow(uint32_t from, uint32_t to)
{
    CDecodeChannel* ch = DecodeChannel();
    if (!ch || from == to)
        return;
    // Both windows are named by their native ids only (the widget of the new one is not known).
    // When both already show this stream nothing moves.
    bool hasFrom = false;
    bool hasTo = false;
    for (const DecodeWindow& w : ch->Windows()) {
        hasFrom = hasFrom || w.hwnd == from;
        hasTo = hasTo || w.hwnd == to;
    }
    if (hasFrom && hasTo)
        return;
    // The new window first: kind 4 moves the picture there, so removing the old window
    // afterwards has no picture to hand on to another window of the stream.
    if (to != 0)
        ch->AddWindow(0, to, WND_CONFIG_PREVIEW);
    if (from != 0)
        ch->RemoveWindow(0, from);
}

int CRealPlaySession::GetWindowCount() const
{
    CDecodeChannel* ch = DecodeChannel();
    return ch ? ch->GetWindowCount() : 0;
}

bool CRealPlaySession::HasWindow(uint32_t hwnd) const
{
    CDecodeChannel* ch = DecodeChannel();
    return ch ? ch->HasWindow(hwnd) : false;
}

// Live blocks that arrive while a replay is on are dropped, so they do not enter the port the
// replay plays on.
int32_t CRealPlaySession::OnRealData(int32_t playHandle, int32_t dataType, uint8_t* buffer, int32_t size, void* user)
{
    CRealPlaySession* s = static_cast<CRealPlaySession*>(user);
    if (!s || s->m_replayMode.load())
        return 0;
    return s->InputStreamData(playHandle, dataType, buffer, size);
}

// Runs on the adapter's thread without a lock, for live and replay data alike. Returns 1 when the
// block was taken or there is no channel to take it, 0 when the channel refused it.
int32_t CRealPlaySession::InputStreamData(int32_t, int32_t dataType, uint8_t* buffer, int32_t size)
{
    CDecodeChannel* ch = DecodeChannel();
    if (!ch)
        return 1;
    // Counted before the block is offered, so a full buffer does not look like a stalled stream.
    // Relaxed order is enough, as the number is only compared with an earlier one.
    m_packetCount.fetch_add(1, std::memory_order_relaxed);
    if (ch->InputData(0, buffer, size, dataType))
        return 1;
    // never lost silently: counted and reported (the first and then every hundredth)
    const int refused = m_refusedBlocks.fetch_add(1, std::memory_order_relaxed) + 1;
    if (refused == 1 || refused % 100 == 0)
        qCDebug(lcDebugOutput, "live port %d refused a block (buffer full): %d so far", ch->Index(), refused);
    return 0;
}

// Compares the block count with that of the previous pass. Returns 1 once when the stream stalls,
// 2 once when it flows again, and 0 while nothing changes. Counts 40, 55, 55, 55, 60 on successive
// passes of a new stream give 0, 0, 0, 1, 2: the first quiet pass is forgiven.
int CRealPlaySession::CheckStream()
{
    const int count = m_packetCount.load(std::memory_order_relaxed);
    if (!m_stalled) {
        if (count != m_lastCount) {
            m_lastCount = count;
            return 0;
        }
        // Spent on the first quiet pass, even if blocks have already arrived before it.
        if (m_justOpened) {
            m_justOpened = false;
            return 0;
        }
        m_stalled = true;
        m_lastCount = count;
        return 1;
    }
    if (count != m_lastCount) {
        m_stalled = false;
        m_lastCount = count;
        return 2;
    }
    m_lastCount = count;
    return 0;
}

// Plays the sound locally; with flag 0 and adapter kind 0 or 15 the device is also asked to send
// audio, and its answer becomes the result. Any other flag leaves the device alone.
bool CRealPlaySession::OpenSound(int32_t flag)
{
    CDecodeChannel* ch = DecodeChannel();
    if (!ch)
        return false;
    const bool r = ch->PlaySound(0);
    CDeviceSdkLib* adapter = Adapter();
    if (r && flag == 0 && (m_adapterKind == 0 || m_adapterKind == kFacAll) && adapter)
        return adapter->ZELK_AudioEnableSend(m_playHandle.load(), 1);
    return r;
}

// Acts on the device's audio sending only. For other adapter kinds nothing is done and the result
// is false.
bool CRealPlaySession::CloseSound()
{
    CDeviceSdkLib* adapter = Adapter();
    if ((m_adapterKind == 0 || m_adapterKind == kFacAll) && adapter)
        return adapter->ZELK_AudioEnableSend(m_playHandle.load(), 0);
    return false;
}

bool CRealPlaySession::SetColor(int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue)
{
    CDecodeChannel* ch = DecodeChannel();
    return ch && ch->IsOpened() ? ch->SetColor(0, brightness, contrast, saturation, hue) : false;
}

bool CRealPlaySession::GetColor(int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue)
{
    CDecodeChannel* ch = DecodeChannel();
    return ch && ch->IsOpened() ? ch->GetColor(0, brightness, contrast, saturation, hue) : false;
}

bool CRealPlaySession::SetVolume(int32_t volume)
{
    CDecodeChannel* ch = DecodeChannel();
    if (!ch)
        return false;
    // Spreads levels 0 to 10 over 16 bits: 5 becomes 32765 and 10 becomes 65530, which still fits.
    // A level above 10 would wrap in the cast.
    return ch->SetVolume(0, static_cast<uint16_t>(volume * 6553));
}

bool CRealPlaySession::GetVolume(int32_t* volume)
{
    CDecodeChannel* ch = DecodeChannel();
    if (!ch)
        return false;
    const uint32_t v = static_cast<uint16_t>(ch->GetVolume(0));
    // SetVolume's step of 6553 is a little short of a tenth of 65535, so the division lands one
    // level low: 5 was stored as 32765, gives 327650 / 65535 = 4, and the next step raises it to 5
    // again.
    const int32_t level = static_cast<int32_t>(v * 10 / 65535);
    if (volume)
        *volume = level < 10 ? level + 1 : level;
    return true;
}

bool CRealPlaySession::RectangleRegion(int32_t, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    CDecodeChannel* ch = DecodeChannel();
    return ch && ch->IsOpened() ? ch->RectangleRegion(x1, y1, x2, y2) : false;
}

bool CRealPlaySession::SetDisplayRegion(uint32_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool on,
                                        int32_t width, int32_t height)
{
    CDecodeChannel* ch = DecodeChannel();
    return ch && ch->IsOpened() ? ch->SetDisplayRegion(window, x1, y1, x2, y2, on, width, height) : false;
}

void CRealPlaySession::NotifyOpen(uint32_t value1, uint32_t value2)
{
    CDecodeChannel* ch = DecodeChannel();
    if (ch && ch->IsOpened())
        ch->NotifyOpen(value1, value2);
}

bool CRealPlaySession::SetPEARule(uint32_t widget, int32_t port, const uint8_t* rule)
{
    CDecodeChannel* ch = DecodeChannel();
    return ch ? ch->SetPEARule(static_cast<int>(widget), port, rule) : false;
}

bool CRealPlaySession::SetAnalysiLine(uint32_t widget, int32_t port, const uint8_t* record)
{
    CDecodeChannel* ch = DecodeChannel();
    return ch ? ch->SetAnalysiLine(static_cast<int>(widget), port, record) : false;
}

bool CRealPlaySession::SetHum(uint32_t widget, int32_t port, const uint8_t* record)
{
    CDecodeChannel* ch = DecodeChannel();
    return ch ? ch->SetHum(static_cast<int>(widget), port, record) : false;
}

// Draw callback of the preview windows: OpenVideo registers it and CloseVideo takes it off with a
// null callback, each when called with WND_CONFIG_PREVIEW.
void CRealPlaySession::DrawNothing(int32_t, void*, void*) {}

// ---------------------------------------------------------------------------------------------
// Local recording and snapshots

bool CRealPlaySession::StartRecord(int32_t format)
{
    // -1 keeps the format of the recording before.
    if (format != -1)
        m_recordFormat = format;
    const LiveSettings settings = m_env && m_env->settings ? m_env->settings() : LiveSettings();
    m_recordFolder = QDir::cleanPath(settings.recordFolder);
    // Read once, so the time in the file name and m_recordStart agree.
    const time_t now = Now();
    if (settings.recordFolder.isEmpty())
        return false;
    QDir().mkpath(m_recordFolder);
    LiveDeviceRef rec(m_env, m_deviceId);
    if (!rec)
        return false;
    CDecodeChannel* ch = DecodeChannel();
    if (!ch)
        return false;
    // RecordExtension gets this by address, so what it leaves here, not the plain format, goes to
    // StartDataRecord.
    int fileType = m_recordFormat;
    const QString ext = livenames::RecordExtension(m_recordFormat, ch->IsH265(0), &fileType);
    const QString name = livenames::RecordFileName(m_recordFolder, rec->DevFac, QString::fromUtf8(rec->DevName),
                                                   m_channel, now, ext);
    // The device's name goes into the file name, so the joined path passes through ConfinedPath;
    // an empty path ends the start before a file is opened.
    const QString path = livenames::ConfinedPath(m_recordFolder, name);
    if (path.isEmpty())
        return false;
    const bool ok = ch->StartDataRecord(0, path.toUtf8().constData(), fileType);
    m_recording = ok;
    // A failed start leaves the name and start time of the previous recording in place.
    if (ok) {
        m_recordName = name;
        m_recordStart = static_cast<uint32_t>(now);
    }
    return ok;
}

// Needs the decode channel, so it has to run before the port is given back; without a channel it
// changes nothing.
void CRealPlaySession::StopRecord()
{
    CDecodeChannel* ch = DecodeChannel();
    if (!ch)
        return;
    m_recording = false;
    m_recordStop = static_cast<uint32_t>(Now());
    ch->StopDataRecord(0);
}

bool CRealPlaySession::CatchPic(const char* path, int32_t pictureType)
{
    CDecodeChannel* ch = DecodeChannel();
    if (!ch || !path || !*path)
        return false;
    return ch->CatchPic(0, path, pictureType);
}

// ---------------------------------------------------------------------------------------------
// Instant replay

int32_t CRealPlaySession::StartInstantReplay(uint32_t widget, uint32_t hwnd, CRealPlayMdl* module)
{
    {
        std::lock_guard<std::mutex> lock(m_replayLock);
        m_module = module;
        m_savedWidget = widget;
        m_savedHwnd = hwnd;
        // Saved before CloseVideo, whose Reset puts m_stream back to 0.
        m_savedStream = m_stream;
    }
    CloseVideo(0, 0, 0);

    CDecodeChannelPool* pool = m_env && m_env->decodePool ? m_env->decodePool() : nullptr;
    int port = -1;
    if (!pool || pool->TakeFreePort(&port) != 0)
        return 0;
    m_port = port;
    int32_t login = 0;
    {
        LiveDeviceRef rec(m_env, m_deviceId);
        if (!rec) {
            GiveBackPort();
            return 0;
        }
        m_adapterKind = rec->DevFac;
        login = rec->LoginHandle;
        m_loginHandle = login;
        m_netMode = rec->NetMode;
    }
    CDeviceSdkLib* adapter = Adapter();
    CDecodeChannel* ch = DecodeChannel();
    if (!adapter || !ch) {
        GiveBackPort();
        return 0;
    }
    ch->AddWindow(widget, hwnd, 0);
    if (!ch->OpenStream(0, m_adapterKind, false)) {
        ch->RemoveAllWindows();
        GiveBackPort();
        return 0;
    }
    if (!ch->StartPlay(hwnd)) {
        ch->CloseStream(0);
        ch->RemoveAllWindows();
        GiveBackPort();
        return 0;
    }
    const LiveSettings settings = m_env && m_env->settings ? m_env->settings() : LiveSettings();
    const uint32_t now = static_cast<uint32_t>(Now());
    // With replayMinutes 5 the span begins 300 seconds before now.
    const uint32_t start = now - static_cast<uint32_t>(settings.replayMinutes * 60);
    // Replay data may arrive before the call returns: the session takes it from now on.
    m_replayMode = 1;
    m_packetCount = 0;
    const int32_t handle = adapter->Zelk_PlaybackByTime(login, m_channel, static_cast<int32_t>(start),
                                                        static_cast<int32_t>(now), &CRealPlaySession::OnReplayPosition,
                                                        &CRealPlaySession::OnReplayData, this,
                                                        static_cast<int32_t>(hwnd), 0);
    if (handle != 0) {
        // Start and end are set together under the lock, so ProgressLoop cannot work with one new
        // and one old value.
        std::lock_guard<std::mutex> lock(m_replayLock);
        m_replayStart = start;
        m_replayEnd = now;
        m_playHandle = handle;
        return handle;
    }
    {
        std::lock_guard<std::mutex> lock(m_replayLock);
        m_replayMode = 0;
    }
    ch->StopPlay(0);
    ch->CloseStream(0);
    ch->RemoveAllWindows();
    GiveBackPort();
    // OpenVideo plays whatever m_stream says, so the saved number goes back first and the window
    // returns to the stream it showed before.
    m_stream = m_savedStream;
    OpenVideo(m_savedWidget, m_savedHwnd, 1, 0);
    return 0;
}

// Ends the playback and leaves the session without a port; going back to live is up to the caller.
// Returns 1 when the playback is stopped, 0 when the adapter refused to stop it.
int CRealPlaySession::EndReplayPlayback()
{
    {
        // ProgressLoop holds this lock through its check and its report, so no position of this
        // replay is reported after the block. With the mode cleared first, late blocks and a late
        // end signal are ignored too.
        std::lock_guard<std::mutex> lock(m_replayLock);
        m_replayMode = 0;
        m_replayStart = 0;
        m_replayEnd = 0;
    }
    CDeviceSdkLib* adapter = Adapter();
    const int32_t handle = m_playHandle.exchange(0);
    // A playback that a refused seek already stopped counts as stopped.
    int r = 1;
    if (adapter && handle != 0)
        r = adapter->Zelk_StopPlayback(handle, 0, 0) ? 1 : 0;
    if (CDecodeChannel* ch = DecodeChannel()) {
        ch->StopPlay(0);
        ch->CloseStream(0);
        ch->RemoveAllWindows();
    }
    GiveBackPort();
    return r;
}

// Ends the replay and reopens live video in the saved window. The result tells about the stop, not
// about the reopening.
int CRealPlaySession::StopInstantReplay()
{
    if (!m_replayMode.load() || !Adapter())
        return 0;
    const int r = EndReplayPlayback();
    m_stream = m_savedStream;
    OpenVideo(m_savedWidget, m_savedHwnd, 1, 0);
    return r;
}

// Ends the replay without reopening live video.
int CRealPlaySession::AbortInstantReplay()
{
    if (!m_replayMode.load())
        return 0;
    return EndReplayPlayback();
}

bool CRealPlaySession::PauseInstantReplay(bool pause)
{
    CDeviceSdkLib* adapter = Adapter();
    const int32_t handle = m_playHandle.load();
    if (handle == 0 || !adapter)
        return false;
    // The device is asked first; if it refuses, local playback stays as it was, so the two do not
    // drift apart.
    if (!adapter->Zelk_PausePlayback(handle, 0, 0, pause ? 1 : 0))
        return false;
    if (CDecodeChannel* ch = DecodeChannel())
        return ch->PlayPause(0, pause);
    return true;
}

// Seeks by stopping the playback and starting another from the wanted point to the same end.
// Returns -1 when the old one is stopped and no new one runs; 0 covers both a finished seek and a
// call that left things as they were.
int CRealPlaySession::SeekInstantReplay(int32_t perMille)
{
    CDeviceSdkLib* adapter = Adapter();
    const int32_t handle = m_playHandle.load();
    if (handle == 0 || !adapter || !m_replayMode.load())
        return 0;
    if (!adapter->Zelk_StopPlayback(handle, 0, 0))
        return 0;
    // Cleared at once, so that after a failure below EndReplayPlayback does not stop the same
    // handle twice.
    m_playHandle = 0;
    LiveDeviceRef rec(m_env, m_deviceId);
    if (!rec)
        return -1;
    uint32_t start, end;
    {
        std::lock_guard<std::mutex> lock(m_replayLock);
        start = m_replayStart;
        end = m_replayEnd;
    }
    const uint32_t p = static_cast<uint32_t>(perMille < 0 ? 0 : (perMille > 1000 ? 1000 : perMille));
    // In a span of 600 seconds, 250 per mille gives start + 150. The product is taken in 64 bits
    // because 1000 times a span above 4294967 seconds would overflow 32.
    const uint32_t from = static_cast<uint32_t>(uint64_t(p) * (end - start) / 1000u) + start;
    const int32_t next = adapter->Zelk_PlaybackByTime(rec->LoginHandle, m_channel, static_cast<int32_t>(from),
                                                      static_cast<int32_t>(end), &CRealPlaySession::OnReplayPosition,
                                                      &CRealPlaySession::OnReplayData, this, 0, 0);
    if (next == 0)
        return -1;  // the replay has ended: the module takes the window back to live
    // m_replayStart keeps its value, so later positions still count from the start of the whole
    // span and not from the seek point.
    m_playHandle = next;
    return 0;
}

// Reads the date and time of the picture being played as six numbers, year first. Returns false
// and leaves t alone when there is no usable time.
bool CRealPlaySession::GetReplayTime(uint32_t* t)
{
    CDecodeChannel* ch = DecodeChannel();
    if (!ch || !ch->IsOpened())
        return false;
    int32_t parts[6] = {0, 0, 0, 0, 0, 0};
    int32_t returned = 0;
    if (!ch->QueryInfo(0, PLAYAPI_QUERY_PLAYTIME, reinterpret_cast<char*>(parts), sizeof parts, &returned))
        return false;
    // A year up to 1970 or a zero month or day is not a real picture time and would turn into a
    // meaningless position.
    if (parts[0] <= 1970 || parts[1] == 0 || parts[2] == 0)
        return false;
    const time_t v = DatePartsToTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    if (t)
        *t = static_cast<uint32_t>(v);
    return true;
}

// Counterpart of OnRealData with the opposite test: blocks pass only while the replay mode is on.
int32_t CRealPlaySession::OnReplayData(int32_t playHandle, int32_t dataType, uint8_t* buffer, int32_t size,
                                       void* user)
{
    CRealPlaySession* s = static_cast<CRealPlaySession*>(user);
    if (!s || !s->m_replayMode.load())
        return 0;
    return s->InputStreamData(playHandle, dataType, buffer, size);
}

// Runs on the adapter's thread and reacts to the end of the span alone. It stops nothing itself
// but reports position -1 to the module.
void CRealPlaySession::OnReplayPosition(int32_t, int32_t, int32_t code, void* user)
{
    CRealPlaySession* s = static_cast<CRealPlaySession*>(user);
    if (!s || code != ZELK_POS_FINISHED || !s->m_replayMode.load())
        return;
    CRealPlayMdl* module;
    {
        // Held just long enough to copy the pointer, so the module is called without the lock.
        std::lock_guard<std::mutex> lock(s->m_replayLock);
        module = s->m_module;
    }
    if (module)
        module->ReportReplayProgress(s->m_deviceId, s->m_channel, -1, 0);
}

// One pass per period, 1000 ms unless the environment sets another. m_progressLock is released
// during the pass, so the destructor can set the stop flag meanwhile and the loop sees it before
// it waits.
void CRealPlaySession::ProgressLoop()
{
    const int period = m_env && m_env->replayProgressMs > 0 ? m_env->replayProgressMs : 1000;
    std::unique_lock<std::mutex> wait(m_progressLock);
    while (!m_progressStop) {
        wait.unlock();
        {
            std::lock_guard<std::mutex> lock(m_replayLock);
            if (m_replayMode.load() && m_replayStart != 0 && m_replayEnd != 0 && m_replayStart < m_replayEnd
                && m_module) {
                uint32_t t = 0;
                // The time must lie strictly inside the span, which keeps the position between 0
                // and 999 and apart from the -1 that means the end. In a span of 600 seconds, 90
                // seconds in gives 150.
                if (GetReplayTime(&t) && m_replayStart < t && t < m_replayEnd) {
                    const int32_t pos = static_cast<int32_t>(uint64_t(t - m_replayStart) * 1000u
                                                             / (m_replayEnd - m_replayStart));
                    // Called with m_replayLock held, so whatever this call reaches must not take
                    // that lock again on this thread.
                    m_module->ReportReplayProgress(m_deviceId, m_channel, pos, t);
                }
            }
        }
        wait.lock();
        m_progressCond.wait_for(wait, std::chrono::milliseconds(period), [this] { return m_progressStop; });
    }
}

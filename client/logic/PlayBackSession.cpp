/*
 * Runs one playback or download of a device channel. A start looks up the device's login and
 * adapter, opens a decode channel when pictures are to be shown, and obtains a handle; from then
 * on the adapter delivers positions to OnProgress and data to OnData, which feeds the decoder. A
 * progress thread works out what the device does not say: a playback's position from the time of
 * the decoded picture, and a download's stall from silence. Both sides report under m_reportLock
 * and share the end flags. Stop ends the thread, then the adapter's work, then the display, and
 * Reset makes the session idle again.
 */
#include "logic/PlayBackSession.h"

#include "logic/DecodeChannel.h"
#include "logic/DecodeChannelPool.h"
#include "logic/DeviceSdkLib.h"
#include "logic/SdkManager.h"
#include "platform/os/TextCodec.h"
#include "store/DeviceRecord.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

namespace {

// The device's login handle and adapter kind, false when the store has no such device.
bool DeviceOf(const PlaybackEnv* env, int32_t id, int32_t* login, int32_t* kind)
{
    CDeviceRecord* rec = env && env->store ? env->store->FindDeviceById(id) : nullptr;
    if (!rec)
        return false;
    *login = rec->LoginHandle;
    *kind = rec->DevFac;
    rec->Release();
    return true;
}

// Holds a value at the nearest limit where a plain cast would change it: 3000000000 becomes
// 2147483647.
int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

}  // namespace

// Listener and environment are borrowed and must outlive the session. Nothing runs until a start
// succeeds.
CPlayBackSession::CPlayBackSession(IPlaybackListener* listener, const PlaybackEnv* env, int32_t deviceId,
                                   int32_t channel)
    : m_listener(listener), m_env(env), m_deviceId(deviceId), m_channel(channel)
{
    std::memset(&m_entry, 0, sizeof m_entry);
}

CPlayBackSession::~CPlayBackSession()
{
    Stop();
    // Destroying a std::thread that is still joinable ends the program, so the thread must be
    // joined by now. After Stop has joined it, this call returns at once.
    StopProgressThread();
}

// Whole seconds, the unit of the stall and quiet limits and of the recordings' times.
int64_t CPlayBackSession::Now() const
{
    return m_env && m_env->clock ? m_env->clock() : static_cast<int64_t>(std::time(nullptr));
}

CDeviceSdkLib* CPlayBackSession::Adapter(int32_t kind) const
{
    CSdkManager* mgr = m_env && m_env->sdkManager ? m_env->sdkManager() : nullptr;
    return mgr ? mgr->GetDeviceSdk(kind) : nullptr;
}

CDecodeChannel* CPlayBackSession::PlaybackChannel(int32_t windowIndex) const
{
    // Windows 0 to 8 map to consecutive decode channels. The -1 that Reset stores gives null here,
    // so pausing or closing the display of an idle session touches no channel.
    if (windowIndex < 0 || windowIndex > 8)
        return nullptr;
    CDecodeChannelPool* pool = m_env && m_env->decodePool ? m_env->decodePool() : nullptr;
    return pool ? pool->GetChannel(kFirstPlaybackChannel + windowIndex) : nullptr;
}

int64_t CPlayBackSession::FileSecond(int32_t start, int32_t end, int32_t permille)
{
    // The record's size is in each maker's own unit (bytes, KB, seconds): its times are not.
    if (permille <= 0 || end <= start)
        return 0;
    // Seconds from the start of the recording: with start 1000, end 4600 and 250 thousandths this
    // is 3600 * 250 / 1000 = 900. The 64-bit widening comes before the subtraction, so neither
    // step overflows.
    return (static_cast<int64_t>(end) - start) * permille / 1000;
}

int64_t CPlayBackSession::TimeAt(int32_t start, int32_t end, int32_t permille)
{
    if (end <= start)
        return start;
    // The same share as a point in time: 1000 to 4600 at 250 thousandths gives 1900. An empty or
    // reversed span gives its start.
    return static_cast<int64_t>(start) + (static_cast<int64_t>(end) - start) * permille / 1000;
}

int64_t CPlayBackSession::RecordBytes(int32_t kind, const KX_Record_File_Info& record)
{
    // 0 stands for a size not known. WrittenWhole then refuses, so a download of this kind that
    // goes quiet is reported as stalled and not as done.
    if (kind == 5)
        return 0;
    // Turned into bytes to compare with the size of the file on disk: 2048 becomes 2097152.
    return RecordFileSize(record) * 1024;
}

// Forgets the run but closes nothing: adapter handle and decode channel must be closed before, as
// their handle and window index are lost here. The local path, the request id and the counters of
// CheckStall are kept.
void CPlayBackSession::Reset()
{
    m_mode = 0;
    m_handle = 0;
    m_download = false;
    m_stopDownload = true;
    m_windowIndex = -1;
    m_paused = false;
    m_total = 0;
    m_current = 0;
    m_deviceKind = 2;
    m_byTime = false;
    m_lastValue = 0;
    m_lastReport = 0;
    m_spanStart = 0;
    m_spanEnd = 0;
    m_lastData = 0;
    m_endReported = false;
    m_spanEndReported = false;
    m_showPicture = false;
    m_decode = nullptr;
}

bool CPlayBackSession::SetLocalPath(const QString& path)
{
    m_localPath = path;
    return true;
}

void CPlayBackSession::Report(int32_t event, int32_t value)
{
    if (m_listener)
        m_listener->OnPlaybackEvent(event, this, value);
}

void CPlayBackSession::CloseDisplay()
{
    // The window index finds the channel, so this must run before Reset. m_decode is cleared
    // before the channel closes, so that data arriving from then on is dropped by OnData.
    CDecodeChannel* ch = PlaybackChannel(m_windowIndex.load());
    m_decode = nullptr;
    if (ch) {
        ch->StopPlay(0);
        ch->CloseStream(0);
    }
}

// Returns the adapter's handle, 0 when the start fails and -1 when the device is unknown. The
// position, in thousandths of the recording, matters to a playback only; a download takes the
// whole recording.
int32_t CPlayBackSession::StartFile(bool download, const Series_Play_Info_t& request, bool byTime, int32_t position)
{
    m_download = download;
    m_mode = kPlayFile;
    int32_t login = 0;
    int32_t kind = 0;
    if (!DeviceOf(m_env, request.DeviceId, &login, &kind))
        return -1;
    m_requestId = request.RequestId;
    m_deviceKind = kind;
    m_loginHandle = login;
    m_byTime = byTime;
    CDeviceSdkLib* adapter = Adapter(kind);
    if (!adapter || request.CurrentIndex < 0 || request.CurrentIndex >= static_cast<int32_t>(request.Entries.size())) {
        Reset();
        return 0;
    }
    // Copied because the adapter is given a pointer to it and later seeks compute from its times,
    // when the request may be gone.
    m_entry = request.Entries[static_cast<size_t>(request.CurrentIndex)];
    const int32_t stream = m_env && m_env->queryStore && m_env->queryStore() ? m_env->queryStore()->GetStreamType() : 0;
    m_endReported = false;
    m_spanEndReported = false;
    // The silence is counted from here, so a device that never sends anything is noticed too. The
    // value 0 is kept for data that has ended.
    m_lastData = Now();
    {
        std::lock_guard<std::mutex> lock(m_reportLock);
        // Set under the lock because the progress thread reads both in WrittenWhole. The path is a
        // copy, so a later SetLocalPath does not change which file is checked.
        m_writtenPath = download ? m_localPath : QString();
        m_expectedBytes = download && !byTime ? RecordBytes(kind, m_entry) : 0;
    }

    if (download) {
        m_mode = kDownloadFile;
        int32_t handle = 0;
        if (!byTime) {
            m_stopDownload = true;
            // Held in a variable because constData points into it and must stay valid during the
            // call.
            const QByteArray local = OsToLocal8Bit(m_localPath);
            handle = adapter->Zelk_DownLoadByRecordFile(login, request.Channel, &m_entry, local.constData(),
                                                        &CPlayBackSession::OnProgress, this);
        } else {
            // A playback handle: it is stopped as a playback.
            m_stopDownload = false;
            handle = adapter->Zelk_PlaybackByTime(login, request.Channel, m_entry.StartTime, m_entry.EndTime,
                                                  &CPlayBackSession::OnProgress, &CPlayBackSession::OnData, this, 0,
                                                  stream);
        }
        if (handle == 0) {
            Reset();
            return 0;
        }
        m_spanStart = m_entry.StartTime;
        m_spanEnd = m_entry.EndTime;
        m_handle = handle;
        StartProgressThread();
        return handle;
    }

    // The display is made ready before the device is asked to send. Each failure on the way undoes
    // what has been opened so far, then resets.
    CDecodeChannel* ch = PlaybackChannel(request.WindowIndex);
    if (!ch) {
        Reset();
        return 0;
    }
    if (!ch->OpenStream(0, kind, false)) {
        Reset();
        return 0;
    }
    if (!ch->StartPlay(static_cast<uint32_t>(request.Hwnd))) {
        ch->CloseStream(0);
        Reset();
        return 0;
    }
    m_windowIndex = request.WindowIndex;
    m_decode = ch;  // data may arrive before the adapter's call returns
    int32_t handle = 0;
    if (!byTime) {
        handle = adapter->Zelk_PlaybackByRecordFile(login, request.Channel, &m_entry, &CPlayBackSession::OnProgress,
                                                    &CPlayBackSession::OnData, this);
        if (handle != 0) {
            const int64_t second = FileSecond(m_entry.StartTime, m_entry.EndTime, position);
            // A playback by file begins at its start and is then moved by an offset in seconds,
            // with -1 in the place of the time; a playback by time takes a time and -1 for the
            // offset. If the move fails the whole start fails, so playback and display are closed
            // again.
            if (!adapter->Zelk_SeekPlayBack(handle, -1, ClampToInt32(second), 0, 0)) {
                adapter->Zelk_StopPlayback(handle, 0, 0);
                CloseDisplay();
                Reset();
                return 0;
            }
        }
    } else {
        // A playback by time can begin at the wanted point and needs no seek: half of 1000 to 4600
        // starts at 2800.
        const int64_t from = TimeAt(m_entry.StartTime, m_entry.EndTime, position);
        handle = adapter->Zelk_PlaybackByTime(login, request.Channel, ClampToInt32(from), m_entry.EndTime,
                                              &CPlayBackSession::OnProgress, &CPlayBackSession::OnData, this,
                                              static_cast<int32_t>(request.Hwnd), stream);
    }
    if (handle == 0) {
        CloseDisplay();
        Reset();
        return 0;
    }
    // The span is stored before the handle, and the thread starts after both: a nonzero handle is
    // what ProgressPass and CheckStall take for a running session.
    m_spanStart = m_entry.StartTime;
    m_spanEnd = m_entry.EndTime;
    m_handle = handle;
    StartProgressThread();
    return handle;
}

// Playback begins at PlayFrom, which may lie inside the span, while the end is judged by the span
// itself. A download ignores PlayFrom and takes the whole span. The results are those of
// StartFile.
int32_t CPlayBackSession::StartTime(bool download, const Time_Play_Info_t& request)
{
    m_download = download;
    m_mode = download ? kDownloadTime : kPlayTime;
    int32_t login = 0;
    int32_t kind = 0;
    if (!DeviceOf(m_env, request.DeviceId, &login, &kind))
        return -1;
    m_requestId = request.RequestId;
    m_deviceKind = kind;
    m_loginHandle = login;
    CDeviceSdkLib* adapter = Adapter(kind);
    if (!adapter) {
        Reset();
        return 0;
    }
    // A time request has no file record, so the one left by an earlier run is cleared.
    std::memset(&m_entry, 0, sizeof m_entry);
    const int32_t stream = m_env && m_env->queryStore && m_env->queryStore() ? m_env->queryStore()->GetStreamType() : 0;
    m_endReported = false;
    m_spanEndReported = false;
    m_lastData = Now();
    {
        // A span has no size to reach.
        std::lock_guard<std::mutex> lock(m_reportLock);
        m_writtenPath = download ? m_localPath : QString();
        m_expectedBytes = 0;
    }
    int32_t handle = 0;
    if (download) {
        m_stopDownload = true;
        const QByteArray local = OsToLocal8Bit(m_localPath);
        const int32_t format = m_env && m_env->recordFormat ? m_env->recordFormat() : 0;
        handle = adapter->ZELK_DownLoadByTime(login, request.Channel, request.SpanStart, request.SpanEnd, 0,
                                              local.constData(), 0, &CPlayBackSession::OnProgress, this, format);
    } else {
        CDecodeChannel* ch = PlaybackChannel(request.WindowIndex);
        if (!ch || !ch->OpenStream(0, kind, false)) {
            Reset();
            return 0;
        }
        if (!ch->StartPlay(static_cast<uint32_t>(request.Hwnd))) {
            ch->CloseStream(0);
            Reset();
            return 0;
        }
        // Index and channel are set before the adapter call: early data needs the channel, and
        // CloseDisplay needs the index if the call fails.
        m_windowIndex = request.WindowIndex;
        m_decode = ch;
        handle = adapter->Zelk_PlaybackByTime(login, request.Channel, request.PlayFrom, request.SpanEnd,
                                              &CPlayBackSession::OnProgress, &CPlayBackSession::OnData, this,
                                              static_cast<int32_t>(request.Hwnd), stream);
        if (handle == 0)
            CloseDisplay();
    }
    if (handle == 0) {
        Reset();
        return 0;
    }
    m_spanStart = request.SpanStart;
    m_spanEnd = request.SpanEnd;
    m_handle = handle;
    StartProgressThread();
    return handle;
}

bool CPlayBackSession::SeekFile(int32_t position, const Series_Play_Info_t& request, bool restart)
{
    if (m_handle.load() == 0)
        return false;
    if (restart) {
        // Read before Stop, whose Reset clears it; otherwise the new start would always be a
        // playback by file.
        const bool byTime = m_byTime.load();
        Stop();
        return StartFile(false, request, byTime, position) > 0;
    }
    CDeviceSdkLib* adapter = Adapter(m_deviceKind.load());
    if (!adapter)
        return false;
    // After a move the end can be reached again, so it must be reportable again.
    m_endReported = false;
    // A file played as the time span it covers is a playback by time: it moves to a time.
    if (m_byTime.load()) {
        const int64_t at = TimeAt(m_entry.StartTime, m_entry.EndTime, position);
        return adapter->Zelk_SeekPlayBack(m_handle.load(), ClampToInt32(at), -1, 0, 0);
    }
    const int64_t second = FileSecond(m_entry.StartTime, m_entry.EndTime, position);
    return adapter->Zelk_SeekPlayBack(m_handle.load(), -1, ClampToInt32(second), 0, 0);
}

bool CPlayBackSession::SeekTime(const Time_Play_Info_t& request, bool restart)
{
    if (m_handle.load() == 0)
        return false;
    if (restart) {
        Stop();
        return StartTime(false, request) > 0;
    }
    CDeviceSdkLib* adapter = Adapter(m_deviceKind.load());
    if (!adapter)
        return false;
    // ProgressPass stays silent for a time playback once the span's end was reported. Clearing
    // both flags lets positions flow again after a move back.
    m_endReported = false;
    m_spanEndReported = false;
    return adapter->Zelk_SeekPlayBack(m_handle.load(), request.PlayFrom, -1, 0, 0);
}

bool CPlayBackSession::TogglePause()
{
    const int32_t handle = m_handle.load();
    CDeviceSdkLib* adapter = handle ? Adapter(m_deviceKind.load()) : nullptr;
    if (!adapter)
        return false;
    const bool pause = !m_paused.load();
    // The device is asked first. If it refuses, neither the flag nor the decoder changes, so the
    // two stay in step.
    if (!adapter->Zelk_PausePlayback(handle, 0, 0, pause ? 1 : 0))
        return false;
    // The flag also keeps the watchdog from taking the silence for a stall, and the progress
    // thread from reporting positions.
    m_paused = pause;
    if (!m_download.load()) {
        if (CDecodeChannel* ch = PlaybackChannel(m_windowIndex.load()))
            ch->PlayPause(0, pause);
    }
    return true;
}

bool CPlayBackSession::Control(int32_t code, int32_t value)
{
    const int32_t handle = m_handle.load();
    CDeviceSdkLib* adapter = handle ? Adapter(m_deviceKind.load()) : nullptr;
    return adapter ? adapter->Zelk_PlaybackControl(handle, code, value, 0, 0) : false;
}

// Can be called at any time, also twice: without a handle it just joins the thread and resets. It
// must not run on the progress thread, which cannot join itself.
bool CPlayBackSession::Stop()
{
    const int32_t handle = m_handle.load();
    CDeviceSdkLib* adapter = handle ? Adapter(m_deviceKind.load()) : nullptr;
    if (handle && adapter) {
        // Joined first, so no pass reports or queries the decoder while the rest is being closed.
        StopProgressThread();
        if (m_download.load()) {
            if (m_stopDownload.load())
                adapter->Zelk_StopDownLoad(handle, 0, 0);
            else
                adapter->Zelk_StopPlayback(handle, 0, 0);
            // A finished picture download is shown from where it was saved.
            if (m_showPicture.load() && m_lastValue.load() == kFinished && !m_localPath.isEmpty()
                && !QImageReader::imageFormat(m_localPath).isEmpty() && m_env && m_env->openPicture)
                m_env->openPicture(m_localPath);
        } else {
            // The source is stopped before the display, so the device is no longer asked to send
            // when the decode channel closes.
            adapter->Zelk_StopPlayback(handle, 0, 0);
            CloseDisplay();
        }
    } else {
        StopProgressThread();
    }
    // Comes last because the branches above still read the flags it clears.
    Reset();
    return true;
}

// Returns 1 when a stall begins, 2 when data is back and 0 when nothing changed. With 40 seen
// last, counters of 40, 40 and 41 in the next rounds give 1, 0 and 2, so each change is told once.
int CPlayBackSession::CheckStall()
{
    const uint64_t counter = m_dataCounter.load();
    int result = 0;
    if (m_stalled && counter != m_lastSeenCounter) {
        m_stalled = false;
        result = 2;
    } else if (!m_stalled && counter == m_lastSeenCounter && !m_paused.load() && m_handle.load() != 0) {
        // An idle or paused session receives nothing on purpose.
        m_stalled = true;
        result = 1;
    }
    m_lastSeenCounter = counter;
    return result;
}

// The position is a share of the total, except that -1 marks the end and -2 a full disk. It runs
// on an adapter thread.
void CPlayBackSession::OnProgress(int32_t, int32_t total, int32_t current, void* user)
{
    CPlayBackSession* s = static_cast<CPlayBackSession*>(user);
    if (!s)
        return;
    // A download by file sends no data through the session: its progress is its flow. Some
    // adapters repeat an unchanged position many times a second; only a move is progress.
    if (!s->m_download.load() || current != s->m_current.load() || total != s->m_total.load())
        s->m_lastData = s->Now();
    // Counted even when the position repeats, unlike the time above. The watchdog sees a device
    // that still calls, while the download's own stall time keeps running.
    ++s->m_dataCounter;
    if (s->m_download.load() && (current == -1 || current == -2)) {
        // The device's end of a download is its end only when the data reached the size: one
        // that stopped short, or could not be written, failed. A picture comes whole or not at
        // all, and its end is all the device says of it.
        const int32_t reached = s->m_current.load();
        // A total of 0 or below says nothing of the size: never read it as whole.
        const bool whole = current == -1 && ((total > 0 && reached >= total) || s->m_showPicture.load());
        // m_current still holds the position before the end mark. With a total of 500, a last
        // position of 500 is whole, while 480 is a failure that ended short.
        if (!whole) {
            s->m_total = total;
            // 0 switches off the stall test in ProgressPass, so the same failure is not followed
            // by a stall report.
            s->m_lastData = 0;
            std::lock_guard<std::mutex> lock(s->m_reportLock);
            if (!s->m_endReported.exchange(true))
                s->Report(kEventStalled, current == -2 ? kFailDiskFull : kFailEndedShort);
            return;
        }
    }
    s->m_total = total;
    s->m_current = current;
    int32_t value;
    if (current == -1) {
        value = kFinished;
        // The end mark is not a position: the total takes its place, so that later sums see a
        // complete run.
        s->m_current = total;
        s->m_lastData = 0;
    } else {
        // Thousandths of the total, multiplied in 64 bits: 3000000 of 4000000 passes through
        // 3000000000, too large for 32 bits, and gives 750. An unknown total gives 0.
        value = total > 0 ? static_cast<int32_t>(static_cast<int64_t>(current) * 1000 / total) : 0;
    }
    std::lock_guard<std::mutex> lock(s->m_reportLock);
    if (value == kFinished) {
        // Stored even when the end was reported before, because Stop reads it to decide whether a
        // finished picture is shown. A download last reported at 980 sends 1000 and then the end.
        const int32_t last = s->m_lastValue.exchange(value);
        // The end is reported once, whoever sees it first. A download the device completed
        // reached its whole size: the list hears 1000 before the end.
        if (!s->m_endReported.exchange(true)) {
            if (s->m_download.load() && last < 1000)
                s->Report(kEventProgress, 1000);
            s->Report(kEventProgress, value);
        }
        return;
    }
    // Positions of a playback are not reported here: ProgressPass takes them from the picture on
    // screen, which lags behind what the device has sent. Nothing follows a reported end.
    if (s->m_download.load() && !s->m_endReported.load()) {
        s->m_lastValue = value;
        s->Report(kEventProgress, value);
    }
}

int32_t CPlayBackSession::OnData(int32_t, int32_t dataType, uint8_t* buffer, int32_t size, void* user)
{
    CPlayBackSession* s = static_cast<CPlayBackSession*>(user);
    if (!s)
        return 0;
    // Noted before the decoder is looked at, so data counts as flow even when it is dropped. A
    // download's data is never decoded.
    s->m_lastData = s->Now();
    ++s->m_dataCounter;
    CDecodeChannel* ch = s->m_decode.load();
    if (s->m_download.load() || !ch || !ch->IsOpened())
        return 0;
    return ch->InputData(0, buffer, size, dataType) ? 1 : 0;
}

void CPlayBackSession::StartProgressThread()
{
    // The old thread must be joined before the member is assigned, as assigning over a joinable
    // std::thread ends the program. It must also come before the flag is cleared, or the old loop
    // could miss its stop.
    StopProgressThread();
    {
        std::lock_guard<std::mutex> lock(m_progressLock);
        m_progressStop = false;
    }
    m_progress = std::thread(&CPlayBackSession::ProgressLoop, this);
}

void CPlayBackSession::StopProgressThread()
{
    {
        std::lock_guard<std::mutex> lock(m_progressLock);
        // Changed under the lock the loop waits with, so the wake cannot be lost between its test
        // and its wait.
        m_progressStop = true;
    }
    m_progressWake.notify_all();
    if (m_progress.joinable())
        m_progress.join();
}

void CPlayBackSession::ProgressLoop()
{
    const int idleMs = m_env && m_env->progressIdleMs > 0 ? m_env->progressIdleMs : 5;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_progressLock);
            if (m_progressStop)
                return;
        }
        // A pass that reported goes round again without waiting. The next one finds less than a
        // second gone and returns false, so this does not spin.
        if (ProgressPass())
            continue;
        std::unique_lock<std::mutex> lock(m_progressLock);
        // A wait and not a sleep, so that a stop ends the loop at once.
        m_progressWake.wait_for(lock, std::chrono::milliseconds(idleMs), [this] { return m_progressStop; });
    }
}

int64_t CPlayBackSession::PlayedTime()
{
    CDecodeChannel* ch = m_decode.load();
    if (!ch || !ch->IsOpened())
        return 0;
    // Filled by the decoder in the order year, month, day, hour, minute, second.
    int32_t parts[6] = {0, 0, 0, 0, 0, 0};
    int32_t returned = 0;
    if (!ch->QueryInfo(0, 1, reinterpret_cast<char*>(parts), static_cast<int32_t>(sizeof parts), &returned))
        return 0;
    // No usable date yet: 0 tells ProgressPass to report nothing this time. A date that does not
    // exist, such as 30 February, ends as 0 below.
    if (parts[0] <= 1970 || parts[1] == 0 || parts[2] == 0)
        return 0;
    const QDateTime t(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5]), Qt::LocalTime);
    return t.isValid() ? t.toSecsSinceEpoch() : 0;
}

bool CPlayBackSession::WrittenWhole() const
{
    // Without a known size or a path nothing can be proved, and the answer is no. The caller holds
    // m_reportLock, under which both values are set.
    if (m_expectedBytes <= 0 || m_writtenPath.isEmpty())
        return false;
    const QFileInfo file(m_writtenPath);
    return file.isFile() && file.size() >= m_expectedBytes;
}

bool CPlayBackSession::ProgressPass()
{
    if (m_handle.load() == 0)
        return false;
    const int64_t now = Now();
    // Limits reports to one a second, however often the loop comes round. Reset leaves 0 here, so
    // the first report of a run is not held back.
    if (now - m_lastReport.load() < 1)
        return false;
    const int64_t lastData = m_lastData.load();
    const int32_t total = m_total.load();
    const int32_t mode = m_mode.load();
    // Held for the rest of the pass, so its test of the end flag and its report cannot mix with
    // those of OnProgress.
    std::lock_guard<std::mutex> lock(m_reportLock);
    if (m_download.load()) {
        if (m_endReported.load())
            return false;
        // A download that never reported anything stalls as well: it has no total yet.
        if (lastData != 0 && now - lastData >= kStallSeconds) {
            // The share is worked out anew because the last reported value can be behind: 95 of
            // 100 gives 950, above the 900 needed.
            const int64_t value = total > 0 ? static_cast<int64_t>(m_current.load()) * 1000 / total : 0;
            // A nearly complete download whose device went quiet is done only when its file
            // holds the recording's size: a share reported is not a share written.
            if ((m_lastValue.load() > 900 || value > 900) && WrittenWhole()) {
                m_lastValue = kFinished;
                if (!m_endReported.exchange(true))
                    Report(kEventProgress, kFinished);
            } else {
                // A stall is not an end: the end flag stays clear, so progress is still reported
                // if the device resumes.
                Report(kEventStalled, kFailStalled);
            }
            m_lastReport = now;
        }
        return false;
    }
    if (m_paused.load())
        return false;
    // The picture time and both ends of the span are needed for a position. Until all are known
    // nothing is reported and the time of the last report does not move.
    const int64_t t = PlayedTime();
    const int64_t start = m_spanStart.load();
    const int64_t end = m_spanEnd.load();
    if (t == 0 || start == 0 || end == 0 || start >= end)
        return false;
    // Data marked as ended counts as quiet for longer than any limit, which lets the end tests
    // below pass.
    const int64_t quiet = lastData == 0 ? INT64_MAX / 2 : now - lastData;
    if (mode == kPlayFile) {
        // Pictures still queued in the decoder trail the device's end: nothing follows the end.
        if (m_endReported.load())
            return false;
        int32_t position;
        if (t <= start)
            position = 0;
        else if (t >= end)
            position = kFinished;
        else
            position = static_cast<int32_t>((t - start) * 1000 / (end - start));
        // The last picture may stop just short of the end: with an end of 4600, a time from 4597
        // on counts as finished once data has been quiet long enough. After a longer silence any
        // position does.
        if ((t + 3 >= end && quiet > kEndQuietSeconds) || quiet > kDataGoneSeconds)
            position = kFinished;
        // The exchange runs for the end alone. OnProgress sets the same flag, so whichever sees
        // the end first reports it.
        if (position == kFinished && m_endReported.exchange(true))
            return false;
        Report(kEventProgress, position);
        m_lastReport = now;
        return true;
    }
    if (mode == kPlayTime) {
        if (m_spanEndReported.load())
            return false;
        // A time playback reports the time itself, not thousandths as a file playback does.
        int64_t position = t;
        if ((t + 3 >= end && quiet > kEndQuietSeconds) || quiet > kDataGoneSeconds)
            position = end;
        // Pictures past the span are held at its end: a time of 4605 with an end of 4600 reports
        // 4600, once, and then the flag silences later passes.
        if (position >= end) {
            position = end;
            if (m_spanEndReported.exchange(true))
                return false;
        }
        Report(kEventProgress, ClampToInt32(position));
        m_lastReport = now;
        return true;
    }
    return false;
}

#include "pages/playback/PlaybackHandle.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/ResultText.h"
#include "logic/DecodeChannel.h"
#include "logic/DecodeChannelPool.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/playback/PlaybackRecords.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

namespace {

CPlaybackHandle* g_pHandle = nullptr;

// Offsets of the playback requests' words.
constexpr int kId = 16;
constexpr int kMode = 20;
constexpr int kDirection = 24;
constexpr int kMinusOne = 28;
constexpr int kFlag = 40;
constexpr int kPos = 44;
constexpr int kWndWord = 48;
constexpr int kPath = 64;

// Download ids whose target file existed before their start: a refusal must not delete it.
std::mutex g_keptLock;
QSet<int> g_keptTargets;

const uint8_t kColours[8][3] = {
    {255, 241, 0}, {51, 163, 220}, {0, 0, 255},  {0, 255, 0},
    {255, 0, 0},   {144, 65, 255}, {0, 255, 255}, {255, 70, 255},
};

int TypeOfLetter(char c)
{
    switch (c) {
    case 'H': return 0;
    case 'A': return 1;
    case 'D': return 2;
    case 'R': return 3;
    case 'M': return 4;
    case 'I': return 5;
    case 'P': case 'V': return 6;
    case 'Y': case 'E': case 'T': return 7;
    default: return -1;
    }
}

int SecondOfDay(const QDateTime& t)
{
    return t.time().msecsSinceStartOfDay() / 1000;
}

struct DeviceFacts
{
    bool found = false;
    int channels = 0;
    int fac = 0;
    bool cloud = false;         // reached by cloud id
    bool cloudOnline = false;
};

DeviceFacts LookDevice(int id)
{
    DeviceFacts f;
    CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(id));
    if (dev) {
        f.found = true;
        f.channels = dev->VideoChannels();
        f.fac = dev->DevFac;
        f.cloud = dev->bIp == 3;
        f.cloudOnline = dev->CloudOnline != 0;
    }
    return f;
}

void PrepareTarget(Inner_Msg_t& m, const QByteArray& path)
{
    std::memcpy(m.Bytes() + kPath, path.constData(), static_cast<size_t>(path.size()));
    m.Bytes()[kPath + path.size()] = 0;
}

}  // namespace

CPlaybackHandle* CPlaybackHandle::GetInstance()
{
    if (!g_pHandle)
        g_pHandle = new CPlaybackHandle();
    return g_pHandle;
}

CPlaybackHandle* CPlaybackHandle::Existing()
{
    return g_pHandle;
}

void CPlaybackHandle::ReleaseInstance()
{
    delete g_pHandle;
    g_pHandle = nullptr;
}

CPlaybackHandle::CPlaybackHandle() : QObject(nullptr)
{
    RegisterPlaybackTypes();
}

int64_t CPlaybackHandle::Now() const
{
    return m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
}

CPlayWndInfo* CPlaybackHandle::WndState(int wnd)
{
    if (wnd < 0 || wnd >= kWindows)
        return nullptr;
    return CAppContext::GetInstance()->GetPlaybackWndState(wnd);
}

uint32_t CPlaybackHandle::NativeWindow(int wnd)
{
    CPlayWndInfo* st = WndState(wnd);
    if (!st)
        return 0;
    if (st->m_hWnd == 0 && st->m_pWidget) {
        QWidget* w = st->m_pWidget;
        w->setAttribute(Qt::WA_DontCreateNativeAncestors);
        CAppContext::GetInstance()->BindPlaybackWnd(w, static_cast<uint32_t>(w->winId()), wnd);
        // A native window made under non-native ancestors starts at its position inside its
        // parent, not inside its native parent (it would cover the window's top left corner);
        // later geometry changes of the picture place it right.
        QWidget* nativeParent = w->nativeParentWidget();
        if (QWindow* handle = w->windowHandle(); handle && nativeParent)
            handle->setPosition(w->mapTo(nativeParent, QPoint(0, 0)));
    }
    return st->m_hWnd;
}

CDecodeChannel* CPlaybackHandle::Channel(int wnd) const
{
    if (wnd < 0 || wnd >= kWindows)
        return nullptr;
    if (m_channelSource)
        return m_channelSource(kFirstChannel + wnd);
    CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance();
    return pool ? pool->GetChannel(kFirstChannel + wnd) : nullptr;
}

void CPlaybackHandle::StopAllSound()
{
    if (m_soundStopper) {
        m_soundStopper();
        return;
    }
    if (CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance())
        pool->StopAllPlayerSound();
}

bool CPlaybackHandle::Send(Inner_Msg_t& msg)
{
    FatherTabWidget* wnd = FatherTabWidget::MainWindow();
    if (!wnd)
        return false;
    wnd->SendLogicMsg(&msg);
    return true;
}

void CPlaybackHandle::ActiveWndSignal(int wnd)
{
    if (wnd == CAppContext::GetInstance()->m_UiState.m_nActivePlaybackWnd)
        emit sig_activeWnd(wnd);
}

// ---- Requests --------------------------------------------------------------------------------

bool CPlaybackHandle::QueryRecord(int queryId, bool)
{
    Inner_Msg_t m = Inner_Msg_t::Make(402, MSG_REQUEST);
    m.SetWord(kId, queryId);
    return Send(m);
}

bool CPlaybackHandle::PlaybackFile(Series_Play_Info_t request)
{
    CPlayWndInfo* st = WndState(request.WindowIndex);
    if (!st || request.CurrentIndex < 0 || request.CurrentIndex >= static_cast<int>(request.Entries.size()))
        return false;
    const DeviceFacts dev = LookDevice(request.DeviceId);
    CloseWndPlayback(request.WindowIndex);
    request.RequestId = CAppContext::GetInstance()->NextSequence();
    request.Wnd = st->m_pWidget;
    request.Hwnd = NativeWindow(request.WindowIndex);
    CRecordQueryStore::GetInstance()->SetFilePlay(request.RequestId, request);
    const KX_Record_File_Info& e = request.Entries[static_cast<size_t>(request.CurrentIndex)];
    st->m_nDevID = request.DeviceId;
    st->m_nChannel = request.Channel;
    st->m_nRangeStart = static_cast<uint32_t>(e.StartTime);
    st->m_nRangeEnd = static_cast<uint32_t>(e.EndTime);
    st->m_nPlaybackReqId = static_cast<uint32_t>(request.RequestId);
    st->m_nPlayState = 2;
    st->m_bPlayFlag1 = false;
    st->m_nPlayMode = 0;
    st->m_bChannelInRange = dev.found && request.Channel < dev.channels;
    Inner_Msg_t m = Inner_Msg_t::Make(403, MSG_REQUEST);
    m.SetWord(kId, request.RequestId);
    m.SetWord(kMode, 0);
    m.SetWord(kFlag, (dev.cloud && !dev.cloudOnline) ? 0 : 1);
    return Send(m);
}

bool CPlaybackHandle::DownloadFile(Series_Play_Info_t request, const QString& path, int* requestId)
{
    const QByteArray target = path.toUtf8();
    if (target.size() > kMaxPathBytes)
        return false;  // refused, never cut: a cut path would write elsewhere
    request.RequestId = CAppContext::GetInstance()->NextSequence();
    if (requestId)
        *requestId = request.RequestId;
    if (QFileInfo::exists(path)) {
        std::lock_guard<std::mutex> lock(g_keptLock);
        g_keptTargets.insert(request.RequestId);
    }
    CRecordQueryStore::GetInstance()->SetFilePlay(request.RequestId, request);
    Inner_Msg_t m = Inner_Msg_t::Make(403, MSG_REQUEST);
    m.SetWord(kId, request.RequestId);
    m.SetWord(kMode, 2);
    PrepareTarget(m, target);
    if (!Send(m)) {
        CRecordQueryStore::GetInstance()->RemoveFilePlay(request.RequestId);
        return false;
    }
    return true;
}

bool CPlaybackHandle::PlaybackByTime(Time_Play_Info_t request)
{
    CPlayWndInfo* st = WndState(request.WindowIndex);
    if (!st)
        return false;
    const DeviceFacts dev = LookDevice(request.DeviceId);
    CloseWndPlayback(request.WindowIndex);
    request.RequestId = CAppContext::GetInstance()->NextSequence();
    request.Wnd = st->m_pWidget;
    request.Hwnd = NativeWindow(request.WindowIndex);
    st->m_nDevID = request.DeviceId;
    st->m_nChannel = request.Channel;
    st->m_nRangeStart = static_cast<uint32_t>(request.SpanStart);
    st->m_nRangeEnd = static_cast<uint32_t>(request.SpanEnd);
    st->m_nPlaybackReqId = static_cast<uint32_t>(request.RequestId);
    st->m_bChannelInRange = dev.found && request.Channel < dev.channels;
    st->m_nPlayState = 2;
    st->m_nPlayMode = 1;
    st->m_bPlayFlag1 = false;
    st->m_bPlayFlag2 = true;
    CRecordQueryStore::GetInstance()->SetTimePlay(request.RequestId, request);
    std::vector<uint32_t> line(kTimeLineEntries, kNoRecord);
    const PlaybackRecords found = PlaybackRecords::FindInStore(request.DeviceId, request.Channel);
    if (!found.Empty())
        BuildTimeLine(line.data(), found, request.SpanStart);
    st->SetTimeMap(line.data());
    Inner_Msg_t m = Inner_Msg_t::Make(403, MSG_REQUEST);
    m.SetWord(kId, request.RequestId);
    m.SetWord(kMode, 1);
    return Send(m);
}

bool CPlaybackHandle::DownloadByTime(Time_Play_Info_t request, const QString& path, int* requestId)
{
    const QByteArray target = path.toUtf8();
    if (target.size() > kMaxPathBytes)
        return false;
    request.RequestId = CAppContext::GetInstance()->NextSequence();
    if (requestId)
        *requestId = request.RequestId;
    if (QFileInfo::exists(path)) {
        std::lock_guard<std::mutex> lock(g_keptLock);
        g_keptTargets.insert(request.RequestId);
    }
    CRecordQueryStore::GetInstance()->SetTimePlay(request.RequestId, request);
    Inner_Msg_t m = Inner_Msg_t::Make(403, MSG_REQUEST);
    m.SetWord(kId, request.RequestId);
    m.SetWord(kMode, 3);
    PrepareTarget(m, target);
    if (!Send(m)) {
        CRecordQueryStore::GetInstance()->RemoveTimePlay(request.RequestId);
        return false;
    }
    return true;
}

bool CPlaybackHandle::StopFilePlayback(int requestId, bool final)
{
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    Series_Play_Info_t req;
    if (!store->FindFilePlay(requestId, &req))
        return false;
    CPlayWndInfo* st = WndState(req.WindowIndex);
    if (!st || static_cast<int>(st->m_nPlaybackReqId) != requestId)
        return false;
    Inner_Msg_t m = Inner_Msg_t::Make(404, MSG_REQUEST);
    m.SetWord(kId, requestId);
    m.SetWord(kMode, 0);
    m.SetWord(kMinusOne, -1);
    m.SetWord(kFlag, final ? 1 : 0);
    m.SetWord(kWndWord, req.WindowIndex);
    Send(m);
    const int next = req.CurrentIndex + 1;
    if (final || next >= static_cast<int>(req.Entries.size())) {
        st->Reset();
        return true;
    }
    req.CurrentIndex = next;
    store->SetFilePlay(requestId, req);
    const KX_Record_File_Info& e = req.Entries[static_cast<size_t>(next)];
    st->m_nSpeed = 1024;
    st->m_nRangeStart = static_cast<uint32_t>(e.StartTime);
    st->m_nRangeEnd = static_cast<uint32_t>(e.EndTime);
    const DeviceFacts dev = LookDevice(req.DeviceId);
    Inner_Msg_t again = Inner_Msg_t::Make(403, MSG_REQUEST);
    again.SetWord(kId, requestId);
    again.SetWord(kMode, 0);
    again.SetWord(kFlag, dev.cloud ? 0 : 1);
    Send(again);
    return true;
}

bool CPlaybackHandle::StopTimePlayback(int requestId)
{
    Time_Play_Info_t req;
    if (!CRecordQueryStore::GetInstance()->FindTimePlay(requestId, &req))
        return false;
    CPlayWndInfo* st = WndState(req.WindowIndex);
    if (!st || static_cast<int>(st->m_nPlaybackReqId) != requestId)
        return false;
    Inner_Msg_t m = Inner_Msg_t::Make(404, MSG_REQUEST);
    m.SetWord(kId, requestId);
    m.SetWord(kMode, 1);
    m.SetWord(kMinusOne, -1);
    m.SetWord(kWndWord, req.WindowIndex);
    Send(m);
    st->Reset();
    return true;
}

bool CPlaybackHandle::StopFileDownload(int requestId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(404, MSG_REQUEST);
    m.SetWord(kId, requestId);
    m.SetWord(kMode, 2);
    return Send(m);
}

bool CPlaybackHandle::StopTimeDownload(int requestId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(404, MSG_REQUEST);
    m.SetWord(kId, requestId);
    m.SetWord(kMode, 3);
    return Send(m);
}

bool CPlaybackHandle::PausePlayback(int wnd)
{
    CPlayWndInfo* st = WndState(wnd);
    if (!st)
        return false;
    if (st->m_nPlayState == 2) {
        const bool resume = st->m_bPlayFlag1;
        st->m_bPlayFlag1 = !resume;
        Inner_Msg_t m = Inner_Msg_t::Make(405, MSG_REQUEST);
        m.SetWord(kId, static_cast<int32_t>(st->m_nPlaybackReqId));
        m.SetWord(kMode, st->m_nPlayMode);
        m.SetWord(kMinusOne, -1);
        m.SetWord(kFlag, resume ? 0 : 1);
        m.SetWord(kWndWord, wnd);
        return Send(m);
    }
    if (st->m_nPlayState == 3) {
        CDecodeChannel* dc = Channel(wnd);
        const bool pause = !st->m_bPlayFlag1;
        if (dc && dc->PlayPause(0, pause)) {
            st->m_bPlayFlag1 = pause;
            return true;
        }
    }
    return false;
}

bool CPlaybackHandle::SeekPlayback(int wnd, int position)
{
    CPlayWndInfo* st = WndState(wnd);
    if (!st)
        return false;
    CDecodeChannel* dc = Channel(wnd);
    if (st->m_nPlayState == 2) {
        st->m_bPlayFlag2 = true;
        st->m_nPosMark = static_cast<int>(Now());
        Inner_Msg_t m = Inner_Msg_t::Make(406, MSG_REQUEST);
        m.SetWord(kId, static_cast<int32_t>(st->m_nPlaybackReqId));
        m.SetWord(kMode, st->m_nPlayMode);
        m.SetWord(kMinusOne, -1);
        m.SetWord(kFlag, 1);
        m.SetWord(kPos, position);
        m.SetWord(kWndWord, wnd);
        Send(m);
        if (dc)
            dc->SetPlayPos(0, -1.0f);
        return true;
    }
    if (st->m_nPlayState == 3 && dc)
        return dc->SetPlayPos(0, static_cast<float>(static_cast<unsigned>(position)) / 1000.0f);
    return false;
}

bool CPlaybackHandle::SeekPlaybackByTime(const Time_Play_Info_t& request)
{
    auto sendSeek = [this](const Time_Play_Info_t& r) {
        Inner_Msg_t m = Inner_Msg_t::Make(406, MSG_REQUEST);
        m.SetWord(kId, r.RequestId);
        m.SetWord(kMode, 1);
        m.SetWord(kMinusOne, -1);
        m.SetWord(kFlag, 1);
        m.SetWord(kWndWord, r.WindowIndex);
        return Send(m);
    };
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    if (!m_bSync) {
        store->SetTimePlay(request.RequestId, request);
        if (CPlayWndInfo* st = WndState(request.WindowIndex))
            st->m_bPlayFlag2 = true;
        sendSeek(request);
        return true;
    }
    bool any = false;
    for (int w = 0; w < kWindows; ++w) {
        CPlayWndInfo* st = WndState(w);
        Time_Play_Info_t r;
        if (!st || st->m_nPlayState != 2
            || !store->FindTimePlay(static_cast<int32_t>(st->m_nPlaybackReqId), &r))
            continue;
        r.PlayFrom = request.PlayFrom;
        store->SetTimePlay(r.RequestId, r);
        st->m_bPlayFlag2 = true;
        any = sendSeek(r) || any;
    }
    return any;
}

static bool SpeedStep(CPlaybackHandle* h, int wnd, bool faster)
{
    CPlayWndInfo* st = CPlaybackHandle::WndState(wnd);
    if (!st || (st->m_nPlayState != 2 && st->m_nPlayState != 3) || st->m_bPlayFlag1)
        return false;
    if ((faster && st->m_nSpeed >= 8192) || (!faster && st->m_nSpeed <= 128))
        return false;
    CDecodeChannel* dc = h->Channel(wnd);
    if (!dc)
        return false;
    const int code = faster ? st->m_nSpeed * 2 : st->m_nSpeed / 2;
    if (st->m_nPlayState == 2) {
        int direction = 1, level = 0;
        switch (code) {
        case 2048: level = 1; break;
        case 4096: level = 2; break;
        case 8192: level = 3; break;
        case 512: direction = 0; level = 1; break;
        case 256: direction = 0; level = 2; break;
        case 128: direction = 0; level = 3; break;
        default: break;
        }
        Inner_Msg_t m = Inner_Msg_t::Make(407, MSG_REQUEST);
        m.SetWord(16, static_cast<int32_t>(st->m_nPlaybackReqId));
        m.SetWord(20, st->m_nPlayMode);
        m.SetWord(24, direction);
        m.SetWord(44, level);
        if (FatherTabWidget* w = FatherTabWidget::MainWindow())
            w->SendLogicMsg(&m);
    }
    if (faster)
        dc->PlayFast(0);
    else
        dc->PlaySlow(0);
    st->m_nSpeed = code;
    return true;
}

bool CPlaybackHandle::PlayFast(int wnd)
{
    return SpeedStep(this, wnd, true);
}

bool CPlaybackHandle::PlaySlow(int wnd)
{
    return SpeedStep(this, wnd, false);
}

bool CPlaybackHandle::SendAudioEnable(int deviceId, int channel, bool on)
{
    Inner_Msg_t m = Inner_Msg_t::Make(408, MSG_REQUEST);
    m.SetWord(16, channel);
    m.SetWord(20, on ? 1 : 0);
    m.SetWord(40, deviceId);
    return Send(m);
}

// ---- Local files and windows -----------------------------------------------------------------

bool CPlaybackHandle::PlayLocalFiles(Series_Play_Info_t request, bool newRequest)
{
    if (newRequest && WndState(request.WindowIndex)) {
        request.RequestId = CAppContext::GetInstance()->NextSequence();
        CRecordQueryStore::GetInstance()->SetFilePlay(request.RequestId, request);
    }
    return StartLocalFile(request, true);
}

bool CPlaybackHandle::StartLocalFile(Series_Play_Info_t request, bool mayWait)
{
    const int wnd = request.WindowIndex;
    CPlayWndInfo* st = WndState(wnd);
    bool started = false;
    if (st) {
        CRecordQueryStore* store = CRecordQueryStore::GetInstance();
        CloseWndPlayback(wnd);
        request.Wnd = st->m_pWidget;
        request.Hwnd = NativeWindow(wnd);
        CDecodeChannel* dc = Channel(wnd);
        if (mayWait && dc && dc->IsOpened()) {
            // The stream of the device playback just stopped is still open: the player would
            // refuse the file now.
            const int token = ++m_nLocalWaitTokens;
            m_nLocalWait[wnd] = token;
            m_nLocalWaitRequest[wnd] = request.RequestId;
            WaitForChannel(request, token, kChannelWaitMs);
            return true;
        }
        if (dc && request.CurrentIndex >= 0 && request.CurrentIndex < static_cast<int>(request.Entries.size())) {
            const KX_Record_File_Info& e = request.Entries[static_cast<size_t>(request.CurrentIndex)];
            char path[sizeof e.FileName + 1] = {};
            std::memcpy(path, e.FileName, sizeof e.FileName);
            if (path[0] && dc->OpenFile(0, path)) {
                store->SetFilePlayHandle(request.RequestId, dc->PlayerFac());
                if (dc->StartPlay(st->m_hWnd)) {
                    dc->SetFileEndCallBack(0, &CPlaybackHandle::FileEndCallBack, this);
                    st->m_bSoundOn = true;
                    st->m_nPlayState = 3;
                    st->m_nPlaybackReqId = static_cast<uint32_t>(request.RequestId);
                    st->m_bPlayFlag1 = false;
                    st->m_bChannelInRange = true;
                    st->m_nRangeStart = static_cast<uint32_t>(e.StartTime);
                    st->m_nRangeEnd = static_cast<uint32_t>(e.EndTime);
                    started = true;
                } else {
                    dc->CloseFile(0);
                }
            }
        }
        if (FatherTabWidget* w = FatherTabWidget::MainWindow()) {
            w->EnableRefreshWnd(wnd, false, 2);
            w->SetToolBtnEnable(true, true);
        }
    }
    ActiveWndSignal(wnd);
    return started;
}

void CPlaybackHandle::WaitForChannel(const Series_Play_Info_t& request, int token, int leftMs)
{
    constexpr int kPollMs = 50;
    QTimer::singleShot(kPollMs, this, [this, request, token, leftMs] {
        const int wnd = request.WindowIndex;
        CPlayWndInfo* st = WndState(wnd);
        if (!st || m_nLocalWait[wnd] != token)
            return;  // the window was started or closed meanwhile
        CDecodeChannel* dc = Channel(wnd);
        if (dc && dc->IsOpened() && leftMs > kPollMs) {
            WaitForChannel(request, token, leftMs - kPollMs);
            return;
        }
        m_nLocalWait[wnd] = 0;
        if (!StartLocalFile(request, false))
            CRecordQueryStore::GetInstance()->RemoveFilePlay(request.RequestId);
    });
}

void CPlaybackHandle::FileEndCallBack(int32_t port, void* user)
{
    auto* self = static_cast<CPlaybackHandle*>(user);
    const int wnd = port - kFirstChannel;
    CPlayWndInfo* st = WndState(wnd);
    if (!self || !st)
        return;
    const int id = static_cast<int>(st->m_nPlaybackReqId);
    QMetaObject::invokeMethod(self, "slot_FileEnd", Qt::QueuedConnection, Q_ARG(int, wnd), Q_ARG(int, id));
}

void CPlaybackHandle::slot_FileEnd(int wnd, int requestId)
{
    CPlayWndInfo* st = WndState(wnd);
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    Series_Play_Info_t req;
    if (!st || st->m_nPlayState != 3 || static_cast<int>(st->m_nPlaybackReqId) != requestId
        || !store->FindFilePlay(requestId, &req))
        return;
    req.CurrentIndex += 1;
    store->SetFilePlay(requestId, req);
    CloseWndPlayback(wnd);
    emit sig_ResetWndBtn(wnd);
    if (req.CurrentIndex < static_cast<int>(req.Entries.size()))
        PlayLocalFiles(req, false);
    else
        store->RemoveFilePlay(requestId);
}

void CPlaybackHandle::CloseWndPlayback(int wnd)
{
    CPlayWndInfo* st = WndState(wnd);
    if (!st)
        return;
    if (m_nLocalWait[wnd] != 0) {
        // A local file still waiting for this window's channel is dropped with its request.
        m_nLocalWait[wnd] = 0;
        CRecordQueryStore::GetInstance()->RemoveFilePlay(m_nLocalWaitRequest[wnd]);
    }
    if (st->m_nPlayState == 2) {
        const int id = static_cast<int>(st->m_nPlaybackReqId);
        if (st->m_nPlayMode == 1)
            StopTimePlayback(id);
        else
            StopFilePlayback(id, true);
        if (st->m_nPlayState != 0)
            st->Reset();  // its request was already gone
    } else if (st->m_nPlayState == 3) {
        if (CDecodeChannel* dc = Channel(wnd)) {
            if (dc->Recording()) {
                dc->StopDataRecord(0);
                dc->SetRecording(0);
            }
            dc->StopPlay(0);
            dc->CloseFile(0);
        }
        st->Reset();
    }
}

void CPlaybackHandle::CloseAllWndPlayback()
{
    for (int w = 0; w < kWindows; ++w)
        CloseWndPlayback(w);
    m_bSync = false;
}

void CPlaybackHandle::PlaybackAllByTime(const Time_Play_Info_List& requests)
{
    for (const Time_Play_Info_t& r : requests)
        PlaybackByTime(r);
    m_bSync = true;
}

bool CPlaybackHandle::SetPlaybackSound(int wnd, bool on)
{
    CPlayWndInfo* st = WndState(wnd);
    if (!st)
        return false;
    CDecodeChannel* dc = Channel(wnd);
    if ((st->m_nPlayState == 2 || st->m_nPlayState == 3) && dc) {
        const int fac = st->m_nPlayState == 2 ? LookDevice(st->m_nDevID).fac : 0;
        if (!on) {
            if (fac == 15)
                SendAudioEnable(st->m_nDevID, st->m_nChannel, false);
            else
                StopAllSound();
            st->m_bSoundOn = false;
            return false;
        }
        if (CAppContext::GetInstance()->m_UiState.m_nTalkDevId != 0)
            return false;
        if (fac == 15) {
            SendAudioEnable(st->m_nDevID, st->m_nChannel, false);
            st->m_bSoundOn = true;
            SendAudioEnable(st->m_nDevID, st->m_nChannel, true);
            return false;
        }
        StopAllSound();
        st->m_bSoundOn = true;
        return dc->PlaySound(0);
    }
    if (st->m_nPlayState == 0 && !on)
        StopAllSound();
    return false;
}

bool CPlaybackHandle::SetVolume(int wnd, int level)
{
    CPlayWndInfo* st = WndState(wnd);
    CDecodeChannel* dc = Channel(wnd);
    if (!st || !dc || (st->m_nPlayState != 2 && st->m_nPlayState != 3))
        return false;
    level = std::clamp(level, 0, 10);
    return dc->SetVolume(0, static_cast<uint16_t>(level * 6553));
}

int CPlaybackHandle::GetVolume(int wnd)
{
    CPlayWndInfo* st = WndState(wnd);
    CDecodeChannel* dc = Channel(wnd);
    if (!st || !dc || (st->m_nPlayState != 2 && st->m_nPlayState != 3))
        return 1;
    const int v = std::clamp(static_cast<int>(dc->GetVolume(0)), 0, 65535);
    const int l = v * 10 / 65535;
    return l < 10 ? l + 1 : 10;
}

bool CPlaybackHandle::CapturePicture(int wnd, const QString& path, int format)
{
    CDecodeChannel* dc = Channel(wnd);
    return dc && dc->CatchPic(0, path.toLocal8Bit().constData(), format);
}

bool CPlaybackHandle::SetClipRecord(int wnd, const QString& path, int format, bool start)
{
    CDecodeChannel* dc = Channel(wnd);
    if (!dc)
        return false;
    if (start) {
        dc->SetRecording(1);
        const bool ok = dc->StartDataRecord(0, path.toLocal8Bit().constData(), format);
        if (!ok)
            dc->SetRecording(0);
        return ok;
    }
    dc->SetRecording(0);
    return dc->StopDataRecord(0);
}

bool CPlaybackHandle::RectangleRegion(int wnd, QPoint from, QPoint to)
{
    CPlayWndInfo* st = WndState(wnd);
    CDecodeChannel* dc = Channel(wnd);
    if (!st || st->m_nPlayState == 0 || !dc || !dc->IsOpened())
        return false;
    return dc->RectangleRegion(from.x(), from.y(), to.x(), to.y());
}

bool CPlaybackHandle::SetDisplayRegion(int wnd, QPoint from, QPoint to, QSize size)
{
    CPlayWndInfo* st = WndState(wnd);
    CDecodeChannel* dc = Channel(wnd);
    if (!st || st->m_nPlayState == 0 || !dc || !dc->IsOpened())
        return false;
    const uint32_t target = dc->PlayerFac() == 3 ? st->m_hWnd : st->m_nWidgetToken;
    return dc->SetDisplayRegion(target, from.x(), from.y(), to.x(), to.y(), from.x() <= to.x(), size.width(),
                                size.height());
}

// ---- Time lines --------------------------------------------------------------------------------

int CPlaybackHandle::GetRecordType(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; name[i] != 0; ++i) {
        if (name[i] == '[' && name[i + 1] != 0 && name[i + 2] == ']')
            return TypeOfLetter(name[i + 1]);
    }
    return -1;
}

uint32_t CPlaybackHandle::RecordColour(int type)
{
    if (type < 0 || type > 7)
        return kNoRecord;
    return 0xFF000000u | (uint32_t(kColours[type][0]) << 16) | (uint32_t(kColours[type][1]) << 8)
           | uint32_t(kColours[type][2]);
}

static void ColourEntry(uint32_t* line, const KX_Record_File_Info& e, int64_t dayStart)
{
    char name[sizeof e.FileName + 1] = {};
    std::memcpy(name, e.FileName, sizeof e.FileName);
    int type = CPlaybackHandle::GetRecordType(name);
    if (type < 0)
        type = e.RecordType;
    if (type < 0 || type > 7)
        return;  // no colour for an unknown type
    const uint32_t colour = CPlaybackHandle::RecordColour(type);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(e.StartTime);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(e.EndTime);
    int s = SecondOfDay(start);
    QDate day = start.date();
    if (dayStart >= 0) {
        day = QDateTime::fromSecsSinceEpoch(dayStart).date();
        if (end.date() < day || start.date() > day)
            return;
        if (start.date() < day)
            s = 0;
    }
    const int e2 = end.date() > day ? 86399 : SecondOfDay(end);
    for (int j = std::max(s, 0); j < e2 && j < CPlaybackHandle::kTimeLineEntries; ++j)
        line[j] = colour;
}

void CPlaybackHandle::BuildTimeLine(uint32_t* timeLine, const PlaybackRecords& result, int64_t dayStart)
{
    if (!timeLine)
        return;
    for (const KX_Record_File_Info& e : result.Entries)
        ColourEntry(timeLine, e, dayStart);
}

void CPlaybackHandle::BuildTimeLine(uint32_t* timeLine, const PlaybackRecords& result)
{
    BuildTimeLine(timeLine, result, -1);
}

// ---- Replies -----------------------------------------------------------------------------------

int CPlaybackHandle::OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    const int result = reply.result;
    const int id = request.Word(kId);
    const int mode = request.Word(kMode);
    CRecordQueryStore* store = CRecordQueryStore::GetInstance();
    FatherTabWidget* main = FatherTabWidget::MainWindow();
    if (request.command == 403) {
        if (mode == 2 || mode == 3) {
            if (result != 0) {
                QByteArray target(request.Text(kPath));
                if (mode == 2)
                    store->RemoveFilePlay(id);
                else
                    store->RemoveTimePlay(id);
                emit sig_DownloadStatus(static_cast<qulonglong>(static_cast<uint32_t>(id)), 4, GetResultText(reply));
                bool kept;
                {
                    std::lock_guard<std::mutex> lock(g_keptLock);
                    kept = g_keptTargets.remove(id);
                }
                if (!kept && !target.isEmpty())
                    QFile::remove(QString::fromUtf8(target));
            } else {
                std::lock_guard<std::mutex> lock(g_keptLock);
                g_keptTargets.remove(id);
                emit sig_DownloadStatus(static_cast<qulonglong>(static_cast<uint32_t>(id)), 1,
                                        TranslateText(QStringLiteral("Playback.Down Loading")));
            }
            return result;
        }
        int wnd = -1;
        if (mode == 1) {
            Time_Play_Info_t req;
            if (!store->FindTimePlay(id, &req))
                return result;
            wnd = req.WindowIndex;
        } else if (mode == 0) {
            Series_Play_Info_t req;
            if (!store->FindFilePlay(id, &req))
                return result;
            wnd = req.WindowIndex;
        } else {
            return result;
        }
        CPlayWndInfo* st = WndState(wnd);
        if (st && mode == 1)
            st->m_bPlayFlag2 = false;
        if (result != 0) {
            if (st && static_cast<int>(st->m_nPlaybackReqId) == id)
                st->Reset();
            if (mode == 1) {
                store->RemoveTimePlay(id);
                if (result == -10 && main)
                    main->ShowTipMessage(TranslateText(QStringLiteral("Tip.Download or open!")), true, 0);
            } else {
                store->RemoveFilePlay(id);
            }
        } else if (main) {
            main->EnableRefreshWnd(wnd, false, 2);
            main->SetToolBtnEnable(true, true);
        }
        ActiveWndSignal(wnd);
        return result;
    }
    if (request.command == 404) {
        const int wnd = request.Word(kWndWord);
        switch (mode) {
        case 0:
            emit sig_ResetWndBtn(wnd);
            if (request.Word(kFlag) != 0)
                store->RemoveFilePlay(id);
            break;
        case 1:
            emit sig_ResetWndBtn(wnd);
            store->RemoveTimePlay(id);
            break;
        case 2: store->RemoveFilePlay(id); break;
        case 3: store->RemoveTimePlay(id); break;
        default: break;
        }
        return result;
    }
    return 0;
}

int CPlaybackHandle::OnLogicMsgNotify(const Inner_Msg_t&)
{
    return 0;
}

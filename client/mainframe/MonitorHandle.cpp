/*
 * Turns page actions on video windows and devices into numbered messages for the logic layer,
 * which Send hands to the main window. A typical method finds the window's record in CAppContext,
 * checks its play state, copies device and channel into message words and sends; the outcome
 * arrives later as a reply or notification. An open on a device without a login is parked in
 * m_pending, and the login request carries the parked id as its context, so the login reply can
 * run OpenVideo again. Closing copies what it needs from the record into the message first and
 * resets the record afterwards. The window records and the channel state in CConfigStore are
 * shared with the reply handlers, so message words and channel keys must agree on both sides.
 */
#include "mainframe/MonitorHandle.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QMetaObject>

#include <cstring>
#include <ctime>
#include <memory>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/ResultText.h"
#include "core/ToolFunction.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/emap/EMapDlg.h"
#include "pages/event/AlarmVideoDlg.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/RecordFileIndex.h"
#include "store/XMLAlarmLink.h"

namespace {

std::atomic<CMonitorHandle*> g_pMonitor{nullptr};
// Empty until SetDiskCheck installs a replacement; CheckDisk falls back to CheckDiskFreeSpace
// while it is empty.
std::function<int(const QString&, uint64_t)> g_diskCheck;

// Word 24 of a device close request: the reply restarts the device instead of logging it out.
constexpr int kCloseDevRestartMark = 24;

// Device 7, channel 2 gives "7:2". The reply handlers build the same text, and a different format
// on either side would make their store lookups miss.
QByteArray ChannelKey(int devId, int channel)
{
    return QStringLiteral("%1:%2").arg(devId).arg(channel).toLatin1();
}

// Counted device reference, released when it leaves scope.
struct DevRef
{
    // An unknown id leaves p null, and operator-> does not check for that, so test the object
    // before using it.
    explicit DevRef(int id) : p(CConfigStore::GetInstance()->FindDeviceById(id)) {}
    ~DevRef()
    {
        if (p)
            p->Release();
    }
    // A copy would release the same counted reference a second time.
    DevRef(const DevRef&) = delete;
    DevRef& operator=(const DevRef&) = delete;
    CDeviceRecord* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    CDeviceRecord* p;
};

int CheckDisk(const QString& folder, uint64_t limit)
{
    return g_diskCheck ? g_diskCheck(folder, limit) : CheckDiskFreeSpace(folder, limit);
}

// Calls fn with each existing live record and its id, page * 1000 + index: window 3 of page 1 gets
// 1003. LiveRecord splits the id the same way. The record is passed by reference, so fn may reset
// it in place.
template <class F>
void ForEachLive(F fn)
{
    CAppContext* ctx = CAppContext::GetInstance();
    for (int page = 0; page < CWindowTable::kLivePages; ++page)
        for (int i = 0; i < CWindowTable::kWndPerPage; ++i)
            if (CPlayWndInfo* info = ctx->GetLiveWndState(page, i))
                fn(*info, page * 1000 + i);
}

// Alarm windows are numbered by plain index. Alarm window 3 and live window 3 therefore share a
// number, and only the window type sent along tells them apart.
template <class F>
void ForEachAlarm(F fn)
{
    CAppContext* ctx = CAppContext::GetInstance();
    for (int i = 0; i < CWindowTable::kAlarmWnds; ++i)
        if (CPlayWndInfo* info = ctx->GetAlarmWndState(i))
            fn(*info, i);
}

}  // namespace

// ---- Life cycle --------------------------------------------------------------------------------

CMonitorHandle* CMonitorHandle::GetInstance()
{
    CMonitorHandle* p = g_pMonitor.load();
    if (!p) {
        p = new CMonitorHandle();
        g_pMonitor.store(p);
    }
    return p;
}

CMonitorHandle* CMonitorHandle::Existing()
{
    return g_pMonitor.load();
}

void CMonitorHandle::ReleaseInstance()
{
    // The pointer is swapped out before the delete, so Existing already returns null while the
    // object goes away. Without an instance this deletes null, which does nothing.
    delete g_pMonitor.exchange(nullptr);
}

void CMonitorHandle::SetDiskCheck(std::function<int(const QString&, uint64_t)> check)
{
    // An empty function brings the built-in check back.
    g_diskCheck = std::move(check);
}

CPlayWndInfo* CMonitorHandle::LiveRecord(int wndId)
{
    // In C++ -1 / 1000 is 0 and -1 % 1000 is -1, so a negative id would ask page 0 for window -1.
    if (wndId < 0)
        return nullptr;
    return CAppContext::GetInstance()->GetLiveWndState(wndId / 1000, wndId % 1000);
}

FatherTabWidget* CMonitorHandle::Hub()
{
    return FatherTabWidget::MainWindow();
}

void CMonitorHandle::Send(Inner_Msg_t& msg)
{
    // Without a main window the message is dropped and the caller is not told. Methods here that
    // return true after sending thus report that the request was made, not that it was carried
    // out.
    if (FatherTabWidget* w = Hub())
        w->SendLogicMsg(&msg);
}

// ---- Parked opens --------------------------------------------------------------------------------

int CMonitorHandle::AddPendingOpen(Inner_Msg_t msg)
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    // Counting starts at 1, so a context of 0 does not name the first parked open.
    const int id = ++m_nextId;
    m_pending[id] = msg;
    return id;
}

int CMonitorHandle::TakePendingOpen(int id, Inner_Msg_t& out)
{
    // Finding and erasing happen under one lock, so a parked open is handed out once. On -1 the
    // caller's out message is left as it was.
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return -1;
    out = it->second;
    m_pending.erase(it);
    return 0;
}

int CMonitorHandle::PendingOpenCount()
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return static_cast<int>(m_pending.size());
}

namespace {
// A newer open or a close of a window cancels what was parked for it.
void DropParkedFor(std::mutex& m, std::map<int, Inner_Msg_t>& pending, int wndId, int wndType)
{
    // Types 2, 4 and 5 number their windows separately; the other types share the live ids.
    // Closing live window 1003 as type 1 also drops a type 3 open parked for 1003, while a type 2
    // open parked under the same number stays.
    const bool live = wndType != 2 && wndType != 4 && wndType != 5;
    std::lock_guard<std::mutex> lock(m);
    for (auto it = pending.begin(); it != pending.end();) {
        // OpenVideo stored the window type in word 24 and the window id in word 48 of the parked
        // message.
        const int kind = it->second.Word(24);
        const bool sameLive = live && kind != 2 && kind != 4 && kind != 5;
        if (it->second.Word(48) == wndId && (sameLive || kind == wndType))
            it = pending.erase(it);
        else
            ++it;
    }
}

bool LiveOpenUnderWay(int devId, int channel)
{
    // A channel without stored play info counts as not under way. OpenVideo sets Answered to 0
    // when it sends a type 1 open, and OnNotifyOpenResult sets it back to 1 whether the open
    // worked or not.
    ChannelPlayInfo play;
    return CConfigStore::GetInstance()->GetChannelPlayInfo(ChannelKey(devId, channel), play) && play.Answered != 1;
}
}  // namespace

// ---- Opening and closing -------------------------------------------------------------------------

void CMonitorHandle::OpenVideo(int devId, int channel, int stream, int wndId, int wndType, int, int, int, int,
                               int autoSwitch)
{
    // Past the early checks there are three ways out: without a login the request is parked and a
    // login asked for; with a login in the state DEVSTATE_LOGGED_IN the record is filled and the
    // open sent; in other states nothing is sent. The unnamed parameters are ignored.
    CPlayWndInfo* info = LiveRecord(wndId);
    if (!info)
        return;
    // Another live open of this channel is under way and its result serves the channel. Asked
    // before anything closes, so the window keeps what it shows or is opening: a second ask for
    // the window's own channel (the page's play-all makes one) would otherwise close the stream
    // just asked for and leave the window empty.
    if (wndType == 1 && LiveOpenUnderWay(devId, channel))
        return;
    // The close message takes its device and channel from the record, so this has to run before
    // the record is overwritten below.
    if (info->m_nPlayState == 1)
        CloseWndVideo(wndId, wndType);
    // CloseWndVideo drops parked opens too, but it ran only if the window was playing. This call
    // covers a window that is still waiting for a login, and it must come before AddPendingOpen or
    // it would drop the new request as well.
    DropParkedFor(m_pendingMutex, m_pending, wndId, wndType);
    if (FatherTabWidget* w = Hub())
        w->SetFunctionParam(wndId, 0);

    DevRef dev(devId);
    if (!dev)
        return;
    CConfigStore* store = CConfigStore::GetInstance();
    const int state = store->GetDeviceState(devId);

    // Built before the login check because the same message is either parked or sent directly. The
    // login reply later reads words 16, 20, 24, 40, 48 and 52 back as OpenVideo's arguments.
    Inner_Msg_t open = Inner_Msg_t::Make(161, MSG_NOTIFY);
    open.SetWord(16, channel);
    open.SetWord(20, stream);
    open.SetWord(24, wndType);
    open.SetUWord(32, info->m_nWidgetToken);
    open.SetUWord(36, info->m_hWnd);
    open.SetWord(40, devId);
    open.SetWord(48, wndId);
    open.SetWord(52, autoSwitch);

    // A device in the connection-lost state gets no login request from here; it falls through to
    // the return below.
    if (dev->LoginHandle == 0 && state != DEVSTATE_CONNECTION_LOST) {
        const int ctxId = AddPendingOpen(open);
        Inner_Msg_t login = Inner_Msg_t::Make(202, MSG_REQUEST);
        login.SetWord(40, devId);
        // Word 16 marks a type 3 open. OnLoginDeviceAck reads it back and leaves a failed login of
        // that sort out of the operation log.
        login.SetWord(16, wndType == 3 ? 1 : 0);
        // The reply handler receives the request again, and its context is the key for
        // TakePendingOpen.
        login.context = ctxId;
        Send(login);
        return;
    }
    // By now the window's former video is closed, so a device that is not ready leaves the window
    // empty.
    if (dev->LoginHandle == 0 || state != DEVSTATE_LOGGED_IN)
        return;

    // The record is filled before the message goes out, because OnNotifyOpenResult compares the
    // result's device and channel with it and closes a stream that no longer matches.
    info->m_nDevID = devId;
    info->m_nChannel = channel;
    info->m_nStream = stream;
    info->m_nOpened = 1;
    info->m_nPlayState = 1;
    info->m_nWndType = wndType;
    // With AudioChannel 4, channel 3 is in range and channel 4 is not.
    info->m_bChannelInRange = channel < dev->AudioChannel;
    info->m_nAutoStream = autoSwitch;
    // Type 1 alone sets the waiting mark, matching the check at the top that holds back type 1
    // alone.
    if (wndType == 1) {
        // waiting for this open's result; the channel's other fields stay
        const QByteArray key = ChannelKey(devId, channel);
        ChannelPlayInfo play;
        store->GetChannelPlayInfo(key, play);
        play.Answered = 0;
        store->SetChannelPlayInfo(key, play);
    }
    Send(open);
}

// Copies everything from the record, so callers send first and reset second. The window id is
// passed separately because live windows use page * 1000 + index and alarm windows a plain index.
// The reply handler reads words 20 and 28 back to find which window to clear.
void CMonitorHandle::SendClose(const CPlayWndInfo& info, int wndId, int stopRecord)
{
    Inner_Msg_t m = Inner_Msg_t::Make(152, MSG_REQUEST);
    m.SetWord(16, info.m_nChannel);
    m.SetWord(20, wndId);
    m.SetWord(24, stopRecord);
    m.SetWord(28, info.m_nWndType);
    m.SetUWord(32, info.m_nWidgetToken);
    // The native id the open gave: the stream knows its windows by that id.
    m.SetUWord(36, info.m_hWnd);
    m.SetWord(40, info.m_nDevID);
    Send(m);
}

void CMonitorHandle::CloseWndVideo(int wndId, int wndType)
{
    CPlayWndInfo* info = LiveRecord(wndId);
    if (!info)
        return;
    // Done whatever the play state is: otherwise a login finishing later would open video in a
    // window that has been closed since.
    DropParkedFor(m_pendingMutex, m_pending, wndId, wndType);
    if (FatherTabWidget* w = Hub())
        w->EnableRefreshWnd(wndId, true, 0);
    // The recording flag has to be read before Reset; it goes out as word 24.
    SendClose(*info, LiveWndId(*info), info->m_bRecord ? 1 : 0);
    info->Reset();
}

void CMonitorHandle::CloseChannelVideo(int devId, int channel)
{
    // Sends one close message for each live or alarm window showing the channel, since several
    // windows can show it at once. Config and map windows are not visited.
    ForEachLive([&](CPlayWndInfo& info, int wndId) {
        if (info.IsChannel(devId, channel)) {
            SendClose(info, wndId, info.m_bRecord ? 1 : 0);
            info.Reset();
        }
    });
    ForEachAlarm([&](CPlayWndInfo& info, int wnd) {
        if (info.IsChannel(devId, channel)) {
            SendClose(info, wnd, info.m_bRecord ? 1 : 0);
            info.Reset();
        }
    });
}

namespace {
// Clears the records without sending a close per window; the caller follows with one message 154
// for the whole device. The result tells the caller whether there was anything to close, and so
// whether it has to wait for that reply or can go straight on.
bool ResetDeviceWindows(int devId)
{
    bool found = false;
    ForEachLive([&](CPlayWndInfo& info, int) {
        if (info.m_nDevID == devId) {
            info.Reset();
            found = true;
        }
    });
    ForEachAlarm([&](CPlayWndInfo& info, int) {
        if (info.m_nDevID == devId) {
            info.Reset();
            found = true;
        }
    });
    return found;
}
}  // namespace

bool CMonitorHandle::CloseDevVideo(int devId, bool logout)
{
    // False means no live or alarm window held the device and nothing was sent, so a caller that
    // wants a logout has to ask for it itself.
    if (!ResetDeviceWindows(devId))
        return false;
    Inner_Msg_t m = Inner_Msg_t::Make(154, MSG_REQUEST);
    m.SetWord(40, devId);
    // With 1 here the reply handler sends the logout, message 206, once the close has succeeded.
    m.SetWord(16, logout ? 1 : 0);
    Send(m);
    return true;
}

void CMonitorHandle::CloseAllVideo()
{
    ForEachLive([&](CPlayWndInfo& info, int wndId) {
        if (info.m_nPlayState == 1) {
            // Passes 1 for word 24 whatever m_bRecord says, unlike the single-window close.
            SendClose(info, wndId, 1);
            info.Reset();
        }
    });
}

void CMonitorHandle::LoginDevice(int devId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(202, MSG_REQUEST);
    m.SetWord(40, devId);
    Send(m);
}

void CMonitorHandle::LoginOutDevice(int devId, int loginHandle, int devFac)
{
    // Works like CloseDevVideo with a logout, but also resets the windows on screen at once and
    // carries the login handle along.
    bool found = false;
    FatherTabWidget* w = Hub();
    ForEachLive([&](CPlayWndInfo& info, int wndId) {
        if (info.m_nDevID == devId) {
            info.Reset();
            found = true;
            if (w)
                w->ResetWnd(wndId, 0);
        }
    });
    ForEachAlarm([&](CPlayWndInfo& info, int wnd) {
        if (info.m_nDevID == devId) {
            info.Reset();
            found = true;
            if (w)
                w->ResetWnd(wnd, 1);
        }
    });
    // With windows found, the sessions are closed first and the reply to 154 sends the 206;
    // without windows the 206 goes out directly. Words 40, 60 and 20 are filled in both cases
    // because the reply handler copies them from this request into its 206.
    Inner_Msg_t m = Inner_Msg_t::Make(found ? 154 : 206, found ? MSG_REQUEST : MSG_NOTIFY);
    m.SetWord(40, devId);
    m.SetWord(60, loginHandle);
    m.SetWord(20, devFac);
    if (found)
        m.SetWord(16, 1);
    Send(m);
}

void CMonitorHandle::LogoutDevice(int devId)
{
    {
        DevRef dev(devId);
        // The order of the tests matters: CloseDevVideo does its work inside the condition. When
        // it returns true, the reply to its 154 brings the logout, so a 206 from here would be a
        // second one.
        if (dev && dev->LoginHandle != 0 && !CloseDevVideo(devId, true)) {
            Inner_Msg_t m = Inner_Msg_t::Make(206, MSG_NOTIFY);
            m.SetWord(40, devId);
            Send(m);
        }
    }
    // Reached even if the device is unknown or not logged in, after the device reference has been
    // released.
    StopTalk(devId);
}

void CMonitorHandle::RestartDevice(int devId)
{
    {
        DevRef dev(devId);
        if (dev && dev->LoginHandle != 0) {
            if (ResetDeviceWindows(devId)) {
                // The close reply restarts the device once its sessions are closed.
                Inner_Msg_t m = Inner_Msg_t::Make(154, MSG_REQUEST);
                m.SetWord(40, devId);
                // Both words are set, but the reply handler tests the restart mark first and then
                // sends 219 in place of the logout.
                m.SetWord(16, 1);
                m.SetWord(kCloseDevRestartMark, 1);
                Send(m);
            } else {
                // No window holds the device, so there is no close to wait for and the restart is
                // asked for at once.
                Inner_Msg_t m = Inner_Msg_t::Make(219, MSG_NOTIFY);
                m.SetWord(40, devId);
                Send(m);
            }
        }
    }
    StopTalk(devId);
}

void CMonitorHandle::NotifyDeviceOffline(int devId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(101, MSG_NOTIFY);
    m.SetWord(40, devId);
    Send(m);
}

// ---- Recording -------------------------------------------------------------------------------------

void CMonitorHandle::StartWndRecord(CPlayWndInfo& info)
{
    Inner_Msg_t m = Inner_Msg_t::Make(157, MSG_REQUEST);
    m.SetWord(40, info.m_nDevID);
    m.SetWord(16, info.m_nChannel);
    m.SetWord(20, CAppContext::GetInstance()->m_Settings.m_nRecord);
    // The window id travels as context so that the reply can update this window's record. The same
    // holds for the stop request.
    m.context = LiveWndId(info);
    Send(m);
}

void CMonitorHandle::StopWndRecord(CPlayWndInfo& info)
{
    Inner_Msg_t m = Inner_Msg_t::Make(158, MSG_REQUEST);
    m.SetWord(40, info.m_nDevID);
    m.SetWord(16, info.m_nChannel);
    m.context = LiveWndId(info);
    Send(m);
}

void CMonitorHandle::StopChannelRecord(int devId, int channel)
{
    Inner_Msg_t m = Inner_Msg_t::Make(158, MSG_REQUEST);
    m.SetWord(40, devId);
    m.SetWord(16, channel);
    Send(m);
}

// Returns 0 when the start was requested, -1 when no folder is set and -2 when the drive is full
// or unreadable.
int CMonitorHandle::StartIfRoom(CPlayWndInfo& info)
{
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    const QString folder = settings.m_strHandleRecordPath;
    if (folder.isEmpty())
        return -1;
    int room = CheckDisk(folder, 1);
    // An unreadable drive gets the same -2 as a full one; cleanup is not tried for it.
    if (room == -1)
        return -2;
    if (room == -2) {
        if (!settings.m_bIsCover)
            return -2;  // a full drive without overwrite is reported, not passed as done
        // Space is measured again after the cleanup call, and nothing but a result of 0 lets the
        // recording start.
        CRecordFileIndex::GetInstance()->StartCleanup(1, true);
        room = CheckDisk(folder, 1);
        if (room != 0)
            return -2;
    }
    StartWndRecord(info);
    return 0;
}

int CMonitorHandle::SwitchWndRecord(int wndId)
{
    CPlayWndInfo* info = LiveRecord(wndId);
    if (!info || info->m_nPlayState != 1)
        return 0;
    // The store's state of the channel decides, not the window's own m_bRecord, so two windows on
    // one channel toggle the same recording. A window that is not playing also returns 0, with
    // nothing sent.
    if (CConfigStore::GetInstance()->IsChannelRecording(ChannelKey(info->m_nDevID, info->m_nChannel))) {
        StopWndRecord(*info);
        return 0;
    }
    return StartIfRoom(*info);
}

int CMonitorHandle::StartAllWndRecord()
{
    CAppContext* ctx = CAppContext::GetInstance();
    // Written as plain loops because the first failure has to leave the method, which a callback
    // of ForEachLive cannot do. Windows started before the failure keep their recording.
    for (int page = 0; page < CWindowTable::kLivePages; ++page) {
        for (int i = 0; i < CWindowTable::kWndPerPage; ++i) {
            CPlayWndInfo* info = ctx->GetLiveWndState(page, i);
            if (!info || info->m_nPlayState != 1)
                continue;
            if (CConfigStore::GetInstance()->IsChannelRecording(ChannelKey(info->m_nDevID, info->m_nChannel)))
                continue;
            const int r = StartIfRoom(*info);
            if (r != 0)
                return r;
        }
    }
    return 0;
}

void CMonitorHandle::StopAllWndRecord()
{
    ForEachLive([&](CPlayWndInfo& info, int) {
        if (info.m_nPlayState == 1
            && CConfigStore::GetInstance()->IsChannelRecording(ChannelKey(info.m_nDevID, info.m_nChannel)))
            StopWndRecord(info);
    });
}

// ---- Snapshot, sound, colour, volume ---------------------------------------------------------------

bool CMonitorHandle::CaptureWnd(int wndId, const char* pathUtf8, int format)
{
    CPlayWndInfo* info = LiveRecord(wndId);
    if (!info || info->m_nOpened == 0 || !pathUtf8)
        return false;
    // The buffer has the size of the message's text field and must hold the terminator too, so a
    // path of exactly TextSize bytes is refused. The local encoding can differ in length, hence
    // the second test on the conversion.
    char local[MsgOff::TextSize];
    // A path that does not fit its field is refused rather than cut to another file's name.
    if (std::strlen(pathUtf8) >= sizeof local || !Utf8ToLocal8Bit(pathUtf8, local, sizeof local))
        return false;
    Inner_Msg_t m = Inner_Msg_t::Make(163, MSG_NOTIFY);
    m.SetWord(40, info->m_nDevID);
    m.SetWord(16, info->m_nChannel);
    m.SetWord(20, 24);
    m.SetWord(24, info->m_nWndType);
    m.SetWord(44, format);
    m.SetText(64, local);
    Send(m);
    return true;
}

bool CMonitorHandle::OpenSound(CPlayWndInfo& info)
{
    Inner_Msg_t m = Inner_Msg_t::Make(164, MSG_NOTIFY);
    m.SetWord(40, info.m_nDevID);
    m.SetWord(16, info.m_nChannel);
    // Passes on the window's audio flag, whereas CloseSound sends a fixed 1 in this word.
    m.SetWord(20, info.m_bAudio ? 1 : 0);
    Send(m);
    return true;
}

bool CMonitorHandle::CloseSound(CPlayWndInfo& info)
{
    Inner_Msg_t m = Inner_Msg_t::Make(165, MSG_NOTIFY);
    m.SetWord(40, info.m_nDevID);
    m.SetWord(16, info.m_nChannel);
    m.SetWord(20, 1);
    Send(m);
    return true;
}

bool CMonitorHandle::SetColor(int brightness, int contrast, int saturation, int hue)
{
    CAppContext* ctx = CAppContext::GetInstance();
    // The page is checked first because it indexes m_nActiveWnd. The colours apply to the active
    // window of the page now shown.
    const int page = ctx->m_UiState.m_nCurLivePage;
    if (page < 0 || page >= CWindowTable::kLivePages)
        return false;
    CPlayWndInfo* info = ctx->GetLiveWndState(page, ctx->m_UiState.m_nActiveWnd[page]);
    if (!info || info->m_nOpened == 0)
        return false;
    Inner_Msg_t m = Inner_Msg_t::Make(166, MSG_NOTIFY);
    m.SetWord(40, info->m_nDevID);
    m.SetWord(16, info->m_nChannel);
    m.SetWord(20, brightness);
    m.SetWord(24, contrast);
    // For this command the context holds the saturation, not a window id as in the recording
    // requests.
    m.context = saturation;
    m.sequence = hue;  // notifications keep their sequence word: the logic reads the hue there
    Send(m);
    return true;
}

bool CMonitorHandle::GetColor(CPlayWndInfo* info)
{
    // Takes a pointer and accepts null. True means the question was sent; the colours are not
    // returned here.
    if (!info || info->m_nOpened == 0)
        return false;
    Inner_Msg_t m = Inner_Msg_t::Make(167, MSG_NOTIFY);
    m.SetWord(40, info->m_nDevID);
    m.SetWord(16, info->m_nChannel);
    Send(m);
    return true;
}

bool CMonitorHandle::SetVolume(CPlayWndInfo& info, int volume)
{
    Inner_Msg_t m = Inner_Msg_t::Make(168, MSG_NOTIFY);
    m.SetWord(40, info.m_nDevID);
    m.SetWord(16, info.m_nChannel);
    m.SetWord(20, volume);
    Send(m);
    return true;
}

bool CMonitorHandle::GetVolume(CPlayWndInfo& info)
{
    Inner_Msg_t m = Inner_Msg_t::Make(169, MSG_NOTIFY);
    m.SetWord(40, info.m_nDevID);
    m.SetWord(16, info.m_nChannel);
    Send(m);
    return true;
}

// ---- PTZ ---------------------------------------------------------------------------------------------

void CMonitorHandle::PtzControl(int page, int code, int stop, int speed)
{
    CAppContext* ctx = CAppContext::GetInstance();
    if (page < 0 || page >= CWindowTable::kLivePages)
        return;
    const int wnd = ctx->m_UiState.m_nActiveWnd[page];
    if (wnd < 0)
        return;
    CPlayWndInfo* info = ctx->GetLiveWndState(page, wnd);
    if (!info || info->m_nPlayState != 1)
        return;
    // Speed 0 stands for the speed stored for this page.
    if (speed == 0)
        speed = ctx->m_UiState.m_nPtzSpeed[page];

    // Word 20 and the command are settled in the switch below. A code it does not handle returns
    // before Send, so the 259 set here does not go out for it.
    Inner_Msg_t m = Inner_Msg_t::Make(259, MSG_REQUEST);
    m.SetWord(40, info->m_nDevID);
    m.SetWord(16, info->m_nChannel);
    // Reads the channel's stored PTZ state for the toggling codes. If there is none, -1 matches
    // none of the states compared below and the toggle takes its second value.
    auto ptzState = [&]() -> int {
        PtzSetting s;
        if (CConfigStore::GetInstance()->GetPtzSetting(ChannelKey(info->m_nDevID, info->m_nChannel), s) != 0)
            return -1;
        return s.Values[0];
    };
    const int* values = ctx->m_UiState.m_nPtzValue;  // preset, preset tour, auxiliary output
    switch (code) {
    case 0: case 1: case 2: case 3: case 32: case 33: case 34: case 35: case 67: case 68:
        m.command = 259;
        m.SetWord(20, code);
        m.SetWord(24, speed);
        m.SetWord(48, stop);
        break;
    case 4: case 5: case 6: case 7: case 8: case 9:
        m.command = 260;
        m.SetWord(20, code);
        m.SetWord(24, speed);
        m.SetWord(48, stop);
        break;
    // Acts when stop is 0 and ignores the call with stop set, so one press does not send the
    // preset twice.
    case 11:
        if (stop != 0)
            return;
        m.command = 261;
        m.SetWord(20, 11);
        m.SetWord(24, values[0]);
        break;
    case 14:
        m.command = 261;
        m.SetWord(20, 14);
        m.SetWord(24, values[1]);
        m.SetWord(48, stop);
        break;
    // The command follows the stop flag, 53 for 0 and 54 otherwise. Code 15 uses the chosen
    // auxiliary output, code 16 the fixed 2: code 16 with stop 1 sends 54 with value 2.
    case 15:
    case 16:
        m.command = 261;
        m.SetWord(20, stop == 0 ? 53 : 54);
        m.SetWord(24, code == 15 ? values[2] : 2);
        break;
    // Codes 40, 44 and 48 are toggles: the stored state picks the code or its counterpart. Code 44
    // sends 45 when the state is 1 and 44 otherwise.
    case 40:
        m.command = 261;
        m.SetWord(20, ptzState() == 4 ? 41 : 40);
        m.SetWord(24, 0);
        break;
    case 44:
        m.command = 261;
        m.SetWord(20, ptzState() == 1 ? 45 : 44);
        m.SetWord(24, 1);
        break;
    case 48:
        m.command = 261;
        m.SetWord(20, ptzState() == 2 ? 49 : 48);
        m.SetWord(24, 1);
        break;
    // Sent as given without looking at the state, so a caller can ask for 45 or 49 directly
    // instead of toggling.
    case 42: case 43: case 45: case 46: case 47: case 49: case 53: case 54:
        m.command = 261;
        m.SetWord(20, code);
        m.SetWord(24, 1);
        break;
    default:
        return;
    }
    Send(m);
}

// ---- Instant replay, talk ------------------------------------------------------------------------------

void CMonitorHandle::StartInstantReplay(int devId, int channel, int wndId)
{
    // The record supplies just the widget token and native id; device and channel come from the
    // arguments and may differ from what the window shows live.
    CPlayWndInfo* info = LiveRecord(wndId);
    if (!info)
        return;
    Inner_Msg_t m = Inner_Msg_t::Make(178, MSG_NOTIFY);
    m.SetWord(40, devId);
    m.SetWord(16, channel);
    m.SetWord(20, 1);
    m.SetUWord(32, info->m_nWidgetToken);
    m.SetUWord(36, info->m_hWnd);
    m.SetWord(48, wndId);
    Send(m);
}

void CMonitorHandle::CloseInstantReplay(int devId, int channel)
{
    Inner_Msg_t m = Inner_Msg_t::Make(179, MSG_NOTIFY);
    m.SetWord(40, devId);
    m.SetWord(16, channel);
    Send(m);
}

void CMonitorHandle::PauseInstantReplay(int devId, int channel, bool pause)
{
    Inner_Msg_t m = Inner_Msg_t::Make(180, MSG_NOTIFY);
    m.SetWord(40, devId);
    m.SetWord(16, channel);
    m.SetWord(20, pause ? 1 : 0);
    Send(m);
}

void CMonitorHandle::SeekInstantReplay(int devId, int channel, int position)
{
    Inner_Msg_t m = Inner_Msg_t::Make(181, MSG_NOTIFY);
    m.SetWord(40, devId);
    m.SetWord(16, channel);
    m.SetWord(20, position);
    Send(m);
}

void CMonitorHandle::StartTalk(int devId, int audioCoding, int talkValue)
{
    Inner_Msg_t m = Inner_Msg_t::Make(352, MSG_REQUEST);
    m.SetWord(40, devId);
    m.SetWord(16, audioCoding);
    m.SetWord(20, talkValue);
    Send(m);
    // Set without waiting for the answer; a failed reply to 352 sets it back to 0.
    CAppContext::GetInstance()->m_UiState.m_nTalkDevId = devId;
}

void CMonitorHandle::StopTalk(int devId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(353, MSG_REQUEST);
    m.SetWord(40, devId);
    Send(m);
    CAppContext::GetInstance()->m_UiState.m_nTalkDevId = 0;
}

// ---- Other ----------------------------------------------------------------------------------------------

void CMonitorHandle::AutoSwitchStream(int wndId)
{
    CPlayWndInfo* info = LiveRecord(wndId);
    if (!info || info->m_nPlayState != 1)
        return;
    CConfigStore* store = CConfigStore::GetInstance();
    const QByteArray key = ChannelKey(info->m_nDevID, info->m_nChannel);
    if (store->IsInstantPlayback(key))
        return;
    const int mode = CAppContext::GetInstance()->m_UiState.m_nLiveShowMode[info->m_nPage];
    // Show modes 1, 2 and 3 want stream 1, the others stream 2.
    const int wanted = (mode == 1 || mode == 2 || mode == 3) ? 1 : 2;
    ChannelPlayInfo play;
    if (!store->GetChannelPlayInfo(key, play))
        return;
    // Goes on only if the channel plays with WindowValue 1, has no earlier switch outstanding and
    // is not already on the wanted stream.
    if (play.Playing != 1 || play.WindowValue != 1 || play.Switched != 1 || play.Stream == wanted)
        return;
    // Stored before sending, so further calls stop at the test above until Switched is 1 again.
    play.Switched = 0;
    store->SetChannelPlayInfo(key, play);
    Inner_Msg_t m = Inner_Msg_t::Make(159, MSG_REQUEST);
    m.SetWord(40, info->m_nDevID);
    m.SetWord(16, info->m_nChannel);
    // The reply handler uses this id to find the record whose stream number it updates.
    m.SetWord(20, LiveWndId(*info));
    m.SetUWord(32, info->m_nWidgetToken);
    m.SetUWord(36, info->m_hWnd);
    Send(m);
}

void CMonitorHandle::MouseClick(int wndId, int mouseType, int upDown, QPoint pos, int cellWidth, int cellHeight)
{
    CPlayWndInfo* info = LiveRecord(wndId);
    // The cell sizes are divisors below, so zero or less must stop here.
    if (!info || info->m_nPlayState != 1 || cellWidth <= 0 || cellHeight <= 0)
        return;
    if (!CConfigStore::GetInstance()->HasTotalChannel(info->m_nDevID, info->m_nChannel))
        return;
    DevRef dev(info->m_nDevID);
    if (!dev || dev->VideoWidth == 0 || dev->VideoHeight == 0)
        return;
    Inner_Msg_t m = Inner_Msg_t::Make(276, MSG_NOTIFY);
    m.SetWord(40, info->m_nDevID);
    // Scales from cell to video coordinates: x 100 in a cell 400 wide on a 1920 wide video gives
    // 1920 * 100 / 400 = 480. The product is formed in 64 bits so it cannot overflow an int, and
    // the division drops the fraction.
    m.SetWord(16, static_cast<int>(static_cast<int64_t>(dev->VideoWidth) * pos.x() / cellWidth));
    m.SetWord(20, static_cast<int>(static_cast<int64_t>(dev->VideoHeight) * pos.y() / cellHeight));
    m.SetWord(24, mouseType);
    m.SetWord(28, upDown);
    Send(m);
}

void CMonitorHandle::ChangeShowWnd(int count)
{
    if (FatherTabWidget* w = Hub())
        w->ChangeShowWnd(count);
}

namespace {
// A free function cannot use the private CMonitorHandle::Send, so it goes to the main window
// itself, with the same silent drop when there is none.
void SendDeviceNotify(int cmd, int devId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(cmd, MSG_NOTIFY);
    m.SetWord(40, devId);
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&m);
}
}  // namespace

void CMonitorHandle::AddAutoLoginDevice(int devId) { SendDeviceNotify(203, devId); }
void CMonitorHandle::RemoveAutoLoginDevice(int devId) { SendDeviceNotify(204, devId); }
void CMonitorHandle::ReloginDevice(int devId) { SendDeviceNotify(205, devId); }

void CMonitorHandle::RefreshCloudDevState(bool flag)
{
    Inner_Msg_t m = Inner_Msg_t::Make(216, MSG_NOTIFY);
    m.SetWord(16, flag ? 1 : 0);
    Send(m);
}

// Replies and notifications of the video facade: window records, channel state, tree icons,
// titles, reopening parked opens, alarm linkage and the local record index.

#include "mainframe/MonitorHandle.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <cstring>
#include <ctime>
#include <memory>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "core/ResultText.h"
#include "mainframe/FatherTabWidget.h"
#include "pages/emap/EMapDlg.h"
#include "pages/event/AlarmVideoDlg.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/RecordFileIndex.h"
#include "store/XMLAlarmLink.h"

namespace {

// Must equal the constant of the same name in MonitorHandle.cpp: RestartDevice writes the mark
// there and the reply to 154 reads it here.
constexpr int kCloseDevRestartMark = 24;

// Gives "7:2" for device 7, channel 2, the same key under which OpenVideo stores the channel's
// play info.
QByteArray ChannelKey(int devId, int channel)
{
    return QStringLiteral("%1:%2").arg(devId).arg(channel).toLatin1();
}

// Cameras get different icon numbers and, for recording, show the state on the device item instead
// of a channel item. A null device counts as no camera.
bool IsCamera(const CDeviceRecord* dev)
{
    return dev && (dev->DevType == 2 || dev->DevType == 3 || dev->DevType == 9);
}

QString DeviceText(const CDeviceRecord* dev)
{
    // Both fields are read with their size as the limit, so a name that fills its field without a
    // terminator is not read past the end. An empty name falls back to the address.
    const int n = static_cast<int>(qstrnlen(dev->DevName, sizeof dev->DevName));
    if (n > 0)
        return QString::fromUtf8(dev->DevName, n);
    return QString::fromUtf8(dev->Adress, static_cast<int>(qstrnlen(dev->Adress, sizeof dev->Adress)));
}

// Holds a counted device reference for one scope. Handlers below open a small block around it
// where they want the reference released before they send messages or emit signals.
struct DevRef
{
    explicit DevRef(int id) : p(CConfigStore::GetInstance()->FindDeviceById(id)) {}
    ~DevRef()
    {
        if (p)
            p->Release();
    }
    DevRef(const DevRef&) = delete;
    DevRef& operator=(const DevRef&) = delete;
    CDeviceRecord* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    CDeviceRecord* p;
};

// Hands fn the id as page * 1000 + index, so window 5 of page 1 comes as 1005, the form in which
// the main window and LiveRecord take live ids.
template <class F>
void ForEachLive(F fn)
{
    CAppContext* ctx = CAppContext::GetInstance();
    for (int page = 0; page < CWindowTable::kLivePages; ++page)
        for (int i = 0; i < CWindowTable::kWndPerPage; ++i)
            if (CPlayWndInfo* info = ctx->GetLiveWndState(page, i))
                fn(*info, page * 1000 + i);
}

// The id given to fn is the plain index, so calls to the main window must add kind 1 to mark an
// alarm window.
template <class F>
void ForEachAlarm(F fn)
{
    CAppContext* ctx = CAppContext::GetInstance();
    for (int i = 0; i < CWindowTable::kAlarmWnds; ++i)
        if (CPlayWndInfo* info = ctx->GetAlarmWndState(i))
            fn(*info, i);
}

void SendMsg(Inner_Msg_t& m)
{
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&m);
}

// Tree icon of a channel that stopped playing.
void ChannelIdle(FatherTabWidget* w, int devId, int channel)
{
    DevRef dev(devId);
    if (!dev || !w)
        return;
    // The idle icon is 0 for a camera and 1 for a channel of another device.
    const bool camera = IsCamera(dev.p);
    w->SetChannelImage(devId, channel, camera ? 0 : 1, camera, false);
}

// Clears every window that shows a channel and puts a text into it.
void ClearChannelWindows(FatherTabWidget* w, int devId, int channel, const QString& text)
{
    // The caller must have checked w for null. The text is set last, after the window and its
    // record have been cleared. An alarm window goes through the same steps with kind 1 in place
    // of 0.
    ForEachLive([&](CPlayWndInfo& info, int wndId) {
        if (!info.IsChannel(devId, channel))
            return;
        w->ResetWnd(wndId, 0);
        w->FreshRtMonitor(wndId);
        info.Reset();
        w->SetWndMessage(wndId, 0, text);
    });
    ForEachAlarm([&](CPlayWndInfo& info, int wnd) {
        if (!info.IsChannel(devId, channel))
            return;
        w->ResetWnd(wnd, 1);
        w->FreshRtMonitor(wnd);
        info.Reset();
        w->SetWndMessage(wnd, 1, text);
    });
}

// A stream was opened on a login of the device that is lost by now: the device is no longer
// logged in, or logged in again on another login (0: the login was not told).
bool OnLostLogin(int devId, int loginHandle)
{
    if (loginHandle == 0)
        return false;
    DevRef dev(devId);
    // A stream opened on login 5 is lost if the device is now logged in as 8, or not logged in at
    // all. An unknown device gives false, so the caller goes on and handles the missing device
    // itself.
    return dev && (CConfigStore::GetInstance()->GetDeviceState(devId) != DEVSTATE_LOGGED_IN
                   || dev->LoginHandle != loginHandle);
}

void FillAddress(KX_Record_File_Info& rec, const CDeviceRecord* dev)
{
    // Copies at most 63 bytes and writes no terminator, so the caller must have zeroed the record
    // before.
    const size_t n = qstrnlen(dev->Adress, sizeof dev->Adress);
    std::memcpy(rec.AdapterData, dev->Adress, n < 63 ? n : 63);
}

// What the operator is told when a talk does not start, by the talk module's result.
QString TalkStartFailureText(int result)
{
    switch (result) {
    case -1: return TranslateText(QStringLiteral("Tip.Talk failed: the device is unknown"));
    case -2: return TranslateText(QStringLiteral("Tip.Talk failed: a talk is already running"));
    default: return TranslateText(QStringLiteral("Tip.Talk failed: the talk could not be started"));
    }
}

}  // namespace

void CMonitorHandle::SetRecordIcons(int devId, int channel, int state)
{
    FatherTabWidget* w = Hub();
    DevRef dev(devId);
    if (!dev || !w)
        return;
    // The callers work out the state: 3 for playing and recording, 2 for playing, 0 for neither. A
    // camera shows it on the device item, and the channel number is then not used.
    if (IsCamera(dev.p))
        w->SetDevImage(devId, state, true);
    else
        w->SetChannelImage(devId, channel, state, false, false);
}

int CMonitorHandle::OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    FatherTabWidget* w = Hub();
    if (!w)
        return 0;
    CAppContext* ctx = CAppContext::GetInstance();
    CConfigStore* store = CConfigStore::GetInstance();
    // Dispatches on the request, not the reply: the request still holds the device, channel and
    // window the page asked for, while the reply mainly adds the result.
    switch (request.command) {
    case 152: {
        const int devId = request.Word(40);
        const int channel = request.Word(16);
        // Words 20 and 28 are the window id and type that SendClose stored. The record itself was
        // reset when the request went out and can no longer tell them.
        const int wndId = request.Word(20);
        const int kind = request.Word(28);
        {
            DevRef dev(devId);
            // An unknown device ends the case here, before the window is reset.
            if (!dev)
                break;
            ChannelPlayInfo play;
            // Another window may still play the channel, so the tree icon goes idle only when the
            // store has no play info for it or says it is not playing.
            if (!store->GetChannelPlayInfo(ChannelKey(devId, channel), play) || play.Playing == 0) {
                const bool camera = IsCamera(dev.p);
                w->SetChannelImage(devId, channel, camera ? 0 : 1, camera, false);
            }
        }
        // The record is fetched just to test that the id exists. Types 4 and 5 are left alone
        // here.
        if (kind == 2) {
            if (ctx->GetAlarmWndState(wndId))
                w->ResetWnd(wndId, 1);
        } else if (kind != 4 && kind != 5) {
            if (LiveRecord(wndId))
                w->ResetWnd(wndId, 0);
        }
        break;
    }
    case 154:
        // A failed close changes no window and triggers neither the restart nor the logout.
        if (reply.result == 0) {
            // The sender reset the device's records before asking, so play state 0 is what is left
            // to go by. This also resets idle windows that did not belong to the device, while a
            // window reopened in the meantime has state 1 and keeps its picture.
            ForEachLive([&](CPlayWndInfo& info, int wndId) {
                if (info.m_nPlayState == 0)
                    w->ResetWnd(wndId, 0);
            });
            // Tested before word 16 because RestartDevice sets both; the other way round a restart
            // would end as a logout.
            if (request.Word(kCloseDevRestartMark) == 1) {
                Inner_Msg_t m = Inner_Msg_t::Make(219, MSG_NOTIFY);
                m.SetWord(40, request.Word(40));
                SendMsg(m);
            } else if (request.Word(16) != 0) {
                Inner_Msg_t m = Inner_Msg_t::Make(206, MSG_NOTIFY);
                m.SetWord(40, request.Word(40));
                // LoginOutDevice put the login handle and word 20 into its request for this
                // moment: they are handed on to the logout unchanged.
                m.SetWord(60, request.Word(60));
                m.SetWord(20, request.Word(20));
                SendMsg(m);
            }
        }
        break;
    case 156: {
        // Words 40 and 44 of this reply are window ids, not a device and a channel. Both must be
        // live windows or nothing is swapped.
        const int a = reply.Word(40);
        const int b = reply.Word(44);
        CPlayWndInfo* ra = LiveRecord(a);
        CPlayWndInfo* rb = LiveRecord(b);
        if (!ra || !rb)
            break;
        CPlayWndInfo temp(-1);
        // Runs before the records are swapped: window a is about to receive what b holds, so b's
        // record decides whether a is reset or shown, and the reverse for b.
        if (rb->m_nOpened == 0)
            w->ResetWnd(a, 0);
        else
            w->EnableRefreshWnd(a, false, 0);
        if (ra->m_nOpened == 0)
            w->ResetWnd(b, 0);
        else
            w->EnableRefreshWnd(b, false, 0);
        // Swaps the two records through a temporary one. From here on ra describes what came from
        // b, which is why the titles below are read after the swap.
        temp.CopyFrom(*rb);
        rb->CopyFrom(*ra);
        ra->CopyFrom(temp);
        // What was in window a is now in b, so the active mark follows it there.
        w->SetActiveWnd(b);
        w->SetWndTitle(a, 0, ra->m_strTitle);
        w->SetWndTitle(b, 0, rb->m_strTitle);
        break;
    }
    case 157:
    case 158: {
        const int devId = request.Word(40);
        const int channel = request.Word(16);
        // The state comes from the store rather than from which command was answered, so a start
        // that failed is shown as not recording.
        const bool recording = store->IsChannelRecording(ChannelKey(devId, channel));
        int state = 0;
        int iconChannel = channel;
        // StartWndRecord and StopWndRecord put the window id into the context. The icon state is 3
        // for playing and recording, 2 for playing without recording and 0 for a window that does
        // not play.
        if (CPlayWndInfo* info = LiveRecord(request.context)) {
            info->m_bRecord = recording;
            state = info->m_nPlayState == 1 ? (recording ? 3 : 2) : 0;
            iconChannel = info->m_nChannel;
        }
        SetRecordIcons(devId, iconChannel, state);
        w->FreshRtMonitor(request.context);
        break;
    }
    case 159: {
        const int devId = request.Word(40);
        const int channel = request.Word(16);
        // A failed stream switch ends the channel's display: each live and alarm window showing it
        // is cleared and given the reason. On success the record takes over the stream number now
        // in the store.
        if (reply.result != 0) {
            ClearChannelWindows(w, devId, channel, GetRealPlayResultText(reply.result));
            ChannelIdle(w, devId, channel);
        } else if (CPlayWndInfo* info = LiveRecord(request.Word(20))) {
            ChannelPlayInfo play;
            if (store->GetChannelPlayInfo(ChannelKey(devId, channel), play))
                info->m_nStream = play.Stream;
        }
        break;
    }
    case 202:
        OnLoginDeviceAck(request, reply);
        break;
    case 352:
        if (reply.result != 0) {
            // StartTalk stored the device id when it sent the request, so a refusal has to take it
            // back.
            ctx->m_UiState.m_nTalkDevId = 0;
            // The operator learns why no talk runs.
            if (FatherTabWidget* hub = Hub())
                hub->ShowTipMessage(TalkStartFailureText(reply.result), true, 0);
        }
        break;
    default:
        break;
    }
    return 0;
}

void CMonitorHandle::OnLoginDeviceAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    FatherTabWidget* w = Hub();
    const int ctxId = request.context;
    const int devId = request.Word(40);
    // OpenVideo sets word 16 to 1 for type 3 opens; LoginDevice does not set it.
    const bool tour = request.Word(16) == 1;
    {
        DevRef dev(devId);
        if (dev && w) {
            const QString prefix = TranslateText(QStringLiteral("Oper.Device"))
                                   + QCoreApplication::translate("CMonitorHandle", "[%1]").arg(DeviceText(dev.p));
            QString text = prefix + TranslateText(QStringLiteral("Tip.Login success"));
            bool write = true;
            const bool camera = IsCamera(dev.p);
            if (reply.result == 0) {
                // The channel items are built first, then the device icon is set, and the login
                // signal goes out last. Alarm outputs are passed for DevFac 3 alone, 0 for the
                // others.
                w->CreateDevChannelItem(dev->TreeItem, devId, dev->LiveChannelCount(),
                                        dev->DevFac == 3 ? dev->AlarmOutputs() : 0, camera);
                w->SetDevImage(devId, 0, camera);
                w->EmitLoginDevice(devId);
            } else if (dev->LoginHandle == 0) {
                text = prefix + TranslateText(QStringLiteral("Tip.Login error"));
                write = !tour;
            }
            if (write) {
                Inner_Msg_t log = Inner_Msg_t::Make(5, MSG_NOTIFY);
                log.SetWord(20, 10);
                log.SetWord(44, static_cast<int32_t>(QDateTime::currentSecsSinceEpoch()));
                log.SetText(64, text.toUtf8().constData());
                w->InsertOperateLog(log);
            }
        }
    }
    // Taken out before the result is looked at, so a failed login does not leave its open behind
    // in the map. A login without a parked open returns here.
    Inner_Msg_t parked;
    if (TakePendingOpen(ctxId, parked) != 0)
        return;
    const int kind = parked.Word(24);
    // Runs the open again with its original arguments; the zeros fill parameters that OpenVideo
    // ignores. All its checks apply afresh, so if the window's device still has no login handle
    // the open can be parked once more. With other results or window types the parked open is
    // dropped.
    if ((reply.result == 0 || reply.result == 1) && parked.command == 161 && (kind == 1 || kind == 3)) {
        OpenVideo(parked.Word(40), parked.Word(16), parked.Word(20), parked.Word(48), kind, 0, 0, 0, 0,
                  parked.Word(52));
    }
}

int CMonitorHandle::OnLogicMsgNotify(const Inner_Msg_t& msg)
{
    // The word layout depends on the command: 3 and 12 carry the channel in word 16, while 6, 7
    // and 8 carry it in word 44. A new handler must read the layout of its own command.
    switch (msg.command) {
    case 1: OnNotifyDevStatus(msg); break;
    case 3: OnNotifyOpenResult(msg); break;
    case 4: OnNotifyAlarmLink(msg); break;
    case 6: OnNotifySessionEnded(msg); break;
    case 7: OnNotifyStall(msg, true); break;
    case 8: OnNotifyStall(msg, false); break;
    case 12: OnNotifyRecordClosed(msg); break;
    case 13: CRecordFileIndex::GetInstance()->StartCleanup(1, false); break;
    case 16: OnNotifySnapshot(msg); break;
    default: return 0;
    }
    return 0;
}

void CMonitorHandle::OnNotifyDevStatus(const Inner_Msg_t& msg)
{
    FatherTabWidget* w = Hub();
    if (!w)
        return;
    const int devId = msg.Word(40);
    const int lostHandle = msg.Word(60);
    // The store's present state decides, not the message, so a report that arrives late does not
    // mark a device offline that has logged in again.
    if (CConfigStore::GetInstance()->GetDeviceState(devId) == DEVSTATE_LOGGED_IN) {
        w->EmitLoginDevice(devId);
    } else {
        int orgId = 0;
        int alarmChannels = 0;
        bool found = false;
        {
            // Copies what is needed and lets the reference go before messages are sent and signals
            // emitted.
            DevRef dev(devId);
            if (dev) {
                found = true;
                orgId = dev->OrgID;
                alarmChannels = dev->AlarmInputs();
            }
        }
        if (found) {
            // A non-zero handle names the login that was lost. It is logged out by handle, the
            // offline notice follows, and the live windows are prepared for reconnecting.
            if (lostHandle != 0) {
                Inner_Msg_t m = Inner_Msg_t::Make(206, MSG_NOTIFY);
                m.SetWord(40, devId);
                m.SetWord(60, lostHandle);
                m.SetWord(20, 16);
                SendMsg(m);
                NotifyDeviceOffline(devId);
                ForEachLive([&](CPlayWndInfo& info, int wndId) {
                    // Type 1 windows alone wait for the device. Their records are not reset,
                    // because the kept device and channel are what the reconnect pass asks for
                    // again.
                    if (info.m_nDevID == devId && info.m_nWndType == 1) {
                        w->EnableRefreshWnd(wndId, true, 0);
                        info.m_bReconnect = true;
                        w->StartReconnectTimer();
                    }
                });
            }
            if (CEMapDlg* emap = w->EMapDlg())
                emap->PostDeviceOffline(devId, alarmChannels);
            w->EmitLogoutDevice(devId, orgId, true);
        }
    }
    // The signal gets a copy, so the caller's const message is not handed out.
    Inner_Msg_t copy = msg;
    w->EmitLogicMsgNotify(copy);
}

void CMonitorHandle::OnNotifyOpenResult(const Inner_Msg_t& msg)
{
    FatherTabWidget* w = Hub();
    if (!w)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    CConfigStore* store = CConfigStore::GetInstance();
    const int devId = msg.Word(40);
    const int channel = msg.Word(16);
    const int result = msg.Word(20);
    const int wndId = msg.Word(28);
    const int kind = msg.Word(44);

    // The window type in word 44 chooses the table in which the id is looked up. For type 5 an id
    // of 1 means the second map window and any other value the first; types other than 2, 4 and 5
    // are live windows.
    CPlayWndInfo* info = nullptr;
    if (kind == 2)
        info = ctx->GetAlarmWndState(wndId);
    else if (kind == 4)
        info = ctx->GetConfigWndState();
    else if (kind == 5)
        info = ctx->GetEmapWndState(wndId == 1 ? 1 : 0);
    else
        info = LiveRecord(wndId);

    const QByteArray key = ChannelKey(devId, channel);
    ChannelPlayInfo play;
    if (store->GetChannelPlayInfo(key, play)) {
        // Marked answered before any early return, even if the window is gone. Left at 0,
        // LiveOpenUnderWay would stay true and OpenVideo would refuse further type 1 opens of this
        // channel.
        play.Answered = 1;
        store->SetChannelPlayInfo(key, play);
    }
    if (!info)
        return;
    // Types 2, 4 and 5 use their plain number, live windows page * 1000 + number, as the main
    // window expects.
    const int recWndId = (kind == 2 || kind == 4 || kind == 5) ? info->m_nWndNo : LiveWndId(*info);
    // The window was closed or given another channel while the open ran. A stream that did open
    // has no window any more and is closed, using the result's device and channel rather than the
    // record's; a failed open needs no close.
    if (!info->IsChannel(devId, channel)) {
        if (result == 0) {
            Inner_Msg_t m = Inner_Msg_t::Make(152, MSG_REQUEST);
            m.SetWord(40, devId);
            m.SetWord(16, channel);
            m.SetWord(20, recWndId);
            m.SetWord(24, 0);
            m.SetWord(28, info->m_nWndType);
            m.SetUWord(32, info->m_nWidgetToken);
            m.SetUWord(36, info->m_hWnd);
            SendMsg(m);
        }
        return;
    }
    if (result != 0) {
        const QString text = GetResultText(msg);
        // For this result the record is reset if another window of the same group holds the same
        // source, and for types 4 and 5 in any case. Otherwise the record keeps its channel; the
        // message is shown either way.
        if (result == -14) {
            bool other = false;
            if (kind == 4 || kind == 5) {
                other = true;
            } else if (kind == 2) {
                ForEachAlarm([&](CPlayWndInfo& o, int) {
                    if (&o != info && o.IsSameSource(*info))
                        other = true;
                });
            } else {
                ForEachLive([&](CPlayWndInfo& o, int) {
                    if (&o != info && o.IsSameSource(*info))
                        other = true;
                });
            }
            if (other)
                info->Reset();
        } else if (!info->m_bReconnect) {
            // A window that is not waiting for its device gives up its channel on a refusal.
            info->Reset();
        } else {
            // A window waiting for its device keeps its channel; the reconnect pass asks again.
            ++info->m_nRefusals;
        }
        // Kinds as for the title: the live pages take only 0, the alarm dialog 1.
        w->SetWndMessage(recWndId, kind == 2 ? 1 : (kind == 4 ? 4 : (kind == 5 ? 5 : 0)), text);
        return;
    }
    const bool live = kind != 2 && kind != 4 && kind != 5;
    // Word 60 is the login handle the stream was opened on. Type 3 windows skip this test and go
    // on as opened.
    if (live && info->m_nWndType == 1 && OnLostLogin(devId, msg.Word(60))) {
        // The stream was opened on a connection that has been lost since (the drop may have been
        // handled before this answer): it shows nothing, so the window waits for the device and
        // is opened again once it is logged in; the drop's close ends the stream.
        info->m_bReconnect = true;
        w->EnableRefreshWnd(recWndId, true, 0);
        w->StartReconnectTimer();
        return;
    }
    QString title;
    {
        DevRef dev(devId);
        if (dev) {
            const bool camera = IsCamera(dev.p);
            w->SetChannelImage(devId, info->m_nChannel, camera ? 2 : 0, camera, false);
            // Joins device and channel name, "Gate" and "Yard" giving "Gate:Yard". Both go into a
            // single arg call, so a name that itself contains %2 is not filled in by mistake.
            title = QStringLiteral("%1:%2").arg(DeviceText(dev.p), store->GetChannelName(devId, channel));
        } else {
            // The device went meanwhile: its channel key stands for the title.
            title = QString::fromLatin1(key);
        }
    }
    // A success ends the waiting state, so the next lost connection starts with a refusal count of
    // 0.
    info->m_bReconnect = false;
    info->m_nRefusals = 0;
    info->m_bReopenLogged = false;
    // The page range is checked before it indexes m_nActiveWnd. The buttons reflect the active
    // window, so other windows of the page do not refresh them.
    if (live && info->m_nPage >= 0 && info->m_nPage < CWindowTable::kLivePages
        && ctx->m_UiState.m_nActiveWnd[info->m_nPage] == info->m_nWndNo)
        w->RefreshWndBtnStatus(info);
    if (kind == 2)
        info->m_nAlarmOpenTime = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    info->m_strTitle = title;
    // Translates the window type into the main window's own kinds: 2 becomes 1, 4 and 5 stay, and
    // the rest become 0.
    const int titleKind = kind == 2 ? 1 : (kind == 4 ? 4 : (kind == 5 ? 5 : 0));
    w->SetWndTitle(recWndId, titleKind, title);
    // Ends the waiting display for live, config and map windows; an alarm window gets no such
    // call.
    if (live)
        w->EnableRefreshWnd(recWndId, false, 0);
    else if (kind == 4)
        w->EnableRefreshWnd(recWndId, false, 4);
    else if (kind == 5)
        w->EnableRefreshWnd(recWndId, false, 5);
}

void CMonitorHandle::OnNotifyAlarmLink(const Inner_Msg_t& msg)
{
    AlarmLinkRecord rec;
    // Taking the record removes the need to look it up again; a result other than 0 means there is
    // none to show.
    if (CAppContext::GetInstance()->TakeAlarmRecord(msg.Word(16), &rec) != 0)
        return;
    // The record's linkage is ours now; the queued display may still read it after we return.
    std::shared_ptr<const XMLAlarmTypeLink> link(PtrToken::TakeAs<XMLAlarmTypeLink>(rec.linkToken));
    FatherTabWidget* w = Hub();
    const bool start = msg.Word(24) == 1;
    // Returning here does not leak the linkage, since the shared pointer frees it.
    if (!w || !link || !w->AlarmVideoDlg() || link->Open != 1)
        return;
    const CClientSettings& settings = CAppContext::GetInstance()->m_Settings;
    if (settings.m_bPopDialog && start && !link->IsPolicyEmpty())
        w->ShowAlarmVideoDlg();
    if (start) {
        // The call runs later from the event loop, when the dialog may be gone; QPointer is null
        // by then and the alarm is skipped. The captured link keeps the linkage alive until the
        // call is done, and Qt drops the call if w is destroyed first.
        QPointer<CAlarmVideoDlg> dlg(w->AlarmVideoDlg());
        QMetaObject::invokeMethod(
            w,
            [dlg, rec, link] {
                if (dlg)
                    dlg->ShowAlarm(static_cast<uint32_t>(rec.deviceId), rec.channel, rec.alarmKind, link.get());
            },
            Qt::QueuedConnection);
    }
    if (CEMapDlg* emap = w->EMapDlg()) {
        if (link->Emap != 0) {
            if (settings.m_bPopEmap && start)
                w->ShowEmap();
            // Sent for the start and the end of an alarm, with word 24 telling which, while the
            // video dialog above hears of starts alone. The alarm kind is reduced to 0 or 1.
            emap->PostEmapAlarm(rec.deviceId, rec.channel, rec.alarmKind != 0 ? 1 : 0, msg.Word(24));
        }
    }
}

void CMonitorHandle::OnNotifySessionEnded(const Inner_Msg_t& msg)
{
    FatherTabWidget* w = Hub();
    if (!w)
        return;
    const int devId = msg.Word(40);
    // This notification carries the channel in word 44; word 16 is where open results and record
    // closings have it.
    const int channel = msg.Word(44);
    ClearChannelWindows(w, devId, channel, GetResultText(msg));
    ChannelIdle(w, devId, channel);
}

void CMonitorHandle::OnNotifyStall(const Inner_Msg_t& msg, bool enable)
{
    FatherTabWidget* w = Hub();
    if (!w)
        return;
    CAppContext* ctx = CAppContext::GetInstance();
    const int devId = msg.Word(40);
    const int channel = msg.Word(44);
    // Word 48 separates live from playback: 0 updates live, config and map windows showing the
    // channel, anything else the playback windows. The last argument names the window group, so
    // equal indexes in two groups are not mixed up.
    if (msg.Word(48) == 0) {
        ForEachLive([&](CPlayWndInfo& info, int wndId) {
            if (info.IsChannel(devId, channel))
                w->EnableRefreshWnd(wndId, enable, 0);
        });
        if (CPlayWndInfo* cfg = ctx->GetConfigWndState())
            if (cfg->IsChannel(devId, channel))
                w->EnableRefreshWnd(cfg->m_nWndNo, enable, 4);
        for (int i = 0; i < CWindowTable::kEmapWnds; ++i)
            if (CPlayWndInfo* e = ctx->GetEmapWndState(i))
                if (e->IsChannel(devId, channel))
                    w->EnableRefreshWnd(i, enable, 5);
    } else {
        for (int i = 0; i < CWindowTable::kPlaybackWnds; ++i)
            if (CPlayWndInfo* p = ctx->GetPlaybackWndState(i))
                if (p->IsChannel(devId, channel))
                    w->EnableRefreshWnd(i, enable, 2);
    }
}

void CMonitorHandle::OnNotifyRecordClosed(const Inner_Msg_t& msg)
{
    FatherTabWidget* w = Hub();
    if (!w)
        return;
    const int devId = msg.Word(40);
    const int channel = msg.Word(16);
    const int reason = msg.Word(20);
    // Kept for the whole method, as the address and the icon choice below still read the device.
    DevRef dev(devId);
    if (!dev)
        return;
    CConfigStore* store = CConfigStore::GetInstance();
    // Reasons 0, 2 and 3 end the recording. For other reasons the file is closed but the channel
    // still counts as recording.
    const bool recording = reason != 0 && reason != 2 && reason != 3;
    // Stored even if no live window shows the channel, because the record buttons go by the
    // store's state.
    store->SetChannelRecording(ChannelKey(devId, channel), recording);
    int state = 0;
    if (CPlayWndInfo* info = CAppContext::GetInstance()->FindLiveWndByChannel(devId, channel)) {
        w->SetWndBtnState(info->m_nWndNo, BTN_RECORD, recording ? 1 : 0);
        w->FreshRtMonitor(info->m_nWndNo);
        info->m_bRecord = recording;
        state = info->m_nPlayState == 1 ? (recording ? 3 : 2) : 0;
    }
    if (reason == 2)
        w->ShowTipMessage(TranslateText(QStringLiteral(
                              "Tip.The disk is full,so all the handle record is stoped,please remove the files in the disk!")),
                          true, 0);
    // Names are read within their 256-byte fields.
    const QString path = QString::fromUtf8(msg.Text(320)) + QLatin1Char('/') + QString::fromUtf8(msg.Text(64));
    QFileInfo fi(path);
    if (fi.exists() && fi.isFile()) {
        // A file of 1024 bytes or less is deleted and gets no index entry. One of 1025 bytes is
        // kept and entered with size 1, since the size is stored in whole units of 1024 bytes.
        if (fi.size() > 1024) {
            KX_Record_File_Info rec;
            // FillAddress relies on these zeros for its terminator, and fields not set below stay
            // 0.
            std::memset(&rec, 0, sizeof rec);
            rec.DeviceId = devId;
            rec.LocalFlag = 1;
            rec.Channel = static_cast<uint8_t>(channel);
            rec.RecordType = 4;
            rec.StartTime = msg.Word(44);
            rec.EndTime = msg.Word(48);
            // qstrncpy ends the text with a zero even when it has to cut a path longer than the
            // field.
            qstrncpy(rec.FileName, path.toUtf8().constData(), sizeof rec.FileName);
            FillAddress(rec, dev.p);
            rec.FileSize = static_cast<int32_t>(fi.size() / 1024);
            CRecordFileIndex::GetInstance()->Insert(rec);
        } else {
            QFile::remove(path);
        }
    }
    // Reason 3 leaves the tree icon as it is, although the store and the window's record have been
    // updated above.
    if (reason != 3) {
        if (IsCamera(dev.p))
            w->SetDevImage(devId, state, true);
        else
            w->SetChannelImage(devId, channel, state, false, false);
    }
}

void CMonitorHandle::OnNotifySnapshot(const Inner_Msg_t& msg)
{
    if (msg.result != 0)
        return;
    const int devId = msg.Word(40);
    DevRef dev(devId);
    if (!dev)
        return;
    const QString path = QString::fromUtf8(msg.Text(64));
    // An entry is made only for a picture that is really on disk.
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        return;
    KX_Record_File_Info rec;
    std::memset(&rec, 0, sizeof rec);
    rec.DeviceId = devId;
    rec.LocalFlag = 1;
    rec.PictureFlag = 1;
    rec.Channel = static_cast<uint8_t>(msg.Word(16));
    const int type = msg.Word(20);
    // Types 30 and 31 are both filed as 21; other types keep their number, narrowed to 8 bits.
    rec.RecordType = static_cast<uint8_t>(type == 30 || type == 31 ? 21 : type);
    rec.StartTime = msg.Word(44);
    // A picture has a single time, so start and end are the same.
    rec.EndTime = msg.Word(44);
    qstrncpy(rec.FileName, path.toUtf8().constData(), sizeof rec.FileName);
    FillAddress(rec, dev.p);
    // Whole units of 1024 bytes: 2500 bytes gives 2, and a picture below 1024 bytes is entered
    // with 0. Unlike short recordings, small pictures are kept.
    rec.FileSize = static_cast<int32_t>(fi.size() / 1024);
    CRecordFileIndex::GetInstance()->Insert(rec);
}

// The dispatcher of the main window: what becomes of every message the logic layer (and the
// client's own posters) put into the mailbox.

#include "mainframe/FatherTabWidget.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "logic/AlarmHandle.h"
#include "logic/DecodeChannel.h"
#include "logic/DecodeChannelPool.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "pages/devices/DeviceConfig.h"
#include "pages/playback/PlayBackWidget.h"
#include "store/ConfigStore.h"

namespace {

// Builds the key under which cases 29, 30 and 32 of RouteNotify ask CConfigStore about a channel:
// device 7, channel 2 gives "7:2".
QByteArray ChannelKey(int devId, int channel)
{
    return QStringLiteral("%1:%2").arg(devId).arg(channel).toLatin1();
}

// Buffers handed to the configuration module travel as tokens; they end with the reply.
void ReleaseBufferTokens(const Inner_Msg_t& request)
{
    switch (request.command) {
    case 262:
        PtrToken::Release(request.UWord(MsgOff::Widget));
        PtrToken::Release(request.UWord(MsgOff::NativeWnd));
        break;
    case 263:
    case 267:
    case 268:
        PtrToken::Release(request.UWord(MsgOff::Widget));
        break;
    default:
        break;
    }
}

}  // namespace

// Sorts one message and returns 0 whatever becomes of it. A response is paired with its request by
// sequence number and queued for RouteReply. Of the notifications, 2, 5 and 10 are dealt with
// right here on the calling thread, while the rest of 1 to 34 are queued for RouteNotify. Other
// kinds and commands are dropped.
int FatherTabWidget::HandleLogicMsg(Inner_Msg_t* msg)
{
    if (!msg)
        return 0;
    if (msg->kind == MSG_RESPONSE) {
        Inner_Msg_t request;
        // A nonzero result means that no request was handed over for this sequence number; without
        // one the reply cannot be routed and is dropped.
        if (CAppContext::GetInstance()->TakePendingRequest(msg->sequence, &request) != 0)
            return 0;
        // The lambda runs later, when the caller's message may be gone, so it holds its own copies
        // of request and reply.
        const Inner_Msg_t reply = *msg;
        QueueToGui([this, request, reply] { RouteReply(request, reply); });
        return 0;
    }
    if (msg->kind != MSG_NOTIFY)
        return 0;
    switch (msg->command) {
    case 2:
        // A device alarm after shutdown began would bring the released handler back.
        if (!m_bShutdown.load()) {
            if (CAlarmHandle* alarms = CAlarmHandle::GetInstance())
                alarms->PushMsg(*msg);
        }
        break;
    case 5:
        if (msg->Word(MsgOff::Value) == 10)
            InsertOperateLog(*msg);
        else
            InsertAlarmInfo(*msg);
        break;
    case 10:
        CConfigStore::GetInstance()->SaveDeviceToXml(msg->Word(MsgOff::DeviceId));
        break;
    default:
        // The upper bound matches the highest case in RouteNotify; a new case 35 there would never
        // be reached until this range grows too.
        if (msg->command >= 1 && msg->command <= 34) {
            const Inner_Msg_t copy = *msg;
            QueueToGui([this, copy] { RouteNotify(copy); });
        }
        break;
    }
    return 0;
}

// Hands a reply to its receiver by command number. Handlers and pages are looked up with Existing
// and FindPage, so a late reply does not create one; if the receiver is absent, the reply goes
// unused but its tokens are still released at the end.
void FatherTabWidget::RouteReply(const Inner_Msg_t& request, Inner_Msg_t reply)
{
    const int cmd = reply.command;
    switch (cmd) {
    case 152: case 153: case 154: case 156: case 157: case 158: case 159:
    case 202: case 272: case 352: case 353:
        if (CMonitorHandle* monitor = CMonitorHandle::Existing())
            monitor->OnLogicMsgAck(request, reply);
        break;
    case 252: case 253: case 254: case 255: case 256: case 257: case 258:
    case 259: case 260: case 261:
        emit sig_ptzOnLogicMsgAck(request, reply);
        break;
    case 262:
    case 263: {
        // The reply's buffer word is resolved here; the host page never sees a token.
        void* data = reply.UWord(MsgOff::Widget) != 0 ? PtrToken::Lookup(reply.UWord(MsgOff::Widget)) : nullptr;
        CGuiCenter* center = CGuiCenter::Existing();
        auto* page = center ? static_cast<CDeviceConfig*>(center->FindPage(TAB_DEVICECFG)) : nullptr;
        // The sub-page is called even when the reply names no buffer (word 0); data is then null.
        if (page && page->SubRemoteCfg()) {
            if (cmd == 262)
                page->SubRemoteCfg()->OnGetConfigReply(request.sequence, reply.Word(MsgOff::W44), data, reply.result);
            else
                page->SubRemoteCfg()->OnSetConfigReply(request.sequence, reply.Word(MsgOff::W44), data, reply.result);
        }
        break;
    }
    case 264: case 265: case 266: case 267: case 268: case 269: case 270: case 271: case 273:
        if (CConfigureHandle* cfg = CConfigureHandle::Existing())
            cfg->OnLogicMsgAck(request, reply);
        break;
    case 274:
        // The reply supplies only the result; the login and the network settings come from the
        // request it answers.
        emit sig_ChangeDevInfoResult(reply.result, request.GetRecord<LOGININFO>(MsgOff::Text2),
                                     request.GetRecord<KX_NET_CONFIGURE>(MsgOff::Text1));
        break;
    case 275:
        emit sig_ChangeOverNetDevInfoResult(reply.result, request.GetRecord<LOGININFO>(MsgOff::Text2),
                                            request.GetRecord<KX_CONFIG_NET_COMMON>(MsgOff::Text1));
        break;
    case 277:
        emit sig_UpgradeResult(reply.result);
        break;
    case 402: case 403: case 404: case 405: case 406: {
        CGuiCenter* center = CGuiCenter::Existing();
        // The cast holds because the slot FindPage reads for TAB_PLAYBACK is declared to hold only
        // a CPlayBackWidget.
        if (auto* page = center ? static_cast<CPlayBackWidget*>(center->FindPage(TAB_PLAYBACK)) : nullptr)
            page->OnLogicMsgAck(request, reply);
        break;
    }
    default:
        break;
    }
    // Must stay after the switch, since the receivers above may still read the buffers behind the
    // tokens. Each case leaves by break to get here; a return inside one would skip the release.
    ReleaseBufferTokens(request);
}

// Updates the GUI for one notification. The device and channel words are read up front for every
// code, but their meaning varies: 15 takes the channel word as a decode channel number, and 33
// takes a device word of 0 as success.
void FatherTabWidget::RouteNotify(Inner_Msg_t msg)
{
    CAppContext* ctx = CAppContext::GetInstance();
    const int code = msg.command;
    const int devId = msg.Word(MsgOff::DeviceId);
    const int channel = msg.Word(MsgOff::Channel);
    switch (code) {
    case 1: case 3: case 4: case 6: case 7: case 8: case 12: case 13: case 16:
        if (CMonitorHandle* monitor = CMonitorHandle::Existing())
            monitor->OnLogicMsgNotify(msg);
        if (code == 16 && msg.result == 0 && msg.Text(MsgOff::Text1)[0] != 0)
            ShowTipMessage(QString::fromUtf8(msg.Text(MsgOff::Text1)), true, 1);
        if (code == 12 && msg.result == 0) {
            // Text2 is the folder and Text1 the name: "D:/rec" and "a.jpg" show as "D:/rec/a.jpg".
            const QString path = QString::fromUtf8(msg.Text(MsgOff::Text2)) + QLatin1Char('/')
                                 + QString::fromUtf8(msg.Text(MsgOff::Text1));
            ShowTipMessage(path, true, 1);
        }
        break;
    case 9: {
        CGuiCenter* center = CGuiCenter::Existing();
        if (auto* page = center ? static_cast<CPlayBackWidget*>(center->FindPage(TAB_PLAYBACK)) : nullptr)
            page->OnLogicMsgNotify(msg);
        break;
    }
    case 11:
        emit sig_searchResult(msg.result, channel, msg.Word(MsgOff::Value));
        break;
    case 14: {
        // The volume is passed on only if the channel's window is in play state 1, has its sound
        // on and is the active one of its page. The page range is tested before the page is used
        // as an index.
        CPlayWndInfo* info = ctx->FindLiveWndByChannel(devId, channel);
        if (info && info->m_nPlayState == 1 && info->m_bSoundOn && info->m_nPage >= 0 && info->m_nPage < 4
            && ctx->m_UiState.m_nActiveWnd[info->m_nPage] == info->m_nWndNo)
            emit sig_setVoice(msg.Word(MsgOff::Value));
        break;
    }
    case 15: {
        const QString text = TranslateText(QStringLiteral("Main.Please input right decode password!"));
        // Numbers from PLAYBACK_FIRST on belong to playback, and the distance from it is the
        // window: PLAYBACK_FIRST + 2 means playback window 2.
        if (channel < CDecodeChannelPool::PLAYBACK_FIRST) {
            // The word names a decode channel: tell every live window it feeds. During shutdown
            // the pool may be gone and must not be made again.
            CDecodeChannel* dc = nullptr;
            if (channel >= 0 && !m_bShutdown.load())
                if (CDecodeChannelPool* pool = CDecodeChannelPool::GetInstance())
                    dc = pool->GetChannel(channel);
            if (!dc)
                break;
            for (const DecodeWindow& w : dc->Windows()) {
                for (int page = 0; page < CWindowTable::kLivePages; ++page) {
                    for (int i = 0; i < CWindowTable::kWndPerPage; ++i) {
                        CPlayWndInfo* info = ctx->GetLiveWndState(page, i);
                        // A token of 0 is ruled out first, or a window state without a widget
                        // could match a decode window that also holds 0. The target number packs
                        // page and window: page 2, window 5 gives 2005, which stays unique while a
                        // page has at most 1000 windows.
                        if (info && info->m_nWidgetToken != 0 && info->m_nWidgetToken == w.widget)
                            SetWndMessage(page * 1000 + i, 0, text);
                    }
                }
            }
        } else {
            CGuiCenter* center = CGuiCenter::Existing();
            if (auto* page = center ? static_cast<CPlayBackWidget*>(center->FindPage(TAB_PLAYBACK)) : nullptr)
                page->ShowWndMessage(channel - CDecodeChannelPool::PLAYBACK_FIRST, text);
        }
        break;
    }
    case 17:
        emit sig_UpdateDevice(devId);
        break;
    case 18: {
        // The colour values matter only if the active window of the current live page still shows
        // that device and channel; the user may have switched since. The page is checked before it
        // indexes m_nActiveWnd.
        const int page = ctx->m_UiState.m_nCurLivePage;
        if (page < 0 || page >= 4)
            break;
        CPlayWndInfo* info = ctx->GetLiveWndState(page, ctx->m_UiState.m_nActiveWnd[page]);
        if (info && info->m_nDevID == devId && info->m_nChannel == channel)
            emit sig_setColor(msg.Word(MsgOff::Value), msg.Word(MsgOff::W24), msg.Word(MsgOff::W28),
                              msg.Word(MsgOff::W44));
        break;
    }
    case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27:
        emit sig_DanaResult(code, devId);
        break;
    case 28:
        emit sig_DevStutasResult(devId);
        break;
    case 29:
    case 30: {
        // Both codes report the state the store holds now, not one carried in the message, so they
        // can share this code.
        CConfigStore* store = CConfigStore::GetInstance();
        const QByteArray key = ChannelKey(devId, channel);
        emit sig_ReplayChange(store->GetInstantPlaybackTime(key), store->IsInstantPlayback(key));
        break;
    }
    case 31:
        ShowTipMessage(TranslateText(QStringLiteral("Main.No video file")), true, 0);
        break;
    case 32: {
        CConfigStore* store = CConfigStore::GetInstance();
        const QByteArray key = ChannelKey(devId, channel);
        // A position that arrives when the channel is not in instant playback is dropped.
        if (store->IsInstantPlayback(key))
            emit sig_ReplayPos(store->GetInstantPlaybackTime(key), msg.Word(MsgOff::Value),
                               static_cast<qint64>(msg.UWord(MsgOff::W44)));
        break;
    }
    case 33:
        ShowTipMessage(devId == 0 ? TranslateText(QStringLiteral("Device.Successfully to import device for P2P!"))
                                  : TranslateText(QStringLiteral("Device.Failed to import device for P2P!")),
                       true, 0);
        break;
    case 34:
        emit sig_AliLoginResult(devId, msg.Word(MsgOff::W44));
        break;
    default:
        break;
    }
}

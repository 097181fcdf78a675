/*
 * Packs configuration requests into numbered Inner_Msg_t records, hands them to the main window's
 * SendLogicMsg, and later sorts each answer by the command number of its request. The same word
 * offset can mean different things in different commands, so OnLogicMsgAck has to read a request
 * with the layout its sender used. Outcomes reach the pages as Qt signals, and the screen division
 * goes into the configuration store before its signal. Commands without a case there, such as 262
 * and 263, raise no signal here; their callers have the sequence number that Send returned.
 */
#include "mainframe/ConfigureHandle.h"

#include <atomic>

#include "mainframe/FatherTabWidget.h"
#include "mainframe/MonitorHandle.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

namespace {
std::atomic<CConfigureHandle*> g_pConfigure{nullptr};
}

CConfigureHandle* CConfigureHandle::GetInstance()
{
    CConfigureHandle* p = g_pConfigure.load();
    if (!p) {
        p = new CConfigureHandle();
        g_pConfigure.store(p);
    }
    return p;
}

CConfigureHandle* CConfigureHandle::Existing()
{
    return g_pConfigure.load();
}

void CConfigureHandle::ReleaseInstance()
{
    // The pointer is swapped out before the delete, so Existing() gives null while the object is
    // being destroyed. A second release deletes null, which does nothing.
    delete g_pConfigure.exchange(nullptr);
}

// The sequence is read after SendLogicMsg, which gets the message by pointer. Without a main
// window nothing is sent, and the number returned is whatever the message already held.
int CConfigureHandle::Send(Inner_Msg_t& msg)
{
    if (FatherTabWidget* w = FatherTabWidget::MainWindow())
        w->SendLogicMsg(&msg);
    return msg.sequence;
}

// The buffers are registered as tokens and the answer comes later, so input and output must both
// stay valid until the reply.
int CConfigureHandle::GetDevConfig(int devId, int channel, int configCmd, void* input, void* output, int value)
{
    Inner_Msg_t m = Inner_Msg_t::Make(262, MSG_REQUEST);
    m.SetWord(40, devId);
    m.SetWord(20, channel);
    m.SetWord(44, configCmd);
    m.SetUWord(36, PtrToken::Register(input));
    m.SetUWord(32, PtrToken::Register(output));
    m.SetWord(16, value);
    return Send(m);
}

int CConfigureHandle::SetDevConfig(int devId, int channel, int configCmd, void* block, int value)
{
    Inner_Msg_t m = Inner_Msg_t::Make(263, MSG_REQUEST);
    m.SetWord(40, devId);
    m.SetWord(20, channel);
    m.SetWord(44, configCmd);
    m.SetUWord(32, PtrToken::Register(block));
    m.SetWord(16, value);
    return Send(m);
}

// Returns 0 whatever happens, not the sequence number. The outcome arrives as
// sig_RefreshChannelName, or as sig_GetChannelNameResult with -1.
int CConfigureHandle::GetChannelName(int devId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(264, MSG_REQUEST);
    m.SetWord(40, devId);
    Send(m);
    return 0;
}

void CConfigureHandle::SetChannelName(int devId, KX_CHANNELNAME_CFG names)
{
    // The message carries only the device id, so the names have to be in the store before it goes
    // out.
    CConfigStore::GetInstance()->SetChannelNames(devId, names);
    Inner_Msg_t m = Inner_Msg_t::Make(265, MSG_REQUEST);
    m.SetWord(40, devId);
    Send(m);
}

void CConfigureHandle::GetDigiChTourCfg(int devId, int channel, void* buffer)
{
    Inner_Msg_t m = Inner_Msg_t::Make(267, MSG_REQUEST);
    m.SetWord(40, devId);
    // The channel sits in word 44 here, the place where GetDevConfig puts its command.
    m.SetWord(44, channel);
    m.SetUWord(32, PtrToken::Register(buffer));
    Send(m);
}

void CConfigureHandle::SetDigiChTour(int devId, int channel, void* block)
{
    Inner_Msg_t m = Inner_Msg_t::Make(268, MSG_REQUEST);
    m.SetWord(40, devId);
    m.SetWord(44, channel);
    m.SetUWord(32, PtrToken::Register(block));
    Send(m);
}

void CConfigureHandle::SetDigitalChannel(int srcDevId, int srcChannel, int recorderDevId, int recorderChannel)
{
    Inner_Msg_t m = Inner_Msg_t::Make(269, MSG_REQUEST);
    // The source goes into words 48 and 52, so word 40 still names the recorder, the device
    // OnLogicMsgAck reads from a request.
    m.SetWord(48, srcDevId);
    m.SetWord(52, srcChannel);
    m.SetWord(40, recorderDevId);
    m.SetWord(44, recorderChannel);
    Send(m);
}

void CConfigureHandle::GetDecodeScreenDiv(int devId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(270, MSG_REQUEST);
    m.SetWord(40, devId);
    Send(m);
}

void CConfigureHandle::SetDecodeScreenDiv(int devId, int mode, int channel)
{
    Inner_Msg_t m = Inner_Msg_t::Make(271, MSG_REQUEST);
    m.SetWord(40, devId);
    m.SetWord(16, mode);
    m.SetWord(20, channel);
    Send(m);
}

int CConfigureHandle::SetAlarmOutput(int devId, int output, int ioCmd, bool on)
{
    Inner_Msg_t m = Inner_Msg_t::Make(273, MSG_REQUEST);
    m.SetWord(40, devId);
    m.SetWord(20, output);
    m.SetWord(44, ioCmd);
    m.SetWord(16, on ? 1 : 0);
    Send(m);
    return 0;
}

void CConfigureHandle::SetNetConfig(KX_NET_CONFIGURE cfg, LOGININFO login)
{
    Inner_Msg_t m = Inner_Msg_t::Make(274, MSG_REQUEST);
    m.PutRecord(MsgOff::Text1, cfg);
    m.PutRecord(MsgOff::Text2, login);
    Send(m);
}

void CConfigureHandle::SetConfigOverNet(KX_CONFIG_NET_COMMON cfg, LOGININFO login)
{
    Inner_Msg_t m = Inner_Msg_t::Make(275, MSG_REQUEST);
    m.PutRecord(MsgOff::Text1, cfg);
    m.PutRecord(MsgOff::Text2, login);
    Send(m);
}

void CConfigureHandle::LoginDevice(int devId)
{
    CMonitorHandle::GetInstance()->LoginDevice(devId);
}

void CConfigureHandle::OnDeviceLogined(int devId)
{
    // Only the request goes out before the signal; the division itself arrives later, with
    // refreshDecodeScreenDiv.
    GetDecodeScreenDiv(devId);
    emit sig_deviceLogined(devId);
}

int CConfigureHandle::OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply)
{
    const int devId = request.Word(40);
    const int result = reply.result;
    switch (request.command) {
    case 264:
        if (result == 0)
            emit sig_RefreshChannelName(devId);
        else
            emit sig_GetChannelNameResult(devId, -1);
        break;
    case 265:
        if (result == 0)
            emit sig_RefreshChannelName(devId);
        else
            emit sig_SetChannelResult(devId, result);  // the tree reports the failed write
        break;
    case 267:
        emit updateDigiChTourCfg(result != 0);
        break;
    case 268:
        emit digiChTourSeted(result != 0);
        break;
    case 269:
    case 270:
        OnDecodeScreenDivReply(reply);
        break;
    case 273:
        if (result == 0) {
            const int replyDev = reply.Word(40);
            CDeviceRecord* dev = CConfigStore::GetInstance()->FindDeviceById(replyDev);
            if (dev) {
                const bool camera = dev->DevType == 2 || dev->DevType == 3 || dev->DevType == 9;
                const int state = request.Word(16) == 0 ? 1 : 0;
                if (FatherTabWidget* w = FatherTabWidget::MainWindow())
                    w->SetChannelImage(replyDev, reply.Word(20), state, camera, true);
                // The record found above is held until this release, so a new early exit in this
                // block must release it too.
                dev->Release();
            }
        }
        break;
    default:
        break;
    }
    return 0;
}

void CConfigureHandle::OnDecodeScreenDivReply(const Inner_Msg_t& reply)
{
    const int devId = reply.Word(40);
    const int division = reply.Word(20) != 0 ? 4 : 1;
    // Stored before the signal, so that a slot reading the store finds the new division. A word 20
    // of 0 means 1, any other value means 4.
    CConfigStore::GetInstance()->SetDecodeScreenDiv(devId, division);
    emit refreshDecodeScreenDiv(static_cast<quint32>(devId));
}

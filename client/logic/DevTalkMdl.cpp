/*
 * Runs at most one talk, held in m_session; a non-null pointer means that a talk is on. A start
 * request checks for a running talk, then for the device, then opens the session. Stop and offline
 * messages end the talk by dropping the pointer. A request that succeeds is answered here; a
 * failed one returns its nonzero code unanswered.
 */
#include "logic/DevTalkMdl.h"

#include "logic/TalkSession.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <cstring>

CDevTalkMdl::CDevTalkMdl(CProcessBase* owner)
    : CProcessBase(owner, false), m_env(CurrentConfigEnv())
{
}

CDevTalkMdl::~CDevTalkMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
    m_session.reset();
}

void CDevTalkMdl::Answer(const Mdl_Msg_t& request, int result)
{
    Mdl_Msg_t reply;
    std::memset(&reply, 0, sizeof reply);
    MakeReply(request, reply, result);
    SendMsg(reply);
}

int CDevTalkMdl::OnRequest(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    case LogicCmd::TalkStart:
        return StartTalk(msg);
    case LogicCmd::TalkStop: {
        const int r = StopTalk(msg.msg.Word(MsgOff::DeviceId));
        if (r != 0)
            return r;
        Answer(msg, 0);
        return 0;
    }
    default:
        return -1;
    }
}

int CDevTalkMdl::OnNotify(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    case LogicCmd::TalkStop:
        StopTalk(msg.msg.Word(MsgOff::DeviceId));
        return 0;
    case LogicCmd::TalkDeviceOffline:
        // Another device going offline leaves the running talk alone.
        if (m_session && m_session->DeviceId() == msg.msg.Word(MsgOff::DeviceId))
            m_session.reset();
        return 0;
    default:
        return 0;
    }
}

int CDevTalkMdl::OnResponse(const Mdl_Msg_t&, const Mdl_Msg_t&)
{
    return 0;
}

int CDevTalkMdl::StartTalk(const Mdl_Msg_t& msg)
{
    // Applies to the same device too: a second start never replaces the talk.
    if (m_session)
        return TALK_BUSY;
    const int32_t deviceId = msg.msg.Word(MsgOff::DeviceId);
    CConfigStore* store = CConfigStore::GetInstance();
    CDeviceRecord* rec = store ? store->FindDeviceById(deviceId) : nullptr;
    if (!rec)
        return TALK_NO_DEVICE;
    // The record only proves that the device exists; the session works from the id.
    rec->Release();
    m_session.reset(new CTalkSession(msg.msg.Word(MsgOff::Channel), deviceId, m_env));
    if (!m_session->Start(msg.msg.Word(MsgOff::Value))) {
        m_session.reset();  // closes whatever the start opened
        return TALK_START_FAILED;
    }
    Answer(msg, TALK_OK);
    return 0;
}

int CDevTalkMdl::StopTalk(int32_t deviceId)
{
    // With device 5 talking, a stop for device 7 gives -1.
    if (m_session && m_session->DeviceId() != deviceId)
        return -1;
    m_session.reset();
    return 0;
}

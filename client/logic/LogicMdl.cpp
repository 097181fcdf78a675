/*
 * Routes messages between the UI and the five logic modules. PostUiMessage puts a UI message on
 * the router's inbox; OnRawMsg, on the router's thread, then passes it to the module's inbox, to
 * the UI callback, or to the router's own handlers. The one message the router itself acts on is
 * the device-offline notify, which it turns into one notify each for live video and talk.
 */
#include "logic/LogicMdl.h"

#include <cstring>

#include "logic/ConfigureMdl.h"
#include "logic/DevTalkMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/PlayBackMdl.h"
#include "logic/RealPlayMdl.h"

CLogicMdl::CLogicMdl()
    : CProcessBase(this, true)
{
    // All modules exist before any thread starts, and the router starts last, so it cannot forward
    // to a pointer not yet set.
    m_realPlay = new CRealPlayMdl(this);
    m_login = new CLoginDeviceMdl(this);
    m_configure = new CConfigureMdl(this);
    m_talk = new CDevTalkMdl(this);
    m_playBack = new CPlayBackMdl(this);

    m_realPlay->Start(kInheritPriority);
    m_login->Start(kInheritPriority);
    m_configure->Start(kInheritPriority);
    m_talk->Start(kInheritPriority);
    m_playBack->Start(kInheritPriority);
    Start(kInheritPriority);
}

CLogicMdl::~CLogicMdl()
{
    // The router stops first so that it forwards nothing to a module being deleted, and all
    // modules stop before the first one goes.
    Stop(-1);
    StopModules();
    delete m_realPlay;
    m_realPlay = nullptr;
    delete m_configure;
    m_configure = nullptr;
    delete m_talk;
    m_talk = nullptr;
    delete m_playBack;
    m_playBack = nullptr;
    delete m_login;
    m_login = nullptr;
}

void CLogicMdl::SetUiCallback(LogicUiCallback callback, void* user)
{
    // Callback and user value change as a pair. The same mutex is held during delivery, so this
    // waits for a running callback and must not be called from inside one.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_uiCallback = callback;
    m_user = user;
}

void CLogicMdl::PostUiMessage(const Inner_Msg_t& msg)
{
    Mdl_Msg_t m;
    std::memset(&m, 0, sizeof m);
    m.msg = msg;
    m.source = MDL_UI;
    // Command 161 lies in 152-199 and goes to live video; a number between the ranges, such as
    // 200, goes to the router.
    m.dest = MdlIdForCommand(msg.command);
    PostMsg(m);
}

// Stops the threads but keeps the objects, so the pointers stay valid until the destructor.
void CLogicMdl::StopModules()
{
    if (m_realPlay)
        m_realPlay->Stop(-1);
    if (m_login)
        m_login->Stop(-1);
    if (m_configure)
        m_configure->Stop(-1);
    if (m_talk)
        m_talk->Stop(-1);
    if (m_playBack)
        m_playBack->Stop(-1);
}

CProcessBase* CLogicMdl::Module(int mdlId) const
{
    switch (mdlId) {
    case MDL_REALPLAY:
        return m_realPlay;
    case MDL_TALK:
        return m_talk;
    case MDL_PLAYBACK:
        return m_playBack;
    case MDL_CONFIGURE:
        return m_configure;
    case MDL_LOGIN:
        return m_login;
    default:
        return nullptr;
    }
}

int CLogicMdl::OnRawMsg(const Mdl_Msg_t& msg)
{
    switch (msg.dest) {
    case MDL_REALPLAY:
    case MDL_TALK:
    case MDL_PLAYBACK:
    case MDL_CONFIGURE:
    case MDL_LOGIN:
        if (CProcessBase* mdl = Module(msg.dest))
            mdl->PostMsg(msg);
        return 0;
    // With no callback set, the message is dropped.
    case MDL_UI: {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (m_uiCallback) {
            Mdl_Msg_t copy = msg;  // the callback gets its own 844 bytes
            m_uiCallback(&copy.msg, m_user);
        }
        return 0;
    }
    default:
        break;
    }
    // Addressed to the router itself: no automatic answer on this path.
    DispatchByKind(msg, false);
    return 0;
}

int CLogicMdl::OnRequest(const Mdl_Msg_t&)
{
    return 0;
}

int CLogicMdl::OnNotify(const Mdl_Msg_t& msg)
{
    // Other notifies to the router end here.
    if (msg.msg.command != LogicCmd::DeviceOffline)
        return 0;
    Mdl_Msg_t n;
    std::memset(&n, 0, sizeof n);
    n.msg.kind = MSG_NOTIFY;
    n.msg.command = LogicCmd::LiveDeviceOffline;
    n.msg.SetWord(MsgOff::DeviceId, msg.msg.Word(MsgOff::DeviceId));
    n.source = MDL_ROUTER;
    n.dest = MDL_REALPLAY;
    m_realPlay->PostMsg(n);
    // The same message is reused with a new destination and command: for device 7, live video gets
    // 176 and talk gets 354, both with 7 at byte 40.
    n.dest = MDL_TALK;
    n.msg.command = LogicCmd::TalkDeviceOffline;
    m_talk->PostMsg(n);
    return 0;
}

int CLogicMdl::OnResponse(const Mdl_Msg_t&, const Mdl_Msg_t&)
{
    return 0;
}

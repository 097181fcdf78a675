#pragma once
// The router of the logic layer: a raw-mode thread that owns the five module threads,
// forwards every message by its destination, accepts the UI's messages and hands messages
// for the UI to the UI delivery callback. Created and deleted through CAppContext.

#include <mutex>

#include "logic/ProcessBase.h"

class CRealPlayMdl;
class CLoginDeviceMdl;
class CConfigureMdl;
class CDevTalkMdl;
class CPlayBackMdl;

// Receives every message for the UI, on the router's thread under its callback mutex.
// The address is that of the whole Mdl_Msg_t; its first 836 bytes are the Inner_Msg_t.
// It must not block and must not wait for the logic layer.
typedef int (*LogicUiCallback)(Inner_Msg_t* msg, void* user);

class CLogicMdl : public CProcessBase
{
public:
    // Creates the modules (live video, login, configuration, talk, playback), starts their
    // threads in that order, then its own.
    CLogicMdl();
    // Stops its own thread, then each module, then deletes the modules.
    ~CLogicMdl() override;

    void SetUiCallback(LogicUiCallback callback, void* user);
    // From the UI, on the caller's thread: source 6, destination by command number,
    // onto the router's inbox. The message is neither numbered nor remembered here.
    void PostUiMessage(const Inner_Msg_t& msg);
    void StopModules();

    // The module thread of a destination id (1, 2, 3, 4, 7), or null.
    CProcessBase* Module(int mdlId) const;

protected:
    int OnRawMsg(const Mdl_Msg_t& msg) override;
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;

private:
    CRealPlayMdl* m_realPlay = nullptr;
    CLoginDeviceMdl* m_login = nullptr;
    CConfigureMdl* m_configure = nullptr;
    CDevTalkMdl* m_talk = nullptr;
    CPlayBackMdl* m_playBack = nullptr;

    LogicUiCallback m_uiCallback = nullptr;
    std::mutex m_callbackMutex;
    void* m_user = nullptr;
};

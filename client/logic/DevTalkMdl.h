#pragma once
// The talk module (module id 2, commands 352 to 399): two-way talk with one device at a time.

#include "logic/ConfigEnv.h"
#include "logic/ProcessBase.h"

#include <memory>

class CTalkSession;

class CDevTalkMdl : public CProcessBase
{
public:
    explicit CDevTalkMdl(CProcessBase* owner);
    // Stops the module thread, then the running talk.
    ~CDevTalkMdl() override;

    // Result codes of request 352.
    enum { TALK_OK = 0, TALK_NO_DEVICE = -1, TALK_BUSY = -2, TALK_START_FAILED = -3 };

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;

private:
    int StartTalk(const Mdl_Msg_t& msg);
    // 0 when nothing of another device was running (the talk, if any, is stopped); -1 otherwise.
    int StopTalk(int32_t deviceId);
    void Answer(const Mdl_Msg_t& request, int result);

    ConfigEnv m_env;
    std::unique_ptr<CTalkSession> m_session;
};

#include "logic/DevTalkMdl.h"

CDevTalkMdl::CDevTalkMdl(CProcessBase* owner)
    : CProcessBase(owner, false)
{
}

CDevTalkMdl::~CDevTalkMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
}

int CDevTalkMdl::OnRequest(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return -1;
    }
}

int CDevTalkMdl::OnNotify(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return 0;
    }
}

int CDevTalkMdl::OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request)
{
    (void)request;
    switch (response.msg.command) {
    default:
        return 0;
    }
}

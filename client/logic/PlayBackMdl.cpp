#include "logic/PlayBackMdl.h"

CPlayBackMdl::CPlayBackMdl(CProcessBase* owner)
    : CProcessBase(owner, false)
{
}

CPlayBackMdl::~CPlayBackMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
}

int CPlayBackMdl::OnRequest(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return -1;
    }
}

int CPlayBackMdl::OnNotify(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return 0;
    }
}

int CPlayBackMdl::OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request)
{
    (void)request;
    switch (response.msg.command) {
    default:
        return 0;
    }
}

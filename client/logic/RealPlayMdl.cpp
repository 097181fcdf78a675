#include "logic/RealPlayMdl.h"

CRealPlayMdl::CRealPlayMdl(CProcessBase* owner)
    : CProcessBase(owner, false)
{
}

CRealPlayMdl::~CRealPlayMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
}

int CRealPlayMdl::OnRequest(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return -1;
    }
}

int CRealPlayMdl::OnNotify(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return 0;
    }
}

int CRealPlayMdl::OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request)
{
    (void)request;
    switch (response.msg.command) {
    default:
        return 0;
    }
}

#include "logic/LoginDeviceMdl.h"

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* owner)
    : CProcessBase(owner, false)
{
}

CLoginDeviceMdl::~CLoginDeviceMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
}

int CLoginDeviceMdl::OnRequest(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return -1;
    }
}

int CLoginDeviceMdl::OnNotify(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return 0;
    }
}

int CLoginDeviceMdl::OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request)
{
    (void)request;
    switch (response.msg.command) {
    default:
        return 0;
    }
}

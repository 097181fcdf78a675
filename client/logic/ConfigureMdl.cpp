#include "logic/ConfigureMdl.h"

CConfigureMdl::CConfigureMdl(CProcessBase* owner)
    : CProcessBase(owner, false)
{
}

CConfigureMdl::~CConfigureMdl()
{
    // The handlers use this object's members: end the thread before they go.
    if (isRunning())
        Stop(-1);
}

int CConfigureMdl::OnRequest(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return -1;
    }
}

int CConfigureMdl::OnNotify(const Mdl_Msg_t& msg)
{
    switch (msg.msg.command) {
    default:
        return 0;
    }
}

int CConfigureMdl::OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request)
{
    (void)request;
    switch (response.msg.command) {
    default:
        return 0;
    }
}

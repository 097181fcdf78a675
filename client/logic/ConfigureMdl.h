#pragma once
// The configuration module: PTZ, device configuration, LAN search.
// Commands it does not handle yet are answered with -1.

#include "logic/ProcessBase.h"

class CConfigureMdl : public CProcessBase
{
public:
    explicit CConfigureMdl(CProcessBase* owner);
    ~CConfigureMdl() override;

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;
};

#pragma once
// The device login module: login queue, logouts, alarm states, cloud accounts.
// Commands it does not handle yet are answered with -1.

#include "logic/ProcessBase.h"

class CLoginDeviceMdl : public CProcessBase
{
public:
    explicit CLoginDeviceMdl(CProcessBase* owner);
    ~CLoginDeviceMdl() override;

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;
};

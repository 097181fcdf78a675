#pragma once
// The live video module: live sessions per device channel, recording, snapshots, instant replay.
// Commands it does not handle yet are answered with -1.

#include "logic/ProcessBase.h"

class CRealPlayMdl : public CProcessBase
{
public:
    explicit CRealPlayMdl(CProcessBase* owner);
    ~CRealPlayMdl() override;

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;
};

#pragma once
// The talk module: two-way talk with one device at a time.
// Commands it does not handle yet are answered with -1.

#include "logic/ProcessBase.h"

class CDevTalkMdl : public CProcessBase
{
public:
    explicit CDevTalkMdl(CProcessBase* owner);
    ~CDevTalkMdl() override;

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;
};

#pragma once
// The playback module: record search, playback and download sessions.
// Commands it does not handle yet are answered with -1.

#include "logic/ProcessBase.h"

class CPlayBackMdl : public CProcessBase
{
public:
    explicit CPlayBackMdl(CProcessBase* owner);
    ~CPlayBackMdl() override;

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;
};

#pragma once
// The configuration module (module id 4, commands 252 to 349): PTZ presets, tours and movements,
// configuration blocks for the remote configuration pages, channel names, the command 49, 5 and
// 51 blocks, alarm outputs, network settings of searched devices, mouse events, firmware upgrade,
// time synchronisation and the LAN device search over every loaded adapter.

#include "logic/ConfigEnv.h"
#include "logic/ProcessBase.h"

#include <QByteArray>

#include <array>
#include <memory>

class CDeviceSdkLib;
class CMyThread;

class CConfigureMdl : public CProcessBase
{
public:
    enum { SEARCH_SLOTS = 10, SEARCH_MAX_RESULTS = 100, SEARCH_WAIT_MS = 5000, SEARCH_ALL_KINDS = 16 };

    explicit CConfigureMdl(CProcessBase* owner);
    // Stops the module thread, then waits for every running search worker.
    ~CConfigureMdl() override;

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;

private:
    struct Target;       // a device's adapter and login handle
    struct SearchSlot;   // one search worker and the adapter it searches

    bool FindTarget(int32_t deviceId, Target& out);
    void Answer(const Mdl_Msg_t& request, int result, Mdl_Msg_t* reply = nullptr);
    void AnswerMsg(Mdl_Msg_t& reply);
    void AnswerWithoutPassword(const Mdl_Msg_t& request, int result);
    static QByteArray ChannelKey(int32_t deviceId, int32_t channel);

    int OnPtz(const Mdl_Msg_t& msg);
    int OnPtzPresetOrTour(const Mdl_Msg_t& msg);
    int OnPtzMove(const Mdl_Msg_t& msg);
    int OnCallPreset(const Mdl_Msg_t& msg);
    int OnGetSetConfig(const Mdl_Msg_t& msg);
    int OnChannelNames(const Mdl_Msg_t& msg);
    int OnCmd49(const Mdl_Msg_t& msg);
    int OnBindChannel(const Mdl_Msg_t& msg);
    int OnCmd5(const Mdl_Msg_t& msg);
    int OnCmd51(const Mdl_Msg_t& msg);
    int OnAlarmOutput(const Mdl_Msg_t& msg);
    int OnNetConfig(const Mdl_Msg_t& msg);
    int OnNetConfigOverNet(const Mdl_Msg_t& msg);
    int OnUpgrade(const Mdl_Msg_t& msg);
    void OnMouseClick(const Mdl_Msg_t& msg);
    void OnSyncTime(const Mdl_Msg_t& msg);

    // Login-then-retry: true when the request was parked behind a 202 to the login module.
    bool ParkUntilLoggedIn(const Mdl_Msg_t& msg);
    void UpdatePtzState(int32_t deviceId, int32_t channel, int32_t code, bool stop);

    // LAN search (notify 279).
    void OnSearch(const Mdl_Msg_t& msg);
    int StartSearch(CDeviceSdkLib* sdk, int& nextSlot);
    void WaitSearch(int slot);
    void SendSearchNotify(int32_t result, int32_t count, int32_t kind);
    static int SearchWorker(void* user);
    void RunSearch(SearchSlot& slot);

    ConfigEnv m_env;
    std::array<std::unique_ptr<SearchSlot>, SEARCH_SLOTS> m_slots;
};

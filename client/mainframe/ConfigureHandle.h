#pragma once
// The device-configuration facade: builds the configuration requests of the pages and turns
// their replies into signals. Replies arrive on the GUI thread through the main window's
// dispatcher. Caller buffers travel as tokens that end with the reply.

#include <QObject>

#include "adapters/common/ZelkApi.h"
#include "logic/ConfigRecords.h"
#include "logic/LogicMsg.h"

class CConfigureHandle : public QObject
{
    Q_OBJECT
public:
    static CConfigureHandle* GetInstance();
    // The facade when it exists; never creates it (used by the dispatcher).
    static CConfigureHandle* Existing();
    static void ReleaseInstance();

    // Sequence numbers of the requests, by which the caller recognises its reply.
    int GetDevConfig(int devId, int channel, int configCmd, void* input, void* output, int value);
    int SetDevConfig(int devId, int channel, int configCmd, void* block, int value);
    int GetChannelName(int devId);
    void SetChannelName(int devId, KX_CHANNELNAME_CFG names);
    void GetDigiChTourCfg(int devId, int channel, void* buffer);
    void SetDigiChTour(int devId, int channel, void* block);
    void SetDigitalChannel(int srcDevId, int srcChannel, int recorderDevId, int recorderChannel);
    void GetDecodeScreenDiv(int devId);
    void SetDecodeScreenDiv(int devId, int mode, int channel);
    int SetAlarmOutput(int devId, int output, int ioCmd, bool on);
    void SetNetConfig(KX_NET_CONFIGURE cfg, LOGININFO login);
    void SetConfigOverNet(KX_CONFIG_NET_COMMON cfg, LOGININFO login);

    void LoginDevice(int devId);
    void OnDeviceLogined(int devId);

    int OnLogicMsgAck(const Inner_Msg_t& request, const Inner_Msg_t& reply);
    void OnDecodeScreenDivReply(const Inner_Msg_t& reply);

signals:
    void sig_deviceLogined(int lDevID);
    void updateCfgInfo();
    void updateDigiChTourCfg(bool);
    void digiChTourSeted(bool);
    void linkWallResponse(bool);
    void refreshDecodeScreenDiv(quint32);
    void sig_RefreshChannelName(int lDevID);
    void sig_GetChannelNameResult(int lDevid, int nResult);
    void sig_SetChannelResult(int lDevID, int nResult);

private:
    CConfigureHandle() : QObject(nullptr) {}
    static int Send(Inner_Msg_t& msg);
};

// The adapter interface of UniviewAdapter: every export forwards to the one SDKUniviewConnect.
#include "adapters/uniview/SDKUniviewConnect.h"

extern "C" {

bool Zelk_InitSDK(int32_t factory)
{
    return SDKUniviewConnect::Instance()->InitSDK(factory);
}

int32_t Zelk_UnInitSDK()
{
    Ndv_Cleanup();
    SDKUniviewConnect::Destroy();
    return 1;
}

int32_t Zelk_LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                         KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t mode)
{
    return SDKUniviewConnect::Instance()->LoginDevice(address, port, user, password, info, error, mode);
}

int32_t Zelk_Logout(int32_t loginHandle)
{
    return SDKUniviewConnect::Instance()->Logout(loginHandle);
}

int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t, void *, fRealDataCallBack cb,
                           void *user, int32_t *error)
{
    return SDKUniviewConnect::Instance()->StartRealPlay(loginHandle, channel, stream, cb, user, error);
}

bool Zelk_StopRealPlay(int32_t playHandle, int32_t, int32_t)
{
    return SDKUniviewConnect::Instance()->StopRealPlay(playHandle);
}

int32_t Zelk_StartTalk(int32_t, KX_TALK_AUDIO_INFO *, fTalkDataCallBack, void *, int32_t)
{
    return 0;
}

int32_t Zelk_StopTalk(int32_t, void *)
{
    return 0;
}

int32_t Zelk_SendTalkData(int32_t, uint8_t *, int32_t)
{
    return 0;
}

bool Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t, void *, void *buffer, int32_t, int32_t, uint8_t)
{
    return SDKUniviewConnect::Instance()->GetDevConfig(loginHandle, command, buffer);
}

bool Zelk_SetDevConfig(int32_t, int32_t, int32_t, void *, int32_t, uint8_t)
{
    return false;
}

int32_t Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream)
{
    return SDKUniviewConnect::Instance()->MakeKeyFrame(loginHandle, channel, stream);
}

bool Zelk_SendPtzCtrl(int32_t, int32_t, int32_t, KX_PTZ_PARAM *, void *, int32_t, uint8_t)
{
    return false;
}

int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user)
{
    return SDKUniviewConnect::Instance()->QueryRecordFile(query, cb, user);
}

int32_t Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info *file, fPlayPosCallBack posCb,
                                  fRealDataCallBack dataCb, void *user)
{
    return SDKUniviewConnect::Instance()->PlaybackByRecordFile(loginHandle, file, posCb, dataCb, user);
}

int32_t Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info *file, const char *localPath,
                                  fPlayPosCallBack posCb, void *user)
{
    return SDKUniviewConnect::Instance()->DownLoadByRecordFile(loginHandle, file, localPath, posCb, user);
}

int32_t Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                            fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user, int32_t, int32_t)
{
    return SDKUniviewConnect::Instance()->PlaybackByTime(loginHandle, channel, startTime, endTime, posCb, dataCb,
                                                         user);
}

bool Zelk_PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps, int32_t, int32_t)
{
    return SDKUniviewConnect::Instance()->PlaybackControl(playHandle, direction, steps);
}

bool Zelk_PausePlayback(int32_t playHandle, int32_t, int32_t, uint8_t pause)
{
    return SDKUniviewConnect::Instance()->PausePlayback(playHandle, pause);
}

bool Zelk_StopPlayback(int32_t playHandle, int32_t, int32_t)
{
    return SDKUniviewConnect::Instance()->StopPlayback(playHandle);
}

bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t, int32_t)
{
    return SDKUniviewConnect::Instance()->StopDownLoad(downloadHandle);
}

bool Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t, int32_t)
{
    return SDKUniviewConnect::Instance()->SeekPlayBack(playHandle, posA, posB);
}

bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs)
{
    return SDKUniviewConnect::Instance()->SearchDevice(devices, count, waitMs);
}

int32_t Zelk_SetMessageCallback(int32_t kind, void *callback, void *user)
{
    return SDKUniviewConnect::Instance()->SetMessageCallback(kind, callback, user);
}

bool Zelk_SynDeviceTime(int32_t)
{
    return false;
}

bool Zelk_IoControl(int32_t, int32_t, void *, int32_t)
{
    return false;
}

bool ZELK_InitP2PServerAddress(const char *, int32_t, const char *, const char *, int32_t)
{
    return false;
}

int32_t ZELK_AudioEnableSend(int32_t playHandle, uint8_t enable)
{
    return SDKUniviewConnect::Instance()->AudioEnableSend(playHandle, enable);
}

}  // extern "C"

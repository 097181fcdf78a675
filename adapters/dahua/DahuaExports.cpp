// The adapter interface of DahuaAdapter: every export forwards to the one SDKDHConnect.
#include "adapters/dahua/SDKDHConnect.h"

#include <cstdio>

extern "C" {

bool Zelk_InitSDK(int32_t)
{
    return SDKDHConnect::Instance()->InitSDK();
}

int32_t Zelk_UnInitSDK()
{
    Dhn_Cleanup();
    SDKDHConnect::Destroy();
    return 1;
}

int32_t Zelk_LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                         KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t mode)
{
    return SDKDHConnect::Instance()->LoginDevice(address, port, user, password, info, error, mode);
}

int32_t Zelk_Logout(int32_t loginHandle)
{
    return SDKDHConnect::Instance()->Logout(loginHandle);
}

int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t, void *reserved,
                           fRealDataCallBack cb, void *user, int32_t *error)
{
    return SDKDHConnect::Instance()->StartRealPlay(loginHandle, channel, stream, reserved, cb, user, error);
}

bool Zelk_StopRealPlay(int32_t playHandle, int32_t, int32_t)
{
    return SDKDHConnect::Instance()->StopRealPlay(playHandle);
}

int32_t Zelk_StartTalk(int32_t loginHandle, KX_TALK_AUDIO_INFO *audio, fTalkDataCallBack cb, void *user, int32_t)
{
    return SDKDHConnect::Instance()->StartTalk(loginHandle, audio, cb, user);
}

int32_t Zelk_StopTalk(int32_t talkHandle, void *)
{
    return SDKDHConnect::Instance()->StopTalk(talkHandle);
}

int32_t Zelk_SendTalkData(int32_t talkHandle, uint8_t *buffer, int32_t size)
{
    return SDKDHConnect::Instance()->SendTalkData(talkHandle, buffer, size);
}

bool Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *, void *buffer, int32_t, int32_t,
                       uint8_t raw)
{
    return SDKDHConnect::Instance()->GetDevConfig(loginHandle, command, channel, buffer, raw);
}

bool Zelk_SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *buffer, int32_t option, uint8_t)
{
    return SDKDHConnect::Instance()->SetDevConfig(loginHandle, command, channel, buffer, option);
}

int32_t Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream)
{
    return SDKDHConnect::Instance()->MakeKeyFrame(loginHandle, channel, stream);
}

bool Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM *param, void *, int32_t,
                      uint8_t)
{
    return SDKDHConnect::Instance()->SendPtzCtrl(loginHandle, channel, command, param);
}

int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user)
{
    return SDKDHConnect::Instance()->QueryRecordFile(query, cb, user);
}

int32_t Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info *file, fPlayPosCallBack posCb,
                                  fRealDataCallBack dataCb, void *user)
{
    return SDKDHConnect::Instance()->PlaybackByRecordFile(loginHandle, file, posCb, dataCb, user);
}

int32_t Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info *file, const char *localPath,
                                  fPlayPosCallBack posCb, void *user)
{
    return SDKDHConnect::Instance()->DownLoadByRecordFile(loginHandle, file, localPath, posCb, user);
}

int32_t Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                            fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user, int32_t, int32_t)
{
    return SDKDHConnect::Instance()->PlaybackByTime(loginHandle, channel, startTime, endTime, posCb, dataCb, user);
}

bool Zelk_PlaybackControl(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return true;
}

bool Zelk_PausePlayback(int32_t playHandle, int32_t, int32_t, uint8_t pause)
{
    return SDKDHConnect::Instance()->PausePlayback(playHandle, pause);
}

bool Zelk_StopPlayback(int32_t playHandle, int32_t, int32_t)
{
    return SDKDHConnect::Instance()->StopPlayback(playHandle);
}

bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t, int32_t)
{
    return SDKDHConnect::Instance()->StopPlayback(downloadHandle);
}

bool Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t, int32_t)
{
    return SDKDHConnect::Instance()->SeekPlayBack(playHandle, posA, posB);
}

bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs)
{
    return SDKDHConnect::Instance()->SearchDevice(devices, count, waitMs);
}

int32_t Zelk_SetMessageCallback(int32_t kind, void *callback, void *user)
{
    return SDKDHConnect::Instance()->SetMessageCallback(kind, callback, user);
}

bool Zelk_SynDeviceTime(int32_t)
{
    return false;
}

bool Zelk_IoControl(int32_t loginHandle, int32_t type, void *buffer, int32_t size)
{
    return SDKDHConnect::Instance()->IoControl(loginHandle, type, buffer, size);
}

bool ZELK_InitP2PServerAddress(const char *, int32_t, const char *, const char *, int32_t)
{
    return false;
}

}  // extern "C"

// The adapter interface of DahuaAdapter: every export forwards to the one SDKDHConnect (those
// of the shape the Uniview adapter shares come from ZelkForward.h).
#include "adapters/common/ZelkForward.h"
#include "adapters/dahua/SDKDHConnect.h"

#include <cstdio>

extern "C" {

ZELK_FORWARD_EXPORTS(SDKDHConnect)

bool Zelk_InitSDK(int32_t)
{
    return SDKDHConnect::Instance()->InitSDK();
}

int32_t Zelk_UnInitSDK()
{
    // The library holds the instance's address as user data of its callbacks, so it is shut down
    // before the instance is deleted. A later call to Instance() builds a new one.
    Dhn_Cleanup();
    SDKDHConnect::Destroy();
    return 1;
}

int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t, void *reserved,
                           fRealDataCallBack cb, void *user, int32_t *error)
{
    return SDKDHConnect::Instance()->StartRealPlay(loginHandle, channel, stream, reserved, cb, user, error);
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

// The size arguments are not passed on, so the buffer must be as large as the record of its
// command; command 2, for one, fills 1092 bytes.
bool Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *, void *buffer, int32_t, int32_t,
                       uint8_t raw)
{
    return SDKDHConnect::Instance()->GetDevConfig(loginHandle, command, channel, buffer, raw);
}

bool Zelk_SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *buffer, int32_t option, uint8_t)
{
    return SDKDHConnect::Instance()->SetDevConfig(loginHandle, command, channel, buffer, option);
}

bool Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM *param, void *, int32_t,
                      uint8_t)
{
    return SDKDHConnect::Instance()->SendPtzCtrl(loginHandle, channel, command, param);
}

// Accepts each request without acting on it; pausing and seeking have their own methods in
// SDKDHConnect.
bool Zelk_PlaybackControl(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return true;
}

// Downloads sit in the same stream map as playbacks, so StopPlayback ends either kind and closes
// the recording as well.
bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t, int32_t)
{
    return SDKDHConnect::Instance()->StopPlayback(downloadHandle);
}

// The meaning of type is settled in SDKDHConnect, which maps 0 to 3 and refuses other values.
bool Zelk_IoControl(int32_t loginHandle, int32_t type, void *buffer, int32_t size)
{
    return SDKDHConnect::Instance()->IoControl(loginHandle, type, buffer, size);
}

}  // extern "C"

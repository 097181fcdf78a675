// The adapter interface of UniviewAdapter: every export forwards to the one SDKUniviewConnect
// (those of the shape the Dahua adapter shares come from ZelkForward.h).
#include "adapters/common/ZelkForward.h"
#include "adapters/uniview/SDKUniviewConnect.h"

extern "C" {

ZELK_FORWARD_EXPORTS(SDKUniviewConnect)

bool Zelk_InitSDK(int32_t factory)
{
    return SDKUniviewConnect::Instance()->InitSDK(factory);
}

// Shuts the library down before destroying the instance. The library's callbacks land on that
// instance, so the reverse order would take it away while the library is still up. The result is 1
// whatever happened.
int32_t Zelk_UnInitSDK()
{
    Ndv_Cleanup();
    SDKUniviewConnect::Destroy();
    return 1;
}

// The unnamed fourth and fifth arguments are dropped; frames reach the client only through cb.
int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t, void *, fRealDataCallBack cb,
                           void *user, int32_t *error)
{
    return SDKUniviewConnect::Instance()->StartRealPlay(loginHandle, channel, stream, cb, user, error);
}

// Talk is not offered here: all three talk exports return 0 and never touch their arguments or
// callback.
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

// Refuses every request, so settings can be read through this adapter but not written.
bool Zelk_SetDevConfig(int32_t, int32_t, int32_t, void *, int32_t, uint8_t)
{
    return false;
}

bool Zelk_SendPtzCtrl(int32_t, int32_t, int32_t, KX_PTZ_PARAM *, void *, int32_t, uint8_t)
{
    return false;
}

// The direction travels as the control code and the steps as its value; the last two arguments are
// ignored.
bool Zelk_PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps, int32_t, int32_t)
{
    return SDKUniviewConnect::Instance()->PlaybackControl(playHandle, direction, steps);
}

bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t, int32_t)
{
    return SDKUniviewConnect::Instance()->StopDownLoad(downloadHandle);
}

bool Zelk_IoControl(int32_t, int32_t, void *, int32_t)
{
    return false;
}

// The capital prefix differs from the other exports. With C linkage this spelling is the exported
// name, so it must stay.
int32_t ZELK_AudioEnableSend(int32_t playHandle, uint8_t enable)
{
    return SDKUniviewConnect::Instance()->AudioEnableSend(playHandle, enable);
}

}  // extern "C"

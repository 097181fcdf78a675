// The adapter interface of HikAdapter: every export forwards to the one SDKHIKConnect.
#include "adapters/hik/SDKHIKConnect.h"
#include "adapters/common/DebugOutput.h"

#include "platform/hcnetsdk/HCNetSDK.h"

#include <cstdio>

extern "C" {

// The first export called builds the SDKHIKConnect and reads its settings; the result is that of
// the SDK's own init.
bool Zelk_InitSDK(int32_t factory)
{
    return SDKHIKConnect::Instance()->InitSDK(factory);
}

// Tears the adapter down and returns 1 whatever the SDK answered. Destroy waits for the search and
// progress threads, so this must not be called from one of their callbacks. A later export builds
// a new SDKHIKConnect, which needs Zelk_InitSDK again.
int32_t Zelk_UnInitSDK()
{
    debugout::Text("SDKHIKConnect::UnInitNetSDK()\n");
    NET_DVR_Cleanup();
    debugout::Text("SDKHIKConnect::UnInitNetSDK()--end\n");
    std::fflush(stdout);
    SDKHIKConnect::Destroy();
    return 1;
}

// The handle returned is the adapter's own number, not the SDK's login id, and the other calls
// translate it back. 0 means that the login failed.
int32_t Zelk_LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                         KX_LOGIN_DEVICE_INFO* info, int32_t* error, int32_t)
{
    return SDKHIKConnect::Instance()->LoginDevice(address, port, user, password, info, error);
}

int32_t Zelk_Logout(int32_t loginHandle)
{
    return SDKHIKConnect::Instance()->Logout(loginHandle);
}

// The unnamed arguments are dropped. StartRealPlay opens the stream without a window, so the
// picture data reaches the client through cb.
int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t, void*, fRealDataCallBack cb,
                           void* user, int32_t* error)
{
    return SDKHIKConnect::Instance()->StartRealPlay(loginHandle, channel, stream, cb, user, error);
}

bool Zelk_StopRealPlay(int32_t playHandle, int32_t, int32_t)
{
    return SDKHIKConnect::Instance()->StopRealPlay(playHandle);
}

// The audio format is ignored, since StartTalk passes none on. The result is the SDK's talk handle
// plus 1, with 0 for failure.
int32_t Zelk_StartTalk(int32_t loginHandle, KX_TALK_AUDIO_INFO*, fTalkDataCallBack cb, void* user, int32_t)
{
    return SDKHIKConnect::Instance()->StartTalk(loginHandle, cb, user);
}

// Takes the number Zelk_StartTalk gave. That number is not in the adapter's handle tables, so it
// fits the talk calls only.
int32_t Zelk_StopTalk(int32_t talkHandle, void*)
{
    return SDKHIKConnect::Instance()->StopTalk(talkHandle);
}

int32_t Zelk_SendTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size)
{
    return SDKHIKConnect::Instance()->SendTalkData(talkHandle, buffer, size);
}

// Fails at once and leaves the caller's buffers untouched.
bool Zelk_GetDevConfig(int32_t, int32_t, int32_t, void*, void*, int32_t, int32_t, uint8_t)
{
    return false;
}

bool Zelk_SetDevConfig(int32_t, int32_t, int32_t, void*, int32_t, uint8_t)
{
    return false;
}

int32_t Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream)
{
    return SDKHIKConnect::Instance()->MakeKeyFrame(loginHandle, channel, stream);
}

// param is written as well as read: for some commands SendPtzCtrl sets its Stop field. buffer
// matters only to the command that reads the tours.
bool Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM* param, void* buffer,
                      int32_t, uint8_t)
{
    return SDKHIKConnect::Instance()->SendPtzCtrl(loginHandle, channel, command, param, buffer);
}

// 0 means that the search was started, -1 that it was not. The records come later through cb, on
// the search thread.
int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info* query, fRecordQueryCallBack cb, void* user)
{
    return SDKHIKConnect::Instance()->QueryRecordFile(query, cb, user);
}

// The position callback is dropped, so a playback reports no position; only downloads do.
int32_t Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info* file, fPlayPosCallBack,
                                  fRealDataCallBack dataCb, void* user)
{
    return SDKHIKConnect::Instance()->PlaybackByRecordFile(loginHandle, file, dataCb, user);
}

int32_t Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info* file, const char* localPath,
                                  fPlayPosCallBack posCb, void* user)
{
    return SDKHIKConnect::Instance()->DownLoadByRecordFile(loginHandle, file, localPath, posCb, user);
}

int32_t Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime, fPlayPosCallBack,
                            fRealDataCallBack dataCb, void* user, int32_t, int32_t)
{
    return SDKHIKConnect::Instance()->PlaybackByTime(loginHandle, channel, startTime, endTime, dataCb, user);
}

bool Zelk_PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps, int32_t, int32_t)
{
    return SDKHIKConnect::Instance()->PlaybackControl(playHandle, direction, steps);
}

// Any nonzero pause halts the playback, 0 lets it run on.
bool Zelk_PausePlayback(int32_t playHandle, int32_t, int32_t, uint8_t pause)
{
    return SDKHIKConnect::Instance()->PausePlayback(playHandle, pause != 0);
}

bool Zelk_StopPlayback(int32_t playHandle, int32_t, int32_t)
{
    return SDKHIKConnect::Instance()->StopPlayback(playHandle);
}

bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t, int32_t)
{
    return SDKHIKConnect::Instance()->StopDownLoad(downloadHandle);
}

// posA is a time and counts for a playback by time; posB is seconds from the file's start and
// counts for a playback by file. The other one is ignored.
bool Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t, int32_t)
{
    return SDKHIKConnect::Instance()->SeekPlayBack(playHandle, posA, posB);
}

bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO* devices, int32_t* count, int32_t waitMs)
{
    return SDKHIKConnect::Instance()->SearchDevice(devices, count, waitMs);
}

int32_t Zelk_SetMessageCallback(int32_t kind, void* callback, void* user)
{
    return SDKHIKConnect::Instance()->SetMessageCallback(kind, callback, user);
}

bool Zelk_SynDeviceTime(int32_t loginHandle)
{
    return SDKHIKConnect::Instance()->SynDeviceTime(loginHandle);
}

bool Zelk_IoControl(int32_t, int32_t, void*, int32_t)
{
    return false;
}

bool ZELK_InitP2PServerAddress(const char*, int32_t, const char*, const char*, int32_t)
{
    return false;
}

}  // extern "C"

// The adapter exports that the Dahua and Uniview adapters forward unchanged to their one
// connection object: `Connect` is a class with a static Instance() whose methods take the
// arguments as the exports pass them. An adapter expands ZELK_FORWARD_EXPORTS once inside its
// extern "C" block and writes the exports of its own shape beside it.
#pragma once

#include "adapters/common/ZelkApi.h"

// Fetches the instance anew on each call and hands back the method's result. Unnamed parameters
// are dropped: StopRealPlay receives just the play handle, PlaybackByTime loses its last two
// integers. The last two exports reach no connection and always return false. Under extern "C" the
// function name is the symbol name, so the spelling Zelk_QueryRecrodFile has to stay for callers
// that look it up, though the method is called QueryRecordFile. A second expansion in the same
// binary would define the exports twice. Inside the body, a line comment would swallow the rest,
// because the backslashes join the lines first.
#define ZELK_FORWARD_EXPORTS(Connect)                                                                            \
    int32_t Zelk_LoginDevice(const char* address, int32_t port, const char* user, const char* password,        \
                             KX_LOGIN_DEVICE_INFO* info, int32_t* error, int32_t mode)                         \
    {                                                                                                           \
        return Connect::Instance()->LoginDevice(address, port, user, password, info, error, mode);             \
    }                                                                                                           \
    int32_t Zelk_Logout(int32_t loginHandle) { return Connect::Instance()->Logout(loginHandle); }              \
    bool Zelk_StopRealPlay(int32_t playHandle, int32_t, int32_t)                                                \
    {                                                                                                           \
        return Connect::Instance()->StopRealPlay(playHandle);                                                   \
    }                                                                                                           \
    int32_t Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream)                             \
    {                                                                                                           \
        return Connect::Instance()->MakeKeyFrame(loginHandle, channel, stream);                                 \
    }                                                                                                           \
    int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info* query, fRecordQueryCallBack cb, void* user)              \
    {                                                                                                           \
        return Connect::Instance()->QueryRecordFile(query, cb, user);                                           \
    }                                                                                                           \
    int32_t Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info* file,                  \
                                      fPlayPosCallBack posCb, fRealDataCallBack dataCb, void* user)             \
    {                                                                                                           \
        return Connect::Instance()->PlaybackByRecordFile(loginHandle, file, posCb, dataCb, user);               \
    }                                                                                                           \
    int32_t Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info* file,                  \
                                      const char* localPath, fPlayPosCallBack posCb, void* user)                \
    {                                                                                                           \
        return Connect::Instance()->DownLoadByRecordFile(loginHandle, file, localPath, posCb, user);            \
    }                                                                                                           \
    int32_t Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,       \
                                fPlayPosCallBack posCb, fRealDataCallBack dataCb, void* user, int32_t, int32_t) \
    {                                                                                                           \
        return Connect::Instance()->PlaybackByTime(loginHandle, channel, startTime, endTime, posCb, dataCb,     \
                                                   user);                                                       \
    }                                                                                                           \
    bool Zelk_PausePlayback(int32_t playHandle, int32_t, int32_t, uint8_t pause)                                \
    {                                                                                                           \
        return Connect::Instance()->PausePlayback(playHandle, pause);                                           \
    }                                                                                                           \
    bool Zelk_StopPlayback(int32_t playHandle, int32_t, int32_t)                                                \
    {                                                                                                           \
        return Connect::Instance()->StopPlayback(playHandle);                                                   \
    }                                                                                                           \
    bool Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t, int32_t)                    \
    {                                                                                                           \
        return Connect::Instance()->SeekPlayBack(playHandle, posA, posB);                                       \
    }                                                                                                           \
    bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO* devices, int32_t* count, int32_t waitMs)                      \
    {                                                                                                           \
        return Connect::Instance()->SearchDevice(devices, count, waitMs);                                       \
    }                                                                                                           \
    int32_t Zelk_SetMessageCallback(int32_t kind, void* callback, void* user)                                   \
    {                                                                                                           \
        return Connect::Instance()->SetMessageCallback(kind, callback, user);                                   \
    }                                                                                                           \
    bool Zelk_SynDeviceTime(int32_t) { return false; }                                                          \
    bool ZELK_InitP2PServerAddress(const char*, int32_t, const char*, const char*, int32_t) { return false; }

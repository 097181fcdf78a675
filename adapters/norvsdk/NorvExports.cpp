// The exports of NorvSDK: each fetches the instance and forwards to one method, or is a
// single call into Quarvel with the conversions it needs.
#include "NorvSdk.h"

#include "adapters/common/TextConvert.h"
#include "platform/quarvel/Quarvel.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include "adapters/common/FieldTime.h"

namespace {

// Provides the C entry points of the library, most of them one call deep. Functions that need the
// shared object reach it through this helper and forward their arguments; the others call the
// Quarvel or NET_SDK functions directly. The direct ones adapt what differs on the way: times
// become device time structures, found files become file entries, callbacks become integers where
// required, and numeric results become bool. Unnamed parameters are accepted to keep the common
// signature and have no effect.
CNorvSdk *I()
{
    return CNorvSdk::Instance();
}

// Differs from ShortTime only in the structure it fills: file entries and the clock setting need
// this one, search conditions the other.
QUARVEL_TIME_EX LongTime(int64_t t)
{
    return ToFieldTime<QUARVEL_TIME_EX>(t);
}

QUARVEL_TIME ShortTime(int64_t t)
{
    return ToFieldTime<QUARVEL_TIME>(t);
}

// A file entry from a found record file; the name is either taken as a text or as its
// 108 bytes whole.
QUARVEL_FILE_ENTRY FileEntry(const KX_Record_File_Info &file, bool nameAsText)
{
    QUARVEL_FILE_ENTRY e;
    // Clears the name as well, which is what terminates a name copied as text.
    std::memset(&e, 0, sizeof e);
    e.channel = file.Channel;
    e.fileSize = uint32_t(file.FileSize);
    if (nameAsText) {
        // Stops one byte short of the field, so a name that fills all 108 bytes is cut to 107 and
        // the last byte stays 0.
        size_t n = strnlen(file.FileName, sizeof e.name - 1);
        std::memcpy(e.name, file.FileName, n);
    } else {
        std::memcpy(e.name, file.FileName, sizeof e.name);
    }
    e.start = LongTime(file.StartTime);
    e.end = LongTime(file.EndTime);
    return e;
}

// Takes 64-bit times, so the exports' 32-bit ones widen without loss. Fields not assigned here
// stay 0.
QUARVEL_FIND_COND Condition(int32_t channel, int32_t type, int32_t extra, int64_t start, int64_t end)
{
    QUARVEL_FIND_COND c;
    std::memset(&c, 0, sizeof c);
    c.channel = channel;
    c.recordType = type;
    c.extra = extra;
    c.start = ShortTime(start);
    c.end = ShortTime(end);
    return c;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------- the 27 common functions

ZELK_EXPORT bool Zelk_InitSDK(int32_t factory)
{
    return I()->InitSDK(factory);
}

// Returns 0 whatever happens during the shutdown calls, so the result cannot be used to detect a
// problem.
ZELK_EXPORT int32_t Zelk_UnInitSDK()
{
    NET_SDK_ExitAli();
    Quarvel_Cleanup();
    CNorvSdk::Destroy();
    return 0;
}

ZELK_EXPORT int32_t Zelk_LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                                     KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t loginKind)
{
    return I()->LoginDevice(address, port, user, password, info, error, loginKind);
}

ZELK_EXPORT int32_t Zelk_Logout(int32_t loginHandle)
{
    return I()->Logout(loginHandle);
}

ZELK_EXPORT int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t netMode,
                                       void *, fRealDataCallBack cb, void *user, int32_t *error)
{
    return I()->StartRealPlay(loginHandle, channel, stream, netMode, cb, user, error);
}

ZELK_EXPORT bool Zelk_StopRealPlay(int32_t playHandle, int32_t, int32_t)
{
    return I()->StopRealPlay(playHandle);
}

ZELK_EXPORT int32_t Zelk_StartTalk(int32_t loginHandle, KX_TALK_AUDIO_INFO *, fTalkDataCallBack cb, void *user,
                                   int32_t talkMode)
{
    return I()->StartTalk(loginHandle, cb, user, talkMode);
}

ZELK_EXPORT int32_t Zelk_StopTalk(int32_t talkHandle, void *)
{
    return I()->StopTalk(talkHandle);
}

ZELK_EXPORT int32_t Zelk_SendTalkData(int32_t talkHandle, uint8_t *buffer, int32_t size)
{
    // Only the low byte of the result is passed on, so a result of -1 reaches the caller as 255. A
    // caller cannot test for a negative value here.
    return Quarvel_SendTalkData(talkHandle, reinterpret_cast<const char *>(buffer), size) & 0xFF;
}

ZELK_EXPORT bool Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *input, void *buffer,
                                   int32_t timeoutMs, int32_t subKind, uint8_t raw)
{
    return I()->GetDevConfig(loginHandle, command, channel, input, buffer, timeoutMs, subKind, raw);
}

ZELK_EXPORT bool Zelk_SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *buffer, int32_t option,
                                   uint8_t raw)
{
    return I()->SetDevConfig(loginHandle, command, channel, buffer, option, raw);
}

ZELK_EXPORT int32_t Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream)
{
    // Streams 0 and 1 both map to 0, and any other number, negative ones included, maps to 1.
    return Quarvel_MakeKeyFrame(loginHandle, channel, (stream == 0 || stream == 1) ? 0 : 1);
}

ZELK_EXPORT bool Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM *param, void *,
                                  int32_t, uint8_t)
{
    return I()->SendPtzCtrl(loginHandle, channel, command, param);
}

ZELK_EXPORT int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user)
{
    return I()->QueryRecordFile(query, cb, user);
}

ZELK_EXPORT int32_t Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info *file,
                                              fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user)
{
    // A null file gives 0 without contacting the device. The download function below does the
    // same.
    if (!file) return 0;
    // Playback takes the name as text, ending at its first zero byte; bytes after that are not
    // sent on.
    QUARVEL_FILE_ENTRY e = FileEntry(*file, true);
    return Quarvel_PlayBackByFile(loginHandle, &e, posCb,
                                  dataCb, user);
}

ZELK_EXPORT int32_t Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t, KX_Record_File_Info *file,
                                              const char *localPath, fPlayPosCallBack posCb, void *user)
{
    if (!file) return 0;
    // Download passes the name field whole, so bytes after a terminator travel too. The entry is a
    // local variable and exists only for the duration of the call.
    QUARVEL_FILE_ENTRY e = FileEntry(*file, false);
    return Quarvel_GetFileByFile(loginHandle, &e, localPath, posCb, user);
}

ZELK_EXPORT int32_t Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                                        fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user, int32_t,
                                        int32_t extraValue)
{
    // The record type is fixed at 0 and the caller's last argument goes into the extra field, the
    // opposite of ZELK_DownLoadByTime, which passes a type and leaves extra at 0.
    QUARVEL_FIND_COND c = Condition(channel, 0, extraValue, startTime, endTime);
    // The same user pointer is given twice, once for each callback, so both callbacks receive the
    // caller's value.
    return Quarvel_PlayBackByTime(loginHandle, &c, dataCb, user,
                                  posCb, user);
}

ZELK_EXPORT bool Zelk_PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps, int32_t, int32_t)
{
    // Direction 1 sends control code 3 and any other direction sends 4, with steps as its value.
    // Pause, resume and seek below use codes 0, 1 and 2 of the same function.
    return Quarvel_PlayBackControl(playHandle, direction == 1 ? 3 : 4, steps) != 0;
}

ZELK_EXPORT bool Zelk_PausePlayback(int32_t playHandle, int32_t, int32_t, uint8_t pause)
{
    // Code 0 pauses and code 1 resumes, so the flag is inverted: a nonzero pause sends 0.
    return Quarvel_PlayBackControl(playHandle, pause ? 0 : 1, 0) != 0;
}

ZELK_EXPORT bool Zelk_StopPlayback(int32_t playHandle, int32_t, int32_t)
{
    return Quarvel_StopPlayBack(playHandle) != 0;
}

ZELK_EXPORT bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t, int32_t)
{
    return Quarvel_StopGetFile(downloadHandle) != 0;
}

// Takes a position in either of two arguments, with -1 marking the unused one. For example, posA
// 40 with posB -1 seeks to 40, and so does posA -1 with posB 40. If both carry a position, nothing
// is sent and the result is false.
ZELK_EXPORT bool Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t, int32_t)
{
    if (posB == -1) return Quarvel_PlayBackControl(playHandle, 2, posA) != 0;
    if (posA == -1) return Quarvel_PlayBackControl(playHandle, 2, posB) != 0;
    return false;
}

ZELK_EXPORT bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs)
{
    return I()->SearchDevice(devices, count, waitMs);
}

ZELK_EXPORT int32_t Zelk_SetMessageCallback(int32_t kind, void *callback, void *user)
{
    return I()->SetMessageCallback(kind, callback, user);
}

ZELK_EXPORT bool Zelk_SynDeviceTime(int32_t loginHandle)
{
    // The setting is sent as a 32-byte block with the time at its start and zeros after it, so the
    // time structure must not be larger than that.
    uint8_t block[32];
    std::memset(block, 0, sizeof block);
    // The time comes from the clock of the machine running this library, not from the caller.
    QUARVEL_TIME_EX now = LongTime(int64_t(time(nullptr)));
    std::memcpy(block, &now, sizeof now);
    // Success needs a positive result; 0 counts as failure here, as it does for the configuration
    // writes in the other files.
    return Quarvel_SetConfig(loginHandle, 45, -1, block, sizeof block, 2000) > 0;
}

// Not supported by this adapter: it returns false for all arguments and touches neither the buffer
// nor the device.
ZELK_EXPORT bool Zelk_IoControl(int32_t, int32_t, void *, int32_t)
{
    return false;
}

ZELK_EXPORT bool ZELK_InitP2PServerAddress(const char *address, int32_t port, const char *user, const char *password,
                                           int32_t serverKind)
{
    return I()->InitP2PServerAddress(address, port, user, password, serverKind);
}

// ---------------------------------------------------------------- further functions

ZELK_EXPORT bool ZELK_MouseClick(int32_t loginHandle, KX_MOUSE_INFO *mouse)
{
    return NET_SDK_ClickMouse(loginHandle, mouse) != 0;
}

ZELK_EXPORT bool ZELK_Upgrade(int32_t loginHandle, const char *firmwarePath, int32_t value1,
                              fUpgradeProgressCallBack progress, void *user)
{
    // The null test has to come before strlen, which must not be given a null pointer.
    if (!firmwarePath) return false;
    // The converted path must fit the 256-byte buffer; a longer one is refused.
    if (std::strlen(firmwarePath) + 2 > 256) return false;
    char path[256];
    // The path is converted from UTF-8 because Quarvel is given it in the ANSI code page.
    Utf8ToAnsi(firmwarePath, path);
    // Callback and user pointer travel as integers wide enough to hold a pointer. They must stay
    // usable for as long as progress may be reported, which can be after this function has
    // returned.
    return Quarvel_Upgrade(loginHandle, path, value1, reinterpret_cast<intptr_t>(progress),
                           reinterpret_cast<intptr_t>(user), 0) >= 1;
}

ZELK_EXPORT int32_t ZELK_SetDevStatusChangeCallback(fDevStatusCallBack cb, void *user)
{
    return I()->SetDevStatusChangeCallback(cb, user);
}

ZELK_EXPORT int32_t ZELK_AddPreLink(const char *deviceId)
{
    return I()->AddPreLink(deviceId);
}

ZELK_EXPORT int32_t ZELK_HS_GerDevState(KX_DEVICE_STATE *states, int32_t count)
{
    return I()->GetDevState(states, count);
}

ZELK_EXPORT bool ZELK_HS_GetConnectMode(const char *deviceId, int32_t, int32_t)
{
    return I()->GetConnectMode(deviceId);
}

ZELK_EXPORT int32_t ZELK_AddDevice(const char *deviceId, const char *deviceName)
{
    return NET_SDK_AddDevice(deviceId, deviceName);
}

ZELK_EXPORT int32_t ZELK_AudioEnableSend(int32_t playHandle, uint8_t enable)
{
    return Quarvel_AudioEnableSend(playHandle, enable);
}

ZELK_EXPORT bool ZELK_CheckUpgradeFromServer(int32_t loginHandle, char *result, int32_t waitMs)
{
    // Turns the numeric result into a bool: 0 and negative values both become false, so the caller
    // cannot tell them apart.
    return Quarvel_CheckUpgradeFromServer(loginHandle, result, waitMs) > 0;
}

ZELK_EXPORT int32_t ZELK_DecDevice(const char *deviceId)
{
    return NET_SDK_DecDevice(deviceId);
}

ZELK_EXPORT int32_t ZELK_DeviceEdit(const char *deviceId, const char *newName)
{
    return NET_SDK_DeviceEdit(deviceId, newName);
}

ZELK_EXPORT int32_t ZELK_DeviceShare(const char *deviceId, const char *account, const char *text, int32_t value)
{
    return NET_SDK_DeviceShare(deviceId, account, text, value);
}

ZELK_EXPORT int32_t ZELK_DownLoadByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                                        int32_t recordType, const char *localPath, uint8_t flag,
                                        fPlayPosCallBack posCb, void *user, int32_t value)
{
    // The times are 32-bit seconds from the caller, converted to the short time structure. Flag
    // and value bypass the condition and go straight to the download call.
    QUARVEL_FIND_COND c = Condition(channel, recordType, 0, startTime, endTime);
    return NET_SDK_GetFileByTime_V4(loginHandle, &c, localPath, flag, posCb,
                                    user, value);
}

ZELK_EXPORT int32_t ZELK_ForgetPwd(const char *account)
{
    return NET_SDK_ForgetPwd(account);
}

ZELK_EXPORT int32_t ZELK_ForgetPwdCheck(const char *account, const char *newPassword, const char *code)
{
    return NET_SDK_ForgetPwdCheck(account, newPassword, code);
}

ZELK_EXPORT int32_t ZELK_GetAliDeviceList(void *output)
{
    return NET_SDK_AliGetDeviceList(output);
}

ZELK_EXPORT int32_t ZELK_GetDeviceList(void *output, void *continuation, int32_t pageSize)
{
    // The continuation is the running offset the caller hands back (null at first).
    return NET_SDK_DanaGetDeviceList(output, reinterpret_cast<intptr_t>(continuation), pageSize);
}

ZELK_EXPORT bool ZELK_GetNorvDevList(const char *parentId, int32_t pageIndex, int32_t pageSize,
                                     KX_CLOUD_DEVICE_INFO *devices, int32_t *count)
{
    return I()->GetNorvDevList(parentId, pageIndex, pageSize, devices, count);
}

ZELK_EXPORT bool ZELK_Importend()
{
    return I()->Importend();
}

ZELK_EXPORT int32_t ZELK_LoginAliUser(const char *user, const char *password, int32_t *result)
{
    return NET_SDK_AliLoginUser(user, password, result);
}

ZELK_EXPORT bool ZELK_LoginNorvUser(const char *user, const char *password)
{
    return I()->LoginNorvUser(user, password);
}

ZELK_EXPORT int32_t ZELK_LoginUser(const char *user, const char *password, int32_t *result)
{
    return NET_SDK_DanaLoginUser(user, password, result);
}

ZELK_EXPORT int32_t ZELK_Registered(const char *account)
{
    return NET_SDK_Registered(account);
}

ZELK_EXPORT int32_t ZELK_SetConfigOverNet(int32_t, int32_t, KX_CONFIG_NET_COMMON *config, int32_t size, int32_t)
{
    // Uses fixed numbers for all but the configuration and its size; the caller's first two
    // arguments and the last one are ignored. The size must therefore match the block that config
    // points to.
    return Quarvel_SetConfigOverNet(20, -1, config, size, 10000, 0, 34569);
}

ZELK_EXPORT bool ZELK_StartUpgradeFromServer(int32_t loginHandle, char *upgradeInfo,
                                             fUpgradeProgressCallBack progress, void *user)
{
    // As in ZELK_Upgrade, the callback and user pointer are passed as integers, and only a
    // positive result counts as started.
    return Quarvel_StartUpgradeFromServer(loginHandle, upgradeInfo, reinterpret_cast<intptr_t>(progress),
                                          reinterpret_cast<intptr_t>(user)) > 0;
}

ZELK_EXPORT int32_t ZELK_UserRegCheck(const char *account, const char *password, const char *code)
{
    return NET_SDK_UserRegCheck(account, password, code);
}

} // extern "C"

// A player library for tests. Every export logs its call with its arguments and answers success,
// a fixed value or 0 when switched to fail. Built twice: in full, and as TEST_PLAYER_PARTIAL
// without the seven exports another maker's player lacks and without PlayApi_GetPlayPos and
// PlayApi_OpenStreamEx.

#include "TestSdkCommon.h"

#include "adapters/common/PlayApi.h"

namespace {

// Acts as a player whose calls tests can inspect for target, order and arguments, with nothing
// decoded or drawn. A PlayApi_ call runs two shared steps: its log line is written first, then the
// failure switches are looked up under the function's own name, so a call made to fail still
// appears in the log. Apart from log and switches, the state kept between calls is the password
// callback table below, filled by the register export and read by the fire control, both under
// g_lock.
typedef void (*PasswordCallback)(int32_t channel, int32_t value, void* user);
// Indexed by port, 0 to 127. Static storage starts zeroed, so a port nobody registered reads as
// null.
PasswordCallback g_pwdCb[128];
void* g_pwdUser[128];

}  // namespace

// Calls the decode-password callback registered for a port, as the player would on its thread.
TESTSDK_EXPORT int TestSdk_FireDecodePassword(int32_t port, int32_t value)
{
    PasswordCallback cb = nullptr;
    void* user = nullptr;
    {
        // Copies callback and user pointer as a pair under the lock, then lets go before the call.
        // The mutex is not recursive, and a callback that calls back into a logging export would
        // otherwise deadlock on it.
        std::lock_guard<std::mutex> lock(g_lock);
        if (port < 0 || port >= 128)
            return 0;
        cb = g_pwdCb[port];
        user = g_pwdUser[port];
    }
    if (!cb)
        return 0;
    // Runs on the caller's thread. The 1 returned afterwards means that the callback was called,
    // not that it acted: a notify dropped by the pool's throttle gives 1 as well.
    cb(port, value, user);
    return 1;
}

int32_t PlayApi_InitDDraw(uint32_t window)
{
    TEST_LOG(window);
    return TEST_OK(1);
}

int32_t PlayApi_SetStreamOpenMode(int32_t port, int32_t mode)
{
    TEST_LOG(port, mode);
    return TEST_OK(1);
}

int32_t PlayApi_OpenStream(int32_t port, uint8_t* header, int32_t headerSize, int32_t bufferSize)
{
    TEST_LOG(port, header, headerSize, bufferSize);
    return TEST_OK(1);
}

// No open state is kept per port, so closing a port that was never opened also succeeds; wrong
// pairing shows only in the log.
int32_t PlayApi_CloseStream(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_StartPlay(int32_t port, uint32_t window)
{
    TEST_LOG(port, window);
    return TEST_OK(1);
}

int32_t PlayApi_StopPlay(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

#ifndef TEST_PLAYER_PARTIAL
int32_t PlayApi_NOPlay(int32_t port, int32_t value)
{
    TEST_LOG(port, value);
    return TEST_OK(1);
}
#endif

int32_t PlayApi_PlayFast(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_PlaySlow(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_PlayPause(int32_t port, uint8_t pause)
{
    TEST_LOG(port, pause);
    return TEST_OK(1);
}

int32_t PlayApi_PlayOneByOneForhead(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_PlayOneByOneBack(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

#ifndef TEST_PLAYER_PARTIAL
float PlayApi_GetPlayPos(int32_t port)
{
    TEST_LOG(port);
    // 0.25 is exact in binary floating point. The failure value 0 is also a valid start position,
    // so the result alone does not tell the two apart.
    return Fails(__func__) ? 0.0f : 0.25f;
}
#endif

int32_t PlayApi_SetPlayPos(int32_t port, float position)
{
    TEST_LOG(port, position);
    return TEST_OK(1);
}

int32_t PlayApi_PlaySound(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_StopSoundShare(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_StopSound()
{
    // With no arguments, __VA_OPT__ drops the comma after the function name, and the line is
    // logged as "PlayApi_StopSound()".
    TEST_LOG();
    return TEST_OK(1);
}

int32_t PlayApi_InputData(int32_t port, uint8_t* buffer, int32_t size, int32_t dataType)
{
    TEST_LOG(port, buffer, size, dataType);
    return TEST_OK(1);
}

int32_t PlayApi_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond, int32_t blockLength, int32_t reserved, void* user)
{
    TEST_LOG(cb, bitsPerSample, samplesPerSecond, blockLength, reserved, user);
    return TEST_OK(1);
}

int32_t PlayApi_CloseAudioRecord()
{
    TEST_LOG();
    return TEST_OK(1);
}

int32_t PlayApi_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void* user)
{
    TEST_LOG(port, cb, user);
    return TEST_OK(1);
}

int32_t PlayApi_CatchPic(int32_t port, const char* path, int32_t format)
{
    TEST_LOG(port, path, format);
    return TEST_OK(1);
}

int32_t PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue)
{
    TEST_LOG(port, region, brightness, contrast, saturation, hue);
    return TEST_OK(1);
}

int32_t PlayApi_GetColor(int32_t port, int32_t region, int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue)
{
    TEST_LOG(port, region, brightness, contrast, saturation, hue);
    // Leaves before the writes, so on failure the caller's four variables keep their old values.
    // On success all four pointers must be valid; the distinct results 10, 20, 30 and 40 reveal
    // swapped outputs.
    if (Fails(__func__))
        return 0;
    *brightness = 10;
    *contrast = 20;
    *saturation = 30;
    *hue = 40;
    return 1;
}

int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind)
{
    TEST_LOG(port, kind);
    // Differs from the 88 of PlayApi_GetSourceBufferRemain, so a caller that mixes up the two
    // queries gets a visibly wrong number.
    return TEST_OK(77);
}

int32_t PlayApi_GetSourceBufferRemain(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(88);
}

int32_t PlayApi_ResetBuffer(int32_t port, int32_t kind)
{
    TEST_LOG(port, kind);
    return TEST_OK(1);
}

int32_t PlayApi_ResetSourceBuffer(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_RefreshPlay(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_QueryInfo(int32_t port, int32_t kind, char* output, int32_t size, int32_t* returned)
{
    TEST_LOG(port, kind, output, size, returned);
    // Success here does not mean data: output and returned are logged but not written, so the
    // caller's initial contents remain.
    return TEST_OK(1);
}

#ifndef TEST_PLAYER_PARTIAL
int32_t PlayApi_GetH265(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}
#endif

int32_t PlayApi_StartDataRecord(int32_t port, const char* path, int32_t kind)
{
    TEST_LOG(port, path, kind);
    return TEST_OK(1);
}

int32_t PlayApi_StopDataRecord(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_OpenFile(int32_t port, const char* path)
{
    TEST_LOG(port, path);
    return TEST_OK(1);
}

int32_t PlayApi_CloseFile(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void* user)
{
    TEST_LOG(port, cb, user);
    return TEST_OK(1);
}

int32_t PlayApi_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void* user)
{
    TEST_LOG(port, cb, user);
    return TEST_OK(1);
}

int32_t PlayApi_SetVolume(int32_t port, uint16_t volume)
{
    TEST_LOG(port, volume);
    return TEST_OK(1);
}

uint16_t PlayApi_GetVolume(int32_t port)
{
    TEST_LOG(port);
    // Two different non-zero bytes, so a volume cut to eight bits would come back as 0x34 instead
    // of 0x1234.
    return TEST_OK(0x1234);
}

#ifndef TEST_PLAYER_PARTIAL
int32_t PlayApi_ChangeWnd(int32_t port, uint32_t window)
{
    TEST_LOG(port, window);
    return TEST_OK(1);
}
#endif

int32_t PlayApi_GetPictureSize(int32_t port, int32_t* width, int32_t* height)
{
    TEST_LOG(port, width, height);
    if (Fails(__func__))
        return 0;
    // Either pointer may be null and is then skipped. For a 320 by 180 widget, the 640 by 360
    // picture gives a factor of 2 in both directions.
    if (width)
        *width = 640;
    if (height)
        *height = 360;
    return 1;
}

int32_t PlayApi_RectangleRegion(int32_t port, PLAYAPI_RECT* rect)
{
    TEST_LOG(port, rect);
    return TEST_OK(1);
}

#ifndef TEST_PLAYER_PARTIAL
int32_t PlayApi_SetHum(int32_t port, uint8_t flag, void* data, int32_t size)
{
    TEST_LOG(port, flag, data, size);
    return TEST_OK(1);
}
#endif

// Keeps no list of regions. That a copy in a second window was started (enable 1) or ended (enable
// 0) can be seen only from the logged calls.
int32_t PlayApi_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT* source, uint32_t window, uint8_t enable)
{
    TEST_LOG(port, region, source, window, enable);
    return TEST_OK(1);
}

#ifndef TEST_PLAYER_PARTIAL
int32_t PlayApi_SetPEARule(int32_t port, uint8_t flag, void* data1, int32_t size1, void* data2, int32_t size2, void* data3, int32_t size3)
{
    TEST_LOG(port, flag, data1, size1, data2, size2, data3, size3);
    return TEST_OK(1);
}
#endif

#ifndef TEST_PLAYER_PARTIAL
// The data pointers must not be dereferenced: the channel test passes plain record words such as
// 0x11223344 as data1, which are not addresses.
int32_t PlayApi_SetAnalysiLine(int32_t port, uint8_t flag, void* data1, int32_t size1, void* data2, int32_t size2, void* data3, int32_t size3)
{
    TEST_LOG(port, flag, data1, size1, data2, size2, data3, size3);
    return TEST_OK(1);
}
#endif

int32_t PlayApi_SetParam(int32_t port, int32_t value1, int32_t value2)
{
    TEST_LOG(port, value1, value2);
    return TEST_OK(1);
}

int32_t PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port, void* callback, void* user)
{
    TEST_LOG(port, callback, user);
    if (port >= 0 && port < 128) {
        // Taken only after TEST_LOG and released before TEST_OK, since both lock g_lock
        // themselves; a wider scope would deadlock.
        std::lock_guard<std::mutex> lock(g_lock);
        // The callback must really have the PasswordCallback signature, as it is later called
        // through that type. A new registration replaces the port's old one, and null removes it.
        g_pwdCb[port] = reinterpret_cast<PasswordCallback>(callback);
        g_pwdUser[port] = user;
    }
    // The failure switch changes only the result: the callback has been stored by then. A port
    // outside the table is not stored, but gets the same answer.
    return TEST_OK(1);
}

int32_t PlayApi_SetDisplayBuf(int32_t port, int32_t count)
{
    TEST_LOG(port, count);
    return TEST_OK(1);
}

int32_t PlayApi_OpenFileEx(int32_t port, const char* path, fFileRefCallBack indexCb, fDisplayCallBack displayCb, void* user)
{
    TEST_LOG(port, path, indexCb, displayCb, user);
    return TEST_OK(1);
}

#ifndef TEST_PLAYER_PARTIAL
// Left out of the partial build, so a channel whose player is that build cannot open a stream. In
// the tests mode is 0 for live data and 1 for data treated as a file.
int32_t PlayApi_OpenStreamEx(int32_t port, int32_t bufferSize, int32_t mode, fDecodeCallBack decodeCb, int32_t useCallback, void* user)
{
    TEST_LOG(port, bufferSize, mode, decodeCb, useCallback, user);
    return TEST_OK(1);
}
#endif

#ifndef TEST_PLAYER_PARTIAL
int32_t PlayApi_RigisterDrawFun(int32_t port, fDrawCallBack cb, void* user)
{
    TEST_LOG(port, cb, user);
    return TEST_OK(1);
}
#endif

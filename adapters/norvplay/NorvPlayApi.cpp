// Norv_PlayApiSdk: the player adapter for the maker's own streams and files. Every
// PlayApi_ export forwards to the player library Tessor; the client's port numbers are
// Tessor's, and the adapter keeps no state of its own.
#include "adapters/common/PlayApi.h"
#include "adapters/common/TextConvert.h"
#include "platform/tessor/Tessor.h"

#include <cstring>
#include <ctime>

namespace {

// ConvertPath takes its output as a reference to an array of exactly this size, so a caller whose
// buffer has another size does not compile.
constexpr size_t kPathBufferSize = 2048;

// Local file paths keep the local encoding (the device code page is for device texts,
// and cannot spell every file name); copied into a fixed 2048-byte buffer, a path that
// does not fit is refused rather than cut.
bool ConvertPath(const char *local, char (&out)[kPathBufferSize])
{
    // A null path is refused before strlen reads it, and the calling export then returns 0 without
    // reaching the player library.
    if (!local) return false;
    const size_t n = std::strlen(local);
    // The longest path accepted is 2046 characters: 2046 + 2 is 2048 and passes, while 2047 gives
    // 2049 and is refused. The test comes before the copy because memcpy itself knows no limit.
    if (n + 2 > kPathBufferSize) return false;
    // The one extra byte is the terminator, which the library needs to find the end of the path.
    std::memcpy(out, local, n + 1);
    return true;
}

} // namespace

extern "C" {

// The window is not passed on here; PlayApi_StartPlay hands one over for each port.
int32_t PlayApi_InitDDraw(uint32_t window)
{
    (void)window;
    return Tessor_InitDDraw();
}

int32_t PlayApi_SetStreamOpenMode(int32_t port, int32_t mode) { return Tessor_SetStreamOpenMode(port, mode); }

int32_t PlayApi_OpenStream(int32_t port, uint8_t *header, int32_t headerSize, int32_t bufferSize)
{
    return Tessor_OpenStream(port, header, headerSize, bufferSize);
}

int32_t PlayApi_CloseStream(int32_t port) { return Tessor_CloseStream(port); }
int32_t PlayApi_StartPlay(int32_t port, uint32_t window) { return Tessor_Play(port, window); }
int32_t PlayApi_StopPlay(int32_t port) { return Tessor_Stop(port); }
// The first value is dropped and the second is the library call's single argument, so swapping
// them changes which one takes effect.
int32_t PlayApi_NOPlay(int32_t value1, int32_t value2)
{
    (void)value1;
    return PLAY_SDK_NOPlay(value2);
}
int32_t PlayApi_PlayFast(int32_t port) { return Tessor_Fast(port); }
int32_t PlayApi_PlaySlow(int32_t port) { return Tessor_Slow(port); }
int32_t PlayApi_PlayPause(int32_t port, uint8_t pause) { return Tessor_Pause(port, pause); }
int32_t PlayApi_PlayOneByOneForhead(int32_t port) { return Tessor_OneByOne(port); }
int32_t PlayApi_PlayOneByOneBack(int32_t port) { return Tessor_OneByOneBack(port); }
float PlayApi_GetPlayPos(int32_t port) { return Tessor_GetPlayPos(port); }

int32_t PlayApi_SetPlayPos(int32_t port, float position)
{
    // Zero is a real seek to the start; values below it go to the reset branch, and the library
    // never sees a negative position.
    if (position < 0.0f) {
        // a negative position empties the port's buffers instead of seeking
        Tessor_ResetBuffer(port, 1);
        // The kinds 1 to 4 are reset one after the other. Their results are not looked at, so the
        // export returns 1 for a negative position even when a reset fails.
        Tessor_ResetBuffer(port, 2);
        Tessor_ResetBuffer(port, 3);
        Tessor_ResetBuffer(port, 4);
        return 1;
    }
    return Tessor_SetPlayPos(port, position);
}

int32_t PlayApi_PlaySound(int32_t port) { return Tessor_PlaySound(port); }
int32_t PlayApi_StopSoundShare(int32_t port) { return Tessor_StopSoundShare(port); }
int32_t PlayApi_StopSound() { return Tessor_StopSound(); }

// The data type is dropped, so data of different types for one port reaches the library through
// the same call, told apart only by its own bytes.
int32_t PlayApi_InputData(int32_t port, uint8_t *buffer, int32_t size, int32_t dataType)
{
    (void)dataType;
    return Tessor_InputData(port, buffer, size);
}

// The reserved value is left out of the forwarded call, so the arguments after it move up by one
// place.
int32_t PlayApi_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond,
                                int32_t blockLength, int32_t reserved, void *user)
{
    (void)reserved;
    return Tessor_OpenAudioRecord(cb, bitsPerSample, samplesPerSecond, blockLength, user);
}

int32_t PlayApi_CloseAudioRecord() { return Tessor_CloseAudioRecord(); }

int32_t PlayApi_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void *user)
{
    return Tessor_SetDisplayCallBack(port, cb, user);
}

int32_t PlayApi_CatchPic(int32_t port, const char *path, int32_t format)
{
    // The converted path lives on this call's stack, so calls on different ports do not share a
    // buffer.
    char ansi[kPathBufferSize];
    if (!ConvertPath(path, ansi)) return 0;
    return Tessor_CatchPic(port, ansi, format);
}

int32_t PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast, int32_t saturation,
                         int32_t hue)
{
    return Tessor_SetColor(port, region, brightness, contrast, saturation, hue);
}

int32_t PlayApi_GetColor(int32_t port, int32_t region, int32_t *brightness, int32_t *contrast, int32_t *saturation,
                         int32_t *hue)
{
    return Tessor_GetColor(port, region, brightness, contrast, saturation, hue);
}

int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind) { return Tessor_GetBufferValue(port, kind); }
int32_t PlayApi_GetSourceBufferRemain(int32_t port) { return Tessor_GetSourceBufferRemain(port); }
int32_t PlayApi_ResetBuffer(int32_t port, int32_t kind) { return Tessor_ResetBuffer(port, kind); }
int32_t PlayApi_ResetSourceBuffer(int32_t port) { return Tessor_ResetSourceBuffer(port); }
int32_t PlayApi_RefreshPlay(int32_t port) { return Tessor_RefreshPlay(port); }

// The play time is the one kind answered. The returned pointer is never written, so a caller
// learns of success from the result and must not read a length from it.
int32_t PlayApi_QueryInfo(int32_t port, int32_t kind, char *output, int32_t size, int32_t *returned)
{
    (void)returned;
    if (kind != PLAYAPI_QUERY_PLAYTIME || !output) return 0;
    // the caller's record must hold the six values
    if (size > 0 && size_t(size) < sizeof(PLAYAPI_TIME)) return 0;
    // The value is taken as seconds since 1970. Going through uint32_t keeps a value with its top
    // bit set positive: as a signed number, 2147483648 would turn into a date before 1970.
    const time_t t = time_t(uint32_t(Tessor_GetPlayedTime(port)));
    struct tm tmv;
    // The result is written to a local struct, so calls from several threads do not overwrite each
    // other as they could with the static struct of localtime.
    if (!localtime_r(&t, &tmv)) return 0;
    // The C library counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2
    // and leaves as 2024 and 3.
    PLAYAPI_TIME out{tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec};
    // The record is copied byte by byte because a char pointer need not be aligned for integers.
    std::memcpy(output, &out, sizeof out);
    return 1;
}

int32_t PlayApi_GetH265(int32_t port) { return PLAY_SDK_GetH265(port); }

int32_t PlayApi_StartDataRecord(int32_t port, const char *path, int32_t kind)
{
    char ansi[kPathBufferSize];
    if (!ConvertPath(path, ansi)) return 0;
    // The client's kinds are mapped to the library's formats: 1 becomes 2, 2 becomes 4, and any
    // other kind, 0 included, becomes 0.
    const int32_t format = kind == 1 ? 2 : kind == 2 ? 4 : 0;
    return Tessor_StartDataRecord(port, ansi, format);
}

int32_t PlayApi_StopDataRecord(int32_t port) { return Tessor_StopDataRecord(port); }

int32_t PlayApi_OpenFile(int32_t port, const char *path)
{
    char ansi[kPathBufferSize];
    if (!ConvertPath(path, ansi)) return 0;
    return Tessor_OpenFile(port, ansi);
}

int32_t PlayApi_CloseFile(int32_t port) { return Tessor_CloseFile(port); }

int32_t PlayApi_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void *user)
{
    return Tessor_SetFileRefCallBack(port, cb, user);
}

int32_t PlayApi_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void *user)
{
    return Tessor_SetFileEndCallBack(port, cb, user);
}

int32_t PlayApi_SetVolume(int32_t port, uint16_t volume) { return Tessor_SetVolume(port, volume); }
// The library's value is narrowed to 16 bits, the width PlayApi_SetVolume accepts.
uint16_t PlayApi_GetVolume(int32_t port) { return uint16_t(Tessor_GetVolume(port)); }
int32_t PlayApi_ChangeWnd(int32_t port, uint32_t window) { return Tessor_ChangeWnd(port, window); }

int32_t PlayApi_GetPictureSize(int32_t port, int32_t *width, int32_t *height)
{
    return Tessor_GetPictureSize(port, width, height);
}

int32_t PlayApi_RectangleRegion(int32_t port, PLAYAPI_RECT *rect) { return PLAY_SDK_RectangleRegion(port, rect); }

int32_t PlayApi_SetHum(int32_t port, uint8_t flag, void *data, int32_t size)
{
    return PLAY_SDK_SetHum(port, flag, data, size);
}

int32_t PlayApi_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT *source, uint32_t window, uint8_t enable)
{
    return Tessor_SetDisplayRegion(port, region, source, window, enable);
}

int32_t PlayApi_SetPEARule(int32_t port, uint8_t flag, void *data1, int32_t size1, void *data2, int32_t size2,
                           void *data3, int32_t size3)
{
    return PLAY_SDK_SetPEARule(port, flag, data1, size1, data2, size2, data3, size3);
}

int32_t PlayApi_SetAnalysiLine(int32_t port, uint8_t flag, void *data1, int32_t size1, void *data2, int32_t size2,
                               void *data3, int32_t size3)
{
    return PLAY_SDK_SetAnalysiLine(port, flag, data1, size1, data2, size2, data3, size3);
}

// No library call stands behind this export: it returns 0, the same value the others give for a
// refused call.
int32_t PlayApi_SetParam(int32_t port, int32_t value1, int32_t value2)
{
    (void)port;
    (void)value1;
    (void)value2;
    return 0;
}

// The callback is not stored, so it is never called and the client need not keep its user data
// alive for it.
int32_t PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port, void *callback, void *user)
{
    (void)port;
    (void)callback;
    (void)user;
    return 0;
}

int32_t PlayApi_SetDisplayBuf(int32_t port, int32_t count) { return Tessor_SetDisplayBuf(port, count); }

int32_t PlayApi_OpenFileEx(int32_t port, const char *path, fFileRefCallBack indexCb, fDisplayCallBack displayCb,
                           void *user)
{
    // The index callback is registered before the file opens, so it is in place for anything the
    // opening triggers. Its result is not tested and does not stop the opening.
    Tessor_SetFileRefCallBack(port, indexCb, user);
    char ansi[kPathBufferSize];
    if (!ConvertPath(path, ansi)) return 0;
    if (!Tessor_OpenFile(port, ansi)) return 0;
    // From here on a file is open, so a failure has to close it again; otherwise a return of 0
    // would leave the port occupied.
    if (!Tessor_SetDisplayCallBack(port, displayCb, user)) {
        Tessor_CloseFile(port);
        return 0;
    }
    return 1;
}

int32_t PlayApi_OpenStreamEx(int32_t port, int32_t bufferSize, int32_t mode, fDecodeCallBack decodeCb,
                             int32_t useCallback, void *user)
{
    // The stream is opened without a header from the client: a single zero byte stands in its
    // place, with a size of 1.
    uint8_t dummyHeader[1] = {0};
    if (!Tessor_OpenStream(port, dummyHeader, 1, bufferSize)) return 0;
    // Both steps after the opening close the stream when they fail, so the client never has to
    // call PlayApi_CloseStream after a return of 0.
    if (!Tessor_SetStreamOpenMode(port, mode)) {
        Tessor_CloseStream(port);
        return 0;
    }
    // With useCallback at 0 the callback and its user data are ignored and the opening still
    // succeeds. The flag is tested first, so the registration is not attempted.
    if (useCallback != 0 && !Tessor_SetDisplayCallBack(port, decodeCb, user)) {
        Tessor_CloseStream(port);
        return 0;
    }
    return 1;
}

int32_t PlayApi_RigisterDrawFun(int32_t port, fDrawCallBack cb, void *user) { return Tessor_RegisterDrawFun(port, cb, user); }

} // extern "C"

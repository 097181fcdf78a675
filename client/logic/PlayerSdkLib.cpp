/*
 * Forwards each method of the player interface to the library export of the same name. The macro
 * turns the method's name into both the export's name and its function pointer type, and Invoke
 * resolves the export, calls it and converts the result. Nothing is cached or remembered between
 * calls, so ports, buffers and callbacks are passed straight through and their rules are those of
 * the library.
 */
#include "logic/PlayerSdkLib.h"

#include <type_traits>

// Fn is the export's pointer type and To the result type of the interface method. Args are deduced
// from the forwarded parameters and converted to the export's own parameter types at the call, so
// a wrong PFN_ type shows up only where no conversion exists. The result is stored before it is
// converted, so an export returning void cannot be called through here.
template <typename Fn, typename To, typename... Args>
To CPlayerSdkLib::Invoke(const char* name, Args... args) const
{
    // Checked before the lookup, so ResolveExport is not called with a null module. To() is the
    // zero value of the result type.
    if (!m_module)
        return To();
    Fn fn = reinterpret_cast<Fn>(sdkmodule::ResolveExport(m_module, name));
    if (!fn)
        return To();
    // For a bool method the upper bytes of the result are ignored: 1 gives true, while 256 (0x100)
    // has a low byte of 0 and gives false. A plain conversion to bool would give true for both.
    const auto r = fn(args...);
    // A bool result of the interface is the low byte of the export's int.
    if constexpr (std::is_same<To, bool>::value)
        return static_cast<uint8_t>(r) != 0;
    else
        return static_cast<To>(r);
}

// NAME is used twice, pasted into PFN_NAME and quoted as the export's name, so the spelling must
// match the library's exactly. The ## before __VA_ARGS__ drops the comma when a call has no
// arguments, as in PlayApi_StopSound.
#define PLAYAPI_CALL(To, NAME, ...) Invoke<PFN_##NAME, To>(#NAME, ##__VA_ARGS__)

bool CPlayerSdkLib::PlayApi_InitDDraw(uint32_t window)
{
    return PLAYAPI_CALL(bool, PlayApi_InitDDraw, window);
}

bool CPlayerSdkLib::PlayApi_SetStreamOpenMode(int32_t port, int32_t mode)
{
    return PLAYAPI_CALL(bool, PlayApi_SetStreamOpenMode, port, mode);
}

// The header pointer is handed over as it is, and headerSize must describe it, since neither is
// checked here.
bool CPlayerSdkLib::PlayApi_OpenStream(int32_t port, uint8_t* header, int32_t headerSize, int32_t bufferSize)
{
    return PLAYAPI_CALL(bool, PlayApi_OpenStream, port, header, headerSize, bufferSize);
}

bool CPlayerSdkLib::PlayApi_CloseStream(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_CloseStream, port);
}

bool CPlayerSdkLib::PlayApi_StartPlay(int32_t port, uint32_t window)
{
    return PLAYAPI_CALL(bool, PlayApi_StartPlay, port, window);
}

bool CPlayerSdkLib::PlayApi_StopPlay(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_StopPlay, port);
}

bool CPlayerSdkLib::PlayApi_NOPlay(int32_t port, int32_t value)
{
    return PLAYAPI_CALL(bool, PlayApi_NOPlay, port, value);
}

bool CPlayerSdkLib::PlayApi_PlayFast(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_PlayFast, port);
}

bool CPlayerSdkLib::PlayApi_PlaySlow(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_PlaySlow, port);
}

bool CPlayerSdkLib::PlayApi_PlayPause(int32_t port, uint8_t pause)
{
    return PLAYAPI_CALL(bool, PlayApi_PlayPause, port, pause);
}

// The spelling "Forhead" is part of the export's name; correcting it would make the lookup fail
// and the method return false.
bool CPlayerSdkLib::PlayApi_PlayOneByOneForhead(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_PlayOneByOneForhead, port);
}

bool CPlayerSdkLib::PlayApi_PlayOneByOneBack(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_PlayOneByOneBack, port);
}

// Converted to float rather than tested as a bool. A result of 0.0 can mean that position or that
// the export is missing.
float CPlayerSdkLib::PlayApi_GetPlayPos(int32_t port)
{
    return PLAYAPI_CALL(float, PlayApi_GetPlayPos, port);
}

bool CPlayerSdkLib::PlayApi_SetPlayPos(int32_t port, float position)
{
    return PLAYAPI_CALL(bool, PlayApi_SetPlayPos, port, position);
}

bool CPlayerSdkLib::PlayApi_PlaySound(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_PlaySound, port);
}

bool CPlayerSdkLib::PlayApi_StopSoundShare(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_StopSoundShare, port);
}

// Takes no port, unlike PlayApi_StopSoundShare, so the caller cannot choose which port it applies
// to.
bool CPlayerSdkLib::PlayApi_StopSound()
{
    return PLAYAPI_CALL(bool, PlayApi_StopSound);
}

// The export is looked up again for each block of data. The buffer is not copied on this side.
bool CPlayerSdkLib::PlayApi_InputData(int32_t port, uint8_t* buffer, int32_t size, int32_t dataType)
{
    return PLAYAPI_CALL(bool, PlayApi_InputData, port, buffer, size, dataType);
}

// The callback and the user pointer go to the library and no copy is kept here, so the caller must
// keep whatever user points to alive while the library may still call back. With a missing export
// nothing is registered and the result is false.
bool CPlayerSdkLib::PlayApi_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond, int32_t blockLength, int32_t reserved, void* user)
{
    return PLAYAPI_CALL(bool, PlayApi_OpenAudioRecord, cb, bitsPerSample, samplesPerSecond, blockLength, reserved, user);
}

bool CPlayerSdkLib::PlayApi_CloseAudioRecord()
{
    return PLAYAPI_CALL(bool, PlayApi_CloseAudioRecord);
}

bool CPlayerSdkLib::PlayApi_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void* user)
{
    return PLAYAPI_CALL(bool, PlayApi_SetDisplayCallBack, port, cb, user);
}

// The path goes on as raw bytes without any conversion of its encoding.
bool CPlayerSdkLib::PlayApi_CatchPic(int32_t port, const char* path, int32_t format)
{
    return PLAYAPI_CALL(bool, PlayApi_CatchPic, port, path, format);
}

bool CPlayerSdkLib::PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue)
{
    return PLAYAPI_CALL(bool, PlayApi_SetColor, port, region, brightness, contrast, saturation, hue);
}

// The library writes the four values directly through the pointers. When the export is missing
// they are left untouched, so look at the result before using them.
bool CPlayerSdkLib::PlayApi_GetColor(int32_t port, int32_t region, int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue)
{
    return PLAYAPI_CALL(bool, PlayApi_GetColor, port, region, brightness, contrast, saturation, hue);
}

// The whole int32_t is kept here. A 0 also stands for a missing export, so it does not prove an
// empty buffer.
int32_t CPlayerSdkLib::PlayApi_GetBufferValue(int32_t port, int32_t kind)
{
    return PLAYAPI_CALL(int32_t, PlayApi_GetBufferValue, port, kind);
}

int32_t CPlayerSdkLib::PlayApi_GetSourceBufferRemain(int32_t port)
{
    return PLAYAPI_CALL(int32_t, PlayApi_GetSourceBufferRemain, port);
}

bool CPlayerSdkLib::PlayApi_ResetBuffer(int32_t port, int32_t kind)
{
    return PLAYAPI_CALL(bool, PlayApi_ResetBuffer, port, kind);
}

bool CPlayerSdkLib::PlayApi_ResetSourceBuffer(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_ResetSourceBuffer, port);
}

bool CPlayerSdkLib::PlayApi_RefreshPlay(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_RefreshPlay, port);
}

// output and returned are filled by the library alone; size has to state the room in output.
// Neither is written when the export is missing.
bool CPlayerSdkLib::PlayApi_QueryInfo(int32_t port, int32_t kind, char* output, int32_t size, int32_t* returned)
{
    return PLAYAPI_CALL(bool, PlayApi_QueryInfo, port, kind, output, size, returned);
}

// False also covers a library without this export, not only a negative answer.
bool CPlayerSdkLib::PlayApi_GetH265(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_GetH265, port);
}

bool CPlayerSdkLib::PlayApi_StartDataRecord(int32_t port, const char* path, int32_t kind)
{
    return PLAYAPI_CALL(bool, PlayApi_StartDataRecord, port, path, kind);
}

bool CPlayerSdkLib::PlayApi_StopDataRecord(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_StopDataRecord, port);
}

bool CPlayerSdkLib::PlayApi_OpenFile(int32_t port, const char* path)
{
    return PLAYAPI_CALL(bool, PlayApi_OpenFile, port, path);
}

bool CPlayerSdkLib::PlayApi_CloseFile(int32_t port)
{
    return PLAYAPI_CALL(bool, PlayApi_CloseFile, port);
}

bool CPlayerSdkLib::PlayApi_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void* user)
{
    return PLAYAPI_CALL(bool, PlayApi_SetFileRefCallBack, port, cb, user);
}

bool CPlayerSdkLib::PlayApi_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void* user)
{
    return PLAYAPI_CALL(bool, PlayApi_SetFileEndCallBack, port, cb, user);
}

bool CPlayerSdkLib::PlayApi_SetVolume(int32_t port, uint16_t volume)
{
    return PLAYAPI_CALL(bool, PlayApi_SetVolume, port, volume);
}

// The result is a full int32_t although PlayApi_SetVolume takes a uint16_t, and 0 may also mean
// that the export is missing.
int32_t CPlayerSdkLib::PlayApi_GetVolume(int32_t port)
{
    return PLAYAPI_CALL(int32_t, PlayApi_GetVolume, port);
}

bool CPlayerSdkLib::PlayApi_ChangeWnd(int32_t port, uint32_t window)
{
    return PLAYAPI_CALL(bool, PlayApi_ChangeWnd, port, window);
}

// Width and height keep the caller's values when the export is missing.
bool CPlayerSdkLib::PlayApi_GetPictureSize(int32_t port, int32_t* width, int32_t* height)
{
    return PLAYAPI_CALL(bool, PlayApi_GetPictureSize, port, width, height);
}

bool CPlayerSdkLib::PlayApi_RectangleRegion(int32_t port, PLAYAPI_RECT* rect)
{
    return PLAYAPI_CALL(bool, PlayApi_RectangleRegion, port, rect);
}

bool CPlayerSdkLib::PlayApi_SetHum(int32_t port, uint8_t flag, void* data, int32_t size)
{
    return PLAYAPI_CALL(bool, PlayApi_SetHum, port, flag, data, size);
}

bool CPlayerSdkLib::PlayApi_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT* source, uint32_t window, uint8_t enable)
{
    return PLAYAPI_CALL(bool, PlayApi_SetDisplayRegion, port, region, source, window, enable);
}

// Three separate blocks follow the flag, each a pointer with its own size; the untyped pointers
// mean the compiler will not notice blocks given in the wrong order.
bool CPlayerSdkLib::PlayApi_SetPEARule(int32_t port, uint8_t flag, void* data1, int32_t size1, void* data2, int32_t size2, void* data3, int32_t size3)
{
    return PLAYAPI_CALL(bool, PlayApi_SetPEARule, port, flag, data1, size1, data2, size2, data3, size3);
}

bool CPlayerSdkLib::PlayApi_SetAnalysiLine(int32_t port, uint8_t flag, void* data1, int32_t size1, void* data2, int32_t size2, void* data3, int32_t size3)
{
    return PLAYAPI_CALL(bool, PlayApi_SetAnalysiLine, port, flag, data1, size1, data2, size2, data3, size3);
}

bool CPlayerSdkLib::PlayApi_SetParam(int32_t port, int32_t value1, int32_t value2)
{
    return PLAYAPI_CALL(bool, PlayApi_SetParam, port, value1, value2);
}

// The callback is a void pointer, so its signature is not checked by the compiler, unlike the
// typed callbacks of the other methods.
bool CPlayerSdkLib::PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port, void* callback, void* user)
{
    return PLAYAPI_CALL(bool, PlayApi_SetNeedDecodePasswordCallbackFun, port, callback, user);
}

bool CPlayerSdkLib::PlayApi_SetDisplayBuf(int32_t port, int32_t count)
{
    return PLAYAPI_CALL(bool, PlayApi_SetDisplayBuf, port, count);
}

// Both callbacks share the one user pointer.
bool CPlayerSdkLib::PlayApi_OpenFileEx(int32_t port, const char* path, fFileRefCallBack indexCb, fDisplayCallBack displayCb, void* user)
{
    return PLAYAPI_CALL(bool, PlayApi_OpenFileEx, port, path, indexCb, displayCb, user);
}

// The buffer size comes second here but last in PlayApi_OpenStream, and both are plain integers
// next to others, so swapped arguments would compile.
bool CPlayerSdkLib::PlayApi_OpenStreamEx(int32_t port, int32_t bufferSize, int32_t mode, fDecodeCallBack decodeCb, int32_t useCallback, void* user)
{
    return PLAYAPI_CALL(bool, PlayApi_OpenStreamEx, port, bufferSize, mode, decodeCb, useCallback, user);
}

// "Rigister" is the export's own spelling and has to stay.
bool CPlayerSdkLib::PlayApi_RigisterDrawFun(int32_t port, fDrawCallBack cb, void* user)
{
    return PLAYAPI_CALL(bool, PlayApi_RigisterDrawFun, port, cb, user);
}

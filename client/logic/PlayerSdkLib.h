/*
 * Gives the program one typed interface over a player library that is loaded at run time. An
 * object pairs a module handle with a number, both fixed at construction, and each interface
 * method passes through the private Invoke template. Since a missing export looks the same as a
 * refusal by the library, a caller cannot tell the two apart from the result.
 */
#pragma once
// Binding of one player library. Every method looks its export up by name at the moment of the
// call; a null module or a missing export gives false, 0 or 0.0 without any message. Player
// libraries get no initialisation call and are never unloaded while the program runs.

#include "adapters/common/PlayApi.h"
#include "logic/SdkModule.h"

#include <cstdint>

// Holds no state about ports, streams or files, so it does not enforce any order of calls; callers
// have to keep opening, starting, stopping and closing in step themselves.
class CPlayerSdkLib {
public:
    // Only stores its arguments. A null module is accepted and gives an object whose methods all
    // return their zero value.
    CPlayerSdkLib(sdkmodule::Handle module, int32_t fac) : m_module(module), m_fac(fac) {}
    // Not copyable, so the binding is shared by pointer or reference.
    CPlayerSdkLib(const CPlayerSdkLib&) = delete;
    CPlayerSdkLib& operator=(const CPlayerSdkLib&) = delete;

    int32_t Fac() const { return m_fac; }
    // The raw handle stays usable by this object, so a caller must not release it.
    sdkmodule::Handle Module() const { return m_module; }

    // The player interface, in its order.
    bool PlayApi_InitDDraw(uint32_t window);
    bool PlayApi_SetStreamOpenMode(int32_t port, int32_t mode);
    bool PlayApi_OpenStream(int32_t port, uint8_t* header, int32_t headerSize, int32_t bufferSize);
    bool PlayApi_CloseStream(int32_t port);
    bool PlayApi_StartPlay(int32_t port, uint32_t window);
    bool PlayApi_StopPlay(int32_t port);
    bool PlayApi_NOPlay(int32_t port, int32_t value);
    bool PlayApi_PlayFast(int32_t port);
    bool PlayApi_PlaySlow(int32_t port);
    bool PlayApi_PlayPause(int32_t port, uint8_t pause);
    bool PlayApi_PlayOneByOneForhead(int32_t port);
    bool PlayApi_PlayOneByOneBack(int32_t port);
    float PlayApi_GetPlayPos(int32_t port);
    bool PlayApi_SetPlayPos(int32_t port, float position);
    bool PlayApi_PlaySound(int32_t port);
    bool PlayApi_StopSoundShare(int32_t port);
    bool PlayApi_StopSound();
    bool PlayApi_InputData(int32_t port, uint8_t* buffer, int32_t size, int32_t dataType);
    bool PlayApi_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond, int32_t blockLength, int32_t reserved, void* user);
    bool PlayApi_CloseAudioRecord();
    bool PlayApi_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void* user);
    bool PlayApi_CatchPic(int32_t port, const char* path, int32_t format);
    bool PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue);
    bool PlayApi_GetColor(int32_t port, int32_t region, int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue);
    int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind);
    int32_t PlayApi_GetSourceBufferRemain(int32_t port);
    bool PlayApi_ResetBuffer(int32_t port, int32_t kind);
    bool PlayApi_ResetSourceBuffer(int32_t port);
    bool PlayApi_RefreshPlay(int32_t port);
    // Output pointers here and in the other query methods are written by the library only, so set
    // them beforehand or test the result first.
    bool PlayApi_QueryInfo(int32_t port, int32_t kind, char* output, int32_t size, int32_t* returned);
    bool PlayApi_GetH265(int32_t port);
    bool PlayApi_StartDataRecord(int32_t port, const char* path, int32_t kind);
    bool PlayApi_StopDataRecord(int32_t port);
    bool PlayApi_OpenFile(int32_t port, const char* path);
    bool PlayApi_CloseFile(int32_t port);
    bool PlayApi_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void* user);
    bool PlayApi_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void* user);
    bool PlayApi_SetVolume(int32_t port, uint16_t volume);
    int32_t PlayApi_GetVolume(int32_t port);
    bool PlayApi_ChangeWnd(int32_t port, uint32_t window);
    bool PlayApi_GetPictureSize(int32_t port, int32_t* width, int32_t* height);
    bool PlayApi_RectangleRegion(int32_t port, PLAYAPI_RECT* rect);
    bool PlayApi_SetHum(int32_t port, uint8_t flag, void* data, int32_t size);
    bool PlayApi_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT* source, uint32_t window, uint8_t enable);
    bool PlayApi_SetPEARule(int32_t port, uint8_t flag, void* data1, int32_t size1, void* data2, int32_t size2, void* data3, int32_t size3);
    bool PlayApi_SetAnalysiLine(int32_t port, uint8_t flag, void* data1, int32_t size1, void* data2, int32_t size2, void* data3, int32_t size3);
    bool PlayApi_SetParam(int32_t port, int32_t value1, int32_t value2);
    // Pass a function with exactly the signature the library expects, as the void pointer hides
    // any mismatch.
    bool PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port, void* callback, void* user);
    bool PlayApi_SetDisplayBuf(int32_t port, int32_t count);
    bool PlayApi_OpenFileEx(int32_t port, const char* path, fFileRefCallBack indexCb, fDisplayCallBack displayCb, void* user);
    bool PlayApi_OpenStreamEx(int32_t port, int32_t bufferSize, int32_t mode, fDecodeCallBack decodeCb, int32_t useCallback, void* user);
    bool PlayApi_RigisterDrawFun(int32_t port, fDrawCallBack cb, void* user);

private:
    // Defined in the .cpp, so it can be instantiated only there. A new interface method needs its
    // declaration here, a PFN_ type named after the export and a forwarding body in that file.
    template <typename Fn, typename To, typename... Args>
    To Invoke(const char* name, Args... args) const;

    // Borrowed: there is no destructor to release it, and it must stay loaded as long as methods
    // may be called.
    sdkmodule::Handle m_module;
    int32_t m_fac;
};

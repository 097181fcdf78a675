// PlayCtrl: the player library of the hik streams and files, as HikPlayAdapter uses it. Our own
// stand-in over the player core that Tessor uses too (platform/tessor: ports that decode with
// FFmpeg and present into the widget of a native window id); this library keeps its own table
// of ports, which PlayM4_GetPort hands out.
//
// Streams and files start with a HIK_STREAM_HEADER (platform/hcnetsdk/HikStreamHeader.h);
// PlayM4_OpenStream and PlayM4_OpenFile refuse what does not. Results are int32_t, non-zero
// meaning success; PlayM4_GetLastError tells why a call of a port failed. Stop, CloseStream and
// CloseFile return only when no callback of that port can run any more.
#pragma once

#include "adapters/common/PlayApi.h"

#include <cstdint>

#define PLAYM4_API extern "C" __attribute__((visibility("default")))

enum : int32_t {
    PLAYM4_MAX_PORTS = 500,

    PLAYM4_STREAME_REALTIME = 0,
    PLAYM4_STREAME_FILE = 1,

    // errors of PlayM4_GetLastError
    PLAYM4_NOERROR = 0,
    PLAYM4_PARA_OVER = 1,        // a bad argument
    PLAYM4_ORDER_ERROR = 2,      // called in the wrong order (nothing open)
    PLAYM4_BUF_OVER = 11,        // the source buffer is full
    PLAYM4_OPEN_FILE_ERROR = 12,
    PLAYM4_FILEHEADER_UNKNOWN = 19,
    PLAYM4_NOT_SUPPORT = 21,
    PLAYM4_NEED_LARGER_BUFFER = 32,
    PLAYM4_NO_PICTURE = 33,
};

// Called for every decoded picture of a port (the stand-in's decode callback of OpenStream's
// caller); the arguments are those of the display callback.
typedef fDisplayCallBack fPlayM4DecCallBack;
typedef void (*fPlayM4FileEndCallBack)(int32_t port, void* user);

PLAYM4_API int32_t PlayM4_GetPort(int32_t* port);
PLAYM4_API int32_t PlayM4_FreePort(int32_t port);
PLAYM4_API uint32_t PlayM4_GetLastError(int32_t port);

PLAYM4_API int32_t PlayM4_SetStreamOpenMode(int32_t port, uint32_t mode);
PLAYM4_API int32_t PlayM4_OpenStream(int32_t port, uint8_t* header, uint32_t headerSize, uint32_t bufferSize);
PLAYM4_API int32_t PlayM4_CloseStream(int32_t port);
PLAYM4_API int32_t PlayM4_InputData(int32_t port, uint8_t* buffer, uint32_t size);
PLAYM4_API int32_t PlayM4_SetDecCallBackEx(int32_t port, fPlayM4DecCallBack callback, char* buffer, int32_t size);

PLAYM4_API int32_t PlayM4_Play(int32_t port, uint32_t window);
PLAYM4_API int32_t PlayM4_Stop(int32_t port);
PLAYM4_API int32_t PlayM4_Pause(int32_t port, uint32_t pause);
PLAYM4_API int32_t PlayM4_Fast(int32_t port);
PLAYM4_API int32_t PlayM4_Slow(int32_t port);
PLAYM4_API int32_t PlayM4_OneByOne(int32_t port);
PLAYM4_API int32_t PlayM4_OneByOneBack(int32_t port);
PLAYM4_API float PlayM4_GetPlayPos(int32_t port);
PLAYM4_API int32_t PlayM4_SetPlayPos(int32_t port, float position);
PLAYM4_API int32_t PlayM4_RefreshPlay(int32_t port);

PLAYM4_API int32_t PlayM4_PlaySound(int32_t port);
PLAYM4_API int32_t PlayM4_StopSound();
PLAYM4_API int32_t PlayM4_StopSoundShare(int32_t port);
PLAYM4_API int32_t PlayM4_SetVolume(int32_t port, uint16_t volume);
PLAYM4_API uint16_t PlayM4_GetVolume(int32_t port);

PLAYM4_API int32_t PlayM4_SetDisplayCallBack(int32_t port, fDisplayCallBack callback);
PLAYM4_API int32_t PlayM4_SetColor(int32_t port, uint32_t region, int32_t brightness, int32_t contrast,
                                   int32_t saturation, int32_t hue);
PLAYM4_API int32_t PlayM4_GetColor(int32_t port, uint32_t region, int32_t* brightness, int32_t* contrast,
                                   int32_t* saturation, int32_t* hue);
PLAYM4_API int32_t PlayM4_GetBufferValue(int32_t port, uint32_t kind);
PLAYM4_API int32_t PlayM4_GetSourceBufferRemain(int32_t port);
PLAYM4_API int32_t PlayM4_ResetBuffer(int32_t port, uint32_t kind);
PLAYM4_API int32_t PlayM4_ResetSourceBuffer(int32_t port);
PLAYM4_API int32_t PlayM4_SetDisplayBuf(int32_t port, uint32_t count);
PLAYM4_API int32_t PlayM4_GetPictureSize(int32_t port, int32_t* width, int32_t* height);
PLAYM4_API int32_t PlayM4_SetDisplayRegion(int32_t port, uint32_t region, PLAYAPI_RECT* source, uint32_t window,
                                           int32_t enable);
// The draw function gets a QPainter* over the window, after the picture is painted into it.
PLAYM4_API int32_t PlayM4_RegisterDrawFun(int32_t port, fDrawCallBack callback, void* user);

// Time of the current picture packed in 32 bits: (year - 2000) << 26 | month << 22 | day << 17 |
// hour << 12 | minute << 6 | second; 0 before the first picture.
PLAYM4_API uint32_t PlayM4_GetSpecialData(int32_t port);
// The current picture as a BMP or JPEG file image in the caller's buffer; *written its size.
PLAYM4_API int32_t PlayM4_GetBMP(int32_t port, uint8_t* buffer, uint32_t size, uint32_t* written);
PLAYM4_API int32_t PlayM4_GetJPEG(int32_t port, uint8_t* buffer, uint32_t size, uint32_t* written);

PLAYM4_API int32_t PlayM4_OpenFile(int32_t port, const char* path);
PLAYM4_API int32_t PlayM4_CloseFile(int32_t port);
PLAYM4_API int32_t PlayM4_SetFileRefCallBack(int32_t port, fFileRefCallBack callback, void* user);
PLAYM4_API int32_t PlayM4_SetFileEndCallback(int32_t port, fPlayM4FileEndCallBack callback, void* user);

// Figures of the player core's port, for tests and benchmarks; false when nothing is open.
struct TessorStats;
PLAYM4_API int32_t PlayM4Sim_GetStats(int32_t port, TessorStats* stats);
// Ports handed out and not yet freed.
PLAYM4_API int32_t PlayM4Sim_PortsInUse();

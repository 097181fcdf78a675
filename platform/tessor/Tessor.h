// Tessor: the maker's player library (stand-in of our own). Per-port players that take
// the private frame format (live streams, recorded streams and files) or AVI / other
// container files, decode H.264, H.265 and G.711 on one thread per port and present the
// newest picture into the widget whose native window id the caller gives.
//
// Results are int32_t, non-zero meaning success. Path arguments are local file paths in
// the local 8-bit encoding (UTF-8), never converted; callbacks are those of
// adapters/common/PlayApi.h. Stop, CloseStream and CloseFile return only when no
// callback of that port can run any more.
#pragma once

#include "adapters/common/PlayApi.h"

#include <cstdint>

#define TESSOR_API __attribute__((visibility("default")))

enum : int32_t {
    TESSOR_MAX_PORTS = 512,

    // buffer kinds of Tessor_GetBufferValue / Tessor_ResetBuffer
    TESSOR_BUF_SOURCE = 1,  // bytes not yet parsed
    TESSOR_BUF_VIDEO = 2,   // frames inside the video decoder
    TESSOR_BUF_AUDIO = 3,   // frames inside the audio decoder
    TESSOR_BUF_DISPLAY = 4, // pictures waiting for the window

    // file formats of Tessor_StartDataRecord
    TESSOR_REC_RAW = 0,     // the stream as received
    TESSOR_REC_ES = 2,      // the video elementary stream (payloads only)
    TESSOR_REC_AVI = 4,     // AVI file with the video stream

    TESSOR_COLOR_DEFAULT = 64, // colour values range 0..128
};

extern "C" {

TESSOR_API int32_t Tessor_InitDDraw();
TESSOR_API int32_t Tessor_SetStreamOpenMode(int32_t port, int32_t mode);
TESSOR_API int32_t Tessor_OpenStream(int32_t port, uint8_t *header, int32_t headerSize, int32_t bufferSize);
TESSOR_API int32_t Tessor_CloseStream(int32_t port);
TESSOR_API int32_t Tessor_Play(int32_t port, uint32_t window);
TESSOR_API int32_t Tessor_Stop(int32_t port);
TESSOR_API int32_t Tessor_Fast(int32_t port);
TESSOR_API int32_t Tessor_Slow(int32_t port);
TESSOR_API int32_t Tessor_Pause(int32_t port, uint8_t pause);
TESSOR_API int32_t Tessor_OneByOne(int32_t port);
TESSOR_API int32_t Tessor_OneByOneBack(int32_t port);
TESSOR_API float Tessor_GetPlayPos(int32_t port);
TESSOR_API int32_t Tessor_SetPlayPos(int32_t port, float position);
TESSOR_API int32_t Tessor_PlaySound(int32_t port);
TESSOR_API int32_t Tessor_StopSoundShare(int32_t port);
TESSOR_API int32_t Tessor_StopSound();
TESSOR_API int32_t Tessor_InputData(int32_t port, uint8_t *buffer, int32_t size);
TESSOR_API int32_t Tessor_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond,
                                          int32_t blockLength, void *user);
TESSOR_API int32_t Tessor_CloseAudioRecord();
TESSOR_API int32_t Tessor_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void *user);
TESSOR_API int32_t Tessor_CatchPic(int32_t port, const char *path, int32_t format);
TESSOR_API int32_t Tessor_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast,
                                   int32_t saturation, int32_t hue);
TESSOR_API int32_t Tessor_GetColor(int32_t port, int32_t region, int32_t *brightness, int32_t *contrast,
                                   int32_t *saturation, int32_t *hue);
TESSOR_API int32_t Tessor_GetBufferValue(int32_t port, int32_t kind);
TESSOR_API int32_t Tessor_GetSourceBufferRemain(int32_t port);
TESSOR_API int32_t Tessor_ResetBuffer(int32_t port, int32_t kind);
TESSOR_API int32_t Tessor_ResetSourceBuffer(int32_t port);
TESSOR_API int32_t Tessor_RefreshPlay(int32_t port);
// Absolute time of the current picture in seconds since 1970 (stream time when the
// stream carries none); 0 before the first picture.
TESSOR_API int64_t Tessor_GetPlayedTime(int32_t port);
TESSOR_API int32_t Tessor_StartDataRecord(int32_t port, const char *path, int32_t format);
TESSOR_API int32_t Tessor_StopDataRecord(int32_t port);
TESSOR_API int32_t Tessor_OpenFile(int32_t port, const char *path);
TESSOR_API int32_t Tessor_CloseFile(int32_t port);
TESSOR_API int32_t Tessor_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void *user);
TESSOR_API int32_t Tessor_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void *user);
TESSOR_API int32_t Tessor_SetVolume(int32_t port, uint16_t volume);
TESSOR_API uint32_t Tessor_GetVolume(int32_t port);
TESSOR_API int32_t Tessor_SetDisplayBuf(int32_t port, int32_t count);
TESSOR_API int32_t Tessor_ChangeWnd(int32_t port, uint32_t window);
TESSOR_API int32_t Tessor_GetPictureSize(int32_t port, int32_t *width, int32_t *height);
// Region 0: the part of the picture shown in the port's window (the window is not used).
// Region 1 and above: the whole picture is shown in `window` as well (enable 1) or no longer
// (enable 0); moving the picture into such a window (Tessor_ChangeWnd) ends its copy.
TESSOR_API int32_t Tessor_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT *source, uint32_t window,
                                           uint8_t enable);
TESSOR_API int32_t Tessor_RegisterDrawFun(int32_t port, fDrawCallBack cb, void *user);

TESSOR_API int32_t PLAY_SDK_GetH265(int32_t port);
TESSOR_API int32_t PLAY_SDK_RectangleRegion(int32_t port, PLAYAPI_RECT *rect);
TESSOR_API int32_t PLAY_SDK_SetHum(int32_t port, uint8_t flag, void *data, int32_t size);
TESSOR_API int32_t PLAY_SDK_SetPEARule(int32_t port, uint8_t flag, void *data1, int32_t size1, void *data2,
                                       int32_t size2, void *data3, int32_t size3);
TESSOR_API int32_t PLAY_SDK_SetAnalysiLine(int32_t port, uint8_t flag, void *data1, int32_t size1, void *data2,
                                           int32_t size2, void *data3, int32_t size3);
TESSOR_API int32_t PLAY_SDK_NOPlay(int32_t value);

// Figures of a port for tests and the benchmark: pictures decoded, pictures replaced
// before conversion for the window (a newer one came before the window painted), pictures
// converted for the window, pictures painted by it, pictures converted but not painted,
// bytes skipped as corrupt. false when the port does not exist.
struct TessorStats {
    uint64_t decoded;
    uint64_t notShown;
    uint64_t handedToWindow;
    uint64_t painted;
    uint64_t dropped;
    uint64_t skippedBytes;
    uint64_t decodeErrors;
    uint64_t audioBlocks;
    uint64_t decodeThreadCpuNs; // CPU time of the port's decode thread so far
};
TESSOR_API int32_t Tessor_GetStats(int32_t port, TessorStats *stats);

// Further figures of a port: pictures a live port did not decode because it was behind and
// skipped to the next key frame (or had no key frame yet); blocks a live port refused because
// its source buffer was full (each makes it skip to the next key frame); picture buffers
// allocated for the window (reused from picture to picture while the window keeps its size;
// none while pictures are converted straight into the window's memory); conversions done for
// the window (repaints of the same picture included) and those of them that went through a
// picture of their own, drawn into the window afterwards.
struct TessorLiveStats {
    uint64_t skippedPictures;
    uint64_t refusedBlocks;
    uint64_t pictureBuffers;
    uint64_t conversions;
    uint64_t copiedConversions;
    uint64_t converterBuilds; // colour converters made: one per change of picture or window size, format or range
    // When the port's own thread last began to put a picture into the port's window (steady
    // clock, microseconds, as Tessor_NowUs; 0 before the first): the window's interval counts
    // from it. Read in the painted hook, which runs on that thread right after the put, it is
    // that put's start.
    int64_t lastPutStartUs;
};
TESSOR_API int32_t Tessor_GetLiveStats(int32_t port, TessorLiveStats *stats);

// For tests and benchmarks. The decode hook runs on the port's decode thread before each
// picture is decoded, in the port's decoding turn (a slow hook is a slow decoder); the painted hook runs after a new picture was
// painted (on the GUI thread, or on the port's decode thread where it puts pictures into the
// window or its backing store itself), with the steady-clock time (microseconds) at which the block that completed the
// picture came in, and the time of the paint.
typedef void (*TessorDecodeHook)(int32_t port, void *user);
typedef void (*TessorPaintedHook)(int32_t port, int64_t arrivalUs, int64_t paintedUs, void *user);
TESSOR_API int32_t Tessor_SetDecodeHook(int32_t port, TessorDecodeHook hook, void *user);
TESSOR_API int32_t Tessor_SetPaintedHook(int32_t port, TessorPaintedHook hook, void *user);
// The steady-clock time in microseconds that the hooks use.
TESSOR_API int64_t Tessor_NowUs();

} // extern "C"

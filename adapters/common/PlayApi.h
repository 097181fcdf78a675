// Player adapter interface: the plain C exports of a player adapter library (names
// beginning PlayApi_). A player adapter decodes a device's stream or a recorded file
// and renders it into a native window whose id the client passes as 32 bits.
//
// The client resolves each export by name at every call, so every function also has a
// pointer type PFN_<name>. The misspelt names (PlayOneByOneForhead, RigisterDrawFun,
// SetAnalysiLine) are part of the contract.
//
// Results are int32_t, non-zero meaning success, unless a comment says otherwise.
// Paths are UTF-8; adapters convert them to the player library's 8-bit code page.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// Puts the function in the DLL's export table. Together with extern "C" below, this leaves a plain
// name that can be looked up at run time.
#define PLAYAPI_EXPORT __declspec(dllexport)
#else
// Keeps the symbol in the dynamic symbol table even when the library is built with
// -fvisibility=hidden. Without it such a build would still link, but the lookup by name would find
// nothing.
#define PLAYAPI_EXPORT __attribute__((visibility("default")))
#endif

#pragma pack(push, 1)
// Rectangle of PlayApi_RectangleRegion and PlayApi_SetDisplayRegion.
struct PLAYAPI_RECT {
    // The four values are edges, not an origin with a size, so a region 640 wide starting at 100
    // has left 100 and right 740.
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
// Output of PlayApi_QueryInfo kind 1: the time of the current picture.
struct PLAYAPI_TIME {
    // The six member names are the ones FromFieldTime and ToFieldTime in FieldTime.h expect, so
    // both templates accept this type unchanged. Renaming a member would break that.
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};
// Picture handed to display and decode callbacks: planar YUV 4:2:0 (I420), planes
// packed one after the other (width*height luma, then quarter-size U and V).
struct PLAYAPI_FRAME_INFO {
    // For a picture, width and height give the plane offsets in the data. At 1920x1080 luma takes
    // 2073600 bytes, U starts at 2073600, V at 2592000, and the whole picture is 3110400 bytes.
    int32_t width;
    int32_t height;
    // As a signed 32-bit count of milliseconds this can reach 2147483647, a little under 25 days
    // of stream time.
    int32_t stamp;     // milliseconds of stream time
    // A callback has to look at this before it reads the data as planes, because the same callback
    // type also delivers decoded audio blocks.
    int32_t type;      // PLAYAPI_FRAME_YV12 or PLAYAPI_FRAME_AUDIO16
    int32_t frameRate;
};
#pragma pack(pop)

// The sizes are fixed at compile time because the library and its client are built separately and
// share these structs as raw memory. Four 32-bit fields give 16 bytes; an added field or a changed
// type stops the build here instead of shifting fields at run time.
static_assert(sizeof(PLAYAPI_RECT) == 16, "PLAYAPI_RECT size");
// Six 32-bit fields. This is also the room a caller has to provide when it asks PlayApi_QueryInfo
// for the playing time.
static_assert(sizeof(PLAYAPI_TIME) == 24, "PLAYAPI_TIME size");
// Five 32-bit fields. Callbacks receive this struct by pointer, so both sides must agree on every
// offset.
static_assert(sizeof(PLAYAPI_FRAME_INFO) == 20, "PLAYAPI_FRAME_INFO size");

// The enum is unscoped with a fixed int32_t base, so its constants go straight into the int32_t
// parameters below without a cast. The groups reuse values: PLAYAPI_STREAM_FILE, PLAYAPI_PIC_BMP
// and PLAYAPI_QUERY_PLAYTIME are all 1, so the compiler will not notice a constant taken from the
// wrong group.
enum : int32_t {
    PLAYAPI_STREAM_REALTIME = 0, // live video
    PLAYAPI_STREAM_FILE = 1,     // playback of a device recording

    PLAYAPI_PIC_JPEG = 0,        // PlayApi_CatchPic format
    PLAYAPI_PIC_BMP = 1,

    PLAYAPI_QUERY_PLAYTIME = 1,  // PlayApi_QueryInfo kind answered by Norv_PlayApiSdk

    PLAYAPI_FRAME_YV12 = 3,      // PLAYAPI_FRAME_INFO::type
    PLAYAPI_FRAME_AUDIO16 = 101,

    PLAYAPI_LIVE_BUFFER_SIZE = 7680000, // source buffer the client asks for live video
};

extern "C" {

// ---------------------------------------------------------------- callbacks
// Arguments of these callbacks are the player library's (Tessor's here).

// A decoded picture (or decoded audio block): data with its size and description.
typedef void (*fDisplayCallBack)(int32_t port, const uint8_t *data, int32_t size, const PLAYAPI_FRAME_INFO *info,
                                 void *user);
// The decode callback of PlayApi_OpenStreamEx has the display callback's shape.
typedef fDisplayCallBack fDecodeCallBack;
// A file's index was built.
typedef void (*fFileRefCallBack)(int32_t port, void *user);
// A played file reached its end (called once).
typedef void (*fFileEndCallBack)(int32_t port, void *user);
// Called for every displayed picture with a QPainter* on the picture (GUI thread).
typedef void (*fDrawCallBack)(int32_t port, void *painter, void *user);
// Every captured microphone block.
typedef void (*fAudioRecordCallBack)(const uint8_t *data, int32_t size, void *user);

// ---------------------------------------------------------------- functions (client's order)

typedef int32_t (*PFN_PlayApi_InitDDraw)(uint32_t window);
// The port is the number that ties calls together: functions working on one player take it first,
// and the stream, file and picture callbacks hand it back.
typedef int32_t (*PFN_PlayApi_SetStreamOpenMode)(int32_t port, int32_t mode);
// The header and the buffer are passed as non-const pointers, so a caller holding const data needs
// a copy or a cast.
typedef int32_t (*PFN_PlayApi_OpenStream)(int32_t port, uint8_t *header, int32_t headerSize, int32_t bufferSize);
typedef int32_t (*PFN_PlayApi_CloseStream)(int32_t port);
typedef int32_t (*PFN_PlayApi_StartPlay)(int32_t port, uint32_t window);
typedef int32_t (*PFN_PlayApi_StopPlay)(int32_t port);
// One of the few functions without a port: both arguments are plain values.
typedef int32_t (*PFN_PlayApi_NOPlay)(int32_t value1, int32_t value2);
typedef int32_t (*PFN_PlayApi_PlayFast)(int32_t port);
typedef int32_t (*PFN_PlayApi_PlaySlow)(int32_t port);
// The flag is a single byte, while flags such as useCallback in PlayApi_OpenStreamEx are 32 bits
// wide. Keep the width the same here and in the declaration below.
typedef int32_t (*PFN_PlayApi_PlayPause)(int32_t port, uint8_t pause);
typedef int32_t (*PFN_PlayApi_PlayOneByOneForhead)(int32_t port);
typedef int32_t (*PFN_PlayApi_PlayOneByOneBack)(int32_t port);
// The result is a float, so the rule that non-zero means success does not apply, and 0 is an
// ordinary value. Calling it through a pointer type that returns an integer would read the wrong
// register on common 64-bit platforms.
typedef float (*PFN_PlayApi_GetPlayPos)(int32_t port);
typedef int32_t (*PFN_PlayApi_SetPlayPos)(int32_t port, float position);
typedef int32_t (*PFN_PlayApi_PlaySound)(int32_t port);
typedef int32_t (*PFN_PlayApi_StopSoundShare)(int32_t port);
// Takes no port, unlike PlayApi_StopSoundShare, so the caller cannot say here which player is
// meant.
typedef int32_t (*PFN_PlayApi_StopSound)();
typedef int32_t (*PFN_PlayApi_InputData)(int32_t port, uint8_t *buffer, int32_t size, int32_t dataType);
// Recording is not tied to a port, and the callback is not given one either. The user value is the
// only context the callback receives besides the block itself.
typedef int32_t (*PFN_PlayApi_OpenAudioRecord)(fAudioRecordCallBack cb, int32_t bitsPerSample,
                                               int32_t samplesPerSecond, int32_t blockLength, int32_t reserved,
                                               void *user);
typedef int32_t (*PFN_PlayApi_CloseAudioRecord)();
// The callback is told the port as well as the user value, so one function can serve several
// players.
typedef int32_t (*PFN_PlayApi_SetDisplayCallBack)(int32_t port, fDisplayCallBack cb, void *user);
typedef int32_t (*PFN_PlayApi_CatchPic)(int32_t port, const char *path, int32_t format);
typedef int32_t (*PFN_PlayApi_SetColor)(int32_t port, int32_t region, int32_t brightness, int32_t contrast,
                                        int32_t saturation, int32_t hue);
// The four outputs come in the same order as the inputs of PlayApi_SetColor. They all have the
// same type, so swapping two of them would compile without a warning.
typedef int32_t (*PFN_PlayApi_GetColor)(int32_t port, int32_t region, int32_t *brightness, int32_t *contrast,
                                        int32_t *saturation, int32_t *hue);
typedef int32_t (*PFN_PlayApi_GetBufferValue)(int32_t port, int32_t kind);
typedef int32_t (*PFN_PlayApi_GetSourceBufferRemain)(int32_t port);
typedef int32_t (*PFN_PlayApi_ResetBuffer)(int32_t port, int32_t kind);
typedef int32_t (*PFN_PlayApi_ResetSourceBuffer)(int32_t port);
typedef int32_t (*PFN_PlayApi_RefreshPlay)(int32_t port);
// The output is an untyped buffer whose layout depends on kind. For PLAYAPI_QUERY_PLAYTIME it is a
// PLAYAPI_TIME, so size should be at least 24.
typedef int32_t (*PFN_PlayApi_QueryInfo)(int32_t port, int32_t kind, char *output, int32_t size,
                                         int32_t *returned);
typedef int32_t (*PFN_PlayApi_GetH265)(int32_t port);
typedef int32_t (*PFN_PlayApi_StartDataRecord)(int32_t port, const char *path, int32_t kind);
typedef int32_t (*PFN_PlayApi_StopDataRecord)(int32_t port);
typedef int32_t (*PFN_PlayApi_OpenFile)(int32_t port, const char *path);
typedef int32_t (*PFN_PlayApi_CloseFile)(int32_t port);
typedef int32_t (*PFN_PlayApi_SetFileRefCallBack)(int32_t port, fFileRefCallBack cb, void *user);
typedef int32_t (*PFN_PlayApi_SetFileEndCallBack)(int32_t port, fFileEndCallBack cb, void *user);
// Volume is 16 bits wide, so a larger value is cut down before the call: 65536 would arrive as 0.
typedef int32_t (*PFN_PlayApi_SetVolume)(int32_t port, uint16_t volume);
// Returns the volume itself as 16 bits, so 0 can be a real volume and not only a failure.
typedef uint16_t (*PFN_PlayApi_GetVolume)(int32_t port);
typedef int32_t (*PFN_PlayApi_ChangeWnd)(int32_t port, uint32_t window);
typedef int32_t (*PFN_PlayApi_GetPictureSize)(int32_t port, int32_t *width, int32_t *height);
typedef int32_t (*PFN_PlayApi_RectangleRegion)(int32_t port, PLAYAPI_RECT *rect);
typedef int32_t (*PFN_PlayApi_SetHum)(int32_t port, uint8_t flag, void *data, int32_t size);
typedef int32_t (*PFN_PlayApi_SetDisplayRegion)(int32_t port, int32_t region, PLAYAPI_RECT *source,
                                                uint32_t window, uint8_t enable);
// Three blocks, each an untyped pointer followed by its size in the next argument. The compiler
// can check neither the type of a block nor that a size belongs to its pointer.
typedef int32_t (*PFN_PlayApi_SetPEARule)(int32_t port, uint8_t flag, void *data1, int32_t size1, void *data2,
                                          int32_t size2, void *data3, int32_t size3);
typedef int32_t (*PFN_PlayApi_SetAnalysiLine)(int32_t port, uint8_t flag, void *data1, int32_t size1,
                                              void *data2, int32_t size2, void *data3, int32_t size3);
typedef int32_t (*PFN_PlayApi_SetParam)(int32_t port, int32_t value1, int32_t value2);
// The callback is passed as void*, so its signature is not checked here; a caller has to cast its
// function pointer.
typedef int32_t (*PFN_PlayApi_SetNeedDecodePasswordCallbackFun)(int32_t port, void *callback, void *user);
typedef int32_t (*PFN_PlayApi_SetDisplayBuf)(int32_t port, int32_t count);
// Takes the index callback together with the path, where PlayApi_OpenFile leaves it to a separate
// PlayApi_SetFileRefCallBack call. Both callbacks share the one user value.
typedef int32_t (*PFN_PlayApi_OpenFileEx)(int32_t port, const char *path, fFileRefCallBack indexCb,
                                          fDisplayCallBack displayCb, void *user);
// Unlike PlayApi_OpenStream it takes no header block; the mode and the decode callback are given
// in the same call instead.
typedef int32_t (*PFN_PlayApi_OpenStreamEx)(int32_t port, int32_t bufferSize, int32_t mode, fDecodeCallBack decodeCb,
                                            int32_t useCallback, void *user);
// The painter reaches the callback as void*, which keeps Qt out of this header. Since it runs on
// the GUI thread for every displayed picture, slow work in it holds up the window.
typedef int32_t (*PFN_PlayApi_RigisterDrawFun)(int32_t port, fDrawCallBack cb, void *user);

// Each declaration repeats the signature of its PFN_ type above. Nothing compares the two, so a
// change to one has to be made in the other as well, or a client calling through the pointer
// passes its arguments wrongly. C linkage also rules out overloads, so a variant needs a name of
// its own, as the Ex functions have.
PLAYAPI_EXPORT int32_t PlayApi_InitDDraw(uint32_t window);
PLAYAPI_EXPORT int32_t PlayApi_SetStreamOpenMode(int32_t port, int32_t mode);
PLAYAPI_EXPORT int32_t PlayApi_OpenStream(int32_t port, uint8_t *header, int32_t headerSize, int32_t bufferSize);
PLAYAPI_EXPORT int32_t PlayApi_CloseStream(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_StartPlay(int32_t port, uint32_t window);
PLAYAPI_EXPORT int32_t PlayApi_StopPlay(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_NOPlay(int32_t value1, int32_t value2);
PLAYAPI_EXPORT int32_t PlayApi_PlayFast(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_PlaySlow(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_PlayPause(int32_t port, uint8_t pause);
PLAYAPI_EXPORT int32_t PlayApi_PlayOneByOneForhead(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_PlayOneByOneBack(int32_t port);
PLAYAPI_EXPORT float PlayApi_GetPlayPos(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_SetPlayPos(int32_t port, float position);
PLAYAPI_EXPORT int32_t PlayApi_PlaySound(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_StopSoundShare(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_StopSound();
PLAYAPI_EXPORT int32_t PlayApi_InputData(int32_t port, uint8_t *buffer, int32_t size, int32_t dataType);
PLAYAPI_EXPORT int32_t PlayApi_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bitsPerSample,
                                               int32_t samplesPerSecond, int32_t blockLength, int32_t reserved,
                                               void *user);
PLAYAPI_EXPORT int32_t PlayApi_CloseAudioRecord();
PLAYAPI_EXPORT int32_t PlayApi_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void *user);
PLAYAPI_EXPORT int32_t PlayApi_CatchPic(int32_t port, const char *path, int32_t format);
PLAYAPI_EXPORT int32_t PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast,
                                        int32_t saturation, int32_t hue);
PLAYAPI_EXPORT int32_t PlayApi_GetColor(int32_t port, int32_t region, int32_t *brightness, int32_t *contrast,
                                        int32_t *saturation, int32_t *hue);
PLAYAPI_EXPORT int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind);
PLAYAPI_EXPORT int32_t PlayApi_GetSourceBufferRemain(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_ResetBuffer(int32_t port, int32_t kind);
PLAYAPI_EXPORT int32_t PlayApi_ResetSourceBuffer(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_RefreshPlay(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_QueryInfo(int32_t port, int32_t kind, char *output, int32_t size, int32_t *returned);
PLAYAPI_EXPORT int32_t PlayApi_GetH265(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_StartDataRecord(int32_t port, const char *path, int32_t kind);
PLAYAPI_EXPORT int32_t PlayApi_StopDataRecord(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_OpenFile(int32_t port, const char *path);
PLAYAPI_EXPORT int32_t PlayApi_CloseFile(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void *user);
PLAYAPI_EXPORT int32_t PlayApi_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void *user);
PLAYAPI_EXPORT int32_t PlayApi_SetVolume(int32_t port, uint16_t volume);
PLAYAPI_EXPORT uint16_t PlayApi_GetVolume(int32_t port);
PLAYAPI_EXPORT int32_t PlayApi_ChangeWnd(int32_t port, uint32_t window);
PLAYAPI_EXPORT int32_t PlayApi_GetPictureSize(int32_t port, int32_t *width, int32_t *height);
PLAYAPI_EXPORT int32_t PlayApi_RectangleRegion(int32_t port, PLAYAPI_RECT *rect);
PLAYAPI_EXPORT int32_t PlayApi_SetHum(int32_t port, uint8_t flag, void *data, int32_t size);
PLAYAPI_EXPORT int32_t PlayApi_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT *source, uint32_t window,
                                                uint8_t enable);
PLAYAPI_EXPORT int32_t PlayApi_SetPEARule(int32_t port, uint8_t flag, void *data1, int32_t size1, void *data2,
                                          int32_t size2, void *data3, int32_t size3);
PLAYAPI_EXPORT int32_t PlayApi_SetAnalysiLine(int32_t port, uint8_t flag, void *data1, int32_t size1, void *data2,
                                              int32_t size2, void *data3, int32_t size3);
PLAYAPI_EXPORT int32_t PlayApi_SetParam(int32_t port, int32_t value1, int32_t value2);
PLAYAPI_EXPORT int32_t PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port, void *callback, void *user);
PLAYAPI_EXPORT int32_t PlayApi_SetDisplayBuf(int32_t port, int32_t count);
PLAYAPI_EXPORT int32_t PlayApi_OpenFileEx(int32_t port, const char *path, fFileRefCallBack indexCb,
                                          fDisplayCallBack displayCb, void *user);
PLAYAPI_EXPORT int32_t PlayApi_OpenStreamEx(int32_t port, int32_t bufferSize, int32_t mode, fDecodeCallBack decodeCb,
                                            int32_t useCallback, void *user);
// The last of the 52 exports. A new one also needs a PFN_ type, an entry in kPlayApiExportNames
// and a larger array size there: too many names fail to compile, but too few leave null pointers
// at the end of the array.
PLAYAPI_EXPORT int32_t PlayApi_RigisterDrawFun(int32_t port, fDrawCallBack cb, void *user);

} // extern "C"

// Export names in the client's order.
inline constexpr const char *kPlayApiExportNames[52] = {
    "PlayApi_InitDDraw", "PlayApi_SetStreamOpenMode", "PlayApi_OpenStream", "PlayApi_CloseStream",
    "PlayApi_StartPlay", "PlayApi_StopPlay", "PlayApi_NOPlay", "PlayApi_PlayFast", "PlayApi_PlaySlow",
    "PlayApi_PlayPause", "PlayApi_PlayOneByOneForhead", "PlayApi_PlayOneByOneBack", "PlayApi_GetPlayPos",
    "PlayApi_SetPlayPos", "PlayApi_PlaySound", "PlayApi_StopSoundShare", "PlayApi_StopSound",
    "PlayApi_InputData", "PlayApi_OpenAudioRecord", "PlayApi_CloseAudioRecord", "PlayApi_SetDisplayCallBack",
    "PlayApi_CatchPic", "PlayApi_SetColor", "PlayApi_GetColor", "PlayApi_GetBufferValue",
    "PlayApi_GetSourceBufferRemain", "PlayApi_ResetBuffer", "PlayApi_ResetSourceBuffer", "PlayApi_RefreshPlay",
    "PlayApi_QueryInfo", "PlayApi_GetH265", "PlayApi_StartDataRecord", "PlayApi_StopDataRecord",
    "PlayApi_OpenFile", "PlayApi_CloseFile", "PlayApi_SetFileRefCallBack", "PlayApi_SetFileEndCallBack",
    "PlayApi_SetVolume", "PlayApi_GetVolume", "PlayApi_ChangeWnd", "PlayApi_GetPictureSize",
    "PlayApi_RectangleRegion", "PlayApi_SetHum", "PlayApi_SetDisplayRegion", "PlayApi_SetPEARule",
    "PlayApi_SetAnalysiLine", "PlayApi_SetParam", "PlayApi_SetNeedDecodePasswordCallbackFun",
    "PlayApi_SetDisplayBuf", "PlayApi_OpenFileEx", "PlayApi_OpenStreamEx", "PlayApi_RigisterDrawFun",
};

// The MP4 library: writes private streams into MP4 files and reads MP4 files back as frames
// with private headers. Handles are opaque; every call returns its error result, never ends
// the process.
#ifndef MIREO_MP4_API_H
#define MIREO_MP4_API_H

#include <stdint.h>

#if defined(MP4_BUILD)
#define MP4_API __attribute__((visibility("default")))
#else
#define MP4_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct ParserFrameInfo;
typedef void* MP4HANDLE;

// Writer. The file is created when the first video key frame arrives.
MP4_API MP4HANDLE StartMP4(const char* path);
MP4_API int32_t WriteMP4(MP4HANDLE h, const uint8_t* data, int32_t length);
MP4_API int32_t WriteFrame(MP4HANDLE h, const struct ParserFrameInfo* frame);
MP4_API int32_t CloseMP4(MP4HANDLE h);

// Reader. The payload buffer must hold MP4_MAX_PAYLOAD - 1 bytes, the header buffer 16.
#define MP4_MAX_PAYLOAD 1048576
#define MP4_MAX_HEADER 16
MP4_API MP4HANDLE OpenMp4(const char* path);
MP4_API int32_t ReadInfo(MP4HANDLE h, int32_t* durationSeconds, int32_t* frameCount);
MP4_API int32_t ReadFrame(MP4HANDLE h, uint8_t* payload, uint8_t* header, int32_t* headerLength,
                          int32_t* frameValue);
MP4_API int32_t SeekFrame(MP4HANDLE h, int32_t streamIndex, int64_t seconds, int32_t reserved);
MP4_API int32_t CloseMP4toOpen(MP4HANDLE h);

#ifdef __cplusplus
}
#endif

#endif

// Stream parser stand-in: cuts a byte stream of the private frame format into frames.
//
// Private frames (little-endian integers), each a header followed by its payload:
//   video key frame  00 00 01 FD, codec/size-extension byte, frame rate, width/8, height/8,
//                    packed time (32 bits), payload length (32 bits)           -> 16 bytes
//   other video      00 00 01 FC, payload length (32 bits)                     ->  8 bytes
//   audio            00 00 01 F0, encoding, bits per sample, length (16 bits)  ->  8 bytes
#ifndef MIREO_PLATFORM_LUMBRIX_H
#define MIREO_PLATFORM_LUMBRIX_H

#include <stddef.h>
#include <stdint.h>

#if defined(LUMBRIX_BUILD)
#define LUMBRIX_API __attribute__((visibility("default")))
#else
#define LUMBRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LUMBRIX_FRAME_VIDEO = 1,
    LUMBRIX_FRAME_AUDIO = 2,

    LUMBRIX_VIDEO_KEY = 0,
    LUMBRIX_VIDEO_OTHER = 1,

    // codec code in the low four bits of a key frame's byte 4
    LUMBRIX_CODEC_MPEG4 = 1,
    LUMBRIX_CODEC_H264 = 2,
    LUMBRIX_CODEC_H265 = 4,

    LUMBRIX_MAX_PAYLOAD = 16 * 1024 * 1024,
    LUMBRIX_MAX_BUFFERED = 32 * 1024 * 1024
};

// Description of one frame. Readers rely on the byte offsets of its 32-bit layout; on a
// 64-bit build the payload pointer is pointer-sized, so every later field moves by 8 bytes.
typedef struct ParserFrameInfo {
    int32_t frameSeq;        // running number of the frame within its parser
    uint8_t* payload;        // frame payload (video: Annex-B; audio: encoded samples)
    int32_t frameLength;     // private header plus payload
    int32_t payloadLength;   // payload bytes
    int32_t frameKind;       // LUMBRIX_FRAME_VIDEO or LUMBRIX_FRAME_AUDIO
    int32_t videoType;       // LUMBRIX_VIDEO_KEY or LUMBRIX_VIDEO_OTHER
    int32_t audioEncoding;   // audio frames: the header's encoding byte
    int32_t year;            // wall-clock time of the last key frame
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t packedTime;      // the key frame's packed time word
    int32_t frameRate;       // of the last key frame
    int32_t width;           // pixels, of the last key frame
    int32_t height;
    int32_t headerLength;    // bytes of the private header
    int32_t channels;        // audio: 1
    int32_t bitsPerSample;   // audio: the header's bits-per-sample byte
    int32_t sampleRate;      // audio: 8000
    int32_t reserved;
    int32_t videoEncoding;   // of the last key frame: LUMBRIX_CODEC_*
    int32_t reserved2[8];
} ParserFrameInfo;

#define LUMBRIX_OFFSET32(o) ((o) < 8 ? (o) : (o) + 2 * ((int)sizeof(void*) - 4))

#ifdef __cplusplus
static_assert(offsetof(ParserFrameInfo, payload) == sizeof(void*), "payload pointer");
static_assert(offsetof(ParserFrameInfo, frameLength) == LUMBRIX_OFFSET32(8), "frame length");
static_assert(offsetof(ParserFrameInfo, payloadLength) == LUMBRIX_OFFSET32(12), "payload length");
static_assert(offsetof(ParserFrameInfo, frameKind) == LUMBRIX_OFFSET32(16), "frame kind");
static_assert(offsetof(ParserFrameInfo, videoType) == LUMBRIX_OFFSET32(20), "video type");
static_assert(offsetof(ParserFrameInfo, audioEncoding) == LUMBRIX_OFFSET32(24), "audio encoding");
static_assert(offsetof(ParserFrameInfo, year) == LUMBRIX_OFFSET32(28), "year");
static_assert(offsetof(ParserFrameInfo, second) == LUMBRIX_OFFSET32(48), "second");
static_assert(offsetof(ParserFrameInfo, frameRate) == LUMBRIX_OFFSET32(56), "frame rate");
static_assert(offsetof(ParserFrameInfo, width) == LUMBRIX_OFFSET32(60), "width");
static_assert(offsetof(ParserFrameInfo, height) == LUMBRIX_OFFSET32(64), "height");
static_assert(offsetof(ParserFrameInfo, bitsPerSample) == LUMBRIX_OFFSET32(76), "bits per sample");
static_assert(offsetof(ParserFrameInfo, sampleRate) == LUMBRIX_OFFSET32(80), "sample rate");
static_assert(offsetof(ParserFrameInfo, videoEncoding) == LUMBRIX_OFFSET32(88), "video encoding");
#endif

// A new parser; both arguments are reserved (pass 0). Null when out of memory.
LUMBRIX_API void* STREAM_PARSER_Create(int32_t reserved1, int32_t reserved2);
LUMBRIX_API void STREAM_PARSER_Destroy(void* parser);
// Appends bytes; 0 when accepted, -1 for a null parser or data, a negative count, or when the
// parser would hold more than LUMBRIX_MAX_BUFFERED bytes that are not yet frames.
LUMBRIX_API int32_t STREAM_PARSER_InputData(void* parser, const uint8_t* data, int32_t length);
// Drops every buffered byte and the state of the last key frame.
LUMBRIX_API int32_t STREAM_PARSER_Reset(void* parser);
// The next complete frame, or null. The record and its payload stay valid and writable until
// the next call on the same parser. Bytes that do not start a frame are skipped, and so is a
// header that claims more than LUMBRIX_MAX_PAYLOAD bytes.
LUMBRIX_API ParserFrameInfo* STREAM_PARSER_GetNextFrame(void* parser);
// The next complete key frame; frames before it are dropped.
LUMBRIX_API ParserFrameInfo* STREAM_PARSER_GetNextKeyFrame(void* parser);
// 1 once a private frame was recognised, else 0.
LUMBRIX_API int32_t STREAM_PARSER_GetStreamType(void* parser);

#ifdef __cplusplus
}
#endif

#endif

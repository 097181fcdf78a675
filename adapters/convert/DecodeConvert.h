// Local recording converters: a download's frames written to a local file, either an AVI file
// (H.264 video and 16-bit PCM audio) or a plain file. The adapter picks the class by the file
// name and feeds it frames cut by the stream parser (Lumbrix's ParserFrameInfo).
#pragma once

#include "platform/lumbrix/Lumbrix.h"

#include <cstdint>

class CDecodeConvert
{
public:
    // 0, or a negative code (see the implementations).
    virtual int32_t Open(const char *pathUtf8, bool ownParser) = 0;
    virtual int32_t Close() = 0;
    // One frame: its private header (header, headerLength) and the frame's description.
    virtual int32_t WriteFrame(const uint8_t *header, int32_t headerLength, int32_t width, int32_t height,
                               int32_t frameRate, const ParserFrameInfo *frame) = 0;
    // Raw stream bytes.
    virtual int32_t InputData(const uint8_t *data, int32_t length, int32_t *written) = 0;
    virtual ~CDecodeConvert() = default;
};

// Results of the converters.
enum : int32_t {
    CONVERT_OK = 0,
    CONVERT_NOT_OPEN = -1,      // also: AVI frames before the first key frame
    CONVERT_DISK_FULL = -2,     // plain file; for the AVI open: parser library not loaded
    CONVERT_NO_PARSER = -3,     // AVI open: its own parser could not be created
    CONVERT_OPEN_FAILED = -4,   // AVI open: the file could not be created
    CONVERT_WRITE_FAILED = -5,  // AVI: the file's header could not be written; nothing more goes in
};

// 16-bit linear sample of a G.711 A-law byte (the standard expansion).
int16_t ALawToLinear(uint8_t a);

// Picture size and frame rate of an elementary-stream key frame, read from its parameter
// header: an MPEG-4 Visual video object layer, an H.264 or an H.265 sequence parameter set.
// Plain functions without state; every read stays inside the given buffer (bytes beyond it
// read as zero).
#pragma once

#include <cstdint>

extern "C" {

// 0 when one of the three headers gave a picture size, -1 otherwise (also for a null data,
// width, height or frame-rate pointer). Outputs may be partly written on failure.
int ProbeVideoStream(const char* data, int length, int* width, int* height, int* frameRate);
// The start-code scan: 1 when a header gave a size, 0 or -1 when not.
int ParseVideoHeaders(const char* data, int length, int* width, int* height, int* frameRate);
// The header parsers, each given the start code of its header and the bytes from there to the
// end of the buffer: 1 on success, 0 or -1 on failure.
int ParseMpeg4Vol(const uint8_t* p, int length, int* width, int* height, int* frameRate);
int ParseH264Sps(const uint8_t* p, int length, int* width, int* height, int* frameRate);
int ParseH265Sps(const uint8_t* p, int length, int* width, int* height, int* frameRate);

}  // extern "C"

// H.264 bit reader over a cleaned copy of the parameter set (emulation-prevention bytes
// removed). A code longer than 25 bits sets the error flag and reads as 0.
struct H264BitReader {
    const uint8_t* data;
    int length;
    int64_t bitPos;
    int error;
};
// H.265 bit reader over the buffer itself: it drops emulation-prevention bytes as it loads them.
struct H265BitReader {
    const uint8_t* data;
    int length;
    int pos;        // next byte to load
    int zeroRun;
    uint32_t cur;   // the byte being consumed
    int bitsLeft;
    int error;
};

uint32_t ReadUe(H264BitReader* r);
int32_t ReadSe(H264BitReader* r);
uint32_t ReadUe(H265BitReader* r);

// The stream header that the device library hands out first (data type 1) for every live
// stream, playback and download, and that the player library checks before it opens a stream
// or a file. What follows it is private frames (00 00 01 FD / FC / F0). The header holds no
// start code, so a frame parser that meets it skips it.
#pragma once

#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
struct HIK_STREAM_HEADER {
    uint8_t magic[4];     // 0: "MHKS"
    uint16_t version;     // 4: 1
    uint16_t codec;       // 6: HIK_CODEC_*
    uint16_t width;       // 8
    uint16_t height;      // 10
    uint16_t frameRate;   // 12
    uint16_t audio;       // 14: HIK_AUDIO_*
    uint8_t reserved[24]; // 16: 0x20 each
};
#pragma pack(pop)
static_assert(sizeof(HIK_STREAM_HEADER) == 40, "stream header is 40 bytes");

enum : uint16_t {
    HIK_CODEC_H264 = 1,
    HIK_CODEC_H265 = 2,
    HIK_AUDIO_NONE = 0,
    HIK_AUDIO_G711A = 1,
    HIK_AUDIO_G711U = 2,
};

inline HIK_STREAM_HEADER MakeHikStreamHeader(bool h265, int width, int height, int fps, uint16_t audio)
{
    HIK_STREAM_HEADER h;
    std::memcpy(h.magic, "MHKS", 4);
    h.version = 1;
    h.codec = h265 ? HIK_CODEC_H265 : HIK_CODEC_H264;
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.frameRate = uint16_t(fps);
    h.audio = audio;
    std::memset(h.reserved, 0x20, sizeof h.reserved);
    return h;
}

// A block is a stream header when it is long enough and carries the magic and a known codec.
inline bool IsHikStreamHeader(const uint8_t* data, size_t size)
{
    if (!data || size < sizeof(HIK_STREAM_HEADER))
        return false;
    HIK_STREAM_HEADER h;
    std::memcpy(&h, data, sizeof h);
    return std::memcmp(h.magic, "MHKS", 4) == 0 && h.version == 1 &&
           (h.codec == HIK_CODEC_H264 || h.codec == HIK_CODEC_H265);
}

// The maker's stream format as Quarvel delivers it: every coded frame behind a private frame
// header (00 00 01 FD key frame, FC other video frame, F0 audio block).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace quarvel {

// Codec codes of the key-frame header (byte 4).
enum : uint8_t { kCodecH264 = 2, kCodecH265 = 4 };
// Audio encodings of the audio header (byte 4).
enum : uint8_t { kAudioG711A = 14, kAudioG711U = 22 };

inline uint32_t PackTime(int64_t t)
{
    time_t tt = time_t(t);
    struct tm v;
    localtime_r(&tt, &v);
    int year = v.tm_year + 1900 - 2000;
    if (year < 0)
        year = 0;
    return (uint32_t(year) << 26) | (uint32_t(v.tm_mon + 1) << 22) | (uint32_t(v.tm_mday) << 17) |
           (uint32_t(v.tm_hour) << 12) | (uint32_t(v.tm_min) << 6) | uint32_t(v.tm_sec & 63);
}

inline void PutLe32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

inline std::string WrapVideo(const std::string& au, bool key, bool h265, int fps, int width, int height, int64_t when)
{
    std::string out;
    out.reserve(au.size() + 16);
    out.append("\x00\x00\x01", 3);
    if (key) {
        out.push_back(char(0xFD));
        out.push_back(char(h265 ? kCodecH265 : kCodecH264));
        out.push_back(char(fps & 0xFF));
        out.push_back(char((width / 8) & 0xFF));
        out.push_back(char((height / 8) & 0xFF));
        PutLe32(out, PackTime(when));
    } else {
        out.push_back(char(0xFC));
    }
    PutLe32(out, uint32_t(au.size()));
    out.append(au);
    return out;
}

inline std::string WrapAudio(const std::string& block, bool alaw)
{
    std::string out;
    out.reserve(block.size() + 8);
    out.append("\x00\x00\x01\xF0", 4);
    out.push_back(char(alaw ? kAudioG711A : kAudioG711U));
    out.push_back(char(8));  // bits per sample of the coded samples
    uint16_t n = uint16_t(block.size() > 0xFFFF ? 0xFFFF : block.size());
    out.push_back(char(n & 0xFF));
    out.push_back(char(n >> 8));
    out.append(block, 0, n);
    return out;
}

}  // namespace quarvel

// The maker's stream format as Quarvel delivers it: every coded frame behind a private frame
// header (00 00 01 FD key frame, FC other video frame, F0 audio block).
#pragma once

#include "adapters/common/PrivateFrame.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace quarvel {

inline std::string WrapVideo(const std::string& au, bool key, bool h265, int fps, int width, int height, int64_t when)
{
    std::vector<uint8_t> out;
    out.reserve(au.size() + privframe::kKeyHeaderSize);
    const auto* p = reinterpret_cast<const uint8_t*>(au.data());
    if (key) {
        privframe::KeyFrameInfo info;
        info.codec = h265 ? privframe::VCODEC_H265 : privframe::VCODEC_H264;
        info.frameRate = uint8_t(fps);
        info.width = width;
        info.height = height;
        info.packedTime = privframe::PackLocalTime(time_t(when));
        privframe::AppendKeyFrame(out, info, p, uint32_t(au.size()));
    } else {
        privframe::AppendVideoFrame(out, p, uint32_t(au.size()));
    }
    return std::string(out.begin(), out.end());
}

inline std::string WrapAudio(const std::string& block, bool alaw)
{
    std::vector<uint8_t> out;
    uint16_t n = uint16_t(block.size() > 0xFFFF ? 0xFFFF : block.size());
    privframe::AppendAudioFrame(out, alaw ? privframe::ACODEC_G711A : privframe::ACODEC_G711U, 8,
                                reinterpret_cast<const uint8_t*>(block.data()), n);
    return std::string(out.begin(), out.end());
}

}  // namespace quarvel

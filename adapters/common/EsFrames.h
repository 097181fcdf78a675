// Elementary streams (H.264 / H.265 Annex B) cut into access units, and the wrapper
// that turns a stream (optionally with G.711 audio) into private frames. Used by the
// player stand-in's tests and benchmark, by the simulated devices and by the MP4 tests.
#pragma once

#include "adapters/common/PrivateFrame.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace privframe {

enum class EsCodec { H264, H265, Unknown };

struct AccessUnit {
    size_t offset = 0;
    size_t size = 0;
    bool key = false;
};

struct NalUnit {
    size_t start = 0;   // offset of the start code
    size_t payload = 0; // offset of the NAL header
    size_t end = 0;     // offset after the NAL (next start code or end)
};

// NAL units of an Annex B stream (3- or 4-byte start codes).
inline std::vector<NalUnit> SplitNalUnits(const uint8_t *d, size_t n)
{
    std::vector<NalUnit> out;
    size_t i = 0;
    auto findStart = [&](size_t from, size_t *scLen) -> size_t {
        for (size_t k = from; k + 3 <= n; ++k) {
            if (d[k] == 0 && d[k + 1] == 0 && d[k + 2] == 1) {
                if (k > from && d[k - 1] == 0) {
                    *scLen = 4;
                    return k - 1;
                }
                *scLen = 3;
                return k;
            }
        }
        *scLen = 0;
        return n;
    };
    size_t sc = 0;
    i = findStart(0, &sc);
    while (i < n) {
        NalUnit u;
        u.start = i;
        u.payload = i + sc;
        size_t nextSc = 0;
        size_t next = findStart(u.payload, &nextSc);
        u.end = next;
        if (u.payload < u.end) out.push_back(u);
        i = next;
        sc = nextSc;
    }
    return out;
}

// Codec guessed from the first parameter sets of the stream.
inline EsCodec GuessCodec(const uint8_t *d, size_t n)
{
    for (const NalUnit &u : SplitNalUnits(d, n < 4096 ? n : 4096)) {
        uint8_t h = d[u.payload];
        if ((h & 0x1F) == 7 && (h & 0x80) == 0) return EsCodec::H264;       // SPS
        if (((h >> 1) & 0x3F) == 32 && (h & 0x80) == 0) return EsCodec::H265; // VPS
    }
    return EsCodec::Unknown;
}

// Access units: every NAL from a picture's parameter sets / SEI / first slice up to the
// next picture. A unit is a key unit when it holds an IDR (H.264) or IRAP (H.265) slice.
inline std::vector<AccessUnit> SplitAccessUnits(const uint8_t *d, size_t n, EsCodec codec)
{
    std::vector<AccessUnit> out;
    bool haveVcl = false;
    AccessUnit cur;
    bool open = false;
    for (const NalUnit &u : SplitNalUnits(d, n)) {
        const uint8_t h = d[u.payload];
        bool vcl = false, key = false, firstSlice = false, startsNew = false;
        if (codec == EsCodec::H265) {
            int type = (h >> 1) & 0x3F;
            vcl = type < 32;
            key = type >= 16 && type <= 21;
            if (vcl && u.payload + 2 < u.end) firstSlice = (d[u.payload + 2] & 0x80) != 0;
            startsNew = (type >= 32 && type <= 39) || (vcl && firstSlice); // VPS..SEI, AUD
        } else {
            int type = h & 0x1F;
            vcl = type >= 1 && type <= 5;
            key = type == 5;
            if (vcl && u.payload + 1 < u.end) firstSlice = (d[u.payload + 1] & 0x80) != 0;
            startsNew = (type >= 6 && type <= 9) || (vcl && firstSlice);
        }
        if (open && haveVcl && startsNew) {
            out.push_back(cur);
            open = false;
            haveVcl = false;
        }
        if (!open) {
            cur = AccessUnit{u.start, 0, false};
            open = true;
        }
        cur.size = u.end - cur.offset;
        if (vcl) haveVcl = true;
        if (key) cur.key = true;
    }
    if (open && haveVcl) out.push_back(cur);
    return out;
}

struct WrapOptions {
    int width = 0;
    int height = 0;
    int frameRate = 25;
    uint32_t startPackedTime = 0;  // packed time of the first key frame (0: none)
    const uint8_t *audio = nullptr; // G.711 bytes (8 kHz), interleaved after each video frame
    size_t audioSize = 0;
    uint8_t audioEncoding = ACODEC_G711A;
};

// The whole stream as private frames; returns the number of video frames written.
inline size_t WrapElementaryStream(const uint8_t *d, size_t n, EsCodec codec, const WrapOptions &opt,
                                   std::vector<uint8_t> &out)
{
    auto units = SplitAccessUnits(d, n, codec);
    const size_t audioPerFrame = opt.frameRate > 0 ? size_t(8000 / opt.frameRate) : 320;
    size_t audioPos = 0;
    size_t index = 0;
    for (const AccessUnit &au : units) {
        if (au.key) {
            KeyFrameInfo k;
            k.codec = codec == EsCodec::H265 ? VCODEC_H265 : VCODEC_H264;
            k.frameRate = uint8_t(opt.frameRate);
            k.width = opt.width;
            k.height = opt.height;
            if (opt.startPackedTime) {
                time_t t0 = UnpackLocalTime(opt.startPackedTime);
                k.packedTime = t0 == -1 ? opt.startPackedTime
                                        : PackLocalTime(t0 + time_t(index / size_t(opt.frameRate > 0 ? opt.frameRate : 25)));
            }
            AppendKeyFrame(out, k, d + au.offset, uint32_t(au.size));
        } else {
            AppendVideoFrame(out, d + au.offset, uint32_t(au.size));
        }
        ++index;
        if (opt.audio && opt.audioSize > 0) {
            size_t take = audioPerFrame;
            if (audioPos + take > opt.audioSize) audioPos = 0; // loop the tone
            if (take > opt.audioSize) take = opt.audioSize;
            AppendAudioFrame(out, opt.audioEncoding, 8, opt.audio + audioPos, uint16_t(take));
            audioPos += take;
        }
    }
    return units.size();
}

// Whole file into memory; empty on failure.
inline std::vector<uint8_t> ReadWholeFile(const std::string &path)
{
    std::vector<uint8_t> data;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t r;
    while ((r = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + r);
    std::fclose(f);
    return data;
}

} // namespace privframe

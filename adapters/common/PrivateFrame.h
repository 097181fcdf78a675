// The system's private frame format: every frame is a small header followed by its
// payload (integers little-endian).
//
//   video key frame  00 00 01 FD | b4 codec | b5 frame rate | b6 width/8 | b7 height/8 |
//                    b8..11 packed time | b12..15 payload length          (16 bytes)
//   other video      00 00 01 FC | b4..7 payload length                   (8 bytes)
//   audio frame      00 00 01 F0 | b4 encoding | b5 bits | b6..7 length   (8 bytes)
//
// Sizes above 2048 carry (size / 2048) in bits 4-5 (width) and 6-7 (height) of byte 4,
// with the remainder in bytes 6 and 7. Packed time: (year-2000)<<26 | month<<22 |
// day<<17 | hour<<12 | minute<<6 | second.
//
// A start code 00 00 01 Fx never occurs inside an H.264 or H.265 payload (those NAL
// headers have the forbidden bit clear), so the parser resynchronises on it after a
// corrupt or truncated frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "adapters/common/FieldTime.h"

namespace privframe {

enum FrameKind : uint8_t { KIND_NONE = 0, KIND_KEY = 0xFD, KIND_VIDEO = 0xFC, KIND_AUDIO = 0xF0 };

constexpr size_t kKeyHeaderSize = 16;
constexpr size_t kVideoHeaderSize = 8;
constexpr size_t kAudioHeaderSize = 8;
// A video payload claiming more than this is taken as a corrupt header.
constexpr uint32_t kMaxVideoPayload = 16u * 1024u * 1024u;

// Codec code in the low nibble of byte 4 of a key frame. Writers of this project use
// these; readers identify the codec from the payload itself and take the code as a hint.
enum VideoCodec : uint8_t { VCODEC_H264 = 2, VCODEC_H265 = 4, VCODEC_ALT_H264 = 5 };
// Audio encodings in byte 4 of an audio frame (8 kHz mono): the one table every writer and
// reader of the format goes by (talk, devices, the player, the MP4 reader and writer).
//   7  linear PCM: 8-bit unsigned when byte 5 (bits) says 8, otherwise 16-bit
//   10, 22  G.711 mu-law
//   12  16-bit linear PCM (talk, devices)
//   14  G.711 A-law
//   15  16-bit linear PCM (read back from MP4 files)
enum AudioCodec : uint8_t {
    ACODEC_PCM = 7,
    ACODEC_G711U_TALK = 10,
    ACODEC_PCM16 = 12,
    ACODEC_G711A = 14,
    ACODEC_PCM16_FILE = 15,
    ACODEC_G711U = 22,
};
enum class AudioFormat { Unknown, Pcm8, Pcm16, G711A, G711U };

// Sample format of an audio frame's payload by its encoding and bits bytes.
inline AudioFormat AudioFormatOf(uint8_t encoding, uint8_t bits)
{
    switch (encoding) {
    case ACODEC_PCM: return bits == 8 ? AudioFormat::Pcm8 : AudioFormat::Pcm16;
    case ACODEC_PCM16:
    case ACODEC_PCM16_FILE: return AudioFormat::Pcm16;
    case ACODEC_G711A: return AudioFormat::G711A;
    case ACODEC_G711U_TALK:
    case ACODEC_G711U: return AudioFormat::G711U;
    default: return AudioFormat::Unknown;
    }
}

inline uint32_t PackTime(int year, int month, int day, int hour, int minute, int second)
{
    return (uint32_t(year - 2000) << 26) | (uint32_t(month & 15) << 22) | (uint32_t(day & 31) << 17) |
           (uint32_t(hour & 31) << 12) | (uint32_t(minute & 63) << 6) | uint32_t(second & 63);
}

struct UnpackedTime {
    int year, month, day, hour, minute, second;
};

inline UnpackedTime UnpackTime(uint32_t v)
{
    return UnpackedTime{int(v >> 26) + 2000, int((v >> 22) & 15), int((v >> 17) & 31),
                        int((v >> 12) & 31),  int((v >> 6) & 63),  int(v & 63)};
}

// Packed form of a time_t in the local time zone (0 for a time before 2000).
inline uint32_t PackLocalTime(time_t t)
{
    struct tm tmv;
    if (!localtime_r(&t, &tmv) || tmv.tm_year < 100) return 0;
    return PackTime(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
}

// time_t (local time zone) of a packed time; -1 when the fields do not form a date.
inline time_t UnpackLocalTime(uint32_t v)
{
    UnpackedTime u = UnpackTime(v);
    if (u.month < 1 || u.month > 12 || u.day < 1 || u.hour > 23 || u.minute > 59 || u.second > 60) return -1;
    return time_t(LocalSeconds(u.year, u.month, u.day, u.hour, u.minute, u.second));
}

inline void PutLE32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint32_t GetLE32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct KeyFrameInfo {
    uint8_t codec = VCODEC_H264;
    uint8_t frameRate = 25;
    int width = 0;
    int height = 0;
    uint32_t packedTime = 0;
};

// ---------------------------------------------------------------- writer

// The largest width or height a key-frame header carries: 10 bits of eighths.
constexpr int kMaxKeyFrameSize = 8191;

inline bool KeyFrameSizeFits(int width, int height)
{
    return width >= 0 && height >= 0 && width <= kMaxKeyFrameSize && height <= kMaxKeyFrameSize;
}

// Writes a 16-byte key-frame header; sizes up to 8191 are encoded with the extension bits
// (0 means not known). A size the header cannot carry is refused: nothing is written and the
// result is 0, never a header with a wrapped size.
inline size_t WriteKeyFrameHeader(uint8_t *out, const KeyFrameInfo &info, uint32_t payloadLength)
{
    if (!KeyFrameSizeFits(info.width, info.height))
        return 0;
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = KIND_KEY;
    uint8_t b4 = info.codec & 0x0F;
    int w = info.width, h = info.height;
    // Exactly 2048 does not fit a size byte (256), so it takes the extension bits too.
    if (w >= 2048) {
        b4 |= uint8_t(((w / 2048) & 3) << 4);
        w %= 2048;
    }
    if (h >= 2048) {
        b4 |= uint8_t(((h / 2048) & 3) << 6);
        h %= 2048;
    }
    out[4] = b4;
    out[5] = info.frameRate;
    out[6] = uint8_t(w / 8);
    out[7] = uint8_t(h / 8);
    PutLE32(out + 8, info.packedTime);
    PutLE32(out + 12, payloadLength);
    return kKeyHeaderSize;
}

inline size_t WriteVideoFrameHeader(uint8_t *out, uint32_t payloadLength)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = KIND_VIDEO;
    PutLE32(out + 4, payloadLength);
    return kVideoHeaderSize;
}

inline size_t WriteAudioFrameHeader(uint8_t *out, uint8_t encoding, uint8_t bitsPerSample, uint16_t payloadLength)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = KIND_AUDIO;
    out[4] = encoding;
    out[5] = bitsPerSample;
    out[6] = uint8_t(payloadLength);
    out[7] = uint8_t(payloadLength >> 8);
    return kAudioHeaderSize;
}

inline void AppendKeyFrame(std::vector<uint8_t> &out, const KeyFrameInfo &info, const uint8_t *payload,
                           uint32_t length)
{
    uint8_t h[kKeyHeaderSize];
    if (WriteKeyFrameHeader(h, info, length) == 0)
        return;  // a size the format cannot carry
    out.insert(out.end(), h, h + sizeof h);
    out.insert(out.end(), payload, payload + length);
}

inline void AppendVideoFrame(std::vector<uint8_t> &out, const uint8_t *payload, uint32_t length)
{
    uint8_t h[kVideoHeaderSize];
    WriteVideoFrameHeader(h, length);
    out.insert(out.end(), h, h + sizeof h);
    out.insert(out.end(), payload, payload + length);
}

inline void AppendAudioFrame(std::vector<uint8_t> &out, uint8_t encoding, uint8_t bits, const uint8_t *payload,
                             uint16_t length)
{
    uint8_t h[kAudioHeaderSize];
    WriteAudioFrameHeader(h, encoding, bits, length);
    out.insert(out.end(), h, h + sizeof h);
    out.insert(out.end(), payload, payload + length);
}

// ---------------------------------------------------------------- parser

struct Frame {
    FrameKind kind = KIND_NONE;
    // key frames
    uint8_t codec = 0;
    uint8_t frameRate = 0;
    int width = 0;
    int height = 0;
    uint32_t packedTime = 0;
    // audio frames
    uint8_t audioEncoding = 0;
    uint8_t audioBits = 0;
    // payload inside the parser's buffer: valid until the next Feed, Next or Reset
    const uint8_t *payload = nullptr;
    uint32_t length = 0;
};

// True when p[0..3] is a private frame start code.
inline bool IsStartCode(const uint8_t *p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == KIND_KEY || p[3] == KIND_VIDEO || p[3] == KIND_AUDIO);
}

// Offset of the first start code in [p, p + n), or n when there is none.
inline size_t FindStartCode(const uint8_t *p, size_t n)
{
    if (n < 4) return n;
    size_t i = 0;
    while (i + 4 <= n) {
        const void *hit = std::memchr(p + i + 2, 1, n - i - 3);
        if (!hit) return n;
        size_t k = size_t(static_cast<const uint8_t *>(hit) - p) - 2; // candidate start
        if (IsStartCode(p + k)) return k;
        i = k + 1;
    }
    return n;
}

// Splits a byte stream fed in arbitrary blocks into frames. Garbage, unknown headers,
// lengths beyond the limit and frames cut short by the next start code are skipped
// (counted in SkippedBytes); the parser never fails as a whole.
class Parser {
public:
    void Feed(const uint8_t *data, size_t size)
    {
        if (m_pos > 0 && (m_pos >= m_buf.size() / 2 || m_buf.size() > (1u << 20))) {
            m_buf.erase(m_buf.begin(), m_buf.begin() + std::ptrdiff_t(m_pos));
            m_base += m_pos;
            m_pos = 0;
        }
        m_buf.insert(m_buf.end(), data, data + size);
    }

    // Takes the next complete frame; false when more data is needed.
    bool Next(Frame &f)
    {
        for (;;) {
            const size_t avail = m_buf.size() - m_pos;
            const uint8_t *p = m_buf.data() + m_pos;
            size_t sc = FindStartCode(p, avail);
            if (sc == avail) {
                // keep up to 3 trailing bytes that may begin a start code
                size_t keep = avail < 3 ? avail : 3;
                m_skipped += avail - keep;
                m_pos += avail - keep;
                return false;
            }
            if (sc > 0) {
                m_skipped += sc;
                m_pos += sc;
                continue;
            }
            Frame h;
            size_t hdr = 0;
            if (!ParseHeader(p, avail, h, hdr)) return false; // header incomplete
            if (hdr == 0) {                                   // corrupt header
                SkipBytes(1);
                continue;
            }
            if (avail < hdr + h.length) {
                // the payload must not contain the next frame's start code: if it does,
                // this frame was cut short
                if (PayloadHasStartCode(p + hdr, avail - hdr)) {
                    SkipBytes(1);
                    continue;
                }
                return false;
            }
            if (PayloadHasStartCode(p + hdr, h.length)) {
                SkipBytes(1);
                continue;
            }
            h.payload = p + hdr;
            m_lastOffset = m_base + m_pos;
            m_lastHeader = hdr;
            m_pos += hdr + h.length;
            f = h;
            ++m_frames;
            return true;
        }
    }

    void Reset()
    {
        m_base += m_buf.size();
        m_buf.clear();
        m_pos = 0;
    }
    // Size (header and payload) of the frame that Next is waiting to complete; 0 when it
    // waits for no frame.
    size_t PendingFrameSize() const
    {
        const size_t avail = m_buf.size() - m_pos;
        if (avail < 4 || !IsStartCode(m_buf.data() + m_pos)) return 0;
        Frame h;
        size_t hdr = 0;
        if (!ParseHeader(m_buf.data() + m_pos, avail, h, hdr) || hdr == 0) return 0;
        return hdr + h.length;
    }
    // Gives up the frame Next waits for (its header is taken as corrupt): the next Next
    // resynchronises at the following start code.
    void DropPendingFrame()
    {
        if (PendingFrameSize() > 0) SkipBytes(1);
    }
    // Stream offset of the header of the frame Next returned last, and its header size.
    uint64_t LastFrameOffset() const { return m_lastOffset; }
    size_t LastHeaderSize() const { return m_lastHeader; }
    size_t Buffered() const { return m_buf.size() - m_pos; }
    uint64_t SkippedBytes() const { return m_skipped; }
    // Payload bytes searched for start codes so far (each byte once, give or take the three
    // a start code may straddle, however the frame was fed).
    uint64_t ScannedBytes() const { return m_scanned; }
    uint64_t Frames() const { return m_frames; }

    // Parses a header at p. Returns false when more bytes are needed; otherwise sets
    // headerSize (0 for a corrupt header) and the frame's fields.
    static bool ParseHeader(const uint8_t *p, size_t avail, Frame &f, size_t &headerSize)
    {
        headerSize = 0;
        if (avail < 4) return false;
        switch (p[3]) {
        case KIND_KEY: {
            if (avail < kKeyHeaderSize) return false;
            f.kind = KIND_KEY;
            f.codec = p[4] & 0x0F;
            f.frameRate = p[5];
            f.width = p[6] * 8 + ((p[4] >> 4) & 3) * 2048;
            f.height = p[7] * 8 + ((p[4] >> 6) & 3) * 2048;
            f.packedTime = GetLE32(p + 8);
            f.length = GetLE32(p + 12);
            if (f.length == 0 || f.length > kMaxVideoPayload) return true;
            headerSize = kKeyHeaderSize;
            return true;
        }
        case KIND_VIDEO:
            if (avail < kVideoHeaderSize) return false;
            f.kind = KIND_VIDEO;
            f.length = GetLE32(p + 4);
            if (f.length == 0 || f.length > kMaxVideoPayload) return true;
            headerSize = kVideoHeaderSize;
            return true;
        case KIND_AUDIO:
            if (avail < kAudioHeaderSize) return false;
            f.kind = KIND_AUDIO;
            f.audioEncoding = p[4];
            f.audioBits = p[5];
            f.length = uint32_t(p[6]) | (uint32_t(p[7]) << 8);
            if (f.length == 0) return true;
            headerSize = kAudioHeaderSize;
            return true;
        default:
            return true;
        }
    }

private:
    // True when the first n payload bytes of the frame at m_pos hold a start code. The part
    // searched before (the frame was incomplete then) is not searched again.
    bool PayloadHasStartCode(const uint8_t *payload, size_t n)
    {
        const uint64_t frame = m_base + m_pos;
        size_t from = 0;
        if (m_cleanFrame == frame) from = m_clean > 3 ? m_clean - 3 : 0;
        if (from > n) from = n;
        m_scanned += n - from;
        const size_t hit = from + FindStartCode(payload + from, n - from);
        if (hit != n) return true;
        m_cleanFrame = frame;
        m_clean = n;
        return false;
    }

    void SkipBytes(size_t n)
    {
        m_pos += n;
        m_skipped += n;
    }

    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
    uint64_t m_skipped = 0;
    uint64_t m_frames = 0;
    uint64_t m_base = 0; // stream offset of m_buf[0]
    uint64_t m_lastOffset = 0;
    size_t m_lastHeader = 0;
    uint64_t m_scanned = 0;
    uint64_t m_cleanFrame = ~uint64_t(0); // stream offset of the frame m_clean belongs to
    size_t m_clean = 0;                    // its payload bytes known to hold no start code
};

} // namespace privframe

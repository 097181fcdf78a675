/*
 * Buffers the bytes it is given and cuts them into frames, one per call. STREAM_PARSER_InputData
 * appends, and the two GetNext functions let scanFrame move pos over the buffer and fill the
 * parser's single info record. The payload pointer leads straight into the buffer, so a result
 * must be used before the next input or frame call. A parser has no lock, so calls on the same one
 * must not overlap.
 */
#include "platform/lumbrix/Lumbrix.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Parser {
    std::vector<uint8_t> buf;
    size_t pos = 0;              // first byte not yet consumed
    ParserFrameInfo info{};
    int32_t seq = 0;
    bool seenFrame = false;
    // state carried from the last key frame to the frames after it
    int32_t codec = 0, frameRate = 0, width = 0, height = 0, packedTime = 0;
};

// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter: 10 02
// 00 00 gives 0x210, 528.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Drops consumed bytes; called by InputData, after which earlier frames are no longer valid.
void compact(Parser* p)
{
    if (p->pos == 0)
        return;
    p->buf.erase(p->buf.begin(), p->buf.begin() + static_cast<std::ptrdiff_t>(p->pos));
    p->pos = 0;
}

enum class Scan { Frame, NeedMore };

// Looks for one frame at or after pos; skips bytes that cannot start one.
Scan scanFrame(Parser* p)
{
    const size_t n = p->buf.size();
    for (;;) {
        const uint8_t* b = p->buf.data();
        // find 00 00 01 Fx with x in {D, C, 0}
        size_t i = p->pos;
        while (i + 4 <= n && !(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 &&
                               (b[i + 3] == 0xFD || b[i + 3] == 0xFC || b[i + 3] == 0xF0)))
            ++i;
        if (i + 4 > n) {
            // keep a possible partial marker at the end
            p->pos = n >= 3 ? std::max(p->pos, n - 3) : p->pos;
            return Scan::NeedMore;
        }
        // Junk before the marker is consumed even when the frame is still incomplete; the next
        // call starts right at the marker.
        p->pos = i;
        const uint8_t type = b[i + 3];
        const size_t hdr = type == 0xFD ? 16 : 8;
        if (i + hdr > n)
            return Scan::NeedMore;
        const uint8_t* h = b + i;
        uint32_t len = 0;
        if (type == 0xFD)
            len = le32(h + 12);
        else if (type == 0xFC)
            len = le32(h + 4);
        else
            len = uint32_t(h[6]) | uint32_t(h[7]) << 8;
        // Only the 32-bit lengths can exceed the limit. Going on one byte later still finds a real
        // marker that lies inside the false header.
        if (len > LUMBRIX_MAX_PAYLOAD) {
            // not a real header: resynchronise after its marker
            p->pos = i + 1;
            continue;
        }
        if (i + hdr + len > n)
            return Scan::NeedMore;

        ParserFrameInfo& f = p->info;
        // Clears audio or video fields left by the previous frame; what must outlast a frame is
        // kept in Parser instead.
        std::memset(&f, 0, sizeof f);
        f.frameSeq = p->seq++;
        f.payload = p->buf.data() + i + hdr;
        f.headerLength = static_cast<int32_t>(hdr);
        f.payloadLength = static_cast<int32_t>(len);
        f.frameLength = static_cast<int32_t>(hdr + len);
        if (type == 0xF0) {
            f.frameKind = LUMBRIX_FRAME_AUDIO;
            f.audioEncoding = h[4];
            f.bitsPerSample = h[5];
            f.sampleRate = 8000;
            f.channels = 1;
        } else {
            f.frameKind = LUMBRIX_FRAME_VIDEO;
            if (type == 0xFD) {
                f.videoType = LUMBRIX_VIDEO_KEY;
                p->codec = h[4] & 0x0F;
                p->frameRate = h[5];
                // Byte 4 supplies two upper bits for each dimension: 0x52 with width byte 0xE0 and
                // height byte 0x0E gives (224 + 256) * 8 = 3840 and (14 + 256) * 8 = 2160.
                p->width = (int32_t(h[6]) | int32_t((h[4] >> 4) & 3) << 8) * 8;
                p->height = (int32_t(h[7]) | int32_t((h[4] >> 6) & 3) << 8) * 8;
                p->packedTime = static_cast<int32_t>(le32(h + 8));
            } else {
                f.videoType = LUMBRIX_VIDEO_OTHER;
            }
        }
        // Unsigned, so that the year in the top six bits shifts down without a sign. Audio and
        // other video frames get the last key frame's values too.
        const uint32_t t = static_cast<uint32_t>(p->packedTime);
        f.packedTime = p->packedTime;
        f.second = t & 0x3F;
        f.minute = (t >> 6) & 0x3F;
        f.hour = (t >> 12) & 0x1F;
        f.day = (t >> 17) & 0x1F;
        f.month = (t >> 22) & 0x0F;
        f.year = t ? int32_t(t >> 26) + 2000 : 0;
        f.videoEncoding = p->codec;
        f.frameRate = p->frameRate;
        f.width = p->width;
        f.height = p->height;
        p->pos = i + hdr + len;
        p->seenFrame = true;
        return Scan::Frame;
    }
}

} // namespace

extern "C" {

void* STREAM_PARSER_Create(int32_t, int32_t)
{
    return new (std::nothrow) Parser;
}

void STREAM_PARSER_Destroy(void* parser)
{
    delete static_cast<Parser*>(parser);
}

int32_t STREAM_PARSER_InputData(void* parser, const uint8_t* data, int32_t length)
{
    auto* p = static_cast<Parser*>(parser);
    if (!p || length < 0 || (!data && length > 0))
        return -1;
    compact(p);
    // Checked after compact, so consumed bytes do not count; a refused input still ends earlier
    // payload pointers.
    if (p->buf.size() + static_cast<size_t>(length) > LUMBRIX_MAX_BUFFERED)
        return -1;
    try {
        p->buf.insert(p->buf.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

// Frame numbering and the recognised-stream flag survive a reset.
int32_t STREAM_PARSER_Reset(void* parser)
{
    auto* p = static_cast<Parser*>(parser);
    if (!p)
        return -1;
    p->buf.clear();
    p->pos = 0;
    p->codec = p->frameRate = p->width = p->height = p->packedTime = 0;
    return 0;
}

ParserFrameInfo* STREAM_PARSER_GetNextFrame(void* parser)
{
    auto* p = static_cast<Parser*>(parser);
    if (!p)
        return nullptr;
    // consumed bytes are dropped by the next InputData, so frames cost no copying here
    return scanFrame(p) == Scan::Frame ? &p->info : nullptr;
}

ParserFrameInfo* STREAM_PARSER_GetNextKeyFrame(void* parser)
{
    auto* p = static_cast<Parser*>(parser);
    if (!p)
        return nullptr;
    // Passed-over frames are consumed and still take a sequence number, even when no key frame
    // turns up.
    for (;;) {
        if (scanFrame(p) != Scan::Frame)
            return nullptr;
        if (p->info.frameKind == LUMBRIX_FRAME_VIDEO && p->info.videoType == LUMBRIX_VIDEO_KEY)
            return &p->info;
    }
}

int32_t STREAM_PARSER_GetStreamType(void* parser)
{
    auto* p = static_cast<Parser*>(parser);
    return p && p->seenFrame ? 1 : 0;
}

} // extern "C"

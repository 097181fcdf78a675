/*
 * Finds the picture size, and where it can the frame rate, in a buffer of raw video by reading its
 * H.264, H.265 or MPEG-4 Visual header. ProbeVideoStream checks the pointers and calls
 * ParseVideoHeaders, which looks for start codes and hands the rest of the buffer to the parser
 * chosen by the byte after the code. Each parser moves a bit reader through the fields in stream
 * order, so unwanted fields must still be consumed or the later ones are misread. The readers give
 * zero bits past the end of the data, and a parser reports success with 1.
 */
#include "adapters/uniview/VideoProbe.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- H.264 reader

namespace {

// The 32 bits from the byte that holds the bit position, shifted by the offset within that
// byte: at least 25 valid bits. Bytes beyond the data read as zero.
uint32_t Window(const H264BitReader* r)
{
    int64_t byte = r->bitPos >> 3;
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
        int64_t at = byte + i;
        uint32_t b = (at >= 0 && at < r->length) ? r->data[at] : 0;
        w = (w << 8) | b;
    }
    // At bit position 13 the window starts at byte 1 and shifts by 5, which leaves 27 valid bits.
    return w << (r->bitPos & 7);
}

// A fixed-width field of 1 to 25 bits.
uint32_t ReadBits(H264BitReader* r, int n)
{
    // A width of 0 would shift by 32, which is undefined, so callers must ask for at least one
    // bit. Running past the data yields zeros here and sets no error.
    uint32_t v = Window(r) >> (32 - n);
    r->bitPos += n;
    return v;
}

// Read as two halves because one window cannot supply 32 bits at every offset.
uint32_t ReadBits32(H264BitReader* r)
{
    uint32_t hi = ReadBits(r, 16);
    return (hi << 16) | ReadBits(r, 16);
}

int LeadingZeros(uint32_t w)
{
    int z = 0;
    while (z < 32 && !(w & 0x80000000u)) {
        w <<= 1;
        ++z;
    }
    return z;
}

}  // namespace

// Unsigned Exp-Golomb: z zeros, a one, then z more bits, read as one number less 1. The bits 00101
// give z = 2, a 5-bit code of value 5, and the result 4. Past the end the window is all zeros, so
// z is 32 and the error is set; this is how truncated data is noticed. The error stays set, so
// callers may check it once after several reads.
uint32_t ReadUe(H264BitReader* r)
{
    uint32_t w = Window(r);
    int z = LeadingZeros(w);
    if (z > 12) {  // longer than the 25 bits the window holds
        r->error = 1;
        r->bitPos += 2 * int64_t(z) + 1;
        return 0;
    }
    int bits = 2 * z + 1;
    r->bitPos += bits;
    return (w >> (32 - bits)) - 1;
}

// Signed form of the code: ReadUe values 0, 1, 2, 3, 4 become 0, 1, -1, 2, -2. An even k is
// positive and an odd k is negative.
int32_t ReadSe(H264BitReader* r)
{
    uint32_t k = ReadUe(r) + 1;
    return (k & 1) ? -int32_t(k / 2) : int32_t(k / 2);
}

// ---------------------------------------------------------------- H.265 reader

namespace {

// Drops emulation-prevention bytes while reading, so no cleaned copy is needed: after two zero
// bytes a following 03 is stepped over and the run restarts. Past the end it loads zero and leaves
// pos where it is.
void LoadByte(H265BitReader* r)
{
    uint32_t b = 0;
    if (r->pos < r->length) {
        b = r->data[r->pos++];
        if (b != 0) {
            r->zeroRun = 0;
        } else if (++r->zeroRun == 2 && r->pos < r->length && r->data[r->pos] == 0x03) {
            ++r->pos;
            r->zeroRun = 0;
        }
    }
    r->cur = b;
    r->bitsLeft = 8;
}

uint32_t ReadBit(H265BitReader* r)
{
    if (r->bitsLeft == 0)
        LoadByte(r);
    --r->bitsLeft;
    return (r->cur >> r->bitsLeft) & 1;
}

uint32_t ReadBits(H265BitReader* r, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 1) | ReadBit(r);
    return v;
}

void SkipBits(H265BitReader* r, int n)
{
    for (int i = 0; i < n; ++i)
        ReadBit(r);
}

// Needed because ReadBit never fails: without this test a run of zeros in ReadUe could not be told
// from the end of the data.
bool AtEnd(const H265BitReader* r)
{
    return r->pos >= r->length && r->bitsLeft == 0;
}

}  // namespace

// Same code as the H.264 version, but read bit by bit, so prefixes of up to 31 zeros fit. For
// 00101 the count is 2 and the result is 3 + 1 = 4. The sum is made in 64 bits so that a long code
// cannot wrap before the range check.
uint32_t ReadUe(H265BitReader* r)
{
    int count = 0;
    while (!AtEnd(r) && ReadBit(r) == 0) {
        if (++count >= 32) {
            r->error = 1;
            return 0;
        }
    }
    uint64_t v = (uint64_t(1) << count) - 1 + ReadBits(r, count);
    if (v > 0x7FFFFFFFu) {  // no field of the probe is that large
        r->error = 1;
        return 0;
    }
    return uint32_t(v);
}

// ---------------------------------------------------------------- H.264 SPS

namespace {

// Copies the parameter set after its NAL header, up to the next start code, dropping
// emulation-prevention bytes in one pass: a 03 whose two preceding bytes (as they stand after
// earlier removals) are 00 00 goes, and the byte that moves into its place is not examined.
int CleanSps(const uint8_t* src, int n, uint8_t* out)
{
    int len = 0;
    // Counts zeros in the source, not in the output. In 00 00 03 01 the 03 resets the count, so
    // the 01 after it is kept as data and not taken for a start code.
    int rawZeros = 0;
    bool skipCheck = false;
    for (int i = 0; i < n; ++i) {
        uint8_t b = src[i];
        if (rawZeros >= 2 && b == 1) {  // the next unit's start code
            // The two zeros of the start code were already copied, so they are taken back.
            len -= 2;
            break;
        }
        rawZeros = b == 0 ? rawZeros + 1 : 0;
        if (!skipCheck && len >= 2 && b == 3 && out[len - 1] == 0 && out[len - 2] == 0) {
            skipCheck = true;
            continue;
        }
        skipCheck = false;
        out[len++] = b;
    }
    return len < 0 ? 0 : len;
}

// Only moves the reader past the list; the values are not kept. Once next becomes 0 the list holds
// no more deltas, so the remaining rounds read nothing.
void SkipScalingList(H264BitReader* r, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && !r->error; ++j) {
        if (next != 0) {
            int32_t delta = ReadSe(r);
            // Adding 256 before the second modulo keeps the result in 0 to 255 for negative sums:
            // 8 - 10 = -2 becomes 254.
            next = int((last + delta) % 256 + 256) % 256;
            if (j == 0 && next == 0)
                return;
        }
        if (next != 0)
            last = next;
    }
}

int ParseH264Body(H264BitReader* r, int* width, int* height, int* frameRate)
{
    uint32_t profile = ReadBits(r, 8);
    ReadBits(r, 8);  // constraint flags
    ReadBits(r, 8);  // level_idc
    ReadUe(r);       // seq_parameter_set_id
    // Profiles from 100 up carry the chroma format, bit depths and scaling lists at this point.
    // For lower profiles these fields are not in the stream and must not be read.
    if (profile >= 100) {
        uint32_t chroma = ReadUe(r);
        if (chroma == 3)
            ReadBits(r, 1);
        ReadUe(r);
        ReadUe(r);
        ReadBits(r, 1);
        if (ReadBits(r, 1)) {
            for (int i = 0; i < 8 && !r->error; ++i)
                if (ReadBits(r, 1))
                    SkipScalingList(r, i < 6 ? 16 : 64);
        }
    }
    ReadUe(r);  // log2_max_frame_num_minus4
    uint32_t pocType = ReadUe(r);
    if (pocType == 0) {
        ReadUe(r);
    } else if (pocType == 1) {
        ReadBits(r, 1);
        ReadSe(r);
        ReadSe(r);
        uint32_t cycle = ReadUe(r);
        for (uint32_t i = 0; i < cycle && !r->error; ++i)
            ReadSe(r);
    } else if (pocType != 2) {
        return -1;
    }
    ReadUe(r);       // max_num_ref_frames
    ReadBits(r, 1);  // gaps_in_frame_num_value_allowed_flag
    uint32_t wMbs = ReadUe(r) + 1;
    uint32_t hMaps = ReadUe(r) + 1;
    uint32_t frameMbsOnly = ReadBits(r, 1);
    if (!frameMbsOnly)
        ReadBits(r, 1);
    ReadBits(r, 1);  // direct_8x8_inference_flag
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (ReadBits(r, 1)) {
        left = ReadUe(r);
        right = ReadUe(r);
        top = ReadUe(r);
        bottom = ReadUe(r);
    }
    // Checked before the size is stored, since a failed ReadUe returned 0 and would give a
    // plausible but false size.
    if (r->error)
        return -1;
    // f is 2 when frames may be coded as fields, because the height then counts field rows. With
    // 120 by 68 macroblocks, f = 1 and a bottom crop of 4, the size is 1920 by 1088 - 8 = 1080.
    int f = 2 - int(frameMbsOnly);
    *width = 16 * int(wMbs) - 2 * int(left + right);
    *height = 16 * f * int(hMaps) - 2 * f * int(top + bottom);

    // From here on only the rate is sought. Each return of 1 before the rate is stored leaves
    // *frameRate as the caller set it.
    if (!ReadBits(r, 1))  // vui_parameters_present_flag
        return 1;
    // An aspect ratio code of 255 means that explicit width and height values of 16 bits each
    // follow.
    if (ReadBits(r, 1) && ReadBits(r, 8) == 255) {
        ReadBits(r, 16);
        ReadBits(r, 16);
    }
    if (ReadBits(r, 1))
        ReadBits(r, 1);
    if (ReadBits(r, 1)) {
        ReadBits(r, 3);
        ReadBits(r, 1);
        if (ReadBits(r, 1))
            ReadBits(r, 24);
    }
    if (ReadBits(r, 1)) {
        ReadUe(r);
        ReadUe(r);
    }
    if (r->error)
        return -1;
    if (!ReadBits(r, 1))  // timing_info_present_flag
        return 1;
    int32_t units = int32_t(ReadBits32(r));
    int32_t scale = int32_t(ReadBits32(r));
    uint32_t fixedRate = ReadBits(r, 1);
    if (units == 0)
        return 1;  // no rate can be derived
    // The limits below exist because converting a float outside the int range is undefined.
    float rate = float(scale) / float(units);
    int value;
    if (rate >= 2147483520.0f)
        value = 0x7FFFFF80;
    else if (rate <= -2147483648.0f)
        value = INT32_MIN;
    else
        value = int(rate);
    // The time scale counts fields, two to a frame, so 50 / 1 with the flag set gives 25.
    // Fractions are cut: 60000 / 1001 gives 59, then 29. Without the flag the value is kept
    // unhalved.
    if (fixedRate)
        value /= 2;
    *frameRate = value;
    return 1;
}

}  // namespace

// Expects p at a three-byte start code followed by the one-byte NAL header, hence the offset of 4.
// CleanSps never writes more bytes than it reads, so a work buffer of n bytes is enough.
extern "C" int ParseH264Sps(const uint8_t* p, int length, int* width, int* height, int* frameRate)
{
    if (!p || length < 5)
        return -1;
    int n = length - 4;
    uint8_t* work = static_cast<uint8_t*>(std::malloc(size_t(n)));
    if (!work)
        return -1;
    H264BitReader r{work, CleanSps(p + 4, n, work), 0, 0};
    int result = ParseH264Body(&r, width, height, frameRate);
    std::free(work);
    return result;
}

// ---------------------------------------------------------------- H.265 SPS

extern "C" int ParseH265Sps(const uint8_t* p, int length, int* width, int* height, int* frameRate)
{
    if (!p || length <= 0)
        return 0;
    // Finds the NAL header by its first byte, so p may point at the start code or at the header
    // itself.
    const void* at = std::memchr(p, 0x42, size_t(length));
    if (!at)
        return 0;
    const uint8_t* start = static_cast<const uint8_t*>(at);
    H265BitReader r{start, int(length - (start - p)), 0, 0, 0, 0, 0};
    SkipBits(&r, 16);  // NAL header
    ReadBits(&r, 4);   // sps_video_parameter_set_id
    uint32_t maxSub = ReadBits(&r, 3);
    if (maxSub > 6)
        return 0;
    ReadBits(&r, 1);
    // These 96 bits have a fixed length, so they can be skipped without being decoded.
    SkipBits(&r, 2 + 1 + 5 + 32 + 4 + 44 + 8);  // general profile, tier and level
    uint32_t profilePresent[8] = {0}, levelPresent[8] = {0};
    for (uint32_t i = 0; i < maxSub; ++i) {
        profilePresent[i] = ReadBit(&r);
        levelPresent[i] = ReadBit(&r);
    }
    // The presence flags always fill eight pairs once there is a sub-layer: with maxSub = 2, four
    // flag bits are followed by 12 filler bits.
    if (maxSub > 0)
        for (uint32_t i = maxSub; i < 8; ++i)
            SkipBits(&r, 2);
    for (uint32_t i = 0; i < maxSub; ++i) {
        if (profilePresent[i])
            SkipBits(&r, 88);
        if (levelPresent[i])
            SkipBits(&r, 8);
    }
    if (ReadUe(&r) > 15 || r.error)
        return 0;
    uint32_t chroma = ReadUe(&r);
    if (chroma > 3 || r.error)
        return 0;
    if (chroma == 3)
        ReadBit(&r);
    uint32_t w = ReadUe(&r);
    uint32_t h = ReadUe(&r);
    if (r.error)
        return 0;
    *width = int(w);
    *height = int(h);
    if (ReadBit(&r)) {
        uint32_t left = ReadUe(&r), right = ReadUe(&r), top = ReadUe(&r), bottom = ReadUe(&r);
        // Each crop unit counts as 2 pixels: a height of 1088 with a bottom crop of 4 becomes
        // 1080. A horizontal crop wider than the picture leaves both dimensions uncropped.
        uint32_t hc = (left + right) % 256;
        uint32_t vc = (top + bottom) % 256;
        if (!(hc != 0 && 2 * hc > uint32_t(*width))) {
            if (hc != 0)
                *width -= int(2 * hc);
            if (vc != 0 && 2 * vc <= uint32_t(*height))
                *height -= int(2 * vc);
        }
    }
    *frameRate = 0;
    // Parsing stops before any timing fields, so the rate is reported as 0.
    return 1;
}

// ---------------------------------------------------------------- MPEG-4 Visual

namespace {

struct Mpeg4Reader {
    const uint8_t* data;
    int length;
    int64_t bitPos;
};

// Returns the next n bits, up to 32, without moving. Five bytes are loaded because 32 bits at an
// offset of 7 span 39 bits.
uint32_t Peek(const Mpeg4Reader* r, int n)
{
    uint64_t w = 0;
    int64_t byte = r->bitPos >> 3;
    for (int i = 0; i < 5; ++i) {
        int64_t at = byte + i;
        w = (w << 8) | ((at >= 0 && at < r->length) ? r->data[at] : 0);
    }
    w <<= (r->bitPos & 7);
    // The mask also removes bits that the offset shift pushed above bit 39. A width of 32 has its
    // own mask, since shifting a 32-bit one by 32 is undefined.
    return uint32_t((w >> (40 - n)) & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1)));
}

uint32_t Get(Mpeg4Reader* r, int n)
{
    uint32_t v = Peek(r, n);
    r->bitPos += n;
    return v;
}

void Skip(Mpeg4Reader* r, int n)
{
    r->bitPos += n;
}

int BitLength(uint32_t v)
{
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

}  // namespace

// Walks the units from a start code at p until a video object layer gives the size. Every branch
// consumes at least 32 bits, so the loop always ends.
extern "C" int ParseMpeg4Vol(const uint8_t* p, int length, int* width, int* height, int* frameRate)
{
    if (!p || length <= 0)
        return -1;
    Mpeg4Reader r{p, length, 0};
    while ((r.bitPos >> 3) < length) {
        // Start codes are byte-aligned, while the fields before them may end inside a byte.
        r.bitPos = (r.bitPos + 7) & ~int64_t(7);
        if ((r.bitPos >> 3) >= length)
            break;
        uint32_t code = Peek(&r, 32);
        if (code == 0x1B0) {
            Skip(&r, 40);
        } else if (code == 0x1B1) {
            Skip(&r, 32);
        } else if (code == 0x1B5) {
            Skip(&r, 32);
            if (Get(&r, 1)) {
                Skip(&r, 4);
                Skip(&r, 3);
            }
            // Only object type 1, video, goes on; other types have no layer header to read here.
            if (Get(&r, 4) != 1)
                return -1;
            if (Get(&r, 1)) {
                Skip(&r, 3);
                Skip(&r, 1);
                if (Get(&r, 1))
                    Skip(&r, 24);
            }
        } else if (code >= 0x100 && code <= 0x11F) {
            Skip(&r, 32);
        } else if (code >= 0x120 && code <= 0x12F) {
            Skip(&r, 33);
            uint32_t typeInd = Get(&r, 8);
            if (typeInd != 0 && typeInd != 1 && typeInd != 3 && typeInd != 4)
                return -1;
            uint32_t verid = 1;
            if (Get(&r, 1)) {
                verid = Get(&r, 4);
                Skip(&r, 3);
            }
            if (Get(&r, 4) == 15)
                Skip(&r, 16);
            if (Get(&r, 1)) {
                Skip(&r, 3);
                if (Get(&r, 1))
                    Skip(&r, 79);
            }
            uint32_t shape = Get(&r, 2);
            if (shape == 3 && verid != 1)
                Skip(&r, 4);
            Skip(&r, 1);
            // The clock's ticks per second are stored as the rate unchanged, so 25 gives 25.
            uint32_t resolution = Get(&r, 16);
            *frameRate = int(resolution);
            // The fixed increment is as wide as the largest tick number: a resolution of 25 needs
            // 5 bits for 24.
            int n = resolution == 0 ? 1 : BitLength(resolution - 1);
            Skip(&r, 1);
            if (Get(&r, 1))
                Skip(&r, n);
            if (shape == 0) {
                Skip(&r, 1);
                *width = int(Get(&r, 13));
                Skip(&r, 1);
                *height = int(Get(&r, 13));
                return 1;
            }
            // Shape 0 has returned its size above. Shape 2 carries none, so the search goes on to
            // a later layer; other shapes end it.
            if (shape != 2)
                return -1;
            if (verid == 1) {
                Skip(&r, 1);
            } else {
                if (Get(&r, 1))
                    return -1;
                Skip(&r, 1);
            }
        } else if (code == 0x1B3) {
            Skip(&r, 52);
        } else if (code == 0x1B6) {
            // Picture data has begun without a usable layer header before it.
            return -1;
        } else if (code == 0x1B2) {
            Skip(&r, 48);
        } else {
            Skip(&r, 32);
        }
    }
    return -1;
}

// ---------------------------------------------------------------- scan

extern "C" int ParseVideoHeaders(const char* data, int length, int* width, int* height, int* frameRate)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
    // The bound leaves at least five bytes at p + i, the least ParseH264Sps accepts. A four-byte
    // start code is matched by its last three bytes.
    for (int i = 0; i <= length - 5; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        uint8_t x = p[i + 3];
        if (x == 0xB0) {
            if (ParseMpeg4Vol(p + i, length - i, width, height, frameRate) == 1)
                return 1;
        } else if ((x & 0x1F) == 7) {
            // A failed parse does not end the scan, so a damaged header can be made good by a
            // later one.
            if (ParseH264Sps(p + i, length - i, width, height, frameRate) == 1)
                return 1;
        } else if ((x & 0x7E) == 0x42) {
            // The mask ignores the top bit and the lowest bit, which belongs to the layer number.
            // Unlike the other two formats, the first such header decides the result, even if it
            // fails.
            return ParseH265Sps(p + i, length - i, width, height, frameRate);
        }
    }
    return -1;
}

extern "C" int ProbeVideoStream(const char* data, int length, int* width, int* height, int* frameRate)
{
    // Returns 0 on success and -1 otherwise, unlike the parsers' 1. The size goes through locals,
    // but the rate is written straight to the caller's variable.
    if (!data || !width || !height || !frameRate)
        return -1;
    // A header cut short can parse to no picture at all: without a size it is no answer, and
    // the caller's size stays as it was.
    int w = 0, h = 0;
    if (ParseVideoHeaders(data, length, &w, &h, frameRate) != 1 || w <= 0 || h <= 0)
        return -1;
    *width = w;
    *height = h;
    return 0;
}

/*
 * Turns captured PCM blocks into talk packets, an 8-byte header followed by the payload.
 * EncodeTalkBlock clears the output, picks an encoder by mode and adds the header size to the
 * payload length. The G.711 encoders look up each sample's magnitude in tables built on first use
 * and then apply the sign.
 */
#include "logic/TalkCodec.h"

#include <array>
#include <cstring>

namespace talkcodec {
namespace {

// G.711 A-law code of a non-negative 13-bit magnitude.
uint8_t ALawOfMagnitude13(int m)
{
    static const int segEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int seg = 0;
    while (seg < 8 && m > segEnd[seg])
        ++seg;
    if (seg >= 8)
        return 0x7F ^ 0xD5;
    int a = seg << 4;
    // The first two segments share a step of 2. Magnitude 124 falls in segment 2, giving 0x2F and,
    // after the XOR, 0xFA.
    a |= seg < 2 ? (m >> 1) & 0x0F : (m >> seg) & 0x0F;
    return static_cast<uint8_t>(a ^ 0xD5);
}

// G.711 µ-law code of a non-negative 14-bit magnitude.
uint8_t MuLawOfMagnitude14(int m)
{
    static const int segEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    if (m > 8159)
        m = 8159;
    // The bias makes each segment start at a power of two: 249 becomes 282, segment 3, u is 0x31
    // and the code 0xCE.
    m += 0x21;
    int seg = 0;
    while (seg < 8 && m > segEnd[seg])
        ++seg;
    if (seg >= 8)
        return 0x7F ^ 0xFF;
    const int u = (seg << 4) | ((m >> (seg + 1)) & 0x0F);
    return static_cast<uint8_t>(u ^ 0xFF);
}

// The two tables by magnitude: A-law by |s| >> 4 (2,048 entries), µ-law by (|s| - 4) >> 3
// (4,096 entries).
struct Tables {
    std::array<uint8_t, 2048> alaw;
    std::array<uint8_t, 4096> ulaw;
    Tables()
    {
        for (int i = 0; i < 2048; ++i)
            alaw[static_cast<size_t>(i)] = ALawOfMagnitude13((i << 4) >> 3);
        // Entry i covers magnitudes 4 + 8i to 11 + 8i; 0 to 3 have no entry and are handled in
        // LinearToMuLaw.
        for (int i = 0; i < 4096; ++i)
            ulaw[static_cast<size_t>(i)] = MuLawOfMagnitude14((4 + 8 * i) >> 2);
    }
};

const Tables& T()
{
    // Initialisation of a local static is thread-safe and the tables are only read afterwards, so
    // encoders may run on several threads.
    static const Tables tables;
    return tables;
}

int Magnitude(int16_t s)
{
    // -32768 has no positive counterpart in 16 bits and would index past both tables.
    return s == INT16_MIN ? 32767 : (s < 0 ? -s : s);
}

int16_t SampleAt(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

template <uint8_t (*Code)(int16_t)>
int EncodeG711(const uint8_t* block, int length, uint8_t code, uint8_t* out, int room)
{
    if (!out || room < kHeaderSize)
        return -1;
    // An odd last byte is dropped; a null block or a length of zero or less gives a bare header.
    // 960 bytes become 480 codes.
    int n = block && length > 0 ? length / 2 : 0;
    if (n > room - kHeaderSize)
        n = room - kHeaderSize;
    for (int i = 0; i < n; ++i)
        out[kHeaderSize + i] = Code(SampleAt(block + 2 * i));
    WriteTalkHeader(out, code, n);
    return n;
}

}  // namespace

uint8_t LinearToALaw(int16_t sample)
{
    const uint8_t c = T().alaw[static_cast<size_t>(Magnitude(sample) >> 4)];
    // The top bit is set for non-negative samples: 1000 gives 0xFA and -1000 gives 0x7A.
    return sample < 0 ? static_cast<uint8_t>(c & 0x7F) : c;
}

uint8_t LinearToMuLaw(int16_t sample)
{
    const int m = Magnitude(sample);
    const uint8_t c = m <= 3 ? 0xFF : T().ulaw[static_cast<size_t>((m - 4) >> 3)];
    return sample < 0 ? static_cast<uint8_t>(c & 0x7F) : c;
}

void WriteTalkHeader(uint8_t* out, uint8_t code, int payloadLength)
{
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = 0xF0;
    out[4] = code;
    out[5] = 2;
    out[6] = static_cast<uint8_t>(payloadLength & 0xFF);
    out[7] = static_cast<uint8_t>((payloadLength >> 8) & 0xFF);
}

int EncodePcm(const uint8_t* block, int length, int bitsPerSample, uint8_t* out, int room)
{
    if (!out || room < kHeaderSize)
        return -1;
    int n = block && length > 0 ? length : 0;
    if (n > room - kHeaderSize)
        n = room - kHeaderSize;
    const bool eightBit = bitsPerSample == 8;
    if (n > 0)
        std::memcpy(out + kHeaderSize, block, static_cast<size_t>(n));
    if (eightBit) {
        // Flipping the top bit subtracts 128: silence at 128 becomes 0, and 0 becomes -128.
        for (int i = 0; i < n; ++i)
            out[kHeaderSize + i] ^= 0x80;
    }
    WriteTalkHeader(out, eightBit ? kCodePcm8 : kCodePcm16, n);
    return n;
}

int EncodeALaw(const uint8_t* block, int length, uint8_t* out, int room)
{
    return EncodeG711<LinearToALaw>(block, length, kCodeALaw, out, room);
}

int EncodeMuLaw(const uint8_t* block, int length, uint8_t* out, int room)
{
    return EncodeG711<LinearToMuLaw>(block, length, kCodeMuLaw, out, room);
}

int EncodeTalkBlock(int mode, int bitsPerSample, const uint8_t* block, int length, uint8_t* out, int room)
{
    if (!out || room < kHeaderSize)
        return -1;
    std::memset(out, 0, static_cast<size_t>(room));
    int payload = 0;
    switch (mode) {
    case 0:
    case 1:
        payload = EncodePcm(block, length, bitsPerSample, out, room);
        break;
    case 2:
        payload = EncodeALaw(block, length, out, room);
        break;
    case 4:
        payload = EncodeMuLaw(block, length, out, room);
        break;
    default:
        // No encoder runs, so the header stays all zero and the result is 8.
        payload = 0;
        break;
    }
    return payload + kHeaderSize;
}

}  // namespace talkcodec

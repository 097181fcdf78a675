// The stream parser stand-in: private frames out of a byte stream fed in any pieces.
#include "platform/lumbrix/Lumbrix.h"
#include "adapters/common/PrivateFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first: 0x12345678 goes out as 78 56 34 12.
void le32(Bytes& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Builds a 16-byte header and the payload: marker, a byte shared by codec and size, frame rate,
// width, height, packed time and payload length. Sizes are counted in units of 8 pixels with ten
// bits each, the top two in the shared byte, so a size that is no multiple of 8 would lose its
// remainder.
Bytes keyFrame(int codec, int fps, int width, int height, uint32_t packed, const Bytes& payload)
{
    const int w8 = width / 8, h8 = height / 8;
    Bytes f = {0, 0, 1, 0xFD, uint8_t(codec | ((w8 >> 8) & 3) << 4 | ((h8 >> 8) & 3) << 6), uint8_t(fps),
               uint8_t(w8), uint8_t(h8)};
    le32(f, packed);
    le32(f, uint32_t(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// The header is 8 bytes, marker and payload length only. It has no room for a picture size, so the
// parser has to remember the one from the last key frame.
Bytes pFrame(const Bytes& payload)
{
    Bytes f = {0, 0, 1, 0xFC};
    le32(f, uint32_t(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// The length has just 16 bits, low byte first, so a payload may be at most 65535 bytes; 160 goes
// out as A0 00.
Bytes audioFrame(int encoding, int bits, const Bytes& payload)
{
    Bytes f = {0, 0, 1, 0xF0, uint8_t(encoding), uint8_t(bits), uint8_t(payload.size()),
               uint8_t(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// Needs n of at least 3, as the first three bytes are written without a check. The start code
// makes the payload look like the beginning of a marker, so a parser that searched for markers
// instead of going by the length would cut the frame short.
Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    b[0] = b[1] = b[2] = 0;   // Annex-B start code, with the same 00 00 01 the markers use
    if (n > 3)
        b[3] = 1;
    return b;
}

// A copy of one parsed frame that outlives the parser. feed() fills it by position and nearly all
// fields are int, so a changed order here would still compile and mix up the values.
struct Got {
    int kind, type, payloadLength, frameLength;
    Bytes payload;
    int rate, width, height, encoding, audioEncoding, bits;
};

// Cuts the stream into pieces of the given size, the last one possibly shorter, and collects what
// comes out. A piece of 0 would never advance.
std::vector<Got> feed(const Bytes& stream, size_t piece)
{
    void* p = STREAM_PARSER_Create(0, 0);
    std::vector<Got> out;
    for (size_t at = 0; at < stream.size(); at += piece) {
        const size_t n = std::min(piece, stream.size() - at);
        EXPECT_EQ(STREAM_PARSER_InputData(p, stream.data() + at, int32_t(n)), 0);
        // One piece may complete several frames or none, so the parser is emptied before more
        // input goes in.
        while (ParserFrameInfo* f = STREAM_PARSER_GetNextFrame(p)) {
            out.push_back({f->frameKind, f->videoType, f->payloadLength, f->frameLength,
                           Bytes(f->payload, f->payload + f->payloadLength), f->frameRate, f->width,
                           f->height, f->videoEncoding, f->audioEncoding, f->bitsPerSample});
        }
    }
    STREAM_PARSER_Destroy(p);
    return out;
}

class ParserPieces : public ::testing::TestWithParam<size_t> {};

TEST_P(ParserPieces, FramesComeOutWhateverTheInputPieces)
{
    // p2 is the short case: its five payload bytes, a start code and one more, are fewer than the
    // 8 of its header.
    const Bytes k = pattern(3000, 1), p1 = pattern(700, 2), a = Bytes(160, 0xD5), p2 = pattern(5, 3);
    Bytes s;
    for (const Bytes& f : {keyFrame(2, 25, 1920, 1080, 0x12345678, k), audioFrame(14, 8, a), pFrame(p1),
                           pFrame(p2), audioFrame(7, 16, a)})
        s.insert(s.end(), f.begin(), f.end());
    const auto got = feed(s, GetParam());
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].kind, LUMBRIX_FRAME_VIDEO);
    EXPECT_EQ(got[0].type, LUMBRIX_VIDEO_KEY);
    EXPECT_EQ(got[0].payload, k);
    EXPECT_EQ(got[0].frameLength, 3000 + 16);
    EXPECT_EQ(got[0].width, 1920);
    EXPECT_EQ(got[0].height, 1080);
    EXPECT_EQ(got[0].rate, 25);
    EXPECT_EQ(got[0].encoding, LUMBRIX_CODEC_H264);

    EXPECT_EQ(got[1].kind, LUMBRIX_FRAME_AUDIO);
    EXPECT_EQ(got[1].payload, a);
    EXPECT_EQ(got[1].frameLength - 8, 160);   // the writer takes the audio length this way
    EXPECT_EQ(got[1].audioEncoding, 14);
    EXPECT_EQ(got[1].bits, 8);

    EXPECT_EQ(got[2].type, LUMBRIX_VIDEO_OTHER);
    EXPECT_EQ(got[2].payload, p1);
    EXPECT_EQ(got[2].width, 1920);   // P-frames carry the last key frame's picture
    EXPECT_EQ(got[3].payload, p2);
    EXPECT_EQ(got[4].audioEncoding, 7);
}

// The stream is 4073 bytes long. Pieces of 1 split every marker and header, 3 and 7 cut them at
// shifting places, 1000 gives five pieces, and the last value hands over everything in one call.
INSTANTIATE_TEST_SUITE_P(Pieces, ParserPieces, ::testing::Values(1, 3, 7, 1000, 1 << 20));

// The packed time holds, from the top, the year since 2000, month, day, hour, minute and second,
// so the year is stored as 26 and read back as 2026.
TEST(Parser, KeyFrameFieldsIncludingSizeExtensionAndTime)
{
    // 2026-12-13 14:05:09
    const uint32_t packed = 26u << 26 | 12u << 22 | 13u << 17 | 14u << 12 | 5u << 6 | 9u;
    void* p = STREAM_PARSER_Create(0, 0);
    const Bytes f = keyFrame(4, 30, 3840, 2160, packed, pattern(64, 9));
    // 3840 / 8 is 480 or 0x1E0, and 2160 / 8 is 270 or 0x10E, so both have 1 as their top two
    // bits. Codec 4, plus 1 shifted by 4, plus 1 shifted by 6, is 0x54.
    ASSERT_EQ(f[4], 0x54);
    ASSERT_EQ(STREAM_PARSER_InputData(p, f.data(), int32_t(f.size())), 0);
    ParserFrameInfo* i = STREAM_PARSER_GetNextFrame(p);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->videoEncoding, LUMBRIX_CODEC_H265);
    EXPECT_EQ(i->width, 3840);
    EXPECT_EQ(i->height, 2160);
    EXPECT_EQ(i->frameRate, 30);
    EXPECT_EQ(i->year, 2026);
    EXPECT_EQ(i->month, 12);
    EXPECT_EQ(i->day, 13);
    EXPECT_EQ(i->hour, 14);
    EXPECT_EQ(i->minute, 5);
    EXPECT_EQ(i->second, 9);
    // the fields sit where readers of the record look for them
    const auto* raw = reinterpret_cast<const uint8_t*>(i);
    int32_t v;
    std::memcpy(&v, raw + LUMBRIX_OFFSET32(16), 4);
    EXPECT_EQ(v, 1);
    std::memcpy(&v, raw + LUMBRIX_OFFSET32(60), 4);
    EXPECT_EQ(v, 3840);
    std::memcpy(&v, raw + LUMBRIX_OFFSET32(88), 4);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(p), nullptr);
    // The type is 0 until the parser has seen something, as RefusesBadInput checks, and 1 after
    // this frame.
    EXPECT_EQ(STREAM_PARSER_GetStreamType(p), 1);
    STREAM_PARSER_Destroy(p);
}

// Frames written by the adapters' shared frame writer come out with the same fields.
TEST(Parser, ReadsWhatTheSharedFrameWriterWrites)
{
    privframe::KeyFrameInfo k;
    k.codec = privframe::VCODEC_H265;
    k.frameRate = 30;
    k.width = 3840;
    k.height = 2160;
    k.packedTime = privframe::PackTime(2026, 12, 13, 14, 5, 9);
    const Bytes key = pattern(500, 4), other = pattern(60, 5), audio(320, 0xD5);
    Bytes s;
    privframe::AppendKeyFrame(s, k, key.data(), uint32_t(key.size()));
    privframe::AppendVideoFrame(s, other.data(), uint32_t(other.size()));
    privframe::AppendAudioFrame(s, privframe::ACODEC_G711A, 8, audio.data(), uint16_t(audio.size()));
    const auto got = feed(s, 64);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].payload, key);
    EXPECT_EQ(got[0].width, 3840);
    EXPECT_EQ(got[0].height, 2160);
    EXPECT_EQ(got[0].rate, 30);
    EXPECT_EQ(got[0].encoding, LUMBRIX_CODEC_H265);
    EXPECT_EQ(got[1].payload, other);
    EXPECT_EQ(got[2].payload, audio);
    // The writer's own audio code is expected back, so the parser must pass it through unchanged.
    EXPECT_EQ(got[2].audioEncoding, privframe::ACODEC_G711A);
}

TEST(Parser, GarbageAndFalseHeadersAreSkipped)
{
    Bytes s = {0x11, 0x22, 0, 0, 1, 0x99, 0x33};   // junk and an unknown marker
    // a P-frame marker whose length cannot be real
    Bytes bogus = {0, 0, 1, 0xFC, 0xFF, 0xFF, 0xFF, 0x7F};
    // The false length is 0x7FFFFFFF. A parser that waited for that many bytes would never reach
    // the good frame behind it, so it has to drop the header and go on searching.
    s.insert(s.end(), bogus.begin(), bogus.end());
    const Bytes good = pFrame(pattern(40, 5));
    s.insert(s.end(), good.begin(), good.end());
    const auto got = feed(s, 5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, pattern(40, 5));
}

TEST(Parser, IncompleteFrameWaitsAndResetDropsIt)
{
    void* p = STREAM_PARSER_Create(0, 0);
    const Bytes f = pFrame(pattern(100, 1));
    // The frame is 108 bytes long: these 50 hold the header and 42 bytes of payload. The 58 sent
    // after the reset contain no marker, so they give nothing, and the whole frame sent last must
    // still be found behind them.
    ASSERT_EQ(STREAM_PARSER_InputData(p, f.data(), 50), 0);
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(p), nullptr);
    EXPECT_EQ(STREAM_PARSER_Reset(p), 0);
    ASSERT_EQ(STREAM_PARSER_InputData(p, f.data() + 50, int32_t(f.size() - 50)), 0);
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(p), nullptr);   // the first half is gone
    ASSERT_EQ(STREAM_PARSER_InputData(p, f.data(), int32_t(f.size())), 0);
    EXPECT_NE(STREAM_PARSER_GetNextFrame(p), nullptr);
    STREAM_PARSER_Destroy(p);
}

TEST(Parser, NextKeyFrameSkipsEverythingBefore)
{
    Bytes s = pFrame(pattern(10, 1));
    const Bytes a = audioFrame(14, 8, Bytes(8, 0xD5)), k = keyFrame(2, 25, 176, 144, 0, pattern(20, 2));
    s.insert(s.end(), a.begin(), a.end());
    s.insert(s.end(), k.begin(), k.end());
    void* p = STREAM_PARSER_Create(0, 0);
    ASSERT_EQ(STREAM_PARSER_InputData(p, s.data(), int32_t(s.size())), 0);
    ParserFrameInfo* i = STREAM_PARSER_GetNextKeyFrame(p);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->payloadLength, 20);
    // The P-frame and the sound before the key frame are used up by the skip and not kept for a
    // later call.
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(p), nullptr);
    STREAM_PARSER_Destroy(p);
}

TEST(Parser, RefusesBadInput)
{
    const uint8_t b[4] = {};
    EXPECT_EQ(STREAM_PARSER_InputData(nullptr, b, 4), -1);
    void* p = STREAM_PARSER_Create(0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(STREAM_PARSER_InputData(p, nullptr, 4), -1);
    EXPECT_EQ(STREAM_PARSER_InputData(p, b, -1), -1);
    // An empty input is valid and returns 0, unlike a null pointer or a negative length.
    EXPECT_EQ(STREAM_PARSER_InputData(p, b, 0), 0);
    EXPECT_EQ(STREAM_PARSER_GetNextFrame(nullptr), nullptr);
    EXPECT_EQ(STREAM_PARSER_GetStreamType(p), 0);
    STREAM_PARSER_Destroy(p);
    // Destroying a null parser must do nothing, so callers can clean up after a failed create.
    STREAM_PARSER_Destroy(nullptr);
}

} // namespace

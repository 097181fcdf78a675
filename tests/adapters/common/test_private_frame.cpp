// Private frame writer and parser: round trips, sizes with extension bits, packed
// time, arbitrary block boundaries, and corrupt or truncated frames skipped.
#include "adapters/common/PrivateFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace privframe;

namespace {

// n must be at least 4, because the start code is written without a check.
std::vector<uint8_t> Payload(size_t n, uint8_t seed)
{
    // looks like an Annex B NAL unit: start code, then bytes that never form 00 00 01
    std::vector<uint8_t> p(n);
    p[0] = 0;
    p[1] = 0;
    p[2] = 0;
    p[3] = 1;
    // The values stay between 0x40 and 0xBF, so neither 0 nor 1 occurs after the start code. The
    // seed shifts the pattern: index 4 gives 0x45 with seed 1 and 0x46 with seed 2, which makes
    // mixed-up payloads show in a comparison.
    for (size_t i = 4; i < n; ++i) p[i] = uint8_t(0x40 + ((i + seed) % 0x80));
    return p;
}

// Feeds the stream in pieces of block bytes and takes out all finished frames after each piece.
// Payloads are copied at once because a Frame carries only a pointer to them; tests compare these
// copies, not the pointers in the returned frames. A block of 0 would never advance.
std::vector<Frame> ParseAll(const std::vector<uint8_t> &stream, size_t block, Parser &parser,
                            std::vector<std::vector<uint8_t>> *payloads = nullptr)
{
    std::vector<Frame> out;
    for (size_t off = 0; off < stream.size(); off += block) {
        size_t n = std::min(block, stream.size() - off);
        parser.Feed(stream.data() + off, n);
        Frame f;
        while (parser.Next(f)) {
            out.push_back(f);
            if (payloads) payloads->emplace_back(f.payload, f.payload + f.length);
        }
    }
    return out;
}

} // namespace

// Sizes are stored in eighths: 640 x 360 gives 80 and 45. One byte reaches 255, which is 2040
// pixels; 3840 / 8 = 480 is 256 + 224, so byte 6 holds 224 and the rest goes into an extension bit
// of byte 4, beside the codec. At 2048 the low bytes are 0 and only the extension bits carry the
// size.
TEST(PrivateFrameHeader, KeyFrameSizesAndExtensionBits)
{
    struct Case {
        int w, h;
        uint8_t b4, b6, b7;
    } cases[] = {
        {640, 360, VCODEC_H264, 80, 45},
        {1920, 1080, VCODEC_H264, 240, 135},
        {3840, 2160, uint8_t(VCODEC_H264 | (1 << 4) | (1 << 6)), 224, 14},
        {2040, 2040, VCODEC_H264, 255, 255},
        {2048, 2048, uint8_t(VCODEC_H264 | (1 << 4) | (1 << 6)), 0, 0},
    };
    for (const Case &c : cases) {
        KeyFrameInfo info;
        info.width = c.w;
        info.height = c.h;
        info.frameRate = 25;
        info.packedTime = PackTime(2023, 5, 17, 14, 30, 45);
        uint8_t h[16];
        ASSERT_EQ(WriteKeyFrameHeader(h, info, 1234), 16u);
        EXPECT_EQ(h[3], 0xFD);
        EXPECT_EQ(h[4], c.b4) << c.w;
        EXPECT_EQ(h[5], 25);
        EXPECT_EQ(h[6], c.b6) << c.w;
        EXPECT_EQ(h[7], c.b7) << c.h;
        EXPECT_EQ(GetLE32(h + 12), 1234u);
        Frame f;
        size_t hdr = 0;
        ASSERT_TRUE(Parser::ParseHeader(h, sizeof h, f, hdr));
        EXPECT_EQ(hdr, 16u);
        EXPECT_EQ(f.width, c.w);
        EXPECT_EQ(f.height, c.h);
        // Must read back as the plain codec even where byte 4 also holds extension bits.
        EXPECT_EQ(f.codec, VCODEC_H264);
        EXPECT_EQ(f.packedTime, info.packedTime);
    }
}

// Sizes up to 8191 are carried in eighths with the extension bits; larger or negative ones
// are refused rather than written wrapped (8192 used to read back as 0, 9000 as 808).
TEST(PrivateFrameHeader, SizesTheHeaderCannotCarryAreRefused)
{
    struct Case {
        int w, h;
        bool fits;
        // What the parser gives back: 8191 / 8 is cut to 1023, and 1023 x 8 = 8184, so up to 7
        // pixels are lost.
        int readW, readH;
    } cases[] = {
        {8184, 4320, true, 8184, 4320}, {8191, 8191, true, 8184, 8184}, {7680, 4320, true, 7680, 4320},
        {0, 0, true, 0, 0},             {8192, 4320, false, 0, 0},      {9000, 1080, false, 0, 0},
        {1920, 8192, false, 0, 0},      {-8, 1080, false, 0, 0},        {16384, 16384, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        KeyFrameInfo info;
        info.width = c.w;
        info.height = c.h;
        uint8_t h[16];
        // A filler value that shows whether a refused call touched the buffer.
        std::memset(h, 0xEE, sizeof h);
        const size_t n = WriteKeyFrameHeader(h, info, 100);
        std::vector<uint8_t> appended;
        const uint8_t payload[4] = {0, 0, 0, 1};
        AppendKeyFrame(appended, info, payload, sizeof payload);
        if (!c.fits) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(h[0], 0xEE) << "nothing written";
            EXPECT_TRUE(appended.empty());
            continue;
        }
        ASSERT_EQ(n, 16u);
        // 16 bytes of header and 4 of payload.
        ASSERT_EQ(appended.size(), 20u);
        Frame f;
        size_t hdr = 0;
        ASSERT_TRUE(Parser::ParseHeader(h, sizeof h, f, hdr));
        EXPECT_EQ(f.width, c.readW);
        EXPECT_EQ(f.height, c.readH);
    }
}

TEST(PrivateFrameHeader, PackedTime)
{
    uint32_t v = PackTime(2023, 5, 17, 14, 30, 45);
    // From the top: 6 bits for the year since 2000, 4 for the month, 5 for the day, 5 for the hour
    // and 6 each for minute and second, 32 in all.
    EXPECT_EQ(v, (23u << 26) | (5u << 22) | (17u << 17) | (14u << 12) | (30u << 6) | 45u);
    UnpackedTime u = UnpackTime(v);
    EXPECT_EQ(u.year, 2023);
    EXPECT_EQ(u.month, 5);
    EXPECT_EQ(u.day, 17);
    EXPECT_EQ(u.hour, 14);
    EXPECT_EQ(u.minute, 30);
    EXPECT_EQ(u.second, 45);
    time_t t = UnpackLocalTime(v);
    ASSERT_NE(t, -1);
    // The time_t value depends on the machine's time zone, so the test compares the way there and
    // back instead of a fixed number.
    EXPECT_EQ(PackLocalTime(t), v);
    // Month 13 still fits its four bits, so it can be packed; the refusal has to come from the
    // conversion to a time.
    EXPECT_EQ(UnpackLocalTime(PackTime(2023, 13, 1, 0, 0, 0)), -1);
}

TEST(PrivateFrameParser, RoundTripAtAnyBlockSize)
{
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> sent;
    KeyFrameInfo info;
    info.width = 640;
    info.height = 360;
    // Pictures 0 and 3 become key frames, the others plain video, and each is followed by an audio
    // frame. That gives 12 frames, starting with key, audio, video, as the checks below expect.
    for (int i = 0; i < 6; ++i) {
        auto p = Payload(100 + i * 37, uint8_t(i));
        if (i % 3 == 0)
            AppendKeyFrame(stream, info, p.data(), uint32_t(p.size()));
        else
            AppendVideoFrame(stream, p.data(), uint32_t(p.size()));
        sent.push_back(p);
        std::vector<uint8_t> a(160, 0xD5);
        AppendAudioFrame(stream, ACODEC_G711A, 8, a.data(), uint16_t(a.size()));
        sent.push_back(a);
    }
    // Blocks of 1, 3 and 7 bytes are shorter than any header here, so headers as well as payloads
    // arrive in parts. The last size feeds the whole stream at once.
    for (size_t block : {size_t(1), size_t(3), size_t(7), size_t(64), stream.size()}) {
        Parser parser;
        std::vector<std::vector<uint8_t>> got;
        auto frames = ParseAll(stream, block, parser, &got);
        ASSERT_EQ(frames.size(), sent.size()) << "block " << block;
        EXPECT_EQ(got, sent) << "block " << block;
        EXPECT_EQ(frames[0].kind, KIND_KEY);
        EXPECT_EQ(frames[1].kind, KIND_AUDIO);
        EXPECT_EQ(frames[1].audioEncoding, ACODEC_G711A);
        EXPECT_EQ(frames[2].kind, KIND_VIDEO);
        // Nothing but whole frames was sent, so a skipped byte would mean that the parser lost its
        // place.
        EXPECT_EQ(parser.SkippedBytes(), 0u);
    }
}

TEST(PrivateFrameParser, CorruptAndTruncatedFramesAreSkipped)
{
    auto good1 = Payload(200, 1), cut = Payload(300, 2), good2 = Payload(150, 3), good3 = Payload(120, 4);
    // The two zeros at the end can pass for the beginning of a start code, right before the real
    // one.
    std::vector<uint8_t> stream = {0x12, 0x34, 0x00, 0x00}; // leading garbage
    AppendVideoFrame(stream, good1.data(), uint32_t(good1.size()));
    // a frame whose payload was cut after 50 bytes: the next header follows at once
    std::vector<uint8_t> tmp;
    AppendVideoFrame(tmp, cut.data(), uint32_t(cut.size()));
    // The 8 header bytes still announce 300 bytes while only 50 follow. A parser that trusted the
    // length would swallow the next frame, good2.
    stream.insert(stream.end(), tmp.begin(), tmp.begin() + 8 + 50);
    AppendVideoFrame(stream, good2.data(), uint32_t(good2.size()));
    // a header with an absurd length
    uint8_t bad[8];
    WriteVideoFrameHeader(bad, 0x7FFFFFFF);
    stream.insert(stream.end(), bad, bad + 8);
    stream.insert(stream.end(), {0xAA, 0xBB});
    // a zero-length audio frame
    uint8_t empty[8];
    WriteAudioFrameHeader(empty, ACODEC_G711A, 8, 0);
    stream.insert(stream.end(), empty, empty + 8);
    AppendVideoFrame(stream, good3.data(), uint32_t(good3.size()));

    // Exactly the three whole frames must come out, whatever the block size. The cut frame, the
    // absurd length and the empty audio frame yield nothing.
    for (size_t block : {size_t(1), size_t(5), stream.size()}) {
        Parser parser;
        std::vector<std::vector<uint8_t>> got;
        ParseAll(stream, block, parser, &got);
        std::vector<std::vector<uint8_t>> want = {good1, good2, good3};
        EXPECT_EQ(got, want) << "block " << block;
        EXPECT_GT(parser.SkippedBytes(), 0u);
    }
}

TEST(PrivateFrameParser, IncompleteFrameWaitsForMoreData)
{
    auto p = Payload(500, 9);
    std::vector<uint8_t> stream;
    AppendVideoFrame(stream, p.data(), uint32_t(p.size()));
    Parser parser;
    // The header and 92 of the 500 payload bytes: enough to know the length, too little to deliver
    // the frame. Next has to keep these bytes and answer false.
    parser.Feed(stream.data(), 100);
    Frame f;
    EXPECT_FALSE(parser.Next(f));
    parser.Feed(stream.data() + 100, stream.size() - 100);
    ASSERT_TRUE(parser.Next(f));
    EXPECT_EQ(f.length, 500u);
    EXPECT_FALSE(parser.Next(f));
    // A delivered frame may leave nothing behind in the buffer.
    EXPECT_EQ(parser.Buffered(), 0u);
}

TEST(PrivateFrameParser, LargeFrameInSmallBlocksIsSearchedOnce)
{
    // A 16 MiB picture arriving in 4 KB blocks: each block adds to the search, it does not
    // restart it. A start code straddling two blocks is still found.
    struct Case {
        size_t length;
        size_t block;
        bool cutShort;  // the next frame's start code arrives inside the payload
    };
    for (const Case& c : {Case{kMaxVideoPayload, 4096, false}, Case{3u << 20, 4096, true}, Case{1u << 20, 4093, true}}) {
        std::vector<uint8_t> stream;
        // The filler holds no zero byte, so the search can find no start code in it by chance.
        std::vector<uint8_t> payload(c.length, 0x55);
        AppendKeyFrame(stream, KeyFrameInfo{}, payload.data(), uint32_t(payload.size()));
        if (c.cutShort) {
            // a new frame begins in the middle of the claimed payload, across a block border
            std::vector<uint8_t> next;
            const uint8_t small[3] = {1, 2, 3};
            AppendVideoFrame(next, small, sizeof small);
            const size_t at = kKeyHeaderSize + c.length / 2 - (c.length / 2) % c.block + c.block - 2;
            // Overwrites payload bytes in place, so the stream keeps its length while the first
            // header's claim is no longer true.
            std::copy(next.begin(), next.end(), stream.begin() + std::ptrdiff_t(at));
        }
        Parser parser;
        Frame f;
        int frames = 0;
        for (size_t off = 0; off < stream.size(); off += c.block) {
            parser.Feed(stream.data() + off, std::min(c.block, stream.size() - off));
            while (parser.Next(f)) {
                ++frames;
                if (!c.cutShort) EXPECT_EQ(f.length, c.length);
            }
        }
        // The bound tells a continued search from a restarted one. 16 MiB in 4096-byte blocks is
        // about 4096 feeds; scanning from the start each time would cost some 2000 times the
        // stream, not less than twice.
        EXPECT_LT(parser.ScannedBytes(), 2 * stream.size()) << c.length << " in blocks of " << c.block;
        if (c.cutShort) {
            EXPECT_GE(frames, 1) << "the frame after the cut one is found";
            EXPECT_GT(parser.SkippedBytes(), 0u);
        } else {
            EXPECT_EQ(frames, 1);
            EXPECT_EQ(parser.SkippedBytes(), 0u);
        }
    }
}

#include "adapters/common/EsFrames.h"
#include "TestPaths.h"

// Splits each sample stream into pictures, wraps it into private frames together with audio and
// counts what the parser returns.
TEST(ElementaryStreams, FixturesSplitIntoPicturesWithKeyFramesEverySecond)
{
    struct Case {
        const char *file;
        EsCodec codec;
    } cases[] = {{"h264_360p25.h264", EsCodec::H264},
                 {"h265_360p25.h265", EsCodec::H265},
                 {"h264_1080p25.h264", EsCodec::H264},
                 {"h265_1080p25.h265", EsCodec::H265}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto es = ReadWholeFile(testpaths::Data("/media/") + c.file);
        ASSERT_FALSE(es.empty());
        EXPECT_EQ(GuessCodec(es.data(), es.size()), c.codec);
        auto units = SplitAccessUnits(es.data(), es.size(), c.codec);
        ASSERT_EQ(units.size(), 75u);
        size_t covered = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            // 75 pictures with a key picture at 0, 25 and 50, which is where the three key frames
            // counted at the end come from.
            EXPECT_EQ(units[i].key, i % 25 == 0) << i;
            covered += units[i].size;
        }
        EXPECT_EQ(units[0].offset, 0u);
        EXPECT_EQ(covered, es.size()); // no byte lost between units

        WrapOptions o;
        o.width = 640;
        o.height = 360;
        // 75 audio frames of 320 bytes need 24000 bytes, three times this tone, so the wrapper has
        // to go on supplying audio after its end.
        std::vector<uint8_t> tone(8000, 0xD5);
        o.audio = tone.data();
        o.audioSize = tone.size();
        std::vector<uint8_t> wrapped;
        EXPECT_EQ(WrapElementaryStream(es.data(), es.size(), c.codec, o, wrapped), 75u);
        Parser p;
        p.Feed(wrapped.data(), wrapped.size());
        Frame f;
        int keys = 0, video = 0, audio = 0;
        while (p.Next(f)) {
            keys += f.kind == KIND_KEY;
            // Key frames count as video too, so the 75 includes the 3 keys.
            video += f.kind != KIND_AUDIO;
            audio += f.kind == KIND_AUDIO;
            if (f.kind == KIND_AUDIO) EXPECT_EQ(f.length, 320u);
        }
        EXPECT_EQ(keys, 3);
        EXPECT_EQ(video, 75);
        EXPECT_EQ(audio, 75);
    }
}

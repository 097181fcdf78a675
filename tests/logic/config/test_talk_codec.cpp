// The talk encoders: G.711 codes checked against FFmpeg's own A-law and µ-law decoders over every
// 16-bit value, the header and lengths of each mode, PCM passed as captured.

#include "logic/TalkCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace talkcodec;

namespace {

// Decodes G.711 codes with FFmpeg's decoder of that name into 16-bit samples.
std::vector<int16_t> DecodeWithFfmpeg(const char* name, const std::vector<uint8_t>& codes)
{
    // Stays empty when the decoder is missing or cannot be opened; the caller's size check then
    // fails instead of a crash.
    std::vector<int16_t> out;
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // Bare G.711 codes do not say their rate or channel count, so both are set before the decoder
    // is opened.
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const size_t chunk = 4096;
        // The 65536 codes of the full-range test go through as 16 packets of 4096.
        for (size_t off = 0; off < codes.size(); off += chunk) {
            const size_t n = std::min(chunk, codes.size() - off);
            // Each round allocates a new packet buffer, which the unref at the end of the round
            // frees so that pkt can be used again.
            av_new_packet(pkt, static_cast<int>(n));
            std::memcpy(pkt->data, codes.data() + off, n);
            if (avcodec_send_packet(ctx, pkt) == 0) {
                // A packet may yield more than one frame, so frames are taken until the decoder
                // has none left. The samples are copied out before the next call reuses the frame.
                while (avcodec_receive_frame(ctx, frame) == 0) {
                    const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
                    out.insert(out.end(), s, s + frame->nb_samples);
                }
            }
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return out;
}

// The width of the G.711 quantisation step around a magnitude (16-bit units).
int ALawStep(int m)
{
    // From 512 on the value doubles with each power of two: 1000 has its top bit at 9 and gives 16
    // << 1 = 32, 8000 has it at 12 and gives 256. The branch for small values also keeps 0 away
    // from __builtin_clz, which is undefined for it.
    return m < 512 ? 16 : 16 << (31 - __builtin_clz(static_cast<unsigned>(m)) - 8);
}
int MuLawStep(int m)
{
    // 132 is the bias that mu-law adds before it picks a segment. For 1000 the sum 1132 passes 512
    // and 1024 but not 2048, so seg is 2 and the result 32. The limit of 7 gives 1024 at full
    // scale.
    int seg = 0;
    while (seg < 7 && (m + 132) >= (256 << (seg + 1)))
        ++seg;
    return 8 << seg;
}

}  // namespace

TEST(TalkCodec, KnownCodes)
{
    // Mu-law codes count down as the magnitude grows, and the top bit is set for positive values.
    // So 2 still shares 0xFF with 0, while -2 gives 0x7F.
    EXPECT_EQ(LinearToMuLaw(2), 0xFF);
    EXPECT_EQ(LinearToMuLaw(-2), 0x7F);
    EXPECT_EQ(LinearToMuLaw(0), 0xFF);
    EXPECT_EQ(LinearToMuLaw(4), 0xFE);
    EXPECT_EQ(LinearToMuLaw(12), 0xFD);
    // A-law inverts every other bit (XOR 0x55), so the steps 0x80, 0x81, 0x82 and 0x83 appear as
    // 0xD5, 0xD4, 0xD7 and 0xD6.
    EXPECT_EQ(LinearToALaw(0), 0xD5);
    EXPECT_EQ(LinearToALaw(16), 0xD4);
    EXPECT_EQ(LinearToALaw(32), 0xD7);
    EXPECT_EQ(LinearToALaw(48), 0xD6);
    EXPECT_EQ(LinearToALaw(-16), 0x54);
    // -32768 codes as -32767: both tables end at the largest magnitude.
    EXPECT_EQ(LinearToALaw(-32768), LinearToALaw(-32767));
    EXPECT_EQ(LinearToMuLaw(-32768), LinearToMuLaw(-32767));
}

TEST(TalkCodec, EverySampleRoundTripsThroughFfmpeg)
{
    std::vector<uint8_t> alaw;
    std::vector<uint8_t> ulaw;
    // The counter is an int because an int16_t could never exceed 32767 and the loop would not
    // end.
    for (int s = -32768; s <= 32767; ++s) {
        alaw.push_back(LinearToALaw(static_cast<int16_t>(s)));
        ulaw.push_back(LinearToMuLaw(static_cast<int16_t>(s)));
    }
    const std::vector<int16_t> a = DecodeWithFfmpeg("pcm_alaw", alaw);
    const std::vector<int16_t> u = DecodeWithFfmpeg("pcm_mulaw", ulaw);
    // One sample per code is required, or the index below would pair samples with the wrong input.
    ASSERT_EQ(a.size(), alaw.size());
    ASSERT_EQ(u.size(), ulaw.size());
    int badA = 0;
    int badU = 0;
    for (int s = -32768; s <= 32767; ++s) {
        // Shifts the sample value to its place in the vectors: -32768 is at 0 and 0 at 32768.
        const size_t i = static_cast<size_t>(s + 32768);
        const int m = std::abs(s == -32768 ? -32767 : s);
        // The counter only moves when the error exceeds the step, and it limits the output to five
        // reports per law.
        if (std::abs(a[i] - s) > ALawStep(m) && badA++ < 5)
            ADD_FAILURE() << "A-law " << s << " -> " << a[i];
        if (std::abs(u[i] - s) > MuLawStep(m) && badU++ < 5)
            ADD_FAILURE() << "mu-law " << s << " -> " << u[i];
        // The sign survives except around zero.
        if (m > 16)
            EXPECT_EQ(a[i] < 0, s < 0) << s;
    }
}

TEST(TalkCodec, HeaderAndLengthPerMode)
{
    std::vector<uint8_t> block(1024);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    // The filler is not zero, so zeros found later were written by the encoder.
    std::vector<uint8_t> out(kSendBufferSize, 0xAA);
    struct Case {
        int mode;
        int bits;
        int length;
        int sent;
        uint8_t code;
    };
    // G.711 turns each 16-bit sample into one byte: 320 bytes become 160 codes, 168 with the
    // header. PCM keeps its 1024 bytes and comes to 1032. Modes 3 and 9 yield only 8 zero bytes.
    for (const Case& c : std::vector<Case>{{4, 16, 320, 168, kCodeMuLaw}, {2, 16, 960, 488, kCodeALaw},
                                           {0, 16, 1024, 1032, kCodePcm16}, {1, 8, 1024, 1032, kCodePcm8},
                                           {3, 16, 320, 8, 0}, {9, 16, 1024, 8, 0}}) {
        SCOPED_TRACE(c.mode);
        const int sent = EncodeTalkBlock(c.mode, c.bits, block.data(), c.length, out.data(), kSendBufferSize);
        EXPECT_EQ(sent, c.sent);
        if (c.code == 0) {
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), std::vector<uint8_t>(8, 0));
            continue;
        }
        // For mode 2 this is 488 - 8 = 480, stored low byte first as 0xE0 and 0x01.
        const int payload = c.sent - 8;
        const std::vector<uint8_t> header = {0, 0, 1, 0xF0, c.code, 2, static_cast<uint8_t>(payload & 0xFF),
                                             static_cast<uint8_t>(payload >> 8)};
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), header);
        EXPECT_EQ(out[static_cast<size_t>(c.sent)], 0) << "the rest of the buffer is cleared";
    }
}

TEST(TalkCodec, PcmPassesSixteenBitSamplesAsCaptured)
{
    std::vector<uint8_t> block(1024);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 13 + 1);
    std::vector<uint8_t> out(kSendBufferSize);
    ASSERT_EQ(EncodeTalkBlock(0, 16, block.data(), 1024, out.data(), kSendBufferSize), 1032);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 1032), block);
    // 8-bit samples are unsigned when captured and go out signed.
    ASSERT_EQ(EncodeTalkBlock(1, 8, block.data(), 1024, out.data(), kSendBufferSize), 1032);
    // Flipping the top bit moves the midpoint from 128 to 0: 0x80, silence when unsigned, becomes
    // 0x00, and 0x00 becomes 0x80, which is -128.
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(out[8 + i], static_cast<uint8_t>(block[i] ^ 0x80)) << i;
}

TEST(TalkCodec, OversizedBlocksStayInsideTheBuffer)
{
    std::vector<uint8_t> block(10000, 0x11);
    std::vector<uint8_t> out(kSendBufferSize);
    // 10000 bytes and the header do not fit, so the block is cut at the size of the buffer.
    EXPECT_EQ(EncodeTalkBlock(0, 16, block.data(), 10000, out.data(), kSendBufferSize), kSendBufferSize);
    // Even halved to 5000 codes the block is too long and is cut in the same way.
    EXPECT_EQ(EncodeTalkBlock(2, 16, block.data(), 10000, out.data(), kSendBufferSize), kSendBufferSize);
    // Without input there is only the 8-byte header to send. An output buffer of 4 bytes cannot
    // hold even that, so the next call gives -1.
    EXPECT_EQ(EncodeTalkBlock(4, 16, nullptr, 320, out.data(), kSendBufferSize), 8);
    EXPECT_EQ(EncodeTalkBlock(4, 16, block.data(), 320, out.data(), 4), -1);
}

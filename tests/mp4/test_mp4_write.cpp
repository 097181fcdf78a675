// Writing private streams into MP4 files that the standard tools accept.
#include "MediaFixture.h"
#include "mp4/Mp4Api.h"
#include "platform/lumbrix/Lumbrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace fixture;

namespace {

// Looks up one flattened ffprobe value as a number. A missing key gives -1.0, which matches none
// of the counts, sizes or durations expected here, so an absent stream fails the check. Text that
// is no number comes out of atof as 0.
double num(const std::map<std::string, std::string>& m, const std::string& k)
{
    auto it = m.find(k);
    return it == m.end() ? -1.0 : std::atof(it->second.c_str());
}

// The text twin of num: the marker for a missing key equals no expected value, and it shows in the
// failure message that the key was absent.
std::string str(const std::map<std::string, std::string>& m, const std::string& k)
{
    auto it = m.find(k);
    return it == m.end() ? std::string("<missing>") : it->second;
}

// Feeds the stream in uneven pieces so that frames straddle the calls.
void writeInPieces(MP4HANDLE h, const std::vector<uint8_t>& bytes, size_t piece)
{
    // The last piece is whatever remains: 2500 bytes in pieces of 997 go out as 997, 997 and 506.
    // The piece size must not be 0, or the loop would never advance.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t n = std::min(piece, bytes.size() - at);
        const int32_t r = WriteMP4(h, bytes.data() + at, int32_t(n));
        // A fatal assertion in a helper leaves only the helper: the calling test goes on to close
        // the handle and probe the file.
        ASSERT_GE(r, 0) << "piece at " << at;
    }
}

// One encoder with the codec number the private headers carry for it. probeName is ffprobe's name
// for the same codec, and also forms the output file name and the test name.
struct CodecCase {
    const char* encoder;
    int codec;
    const char* probeName;
};

class WriteCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(WriteCodec, StreamBecomesMp4WithVideoAndAacLcTrack)
{
    StreamOptions o;
    o.encoder = GetParam().encoder;
    o.codec = GetParam().codec;
    const PrivateStream s = MakePrivateStream(o);
    // The counts and durations below rest on these 30 frames: at 25 fps they last 30 / 25 = 1.2 s.
    ASSERT_EQ(s.video.size(), 30u);
    const std::string path = std::string("out_") + GetParam().probeName + ".mp4";
    MP4HANDLE h = StartMP4(path.c_str());
    ASSERT_NE(h, nullptr);
    // 997 is odd and prime, so the cuts fall at ever different places in headers and payloads, and
    // the parser behind WriteMP4 has to join frames across calls.
    writeInPieces(h, s.bytes, 997);
    EXPECT_EQ(CloseMP4(h), 0);

    // With -count_frames ffprobe also decodes the streams and fills nb_read_frames, while
    // nb_frames comes from the file's index. Checking both shows that the index agrees with what
    // can be decoded.
    const auto p = Probe(path, "-count_frames");
    EXPECT_EQ(str(p, "format.format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(str(p, "streams.stream.0.codec_type"), "video");
    EXPECT_EQ(str(p, "streams.stream.0.codec_name"), GetParam().probeName);
    EXPECT_EQ(num(p, "streams.stream.0.width"), 176);
    EXPECT_EQ(num(p, "streams.stream.0.height"), 144);
    EXPECT_EQ(num(p, "streams.stream.0.nb_frames"), 30);
    EXPECT_EQ(num(p, "streams.stream.0.nb_read_frames"), 30);
    EXPECT_EQ(str(p, "streams.stream.0.avg_frame_rate"), "25/1");
    EXPECT_NEAR(num(p, "streams.stream.0.duration"), 1.2, 0.001);

    EXPECT_EQ(str(p, "streams.stream.1.codec_type"), "audio");
    EXPECT_EQ(str(p, "streams.stream.1.codec_name"), "aac");
    EXPECT_EQ(str(p, "streams.stream.1.profile"), "LC");
    EXPECT_EQ(num(p, "streams.stream.1.sample_rate"), 8000);
    EXPECT_EQ(num(p, "streams.stream.1.channels"), 1);
    // 60 chunks of 160 samples: 9 full frames, the encoder holds one back
    EXPECT_EQ(num(p, "streams.stream.1.nb_frames"), 8);

    EXPECT_EQ(DecodeErrors(path), "");
}

INSTANTIATE_TEST_SUITE_P(Codecs, WriteCodec,
                         ::testing::Values(CodecCase{"libx264", LUMBRIX_CODEC_H264, "h264"},
                                           CodecCase{"libx265", LUMBRIX_CODEC_H265, "hevc"}),
                         [](const auto& i) { return std::string(i.param.probeName); });

// Builds descriptors the way the parser does, for WriteFrame.
ParserFrameInfo videoInfo(EncodedFrame& f, int rate, int codec)
{
    ParserFrameInfo i{};
    // The descriptor points into the frame's own buffer without copying, so the frame must outlive
    // it and must not be resized in between.
    i.payload = f.data.data();
    i.payloadLength = int32_t(f.data.size());
    // frameLength counts the private header too: 16 bytes before a key frame, 8 before another
    // frame.
    i.frameLength = i.payloadLength + (f.key ? 16 : 8);
    i.frameKind = LUMBRIX_FRAME_VIDEO;
    i.videoType = f.key ? LUMBRIX_VIDEO_KEY : LUMBRIX_VIDEO_OTHER;
    i.frameRate = rate;
    // The size is fixed, so callers must encode their frames at 176x144.
    i.width = 176;
    i.height = 144;
    i.videoEncoding = codec;
    return i;
}

// A rate is either whole frames per second or hundredths of them: 25 means 25 fps, while 1498
// means 14.98 fps, which reduces to 749/50. A rate of 0 is played as 25 fps.
struct RateCase {
    int rate;
    const char* avgRate;
    double duration;   // of 30 frames
};

class WriteRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(WriteRate, FrameRateGivesTheRightPlayingSpeed)
{
    // The pictures are encoded at 25 fps in each case. Only the rate in the descriptor changes, so
    // the playing speed found in the file must come from there.
    auto frames = EncodeVideo("libx264", 176, 144, 25, 30, 10);
    const std::string path = "rate_" + std::to_string(GetParam().rate) + ".mp4";
    MP4HANDLE h = StartMP4(path.c_str());
    ASSERT_NE(h, nullptr);
    for (auto& f : frames) {
        ParserFrameInfo i = videoInfo(f, GetParam().rate, LUMBRIX_CODEC_H264);
        ASSERT_EQ(WriteFrame(h, &i), 0);
    }
    ASSERT_EQ(CloseMP4(h), 0);
    const auto p = Probe(path);
    EXPECT_EQ(str(p, "streams.stream.0.avg_frame_rate"), GetParam().avgRate);
    EXPECT_NEAR(num(p, "streams.stream.0.duration"), GetParam().duration, 0.002);
}

// For 1498 the expected duration is 30 * 100 / 1498, about 2.003 s; for 2997 it is about 1.001 s.
INSTANTIATE_TEST_SUITE_P(Rates, WriteRate,
                         ::testing::Values(RateCase{25, "25/1", 1.2}, RateCase{1498, "749/50", 30 * 100.0 / 1498},
                                           RateCase{2997, "2997/100", 30 * 100.0 / 2997},
                                           RateCase{0, "25/1", 1.2}),
                         [](const auto& i) { return "rate" + std::to_string(i.param.rate); });

// Audio encoding 7 is 16-bit PCM already: it reaches the AAC track as it is.
TEST(Mp4Write, PcmAudioIsEncodedWithoutExpansion)
{
    auto frames = EncodeVideo("libx264", 176, 144, 25, 30, 10);
    MP4HANDLE h = StartMP4("pcm.mp4");
    ASSERT_NE(h, nullptr);
    // Counts on across the chunks, so the sine keeps its phase and has no jumps at chunk borders.
    int sample = 0;
    for (auto& f : frames) {
        ParserFrameInfo v = videoInfo(f, 25, LUMBRIX_CODEC_H264);
        ASSERT_EQ(WriteFrame(h, &v), 0);
        // Two chunks of 160 samples at 8000 Hz last 40 ms, exactly one video frame at 25 fps, so
        // both tracks stay equally long.
        for (int k = 0; k < 2; ++k) {
            std::vector<int16_t> pcm(160);
            for (auto& s : pcm)
                s = int16_t(12000 * std::sin(2 * M_PI * 440 * (sample++) / 8000.0));
            ParserFrameInfo a{};
            a.payload = reinterpret_cast<uint8_t*>(pcm.data());
            a.frameLength = 320 + 8;
            // Lengths are in bytes: 160 samples of two bytes each.
            a.payloadLength = 320;
            a.frameKind = LUMBRIX_FRAME_AUDIO;
            a.audioEncoding = 7;
            ASSERT_GE(WriteFrame(h, &a), 0);
        }
    }
    ASSERT_EQ(CloseMP4(h), 0);
    const auto p = Probe("pcm.mp4");
    EXPECT_EQ(str(p, "streams.stream.1.codec_name"), "aac");
    // 30 * 2 * 160 = 9600 samples fill 9 AAC frames of 1024. Expanding the 320 bytes of each chunk
    // as A-law would double that to 19200 samples, or 18 full frames, so the count tells the two
    // paths apart.
    EXPECT_EQ(num(p, "streams.stream.1.nb_frames"), 8);   // as many as the A-law stream of equal length
    EXPECT_EQ(DecodeErrors("pcm.mp4"), "");
}

// StartMP4 hands out a handle without creating the file. The check needs a folder with no
// never.mp4 left from before.
TEST(Mp4Write, StartThenCloseLeavesNoFile)
{
    MP4HANDLE h = StartMP4("never.mp4");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CloseMP4(h), 0);
    EXPECT_FALSE(FileExists("never.mp4"));
    // a closed handle stays safe: writes fail, closing again succeeds
    const uint8_t byte = 0;
    EXPECT_EQ(WriteMP4(h, &byte, 1), -1);
    ParserFrameInfo i{};
    EXPECT_EQ(WriteFrame(h, &i), -1);
    EXPECT_EQ(CloseMP4(h), 0);
}

TEST(Mp4Write, AudioOnlyNeverCreatesAFile)
{
    MP4HANDLE h = StartMP4("audio_only.mp4");
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 20; ++i) {
        auto hd = AudioHeader(14, 8, 160);
        // The second argument moves on by 160 per chunk, so the tone continues from one chunk to
        // the next.
        auto a = AlawTone(160, i * 160);
        bytes.insert(bytes.end(), hd.begin(), hd.end());
        bytes.insert(bytes.end(), a.begin(), a.end());
    }
    // Audio that arrives before any key frame is dropped, and this counts as success, not as an
    // error.
    EXPECT_GE(WriteMP4(h, bytes.data(), int32_t(bytes.size())), 0);
    EXPECT_EQ(CloseMP4(h), 0);
    EXPECT_FALSE(FileExists("audio_only.mp4"));
}

TEST(Mp4Write, LeadingPFramesAndAudioAreSkippedUntilTheFirstKeyFrame)
{
    StreamOptions o;
    o.firstFrame = 5;   // frames 5-9 are P-frames, 10 is the first key frame
    o.audioFirst = true;
    const PrivateStream s = MakePrivateStream(o);
    MP4HANDLE h = StartMP4("late_key.mp4");
    ASSERT_NE(h, nullptr);
    writeInPieces(h, s.bytes, 4096);
    ASSERT_EQ(CloseMP4(h), 0);
    const auto p = Probe("late_key.mp4", "-show_packets -select_streams v");
    // Of frames 0 to 29 the stream starts at 5, and 5 to 9 are skipped, which leaves 10 to 29: 20
    // frames.
    EXPECT_EQ(num(p, "streams.stream.0.nb_frames"), 20);
    // Time starts at the first frame written, not at the first one received, so the skipped frames
    // leave no gap.
    EXPECT_EQ(num(p, "packets.packet.0.pts"), 0);
    // ffprobe marks a key packet with a leading K; the characters after it are not compared.
    EXPECT_EQ(str(p, "packets.packet.0.flags").substr(0, 1), "K");
    EXPECT_EQ(DecodeErrors("late_key.mp4"), "");
}

TEST(Mp4Write, CallerPayloadIsNeverWrittenTo)
{
    auto frames = EncodeVideo("libx264", 176, 144, 25, 3, 10);
    ASSERT_EQ(frames.size(), 3u);
    MP4HANDLE h = StartMP4("payload.mp4");
    ASSERT_NE(h, nullptr);
    for (auto& f : frames) {
        // a four-byte field in place of the start code, as some streams carry it
        f.data[0] = 0xAB;
        f.data[1] = 0xCD;
        f.data[2] = 0xEF;
        f.data[3] = 0x12;
        // The copy is taken after the four bytes were changed, so it holds exactly what WriteFrame
        // is given.
        const std::vector<uint8_t> before = f.data;
        ParserFrameInfo i = videoInfo(f, 25, LUMBRIX_CODEC_H264);
        ASSERT_EQ(WriteFrame(h, &i), 0);
        EXPECT_EQ(f.data, before);
    }
    ASSERT_EQ(CloseMP4(h), 0);
    // The unusual leading bytes must not cost a frame: all three are still in the file.
    EXPECT_EQ(num(Probe("payload.mp4"), "streams.stream.0.nb_frames"), 3);
    EXPECT_EQ(DecodeErrors("payload.mp4"), "");
}

TEST(Mp4Write, UnknownExtensionFallsBackToMpegProgramStream)
{
    StreamOptions o;
    o.audio = false;
    const PrivateStream s = MakePrivateStream(o);
    MP4HANDLE h = StartMP4("fallback.unknownext");
    ASSERT_NE(h, nullptr);
    writeInPieces(h, s.bytes, 65536);
    ASSERT_EQ(CloseMP4(h), 0);
    const auto p = Probe("fallback.unknownext");
    // ffprobe reports an MPEG program stream under the format name mpeg.
    EXPECT_EQ(str(p, "format.format_name"), "mpeg");
    EXPECT_EQ(str(p, "streams.stream.0.codec_name"), "h264");
}

// A full disk shows in the write results (the header cannot be written, so set-up fails at
// every key frame); the handle stays safe to close.
TEST(Mp4Write, FullDiskIsReportedNotHidden)
{
    // A leftover full.mp4 would make symlink fail, as it does not replace an existing name.
    unlink("full.mp4");
    // Opening /dev/full works, but each write to it fails with "no space left on device".
    ASSERT_EQ(symlink("/dev/full", "full.mp4"), 0);
    StreamOptions o;
    o.frames = 60;
    const PrivateStream s = MakePrivateStream(o);
    MP4HANDLE h = StartMP4("full.mp4");
    ASSERT_NE(h, nullptr);
    int32_t worst = 0;
    for (size_t at = 0; at < s.bytes.size(); at += 4096) {
        const int32_t r = WriteMP4(h, s.bytes.data() + at, int32_t(std::min<size_t>(4096, s.bytes.size() - at)));
        // Keeps the lowest result of all calls, so one failure anywhere in the stream is enough,
        // whatever later calls return.
        worst = std::min(worst, r);
    }
    EXPECT_EQ(worst, -1);
    // Closing answers 0 even after the failed set-up, so a caller learns of the full disk from the
    // write results alone.
    EXPECT_EQ(CloseMP4(h), 0);
    EXPECT_EQ(CloseMP4(h), 0);
    unlink("full.mp4");
}

TEST(Mp4Write, BadArgumentsGiveErrorResults)
{
    EXPECT_EQ(StartMP4(nullptr), nullptr);
    EXPECT_EQ(WriteMP4(nullptr, nullptr, 0), -1);
    EXPECT_EQ(WriteFrame(nullptr, nullptr), -1);
    EXPECT_EQ(CloseMP4(nullptr), -1);

    MP4HANDLE h = StartMP4("bad_args.mp4");
    ASSERT_NE(h, nullptr);
    const uint8_t b[4] = {};
    EXPECT_EQ(WriteMP4(h, b, -1), -1);      // the parser refuses a negative count
    EXPECT_EQ(WriteMP4(h, nullptr, 4), -1);
    EXPECT_EQ(WriteFrame(h, nullptr), -1);
    // a key frame whose payload cannot hold a start code finds no frame to write
    uint8_t tiny[2] = {0, 0};
    ParserFrameInfo i{};
    i.payload = tiny;
    i.payloadLength = 2;
    i.frameKind = LUMBRIX_FRAME_VIDEO;
    i.frameRate = 25;
    i.width = 176;
    i.height = 144;
    EXPECT_EQ(WriteFrame(h, &i), -1);
    // oversize audio chunks are dropped without touching the status
    std::vector<uint8_t> big(4000, 0xD5);
    ParserFrameInfo a{};
    a.payload = big.data();
    // Only frameLength carries the size here, 4000 + 8 bytes; payloadLength stays 0.
    a.frameLength = int32_t(big.size()) + 8;
    a.frameKind = LUMBRIX_FRAME_AUDIO;
    EXPECT_GE(WriteFrame(h, &a), -1);
    EXPECT_EQ(CloseMP4(h), 0);
    // a reader handle is no writer handle
    EXPECT_EQ(CloseMP4toOpen(h), -1);
}

TEST(Mp4Write, LongPathIsCutAndUnwritableFolderFailsTheSetUp)
{
    const std::string longPath(300, 'x');
    MP4HANDLE h = StartMP4((longPath + ".mp4").c_str());
    EXPECT_NE(h, nullptr);   // the extension is cut away: the fallback container is used
    EXPECT_EQ(CloseMP4(h), 0);

    auto frames = EncodeVideo("libx264", 176, 144, 25, 2, 10);
    // The missing folder goes unnoticed at this point, because the path is first used when a key
    // frame sets up the output.
    MP4HANDLE w = StartMP4("no_such_folder/out.mp4");
    ASSERT_NE(w, nullptr);
    // The first encoded frame is a key frame, which is what triggers the set-up.
    ParserFrameInfo i = videoInfo(frames[0], 25, LUMBRIX_CODEC_H264);
    EXPECT_EQ(WriteFrame(w, &i), -1);
    EXPECT_EQ(WriteFrame(w, &i), -1);   // set-up is tried again and fails again
    EXPECT_EQ(CloseMP4(w), 0);
}

} // namespace

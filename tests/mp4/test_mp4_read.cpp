// Reading MP4 files back as private frames.
#include "MediaFixture.h"
#include "mp4/Mp4Api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <cstring>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>
#include "TestPaths.h"

using namespace fixture;

namespace {

struct Frame {
    int32_t result = 0;
    std::vector<uint8_t> header;
    std::vector<uint8_t> payload;
    int32_t value = 0;
};

class Reader {
public:
    Reader() : m_payload(MP4_MAX_PAYLOAD), m_header(MP4_MAX_HEADER) {}
    Frame next(MP4HANDLE h)
    {
        Frame f;
        int32_t hl = -7;
        f.result = ReadFrame(h, m_payload.data(), m_header.data(), &hl, &f.value);
        if (f.result > 0)
            f.payload.assign(m_payload.begin(), m_payload.begin() + f.result);
        if (hl != -7)
            f.header.assign(m_header.begin(), m_header.begin() + hl);
        return f;
    }

private:
    std::vector<uint8_t> m_payload;
    std::vector<uint8_t> m_header;
};

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

std::string ffmpegFile(const std::string& name, const std::string& args)
{
    // tests run in parallel in one folder: make the file under a name of our own, then rename
    if (!FileExists(name)) {
        const std::string ext = name.substr(name.rfind('.'));
        const std::string tmp = name + "." + std::to_string(getpid()) + ext;
        if (Run("ffmpeg -nostdin -v error -y " + args + " -threads 1 '" + tmp + "'") == 0)
            std::rename(tmp.c_str(), name.c_str());
    }
    return name;
}

// 2 s of 320x240 H.264 at 25 fps (key frame every second) and 22050 Hz mono AAC.
std::string toolMadeFile()
{
    return ffmpegFile("tool.mp4", "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                                  "-i sine=frequency=440:sample_rate=22050 -t 2 -c:v libx264 "
                                  "-preset ultrafast -bf 0 -g 25 -pix_fmt yuv420p -c:a aac -ac 1");
}

struct OwnCase {
    const char* encoder;
    int codec;
};

class ReadOwn : public ::testing::TestWithParam<OwnCase> {};

// Our own file read back: every video frame with its exact header, NAL units unchanged,
// audio decoded to a PCM tone.
TEST_P(ReadOwn, WrittenStreamComesBackAsPrivateFrames)
{
    StreamOptions o;
    o.encoder = GetParam().encoder;
    o.codec = GetParam().codec;
    const PrivateStream s = MakePrivateStream(o);
    const std::string name = std::string("own_") + o.encoder + ".mp4";
    MP4HANDLE w = StartMP4(name.c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_GE(WriteMP4(w, s.bytes.data(), int32_t(s.bytes.size())), 0);
    ASSERT_EQ(CloseMP4(w), 0);

    MP4HANDLE h = OpenMp4(name.c_str());
    ASSERT_NE(h, nullptr);
    int32_t dur = -1, count = -1;
    ASSERT_EQ(ReadInfo(h, &dur, &count), 1);
    EXPECT_EQ(dur, 1);
    EXPECT_EQ(count, 30);

    Reader r;
    size_t video = 0;
    int audioFrames = 0;
    double energy = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        Frame f = r.next(h);
        if (f.result == -1)
            break;
        ASSERT_GE(f.result, 0);
        if (f.header.size() == 16 || (f.header.size() == 8 && f.header[3] == 0xFC)) {
            ASSERT_LT(video, s.video.size());
            const EncodedFrame& in = s.video[video];
            const uint8_t* hd = f.header.data();
            if (in.key) {
                ASSERT_EQ(f.header.size(), 16u) << "frame " << video;
                const uint8_t expect[8] = {0, 0, 1, 0xFD, uint8_t(o.codec), 25, 176 / 8, 144 / 8};
                EXPECT_EQ(0, std::memcmp(hd, expect, 8)) << "frame " << video;
                // time from the start, packed from 2000-01-01 00:00:00
                EXPECT_EQ(le32(hd + 8), (0u << 26) | (1u << 22) | (1u << 17) | uint32_t(video / 25));
                EXPECT_EQ(le32(hd + 12), uint32_t(f.result));
            } else {
                ASSERT_EQ(f.header.size(), 8u) << "frame " << video;
                const uint8_t expect[4] = {0, 0, 1, 0xFC};
                EXPECT_EQ(0, std::memcmp(hd, expect, 4));
                EXPECT_EQ(le32(hd + 4), uint32_t(f.result));
            }
            EXPECT_EQ(f.value, int32_t(video * 40)) << "presentation time in ms";
            ASSERT_GE(f.payload.size(), 4u);
            EXPECT_EQ(0, std::memcmp(f.payload.data(), "\0\0\0\1", 4));
            EXPECT_EQ(NalUnits(f.payload.data(), f.payload.size()), NalUnits(in.data.data(), in.data.size()))
                << "frame " << video;
            ++video;
        } else if (f.result > 0) {
            ASSERT_EQ(f.header.size(), 8u);
            const uint8_t expect[6] = {0, 0, 1, 0xF0, 0x0F, 2};
            EXPECT_EQ(0, std::memcmp(f.header.data(), expect, 6));
            EXPECT_EQ(f.header[6] | f.header[7] << 8, f.result);
            EXPECT_EQ(f.result, 2048);   // 1024 samples of 16-bit mono
            const auto* pcm = reinterpret_cast<const int16_t*>(f.payload.data());
            for (int i = 0; i < f.result / 2; ++i)
                energy += double(pcm[i]) * pcm[i];
            ++audioFrames;
        }
    }
    EXPECT_EQ(video, s.video.size());
    EXPECT_GE(audioFrames, 6);
    // the 440 Hz tone survives the A-law -> AAC -> PCM trip (amplitude about 12000)
    EXPECT_GT(std::sqrt(energy / (audioFrames * 1024.0)), 3000.0);

    // end of file keeps answering -1
    EXPECT_EQ(r.next(h).result, -1);
    EXPECT_EQ(CloseMP4toOpen(h), 1);
    EXPECT_EQ(CloseMP4toOpen(h), -1);
    EXPECT_EQ(ReadInfo(h, &dur, &count), -1);
    EXPECT_EQ(r.next(h).result, -1);
    EXPECT_EQ(SeekFrame(h, -1, 0, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReadOwn,
                         ::testing::Values(OwnCase{"libx264", 2}, OwnCase{"libx265", 4}),
                         [](const auto& i) { return std::string(i.param.encoder); });

TEST(Mp4Read, ToolMadeFileGivesHeadersOfItsTracks)
{
    MP4HANDLE h = OpenMp4(toolMadeFile().c_str());
    ASSERT_NE(h, nullptr);
    int32_t dur = -1, count = -1;
    ASSERT_EQ(ReadInfo(h, &dur, &count), 1);
    EXPECT_EQ(dur, 2);
    EXPECT_EQ(count, 50);
    Reader r;
    int video = 0, keys = 0, audio = 0;
    for (int guard = 0; guard < 1000; ++guard) {
        Frame f = r.next(h);
        if (f.result == -1)
            break;
        if (f.header.size() == 16) {
            const uint8_t expect[8] = {0, 0, 1, 0xFD, 0x02, 25, 320 / 8, 240 / 8};
            EXPECT_EQ(0, std::memcmp(f.header.data(), expect, 8));
            ++keys;
        }
        if (f.header.size() == 16 || (f.header.size() == 8 && f.header[3] == 0xFC)) {
            EXPECT_EQ(0, std::memcmp(f.payload.data(), "\0\0\0\1", 4));
            ++video;
        } else if (f.result > 0) {
            // 22050 Hz gives sample-rate code 6
            const uint8_t expect[6] = {0, 0, 1, 0xF0, 0x0F, 6};
            EXPECT_EQ(0, std::memcmp(f.header.data(), expect, 6));
            EXPECT_EQ(f.result, 2048);
            ++audio;
        }
    }
    EXPECT_EQ(video, 50);
    EXPECT_EQ(keys, 2);
    EXPECT_GE(audio, 40);
    EXPECT_EQ(CloseMP4toOpen(h), 1);
}

// Picture sizes up to 8191 reach the key-frame header whole (with its extension bits); a wider
// or taller picture is refused, never read with a wrapped size.
TEST(Mp4Read, PictureSizesTheKeyHeaderCannotCarryAreRefused)
{
    struct Case {
        int width, height;
        bool read;
    } cases[] = {{8184, 64, true}, {64, 8184, true}, {8200, 64, false}, {64, 8200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string file = ffmpegFile("size_" + size + ".mp4", "-f lavfi -i color=c=gray:size=" + size +
                                                                         ":rate=25 -t 0.2 -c:v libx264 -preset "
                                                                         "ultrafast -pix_fmt yuv420p");
        MP4HANDLE h = OpenMp4(file.c_str());
        ASSERT_NE(h, nullptr);
        int32_t dur = -1, count = -1;
        if (!c.read) {
            EXPECT_EQ(ReadInfo(h, &dur, &count), -1);
            EXPECT_EQ(ReadInfo(h, &dur, &count), -1) << "asked again";
            EXPECT_EQ(CloseMP4toOpen(h), 1);
            continue;
        }
        ASSERT_EQ(ReadInfo(h, &dur, &count), 1);
        Reader r;
        bool key = false;
        for (int guard = 0; guard < 100 && !key; ++guard) {
            Frame f = r.next(h);
            if (f.result == -1)
                break;
            if (f.header.size() != 16)
                continue;
            key = true;
            const uint8_t* hd = f.header.data();
            EXPECT_EQ(((hd[4] >> 4) & 3) * 2048 + hd[6] * 8, c.width);
            EXPECT_EQ(((hd[4] >> 6) & 3) * 2048 + hd[7] * 8, c.height);
        }
        EXPECT_TRUE(key);
        EXPECT_EQ(CloseMP4toOpen(h), 1);
    }
}

// One round of ReadInfo again, run in a child: exit code 0 when the second answer matches the
// first and reading goes on where it was (-1 at the end stays -1).
[[noreturn]] void RepeatedReadInfoRound(const std::string& file, int framesBefore)
{
    MP4HANDLE h = OpenMp4(file.c_str());
    int32_t dur = -1, count = -1;
    if (!h || ReadInfo(h, &dur, &count) != 1)
        std::_Exit(2);
    Reader r;
    for (int read = 0; framesBefore < 0 || read < framesBefore; ++read)
        if (r.next(h).result == -1)
            break;
    int32_t dur2 = -1, count2 = -1;
    if (ReadInfo(h, &dur2, &count2) != 1 || dur2 != dur || count2 != count)
        std::_Exit(3);
    const Frame f = r.next(h);
    if (framesBefore < 0 ? f.result != -1 : f.result < 0)
        std::_Exit(4);
    std::_Exit(CloseMP4toOpen(h) == 1 ? 0 : 6);
}

// ReadInfo again on an open reader, right after the first, after some frames and at the end,
// answers as the first did and leaves the reader where it was. Each round runs in a child so a
// crash shows as a failed round.
TEST(Mp4Read, RepeatedReadInfoAnswersLikeTheFirst)
{
    const std::string file = toolMadeFile();
    const struct {
        const char* when;
        int framesBefore;  // -1: to the end
    } rounds[] = {{"at once", 0}, {"after ten frames", 10}, {"at the end", -1}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.when);
        EXPECT_EXIT(RepeatedReadInfoRound(file, round.framesBefore), ::testing::ExitedWithCode(0), "");
    }
}

struct SizeCase {
    int width, height;
    uint8_t b4, b6, b7;
};

class ReadSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReadSize, KeyFrameHeaderCarriesSizeInUnitsOfEight)
{
    const auto& c = GetParam();
    const std::string name = "size_" + std::to_string(c.width) + ".mp4";
    ffmpegFile(name, "-f lavfi -i color=c=gray:size=" + std::to_string(c.width) + "x" +
                         std::to_string(c.height) + ":rate=25 -frames:v 1 -c:v libx264 -preset ultrafast");
    MP4HANDLE h = OpenMp4(name.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ReadInfo(h, nullptr, nullptr), 1);
    Reader r;
    Frame f = r.next(h);
    ASSERT_GT(f.result, 0);
    ASSERT_EQ(f.header.size(), 16u);
    EXPECT_EQ(f.header[4], c.b4);
    EXPECT_EQ(f.header[5], 25);
    EXPECT_EQ(f.header[6], c.b6);
    EXPECT_EQ(f.header[7], c.b7);
    CloseMP4toOpen(h);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadSize,
                         ::testing::Values(SizeCase{1920, 1080, 0x02, 0xF0, 0x87},
                                           SizeCase{3840, 2160, 0x52, 0xE0, 0x0E}),
                         [](const auto& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

// Seeking to 1 s: through the file's default stream or the video stream, the first video frame
// is the key frame at 1 s; through the audio stream, audio starts next to 1 s and video at the
// key frame at or before that.
TEST(Mp4Read, SeekWorksForEveryStreamIndex)
{
    const std::string file = toolMadeFile();
    for (int32_t index : {-1, 0, 1}) {
        SCOPED_TRACE(index);
        MP4HANDLE h = OpenMp4(file.c_str());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(ReadInfo(h, nullptr, nullptr), 1);
        ASSERT_EQ(SeekFrame(h, index, 1, 0), 1);
        Reader r;
        Frame video, audio;
        for (int guard = 0; guard < 100 && (video.result <= 0 || audio.result <= 0); ++guard) {
            Frame f = r.next(h);
            if (f.result == -1)
                break;
            const bool isVideo = f.header.size() == 16 || (f.header.size() == 8 && f.header[3] == 0xFC);
            if (isVideo && video.result <= 0)
                video = f;
            else if (!isVideo && f.result > 0 && audio.result <= 0)
                audio = f;
        }
        ASSERT_GT(video.result, 0);
        ASSERT_GT(audio.result, 0);
        EXPECT_EQ(video.header.size(), 16u) << "first video frame after a seek is a key frame";
        if (index == 1) {
            // the decoder may hold back the first packet after the seek: allow two AAC frames
            EXPECT_NEAR(audio.value, 1000, 2 * 1024 * 1000 / 22050);
            EXPECT_LE(video.value, 1000);
        } else {
            EXPECT_EQ(video.value, 1000);
            EXPECT_LE(audio.value, 1100);
        }
        EXPECT_EQ(SeekFrame(h, index, 0, 0), 1);
        EXPECT_LE(r.next(h).value, 50);
        CloseMP4toOpen(h);
    }
}

TEST(Mp4Read, SeekRefusesBadArgumentsAndRestartsAfterTheEnd)
{
    MP4HANDLE h = OpenMp4(toolMadeFile().c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ReadInfo(h, nullptr, nullptr), 1);
    EXPECT_EQ(SeekFrame(h, -2, 0, 0), -1);
    EXPECT_EQ(SeekFrame(h, 2, 0, 0), -1);   // only streams 0 and 1 exist
    EXPECT_EQ(SeekFrame(h, 0, -1, 0), -1);
    EXPECT_EQ(SeekFrame(nullptr, 0, 0, 0), -1);
    Reader r;
    int n = 0;
    while (r.next(h).result != -1 && n < 10000)
        ++n;
    EXPECT_EQ(r.next(h).result, -1);
    ASSERT_EQ(SeekFrame(h, -1, 0, 0), 1);
    EXPECT_NE(r.next(h).result, -1);
    CloseMP4toOpen(h);
}

TEST(Mp4Read, ReadFrameBeforeReadInfoGivesRawPayloadWithoutHeader)
{
    MP4HANDLE h = OpenMp4(toolMadeFile().c_str());
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> payload(MP4_MAX_PAYLOAD), header(16, 0xEE);
    int32_t hl = 77, value = 0;
    const int32_t n = ReadFrame(h, payload.data(), header.data(), &hl, &value);
    EXPECT_GT(n, 0);
    EXPECT_EQ(hl, 77);
    EXPECT_EQ(header[0], 0xEE);
    // missing buffers are refused
    EXPECT_EQ(ReadFrame(h, payload.data(), nullptr, &hl, &value), -1);
    EXPECT_EQ(ReadFrame(h, nullptr, header.data(), &hl, &value), -1);
    CloseMP4toOpen(h);
}

TEST(Mp4Read, OversizedPacketIsDroppedWithMinusTwo)
{
    const std::string name = ffmpegFile(
        "huge.mp4", "-f lavfi -i nullsrc=s=1280x720,geq=lum='random(1)*255':cb=128:cr=128 -frames:v 1 "
                    "-c:v libx264 -preset ultrafast -qp 0");
    MP4HANDLE h = OpenMp4(name.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ReadInfo(h, nullptr, nullptr), 1);
    Reader r;
    EXPECT_EQ(r.next(h).result, -2);
    EXPECT_EQ(r.next(h).result, -1);
    CloseMP4toOpen(h);
}

TEST(Mp4Read, BrokenAndForeignFilesGiveErrorResults)
{
    EXPECT_EQ(OpenMp4(nullptr), nullptr);
    EXPECT_EQ(OpenMp4("does_not_exist.mp4"), nullptr);
    WriteFile("garbage.mp4", std::vector<uint8_t>(5000, 0x5A));
    EXPECT_EQ(OpenMp4("garbage.mp4"), nullptr);
    // an MPEG-TS file is not tried with another demuxer
    ffmpegFile("foreign.ts", "-f lavfi -i testsrc=size=64x64:rate=25 -t 0.2 -c:v libx264 -preset ultrafast");
    EXPECT_EQ(OpenMp4("foreign.ts"), nullptr);

    // moov at the end and the file cut in half: no index, so no file
    auto whole = ReadFile(toolMadeFile());
    ASSERT_GT(whole.size(), 1000u);
    WriteFile("cut_tail.mp4", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)));
    MP4HANDLE h = OpenMp4("cut_tail.mp4");
    if (h) {
        int32_t d = 0, c = 0;
        EXPECT_EQ(ReadInfo(h, &d, &c), -1);
        CloseMP4toOpen(h);
    }

    // index first, media cut: reading stops with -1, never crashes
    ffmpegFile("faststart.mp4", "-i " + toolMadeFile() + " -c copy -movflags +faststart");
    whole = ReadFile("faststart.mp4");
    ASSERT_GT(whole.size(), 1000u);
    WriteFile("cut_media.mp4", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 3)));
    h = OpenMp4("cut_media.mp4");
    ASSERT_NE(h, nullptr);
    ReadInfo(h, nullptr, nullptr);
    Reader r;
    int frames = 0;
    int32_t last = 0;
    while ((last = r.next(h).result) != -1 && frames < 10000)
        ++frames;
    EXPECT_EQ(last, -1);
    EXPECT_LT(frames, 160);
    EXPECT_EQ(CloseMP4toOpen(h), 1);

    EXPECT_EQ(ReadInfo(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ReadFrame(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(CloseMP4toOpen(nullptr), -1);
}

// A source whose bytes never stop coming (a pipe fed one byte at a time) keeps the
// demuxer reading: the open gives up at its deadline instead of blocking its caller.
TEST(Mp4Read, OpenOfAnEndlessSlowSourceGivesUpAtItsDeadline)
{
    const std::string fifo = "slow-" + std::to_string(getpid()) + ".mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> stop{false};
    std::atomic<bool> writerOpen{false};  // the writer's open has returned
    int fd = -1;
    std::thread writer([&] {
        fd = open(fifo.c_str(), O_WRONLY);
        writerOpen = true;
        if (fd < 0) return;
        // "ftyp", then a box of 2 GB whose bytes come slowly
        const uint8_t head[] = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0,
                                0x7F, 0xFF, 0xFF, 0xFF, 'f', 'r', 'e', 'e'};
        if (write(fd, head, sizeof head) != ssize_t(sizeof head)) return;
        const uint8_t zero = 0;
        while (!stop && write(fd, &zero, 1) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    auto t0 = std::chrono::steady_clock::now();
    auto opened = std::async(std::launch::async, [&] { return OpenMp4(fifo.c_str()); });
    const bool returned = opened.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - t0;
    stop = true; // the writer ends, the pipe closes and a blocked open sees its end
    int unblock = -1;
    if (!writerOpen) unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); // the open never reached the pipe
    writer.join();
    if (fd >= 0) close(fd);
    MP4HANDLE h = opened.get();
    if (unblock >= 0) close(unblock);
    unlink(fifo.c_str());
    EXPECT_TRUE(returned) << "the open blocked for a minute";
    EXPECT_EQ(h, nullptr);
    EXPECT_LT(took, std::chrono::seconds(60));
    if (h) CloseMP4toOpen(h);
}

TEST(Mp4Read, WriterHandleIsNoReaderHandle)
{
    MP4HANDLE w = StartMP4("writer_only.mp4");
    ASSERT_NE(w, nullptr);
    std::vector<uint8_t> payload(MP4_MAX_PAYLOAD), header(16);
    int32_t hl = 0, v = 0;
    EXPECT_EQ(ReadInfo(w, nullptr, nullptr), -1);
    EXPECT_EQ(ReadFrame(w, payload.data(), header.data(), &hl, &v), -1);
    EXPECT_EQ(SeekFrame(w, -1, 0, 0), -1);
    EXPECT_EQ(CloseMP4toOpen(w), -1);
    EXPECT_EQ(CloseMP4(w), 0);
}

TEST(Mp4Read, DecoderFunctionsAreReachableThroughTheLibrary)
{
    void* lib = dlopen(testpaths::Stage("/bin/libMP4.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"NeAACDecAudioSpecificConfig", "NeAACDecClose", "NeAACDecDecode", "NeAACDecDecode2",
          "NeAACDecGetCapabilities", "NeAACDecGetCurrentConfiguration", "NeAACDecGetErrorMessage",
          "NeAACDecGetVersion", "NeAACDecInit", "NeAACDecInit2", "NeAACDecOpen", "NeAACDecPostSeekReset",
          "NeAACDecSetConfiguration", "StartMP4", "WriteMP4", "WriteFrame", "CloseMP4", "OpenMp4",
          "ReadInfo", "ReadFrame", "SeekFrame", "CloseMP4toOpen"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

} // namespace

// Heap bytes in use (glibc's count; 0 under an allocator of a sanitizer, where its leak check
// does this job).
#include <malloc.h>
static size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST(Mp4Read, ClosingFreesTheContextsOfReadersAndWriters)
{
    const std::string file = toolMadeFile();
    auto cycle = [&] {
        MP4HANDLE r = OpenMp4(file.c_str());
        ASSERT_NE(r, nullptr);
        int32_t dur = 0, count = 0;
        ASSERT_EQ(ReadInfo(r, &dur, &count), 1);
        ASSERT_EQ(CloseMP4toOpen(r), 1);
        MP4HANDLE w = StartMP4("freed_writer.mp4");
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(CloseMP4(w), 0);
        // The closed handles keep answering as closed handles do.
        EXPECT_EQ(ReadInfo(r, &dur, &count), -1);
        EXPECT_EQ(CloseMP4toOpen(r), -1);
        EXPECT_EQ(CloseMP4(r), -1);
        EXPECT_EQ(CloseMP4(w), 0);
        const uint8_t byte = 0;
        EXPECT_EQ(WriteMP4(w, &byte, 1), -1);
        EXPECT_EQ(CloseMP4toOpen(w), -1);
    };
    for (int i = 0; i < 20; ++i)
        cycle();   // libraries' own one-time allocations
    const size_t before = HeapInUse();
    const int rounds = 200;
    for (int i = 0; i < rounds; ++i)
        cycle();
    const size_t after = HeapInUse();
    // Each context holds well over 1 KiB: kept contexts would add at least rounds * 2 KiB.
    EXPECT_LT(after, before + rounds * 256) << "grew by " << (after - before) << " bytes";
}

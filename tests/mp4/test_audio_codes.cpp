// One table of audio codes for the MP4 writer, the MP4 reader and the player: a tone
// written as 16-bit PCM (each of its codes), as 8-bit PCM or as G.711 comes back from the
// MP4 file and out of the player as the same tone.
#include "MediaFixture.h"

#include "adapters/common/PrivateFrame.h"
#include "mp4/Mp4Api.h"
#include "platform/tessor/Tessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace fixture;

namespace {

constexpr double kToneHz = 440.0;
constexpr int kFrames = 50; // two seconds of video at 25 fps, 40 ms of sound after each

// n counts from the start of the whole tone, not of a block, so neighbouring blocks join smoothly.
int16_t ToneSample(int n)
{
    return int16_t(std::lround(8000.0 * std::sin(2 * M_PI * kToneHz * n / 8000.0)));
}

// Adds the bias, takes the position of the highest set bit as exponent and the four bits below it
// as mantissa, then inverts. For 8000, v is 8132 with top bit 0x1000, so exp is 5, mant is 15 and
// the byte is 0xA0.
uint8_t MulawOf(int16_t pcm)
{
    const int bias = 0x84;
    int sign = pcm < 0 ? 0x80 : 0;
    // Clipping at 32635 keeps the biased value within 15 bits, as 32635 + 132 is 32767. The bias
    // also guarantees that bit 7 is set, so exponent 0 is right even for silence.
    int v = std::min(std::abs(int(pcm)), 32635) + bias;
    int exp = 7;
    for (int mask = 0x4000; (v & mask) == 0 && exp > 0; mask >>= 1) --exp;
    int mant = (v >> (exp + 3)) & 0x0F;
    return uint8_t(~(sign | (exp << 4) | mant));
}

// The encoding and bits pair goes into the audio headers and also selects the sample format. The
// name becomes part of the file name and the test name, so keep it to letters and digits, unique
// per case.
struct Case {
    const char *name;
    int encoding;
    int bits;
};

// 40 ms of the tone in the case's sample format.
std::vector<uint8_t> ToneBlock(const Case &c, int start)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < 320; ++i) {
        const int16_t s = ToneSample(start + i);
        // The test applies this same mapping to the headers it reads back. A block is 640 bytes
        // for 16-bit PCM and 320 for the other formats.
        switch (privframe::AudioFormatOf(uint8_t(c.encoding), uint8_t(c.bits))) {
        case privframe::AudioFormat::Pcm16:
            // Low byte first: 8000 is written as 0x40 0x1F.
            out.push_back(uint8_t(s));
            out.push_back(uint8_t(s >> 8));
            break;
        // Unsigned samples centred on 128: 8000 becomes 159 and -8000 becomes 96.
        case privframe::AudioFormat::Pcm8: out.push_back(uint8_t((s >> 8) + 128)); break;
        case privframe::AudioFormat::G711U: out.push_back(MulawOf(s)); break;
        // AlawTone peaks at 12000 instead of 8000, which still lies within the peak limits the
        // test checks.
        default: {
            auto a = AlawTone(1, start + i); // 440 Hz as well
            out.push_back(a[0]);
        }
        }
    }
    return out;
}

// Follows each video frame with 320 samples, so 50 frames carry 16000 samples, twice what the test
// waits for.
std::vector<uint8_t> StreamWithTone(const Case &c)
{
    std::vector<uint8_t> bytes;
    auto append = [&](const std::vector<uint8_t> &v) { bytes.insert(bytes.end(), v.begin(), v.end()); };
    const auto frames = EncodeVideo("libx264", 176, 144, 25, kFrames, 25);
    int sample = 0;
    for (const auto &f : frames) {
        append(f.key ? KeyFrameHeader(2, 25, 176, 144, 0, uint32_t(f.data.size())) : PFrameHeader(uint32_t(f.data.size())));
        append(f.data);
        auto block = ToneBlock(c, sample);
        sample += 320;
        append(AudioHeader(c.encoding, c.bits, int(block.size())));
        append(block);
    }
    return bytes;
}

// The mutex guards samples, which the callback appends to while the test polls their number.
struct Heard {
    std::mutex mutex;
    std::vector<int16_t> samples;
};

void OnDisplay(int32_t, const uint8_t *data, int32_t size, const PLAYAPI_FRAME_INFO *info, void *user)
{
    if (info->type != PLAYAPI_FRAME_AUDIO16 || !data) return;
    auto *h = static_cast<Heard *>(user);
    std::lock_guard<std::mutex> lock(h->mutex);
    const auto *s = reinterpret_cast<const int16_t *>(data);
    // size is in bytes, two per sample.
    h->samples.insert(h->samples.end(), s, s + size / 2);
}

// Peak and tone of a stretch of samples (from its zero crossings).
void Measure(const std::vector<int16_t> &s, int *peak, double *hz)
{
    *peak = 0;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        *peak = std::max(*peak, std::abs(int(s[i])));
        // Zero counts as positive, so -5, 0, 5 is one crossing and not two. A tone crosses twice
        // per period, hence the 2.0 in the divisor below.
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    }
    *hz = s.size() > 1 ? crossings * 8000.0 / (2.0 * double(s.size() - 1)) : 0;
}

class AudioCodes : public ::testing::TestWithParam<Case> {};

TEST_P(AudioCodes, ToneSurvivesWriteReadAndPlay)
{
    const Case c = GetParam();
    // The process id keeps test processes running at the same time from sharing a file.
    const std::string path = std::string("audio-") + c.name + "-" + std::to_string(getpid()) + ".mp4";
    MP4HANDLE w = StartMP4(path.c_str());
    ASSERT_TRUE(w);
    const auto stream = StreamWithTone(c);
    ASSERT_GE(WriteMP4(w, stream.data(), int32_t(stream.size())), 0);
    ASSERT_EQ(CloseMP4(w), 0);

    MP4HANDLE r = OpenMp4(path.c_str());
    ASSERT_TRUE(r);
    int32_t seconds = 0, count = 0;
    ASSERT_EQ(ReadInfo(r, &seconds, &count), 1);
    std::vector<uint8_t> payload(MP4_MAX_PAYLOAD), header(MP4_MAX_HEADER);

    const int32_t port = 300;
    Heard heard;
    ASSERT_TRUE(Tessor_OpenStream(port, nullptr, 0, 8 << 20));
    // Set before Tessor_Play so that the first sound played already reaches heard.
    ASSERT_TRUE(Tessor_SetDisplayCallBack(port, &OnDisplay, &heard));
    ASSERT_TRUE(Tessor_PlaySound(port));
    ASSERT_TRUE(Tessor_Play(port, 0));
    int audioFrames = 0;
    for (;;) {
        int32_t hl = 0, value = 0;
        const int32_t n = ReadFrame(r, payload.data(), header.data(), &hl, &value);
        if (n < 0) break;  // the end
        if (n == 0) continue; // a packet that gave nothing yet (the decoder starting)
        // P-frame headers are 8 bytes long as well, so the type byte has to be checked too.
        // Whatever code was written, sound is expected back as 16-bit PCM.
        if (hl == 8 && header[3] == 0xF0) {
            ++audioFrames;
            EXPECT_EQ(privframe::AudioFormatOf(header[4], header[5]), privframe::AudioFormat::Pcm16) << int(header[4]);
        }
        // The reader fills header and payload separately; the player is given them joined, header
        // first.
        std::vector<uint8_t> frame(header.begin(), header.begin() + hl);
        frame.insert(frame.end(), payload.begin(), payload.begin() + n);
        ASSERT_TRUE(Tessor_InputData(port, frame.data(), int32_t(frame.size())));
    }
    EXPECT_EQ(CloseMP4toOpen(r), 1);
    std::remove(path.c_str());
    EXPECT_GT(audioFrames, 5) << "the file has sound";

    // Waits for one second of sound, 8000 samples, but gives up after 20 seconds so a silent
    // player fails the test instead of hanging it. The lock is released before each sleep so the
    // callback can append.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(heard.mutex);
            if (heard.samples.size() >= 8000u) break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stopped before the lock is taken below: holding it here could deadlock if stopping waits for
    // a callback that wants the same mutex.
    Tessor_Stop(port);
    Tessor_CloseStream(port);
    std::lock_guard<std::mutex> lock(heard.mutex);
    // Has to be an ASSERT, since the copy below would run past the end of a shorter vector.
    ASSERT_GE(heard.samples.size(), 8000u) << "the player plays the file's sound";
    // Leave out the encoder's start-up: the second half second on.
    std::vector<int16_t> middle(heard.samples.begin() + 4000, heard.samples.begin() + 8000);
    int peak = 0;
    double hz = 0;
    Measure(middle, &peak, &hz);
    // The wide limits allow for level changes on the way through the file's audio encoder.
    EXPECT_GT(peak, 3000) << "not silent";
    EXPECT_LT(peak, 16000) << "not noise";
    // Over these 4000 samples one crossing is worth about 1 Hz, so the tolerance allows roughly 40
    // missing or extra crossings.
    EXPECT_NEAR(hz, kToneHz, 40) << "the tone, not noise";
}

// Code 7 appears with both 16 and 8 bits, so the format can't be told from the code alone. The
// lambda ends each test's name with its case name instead of an index.
INSTANTIATE_TEST_SUITE_P(Codes, AudioCodes,
                         ::testing::Values(Case{"pcm16", 12, 16}, Case{"pcm7", 7, 16}, Case{"pcm8", 7, 8},
                                           Case{"alaw", 14, 8}, Case{"mulaw", 22, 8}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace

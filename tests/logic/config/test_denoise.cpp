// The noise reducer: its state's life, buffers of every length, a clean signal passed 128 samples
// late, white noise suppressed by its own profile, loud input clipped rather than wrapped.

#include "logic/Denoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<int16_t> Tone(size_t n, double amplitude, double hz, size_t phase0 = 0)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i + phase0) / 8000.0));
    return v;
}

std::vector<int16_t> Noise(size_t n, double sigma, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, sigma);
    std::vector<int16_t> v(n);
    for (int16_t& s : v)
        s = static_cast<int16_t>(std::clamp(d(gen), -32768.0, 32767.0));
    return v;
}

double Energy(const std::vector<int16_t>& v, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += static_cast<double>(v[i]) * v[i];
    return e / static_cast<double>(to - from);
}

DenoiseState* Pass(DenoiseState* s, std::vector<int16_t>& v, int bytes = -1)
{
    return Denoise(s, reinterpret_cast<char*>(v.data()), bytes < 0 ? static_cast<int>(v.size() * 2) : bytes);
}

}  // namespace

TEST(Denoise, LifeOfTheState)
{
    std::vector<int16_t> v(512, 100);
    EXPECT_EQ(Denoise(nullptr, nullptr, 10), nullptr);
    EXPECT_EQ(Pass(nullptr, v, 0), nullptr);
    // A first buffer shorter than one frame makes no state and is left alone.
    std::vector<int16_t> shortBuf(255, 1234);
    EXPECT_EQ(Pass(nullptr, shortBuf), nullptr);
    EXPECT_EQ(shortBuf, std::vector<int16_t>(255, 1234));
    DenoiseState* s = Pass(nullptr, v);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Pass(s, v), s);
    // Length 0 releases it (AddressSanitizer would report a leak otherwise).
    EXPECT_EQ(Pass(s, v, 0), nullptr);
}

TEST(Denoise, SilentProfilePassesTheSignalLate)
{
    // Buffers of whole steps of varying size, after a silent start.
    std::vector<int16_t> silence(512, 0);
    DenoiseState* s = Pass(nullptr, silence);
    ASSERT_NE(s, nullptr);
    const std::vector<int16_t> input = Tone(8000, 6000, 440);
    std::vector<int16_t> output;
    size_t off = 0;
    const size_t lengths[] = {32, 96, 256, 64, 512, 160, 1024};
    for (size_t k = 0; off < input.size(); ++k) {
        const size_t n = std::min(lengths[k % 7], input.size() - off);
        std::vector<int16_t> part(input.begin() + off, input.begin() + off + n);
        s = Pass(s, part);
        output.insert(output.end(), part.begin(), part.end());
        off += n;
    }
    ASSERT_EQ(output.size(), input.size());
    for (size_t i = denoise::kDelay; i < output.size(); ++i)
        ASSERT_NEAR(output[i], input[i - denoise::kDelay], 1) << i;
    for (size_t i = 0; i < denoise::kDelay; ++i)
        ASSERT_NEAR(output[i], 0, 1) << i;
    Pass(s, output, 0);
}

TEST(Denoise, LengthsOfPartialStepsAreProcessedWhole)
{
    std::vector<int16_t> start = Tone(512, 3000, 300);
    DenoiseState* s = Pass(nullptr, start);
    ASSERT_NE(s, nullptr);
    // Byte lengths that are not multiples of the 64-byte step; an odd last byte stays as it is.
    for (int bytes : {66, 14, 1027, 63, 2}) {
        SCOPED_TRACE(bytes);
        std::vector<int16_t> buf = Tone(static_cast<size_t>(bytes / 2 + 1), 5000, 700, 100);
        const std::vector<int16_t> before = buf;
        uint8_t* raw = reinterpret_cast<uint8_t*>(buf.data());
        raw[bytes] = 0x5A;
        s = Pass(s, buf, bytes);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(raw[bytes], 0x5A);
        // Every whole sample was rewritten with the reducer's output (the input 128 samples late,
        // so unlike the tone that was there).
        int same = 0;
        for (int i = 0; i < bytes / 2; ++i)
            same += buf[static_cast<size_t>(i)] == before[static_cast<size_t>(i)] && before[static_cast<size_t>(i)] != 0;
        EXPECT_LT(same, std::max(2, bytes / 8));
    }
    Pass(s, start, 0);
}

TEST(Denoise, WhiteNoiseAfterItsOwnProfileDrops)
{
    std::vector<int16_t> noise = Noise(16000, 2000, 7);
    const std::vector<int16_t> original = noise;
    DenoiseState* s = Pass(nullptr, noise);
    ASSERT_NE(s, nullptr);
    const double before = Energy(original, 4000, 16000);
    const double after = Energy(noise, 4000, 16000);
    EXPECT_LE(10 * std::log10(after / before), -15.0) << "before " << before << " after " << after;
    Pass(s, noise, 0);
}

TEST(Denoise, FullScaleSaturates)
{
    std::vector<int16_t> silence(256, 0);
    DenoiseState* s = Pass(nullptr, silence);
    std::vector<int16_t> loud(4096);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 40) % 2 ? 32767 : -32768;
    const std::vector<int16_t> input = loud;
    s = Pass(s, loud);
    int flipped = 0;
    for (size_t i = denoise::kDelay + 256; i < loud.size(); ++i) {
        // A wrapped sample would come out with the opposite sign at full size.
        if ((input[i - denoise::kDelay] > 0) != (loud[i] > 0) && std::abs(loud[i]) > 16000)
            ++flipped;
    }
    EXPECT_EQ(flipped, 0);
    Pass(s, loud, 0);
}

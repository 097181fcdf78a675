#include "logic/Denoise.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace denoise;

struct DenoiseState {
    double noise[kBins];
    double overlap[kHop];
    int16_t frame[kFrame];
    double analysis[kFrame];
    double synthesis[2 * kHop];
    double cosTable[kFrame];  // cos(2 pi j / N)
    double sinTable[kFrame];  // sin(2 pi j / N)
    double work[kFrame];
    double re[kBins];
    double im[kBins];
};

namespace {

constexpr double kPi = 3.14159265358979323846;

void Init(DenoiseState& s)
{
    for (int n = 0; n < kFrame; ++n) {
        s.analysis[n] = 0.5 - 0.5 * std::cos(2.0 * kPi * n / kFrame);
        s.cosTable[n] = std::cos(2.0 * kPi * n / kFrame);
        s.sinTable[n] = std::sin(2.0 * kPi * n / kFrame);
    }
    for (int p = -kHop; p < kHop; ++p)
        s.synthesis[p + kHop] = (0.5 + 0.5 * std::cos(kPi * p / kHop)) / s.analysis[kFrame / 2 + p];
}

// X[k] = sum over n of x[n] e^(+2 pi i k n / N), k = 0..N/2.
void Forward(DenoiseState& s)
{
    for (int k = 0; k < kBins; ++k) {
        double r = 0.0;
        double i = 0.0;
        for (int n = 0; n < kFrame; ++n) {
            const int j = (k * n) % kFrame;
            r += s.work[n] * s.cosTable[j];
            i += s.work[n] * s.sinTable[j];
        }
        s.re[k] = r;
        s.im[k] = k == 0 || k == kFrame / 2 ? 0.0 : i;
    }
}

// The inverse of Forward, normalised: a spectrum passed through unchanged gives the frame back.
void Inverse(DenoiseState& s)
{
    for (int n = 0; n < kFrame; ++n) {
        double v = s.re[0] + ((n & 1) ? -s.re[kFrame / 2] : s.re[kFrame / 2]);
        for (int k = 1; k < kFrame / 2; ++k) {
            const int j = (k * n) % kFrame;
            v += 2.0 * (s.re[k] * s.cosTable[j] + s.im[k] * s.sinTable[j]);
        }
        s.work[n] = v / kFrame;
    }
}

void Windowed(DenoiseState& s)
{
    for (int n = 0; n < kFrame; ++n)
        s.work[n] = s.frame[n] * s.analysis[n];
}

int16_t Saturate(double v)
{
    // Truncation toward zero, then the 16-bit range: loud input clips rather than wrapping.
    const double t = std::trunc(v);
    if (t >= 32767.0)
        return 32767;
    if (t <= -32768.0)
        return -32768;
    return static_cast<int16_t>(t);
}

int16_t ReadSample(const char* p)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

void WriteSample(char* p, int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>(u >> 8);
}

// One hop: takes `count` new samples (at most kHop) from in, writes as many to out.
void Step(DenoiseState& s, const char* in, char* out, int count)
{
    std::memmove(s.frame, s.frame + kHop, sizeof(int16_t) * (kFrame - kHop));
    // A short last step leaves the remaining old samples at the frame's end.
    for (int i = 0; i < count; ++i)
        s.frame[kFrame - kHop + i] = ReadSample(in + 2 * i);
    Windowed(s);
    Forward(s);
    for (int k = 0; k < kBins; ++k) {
        const double m = std::sqrt(s.re[k] * s.re[k] + s.im[k] * s.im[k] + 1e-30);
        double g = std::pow(m, 0.4) - 0.9 * std::pow(s.noise[k], 0.4);
        if (g < 0.0)
            g = 0.0;
        g = std::pow(g, 2.5);
        s.re[k] = 2.0 * g * (s.re[k] / m);
        s.im[k] = 2.0 * g * (s.im[k] / m);
    }
    Inverse(s);
    // The factor 2 above is taken out here, so a clean signal passes at unity gain.
    int16_t result[kHop];
    for (int p = 0; p < kHop; ++p) {
        result[p] = Saturate(0.5 * s.work[96 + p] * s.synthesis[p] + s.overlap[p]);
        s.overlap[p] = 0.5 * s.work[128 + p] * s.synthesis[p + kHop];
    }
    for (int i = 0; i < count; ++i)
        WriteSample(out + 2 * i, result[i]);
}

}  // namespace

DenoiseState* Denoise(DenoiseState* state, char* samples, int length)
{
    if (!samples || length <= 0) {
        delete state;
        return nullptr;
    }
    const int sampleCount = length / 2;
    if (!state) {
        if (sampleCount < kFrame)
            return nullptr;
        state = new DenoiseState;
        std::memset(state, 0, sizeof *state);
        Init(*state);
        for (int n = 0; n < kFrame; ++n)
            state->frame[n] = ReadSample(samples + 2 * n);
        Windowed(*state);
        Forward(*state);
        for (int k = 0; k < kBins; ++k)
            state->noise[k] = std::sqrt(state->re[k] * state->re[k] + state->im[k] * state->im[k]);
    }
    // Output goes to a scratch copy, so every step reads the caller's original input.
    char* scratch = new char[static_cast<size_t>(sampleCount) * 2];
    for (int done = 0; done < sampleCount; done += kHop) {
        const int count = sampleCount - done < kHop ? sampleCount - done : kHop;
        Step(*state, samples + 2 * done, scratch + 2 * done, count);
    }
    std::memcpy(samples, scratch, static_cast<size_t>(sampleCount) * 2);
    delete[] scratch;
    return state;
}

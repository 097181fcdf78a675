#pragma once
// A single-channel noise reducer for 16-bit PCM speech by spectral subtraction: the magnitude
// spectrum of the first 256 samples it sees is the noise profile; every later frame has it
// subtracted in a compressed magnitude domain, with overlap-add resynthesis. The output is the
// input 128 samples late. Nothing in the client calls it yet; it is a ready facility.

struct DenoiseState;

// Works in place on `length` bytes of little-endian 16-bit samples (a trailing odd byte is left
// as it is) and returns the state to pass to the next call:
// - samples null or length 0: the state, if any, is released and null is returned;
// - state null: a state is made from the first 256 samples, then the buffer is processed; a first
//   buffer of fewer than 256 samples makes none: null is returned and the buffer is untouched;
// - otherwise the buffer is processed with the given state.
DenoiseState* Denoise(DenoiseState* state, char* samples, int length);

// Sizes of the reducer.
namespace denoise {
constexpr int kFrame = 256;
constexpr int kHop = 32;
constexpr int kBins = kFrame / 2 + 1;
constexpr int kDelay = 128;
}  // namespace denoise

// Sound of the player library: one output (the port that has the sound plays its
// decoded 8 kHz audio, scaled by its volume) and one microphone capture. Both run on a
// thread of their own with an event loop; without an audio device they do nothing and
// the capture reports failure.
#pragma once

#include "adapters/common/PlayApi.h"

#include <cstdint>

namespace tessoraudio {

// Decoded 16-bit mono samples at 8 kHz of the sounding port; volume 0..65535. Samples
// beyond a second of backlog are dropped.
void Play(const int16_t *samples, int count, uint16_t volume);
// Starts microphone capture calling cb with blocks of blockLength bytes; false when no
// capture device can be opened.
bool StartCapture(fAudioRecordCallBack cb, int bitsPerSample, int samplesPerSecond, int blockLength, void *user);
// Returns when the capture callback can no longer run.
void StopCapture();

} // namespace tessoraudio

// AAC-LC encoder behind a small interface: 16-bit PCM frames in, ADTS frames out.
#ifndef MIREO_MP4_AACENCODER_H
#define MIREO_MP4_AACENCODER_H

#include <cstdint>
#include <memory>

namespace mp4lib {

class IAacEncoder {
public:
    virtual ~IAacEncoder() = default;
    virtual bool Open(int sampleRate, int channels) = 0;
    // Samples per channel that one Encode call takes.
    virtual int InputSamples() const = 0;
    // Largest ADTS frame Encode can produce.
    virtual int MaxOutputBytes() const = 0;
    // Encodes one frame of interleaved 16-bit samples. Returns the bytes of one ADTS frame
    // written to out, 0 while the encoder still fills its delay, -1 on failure.
    virtual int Encode(const int16_t* pcm, uint8_t* out, int outCapacity) = 0;
    virtual void Close() = 0;
};

// FFmpeg's own "aac" encoder.
std::unique_ptr<IAacEncoder> CreateAacEncoder();

} // namespace mp4lib

#endif

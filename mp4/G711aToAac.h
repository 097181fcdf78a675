// G.711 A-law (or 16-bit PCM) at 8000 Hz mono to AAC-LC ADTS frames, one converter per writer.
#ifndef MIREO_MP4_G711ATOAAC_H
#define MIREO_MP4_G711ATOAAC_H

#include "mp4/AacEncoder.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace mp4s {
class CPacket;
}

namespace mp4lib {

int16_t AlawToLinear(uint8_t a);
int16_t MulawToLinear(uint8_t u);

class g711aToAcc {
public:
    static constexpr int kMaxChunk = 1920;       // A-law bytes (or PCM bytes) of one call
    static constexpr int kPacketSize = 8192;     // working packet from the pool
    static constexpr int kConvOffset = 0;        // PCM of one call, 3840 bytes used
    static constexpr int kPcmFrameOffset = 4096; // one frame of 1024 samples
    static constexpr int kAacOutOffset = 6144;   // encoder output
    static constexpr int kAacOutSize = 2048;

    enum Result { Encoded = 0, Collected = 1, Failed = 2 };
    using Sink = std::function<void(const uint8_t* adts, int length)>;

    g711aToAcc() = default;
    ~g711aToAcc();
    g711aToAcc(const g711aToAcc&) = delete;
    g711aToAcc& operator=(const g711aToAcc&) = delete;

    // Takes the working packet and opens the encoder; false when either is missing.
    bool Init();
    // Converts one chunk. Collected: the PCM was only kept; Failed: the chunk was dropped;
    // Encoded: every full frame was encoded and each ADTS frame produced went to sink (the
    // encoder may produce none for its first frames).
    int ConvertEncode(const uint8_t* data, int length, bool isPcm, const Sink& sink);
    void Close();

    int Pending() const { return m_pending; }

private:
    bool EncodeFrame(const uint8_t* frame, const Sink& sink);

    mp4s::CPacket* m_packet = nullptr;
    int m_pending = 0;
    uint8_t* m_conv = nullptr;
    uint8_t* m_pcmFrame = nullptr;
    uint8_t* m_aacOut = nullptr;
    std::unique_ptr<IAacEncoder> m_encoder;
    int m_frameBytes = 2048;
};

} // namespace mp4lib

#endif

/*
 * Decodes G.711 bytes and gathers PCM into encoder frames. Init must succeed before ConvertEncode
 * accepts data. Each chunk is expanded to PCM in one part of a pooled packet, joined to the PCM
 * pending in a second part, and encoded into a third, from where the sink receives it. The sink
 * gets a pointer into that packet, which the next frame overwrites.
 */
#include "mp4/G711aToAac.h"

#include "mp4/support/Packet.h"

#include <cstdio>
#include <cstring>

namespace mp4lib {

// The low four bits are the step, the next three the segment, and the top bit set means positive.
// Byte 0xD5 becomes 0x80 and gives 8; 0xAA becomes 0xFF and gives (240 + 264) << 6 = 32256.
int16_t AlawToLinear(uint8_t a)
{
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else
        t = (t + 0x108) << (seg - 1);
    return int16_t((a & 0x80) ? t : -t);
}

// After the inversion a set top bit means negative. Byte 0xFF gives 0, and 0x00 gives 132 - (252
// << 7) = -32124.
int16_t MulawToLinear(uint8_t u)
{
    u = uint8_t(~u);
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return int16_t((u & 0x80) ? 0x84 - t : t - 0x84);
}

g711aToAcc::~g711aToAcc() { Close(); }

bool g711aToAcc::Init()
{
    Close();
    m_packet = mp4s::CPacketManager::GetPacket(kPacketSize);
    if (!m_packet || !m_packet->Buffer()) {
        if (m_packet)
            m_packet->Release();
        m_packet = nullptr;
        std::printf("init aac failed\n");
        return false;
    }
    uint8_t* buf = m_packet->Buffer();
    std::memset(buf, 0, kPacketSize);
    m_conv = buf + kConvOffset;
    m_pcmFrame = buf + kPcmFrameOffset;
    m_aacOut = buf + kAacOutOffset;
    m_pending = 0;

    m_encoder = CreateAacEncoder();
    if (!m_encoder->Open(8000, 1)) {
        std::printf("failed to call faacEncOpen()\n");
        std::printf("init aac failed\n");
        m_encoder.reset();
        return false;
    }
    m_frameBytes = m_encoder->InputSamples() * 2;
    // A frame of 1024 mono samples is 2048 bytes and just fills its part of the packet. The same
    // limit covers the local array in EncodeFrame.
    if (m_frameBytes <= 0 || m_frameBytes > kAacOutOffset - kPcmFrameOffset) {
        std::printf("init aac failed\n");
        m_encoder.reset();
        return false;
    }
    return true;
}

bool g711aToAcc::EncodeFrame(const uint8_t* frame, const Sink& sink)
{
    int16_t samples[1024];
    // The copy gives the encoder aligned samples even when the frame starts at an odd byte.
    std::memcpy(samples, frame, size_t(m_frameBytes));
    const int n = m_encoder->Encode(samples, m_aacOut, kAacOutSize);
    if (n < 0)
        return false;
    if (n > 0 && sink)
        sink(m_aacOut, n);
    return true;
}

int g711aToAcc::ConvertEncode(const uint8_t* data, int length, bool isPcm, const Sink& sink)
{
    // 1920 A-law bytes become 3840 bytes of PCM, which fit below the pending frame at offset 4096.
    if (length > kMaxChunk) {
        std::printf("bufSize (<=1920) : %d\n", length);
        return Failed;
    }
    if (length < 0)
        return Failed;
    if (!m_packet || !m_encoder)
        return Failed;
    std::memset(m_conv, 0, 2 * kMaxChunk);
    int pcmLen;
    if (isPcm) {
        if (length && !data)
            return Failed;
        if (length)
            std::memcpy(m_conv, data, size_t(length));
        pcmLen = length;
    } else {
        if (!data || length == 0) {
            std::printf(" G711A -> PCM  fail : %d\n", -1);
            return Failed;
        }
        auto* out = reinterpret_cast<int16_t*>(m_conv);
        for (int i = 0; i < length; ++i)
            out[i] = AlawToLinear(data[i]);
        pcmLen = 2 * length;
    }

    const int room = m_frameBytes - m_pending;
    // A chunk that exactly fills the frame is only collected; the next chunk that holds data
    // triggers the encoding.
    if (room >= pcmLen) {
        std::memcpy(m_pcmFrame + m_pending, m_conv, size_t(pcmLen));
        m_pending += pcmLen;
        return Collected;
    }
    // fill the frame, encode it, and keep the rest; a rest of more than one frame is encoded
    // frame by frame so that the pending PCM never outgrows its buffer
    std::memcpy(m_pcmFrame + m_pending, m_conv, size_t(room));
    bool ok = EncodeFrame(m_pcmFrame, sink);
    int used = room;
    // With 2048 bytes pending and 3840 new ones, room is 0: the pending frame is encoded, then
    // 2048 new bytes, and 1792 remain. A rest of exactly one frame stays pending.
    while (ok && pcmLen - used > m_frameBytes) {
        ok = EncodeFrame(m_conv + used, sink);
        used += m_frameBytes;
    }
    std::memset(m_pcmFrame, 0, size_t(m_frameBytes));
    m_pending = pcmLen - used;
    std::memcpy(m_pcmFrame, m_conv + used, size_t(m_pending));
    return ok ? Encoded : Failed;
}

void g711aToAcc::Close()
{
    if (m_encoder) {
        m_encoder->Close();
        m_encoder.reset();
    }
    if (m_packet) {
        m_packet->Release();
        m_packet = nullptr;
    }
    // These point into the released packet and must not outlive it.
    m_conv = m_pcmFrame = m_aacOut = nullptr;
    m_pending = 0;
}

} // namespace mp4lib

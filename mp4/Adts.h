// ADTS headers of AAC-LC frames, shared by the encoder and the reader.
#ifndef MIREO_MP4_ADTS_H
#define MIREO_MP4_ADTS_H

#include <cstdint>

namespace mp4lib {

constexpr int kAdtsHeaderSize = 7;

// Sampling-frequency index of MPEG-4 audio; 0 for a rate outside the table.
inline int AdtsSampleRateIndex(int rate)
{
    static const int rates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < 13; ++i)
        if (rates[i] == rate)
            return i;
    return 0;
}

// MPEG-4, no CRC, AAC LC, buffer fullness 0x7FF, one raw data block. frameLength includes
// the seven header bytes.
inline void WriteAdtsHeader(uint8_t* out, int srIndex, int channels, int frameLength)
{
    out[0] = 0xFF;
    out[1] = 0xF1;
    out[2] = uint8_t((1 << 6) | ((srIndex & 0x0F) << 2) | ((channels >> 2) & 1));
    out[3] = uint8_t(((channels & 3) << 6) | ((frameLength >> 11) & 3));
    out[4] = uint8_t((frameLength >> 3) & 0xFF);
    out[5] = uint8_t(((frameLength & 7) << 5) | 0x1F);
    out[6] = 0xFC;
}

} // namespace mp4lib

#endif

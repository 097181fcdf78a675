#pragma once
// Encoders of the talk audio sent to a device: the 8-byte talk header, PCM, G.711 A-law and
// G.711 µ-law. Free functions with no state; any thread.

#include <cstddef>
#include <cstdint>

namespace talkcodec {

constexpr int kHeaderSize = 8;
constexpr int kSendBufferSize = 4096;
constexpr int kMaxPayload = kSendBufferSize - kHeaderSize;

// Header codes (byte 4) of the encodings.
constexpr uint8_t kCodePcm8 = 7;
constexpr uint8_t kCodePcm16 = 12;
constexpr uint8_t kCodeALaw = 14;
constexpr uint8_t kCodeMuLaw = 10;

// One G.711 code of a 16-bit sample. -32768 codes as -32767.
uint8_t LinearToALaw(int16_t sample);
uint8_t LinearToMuLaw(int16_t sample);

// Writes the talk header: 0, 0, 1, 0xF0, code, 2, payload length (little-endian, low 16 bits).
void WriteTalkHeader(uint8_t* out, uint8_t code, int payloadLength);

// Each encoder writes header and payload into out (room bytes) and returns the payload length;
// input beyond what the room holds is left out. -1 when out cannot even take the header.
// PCM: 8-bit samples are offset by 128 (unsigned to signed); 16-bit samples go as captured.
int EncodePcm(const uint8_t* block, int length, int bitsPerSample, uint8_t* out, int room);
// G.711: one byte per 16-bit little-endian sample.
int EncodeALaw(const uint8_t* block, int length, uint8_t* out, int room);
int EncodeMuLaw(const uint8_t* block, int length, uint8_t* out, int room);

// A captured block as the talk mode sends it: clears out, encodes, and returns the number of
// bytes to send (payload + 8). Modes 0 and 1 PCM, 2 A-law, 4 µ-law, others an empty payload.
int EncodeTalkBlock(int mode, int bitsPerSample, const uint8_t* block, int length, uint8_t* out, int room);

}  // namespace talkcodec

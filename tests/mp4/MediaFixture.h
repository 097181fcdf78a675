// Test media made on the fly: H.264/H.265 elementary streams from FFmpeg's encoders, A-law
// tones, the private frame format around them, and the ffprobe/ffmpeg command-line tools.
#ifndef MIREO_TESTS_MP4_MEDIAFIXTURE_H
#define MIREO_TESTS_MP4_MEDIAFIXTURE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixture {

struct EncodedFrame {
    std::vector<uint8_t> data;   // Annex-B
    bool key = false;
};

// Encodes a moving picture with "libx264" or "libx265": no B-frames, key frame every gop.
std::vector<EncodedFrame> EncodeVideo(const char* encoder, int width, int height, int fps,
                                      int frames, int gop);

// G.711 A-law bytes of a 440 Hz tone at 8000 Hz.
std::vector<uint8_t> AlawTone(int samples, int startSample = 0);

// Private frames.
std::vector<uint8_t> KeyFrameHeader(int codec, int fps, int width, int height, uint32_t packedTime,
                                    uint32_t length);
std::vector<uint8_t> PFrameHeader(uint32_t length);
std::vector<uint8_t> AudioHeader(int encoding, int bits, int length);

struct StreamOptions {
    const char* encoder = "libx264";
    int codec = 2;           // codec code of the key-frame header
    int width = 176;
    int height = 144;
    int fps = 25;
    int frames = 30;
    int gop = 10;
    int firstFrame = 0;      // frames before it are left out (a stream starting with P-frames)
    bool audio = true;       // two 160-byte A-law chunks per 40 ms frame
    bool audioFirst = false; // audio chunks before the first video frame
};

struct PrivateStream {
    std::vector<uint8_t> bytes;
    std::vector<EncodedFrame> video;   // the video frames in the stream, in order
    int audioChunks = 0;
};

PrivateStream MakePrivateStream(const StreamOptions& o);

// Runs a shell command; returns its exit code and fills out with its standard output.
int Run(const std::string& cmd, std::string* out = nullptr);

// ffprobe's flat output as key -> value (quotes removed), e.g. "streams.stream.0.codec_name".
std::map<std::string, std::string> Probe(const std::string& path, const std::string& extra = "");

// ffmpeg decodes the whole file; returns its error output (empty when clean) or "exit N".
std::string DecodeErrors(const std::string& path);

// NAL units of an Annex-B stream (3- and 4-byte start codes), without their start codes.
std::vector<std::vector<uint8_t>> NalUnits(const uint8_t* p, size_t n);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);
bool FileExists(const std::string& path);

} // namespace fixture

#endif

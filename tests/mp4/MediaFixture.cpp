/*
 * Builds test streams in memory and checks media files with command-line tools. MakePrivateStream
 * drives the first half: EncodeVideo yields Annex-B frames, AlawTone the sound, and each payload
 * is appended straight after the header that carries its length. Run underlies the second half:
 * Probe parses what ffprobe prints, and DecodeErrors reports what ffmpeg complains about. No state
 * is kept between calls, so tone phase continues only if the caller passes the running sample
 * number.
 */
#include "MediaFixture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace fixture {

// Returns an empty vector when the encoder is missing from this FFmpeg build or won't open, so
// callers must be ready for no frames. The picture is 4:2:0, with chroma planes of half the width
// and height, so both dimensions should be even.
std::vector<EncodedFrame> EncodeVideo(const char* encoder, int width, int height, int fps,
                                      int frames, int gop)
{
    std::vector<EncodedFrame> out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    // Scene-cut detection is off in both encoders because it could insert key frames between the
    // gop positions that tests count on.
    if (std::string(encoder) == "libx265")
        av_opt_set(ctx->priv_data, "x265-params", "log-level=error:bframes=0:scenecut=0:frame-threads=1:pools=none", 0);
    else
        av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:bframes=0", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* f = av_frame_alloc();
    f->format = ctx->pix_fmt;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    AVPacket* pkt = av_packet_alloc();
    // Receiving stops at the first nonzero result, which normally means the encoder wants more
    // input. One sent frame may therefore give no packet yet, and its data comes out in a later
    // drain.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.push_back({std::vector<uint8_t>(pkt->data, pkt->data + pkt->size),
                           (pkt->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(pkt);
        }
    };
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the buffer of the previous frame; this gives f
        // its own copy before the pixels are overwritten.
        av_frame_make_writable(f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                f->data[0][y * f->linesize[0] + x] = uint8_t(x + y + i * 3);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                f->data[1][y * f->linesize[1] + x] = uint8_t(128 + y + i);
                f->data[2][y * f->linesize[2] + x] = uint8_t(64 + x - i);
            }
        // Counts in time_base units of 1/fps second, so it must rise by one per frame.
        f->pts = i;
        avcodec_send_frame(ctx, f);
        drain();
    }
    // A null frame starts the flush: without it and the drain after it, packets still held in the
    // encoder would be lost.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return out;
}

// Encodes one sample as sign, 3-bit segment and 4-bit step, then flips alternate bits with 0x55.
// For 12000, v becomes 1500, which lies in segment 6; 1500 >> 6 is 23, low bits 7, giving 0x67,
// with the sign 0xE7, and finally 0xB2.
static uint8_t LinearToAlaw(int16_t pcm)
{
    int sign = pcm >= 0 ? 0x80 : 0;
    // Negative samples use -pcm - 1, so -1 becomes 0 and -32768 becomes 32767, which still fits.
    int v = pcm >= 0 ? pcm : -pcm - 1;
    if (v > 32767)
        v = 32767;
    static const int seg_end[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    v >>= 3;
    int seg = 0;
    while (seg < 8 && v > seg_end[seg])
        ++seg;
    uint8_t a;
    if (seg >= 8)
        a = 0x7F;
    else
        a = uint8_t((seg << 4) | ((seg < 2 ? v >> 1 : v >> seg) & 0x0F));
    return uint8_t((a | sign) ^ 0x55);
}

// Time is computed from startSample, so blocks made with consecutive starts join without a phase
// jump.
std::vector<uint8_t> AlawTone(int samples, int startSample)
{
    std::vector<uint8_t> out(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const double t = double(startSample + i) / 8000.0;
        out[size_t(i)] = LinearToAlaw(int16_t(12000 * std::sin(2 * M_PI * 440 * t)));
    }
    return out;
}

// Stores x low byte first; v must already hold at least at + 4 bytes.
static void le32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
    v[at + 2] = uint8_t(x >> 16);
    v[at + 3] = uint8_t(x >> 24);
}

std::vector<uint8_t> KeyFrameHeader(int codec, int fps, int width, int height, uint32_t packedTime,
                                    uint32_t length)
{
    std::vector<uint8_t> h(16, 0);
    h[2] = 1;
    h[3] = 0xFD;
    const int w8 = width / 8, h8 = height / 8;
    // Sizes travel in units of 8 pixels as 10-bit values, whose top two bits share this byte with
    // the codec. 2560x1440 with codec 2 gives 320 and 180, so h[4] is 0x12, h[6] 0x40 and h[7]
    // 0xB4. Remainders below 8 pixels are dropped.
    h[4] = uint8_t((codec & 0x0F) | ((w8 >> 8) & 3) << 4 | ((h8 >> 8) & 3) << 6);
    h[5] = uint8_t(fps);
    h[6] = uint8_t(w8);
    h[7] = uint8_t(h8);
    le32(h, 8, packedTime);
    le32(h, 12, length);
    return h;
}

std::vector<uint8_t> PFrameHeader(uint32_t length)
{
    std::vector<uint8_t> h(8, 0);
    h[2] = 1;
    h[3] = 0xFC;
    le32(h, 4, length);
    return h;
}

// The length is 16 bits, low byte first, so a chunk can hold at most 65535 bytes; 640 is stored as
// 0x80 0x02.
std::vector<uint8_t> AudioHeader(int encoding, int bits, int length)
{
    return {0, 0, 1, 0xF0, uint8_t(encoding), uint8_t(bits), uint8_t(length), uint8_t(length >> 8)};
}

PrivateStream MakePrivateStream(const StreamOptions& o)
{
    PrivateStream s;
    const auto frames = EncodeVideo(o.encoder, o.width, o.height, o.fps, o.frames, o.gop);
    auto append = [&](const std::vector<uint8_t>& v) { s.bytes.insert(s.bytes.end(), v.begin(), v.end()); };
    int sample = 0;
    auto audio = [&] {
        // 160 one-byte samples last 20 ms at 8000 Hz. The running sample count keeps the tone
        // continuous across chunks, including those before the first video frame.
        const auto chunk = AlawTone(160, sample);
        sample += 160;
        append(AudioHeader(14, 8, 160));
        append(chunk);
        ++s.audioChunks;
    };
    if (o.audioFirst)
        for (int i = 0; i < 4; ++i)
            audio();
    // Four fields at bits 26, 22, 17 and 12, with the low 12 bits zero. Every key frame in the
    // stream gets this same value.
    const uint32_t packed = (26u << 26) | (12u << 22) | (13u << 17) | (14u << 12);
    // With gop 10 and firstFrame 3, the stream opens with seven P-frames before key frame 10.
    // Skipped frames are missing from s.video too, so it matches the bytes.
    for (size_t i = size_t(o.firstFrame); i < frames.size(); ++i) {
        const auto& f = frames[i];
        append(f.key ? KeyFrameHeader(o.codec, o.fps, o.width, o.height, packed, uint32_t(f.data.size()))
                     : PFrameHeader(uint32_t(f.data.size())));
        append(f.data);
        s.video.push_back(f);
        if (o.audio) {
            audio();
            audio();
        }
    }
    return s;
}

// Returns -1 if the pipe can't be opened, leaving out untouched, or if the shell didn't exit
// normally. Standard error isn't captured unless cmd redirects it.
int Run(const std::string& cmd, std::string* out)
{
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    // Reads to end of file before pclose, so a command with much output isn't cut off by a closed
    // pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int status = pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit code is ignored: if ffprobe prints nothing, the map is empty. The path is put between
// single quotes for the shell, so it must not contain one.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& extra)
{
    std::string text;
    Run("ffprobe -v error -show_format -show_streams " + extra + " -of flat '" + path + "'", &text);
    std::map<std::string, std::string> m;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // Splits at the first equals sign only, so a value may contain others.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string v = line.substr(eq + 1);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            m[line.substr(0, eq)] = v;
        }
        pos = end + 1;
    }
    return m;
}

std::string DecodeErrors(const std::string& path)
{
    std::string text;
    // Errors go to standard error, hence the 2>&1 that lets Run collect them. The null muxer
    // discards the decoded output, and -nostdin keeps ffmpeg from reading the terminal.
    const int rc = Run("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &text);
    if (rc != 0)
        return "exit " + std::to_string(rc) + ": " + text;
    return text;
}

std::vector<std::vector<uint8_t>> NalUnits(const uint8_t* p, size_t n)
{
    std::vector<std::vector<uint8_t>> units;
    std::vector<size_t> starts;   // first byte after each start code
    for (size_t i = 0; i + 3 <= n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            starts.push_back(i + 3);
            // Together with the loop's own step this jumps past the whole start code.
            i += 2;
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        // For 00 00 00 01 65 88 00 00 00 01 41 the starts are 4 and 10. The first end is 7,
        // trimmed to 6, so the units are 65 88 and 41. The last unit runs to n untrimmed.
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : n;
        // a 4-byte start code leaves one zero byte before the next 3-byte one
        while (k + 1 < starts.size() && end > starts[k] && p[end - 1] == 0)
            --end;
        units.emplace_back(p + starts[k], p + end);
    }
    return units;
}

// A file that can't be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Replaces earlier content; the stream is flushed and closed on return, so a tool can be run on
// the path next.
void WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// True for anything stat can reach, directories included.
bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace fixture

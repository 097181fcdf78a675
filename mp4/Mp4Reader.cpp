// Read path: MP4 packets back as private frames (video as Annex-B with a key-frame or P-frame
// header, AAC decoded to 16-bit PCM with an audio header).
#include "adapters/common/PrivateFrame.h"
#include "mp4/Adts.h"
#include "mp4/Mp4Api.h"
#include "mp4/Mp4File.h"
#include "mp4/support/DateTime.h"

#include <cstdio>
#include <cstring>
#include <neaacdec.h>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

using namespace mp4lib;

namespace {

// Limit on the PCM that one audio packet puts into the payload: 5120 bytes are 2560 mono 16-bit
// samples.
constexpr int kMaxPcmBytes = 5120;

// The context of an open reader handle, held while the call runs; null otherwise.
std::shared_ptr<CMp4File> readerOf(MP4HANDLE h)
{
    std::shared_ptr<CMp4File> c = FindFile(h);
    // A context that is found can still have a null fmt, because CloseMP4toOpen clears it while
    // another holder may keep the context alive.
    return c && c->reader && c->fmt ? c : nullptr;
}

// Stores byte by byte, so the result is little-endian on any host and p needs no alignment:
// 0x00012345 becomes 45 23 01 00.
void putLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint8_t videoCodecCode(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MPEG4: return 1;
    case AV_CODEC_ID_H264: return 2;
    case AV_CODEC_ID_HEVC: return 4;
    default: return 0;
    }
}

// Matches exact rates only. A rate outside the list, such as 24000, gives 0, and ReadInfo stores
// that 0 in the audio header.
uint8_t sampleRateCode(int rate)
{
    switch (rate) {
    case 4000: return 1;
    case 8000: return 2;
    case 11025: return 3;
    case 16000: return 4;
    case 20000: return 5;
    case 22050: return 6;
    case 32000: return 7;
    case 44100: return 8;
    case 48000: return 9;
    default: return 0;
    }
}

void errText(int ret, char* buf, size_t size)
{
    // FFmpeg's text, cut to 49 characters
    char full[128];
    av_strerror(ret, full, sizeof full);
    // n counts the terminator. With the callers' 64-byte buffers it is 50, so strnlen stops at 49
    // and buf[len] stays inside the buffer; size must be at least 1.
    const size_t n = size < 50 ? size : 50;
    const size_t len = strnlen(full, n - 1);
    std::memcpy(buf, full, len);
    buf[len] = 0;
}

// Length-prefixed NAL units become Annex-B in place; a length that would run past the end
// stops the walk.
void lengthsToStartCodes(uint8_t* p, int size)
{
    int pos = 0;
    // The length prefix and the start code both take four bytes, so the packet size does not
    // change. With size 12 and two units of length 2, the prefixes sit at 0 and 6 and the walk
    // ends at 12.
    while (pos + 4 <= size) {
        const uint32_t len = uint32_t(p[pos]) << 24 | uint32_t(p[pos + 1]) << 16 |
                             uint32_t(p[pos + 2]) << 8 | uint32_t(p[pos + 3]);
        // The loop condition keeps the subtraction from going negative. Comparing as unsigned also
        // rejects lengths too large for an int before they are added to pos.
        if (len > uint32_t(size - pos - 4))
            break;
        p[pos] = p[pos + 1] = p[pos + 2] = 0;
        p[pos + 3] = 1;
        pos += 4 + int(len);
    }
}

// Decodes one AAC packet into payload; returns the PCM bytes (first channel), or 0.
int32_t decodeAudio(CMp4File* c, const AVPacket* pkt, uint8_t* payload, uint8_t* header,
                    int32_t* headerLength, int32_t* frameValue)
{
    std::printf("\33[1;31m m_audioindex stream ------22---------------\n \33[m");
    const AVCodecParameters* par = c->fmt->streams[c->readAudioIndex]->codecpar;
    // The decoder is fed ADTS frames, so a header is put in front of the packet data in the
    // scratch buffer. The length given to the header covers both header and data.
    const int len = pkt->size + kAdtsHeaderSize;
    if (pkt->size <= 0 || len > CMp4File::kAdtsScratch)
        return 0;
    WriteAdtsHeader(c->adts, AdtsSampleRateIndex(par->sample_rate), par->ch_layout.nb_channels, len);
    std::memcpy(c->adts + kAdtsHeaderSize, pkt->data, size_t(pkt->size));
    auto dec = static_cast<NeAACDecHandle>(c->decoder);
    // Initialisation waits for the first packet because FAAD2 reads the stream parameters from
    // real data. If it fails, decoderReady stays 0 and the next audio packet tries again.
    if (!c->decoderReady) {
        NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(dec);
        cfg->defObjectType = LC;
        cfg->defSampleRate = static_cast<unsigned long>(par->sample_rate);
        cfg->outputFormat = FAAD_FMT_16BIT;
        // Keeps FAAD2 from doubling the output rate of a low-rate stream on the assumption of
        // implicit SBR, since the header's rate code comes from the container's sample rate.
        cfg->dontUpSampleImplicitSBR = 1;
        NeAACDecSetConfiguration(dec, cfg);
        unsigned long rate = 0;
        unsigned char channels = 0;
        if (NeAACDecInit(dec, c->adts, static_cast<unsigned long>(len), &rate, &channels) < 0)
            return 0;
        c->decSampleRate = uint32_t(rate);
        c->decChannels = channels;
        c->decoderReady = 1;
    }
    NeAACDecFrameInfo info;
    std::memset(&info, 0, sizeof info);
    auto* samples = static_cast<const int16_t*>(
        NeAACDecDecode(dec, &info, c->adts, static_cast<unsigned long>(len)));
    if (info.error) {
        std::printf("_____________________________%s\n", NeAACDecGetErrorMessage(info.error));
        return 0;
    }
    if (!samples || info.samples == 0)
        return 0;
    // keep the first channel of every sample frame, within the PCM limit of one frame
    const unsigned channels = info.channels ? info.channels : 1;
    // info.samples counts the samples of all channels together: 2048 from a stereo packet are 1024
    // sample frames, which give 2048 bytes of mono output.
    unsigned long frames = info.samples / channels;
    // A sample frame takes two bytes after the reduction to one channel. 3000 frames would need
    // 6000 bytes, so they are cut to 2560 and the rest is dropped.
    if (frames * 2 > kMaxPcmBytes)
        frames = kMaxPcmBytes / 2;
    auto* out = reinterpret_cast<int16_t*>(payload);
    for (unsigned long i = 0; i < frames; ++i) {
        // FAAD2 interleaves the channels, so stepping by the channel count lands on the first
        // channel each time.
        int16_t s = samples[i * channels];
        std::memcpy(out + i, &s, sizeof s);
    }
    const int32_t bytes = int32_t(frames * 2);
    // Bytes 6 and 7 hold the PCM size, low byte first: 2048 is stored as 00 08. The other bytes
    // keep what ReadInfo put there.
    c->audioHeader[6] = uint8_t(bytes);
    c->audioHeader[7] = uint8_t(bytes >> 8);
    std::memcpy(header, c->audioHeader, 8);
    if (headerLength)
        *headerLength = 8;
    if (frameValue) {
        // The packet time is converted from stream units to milliseconds: 1024 in a 1/8000 time
        // base gives 128. A packet without a time reports 0.
        const AVStream* st = c->fmt->streams[c->readAudioIndex];
        *frameValue = pkt->pts == AV_NOPTS_VALUE
                          ? 0
                          : int32_t(av_rescale_q(pkt->pts, st->time_base, AVRational{1, 1000}));
    }
    return bytes;
}

} // namespace

namespace {

// Opening and probing a file end within this time, whatever the file holds or however
// slowly its bytes come; probing reads at most kProbeBytes.
constexpr int64_t kProbeDeadlineUs = 5 * 1000 * 1000;
constexpr int64_t kProbeBytes = 1 << 20;

// FFmpeg polls this during blocking I/O and gives up when it returns 1. A deadline of 0 turns the
// limit off, which is why it is cleared after opening and probing: otherwise later packet reads
// would be aborted once it had passed.
int interruptAtDeadline(void* opaque)
{
    const auto* c = static_cast<const CMp4File*>(opaque);
    return c->ioDeadlineUs > 0 && av_gettime_relative() > c->ioDeadlineUs ? 1 : 0;
}

// The context is allocated by hand because the callback must be in place before
// avformat_open_input does its first I/O. It keeps a plain pointer to c, so c must outlive the
// returned context and stay at the same address; registering it moves only the owning pointer.
AVFormatContext* boundedInput(CMp4File* c)
{
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt)
        return nullptr;
    fmt->interrupt_callback.callback = &interruptAtDeadline;
    fmt->interrupt_callback.opaque = c;
    fmt->probesize = kProbeBytes;
    // Counted in AV_TIME_BASE units: five seconds of media time, separate from the wall-clock
    // deadline.
    fmt->max_analyze_duration = 5 * int64_t(AV_TIME_BASE);
    return fmt;
}

// avformat_open_input frees the context when it fails.
int openBounded(CMp4File* c, const char* path, const AVInputFormat* in)
{
    c->ioDeadlineUs = av_gettime_relative() + kProbeDeadlineUs;
    const int ret = avformat_open_input(&c->fmt, path, in, nullptr);
    c->ioDeadlineUs = 0;
    return ret;
}

} // namespace

extern "C" {

// Builds the context privately and registers it only once input, decoder and packet all exist, so
// a failed open never gives out a handle. Streams are not identified here: both read indices stay
// -1 until ReadInfo runs, so it must be called before ReadFrame can recognise audio or video.
MP4_API MP4HANDLE OpenMp4(const char* path)
{
    Trace("---OpenMp4 start---\n");
    Trace("---Open MP4file---\n");
    std::unique_ptr<CMp4File> c(path ? new (std::nothrow) CMp4File : nullptr);
    if (c) {
        c->reader = true;
        const AVInputFormat* in = av_find_input_format("mp4");
        int ret = 0;
        if (in)
            c->fmt = boundedInput(c.get());
        if (!in) {
            std::printf("file_iformat is null\n");
        } else if (!c->fmt) {
            std::printf("Could not allocate the input context\n");
        } else if ((ret = openBounded(c.get(), path, in)) < 0) {
            char err[64];
            errText(ret, err, sizeof err);
            std::printf("Could not avformat_find_stream_info  ret= %s\n", err);
            c->fmt = nullptr;
        }
        if (c->fmt) {
            c->decoder = NeAACDecOpen();
            c->readPkt = av_packet_alloc();
        }
        // If one of the three is missing, the others are undone. avformat_close_input accepts a
        // null context, and the destructor frees the packet.
        if (!c->fmt || !c->decoder || !c->readPkt) {
            if (c->decoder)
                NeAACDecClose(static_cast<NeAACDecHandle>(c->decoder));
            avformat_close_input(&c->fmt);
            c.reset();
        }
    }
    if (!c) {
        Trace("---OpenMp4 end 0---\n");
        return nullptr;
    }
    c->decoderReady = 0;
    Trace("---MP4file %s---\n", path);
    MP4HANDLE h = RegisterFile(std::move(c));
    Trace("---Return MP4file %ld---\n", long(reinterpret_cast<intptr_t>(h)));
    return h;
}

// Picks the first video and the first audio stream and prepares the header templates that
// ReadFrame completes for each packet. Returns 1 or -1. When the container gives no duration it
// still returns 1, but leaves both outputs untouched.
MP4_API int32_t ReadInfo(MP4HANDLE h, int32_t* durationSeconds, int32_t* frameCount)
{
    const std::shared_ptr<CMp4File> held = readerOf(h);
    CMp4File* c = held.get();
    if (!c)
        return -1;
    // A repeated call answers from the first probe: probing again after packets were read (or
    // the end was reached) works on a demuxer state FFmpeg does not expect.
    if (!c->streamsProbed) {
        c->ioDeadlineUs = av_gettime_relative() + kProbeDeadlineUs;
        const int ret = avformat_find_stream_info(c->fmt, nullptr);
        c->ioDeadlineUs = 0;
        // streamsProbed stays false on this path, so a later call probes again.
        if (ret < 0) {
            char err[64];
            errText(ret, err, sizeof err);
            std::printf("Could not avformat_find_stream_info.ret= %s\n", err);
            return -1;
        }
        c->streamsProbed = true;
    }
    int rate = 0;
    // The scan runs anew on each call, so the earlier choice is cleared first; the "< 0" tests
    // below then accept one stream of each kind.
    c->readVideoIndex = c->readAudioIndex = -1;
    for (unsigned i = 0; i < c->fmt->nb_streams; ++i) {
        const AVStream* st = c->fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && c->readVideoIndex < 0) {
            c->readVideoIndex = int32_t(i);
            if (st->r_frame_rate.den > 0)
                rate = st->r_frame_rate.num / st->r_frame_rate.den;
            else if (st->avg_frame_rate.den > 0)
                rate = st->avg_frame_rate.num / st->avg_frame_rate.den;
            // The key-frame header is the private format's own: a picture size it cannot carry
            // is refused, never written wrapped.
            privframe::KeyFrameInfo key;
            key.codec = uint8_t(videoCodecCode(par->codec_id));
            key.frameRate = uint8_t(rate);
            key.width = par->width;
            key.height = par->height;
            // Bytes 8 to 15 are overwritten later: ReadFrame puts each key frame's time and size
            // there.
            if (privframe::WriteKeyFrameHeader(c->keyHeader, key, 0) == 0) {
                std::printf("video size %dx%d does not fit a key-frame header\n", par->width, par->height);
                c->readVideoIndex = -1;
                return -1;
            }
            std::memset(c->pHeader, 0, 8);
            c->pHeader[2] = 0x01;
            c->pHeader[3] = 0xFC;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && c->readAudioIndex < 0) {
            c->readAudioIndex = int32_t(i);
            std::memset(c->audioHeader, 0, 8);
            c->audioHeader[2] = 0x01;
            c->audioHeader[3] = 0xF0;
            c->audioHeader[4] = privframe::ACODEC_PCM16_FILE; // 16-bit PCM after decoding
            c->audioHeader[5] = sampleRateCode(par->sample_rate);
        }
    }
    if (c->fmt->duration == AV_NOPTS_VALUE)
        return 1;
    const int64_t us = c->fmt->duration;
    // The count is an estimate from the duration and the whole-number frame rate: 25 fps over
    // 10,400,000 microseconds gives 260 frames, with 10 reported as the seconds. A rate of
    // 30000/1001 has already been truncated to 29.
    const int32_t frames = c->readVideoIndex >= 0 ? int32_t(int64_t(rate) * us / 1000000) : 0;
    if (durationSeconds)
        *durationSeconds = int32_t(us / 1000000);
    if (frameCount)
        *frameCount = frames;
    std::printf("frameNum %d", frames);
    return 1;
}

// Delivers the next packet in file order. A positive result is the number of payload bytes, -1
// means a bad argument, the end of the file or a read error, and -2 a packet too large to deliver.
// An audio packet that yields no PCM returns 0, so 0 does not mark the end.
MP4_API int32_t ReadFrame(MP4HANDLE h, uint8_t* payload, uint8_t* header, int32_t* headerLength,
                          int32_t* frameValue)
{
    const std::shared_ptr<CMp4File> held = readerOf(h);
    CMp4File* c = held.get();
    if (!c || !header || !payload)
        return -1;
    AVPacket* pkt = c->readPkt;
    if (av_read_frame(c->fmt, pkt) < 0) {
        std::printf("MP4 file end!\n");
        return -1;
    }
    int32_t result;
    const AVStream* st = c->fmt->streams[pkt->stream_index];
    if (pkt->stream_index == c->readAudioIndex) {
        result = decodeAudio(c, pkt, payload, header, headerLength, frameValue);
        // The same packet object serves each read, so its data reference is dropped on every path
        // once a packet has been read.
        av_packet_unref(pkt);
        return result;
    }
    if (pkt->stream_index == c->readVideoIndex && pkt->size > 0) {
        // Data that already begins with 00 00 00 01 is left alone. Otherwise the packet is made
        // writable first, because its buffer may be shared and the conversion works in place.
        if (!(pkt->size >= 4 && pkt->data[0] == 0 && pkt->data[1] == 0 && pkt->data[2] == 0 &&
              pkt->data[3] == 1) &&
            av_packet_make_writable(pkt) >= 0)
            lengthsToStartCodes(pkt->data, pkt->size);
        if (pkt->flags & AV_PKT_FLAG_KEY) {
            // no wall-clock time per frame in an MP4 file: the frame's time from the start,
            // packed as a date-time counted from 2000-01-01 00:00:00
            const int64_t sec =
                pkt->pts == AV_NOPTS_VALUE || pkt->pts < 0
                    ? 0
                    : av_rescale_q_rnd(pkt->pts, st->time_base, AVRational{1, 1}, AV_ROUND_DOWN);
            // The time is rounded down to whole seconds, so a frame at 1.9 s is stamped with
            // second 1. A missing or negative time counts as 0.
            putLe32(c->keyHeader + 8, mp4s::PackedFromSecondsSince2000(sec));
            putLe32(c->keyHeader + 12, uint32_t(pkt->size));
            std::memcpy(header, c->keyHeader, 16);
            if (headerLength)
                *headerLength = 16;
        } else {
            // The P-frame header has no time field: its size goes into bytes 4 to 7, against 12 to
            // 15 in the key-frame header.
            putLe32(c->pHeader + 4, uint32_t(pkt->size));
            std::memcpy(header, c->pHeader, 8);
            if (headerLength)
                *headerLength = 8;
        }
    }
    // Must come before the copy, since it bounds what is written to payload. The header may
    // already be filled at this point, so callers have to go by the return value.
    if (pkt->size >= MP4_MAX_PAYLOAD || pkt->size < 0) {
        av_packet_unref(pkt);
        return -2;
    }
    // Milliseconds for every frame, finer than the whole seconds in the key-frame header.
    if (frameValue)
        *frameValue = pkt->pts == AV_NOPTS_VALUE
                          ? 0
                          : int32_t(av_rescale_q(pkt->pts, st->time_base, AVRational{1, 1000}));
    if (pkt->size)
        std::memcpy(payload, pkt->data, size_t(pkt->size));
    result = pkt->size;
    av_packet_unref(pkt);
    return result;
}

// With stream index -1 FFmpeg chooses the reference stream and the target is in microseconds;
// otherwise the index is the container's own stream number. The unnamed last argument is ignored.
// Returns 1 or -1.
MP4_API int32_t SeekFrame(MP4HANDLE h, int32_t streamIndex, int64_t seconds, int32_t)
{
    const std::shared_ptr<CMp4File> held = readerOf(h);
    CMp4File* c = held.get();
    if (!c || streamIndex < -1 || seconds < 0)
        return -1;
    int64_t target;
    if (streamIndex == -1) {
        // Rejects values whose product with AV_TIME_BASE would overflow 64 bits.
        if (seconds > INT64_MAX / AV_TIME_BASE)
            return -1;
        target = seconds * AV_TIME_BASE;
    } else {
        if (unsigned(streamIndex) >= c->fmt->nb_streams)
            return -1;
        // the target in that stream's own time units
        target = av_rescale_q(seconds, AVRational{1, 1}, c->fmt->streams[streamIndex]->time_base);
    }
    // The backward flag settles on a key frame at or before the target, so reading may resume
    // early: with key frames at 5 s and 10 s, asking for 7 s resumes at 5 s.
    return av_seek_frame(c->fmt, streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0 ? 1 : -1;
}

// The local shared pointer keeps the context alive after it leaves the table, so its parts can
// still be released through c. A second close no longer finds the handle and returns -1.
MP4_API int32_t CloseMP4toOpen(MP4HANDLE h)
{
    const std::shared_ptr<CMp4File> held = readerOf(h);
    CMp4File* c = held.get();
    if (!c)
        return -1;
    UnregisterFile(h);   // later calls find it closed; freed with the last holder
    // The context's destructor does not close the decoder or the input, so both have to be
    // released here.
    NeAACDecClose(static_cast<NeAACDecHandle>(c->decoder));
    c->decoder = nullptr;
    avformat_close_input(&c->fmt);
    // This also sets readPkt to null, which makes the destructor's own av_packet_free a no-op.
    av_packet_free(&c->readPkt);
    return 1;
}

} // extern "C"

// Write path: private frames (cut by the stream parser or by the caller) into an MP4 file.
// Video is copied as it is; audio is decoded from G.711 A-law and encoded to AAC-LC.
#include "adapters/common/PrivateFrame.h"
#include "adapters/common/DebugOutput.h"
#include "mp4/Mp4Api.h"
#include "mp4/Mp4File.h"
#include "platform/lumbrix/Lumbrix.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

using namespace mp4lib;

namespace {

std::shared_ptr<CMp4File> ctxOf(MP4HANDLE h) { return FindFile(h); }

// Video time base of one frame. 14.98 and 29.97 fps come as 1498 and 2997.
AVRational frameTimeBase(int32_t rate)
{
    if (rate == 1498)
        return AVRational{100, 1498};
    if (rate == 2997)
        return AVRational{100, 2997};
    return AVRational{1, rate};
}

bool allocOutput(CMp4File* c)
{
    avformat_alloc_output_context2(&c->fmt, nullptr, nullptr, c->path);
    if (!c->fmt) {
        debugout::Line("Could not deduce output format from file extension: using MPEG. \n");
        avformat_alloc_output_context2(&c->fmt, nullptr, "mpeg", c->path);
    }
    return c->fmt != nullptr;
}

// Undoes a set-up attempt that failed half way: a fresh output context is ready for the next
// key frame, and a file that was opened but never got its header is removed.
void resetOutput(CMp4File* c, bool removeFile)
{
    if (c->fmt) {
        if (c->fmt->pb && !(c->fmt->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->fmt->pb);
        avformat_free_context(c->fmt);
        c->fmt = nullptr;
    }
    av_bsf_free(&c->adtsToAsc);
    c->videoIndex = c->audioIndex = -1;
    if (removeFile)
        unlink(c->path);
    allocOutput(c);
}

bool addStream(CMp4File* c, AVMediaType kind, int width, int height)
{
    AVFormatContext* oc = c->fmt;
    const AVCodecID id = kind == AVMEDIA_TYPE_VIDEO ? oc->oformat->video_codec : oc->oformat->audio_codec;
    const AVCodec* enc = avcodec_find_encoder(id);
    if (!enc) {
        debugout::Line("could not find encoder for '%s' \n", avcodec_get_name(id));
        return false;
    }
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st) {
        debugout::Line("could not allocate stream \n");
        return false;
    }
    st->id = int(oc->nb_streams) - 1;
    AVCodecParameters* par = st->codecpar;
    if (kind == AVMEDIA_TYPE_VIDEO) {
        c->videoIndex = st->index;
        debugout::Line("AVMEDIA_TYPE_VIDEO\n");
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = c->h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        par->bit_rate = 0;
        par->width = width;
        par->height = height;
        par->format = AV_PIX_FMT_YUV420P;
        const AVRational tb = frameTimeBase(c->frameRate);
        c->videoTbNum = tb.num;
        c->videoTbDen = tb.den;
        st->time_base = tb;
        st->avg_frame_rate = av_inv_q(tb);
    } else {
        c->audioIndex = st->index;
        const AVBitStreamFilter* f = av_bsf_get_by_name("aac_adtstoasc");
        if (!f || av_bsf_alloc(f, &c->adtsToAsc) < 0) {
            debugout::Line("could not allocate stream \n");
            return false;
        }
        debugout::Line("AVMEDIA_TYPE_AUDIO\n");
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_AAC;
        par->format = enc->sample_fmts ? enc->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        par->bit_rate = 0;
        par->sample_rate = 8000;
        av_channel_layout_uninit(&par->ch_layout);
        av_channel_layout_default(&par->ch_layout, 1);
        par->frame_size = 1024;
        par->profile = FF_PROFILE_AAC_LOW;
        st->time_base = AVRational{1, 8000};
    }
    return true;
}

bool setupStreams(CMp4File* c, int height, int width, int32_t rate)
{
    // a key frame without a usable rate still gives a playable file at the default rate
    c->frameRate = rate > 0 ? rate : 25;
    if (!c->fmt)
        return false;
    const AVOutputFormat* of = c->fmt->oformat;
    // the AAC track goes only into a container that can carry it (MP4 always; the MPEG
    // program stream of the fallback cannot, and would refuse its header)
    const bool aacFits = of->audio_codec == AV_CODEC_ID_AAC ||
                         avformat_query_codec(of, AV_CODEC_ID_AAC, FF_COMPLIANCE_NORMAL) == 1;
    if ((of->video_codec != AV_CODEC_ID_NONE && !addStream(c, AVMEDIA_TYPE_VIDEO, width, height)) ||
        (of->audio_codec != AV_CODEC_ID_NONE && aacFits && !addStream(c, AVMEDIA_TYPE_AUDIO, 0, 0))) {
        resetOutput(c, false);
        return false;
    }
    av_dump_format(c->fmt, 0, c->path, 1);
    if (!(of->flags & AVFMT_NOFILE)) {
        const int ret = avio_open(&c->fmt->pb, c->path, AVIO_FLAG_WRITE);
        if (ret < 0) {
            char err[64];
            av_strerror(ret, err, sizeof err);
            debugout::Line("Could not open '%s': %s\n", c->path, err);
            resetOutput(c, false);
            return false;
        }
    }
    const int hdr = avformat_write_header(c->fmt, nullptr);
    if (hdr < 0) {
        char err[64];
        av_strerror(hdr, err, sizeof err);
        debugout::Line("Error occurred when opening output file: %s\n", err);
        resetOutput(c, true);
        return false;
    }
    if (c->adtsToAsc) {
        AVStream* ast = c->fmt->streams[c->audioIndex];
        if (avcodec_parameters_copy(c->adtsToAsc->par_in, ast->codecpar) < 0)
            av_bsf_free(&c->adtsToAsc);
        else {
            c->adtsToAsc->time_base_in = ast->time_base;
            if (av_bsf_init(c->adtsToAsc) < 0)
                av_bsf_free(&c->adtsToAsc);
        }
    }
    return true;
}

int32_t writeAudio(CMp4File* c, const uint8_t* adts, int len)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, len) < 0) {
        av_packet_free(&pkt);
        return AVERROR(ENOMEM);
    }
    std::memcpy(pkt->data, adts, size_t(len));
    AVStream* st = c->fmt->streams[c->audioIndex];
    pkt->stream_index = c->audioIndex;
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->pos = -1;
    c->audioClock += 1024;
    pkt->pts = av_rescale_q(int64_t(c->audioClock), AVRational{1, 8000}, st->time_base);
    pkt->dts = pkt->pts;
    pkt->duration = av_rescale_q(1024, AVRational{1, 8000}, st->time_base);
    int32_t status;
    if (!c->adtsToAsc) {
        status = -1;
    } else if ((status = av_bsf_send_packet(c->adtsToAsc, pkt)) >= 0) {
        while ((status = av_bsf_receive_packet(c->adtsToAsc, pkt)) >= 0) {
            pkt->stream_index = c->audioIndex;
            status = av_interleaved_write_frame(c->fmt, pkt);
            if (status < 0)
                break;
        }
        if (status == AVERROR(EAGAIN))
            status = 0;
    }
    av_packet_free(&pkt);
    return status;
}

// Handles one frame. Returns false when the call must end at once with -1.
bool handleFrame(CMp4File* c, const ParserFrameInfo* f, int32_t& status)
{
    if (f->frameKind == LUMBRIX_FRAME_VIDEO) {
        const bool key = f->videoType == LUMBRIX_VIDEO_KEY;
        if (c->setupPending) {
            if (!key)
                return true;   // nothing to show before the first key frame
            c->h265 = f->videoEncoding == LUMBRIX_CODEC_H265;
            if (setupStreams(c, f->height, f->width, f->frameRate))
                c->setupPending = 0;
            else
                status = -1;
        }
        if (c->videoIndex < 0) {
            status = -1;
            return true;
        }
        if (c->awaitingKey) {
            if (!key)
                return false;
            c->awaitingKey = 0;
        }
        // a payload too short for its start code cannot be a frame
        if (!f->payload || f->payloadLength < 4) {
            status = -1;
            return true;
        }
        AVPacket* pkt = av_packet_alloc();
        if (!pkt || av_new_packet(pkt, f->payloadLength) < 0) {
            av_packet_free(&pkt);
            status = AVERROR(ENOMEM);
            return true;
        }
        // the start code goes into our copy: the caller's payload is never written to
        std::memcpy(pkt->data, f->payload, size_t(f->payloadLength));
        pkt->data[0] = pkt->data[1] = pkt->data[2] = 0;
        pkt->data[3] = 1;
        pkt->stream_index = c->videoIndex;
        if (key)
            pkt->flags |= AV_PKT_FLAG_KEY;
        AVStream* st = c->fmt->streams[c->videoIndex];
        const AVRational tb{c->videoTbNum, c->videoTbDen};
        // frames are numbered in the order they arrive, which is their decoding order
        pkt->pts = av_rescale_q(int64_t(c->videoFrames++), tb, st->time_base);
        pkt->dts = pkt->pts;
        pkt->duration = av_rescale_q(1, tb, st->time_base);
        status = av_interleaved_write_frame(c->fmt, pkt);
        av_packet_free(&pkt);
        return true;
    }
    if (f->frameKind == LUMBRIX_FRAME_AUDIO) {
        if (c->setupPending)
            return true;   // audio before the first key frame is dropped
        if (c->audioIndex < 0) {
            status = -1;
            return true;
        }
        int32_t last = 0;
        bool wrote = false;
        auto sink = [&](const uint8_t* adts, int len) {
            last = writeAudio(c, adts, len);
            wrote = true;
        };
        const int length = f->frameLength - 8;
        int r = 0;
        // The encoding byte goes by the format's one table of audio codes: PCM in any of its
        // codes is taken as PCM, mu-law and 8-bit PCM are widened to it, anything else is
        // A-law. A PCM block longer than one call takes (a frame read back from an MP4 file
        // holds 2048 bytes) goes in pieces.
        switch (privframe::AudioFormatOf(uint8_t(f->audioEncoding), uint8_t(f->bitsPerSample))) {
        case privframe::AudioFormat::Pcm16:
        case privframe::AudioFormat::Pcm8:
        case privframe::AudioFormat::G711U: {
            const auto format = privframe::AudioFormatOf(uint8_t(f->audioEncoding), uint8_t(f->bitsPerSample));
            std::vector<uint8_t> pcm;
            if (format == privframe::AudioFormat::Pcm16 || length <= 0 || !f->payload) {
                if (length > 0 && f->payload)
                    pcm.assign(f->payload, f->payload + (length & ~1));
            } else {
                pcm.resize(size_t(length) * 2);
                auto* out = reinterpret_cast<int16_t*>(pcm.data());
                for (int i = 0; i < length; ++i)
                    out[i] = format == privframe::AudioFormat::G711U ? MulawToLinear(f->payload[i])
                                                                     : int16_t((int(f->payload[i]) - 128) * 256);
            }
            if (pcm.empty() || length < 0)
                r = g711aToAcc::Failed;
            for (size_t off = 0; off < pcm.size() && r != g711aToAcc::Failed;) {
                const size_t n = std::min<size_t>(pcm.size() - off, g711aToAcc::kMaxChunk);
                r = c->converter->ConvertEncode(pcm.data() + off, int(n), true, sink);
                off += n;
            }
            break;
        }
        default:
            r = c->converter->ConvertEncode(f->payload, length, false, sink);
            break;
        }
        if (r == g711aToAcc::Failed)
            debugout::Line("\33[1;31m g711a To PCM Error ! \n \33[m");
        if (wrote)
            status = last;
    }
    return true;
}

} // namespace

extern "C" {

MP4_API MP4HANDLE StartMP4(const char* path)
{
    Trace("---StartMP4 start---\n");
    Trace("---Start MP4file---\n");
    std::unique_ptr<CMp4File> c(path ? new (std::nothrow) CMp4File : nullptr);
    if (c) {
        std::strncpy(c->path, path, CMp4File::kPathSize - 1);
        c->parser = STREAM_PARSER_Create(0, 0);
        if (!c->parser || !allocOutput(c.get())) {
            if (c->parser)
                STREAM_PARSER_Destroy(c->parser);
            c.reset();
        }
    }
    if (!c) {
        Trace("---StartMP4 end 0---\n");
        return nullptr;
    }
    c->converter->Init();
    c->setupPending = 1;
    Trace("---Start MP4file %s---\n", c->path);
    MP4HANDLE h = RegisterFile(std::move(c));
    Trace("---Return MP4file %ld---\n", long(reinterpret_cast<intptr_t>(h)));
    return h;
}

MP4_API int32_t WriteMP4(MP4HANDLE h, const uint8_t* data, int32_t length)
{
    Trace("---WriteMP4 start---\n");
    Trace("---WriteMP4 MP4file---\n");
    const std::shared_ptr<CMp4File> held = ctxOf(h);
    CMp4File* c = held.get();
    if (!c) {
        Trace("---WriteMP4 end -1---\n");
        return -1;
    }
    Trace("---WriteMP4 MP4file %ld---\n", long(reinterpret_cast<intptr_t>(h)));
    if (c->closed || c->reader || STREAM_PARSER_InputData(c->parser, data, length) != 0)
        return -1;
    int32_t status = 0;
    while (const ParserFrameInfo* f = STREAM_PARSER_GetNextFrame(c->parser)) {
        if (!handleFrame(c, f, status))
            return -1;
    }
    return status;
}

MP4_API int32_t WriteFrame(MP4HANDLE h, const ParserFrameInfo* frame)
{
    Trace("---WriteFrame start---\n");
    Trace("---WriteFrame MP4file---\n");
    const std::shared_ptr<CMp4File> held = ctxOf(h);
    CMp4File* c = held.get();
    if (!c) {
        Trace("---WriteFrame end -1---\n");
        return -1;
    }
    Trace("---WriteFrame MP4file %ld---\n", long(reinterpret_cast<intptr_t>(h)));
    if (!frame || c->closed || c->reader)
        return -1;
    int32_t status = 0;
    if (!handleFrame(c, frame, status))
        return -1;
    return status;
}

MP4_API int32_t CloseMP4(MP4HANDLE h)
{
    const std::shared_ptr<CMp4File> held = ctxOf(h);
    CMp4File* c = held.get();
    if (!c) {
        // Closing a closed writer again succeeds, as it always did.
        bool reader = true;
        return WasClosed(h, &reader) && !reader ? 0 : -1;
    }
    if (c->reader)
        return -1;
    if (c->closed)
        return 0;
    UnregisterFile(h);   // later calls find it closed; freed with the last holder
    c->awaitingKey = 1;
    c->videoIndex = c->audioIndex = -1;
    c->converter->Close();
    // a file whose index could not be written (full disk) is unusable: say so
    int32_t result = 0;
    if (!c->setupPending && c->fmt) {
        if (av_write_trailer(c->fmt) < 0)
            result = -1;
        if (!(c->fmt->oformat->flags & AVFMT_NOFILE) && avio_closep(&c->fmt->pb) < 0)
            result = -1;
    }
    if (c->fmt) {
        avformat_free_context(c->fmt);
        c->fmt = nullptr;
    }
    av_bsf_free(&c->adtsToAsc);
    if (c->parser) {
        STREAM_PARSER_Destroy(c->parser);
        c->parser = nullptr;
    }
    c->closed = true;
    return result;
}

} // extern "C"

/*
 * Wraps FFmpeg's encoder so that each Encode call takes one frame of PCM and returns at most one
 * packet with an ADTS header in front. Open prepares a context, a reusable frame and a packet,
 * which Encode shares from call to call; Close frees them. A failed Open leaves the object closed,
 * and Encode then returns -1.
 */
#include "mp4/AacEncoder.h"

#include "mp4/Adts.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace mp4lib {

namespace {

class FfmpegAacEncoder final : public IAacEncoder {
public:
    ~FfmpegAacEncoder() override { Close(); }

    bool Open(int sampleRate, int channels) override
    {
        Close();
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            return false;
        m_ctx = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        m_pkt = av_packet_alloc();
        if (!m_ctx || !m_frame || !m_pkt) {
            Close();
            return false;
        }
        m_ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_ctx->sample_rate = sampleRate;
        av_channel_layout_default(&m_ctx->ch_layout, channels);
        // speech at 8 kHz: 16 kbit/s per channel keeps frames far below the buffer sizes
        m_ctx->bit_rate = 16000 * channels;
        m_ctx->profile = FF_PROFILE_AAC_LOW;
        // One tick is one sample, so the time stamps run 0, 1024, 2048 for frames of 1024 samples.
        m_ctx->time_base = AVRational{1, sampleRate};
        if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
            Close();
            return false;
        }
        m_channels = channels;
        m_srIndex = AdtsSampleRateIndex(sampleRate);
        // frame_size is known only after avcodec_open2, and av_frame_get_buffer needs the sample
        // count, format and layout set first.
        m_frame->nb_samples = m_ctx->frame_size;
        m_frame->format = m_ctx->sample_fmt;
        m_frame->sample_rate = sampleRate;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout) < 0 ||
            av_frame_get_buffer(m_frame, 0) < 0) {
            Close();
            return false;
        }
        m_nextPts = 0;
        return true;
    }

    int InputSamples() const override { return m_ctx ? m_ctx->frame_size : 0; }

    // One channel gives 768 + 7 = 775 bytes; a closed encoder counts as one channel.
    int MaxOutputBytes() const override { return 768 * (m_channels ? m_channels : 1) + kAdtsHeaderSize; }

    int Encode(const int16_t* pcm, uint8_t* out, int outCapacity) override
    {
        if (!m_ctx || !pcm || !out)
            return -1;
        // The encoder may still hold a reference to the last frame's buffer; this gives the frame
        // a buffer of its own before new samples are written.
        if (av_frame_make_writable(m_frame) < 0)
            return -1;
        const int n = m_frame->nb_samples;
        // Splits interleaved samples into one plane per channel, scaled to the range -1 to just
        // under 1. In stereo, sample 3 of channel 1 comes from pcm[7], and -32768 becomes -1.0.
        for (int c = 0; c < m_channels; ++c) {
            auto* dst = reinterpret_cast<float*>(m_frame->data[c]);
            for (int i = 0; i < n; ++i)
                dst[i] = float(pcm[i * m_channels + c]) / 32768.0f;
        }
        m_frame->pts = m_nextPts;
        m_nextPts += n;
        if (avcodec_send_frame(m_ctx, m_frame) < 0)
            return -1;
        const int ret = avcodec_receive_packet(m_ctx, m_pkt);
        // EAGAIN means the encoder wants more input before it gives a packet, which is not a
        // failure.
        if (ret == AVERROR(EAGAIN))
            return 0;
        if (ret < 0)
            return -1;
        const int len = m_pkt->size + kAdtsHeaderSize;
        int result = -1;
        if (len <= outCapacity) {
            WriteAdtsHeader(out, m_srIndex, m_channels, len);
            std::copy(m_pkt->data, m_pkt->data + m_pkt->size, out + kAdtsHeaderSize);
            result = len;
        }
        // Released also when the packet did not fit into out, so that m_pkt is empty for the next
        // call.
        av_packet_unref(m_pkt);
        return result;
    }

    // The free functions accept null and reset the pointers, so repeated calls do no harm.
    void Close() override
    {
        avcodec_free_context(&m_ctx);
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
        m_channels = 0;
    }

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_pkt = nullptr;
    int m_channels = 0;
    int m_srIndex = 0;
    int64_t m_nextPts = 0;
};

} // namespace

std::unique_ptr<IAacEncoder> CreateAacEncoder()
{
    return std::make_unique<FfmpegAacEncoder>();
}

} // namespace mp4lib

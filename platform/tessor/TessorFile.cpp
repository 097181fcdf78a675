#include "platform/tessor/TessorFile.h"

#include "adapters/common/PrivateFrame.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// ---------------------------------------------------------------- raw private stream

class PrivFileSource : public TessorFileSource
{
public:
    struct Entry {
        uint64_t offset;
        uint32_t header;
        uint32_t length;
        privframe::Frame info; // payload pointer unused
        int64_t videoIndex;
    };

    ~PrivFileSource() override
    {
        if (m_file) std::fclose(m_file);
    }

    bool Open(const std::string &path)
    {
        m_file = std::fopen(path.c_str(), "rb");
        if (!m_file) return false;
        privframe::Parser parser;
        std::vector<uint8_t> chunk(1 << 20);
        size_t r;
        int64_t video = 0;
        while ((r = std::fread(chunk.data(), 1, chunk.size(), m_file)) > 0) {
            parser.Feed(chunk.data(), r);
            privframe::Frame f;
            while (parser.Next(f)) {
                Entry e{parser.LastFrameOffset(), uint32_t(parser.LastHeaderSize()), f.length, f, -1};
                e.info.payload = nullptr;
                if (f.kind != privframe::KIND_AUDIO) {
                    e.videoIndex = video++;
                    if (f.kind == privframe::KIND_KEY) {
                        m_keys.push_back(e.videoIndex);
                        if (f.frameRate > 0) m_rate = f.frameRate;
                    }
                }
                m_entries.push_back(e);
            }
        }
        m_videoFrames = video;
        return !m_entries.empty();
    }

    bool Read(TessorUnit &u) override
    {
        if (m_next >= m_entries.size()) return false;
        const Entry &e = m_entries[m_next++];
        m_buf.resize(e.length);
        if (fseeko(m_file, off_t(e.offset + e.header), SEEK_SET) != 0 ||
            std::fread(m_buf.data(), 1, e.length, m_file) != e.length)
            return false;
        u = TessorUnit{};
        u.video = e.info.kind != privframe::KIND_AUDIO;
        u.key = e.info.kind == privframe::KIND_KEY;
        u.data = m_buf.data();
        u.size = e.length;
        u.width = e.info.width;
        u.height = e.info.height;
        u.frameRate = e.info.frameRate;
        u.packedTime = e.info.packedTime;
        u.codecHint = e.info.codec;
        u.audioEncoding = e.info.audioEncoding;
        u.audioBits = e.info.audioBits;
        u.videoIndex = e.videoIndex;
        return true;
    }

    int64_t VideoFrames() const override { return m_videoFrames; }

    bool SeekToKey(int64_t keyIndex) override
    {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].videoIndex == keyIndex) {
                m_next = i;
                return true;
            }
        }
        return false;
    }

    int64_t KeyAtOrBefore(int64_t index) const override
    {
        auto it = std::upper_bound(m_keys.begin(), m_keys.end(), index);
        return it == m_keys.begin() ? 0 : *(it - 1);
    }

    int FrameRate() const override { return m_rate; }

private:
    FILE *m_file = nullptr;
    std::vector<Entry> m_entries;
    std::vector<int64_t> m_keys;
    std::vector<uint8_t> m_buf;
    size_t m_next = 0;
    int64_t m_videoFrames = 0;
    int m_rate = 25;
};

// ---------------------------------------------------------------- container files

class AvFileSource : public TessorFileSource
{
public:
    ~AvFileSource() override
    {
        av_packet_free(&m_pkt);
        avformat_close_input(&m_fmt);
    }

    bool Open(const std::string &path)
    {
        if (avformat_open_input(&m_fmt, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(m_fmt, nullptr) < 0) return false;
        m_stream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_stream < 0) return false;
        AVStream *st = m_fmt->streams[m_stream];
        if (st->codecpar->codec_id != AV_CODEC_ID_H264 && st->codecpar->codec_id != AV_CODEC_ID_HEVC) return false;
        AVRational fr = av_guess_frame_rate(m_fmt, st, nullptr);
        if (fr.num > 0 && fr.den > 0) m_rate = std::max(1, int(av_q2d(fr) + 0.5));
        m_pkt = av_packet_alloc();
        // index of the video packets: timestamp and key flag
        while (av_read_frame(m_fmt, m_pkt) >= 0) {
            if (m_pkt->stream_index == m_stream) {
                int64_t ts = m_pkt->pts != AV_NOPTS_VALUE ? m_pkt->pts : m_pkt->dts;
                if (m_pkt->flags & AV_PKT_FLAG_KEY) m_keys.push_back(int64_t(m_ts.size()));
                m_ts.push_back(ts);
            }
            av_packet_unref(m_pkt);
        }
        if (m_ts.empty()) return false;
        return SeekToKey(0);
    }

    bool Read(TessorUnit &u) override
    {
        av_packet_unref(m_pkt);
        while (av_read_frame(m_fmt, m_pkt) >= 0) {
            if (m_pkt->stream_index == m_stream) {
                AVStream *st = m_fmt->streams[m_stream];
                u = TessorUnit{};
                u.video = true;
                u.key = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
                u.data = m_pkt->data;
                u.size = size_t(m_pkt->size);
                u.width = st->codecpar->width;
                u.height = st->codecpar->height;
                u.frameRate = m_rate;
                u.codecId = st->codecpar->codec_id;
                u.codecPar = st->codecpar;
                u.videoIndex = m_nextIndex++;
                return true;
            }
            av_packet_unref(m_pkt);
        }
        return false;
    }

    int64_t VideoFrames() const override { return int64_t(m_ts.size()); }

    bool SeekToKey(int64_t keyIndex) override
    {
        if (keyIndex < 0 || keyIndex >= int64_t(m_ts.size())) return false;
        int64_t ts = m_ts[size_t(keyIndex)];
        if (av_seek_frame(m_fmt, m_stream, ts == AV_NOPTS_VALUE ? 0 : ts, AVSEEK_FLAG_BACKWARD) < 0) {
            // a container without a seek index: read again from the start
            if (av_seek_frame(m_fmt, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) < 0) return false;
            m_nextIndex = 0;
            TessorUnit skip;
            while (m_nextIndex < keyIndex && Read(skip)) {
            }
            return true;
        }
        m_nextIndex = keyIndex;
        return true;
    }

    int64_t KeyAtOrBefore(int64_t index) const override
    {
        auto it = std::upper_bound(m_keys.begin(), m_keys.end(), index);
        return it == m_keys.begin() ? 0 : *(it - 1);
    }

    int FrameRate() const override { return m_rate; }

private:
    AVFormatContext *m_fmt = nullptr;
    AVPacket *m_pkt = nullptr;
    int m_stream = -1;
    int m_rate = 25;
    std::vector<int64_t> m_ts;
    std::vector<int64_t> m_keys;
    int64_t m_nextIndex = 0;
};

bool LooksPrivate(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t head[64 * 1024];
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n < 8) return false;
    if (std::memcmp(head, "RIFF", 4) == 0) return false; // AVI
    size_t at = privframe::FindStartCode(head, n);
    if (at >= n) return false;
    privframe::Frame fr;
    size_t hdr = 0;
    return privframe::Parser::ParseHeader(head + at, n - at, fr, hdr) && hdr > 0;
}

} // namespace

std::unique_ptr<TessorFileSource> TessorFileSource::Open(const std::string &path)
{
    if (LooksPrivate(path)) {
        auto s = std::make_unique<PrivFileSource>();
        if (s->Open(path)) return s;
        return nullptr;
    }
    auto s = std::make_unique<AvFileSource>();
    if (s->Open(path)) return s;
    return nullptr;
}

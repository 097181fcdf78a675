/*
 * Turns parsed H.264 and A-law frames into an AVI file through FFmpeg, using a stream parser
 * library that is loaded once for the process. Open creates the muxer context and the file;
 * WriteFrame adds the video stream at the first usable key frame and the audio stream at the first
 * sound after it, then hands packets to Submit. Packets wait in m_pending until EnsureHeader has
 * written the header, since the streams must be known by then. InputData is a second way in: it
 * cuts raw bytes with the converter's own parser and feeds WriteFrame. Close completes the file,
 * and Release frees the muxer's side.
 */
#include "adapters/convert/AVIConver.h"
#include "adapters/uniview/VideoProbe.h"

#include "platform/os/LibraryLoader.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <dlfcn.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

// ---------------------------------------------------------------- the parser library

namespace {

typedef void *(*PFN_Create)(int32_t, int32_t);
typedef void (*PFN_Destroy)(void *);
typedef int32_t (*PFN_Input)(void *, const uint8_t *, int32_t);
typedef int32_t (*PFN_Reset)(void *);
typedef ParserFrameInfo *(*PFN_Next)(void *);
typedef ParserFrameInfo *(*PFN_NextKey)(void *);
typedef int32_t (*PFN_Type)(void *);

// Entry points shared by all converters of the process; the mutex guards loading and the path.
// Once loaded is true it never goes back, and create, destroy, input and next are then non-null,
// which is why the converter calls them without a check.
struct ParserLib {
    std::mutex mutex;
    bool loaded = false;
    QString path;
    void *handle = nullptr;
    PFN_Create create = nullptr;
    PFN_Destroy destroy = nullptr;
    PFN_Input input = nullptr;
    PFN_Reset reset = nullptr;
    PFN_Next next = nullptr;
    PFN_NextKey nextKey = nullptr;
    PFN_Type type = nullptr;
};

ParserLib &Lib()
{
    static ParserLib *lib = new ParserLib;  // stays loaded for the life of the process
    return *lib;
}

// Asks dladdr which shared object holds this very function, so the path follows the adapter's
// place on disk. An adapter in /opt/app/adapters gives /opt/app/NorvSDK/libLumbrix.so once
// cleanPath has removed the "..". The result is empty when dladdr cannot tell.
QString DefaultParserPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&DefaultParserPath), &info) || !info.dli_fname)
        return QString();
    QString dir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::cleanPath(dir + QStringLiteral("/../NorvSDK/libLumbrix.so"));
}

// Runs in each constructor and returns at once when the library is already there. After a failure
// loaded stays false, so the next converter tries again, with the path that is set by then.
void LoadParserLib()
{
    ParserLib &lib = Lib();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (lib.loaded)
        return;
    if (lib.path.isEmpty())
        lib.path = DefaultParserPath();
    QString error;
    void *h = OsOpenLibrary(lib.path, &error);
    if (!h) {
        std::printf("CAVIConver: cannot load the stream parser %s: %s\n", qPrintable(lib.path),
                    qPrintable(error));
        std::fflush(stdout);
        return;
    }
    lib.handle = h;
    lib.create = reinterpret_cast<PFN_Create>(OsResolveExport(h, "STREAM_PARSER_Create"));
    lib.destroy = reinterpret_cast<PFN_Destroy>(OsResolveExport(h, "STREAM_PARSER_Destroy"));
    lib.input = reinterpret_cast<PFN_Input>(OsResolveExport(h, "STREAM_PARSER_InputData"));
    lib.reset = reinterpret_cast<PFN_Reset>(OsResolveExport(h, "STREAM_PARSER_Reset"));
    lib.next = reinterpret_cast<PFN_Next>(OsResolveExport(h, "STREAM_PARSER_GetNextFrame"));
    lib.nextKey = reinterpret_cast<PFN_NextKey>(OsResolveExport(h, "STREAM_PARSER_GetNextKeyFrame"));
    lib.type = reinterpret_cast<PFN_Type>(OsResolveExport(h, "STREAM_PARSER_GetStreamType"));
    // Only the four calls the converter makes must be there.
    lib.loaded = lib.create && lib.destroy && lib.input && lib.next;
}

}  // namespace

// Worked values: 0xD5 becomes 0x80 after the XOR, so segment 0, step 0 and a set sign bit give +8.
// 0x2A becomes 0x7F: t is 240, the segment 7, and (240 + 264) << 6 is 32256, returned as -32256.
// That is the largest magnitude, so the cast to 16 bits loses nothing.
int16_t ALawToLinear(uint8_t a)
{
    // A-law bytes travel with their even bits inverted; this puts them back before the fields are
    // cut out.
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int seg = (a & 0x70) >> 4;
    // The added 8 is half a step and puts the sample in the middle of its interval. Segments 0 and
    // 1 share one step size; from segment 2 on, each shift doubles it.
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return int16_t((a & 0x80) ? t : -t);
}

// A library that is already loaded stays in use, because LoadParserLib returns before it looks at
// the path.
void CAVIConver::SetParserLibraryPath(const QString &absolutePath)
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    Lib().path = absolutePath;
}

QString CAVIConver::ParserLibraryPath()
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    return Lib().path.isEmpty() ? DefaultParserPath() : Lib().path;
}

bool CAVIConver::ParserLibraryLoaded()
{
    std::lock_guard<std::mutex> lock(Lib().mutex);
    return Lib().loaded;
}

// ---------------------------------------------------------------- the converter

CAVIConver::CAVIConver()
{
    LoadParserLib();
}

// Closing twice is harmless to the members: after an earlier Close both m_ctx and m_parser are
// null, and nothing is left to free.
CAVIConver::~CAVIConver()
{
    Close();
}

// Drops the muxer's side without completing the file, so a trailer has to be written before this
// call. The parser is not touched; Close destroys it. Callers hold m_mutex.
void CAVIConver::Release()
{
    // av_packet_free nulls the loop's copy of the pointer and not the one in the queue, so the
    // queue must be cleared straight after.
    for (AVPacket *p : m_pending)
        av_packet_free(&p);
    m_pending.clear();
    if (m_ctx) {
        // The I/O context hangs on m_ctx and has to be closed while m_ctx still exists. The
        // streams belong to m_ctx too, hence the null pointers below.
        if (m_ctx->pb)
            avio_closep(&m_ctx->pb);
        avformat_free_context(m_ctx);
    }
    m_ctx = nullptr;
    m_video = m_audio = nullptr;
    m_headerWritten = false;
}

int32_t CAVIConver::Open(const char *pathUtf8, bool ownParser)
{
    // This comes before all else because Lib().create is called without a null check further down.
    if (!ParserLibraryLoaded())
        return CONVERT_DISK_FULL;  // -2: the parser library is not there
    if (!pathUtf8)
        return CONVERT_OPEN_FAILED;
    std::lock_guard<std::mutex> lock(m_mutex);
    QString path = QString::fromUtf8(pathUtf8);
    int slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at 0 means a file directly under the root, and -1 a bare name; neither has a folder
    // to create. A failed mkpath shows up as a failed avio_open.
    if (slash > 0) {
        QString folder = path.left(slash);
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }
    Release();
    m_state = 0;
    m_started = false;
    m_failed = false;
    m_videoCount = m_audioCount = 0;
    QByteArray native = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&m_ctx, nullptr, "avi", native.constData()) < 0 || !m_ctx)
        return CONVERT_OPEN_FAILED;
    if (avio_open(&m_ctx->pb, native.constData(), AVIO_FLAG_WRITE) < 0) {
        Release();
        return CONVERT_OPEN_FAILED;
    }
    if (ownParser) {
        m_parser = Lib().create(0, 0);
        if (!m_parser) {
            Release();
            return CONVERT_NO_PARSER;
        }
    }
    // Set last, so that each failure after the reset above leaves the state at 0 and WriteFrame
    // refuses frames.
    m_state = 1;
    return CONVERT_OK;
}

// Completes the file and frees everything. A short recording may still have its packets queued: 10
// frames at 25 a second without sound stay below the 50 that trigger the header, so
// EnsureHeader(true) writes header and queue here, ahead of the trailer.
int32_t CAVIConver::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = 2;
    int32_t result = CONVERT_OK;
    if (m_ctx) {
        if (m_video && !m_failed && EnsureHeader(true))
            av_write_trailer(m_ctx);
        // Looked at after EnsureHeader, which may have set m_failed just now.
        if (m_failed)
            result = CONVERT_WRITE_FAILED;
        Release();
    }
    if (m_parser) {
        Lib().destroy(m_parser);
        m_parser = nullptr;
    }
    return result;
}

// The header goes out once both streams are known: at the first audio frame, or when two
// seconds of video came without audio (the file then has no sound), or at close.
bool CAVIConver::EnsureHeader(bool force)
{
    if (m_headerWritten)
        return true;
    // At 25 frames a second 49 queued packets still wait and the 50th lets the header out.
    // WriteFrame sets m_audio before it submits the first sound packet, so that packet ends the
    // wait at once.
    if (!force && !m_audio && int64_t(m_pending.size()) < 2 * int64_t(m_frameRate))
        return false;
    // Without a header nothing can be written. The queue is freed and m_failed makes Submit free
    // and refuse whatever comes later.
    if (avformat_write_header(m_ctx, nullptr) < 0) {
        for (AVPacket *p : m_pending)
            av_packet_free(&p);
        m_pending.clear();
        m_failed = true;
        return false;
    }
    m_headerWritten = true;
    while (!m_pending.empty()) {
        AVPacket *p = m_pending.front();
        // Taken off the queue before the write, because WritePacket frees the packet.
        m_pending.pop_front();
        WritePacket(p);
    }
    return true;
}

// Takes over the packet on each path: it is freed, queued or handed to WritePacket, so the caller
// must not touch it afterwards.
int32_t CAVIConver::Submit(AVPacket *pkt)
{
    if (m_failed) {
        av_packet_free(&pkt);
        return CONVERT_WRITE_FAILED;
    }
    if (!m_headerWritten) {
        m_pending.push_back(pkt);
        EnsureHeader(false);
        // EnsureHeader also returns false while it is merely waiting, so m_failed and not its
        // result tells a real failure.
        return m_failed ? CONVERT_WRITE_FAILED : CONVERT_OK;
    }
    return WritePacket(pkt);
}

// Packets carry times in their own time base until the muxer has fixed the stream's.
int32_t CAVIConver::WritePacket(AVPacket *pkt)
{
    AVStream *st = m_ctx->streams[pkt->stream_index];
    // The muxer may replace a stream's time base when it writes the header. With a stream base of
    // 1/50, a pts of 50 in 1/25 would become 100, the same two seconds.
    av_packet_rescale_ts(pkt, pkt->time_base, st->time_base);
    int r = av_interleaved_write_frame(m_ctx, pkt);
    // av_interleaved_write_frame takes over the packet's data and leaves it blank; the packet
    // structure itself is still freed here.
    av_packet_free(&pkt);
    return r < 0 ? CONVERT_DISK_FULL : CONVERT_OK;
}

int32_t CAVIConver::WriteFrame(const uint8_t *, int32_t, int32_t width, int32_t height, int32_t frameRate,
                               const ParserFrameInfo *frame)
{
    if (m_state == 2) {
        Close();
        return CONVERT_NOT_OPEN;
    }
    if (m_state == 0 || !m_ctx || !frame || !frame->payload || frame->payloadLength <= 0)
        return CONVERT_NOT_OPEN;
    if (m_failed)
        return CONVERT_WRITE_FAILED;
    if (frame->frameKind == LUMBRIX_FRAME_VIDEO) {
        bool key = frame->videoType == LUMBRIX_VIDEO_KEY;
        // A decoder cannot begin on a frame that refers to earlier ones, so video before the first
        // key frame is refused.
        if (!m_started && !key)
            return CONVERT_NOT_OPEN;
        // The video stream takes its size from its first key frame: one without a usable size
        // would make a file no muxer can write, so the recording waits for a key frame with one.
        if (!m_video && (width <= 0 || height <= 0))
            return CONVERT_NOT_OPEN;
        // The header's size is the device's word; the stream's own parameter set is the
        // picture's, and the file gets the size the decoder will meet. A key frame without
        // one leaves only the header's word (hostile or plain wrong): the recording waits for
        // a key frame that carries its parameter set.
        int probedWidth = 0, probedHeight = 0, probedRate = 0;
        if (!m_video && (ProbeVideoStream(reinterpret_cast<const char *>(frame->payload), frame->payloadLength,
                                          &probedWidth, &probedHeight, &probedRate) != 0 ||
                         probedWidth <= 0 || probedHeight <= 0))
            return CONVERT_NOT_OPEN;
        m_started = true;
        if (!m_video) {
            if (m_headerWritten)
                return CONVERT_NOT_OPEN;
            width = probedWidth;
            height = probedHeight;
            // The rate serves as the denominator of the time base, so 0 or less is replaced. It
            // stays fixed for the file; rates of later frames are not used.
            m_frameRate = frameRate > 0 ? frameRate : 25;
            m_video = avformat_new_stream(m_ctx, nullptr);
            if (!m_video)
                return CONVERT_NOT_OPEN;
            AVCodecParameters *par = m_video->codecpar;
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = AV_CODEC_ID_H264;
            par->codec_tag = MKTAG('h', '2', '6', '4');
            par->width = width;
            par->height = height;
            m_video->time_base = AVRational{1, m_frameRate};
            m_video->avg_frame_rate = AVRational{m_frameRate, 1};
            m_video->r_frame_rate = AVRational{m_frameRate, 1};
        }
        AVPacket *pkt = av_packet_alloc();
        // av_packet_free accepts a null packet, so both failures can share one way out.
        if (!pkt || av_new_packet(pkt, frame->payloadLength) < 0) {
            av_packet_free(&pkt);
            return CONVERT_NOT_OPEN;
        }
        memcpy(pkt->data, frame->payload, size_t(frame->payloadLength));
        pkt->stream_index = m_video->index;
        // Time is counted in frames and not taken from the device's clock: frame 50 at 25 a second
        // lies at 2 s. Equal pts and dts mean that frames are shown in the order they arrive.
        pkt->pts = pkt->dts = m_videoCount++;
        pkt->duration = 1;
        pkt->time_base = AVRational{1, m_frameRate};
        if (key)
            pkt->flags |= AV_PKT_FLAG_KEY;
        return Submit(pkt);
    }
    if (frame->frameKind == LUMBRIX_FRAME_AUDIO) {
        // Sound that comes before the first usable key frame is refused, so the file never begins
        // with sound alone.
        if (!m_started)
            return CONVERT_NOT_OPEN;
        int rate = frame->sampleRate > 0 ? frame->sampleRate : 8000;
        if (!m_audio) {
            if (m_headerWritten)
                return CONVERT_NOT_OPEN;  // the file went out without sound
            m_audio = avformat_new_stream(m_ctx, nullptr);
            if (!m_audio)
                return CONVERT_NOT_OPEN;
            AVCodecParameters *par = m_audio->codecpar;
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->codec_id = AV_CODEC_ID_PCM_S16LE;
            par->sample_rate = rate;
            av_channel_layout_default(&par->ch_layout, 1);
            par->bits_per_coded_sample = 16;
            par->block_align = 2;
            par->bit_rate = int64_t(rate) * 16;
            m_audio->time_base = AVRational{1, rate};
        }
        int n = frame->payloadLength;
        m_pcm.resize(size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            int16_t s = ALawToLinear(frame->payload[i]);
            // The codec chosen above wants the low byte first, whatever the machine's own order:
            // -8 is 0xFFF8 and goes out as F8 FF.
            m_pcm[size_t(i) * 2] = uint8_t(s & 0xFF);
            m_pcm[size_t(i) * 2 + 1] = uint8_t((uint16_t(s) >> 8) & 0xFF);
        }
        AVPacket *pkt = av_packet_alloc();
        if (!pkt || av_new_packet(pkt, n * 2) < 0) {
            av_packet_free(&pkt);
            return CONVERT_NOT_OPEN;
        }
        memcpy(pkt->data, m_pcm.data(), m_pcm.size());
        pkt->stream_index = m_audio->index;
        // Audio time counts samples, and one A-law byte is one sample: a payload of 160 bytes at
        // 8000 Hz lasts 20 ms and moves the next packet to 160.
        pkt->pts = pkt->dts = m_audioCount;
        pkt->duration = n;
        pkt->time_base = AVRational{1, rate};
        m_audioCount += n;
        pkt->flags |= AV_PKT_FLAG_KEY;
        return Submit(pkt);
    }
    return CONVERT_OK;
}

// Needs a parser from Open(path, true). All frames the parser can complete are written at once,
// and the result is that of the last one. *written is either the whole length or 0, never a part.
int32_t CAVIConver::InputData(const uint8_t *data, int32_t length, int32_t *written)
{
    if (written)
        *written = 0;
    if (!m_parser || !data || length < 0)
        return CONVERT_NOT_OPEN;
    if (Lib().input(m_parser, data, length) != 0)
        return CONVERT_NOT_OPEN;
    int32_t result = CONVERT_OK;
    while (ParserFrameInfo *f = Lib().next(m_parser)) {
        bool video = f->frameKind == LUMBRIX_FRAME_VIDEO &&
                     (f->videoType == LUMBRIX_VIDEO_KEY || f->videoType == LUMBRIX_VIDEO_OTHER);
        if (video || f->frameKind == LUMBRIX_FRAME_AUDIO)
            result = WriteFrame(nullptr, 0, f->width, f->height, f->frameRate, f);
    }
    if (result == CONVERT_OK && written)
        *written = length;
    return result;
}

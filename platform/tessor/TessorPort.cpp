#include "platform/tessor/TessorPort.h"

#include "adapters/common/EsFrames.h"
#include "platform/tessor/TessorAudio.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <sched.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

uint64_t ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Bytes the decode thread takes from the source buffer at a time.
constexpr size_t kBatchBytes = 256 * 1024;
// A live port this far behind the newest block skips pictures up to the next key frame. It is
// under a second so that a picture decoded just before the limit, then converted and painted on
// a starved machine, is still shown less than a second after its block came in.
constexpr int64_t kLiveLagUs = 700000;
// A live port whose window has not shown its previous picture waits for it this long at most
// for a picture after it, then skips to the next key frame.
constexpr int64_t kBehindLagUs = 250000;

// Pictures decoded at the same time across all ports: twice as many as the process may use
// cores. Each port keeps its own decode thread, but past this many the others wait for a turn
// instead of all competing for the cores (and with the GUI thread and the X server). One turn
// per core was too few on a busy machine: a decoder holding its turn is preempted by another
// program's time slice (as long as a decoding or longer), and that core's turn stood idle
// meanwhile, so the ports fell behind and skipped to key frames on cores that had time left.
constexpr int kTurnsPerCore = 2;

int CoresOfProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

class DecodeGate
{
public:
    static DecodeGate &Instance()
    {
        // never destroyed: a port's thread may still wait here while the process exits
        static DecodeGate *gate = new DecodeGate;
        return *gate;
    }
    // Held while one picture is decoded; false (nothing held) when the port stopped first.
    // While the thread waits for its turn, `putHeld` puts the pictures held back for its windows
    // whose interval has ended and gives the time the next one is due (0: none is held).
    class Turn
    {
    public:
        Turn(const std::atomic<bool> &stop, const std::function<int64_t()> &putHeld)
            : m_in(Instance().Enter(stop, putHeld))
        {
        }
        ~Turn()
        {
            if (m_in) Instance().Leave();
        }
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        explicit operator bool() const { return m_in; }

    private:
        bool m_in;
    };
    // a stopping port: its waiting thread looks at its stop flag
    void WakeAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Waiter *w : m_queue) w->cv.notify_one();
    }

private:
    struct Waiter {
        std::condition_variable cv;
    };
    DecodeGate() : m_slots(kTurnsPerCore * CoresOfProcess()) {}
    bool Enter(const std::atomic<bool> &stop, const std::function<int64_t()> &putHeld)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A free turn is taken at once, even past waiting threads: handing it to the next in
        // line would leave it idle until that thread is scheduled, and on a loaded machine
        // that wait costs more than the decoding. Waiting threads still take turns in order.
        if (m_busy < m_slots) {
            ++m_busy;
            return true;
        }
        Waiter me;
        m_queue.push_back(&me);
        auto mine = [&] { return stop.load() || (m_busy < m_slots && m_queue.front() == &me); };
        while (!mine()) {
            // A picture held back for the port's window is put when its interval ends, not left
            // to be replaced by the next one while this thread waits (its place in line is kept).
            int64_t heldUs = 0;
            if (putHeld) {
                lock.unlock();
                heldUs = putHeld();
                lock.lock();
                if (mine()) break;
            }
            if (heldUs)
                me.cv.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(heldUs - NowUs(), 0)));
            else
                me.cv.wait(lock);
        }
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &me));
        const bool stopped = stop.load();
        if (!stopped) ++m_busy;
        WakeFront(); // the next in line, if a turn is still free (or this one gave it up)
        return !stopped;
    }
    void Leave()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_busy;
        WakeFront();
    }
    void WakeFront()
    {
        if (!m_queue.empty() && m_busy < m_slots) m_queue.front()->cv.notify_one();
    }

    std::mutex m_mutex;
    const int m_slots;
    int m_busy = 0;
    std::deque<Waiter *> m_queue;
};

namespace {

AVCodecID CodecOfPayload(const uint8_t *d, size_t n, int hint)
{
    switch (privframe::GuessCodec(d, n)) {
    case privframe::EsCodec::H264: return AV_CODEC_ID_H264;
    case privframe::EsCodec::H265: return AV_CODEC_ID_HEVC;
    default: break;
    }
    if (hint == privframe::VCODEC_H265) return AV_CODEC_ID_HEVC;
    if (hint == privframe::VCODEC_H264 || hint == privframe::VCODEC_ALT_H264) return AV_CODEC_ID_H264;
    return AV_CODEC_ID_NONE;
}

// True when no other picture refers to this one (H.264 nal_ref_idc 0; H.265 sub-layer
// non-reference slices): it can be left undecoded without harming the pictures after it. Judged
// by the first slice of the picture; anything else (parameter sets, unknown codecs) is kept.
bool IsDisposablePicture(const uint8_t *d, size_t n, int codec)
{
    if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC) return false;
    for (size_t i = 0; i + 3 < n; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
        const uint8_t h = d[i + 3];
        if (codec == AV_CODEC_ID_H264) {
            const int type = h & 0x1f;
            if (type == 5) return false;                   // an IDR slice
            if (type == 1) return ((h >> 5) & 3) == 0;     // a slice: disposable when no reference
        } else {
            const int type = (h >> 1) & 0x3f;
            if (type < 16) return type % 2 == 0;               // TRAIL_N, TSA_N, STSA_N, RADL_N, RASL_N, RSV_VCL_N*
            if (type < 32) return false;                       // key pictures and reserved slices
        }
        i += 3;
    }
    return false;
}

// Writes a 24-bit BMP of an RGB888 picture.
bool WriteBmp(const std::string &path, const uint8_t *rgb, int w, int h, int stride)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const int row = (w * 3 + 3) & ~3;
    const uint32_t dataSize = uint32_t(row) * uint32_t(h);
    uint8_t hdr[54] = {'B', 'M'};
    auto put32 = [&](int off, uint32_t v) { privframe::PutLE32(hdr + off, v); };
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    hdr[26] = 1;
    hdr[28] = 24;
    put32(34, dataSize);
    bool ok = std::fwrite(hdr, 1, sizeof hdr, f) == sizeof hdr;
    std::vector<uint8_t> line(size_t(row), 0);
    for (int y = h - 1; ok && y >= 0; --y) {
        const uint8_t *src = rgb + size_t(y) * size_t(stride);
        for (int x = 0; x < w; ++x) { // BMP rows are blue, green, red
            line[size_t(x) * 3] = src[x * 3 + 2];
            line[size_t(x) * 3 + 1] = src[x * 3 + 1];
            line[size_t(x) * 3 + 2] = src[x * 3];
        }
        ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool WriteJpeg(const std::string &path, const AVFrame *src)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return false;
    AVCodecContext *c = avcodec_alloc_context3(codec);
    AVFrame *yuv = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    SwsContext *sws = nullptr;
    bool ok = false;
    do {
        c->width = src->width;
        c->height = src->height;
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        c->time_base = AVRational{1, 25};
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
        if (avcodec_open2(c, codec, nullptr) < 0) break;
        yuv->format = AV_PIX_FMT_YUVJ420P;
        yuv->width = src->width;
        yuv->height = src->height;
        if (av_frame_get_buffer(yuv, 0) < 0) break;
        sws = sws_getContext(src->width, src->height, AVPixelFormat(src->format), src->width, src->height,
                             AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) break;
        sws_scale(sws, src->data, src->linesize, 0, src->height, yuv->data, yuv->linesize);
        yuv->quality = c->global_quality;
        if (avcodec_send_frame(c, yuv) < 0 || avcodec_receive_packet(c, pkt) < 0) break;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) break;
        ok = std::fwrite(pkt->data, 1, size_t(pkt->size), f) == size_t(pkt->size);
        ok = (std::fclose(f) == 0) && ok;
    } while (false);
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&yuv);
    avcodec_free_context(&c);
    return ok;
}

} // namespace

TessorPort::TessorPort(int32_t port) : m_port(port)
{
    m_pkt = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_aframe = av_frame_alloc();
}

TessorPort::~TessorPort()
{
    Stop();
    StopRecord();
    FreeDecoders();
    av_packet_free(&m_pkt);
    av_frame_free(&m_frame);
    av_frame_free(&m_aframe);
    std::lock_guard<std::mutex> lock(m_frameMutex);
    av_frame_free(&m_last);
}

bool TessorPort::OpenStream(int32_t bufferSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_isFile = false;
    m_open = true;
    m_capacity = size_t(bufferSize > 0 ? bufferSize : 1 << 20);
    m_input.clear();
    m_inputBytes = 0;
    return true;
}

bool TessorPort::OpenFile(const std::string &path)
{
    auto src = TessorFileSource::Open(path);
    if (!src) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isFile = true;
        m_open = true;
        m_file = std::move(src);
        m_filePath = path;
        m_frameRate = m_file->FrameRate();
        m_videoFrames = m_file->VideoFrames();
        m_mode = PLAYAPI_STREAM_FILE;
        m_endReported = false;
        m_curIndex = -1;
    }
    // the index is complete once the file is open
    std::lock_guard<std::recursive_mutex> cb(m_cbMutex);
    if (m_fileRefCb) m_fileRefCb(m_port, m_fileRefUser);
    return true;
}

bool TessorPort::SetStreamMode(int32_t mode)
{
    if (mode != PLAYAPI_STREAM_REALTIME && mode != PLAYAPI_STREAM_FILE) return false;
    m_mode = mode;
    return true;
}

bool TessorPort::InputData(const uint8_t *data, int32_t size)
{
    if (!data || size <= 0) return false;
    {
        std::lock_guard<std::mutex> rec(m_recMutex);
        if (m_rec && m_recFormat == TESSOR_REC_RAW) std::fwrite(data, 1, size_t(size), m_rec);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_isFile) return false;
    // A full source buffer refuses the block; the caller may feed it again later. A live
    // caller does not, so the refusal is counted and the port resumes at the next key frame.
    if (m_inputBytes + m_parserBuffered.load() + size_t(size) > m_capacity) {
        if (m_mode.load() == PLAYAPI_STREAM_REALTIME) {
            m_refusedBlocks.fetch_add(1);
            m_inputLost = true;
        }
        return false;
    }
    m_input.push_back(Block{std::vector<uint8_t>(data, data + size), NowUs()});
    m_newestUs = m_input.back().arrivalUs;
    m_inputBytes += size_t(size);
    m_cv.notify_one();
    return true;
}

bool TessorPort::Play(uint32_t window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || (m_isFile && !m_file)) return false;
    m_window = window;
    if (window != 0) {
        if (!m_surface) m_surface = std::make_shared<TessorSurface>(window);
        m_surface->SetWindow(window);
        std::lock_guard<std::recursive_mutex> cb(m_cbMutex);
        m_surface->SetDraw(m_drawCb, m_drawUser, m_port);
        m_surface->SetPaintedHook(m_paintedHook, m_paintedUser);
        m_surface->SetOverlay(m_overlay);
    }
    m_paused = false;
    if (m_running) return true;
    m_stop = false;
    m_stopFlag = false;
    m_running = true;
    m_dueUs = 0;
    // the thread keeps its port alive: a callback may close the port from this thread
    m_thread = std::thread([self = shared_from_this()] { self->Run(); });
    m_threadId = m_thread.get_id();
    return true;
}

void TessorPort::JoinThread()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running) return;
        m_stop = true;
        m_stopFlag = true;
        m_cv.notify_all();
        t = std::move(m_thread);
    }
    DecodeGate::Instance().WakeAll(); // a thread waiting for its turn to decode sees the stop
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach(); // a callback stopping its own port: the loop ends when it returns
        else
            t.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
}

bool TessorPort::Stop()
{
    JoinThread();
    std::shared_ptr<TessorSurface> s;
    std::vector<std::shared_ptr<TessorSurface>> mirrors;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        s = m_surface;
        m_surface.reset();
        mirrors.swap(m_mirrors);
        m_mirrorWindows.clear();
    }
    if (s) s->Deactivate(); // after this no draw callback of the port runs
    for (const auto &m : mirrors) m->Deactivate();
    return true;
}

void TessorPort::DropMirrorLocked(uint32_t window)
{
    for (size_t i = 0; i < m_mirrorWindows.size(); ++i) {
        if (m_mirrorWindows[i] != window) continue;
        m_mirrors[i]->Deactivate();
        m_mirrors.erase(m_mirrors.begin() + long(i));
        m_mirrorWindows.erase(m_mirrorWindows.begin() + long(i));
        return;
    }
}

bool TessorPort::ChangeWindow(uint32_t window)
{
    std::shared_ptr<TessorSurface> gone;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The window the picture moves into no longer needs a copy of it.
    DropMirrorLocked(window);
    m_window = window;
    if (window == 0) {
        gone = std::move(m_surface);
        lock.unlock();
        // not under m_mutex: it waits for a painted hook under way, which may ask the port
        if (gone) gone->Deactivate();
        return true;
    }
    if (!m_surface) {
        m_surface = std::make_shared<TessorSurface>(window);
        std::lock_guard<std::recursive_mutex> cb(m_cbMutex);
        m_surface->SetDraw(m_drawCb, m_drawUser, m_port);
        m_surface->SetPaintedHook(m_paintedHook, m_paintedUser);
        m_surface->SetOverlay(m_overlay);
    }
    m_surface->SetWindow(window);
    m_refresh = true;
    m_cv.notify_all();
    return true;
}

bool TessorPort::Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = pause;
    m_steps = 0;
    m_dueUs = 0;
    m_cv.notify_all();
    return true;
}

bool TessorPort::Fast()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_speed >= 4) return false;
    ++m_speed;
    m_dueUs = 0;
    return true;
}

bool TessorPort::Slow()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_speed <= -4) return false;
    --m_speed;
    m_dueUs = 0;
    return true;
}

bool TessorPort::StepForward()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = true;
    ++m_steps;
    m_cv.notify_all();
    return true;
}

bool TessorPort::StepBack()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isFile) return false;
    m_paused = true;
    m_stepBack = true;
    m_cv.notify_all();
    return true;
}

float TessorPort::PlayPos() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int64_t n = m_videoFrames.load();
    if (!m_isFile || n <= 0 || m_curIndex < 0) return 0.0f;
    if (m_endReported) return 1.0f;
    return float(double(m_curIndex + 1) / double(n));
}

bool TessorPort::SetPlayPos(float pos)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isFile || !(pos >= 0.0f) || pos > 1.0f) return false;
    m_seek = pos;
    m_endReported = false;
    m_cv.notify_all();
    return true;
}

bool TessorPort::SetDisplayCallBack(fDisplayCallBack cb, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_cbMutex);
    m_displayCb = cb;
    m_displayUser = user;
    return true;
}

bool TessorPort::SetFileEndCallBack(fFileEndCallBack cb, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_cbMutex);
    m_fileEndCb = cb;
    m_fileEndUser = user;
    return true;
}

bool TessorPort::SetFileRefCallBack(fFileRefCallBack cb, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_cbMutex);
    m_fileRefCb = cb;
    m_fileRefUser = user;
    return true;
}

bool TessorPort::SetDrawCallBack(fDrawCallBack cb, void *user)
{
    std::shared_ptr<TessorSurface> s;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        s = m_surface;
        std::lock_guard<std::recursive_mutex> cbl(m_cbMutex);
        m_drawCb = cb;
        m_drawUser = user;
    }
    if (s) s->SetDraw(cb, user, m_port);
    return true;
}

void TessorPort::SetDecodeHook(TessorDecodeHook hook, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_cbMutex);
    m_decodeHook = hook;
    m_decodeHookUser = user;
}

void TessorPort::SetPaintedHook(TessorPaintedHook hook, void *user)
{
    std::shared_ptr<TessorSurface> s;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        s = m_surface;
        std::lock_guard<std::recursive_mutex> cbl(m_cbMutex);
        m_paintedHook = hook;
        m_paintedUser = user;
    }
    if (s) s->SetPaintedHook(hook, user);
}

void TessorPort::LiveStats(TessorLiveStats *s) const
{
    s->skippedPictures = m_skippedPictures.load();
    s->refusedBlocks = m_refusedBlocks.load();
    s->pictureBuffers = 0;
    s->conversions = s->copiedConversions = s->converterBuilds = 0;
    s->lastPutStartUs = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_surface) {
        s->lastPutStartUs = m_surface->LastPutStartUs();
        s->pictureBuffers = m_surface->Buffers();
        s->conversions = m_surface->Conversions();
        s->copiedConversions = m_surface->CopiedConversions();
        s->converterBuilds = m_surface->ConverterBuilds();
    }
}

bool TessorPort::SetOverlay(const PLAYAPI_RECT &rect)
{
    std::shared_ptr<TessorSurface> s;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        s = m_surface;
        m_overlay = rect;
    }
    if (s) s->SetOverlay(rect);
    return true;
}

bool TessorPort::SetDisplayRegion(int32_t region, const PLAYAPI_RECT *rect, uint32_t window, bool enable)
{
    if (region < 0) return false;
    if (region != 0) {
        // A further window showing the same pictures, whole and without the port's overlay.
        if (window == 0) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!enable) {
            DropMirrorLocked(window);
            return true;
        }
        if (window == m_window) return true;
        for (uint32_t w : m_mirrorWindows)
            if (w == window) return true;
        m_mirrors.push_back(std::make_shared<TessorSurface>(window));
        m_mirrorWindows.push_back(window);
        m_refresh = true;
        m_cv.notify_all();
        return true;
    }
    std::lock_guard<std::mutex> lock(m_viewMutex);
    if (!enable || !rect || rect->left >= rect->right || rect->top >= rect->bottom) {
        m_cropOn = false;
        return true;
    }
    m_crop = *rect;
    m_cropOn = true;
    return true;
}

bool TessorPort::CatchPic(const std::string &path, int32_t format)
{
    AVFrame *copy = av_frame_alloc();
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        if (!m_last || av_frame_ref(copy, m_last) < 0) {
            av_frame_free(&copy);
            return false;
        }
    }
    bool ok = false;
    if (format == PLAYAPI_PIC_BMP) {
        const int w = copy->width, h = copy->height;
        std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
        SwsContext *sws = sws_getContext(w, h, AVPixelFormat(copy->format), w, h, AV_PIX_FMT_RGB24, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
        if (sws) {
            uint8_t *dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {w * 3, 0, 0, 0};
            sws_scale(sws, copy->data, copy->linesize, 0, h, dst, dstStride);
            sws_freeContext(sws);
            ok = WriteBmp(path, rgb.data(), w, h, w * 3);
        }
    } else {
        ok = WriteJpeg(path, copy);
    }
    av_frame_free(&copy);
    return ok;
}

bool TessorPort::StartRecord(const std::string &path, int32_t format)
{
    if (format != TESSOR_REC_RAW && format != TESSOR_REC_ES && format != TESSOR_REC_AVI) return false;
    StopRecord();
    std::lock_guard<std::mutex> lock(m_recMutex);
    m_recFormat = format;
    m_recPath = path;
    if (format == TESSOR_REC_AVI) {
        // the muxer opens with the first key frame, when the picture size is known
        if (avformat_alloc_output_context2(&m_avi, nullptr, "avi", path.c_str()) < 0 || !m_avi) return false;
        if (avio_open(&m_avi->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
            avformat_free_context(m_avi);
            m_avi = nullptr;
            return false;
        }
        m_aviFrames = 0;
        m_aviWaitKey = true;
        return true;
    }
    m_rec = std::fopen(path.c_str(), "wb");
    return m_rec != nullptr;
}

void TessorPort::CloseAvi()
{
    if (!m_avi) return;
    if (!m_aviWaitKey) av_write_trailer(m_avi);
    avio_closep(&m_avi->pb);
    avformat_free_context(m_avi);
    m_avi = nullptr;
}

bool TessorPort::StopRecord()
{
    std::lock_guard<std::mutex> lock(m_recMutex);
    bool had = m_rec || m_avi;
    if (m_rec) std::fclose(m_rec);
    m_rec = nullptr;
    CloseAvi();
    return had;
}

void TessorPort::RecordFrame(const privframe::Frame &f)
{
    std::lock_guard<std::mutex> lock(m_recMutex);
    if (f.kind == privframe::KIND_AUDIO) return;
    if (m_rec && m_recFormat == TESSOR_REC_ES) {
        std::fwrite(f.payload, 1, f.length, m_rec);
        return;
    }
    if (!m_avi) return;
    if (m_aviWaitKey) {
        if (f.kind != privframe::KIND_KEY || f.width <= 0 || f.height <= 0) return;
        AVStream *st = avformat_new_stream(m_avi, nullptr);
        if (!st) return;
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = CodecOfPayload(f.payload, f.length, f.codec);
        st->codecpar->codec_tag = st->codecpar->codec_id == AV_CODEC_ID_HEVC ? MKTAG('H', 'E', 'V', 'C')
                                                                              : MKTAG('H', '2', '6', '4');
        st->codecpar->width = f.width;
        st->codecpar->height = f.height;
        st->time_base = AVRational{1, f.frameRate > 0 ? f.frameRate : 25};
        if (avformat_write_header(m_avi, nullptr) < 0) {
            CloseAvi();
            return;
        }
        m_aviWaitKey = false;
    }
    AVPacket *pkt = av_packet_alloc();
    if (av_new_packet(pkt, int(f.length)) == 0) {
        std::memcpy(pkt->data, f.payload, f.length);
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = m_aviFrames++;
        pkt->duration = 1;
        if (f.kind == privframe::KIND_KEY) pkt->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(pkt, AVRational{1, f.frameRate > 0 ? f.frameRate : m_frameRate},
                             m_avi->streams[0]->time_base);
        av_write_frame(m_avi, pkt);
    }
    av_packet_free(&pkt);
}

bool TessorPort::SetColor(int32_t region, int32_t b, int32_t c, int32_t s, int32_t h)
{
    (void)region;
    auto ok = [](int32_t v) { return v >= 0 && v <= 128; };
    if (!ok(b) || !ok(c) || !ok(s) || !ok(h)) return false;
    std::lock_guard<std::mutex> lock(m_viewMutex);
    m_color[0] = b;
    m_color[1] = c;
    m_color[2] = s;
    m_color[3] = h;
    return true;
}

bool TessorPort::GetColor(int32_t region, int32_t *b, int32_t *c, int32_t *s, int32_t *h) const
{
    (void)region;
    if (!b || !c || !s || !h) return false;
    std::lock_guard<std::mutex> lock(m_viewMutex);
    *b = m_color[0];
    *c = m_color[1];
    *s = m_color[2];
    *h = m_color[3];
    return true;
}

int32_t TessorPort::SourceRemain() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int32_t(m_inputBytes + m_parserBuffered.load());
}

int32_t TessorPort::BufferValue(int32_t kind) const
{
    switch (kind) {
    case TESSOR_BUF_SOURCE: return SourceRemain();
    case TESSOR_BUF_DISPLAY: {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_surface && m_surface->HasPendingPicture() ? 1 : 0;
    }
    case TESSOR_BUF_VIDEO:
    case TESSOR_BUF_AUDIO: return 0; // decoders hold no queue of their own (no B-frame delay kept)
    default: return -1;
    }
}

bool TessorPort::ResetBuffer(int32_t kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (kind) {
    case TESSOR_BUF_SOURCE:
        m_input.clear();
        m_inputBytes = 0;
        m_resetSource = true;
        break;
    case TESSOR_BUF_VIDEO: m_flushVideo = true; break;
    case TESSOR_BUF_AUDIO: m_flushAudio = true; break;
    case TESSOR_BUF_DISPLAY:
        if (m_surface) m_surface->ClearPicture();
        break;
    default: return false;
    }
    m_cv.notify_all();
    return true;
}

bool TessorPort::Refresh()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refresh = true;
    m_cv.notify_all();
    return true;
}

bool TessorPort::PictureSize(int32_t *w, int32_t *h) const
{
    if (!w || !h) return false;
    int pw = m_width.load(), ph = m_height.load();
    if (pw <= 0 || ph <= 0) return false;
    *w = pw;
    *h = ph;
    return true;
}

void TessorPort::Stats(TessorStats *s) const
{
    s->decoded = m_decoded.load();
    s->decodeErrors = m_decodeErrors.load();
    s->notShown = 0;
    s->decodeThreadCpuNs = m_threadCpuNs.load();
    s->audioBlocks = m_audioBlocks.load();
    s->skippedBytes = 0;
    s->handedToWindow = s->painted = s->dropped = 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    s->skippedBytes = m_parser.SkippedBytes();
    if (m_surface) {
        s->handedToWindow = m_surface->Handed();
        s->painted = m_surface->Painted();
        s->dropped = m_surface->Dropped();
        s->notShown = m_surface->Replaced();
    }
}

// ---------------------------------------------------------------- decode thread

void TessorPort::Run()
{
    if (m_isFile)
        RunFile();
    else
        RunStream();
}

void TessorPort::RunStream()
{
    std::vector<Block> work;
    for (;;) {
        bool resetSource, flushV, flushA, refresh, lost;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // every change of these is notified under m_mutex: no timed wake-ups (four a picture
            // at 25 pictures a second, for every port)
            WaitPuttingHeld(lock, [&] {
                return m_stop || !m_input.empty() || m_resetSource || m_flushVideo || m_flushAudio || m_refresh;
            });
            if (m_stop) break;
            resetSource = m_resetSource;
            flushV = m_flushVideo;
            flushA = m_flushAudio;
            refresh = m_refresh;
            lost = m_inputLost;
            m_resetSource = m_flushVideo = m_flushAudio = m_refresh = m_inputLost = false;
            // a bounded batch, the blocks moved out as they are: the backlog stays in the source buffer
            work.clear();
            size_t taken = 0;
            while (!m_input.empty() && taken < kBatchBytes) {
                taken += m_input.front().data.size();
                m_inputBytes -= m_input.front().data.size();
                work.push_back(std::move(m_input.front()));
                m_input.pop_front();
            }
            if (resetSource) {
                m_parser.Reset();
                m_parserBuffered = 0;
            }
        }
        if (lost) m_skipToKey = true; // the stream has a gap: what follows needs a key frame
        if (flushV || flushA) FlushDecoders(flushV, flushA);
        if (refresh) {
            AVFrame *last = nullptr;
            {
                std::lock_guard<std::mutex> l(m_frameMutex);
                if (m_last) last = av_frame_clone(m_last);
            }
            if (last) PostPicture(last);
            av_frame_free(&last);
        }
        for (Block &b : work) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop) break;
                m_parser.Feed(b.data.data(), b.data.size());
            }
            b.data.clear();
            b.data.shrink_to_fit();
            privframe::Frame f;
            for (;;) {
                bool nearFull;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_stop) break;
                    if (!m_parser.Next(f)) {
                        // A frame larger than the whole source buffer can never complete: its
                        // length field is corrupt. Waiting for it would fill the buffer and
                        // refuse every later block, so resynchronise at the next frame header.
                        if (m_parser.PendingFrameSize() <= m_capacity) break;
                        m_parser.DropPendingFrame();
                        continue;
                    }
                    nearFull = (m_inputBytes + m_parser.Buffered()) * 4 > m_capacity * 3;
                }
                // working through a backlog: a held picture whose interval ended is put before the
                // next one can replace it
                PutDueHeld();
                // the payload stays valid: only this thread feeds or resets the parser
                HandleFrame(f, m_mode.load() == PLAYAPI_STREAM_FILE, b.arrivalUs, nearFull);
            }
            m_parserBuffered = m_parser.Buffered();
        }
    }
}

std::shared_ptr<TessorSurface> TessorPort::FollowedSurface()
{
    // A hidden window never paints: followed, it would hold every window it shares the port's
    // decoding with to key frames. A further window not found yet (it is looked for at its first
    // picture) may be shown, and is not waited for: it is followed until it is known.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_surface && m_surface->Shown()) return m_surface;
    for (const auto &m : m_mirrors)
        if (m->Shown()) return m;
    for (const auto &m : m_mirrors)
        if (!m->Bound()) return m;
    return m_surface;
}

bool TessorPort::FollowWindow(const privframe::Frame &f, bool key, int64_t arrivalUs)
{
    // Live pictures are decoded for the window alone (playback keeps every picture, a decode
    // callback needs every one, a port skipping to its next key frame decodes nothing anyway).
    if (m_mode.load() != PLAYAPI_STREAM_REALTIME || (m_skipToKey && !key)) return true;
    const std::shared_ptr<TessorSurface> surface = FollowedSurface();
    int64_t shownArrivalUs = 0, handedUs = 0;
    if (!surface || !surface->WindowBehind(&shownArrivalUs, &handedUs)) return true;
    // Pictures that came in together (a burst after a stall of the network) are all decoded at
    // once, as before: the newest of them is shown, and it needs the others decoded first.
    const int fps = m_frameRate > 0 ? m_frameRate : 25;
    if (arrivalUs - shownArrivalUs < 500000 / fps) return true;
    {
        std::lock_guard<std::recursive_mutex> cb(m_cbMutex);
        if (m_displayCb) return true;
    }
    // The stream comes in its own time and the window has not shown the previous picture yet: a
    // picture it cannot show in time is not decoded at all, rather than decoded and then replaced
    // unseen. One that nothing refers to is left out; any other waits for the window, up to the
    // lag limit: a window that stays behind that long makes the port skip to its next key frame
    // (KeepLivePicture), so such a window gets key frames only until it keeps up again, and then
    // every picture.
    if (!key && IsDisposablePicture(f.payload, f.length, m_vcodec)) {
        m_skippedPictures.fetch_add(1);
        return false;
    }
    if (key) {
        surface->WaitUntilTaken(arrivalUs + kLiveLagUs, m_stopFlag);
        return true;
    }
    // A window that has not taken its picture while a later one waits this long is behind: the
    // port goes on at its next key frame rather than show pictures ever later. The window's time
    // counts from when it was handed the picture: a port that was itself starved of CPU hands it
    // over late, and its own lateness is the lag limit's to judge (KeepLivePicture), not the
    // window's.
    if (surface->WaitUntilTaken(std::max(arrivalUs, handedUs) + kBehindLagUs, m_stopFlag)) return true;
    m_skipToKey = true;
    m_skippedPictures.fetch_add(1);
    return false;
}

bool TessorPort::KeepLivePicture(bool key, int64_t arrivalUs, bool nearFull)
{
    if (m_mode.load() != PLAYAPI_STREAM_REALTIME) {
        m_skipToKey = false; // playback and downloads keep every picture
        return true;
    }
    // Behind: the picture came in over the lag limit ago, or the source buffer is nearly full.
    // Decoding the backlog would only show old pictures later, so everything up to the next
    // key frame is skipped (cheaply: it is parsed, not decoded). A key frame within the limit
    // of the newest block is decoded even when late: nothing newer could be shown sooner
    // (the port is starved of CPU rather than behind its stream).
    const bool late = nearFull || NowUs() - arrivalUs > kLiveLagUs;
    if (!late) {
        if (key) m_skipToKey = false;
    } else if (key && !nearFull && m_newestUs.load() - arrivalUs <= kLiveLagUs) {
        m_skipToKey = false;
    } else {
        m_skipToKey = true;
    }
    if (!m_skipToKey) return true;
    m_skippedPictures.fetch_add(1);
    return false;
}

void TessorPort::HandleFrame(const privframe::Frame &f, bool paced, int64_t arrivalUs, bool nearFull)
{
    RecordFrame(f);
    if (f.kind == privframe::KIND_AUDIO) {
        DecodeAudio(f.payload, f.length, f.audioEncoding, f.audioBits);
        return;
    }
    const bool key = f.kind == privframe::KIND_KEY;
    if (key) {
        if (f.frameRate > 0) m_frameRate = f.frameRate;
        if (f.packedTime) {
            time_t t = privframe::UnpackLocalTime(f.packedTime);
            if (t != -1) {
                m_keyTime = int64_t(t);
                m_sinceKey = 0;
            }
        }
        m_haveKey = true;
    }
    if (!m_haveKey) { // nothing decodes before the first key frame
        if (m_mode.load() == PLAYAPI_STREAM_REALTIME) m_skippedPictures.fetch_add(1);
        return;
    }
    if (!FollowWindow(f, key, arrivalUs) || !KeepLivePicture(key, arrivalUs, nearFull)) {
        ++m_sinceKey; // the played time keeps following the stream
        return;
    }
    if (WaitWhilePaused() == 0) return;
    DecodeVideo(f.payload, f.length, key ? f.codec : 0, nullptr, true, paced, arrivalUs);
}

int TessorPort::WaitWhilePaused()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitPuttingHeld(lock, [&] { return m_stop || !m_paused || m_steps > 0 || m_stepBack || m_seek >= 0; });
    if (m_stop) return 0;
    if (m_stepBack || m_seek >= 0) return -1;
    if (m_paused && m_steps > 0) {
        --m_steps;
        m_dueUs = 0;
    }
    return 1;
}

void TessorPort::Pace()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_paused) return; // stepping: show at once
    const double rate = std::pow(2.0, m_speed);
    const int fps = m_frameRate > 0 ? m_frameRate : 25;
    const int64_t frameUs = int64_t(1e6 / (fps * rate));
    int64_t now = NowUs();
    if (m_dueUs == 0 || now - m_dueUs > 1000000) m_dueUs = now; // start, or far behind: no catch-up burst
    m_dueUs += frameUs;
    // a picture held back that is due before this one is put meanwhile; one due later is replaced
    WaitPuttingHeld(lock, [&] { return m_stop || m_seek >= 0 || m_stepBack || m_paused; }, m_dueUs);
}

bool TessorPort::WaitPuttingHeld(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done, int64_t untilUs)
{
    for (;;) {
        if (done()) return true;
        std::vector<std::shared_ptr<TessorSurface>> surfaces = m_mirrors;
        if (m_surface) surfaces.push_back(m_surface);
        int64_t heldUs = 0;
        for (const auto &s : surfaces) {
            const int64_t due = s->HeldDueUs();
            if (due && (!heldUs || due < heldUs)) heldUs = due;
        }
        // the next picture comes within the held one's interval and replaces it
        if (untilUs && heldUs > untilUs) heldUs = 0;
        const int64_t now = NowUs();
        if (heldUs && now >= heldUs) {
            lock.unlock();
            for (const auto &s : surfaces) s->PutHeld();
            lock.lock();
            continue;
        }
        if (untilUs && now >= untilUs) return false;
        // every change of what `done` looks at is notified under m_mutex: no timed wake-ups but
        // for a picture's time
        const int64_t wakeUs = heldUs ? heldUs : untilUs;
        if (wakeUs)
            m_cv.wait_for(lock, std::chrono::microseconds(wakeUs - now));
        else
            m_cv.wait(lock);
    }
}

bool TessorPort::DecodeVideo(const uint8_t *data, size_t size, int codecHint, const AVCodecParameters *par,
                             bool present, bool paced, int64_t arrivalUs)
{
    AVCodecID id = par ? par->codec_id : AV_CODEC_ID_NONE;
    if (id == AV_CODEC_ID_NONE && (codecHint || !m_vctx)) id = CodecOfPayload(data, size, codecHint);
    if (id != AV_CODEC_ID_NONE && (!m_vctx || m_vcodec != int(id))) {
        avcodec_free_context(&m_vctx);
        const AVCodec *codec = avcodec_find_decoder(id);
        if (!codec) return false;
        m_vctx = avcodec_alloc_context3(codec);
        if (par) avcodec_parameters_to_context(m_vctx, par);
        m_vctx->thread_count = 1; // one thread per port
        m_vctx->flags2 |= AV_CODEC_FLAG2_FAST;
        if (avcodec_open2(m_vctx, codec, nullptr) < 0) {
            avcodec_free_context(&m_vctx);
            return false;
        }
        m_vcodec = int(id);
        m_h265 = id == AV_CODEC_ID_HEVC;
    }
    if (!m_vctx) return false;
    int r;
    {
        // The decoding itself (it happens here: one decoder thread) waits for its turn; a
        // decode hook slowing it down holds the turn as a slow decoder would.
        DecodeGate::Turn turn(m_stopFlag, [this] { return PutDueHeld(); });
        if (!turn) return false;
        {
            std::lock_guard<std::recursive_mutex> cb(m_cbMutex);
            if (m_decodeHook) m_decodeHook(m_port, m_decodeHookUser);
        }
        m_pkt->data = const_cast<uint8_t *>(data);
        m_pkt->size = int(size);
        m_pkt->pts = arrivalUs; // comes out with the picture: its arrival travels to the paint
        r = avcodec_send_packet(m_vctx, m_pkt);
    }
    m_pkt->pts = AV_NOPTS_VALUE;
    m_pkt->data = nullptr;
    m_pkt->size = 0;
    if (r < 0 && r != AVERROR(EAGAIN)) {
        m_decodeErrors.fetch_add(1);
        return false;
    }
    bool any = false;
    while (avcodec_receive_frame(m_vctx, m_frame) == 0) {
        any = true;
        AfterPicture(m_frame, present, paced);
        av_frame_unref(m_frame);
    }
    return any;
}

void TessorPort::AfterPicture(AVFrame *frame, bool present, bool paced)
{
    m_threadCpuNs = ThreadCpuNs();
    m_decoded.fetch_add(1);
    m_width = frame->width;
    m_height = frame->height;
    ++m_sinceKey;
    const int fps = m_frameRate > 0 ? m_frameRate : 25;
    m_playedTime = m_keyTime ? m_keyTime + (m_sinceKey - 1) / fps : int64_t(m_decoded.load() / uint64_t(fps));
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        if (!m_last) m_last = av_frame_alloc();
        av_frame_unref(m_last);
        av_frame_ref(m_last, frame);
    }
    if (!present) return;
    if (paced) Pace();

    {
        std::lock_guard<std::recursive_mutex> cb(m_cbMutex);
        if (m_displayCb) {
            const int w = frame->width, h = frame->height;
            if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
                const size_t ysz = size_t(w) * size_t(h), csz = size_t(w / 2) * size_t(h / 2);
                m_i420.resize(ysz + 2 * csz);
                av_image_copy_plane(m_i420.data(), w, frame->data[0], frame->linesize[0], w, h);
                av_image_copy_plane(m_i420.data() + ysz, w / 2, frame->data[1], frame->linesize[1], w / 2, h / 2);
                av_image_copy_plane(m_i420.data() + ysz + csz, w / 2, frame->data[2], frame->linesize[2], w / 2,
                                    h / 2);
                PLAYAPI_FRAME_INFO info{w, h, int32_t(m_decoded.load() * 1000 / uint64_t(fps)), PLAYAPI_FRAME_YV12,
                                        fps};
                m_displayCb(m_port, m_i420.data(), int32_t(m_i420.size()), &info, m_displayUser);
            }
        }
    }

    PostPicture(frame);
}

void TessorPort::PostPicture(const AVFrame *frame)
{
    std::shared_ptr<TessorSurface> surface;
    std::vector<std::shared_ptr<TessorSurface>> mirrors;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        surface = m_surface;
        mirrors = m_mirrors;
    }
    if (!surface && mirrors.empty()) return;
    TessorView view;
    {
        std::lock_guard<std::mutex> lock(m_viewMutex);
        std::memcpy(view.color, m_color, sizeof view.color);
        view.cropOn = m_cropOn;
        view.crop = m_crop;
    }
    const int64_t arrival = frame->pts != AV_NOPTS_VALUE ? frame->pts : NowUs();
    if (m_mode.load() == PLAYAPI_STREAM_REALTIME && !PutHeldBeforeNext()) return;
    if (surface) surface->Present(frame, arrival, view);
    TessorView whole = view;
    whole.cropOn = false;
    for (const auto &m : mirrors) m->Present(frame, arrival, whole);
}

bool TessorPort::PutHeldBeforeNext()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto noneHeld = [&] {
        if (m_surface && m_surface->HeldDueUs()) return false;
        for (const auto &m : m_mirrors)
            if (m->HeldDueUs()) return false;
        return true;
    };
    WaitPuttingHeld(lock, [&] { return m_stop || noneHeld(); });
    return !m_stop;
}

int64_t TessorPort::PutDueHeld()
{
    std::vector<std::shared_ptr<TessorSurface>> surfaces;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        surfaces = m_mirrors;
        if (m_surface) surfaces.push_back(m_surface);
    }
    int64_t next = 0;
    for (const auto &s : surfaces) {
        s->PutHeld();
        const int64_t due = s->HeldDueUs();
        if (due && (!next || due < next)) next = due;
    }
    return next;
}

void TessorPort::DecodeAudio(const uint8_t *data, size_t size, uint8_t encoding, uint8_t bits)
{
    AVCodecID id = AV_CODEC_ID_NONE;
    switch (privframe::AudioFormatOf(encoding, bits)) {
    case privframe::AudioFormat::G711A: id = AV_CODEC_ID_PCM_ALAW; break;
    case privframe::AudioFormat::G711U: id = AV_CODEC_ID_PCM_MULAW; break;
    case privframe::AudioFormat::Pcm16: id = AV_CODEC_ID_PCM_S16LE; break;
    case privframe::AudioFormat::Pcm8: id = AV_CODEC_ID_PCM_S16LE; break;
    case privframe::AudioFormat::Unknown: break;
    }
    if (id == AV_CODEC_ID_NONE) return;
    std::vector<int16_t> wide;
    if (privframe::AudioFormatOf(encoding, bits) == privframe::AudioFormat::Pcm8) {
        // 8-bit samples are offset by 128: widen them to the 16-bit samples the sound takes
        wide.resize(size);
        for (size_t i = 0; i < size; ++i) wide[i] = int16_t((int(data[i]) - 128) * 256);
        data = reinterpret_cast<const uint8_t *>(wide.data());
        size = wide.size() * sizeof(int16_t);
    }
    if (!m_actx || m_acodec != int(id)) {
        avcodec_free_context(&m_actx);
        const AVCodec *codec = avcodec_find_decoder(id);
        if (!codec) return;
        m_actx = avcodec_alloc_context3(codec);
        m_actx->sample_rate = 8000;
        av_channel_layout_default(&m_actx->ch_layout, 1);
        if (avcodec_open2(m_actx, codec, nullptr) < 0) {
            avcodec_free_context(&m_actx);
            return;
        }
        m_acodec = int(id);
    }
    m_pkt->data = const_cast<uint8_t *>(data);
    m_pkt->size = int(size);
    int r = avcodec_send_packet(m_actx, m_pkt);
    m_pkt->data = nullptr;
    m_pkt->size = 0;
    if (r < 0) return;
    while (avcodec_receive_frame(m_actx, m_aframe) == 0) {
        m_audioBlocks.fetch_add(1);
        if (m_sound.load() && m_aframe->format == AV_SAMPLE_FMT_S16)
            tessoraudio::Play(reinterpret_cast<const int16_t *>(m_aframe->data[0]), m_aframe->nb_samples,
                              m_volume.load());
        std::lock_guard<std::recursive_mutex> cb(m_cbMutex);
        if (m_displayCb && m_sound.load() && m_aframe->format == AV_SAMPLE_FMT_S16) {
            PLAYAPI_FRAME_INFO info{0, 0, 0, PLAYAPI_FRAME_AUDIO16, 8000};
            m_displayCb(m_port, m_aframe->data[0], m_aframe->nb_samples * 2, &info, m_displayUser);
        }
        av_frame_unref(m_aframe);
    }
}

void TessorPort::FlushDecoders(bool video, bool audio)
{
    if (video && m_vctx) avcodec_flush_buffers(m_vctx);
    if (audio && m_actx) avcodec_flush_buffers(m_actx);
}

void TessorPort::FreeDecoders()
{
    avcodec_free_context(&m_vctx);
    avcodec_free_context(&m_actx);
}

void TessorPort::CallFileEnd()
{
    std::lock_guard<std::recursive_mutex> cb(m_cbMutex);
    if (m_fileEndCb) m_fileEndCb(m_port, m_fileEndUser);
}

void TessorPort::RunFile()
{
    for (;;) {
        int64_t seekTo = -1;
        bool stepBack = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_endReported) // idle at the end until moved or stopped
                WaitPuttingHeld(lock, [&] { return m_stop || m_seek >= 0 || m_stepBack; });
            if (m_stop) break;
            if (m_seek >= 0) {
                seekTo = int64_t(m_seek * double(m_videoFrames.load()));
                if (seekTo >= m_videoFrames.load()) seekTo = m_videoFrames.load() - 1;
                m_seek = -1;
            }
            if (m_stepBack) {
                stepBack = true;
                m_stepBack = false;
                m_steps = 1; // show the frame before the current one, then hold
                seekTo = std::max<int64_t>(0, m_curIndex - 1);
            }
        }
        if (seekTo >= 0) {
            int64_t key = m_file->KeyAtOrBefore(seekTo);
            if (m_file->SeekToKey(key)) {
                FlushDecoders(true, true);
                m_skipUntil = seekTo;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_endReported = false;
                m_dueUs = 0;
            }
            (void)stepBack;
        }
        PutDueHeld();
        TessorUnit u;
        if (!m_file->Read(u)) {
            bool report = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_endReported) {
                    m_endReported = true;
                    report = true;
                }
            }
            if (report) CallFileEnd();
            continue;
        }
        if (!u.video) {
            DecodeAudio(u.data, u.size, u.audioEncoding, u.audioBits);
            continue;
        }
        const bool show = u.videoIndex >= m_skipUntil;
        if (u.key && u.frameRate > 0) m_frameRate = u.frameRate;
        if (u.key && u.packedTime) {
            time_t t = privframe::UnpackLocalTime(u.packedTime);
            if (t != -1) {
                m_keyTime = t;
                m_sinceKey = 0;
            }
        }
        if (show) {
            int w = WaitWhilePaused();
            if (w == 0) break;
            if (w < 0) continue; // moved elsewhere: this frame is not shown
            std::lock_guard<std::mutex> lock(m_mutex);
            m_curIndex = u.videoIndex;
        }
        DecodeVideo(u.data, u.size, u.key ? int(u.codecHint ? u.codecHint : uint8_t(privframe::VCODEC_H264)) : 0, u.codecPar,
                    show, true, NowUs());
        if (show) m_skipUntil = -1;
    }
}

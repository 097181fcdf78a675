// Player benchmark. For N = 1, 4, 16 ports: feed the 1080p H.264 fixture as private
// frames at full speed into Tessor ports presenting into offscreen widgets, and print
// decoded pictures per second per stream, CPU seconds per picture and peak memory; in
// the same run a bare FFmpeg decode loop of the same stream on N threads (the ratio of
// the two). Then 16 ports fed in real time at 25 fps: pictures per second per stream
// and whether the source buffers grow.
//
// Usage: bench_player [seconds per run (default 4)] [port counts, e.g. 1,4,16]
#include "adapters/common/EsFrames.h"
#include "platform/tessor/Tessor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long RssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct Data {
    std::vector<uint8_t> es;
    std::vector<privframe::AccessUnit> units;
    std::vector<uint8_t> wrapped;
    std::vector<std::pair<size_t, size_t>> chunks; // one picture (with its audio) each
};

Data Load()
{
    Data d;
    d.es = privframe::ReadWholeFile(std::string(MIREO_TEST_DATA_DIR) + "/media/h264_1080p25.h264");
    d.units = privframe::SplitAccessUnits(d.es.data(), d.es.size(), privframe::EsCodec::H264);
    std::vector<uint8_t> tone = privframe::ReadWholeFile(std::string(MIREO_TEST_DATA_DIR) + "/media/tone_1khz_8k.alaw");
    privframe::WrapOptions o;
    o.width = 1920;
    o.height = 1080;
    o.audio = tone.data();
    o.audioSize = tone.size();
    privframe::WrapElementaryStream(d.es.data(), d.es.size(), privframe::EsCodec::H264, o, d.wrapped);
    privframe::Parser p;
    p.Feed(d.wrapped.data(), d.wrapped.size());
    privframe::Frame f;
    size_t start = 0;
    bool first = true;
    while (p.Next(f)) {
        if (f.kind != privframe::KIND_AUDIO && !first) {
            d.chunks.push_back({start, size_t(p.LastFrameOffset()) - start});
            start = size_t(p.LastFrameOffset());
        }
        first = false;
    }
    d.chunks.push_back({start, d.wrapped.size() - start});
    return d;
}

// Bare decode: N threads each decoding the elementary stream over and over.
double BareDecodeFps(const Data &d, int threads, double seconds, double *cpuPerPicture = nullptr)
{
    const double cpu0 = CpuSeconds();
    std::atomic<bool> run{true};
    std::vector<uint64_t> counts(size_t(threads), 0);
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t) {
        ts.emplace_back([&, t] {
            const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
            AVCodecContext *c = avcodec_alloc_context3(codec);
            c->thread_count = 1;
            c->flags2 |= AV_CODEC_FLAG2_FAST;
            avcodec_open2(c, codec, nullptr);
            AVPacket *pkt = av_packet_alloc();
            AVFrame *frame = av_frame_alloc();
            uint64_t n = 0;
            while (run.load()) {
                for (const auto &u : d.units) {
                    pkt->data = const_cast<uint8_t *>(d.es.data() + u.offset);
                    pkt->size = int(u.size);
                    avcodec_send_packet(c, pkt);
                    while (avcodec_receive_frame(c, frame) == 0) ++n;
                    if (!run.load()) break;
                }
            }
            counts[size_t(t)] = n;
            av_frame_free(&frame);
            av_packet_free(&pkt);
            avcodec_free_context(&c);
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    run = false;
    for (auto &t : ts) t.join();
    uint64_t total = 0;
    for (uint64_t n : counts) total += n;
    if (cpuPerPicture) *cpuPerPicture = total ? (CpuSeconds() - cpu0) / double(total) : 0;
    return double(total) / seconds / threads;
}

struct RunResult {
    double fpsPerStream = 0;
    double cpuPerPicture = 0;
    long peakRssKb = 0;
    uint64_t painted = 0, dropped = 0;
    double decodeThreadCpuPerPicture = 0;
    int32_t backlogMid = 0, backlogEnd = 0;
};

RunResult RunPorts(QApplication &app, const Data &d, int ports, double seconds, bool realtime)
{
    std::vector<std::unique_ptr<QWidget>> widgets;
    const int cols = ports <= 1 ? 1 : ports <= 4 ? 2 : 4;
    for (int i = 0; i < ports; ++i) {
        auto w = std::make_unique<QWidget>();
        w->setAttribute(Qt::WA_NativeWindow);
        w->setGeometry((i % cols) * 480, (i / cols) * 270, 1920 / cols, 1080 / cols);
        w->show();
        Tessor_OpenStream(i, nullptr, 0, 7680000);
        Tessor_SetStreamOpenMode(i, 0);
        // BENCH_NO_WINDOW=1 decodes without presenting (to separate the two costs)
        Tessor_Play(i, qEnvironmentVariableIsSet("BENCH_NO_WINDOW") ? 0u : uint32_t(w->winId()));
        widgets.push_back(std::move(w));
    }
    app.processEvents();
    std::atomic<bool> run{true};
    std::vector<std::thread> feeders;
    for (int i = 0; i < ports; ++i) {
        feeders.emplace_back([&, i] {
            auto t0 = std::chrono::steady_clock::now();
            uint64_t n = 0;
            while (run.load()) {
                const auto &c = d.chunks[n % d.chunks.size()];
                if (realtime) std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * n));
                while (run.load() && !Tessor_InputData(i, const_cast<uint8_t *>(d.wrapped.data() + c.first),
                                                       int32_t(c.second)))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++n;
            }
        });
    }
    // warm-up, then measure
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 5);
    uint64_t dec0 = 0, thr0 = 0;
    for (int i = 0; i < ports; ++i) {
        TessorStats s{};
        Tessor_GetStats(i, &s);
        dec0 += s.decoded;
        thr0 += s.decodeThreadCpuNs;
    }
    const double cpu0 = CpuSeconds();
    long peak = RssKb();
    QElapsedTimer t;
    t.start();
    RunResult r;
    bool midTaken = false;
    while (t.elapsed() < qint64(seconds * 1000)) {
        app.processEvents(QEventLoop::AllEvents, 5);
        peak = std::max(peak, RssKb());
        if (!midTaken && t.elapsed() > qint64(seconds * 500)) {
            midTaken = true;
            for (int i = 0; i < ports; ++i) r.backlogMid += Tessor_GetSourceBufferRemain(i);
        }
        QThread::msleep(2);
    }
    const double wall = double(t.nsecsElapsed()) / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    uint64_t dec = 0, thr = 0;
    for (int i = 0; i < ports; ++i) {
        TessorStats s{};
        Tessor_GetStats(i, &s);
        dec += s.decoded;
        thr += s.decodeThreadCpuNs;
        r.painted += s.painted;
        r.dropped += s.dropped;
        r.backlogEnd += Tessor_GetSourceBufferRemain(i);
    }
    dec -= dec0;
    thr -= thr0;
    r.decodeThreadCpuPerPicture = dec ? double(thr) / 1e9 / double(dec) : 0;
    run = false;
    for (auto &f : feeders) f.join();
    for (int i = 0; i < ports; ++i) Tessor_CloseStream(i);
    widgets.clear();
    app.processEvents();
    r.fpsPerStream = double(dec) / wall / ports;
    r.cpuPerPicture = dec ? cpu / double(dec) : 0;
    r.peakRssKb = peak;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    if (seconds <= 0) seconds = 4.0;
    std::vector<int> counts = {1, 4, 16};
    if (argc > 2) {
        counts.clear();
        std::stringstream ss(argv[2]);
        std::string item;
        while (std::getline(ss, item, ',')) counts.push_back(std::atoi(item.c_str()));
    }
    int qargc = 1;
    char *qargv[] = {argv[0], nullptr};
    QApplication app(qargc, qargv);
    Data d = Load();
    std::printf("1080p H.264 fixture: %zu pictures, %zu bytes; %u hardware threads; %.1f s per run\n",
                d.units.size(), d.es.size(), std::thread::hardware_concurrency(), seconds);
    std::printf("%-7s %-10s %-10s %-7s %-9s %-9s %-9s %-7s %-9s %-9s %-9s\n", "streams", "tessor/s", "bare/s",
                "ratio", "cpu(t)", "cpu(td)", "cpu(b)", "ratio2", "peakMB", "painted", "dropped");
    std::printf("per stream: pictures per second (ratio = tessor/bare); CPU seconds per picture: t = whole\n"
                "process with Tessor (decode, presentation, GUI, feeders), td = Tessor's decode threads,\n"
                "b = bare loop; ratio2 = b/td, the throughput of a decode thread on a free core vs bare\n");
    for (int n : counts) {
        // the bare loop runs before and after the ports, so that a change of load on a
        // shared machine weighs on both sides alike
        double cpuA = 0, cpuB = 0;
        double bare = BareDecodeFps(d, n, seconds / 2, &cpuA);
        RunResult r = RunPorts(app, d, n, seconds, false);
        bare = (bare + BareDecodeFps(d, n, seconds / 2, &cpuB)) / 2;
        const double cpuBare = (cpuA + cpuB) / 2;
        std::printf("%-7d %-10.1f %-10.1f %-7.2f %-9.5f %-9.5f %-9.5f %-7.2f %-9.1f %-9llu %-9llu\n", n,
                    r.fpsPerStream, bare, bare > 0 ? r.fpsPerStream / bare : 0.0, r.cpuPerPicture,
                    r.decodeThreadCpuPerPicture, cpuBare,
                    r.decodeThreadCpuPerPicture > 0 ? cpuBare / r.decodeThreadCpuPerPicture : 0.0,
                    double(r.peakRssKb) / 1024.0, (unsigned long long)r.painted, (unsigned long long)r.dropped);
        std::fflush(stdout);
    }
    RunResult live = RunPorts(app, d, 16, seconds, true);
    std::printf("16 streams fed at 25 fps: %.1f pictures/s per stream, cpu %.5f s/picture, source backlog "
                "%d bytes at half time, %d at the end, peak RSS %.1f MB\n",
                live.fpsPerStream, live.cpuPerPicture, live.backlogMid, live.backlogEnd,
                double(live.peakRssKb) / 1024.0);
    return 0;
}

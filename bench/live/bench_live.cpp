// Live video benchmark. A generated set of 16 simulated four-channel devices (main stream 1080p
// H.264, sub stream 360p H.264, 25 fps, paced in real time) is logged in through the staged NorvSDK;
// the live module then opens channels from messages alone into windows, in these runs:
//   1, 4, 16 main streams; 16 main + 48 sub streams at once (the 64 live ports); and with
//   "overload", 64 main streams.
// Per run it prints:
//   - painted pictures per second per window (mean, lowest) and pictures skipped by the player;
//   - cores used by the process against a bare decode of the same streams at 25 fps with
//     libavcodec plus libswscale conversion to the same window sizes, measured in the same run,
//     and the process's CPU per painted picture;
//   - latency per painted picture from its capture: the device stand-in logs when each picture
//     was due (its capture) and when it handed it on; the player carries the arrival time of the
//     block that completed each picture to its paint, which finds the picture handed on last
//     before that arrival (median and 99th percentile); and from the block's arrival alone;
//   - from the player's own counters: pictures decoded, converted and shown, and those decoded
//     but replaced before their window showed them (share of the decoded ones); conversions per
//     painted picture, and the 99th percentile of a 5 ms GUI timer's lateness.
// A starved machine is the same load confined to fewer cores, nothing re-prioritised:
//   taskset -c 0,1 bench_live 5 16+48
// It runs on the platform QT_QPA_PLATFORM names (offscreen unless set), e.g. under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb bench_live
//
// Usage: bench_live [seconds per run (default 5)] [runs, e.g. 1,4,16,16+48,overload]

#include "LiveCommon.h"

#include "adapters/common/EsFrames.h"

#include "logic/DecodeChannelPool.h"
#include "logic/DeviceSdkLib.h"
#include "logic/LiveEnv.h"
#include "logic/LogicMdl.h"
#include "logic/RealPlayMdl.h"
#include "logic/RealPlaySession.h"
#include "logic/SdkManager.h"
#include "core/PtrToken.h"
#include "store/DeviceRecord.h"
#include "platform/devsim/DevSim.h"
#include "platform/tessor/Tessor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sched.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "TestPaths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

using livetest::FakeStore;
using livetest::GetStatsFn;
using livetest::PlayerStats;

namespace {

constexpr int kDevices = 16;
constexpr int kChannels = 4;

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::mutex g_uiLock;
std::vector<Inner_Msg_t> g_ui;

int OnUi(Inner_Msg_t* msg, void*)
{
    std::lock_guard<std::mutex> lock(g_uiLock);
    g_ui.push_back(*msg);
    return 0;
}

int CountUi(int32_t cmd, int32_t result)
{
    std::lock_guard<std::mutex> lock(g_uiLock);
    int n = 0;
    for (const Inner_Msg_t& m : g_ui)
        n += m.command == cmd && m.Word(20) == result ? 1 : 0;
    return n;
}

void Pump(QApplication& app, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        app.processEvents();
        QThread::msleep(2);
    }
}

QString WriteDeviceSet(const QString& dir)
{
    QDir().mkpath(dir + "/media");
    for (const char* m : {"h264_1080p25.h264", "h264_360p25.h264"})
        QFile::link(testpaths::QData("/media/") + m, dir + "/media/" + m);
    QString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<devsim speed=\"1\">\n"
                  "  <media id=\"main\" path=\"media/h264_1080p25.h264\" codec=\"h264\" fps=\"25\" width=\"1920\" "
                  "height=\"1080\"/>\n"
                  "  <media id=\"sub\" path=\"media/h264_360p25.h264\" codec=\"h264\" fps=\"25\" width=\"640\" "
                  "height=\"360\"/>\n";
    for (int d = 1; d <= kDevices; ++d) {
        xml += QString("  <device maker=\"norv\" name=\"Bench %1\" address=\"10.77.0.%1\" port=\"6036\" user=\"admin\" "
                       "password=\"pw\" type=\"1\" mac=\"00:18:ae:77:00:%2\">\n")
                   .arg(d)
                   .arg(d, 2, 16, QLatin1Char('0'));
        for (int c = 0; c < kChannels; ++c)
            xml += QString("    <channel index=\"%1\" main=\"main\" sub=\"sub\"/>\n").arg(c);
        xml += "  </device>\n";
    }
    xml += "</devsim>\n";
    const QString path = dir + "/bench_devsim.xml";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(xml.toUtf8());
    return path;
}

struct PaintedPicture {
    int32_t port;
    int64_t arrivalUs, paintedUs;
};
struct Latencies {
    std::mutex mutex;
    std::vector<PaintedPicture> painted;
    bool on = false;
};
Latencies g_latencies;

void OnPainted(int32_t port, int64_t arrivalUs, int64_t paintedUs, void*)
{
    std::lock_guard<std::mutex> lock(g_latencies.mutex);
    if (g_latencies.on)
        g_latencies.painted.push_back({port, arrivalUs, paintedUs});
}

// The player's own declarations (platform/tessor/Tessor.h), looked up in the staged library.
using PaintedHookFn = decltype(&Tessor_SetPaintedHook);
using LiveStatsRec = TessorLiveStats;
using LiveStatsFn = decltype(&Tessor_GetLiveStats);

struct Media {
    std::vector<uint8_t> es;
    std::vector<privframe::AccessUnit> units;
};

// The bare cost of the same streams: one thread per stream decoding at 25 fps and converting
// each picture to its window's size. Returns the cores used (CPU seconds per second).
double BareCores(const std::vector<const Media*>& streams, const std::vector<std::pair<int, int>>& sizes,
                 double seconds)
{
    std::atomic<bool> run{true};
    std::vector<std::thread> ts;
    const double cpu0 = CpuSeconds();
    const double t0ms = NowMs();
    for (size_t i = 0; i < streams.size(); ++i) {
        ts.emplace_back([&, i] {
            const Media& m = *streams[i];
            const int w = sizes[i].first, h = sizes[i].second;
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
            AVCodecContext* c = avcodec_alloc_context3(codec);
            c->thread_count = 1;
            c->flags2 |= AV_CODEC_FLAG2_FAST;
            avcodec_open2(c, codec, nullptr);
            AVPacket* pkt = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            SwsContext* sws = nullptr;
            std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 4);
            const auto start = std::chrono::steady_clock::now();
            uint64_t fed = 0;
            while (run.load()) {
                const auto& u = m.units[fed % m.units.size()];
                std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * fed));
                ++fed;
                pkt->data = const_cast<uint8_t*>(m.es.data() + u.offset);
                pkt->size = int(u.size);
                avcodec_send_packet(c, pkt);
                while (avcodec_receive_frame(c, frame) == 0) {
                    sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                               AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
                    uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
                    int stride[4] = {w * 4, 0, 0, 0};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                }
            }
            sws_freeContext(sws);
            av_frame_free(&frame);
            av_packet_free(&pkt);
            avcodec_free_context(&c);
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    run = false;
    for (auto& t : ts)
        t.join();
    return (CpuSeconds() - cpu0) / ((NowMs() - t0ms) / 1000.0);
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

struct Run {
    std::string name;
    int main = 0, sub = 0;
};

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<Run> runs = {{"1", 1, 0}, {"4", 4, 0}, {"16", 16, 0}, {"16+48", 16, 48}};
    if (argc > 2) {
        runs.clear();
        std::stringstream ss(argv[2]);
        std::string item;
        while (std::getline(ss, item, ',')) {
            Run r{item};
            if (item == "overload") {
                r.main = kDevices * kChannels;
            } else {
                const size_t plus = item.find('+');
                r.main = std::atoi(item.c_str());
                r.sub = plus == std::string::npos ? 0 : std::atoi(item.c_str() + plus + 1);
            }
            r.main = std::min(r.main, kDevices * kChannels);
            r.sub = std::min(r.sub, kDevices * kChannels - r.main);
            runs.push_back(r);
        }
    }
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    setenv("MIREO_DEVSIM_XML", WriteDeviceSet(tmp.path()).toUtf8().constData(), 1);
    Media mainMedia, subMedia;
    for (auto* m : {&mainMedia, &subMedia}) {
        m->es = privframe::ReadWholeFile(testpaths::Data("/media/") +
                                         (m == &mainMedia ? "h264_1080p25.h264" : "h264_360p25.h264"));
        m->units = privframe::SplitAccessUnits(m->es.data(), m->es.size(), privframe::EsCodec::H264);
    }

    const QString bin = testpaths::QStage("/bin");
    const QString cwd = QDir::currentPath();
    CSdkManager mgr([bin] { return bin; });
    mgr.LoadAllSdk();
    QDir::setCurrent(cwd);
    CDecodeChannelPool pool(&mgr);
    pool.SetNotifyPoster([](const Inner_Msg_t&) {});
    pool.CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
    void* tessor = dlopen(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    GetStatsFn stats = tessor ? reinterpret_cast<GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;
    LiveStatsFn liveStats = tessor ? reinterpret_cast<LiveStatsFn>(dlsym(tessor, "Tessor_GetLiveStats")) : nullptr;
    PaintedHookFn paintedHook =
        tessor ? reinterpret_cast<PaintedHookFn>(dlsym(tessor, "Tessor_SetPaintedHook")) : nullptr;
    CDeviceSdkLib* norv = mgr.GetDeviceSdk(0);
    if (!norv || !stats || !liveStats || !paintedHook) {
        std::fprintf(stderr, "NorvSDK or the player's figures are not available\n");
        return 1;
    }

    auto store = std::make_shared<FakeStore>();
    std::vector<int32_t> logins;
    for (int d = 1; d <= kDevices; ++d) {
        KX_LOGIN_DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        int32_t err = 0;
        const int32_t h = norv->Zelk_LoginDevice(QString("10.77.0.%1").arg(d).toUtf8().constData(), 6036, "admin",
                                                 "pw", &info, &err, 0);
        if (h == 0) {
            std::fprintf(stderr, "login of device %d failed: %d\n", d, err);
            return 1;
        }
        store->AddDevice(d, QString("Bench %1").arg(d, 2, 10, QChar('0')).toUtf8().constData(), "", 0, 2, h);
        logins.push_back(h);
    }
    LiveEnv env = LiveEnv::Defaults();
    env.store = store;
    env.sdkManager = [&mgr] { return &mgr; };
    env.decodePool = [&pool] { return &pool; };
    env.settings = [] { return LiveSettings(); };
    SetLiveEnv(env);
    std::unique_ptr<CLogicMdl> logic(new CLogicMdl());
    logic->SetUiCallback(&OnUi, nullptr);
    CRealPlayMdl* live = static_cast<CRealPlayMdl*>(logic->Module(MDL_REALPLAY));

    cpu_set_t affinity;
    CPU_ZERO(&affinity);
    sched_getaffinity(0, sizeof affinity, &affinity);
    std::printf("live benchmark: %d s per run, %u cores, %d of them for this process, platform %s\n", seconds,
                std::thread::hardware_concurrency(), CPU_COUNT(&affinity), qPrintable(QGuiApplication::platformName()));
    std::printf("capture: the device's capture of a picture (when it was due) to its paint, median and p99;\n"
                "latency: block's arrival in the player to its picture's paint (median, p99); cpu/pic: the process's\n"
                "CPU per painted picture; decoded, converted, shown: the player's counts of pictures decoded,\n"
                "converted for a window and painted; replaced: decoded but replaced before the window showed them\n"
                "(%% of decoded); conv/pic: conversions per painted picture; timer p99: lateness of a 5 ms GUI timer\n");
    std::printf("%-9s %8s %8s %8s %8s %8s %8s %7s %10s %10s %10s %10s %9s %8s %9s %8s %9s %8s %9s\n", "run",
                "fps/win", "min fps", "skipped", "refused", "cores", "bare", "ratio", "capt med", "capt p99", "lat med",
                "lat p99", "cpu/pic", "decoded", "converted", "shown", "replaced", "conv/pic", "timer p99");
    for (const Run& run : runs) {
        const int n = run.main + run.sub;
        {
            std::lock_guard<std::mutex> lock(g_uiLock);
            g_ui.clear();
        }
        // main streams in a 4x4 grid of 480x270 (or larger when fewer), sub streams in 240x135 cells
        std::vector<std::unique_ptr<QWidget>> windows;
        std::vector<uint32_t> tokens;
        std::vector<std::pair<int, int>> sizes;
        std::vector<const Media*> media;
        const int cols = run.main <= 1 ? 1 : run.main <= 4 ? 2 : run.main <= 16 ? 4 : 8;
        for (int i = 0; i < n; ++i) {
            const bool isMain = i < run.main;
            const int w = isMain ? 1920 / cols : 240, h = isMain ? 1080 / cols : 135;
            windows.emplace_back(new QWidget);
            windows.back()->setAttribute(Qt::WA_NativeWindow);
            windows.back()->resize(w, h);
            windows.back()->show();
            tokens.push_back(PtrToken::Register(windows.back().get()));
            sizes.push_back({w, h});
            media.push_back(isMain ? &mainMedia : &subMedia);
        }
        app.processEvents();
        for (int i = 0; i < n; ++i) {
            Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LiveOpenVideo, MSG_NOTIFY);
            m.SetWord(16, i % kChannels);
            m.SetWord(20, i < run.main ? 1 : 2);
            m.SetWord(24, WND_LIVE);
            m.SetUWord(32, tokens[i]);
            m.SetUWord(36, static_cast<uint32_t>(windows[i]->winId()));
            m.SetWord(40, 1 + i / kChannels);
            m.SetWord(48, i);
            logic->PostUiMessage(m);
        }
        QElapsedTimer wait;
        wait.start();
        while (CountUi(LogicCmd::NtfVideoOpenResult, 0) < n && wait.elapsed() < 20000)
            Pump(app, 10);
        if (CountUi(LogicCmd::NtfVideoOpenResult, 0) < n)
            std::fprintf(stderr, "only %d of %d channels opened\n", CountUi(LogicCmd::NtfVideoOpenResult, 0), n);

        std::vector<int> ports(static_cast<size_t>(n), -1);
        std::vector<CRealPlaySession*> sessions(static_cast<size_t>(n), nullptr);
        for (int i = 0; i < n; ++i) {
            sessions[i] = live->FindSession(CRealPlayMdl::MakeKey(1 + i / kChannels, i % kChannels));
            ports[i] = sessions[i] ? sessions[i]->DecodePort() : -1;
            if (ports[i] >= 0)
                paintedHook(ports[i], &OnPainted, nullptr);
        }
        devsim::SetCaptureLog(true);  // from here, so that pictures in flight when timing starts have theirs
        Pump(app, 1000);  // the streams settle: first key frame, decoders up

        std::vector<PlayerStats> before(static_cast<size_t>(n));
        std::vector<LiveStatsRec> liveBefore(static_cast<size_t>(n));
        int refusedBefore = 0;
        for (int i = 0; i < n; ++i) {
            std::memset(&before[i], 0, sizeof before[i]);
            std::memset(&liveBefore[i], 0, sizeof liveBefore[i]);
            stats(ports[i], &before[i]);
            liveStats(ports[i], &liveBefore[i]);
            refusedBefore += sessions[i] ? sessions[i]->RefusedBlocks() : 0;
        }
        {
            std::lock_guard<std::mutex> lock(g_latencies.mutex);
            g_latencies.painted.clear();
            g_latencies.on = true;
        }
        const double cpu0 = CpuSeconds();
        const double t0 = NowMs();
        std::vector<double> timerLate;
        {
            // the GUI thread only waits for events, and a 5 ms timer tells how late it gets to them
            QEventLoop loop;
            QTimer tick;
            tick.setTimerType(Qt::PreciseTimer);
            double last = NowMs();
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const double now = NowMs();
                timerLate.push_back(std::max(0.0, now - last - 5.0));
                last = now;
            });
            tick.start(5);
            QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double elapsed = (NowMs() - t0) / 1000.0;
        const double cores = (CpuSeconds() - cpu0) / elapsed;
        std::vector<PaintedPicture> paintedPictures;
        {
            std::lock_guard<std::mutex> lock(g_latencies.mutex);
            g_latencies.on = false;
            paintedPictures.swap(g_latencies.painted);
        }
        // Capture to paint: each painted picture's block came in while the device stand-in handed
        // on a picture of that port's feed: the last one handed on before the block's arrival.
        std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> sentByFeed;  // sent, captured
        for (const devsim::CaptureEntry& e : devsim::TakeCaptureLog())
            sentByFeed[e.feed].push_back({e.sentUs, e.capturedUs});
        devsim::SetCaptureLog(false);
        for (auto& kv : sentByFeed)
            std::sort(kv.second.begin(), kv.second.end());
        std::map<int, std::string> feedOfPort;
        for (int i = 0; i < n; ++i)
            feedOfPort[ports[i]] = QString("10.77.0.%1/%2/%3")
                                       .arg(1 + i / kChannels)
                                       .arg(i % kChannels)
                                       .arg(i < run.main ? "main" : "sub")
                                       .toStdString();
        std::vector<double> latencies, fromCapture;
        size_t unmatched = 0;
        for (const PaintedPicture& p : paintedPictures) {
            latencies.push_back(double(p.paintedUs - p.arrivalUs) / 1000.0);
            const auto& sent = sentByFeed[feedOfPort[p.port]];
            auto it = std::upper_bound(sent.begin(), sent.end(), std::make_pair(p.arrivalUs, INT64_MAX));
            if (it == sent.begin()) {
                ++unmatched;
                continue;
            }
            fromCapture.push_back(double(p.paintedUs - std::prev(it)->second) / 1000.0);
        }
        if (unmatched)
            std::fprintf(stderr, "%zu painted pictures without a capture\n", unmatched);

        double fpsSum = 0;
        double fpsMin = 1e9;
        uint64_t skipped = 0, painted = 0, decoded = 0, converted = 0, replaced = 0, conversions = 0;
        int refused = -refusedBefore;
        for (int i = 0; i < n; ++i) {
            PlayerStats s;
            LiveStatsRec l{};
            std::memset(&s, 0, sizeof s);
            std::memset(&l, 0, sizeof l);
            stats(ports[i], &s);
            liveStats(ports[i], &l);
            const double fps = double(s.painted - before[i].painted) / elapsed;
            fpsSum += fps;
            fpsMin = std::min(fpsMin, fps);
            skipped += l.skippedPictures - liveBefore[i].skippedPictures;
            painted += s.painted - before[i].painted;
            decoded += s.decoded - before[i].decoded;
            converted += s.handedToWindow - before[i].handedToWindow;
            replaced += s.notShown - before[i].notShown;
            conversions += l.conversions - liveBefore[i].conversions;
            refused += sessions[i] ? sessions[i]->RefusedBlocks() : 0;
        }

        for (int i = 0; i < n; ++i) {
            if (ports[i] >= 0)
                paintedHook(ports[i], nullptr, nullptr);
            Inner_Msg_t c = Inner_Msg_t::Make(LogicCmd::LiveCloseWnd, MSG_REQUEST);
            c.sequence = 100000 + i;
            c.SetWord(16, i % kChannels);
            c.SetWord(28, WND_LIVE);
            c.SetUWord(32, tokens[i]);
            c.SetUWord(36, static_cast<uint32_t>(windows[i]->winId()));
            c.SetWord(40, 1 + i / kChannels);
            logic->PostUiMessage(c);
        }
        wait.restart();
        while (live->SessionCount() > 0 && wait.elapsed() < 20000)
            Pump(app, 10);
        for (uint32_t t : tokens)
            PtrToken::Release(t);

        // the bare baseline of the same streams and sizes, right after
        const double bare = BareCores(media, sizes, std::min(seconds, 4));
        std::printf("%-9s %8.1f %8.1f %8llu %8d %8.2f %8.2f %7.2f %8.1fms %8.1fms %8.1fms %8.1fms %7.2fms %8llu %9llu "
                    "%8llu %8.2f%% %8.3f %7.1fms\n",
                    run.name.c_str(), fpsSum / n, fpsMin, static_cast<unsigned long long>(skipped), refused, cores,
                    bare, bare > 0 ? cores / bare : 0.0, Percentile(fromCapture, 0.5), Percentile(fromCapture, 0.99),
                    Percentile(latencies, 0.5), Percentile(latencies, 0.99),
                    painted ? cores * elapsed * 1000.0 / double(painted) : 0.0,
                    static_cast<unsigned long long>(decoded), static_cast<unsigned long long>(converted),
                    static_cast<unsigned long long>(painted), decoded ? 100.0 * double(replaced) / double(decoded) : 0.0,
                    painted ? double(conversions) / double(painted) : 0.0, Percentile(timerLate, 0.99));
        std::fflush(stdout);
    }
    logic.reset();
    for (int32_t h : logins)
        norv->Zelk_Logout(h);
    return 0;
}

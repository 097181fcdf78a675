// Player adapters side by side. For N ports (default 1, 4 and 16): feed the 1080p H.264 fixture at
// full speed through the player interface of the staged Norv_PlayApiSdk (over Tessor) and of the
// staged HikPlayAdapter (over PlayCtrl: the stream header first, then the same private frames),
// each port presenting into an offscreen widget, one adapter after the other in the same run.
// Prints decoded pictures per second per stream, CPU seconds per picture and HikPlayAdapter's
// ratio to Norv_PlayApiSdk.
//
// Usage: bench_player_adapters [seconds per run (default 4)] [port counts, e.g. 1,4,16]
#include "adapters/common/EsFrames.h"
#include "adapters/common/PlayApi.h"
#include "platform/hcnetsdk/HikStreamHeader.h"
#include "platform/tessor/Tessor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "TestPaths.h"

namespace {

// Measures two player libraries with the same workload. The fixture is wrapped into private frames
// once and cut into chunks that both adapters share. Each adapter is a table of function pointers
// resolved at run time, so one run routine drives either of them. In a run, one feeder thread per
// port pushes chunks while the main thread pumps Qt events; the figures are differences between
// two readings of decoded pictures and process CPU time. That CPU time covers all threads, feeders
// and event loop included.
double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Each chunk is an offset and a length into wrapped, so the chunks hold no bytes of their own and
// wrapped must stay unchanged while feeders read it.
struct Data {
    std::vector<uint8_t> wrapped;
    std::vector<std::pair<size_t, size_t>> chunks;  // one picture (with its audio) each
};

// Wraps the video and tone together, then parses the result again just to find the picture
// boundaries. The chunks follow one another without gaps.
Data Load()
{
    Data d;
    std::vector<uint8_t> es = privframe::ReadWholeFile(testpaths::Data("/media/h264_1080p25.h264"));
    std::vector<uint8_t> tone = privframe::ReadWholeFile(testpaths::Data("/media/tone_1khz_8k.alaw"));
    privframe::WrapOptions o;
    o.width = 1920;
    o.height = 1080;
    o.audio = tone.data();
    o.audioSize = tone.size();
    privframe::WrapElementaryStream(es.data(), es.size(), privframe::EsCodec::H264, o, d.wrapped);
    privframe::Parser p;
    p.Feed(d.wrapped.data(), d.wrapped.size());
    privframe::Frame f;
    size_t start = 0;
    bool first = true;
    while (p.Next(f)) {
        // A non-audio frame closes the chunk before it; audio stays with the picture it follows.
        // With frames at 0 (picture), 900 (audio) and 1100 (picture), the third one pushes {0,
        // 1100} and start becomes 1100.
        if (f.kind != privframe::KIND_AUDIO && !first) {
            d.chunks.push_back({start, size_t(p.LastFrameOffset()) - start});
            start = size_t(p.LastFrameOffset());
        }
        first = false;
    }
    // The last picture has no successor to close it. This push also means chunks is never empty,
    // which the feeders' modulo relies on.
    d.chunks.push_back({start, d.wrapped.size() - start});
    return d;
}

// The player interface of one staged adapter, with the figures of the library under it.
struct Adapter {
    const char* name = "";
    bool header = false;  // sends the stream header first (HikPlayAdapter)
    PFN_PlayApi_OpenStreamEx open = nullptr;
    PFN_PlayApi_StartPlay play = nullptr;
    PFN_PlayApi_InputData input = nullptr;
    PFN_PlayApi_CloseStream close = nullptr;
    int32_t (*stats)(int32_t, TessorStats*) = nullptr;  // by the library's own port numbers

    // Succeeds only if all five functions resolve. The core library must already be loaded by the
    // caller, because RTLD_NOLOAD returns a handle only to a library that is resident.
    bool Load(const char* adapterPath, const char* corePath, const char* statsName)
    {
        void* lib = dlopen(adapterPath, RTLD_NOW | RTLD_LOCAL);
        void* core = dlopen(corePath, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!lib || !core) {
            std::fprintf(stderr, "cannot load %s: %s\n", adapterPath, dlerror());
            return false;
        }
        open = reinterpret_cast<PFN_PlayApi_OpenStreamEx>(dlsym(lib, "PlayApi_OpenStreamEx"));
        play = reinterpret_cast<PFN_PlayApi_StartPlay>(dlsym(lib, "PlayApi_StartPlay"));
        input = reinterpret_cast<PFN_PlayApi_InputData>(dlsym(lib, "PlayApi_InputData"));
        close = reinterpret_cast<PFN_PlayApi_CloseStream>(dlsym(lib, "PlayApi_CloseStream"));
        stats = reinterpret_cast<int32_t (*)(int32_t, TessorStats*)>(dlsym(core, statsName));
        return open && play && input && close && stats;
    }
    // Sums running totals over library ports 0 to upTo - 1, skipping those the library reports no
    // figures for. Callers take the difference of two calls.
    uint64_t Decoded(int upTo) const
    {
        uint64_t n = 0;
        for (int i = 0; i < upTo; ++i) {
            TessorStats s{};
            if (stats(i, &s))
                n += s.decoded;
        }
        return n;
    }
};

struct Result {
    double fpsPerStream = 0;
    double cpuPerPicture = 0;
};

Result Run(QApplication& app, const Adapter& a, const Data& d, int ports, double seconds)
{
    std::vector<std::unique_ptr<QWidget>> widgets;
    // The widgets shrink as ports grow: 1920x1080 for one port, 960x540 for up to four, 480x270
    // beyond that.
    const int cols = ports <= 1 ? 1 : ports <= 4 ? 2 : 4;
    HIK_STREAM_HEADER h = MakeHikStreamHeader(false, 1920, 1080, 25, HIK_AUDIO_G711A);
    for (int i = 0; i < ports; ++i) {
        auto w = std::make_unique<QWidget>();
        w->setAttribute(Qt::WA_NativeWindow);
        w->setGeometry((i % cols) * 480, (i / cols) * 270, 1920 / cols, 1080 / cols);
        w->show();
        a.open(i, PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_REALTIME, nullptr, 0, nullptr);
        a.play(i, uint32_t(w->winId()));
        if (a.header)
            a.input(i, reinterpret_cast<uint8_t*>(&h), int32_t(sizeof h), 1);
        widgets.push_back(std::move(w));
    }
    app.processEvents();
    std::atomic<bool> run{true};
    std::vector<std::thread> feeders;
    for (int i = 0; i < ports; ++i) {
        // The port number is captured by value because the loop variable changes; the rest is by
        // reference, so the threads must be joined before Run returns.
        feeders.emplace_back([&, i] {
            uint64_t n = 0;
            while (run.load()) {
                const auto& c = d.chunks[n % d.chunks.size()];
                // A refused chunk is offered again after 200 microseconds, not skipped, so the
                // player's intake sets the pace. Checking run here too lets the thread stop while
                // its port keeps refusing.
                while (run.load() && !a.input(i, const_cast<uint8_t*>(d.wrapped.data() + c.first), int32_t(c.second), 2))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++n;
            }
        });
    }
    // Half a second of feeding goes unmeasured, which keeps opening and start-up out of the
    // figures.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 5);
    // Library ports: Tessor's are the client's; PlayCtrl hands out its own from 0.
    const uint64_t dec0 = a.Decoded(ports + 4);
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < qint64(seconds * 1000)) {
        app.processEvents(QEventLoop::AllEvents, 5);
        // The pause keeps the main thread from spinning, which would add to the CPU time measured.
        QThread::msleep(2);
    }
    const double wall = double(t.nsecsElapsed()) / 1e9;
    // Both differences are taken while the feeders still run, so that stopping and closing are not
    // counted.
    const uint64_t dec = a.Decoded(ports + 4) - dec0;
    const double cpu = CpuSeconds() - cpu0;
    // Feeders are joined before the ports close, so no input call meets a closed port, and the
    // widgets go last because the ports present into them.
    run = false;
    for (auto& f : feeders)
        f.join();
    for (int i = 0; i < ports; ++i)
        a.close(i);
    widgets.clear();
    app.processEvents();
    Result r;
    // With 4 ports, 2000 pictures in 4 seconds give 2000 / 4 / 4 = 125 per stream.
    r.fpsPerStream = double(dec) / wall / ports;
    r.cpuPerPicture = dec ? cpu / double(dec) : 0;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform on construction; the final 0 keeps a
    // value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    std::vector<int> counts = {1, 4, 16};
    if (argc > 2) {
        counts.clear();
        std::stringstream ss(argv[2]);
        std::string item;
        while (std::getline(ss, item, ','))
            counts.push_back(std::atoi(item.c_str()));
    }
    Adapter norv, hik;
    norv.name = "Norv_PlayApiSdk";
    hik.name = "HikPlayAdapter";
    hik.header = true;
    // Both core libraries are loaded here first, since Adapter::Load only looks up a resident
    // copy.
    dlopen(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    dlopen(testpaths::Stage("/bin/SDK/HikPlayAdapter/libplayctrl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!norv.Load(testpaths::Stage("/bin/SDK/NorvPlay/libNorv_PlayApiSdk.so").c_str(),
                   testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), "Tessor_GetStats") ||
        !hik.Load(testpaths::Stage("/bin/SDK/HikPlayAdapter/libHikPlayAdapter.so").c_str(),
                  testpaths::Stage("/bin/SDK/HikPlayAdapter/libplayctrl.so").c_str(), "PlayM4Sim_GetStats"))
        return 1;
    const Data d = Load();
    std::printf("%-8s %-26s %-26s %-10s\n", "streams", "Norv_PlayApiSdk pic/s (CPU s/pic)",
                "HikPlayAdapter pic/s (CPU s/pic)", "hik/norv");
    for (int n : counts) {
        Result a = Run(app, norv, d, n, seconds);
        Result b = Run(app, hik, d, n, seconds);
        // The ratio is the second adapter's rate over the first's, so 90 against 120 prints 0.75;
        // it prints 0.00 when the first decoded nothing.
        std::printf("%-8d %8.1f (%.4f)          %8.1f (%.4f)          %.2f\n", n, a.fpsPerStream, a.cpuPerPicture,
                    b.fpsPerStream, b.cpuPerPicture, a.fpsPerStream > 0 ? b.fpsPerStream / a.fpsPerStream : 0.0);
        std::fflush(stdout);
    }
    return 0;
}

// Grid benchmark. A live grid (64 windows) shows 16 and then 64 windows per page; each shown
// cell's picture widget is bound by its window id to a port of the staged Norv_PlayApiSdk fed
// the 360p H.264 fixture at 25 fps from a feeder thread. Over the measuring time it reports,
// from the player's own figures, painted per decoded pictures and dropped pictures, and the
// GUI thread's CPU time per painted picture. The same run then does the same with plain
// widgets of the same sizes (the baseline) and prints grid / plain ratios.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb bench_vistrel [seconds]

#include "adapters/common/EsFrames.h"
#include "adapters/common/PlayApi.h"
#include "platform/tessor/Tessor.h"
#include "vistrel/SplitConfig.h"
#include "vistrel/StyleConfig.h"
#include "vistrel/Vistrel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <thread>
#include <vector>
#include "TestPaths.h"

namespace {

// The player's own figures record (platform/tessor/Tessor.h), looked up in the staged library.
using PlayerStats = TessorStats;
using GetStatsFn = decltype(&Tessor_GetStats);

// Entry points found at run time with dlsym. main fills all six and returns 1 if one is null, so
// Run calls them without checks. stats comes from libtessor.so, the other five from
// libNorv_PlayApiSdk.so.
struct Player
{
    PFN_PlayApi_OpenStreamEx openEx = nullptr;
    PFN_PlayApi_StartPlay start = nullptr;
    PFN_PlayApi_InputData input = nullptr;
    PFN_PlayApi_StopPlay stop = nullptr;
    PFN_PlayApi_CloseStream close = nullptr;
    GetStatsFn stats = nullptr;
};

// Handed to openEx as the decode callback. It does nothing, because the figures are read through
// stats.
void OnDecode(int32_t, const uint8_t*, int32_t, const PLAYAPI_FRAME_INFO*, void*) {}

// Counts the calling thread only, so Run has to be called on the GUI thread. The feeder's time
// stays out of the result.
double GuiThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Waits in a nested event loop instead of sleeping, so Qt keeps handling paint events and timers
// on this thread meanwhile.
void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Totals over all ports of one run, restricted to the measuring time. guiCpu and seconds are both
// in seconds. Counts are held as double so that the divisions in Print and main keep their
// fractions.
struct Figures
{
    double decoded = 0;
    double painted = 0;
    double dropped = 0;
    double refused = 0;
    double guiCpu = 0;
    double seconds = 0;
};

// Binds every target to a port, feeds all ports at 25 fps for the warm-up and the measuring
// time, and returns the player's and the GUI thread's figures over the measuring time.
Figures Run(const Player& p, const std::vector<QWidget*>& targets, const std::vector<std::vector<uint8_t>>& frames,
            int seconds, int firstPort)
{
    const int n = int(targets.size());
    std::vector<int32_t> ports;
    for (int i = 0; i < n; ++i)
    {
        const int32_t port = firstPort + i;
        // Both calls must return 1. A port that fails is reported and left out of ports, so it is
        // neither fed nor counted, and the run goes on with the rest.
        if (p.openEx(port, PLAYAPI_LIVE_BUFFER_SIZE, PLAYAPI_STREAM_REALTIME, &OnDecode, 1, nullptr) != 1
            || p.start(port, uint32_t(targets[size_t(i)]->winId())) != 1)
        {
            std::fprintf(stderr, "port %d did not open\n", port);
            continue;
        }
        ports.push_back(port);
    }
    // The GUI thread clears feeding while the feeder reads it, and the feeder raises refused while
    // the GUI thread reads it, hence the atomics. ports needs no lock: it is complete before the
    // thread starts and does not change afterwards.
    std::atomic<bool> feeding{true};
    std::atomic<uint64_t> refused{0};
    std::thread feeder([&] {
        auto next = std::chrono::steady_clock::now();
        size_t frame = 0;
        while (feeding)
        {
            // The index wraps, so the fixture repeats for as long as the run lasts. In one pass
            // every port gets the same frame.
            std::vector<uint8_t>& chunk = const_cast<std::vector<uint8_t>&>(frames[frame % frames.size()]);
            // A return of 0 counts as one refusal. The frame is not offered to that port again.
            for (int32_t port : ports)
                if (p.input(port, chunk.data(), int32_t(chunk.size()), 2) == 0)
                    ++refused;
            ++frame;
            // The deadline moves on from the previous deadline, not from now, so feeding time does
            // not add up: a pass of 10 ms is followed by a sleep of 30 ms. After a pass longer
            // than 40 ms the sleep returns at once and the feeder catches up.
            next += std::chrono::milliseconds(40);
            std::this_thread::sleep_until(next);
        }
    });
    Pump(2000);  // first key frame, decoders up, windows painted once

    // Adds up the counters of the bound ports, starting from zero on each call. A port whose stats
    // call fails adds nothing.
    auto total = [&](PlayerStats& sum) {
        sum = PlayerStats{};
        for (int32_t port : ports)
        {
            PlayerStats s{};
            if (p.stats(port, &s))
            {
                sum.decoded += s.decoded;
                sum.painted += s.painted;
                sum.dropped += s.dropped;
            }
        }
    };
    // The counters also hold the warm-up, so it is subtracted. With 16 ports at 25 fps and nothing
    // lost, 2 s of warm-up give about 800 decoded pictures and 10 s more bring that to 4800, which
    // leaves 4000.
    PlayerStats before;
    total(before);
    const uint64_t refusedBefore = refused;
    const double cpu0 = GuiThreadCpuSeconds();
    QElapsedTimer t;
    t.start();
    Pump(seconds * 1000);
    Figures f;
    // The time that really passed, since the event loop can overrun the requested time. The rates
    // are divided by this value.
    f.seconds = t.elapsed() / 1000.0;
    // Read before the second total, as cpu0 was read after the first, so the cost of querying the
    // ports is not charged to painting.
    f.guiCpu = GuiThreadCpuSeconds() - cpu0;
    PlayerStats after;
    total(after);
    f.decoded = double(after.decoded - before.decoded);
    f.painted = double(after.painted - before.painted);
    f.dropped = double(after.dropped - before.dropped);
    f.refused = double(refused - refusedBefore);

    // The feeder must have ended before the ports are closed, or it could feed a closed port. It
    // also uses locals of this function by reference. The join can wait for the rest of a 40 ms
    // step.
    feeding = false;
    feeder.join();
    // Ports are stopped here while the target widgets still exist: the caller destroys them only
    // after Run returns.
    for (int32_t port : ports)
    {
        p.stop(port);
        p.close(port);
    }
    return f;
}

// Decoded and painted are printed per second, dropped and refused as totals. 2 s of GUI time over
// 4000 painted pictures gives 0.500 ms per picture. A zero divisor prints as 0.
void Print(const char* name, int windows, const Figures& f)
{
    std::printf("%-8s %4d %10.1f %10.1f %9.3f %10.3f %8.0f %8.0f\n", name, windows, f.decoded / f.seconds,
                f.painted / f.seconds, f.decoded > 0 ? f.painted / f.decoded : 0.0,
                f.painted > 0 ? f.guiCpu * 1000.0 / f.painted : 0.0, f.dropped, f.refused);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Text that is not a number becomes 0 in atoi and is raised to 1 second.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    // A scratch program tree with the staged skins, so the grid finds its style and pictures.
    QTemporaryDir tree;
    QDir().mkpath(tree.path() + "/bin");
    QDir().mkpath(tree.path() + "/Organization");
    QFile cfg(tree.path() + "/Organization/Config.ini");
    if (cfg.open(QIODevice::WriteOnly))
        cfg.write("[style]\nstyle=1\n");
    cfg.close();
    for (const char* folder : {"ResourcesBlank", "ResourcesWhite", "Resources"})
        QFile::link(testpaths::QStage("/") + folder, tree.path() + "/" + folder);
    // The folder passed is bin. The configuration and the skin links lie beside it, one level up.
    SetVistrelProgramFolder(tree.path() + "/bin");

    Player p;
    void* h = dlopen(testpaths::Stage("/bin/SDK/NorvPlay/libNorv_PlayApiSdk.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the figures
    // come from the copy loaded with the player and not from a second one.
    void* tessor = h ? dlopen(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (!h || !tessor)
    {
        std::fprintf(stderr, "the staged player is not available\n");
        return 1;
    }
    p.openEx = reinterpret_cast<PFN_PlayApi_OpenStreamEx>(dlsym(h, "PlayApi_OpenStreamEx"));
    p.start = reinterpret_cast<PFN_PlayApi_StartPlay>(dlsym(h, "PlayApi_StartPlay"));
    p.input = reinterpret_cast<PFN_PlayApi_InputData>(dlsym(h, "PlayApi_InputData"));
    p.stop = reinterpret_cast<PFN_PlayApi_StopPlay>(dlsym(h, "PlayApi_StopPlay"));
    p.close = reinterpret_cast<PFN_PlayApi_CloseStream>(dlsym(h, "PlayApi_CloseStream"));
    p.stats = reinterpret_cast<GetStatsFn>(dlsym(tessor, "Tessor_GetStats"));
    if (!p.openEx || !p.start || !p.input || !p.stop || !p.close || !p.stats)
    {
        std::fprintf(stderr, "the player's functions are missing\n");
        return 1;
    }

    // The fixture as one private frame per picture, fed one frame per 40 ms.
    const std::vector<uint8_t> es = privframe::ReadWholeFile(testpaths::Data("/media/h264_360p25.h264"));
    std::vector<std::vector<uint8_t>> frames;
    privframe::WrapOptions o;
    o.width = 640;
    o.height = 360;
    // Matches the feeder's step of 40 ms.
    o.frameRate = 25;
    for (const privframe::AccessUnit& au : privframe::SplitAccessUnits(es.data(), es.size(), privframe::EsCodec::H264))
    {
        std::vector<uint8_t> chunk;
        privframe::WrapElementaryStream(es.data() + au.offset, au.size, privframe::EsCodec::H264, o, chunk);
        frames.push_back(std::move(chunk));
    }
    // Run takes the frame index modulo frames.size(), so an empty list must not get past this
    // point.
    if (frames.empty())
    {
        std::fprintf(stderr, "no fixture\n");
        return 1;
    }

    std::printf("grid benchmark: %d s per run, %u cores, platform %s, %zu fixture frames\n", seconds,
                std::thread::hardware_concurrency(), qPrintable(QGuiApplication::platformName()), frames.size());
    std::printf("%-8s %4s %10s %10s %9s %10s %8s %8s\n", "run", "win", "decoded/s", "painted/s", "pnt/dec",
                "gui ms/pic", "dropped", "refused");
    const QRect area(20, 20, 1280, 770);
    // Each run gets ports of its own: 60 to 75 and 76 to 91 for 16 windows, then 92 to 155 and 156
    // to 219 for 64.
    int port = 60;
    for (int perPage : {16, 64})
    {
        Figures grid;
        // Filled from the grid's cells and kept beyond its scope, so the plain widgets can copy
        // the sizes. The grid is destroyed before the plain window is shown, so the two never
        // compete for the GUI thread.
        std::vector<QSize> sizes;
        {
            CVistrel vistrel(nullptr, WND_TYPE_MONITOR, 64);
            vistrel.SetShowWndNo(perPage);
            vistrel.setGeometry(area);
            vistrel.show();
            Pump(500);
            std::vector<QWidget*> targets;
            for (int i = 0; i < perPage; ++i)
            {
                vistrel.EnableRefresh(i, false);
                auto* w = static_cast<QWidget*>(vistrel.GetHWND(i));
                targets.push_back(w);
                sizes.push_back(w->size());
            }
            grid = Run(p, targets, frames, seconds, port);
            port += perPage;
        }
        Print(perPage == 16 ? "grid16" : "grid64", perPage, grid);

        Figures plain;
        {
            // Owns the layout and the child widgets, which go with it at the end of the scope.
            // targets only borrows them.
            QWidget top;
            top.setStyleSheet("background-color: #191c20;");
            auto* layout = new QGridLayout(&top);
            layout->setSpacing(2);
            layout->setContentsMargins(0, 0, 0, 0);
            const int side = perPage == 16 ? 4 : 8;
            std::vector<QWidget*> targets;
            for (int i = 0; i < perPage; ++i)
            {
                auto* w = new QWidget(&top);
                w->setFixedSize(sizes[size_t(i)]);
                // Row, then column: with 4 per side, widget 6 lands in row 1, column 2.
                layout->addWidget(w, i / side, i % side);
                targets.push_back(w);
            }
            top.setGeometry(area);
            top.show();
            Pump(500);
            plain = Run(p, targets, frames, seconds, port);
            port += perPage;
        }
        Print(perPage == 16 ? "plain16" : "plain64", perPage, plain);
        // A painted share of 0.95 in the grid against 1.00 in plain widgets prints 0.95. For the
        // cost, 0.6 ms against 0.5 ms prints 1.20, so above 1 the grid is dearer. A printed 0.00
        // can also mean that the plain run had nothing to divide by.
        const double gridShare = grid.decoded > 0 ? grid.painted / grid.decoded : 0;
        const double plainShare = plain.decoded > 0 ? plain.painted / plain.decoded : 0;
        const double gridCost = grid.painted > 0 ? grid.guiCpu / grid.painted : 0;
        const double plainCost = plain.painted > 0 ? plain.guiCpu / plain.painted : 0;
        std::printf("ratio%-3d painted/decoded grid/plain %.2f, GUI CPU per picture grid/plain %.2f\n", perPage,
                    plainShare > 0 ? gridShare / plainShare : 0.0, plainCost > 0 ? gridCost / plainCost : 0.0);
        std::fflush(stdout);
    }
    // Done once the last grid is gone and while the scratch tree still exists, so the program
    // folder no longer points into it when it is removed.
    SetVistrelProgramFolder(QString());
    CSplitConfig::Reset();
    CStyleConfig::Release();
    return 0;
}

// Live video benchmark. A generated set of 16 simulated four-channel devices (main stream 1080p
// H.264, sub stream 360p H.264, 25 fps, paced in real time) is logged in through the staged NorvSDK;
// then for N = 1, 4, 16 (main streams) and 64 (sub streams) the live module opens N channels from
// messages alone into N offscreen windows, and over a measuring window prints per run:
//   - presented pictures per second per window (mean, lowest), pictures dropped before painting;
//   - CPU per stream (process CPU time over the window, divided by N);
//   - latency from a picture leaving the simulated device to its presentation (median, 99th
//     percentile): a sampler at 0.5 ms notes when each session's packet count grows (the device
//     thread hands the block to the module at once) and when the player's painted count grows;
//     a paint is matched with the newest block that arrived before it.
//
// Usage: bench_live [seconds per run (default 5)] [counts, e.g. 1,4,16,64]

#include "LiveCommon.h"

#include "logic/DecodeChannelPool.h"
#include "logic/DeviceSdkLib.h"
#include "logic/LiveEnv.h"
#include "logic/LogicMdl.h"
#include "logic/RealPlayMdl.h"
#include "logic/RealPlaySession.h"
#include "logic/SdkManager.h"
#include "core/PtrToken.h"
#include "store/DeviceRecord.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <vector>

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
        QFile::link(QStringLiteral(MIREO_TEST_DATA_DIR "/media/") + m, dir + "/media/" + m);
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

struct Probe {
    CRealPlaySession* session = nullptr;
    int port = -1;
    std::vector<double> arrivals;  // when the session's packet count grew
    std::vector<double> paints;    // when the painted count grew
    int lastPackets = 0;
    uint64_t lastPainted = 0;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> counts = {1, 4, 16, 64};
    if (argc > 2) {
        counts.clear();
        std::stringstream ss(argv[2]);
        std::string item;
        while (std::getline(ss, item, ','))
            counts.push_back(std::atoi(item.c_str()));
    }
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    setenv("MIREO_DEVSIM_XML", WriteDeviceSet(tmp.path()).toUtf8().constData(), 1);

    const QString bin = QStringLiteral(MIREO_STAGE_DIR "/bin");
    const QString cwd = QDir::currentPath();
    CSdkManager mgr([bin] { return bin; });
    mgr.LoadAllSdk();
    QDir::setCurrent(cwd);
    CDecodeChannelPool pool(&mgr);
    pool.SetNotifyPoster([](const Inner_Msg_t&) {});
    pool.CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
    void* tessor = dlopen(MIREO_STAGE_DIR "/bin/SDK/NorvPlay/libtessor.so", RTLD_NOW | RTLD_NOLOAD);
    GetStatsFn stats = tessor ? reinterpret_cast<GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;
    CDeviceSdkLib* norv = mgr.GetDeviceSdk(0);
    if (!norv || !stats) {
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

    std::printf("live benchmark: %d s per run, %u cores\n", seconds, std::thread::hardware_concurrency());
    std::printf("%6s %6s %10s %10s %9s %12s %12s %12s\n", "chans", "stream", "fps/win", "min fps", "dropped",
                "cpu/stream", "lat median", "lat p99");
    for (int n : counts) {
        n = std::min(n, kDevices * kChannels);
        const int stream = n > 16 ? 2 : 1;
        {
            std::lock_guard<std::mutex> lock(g_uiLock);
            g_ui.clear();
        }
        std::vector<std::unique_ptr<QWidget>> windows;
        std::vector<uint32_t> tokens;
        const int cols = n <= 1 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
        for (int i = 0; i < n; ++i) {
            windows.emplace_back(new QWidget);
            windows.back()->setAttribute(Qt::WA_NativeWindow);
            windows.back()->resize(1280 / cols, 720 / cols);
            windows.back()->show();
            tokens.push_back(PtrToken::Register(windows.back().get()));
        }
        app.processEvents();
        for (int i = 0; i < n; ++i) {
            Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LiveOpenVideo, MSG_NOTIFY);
            m.SetWord(16, i % kChannels);
            m.SetWord(20, stream);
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

        std::vector<Probe> probes(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            probes[i].session = live->FindSession(CRealPlayMdl::MakeKey(1 + i / kChannels, i % kChannels));
            probes[i].port = probes[i].session ? probes[i].session->DecodePort() : -1;
        }
        Pump(app, 1000);  // the streams settle: first key frame, decoders up

        std::vector<PlayerStats> before(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::memset(&before[i], 0, sizeof before[i]);
            stats(probes[i].port, &before[i]);
            probes[i].lastPainted = before[i].painted;
            probes[i].lastPackets = probes[i].session ? probes[i].session->PacketCount() : 0;
        }
        std::atomic<bool> stop{false};
        std::thread sampler([&] {
            while (!stop) {
                const double t = NowMs();
                for (Probe& p : probes) {
                    if (!p.session)
                        continue;
                    const int packets = p.session->PacketCount();
                    if (packets != p.lastPackets) {
                        p.arrivals.push_back(t);
                        p.lastPackets = packets;
                    }
                    PlayerStats s;
                    if (stats(p.port, &s) && s.painted != p.lastPainted) {
                        p.paints.push_back(t);
                        p.lastPainted = s.painted;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        const double cpu0 = CpuSeconds();
        const double t0 = NowMs();
        Pump(app, seconds * 1000);
        const double elapsed = (NowMs() - t0) / 1000.0;
        const double cpu = CpuSeconds() - cpu0;
        stop = true;
        sampler.join();

        double fpsSum = 0;
        double fpsMin = 1e9;
        uint64_t dropped = 0;
        std::vector<double> latencies;
        for (int i = 0; i < n; ++i) {
            PlayerStats s;
            std::memset(&s, 0, sizeof s);
            stats(probes[i].port, &s);
            const double fps = double(s.painted - before[i].painted) / elapsed;
            fpsSum += fps;
            fpsMin = std::min(fpsMin, fps);
            dropped += (s.dropped - before[i].dropped) + (s.notShown - before[i].notShown);
            const Probe& p = probes[i];
            size_t a = 0;
            for (double paint : p.paints) {
                while (a + 1 < p.arrivals.size() && p.arrivals[a + 1] <= paint)
                    ++a;
                if (!p.arrivals.empty() && p.arrivals[a] <= paint)
                    latencies.push_back(paint - p.arrivals[a]);
            }
        }
        std::printf("%6d %6s %10.1f %10.1f %9llu %11.1f%% %10.1fms %10.1fms\n", n, stream == 1 ? "main" : "sub",
                    fpsSum / n, fpsMin, static_cast<unsigned long long>(dropped), 100.0 * cpu / elapsed / n,
                    Percentile(latencies, 0.5), Percentile(latencies, 0.99));
        std::fflush(stdout);

        for (int i = 0; i < n; ++i) {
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
    }
    logic.reset();
    for (int32_t h : logins)
        norv->Zelk_Logout(h);
    return 0;
}

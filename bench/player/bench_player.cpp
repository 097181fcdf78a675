// Player benchmark: CPU per painted picture. For N = 1, 4, 16 streams of the 1080p H.264
// fixture at 25 fps each, tiled in a 1920x1080 area (one 1920x1080 window, 2x2 of 960x540,
// 4x4 of 480x270): N Tessor ports fed in real time into widgets of the tile size, measured as
// process CPU time per painted picture; against it, in the same run (before and after), a bare
// loop of N threads that decodes the same stream at 25 fps with libavcodec and converts each
// picture with libswscale to the same tile size. The ratio is the player's cost over the
// unavoidable decode and conversion.
//
// Under xcb the picture must also reach the screen, which costs the X server a copy whatever the
// client does; so there the bare loop is run a second way too, showing each converted picture the
// cheapest way an X11 client without GL can (converted straight into an MIT-SHM segment, one put
// per picture into a window of the tile size on the same server, see ShmShow.h), and the X
// server's CPU is measured on both sides: the goal ratio is (player + X server during the player)
// / (showing bare loop + X server during it). The process-only ratio against the bare loop that
// shows nothing is printed beside it, and (player + X) against that loop.
//
// Both sides are measured warm (after the same 1 s warm-up: decoder open, first key frame, buffers
// written once), as long as each other, in rounds that alternate which side runs first; the shown
// loop's windows and segments are made once and kept for every round. A full run's sides take
// turns in slices of a second within each round (see "Sliced rounds"), so that the machine's
// changing load falls on each side alike.
//
// Usage: bench_player [seconds per run (default 6)] [stream counts, e.g. 1,4,16] [rounds (default 5)]
//                     [player | bare | shown: only the player's runs, only the bare loop, or only the
//                      bare loop that shows its pictures (xcb), e.g. under a profiler;
//                      grid: a full run with the player's tiles as native child windows of one main
//                      window inside an alien page, under the main window's clock (a window of
//                      its own inside the main window's), as the client's grid cells are;
//                      player-grid: only those runs; grid-childclock, player-grid-childclock: the
//                      clock as it was drawn before (a transparent child widget); grid-noclock,
//                      player-grid-noclock: no clock;
//                      instr, instr-grid, instr-grid-childclock: instructions per painted picture instead
//                      of CPU time, see below; full (or nothing): the full run stand-alone]
//                     [slice seconds (default 1): full runs take turns in slices of about this length,
//                      see "Sliced rounds"; 0: each side's run in one piece, one side after the other]
// Offscreen by default; QT_QPA_PLATFORM=xcb under Xvfb for the X server's share.
//
// Instructions (`instr`, `instr-grid`; the first argument is then the pictures measured per
// stream, default 25): CPU time on a shared machine moves by more than the 5 % looked for, so the
// same comparison is counted in instructions under callgrind, which does not depend on load:
//     LD_PRELOAD=<build>/bench/player/libbench_player_valgrind_shim.so \
//         valgrind --tool=callgrind --instr-atstart=no bench_player 25 1,4,16 1 instr
// run in a scratch directory (the dumps are read back from it; the preloaded module answers for a
// timer probe valgrind cannot run here, made by a library the decoder loads). Both sides decode the same
// pictures of the same stream: 25 unmeasured pictures per stream first (the timed mode's 1 s
// warm-up), then the measured ones; paced by pictures, not time (a stream gets its next picture
// when the previous one was painted, or converted by the bare loop), so that slow decoding under
// callgrind paints every picture on both sides. The clock of `instr-grid` ticks once per 25
// pictures. Under xcb the X server's instructions are counted too when it runs under callgrind
// (`valgrind --tool=callgrind --instr-atstart=no Xvfb :N ...`): the benchmark turns its counting
// on and off around each measured span (callgrind_control) and reads its dumps from its working
// directory.
#include "adapters/common/EsFrames.h"
#include "platform/tessor/Tessor.h"
#include "widgets/MyLabel.h"
#include "ShmShow.h"

// valgrind's client requests come with valgrind; a machine without it builds the benchmark
// without the instruction-count mode.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAVE_CALLGRIND 1
#else
#define BENCH_HAVE_CALLGRIND 0
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(tag) (void)(tag)
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <QPainter>
#include <QTime>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestPaths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The process serving the local display $DISPLAY (":N" or "unix:N", screen ignored): the owner of
// the display's listening socket (/tmp/.X11-unix/XN, also in the abstract name space), found by the
// socket's inode in /proc/net/unix and then among the processes' open files. So the server is found
// however it was started (a fixed number on its command line, -displayfd, a wrapper script);
// -1 when there is none or the display is not local.
int XServerPid(std::string *command)
{
    const char *display = std::getenv("DISPLAY");
    if (!display) return -1;
    const std::string d = display;
    const size_t colon = d.rfind(':');
    if (colon == std::string::npos) return -1;
    const std::string host = d.substr(0, colon);
    if (!host.empty() && host != "unix") return -1;
    const std::string number = d.substr(colon + 1, d.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    const std::string path = "/tmp/.X11-unix/X" + number;
    std::vector<std::string> sockets; // "socket:[inode]" of every socket bound to that name
    {
        std::ifstream f("/proc/net/unix");
        std::string line;
        std::getline(f, line); // the heading
        while (std::getline(f, line)) {
            std::stringstream ss(line);
            std::string num, refs, protocol, flags, type, state, inode, name;
            if (!(ss >> num >> refs >> protocol >> flags >> type >> state >> inode >> name)) continue;
            if (name == path || name == "@" + path) sockets.push_back("socket:[" + inode + "]");
        }
    }
    if (sockets.empty()) return -1;
    const int self = int(getpid());
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int candidate = entry.toInt(&ok);
        if (!ok || candidate == self) continue;
        const std::string fdDir = "/proc/" + entry.toStdString() + "/fd/";
        for (const QString &fd : QDir(QString::fromStdString(fdDir)).entryList(QDir::Files | QDir::System)) {
            char target[64];
            const ssize_t n = readlink((fdDir + fd.toStdString()).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            if (std::find(sockets.begin(), sockets.end(), target) == sockets.end()) continue;
            if (command) {
                std::ifstream c("/proc/" + entry.toStdString() + "/cmdline");
                std::string cmd((std::istreambuf_iterator<char>(c)), std::istreambuf_iterator<char>());
                std::replace(cmd.begin(), cmd.end(), '\0', ' ');
                *command = cmd;
            }
            return candidate;
        }
    }
    return -1;
}

// The X server's CPU seconds so far (under xcb: the server of $DISPLAY, see XServerPid); -1 when
// there is none, as on the offscreen platform.
double XServerCpuSeconds()
{
    static int pid = -1;
    static bool looked = false;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return -1;
    if (!looked) {
        looked = true;
        std::string command;
        pid = XServerPid(&command);
        if (pid > 0) std::printf("X server of %s: pid %d (%s), its CPU counted\n", std::getenv("DISPLAY"), pid, command.c_str());
    }
    if (pid < 0) return -1;
    // every thread's run time in nanoseconds (schedstat), finer than the clock ticks of stat
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    unsigned long long ns = 0;
    bool any = false;
    for (const QString &task : QDir(QString::fromStdString(tasks)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream f(tasks + task.toStdString() + "/schedstat");
        unsigned long long run = 0;
        if (f >> run) {
            ns += run;
            any = true;
        }
    }
    return any ? double(ns) / 1e9 : -1;
}

// A "Vm...:" line of /proc/self/status in KiB: "VmRSS:" now, "VmHWM:" its peak.
long StatusKb(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(f, line))
        if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
    return 0;
}

// The process's peak resident memory over the measured time, without sampling it (a timer
// reading /proc/self/status in the GUI thread would be charged to the player alone): the
// kernel's high-water mark, reset when the measured time starts.
bool ResetPeakRss()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return bool(f);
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
    d.es = privframe::ReadWholeFile(testpaths::Data("/media/h264_1080p25.h264"));
    d.units = privframe::SplitAccessUnits(d.es.data(), d.es.size(), privframe::EsCodec::H264);
    std::vector<uint8_t> tone = privframe::ReadWholeFile(testpaths::Data("/media/tone_1khz_8k.alaw"));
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

// Both sides run this long before they are measured: decoders open, first key frame decoded,
// buffers and converters made and written once.
constexpr double kWarmUpSeconds = 1.0;

// ---- The instruction-count mode (see the head of the file) ----

// Pictures per stream decoded before counting: the timed mode's warm-up at 25 fps.
constexpr int kInstrWarmPictures = 25;

// The total of a callgrind dump in `dir` whose trigger names `tag`; 0 when there is none.
uint64_t CallgrindDumpTotal(const std::string &dir, const std::string &tag)
{
    for (const QString &name : QDir(QString::fromStdString(dir)).entryList({QStringLiteral("callgrind.out*")}, QDir::Files)) {
        std::ifstream f(dir + "/" + name.toStdString());
        std::string line;
        bool ours = false;
        uint64_t total = 0;
        while (std::getline(f, line)) {
            if (line.rfind("desc: Trigger:", 0) == 0) {
                // the tag ends the trigger's text (a client request's name, or callgrind_control's)
                ours = line.size() >= tag.size() && line.compare(line.size() - tag.size(), tag.size(), tag) == 0;
                if (!ours) break;
            } else if (ours && (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)) {
                total = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
                if (line[0] == 't') break;
            }
        }
        if (ours) return total;
    }
    return 0;
}

// The X server's counting, when it runs under callgrind: pid, and the directory of its dumps.
struct XCallgrind {
    int pid = -1;
    std::string dir;
};

XCallgrind FindXCallgrind()
{
    XCallgrind x;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return x;
    std::string command;
    const int pid = XServerPid(&command);
    if (pid <= 0 || command.find("callgrind") == std::string::npos) return x;
    char cwd[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    const ssize_t n = readlink(link.c_str(), cwd, sizeof cwd - 1);
    if (n <= 0) return x;
    cwd[n] = '\0';
    x.pid = pid;
    x.dir = cwd;
    return x;
}

bool XControl(const XCallgrind &x, const std::string &args)
{
    const std::string cmd = "callgrind_control " + args + " " + std::to_string(x.pid) + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The measured span of every stream: pictures [warm, warm + pictures). The last stream to reach
// its start zeroes the counters (and turns the X server's counting on) while the others wait, so
// that no stream's measured picture runs uncounted; the last to reach its end dumps them.
class InstrSpan
{
public:
    InstrSpan(int streams, int pictures, std::string tag, const XCallgrind *x)
        : m_streams(streams), m_pictures(pictures), m_tag(std::move(tag)), m_x(x)
    {
    }
    // A stream has completed `done` pictures; false once it has done all it should.
    bool Picture(uint64_t done)
    {
        if (done == uint64_t(kInstrWarmPictures)) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (++m_started == m_streams) {
                if (m_x && m_x->pid > 0) {
                    XControl(*m_x, "-z");
                    XControl(*m_x, "-i on");
                }
                CALLGRIND_START_INSTRUMENTATION;
                CALLGRIND_ZERO_STATS;
                m_go.notify_all();
            } else {
                m_go.wait(lock, [this] { return m_started == m_streams; });
            }
        }
        if (done < uint64_t(kInstrWarmPictures + m_pictures)) return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (++m_ended == m_streams) {
            CALLGRIND_DUMP_STATS_AT(m_tag.c_str());
            CALLGRIND_STOP_INSTRUMENTATION;
            if (m_x && m_x->pid > 0) {
                // the server has had the last put by now; give it time to finish it
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                XControl(*m_x, "-i off");
                XControl(*m_x, "-d " + m_tag);
            }
            m_done.notify_all();
            if (m_onEnd) m_onEnd();
        }
        return false;
    }
    void OnEnd(std::function<void()> f) { m_onEnd = std::move(f); }
    void WaitEnd()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_ended == m_streams; });
    }
    // Instructions of the process, and of the X server (-1 when not counted), in the span.
    uint64_t ProcessTotal() const { return CallgrindDumpTotal(".", m_tag); }
    int64_t XTotal() const
    {
        if (!m_x || m_x->pid <= 0) return -1;
        // callgrind_control's dump may land a moment after it returns
        for (int i = 0; i < 50; ++i) {
            if (const uint64_t t = CallgrindDumpTotal(m_x->dir, m_tag)) return int64_t(t);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    uint64_t Pictures() const { return uint64_t(m_streams) * uint64_t(m_pictures); }

private:
    const int m_streams, m_pictures;
    const std::string m_tag;
    const XCallgrind *m_x;
    std::function<void()> m_onEnd;
    std::mutex m_mutex;
    std::condition_variable m_go, m_done;
    int m_started = 0, m_ended = 0;
};

// One stream of the bare loop: decodes the fixture's pictures in turn and converts each to w x h
// RGB32 with libswscale, into a buffer of its own or (`show`) straight into the shared segment of
// a window that then shows it, one put per picture.
class BareStream
{
public:
    BareStream(const Data &d, int w, int h, ShmShow *show) : m_d(d), m_w(w), m_h(h), m_show(show)
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_c = avcodec_alloc_context3(codec);
        m_c->thread_count = 1;
        m_c->flags2 |= AV_CODEC_FLAG2_FAST;
        avcodec_open2(m_c, codec, nullptr);
        m_pkt = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_rgb.resize(show ? 0 : size_t(w) * size_t(h) * 4);
    }
    ~BareStream()
    {
        if (m_show) m_show->WaitIdle();
        sws_freeContext(m_sws);
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
        avcodec_free_context(&m_c);
    }
    // Decodes the next picture; `converted` runs for each picture converted (false: stop early).
    template <class Converted> void Next(Converted converted)
    {
        const auto &u = m_d.units[m_fed++ % m_d.units.size()];
        m_pkt->data = const_cast<uint8_t *>(m_d.es.data() + u.offset);
        m_pkt->size = int(u.size);
        avcodec_send_packet(m_c, m_pkt);
        while (avcodec_receive_frame(m_c, m_frame) == 0) {
            m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height, AVPixelFormat(m_frame->format), m_w,
                                         m_h, AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
            if (m_show) m_show->WaitIdle(); // the server has read the previous picture
            uint8_t *dst[4] = {m_show ? m_show->Pixels() : m_rgb.data(), nullptr, nullptr, nullptr};
            int stride[4] = {m_show ? m_show->Stride() : m_w * 4, 0, 0, 0};
            sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, stride);
            if (m_show) m_show->Put();
            if (!converted()) break;
        }
    }
    uint64_t Fed() const { return m_fed; }

private:
    const Data &m_d;
    int m_w, m_h;
    ShmShow *m_show;
    AVCodecContext *m_c = nullptr;
    AVPacket *m_pkt = nullptr;
    AVFrame *m_frame = nullptr;
    SwsContext *m_sws = nullptr;
    std::vector<uint8_t> m_rgb;
    uint64_t m_fed = 0;
};

struct BareResult {
    double cpuPerPicture = 0; // the process's
    double xCpuPerPicture = -1; // the X server's, under xcb
    uint64_t pictures = 0;
};

// Bare decode plus conversion: N threads, each decoding the stream at 25 fps and converting
// every picture to w x h RGB32: into a buffer of its own, or (`shows`, one per thread) straight
// into the shared segment of a window that then shows it. Measured as the player is: after a
// warm-up of the same length (decoder open, first key frame, every buffer written once), so that
// neither side pays its start-up in the measured time.
//
// With `span` (the instruction-count mode): no pacing by time, each thread decodes its pictures one
// after the other and the span counts them; `seconds` is not used.
BareResult Bare(const Data &d, int threads, int w, int h, double seconds,
                const std::vector<std::unique_ptr<ShmShow>> *shows = nullptr, InstrSpan *span = nullptr)
{
    std::atomic<bool> run{true};
    std::vector<std::atomic<uint64_t>> counts(static_cast<size_t>(threads));
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t) {
        ts.emplace_back([&, t] {
            BareStream stream(d, w, h, shows ? (*shows)[size_t(t)].get() : nullptr);
            const auto t0 = std::chrono::steady_clock::now();
            uint64_t converted = 0;
            bool more = true;
            while (more && run.load()) {
                if (!span) std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * stream.Fed()));
                stream.Next([&] {
                    counts[size_t(t)].fetch_add(1);
                    if (span && !span->Picture(++converted)) more = false;
                    return true;
                });
            }
            if (span) span->WaitEnd(); // no stream's clean-up inside another's measured span
        });
    }
    auto pictures = [&] {
        uint64_t n = 0;
        for (const auto &c : counts) n += c.load();
        return n;
    };
    if (span) {
        span->WaitEnd();
        for (auto &t : ts) t.join();
        BareResult r;
        r.pictures = span->Pictures();
        return r;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
    const double cpu0 = CpuSeconds();
    const double xcpu0 = XServerCpuSeconds();
    const uint64_t n0 = pictures();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = CpuSeconds() - cpu0;
    const double xcpu = xcpu0 >= 0 ? XServerCpuSeconds() - xcpu0 : -1;
    BareResult r;
    r.pictures = pictures() - n0;
    run = false;
    for (auto &t : ts) t.join();
    if (r.pictures) {
        r.cpuPerPicture = cpu / double(r.pictures);
        if (xcpu >= 0) r.xCpuPerPicture = xcpu / double(r.pictures);
    }
    return r;
}

// The windows the bare loop shows its pictures in (xcb): one per thread at the player's tile
// places, made once for every round (hidden while the player runs).
std::vector<std::unique_ptr<ShmShow>> OpenShows(int threads, int w, int h, std::string *error)
{
    std::vector<std::unique_ptr<ShmShow>> shows;
    const int cols = 1920 / w;
    for (int i = 0; i < threads; ++i) {
        auto s = ShmShow::Open((i % cols) * w, (i / cols) * h, w, h, error);
        if (!s) return {};
        s->Show(false);
        shows.push_back(std::move(s));
    }
    return shows;
}

BareResult BareShown(const Data &d, std::vector<std::unique_ptr<ShmShow>> &shows, int w, int h, double seconds,
                     InstrSpan *span = nullptr)
{
    if (shows.empty()) return BareResult{};
    for (auto &s : shows) s->Show(true);
    const BareResult r = Bare(d, int(shows.size()), w, h, seconds, &shows, span);
    for (auto &s : shows) s->Show(false);
    return r;
}

struct RunResult {
    double cpuPerPainted = 0;
    double paintedPerSecond = 0; // per stream
    double xCpuPerPainted = -1;  // the X server's, under xcb
    uint64_t painted = 0, decoded = 0, skipped = 0, notShown = 0, copied = 0;
    long peakRssKb = 0;
};

// The main window's clock over the top-right corner, its text set once a second: `embedded`, the
// client's own clock (CMyLabel, a window of its own inside the main window's, shaped to its
// text); otherwise as it was drawn before, a transparent child widget with a native window of its
// own (then Qt repaints it, and what lies under it from the main window down, with every picture
// under it).
class BenchClock
{
public:
    // `timed`: its text set once a second; otherwise only by `Tick()`.
    BenchClock(QWidget *main, bool embedded, bool timed = true)
    {
        if (embedded) {
            auto *label = new CMyLabel(nullptr);
            m_label.reset(label);
            label->setGeometry(1920 - 85, 30, 84, 25);
            label->EmbedIn(main);
            m_tick = [label] { label->SetText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))); };
        } else {
            auto *child = new ChildClock(main);
            m_label.reset(child);
            child->setGeometry(1920 - 85, 30, 84, 25);
            m_tick = [child] { child->repaint(); };
        }
        m_tick();
        QObject::connect(&m_timer, &QTimer::timeout, m_tick);
        m_timed = timed;
        if (timed) m_timer.start(1000);
        m_label->show();
    }
    void Tick() { m_tick(); }
    // the timed clock ticks only while the player's pictures run (sliced rounds)
    void Run(bool on)
    {
        if (!m_timed) return;
        if (on && !m_timer.isActive()) m_timer.start(1000);
        if (!on) m_timer.stop();
    }
    // above the tiles' windows, made after it (the client's clock raises itself when they come)
    void Raise()
    {
        if (QWindow *w = m_label->windowHandle(); w && m_label->isWindow()) w->raise();
    }

private:
    class ChildClock : public QWidget
    {
    public:
        explicit ChildClock(QWidget *main) : QWidget(main)
        {
            const bool siblingsAlien = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
            QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
            setAttribute(Qt::WA_NativeWindow);
            QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, siblingsAlien);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setPen(QColor(220, 220, 220));
            p.drawText(rect(), Qt::AlignCenter, QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        }
    };

    std::unique_ptr<QWidget> m_label;
    std::function<void()> m_tick;
    QTimer m_timer;
    bool m_timed = true;
};

// How the player's tiles are placed.
enum class Place {
    Alone, // top-level windows
    Grid, // native child windows of one 1920x1080 main window, inside an alien page, under the
          // main window's clock, as the client's grid cells are
    GridChildClock, // the same under the clock as it was drawn before (a transparent child widget)
    GridNoClock, // the same without the clock
};

// What the painted hook keeps in the instruction-count mode: pictures painted per port, and the
// clock, ticked once per 25 pictures of the first port (a second of its video).
struct PaintedCounts {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint64_t> painted;
    BenchClock *clock = nullptr;
};

void CountPainted(int32_t port, int64_t, int64_t, void *user)
{
    auto *c = static_cast<PaintedCounts *>(user);
    uint64_t n;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        n = ++c->painted[size_t(port)];
    }
    c->changed.notify_all();
    // the hook may run on the port's own thread (pictures put into the window there): the clock
    // is a widget, set on the GUI thread
    if (port == 0 && c->clock && n % 25 == 0) {
        BenchClock *clock = c->clock;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [clock] { clock->Tick(); }, Qt::QueuedConnection);
    }
}

// The player's tiles: N widgets of w x h with a live port each, stand-alone or in one main window
// under its clock (see Place). The ports are closed before their widgets go.
class PlayerTiles
{
public:
    struct Totals {
        uint64_t painted = 0, decoded = 0, skipped = 0, notShown = 0, copied = 0;
    };
    // `timedClock`: the clock's text set once a second (else by its Tick())
    PlayerTiles(int ports, int w, int h, Place place, bool timedClock) : m_ports(ports)
    {
        if (place != Place::Alone) {
            m_main = std::make_unique<QWidget>();
            m_main->setGeometry(0, 0, 1920, 1080);
            m_page = new QWidget(m_main.get());
            m_page->setGeometry(0, 0, 1920, 1080);
            if (place == Place::Grid || place == Place::GridChildClock)
                m_clock = std::make_unique<BenchClock>(m_main.get(), place == Place::Grid, timedClock);
            m_main->show();
        }
        const int cols = 1920 / w;
        for (int i = 0; i < ports; ++i) {
            auto wd = std::make_unique<QWidget>(m_page);
            if (m_page) wd->setAttribute(Qt::WA_DontCreateNativeAncestors);
            wd->setAttribute(Qt::WA_NativeWindow);
            wd->setGeometry((i % cols) * w, (i / cols) * h, w, h);
            wd->show();
            Tessor_OpenStream(i, nullptr, 0, 7680000);
            Tessor_SetStreamOpenMode(i, PLAYAPI_STREAM_REALTIME);
            Tessor_Play(i, uint32_t(wd->winId()));
            m_widgets.push_back(std::move(wd));
        }
        if (m_clock) m_clock->Raise();
    }
    ~PlayerTiles()
    {
        for (int i = 0; i < m_ports; ++i) Tessor_CloseStream(i);
        m_widgets.clear();
        m_clock.reset();
        m_main.reset();
    }
    BenchClock *clock() const { return m_clock.get(); }
    Totals Count() const
    {
        Totals t;
        for (int i = 0; i < m_ports; ++i) {
            TessorStats s{};
            Tessor_GetStats(i, &s);
            TessorLiveStats l{};
            Tessor_GetLiveStats(i, &l);
            t.painted += s.painted;
            t.decoded += s.decoded;
            t.notShown += s.notShown;
            t.skipped += l.skippedPictures;
            t.copied += l.copiedConversions;
        }
        return t;
    }

private:
    int m_ports;
    std::unique_ptr<BenchClock> m_clock; // goes before the main window (an embedded one is inside its window)
    std::unique_ptr<QWidget> m_main;
    QWidget *m_page = nullptr;
    std::vector<std::unique_ptr<QWidget>> m_widgets;
};

// N ports fed at 25 fps into tiles of w x h; CPU of the whole process per painted picture.
// With `span` (the instruction-count mode): each port gets its next picture when it has painted
// the previous one, and the span counts them; `seconds` is not used.
RunResult RunPorts(QApplication &app, const Data &d, int ports, int w, int h, double seconds, Place place,
                   InstrSpan *span = nullptr)
{
    auto tiles = std::make_unique<PlayerTiles>(ports, w, h, place, !span);
    PaintedCounts counted;
    counted.painted.resize(size_t(ports));
    counted.clock = tiles->clock();
    if (span)
        for (int i = 0; i < ports; ++i) Tessor_SetPaintedHook(i, CountPainted, &counted);
    app.processEvents();
    std::atomic<bool> run{true};
    std::vector<std::thread> feeders;
    if (span) {
        QEventLoop loop;
        span->OnEnd([&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
        for (int i = 0; i < ports; ++i) {
            feeders.emplace_back([&, i] {
                for (uint64_t n = 0;; ++n) {
                    const auto &c = d.chunks[n % d.chunks.size()];
                    Tessor_InputData(i, const_cast<uint8_t *>(d.wrapped.data() + c.first), int32_t(c.second));
                    {
                        std::unique_lock<std::mutex> lock(counted.mutex);
                        counted.changed.wait(lock, [&] { return counted.painted[size_t(i)] > n; });
                    }
                    if (!span->Picture(n + 1)) break;
                }
            });
        }
        loop.exec();
        for (auto &f : feeders) f.join();
        RunResult r;
        uint64_t painted = 0;
        for (int i = 0; i < ports; ++i) Tessor_SetPaintedHook(i, nullptr, nullptr);
        for (uint64_t p : counted.painted) painted += p;
        r.painted = painted;
        tiles.reset();
        app.processEvents();
        return r;
    }
    for (int i = 0; i < ports; ++i) {
        feeders.emplace_back([&, i] {
            const auto t0 = std::chrono::steady_clock::now();
            uint64_t n = 0;
            while (run.load()) {
                const auto &c = d.chunks[n % d.chunks.size()];
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(40 * n));
                Tessor_InputData(i, const_cast<uint8_t *>(d.wrapped.data() + c.first), int32_t(c.second));
                ++n;
            }
        });
    }
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < qint64(kWarmUpSeconds * 1000)) app.processEvents(QEventLoop::AllEvents, 5);
    const PlayerTiles::Totals before = tiles->Count();
    const double cpu0 = CpuSeconds();
    const double xcpu0 = XServerCpuSeconds();
    const bool peakReset = ResetPeakRss();
    QElapsedTimer t;
    t.start();
    {
        // the GUI thread only waits for events meanwhile, so that the measuring loop costs
        // nothing the player would be charged for
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    }
    const long peak = StatusKb(peakReset ? "VmHWM:" : "VmRSS:");
    const double wall = double(t.nsecsElapsed()) / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    const double xcpu = xcpu0 >= 0 ? XServerCpuSeconds() - xcpu0 : -1;
    RunResult r;
    const PlayerTiles::Totals after = tiles->Count();
    r.copied = after.copied - before.copied;
    r.painted = after.painted - before.painted;
    r.decoded = after.decoded - before.decoded;
    r.skipped = after.skipped - before.skipped;
    r.notShown = after.notShown - before.notShown;
    run = false;
    for (auto &f : feeders) f.join();
    tiles.reset();
    app.processEvents();
    r.cpuPerPainted = r.painted ? cpu / double(r.painted) : 0;
    if (xcpu >= 0 && r.painted) r.xCpuPerPainted = xcpu / double(r.painted);
    r.paintedPerSecond = double(r.painted) / wall / ports;
    r.peakRssKb = peak;
    return r;
}


// ---- Sliced rounds (the timed mode's default) ----
// On a shared machine the CPU time of one and the same 6 s run moves by 20-40 % from run to run
// (the neighbours' load changes the caches and the clock the process gets), more than the 5 %
// looked for. So every side stays set up and warm for all rounds of a stream count, and the sides
// take turns in short slices (bare, shown, player, then the other way round): each second of the
// machine's load falls on every side alike. A side's slice is measured from the opening of its
// gate until its work has drained after the gate closed; the other sides' threads sleep
// meanwhile. Each side is paced as in a whole run: 25 pictures a second per stream from the
// opening of its gate on, the stream going on where the previous slice left it.

// Drained: a side's last picture of a slice is decoded, converted and painted in this time.
constexpr int kDrainMs = 150;
// Before a gate opens: repaints after a shown loop's windows were hidden, out of any slice.
constexpr int kSettleMs = 60;

class Gate
{
public:
    // `seconds`: the pictures of this opening are those due before it has passed
    void Open(double seconds)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_start = std::chrono::steady_clock::now();
        m_length = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        ++m_epoch;
        m_changed.notify_all();
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void Quit()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_changed.notify_all();
    }
    // Calls `step` 25 times a second from each opening of the gate on, for the pictures due in
    // the opening's length, while it stays open; returns when the gate is quit.
    template <class Step> void Paced(Step step)
    {
        uint64_t epoch = 0;
        for (;;) {
            std::chrono::steady_clock::time_point start;
            std::chrono::steady_clock::duration length;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_quit || (m_open && m_epoch != epoch); });
                if (m_quit) return;
                start = m_start;
                length = m_length;
                epoch = m_epoch;
            }
            for (uint64_t k = 0; std::chrono::milliseconds(40 * k) < length; ++k) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * k));
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_quit || !m_open || m_epoch != epoch) break;
                }
                step();
            }
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false, m_quit = false;
    uint64_t m_epoch = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::duration m_length{};
};

// The bare loop (with `shows`: the shown loop) as a side of sliced rounds: Bare()'s threads, gated.
class BareSide
{
public:
    BareSide(const Data &d, int threads, int w, int h, std::vector<std::unique_ptr<ShmShow>> *shows)
        : m_counts(size_t(threads)), m_shows(shows)
    {
        for (int t = 0; t < threads; ++t) {
            m_threads.emplace_back([this, &d, t, w, h] {
                BareStream stream(d, w, h, m_shows ? (*m_shows)[size_t(t)].get() : nullptr);
                m_gate.Paced([&] {
                    stream.Next([&] {
                        m_counts[size_t(t)].fetch_add(1);
                        return true;
                    });
                });
            });
        }
    }
    ~BareSide()
    {
        m_gate.Quit();
        for (auto &t : m_threads) t.join();
    }
    Gate &gate() { return m_gate; }
    uint64_t Pictures() const
    {
        uint64_t n = 0;
        for (const auto &c : m_counts) n += c.load();
        return n;
    }
    // the shown loop's windows are mapped only for its own slices
    void Show(bool on)
    {
        if (m_shows)
            for (auto &s : *m_shows) s->Show(on);
    }

private:
    Gate m_gate;
    std::vector<std::atomic<uint64_t>> m_counts;
    std::vector<std::unique_ptr<ShmShow>> *m_shows;
    std::vector<std::thread> m_threads;
};

// The player as a side of sliced rounds: RunPorts()'s windows, ports and feeders, the feeders gated.
class PlayerSide
{
public:
    PlayerSide(const Data &d, int ports, int w, int h, Place place)
        : m_tiles(std::make_unique<PlayerTiles>(ports, w, h, place, true))
    {
        Clock(false);
        for (int i = 0; i < ports; ++i) {
            m_feeders.emplace_back([this, &d, i] {
                uint64_t n = 0;
                m_gate.Paced([&] {
                    const auto &c = d.chunks[n++ % d.chunks.size()];
                    Tessor_InputData(i, const_cast<uint8_t *>(d.wrapped.data() + c.first), int32_t(c.second));
                });
            });
        }
    }
    ~PlayerSide()
    {
        m_gate.Quit();
        for (auto &f : m_feeders) f.join();
        m_tiles.reset();
    }
    Gate &gate() { return m_gate; }
    void Clock(bool on)
    {
        if (BenchClock *c = m_tiles->clock()) c->Run(on);
    }
    PlayerTiles::Totals Count() const { return m_tiles->Count(); }

private:
    Gate m_gate;
    std::unique_ptr<PlayerTiles> m_tiles;
    std::vector<std::thread> m_feeders;
};

// The GUI thread runs its event loop for `ms` (the player paints there; otherwise it only waits).
void RunEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct SliceCost {
    double cpu = 0, xcpu = 0; // the process's and the X server's CPU seconds
    bool xKnown = true;
};

// One slice of a side: settles, opens its gate for `seconds`, closes it and lets it drain; the
// CPU from the opening until drained is added to `cost`.
void Slice(Gate &gate, double seconds, SliceCost &cost)
{
    RunEvents(kSettleMs);
    const double cpu0 = CpuSeconds();
    const double x0 = XServerCpuSeconds();
    gate.Open(seconds);
    RunEvents(int(seconds * 1000));
    gate.Close();
    RunEvents(kDrainMs);
    cost.cpu += CpuSeconds() - cpu0;
    if (x0 >= 0) cost.xcpu += XServerCpuSeconds() - x0;
    else cost.xKnown = false;
}
} // namespace

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The instruction-count mode: per stream count and round, the bare loop, the shown loop (xcb) and
// the player over the same pictures, each in a measured span of its own; printed like the timed
// mode, in instructions per painted picture.
int RunInstr(QApplication &app, const Data &d, int pictures, const std::vector<int> &counts, int rounds, Place place)
{
    if (!BENCH_HAVE_CALLGRIND) {
        std::fprintf(stderr, "instr: built without valgrind's headers (install valgrind and build again)\n");
        return 2;
    }
    if (!RUNNING_ON_VALGRIND) {
        std::fprintf(stderr, "instr: run under valgrind --tool=callgrind --instr-atstart=no (see the head of bench_player.cpp)\n");
        return 2;
    }
    const XCallgrind x = FindXCallgrind();
    const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
    std::printf("instructions per painted picture (callgrind), %d pictures per stream after %d unmeasured, "
                "paced by pictures; platform %s; %s\n",
                pictures, kInstrWarmPictures, qPrintable(QGuiApplication::platformName()),
                place == Place::Grid             ? "tiles in one main window under its clock"
                : place == Place::GridChildClock ? "tiles in one main window under its clock as a child widget"
                                                 : "stand-alone windows");
    if (xcb)
        std::printf(x.pid > 0 ? "X server pid %d under callgrind: its instructions counted (dumps in %s)\n"
                              : "X server not under callgrind: its instructions not counted%s%s\n",
                    x.pid, x.dir.c_str());
    std::printf("player = whole process per painted picture; X = the X server's per picture (xcb); bare = decode "
                "plus one conversion, showing nothing; ratio = player / bare; shown = the bare loop putting each "
                "picture into a window (xcb); goal = (player + X) / (shown + shownX), or the ratio offscreen\n");
    std::printf("%-7s %-9s %-12s %-12s %-12s %-6s %-12s %-12s %-6s %-7s\n", "streams", "tile", "player", "X", "bare",
                "ratio", "shown", "shownX", "goal", "painted");
    int tagNo = 0;
    for (int n : counts) {
        const int cols = n <= 1 ? 1 : n <= 4 ? 2 : 4;
        const int w = 1920 / cols, h = 1080 / cols;
        std::string error;
        std::vector<std::unique_ptr<ShmShow>> shows;
        if (xcb) shows = OpenShows(n, w, h, &error);
        for (int round = 0; round < rounds; ++round) {
            auto tag = [&](const char *side) {
                return "bench_player-" + std::to_string(getpid()) + "-" + side + "-" + std::to_string(++tagNo);
            };
            InstrSpan bareSpan(n, pictures, tag("bare"), nullptr);
            Bare(d, n, w, h, 0, nullptr, &bareSpan);
            InstrSpan shownSpan(n, pictures, tag("shown"), &x);
            const bool haveShown = !shows.empty();
            if (haveShown) BareShown(d, shows, w, h, 0, &shownSpan);
            InstrSpan playerSpan(n, pictures, tag("player"), &x);
            const RunResult r = RunPorts(app, d, n, w, h, 0, place, &playerSpan);
            const double pics = double(playerSpan.Pictures());
            const double bare = double(bareSpan.ProcessTotal()) / pics;
            const double player = double(playerSpan.ProcessTotal()) / pics;
            const int64_t px = playerSpan.XTotal();
            const double shown = haveShown ? double(shownSpan.ProcessTotal()) / pics : 0;
            const int64_t sx = haveShown ? shownSpan.XTotal() : -1;
            const double ratio = bare > 0 ? player / bare : 0;
            const double goal = !xcb ? ratio
                                : haveShown && px >= 0 && sx >= 0 ? (player + double(px) / pics) / (shown + double(sx) / pics)
                                : haveShown ? player / shown : 0;
            char tile[16];
            std::snprintf(tile, sizeof tile, "%dx%d", w, h);
            std::printf("%-7d %-9s %-12.0f %-12.0f %-12.0f %-6.3f %-12.0f %-12.0f %-6.3f %-7llu%s\n", n, tile, player,
                        px >= 0 ? double(px) / pics : 0.0, bare, ratio, shown, sx >= 0 ? double(sx) / pics : 0.0, goal,
                        (unsigned long long)r.painted,
                        xcb && !haveShown ? (" (no shown loop: " + error + ")").c_str()
                        : xcb && (px < 0 || sx < 0) ? " (goal without the X server: player / shown)" : "");
            std::fflush(stdout);
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    double seconds = argc > 1 ? std::atof(argv[1]) : 6.0;
    if (seconds <= 0) seconds = 6.0;
    std::vector<int> counts = {1, 4, 16};
    if (argc > 2) {
        counts.clear();
        std::stringstream ss(argv[2]);
        std::string item;
        while (std::getline(ss, item, ',')) counts.push_back(std::atoi(item.c_str()));
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string mode = argc > 4 ? argv[4] : "";
    const bool playerOnly = mode.rfind("player", 0) == 0;
    const bool shownOnly = mode == "shown";
    const bool bareOnly = mode == "bare";
    // "grid": a full run with the player's tiles as native child windows of one main window, under
    // its clock; "grid-noclock" without the clock
    const Place place = mode == "grid" || mode == "player-grid"                   ? Place::Grid
                        : mode == "grid-noclock" || mode == "player-grid-noclock" ? Place::GridNoClock
                        : mode == "grid-childclock" || mode == "player-grid-childclock" ? Place::GridChildClock
                                                                                  : Place::Alone;
    const bool inGrid = place != Place::Alone;
    const bool fullRun = !playerOnly && !shownOnly && !bareOnly;
    // full runs in slices of this length (see "Sliced rounds"); 0: each side's run whole
    const double sliceSeconds = argc > 5 ? std::max(0.0, std::atof(argv[5])) : 1.0;
    const int slices = sliceSeconds > 0 ? std::max(1, int(seconds / sliceSeconds + 0.5)) : 0;
    int qargc = 1;
    char *qargv[] = {argv[0], nullptr};
    QApplication app(qargc, qargv);
    Data d = Load();
    if (mode.rfind("instr", 0) == 0)
        return RunInstr(app, d, argc > 1 ? std::max(1, std::atoi(argv[1])) : 25, counts,
                        argc > 3 ? std::max(1, std::atoi(argv[3])) : 1,
                        mode == "instr-grid"              ? Place::Grid
                        : mode == "instr-grid-childclock" ? Place::GridChildClock
                                                          : Place::Alone);
    std::printf("1080p H.264 fixture: %zu pictures, %zu bytes, 25 fps per stream; %u hardware threads; "
                "%.1f s per run, %d rounds; platform %s\n",
                d.units.size(), d.es.size(), std::thread::hardware_concurrency(), seconds, rounds,
                qPrintable(QGuiApplication::platformName()));
    if (fullRun && slices > 0)
        std::printf("sliced rounds: each side runs %d slices of %.2f s in a round, the sides taking turns (bare, "
                    "shown, player, then the other way round), each slice measured until drained (%d ms); every "
                    "side set up and warmed once per stream count; peakMB is the whole process's, every side's "
                    "memory included\n",
                    slices, seconds / slices, kDrainMs);
    const bool xcb = XServerCpuSeconds() >= 0;
    if (shownOnly || bareOnly) std::printf("the bare loop only: CPU seconds per picture, the process's and the X server's\n");
    if (playerOnly) std::printf("player's runs only: CPU seconds per painted picture, the process's and the X server's\n");
    if (!xcb && QGuiApplication::platformName() == QLatin1String("xcb"))
        std::printf("(no X server serving $DISPLAY found: the X server's share is not measured)\n");
    if (fullRun)
        std::printf("CPU seconds per picture: player = whole process per painted picture; X = the X server's CPU per\n"
                "painted picture (xcb only); bare = libavcodec decode plus libswscale conversion to the tile size,\n"
                "showing nothing, in the same round; ratio = player / bare; X+ = (player + X) / bare;\n"
                "shown = the bare loop converting into an MIT-SHM segment and putting it into a window (xcb only),\n"
                "shownX = the X server's CPU per picture meanwhile; goal = (player + X) / (shown + shownX), or the\n"
                "ratio offscreen: <= 1.05; replaced = decoded pictures replaced before the window showed them;\n"
                "copied = conversions that went through a picture of their own. Each side is measured after the\n"
                "same 1 s warm-up; rounds alternate which side runs first\n");
    if (fullRun)
        std::printf("%-7s %-9s %-9s %-9s %-9s %-6s %-6s %-9s %-9s %-6s %-9s %-8s %-7s %-7s %-6s %-6s\n", "streams", "tile",
                "player", "X", "bare", "ratio", "X+", "shown", "shownX", "goal", "painted/s", "decoded", "skipped",
                "replaced", "copied", "peakMB");
    auto summary = [](const char *what, std::vector<double> v) {
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        std::printf("; %s min %.2f median %.2f max %.2f", what, v.front(), Median(v), v.back());
    };
    for (int n : counts) {
        const int cols = n <= 1 ? 1 : n <= 4 ? 2 : 4;
        const int w = 1920 / cols, h = 1080 / cols;
        std::vector<double> ratios, xratios, goals;
        std::string error;
        // the shown loop's windows and segments, made once for all rounds
        std::vector<std::unique_ptr<ShmShow>> shows;
        if (xcb && (fullRun || shownOnly)) shows = OpenShows(n, w, h, &error);
        char tile[16];
        std::snprintf(tile, sizeof tile, "%dx%d", w, h);
        // one round's line: the goal against the shown loop under xcb, against the bare loop offscreen
        auto report = [&](const RunResult &r, const BareResult &bare, const BareResult &shown, bool xShown) {
            const double ratio = bare.cpuPerPicture > 0 ? r.cpuPerPainted / bare.cpuPerPicture : 0.0;
            ratios.push_back(ratio);
            const bool withX = r.xCpuPerPainted >= 0;
            const double xratio =
                bare.cpuPerPicture > 0 && withX ? (r.cpuPerPainted + r.xCpuPerPainted) / bare.cpuPerPicture : 0.0;
            if (withX) xratios.push_back(xratio);
            const bool haveShown = xShown && shown.xCpuPerPicture >= 0 && shown.pictures > 0;
            const double shownCpu = haveShown ? shown.cpuPerPicture : 0.0;
            const double shownX = haveShown ? shown.xCpuPerPicture : 0.0;
            // under xcb only against the shown loop: without it there is no goal figure
            const double goal = haveShown && withX ? (r.cpuPerPainted + r.xCpuPerPainted) / (shownCpu + shownX)
                                : xcb ? 0.0 : ratio;
            if ((haveShown && withX) || !xcb) goals.push_back(goal);
            if (!error.empty()) std::printf("(no shown baseline: %s)\n", error.c_str());
            std::printf("%-7d %-9s %-9.5f %-9.5f %-9.5f %-6.2f %-6.2f %-9.5f %-9.5f %-6.2f %-9.1f %-8llu %-7llu %-7llu "
                        "%-6llu %-6.1f\n",
                        n, tile, r.cpuPerPainted, std::max(0.0, r.xCpuPerPainted), bare.cpuPerPicture, ratio, xratio,
                        shownCpu, shownX, goal, r.paintedPerSecond, (unsigned long long)r.decoded,
                        (unsigned long long)r.skipped, (unsigned long long)r.notShown, (unsigned long long)r.copied,
                        double(r.peakRssKb) / 1024.0);
            std::fflush(stdout);
        };
        if (fullRun && slices > 0) {
            const bool xShown = xcb && !shows.empty();
            PlayerSide player(d, n, w, h, place);
            BareSide bare(d, n, w, h, nullptr);
            std::unique_ptr<BareSide> shown;
            if (xShown) shown = std::make_unique<BareSide>(d, n, w, h, &shows);
            const double slice = seconds / slices;
            enum Which { kBare, kShown, kPlayer };
            // one slice of a side; its pictures (painted ones for the player) are counted by the caller
            auto run = [&](Which which, double length, SliceCost &cost) {
                if (which == kBare) Slice(bare.gate(), length, cost);
                if (which == kShown && shown) {
                    shown->Show(true);
                    Slice(shown->gate(), length, cost);
                    shown->Show(false);
                }
                if (which == kPlayer) {
                    player.Clock(true);
                    Slice(player.gate(), length, cost);
                    player.Clock(false);
                }
            };
            {
                // warm-up, unmeasured: decoders open, first key frame, buffers written once
                SliceCost unused;
                for (Which which : {kBare, kShown, kPlayer}) run(which, kWarmUpSeconds, unused);
            }
            {
                // what a slice is charged for the sides that are not its own: their sleeping threads
                const double cpu0 = CpuSeconds();
                RunEvents(1000);
                std::printf("(%d streams: %.2f ms of process CPU in a second with every gate closed)\n", n,
                            (CpuSeconds() - cpu0) * 1000);
            }
            for (int round = 0; round < rounds; ++round) {
                SliceCost pc, bc, sc;
                const bool peakReset = ResetPeakRss();
                const uint64_t b0 = bare.Pictures(), s0 = shown ? shown->Pictures() : 0;
                const PlayerTiles::Totals p0 = player.Count();
                for (int k = 0; k < slices; ++k) {
                    // the order turns with every slice, so that neither side always follows the other
                    const bool forward = (round * slices + k) % 2 == 0;
                    for (Which which : forward ? std::vector<Which>{kBare, kShown, kPlayer}
                                               : std::vector<Which>{kPlayer, kShown, kBare})
                        run(which, slice, which == kBare ? bc : which == kShown ? sc : pc);
                }
                const PlayerTiles::Totals p1 = player.Count();
                // per picture, as the whole runs give them
                auto perPicture = [](const SliceCost &c, uint64_t pictures, BareResult &b) {
                    b.pictures = pictures;
                    if (!pictures) return;
                    b.cpuPerPicture = c.cpu / double(pictures);
                    if (c.xKnown) b.xCpuPerPicture = c.xcpu / double(pictures);
                };
                BareResult b, sh, p;
                perPicture(bc, bare.Pictures() - b0, b);
                if (shown) perPicture(sc, shown->Pictures() - s0, sh);
                perPicture(pc, p1.painted - p0.painted, p);
                RunResult r;
                r.cpuPerPainted = p.cpuPerPicture;
                r.xCpuPerPainted = p.xCpuPerPicture;
                r.painted = p.pictures;
                r.paintedPerSecond = double(r.painted) / (slices * slice) / n;
                r.decoded = p1.decoded - p0.decoded;
                r.skipped = p1.skipped - p0.skipped;
                r.notShown = p1.notShown - p0.notShown;
                r.copied = p1.copied - p0.copied;
                r.peakRssKb = StatusKb(peakReset ? "VmHWM:" : "VmRSS:");
                report(r, b, sh, xShown);
            }
        }
        const bool whole = !fullRun || slices == 0; // each side's run in one piece
        for (int round = 0; whole && round < rounds; ++round) {
            if (shownOnly || bareOnly) {
                const BareResult b = shownOnly ? BareShown(d, shows, w, h, seconds) : Bare(d, n, w, h, seconds);
                std::printf("%-7d %s %.5f X %.5f %s\n", n, shownOnly ? "shown" : "bare", b.cpuPerPicture,
                            std::max(0.0, b.xCpuPerPicture), error.c_str());
                std::fflush(stdout);
                continue;
            }
            if (playerOnly) {
                RunResult r = RunPorts(app, d, n, w, h, seconds, place);
                std::printf("%-7d player %.5f X %.5f painted/s %.1f copied %llu\n", n, r.cpuPerPainted,
                            std::max(0.0, r.xCpuPerPainted), r.paintedPerSecond, (unsigned long long)r.copied);
                std::fflush(stdout);
                continue;
            }
            // Alternating rounds: the baselines first in even rounds, the player first in odd
            // ones, each measured as long and after the same warm-up.
            BareResult bare, shown;
            RunResult r;
            const bool xShown = xcb && !shows.empty();
            if (round % 2 == 0) {
                bare = Bare(d, n, w, h, seconds);
                if (xShown) shown = BareShown(d, shows, w, h, seconds);
                r = RunPorts(app, d, n, w, h, seconds, place);
            } else {
                r = RunPorts(app, d, n, w, h, seconds, place);
                if (xShown) shown = BareShown(d, shows, w, h, seconds);
                bare = Bare(d, n, w, h, seconds);
            }
            report(r, bare, shown, xShown);
        }
        if (!fullRun) continue;
        std::printf("%d streams%s", n,
                    !inGrid                           ? ""
                    : place == Place::Grid            ? " in one main window, under its clock"
                    : place == Place::GridChildClock ? " in one main window, under its clock as a child widget"
                                                      : " in one main window");
        if (goals.empty()) std::printf("; no goal figure (no shown baseline)");
        summary(xcb ? "goal (player + X) / (shown + shownX)" : "goal = ratio", goals);
        if (xcb) {
            summary("ratio player / bare", ratios);
            summary("X+ (player + X) / bare", xratios);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}

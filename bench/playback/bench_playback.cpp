// Time from a request to the first painted picture, over NorvSDK, devsim and Norv_PlayApiSdk into
// offscreen windows: request 403 playing a file by file and a span by time, one window and nine at
// once, against the live open (notify 161) of the same channels in the same run. Each figure is the
// median over the rounds of the slowest window of the round.
//
//   bench_playback [rounds=5]

#include "LiveCommon.h"

#include "core/PtrToken.h"
#include "logic/DecodeChannelPool.h"
#include "logic/DeviceSdkLib.h"
#include "logic/LiveEnv.h"
#include "logic/LogicMdl.h"
#include "logic/PlayBackMdl.h"
#include "logic/PlaybackEnv.h"
#include "logic/RealPlayMdl.h"
#include "logic/RealPlaySession.h"
#include "logic/RecordQueryStore.h"
#include "logic/SdkManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <vector>
#include "TestPaths.h"

using livetest::FakeStore;
using livetest::GetStatsFn;
using livetest::PlayerStats;

namespace {

// Sets the channels of the simulated device, the recordings searched, the windows and the larger
// of the two window counts measured. The printed table heading spells out 9, so that text has to
// change along with this value.
constexpr int kChannels = 9;
constexpr int32_t kDev = 1;

std::mutex g_uiLock;
// Grows for the whole run and is read and written under g_uiLock. Old answers do no harm because
// Answered matches on a sequence number that main uses once.
std::vector<Inner_Msg_t> g_ui;

// Stores a copy of the message, so the waiting loop in main can look at it after this callback has
// returned.
int OnUi(Inner_Msg_t* msg, void*)
{
    std::lock_guard<std::mutex> lock(g_uiLock);
    g_ui.push_back(*msg);
    return 0;
}

// Writes *result only when a response with this sequence is found, so the caller's preset value
// survives an unanswered request. Other message kinds are passed over even if their sequence
// matches.
bool Answered(int32_t seq, int32_t* result)
{
    std::lock_guard<std::mutex> lock(g_uiLock);
    for (const Inner_Msg_t& m : g_ui)
        if (m.kind == MSG_RESPONSE && m.sequence == seq) {
            *result = m.result;
            return true;
        }
    return false;
}

// Gives each channel one 600-second recording starting at 10:00:00, and the same clip as main and
// sub stream. The search window, the time span played and the file entries in main rest on these
// numbers.
QString WriteDeviceSet(const QString& dir)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<devsim speed=\"1\">\n"
        "  <media id=\"v\" path=\"") + testpaths::QData("/media/h264_360p25.h264") + QStringLiteral(
        "\" codec=\"h264\" fps=\"25\" width=\"640\" height=\"360\"/>\n"
        "  <device maker=\"norv\" name=\"Bench\" address=\"10.78.0.1\" port=\"6036\" user=\"admin\" password=\"pw\" "
        "type=\"1\">\n");
    for (int c = 0; c < kChannels; ++c)
        xml += QString("    <channel index=\"%1\" main=\"v\" sub=\"v\"/>\n"
                       "    <recordings channel=\"%1\" start=\"2026-01-01 10:00:00\" count=\"1\" length=\"600\" "
                       "gap=\"0\"/>\n")
                   .arg(c);
    xml += "  </device>\n</devsim>\n";
    const QString path = dir + "/bench_devsim.xml";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(xml.toUtf8());
    return path;
}

// Takes its own copy, so sorting leaves the caller's order alone. With an even count it returns
// the upper of the two middle values: 4 rounds give index 2, the third smallest.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already chosen in the environment. It has to come
    // before QApplication, which reads the variable when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Fixes the zone before any time is converted, so that 10:00 local time gives the same epoch
    // value on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    setenv("MIREO_DEVSIM_XML", WriteDeviceSet(tmp.path()).toUtf8().constData(), 1);
    const QString bin = testpaths::QStage("/bin");
    // The working directory is remembered and put back after the SDKs load, so relative paths mean
    // the same afterwards whatever loading does to it.
    const QString cwd = QDir::currentPath();
    CSdkManager mgr([bin] { return bin; });
    mgr.LoadAllSdk();
    QDir::setCurrent(cwd);
    CDecodeChannelPool pool(&mgr);
    pool.SetNotifyPoster([](const Inner_Msg_t&) {});
    pool.CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the counters
    // come from the instance the SDK loading brought in and not from a second one. Otherwise stats
    // stays null and the run ends below.
    void* tessor = dlopen(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    GetStatsFn stats = tessor ? reinterpret_cast<GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;
    CDeviceSdkLib* norv = mgr.GetDeviceSdk(0);
    if (!norv || !stats) {
        std::fprintf(stderr, "NorvSDK or the player's figures are not available\n");
        return 1;
    }
    KX_LOGIN_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    int32_t err = 0;
    const int32_t login = norv->Zelk_LoginDevice("10.78.0.1", 6036, "admin", "pw", &info, &err, 0);
    if (login == 0) {
        std::fprintf(stderr, "login failed: %d\n", err);
        return 1;
    }
    auto store = std::make_shared<FakeStore>();
    // The store carries the login handle and is shared by the live and playback environments, so
    // both sides work on the same logged-in device.
    store->AddDevice(kDev, "Bench", "10.78.0.1", 0, 2, login);

    // The lambdas in both environments hold references to mgr, pool and queries on this stack.
    // Those objects must therefore outlive logic, which is created after them and reset explicitly
    // at the end.
    LiveEnv live = LiveEnv::Defaults();
    live.store = store;
    live.sdkManager = [&mgr] { return &mgr; };
    live.decodePool = [&pool] { return &pool; };
    live.settings = [] { return LiveSettings(); };
    SetLiveEnv(live);
    CRecordQueryStore queries;
    PlaybackEnv env = PlaybackEnv::Defaults();
    env.store = store;
    env.sdkManager = [&mgr] { return &mgr; };
    env.decodePool = [&pool] { return &pool; };
    env.queryStore = [&queries] { return &queries; };
    env.openPicture = [](const QString&) {};
    SetPlaybackEnv(env);
    std::unique_ptr<CLogicMdl> logic(new CLogicMdl());
    logic->SetUiCallback(&OnUi, nullptr);
    CRealPlayMdl* liveMdl = static_cast<CRealPlayMdl*>(logic->Module(MDL_REALPLAY));

    int32_t seq = 0;
    // Posts a request under a fresh sequence and keeps the Qt event loop turning until its
    // response arrives. After 20 seconds without one it returns the preset 12345, which callers
    // comparing with 0 take as a failure.
    auto request = [&](Inner_Msg_t m) {
        m.kind = MSG_REQUEST;
        m.sequence = ++seq;
        const int32_t s = m.sequence;
        logic->PostUiMessage(m);
        QElapsedTimer t;
        t.start();
        int32_t result = 12345;
        while (!Answered(s, &result) && t.elapsed() < 20000) {
            app.processEvents();
            QThread::msleep(1);
        }
        return result;
    };

    // One search per channel gives the file entries.
    const int32_t ten = static_cast<int32_t>(livetest::LocalTime(2026, 1, 1, 10, 0, 0));
    std::vector<KX_Record_File_Info> files(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        KX_Record_Query_Info q{};
        q.DeviceId = kDev;
        q.Channel = c;
        q.StartTime = ten;
        // One hour from 10:00 covers the whole 600-second recording with room to spare.
        q.EndTime = ten + 3600;
        q.MaxCount = 320;
        // The id c + 1 ties together the stored condition, the search message and the result. Play
        // requests count from 1001, so the two ranges stay apart.
        queries.SetQueryCond(c + 1, q);
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::PbSearch, MSG_REQUEST);
        m.SetWord(16, c + 1);
        std::vector<KX_Record_File_Info> found;
        // The order matters: the result is copied only once the search has answered 0, and
        // found[0] below needs a non-empty list.
        if (request(m) != 0 || queries.CopyQueryResult(c + 1, nullptr, &found) != 0 || found.empty()) {
            std::fprintf(stderr, "no recording found on channel %d\n", c);
            return 1;
        }
        files[static_cast<size_t>(c)] = found[0];
    }

    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<uint32_t> tokens;
    for (int i = 0; i < kChannels; ++i) {
        // The same windows serve every mode and round, so the cost of creating them stays outside
        // the timings. WA_NativeWindow gives each one a handle of its own to pass in the messages.
        windows.emplace_back(new QWidget);
        windows.back()->setAttribute(Qt::WA_NativeWindow);
        windows.back()->resize(426, 240);
        windows.back()->show();
        tokens.push_back(PtrToken::Register(windows.back().get()));
    }
    app.processEvents();

    enum Mode { kLive, kFile, kTime };
    const char* names[] = {"live open (161)", "403 play by file", "403 play by time"};
    // The first index is the Mode value, which also selects the name; the second is 0 for one
    // window and 1 for nine.
    double medians[3][2] = {};
    int32_t requestId = 1000;
    for (int mode : {kLive, kFile, kTime}) {
        for (int n : {1, kChannels}) {
            std::vector<double> slowest;
            for (int r = 0; r < rounds; ++r) {
                std::vector<int> ports(static_cast<size_t>(n), -1);
                std::vector<uint64_t> before(static_cast<size_t>(n), 0);
                std::vector<double> first(static_cast<size_t>(n), -1);
                std::vector<int32_t> ids(static_cast<size_t>(n), 0);
                for (int i = 0; i < n; ++i) {
                    // Playback ports are known beforehand as PLAYBACK_FIRST + i, so their painted
                    // counters can be read before the clock starts. A live port stays -1 until its
                    // session exists.
                    if (mode != kLive)
                        ports[i] = CDecodeChannelPool::PLAYBACK_FIRST + i;
                    PlayerStats s;
                    std::memset(&s, 0, sizeof s);
                    if (ports[i] >= 0 && stats(ports[i], &s))
                        before[i] = s.painted;
                }
                QElapsedTimer clock;
                // One clock covers all windows of the round, so the time spent posting the earlier
                // requests counts towards the later windows too.
                clock.start();
                for (int i = 0; i < n; ++i) {
                    const uint32_t hwnd = static_cast<uint32_t>(windows[i]->winId());
                    if (mode == kLive) {
                        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LiveOpenVideo, MSG_NOTIFY);
                        m.SetWord(16, i);
                        m.SetWord(20, 1);
                        m.SetWord(24, WND_LIVE);
                        m.SetUWord(32, tokens[i]);
                        m.SetUWord(36, hwnd);
                        m.SetWord(40, kDev);
                        m.SetWord(48, i);
                        logic->PostUiMessage(m);
                        continue;
                    }
                    ids[i] = ++requestId;
                    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::PbStart, MSG_REQUEST);
                    m.SetWord(16, ids[i]);
                    if (mode == kFile) {
                        Series_Play_Info_t req;
                        req.RequestId = ids[i];
                        req.DeviceId = kDev;
                        req.Channel = i;
                        req.WindowIndex = i;
                        req.Hwnd = hwnd;
                        req.Entries = {files[static_cast<size_t>(i)]};
                        // The message carries only the id and the play kind, so the parameters
                        // must be in the store under that id before it is posted.
                        queries.SetFilePlay(ids[i], req);
                        m.SetWord(20, PB_PLAY_FILE);
                    } else {
                        Time_Play_Info_t req{};
                        req.RequestId = ids[i];
                        // Playback starts at the beginning of the span, and the span of 600
                        // seconds matches the recording exactly.
                        req.SpanStart = req.PlayFrom = ten;
                        req.SpanEnd = ten + 600;
                        req.DeviceId = kDev;
                        req.Channel = i;
                        req.WindowIndex = i;
                        req.Hwnd = hwnd;
                        queries.SetTimePlay(ids[i], req);
                        m.SetWord(20, PB_PLAY_TIME);
                    }
                    m.sequence = ++seq;
                    // Posted without waiting for the answer, unlike request(), so that nine starts
                    // overlap. Success is judged by the painted counter alone.
                    logic->PostUiMessage(m);
                }
                int done = 0;
                while (done < n && clock.elapsed() < 20000) {
                    app.processEvents();
                    for (int i = 0; i < n; ++i) {
                        if (first[i] >= 0)
                            continue;
                        if (ports[i] < 0) {
                            CRealPlaySession* s = liveMdl->FindSession(CRealPlayMdl::MakeKey(kDev, i));
                            if (s && s->DecodePort() >= 0) {
                                ports[i] = s->DecodePort();
                                PlayerStats st;
                                std::memset(&st, 0, sizeof st);
                                stats(ports[i], &st);
                                // Pictures may already be painted when the port is first seen.
                                // With 3 painted the base becomes 2, so the next pass finds 3 > 2
                                // and records the time; with 0 it stays 0 and the first picture is
                                // awaited.
                                before[i] = st.painted > 0 ? st.painted - 1 : 0;  // counted from the open
                            }
                            continue;
                        }
                        PlayerStats s;
                        std::memset(&s, 0, sizeof s);
                        if (stats(ports[i], &s) && s.painted > before[i]) {
                            first[i] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                            ++done;
                        }
                    }
                    // The pause sets the resolution: a picture is noticed at the next pass, so a
                    // figure can be late by about half a millisecond plus the time spent on
                    // events.
                    QThread::usleep(500);
                }
                // A round in which some window stays blank counts as the full 20000 ms, so it
                // weighs on the median instead of entering as the -1 placeholder.
                slowest.push_back(done == n ? *std::max_element(first.begin(), first.end()) : 20000.0);
                // Close everything before the next round.
                for (int i = 0; i < n; ++i) {
                    // Closing is outside the timed part and goes one window at a time, each
                    // waiting for its response, because the next round uses the same windows
                    // again.
                    if (mode == kLive) {
                        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LiveCloseWnd, MSG_REQUEST);
                        m.SetWord(16, i);
                        m.SetWord(28, WND_LIVE);
                        m.SetUWord(32, tokens[i]);
                        m.SetUWord(36, static_cast<uint32_t>(windows[i]->winId()));
                        m.SetWord(40, kDev);
                        request(m);
                    } else {
                        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::PbStop, MSG_REQUEST);
                        m.SetWord(16, ids[i]);
                        // The stop names the same play kind as the start that used this id.
                        m.SetWord(20, mode == kFile ? PB_PLAY_FILE : PB_PLAY_TIME);
                        request(m);
                    }
                }
                QElapsedTimer settle;
                settle.start();
                // Events keep running for 200 ms so that leftovers of the closed round are handled
                // before the next one reads its painted counters.
                while (settle.elapsed() < 200) {
                    app.processEvents();
                    QThread::msleep(2);
                }
            }
            medians[mode][n == 1 ? 0 : 1] = Median(slowest);
        }
    }
    std::printf("request to first painted picture, median of %d rounds (slowest window of a round)\n", rounds);
    std::printf("| request | 1 window | 9 windows | ratio to live, 1 | ratio to live, 9 |\n|---|---|---|---|---|\n");
    // Ratios divide by the live figure of the same window count: 60 ms against 40 ms live prints
    // 1.50, and the live row prints 1.00. A live median of 0 prints 0.00 instead of dividing.
    for (int mode : {kLive, kFile, kTime})
        std::printf("| %s | %.1f ms | %.1f ms | %.2f | %.2f |\n", names[mode], medians[mode][0], medians[mode][1],
                    medians[kLive][0] > 0 ? medians[mode][0] / medians[kLive][0] : 0.0,
                    medians[kLive][1] > 0 ? medians[mode][1] / medians[kLive][1] : 0.0);
    // The modules go first, while the window tokens, the device login and the objects behind the
    // environment lambdas still exist.
    logic.reset();
    for (uint32_t t : tokens)
        PtrToken::Release(t);
    norv->Zelk_Logout(login);
    return 0;
}

// Live soak: the whole main window plays eleven windows of simulated devices, three of which drop
// their connection every so often and are logged in again (one of them a camera reached by its
// P2P id, whose stream also stalls), for MIREO_SOAK_SECONDS seconds (default 60). Every
// MIREO_SOAK_STEP seconds (default 60) it prints the resident size, the open descriptors, the
// threads, the windows playing, the pictures painted, the player ports that painted in the step,
// the windows that wait to reopen while their device is logged in, and the reconnections, so a run
// under a heap profiler shows what grows. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb build/bench/soak/soak_live

#include "RoadKit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Startup.h"
#include "mainframe/GuiCenter.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "platform/devsim/DevSim.h"

using bridgetest::PumpUntil;

namespace {

// As the client's main does, before any thread allocates (MALLOC_ARENA_MAX overrides it).
const bool g_arenasBounded = BoundAllocatorArenas();

const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="w" path="media/h265_360p25.h265" codec="h265" fps="25" width="640" height="360"/>
  <device maker="norv" name="Steady NVR" address="10.9.0.1" port="6036" user="admin" password="123456" type="1">
    <channel index="0" name="A0" main="v" sub="v"/>
    <channel index="1" name="A1" main="w" sub="w"/>
    <channel index="2" name="A2" main="v" sub="v"/>
    <channel index="3" name="A3" main="v" sub="v"/>
  </device>
  <device maker="norv" name="Shaky NVR" address="10.9.0.2" port="6036" user="admin" password="123456" type="1">
    <channel index="0" name="B0" main="v" sub="v"/>
    <channel index="1" name="B1" main="w" sub="w"/>
    <channel index="2" name="B2" main="v" sub="v"/>
    <channel index="3" name="B3" main="v" sub="v"/>
    <fault dropAfter="120"/>
  </device>
  <device maker="norv" name="Shaky IPC" address="10.9.0.3" port="6036" user="admin" password="123456" type="2">
    <channel index="0" name="C0" main="v" sub="v"/>
    <fault dropAfter="45"/>
  </device>
  <device maker="norv" name="Steady IPC" address="10.9.0.4" port="6036" user="admin" password="123456" type="2">
    <channel index="0" name="D0" main="w" sub="w"/>
  </device>
  <device maker="norv" name="Shaky P2P camera" id="NORV00000009" address="" port="0" user="admin" password="123456"
          version="1.02.0417" type="7" lan="0">
    <channel index="0" name="E0" main="w" sub="w"/>
    <fault dropAfter="75" stallAfter="30" stallFor="15"/>
  </device>
</devsim>)";

long StatusKb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

int Count(const char* dir)
{
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Bytes the allocator has handed out and not had back (its arenas plus mapped blocks), in kB.
long HeapInUseKb()
{
    const struct mallinfo2 mi = mallinfo2();
    return long((mi.uordblks + mi.hblkhd) / 1024);
}

int Seconds(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

class LiveSoak : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartScratchRoad(kDevices);
        if (HasFatalFailure())
            return;
        devsim::SetSpeed(1);
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_nPicture = 0;
        s.m_strHandleRecordPath = RecordFolder();
        s.m_bRecoverPreview = false;
        s.m_bEventDialog = false;
        s.m_bStartRecordPlan = false;
        s.m_bPopDialog = false;
        s.m_bPopEmap = false;
        liveview::SetAskHook([](const QString&, bool) { return 1; });
    }
    void TearDown() override
    {
        liveview::SetAskHook(nullptr);
        RoadTest::TearDown();
    }
};

TEST_F(LiveSoak, TenWindowsWithDrops)
{
    const int ids[] = {m_store->AddDevice("Steady NVR", "10.9.0.1", 6036, 1, 4),
                       m_store->AddDevice("Shaky NVR", "10.9.0.2", 6036, 1, 4),
                       m_store->AddDevice("Shaky IPC", "10.9.0.3", 6036, 2, 1),
                       m_store->AddDevice("Steady IPC", "10.9.0.4", 6036, 2, 1),
                       m_store->AddDevice("Shaky P2P camera", "NORV00000009", 0, 7, 1)};
    CConfigStore* store = CConfigStore::GetInstance();
    {
        // Reached by its id through the P2P server, as the demo's P2P camera is.
        CDeviceRecordRef p2p(store->FindDeviceById(ids[4]));
        ASSERT_TRUE(p2p);
        p2p->bIp = 3;
    }
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());
    constexpr int kWindows = 11;

    OpenMainWindow();
    m_wnd->setGeometry(0, 0, 1270, 1000);
    m_wnd->slot_hintbutton_click();
    m_wnd->AddNewTab();
    m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
    CLiveViewWidget* page = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
    ASSERT_NE(page, nullptr);
    m_wnd->LoginAllDevices();
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int id : ids)
                if (store->GetDeviceState(id) != DEVSTATE_LOGGED_IN)
                    return false;
            return true;
        },
        60000));
    page->setPageNum(16);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));
    CAppContext* ctx = CAppContext::GetInstance();
    auto playing = [&] {
        int n = 0;
        for (int i = 0; i < 75; ++i)
            n += ctx->GetLiveWndState(0, i)->m_nPlayState == 1 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return playing() == kWindows; }, 60000)) << playing();
    // Windows that wait to reopen although their device is logged in (a moment after a
    // reconnection; for a whole step, a window left empty).
    auto waiting = [&] {
        int n = 0;
        for (int i = 0; i < 75; ++i) {
            const CPlayWndInfo* w = ctx->GetLiveWndState(0, i);
            n += w->m_bReconnect && store->GetDeviceState(w->m_nDevID) == DEVSTATE_LOGGED_IN ? 1 : 0;
        }
        return n;
    };
    // The device each window was opened on, and since when (ms of the run) a window has been
    // without a picture while that device is logged in (not playing, waiting to reopen, or
    // playing a channel the live module does not play); the longest such spell of the step is
    // printed, and a spell over 30 s is named once (a window left empty).
    int wndDev[75] = {};
    for (int i = 0; i < 75; ++i)
        wndDev[i] = ctx->GetLiveWndState(0, i)->m_nPlayState == 1 ? ctx->GetLiveWndState(0, i)->m_nDevID : 0;
    qint64 emptySince[75];
    bool named[75] = {};
    std::fill(std::begin(emptySince), std::end(emptySince), qint64(-1));
    qint64 longestEmpty = 0;
    QElapsedTimer clock;
    clock.start();
    auto watchEmpty = [&] {
        const qint64 now = clock.elapsed();
        for (int i = 0; i < 75; ++i) {
            if (!wndDev[i])
                continue;
            const CPlayWndInfo* w = ctx->GetLiveWndState(0, i);
            ChannelPlayInfo play;
            const bool channelPlays = store->GetChannelPlayInfo(liveview::ChannelKey(wndDev[i], w->m_nChannel), play)
                                      && play.Playing == 1;
            const bool empty = (w->m_nPlayState != 1 || w->m_bReconnect || !channelPlays)
                               && store->GetDeviceState(wndDev[i]) == DEVSTATE_LOGGED_IN;
            if (!empty) {
                emptySince[i] = -1;
                named[i] = false;
                continue;
            }
            if (emptySince[i] < 0)
                emptySince[i] = now;
            longestEmpty = std::max(longestEmpty, now - emptySince[i]);
            if (now - emptySince[i] > 30000 && !named[i]) {
                named[i] = true;
                std::printf("soak: at %lld s window %d (device %d) empty while its device is logged in: play %d "
                            "reconnect %d refusals %d dev %d channel plays %d\n",
                            static_cast<long long>(now / 1000), i, wndDev[i], w->m_nPlayState, int(w->m_bReconnect),
                            w->m_nRefusals, w->m_nDevID, int(channelPlays));
                std::fflush(stdout);
            }
        }
    };
    auto paintedPorts = [&] {
        std::vector<uint64_t> v;
        for (int port = 0; port < 16; ++port)
            v.push_back(PaintedOn(port));
        return v;
    };

    const int total = Seconds("MIREO_SOAK_SECONDS", 60);
    const int step = Seconds("MIREO_SOAK_STEP", 60);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return int(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    };
    int drops = 0;
    bool wasDown = false;
    int p2pDrops = 0;
    bool p2pWasDown = false;
    uint64_t lastPainted = Painted();
    std::vector<uint64_t> lastPorts = paintedPorts();
    std::printf("soak: arenas %s\n", g_arenasBounded ? "bounded" : "not bounded");
    std::printf("soak: seconds rss_kb heap_kb fds threads playing painted ports_painting waiting_online "
                "longest_empty_online_ms drops p2p_drops\n");
    for (int next = 0; next <= total; next += step) {
        PumpUntil(
            [&] {
                const bool down = store->GetDeviceState(ids[2]) != DEVSTATE_LOGGED_IN;
                if (down && !wasDown)
                    ++drops;
                wasDown = down;
                const bool p2pDown = store->GetDeviceState(ids[4]) != DEVSTATE_LOGGED_IN;
                if (p2pDown && !p2pWasDown)
                    ++p2pDrops;
                p2pWasDown = p2pDown;
                watchEmpty();
                return elapsed() >= next;
            },
            (next - elapsed() + 5) * 1000);
        const uint64_t painted = Painted();
        const std::vector<uint64_t> ports = paintedPorts();
        int painting = 0;
        for (size_t i = 0; i < ports.size(); ++i)
            painting += ports[i] > lastPorts[i] ? 1 : 0;
        std::printf("soak: %d %ld %ld %d %ld %d %llu %d %d %lld %d %d\n", elapsed(), StatusKb("VmRSS:"), HeapInUseKb(),
                    Count("/proc/self/fd"), StatusKb("Threads:"), playing(),
                    static_cast<unsigned long long>(painted - lastPainted), painting, waiting(),
                    static_cast<long long>(longestEmpty), drops, p2pDrops);
        longestEmpty = 0;
        std::fflush(stdout);
        lastPainted = painted;
        lastPorts = ports;
    }
    EXPECT_EQ(playing(), kWindows);
    EXPECT_GT(drops, 0);
    EXPECT_GT(p2pDrops, 0);
}

}  // namespace

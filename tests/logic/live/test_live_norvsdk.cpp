// The whole live road from messages alone, over the staged adapters and the simulated demo
// devices: the demo devices are logged in through the adapter binding, live video of several
// channels is shown in offscreen windows (pictures counted by the player), a channel is recorded
// into a file that ffprobe opens, a snapshot is taken, an instant replay runs, seeks and returns to
// live, and everything is closed again.

#include "LiveTestSupport.h"

#include "core/PtrToken.h"
#include "logic/DeviceSdkLib.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <dlfcn.h>

#if defined(LIVE_NORVSDK_LIB) && defined(LIVE_NORVPLAY_LIB)

using namespace livetest;

namespace {

// Figures the player keeps per port (its own record; only `painted` is read here).
struct PlayerStats {
    uint64_t decoded;
    uint64_t notShown;
    uint64_t handedToWindow;
    uint64_t painted;
    uint64_t dropped;
    uint64_t skippedBytes;
    uint64_t decodeErrors;
    uint64_t audioBlocks;
    uint64_t decodeThreadCpuNs;
};
using GetStatsFn = int32_t (*)(int32_t, PlayerStats*);

// One application for the test, deleted after it so that a leak check sees everything freed.
QApplication* g_app = nullptr;

QApplication* App()
{
    static int argc = 1;
    static char name[] = "test_live_norvsdk";
    static char* argv[] = {name, nullptr};
    if (!g_app)
        g_app = new QApplication(argc, argv);
    return g_app;
}

bool Pump(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        App()->processEvents();
        QThread::msleep(5);
    }
    return true;
}

time_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

class LiveNorvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        unsetenv("MIREO_DEVSIM_XML");  // the shipped demo set
        const QString bin = QStringLiteral(MIREO_STAGE_DIR "/bin");
        const QString cwd = QDir::currentPath();
        m_mgr.reset(new CSdkManager([bin] { return bin; }));
        m_mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        m_pool.reset(new CDecodeChannelPool(m_mgr.get()));
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
        void* tessor = dlopen(MIREO_STAGE_DIR "/bin/SDK/NorvPlay/libtessor.so", RTLD_NOW | RTLD_NOLOAD);
        m_stats = tessor ? reinterpret_cast<GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;

        m_store = std::make_shared<FakeStore>();
        {
            std::lock_guard<std::mutex> lock(m_knobs.lock);
            m_knobs.settings.recordFolder = m_files.path() + "/rec";
            m_knobs.settings.pictureFolder = m_files.path() + "/pic";
            m_knobs.settings.replayMinutes = 5;
        }
        // Inside the demo recordings of the NVR's first channel.
        m_knobs.now = LocalTime(2026, 1, 1, 12, 0, 0);
        m_env = MakeEnv(m_store, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.replayProgressMs = 200;
    }
    void TearDown() override
    {
        m_logic.reset();
        ResetLiveEnv();
        m_pool.reset();
        delete g_app;
        g_app = nullptr;
    }

    int32_t Login(const char* address, const char* password)
    {
        CDeviceSdkLib* norv = m_mgr->GetDeviceSdk(0);
        if (!norv)
            return 0;
        KX_LOGIN_DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        int32_t err = 0;
        return norv->Zelk_LoginDevice(address, 6036, "admin", password, &info, &err, 0);
    }
    uint64_t Painted(int port)
    {
        PlayerStats s;
        std::memset(&s, 0, sizeof s);
        return m_stats && m_stats(port, &s) ? s.painted : 0;
    }
    Inner_Msg_t WaitUi(int32_t cmd, size_t from, int ms = 10000)
    {
        Inner_Msg_t r;
        std::memset(&r, 0, sizeof r);
        EXPECT_TRUE(Pump([&] { return m_ui.WaitCommand(cmd, &r, 0, from); }, ms)) << "notify " << cmd;
        return r;
    }
    int32_t Request(Inner_Msg_t m)
    {
        m.kind = MSG_REQUEST;
        m.sequence = ++m_seq;
        const int32_t seq = m.sequence;
        const size_t from = m_ui.Size();
        m_logic->PostUiMessage(m);
        Inner_Msg_t r;
        std::memset(&r, 0, sizeof r);
        const bool got = Pump([&] {
            return m_ui.WaitFor([seq](const Inner_Msg_t& x) { return x.kind == MSG_RESPONSE && x.sequence == seq; },
                                &r, 0, from);
        }, 10000);
        return got ? r.result : 12345;
    }

    QTemporaryDir m_files;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    GetStatsFn m_stats = nullptr;
    std::shared_ptr<FakeStore> m_store;
    Knobs m_knobs;
    LiveEnv m_env;
    UiSink m_ui;
    std::unique_ptr<CLogicMdl> m_logic;
    int32_t m_seq = 0;
};

TEST_F(LiveNorvTest, DemoDevicesLiveRecordSnapshotReplayAndCloseFromMessagesAlone)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    ASSERT_TRUE(m_stats) << "the player's figures are reachable";
    const int32_t nvr = Login("192.168.8.10", "123456");
    const int32_t ipc = Login("192.168.8.11", "123456");
    ASSERT_NE(nvr, 0);
    ASSERT_NE(ipc, 0);
    m_store->AddDevice(1, "Norv NVR", "192.168.8.10", 0, 2, nvr);
    m_store->AddDevice(2, "Norv IPC", "192.168.8.11", 0, 2, ipc);
    SetLiveEnv(m_env);
    m_logic.reset(new CLogicMdl());
    m_logic->SetUiCallback(&UiSink::Callback, &m_ui);

    struct Window {
        int32_t dev;
        int32_t ch;
        int32_t stream;
        std::unique_ptr<QWidget> widget;
        uint32_t token = 0;
    };
    Window wins[3] = {{1, 1, 2, nullptr}, {1, 3, 2, nullptr}, {2, 0, 1, nullptr}};
    for (Window& w : wins) {
        w.widget.reset(new QWidget);
        w.widget->resize(320, 180);
        w.widget->setAttribute(Qt::WA_NativeWindow);
        w.widget->show();
        w.token = PtrToken::Register(w.widget.get());
    }
    App()->processEvents();
    for (int i = 0; i < 3; ++i) {
        const size_t from = m_ui.Size();
        m_logic->PostUiMessage(OpenMsg(wins[i].dev, wins[i].ch, wins[i].stream, WND_LIVE, wins[i].token,
                                       static_cast<uint32_t>(wins[i].widget->winId()), i));
        EXPECT_EQ(WaitUi(LogicCmd::NtfVideoOpenResult, from).Word(20), 0) << i;
    }
    // Ports 0, 1 and 2 in the order of the opens.
    EXPECT_TRUE(Pump([&] { return Painted(0) >= 10 && Painted(1) >= 10 && Painted(2) >= 10; }, 15000))
        << Painted(0) << " " << Painted(1) << " " << Painted(2);

    // A recording ffprobe opens.
    Inner_Msg_t rec = ChannelMsg(LogicCmd::LiveStartRecord, MSG_REQUEST, 2, 0);
    rec.SetWord(20, 1);
    ASSERT_EQ(Request(rec), 0);
    Pump([] { return false; }, 2500);
    size_t from = m_ui.Size();
    ASSERT_EQ(Request(ChannelMsg(LogicCmd::LiveStopRecord, MSG_REQUEST, 2, 0)), 0);
    const Inner_Msg_t closed = WaitUi(LogicCmd::NtfRecordClosed, from);
    const QString file = QString::fromUtf8(closed.Text(320)) + "/" + QString::fromUtf8(closed.Text(64));
    ASSERT_TRUE(file.endsWith(".avi")) << file.toStdString();
    EXPECT_GT(QFile(file).size(), 1000);
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_TRUE(probe.readAllStandardOutput().contains("video"));

    // A snapshot.
    from = m_ui.Size();
    Inner_Msg_t cap = ChannelMsg(LogicCmd::LiveCapture, MSG_NOTIFY, 1, 1);
    cap.SetWord(20, 24);
    m_logic->PostUiMessage(cap);
    const Inner_Msg_t shot = WaitUi(LogicCmd::NtfCaptureDone, from);
    EXPECT_EQ(shot.Word(12), 0);
    EXPECT_TRUE(Pump([&] { return QFile(QString::fromUtf8(shot.Text(64))).size() > 0; }, 5000));

    // Instant replay of the IPC's channel (recorded all day long), a seek, and back to live.
    from = m_ui.Size();
    Inner_Msg_t replay = ChannelMsg(LogicCmd::LiveStartReplay, MSG_NOTIFY, 2, 0);
    replay.SetWord(20, 1);
    replay.SetUWord(32, wins[2].token);
    replay.SetUWord(36, static_cast<uint32_t>(wins[2].widget->winId()));
    replay.SetWord(48, 2);
    m_logic->PostUiMessage(replay);
    EXPECT_EQ(WaitUi(LogicCmd::NtfReplayStarted, from).Word(20), 2);
    const int port = 2;
    const uint64_t before = Painted(port);
    EXPECT_TRUE(Pump([&] { return Painted(port) >= before + 10; }, 15000)) << "replay pictures";
    Inner_Msg_t seek = ChannelMsg(LogicCmd::LiveSeekReplay, MSG_NOTIFY, 2, 0);
    seek.SetWord(20, 500);
    m_logic->PostUiMessage(seek);
    const uint64_t afterSeek = Painted(port);
    EXPECT_TRUE(Pump([&] { return Painted(port) >= afterSeek + 10; }, 15000)) << "pictures after the seek";
    from = m_ui.Size();
    m_logic->PostUiMessage(ChannelMsg(LogicCmd::LiveCloseReplay, MSG_NOTIFY, 2, 0));
    WaitUi(LogicCmd::NtfReplayEnded, from);
    const uint64_t live = Painted(port);
    EXPECT_TRUE(Pump([&] { return Painted(port) >= live + 10; }, 15000)) << "live again";

    // Close everything.
    for (int i = 0; i < 3; ++i) {
        Inner_Msg_t close = CloseMsg(wins[i].dev, wins[i].ch, WND_LIVE, wins[i].token,
                                     static_cast<uint32_t>(wins[i].widget->winId()), 0);
        EXPECT_EQ(Request(close), 0) << i;
    }
    EXPECT_EQ(static_cast<CRealPlayMdl*>(m_logic->Module(MDL_REALPLAY))->SessionCount(), 0);
    m_logic.reset();
    for (Window& w : wins)
        PtrToken::Release(w.token);
    CDeviceSdkLib* norv = m_mgr->GetDeviceSdk(0);
    norv->Zelk_Logout(nvr);
    norv->Zelk_Logout(ipc);
}

TEST_F(LiveNorvTest, RepeatedClosesWhileRealStreamsFlow)
{
    const int32_t nvr = Login("192.168.8.10", "123456");
    ASSERT_NE(nvr, 0);
    m_store->AddDevice(1, "Norv NVR", "192.168.8.10", 0, 2, nvr);
    SetLiveEnv(m_env);
    m_logic.reset(new CLogicMdl());
    m_logic->SetUiCallback(&UiSink::Callback, &m_ui);
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<uint32_t> tokens;
    for (int i = 0; i < 4; ++i) {
        widgets.emplace_back(new QWidget);
        widgets.back()->setAttribute(Qt::WA_NativeWindow);
        widgets.back()->resize(160, 90);
        widgets.back()->show();
        tokens.push_back(PtrToken::Register(widgets.back().get()));
    }
    App()->processEvents();
    for (int round = 0; round < 6; ++round) {
        for (int ch = 0; ch < 4; ++ch) {
            const size_t from = m_ui.Size();
            m_logic->PostUiMessage(OpenMsg(1, ch, 2, WND_LIVE, tokens[ch],
                                           static_cast<uint32_t>(widgets[ch]->winId()), ch));
            EXPECT_EQ(WaitUi(LogicCmd::NtfVideoOpenResult, from).Word(20), 0) << round << " " << ch;
        }
        Pump([] { return false; }, 150 + 50 * round);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(Request(CloseMsg(1, ch, WND_LIVE, tokens[ch], static_cast<uint32_t>(widgets[ch]->winId()), 0)),
                      0);
    }
    EXPECT_EQ(static_cast<CRealPlayMdl*>(m_logic->Module(MDL_REALPLAY))->SessionCount(), 0);
    m_logic.reset();
    for (uint32_t t : tokens)
        PtrToken::Release(t);
    m_mgr->GetDeviceSdk(0)->Zelk_Logout(nvr);
}

}  // namespace

#else

TEST(LiveNorvTest, NeedsTheStagedNorvSdkAndPlayer)
{
    GTEST_SKIP() << "NorvSDK or Norv_PlayApiSdk is not built";
}

#endif

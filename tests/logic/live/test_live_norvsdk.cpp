// The whole live road from messages alone, over the staged adapters and the simulated demo
// devices: the demo devices stored in an organization folder's data.xml are logged in by the login
// module through the router (request 202 and the login queue, answered in the application's
// mailbox), live video of several channels is shown in offscreen windows (pictures counted by the
// player), a channel is recorded into a file that ffprobe opens, a snapshot is taken, an instant
// replay runs, seeks and returns to live, and everything is closed and logged out again.

#include "LiveTestSupport.h"
#include "LoginTestUtil.h"

#include "core/AppContext.h"
#include "core/PtrToken.h"
#include "logic/LoginDeviceMdl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <dlfcn.h>
#include "TestPaths.h"

#if defined(LIVE_NORVSDK_LIB) && defined(LIVE_NORVPLAY_LIB)

using namespace livetest;

namespace {

class LiveNorvTest : public RoadTest {
protected:
    void SetUp() override
    {
        RoadApp("test_live_norvsdk");
        unsetenv("MIREO_DEVSIM_XML");  // the shipped demo set
        LoadStaged(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), "Tessor_GetStats");
        UseScratchFolders();
        {
            std::lock_guard<std::mutex> lock(m_knobs.lock);
            m_knobs.settings.replayMinutes = 5;
        }
        // Inside the demo recordings of the NVR's first channel.
        m_knobs.now = LocalTime(2026, 1, 1, 12, 0, 0);
        // The live module reads devices and login states from the configuration store the
        // login module fills.
        m_env = MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.store = LiveEnv::Defaults().store;
        m_env.replayProgressMs = 200;

        UseLoginModule();
    }
    void TearDown() override
    {
        StopRoad();
        m_store.reset();
        FreeRoad();
    }

    // The demo devices as data.xml keeps them, read back into the configuration store from the
    // organization folder.
    void StoreDemoDevices(bool withIpc)
    {
        m_store.reset(new logintest::ScratchStore);
        m_nvr = m_store->AddDevice("Norv NVR", 0, "192.168.8.10", 6036, "admin", "123456");
        if (withIpc)
            m_ipc = m_store->AddDevice("Norv IPC", 0, "192.168.8.11", 6036, "admin", "123456");
        ASSERT_EQ(m_store->Store()->SaveDeviceXml(), 0);
        CConfigStore::DeleteInstance();
        CConfigStore* store = CConfigStore::GetInstance();
        store->SetOrganizationFolder(m_store->Folder());
        ASSERT_EQ(store->LoadAll(), 0);
        for (int id : {m_nvr, m_ipc}) {
            if (id == 0)
                continue;
            CDeviceRecord* r = store->FindDeviceById(id);
            ASSERT_TRUE(r) << "device " << id << " read back from data.xml";
            EXPECT_EQ(r->LoginHandle, 0);
            r->Release();
            EXPECT_EQ(store->GetDeviceState(id), DEVSTATE_LOGGED_OUT);
        }
    }
    // The router of the application, its UI messages going to the mailbox.
    void StartRouter()
    {
        SetLiveEnv(m_env);
        m_logic = CAppContext::GetInstance()->GetLogicMdl();
        m_logic->SetUiCallback(&ToMailbox, nullptr);
    }
    // Whether the login module has told the UI of a status change of the device since `from`.
    bool StatusNotified(int id, size_t from)
    {
        return m_ui.WaitFor([id](const Inner_Msg_t& m) {
            return m.command == LogicCmd::NtfDeviceStatus && m.kind == MSG_NOTIFY && m.Word(MsgOff::DeviceId) == id;
        }, nullptr, 0, from);
    }
    // Request 202 for one device: its answer, once the store holds it logged in and the UI heard of it.
    int32_t LoginByRequest(int id)
    {
        const size_t from = m_ui.Size();
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LoginDevice, MSG_REQUEST);
        m.SetWord(MsgOff::DeviceId, id);
        const int32_t r = Request(m);
        EXPECT_TRUE(Pump([&] { return State(id) == DEVSTATE_LOGGED_IN && StatusNotified(id, from); }, 10000))
            << "device " << id;
        return r;
    }
    // Logs a device out by notify 206 and waits until the store and the UI show it.
    void Logout(int id)
    {
        const size_t from = m_ui.Size();
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LoginLogout, MSG_NOTIFY);
        m.SetWord(MsgOff::DeviceId, id);
        m_logic->PostUiMessage(m);
        EXPECT_TRUE(Pump([&] { return State(id) == DEVSTATE_LOGGED_OUT && StatusNotified(id, from); }, 10000))
            << "device " << id;
    }
    // This road answers within 10 s.
    Inner_Msg_t WaitUi(int32_t cmd, size_t from, int ms = 10000) { return RoadTest::WaitUi(cmd, from, ms); }
    int32_t Request(Inner_Msg_t m) { return RoadTest::Request(m, 10000); }

    std::unique_ptr<logintest::ScratchStore> m_store;
    int m_nvr = 0;
    int m_ipc = 0;
    LiveEnv m_env;
};

TEST_F(LiveNorvTest, DemoDevicesLiveRecordSnapshotReplayAndCloseFromMessagesAlone)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    ASSERT_TRUE(m_stats) << "the player's figures are reachable";
    ASSERT_NO_FATAL_FAILURE(StoreDemoDevices(true));
    StartRouter();
    // The NVR by request 202, the IPC through the login queue as at start-up.
    EXPECT_EQ(LoginByRequest(m_nvr), 0);
    size_t from = m_ui.Size();
    Inner_Msg_t queue = Inner_Msg_t::Make(LogicCmd::LoginAddAuto, MSG_NOTIFY);
    queue.SetWord(MsgOff::DeviceId, m_ipc);
    m_logic->PostUiMessage(queue);
    ASSERT_TRUE(Pump([&] { return State(m_ipc) == DEVSTATE_LOGGED_IN && StatusNotified(m_ipc, from); }, 10000));
    ASSERT_EQ(State(m_nvr), DEVSTATE_LOGGED_IN);
    const int nvr = m_nvr;
    const int ipc = m_ipc;

    struct Window {
        int32_t dev;
        int32_t ch;
        int32_t stream;
        std::unique_ptr<QWidget> widget;
        uint32_t token = 0;
    };
    Window wins[3] = {{nvr, 1, 2, nullptr}, {nvr, 3, 2, nullptr}, {ipc, 0, 1, nullptr}};
    for (Window& w : wins) {
        w.widget.reset(new QWidget);
        w.widget->resize(320, 180);
        w.widget->setAttribute(Qt::WA_NativeWindow);
        w.widget->show();
        w.token = PtrToken::Register(w.widget.get());
    }
    RoadApp()->processEvents();
    for (int i = 0; i < 3; ++i) {
        from = m_ui.Size();
        m_logic->PostUiMessage(OpenMsg(wins[i].dev, wins[i].ch, wins[i].stream, WND_LIVE, wins[i].token,
                                       static_cast<uint32_t>(wins[i].widget->winId()), i));
        EXPECT_EQ(WaitUi(LogicCmd::NtfVideoOpenResult, from).Word(20), 0) << i;
    }
    // Ports 0, 1 and 2 in the order of the opens.
    EXPECT_TRUE(Pump([&] { return Painted(0) >= 10 && Painted(1) >= 10 && Painted(2) >= 10; }, 15000))
        << Painted(0) << " " << Painted(1) << " " << Painted(2);

    // A recording ffprobe opens.
    Inner_Msg_t rec = ChannelMsg(LogicCmd::LiveStartRecord, MSG_REQUEST, ipc, 0);
    rec.SetWord(20, 1);
    ASSERT_EQ(Request(rec), 0);
    Pump([] { return false; }, 2500);
    from = m_ui.Size();
    ASSERT_EQ(Request(ChannelMsg(LogicCmd::LiveStopRecord, MSG_REQUEST, ipc, 0)), 0);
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
    Inner_Msg_t cap = ChannelMsg(LogicCmd::LiveCapture, MSG_NOTIFY, nvr, 1);
    cap.SetWord(20, 24);
    m_logic->PostUiMessage(cap);
    const Inner_Msg_t shot = WaitUi(LogicCmd::NtfCaptureDone, from);
    EXPECT_EQ(shot.Word(12), 0);
    EXPECT_TRUE(Pump([&] { return QFile(QString::fromUtf8(shot.Text(64))).size() > 0; }, 5000));

    // Instant replay of the IPC's channel (recorded all day long), a seek, and back to live.
    from = m_ui.Size();
    Inner_Msg_t replay = ChannelMsg(LogicCmd::LiveStartReplay, MSG_NOTIFY, ipc, 0);
    replay.SetWord(20, 1);
    replay.SetUWord(32, wins[2].token);
    replay.SetUWord(36, static_cast<uint32_t>(wins[2].widget->winId()));
    replay.SetWord(48, 2);
    m_logic->PostUiMessage(replay);
    EXPECT_EQ(WaitUi(LogicCmd::NtfReplayStarted, from).Word(20), 2);
    const int port = 2;
    const uint64_t before = Painted(port);
    EXPECT_TRUE(Pump([&] { return Painted(port) >= before + 10; }, 15000)) << "replay pictures";
    Inner_Msg_t seek = ChannelMsg(LogicCmd::LiveSeekReplay, MSG_NOTIFY, ipc, 0);
    seek.SetWord(20, 500);
    m_logic->PostUiMessage(seek);
    const uint64_t afterSeek = Painted(port);
    EXPECT_TRUE(Pump([&] { return Painted(port) >= afterSeek + 10; }, 15000)) << "pictures after the seek";
    from = m_ui.Size();
    m_logic->PostUiMessage(ChannelMsg(LogicCmd::LiveCloseReplay, MSG_NOTIFY, ipc, 0));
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
    Logout(nvr);
    Logout(ipc);
    CAppContext::GetInstance()->DeleteLogicMdl();
    m_logic = nullptr;
    for (Window& w : wins)
        PtrToken::Release(w.token);
}

TEST_F(LiveNorvTest, RepeatedClosesWhileRealStreamsFlow)
{
    ASSERT_NO_FATAL_FAILURE(StoreDemoDevices(false));
    StartRouter();
    ASSERT_EQ(LoginByRequest(m_nvr), 0);
    const int nvr = m_nvr;
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<uint32_t> tokens;
    for (int i = 0; i < 4; ++i) {
        widgets.emplace_back(new QWidget);
        widgets.back()->setAttribute(Qt::WA_NativeWindow);
        widgets.back()->resize(160, 90);
        widgets.back()->show();
        tokens.push_back(PtrToken::Register(widgets.back().get()));
    }
    RoadApp()->processEvents();
    for (int round = 0; round < 6; ++round) {
        for (int ch = 0; ch < 4; ++ch) {
            const size_t from = m_ui.Size();
            m_logic->PostUiMessage(OpenMsg(nvr, ch, 2, WND_LIVE, tokens[ch],
                                           static_cast<uint32_t>(widgets[ch]->winId()), ch));
            EXPECT_EQ(WaitUi(LogicCmd::NtfVideoOpenResult, from).Word(20), 0) << round << " " << ch;
        }
        Pump([] { return false; }, 150 + 50 * round);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(Request(CloseMsg(nvr, ch, WND_LIVE, tokens[ch], static_cast<uint32_t>(widgets[ch]->winId()), 0)),
                      0);
    }
    EXPECT_EQ(static_cast<CRealPlayMdl*>(m_logic->Module(MDL_REALPLAY))->SessionCount(), 0);
    Logout(nvr);
    CAppContext::GetInstance()->DeleteLogicMdl();
    m_logic = nullptr;
    for (uint32_t t : tokens)
        PtrToken::Release(t);
}

}  // namespace

#else

TEST(LiveNorvTest, NeedsTheStagedNorvSdkAndPlayer)
{
    GTEST_SKIP() << "NorvSDK or Norv_PlayApiSdk is not built";
}

#endif

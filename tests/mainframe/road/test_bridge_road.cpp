// The bridge over the real logic layer: four plain widgets bound as live cells open video of
// simulated devices through the video facade (one device logs in on the way), get their titles,
// stop their idle picture and are painted by the player; a window records into a file ffprobe
// opens; a device whose connection drops leaves its windows waiting to reconnect; shutdown
// brings nothing back.

#include "BridgeTestKit.h"
#include "LiveTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

#include <dlfcn.h>

#include "logic/AlarmHandle.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/MonitorHandle.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"

using namespace bridgetest;

namespace {

const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Front" address="10.7.0.1" port="6036" user="admin" password="123456" type="1">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
    <channel index="2" name="Hall" main="v" sub="v"/>
  </device>
  <device maker="norv" name="Back" address="10.7.0.2" port="6036" user="admin" password="123456" type="2">
    <channel index="0" name="Door" main="v" sub="v"/>
  </device>
  <device maker="norv" name="Shaky" address="10.7.0.3" port="6036" user="admin" password="123456" type="2">
    <channel index="0" name="Lane" main="v" sub="v"/>
    <fault dropAfter="4"/>
  </device>
</devsim>)";

class BridgeRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kDevices, MIREO_STAGE_DIR "/bin/SDK", &err)) << err;
        const QString bin = QStringLiteral(MIREO_STAGE_DIR "/bin");
        const QString cwd = QDir::currentPath();
        m_mgr.reset(new CSdkManager([bin] { return bin; }));
        m_mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        m_pool.reset(new CDecodeChannelPool(m_mgr.get()));
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
        void* tessor = dlopen(MIREO_STAGE_DIR "/bin/SDK/NorvPlay/libtessor.so", RTLD_NOW | RTLD_NOLOAD);
        m_stats = tessor ? reinterpret_cast<livetest::GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;
        {
            std::lock_guard<std::mutex> lock(m_knobs.lock);
            m_knobs.settings.recordFolder = m_files.path() + "/rec";
            m_knobs.settings.pictureFolder = m_files.path() + "/pic";
        }
        m_knobs.now = static_cast<int64_t>(time(nullptr));
        QDir().mkpath(m_files.path() + "/rec");
        m_env = livetest::MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.store = LiveEnv::Defaults().store;
        LoginMdlSettings login;
        login.sdk = m_mgr.get();
        login.idleSleepMs = 5;
        login.attemptSleepMs = 1;
        CLoginDeviceMdl::SetDefaultSettings(login);
        RecordIndexEnv idx = RecordIndexEnv::Defaults();
        idx.databasePath = m_files.path() + "/StoryageInfo.db";
        CRecordFileIndex::DeleteInstance();
        CRecordFileIndex::SetDefaultEnv(idx);
        CAppContext::GetInstance()->m_Settings.m_strHandleRecordPath = m_files.path() + "/rec";
    }
    void TearDown() override
    {
        CAppContext::GetInstance()->DeleteLogicMdl();
        CMonitorHandle::ReleaseInstance();
        m_wnd.reset();
        ResetContext();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
        ::ResetLiveEnv();
        CRecordFileIndex::DeleteInstance();
        m_store.reset();
        m_pool.reset();
    }
    uint64_t Painted(int port)
    {
        livetest::PlayerStats s;
        std::memset(&s, 0, sizeof s);
        return m_stats && m_stats(port, &s) ? s.painted : 0;
    }
    int State(int id) { return CConfigStore::GetInstance()->GetDeviceState(id); }

    QTemporaryDir m_files;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    livetest::GetStatsFn m_stats = nullptr;
    livetest::Knobs m_knobs;
    LiveEnv m_env;
    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
};

TEST_F(BridgeRoad, LiveCellsOpenRecordReconnectAndShutDown)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    ASSERT_TRUE(m_stats) << "the player's figures are reachable";
    m_store = std::make_unique<ScratchStore>();
    const int front = m_store->AddDevice("Front", "10.7.0.1", 6036, 1, 3);
    const int back = m_store->AddDevice("Back", "10.7.0.2", 6036, 2, 1);
    const int shaky = m_store->AddDevice("Shaky", "10.7.0.3", 6036, 2, 1);
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());

    m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
    ::SetLiveEnv(m_env);
    CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl();
    logic->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, m_wnd.get());
    CMonitorHandle* mon = CMonitorHandle::GetInstance();

    QSignalSpy titles(m_wnd.get(), SIGNAL(sig_SetWndTitle(int, int, QString)));
    QSignalSpy refresh(m_wnd.get(), SIGNAL(sig_EnableRefresWnd(int, bool)));
    QSignalSpy tips(m_wnd.get(), SIGNAL(sig_showTipMessage(QString, int)));

    // Front logs in first; Back is logged in by its open.
    mon->LoginDevice(front);
    ASSERT_TRUE(PumpUntil([&] { return State(front) == DEVSTATE_LOGGED_IN; }, 20000));

    std::vector<std::unique_ptr<QWidget>> cells;
    for (int i = 0; i < 4; ++i) {
        cells.push_back(std::make_unique<QWidget>());
        QWidget* w = cells.back().get();
        w->resize(320, 180);
        w->setAttribute(Qt::WA_NativeWindow);
        w->show();
        CAppContext::GetInstance()->BindLiveWnd(w, static_cast<uint32_t>(w->winId()), i, 0);
    }
    QCoreApplication::processEvents();
    mon->OpenVideo(front, 0, 2, 0, 1, 1, 0, 0, 0, 1);
    mon->OpenVideo(front, 1, 2, 1, 1, 1, 0, 0, 0, 1);
    mon->OpenVideo(front, 2, 2, 2, 1, 1, 0, 0, 0, 1);
    mon->OpenVideo(back, 0, 1, 3, 1, 1, 0, 0, 0, 1);
    EXPECT_EQ(0, CAppContext::GetInstance()->GetLiveWndState(0, 3)->m_nPlayState);  // parked

    auto titled = [&](int wnd) {
        for (const auto& a : titles)
            if (a.at(0).toInt() == wnd)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return titled(0) && titled(1) && titled(2) && titled(3); }, 30000));
    for (int i = 0; i < 4; ++i) {
        const QString t = CAppContext::GetInstance()->GetLiveWndState(0, i)->m_strTitle;
        EXPECT_TRUE(t.startsWith(i < 3 ? "Front:" : "Back:")) << t.toStdString();
    }
    int off = 0;
    for (const auto& a : refresh)
        off += a.at(1).toBool() ? 0 : 1;
    EXPECT_GE(off, 4);
    EXPECT_TRUE(PumpUntil([&] { return Painted(0) >= 5 && Painted(1) >= 5 && Painted(2) >= 5 && Painted(3) >= 5; },
                          30000))
        << Painted(0) << " " << Painted(1) << " " << Painted(2) << " " << Painted(3);

    // Recording of window 3 into a file ffprobe opens.
    CMonitorHandle::SetDiskCheck([](const QString&, uint64_t) { return 0; });
    const QByteArray key = QStringLiteral("%1:0").arg(back).toLatin1();
    ASSERT_EQ(0, mon->SwitchWndRecord(3));
    ASSERT_TRUE(PumpUntil([&] { return CConfigStore::GetInstance()->IsChannelRecording(key); }, 10000));
    PumpUntil([] { return false; }, 2500);
    ASSERT_EQ(0, mon->SwitchWndRecord(3));
    // The closed file: indexed by the facade when the logic reports it.
    ASSERT_TRUE(PumpUntil([&] { return !CConfigStore::GetInstance()->IsChannelRecording(key); }, 15000));
    QString file;
    ASSERT_TRUE(PumpUntil(
        [&] {
            KX_Record_Query_Info q;
            std::memset(&q, 0, sizeof q);
            q.DeviceId = back;
            q.Channel = 0;
            q.RecordType = 4;
            q.StartTime = 0;
            q.EndTime = 0x7fffffff;
            q.MaxCount = 4;
            KX_Record_File_Info out[4];
            if (CRecordFileIndex::GetInstance()->Query(q, out, 4) < 1)
                return false;
            file = QString::fromUtf8(out[0].FileName);
            return true;
        },
        15000))
        << tips.count();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(0, probe.exitCode()) << probe.readAllStandardError().toStdString();
    EXPECT_TRUE(probe.readAllStandardOutput().contains("video"));
    CMonitorHandle::SetDiskCheck(nullptr);

    // A dropped connection leaves the operator's window waiting to reconnect.
    QSignalSpy reconnect(m_wnd.get(), SIGNAL(sig_startReconnectTimer()));
    mon->OpenVideo(shaky, 0, 1, 1001, 1, 1, 0, 0, 0, 1);
    CPlayWndInfo* lane = CAppContext::GetInstance()->GetLiveWndState(1, 1);
    EXPECT_TRUE(PumpUntil([&] { return reconnect.count() > 0 && lane->m_bReconnect; }, 40000));

    // Shutdown: the logic goes, messages after it bring nothing back.
    m_wnd->BeginShutdown();
    CAppContext::GetInstance()->DeleteLogicMdl();
    CAlarmHandle::ReleaseInstance();
    Inner_Msg_t alarm = Inner_Msg_t::Make(2, MSG_NOTIFY);
    CAppContext::GetInstance()->PostMailboxMsg(alarm);
    mon->CloseWndVideo(0, 1);
    ASSERT_TRUE(PumpUntil([] { return CAppContext::GetInstance()->MailboxCount() == 0; }));
    EXPECT_EQ(nullptr, CAlarmHandle::GetInstance());
    m_wnd->StopLogicMsgPump();
}

}  // namespace

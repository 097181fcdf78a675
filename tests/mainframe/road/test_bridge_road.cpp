// The bridge over the real logic layer: four plain widgets bound as live cells open video of
// simulated devices through the video facade (one device logs in on the way), get their titles,
// stop their idle picture and are painted by the player; a window records into a file ffprobe
// opens; a device whose connection drops leaves its windows waiting to reconnect; shutdown
// brings nothing back.

#include "RoadKit.h"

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

using namespace roadkit;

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

class BridgeRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartScratchRoad(kDevices);
        CAppContext::GetInstance()->m_Settings.m_strHandleRecordPath = RecordFolder();
    }
};

TEST_F(BridgeRoad, LiveCellsOpenRecordReconnectAndShutDown)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    ASSERT_TRUE(m_stats) << "the player's figures are reachable";
    const int front = m_store->AddDevice("Front", "10.7.0.1", 6036, 1, 3);
    const int back = m_store->AddDevice("Back", "10.7.0.2", 6036, 2, 1);
    const int shaky = m_store->AddDevice("Shaky", "10.7.0.3", 6036, 2, 1);
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());

    OpenMainWindow(FatherTabWidget::Build::BridgeOnly);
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
    EXPECT_TRUE(PumpUntil([&] { return PaintedOn(0) >= 5 && PaintedOn(1) >= 5 && PaintedOn(2) >= 5 && PaintedOn(3) >= 5; },
                          30000))
        << PaintedOn(0) << " " << PaintedOn(1) << " " << PaintedOn(2) << " " << PaintedOn(3);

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

    // The next main window of the process checks its device alarms again.
    m_wnd.reset();
    OpenMainWindow(FatherTabWidget::Build::BridgeOnly);
    EXPECT_NE(nullptr, CAlarmHandle::GetInstance()) << "the next window's alarms go unchecked";
}

}  // namespace

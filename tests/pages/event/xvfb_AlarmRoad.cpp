// Under a virtual X display, over the real logic layer, the staged NorvSDK and the simulated
// devices: a recorder raises motion on channel 1 twice; its linkage opens two channels in the
// alarm video dialog, whose windows show decoded pictures and close after their stay; the
// Event page gets a row per alarm and the badge counts and blinks until they are handled.

#include "BridgeTestKit.h"
#include "LiveTestSupport.h"

#include "../../core/ScreenshotCheck.h"
#include "../../widgets/WidgetTestSkin.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "core/InitLanguage.h"
#include "logic/AlarmHandle.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/MonitorHandle.h"
#include "pages/event/AlarmEventDialog.h"
#include "pages/event/AlarmVideoDlg.h"
#include "pages/event/EventWidget.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"
#include "store/XMLAlarmLink.h"
#include "widgets/PortTable.h"

using namespace bridgetest;

namespace {

const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Norv NVR" address="10.7.0.1" port="6036" user="admin" password="123456" type="2">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
    <channel index="2" name="Hall" main="v" sub="v"/>
    <channel index="3" name="Dock" main="v" sub="v"/>
    <alarm after="3" channel="1" type="4" status="0"/>
    <alarm after="30" channel="1" type="4" status="0"/>
  </device>
</devsim>)";

QImage Grab(QWidget* w)
{
    const QRect g = w->frameGeometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
}

QRect CellRect(CAlarmVideoDlg* dlg, int i)
{
    auto* cell = static_cast<QWidget*>(dlg->Grid()->GetHWND(i));
    return QRect(cell->mapTo(dlg, QPoint(0, 0)), cell->size());
}

class AlarmRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        UseSkin(kWhiteSkin);
        QFile config(m_files.filePath("Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        config.close();
        CInitLanguage::GetInstance()->Init(QStringLiteral(MIREO_STAGE_DIR "/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(m_files.filePath("Config.ini")));
        CVistrel::SetLanguageFile(CInitLanguage::GetInstance()->GetLanguageFile());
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
        m_saved = CAppContext::GetInstance()->m_Settings;
        CAppContext::GetInstance()->m_Settings.m_bPopDialog = true;
        CAppContext::GetInstance()->m_Settings.m_bAcceptAll = false;
    }
    void TearDown() override
    {
        CAppContext::GetInstance()->DeleteLogicMdl();
        CAlarmHandle::ReleaseInstance();
        CMonitorHandle::ReleaseInstance();
        if (m_wnd) {
            m_wnd->SetAlarmVideoDlg(nullptr);
            m_wnd->SetAlarmEventDialog(nullptr);
        }
        m_dlg.reset();
        m_badge.reset();
        m_page.reset();
        m_wnd.reset();
        CAppContext::GetInstance()->m_Settings = m_saved;
        ResetContext();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
        ::ResetLiveEnv();
        CRecordFileIndex::DeleteInstance();
        m_store.reset();
        m_pool.reset();
    }

    QTemporaryDir m_files;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    livetest::Knobs m_knobs;
    LiveEnv m_env;
    CClientSettings m_saved;
    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<CAlarmVideoDlg> m_dlg;
    std::unique_ptr<CEventWidget> m_page;
    std::unique_ptr<CAlarmEventDialog> m_badge;
};

TEST_F(AlarmRoad, MotionOpensLinkedVideoFillsTheEventPageAndCountsOnTheBadge)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    m_store = std::make_unique<ScratchStore>();
    const int nvr = m_store->AddDevice("Norv NVR", "10.7.0.1", 6036, 2, 4);
    {
        CConfigStore* store = m_store->Store();
        store->LockAlarmLink();
        XMLAlarmTypeLink* link = store->GetAlarmLink().CreateSource(nvr, 1, 0)->CreateTypeLink(1);
        link->Open = 1;
        link->ResetScheduleAllDay();
        link->WndCount = 4;
        for (int w : {0, 1}) {
            XMLAlarmPolicy p;
            p.DevID = static_cast<uint32_t>(nvr);
            p.Channel = static_cast<int16_t>(w == 0 ? 0 : 2);
            p.window = static_cast<int16_t>(w);
            p.stayTime = 10;
            p.Stream = 2;
            link->AddPolicy(p);
        }
        store->UnlockAlarmLink();
    }

    m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
    ::SetLiveEnv(m_env);
    CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl();
    logic->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, m_wnd.get());
    m_dlg = std::make_unique<CAlarmVideoDlg>(m_wnd.get());
    m_wnd->SetAlarmVideoDlg(m_dlg.get());
    QObject::connect(m_wnd.get(), &FatherTabWidget::sig_showAlarmVideoDlg, m_dlg.get(), [this] {
        m_dlg->move(0, 0);
        m_dlg->show();
    });
    m_page = std::make_unique<CEventWidget>(nullptr);
    m_badge = std::make_unique<CAlarmEventDialog>(nullptr);
    m_wnd->SetAlarmEventDialog(m_badge.get());
    m_badge->show();

    CMonitorHandle::GetInstance()->LoginDevice(nvr);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->isVisible(); }, 40000)) << "the alarm pops the dialog up";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get(), 20000));
    // The alarm itself follows the show request as a queued call.
    EXPECT_TRUE(PumpUntil([&] { return m_dlg->labAlarmStr->text() == "Norv NVR/2"; }, 10000))
        << m_dlg->labAlarmStr->text().toStdString();
    EXPECT_EQ("[" + TranslateText("EventCfg.Motion") + "]", m_dlg->labAlarmType->text());
    CWindowState* w0 = CAppContext::GetInstance()->GetAlarmWndState(0);
    CWindowState* w1 = CAppContext::GetInstance()->GetAlarmWndState(1);
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nAlarmOpenTime != 0 && w1->m_nAlarmOpenTime != 0; }, 30000))
        << "both opens answered";
    ASSERT_TRUE(PumpUntil([&] { return m_page->tableEvent->rowCount() == 1; }, 10000));
    EXPECT_EQ("1", m_badge->CountText());

    // Decoded pictures in windows 0 and 1, changing between grabs; the idle look elsewhere.
    QImage first;
    ASSERT_TRUE(PumpUntil(
        [&] {
            first = Grab(m_dlg.get());
            return ScreenshotCheck::DistinctColours(first, CellRect(m_dlg.get(), 0)) > 200 &&
                   ScreenshotCheck::DistinctColours(first, CellRect(m_dlg.get(), 1)) > 200;
        },
        30000));
    ASSERT_FALSE(ScreenshotCheck::SavePng(first, QStringLiteral("alarm_video_dialog")).isEmpty());
    PumpUntil([] { return false; }, 600);
    const QImage second = Grab(m_dlg.get());
    EXPECT_NE(first.copy(CellRect(m_dlg.get(), 0)), second.copy(CellRect(m_dlg.get(), 0)));
    EXPECT_NE(first.copy(CellRect(m_dlg.get(), 1)), second.copy(CellRect(m_dlg.get(), 1)));
    for (int i : {2, 3})
        EXPECT_LT(ScreenshotCheck::DistinctColours(first, CellRect(m_dlg.get(), i)), 60) << i;

    // The stay runs out: both windows close.
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 0 && w1->m_nPlayState == 0; }, 30000));
    // The second alarm: a second row, the badge shows 2 and blinks.
    ASSERT_TRUE(PumpUntil([&] { return m_page->tableEvent->rowCount() == 2; }, 40000));
    EXPECT_EQ("2", m_badge->CountText());
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 1 && w1->m_nPlayState == 1; }, 10000)) << "reopened";
    const bool phase = m_badge->NormalPhase();
    ASSERT_TRUE(PumpUntil([&] { return m_badge->NormalPhase() != phase; }, 5000)) << "blinks";

    m_page->resize(1000, 420);
    m_page->move(10, 60);
    m_page->show();
    m_badge->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get(), 20000));
    PumpUntil([] { return false; }, 500);
    const QImage pageShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(ScreenshotCheck::SavePng(pageShot, QStringLiteral("event_page_and_badge")).isEmpty());

    // Handel on all rows brings the badge to 0 within a tick.
    for (int r = 0; r < 2; ++r)
        m_page->tableEvent->item(r, 0)->setCheckState(Qt::Checked);
    m_page->btnHandel->click();
    EXPECT_TRUE(PumpUntil([&] { return m_badge->CountText() == "0"; }, 3000));
    EXPECT_TRUE(PumpUntil([&] { return m_badge->NormalPhase(); }, 3000));
    ASSERT_TRUE(PumpUntil([&] { return w0->m_nPlayState == 0 && w1->m_nPlayState == 0; }, 30000));

    m_wnd->BeginShutdown();
    CAppContext::GetInstance()->DeleteLogicMdl();
    m_wnd->StopLogicMsgPump();
}

}  // namespace

#pragma once
// Fixture of the alarm page tests: English texts, the white skin of the stage tree, a scratch
// store with a logged-in, a logged-out and a cloud-addressed device, the bridge with a fake
// logic layer that records what is sent, a fake sound player and a settable clock.

#include "BridgeTestKit.h"

#include "../../widgets/WidgetTestSkin.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "core/InitLanguage.h"
#include "core/SoundPlayer.h"
#include "pages/event/EventClock.h"
#include "TestPaths.h"

namespace alarmtest {

using namespace bridgetest;

class AlarmFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        ASSERT_TRUE(m_dir.isValid());
        UseSkin(kWhiteSkin);
        QFile config(m_dir.filePath("Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        config.close();
        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(m_dir.filePath("Config.ini")));

        m_store = std::make_unique<ScratchStore>();
        m_online = m_store->AddDevice("Gate NVR", "10.1.0.1", 6036, 2, 8);
        m_offline = m_store->AddDevice("", "10.1.0.2", 6036, 2, 4);
        m_cloud = m_store->AddDevice("Cloud cam", "CLOUD0001", 6036, 1, 1);
        m_store->SetLoggedIn(m_online, 7);
        m_store->SetLoggedIn(m_cloud, 9);
        CDeviceRecord* cloud = m_store->Store()->FindDeviceById(m_cloud);
        ASSERT_NE(nullptr, cloud);
        cloud->bIp = 3;
        cloud->Release();

        m_now = QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30));
        EventClock::Set([this] { return m_now; });
        SoundPlayer::SetPlayer([this](const QString& path) { m_played << path; });
        m_savedSettings = CAppContext::GetInstance()->m_Settings;

        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
        m_logic = std::make_unique<FakeLogic>(m_wnd.get());
    }
    void TearDown() override
    {
        m_logic.reset();
        m_wnd.reset();
        EventClock::Set(nullptr);
        SoundPlayer::SetPlayer(nullptr);
        CAppContext::GetInstance()->m_Settings = m_savedSettings;
        ResetContext();
        m_store.reset();
    }

    // A new alarm event of the context, as the main window makes one per alarm notify.
    int NewEvent(int devId, int channel, int kind, int32_t time = 1777890000)
    {
        AlarmEventItem* item = CAppContext::GetInstance()->NewAlarmEvent();
        item->deviceId = devId;
        item->channel = static_cast<uint8_t>(channel);
        item->alarmKind = static_cast<uint8_t>(kind);
        item->time = time;
        return item->id;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<FakeLogic> m_logic;
    CClientSettings m_savedSettings;
    QDateTime m_now;
    QStringList m_played;
    int m_online = 0;
    int m_offline = 0;
    int m_cloud = 0;
};

}  // namespace alarmtest

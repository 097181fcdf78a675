// The LAN search dialog and the remote configuration page on screen over the real logic layer,
// the staged adapters and the demo set of simulated devices: a search over every adapter lists
// the LAN-visible devices that are not stored yet; the configuration page of a logged-in Norv
// device shows the library's pages with the channel count read from the simulated device. The
// screens are saved under build/screenshots.

#include "BridgeTestKit.h"
#include "LiveTestSupport.h"
#include "ScreenshotCheck.h"
#include "WidgetTestSkin.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>

#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "pages/devices/DeviceConfig.h"
#include "pages/devices/DeviceSearchDialog.h"
#include "pages/devices/DevicesWidget.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/PortTable.h"

using namespace bridgetest;

namespace {

// Drives the search dialog and the configuration page from start to finish and compares what the
// widgets show with the device store. SetUp builds the layers from the bottom up: simulator data,
// scratch store, adapters, decode channels, then the environment that the test installs before it
// fetches the logic layer. The test stores one row of the demo table, searches, logs that device
// in and opens its configuration. Results arrive asynchronously, so each step pumps the event loop
// until a condition holds or a time limit passes.
struct DemoDevice
{
    const char* name;
    const char* address;
    int port;
    const char* user;
    const char* password;
    int fac;
    int type;
};

// The demo set's devices that have an address (devsim.xml of the stage).
const DemoDevice kDemo[] = {
    {"Norv NVR", "192.168.8.10", 6036, "admin", "123456", 0, 1},
    {"Norv IPC", "192.168.8.11", 6036, "admin", "123456", 0, 2},
    {"Hik NVR", "192.168.8.20", 8000, "admin", "40713", 1, 1},
    {"Dahua IPC", "192.168.8.30", 37777, "admin", "kovra", 3, 2},
    {"Uniview IPC", "192.168.8.40", 80, "admin", "unv12345", 5, 2},
};

class LanOnScreen : public ::testing::Test
{
protected:
    // A failed ASSERT in here skips the test body, but TearDown still runs. That is why TearDown
    // must cope with a window and a page that were never made.
    void SetUp() override
    {
        App();
        ResetContext();
        UseSkin(kWhiteSkin);
        std::string err;
        ASSERT_TRUE(devsim::Load(MIREO_STAGE_DIR "/bin/SDK/devsim.xml", &err)) << err;
        // The store first: the adapters describe themselves into it as they load.
        m_store = std::make_unique<ScratchStore>();
        const QString bin = QStringLiteral(MIREO_STAGE_DIR "/bin");
        // Remembered so that a change of the working directory during the adapter load cannot
        // affect relative paths used later.
        const QString cwd = QDir::currentPath();
        m_mgr.reset(new CSdkManager([bin] { return bin; }));
        // The sink has to be in place before LoadAllSdk, because the descriptions arrive during
        // the load. A null text is stored as an empty one, and qstrncpy cuts a long text and still
        // terminates it.
        m_mgr->SetSdkInfoSink([](int32_t fac, const char* info) {
            SdkDescription d;
            d.Present = true;
            d.DevFac = fac;
            qstrncpy(d.Info, info ? info : "", sizeof d.Info);
            CConfigStore::GetInstance()->AddSdkInfo(fac, d);
        });
        m_mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        m_pool.reset(new CDecodeChannelPool(m_mgr.get()));
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(4);
        m_knobs.now = static_cast<int64_t>(time(nullptr));
        m_env = livetest::MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.store = LiveEnv::Defaults().store;
        LoginMdlSettings login;
        login.sdk = m_mgr.get();
        login.idleSleepMs = 5;
        login.attemptSleepMs = 1;
        CLoginDeviceMdl::SetDefaultSettings(login);
        RecordIndexEnv idx = RecordIndexEnv::Defaults();
        idx.databasePath = m_files.path() + "/StoryageInfo.db";
        // Any index left from before is dropped first, so that the next one can start from the
        // environment set here, with its database in the temporary folder.
        CRecordFileIndex::DeleteInstance();
        CRecordFileIndex::SetDefaultEnv(idx);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_Settings.m_strOrgPath = m_files.path();
        ctx->m_Settings.m_nP2P = 0;
        ctx->m_Rights.m_nMenuRight = 0xFFFF;
        // The page in English, as an operator sees it.
        QFile config(m_files.path() + "/Config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        // Closing flushes the text to disk; SelectLanguage reads the file by its name right after.
        config.close();
        CInitLanguage::GetInstance()->Init(QStringLiteral(MIREO_STAGE_DIR "/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(config.fileName()));
    }
    // The order matters: the logic layer holds a callback with the window's raw pointer, so it is
    // deleted before the window is destroyed. The pool was built on the adapter manager's raw
    // pointer and goes before it; the manager lives until the fixture's own members are destroyed.
    void TearDown() override
    {
        m_page.reset();
        CDevicesWidget::SetAskHook(nullptr);
        CAppContext::GetInstance()->DeleteLogicMdl();
        CMonitorHandle::ReleaseInstance();
        if (m_wnd)
            m_wnd->StopLogicMsgPump();
        m_wnd.reset();
        ResetContext();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
        ::ResetLiveEnv();
        CRecordFileIndex::DeleteInstance();
        m_store.reset();
        m_pool.reset();
    }

    // Declared first and therefore destroyed last, so the folder outlives the members below that
    // may keep files in it.
    QTemporaryDir m_files;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    livetest::Knobs m_knobs;
    LiveEnv m_env;
    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<CDevicesWidget> m_page;
};


// The stored demo device the test keeps (the other demo devices stay unknown to the store).
int StoreDevice(ScratchStore& store, const DemoDevice& d)
{
    CDeviceRecord r;
    // The copies below leave the last byte of each field untouched, so a text that fills its field
    // relies on Clear for the terminator.
    r.Clear();
    std::strncpy(r.DevName, d.name, sizeof r.DevName - 1);
    std::strncpy(r.Adress, d.address, sizeof r.Adress - 1);
    std::strncpy(r.UserName, d.user, sizeof r.UserName - 1);
    // The user name is an input here, so it must be copied into the record before the password is
    // encrypted.
    EncryptPassword(d.password, r.PassWord, r.UserName);
    r.Port = d.port;
    r.DevFac = d.fac;
    r.DevType = d.type;
    r.TotalChannel = 1;
    return store.Store()->AddDevice(r);
}

TEST_F(LanOnScreen, SearchListsUnstoredLanDevicesAndConfigurationReadsTheDevice)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    const int norv = StoreDevice(*m_store, kDemo[0]);
    ASSERT_GT(norv, 0);
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());

    // The window comes first because its address is the callback's context, and the live
    // environment is set before the first GetLogicMdl call of the test.
    m_wnd = std::make_unique<FatherTabWidget>();
    ::SetLiveEnv(m_env);
    CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl();
    logic->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, m_wnd.get());

    m_page = std::make_unique<CDevicesWidget>();
    m_page->resize(1000, 480);
    m_page->move(0, 0);
    m_page->show();
    auto* dlg = new CDeviceSearchDialog(m_page.get());
    dlg->resize(717, 455);
    dlg->move(40, 40);
    dlg->show();
    // The first search asks the first adapter (the Norv one).
    ASSERT_TRUE(PumpUntil([&] { return dlg->isEnabled() && dlg->tableAuto->rowCount() > 0; }, 90000))
        << "kind " << dlg->SearchKind() << " answers " << dlg->ReceivedAnswers() << "/" << dlg->ExpectedAnswers()
        << " rows " << dlg->tableAuto->rowCount();
    // A condition that is never true makes this a plain wait of 300 ms with events running, so
    // late rows and repaints are in before the table is read. The result is ignored on purpose.
    PumpUntil([] { return false; }, 300);
    QStringList addresses;
    for (int r = 0; r < dlg->tableAuto->rowCount(); ++r)
        addresses << dlg->tableAuto->item(r, 1)->text();
    // The stored device is not offered again; every listed address is listed once.
    EXPECT_FALSE(addresses.contains(QString::fromUtf8(kDemo[0].address))) << addresses.join(",").toStdString();
    // removeDuplicates returns how many entries it took out, so 0 means that no address was listed
    // twice. It also changes the list, hence its place after the other checks.
    EXPECT_EQ(addresses.removeDuplicates(), 0);
    EXPECT_EQ(dlg->labnum->text(), QString::number(dlg->tableAuto->rowCount()));
    // Window id 0 grabs the whole screen, which puts the page and the dialog over it into one
    // picture.
    const QImage searchShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_FALSE(ScreenshotCheck::SavePng(searchShot, "lan_search").isEmpty());
    dlg->close();

    // The configuration page of the logged-in Norv device.
    CMonitorHandle::GetInstance()->LoginDevice(norv);
    ASSERT_TRUE(PumpUntil(
        [&] {
            // FindDeviceById hands out a counted reference, so each non-null result is released,
            // and the handle is read before that.
            CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(norv);
            const bool in = d && d->LoginHandle.load() != 0;
            if (d)
                d->Release();
            return in;
        },
        60000));
    CDeviceConfig* cfg = CGuiCenter::GetInstance()->GetDeviceConfig();
    ASSERT_NE(nullptr, cfg);
    // Without a parent the page becomes a window of its own. Qt hides a widget when its parent
    // changes, so show has to come afterwards.
    cfg->setParent(nullptr);
    cfg->resize(900, 520);
    cfg->move(0, 0);
    cfg->show();
    cfg->raise();
    cfg->slot_currentCHNNL(norv, 0, 0);
    auto* summary = cfg->findChild<QLabel*>(QStringLiteral("cfgSummary"));
    auto* info = cfg->findChild<QLabel*>(QStringLiteral("cfgInfo"));
    ASSERT_NE(nullptr, summary);
    ASSERT_NE(nullptr, info);
    // A timeout is noted but does not stop the test, so the screenshot is still saved and shows
    // the state reached.
    EXPECT_TRUE(PumpUntil([&] { return !info->text().isEmpty(); }, 30000));
    PumpUntil([] { return false; }, 300);
    const QImage cfgShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_FALSE(ScreenshotCheck::SavePng(cfgShot, "device_config").isEmpty());
    CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(norv);
    ASSERT_NE(nullptr, d);
    // The label is expected to show the sum of both counts: with 4 and 8 in the record, its text
    // must contain 12.
    const int channels = d->TotalChannel + d->DigitChannel;
    d->Release();
    EXPECT_TRUE(summary->text().contains(QString::number(channels))) << summary->text().toStdString();
    cfg->hide();
}

}  // namespace

#pragma once
// The road an in-process run under Xvfb takes: the real main window and logic layer over the
// staged adapters and the simulated devices, on a copy of the demo organization (or a scratch
// store), in English, with recordings, snapshots and the record index in the test's own folder.
//
//   class MyRoad : public roadkit::RoadTest {
//       void SetUp() override { StartRoad(); }       // or StartRoad(options)
//   };
//   TEST_F(MyRoad, ...) { OpenMainWindow(); const int nvr = DeviceIdByAddress("192.168.8.10"); ... }
//
// A fixture that needs more tidying overrides TearDown, tidies its own objects, then calls
// RoadTest::TearDown().

#include "BridgeTestKit.h"
#include "CalmLoad.h"
#include "LiveTestSupport.h"
#include "WidgetTestSkin.h"
#include "../core/ScreenshotCheck.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <dlfcn.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "logic/AlarmHandle.h"
#include "logic/ConfigEnv.h"
#include "logic/DecodeChannelPool.h"
#include "logic/LiveEnv.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/SdkManager.h"
#include "mainframe/FatherTabWidget.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "platform/devsim/DevSim.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/RecordFileIndex.h"
#include "vistrel/Vistrel.h"
#include "widgets/LoginDeviceTree.h"
#include "TestPaths.h"

namespace roadkit {

using bridgetest::App;
using bridgetest::PumpUntil;
using bridgetest::PumpWhileMoving;
using bridgetest::ResetContext;
using bridgetest::ScratchStore;

using bridgetest::CopyTree;

// What the widget shows on screen now, frame included.
inline QImage Grab(QWidget* w)
{
    const QRect g = w->frameGeometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
}

// A grid window's place on screen; empty when it is hidden.
inline QRect CellOnScreen(CVistrel* grid, int window)
{
    auto* w = static_cast<QWidget*>(grid->GetHWND(window));
    if (!w || !w->isVisible())
        return QRect();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// True when the grid's first `count` windows are all on screen.
inline bool CellsShown(CVistrel* grid, int count)
{
    for (int i = 0; i < count; ++i)
        if (!CellOnScreen(grid, i).isValid())
            return false;
    return true;
}

// Share of sampled pixels that differ between two grabs inside a rectangle: moving video
// changes many between grabs a moment apart.
inline double ChangedShare(const QImage& a, const QImage& b, const QRect& r)
{
    int changed = 0;
    int total = 0;
    for (int y = r.top() + 2; y < r.bottom() - 2; y += 3)
        for (int x = r.left() + 2; x < r.right() - 2; x += 3) {
            ++total;
            if (a.pixel(x, y) != b.pixel(x, y))
                ++changed;
        }
    return total ? double(changed) / total : 0.0;
}

// True when a grid window shows a picture that moves between two grabs a moment apart, within
// `ms`; `grab` takes the whole screen.
template <class GrabFn>
bool CellMoves(CVistrel* grid, int window, int ms, GrabFn grab)
{
    return PumpUntil(
        [&] {
            const QRect cell = CellOnScreen(grid, window);
            const QImage a = grab();
            PumpUntil([] { return false; }, 700);
            const QImage b = grab();
            return ScreenshotCheck::DistinctColours(b, cell) > 200 && ChangedShare(a, b, cell) > 0.02;
        },
        ms);
}

// Which of the given grid windows changed from `first` (a grab of the whole screen) to another
// picture (not to an empty cell), grabbing with `grab` until every one has or `ms` passed; `last`
// receives the final grab. A port starved of CPU shows only its key frames and may skip one that
// comes late, so a working window's picture can stand still for about two seconds: `ms` is a
// deadline such a window meets, while a stopped window never changes.
template <class GrabFn>
std::vector<bool> CellsChangeFrom(const QImage& first, CVistrel* grid, const std::vector<int>& windows, int ms,
                                  GrabFn grab, QImage* last = nullptr)
{
    std::vector<bool> changed(windows.size(), false);
    QImage shot;
    PumpUntil(
        [&] {
            shot = grab();
            bool all = true;
            for (size_t i = 0; i < windows.size(); ++i) {
                const QRect cell = CellOnScreen(grid, windows[i]);
                if (!changed[i])
                    changed[i] = ScreenshotCheck::DistinctColours(shot, cell) > 200 && ChangedShare(first, shot, cell) > 0.02;
                all = all && changed[i];
            }
            return all;
        },
        ms);
    if (last)
        *last = shot;
    return changed;
}

// The item of a device's channel in a device tree (CLoginDeviceTree's roles), or null.
inline QTreeWidgetItem* FindChannel(QTreeWidget* tree, int devId, int channel)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* i = *it;
        if (i->data(0, CLoginDeviceTree::kKindRole).toInt() == CLoginDeviceTree::KindChannel
            && i->data(0, CLoginDeviceTree::kDeviceRole).toInt() == devId
            && i->data(0, CLoginDeviceTree::kIdRole).toInt() == channel)
            return i;
    }
    return nullptr;
}

// The demo organization as the sources ship it (not the build's stage, which a run may change).
inline QString DemoOrganization()
{
    return testpaths::QData("/../../resources/Organization");
}

struct RoadOptions {
    enum class Store {
        DemoCopy,  // a copy of the demo organization, in <files>/Organization
        Scratch,   // an empty data.xml of the test's own (ScratchStore); devices added by the test
        None,      // the test loads the store itself before StartRoad
    };
    Store store = Store::DemoCopy;
    // The simulated devices: a devsim document as text (media paths relative to the staged SDK
    // folder), or a file; with neither, the demo stage's devsim.xml.
    std::string devsimText;
    QString devsimFile;
    int decodeChannels = CDecodeChannelPool::MAX_CHANNELS;
    // The skin the road runs in; the application is dressed with its style sheet as start-up
    // dresses it.
    SkinChoice skin = kWhiteSkin;
};

class RoadTest : public ::testing::Test
{
protected:
    void SetUp() override { StartRoad(); }

    // A road over a scratch store and the devices of a devsim text.
    void StartScratchRoad(const char* devsimText)
    {
        RoadOptions options;
        options.devsimText = devsimText;
        options.store = RoadOptions::Store::Scratch;
        StartRoad(options);
    }

    // Everything up to the main window; a fatal failure leaves the test (check HasFatalFailure).
    void StartRoad(const RoadOptions& options = RoadOptions())
    {
        App();
        ResetContext();
        UseSkin(options.skin);
        CAppContext* ctx = CAppContext::GetInstance();
        m_savedSettings = ctx->m_Settings;
        m_started = true;
        ctx->LoadSkinImages();
        if (qApp->styleSheet() != LoadStyleSheet(ctx->m_Settings.m_strQssPath, ctx->m_Settings.m_strSkinPath))
            DressAsStartup();
        // English texts, as a new user of the demo stage sees them.
        QFile config(m_files.filePath("Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        config.close();
        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(config.fileName()));
        CVistrel::SetLanguageFile(CInitLanguage::GetInstance()->GetLanguageFile());

        std::string err;
        if (!options.devsimText.empty())
            ASSERT_TRUE(devsim::LoadText(options.devsimText, testpaths::Stage("/bin/SDK"), &err)) << err;
        else if (!options.devsimFile.isEmpty())
            ASSERT_TRUE(devsim::Load(options.devsimFile.toStdString(), &err)) << err;
        else
            ASSERT_TRUE(devsim::Load(testpaths::Stage("/bin/SDK/devsim.xml"), &err)) << err;
        devsim::ClearNotes();

        // The store first: the adapters describe themselves into it as they load.
        switch (options.store) {
        case RoadOptions::Store::DemoCopy:
            m_org = m_files.filePath("Organization");
            ASSERT_TRUE(CopyTree(DemoOrganization(), m_org));
            CConfigStore::DeleteInstance();
            CConfigStore::GetInstance()->SetOrganizationFolder(m_org);
            CConfigStore::GetInstance()->LoadAll();
            break;
        case RoadOptions::Store::Scratch:
            m_store = std::make_unique<ScratchStore>();
            m_org = m_store->Folder();
            break;
        case RoadOptions::Store::None:
            m_org = CConfigStore::GetInstance()->GetOrganizationFolder();
            break;
        }
        const QString bin = testpaths::QStage("/bin");
        const QString cwd = QDir::currentPath();
        m_mgr.reset(new CSdkManager([bin] { return bin; }));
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
        m_pool->CreateChannels(options.decodeChannels);
        // The configuration and talk modules (LAN search, device settings, talk) reach the road's
        // adapters and players, as the program's reach its only ones.
        ConfigEnv reach;
        reach.sdkManager = [this] { return m_mgr.get(); };
        reach.decodePool = [this] { return m_pool.get(); };
        SetConfigEnv(reach);
        void* tessor = dlopen(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        m_stats = tessor ? reinterpret_cast<livetest::GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;

        ASSERT_TRUE(QDir().mkpath(RecordFolder()));
        ASSERT_TRUE(QDir().mkpath(PictureFolder()));
        {
            std::lock_guard<std::mutex> lock(m_knobs.lock);
            m_knobs.settings.recordFolder = RecordFolder();
            m_knobs.settings.pictureFolder = PictureFolder();
        }
        m_knobs.now = static_cast<int64_t>(time(nullptr));
        m_env = livetest::MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.store = LiveEnv::Defaults().store;
        LoginMdlSettings login;
        login.sdk = m_mgr.get();
        login.idleSleepMs = 5;
        login.attemptSleepMs = 1;
        CLoginDeviceMdl::SetDefaultSettings(login);
        RecordIndexEnv idx = RecordIndexEnv::Defaults();
        idx.databasePath = m_files.filePath("StoryageInfo.db");
        CRecordFileIndex::DeleteInstance();
        CRecordFileIndex::SetDefaultEnv(idx);

        ctx->m_Settings.m_strOrgPath = m_org;
        ctx->m_Settings.m_strPicturePath = PictureFolder();
        ctx->m_Settings.m_nP2P = 0;
        ctx->m_Rights.m_nMenuRight = 0xFFFF;
        ctx->m_Rights.m_strUserName = "admin";
        ctx->m_Rights.m_ChannelRights.insert("admin", "admin");
        ctx->m_Rights.m_DeviceRights.insert("admin", "admin");
    }

    void TearDown() override
    {
        if (!m_started)
            return;
        CAppContext* ctx = CAppContext::GetInstance();
        if (m_wnd)
            m_wnd->BeginShutdown();
        ctx->DeleteLogicMdl();
        CAlarmHandle::ReleaseInstance();
        if (m_wnd)
            m_wnd->StopLogicMsgPump();
        CMonitorHandle::ReleaseInstance();
        // The factory's pages outlive a main window (the program has one): the pages this road
        // made go with its window and the next road, or the next repetition of this one, gets
        // new ones rather than the panels, toggles and grid this one left. Pages inside the
        // window die with it; those it never held go after it.
        QList<QPointer<QWidget>> pages;
        if (CGuiCenter* gui = CGuiCenter::Existing()) {
            for (QWidget* page : gui->Pages())
                pages << page;
            gui->ForgetPages();
        }
        m_wnd.reset();
        for (const QPointer<QWidget>& page : pages)
            delete page.data();
        FatherTabWidget::SetLogicStarter(nullptr);
        // The sheet stays for the next road of this program: taking it off would repolish every
        // widget the page factory keeps for the whole process.
        ctx->m_Settings = m_savedSettings;
        ResetContext();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
        ::ResetLiveEnv();
        CRecordFileIndex::DeleteInstance();
        m_store.reset();
        CConfigStore::DeleteInstance();
        m_pool.reset();
        ResetConfigEnv();
        devsim::SetSpeed(0);
        m_started = false;
        // An exit asked for after the road's last event loop ended (a close that finished late)
        // stays standing in Qt until the next loop starts: every later dialog's exec would end at
        // once. It is named here, where it came from, and cleared for the roads after this one.
        if (QuitLeftStanding()) {
            ADD_FAILURE() << "an exit was asked for after the road's last event loop ended";
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
    }

    static bool QuitLeftStanding()
    {
        QEventLoop probe;
        QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
        return probe.exec() == -1;
    }

    // The main window with its logic layer started over the simulated devices' players.
    // Build::BridgeOnly gives the bridge alone (message pump, no pages).
    FatherTabWidget* OpenMainWindow(FatherTabWidget::Build build = FatherTabWidget::Build::MainWindow)
    {
        FatherTabWidget::SetLogicStarter([this](FatherTabWidget* w) { StartLogicFor(w); });
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, build);
        if (build == FatherTabWidget::Build::BridgeOnly)
            StartLogicFor(m_wnd.get());
        return m_wnd.get();
    }

    // The id of the stored device at that address; 0 when there is none.
    static int DeviceIdByAddress(const char* address)
    {
        CConfigStore* store = CConfigStore::GetInstance();
        int id = 0;
        for (CDeviceRecord* r = store->FirstDevice(); r; r = store->NextDevice()) {
            if (!id && std::strcmp(r->Adress, address) == 0)
                id = r->ID;
            r->Release();
        }
        return id;
    }
    static int State(int id) { return CConfigStore::GetInstance()->GetDeviceState(id); }

    // Asks the logic layer to log the device in and waits until it is.
    static bool LoginAndWait(int id, int ms = 30000)
    {
        CMonitorHandle::GetInstance()->LoginDevice(id);
        return PumpUntil([id] { return State(id) == DEVSTATE_LOGGED_IN; }, ms);
    }

    // Pictures the player has painted (or decoded) on one port, and on its first ports all
    // together.
    uint64_t PaintedOn(int port) const { return StatOn(port, &livetest::PlayerStats::painted); }
    uint64_t Painted(int ports = 16) const { return StatSum(&livetest::PlayerStats::painted, ports); }
    uint64_t Decoded(int ports = 16) const { return StatSum(&livetest::PlayerStats::decoded, ports); }

    QString RecordFolder() const { return m_files.filePath("rec"); }
    QString PictureFolder() const { return m_files.filePath("pic"); }

    // The main window's CPU meter reads a calm machine: whether it warns (a pop-up over the
    // grid) or leaves the session unsaved at exit is the tests' to set, not the load of the
    // machine running them.
    calmload::CalmMeter m_calmMeter;
    QTemporaryDir m_files;
    QString m_org;
    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    livetest::GetStatsFn m_stats = nullptr;
    livetest::Knobs m_knobs;
    LiveEnv m_env;
    std::unique_ptr<FatherTabWidget> m_wnd;

private:
    uint64_t StatOn(int port, uint64_t livetest::PlayerStats::*field) const
    {
        livetest::PlayerStats s;
        std::memset(&s, 0, sizeof s);
        return m_stats && m_stats(port, &s) ? s.*field : 0;
    }
    uint64_t StatSum(uint64_t livetest::PlayerStats::*field, int ports) const
    {
        uint64_t n = 0;
        for (int port = 0; port < ports; ++port)
            n += StatOn(port, field);
        return n;
    }
    void StartLogicFor(FatherTabWidget* w)
    {
        ::SetLiveEnv(m_env);
        if (CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl())
            logic->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, w);
    }

    CClientSettings m_savedSettings;
    bool m_started = false;
};

}  // namespace roadkit

// The demo hik device over the staged HikAdapter and HikPlayAdapter: logged in by the login module
// through the router, channel 0 shown in an offscreen window by the live module (pictures counted
// by PlayCtrl), PTZ steered and tours read through the adapter, a recording searched and played
// back, and one downloaded into a file that the player adapter plays to its end.

#include "LiveTestSupport.h"
#include "LoginTestUtil.h"

#include "core/AppContext.h"
#include "core/PtrToken.h"
#include "logic/DeviceSdkLib.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/PlayerSdkLib.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include "TestPaths.h"

#if defined(LIVE_HIK_LIB) && defined(LIVE_HIKPLAY_LIB)

using namespace livetest;

namespace {

// A single test walks the whole road on one login, and the live view opened early stays open until
// the file has been played. Login, live view and logout go through the router and come back by way
// of the mailbox, which is emptied only while Pump runs. PTZ, search, playback and download call
// the adapter directly with the login handle, and their callbacks write into local collectors that
// have to outlive the operation.
constexpr int32_t kHikFac = 1;

class LiveHikTest : public RoadTest {
protected:
    void SetUp() override
    {
        RoadApp("test_live_hik");
        unsetenv("MIREO_DEVSIM_XML");  // the shipped demo set
        // Found only if the player adapter has already loaded this very library, so LoadStaged
        // loads the adapters before looking the function up.
        LoadStaged(testpaths::Stage("/bin/SDK/HikPlayAdapter/libplayctrl.so").c_str(), "PlayM4Sim_GetStats");
        UseScratchFolders();
        m_knobs.now = LocalTime(2026, 1, 1, 12, 0, 0);
        // The null stands in for a FakeStore, the only kind MakeEnv takes; the default store
        // replaces it before SetLiveEnv is called.
        m_env = MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.store = LiveEnv::Defaults().store;
        UseLoginModule();
    }
    void TearDown() override
    {
        // Router first, then the store, then the pool and the application, so that nothing is
        // freed while the router can still use it.
        StopRoad();
        m_store.reset();
        FreeRoad();
    }

    std::unique_ptr<logintest::ScratchStore> m_store;
    LiveEnv m_env;
};

TEST_F(LiveHikTest, DemoDeviceLivePtzToursRecordsAndADownloadPlayedToItsEnd)
{
    CDeviceSdkLib* hik = m_mgr->GetDeviceSdk(kHikFac);
    ASSERT_TRUE(hik) << "HikAdapter is staged and listed";
    CPlayerSdkLib* player = m_mgr->GetPlayerSdk(3);
    ASSERT_TRUE(player) << "HikPlayAdapter is staged and listed";
    ASSERT_TRUE(m_stats) << "PlayCtrl's figures are reachable";

    // The demo device as data.xml keeps it, with the maker's factory password.
    m_store.reset(new logintest::ScratchStore);
    const int dev = m_store->AddDevice("Hik NVR", 0, "192.168.8.20", 8000, "admin", "40713", "", kHikFac);
    ASSERT_EQ(m_store->Store()->SaveDeviceXml(), 0);
    // Forces a fresh load from the scratch folder, so the device has to survive the trip through
    // its XML file. Pointers to the former instance are invalid from here on.
    CConfigStore::DeleteInstance();
    CConfigStore* store = CConfigStore::GetInstance();
    store->SetOrganizationFolder(m_store->Folder());
    ASSERT_EQ(store->LoadAll(), 0);

    SetLiveEnv(m_env);
    m_logic = CAppContext::GetInstance()->GetLogicMdl();
    m_logic->SetUiCallback(&ToMailbox, nullptr);
    Inner_Msg_t login = Inner_Msg_t::Make(LogicCmd::LoginDevice, MSG_REQUEST);
    login.SetWord(MsgOff::DeviceId, dev);
    EXPECT_EQ(Request(login), 0);
    // A result of 0 for the request does not yet mean logged in; the state change is awaited on
    // its own.
    ASSERT_TRUE(Pump([&] { return State(dev) == DEVSTATE_LOGGED_IN; }, 15000));
    int32_t loginHandle = 0;
    {
        CDeviceRecord* r = store->FindDeviceById(dev);
        ASSERT_TRUE(r);
        // Copied out before the release, because the record must not be touched afterwards.
        loginHandle = r->LoginHandle;
        r->Release();
    }
    ASSERT_GE(loginHandle, 1000) << "a local handle of the adapter";

    // Channel 0 into an offscreen window, decoded by HikPlayAdapter.
    QWidget widget;
    widget.resize(320, 180);
    widget.setAttribute(Qt::WA_NativeWindow);
    widget.show();
    // Stands for the widget in the 32-bit message fields, and is released only after the router is
    // gone.
    const uint32_t token = PtrToken::Register(&widget);
    RoadApp()->processEvents();
    // Marks the end of the collected messages before posting, so that only a later open result can
    // match.
    size_t from = m_ui.Size();
    m_logic->PostUiMessage(OpenMsg(dev, 0, 0, WND_LIVE, token, static_cast<uint32_t>(widget.winId()), 0));
    EXPECT_EQ(WaitUi(LogicCmd::NtfVideoOpenResult, from).Word(20), 0);
    // An absolute count is enough here, as this is the first window the test paints into.
    EXPECT_TRUE(Pump([&] { return Painted() >= 10; }, 20000)) << Painted();

    // PTZ through the live stream of channel 0, and its tours.
    KX_PTZ_PARAM ptz{};
    // The movement starts with Value2 set and Stop at zero; the same command with Stop at 1 ends
    // it.
    ptz.Value2 = 6;
    EXPECT_TRUE(hik->Zelk_SendPtzCtrl(loginHandle, 0, ZELK_PTZ_PAN_LEFT, &ptz, nullptr, 0, 0));
    ptz.Stop = 1;
    EXPECT_TRUE(hik->Zelk_SendPtzCtrl(loginHandle, 0, ZELK_PTZ_PAN_LEFT, &ptz, nullptr, 0, 0));
    auto tours = std::make_unique<KX_PTZ_TOUR_LIST>();
    // Zeroed first, so the counts checked below have to come from the adapter.
    std::memset(tours.get(), 0, sizeof *tours);
    KX_PTZ_PARAM read{};
    EXPECT_TRUE(hik->Zelk_SendPtzCtrl(loginHandle, 0, ZELK_PTZ_READ_TOURS, &read, tours.get(), 0, 0));
    EXPECT_EQ(tours->TourCount, 1);
    EXPECT_EQ(tours->Tour[0].TourNo, 1);
    EXPECT_EQ(tours->Tour[0].PointCount, 2);
    // The second of the tour's two points, as the index starts at 0.
    EXPECT_EQ(tours->Tour[0].Point[1].Preset, 2);

    // A search of the demo recordings and a playback of the first.
    KX_Record_Query_Info q{};
    q.LoginHandle = loginHandle;
    q.DeviceId = dev;
    q.Channel = 0;
    q.StartTime = int32_t(LocalTime(2026, 1, 1, 0, 0, 0));
    // Six hours on channel 0 are expected to give six recordings.
    q.EndTime = int32_t(LocalTime(2026, 1, 1, 6, 0, 0));
    SearchResult found;
    ASSERT_EQ(hik->Zelk_QueryRecrodFile(&q, &SearchResult::OnResult, &found), 0);
    ASSERT_TRUE(Pump([&] {
        std::lock_guard<std::mutex> lock(found.mutex);
        return found.done;
    }, 15000));
    ASSERT_EQ(found.count, 6);
    Blocks blocks;
    int32_t play = hik->Zelk_PlaybackByRecordFile(loginHandle, 0, &found.files[0], nullptr, &Blocks::OnData, &blocks);
    ASSERT_NE(play, 0);
    // Waits for 25 data blocks, so the seek meets a stream that is already running.
    EXPECT_TRUE(Pump([&] { return blocks.count.load() >= 25; }, 15000));
    // The target is an absolute time: the recording's start plus 1800 seconds, half an hour in.
    EXPECT_TRUE(hik->Zelk_SeekPlayBack(play, found.files[0].StartTime + 1800, 0, 0, 0));
    EXPECT_TRUE(hik->Zelk_StopPlayback(play, 0, 0));

    // A download of one of the short manual recordings of channel 1.
    q.Channel = 1;
    // The query is reused: login handle and device stay, while channel, hour and record type
    // change.
    q.StartTime = int32_t(LocalTime(2026, 1, 1, 8, 0, 0));
    q.EndTime = int32_t(LocalTime(2026, 1, 1, 9, 0, 0));
    q.RecordType = 4;
    SearchResult manual;
    // Repeats the search until the adapter accepts it with 0. Acceptance only starts it; the
    // result arrives through the callback awaited next.
    ASSERT_TRUE(Pump([&] { return hik->Zelk_QueryRecrodFile(&q, &SearchResult::OnResult, &manual) == 0; }, 15000));
    ASSERT_TRUE(Pump([&] {
        std::lock_guard<std::mutex> lock(manual.mutex);
        return manual.done;
    }, 15000));
    ASSERT_EQ(manual.count, 12);
    EXPECT_EQ(manual.files[0].RecordType, 4);
    const std::string path = (m_files.path() + "/clip.mp4").toStdString();
    DownloadEnd dl;
    int32_t down = hik->Zelk_DownLoadByRecordFile(loginHandle, 1, &manual.files[0], path.c_str(), &DownloadEnd::OnPos, &dl);
    ASSERT_NE(down, 0);
    ASSERT_TRUE(Pump([&] { return dl.ends.load() >= 1; }, 60000));
    // Leaves 200 ms for a surplus end report. The count is checked after the stop, so an end
    // reported by the stop itself would fail the test too.
    Pump([] { return false; }, 200);
    EXPECT_TRUE(hik->Zelk_StopDownLoad(down, 0, 0));
    EXPECT_EQ(dl.ends.load(), 1);

    // The file plays in the player adapter to its end, with one end callback.
    QWidget fileWidget;
    fileWidget.resize(320, 180);
    fileWidget.setAttribute(Qt::WA_NativeWindow);
    fileWidget.show();
    // Keeps clear of ports 0 to 15, the ones Painted() sums for the live view.
    const int32_t port = 80;
    ASSERT_TRUE(player->PlayApi_OpenFileEx(port, path.c_str(), nullptr, nullptr, nullptr));
    FileEnd end;
    // Registered before the start, so that even an early end is counted.
    ASSERT_TRUE(player->PlayApi_SetFileEndCallBack(port, &FileEnd::OnEnd, &end));
    ASSERT_TRUE(player->PlayApi_StartPlay(port, static_cast<uint32_t>(fileWidget.winId())));
    // Speeds the playback up so that the end of the file comes within the two-minute wait.
    for (int i = 0; i < 4; ++i)
        player->PlayApi_PlayFast(port);
    EXPECT_TRUE(Pump([&] { return end.calls.load() >= 1; }, 120000));
    // Runs events for another 300 ms, in which a repeated end callback would show as a count of 2.
    Pump([] { return false; }, 300);
    EXPECT_EQ(end.calls.load(), 1);
    // Closed while end and fileWidget still exist, because the player was given both.
    EXPECT_TRUE(player->PlayApi_CloseFile(port));

    // Needs the router, so it comes before the logout and DeleteLogicMdl. Request replaces the
    // sequence 0 with its own number.
    EXPECT_EQ(Request(CloseMsg(dev, 0, WND_LIVE, token, static_cast<uint32_t>(widget.winId()), 0)), 0);
    from = m_ui.Size();
    Inner_Msg_t out = Inner_Msg_t::Make(LogicCmd::LoginLogout, MSG_NOTIFY);
    out.SetWord(MsgOff::DeviceId, dev);
    m_logic->PostUiMessage(out);
    // The logout is sent as a notification, so its effect is read from the device state.
    EXPECT_TRUE(Pump([&] { return State(dev) == DEVSTATE_LOGGED_OUT; }, 15000));
    CAppContext::GetInstance()->DeleteLogicMdl();
    m_logic = nullptr;
    PtrToken::Release(token);
}

}  // namespace

#else

// A plain TEST, since the fixture is not compiled in this branch; the suite is then reported as
// skipped.
TEST(LiveHikTest, NeedsTheStagedHikAdapterAndPlayer)
{
    GTEST_SKIP() << "HikAdapter or HikPlayAdapter is not built";
}

#endif

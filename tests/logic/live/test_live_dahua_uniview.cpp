// The demo dahua and uniview devices over the staged DahuaAdapter and UniviewAdapter, decoded by
// Norv_PlayApiSdk: logged in by the login module through the router, channel 0 shown in an
// offscreen window by the live module (pictures counted by Tessor); a dahua recording downloaded
// into an AVI file that ffprobe reads and the player plays to its end; a uniview playback by time
// whose pictures carry the recording's times.

#include "LiveTestSupport.h"
#include "LoginTestUtil.h"

#include "core/AppContext.h"
#include "core/PtrToken.h"
#include "logic/DeviceSdkLib.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/PlayerSdkLib.h"
#include "adapters/common/PrivateFrame.h"
#include "MediaFixture.h"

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

#if defined(LIVE_DAHUA_LIB) && defined(LIVE_UNIVIEW_LIB) && defined(LIVE_NORVPLAY_LIB)

using namespace livetest;

namespace {

// Each test reaches the device by two roads. Login, live view and logout travel as messages
// through the router, whose answers land in the application's mailbox and reach m_ui only while
// Pump runs. Searches, downloads and playbacks call the adapter directly with the handle from
// LoginDemo, and their callbacks fill mutex-guarded or atomic collectors that Pump polls.
// LoginDemo has to come first, since it sets m_logic for ShowLive and Logout, and Logout ends the
// router again.
constexpr int32_t kDahuaFac = 3;
constexpr int32_t kUniviewFac = 5;

class LiveDahuaUniviewTest : public RoadTest {
protected:
    void SetUp() override
    {
        // The application has to exist before any QWidget is made. The name counts only on this
        // first call; later RoadApp() calls return the same object.
        RoadApp("test_live_dahua_uniview");
        unsetenv("MIREO_DEVSIM_XML");  // the shipped demo set
        // The statistics function is looked up only in a library that is already loaded, so this
        // path has to name the one the player brought in. Otherwise m_stats stays null and the
        // tests stop at their ASSERT_TRUE(m_stats).
        LoadStaged(testpaths::Stage("/bin/SDK/NorvPlay/libtessor.so").c_str(), "Tessor_GetStats");
        UseScratchFolders();
        // The live module's clock stands still at noon of the day whose recordings the tests ask
        // for.
        m_knobs.now = LocalTime(2026, 1, 1, 12, 0, 0);
        // MakeEnv accepts only a FakeStore, so it gets null here and the default store is put in
        // on the next line, before LoginDemo installs the environment.
        m_env = MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.store = LiveEnv::Defaults().store;
        // Needs the manager made by LoadStaged, and has to run before LoginDemo starts the login.
        UseLoginModule();
    }
    void TearDown() override
    {
        // The router goes first, while the store, the pool and the application it works with still
        // exist; the application goes last.
        StopRoad();
        m_store.reset();
        FreeRoad();
    }

    // Logs the demo device in through the login module; its login handle.
    int32_t LoginDemo(const char* name, const char* address, int port, const char* password, int fac, int* dev)
    {
        m_store.reset(new logintest::ScratchStore);
        *dev = m_store->AddDevice(name, 0, address, port, "admin", password, "", fac);
        EXPECT_EQ(m_store->Store()->SaveDeviceXml(), 0);
        // The device has just been written to disk; dropping the singleton and loading again from
        // the scratch folder makes the configuration contain it. The store pointer is taken only
        // after the deletion, as an earlier one would dangle.
        CConfigStore::DeleteInstance();
        CConfigStore* store = CConfigStore::GetInstance();
        store->SetOrganizationFolder(m_store->Folder());
        EXPECT_EQ(store->LoadAll(), 0);
        SetLiveEnv(m_env);
        m_logic = CAppContext::GetInstance()->GetLogicMdl();
        // Without this callback no answer would reach the mailbox, and Request would run into its
        // timeout and return 12345.
        m_logic->SetUiCallback(&ToMailbox, nullptr);
        Inner_Msg_t login = Inner_Msg_t::Make(LogicCmd::LoginDevice, MSG_REQUEST);
        login.SetWord(MsgOff::DeviceId, *dev);
        EXPECT_EQ(Request(login), 0);
        const int id = *dev;
        // The answer to the request does not show that the login is complete, so the device state
        // is polled separately.
        EXPECT_TRUE(Pump([&] { return State(id) == DEVSTATE_LOGGED_IN; }, 15000));
        CDeviceRecord* r = store->FindDeviceById(id);
        // The handle is copied before the record is released. An unknown device gives 0, which the
        // tests reject with ASSERT_NE.
        int32_t handle = r ? r->LoginHandle.load() : 0;
        if (r)
            r->Release();
        return handle;
    }
    // Channel 0 of a device into an offscreen window until pictures are painted; closes it again.
    void ShowLive(int dev)
    {
        QWidget widget;
        widget.resize(320, 180);
        widget.setAttribute(Qt::WA_NativeWindow);
        widget.show();
        // Message fields are 32 bits wide, so the widget travels as a token instead of a pointer.
        // The token stays registered until the close request has been answered.
        const uint32_t token = PtrToken::Register(&widget);
        RoadApp()->processEvents();
        // The counters keep running over the life of the player, so only the growth counts: with
        // 40 pictures painted before, the wait ends at 50.
        const uint64_t before = Painted();
        // Taken before the post, so that a quick answer cannot fall in front of the search range.
        size_t from = m_ui.Size();
        m_logic->PostUiMessage(OpenMsg(dev, 0, 0, WND_LIVE, token, static_cast<uint32_t>(widget.winId()), 0));
        EXPECT_EQ(WaitUi(LogicCmd::NtfVideoOpenResult, from).Word(20), 0);
        EXPECT_TRUE(Pump([&] { return Painted() >= before + 10; }, 20000)) << Painted();
        // The sequence 0 is only a filler, because Request puts its own number in. Waiting for the
        // answer keeps the widget and token alive while the module closes the window.
        EXPECT_EQ(Request(CloseMsg(dev, 0, WND_LIVE, token, static_cast<uint32_t>(widget.winId()), 0)), 0);
        PtrToken::Release(token);
    }
    // The logout is a notification without an answer to match, so the device state shows when it
    // is done. Afterwards m_logic is null and Request or ShowLive must not be called.
    void Logout(int dev)
    {
        Inner_Msg_t out = Inner_Msg_t::Make(LogicCmd::LoginLogout, MSG_NOTIFY);
        out.SetWord(MsgOff::DeviceId, dev);
        m_logic->PostUiMessage(out);
        EXPECT_TRUE(Pump([&] { return State(dev) == DEVSTATE_LOGGED_OUT; }, 15000));
        CAppContext::GetInstance()->DeleteLogicMdl();
        m_logic = nullptr;
    }

    std::unique_ptr<logintest::ScratchStore> m_store;
    LiveEnv m_env;
};

// Progress reports of a download in order of arrival. Last gives -100 before the first report,
// which differs from the end mark -1 and cannot satisfy a wait for a positive position.
struct Positions {
    std::mutex mutex;
    std::vector<int32_t> values;
    static void OnPos(int32_t, int32_t, int32_t pos, void* user)
    {
        auto* self = static_cast<Positions*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->values.push_back(pos);
    }
    int32_t Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values.empty() ? -100 : values.back();
    }
};

// Key-frame times of the private frames a playback hands over.
struct KeyTimes {
    std::mutex mutex;
    // The whole stream from its first byte; it grows until the playback is stopped.
    std::vector<uint8_t> bytes;
    int32_t port = -1;
    CPlayerSdkLib* player = nullptr;
    static int32_t OnData(int32_t, int32_t type, uint8_t* data, int32_t size, void* user)
    {
        auto* self = static_cast<KeyTimes*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        // The block is stored before the player sees it, so the key-frame times do not depend on
        // whether the player accepts it.
        self->bytes.insert(self->bytes.end(), data, data + size);
        if (self->player)
            self->player->PlayApi_InputData(self->port, data, size, type);
        return 0;
    }
    // Parses everything received so far with a new parser on each call, so a frame split over two
    // callbacks is read from the joined bytes. The cost grows with the stream, and the callback
    // waits on the lock meanwhile.
    std::vector<time_t> Times()
    {
        std::lock_guard<std::mutex> lock(mutex);
        privframe::Parser p;
        p.Feed(bytes.data(), bytes.size());
        std::vector<time_t> out;
        privframe::Frame f;
        while (p.Next(f))
            if (f.kind == privframe::KIND_KEY)
                out.push_back(privframe::UnpackLocalTime(f.packedTime));
        return out;
    }
};

TEST_F(LiveDahuaUniviewTest, DahuaLiveAndARecordingDownloadedToAvi)
{
    CDeviceSdkLib* dahua = m_mgr->GetDeviceSdk(kDahuaFac);
    ASSERT_TRUE(dahua) << "DahuaAdapter is staged and listed";
    CPlayerSdkLib* player = m_mgr->GetPlayerSdk(0);
    ASSERT_TRUE(player) << "Norv_PlayApiSdk is staged and listed";
    ASSERT_TRUE(m_stats);
    int dev = 0;
    const int32_t loginHandle = LoginDemo("Dahua IPC", "192.168.8.30", 37777, "kovra", kDahuaFac, &dev);
    ASSERT_NE(loginHandle, 0);
    ShowLive(dev);

    // The first demo recording (an hour) downloaded to an AVI file: stopped after some seconds of
    // it, the file holds what came.
    KX_Record_Query_Info q{};
    q.LoginHandle = loginHandle;
    q.DeviceId = dev;
    // Half an hour from midnight touches just the first hour-long recording, hence the expected
    // count of 1; MaxCount leaves room for a surplus file to show up.
    q.StartTime = int32_t(LocalTime(2026, 1, 1, 0, 0, 0));
    q.EndTime = int32_t(LocalTime(2026, 1, 1, 0, 30, 0));
    q.MaxCount = 10;
    SearchResult found;
    ASSERT_EQ(dahua->Zelk_QueryRecrodFile(&q, &SearchResult::OnResult, &found), 0);
    // The device sizes the hour-long file by running its stream once: generous on a loaded machine.
    ASSERT_TRUE(Pump([&] {
        std::lock_guard<std::mutex> lock(found.mutex);
        return found.done;
    }, 90000));
    ASSERT_EQ(found.count, 1);
    // The test does not create the dahua subfolder, so the download has to.
    const std::string path = (m_files.path() + "/dahua/clip.avi").toStdString();
    Positions pos;
    int32_t down = dahua->Zelk_DownLoadByRecordFile(loginHandle, 0, &found.files[0], path.c_str(), &Positions::OnPos, &pos);
    ASSERT_NE(down, 0);
    // If the download ended early, the last value would be -1 and this wait would fail.
    ASSERT_TRUE(Pump([&] { return pos.Last() > 400; }, 60000)) << pos.Last();  // KB
    EXPECT_TRUE(dahua->Zelk_StopDownLoad(down, 0, 0));
    std::string probe;
    ASSERT_EQ(fixture::Run("ffprobe -v error -count_frames -show_streams -of flat '" + path + "'", &probe), 0);
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.1.codec_name=\"pcm_s16le\""), std::string::npos);
    EXPECT_NE(probe.find("streams.stream.1.sample_rate=\"8000\""), std::string::npos);
    EXPECT_NE(probe.find("streams.stream.1.channels=1"), std::string::npos);
    std::string errors;
    // Decodes the whole file and discards the result. Error text is redirected into the captured
    // output, so an empty string means a decode without complaints.
    fixture::Run("ffmpeg -v error -i '" + path + "' -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");

    // The file plays in Norv_PlayApiSdk to its end, with one end callback.
    QWidget fileWidget;
    fileWidget.resize(320, 180);
    fileWidget.setAttribute(Qt::WA_NativeWindow);
    fileWidget.show();
    // Outside ports 0 to 15, which Painted() adds up.
    const int32_t port = 80;
    ASSERT_TRUE(player->PlayApi_OpenFileEx(port, path.c_str(), nullptr, nullptr, nullptr));
    FileEnd end;
    // Set before playing starts, so that the end cannot pass unnoticed.
    ASSERT_TRUE(player->PlayApi_SetFileEndCallBack(port, &FileEnd::OnEnd, &end));
    ASSERT_TRUE(player->PlayApi_StartPlay(port, static_cast<uint32_t>(fileWidget.winId())));
    for (int i = 0; i < 4; ++i)
        player->PlayApi_PlayFast(port);
    EXPECT_TRUE(Pump([&] { return end.calls.load() >= 1; }, 120000));
    // The condition is never true, so this just runs events for 300 ms; a second end callback in
    // that time would raise the count to 2.
    Pump([] { return false; }, 300);
    EXPECT_EQ(end.calls.load(), 1);
    EXPECT_TRUE(player->PlayApi_CloseFile(port));
    Logout(dev);
}

TEST_F(LiveDahuaUniviewTest, UniviewLiveAndPlaybackByTimeFollowsTheRecording)
{
    CDeviceSdkLib* uniview = m_mgr->GetDeviceSdk(kUniviewFac);
    ASSERT_TRUE(uniview) << "UniviewAdapter is staged and listed";
    CPlayerSdkLib* player = m_mgr->GetPlayerSdk(0);
    ASSERT_TRUE(player);
    ASSERT_TRUE(m_stats);
    int dev = 0;
    const int32_t loginHandle = LoginDemo("Uniview IPC", "192.168.8.40", 80, "unv12345", kUniviewFac, &dev);
    ASSERT_NE(loginHandle, 0);
    ShowLive(dev);

    // A playback by time into a stream port of the player: pictures, and key frames whose times
    // follow the recording from the start asked for.
    QWidget widget;
    widget.resize(320, 180);
    widget.setAttribute(Qt::WA_NativeWindow);
    widget.show();
    const int32_t port = 81;
    // Opened and started before the playback, because KeyTimes::OnData feeds this port from the
    // first block on. No stream header is given here.
    ASSERT_TRUE(player->PlayApi_OpenStreamEx(port, 8 * 1024 * 1024, PLAYAPI_STREAM_FILE, nullptr, 0, nullptr));
    ASSERT_TRUE(player->PlayApi_StartPlay(port, static_cast<uint32_t>(widget.winId())));
    KeyTimes keys;
    // Port and player are filled in before the playback starts, as the callback reads them.
    keys.port = port;
    keys.player = player;
    const int32_t from = int32_t(LocalTime(2026, 1, 1, 5, 0, 0));
    int32_t play = uniview->Zelk_PlaybackByTime(loginHandle, 0, from, from + 3600, nullptr, &KeyTimes::OnData, &keys, 0, 0);
    ASSERT_NE(play, 0);
    EXPECT_TRUE(Pump([&] { return keys.Times().size() >= 3; }, 20000));
    // Reads port 81 alone, so pictures from the earlier live view do not count.
    EXPECT_TRUE(Pump([&] {
        PlayerStats st;
        std::memset(&st, 0, sizeof st);
        return m_stats(port, &st) && st.painted >= 5;
    }, 20000)) << "pictures of the playback";
    // Stopped before the port is closed, since the callback passes its data on to that port.
    EXPECT_TRUE(uniview->Zelk_StopPlayback(play, 0, 0));
    auto times = keys.Times();
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(times.front(), from);
    // Neighbouring key frames may share a second or lie up to two apart: after 05:00:00, 05:00:02
    // passes, while 05:00:03 or an earlier time fails.
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i], times[i - 1]);
        EXPECT_LE(times[i], times[i - 1] + 2);
    }
    EXPECT_TRUE(player->PlayApi_StopPlay(port));
    EXPECT_TRUE(player->PlayApi_CloseStream(port));
    Logout(dev);
}

}  // namespace

#else

// Without the three libraries the suite still appears in the results, as skipped.
TEST(LiveDahuaUniviewTest, NeedsTheStagedAdapters)
{
    GTEST_SKIP() << "DahuaAdapter, UniviewAdapter or Norv_PlayApiSdk is not built";
}

#endif

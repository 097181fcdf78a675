/*
 * Builds a full playback set-up inside one test fixture, with fake libraries in place of a real
 * device and player. SetUp copies and loads them and fills the environments, but the router starts
 * when a test calls StartLogic, so a test can still change m_env or m_liveEnv before that.
 * Requests then go through the router, and answers and notifies collect in m_ui, which the wait
 * and count helpers read. Test data reaches the module through m_queries, where a request is
 * stored under its id. TearDown ends the router before it resets the environments.
 */
#pragma once
// The playback module's test bench: the live tests' device store, scripted adapter and bookkeeping
// player (the adapter also registered as kind 15, the sound adapter), a record-query store of its
// own, an injected clock and short watch periods, and the router with its modules.

#include "LiveTestSupport.h"
#include "SdkTestSupport.h"

#include "adapters/common/ZelkApi.h"
#include "logic/PlayBackMdl.h"
#include "logic/PlaybackEnv.h"
#include "logic/RecordQueryStore.h"
#include "logic/SdkModule.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include "TestPaths.h"

namespace pbtest {

using namespace livetest;

constexpr int32_t kDev = 1;
constexpr int32_t kDevNoLogin = 2;
// SetUp puts no device with this id into the store.
constexpr int32_t kMissing = 99;

// Local times of the tests are UTC.
struct FixedZone {
    // tzset makes the C library read the changed TZ; the setting stays for the rest of the
    // process.
    FixedZone()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

class PlaybackBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Being static, it is built once, in the first SetUp of the process, before a local time
        // is worked out.
        static FixedZone zone;
        // Kept so that the working directory can be put back after LoadAllSdk, whatever that call
        // leaves it at.
        const QString cwd = QDir::currentPath();
        m_adapterPath = m_prog.CopyLib(testpaths::Path("LIVE_FAKE_ADAPTER_LIB").c_str(), "Fake/libLiveFakeAdapter.so");
        m_playerPath = m_prog.CopyLib(testpaths::Path("LIVE_FAKE_PLAYER_LIB").c_str(), "FakePlay/libLiveFakePlayer.so");
        // The same adapter library is listed twice, under kinds 0 and 15. The numbers 2 and 1
        // match the count of net and play entries joined here and must change with them.
        m_prog.WriteSdkInfo(sdktest::SdkInfoXml(
            sdktest::NetEntry("Fake/libLiveFakeAdapter.so", 0, "Fake", "Device.Norv", -1)
                + sdktest::NetEntry("Fake/libLiveFakeAdapter.so", 15, "Fake", "Device.Sound", 0),
            2, sdktest::PlayEntry("FakePlay/libLiveFakePlayer.so", 0, "FakePlay"), 1));
        const QString folder = m_prog.AppFolder();
        // The folder is captured by value because the manager outlives this local.
        m_mgr.reset(new CSdkManager([folder] { return folder; }));
        m_mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        m_pool.reset(new CDecodeChannelPool(m_mgr.get()));
        // Notifies posted by the pool itself are dropped, so they do not reach m_ui.
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
        m_adapter = sdkmodule::Load(m_adapterPath);
        m_player = sdkmodule::Load(m_playerPath);
        // A failure here leaves SetUp before the exports are called through a null handle; the
        // test body is then skipped, but TearDown still runs.
        ASSERT_TRUE(m_adapter && m_player);
        Adapter<void (*)()>("LiveFake_Reset")();
        Player<void (*)()>("LiveFakePlayer_Reset")();
        // Zeroes the six date and time values that FrameTime sets.
        Player<void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("LiveFakePlayer_SetFrameTime")(0, 0, 0,
                                                                                                            0, 0, 0);

        m_store = std::make_shared<FakeStore>();
        m_store->AddDevice(kDev, "Gate", "10.0.0.1", 0, 2);
        m_store->AddDevice(kDevNoLogin, "Yard", "10.0.0.2", 0, 0, 0);
        m_liveEnv = MakeEnv(m_store, &m_knobs, m_mgr.get(), m_pool.get());

        m_env.store = m_store;
        // The lambdas below copy plain pointers to objects the fixture owns, so the environment
        // must be reset before the fixture is destroyed.
        CSdkManager* mgr = m_mgr.get();
        CDecodeChannelPool* pool = m_pool.get();
        CRecordQueryStore* qs = &m_queries;
        m_env.sdkManager = [mgr] { return mgr; };
        m_env.decodePool = [pool] { return pool; };
        m_env.queryStore = [qs] { return qs; };
        // Read at each call, so a test moves the module's time by changing m_now, even while the
        // router runs.
        m_env.clock = [this] { return m_now.load(); };
        m_env.recordFormat = [] { return 2; };
        // Records the path instead of opening a viewer; the lock allows the call to come from
        // another thread than the test's.
        m_env.openPicture = [this](const QString& path) {
            std::lock_guard<std::mutex> lock(m_openedLock);
            m_opened.push_back(path);
        };
        m_env.watchdogMs = 400;
        m_env.progressIdleMs = 2;
    }

    // The router goes first, while the environments its modules use are still set. StopLogic does
    // nothing if the test never started the router or has already stopped it.
    void TearDown() override
    {
        StopLogic();
        ResetLiveEnv();
        ResetPlaybackEnv();
    }

    // The environments are set before the router is created, so its modules find them from the
    // start. Request and Module use m_logic unchecked and need this call first.
    void StartLogic()
    {
        SetLiveEnv(m_liveEnv);
        SetPlaybackEnv(m_env);
        m_logic.reset(new CLogicMdl());
        m_logic->SetUiCallback(&UiSink::Callback, &m_ui);
    }
    void StopLogic() { m_logic.reset(); }
    CPlayBackMdl* Module() { return static_cast<CPlayBackMdl*>(m_logic->Module(MDL_PLAYBACK)); }

    // F must be the export's exact function pointer type: the cast checks nothing, and a wrong
    // signature shows up only when the call misbehaves.
    template <class F>
    F Adapter(const char* name)
    {
        return reinterpret_cast<F>(sdkmodule::ResolveExport(m_adapter, name));
    }
    template <class F>
    F Player(const char* name)
    {
        return reinterpret_cast<F>(sdkmodule::ResolveExport(m_player, name));
    }
    int ActiveStreams(int playback) { return Adapter<int (*)(int32_t)>("LiveFake_ActiveStreams")(playback); }
    int32_t HandleOf(int ch) { return Adapter<int32_t (*)(int32_t, int32_t)>("LiveFake_HandleOf")(ch, 1); }
    int Progress(int32_t handle, int32_t total, int32_t current)
    {
        return Adapter<int (*)(int32_t, int32_t, int32_t)>("LiveFake_Progress")(handle, total, current);
    }
    void SetStalled(bool on) { Adapter<void (*)(int32_t)>("LiveFake_SetStalled")(on ? 1 : 0); }
    int64_t Stray() { return Player<int64_t (*)()>("LiveFakePlayer_StrayBlocks")(); }
    int OpenPorts() { return Player<int (*)()>("LiveFakePlayer_OpenPorts")(); }
    int64_t Blocks(int port) { return Player<int64_t (*)(int32_t)>("LiveFakePlayer_Blocks")(port); }
    // Waits until no block has reached the port for 100 ms: a stalled stream's last block is in.
    bool WaitQuiet(int port)
    {
        // Each change of the count restarts the 100 ms. If the last block is seen at 90 ms, the
        // condition first holds just after 190 ms; blocks that keep arriving closer together than
        // 100 ms never meet it, and the 10000 ms limit ends the wait.
        int64_t last = Blocks(port);
        auto since = std::chrono::steady_clock::now();
        return WaitUntil([&] {
            const int64_t now = Blocks(port);
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(100);
        }, 10000);
    }
    // The date is fixed to the day that Condition searches and m_now starts on; only the time of
    // day varies.
    void FrameTime(int h, int mi, int s)
    {
        Player<void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("LiveFakePlayer_SetFrameTime")(
            2024, 1, 1, h, mi, s);
    }

    // A request through the router; its answer's result (12345 when none came).
    int32_t Request(Inner_Msg_t msg, Inner_Msg_t* answer = nullptr, int timeoutMs = 10000)
    {
        // Kind and sequence are overwritten in the local copy. The fresh sequence number picks
        // this request's answer out of everything else that reaches the sink.
        msg.kind = MSG_REQUEST;
        msg.sequence = ++m_seq;
        const int32_t seq = msg.sequence;
        // Taken before posting: an answer that arrives at once is still found, and older messages
        // are not searched.
        const size_t from = m_ui.Size();
        m_logic->PostUiMessage(msg);
        Inner_Msg_t r;
        if (!m_ui.WaitFor([seq](const Inner_Msg_t& m) { return m.kind == MSG_RESPONSE && m.sequence == seq; }, &r,
                          timeoutMs, from))
            return 12345;
        // Without an answer the caller's message is left untouched.
        if (answer)
            *answer = r;
        return r.result;
    }
    static Inner_Msg_t Cmd(int32_t cmd, int32_t id, int32_t kind)
    {
        Inner_Msg_t m = Inner_Msg_t::Make(cmd, MSG_REQUEST);
        m.SetWord(16, id);
        m.SetWord(20, kind);
        return m;
    }
    int32_t Search(int32_t queryId) { return Request(Cmd(LogicCmd::PbSearch, queryId, 0)); }
    // The message carries just the id, kind, by-time flag and optional path. Device, times and
    // window stay in m_queries under that id, put there by PutFileRequest or PutTimeRequest.
    int32_t Start(int32_t requestId, int32_t kind, bool byTime = false, const char* path = nullptr)
    {
        Inner_Msg_t m = Cmd(LogicCmd::PbStart, requestId, kind);
        m.SetWord(40, byTime ? 1 : 0);
        if (path)
            m.SetText(MsgOff::Text1, path);
        return Request(m);
    }
    int32_t StopReq(int32_t requestId, int32_t kind) { return Request(Cmd(LogicCmd::PbStop, requestId, kind)); }

    // The condition of a search of one day of the channel.
    KX_Record_Query_Info Condition(int32_t dev, int32_t ch, int32_t type = 0)
    {
        KX_Record_Query_Info q{};
        q.DeviceId = dev;
        q.Channel = ch;
        // The span runs from 10:00:00 to 23:59:59, which is 50399 seconds, and the bench clock
        // starts two hours into it.
        q.StartTime = static_cast<int32_t>(LocalTime(2024, 1, 1, 10, 0, 0));
        q.EndTime = static_cast<int32_t>(LocalTime(2024, 1, 1, 23, 59, 59));
        q.RecordType = type;
        q.MaxCount = 320;
        return q;
    }
    KX_Record_File_Info File(int32_t dev, int32_t ch, time_t start, time_t end, int32_t size)
    {
        KX_Record_File_Info f;
        // Clears padding and the tail of FileName too, so no byte of the record is left undefined.
        std::memset(&f, 0, sizeof f);
        f.DeviceId = dev;
        f.Channel = static_cast<uint8_t>(ch);
        f.StartTime = static_cast<int32_t>(start);
        f.EndTime = static_cast<int32_t>(end);
        f.FileSize = size;
        std::snprintf(f.FileName, sizeof f.FileName, "file-%d", ch);
        // A falling pattern, 255, 254 and so on, starting again at 255 after 256 bytes; a lost or
        // shifted byte in the adapter's data can be noticed.
        for (size_t i = 0; i < sizeof f.AdapterData; ++i)
            f.AdapterData[i] = static_cast<uint8_t>(255 - i);
        return f;
    }
    // A file request for one entry, stored under its id.
    void PutFileRequest(int32_t id, int32_t dev, int32_t ch, int32_t window, const KX_Record_File_Info& f,
                        uint8_t picture = 0)
    {
        Series_Play_Info_t r;
        r.RequestId = id;
        r.DeviceId = dev;
        r.Channel = ch;
        r.WindowIndex = window;
        // An invented window handle: window 3 gives 0x4003 here and 0x5003 in PutTimeRequest, so a
        // test can tell the two kinds of request apart.
        r.Hwnd = 0x4000 + static_cast<uintptr_t>(window);
        r.Entries = {f};
        r.PictureFlag = picture;
        m_queries.SetFilePlay(id, r);
    }
    // The three times come in the order span start, play position, span end. They share one type,
    // so swapped arguments still compile.
    void PutTimeRequest(int32_t id, int32_t dev, int32_t ch, int32_t window, time_t start, time_t from, time_t end)
    {
        Time_Play_Info_t t{};
        t.RequestId = id;
        t.SpanStart = static_cast<int32_t>(start);
        t.PlayFrom = static_cast<int32_t>(from);
        t.SpanEnd = static_cast<int32_t>(end);
        t.DeviceId = dev;
        t.Channel = ch;
        t.WindowIndex = window;
        t.Hwnd = 0x5000 + static_cast<uintptr_t>(window);
        m_queries.SetTimePlay(id, t);
    }
    // Notifies 9 of a request with event 3.
    std::vector<int32_t> Positions(int32_t requestId)
    {
        // Values are kept in the order the sink returns them, repeats included.
        std::vector<int32_t> out;
        for (const Inner_Msg_t& m : m_ui.All(LogicCmd::NtfPlaybackEvent))
            if (m.Word(40) == requestId && m.Word(16) == 3)
                out.push_back(m.Word(44));
        return out;
    }
    bool WaitEvent(int32_t requestId, int32_t event, int32_t value, int timeoutMs = 10000)
    {
        return m_ui.WaitFor(
            [=](const Inner_Msg_t& m) {
                // The value counts just for events 3 and 7. Waiting for event 3 with value 50
                // needs 50 in word 44, while for event 1 the value passed is ignored.
                return m.command == LogicCmd::NtfPlaybackEvent && m.Word(40) == requestId && m.Word(16) == event
                       && ((event != 3 && event != 7) || m.Word(44) == value);
            },
            nullptr, timeoutMs);
    }
    // Uses the same matching rule as WaitEvent but does not wait: it counts what has arrived so
    // far.
    int CountEvent(int32_t requestId, int32_t event, int32_t value)
    {
        int n = 0;
        for (const Inner_Msg_t& m : m_ui.All(LogicCmd::NtfPlaybackEvent))
            n += (m.Word(40) == requestId && m.Word(16) == event && ((event != 3 && event != 7) || m.Word(44) == value))
                     ? 1
                     : 0;
        return n;
    }

    sdktest::TempProgram m_prog;
    QTemporaryDir m_files;
    QString m_adapterPath;
    QString m_playerPath;
    sdkmodule::Handle m_adapter = nullptr;
    sdkmodule::Handle m_player = nullptr;
    std::unique_ptr<CSdkManager> m_mgr;
    // Declared after the manager it points to, so it is destroyed before it.
    std::unique_ptr<CDecodeChannelPool> m_pool;
    std::shared_ptr<FakeStore> m_store;
    Knobs m_knobs;
    LiveEnv m_liveEnv;
    PlaybackEnv m_env;
    CRecordQueryStore m_queries;
    std::atomic<int64_t> m_now{1704110400};  // 2024-01-01 12:00:00 UTC
    std::mutex m_openedLock;
    std::vector<QString> m_opened;
    UiSink m_ui;
    // Declared after m_ui, whose address it holds for its callback, so the sink outlives the
    // router.
    std::unique_ptr<CLogicMdl> m_logic;
    // Raised before use, so a test's first request has sequence 1.
    int32_t m_seq = 0;
};

}  // namespace pbtest

// The live video module through the router, over the scripted adapter and the bookkeeping player:
// open results, windows of several kinds on one stream, closes under heavy stream traffic, the
// stream watch, stream events, stream switching, recording and its split and disk-full stop,
// snapshots, and instant replay.

#include "LiveTestSupport.h"
#include "SdkTestSupport.h"

#include "adapters/common/ZelkApi.h"
#include "logic/LiveFileNames.h"
#include "logic/RealPlaySession.h"
#include "logic/SdkModule.h"
#include "store/ConfigStore.h"

#include <QFile>
#include <QFileInfo>

#include "../../support/OneProcessor.h"
#include "TestPaths.h"

using namespace livetest;

namespace {

// These ids stand for the states an open can meet. SetUp stores the devices with a last argument
// of 2 for those that open and 0 for kDevOffline, whose opens answer -3.
constexpr int32_t kDev = 1;
constexpr int32_t kDevOffline = 2;
constexpr int32_t kDevSlash = 3;
constexpr int32_t kDevNoName = 4;
// SetUp never adds this id to the store, so an open with it answers -7 rather than the -3 of a
// known device that is offline.
constexpr int32_t kMissing = 99;

class LiveModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current directory is noted before LoadAllSdk and put back after it, so whatever
        // loading does to it, relative paths used later resolve as they did before the fixture
        // ran.
        const QString cwd = QDir::currentPath();
        // CopyLib puts each library at the relative path that the SDK info below names, so the two
        // spellings must stay equal. The returned path serves again further down, where the test
        // loads the same file for itself.
        m_adapterPath = m_prog.CopyLib(testpaths::Path("LIVE_FAKE_ADAPTER_LIB").c_str(), "Fake/libLiveFakeAdapter.so");
        m_playerPath = m_prog.CopyLib(testpaths::Path("LIVE_FAKE_PLAYER_LIB").c_str(), "FakePlay/libLiveFakePlayer.so");
        m_prog.WriteSdkInfo(sdktest::SdkInfoXml(sdktest::NetEntry("Fake/libLiveFakeAdapter.so", 0, "Fake",
                                                                  "Device.Norv", -1),
                                                1, sdktest::PlayEntry("FakePlay/libLiveFakePlayer.so", 0, "FakePlay"),
                                                1));
        const QString folder = m_prog.AppFolder();
        m_mgr.reset(new CSdkManager([folder] { return folder; }));
        m_mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        m_pool.reset(new CDecodeChannelPool(m_mgr.get()));
        // The pool gets a poster that drops its notices, so nothing it reports reaches m_ui and
        // the counts the tests take there.
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
        // The test loads the very files the manager has loaded. Its lookups thus reach the same
        // library state as the module's calls, and counters such as ActiveStreams and OpenPorts
        // describe what the module did. A second copy of a library would keep its own counters at
        // zero.
        m_adapter = sdkmodule::Load(m_adapterPath);
        m_player = sdkmodule::Load(m_playerPath);
        // A fatal failure here makes the framework skip the test body, but TearDown still runs. It
        // copes with that, because resetting an empty m_logic does nothing.
        ASSERT_TRUE(m_adapter && m_player);

        m_store = std::make_shared<FakeStore>();
        m_store->AddDevice(kDev, "Gate", "10.0.0.1", 0, 2);
        m_store->AddDevice(kDevOffline, "Yard", "10.0.0.2", 0, 0);
        m_store->AddDevice(kDevSlash, "../up/../../x", "10.0.0.3", 0, 2);
        m_store->AddDevice(kDevNoName, "", "10.0.0.4", 0, 2);
        {
            // The settings are a plain structure that module threads read while some tests change
            // them, so they are written under this lock throughout. The clock in m_knobs.now is
            // set without it.
            std::lock_guard<std::mutex> lock(m_knobs.lock);
            m_knobs.settings.recordFolder = m_files.path() + "/rec";
            m_knobs.settings.pictureFolder = m_files.path() + "/pic";
            m_knobs.settings.replayMinutes = 5;
        }
        // The environment receives plain pointers to m_knobs, the manager and the pool. The
        // fixture keeps owning them, and they must outlive the router that works with them.
        m_env = MakeEnv(m_store, &m_knobs, m_mgr.get(), m_pool.get());
    }

    void TearDown() override
    {
        // The router goes first, since its modules still use the environment while they close
        // their streams. Resetting the environment before that would take it from under running
        // threads.
        StopLogic();
        ResetLiveEnv();
    }

    // The router with its modules; env changes go in before.
    void StartLogic()
    {
        // The environment is installed before the router is constructed, so its modules find the
        // test's store, clock and intervals from their first step on.
        SetLiveEnv(m_env);
        m_logic.reset(new CLogicMdl());
        m_logic->SetUiCallback(&UiSink::Callback, &m_ui);
    }
    void StopLogic()
    {
        m_logic.reset();
    }
    // Usable only between StartLogic and StopLogic. The router owns the module, so the pointer
    // must not be kept beyond StopLogic.
    CRealPlayMdl* Live() { return static_cast<CRealPlayMdl*>(m_logic->Module(MDL_REALPLAY)); }

    // F is the full function pointer type of the export. The cast cannot be checked against the
    // library, so a wrong argument or return type compiles and then misbehaves at run time; change
    // the call sites together with the fake's signatures.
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
    // Argument 0 counts the live streams and 1 the replay streams, which is how the replay tests
    // tell a running live picture from a running playback.
    int ActiveStreams(int playback) { return Adapter<int (*)(int32_t)>("LiveFake_ActiveStreams")(playback); }
    // Counts blocks that reached a port which was not open. A close must therefore stop the device
    // stream before the player port goes, or this leaves zero.
    int64_t Stray() { return Player<int64_t (*)()>("LiveFakePlayer_StrayBlocks")(); }
    int OpenPorts() { return Player<int (*)()>("LiveFakePlayer_OpenPorts")(); }
    int64_t Blocks(int port) { return Player<int64_t (*)(int32_t)>("LiveFakePlayer_Blocks")(port); }
    int32_t HandleOf(int ch, int playback)
    {
        return Adapter<int32_t (*)(int32_t, int32_t)>("LiveFake_HandleOf")(ch, playback);
    }

    // Sends a notify 161 and waits for its notify 3; returns the result.
    int32_t Open(int32_t dev, int32_t ch, int32_t stream, int32_t kind, uint32_t widget, int32_t windowId = 0)
    {
        // The position in the sink is taken before posting, so an older result for the same
        // channel cannot be mistaken for this one. The match is by device and channel, not by
        // window, so two opens of one channel must not be under way together.
        const size_t from = m_ui.Size();
        // The native window id is the widget id plus 0x100000 throughout these tests; widget 0x11
        // gives 0x100011. Checks of the player's window rely on that sum.
        m_logic->PostUiMessage(OpenMsg(dev, ch, stream, kind, widget, widget + 0x100000, windowId));
        Inner_Msg_t r;
        if (!m_ui.WaitFor([&](const Inner_Msg_t& m) {
                return m.command == LogicCmd::NtfVideoOpenResult && m.Word(40) == dev && m.Word(16) == ch;
            }, &r, 5000, from))
            return 12345;
        return r.Word(20);
    }
    // A request through the router; returns its answer's result.
    int32_t Request(Inner_Msg_t msg)
    {
        // The message is taken by value, so kind and sequence are set on a copy and a caller may
        // send the same message again, as the stream switching test does. The fresh sequence
        // number ties the answer to this request. No answer within 5000 ms gives 12345, a value no
        // test expects, so the comparison at the caller fails.
        msg.kind = MSG_REQUEST;
        msg.sequence = ++m_seq;
        const int32_t seq = msg.sequence;
        const size_t from = m_ui.Size();
        m_logic->PostUiMessage(msg);
        Inner_Msg_t r;
        if (!m_ui.WaitFor([seq](const Inner_Msg_t& m) { return m.kind == MSG_RESPONSE && m.sequence == seq; }, &r,
                          5000, from))
            return 12345;
        return r.result;
    }
    int32_t Close(int32_t dev, int32_t ch, int32_t kind, uint32_t widget, int32_t stopRecord = 0)
    {
        // With stopRecord left at 0 a recording still ends when the last window of its stream
        // closes; RecordingEndsWithTheLastWindowOfItsStream relies on this.
        return Request(CloseMsg(dev, ch, kind, widget, widget + 0x100000, 0, stopRecord));
    }
    int32_t StartRecord(int32_t dev, int32_t ch, int32_t format)
    {
        Inner_Msg_t m = ChannelMsg(LogicCmd::LiveStartRecord, MSG_REQUEST, dev, ch);
        m.SetWord(20, format);
        return Request(m);
    }
    void Notify(Inner_Msg_t m)
    {
        // A notify has no answer of its own. A caller that needs to know it was handled waits for
        // the notify it causes, or for a change in the fakes.
        m.kind = MSG_NOTIFY;
        m_logic->PostUiMessage(m);
    }
    LivePlayInfo Info(int32_t dev, int32_t ch) { return m_store->GetPlayInfo(CRealPlayMdl::MakeKey(dev, ch)); }

    // Members are destroyed from the bottom up: the router before the sink, environment and knobs
    // it uses, the pool before the manager it was built with, and the temporary folders last. Keep
    // that order when adding members.
    sdktest::TempProgram m_prog;
    QTemporaryDir m_files;
    QString m_adapterPath;
    QString m_playerPath;
    sdkmodule::Handle m_adapter = nullptr;
    sdkmodule::Handle m_player = nullptr;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    std::shared_ptr<FakeStore> m_store;
    Knobs m_knobs;
    LiveEnv m_env;
    UiSink m_ui;
    std::unique_ptr<CLogicMdl> m_logic;
    int32_t m_seq = 0;
};

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(LiveModuleTest, OpenReportsItsResultAsNotify3)
{
    StartLogic();
    EXPECT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x11, 7), 0);
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfVideoOpenResult, &r));
    EXPECT_EQ(r.Word(28), 7);
    EXPECT_EQ(r.Word(44), WND_LIVE);
    EXPECT_EQ(ActiveStreams(0), 1);
    const LivePlayInfo info = Info(kDev, 0);
    EXPECT_EQ(info.Playing, 1);
    EXPECT_EQ(info.Stream, 1);
    EXPECT_EQ(info.WindowMask, 1);
    EXPECT_TRUE(WaitUntil([&] { return Blocks(0) > 3; }));

    // Both refusals come with their own result and leave the running stream alone: the count of
    // live streams is still 1 afterwards.
    EXPECT_EQ(Open(kMissing, 0, 1, WND_LIVE, 0x12), -7);
    EXPECT_EQ(Open(kDevOffline, 0, 1, WND_LIVE, 0x13), -3);
    EXPECT_EQ(ActiveStreams(0), 1);
}

TEST_F(LiveModuleTest, RefusedStreamsMapToTheirResultsAndFreeThePort)
{
    struct Case {
        // error is the code the adapter fails with; withoutError makes the start fail while no
        // code is set. The code -4242 has no result of its own and falls to -1, and so does a
        // failure without a code, which must not pass as success.
        int32_t error;
        int32_t withoutError;
        int32_t expected;
    } cases[] = {{-11202, 0, -12}, {-11204, 0, -13}, {-11200, 0, -11}, {-10005, 0, -5}, {-4242, 0, -1}, {0, 1, -1}};
    StartLogic();
    auto refuse = Adapter<void (*)(int32_t, int32_t)>("LiveFake_RefuseStart");
    int ch = 0;
    // Each case takes the next channel, so no failed session from an earlier case is involved. The
    // refusal stays in force until it is set again, hence the call with two zeros before the final
    // open, which returns to channel 0, the one that failed first.
    for (const Case& c : cases) {
        refuse(c.error, c.withoutError);
        EXPECT_EQ(Open(kDev, ch, 1, WND_LIVE, 0x20 + ch), c.expected) << c.error;
        EXPECT_EQ(OpenPorts(), 0) << "the player stream is closed again";
        EXPECT_EQ(Info(kDev, ch).Playing, 0);
        ++ch;
    }
    refuse(0, 0);
    EXPECT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x20), 0) << "a session whose open failed opens again";
}

TEST_F(LiveModuleTest, AllLivePortsTakenGivesMinusOne)
{
    // A far longer interval than the 20 of the traffic tests keeps the fake quiet while this many
    // streams run at once; the test is about ports, not data.
    Adapter<void (*)(int32_t)>("LiveFake_SetInterval")(200000);
    StartLogic();
    for (int ch = 0; ch < CDecodeChannelPool::LIVE_PORTS; ++ch)
        ASSERT_EQ(Open(kDev, ch, 1, WND_LIVE, 0x1000 + ch), 0) << ch;
    // Channels 0 to 63 hold the 64 live ports, so channel 64 is the first without one. The start
    // count staying at 64 shows that the port is taken before the adapter is called.
    EXPECT_EQ(Open(kDev, 64, 1, WND_LIVE, 0x2000), -1);
    EXPECT_EQ(Adapter<int32_t (*)()>("LiveFake_StartCalls")(), 64) << "no port: the adapter is not asked";
    // Closing channel 5 frees exactly one port, and the open that was refused a moment ago then
    // succeeds.
    EXPECT_EQ(Close(kDev, 5, WND_LIVE, 0x1000 + 5), 0);
    EXPECT_EQ(Open(kDev, 64, 1, WND_LIVE, 0x2000), 0) << "a closed channel's port is free again";
}

TEST_F(LiveModuleTest, SecondWindowOfAPlayingChannelIsDecidedByItsKind)
{
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x31), 0);
    // The rows run in order against one session and build on each other: a kind that joined in an
    // earlier row is what makes the later row with the same stream and kind fail. Moving a row
    // changes the expected results.
    struct Case {
        int32_t stream;
        int32_t kind;
        int32_t expected;
    } cases[] = {
        {1, WND_LIVE, -14},                                  // a second live window of the stream
        {1, WND_TOUR, 0},   {1, WND_EMAP, 0},                // windows of other kinds join it
        {1, WND_TOUR, -14}, {1, WND_EMAP, -14},              // and are refused a second time
        {1, WND_ALARM, 0},  {1, WND_ALARM, -14},             // an alarm window, once
        {2, WND_TOUR, 0},   {2, WND_TOUR, 0},                // tour windows may repeat on the other stream
        {2, WND_LIVE, -14}, {2, WND_EMAP, -14},
    };
    // Each open uses a new widget, so a refusal with -14 is due to the stream and kind and not to
    // a window that is already known.
    uint32_t widget = 0x40;
    for (const Case& c : cases)
        EXPECT_EQ(Open(kDev, 0, c.stream, c.kind, widget++), c.expected) << c.stream << " " << c.kind;
    // The mask has one bit for each kind shown: 1 for live, 2 for alarm, and 4 and 16 for the tour
    // and map windows, 23 together. Repeated tour windows set the same bit again, so the mask
    // cannot tell how many windows there are.
    EXPECT_EQ(Info(kDev, 0).WindowMask, 1 | 2 | 4 | 16);
    EXPECT_EQ(Info(kDev, 0).Stream, 1) << "the picture keeps the stream that plays";
    EXPECT_EQ(Adapter<int32_t (*)()>("LiveFake_StartCalls")(), 1) << "one device stream for every window";
}

TEST_F(LiveModuleTest, ClosingAWindowClearsExactlyTheBitOfItsKind)
{
    StartLogic();
    // A configuration preview takes the channel over instead (its own test below).
    for (int32_t kind : {WND_LIVE, WND_TOUR, WND_EMAP}) {
        // The alarm window is opened first in each round and closed last, so the stream outlives
        // the window under test. The round ends without a session, which lets the next one start
        // from an empty channel.
        SCOPED_TRACE(kind);
        ASSERT_EQ(Open(kDev, 0, 1, WND_ALARM, 0x51), 0);
        // The other stream passes the first check; the kind's bit decides.
        ASSERT_EQ(Open(kDev, 0, 2, kind, 0x52), 0);
        // A kind's bit is 1 shifted left by the kind less one. For the live window that is 1, so
        // the mask is 3 while both are open and 2 once it has closed.
        EXPECT_EQ(Info(kDev, 0).WindowMask, 2 | (1 << (kind - 1)));
        EXPECT_EQ(Close(kDev, 0, kind, 0x52), 0);
        EXPECT_EQ(Info(kDev, 0).WindowMask, 2);
        EXPECT_EQ(ActiveStreams(0), 1) << "the alarm window still shows the stream";
        EXPECT_EQ(Close(kDev, 0, WND_ALARM, 0x51), 0);
        EXPECT_EQ(ActiveStreams(0), 0);
        EXPECT_EQ(Info(kDev, 0).Playing, 0);
        EXPECT_EQ(Info(kDev, 0).WindowMask, 0);
    }
    EXPECT_EQ(Close(kDev, 0, WND_LIVE, 0x51), -1) << "no session left";
}

// Windows of one channel closed one after another. The first window opens the stream (the player
// draws there), a tour and an alarm window join it; the player draws into one native window only.
struct WindowCloseCase {
    const char* name;
    std::vector<int32_t> kinds;     // windows opened, widget 0x701 + index, native id widget + 0x100000
    std::vector<int> closed;        // indexes into the opened windows; -1 a window never opened
    int left;                       // windows still fed (0: the stream is stopped and the port free)
    int drawn;                      // index of the window the picture is in while the stream runs
};

class LiveWindowClose : public LiveModuleTest, public ::testing::WithParamInterface<WindowCloseCase> {
};

// Opens the windows of the case, closes the listed ones and compares what is left. The port number
// is noted before the closes, because the session that knows it may be gone afterwards.
TEST_P(LiveWindowClose, TheStreamFollowsTheWindowsLeft)
{
    const WindowCloseCase& c = GetParam();
    StartLogic();
    // Index -1 gives widget 0x7ff, outside the range that starts at 0x701, so it names a window
    // the session never had.
    auto widgetOf = [](int i) { return i < 0 ? 0x7ffu : 0x701u + static_cast<uint32_t>(i); };
    // The first window starts stream 1 and the others ask for stream 2. They join the running
    // stream all the same, so there is still one device stream to follow.
    for (size_t i = 0; i < c.kinds.size(); ++i)
        ASSERT_EQ(Open(kDev, 0, i == 0 ? 1 : 2, c.kinds[i], widgetOf(static_cast<int>(i))), 0) << i;
    const QByteArray key = CRealPlayMdl::MakeKey(kDev, 0);
    CRealPlaySession* s = Live()->FindSession(key);
    ASSERT_NE(s, nullptr);
    const int port = s->DecodePort();
    ASSERT_GE(port, 0);
    auto window = Player<uint32_t (*)(int32_t)>("LiveFakePlayer_Window");
    ASSERT_EQ(window(port), widgetOf(0) + 0x100000);

    // A close of a window that was never opened also answers 0. What matters is that it takes
    // nothing away: the NeverHeld cases still expect all their windows and an unmoved picture.
    for (int i : c.closed)
        EXPECT_EQ(Close(kDev, 0, i < 0 ? WND_LIVE : c.kinds[static_cast<size_t>(i)], widgetOf(i)), 0) << i;

    if (c.left > 0) {
        EXPECT_EQ(ActiveStreams(0), 1) << "other windows still show the stream";
        // The session must be the same object as before, not one made anew. s is used only in this
        // branch, since the other one expects the session to be deleted.
        ASSERT_EQ(Live()->FindSession(key), s);
        EXPECT_EQ(s->GetWindowCount(), c.left);
        EXPECT_EQ(window(port), widgetOf(c.drawn) + 0x100000) << "the picture is in a window still open";
        EXPECT_EQ(Info(kDev, 0).Playing, 1);
        EXPECT_TRUE(WaitUntil([&] { return Blocks(port) > 3; })) << "the stream still feeds its port";
    } else {
        EXPECT_EQ(ActiveStreams(0), 0) << "the device stream is stopped";
        EXPECT_EQ(OpenPorts(), 0);
        // With no other channel open, the pool's search must come back with the very port the
        // session had. A port that was closed in the player but not returned to the pool would
        // show up here as a different number.
        int free = -1;
        EXPECT_EQ(m_pool->FindFreePort(&free), 0);
        EXPECT_EQ(free, port) << "the decode port is free again";
        EXPECT_EQ(Live()->SessionCount(), 0);
        EXPECT_EQ(Info(kDev, 0).Playing, 0);
        EXPECT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x7a1), 0) << "the channel opens afresh";
        // The second start call proves that the new open asked the device again and did not join
        // something left from the closed session.
        EXPECT_EQ(Adapter<int32_t (*)()>("LiveFake_StartCalls")(), 2);
    }
    EXPECT_EQ(Stray(), 0);
}

// In DrawnGoesToTheNewest the widgets are 0x701, 0x702 and 0x703. Closing index 0, where the
// picture is, moves it to index 2, native id 0x100703, not to index 1. DrawnTwice then closes
// index 2 as well and the picture goes to index 1. The name of each case becomes part of the test
// name, so it must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Closes, LiveWindowClose,
    ::testing::Values(
        WindowCloseCase{"OnlyWindow", {WND_LIVE}, {0}, 0, -1},
        WindowCloseCase{"DrawnOneOfTwo", {WND_LIVE, WND_TOUR}, {0}, 1, 1},
        WindowCloseCase{"OtherOneOfTwo", {WND_LIVE, WND_TOUR}, {1}, 1, 0},
        WindowCloseCase{"BothOfTwo", {WND_LIVE, WND_TOUR}, {0, 1}, 0, -1},
        WindowCloseCase{"BothOfTwoOtherFirst", {WND_LIVE, WND_TOUR}, {1, 0}, 0, -1},
        WindowCloseCase{"DrawnGoesToTheNewest", {WND_LIVE, WND_TOUR, WND_ALARM}, {0}, 2, 2},
        WindowCloseCase{"DrawnTwice", {WND_LIVE, WND_TOUR, WND_ALARM}, {0, 2}, 1, 1},
        WindowCloseCase{"NeverHeld", {WND_LIVE}, {-1}, 1, 0},
        WindowCloseCase{"NeverHeldOfTwo", {WND_LIVE, WND_TOUR}, {-1}, 2, 0}),
    [](const ::testing::TestParamInfo<WindowCloseCase>& i) { return std::string(i.param.name); });

// After an exchange the session of a channel must know its window by the new widget as well as the
// new native id. A session that kept the old widget would not recognise the close that follows,
// and its stream would run on.
TEST_F(LiveModuleTest, ExchangedWindowsCloseTheirNewChannels)
{
    StartLogic();
    const uint32_t widgetA = 0x5a1, widgetB = 0x5b1;
    const uint32_t hwndA = widgetA + 0x100000, hwndB = widgetB + 0x100000;
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, widgetA), 0);
    ASSERT_EQ(Open(kDev, 1, 1, WND_LIVE, widgetB), 0);
    auto window = Player<uint32_t (*)(int32_t)>("LiveFakePlayer_Window");
    ASSERT_EQ(window(0), hwndA);
    ASSERT_EQ(window(1), hwndB);

    // 156 names the windows by their native ids only.
    Inner_Msg_t swap = Inner_Msg_t::Make(LogicCmd::LiveSwapWnd, MSG_REQUEST);
    // Words 16 and 20 are the two devices, 24 and 28 their channels, 32 and 36 the native windows.
    // Position matters: the first window is the one showing the first channel before the exchange.
    swap.SetWord(16, kDev);
    swap.SetWord(20, kDev);
    swap.SetWord(24, 0);
    swap.SetWord(28, 1);
    swap.SetUWord(32, hwndA);
    swap.SetUWord(36, hwndB);
    ASSERT_EQ(Request(swap), 0);
    EXPECT_EQ(window(0), hwndB) << "channel 0 now shows in window B";
    EXPECT_EQ(window(1), hwndA);

    // Window B now closes channel 0, window A channel 1: both streams end, both open again.
    EXPECT_EQ(Request(CloseMsg(kDev, 0, WND_LIVE, widgetB, hwndB, 0)), 0);
    // One stream is left after the first close, so window B ended channel 0 and nothing else.
    EXPECT_EQ(ActiveStreams(0), 1);
    EXPECT_EQ(Request(CloseMsg(kDev, 1, WND_LIVE, widgetA, hwndA, 0)), 0);
    EXPECT_EQ(ActiveStreams(0), 0);
    EXPECT_EQ(OpenPorts(), 0);
    EXPECT_EQ(Live()->SessionCount(), 0);
    EXPECT_EQ(Open(kDev, 0, 1, WND_LIVE, widgetA), 0) << "the channel is not left open";
    EXPECT_EQ(Open(kDev, 1, 1, WND_LIVE, widgetB), 0);
}

// Both windows belong to one session here, so the exchange must not drop or double an entry. Two
// closes, each with the window's own kind and widget, have to be needed to stop the stream.
TEST_F(LiveModuleTest, ExchangingTwoWindowsOfOneChannelKeepsBoth)
{
    StartLogic();
    const uint32_t widgetA = 0x5d1, widgetB = 0x5d2;
    const uint32_t hwndA = widgetA + 0x100000, hwndB = widgetB + 0x100000;
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, widgetA), 0);
    ASSERT_EQ(Open(kDev, 0, 2, WND_TOUR, widgetB), 0);
    Inner_Msg_t swap = Inner_Msg_t::Make(LogicCmd::LiveSwapWnd, MSG_REQUEST);
    swap.SetWord(16, kDev);
    swap.SetWord(20, kDev);
    swap.SetUWord(32, hwndA);
    swap.SetUWord(36, hwndB);
    ASSERT_EQ(Request(swap), 0);
    EXPECT_EQ(Request(CloseMsg(kDev, 0, WND_LIVE, widgetA, hwndA, 0)), 0);
    EXPECT_EQ(ActiveStreams(0), 1) << "the other window still shows the channel";
    EXPECT_EQ(Request(CloseMsg(kDev, 0, WND_TOUR, widgetB, hwndB, 0)), 0);
    EXPECT_EQ(ActiveStreams(0), 0);
    EXPECT_EQ(Live()->SessionCount(), 0);
}

// Other kinds of window join a running stream, while a preview ends it and starts its own. The
// mask afterwards holds the preview's bit alone, so the live window is no longer part of the
// session and closing the preview is enough to stop the stream.
TEST_F(LiveModuleTest, ConfigurationPreviewRestartsThePlayingChannelInItsOwnWindow)
{
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x5c1), 0);
    ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
    // Taken before the preview opens, because the recording is closed during that open and its
    // notify may arrive ahead of the open's result.
    const size_t from = m_ui.Size();
    const uint32_t preview = 0x5c2;
    ASSERT_EQ(Open(kDev, 0, 2, WND_CONFIG_PREVIEW, preview), 0);
    EXPECT_EQ(Adapter<int32_t (*)()>("LiveFake_StartCalls")(), 2) << "the stream opened again";
    EXPECT_EQ(Adapter<int32_t (*)()>("LiveFake_LastStream")(), 2) << "with the stream the preview asked for";
    EXPECT_EQ(ActiveStreams(0), 1);
    EXPECT_EQ(Player<uint32_t (*)(int32_t)>("LiveFakePlayer_Window")(0), preview + 0x100000)
        << "the player shows the picture in the preview's native window";
    EXPECT_EQ(Info(kDev, 0).Stream, 2);
    EXPECT_EQ(Info(kDev, 0).WindowMask, 1 << (WND_CONFIG_PREVIEW - 1));
    Inner_Msg_t rec;
    EXPECT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &rec, 5000, from)) << "the recording was closed";
    EXPECT_EQ(Close(kDev, 0, WND_CONFIG_PREVIEW, preview), 0);
    EXPECT_EQ(ActiveStreams(0), 0);
}

TEST_F(LiveModuleTest, ClosesDuringHeavyTrafficNeverFeedAClosedPort)
{
    Adapter<void (*)(int32_t)>("LiveFake_SetInterval")(20);
    StartLogic();
    for (int round = 0; round < 25; ++round) {
        // The stream alternates between 1 and 2 from round to round, so a port that has just been
        // closed is soon fed by a different stream. Twenty-five rounds of four channels give a
        // hundred closes with blocks on their way.
        for (int ch = 0; ch < 4; ++ch)
            ASSERT_EQ(Open(kDev, ch, 1 + (round & 1), WND_LIVE, 0x60 + ch), 0);
        // The short pause lets the feeders get going, so that the closes meet blocks in flight
        // rather than streams that have not sent anything yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int ch = 0; ch < 4; ++ch)
            ASSERT_EQ(Close(kDev, ch, WND_LIVE, 0x60 + ch), 0);
    }
    // Close every device's video at once while streams run.
    for (int ch = 0; ch < 6; ++ch)
        ASSERT_EQ(Open(kDev, ch, 1, WND_LIVE, 0x70 + ch), 0);
    // One request ends all six channels of the device; the channel in the message does not narrow
    // it. Repeated on the empty map, it answers -1.
    EXPECT_EQ(Request(ChannelMsg(LogicCmd::LiveCloseDevice, MSG_REQUEST, kDev, 0)), 0);
    EXPECT_EQ(ActiveStreams(0), 0);
    EXPECT_EQ(OpenPorts(), 0);
    EXPECT_EQ(Stray(), 0) << "stream data reached a port that was not open";
    EXPECT_EQ(Live()->SessionCount(), 0);
    EXPECT_EQ(Request(ChannelMsg(LogicCmd::LiveCloseDevice, MSG_REQUEST, kDev, 0)), -1) << "empty map";
}

TEST_F(LiveModuleTest, DeviceGoingOfflineClosesItsSessionsAndRecordings)
{
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0xc1), 0);
    ASSERT_EQ(Open(kDev, 1, 1, WND_LIVE, 0xc2), 0);
    ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
    const size_t from = m_ui.Size();
    // As the router passes it on when the login module reports the device lost.
    Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::LiveDeviceOffline, MSG_NOTIFY);
    n.SetWord(40, kDev);
    // The notify is posted straight to the module, and the request below goes to the same module
    // through the router after the recording's notify was seen. Its -1 therefore means that the
    // sessions were already gone, not that it closed them itself.
    Live()->PostMsg(Mdl_Msg_t::Make(n, MDL_ROUTER, MDL_REALPLAY));
    Inner_Msg_t rec;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &rec, 5000, from));
    EXPECT_EQ(rec.Word(20), 3) << "closed because the device went offline";
    // Handled after the notify: every session of the device is gone.
    EXPECT_EQ(Request(ChannelMsg(LogicCmd::LiveCloseDevice, MSG_REQUEST, kDev, 0)), -1);
    EXPECT_EQ(Live()->SessionCount(), 0);
    EXPECT_EQ(ActiveStreams(0), 0);
    EXPECT_EQ(OpenPorts(), 0);
    // Two sessions were closed but only channel 0 was recording, so exactly one notify may come.
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfRecordClosed), 1);
    // Its channels are free: the windows waiting for the device open them again, none is
    // refused as already playing.
    EXPECT_EQ(Open(kDev, 0, 1, WND_LIVE, 0xc1), 0);
    EXPECT_EQ(Open(kDev, 1, 1, WND_LIVE, 0xc2), 0);
}

TEST_F(LiveModuleTest, ShutdownWithStreamsRunningStopsThemAll)
{
    Adapter<void (*)(int32_t)>("LiveFake_SetInterval")(20);
    StartLogic();
    for (int ch = 0; ch < 8; ++ch)
        ASSERT_EQ(Open(kDev, ch, 1, WND_LIVE, 0x80 + ch), 0);
    // Nothing is closed beforehand, so the router's destruction has to stop the eight streams. The
    // libraries stay loaded, which is why the counters can still be read afterwards.
    StopLogic();
    EXPECT_EQ(ActiveStreams(0), 0);
    EXPECT_EQ(OpenPorts(), 0);
    EXPECT_EQ(Stray(), 0);
}

// ---------------------------------------------------------------------------------------------
// Stream watch, stream events, switching

TEST_F(LiveModuleTest, StalledStreamIsReportedOnceAndItsReturnOnce)
{
    // The test makes the watch's passes itself (the timed ones do not come during the test), so a
    // feeder thread that a busy machine deschedules cannot fake a stall: a pass over a flowing
    // stream comes only after new blocks.
    m_env.streamWatchMs = 3600 * 1000;
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x91), 0);
    auto sent = Adapter<int64_t (*)()>("LiveFake_BlocksSent");
    // Waits until the fake has sent at least one more block and then makes one pass. The result is
    // false if no block came in time; callers assert it, as such a pass would look like a stall.
    auto passAfterNewBlocks = [&] {
        const int64_t before = sent();
        const bool flowed = WaitUntil([&] { return sent() > before; });
        Live()->WatchStreams();
        return flowed;
    };
    // Notes of the passes so far have all reached the screen side once the answer to a later
    // request has (the router passes messages on in order).
    auto noteCounts = [&](int stalled, int back) {
        const size_t from = m_ui.Size();
        Notify(ChannelMsg(LogicCmd::LiveGetVolume, MSG_NOTIFY, kDev, 0));
        Inner_Msg_t r;
        EXPECT_TRUE(m_ui.WaitCommand(LogicCmd::NtfVolume, &r, 5000, from));
        EXPECT_EQ(m_ui.Count(LogicCmd::NtfStreamStalled), stalled);
        EXPECT_EQ(m_ui.Count(LogicCmd::NtfStreamBack), back);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(passAfterNewBlocks());
    noteCounts(0, 0);  // data flows

    Adapter<void (*)(int32_t)>("LiveFake_SetStalled")(1);  // returns once no block is under way
    // Three passes without new blocks must give a single report. Repeating it on each pass would
    // bring the count checked below to more than 1.
    for (int i = 0; i < 3; ++i)
        Live()->WatchStreams();
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfStreamStalled, &r));
    EXPECT_EQ(r.Word(40), kDev);
    EXPECT_EQ(r.Word(44), 0);
    noteCounts(1, 0);

    Adapter<void (*)(int32_t)>("LiveFake_SetStalled")(0);
    // The same holds for the return: three passes over flowing data give one notify, and the
    // stalled count stays at 1.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(passAfterNewBlocks());
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfStreamBack, &r));
    EXPECT_EQ(r.Word(40), kDev);
    EXPECT_EQ(r.Word(44), 0);
    noteCounts(1, 1);
}

TEST_F(LiveModuleTest, StreamEventsCloseTheirSessionOnTheModuleThread)
{
    StartLogic();
    // The call returns 1 for dropped codes as well as for those that close a session, so it shows
    // that the event was delivered and not what became of it.
    auto fire = Adapter<int (*)(int32_t, int32_t)>("LiveFake_FireStreamEvent");
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0xa1), 0);
    ASSERT_EQ(Open(kDev, 1, 1, WND_LIVE, 0xa2), 0);
    // Codes outside 0 to 6 and 8 are dropped.
    ASSERT_EQ(fire(HandleOf(0, 0), 7), 1);
    ASSERT_EQ(fire(HandleOf(0, 0), 9), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfSessionClosed), 0);
    EXPECT_EQ(ActiveStreams(0), 2);

    // Code 3 is reported with -1 and code 8 with -2. In both cases the notify carries the device
    // and channel, since no request is waiting for it.
    struct Case {
        int ch;
        int32_t code;
        int32_t result;
    } cases[] = {{0, 3, -1}, {1, 8, -2}};
    for (const Case& c : cases) {
        const size_t from = m_ui.Size();
        ASSERT_EQ(fire(HandleOf(c.ch, 0), c.code), 1);
        Inner_Msg_t r;
        ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfSessionClosed, &r, 5000, from));
        EXPECT_EQ(r.Word(20), c.result);
        EXPECT_EQ(r.Word(40), kDev);
        EXPECT_EQ(r.Word(44), c.ch);
        EXPECT_EQ(Info(kDev, c.ch).Playing, 0);
    }
    EXPECT_EQ(ActiveStreams(0), 0);
    // No close was sent after the event, yet the channel opens with 0: the session must not count
    // as playing any more, or this would be refused as a second window.
    EXPECT_EQ(Open(kDev, 0, 1, WND_LIVE, 0xa1), 0) << "the idle session opens again";
}

TEST_F(LiveModuleTest, SwitchStreamSwapsStreamsAndReportsAFailure)
{
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0xb1), 0);
    // The message names the window but no target stream; the session goes to the other of the two.
    // Sent twice, it leads from stream 1 to 2 and back to 1.
    Inner_Msg_t sw = ChannelMsg(LogicCmd::LiveSwitchStream, MSG_REQUEST, kDev, 0);
    sw.SetUWord(32, 0xb1);
    sw.SetUWord(36, 0xb1 + 0x100000);
    EXPECT_EQ(Request(sw), 0);
    EXPECT_EQ(Adapter<int32_t (*)()>("LiveFake_LastStream")(), 2);
    EXPECT_EQ(Info(kDev, 0).Stream, 2);
    EXPECT_EQ(Request(sw), 0);
    EXPECT_EQ(Adapter<int32_t (*)()>("LiveFake_LastStream")(), 1);
    EXPECT_EQ(ActiveStreams(0), 1);

    // A recording goes on in a new file on the new stream; the old file is reported closed.
    ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
    const int64_t t0 = m_knobs.now.load();
    // The clock moves ten seconds between the start of the recording and the switch. The two files
    // then get different time stamps, and the name in the notify shows which of them was closed.
    m_knobs.now = t0 + 10;
    size_t from = m_ui.Size();
    EXPECT_EQ(Request(sw), 0);
    Inner_Msg_t rec;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &rec, 5000, from));
    // Reason 1 is also what the timed split reports: the file is complete but recording continues
    // in a new one. A recording that ends for good through a stop request has reason 0.
    EXPECT_EQ(rec.Word(20), 1);
    EXPECT_EQ(QString::fromUtf8(rec.Text(64)), "00_Gate_1_" + livenames::TimeText(t0) + ".h264");
    EXPECT_EQ(Player<int32_t (*)(int32_t)>("LiveFakePlayer_RecordKind")(0), 0) << "recording on the new stream";

    // Refused without an error code: still a failure, the session is dropped with its recording.
    Adapter<void (*)(int32_t, int32_t)>("LiveFake_RefuseStart")(0, 1);
    from = m_ui.Size();
    // The old stream is already stopped when the new one is refused, so nothing is left to fall
    // back to. The session, its port and the second file all go, and later requests for the
    // channel answer -1.
    EXPECT_EQ(Request(sw), -1);
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &rec, 5000, from));
    EXPECT_EQ(rec.Word(20), 0);
    EXPECT_EQ(QString::fromUtf8(rec.Text(64)), "00_Gate_1_" + livenames::TimeText(t0 + 10) + ".h264");
    EXPECT_EQ(ActiveStreams(0), 0);
    EXPECT_EQ(OpenPorts(), 0);
    EXPECT_EQ(Info(kDev, 0).Playing, 0);
    EXPECT_EQ(Close(kDev, 0, WND_LIVE, 0xb1), -1) << "the session is gone";
    EXPECT_EQ(Request(sw), -1);
}

// ---------------------------------------------------------------------------------------------
// Recording and snapshots

TEST_F(LiveModuleTest, RecordFilesAreNamedByKindDeviceChannelAndTime)
{
    StartLogic();
    const QString folder = QDir::cleanPath(m_knobs.Settings().recordFolder);
    const QString stamp = livenames::TimeText(static_cast<time_t>(m_knobs.now.load()));
    // The codec changes the extension of format 0 alone, .h264 or .h265; formats 1 and 2 stay .avi
    // and .mp4. The four extensions also keep the files apart, as the clock stands still and the
    // time stamp is the same for all.
    struct Case {
        int32_t format;
        int32_t h265;
        const char* ext;
        int32_t kind;
    } cases[] = {{0, 0, ".h264", 0}, {0, 1, ".h265", 0}, {1, 1, ".avi", 1}, {2, 0, ".mp4", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        Player<void (*)(int32_t)>("LiveFakePlayer_SetH265")(c.h265);
        ASSERT_EQ(Open(kDev, 2, 1, WND_LIVE, 0xc1), 0);
        ASSERT_EQ(StartRecord(kDev, 2, c.format), 0);
        EXPECT_EQ(StartRecord(kDev, 2, c.format), -1) << "already recording";
        EXPECT_TRUE(m_store->Recording(CRealPlayMdl::MakeKey(kDev, 2)));
        EXPECT_EQ(Player<int32_t (*)(int32_t)>("LiveFakePlayer_RecordKind")(0), c.kind);
        // Waits for three more blocks after recording has begun, so the size check further down
        // does not depend on how quickly the stop follows the start.
        const int64_t blocks = Blocks(0);
        ASSERT_TRUE(WaitUntil([&] { return Blocks(0) > blocks + 2; }));
        const size_t from = m_ui.Size();
        EXPECT_EQ(Request(ChannelMsg(LogicCmd::LiveStopRecord, MSG_REQUEST, kDev, 2)), 0);
        Inner_Msg_t r;
        ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &r, 5000, from));
        const QString name = QString::fromUtf8(r.Text(64));
        // Channels are counted from 0 in messages and from 1 in file names, so channel 2 appears
        // as 3.
        EXPECT_EQ(name, "00_Gate_3_" + stamp + c.ext);
        EXPECT_EQ(QString::fromUtf8(r.Text(320)), folder);
        EXPECT_EQ(r.Word(20), 0);
        EXPECT_EQ(r.UWord(44), static_cast<uint32_t>(m_knobs.now.load()));
        EXPECT_TRUE(QFileInfo(folder + "/" + name).size() > 0) << "the stream was written";
        EXPECT_EQ(Request(ChannelMsg(LogicCmd::LiveStopRecord, MSG_REQUEST, kDev, 2)), -1) << "not recording";
        ASSERT_EQ(Close(kDev, 2, WND_LIVE, 0xc1), 0);
    }
    EXPECT_EQ(StartRecord(kDev, 2, 0), -1) << "no session";
}

TEST_F(LiveModuleTest, RecordingIsSplitByThePackIntervalOfTheInjectedClock)
{
    m_env.recordWatchMs = 20;
    {
        std::lock_guard<std::mutex> lock(m_knobs.lock);
        m_knobs.settings.packIntervalMinutes = 0;  // 30 minutes
    }
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0xd1), 0);
    const int64_t t0 = m_knobs.now.load();
    ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
    // An interval of 0 counts as 30 minutes, 1800 seconds. This is second 1799, and about five
    // watch passes at 20 ms must leave the file alone; one second later the split is due.
    m_knobs.now = t0 + 29 * 60 + 59;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfRecordClosed), 0);
    m_knobs.now = t0 + 30 * 60;
    Inner_Msg_t split;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &split));
    EXPECT_EQ(split.Word(20), 1);
    EXPECT_EQ(QString::fromUtf8(split.Text(64)), "00_Gate_1_" + livenames::TimeText(t0) + ".h264");
    // Words 44 and 48 are the start and end of the closed file. The new file starts at the second
    // the old one ended, so its name carries t0 plus 1800 and no time is lost between them.
    EXPECT_EQ(split.UWord(44), static_cast<uint32_t>(t0));
    EXPECT_EQ(split.UWord(48), static_cast<uint32_t>(t0 + 30 * 60));

    const size_t from = m_ui.Size();
    EXPECT_EQ(Request(ChannelMsg(LogicCmd::LiveStopRecord, MSG_REQUEST, kDev, 0)), 0);
    Inner_Msg_t stop;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &stop, 5000, from));
    EXPECT_EQ(stop.Word(20), 0);
    EXPECT_EQ(QString::fromUtf8(stop.Text(64)), "00_Gate_1_" + livenames::TimeText(t0 + 30 * 60) + ".h264")
        << "158 stops the file the split opened";
}

TEST_F(LiveModuleTest, FullRecordDriveStopsRecordingsAndAFailedQueryDoesNot)
{
    m_env.recordWatchMs = 20;
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0xe1), 0);

    // Unreadable free space: reported, recording goes on.
    m_knobs.freeMiB = -1;
    ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfRecordClosed), 0);
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfRecordDriveFull), 0);

    // 2 MiB free is not full; with overwrite on, 1 MiB reports notify 13 and keeps recording.
    m_knobs.freeMiB = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfRecordDriveFull), 0);
    {
        std::lock_guard<std::mutex> lock(m_knobs.lock);
        m_knobs.settings.overwrite = true;
    }
    m_knobs.freeMiB = 1;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordDriveFull));
    // Both notifies belong to the same condition, but with overwrite on the recording must survive
    // it. The limit lies between 2 MiB, which is accepted, and 1 MiB, which is full.
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfRecordClosed), 0);

    // Overwrite off: every recording stops with reason 2.
    {
        std::lock_guard<std::mutex> lock(m_knobs.lock);
        m_knobs.settings.overwrite = false;
    }
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &r));
    EXPECT_EQ(r.Word(20), 2);
    // The watch has already closed the recording, so a stop request finds nothing to stop and
    // answers -1.
    EXPECT_EQ(Request(ChannelMsg(LogicCmd::LiveStopRecord, MSG_REQUEST, kDev, 0)), -1);

    // A later 157 restarts recording and the watch.
    m_knobs.freeMiB = 100;
    // The drive has room again before the restart, so the recording begins normally. The drop to 0
    // afterwards can be noticed only by a watch that is running again.
    ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
    m_knobs.freeMiB = 0;
    const size_t from = m_ui.Size();
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &r, 5000, from));
    EXPECT_EQ(r.Word(20), 2);
}

// A 157 answered just as the watch ends itself on a full drive must still get a watch. All the
// module's threads share one CPU, where the watch is often preempted right after it stopped the
// recordings: each round restarts recording at once and needs the full drive seen again.
TEST_F(LiveModuleTest, RecordingStartedAsTheWatchEndsOnAFullDriveIsWatched)
{
    OneProcessor oneCpu;   // threads started from here inherit it
    ASSERT_TRUE(oneCpu.Pinned());
    m_env.recordWatchMs = 5;
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0xe5), 0);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Space is raised before the start and lowered after it, so the close awaited below
        // belongs to this round's recording. The position taken in between shuts out the notifies
        // of earlier rounds.
        m_knobs.freeMiB = 100;
        const size_t from = m_ui.Size();
        ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
        m_knobs.freeMiB = 0;
        Inner_Msg_t r;
        ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &r, 10000, from)) << "no watch saw the full drive";
        EXPECT_EQ(r.Word(20), 2);
    }
    // Stops the threads while oneCpu still exists; it goes out of scope at the end of the body,
    // before TearDown would stop them.
    StopLogic();
}

TEST_F(LiveModuleTest, SnapshotNamesAreSafeAndStayInThePictureFolder)
{
    StartLogic();
    const QString folder = QDir::cleanPath(m_knobs.Settings().pictureFolder);
    const QString stamp = livenames::TimeText(static_cast<time_t>(m_knobs.now.load()));
    // The tag selects the text in the first brackets. A device without a name is shown by its
    // address, and ../up/../../x becomes _up_._._x: no slash and no double dot is left that could
    // lead out of the folder.
    struct Case {
        int32_t dev;
        int32_t tag;
        QString name;
    } cases[] = {
        {kDev, 24, "[RealCapture][Gate_1]" + stamp + ".jpg"},
        {kDev, 5, "[Alarm.AlarmSensor][Gate_1]" + stamp + ".jpg"},
        {kDev, 22, "[Alarm.Motion][Gate_1]" + stamp + ".jpg"},
        {kDevNoName, 24, "[RealCapture][10.0.0.4_1]" + stamp + ".jpg"},
        {kDevSlash, 24, "[RealCapture][_up_._._x_1]" + stamp + ".jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_EQ(Open(c.dev, 0, 1, WND_LIVE, 0xf1), 0);
        // A picture can be taken only after data has reached the player. Each round closes its
        // channel again, so the next one finds port 0 free and this check looks at the right port.
        ASSERT_TRUE(WaitUntil([&] { return Blocks(0) > 0; }));
        Inner_Msg_t cap = ChannelMsg(LogicCmd::LiveCapture, MSG_NOTIFY, c.dev, 0);
        cap.SetWord(20, c.tag);
        const size_t from = m_ui.Size();
        Notify(cap);
        Inner_Msg_t r;
        ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfCaptureDone, &r, 5000, from));
        EXPECT_EQ(r.Word(12), 0);
        EXPECT_EQ(r.Word(20), c.tag);
        const QString path = QString::fromUtf8(r.Text(64));
        EXPECT_EQ(path.toStdString(), (folder + "/" + c.name).toStdString());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(r.UWord(44), static_cast<uint32_t>(m_knobs.now.load()));
        ASSERT_EQ(Close(c.dev, 0, WND_LIVE, 0xf1), 0);
    }
    // Five cases with five different names give five files directly in the folder; a smaller
    // number would mean that one was overwritten or written elsewhere.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);

    // A channel without session: -1, no path; a device not logged in: nothing at all.
    Inner_Msg_t cap = ChannelMsg(LogicCmd::LiveCapture, MSG_NOTIFY, kDev, 3);
    cap.SetWord(20, 24);
    size_t from = m_ui.Size();
    Notify(cap);
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfCaptureDone, &r, 5000, from));
    EXPECT_EQ(r.Word(12), -1);
    EXPECT_STREQ(r.Text(64), "");
    EXPECT_EQ(r.Word(44), 0);
    from = m_ui.Size();
    Notify(ChannelMsg(LogicCmd::LiveCapture, MSG_NOTIFY, kDevOffline, 0));
    // Silence can only be shown by waiting, here for 150 ms. This differs from the channel without
    // a session, where the screen side does get a notify with -1.
    EXPECT_FALSE(m_ui.WaitCommand(LogicCmd::NtfCaptureDone, nullptr, 150, from));
}

TEST_F(LiveModuleTest, RecordingEndsWithTheLastWindowOfItsStream)
{
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x141), 0);
    // The alarm window joins the same stream, so the recording belongs to the stream and not to
    // the window that happened to be open when it started.
    ASSERT_EQ(Open(kDev, 0, 1, WND_ALARM, 0x142), 0);
    ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
    EXPECT_EQ(Close(kDev, 0, WND_ALARM, 0x142), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfRecordClosed), 0) << "the live window still shows the stream";
    // This close does not ask for the recording to stop, yet it must end with the stream. Reason 0
    // marks it as an ordinary end, and the count of 1 excludes a second report for the same file.
    EXPECT_EQ(Close(kDev, 0, WND_LIVE, 0x141), 0);
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &r));
    EXPECT_EQ(r.Word(20), 0);
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfRecordClosed), 1);
}

TEST_F(LiveModuleTest, RecordNamesOfHostileDeviceNamesStayInTheRecordFolder)
{
    StartLogic();
    const QString folder = QDir::cleanPath(m_knobs.Settings().recordFolder);
    ASSERT_EQ(Open(kDevSlash, 0, 1, WND_LIVE, 0x101), 0);
    ASSERT_EQ(StartRecord(kDevSlash, 0, 1), 0);
    EXPECT_EQ(Close(kDevSlash, 0, WND_LIVE, 0x101, 1), 0);
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &r));
    // The exact name is left open; what counts is that it holds no path separator or double dot
    // and that the file lies directly in the record folder, as the only one there.
    const QString name = QString::fromUtf8(r.Text(64));
    EXPECT_FALSE(name.contains('/'));
    EXPECT_FALSE(name.contains(".."));
    EXPECT_TRUE(QFile::exists(folder + "/" + name));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

// A query for a channel that is not open still gets an answer, 64 for the colour values checked
// and 0 for the volume, so the screen side is not left waiting.
TEST_F(LiveModuleTest, AdjustmentsAnswerWithTheirValuesAlsoWithoutSession)
{
    StartLogic();
    Notify(ChannelMsg(LogicCmd::LiveGetColor, MSG_NOTIFY, kDev, 0));
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfColor, &r));
    EXPECT_EQ(r.Word(20), 64);
    EXPECT_EQ(r.Word(44), 64);
    Notify(ChannelMsg(LogicCmd::LiveGetVolume, MSG_NOTIFY, kDev, 0));
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfVolume, &r));
    EXPECT_EQ(r.Word(20), 0);

    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x111), 0);
    // A level of 0 is stored as 1, while 10 and 5 come back unchanged. The get is posted after the
    // set and handled in that order, so its answer already shows the new level.
    for (int32_t level : {10, 0, 5}) {
        Inner_Msg_t set = ChannelMsg(LogicCmd::LiveSetVolume, MSG_NOTIFY, kDev, 0);
        set.SetWord(20, level);
        Notify(set);
        const size_t from = m_ui.Size();
        Notify(ChannelMsg(LogicCmd::LiveGetVolume, MSG_NOTIFY, kDev, 0));
        ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfVolume, &r, 5000, from));
        EXPECT_EQ(r.Word(20), level == 0 ? 1 : level) << level;
    }
    // The four values travel in words 20 and 24 and in the context and sequence fields, and come
    // back in words 20, 24, 28 and 44. It must be sent with Notify: Request would overwrite the
    // fourth value with its own sequence number.
    Inner_Msg_t color = ChannelMsg(LogicCmd::LiveSetColor, MSG_NOTIFY, kDev, 0);
    color.SetWord(20, 10);
    color.SetWord(24, 20);
    color.context = 30;
    color.sequence = 40;
    Notify(color);
    const size_t from = m_ui.Size();
    Notify(ChannelMsg(LogicCmd::LiveGetColor, MSG_NOTIFY, kDev, 0));
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfColor, &r, 5000, from));
    EXPECT_EQ(r.Word(20), 10);
    EXPECT_EQ(r.Word(24), 20);
    EXPECT_EQ(r.Word(28), 30);
    EXPECT_EQ(r.Word(44), 40);
}

// Runs the module over the real store instead of FakeStore, to show that opens, closes and
// recordings change the play state kept there. Channel keys have the form device:channel, so
// channel 0 of device 10 is 10:0.
TEST_F(LiveModuleTest, TheConfigurationStoreHoldsDevicesAndPlayStates)
{
    QTemporaryDir org;
    // The store works on a copy in a temporary folder, so the shared test data stays as it is.
    // Copying takes over the source's permissions, hence the explicit ones below, which make the
    // copy writable even if the source is not.
    ASSERT_TRUE(QFile::copy(testpaths::QData("/store/data_nested.xml"), org.path() + "/data.xml"));
    QFile::setPermissions(org.path() + "/data.xml", QFile::ReadOwner | QFile::WriteOwner);
    CConfigStore* cs = CConfigStore::GetInstance();
    cs->SetOrganizationFolder(org.path());
    ASSERT_EQ(cs->LoadAll(), 0);
    cs->SetDeviceState(10, 2);  // "摄像机", adapter kind 0
    // Replaces the fake set in SetUp, and must happen before StartLogic installs the environment.
    m_env.store = LiveEnv::Defaults().store;
    StartLogic();

    EXPECT_EQ(Open(10, 0, 1, WND_LIVE, 0x131), 0);
    ChannelPlayInfo info;
    ASSERT_TRUE(cs->GetChannelPlayInfo("10:0", info));
    EXPECT_EQ(info.Playing, 1);
    EXPECT_EQ(info.WindowMask, 1);
    // Device 7 is known to the store but was never set to state 2, so the answer is -3; an id that
    // is not in the file gives -7.
    EXPECT_EQ(Open(7, 0, 1, WND_LIVE, 0x132), -3);
    EXPECT_EQ(Open(kMissing, 0, 1, WND_LIVE, 0x133), -7);

    ASSERT_EQ(StartRecord(10, 0, 0), 0);
    EXPECT_TRUE(cs->IsChannelRecording("10:0"));
    EXPECT_EQ(Close(10, 0, WND_LIVE, 0x131, 1), 0);
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &r));
    // The name is given as UTF-8 bytes, so the check does not depend on the source file's
    // encoding. Characters outside ASCII have to pass into the file name unchanged.
    EXPECT_EQ(QString::fromUtf8(r.Text(64)),
              QString::fromUtf8("00_\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba_1_")
                  + livenames::TimeText(static_cast<time_t>(m_knobs.now.load())) + ".h264");
    ASSERT_TRUE(cs->GetChannelPlayInfo("10:0", info));
    EXPECT_EQ(info.Playing, 0);
    // The modules use the store until they have stopped, so the router goes before the instance is
    // deleted.
    StopLogic();
    CConfigStore::DeleteInstance();
}

// ---------------------------------------------------------------------------------------------
// Instant replay

class LiveReplayTest : public LiveModuleTest {
protected:
    // The widget 0x121 must be the one the test opened the channel with, as the picture returns to
    // that window. The message is a notify, so the outcome arrives as one of NtfReplayStarted,
    // NtfReplayNoFile or NtfReplayEnded.
    void StartReplay(int32_t windowId)
    {
        Inner_Msg_t m = ChannelMsg(LogicCmd::LiveStartReplay, MSG_NOTIFY, kDev, 0);
        m.SetWord(20, 1);
        m.SetUWord(32, 0x121);
        m.SetUWord(36, 0x121 + 0x100000);
        m.SetWord(48, windowId);
        Notify(m);
    }
};

TEST_F(LiveReplayTest, ReplayAsksForTheLastMinutesSeeksAndReturnsToLive)
{
    m_env.replayProgressMs = 20;
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x121), 0);
    const int64_t now = m_knobs.now.load();
    // The recording is started so that the test can see it end: the replay takes over the
    // channel's port, and the live stream that fed the file is stopped.
    ASSERT_EQ(StartRecord(kDev, 0, 0), 0);
    StartReplay(9);
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayStarted, &r));
    EXPECT_EQ(r.Word(20), 9);
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfRecordClosed, &r)) << "the live recording ends with live";
    EXPECT_EQ(r.Word(20), 0);
    EXPECT_FALSE(m_store->Recording(CRealPlayMdl::MakeKey(kDev, 0)));
    EXPECT_EQ(m_store->Instant(CRealPlayMdl::MakeKey(kDev, 0)), 9);

    KX_Record_Query_Info q;
    Adapter<void (*)(KX_Record_Query_Info*)>("LiveFake_LastQuery")(&q);
    EXPECT_EQ(q.LoginHandle, 7);
    EXPECT_EQ(q.Channel, 0);
    // SetUp sets five replay minutes, so the span runs from 300 seconds ago to now. The query and
    // the playback must use the same two times.
    EXPECT_EQ(q.StartTime, now - 300);
    EXPECT_EQ(q.EndTime, now);
    EXPECT_EQ(q.RecordType, 0);
    EXPECT_EQ(q.MaxCount, 50);
    // The export fills in the span of the newest playback and returns how many have been started.
    // The seek below waits for that count to reach 2.
    int32_t pb[3];
    EXPECT_EQ(Adapter<int32_t (*)(int32_t*)>("LiveFake_LastPlayback")(pb), 1);
    EXPECT_EQ(pb[1], now - 300);
    EXPECT_EQ(pb[2], now);
    EXPECT_EQ(ActiveStreams(0), 0) << "live stopped";
    EXPECT_EQ(ActiveStreams(1), 1);
    EXPECT_EQ(Player<int32_t (*)(int32_t)>("LiveFakePlayer_Mode")(0), PLAYAPI_STREAM_FILE);
    EXPECT_TRUE(WaitUntil([&] { return Blocks(0) > 3; })) << "replay data reaches the port";

    // The picture's time 150 s into the span gives position 500.
    const time_t mid = static_cast<time_t>(now - 150);
    struct tm lt;
    // The player gives the picture's time as separate local date and time fields, so the test
    // splits it the same way. Of the 300 second span 150 have passed, and on the scale of 1000
    // that is position 500.
    localtime_r(&mid, &lt);
    Player<void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("LiveFakePlayer_SetFrameTime")(
        lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayPos, &r));
    EXPECT_EQ(r.Word(20), 500);
    EXPECT_EQ(r.Word(44), static_cast<int32_t>(mid));

    Inner_Msg_t pause = ChannelMsg(LogicCmd::LivePauseReplay, MSG_NOTIFY, kDev, 0);
    pause.SetWord(20, 1);
    Notify(pause);
    EXPECT_TRUE(WaitUntil([&] { return Player<int32_t (*)(int32_t)>("LiveFakePlayer_Paused")(0) == 1; }));

    Inner_Msg_t seek = ChannelMsg(LogicCmd::LiveSeekReplay, MSG_NOTIFY, kDev, 0);
    // The reverse calculation: 500 of 1000 in a 300 second span is 150 seconds after its start.
    // The seek starts a new playback from there to the unchanged end, and the old one must be
    // stopped, which leaves one replay stream.
    seek.SetWord(20, 500);
    Notify(seek);
    ASSERT_TRUE(WaitUntil([&] { return Adapter<int32_t (*)(int32_t*)>("LiveFake_LastPlayback")(pb) == 2; }));
    EXPECT_EQ(pb[1], now - 150);
    EXPECT_EQ(pb[2], now);
    EXPECT_EQ(ActiveStreams(1), 1);

    // The device reports the end of the span: live again in the same window.
    ASSERT_EQ(Adapter<int (*)()>("LiveFake_FinishPlaybacks")(), 1);
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayEnded, &r));
    EXPECT_EQ(r.Word(40), kDev);
    // The streams are polled because the notify does not promise that the change back to live is
    // already complete.
    EXPECT_TRUE(WaitUntil([&] { return ActiveStreams(0) == 1 && ActiveStreams(1) == 0; }));
    EXPECT_EQ(Player<int32_t (*)(int32_t)>("LiveFakePlayer_Mode")(0), PLAYAPI_STREAM_REALTIME);
    EXPECT_EQ(m_store->Instant(CRealPlayMdl::MakeKey(kDev, 0)), -1);
    EXPECT_EQ(Player<uint32_t (*)(int32_t)>("LiveFakePlayer_Window")(0), 0x121u + 0x100000u);

    // Again, left by the operator (179), then closed during a replay.
    StartReplay(9);
    size_t from = m_ui.Size();
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayStarted, nullptr, 5000, from));
    Notify(ChannelMsg(LogicCmd::LiveCloseReplay, MSG_NOTIFY, kDev, 0));
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayEnded, nullptr, 5000, from));
    EXPECT_TRUE(WaitUntil([&] { return ActiveStreams(0) == 1 && ActiveStreams(1) == 0; }));
    from = m_ui.Size();
    StartReplay(9);
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayStarted, nullptr, 5000, from));
    // Unlike leaving the replay, a close must not bring live back. The replay's end is still
    // reported, and neither kind of stream, nor the port, is left.
    EXPECT_EQ(Close(kDev, 0, WND_LIVE, 0x121), 0);
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayEnded, nullptr, 5000, from));
    EXPECT_EQ(ActiveStreams(0), 0);
    EXPECT_EQ(ActiveStreams(1), 0);
    EXPECT_EQ(OpenPorts(), 0);
    EXPECT_EQ(Stray(), 0);
}

TEST_F(LiveReplayTest, NoRecordsOrARefusedPlaybackLeaveLiveRunning)
{
    StartLogic();
    ASSERT_EQ(Open(kDev, 0, 1, WND_LIVE, 0x121), 0);
    // With no records found, the replay is given up before live is touched. The notify carries the
    // window id, 4 here, so the screen side knows which window asked.
    Adapter<void (*)(int32_t)>("LiveFake_SetQueryCount")(0);
    StartReplay(4);
    Inner_Msg_t r;
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayNoFile, &r));
    EXPECT_EQ(r.Word(20), 4);
    EXPECT_EQ(ActiveStreams(0), 1);

    Adapter<void (*)(int32_t)>("LiveFake_SetQueryCount")(3);
    // Now records are found but the playback itself fails. The replay then ends without a start
    // having been reported, and the live stream must be running again with its play state intact.
    Adapter<void (*)(int32_t)>("LiveFake_RefusePlayback")(1);
    StartReplay(4);
    ASSERT_TRUE(m_ui.WaitCommand(LogicCmd::NtfReplayEnded, &r)) << "the failure is reported";
    EXPECT_EQ(m_ui.Count(LogicCmd::NtfReplayStarted), 0);
    EXPECT_EQ(ActiveStreams(0), 1) << "live again";
    EXPECT_EQ(ActiveStreams(1), 0);
    EXPECT_EQ(Info(kDev, 0).Playing, 1);
}

}  // namespace

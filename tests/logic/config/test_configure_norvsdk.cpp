// The configuration and talk modules over the staged NorvSDK, Norv_PlayApiSdk (with Tessor) and
// the demo devices of devsim, driven through the router as the UI does.

#include "CfgTestSupport.h"

#include "core/PtrToken.h"
#include "logic/ConfigBlocks.h"
#include "logic/ConfigRecords.h"
#include "logic/ConfigureMdl.h"
#include "logic/DeviceSdkLib.h"
#include "logic/DevTalkMdl.h"
#include "platform/devsim/DevSim.h"
#include "platform/tessor/Tessor.h"

#include <QAudioDeviceInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include "TestPaths.h"

using namespace cfgtest;

namespace {

// Sends configuration, PTZ, search, upgrade and talk messages to a CLogicMdl and checks the
// replies, the store and the notes that the simulated devices keep. A fresh store, decode pool and
// logic are built for each test, while the loaded SDK manager is shared by all of them. A request
// is matched to its reply by sequence number; a notify has no such reply, so its effect is polled
// for. The simulator has to be loaded and its notes cleared before the logic is built, and the
// logic has to be gone before the environment it reads is reset.
const char* kNvr = "NORV00000001";

// Built on the first call and never deleted, so the SDK modules stay loaded for every later test
// and the pointer stays valid in the lambdas that return it.
CSdkManager* StagedSdk()
{
    static CSdkManager* sdk = [] {
        auto* m = new CSdkManager([] { return testpaths::QStage("/bin"); });
        // The working directory is process-wide, so it is saved and put back in case loading the
        // SDKs moves it; relative paths used later then resolve as before.
        const QString cwd = QDir::currentPath();
        m->LoadAllSdk();
        QDir::setCurrent(cwd);
        return m;
    }();
    return sdk;
}

bool HasNote(const char* device, const std::string& prefix)
{
    // rfind with position 0 can only match at the start of the note. A prefix also accepts longer
    // numbers: "ptz ch=0 cmd=1" would match a note for cmd=17, so callers pass the full command
    // number.
    for (const std::string& n : devsim::Notes(device))
        if (n.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// 16-bit PCM tone of one second at 8000 Hz.
std::vector<int16_t> ToneSamples()
{
    // 400 Hz at 8000 samples per second is a period of 20 samples, so the buffer holds 400 whole
    // periods and its end joins its start without a jump. MatchesTone relies on that when it wraps
    // around.
    std::vector<int16_t> v(8000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 400 * static_cast<double>(i) / 8000));
    return v;
}

// Writes the bare codes to a file, lets the ffmpeg program turn them into 16-bit samples and reads
// those back. A timeout or a failed run gives an empty vector, which MatchesTone rejects as too
// short.
std::vector<int16_t> DecodeWithFfmpegTool(const QString& folder, const char* format, const std::string& codes)
{
    const QString in = folder + "/talk." + format;
    const QString out = folder + "/talk.s16";
    {
        // The stream lives in its own block so that it is flushed and closed before ffmpeg opens
        // the file.
        std::ofstream f(in.toStdString(), std::ios::binary);
        f.write(codes.data(), static_cast<std::streamsize>(codes.size()));
    }
    QProcess p;
    // Bare G.711 codes carry no header, so format, rate and channel count must stand before -i,
    // where they describe the input.
    p.start("ffmpeg", {"-v", "error", "-y", "-f", format, "-ar", "8000", "-ac", "1", "-i", in, "-f", "s16le", out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    std::ifstream f(out.toStdString(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Integer division drops an odd last byte, and the copy length is taken from the sample count
    // so it cannot run past either buffer.
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

// The decoded talk is the tone from some offset on, within a G.711 step.
bool MatchesTone(const std::vector<int16_t>& decoded, const std::vector<int16_t>& tone)
{
    // 800 samples are a tenth of a second; anything shorter, an empty decode included, would match
    // too easily to prove something.
    if (decoded.size() < 800)
        return false;
    // The talk may begin at any point of the tone, so each start offset is tried. The limit of 300
    // leaves room for A-law, whose step near the peak of 8000 is 256.
    for (size_t off = 0; off < tone.size(); ++off) {
        bool ok = true;
        for (size_t i = 0; i < decoded.size() && ok; ++i)
            ok = std::abs(decoded[i] - tone[(off + i) % tone.size()]) <= 300;
        if (ok)
            return true;
    }
    return false;
}

class NorvRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        std::string err;
        ASSERT_TRUE(devsim::Load(testpaths::Stage("/bin/SDK/devsim.xml"), &err)) << err;
        devsim::SetSpeed(4);
        // Notes and payloads are kept by the simulator and not by the fixture, so what an earlier
        // test left could satisfy this one's checks.
        devsim::ClearNotes();
        devsim::ClearTalkPayloads();
        m_pool.reset(new CDecodeChannelPool(StagedSdk()));
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
        m_nvr = m_store.AddDevice("Norv NVR", 0, "192.168.8.10", 6036, "admin", "123456");
        m_ipc = m_store.AddDevice("Norv IPC", 0, "192.168.8.11", 6036, "admin", "123456");

        ConfigEnv env;
        // The environment gets a raw pointer while the fixture keeps ownership, which is why
        // TearDown resets the environment before the pool is destroyed.
        CDecodeChannelPool* p = m_pool.get();
        env.sdkManager = [] { return StagedSdk(); };
        env.decodePool = [p] { return p; };
        SetConfigEnv(env);
        LoginMdlSettings login;
        login.sdk = StagedSdk();
        login.idleSleepMs = 5;
        login.attemptSleepMs = 1;
        login.alarmIdleMs = 5;
        login.holdPassMs = 5;
        // These defaults are static and outlive the fixture. They are set before the CLogicMdl is
        // constructed, and TearDown puts plain settings back.
        CLoginDeviceMdl::SetDefaultSettings(login);
        m_logic.reset(new CLogicMdl());
        m_logic->SetUiCallback(&UiSink::Callback, &m_ui);
    }
    void TearDown() override
    {
        // The logic goes first because it works with the environment, the pool and the callback
        // into m_ui. m_ui is declared after m_logic and would otherwise be destroyed before it.
        m_logic.reset();
        ResetConfigEnv();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
        // Done here as well as in the talk test, since a failed ASSERT there returns early and
        // would leave the variable set for later tests.
        unsetenv("MIREO_CAPTURE_PCM");
    }

    // Posts a copy of the message as a request and blocks until the sink holds the reply with its
    // sequence number. A timeout gives -999, which differs from the -1 that a refused request
    // answers.
    int32_t Call(Inner_Msg_t m, Inner_Msg_t* reply = nullptr, int timeoutMs = 20000)
    {
        m.kind = MSG_REQUEST;
        // Each call takes a new number, 5001 being the first, so a late reply to an earlier
        // request is not taken for this one.
        m.sequence = ++m_seq;
        m_logic->PostUiMessage(m);
        Inner_Msg_t r;
        if (!m_ui.Reply(m.sequence, &r, timeoutMs))
            return -999;
        if (reply)
            *reply = r;
        return r.result;
    }
    // Both 0 and 1 are accepted as replies; the state in the store decides. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    void LogIn(int dev)
    {
        const int r = Call(Msg(LogicCmd::LoginDevice, dev));
        ASSERT_TRUE(r == 0 || r == 1) << r;
        ASSERT_EQ(m_store.Store()->GetDeviceState(dev), DEVSTATE_LOGGED_IN);
    }
    CConfigStore* Store() { return m_store.Store(); }

    logintest::ScratchStore m_store;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    std::unique_ptr<CLogicMdl> m_logic;
    UiSink m_ui;
    int m_nvr = 0;
    int m_ipc = 0;
    int32_t m_seq = 5000;
};

}  // namespace

TEST_F(NorvRoad, PtzPresetsToursAndMoves)
{
    LogIn(m_nvr);
    // Each pair is a byte offset in the message and the word put there: 16 holds the channel and
    // 44 the preset number, here channel 0 and preset 3.
    Inner_Msg_t add = Msg(LogicCmd::PtzAddPreset, m_nvr, {{16, 0}, {20, 4}, {24, 10}, {44, 3}});
    add.SetText(MsgOff::Text1, "Gate");
    EXPECT_EQ(Call(add), 0);
    EXPECT_TRUE(HasNote(kNvr, "ptz ch=0 cmd=17"));
    // Presets are stored under the device id and channel joined by a colon, so device 7 on channel
    // 0 would be "7:0".
    EXPECT_NE(Store()->FindPtzPreset(QByteArray::number(m_nvr) + ":0", 3), nullptr);

    // Adding, removing and clearing leave different command numbers in the notes (26, 27 and 30),
    // so no check can pass on the note of another step.
    EXPECT_EQ(Call(Msg(LogicCmd::PtzAddTourPoint, m_nvr, {{16, 0}, {20, 1}, {24, 3}, {44, 5}, {48, 2}, {52, 1}})), 0);
    EXPECT_TRUE(HasNote(kNvr, "ptz ch=0 cmd=26"));
    EXPECT_EQ(Call(Msg(LogicCmd::PtzRemoveTourPoint, m_nvr, {{16, 0}, {20, 1}, {24, 3}, {52, 1}})), 0);
    EXPECT_TRUE(HasNote(kNvr, "ptz ch=0 cmd=27"));
    EXPECT_EQ(Call(Msg(LogicCmd::PtzClearTour, m_nvr, {{16, 0}, {20, 1}})), 0);
    EXPECT_TRUE(HasNote(kNvr, "ptz ch=0 cmd=30"));
    EXPECT_EQ(Call(Msg(LogicCmd::PtzDeletePreset, m_nvr, {{16, 0}, {44, 3}})), 0);
    EXPECT_TRUE(HasNote(kNvr, "ptz ch=0 cmd=18"));
    // The preset has to vanish from the store too, not just from the device.
    EXPECT_EQ(Store()->FindPtzPreset(QByteArray::number(m_nvr) + ":0", 3), nullptr);

    // NorvSDK has no preset or tour list codes.
    EXPECT_EQ(Call(Msg(LogicCmd::PtzGetPresets, m_nvr, {{16, 0}})), -1);
    EXPECT_EQ(Call(Msg(LogicCmd::PtzGetTours, m_nvr, {{16, 0}})), -1);

    // A move, and a preset called on a device that is not logged in yet.
    EXPECT_EQ(Call(Msg(LogicCmd::PtzPanTilt, m_nvr, {{16, 1}, {20, 2}, {24, 4}})), 0);
    // No earlier step of this test used channel 1, so this note can only come from the move.
    EXPECT_TRUE(HasNote(kNvr, "ptz ch=1 cmd=2"));
    EXPECT_EQ(Call(Msg(LogicCmd::PtzCallPreset, m_ipc, {{16, 0}, {20, 11}, {24, 2}})), 0);
    // LogIn was not called for the IPC, so the preset request itself has to end with the device
    // logged in.
    EXPECT_EQ(Store()->GetDeviceState(m_ipc), DEVSTATE_LOGGED_IN);
    EXPECT_TRUE(HasNote("NORV00000002", "ptz ch=0 cmd=19"));

    // Time synchronisation (a notify).
    Inner_Msg_t sync = Msg(LogicCmd::CfgSyncTime, m_nvr);
    sync.kind = MSG_NOTIFY;
    m_logic->PostUiMessage(sync);
    EXPECT_TRUE(logintest::WaitFor([] { return HasNote(kNvr, "clock "); }, 10000));
}

TEST_F(NorvRoad, SearchChangeNetworkAndUpgrade)
{
    Inner_Msg_t search = Inner_Msg_t::Make(LogicCmd::CfgSearchDevices, MSG_NOTIFY);
    search.SetWord(MsgOff::Value, 0);
    m_logic->PostUiMessage(search);
    // The first notify announces the search and the second the end of the kind 0 worker; the store
    // is read only after that end.
    ASSERT_TRUE(logintest::WaitFor([&] { return m_ui.All(LogicCmd::NtfSearchResult, MSG_NOTIFY).size() >= 2; }, 20000));
    EXPECT_EQ(m_ui.All(LogicCmd::NtfSearchResult, MSG_NOTIFY)[1].result, 0);
    KX_SEARCH_DEVICE_INFO found;
    std::memset(&found, 0, sizeof found);
    // The record is both key and result: the address is filled in, and the lookup completes the
    // other fields.
    std::strcpy(found.IpAddr, "192.168.8.11");
    ASSERT_EQ(Store()->FindSearchResultByAddress(found), 0);
    EXPECT_EQ(found.Factory, 0);

    // The IPC moves to another address over the LAN and answers there.
    KX_CONFIG_NET_COMMON net = found.NetCommon;
    // inet_addr gives the address in network byte order. The record starts as a copy of what the
    // search found, so only address and port change.
    net.IpAddr = inet_addr("192.168.8.111");
    net.Port = 6037;
    LOGININFO login;
    std::memset(&login, 0, sizeof login);
    login.DevKind = 0;
    Inner_Msg_t over = Msg(LogicCmd::CfgSetConfigOverNet, 0);
    over.PutRecord(MsgOff::Text1, net);
    over.PutRecord(MsgOff::Text2, login);
    EXPECT_EQ(Call(over), 0);
    CDeviceSdkLib* sdk = StagedSdk()->GetDeviceSdk(0);
    KX_LOGIN_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    int32_t error = 256;
    // This login goes straight to the SDK and not through the router, so it shows that the device
    // itself answers at the new address and port.
    const int32_t handle = sdk->Zelk_LoginDevice("192.168.8.111", 6037, "admin", "123456", &info, &error, 0);
    EXPECT_NE(handle, 0);
    if (handle)
        sdk->Zelk_Logout(handle);

    // The NVR offers an upgrade from the server.
    LogIn(m_nvr);
    // The expected reply here is 1, not the 0 of most other requests; the note confirms that the
    // device received the upgrade order.
    EXPECT_EQ(Call(Msg(LogicCmd::CfgUpgrade, m_nvr)), 1);
    EXPECT_TRUE(HasNote(kNvr, "online upgrade 1.03.0001"));
}

TEST_F(NorvRoad, TalkWithAToneAsMicrophone)
{
    QTemporaryDir dir;
    const std::vector<int16_t> tone = ToneSamples();
    const QString tonePath = dir.path() + "/tone.pcm";
    {
        std::ofstream f(tonePath.toStdString(), std::ios::binary);
        f.write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    }
    // Has to be set before TalkStart, so that the tone file takes the place of a microphone.
    setenv("MIREO_CAPTURE_PCM", tonePath.toUtf8().constData(), 1);
    LogIn(m_nvr);
    // The function is looked up by name and cast, so the compiler cannot check that this signature
    // agrees with the library's.
    auto tessorStats = reinterpret_cast<int32_t (*)(int32_t, TessorStats*)>(
        sdkmodule::ResolveExport(sdkmodule::Load(testpaths::Path("CFG_TESSOR_LIB").c_str()), "Tessor_GetStats"));
    ASSERT_NE(tessorStats, nullptr);

    struct Case {
        int mode;
        int code;
        const char* format;
    };
    for (const Case& c : std::vector<Case>{{2, 14, "alaw"}, {4, 10, "mulaw"}}) {
        SCOPED_TRACE(c.mode);
        // Without this the second case would also decode the first one's codes, which are in the
        // other G.711 law.
        devsim::ClearTalkPayloads();
        ASSERT_EQ(Call(Msg(LogicCmd::TalkStart, m_nvr, {{16, c.mode}})), CDevTalkMdl::TALK_OK);
        TessorStats stats{};
        // Waits for both directions: sound from the device played on port 99, and ten payloads
        // sent. At 160 codes a block, ten make 1600 samples, twice what MatchesTone asks for.
        EXPECT_TRUE(logintest::WaitFor(
            [&] { return tessorStats(99, &stats) && stats.audioBlocks >= 3 && devsim::TalkPayloads(kNvr).size() >= 10; },
            20000));
        EXPECT_EQ(Call(Msg(LogicCmd::TalkStop, m_nvr)), 0);
        // Collected after the stop, in the order sent. G.711 codes each sample on its own, so
        // payloads can simply be joined.
        std::string codes;
        for (const devsim::TalkPayload& p : devsim::TalkPayloads(kNvr)) {
            EXPECT_EQ(p.code, c.code);
            codes += p.payload;
        }
        EXPECT_TRUE(MatchesTone(DecodeWithFfmpegTool(dir.path(), c.format, codes), tone));
    }

    // Without a capture source and without an input device nothing starts and nothing stays open.
    unsetenv("MIREO_CAPTURE_PCM");
    // With a real input device the start could succeed, so the remaining checks only apply to
    // machines without one.
    if (!QAudioDeviceInfo::defaultInputDevice().isNull())
        return;
    EXPECT_EQ(Call(Msg(LogicCmd::TalkStart, m_nvr, {{16, 4}})), CDevTalkMdl::TALK_START_FAILED);
    // The payloads of the last case are still listed, so the count is compared with itself and not
    // with zero.
    const size_t talks = devsim::TalkPayloads(kNvr).size();
    EXPECT_EQ(Call(Msg(LogicCmd::TalkStart, m_nvr, {{16, 2}})), CDevTalkMdl::TALK_START_FAILED);
    EXPECT_EQ(devsim::TalkPayloads(kNvr).size(), talks);
}

TEST_F(NorvRoad, ChannelNamesBindingAndNetworkThroughTheDeviceConfiguration)
{
    LogIn(m_nvr);
    // 264: the NVR's channel names reach the store.
    EXPECT_EQ(Call(Msg(LogicCmd::CfgGetChannelName, m_nvr)), 0);
    EXPECT_EQ(Store()->GetChannelName(m_nvr, 0), QStringLiteral("Gate"));

    // The recorder's channel 1 gets one stream slot (267 reads it, 268 writes it back) ...
    std::vector<uint8_t> block(cmd49::BlockSize, 0);
    // A message word has 32 bits and cannot carry a 64-bit pointer, so the buffer is registered
    // and its token sent instead. The buffer must keep its address until the token is released.
    const uint32_t token = PtrToken::Register(block.data());
    EXPECT_EQ(Call(Msg(LogicCmd::CfgGetCmd49, m_nvr, {{32, int32_t(token)}, {44, 1}})), 1);
    const int32_t one = 1;
    // Only this word of the entry just read is changed, so the write-back returns the rest of the
    // block as the device gave it.
    std::memcpy(block.data() + cmd49::EntryOffset(1) + 52, &one, 4);
    EXPECT_EQ(Call(Msg(LogicCmd::CfgSetCmd49, m_nvr, {{32, int32_t(token)}, {44, 1}})), 1);
    // ... 269 binds the stored IPC onto it, and 267 reads the entry back.
    EXPECT_EQ(Call(Msg(LogicCmd::CfgSetDigitalChannel, m_nvr, {{44, 1}, {48, m_ipc}, {52, 0}})), 1);
    // Zeroed in place, which keeps the token valid and ensures that the values checked below come
    // from the second read.
    std::fill(block.begin(), block.end(), 0);
    EXPECT_EQ(Call(Msg(LogicCmd::CfgGetCmd49, m_nvr, {{32, int32_t(token)}, {44, 1}})), 1);
    PtrToken::Release(token);
    const uint8_t* e = block.data() + cmd49::EntryOffset(1);
    int32_t port = 0;
    // Copied bytewise because the entry lies in a byte buffer that promises no alignment for an
    // int.
    std::memcpy(&port, e + cmd49::Port, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + cmd49::Address), "192.168.8.11");
    EXPECT_EQ(port, 6036);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + cmd49::UserName), "admin");

    // 274: the IPC's network read through 262, changed, and written by logging in at its address.
    LogIn(m_ipc);
    KX_NET_CONFIGURE net;
    std::memset(&net, 0, sizeof net);
    const uint32_t netToken = PtrToken::Register(&net);
    EXPECT_EQ(Call(Msg(LogicCmd::CfgGetConfig, m_ipc, {{20, -1}, {32, int32_t(netToken)}, {44, 41}})), 0);
    PtrToken::Release(netToken);
    // Only address and port differ from what was read; the other settings go back as they were.
    std::snprintf(net.IpAddr, sizeof net.IpAddr, "192.168.8.112");
    net.Port = 6038;
    LOGININFO login;
    std::memset(&login, 0, sizeof login);
    login.DevKind = 0;
    // The request below names device 0 and not the stored IPC, so this record has to say where the
    // device is now and how to log in.
    std::strcpy(login.Address, "192.168.8.11");
    login.Port = 6036;
    std::strcpy(login.UserName, "admin");
    std::strcpy(login.PassWord, "123456");
    Inner_Msg_t change = Msg(LogicCmd::CfgSetNetConfig, 0);
    change.PutRecord(MsgOff::Text1, net);
    change.PutRecord(MsgOff::Text2, login);
    EXPECT_EQ(Call(change), 0);
    CDeviceSdkLib* sdk = StagedSdk()->GetDeviceSdk(0);
    KX_LOGIN_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    int32_t error = 256;
    const int32_t handle = sdk->Zelk_LoginDevice("192.168.8.112", 6038, "admin", "123456", &info, &error, 0);
    EXPECT_NE(handle, 0);
    if (handle)
        sdk->Zelk_Logout(handle);
}

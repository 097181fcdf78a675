// Decode channels and their pool: which player a stream or file is opened with, the windows a
// channel feeds, the forwarding of controls, the live ports, the audio ports of talk and the
// throttled decode-password notify.

#include "SdkTestSupport.h"

#include "core/AppContext.h"
#include "logic/DecodeChannel.h"
#include "logic/DecodeChannelPool.h"
#include "logic/PlayerSdkLib.h"
#include "logic/SdkManager.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>
#include <thread>
#include "TestPaths.h"

using namespace sdktest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// A program with players of fac 0 and 3 (full) and 4 (lacking the live open), and adapters whose
// decode modes are: fac 2 -> 3, fac 3 -> -1, fac 5 -> 3.
class DecodeChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cwd = QDir::currentPath();
        m_p0 = m_prog.CopyLib(testpaths::Path("TEST_PLAYER_LIB").c_str(), "P0/libPlay0.so");
        m_p3 = m_prog.CopyLib(testpaths::Path("TEST_PLAYER_LIB").c_str(), "P3/libPlay3.so");
        m_p4 = m_prog.CopyLib(testpaths::Path("TEST_PLAYER_PART_LIB").c_str(), "P4/libPlay4.so");
        m_prog.WriteSdkInfo(SdkInfoXml(NetEntry("none/a2.so", 2, "none", "Device.Two", 3)
                                           + NetEntry("none/a3.so", 3, "none", "Device.Three", -1)
                                           + NetEntry("none/a5.so", 5, "none", "Device.Five", 3),
                                       3,
                                       PlayEntry("P0/libPlay0.so", 0, "P0") + PlayEntry("P3/libPlay3.so", 3, "P3")
                                           + PlayEntry("P4/libPlay4.so", 4, "P4"),
                                       3));
        const QString folder = m_prog.AppFolder();
        m_manager = std::make_unique<CSdkManager>([folder] { return folder; });
        m_manager->LoadAllSdk();
        m_pool = std::make_unique<CDecodeChannelPool>(m_manager.get());
        m_pool->SetNotifyPoster([this](const Inner_Msg_t& m) { m_posted.push_back(m); });
        m_pool->SetClock([this] { return m_now; });
        ASSERT_TRUE(m_pool->CreateChannels(90));
        c0().TakeLog();
        c3().TakeLog();
        c4().TakeLog();
    }
    void TearDown() override { QDir::setCurrent(m_cwd); }

    LibControl c0() const { return LibControl(m_p0); }
    LibControl c3() const { return LibControl(m_p3); }
    LibControl c4() const { return LibControl(m_p4); }
    CDecodeChannel* Ch(int i) const { return m_pool->GetChannel(i); }

    TempProgram m_prog;
    QString m_cwd, m_p0, m_p3, m_p4;
    std::unique_ptr<CSdkManager> m_manager;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    std::vector<Inner_Msg_t> m_posted;
    int64_t m_now = 1000;
};

struct OpenCase {
    int32_t deviceFac;
    int32_t playerFac;
    bool ok;
};

TEST_F(DecodeChannelTest, OpenStreamUsesThePlayerOfTheDecodeMode)
{
    const OpenCase cases[] = {
        {0, 0, true},    // no entry: the device fac itself
        {2, 3, true},    // decode mode 3
        {3, 3, true},    // mode -1: the device fac itself
        {15, 0, true},   // 15 counts as 0
        {7, 7, false},   // no player of fac 7
        {12, 12, false}, // outside the table: the fac itself, no player
        {4, 4, false},   // the player lacks PlayApi_OpenStreamEx
    };
    int index = 5;
    for (const OpenCase& c : cases) {
        CDecodeChannel* ch = Ch(index);
        EXPECT_EQ(ch->OpenStream(0, c.deviceFac, true), c.ok) << c.deviceFac;
        EXPECT_EQ(ch->PlayerFac(), c.playerFac) << c.deviceFac;
        EXPECT_EQ(ch->IsOpened(), c.ok);
        const std::vector<std::string> l0 = c0().TakeLog(), l3 = c3().TakeLog(), l4 = c4().TakeLog();
        const std::vector<std::string>& used = c.playerFac == 0 ? l0 : l3;
        if (c.ok) {
            ASSERT_EQ(used.size(), 1u);
            EXPECT_THAT(used[0], StartsWith("PlayApi_OpenStreamEx(" + std::to_string(index) + ",7680000,0,"));
            EXPECT_THAT(used[0], ::testing::EndsWith(",0," + Arg(static_cast<void*>(ch)) + ")"));
        }
        EXPECT_EQ(l0.size() + l3.size() + l4.size(), c.ok ? 1u : 0u) << c.deviceFac;
        ++index;
    }
    // Not live: the player takes the data as a file stream.
    EXPECT_TRUE(Ch(20)->OpenStream(0, 2, false));
    EXPECT_THAT(c3().TakeLog(), ElementsAre(StartsWith("PlayApi_OpenStreamEx(20,7680000,1,")));
}

TEST_F(DecodeChannelTest, OpenStreamOnAnOpenedChannelOnlyUpdatesThePlayerFac)
{
    CDecodeChannel* ch = Ch(1);
    ASSERT_TRUE(ch->OpenStream(0, 0, true));
    c0().TakeLog();
    EXPECT_TRUE(ch->OpenStream(0, 2, true));
    EXPECT_EQ(ch->PlayerFac(), 3);
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
    EXPECT_THAT(c3().TakeLog(), IsEmpty());
}

TEST_F(DecodeChannelTest, CloseStreamClosesOnlyAnOpenedStreamAndKeepsItOpenOnFailure)
{
    CDecodeChannel* ch = Ch(2);
    EXPECT_TRUE(ch->CloseStream(0));
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
    ASSERT_TRUE(ch->OpenStream(0, 0, true));
    c0().TakeLog();
    c0().SetFail("PlayApi_CloseStream");
    EXPECT_FALSE(ch->CloseStream(0));
    EXPECT_TRUE(ch->IsOpened());
    c0().SetFail("");
    EXPECT_TRUE(ch->CloseStream(0));
    EXPECT_FALSE(ch->IsOpened());
    EXPECT_THAT(c0().TakeLog(), ElementsAre("PlayApi_CloseStream(2)", "PlayApi_CloseStream(2)"));
}

struct FileCase {
    const char* name;
    QByteArray content;
    int32_t playerFac;
    bool decodeCallback;
};

TEST_F(DecodeChannelTest, OpenFileTakesThePlayerFromTheFileNameAndContent)
{
    const QByteArray raw = QByteArray("264DV") + QByteArray(1100, 'x');
    const FileCase cases[] = {
        {"3_cam_20240101.avi", "x", 3, false},  // kind 3 keeps its player for AVI
        {"7_cam.mp4", "x", 0, true},            // other kinds of MP4 and AVI play with kind 0
        {"2_cam.avi", "x", 0, true},
        {"5_cam.264", raw, 0, true},            // a raw private stream plays with fac 0
        {"5_small.264", QByteArray("264DV") + QByteArray(1000, 'x'), 3, false},  // too short to be raw
        {"2_cam.264", "x", 3, false},           // decode mode of fac 2
        {"15_cam.264", "x", 0, true},           // 15 counts as 0
        {"cam.avi", "x", 0, true},              // no number: kind 0
        {"3_cam.AVI", "x", 3, false},           // extension compared exactly: not AVI
    };
    const QString dir = m_prog.AppFolder() + QStringLiteral("/rec");
    QDir().mkpath(dir);
    for (const FileCase& c : cases) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        CDecodeChannel* ch = Ch(75);
        const QByteArray p = path.toUtf8();
        EXPECT_TRUE(ch->OpenFile(0, p.constData())) << c.name;
        EXPECT_EQ(ch->PlayerFac(), c.playerFac) << c.name;
        EXPECT_TRUE(ch->IsOpened());
        const std::vector<std::string> log = c.playerFac == 0 ? c0().TakeLog() : c3().TakeLog();
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_THAT(log[0], StartsWith("PlayApi_OpenFileEx(75," + Arg(p.constData()) + ","));
        // fac 3 and 11 play files without the decode callback.
        EXPECT_EQ(log[0].find(",null," + Arg(static_cast<void*>(ch)) + ")") == std::string::npos, c.decodeCallback)
            << log[0];
        EXPECT_TRUE(ch->CloseFile(0));
        EXPECT_FALSE(ch->IsOpened());
        c0().TakeLog();
        c3().TakeLog();
    }
    // A failed open leaves the channel closed; a kind without a player fails.
    c0().SetFail("PlayApi_OpenFileEx");
    EXPECT_FALSE(Ch(76)->OpenFile(0, (dir + "/cam.avi").toUtf8().constData()));
    EXPECT_FALSE(Ch(76)->IsOpened());
    EXPECT_FALSE(Ch(76)->OpenFile(0, (dir + "/9_x.264").toUtf8().constData()));
}

TEST_F(DecodeChannelTest, ChannelKeepsEveryWindowItFeedsByItsNativeId)
{
    CDecodeChannel* ch = Ch(8);
    EXPECT_TRUE(ch->AddWindow(101, 0x500001, 1));
    EXPECT_TRUE(ch->AddWindow(102, 0x500002, 2));
    EXPECT_TRUE(ch->AddWindow(101, 0x500001, 1));  // the same window again is one window
    EXPECT_EQ(ch->GetWindowCount(), 2);
    EXPECT_TRUE(ch->HasWindow(0x500001));
    EXPECT_FALSE(ch->HasWindow(101)) << "a widget token is no window id";
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
    // Closing one window of a shared channel leaves the other; only its native id counts.
    EXPECT_EQ(ch->RemoveWindow(101, 0x500009), 2);
    EXPECT_EQ(ch->RemoveWindow(0, 0x500001), 1);
    EXPECT_FALSE(ch->HasWindow(0x500001));
    EXPECT_TRUE(ch->HasWindow(0x500002));
    // A configuration preview moves the picture into its native window through the first player.
    EXPECT_TRUE(ch->AddWindow(0x600000, 0x500003, 4));
    EXPECT_THAT(c0().TakeLog(), ElementsAre("PlayApi_ChangeWnd(8,5242883)"));
    EXPECT_EQ(ch->GetWindowCount(), 2);
    ch->RemoveAllWindows();
    EXPECT_EQ(ch->GetWindowCount(), 0);
    EXPECT_EQ(ch->RemoveWindow(102, 0x500002), 0);
}

TEST_F(DecodeChannelTest, AMovedPictureGoesThroughThePlayerThatHoldsTheStream)
{
    // A stream of the first player: that player changes the window.
    CDecodeChannel* first = Ch(30);
    ASSERT_TRUE(first->OpenStream(0, 0, true));
    c0().TakeLog();
    EXPECT_TRUE(first->AddWindow(0, 0x500010, 4));
    EXPECT_THAT(c0().TakeLog(), ElementsAre("PlayApi_ChangeWnd(30,5242896)"));
    // A stream of another player: the first player holds nothing on that port.
    CDecodeChannel* other = Ch(31);
    ASSERT_TRUE(other->OpenStream(0, 2, true));
    c3().TakeLog();
    EXPECT_TRUE(other->AddWindow(0, 0x500011, 4));
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
    EXPECT_THAT(c3().TakeLog(), ElementsAre("PlayApi_ChangeWnd(31,5242897)"));
    // That player cannot change the window: its display starts again in the new one.
    c3().SetFail("PlayApi_ChangeWnd");
    EXPECT_TRUE(other->AddWindow(0, 0x500012, 4));
    EXPECT_THAT(c3().TakeLog(),
                ElementsAre("PlayApi_ChangeWnd(31,5242898)", "PlayApi_StopPlay(31)", "PlayApi_StartPlay(31,5242898)"));
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
    c3().SetFail("");
}

// The player draws one stream into one native window. Windows A (display started there), B and
// C show the stream; one of them, or a window the channel never held, closes.
struct DrawCase {
    const char* name;
    int32_t deviceFac;      // 0: the first player holds the stream; 2: the player of fac 3
    bool changeFails;       // the holding player cannot change the window
    uint32_t readded;       // a window added again before the close (0: none)
    uint32_t closed;
    int left;
    uint32_t drawnAfter;
    std::vector<std::string> firstLog;  // what the first player is asked, "%p" for the port
    std::vector<std::string> ownLog;    // what the player of fac 3 is asked
};

constexpr uint32_t kWndA = 0x500021, kWndB = 0x500022, kWndC = 0x500023, kWndElsewhere = 0x500029;

std::string PortCall(const std::string& call, int port)
{
    std::string out = call;
    const size_t at = out.find("%p");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(port));
    return out;
}

class DecodeChannelDraw : public DecodeChannelTest, public ::testing::WithParamInterface<DrawCase> {
};

TEST_P(DecodeChannelDraw, AClosedWindowHandsThePictureOnOnlyWhenItWasDrawnThere)
{
    const DrawCase& c = GetParam();
    CDecodeChannel* ch = Ch(40);
    ch->AddWindow(0x601, kWndA, 1);
    ASSERT_TRUE(ch->OpenStream(0, c.deviceFac, true));
    ASSERT_TRUE(ch->StartPlay(kWndA));
    ch->AddWindow(0x602, kWndB, 2);
    ch->AddWindow(0x603, kWndC, 3);
    if (c.readded)
        ch->AddWindow(0x604, c.readded, 1);
    ASSERT_EQ(ch->DrawWindow(), kWndA);
    c0().TakeLog();
    c3().TakeLog();
    if (c.changeFails)
        c3().SetFail("PlayApi_ChangeWnd");

    EXPECT_EQ(ch->RemoveWindow(0, c.closed), c.left);
    EXPECT_EQ(ch->DrawWindow(), c.drawnAfter);
    std::vector<std::string> first, own;
    for (const std::string& call : c.firstLog)
        first.push_back(PortCall(call, 40));
    for (const std::string& call : c.ownLog)
        own.push_back(PortCall(call, 40));
    EXPECT_EQ(c0().TakeLog(), first);
    EXPECT_EQ(c3().TakeLog(), own);
    c3().SetFail("");
    ch->StopPlay(0);
    ch->CloseStream(0);
    ch->RemoveAllWindows();
    EXPECT_EQ(ch->DrawWindow(), 0u);
}

const std::string kToC = "PlayApi_ChangeWnd(%p," + std::to_string(kWndC) + ")";
const std::string kToB = "PlayApi_ChangeWnd(%p," + std::to_string(kWndB) + ")";
const std::string kEndCopyB = "PlayApi_SetDisplayRegion(%p,1,null," + std::to_string(kWndB) + ",0)";
const std::string kEndCopyC = "PlayApi_SetDisplayRegion(%p,1,null," + std::to_string(kWndC) + ",0)";

INSTANTIATE_TEST_SUITE_P(
    Windows, DecodeChannelDraw,
    ::testing::Values(
        DrawCase{"DrawnGoesToTheNewest", 0, false, 0, kWndA, 2, kWndC, {kToC}, {}},
        DrawCase{"ReaddedCountsAsNewest", 0, false, kWndB, kWndA, 2, kWndB, {kToB}, {}},
        DrawCase{"OtherLeavesThePicture", 0, false, 0, kWndB, 2, kWndA, {kEndCopyB}, {}},
        DrawCase{"NewestLeavesThePicture", 0, false, 0, kWndC, 2, kWndA, {kEndCopyC}, {}},
        DrawCase{"OwnPlayerEndsTheCopy", 2, false, 0, kWndB, 2, kWndA, {}, {kEndCopyB}},
        DrawCase{"UnknownChangesNothing", 0, false, 0, kWndElsewhere, 3, kWndA, {}, {}},
        DrawCase{"OwnPlayerMovesIt", 2, false, 0, kWndA, 2, kWndC, {}, {kToC}},
        DrawCase{"OwnPlayerRestartsIt", 2, true, 0, kWndA, 2, kWndC, {},
                 {kToC, "PlayApi_StopPlay(%p)", "PlayApi_StartPlay(%p," + std::to_string(kWndC) + ")"}}),
    [](const ::testing::TestParamInfo<DrawCase>& i) { return std::string(i.param.name); });

TEST_F(DecodeChannelTest, AFurtherWindowShowsThePictureAsWell)
{
    // Before display starts there is no picture to show elsewhere.
    CDecodeChannel* ch = Ch(42);
    ch->AddWindow(0x621, kWndA, 1);
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
    ASSERT_TRUE(ch->OpenStream(0, 0, true));
    ASSERT_TRUE(ch->StartPlay(kWndA));
    c0().TakeLog();
    // An e-map and a tour window beside the live window: each shows the picture too, which
    // stays drawn in the live window.
    struct Case { uint32_t widget, hwnd; int32_t kind; std::vector<std::string> log; } cases[] = {
        {0x622, kWndB, 5, {"PlayApi_SetDisplayRegion(42,1,null," + std::to_string(kWndB) + ",1)"}},
        {0x623, kWndC, 3, {"PlayApi_SetDisplayRegion(42,1,null," + std::to_string(kWndC) + ",1)"}},
        {0x621, kWndA, 1, {}},  // the window it is drawn in, added again
        {0x624, kWndElsewhere, 4, {"PlayApi_ChangeWnd(42," + std::to_string(kWndElsewhere) + ")"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ch->AddWindow(c.widget, c.hwnd, c.kind)) << c.kind;
        EXPECT_EQ(c0().TakeLog(), c.log) << c.kind;
    }
    EXPECT_EQ(ch->DrawWindow(), kWndElsewhere) << "a configuration preview takes the picture";
    EXPECT_EQ(ch->GetWindowCount(), 4);
    // A stream of another player: that player shows the copy.
    CDecodeChannel* other = Ch(43);
    other->AddWindow(0x631, kWndA, 1);
    ASSERT_TRUE(other->OpenStream(0, 2, true));
    ASSERT_TRUE(other->StartPlay(kWndA));
    c3().TakeLog();
    EXPECT_TRUE(other->AddWindow(0x632, kWndB, 5));
    EXPECT_THAT(c3().TakeLog(), ElementsAre("PlayApi_SetDisplayRegion(43,1,null," + std::to_string(kWndB) + ",1)"));
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
    for (CDecodeChannel* c : {ch, other}) {
        c->StopPlay(0);
        c->CloseStream(0);
        c->RemoveAllWindows();
    }
}

TEST_F(DecodeChannelTest, TheLastWindowClosedLeavesNothingDrawn)
{
    CDecodeChannel* ch = Ch(41);
    ch->AddWindow(0x611, kWndA, 1);
    ASSERT_TRUE(ch->OpenStream(0, 0, true));
    ASSERT_TRUE(ch->StartPlay(kWndA));
    c0().TakeLog();
    EXPECT_EQ(ch->RemoveWindow(0x611, kWndA), 0);
    EXPECT_EQ(ch->DrawWindow(), 0u);
    EXPECT_THAT(c0().TakeLog(), IsEmpty()) << "no window to move to";
    ch->StopPlay(0);
    ch->CloseStream(0);
}

TEST_F(DecodeChannelTest, ControlsGoToTheChannelsPlayerOnItsPort)
{
    CDecodeChannel* ch = Ch(9);
    // Without an opened player fac the channel uses fac 0; fac 7 has none and everything fails.
    ASSERT_FALSE(ch->OpenStream(0, 7, true));
    EXPECT_FALSE(ch->StartPlay(0x500001));
    EXPECT_FALSE(ch->PlaySound(0));
    EXPECT_EQ(ch->GetPlayPos(0), 0.0f);
    EXPECT_EQ(ch->GetVolume(0), 0);
    int32_t b = -1, c = -1, s = -1, h = -1;
    EXPECT_FALSE(ch->GetColor(0, &b, &c, &s, &h));
    EXPECT_EQ(b, -1);

    ASSERT_TRUE(ch->OpenStream(0, 2, true));
    c3().TakeLog();
    uint8_t data[16] = {};
    EXPECT_TRUE(ch->StartPlay(0x500001));
    EXPECT_TRUE(ch->InputData(0, data, 16, 2));
    EXPECT_TRUE(ch->PlayPause(0, true));
    EXPECT_TRUE(static_cast<CDecodeSoftChannel*>(ch)->IsPaused());
    EXPECT_TRUE(ch->SetPlayPos(0, -1.0f));
    EXPECT_FLOAT_EQ(ch->GetPlayPos(0), 0.25f);
    EXPECT_TRUE(ch->SetColor(0, 1, 2, 3, 4));
    EXPECT_TRUE(ch->GetColor(0, &b, &c, &s, &h));
    EXPECT_EQ(std::vector<int32_t>({b, c, s, h}), std::vector<int32_t>({10, 20, 30, 40}));
    EXPECT_TRUE(ch->ResetBuffer(0));
    EXPECT_EQ(ch->GetVolume(0), 0x1234);
    EXPECT_TRUE(ch->StopPlay(0));
    EXPECT_FALSE(static_cast<CDecodeSoftChannel*>(ch)->IsPaused());
    EXPECT_THAT(c3().TakeLog(),
                ElementsAre("PlayApi_StartPlay(9,5242881)", Call("PlayApi_InputData", 9, data, 16, 2),
                            "PlayApi_PlayPause(9,1)", "PlayApi_SetPlayPos(9,-1.000)", "PlayApi_GetPlayPos(9)",
                            "PlayApi_SetColor(9,0,1,2,3,4)", StartsWith("PlayApi_GetColor(9,0,"),
                            "PlayApi_ResetBuffer(9,3)", "PlayApi_ResetBuffer(9,1)", "PlayApi_GetVolume(9)",
                            "PlayApi_StopPlay(9)"));
    EXPECT_THAT(c0().TakeLog(), IsEmpty());

    // ResetBuffer stops after a failing first reset.
    c3().SetFail("PlayApi_ResetBuffer");
    EXPECT_FALSE(ch->ResetBuffer(0));
    EXPECT_THAT(c3().TakeLog(), ElementsAre("PlayApi_ResetBuffer(9,3)"));
}

TEST_F(DecodeChannelTest, DisplayRegionScalesTheWidgetRectangleToThePicture)
{
    CDecodeChannel* ch = Ch(10);
    ASSERT_TRUE(ch->OpenStream(0, 2, true));  // player fac 3: its own player and the window
    c3().TakeLog();
    EXPECT_TRUE(ch->SetDisplayRegion(0x700000, 10, 20, 100, 90, true, 320, 180));
    EXPECT_THAT(c3().TakeLog(), ElementsAre(StartsWith("PlayApi_GetPictureSize(10,"),
                                            StartsWith("PlayApi_SetDisplayRegion(10,0,")));
    // Other player facs zoom on the first player, without the window.
    CDecodeChannel* other = Ch(11);
    ASSERT_TRUE(other->OpenStream(0, 0, true));
    c0().TakeLog();
    EXPECT_TRUE(other->SetDisplayRegion(0x700000, 0, 0, 160, 90, false, 320, 180));
    const std::vector<std::string> log = c0().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(log[1], ::testing::EndsWith(",0,0)"));
    // A widget without size cannot be scaled.
    EXPECT_FALSE(other->SetDisplayRegion(0x700000, 0, 0, 10, 10, true, 0, 180));
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
}

TEST_F(DecodeChannelTest, AnalysisRuleIsSplitByItsKind)
{
    uint8_t rule[PEA_RULE_SIZE] = {};
    CDecodeChannel* ch = Ch(12);
    for (int32_t kind : {0, 1, 2}) {
        std::memcpy(rule + PEA_KIND_WORD, &kind, 4);
        EXPECT_EQ(ch->SetPEARule(0, 12, rule), kind != 2);
        const std::vector<std::string> log = c0().TakeLog();
        if (kind == 2) {
            EXPECT_THAT(log, IsEmpty());
            continue;
        }
        const int off = kind == 0 ? PEA_KIND0_OFFSET : PEA_KIND1_OFFSET;
        const int size = kind == 0 ? PEA_KIND0_SIZE : PEA_KIND1_SIZE;
        EXPECT_THAT(log, ElementsAre(Call("PlayApi_SetPEARule", 12, 1, rule, 20, rule + off, size,
                                          rule + PEA_EXTRA_OFFSET, 64)));
    }
}

TEST_F(DecodeChannelTest, AnalysisLineGivesTheRecordsFirstThreeWordsAndItsExtraData)
{
    uint8_t record[ANALYSIS_RECORD_SIZE];
    for (size_t i = 0; i < sizeof record; ++i)
        record[i] = static_cast<uint8_t>(i * 7);
    const uint32_t words[3] = {0x11223344u, 740u, 0x8899aabbu};
    std::memcpy(record, words, sizeof words);
    CDecodeChannel* ch = Ch(13);
    EXPECT_TRUE(ch->SetAnalysiLine(0, 13, record));
    EXPECT_THAT(c0().TakeLog(),
                ElementsAre(Call("PlayApi_SetAnalysiLine", 13, 1, reinterpret_cast<void*>(uintptr_t(words[0])),
                                 int32_t(words[1]), reinterpret_cast<void*>(uintptr_t(words[2])), 740,
                                 record + 748, 64)));
    EXPECT_FALSE(ch->SetAnalysiLine(0, 13, nullptr));
    EXPECT_THAT(c0().TakeLog(), IsEmpty());
}

TEST_F(DecodeChannelTest, PoolHandsOutChannelsByIndex)
{
    EXPECT_EQ(Ch(-1), nullptr);
    EXPECT_EQ(Ch(90), nullptr);
    ASSERT_NE(Ch(89), nullptr);
    EXPECT_EQ(Ch(89)->Index(), 89);
    EXPECT_EQ(Ch(0)->PlayerFac(), 0);
    EXPECT_FALSE(m_pool->CreateChannels(91));
    EXPECT_EQ(m_pool->ChannelCount(), 90);

    CDecodeChannelPool fresh(m_manager.get());
    EXPECT_TRUE(fresh.CreateChannels(3));
    EXPECT_EQ(fresh.GetChannel(3), nullptr);
    // Each new channel registers the password callback with the player of fac 0 on its port.
    const std::vector<std::string> log = c0().TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_THAT(log[2], StartsWith("PlayApi_SetNeedDecodePasswordCallbackFun(2,"));
    EXPECT_THAT(log[2], ::testing::EndsWith(Arg(static_cast<void*>(&fresh)) + ")"));
}

TEST_F(DecodeChannelTest, FreePortsAreFoundLowestFirstAndBoundsChecked)
{
    int port = -7;
    ASSERT_EQ(m_pool->SetPortFlag(0, 0), 0);
    ASSERT_EQ(m_pool->SetPortFlag(1, 0), 0);
    EXPECT_EQ(m_pool->FindFreePort(&port), 0);
    EXPECT_EQ(port, 2);
    EXPECT_EQ(m_pool->FindFreePort(&port), 0);  // finding does not take it
    EXPECT_EQ(port, 2);
    for (int i = 0; i < 64; ++i)
        m_pool->SetPortFlag(i, 0);
    port = -7;
    EXPECT_EQ(m_pool->FindFreePort(&port), -1);
    EXPECT_EQ(port, -7);
    EXPECT_EQ(m_pool->TakeFreePort(&port), -1);
    EXPECT_EQ(m_pool->SetPortFlag(64, 1), -1);
    EXPECT_EQ(m_pool->SetPortFlag(-1, 1), -1);
    EXPECT_EQ(m_pool->FindFreePort(&port), -1);
    m_pool->SetPortFlag(63, 1);
    EXPECT_EQ(m_pool->FindFreePort(&port), 0);
    EXPECT_EQ(port, 63);
}

TEST_F(DecodeChannelTest, ConcurrentTakersNeverShareAPort)
{
    std::vector<std::vector<int>> taken(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t, &taken] {
            for (int round = 0; round < 200; ++round) {
                int port = -1;
                if (m_pool->TakeFreePort(&port) != 0)
                    continue;
                taken[t].push_back(port);
                if (round % 3 == 0) {  // give some back, as closing sessions do
                    taken[t].pop_back();
                    m_pool->SetPortFlag(port, 1);
                }
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<int> all;
    size_t count = 0;
    for (const auto& v : taken) {
        count += v.size();
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), count) << "a port was handed to two takers";
    EXPECT_EQ(count, 64u);
    int port = 0;
    EXPECT_EQ(m_pool->FindFreePort(&port), -1);
}

TEST_F(DecodeChannelTest, DecodePasswordNotifyIsThrottledPerChannelAndValue)
{
    auto fire = [this](int port, int value) { return c0().FireDecodePassword(port, value); };
    ASSERT_EQ(fire(4, 7), 1);  // posted through the player's own callback
    m_now += 5;
    fire(4, 7);                // same value within 10 s: dropped
    m_now += 5;
    fire(4, 7);                // 10 s: still dropped
    fire(5, 7);                // another channel: posted
    m_now += 1;
    fire(4, 7);                // 11 s: posted again
    fire(4, 8);                // another value: posted at once
    fire(4, 7);                // value changed back: posted at once
    ASSERT_EQ(m_posted.size(), 5u);
    const int expected[][2] = {{4, 7}, {5, 7}, {4, 7}, {4, 8}, {4, 7}};
    for (size_t i = 0; i < m_posted.size(); ++i) {
        EXPECT_EQ(m_posted[i].command, 15);
        EXPECT_EQ(m_posted[i].kind, MSG_NOTIFY);
        EXPECT_EQ(m_posted[i].Word(16), expected[i][0]);
        EXPECT_EQ(m_posted[i].Word(40), expected[i][1]);
        EXPECT_EQ(m_posted[i].Word(20), 0);
    }
    // A channel number from the player outside the pool is ignored.
    m_pool->NeedDecodePassword(90, 1);
    m_pool->NeedDecodePassword(-1, 1);
    EXPECT_EQ(m_posted.size(), 5u);
}

TEST_F(DecodeChannelTest, DecodePasswordNotifyReachesTheMailboxByDefault)
{
    CDecodeChannelPool pool(m_manager.get());
    Inner_Msg_t out;
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&out) == 0) {
    }
    pool.NeedDecodePassword(3, 99);
    ASSERT_EQ(CAppContext::GetInstance()->TakeFirstMailboxMsg(&out), 0);
    EXPECT_EQ(out.command, 15);
    EXPECT_EQ(out.Word(16), 3);
    EXPECT_EQ(out.Word(40), 99);
}

TEST_F(DecodeChannelTest, AudioPlayPortRunsItsStepsOnTheDecodeModePlayer)
{
    // Device fac 2 decodes with player 3; fac 0 has no decode mode and no fallback: no player.
    EXPECT_TRUE(m_pool->OpenAudioPlayPort(95, 2));
    EXPECT_THAT(c3().TakeLog(), ElementsAre("PlayApi_OpenStream(95,null,0,1024000)", "PlayApi_SetStreamOpenMode(95,0)",
                                            "PlayApi_SetDisplayBuf(95,6)", "PlayApi_StartPlay(95,0)",
                                            "PlayApi_PlaySound(95)"));
    EXPECT_FALSE(m_pool->OpenAudioPlayPort(95, 0));
    EXPECT_THAT(c0().TakeLog(), IsEmpty());

    c3().SetFail("PlayApi_PlaySound");
    EXPECT_FALSE(m_pool->OpenAudioPlayPort(95, 2));
    EXPECT_THAT(c3().TakeLog(), ElementsAre(StartsWith("PlayApi_OpenStream"), StartsWith("PlayApi_SetStreamOpenMode"),
                                            StartsWith("PlayApi_SetDisplayBuf"), StartsWith("PlayApi_StartPlay"),
                                            "PlayApi_PlaySound(95)", "PlayApi_StopPlay(95)", "PlayApi_CloseStream(95)"));
    c3().SetFail("");
    c3().SetFail("PlayApi_SetDisplayBuf");
    EXPECT_FALSE(m_pool->OpenAudioPlayPort(95, 2));
    EXPECT_THAT(c3().TakeLog(), ElementsAre(StartsWith("PlayApi_OpenStream"), StartsWith("PlayApi_SetStreamOpenMode"),
                                            "PlayApi_SetDisplayBuf(95,6)", "PlayApi_CloseStream(95)"));
    c3().SetFail("");
    c3().SetFail("PlayApi_OpenStream");
    EXPECT_FALSE(m_pool->OpenAudioPlayPort(95, 2));
    EXPECT_THAT(c3().TakeLog(), ElementsAre("PlayApi_OpenStream(95,null,0,1024000)"));
    c3().SetFail("");

    // Closing makes all three calls and succeeds only when all do.
    c3().SetFail("PlayApi_StopPlay");
    EXPECT_FALSE(m_pool->CloseAudioPlayPort(95, 2));
    EXPECT_THAT(c3().TakeLog(), ElementsAre("PlayApi_StopSound()", "PlayApi_StopPlay(95)", "PlayApi_CloseStream(95)"));
    c3().SetFail("");
    EXPECT_TRUE(m_pool->CloseAudioPlayPort(95, 5));
    uint8_t buf[4] = {};
    EXPECT_TRUE(m_pool->InputAudioData(95, 2, buf, 4, 2));
    EXPECT_FALSE(m_pool->InputAudioData(95, 0, buf, 4, 2));
}

TEST_F(DecodeChannelTest, StopAllPlayerSoundStopsEveryPlayer)
{
    EXPECT_TRUE(m_pool->StopAllPlayerSound());
    EXPECT_THAT(c0().TakeLog(), ElementsAre("PlayApi_StopSound()"));
    EXPECT_THAT(c3().TakeLog(), ElementsAre("PlayApi_StopSound()"));
    EXPECT_THAT(c4().TakeLog(), ElementsAre("PlayApi_StopSound()"));

    const QString none = m_prog.AppFolder() + QStringLiteral("/empty");
    CSdkManager empty([none] { return none; });
    empty.LoadAllSdk();
    CDecodeChannelPool pool(&empty);
    EXPECT_FALSE(pool.StopAllPlayerSound());
}

}  // namespace

// HikAdapter's PTZ over the simulated devices: the command map, the stop flag it writes back,
// tours read into the client's list and kept by the configuration store.
#include "HikTestSet.h"
#include "TestSource.h"

#include "client/store/ConfigStore.h"

using namespace hiktest;

namespace {

// Sends PTZ commands through the Zelk_ calls and compares the NET_DVR_ calls that reach the
// simulated SDK with expected lines. The checks on calls take HCNetSim_CallCount() as a mark, act,
// then read what was logged since that mark. The fixture keeps a live stream open on channel 0,
// because the adapter refuses PTZ commands for a channel without one. Tours go one step further,
// from the client's list into CConfigStore and back out as points. The last test leaves PTZ and
// covers talk and key frames on the same devices.
const ::testing::Environment* const g_hikPtzEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

// A call line without its first argument (the SDK's own handle): "Name(a,b,...)" -> "Name(b,...)".
std::string WithoutHandle(const std::string& line)
{
    // Only the text up to the first comma goes: "NET_DVR_PTZTrack(7,34)" becomes
    // "NET_DVR_PTZTrack(34)". A call with the handle as its sole argument has no comma and becomes
    // "Name()".
    auto open = line.find('(');
    auto comma = line.find(',', open);
    if (comma == std::string::npos)
        return line.substr(0, open) + "()";
    return line.substr(0, open + 1) + line.substr(comma + 1);
}

// Returns the PTZ calls logged since the mark, in call order and without handles, so that whole
// vectors can be compared. Other SDK calls logged in between do not disturb the comparison.
std::vector<std::string> PtzCalls(int from)
{
    std::vector<std::string> out;
    // The lengths 11 and 20 are those of the two prefixes and must change with them. Reading a
    // cruise has its own prefix because its name does not begin with NET_DVR_PTZ.
    for (auto& c : Calls(from))
        if (c.compare(0, 11, "NET_DVR_PTZ") == 0 || c.compare(0, 20, "NET_DVR_GetPTZCruise") == 0)
            out.push_back(WithoutHandle(c));
    return out;
}

// Adds a running stream on channel 0 to the logged-in session, which the PTZ commands of these
// tests depend on.
class HikPtzTest : public DvrSessionTest {
protected:
    void SetUp() override
    {
        DvrSessionTest::SetUp();
        int32_t err = 0;
        m_play = Zelk_StartRealPlay(m_login, 0, 0, 0, nullptr, &NoData, nullptr, &err);
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_NE(m_play, 0);
    }
    void TearDown() override
    {
        // m_play is 0 when the start failed or the test stopped the stream itself. The stop needs
        // m_login, so it comes before the base teardown.
        if (m_play)
            Zelk_StopRealPlay(m_play, m_login, 0);
        DvrSessionTest::TearDown();
    }
    int32_t m_play = 0;
};

}  // namespace

TEST_F(HikPtzTest, CommandMapSpeedsAndStopFlags)
{
    // One row is a command, its input words and stop flag, then the expected SDK calls, result and
    // flag afterwards. Speeds are halved and kept within 1 to 7: 8 gives 4, 15 gives 7, 1 gives 1
    // and 40 gives 7. Commands 40 and 41 ignore the incoming flag and write their own, 0 and 1.
    // Command 37 needs three SDK calls for one point, and its point index 0 is sent as 1.
    struct Case {
        int32_t command;
        int32_t words[5];
        uint8_t stop;
        // An empty list means the command must fail without a PTZ call, as for 10, 20, 39 and 44.
        std::vector<std::string> calls;
        bool result;
        uint8_t stopAfter;
    } cases[] = {
        {0, {0, 8, 0, 0, 0}, 0, {"NET_DVR_PTZControlWithSpeed(21,0,4)"}, true, 0},
        {1, {0, 15, 0, 0, 0}, 0, {"NET_DVR_PTZControlWithSpeed(22,0,7)"}, true, 0},
        {1, {0, 1, 0, 0, 0}, 1, {"NET_DVR_PTZControlWithSpeed(22,1,1)"}, true, 1},
        {3, {0, 40, 0, 0, 0}, 0, {"NET_DVR_PTZControlWithSpeed(24,0,7)"}, true, 0},
        {9, {0, 6, 0, 0, 0}, 0, {"NET_DVR_PTZControlWithSpeed(16,0,3)"}, true, 0},
        {35, {0, 4, 0, 0, 0}, 0, {"NET_DVR_PTZControlWithSpeed(28,0,2)"}, true, 0},
        {11, {0, 5, 0, 0, 0}, 0, {"NET_DVR_PTZPreset(39,5)"}, true, 0},
        {12, {0, 6, 0, 0, 0}, 0, {"NET_DVR_PTZPreset(8,6)"}, true, 0},
        {13, {0, 6, 0, 0, 0}, 0, {"NET_DVR_PTZPreset(9,6)"}, true, 0},
        {14, {3, 0, 0, 0, 0}, 0, {"NET_DVR_PTZCruise(37,3,0,0)"}, true, 0},
        {14, {3, 0, 0, 0, 0}, 1, {"NET_DVR_PTZCruise(38,3,0,0)"}, true, 1},
        {37, {4, 9, 15, 3, 0},
         0,
         {"NET_DVR_PTZCruise(30,4,1,9)", "NET_DVR_PTZCruise(31,4,1,15)", "NET_DVR_PTZCruise(32,4,1,3)"},
         true,
         0},
        {38, {4, 0, 0, 0, 0}, 0, {"NET_DVR_PTZCruise(33,4,1,0)"}, true, 0},
        {40, {0, 2, 0, 0, 0}, 1, {"NET_DVR_PTZControlWithSpeed(29,0,1)"}, true, 0},
        {41, {0, 2, 0, 0, 0}, 0, {"NET_DVR_PTZControlWithSpeed(29,1,1)"}, true, 1},
        {46, {0, 0, 0, 0, 0}, 0, {"NET_DVR_PTZTrack(34)"}, true, 0},
        {47, {0, 0, 0, 0, 0}, 0, {"NET_DVR_PTZTrack(35)"}, true, 0},
        {48, {0, 0, 0, 0, 0}, 0, {"NET_DVR_PTZTrack(36)"}, true, 0},
        {49, {0, 0, 0, 0, 0}, 0, {"NET_DVR_PTZControl(21,1)"}, true, 1},
        {53, {1, 2, 0, 0, 0}, 1, {"NET_DVR_PTZControlWithSpeed(3,0,1)"}, true, 0},
        {54, {0, 2, 0, 0, 0}, 0, {"NET_DVR_PTZControlWithSpeed(2,1,1)"}, true, 1},
        {10, {0, 2, 0, 0, 0}, 0, {}, false, 0},
        {20, {0, 2, 0, 0, 0}, 0, {}, false, 0},
        {39, {0, 2, 0, 0, 0}, 0, {}, false, 0},
        {44, {0, 2, 0, 0, 0}, 0, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + " stop " + std::to_string(c.stop));
        // A fresh zeroed block for each row, since the adapter writes Stop back and a leftover
        // flag would leak into the next row.
        KX_PTZ_PARAM p{};
        p.Value1 = c.words[0];
        p.Value2 = c.words[1];
        p.Value3 = c.words[2];
        p.Value4 = c.words[3];
        p.PointIndex = c.words[4];
        p.Stop = c.stop;
        int from = HCNetSim_CallCount();
        EXPECT_EQ(Zelk_SendPtzCtrl(m_login, 0, c.command, &p, nullptr, 0, 0), c.result);
        EXPECT_EQ(PtzCalls(from), c.calls);
        EXPECT_EQ(p.Stop, c.stopAfter);
    }
}

TEST_F(HikPtzTest, NeedsALiveStreamOfTheChannel)
{
    // The same valid block serves all the calls but the null one, so a refusal comes from the
    // channel or the stream and not from the parameters.
    KX_PTZ_PARAM p{};
    p.Value2 = 4;
    int from = HCNetSim_CallCount();
    EXPECT_FALSE(Zelk_SendPtzCtrl(m_login, 1, 0, &p, nullptr, 0, 0)) << "no stream on channel 1";
    EXPECT_FALSE(Zelk_SendPtzCtrl(m_login, 64, 0, &p, nullptr, 0, 0)) << "no slot beyond 63";
    EXPECT_FALSE(Zelk_SendPtzCtrl(m_login, 0, 0, nullptr, nullptr, 0, 0));
    // The refusals happen in the adapter: no PTZ call may reach the SDK.
    EXPECT_TRUE(PtzCalls(from).empty());
    ASSERT_TRUE(Zelk_StopRealPlay(m_play, m_login, 0));
    // Keeps TearDown from stopping the same stream a second time.
    m_play = 0;
    EXPECT_FALSE(Zelk_SendPtzCtrl(m_login, 0, 0, &p, nullptr, 0, 0)) << "the stopped stream's slot is cleared";
    EXPECT_TRUE(PtzCalls(from).empty());
}

TEST_F(HikPtzTest, ToursAreReadIntoTheClientsListAndChangedOnTheDevice)
{
    auto list = std::make_unique<KX_PTZ_TOUR_LIST>();
    // The fill marks memory the adapter has not written, which the loop over the blocks relies on.
    // It also covers TourCount, so that is set to 0 afterwards.
    std::memset(list.get(), 0xEE, sizeof *list);
    list->TourCount = 0;
    KX_PTZ_PARAM p{};
    EXPECT_TRUE(Zelk_SendPtzCtrl(m_login, 0, ZELK_PTZ_READ_TOURS, &p, list.get(), 0, 0));
    EXPECT_EQ(list->TourCount, 2) << "the highest tour returned";
    // Tour numbers start at 1 and the array at 0, so tour 2 lies in Tour[1]. Point indexes start
    // at 0.
    const KX_PTZ_TOUR& t = list->Tour[1];
    EXPECT_EQ(t.TourNo, 2);
    EXPECT_EQ(t.TourNoAlt, 2);
    EXPECT_EQ(t.PointCount, 2);
    EXPECT_EQ(t.Point[0].Index, 0);
    EXPECT_EQ(t.Point[0].Preset, 3);
    EXPECT_EQ(t.Point[0].Speed, 5);
    EXPECT_EQ(t.Point[0].Dwell, 10);
    EXPECT_EQ(t.Point[1].Index, 1);
    EXPECT_EQ(t.Point[1].Preset, 7);
    for (int r = 0; r < 32; ++r) {
        if (r == 1)
            continue;
        // Compares raw bytes, padding included, so even a cleared or partly written block would
        // show.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&list->Tour[r]);
        EXPECT_EQ(std::count(bytes, bytes + sizeof(KX_PTZ_TOUR), 0xEE), long(sizeof(KX_PTZ_TOUR)))
            << "block " << r << " stays untouched";
    }

    // The configuration store takes the list as the adapter wrote it.
    std::memset(list->Tour, 0, sizeof list->Tour);
    // The 0xEE blocks are zeroed before this second read, so that the store is not handed the fill
    // as tours.
    list->TourCount = 0;
    EXPECT_TRUE(Zelk_SendPtzCtrl(m_login, 0, ZELK_PTZ_READ_TOURS, &p, list.get(), 0, 0));
    CConfigStore store;
    PtzTourList stored;
    // The memcpy below crosses two separately declared types, so their sizes must agree. The
    // points read back from the store then check that the fields line up too.
    static_assert(sizeof stored == sizeof *list, "same list layout");
    std::memcpy(&stored, list.get(), sizeof stored);
    store.SetPtzTours("dev:0", stored);
    QList<PtzPoint> points;
    EXPECT_EQ(store.GetTourPoints("dev:0", 2, points), 2);
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].PresetNo, 3);
    EXPECT_EQ(points[1].PresetNo, 7);
    EXPECT_EQ(points[1].Dwell, 12);

    // Adding a point to tour 5 and removing the first of tour 2 change what the device holds.
    KX_PTZ_PARAM add{};
    // Value1 is the tour, Value2 the preset, Value3 the dwell and Value4 the speed, as the list
    // read back at the end shows.
    add.Value1 = 5;
    add.Value2 = 9;
    add.Value3 = 20;
    add.Value4 = 3;
    add.PointIndex = 0;
    EXPECT_TRUE(Zelk_SendPtzCtrl(m_login, 0, ZELK_PTZ_ADD_TOUR_POINT, &add, nullptr, 0, 0));
    KX_PTZ_PARAM del{};
    // Tour 2 held presets 3 and 7. Without its first point, preset 7 moves up to Point[0] and
    // PointCount drops to 1.
    del.Value1 = 2;
    del.PointIndex = 0;
    EXPECT_TRUE(Zelk_SendPtzCtrl(m_login, 0, ZELK_PTZ_DEL_TOUR_POINT, &del, nullptr, 0, 0));
    std::memset(list.get(), 0, sizeof *list);
    EXPECT_TRUE(Zelk_SendPtzCtrl(m_login, 0, ZELK_PTZ_READ_TOURS, &p, list.get(), 0, 0));
    // TourCount is the highest tour number and not the number of tours in use: tours 3 and 4 lie
    // below it though nothing was added to them.
    EXPECT_EQ(list->TourCount, 5);
    EXPECT_EQ(list->Tour[1].PointCount, 1);
    EXPECT_EQ(list->Tour[1].Point[0].Preset, 7);
    EXPECT_EQ(list->Tour[4].PointCount, 1);
    EXPECT_EQ(list->Tour[4].Point[0].Preset, 9);
    EXPECT_EQ(list->Tour[4].Point[0].Dwell, 20);
    EXPECT_EQ(list->Tour[4].Point[0].Speed, 3);
}

// The offset of one keeps a voice handle of 0 apart from the 0 that reports a refusal: voice
// handle 0 is handed out as 1.
TEST_F(DvrSessionTest, TalkHandlesAreTheVoiceHandlePlusOne)
{
    struct Talk {
        // Atomic, because the callback counts while the test polls the value.
        std::atomic<int> blocks{0};
        static void OnData(int32_t, uint8_t*, int32_t, uint8_t, void* user) { ++static_cast<Talk*>(user)->blocks; }
    } talk;
    int from = HCNetSim_CallCount();
    int32_t h = Zelk_StartTalk(m_login, nullptr, &Talk::OnData, &talk, 1);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(WaitFor([&] { return talk.blocks.load() > 3; }));
    uint8_t pcm[160] = {};
    EXPECT_EQ(Zelk_SendTalkData(h, pcm, sizeof pcm), 1);
    auto sends = CallsOf("NET_DVR_VoiceComSendData", from);
    ASSERT_EQ(sends.size(), 1u);
    // The first argument is kept here, since it is what proves that the adapter takes the one off
    // again before calling the SDK.
    EXPECT_EQ(sends[0], "NET_DVR_VoiceComSendData(" + std::to_string(h - 1) + ",160)");
    EXPECT_EQ(Zelk_StopTalk(h, nullptr), 1);
    // Taken once the stop has returned, so that any block delivered later changes the count within
    // the 100 ms.
    int after = talk.blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(talk.blocks.load(), after);

    // A device without talk refuses: 0.
    int32_t ipc = Login("10.1.0.2");
    ASSERT_NE(ipc, 0);
    EXPECT_EQ(Zelk_StartTalk(ipc, nullptr, &Talk::OnData, &talk, 1), 0);
    Zelk_Logout(ipc);

    // Key frames: stream 0 or 1 asks the main stream, any other the sub stream, channel unchanged.
    from = HCNetSim_CallCount();
    EXPECT_EQ(Zelk_MakeKeyFrame(m_login, 5, 1), 1);
    EXPECT_EQ(Zelk_MakeKeyFrame(m_login, 5, 2), 1);
    auto keys = Calls(from);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(WithoutHandle(keys[0]), "NET_DVR_MakeKeyFrame(5)");
    EXPECT_EQ(WithoutHandle(keys[1]), "NET_DVR_MakeKeyFrameSub(5)");
}

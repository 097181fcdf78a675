// Rules of the live view page without a screen: window counts, scale and direction codes, stream
// choice, rights, snapshot names and the byte layout of the messages the page builds.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/UserRights.h"
#include "pages/liveview/LiveViewRules.h"

using namespace liveview;

// Checks the page's plain functions against tables of fixed inputs and results, without a store, a
// bridge or any state shared between tests, so they can run in any order. The message tests go
// through ExpectWords, which builds the expected message from a list of offsets and values and
// compares word by word, so a field at the wrong offset shows up and so does a stray one. The page
// and organization tests read sent messages by these same offsets, so a change of layout has to be
// followed there as well.
TEST(LiveViewRules, WindowCountsRoundUpToTheGridsLayouts)
{
    // There is no layout of 25, so 17 and 25 both go to 36. Counts above the largest layout stop
    // at 64.
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 4}, {5, 6}, {7, 8}, {9, 9},
                                         {10, 16}, {17, 36}, {25, 36}, {36, 36}, {37, 64}, {100, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundWindowCount(c.first), c.second) << c.first;
}

TEST(LiveViewRules, ScaleListAndMenuCodesMapToTheSameScaleValues)
{
    // From the third entry on, the list position and the scale value differ by one, because value
    // 2 is left out: position 2 means scale 3.
    const int values[kScaleEntries] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < kScaleEntries; ++i) {
        EXPECT_EQ(ScaleValue(i), values[i]);
        EXPECT_EQ(ScaleOfMenuCode(MenuCodeOfScale(values[i])), values[i]);
    }
    EXPECT_EQ(ScaleValue(10), -1);
    EXPECT_EQ(ScaleValue(-1), -1);
    EXPECT_EQ(MenuCodeOfScale(2), -1) << "1:1 is not offered";
    // The code is 12 plus the scale value. 14 would be scale 2 and is refused like the codes
    // outside 12 to 22.
    const std::pair<int, int> codes[] = {{12, 0}, {13, 1}, {14, -1}, {15, 3}, {22, 10}, {23, -1}, {4, -1}};
    for (const auto& c : codes)
        EXPECT_EQ(ScaleOfMenuCode(c.first), c.second) << c.first;
    // The 2 is a list position here, whereas MenuCodeOfScale above takes a scale value.
    EXPECT_EQ(ScaleText(2), "4:3");
}

TEST(LiveViewRules, MouseDirectionsBecomePtzCodes)
{
    // The table is indexed by direction. The codes do not follow in order: directions 6 and 7 give
    // 34 and 33.
    const int expected[] = {8, 0, 1, 2, 3, 32, 34, 33, 35, 4, 5};
    for (int d = 0; d <= 10; ++d)
        EXPECT_EQ(PtzCodeOfDirection(d), expected[d]) << d;
    EXPECT_EQ(PtzCodeOfDirection(11), -1);
    EXPECT_EQ(PtzCodeOfDirection(-1), -1);
}

TEST(LiveViewRules, StreamChoiceFollowsLayoutAddressKindAndChannel)
{
    struct Case
    {
        int mode;
        bool dev;
        int bIp, fac, channel, total;
        int stream, autoSwitch;
    };
    // Stream 1 is main and 2 is sub; autoSwitch 0 keeps the stream when the layout changes. The
    // rules apply in turn: layout, address kind, adapter kind, remote-control channel, whose
    // number equals the channel total.
    const Case cases[] = {
        {0, true, 0, 0, 0, 4, 2, 1},   // grid: sub stream, follows the layout
        {1, true, 0, 0, 0, 4, 1, 1},   // one window: main
        {2, true, 0, 0, 1, 4, 1, 1},
        {3, true, 0, 0, 1, 4, 1, 1},
        {0, true, 3, 0, 0, 4, 2, 0},   // cloud id: sub, fixed
        {1, true, 8, 0, 0, 4, 2, 0},
        {0, true, 0, 4, 0, 4, 1, 0},   // adapter kind 4: main, fixed
        {0, true, 3, 4, 0, 4, 1, 0},   // later rules win
        {0, true, 3, 0, 4, 4, 1, 0},   // the remote-control channel: main, fixed
        {0, false, 3, 4, 0, 0, 2, 1},  // no record: layout only
    };
    for (const Case& c : cases) {
        const StreamChoice s = ChannelStream(c.mode, c.dev, c.bIp, c.fac, c.channel, c.total);
        EXPECT_EQ(s.stream, c.stream) << c.mode << " " << c.bIp << " " << c.fac << " " << c.channel;
        EXPECT_EQ(s.autoSwitch, c.autoSwitch) << c.mode << " " << c.bIp << " " << c.fac << " " << c.channel;
    }
    // A camera's device item: the address kind wins over the adapter kind.
    EXPECT_EQ(CameraStream(0, 3, 4).stream, 2);
    EXPECT_EQ(CameraStream(0, 0, 4).stream, 1);
    EXPECT_EQ(CameraStream(1, 0, 0).stream, 1);
    EXPECT_EQ(CameraStream(1, 0, 0).autoSwitch, 1);
}

TEST(LiveViewRules, RightsComeFromBitZeroOrTheAdministratorEntry)
{
    CUserRights r;
    r.m_ChannelRights.insert("3:0", "1");
    // 6 is binary 110, so bit 0 is clear and the right is missing although other bits are set.
    // Text that is no number grants nothing.
    r.m_ChannelRights.insert("3:1", "6");
    r.m_ChannelRights.insert("3:2", "x");
    // The largest unsigned 64-bit number: a signed conversion would overflow and lose the right.
    r.m_DeviceRights.insert("3", "18446744073709551615");
    EXPECT_TRUE(HasRight(r, "3:0", false));
    EXPECT_FALSE(HasRight(r, "3:1", false));
    EXPECT_FALSE(HasRight(r, "3:2", false));
    EXPECT_FALSE(HasRight(r, "3:3", false));
    EXPECT_TRUE(HasRight(r, "3", true));
    EXPECT_FALSE(HasRight(r, "4", true));
    r.m_DeviceRights.insert("admin", "admin");
    EXPECT_TRUE(HasRight(r, "4", true));
    EXPECT_FALSE(HasRight(r, "3:3", false)) << "the device map's entry grants no channel";
}

TEST(LiveViewRules, SnapshotNamesStayInsideTheirFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // A fixed time makes the whole file name predictable.
    const QDateTime t(QDate(2024, 1, 5), QTime(14, 30, 12));
    EXPECT_EQ(SnapshotPath(folder, "Gate", "Channel", 0, t, 0), folder + "/Gate_Channel_1-20240105_143012.jpg");
    EXPECT_EQ(SnapshotPath(folder, "Gate", "Channel", 2, t, 1), folder + "/Gate_Channel_3-20240105_143012.bmp");
    // A device name is free text, so its slashes and dots must not lead out of the folder. The
    // test checks where the file lands and leaves the replacement characters open.
    const QString odd = SnapshotPath(folder, "a/../b", "Channel", 0, t, 0);
    ASSERT_FALSE(odd.isEmpty());
    EXPECT_EQ(QFileInfo(odd).absolutePath(), QDir(folder).absolutePath()) << odd.toStdString();
    EXPECT_FALSE(QFileInfo(odd).fileName().contains('/'));
    const QString empty = SnapshotPath(folder, "", "Channel", 0, t, 0);
    EXPECT_EQ(QFileInfo(empty).absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(empty.endsWith("Channel_1-20240105_143012.jpg")) << empty.toStdString();
}

TEST(LiveViewRules, RegionDrawnRightToLeftSwitchesZoomOff)
{
    EXPECT_TRUE(ZoomOn({10, 10}, {50, 40}));
    EXPECT_FALSE(ZoomOn({50, 10}, {10, 40}));
    EXPECT_FALSE(ZoomOn({0, 0}, {0, 0}));
    EXPECT_FALSE(ZoomOn({5, 0}, {-3, 3})) << "an end left of the cell counts as 0";
    // The end counts as 0 and lies right of -5. If the start were also raised to 0, this would be
    // 0 to 0, which is off.
    EXPECT_TRUE(ZoomOn({-5, 0}, {-1, 3}));
}

namespace {

void ExpectWords(const Inner_Msg_t& m, int command, int kind, std::initializer_list<std::pair<int, int32_t>> words)
{
    EXPECT_EQ(m.command, command);
    EXPECT_EQ(m.kind, kind);
    // Starts from the same Make call, so whatever that fills in is equal on both sides and only
    // the listed words have to be given.
    Inner_Msg_t golden = Inner_Msg_t::Make(command, kind);
    for (const auto& w : words)
        golden.SetWord(w.first, w.second);
    for (int off = 16; off < MsgOff::Size - 4; off += 4)
        EXPECT_EQ(m.Word(off), golden.Word(off)) << "command " << command << " word " << off;
}

}  // namespace

TEST(LiveViewRules, MessagesCarryTheirFieldsAtTheirWords)
{
    // Token, handle, device and window id all differ, so two of them swapped would be noticed.
    ExpectWords(ReopenMsg(2, 1, 1, 0x1234, 0x4000001, 9, 1003, 1), 161, MSG_NOTIFY,
                {{16, 2}, {20, 1}, {24, 1}, {32, 0x1234}, {36, 0x4000001}, {40, 9}, {48, 1003}, {52, 1}});
    ExpectWords(ExchangeMsg(9, 11, 2, 0, 0x400, 0x500, 1003, 1004), 156, MSG_REQUEST,
                {{16, 9}, {20, 11}, {24, 2}, {28, 0}, {32, 0x400}, {36, 0x500}, {40, 1003}, {44, 1004}});
    ExpectWords(StreamSwitchMsg(3, 2005, 0x77, 0x600, 9), 159, MSG_REQUEST,
                {{16, 3}, {20, 2005}, {32, 0x77}, {36, 0x600}, {40, 9}});
    ExpectWords(RectangleMsg(1, 2, 0x77, 9, 5, 2, {3, 4}, {30, 40}), 170, MSG_NOTIFY,
                {{16, 1}, {20, 2}, {32, 0x77}, {40, 9}, {48, 5}, {56, 2}, {64, 3}, {68, 4}, {320, 30}, {324, 40}});
    // The window id 2005 stands for page 2, window 5. The two corners lie far apart in the
    // message, at 64 and 320, and the cell size follows at 576.
    ExpectWords(ZoomMsg(1, 2, true, 0x77, 0x600, 9, 2005, {3, 4}, {30, 40}, 320, 180), 171, MSG_NOTIFY,
                {{16, 1}, {20, 2}, {24, 1}, {32, 0x77}, {36, 0x600}, {40, 9}, {48, 2005}, {64, 3}, {68, 4},
                 {320, 30}, {324, 40}, {576, 320}, {580, 180}});
}

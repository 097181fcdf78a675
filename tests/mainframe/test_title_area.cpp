// Where the title areas put their pictures and which button a pointer position lights or
// presses, computed from picture sizes alone.

#include <gtest/gtest.h>

#include "mainframe/TitleArea.h"

namespace {

// Checks title-bar geometry for the main and the floating window using invented picture sizes, so
// the expected pixels can be worked out by hand. Sizes() feeds Layout(), which fixes a 1000-pixel
// main title; the tests then query that layout for rectangles, for the button lit under the
// pointer and for the button pressed. Presses go through two separate queries, one for the window
// buttons and right-hand group, one for the tab strip. Changing one size here moves the expected
// numbers in several tests.
TitlePictureSizes Sizes()
{
    TitlePictureSizes s;
    // Only add-tab and user share a width (30), so adding up the wrong picture nearly always
    // shifts an expected edge.
    s.size[PIC_ADDTAB] = {30, 28};
    s.size[PIC_TABLIST] = {20, 28};
    s.size[PIC_TITLE] = {120, 32};
    s.size[PIC_CLOSE] = {24, 20};
    s.size[PIC_MIN] = {22, 20};
    s.size[PIC_MAX] = {26, 20};
    s.size[PIC_REINSTATE] = {28, 20};
    s.size[PIC_USER] = {30, 26};
    s.size[PIC_SETTING] = {32, 26};
    s.size[PIC_CPU] = {34, 24};
    s.size[PIC_VOICE_ON] = {36, 22};
    s.size[PIC_ALARM_WARNING] = {38, 22};
    return s;
}

MainTitleLayout Layout(int M, bool list, bool maximised = false)
{
    MainTitleLayout l;
    l.pics = Sizes();
    l.W = 1000;
    l.T = 2;
    l.M = M;
    // The strip after the tabs starts at the title picture's 120 plus these 300, hence x = 420
    // throughout the tests.
    l.tbw = 300;
    l.tbh = 32;
    l.tabBarTop = 0;
    l.tabBarBottom = 31;
    l.listShown = list;
    l.maximised = maximised;
    return l;
}

// Hover and press are expected separately because their zones differ: at x = 870 the CPU meter is
// pressed but not lit.
struct ZoneCase
{
    const char* what;
    int M;
    bool list;
    bool maximised;
    QPoint at;
    int hover;
    int press;
};

// Close: 1000-24-M < x < 1000-M; max: 1000-50-M < x < 1000-24-M; min: 1000-72-M < x < 1000-50-M;
// CPU 870 < x < 904; settings 838 < x < 870; user 808 < x < 838; alarm count 770 < x < 808;
// alarm sound 734 < x < 770 (y from 7 to their heights); strip A = 420.
const ZoneCase kZones[] = {
    {"close, dark", 0, false, false, {990, 10}, TB_CLOSE, TB_CLOSE},
    {"close edge is outside, dark", 0, false, false, {976, 10}, TB_NONE, TB_NONE},
    {"close, light skin sits 10 further left", 10, false, false, {980, 10}, TB_CLOSE, TB_CLOSE},
    {"light skin: dark close position is past the button", 10, false, false, {992, 10}, TB_NONE, TB_NONE},
    {"maximise", 0, false, false, {960, 10}, TB_MAX, TB_MAX},
    {"restore while maximised", 0, false, true, {960, 10}, TB_REINSTATE, TB_REINSTATE},
    {"minimise", 0, false, false, {940, 22}, TB_MIN, TB_MIN},
    {"below the window buttons", 0, false, false, {940, 23}, TB_NONE, TB_NONE},
    {"cpu meter", 0, false, false, {880, 20}, TB_CPU, TB_CPU},
    {"cpu meter left edge: lit no, pressed yes", 0, false, false, {870, 20}, TB_NONE, TB_CPU},
    {"settings", 0, false, false, {850, 20}, TB_SETTING, TB_SETTING},
    {"user menu", 0, false, false, {820, 20}, TB_USER, TB_USER},
    {"alarm count", 0, false, false, {790, 20}, TB_ALARMNUM, TB_ALARMNUM},
    {"alarm sound", 0, false, false, {750, 20}, TB_ALARMVOICE, TB_ALARMVOICE},
    {"right group below the strip is not lit", 0, false, false, {850, 30}, TB_NONE, TB_SETTING},
    {"add tab", 0, false, false, {435, 10}, TB_ADDTAB, TB_NONE},
    {"add tab's first 10 pixels are not lit", 0, false, false, {425, 10}, TB_NONE, TB_NONE},
    {"tab list", 0, true, false, {425, 10}, TB_TABLIST, TB_NONE},
    {"add tab after the list", 0, true, false, {455, 10}, TB_ADDTAB, TB_NONE},
    {"over the tabs", 0, false, false, {200, 10}, TB_NONE, TB_NONE},
};

TEST(TitleArea, HoverAndWindowPressZones)
{
    for (const ZoneCase& c : kZones) {
        const MainTitleLayout l = Layout(c.M, c.list, c.maximised);
        EXPECT_EQ(l.HoverAt(c.at), c.hover) << c.what;
        // The add-tab and tab-list rows expect TB_NONE here, since their presses are answered by
        // PressStripAt.
        EXPECT_EQ(l.PressWindowAt(c.at), c.press) << c.what;
    }
}

TEST(TitleArea, StripPressesFollowTheLayout)
{
    // Both ends of a strip button count as pressed: without the list, add-tab takes 420 to 420 +
    // 30 = 450. With the list, the shared edge 440 goes to the list and add-tab starts at 441.
    struct Case { bool list; int x; int expect; } cases[] = {
        {false, 420, TB_ADDTAB}, {false, 450, TB_ADDTAB}, {false, 451, TB_NONE}, {false, 419, TB_NONE},
        {true, 420, TB_TABLIST}, {true, 440, TB_TABLIST}, {true, 441, TB_ADDTAB}, {true, 470, TB_ADDTAB},
        {true, 471, TB_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Layout(0, c.list).PressStripAt(QPoint(c.x, 5)), c.expect) << c.list << " x " << c.x;
    EXPECT_EQ(Layout(0, false).PressStripAt(QPoint(430, 32)), TB_NONE);  // below the tab bar
}

TEST(TitleArea, PicturesLieWhereTheirSizesPutThem)
{
    // M = 10 moves only the window buttons: close starts at 1000 - 10 - 24 = 966, while the CPU
    // meter stays at 870 as with M = 0.
    const MainTitleLayout l = Layout(10, true, false);
    EXPECT_EQ(l.TitleRect(), QRect(0, 0, 120, 32));
    EXPECT_EQ(l.TabListRect(), QRect(420, 0, 20, 32));
    EXPECT_EQ(l.AddTabRect(), QRect(440, 0, 30, 32));
    EXPECT_EQ(l.CloseRect(), QRect(966, 2, 24, 20));
    EXPECT_EQ(l.MaxRect(), QRect(940, 2, 26, 20));
    // Restore is 2 pixels wider than maximise and ends at the same x = 966, so it starts at 938
    // and overlaps the minimise picture, which ends at 940.
    EXPECT_EQ(l.ReinstateRect(), QRect(938, 2, 28, 20));
    EXPECT_EQ(l.MinRect(), QRect(918, 2, 22, 20));  // always after max.png's width
    EXPECT_EQ(l.CpuRect(), QRect(870, 7, 34, 24));
    EXPECT_EQ(l.SettingRect(), QRect(838, 7, 32, 26));
    EXPECT_EQ(l.UserRect(), QRect(808, 7, 30, 26));
    EXPECT_EQ(l.AlarmNumRect(), QRect(770, 7, 38, 22));
    EXPECT_EQ(l.AlarmVoiceRect(), QRect(734, 7, 36, 22));
}

TEST(TitleArea, AlarmCountTextAndCapacities)
{
    const std::pair<int, const char*> counts[] = {{0, "0"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
    for (const auto& c : counts)
        EXPECT_EQ(AlarmCountText(c.first), QString(c.second)) << c.first;
    const TitlePictureSizes s = Sizes();
    // 1024 - 30 - 20 - 120 - 130 - 32 - 30 - 38 - 36 = 588.
    EXPECT_EQ(MainTabCapacity(1024, s), 5);
    // The fixed parts need 436 pixels, more than the window has; the capacity stops at 0 instead
    // of going negative.
    EXPECT_EQ(MainTabCapacity(100, s), 0);
    // Floating window: W - 30 - 20 - 120 - 100.
    EXPECT_EQ(ChildTabCapacity(770, s), 5);
    // 770 - 270 leaves 500 for five tabs, and one pixel less gives four, which pins the width per
    // tab at 100.
    EXPECT_EQ(ChildTabCapacity(769, s), 4);
    EXPECT_EQ(ChildTabCapacity(10, s), 0);
}

TEST(TitleArea, FloatingWindowZones)
{
    ChildTitleLayout l;
    // Close spans 800 - 10 - 24 = 766 to 790, with maximise from 740 and minimise from 718. The
    // strip starts at 120 + 200 = 320, so x = 325 falls in add-tab's unlit first 10 pixels, or on
    // the list when it is shown.
    l.pics = Sizes();
    l.W = 800;
    l.B = 200;
    l.H = 32;
    l.top = 0;
    l.m = 10;
    struct Case { QPoint at; bool list; int expect; } cases[] = {
        {{780, 5}, false, TB_CLOSE}, {{750, 5}, false, TB_MAX}, {{730, 5}, false, TB_MIN},
        {{335, 5}, false, TB_ADDTAB}, {{325, 5}, false, TB_NONE}, {{325, 5}, true, TB_TABLIST},
        {{355, 5}, true, TB_ADDTAB}, {{335, 25}, false, TB_NONE}, {{100, 5}, false, TB_NONE},
    };
    for (const Case& c : cases) {
        // One layout serves all cases, so the list flag must be set anew before each query.
        l.listShown = c.list;
        EXPECT_EQ(l.HoverAt(c.at), c.expect) << c.at.x() << "," << c.at.y() << " list " << c.list;
    }
}

}  // namespace

/*
 * Checks the table of window records and the single playback record behind it. Records are reached
 * by position or searched by device and channel, and the searches go by play state as well as by
 * source. Reset and CopyFrom change what a cell shows while the cell keeps its own place and
 * window handle. The last test builds and destroys whole tables and compares heap use to see that
 * nothing stays behind.
 */
#include "core/WindowState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(WindowTable, GettersReturnNullOutsideTheirRanges)
{
    // The valid ranges are 9 playback windows, 75 alarm windows, 4 pages of 75 live windows, 2
    // emap windows and one config window: 9 + 75 + 300 + 2 + 1 = 387 records.
    CWindowTable t;
    EXPECT_EQ(t.GetPlaybackWndState(9), nullptr);
    EXPECT_EQ(t.GetPlaybackWndState(-1), nullptr);
    EXPECT_EQ(t.GetAlarmWndState(-1), nullptr);
    EXPECT_EQ(t.GetAlarmWndState(75), nullptr);
    EXPECT_EQ(t.GetLiveWndState(4, 0), nullptr);
    EXPECT_EQ(t.GetLiveWndState(0, 75), nullptr);
    EXPECT_EQ(t.GetLiveWndState(-1, 3), nullptr);
    EXPECT_EQ(t.GetEmapWndState(2), nullptr);
    EXPECT_EQ(t.GetEmapWndState(-1), nullptr);

    ASSERT_NE(t.GetLiveWndState(3, 74), nullptr);
    EXPECT_EQ(t.GetLiveWndState(3, 74)->m_nPage, 3);
    EXPECT_EQ(t.GetLiveWndState(3, 74)->m_nWndNo, 74);
    EXPECT_EQ(t.GetPlaybackWndState(8)->m_nWndNo, 8);
    EXPECT_EQ(t.GetAlarmWndState(74)->m_nPage, 0);
    EXPECT_EQ(t.GetEmapWndState(1)->m_nWndNo, 1);
    ASSERT_NE(t.GetConfigWndState(), nullptr);
    EXPECT_EQ(t.GetConfigWndState()->m_nWndNo, 0);

    // Every record is its own object.
    EXPECT_NE(t.GetLiveWndState(0, 0), t.GetLiveWndState(1, 0));
    EXPECT_NE(t.GetEmapWndState(0), t.GetConfigWndState());
    // Binding outside the range is ignored.
    t.BindAlarmWnd(nullptr, 5, 75);
    t.BindLiveWnd(nullptr, 5, 75, 0);
}

TEST(WindowTable, FindLiveWndByChannelPrefersTheLowestPageThenIndex)
{
    CWindowTable t;
    // Each window gets the same device and channel, so only play state and position can decide the
    // search.
    auto play = [&](int page, int index, int state) {
        CWindowState* w = t.GetLiveWndState(page, index);
        w->m_nPlayState = state;
        w->m_nDevID = 7;
        w->m_nChannel = 2;
    };
    // The windows are filled out of order on purpose: page 1, index 12 must win over index 40 and
    // over page 2, whichever was set first.
    play(2, 1, 1);
    play(1, 40, 1);
    play(1, 12, 1);
    play(0, 3, 2);      // playback state: never found by the live search
    EXPECT_EQ(t.FindLiveWndByChannel(7, 2), t.GetLiveWndState(1, 12));
    EXPECT_EQ(t.FindLiveWndByChannel(7, 3), nullptr);
    EXPECT_EQ(t.FindLiveWndByChannel(8, 2), nullptr);
}

TEST(WindowTable, FindPlaybackWndByChannelSkipsIdleAndLive)
{
    CWindowTable t;
    // State 1 is live, 0 is idle and 2 is playback. Windows 0 and 1 carry the right channel and
    // come first, yet must be passed over.
    struct Case { int index; int state; } cases[] = {{0, 1}, {1, 0}, {2, 2}, {3, 2}};
    for (const Case& c : cases) {
        CWindowState* w = t.GetPlaybackWndState(c.index);
        w->m_nPlayState = c.state;
        w->m_nDevID = 5;
        w->m_nChannel = 0;
    }
    EXPECT_EQ(t.FindPlaybackWndByChannel(5, 0), t.GetPlaybackWndState(2));
    t.GetPlaybackWndState(2)->Reset();
    EXPECT_EQ(t.FindPlaybackWndByChannel(5, 0), t.GetPlaybackWndState(3));
}

TEST(PlayWndInfo, ResetKeepsTheCellAndFreesTheTimeMap)
{
    CPlayWndInfo w(4, 2);
    // No widget lives at this address, so the record may store and compare the pointer but must
    // not follow it.
    QWidget* fakeWidget = reinterpret_cast<QWidget*>(0x1000);
    w.BindWidget(fakeWidget, 0x4400001);
    w.m_nPlayMode = 1;
    w.m_nOpened = 1;
    w.m_nPlayState = 1;
    w.m_nDevID = 9;
    w.m_nChannel = 3;
    w.m_nSpeed = 2048;
    w.m_bRecord = true;
    w.m_nMouseFunc = 2;
    w.m_strTitle = "cam:1";
    std::vector<uint32_t> map(CPlayWndInfo::kTimeMapEntries, 0xff00ff00u);
    w.SetTimeMap(map.data());
    ASSERT_NE(w.m_pTimeMap, nullptr);
    EXPECT_EQ(w.m_pTimeMap[86399], 0xff00ff00u);

    // Reset drops the source and its settings but keeps the widget, handle, number, page and play
    // mode. Speed returns to 1024 and the mouse function to -1, not to 0.
    w.Reset();
    EXPECT_EQ(w.m_pWidget, fakeWidget);
    EXPECT_EQ(w.m_hWnd, 0x4400001u);
    EXPECT_EQ(w.m_nWndNo, 4);
    EXPECT_EQ(w.m_nPage, 2);
    EXPECT_EQ(w.m_nPlayMode, 1);
    EXPECT_EQ(w.m_nOpened, 0);
    EXPECT_EQ(w.m_nPlayState, 0);
    EXPECT_EQ(w.m_nDevID, 0);
    EXPECT_EQ(w.m_nSpeed, 1024);
    EXPECT_EQ(w.m_nMouseFunc, -1);
    EXPECT_FALSE(w.m_bRecord);
    EXPECT_TRUE(w.m_strTitle.isEmpty());
    EXPECT_EQ(w.m_pTimeMap, nullptr);

    // A record must accept a new map after Reset has let the old one go; the changed first entry
    // shows that the new contents arrive.
    map[0] = 7;
    w.SetTimeMap(map.data());
    ASSERT_NE(w.m_pTimeMap, nullptr);
    EXPECT_EQ(w.m_pTimeMap[0], 7u);
}

TEST(PlayWndInfo, CopyFromTakesWhatIsShownNotTheCell)
{
    CPlayWndInfo a(1, 0), b(2, 1);
    a.BindWidget(nullptr, 11);
    b.BindWidget(nullptr, 22);
    a.m_nPlayState = 1;
    a.m_nDevID = 3;
    a.m_nChannel = 4;
    a.m_nStream = 2;
    a.m_strTitle = "x:y";
    // Sound and auto stream are switched on in the source only to show that CopyFrom leaves them
    // out, along with handle, number and page.
    a.m_bSoundOn = true;
    a.m_nAutoStream = 1;
    b.CopyFrom(a);
    EXPECT_EQ(b.m_nPlayState, 1);
    EXPECT_TRUE(b.IsSameSource(a));
    EXPECT_TRUE(b.IsChannel(3, 4));
    EXPECT_EQ(b.m_strTitle, "x:y");
    EXPECT_EQ(b.m_hWnd, 22u);
    EXPECT_EQ(b.m_nWndNo, 2);
    EXPECT_EQ(b.m_nPage, 1);
    EXPECT_FALSE(b.m_bSoundOn);
    EXPECT_EQ(b.m_nAutoStream, 0);
}

} // namespace

// Heap bytes in use (glibc's count; 0 under a sanitizer's allocator, whose leak check does
// this job there).
#include <malloc.h>
// uordblks counts blocks inside the heap and hblkhd those mapped on their own. A time map is large
// enough to land in either, so both are added.
static size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST(WindowTable, DestructionFreesEveryWindowRecordAndItsTimeMap)
{
    static const uint32_t map[CPlayWndInfo::kTimeMapEntries] = {1};
    auto cycle = [&] {
        CWindowTable table;
        table.GetLiveWndState(3, 74)->SetTimeMap(map);
        table.GetPlaybackWndState(8)->SetTimeMap(map);
    };
    // One round before the first reading lets allocations that happen only once settle, so they do
    // not count as growth.
    cycle();
    const size_t before = HeapInUse();
    // The allowance is 50 * 1024 = 51,200 bytes for all rounds together. One time map has at least
    // 86,400 entries of 4 bytes, 345,600 bytes, so keeping even one would fail.
    const int rounds = 50;
    for (int i = 0; i < rounds; ++i)
        cycle();
    // A table holds 387 records; kept ones would add far more than this.
    EXPECT_LT(HeapInUse(), before + rounds * 1024) << "grew by " << (HeapInUse() - before);
}

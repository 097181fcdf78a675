// Stopping talks while the capture and the received-audio callbacks run on their own threads,
// many times over (the sanitizer build runs it with AddressSanitizer on the whole client).

#include "TalkTestSupport.h"

#include "logic/DevTalkMdl.h"

#include <gtest/gtest.h>

using namespace cfgtest;

TEST(TalkStress, StopWhileBothCallbacksRun)
{
    TalkBench b;
    b.AdapterFn<void (*)(const char*, int)>(0, "TestCfg_SetInt")("talkBackUs", 50);
    b.StartLogic();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const int mode = round % 5;
        ASSERT_EQ(b.Start(round % 2 ? b.dev : b.other, mode), CDevTalkMdl::TALK_OK);
        const int before = b.Sent().blocks;
        ASSERT_TRUE(logintest::WaitFor([&] { return b.Sent().blocks > before && b.InputBlocks(mode == 0 ? 100 : 99) > 0; }));
        if (round % 3 == 0)
            b.Notify(Msg(LogicCmd::TalkDeviceOffline, round % 2 ? b.dev : b.other));
        else
            EXPECT_EQ(b.StopReq(round % 2 ? b.dev : b.other), 0);
        ASSERT_TRUE(logintest::WaitFor([&] { return b.NothingOpen(); }));
        EXPECT_EQ(b.StrayBlocks(99), 0);
        EXPECT_EQ(b.StrayBlocks(100), 0);
    }
    // Ending the logic with a talk running closes it too.
    ASSERT_EQ(b.Start(b.dev, 4), CDevTalkMdl::TALK_OK);
    b.logic.reset();
    EXPECT_TRUE(b.NothingOpen());
}

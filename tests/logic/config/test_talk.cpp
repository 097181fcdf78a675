// The talk module through the router, over the fake adapter and player: what a talk sends,
// what it plays, who may stop it, and that a start that fails leaves nothing open.

#include "TalkTestSupport.h"

#include "logic/DevTalkMdl.h"
#include "logic/TalkCodec.h"

#include <gtest/gtest.h>

using namespace cfgtest;

// Runs talks through the logic over a fake adapter and player and checks the blocks sent to the
// device, the blocks fed to the play port and that nothing stays open afterwards. Each case builds
// its own TalkBench, and the logic is started before the first request. A stop is answered once
// the talk is closed, so its result is checked at once, while an end caused by an offline notify
// has no reply and is polled for.
TEST(Talk, SendsEncodedBlocksAndPlaysTheDevice)
{
    struct Case {
        int mode;
        uint8_t code;
        int payload;  // bytes per block
        int port;
    };
    // Mode 0 is the only one played on port 100. Mode 3 has no payload, so its blocks are the 8
    // header bytes alone.
    for (const Case& c : std::vector<Case>{{4, 10, 160, 99}, {2, 14, 480, 99}, {0, 12, 1024, 100}, {1, 12, 1024, 99},
                                           {3, 0, 0, 99}}) {
        SCOPED_TRACE(c.mode);
        TalkBench b;
        b.StartLogic();
        ASSERT_EQ(b.Start(b.dev, c.mode), CDevTalkMdl::TALK_OK);
        // Three blocks in each direction show that sending and playing both keep going, not just
        // that the talk was opened.
        ASSERT_TRUE(logintest::WaitFor([&] { return b.Sent().blocks >= 3 && b.InputBlocks(c.port) >= 3; }));
        const TalkState s = b.Sent();
        ASSERT_EQ(s.last.size(), static_cast<size_t>(c.payload + 8));
        if (c.mode != 3) {
            // The payload length goes low byte first: 480 is 0x01E0, so the last two bytes are
            // 0xE0 and 0x01.
            const uint8_t header[8] = {0, 0, 1, 0xF0, c.code, 2, static_cast<uint8_t>(c.payload & 0xFF),
                                       static_cast<uint8_t>(c.payload >> 8)};
            EXPECT_EQ(std::vector<uint8_t>(s.last.begin(), s.last.begin() + 8), std::vector<uint8_t>(header, header + 8));
        } else {
            EXPECT_EQ(s.last, std::vector<uint8_t>(8, 0));
        }
        EXPECT_EQ(b.StopReq(b.dev), 0);
        EXPECT_TRUE(b.NothingOpen());
        EXPECT_EQ(b.StrayBlocks(c.port), 0);
    }
}

TEST(Talk, OneTalkAtATimeAndOnlyItsDeviceStopsIt)
{
    TalkBench b;
    b.StartLogic();
    EXPECT_EQ(b.Start(4242, 4), CDevTalkMdl::TALK_NO_DEVICE);
    ASSERT_EQ(b.Start(b.dev, 4), CDevTalkMdl::TALK_OK);
    // A second start is refused even for the device that is already talking, and in another mode.
    EXPECT_EQ(b.Start(b.dev, 2), CDevTalkMdl::TALK_BUSY);
    EXPECT_EQ(b.Start(b.other, 4), CDevTalkMdl::TALK_BUSY);

    // 354 and 353 for another device leave the talk running.
    b.Notify(Msg(LogicCmd::TalkDeviceOffline, b.other));
    EXPECT_EQ(b.StopReq(b.other), -1);
    // The count is taken after the refused stop. If it is 5, the wait ends at 8, which only a talk
    // that is still running can reach.
    const int before = b.Sent().blocks;
    ASSERT_TRUE(logintest::WaitFor([&] { return b.Sent().blocks > before + 2; }));
    EXPECT_TRUE(b.TalkRunning());

    // The device going offline ends it.
    b.Notify(Msg(LogicCmd::TalkDeviceOffline, b.dev));
    ASSERT_TRUE(logintest::WaitFor([&] { return b.NothingOpen(); }));
    // Stopping with no talk running is fine.
    EXPECT_EQ(b.StopReq(b.other), 0);
    // A talk on the other device shows that the offline notify freed the module and did not merely
    // close the streams.
    ASSERT_EQ(b.Start(b.other, 2), CDevTalkMdl::TALK_OK);
    EXPECT_EQ(b.StopReq(b.other), 0);
    EXPECT_TRUE(b.NothingOpen());
}

TEST(Talk, EveryFailedStartLeavesNothingOpen)
{
    struct Case {
        const char* what;
        const char* adapterFail;
        const char* playerFail;
        std::function<void(TalkBench&)> prepare;
    };
    const std::vector<Case> cases = {
        {"capture refused", "", "PlayApi_OpenAudioRecord", nullptr},
        {"play port refused", "", "PlayApi_StartPlay", nullptr},
        {"sound refused", "", "PlayApi_PlaySound", nullptr},
        {"talk refused", "Zelk_StartTalk", "", nullptr},
        {"device logged out", "", "",
         [](TalkBench& b) { b.store.Store()->SetDeviceState(b.dev, DEVSTATE_LOGGED_OUT); }},
        {"no talk format", "", "",
         [](TalkBench& b) {
             // Zeroed capabilities leave the device without a format to talk in, so the start has
             // to fail although the device is logged in.
             TalkAudioCaps none;
             std::memset(&none, 0, sizeof none);
             b.store.Store()->SetTalkAudioCaps(b.dev, none);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TalkBench b;
        b.Adapter(0).SetFail(c.adapterFail);
        b.player->SetFail(c.playerFail);
        // Most cases have no prepare step, and calling an empty std::function throws. It runs
        // before StartLogic, so the logic meets the changed store from the outset.
        if (c.prepare)
            c.prepare(b);
        b.StartLogic();
        EXPECT_EQ(b.Start(b.dev, 4), CDevTalkMdl::TALK_START_FAILED);
        EXPECT_TRUE(b.NothingOpen());
        // The module is free for the next talk.
        b.Adapter(0).SetFail("");
        b.player->SetFail("");
        // The next talk uses the other device because in the last two cases b.dev itself stays
        // unusable.
        EXPECT_EQ(b.Start(b.other, 4), CDevTalkMdl::TALK_OK);
        EXPECT_EQ(b.StopReq(b.other), 0);
    }
}

TEST(Talk, ARemovedDeviceIsStillClosed)
{
    TalkBench b;
    b.StartLogic();
    ASSERT_EQ(b.Start(b.dev, 2), CDevTalkMdl::TALK_OK);
    // At least one block must have gone out, so that the device is removed in the middle of an
    // open talk.
    ASSERT_TRUE(logintest::WaitFor([&] { return b.Sent().blocks > 0; }));
    // From here the store no longer knows the device, so the stop has to manage without its
    // record.
    b.store.Store()->RemoveDevice(b.dev);
    EXPECT_EQ(b.StopReq(b.dev), 0);
    EXPECT_TRUE(b.NothingOpen());
}

TEST(Talk, TheRouterEndsTheTalkOfADeviceThatWentOffline)
{
    TalkBench b;
    b.StartLogic();
    ASSERT_EQ(b.Start(b.dev, 4), CDevTalkMdl::TALK_OK);
    // Notify 101 for another device leaves it; for the talking device it ends it.
    b.Notify(Msg(LogicCmd::DeviceOffline, b.other));
    const int before = b.Sent().blocks;
    ASSERT_TRUE(logintest::WaitFor([&] { return b.Sent().blocks > before + 2; }));
    EXPECT_TRUE(b.TalkRunning());
    // The same notify that left the talk alone for the other device has to end it here.
    b.Notify(Msg(LogicCmd::DeviceOffline, b.dev));
    EXPECT_TRUE(logintest::WaitFor([&] { return b.NothingOpen(); }));
}

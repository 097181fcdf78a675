// The device set's channel numbering, alarm layouts and tours as the hik stand-in reads them,
// and the paced frame feed: live (audio interleaved), recorded ranges with their times, seek,
// pause, speed and progress.
#include "platform/devsim/DevSimFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include "TestPaths.h"

namespace {

const std::string kFeedMediaDir = testpaths::Data("/media");

// The two ten-second recordings leave a 50-second gap between them, so one range can cross from
// the first into the second. The second device leaves out the channel numbers to show the
// defaults, and the second tour point leaves out dwell and speed. The alarm's form 4352 is the
// 0x1100 checked in the first test.
const char* kFeedSet = R"(<?xml version="1.0"?>
<devsim speed="1">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="a" path="tone_1khz_8k.alaw" codec="g711a"/>
  <device maker="hik" name="DVR" id="H1" address="10.1.1.2" port="8000" ipChannels="1" firstChannel="0"
          firstIpChannel="65">
    <channel index="0" main="v" audio="a"/>
    <channel index="1" main="v"/>
    <recording channel="0" start="2026-03-01 10:00:00" end="2026-03-01 10:00:10"/>
    <recording channel="0" start="2026-03-01 10:01:00" end="2026-03-01 10:01:10"/>
    <alarm after="1" channel="2" type="3" form="4352"/>
    <tour channel="1" number="3"><point preset="4" dwell="9" speed="2"/><point preset="6"/></tour>
  </device>
  <device maker="hik" name="Plain" address="10.1.1.3" port="8000"/>
</devsim>)";

class FeedTest : public ::testing::Test {
protected:
    // The set carries a speed of its own, so the test's speed is set after the load. A fatal
    // failure here keeps the test body from running, which is why the tests use dev without
    // checking it for null.
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kFeedSet, kFeedMediaDir, &err)) << err;
        devsim::SetSpeed(50);
        dev = devsim::FindByAddress("hik", "10.1.1.2", 8000);
        ASSERT_TRUE(dev);
    }
    // The speed belongs to devsim and not to the fixture, so a value left here would carry over
    // into the next test of the same process.
    void TearDown() override { devsim::SetSpeed(0); }
    // Holding the pointer keeps this device alive, but it does not follow a reload: after another
    // LoadText the device has to be looked up again.
    std::shared_ptr<const devsim::Device> dev;
    // Each test gets a fresh fixture and so a fresh flag. Once it is stopped Next fails, so a test
    // that stops it must do so last.
    devsim::StopFlag stop;
};

// Expected and recorded times go through the same local-time parser, so the tests hold in any time
// zone. Text it cannot read gives -1 and no error, so a typing mistake here would only show as a
// wrong range.
int64_t T(const char* text)
{
    return devsim::ParseLocalTime(text);
}

}  // namespace

TEST_F(FeedTest, DeviceAttributesAndChangeableTours)
{
    EXPECT_EQ(dev->firstChannel, 0);
    EXPECT_EQ(dev->firstIpChannel, 65);
    ASSERT_EQ(dev->alarms.size(), 1u);
    EXPECT_EQ(dev->alarms[0].form, 0x1100);
    auto plain = devsim::FindByAddress("hik", "10.1.1.3", 8000);
    // The device gave neither attribute, so these are the defaults: analogue numbers from 1, IP
    // channels from 33.
    EXPECT_EQ(plain->firstChannel, 1);
    EXPECT_EQ(plain->firstIpChannel, 33);

    auto points = devsim::TourPoints(*dev, 1, 3);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].preset, 4);
    EXPECT_EQ(points[0].dwell, 9);
    EXPECT_EQ(points[1].speed, 0);
    EXPECT_TRUE(devsim::TourPoints(*dev, 0, 3).empty()) << "tours belong to their channel";

    // After the device come channel, tour, zero-based point, field and value; field 0 reads back
    // as preset and field 2 as speed. Writing point 3 of a two-point tour makes four points, with
    // a filler at index 2. Removing point 0 then moves the rest down, so preset 6 is at index 0
    // and preset 11 at index 2.
    EXPECT_TRUE(devsim::SetTourPoint(*dev, 1, 3, 3, 0, 11));  // a point beyond the end grows the tour
    EXPECT_TRUE(devsim::SetTourPoint(*dev, 1, 3, 3, 2, 5));
    EXPECT_FALSE(devsim::SetTourPoint(*dev, 1, 3, 3, 7, 5)) << "no such field";
    EXPECT_TRUE(devsim::RemoveTourPoint(*dev, 1, 3, 0));
    EXPECT_FALSE(devsim::RemoveTourPoint(*dev, 1, 3, 9));
    points = devsim::TourPoints(*dev, 1, 3);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].preset, 6);
    EXPECT_EQ(points[2].preset, 11);
    EXPECT_EQ(points[2].speed, 5);

    // A reload starts from the file's tours again.
    std::string err;
    ASSERT_TRUE(devsim::LoadText(kFeedSet, kFeedMediaDir, &err)) << err;
    dev = devsim::FindByAddress("hik", "10.1.1.2", 8000);
    EXPECT_EQ(devsim::TourPoints(*dev, 1, 3).size(), 2u);
}

TEST_F(FeedTest, LiveStartsWithAKeyFrameAndInterleavesAudio)
{
    devsim::Feed feed;
    // A refused open must leave the feed usable, as the same object opens channel 0 next.
    ASSERT_FALSE(feed.OpenLive(*dev, 5, false)) << "no such channel";
    ASSERT_TRUE(feed.OpenLive(*dev, 0, false));
    EXPECT_TRUE(feed.HasAudio());
    devsim::FeedFrame f;
    ASSERT_TRUE(feed.Next(stop, &f));
    EXPECT_TRUE(f.video);
    EXPECT_TRUE(f.key);
    // Video starts at 1 because the key frame read above already counts.
    int video = 1, audio = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(feed.Next(stop, &f));
        (f.video ? video : audio)++;
    }
    // 40 ms pictures and 40 ms audio blocks: as many of each, give or take one.
    EXPECT_LE(std::abs(video - audio), 2) << video << " " << audio;
    feed.RequestKeyFrame();
    // Sound blocks may come before the next picture, so they are passed over; the request is about
    // pictures only.
    do {
        ASSERT_TRUE(feed.Next(stop, &f));
    } while (!f.video);
    EXPECT_TRUE(f.key) << "a requested key frame comes next";
}

TEST_F(FeedTest, RangesGiveRecordedTimesSeekAndEnd)
{
    devsim::Feed feed;
    ASSERT_FALSE(feed.OpenRange(*dev, 0, T("2026-03-01 11:00:00"), T("2026-03-01 12:00:00"))) << "nothing recorded";
    // The range covers the last five seconds of the first recording and the first five of the
    // second, with the gap between them.
    ASSERT_TRUE(feed.OpenRange(*dev, 0, T("2026-03-01 10:00:05"), T("2026-03-01 10:01:05")));
    devsim::FeedFrame f;
    ASSERT_TRUE(feed.Next(stop, &f));
    EXPECT_TRUE(f.key);
    EXPECT_EQ(f.when, T("2026-03-01 10:00:05"));
    EXPECT_DOUBLE_EQ(feed.Progress(), 0.0);

    struct Seek {
        const char* to;
        const char* first;  // time of the first frame after the seek
    } seeks[] = {
        {"2026-03-01 10:00:08", "2026-03-01 10:00:08"},
        {"2026-03-01 10:00:30", "2026-03-01 10:01:00"},  // in the gap: the next recording
        {"2026-03-01 09:00:00", "2026-03-01 10:00:05"},  // before the range: its start
    };
    // The seeks run one after another on the same feed, so the last one also shows going
    // backwards, from 10:01:00 to 10:00:05.
    for (const Seek& s : seeks) {
        SCOPED_TRACE(s.to);
        feed.SeekTime(T(s.to));
        do {
            ASSERT_TRUE(feed.Next(stop, &f));
        } while (!f.video);
        EXPECT_TRUE(f.key);
        EXPECT_EQ(f.when, T(s.first));
    }
    feed.SeekTime(T("2026-03-01 10:01:03"));
    feed.SetPace(8);
    int frames = 0, audio = 0;
    // Next returns false at the end of the range but also after a stop, so AtEnd is checked
    // afterwards to tell which it was.
    while (feed.Next(stop, &f)) {
        if (f.video) {
            ++frames;
            continue;
        }
        // The channel's sound comes with the recording, at recorded times.
        ++audio;
        EXPECT_GE(f.when, T("2026-03-01 10:01:03"));
        EXPECT_LE(f.when, T("2026-03-01 10:01:05"));
    }
    EXPECT_TRUE(feed.AtEnd());
    // From 10:01:03 to 10:01:05 at 25 pictures per second is exactly 50: the last one lies at 1.96
    // s, and a picture falling on the end itself is not given.
    EXPECT_EQ(frames, 2 * 25) << "two seconds to the end of the range";
    EXPECT_LE(std::abs(frames - audio), 2) << "40 ms audio blocks beside 40 ms pictures";
    EXPECT_DOUBLE_EQ(feed.Progress(), 1.0);
}

TEST_F(FeedTest, PauseHoldsAndSpeedPaces)
{
    // The fixture's speed of 50 would hide the pacing, so this test runs at speed 1.
    devsim::SetSpeed(1);
    devsim::Feed feed;
    ASSERT_TRUE(feed.OpenRange(*dev, 0, T("2026-03-01 10:00:00"), T("2026-03-01 10:00:10")));
    devsim::FeedFrame f;
    ASSERT_TRUE(feed.Next(stop, &f));
    feed.SetPlaySpeed(16);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(feed.Next(stop, &f));
    double fast = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(fast, 2.0) << "64 pictures at 16 times 25 per second take 0.16 s, not 2.56 s";

    feed.Pause(true);
    std::atomic<bool> got{false};
    // The thread uses feed and stop by reference and must be joined before they go away. Until the
    // join only EXPECT checks are used: a fatal ASSERT would return with the thread still
    // joinable, and its destructor would end the whole process.
    std::thread t([&] {
        devsim::FeedFrame g;
        if (feed.Next(stop, &g))
            got = true;
    });
    // At 16 times 25 per second a picture is due every 2.5 ms, so 150 ms is ample for a frame to
    // slip through if the pause did not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(got.load()) << "a paused feed gives nothing";
    feed.Pause(false);
    t.join();
    EXPECT_TRUE(got.load());
    stop.Stop();
    // The feed is no longer paused and far from the end of its range, so only the stop can make
    // this call fail.
    EXPECT_FALSE(feed.Next(stop, &f)) << "a stop ends the wait";
}

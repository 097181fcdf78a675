// Alarm states with hold times: start and end notices per channel and type.

#include "logic/AlarmState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {

// One call of the notify callback, with the fields in the callback's argument order, so that a
// test can compare whole notices or the whole list at once.
struct Notice {
    int dev, channel, type, state;
    uint32_t time;
    bool operator==(const Notice& o) const
    {
        return std::tie(dev, channel, type, state, time) == std::tie(o.dev, o.channel, o.type, o.state, o.time);
    }
};

// Lets a failed comparison print the notice's fields instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Notice& n)
{
    return os << "{dev " << n.dev << " ch " << n.channel << " type " << n.type << " state " << n.state << " t "
              << n.time << "}";
}

class AlarmStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the fixture's now on each call, so a test moves time just by assigning
        // to it.
        table.SetClock([this] { return now; });
        table.SetNotify([this](int d, int c, int t, int s, uint32_t tm) { notices.push_back({d, c, t, s, tm}); });
        // Makes device 5 known to the table; reports for a device that was never reset, or was
        // removed, are dropped.
        table.ResetDevice(5);
    }

    // The index in bytes is the channel. The default length -2 means "as many as bytes holds"; any
    // other value is passed on unchanged, so a test can claim a length that differs from the bytes
    // really copied. The vector must fit into item.data.
    void Report(int type, std::vector<uint8_t> bytes, int dev = 5, int length = -2)
    {
        RawAlarmItem item;
        std::memset(&item, 0, sizeof item);
        item.deviceId = dev;
        item.alarmType = type;
        std::memcpy(item.data, bytes.data(), bytes.size());
        item.length = length == -2 ? static_cast<int>(bytes.size()) : length;
        table.Apply(item);
    }

    CAlarmStateTable table;
    uint32_t now = 1000;
    std::vector<Notice> notices;
};

}  // namespace

TEST_F(AlarmStateTest, MotionEndComesFromTheHoldPassTenSecondsAfterStart)
{
    Report(1, {0, 1});
    EXPECT_EQ(notices, (std::vector<Notice>{{5, 1, 1, 1, 1000}}));
    now = 1003;
    Report(1, {0, 0});  // too young to end
    table.ExpireHeld();
    EXPECT_EQ(notices.size(), 1u);
    now = 1009;
    table.ExpireHeld();
    EXPECT_EQ(notices.size(), 1u);
    // The hold is inclusive: started at 1000, the alarm is 9 seconds old at 1009 and stays, and 10
    // seconds old at 1010 and ends.
    now = 1010;
    table.ExpireHeld();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], (Notice{5, 1, 1, 0, 1010}));
    table.ExpireHeld();
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(AlarmStateTest, MotionZeroReportAfterTheHoldEndsAtOnce)
{
    Report(1, {1});
    now = 1012;
    // At an age of 12 seconds the zero report sends the end notice itself, with no ExpireHeld()
    // call.
    Report(1, {0});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], (Notice{5, 0, 1, 0, 1012}));
}

TEST_F(AlarmStateTest, RepeatedReportDoesNotRefreshTheStart)
{
    Report(1, {1});
    now = 1005;
    // If this repeat moved the start to 1005, the alarm would be only 5 seconds old at 1010 and no
    // end would come.
    Report(1, {1});
    now = 1010;
    table.ExpireHeld();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].state, 0);
}

TEST_F(AlarmStateTest, YoungMotionOnOneChannelDoesNotDelayAnother)
{
    Report(1, {0, 0, 1});
    now = 1008;
    // Channel 0 starts here, so at 1010 it is 2 seconds old while channel 2 is 10. The third
    // notice is therefore the end of channel 2 alone.
    Report(1, {1, 0, 1});
    now = 1010;
    table.ExpireHeld();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[2], (Notice{5, 2, 1, 0, 1010}));
}

TEST_F(AlarmStateTest, VideoLossEndsAtOnceAndOnlyOnce)
{
    Report(3, {1});
    Report(3, {0});
    Report(3, {0});
    EXPECT_EQ(notices, (std::vector<Notice>{{5, 0, 3, 1, 1000}, {5, 0, 3, 0, 1000}}));
    Report(3, {2});  // a new start
    EXPECT_EQ(notices.size(), 3u);
}

TEST_F(AlarmStateTest, HeldTypesSendTheirEndedNoticeOncePerActivation)
{
    for (int type : {3, 2, 0}) {
        notices.clear();
        now = 1000;
        Report(type, {1});
        // Five passes, at 1010 to 1014, must give one end notice, stamped with the first of them.
        for (uint32_t t = 1010; t < 1015; ++t) {
            now = t;
            table.ExpireHeld();
        }
        ASSERT_EQ(notices.size(), 2u) << type;
        EXPECT_EQ(notices[1], (Notice{5, 0, type, 0, 1010}));
        Report(type, {0});  // the later zero report sends nothing more
        EXPECT_EQ(notices.size(), 2u) << type;
    }
}

TEST_F(AlarmStateTest, DiskFullKeepsOneStatePerDevice)
{
    Report(4, {1});
    Report(4, {1});
    EXPECT_EQ(notices, (std::vector<Notice>{{5, 0, 4, 1, 1000}}));
    DeviceAlarmState s;
    ASSERT_TRUE(table.GetState(5, s));
    EXPECT_EQ(s.diskFullActive, 1);
    Report(4, {0});
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(AlarmStateTest, IgnoredReports)
{
    Report(1, {1}, 99);        // device never logged in
    Report(7, {1});            // disconnect comes only from the connection-lost callback
    Report(9, {1});
    // The length is -7 because -2 would be replaced by the real size.
    Report(1, {1}, 5, -7);     // negative length
    EXPECT_TRUE(notices.empty());
    table.RemoveDevice(5);
    Report(1, {1});
    EXPECT_TRUE(notices.empty());
}

TEST_F(AlarmStateTest, OverlongReportIsClampedToThirtyTwoChannels)
{
    std::vector<uint8_t> all(kAlarmReportBytes, 1);
    Report(11, all);
    EXPECT_EQ(notices.size(), 32u);
    EXPECT_EQ(notices.back().channel, 31);
    notices.clear();
    // Only the claimed length grows; the bytes copied stay the same. All 32 channels are already
    // active, so no new start is due.
    Report(11, all, 5, 100000);
    EXPECT_TRUE(notices.empty());
}

TEST_F(AlarmStateTest, ResetClearsTheState)
{
    Report(3, {1});
    table.ResetDevice(5);
    // Without the reset this would be a silent repeat. The reset itself sends no end notice, so
    // both notices are starts.
    Report(3, {1});
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].state, 1);
}

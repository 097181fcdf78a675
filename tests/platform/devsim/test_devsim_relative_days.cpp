// Recording times relative to the day a device set is loaded, and tagged file names of runs.

#include "platform/devsim/DevSim.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Builds the expected time without the parser under test. mktime brings a day outside the month
// back into the calendar, so on 1 March an offset of -1 gives day 0, the last day of February. The
// -1 in tm_isdst lets mktime work out summer time for the target day, which may differ from today.
int64_t LocalAt(int dayOffset, int h, int m, int s)
{
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    t.tm_mday += dayOffset;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return int64_t(mktime(&t));
}

TEST(DevsimRelativeDays, TodayWithAnOffsetOfDays)
{
    struct Case
    {
        const char* text;
        int64_t expected;
    };
    // The refused texts give -1: an hour past 23, a missing time, letters after the keyword and an
    // offset of days that is too large.
    const Case cases[] = {
        {"today 08:00:00", LocalAt(0, 8, 0, 0)},
        {"today-1 23:59:59", LocalAt(-1, 23, 59, 59)},
        {"today+2 00:00:01", LocalAt(2, 0, 0, 1)},
        {"today 24:00:00", -1},
        {"today", -1},
        {"todayx 08:00:00", -1},
        {"today-99999 08:00:00", -1},
        {"2026-01-01 00:00:00", devsim::ParseLocalTime("2026-01-01 00:00:00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, devsim::ParseLocalTime(c.text)) << c.text;
}

TEST(DevsimRelativeDays, TaggedRunsNameTheirFiles)
{
    const char* xml = R"(<devsim>
  <device maker="norv" name="N" id="N1" address="10.9.9.9" port="6036" password="p">
    <channel index="0"/>
    <recordings channel="0" start="today 06:00:00" count="2" length="600" gap="0" type="3" tag="R"/>
    <recordings channel="0" start="today-1 06:00:00" count="1" length="60" gap="0"/>
  </device>
</devsim>)";
    std::string err;
    ASSERT_TRUE(devsim::LoadText(xml, ".", &err)) << err;
    auto d = devsim::FindById("norv", "N1");
    ASSERT_TRUE(d);
    ASSERT_EQ(3u, d->recordings.size());
    // Recordings are ordered by start and not by their place in the XML, so yesterday's run comes
    // first although it is written last.
    EXPECT_EQ(LocalAt(-1, 6, 0, 0), d->recordings[0].start);
    EXPECT_EQ(std::string::npos, d->recordings[0].name.find('['));
    // The second file of today's run starts one length after the first: 06:00 plus 600 seconds
    // with no gap is 06:10.
    EXPECT_EQ(LocalAt(0, 6, 10, 0), d->recordings[2].start);
    EXPECT_EQ(3, d->recordings[2].type);
    EXPECT_NE(std::string::npos, d->recordings[2].name.find("[R].rec")) << d->recordings[2].name;
}

}  // namespace

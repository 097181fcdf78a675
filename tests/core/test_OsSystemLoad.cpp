// CPU, memory and working-set figures from /proc texts: the parsers on fixed texts and the
// reader on a fixture folder shaped as /proc.
#include "platform/os/SystemLoad.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace {

TEST(OsSystemLoad, StatLineGivesTimesInHundredNanoseconds)
{
    // Idle is idle plus iowait, user is user plus nice, and kernel is the rest with idle included:
    // 300+50+60+70+5400 = 5880 ticks in the first case. A tick is 10,000,000/hz units, so 100,000
    // at 100 Hz. Four figures are enough and absent ones count as zero, but three are refused, and
    // so is a text with just a per-core "cpu0" line.
    struct Case { const char* text; long hz; bool ok; uint64_t idle, kernel, user; } cases[] = {
        // user nice system idle iowait irq softirq steal
        {"cpu  1000 200 300 5000 400 50 60 70 0 0\n", 100, true, 5400 * 100000ULL,
         (300 + 50 + 60 + 70 + 5400) * 100000ULL, 1200 * 100000ULL},
        {"intr 1\ncpu 1 0 1 2 0 0 0\n", 1000, true, 2 * 10000ULL, 3 * 10000ULL, 1 * 10000ULL},
        {"cpu 1 2 3 4\n", 100, true, 4 * 100000ULL, 7 * 100000ULL, 3 * 100000ULL},
        {"cpu0 1 2 3 4 5 6 7 8\n", 100, false, 0, 0, 0},
        {"cpu 1 2 3\n", 100, false, 0, 0, 0},
        {"cpu 1 x 3 4 5\n", 100, false, 0, 0, 0},
        {"", 100, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        OsSystemTimes t;
        EXPECT_EQ(OsParseProcStat(QByteArray(c.text), c.hz, &t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(t.idle, c.idle) << c.text;
            EXPECT_EQ(t.kernel, c.kernel) << c.text;
            EXPECT_EQ(t.user, c.user) << c.text;
        }
    }
}

TEST(OsSystemLoad, MemoryLoadFromTotalAndAvailable)
{
    // The load is the used share in percent with the fraction dropped: 999 of 1000 kB is 99.9 and
    // gives 99. A missing line, a zero total or more available than total gives -1.
    struct Case { const char* text; int load; } cases[] = {
        {"MemTotal: 1000 kB\nMemAvailable: 500 kB\n", 50},
        {"MemTotal: 1000 kB\nMemFree: 1 kB\nMemAvailable: 1 kB\n", 99},
        {"MemTotal: 3 kB\nMemAvailable: 2 kB\n", 33},
        {"MemTotal: 1000 kB\n", -1},
        {"MemAvailable: 1000 kB\n", -1},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", -1},
        {"MemTotal: 10 kB\nMemAvailable: 20 kB\n", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsParseMemInfoLoad(QByteArray(c.text)), c.load) << c.text;
}

TEST(OsSystemLoad, WorkingSetIsResidentPagesTimesPageSize)
{
    uint64_t bytes = 0;
    // The second figure counts the resident pages, so a text with one figure is refused.
    EXPECT_TRUE(OsParseStatmResident("50000 2560 700 10 0 3000 0\n", 4096, &bytes));
    EXPECT_EQ(bytes, 2560ULL * 4096);
    EXPECT_FALSE(OsParseStatmResident("50000\n", 4096, &bytes));
    EXPECT_FALSE(OsParseStatmResident("", 4096, &bytes));
}

TEST(OsSystemLoad, ReaderOnAFixtureFolder)
{
    COsProcSystemLoad load(testpaths::QData("/os/proc"));
    OsSystemTimes t;
    ASSERT_TRUE(load.GetSystemTimes(&t));
    // The tick rate belongs to the machine running the test, so the expected times are scaled by
    // it; at 100 ticks a second the unit is 100,000.
    const uint64_t unit = 10000000ULL / static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
    EXPECT_EQ(t.idle, 5400 * unit);
    EXPECT_EQ(t.user, 1200 * unit);
    EXPECT_EQ(t.kernel, 5880 * unit);
    EXPECT_EQ(load.GetMemoryLoad(), 75);
    uint64_t bytes = 0;
    ASSERT_TRUE(load.GetWorkingSetBytes(&bytes));
    EXPECT_EQ(bytes, 2560ULL * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));

    COsProcSystemLoad missing(testpaths::QData("/os/no-such-proc"));
    EXPECT_FALSE(missing.GetSystemTimes(&t));
    EXPECT_EQ(missing.GetMemoryLoad(), -1);
    EXPECT_FALSE(missing.GetWorkingSetBytes(&bytes));
}

TEST(OsSystemLoad, ThisMachineAnswers)
{
    COsProcSystemLoad load;
    OsSystemTimes a, b;
    ASSERT_TRUE(load.GetSystemTimes(&a));
    ASSERT_TRUE(load.GetSystemTimes(&b));
    // The counters accumulate, so a later reading is not smaller. Kernel time contains idle time,
    // hence the next check.
    EXPECT_GE(b.kernel, a.kernel);
    EXPECT_GE(a.kernel, a.idle);
    const int mem = load.GetMemoryLoad();
    EXPECT_GE(mem, 0);
    EXPECT_LE(mem, 100);
    uint64_t bytes = 0;
    ASSERT_TRUE(load.GetWorkingSetBytes(&bytes));
    EXPECT_GT(bytes, 0u);
}

} // namespace

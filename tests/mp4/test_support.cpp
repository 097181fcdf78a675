// Packet pool and date-time helpers of the MP4 support library.
#include "mp4/support/DateTime.h"
#include "mp4/support/Packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace mp4s;

namespace {

// One free block per order, tiling 4095 KB from 2048 KB at the base down to 1 KB at the end.
const char* kFresh = "0:4094;1:2046;2:1022;3:510;4:254;5:126;6:62;7:30;8:14;9:6;10:2;11:0;";

// The 4096 asked for gives 4095 KB, because twelve orders with one block each add up to 1 + 2 + 4
// + ... + 2048. Standard output is captured because the usage line is printed while the pool is
// constructed.
TEST(PacketPool, FreshDefaultPoolIsEmptyAndTiled)
{
    testing::internal::CaptureStdout();
    CPacketManagerImp pool(nullptr, 4096);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Packet usage : 0K / 4095K, 0%"), std::string::npos) << out;
    EXPECT_EQ(pool.SizeKB(), 4095u);
    EXPECT_EQ(pool.Orders(), 12);
    EXPECT_EQ(pool.FreeKB(), 4095u);
    // Each entry reads order:index, with the index counted in blocks of that order. For example
    // 3:510 is the 8 KB block that starts at 510 * 8 = 4080 KB.
    EXPECT_EQ(pool.FreeListText(), kFresh);
}

// Sizes round up to a power of two of at least 1 KB, so the requests for 8192, 1 and 3000 bytes
// take 8, 1 and 4 KB. A fresh pool has a free block of each of these sizes, so no larger block
// needs splitting.
TEST(PacketPool, RequestsTakeTheSmallestFittingBlock)
{
    CPacketManagerImp pool(nullptr, 4096);
    CPacket* a = pool.GetPacket(8192);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Size(), 8192u);
    EXPECT_EQ(a->Buffer(), pool.Base() + 510u * 8 * 1024);   // the 8 KB block, nothing split
    // An order without free blocks prints as "3:;". Finding it at the same position as the old
    // entry shows that the text for orders 0 to 2 kept its length.
    EXPECT_EQ(pool.FreeListText().find("3:;"), std::string(kFresh).find("3:510;"));
    CPacket* b = pool.GetPacket(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Size(), 1024u);
    EXPECT_EQ(b->Buffer(), pool.Base() + 4094u * 1024);      // the last KB of the region
    CPacket* c = pool.GetPacket(3000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Size(), 4096u);
    EXPECT_EQ(c->RefCount(), 1);
    // What counts is the block size and not the bytes requested: 4095 - 13 leaves 4082 KB,
    // although only 11193 bytes were asked for.
    EXPECT_EQ(pool.FreeKB(), 4095u - 8 - 1 - 4);
    a->Release();
    b->Release();
    c->Release();
    EXPECT_EQ(pool.FreeListText(), kFresh);
}

// The fixed seed keeps the request sizes the same on each run. Sizes range from 0 to 5999 bytes,
// so a packet takes at most 8 KB and 300 of them at most 2400 of the 4095 KB, which is why a null
// packet here is a failure.
TEST(PacketPool, SplitsAndMergesBackToOneBlockPerOrder)
{
    CPacketManagerImp pool(nullptr, 4096);
    std::mt19937 rng(7);
    std::vector<CPacket*> held;
    for (int i = 0; i < 300; ++i) {
        CPacket* p = pool.GetPacket(uint32_t(rng() % 6000));
        ASSERT_NE(p, nullptr);
        held.push_back(p);
    }
    // no two packets overlap
    std::vector<std::pair<uint8_t*, uint32_t>> spans;
    // Requests of size 0 yield a packet with a null buffer, which covers no memory and would spoil
    // the overlap check.
    for (CPacket* p : held)
        if (p->Buffer())
            spans.emplace_back(p->Buffer(), p->Size());
    std::sort(spans.begin(), spans.end());
    // With the spans sorted by start address, comparing neighbours is enough. Equality is allowed
    // because blocks may touch.
    for (size_t i = 1; i < spans.size(); ++i)
        ASSERT_LE(spans[i - 1].first + spans[i - 1].second, spans[i].first);
    // Releasing in another order than the packets were taken makes merging depend on neighbours
    // that come free at different times.
    std::shuffle(held.begin(), held.end(), rng);
    for (CPacket* p : held)
        p->Release();
    // Merging has to end with one block per order. Block 4094 of order 0, for instance, could only
    // pair with block 4095, which lies past the end of the region.
    EXPECT_EQ(pool.FreeListText(), kFresh);
    EXPECT_EQ(pool.FreeKB(), 4095u);
}

TEST(PacketPool, ExhaustionAndBadReleaseAreReported)
{
    CPacketManagerImp pool(nullptr, 4096);
    testing::internal::CaptureStdout();
    // The region has 4095 KB in all and its largest block is 2048 KB, so a request for 4096 KB
    // yields null and a printed message.
    EXPECT_EQ(pool.GetPacket(4096u * 1024), nullptr);   // larger than the largest free block
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GetPacket none free node"), std::string::npos);

    CPacket* p = pool.GetPacket(2048);
    ASSERT_NE(p, nullptr);
    // GetPacket hands the packet out with a count of 1, so AddRef returns 2 and two releases are
    // needed before the 2 KB come back.
    EXPECT_EQ(p->AddRef(), 2);
    p->Release();
    EXPECT_EQ(pool.FreeKB(), 4093u);   // still held once
    p->Release();
    EXPECT_EQ(pool.FreeKB(), 4095u);
    testing::internal::CaptureStdout();
    p->Release();   // once too often: reported, nothing freed twice
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("reffrence count error"), std::string::npos);
    EXPECT_NE(out.find("m_RefCount is 0"), std::string::npos);
    // The extra release still lowers the count, from 0 to -1, while the free lists stay as they
    // were. The test reads the packet after its last proper release, so the descriptor must
    // outlive the memory it described.
    EXPECT_EQ(p->RefCount(), -1);
    EXPECT_EQ(pool.FreeListText(), kFresh);
}

TEST(PacketPool, AppendStopsAtTheRoomLeftAndDescriptorsGrow)
{
    CPacketManagerImp pool(nullptr, 64);   // 63 KB, 3 descriptors to start with
    CPacket* p = pool.GetPacket(1000);
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> data(1500, 0x42);
    EXPECT_EQ(p->Append(data.data(), 1000), 1000u);
    // Append copies what fits and returns that number: the 1000 byte request got a 1024 byte
    // block, so 24 of the 500 bytes go in.
    EXPECT_EQ(p->Append(data.data(), 500), 24u);
    EXPECT_EQ(p->Left(), 0u);
    EXPECT_EQ(p->Length(), 1024u);
    std::vector<CPacket*> empties;
    // Together with p this keeps eleven packets alive at once, more than the three initial
    // descriptors, so the pool has to add some while older packet pointers stay in use.
    for (int i = 0; i < 10; ++i) {   // size 0: a descriptor without memory
        CPacket* e = pool.GetPacket(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Buffer(), nullptr);
        empties.push_back(e);
    }
    for (CPacket* e : empties)
        e->Release();
    p->Release();
    EXPECT_EQ(pool.FreeKB(), 63u);
}

TEST(PacketPool, ProcessPoolServesTheAudioConverterSize)
{
    CPacket* p = CPacketManager::GetPacket(8192);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Size(), 8192u);
    p->Release();
}

struct DateCase {
    int y, mo, d, h, mi, s;
};

class DateTimeRoundTrip : public ::testing::TestWithParam<DateCase> {};

// The packed form uses all 32 bits: 6 for the year since 2000, 4 for the month, 5 each for day and
// hour, 6 each for minute and second. 2000-02-29 12:00:01 becomes (2 << 22) + (29 << 17) + (12 <<
// 12) + 1 = 12238849.
TEST_P(DateTimeRoundTrip, PackedSecondsAndRecordAgree)
{
    const DateCase c = GetParam();
    DateTimeRecord t;
    t.year = c.y;
    t.month = c.mo;
    t.day = c.d;
    t.hour = c.h;
    t.minute = c.mi;
    t.second = c.s;
    const uint32_t packed = PackDateTime(t);
    EXPECT_EQ(packed, uint32_t(c.y - 2000) << 26 | uint32_t(c.mo) << 22 | uint32_t(c.d) << 17 |
                          uint32_t(c.h) << 12 | uint32_t(c.mi) << 6 | uint32_t(c.s));
    const DateTimeRecord u = UnpackDateTime(packed);
    EXPECT_EQ(u.year, c.y);
    EXPECT_EQ(u.month, c.mo);
    EXPECT_EQ(u.day, c.d);
    EXPECT_EQ(u.second, c.s);
    EXPECT_EQ(PackedFromSecondsSince2000(SecondsSince2000(packed)), packed);
    EXPECT_EQ(AddSeconds(packed, 0), packed);
    // Adding 400 days and 7 seconds carries through seconds, days, months and the year. Even the
    // 2060 case stays below 2064, the first year that six bits cannot hold.
    EXPECT_EQ(DiffSeconds(AddSeconds(packed, 86400 * 400 + 7), packed), 86400 * 400 + 7);
}

INSTANTIATE_TEST_SUITE_P(Dates, DateTimeRoundTrip,
                         ::testing::Values(DateCase{2000, 1, 1, 0, 0, 0}, DateCase{2000, 2, 29, 12, 0, 1},
                                           DateCase{2000, 3, 1, 0, 0, 0}, DateCase{2024, 12, 31, 23, 59, 59},
                                           DateCase{2026, 12, 13, 14, 5, 9}, DateCase{2060, 6, 30, 1, 2, 3}),
                         [](const auto& i) {
                             // Test name suffixes must be unique and use only letters, digits and
                             // underscores, so the time is folded into seconds of the day:
                             // 2000-02-29 12:00:01 gives 2000_2_29_43201.
                             const DateCase& c = i.param;
                             return std::to_string(c.y) + "_" + std::to_string(c.mo) + "_" + std::to_string(c.d) +
                                    "_" + std::to_string(c.h * 3600 + c.mi * 60 + c.s);
                         });

TEST(DateTime, CalendarFacts)
{
    EXPECT_EQ(SecondsSince2000(PackDateTime({2000, 1, 2, 0, 0, 0, 0, 0})), 86400);
    EXPECT_EQ(SecondsSince2000(PackDateTime({2001, 1, 1, 0, 0, 0, 0, 0})), 366 * 86400);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
    EXPECT_EQ(ComparePacked(5, 5), 0);
    EXPECT_EQ(ComparePacked(6, 5), 1);
    EXPECT_EQ(ComparePacked(4, 5), -1);
    // The packed value has no bits left for a weekday, so unpacking has to work it out from the
    // date, with 0 for Sunday.
    EXPECT_EQ(UnpackDateTime(PackDateTime({2026, 12, 13, 0, 0, 0, 0, 0})).weekday, 0);   // a Sunday
    bool pm = false;
    EXPECT_EQ(To12Hour(0, &pm), 12);
    EXPECT_FALSE(pm);
    EXPECT_EQ(To12Hour(13, &pm), 1);
    EXPECT_TRUE(pm);
    EXPECT_EQ(To24Hour(12, false), 0);
    EXPECT_EQ(To24Hour(1, true), 13);
}

TEST(DateTime, FormatFollowsOrderSeparatorAndFlags)
{
    // Hour, minute and second are the fifth to seventh values, after the weekday.
    DateTimeRecord t{2026, 3, 7, 6, 14, 5, 9, 0};
    struct Case {
        int order, hour, sep, flags;
        const char* text;
    } cases[] = {
        {0, 0, 1, 0, "2026-03-07 14:05:09"},
        {0, 0, 0, 8, "2026.03.07"},
        {0, 0, 2, 1, "26/03/07 14:05:09"},
        {0, 0, 1, 4, "20260307140509"},
        {1, 0, 1, 0, "03-07-2026 14:05:09"},
        {2, 0, 1, 0, "07-03-2026 14:05:09"},
        {2, 0, 1, 4, "07032026140509"},
        {0, 0, 1, 0x10, "14:05:09"},
        {0, 0, 1, 2, "2026-03-07 14:05"},
        {0, 1, 1, 0, "2026-03-07 02:05:09PM"},
        {0, 1, 1, 8, "2026-03-07"},
    };
    for (const Case& c : cases) {
        SetDateTimeFormat(c.order, c.hour, c.sep);
        // A non-fatal check lets the loop run on after a mismatch, so the call below that resets
        // the shared format is still reached.
        EXPECT_EQ(FormatDateTime(t, c.flags), c.text) << c.order << " " << c.flags;
    }
    SetDateTimeFormat(0, 0, 1);
}

TEST(Sync, SemaphoreAndReadersWriterLock)
{
    CSemaphore sem(1);
    // The only unit is taken here, so the next wait has to time out until Post gives it back.
    EXPECT_TRUE(sem.Wait(0));
    EXPECT_FALSE(sem.Wait(5));
    sem.Post();
    EXPECT_TRUE(sem.Wait(0));

    CRWLock rw;
    rw.ReadLock();
    // A second read lock on the same thread must not block. WriteLock further down would hang if
    // either reader were still counted.
    rw.ReadLock();
    rw.ReadUnlock();
    rw.ReadUnlock();
    rw.WriteLock();   // the last reader let the writer in
    rw.WriteUnlock();
    const uint64_t a = NowMicroseconds();
    EXPECT_GE(NowMicroseconds(), a);
}

} // namespace

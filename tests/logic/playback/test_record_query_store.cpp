// The record-query store: conditions, results and their merging, playback requests, the record
// lookups, and finds racing removes on two threads.

#include "logic/RecordQueryStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Zeroing the whole entry first leaves the fields not set here at 0. The channel is narrowed to
// one byte, so 257 would be stored as 1. Entry(5, 1, 20) covers 20 to 80 and is named "file-20",
// so the start time alone tells entries apart in the checks.
KX_Record_File_Info Entry(int32_t dev, int32_t ch, int32_t start)
{
    KX_Record_File_Info e;
    std::memset(&e, 0, sizeof e);
    e.DeviceId = dev;
    e.Channel = static_cast<uint8_t>(ch);
    e.StartTime = start;
    e.EndTime = start + 60;
    std::snprintf(e.FileName, sizeof e.FileName, "file-%d", start);
    return e;
}

// Puts the entries in an array made with new[] and sets Count to match. An empty list leaves
// Entries null, the state a result without records has. The tests hand the struct to
// SetQueryResult and do not free the array themselves.
KX_Record_Result_Info Result(const std::vector<KX_Record_File_Info>& entries)
{
    KX_Record_Result_Info r{};
    r.Count = static_cast<int32_t>(entries.size());
    if (!entries.empty()) {
        r.Entries = new KX_Record_File_Info[entries.size()];
        std::memcpy(r.Entries, entries.data(), sizeof(KX_Record_File_Info) * entries.size());
    }
    return r;
}

TEST(RecordQueryStore, ConditionsKeepTheLastAndMoveTheirStart)
{
    CRecordQueryStore s;
    KX_Record_Query_Info a{}, b{}, out{};
    a.DeviceId = 1;
    b.DeviceId = 2;
    b.StartTime = 100;
    EXPECT_EQ(s.SetQueryCond(7, a), 0);
    // A second condition under the same id replaces the first, so the device read back is 2, not
    // 1.
    EXPECT_EQ(s.SetQueryCond(7, b), 0);
    ASSERT_EQ(s.GetQueryCond(7, &out), 0);
    EXPECT_EQ(out.DeviceId, 2);
    EXPECT_EQ(s.UpdateQueryCond(7, 500), 0);
    ASSERT_EQ(s.GetQueryCond(7, &out), 0);
    EXPECT_EQ(out.StartTime, 500);
    // No condition was ever set for id 8, so the update must report -1 rather than create one.
    EXPECT_EQ(s.UpdateQueryCond(8, 500), -1);
    EXPECT_EQ(s.RemoveQueryCond(7), 0);
    EXPECT_EQ(s.GetQueryCond(7, &out), -1);
}

TEST(RecordQueryStore, UnknownResultLeavesTheOutputUntouched)
{
    CRecordQueryStore s;
    KX_Record_Result_Info out;
    // The fill pattern makes a write to the output visible. With a zeroed struct, a lookup that
    // cleared the output before failing would go unnoticed.
    std::memset(&out, 0x5a, sizeof out);
    KX_Record_Result_Info before = out;
    EXPECT_EQ(s.GetQueryResult(3, &out), -1);
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    EXPECT_EQ(s.CopyQueryResult(3, &out, nullptr), -1);
}

TEST(RecordQueryStore, RemovingAResultWithoutArrayErasesIt)
{
    CRecordQueryStore s;
    KX_Record_Result_Info r{};
    r.Count = 0;
    s.SetQueryResult(4, r);
    // The return value alone would not prove that the entry is gone, so the lookup below has to
    // fail as well.
    EXPECT_EQ(s.RemoveQueryResult(4), 0);
    KX_Record_Result_Info out{};
    EXPECT_EQ(s.GetQueryResult(4, &out), -1);
}

TEST(RecordQueryStore, RecordLookupsSkipEmptyResultsAndCompareTheChannelByte)
{
    CRecordQueryStore s;
    // Count 0 with an array set does not count.
    KX_Record_Result_Info empty = Result({Entry(5, 1, 10)});
    // The array still holds an entry for device 5, channel 1, so only the count can keep the
    // lookup from matching it.
    empty.Count = 0;
    s.SetQueryResult(1, empty);
    EXPECT_FALSE(s.ContainsRecord(5, 1));
    s.SetQueryResult(2, Result({Entry(5, 1, 20), Entry(5, 1, 80)}));
    s.SetQueryResult(3, Result({Entry(5, 1, 30)}));
    EXPECT_TRUE(s.ContainsRecord(5, 1));
    // 257 is 0x101, and its low byte is 1, the channel stored in the entries.
    EXPECT_TRUE(s.ContainsRecord(5, 257));  // the entry's channel is one byte
    EXPECT_FALSE(s.ContainsRecord(5, 2));
    EXPECT_FALSE(s.ContainsRecord(6, 1));
    KX_Record_Result_Info found{};
    // Queries 2 and 3 both match, while query 1 is passed over for its count of 0. Two entries
    // starting at 20 identify query 2; query 3 would give one entry starting at 30.
    ASSERT_TRUE(s.FindRecordResult(5, 1, &found));
    EXPECT_EQ(found.Count, 2);  // the lowest query id that matches
    EXPECT_EQ(found.Entries[0].StartTime, 20);
    EXPECT_FALSE(s.FindRecordResult(9, 9, &found));
}

// Search answers merged into the result of one query id.
struct MergeCase {
    // Becomes the suffix of the test name through the lambda at the table, so it may hold only
    // letters, digits and underscores and must be unique.
    const char* name;
    int existing;       // entries already stored; -1 no result at all
    int added;          // entries of the answer
    int32_t count;      // expected count afterwards
    int32_t batch;      // expected batch count
};

class RecordQueryMerge : public ::testing::TestWithParam<MergeCase> {};

// Stored entries start at 0, 1, 2 and so on, and added ones at 1000 upwards, so each start time
// shows where an entry came from and at which position it belongs.
TEST_P(RecordQueryMerge, AccumulatesEntriesInOrder)
{
    const MergeCase& c = GetParam();
    CRecordQueryStore s;
    // -1 leaves the id without a result, while 0 stores a result with no entries. The merge has to
    // cope with both.
    if (c.existing >= 0) {
        std::vector<KX_Record_File_Info> old;
        for (int i = 0; i < c.existing; ++i)
            old.push_back(Entry(1, 0, i));
        s.SetQueryResult(9, Result(old));
    }
    std::vector<KX_Record_File_Info> added;
    for (int i = 0; i < c.added; ++i)
        added.push_back(Entry(1, 0, 1000 + i));
    // An answer without entries is passed as a null pointer with count 0.
    s.MergeQueryResult(9, added.empty() ? nullptr : added.data(), c.added);
    KX_Record_Result_Info header{};
    std::vector<KX_Record_File_Info> entries;
    // The copy must succeed even when nothing was merged into an unknown id, so the merge has to
    // create an empty result there.
    ASSERT_EQ(s.CopyQueryResult(9, &header, &entries), 0);
    EXPECT_EQ(header.Count, c.count);
    EXPECT_EQ(header.BatchCount, c.batch);
    // This check ends the test on a mismatch, because the loop below indexes entries up to the
    // expected count.
    ASSERT_EQ(static_cast<int>(entries.size()), c.count);
    for (int i = 0; i < c.count; ++i) {
        // With 100 stored and 50 added, index 99 expects 99 and index 120 expects 1000 + (120 -
        // 100) = 1020. The max turns the -1 of a missing result into 0 stored entries.
        const int32_t want = i < std::max(c.existing, 0) ? i : 1000 + (i - std::max(c.existing, 0));
        EXPECT_EQ(entries[static_cast<size_t>(i)].StartTime, want) << i;
    }
    if (c.count == 0)
        EXPECT_EQ(header.Entries, nullptr);
}

// Count is the running total, while the batch count covers the latest merge only: 100 stored plus
// 50 added gives 150 and 50, and an empty answer sets the batch to 0.
INSTANTIATE_TEST_SUITE_P(Table, RecordQueryMerge,
                         ::testing::Values(MergeCase{"NothingNoResult", -1, 0, 0, 0},
                                           MergeCase{"NothingKeepsExisting", 3, 0, 3, 0},
                                           MergeCase{"FirstPage", -1, 100, 100, 100},
                                           MergeCase{"SecondPageAccumulates", 100, 50, 150, 50},
                                           MergeCase{"IntoEmptyResult", 0, 2, 2, 2}),
                         [](const ::testing::TestParamInfo<MergeCase>& i) { return std::string(i.param.name); });

TEST(RecordQueryStore, PlayRequestsAreDeepCopies)
{
    CRecordQueryStore s;
    Series_Play_Info_t req;
    req.RequestId = 11;
    req.DeviceId = 3;
    req.Entries = {Entry(3, 2, 10), Entry(3, 2, 20)};
    req.PictureFlag = 1;
    req.Flag2 = 7;
    s.SetFilePlay(11, req);
    // Emptying the caller's list must not reach the stored request, which still has to return both
    // entries.
    req.Entries.clear();
    Series_Play_Info_t out;
    ASSERT_TRUE(s.FindFilePlay(11, &out));
    ASSERT_EQ(out.Entries.size(), 2u);
    EXPECT_EQ(out.Entries[1].StartTime, 20);
    EXPECT_EQ(out.PictureFlag, 1);
    EXPECT_EQ(out.Flag2, 7);
    EXPECT_EQ(s.SetFilePlayHandle(11, 42), 0);
    ASSERT_TRUE(s.FindFilePlay(11, &out));
    // The handle set by SetFilePlayHandle is read back from KindWord.
    EXPECT_EQ(out.KindWord, 42);
    EXPECT_EQ(s.SetFilePlayHandle(12, 42), -1);
    EXPECT_EQ(s.RemoveFilePlay(11), 0);
    EXPECT_FALSE(s.FindFilePlay(11, &out));

    Time_Play_Info_t t{};
    t.RequestId = 5;
    t.SpanStart = 100;
    t.PlayFrom = 150;
    t.SpanEnd = 200;
    s.SetTimePlay(5, t);
    Time_Play_Info_t tout{};
    ASSERT_TRUE(s.FindTimePlay(5, &tout));
    EXPECT_EQ(tout.PlayFrom, 150);
    EXPECT_EQ(s.RemoveTimePlay(5), 0);
    EXPECT_FALSE(s.FindTimePlay(5, &tout));
    // The first removal erased the request, so a second one finds nothing and reports -1.
    EXPECT_EQ(s.RemoveTimePlay(5), -1);
}

// The page removes requests and results while the module finds and copies them.
TEST(RecordQueryStore, FindsAndRemovesOnTwoThreads)
{
    CRecordQueryStore s;
    std::atomic<bool> stop{false};
    std::atomic<long> found{0};
    std::thread reader([&] {
        Series_Play_Info_t out;
        KX_Record_Result_Info header{};
        std::vector<KX_Record_File_Info> entries;
        while (!stop) {
            // Reading the last entry touches the far end of the copied list, so a copy that shared
            // memory with a request being removed could show up here.
            if (s.FindFilePlay(1, &out) && !out.Entries.empty() && out.Entries.back().StartTime >= 0)
                ++found;
            if (s.CopyQueryResult(2, &header, &entries) == 0 && !entries.empty())
                found += entries.back().DeviceId == 1 ? 1 : 0;
            s.ContainsRecord(1, 0);
        }
    });
    Series_Play_Info_t req;
    for (int i = 0; i < 20; ++i)
        req.Entries.push_back(Entry(1, 0, i));
    KX_Record_File_Info batch[5] = {Entry(1, 0, 1), Entry(1, 0, 2), Entry(1, 0, 3), Entry(1, 0, 4), Entry(1, 0, 5)};
    // The request is set and removed in each round, but the result only goes in every seventh. In
    // between it grows by five per merge, up to 35 entries, so the reader meets lists of changing
    // length.
    for (int round = 0; round < 3000; ++round) {
        s.SetFilePlay(1, req);
        s.MergeQueryResult(2, batch, 5);
        s.RemoveFilePlay(1);
        if (round % 7 == 0)
            s.RemoveQueryResult(2);
    }
    stop = true;
    // The reader uses the store and the flags by reference, so it must end before they go out of
    // scope. After the join the final state can be checked without a race.
    reader.join();
    // The last removal came in round 2996; three merges of five followed.
    KX_Record_Result_Info header{};
    std::vector<KX_Record_File_Info> entries;
    ASSERT_EQ(s.CopyQueryResult(2, &header, &entries), 0);
    EXPECT_EQ(header.Count, 15);
    EXPECT_EQ(entries.size(), 15u);
    EXPECT_FALSE(s.FindFilePlay(1, nullptr));
}

}  // namespace

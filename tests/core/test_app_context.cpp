/*
 * Checks the process-wide context object: its mailbox, the requests waiting for a response, the
 * alarm records and the alarm events. The tests work on the same object, so what one leaves behind
 * is still there for the next. The mailbox tests therefore empty it first, and the id checks
 * compare with ids just received instead of fixed numbers. Linked objects travel as tokens inside
 * alarm records, and two tests run the context from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/AppContext.h"
#include "core/PtrToken.h"

namespace {

// The two spare arguments go into the Channel and Value words, where the tests read them back to
// recognise a message.
Inner_Msg_t Msg(int32_t cmd, int32_t kind, int32_t a = 0, int32_t b = 0)
{
    Inner_Msg_t m = Inner_Msg_t::Make(cmd, kind);
    m.SetWord(MsgOff::Channel, a);
    m.SetWord(MsgOff::Value, b);
    return m;
}

// Takes messages until the call reports something other than 0, so a test does not meet what
// earlier ones left.
void DrainMailbox(CAppContext* ctx)
{
    Inner_Msg_t m;
    while (ctx->TakeFirstMailboxMsg(&m) == 0) {
    }
}

// Counts its own destructions. The counter lasts for the whole process, so tests compare it with a
// value read beforehand, not with 0.
struct Linkage
{
    static std::atomic<int> deaths;
    ~Linkage() { ++deaths; }
};
std::atomic<int> Linkage::deaths{0};

}  // namespace

TEST(AppContext, GetterReturnsOneObject)
{
    CAppContext* a = CAppContext::GetInstance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, CAppContext::GetInstance());
}

TEST(AppContextMailbox, EmptyMailboxLeavesOutputUntouched)
{
    CAppContext* ctx = CAppContext::GetInstance();
    DrainMailbox(ctx);
    // Filled with values that can be recognised, so a failed take that wrote to its output would
    // show.
    Inner_Msg_t out = Msg(77, MSG_NOTIFY, 5);
    EXPECT_EQ(ctx->TakeFirstMailboxMsg(&out), -1);
    EXPECT_EQ(out.command, 77);
    EXPECT_EQ(out.Word(MsgOff::Channel), 5);
    EXPECT_EQ(ctx->TakeMailboxMsg(123456, &out), -1);
}

TEST(AppContextMailbox, TakesOldestFirstAndByIdExactlyOnce)
{
    CAppContext* ctx = CAppContext::GetInstance();
    DrainMailbox(ctx);
    const int id1 = ctx->PostMailboxMsg(Msg(1, MSG_NOTIFY));
    const int id2 = ctx->PostMailboxMsg(Msg(2, MSG_NOTIFY));
    const int id3 = ctx->PostMailboxMsg(Msg(3, MSG_NOTIFY));
    // Only the rising order is checked; the numbers themselves depend on how many messages were
    // posted earlier in the process.
    EXPECT_LT(id1, id2);
    EXPECT_LT(id2, id3);

    Inner_Msg_t out;
    // Taking the middle message by id must remove just that one: the rest then come out as 1 and
    // 3.
    ASSERT_EQ(ctx->TakeMailboxMsg(id2, &out), 0);
    EXPECT_EQ(out.command, 2);
    EXPECT_EQ(ctx->TakeMailboxMsg(id2, &out), -1);
    ASSERT_EQ(ctx->TakeFirstMailboxMsg(&out), 0);
    EXPECT_EQ(out.command, 1);
    ASSERT_EQ(ctx->TakeFirstMailboxMsg(&out), 0);
    EXPECT_EQ(out.command, 3);
    EXPECT_EQ(ctx->TakeFirstMailboxMsg(&out), -1);
}

TEST(AppContextMailbox, TwoProducersComeOutInIdOrder)
{
    CAppContext* ctx = CAppContext::GetInstance();
    DrainMailbox(ctx);
    constexpr int kEach = 2000;
    // Each producer writes only to its own vector, so the vectors need no lock; the main thread
    // reads them after both joins.
    std::vector<int> ids[2];
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        // The producer number is captured by value because the loop variable changes before the
        // thread may get to read it.
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                ids[p].push_back(ctx->PostMailboxMsg(Msg(5, MSG_NOTIFY, p, i)));
        });
    }
    for (auto& t : producers)
        t.join();

    // The id each (producer, index) got, to check the order of taking against it.
    std::vector<int> idOf[2] = {ids[0], ids[1]};
    // Starting from 0 also requires the first id to be positive.
    int lastId = 0;
    int next[2] = {0, 0};
    Inner_Msg_t out;
    int taken = 0;
    // Each message names its producer and its index there, which leads back to the id the post
    // returned. That id must be higher than the one before, so posting must assign the id and the
    // place in the queue as one step.
    while (ctx->TakeFirstMailboxMsg(&out) == 0) {
        const int p = out.Word(MsgOff::Channel);
        const int i = out.Word(MsgOff::Value);
        ASSERT_TRUE(p == 0 || p == 1);
        EXPECT_EQ(i, next[p]) << "each producer's messages keep their order";
        next[p] = i + 1;
        const int id = idOf[p][static_cast<size_t>(i)];
        EXPECT_GT(id, lastId) << "messages come out in the order of their ids";
        lastId = id;
        ++taken;
    }
    // Order alone would not notice messages missing at the end, so the total must be 2 * 2000 =
    // 4000.
    EXPECT_EQ(taken, 2 * kEach);
}

TEST(AppContextKeptRequests, NumbersKeepsAndMatchesOnce)
{
    CAppContext* ctx = CAppContext::GetInstance();
    Inner_Msg_t a = Msg(152, MSG_REQUEST, 3, 1004);
    a.context = 99;
    Inner_Msg_t b = Msg(202, MSG_REQUEST);
    // The number is written into the caller's request through the pointer, so the caller can send
    // the same message with it.
    ctx->KeepPendingRequest(&a);
    ctx->KeepPendingRequest(&b);
    EXPECT_GE(a.sequence, 1);
    EXPECT_EQ(b.sequence, a.sequence + 1);

    Inner_Msg_t kept;
    ASSERT_EQ(ctx->TakePendingRequest(a.sequence, &kept), 0);
    // The comparison covers the whole struct, sequence included, so the number must be set before
    // the copy is kept.
    EXPECT_EQ(std::memcmp(&kept, &a, sizeof a), 0) << "the copy is the request as it was sent";
    // A second response with the same number finds nothing: the pump drops it.
    Inner_Msg_t untouched = Msg(1, MSG_NOTIFY);
    EXPECT_EQ(ctx->TakePendingRequest(a.sequence, &untouched), -1);
    EXPECT_EQ(untouched.command, 1);
    EXPECT_EQ(ctx->TakePendingRequest(b.sequence, &kept), 0);
    // Numbering starts at 1 or above, so 0 matches no kept request.
    EXPECT_EQ(ctx->TakePendingRequest(0, &kept), -1);
}

TEST(AppContextAlarmRecords, PostWritesIdAndTakeWorksOnce)
{
    CAppContext* ctx = CAppContext::GetInstance();
    auto* link = new Linkage;
    // The record starts with id 0 and gets its real id when it is posted. The linkage is
    // registered as owned, so the token can later delete it.
    AlarmLinkRecord r{0, 17, 3, 1, PtrToken::RegisterOwned(link)};
    const int id = ctx->PostAlarmRecord(&r);
    EXPECT_GE(id, 1);
    EXPECT_EQ(r.id, id);

    AlarmLinkRecord out{};
    ASSERT_EQ(ctx->TakeAlarmRecord(id, &out), 0);
    EXPECT_EQ(out.id, id);
    EXPECT_EQ(out.deviceId, 17);
    EXPECT_EQ(out.channel, 3);
    EXPECT_EQ(out.alarmKind, 1);
    EXPECT_EQ(ctx->TakeAlarmRecord(id, &out), -1);

    // The taker owns the linkage now.
    Linkage* mine = PtrToken::TakeAs<Linkage>(out.linkToken);
    EXPECT_EQ(mine, link);
    delete mine;
}

TEST(AppContextAlarmRecords, ClearingDeletesRemainingLinkages)
{
    CAppContext* ctx = CAppContext::GetInstance();
    // Other tests may already have destroyed linkages, so only the increase of two counts.
    const int before = Linkage::deaths.load();
    AlarmLinkRecord r1{0, 1, 0, 0, PtrToken::RegisterOwned(new Linkage)};
    AlarmLinkRecord r2{0, 2, 0, 0, PtrToken::RegisterOwned(new Linkage)};
    const int id1 = ctx->PostAlarmRecord(&r1);
    const int id2 = ctx->PostAlarmRecord(&r2);
    EXPECT_EQ(id2, id1 + 1);
    // Clearing must destroy the linkages through their tokens as well as drop the records;
    // otherwise nobody would be left to delete them.
    ctx->ClearAlarmRecords();
    EXPECT_EQ(Linkage::deaths.load(), before + 2);
    AlarmLinkRecord out{};
    EXPECT_EQ(ctx->TakeAlarmRecord(id1, &out), -1);
    EXPECT_EQ(PtrToken::Lookup(r1.linkToken), nullptr);
}

TEST(AppContextAlarmEvents, IdsStartAtOneAndKeepRising)
{
    // The first event of a process is number 1. The other tests make events in any order, so
    // that is seen in a process of its own (a fresh run of this test alone).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports the id on stderr, and EXPECT_EXIT matches that text together with
    // exit code 0. The context of the parent process is not touched by it.
    EXPECT_EXIT(
        {
            AlarmEventItem* e = CAppContext::GetInstance()->NewAlarmEvent();
            std::fprintf(stderr, "first id %d\n", e ? e->id : -1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "first id 1\n");

    CAppContext* ctx = CAppContext::GetInstance();
    AlarmEventItem* first = ctx->NewAlarmEvent();
    AlarmEventItem* second = ctx->NewAlarmEvent();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Everything below is counted from the id just before the first event. If the first got 5,
    // base is 4, the second must be 6 and 7 must not exist yet.
    const int base = first->id - 1;
    EXPECT_EQ(second->id, base + 2);
    EXPECT_EQ(first->state, 0);
    EXPECT_EQ(first->released, 0);
    EXPECT_EQ(ctx->FindAlarmEvent(base + 1), first);
    EXPECT_EQ(ctx->FindAlarmEvent(base + 2), second);
    EXPECT_EQ(ctx->FindAlarmEvent(base + 3), nullptr);

    // A released item is reused but never under its old id.
    first->deviceId = 9;
    ctx->ReleaseAlarmEvent(base + 1);
    EXPECT_EQ(ctx->FindAlarmEvent(base + 1), nullptr);
    AlarmEventItem* third = ctx->NewAlarmEvent();
    EXPECT_EQ(third->id, base + 3);
    // The 9 stored in the released item must not show through in a new event.
    EXPECT_EQ(third->deviceId, 0);
    EXPECT_EQ(ctx->FindAlarmEvent(base + 3), third);
}

TEST(AppContextAlarmEvents, MakingAndFindingOnTwoThreads)
{
    CAppContext* ctx = CAppContext::GetInstance();
    constexpr int kCount = 3000;
    // 0 means that no event has been made yet, which works because event ids start at 1.
    std::atomic<int> lastMade{0};
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread maker([&] {
        for (int i = 0; i < kCount; ++i) {
            AlarmEventItem* e = ctx->NewAlarmEvent();
            e->deviceId = e->id;
            // The id is published only after NewAlarmEvent has returned, so the finder asks only
            // for events that exist. No event is released here, so each miss is a real error.
            lastMade = e->id;
        }
        done = true;
    });
    std::thread finder([&] {
        while (!done) {
            const int id = lastMade.load();
            if (id == 0)
                continue;
            AlarmEventItem* e = ctx->FindAlarmEvent(id);
            // Besides a missing event this catches an item whose id does not match, such as one
            // seen while half set up.
            if (!e || e->id != id)
                ++bad;
        }
    });
    maker.join();
    finder.join();
    EXPECT_EQ(bad.load(), 0);
}

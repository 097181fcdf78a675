// The LAN search through the router: one worker per adapter, the order of the other makers'
// searches, what reaches the store and the notifies that announce each end.

#include "CfgTestSupport.h"

#include "logic/ConfigureMdl.h"

#include <gtest/gtest.h>

#include <set>

using namespace cfgtest;

namespace {

// Runs LAN searches through the logic over fake adapters whose delay and number of results are
// chosen per test, then checks the store, the notifies and the times each fake recorded. Make has
// to come first, because it builds the bench and sets up the adapters before the logic starts. A
// search is posted as a notify, so a test waits for the expected number of result notifies before
// it reads anything: a first one carrying a count, then one for each worker's end.
struct Times {
    int64_t start = 0;
    int64_t end = 0;
    std::string segment;
};

class LanSearch : public ::testing::Test {
protected:
    void Make(const std::vector<int>& facs, int delayMs, int count = 2)
    {
        bench = std::make_unique<Bench>(facs);
        for (int fac : facs) {
            // The settings go into the fake through a function it exports, and before StartLogic,
            // so that no search can run with other values.
            auto set = bench->AdapterFn<void (*)(const char*, int)>(fac, "TestCfg_SetInt");
            set("searchDelayMs", delayMs);
            set("searchCount", count);
        }
        bench->StartLogic();
    }
    Times TimesOf(int fac)
    {
        Times t;
        char seg[32] = {0};
        bench->AdapterFn<void (*)(int64_t*, int64_t*, char*, int)>(fac, "TestCfg_SearchInfo")(&t.start, &t.end, seg,
                                                                                               sizeof seg);
        t.segment = seg;
        return t;
    }
    void Search(int kind)
    {
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::CfgSearchDevices, MSG_NOTIFY);
        m.SetWord(MsgOff::Value, kind);
        bench->Notify(m);
    }
    std::vector<Inner_Msg_t> Notifies() { return bench->ui.All(LogicCmd::NtfSearchResult, MSG_NOTIFY); }
    bool WaitNotifies(size_t n, int ms = 20000)
    {
        return logintest::WaitFor([&] { return Notifies().size() >= n; }, ms);
    }
    int StoredCount(int kind, KX_SEARCH_DEVICE_INFO* first = nullptr)
    {
        KX_SEARCH_DEVICE_INFO r;
        int n = 0;
        // The store works as a cursor: 0 means that r holds a record, anything else ends the loop.
        // With no record the count is 0 and first stays untouched.
        for (int ok = bench->store.Store()->FirstSearchResult(kind, r); ok == 0;
             ok = bench->store.Store()->NextSearchResult(kind, r)) {
            if (n == 0 && first)
                *first = r;
            ++n;
        }
        return n;
    }

    std::unique_ptr<Bench> bench;
};

}  // namespace

TEST_F(LanSearch, EveryAdapterInItsOrder)
{
    // The 300 ms delay makes each search long enough for overlaps and waits to show in the
    // recorded times.
    Make({0, 3, 5, 11}, 300);
    bench->store.Store()->SetSearchSegment(QStringLiteral("192.168.1.5"));
    Search(CConfigureMdl::SEARCH_ALL_KINDS);
    // Four adapters give five notifies: the announcement and four ends.
    ASSERT_TRUE(WaitNotifies(5));
    const std::vector<Inner_Msg_t> n = Notifies();
    EXPECT_EQ(n[0].result, 0);
    EXPECT_EQ(n[0].Word(MsgOff::Channel), 4);
    EXPECT_EQ(n[0].Word(MsgOff::Value), -1);
    std::set<int> kinds;
    // Workers may end in any order, so their kinds are gathered in a set instead of being compared
    // by position.
    for (size_t i = 1; i < n.size(); ++i) {
        EXPECT_EQ(n[i].result, 0);
        EXPECT_EQ(n[i].Word(MsgOff::Channel), 0);
        kinds.insert(n[i].Word(MsgOff::Value));
    }
    EXPECT_EQ(kinds, (std::set<int>{0, 3, 5, 11}));
    // Kind 3 starts only after kind 11 ended, kind 5 only after kind 0.
    EXPECT_GE(TimesOf(3).start, TimesOf(11).end);
    EXPECT_GE(TimesOf(5).start, TimesOf(0).end);
    // Kinds 0 and 11 ran at the same time.
    EXPECT_LT(TimesOf(11).start, TimesOf(0).end);
    for (int fac : {0, 3, 5, 11}) {
        EXPECT_EQ(StoredCount(fac), 2) << fac;
        EXPECT_EQ(TimesOf(fac).segment, "192.168.1.5");
    }
}

TEST_F(LanSearch, OnlyTheFirstHundredAreKept)
{
    Make({0}, 0, 150);
    Search(0);
    ASSERT_TRUE(WaitNotifies(2));
    KX_SEARCH_DEVICE_INFO first;
    EXPECT_EQ(StoredCount(0, &first), 100);
    // The stored name keeps bytes 0 to 31 of the adapter's unterminated text.
    EXPECT_EQ(std::string(first.Name), std::string(32, 'N'));
    EXPECT_STREQ(first.UserName, "admin");
    EXPECT_EQ(first.Factory, 0);
}

TEST_F(LanSearch, KindNotLoadedAndFailedSearch)
{
    Make({0}, 0);
    // No adapter of kind 7 is loaded, yet both notifies arrive, so whoever waits for the end is
    // released. The end carries -1 as its result and 0, not 7, as its kind.
    Search(7);
    ASSERT_TRUE(WaitNotifies(2));
    std::vector<Inner_Msg_t> n = Notifies();
    EXPECT_EQ(n[0].Word(MsgOff::Channel), 1);
    EXPECT_EQ(n[1].result, -1);
    EXPECT_EQ(n[1].Word(MsgOff::Channel), 0);
    EXPECT_EQ(n[1].Word(MsgOff::Value), 0);

    // Without this the two old notifies would satisfy the next wait at once, before the failing
    // search had run.
    bench->ui.Clear();
    bench->Adapter(0).SetFail("Zelk_SearchDevice");
    Search(0);
    ASSERT_TRUE(WaitNotifies(2));
    n = Notifies();
    EXPECT_EQ(n[1].result, -1);
    EXPECT_EQ(n[1].Word(MsgOff::Value), 0);
    EXPECT_EQ(StoredCount(0), 0);
}

TEST_F(LanSearch, AnEleventhAdapterIsRefused)
{
    std::vector<int> facs;
    // Kinds 0 to 10 make eleven adapters, one more than there are slots.
    for (int fac = 0; fac <= 10; ++fac)
        facs.push_back(fac);
    Make(facs, 20);
    Search(CConfigureMdl::SEARCH_ALL_KINDS);
    // Twelve notifies are the announcement and eleven ends; the refused adapter gets its end as
    // well.
    ASSERT_TRUE(WaitNotifies(12));
    const std::vector<Inner_Msg_t> n = Notifies();
    // The announced count includes the adapter that is then refused, so it is 11 although only 10
    // searches complete.
    EXPECT_EQ(n[0].Word(MsgOff::Channel), 11);
    int refused = 0;
    int done = 0;
    for (size_t i = 1; i < n.size(); ++i) {
        if (n[i].result == -1) {
            ++refused;
            EXPECT_EQ(n[i].Word(MsgOff::Value), 1);  // kind 1 goes last, past the tenth slot
        } else {
            ++done;
        }
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(done, 10);
    EXPECT_EQ(StoredCount(1), 0);
}

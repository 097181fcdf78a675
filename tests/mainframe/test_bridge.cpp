// The logic bridge: numbering and keeping of requests, the pump's order and pace, shutdown.

#include "BridgeTestKit.h"

#include <QThread>

#include <atomic>
#include <map>
#include <future>
#include <thread>

using namespace bridgetest;

namespace {

// Gives each test a reset context, a window built as BridgeOnly and a fake logic side. The fake
// records what the window sends, and Sent() reads it back; Answer() and OnLogicMsgCallback feed
// replies in from the other direction.
class BridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
        // The fake is handed the raw window pointer, so the window has to outlive it. TearDown
        // therefore drops the fake first, and the member order below gives the same sequence.
        m_logic = std::make_unique<FakeLogic>(m_wnd.get());
    }
    void TearDown() override
    {
        m_logic.reset();
        m_wnd.reset();
    }

    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<FakeLogic> m_logic;
};

TEST_F(BridgeTest, RequestsGetFreshNumbersAndTheirCopyIsTakenOnce)
{
    Inner_Msg_t a = Inner_Msg_t::Make(264, MSG_REQUEST);
    // The value 7 is a marker that lets the kept copy be told apart from the second request, which
    // leaves this word alone.
    a.SetWord(40, 7);
    Inner_Msg_t b = Inner_Msg_t::Make(264, MSG_REQUEST);
    m_wnd->SendLogicMsg(&a);
    m_wnd->SendLogicMsg(&b);
    const auto sent = m_logic->Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_NE(0, sent[0].sequence);
    EXPECT_LT(sent[0].sequence, sent[1].sequence);
    // SendLogicMsg writes the number back into the caller's message. The other tests depend on
    // this when they pass their own request to Answer().
    EXPECT_EQ(a.sequence, sent[0].sequence);  // the caller sees its number

    CAppContext* ctx = CAppContext::GetInstance();
    Inner_Msg_t kept;
    // Taking a kept request also removes it: the first take returns 0, a second take of the same
    // number returns -1, and the other request stays available.
    ASSERT_EQ(0, ctx->TakePendingRequest(sent[0].sequence, &kept));
    EXPECT_EQ(7, kept.Word(40));
    EXPECT_EQ(-1, ctx->TakePendingRequest(sent[0].sequence, &kept));
    EXPECT_EQ(0, ctx->TakePendingRequest(sent[1].sequence, &kept));
}

TEST_F(BridgeTest, NotificationsKeepTheirSequenceWordAndLeaveNoCopy)
{
    Inner_Msg_t n = Inner_Msg_t::Make(166, MSG_NOTIFY);
    n.sequence = 77;  // a colour notification carries its hue here
    m_wnd->SendLogicMsg(&n);
    const auto sent = m_logic->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(77, sent[0].sequence);
    Inner_Msg_t kept;
    EXPECT_EQ(-1, CAppContext::GetInstance()->TakePendingRequest(77, &kept));
}

TEST_F(BridgeTest, NothingIsSentOnceShutdownBegan)
{
    m_wnd->BeginShutdown();
    Inner_Msg_t r = Inner_Msg_t::Make(264, MSG_REQUEST);
    Inner_Msg_t n = Inner_Msg_t::Make(203, MSG_NOTIFY);
    // A return of 0 goes with nothing having been sent here, so callers cannot count on a number
    // after BeginShutdown().
    EXPECT_EQ(0, m_wnd->SendLogicMsg(&r));
    EXPECT_EQ(0, m_wnd->SendLogicMsg(&n));
    EXPECT_TRUE(m_logic->Sent().empty());
    EXPECT_EQ(0, r.sequence);  // not numbered, not kept
}

TEST_F(BridgeTest, RepliesOfUnknownOrTakenRequestsAreDropped)
{
    int upgrades = 0;
    QObject::connect(m_wnd.get(), &FatherTabWidget::sig_UpgradeResult, [&](int) { ++upgrades; });

    Inner_Msg_t req = Inner_Msg_t::Make(277, MSG_REQUEST);
    m_wnd->SendLogicMsg(&req);
    // The first answer uses up the kept request. The second carries the same number, finds no copy
    // and must not raise the signal again.
    m_logic->Answer(m_logic->Sent(277).at(0), 0);
    m_logic->Answer(m_logic->Sent(277).at(0), 0);  // the same number again
    Inner_Msg_t stray = Inner_Msg_t::Make(277, MSG_RESPONSE);
    // No request was sent under this number, so the reply has nothing to be matched with. It
    // enters through the callback directly, because Answer() needs a recorded request.
    stray.sequence = 999999;
    FatherTabWidget::OnLogicMsgCallback(&stray, m_wnd.get());
    ASSERT_TRUE(PumpUntil([&] { return upgrades >= 1 && CAppContext::GetInstance()->MailboxCount() == 0; }));
    // Everything the pump took has been queued; let it run and check nothing more arrives.
    QCoreApplication::processEvents();
    // The pause leaves time for a late second signal. Without it the count of 1 could be read
    // before a wrong extra reply had been handled.
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(1, upgrades);
}

TEST_F(BridgeTest, MessagesPostedByManyThreadsArriveInMailboxOrder)
{
    std::vector<int> got;
    QObject::connect(m_wnd.get(), &FatherTabWidget::sig_UpdateDevice, [&](int v) { got.push_back(v); });
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                Inner_Msg_t n = Inner_Msg_t::Make(17, MSG_NOTIFY);
                // Packs thread and position into one value: thread 2 at position 7 posts 2007,
                // which is split again by / 1000 and % 1000. This works as long as kEach stays at
                // or below 1000.
                n.SetWord(40, t * 1000 + i);
                CAppContext::GetInstance()->PostMailboxMsg(n);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Waits for 4 * 50 = 200 values. A lost message makes the wait fail, so the order check below
    // runs on a full set.
    ASSERT_TRUE(PumpUntil([&] { return got.size() == size_t(kThreads * kEach); }));
    std::map<int, int> last;
    for (int v : got) {
        const int t = v / 1000;
        auto it = last.find(t);
        // Only the order within one thread is checked, since the scheduler decides how the threads
        // interleave. A thread's first value has no predecessor to compare with.
        if (it != last.end())
            EXPECT_LT(it->second, v % 1000) << "thread " << t;
        last[t] = v % 1000;
    }
}

TEST(BridgePump, HandlesAHundredWaitingMessagesWithoutIdling)
{
    App();
    ResetContext();
    auto wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
    std::promise<void> allPosted;
    std::shared_future<void> posted = allPosted.get_future().share();
    std::atomic<int> handled{0};
    // Both idle readings start at -1, which a real count cannot be, so the wait further down can
    // tell "not recorded yet" from a count of 0.
    std::atomic<int> idleAtFirst{-1};
    std::atomic<int> idleAtLast{-1};
    // Alarm log entries are written on the pump itself: the handler runs there.
    QObject::connect(
        wnd.get(), &FatherTabWidget::sig_InsertAlarmInfo, wnd.get(),
        [&](int) {
            const int n = ++handled;
            if (n == 1) {
                // Blocks the pump inside its first message until the rest are posted. The idle
                // count is read only after that, so waits from the time before the backlog do not
                // count.
                posted.wait();  // the other 99 wait in the mailbox meanwhile
                idleAtFirst = wnd->PumpIdleWaits();
            } else if (n == 100) {
                idleAtLast = wnd->PumpIdleWaits();
            }
        },
        Qt::DirectConnection);
    auto post = [](int i) {
        Inner_Msg_t n = Inner_Msg_t::Make(5, MSG_NOTIFY);
        // Word 20 picks the kind of log entry: 3 leads to the alarm signal here, while the
        // operator log test in test_dispatch.cpp sends the same code 5 with 10.
        n.SetWord(20, 3);
        n.SetWord(40, i);
        CAppContext::GetInstance()->PostMailboxMsg(n);
    };
    post(0);
    // The pump must be inside the handler before the other 99 are posted. Otherwise it could take
    // some of them early and the backlog would be smaller.
    ASSERT_TRUE(PumpUntil([&] { return handled.load() >= 1; }));
    for (int i = 1; i < 100; ++i)
        post(i);
    allPosted.set_value();
    ASSERT_TRUE(PumpUntil([&] { return idleAtLast.load() >= 0; }));
    // Equal counts mean the pump did not go idle once between message 1 and message 100.
    EXPECT_EQ(idleAtFirst.load(), idleAtLast.load());
    // With an empty mailbox the pump keeps waking at its bound.
    const int idle = wnd->PumpIdleWaits();
    EXPECT_TRUE(PumpUntil([&] { return wnd->PumpIdleWaits() >= idle + 5; }));
}

TEST(BridgePump, StopsAndLeavesLaterMessagesUnhandled)
{
    App();
    ResetContext();
    auto wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
    wnd->StopLogicMsgPump();
    Inner_Msg_t n = Inner_Msg_t::Make(17, MSG_NOTIFY);
    CAppContext::GetInstance()->PostMailboxMsg(n);
    // Gives a pump that was still running time to take the message. The count of 1 would prove
    // little if read at once.
    QThread::msleep(30);
    EXPECT_EQ(1, CAppContext::GetInstance()->MailboxCount());
    ResetContext();
}

}  // namespace

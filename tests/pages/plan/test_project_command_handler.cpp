// The tour runner's hands over the real window records of live page 0, the video facade and
// the bridge's fake logic layer: which windows are busy, window keys, opening only what is not
// shown, the close rules, and a tour played and stopped.

#include "BridgeTestKit.h"

#include <QSignalSpy>
#include <QWidget>

#include "mainframe/MonitorHandle.h"
#include "pages/plan/ProjectCommandHandler.h"
#include "store/XMLMonitorScheme.h"

using namespace bridgetest;

namespace {

// Drives the tour's window operations through the CProjectCommandHandler singleton and judges them
// by two traces: the live window records kept in CAppContext and the messages that reach the fake
// logic layer. A test sets a window's record with Shows, calls the handler, then runs Settle so
// that queued work is done before it reads the records or the sent messages, where 161 is an open
// and 152 a close. The singletons outlive a test, so SetUp resets them before use and TearDown
// releases them while the window and fake they work with still exist.
class TourHands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        m_store = std::make_unique<ScratchStore>();
        m_wnd = std::make_unique<FatherTabWidget>();
        m_logic = std::make_unique<FakeLogic>(m_wnd.get());
        CMonitorHandle::ReleaseInstance();
        // The stub answers 0 for whatever path and size it gets, so the results do not depend on
        // the disk of the machine that runs the test.
        CMonitorHandle::SetDiskCheck([](const QString&, uint64_t) { return 0; });
        m_dev = m_store->AddDevice("Gate", "10.0.0.5");
        m_store->SetLoggedIn(m_dev, 11);
        // Binds windows 0 to 3 of live page 0. winId() makes Qt create the native handle that the
        // binding stores, and index 75, used further down, stays unbound.
        for (int i = 0; i < 4; ++i) {
            m_cells.push_back(std::make_unique<QWidget>());
            QWidget* cell = m_cells.back().get();
            CAppContext::GetInstance()->BindLiveWnd(cell, static_cast<uint32_t>(cell->winId()), i, 0);
        }
        m_hands = CProjectCommandHandler::GetInstance();
    }
    void TearDown() override
    {
        CProjectCommandHandler::ReleaseInstance();
        CMonitorHandle::ReleaseInstance();
        CMonitorHandle::SetDiskCheck(nullptr);
        // The fake was built on a raw pointer to m_wnd, so it has to go before the window does.
        m_logic.reset();
        m_wnd.reset();
        m_store.reset();
    }
    // An ASSERT in a helper leaves only the helper, so a mailbox that never drains marks the test
    // failed but the test runs on. The five rounds give about 75 ms for events that follow the
    // last mailbox message.
    void Settle()
    {
        ASSERT_TRUE(PumpUntil([] { return CAppContext::GetInstance()->MailboxCount() == 0; }));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(15);
        }
    }
    CWindowState* Live(int i) { return CAppContext::GetInstance()->GetLiveWndState(0, i); }
    // Writes the record directly and sends nothing, so a later 152 or 161 message can come only
    // from the call under test.
    void Shows(int i, int state, int kind, int dev, int ch, int stream = 1)
    {
        CWindowState* s = Live(i);
        s->m_nPlayState = state;
        s->m_nWndType = kind;
        s->m_nDevID = dev;
        s->m_nChannel = ch;
        s->m_nStream = stream;
    }

    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<FakeLogic> m_logic;
    std::vector<std::unique_ptr<QWidget>> m_cells;
    CProjectCommandHandler* m_hands = nullptr;
    int m_dev = 0;
};

TEST_F(TourHands, IsOneObjectUntilReleased)
{
    EXPECT_EQ(m_hands, CProjectCommandHandler::GetInstance());
    CProjectCommandHandler::ReleaseInstance();
    CProjectCommandHandler::ReleaseInstance();   // nothing to release
    m_hands = CProjectCommandHandler::GetInstance();
    EXPECT_NE(nullptr, m_hands);
}

TEST_F(TourHands, BusyWindowsAndKeys)
{
    struct Case
    {
        int state, kind;
        bool busy;
    };
    // In state 1 the kind decides: kind 3, the tour's own video, leaves the window usable, while
    // kinds 1, 2 and 5 hold it. In state 2 even kind 3 is busy.
    const Case cases[] = {
        {0, 0, false}, {1, 3, false}, {1, 1, true}, {1, 2, true}, {1, 5, true}, {2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << "/" << c.kind);
        Shows(1, c.state, c.kind, 12, 3);
        EXPECT_EQ(c.busy, m_hands->IsWindowBusy(1));
        EXPECT_EQ("12:3", m_hands->WindowKey(1));
    }
    // A reset window still has a key, "0:0", while a window that does not exist gives an empty
    // one, so the two can be told apart.
    Live(1)->Reset();
    EXPECT_EQ("0:0", m_hands->WindowKey(1));
    EXPECT_TRUE(m_hands->IsWindowBusy(75));   // no such window
    EXPECT_TRUE(m_hands->WindowKey(75).isEmpty());
}

TEST_F(TourHands, OpensOnlyWhatTheWindowDoesNotShow)
{
    // The channel asks for stream 2 while window 0 shows stream 1. Device and channel alone decide
    // that nothing needs opening.
    XMLChannel ch(m_dev, 2, 2, 5, -1);
    Shows(0, 1, 1, m_dev, 2, 1);   // the operator's main stream of that very channel
    EXPECT_EQ(0, m_hands->OpenChannel(&ch, 0));
    // Without this wait the empty message lists would prove nothing, as an open could still be
    // queued.
    Settle();
    EXPECT_TRUE(m_logic->Sent(161).empty());
    EXPECT_TRUE(m_logic->Sent(152).empty());

    EXPECT_EQ(0, m_hands->OpenChannel(&ch, 1));
    Settle();
    const auto open = m_logic->Sent(161);
    ASSERT_EQ(1u, open.size());
    EXPECT_EQ(2, open[0].Word(16));   // channel
    EXPECT_EQ(2, open[0].Word(20));   // sub stream
    EXPECT_EQ(3, open[0].Word(24));   // tour video
    EXPECT_EQ(1, open[0].Word(48));   // window
    EXPECT_EQ(-1, m_hands->OpenChannel(&ch, 75));
}

TEST_F(TourHands, CloseRules)
{
    struct Case
    {
        const char* what;
        int state, kind, dev, ch;
        bool closed;
    };
    // A dev of 0 in the table means m_dev, whose id is known only at run time. An operator's video
    // survives only when it shows the very channel being closed, here channel 2.
    const Case cases[] = {
        {"idle", 0, 0, 0, 0, false},
        {"operator's video of that channel", 1, 1, 0, 2, false},
        {"operator's video of another channel", 1, 1, 0, 3, true},
        {"tour video", 1, 3, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_logic->Clear();
        Shows(2, c.state, c.kind, c.dev ? c.dev : m_dev, c.ch);
        EXPECT_EQ(0, m_hands->CloseChannel(m_dev, 2, 2));
        Settle();
        EXPECT_EQ(c.closed, !m_logic->Sent(152).empty());
        // A closed window drops to play state 0, and a spared one keeps the state Shows gave it.
        EXPECT_EQ(c.closed ? 0 : c.state, Live(2)->m_nPlayState);
        Live(2)->Reset();
    }
    // Closing in a missing window returns 0, unlike OpenChannel, which returns -1 for the same
    // index.
    EXPECT_EQ(0, m_hands->CloseChannel(m_dev, 2, 75));
}

TEST_F(TourHands, TourPlaysAndStopKeepsTheOperatorsVideo)
{
    XMLMonitorScheme scheme;
    XMLPlan* plan = scheme.AddPlan("Gate");
    auto* task = new XMLTask(0, "Four", 4, -1);
    for (int i = 0; i < 4; ++i)
        task->GetWindow(i)->AddChannel(m_dev, i, 1, 100, -1);
    plan->AddTask(task);
    CProcessMonitorProject& runner = m_hands->m_runner;
    runner.SetScheme(&scheme);
    QSignalSpy split(m_wnd.get(), &FatherTabWidget::sig_ChangeShowWnd);
    runner.SetPlan(plan, true);
    // Tick is called by hand instead of Start, so the test steps the runner without waiting for
    // real time.
    runner.Tick();
    Settle();
    ASSERT_EQ(1, split.count());
    EXPECT_EQ(4, split.at(0).at(0).toInt());
    ASSERT_EQ(4u, m_logic->Sent(161).size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(3, Live(i)->m_nWndType) << i;
        EXPECT_EQ(i, Live(i)->m_nChannel) << i;
    }
    // The operator opens a channel of their own in window 3.
    CMonitorHandle::GetInstance()->OpenVideo(m_dev, 3, 1, 3, 1, 1, 0, 0, 0, 0);
    Settle();
    // The runner gets one more tick while window 3 holds the operator's video. Clearing afterwards
    // leaves only the closes that Stop causes.
    runner.Tick();
    m_logic->Clear();
    ASSERT_TRUE(runner.Stop());
    Settle();
    std::vector<int> closed;
    for (const Inner_Msg_t& m : m_logic->Sent(152))
        closed.push_back(m.Word(20));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), closed);
    EXPECT_EQ(1, Live(3)->m_nPlayState);
    EXPECT_EQ(1, Live(3)->m_nWndType);
}

TEST_F(TourHands, StartAndStopRepeatedWhileTicksRun)
{
    XMLMonitorScheme scheme;
    XMLPlan* plan = scheme.AddPlan("Gate");
    auto* task = new XMLTask(0, "Turns", 2, 1);   // a new task every second
    task->GetWindow(0)->AddChannel(m_dev, 0, 1, 1, -1);
    task->GetWindow(0)->AddChannel(m_dev, 1, 1, 1, -1);
    task->GetWindow(1)->AddChannel(m_dev, 2, 2, 1, -1);
    plan->AddTask(task);
    CProcessMonitorProject& runner = m_hands->m_runner;
    runner.SetScheme(&scheme);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        runner.SetPlan(plan, true);
        // The expected count is relative to this value, so ticks from earlier rounds cannot
        // satisfy the wait.
        const int before = runner.TickCount();
        ASSERT_TRUE(runner.Start());
        ASSERT_TRUE(PumpUntil([&] { return runner.TickCount() >= before + 2; }, 20000));
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(runner.Stop());
        EXPECT_LT(t.elapsed(), 1100);
        Settle();
        EXPECT_EQ(0, Live(0)->m_nPlayState);   // the tour's windows are closed
        EXPECT_EQ(0, Live(1)->m_nPlayState);
        const int ticks = runner.TickCount();
        const size_t opens = m_logic->Sent(161).size();
        // The condition is never true, so this pumps for the full time, longer than the one-second
        // task step. A runner still alive would tick or open something meanwhile.
        PumpUntil([] { return false; }, 1500);
        EXPECT_EQ(ticks, runner.TickCount());
        EXPECT_EQ(opens, m_logic->Sent(161).size());
    }
}

}  // namespace

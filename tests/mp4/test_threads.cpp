// Thread services of the MP4 support library: threads with queues, threadlets on pooled
// threads, timers.
#include "mp4/support/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace mp4s;

namespace {

// Waits up to a second for a condition; the tests never sleep longer than they must.
template <class F>
bool eventually(F f)
{
    // The condition is tested before each sleep, so one that already holds costs no time. Sleeps
    // may overrun, which makes a second the shortest wait before giving up.
    for (int i = 0; i < 1000; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return f();
}

class Counter final : public CThread {
public:
    Counter() : CThread("Counter", 10, 4) {}
    // Stopping in this destructor, and waiting for the body to end, keeps the thread from touching
    // sum and stops after they are gone.
    ~Counter() override { Stop(true); }
    std::atomic<int> sum{0};
    std::atomic<int> stops{0};

protected:
    void ThreadBody() override
    {
        Message m;
        while (Recv(&m, true)) {
            if (m.code == kStopMessage) {
                ++stops;
                // A stop message ends the loop only once m_running is false. One that arrives
                // while the thread should run is counted and skipped.
                if (!m_running)
                    break;
                continue;
            }
            sum += int(m.param1);
        }
    }
};

TEST(Threads, ThreadRunsItsBodyUntilStoppedAndCanStartAgain)
{
    Counter c;
    EXPECT_EQ(c.Id(), -1);
    ASSERT_TRUE(c.Start());
    EXPECT_FALSE(c.Start());   // already running
    EXPECT_TRUE(c.Send(1, 5));
    EXPECT_TRUE(c.Send(1, 7));
    // Had this message been accepted, the sum could go past the 12 = 5 + 7 awaited below.
    EXPECT_FALSE(c.Send(1, 1, 0, 10));   // priority 10 or more is refused
    EXPECT_TRUE(eventually([&] { return c.sum == 12; }));
    EXPECT_NE(c.Id(), -1);
    EXPECT_NE(CThreadManager::Instance()->ThreadTable().find("Counter"), std::string::npos);
    c.Stop(true);
    // This is checked without polling because Stop(true) returns only after the body has finished.
    EXPECT_EQ(c.stops, 1);
    EXPECT_EQ(CThreadManager::Instance()->ThreadTable().find("Counter"), std::string::npos);
    ASSERT_TRUE(c.Start());
    EXPECT_TRUE(c.Send(1, 1));
    // The restarted thread works on the same object, so the sum goes on from 12 to 13.
    EXPECT_TRUE(eventually([&] { return c.sum == 13; }));
}

TEST(Threads, MessageQueueRefusesWhenFullOrDisabled)
{
    CMsgQue* q = CMsgQue::Create(2);
    EXPECT_TRUE(q->Send(1, 2, 3, 0));
    EXPECT_TRUE(q->Send(4, 5, 6, 9));
    EXPECT_FALSE(q->Send(7, 0, 0, 0));
    Message m;
    // The message that comes out first was sent first and also has the lower priority number, 0
    // against 9.
    ASSERT_TRUE(q->Recv(&m, false));
    EXPECT_EQ(m.code, 1u);
    EXPECT_EQ(m.param1, 2u);
    EXPECT_EQ(m.param2, 3u);
    // One message is still queued here, so the failed Recv below shows that Clear dropped it.
    q->Clear();
    EXPECT_FALSE(q->Recv(&m, false));
    q->Disable();
    EXPECT_FALSE(q->Send(1, 0, 0, 0));
    delete q;
}

std::atomic<int> g_jobArg{0};
void job(int32_t arg)
{
    g_jobArg = arg;
}

// The job blocks until the test sets release, so the checks on a busy threadlet cannot race with
// its end.
TEST(Threads, ThreadletRunsOneJobAtATimeOnAPooledThread)
{
    Threadlet t;
    std::atomic<bool> release{false};
    struct Blocker {
        std::atomic<bool>* release;
        std::atomic<int> ran{0};
        void Run(int32_t) {
            while (!*release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
        }
    } blocker{&release};
    ASSERT_TRUE(t.Start("Worker", CDelegate(&blocker, &Blocker::Run), 0, 0));
    EXPECT_TRUE(t.Busy());
    EXPECT_GT(t.ThreadId(), 0);
    EXPECT_TRUE(t.RunFlag());
    // Stop only clears the run flag. This job never looks at the flag, so the threadlet stays busy
    // and refuses a second Start until release is set.
    t.Stop();
    EXPECT_FALSE(t.RunFlag());
    EXPECT_FALSE(t.Start("Worker", CDelegate(job), 1, 0));   // still busy
    release = true;
    EXPECT_TRUE(eventually([&] { return !t.Busy(); }));
    EXPECT_EQ(blocker.ran, 1);
    EXPECT_EQ(t.ThreadId(), -1);
    ASSERT_TRUE(t.Start("Worker", CDelegate(job), 42, 0));
    EXPECT_TRUE(eventually([] { return g_jobArg == 42; }));
}

std::atomic<int> g_ticks{0};
void tick(int32_t) { ++g_ticks; }
std::atomic<int> g_shots{0};
void shot(int32_t arg) { g_shots += arg; }

TEST(Threads, TimersFireOnceOrPeriodicallyUntilStopped)
{
    CInfra::Instance()->Start();
    EXPECT_NE(CThreadManager::Instance()->ThreadTable().find("TimerManager"), std::string::npos);
    EXPECT_NE(CThreadManager::Instance()->ThreadTable().find("Main"), std::string::npos);

    CTimer* once = CTimer::Create("Once");
    // The arguments after the delegate are the job's argument, the first delay and the period. A
    // period of 0 makes the timer fire once.
    ASSERT_TRUE(once->Start(CDelegate(shot), 1, 5, 0));
    EXPECT_TRUE(once->IsStarted());
    EXPECT_TRUE(eventually([&] { return g_shots == 1; }));
    EXPECT_TRUE(once->IsFinished());
    EXPECT_FALSE(once->IsStarted());

    CTimer* periodic = CTimer::Create("Periodic");
    ASSERT_TRUE(periodic->Start(CDelegate(tick), 0, 1, 2));
    EXPECT_NE(CTimerManager::Instance()->TimerTable().find("Periodic"), std::string::npos);
    EXPECT_TRUE(eventually([] { return g_ticks >= 3; }));
    periodic->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // a job already started may end
    // The count is taken after the pause, so a tick already under way at Stop is not mistaken for
    // a new one.
    const int after = g_ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_ticks, after);

    // stopping a pending one-shot timer with call-now runs its job at once
    CTimer* late = CTimer::Create("Late");
    ASSERT_TRUE(late->Start(CDelegate(shot), 10, 60000, 0));
    late->Stop(true);
    // The shared counter holds 1 from the first timer, and this job adds its argument 10.
    EXPECT_TRUE(eventually([] { return g_shots == 11; }));
    delete once;
    delete periodic;
    delete late;
    CTimerManager::Instance()->StopThread();
}

} // namespace

// The tour runner over an in-memory scheme, a recording fake of the window side and a clock
// of its own: task times, channel turns, busy windows, schedules, plans edited between ticks,
// and the pacing thread's start and stop.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "pages/plan/MonitorProjectHandler.h"
#include "pages/plan/ProcessMonitorProject.h"
#include "store/XMLMonitorScheme.h"

namespace {

QCoreApplication* App()
{
    static int argc = 1;
    static char arg0[] = "plan_test";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

struct Event
{
    int t;
    char op;   // 'L' layout, 'O' open, 'C' close
    int wnd;   // window, or the window count of a layout
    QString key;
};

// Windows of live page 0 as the runner sees them: a window shows what was opened there last,
// a layout empties the windows it covers, the operator's windows are busy.
class FakeWindows : public IMonitorProjectHandler
{
public:
    FakeWindows() { m_keys.assign(CProcessMonitorProject::kWindows, QStringLiteral("0:0")); }

    bool IsWindowBusy(int i) override { return m_busy.count(i) > 0; }
    int SetLayout(int n) override
    {
        m_events.push_back({m_now, 'L', n, {}});
        for (int i = 0; i < n; ++i) {
            m_busy.erase(i);
            m_keys[i] = QStringLiteral("0:0");
        }
        return 0;
    }
    QString WindowKey(int i) override { return m_keys.at(i); }
    int OpenChannel(XMLChannel* ch, int i) override
    {
        const QString key = QStringLiteral("%1:%2").arg(ch->id).arg(ch->no);
        m_events.push_back({m_now, 'O', i, key});
        m_keys[i] = key;
        if (m_onOpen)
            m_onOpen(i);
        return 0;
    }
    int ReservedOperation(int, int, int, int) override { return 0; }
    int CloseChannel(int dev, int ch, int i) override
    {
        m_events.push_back({m_now, 'C', i, QStringLiteral("%1:%2").arg(dev).arg(ch)});
        if (!IsWindowBusy(i))
            m_keys[i] = QStringLiteral("0:0");
        return 0;
    }

    // The operator opens video of their own in a window.
    void OperatorOpens(int i, const QString& key)
    {
        m_busy.insert({i, true});
        m_keys[i] = key;
    }
    void OperatorCloses(int i)
    {
        m_busy.erase(i);
        m_keys[i] = QStringLiteral("0:0");
    }

    std::vector<int> Times(char op, int wnd = -1) const
    {
        std::vector<int> out;
        for (const Event& e : m_events)
            if (e.op == op && (wnd < 0 || e.wnd == wnd))
                out.push_back(e.t);
        return out;
    }
    std::vector<QString> Keys(char op, int wnd) const
    {
        std::vector<QString> out;
        for (const Event& e : m_events)
            if (e.op == op && e.wnd == wnd)
                out.push_back(e.key);
        return out;
    }
    std::vector<int> LayoutCounts() const
    {
        std::vector<int> out;
        for (const Event& e : m_events)
            if (e.op == 'L')
                out.push_back(e.wnd);
        return out;
    }

    int m_now = 0;
    std::vector<Event> m_events;
    // Runs inside an open, as a nested event loop of a modal box would.
    std::function<void(int)> m_onOpen;

private:
    std::vector<QString> m_keys;
    std::map<int, bool> m_busy;
};

// A task with windows; each window a list of (device, channel, stay) channels.
using ChannelSpec = std::tuple<int, int, int>;
XMLTask* MakeTask(const char* name, int windows, int time, std::vector<std::vector<ChannelSpec>> channels)
{
    auto* t = new XMLTask(0, name, windows, time);
    for (size_t i = 0; i < channels.size(); ++i)
        for (const ChannelSpec& c : channels[i])
            t->GetWindow(static_cast<int>(i))->AddChannel(std::get<0>(c), std::get<1>(c), 1, std::get<2>(c), -1);
    return t;
}

class Runner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        m_runner = std::make_unique<CProcessMonitorProject>(&m_wnd);
        m_runner->SetScheme(&m_scheme);
        m_runner->SetClock([this] { return m_base.addSecs(m_wnd.m_now); });
    }
    void TearDown() override { m_runner.reset(); }

    // Ticks once a second from the present time up to and including the given second.
    void RunTo(int second)
    {
        for (; m_next <= second; ++m_next) {
            m_wnd.m_now = m_next;
            m_runner->Tick();
        }
    }
    void StartPlan(XMLPlan* plan)
    {
        m_runner->SetPlan(plan, true);
        m_next = 0;
    }

    XMLMonitorScheme m_scheme;
    FakeWindows m_wnd;
    int m_next = 0;   // the next second to tick
    QDateTime m_base{QDate(2026, 3, 2), QTime(10, 0, 0)};
    std::unique_ptr<CProcessMonitorProject> m_runner;
};

TEST_F(Runner, TasksFollowEachOtherEachForItsTimeAndThePlanRepeats)
{
    XMLPlan* plan = m_scheme.AddPlan("Day");
    plan->AddTask(MakeTask("Four", 4, 30, {{{1, 0, 10}}}));
    plan->AddTask(MakeTask("One", 1, 20, {{{2, 0, 10}}}));
    StartPlan(plan);
    RunTo(130);
    EXPECT_EQ((std::vector<int>{0, 30, 50, 80, 100, 130}), m_wnd.Times('L'));
    EXPECT_EQ((std::vector<int>{4, 1, 4, 1, 4, 1}), m_wnd.LayoutCounts());
    // The task that ends closes its tour window before the next is laid out.
    EXPECT_EQ((std::vector<int>{30, 50, 80, 100, 130}), m_wnd.Times('C', 0));
}

TEST_F(Runner, WindowTurnsThroughItsChannelsEachForItsOwnStay)
{
    XMLPlan* plan = m_scheme.AddPlan("Turn");
    plan->AddTask(MakeTask("AB", 4, -1, {{{1, 1, 5}, {1, 2, 8}}, {}}));
    StartPlan(plan);
    RunTo(40);
    EXPECT_EQ((std::vector<int>{0, 5, 13, 18, 26, 31, 39}), m_wnd.Times('O', 0));
    EXPECT_EQ((std::vector<QString>{"1:1", "1:2", "1:1", "1:2", "1:1", "1:2", "1:1"}), m_wnd.Keys('O', 0));
    EXPECT_TRUE(m_wnd.Times('O', 1).empty());   // a window without channels stays closed
    EXPECT_EQ(std::vector<int>{0}, m_wnd.Times('L'));   // a negative task time never runs out
}

TEST_F(Runner, TaskTimesFromZeroToNegative)
{
    struct Case
    {
        int time;
        std::vector<int> layouts;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6}},
        {3, {0, 3, 6}},
        {-1, {0}},
        {-100, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        m_scheme.ClearPlans();
        m_wnd.m_events.clear();
        XMLPlan* plan = m_scheme.AddPlan("Times");
        plan->AddTask(MakeTask("T", 1, c.time, {{{1, 0, 1}}}));
        StartPlan(plan);
        RunTo(6);
        EXPECT_EQ(c.layouts, m_wnd.Times('L'));
    }
}

TEST_F(Runner, OneChannelWindowIsOpenedOnceAndNotReopenedAfterTheOperatorClosesIt)
{
    XMLPlan* plan = m_scheme.AddPlan("One");
    plan->AddTask(MakeTask("T", 1, -1, {{{7, 3, 5}}}));
    StartPlan(plan);
    RunTo(60);
    EXPECT_EQ(std::vector<int>{0}, m_wnd.Times('O', 0));
    EXPECT_TRUE(m_wnd.Times('C').empty());
    m_wnd.OperatorCloses(0);
    RunTo(120);
    EXPECT_EQ(std::vector<int>{0}, m_wnd.Times('O', 0));
}

TEST_F(Runner, BusyWindowsKeepTheOperatorsVideoUntilTheNextLayout)
{
    XMLPlan* plan = m_scheme.AddPlan("Busy");
    plan->AddTask(MakeTask("Two", 2, 10, {{{1, 0, 3}, {1, 1, 3}}, {{2, 0, 3}, {2, 1, 3}}}));
    plan->AddTask(MakeTask("Two again", 2, 10, {{{3, 0, 3}}, {{4, 0, 3}}}));
    StartPlan(plan);
    RunTo(4);
    m_wnd.OperatorOpens(1, "9:9");
    RunTo(10);
    // Window 1 opened its first two channels only, then the next task's; at the end of the task only window 0 is closed.
    EXPECT_EQ((std::vector<int>{0, 3, 10}), m_wnd.Times('O', 1));
    EXPECT_EQ((std::vector<int>{10, 10}), m_wnd.Times('C', 0));
    EXPECT_TRUE(m_wnd.Times('C', 1).empty());
    // The next task's layout closes every window it covers, and window 1 plays the tour again.
    EXPECT_EQ((std::vector<QString>{"2:0", "2:1", "4:0"}), m_wnd.Keys('O', 1));
}

TEST_F(Runner, EmptyPlanShowsNothingUntilATaskIsAdded)
{
    XMLPlan* plan = m_scheme.AddPlan("Empty");
    StartPlan(plan);
    RunTo(5);
    EXPECT_TRUE(m_wnd.m_events.empty());
    EXPECT_EQ(nullptr, m_runner->CurrentTask());
    plan->AddTask(MakeTask("Late", 1, 10, {{{5, 0, 10}}}));
    RunTo(6);
    EXPECT_EQ(std::vector<int>{6}, m_wnd.Times('L'));
    EXPECT_EQ(std::vector<int>{6}, m_wnd.Times('O', 0));
}

TEST_F(Runner, ScheduleItemInForceIsTheLatestBeginAtOrBeforeTheMinute)
{
    XMLPlan* morning = m_scheme.AddPlan("Morning");
    morning->AddTask(MakeTask("M", 1, -1, {{{1, 0, 10}}}));
    XMLPlan* evening = m_scheme.AddPlan("Evening");
    evening->AddTask(MakeTask("E", 1, -1, {{{2, 0, 10}}}));
    XMLProject* project = m_scheme.AddProject("Week");
    project->AddItemTask(morning->GetId(), 480, 0);
    project->AddItemTask(evening->GetId(), 1200, 0);
    project->AddItemTask(morning->GetId(), 1200, 0);   // same begin: the first in the list wins

    struct Case
    {
        QTime at;
        int plan;
    };
    const Case cases[] = {
        {QTime(0, 0), evening->GetId()},  {QTime(7, 59), evening->GetId()},
        {QTime(8, 0), morning->GetId()},  {QTime(12, 30), morning->GetId()},
        {QTime(19, 59), morning->GetId()}, {QTime(20, 0), evening->GetId()},
        {QTime(23, 59), evening->GetId()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.toString().toStdString());
        CProcessMonitorProject runner(&m_wnd);
        runner.SetScheme(&m_scheme);
        runner.SetClock([&] { return QDateTime(QDate(2026, 3, 2), c.at); });
        runner.SetProject(project);
        runner.Tick();
        EXPECT_EQ(c.plan, runner.PlanId());
        ASSERT_NE(nullptr, runner.CurrentTask());
    }
}

TEST_F(Runner, ChangeOfScheduleItemClosesTheTaskWindowsAndTakesTheNewPlan)
{
    XMLPlan* day = m_scheme.AddPlan("Day");
    day->AddTask(MakeTask("D", 1, -1, {{{1, 0, 1000}}}));
    XMLPlan* night = m_scheme.AddPlan("Night");
    night->AddTask(MakeTask("N", 1, -1, {{{2, 0, 1000}}}));
    XMLProject* project = m_scheme.AddProject("P");
    project->AddItemTask(day->GetId(), 480, 0);
    project->AddItemTask(night->GetId(), 1200, 0);
    m_base = QDateTime(QDate(2026, 3, 2), QTime(19, 59, 0));
    m_runner->SetProject(project);
    RunTo(61);
    EXPECT_EQ(night->GetId(), m_runner->PlanId());
    EXPECT_EQ((std::vector<QString>{"1:0"}), m_wnd.Keys('C', 0));
    EXPECT_EQ(std::vector<int>{60}, m_wnd.Times('C', 0));
}

// ---- Plans edited between ticks (also run under the address sanitizer) -------------------

class RunnerEdits : public Runner
{
protected:
    void SetUp() override
    {
        Runner::SetUp();
        m_plan = m_scheme.AddPlan("Edited");
        for (const char* name : {"T1", "T2", "T3"})
            m_plan->AddTask(MakeTask(name, 2, 5, {{{1, 0, 2}, {1, 1, 2}}, {{2, 0, 1}}}));
        m_planId = m_plan->GetId();
        StartPlan(m_plan);
        RunTo(2);
    }
    QString TaskName() const
    {
        return m_runner->CurrentTask() ? QString::fromUtf8(m_runner->CurrentTask()->GetName()) : QString();
    }
    XMLPlan* m_plan = nullptr;
    int m_planId = -1;
};

TEST_F(RunnerEdits, CurrentTaskRemovedKeepsTurningAndTheNextPositionFollows)
{
    m_plan->RemoveTask(m_plan->TaskAt(0)->GetId());
    RunTo(4);
    EXPECT_EQ("T1", TaskName());   // its own copy
    RunTo(5);
    EXPECT_EQ("T3", TaskName());   // position 1 of what is left
}

TEST_F(RunnerEdits, SwappedTasksPlayInTheirNewOrder)
{
    ASSERT_EQ(0, m_plan->SwapTasks(1, 2));
    RunTo(10);
    EXPECT_EQ("T3", QString::fromUtf8(m_plan->TaskAt(1)->GetName()));
    EXPECT_EQ("T2", TaskName());   // second move: position 2
}

TEST_F(RunnerEdits, TasksAddedAndEveryTaskRemovedBetweenTicks)
{
    m_plan->AddTask(MakeTask("T4", 1, 1, {{{4, 0, 1}}}));
    RunTo(15);
    EXPECT_EQ("T4", TaskName());
    m_plan->ClearTasks();
    RunTo(17);
    EXPECT_EQ(nullptr, m_runner->CurrentTask());   // the plan ran out: nothing shown
    m_plan->AddTask(MakeTask("T5", 1, 5, {{{5, 0, 1}}}));
    RunTo(18);
    EXPECT_EQ("T5", TaskName());
}

TEST_F(RunnerEdits, PlanRemovedStopsTheTasksButNotTheTurns)
{
    ASSERT_EQ(0, m_scheme.RemovePlan(m_planId));
    const size_t layouts = m_wnd.Times('L').size();
    RunTo(30);
    EXPECT_EQ(layouts, m_wnd.Times('L').size());
    EXPECT_EQ("T1", TaskName());
    EXPECT_GT(m_wnd.Times('O', 0).size(), 10u);   // window 0 keeps turning every 2 s
}

TEST_F(RunnerEdits, OtherWalkersOfThePlanDoNotMoveTheRunner)
{
    for (int t = 3; t <= 20; ++t) {
        for (XMLTask* task = m_plan->FirstTask(); task; task = m_plan->NextTask()) {
        }
        m_plan->FirstTask();
        RunTo(t);
    }
    // 0-4 T1, 5-9 T2, 10-14 T3, 15-19 T1, 20 T2
    EXPECT_EQ("T2", TaskName());
    EXPECT_EQ(1, m_runner->TaskPosition());
}

TEST_F(RunnerEdits, StopAndTickAskedForDuringAnOpenFinishAfterTheTick)
{
    m_wnd.m_events.clear();
    int nested = 0;
    m_wnd.m_onOpen = [&](int) {
        if (nested++ == 0) {
            m_runner->Tick();   // skipped: a tick is under way
            m_runner->Stop();
        }
    };
    RunTo(4);   // window 0 turns to its other channel
    m_wnd.m_onOpen = nullptr;
    EXPECT_EQ(nullptr, m_runner->CurrentTask());
    EXPECT_EQ(1u, m_wnd.Times('O').size());   // window 1 was not opened after the stop
    EXPECT_FALSE(m_wnd.Times('C', 0).empty());
    const size_t events = m_wnd.m_events.size();
    RunTo(5);   // the runner keeps its plan; a later tick starts it again at the first task
    EXPECT_GT(m_wnd.m_events.size(), events);
    EXPECT_EQ("T1", TaskName());
}

// ---- The pacing thread --------------------------------------------------------------------

bool PumpUntil(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

TEST_F(Runner, TicksRunOnTheGuiThreadAndStopEndsThemPromptly)
{
    XMLPlan* plan = m_scheme.AddPlan("Live");
    plan->AddTask(MakeTask("T", 1, -1, {{{1, 0, 1}, {1, 1, 1}}}));
    m_runner->SetClock([] { return QDateTime::currentDateTime(); });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        m_runner->SetPlan(plan, true);
        const int before = m_runner->TickCount();
        ASSERT_TRUE(m_runner->Start());
        ASSERT_TRUE(PumpUntil([&] { return m_runner->TickCount() >= before + 2; }, 20000));
        EXPECT_NE(nullptr, m_runner->CurrentTask());
        // The GUI thread busy for longer than a beat: the pacing thread posts a tick that is still
        // queued when Stop comes.
        QThread::msleep(1200);
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(m_runner->Stop());
        EXPECT_LT(t.elapsed(), 1100);
        EXPECT_FALSE(m_runner->isRunning());
        EXPECT_EQ(nullptr, m_runner->CurrentTask());
        const int after = m_runner->TickCount();
        const size_t events = m_wnd.m_events.size();
        // Stop joined the pacing thread, so every tick it posted is queued by now: a queued tick
        // does nothing once delivered.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(after, m_runner->TickCount());
        EXPECT_EQ(events, m_wnd.m_events.size());
    }
}

TEST_F(Runner, StopOfAStoppedRunnerAndDeletionWhileRunningReturn)
{
    EXPECT_TRUE(m_runner->Stop());
    XMLPlan* plan = m_scheme.AddPlan("P");
    plan->AddTask(MakeTask("T", 1, 5, {{{1, 0, 1}}}));
    m_runner->SetPlan(plan, true);
    m_runner->Start();
    ASSERT_TRUE(PumpUntil([&] { return m_runner->TickCount() >= 1; }, 20000));
    QElapsedTimer t;
    t.start();
    m_runner.reset();
    EXPECT_LT(t.elapsed(), 1100);
}

}  // namespace

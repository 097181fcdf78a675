#pragma once
// The tour runner: plays a tour plan of the monitor scheme on live page 0, task after task,
// each window turning through its channels.
//
// The thread only paces the ticks: once a second it posts a tick to the thread the runner
// object lives on (the GUI thread) and does not wait for it. All the work of a tick (reading
// the scheme, the window records, opening and closing video) therefore happens on the GUI
// thread, where the pages edit the scheme and the bridge changes the window records. A tick
// still queued when Stop begins does nothing, and Stop never waits for the GUI thread, so it
// cannot deadlock. A modal box shown while a window opens runs a nested event loop; a tick
// arriving there is skipped, and a Stop asked for there finishes when the tick under way ends.
//
// The runner keeps its own place: the plan's id and the position of the current task, looked
// up afresh at each tick. It never moves the plan's shared cursor, and a plan or task removed
// meanwhile is simply not found (a missing plan advances no task; the current task, a copy of
// its own, keeps turning its windows).

#include <QByteArray>
#include <QDateTime>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class IMonitorProjectHandler;
class XMLChannel;
class XMLMonitorScheme;
class XMLPlan;
class XMLProject;
class XMLTask;

class CProcessMonitorProject : public QThread
{
public:
    static constexpr int kWindows = 75;
    // The stay of a window whose key is empty (no video known to be shown there).
    static constexpr uint32_t kUnknownWindowStay = 10;

    explicit CProcessMonitorProject(IMonitorProjectHandler* handler);
    ~CProcessMonitorProject() override;

    // The scheme read (default: the configuration store's) and the clock (default: now).
    void SetScheme(XMLMonitorScheme* scheme) { m_scheme = scheme; }
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    void SetPlan(XMLPlan* plan, bool applyLayout);
    void SetProject(XMLProject* project);
    bool Start();
    bool Stop();
    void SetPaused(bool paused, bool reapplyLayout);
    void ResetWindow(int wndIndex);
    void ClearWindows();

    // One tick's work; runs on the GUI thread.
    void Tick();

    // What the runner plays (for the pages and tests).
    int PlanId() const { return m_planId; }
    int TaskPosition() const { return m_taskPos; }
    const XMLTask* CurrentTask() const { return m_task.get(); }
    // Ticks run so far (tests wait on it).
    int TickCount() const { return m_ticks.load(); }

protected:
    void run() override;

private:
    XMLMonitorScheme& Scheme();
    void PickItemTask(int minuteOfDay);
    void AdvanceTask(uint32_t now);
    // A copy of the task at a position of the runner's plan, or null (plan or task gone).
    std::unique_ptr<XMLTask> FetchTask(int position, bool* planFound);
    void LoadTask(std::unique_ptr<XMLTask> source);
    void ApplyTask(uint32_t now);
    void CloseTaskWindows();
    void DropTask();
    void WaitForThread();
    void FinishStop();

    XMLMonitorScheme* m_scheme = nullptr;
    std::function<QDateTime()> m_clock;

    bool m_hasProject = false;
    QByteArray m_projectName;
    bool m_hasItem = false;
    int m_itemPlanId = -1;
    uint32_t m_itemBegin = 0;
    int m_planId = -1;   // -1: no plan
    int m_taskPos = -1;
    std::unique_ptr<XMLTask> m_task;
    uint32_t m_taskStart = 0;
    uint32_t m_wndOpenTime[kWindows] = {};
    XMLChannel* m_wndChannel[kWindows] = {};   // into m_task
    bool m_layoutDirty = true;
    bool m_firstTask = true;
    bool m_applyLayout = true;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stop{false};
    bool m_inTick = false;
    bool m_stopDeferred = false;   // Stop asked for from within a tick
    IMonitorProjectHandler* m_handler;

    // Pacing: a posted tick carries the generation it was posted in; Stop starts a new one.
    std::atomic<uint64_t> m_generation{0};
    std::atomic<bool> m_tickQueued{false};
    std::atomic<int> m_ticks{0};
    std::mutex m_sleepLock;
    std::condition_variable m_wake;
};

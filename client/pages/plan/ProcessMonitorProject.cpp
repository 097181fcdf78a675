/*
 * Turns clock time into calls on the window handler, in three steps a tick runs in a fixed order.
 * A set project first chooses the plan by the minute of the day, then the plan moves on once the
 * current task's time is over, then the task's windows turn through their channels. The steps hand
 * over through m_planId, the private task copy m_task and m_layoutDirty. m_wndChannel points into
 * that copy, so whatever replaces or frees m_task must also clear those pointers.
 */
#include "pages/plan/ProcessMonitorProject.h"

#include <QMetaObject>
#include <QTime>

#include <chrono>

#include "pages/plan/MonitorProjectHandler.h"
#include "store/ConfigStore.h"
#include "store/XMLMonitorScheme.h"

namespace {

QString ChannelKey(const XMLChannel* ch)
{
    return QStringLiteral("%1:%2").arg(ch->id).arg(ch->no);
}

}  // namespace

CProcessMonitorProject::CProcessMonitorProject(IMonitorProjectHandler* handler)
    : m_clock([] { return QDateTime::currentDateTime(); }), m_handler(handler)
{
}

CProcessMonitorProject::~CProcessMonitorProject()
{
    // The thread uses members of this object, so it must end before they go; the windows are left
    // as they are.
    WaitForThread();
}

XMLMonitorScheme& CProcessMonitorProject::Scheme()
{
    if (m_scheme)
        return *m_scheme;
    return CConfigStore::GetInstance()->GetMonitorScheme();
}

// Takes effect at the next tick: m_firstTask makes AdvanceTask fetch position 0 without waiting
// for the current task's time to run out.
void CProcessMonitorProject::SetPlan(XMLPlan* plan, bool applyLayout)
{
    m_planId = plan ? plan->GetId() : -1;
    m_taskPos = -1;
    m_applyLayout = applyLayout;
    m_layoutDirty = true;
    m_firstTask = true;
}

void CProcessMonitorProject::SetProject(XMLProject* project)
{
    m_hasProject = project != nullptr;
    m_projectName = project ? QByteArray(project->GetName()) : QByteArray();
    m_hasItem = false;
}

bool CProcessMonitorProject::Start()
{
    m_paused = false;
    // run() ends once it sees m_stop, so the flag is cleared before the thread starts. After a
    // Stop m_planId is still set but m_task is gone, so playing begins again at the first task.
    m_stop = false;
    if (!isRunning())
        start();
    return true;
}

void CProcessMonitorProject::WaitForThread()
{
    {
        // Set under the lock run() sleeps with; otherwise the notify could fall between its check
        // of m_stop and its sleep, and wait() would last up to a second longer.
        std::lock_guard<std::mutex> lock(m_sleepLock);
        m_stop = true;
        ++m_generation;   // ticks already posted do nothing
    }
    m_wake.notify_all();
    wait();
}

bool CProcessMonitorProject::Stop()
{
    WaitForThread();
    if (m_inTick)
        m_stopDeferred = true;   // the tick under way still walks the task
    else
        FinishStop();
    return true;
}

void CProcessMonitorProject::FinishStop()
{
    if (m_task)
        CloseTaskWindows();
    DropTask();
    m_hasProject = false;
    m_projectName.clear();
    m_paused = false;
}

void CProcessMonitorProject::SetPaused(bool paused, bool reapplyLayout)
{
    // The thread goes on pacing while ticks return early. m_taskStart is not moved, so a pause
    // counts towards the task's time: a 60-second task begun at 1000 and resumed at 1100 is over
    // at the next tick.
    m_paused = paused;
    if (paused)
        return;
    if (reapplyLayout && m_task)
        m_handler->SetLayout(m_task->GetWindowCount());
    if (!isRunning())
        start();
}

void CProcessMonitorProject::ResetWindow(int wndIndex)
{
    if (wndIndex < 0 || wndIndex >= kWindows)
        return;
    // With open time 0 the elapsed seconds exceed a stay of 0 (no channel) or 10 (empty key), so
    // the window is due when ApplyTask next looks.
    m_wndOpenTime[wndIndex] = 0;
    m_wndChannel[wndIndex] = nullptr;
}

void CProcessMonitorProject::ClearWindows()
{
    for (int i = 0; i < kWindows; ++i)
        ResetWindow(i);
}

void CProcessMonitorProject::run()
{
    while (!m_stop) {
        const uint64_t generation = m_generation;
        // One tick waits in the GUI thread's queue at most; a slow GUI thread skips beats.
        if (!m_tickQueued.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    // Cleared even when the tick then does nothing; a flag left set by a dropped
                    // tick would keep run() from posting after a restart.
                    m_tickQueued = false;
                    // m_stop alone is not enough: a quick Start clears it again, while the
                    // generation still gives away a tick posted before the Stop.
                    if (!m_stop && generation == m_generation)
                        Tick();
                },
                Qt::QueuedConnection);
        }
        std::unique_lock<std::mutex> lock(m_sleepLock);
        m_wake.wait_for(lock, std::chrono::milliseconds(1000), [this] { return m_stop.load(); });
    }
}

void CProcessMonitorProject::Tick()
{
    if (m_inTick || m_paused)
        return;
    m_inTick = true;
    ++m_ticks;
    const QDateTime when = m_clock();
    const uint32_t now = static_cast<uint32_t>(when.toSecsSinceEpoch());
    if (m_hasProject) {
        const QTime t = when.time();
        PickItemTask(t.hour() * 60 + t.minute());
    }
    if (m_planId >= 0 && !m_stopDeferred)
        AdvanceTask(now);
    if (m_task && !m_stopDeferred)
        ApplyTask(now);
    m_inTick = false;
    if (m_stopDeferred) {
        m_stopDeferred = false;
        FinishStop();
    }
}

// Chooses the item that began last, counting back over midnight. With items at 480 and 1200,
// minute 300 gives the distances 1740 - 480 = 1260 and 1740 - 1200 = 540, so the item of the
// evening before still holds.
void CProcessMonitorProject::PickItemTask(int minuteOfDay)
{
    const uint32_t minute = static_cast<uint32_t>(minuteOfDay);
    bool found = false;
    int planId = -1;
    uint32_t begin = 0;
    {
        // The lock covers the search alone; the values are copied out so that windows are closed
        // without holding it.
        XMLMonitorScheme& scheme = Scheme();
        XMLMonitorScheme::Locker guard(scheme);
        XMLProject* project = scheme.FindProject(m_projectName.constData());
        if (project == nullptr)
            return;
        uint32_t best = 0;
        for (XMLItemTask* item = project->FirstItemTask(); item; item = project->NextItemTask()) {
            if (item->beginTime == minute) {
                found = true;
                planId = item->planId;
                begin = item->beginTime;
                break;
            }
            const uint32_t distance = item->beginTime <= minute ? minute - item->beginTime
                                                                : minute + 1440u - item->beginTime;
            if (!found || distance < best) {
                found = true;
                best = distance;
                planId = item->planId;
                begin = item->beginTime;
            }
        }
    }
    if (!found || (m_hasItem && planId == m_itemPlanId && begin == m_itemBegin))
        return;
    m_hasItem = true;
    m_itemPlanId = planId;
    m_itemBegin = begin;
    if (m_task)
        CloseTaskWindows();
    ClearWindows();
    m_planId = planId;   // a plan id not in the scheme is looked up in vain: nothing advances
    m_layoutDirty = true;
}

// planFound tells a missing plan from a plan without a task at that position, as both give null.
std::unique_ptr<XMLTask> CProcessMonitorProject::FetchTask(int position, bool* planFound)
{
    XMLMonitorScheme& scheme = Scheme();
    XMLMonitorScheme::Locker guard(scheme);
    XMLPlan* plan = scheme.FindPlan(m_planId);
    if (planFound)
        *planFound = plan != nullptr;
    if (plan == nullptr)
        return nullptr;
    XMLTask* task = plan->TaskAt(position);
    return std::unique_ptr<XMLTask>(task ? task->Clone() : nullptr);
}

void CProcessMonitorProject::AdvanceTask(uint32_t now)
{
    bool planFound = false;
    if (m_firstTask || !m_task) {
        std::unique_ptr<XMLTask> first = FetchTask(0, &planFound);
        if (!planFound)
            return;
        m_taskStart = now;
        if (!first) {   // an empty plan: try again at the next tick
            DropTask();
            m_firstTask = true;
            return;
        }
        LoadTask(std::move(first));
        m_taskPos = 0;
        m_firstTask = false;
        return;
    }
    // A 30-second task begun at 1000 stays at 1029 and is over at 1030.
    if (now - m_taskStart < static_cast<uint32_t>(m_task->GetTime()))
        return;
    int position = m_taskPos + 1;
    std::unique_ptr<XMLTask> next = FetchTask(position, &planFound);
    if (!planFound)
        return;
    // Needs the old task's channels, so it comes before LoadTask. A plan of one task passes here
    // too: position 1 is empty, so position 0 is loaded again and its windows open anew.
    CloseTaskWindows();
    ClearWindows();
    if (!next) {   // past the last task: the plan starts again
        position = 0;
        next = FetchTask(position, &planFound);
    }
    if (!next) {
        DropTask();
        m_firstTask = true;
        return;
    }
    LoadTask(std::move(next));
    m_taskPos = position;
    m_layoutDirty = true;
    m_taskStart = now;
}

void CProcessMonitorProject::LoadTask(std::unique_ptr<XMLTask> source)
{
    if (!m_task)
        m_task = std::move(source);
    else
        m_task->CopyFrom(source.get());
    for (XMLChannel*& ch : m_wndChannel)
        ch = nullptr;   // they pointed into the old copy
    m_applyLayout = true;
    m_layoutDirty = true;
}

void CProcessMonitorProject::ApplyTask(uint32_t now)
{
    const int count = m_task->GetWindowCount();
    if (m_layoutDirty) {
        if (m_applyLayout)
            m_handler->SetLayout(count);
        m_layoutDirty = false;
        ClearWindows();
    }
    for (int i = 0; i < count && i < kWindows && !m_stopDeferred; ++i) {
        if (m_handler->IsWindowBusy(i))
            continue;
        const uint32_t elapsed = now - m_wndOpenTime[i];
        const QString key = m_handler->WindowKey(i);
        uint32_t stay = m_wndChannel[i] ? static_cast<uint32_t>(m_wndChannel[i]->timeSpan) : 0;
        if (key.isEmpty())
            stay = kUnknownWindowStay;
        if (elapsed < stay)
            continue;
        XMLWindow* w = m_task->GetWindow(i);
        if (w == nullptr)
            continue;
        XMLChannel* ch = w->GetTurnChannel(true);
        if (ch == nullptr)
            continue;
        // The turn came back to the channel last opened here, as with a window of a single
        // channel. If the window shows something else, its open time stays and it is looked at
        // again at the next tick.
        if (ch == m_wndChannel[i] && !key.isEmpty()) {
            if (key == ChannelKey(ch))
                m_wndOpenTime[i] = now;   // still shown: its stay starts again
            continue;
        }
        m_handler->OpenChannel(ch, i);
        m_wndChannel[i] = ch;
        m_wndOpenTime[i] = now;
    }
}

// Needs a task. Offers all channels of a window to the handler, since the one on show is not
// looked up here.
void CProcessMonitorProject::CloseTaskWindows()
{
    const int count = m_task->GetWindowCount();
    for (int i = 0; i < count && i < kWindows; ++i) {
        if (m_handler->IsWindowBusy(i))
            continue;
        XMLWindow* w = m_task->GetWindow(i);
        if (w == nullptr)
            continue;
        for (XMLChannel* ch = w->FirstChannel(); ch; ch = w->NextChannel())
            m_handler->CloseChannel(ch->id, ch->no, i);
    }
}

void CProcessMonitorProject::DropTask()
{
    m_task.reset();
    for (XMLChannel*& ch : m_wndChannel)
        ch = nullptr;
}

/*
 * Runs work on threads: CThread wraps one pthread with an optional message queue, Threadlet
 * borrows a pooled thread for one job at a time, and timers start their jobs through a threadlet.
 * CThreadManager keeps the pool and the table of live threads; the timer thread calls Check about
 * once a millisecond, which fires the timers that are due. Locks are taken in the order timer
 * mutex, threadlet mutex, manager lock, and pooled jobs run with none of these held. Stopping is
 * cooperative: a flag is cleared, and the running code has to notice it.
 */
#include "mp4/support/Threads.h"

#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace mp4s {

namespace {

int32_t currentThreadId() { return int32_t(syscall(SYS_gettid)); }

class CMsgQueImp final : public CMsgQue {
public:
    explicit CMsgQueImp(int maxCount) : m_max(maxCount) {}

    bool Send(uint32_t code, uint32_t p1, uint32_t p2, int priority) override
    {
        {
            // Priorities of 10 and above are refused; the others do not change the order, which is
            // first in, first out.
            CGuard g(m_lock);
            if (!m_enabled || priority >= 10 || int(m_list.size()) >= m_max)
                return false;
            // The time stamp keeps only 32 bits of milliseconds and wraps after about 49.7 days.
            m_list.push_back({code, p1, p2, uint32_t(NowMilliseconds())});
        }
        m_count.Post();
        return true;
    }

    bool Recv(Message* msg, bool wait) override
    {
        if (!m_count.Wait(wait ? -1 : 0))
            return false;
        CGuard g(m_lock);
        if (m_list.empty())   // cleared meanwhile
            return false;
        if (msg)
            *msg = m_list.front();
        m_list.pop_front();
        return true;
    }

    void Clear() override
    {
        CGuard g(m_lock);
        // The semaphore count is left as it is. After three sends and a Clear, the next three
        // calls of Recv return false at once, even with wait set.
        m_list.clear();
    }

    void Disable() override
    {
        CGuard g(m_lock);
        // Nothing in this class sets the flag back to true. Messages already queued can still be
        // received.
        m_enabled = false;
    }

    int Count() override
    {
        CGuard g(m_lock);
        return int(m_list.size());
    }

private:
    CMutex m_lock;
    CSemaphore m_count{0};
    std::deque<Message> m_list;
    int m_max;
    bool m_enabled = true;
};

} // namespace

CMsgQue* CMsgQue::Create(int maxCount) { return new CMsgQueImp(maxCount); }

// Heap-allocated and never freed, so threads still running at process exit do not lock a destroyed
// mutex.
CMutex& ThreadletMutex()
{
    static CMutex* m = new CMutex;
    return *m;
}

CMutex& TimerMutex()
{
    static CMutex* m = new CMutex;
    return *m;
}

// ---- CThread --------------------------------------------------------------------------------

CThread::CThread(const char* name, int priority, int queueSize, size_t stackSize)
    : m_priority(priority), m_stackSize(stackSize), m_name(name && *name ? name : "Nonamed")
{
    if (queueSize > 0)
        m_queue = CMsgQue::Create(queueSize);
}

CThread::~CThread()
{
    // a subclass stops its thread in its own destructor, while its body still exists
    if (m_joinable)
        pthread_join(m_handle, nullptr);
    delete m_queue;
}

bool CThread::Start()
{
    // The token is missing while a thread runs, so a second Start fails. Entry gives it back after
    // the body ends.
    if (!m_notRunning.Wait(0))
        return false;
    // A thread that ended by itself still has to be joined before its handle is reused. The join
    // also waits until the old Entry has left the thread table, ahead of the new registration.
    if (m_joinable) {
        pthread_join(m_handle, nullptr);
        m_joinable = false;
    }
    m_running = true;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (m_stackSize)
        pthread_attr_setstacksize(&attr, m_stackSize);
    const int rc = pthread_create(&m_handle, &attr, &CThread::Entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        m_running = false;
        m_notRunning.Post();
        return false;
    }
    m_joinable = true;
    m_started.Wait(-1);
    return true;
}

void* CThread::Entry(void* self)
{
    auto* t = static_cast<CThread*>(self);
    t->m_id = currentThreadId();
    if (!CThreadManager::Instance()->AddThread(t))
        std::printf("AddThread failed!\n");
    // Must come before the body: CTimerManager::StartThread waits for this post while holding the
    // timer mutex, which the timer body needs in Check.
    t->m_started.Post();
    t->ThreadBody();
    t->ClearQueue();
    t->m_notRunning.Post();
    CThreadManager::Instance()->RemoveThread(t);
    if (t->m_exitNotify)
        t->m_exited.Post();
    return nullptr;
}

void CThread::Stop(bool wait)
{
    m_running = false;
    Send(kStopMessage);
    // A thread cannot join itself. Without the wait, the join is left to the next Start or the
    // destructor.
    if (wait && m_joinable && !pthread_equal(pthread_self(), m_handle)) {
        m_exited.Wait(-1);
        pthread_join(m_handle, nullptr);
        m_joinable = false;
    }
}

bool CThread::Send(uint32_t code, uint32_t p1, uint32_t p2, int priority)
{
    return m_queue && m_queue->Send(code, p1, p2, priority);
}

bool CThread::Recv(Message* msg, bool wait) { return m_queue && m_queue->Recv(msg, wait); }

void CThread::ClearQueue()
{
    if (m_queue)
        m_queue->Clear();
}

void CThread::DisableQueue()
{
    if (m_queue)
        m_queue->Disable();
}

// 0 removes the deadline. Passing it only changes what TimedOut reports; the thread is not
// interrupted.
void CThread::SetDeadline(uint32_t ms) { m_deadline = ms ? NowMilliseconds() + ms : 0; }

bool CThread::TimedOut() const
{
    const uint64_t d = m_deadline;
    return d != 0 && NowMilliseconds() > d;
}

std::string CThread::Name() const
{
    CGuard g(m_nameLock);
    return m_name;
}

void CThread::SetName(const char* name)
{
    CGuard g(m_nameLock);
    m_name = name && *name ? name : "Nonamed";
}

// ---- pooled threads and threadlets ----------------------------------------------------------

class CPooledThread final : public CThread {
public:
    CPooledThread() : CThread("Pooled", 64) {}

    CSemaphore m_wake{0};
    CDelegate m_job;
    int32_t m_arg = 0;
    Threadlet* m_owner = nullptr;   // guarded by the threadlet mutex
    std::atomic<bool> m_runFlag{true};

protected:
    void ThreadBody() override
    {
        while (m_running) {
            m_wake.Wait(-1);
            if (!m_running)
                break;
            m_job(m_arg);
            SetName("Pooled");
            SetDeadline(0);
            {
                // The link to the owner is cut before the thread goes back to the idle list.
                // Afterwards a new threadlet may claim it, and a late reset would wipe out the new
                // owner.
                CGuard g(ThreadletMutex());
                if (m_owner)
                    m_owner->m_thread = nullptr;
                m_owner = nullptr;
            }
            if (!CThreadManager::Instance()->ReleasePooledThread(this))
                std::printf("ReleasePooledThread failed!\n");
        }
    }
};

Threadlet::Threadlet(int queueSize) : m_queue(CMsgQue::Create(queueSize)) {}

Threadlet::~Threadlet()
{
    {
        CGuard g(ThreadletMutex());
        // A running job is neither stopped nor waited for. Clearing its owner keeps the worker
        // from writing to this destroyed object later.
        if (m_thread)
            m_thread->m_owner = nullptr;
        m_thread = nullptr;
    }
    delete m_queue;
}

bool Threadlet::Start(const char* name, const CDelegate& job, int32_t arg, uint32_t timeoutMs)
{
    CGuard g(ThreadletMutex());
    // One job at a time: a start during a running job is refused, not queued.
    if (m_thread)
        return false;
    CPooledThread* t = CThreadManager::Instance()->GetPooledThread();
    if (!t)
        return false;
    t->SetName(name);
    t->SetDeadline(timeoutMs);
    t->m_job = job;
    t->m_arg = arg;
    t->m_runFlag = true;
    t->m_owner = this;
    m_thread = t;
    // Wakes the worker, so it has to follow the assignments above. Even a very short job cannot
    // clear m_thread before Start returns, because that needs the mutex held here.
    t->m_wake.Post();
    return true;
}

// Only a request: the job has to poll RunFlag, which also reads false once no job is attached.
void Threadlet::Stop() { SetRunFlag(false); }

bool Threadlet::Busy()
{
    CGuard g(ThreadletMutex());
    return m_thread != nullptr;
}

bool Threadlet::Send(uint32_t code, uint32_t p1, uint32_t p2, int priority)
{
    return m_queue->Send(code, p1, p2, priority);
}

bool Threadlet::Recv(Message* msg, bool wait) { return m_queue->Recv(msg, wait); }
void Threadlet::DisableQueue() { m_queue->Disable(); }
void Threadlet::ClearQueue() { m_queue->Clear(); }

bool Threadlet::CheckDeadline()
{
    CGuard g(ThreadletMutex());
    return m_thread && m_thread->TimedOut();
}

void Threadlet::SetRunFlag(bool run)
{
    CGuard g(ThreadletMutex());
    if (m_thread)
        m_thread->m_runFlag = run;
}

bool Threadlet::RunFlag()
{
    CGuard g(ThreadletMutex());
    return m_thread && m_thread->m_runFlag;
}

int32_t Threadlet::ThreadId()
{
    CGuard g(ThreadletMutex());
    return m_thread ? m_thread->Id() : -1;
}

// ---- thread manager -------------------------------------------------------------------------

CThreadManager* CThreadManager::Instance()
{
    static CThreadManager* m = new CThreadManager;
    return m;
}

bool CThreadManager::AddThread(CThread* t)
{
    CGuard g(m_lock);
    return m_threads.insert(t).second;
}

bool CThreadManager::RemoveThread(CThread* t)
{
    CGuard g(m_lock);
    return m_threads.erase(t) > 0;
}

CPooledThread* CThreadManager::GetPooledThread()
{
    {
        CGuard g(m_lock);
        if (!m_idle.empty()) {
            CPooledThread* t = m_idle.front();
            m_idle.pop_front();
            m_busy.insert(t);
            return t;
        }
    }
    // started outside the lock: the new thread registers itself before Start returns
    auto* t = new CPooledThread;
    if (!t->Start()) {
        delete t;
        return nullptr;
    }
    CGuard g(m_lock);
    // In time for ReleasePooledThread, which accepts only busy threads: the worker gets no job
    // until the caller posts m_wake.
    m_busy.insert(t);
    return t;
}

bool CThreadManager::ReleasePooledThread(CPooledThread* t)
{
    CGuard g(m_lock);
    if (!m_busy.erase(t))
        return false;
    m_idle.push_back(t);
    return true;
}

std::string CThreadManager::ThreadTable()
{
    CGuard g(m_lock);
    std::string s = "Threads:\n               Name            PID  Prior State\n"
                    "_______________________________________________________\n";
    char row[128];
    std::snprintf(row, sizeof row, "%24s   %8d  %3d  %s\n", "Main", int(m_mainId), 64, "Normal");
    s += row;
    for (CThread* t : m_threads) {
        std::snprintf(row, sizeof row, "%24s   %8d  %3d  %s\n", t->Name().c_str(), int(t->Id()),
                      t->Priority(), t->TimedOut() ? "Timeout" : "Normal");
        s += row;
    }
    return s;
}

void CThreadManager::PrintThreads() { std::fputs(ThreadTable().c_str(), stdout); }

// ---- timers ---------------------------------------------------------------------------------

class CTimerImp final : public CTimer {
public:
    explicit CTimerImp(const char* name) : m_name(name && *name ? name : "Nonamed") {}

    ~CTimerImp() override { Stop(false); }

    void SetName(const char* name) override
    {
        CGuard g(TimerMutex());
        m_name = name && *name ? name : "Nonamed";
    }

    bool Start(const CDelegate& job, int32_t arg, uint32_t delay, uint32_t period, uint32_t timeout) override
    {
        CGuard g(TimerMutex());
        CTimerManager* m = CTimerManager::Instance();
        // A restart takes the timer out first, or it would be in the list twice.
        if (m_started)
            m->Remove(this);
        m_job = job;
        m_arg = arg;
        m_period = period;
        m_timeout = timeout;
        m_due = NowMilliseconds() + delay;
        m_started = true;
        m_finished = false;
        m->Insert(this);
        return true;
    }

    void Stop(bool callNow) override
    {
        CGuard g(TimerMutex());
        if (!m_started)
            return;
        CTimerManager::Instance()->Remove(this);
        m_started = false;
        // Only a one-shot timer, with period 0, can be run early. m_finished then becomes true,
        // while a plain stop leaves it false.
        if (callNow && m_period == 0) {
            m_finished = true;
            m_threadlet.Start(m_name.c_str(), m_job, m_arg, m_timeout);
        }
    }

    bool IsStarted() override
    {
        CGuard g(TimerMutex());
        return m_started;
    }

    bool IsFinished() override
    {
        CGuard g(TimerMutex());
        return m_finished;
    }

    // timer mutex held
    void Fire()
    {
        // The result is ignored: when the previous job is still running, this firing is dropped.
        m_threadlet.Start(m_name.c_str(), m_job, m_arg, m_timeout);
    }

    std::string m_name;
    CDelegate m_job;
    int32_t m_arg = 0;
    uint32_t m_period = 0;
    uint32_t m_timeout = 0;
    uint64_t m_due = 0;
    bool m_started = false;
    bool m_finished = false;
    Threadlet m_threadlet;
};

CTimer* CTimer::Create(const char* name) { return new CTimerImp(name); }

namespace {
class TimerThread final : public CThread {
public:
    TimerThread() : CThread("TimerManager", 2) {}
    ~TimerThread() override { Stop(true); }

protected:
    void ThreadBody() override
    {
        while (m_running) {
            CTimerManager::Instance()->Check();
            usleep(1000);
        }
    }
};
} // namespace

CTimerManager* CTimerManager::Instance()
{
    static CTimerManager* m = new CTimerManager;
    return m;
}

bool CTimerManager::StartThread()
{
    CGuard g(TimerMutex());
    if (!m_thread)
        m_thread = new TimerThread;
    return m_thread->Running() || m_thread->Start();
}

void CTimerManager::StopThread()
{
    CThread* t;
    {
        // Only the pointer is read under the mutex. Waiting in Stop with it held could deadlock,
        // since the timer thread needs it in Check to finish.
        CGuard g(TimerMutex());
        t = m_thread;
    }
    if (t)
        t->Stop(true);
}

void CTimerManager::Insert(CTimerImp* t)
{
    // The list stays sorted by due time, and the caller holds the timer mutex. A timer with an
    // equal time goes ahead of those already there.
    auto it = m_timers.begin();
    while (it != m_timers.end() && (*it)->m_due < t->m_due)
        ++it;
    m_timers.insert(it, t);
}

void CTimerManager::Remove(CTimerImp* t) { m_timers.remove(t); }

void CTimerManager::Check()
{
    const uint64_t now = NowMilliseconds();
    CGuard g(TimerMutex());
    if (now < m_last) {
        std::printf("CTimerManager::Check() MSCount Overflowed, %llu < %llu .\n",
                    static_cast<unsigned long long>(now), static_cast<unsigned long long>(m_last));
        // The list is emptied and rebuilt because changing m_due in place would break its order.
        // One-shot timers get due time 0 and fire in this same pass.
        std::list<CTimerImp*> all;
        all.swap(m_timers);
        for (CTimerImp* t : all) {
            t->m_due = t->m_period;
            Insert(t);
        }
    }
    m_last = now;
    while (!m_timers.empty() && m_timers.front()->m_due <= now) {
        CTimerImp* t = m_timers.front();
        m_timers.pop_front();
        if (t->m_period) {
            // Counting from the old due time avoids drift. After a delay, missed periods are fired
            // in turn: due 1000, period 100 and now 1250 give three calls of Fire and a next due
            // time of 1300.
            t->m_due += t->m_period;
            Insert(t);
        } else {
            t->m_started = false;
            t->m_finished = true;
        }
        t->Fire();
    }
}

std::string CTimerManager::TimerTable()
{
    CGuard g(TimerMutex());
    char row[128];
    std::snprintf(row, sizeof row, "Timers: ( %llu Milli-Seconds Elapsed )\n",
                  static_cast<unsigned long long>(NowMilliseconds()));
    std::string s = row;
    s += "_________________________________________\n";
    for (CTimerImp* t : m_timers) {
        // m_due is an absolute time in milliseconds since load, not the time left.
        std::snprintf(row, sizeof row, "%16s %11llu %s\n", t->m_name.c_str(),
                      static_cast<unsigned long long>(t->m_due), t->m_started ? "Running" : "Idel");
        s += row;
    }
    return s;
}

void CTimerManager::PrintTimers() { std::fputs(TimerTable().c_str(), stdout); }

// ---- start-up -------------------------------------------------------------------------------

CInfra* CInfra::Instance()
{
    static CInfra* i = new CInfra;
    return i;
}

void CInfra::Start()
{
    std::printf("CInfra::start()>>>>>>>>>>\n");
    CTimerManager::Instance()->StartThread();
    // The calling thread is recorded as Main in the thread table, so this belongs on the main
    // thread.
    CThreadManager::Instance()->SetMainThread(currentThreadId());
}

} // namespace mp4s

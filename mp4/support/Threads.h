// Thread services of the MP4 support library: threads with message queues, a pool of worker
// threads lent to threadlets, timers run by a timer-manager thread, and the start-up object.
// Nothing in the MP4 operations starts them; CInfra::Start does.
#ifndef MIREO_MP4_SUPPORT_THREADS_H
#define MIREO_MP4_SUPPORT_THREADS_H

#include "mp4/support/Sync.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <pthread.h>
#include <set>
#include <string>

namespace mp4s {

// A job: kind 0 empty, 1 a member function bound to its object, anything else a function.
class CDelegate {
public:
    CDelegate() = default;
    explicit CDelegate(void (*fn)(int32_t)) : m_kind(fn ? 2 : 0), m_call(fn) {}
    template <class T>
    CDelegate(T* obj, void (T::*fn)(int32_t)) : m_kind(obj && fn ? 1 : 0), m_call([obj, fn](int32_t a) { (obj->*fn)(a); })
    {
    }
    int Kind() const { return m_kind; }
    bool Empty() const { return m_kind == 0; }
    void operator()(int32_t arg) const
    {
        if (m_kind != 0)
            m_call(arg);
    }

private:
    int m_kind = 0;
    std::function<void(int32_t)> m_call;
};

struct Message {
    uint32_t code = 0;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    uint32_t time = 0;   // milliseconds since load, at sending
};

class CMsgQue {
public:
    virtual ~CMsgQue() = default;
    // Fails when the queue is full, disabled, or priority is 10 or more.
    virtual bool Send(uint32_t code, uint32_t p1, uint32_t p2, int priority) = 0;
    // wait: block until a message comes; else take one only if present.
    virtual bool Recv(Message* msg, bool wait) = 0;
    virtual void Clear() = 0;
    virtual void Disable() = 0;
    virtual int Count() = 0;
    static CMsgQue* Create(int maxCount);
};

class CThread {
public:
    static constexpr uint32_t kStopMessage = 205;

    // queueSize 0: no message queue. stackSize 0: the system's default.
    CThread(const char* name, int priority, int queueSize = 0, size_t stackSize = 0);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    bool Start();
    // Marks the thread not running and sends it the stop message; wait: until its body ended.
    void Stop(bool wait = true);
    bool Running() const { return m_running; }
    bool Send(uint32_t code, uint32_t p1 = 0, uint32_t p2 = 0, int priority = 0);
    bool Recv(Message* msg, bool wait);
    void ClearQueue();
    void DisableQueue();
    // Deadline in milliseconds from now; 0 clears it.
    void SetDeadline(uint32_t ms);
    bool TimedOut() const;

    std::string Name() const;
    void SetName(const char* name);
    int Priority() const { return m_priority; }
    int32_t Id() const { return m_id; }

protected:
    virtual void ThreadBody() = 0;
    std::atomic<bool> m_running{false};

private:
    static void* Entry(void* self);

    bool m_exitNotify = true;
    int m_priority;
    size_t m_stackSize;
    pthread_t m_handle{};
    bool m_joinable = false;
    std::atomic<int32_t> m_id{-1};
    mutable CMutex m_nameLock;
    std::string m_name;
    CMsgQue* m_queue = nullptr;
    std::atomic<uint64_t> m_deadline{0};
    CSemaphore m_notRunning{1};
    CSemaphore m_exited{0};
    CSemaphore m_started{0};   // Start returns once the thread has its id and is registered
};

class CPooledThread;

class IThreadLet {
public:
    virtual ~IThreadLet() = default;
    virtual bool Start(const char* name, const CDelegate& job, int32_t arg, uint32_t timeoutMs) = 0;
    virtual void Stop() = 0;
    virtual bool Busy() = 0;
    virtual bool Send(uint32_t code, uint32_t p1, uint32_t p2, int priority) = 0;
    virtual bool Recv(Message* msg, bool wait) = 0;
    virtual void DisableQueue() = 0;
    virtual void ClearQueue() = 0;
    virtual bool CheckDeadline() = 0;
    virtual void SetRunFlag(bool run) = 0;
    virtual bool RunFlag() = 0;
    virtual int32_t ThreadId() = 0;
};

// Runs one job at a time on a thread lent by the thread manager.
class Threadlet final : public IThreadLet {
public:
    explicit Threadlet(int queueSize = 64);
    ~Threadlet() override;
    bool Start(const char* name, const CDelegate& job, int32_t arg, uint32_t timeoutMs) override;
    void Stop() override;
    bool Busy() override;
    bool Send(uint32_t code, uint32_t p1, uint32_t p2, int priority) override;
    bool Recv(Message* msg, bool wait) override;
    void DisableQueue() override;
    void ClearQueue() override;
    bool CheckDeadline() override;
    void SetRunFlag(bool run) override;
    bool RunFlag() override;
    int32_t ThreadId() override;

private:
    friend class CPooledThread;
    CPooledThread* m_thread = nullptr;   // guarded by the threadlet mutex
    CMsgQue* m_queue;
};

class CThreadManager {
public:
    static CThreadManager* Instance();
    bool AddThread(CThread* t);
    bool RemoveThread(CThread* t);
    // An idle pooled thread, or a new started one.
    CPooledThread* GetPooledThread();
    bool ReleasePooledThread(CPooledThread* t);
    std::string ThreadTable();
    void PrintThreads();
    void SetMainThread(int32_t id) { m_mainId = id; }

private:
    CMutex m_lock;
    std::set<CThread*> m_threads;
    std::list<CPooledThread*> m_idle;
    std::set<CPooledThread*> m_busy;
    std::atomic<int32_t> m_mainId{-1};
};

class CTimer {
public:
    virtual ~CTimer() = default;
    virtual void SetName(const char* name) = 0;
    // delay and period in milliseconds (period 0: one shot); timeout for the job's threadlet.
    virtual bool Start(const CDelegate& job, int32_t arg, uint32_t delay, uint32_t period,
                       uint32_t timeout = 0) = 0;
    // callNow: a pending one-shot job runs at once.
    virtual void Stop(bool callNow = false) = 0;
    virtual bool IsStarted() = 0;
    virtual bool IsFinished() = 0;
    static CTimer* Create(const char* name = "Nonamed");
};

class CTimerImp;

class CTimerManager {
public:
    static CTimerManager* Instance();
    bool StartThread();
    void StopThread();
    std::string TimerTable();
    void PrintTimers();
    // One pass of the check, as the manager's thread makes it every millisecond.
    void Check();

private:
    friend class CTimerImp;
    void Insert(CTimerImp* t);   // timer mutex held
    void Remove(CTimerImp* t);   // timer mutex held
    std::list<CTimerImp*> m_timers;   // by due time; a new timer goes before equal ones
    uint64_t m_last = 0;
    CThread* m_thread = nullptr;
};

class CInfra {
public:
    static CInfra* Instance();
    void Start();
};

// The two load-time mutexes: one guards threadlets, one timers (taken in that order: timer
// mutex, then threadlet mutex, then the thread manager's lock).
CMutex& ThreadletMutex();
CMutex& TimerMutex();

} // namespace mp4s

#endif

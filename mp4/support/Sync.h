// Lock wrappers of the MP4 support library.
#ifndef MIREO_MP4_SUPPORT_SYNC_H
#define MIREO_MP4_SUPPORT_SYNC_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mp4s {

class CMutex {
public:
    bool Lock() { m_mutex.lock(); return true; }
    void Unlock() { m_mutex.unlock(); }
private:
    std::mutex m_mutex;
};

// Locks a given mutex for the life of the guard.
class CGuard {
public:
    explicit CGuard(CMutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~CGuard() { m_mutex.Unlock(); }
    CGuard(const CGuard&) = delete;
    CGuard& operator=(const CGuard&) = delete;
private:
    CMutex& m_mutex;
};

class CSemaphore {
public:
    static constexpr int32_t kMaxCount = 2147483647;
    explicit CSemaphore(int32_t initial = 0) : m_count(initial) {}
    void Post();
    // Waits at most timeoutMs (negative: without limit); true when a count was taken.
    bool Wait(int32_t timeoutMs);
private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int32_t m_count;
};

// The first reader shuts writers out, the last one lets them in again.
class CRWLock {
public:
    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();
private:
    CMutex m_readerLock;
    CSemaphore m_writer{1};   // held by the reader group or by one writer; any thread may free it
    int m_readers = 0;
};

// Microseconds and milliseconds since the library was loaded.
uint64_t NowMicroseconds();
uint64_t NowMilliseconds();

} // namespace mp4s

#endif

/*
 * Builds a counting semaphore and a reader-writer lock from standard primitives, and measures time
 * since load on the steady clock, which wall-clock changes do not move.
 */
#include "mp4/support/Sync.h"

#include <chrono>

namespace mp4s {

namespace {
const std::chrono::steady_clock::time_point g_loadTime = std::chrono::steady_clock::now();
}

void CSemaphore::Post()
{
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // The count stops at kMaxCount instead of overflowing.
        if (m_count < kMaxCount)
            ++m_count;
    }
    m_cond.notify_one();
}

bool CSemaphore::Wait(int32_t timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    auto ready = [this] { return m_count > 0; };
    if (timeoutMs < 0)
        m_cond.wait(lk, ready);
    else if (!m_cond.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    // Reached only with a count above 0, still under the mutex.
    --m_count;
    return true;
}

void CRWLock::ReadLock()
{
    CGuard g(m_readerLock);
    // The first reader waits for the writer while holding m_readerLock, so later readers queue
    // behind it until the writer leaves.
    if (++m_readers == 1)
        m_writer.Wait(-1);
}

void CRWLock::ReadUnlock()
{
    CGuard g(m_readerLock);
    if (--m_readers == 0)
        m_writer.Post();
}

void CRWLock::WriteLock() { m_writer.Wait(-1); }
void CRWLock::WriteUnlock() { m_writer.Post(); }

uint64_t NowMicroseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - g_loadTime)
                                     .count());
}

uint64_t NowMilliseconds() { return NowMicroseconds() / 1000; }

} // namespace mp4s

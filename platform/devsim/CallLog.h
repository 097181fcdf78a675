// A stand-in library's log of the calls made into it, for tests that check what an adapter asked
// of the device library. Each stand-in keeps its own log (the class is header-only on purpose).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace devsim {

class CallLog {
public:
    void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_calls.size() >= kMaxLines)
            m_calls.pop_front();
        m_calls.emplace_back(buf);
    }
    int32_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int32_t(m_calls.size());
    }
    // Copies line n into buffer; its length, or -1 when there is no such line or no room at all.
    int32_t Line(int32_t n, char* buffer, int32_t size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (n < 0 || size_t(n) >= m_calls.size() || !buffer || size <= 0)
            return -1;
        std::snprintf(buffer, size_t(size), "%s", m_calls[size_t(n)].c_str());
        return int32_t(m_calls[size_t(n)].size());
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    static constexpr size_t kMaxLines = 100000;
    std::mutex m_mutex;
    std::deque<std::string> m_calls;
};

}  // namespace devsim

// Keeps the calling thread (and the threads it starts meanwhile) on the first processor it may
// run on, for the lifetime of the object; the affinity it had comes back afterwards.
#pragma once

#include <sched.h>

class OneProcessor
{
public:
    explicit OneProcessor(bool pin = true)
    {
        CPU_ZERO(&m_saved);
        if (!pin || sched_getaffinity(0, sizeof m_saved, &m_saved) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        m_ok = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor()
    {
        if (m_ok)
            sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

    bool Pinned() const { return m_ok; }

private:
    cpu_set_t m_saved;
    bool m_ok = false;
};

#pragma once
// A full disk for the test's own process: while a FullDisk lives, no file of the process can
// grow past a few bytes, so writes fail as they do on a full disk. It needs no privileges and
// no mount, and holds for root too (a read-only folder does not stop root).

#include <csignal>
#include <sys/resource.h>

class FullDisk
{
public:
    FullDisk()
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);   // the write fails instead of killing
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        small.rlim_cur = 16;
        m_active = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FullDisk() { Lift(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Active() const { return m_active; }
    // Room again, before the object goes.
    void Lift()
    {
        if (!m_active)
            return;
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
        m_active = false;
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};

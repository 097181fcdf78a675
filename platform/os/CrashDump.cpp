#include "platform/os/CrashDump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

char g_szDumpPath[4096] = "Test.dmp";
// Room for the handler when the fault was a stack overflow.
alignas(16) char g_AltStack[64 * 1024];
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Async-signal-safe text output helpers (no allocation, no stdio).
void PutText(int fd, const char* psz)
{
    size_t n = std::strlen(psz);
    while (n > 0) {
        const ssize_t w = ::write(fd, psz, n);
        if (w <= 0)
            return;
        psz += w;
        n -= size_t(w);
    }
}

void PutNumber(int fd, unsigned long long v, unsigned nBase)
{
    char buf[32];
    int i = sizeof(buf);
    buf[--i] = '\0';
    do {
        const unsigned d = unsigned(v % nBase);
        buf[--i] = char(d < 10 ? '0' + d : 'a' + d - 10);
        v /= nBase;
    } while (v && i > 0);
    PutText(fd, buf + i);
}

void CrashSignalHandler(int nSignal, siginfo_t* pInfo, void*)
{
    WriteCrashDump(g_szDumpPath, nSignal, pInfo ? pInfo->si_addr : nullptr);
    // The handler was installed with SA_RESETHAND: raising again ends the process with
    // the original signal.
    ::raise(nSignal);
}

// The alternate stack of a thread other than the one that installed the handler: mapped when
// the thread asks for it, disabled and unmapped when the thread ends.
constexpr size_t kThreadAltStackSize = 64 * 1024;

struct ThreadAltStack
{
    void* pStack = nullptr;
    ~ThreadAltStack()
    {
        if (!pStack)
            return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        ::sigaltstack(&ss, nullptr);
        ::munmap(pStack, kThreadAltStackSize);
    }
};
thread_local ThreadAltStack t_AltStack;

} // namespace

void GuardThreadStack()
{
    if (t_AltStack.pStack)
        return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)
        && current.ss_size >= kThreadAltStackSize)
        return;   // this thread has one already (the installing thread's)
    void* p = ::mmap(nullptr, kThreadAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                     -1, 0);
    if (p == MAP_FAILED)
        return;
    stack_t ss{};
    ss.ss_sp = p;
    ss.ss_size = kThreadAltStackSize;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(p, kThreadAltStackSize);
        return;
    }
    t_AltStack.pStack = p;
}

void WriteCrashDump(const char* pszPath, int nSignal, const void* pFaultAddress)
{
    const int fd = ::open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    PutText(fd, "Mireo crash dump\nsignal: ");
    PutNumber(fd, unsigned(nSignal), 10);
    PutText(fd, "\npid: ");
    PutNumber(fd, unsigned(::getpid()), 10);
    PutText(fd, "\nthread: ");
    PutNumber(fd, unsigned(::syscall(SYS_gettid)), 10);
    PutText(fd, "\nfault address: 0x");
    PutNumber(fd, reinterpret_cast<unsigned long long>(pFaultAddress), 16);
    PutText(fd, "\nbacktrace:\n");
    void* frames[128];
    const int nFrames = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, nFrames, fd);
    ::close(fd);
}

void InstallCrashHandler(const char* pszPath)
{
    if (pszPath && *pszPath) {
        std::strncpy(g_szDumpPath, pszPath, sizeof(g_szDumpPath) - 1);
        g_szDumpPath[sizeof(g_szDumpPath) - 1] = '\0';
    }
    // backtrace() loads its unwinder on first use, which may allocate: do it now, not in
    // the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    stack_t ss{};
    ss.ss_sp = g_AltStack;
    ss.ss_size = sizeof(g_AltStack);
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa{};
    sa.sa_sigaction = CrashSignalHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (int nSignal : kSignals)
        ::sigaction(nSignal, &sa, nullptr);
}

// A test program that does not end soon after its last test says which of its threads are left and
// where each one waits, then ends with status 1. An end that hangs (a static destructor joining a
// thread that waits for another) would otherwise wait silently for CTest's time-out, and the run
// would tell nothing of where it stood.

#include <gtest/gtest.h>

#include <dirent.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kEndSeconds = 180;  // the leak check runs in this time too
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kEndSeconds = 180;
#else
constexpr int kEndSeconds = 60;
#endif
#else
constexpr int kEndSeconds = 60;
#endif

std::atomic<bool> g_stackWritten{false};

std::string ReadSmall(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[256];
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        text.assign(buf, n);
        std::fclose(f);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

void WriteText(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= size_t(n);
    }
}

// Runs on the thread asked: its own stack, as far as the libraries' names tell it.
void WriteOwnStack(int)
{
    void* frames[48];
    const int n = backtrace(frames, 48);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    g_stackWritten = true;
}

void ReportAndEnd(int seconds)
{
    const int stackSignal = SIGRTMIN + 4;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = WriteOwnStack;
    sa.sa_flags = SA_RESTART;
    sigaction(stackSignal, &sa, nullptr);
    WriteText("FAILED: the program did not end within " + std::to_string(seconds) +
              " s of its last test; its threads:\n");
    const pid_t self = pid_t(syscall(SYS_gettid));
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* e = readdir(tasks)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string dir = std::string("/proc/self/task/") + e->d_name;
            const pid_t tid = pid_t(std::atoi(e->d_name));
            WriteText("-- thread " + std::string(e->d_name) + " \"" + ReadSmall(dir + "/comm") + "\" waits in " +
                      ReadSmall(dir + "/wchan") + (tid == self ? " (this report)\n" : "\n"));
            if (tid == self)
                continue;
            g_stackWritten = false;
            if (syscall(SYS_tgkill, getpid(), tid, stackSignal) != 0)
                continue;
            for (int i = 0; i < 100 && !g_stackWritten; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        closedir(tasks);
    }
    std::_Exit(1);
}

// MIREO_EXIT_WATCH_SECONDS sets another time (the watch's own test waits less).
int EndSeconds()
{
    const char* text = std::getenv("MIREO_EXIT_WATCH_SECONDS");
    const int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : kEndSeconds;
}

void StartWatch()
{
    // The first backtrace loads what it needs; done here, not in the signal handler.
    void* warm[4];
    (void)backtrace(warm, 4);
    const int seconds = EndSeconds();
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        ReportAndEnd(seconds);
    }).detach();
}

// Armed once the tests are done: an exit handler registered then runs before those registered
// earlier, so the watch covers every static destructor.
class ExitWatch : public testing::Environment
{
public:
    void TearDown() override { std::atexit(StartWatch); }
};

[[maybe_unused]] testing::Environment* const kExitWatch = testing::AddGlobalTestEnvironment(new ExitWatch);

}  // namespace

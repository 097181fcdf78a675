// A test program whose end hangs when EXIT_WATCH_HELPER_HANG is set: a static destructor waits for a
// thread that never lets it go, as a real end that hangs would.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

struct StuckAtEnd {
    ~StuckAtEnd()
    {
        if (!std::getenv("EXIT_WATCH_HELPER_HANG"))
            return;
        std::mutex m;
        std::condition_variable never;
        std::unique_lock<std::mutex> lock(m);
        never.wait(lock, [] { return false; });
    }
};

}  // namespace

TEST(ExitWatchHelper, Passes)
{
    static StuckAtEnd stuck;
    SUCCEED();
}

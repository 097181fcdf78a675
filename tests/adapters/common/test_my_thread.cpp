// The adapters' worker thread runs its stored function once per start with its user value.
#include "adapters/common/MyThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
int32_t Count(void *user)
{
    static_cast<std::atomic<int> *>(user)->fetch_add(1);
    return 0;
}
} // namespace

TEST(AdapterThread, RunsStoredFunctionOncePerStart)
{
    std::atomic<int> n{0};
    CMyThread t;
    t.start(QThread::InheritPriority); // no function yet: ends at once
    ASSERT_TRUE(t.wait(2000));
    EXPECT_EQ(n.load(), 0);
    t.SetThreadFunc(&Count, &n);
    t.start(QThread::InheritPriority);
    ASSERT_TRUE(t.wait(2000));
    t.start(QThread::InheritPriority);
    ASSERT_TRUE(t.wait(2000));
    EXPECT_EQ(n.load(), 2);
    EXPECT_STREQ(t.metaObject()->className(), "CMyThread");
}

TEST(AdapterThread, DestroyingARunningThreadWaitsForItsFunction)
{
    struct Gate {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
    };
    static Gate gate;
    auto *t = new CMyThread;
    t->SetThreadFunc([](void *) -> int32_t {
        gate.entered = true;
        while (!gate.release.load())
            CMyThread::Sleep(1);
        gate.finished = true;
        return 0;
    }, nullptr);
    t->start(QThread::InheritPriority);
    // The function holds until released, so the object is destroyed while it runs.
    for (int i = 0; i < 5000 && !gate.entered.load(); ++i)
        CMyThread::Sleep(1);
    ASSERT_TRUE(gate.entered.load());
    ASSERT_TRUE(t->isRunning());
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.release = true;
    });
    delete t;
    EXPECT_TRUE(gate.finished.load()) << "the destructor returned before the function ended";
    releaser.join();
}

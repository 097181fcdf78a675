// The adapters' worker thread runs its stored function once per start with its user value.
#include "adapters/common/MyThread.h"

#include <gtest/gtest.h>

#include <atomic>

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

TEST(AdapterThread, DestroyWhileRunningDoesNotCrash)
{
    static std::atomic<bool> release{false};
    auto *t = new CMyThread;
    t->SetThreadFunc([](void *) -> int32_t {
        while (!release.load()) CMyThread::Sleep(1);
        return 0;
    }, nullptr);
    t->start(QThread::InheritPriority);
    release = true;
    delete t;
    SUCCEED();
}

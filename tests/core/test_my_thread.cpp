/*
 * Checks a thread class that runs a given function and an output device that passes written data
 * to a callback. Worker functions report their progress through atomic flags, which the test waits
 * for before it stops or destroys the thread. The destruction tests make sure that the function
 * has ended before the object goes, even if it sits in an event loop. The device tests collect the
 * forwarded blocks in a small sink.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <string>

#include "core/MyThread.h"
#include "core/QMyIODevice.h"

namespace {

// Shared between the test and the worker. The flags are atomic; sleepMs is a plain int and so has
// to be set before the thread starts.
struct Work
{
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    int sleepMs = 0;
};

int SleepyFunc(void* user)
{
    auto* w = static_cast<Work*>(user);
    ++w->calls;
    w->entered = true;
    CMyThread::Sleep(w->sleepMs);
    w->finished = true;
    return 42;  // ignored
}

// Event loops on worker threads want the application object.
void EnsureApp()
{
    // Made once and kept until the process ends, so later tests find it again.
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps using argc and argv after its constructor, so they must live as
        // long as it does.
        static int argc = 1;
        static char arg0[] = "test_my_thread";
        static char* argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// finished is set only once exec returns, so it proves that somebody ended the loop.
int EventLoopFunc(void* user)
{
    auto* w = static_cast<Work*>(user);
    ++w->calls;
    QEventLoop loop;
    w->entered = true;
    loop.exec();
    w->finished = true;
    return 0;
}

// Polls once a millisecond and gives up after the limit, so a thread that does not get going fails
// the test instead of hanging it.
bool WaitUntil(const std::atomic<bool>& flag, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!flag.load()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

}  // namespace

TEST(MyThread, WithoutFunctionEndsAtOnce)
{
    CMyThread t;
    t.start();
    EXPECT_TRUE(t.wait(2000));
    EXPECT_TRUE(t.isFinished());
}

TEST(MyThread, RunsTheFunctionOnceWithItsUserValue)
{
    Work w;
    CMyThread t;
    t.SetThreadFunc(&SleepyFunc, &w);
    t.start();
    ASSERT_TRUE(t.wait(2000));
    EXPECT_EQ(w.calls.load(), 1);
    EXPECT_TRUE(w.finished.load());
}

TEST(MyThread, DestroyingARunningThreadWaitsInsteadOfAborting)
{
    // The function holds until released, so the object is destroyed while it runs.
    static std::atomic<bool> release{false};
    // Both objects are static: the lambda must convert to a plain function pointer and so cannot
    // capture, yet it needs to reach the release flag.
    static Work w;
    auto* t = new CMyThread;
    t->SetThreadFunc([](void* user) -> int {
        auto* work = static_cast<Work*>(user);
        work->entered = true;
        while (!release.load())
            CMyThread::Sleep(1);
        work->finished = true;
        return 0;
    }, &w);
    t->start();
    ASSERT_TRUE(WaitUntil(w.entered));
    ASSERT_TRUE(t->isRunning());
    ASSERT_FALSE(w.finished.load());
    // The delay gives the delete below time to begin while the function is still held. Releasing
    // first could let the function end early, and the wait in the destructor would not be tested.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    delete t;  // the platform would abort the process here without the wait
    EXPECT_TRUE(w.finished.load()) << "the function ran to its end before the object went";
    releaser.join();
}

TEST(MyThread, DestroyingEndsAnEventLoopInTheFunction)
{
    EnsureApp();
    Work w;
    auto* t = new CMyThread;
    t->SetThreadFunc(&EventLoopFunc, &w);
    t->start();
    ASSERT_TRUE(WaitUntil(w.entered));
    // Nothing else ends the loop, so the destructor has to quit it before waiting; a wait alone
    // would block for good.
    delete t;
    EXPECT_TRUE(w.finished.load());
}

TEST(MyThread, StopThreadQuitsTheEventLoop)
{
    EnsureApp();
    Work w;
    CMyThread t;
    t.SetThreadFunc(&EventLoopFunc, &w);
    t.start();
    ASSERT_TRUE(WaitUntil(w.entered));
    // Called from the test's thread while the loop runs in the worker. Leaving the loop lets the
    // function return, which wait then confirms within two seconds.
    t.StopThread();
    EXPECT_TRUE(t.wait(2000));
    EXPECT_TRUE(w.finished.load());
}

TEST(MyThread, SleepWaitsAtLeastTheGivenTime)
{
    QElapsedTimer t;
    t.start();
    CMyThread::Sleep(20);
    // elapsed() counts whole milliseconds, so a sleep of just under 20 can read as 19.
    EXPECT_GE(t.elapsed(), 19);
}

namespace {

struct Sink
{
    std::string data;
    int calls = 0;
};

// The length is passed along because a block need not end with a zero byte.
void Collect(const char* data, int len, void* user)
{
    auto* s = static_cast<Sink*>(user);
    s->data.append(data, static_cast<size_t>(len));
    ++s->calls;
}

}  // namespace

TEST(MyIODevice, ForwardsEveryWrittenBlock)
{
    Sink sink;
    QMyIODevice dev;
    dev.SetCallback(&Collect, &sink);
    ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
    EXPECT_EQ(dev.write("abc", 3), 3);
    EXPECT_EQ(dev.write("defgh", 5), 5);
    EXPECT_EQ(sink.data, "abcdefgh");
    // Two writes must give two calls: blocks are neither joined nor held back.
    EXPECT_EQ(sink.calls, 2);
    dev.close();
}

TEST(MyIODevice, WithoutUserValueOrCallbackForwardsNothingButReportsFullLength)
{
    struct Case { bool callback; bool user; };
    // The callback and the user value are both needed before anything is forwarded. The write
    // still reports all 5 bytes, so the writer sees no error.
    for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        Sink sink;
        QMyIODevice dev;
        dev.SetCallback(c.callback ? &Collect : nullptr, c.user ? &sink : nullptr);
        ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
        EXPECT_EQ(dev.write("12345", 5), 5);
        EXPECT_EQ(sink.calls, 0);
    }
}

TEST(MyIODevice, ReadingGivesNothing)
{
    Sink sink;
    QMyIODevice dev;
    dev.SetCallback(&Collect, &sink);
    // Opened for both directions so that the read is allowed; it must return 0 for no data, and
    // the written bytes must not come back.
    ASSERT_TRUE(dev.open(QIODevice::ReadWrite));
    dev.write("xyz", 3);
    char buf[8];
    EXPECT_EQ(dev.read(buf, sizeof buf), 0);
    EXPECT_EQ(sink.data, "xyz");
}

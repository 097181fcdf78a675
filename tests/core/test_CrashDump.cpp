/*
 * Crashes forked children on purpose and reads back the dumps they leave, then checks the
 * per-thread signal stack, a directly written dump and the autostart entry. In the death tests the
 * parent moves into a temporary folder first, because the child inherits the working directory and
 * writes its dump under a relative name. The parent opens that dump only after the child has died.
 */
#include "core/MyThread.h"
#include "platform/os/Autostart.h"
#include "platform/os/CrashDump.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// Read at run time, so the compiler cannot see the null pointer below.
volatile uintptr_t g_badAddress = 0;

// The volatile target forces the compiler to emit the store; with g_badAddress at 0 it hits an
// unmapped page and raises SIGSEGV.
__attribute__((noinline)) void CrashHere()
{
    *reinterpret_cast<volatile int*>(g_badAddress) = 42;
}

TEST(CrashDumpDeathTest, FatalSignalLeavesTestDmpInTheCurrentFolder)
{
    // "fast" style: the child is a fork that shares this temporary folder as its cwd.
    ::testing::FLAGS_gtest_death_test_style = "fast";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldCwd = QDir::currentPath().toLocal8Bit();
    ASSERT_EQ(::chdir(dir.path().toLocal8Bit().constData()), 0);

    // The block runs in the forked child, so the handler is installed there and not in the test
    // runner. KilledBySignal needs death by the signal itself: a handler that wrote the dump and
    // then exited normally would fail here.
    EXPECT_EXIT(
        {
            InstallCrashHandler("Test.dmp");
            CrashHere();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Called without a name, yet the "signal: 6" check below reads Test.dmp, so the default name
    // has to be that same file.
    EXPECT_EXIT(
        {
            InstallCrashHandler();
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");

    QFile dump(dir.filePath("Test.dmp"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray text = dump.readAll();
    // The second crash replaced the first dump.
    EXPECT_TRUE(text.contains("signal: 6")) << text.constData();
    EXPECT_TRUE(text.contains("backtrace:"));
    EXPECT_GT(text.count('\n'), 6);
    ASSERT_EQ(::chdir(oldCwd.constData()), 0);
}

// Recurses until the thread's stack is gone; each frame keeps a buffer the compiler cannot drop.
__attribute__((noinline)) int Overflow(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // Adding frame[0] after the call keeps this from being a tail call, which could become an
    // endless loop on one frame. At 1024 bytes or more a frame, an 8 MiB stack lasts at most 8192
    // calls.
    return Overflow(depth + 1) + frame[0];
}

int OverflowThreadFunc(void*)
{
    return Overflow(0);
}

// An exhausted stack has no room for the handler's own frame, so the handler needs an alternate
// stack, and sigaltstack sets that per thread. The plain std::thread asks for one through
// GuardThreadStack; the CMyThread case makes no such call itself.
TEST(CrashDumpDeathTest, StackOverflowOnAWorkerThreadLeavesTestDmp)
{
    ::testing::FLAGS_gtest_death_test_style = "fast";
    const struct {
        const char* name;
        std::function<void()> overflowOnAThread;
    } cases[] = {
        {"worker thread",
         [] {
             CMyThread worker;
             worker.SetThreadFunc(&OverflowThreadFunc, nullptr);
             worker.start();
             worker.wait();
         }},
        {"thread of the library's own",
         [] {
             std::thread t([] {
                 GuardThreadStack();
                 Overflow(0);
             });
             t.join();
         }},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so the first case's dump cannot satisfy the second.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QByteArray oldCwd = QDir::currentPath().toLocal8Bit();
        ASSERT_EQ(::chdir(dir.path().toLocal8Bit().constData()), 0);
        // The thread has to start inside this block, since fork carries over only the calling
        // thread.
        EXPECT_EXIT(
            {
                InstallCrashHandler("Test.dmp");
                c.overflowOnAThread();
            },
            ::testing::KilledBySignal(SIGSEGV), "")
            << c.name;
        // Changed back before the dump is opened, so a missing dump ends the test with the old
        // folder restored.
        ASSERT_EQ(::chdir(oldCwd.constData()), 0);
        QFile dump(dir.filePath("Test.dmp"));
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray text = dump.readAll();
        EXPECT_TRUE(text.contains("signal: 11")) << c.name;
        EXPECT_TRUE(text.contains("backtrace:")) << c.name;
    }
}

TEST(CrashDump, ThreadStackIsGivenOnceAndReleasedWithTheThread)
{
    for (int i = 0; i < 200; ++i) {
        std::thread([] {
            GuardThreadStack();
            stack_t ss{};
            // A null first argument only queries the current setting. ASSERT_EQ returns from the
            // lambda alone, so the join still runs.
            ASSERT_EQ(::sigaltstack(nullptr, &ss), 0);
            EXPECT_FALSE(ss.ss_flags & SS_DISABLE);
            const void* first = ss.ss_sp;
            // The second call must keep the stack already set, hence the same ss_sp.
            GuardThreadStack();
            ASSERT_EQ(::sigaltstack(nullptr, &ss), 0);
            EXPECT_EQ(first, ss.ss_sp);
        }).join();
    }
}

TEST(CrashDump, WriteCrashDumpNamesTheFault)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("x.dmp").toLocal8Bit();
    // No signal is raised; the number and address are simply passed in and must appear in the text
    // as 11 and 0xdead0.
    WriteCrashDump(path.constData(), SIGSEGV, reinterpret_cast<void*>(0xdead0));
    QFile dump(dir.filePath("x.dmp"));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray text = dump.readAll();
    EXPECT_TRUE(text.contains("signal: 11"));
    EXPECT_TRUE(text.contains("fault address: 0xdead0"));
}

TEST(Autostart, EntryIsWrittenAndRemoved)
{
    QTemporaryDir dir;
    // Sends the entry to autostart/ under the temporary folder instead of the user's real
    // configuration.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    EXPECT_FALSE(IsAutostartEnabled("Mireo"));
    ASSERT_TRUE(SetAutostart("Mireo", "/opt/my apps/bin/Mireo", true));
    EXPECT_TRUE(IsAutostartEnabled("Mireo"));
    QFile f(dir.filePath("autostart/Mireo.desktop"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Desktop Entry]"));
    // The path contains a space, so without the quotes Exec would be split into two arguments.
    EXPECT_TRUE(text.contains("Exec=\"/opt/my apps/bin/Mireo\""));
    f.close();
    ASSERT_TRUE(SetAutostart("Mireo", QString(), false));
    EXPECT_FALSE(IsAutostartEnabled("Mireo"));
    EXPECT_TRUE(SetAutostart("Mireo", QString(), false));  // already off
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace

// A test program whose end hangs is reported, with its threads, and ends failed; one that ends is
// left alone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestPaths.h"

extern char** environ;

namespace {

struct Ended {
    int status = -1;
    std::string output;
    double seconds = 0;
};

// Runs the helper with the extra environment, its output and errors read together.
Ended RunHelper(const std::vector<std::string>& extraEnv)
{
    Ended r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return r;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = testpaths::Path("EXIT_WATCH_HELPER");
    char* argv[] = {&program[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.output.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

TEST(ExitWatch, AnEndThatHangsIsReportedWithItsThreadsAndFails)
{
    const Ended r = RunHelper({"EXIT_WATCH_HELPER_HANG=1", "MIREO_EXIT_WATCH_SECONDS=2"});
    EXPECT_EQ(1, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("[  PASSED  ] 1 test")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("FAILED: the program did not end within 2 s of its last test"))
        << r.output;
    // The main thread is named, and its stack (held in the destructor's wait) is written.
    EXPECT_NE(std::string::npos, r.output.find("-- thread ")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("(this report)")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("libc.so")) << r.output;
}

TEST(ExitWatch, AProgramThatEndsIsLeftAlone)
{
    const Ended r = RunHelper({"MIREO_EXIT_WATCH_SECONDS=30"});
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("did not end")) << r.output;
    // It ends when it is done, not when the watch's time is up.
    EXPECT_LT(r.seconds, 25.0) << r.output;
}

}  // namespace

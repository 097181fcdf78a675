// The display script ends its display server with the program, also a server that misses the
// first ask to end, and keeps the server's own output out of the program's.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A stand-in display server: reports display 99 on the descriptor it is given, writes its pid,
// says something on its own output, and ends on TERM unless told to ignore it.
const char kServer[] = R"(#!/bin/bash
dir=$(dirname "$0")
echo $$ > "$dir/server.pid"
[ -f "$dir/ignore-term" ] && trap '' TERM
echo "server-noise"
echo 99 >&3
while :; do sleep 0.1; done
)";

class DisplayScript : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/xvfb-script-test.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
        std::ofstream(m_dir + "/Xvfb") << kServer;
        ASSERT_EQ(0, chmod((m_dir + "/Xvfb").c_str(), 0755));
    }
    void TearDown() override
    {
        if (const pid_t pid = ServerPid())
            kill(pid, SIGKILL);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    pid_t ServerPid() const
    {
        std::ifstream in(m_dir + "/server.pid");
        int pid = 0;
        in >> pid;
        return pid_t(pid);
    }
    // Runs the script with the stand-in server first on the path and `exit <status>` as its program.
    Ended Run(int programStatus)
    {
        Ended r;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return r;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("PATH=", 0) != 0)
                env.emplace_back(*e);
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" + m_dir + ":" + (path ? path : "/usr/bin:/bin"));
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string bash = "/bin/bash";
        std::string script = testpaths::Path("XVFB_RUN_DISPLAY");
        std::string sh = "/bin/sh", c = "-c", cmd = "exit " + std::to_string(programStatus);
        char* argv[] = {&bash[0], &script[0], &sh[0], &c[0], &cmd[0], nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, bash.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            return r;
        }
        // Read until every holder of the output closed it, as CTest does.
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
    bool ServerGone() const
    {
        const pid_t pid = ServerPid();
        return pid > 0 && kill(pid, 0) != 0;
    }
    std::string m_dir;
};

TEST_F(DisplayScript, AServerThatEndsOnTheAskEndsWithTheProgram)
{
    const Ended r = Run(3);
    EXPECT_EQ(3, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("xvfb-run-display: display :99 ready")) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("ended by force")) << r.output;
    EXPECT_LT(r.seconds, 8.0) << r.output;
    EXPECT_TRUE(ServerGone());
}

TEST_F(DisplayScript, AServerThatMissesTheAskIsEndedByForceAndSaidSo)
{
    std::ofstream(m_dir + "/ignore-term") << "1";
    const Ended r = Run(0);
    EXPECT_EQ(0, r.status) << "the program's own status stands: " << r.output;
    EXPECT_NE(std::string::npos, r.output.find("the display server did not end within 10 s of the program; ended by force"))
        << r.output;
    EXPECT_TRUE(ServerGone());
}

TEST_F(DisplayScript, TheServersOwnOutputStaysOutOfTheProgramsOutput)
{
    const Ended r = Run(0);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("server-noise")) << r.output;
}

}  // namespace

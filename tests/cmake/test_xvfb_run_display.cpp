// The display script ends its display server with the program, also a server that misses the
// first ask to end, and keeps the server's own output out of the program's.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestPaths.h"

namespace {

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
    runprogram::Ended Run(int programStatus)
    {
        std::vector<std::string> env = runprogram::Environment({"PATH"});
        const char* path = std::getenv("PATH");
        env.push_back("PATH=" + m_dir + ":" + (path ? path : "/usr/bin:/bin"));
        return runprogram::Run({"/bin/bash", testpaths::Path("XVFB_RUN_DISPLAY"), "/bin/sh", "-c",
                                "exit " + std::to_string(programStatus)},
                               env);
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
    const runprogram::Ended r = Run(3);
    EXPECT_EQ(3, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("xvfb-run-display: display :99 ready")) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("ended by force")) << r.output;
    EXPECT_LT(r.seconds, 8.0) << r.output;
    EXPECT_TRUE(ServerGone());
}

TEST_F(DisplayScript, AServerThatMissesTheAskIsEndedByForceAndSaidSo)
{
    std::ofstream(m_dir + "/ignore-term") << "1";
    const runprogram::Ended r = Run(0);
    EXPECT_EQ(0, r.status) << "the program's own status stands: " << r.output;
    EXPECT_NE(std::string::npos, r.output.find("the display server did not end within 10 s of the program; ended by force"))
        << r.output;
    EXPECT_TRUE(ServerGone());
}

TEST_F(DisplayScript, TheServersOwnOutputStaysOutOfTheProgramsOutput)
{
    const runprogram::Ended r = Run(0);
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("server-noise")) << r.output;
}

}  // namespace

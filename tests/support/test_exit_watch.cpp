// A test program whose end hangs is reported, with its threads, and ends failed; one that ends is
// left alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestPaths.h"

namespace {

// Runs the helper with the extra environment.
runprogram::Ended RunHelper(const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env = runprogram::Environment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return runprogram::Run({testpaths::Path("EXIT_WATCH_HELPER")}, env);
}

TEST(ExitWatch, AnEndThatHangsIsReportedWithItsThreadsAndFails)
{
    const runprogram::Ended r = RunHelper({"EXIT_WATCH_HELPER_HANG=1", "MIREO_EXIT_WATCH_SECONDS=2"});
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
    const runprogram::Ended r = RunHelper({"MIREO_EXIT_WATCH_SECONDS=30"});
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("did not end")) << r.output;
    // It ends when it is done, not when the watch's time is up.
    EXPECT_LT(r.seconds, 25.0) << r.output;
}

}  // namespace

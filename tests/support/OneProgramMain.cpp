// The main of a test area built as one program (mireo_add_gtests_per_file(... ONE_PROGRAM)).
// CTest runs it once per source file with MIREO_TEST_SOURCE=<file>.cpp: only the tests defined in
// that file run (as when each file was a program of its own), within any --gtest_filter given.
// Without MIREO_TEST_SOURCE every test runs, each file's in a process of its own (the program
// started again with MIREO_TEST_SOURCE set), as CTest runs them: a file's once-per-process set-up
// (an application object, a loaded library, pages that outlive a window) is its own.

#include "TestSource.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// GoogleTest's own pattern rule: '*' any run, '?' one character.
bool Matches(const char* pat, const char* end, const char* s)
{
    if (pat == end)
        return *s == '\0';
    if (*pat == '*')
        return Matches(pat + 1, end, s) || (*s && Matches(pat, end, s + 1));
    return *s && (*pat == '?' || *pat == *s) && Matches(pat + 1, end, s + 1);
}

bool MatchesAny(const std::string& patterns, const std::string& name)
{
    size_t from = 0;
    while (true) {
        const size_t to = patterns.find(':', from);
        const size_t stop = to == std::string::npos ? patterns.size() : to;
        if (Matches(patterns.data() + from, patterns.data() + stop, name.c_str()))
            return true;
        if (to == std::string::npos)
            return false;
        from = to + 1;
    }
}

// Whether the user's --gtest_filter ("positive-negative") selects `name`.
bool UserFilterSelects(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    if (positive.empty())
        positive = "*";
    return MatchesAny(positive, name) && !(dash != std::string::npos && MatchesAny(negative, name));
}

// The file names (without folders) that the program's tests are defined in.
std::set<std::string> TestFiles()
{
    std::set<std::string> files;
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *all.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string path = suite.GetTestInfo(j)->file();
            const size_t slash = path.rfind('/');
            files.insert(slash == std::string::npos ? path : path.substr(slash + 1));
        }
    }
    return files;
}

// Runs the program once per file, with the arguments it was given; fails if any run fails.
int RunEachFile(const std::set<std::string>& files, char** args)
{
    int failed = 0;
    for (const std::string& file : files) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            setenv("MIREO_TEST_SOURCE", file.c_str(), 1);
            execv("/proc/self/exe", args);
            std::perror("execv");
            _exit(127);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
        }
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::printf("[ one file ] %s: %s\n", file.c_str(), ok ? "passed" : "FAILED");
        failed += ok ? 0 : 1;
    }
    std::printf("[ one file ] %zu files, %d failed\n", files.size(), failed);
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The arguments as given, before GoogleTest takes its own out, for the runs of each file.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    const char* source = mireotest::TestSource();
    if (!source && !::testing::GTEST_FLAG(list_tests)) {
        const std::set<std::string> files = TestFiles();
        if (files.size() > 1)
            return RunEachFile(files, args.data());
    }
    if (source) {
        const std::string userFilter = ::testing::GTEST_FLAG(filter);
        std::string filter;
        bool any = false;
        const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
        for (int i = 0; i < all.total_test_suite_count(); ++i) {
            const ::testing::TestSuite& suite = *all.GetTestSuite(i);
            for (int j = 0; j < suite.total_test_count(); ++j) {
                const ::testing::TestInfo& t = *suite.GetTestInfo(j);
                if (!mireotest::DefinedIn(t.file(), source))
                    continue;
                any = true;
                const std::string name = std::string(t.test_suite_name()) + "." + t.name();
                if (UserFilterSelects(userFilter, name))
                    filter += (filter.empty() ? "" : ":") + name;
            }
        }
        if (!any) {
            std::fprintf(stderr, "MIREO_TEST_SOURCE=%s: this program has no tests from that file\n", source);
            return 1;
        }
        // Nothing of the file within the user's filter: run nothing, as the file's own program would.
        ::testing::GTEST_FLAG(filter) = filter.empty() ? "-*" : filter;
    }
    return RUN_ALL_TESTS();
}

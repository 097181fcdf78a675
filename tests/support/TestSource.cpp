// Which source file's tests this process runs (support/TestSource.h).
#include "TestSource.h"

#include <cstdlib>
#include <cstring>

namespace mireotest {

const char* TestSource()
{
    const char* s = std::getenv("MIREO_TEST_SOURCE");
    return s && *s ? s : nullptr;
}

bool DefinedIn(const char* path, const char* source)
{
    const size_t n = std::strlen(path), m = std::strlen(source);
    return n == m ? std::strcmp(path, source) == 0
                  : n > m && path[n - m - 1] == '/' && std::strcmp(path + n - m, source) == 0;
}

bool RunsSource(const char* file)
{
    const char* source = TestSource();
    return !source || DefinedIn(file, source);
}

::testing::Environment* AddEnvironmentFor(const char* file, ::testing::Environment* env)
{
    if (RunsSource(file))
        return ::testing::AddGlobalTestEnvironment(env);
    delete env;
    return nullptr;
}

}  // namespace mireotest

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
    // A CTest test whose program was several sources names them all, separated by commas.
    const size_t n = std::strlen(path);
    while (true) {
        const char* comma = std::strchr(source, ',');
        const size_t m = comma ? size_t(comma - source) : std::strlen(source);
        if (m > 0 && (n == m ? std::strncmp(path, source, m) == 0
                             : n > m && path[n - m - 1] == '/' && std::strncmp(path + n - m, source, m) == 0))
            return true;
        if (!comma)
            return false;
        source = comma + 1;
    }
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

/*
 * Copies the build's key and path pairs into a map on first use and answers every lookup from it,
 * the three folder functions included.
 */
#include "TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <map>

// Key and path pairs written by the build, ended by a null key.
extern const char* const kMireoTestPaths[][2];

namespace testpaths {

namespace {

const std::map<std::string, std::string>& Table()
{
    // Built once, even with several threads calling, and never changed after, so references handed
    // out by Path stay valid.
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        // If a key appears twice, emplace keeps the first path.
        for (int i = 0; kMireoTestPaths[i][0]; ++i)
            t.emplace(kMireoTestPaths[i][0], kMireoTestPaths[i][1]);
        return t;
    }();
    return table;
}

} // namespace

const std::string& Path(const char* key)
{
    const auto& table = Table();
    const auto it = table.find(key);
    if (it == table.end()) {
        std::fprintf(stderr, "test paths: no path registered as %s (mireo_test_path in CMake)\n", key);
        std::abort();
    }
    return it->second;
}

const std::string& DataDir() { return Path("MIREO_TEST_DATA_DIR"); }
const std::string& StageDir() { return Path("MIREO_STAGE_DIR"); }
const std::string& ScreenshotDir() { return Path("MIREO_SCREENSHOT_DIR"); }

} // namespace testpaths

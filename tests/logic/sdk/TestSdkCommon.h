#pragma once
// Call log and failure switches shared by the test adapter and the test player (each library has
// its own copy). Controls are exported under TestSdk_ names and reached through the library's
// handle by the tests.

#include "SdkTestLog.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#define TESTSDK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::vector<std::string> g_log;
std::set<std::string> g_fail;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_log.push_back(line);
}

bool Fails(const char* name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_fail.count(name) != 0;
}

}  // namespace

// The calls made since the last take, one per line; returns the length written.
TESTSDK_EXPORT int TestSdk_TakeLog(char* buf, int size)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::string all;
    for (const std::string& l : g_log)
        all += l + "\n";
    g_log.clear();
    if (!buf || size <= 0)
        return 0;
    const int n = static_cast<int>(all.size()) < size - 1 ? static_cast<int>(all.size()) : size - 1;
    std::memcpy(buf, all.data(), static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

// Makes the named export report failure (0); an empty name clears every switch.
TESTSDK_EXPORT void TestSdk_SetFail(const char* name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!name || !*name)
        g_fail.clear();
    else
        g_fail.insert(name);
}

#define TEST_LOG(...) Log(sdktest::Call(__func__ __VA_OPT__(, ) __VA_ARGS__))
#define TEST_OK(value) (Fails(__func__) ? 0 : (value))

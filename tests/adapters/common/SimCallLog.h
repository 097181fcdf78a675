#pragma once
// Helpers for adapter tests over the simulated devices: times of the device set, waiting on a
// condition, and the stand-in's call log filtered by a prefix.

#include "platform/devsim/DevSim.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace simtest {

// A local time "YYYY-MM-DD hh:mm:ss" as the device set writes it.
inline int64_t T(const char* text)
{
    return devsim::ParseLocalTime(text);
}

inline bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The lines of a stand-in's call log that start with prefix.
inline std::vector<std::string> CallsFrom(int32_t (*count)(), int32_t (*line)(int32_t, char*, int32_t),
                                          const char* prefix)
{
    std::vector<std::string> out;
    char buf[512];
    for (int i = 0; i < count(); ++i)
        if (line(i, buf, sizeof buf) >= 0 && std::strncmp(buf, prefix, std::strlen(prefix)) == 0)
            out.push_back(buf);
    return out;
}

}  // namespace simtest

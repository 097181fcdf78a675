#pragma once
// One text line per call, "Name(arg,arg,...)", written by the test adapter and test player
// libraries for every export they run and built the same way by the tests to compare.

#include <cstdio>
#include <string>
#include <type_traits>

namespace sdktest {

template <typename T>
std::string Arg(T v)
{
    if constexpr (std::is_same<T, const char*>::value) {
        return v ? std::string("\"") + v + "\"" : std::string("null");
    } else if constexpr (std::is_pointer<T>::value) {
        char b[32];
        std::snprintf(b, sizeof b, "%p", reinterpret_cast<const void*>(v));
        return v ? std::string(b) : std::string("null");
    } else if constexpr (std::is_floating_point<T>::value) {
        char b[32];
        std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
        return b;
    } else {
        return std::to_string(static_cast<long long>(v));
    }
}

inline std::string Call(const char* name)
{
    return std::string(name) + "()";
}

template <typename First, typename... Rest>
std::string Call(const char* name, First first, Rest... rest)
{
    std::string s = std::string(name) + "(" + Arg(first);
    ((s += "," + Arg(rest)), ...);
    return s + ")";
}

}  // namespace sdktest

#pragma once
// The debug output of the adapters, players and libraries that do not use Qt. Such lines come
// on every block or every call; they stay silent unless the environment variable
// MIREO_DEBUG_OUTPUT is set to a value other than "0" (read once per library).

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace debugout {

inline bool On()
{
    static const bool on = [] {
        const char* v = std::getenv("MIREO_DEBUG_OUTPUT");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

inline void Text(const char* text)
{
    if (On() && text)
        std::fputs(text, stderr);
}

__attribute__((format(printf, 1, 2))) inline void Line(const char* format, ...)
{
    if (!On())
        return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

}  // namespace debugout

#pragma once

#include <cstddef>
#include <cstring>

// Small text helpers shared by the login module's device and cloud code.
namespace logintext {

// Copies at most srcMax bytes of src (up to its terminator) into dst, cut to fit and always
// terminated; a null src leaves dst empty.
inline void CopyText(char* dst, size_t size, const char* src, size_t srcMax)
{
    std::memset(dst, 0, size);
    if (!src)
        return;
    size_t n = strnlen(src, srcMax);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(dst, src, n);
}

// Overwrites a deciphered secret before its buffer goes.
inline void Wipe(char* p, size_t n)
{
    volatile char* v = p;
    while (n--)
        *v++ = 0;
}

}  // namespace logintext

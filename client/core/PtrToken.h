#pragma once
// Process-wide token table: a pointer that must travel in a 32-bit message word (a widget,
// a buffer, a callback, a record) is registered here and travels as its token. Lookup gives
// the pointer back while the token lives; Release ends the token. Tokens are never 0 (0 is
// the null pointer) and a released token is not handed out again until the 32-bit counter
// wraps, so a stale token reads as null instead of as another object. Thread-safe.

#include <cstdint>

class PtrToken
{
public:
    using Deleter = void (*)(void*);

    // Registers p and returns its token; null gives 0. The same pointer registered twice
    // gets two tokens, each released on its own.
    static uint32_t Register(void* p);

    // Registers an object the token owns: Destroy deletes it, Release and Take do not.
    template <class T>
    static uint32_t RegisterOwned(T* p)
    {
        return RegisterWithDeleter(p, [](void* q) { delete static_cast<T*>(q); });
    }
    static uint32_t RegisterWithDeleter(void* p, Deleter deleter);

    // The pointer of a live token, or null for 0, an unknown or a released token.
    static void* Lookup(uint32_t token);
    template <class T>
    static T* LookupAs(uint32_t token) { return static_cast<T*>(Lookup(token)); }

    // Ends the token without touching the object; false when it was not live.
    static bool Release(uint32_t token);

    // Ends the token and hands the pointer to the caller (who now owns it); null when not live.
    static void* Take(uint32_t token);
    template <class T>
    static T* TakeAs(uint32_t token) { return static_cast<T*>(Take(token)); }

    // Ends the token and deletes the object when it was registered as owned.
    static bool Destroy(uint32_t token);

    // Number of live tokens (for diagnostics and tests).
    static int Count();
};

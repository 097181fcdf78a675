// A handler a caller gives a stand-in library (a C function and its user value): set and called
// under one delivery lock, so a change or removal returns only once a call in progress has
// ended, and no call starts with a handler already taken away. A handler may set handlers
// itself (the lock is recursive). Header-only: each stand-in keeps its own.
#pragma once

#include <mutex>
#include <utility>

namespace devsim {

template <class Fn>
class Handler {
public:
    void Set(Fn fn, void* user)
    {
        std::lock_guard<std::recursive_mutex> hold(m_deliver);
        m_fn = fn;
        m_user = user;
    }
    void Clear() { Set(nullptr, nullptr); }
    bool IsSet()
    {
        std::lock_guard<std::recursive_mutex> hold(m_deliver);
        return m_fn != nullptr;
    }
    // Calls the handler with args and its user value last; false when there is none.
    template <class... Args>
    bool Call(Args&&... args)
    {
        std::lock_guard<std::recursive_mutex> hold(m_deliver);
        if (!m_fn)
            return false;
        m_fn(std::forward<Args>(args)..., m_user);
        return true;
    }

private:
    std::recursive_mutex m_deliver;
    Fn m_fn = nullptr;
    void* m_user = nullptr;
};

}  // namespace devsim

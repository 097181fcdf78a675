#pragma once
// The puts a program makes to the X server, noted with their target window, rectangle and time: the
// program's own definitions of libxcb's put requests (exported by the program's link options:
// -Wl,--export-dynamic-symbol=xcb_shm_put_image and =xcb_put_image) are reached before libxcb's,
// by Qt's backing store and by the player's own puts alike, and call libxcb's. Include it in ONE
// source file of a program of its own.

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace xputtimes {

struct Put {
    uint32_t window;
    std::chrono::steady_clock::time_point at;
    int16_t x, y;  // the rectangle put, in the target window's coordinates
    uint16_t width, height;
};

// Watch(kAnyWindow) notes the puts into every window.
constexpr uint32_t kAnyWindow = ~0u;

inline std::mutex& Mutex()
{
    static std::mutex m;
    return m;
}
inline std::vector<Put>& Puts()
{
    static std::vector<Put> puts;
    return puts;
}
inline uint32_t& Watched()
{
    static uint32_t window = 0;  // 0: nothing is noted
    return window;
}

inline void Note(uint32_t window, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(Mutex());
    if (window != 0 && (window == Watched() || Watched() == kAnyWindow))
        Puts().push_back({window, now, x, y, width, height});
}

// Notes the puts into `window` from now on (0: none; kAnyWindow: all), dropping those noted so far.
inline void Watch(uint32_t window)
{
    std::lock_guard<std::mutex> lock(Mutex());
    Watched() = window;
    Puts().clear();
}

inline std::vector<Put> Noted()
{
    std::lock_guard<std::mutex> lock(Mutex());
    return Puts();
}

// libxcb's own function of that name.
template <class Fn>
Fn Real(const char* lib, const char* name)
{
    void* handle = dlopen(lib, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(lib, RTLD_NOW);
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

}  // namespace xputtimes

extern "C" {
__attribute__((visibility("default"))) xcb_void_cookie_t xcb_shm_put_image(
    xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc, uint16_t total_width, uint16_t total_height,
    uint16_t src_x, uint16_t src_y, uint16_t src_width, uint16_t src_height, int16_t dst_x, int16_t dst_y,
    uint8_t depth, uint8_t format, uint8_t send_event, uint32_t shmseg, uint32_t offset)
{
    using Fn = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t, uint16_t,
                                     uint16_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                                     uint32_t, uint32_t);
    static const Fn real = xputtimes::Real<Fn>("libxcb-shm.so.0", "xcb_shm_put_image");
    xputtimes::Note(drawable, dst_x, dst_y, src_width, src_height);
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, depth,
                format, send_event, shmseg, offset);
}

__attribute__((visibility("default"))) xcb_void_cookie_t xcb_put_image(
    xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable, xcb_gcontext_t gc, uint16_t width, uint16_t height,
    int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len, const uint8_t* data)
{
    using Fn = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t,
                                     int16_t, int16_t, uint8_t, uint8_t, uint32_t, const uint8_t*);
    static const Fn real = xputtimes::Real<Fn>("libxcb.so.1", "xcb_put_image");
    xputtimes::Note(drawable, dst_x, dst_y, width, height);
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
}
}

// The mouse-click function of the adapter interface: the dahua devices take no mouse input, so
// it does nothing; kept under its C++ name only, so the client's lookup by the plain name finds
// nothing, as for any function an adapter lacks.
#include <cstdint>

struct KX_MOUSE_INFO;

__attribute__((visibility("default"))) bool ZELK_MouseClick(int32_t, KX_MOUSE_INFO *)
{
    return false;
}

/*
 * Answers DDNS lookups by device ID from the simulated device set. Connecting yields a handle kept
 * in a mutex-guarded set, and a query is refused unless its handle is still there. Closing erases
 * the handle, so the set's size is the number of open connections.
 */
#include "platform/korbel/Korbel.h"

#include "platform/devsim/DevSim.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex g_mutex;
std::set<int32_t> g_handles;
// Incremented before use, so handles start at 1 and stay apart from the refusals -1 and -2.
std::atomic<int32_t> g_next{0};

// Accepts dotted IPv4 text only, so a host name makes the connect return -1 without being
// resolved.
bool IsIpv4(const char* text)
{
    in_addr a;
    return text && inet_pton(AF_INET, text, &a) == 1;
}

}  // namespace

KORBEL_API int32_t Korbel_ConnectDDNSServer(const char* server, int32_t port)
{
    if (!IsIpv4(server) || port <= 0 || port > 65535)
        return -1;
    devsim::EnsureLoaded();
    if (!devsim::DdnsReachable())
        return -2;
    const int32_t h = ++g_next;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handles.insert(h);
    return h;
}

KORBEL_API int32_t Korbel_QueryDevByID(int32_t handle, const char* deviceId, void* record, int32_t timeoutMs)
{
    (void)timeoutMs;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_handles.count(handle))
            return KORBEL_ERR_HANDLE;
    }
    if (!deviceId || !record || !*deviceId)
        return KORBEL_ERR_NOT_FOUND;
    auto dev = devsim::FindByDdnsId(deviceId);
    if (!dev)
        return KORBEL_ERR_NOT_FOUND;
    KORBEL_DEVICE_RECORD rec;
    // Zeroing first and copying at most size - 1 bytes keeps both texts terminated even when cut.
    std::memset(&rec, 0, sizeof rec);
    std::strncpy(rec.DeviceId, deviceId, sizeof rec.DeviceId - 1);
    std::strncpy(rec.Address, dev->address.c_str(), sizeof rec.Address - 1);
    rec.Port = dev->port;
    rec.DevicePort = dev->port;
    std::memcpy(record, &rec, sizeof rec);
    return 0;
}

KORBEL_API void Korbel_Close(int32_t handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handles.erase(handle);
}

KORBEL_API int32_t Korbel_OpenConnections()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int32_t>(g_handles.size());
}

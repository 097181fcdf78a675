/*
 * Keeps a table of service handles and answers the cloud client's calls from the simulated
 * accounts of devsim. SRV_INIT hands out a handle, SRV_LOGIN binds an account to it, SRV_DEV_LIST
 * pages through that account's devices, SRV_LOGOUT unbinds the account and SRV_UNINIT drops the
 * handle. g_mutex guards the table and the counter, so calls may come from several threads.
 */
#include "Dorvane.h"

#include "platform/devsim/DevSim.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Service {
    std::string account;   // logged-in account, empty when none
    std::string server;
};

std::mutex g_mutex;
std::map<int32_t, Service> g_services;
// Starts at 1 because SRV_INIT returns 0 for refused arguments.
int32_t g_next = 1;

// Cuts the text to fit and pads with zeros: 20 bytes into a 12-byte field keep 11 bytes and a
// closing zero.
template <size_t N>
void CopyText(char (&dst)[N], const std::string& src)
{
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

}  // namespace

int Dorvane_F_GetBestNetIpFromDomain(const char* domain, char* address, int addressSize)
{
    if (!domain || !*domain || !address || addressSize < 8 || !devsim::P2pReachable())
        return -1;
    std::snprintf(address, size_t(addressSize), "%s", "127.0.0.1");
    return 0;
}

int32_t Dorvane_SRV_INIT(const char* address, int port, int, const char* serviceName, const char* appKey, int,
                         const char*, const char* appId, int)
{
    if (!address || !*address || port <= 0 || !serviceName || !appKey || !*appKey || !appId || !*appId)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    int32_t h = g_next++;
    g_services[h].server = address;
    return h;
}

int Dorvane_SRV_GET_BEST_SERVER(int32_t handle, const char*, char* serverAddress, int* serverPort, char* authAddress,
                                int* authPort)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_services.count(handle))
        return DORVANE_BAD_REQUEST;
    // Each output may be null and is then skipped; an address buffer must hold 50 bytes.
    if (serverAddress)
        std::snprintf(serverAddress, 50, "%s", "127.0.0.1");
    if (serverPort)
        *serverPort = 8888;
    if (authAddress)
        std::snprintf(authAddress, 50, "%s", "127.0.0.1");
    if (authPort)
        *authPort = 8889;
    return DORVANE_OK;
}

int Dorvane_SRV_RESET(int32_t handle, const char* address, int)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_services.find(handle);
    if (it == g_services.end() || !address)
        return DORVANE_BAD_REQUEST;
    it->second.server = address;
    return DORVANE_OK;
}

int Dorvane_SRV_LOGIN(int32_t handle, const char* account, const char* password)
{
    if (!account || !password)
        return DORVANE_BAD_REQUEST;
    // The accounts are fetched before the lock, which then covers just the handle lookup and the
    // write.
    auto accounts = devsim::CloudAccounts("norv");
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_services.find(handle);
    if (it == g_services.end())
        return DORVANE_BAD_REQUEST;
    for (auto& a : accounts) {
        if (a.account == account && a.password == password) {
            it->second.account = account;
            return DORVANE_OK;
        }
    }
    // A failed login also drops the account of an earlier one, so SRV_DEV_LIST then answers
    // unauthorized.
    it->second.account.clear();
    return DORVANE_UNAUTHORIZED;
}

int Dorvane_SRV_DEV_LIST(int32_t handle, const char* parentId, int pageIndex, int pageSize, DORVANE_DEVICE_ENTRY* entries,
                         int* count)
{
    if (!parentId || pageIndex < 0 || pageSize <= 0 || !entries || !count)
        return DORVANE_BAD_REQUEST;
    // The name is copied under the lock and the list is built without it, so a logout meanwhile
    // does not affect this page.
    std::string account;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_services.find(handle);
        if (it == g_services.end())
            return DORVANE_BAD_REQUEST;
        account = it->second.account;
    }
    if (account.empty())
        return DORVANE_UNAUTHORIZED;
    const devsim::CloudAccount* acc = nullptr;
    auto accounts = devsim::CloudAccounts("norv");
    for (auto& a : accounts)
        if (a.account == account)
            acc = &a;
    // The bound name may no longer be among the accounts fetched just now.
    if (!acc)
        return DORVANE_UNAUTHORIZED;
    int total = 0;
    // Page 2 of size 10 gives first = 20: matches 20 to 29 land in entries 0 to 9, and the others
    // are only counted.
    size_t first = size_t(pageIndex) * size_t(pageSize);
    for (auto& d : acc->devices) {
        if (d.group != parentId)
            continue;
        size_t i = size_t(total++);
        if (i < first || i >= first + size_t(pageSize))
            continue;
        DORVANE_DEVICE_ENTRY& e = entries[i - first];
        // Clears the reserved bytes too, so the caller's old memory does not show through.
        std::memset(&e, 0, sizeof e);
        CopyText(e.ident1, d.ident1);
        CopyText(e.ident2, d.ident2);
        e.kind = d.kind;
        CopyText(e.name, d.name);
        CopyText(e.deviceId, d.id);
        CopyText(e.altDeviceId, d.altId);
        CopyText(e.text1, d.text1);
        CopyText(e.text2, d.text2);
    }
    *count = total;
    return DORVANE_OK;
}

int Dorvane_SRV_LOGOUT(int32_t handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_services.find(handle);
    if (it == g_services.end())
        return DORVANE_BAD_REQUEST;
    it->second.account.clear();
    return DORVANE_OK;
}

int Dorvane_SRV_UNINIT(int32_t handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_services.erase(handle) ? DORVANE_OK : DORVANE_BAD_REQUEST;
}

int Dorvane_SRV_Count()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return int(g_services.size());
}

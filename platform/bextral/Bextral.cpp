/*
 * Answers the P2P library's calls from simulated devices, keeping the port servers and the log
 * text in one process-wide Core behind one mutex. A caller creates a server handle, adds device
 * ports to it, and later deletes single ports or the whole server, which closes those left. Device
 * states take another path: ids are listed first, a query works out their states, and reads return
 * the stored result. Port work leaves lines in the log, which Bextral_GetLogData hands out and
 * removes.
 */
#include "Bextral.h"

#include "platform/devsim/DevSim.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kMaker = "norv";

// One port server: ports holds the local ports it opened and must close, queryList the ids for the
// next state query, states the answers of the last one.
struct Server {
    std::string address, user, password;
    std::set<int> ports;
    std::vector<std::string> queryList;
    std::map<std::string, int> states;
};

struct Core {
    std::mutex mutex;
    std::condition_variable logCv;
    // Starts at 1 so that 0 stays free as the failure result of Bextral_CreateDevNetPortServer.
    int32_t next = 1;
    std::map<int32_t, Server> servers;
    std::string log;          // text not yet handed out
    // Counted up by each wake; a waiter compares it with the value seen on entry, so one wake
    // releases all waiters and no flag needs resetting.
    unsigned wakeups = 0;
};

Core& C()
{
    // Allocated and never freed, so threads still calling while the process exits find a live
    // mutex.
    static Core* c = new Core;
    return *c;
}

// Keeps the log bounded when nobody reads it.
void Log(Core& c, const std::string& line)
{
    c.log += line;
    c.log += '\n';
    // The oldest text goes: at 65537 bytes, 32769 are erased and the newest 32768 stay.
    if (c.log.size() > 65536)
        c.log.erase(0, c.log.size() - 32768);
    c.logCv.notify_all();
}

// The caller must hold the mutex for the lookup and for as long as it uses the pointer, which
// dangles once the server is erased.
Server* Find(int32_t h)
{
    auto it = C().servers.find(h);
    return it == C().servers.end() ? nullptr : &it->second;
}

}  // namespace

int Bextral_GetBestSrv(const char* domain, int port, char* bestAddress, int addressSize, int* bestPort)
{
    if (!domain || !*domain || !bestAddress || addressSize <= 0 || !bestPort)
        return BEXTRAL_ERR_ARG;
    if (!devsim::P2pReachable())
        return BEXTRAL_ERR_UNREACHABLE;
    std::snprintf(bestAddress, size_t(addressSize), "%s", "127.0.0.1");
    *bestPort = port;
    return BEXTRAL_OK;
}

int32_t Bextral_CreateDevNetPortServer(const char* address, int port, const char* user, const char* password, int)
{
    if (!address || !*address || port <= 0 || !devsim::P2pReachable())
        return 0;
    std::lock_guard<std::mutex> lock(C().mutex);
    int32_t h = C().next++;
    Server& s = C().servers[h];
    s.address = address;
    s.user = user ? user : "";
    s.password = password ? password : "";
    Log(C(), "port server " + std::to_string(h) + " connected to " + s.address + ":" + std::to_string(port));
    return h;
}

int Bextral_DestroyDevNetPortServer(int32_t server)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    Server* s = Find(server);
    if (!s)
        return BEXTRAL_ERR_HANDLE;
    for (int p : s->ports)
        devsim::CloseLocalPort(p);
    C().servers.erase(server);
    return BEXTRAL_OK;
}

int Bextral_CheckSrvConnState(int32_t server)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    if (!Find(server))
        return 0;
    return devsim::P2pReachable() ? BEXTRAL_SRV_CONNECTED : BEXTRAL_SRV_CONNECTING;
}

int Bextral_AddPortByChNo(int32_t server, const char* deviceId, int, int* localPort, int)
{
    if (!deviceId || !*deviceId || !localPort)
        return BEXTRAL_ERR_ARG;
    auto dev = devsim::FindById(kMaker, deviceId);
    std::lock_guard<std::mutex> lock(C().mutex);
    Server* s = Find(server);
    if (!s)
        return BEXTRAL_ERR_HANDLE;
    if (!dev) {
        Log(C(), std::string("device ") + deviceId + " not found");
        return BEXTRAL_ERR_NOT_FOUND;
    }
    if (dev->faults.offline) {
        Log(C(), std::string("device ") + deviceId + " does not answer");
        return BEXTRAL_ERR_TIMEOUT;
    }
    // The account is checked here, not at creation, and only once the device is found and answers;
    // a wrong password with an offline device yields BEXTRAL_ERR_TIMEOUT.
    switch (devsim::CheckP2pAccount(s->user, s->password)) {
    case devsim::P2pAccount::UnknownUser:
        Log(C(), "account " + s->user + " unknown to the P2P server");
        return BEXTRAL_ERR_NO_USER;
    case devsim::P2pAccount::WrongPassword:
        Log(C(), "wrong password of account " + s->user);
        return BEXTRAL_ERR_PASSWORD;
    case devsim::P2pAccount::Accepted:
        break;
    }
    int port = devsim::OpenLocalPort(deviceId);
    s->ports.insert(port);
    *localPort = port;
    Log(C(), std::string("device ") + deviceId + " on local port " + std::to_string(port));
    return BEXTRAL_OK;
}

int Bextral_DelPort(int32_t server, int localPort)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    Server* s = Find(server);
    // erase returns 0 for a port this server does not hold, so one server cannot close another's
    // port.
    if (!s || !s->ports.erase(localPort))
        return BEXTRAL_ERR_HANDLE;
    devsim::CloseLocalPort(localPort);
    Log(C(), "local port " + std::to_string(localPort) + " released");
    return BEXTRAL_OK;
}

int Bextral_GetDevConnectMode(int32_t server, int localPort, int* mode)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    Server* s = Find(server);
    if (!s || !mode || !s->ports.count(localPort))
        return BEXTRAL_ERR_HANDLE;
    *mode = BEXTRAL_MODE_DIRECT;
    return BEXTRAL_OK;
}

int Bextral_DevState_ClearList(int32_t server)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    Server* s = Find(server);
    if (!s)
        return BEXTRAL_ERR_HANDLE;
    s->queryList.clear();
    s->states.clear();
    return BEXTRAL_OK;
}

int Bextral_DevState_AddDev(int32_t server, const char* deviceId)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    Server* s = Find(server);
    if (!s || !deviceId)
        return BEXTRAL_ERR_HANDLE;
    s->queryList.emplace_back(deviceId);
    return BEXTRAL_OK;
}

int Bextral_DevState_RequQueryDevState(int32_t server, int)
{
    std::vector<std::string> ids;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        Server* s = Find(server);
        if (!s)
            return BEXTRAL_ERR_HANDLE;
        ids = s->queryList;
    }
    std::map<std::string, int> states;
    for (auto& id : ids) {
        auto dev = devsim::FindById(kMaker, id);
        states[id] = dev && !dev->faults.offline ? 1 : 0;
    }
    // The device lookups ran without the mutex, so the server may be gone by now; it is found anew
    // and its states are replaced whole.
    std::lock_guard<std::mutex> lock(C().mutex);
    Server* s = Find(server);
    if (!s)
        return BEXTRAL_ERR_HANDLE;
    s->states = states;
    return BEXTRAL_OK;
}

// 0 means offline, not queried or an unknown handle alike.
int Bextral_DevState_GetDevState(int32_t server, const char* deviceId)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    Server* s = Find(server);
    if (!s || !deviceId)
        return 0;
    auto it = s->states.find(deviceId);
    return it == s->states.end() ? 0 : it->second;
}

int Bextral_GetLogData(int maxLength, int* length, char* buffer, int waitMs)
{
    if (!length || !buffer || maxLength <= 0)
        return BEXTRAL_ERR_ARG;
    std::unique_lock<std::mutex> lock(C().mutex);
    unsigned wake = C().wakeups;
    // Waiting text ends the wait at once; a timeout or a wake still gives BEXTRAL_OK, with length
    // 0.
    C().logCv.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0),
                       [&] { return !C().log.empty() || C().wakeups != wake; });
    // One byte is kept for the terminator: with maxLength 100 and 250 bytes waiting, 99 go out and
    // 151 stay for the next call.
    size_t n = std::min(C().log.size(), size_t(maxLength - 1));
    std::memcpy(buffer, C().log.data(), n);
    buffer[n] = 0;
    C().log.erase(0, n);
    *length = int(n);
    return BEXTRAL_OK;
}

void Bextral_WakeLogReaders()
{
    std::lock_guard<std::mutex> lock(C().mutex);
    ++C().wakeups;
    C().logCv.notify_all();
}

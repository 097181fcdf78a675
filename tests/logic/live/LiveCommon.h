#pragma once
// What the live tests and the live benchmark share: a device store of our own, the player's
// per-port figures and local times for fixed dates. No test framework here: the benchmark uses it.

#include "logic/LiveEnv.h"
#include "platform/tessor/Tessor.h"
#include "store/DeviceRecord.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace livetest {

// Devices, login states and the per-channel tables, as the configuration store keeps them.
class FakeStore : public ILiveStore {
public:
    ~FakeStore() override
    {
        for (auto& e : m_devices)
            e.second->Release();
    }
    void AddDevice(int32_t id, const char* name, const char* address, int32_t fac, int32_t state, int32_t login = 7)
    {
        CDeviceRecord* r = new CDeviceRecord();
        r->ID = id;
        std::snprintf(r->DevName, sizeof r->DevName, "%s", name);
        std::snprintf(r->Adress, sizeof r->Adress, "%s", address);
        r->DevFac = fac;
        r->LoginHandle = login;
        r->AddRef();
        std::lock_guard<std::mutex> lock(m_lock);
        m_devices[id] = r;
        m_states[id] = state;
    }
    void SetState(int32_t id, int32_t state)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_states[id] = state;
    }
    CDeviceRecord* FindDeviceById(int32_t id) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_devices.find(id);
        if (it == m_devices.end())
            return nullptr;
        it->second->AddRef();
        return it->second;
    }
    int GetDeviceState(int32_t id) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_states.find(id);
        return it == m_states.end() ? 0 : it->second;
    }
    LivePlayInfo GetPlayInfo(const QByteArray& key) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_play.find(key);
        return it == m_play.end() ? LivePlayInfo() : it->second;
    }
    void SetPlayInfo(const QByteArray& key, const LivePlayInfo& info) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_play[key] = info;
    }
    void SetChannelRecording(const QByteArray& key, bool on) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_recording[key] = on;
    }
    void SetInstantPlayback(const QByteArray& key, bool on, int32_t value) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_instant[key] = on ? value : -1;
    }
    bool Recording(const QByteArray& key)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_recording.count(key) && m_recording[key];
    }
    // Window id of a channel in instant replay, -1 when it is not (or never was).
    int32_t Instant(const QByteArray& key)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_instant.count(key) ? m_instant[key] : -1;
    }

private:
    std::mutex m_lock;
    std::map<int32_t, CDeviceRecord*> m_devices;
    std::map<int32_t, int> m_states;
    std::map<QByteArray, LivePlayInfo> m_play;
    std::map<QByteArray, bool> m_recording;
    std::map<QByteArray, int32_t> m_instant;
};

// Figures the player keeps per port: the player's own record and function type: the function is found by name and called through
// exactly its type.
using PlayerStats = TessorStats;
using GetStatsFn = decltype(&Tessor_GetStats);

// Seconds since 1970 of a local date and time.
inline time_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return mktime(&t);
}

}  // namespace livetest

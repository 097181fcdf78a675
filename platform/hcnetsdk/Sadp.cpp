/*
 * Runs one background search at a time, reporting simulated LAN devices to a callback in repeated
 * rounds. Starting hands the callback and user pointer to a worker thread, which announces at once
 * and then sleeps for the shared interval. Stopping detaches the worker under the mutex, then
 * joins it.
 */
#include "platform/hcnetsdk/Sadp.h"

#include "platform/devsim/DevSim.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;  // guards the worker and the interval
devsim::Worker* g_worker = nullptr;
uint32_t g_intervalS = 60;

// Cuts the text to N - 1 bytes plus the terminator: a 30-byte name leaves 23 in description.
template <size_t N>
void CopyText(char (&dst)[N], const std::string& src)
{
    std::snprintf(dst, N, "%s", src.c_str());
}

void Announce(PDEVICE_FIND_CALLBACK_V30 cb, void* user, devsim::StopFlag& stop)
{
    for (auto& d : devsim::Devices("hik")) {
        if (stop.Stopped())
            return;
        if (!d->lan || d->address.empty())
            continue;
        SADP_DEVICE_INFO info{};
        CopyText(info.description, d->name);
        CopyText(info.serial, d->id);
        CopyText(info.mac, d->mac);
        CopyText(info.ipv4, d->address);
        CopyText(info.mask, d->mask);
        info.deviceType = uint32_t(d->type);
        info.port = uint32_t(d->port);
        info.channels = uint32_t(d->channels.size());
        CopyText(info.firmware, d->version);
        cb(&info, user);
    }
}

}  // namespace

bool SADP_Start_V30(PDEVICE_FIND_CALLBACK_V30 callback, int32_t, void* user)
{
    if (!callback)
        return false;
    devsim::EnsureLoaded();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_worker)
        return false;  // already searching
    g_worker = new devsim::Worker;
    g_worker->Start([callback, user](devsim::StopFlag& stop) {
        do {
            Announce(callback, user, stop);
            uint32_t interval;
            {
                std::lock_guard<std::mutex> l(g_mutex);
                interval = g_intervalS;
            }
            // The floating-point factor keeps long intervals from wrapping: 5000000 s gives 5e9
            // ms, beyond 32 bits.
            if (!stop.Sleep(interval * 1000.0))
                return;
        } while (true);
    });
    return true;
}

bool SADP_SetAutoRequestInterval(uint32_t seconds)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Zero would leave no pause between rounds. A sleep already under way keeps its old length.
    g_intervalS = seconds ? seconds : 1;
    return true;
}

bool SADP_Stop()
{
    devsim::Worker* worker;
    {
        // The lock ends before the join, because the worker needs this mutex to read the interval.
        std::lock_guard<std::mutex> lock(g_mutex);
        worker = g_worker;
        g_worker = nullptr;
    }
    if (!worker)
        return false;
    worker->Stop();  // joins: no announcement runs after this
    delete worker;
    return true;
}

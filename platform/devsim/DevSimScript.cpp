#include "platform/devsim/DevSimScript.h"
#include "platform/devsim/DevConfig.h"

#include <atomic>
#include <vector>

namespace devsim {

void RunScript(const Device& d, StopFlag& stop, std::chrono::steady_clock::time_point start,
               const std::function<void(const AlarmStep&)>& onAlarm, const std::function<bool()>& onDrop)
{
    struct Due {
        double at;
        size_t step;
        int done;
    };
    std::vector<Due> dues;
    for (size_t i = 0; i < d.alarms.size(); ++i)
        dues.push_back({d.alarms[i].after, i, 0});
    double dropAt = d.faults.dropAfter > 0 ? d.faults.dropAfter : -1;
    // A drop asked for at run time wakes the wait below at once.
    std::atomic<bool> dropAsked{false};
    const std::string key = DeviceKey(d);
    struct Watch {
        int token;
        ~Watch() { UnwatchDrops(token); }
    } watch{WatchDrops([&](const std::string& k) {
        if (k != key)
            return;
        dropAsked = true;
        stop.Wake();
    })};
    for (;;) {
        double next = dropAt;
        for (auto& due : dues)
            if (due.at >= 0 && (next < 0 || due.at < next))
                next = due.at;
        // With nothing scheduled the script still waits for a drop asked for.
        const auto deadline = next < 0 ? std::chrono::steady_clock::now() + std::chrono::hours(24 * 365)
                                       : start + std::chrono::microseconds(int64_t(next * 1e6 / Speed()));
        if (!stop.SleepUntilWoken(deadline))
            return;
        if (dropAsked.exchange(false)) {
            if (!onDrop || !onDrop())
                return;
            dropAsked = false;  // asked while the link was down: there was nothing to break
            continue;
        }
        if (next < 0 || std::chrono::steady_clock::now() < deadline)
            continue;  // a wake left over from a drop already dealt with
        if (dropAt >= 0 && next == dropAt) {
            dropAt = -1;
            if (!onDrop || !onDrop())
                return;
            continue;
        }
        for (auto& due : dues) {
            if (due.at != next)
                continue;
            const AlarmStep& step = d.alarms[due.step];
            if (onAlarm)
                onAlarm(step);
            ++due.done;
            if (step.every > 0 && (step.repeat == 0 || due.done < step.repeat))
                due.at += step.every;
            else
                due.at = -1;
        }
    }
}

}  // namespace devsim

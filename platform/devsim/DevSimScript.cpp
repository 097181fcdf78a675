#include "platform/devsim/DevSimScript.h"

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
    for (;;) {
        double next = dropAt;
        for (auto& due : dues)
            if (due.at >= 0 && (next < 0 || due.at < next))
                next = due.at;
        if (next < 0)
            return;  // nothing left to do
        if (!stop.SleepUntil(start + std::chrono::microseconds(int64_t(next * 1e6 / Speed()))))
            return;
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

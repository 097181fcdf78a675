// The timed script of one logged-in simulated device: its alarm steps, repeated as the set says,
// and its connection drops, run on the login's worker thread of a stand-in.
#pragma once

#include "platform/devsim/DevSim.h"

#include <chrono>
#include <functional>

namespace devsim {

// Calls onAlarm for every step when it falls due (times count from start, scaled by Speed()) and
// onDrop when the connection drops, at the device's dropAfter or at once on DropConnections;
// onDrop returns true when the login is connected again and the script goes on. Returns when
// onDrop returns false or when stopped.
DEVSIM_API void RunScript(const Device& device, StopFlag& stop, std::chrono::steady_clock::time_point start,
                          const std::function<void(const AlarmStep&)>& onAlarm,
                          const std::function<bool()>& onDrop);

}  // namespace devsim

// Inner seam of the Quarvel stand-in between its login table (Quarvel.cpp) and its configuration
// calls (QuarvelConfig.cpp). Not exported.
#pragma once

#include "Quarvel.h"
#include "platform/devsim/DevSim.h"

#include <memory>

// The device of a live login; null for an unknown or broken handle.
std::shared_ptr<const devsim::Device> QuarvelLoginDevice(int32_t loginHandle);
// Waits as a slow device answers; false when that exceeds the caller's wait.
bool QuarvelSlowAnswer(const std::shared_ptr<const devsim::Device>& dev, int waitMs);
// Records a failure code for Quarvel_GetLastError and returns 0.
int QuarvelFail(int code);
void QuarvelFillInfo(const devsim::Device& d, QUARVEL_DEVICE_INFO* info);
void QuarvelFillNet(const devsim::Device& d, QUARVEL_NET_CONFIG* net);
QUARVEL_TIME_EX QuarvelLongTime(int64_t t);
int64_t QuarvelTimeOf(const QUARVEL_TIME_EX& t);

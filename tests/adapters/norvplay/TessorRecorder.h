// A Tessor that records every call with its arguments (test double for the forwarding
// table of Norv_PlayApiSdk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define RECORDER_API __attribute__((visibility("default")))

RECORDER_API std::vector<std::string> RecorderTake();
// Result that every recorded function returns from now on (default 1).
RECORDER_API void RecorderSetResult(int64_t result);
// Result of one function by name (overrides the common result until cleared).
RECORDER_API void RecorderSetResultOf(const std::string &name, int64_t result);
RECORDER_API void RecorderClearResults();
std::string RecorderPtr(const void *p);

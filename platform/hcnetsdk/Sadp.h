// Sadp: the LAN discovery library of the hik devices (our own stand-in over platform/devsim).
// Between SADP_Start_V30 and SADP_Stop it announces every visible device of the set to the
// callback on a thread of its own, again every request interval.
#pragma once

#include <cstdint>

#define SADP_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 1)
struct SADP_DEVICE_INFO {
    char description[24];     // 0
    char serial[48];          // 24
    char mac[20];             // 72
    char ipv4[16];            // 92
    char mask[16];            // 108
    uint32_t deviceType;      // 124
    uint32_t port;            // 128
    uint32_t channels;        // 132
    char firmware[48];        // 136
    uint8_t reserved[40];     // 184
};
#pragma pack(pop)
static_assert(sizeof(SADP_DEVICE_INFO) == 224, "search answer is 224 bytes");

typedef void (*PDEVICE_FIND_CALLBACK_V30)(const SADP_DEVICE_INFO* device, void* user);

SADP_API bool SADP_Start_V30(PDEVICE_FIND_CALLBACK_V30 callback, int32_t mode, void* user);
SADP_API bool SADP_SetAutoRequestInterval(uint32_t seconds);
// Returns when the callback runs no more.
SADP_API bool SADP_Stop();

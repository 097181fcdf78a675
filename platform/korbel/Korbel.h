// Stand-in of the DDNS client library: connects to a DDNS server and asks it for the current
// address of a device by its DDNS id. The answers come from the simulated device set (devsim):
// a device with a "ddns" attribute is registered under that id with its address and port.
#pragma once

#include <cstdint>

#define KORBEL_API extern "C" __attribute__((visibility("default")))

// The 284-byte answer record; the client reads the address and the ports.
#pragma pack(push, 1)
struct KORBEL_DEVICE_RECORD {
    char DeviceId[64];     // 0: the id asked for
    char Address[64];      // 64: current address, NUL-terminated
    uint8_t Reserved128[4];
    int32_t Port;          // 132: port when the three words below are all 0
    int32_t Reserved136;
    int32_t MediaPort;     // 140
    int32_t DevicePort;    // 144
    int32_t WebPort;       // 148
    uint8_t Reserved152[132];
};
#pragma pack(pop)
static_assert(sizeof(KORBEL_DEVICE_RECORD) == 284, "DDNS answer record is 284 bytes");

// Result codes of Korbel_QueryDevByID besides 0.
enum : int32_t {
    KORBEL_ERR_HANDLE = 7,     // no such connection
    KORBEL_ERR_NOT_FOUND = 8,  // no device registered under the id
};

// Handle (>= 1) of a connection to the server, negative when it cannot be reached: the
// address must be an IPv4 address text and the port 1 to 65535.
KORBEL_API int32_t Korbel_ConnectDDNSServer(const char* server, int32_t port);
// 0 when the device is registered and the record is filled.
KORBEL_API int32_t Korbel_QueryDevByID(int32_t handle, const char* deviceId, void* record, int32_t timeoutMs);
KORBEL_API void Korbel_Close(int32_t handle);
// Connections open now (tests check that every handle is closed).
KORBEL_API int32_t Korbel_OpenConnections();

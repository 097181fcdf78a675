// Bextral: the P2P library whose local port server forwards a local TCP port to a device.
// Our own stand-in over the simulated device set (platform/devsim).
#pragma once

#include <cstdint>

#define BEXTRAL_API extern "C" __attribute__((visibility("default")))

// Connection states of the port server.
enum { BEXTRAL_SRV_CONNECTING = 1, BEXTRAL_SRV_CONNECTED = 2 };
// Results of adding a device port.
enum {
    BEXTRAL_OK = 0,
    BEXTRAL_ERR_TIMEOUT = 63006,
    BEXTRAL_ERR_NO_USER = 63101,
    BEXTRAL_ERR_PASSWORD = 63102,
    BEXTRAL_ERR_NOT_FOUND = 63112,
    BEXTRAL_ERR_HANDLE = 63001,
    BEXTRAL_ERR_ARG = 63002,
    BEXTRAL_ERR_UNREACHABLE = 63003,
};
// Connection modes reported by Bextral_GetDevConnectMode.
enum { BEXTRAL_MODE_DIRECT = 0, BEXTRAL_MODE_RELAY = 1, BEXTRAL_MODE_UNKNOWN = 2 };

BEXTRAL_API int Bextral_GetBestSrv(const char* domain, int port, char* bestAddress, int addressSize, int* bestPort);
BEXTRAL_API int32_t Bextral_CreateDevNetPortServer(const char* address, int port, const char* user, const char* password, int flag);
BEXTRAL_API int Bextral_DestroyDevNetPortServer(int32_t server);
BEXTRAL_API int Bextral_CheckSrvConnState(int32_t server);
BEXTRAL_API int Bextral_AddPortByChNo(int32_t server, const char* deviceId, int channelNo, int* localPort, int waitMs);
BEXTRAL_API int Bextral_DelPort(int32_t server, int localPort);
BEXTRAL_API int Bextral_GetDevConnectMode(int32_t server, int localPort, int* mode);

BEXTRAL_API int Bextral_DevState_ClearList(int32_t server);
BEXTRAL_API int Bextral_DevState_AddDev(int32_t server, const char* deviceId);
BEXTRAL_API int Bextral_DevState_RequQueryDevState(int32_t server, int waitMs);
BEXTRAL_API int Bextral_DevState_GetDevState(int32_t server, const char* deviceId);

// Hands out the library's log text: up to maxLength bytes into buffer (zero-terminated), the
// length into *length; waits up to waitMs for text. 0 when text was returned.
BEXTRAL_API int Bextral_GetLogData(int maxLength, int* length, char* buffer, int waitMs);
// Wakes every caller waiting in Bextral_GetLogData (used when the reader shuts down).
BEXTRAL_API void Bextral_WakeLogReaders();

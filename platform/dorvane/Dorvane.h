// Dorvane: the HTTP client library of the maker's cloud service. Our own stand-in over the
// cloud accounts of the simulated device set (platform/devsim).
#pragma once

#include <cstdint>

#define DORVANE_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 1)
// One entry of a cloud device list.
struct DORVANE_DEVICE_ENTRY {
    char ident1[12];          // 0
    char ident2[12];          // 12
    int32_t kind;             // 24: 0 group, 1 device by id
    uint8_t reserved28[11];   // 28
    char name[128];           // 39, ANSI code page
    uint8_t reserved167[273]; // 167
    char deviceId[40];        // 440
    char altDeviceId[40];     // 480
    uint8_t reserved520[2];   // 520
    char text1[64];           // 522
    char text2[64];           // 586
    uint8_t reserved650[10];  // 650
};
#pragma pack(pop)
static_assert(sizeof(DORVANE_DEVICE_ENTRY) == 660, "cloud device entry is 660 bytes");

enum { DORVANE_OK = 200, DORVANE_UNAUTHORIZED = 401, DORVANE_BAD_REQUEST = 400, DORVANE_NO_SERVICE = 503 };

// Resolves a host name to its best address text; 0 on success.
DORVANE_API int Dorvane_F_GetBestNetIpFromDomain(const char* domain, char* address, int addressSize);
DORVANE_API int32_t Dorvane_SRV_INIT(const char* address, int port, int flags, const char* serviceName, const char* appKey,
                                     int keyKind, const char* clientVersion, const char* appId, int mode);
DORVANE_API int Dorvane_SRV_GET_BEST_SERVER(int32_t handle, const char* account, char* serverAddress, int* serverPort,
                                            char* authAddress, int* authPort);
DORVANE_API int Dorvane_SRV_RESET(int32_t handle, const char* address, int port);
DORVANE_API int Dorvane_SRV_LOGIN(int32_t handle, const char* account, const char* password);
// Writes the page's entries and sets *count to the total number under the parent.
DORVANE_API int Dorvane_SRV_DEV_LIST(int32_t handle, const char* parentId, int pageIndex, int pageSize,
                                     DORVANE_DEVICE_ENTRY* entries, int* count);
DORVANE_API int Dorvane_SRV_LOGOUT(int32_t handle);
DORVANE_API int Dorvane_SRV_UNINIT(int32_t handle);
// How many services are set up right now (for checks of the caller's life cycle).
DORVANE_API int Dorvane_SRV_Count();

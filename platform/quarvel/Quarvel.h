// Quarvel: the device network library of the maker's own devices, as NorvSDK uses it. This is
// our own stand-in over the simulated device set (platform/devsim): the functions and records
// the adapter relies on, with an inner working of our choice.
#pragma once

#include <cstdint>

#define QUARVEL_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 1)

// Device information filled by a login (also device command 17).
struct QUARVEL_DEVICE_INFO {
    char version[128];        // 0: software version, "1.02.xxxx"
    char serial[64];          // 128
    int32_t buildYear;        // 192
    int32_t buildMonth;       // 196
    int32_t buildDay;         // 200
    int32_t reserved1;        // 204
    int32_t buildHour;        // 208
    int32_t buildMinute;      // 212
    int32_t buildSecond;      // 216
    int32_t reserved2;        // 220
    char name[64];            // 224
    int32_t videoChannels;    // 288 (255: unknown)
    int32_t reserved3;        // 292
    int32_t alarmIn;          // 296
    int32_t alarmOut;         // 300
    int32_t talkChannels;     // 304
    int32_t reserved4;        // 308
    int32_t deviceKind;       // 312: 0 DVR, 1 NVR, 2 IPC, 3 HVR, 4 IVR, 5 MVR, 7 IPC
    int32_t audioChannels;    // 316
    int32_t reserved5;        // 320
    int32_t ipChannels;       // 324
    int32_t reserved6;        // 328
    char model[64];           // 332
    int32_t reserved7;        // 396
    int32_t extraChannels;    // 400
    int32_t extraValue;       // 404
};
static_assert(sizeof(QUARVEL_DEVICE_INFO) == 408, "device information is 408 bytes");

struct QUARVEL_REALPLAY_REQ {
    int32_t channel;
    int32_t streamKind;       // 0 main, 1 sub
    int32_t netMode;
    int32_t reserved;
};
static_assert(sizeof(QUARVEL_REALPLAY_REQ) == 16, "real-play request is 16 bytes");

struct QUARVEL_TIME {         // short time
    int32_t year, month, day, hour, minute, second;
};
static_assert(sizeof(QUARVEL_TIME) == 24, "short time is 24 bytes");

struct QUARVEL_TIME_EX {      // long time
    int32_t year, month, day, zero, hour, minute, second;
};
static_assert(sizeof(QUARVEL_TIME_EX) == 28, "long time is 28 bytes");

// Record search and time condition.
struct QUARVEL_FIND_COND {
    int32_t channel;          // 0
    int32_t recordType;       // 4
    int32_t extra;            // 8
    QUARVEL_TIME start;       // 12
    QUARVEL_TIME end;         // 36
    uint8_t reserved[32];     // 60
};
static_assert(sizeof(QUARVEL_FIND_COND) == 92, "search condition is 92 bytes");

// One recorded file: a search answer and the file argument of playback and download.
struct QUARVEL_FILE_ENTRY {
    int32_t channel;          // 0 (low byte used)
    uint32_t fileSize;        // 4 (KB)
    int32_t reserved1;        // 8
    char name[108];           // 12
    QUARVEL_TIME_EX start;    // 120
    int32_t reserved2;        // 148
    QUARVEL_TIME_EX end;      // 152
    int32_t reserved3;        // 180
};
static_assert(sizeof(QUARVEL_FILE_ENTRY) == 184, "file entry is 184 bytes");

// Network record of a device (device command 20).
struct QUARVEL_NET_CONFIG {
    uint8_t shared[64];       // 0
    uint32_t address;         // 64, network byte order
    uint32_t mask;            // 68
    uint32_t gateway;         // 72
    int32_t value76;          // 76
    int32_t port;             // 80
    int32_t reserved84;       // 84
    int32_t value88;          // 88
    uint8_t reserved92[17];   // 92
    char mac[32];             // 109
    uint8_t reserved141[3];   // 141
};
static_assert(sizeof(QUARVEL_NET_CONFIG) == 144, "network record is 144 bytes");

// One device found by a LAN search.
struct QUARVEL_LAN_ENTRY {
    QUARVEL_NET_CONFIG net;   // 0
    char name[64];            // 144
    char id[64];              // 208
    uint8_t reserved[32];     // 272
    int32_t deviceType;       // 304
    int32_t reserved2;        // 308
};
static_assert(sizeof(QUARVEL_LAN_ENTRY) == 312, "LAN entry is 312 bytes");

struct QUARVEL_EVENT {
    int32_t channel;
    int32_t type;
    int32_t status;           // 0: alarm on, other: off
};

// Danale and Ali cloud device entries.
struct QUARVEL_DANA_DEVICE {
    char id[64];
    char name[128];
    int32_t type;
};
static_assert(sizeof(QUARVEL_DANA_DEVICE) == 196, "Danale entry is 196 bytes");

struct QUARVEL_ALI_DEVICE {
    char id[64];
    char name[64];
    int32_t type;
};
static_assert(sizeof(QUARVEL_ALI_DEVICE) == 132, "Ali cloud entry is 132 bytes");

struct QUARVEL_DEVICE_STATE {
    char id[64];
    int32_t state;
};
static_assert(sizeof(QUARVEL_DEVICE_STATE) == 68, "device state is 68 bytes");

#pragma pack(pop)

// A stream block as handed to a registered real-play data callback.
struct QUARVEL_DATA_BLOCK {
    int32_t dataType;         // QUARVEL_DATA_*
    uint8_t* buffer;
    int32_t size;
};

enum {
    QUARVEL_DATA_VIDEO = 1,   // one private frame holding a video access unit
    QUARVEL_DATA_AUDIO = 2,   // one private frame holding an audio block
};

// Largest number of Ali cloud entries one list call writes.
enum { QUARVEL_ALI_MAX_DEVICES = 100 };
// Upgrade information text written by the upgrade check.
enum { QUARVEL_UPGRADE_INFO_SIZE = 1188 };

// Quarvel's status values of a login.
enum {
    QUARVEL_ERR_NETWORK = 0,
    QUARVEL_ERR_TIMEOUT = -10005,
    QUARVEL_ERR_PASSWORD = -11301,
    QUARVEL_ERR_NO_USER = -11302,
    QUARVEL_ERR_HOST = -11307,
    QUARVEL_ERR_NOT_INIT = -1,
    QUARVEL_ERR_BAD_HANDLE = -2,
    QUARVEL_ERR_BAD_ARG = -4,
    QUARVEL_ERR_NO_CHANNEL = -5,
    QUARVEL_ERR_NO_FILE = -6,
    QUARVEL_ERR_UNSUPPORTED = -7,
};

// Result codes of the cloud account service that the account logins (Danale and Ali alike)
// report; the device login's own status values above are not used there.
enum {
    QUARVEL_CLOUD_NO_USER = 1002,
    QUARVEL_CLOUD_WRONG_PASSWORD = 8016,
};

typedef void (*QuarvelDisconnectCallBack)(int32_t loginHandle, int32_t reason, int32_t value, void* user);
typedef void (*QuarvelEventCallBack)(int32_t loginHandle, const QUARVEL_EVENT* event, void* user);
typedef int (*QuarvelRealDataCallBack)(int32_t playHandle, const QUARVEL_DATA_BLOCK* block, void* user);
typedef int (*QuarvelStreamCallBack)(int32_t handle, int32_t dataType, uint8_t* buffer, int32_t size, void* user);
typedef void (*QuarvelPosCallBack)(int32_t handle, int32_t total, int32_t current, void* user);
typedef void (*QuarvelTalkCallBack)(int32_t talkHandle, char* buffer, int32_t size, uint8_t audioFlag, void* user);
typedef void (*QuarvelDevStatusCallBack)(void* stateEntry, int32_t state, void* user);

QUARVEL_API int Quarvel_Init(QuarvelDisconnectCallBack callback, void* user);
QUARVEL_API int Quarvel_SetMessageCallBack(QuarvelEventCallBack callback, void* user);
QUARVEL_API int Quarvel_SetConnectTime(int waitMs, int tries);
QUARVEL_API int Quarvel_SetClientInfo(const char* clientId, const char* date, const char* clientKey, int value1, int value2);
QUARVEL_API int Quarvel_Cleanup();
QUARVEL_API int Quarvel_GetLastError();

QUARVEL_API int32_t Quarvel_Login(const char* address, uint16_t port, const char* user, const char* password,
                                  QUARVEL_DEVICE_INFO* info, int flags, int* status, int waitMs, int p2p, int reserved);
QUARVEL_API int Quarvel_Logout(int32_t loginHandle);
QUARVEL_API int Quarvel_SetupAlarmChan(int32_t loginHandle);
QUARVEL_API int Quarvel_CloseAlarmChan(int32_t loginHandle);
QUARVEL_API int Quarvel_GetConfig(int32_t loginHandle, int command, int channel, void* buffer, int size, int* returned, int waitMs);
QUARVEL_API int Quarvel_SetConfig(int32_t loginHandle, int command, int channel, const void* buffer, int size, int waitMs);

// Configuration of a device beyond its records: a restart (mode 0 restart, 1 the list query's
// device action), the device-kind reply (100 bytes: kind, then a text), per-channel statistics
// (count values), the status block, the list query (input: the query condition) and a read of
// a device command that takes an input record.
QUARVEL_API int Quarvel_RestartDevice(int32_t loginHandle, int mode, int waitMs);
QUARVEL_API int Quarvel_GetDeviceKind(int32_t loginHandle, void* buffer, int size, int waitMs);
QUARVEL_API int Quarvel_GetChannelStats(int32_t loginHandle, int32_t* values, int count, int waitMs);
QUARVEL_API int Quarvel_GetStatusBlock(int32_t loginHandle, void* buffer, int size, int waitMs);
QUARVEL_API int Quarvel_QueryConfigList(int32_t loginHandle, const void* input, void* buffer, int size, int waitMs);
QUARVEL_API int NET_SDK_GetDevConfigV2(int32_t loginHandle, int command, int channel, const void* input,
                                       int inputSize, void* output, int outputSize, int* returned, int waitMs);

// Records behind the calls above in the simulated devices' configuration store (device command
// numbers of the stand-in's own, above the device's).
enum {
    QUARVEL_STORE_KIND = 1001,      // 100 bytes
    QUARVEL_STORE_STATS = 1002,     // 64 integers
    QUARVEL_STORE_STATUS = 1003,    // 9220 bytes
    QUARVEL_STORE_LIST = 1004,      // 20484 bytes
    QUARVEL_STORE_RESTART = 1005,   // no record: scripts of Quarvel_RestartDevice
};
enum { QUARVEL_ERR_NEED_RESTART = -11401 };

QUARVEL_API int32_t Quarvel_RealPlay(int32_t loginHandle, const QUARVEL_REALPLAY_REQ* request, int waitMs);
QUARVEL_API int Quarvel_SetRealDataCallBack(int32_t playHandle, QuarvelRealDataCallBack callback, void* user);
QUARVEL_API int Quarvel_ClearRealDataCallBack(int32_t playHandle, QuarvelRealDataCallBack callback, void* user);
QUARVEL_API int Quarvel_StopRealPlay(int32_t playHandle);
QUARVEL_API int Quarvel_MakeKeyFrame(int32_t loginHandle, int channel, int streamKind);
QUARVEL_API int Quarvel_AudioEnableSend(int32_t playHandle, int enable);

QUARVEL_API int32_t Quarvel_StartTalk(int32_t loginHandle, QuarvelTalkCallBack callback, void* user, int mode);
QUARVEL_API int Quarvel_SendTalkData(int32_t talkHandle, const char* buffer, int size);
QUARVEL_API int Quarvel_StopTalk(int32_t talkHandle);

QUARVEL_API int Quarvel_FindFile(int32_t loginHandle, const QUARVEL_FIND_COND* cond, QUARVEL_FILE_ENTRY* entries,
                                 int bufferSize, int* count, int waitMs);
QUARVEL_API int32_t Quarvel_PlayBackByFile(int32_t loginHandle, const QUARVEL_FILE_ENTRY* file, QuarvelPosCallBack pos,
                                           QuarvelStreamCallBack data, void* user);
QUARVEL_API int32_t Quarvel_PlayBackByTime(int32_t loginHandle, const QUARVEL_FIND_COND* cond, QuarvelStreamCallBack data,
                                           void* dataUser, QuarvelPosCallBack pos, void* posUser);
QUARVEL_API int Quarvel_PlayBackControl(int32_t playHandle, int command, int value);
QUARVEL_API int Quarvel_StopPlayBack(int32_t playHandle);
QUARVEL_API int32_t Quarvel_GetFileByFile(int32_t loginHandle, const QUARVEL_FILE_ENTRY* file, const char* path,
                                          QuarvelPosCallBack pos, void* user);
QUARVEL_API int32_t NET_SDK_GetFileByTime_V4(int32_t loginHandle, const QUARVEL_FIND_COND* cond, const char* path,
                                             uint8_t flag, QuarvelPosCallBack pos, void* user, int value);
QUARVEL_API int Quarvel_StopGetFile(int32_t downloadHandle);

QUARVEL_API int Quarvel_PTZControl(int32_t loginHandle, int channel, int command, int value1, int value2, int value3, int stop);
QUARVEL_API int Quarvel_SearchDevice(void* buffer, int bufferSize, int* bytes, int waitMs, const char* localAddress, int port);
QUARVEL_API int Quarvel_SetConfigOverNet(int command, int channel, const void* record, int size, int waitMs, int reserved, int port);

QUARVEL_API int Quarvel_AddPreLink(const char* deviceId);
QUARVEL_API int Quarvel_GetPreLinkState(const char* deviceId);
QUARVEL_API int Quarvel_SetDevStatusCallBack(QuarvelDevStatusCallBack callback, void* user);
QUARVEL_API int NET_SDK_ClickMouse(int32_t loginHandle, const void* data);
// Upgrades: the value after the path's first value (and the first value of the online upgrade) is a
// progress callback of this shape, or 0; the next value is its user value. Progress is reported
// as (login handle, 0, percent, 100, user) before the call returns.
typedef void (*QUARVEL_UPGRADE_PROGRESS)(int32_t loginHandle, int32_t value, int32_t percent, int32_t total, void* user);
QUARVEL_API int Quarvel_Upgrade(int32_t loginHandle, const char* path, intptr_t value1, intptr_t value2, intptr_t value3, int reserved);
QUARVEL_API int Quarvel_CheckUpgradeFromServer(int32_t loginHandle, char* buffer, int waitMs);
QUARVEL_API int Quarvel_StartUpgradeFromServer(int32_t loginHandle, const char* buffer, intptr_t value1, intptr_t value2);

// Cloud accounts (Danale and Ali cloud).
QUARVEL_API int NET_SDK_InitAli();
QUARVEL_API int NET_SDK_ExitAli();
QUARVEL_API int NET_SDK_DanaLoginUser(const char* account, const char* password, int* result);
QUARVEL_API int NET_SDK_DanaGetDeviceList(void* buffer, intptr_t offset, int pageSize);
QUARVEL_API int NET_SDK_Registered(const char* account);
QUARVEL_API int NET_SDK_UserRegCheck(const char* account, const char* password, const char* code);
QUARVEL_API int NET_SDK_ForgetPwd(const char* account);
QUARVEL_API int NET_SDK_ForgetPwdCheck(const char* account, const char* password, const char* code);
QUARVEL_API int NET_SDK_AddDevice(const char* deviceId, const char* name);
QUARVEL_API int NET_SDK_DecDevice(const char* deviceId);
QUARVEL_API int NET_SDK_DeviceEdit(const char* deviceId, const char* name);
QUARVEL_API int NET_SDK_DeviceShare(const char* deviceId, const char* account, const char* text, int value);
QUARVEL_API int NET_SDK_AliLoginUser(const char* account, const char* password, int* result);
QUARVEL_API int NET_SDK_AliGetDeviceList(void* buffer);

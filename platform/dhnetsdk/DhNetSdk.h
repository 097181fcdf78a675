// Stand-in of the dahua devices' network library over the simulated device set: login, alarm
// messages, live video, talk, PTZ, record search, playback and download, configuration records
// and LAN search. Function names and records are our own; streams are the private frame format,
// delivered in blocks that do not follow frame boundaries.
#pragma once

#include <cstdint>

#define DHN_API __attribute__((visibility("default")))

#pragma pack(push, 1)

struct DHN_TIME {
    uint32_t year, month, day, hour, minute, second;
};

// Device information filled by the login (the adapter reads bytes 48 to 52).
struct DHN_DEVICE_INFO {
    char serial[48];
    uint8_t alarmIn;     // 48
    uint8_t alarmOut;    // 49
    uint8_t disks;       // 50
    uint8_t deviceType;  // 51
    uint8_t channels;    // 52
    uint8_t reserved[11];
};
static_assert(sizeof(DHN_DEVICE_INFO) == 64, "device information");

// One recording file (search result, playback and download argument): 196 bytes.
struct DHN_RECORD_FILE {
    uint8_t channel;        // 0
    uint8_t fileType;       // 1: 0 general, 1 alarm, 2 motion, 3 card, 4 picture
    uint8_t reserved[2];
    uint32_t driveNo;       // 4
    char name[128];         // 8
    uint32_t sizeKb;        // 136
    DHN_TIME start;         // 140
    DHN_TIME end;           // 164
    uint32_t startCluster;  // 188
    uint32_t hint;          // 192
};
static_assert(sizeof(DHN_RECORD_FILE) == 196, "record file");

// A device answering the LAN search.
struct DHN_FOUND_DEVICE {
    char address[64];
    int32_t port;
    char mac[40];
    char deviceType[32];
};

#pragma pack(pop)

extern "C" {

typedef void (*fDhnDisconnect)(int32_t login, char *address, int32_t port, void *user);
// Alarm and notice messages of logins that listen: kind, login, body (one byte per channel).
typedef bool (*fDhnMessage)(int32_t kind, int32_t login, char *body, uint32_t length, char *address,
                            int32_t port, void *user);
// Stream bytes (type 0: the stream itself).
typedef void (*fDhnRealData)(int32_t handle, uint32_t type, uint8_t *buffer, uint32_t length, void *user);
// Progress of a playback or a file download (bytes or KB as the call says).
typedef void (*fDhnPosition)(int32_t handle, int32_t total, int32_t done, void *user);
typedef void (*fDhnTalkData)(int32_t talk, uint8_t *buffer, int32_t length, uint8_t flag, void *user);
typedef void (*fDhnFoundDevice)(const DHN_FOUND_DEVICE *device, void *user);

struct DHN_SEARCH_REQUEST {
    uint32_t size;          // sizeof(DHN_SEARCH_REQUEST)
    char localAddress[64];  // interface address to search from (may be empty)
    fDhnFoundDevice callback;
    void *user;
};

// Message kinds.
enum : int32_t {
    DHN_MSG_ALARM_INPUT = 0x2101,
    DHN_MSG_MOTION = 0x2102,
    DHN_MSG_VIDEO_LOSS = 0x2103,
    DHN_MSG_TAMPER = 0x2104,
    DHN_MSG_NOTICE = 0x2105,
    DHN_MSG_DISK_FULL = 0x2106,
    DHN_MSG_DISK_ERROR = 0x2107,
    DHN_MSG_RESTART = 0x2118,
};

// Login errors (Dhn_Login's error word and Dhn_GetLastError).
enum : int32_t {
    DHN_ERR_PASSWORD = 1, DHN_ERR_USER = 2, DHN_ERR_TIMEOUT = 3, DHN_ERR_IN_USE = 4, DHN_ERR_LOCKED = 5,
    DHN_ERR_BLACKLIST = 6, DHN_ERR_BUSY = 7, DHN_ERR_NETWORK = 8, DHN_ERR_NO_HOST = 9,
    DHN_ERR_HANDLE = 100, DHN_ERR_NO_RECORD = 101, DHN_ERR_CONFIG = 102, DHN_ERR_REFUSED = 103,
};

// Configuration records: 1 device (212 bytes: audio inputs at 182, talk channels at 183),
// 2 network (1852 bytes), 3 channel names (32 records of 340 bytes, name at byte 4 in the
// device code page); state 9: talk formats (4932 bytes: count, then 76-byte entries).
enum : int32_t {
    DHN_CFG_DEVICE = 1, DHN_CFG_NETWORK = 2, DHN_CFG_CHANNEL_NAMES = 3, DHN_STATE_TALK_FORMATS = 9,
    DHN_CFG_DEVICE_SIZE = 212, DHN_CFG_NETWORK_SIZE = 1852, DHN_CFG_NAME_RECORD = 340,
    DHN_CFG_NAMES_SIZE = 32 * 340, DHN_STATE_TALK_SIZE = 4932, DHN_TALK_ENTRY = 76,
};

DHN_API int32_t Dhn_Init(fDhnDisconnect cb, void *user);
DHN_API void Dhn_Cleanup();
DHN_API void Dhn_SetNetworkParams(const int32_t *words, int32_t count);
DHN_API int32_t Dhn_GetLastError();
DHN_API int32_t Dhn_Login(const char *address, uint16_t port, const char *user, const char *password,
                          DHN_DEVICE_INFO *info, int32_t *error);
DHN_API bool Dhn_Logout(int32_t login);
DHN_API void Dhn_SetMessageHandler(fDhnMessage cb, void *user);
DHN_API bool Dhn_StartListen(int32_t login);
DHN_API bool Dhn_StopListen(int32_t login);
DHN_API bool Dhn_DeviceRestartNotice(int32_t login);

// type 0 main, 2..5 sub and further streams; any other value: that stream number.
DHN_API int32_t Dhn_StartRealPlay(int32_t login, int32_t channel, void *window, int32_t type);
DHN_API bool Dhn_SetRealDataHandler(int32_t handle, fDhnRealData cb, void *user);
DHN_API bool Dhn_StopRealPlay(int32_t handle);
DHN_API bool Dhn_MakeKeyFrame(int32_t login, int32_t channel, int32_t sub);

DHN_API bool Dhn_SetDeviceMode(int32_t login, int32_t mode, const void *block);
DHN_API int32_t Dhn_StartTalk(int32_t login, fDhnTalkData cb, void *user);
DHN_API int32_t Dhn_SendTalkData(int32_t talk, const uint8_t *buffer, int32_t length);
DHN_API bool Dhn_StopTalk(int32_t talk);

DHN_API bool Dhn_PtzControl(int32_t login, int32_t channel, int32_t code, int32_t p1, int32_t p2, int32_t p3,
                            bool stop);
DHN_API bool Dhn_IoControl(int32_t login, int32_t type, void *buffer, int32_t size);

DHN_API bool Dhn_QueryRecordFiles(int32_t login, int32_t channel, int32_t type, const DHN_TIME *start,
                                  const DHN_TIME *end, const char *card, DHN_RECORD_FILE *files, int32_t bufferSize,
                                  int32_t *found, int32_t waitMs);
DHN_API int32_t Dhn_PlayBackByRecordFile(int32_t login, const DHN_RECORD_FILE *file, void *window,
                                         fDhnPosition posCb, void *posUser, fDhnRealData dataCb, void *dataUser);
DHN_API int32_t Dhn_PlayBackByTime(int32_t login, int32_t channel, const DHN_TIME *start, const DHN_TIME *end,
                                   void *window, fDhnPosition posCb, void *posUser, fDhnRealData dataCb,
                                   void *dataUser);
// A recording file delivered as stream data at download pace.
DHN_API int32_t Dhn_PlayBackForDownload(int32_t login, const DHN_RECORD_FILE *file, void *window,
                                        fDhnPosition posCb, void *posUser, fDhnRealData dataCb, void *dataUser);
DHN_API int32_t Dhn_DownloadFileToFile(int32_t login, const DHN_RECORD_FILE *file, const char *path,
                                       fDhnPosition posCb, void *user);
DHN_API bool Dhn_PausePlayback(int32_t handle, bool pause);
DHN_API bool Dhn_SeekPlayback(int32_t handle, uint32_t timeOffset, uint32_t byteOffset);
DHN_API bool Dhn_StopPlayback(int32_t handle);

DHN_API bool Dhn_GetConfig(int32_t login, int32_t command, int32_t channel, void *buffer, uint32_t size,
                           uint32_t *returned, int32_t waitMs);
DHN_API bool Dhn_SetConfig(int32_t login, int32_t command, int32_t channel, const void *buffer, uint32_t size,
                           int32_t waitMs);
DHN_API bool Dhn_QueryDevState(int32_t login, int32_t type, void *buffer, uint32_t size, uint32_t *returned,
                               int32_t waitMs);

DHN_API int32_t Dhn_StartSearch(const DHN_SEARCH_REQUEST *request);
DHN_API bool Dhn_StopSearch(int32_t handle);

// Test hooks: the call log, a refused data handler, stream bytes injected into a stream's
// data handler, held downloads (no data flows while set), open streams.
DHN_API int32_t DhnSim_CallCount();
DHN_API int32_t DhnSim_CallLine(int32_t index, char *buffer, int32_t size);
DHN_API void DhnSim_ClearCalls();
DHN_API void DhnSim_RefuseDataHandler(bool refuse);
DHN_API bool DhnSim_Inject(int32_t handle, const uint8_t *data, uint32_t length);
DHN_API void DhnSim_HoldDownloads(bool hold);
DHN_API int32_t DhnSim_OpenStreams();

}  // extern "C"

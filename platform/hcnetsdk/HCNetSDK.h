// HCNetSDK: the device network library of the hik devices, as HikAdapter uses it. Our own
// stand-in over the simulated device set (platform/devsim): the functions the adapter calls,
// with records of our own layout and an inner working of our choice.
//
// Handles are 32-bit, from 0; a negative handle or a false result is a refusal, whose reason
// NET_DVR_GetLastError gives (per thread). Streams hand out a HIK_STREAM_HEADER first (data type
// 1), then private frames (data type 2).
#pragma once

#include <cstdint>

#define HCNET_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 1)

// Device information of a login.
struct NET_DVR_DEVICEINFO_V30 {
    char serial[48];          // 0
    uint8_t alarmInCount;     // 48 (255: unknown)
    uint8_t alarmOutCount;    // 49 (255: unknown)
    uint8_t diskCount;        // 50
    uint8_t deviceType;       // 51: the maker's type byte
    uint8_t analogChannels;   // 52 (255: unknown)
    uint8_t firstChannel;     // 53
    uint8_t audioChannels;    // 54: talk channels
    uint8_t ipChannels;       // 55
    uint8_t zeroChannels;     // 56
    uint8_t reserved57[5];    // 57
    uint16_t firstIpChannel;  // 62
    uint8_t reserved64[16];   // 64
};
static_assert(sizeof(NET_DVR_DEVICEINFO_V30) == 80, "device information is 80 bytes");

// Live-stream request.
struct NET_DVR_CLIENTINFO {
    int32_t channel;          // SDK channel number
    uint32_t linkMode;        // bit 31: sub stream; low bits: 0 TCP
    uint32_t window;          // 0: no window
    uint32_t reserved;
    const char* multicast;    // null: none
};

struct NET_DVR_TIME {
    uint32_t year, month, day, hour, minute, second;
};
static_assert(sizeof(NET_DVR_TIME) == 24, "time block is 24 bytes");

// One found recording.
struct NET_DVR_FINDDATA_V30 {
    char fileName[100];       // 0
    NET_DVR_TIME start;       // 100
    NET_DVR_TIME stop;        // 124
    uint32_t fileSize;        // 148: bytes
    uint8_t fileType;         // 152
    uint8_t locked;           // 153
    uint8_t reserved[42];     // 154
};
static_assert(sizeof(NET_DVR_FINDDATA_V30) == 196, "find data is 196 bytes");

// Points of one tour as NET_DVR_GetPTZCruise reports them (preset 0: no point).
struct NET_DVR_CRUISE_POINT {
    uint8_t preset;
    uint8_t dwell;
    uint8_t speed;
    uint8_t reserved;
};
struct NET_DVR_CRUISE_RET {
    NET_DVR_CRUISE_POINT point[32];
};
static_assert(sizeof(NET_DVR_CRUISE_RET) == 128, "tour block is 128 bytes");

// Alarm message bodies: kind COMM_ALARM (older layout) and COMM_ALARM_V30.
struct NET_DVR_ALARMINFO {
    int32_t alarmType;        // 0
    int32_t alarmInput;       // 4
    int32_t channel[16];      // 8: 1 for a channel in alarm
    int32_t disk[16];         // 72
};
static_assert(sizeof(NET_DVR_ALARMINFO) == 136, "alarm record is 136 bytes");

struct NET_DVR_ALARMINFO_V30 {
    int32_t alarmType;        // 0
    int32_t alarmInput;       // 4
    uint8_t channel[64];      // 8: 1 for a channel in alarm
    uint8_t disk[32];         // 72
};
static_assert(sizeof(NET_DVR_ALARMINFO_V30) == 104, "alarm record (30 series) is 104 bytes");

#pragma pack(pop)

enum : int32_t {
    // data types of the stream callbacks
    NET_DVR_SYSHEAD = 1,
    NET_DVR_STREAMDATA = 2,

    // message kinds
    COMM_ALARM = 0x1100,
    COMM_ALARM_V30 = 0x4000,

    // record search answers
    NET_DVR_FILE_SUCCESS = 1000,
    NET_DVR_FILE_NOFIND = 1001,
    NET_DVR_ISFINDING = 1002,
    NET_DVR_NOMOREFILE = 1003,

    // playback control codes
    NET_DVR_PLAYSTART = 1,
    NET_DVR_PLAYPAUSE = 3,
    NET_DVR_PLAYRESTART = 4,
    NET_DVR_PLAYFAST = 5,
    NET_DVR_PLAYSLOW = 6,
    NET_DVR_PLAYSETPOS = 12,

    // configuration commands
    NET_DVR_SET_TIMECFG = 119,

    // errors
    NET_DVR_NOERROR = 0,
    NET_DVR_PASSWORD_ERROR = 1,
    NET_DVR_NOINIT = 3,
    NET_DVR_CHANNEL_ERROR = 4,
    NET_DVR_NETWORK_FAIL_CONNECT = 7,
    NET_DVR_NETWORK_RECV_TIMEOUT = 10,
    NET_DVR_PARAMETER_ERROR = 17,
    NET_DVR_NOSUPPORT = 23,
    NET_DVR_BUSY = 24,
    NET_DVR_FILE_NOTFOUND = 30,
    NET_DVR_CREATEFILE_ERROR = 34,
    NET_DVR_USERNOTEXIST = 47,
    NET_DVR_MAX_NUM = 52,
    NET_DVR_USER_LOCKED = 153,
    NET_DVR_INVALID_HANDLE = 404,
};

typedef void (*fRealDataCallBack_V30)(int32_t realHandle, uint32_t dataType, uint8_t* buffer, uint32_t size, void* user);
typedef void (*fPlayDataCallBack_V40)(int32_t playHandle, uint32_t dataType, uint8_t* buffer, uint32_t size, void* user);
typedef void (*MSGCallBack)(int32_t command, char* address, char* buffer, uint32_t length, void* user);
// The same form as the adapters' talk callback, so one can be handed to the other unchanged.
typedef void (*fVoiceDataCallBack)(int32_t voiceHandle, uint8_t* buffer, int32_t size, uint8_t flag, void* user);

HCNET_API bool NET_DVR_Init();
HCNET_API bool NET_DVR_Cleanup();
HCNET_API bool NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tries);
HCNET_API bool NET_DVR_SetReconnect(uint32_t intervalMs, bool enable);
HCNET_API uint32_t NET_DVR_GetLastError();

HCNET_API int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user, const char* password,
                                    NET_DVR_DEVICEINFO_V30* info);
HCNET_API bool NET_DVR_Logout(int32_t userId);
HCNET_API int32_t NET_DVR_SetupAlarmChan(int32_t userId);
HCNET_API bool NET_DVR_CloseAlarmChan(int32_t alarmHandle);
HCNET_API bool NET_DVR_SetDVRMessageCallBack(MSGCallBack callback, void* user);
HCNET_API bool NET_DVR_SetDVRConfig(int32_t userId, uint32_t command, int32_t channel, void* buffer, uint32_t size);

HCNET_API int32_t NET_DVR_RealPlay_V30(int32_t userId, const NET_DVR_CLIENTINFO* info, fRealDataCallBack_V30 callback,
                                       void* user, bool blocked);
HCNET_API bool NET_DVR_StopRealPlay(int32_t realHandle);
HCNET_API bool NET_DVR_MakeKeyFrame(int32_t userId, int32_t channel);
HCNET_API bool NET_DVR_MakeKeyFrameSub(int32_t userId, int32_t channel);

HCNET_API int32_t NET_DVR_StartVoiceCom(int32_t userId, fVoiceDataCallBack callback, void* user);
HCNET_API bool NET_DVR_VoiceComSendData(int32_t voiceHandle, char* buffer, uint32_t size);
HCNET_API bool NET_DVR_StopVoiceCom(int32_t voiceHandle);

HCNET_API bool NET_DVR_PTZControl(int32_t realHandle, uint32_t command, uint32_t stop);
HCNET_API bool NET_DVR_PTZControlWithSpeed(int32_t realHandle, uint32_t command, uint32_t stop, uint32_t speed);
HCNET_API bool NET_DVR_PTZPreset(int32_t realHandle, uint32_t command, uint32_t preset);
HCNET_API bool NET_DVR_PTZCruise(int32_t realHandle, uint32_t command, uint8_t tour, uint8_t point, uint16_t value);
HCNET_API bool NET_DVR_PTZTrack(int32_t realHandle, uint32_t command);
HCNET_API bool NET_DVR_GetPTZCruise(int32_t realHandle, int32_t channel, int32_t tour, NET_DVR_CRUISE_RET* out);

HCNET_API int32_t NET_DVR_FindFile(int32_t userId, int32_t channel, uint32_t fileType, const NET_DVR_TIME* start,
                                   const NET_DVR_TIME* stop);
HCNET_API int32_t NET_DVR_FindNextFile_V30(int32_t findHandle, NET_DVR_FINDDATA_V30* data);
HCNET_API bool NET_DVR_FindClose_V30(int32_t findHandle);

HCNET_API int32_t NET_DVR_PlayBackByName(int32_t userId, const char* fileName, uint32_t window);
HCNET_API int32_t NET_DVR_PlayBackByTime(int32_t userId, int32_t channel, const NET_DVR_TIME* start,
                                         const NET_DVR_TIME* stop, uint32_t window);
HCNET_API bool NET_DVR_SetPlayDataCallBack_V40(int32_t playHandle, fPlayDataCallBack_V40 callback, void* user);
HCNET_API bool NET_DVR_PlayBackControl_V40(int32_t playHandle, uint32_t command, void* in, uint32_t inSize, void* out,
                                           uint32_t* outSize);
HCNET_API bool NET_DVR_PlayBackControl(int32_t playHandle, uint32_t command, uint32_t in, uint32_t* out);
HCNET_API bool NET_DVR_StopPlayBack(int32_t playHandle);
HCNET_API int32_t NET_DVR_GetFileByName(int32_t userId, const char* fileName, const char* savePath);
HCNET_API int32_t NET_DVR_GetDownloadPos(int32_t fileHandle);
HCNET_API bool NET_DVR_StopGetFile(int32_t fileHandle);

// ---- for tests: what the library was asked, and messages as a device would send them ----
// Lines "Name(arg,arg,...)" in call order (the most recent 100000).
HCNET_API int32_t HCNetSim_CallCount();
// Copies call line n into buffer (terminated, cut to size); false when there is no such line.
HCNET_API bool HCNetSim_CallLine(int32_t n, char* buffer, int32_t size);
HCNET_API void HCNetSim_ClearCalls();
// Sends a message to the registered message callback as the device at address would.
HCNET_API bool HCNetSim_InjectMessage(int32_t command, const char* address, const void* body, uint32_t length);
// How long a download's stop takes to return (as over a link just re-established); 0: at once.
HCNET_API void HCNetSim_SetFileStopMs(int32_t ms);
// Streams, playbacks, downloads, voice links and logins the library has open now.
HCNET_API int32_t HCNetSim_OpenCount();

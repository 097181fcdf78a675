// Stand-in of the uniview devices' network library over the simulated device set: login,
// device information, alarms, exceptions, discovery, configuration 170, live video with sound,
// playback by file and by time with play-time control, downloads and record search. Function
// names and records are our own. Streams come as parsed frames: video (codec 1 H.264, 2 H.265,
// 90 kHz time stamps, key frames carrying their parameter sets) and A-law audio.
#pragma once

#include <cstdint>

#define NDV_API __attribute__((visibility("default")))

#pragma pack(push, 1)

// Login block (788 bytes) and its output block (72 bytes).
struct NDV_LOGIN_INFO {
    char address[260];   // 0
    int32_t port;        // 260
    char user[132];      // 264
    char password[128];  // 396
    uint8_t reserved[264];
};
static_assert(sizeof(NDV_LOGIN_INFO) == 788, "login block");
struct NDV_LOGIN_OUT {
    int32_t sessionKind;
    uint8_t reserved[68];
};
static_assert(sizeof(NDV_LOGIN_OUT) == 72, "login output");

// Device information (60 bytes).
struct NDV_DEVICE_INFO {
    int32_t deviceType;   // 0: 1..3 cameras, 101/102 recorders, 103 hybrid
    uint16_t alarmIn;     // 4
    uint16_t alarmOut;    // 6
    int32_t channels;     // 8
    char serial[48];      // 12
};
static_assert(sizeof(NDV_DEVICE_INFO) == 60, "device information");

// Live video request (276 bytes).
struct NDV_PREVIEW {
    int32_t channel;      // from 1
    int32_t streamKind;   // 0 main, 1 sub
    int32_t linkMode;     // 1
    uint8_t reserved[264];
};
static_assert(sizeof(NDV_PREVIEW) == 276, "preview block");

// Playback or download of a file (our layout).
struct NDV_PLAYBACK_FILE {
    char name[260];
    int64_t start;        // seconds since 1970
    int64_t end;
    int32_t linkMode;
    uint8_t reserved[28];
};

// Playback of a time range (288 bytes).
struct NDV_PLAYBACK_TIME {
    int32_t channel;      // 0: from 1
    int32_t reserved4;
    int64_t start;        // 8
    int64_t end;          // 16
    int32_t linkMode;     // 24
    int32_t value28;      // 28: 9
    uint8_t reserved[256];
};
static_assert(sizeof(NDV_PLAYBACK_TIME) == 288, "playback condition");

// Record search condition (136 bytes) and one found file (448 bytes).
struct NDV_FIND_COND {
    uint8_t reserved0[64];
    int32_t channel;      // 64: from 1
    int32_t reserved68;
    int32_t fileType;     // 72
    int32_t reserved76;
    int64_t start;        // 80
    int64_t end;          // 88
    uint8_t reserved96[40];
};
static_assert(sizeof(NDV_FIND_COND) == 136, "find condition");
struct NDV_FOUND_FILE {
    char name[256];       // 0
    int64_t start;        // 256
    int64_t end;          // 264
    uint8_t fileType;     // 272
    uint8_t reserved[175];
};
static_assert(sizeof(NDV_FOUND_FILE) == 448, "found file");

// A discovered device.
struct NDV_DISCOVERED {
    char name[64];
    char address[32];
    int32_t port;
    char mac[32];
    uint8_t extra[8];     // the bytes after the MAC text
    int32_t deviceType;
};

#pragma pack(pop)

struct NDV_VIDEO_FRAME {
    const uint8_t *data;
    int32_t length;
    int32_t frameType;    // 0 key frame, 1 other frame
    int32_t codec;        // 0 MPEG-4, 1 H.264, 2 H.265
    int64_t timestamp;    // 1/90000 s
};

struct NDV_AUDIO_FRAME {
    const uint8_t *data;
    int32_t length;
    int32_t codec;        // 3 A-law
    int32_t sampleFormat; // 0
};

struct NDV_ALARM_INFO {
    int32_t alarmType;    // 1 motion, 3 and 18 video loss, 5 tampering
    int32_t channel;      // from 1
    int64_t time;
};

extern "C" {

typedef void (*fNdvVideoFrame)(int32_t handle, const NDV_VIDEO_FRAME *frame, void *user);
typedef void (*fNdvAudioFrame)(int32_t handle, const NDV_AUDIO_FRAME *frame, void *user);
typedef void (*fNdvAlarm)(int32_t login, const NDV_ALARM_INFO *info, void *user);
typedef void (*fNdvException)(int32_t handle, int32_t kind, void *user);
typedef void (*fNdvDiscovery)(const NDV_DISCOVERED *device, void *user);

enum : int32_t {
    NDV_EXCEPTION_DROP = 0x8000,
    // A download could not write its file (handle: the download); it writes nothing more.
    NDV_EXCEPTION_DOWNLOAD_FAILED = 0x8010, NDV_EXCEPTION_DOWNLOAD_DISK_FULL = 0x8011,
    NDV_CTRL_PAUSE = 1, NDV_CTRL_RESUME = 2, NDV_CTRL_GET_TIME = 3, NDV_CTRL_SET_TIME = 4, NDV_CTRL_SPEED = 6,
    // Downloads: the bytes the library has handed to the file so far (an int64_t), what the
    // file holds once they are all written.
    NDV_CTRL_GET_DOWNLOADED = 7,
    NDV_CFG_NETWORK = 170, NDV_CFG_NETWORK_SIZE = 584,
    // errors
    NDV_ERR_PASSWORD = 101, NDV_ERR_USER = 103, NDV_ERR_OFFLINE = 104, NDV_ERR_HANDLE = 200,
    NDV_ERR_NO_RECORD = 201, NDV_ERR_REFUSED = 202, NDV_ERR_CREATE_FILE = 203,
};

NDV_API bool Ndv_Init();
NDV_API bool Ndv_Cleanup();
NDV_API int32_t Ndv_GetLastError();
NDV_API bool Ndv_SetExceptionHandler(fNdvException cb, void *user);
NDV_API bool Ndv_SetDiscoveryHandler(fNdvDiscovery cb, void *user);
NDV_API bool Ndv_StartDiscovery(const char *from, const char *to);
NDV_API int32_t Ndv_Login(const NDV_LOGIN_INFO *login, NDV_LOGIN_OUT *out);
NDV_API bool Ndv_Logout(int32_t login);
NDV_API bool Ndv_GetDeviceInfo(int32_t login, NDV_DEVICE_INFO *info);
NDV_API bool Ndv_SetAlarmHandler(int32_t login, fNdvAlarm cb, void *user);
// Configuration 170 (network, 584 bytes: address at 8, DHCP word at 4, gateway at 40, mask at
// 72); the answer is the bytes given, 0 or less on failure.
NDV_API int32_t Ndv_GetConfig(int32_t login, int32_t channel, int32_t command, void *buffer, int32_t size);

NDV_API int32_t Ndv_StartLive(int32_t login, const NDV_PREVIEW *preview, void *dataCb, void *user);
NDV_API bool Ndv_StopLive(int32_t handle);
NDV_API bool Ndv_SetVideoFrameHandler(int32_t handle, fNdvVideoFrame cb, int32_t continuous, void *user);
NDV_API bool Ndv_SetAudioFrameHandler(int32_t handle, fNdvAudioFrame cb, int32_t continuous, void *user);
NDV_API bool Ndv_SoundOn(int32_t handle);
NDV_API bool Ndv_SoundOff(int32_t handle);
NDV_API bool Ndv_MakeKeyFrame(int32_t login, int32_t channel, int32_t stream);

NDV_API int32_t Ndv_PlayFile(int32_t login, const NDV_PLAYBACK_FILE *file);
NDV_API int32_t Ndv_PlayTime(int32_t login, const NDV_PLAYBACK_TIME *cond);
NDV_API bool Ndv_StopPlayback(int32_t handle);
// Commands NDV_CTRL_*: the time ones take an int64_t (seconds since 1970), speed an int32_t,
// the downloaded bytes an int64_t.
NDV_API bool Ndv_PlaybackControl(int32_t handle, int32_t command, void *value);
NDV_API int32_t Ndv_Download(int32_t login, const NDV_PLAYBACK_FILE *file, const char *path, int32_t mode);
NDV_API bool Ndv_StopDownload(int32_t handle);

NDV_API int32_t Ndv_FindFiles(int32_t login, const NDV_FIND_COND *cond);
NDV_API bool Ndv_NextFile(int32_t find, NDV_FOUND_FILE *file);
NDV_API int32_t Ndv_CloseFind(int32_t find);

// Test hooks: the call log, frames injected into a stream's handlers, a refused audio handler,
// held downloads (their play time stands still), write failures of downloads left untold (the
// download goes on as if written).
NDV_API int32_t NdvSim_CallCount();
NDV_API int32_t NdvSim_CallLine(int32_t index, char *buffer, int32_t size);
NDV_API void NdvSim_ClearCalls();
NDV_API bool NdvSim_InjectVideo(int32_t handle, const NDV_VIDEO_FRAME *frame);
NDV_API void NdvSim_RefuseAudioHandler(bool refuse);
NDV_API void NdvSim_HoldDownloads(bool hold);
NDV_API void NdvSim_UntoldWriteFailures(bool untold);
// A library that cannot count what it handed to a download's file: control 7 goes unanswered.
NDV_API void NdvSim_UncountedDownloads(bool uncounted);
// Downloads whose writes silently stop once their file holds that share (1-99 %) of the
// recording's video frames; the play time goes on to the end. 0 writes them whole.
NDV_API void NdvSim_CutDownloadsAt(int32_t percent);
NDV_API int32_t NdvSim_OpenStreams();

}  // extern "C"

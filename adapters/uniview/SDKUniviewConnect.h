// UniviewAdapter: the device adapter of the uniview devices over their network library. The
// library hands over parsed frames; the adapter rewraps each in the private frame format (sizes
// and rate from the elementary-stream probe) before the client's data callback.
#pragma once

#include "adapters/common/MyThread.h"
#include "adapters/common/ZelkApi.h"
#include "platform/netdevsdk/NetDevSdk.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

struct UnvStreamEntry {
    fRealDataCallBack dataCb = nullptr;
    fPlayPosCallBack posCb = nullptr;  // stored, not called
    void *user = nullptr;
    int64_t lastFrame = 0;
    int64_t prevStamp = 0;
    int frameRate = 25;
    int width = 0;
    int height = 0;
    bool byTime = false;
    bool recorded = false;  // a playback of a file: its key frames carry the play time too
    int64_t start = 0;  // playbacks: start of the file or range (seeks count from it)
};

// One download under the progress poller.
struct UnvDownloadWatch {
    int64_t start = 0;
    int64_t end = 0;
    int64_t lastTime = -1;
    int repeats = 0;
    std::string path;        // the file the library writes
    int64_t lastSize = -1;   // its size at the last change, and the play time then
    int64_t sizeTime = 0;
    int shortPolls = 0;      // polls at the end with the file short of the delivered bytes
    fPlayPosCallBack cb = nullptr;
    void *user = nullptr;
};

class SDKUniviewConnect
{
public:
    static SDKUniviewConnect *Instance();
    static void Destroy();

    bool InitSDK(int32_t factory);
    int32_t LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                        KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t mode);
    int32_t Logout(int32_t login);
    int32_t SetMessageCallback(int32_t kind, void *cb, void *user);
    bool SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs);
    bool GetDevConfig(int32_t login, int32_t command, void *buffer);

    int32_t StartRealPlay(int32_t login, int32_t channel, int32_t stream, fRealDataCallBack cb, void *user,
                          int32_t *error);
    bool StopRealPlay(int32_t handle);
    int32_t AudioEnableSend(int32_t handle, uint8_t enable);
    int32_t MakeKeyFrame(int32_t login, int32_t channel, int32_t stream);
    int32_t PlaybackByRecordFile(int32_t login, KX_Record_File_Info *file, fPlayPosCallBack posCb,
                                 fRealDataCallBack dataCb, void *user);
    int32_t PlaybackByTime(int32_t login, int32_t channel, int32_t start, int32_t end, fPlayPosCallBack posCb,
                           fRealDataCallBack dataCb, void *user);
    bool PausePlayback(int32_t handle, uint8_t pause);
    bool PlaybackControl(int32_t handle, int32_t code, int32_t value);
    bool SeekPlayBack(int32_t handle, int32_t posA, int32_t posB);
    bool StopPlayback(int32_t handle);
    int32_t DownLoadByRecordFile(int32_t login, KX_Record_File_Info *file, const char *path, fPlayPosCallBack posCb,
                                 void *user);
    bool StopDownLoad(int32_t handle);
    int32_t QueryRecordFile(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user);

    // Library callbacks.
    void OnVideo(int32_t handle, const NDV_VIDEO_FRAME *frame);
    void OnAudio(int32_t handle, const NDV_AUDIO_FRAME *frame);
    void OnAlarm(int32_t login, const NDV_ALARM_INFO *info);
    void OnException(int32_t handle, int32_t kind);
    void OnDiscovered(const NDV_DISCOVERED *device);
    void RunRecordSearch();
    void RunProgress();
    // Seconds of recording a download may play on while its file does not grow.
    static constexpr int64_t kGrowSeconds = 30;
    // Polls a download that reached its end may take for its file to hold every delivered byte.
    static constexpr int kSettlePolls = 2;
    // Size of a regular file, 0 for anything else.
    static int64_t FileSize(const std::string &path);
    // The recorded time (seconds since 1970) up to which a download's file holds whole video
    // frames, by its key frames' times and the frame rate; -1 when it holds no key frame.
    static double RecordedUntil(const std::string &path);
    // How far a file may fall short of the end asked before it counts as cut: the times of the
    // search result and of the key frames are whole seconds.
    static constexpr double kShortSeconds = 1.0;

private:
    SDKUniviewConnect();
    ~SDKUniviewConnect();
    bool SetHandlers(int32_t handle);
    int32_t AddEntry(int32_t handle, const UnvStreamEntry &entry);

    std::mutex m_callbackMutex;
    fMessageCallBack m_alarmCb = nullptr;
    void *m_alarmUser = nullptr;
    fDisConnectCallBack m_disconnectCb = nullptr;
    void *m_disconnectUser = nullptr;

    CMyThread m_searchThread;
    CMyThread m_progressThread;
    std::recursive_mutex m_watchMutex;  // held while a download's progress is reported
    std::map<int32_t, UnvDownloadWatch> m_watches;
    // Downloads the library said it could not write (its failure kind); its own lock, so the
    // library's thread never waits for a report under way.
    std::mutex m_failureMutex;
    std::map<int32_t, int32_t> m_writeFailures;

    fRecordQueryCallBack m_queryCb = nullptr;
    void *m_queryUser = nullptr;
    KX_Record_Query_Info *m_query = nullptr;
    int32_t m_factory = 5;

    std::mutex m_discoveryMutex;
    KX_SEARCH_DEVICE_INFO *m_discoveryTarget = nullptr;
    int32_t m_discoveryCount = 0;

    std::recursive_mutex m_streamMutex;
    std::map<int32_t, UnvStreamEntry> m_streams;
    std::atomic<int64_t> m_lastPlaybackStart{0};

    std::mutex m_alarmMutex;
    std::map<int32_t, std::array<uint8_t, 192>> m_alarmStates;
};

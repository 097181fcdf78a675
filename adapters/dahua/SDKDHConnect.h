// DahuaAdapter: the device adapter of the dahua devices over their network library. One
// instance, created on first use of any export and destroyed by Zelk_UnInitSDK; the library's
// own handles go to the client unchanged.
#pragma once

#include "adapters/common/MyThread.h"
#include "adapters/common/ZelkApi.h"
#include "adapters/convert/DecodeConvert.h"
#include "platform/dhnetsdk/DhNetSdk.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct DhSettings {
    std::string defaultPassword = "kovra";  // the maker's factory password offered by LAN search

    // DahuaAdapter.ini beside the library, or the file MIREO_DAHUAADAPTER_INI names.
    static std::string DefaultPath();
    static DhSettings Load();
};

class SDKDHConnect;

// A live stream, playback or download that goes through the adapter's data handler.
struct DhStreamEntry {
    SDKDHConnect *owner = nullptr;
    int32_t handle = 0;
    void *parser = nullptr;
    fRealDataCallBack dataCb = nullptr;
    fPlayPosCallBack posCb = nullptr;
    void *user = nullptr;
    std::atomic<bool> recording{false};
    CDecodeConvert *converter = nullptr;
    std::atomic<int32_t> watchRunning{0};
    CMyThread *watchdog = nullptr;
    std::atomic<int64_t> lastData{0};
    std::atomic<int64_t> lastCheck{0};
    // A download's size and the bytes received (-1 once it ended); reports count KB, so a
    // recording above 2 GiB never wraps the callback's 32-bit numbers.
    int64_t total = 0;
    std::atomic<int64_t> position{0};
    int32_t TotalKb() const { return int32_t(std::min<int64_t>(total / 1024, INT32_MAX)); }
    int32_t PositionKb() const
    {
        const int64_t p = position.load();
        return p < 0 ? int32_t(p) : int32_t(std::min<int64_t>(p / 1024, INT32_MAX));
    }
    int64_t rangeStart = 0;  // playback of a time range: its first second (the SDK seeks by offset)
    // Recording: the bytes given to the parser that it has not yet handed back as frames, so a
    // header claiming an impossible size can be stepped over and the bytes after it parsed anew.
    std::vector<uint8_t> unframed;
    // How many payload bytes of the video frame the parser waits for (its header at offset
    // cleanAt of unframed) were searched for a further frame's start and held none.
    size_t cleanAt = SIZE_MAX;
    size_t clean = 0;

    DhStreamEntry();
    ~DhStreamEntry();
};

class SDKDHConnect
{
public:
    static SDKDHConnect *Instance();
    static void Destroy();

    // Seconds since 1970 as the watchdog reads them; tests put a clock of their own in.
    typedef int64_t (*ClockFunc)();
    static void SetClock(ClockFunc clock);
    static int64_t Now();
    // Watchdog periods in seconds (defaults 15 and 30).
    static constexpr int kCheckSeconds = 15;
    static constexpr int kStallSeconds = 30;

    bool InitSDK();
    int32_t LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                        KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t mode);
    int32_t Logout(int32_t login);
    int32_t SetMessageCallback(int32_t kind, void *cb, void *user);
    bool SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs);
    bool GetDevConfig(int32_t login, int32_t command, int32_t channel, void *buffer, uint8_t raw);
    bool SetDevConfig(int32_t login, int32_t command, int32_t channel, void *buffer, int32_t option);
    bool IoControl(int32_t login, int32_t type, void *buffer, int32_t size);

    int32_t StartRealPlay(int32_t login, int32_t channel, int32_t stream, void *reserved, fRealDataCallBack cb,
                          void *user, int32_t *error);
    bool StopRealPlay(int32_t handle);
    int32_t MakeKeyFrame(int32_t login, int32_t channel, int32_t stream);
    int32_t StartTalk(int32_t login, KX_TALK_AUDIO_INFO *audio, fTalkDataCallBack cb, void *user);
    int32_t SendTalkData(int32_t talk, uint8_t *buffer, int32_t size);
    int32_t StopTalk(int32_t talk);
    bool SendPtzCtrl(int32_t login, int32_t channel, int32_t command, KX_PTZ_PARAM *param);
    int32_t QueryRecordFile(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user);
    int32_t PlaybackByRecordFile(int32_t login, KX_Record_File_Info *file, fPlayPosCallBack posCb,
                                 fRealDataCallBack dataCb, void *user);
    int32_t PlaybackByTime(int32_t login, int32_t channel, int32_t start, int32_t end, fPlayPosCallBack posCb,
                           fRealDataCallBack dataCb, void *user);
    bool PausePlayback(int32_t handle, uint8_t pause);
    bool SeekPlayBack(int32_t handle, int32_t posA, int32_t posB);
    bool StopPlayback(int32_t handle);
    int32_t DownLoadByRecordFile(int32_t login, KX_Record_File_Info *file, const char *path, fPlayPosCallBack posCb,
                                 void *user);

    const DhSettings &Settings() const { return m_settings; }

    // Library callbacks (public for the C trampolines).
    void OnData(int32_t handle, uint8_t *buffer, uint32_t length);
    bool OnMessage(int32_t kind, int32_t login, char *body, uint32_t length);
    void OnDisconnect(int32_t login, char *address, int32_t port);
    void OnFound(const DHN_FOUND_DEVICE *device);
    void RunRecordSearch();

private:
    SDKDHConnect();
    ~SDKDHConnect();
    DhStreamEntry *NewEntry(int32_t handle, fRealDataCallBack dataCb, fPlayPosCallBack posCb, void *user);
    void StartRecording(DhStreamEntry *e, const char *path);
    static void StopRecording(DhStreamEntry *e);
    static int32_t WatchdogProc(void *user);
    // Writes the frames the parser has complete, stepping over a video header that claims
    // more bytes than came before the next frame.
    void WriteParsedFrames(int32_t handle, DhStreamEntry *e);
    static void DropFramed(DhStreamEntry *e, const ParserFrameInfo *f);
    static bool SkipImpossibleFrame(DhStreamEntry *e);

    DhSettings m_settings;

    KX_SEARCH_DEVICE_INFO m_found[ZELK_SEARCH_MAX];
    int32_t m_foundCount = 0;
    std::mutex m_searchMutex;

    std::mutex m_callbackMutex;  // guards the stored callbacks
    fMessageCallBack m_alarmCb = nullptr;
    void *m_alarmUser = nullptr;

    std::mutex m_streamMutex;
    std::map<int32_t, DhStreamEntry *> m_streams;

    CMyThread m_searchThread;
    fDisConnectCallBack m_disconnectCb = nullptr;
    void *m_disconnectUser = nullptr;
    fRecordQueryCallBack m_queryCb = nullptr;
    void *m_queryUser = nullptr;
    KX_Record_Query_Info *m_query = nullptr;
    const int32_t m_factory = 3;
};

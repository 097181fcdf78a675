// HikAdapter: the device adapter of the hik devices over HCNetSDK (device access) and Sadp (LAN
// search). One instance, SDKHIKConnect, carries out every export.
#pragma once

#include "adapters/common/MyThread.h"
#include "adapters/common/ZelkApi.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// Settings of the adapter, read from "HikAdapter.ini" beside the library (or the file the
// environment variable MIREO_HIKADAPTER_INI names); every value has the given default.
struct HikSettings {
    std::string defaultPassword = "40713";  // the maker's factory password of search results
    // A download the SDK gives up on a disk with less free space than this (KB) ended on a
    // full disk: the SDK's own error does not say why.
    uint64_t diskFullBelowKb = 1024;

    static HikSettings Load();
    static std::string DefaultPath();
};

// One logged-in device (312 bytes of fields, kept in the device table).
struct HikDeviceEntry {
    int32_t liveHandles[64];      // SDK real-play handle of each channel index; -1: no stream
    int32_t alarmChannel = -1;
    char address[32] = {};
    int32_t analogChannels = 0;
    int32_t ipChannels = 0;
    int32_t firstAnalogChannel = 1;
    int32_t firstIpChannel = 33;
    int32_t localLoginHandle = 0;
    HikDeviceEntry()
    {
        for (auto& h : liveHandles)
            h = -1;
    }
};

class SDKHIKConnect
{
public:
    enum { kHandleBase = 1000, kHandleCount = 1000, kSearchMax = 100, kSearchResultsMax = 60 };
    // SDK handles of different kinds may share numbers; the handle maps tell them apart.
    enum HandleKind { KindLogin = 0, KindLive = 1, KindPlayback = 2, KindDownload = 3 };

    SDKHIKConnect();
    ~SDKHIKConnect();
    static SDKHIKConnect* Instance();
    static void Destroy();

    bool InitSDK(int32_t factory);
    int32_t LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                        KX_LOGIN_DEVICE_INFO* info, int32_t* error);
    int32_t Logout(int32_t loginHandle);
    int32_t SetMessageCallback(int32_t kind, void* callback, void* user);
    bool SearchDevice(KX_SEARCH_DEVICE_INFO* devices, int32_t* count, int32_t waitMs);
    bool SynDeviceTime(int32_t loginHandle);

    int32_t StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, fRealDataCallBack cb, void* user,
                          int32_t* error);
    bool StopRealPlay(int32_t playHandle);
    int32_t MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream);
    int32_t StartTalk(int32_t loginHandle, fTalkDataCallBack cb, void* user);
    int32_t SendTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size);
    int32_t StopTalk(int32_t talkHandle);
    bool SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM* param, void* tours);

    int32_t QueryRecordFile(const KX_Record_Query_Info* query, fRecordQueryCallBack cb, void* user);
    int32_t PlaybackByRecordFile(int32_t loginHandle, const KX_Record_File_Info* file, fRealDataCallBack cb,
                                 void* user);
    int32_t PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t start, int32_t end, fRealDataCallBack cb,
                           void* user);
    bool PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps);
    bool PausePlayback(int32_t playHandle, bool pause);
    bool SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB);
    bool StopPlayback(int32_t playHandle);
    int32_t DownLoadByRecordFile(int32_t loginHandle, const KX_Record_File_Info* file, const char* path,
                                 fPlayPosCallBack cb, void* user);
    bool StopDownLoad(int32_t downloadHandle);

    // The SDK channel number of a client channel index (index + 1 without a device entry).
    static int32_t SdkChannel(const HikDeviceEntry* entry, int32_t index);
    // The client's device class of the maker's device type byte.
    static int32_t DeviceClass(int32_t type);
    static int32_t LoginErrorCode(uint32_t sdkError);

private:
    struct LiveHolder {
        fRealDataCallBack cb = nullptr;
        void* user = nullptr;
        int32_t local = 0;
        int32_t loginId = -1;
        int32_t channelIndex = -1;
    };
    struct PlaybackHolder {
        fRealDataCallBack dataCb = nullptr;
        fPlayPosCallBack posCb = nullptr;
        void* user = nullptr;
        int32_t mode = 0;         // 0 playback of a file, 1 by time or download
        uint32_t total = 0;       // file size, seconds of the range, 100 for a download
        int64_t start = 0;        // by time: first second of the range
        int64_t span = 0;         // by file: the file's length in seconds
        int32_t local = 0;
        int32_t loginId = -1;
        int32_t level = 0;        // playback speed: 2^level times normal
        bool download = false;
        bool finished = false;    // the download reported its end
        std::string path;         // a download's target file
    };

    // handles
    int32_t AllocHandle();
    void ReleaseHandle(int32_t local);
    void AddPair(HandleKind kind, int32_t sdk, int32_t local);
    void RemovePair(int32_t local);
    bool ToSdk(int32_t local, HandleKind kind, int32_t* sdk);
    int32_t ToLocal(HandleKind kind, int32_t sdk);

    std::shared_ptr<HikDeviceEntry> Entry(int32_t loginId);
    void StartProgressPoller();
    // Whether the disk of a download's target has less free space than the settings' mark.
    bool DiskFullAt(const std::string& path) const;

    static void LiveDataHandler(int32_t realHandle, uint32_t type, uint8_t* buffer, uint32_t size, void* user);
    static void PlayDataHandler(int32_t playHandle, uint32_t type, uint8_t* buffer, uint32_t size, void* user);
    static void MessageHandler(int32_t command, char* address, char* buffer, uint32_t length, void* user);
    static void FoundDevice(const struct SADP_DEVICE_INFO* device, void* user);
    static int32_t SearchThread(void* user);
    static int32_t ProgressThread(void* user);
    void RunSearch(const KX_Record_Query_Info& query);
    void RunProgress();

    HikSettings m_settings;

    std::mutex m_searchMutex;  // LAN-search results
    KX_SEARCH_DEVICE_INFO m_found[kSearchMax];
    int32_t m_foundCount = 0;

    std::mutex m_deviceMutex;  // device table
    std::map<int32_t, std::shared_ptr<HikDeviceEntry>> m_devices;

    std::mutex m_msgMutex;     // alarm and disconnect callbacks
    fMessageCallBack m_alarmCb = nullptr;
    void* m_alarmUser = nullptr;
    void* m_disconnectCb = nullptr;
    void* m_disconnectUser = nullptr;

    std::mutex m_streamMutex;  // live-video and playback maps
    std::map<int32_t, LiveHolder> m_live;
    std::map<int32_t, PlaybackHolder> m_playback;
    std::recursive_mutex m_progressCbMutex;  // held while the poller calls a progress callback

    CMyThread m_searchThread;
    CMyThread m_progressThread;
    std::mutex m_queryMutex;
    KX_Record_Query_Info m_query{};
    fRecordQueryCallBack m_queryCb = nullptr;
    void* m_queryUser = nullptr;

    std::atomic<int32_t> m_factory{4};

    std::mutex m_handleMutex;
    uint8_t m_slots[kHandleCount] = {};
    int32_t m_nextSlot = 0;  // next-fit: the search starts after the last handle given
    std::mutex m_sdkToLocalMutex;
    std::map<std::pair<int32_t, int32_t>, int32_t> m_sdkToLocal;  // (kind, SDK handle) -> local
    std::mutex m_localToSdkMutex;
    std::map<int32_t, std::pair<int32_t, int32_t>> m_localToSdk;  // local -> (kind, SDK handle)
};

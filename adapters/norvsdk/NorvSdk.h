// NorvSDK: the device adapter of the maker's own devices over Quarvel (device network
// library), Bextral (P2P local port server) and Dorvane (cloud HTTP service).
#pragma once

#include "adapters/common/MyThread.h"
#include "adapters/common/ZelkApi.h"
#include "platform/quarvel/Quarvel.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QString>

// Settings of the adapter, read from "NorvSDK.ini" beside the library (or the file the
// environment variable MIREO_NORVSDK_INI names); every value has the given default.
struct NorvSettings {
    std::string clientId = "MireoClient";
    std::string clientDate = "20240601";
    std::string clientKey = "5d1f0c7a9b3e4826";
    std::string cloudHost = "api.norvcloud.example";
    std::string cloudService = "norvcloud";
    std::string cloudAppKey = "e2f7a05c93d1b846";
    std::string cloudAppId = "qLfTrGbVyHsPkJmDcXaZe";
    int p2pConnectPauseMs = 5000;   // pause before connecting to a fresh local port
    int p2pStateWaitMs = 10000;     // longest wait for the port server in a state query
    int64_t flowMaxBytes = 4 << 20; // "flow.txt" is rotated beyond this size

    static NorvSettings Load();
    static std::string DefaultPath();
};

// One device logged in (or tried) over a P2P transport.
struct NorvP2PRecord {
    char deviceId[64];
    int32_t loginHandle;
    int32_t localPort;
    int32_t state;      // -24 new, 0 local port set up, -1 failed login
    int32_t kind;       // 3, 5 or 6
};
static_assert(sizeof(NorvP2PRecord) == 80, "P2P record layout");

class CNorvSdk
{
public:
    CNorvSdk();
    ~CNorvSdk();

    static CNorvSdk *Instance();   // creates the instance on first use
    static void Destroy();         // ends its threads and destroys it

    // instance, initialisation and login
    bool InitSDK(int32_t factory);
    bool InitP2PServerAddress(const char *address, int32_t port, const char *user, const char *password,
                              int32_t kind);
    int32_t AddPreLink(const char *deviceId);
    int32_t SetDevStatusChangeCallback(fDevStatusCallBack cb, void *user);
    int32_t LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                        KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t loginKind);
    int32_t Logout(int32_t loginHandle);
    int32_t GetDevState(KX_DEVICE_STATE *states, int32_t count);
    bool GetConnectMode(const char *deviceId);

    // live video, talk, events
    int32_t StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t netMode,
                          fRealDataCallBack cb, void *user, int32_t *error);
    bool StopRealPlay(int32_t playHandle);
    int32_t StartTalk(int32_t loginHandle, fTalkDataCallBack cb, void *user, int32_t talkMode);
    int32_t StopTalk(int32_t talkHandle);
    int32_t SetMessageCallback(int32_t kind, void *callback, void *user);

    // record search
    int32_t QueryRecordFile(const KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user);

    // PTZ, LAN search, control
    bool SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, const KX_PTZ_PARAM *param);
    bool SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs);

    // cloud
    bool LoginNorvUser(const char *user, const char *password);
    bool GetNorvDevList(const char *parentId, int32_t pageIndex, int32_t pageSize, KX_CLOUD_DEVICE_INFO *devices,
                        int32_t *count);
    bool Importend();

    // configuration commands (NorvConfig.cpp)
    bool GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *input, void *buffer,
                      int32_t timeoutMs, int32_t subKind, uint8_t raw);
    bool SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void *buffer, int32_t option,
                      uint8_t raw);
    void ForgetVersionFlag(int32_t loginHandle);

    int32_t Factory() const { return m_factory; }

    // Rows of the alarm state map: one for every alarm type the event table gives.
    static constexpr int kAlarmRowCount = ZELK_ALARM_LICENSE + 1;
    // Alarm type of a device event; -1 for events that are not alarms.
    static inline int AlarmTypeOf(int32_t eventType);

    // The relays handed to Quarvel, each of exactly the type Quarvel calls it through.
    static void DisconnectRelay(int32_t loginHandle, int32_t value1, int32_t value2, void *user);
    static void EventRelay(int32_t loginHandle, const QUARVEL_EVENT *event, void *user);
    static int DataRelay(int32_t playHandle, const QUARVEL_DATA_BLOCK *block, void *user);
    static void TalkRelay(int32_t talkHandle, char *buffer, int32_t size, uint8_t audioFlag, void *user);
    static void StatusRelay(void *stateEntry, int32_t state, void *user);
    const NorvSettings &Settings() const { return m_settings; }

private:
    static int32_t SearchWorker(void *self);
    static int32_t LogWriter(void *self);

    int32_t GetLocalPort(const char *deviceId, NorvP2PRecord &rec);
    bool EnsurePortServer(bool waitConnected);
    void StartLogWriter();
    void StopLogWriter();
    bool FindP2PByLogin(int32_t loginHandle, NorvP2PRecord *out);
    void StoreP2P(const NorvP2PRecord &rec);
    void RunSearch();
    void WriteFlow(const char *text, int length);
    int VersionFlag(int32_t loginHandle);
    bool ReadPerChannelSettings(int32_t loginHandle, int32_t channel, void *buffer, int timeoutMs);
    bool WritePerChannelSettings(int32_t loginHandle, int32_t channel, const void *buffer);

    NorvSettings m_settings;

    CMyThread m_logThread;
    std::atomic<bool> m_logStop{false};
    std::mutex m_logMutex;          // guards the start and stop of the log writer
    std::mutex m_mutex;             // callbacks and settings below
    fMessageCallBack m_alarmCb = nullptr;
    void *m_alarmUser = nullptr;

    struct LiveEntry {
        fRealDataCallBack cb;
        void *user;
    };
    std::mutex m_liveMutex;
    std::map<int32_t, LiveEntry> m_live;

    struct AlarmRows {
        uint8_t flags[kAlarmRowCount][ZELK_ALARM_FLAG_COUNT];
    };
    std::mutex m_alarmMutex;
    std::map<int32_t, AlarmRows> m_alarmRows;

    // A talk's client callback, handed to Quarvel's talk relay as its user value.
    struct TalkEntry {
        fTalkDataCallBack cb;
        void *user;
        int32_t loginHandle;
    };
    std::mutex m_talkMutex;
    std::map<int32_t, std::unique_ptr<TalkEntry>> m_talks;

    std::mutex m_p2pMutex;
    std::map<std::string, NorvP2PRecord> m_p2p;

    CMyThread m_searchThread;
    std::mutex m_searchMutex;       // one search at a time
    std::atomic<bool> m_searchBusy{false};  // from the start until the callback has returned
    KX_Record_Query_Info m_searchQuery{};

    fDisConnectCallBack m_disconnectCb = nullptr;
    void *m_disconnectUser = nullptr;
    fRecordQueryCallBack m_searchCb = nullptr;
    void *m_searchUser = nullptr;

    int32_t m_factory = 0;
    int32_t m_configWord1 = -1;

    char m_srv2Address[256] = {};
    int32_t m_srv2Port = 0;
    char m_srv2Password[256] = {};
    uint8_t m_srv2Set = 0;

    char m_p2pDomain[256] = {};
    int32_t m_p2pPort = 0;
    char m_p2pUser[64] = {};
    char m_p2pPassword[64] = {};

    std::mutex m_portMutex;         // set-up of the port server
    std::atomic<int32_t> m_portServer{0};
    int32_t m_cloudHandle = 0;
    int32_t m_configWord2 = -1;

    fDevStatusCallBack m_statusCb = nullptr;
    void *m_statusUser = nullptr;

    // Firmware version flag of each login (command 50): 0 older than "V2.62.R07", 1 otherwise.
    std::mutex m_versionMutex;
    std::map<int32_t, int> m_versionFlags;
};

inline int CNorvSdk::AlarmTypeOf(int32_t eventType)
{
    switch (eventType) {
    case 1:
    case 2: return ZELK_ALARM_INPUT;
    case 4: return ZELK_ALARM_MOTION;
    case 6: return ZELK_ALARM_COVER;
    case 5: return ZELK_ALARM_VIDEO_LOSS;
    case 12: return ZELK_ALARM_DISK_FULL;
    case 11:
    case 15:
    case 16: return ZELK_ALARM_DISK_ERROR;
    case 40: return ZELK_ALARM_SOUND;
    case 25: return ZELK_ALARM_ANALYZE;
    case 29: return ZELK_ALARM_FACE;
    case 30: return ZELK_ALARM_HUMAN;
    case 39: return ZELK_ALARM_VEHICLE;
    case 41: return ZELK_ALARM_FLAME;
    case 42: return ZELK_ALARM_EBIKE;
    case 43: return ZELK_ALARM_HELMET;
    case 50: return ZELK_ALARM_LOITER;
    case 51: return ZELK_ALARM_LICENSE;
    default: return -1;
    }
}

// Diagnostic lines (the debugger channel of the original platform): standard error.
void NorvDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Copies text into a fixed field with its terminator; false (and nothing copied) when it
// does not fit.
bool NorvCopyText(char *dst, size_t size, const char *src);

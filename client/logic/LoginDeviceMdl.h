#pragma once
// The device login module (module 7): logs stored devices in and out through their adapters,
// works off a queue of devices still to be logged in, restarts devices, receives the adapters'
// connection-lost and alarm callbacks (alarm states: logic/AlarmState.h) and runs the cloud
// account commands 207 to 218 with the cloud device-state poll.
//
// Threads: the module thread (requests 202, notifies 203-219), the login worker, the alarm
// worker, the hold-time worker and, once asked for, the cloud poll. Logins run one at a time
// (the login mutex); the queue mutex is held only to take or put an entry, never across a
// login. Lock order: login mutex, then queue mutex, then the store's locks, then the
// alarm-state mutex.

#include "logic/AlarmState.h"
#include "logic/ProcessBase.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

class CDeviceRecord;
class CDeviceSdkLib;
class CMyThread;
class CSdkManager;
class CConfigStore;

struct LoginQueueEntry
{
    int deviceId = 0;
    int failedTries = 0;  // 0 to 3
    int turn = 0;         // 0 to 5

    // One more failed try (at most 3) and the next turn (0, 1, ..., 5, 1, 2, ...).
    void CountTurn()
    {
        if (failedTries < 3)
            ++failedTries;
        if (++turn > 5)
            turn = 1;
    }
    // Attempted at the head of the queue: the first three tries, then every fifth turn.
    bool DueNow() const { return failedTries < 3 || turn % 5 == 0; }
};

// How cloud imports reach the device tree. The default acts on the store and queues added
// devices for login; the main window installs its own so that its tree follows.
struct CloudDeviceHooks
{
    std::function<int(CDeviceRecord& record)> addDevice;         // new id, 0 or less on failure
    std::function<void(const CDeviceRecord& record)> updateDevice;
    std::function<void(int deviceId)> delDevice;
};

// Timings, clock and defaults of the module; tests shorten the timings.
struct LoginMdlSettings
{
    int idleSleepMs = 1000;        // login worker after a turn without attempt
    int attemptSleepMs = 5;        // login worker after an attempt
    int alarmIdleMs = 1000;        // alarm worker when the queue is empty
    int holdPassMs = 1000;         // hold-time worker period
    int holdSeconds = 10;          // hold time of every alarm type
    int cloudPollMs = 300000;      // cloud device-state poll period
    int cloudGroupDepth = 16;      // deepest group nesting an import follows
    // Login name and password given to devices imported from a cloud list that carries none
    // (Device/CloudUser and Device/CloudPassword of Config.ini).
    QString cloudDeviceUser = QStringLiteral("admin");
    QString cloudDevicePassword = QStringLiteral("admin");
    std::function<uint32_t()> clock;              // seconds since 1970; the system clock when empty
    CSdkManager* sdk = nullptr;                   // the process-wide manager when null
    // Called at every head-of-queue turn of the login worker (diagnostics and tests).
    std::function<void(int deviceId, bool attempted)> onTurn;
};

class CLoginDeviceMdl : public CProcessBase
{
public:
    explicit CLoginDeviceMdl(CProcessBase* owner);
    CLoginDeviceMdl(CProcessBase* owner, const LoginMdlSettings& settings);
    ~CLoginDeviceMdl() override;

    // Settings every module created afterwards by the router starts with.
    static void SetDefaultSettings(const LoginMdlSettings& settings);
    static LoginMdlSettings DefaultSettings();

    void SetCloudHooks(const CloudDeviceHooks& hooks);

    // 0 logged in now, 1 already logged in, -1 device unknown or its adapter missing,
    // -2 address lookup or login failed.
    int LoginDevice(int deviceId, bool& infoChanged);
    // Queues every stored device for login (start-up).
    void QueueAllStoredDevices();
    void LogoutAllDevices();

    // Login queue (diagnostics and tests).
    std::list<LoginQueueEntry> QueueSnapshot();
    // How many pauses the login worker has begun; a test reads counters only once it idles.
    int LoginWorkerPauses() const { return m_loginPauses.load(); }
    CAlarmStateTable& AlarmStates() { return m_alarmStates; }
    bool CloudPollRunning() const { return !m_cloudPollStopped.load(); }

    // Adapter callbacks (the module is the user value).
    static void AlarmCallback(int32_t loginHandle, int32_t alarmType, uint8_t* flags, int32_t length, void* user);
    static void DisconnectCallback(int32_t loginHandle, int32_t value1, int32_t value2, void* user);
    void OnAlarmMessage(int32_t loginHandle, int32_t alarmType, const uint8_t* data, int32_t length);
    void OnDisconnect(int32_t loginHandle);

    // One pass of each worker (the loops call them; tests may too).
    bool ProcessAlarmQueue();  // false when the queue was empty
    void LoginRetryTurn(bool& attempted);

protected:
    int OnRequest(const Mdl_Msg_t& msg) override;
    int OnNotify(const Mdl_Msg_t& msg) override;
    int OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request) override;

private:
    void Init();
    CSdkManager* Sdk() const;
    CDeviceSdkLib* Adapter(int fac) const;
    uint32_t Now() const;

    int HandleLogin(const Mdl_Msg_t& msg);
    void QueueAutoLogin(int deviceId);
    void UnqueueAutoLogin(int deviceId);
    // Ends the login worker's turn for entry: back at the end of the queue when requeue is set,
    // unless a 204 took the device off while the turn ran (or it is queued already).
    void EndTurn(const LoginQueueEntry& entry, bool requeue);
    void OnDeviceModified(int deviceId);
    void LogoutDevice(const Mdl_Msg_t& msg);
    void RestartDevice(int deviceId);
    void ReadDeviceConfig(CDeviceSdkLib* sdk, CDeviceRecord* rec);

    void NotifyDevStatus(int deviceId, int handleWord);
    void NotifyUi(int command, int deviceId);
    void NotifyDevAlarm(int deviceId, int channel, int alarmType, int state, uint32_t time);
    void SendUi(Inner_Msg_t& msg);

    // Cloud accounts (207 to 218).
    void HandleCloud(const Mdl_Msg_t& msg);
    void HandleDanaleLogin(const Inner_Msg_t& msg);
    void HandleDanaleDevice(const Inner_Msg_t& msg, int command);
    void HandleNorvCloudImport(const Inner_Msg_t& msg);
    void ImportNorvGroup(int orgId, const char* groupId, int depth);
    void ImportNorvEntry(const void* entry, int orgId);
    void HandleAliLogin(const Inner_Msg_t& msg);
    void HandleCloudStates(const Mdl_Msg_t& msg);
    void QueryCloudStates(bool pollForm);
    void StartCloudPoll();
    void StopCloudPoll();
    void CloudStateLoop();
    // Organizations of a cloud account: Danale and Ali Cloud ones carry their cloud type (dropped
    // from data.xml at load and exit); the others are kept (type 1).
    int EnsureOrg(const QString& name, int parentId, int orgType = 1);
    int DanaleOrg();
    void StoreCloudDevice(CDeviceRecord& rec, const char* idText);
    // One entry of a cloud's device list (64-byte id, the name, a 32-bit type) stored as a device
    // of that kind of address in the organization.
    void StoreCloudListEntry(const uint8_t* entry, size_t nameLen, int bIp, int orgId);
    void FillCloudCredentials(CDeviceRecord& rec, const char* user, const char* password);
    void PostNewDeviceLog(const char* idText);

    // Worker loops.
    static int LoginLoopEntry(void* self);
    static int AlarmLoopEntry(void* self);
    static int HoldLoopEntry(void* self);
    static int CloudLoopEntry(void* self);
    bool SleepFor(int ms);  // false when the module is stopping

    LoginMdlSettings m_settings;
    CloudDeviceHooks m_hooks;

    std::mutex m_loginMutex;                 // one login at a time
    std::mutex m_queueMutex;
    std::list<LoginQueueEntry> m_queue;
    // The device of the login worker's current turn (0: none) and whether a 204 removed it
    // meanwhile; both under m_queueMutex.
    int m_inFlight = 0;
    bool m_inFlightRemoved = false;

    std::mutex m_alarmQueueMutex;
    std::deque<RawAlarmItem> m_alarmQueue;
    CAlarmStateTable m_alarmStates;

    std::mutex m_cloudMutex;
    std::atomic<bool> m_cloudPollStopped{true};

    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCond;
    std::atomic<bool> m_stopWorkers{false};
    std::atomic<int> m_loginPauses{0};  // pauses the login worker began (tests wait for the first)
    std::condition_variable m_alarmCond;

    CMyThread* m_loginThread = nullptr;
    CMyThread* m_alarmThread = nullptr;
    CMyThread* m_holdThread = nullptr;
    CMyThread* m_cloudThread = nullptr;
};

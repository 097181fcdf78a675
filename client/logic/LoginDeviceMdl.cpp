/*
 * Keeps stored devices logged in and turns what adapters report into notices for the UI module.
 * Login requests and the login worker meet in LoginDevice, which fills the device record on
 * success; failed tries go to a shared queue where each entry counts its own turns. Adapter
 * callbacks find the module through a list of live modules, then either queue an alarm report for
 * the alarm worker or mark the connection lost. Records found in the store are released after use,
 * and workers end by way of one stop flag. Init must register the module before it installs
 * callbacks, and the destructor undoes this before the members go.
 */
#include "logic/LoginDeviceMdl.h"
#include "logic/LoginText.h"

#include "core/AppContext.h"
#include "core/DebugOutput.h"
#include "core/MyThread.h"
#include "core/PasswordCipher.h"
#include "core/ToolFunction.h"
#include "logic/DdnsClient.h"
#include "logic/DeviceSdkLib.h"
#include "logic/SdkManager.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>

#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <vector>
#include <ctime>

namespace {

// Guards g_defaults, because modules may be created on one thread while another sets the defaults.
// Both accessors copy the whole struct under it.
std::mutex g_defaultsMutex;
LoginMdlSettings g_defaults;

// Modules that adapters may still call back. An adapter may be inside a callback while the
// module unregisters it, so a callback runs only for a module still listed here, and the
// module leaves the list (waiting for a running callback) before its members go.
std::mutex g_callbackMutex;
// Holds addresses for comparison only: a callback looks its user pointer up here before it touches
// the object behind it.
std::set<const CLoginDeviceMdl*> g_liveModules;

// Last login status of an adapter error word.
// Status of a device whose kind has no adapter: offline, for a reason the client cannot name
// more closely ("Device.Offine(Unknow Error)").
constexpr int kStatusNoAdapter = 10;

// Maps the error word of a failed login to the status kept in the record. 256 is the value
// LoginDevice presets, so an adapter that fails without writing an error gives status 0. A word
// not listed gives 10, the same status as a device without an adapter. A successful login does not
// pass through here; LoginDevice sets 11 itself.
int StatusFromError(int32_t error)
{
    switch (error) {
    case 256: return 0;
    case 0: return 1;
    case -11307: return 2;
    case -11301: return 3;
    case -11302: return 4;
    case -10005: return 5;
    case -11305: return 6;
    case -11303: return 7;
    case -11304: return 8;
    case 7: return 9;
    case -3: return 13;
    default: return 10;
    }
}

// A device (or its adapter) reporting a count outside 0..kMaxDeviceChannels keeps the count the
// record had: every page would build that many items.
void BoundReportedCounts(KX_LOGIN_DEVICE_INFO& info, const CDeviceRecord& rec)
{
    // The check works on a copy of the record, so the counts the device reported can be judged
    // against the stored ones without changing the record. With 16 stored and -1 reported,
    // TotalChannel goes back into info as 16, and LoginDevice then sees no change in it.
    CDeviceRecord reported(rec);
    reported.TotalChannel = info.TotalChannel;
    reported.AlarmChannel = info.AlarmChannel;
    reported.AlarmOutChannel = info.AlarmOutChannel;
    reported.AudioChannel = info.AudioChannel;
    reported.DigitChannel = info.DigitChannel;
    reported.ExtraChannel = info.ExtraChannel;
    const std::string refused = reported.RefuseImpossibleCounts(&rec);
    if (refused.empty())
        return;
    qWarning("device %d reported channel counts outside 0..%d (%s): the stored counts stay", static_cast<int>(rec.ID),
             static_cast<int>(kMaxDeviceChannels), refused.c_str());
    // All six are copied back, not just the refused ones; a count that passed is the one info
    // already had.
    info.TotalChannel = reported.TotalChannel;
    info.AlarmChannel = reported.AlarmChannel;
    info.AlarmOutChannel = reported.AlarmOutChannel;
    info.AudioChannel = reported.AudioChannel;
    info.DigitChannel = reported.DigitChannel;
    info.ExtraChannel = reported.ExtraChannel;
}

using logintext::CopyText;
using logintext::Wipe;

}  // namespace

// ---------------------------------------------------------------- construction

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* owner)
    : CLoginDeviceMdl(owner, DefaultSettings())
{
}

// The other constructor delegates here, so Init runs once whichever is used. m_settings must be
// filled before that, since Init reads the hold time and the adapter manager from it.
CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* owner, const LoginMdlSettings& settings)
    : CProcessBase(owner, false), m_settings(settings)
{
    Init();
}

// Affects only modules built later with the one-argument constructor; a module that exists keeps
// the copy it was given.
void CLoginDeviceMdl::SetDefaultSettings(const LoginMdlSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults = settings;
}

LoginMdlSettings CLoginDeviceMdl::DefaultSettings()
{
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults;
}

// Wires up the alarm table, hooks, callbacks and threads in that order, so that whatever can call
// into the module starts only when the parts it uses are ready.
void CLoginDeviceMdl::Init()
{
    m_alarmStates.SetHoldSeconds(m_settings.holdSeconds);
    // The table uses the module's clock, so a clock given in the settings drives hold times as
    // well as the time in disconnect alarms.
    m_alarmStates.SetClock([this] { return Now(); });
    m_alarmStates.SetNotify([this](int dev, int channel, int type, int state, uint32_t time) {
        NotifyDevAlarm(dev, channel, type, state, time);
    });

    // The default hook also queues the new device for login. A hook installed through
    // SetCloudHooks replaces this as a whole, the queueing included. An id of 0 or less means the
    // store did not add the device, and nothing is queued.
    m_hooks.addDevice = [this](CDeviceRecord& rec) {
        const int id = CConfigStore::GetInstance()->AddDevice(rec);
        if (id > 0)
            QueueAutoLogin(id);
        return id;
    };
    m_hooks.updateDevice = [](const CDeviceRecord& rec) { CConfigStore::GetInstance()->ModifyDevice(rec.ID, rec); };
    m_hooks.delDevice = [](int id) { CConfigStore::GetInstance()->RemoveDevice(id); };

    {
        // Listed before the callbacks are installed: AlarmCallback and DisconnectCallback drop
        // anything meant for a module that is not in the list, so a report arriving early would be
        // lost.
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        g_liveModules.insert(this);
    }
    if (CSdkManager* sdk = Sdk()) {
        for (CDeviceSdkLib* lib = sdk->FirstDeviceSdk(); lib; lib = sdk->NextDeviceSdk()) {
            lib->Zelk_SetMessageCallback(3, reinterpret_cast<void*>(&CLoginDeviceMdl::DisconnectCallback), this);
            lib->Zelk_SetMessageCallback(0, reinterpret_cast<void*>(&CLoginDeviceMdl::AlarmCallback), this);
        }
    }

    m_loginThread = new CMyThread;
    m_loginThread->SetThreadFunc(&CLoginDeviceMdl::LoginLoopEntry, this);
    m_alarmThread = new CMyThread;
    m_alarmThread->SetThreadFunc(&CLoginDeviceMdl::AlarmLoopEntry, this);
    m_holdThread = new CMyThread;
    m_holdThread->SetThreadFunc(&CLoginDeviceMdl::HoldLoopEntry, this);
    // Created with its entry point but not started here; the poll counts as stopped until it is
    // asked for.
    m_cloudThread = new CMyThread;
    m_cloudThread->SetThreadFunc(&CLoginDeviceMdl::CloudLoopEntry, this);
    m_loginThread->start(QThread::InheritPriority);
    m_alarmThread->start(QThread::InheritPriority);
    m_holdThread->start(QThread::InheritPriority);
    m_cloudPollStopped = true;
}

CLoginDeviceMdl::~CLoginDeviceMdl()
{
    // The module thread runs the handlers, which use the members: end it first.
    if (isRunning())
        Stop(-1);
    // Callbacks are taken out without holding g_callbackMutex. An adapter that waits for a running
    // callback to return would otherwise deadlock with that callback, which needs the same mutex.
    if (CSdkManager* sdk = Sdk()) {
        for (CDeviceSdkLib* lib = sdk->FirstDeviceSdk(); lib; lib = sdk->NextDeviceSdk()) {
            lib->Zelk_SetMessageCallback(3, nullptr, nullptr);
            lib->Zelk_SetMessageCallback(0, nullptr, nullptr);
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_callbackMutex);
        g_liveModules.erase(this);
    }
    {
        // The flag is set under the mutex SleepFor waits with. A worker is then either before its
        // check and sees the flag, or already waiting and gets the notify; without the lock it
        // could sleep out its full time.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_stopWorkers = true;
    }
    m_sleepCond.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_alarmQueueMutex);  // no lost wake-up of the alarm worker
    }
    m_alarmCond.notify_all();
    StopCloudPoll();
    // Waits for each worker before deleting its thread object, since the loops use the module's
    // members until they return.
    for (CMyThread* t : {m_loginThread, m_alarmThread, m_holdThread, m_cloudThread}) {
        if (t)
            t->wait();
        delete t;
    }
    // Comes after the workers have ended, so the login worker cannot log a device in again behind
    // the logout.
    LogoutAllDevices();
}

CSdkManager* CLoginDeviceMdl::Sdk() const
{
    return m_settings.sdk ? m_settings.sdk : CSdkManager::GetInstance();
}

// Null when there is no manager or no adapter for the kind; callers test for it before use.
CDeviceSdkLib* CLoginDeviceMdl::Adapter(int fac) const
{
    CSdkManager* sdk = Sdk();
    return sdk ? sdk->GetDeviceSdk(fac) : nullptr;
}

uint32_t CLoginDeviceMdl::Now() const
{
    return m_settings.clock ? m_settings.clock() : static_cast<uint32_t>(std::time(nullptr));
}

// An empty function leaves the current hook in place, so a caller may replace just one of the
// three.
void CLoginDeviceMdl::SetCloudHooks(const CloudDeviceHooks& hooks)
{
    if (hooks.addDevice)
        m_hooks.addDevice = hooks.addDevice;
    if (hooks.updateDevice)
        m_hooks.updateDevice = hooks.updateDevice;
    if (hooks.delDevice)
        m_hooks.delDevice = hooks.delDevice;
}

// A pause the destructor can cut short. Returns true when the time ran out and false when the
// module is stopping, which ends the calling loop. A negative time counts as 0, and the predicate
// keeps a spurious wake-up from ending the pause early.
bool CLoginDeviceMdl::SleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    m_sleepCond.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [this] { return m_stopWorkers.load(); });
    return !m_stopWorkers.load();
}

// ---------------------------------------------------------------- messages

void CLoginDeviceMdl::SendUi(Inner_Msg_t& msg)
{
    Mdl_Msg_t m = Mdl_Msg_t::Make(msg, MDL_LOGIN, MDL_UI);
    SendMsg(m);
}

// handleWord tells the two uses apart: 0 after a login, logout or restart, and the affected login
// handle when a connection is lost or has to be renewed.
void CLoginDeviceMdl::NotifyDevStatus(int deviceId, int handleWord)
{
    Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfDeviceStatus, MSG_NOTIFY);
    n.SetWord(MsgOff::DeviceId, deviceId);
    n.SetWord(MsgOff::W60, handleWord);
    SendUi(n);
}

void CLoginDeviceMdl::NotifyUi(int command, int deviceId)
{
    Inner_Msg_t n = Inner_Msg_t::Make(command, MSG_NOTIFY);
    n.SetWord(MsgOff::DeviceId, deviceId);
    SendUi(n);
}

void CLoginDeviceMdl::NotifyDevAlarm(int deviceId, int channel, int alarmType, int state, uint32_t time)
{
    Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfAlarmState, MSG_NOTIFY);
    n.SetWord(MsgOff::Channel, channel);
    n.SetWord(MsgOff::Value, alarmType);
    n.SetWord(MsgOff::W24, state);
    n.SetWord(MsgOff::DeviceId, deviceId);
    n.SetUWord(MsgOff::W44, time);
    SendUi(n);
}

// Only the login command is handled; -1 goes back for any other.
int CLoginDeviceMdl::OnRequest(const Mdl_Msg_t& msg)
{
    if (msg.msg.command == LogicCmd::LoginDevice)
        return HandleLogin(msg);
    return -1;
}

int CLoginDeviceMdl::OnNotify(const Mdl_Msg_t& msg)
{
    const int id = msg.msg.Word(MsgOff::DeviceId);
    switch (msg.msg.command) {
    case LogicCmd::LoginAddAuto:
        QueueAutoLogin(id);
        break;
    case LogicCmd::LoginRemoveAuto:
        UnqueueAutoLogin(id);
        break;
    case LogicCmd::LoginRelogin:
        OnDeviceModified(id);
        break;
    case LogicCmd::LoginLogout:
        LogoutDevice(msg);
        break;
    case LogicCmd::LoginRestartDevice:
        RestartDevice(id);
        break;
    default:
        // The cloud commands are taken as one range of command numbers, so a new command placed
        // between the two ends would also reach HandleCloud. Other unknown notifies are ignored.
        if (msg.msg.command >= LogicCmd::CloudDanaLogin && msg.msg.command <= LogicCmd::CloudAliLogin)
            HandleCloud(msg);
        break;
    }
    return 0;
}

int CLoginDeviceMdl::OnResponse(const Mdl_Msg_t& response, const Mdl_Msg_t& request)
{
    (void)response;
    (void)request;
    return -1;  // the module sends no requests
}

// ---------------------------------------------------------------- login

int CLoginDeviceMdl::LoginDevice(int deviceId, bool& infoChanged)
{
    infoChanged = false;
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return -1;
    // The record comes with a hold on it: every return below this check releases it first.
    CDeviceRecord* rec = store->FindDeviceById(deviceId);
    if (!rec)
        return -1;

    // For this address kind the device is looked up by its MAC, and the address and port found are
    // written into the record. The code further down then reads them from there like a fixed
    // address. A failed lookup returns -2, which keeps the device in the queue for another try.
    if (rec->bIp == 2) {
        uint8_t answer[kDdnsResultSize];
        std::memset(answer, 0, sizeof answer);
        int code = 0;
        char address[64];
        int32_t port = 0;
        CDdnsClient* ddns = CDdnsClient::GetInstance();
        bool ok = ddns->QueryDevById(rec->MAC, answer, &code);
        if (ok && !CDdnsClient::TakeAddress(answer, address, sizeof address, &port)) {
            qWarning("DDNS answer for device %d is not a usable address; no login attempted", deviceId);
            ok = false;
        }
        if (!ok) {
            QString text;
            CDdnsClient::GetDdnsResultText(code, text);
            qCDebug(lcDebugOutput).noquote() << "Tip.Login:" + text;
            rec->Release();
            return -2;
        }
        rec->SetAdress(address, sizeof address);
        rec->Port = port;
    }

    CDeviceSdkLib* sdk = Adapter(rec->DevFac);
    if (!sdk) {
        // Nothing can answer for a kind without an adapter: whatever status the record kept
        // (online, from an earlier run), the device is offline, and says so.
        qWarning("device %d: no adapter for device kind %d; not logged in", deviceId, int(rec->DevFac));
        // Compared before it is overwritten, so repeated attempts on such a device notify the UI
        // once and not on each try.
        const bool statusChanged = rec->Status != kStatusNoAdapter;
        rec->Status = kStatusNoAdapter;
        rec->Release();
        if (statusChanged)
            NotifyUi(LogicCmd::NtfUpdateDevice, deviceId);
        return -1;
    }
    // A device already logged in is left alone and gives 1, which callers treat as success; a
    // second login would replace the handle in the record.
    if (store->GetDeviceState(deviceId) == DEVSTATE_LOGGED_IN) {
        rec->Release();
        return 1;
    }

    char address[64] = {};
    const std::string stored = rec->AdressText();
    // For kind 1 the stored text is a host name. fromName blocks until the lookup ends, and since
    // the callers hold the login mutex, other logins wait too. The first address found is used.
    if (rec->bIp == 1) {
        const QHostInfo info = QHostInfo::fromName(QString::fromStdString(stored));
        if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty()) {
            const QByteArray text = info.addresses().first().toString().toUtf8();
            CopyText(address, sizeof address, text.constData(), static_cast<size_t>(text.size()));
        }
    } else if (stored.size() < sizeof address) {
        CopyText(address, sizeof address, stored.c_str(), stored.size() + 1);
    } else {
        // A cut address would name another peer: refuse rather than send credentials there.
        qWarning("address of device %d is longer than a login address can be", deviceId);
        rec->Release();
        return -2;
    }

    // Seeded with the stored channel counts and device type, so fields an adapter leaves untouched
    // among these keep the record's values when info is copied back after the login.
    KX_LOGIN_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    info.TotalChannel = rec->TotalChannel;
    info.AlarmChannel = rec->AlarmChannel;
    info.AlarmOutChannel = rec->AlarmOutChannel;
    info.DigitChannel = rec->DigitChannel;
    info.DevType = rec->DevType;
    info.LoginStatus = rec->CloudOnline;
    // Preset so that StatusFromError has a defined value if the adapter returns no handle and
    // writes no error.
    int32_t error = 256;

    char password[128];
    if (!DecryptPassword(rec->PassWord, password, rec->UserName))
        password[0] = 0;  // no stored password (or an unreadable one): log in without
    char user[64];
    CopyText(user, sizeof user, rec->UserName, sizeof rec->UserName);
    const int32_t handle = sdk->Zelk_LoginDevice(address, rec->Port, user, password, &info, &error,
                                                 CConfigStore::GetLoginMode(rec->bIp));
    // The plain password is needed only for the call above, so it is cleared before either outcome
    // is handled.
    Wipe(password, sizeof password);

    int result;
    int status;
    // A handle of 0 means the login failed; any other value, negative ones included, is a login.
    if (handle != 0) {
        qCDebug(lcDebugOutput) << "lLoginID" << handle;
        // Must run before the comparison and the copying below, or a refused count would be stored
        // and reported as a change.
        BoundReportedCounts(info, *rec);
        // Compared while the record still has the old counts. Just these two decide whether a save
        // is asked for; changes in the other fields are stored without that notice.
        infoChanged = info.TotalChannel != rec->TotalChannel || info.AlarmChannel != rec->AlarmChannel;
        rec->TotalChannel = info.TotalChannel;
        rec->AlarmChannel = info.AlarmChannel;
        rec->AlarmOutChannel = info.AlarmOutChannel;
        rec->AudioChannel = info.AudioChannel;
        rec->DigitChannel = info.DigitChannel;
        rec->LoginWord5 = info.TalkCount;
        rec->DevType = info.DevType;
        rec->CloudOnline = static_cast<uint8_t>(info.LoginStatus & 0xFF);
        rec->ConnectMode = info.DevState;
        rec->ExtraChannel = info.ExtraChannel;
        rec->LoginWord11 = info.ExtraValue;
        status = 11;
        // Set before ReadDeviceConfig, which takes the handle from the record. The store is told
        // of the login only afterwards, when names, talk capabilities and resolution have been
        // read.
        rec->LoginHandle = handle;
        ReadDeviceConfig(sdk, rec);
        store->SetDeviceState(deviceId, DEVSTATE_LOGGED_IN);
        // A new session starts with fresh alarm states for the device.
        m_alarmStates.ResetDevice(deviceId);
        result = 0;
    } else {
        result = -2;
        status = StatusFromError(error);
    }
    const bool statusChanged = rec->Status != status;
    if (statusChanged)
        rec->Status = status;
    // The record is released before the notices go out, so the hold on it does not last through
    // the sending.
    rec->Release();
    if (statusChanged)
        NotifyUi(LogicCmd::NtfUpdateDevice, deviceId);
    if (infoChanged)
        NotifyUi(LogicCmd::NtfSaveDevice, deviceId);
    return result;
}

// Reads channel names, talk capabilities and the video size after a login. Each read stands alone:
// one that fails leaves the stored value as it was and does not fail the login.
void CLoginDeviceMdl::ReadDeviceConfig(CDeviceSdkLib* sdk, CDeviceRecord* rec)
{
    CConfigStore* store = CConfigStore::GetInstance();
    const int32_t handle = rec->LoginHandle;

    // Kept on the heap rather than on the stack of the thread doing the login.
    auto names = std::make_unique<KX_CHANNELNAME_CFG>();
    std::memset(names.get(), 0, sizeof *names);
    if (sdk->Zelk_GetDevConfig(handle, 1, -1, nullptr, names.get(), -1, 0, 0))
        store->SetChannelNames(rec->ID, *names);

    TalkAudioCaps caps;
    std::memset(&caps, 0, sizeof caps);
    if (sdk->Zelk_GetDevConfig(handle, 2, -1, nullptr, &caps, 1000, 0, 0))
        store->SetTalkAudioCaps(rec->ID, caps);

    uint8_t block7[520];
    std::memset(block7, 0, sizeof block7);
    if (sdk->Zelk_GetDevConfig(handle, 7, -1, nullptr, block7, 1000, 0, 0)) {
        int32_t index = 0;
        // The block has 16 texts of 32 bytes each, and at offset 516 the index of the one in use.
        // Index 2, for example, selects bytes 64 to 95. memcpy avoids a misaligned read, and the
        // range check below keeps the index inside the block.
        std::memcpy(&index, block7 + 516, 4);
        if (index >= 0 && index < 16) {
            char text[33];
            std::memcpy(text, block7 + index * 32, 32);
            // A text may fill all 32 bytes without a terminator, hence the 33rd byte.
            text[32] = 0;
            int w = 0, h = 0;
            ParseResolution(QString::fromUtf8(text), &w, &h);
            rec->VideoWidth = w;
            rec->VideoHeight = h;
        }
    }
}

// Logs a device in on request, ahead of its place in the queue. The entry is taken out for the
// attempt and put back at the end if it fails, so the worker does not pick it up as well.
int CLoginDeviceMdl::HandleLogin(const Mdl_Msg_t& msg)
{
    const int id = msg.msg.Word(MsgOff::DeviceId);
    bool infoChanged = false;
    int result;
    {
        // Held from the queue search to the requeueing, so an attempt by the worker is over before
        // this one starts. The queue mutex is taken inside it twice, briefly, and is free during
        // the login itself.
        std::lock_guard<std::mutex> login(m_loginMutex);
        bool queued = false;
        LoginQueueEntry entry;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
                if (it->deviceId == id) {
                    entry = *it;
                    m_queue.erase(it);
                    queued = true;
                    break;
                }
        }
        result = LoginDevice(id, infoChanged);
        // A queued device goes back after any failure. One that was not queued is added only for
        // -2, a failed lookup or login; -1 means it is unknown or has no adapter, where trying
        // again would not help.
        if ((queued && result < 0) || (!queued && result == -2)) {
            // A queued entry keeps its history: one with 2 failed tries at turn 2 returns with 3
            // and 3, and is next attempted at turn 5. A new entry starts at 0 and is due at its
            // first turn.
            if (queued)
                entry.CountTurn();
            else
                entry = LoginQueueEntry{id, 0, 0};
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_queue.push_back(entry);
        }
    }
    // Only success is answered here; a negative result is handed back to the caller of OnRequest.
    if (result == 0 || result == 1) {
        Mdl_Msg_t reply;
        MakeReply(msg, reply, result);
        SendMsg(reply);
        NotifyDevStatus(id, 0);
        return 0;
    }
    return result;
}

// Handles the entry at the head of the queue. A failing device is tried at turns 0, 1 and 2, then
// passed over at 3 and 4 and tried at 5; after that the turn restarts at 1 and the next try is at
// 5 again. Dead devices thus cost few login attempts while others get their turn.
void CLoginDeviceMdl::LoginRetryTurn(bool& attempted)
{
    attempted = false;
    LoginQueueEntry entry;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queue.empty())
            return;
        entry = m_queue.front();
        m_queue.pop_front();
        // Off the queue but still queued for 203 and 204 until the turn is over.
        m_inFlight = entry.deviceId;
        m_inFlightRemoved = false;
    }
    // An entry not due goes to the end with its turn counted. attempted stays false, so the worker
    // takes the long pause and the turns are spread over time.
    if (!entry.DueNow()) {
        if (m_settings.onTurn)
            m_settings.onTurn(entry.deviceId, false);
        entry.CountTurn();
        EndTurn(entry, true);
        return;
    }
    attempted = true;
    if (m_settings.onTurn)
        m_settings.onTurn(entry.deviceId, true);
    bool infoChanged = false;
    int r;
    {
        std::lock_guard<std::mutex> login(m_loginMutex);
        r = LoginDevice(entry.deviceId, infoChanged);
    }
    if (r == 0 || r == 1) {
        EndTurn(entry, false);
        NotifyDevStatus(entry.deviceId, 0);
    } else {
        entry.CountTurn();
        // -1 drops the device from the queue, since neither an unknown device nor a missing
        // adapter is cured by waiting.
        EndTurn(entry, r != -1);
    }
}

void CLoginDeviceMdl::EndTurn(const LoginQueueEntry& entry, bool requeue)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // A 204 during the turn took the device off the queue for good.
    if (requeue && !m_inFlightRemoved) {
        // The device may have been queued again while the turn ran, for instance by HandleLogin
        // after its own failed attempt; a second entry would double its turns.
        bool queued = false;
        for (const auto& e : m_queue)
            queued = queued || e.deviceId == entry.deviceId;
        if (!queued)
            m_queue.push_back(entry);
    }
    // Cleared whether or not the entry went back, or a later 203 for this device would be taken as
    // belonging to a turn that is over.
    m_inFlight = 0;
    m_inFlightRemoved = false;
}

int CLoginDeviceMdl::LoginLoopEntry(void* self)
{
    auto* m = static_cast<CLoginDeviceMdl*>(self);
    while (!m->m_stopWorkers.load()) {
        bool attempted = false;
        m->LoginRetryTurn(attempted);
        // Counted before the pause begins, so a reader that sees the number rise knows the turn's
        // work is done.
        ++m->m_loginPauses;
        if (!m->SleepFor(attempted ? m->m_settings.attemptSleepMs : m->m_settings.idleSleepMs))
            break;
    }
    return 0;
}

// A device already in the queue is left where it is, with its failed tries and turn unchanged. The
// test for 0 is needed because m_inFlight is 0 between turns.
void CLoginDeviceMdl::QueueAutoLogin(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (deviceId != 0 && deviceId == m_inFlight) {
        m_inFlightRemoved = false;  // queued again: the turn in flight puts it back if it fails
        return;
    }
    for (const auto& e : m_queue)
        if (e.deviceId == deviceId)
            return;
    m_queue.push_back(LoginQueueEntry{deviceId, 0, 0});
}

void CLoginDeviceMdl::UnqueueAutoLogin(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // The attempt itself is not stopped: the mark only keeps EndTurn from putting the device back.
    // The queue is still searched, because the device can have been added there during the turn.
    if (deviceId != 0 && deviceId == m_inFlight)
        m_inFlightRemoved = true;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
        if (it->deviceId == deviceId) {
            m_queue.erase(it);
            return;
        }
}

void CLoginDeviceMdl::QueueAllStoredDevices()
{
    CConfigStore* store = CConfigStore::GetInstance();
    // Ids are gathered first and queued after the walk, so the queue mutex is not taken while the
    // store is being walked.
    std::vector<int> ids;
    for (CDeviceRecord* rec = store->FirstDevice(); rec; rec = store->NextDevice()) {
        ids.push_back(rec->ID);
        rec->Release();
    }
    for (int id : ids)
        QueueAutoLogin(id);
}

std::list<LoginQueueEntry> CLoginDeviceMdl::QueueSnapshot()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue;
}

// Makes changed login data take effect. A connected device is marked as lost and announced with
// its old handle; this method neither logs out nor queues it. Without a handle there is no session
// to renew, and nothing happens.
void CLoginDeviceMdl::OnDeviceModified(int deviceId)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        for (const auto& e : m_queue)
            if (e.deviceId == deviceId)
                return;  // its next attempt uses the new data
    }
    CConfigStore* store = CConfigStore::GetInstance();
    CDeviceRecord* rec = store->FindDeviceById(deviceId);
    if (!rec)
        return;
    const int handle = rec->LoginHandle;
    rec->Release();
    if (handle != 0) {
        store->SetDeviceState(deviceId, DEVSTATE_CONNECTION_LOST);
        NotifyDevStatus(deviceId, handle);
    }
}

// Handles three forms of logout. With handle word 0 the device is logged out by its record and
// stays out. With a handle and sub-kind 16 the old session is closed and the device is queued for
// a new login. Otherwise the sub-kind names the adapter and no record is needed, which suits a
// device no longer in the store.
void CLoginDeviceMdl::LogoutDevice(const Mdl_Msg_t& msg)
{
    const int id = msg.msg.Word(MsgOff::DeviceId);
    const int handleWord = msg.msg.Word(MsgOff::W60);
    const int subKind = msg.msg.Word(MsgOff::Value);
    CConfigStore* store = CConfigStore::GetInstance();

    if (handleWord == 0) {
        CDeviceRecord* rec = store->FindDeviceById(id);
        if (!rec)
            return;
        qCDebug(lcDebugOutput) << "lLogOutID11111111111:" << id;
        // A repeated logout ends here, without another adapter call or notice.
        if (store->GetDeviceState(id) == DEVSTATE_LOGGED_OUT) {
            rec->Release();
            return;
        }
        if (CDeviceSdkLib* sdk = Adapter(rec->DevFac)) {
            qCDebug(lcDebugOutput) << "lLogOutID" << rec->LoginHandle.load();
            // Uses the handle before the next line clears it.
            sdk->Zelk_Logout(rec->LoginHandle);
            rec->LoginHandle = 0;
            rec->Status = 0;
            store->SetDeviceState(id, DEVSTATE_LOGGED_OUT);
            rec->Release();
            NotifyDevStatus(id, 0);
            m_alarmStates.ResetDevice(id);
            return;
        }
        rec->Release();
        return;
    }

    if (subKind == 16) {
        CDeviceRecord* rec = store->FindDeviceById(id);
        if (!rec)
            return;
        if (store->GetDeviceState(id) == DEVSTATE_LOGGED_OUT) {
            rec->Release();
            return;
        }
        CDeviceSdkLib* sdk = Adapter(rec->DevFac);
        if (sdk && rec->LoginHandle != 0) {
            sdk->Zelk_Logout(handleWord);
            rec->LoginHandle = 0;
            store->SetDeviceState(id, DEVSTATE_CONNECTION_LOST);
            // What the channels were playing belonged to the closed session, so it is set back to
            // empty values.
            store->ResetDeviceChannelInfo(id, ChannelPlayInfo());
            qCDebug(lcDebugOutput) << "my loginout";
            {
                std::lock_guard<std::mutex> lock(m_queueMutex);
                m_queue.push_back(LoginQueueEntry{id, 0, 0});
            }
            m_alarmStates.ResetDevice(id);
        }
        rec->Release();
        return;
    }

    if (CDeviceSdkLib* sdk = Adapter(subKind)) {
        sdk->Zelk_Logout(handleWord);
        // Removes the device's alarm entries instead of resetting them as the other two forms do,
        // for here the record is not expected to exist.
        m_alarmStates.RemoveDevice(id);
    }
}

void CLoginDeviceMdl::RestartDevice(int deviceId)
{
    CConfigStore* store = CConfigStore::GetInstance();
    CDeviceRecord* rec = store->FindDeviceById(deviceId);
    if (!rec)
        return;
    CDeviceSdkLib* sdk = Adapter(rec->DevFac);
    if (sdk && rec->LoginHandle != 0) {
        // The command needs the live handle, so the record is cleared only afterwards. The device
        // is not queued here.
        sdk->Zelk_SetDevConfig(rec->LoginHandle, 144, -1, nullptr, 0, 0);
        rec->LoginHandle = 0;
        rec->Status = 0;
        store->SetDeviceState(deviceId, DEVSTATE_LOGGED_OUT);
        NotifyDevStatus(deviceId, 0);
        m_alarmStates.ResetDevice(deviceId);
    }
    rec->Release();
}

void CLoginDeviceMdl::LogoutAllDevices()
{
    CConfigStore* store = CConfigStore::GetInstance();
    // The records stay held in the list until their logout is done, and adapter calls happen only
    // after the walk over the store has ended.
    std::vector<CDeviceRecord*> recs;
    for (CDeviceRecord* rec = store->FirstDevice(); rec; rec = store->NextDevice())
        recs.push_back(rec);
    for (CDeviceRecord* rec : recs) {
        if (rec->LoginHandle != 0) {
            if (CDeviceSdkLib* sdk = Adapter(rec->DevFac)) {
                sdk->Zelk_Logout(rec->LoginHandle);
                if (rec->LoginHandle2 != 0)
                    sdk->Zelk_Logout(rec->LoginHandle2);
            }
        }
        rec->Release();
    }
}

// ---------------------------------------------------------------- adapter callbacks

void CLoginDeviceMdl::AlarmCallback(int32_t loginHandle, int32_t alarmType, uint8_t* flags, int32_t length, void* user)
{
    // Held for the whole callback, so the destructor cannot get past removing the module while one
    // runs. It also makes callbacks of all adapters run one after another, so the work done under
    // it should stay short.
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    if (self && g_liveModules.count(self))
        self->OnAlarmMessage(loginHandle, alarmType, flags, length);
}

void CLoginDeviceMdl::DisconnectCallback(int32_t loginHandle, int32_t, int32_t, void* user)
{
    std::lock_guard<std::mutex> lock(g_callbackMutex);
    auto* self = static_cast<CLoginDeviceMdl*>(user);
    if (self && g_liveModules.count(self))
        self->OnDisconnect(loginHandle);
}

// Runs on the adapter's thread and only copies the report into the queue; the alarm worker does
// the rest. The bytes are copied because the adapter's buffer is not kept beyond the call.
void CLoginDeviceMdl::OnAlarmMessage(int32_t loginHandle, int32_t alarmType, const uint8_t* data, int32_t length)
{
    RawAlarmItem item;
    std::memset(&item, 0, sizeof item);
    item.loginHandle = loginHandle;
    item.alarmType = alarmType;
    // The report area holds 256 bytes; a longer or negative length is clamped.
    int32_t n = length < 0 ? 0 : (length > kAlarmReportBytes ? kAlarmReportBytes : length);
    if (!data)
        n = 0;
    if (n > 0)
        std::memcpy(item.data, data, static_cast<size_t>(n));
    item.length = n;
    CDeviceRecord* rec = CConfigStore::GetInstance()->FindDeviceByLoginHandle(loginHandle);
    if (!rec)
        return;
    // The device is resolved now, not by the worker: its handle may have been cleared or replaced
    // by the time the report is processed. A report for an unknown handle is dropped.
    item.deviceId = rec->ID;
    {
        std::lock_guard<std::mutex> lock(m_alarmQueueMutex);
        m_alarmQueue.push_back(item);
    }
    rec->Release();
    m_alarmCond.notify_one();
}

void CLoginDeviceMdl::OnDisconnect(int32_t loginHandle)
{
    qCDebug(lcDebugOutput) << "DisConnect lLoginID:" << loginHandle;
    CConfigStore* store = CConfigStore::GetInstance();
    if (CDeviceRecord* rec = store->FindDeviceByLoginHandle(loginHandle)) {
        const int id = rec->ID;
        store->SetDeviceState(id, DEVSTATE_CONNECTION_LOST);
        rec->Release();
        // Sent straight to the UI without passing through the alarm table, so this notice does not
        // depend on the queue or its worker.
        NotifyDevAlarm(id, 0, 7, 1, Now());
        NotifyDevStatus(id, loginHandle);
        return;
    }
    // Losing the second handle only clears it; the device's state stays and the UI is not told.
    if (CDeviceRecord* rec = store->FindDeviceByLoginHandle2(loginHandle)) {
        rec->LoginHandle2 = 0;
        rec->Release();
    }
}

// Takes one report out under the lock and applies it outside, so adapters can go on queueing while
// the alarm table works and sends notices.
bool CLoginDeviceMdl::ProcessAlarmQueue()
{
    RawAlarmItem item;
    {
        std::lock_guard<std::mutex> lock(m_alarmQueueMutex);
        if (m_alarmQueue.empty())
            return false;
        item = m_alarmQueue.front();
        m_alarmQueue.pop_front();
    }
    m_alarmStates.Apply(item);
    return true;
}

int CLoginDeviceMdl::AlarmLoopEntry(void* self)
{
    auto* m = static_cast<CLoginDeviceMdl*>(self);
    while (!m->m_stopWorkers.load()) {
        // Goes on without a pause while there are reports, checking for the stop between them;
        // reports still queued at a stop are not processed.
        if (m->ProcessAlarmQueue())
            continue;
        // Idle: sleep, woken at once by a new report or the stop.
        std::unique_lock<std::mutex> lock(m->m_alarmQueueMutex);
        m->m_alarmCond.wait_for(lock, std::chrono::milliseconds(m->m_settings.alarmIdleMs),
                                [m] { return m->m_stopWorkers.load() || !m->m_alarmQueue.empty(); });
    }
    return 0;
}

// Ends alarms whose hold time has run out. The check is periodic: with the default pass of 1000
// ms, a hold that expires just after one pass is noticed about a second later.
int CLoginDeviceMdl::HoldLoopEntry(void* self)
{
    auto* m = static_cast<CLoginDeviceMdl*>(self);
    while (!m->m_stopWorkers.load()) {
        m->m_alarmStates.ExpireHeld();
        if (!m->SleepFor(m->m_settings.holdPassMs))
            break;
    }
    return 0;
}

/*
 * Turns the client's calls into calls on the HCNetSDK and SADP libraries, and their callbacks into
 * the client's. A login, stream, playback or download gets a number of the adapter's own, and two
 * maps lead from it to the SDK's handle and back; talk handles are only shifted by one. Stream
 * data finds the client's callback through a holder stored under the SDK handle and guarded by
 * m_streamMutex. Record searches and download progress run on two threads, which the destructor
 * waits for. Streams and record searches need a login first, and PTZ also needs a live stream of
 * its channel.
 */
#include "adapters/hik/SDKHIKConnect.h"
#include "adapters/common/DebugOutput.h"

#include "platform/hcnetsdk/HCNetSDK.h"
#include "platform/hcnetsdk/Sadp.h"
#include "platform/os/DiskSpace.h"

#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <QString>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <ctime>
#include <vector>
#include "adapters/common/FieldTime.h"

namespace {

// Guards the pointer g_instance and not the object, which has mutexes of its own for its state.
std::mutex g_instanceMutex;
SDKHIKConnect* g_instance = nullptr;

// Flushes stdout at once, so the message is out before whatever the SDK does next.
void HikDebug(const char* text)
{
    debugout::Text(text);
    std::fflush(stdout);
}

// Client times are seconds as time() counts them, while the SDK wants separate date and time
// fields.
NET_DVR_TIME ToSdkTime(int64_t v)
{
    return ToFieldTime<NET_DVR_TIME>(v);
}

// The client's record fields hold 32-bit seconds, hence the narrowing.
int32_t FromSdkTime(const NET_DVR_TIME& t)
{
    return int32_t(FromFieldTime(t));
}

// Client record type -> the maker's file type searched, and back.
uint32_t SearchFileType(int32_t recordType)
{
    // Record types outside 1 to 4 search with 255. The pairs must stay the reverse of those in
    // ReportedRecordType, or a search for one type would report its hits as another.
    switch (recordType) {
    case 1: return 3;
    case 2: return 1;
    case 3: return 0;
    case 4: return 6;
    default: return 255;
    }
}

// Client type 1 is searched as 3, and a hit with file type 3 is reported as 1 again. A file type
// without a pair comes back as 255.
uint8_t ReportedRecordType(uint8_t fileType)
{
    switch (fileType) {
    case 0: return 3;
    case 1: return 2;
    case 3: return 1;
    case 6: return 4;
    default: return 255;
    }
}

// The maker's alarm type -> the client's.
int32_t AlarmTypeOf(int32_t type)
{
    // A type without a case of its own is reported as an input alarm, so no alarm is dropped
    // because of its type.
    switch (type) {
    case 2: return ZELK_ALARM_VIDEO_LOSS;
    case 3: return ZELK_ALARM_MOTION;
    case 6: return ZELK_ALARM_COVER;
    default: return ZELK_ALARM_INPUT;
    }
}

// Client PTZ command -> the maker's PTZ code; -1 a row without a code, -2 no row.
int32_t PtzCodeOf(int32_t command, const KX_PTZ_PARAM& p)
{
    // SendPtzCtrl refuses the command on both negative answers. Pairs such as 40 and 41 or 48 and
    // 49 share one code; SendPtzCtrl tells start from stop through param->Stop, so a new pair of
    // this kind needs a case there too.
    switch (command) {
    case 0: return 21;
    case 1: return 22;
    case 2: return 23;
    case 3: return 24;
    case 4: return 11;
    case 5: return 12;
    case 6: return 13;
    case 7: return 14;
    case 8: return 15;
    case 9: return 16;
    case 10: return -1;
    case 11: return 39;
    case 12: return 8;
    case 13: return 9;
    case 14: return 37;
    case 32: return 25;
    case 33: return 26;
    case 34: return 27;
    case 35: return 28;
    case 37: return 30;
    case 38: return 33;
    case 39: return -1;
    case 40:
    case 41: return 29;
    case 42:
    case 43:
    case 44:
    case 45: return -1;
    case 46: return 34;
    case 47: return 35;
    case 48:
    case 49: return 36;
    case 53:
    // Value1 picks what is switched: 1 gives code 3, any other value code 2. 53 and 54 differ only
    // in the stop flag that SendPtzCtrl sets for them.
    case 54: return p.Value1 == 1 ? 3 : 2;
    default: return -2;
    }
}

}  // namespace

// ---------------------------------------------------------------- settings

std::string HikSettings::DefaultPath()
{
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("MIREO_HIKADAPTER_INI"); env && *env)
        return env;
    Dl_info info{};
    // dladdr on a function of this module names the file the code was loaded from, so the settings
    // are looked for beside the adapter and not in the working directory: /opt/a/lib.so gives
    // /opt/a/HikAdapter.ini.
    if (dladdr(reinterpret_cast<void*>(&HikSettings::DefaultPath), &info) && info.dli_fname) {
        std::string p = info.dli_fname;
        auto slash = p.rfind('/');
        // A name without a slash gives ./HikAdapter.ini. For /lib.so the part before the slash is
        // empty, which still gives the right /HikAdapter.ini.
        return (slash == std::string::npos ? std::string(".") : p.substr(0, slash)) + "/HikAdapter.ini";
    }
    return "HikAdapter.ini";
}

// Starts from the defaults and replaces a value only when the file holds a usable one, so a bad
// entry costs that one setting and not the others.
HikSettings HikSettings::Load()
{
    HikSettings s;
    QString path = QString::fromStdString(DefaultPath());
    // Having no settings file is normal and gives the defaults without a message; one that exists
    // but cannot be read is reported.
    if (!QFileInfo::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        std::fprintf(stderr, "HikAdapter: settings file %s unreadable, defaults used\n", path.toLocal8Bit().constData());
        return s;
    }
    QString pw = ini.value("Search/DefaultPassword", QString::fromStdString(s.defaultPassword)).toString();
    // The maker's factory password is five decimal digits; anything else is a broken setting.
    if (pw.size() == 5 && std::all_of(pw.begin(), pw.end(), [](QChar c) { return c.isDigit(); }))
        s.defaultPassword = pw.toStdString();
    else
        std::fprintf(stderr, "HikAdapter: Search/DefaultPassword is not five digits, default used\n");
    bool ok = false;
    // A missing key falls back to the default, so ok turns false only for an entry that does not
    // convert to an unsigned number.
    const qulonglong below = ini.value("Download/DiskFullBelowKB", QVariant::fromValue(qulonglong(s.diskFullBelowKb)))
                                 .toULongLong(&ok);
    if (ok)
        s.diskFullBelowKb = below;
    else
        std::fprintf(stderr, "HikAdapter: Download/DiskFullBelowKB is not a number, default used\n");
    return s;
}

// ---------------------------------------------------------------- instance

SDKHIKConnect::SDKHIKConnect() : m_settings(HikSettings::Load())
{
    std::memset(m_found, 0, sizeof m_found);
}

// Ends both threads before the members they use go away. A running search is waited for to its
// end, while the progress poller is cut short by marking its downloads finished. NET_DVR_Cleanup
// comes after the waits because both threads call the SDK.
SDKHIKConnect::~SDKHIKConnect()
{
    m_searchThread.wait();
    {
        // The lock ends before the wait below: the poller takes m_streamMutex in each round and
        // could not leave while it is held here.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        for (auto& p : m_playback)
            p.second.finished = true;  // the poller has nothing left and ends
    }
    m_progressThread.wait();
    NET_DVR_Cleanup();
}

// Builds the object on first use, under the lock, so two threads calling at once get the same one.
// The pointer is good until Destroy, which must not run while another call still works with it.
SDKHIKConnect* SDKHIKConnect::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new SDKHIKConnect;
    return g_instance;
}

// The pointer is taken out under the lock, but the delete happens outside it. The destructor waits
// for threads whose callbacks may call an export and so Instance(); with the lock held, both sides
// would wait for ever.
void SDKHIKConnect::Destroy()
{
    SDKHIKConnect* inst;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        inst = g_instance;
        g_instance = nullptr;
    }
    delete inst;
}

bool SDKHIKConnect::InitSDK(int32_t factory)
{
    bool ok = NET_DVR_Init();
    // One connection attempt of 2000 ms, and a new try every 30000 ms for a device that was lost.
    NET_DVR_SetConnectTime(2000, 1);
    NET_DVR_SetReconnect(30000, true);
    // Kept for FoundDevice, which stamps it on the devices of a LAN search.
    m_factory = factory;
    return ok;
}

// ---------------------------------------------------------------- handles

int32_t SDKHIKConnect::AllocHandle()
{
    // The scan starts after the slot given out last and wraps round, so a freed number is not
    // reused at once and a late call with an old handle is less likely to hit a new stream. With
    // m_nextSlot at 3, a freed slot 1 is passed over as long as slot 3 is free.
    std::lock_guard<std::mutex> lock(m_handleMutex);
    for (int i = 0; i < kHandleCount; ++i) {
        int slot = (m_nextSlot + i) % kHandleCount;
        if (!m_slots[slot]) {
            m_slots[slot] = 1;
            m_nextSlot = (slot + 1) % kHandleCount;
            return kHandleBase + slot;
        }
    }
    // All slots are taken. Callers read 0 as no handle and close again what they had already
    // opened at the SDK.
    HikDebug("freeport error-------------\n");
    return 0;
}

// Call RemovePair first: once the slot is free, another thread may get the number, and a late
// RemovePair would delete the new owner's pair.
void SDKHIKConnect::ReleaseHandle(int32_t local)
{
    // Numbers outside the adapter's range would index past m_slots.
    if (local < kHandleBase || local >= kHandleBase + kHandleCount)
        return;
    std::lock_guard<std::mutex> lock(m_handleMutex);
    m_slots[local - kHandleBase] = 0;
}

// The kind is part of the key, so a login and a playback with the same SDK number do not overwrite
// each other. The two locks are taken one after the other and never together, here and in
// RemovePair, so they cannot block each other.
void SDKHIKConnect::AddPair(HandleKind kind, int32_t sdk, int32_t local)
{
    {
        std::lock_guard<std::mutex> lock(m_sdkToLocalMutex);
        m_sdkToLocal[{kind, sdk}] = local;
    }
    std::lock_guard<std::mutex> lock(m_localToSdkMutex);
    m_localToSdk[local] = {kind, sdk};
}

// Does nothing for a number without a pair, so a second call for the same number is harmless.
void SDKHIKConnect::RemovePair(int32_t local)
{
    std::pair<int32_t, int32_t> key;
    {
        std::lock_guard<std::mutex> lock(m_localToSdkMutex);
        auto it = m_localToSdk.find(local);
        if (it == m_localToSdk.end())
            return;
        key = it->second;
        m_localToSdk.erase(it);
    }
    std::lock_guard<std::mutex> lock(m_sdkToLocalMutex);
    auto it = m_sdkToLocal.find(key);
    // The SDK may have given its number to a newer stream in the meantime. The entry is erased
    // only if it still points to this local number.
    if (it != m_sdkToLocal.end() && it->second == local)
        m_sdkToLocal.erase(it);
}

// Checks the kind too, so a login handle passed to a playback call is refused instead of reaching
// the SDK as some other stream's number. On false, *sdk is not written.
bool SDKHIKConnect::ToSdk(int32_t local, HandleKind kind, int32_t* sdk)
{
    std::lock_guard<std::mutex> lock(m_localToSdkMutex);
    auto it = m_localToSdk.find(local);
    if (it == m_localToSdk.end() || it->second.first != kind)
        return false;
    *sdk = it->second.second;
    return true;
}

// Gives 0 for an SDK handle without a pair.
int32_t SDKHIKConnect::ToLocal(HandleKind kind, int32_t sdk)
{
    std::lock_guard<std::mutex> lock(m_sdkToLocalMutex);
    auto it = m_sdkToLocal.find({kind, sdk});
    return it == m_sdkToLocal.end() ? 0 : it->second;
}

// Returns a shared pointer, so the entry stays alive for the caller even if Logout removes it from
// m_devices meanwhile.
std::shared_ptr<HikDeviceEntry> SDKHIKConnect::Entry(int32_t loginId)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    auto it = m_devices.find(loginId);
    return it == m_devices.end() ? nullptr : it->second;
}

int32_t SDKHIKConnect::SdkChannel(const HikDeviceEntry* e, int32_t index)
{
    // Without an entry the channel layout is unknown, and plain numbering from 1 is assumed.
    if (!e)
        return index + 1;
    // The client counts channels from 0, analog ones first and IP ones after them. With 4 analog
    // channels from 1 and 8 IP channels from 33, index 2 gives channel 3 and index 5 gives 5 - 4 +
    // 33 = 34.
    if (index < e->analogChannels)
        return index + e->firstAnalogChannel;
    if (index < e->analogChannels + e->ipChannels)
        return index - e->analogChannels + e->firstIpChannel;
    return index + 1;  // beyond the device's channels: the device refuses it
}

int32_t SDKHIKConnect::DeviceClass(int32_t type)
{
    // The ranges do not overlap, so the order of the tests is free. A type in none of them counts
    // as a DVR: 26 and 70 do, while 27 is an NVR and 30 an IPC.
    if (type == 20 || (type >= 27 && type <= 29) || (type >= 2201 && type <= 2206) || (type >= 701 && type <= 704))
        return ZELK_DEV_NVR;
    if (type >= 30 && type <= 69)
        return ZELK_DEV_IPC;
    return ZELK_DEV_DVR;
}

int32_t SDKHIKConnect::LoginErrorCode(uint32_t e)
{
    // A code without a case goes to the client as the SDK's own number, so the client's error can
    // hold either sort.
    switch (e) {
    case 1: return ZELK_LOGIN_WRONG_PASSWORD;
    case 7: return ZELK_LOGIN_HOST_NOT_FOUND;
    case 10: return ZELK_LOGIN_TIMEOUT;
    case 24: return ZELK_LOGIN_BUSY;
    case 47: return ZELK_LOGIN_NO_USER;
    case 153: return ZELK_LOGIN_LOCKED;
    default: return int32_t(e);
    }
}

// ---------------------------------------------------------------- login

int32_t SDKHIKConnect::LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                                   KX_LOGIN_DEVICE_INFO* info, int32_t* error)
{
    // The device entry keeps 31 characters of the address; a longer one could never be matched
    // by the alarm path, so it is refused before the device is asked.
    if (!address || !user || !password || std::strlen(address) > 31) {
        if (error)
            *error = NET_DVR_PARAMETER_ERROR;
        return 0;
    }
    NET_DVR_DEVICEINFO_V30 dev;
    std::memset(&dev, 0, sizeof dev);
    int32_t loginId = NET_DVR_Login_V30(address, uint16_t(port), user, password, &dev);
    // 0 is a valid login id for the SDK, so only a negative one is a failure. The adapter's own
    // handles use 0 for that instead.
    if (loginId < 0) {
        if (error)
            *error = LoginErrorCode(NET_DVR_GetLastError());
        return 0;
    }
    // Shared, because other calls may still be working with the entry when Logout takes it out of
    // m_devices.
    auto entry = std::make_shared<HikDeviceEntry>();
    std::snprintf(entry->address, sizeof entry->address, "%s", address);
    entry->analogChannels = dev.analogChannels;
    entry->ipChannels = dev.ipChannels;
    entry->firstAnalogChannel = dev.firstChannel;
    entry->firstIpChannel = dev.firstIpChannel;
    {
        // Entered before the alarm channel is opened, so that MessageHandler can find the login by
        // its address.
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_devices[loginId] = entry;
    }
    if (info) {
        // 255 counts as no figure here, and the caller's field then keeps what it held. With 4
        // analog and 8 IP channels TotalChannel is 12, and the client's indexes run from 0 to 11.
        if (dev.analogChannels != 255)
            info->TotalChannel = int32_t(dev.analogChannels) + dev.ipChannels;
        if (dev.alarmInCount != 255)
            info->AlarmChannel = dev.alarmInCount;
        if (dev.alarmOutCount != 255)
            info->AlarmOutChannel = dev.alarmOutCount;
        info->AudioChannel = dev.audioChannels;
        info->DevType = DeviceClass(dev.deviceType);
    }
    // An alarm that arrives before AddPair below is dropped, because ToLocal still gives 0 for
    // this login.
    entry->alarmChannel = NET_DVR_SetupAlarmChan(loginId);
    NET_DVR_SetDVRMessageCallBack(&SDKHIKConnect::MessageHandler, this);

    int32_t local = AllocHandle();
    if (!local) {
        // No handle could name this login: close it again rather than leave it open unseen.
        NET_DVR_CloseAlarmChan(entry->alarmChannel);
        NET_DVR_Logout(loginId);
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_devices.erase(loginId);
        return 0;
    }
    entry->localLoginHandle = local;
    AddPair(KindLogin, loginId, local);
    return local;
}

int32_t SDKHIKConnect::Logout(int32_t loginHandle)
{
    int32_t loginId;
    // An unknown handle, or one already logged out, ends here with 0.
    if (!ToSdk(loginHandle, KindLogin, &loginId))
        return 0;
    std::shared_ptr<HikDeviceEntry> entry = Entry(loginId);
    // The alarm channel was opened on this login, so it is closed while the login still exists.
    if (entry)
        NET_DVR_CloseAlarmChan(entry->alarmChannel);
    // The adapter's own state is cleared whatever the SDK answers; ok only decides the result.
    bool ok = NET_DVR_Logout(loginId);
    if (entry) {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_devices.erase(loginId);
    }
    // The SDK ended the login's streams with it; their holders and handles go too.
    std::vector<int32_t> locals;
    {
        // Under the lock the holders are erased and their numbers collected. From then on the data
        // handlers find no holder and drop what still arrives.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        for (auto it = m_live.begin(); it != m_live.end();) {
            if (it->second.loginId == loginId) {
                locals.push_back(it->second.local);
                it = m_live.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_playback.begin(); it != m_playback.end();) {
            if (it->second.loginId == loginId) {
                locals.push_back(it->second.local);
                it = m_playback.erase(it);
            } else {
                ++it;
            }
        }
    }
    { std::lock_guard<std::recursive_mutex> cbLock(m_progressCbMutex); }
    // Taking and dropping m_progressCbMutex just before waits out a progress report under way on
    // the poller. Only then are the numbers freed, so none is given to a new stream while a
    // callback still carries it.
    for (int32_t l : locals) {
        RemovePair(l);
        ReleaseHandle(l);
    }
    RemovePair(loginHandle);
    ReleaseHandle(loginHandle);
    return ok ? 1 : 0;
}

int32_t SDKHIKConnect::SetMessageCallback(int32_t kind, void* callback, void* user)
{
    if (kind == ZELK_MSG_ALARM) {
        {
            // Callback and user change together under the lock, so MessageHandler never pairs one
            // with the other's old value. MessageHandler holds this lock during its call, so the
            // old callback is no longer running once this block is left. For the same reason the
            // alarm callback must not call SetMessageCallback itself.
            std::lock_guard<std::mutex> lock(m_msgMutex);
            m_alarmCb = reinterpret_cast<fMessageCallBack>(callback);
            m_alarmUser = user;
        }
        if (!callback)
            NET_DVR_SetDVRMessageCallBack(nullptr, nullptr);
    } else if (kind == ZELK_MSG_DISCONNECT) {
        std::lock_guard<std::mutex> lock(m_msgMutex);
        m_disconnectCb = callback;
        m_disconnectUser = user;
    }
    // Kinds without a branch are ignored; the answer is 1 in each case.
    return 1;
}

// Called by the SDK for an alarm from a device. Reads the body into a type and flags, finds the
// login by the device's address, translates its id to the client's handle and calls the client.
// The alarm is dropped when no login has this address or the client set no callback.
void SDKHIKConnect::MessageHandler(int32_t command, char* address, char* buffer, uint32_t length, void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    int32_t type = 0;
    uint8_t flags[ZELK_ALARM_FLAG_COUNT] = {};
    // The body is read only if length covers the whole struct, and it is copied out first, since a
    // char buffer promises no alignment.
    if (buffer && command == COMM_ALARM && length >= sizeof(NET_DVR_ALARMINFO)) {
        NET_DVR_ALARMINFO body;
        std::memcpy(&body, buffer, sizeof body);
        // This older form has 16 entries of a wider type. A value that does not fit into a byte
        // becomes 0, so 300 is not cut to 44.
        for (int i = 0; i < 16; ++i)
            flags[i] = body.channel[i] >= 0 && body.channel[i] <= 255 ? uint8_t(body.channel[i]) : 0;
        type = AlarmTypeOf(body.alarmType);
    } else if (buffer && command == COMM_ALARM_V30 && length >= sizeof(NET_DVR_ALARMINFO_V30)) {
        NET_DVR_ALARMINFO_V30 body;
        std::memcpy(&body, buffer, sizeof body);
        std::memcpy(flags, body.channel, sizeof flags);
        type = AlarmTypeOf(body.alarmType);
    }
    if (!address)
        return;
    int32_t loginId = -1;
    {
        std::lock_guard<std::mutex> lock(self->m_deviceMutex);
        // The SDK names the device by its address and not by a login id, so the copy that
        // LoginDevice stored is compared. That is why the client must log in with the address in
        // the form the SDK reports.
        for (auto& d : self->m_devices) {
            if (std::strncmp(d.second->address, address, sizeof d.second->address) == 0 &&
                std::strlen(address) < sizeof d.second->address) {
                loginId = d.first;
                break;
            }
        }
    }
    if (loginId < 0)
        return;
    int32_t local = self->ToLocal(KindLogin, loginId);
    std::lock_guard<std::mutex> lock(self->m_msgMutex);
    if (local && self->m_alarmCb)
        self->m_alarmCb(local, type, flags, ZELK_ALARM_FLAG_COUNT, self->m_alarmUser);
}

// ---------------------------------------------------------------- LAN search and time

void SDKHIKConnect::FoundDevice(const SADP_DEVICE_INFO* d, void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    if (!d)
        return;
    // SADP calls this while SearchDevice sleeps, so the table and its count change under the lock.
    // Devices beyond kSearchMax are dropped.
    std::lock_guard<std::mutex> lock(self->m_searchMutex);
    if (self->m_foundCount >= kSearchMax)
        return;
    KX_SEARCH_DEVICE_INFO& r = self->m_found[self->m_foundCount];
    std::memset(&r, 0, sizeof r);
    // The source field may be full to its last byte, so the whole field is copied and the last
    // byte then set to 0.
    std::memcpy(r.Name, d->description, sizeof d->description);
    r.Name[sizeof d->description - 1] = 0;
    static_assert(offsetof(SADP_DEVICE_INFO, mask) - offsetof(SADP_DEVICE_INFO, ipv4) + sizeof d->mask == 32,
                  "32 bytes from the address field onward");
    // Takes the bytes from the address field to the end of the mask, 32 in all, and ends the text
    // in the last one. The assert above stops the build if the struct's layout no longer fits this
    // copy.
    std::memcpy(r.IpAddr, d->ipv4, 32);
    r.IpAddr[31] = 0;
    std::snprintf(r.UserName, sizeof r.UserName, "%s", "admin");
    // The password offered is the one from the settings, not something the device reported.
    std::snprintf(r.Password, sizeof r.Password, "%s", self->m_settings.defaultPassword.c_str());
    r.Port = int32_t(d->port);
    std::memcpy(r.Mac, d->mac, sizeof d->mac);
    r.Mac[sizeof d->mac - 1] = 0;
    r.DevType = DeviceClass(int32_t(d->deviceType));
    r.Factory = self->m_factory.load();
    // Raised last, when the entry is complete.
    ++self->m_foundCount;
}

// Blocks the caller for waitMs. devices must have room for kSearchMax entries, because no size is
// passed in; count is only written, never read as a limit.
bool SDKHIKConnect::SearchDevice(KX_SEARCH_DEVICE_INFO* devices, int32_t* count, int32_t waitMs)
{
    if (!devices || !count)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_searchMutex);
        // Cleared before the search starts, so devices of an earlier search do not show up again.
        m_foundCount = 0;
        std::memset(m_found, 0, sizeof m_found);
    }
    if (!SADP_Start_V30(&SDKHIKConnect::FoundDevice, 0, this)) {
        *count = 0;
        return false;
    }
    SADP_SetAutoRequestInterval(15);
    // A negative wait counts as 0; cast directly, it would turn into an enormous time.
    CMyThread::Sleep(waitMs > 0 ? (unsigned long)waitMs : 0);
    // If the stop fails, the devices found so far are still handed over, but the result is false.
    bool ok = SADP_Stop();
    if (!ok)
        HikDebug("SADP_Stop---error\n");
    std::lock_guard<std::mutex> lock(m_searchMutex);
    std::memcpy(devices, m_found, sizeof(KX_SEARCH_DEVICE_INFO) * size_t(m_foundCount));
    *count = m_foundCount;
    return ok;
}

bool SDKHIKConnect::SynDeviceTime(int32_t loginHandle)
{
    int32_t loginId;
    if (!ToSdk(loginHandle, KindLogin, &loginId))
        return false;
    // The device gets this computer's present time, converted to the SDK's date and time fields.
    NET_DVR_TIME t = ToSdkTime(int64_t(time(nullptr)));
    return NET_DVR_SetDVRConfig(loginId, NET_DVR_SET_TIMECFG, 0, &t, sizeof t);
}

// ---------------------------------------------------------------- live video and talk

void SDKHIKConnect::LiveDataHandler(int32_t realHandle, uint32_t type, uint8_t* buffer, uint32_t size, void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    LiveHolder h;
    {
        // The holder is copied and the lock dropped before the client is called, so the callback
        // can use calls that take m_streamMutex and other streams are not held up by it.
        std::lock_guard<std::mutex> lock(self->m_streamMutex);
        auto it = self->m_live.find(realHandle);
        // No holder means that the stream was stopped or its login closed; the data is dropped.
        if (it == self->m_live.end())
            return;
        h = it->second;
    }
    // The SDK's stop waits for this handler, so the holder's callback stays valid meanwhile.
    if (h.cb)
        h.cb(h.local, int32_t(type), buffer, int32_t(size), h.user);
}

int32_t SDKHIKConnect::StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, fRealDataCallBack cb,
                                     void* user, int32_t* error)
{
    int32_t loginId;
    if (!ToSdk(loginHandle, KindLogin, &loginId))
        return 0;
    std::shared_ptr<HikDeviceEntry> entry = Entry(loginId);
    NET_DVR_CLIENTINFO ci{};
    ci.channel = SdkChannel(entry.get(), channel);
    // The top bit of linkMode asks for the sub stream. The low bits stay 0, which stands for TCP.
    ci.linkMode = ZelkIsSubStream(stream) ? 0x80000000u : 0u;
    ci.window = 0;
    ci.multicast = nullptr;
    // The handle first: a stream the SDK opened must always have a name to be stopped by.
    int32_t local = AllocHandle();
    if (!local)
        return 0;
    // The map is held across the start, so the stream header the SDK sends at once finds its
    // holder instead of being dropped.
    std::lock_guard<std::mutex> lock(m_streamMutex);
    int32_t h = NET_DVR_RealPlay_V30(loginId, &ci, &SDKHIKConnect::LiveDataHandler, this, true);
    // The handle was reserved before the start, so a refused start has to give it back.
    if (h < 0) {
        ReleaseHandle(local);
        if (error)
            *error = ZELK_ERR_DATA_HANDLER;
        return 0;
    }
    AddPair(KindLive, h, local);
    // SendPtzCtrl steers through the handle kept here. The array has 64 places, so a stream on
    // channel 64 or above plays but cannot be steered. A second stream of a channel takes over its
    // place.
    if (entry && channel >= 0 && channel < 64)
        entry->liveHandles[channel] = h;
    LiveHolder holder;
    holder.cb = cb;
    holder.user = user;
    holder.local = local;
    holder.loginId = loginId;
    holder.channelIndex = channel;
    m_live[h] = holder;
    return local;
}

bool SDKHIKConnect::StopRealPlay(int32_t playHandle)
{
    int32_t h;
    if (!ToSdk(playHandle, KindLive, &h))
        return false;
    // Called without m_streamMutex: the SDK waits for LiveDataHandler, which takes that mutex, so
    // holding it here would block both. If the stop fails, the holder and the handle stay, and the
    // client can try again.
    if (!NET_DVR_StopRealPlay(h))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        auto it = m_live.find(h);
        if (it != m_live.end()) {
            // PTZ goes through a live stream; a stopped one can steer nothing.
            if (auto entry = Entry(it->second.loginId)) {
                int ch = it->second.channelIndex;
                // Cleared only if the place still holds this stream, since a later stream of the
                // same channel may have taken it over.
                if (ch >= 0 && ch < 64 && entry->liveHandles[ch] == h)
                    entry->liveHandles[ch] = -1;
            }
            m_live.erase(it);
        }
    }
    RemovePair(playHandle);
    ReleaseHandle(playHandle);
    return true;
}

int32_t SDKHIKConnect::MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream)
{
    int32_t loginId;
    if (!ToSdk(loginHandle, KindLogin, &loginId))
        return 0;
    // Streams 0 and 1 ask for a key frame of the main stream, other values for one of the sub
    // stream.
    bool ok = stream == 0 || stream == 1 ? NET_DVR_MakeKeyFrame(loginId, channel)
                                         : NET_DVR_MakeKeyFrameSub(loginId, channel);
    return ok ? 1 : 0;
}

int32_t SDKHIKConnect::StartTalk(int32_t loginHandle, fTalkDataCallBack cb, void* user)
{
    int32_t loginId;
    if (!ToSdk(loginHandle, KindLogin, &loginId))
        return 0;
    // The client's talk callback has the SDK's voice callback form and goes to it unchanged.
    static_assert(std::is_same<fVoiceDataCallBack, fTalkDataCallBack>::value, "talk callbacks of one form");
    int32_t h = NET_DVR_StartVoiceCom(loginId, cb, user);
    // Talk handles bypass the handle tables. Adding 1 keeps 0 free for failure: SDK handle 0
    // becomes 1, and SendTalkData and StopTalk take the 1 off again.
    return h < 0 ? 0 : h + 1;
}

int32_t SDKHIKConnect::SendTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size)
{
    // Cast to unsigned, a negative size would become huge: -1 would ask the SDK to read 4294967295
    // bytes.
    if (size < 0)
        return 0;
    return NET_DVR_VoiceComSendData(talkHandle - 1, reinterpret_cast<char*>(buffer), uint32_t(size)) ? 1 : 0;
}

int32_t SDKHIKConnect::StopTalk(int32_t talkHandle)
{
    return NET_DVR_StopVoiceCom(talkHandle - 1) ? 1 : 0;
}

// ---------------------------------------------------------------- PTZ

bool SDKHIKConnect::SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM* param,
                                void* tours)
{
    int32_t loginId;
    if (!param || !ToSdk(loginHandle, KindLogin, &loginId))
        return false;
    std::shared_ptr<HikDeviceEntry> entry = Entry(loginId);
    // liveHandles has 64 places, so the channel is checked before it is used as an index.
    if (!entry || channel < 0 || channel >= 64)
        return false;
    int32_t ptz;
    {
        // StartRealPlay and StopRealPlay change the place under the same lock.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        ptz = entry->liveHandles[channel];
    }
    if (ptz < 0)
        return false;  // PTZ goes through a live stream of the channel

    // Reading the tours is handled before PtzCodeOf, because it fills the caller's list instead of
    // moving the camera.
    if (command == ZELK_PTZ_READ_TOURS) {
        if (!tours)
            return false;
        auto* list = static_cast<KX_PTZ_TOUR_LIST*>(tours);
        bool ok = false;
        int highest = 0;
        // The SDK counts tours from 1 and list->Tour from 0, so tour 5 is stored in Tour[4].
        for (int r = 1; r <= 32; ++r) {
            NET_DVR_CRUISE_RET block;
            std::memset(&block, 0, sizeof block);
            ok = NET_DVR_GetPTZCruise(ptz, SdkChannel(entry.get(), channel), r, &block);
            if (!ok)
                continue;
            int n = 0;
            // The points fill the block from the front, and preset 0 marks the first unused one:
            // presets 3, 7, 0 give n = 2.
            while (n < 32 && block.point[n].preset != 0)
                ++n;
            if (n == 0)
                continue;  // a tour without points keeps its block untouched
            KX_PTZ_TOUR& t = list->Tour[r - 1];
            t.TourNo = uint8_t(r);
            t.TourNoAlt = uint8_t(r);
            t.PointCount = uint8_t(n);
            for (int p = 0; p < n; ++p) {
                t.Point[p].Index = uint8_t(p);
                t.Point[p].Preset = block.point[p].preset;
                t.Point[p].Speed = block.point[p].speed;
                t.Point[p].Dwell = block.point[p].dwell;
            }
            highest = r;
        }
        // The count is the highest tour number with points, not the number of such tours, and it
        // is only ever raised. With tours 1 and 4 filled it becomes at least 4, and Tour[1] and
        // Tour[2] keep what the caller had in them.
        if (highest > list->TourCount)
            list->TourCount = highest;
        return ok;
    }

    int32_t code = PtzCodeOf(command, *param);
    if (code < 0)
        return false;
    // These commands settle start or stop by themselves and overwrite Stop in the caller's struct.
    // For the other commands the caller's own value counts.
    switch (command) {
    case 40:
    case 53: param->Stop = 0; break;
    case 41:
    case 49:
    case 54: param->Stop = 1; break;
    default: break;
    }
    const uint32_t stop = param->Stop ? 1 : 0;
    const uint8_t tour = uint8_t(param->Value1 & 0xFF);
    // The client counts tour points from 0, the SDK from 1.
    const uint8_t point = uint8_t(param->PointIndex + 1);
    if ((code >= 2 && code <= 7) || (code >= 11 && code <= 29)) {
        // Halves the client's speed and keeps it within the 1 to 7 used here: 10 gives 5, 1 gives
        // 0 and is raised to 1, and 20 gives 10 and is cut to 7.
        uint32_t speed = uint32_t(std::clamp(param->Value2 / 2, 1, 7));
        bool ok = NET_DVR_PTZControlWithSpeed(ptz, uint32_t(code), stop, speed);
        if (!ok) {
            char text[64];
            std::snprintf(text, sizeof text, "lError %u\n", NET_DVR_GetLastError());
            HikDebug(text);
        }
        return ok;
    }
    // Commands 48 and 49 both have code 36. Without the stop flag it goes to PTZTrack like 34 and
    // 35; with it, the next test ends the movement by sending a stop for code 21.
    if (code == 34 || code == 35 || (code == 36 && !stop))
        return NET_DVR_PTZTrack(ptz, uint32_t(code));
    if (code == 36)
        return NET_DVR_PTZControl(ptz, 21, 1);
    // For these codes Value2 is the preset's number and not a speed, so it is passed on unscaled.
    if (code == 8 || code == 9 || code == 39)
        return NET_DVR_PTZPreset(ptz, uint32_t(code), uint32_t(param->Value2));
    // One client command needs three SDK calls, for Value2, Value3 and Value4 in turn. A failure
    // ends the row, and what was sent before it is not taken back.
    if (code == 30) {
        if (!NET_DVR_PTZCruise(ptz, 30, tour, point, uint16_t(param->Value2)))
            return false;
        if (!NET_DVR_PTZCruise(ptz, 31, tour, point, uint16_t(param->Value3)))
            return false;
        return NET_DVR_PTZCruise(ptz, 32, tour, point, uint16_t(param->Value4));
    }
    if (code == 33)
        return NET_DVR_PTZCruise(ptz, 33, tour, point, uint16_t(param->Value2));
    // Starting and stopping a tour are two codes of the SDK, 37 and 38, chosen by the stop flag.
    // They concern the whole tour, so point and value are 0.
    if (code == 37)
        return NET_DVR_PTZCruise(ptz, stop ? 38 : 37, tour, 0, 0);
    return false;
}

// ---------------------------------------------------------------- record search

int32_t SDKHIKConnect::QueryRecordFile(const KX_Record_Query_Info* query, fRecordQueryCallBack cb, void* user)
{
    if (!query)
        return -1;
    // There is one search thread, so a second request during a search gets -1. The lock covers the
    // test and the start together, so two callers cannot both find the thread idle.
    std::lock_guard<std::mutex> lock(m_queryMutex);
    if (m_searchThread.isRunning())
        return -1;
    m_searchThread.wait();  // a search that just ended has fully left its thread
    // Copied, so the caller's struct need not outlive this call.
    m_query = *query;
    m_queryCb = cb;
    m_queryUser = user;
    m_searchThread.SetThreadFunc(&SDKHIKConnect::SearchThread, this);
    m_searchThread.start(QThread::InheritPriority);
    return 0;
}

int32_t SDKHIKConnect::SearchThread(void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    KX_Record_Query_Info query;
    {
        // Works on a copy from here on, so the lock is not held during the search and
        // QueryRecordFile can answer at once that one is running.
        std::lock_guard<std::mutex> lock(self->m_queryMutex);
        query = self->m_query;
    }
    self->RunSearch(query);
    return 0;
}

// Runs on the search thread and calls the client once, with the number of records or with -1 when
// the login is unknown or the SDK refuses the search. Without a callback the device is not asked
// at all. The results are freed when this method ends, so the callback must copy what it wants to
// keep.
void SDKHIKConnect::RunSearch(const KX_Record_Query_Info& q)
{
    fRecordQueryCallBack cb;
    void* user;
    {
        std::lock_guard<std::mutex> lock(m_queryMutex);
        cb = m_queryCb;
        user = m_queryUser;
    }
    if (!cb)
        return;
    NET_DVR_TIME start = ToSdkTime(q.StartTime), end = ToSdkTime(q.EndTime);
    uint32_t fileType = SearchFileType(q.RecordType);
    std::vector<KX_Record_File_Info> results(kSearchResultsMax);
    std::memset(results.data(), 0, results.size() * sizeof(KX_Record_File_Info));
    int32_t loginId;
    if (!ToSdk(q.LoginHandle, KindLogin, &loginId)) {
        cb(results.data(), -1, user);
        return;
    }
    std::shared_ptr<HikDeviceEntry> entry = Entry(loginId);
    int32_t find = NET_DVR_FindFile(loginId, SdkChannel(entry.get(), q.Channel), fileType, &start, &end);
    if (find < 0) {
        cb(results.data(), -1, user);
        return;
    }
    int32_t count = 0;
    // A search stops at kSearchResultsMax records; further ones are not reported.
    while (count < kSearchResultsMax) {
        NET_DVR_FINDDATA_V30 data;
        std::memset(&data, 0, sizeof data);
        int32_t answer = NET_DVR_FindNextFile_V30(find, &data);
        // The device is still looking. The same find handle is asked again after a short sleep,
        // and no record is counted.
        if (answer == NET_DVR_ISFINDING) {
            CMyThread::Sleep(5);
            continue;
        }
        // Other answers end the search, be it the end of the list or an error. The records read so
        // far are still delivered.
        if (answer != NET_DVR_FILE_SUCCESS)
            break;
        KX_Record_File_Info& r = results[size_t(count++)];
        r.DeviceId = q.DeviceId;
        r.LocalFlag = 0;
        r.RecordType = ReportedRecordType(data.fileType);
        r.Channel = uint8_t(q.Channel);
        r.StartTime = FromSdkTime(data.start);
        r.EndTime = FromSdkTime(data.stop);
        // The name may fill its field without a terminating zero, so the length is limited to one
        // less than the field and the zero is added by hand.
        size_t n = strnlen(data.fileName, sizeof data.fileName - 1);
        std::memcpy(r.FileName, data.fileName, n);
        r.FileName[n] = 0;
        // In KB, as the other makers give it: bytes above 2 GiB do not fit the record's field.
        r.FileSize = int32_t(data.fileSize / 1024u);
    }
    cb(results.data(), count, user);
    NET_DVR_FindClose_V30(find);
}

// ---------------------------------------------------------------- playback

void SDKHIKConnect::PlayDataHandler(int32_t playHandle, uint32_t type, uint8_t* buffer, uint32_t size, void* user)
{
    auto* self = static_cast<SDKHIKConnect*>(user);
    fRealDataCallBack cb;
    void* cbUser;
    int32_t local;
    {
        // As in LiveDataHandler, the client is called after the lock is dropped. Downloads sit in
        // the same map, but they report progress instead of data and are skipped.
        std::lock_guard<std::mutex> lock(self->m_streamMutex);
        auto it = self->m_playback.find(playHandle);
        if (it == self->m_playback.end() || it->second.download)
            return;
        cb = it->second.dataCb;
        cbUser = it->second.user;
        local = it->second.local;
    }
    if (cb)
        cb(local, int32_t(type), buffer, int32_t(size), cbUser);
}

int32_t SDKHIKConnect::PlaybackByRecordFile(int32_t loginHandle, const KX_Record_File_Info* file,
                                            fRealDataCallBack cb, void* user)
{
    int32_t loginId;
    if (!file || !ToSdk(loginHandle, KindLogin, &loginId))
        return 0;
    // One byte longer than the field, so a name that fills it completely still gets its
    // terminating zero.
    char name[sizeof file->FileName + 1];
    std::memcpy(name, file->FileName, sizeof file->FileName);
    name[sizeof file->FileName] = 0;
    int32_t h = NET_DVR_PlayBackByName(loginId, name, 0);
    if (h < 0)
        return 0;
    int32_t local = AllocHandle();
    // Without a number the client could never stop the playback, so it is ended here.
    if (!local) {
        NET_DVR_StopPlayBack(h);
        return 0;
    }
    AddPair(KindPlayback, h, local);
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        PlaybackHolder& p = m_playback[h];
        p.dataCb = cb;
        p.user = user;
        // Mode 0 makes SeekPlayBack work with posB and span, mode 1 with posA, start and total.
        p.mode = 0;
        p.total = uint32_t(file->FileSize);
        // The file's length in seconds, used for seeking. A file that ends before it starts gets 0
        // instead of a negative length.
        p.span = std::max<int64_t>(0, int64_t(file->EndTime) - int64_t(file->StartTime));
        p.local = local;
        p.loginId = loginId;
    }
    // The holder is stored before the data callback is set and the playback started. The other way
    // round, PlayDataHandler would find no holder for the first data and drop it.
    NET_DVR_SetPlayDataCallBack_V40(h, &SDKHIKConnect::PlayDataHandler, this);
    NET_DVR_PlayBackControl_V40(h, NET_DVR_PLAYSTART, nullptr, 0, nullptr, nullptr);
    return local;
}

int32_t SDKHIKConnect::PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t start, int32_t end,
                                      fRealDataCallBack cb, void* user)
{
    int32_t loginId;
    if (!ToSdk(loginHandle, KindLogin, &loginId))
        return 0;
    std::shared_ptr<HikDeviceEntry> entry = Entry(loginId);
    int32_t sdkChannel = entry ? SdkChannel(entry.get(), channel) : channel;
    NET_DVR_TIME from = ToSdkTime(start), to = ToSdkTime(end);
    int32_t h = NET_DVR_PlayBackByTime(loginId, sdkChannel, &from, &to, 0);
    if (h < 0)
        return 0;
    int32_t local = AllocHandle();
    if (!local) {
        NET_DVR_StopPlayBack(h);
        return 0;
    }
    AddPair(KindPlayback, h, local);
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        PlaybackHolder& p = m_playback[h];
        p.dataCb = cb;
        p.user = user;
        p.mode = 1;
        // The range in seconds, the base for SeekPlayBack: from 1000 to 1200 gives 200.
        p.total = uint32_t(end - start);
        p.start = start;
        p.local = local;
        p.loginId = loginId;
    }
    // Comes after the holder is stored, for the same reason as in PlaybackByRecordFile.
    NET_DVR_SetPlayDataCallBack_V40(h, &SDKHIKConnect::PlayDataHandler, this);
    NET_DVR_PlayBackControl_V40(h, NET_DVR_PLAYSTART, nullptr, 0, nullptr, nullptr);
    return local;
}

bool SDKHIKConnect::PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps)
{
    int32_t h;
    if (!ToSdk(playHandle, KindPlayback, &h))
        return false;
    // The wanted speed is 2^steps times normal (direction 1) or normal / 2^steps (direction 0).
    const int32_t wanted = direction == 1 ? steps : -steps;
    int32_t level;
    {
        // The lock is held only to read the level. It must be free during the SDK calls below,
        // because PlayDataHandler needs it for each piece of data.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        auto it = m_playback.find(h);
        if (it == m_playback.end())
            return false;
        level = it->second.level;
    }
    bool ok = true;
    // The SDK changes speed one step at a time, so the loop walks from the present level to the
    // wanted one. From -1 with direction 1 and steps 2 it sends PLAYFAST three times. If the speed
    // is already right it sends nothing.
    while (level != wanted) {
        bool faster = wanted > level;
        ok = NET_DVR_PlayBackControl(h, faster ? NET_DVR_PLAYFAST : NET_DVR_PLAYSLOW, 0, nullptr);
        if (!ok)
            break;
        level += faster ? 1 : -1;
    }
    std::lock_guard<std::mutex> lock(m_streamMutex);
    // Looked up again, because the playback may have been stopped while the lock was free. After a
    // refused step the level records how far the device got, so the next call starts from there.
    auto it = m_playback.find(h);
    if (it != m_playback.end())
        it->second.level = level;  // where the device's speed is now
    return ok;
}

bool SDKHIKConnect::PausePlayback(int32_t playHandle, bool pause)
{
    int32_t h;
    if (!ToSdk(playHandle, KindPlayback, &h))
        return false;
    // PLAYRESTART goes on from where the playback was paused; it does not begin again.
    return NET_DVR_PlayBackControl_V40(h, pause ? NET_DVR_PLAYPAUSE : NET_DVR_PLAYRESTART, nullptr, 0, nullptr,
                                       nullptr);
}

bool SDKHIKConnect::SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB)
{
    int32_t h;
    if (!ToSdk(playHandle, KindPlayback, &h))
        return false;
    // The SDK seeks by percent. By time, with start 1000 and total 200, posA 1050 gives 100 * 50 /
    // 200 = 25. By file, with span 600, posB 150 gives 25 as well. If the length is 0, percent
    // stays 0, the start.
    int64_t percent = 0;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        auto it = m_playback.find(h);
        if (it != m_playback.end()) {
            const PlaybackHolder& p = it->second;
            // By time: the time's share of the range; by file: the share of the file's length that
            // the seconds from its start make.
            if (p.mode == 1 && p.total > 0)
                percent = 100 * (int64_t(posA) - p.start) / int64_t(p.total);
            else if (p.mode == 0 && p.span > 0)
                percent = 100 * int64_t(uint32_t(posB)) / p.span;
        }
    }
    // A position before the start or past the end goes to the nearer end, so 110 becomes 100. The
    // sums are done in 64 bits, since 100 times a time in seconds does not fit into 32.
    percent = std::clamp<int64_t>(percent, 0, 100);
    return NET_DVR_PlayBackControl(h, NET_DVR_PLAYSETPOS, uint32_t(percent), nullptr);
}

bool SDKHIKConnect::StopPlayback(int32_t playHandle)
{
    int32_t h;
    if (!ToSdk(playHandle, KindPlayback, &h))
        return false;
    // Called without m_streamMutex, which PlayDataHandler takes. If the SDK refuses, holder and
    // handle stay, so the client can call again.
    if (!NET_DVR_StopPlayBack(h))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_playback.erase(h);
    }
    RemovePair(playHandle);
    ReleaseHandle(playHandle);
    return true;
}

// ---------------------------------------------------------------- download

int32_t SDKHIKConnect::DownLoadByRecordFile(int32_t loginHandle, const KX_Record_File_Info* file, const char* path,
                                            fPlayPosCallBack cb, void* user)
{
    int32_t loginId;
    if (!file || !path || !ToSdk(loginHandle, KindLogin, &loginId))
        return 0;
    std::string savePath = path;
    // A path cut to fit would name another file: a path too long is refused.
    if (savePath.size() > 255)
        return 0;
    // The SDK is given the path with backslashes. The holder below keeps it as the client wrote
    // it, for the disk space check.
    std::replace(savePath.begin(), savePath.end(), '/', '\\');
    char name[sizeof file->FileName + 1];
    std::memcpy(name, file->FileName, sizeof file->FileName);
    name[sizeof file->FileName] = 0;
    int32_t h = NET_DVR_GetFileByName(loginId, name, savePath.c_str());
    if (h < 0)
        return 0;
    int32_t local = AllocHandle();
    // Without a number the client could not stop the download, so it is ended here.
    if (!local) {
        NET_DVR_StopGetFile(h);
        return 0;
    }
    AddPair(KindDownload, h, local);
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        PlaybackHolder& p = m_playback[h];
        p.posCb = cb;
        p.user = user;
        p.mode = 1;
        p.total = 100;
        p.local = local;
        p.loginId = loginId;
        // Marks the holder for the poller and makes PlayDataHandler skip it.
        p.download = true;
        p.path = path;
    }
    // The holder is stored by now, so the poller started next finds the download in its first
    // round.
    NET_DVR_PlayBackControl(h, NET_DVR_PLAYSTART, 0, nullptr);
    StartProgressPoller();
    return local;
}

void SDKHIKConnect::StartProgressPoller()
{
    // One poller serves every running download; it ends when none is left.
    std::lock_guard<std::mutex> lock(m_queryMutex);
    if (m_progressThread.isRunning())
        return;
    // Lets a poller that has just ended leave its thread fully before the thread is started again.
    m_progressThread.wait();
    m_progressThread.SetThreadFunc(&SDKHIKConnect::ProgressThread, this);
    m_progressThread.start(QThread::InheritPriority);
}

int32_t SDKHIKConnect::ProgressThread(void* user)
{
    static_cast<SDKHIKConnect*>(user)->RunProgress();
    return 0;
}

// Runs on the progress thread. Each round lists the unfinished downloads, asks the SDK for their
// positions and reports them to the client. A finished download stays in m_playback, without
// further reports, until StopDownLoad or Logout removes it.
void SDKHIKConnect::RunProgress()
{
    int idleRounds = 0;
    for (;;) {
        std::vector<int32_t> handles;
        {
            // The handles are copied so that the SDK and the client's callback are called without
            // m_streamMutex.
            std::lock_guard<std::mutex> lock(m_streamMutex);
            for (auto& p : m_playback)
                if (p.second.download && !p.second.finished)
                    handles.push_back(p.first);
        }
        if (handles.empty()) {
            // A download may start just as the last one ends: linger a moment before leaving.
            if (++idleRounds > 5)
                return;
        } else {
            idleRounds = 0;
        }
        for (int32_t h : handles) {
            int32_t pos = NET_DVR_GetDownloadPos(h);
            // Above 100 the SDK gave the download up (a file it cannot write, a full disk, the
            // network); below 0 it no longer knows the handle. Either ends it short of its size.
            const bool failed = pos < 0 || pos > 100;
            // Held until the report is done, so StopDownLoad and Logout on another thread wait for
            // it. The mutex is recursive, which lets the callback itself stop the download. It is
            // taken before m_streamMutex, here and in StopDownLoad; keep that order.
            std::lock_guard<std::recursive_mutex> cbLock(m_progressCbMutex);
            fPlayPosCallBack cb;
            void* cbUser;
            int32_t local;
            std::string path;
            {
                std::lock_guard<std::mutex> lock(m_streamMutex);
                auto it = m_playback.find(h);
                // The download may have been stopped or logged out after its position was asked,
                // so that position must not be reported any more.
                if (it == m_playback.end() || it->second.finished)
                    continue;
                // Set before the callback runs, so the next round leaves this download out and its
                // end is reported once.
                if (pos == 100 || failed)
                    it->second.finished = true;
                cb = it->second.posCb;
                cbUser = it->second.user;
                local = it->second.local;
                path = it->second.path;
            }
            if (!cb)
                continue;
            // A full disk is guessed from the free space, since the position alone does not tell
            // why the download failed. This report comes in addition to the final one below.
            if (pos > 100 && DiskFullAt(path))
                cb(local, 100, ZELK_POS_DISK_FULL, cbUser);
            // A whole download reaches its size before it ends; a failed one ends where it was.
            if (pos == 100)
                cb(local, 100, 100, cbUser);
            // Position 40 is reported as 40. At 100 the client gets 100 and then
            // ZELK_POS_FINISHED. A failure gives ZELK_POS_FINISHED without a 100 before it, which
            // is how the client can tell the two apart.
            cb(local, 100, pos == 100 || failed ? ZELK_POS_FINISHED : pos, cbUser);
        }
        CMyThread::Sleep(20);
    }
}

// If the space cannot be found out, the disk does not count as full, and the client just sees the
// download end.
bool SDKHIKConnect::DiskFullAt(const std::string& path) const
{
    uint64_t total = 0, freeBytes = 0;
    if (!OsQueryDiskSpace(QString::fromLocal8Bit(path.c_str()), &total, &freeBytes))
        return false;
    // Free bytes are compared in whole KB, the unit of the setting: 1048575 free bytes count as
    // 1023 KB.
    return freeBytes / 1024u < m_settings.diskFullBelowKb;
}

bool SDKHIKConnect::StopDownLoad(int32_t downloadHandle)
{
    int32_t h;
    if (!ToSdk(downloadHandle, KindDownload, &h))
        return false;
    {
        // No report follows a stop, not even from inside it: while the SDK stops, the handle
        // it no longer knows would read as a failed download. A report under way ends first.
        std::lock_guard<std::recursive_mutex> cbLock(m_progressCbMutex);
        std::lock_guard<std::mutex> lock(m_streamMutex);
        auto it = m_playback.find(h);
        if (it != m_playback.end())
            it->second.finished = true;
    }
    // m_progressCbMutex is free again here, so reports of other downloads go on while the SDK
    // stops this one. If the SDK refuses, the handle stays valid for another try, but the download
    // is already marked finished and reports no more.
    if (!NET_DVR_StopGetFile(h))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_playback.erase(h);
    }
    // The pair goes first and the number after it, so the number is not given out again while its
    // old pair still exists.
    RemovePair(downloadHandle);
    ReleaseHandle(downloadHandle);
    return true;
}

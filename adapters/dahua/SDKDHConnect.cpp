/*
 * Joins the adapter interface to the Dhn_ device library. Live views, playbacks and recorded
 * downloads each get a DhStreamEntry in m_streams under the library's handle; OnData finds it,
 * passes the bytes to the client and, when recording, through the entry's parser to a converter.
 * The library's callbacks carry the instance as user data and become method calls. A watchdog
 * thread per recording ends a download whose data has stopped. m_streamMutex guards the map and is
 * held while data is handled; m_callbackMutex guards the alarm and disconnect callbacks,
 * m_searchMutex the table of found devices.
 */
#include "adapters/dahua/SDKDHConnect.h"
#include "adapters/common/DebugOutput.h"

#include "adapters/common/PrivateFrame.h"
#include "adapters/common/TextConvert.h"
#include "adapters/convert/AVIConver.h"
#include "adapters/convert/FileNoConvert.h"
#include "platform/lumbrix/Lumbrix.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>
#include "adapters/common/FieldTime.h"

namespace {

std::mutex g_instanceMutex;
SDKDHConnect *g_instance = nullptr;

int64_t SystemClock()
{
    return int64_t(time(nullptr));
}
// Atomic because watchdog threads read it through Now() while SetClock may be replacing it.
std::atomic<SDKDHConnect::ClockFunc> g_clock{&SystemClock};

void DhDebug(const char *text)
{
    debugout::Text(text);
    std::fflush(stdout);
}

DHN_TIME ToSdkTime(int64_t v)
{
    return ToFieldTime<DHN_TIME>(v);
}

int32_t FromSdkTime(const DHN_TIME &t)
{
    return int32_t(FromFieldTime(t));
}

// Types not listed count as class 1. Classes 4 and 6 matter again in LoginDevice, which then takes
// the number of audio channels from the channel total.
int32_t DeviceClassOfType(uint8_t type)
{
    switch (type) {
    case 3: case 21: case 22: case 23: case 24: case 26: return 6;
    case 20: return 2;
    case 28: return 5;
    case 31: return 4;
    default: return 1;
    }
}

// A code without a counterpart goes to the client unchanged.
int32_t LoginError(int32_t sdk)
{
    switch (sdk) {
    case 1: return ZELK_LOGIN_WRONG_PASSWORD;
    case 2: return ZELK_LOGIN_NO_USER;
    case 3: return ZELK_LOGIN_TIMEOUT;
    case 4: return ZELK_LOGIN_IN_USE;
    case 5: return ZELK_LOGIN_LOCKED;
    case 6: return ZELK_LOGIN_BLACKLIST;
    case 7: return ZELK_LOGIN_BUSY;
    case 8: return ZELK_LOGIN_NETWORK;
    case 9: return ZELK_LOGIN_HOST_NOT_FOUND;
    default: return sdk;
    }
}

// Record type and picture flag of a search result, by the library's file type.
void RecordTypeOf(uint8_t fileType, uint8_t *type, uint8_t *picture)
{
    // File type 4 is the one that sets the picture flag, and its record type is 0. Type 0 becomes
    // 3, and types from 5 up give 0 without the flag.
    static const uint8_t kType[] = {3, 1, 2, 4, 0};
    *type = fileType < 5 ? kType[fileType] : 0;
    *picture = fileType == 4 ? 1 : 0;
}

// Turns a search result back into the library's record. With full false the channel, size and
// times stay zero, and the file is named by its name, drive, cluster and hint alone, which is how
// downloads use it.
void FillSdkFile(const KX_Record_File_Info &in, DHN_RECORD_FILE *out, bool full)
{
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->name, in.FileName, std::min(sizeof out->name, sizeof in.FileName));
    // The copied name may fill the whole field, so the last byte is forced to zero.
    out->name[sizeof out->name - 1] = 0;
    out->driveNo = uint32_t(in.DriveNo);
    out->startCluster = uint32_t(in.StartCluster);
    out->hint = uint32_t(in.Hint);
    if (full) {
        out->channel = in.Channel;
        out->sizeKb = uint32_t(in.FileSize);
        out->start = ToSdkTime(in.StartTime);
        out->end = ToSdkTime(in.EndTime);
    }
}

// ---- library callbacks ----

void OnDisconnectC(int32_t login, char *address, int32_t port, void *user)
{
    static_cast<SDKDHConnect *>(user)->OnDisconnect(login, address, port);
}

bool OnMessageC(int32_t kind, int32_t login, char *body, uint32_t length, char *, int32_t, void *user)
{
    return static_cast<SDKDHConnect *>(user)->OnMessage(kind, login, body, length);
}

void OnDataC(int32_t handle, uint32_t, uint8_t *buffer, uint32_t length, void *user)
{
    static_cast<SDKDHConnect *>(user)->OnData(handle, buffer, length);
}

// The library's own progress is merely logged. What the client hears about a download's position
// is worked out from the bytes in OnData and WriteParsedFrames.
void OnPositionC(int32_t, int32_t total, int32_t done, void *)
{
    debugout::Line("---DHCallbackDownPose lTotalSize %d lDownLoadSize %d-----\n", total, done);
    std::fflush(stdout);
}

void OnFoundC(const DHN_FOUND_DEVICE *device, void *user)
{
    static_cast<SDKDHConnect *>(user)->OnFound(device);
}

int32_t RecordSearchProc(void *user)
{
    static_cast<SDKDHConnect *>(user)->RunRecordSearch();
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- settings

std::string DhSettings::DefaultPath()
{
    // A non-empty environment variable wins. Otherwise the file lies beside the shared object that
    // holds this function: /opt/a/libX.so gives /opt/a/DahuaAdapter.ini. If that cannot be found
    // out, the bare name refers to the current folder.
    if (const char *env = std::getenv("MIREO_DAHUAADAPTER_INI"); env && *env)
        return env;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&DhSettings::DefaultPath), &info) && info.dli_fname) {
        std::string p = info.dli_fname;
        auto slash = p.rfind('/');
        return (slash == std::string::npos ? std::string(".") : p.substr(0, slash)) + "/DahuaAdapter.ini";
    }
    return "DahuaAdapter.ini";
}

// Has no failing outcome: a missing file, an unreadable one or a refused password each leave the
// built-in default in place.
DhSettings DhSettings::Load()
{
    DhSettings s;
    QString path = QString::fromStdString(DefaultPath());
    if (!QFileInfo::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        std::fprintf(stderr, "DahuaAdapter: settings file %s unreadable, defaults used\n",
                     path.toLocal8Bit().constData());
        return s;
    }
    QString pw = ini.value("Search/DefaultPassword", QString::fromStdString(s.defaultPassword)).toString();
    // The maker's factory password is five lowercase letters; anything else is a broken setting.
    if (pw.size() == 5 && std::all_of(pw.begin(), pw.end(), [](QChar c) { return c >= 'a' && c <= 'z'; }))
        s.defaultPassword = pw.toStdString();
    else
        std::fprintf(stderr, "DahuaAdapter: Search/DefaultPassword is not five lowercase letters, default used\n");
    return s;
}

// ---------------------------------------------------------------- stream entries

DhStreamEntry::DhStreamEntry()
{
    parser = STREAM_PARSER_Create(0, 0);
}

// The watchdog thread must have ended before this runs, because it works on the entry;
// StopRecording sees to that for entries that record.
DhStreamEntry::~DhStreamEntry()
{
    delete converter;
    delete watchdog;
    if (parser)
        STREAM_PARSER_Destroy(parser);
}

// ---------------------------------------------------------------- instance

SDKDHConnect::SDKDHConnect() : m_settings(DhSettings::Load())
{
    std::memset(m_found, 0, sizeof m_found);
}

SDKDHConnect::~SDKDHConnect()
{
    // The search thread uses this object and m_query, so it has to end before either goes away.
    m_searchThread.wait();
    std::map<int32_t, DhStreamEntry *> left;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        // The entries are moved out under the lock and stopped without it. StopRecording waits for
        // the watchdog, which may itself be waiting for m_streamMutex; holding the lock here could
        // block both for good.
        left.swap(m_streams);
    }
    for (auto &e : left) {
        StopRecording(e.second);
        delete e.second;
    }
    delete m_query;
}

SDKDHConnect *SDKDHConnect::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new SDKDHConnect;
    return g_instance;
}

// The pointer is cleared under the lock but deleted outside it, as the destructor may wait for
// threads and would keep Instance() blocked meanwhile.
void SDKDHConnect::Destroy()
{
    SDKDHConnect *inst;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        inst = g_instance;
        g_instance = nullptr;
    }
    delete inst;
}

void SDKDHConnect::SetClock(ClockFunc clock)
{
    // A null clock brings the system clock back.
    g_clock = clock ? clock : &SystemClock;
}

int64_t SDKDHConnect::Now()
{
    return g_clock.load()();
}

bool SDKDHConnect::InitSDK()
{
    int32_t r = Dhn_Init(&OnDisconnectC, this);
    if (r > 0) {
        Dhn_SetMessageHandler(&OnMessageC, this);
        int32_t words[11] = {5000, 1000, 1, 0, 3000, 0, 1000, 0, 0, 0, 0};
        Dhn_SetNetworkParams(words, 11);
    }
    return r != 0;
}

// ---------------------------------------------------------------- login

int32_t SDKDHConnect::LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                                  KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t mode)
{
    char addr[64] = {0};
    // In any mode but 0 the address stays empty. 63 characters and the terminator just fill the
    // buffer.
    if (mode == 0 && address) {
        // A longer address cannot be the device's: refused rather than cut to another one.
        if (std::strlen(address) > 63) {
            if (error)
                *error = ZELK_LOGIN_HOST_NOT_FOUND;
            return 0;
        }
        std::strcpy(addr, address);
    }
    DHN_DEVICE_INFO dev;
    std::memset(&dev, 0, sizeof dev);
    int32_t sdkError = 0;
    int32_t handle = Dhn_Login(addr, uint16_t(port), user ? user : "", password ? password : "", &dev, &sdkError);
    // Read by byte offset, so these lines depend on the layout of DHN_DEVICE_INFO. They run before
    // the result is checked, so info is written after a failed login too.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&dev);
    if (info) {
        info->AlarmChannel = b[48];
        info->AlarmOutChannel = b[49];
        info->TotalChannel = b[52];
        info->DevType = DeviceClassOfType(b[51]);
    }
    if (handle == 0) {
        if (error)
            *error = LoginError(sdkError);
        return 0;
    }
    Dhn_StartListen(handle);
    uint8_t cfg[DHN_CFG_DEVICE_SIZE] = {0};
    uint32_t returned = 0;
    // The login stands even when this read fails; AudioChannel and TalkCount then keep what the
    // caller had in them.
    if (Dhn_GetConfig(handle, DHN_CFG_DEVICE, -1, cfg, sizeof cfg, &returned, 500) && info) {
        int32_t cls = info->DevType;
        // Classes 6 and 4 count one audio channel per channel; for the others the device's own
        // byte is used.
        info->AudioChannel = (cls == 6 || cls == 4) ? info->TotalChannel : cfg[182];
        info->TalkCount = cfg[183];
    }
    return handle;
}

int32_t SDKDHConnect::Logout(int32_t login)
{
    // Listening ends first, while the login handle is still valid.
    Dhn_StopListen(login);
    return Dhn_Logout(login) ? 1 : 0;
}

// Other kinds are ignored, yet the result is 1 as well. A client callback must not call this
// method: OnMessage and OnDisconnect hold the same non-recursive mutex while they call it.
int32_t SDKDHConnect::SetMessageCallback(int32_t kind, void *cb, void *user)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (kind == ZELK_MSG_ALARM) {
        m_alarmCb = reinterpret_cast<fMessageCallBack>(cb);
        m_alarmUser = user;
    } else if (kind == ZELK_MSG_DISCONNECT) {
        m_disconnectCb = reinterpret_cast<fDisConnectCallBack>(cb);
        m_disconnectUser = user;
    }
    return 1;
}

bool SDKDHConnect::OnMessage(int32_t kind, int32_t login, char *body, uint32_t length)
{
    debugout::Line("dhalarmcommand %d\n", kind);
    std::fflush(stdout);
    // Answered ahead of the alarm mapping, so it works without an alarm callback too.
    if (kind == DHN_MSG_RESTART) {
        Dhn_DeviceRestartNotice(login);
        return true;
    }
    int32_t type;
    switch (kind) {
    case DHN_MSG_ALARM_INPUT: type = ZELK_ALARM_INPUT; break;
    case DHN_MSG_MOTION: type = ZELK_ALARM_MOTION; break;
    case DHN_MSG_VIDEO_LOSS: type = ZELK_ALARM_VIDEO_LOSS; break;
    case DHN_MSG_TAMPER: type = ZELK_ALARM_COVER; break;
    case DHN_MSG_DISK_FULL: type = ZELK_ALARM_DISK_FULL; break;
    case DHN_MSG_DISK_ERROR: type = ZELK_ALARM_DISK_ERROR; break;
    // Kinds without a counterpart are reported to the library as handled.
    default: return true;
    }
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (!m_alarmCb)
        return true;
    // One byte per channel in 32 zeroed flag bytes: a shorter body leaves the rest clear.
    uint8_t flags[ZELK_ALARM_FLAG_COUNT] = {0};
    uint32_t n = std::min<uint32_t>(length, ZELK_ALARM_FLAG_COUNT);
    if (body)
        std::memcpy(flags, body, n);
    // n tells the client how many flags came from the device: a body of 16 bytes gives 16, one of
    // 40 is cut to 32. The flags live on this stack frame, so the client has to copy what it wants
    // to keep.
    m_alarmCb(login, type, flags, int32_t(n), m_alarmUser);
    return true;
}

void SDKDHConnect::OnDisconnect(int32_t login, char *, int32_t port)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    // The address text cannot travel in the callback's 32-bit word; the client reads the login.
    if (m_disconnectCb)
        m_disconnectCb(login, 0, port, m_disconnectUser);
}

// ---------------------------------------------------------------- LAN search

bool SDKDHConnect::SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs)
{
    DHN_SEARCH_REQUEST req;
    std::memset(&req, 0, sizeof req);
    req.size = sizeof req;
    // The result buffer is an input as well: before the search, the text at byte 276, up to 32
    // characters, gives the local address to search from.
    if (devices) {
        const char *local = reinterpret_cast<const char *>(devices) + 276;
        size_t n = strnlen(local, 32);
        std::memcpy(req.localAddress, local, std::min<size_t>(n, 63));
    }
    req.callback = &OnFoundC;
    req.user = this;
    {
        std::lock_guard<std::mutex> lock(m_searchMutex);
        m_foundCount = 0;
    }
    int32_t h = Dhn_StartSearch(&req);
    if (h > 0) {
        // OnFound fills m_found while this thread sleeps, so the wait is the time devices have to
        // answer. The search mutex must be free during it, or OnFound could not store anything. A
        // negative wait counts as 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, waitMs)));
        Dhn_StopSearch(h);
    }
    std::lock_guard<std::mutex> lock(m_searchMutex);
    if (m_foundCount <= 0 || !devices || !count)
        return false;
    // The caller's array needs room for as many records as were found, at most ZELK_SEARCH_MAX.
    // When nothing was found, *count is not written.
    std::memcpy(devices, m_found, size_t(m_foundCount) * sizeof(KX_SEARCH_DEVICE_INFO));
    *count = m_foundCount;
    return true;
}

void SDKDHConnect::OnFound(const DHN_FOUND_DEVICE *d)
{
    if (!d)
        return;
    std::lock_guard<std::mutex> lock(m_searchMutex);
    size_t len = strnlen(d->address, sizeof d->address);
    if (len > 16 || len < 7 || std::strstr(d->address, "::") || m_foundCount >= ZELK_SEARCH_MAX)
        return;
    KX_SEARCH_DEVICE_INFO &r = m_found[m_foundCount++];
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.Name, 17, "%s", d->address);
    std::snprintf(r.IpAddr, 17, "%s", d->address);
    // User name and password are presets for the client's first login and no part of the device's
    // answer.
    std::snprintf(r.UserName, sizeof r.UserName, "%s", "admin");
    std::snprintf(r.Password, sizeof r.Password, "%s", m_settings.defaultPassword.c_str());
    r.Port = d->port;
    // The precision bounds the read, since the device's field may come without a terminator.
    std::snprintf(r.Mac, sizeof r.Mac, "%.*s", int(strnlen(d->mac, sizeof d->mac)), d->mac);
    std::string type(d->deviceType, strnlen(d->deviceType, sizeof d->deviceType));
    // The order decides when several marks occur: a type text with both "IP" and "NVR" in it gives
    // 2.
    if (type.find("IP") != std::string::npos)
        r.DevType = 2;
    else if (type.find("MIX") != std::string::npos || type.find("HVR") != std::string::npos)
        r.DevType = 5;
    else if (type.find("NVS") != std::string::npos || type.find("NVR") != std::string::npos)
        r.DevType = 4;
    else
        r.DevType = 1;
    r.Factory = m_factory;
}

// ---------------------------------------------------------------- configuration

bool SDKDHConnect::GetDevConfig(int32_t login, int32_t command, int32_t channel, void *buffer, uint8_t raw)
{
    if (!buffer)
        return false;
    uint32_t returned = 0;
    if (command == 1) {
        std::vector<uint8_t> table(DHN_CFG_NAMES_SIZE, 0);
        if (!Dhn_GetConfig(login, DHN_CFG_CHANNEL_NAMES, channel, table.data(), uint32_t(table.size()), &returned,
                           1000))
            return false;
        auto *rec = static_cast<KX_CHANNELNAME_CFG *>(buffer);
        if (raw)
            std::memcpy(rec, table.data(), DHN_CFG_NAME_RECORD);
        for (int i = 0; i < 32; ++i) {
            char name[DHN_CFG_NAME_RECORD] = {0};
            // Each record starts with 4 bytes that are not part of the name. Copying 5 bytes less
            // than the record keeps the read inside it and leaves a terminating zero in name.
            std::memcpy(name, &table[size_t(i) * DHN_CFG_NAME_RECORD + 4], DHN_CFG_NAME_RECORD - 5);
            // The converted name fits the slot: at most 63 device characters of up to 2 bytes.
            name[63] = 0;
            // Room for two bytes per device byte and the end: a name of 10 bytes gets 22.
            std::vector<char> utf8(2 * std::strlen(name) + 2, 0);
            AnsiToUtf8(name, utf8.data());
            rec->Slot[i].Index = i;
            std::memset(rec->Slot[i].Name, 0, sizeof rec->Slot[i].Name);
            std::snprintf(rec->Slot[i].Name, sizeof rec->Slot[i].Name, "%s", utf8.data());
        }
        return true;
    }
    if (command == 2) {
        std::vector<uint8_t> reply(DHN_STATE_TALK_SIZE, 0);
        if (!Dhn_QueryDevState(login, DHN_STATE_TALK_FORMATS, reply.data(), uint32_t(reply.size()), &returned, 1000))
            return false;
        uint8_t *out = static_cast<uint8_t *>(buffer);
        if (raw) {
            std::memcpy(out, reply.data(), 1092);
            return true;
        }
        // The client's record is a count and 68 entries of 16 bytes: 4 + 68 * 16 = 1092. Entry 0
        // starts at byte 4 and entry 1 at byte 20; 12 bytes of each are filled, so the fourth word
        // stays zero.
        std::memset(out, 0, 1092);
        int32_t count;
        std::memcpy(&count, reply.data(), 4);
        // Clamped to the entries both records hold (the reply 64, the client record 68).
        const int32_t replyMax = (DHN_STATE_TALK_SIZE - 4) / DHN_TALK_ENTRY;
        count = std::clamp(count, 0, std::min(replyMax, 68));
        int32_t *words = reinterpret_cast<int32_t *>(out);
        words[0] = count;
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(&words[1 + 4 * i], &reply[4 + size_t(i) * DHN_TALK_ENTRY], 12);
        return true;
    }
    if (command == 41) {
        std::vector<uint8_t> reply(DHN_CFG_NETWORK_SIZE, 0);
        auto *rec = static_cast<KX_NET_CONFIGURE *>(buffer);
        bool ok = Dhn_GetConfig(login, DHN_CFG_NETWORK, 0, reply.data(), uint32_t(reply.size()), &returned, 2000);
        // A reply of another size would put the fields at wrong offsets. The record is zeroed in
        // that case, which also leaves ReadDone at 0.
        if (!ok || returned != DHN_CFG_NETWORK_SIZE) {
            std::memset(rec, 0, sizeof *rec);
            return false;
        }
        uint8_t *r = reinterpret_cast<uint8_t *>(rec);
        // The offsets into the reply are the ones SetDevConfig writes back to, so the two methods
        // have to change together.
        std::memcpy(r + 0, &reply[32], 16);
        std::memcpy(r + 20, &reply[48], 16);
        std::memcpy(r + 40, &reply[64], 16);
        std::memcpy(r + 60, &reply[84], 32);
        uint16_t port, other;
        std::memcpy(&port, &reply[22], 2);
        std::memcpy(&other, &reply[24], 2);
        rec->Port = port;
        rec->Value100 = other;
        rec->ReadDone = 1;
        std::memset(rec->Flags, 0, sizeof rec->Flags);
        return true;
    }
    return false;
}

bool SDKDHConnect::SetDevConfig(int32_t login, int32_t command, int32_t channel, void *buffer, int32_t option)
{
    if (!buffer)
        return false;
    uint32_t returned = 0;
    if (command == 1) {
        std::vector<uint8_t> table(DHN_CFG_NAMES_SIZE, 0);
        if (!Dhn_GetConfig(login, DHN_CFG_CHANNEL_NAMES, channel, table.data(), DHN_CFG_NAME_RECORD, &returned, 1000))
            return false;
        // Read again whole, so that the write below keeps every record the device has.
        if (!Dhn_GetConfig(login, DHN_CFG_CHANNEL_NAMES, channel, table.data(), uint32_t(table.size()), &returned,
                           1000))
            return false;
        const auto *rec = static_cast<const KX_CHANNELNAME_CFG *>(buffer);
        for (int i = 0; i < 32; ++i) {
            // One byte longer than the slot, so that a name filling its slot completely still ends
            // in a zero.
            char name[sizeof rec->Slot[i].Name + 1] = {0};
            std::memcpy(name, rec->Slot[i].Name, sizeof rec->Slot[i].Name);
            std::vector<char> ansi(std::strlen(name) + 2, 0);
            Utf8ToAnsi(name, ansi.data());
            uint8_t *field = &table[size_t(i) * DHN_CFG_NAME_RECORD + 4];
            // The first 4 bytes of the record keep what the device sent. The name's part is
            // cleared first, so a shorter name leaves no rest of the old one, and the copy stops
            // one byte early to keep a terminator.
            std::memset(field, 0, DHN_CFG_NAME_RECORD - 4);
            std::memcpy(field, ansi.data(),
                        std::min({std::strlen(ansi.data()), ansi.size() - 1, size_t(DHN_CFG_NAME_RECORD - 5)}));
        }
        return Dhn_SetConfig(login, DHN_CFG_CHANNEL_NAMES, channel, table.data(), uint32_t(table.size()), 500);
    }
    if (command == 41) {
        // The block is read from the device, changed in place and written back whole; bytes not
        // touched below return as they came.
        std::vector<uint8_t> reply(DHN_CFG_NETWORK_SIZE, 0);
        if (!Dhn_GetConfig(login, DHN_CFG_NETWORK, 0, reply.data(), uint32_t(reply.size()), &returned, 2000) ||
            returned != DHN_CFG_NETWORK_SIZE)
            return false;
        const auto *rec = static_cast<const KX_NET_CONFIGURE *>(buffer);
        uint16_t port = uint16_t(rec->Port);
        // Option 1 with a non-zero port changes the address and the port alone. Any other
        // combination writes all the fields, a port of 0 included.
        if (option == 1 && rec->Port != 0) {
            std::memcpy(&reply[32], rec->IpAddr, 16);
            std::memcpy(&reply[22], &port, 2);
        } else {
            std::memcpy(&reply[32], rec->IpAddr, 16);
            std::memcpy(&reply[48], rec->NetMask, 16);
            std::memcpy(&reply[64], rec->Gateway, 16);
            std::memcpy(&reply[84], rec->Text, 32);
            std::memcpy(&reply[22], &port, 2);
            uint16_t other = uint16_t(rec->Value100);
            std::memcpy(&reply[24], &other, 2);
            // Flag 0 sets byte 82 and flag 1 byte 174 (82 + 92). A flag other than 1 leaves the
            // device's byte as it is.
            for (int i = 0; i < 2; ++i)
                if (rec->Flags[i] == 1)
                    reply[82 + 92 * size_t(i)] = 7;
        }
        return Dhn_SetConfig(login, DHN_CFG_NETWORK, 0, reply.data(), uint32_t(reply.size()), 1000);
    }
    return false;
}

bool SDKDHConnect::IoControl(int32_t login, int32_t type, void *buffer, int32_t size)
{
    // Position in the table is the client's type: 0, 1 and 2 become 1, 2 and 3, while 3 becomes 7.
    static const int32_t kTypes[] = {1, 2, 3, 7};
    if (type < 0 || type > 3)
        return false;
    return Dhn_IoControl(login, kTypes[type], buffer, size);
}

// ---------------------------------------------------------------- streams

DhStreamEntry *SDKDHConnect::NewEntry(int32_t handle, fRealDataCallBack dataCb, fPlayPosCallBack posCb, void *user)
{
    auto *e = new DhStreamEntry;
    e->owner = this;
    e->handle = handle;
    e->dataCb = dataCb;
    e->posCb = posCb;
    e->user = user;
    return e;
}

int32_t SDKDHConnect::StartRealPlay(int32_t login, int32_t channel, int32_t stream, void *reserved,
                                    fRealDataCallBack cb, void *user, int32_t *error)
{
    int32_t handle;
    // For streams 0 to 4 the channel goes on as given and the stream is mapped: channel 3, stream
    // 1 asks for channel 3, type 2. Any other stream value is passed as the type itself with the
    // channel one lower: channel 3, stream 7 asks for channel 2, type 7.
    if (stream >= 0 && stream <= 4) {
        static const int32_t kTypes[] = {0, 2, 3, 4, 5};
        handle = Dhn_StartRealPlay(login, channel, reserved, kTypes[stream]);
    } else {
        handle = Dhn_StartRealPlay(login, channel - 1, reserved, stream);
    }
    if (handle <= 0)
        return handle;
    // The entry goes in first, so the stream's first bytes find it.
    DhStreamEntry *e = NewEntry(handle, cb, nullptr, user);
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streams[handle] = e;
    }
    if (!Dhn_SetRealDataHandler(handle, &OnDataC, this)) {
        // Nothing would take the stream's data: the stream is stopped, not left running.
        Dhn_StopRealPlay(handle);
        {
            std::lock_guard<std::mutex> lock(m_streamMutex);
            // Taken out under the lock before it is deleted; OnData uses entries under the same
            // lock and so cannot hold this one any more.
            m_streams.erase(handle);
        }
        delete e;
        if (error)
            *error = ZELK_ERR_DATA_HANDLER;
        return 0;
    }
    return handle;
}

// The data handler is removed before the stream is stopped. When the library refuses to stop, the
// entry stays in the map under its handle.
bool SDKDHConnect::StopRealPlay(int32_t handle)
{
    Dhn_SetRealDataHandler(handle, nullptr, nullptr);
    bool ok = Dhn_StopRealPlay(handle);
    if (ok) {
        DhStreamEntry *e = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_streamMutex);
            auto it = m_streams.find(handle);
            if (it != m_streams.end()) {
                e = it->second;
                m_streams.erase(it);
            }
        }
        delete e;
    }
    return ok;
}

int32_t SDKDHConnect::MakeKeyFrame(int32_t login, int32_t channel, int32_t stream)
{
    // Streams 0 and 1 ask for type 0, all others for type 1.
    return Dhn_MakeKeyFrame(login, channel, (stream == 0 || stream == 1) ? 0 : 1) ? 1 : 0;
}

// The lock is held through the client's callbacks, so the entry cannot be deleted under them. For
// the same reason a callback must not call StopRealPlay, StopPlayback or another method that takes
// m_streamMutex: the mutex is not recursive.
void SDKDHConnect::OnData(int32_t handle, uint8_t *buffer, uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return;
    DhStreamEntry *e = it->second;
    // The watchdog may end the download meanwhile: its -1 is never overwritten.
    int64_t pos = e->position.load();
    // A failed exchange loads the current value into pos, so a -1 set meanwhile ends the loop. The
    // sum is capped at the total: 1500 of 2048 bytes plus 1000 more gives 2048.
    while (pos != -1 && !e->position.compare_exchange_weak(pos, std::min<int64_t>(pos + int64_t(length), e->total)))
        ;
    // WatchdogProc measures the stall from this time.
    e->lastData = Now();
    if (e->dataCb)
        e->dataCb(handle, 1, buffer, int32_t(length), e->user);
    if (e->recording && e->converter && e->parser &&
        STREAM_PARSER_InputData(e->parser, buffer, int32_t(length)) == 0) {
        // Bytes join the copy after the parser has accepted them and before its frames are
        // fetched, because DropFramed looks for each frame's header in that copy.
        e->unframed.insert(e->unframed.end(), buffer, buffer + length);
        WriteParsedFrames(handle, e);
    }
    // Reports the end after a failed write, or after the watchdog's verdict if data still arrives.
    // It is repeated with each further block until the client stops the download.
    if (e->posCb && e->position == -1)
        e->posCb(handle, e->TotalKb(), ZELK_POS_FINISHED, e->user);
}

// Frames the parser handed back leave the copy of its unframed bytes: the frame's header is
// found there (garbage the parser stepped over may lie before it) and cut with its payload.
void SDKDHConnect::DropFramed(DhStreamEntry *e, const ParserFrameInfo *f)
{
    std::vector<uint8_t> &b = e->unframed;
    // Erasing shifts all offsets, so the remembered scan position is void.
    e->cleanAt = SIZE_MAX;
    // The parser's buffer holds the header directly in front of the payload, so it can be read
    // back from there.
    const uint8_t *header = f->payload - f->headerLength;
    auto at = std::search(b.begin(), b.end(), header, header + f->headerLength);
    if (at == b.end() || size_t(b.end() - at) < size_t(f->frameLength)) {
        b.clear();  // out of step with the parser: nothing to step over from here
        return;
    }
    // With 5 stray bytes before a frame of 100, 105 bytes go, and the copy again begins where the
    // parser's unread data does.
    b.erase(b.begin(), at + f->frameLength);
}

// A video header the parser waits on, whose payload as far as it came holds the start of a
// further frame, claims a size it does not have (a payload never holds a start code): waiting
// for it would keep the rest of the recording out of the file. The parser starts afresh one byte
// after that header; true when it did.
bool SDKDHConnect::SkipImpossibleFrame(DhStreamEntry *e)
{
    std::vector<uint8_t> &b = e->unframed;
    size_t at = 0;
    privframe::Frame h;
    size_t headerSize = 0;
    // A header size of 0 marks a corrupt header; the search goes on one byte behind it.
    for (size_t from = 0;; from = at + 1) {
        at = from + privframe::FindStartCode(b.data() + from, b.size() - from);
        if (at == b.size() || !privframe::Parser::ParseHeader(b.data() + at, b.size() - at, h, headerSize))
            return false;  // no header, or not whole yet
        if (headerSize != 0)
            break;  // the one the parser waits on; it steps over corrupt ones itself
    }
    const size_t payload = at + headerSize;
    const size_t avail = b.size() - payload;
    // Audio is left to the parser, and a payload that has arrived in full needs no skipping.
    if (h.kind == privframe::KIND_AUDIO || avail >= h.length)
        return false;
    // Goes on where the last scan of this same header ended, so a large frame is not searched from
    // its start with each block. It steps 3 bytes back for a start code split between two blocks:
    // 1000 clean bytes resume at 997.
    const size_t from = e->cleanAt == at ? std::min(avail, e->clean > 3 ? e->clean - 3 : 0) : 0;
    if (from + privframe::FindStartCode(b.data() + payload + from, avail - from) == avail) {
        e->cleanAt = at;
        e->clean = avail;
        return false;
    }
    debugout::Line("DahuaAdapter: a frame header claims %u bytes; stepped over\n", unsigned(h.length));
    // Erases up to and including the header's first byte, so the same start code cannot match
    // again: a header at 10 drops 11 bytes.
    b.erase(b.begin(), b.begin() + std::ptrdiff_t(at + 1));
    e->cleanAt = SIZE_MAX;
    STREAM_PARSER_Reset(e->parser);
    // The parser lost its data in the reset and gets the whole remaining copy, so both hold the
    // same bytes again.
    if (STREAM_PARSER_InputData(e->parser, b.data(), int32_t(b.size())) != 0) {
        b.clear();
        return false;
    }
    return true;
}

void SDKDHConnect::WriteParsedFrames(int32_t handle, DhStreamEntry *e)
{
    // Takes out all complete frames, then checks whether the parser is stuck on an impossible
    // header; if so, the fresh start may yield more frames. Each skip removes at least one byte,
    // so the loop ends.
    do {
        while (e->recording) {
            ParserFrameInfo *f = STREAM_PARSER_GetNextFrame(e->parser);
            if (!f)
                break;
            // Comes before the kind is looked at, so frames skipped with continue leave the copy
            // as well.
            DropFramed(e, f);
            uint8_t header[privframe::kKeyHeaderSize];
            int32_t headerLength;
            if (f->frameKind == LUMBRIX_FRAME_VIDEO && f->videoType == LUMBRIX_VIDEO_KEY) {
                privframe::KeyFrameInfo k;
                k.codec = 2;
                k.frameRate = uint8_t(f->frameRate);
                k.width = f->width;
                k.height = f->height;
                k.packedTime = privframe::PackTime(f->year, f->month, f->day, f->hour, f->minute, f->second);
                headerLength = int32_t(privframe::WriteKeyFrameHeader(header, k, uint32_t(f->payloadLength)));
                if (headerLength == 0)
                    continue;  // a size the format cannot carry
            } else if (f->frameKind == LUMBRIX_FRAME_VIDEO && f->videoType == LUMBRIX_VIDEO_OTHER) {
                headerLength = int32_t(privframe::WriteVideoFrameHeader(header, uint32_t(f->payloadLength)));
            } else if (f->frameKind == LUMBRIX_FRAME_AUDIO) {
                headerLength = int32_t(privframe::WriteAudioFrameHeader(
                    header, uint8_t(f->audioEncoding), uint8_t(f->bitsPerSample), uint16_t(f->payloadLength)));
            } else {
                continue;
            }
            // Both forms of the frame are passed: the plain file writes the rebuilt header and the
            // payload, while the AVI converter ignores the header and works from f.
            int32_t r = e->converter->WriteFrame(header, headerLength, f->width, f->height, f->frameRate, f);
            // A file that can no longer be written ends the download short of its size.
            if (r == CONVERT_WRITE_FAILED)
                e->position = -1;
            if (e->posCb) {
                // A full disk is reported but does not end the download; the progress report
                // follows all the same. Once the position is -1, the finishing report is left to
                // OnData.
                if (r == CONVERT_DISK_FULL)
                    e->posCb(handle, e->TotalKb(), ZELK_POS_DISK_FULL, e->user);
                if (e->position != -1)
                    e->posCb(handle, e->TotalKb(), e->PositionKb(), e->user);
            }
        }
    } while (e->recording && SkipImpossibleFrame(e));
}

// ---------------------------------------------------------------- talk, PTZ

int32_t SDKDHConnect::StartTalk(int32_t login, KX_TALK_AUDIO_INFO *audio, fTalkDataCallBack cb, void *user)
{
    // Encoding, bits and rate fill the first 12 bytes; the rest stays zero. Without audio the
    // whole block is zero.
    uint8_t block[76] = {0};
    if (audio) {
        int32_t w[3] = {audio->Encoding, audio->BitsPerSample, audio->SampleRate};
        std::memcpy(block, w, sizeof w);
    }
    Dhn_SetDeviceMode(login, 2, block);
    // This second mode call decides whether talk can start; the result of the first is not looked
    // at.
    if (!Dhn_SetDeviceMode(login, 1, nullptr))
        return 0;
    return Dhn_StartTalk(login, reinterpret_cast<fDhnTalkData>(cb), user);
}

int32_t SDKDHConnect::SendTalkData(int32_t talk, uint8_t *buffer, int32_t size)
{
    return Dhn_SendTalkData(talk, buffer, size);
}

int32_t SDKDHConnect::StopTalk(int32_t talk)
{
    return Dhn_StopTalk(talk) ? 1 : 0;
}

bool SDKDHConnect::SendPtzCtrl(int32_t login, int32_t channel, int32_t command, KX_PTZ_PARAM *param)
{
    // The client's numbers run one ahead of the library's in two ranges: 11 to 15 become 10 to 14,
    // and 37 to 49 become 36 to 48. 0 to 9 and 32 to 35 stay the same, 10 and 36 are sent as -1,
    // and anything else is refused.
    int32_t code;
    if (command >= 0 && command <= 9)
        code = command;
    else if (command == 10 || command == 36)
        code = -1;
    else if (command >= 11 && command <= 15)
        code = command - 1;
    else if (command >= 32 && command <= 35)
        code = command;
    else if (command >= 37 && command <= 49)
        code = command - 1;
    else
        return false;
    KX_PTZ_PARAM zero{};
    const KX_PTZ_PARAM &p = param ? *param : zero;
    int32_t p1 = p.Value1, p2 = p.Value2, p3 = p.Value3;
    bool stop = p.Stop != 0;
    if (code >= 0 && code <= 9) {
        // Halves the client's value and keeps it at 1 or more for inputs from 0 up: 0 gives 1, 7
        // gives 4, 8 gives 5. Codes 32 to 35 below carry the result in both of the first two
        // parameters.
        p2 = p.Value2 / 2 + 1;
    } else if (code >= 32 && code <= 35) {
        p1 = p2 = p.Value2 / 2 + 1;
    } else if (code == 13) {
        // Code 13, the client's command 14, tells start and stop apart by the third parameter, so
        // the stop flag itself is cleared.
        if (p.Stop) {
            p3 = 96;
            stop = false;
        } else {
            p3 = 76;
        }
    }
    bool ok = Dhn_PtzControl(login, channel, code, p1, p2, p3, stop);
    // These codes are sent twice with the same parameters, and the second result is the one
    // returned.
    if (code == 11 || code == 12 || code == 36 || code == 37 || code == 38)
        ok = Dhn_PtzControl(login, channel, code, p1, p2, p3, stop);
    return ok;
}

// ---------------------------------------------------------------- record search

int32_t SDKDHConnect::QueryRecordFile(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user)
{
    if (!query)
        return -1;
    // One search runs at a time; a second request is refused while the first is busy.
    if (m_searchThread.isRunning())
        return -1;
    // Joins the finished thread before the query it worked on is deleted.
    m_searchThread.wait();
    delete m_query;
    // A copy, because the thread reads it after this call has returned to the caller. The 0 below
    // means that the search was started; its outcome comes through the callback.
    m_query = new KX_Record_Query_Info(*query);
    m_queryCb = cb;
    m_queryUser = user;
    m_searchThread.SetThreadFunc(&RecordSearchProc, this);
    m_searchThread.start(QThread::InheritPriority);
    return 0;
}

void SDKDHConnect::RunRecordSearch()
{
    if (!m_queryCb || !m_query)
        return;
    const KX_Record_Query_Info q = *m_query;
    // A maximum of 0 or less finds nothing to hold; a huge one is capped.
    const int32_t kMaxResults = 10000;
    if (q.MaxCount <= 0) {
        m_queryCb(nullptr, -1, m_queryUser);
        return;
    }
    // The library's answer is limited to this many records: a request for 20000 allocates 10000.
    int32_t n = std::min(q.MaxCount, kMaxResults);
    std::vector<DHN_RECORD_FILE> files(static_cast<size_t>(n));
    std::vector<KX_Record_File_Info> results(static_cast<size_t>(n));
    std::memset(files.data(), 0, files.size() * sizeof(DHN_RECORD_FILE));
    std::memset(results.data(), 0, results.size() * sizeof(KX_Record_File_Info));
    DHN_TIME start = ToSdkTime(q.StartTime), end = ToSdkTime(q.EndTime);
    int32_t found = 0;
    bool ok = Dhn_QueryRecordFiles(q.LoginHandle, q.Channel, q.RecordType, &start, &end, nullptr, files.data(),
                                   int32_t(files.size() * sizeof(DHN_RECORD_FILE)), &found, 4000);
    // A failed query and one that finds nothing look the same to the client: no records and a
    // count of -1.
    if (!ok || found < 1) {
        m_queryCb(nullptr, -1, m_queryUser);
        return;
    }
    // The reported number is not allowed past the records allocated above.
    found = std::min(found, n);
    for (int32_t i = 0; i < found; ++i) {
        const DHN_RECORD_FILE &f = files[size_t(i)];
        KX_Record_File_Info &r = results[size_t(i)];
        r.DeviceId = q.DeviceId;
        RecordTypeOf(f.fileType, &r.RecordType, &r.PictureFlag);
        r.Channel = f.channel;
        r.StartTime = FromSdkTime(f.start);
        r.EndTime = FromSdkTime(f.end);
        std::memcpy(r.FileName, f.name, sizeof f.name);
        r.FileSize = int32_t(f.sizeKb);
        r.DriveNo = int32_t(f.driveNo);
        r.StartCluster = int32_t(f.startCluster);
        r.Hint = int32_t(f.hint);
    }
    // Runs on the search thread, and the records are freed when this method returns, so the client
    // has to copy what it keeps.
    m_queryCb(results.data(), found, m_queryUser);
}

// ---------------------------------------------------------------- playback and download

int32_t SDKDHConnect::PlaybackByRecordFile(int32_t login, KX_Record_File_Info *file, fPlayPosCallBack posCb,
                                           fRealDataCallBack dataCb, void *user)
{
    if (!file)
        return 0;
    DHN_RECORD_FILE f;
    FillSdkFile(*file, &f, true);
    // Held across the start: data that arrives at once waits in OnData until the entry is in the
    // map.
    std::lock_guard<std::mutex> lock(m_streamMutex);
    int32_t h = Dhn_PlayBackByRecordFile(login, &f, nullptr, &OnPositionC, this, &OnDataC, this);
    if (h != 0) {
        m_streams[h] = NewEntry(h, dataCb, posCb, user);
    }
    return h;
}

int32_t SDKDHConnect::PlaybackByTime(int32_t login, int32_t channel, int32_t start, int32_t end,
                                     fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user)
{
    DHN_TIME s = ToSdkTime(start), e = ToSdkTime(end);
    std::lock_guard<std::mutex> lock(m_streamMutex);
    int32_t h = Dhn_PlayBackByTime(login, channel, &s, &e, nullptr, &OnPositionC, this, &OnDataC, this);
    if (h != 0) {
        DhStreamEntry *entry = NewEntry(h, dataCb, posCb, user);
        // SeekPlayBack needs this to turn a time of day into an offset from the start of the
        // range.
        entry->rangeStart = start;
        m_streams[h] = entry;
    }
    return h;
}

bool SDKDHConnect::PausePlayback(int32_t handle, uint8_t pause)
{
    return Dhn_PausePlayback(handle, pause != 0);
}

bool SDKDHConnect::SeekPlayBack(int32_t handle, int32_t posA, int32_t posB)
{
    // The SDK seeks by a time offset from where the playback starts. A file position comes as
    // seconds from the file's start; a time range's position as the time to move to.
    if (posA == -1 && posB >= 0)
        return Dhn_SeekPlayback(handle, uint32_t(posB), 0xFFFFFFFFu);
    if (posB == -1 && posA != -1) {
        int64_t start = 0;
        {
            std::lock_guard<std::mutex> lock(m_streamMutex);
            auto it = m_streams.find(handle);
            if (it != m_streams.end())
                start = it->second->rangeStart;
        }
        if (start > 0)
            return Dhn_SeekPlayback(handle, uint32_t(std::max<int64_t>(0, int64_t(posA) - start)), 0xFFFFFFFFu);
    }
    return Dhn_SeekPlayback(handle, uint32_t(posA), uint32_t(posB));
}

bool SDKDHConnect::StopPlayback(int32_t handle)
{
    if (handle == 0)
        return false;
    // The library is stopped first. Unlike in StopRealPlay, the entry is removed whatever the
    // result.
    bool ok = Dhn_StopPlayback(handle);
    DhStreamEntry *e = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        auto it = m_streams.find(handle);
        if (it != m_streams.end()) {
            e = it->second;
            m_streams.erase(it);
        }
    }
    if (e) {
        // Called without the lock, because it waits for the watchdog and that thread may need
        // m_streamMutex to finish.
        StopRecording(e);
        delete e;
    }
    return ok;
}

int32_t SDKDHConnect::DownLoadByRecordFile(int32_t login, KX_Record_File_Info *file, const char *path,
                                           fPlayPosCallBack posCb, void *user)
{
    if (!file || !path)
        return 0;
    DHN_RECORD_FILE f;
    FillSdkFile(*file, &f, false);
    // Pictures are written to the path by the library itself; they get no entry, converter or
    // watchdog.
    if (file->PictureFlag)
        return Dhn_DownloadFileToFile(login, &f, path, reinterpret_cast<fDhnPosition>(posCb), user);
    // The file is opened first: one that cannot be written fails the download before it starts.
    DhStreamEntry *e = NewEntry(0, nullptr, posCb, user);
    // The record's size is in kilobytes while the position counts bytes: 100 becomes 102400.
    e->total = RecordFileSize(*file) * 1024;
    StartRecording(e, path);
    if (!e->recording) {
        delete e;
        return 0;
    }
    // Held across the start, so the first bytes find the entry in the map.
    std::unique_lock<std::mutex> lock(m_streamMutex);
    int32_t h = Dhn_PlayBackForDownload(login, &f, nullptr, &OnPositionC, this, &OnDataC, this);
    if (h == 0) {
        // Released first, for StopRecording waits for a watchdog that may be after this very lock.
        lock.unlock();
        StopRecording(e);
        delete e;
        return 0;
    }
    e->handle = h;
    debugout::Line("Create handle OK-----------%p--%d\n", static_cast<void *>(e), h);
    std::fflush(stdout);
    m_streams[h] = e;
    return h;
}

void SDKDHConnect::StartRecording(DhStreamEntry *e, const char *path)
{
    // The match is case-sensitive and looks anywhere in the path, so clip.AVI is written as a
    // plain file.
    if (std::strstr(path, ".avi"))
        e->converter = new CAVIConver;
    else
        e->converter = new CFileNoConvert;
    // No parser is asked for, as the entry's own parser cuts the frames. After a failure recording
    // stays false, which is how DownLoadByRecordFile notices it.
    if (e->converter->Open(path, false) != 0) {
        delete e->converter;
        e->converter = nullptr;
        return;
    }
    e->unframed.clear();
    e->cleanAt = SIZE_MAX;
    e->recording = true;
    // Starts the stall time now; without it the watchdog would measure from whatever value was
    // there before.
    e->lastData = Now();
    if (!e->watchdog)
        e->watchdog = new CMyThread;
    if (!e->watchdog->isRunning()) {
        // Set before the thread starts, which would otherwise find it 0 and leave at once.
        e->watchRunning = 1;
        e->watchdog->SetThreadFunc(&SDKDHConnect::WatchdogProc, e);
        e->watchdog->start(QThread::InheritPriority);
    }
}

// The order matters: the flag ends the watchdog's loop, the wait makes sure the thread is gone,
// then the converter completes its file. Callers must not hold m_streamMutex, and the entry should
// be out of the map, so that OnData no longer writes to the converter.
void SDKDHConnect::StopRecording(DhStreamEntry *e)
{
    e->watchRunning = 0;
    if (e->watchdog)
        e->watchdog->wait();
    if (e->converter)
        e->converter->Close();
    e->recording = false;
}

int32_t SDKDHConnect::WatchdogProc(void *user)
{
    auto *e = static_cast<DhStreamEntry *>(user);
    while (e->watchRunning) {
        // One second in steps of 50 ms, so StopRecording does not have to wait out the full
        // second.
        for (int i = 0; i < 20 && e->watchRunning; ++i)
            CMyThread::Sleep(50);
        if (!e->watchRunning)
            break;
        int64_t now = Now();
        // The first pass merely sets the starting point for the check interval.
        if (e->lastCheck == 0)
            e->lastCheck = now;
        if (now - e->lastCheck > kCheckSeconds) {
            // Both limits must be exceeded, not just reached. A position that is already -1 has
            // ended and is not reported a second time from here.
            if (now - e->lastData > kStallSeconds && e->position != -1) {
                // Final: OnData's exchange loop leaves a -1 alone, so data that comes late cannot
                // revive the download.
                e->position = -1;
                // No data may come again to carry the report, so the watchdog gives it.
                std::lock_guard<std::mutex> lock(e->owner->m_streamMutex);
                if (e->posCb)
                    e->posCb(e->handle, e->TotalKb(), ZELK_POS_FINISHED, e->user);
            }
            e->lastCheck = now;
        }
    }
    return 0;
}

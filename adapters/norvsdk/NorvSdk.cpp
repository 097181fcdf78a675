// NorvSDK instance, initialisation, device login over every route, P2P device states,
// the maker's cloud account and the P2P log writer.
#include "NorvSdk.h"
#include "adapters/common/DebugOutput.h"

#include "adapters/common/TextConvert.h"
#include "platform/bextral/Bextral.h"
#include "platform/dorvane/Dorvane.h"
#include "platform/quarvel/Quarvel.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QSettings>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// Guards only the pointer below, not the object it points to: a caller that keeps the result of
// Instance() must not use it after Destroy().
std::mutex g_instanceMutex;
// Null until the first Instance() and again after Destroy(), so a later Instance() builds a fresh
// object with freshly read settings.
CNorvSdk *g_instance = nullptr;

// Reads the 32-bit word at a byte offset of the device info. The copy avoids alignment and
// aliasing trouble; the offset is not checked, so it must leave four bytes inside the structure.
int32_t Word(const QUARVEL_DEVICE_INFO &info, size_t offset)
{
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char *>(&info) + offset, sizeof v);
    return v;
}

// Zero or a negative time returns at once, so a configured pause of 0 switches the pause off.
void SleepMs(int ms)
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

void NorvDebug(const char *format, ...)
{
    // Tested before any formatting, so a disabled log costs only this call.
    if (!debugout::On())
        return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
}

bool NorvCopyText(char *dst, size_t size, const char *src)
{
    // A null text is stored as an empty one.
    if (!src) src = "";
    size_t n = strnlen(src, size);
    // The terminator needs a byte of its own: with a size of 64, 63 characters fit and 64 are
    // refused. A size of 0 is refused too.
    if (n >= size) return false;
    // The whole field is cleared, so no tail of a longer earlier text stays behind the new one.
    std::memset(dst, 0, size);
    std::memcpy(dst, src, n);
    return true;
}

// ---------------------------------------------------------------- settings

std::string NorvSettings::DefaultPath()
{
    // A variable that is set but empty counts as not set.
    if (const char *env = std::getenv("MIREO_NORVSDK_INI"); env && *env) return env;
    Dl_info info{};
    // Asks the loader which module holds this very function, so the settings file is looked for
    // beside the library and not beside the program that loaded it.
    if (dladdr(reinterpret_cast<void *>(&NorvSettings::DefaultPath), &info) && info.dli_fname) {
        std::string p = info.dli_fname;
        auto slash = p.rfind('/');
        return (slash == std::string::npos ? std::string(".") : p.substr(0, slash)) + "/NorvSDK.ini";
    }
    return "NorvSDK.ini";
}

NorvSettings NorvSettings::Load()
{
    NorvSettings s;
    QString path = QString::fromStdString(DefaultPath());
    if (!QFileInfo::exists(path)) return s;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        NorvDebug("NorvSDK: settings file %s unreadable, defaults used\n", path.toLocal8Bit().constData());
        return s;
    }
    // The present value serves as the fallback, so a key absent from the file leaves the built-in
    // default in place.
    auto text = [&](const char *key, std::string &v) { v = ini.value(key, QString::fromStdString(v)).toString().toStdString(); };
    auto number = [&](const char *key, int &v) {
        bool ok = false;
        int n = ini.value(key, v).toInt(&ok);
        // Text that is no number and negative numbers keep the default; 0 is accepted and turns
        // the pause or the wait off.
        if (ok && n >= 0) v = n;
    };
    text("Quarvel/ClientId", s.clientId);
    text("Quarvel/ClientDate", s.clientDate);
    text("Quarvel/ClientKey", s.clientKey);
    text("Cloud/ApiHost", s.cloudHost);
    text("Cloud/ServiceName", s.cloudService);
    text("Cloud/AppKey", s.cloudAppKey);
    text("Cloud/AppId", s.cloudAppId);
    number("P2P/ConnectPauseMs", s.p2pConnectPauseMs);
    number("P2P/StateWaitMs", s.p2pStateWaitMs);
    bool ok = false;
    qlonglong cap = ini.value("Log/FlowMaxBytes", qlonglong(s.flowMaxBytes)).toLongLong(&ok);
    // Zero is not taken here: with a limit of 0, WriteFlow would rotate the log before every
    // entry.
    if (ok && cap > 0) s.flowMaxBytes = cap;
    return s;
}

// ---------------------------------------------------------------- instance

CNorvSdk::CNorvSdk() : m_settings(NorvSettings::Load()) {}

// Both threads work on this object's members, so they must have ended before the members are
// destroyed.
CNorvSdk::~CNorvSdk()
{
    StopLogWriter();
    m_searchThread.wait();
}

CNorvSdk *CNorvSdk::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance = new CNorvSdk;
    return g_instance;
}

// The pointer is detached under the lock but the object is deleted outside it, because the
// destructor waits for threads and would otherwise hold up Instance(). With no instance, deleting
// null does nothing.
void CNorvSdk::Destroy()
{
    CNorvSdk *inst;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        inst = g_instance;
        g_instance = nullptr;
    }
    delete inst;
}

// Registers the relays with this object as their user value, which is how the static functions
// find their way back to it. The result depends on Quarvel_Init alone; the remaining steps run
// whatever it returned.
bool CNorvSdk::InitSDK(int32_t factory)
{
    int ready = Quarvel_Init(&CNorvSdk::DisconnectRelay, this);
    Quarvel_SetMessageCallBack(&CNorvSdk::EventRelay, this);
    Quarvel_SetConnectTime(5000, 1);
    Quarvel_SetClientInfo(m_settings.clientId.c_str(), m_settings.clientDate.c_str(), m_settings.clientKey.c_str(), 101, 2);
    NET_SDK_InitAli();
    m_factory = factory;
    return ready > 0;
}

// Takes the callback and its user value as one pair under the lock, then calls without the lock. A
// client may therefore call SetMessageCallback from inside its callback without a deadlock, but a
// callback just replaced can still be called once more.
void CNorvSdk::DisconnectRelay(int32_t loginHandle, int32_t value1, int32_t value2, void *user)
{
    auto *self = static_cast<CNorvSdk *>(user);
    fDisConnectCallBack cb;
    void *cbUser;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        cb = self->m_disconnectCb;
        cbUser = self->m_disconnectUser;
    }
    if (cb) cb(loginHandle, value1, value2, cbUser);
}

// The kind decides which function type the untyped pointer is cast back to, so the caller must
// pass a function of exactly that type. Other kinds are ignored and also give 0; a null pointer
// switches the callback off.
int32_t CNorvSdk::SetMessageCallback(int32_t kind, void *callback, void *user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (kind == ZELK_MSG_ALARM) {
        m_alarmCb = reinterpret_cast<fMessageCallBack>(callback);
        m_alarmUser = user;
    } else if (kind == ZELK_MSG_DISCONNECT) {
        m_disconnectCb = reinterpret_cast<fDisConnectCallBack>(callback);
        m_disconnectUser = user;
    }
    return 0;
}

bool CNorvSdk::InitP2PServerAddress(const char *address, int32_t port, const char *user, const char *password,
                                    int32_t kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (kind == ZELK_P2P_SERVER_2) {
        // Without an address there is nothing to set: the stored values stay as they are.
        if (!address || !*address) return true;
        // Over-long texts are refused rather than cut.
        if (strnlen(address, 256) >= 256 || (password && strnlen(password, 256) >= 256)) return false;
        NorvCopyText(m_srv2Address, sizeof m_srv2Address, address);
        NorvCopyText(m_srv2Password, sizeof m_srv2Password, password);
        m_srv2Port = port;
        return true;
    }
    if (kind == ZELK_P2P_SERVER_3) {
        // All three texts are first copied into local buffers, so a single over-long one leaves
        // the stored domain, user and password untouched instead of half replaced.
        char domain[256], u[64], p[64];
        if (NorvCopyText(domain, sizeof domain, address) && NorvCopyText(u, sizeof u, user) &&
            NorvCopyText(p, sizeof p, password)) {
            std::memcpy(m_p2pDomain, domain, sizeof domain);
            std::memcpy(m_p2pUser, u, sizeof u);
            std::memcpy(m_p2pPassword, p, sizeof p);
            m_p2pPort = 8888;
        } else {
            NorvDebug("NorvSDK: P2P server settings too long, not taken\n");
        }
        return false;
    }
    return true;
}

int32_t CNorvSdk::AddPreLink(const char *deviceId)
{
    return Quarvel_AddPreLink(deviceId);
}

// The callback is stored before the relay is registered, so the first state change already finds
// it. A null callback also takes the relay out of Quarvel.
int32_t CNorvSdk::SetDevStatusChangeCallback(fDevStatusCallBack cb, void *user)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statusCb = cb;
        m_statusUser = user;
    }
    Quarvel_SetDevStatusCallBack(cb ? &CNorvSdk::StatusRelay : nullptr, this);
    return 0;
}

// Works like DisconnectRelay: copy the pair under the lock, call outside it. The client gets
// Quarvel's own entry through a cast, not a copy.
void CNorvSdk::StatusRelay(void *stateEntry, int32_t state, void *user)
{
    auto *self = static_cast<CNorvSdk *>(user);
    fDevStatusCallBack cb;
    void *cbUser;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        cb = self->m_statusCb;
        cbUser = self->m_statusUser;
    }
    // Quarvel's state entry has the layout of the interface's device state record.
    static_assert(sizeof(QUARVEL_DEVICE_STATE) == sizeof(KX_DEVICE_STATE), "device state layouts");
    if (cb) cb(static_cast<KX_DEVICE_STATE *>(stateEntry), state, cbUser);
}

// ---------------------------------------------------------------- P2P records

bool CNorvSdk::FindP2PByLogin(int32_t loginHandle, NorvP2PRecord *out)
{
    // Records of logged-out devices hold a handle of 0, so a search for 0 would find one of them.
    if (loginHandle == 0) return false;
    std::lock_guard<std::mutex> lock(m_p2pMutex);
    for (auto &kv : m_p2p) {
        if (kv.second.loginHandle == loginHandle) {
            if (out) *out = kv.second;
            return true;
        }
    }
    return false;
}

void CNorvSdk::StoreP2P(const NorvP2PRecord &rec)
{
    std::lock_guard<std::mutex> lock(m_p2pMutex);
    // The device id is the key, so a device has one record and a later store replaces it. The
    // length is bounded because the id field need not be trusted to hold a terminator.
    m_p2p[std::string(rec.deviceId, strnlen(rec.deviceId, sizeof rec.deviceId))] = rec;
}

// Makes sure m_portServer holds a port server. GetDevState passes true and needs a connected one
// within the configured wait; GetLocalPort passes false and goes on as soon as the server is
// created.
bool CNorvSdk::EnsurePortServer(bool waitConnected)
{
    // Logins and state queries may meet here from different client threads.
    std::lock_guard<std::mutex> portLock(m_portMutex);
    // A connected server is reused, which spares later calls the lookup and the set-up.
    if (m_portServer != 0 && Bextral_CheckSrvConnState(m_portServer) == BEXTRAL_SRV_CONNECTED) return true;
    char domain[256];
    int32_t port;
    char user[64], password[64];
    {
        // The settings are copied out so that m_mutex is free during the slow network calls below;
        // the callback relays need the same mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::memcpy(domain, m_p2pDomain, sizeof domain);
        std::memcpy(user, m_p2pUser, sizeof user);
        std::memcpy(password, m_p2pPassword, sizeof password);
        port = m_p2pPort;
    }
    if (!waitConnected) {
        char ip[32] = {};
        Dorvane_F_GetBestNetIpFromDomain(domain, ip, sizeof ip);
        NorvDebug("IP__ 11111 %s\n", ip);
    }
    char best[64] = {};
    int bestPort = 0;
    int err = Bextral_GetBestSrv(domain, port, best, sizeof best, &bestPort);
    NorvDebug("IP__ %s:%d GetError=%d\n", best, bestPort, err);
    // A failed lookup ends only the waiting call; the other one goes on and lets the creation
    // below decide.
    if (err != 0 && waitConnected) {
        NorvDebug("GetBestSrv error\n");
        return false;
    }
    int32_t server = Bextral_CreateDevNetPortServer(best, bestPort, user, password, 1);
    if (server == 0) {
        NorvDebug("m_hsHandle error\n");
        return false;
    }
    // Stored before the wait, so after a timeout the next call can still find this server
    // connected and use it.
    m_portServer = server;
    if (waitConnected) {
        // Polled every 200 ms, but never longer than the configured wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.p2pStateWaitMs);
        // The state is tested before the deadline, so even a wait of 0 ms accepts a server that is
        // connected at once.
        while (Bextral_CheckSrvConnState(m_portServer) != BEXTRAL_SRV_CONNECTED) {
            if (std::chrono::steady_clock::now() >= deadline) {
                NorvDebug("port server not connected in time\n");
                return false;
            }
            SleepMs(200);
        }
    }
    return true;
}

// Gives 0 when a new local port has been entered in rec, 1 when there is no port server, the login
// handle when rec already belongs to a login, and otherwise Bextral's error code. Only the
// caller's copy of the record changes; the map sees it after StoreP2P.
int32_t CNorvSdk::GetLocalPort(const char *deviceId, NorvP2PRecord &rec)
{
    if (!EnsurePortServer(false)) return 1;
    int32_t result;
    // Both conditions count: a failed login leaves state -1 and a logout leaves handle 0, and
    // either one leads to a new port.
    if ((rec.state == 0 || rec.state == 1 || rec.state == 2) && rec.loginHandle != 0) {
        result = rec.loginHandle;
    } else {
        int localPort = 0;
        int r = Bextral_AddPortByChNo(m_portServer, deviceId, 1, &localPort, 10000);
        if (r != 0) {
            NorvDebug("nReturn error %d\n", r);
            result = r;
        } else {
            rec.localPort = localPort;
            rec.state = 0;
            NorvCopyText(rec.deviceId, sizeof rec.deviceId, deviceId);
            result = 0;
        }
    }
    NorvDebug("the port is :%d\n", rec.localPort);
    return result;
}

// ---------------------------------------------------------------- login

int32_t CNorvSdk::LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                              KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t loginKind)
{
    if (!address || !user || !password || !info) return 0;
    // The low four bits choose the route and the next four give the starting flags. For example
    // 0x23 is route 3 with flags 2, which become 3 once bit 0 is added below. Routes 1 and 5 to 8
    // replace these flags with their own value.
    const int32_t kind = loginKind & 15;
    const int32_t extra = (loginKind >> 4) & 15;
    int flags = extra;
    int wait = 0;
    int p2p = 0;
    std::string connectAddress = address;
    int32_t connectPort = port;
    // Only these routes keep a record in the P2P map.
    const bool withRecord = kind == 3 || kind == 5 || kind == 6;
    NorvP2PRecord rec{};
    if (withRecord) {
        // The record's id field is 64 bytes: a longer device id is refused, not cut.
        if (strnlen(address, sizeof rec.deviceId) >= sizeof rec.deviceId) return 0;
        NorvCopyText(rec.deviceId, sizeof rec.deviceId, address);
        rec.state = -24;
        rec.kind = kind;
        std::lock_guard<std::mutex> lock(m_p2pMutex);
        // A known device continues with its stored port, state and handle; only the route is
        // renewed. From here on rec is a private copy, so the map lock is not held during the
        // login.
        auto it = m_p2p.find(address);
        if (it != m_p2p.end()) {
            rec = it->second;
            rec.kind = kind;
        }
    }

    if (kind == 1) {
        wait = 20000;
        flags = 256;
        int state = Quarvel_GetPreLinkState(address);
        // No link exists yet: it is only requested here and the login gives 0, so the caller has
        // to try again later. The same goes for the other negative states, where no new request is
        // made.
        if (state == -10000) {
            Quarvel_AddPreLink(address);
            return 0;
        }
        if (state < 0) return 0;
    } else if (kind == 3) {
        // Started before the port is set up, so that Bextral's log text about the set-up is
        // collected as well. A writer already running is left alone.
        StartLogWriter();
        int32_t r = GetLocalPort(address, rec);
        wait = 10000;
        p2p = 1;
        // A positive result means that no fresh port was set up. The known codes are translated
        // for the client; with others the error value stays as the caller passed it.
        if (r > 0) {
            NorvDebug("GetHSP2PIPPort %s--%d--handle:%d\n", address, rec.localPort, r);
            if (error) {
                switch (r) {
                case 63006: *error = ZELK_LOGIN_TIMEOUT; break;
                case 63101: *error = ZELK_LOGIN_NO_USER; break;
                case 63102: *error = ZELK_LOGIN_WRONG_PASSWORD; break;
                case 63112: *error = ZELK_LOGIN_HOST_NOT_FOUND; break;
                default: break;
                }
            }
            return 0;
        }
        // A fresh local port gets time before the first connection. The login then goes to this
        // machine, where the port server listens for the device.
        SleepMs(m_settings.p2pConnectPauseMs);
        connectAddress = "127.0.0.1";
        connectPort = rec.localPort;
    } else if (kind == 5) {
        flags = 512;
    } else if (kind == 6) {
        flags = 1024;
    } else if (kind == 7) {
        flags = 2048;
    } else if (kind == 8) {
        flags = 4096;
    }

    // Bit 0 is set on every route: route 1 logs in with 257, route 5 with 513 and a plain login
    // with 1.
    flags |= 1;
    QUARVEL_DEVICE_INFO dev;
    std::memset(&dev, 0, sizeof dev);
    int status = 0;
    int32_t handle = Quarvel_Login(connectAddress.c_str(), uint16_t(connectPort), user, password, &dev, flags, &status,
                                   wait, p2p, 0);
    NorvDebug("lDevLoginID ---- %d--- nError %d\n", handle, status);

    // Releases the Bextral port while its number is still known, then stores state -1, which makes
    // the next attempt ask GetLocalPort for a new port instead of reusing this record.
    auto markFailed = [&]() {
        if (kind == 3 && rec.localPort != 0 && m_portServer != 0) Bextral_DelPort(m_portServer, rec.localPort);
        rec.state = -1;
        rec.localPort = 0;
        StoreP2P(rec);
    };

    if (handle == 0) {
        if (withRecord) markFailed();
        if (error) *error = status;
        return 0;
    }
    // Only devices whose version text begins with one of these two prefixes are served; the login
    // just made is ended again.
    if (std::strncmp(dev.version, "1.02.", 5) != 0 && std::strncmp(dev.version, "1.03.", 5) != 0) {
        Logout(handle);
        if (error) *error = ZELK_LOGIN_UNSUPPORTED;
        return 0;
    }
    // These two words are added up below as the first result word. With both 0 the total would be
    // 0, so the device information is taken as unusable.
    if (Word(dev, 288) == 0 && Word(dev, 324) == 0) {
        NorvDebug("get devinfo error-------------\n");
        Quarvel_Logout(handle);
        if (kind == 3 || kind == 5) markFailed();
        return 0;
    }

    // The result is filled in as a row of 32-bit words, so the indexes depend on the layout of
    // KX_LOGIN_DEVICE_INFO: moving a field there silently breaks this block.
    int32_t *idx = reinterpret_cast<int32_t *>(info);
    idx[7] = -1;
    // Sets only the lowest byte to 1 and keeps the other three: 0x12345600 becomes 0x12345601.
    if (status == 1) idx[8] = (idx[8] & ~0xFF) | 1;
    // A word of 255 is not taken over, here and in the two tests below, so the caller's earlier
    // content stays. With 16 and 4 in the two words, the total is 20 and the second part 4.
    if (Word(dev, 288) != 255) {
        idx[0] = Word(dev, 288) + Word(dev, 324);
        idx[4] = Word(dev, 324);
    }
    if (Word(dev, 296) != 255) idx[1] = Word(dev, 296);
    if (Word(dev, 300) != 255) idx[2] = Word(dev, 300);
    idx[3] = Word(dev, 316);
    idx[5] = Word(dev, 304);
    idx[10] = Word(dev, 400);
    idx[9] = 0;
    idx[11] = Word(dev, 404);

    // Opened for every accepted login; Logout closes it again.
    Quarvel_SetupAlarmChan(handle);

    // The device clock follows the PC.
    uint8_t block[192];
    std::memset(block, 0, sizeof block);
    int returned = 0;
    // The block is read first because the write sends all 192 bytes back: only the first 28, the
    // seven time words, are replaced. If the read fails the clock is left alone, and the login
    // succeeds either way.
    if (Quarvel_GetConfig(handle, 18, -1, block, sizeof block, &returned, 1000) > 0) {
        time_t now = time(nullptr);
        struct tm t;
        localtime_r(&now, &t);
        // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
        int32_t words[7] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, 0, t.tm_hour, t.tm_min, t.tm_sec};
        std::memcpy(block, words, sizeof words);
        Quarvel_SetConfig(handle, 45, -1, block, sizeof block, 2000);
    }

    switch (Word(dev, 312)) {
    case 0: idx[7] = ZELK_DEV_DVR; break;
    case 1: idx[7] = ZELK_DEV_NVR; break;
    case 2: idx[7] = ZELK_DEV_IPC; break;
    case 3: idx[7] = ZELK_DEV_HVR; break;
    case 7: idx[7] = ZELK_DEV_IPC9; break;
    default: idx[7] = ZELK_DEV_DVR; break;
    }
    // Replaces the value set from word 316 above, so it has to come after both that assignment and
    // the switch.
    if (idx[7] == ZELK_DEV_NVR) idx[3] = Word(dev, 324);
    // The model field may be filled to its last byte, so it is searched in a terminated copy. This
    // test comes last because a match overrides whatever type the switch chose.
    if (std::strstr(std::string(dev.model, strnlen(dev.model, sizeof dev.model)).c_str(), "ZT"))
        idx[7] = ZELK_DEV_OMBREL;

    if (withRecord) {
        // The handle enters the map only after every check has passed; Logout later finds the
        // record, and with it the local port, by this handle.
        rec.loginHandle = handle;
        if (kind != 3) NorvCopyText(rec.deviceId, sizeof rec.deviceId, address);
        StoreP2P(rec);
    }
    return handle;
}

// Closes the alarm channel while the login still exists, ends the login, then drops what this
// object keeps for the handle: version flag, P2P port, alarm rows and talks. The locks are taken
// one after another and not nested. The result is that of closing the alarm channel.
int32_t CNorvSdk::Logout(int32_t loginHandle)
{
    int r = Quarvel_CloseAlarmChan(loginHandle);
    if (!r) NorvDebug("sdk_closeAlarmChan----%d\n", r);
    Quarvel_Logout(loginHandle);
    ForgetVersionFlag(loginHandle);
    {
        std::lock_guard<std::mutex> lock(m_p2pMutex);
        for (auto &kv : m_p2p) {
            NorvP2PRecord &rec = kv.second;
            // Idle records hold handle 0, so a logout of 0 must not match them.
            if (loginHandle == 0 || rec.loginHandle != loginHandle) continue;
            if (rec.kind == 3)
                NorvDebug("DisconnectDevice ------------- Login_HSP2P----\n");
            else
                NorvDebug("DisconnectDevice ------------- Login_TUTKP2P----\n");
            if (rec.localPort != 0) {
                // Only route 3 gets its port from Bextral, so only there is one to give back.
                if (rec.kind == 3 && m_portServer != 0) Bextral_DelPort(m_portServer, rec.localPort);
                rec.localPort = 0;
            }
            // The record itself stays in the map; with its handle at 0 the next login sets up a
            // new port.
            rec.loginHandle = 0;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_alarmMutex);
        m_alarmRows.erase(loginHandle);
    }
    {
        // Quarvel's logout has ended the login's talks: their relay entries go with it.
        std::lock_guard<std::mutex> lock(m_talkMutex);
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
        for (auto it = m_talks.begin(); it != m_talks.end();)
            it = it->second->loginHandle == loginHandle ? m_talks.erase(it) : std::next(it);
    }
    return r;
}

// Compares each fresh state with the one the caller passed in and reports only differences, so the
// caller should hand in the same array each time. Gives -1 for bad arguments or when no port
// server connects in time.
int32_t CNorvSdk::GetDevState(KX_DEVICE_STATE *states, int32_t count)
{
    if (!states || count < 0) return -1;
    if (!EnsurePortServer(true)) return -1;
    // The query list belongs to the shared port server, so it is emptied before this query and
    // again after it.
    Bextral_DevState_ClearList(m_portServer);
    for (int32_t i = 0; i < count; ++i) {
        // An id may fill all 64 bytes without a terminator; the extra byte supplies one.
        char id[65];
        std::memcpy(id, states[i].DeviceId, 64);
        id[64] = 0;
        Bextral_DevState_AddDev(m_portServer, id);
    }
    Bextral_DevState_RequQueryDevState(m_portServer, 5000);
    fDevStatusCallBack cb;
    void *user;
    {
        // Read once for the whole round and called without the lock, on the caller's own thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        cb = m_statusCb;
        user = m_statusUser;
    }
    for (int32_t i = 0; i < count; ++i) {
        char id[65];
        std::memcpy(id, states[i].DeviceId, 64);
        id[64] = 0;
        int32_t state = Bextral_DevState_GetDevState(m_portServer, id);
        if (state != states[i].State) {
            states[i].State = state;
            if (cb) cb(&states[i], state, user);
        }
    }
    Bextral_DevState_ClearList(m_portServer);
    return 0;
}

// Works with a temporary record that is not stored; its handle of 0 makes GetLocalPort request a
// port. True means that Bextral answered the question; the mode itself is not passed on.
bool CNorvSdk::GetConnectMode(const char *deviceId)
{
    if (!deviceId || strnlen(deviceId, 64) >= 64) return false;
    NorvP2PRecord rec{};
    rec.state = -24;
    rec.kind = 3;
    if (GetLocalPort(deviceId, rec) != 0) return false;
    int mode = 2;
    return Bextral_GetDevConnectMode(m_portServer, rec.localPort, &mode) == 0;
}

// ---------------------------------------------------------------- the maker's cloud

bool CNorvSdk::LoginNorvUser(const char *user, const char *password)
{
    if (!user || !password) return false;
    // The cloud handle is created once and serves later logins until Importend() clears it. If a
    // step here fails it stays 0, and the next login starts over.
    if (m_cloudHandle == 0) {
        char ip[32] = {};
        if (Dorvane_F_GetBestNetIpFromDomain(m_settings.cloudHost.c_str(), ip, sizeof ip) != 0) {
            NorvDebug("GetBestNetIp error\n");
            return false;
        }
        NorvDebug("sUstIpAddr:%s\n", ip);
        m_cloudHandle = Dorvane_SRV_INIT(ip, 8888, 0, m_settings.cloudService.c_str(), m_settings.cloudAppKey.c_str(), 2,
                                         "b1.1.5.3", m_settings.cloudAppId.c_str(), 1);
        if (m_cloudHandle == 0) {
            NorvDebug("m_hshttpHandle error\n");
            return false;
        }
    }
    char server[50] = {}, auth[50] = {};
    int serverPort = 0, authPort = 0;
    // The servers are chosen per user, and the handle must be pointed at the authentication server
    // before the login is sent.
    Dorvane_SRV_GET_BEST_SERVER(m_cloudHandle, user, server, &serverPort, auth, &authPort);
    Dorvane_SRV_RESET(m_cloudHandle, auth, 8888);
    NorvDebug("sAuthIp:%s iAuthPort:%d\n", auth, authPort);
    int status = Dorvane_SRV_LOGIN(m_cloudHandle, user, password);
    // Both 200 and 0 count as success.
    if (status == 200 || status == 0) return true;
    NorvDebug("LOGIN False:%d\n", status);
    return false;
}

bool CNorvSdk::GetNorvDevList(const char *parentId, int32_t pageIndex, int32_t pageSize,
                              KX_CLOUD_DEVICE_INFO *devices, int32_t *count)
{
    // A page larger than this is a caller's error, not a reason to reserve gigabytes.
    if (!parentId || !devices || !count || pageIndex < 0 || pageSize <= 0 || pageSize > 10000) return false;
    // Room for a full page, since the cloud call is told it may fill that many entries. The
    // caller's array needs the same room.
    std::vector<DORVANE_DEVICE_ENTRY> entries; entries.resize(size_t(pageSize));
    int total = 0;
    int status = Dorvane_SRV_DEV_LIST(m_cloudHandle, parentId, pageIndex, pageSize, entries.data(), &total);
    if (status != 200) return false;
    // Works out how many entries this page holds. With a total of 45 and pages of 20, page 0 gives
    // 20, page 2 gives 5 and page 3 gives -15, which becomes 0. The 64-bit product cannot overflow
    // for a high page index.
    int64_t n = int64_t(total) - int64_t(pageIndex) * pageSize;
    if (n < 0) n = 0;
    if (n > pageSize) n = pageSize;
    NorvDebug("GetNorvDevList total %d page count %d\n", total, int(n));
    for (int64_t i = 0; i < n; ++i) {
        const DORVANE_DEVICE_ENTRY &e = entries[size_t(i)];
        KX_CLOUD_DEVICE_INFO &d = devices[i];
        // Clearing first gives a shortened or short name its terminator and leaves no old content
        // in fields not set below.
        std::memset(&d, 0, sizeof d);
        std::memcpy(d.Id1, e.ident1, sizeof d.Id1);
        std::memcpy(d.Id2, e.ident2, sizeof d.Id2);
        d.Kind = e.kind;
        // The UTF-8 form may be longer than the field: convert into room of its own, then
        // cut at a character boundary.
        char name[sizeof e.name + 1];
        std::memcpy(name, e.name, sizeof e.name);
        name[sizeof e.name] = 0;
        char utf8[2 * sizeof name + 2];
        AnsiToUtf8(name, utf8);
        size_t len = strnlen(utf8, sizeof utf8);
        // If the byte at the cut is a continuation byte, the length steps back to the lead byte of
        // that character, which is then left out whole.
        if (len >= sizeof d.Name) {
            len = sizeof d.Name - 1;
            while (len > 0 && (uint8_t(utf8[len]) & 0xC0) == 0x80) --len;
        }
        std::memcpy(d.Name, utf8, len);
        std::memcpy(d.DeviceId, e.deviceId, sizeof d.DeviceId);
        // The source field may be full, so the last byte is forced to be the terminator.
        d.DeviceId[sizeof d.DeviceId - 1] = 0;
        std::memcpy(d.Text196, e.text1, sizeof d.Text196);
        std::memcpy(d.Text260, e.text2, sizeof d.Text260);
        // A kind 1 entry without a device id is listed under its alternative id and marked with
        // kind 100, so that the client can tell it apart.
        if (e.deviceId[0] == 0 && e.kind == 1) {
            d.Kind = 100;
            std::memcpy(d.DeviceId, e.altDeviceId, sizeof d.DeviceId);
            d.DeviceId[sizeof d.DeviceId - 1] = 0;
        }
    }
    *count = int32_t(n);
    return true;
}

bool CNorvSdk::Importend()
{
    // The logout needs the handle, so it comes before the release. Without a handle there is
    // nothing to do, and the result is true all the same.
    if (m_cloudHandle != 0) {
        Dorvane_SRV_LOGOUT(m_cloudHandle);
        Dorvane_SRV_UNINIT(m_cloudHandle);
    }
    m_cloudHandle = 0;
    return true;
}

// ---------------------------------------------------------------- P2P log writer

void CNorvSdk::StartLogWriter()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    // Tested under m_logMutex, so two logins at the same time cannot both start the thread.
    if (m_logThread.isRunning()) return;
    // Has to be cleared before the start, or the new thread would leave its loop at once.
    m_logStop = false;
    m_logThread.SetThreadFunc(&CNorvSdk::LogWriter, this);
    m_logThread.start(QThread::InheritPriority);
}

void CNorvSdk::StopLogWriter()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    // Set before the wake-up, so that a woken writer sees it and ends instead of waiting for more
    // text.
    m_logStop = true;
    // The writer may be about to wait for log text: wake it until it has ended.
    do {
        Bextral_WakeLogReaders();
    } while (!m_logThread.wait(20));
}

void CNorvSdk::WriteFlow(const char *text, int length)
{
    // A relative name: the log lands in the working directory of the process.
    const char *path = "flow.txt";
    struct stat st;
    // The size is tested before the write, so the file may pass the limit by one entry. Renaming
    // replaces an older "flow.txt.1".
    if (stat(path, &st) == 0 && st.st_size >= m_settings.flowMaxBytes) {
        // Keep one older generation; the log never grows without bound.
        std::rename(path, "flow.txt.1");
    }
    FILE *f = std::fopen(path, "a");
    if (!f) {
        debugout::Line("cannot open file\n");
        return;
    }
    std::fwrite(text, 1, size_t(length), f);
    std::fputc('\n', f);
    std::fclose(f);
}

// Thread function: fetches log text from Bextral and appends it through WriteFlow until
// StopLogWriter sets the flag.
int32_t CNorvSdk::LogWriter(void *user)
{
    auto *self = static_cast<CNorvSdk *>(user);
    std::vector<char> buffer(5120 + 1);
    while (!self->m_logStop) {
        int32_t length = 0;
        // Cleared every round so that no text of the previous one remains; the extra byte beyond
        // 5120 keeps the buffer terminated.
        std::memset(buffer.data(), 0, buffer.size());
        Bextral_GetLogData(1024, &length, buffer.data(), 5000);
        // The stop may have come during the fetch, so it is tested again before anything is
        // written.
        if (self->m_logStop) break;
        // The length is taken from the text itself, and an empty fetch writes no line.
        int n = int(strnlen(buffer.data(), 5120));
        if (n > 0) self->WriteFlow(buffer.data(), n);
        SleepMs(50);
    }
    return 0;
}

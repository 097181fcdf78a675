// The simulated device set shared by every device stand-in (Quarvel, Bextral, Dorvane and the
// other makers' libraries). Devices, their media, recordings, alarm scripts, faults and cloud
// accounts come from one XML file; streams are real elementary streams paced at their frame rate.
// The file format is described in docs/ARCHITECTURE.md; the shipped demo set is devsim.xml here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define DEVSIM_API __attribute__((visibility("default")))

namespace devsim {

// Environment variables: the device file and the pacing speed (2 = twice as fast as real time).
constexpr const char* kEnvXml = "MIREO_DEVSIM_XML";
constexpr const char* kEnvSpeed = "MIREO_DEVSIM_SPEED";

struct MediaInfo {
    std::string id;
    std::string path;   // absolute once loaded
    std::string codec;  // "h264", "h265", "g711a", "g711u"
    int fps = 25;
    int width = 0;
    int height = 0;
    // Video only: bytes of filler data added to every picture, as a high-bitrate recording
    // carries them (0: none). The pictures decode as before.
    int pad = 0;
};

struct Channel {
    int index = 0;
    std::string name;
    std::string mainMedia;   // media ids
    std::string subMedia;
    std::string audioMedia;
};

struct Recording {
    int channel = 0;
    int type = 0;
    int64_t start = 0;  // time_t, local time of the device = local time of the PC
    int64_t end = 0;
    uint32_t sizeKb = 0;
    std::string name;
};

// One step of a device's alarm script: the event is raised `after` seconds past the login and
// again every `every` seconds (0: once), `repeat` times in all (0: without end).
struct AlarmStep {
    double after = 0;
    double every = 0;
    int repeat = 1;
    int channel = 0;
    int type = 0;
    int status = 0;
    int form = 0;   // which of a maker's message layouts carries the step (0: the maker's default)
};

// A PTZ tour of one channel as the device holds it at start.
struct TourPoint {
    int preset = 0;
    int dwell = 0;
    int speed = 0;
};

struct Tour {
    int channel = 0;   // the maker's channel number
    int number = 0;
    std::vector<TourPoint> points;
};

struct Faults {
    bool offline = false;   // nothing answers at the address
    int loginError = 0;     // non-zero: every login is refused with this maker code
    int downloadError = 0;  // non-zero: every download start is refused with this maker code
    double dropAfter = 0;   // seconds after login when the connection breaks (0: never)
    int slowMs = 0;         // every answer takes this long (scaled by the speed)
    double stallAfter = 0;  // seconds into each live stream when it stalls (0: never)
    double stallFor = 0;    // seconds the stall lasts before the stream comes back
    int dropAtPlay = 0;     // the connection breaks while the device starts its n-th live stream
                            // (counted from the set's load; 0: never): the stream is granted,
                            // the break is reported before the start returns
};

// A scripted answer of a device's configuration calls for one device command: the call returns
// `result` (0, or a negative maker code such as -10005 or -11401), or with noAnswer set waits out
// the caller's time and fails; `once` scripts answer one call and are then used up.
struct ConfigScript {
    int command = 0;
    int result = 0;
    bool once = false;
    bool noAnswer = false;
};

struct Device {
    std::string maker;      // "norv", "hik", "dahua", "uniview"
    std::string name;
    std::string id;         // P2P / cloud id
    std::string address;
    std::string mask = "255.255.255.0";
    std::string gateway;
    std::string mac;
    std::string user = "admin";
    std::string password;
    std::string version = "1.02.0001";
    std::string model;
    std::string upgrade;    // firmware version offered by the upgrade server, empty: none
    int port = 0;
    int type = 0;           // the maker's device type code
    int alarmIn = 0;
    int alarmOut = 0;
    int audio = 0;
    int talk = 1;
    int ipChannels = 0;
    int firstChannel = 1;     // SDK number of the first analog channel
    int firstIpChannel = 33;  // SDK number of the first IP channel
    int extraChannels = 0;
    int extraValue = 0;
    bool lan = true;        // answers a LAN search
    std::string ddns;       // id under which the DDNS server knows the device (empty: none)
    std::string build = "2024-06-01 00:00:00";  // firmware build date and time
    int uid = 0;            // unique within the process; kept by copies of the device
    std::vector<ConfigScript> configScripts;  // <config command=".." result=".." once=".." noAnswer=".."/>
    std::vector<Channel> channels;
    std::vector<Recording> recordings;
    std::vector<AlarmStep> alarms;
    std::vector<Tour> tours;
    Faults faults;
};

struct CloudDevice {
    std::string group = "0";   // parent entry id
    std::string id;            // device id (P2P id)
    std::string altId;         // alternative id (used when id is empty)
    std::string name;
    std::string ident1, ident2;
    std::string text1, text2;
    int kind = 1;
    int type = 0;
};

struct CloudAccount {
    std::string service;   // "norv", "danale", "ali"
    std::string account;
    std::string password;
    int loginError = 0;    // non-zero: every login of the account is answered with this code
    std::vector<CloudDevice> devices;
};

// Loads a device set, replacing the current one. Relative media paths are taken from the
// file's folder. On failure the current set stays as it was and *error says why.
DEVSIM_API bool Load(const std::string& path, std::string* error = nullptr);
DEVSIM_API bool LoadText(const std::string& xml, const std::string& baseDir, std::string* error = nullptr);
// Loads the default set once (the file named by MIREO_DEVSIM_XML, else SDK/devsim.xml beside
// the program folder that holds this library).
DEVSIM_API void EnsureLoaded();
DEVSIM_API std::string DefaultPath();
DEVSIM_API std::string LastError();

// The P2P server of the device set answers (root attribute p2pReachable, default 1).
DEVSIM_API bool P2pReachable();
// The DDNS server of the device set answers (root attribute ddnsReachable, default 1).
DEVSIM_API bool DdnsReachable();
// Account check of the P2P server (root attributes p2pUser and p2pPassword; without
// p2pUser every account is taken).
enum class P2pAccount { Accepted, UnknownUser, WrongPassword };
DEVSIM_API P2pAccount CheckP2pAccount(const std::string& user, const std::string& password);

DEVSIM_API double Speed();
DEVSIM_API void SetSpeed(double speed);
DEVSIM_API int ScaledMs(double ms);

DEVSIM_API std::vector<std::shared_ptr<const Device>> Devices(const std::string& maker = std::string());
DEVSIM_API std::shared_ptr<const Device> FindByAddress(const std::string& maker, const std::string& address, int port);
DEVSIM_API std::shared_ptr<const Device> FindById(const std::string& maker, const std::string& id);
DEVSIM_API std::shared_ptr<const Device> FindByMac(const std::string& maker, const std::string& mac);
// The device registered with the DDNS server under an id, of any maker (ids compare case-blind).
DEVSIM_API std::shared_ptr<const Device> FindByDdnsId(const std::string& id);
DEVSIM_API bool FindMedia(const std::string& id, MediaInfo* out);
// The accounts of a cloud service: the file's, with passwords reset meanwhile, and those
// registered since the set was loaded (without devices).
DEVSIM_API std::vector<CloudAccount> CloudAccounts(const std::string& service);
// Verification codes of a cloud service's account steps: a six-digit code per service, account
// and step, noted under "cloud:<service>:<account>". Registration issues one only for an unknown
// account (else 2152), a password reset only for a known one (else 2200); 0 when issued.
DEVSIM_API int IssueCloudCode(const std::string& service, const std::string& account, bool reset);
// The code last issued (empty: none), for tests.
DEVSIM_API std::string CloudCode(const std::string& service, const std::string& account, bool reset);
// The check of a step: with the issued code the account is created, or its password set anew, and
// the code is used up (0); a wrong or missing code gives 2150 (registration) or 2250 (reset).
DEVSIM_API int CheckCloudCode(const std::string& service, const std::string& account, const std::string& password,
                              const std::string& code, bool reset);
// Changes a device's address, mask, gateway and port as a network configuration over the LAN
// would, so a later search reports all of them.
DEVSIM_API bool SetNetwork(const std::string& maker, const std::string& mac, const std::string& address,
                           const std::string& mask, const std::string& gateway, int port);
// The same for the device with a uid (any maker); false when there is none.
DEVSIM_API bool SetNetworkOf(int uid, const std::string& address, const std::string& mask,
                             const std::string& gateway, int port);

// Local port server of the P2P library: a local port stands for a device id.
DEVSIM_API int OpenLocalPort(const std::string& deviceId);
DEVSIM_API void CloseLocalPort(int port);
DEVSIM_API std::string DeviceAtLocalPort(int port);

// What the stand-ins did to a device (PTZ commands, talk bytes, clock set ...), for tests and logs.
DEVSIM_API void Note(const std::string& deviceId, const std::string& what);
DEVSIM_API std::vector<std::string> Notes(const std::string& deviceId);
DEVSIM_API void ClearNotes();

// Run-time switch of a device's network presence. A device is named as in Note (its id, else its
// address). Switched off, the stand-ins break its logins at once and refuse new ones until it is
// switched on again; each change is noted ("switched offline" / "switched online").
DEVSIM_API void SetDeviceOnline(const std::string& key, bool online);
DEVSIM_API bool DeviceOnline(const std::string& key);
DEVSIM_API bool DeviceOnline(const Device& dev);
// Watchers hear every change on the caller's thread; a watcher must not watch or unwatch, and
// UnwatchOnline returns only once no call of that watcher is running.
DEVSIM_API int WatchOnline(std::function<void(const std::string& key, bool online)> watcher);
DEVSIM_API void UnwatchOnline(int token);

// Breaks the connections of a device's present logins now, as its dropAfter fault does at its
// time, in every maker's stand-in (the device is named as in Note); later logins are not touched.
DEVSIM_API void DropConnections(const std::string& key);
// Watchers hear every DropConnections on the caller's thread, under the rules of WatchOnline.
DEVSIM_API int WatchDrops(std::function<void(const std::string& key)> watcher);
DEVSIM_API void UnwatchDrops(int token);

// PTZ tours as the device holds them now: the file's tours, changed by the stand-ins. A device is
// named by its id, else its address. Point indexes count from 0; a tour never shown is empty.
DEVSIM_API std::vector<TourPoint> TourPoints(const Device& dev, int channel, int number);
// Sets one field of a point (0 preset, 1 dwell, 2 speed), adding points up to it as needed.
DEVSIM_API bool SetTourPoint(const Device& dev, int channel, int number, int index, int field, int value);
DEVSIM_API bool RemoveTourPoint(const Device& dev, int channel, int number, int index);
// Talk audio a device received: each block's header code and payload, in order, for tests.
struct TalkPayload {
    int code = 0;
    std::string payload;
};
DEVSIM_API void AddTalkPayload(const std::string& deviceId, int code, const std::string& payload);
DEVSIM_API std::vector<TalkPayload> TalkPayloads(const std::string& deviceId);
DEVSIM_API void ClearTalkPayloads();

// Local time conversions ("YYYY-MM-DD HH:MM:SS").
DEVSIM_API int64_t ParseLocalTime(const std::string& text);
DEVSIM_API std::string FormatLocalTime(int64_t t);

// One coded frame of a media: a video access unit (start codes kept) or an audio block.
struct Frame {
    bool video = true;
    bool key = false;
    std::string data;
};

// Frames of a media file, read once and shared. Video is split into access units; G.711 into
// 40 ms blocks. Null when the file cannot be read or holds nothing.
DEVSIM_API std::shared_ptr<const std::vector<Frame>> LoadFrames(const MediaInfo& media);
DEVSIM_API std::shared_ptr<const std::vector<Frame>> SplitAccessUnits(const std::string& bytes, bool h265);

// A stop flag that sleeping workers wait on, so a stop wakes them at once.
class DEVSIM_API StopFlag {
public:
    void Stop();
    bool Stopped() const { return m_stopped.load(); }
    // Sleeps up to ms (real milliseconds); false when stopped meanwhile.
    bool Sleep(double ms);
    // Sleeps until the steady-clock deadline; false when stopped meanwhile.
    bool SleepUntil(std::chrono::steady_clock::time_point deadline);
    // Cuts the present or the next SleepUntilWoken short without stopping; other sleeps sleep on.
    void Wake();
    // As SleepUntil, but also returns (true) once woken; the wake is used up.
    bool SleepUntilWoken(std::chrono::steady_clock::time_point deadline);

private:
    std::atomic<bool> m_stopped{false};
    bool m_woken = false;  // under m_mutex
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// A worker thread that ends when asked: Stop() returns only after the worker has returned, so
// nothing it calls can still run (when called from the worker itself it only signals).
class DEVSIM_API Worker {
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    void Start(std::function<void(StopFlag&)> run);
    void Stop();
    bool Running() const { return m_running.load(); }

private:
    std::shared_ptr<StopFlag> m_flag;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

// Paces frames at a rate: Next() waits until frame n is due (scaled by Speed() and a play speed).
class DEVSIM_API Pacer {
public:
    explicit Pacer(double fps, double playSpeed = 1.0);
    void SetPlaySpeed(double playSpeed);
    void Restart();
    bool WaitNext(StopFlag& stop);
    // when the frame WaitNext last let go was due (its capture, for a live feed)
    std::chrono::steady_clock::time_point Due() const { return m_due; }

private:
    double m_interval;  // seconds per frame at play speed 1
    double m_playSpeed;
    std::chrono::steady_clock::time_point m_next;
    std::chrono::steady_clock::time_point m_due;
    bool m_started = false;
};

// Benchmarks: while on, every live picture a feed hands on is logged with its capture time (when
// it was due) and the time it was handed on (steady clock, microseconds), keyed
// "<device address>/<channel>/<main|sub>". Taking the log empties it.
struct CaptureEntry {
    std::string feed;
    int64_t capturedUs;
    int64_t sentUs;
};
DEVSIM_API void SetCaptureLog(bool on);
DEVSIM_API std::vector<CaptureEntry> TakeCaptureLog();

}  // namespace devsim

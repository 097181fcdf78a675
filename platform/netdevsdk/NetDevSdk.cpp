/*
 * Plays the part of a device SDK on top of the simulated device set: logins, live pictures,
 * playback, downloads, file searches and discovery are answered from devsim data. A login or
 * stream is registered in Core under a handle and then gets a worker, which raises alarms,
 * delivers frames or writes the download file. Core's mutex guards the handle maps, while each
 * login and stream has its own lock for its handlers. Ending something takes it out of its map
 * first and stops its worker afterwards. The NdvSim functions read the call log and switch test
 * behaviour.
 */
#include "platform/netdevsdk/NetDevSdk.h"

#include "adapters/common/PrivateFrame.h"
#include "platform/devsim/DevConfig.h"
#include "platform/devsim/CallLog.h"
#include "platform/devsim/DevSim.h"
#include "platform/devsim/DevSimFeed.h"
#include "platform/devsim/DevSimScript.h"
#include "platform/devsim/HandleTable.h"
#include "platform/devsim/Handler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using DevicePtr = std::shared_ptr<const devsim::Device>;

// Handles in a range of this library's own (dhnetsdk's start at 0x01000001).
constexpr int32_t kFirstHandle = 0x02000001;

// Kept per thread, so a failed call's code must be read on the thread that made the call.
// Successful calls do not reset it.
thread_local int32_t t_lastError = 0;

devsim::CallLog g_calls;
#define LogCall(...) g_calls.Add(__VA_ARGS__)

// Shared by the map, its worker and its streams. Once gone is set it stays set; the entry remains
// in the map until logout or cleanup, but FindLogin no longer hands it out.
struct Login {
    int32_t id = 0;
    DevicePtr dev;
    std::mutex cbMutex;
    fNdvAlarm alarmCb = nullptr;
    void* alarmUser = nullptr;
    std::atomic<bool> gone{false};
    devsim::Worker worker;
};
using LoginPtr = std::shared_ptr<Login>;

// The Kind values also serve as bit positions in StopStream's mask, so they must stay small and
// distinct.
struct Stream {
    enum Kind { Live, Playback, Download } kind = Live;
    int32_t handle = 0;
    LoginPtr login;
    devsim::Feed feed;
    // Recursive, so that a frame handler can exchange the handlers of its own stream while it is
    // being called.
    std::recursive_mutex cbMutex;  // held while a frame is delivered
    fNdvVideoFrame videoCb = nullptr;
    void* videoUser = nullptr;
    fNdvAudioFrame audioCb = nullptr;
    void* audioUser = nullptr;
    std::atomic<int64_t> playTime{0};
    std::atomic<int64_t> downloaded{0};  // bytes handed to the file
    std::atomic<bool> sound{false};
    std::string path;
    // RunStream takes the pointer over and closes the file itself; the destructor closes it only
    // when the worker never got that far.
    FILE* file = nullptr;  // downloads: created when the download is asked for
    devsim::Worker worker;
    ~Stream()
    {
        if (file)
            std::fclose(file);
    }
};
using StreamPtr = std::shared_ptr<Stream>;

// A copy of the matching entries with a read position, so stepping through it needs neither the
// login nor the device.
struct Find {
    std::vector<NDV_FOUND_FILE> files;
    size_t next = 0;
};

// The mutex covers the handle counter and the three maps. The switches are atomic because workers
// read them without that lock.
struct Core {
    std::mutex mutex;
    devsim::Handler<fNdvException> exception;
    devsim::Handler<fNdvDiscovery> discovered;
    int32_t nextHandle = kFirstHandle;
    std::map<int32_t, LoginPtr> logins;
    std::map<int32_t, StreamPtr> streams;
    std::map<int32_t, std::shared_ptr<Find>> finds;
    std::atomic<bool> refuseAudio{false};
    std::atomic<bool> holdDownloads{false};
    std::atomic<bool> untoldWriteFailures{false};
    std::atomic<bool> uncountedDownloads{false};
    // Percentage of the video frames a download writes; 0 or less means no cut.
    std::atomic<int32_t> cutDownloadsAt{0};
    devsim::Worker discovery;
};

// Deliberately never deleted, so workers still running while the process ends do not meet a
// destroyed object.
Core& C()
{
    static Core* core = new Core;
    return *core;
}

// Call with the Core mutex held. Logins, streams and searches draw from the same counter.
int32_t NextHandle()
{
    return devsim::NextHandle(C().nextHandle, kFirstHandle);
}

// A dropped login fails just like an unknown handle, with NDV_ERR_HANDLE. The returned pointer
// keeps the login alive even if another thread logs it out meanwhile.
LoginPtr FindLogin(int32_t id)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = C().logins.find(id);
    if (it == C().logins.end() || it->second->gone) {
        t_lastError = NDV_ERR_HANDLE;
        return nullptr;
    }
    return it->second;
}

// Unlike FindLogin, this leaves the last error alone; a caller that wants a code sets its own.
StreamPtr FindStream(int32_t handle)
{
    return devsim::FindEntry(C().mutex, C().streams, handle);
}

// Builds the network record a device starts with. The buffer begins as zeros and each text is cut
// to 19 bytes, so an address at offset 8 ends at byte 26 at the latest and byte 27 stays its
// terminator.
void Seed(const devsim::Device& d, devsim::ConfigRecords& out)
{
    std::string net(NDV_CFG_NETWORK_SIZE, '\0');
    int32_t dhcp = 0;
    std::memcpy(&net[4], &dhcp, 4);
    std::memcpy(&net[8], d.address.data(), std::min<size_t>(19, d.address.size()));
    std::memcpy(&net[40], d.gateway.data(), std::min<size_t>(19, d.gateway.size()));
    std::memcpy(&net[72], d.mask.data(), std::min<size_t>(19, d.mask.size()));
    out[{NDV_CFG_NETWORK, 0}] = net;
}

void RaiseException(int32_t handle, int32_t kind)
{
    C().exception.Call(handle, kind);
}

void RunLogin(LoginPtr login, devsim::StopFlag& stop)
{
    const devsim::Device& d = *login->dev;
    devsim::RunScript(
        d, stop, std::chrono::steady_clock::now(),
        [&](const devsim::AlarmStep& step) {
            // The alarm handler runs with this non-recursive lock held, so it must not call
            // Ndv_SetAlarmHandler for its own login.
            std::lock_guard<std::mutex> lock(login->cbMutex);
            if (login->alarmCb) {
                NDV_ALARM_INFO info{step.type, step.channel, int64_t(time(nullptr))};
                login->alarmCb(login->id, &info, login->alarmUser);
            }
        },
        [&] {
            // Set before the exception is raised: a handler reacting to the drop finds the login
            // already refused, and a stream that takes its cbMutex from now on delivers nothing
            // more.
            login->gone = true;
            devsim::Note(devsim::DeviceKey(d), "connection dropped");
            devsim::AwaitDeliveries(C().mutex, C().streams, login);
            RaiseException(login->id, NDV_EXCEPTION_DROP);
            return false;
        });
}

// Errors for no space, exceeded quota and a file grown too large count as a full disk, everything
// else as a general failure. The exception carries the stream's handle, not the login's.
void RaiseWriteFailure(const StreamPtr& s, int error)
{
    const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
    devsim::Note(devsim::DeviceKey(*s->login->dev), full ? "download: disk full" : "download: write failed");
    RaiseException(s->handle, full ? NDV_EXCEPTION_DOWNLOAD_DISK_FULL : NDV_EXCEPTION_DOWNLOAD_FAILED);
}

// Body of every stream worker. With a file it writes wrapped frames to it; without one it waits
// for a video handler and then calls the handlers. The loop ends with the feed, a stop or a
// dropped login.
void RunStream(StreamPtr s, devsim::StopFlag& stop)
{
    // From here on this function owns the file and has to close it on every way out.
    FILE* file = s->file;
    s->file = nullptr;
    if (!file) {
        // Handlers are set once the stream's handle is out: the stream starts with its first
        // (key) frame when somebody takes the pictures, or after five seconds without taker.
        for (int waited = 0; waited < 5000; ++waited) {
            {
                std::lock_guard<std::recursive_mutex> lock(s->cbMutex);
                if (s->videoCb)
                    break;
            }
            if (!stop.Sleep(1))
                return;
        }
        s->feed.Restart();
    }
    devsim::FeedFrame f;
    int64_t stamp = 0;
    // At least 1, because the time stamp step below divides by it.
    const int fps = std::max(1, s->feed.Video().fps);
    // Test hook: the video frames a cut download writes before its writes stop unseen.
    const int32_t cut = C().cutDownloadsAt.load();
    // A range of 60 at 25 frames per second, cut at 50, gives 60 * 25 * 50 / 100 = 750 frames. -1
    // stands for no cut, since 0 would already cut everything.
    const int64_t cutFrames = cut > 0 ? (s->feed.To() - s->feed.From()) * fps * cut / 100 : -1;
    int64_t videoWritten = 0;
    while (!s->login->gone) {
        // Checked again before each frame, so holding also stops a download under way. The short
        // sleeps let a stop request end a held one.
        if (s->kind == Stream::Download && C().holdDownloads) {
            if (!stop.Sleep(10))
                break;
            continue;
        }
        if (!s->feed.Next(stop, &f))
            break;
        if (file) {
            const std::string out = devsim::WrapPrivateFrame(s->feed, f);
            // Counted before the write and also for frames the cut leaves out, so the reported
            // progress keeps growing while the file does not.
            s->downloaded += int64_t(out.size());
            // Once the allowed video frames are written, audio is dropped as well. The play time
            // still moves on below, so a caller sees a normal download.
            const bool cutOff = cutFrames >= 0 && videoWritten >= cutFrames;
            if (f.video && !cutOff)
                ++videoWritten;
            if (cutOff) {
                if (f.video)
                    s->playTime = f.when;
                continue;
            }
            // A short write ends the download unless failures are to stay untold; then the loop
            // simply goes on. errno is passed on before fclose can change it.
            if (std::fwrite(out.data(), 1, out.size(), file) != out.size() && !C().untoldWriteFailures) {
                // The file takes no more: the download ends where it was, and says why.
                RaiseWriteFailure(s, errno);
                std::fclose(file);
                return;
            }
            if (f.video)
                s->playTime = f.when;
            continue;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(f.data->data());
        const int32_t n = int32_t(f.data->size());
        // Held during the delivery, so exchanging a handler or injecting a frame waits until the
        // current call is over. The drop is checked again inside the lock because it may have
        // happened while waiting for the frame.
        std::lock_guard<std::recursive_mutex> lock(s->cbMutex);
        if (s->login->gone)
            break;  // nothing follows the report of the drop
        if (f.video) {
            s->playTime = f.when;
            NDV_VIDEO_FRAME v{p, n, f.key ? 0 : 1, s->feed.H265() ? 2 : 1, stamp};
            // Time stamps count in 90000ths of a second: 25 frames per second give steps of 3600.
            // They advance even while no video handler is set.
            stamp += 90000 / fps;
            if (s->videoCb)
                s->videoCb(s->handle, &v, s->videoUser);
        } else {
            NDV_AUDIO_FRAME a{p, n, 3, 0};
            if (s->audioCb)
                s->audioCb(s->handle, &a, s->audioUser);
        }
    }
    if (file) {
        // The last bytes may still sit in the stdio buffer, so a full disk can show up only at
        // this flush. errno is saved before fclose overwrites it.
        const bool written = std::fflush(file) == 0 || C().untoldWriteFailures;
        const int error = errno;
        std::fclose(file);
        if (!written)
            RaiseWriteFailure(s, error);
        else if (s->feed.AtEnd())
            s->playTime = s->feed.To();
    }
}

// Must run before the worker is started: it gives the stream its handle, which the worker passes
// to every callback and exception.
int32_t AddStream(const StreamPtr& s)
{
    return devsim::AddEntry(C().mutex, C().streams, C().nextHandle, kFirstHandle, s, &Stream::handle);
}

// Ends a stream only if its kind is in the mask. Ndv_StopPlayback passes 1 << 1 = 2, so a
// download, whose bit is 1 << 2 = 4, is not matched and the call fails with NDV_ERR_HANDLE.
bool StopStream(int32_t handle, int kindMask)
{
    StreamPtr s = devsim::TakeEntry(C().mutex, C().streams, handle,
                                    [kindMask](const StreamPtr& e) { return ((1 << e->kind) & kindMask) != 0; });
    if (!s) {
        t_lastError = NDV_ERR_HANDLE;
        return false;
    }
    s->worker.Stop();
    return true;
}

// Compares whole names, so name must be NUL-terminated. The result points into the device's own
// list and is valid as long as the login holds the device.
const devsim::Recording* FindRecording(const devsim::Device& d, const char* name)
{
    for (auto& r : d.recordings)
        if (r.name == name)
            return &r;
    return nullptr;
}

// Prepares a stream over a time range but neither registers nor starts it; the caller does both,
// and a download opens its file in between. The channel counts from 0 here. On null the last error
// is already set.
StreamPtr StartRange(int32_t login, int channel, int64_t from, int64_t to, Stream::Kind kind)
{
    LoginPtr l = FindLogin(login);
    if (!l)
        return nullptr;
    auto s = std::make_shared<Stream>();
    s->kind = kind;
    s->login = l;
    if (!s->feed.OpenRange(*l->dev, channel, from, to)) {
        t_lastError = NDV_ERR_NO_RECORD;
        return nullptr;
    }
    // Lets a position query made before the first frame answer with the start of the range.
    s->playTime = from;
    return s;
}

}  // namespace

bool Ndv_Init()
{
    LogCall("Ndv_Init()");
    devsim::EnsureLoaded();
    return true;
}

// Empties the maps under the lock but stops the workers without it, because a login worker that is
// reporting a drop needs the same mutex. Streams stop before the logins they belong to.
bool Ndv_Cleanup()
{
    LogCall("Ndv_Cleanup()");
    std::vector<StreamPtr> streams;
    std::vector<LoginPtr> logins;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        streams = devsim::TakeAll(C().streams);
        logins = devsim::TakeAll(C().logins);
        C().finds.clear();
    }
    C().exception.Clear();  // nothing is delivered once the library ends
    C().discovered.Clear();
    devsim::StopWorkers(streams);
    devsim::StopWorkers(logins);
    C().discovery.Stop();
    return true;
}

int32_t Ndv_GetLastError()
{
    return t_lastError;
}

bool Ndv_SetExceptionHandler(fNdvException cb, void* user)
{
    LogCall("Ndv_SetExceptionHandler()");
    C().exception.Set(cb, user);
    return true;
}

bool Ndv_SetDiscoveryHandler(fNdvDiscovery cb, void* user)
{
    LogCall("Ndv_SetDiscoveryHandler()");
    C().discovered.Set(cb, user);
    return true;
}

// Returns at once; the answers come on the discovery worker. The address range is only logged, and
// each LAN device answers whatever the range.
bool Ndv_StartDiscovery(const char* from, const char* to)
{
    LogCall("Ndv_StartDiscovery(%s,%s)", from ? from : "", to ? to : "");
    devsim::EnsureLoaded();
    // A search still running is ended first, so that only one worker reports at a time.
    C().discovery.Stop();
    C().discovery.Start([](devsim::StopFlag& stop) {
        if (!stop.Sleep(devsim::ScaledMs(50)))
            return;
        // Every device answers once, and once more a while later (a late answer).
        for (int round = 0; round < 2 && !stop.Stopped(); ++round) {
            if (round == 1 && !stop.Sleep(800))
                return;
            // As there are two rounds, the handler normally gets the same device twice and has to
            // cope with duplicates.
            for (auto& d : devsim::Devices("uniview")) {
                if (!d->lan || stop.Stopped())
                    continue;
                NDV_DISCOVERED r{};
                std::snprintf(r.name, sizeof r.name, "%s", d->name.c_str());
                std::snprintf(r.address, sizeof r.address, "%s", d->address.c_str());
                r.port = d->port;
                std::snprintf(r.mac, sizeof r.mac, "%s", d->mac.c_str());
                std::memcpy(r.extra, "UNV-EXT\0", 8);
                r.deviceType = d->type;
                C().discovered.Call(&r);
            }
        }
    });
    return true;
}

// Returns the login handle, or 0 on failure. The checks run in a fixed order: unreachable device,
// scripted login error, user, password. A wrong user is therefore reported even when the password
// is wrong too.
int32_t Ndv_Login(const NDV_LOGIN_INFO* in, NDV_LOGIN_OUT* out)
{
    if (!in)
        return 0;
    // The fields may be filled to the last byte without a terminator, so the length is bounded by
    // the array size.
    std::string address(in->address, strnlen(in->address, sizeof in->address));
    std::string user(in->user, strnlen(in->user, sizeof in->user));
    std::string password(in->password, strnlen(in->password, sizeof in->password));
    LogCall("Ndv_Login(%s,%d,%s)", address.c_str(), in->port, user.c_str());
    devsim::EnsureLoaded();
    DevicePtr dev = devsim::FindByAddress("uniview", address, in->port);
    if (!dev || dev->faults.offline) {
        t_lastError = NDV_ERR_OFFLINE;
        return 0;
    }
    if (dev->faults.loginError) {
        t_lastError = dev->faults.loginError;
        return 0;
    }
    if (dev->user != user) {
        t_lastError = NDV_ERR_USER;
        return 0;
    }
    if (dev->password != password) {
        t_lastError = NDV_ERR_PASSWORD;
        return 0;
    }
    if (out)
        std::memset(out, 0, sizeof *out);
    // Done before the handle goes out, so the first Ndv_GetConfig already finds a record.
    devsim::SeedConfig(*dev, [&](devsim::ConfigRecords& rec) { Seed(*dev, rec); });
    auto l = std::make_shared<Login>();
    l->dev = dev;
    {
        // The id is assigned before the worker starts, since alarms and the drop report carry it.
        std::lock_guard<std::mutex> lock(C().mutex);
        l->id = NextHandle();
        C().logins[l->id] = l;
    }
    l->worker.Start([l](devsim::StopFlag& stop) { RunLogin(l, stop); });
    return l->id;
}

// Looks into the map directly instead of using FindLogin, so a dropped login can and must still be
// logged out. The login and its streams leave the maps under one lock, which keeps others from
// finding half of them.
bool Ndv_Logout(int32_t login)
{
    LogCall("Ndv_Logout(%d)", login);
    LoginPtr l;
    std::vector<StreamPtr> streams;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        auto it = C().logins.find(login);
        if (it == C().logins.end()) {
            t_lastError = NDV_ERR_HANDLE;
            return false;
        }
        l = it->second;
        C().logins.erase(it);
        streams = devsim::TakeOfLogin(C().streams, l);
    }
    devsim::StopWorkers(streams);
    l->worker.Stop();
    return true;
}

// A null info fails without a new error code. Names and ids longer than their field are cut,
// always with a terminator.
bool Ndv_GetDeviceInfo(int32_t login, NDV_DEVICE_INFO* info)
{
    LogCall("Ndv_GetDeviceInfo(%d)", login);
    LoginPtr l = FindLogin(login);
    if (!l || !info)
        return false;
    std::memset(info, 0, sizeof *info);
    info->deviceType = l->dev->type;
    info->alarmIn = uint16_t(l->dev->alarmIn);
    info->alarmOut = uint16_t(l->dev->alarmOut);
    info->channels = int32_t(l->dev->channels.size());
    std::snprintf(info->serial, sizeof info->serial, "%s", l->dev->id.c_str());
    return true;
}

bool Ndv_SetAlarmHandler(int32_t login, fNdvAlarm cb, void* user)
{
    LogCall("Ndv_SetAlarmHandler(%d)", login);
    LoginPtr l = FindLogin(login);
    if (!l)
        return false;
    // Waits for an alarm being delivered, so after the return the previous handler and its user
    // pointer are no longer in use.
    std::lock_guard<std::mutex> lock(l->cbMutex);
    l->alarmCb = cb;
    l->alarmUser = user;
    return true;
}

// Returns the number of bytes copied, 0 for a bad login, buffer or size, and a negative value when
// the device gives no record. The channel is only logged; the record is always read from index 0.
int32_t Ndv_GetConfig(int32_t login, int32_t channel, int32_t command, void* buffer, int32_t size)
{
    LogCall("Ndv_GetConfig(%d,%d,%d,%d)", login, channel, command, size);
    LoginPtr l = FindLogin(login);
    if (!l || !buffer || size <= 0)
        return 0;
    devsim::LogConfigCall(*l->dev, {"get", command, channel, size, 0});
    devsim::ConfigScript script;
    // A scripted negative result is returned as it is, while a positive one or a missing answer
    // becomes -1. A script with result 0 that does answer falls through to the stored record.
    if (devsim::TakeConfigScript(*l->dev, command, &script) && (script.noAnswer || script.result != 0))
        return script.result < 0 ? script.result : -1;
    std::string rec;
    if (!devsim::GetConfigRecord(*l->dev, command, 0, &rec))
        return -1;
    // A buffer of 100 bytes for a record of 200 gets the first 100, and 100 is returned; the rest
    // is dropped without an error.
    int32_t n = std::min<int32_t>(size, int32_t(rec.size()));
    std::memcpy(buffer, rec.data(), size_t(n));
    return n;
}

// The two unnamed pointers are ignored: pictures arrive only through the handlers set afterwards
// on the returned handle, for which RunStream waits at its start.
int32_t Ndv_StartLive(int32_t login, const NDV_PREVIEW* preview, void*, void*)
{
    LogCall("Ndv_StartLive(%d,%d,%d,%d)", login, preview ? preview->channel : -1, preview ? preview->streamKind : -1,
            preview ? preview->linkMode : -1);
    LoginPtr l = FindLogin(login);
    if (!l || !preview)
        return 0;
    auto s = std::make_shared<Stream>();
    s->kind = Stream::Live;
    s->login = l;
    // Callers count channels from 1, the feed from 0.
    if (!s->feed.OpenLive(*l->dev, preview->channel - 1, preview->streamKind == 1)) {
        t_lastError = NDV_ERR_REFUSED;
        return 0;
    }
    AddStream(s);
    s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    return s->handle;
}

bool Ndv_StopLive(int32_t handle)
{
    LogCall("Ndv_StopLive(%d)", handle);
    return StopStream(handle, 1 << Stream::Live);
}

bool Ndv_SetVideoFrameHandler(int32_t handle, fNdvVideoFrame cb, int32_t, void* user)
{
    LogCall("Ndv_SetVideoFrameHandler(%d)", handle);
    StreamPtr s = FindStream(handle);
    if (!s)
        return false;
    // Handler and user pointer change together under the delivery lock, so a frame never meets a
    // new handler with the old pointer.
    std::lock_guard<std::recursive_mutex> lock(s->cbMutex);
    s->videoCb = cb;
    s->videoUser = user;
    return true;
}

bool Ndv_SetAudioFrameHandler(int32_t handle, fNdvAudioFrame cb, int32_t, void* user)
{
    LogCall("Ndv_SetAudioFrameHandler(%d)", handle);
    StreamPtr s = FindStream(handle);
    // An unknown handle and the test switch end in the same error code.
    if (!s || C().refuseAudio) {
        t_lastError = NDV_ERR_REFUSED;
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(s->cbMutex);
    s->audioCb = cb;
    s->audioUser = user;
    return true;
}

bool Ndv_SoundOn(int32_t handle)
{
    LogCall("Ndv_SoundOn(%d)", handle);
    StreamPtr s = FindStream(handle);
    if (!s)
        return false;
    s->sound = true;
    return true;
}

bool Ndv_SoundOff(int32_t handle)
{
    LogCall("Ndv_SoundOff(%d)", handle);
    StreamPtr s = FindStream(handle);
    if (!s)
        return false;
    s->sound = false;
    return true;
}

// Asks every live stream of the login for a key frame; channel and stream kind are only logged.
// The result is true even if no stream matches.
bool Ndv_MakeKeyFrame(int32_t login, int32_t channel, int32_t stream)
{
    LogCall("Ndv_MakeKeyFrame(%d,%d,%d)", login, channel, stream);
    std::lock_guard<std::mutex> lock(C().mutex);
    for (auto& e : C().streams)
        if (e.second->login->id == login && e.second->kind == Stream::Live)
            e.second->feed.RequestKeyFrame();
    return true;
}

int32_t Ndv_PlayFile(int32_t login, const NDV_PLAYBACK_FILE* file)
{
    LogCall("Ndv_PlayFile(%d,%s)", login, file ? file->name : "");
    LoginPtr l = FindLogin(login);
    if (!l || !file)
        return 0;
    const devsim::Recording* r = FindRecording(*l->dev, file->name);
    if (!r) {
        t_lastError = NDV_ERR_NO_RECORD;
        return 0;
    }
    // No subtraction here, unlike in Ndv_PlayTime: a recording already holds its channel counted
    // from 0.
    StreamPtr s = StartRange(login, r->channel, r->start, r->end, Stream::Playback);
    if (!s)
        return 0;
    AddStream(s);
    s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    return s->handle;
}

int32_t Ndv_PlayTime(int32_t login, const NDV_PLAYBACK_TIME* cond)
{
    LogCall("Ndv_PlayTime(%d,%d,%lld,%lld,%d,%d)", login, cond ? cond->channel : -1,
            cond ? (long long)cond->start : 0LL, cond ? (long long)cond->end : 0LL, cond ? cond->linkMode : 0,
            cond ? cond->value28 : 0);
    if (!cond)
        return 0;
    // StartRange checks the login, so a bad one ends here with its error set.
    StreamPtr s = StartRange(login, cond->channel - 1, cond->start, cond->end, Stream::Playback);
    if (!s)
        return 0;
    AddStream(s);
    s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    return s->handle;
}

bool Ndv_StopPlayback(int32_t handle)
{
    LogCall("Ndv_StopPlayback(%d)", handle);
    return StopStream(handle, 1 << Stream::Playback);
}

bool Ndv_PlaybackControl(int32_t handle, int32_t command, void* value)
{
    long long v = 0;
    // The command decides how wide the caller's value is: 64 bits for a time, 32 for a speed. For
    // the query commands it is an output and is not read.
    if (value && (command == NDV_CTRL_SET_TIME))
        v = *static_cast<int64_t*>(value);
    else if (value && command == NDV_CTRL_SPEED)
        v = *static_cast<int32_t*>(value);
    LogCall("Ndv_PlaybackControl(%d,%d,%lld)", handle, command, v);
    StreamPtr s = FindStream(handle);
    // Downloads pass this check as well, since their progress is queried through this function.
    if (!s || s->kind == Stream::Live) {
        t_lastError = NDV_ERR_HANDLE;
        return false;
    }
    switch (command) {
    case NDV_CTRL_PAUSE: s->feed.Pause(true); return true;
    case NDV_CTRL_RESUME: s->feed.Pause(false); return true;
    case NDV_CTRL_GET_TIME:
        if (!value)
            return false;
        *static_cast<int64_t*>(value) = s->playTime.load();
        return true;
    case NDV_CTRL_GET_DOWNLOADED:
        if (!value || s->kind != Stream::Download || C().uncountedDownloads)
            return false;
        *static_cast<int64_t*>(value) = s->downloaded.load();
        return true;
    case NDV_CTRL_SET_TIME:
        // Both ends of the range are allowed; a time outside leaves the position as it was.
        if (!value || v < s->feed.From() || v > s->feed.To())
            return false;
        s->feed.SeekTime(v);
        return true;
    case NDV_CTRL_SPEED: {
        // 9 is real time; each step up or down doubles or halves it.
        int speed = int(std::clamp<long long>(v, 1, 17));
        s->feed.SetPlaySpeed(speed >= 9 ? double(1 << (speed - 9)) : 1.0 / double(1 << (9 - speed)));
        return true;
    }
    default: return false;
    }
}

// Login, scripted error, recording and range are checked before the file is opened, because
// opening empties an existing file at that path. The mode is only logged.
int32_t Ndv_Download(int32_t login, const NDV_PLAYBACK_FILE* file, const char* path, int32_t mode)
{
    LogCall("Ndv_Download(%d,%s,%s,%d)", login, file ? file->name : "", path ? path : "", mode);
    LoginPtr l = FindLogin(login);
    if (!l || !file || !path)
        return 0;
    if (l->dev->faults.downloadError) {
        t_lastError = l->dev->faults.downloadError;
        return 0;
    }
    const devsim::Recording* r = FindRecording(*l->dev, file->name);
    if (!r) {
        t_lastError = NDV_ERR_NO_RECORD;
        return 0;
    }
    StreamPtr s = StartRange(login, r->channel, r->start, r->end, Stream::Download);
    if (!s)
        return 0;
    s->path = path;
    // The file is made when the download is asked for: one that cannot be made is refused.
    s->file = std::fopen(path, "wb");
    if (!s->file) {
        t_lastError = NDV_ERR_CREATE_FILE;
        return 0;
    }
    s->feed.SetPace(32);
    AddStream(s);
    s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    return s->handle;
}

bool Ndv_StopDownload(int32_t handle)
{
    LogCall("Ndv_StopDownload(%d)", handle);
    return StopStream(handle, 1 << Stream::Download);
}

// Collects all matches at once and returns a handle to the copy, which stays readable after a
// logout until it is closed or the library is cleaned up.
int32_t Ndv_FindFiles(int32_t login, const NDV_FIND_COND* cond)
{
    LogCall("Ndv_FindFiles(%d,%d)", login, cond ? cond->channel : -1);
    LoginPtr l = FindLogin(login);
    if (!l || !cond)
        return 0;
    auto f = std::make_shared<Find>();
    for (auto& r : l->dev->recordings) {
        // Touching ends do not overlap: a recording from 100 to 200 is not found by a search from
        // 200 to 300, but is by one from 199.
        if (r.channel != cond->channel - 1 || r.end <= cond->start || r.start >= cond->end)
            continue;
        NDV_FOUND_FILE file{};
        std::snprintf(file.name, sizeof file.name, "%s", r.name.c_str());
        file.start = r.start;
        file.end = r.end;
        file.fileType = uint8_t(r.type);
        f->files.push_back(file);
    }
    // No handle is given out for an empty result, so an open search has at least one file to read.
    if (f->files.empty()) {
        t_lastError = NDV_ERR_NO_RECORD;
        return 0;
    }
    std::lock_guard<std::mutex> lock(C().mutex);
    int32_t h = NextHandle();
    C().finds[h] = f;
    return h;
}

// Copies one entry and moves on. At the end, or with an unknown handle or null file, it returns
// false and changes neither position nor last error.
bool Ndv_NextFile(int32_t find, NDV_FOUND_FILE* file)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = C().finds.find(find);
    if (it == C().finds.end() || !file || it->second->next >= it->second->files.size())
        return false;
    *file = it->second->files[it->second->next++];
    return true;
}

int32_t Ndv_CloseFind(int32_t find)
{
    LogCall("Ndv_CloseFind(%d)", find);
    std::lock_guard<std::mutex> lock(C().mutex);
    return C().finds.erase(find) ? 1 : 0;
}

int32_t NdvSim_CallCount()
{
    return g_calls.Count();
}

int32_t NdvSim_CallLine(int32_t index, char* buffer, int32_t size)
{
    return g_calls.Line(index, buffer, size);
}

void NdvSim_ClearCalls()
{
    g_calls.Clear();
}

// Calls the handler on the caller's own thread, under the delivery lock so it cannot mix with a
// frame from the worker. True only means the stream exists; a handler need not be set.
bool NdvSim_InjectVideo(int32_t handle, const NDV_VIDEO_FRAME* frame)
{
    StreamPtr s = FindStream(handle);
    if (!s || !frame)
        return false;
    std::lock_guard<std::recursive_mutex> lock(s->cbMutex);
    if (s->videoCb)
        s->videoCb(handle, frame, s->videoUser);
    return true;
}

// Affects later attempts to set a handler; those already set keep receiving audio.
void NdvSim_RefuseAudioHandler(bool refuse)
{
    C().refuseAudio = refuse;
}

void NdvSim_UntoldWriteFailures(bool untold)
{
    C().untoldWriteFailures = untold;
}

void NdvSim_UncountedDownloads(bool uncounted)
{
    C().uncountedDownloads = uncounted;
}

// Read once when a stream's worker begins, so it has to be set before the download is started.
void NdvSim_CutDownloadsAt(int32_t percent)
{
    C().cutDownloadsAt = percent;
}

void NdvSim_HoldDownloads(bool hold)
{
    C().holdDownloads = hold;
}

// Counts registered streams. One that ran to its end or lost its login still counts until it is
// stopped, logged out or cleaned up.
int32_t NdvSim_OpenStreams()
{
    std::lock_guard<std::mutex> lock(C().mutex);
    return int32_t(C().streams.size());
}

/*
 * Plays the part of a recorder's client library: logins, live streams, playback, downloads, talk,
 * alarms and searches are answered from simulated devices. An exported call checks its arguments,
 * finds its handle in the tables of Core, and then answers directly or starts a worker that paces
 * feed data into the client's callback or a file. Init must come before a login, and streams,
 * talk, alarms and searches start from a login's handle. One mutex guards the tables, and workers
 * are stopped outside it because they may need it themselves. Failures leave a code for the
 * calling thread.
 */
#include "platform/hcnetsdk/HCNetSDK.h"

#include "adapters/common/PrivateFrame.h"
#include "platform/devsim/CallLog.h"
#include "platform/devsim/DevConfig.h"
#include "platform/devsim/DevSim.h"
#include "platform/devsim/DevSimFeed.h"
#include "platform/devsim/DevSimScript.h"
#include "platform/devsim/HandleTable.h"
#include "platform/devsim/Handler.h"
#include "platform/hcnetsdk/HikStreamHeader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include "adapters/common/FieldTime.h"

namespace {

using DevicePtr = std::shared_ptr<const devsim::Device>;

// One value per thread: NET_DVR_GetLastError must run on the thread whose call failed, and a
// failure on another thread cannot overwrite it.
thread_local uint32_t t_lastError = 0;

bool Fail(uint32_t code)
{
    t_lastError = code;
    return false;
}

// Handles count from 0, so 0 is a valid handle and -1 marks the failure.
int32_t FailHandle(uint32_t code)
{
    t_lastError = code;
    return -1;
}

// Clears the thread's code, so an error from an earlier call is not read as the result of this
// one.
bool Ok()
{
    t_lastError = 0;
    return true;
}

devsim::CallLog g_calls;
#define LogCall(...) g_calls.Add(__VA_ARGS__)

std::string KeyOf(const devsim::Device& d)
{
    return devsim::DeviceKey(d);
}

// ---- tables ----

struct Login {
    int32_t id = -1;
    DevicePtr dev;
    // True from a drop until the reconnect, and left true when the link is gone for good. It is
    // atomic because stream workers poll it while the login's worker sets it.
    std::atomic<bool> broken{false};
    std::atomic<bool> gone{false};     // connection lost for good
    // Set by NET_DVR_SetupAlarmChan and cleared when the login's last alarm channel closes.
    // RunLogin reads it without the mutex.
    std::atomic<bool> alarmArmed{false};
    devsim::Worker worker;              // alarm script and connection drop
};
using LoginPtr = std::shared_ptr<Login>;

// A live stream, playback or download: a feed paced on a worker thread.
struct Stream {
    enum Kind { Live, Playback, Download } kind = Live;
    int32_t handle = -1;
    LoginPtr login;
    int listed = 0;                     // channel as the device lists it
    int sdkChannel = 0;
    devsim::Feed feed;
    std::recursive_mutex cbMutex;       // held while a block is delivered
    fRealDataCallBack_V30 cb = nullptr; // live and playback data
    void* user = nullptr;
    // Turned true by the first play start of a playback or download. A live stream leaves it
    // false, since NET_DVR_RealPlay_V30 starts its worker directly.
    std::atomic<bool> started{false};
    std::atomic<int> level{0};          // playback speed, 2^level
    std::string path;                   // download file
    FILE* file = nullptr;               // download file, created when the download is asked for
    std::atomic<int> downloadPos{0};    // percent; 200 after a write error
    devsim::Worker worker;
    // Closes the file of a download that was opened but never started. Once RunDownload runs, it
    // owns the file and this pointer is null.
    ~Stream()
    {
        if (file)
            std::fclose(file);
    }
};
using StreamPtr = std::shared_ptr<Stream>;

// The callback and its user pointer are set before the worker starts and stay fixed, so they need
// no lock like the one in Stream.
struct Voice {
    int32_t handle = -1;
    LoginPtr login;
    fVoiceDataCallBack cb = nullptr;
    void* user = nullptr;
    devsim::Worker worker;
};
using VoicePtr = std::shared_ptr<Voice>;

// The full result of one search, copied when the search opens. It holds no login, so a logout
// leaves it usable until NET_DVR_FindClose_V30 or NET_DVR_Cleanup.
struct Find {
    std::vector<NET_DVR_FINDDATA_V30> files;
    size_t next = 0;
    bool answeredBusy = false;
};

// The mutex covers all tables, counters and settings here except msg, which is used without it. It
// is not held while a client callback runs, so a callback can make calls that take it.
struct Core {
    std::mutex mutex;
    bool inited = false;
    uint32_t connectWaitMs = 3000;
    uint32_t reconnectMs = 30000;
    bool reconnect = true;
    devsim::Handler<MSGCallBack> msg;    // alarm messages
    int32_t nextLogin = 0, nextStream = 0, nextVoice = 0, nextFind = 0, nextAlarm = 0;
    std::map<int32_t, LoginPtr> logins;
    std::map<int32_t, LoginPtr> alarms;  // alarm channel -> login
    std::map<int32_t, StreamPtr> streams;
    std::map<int32_t, VoicePtr> voices;
    std::map<int32_t, std::shared_ptr<Find>> finds;
};

Core& C()
{
    static Core* core = new Core;  // never destroyed: workers may still ask for it at exit
    return *core;
}

int32_t Next(int32_t& counter)
{
    return devsim::NextHandle(counter, 0);  // handles of each kind count from 0
}

// The shared pointer keeps the login alive after the mutex is released, even if another thread
// logs it out meanwhile.
LoginPtr FindLogin(int32_t id)
{
    return devsim::FindEntry(C().mutex, C().logins, id);
}

StreamPtr FindStream(int32_t handle)
{
    return devsim::FindEntry(C().mutex, C().streams, handle);
}

// The three kinds of stream share one table and one counter, so the number alone does not tell
// them apart. The kind test keeps each stop call to its own sort of stream.
StreamPtr TakeStream(int32_t handle, Stream::Kind kind)
{
    return devsim::TakeEntry(C().mutex, C().streams, handle, [kind](const StreamPtr& s) { return s->kind == kind; });
}

// The device's list holds analog channels first, then IP channels: 20 channels with 4 of them IP
// leave 16 analog. The result stays at 0 if the IP count exceeds the list.
int AnalogCount(const devsim::Device& d)
{
    return std::max(0, int(d.channels.size()) - d.ipChannels);
}

// The channel as the device lists it for an SDK channel number; -1 when there is none.
int ListedChannel(const devsim::Device& d, int sdk)
{
    // With 16 analog channels from number 1 and 4 IP channels from number 33, number 1 gives 0,
    // number 16 gives 15, number 33 gives 16 and number 36 gives 19. Number 17 lies in the gap and
    // gives -1.
    int analog = AnalogCount(d);
    if (sdk >= d.firstChannel && sdk < d.firstChannel + analog)
        return sdk - d.firstChannel;
    if (sdk >= d.firstIpChannel && sdk < d.firstIpChannel + d.ipChannels)
        return analog + sdk - d.firstIpChannel;
    return -1;
}

int64_t FromTime(const NET_DVR_TIME& t)
{
    return FromFieldTime(t);
}

NET_DVR_TIME ToTime(int64_t v)
{
    return ToFieldTime<NET_DVR_TIME>(v);
}

// ---- alarm script and connection drop of one login ----

void SendMessage(int32_t command, const std::string& address, void* body, uint32_t length)
{
    // The handler takes a writable address, so it gets a copy and cannot change the device's own
    // text.
    std::string addr = address;
    C().msg.Call(command, &addr[0], static_cast<char*>(body), length);
}

void RaiseAlarm(const devsim::Device& d, const devsim::AlarmStep& step)
{
    // Status 0 writes 1 into the channel's slot, and any other status writes 0.
    int8_t flag = step.status == 0 ? 1 : 0;
    if (step.form == COMM_ALARM) {
        NET_DVR_ALARMINFO body{};
        body.alarmType = step.type;
        // The older body has 16 channel slots and the V30 body below has 64. A step outside the
        // range still sends its message, with every slot left at 0.
        if (step.channel >= 0 && step.channel < 16)
            body.channel[step.channel] = flag;
        SendMessage(COMM_ALARM, d.address, &body, sizeof body);
    } else {
        NET_DVR_ALARMINFO_V30 body{};
        body.alarmType = step.type;
        if (step.channel >= 0 && step.channel < 64)
            body.channel[step.channel] = uint8_t(flag);
        SendMessage(COMM_ALARM_V30, d.address, &body, sizeof body);
    }
}

// Runs for the life of the login. RunScript calls the first function for an alarm step and the
// second for a connection drop; the second returns true only after a reconnect.
void RunLogin(LoginPtr login, devsim::StopFlag& stop)
{
    const devsim::Device& d = *login->dev;
    devsim::RunScript(
        d, stop, std::chrono::steady_clock::now(),
        [&](const devsim::AlarmStep& step) {
            // Steps that fall due while no alarm channel is open or the link is down are
            // discarded, not kept for later.
            if (login->alarmArmed && !login->broken)
                RaiseAlarm(d, step);
        },
        [&] {
            login->broken = true;
            devsim::Note(KeyOf(d), "connection dropped");
            bool reconnect;
            uint32_t interval;
            {
                // Both settings are copied together and the lock is released before the sleep. A
                // change through NET_DVR_SetReconnect during the wait therefore has no effect on
                // this drop.
                std::lock_guard<std::mutex> lock(C().mutex);
                reconnect = C().reconnect;
                interval = C().reconnectMs;
            }
            // broken stays true beside gone: streams caught in WaitConnected see gone and end, and
            // UsableLogin refuses new work on this login.
            if (!reconnect) {
                login->gone = true;
                return false;
            }
            // A stop during the wait ends the script with the link still marked broken, so a
            // logout need not sit out the whole interval.
            if (!stop.Sleep(devsim::ScaledMs(interval)))
                return false;
            login->broken = false;
            devsim::Note(KeyOf(d), "reconnected");
            return true;
        });
}

// ---- streams ----

void Deliver(Stream& s, uint32_t type, const void* data, size_t size)
{
    // Holding the lock through the callback means a change of callback on another thread waits for
    // the block to end. The lock is recursive so that the callback itself may call
    // NET_DVR_SetPlayDataCallBack_V40 on its own stream.
    std::lock_guard<std::recursive_mutex> lock(s.cbMutex);
    if (s.cb)
        s.cb(s.handle, type, static_cast<uint8_t*>(const_cast<void*>(data)), uint32_t(size), s.user);
}

HIK_STREAM_HEADER HeaderOf(const devsim::Feed& feed)
{
    // A feed without sound is tested first; A-law or mu-law matters only when there is audio.
    uint16_t audio = !feed.HasAudio() ? HIK_AUDIO_NONE : feed.AudioALaw() ? HIK_AUDIO_G711A : HIK_AUDIO_G711U;
    const devsim::MediaInfo& v = feed.Video();
    return MakeHikStreamHeader(feed.H265(), v.width, v.height, v.fps, audio);
}

// Waits out a dropped connection; false when the link is gone or the stream stopped.
bool WaitConnected(Stream& s, devsim::StopFlag& stop)
{
    if (!s.login->broken)
        return true;
    // Polls in short sleeps, so the worker notices a stop, a lost link or a reconnect soon after
    // it happens.
    while (s.login->broken) {
        if (s.login->gone || !stop.Sleep(5))
            return false;
    }
    // A decoder cannot continue from frames that depend on ones lost in the gap, so a key frame is
    // asked for before the feed takes up its pace again.
    s.feed.RequestKeyFrame();
    s.feed.Restart();
    return true;
}

// A live stream or a playback: the header, then a block a frame.
void RunStream(StreamPtr s, devsim::StopFlag& stop)
{
    // The header goes out once, before any frame, because it carries the codec, picture size and
    // audio format. With no callback set at this moment it is dropped, so a playback client sets
    // its callback before the play start.
    HIK_STREAM_HEADER h = HeaderOf(s->feed);
    Deliver(*s, NET_DVR_SYSHEAD, &h, sizeof h);
    devsim::FeedFrame f;
    while (s->feed.Next(stop, &f)) {
        if (!WaitConnected(*s, stop))
            return;
        std::string frame = devsim::WrapPrivateFrame(s->feed, f);
        Deliver(*s, NET_DVR_STREAMDATA, frame.data(), frame.size());
    }
}

void RunDownload(StreamPtr s, devsim::StopFlag& stop)
{
    // Takes the file over from the stream, so that the destructor does not close it a second time.
    FILE* file = s->file;
    s->file = nullptr;
    HIK_STREAM_HEADER h = HeaderOf(s->feed);
    bool ok = std::fwrite(&h, 1, sizeof h, file) == sizeof h;
    devsim::FeedFrame f;
    // A failed or short write ends the loop at once, and so does a stop or a link that is gone.
    while (ok && s->feed.Next(stop, &f)) {
        if (!WaitConnected(*s, stop))
            break;
        std::string frame = devsim::WrapPrivateFrame(s->feed, f);
        ok = std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
        // A progress of 0.456 reads as 45. The cap of 99 keeps a client that waits for 100 from
        // using the file before it is closed.
        int pos = int(std::floor(s->feed.Progress() * 100.0));
        s->downloadPos = std::min(pos, 99);
    }
    // The close comes first in the expression so that it runs even after a failed write. Its own
    // result counts as well, since buffered data may reach the disk only here.
    ok = std::fclose(file) == 0 && ok;
    // A download stopped midway without an error matches neither branch and keeps its last
    // percentage.
    if (!ok)
        s->downloadPos = 200;  // the SDK's "network or file error" position
    else if (s->feed.AtEnd())
        s->downloadPos = 100;
}

// Stores the stream and writes its handle into it. This must come before the worker starts,
// because Deliver passes the handle to the callback.
int32_t AddStream(const StreamPtr& s)
{
    return devsim::AddEntry(C().mutex, C().streams, C().nextStream, 0, s, &Stream::handle);
}

// A live stream or a recording needs a login whose link is up.
LoginPtr UsableLogin(int32_t userId)
{
    // Only a link lost for good is refused. During a passing drop the login is still accepted, and
    // a stream opened on it waits in WaitConnected before its first frame.
    LoginPtr login = FindLogin(userId);
    if (!login) {
        t_lastError = NET_DVR_INVALID_HANDLE;
        return nullptr;
    }
    if (login->gone) {
        t_lastError = NET_DVR_NETWORK_FAIL_CONNECT;
        return nullptr;
    }
    return login;
}

// The pointer leads into the device's own list, so it is valid only while the caller holds the
// login or the device.
const devsim::Recording* FindRecording(const devsim::Device& d, const char* name)
{
    if (!name)
        return nullptr;
    for (auto& r : d.recordings)
        if (r.name == name)
            return &r;
    return nullptr;
}

// PTZ calls name the live stream they steer, not a login and channel, so a playback or download
// handle counts as invalid.
StreamPtr StreamForPtz(int32_t realHandle)
{
    StreamPtr s = FindStream(realHandle);
    if (!s || s->kind != Stream::Live) {
        t_lastError = NET_DVR_INVALID_HANDLE;
        return nullptr;
    }
    return s;
}

void RunVoice(VoicePtr v, devsim::StopFlag& stop)
{
    const devsim::Device& d = *v->login->dev;
    // Takes the audio of the first channel whose media can be found. The frames stay null when no
    // channel has any, and silence is sent in their place.
    std::shared_ptr<const std::vector<devsim::Frame>> frames;
    for (auto& ch : d.channels) {
        devsim::MediaInfo mi;
        if (!ch.audioMedia.empty() && devsim::FindMedia(ch.audioMedia, &mi)) {
            frames = devsim::LoadFrames(mi);
            break;
        }
    }
    // 320 bytes every 40 ms make 8000 bytes a second.
    std::string silence(320, char(0xD5));
    devsim::Pacer pacer(25);  // 40 ms blocks
    size_t i = 0;
    while (pacer.WaitNext(stop)) {
        // The index wraps, so a clip of 3 frames plays 0, 1, 2, 0 and on until the talk stops.
        // Each block is a copy, because the callback gets a writable pointer and the frames are
        // shared.
        std::string block = frames && !frames->empty() ? (*frames)[i++ % frames->size()].data : silence;
        if (v->cb)
            v->cb(v->handle, reinterpret_cast<uint8_t*>(&block[0]), int32_t(block.size()), 1, v->user);
    }
}

}  // namespace

// ---------------------------------------------------------------- exports

bool NET_DVR_Init()
{
    LogCall("NET_DVR_Init()");
    // Comes before inited turns true, as a login that passes the inited check goes straight on to
    // look up a device.
    devsim::EnsureLoaded();
    std::lock_guard<std::mutex> lock(C().mutex);
    C().inited = true;
    return Ok();
}

bool NET_DVR_Cleanup()
{
    LogCall("NET_DVR_Cleanup()");
    // Everything running is moved out under the lock and stopped after it. A login worker takes
    // the same mutex after a drop, so waiting for it with the lock held could block for ever. The
    // time settings and handle counters keep their values for the next Init.
    std::vector<StreamPtr> streams;
    std::vector<VoicePtr> voices;
    std::vector<LoginPtr> logins;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        streams = devsim::TakeAll(C().streams);
        voices = devsim::TakeAll(C().voices);
        logins = devsim::TakeAll(C().logins);
        C().alarms.clear();
        C().finds.clear();
        C().inited = false;
    }
    C().msg.Clear();  // nothing is delivered once the library ends
    // Streams and talks stop before the logins whose state they read.
    devsim::StopWorkers(streams);
    devsim::StopWorkers(voices);
    devsim::StopWorkers(logins);
    return Ok();
}

bool NET_DVR_SetConnectTime(uint32_t waitMs, uint32_t tries)
{
    LogCall("NET_DVR_SetConnectTime(%u,%u)", waitMs, tries);
    std::lock_guard<std::mutex> lock(C().mutex);
    // The number of tries appears in the call log only; a login makes one attempt, bounded by this
    // wait.
    C().connectWaitMs = waitMs;
    return Ok();
}

bool NET_DVR_SetReconnect(uint32_t intervalMs, bool enable)
{
    LogCall("NET_DVR_SetReconnect(%u,%d)", intervalMs, int(enable));
    std::lock_guard<std::mutex> lock(C().mutex);
    C().reconnectMs = intervalMs;
    C().reconnect = enable;
    return Ok();
}

uint32_t NET_DVR_GetLastError()
{
    return t_lastError;
}

int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* user, const char* password,
                          NET_DVR_DEVICEINFO_V30* info)
{
    LogCall("NET_DVR_Login_V30(%s,%u,%s)", address ? address : "", unsigned(port), user ? user : "");
    uint32_t wait;
    {
        // The wait is copied out so that a slow device does not hold up other calls while this one
        // sleeps.
        std::lock_guard<std::mutex> lock(C().mutex);
        if (!C().inited)
            return FailHandle(NET_DVR_NOINIT);
        wait = C().connectWaitMs;
    }
    if (!address || !user || !password || !info)
        return FailHandle(NET_DVR_PARAMETER_ERROR);
    DevicePtr dev = devsim::FindByAddress("hik", address, port);
    if (!dev || dev->faults.offline)
        return FailHandle(NET_DVR_NETWORK_FAIL_CONNECT);
    // A device with a delay of 5000 ms and a wait of 3000 ms sleeps for 3000 and then times out;
    // with a delay of 1000 it sleeps for 1000 and goes on. Both times pass through ScaledMs first.
    if (dev->faults.slowMs > 0) {
        // Nothing else can reach this flag, so the sleep runs its full length.
        devsim::StopFlag never;
        never.Sleep(devsim::ScaledMs(std::min<double>(dev->faults.slowMs, wait)));
        if (uint32_t(dev->faults.slowMs) > wait)
            return FailHandle(NET_DVR_NETWORK_RECV_TIMEOUT);
    }
    // The scripted error comes ahead of the name and password checks, so it is returned even for
    // correct ones.
    if (dev->faults.loginError != 0)
        return FailHandle(uint32_t(dev->faults.loginError));
    if (dev->user != user)
        return FailHandle(NET_DVR_USERNOTEXIST);
    if (dev->password != password)
        return FailHandle(NET_DVR_PASSWORD_ERROR);

    // Filled only after every check has passed, so a refused login leaves the caller's structure
    // untouched.
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->serial, sizeof info->serial, "%s", dev->id.c_str());
    // The counts are one byte wide: 300 inputs are reported as 255, where a plain cast would give
    // 44.
    info->alarmInCount = uint8_t(std::clamp(dev->alarmIn, 0, 255));
    info->alarmOutCount = uint8_t(std::clamp(dev->alarmOut, 0, 255));
    info->deviceType = uint8_t(dev->type);
    info->analogChannels = uint8_t(std::min(AnalogCount(*dev), 255));
    info->firstChannel = uint8_t(dev->firstChannel);
    info->audioChannels = uint8_t(std::clamp(dev->talk, 0, 255));
    info->ipChannels = uint8_t(std::clamp(dev->ipChannels, 0, 255));
    info->firstIpChannel = uint16_t(dev->firstIpChannel);

    auto login = std::make_shared<Login>();
    login->dev = dev;
    {
        // The login enters the table before its worker starts.
        std::lock_guard<std::mutex> lock(C().mutex);
        login->id = Next(C().nextLogin);
        C().logins[login->id] = login;
    }
    // The worker's function holds its own reference, so the login outlives its removal from the
    // table while the script is still running.
    login->worker.Start([login](devsim::StopFlag& stop) { RunLogin(login, stop); });
    devsim::Note(KeyOf(*dev), "login");
    Ok();
    return login->id;
}

bool NET_DVR_Logout(int32_t userId)
{
    LogCall("NET_DVR_Logout(%d)", userId);
    LoginPtr login;
    std::vector<StreamPtr> streams;
    std::vector<VoicePtr> voices;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        auto it = C().logins.find(userId);
        if (it == C().logins.end())
            return Fail(NET_DVR_INVALID_HANDLE);
        login = it->second;
        C().logins.erase(it);
        // Erasing moves the iterator on by itself, so the loop has no step of its own. Alarm
        // channels of other logins stay open.
        for (auto i = C().alarms.begin(); i != C().alarms.end();)
            i = i->second == login ? C().alarms.erase(i) : std::next(i);
        streams = devsim::TakeOfLogin(C().streams, login);
        voices = devsim::TakeOfLogin(C().voices, login);
    }
    // Stops run after the lock is released, streams and talks first because they use the login.
    // The table entries are already gone, so no new call can find this login in the meantime.
    devsim::StopWorkers(streams);
    devsim::StopWorkers(voices);
    login->worker.Stop();
    devsim::Note(KeyOf(*login->dev), "logout");
    return Ok();
}

int32_t NET_DVR_SetupAlarmChan(int32_t userId)
{
    LogCall("NET_DVR_SetupAlarmChan(%d)", userId);
    // The lookup and the arming share one lock, so a logout cannot slip in between and leave a
    // channel on a removed login.
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = C().logins.find(userId);
    if (it == C().logins.end())
        return FailHandle(NET_DVR_INVALID_HANDLE);
    int32_t h = Next(C().nextAlarm);
    C().alarms[h] = it->second;
    it->second->alarmArmed = true;
    Ok();
    return h;
}

bool NET_DVR_CloseAlarmChan(int32_t alarmHandle)
{
    LogCall("NET_DVR_CloseAlarmChan(%d)", alarmHandle);
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = C().alarms.find(alarmHandle);
    if (it == C().alarms.end())
        return Fail(NET_DVR_INVALID_HANDLE);
    LoginPtr login = it->second;
    C().alarms.erase(it);
    // A login may have several alarm channels. With two open, closing one leaves it armed and
    // closing the second disarms it.
    bool stillArmed = false;
    for (auto& a : C().alarms)
        stillArmed = stillArmed || a.second == login;
    login->alarmArmed = stillArmed;
    return Ok();
}

bool NET_DVR_SetDVRMessageCallBack(MSGCallBack callback, void* user)
{
    LogCall("NET_DVR_SetDVRMessageCallBack(%s)", callback ? "handler" : "null");
    // A message being delivered ends before the handler changes.
    C().msg.Set(callback, user);
    return Ok();
}

bool NET_DVR_SetDVRConfig(int32_t userId, uint32_t command, int32_t channel, void* buffer, uint32_t size)
{
    LogCall("NET_DVR_SetDVRConfig(%d,%u,%d,%u)", userId, command, channel, size);
    LoginPtr login = UsableLogin(userId);
    if (!login)
        return false;
    if (command != NET_DVR_SET_TIMECFG)
        return Fail(NET_DVR_NOSUPPORT);
    // The size is checked before the copy; a larger buffer is accepted and its extra bytes are
    // ignored.
    if (!buffer || size < sizeof(NET_DVR_TIME))
        return Fail(NET_DVR_PARAMETER_ERROR);
    NET_DVR_TIME t;
    // Copied rather than cast, so the caller's buffer need not be aligned for the structure.
    std::memcpy(&t, buffer, sizeof t);
    char text[64];
    std::snprintf(text, sizeof text, "clock %04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    // The clock of the simulated device does not change; the request is only recorded for the
    // device.
    devsim::Note(KeyOf(*login->dev), text);
    return Ok();
}

int32_t NET_DVR_RealPlay_V30(int32_t userId, const NET_DVR_CLIENTINFO* info, fRealDataCallBack_V30 callback,
                             void* user, bool blocked)
{
    LogCall("NET_DVR_RealPlay_V30(%d,%d,0x%08x,%d)", userId, info ? info->channel : -1, info ? info->linkMode : 0u,
            int(blocked));
    LoginPtr login = UsableLogin(userId);
    if (!login)
        return -1;
    if (!info)
        return FailHandle(NET_DVR_PARAMETER_ERROR);
    auto s = std::make_shared<Stream>();
    s->kind = Stream::Live;
    s->login = login;
    s->sdkChannel = info->channel;
    // The client's number is kept for matching in MakeKey, while the listed one addresses the
    // device's media.
    s->listed = ListedChannel(*login->dev, info->channel);
    // The top bit of linkMode is handed to the feed as a flag; no other bit of it is used.
    if (s->listed < 0 || !s->feed.OpenLive(*login->dev, s->listed, (info->linkMode & 0x80000000u) != 0))
        return FailHandle(NET_DVR_CHANNEL_ERROR);
    // Set before the worker starts, because the header goes out at once. The first callback may
    // arrive before this call has returned the handle.
    s->cb = callback;
    s->user = user;
    int32_t h = AddStream(s);
    s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    Ok();
    return h;
}

bool NET_DVR_StopRealPlay(int32_t realHandle)
{
    LogCall("NET_DVR_StopRealPlay(%d)", realHandle);
    StreamPtr s = TakeStream(realHandle, Stream::Live);
    if (!s)
        return Fail(NET_DVR_INVALID_HANDLE);
    s->worker.Stop();
    return Ok();
}

static bool MakeKey(int32_t userId, int32_t channel, bool sub)
{
    LoginPtr login = UsableLogin(userId);
    if (!login)
        return false;
    // Matches are gathered under the lock and asked for a key frame after it. Several live streams
    // may show the same channel and each gets the request; with no match the call still succeeds.
    std::vector<StreamPtr> hits;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        for (auto& s : C().streams)
            if (s.second->login == login && s.second->kind == Stream::Live && s.second->sdkChannel == channel)
                hits.push_back(s.second);
    }
    for (auto& s : hits)
        s->feed.RequestKeyFrame();
    // The sub flag changes only this note, so both exported calls reach the same streams.
    devsim::Note(KeyOf(*login->dev), std::string(sub ? "key frame sub " : "key frame ") + std::to_string(channel));
    return Ok();
}

bool NET_DVR_MakeKeyFrame(int32_t userId, int32_t channel)
{
    LogCall("NET_DVR_MakeKeyFrame(%d,%d)", userId, channel);
    return MakeKey(userId, channel, false);
}

bool NET_DVR_MakeKeyFrameSub(int32_t userId, int32_t channel)
{
    LogCall("NET_DVR_MakeKeyFrameSub(%d,%d)", userId, channel);
    return MakeKey(userId, channel, true);
}

int32_t NET_DVR_StartVoiceCom(int32_t userId, fVoiceDataCallBack callback, void* user)
{
    LogCall("NET_DVR_StartVoiceCom(%d)", userId);
    LoginPtr login = UsableLogin(userId);
    if (!login)
        return -1;
    // A device that lists no talk channel refuses before anything is created.
    if (login->dev->talk <= 0)
        return FailHandle(NET_DVR_NOSUPPORT);
    auto v = std::make_shared<Voice>();
    v->login = login;
    v->cb = callback;
    v->user = user;
    {
        // The handle is given out under the lock and before the start, since RunVoice passes it to
        // the callback.
        std::lock_guard<std::mutex> lock(C().mutex);
        v->handle = Next(C().nextVoice);
        C().voices[v->handle] = v;
    }
    v->worker.Start([v](devsim::StopFlag& stop) { RunVoice(v, stop); });
    devsim::Note(KeyOf(*login->dev), "talk start");
    Ok();
    return v->handle;
}

bool NET_DVR_VoiceComSendData(int32_t voiceHandle, char* buffer, uint32_t size)
{
    LogCall("NET_DVR_VoiceComSendData(%d,%u)", voiceHandle, size);
    // The shared pointer keeps the talk alive for the note below if another thread stops it after
    // the lock is released.
    VoicePtr v;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        auto it = C().voices.find(voiceHandle);
        if (it != C().voices.end())
            v = it->second;
    }
    if (!v)
        return Fail(NET_DVR_INVALID_HANDLE);
    // An empty send with a null buffer is accepted. Only the byte count is recorded, not the sound
    // itself.
    if (!buffer && size)
        return Fail(NET_DVR_PARAMETER_ERROR);
    devsim::Note(KeyOf(*v->login->dev), "talk bytes " + std::to_string(size));
    return Ok();
}

bool NET_DVR_StopVoiceCom(int32_t voiceHandle)
{
    LogCall("NET_DVR_StopVoiceCom(%d)", voiceHandle);
    VoicePtr v;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        auto it = C().voices.find(voiceHandle);
        if (it == C().voices.end())
            return Fail(NET_DVR_INVALID_HANDLE);
        v = it->second;
        C().voices.erase(it);
    }
    // Stopped after the lock is released, so other calls go on while the last block finishes.
    v->worker.Stop();
    devsim::Note(KeyOf(*v->login->dev), "talk stop");
    return Ok();
}

// Shared end of the PTZ calls: it checks the live handle, records the request under the listed
// channel and sets the result. The simulated camera does not move.
static bool PtzNote(int32_t realHandle, const std::string& what)
{
    StreamPtr s = StreamForPtz(realHandle);
    if (!s)
        return false;
    devsim::Note(KeyOf(*s->login->dev), "ptz " + std::to_string(s->listed) + " " + what);
    return Ok();
}

bool NET_DVR_PTZControl(int32_t realHandle, uint32_t command, uint32_t stop)
{
    LogCall("NET_DVR_PTZControl(%d,%u,%u)", realHandle, command, stop);
    return PtzNote(realHandle, "control " + std::to_string(command) + " stop " + std::to_string(stop));
}

bool NET_DVR_PTZControlWithSpeed(int32_t realHandle, uint32_t command, uint32_t stop, uint32_t speed)
{
    LogCall("NET_DVR_PTZControlWithSpeed(%d,%u,%u,%u)", realHandle, command, stop, speed);
    // Tested before the handle, so a bad speed on a bad handle reports the parameter error.
    if (speed < 1 || speed > 7)
        return Fail(NET_DVR_PARAMETER_ERROR);
    return PtzNote(realHandle, "control " + std::to_string(command) + " stop " + std::to_string(stop) + " speed " +
                                   std::to_string(speed));
}

bool NET_DVR_PTZPreset(int32_t realHandle, uint32_t command, uint32_t preset)
{
    LogCall("NET_DVR_PTZPreset(%d,%u,%u)", realHandle, command, preset);
    return PtzNote(realHandle, "preset " + std::to_string(command) + " " + std::to_string(preset));
}

bool NET_DVR_PTZTrack(int32_t realHandle, uint32_t command)
{
    LogCall("NET_DVR_PTZTrack(%d,%u)", realHandle, command);
    return PtzNote(realHandle, "track " + std::to_string(command));
}

bool NET_DVR_PTZCruise(int32_t realHandle, uint32_t command, uint8_t tour, uint8_t point, uint16_t value)
{
    LogCall("NET_DVR_PTZCruise(%d,%u,%u,%u,%u)", realHandle, command, unsigned(tour), unsigned(point),
            unsigned(value));
    StreamPtr s = StreamForPtz(realHandle);
    if (!s)
        return false;
    const devsim::Device& d = *s->login->dev;
    bool ok = true;
    switch (command) {
    case 30:  // preset of a point (points count from 1)
    case 31:  // dwell
    case 32:  // speed
        // Points count from 1 here and from 0 in the device's tour. Command 31 for point 3 becomes
        // index 2 and field 1, the dwell.
        ok = tour >= 1 && point >= 1 && devsim::SetTourPoint(d, s->listed, tour, point - 1, int(command - 30), value);
        break;
    case 33:
        ok = tour >= 1 && point >= 1 && devsim::RemoveTourPoint(d, s->listed, tour, point - 1);
        break;
    case 37:  // run, stop
    case 38:
        break;
    default:
        return Fail(NET_DVR_PARAMETER_ERROR);
    }
    if (!ok)
        return Fail(NET_DVR_PARAMETER_ERROR);
    // Reached only when the tour was changed or a run or stop was asked for. PtzNote looks the
    // handle up again and sets the final result.
    return PtzNote(realHandle, "cruise " + std::to_string(command) + " " + std::to_string(tour) + " " +
                                   std::to_string(point) + " " + std::to_string(value));
}

bool NET_DVR_GetPTZCruise(int32_t realHandle, int32_t channel, int32_t tour, NET_DVR_CRUISE_RET* out)
{
    LogCall("NET_DVR_GetPTZCruise(%d,%d,%d)", realHandle, channel, tour);
    StreamPtr s = StreamForPtz(realHandle);
    if (!s)
        return false;
    if (!out || tour < 1 || tour > 32)
        return Fail(NET_DVR_PARAMETER_ERROR);
    int listed = ListedChannel(*s->login->dev, channel);
    if (listed < 0)
        return Fail(NET_DVR_CHANNEL_ERROR);
    // Unused points read as zeros, so a tour with 5 points leaves the other 27 entries empty.
    std::memset(out, 0, sizeof *out);
    auto points = devsim::TourPoints(*s->login->dev, listed, tour);
    // The reply has 32 slots, and further points of a longer tour are left out.
    for (size_t i = 0; i < points.size() && i < 32; ++i) {
        out->point[i].preset = uint8_t(points[i].preset);
        out->point[i].dwell = uint8_t(points[i].dwell);
        out->point[i].speed = uint8_t(points[i].speed);
    }
    return Ok();
}

int32_t NET_DVR_FindFile(int32_t userId, int32_t channel, uint32_t fileType, const NET_DVR_TIME* start,
                         const NET_DVR_TIME* stop)
{
    LogCall("NET_DVR_FindFile(%d,%d,%u)", userId, channel, fileType);
    LoginPtr login = UsableLogin(userId);
    if (!login)
        return -1;
    if (!start || !stop)
        return FailHandle(NET_DVR_PARAMETER_ERROR);
    const devsim::Device& d = *login->dev;
    int listed = ListedChannel(d, channel);
    if (listed < 0)
        return FailHandle(NET_DVR_CHANNEL_ERROR);
    int64_t from = FromTime(*start), to = FromTime(*stop);
    auto find = std::make_shared<Find>();
    for (auto& r : d.recordings) {
        // Keeps whatever overlaps the asked span. A recording from 10 to 20 is skipped for a span
        // from 20 to 30, because touching ends do not count, but found for one from 19 to 30.
        if (r.channel != listed || r.end <= from || r.start >= to)
            continue;
        // Type 255 accepts every recording; any other value must match exactly.
        if (fileType != 255 && uint32_t(r.type) != fileType)
            continue;
        NET_DVR_FINDDATA_V30 f{};
        std::snprintf(f.fileName, sizeof f.fileName, "%s", r.name.c_str());
        f.start = ToTime(r.start);
        f.stop = ToTime(r.end);
        f.fileSize = r.sizeKb * 1024u;
        f.fileType = uint8_t(r.type);
        find->files.push_back(f);
    }
    // The list is complete before the lock is taken. A search that matched nothing still gets a
    // handle, and NET_DVR_FindNextFile_V30 reports the empty result.
    std::lock_guard<std::mutex> lock(C().mutex);
    int32_t h = Next(C().nextFind);
    C().finds[h] = find;
    Ok();
    return h;
}

int32_t NET_DVR_FindNextFile_V30(int32_t findHandle, NET_DVR_FINDDATA_V30* data)
{
    // The lock is held to the end because the read position moves here: two threads reading one
    // search get different files.
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = C().finds.find(findHandle);
    if (it == C().finds.end() || !data)
        return FailHandle(NET_DVR_INVALID_HANDLE);
    Find& f = *it->second;
    // This comes before the empty check, so a search without results also answers busy once. A
    // client has to ask again rather than take the first answer as final.
    if (!f.answeredBusy) {  // the device answers the first question with "still searching"
        f.answeredBusy = true;
        return NET_DVR_ISFINDING;
    }
    // No file at all and the end of a list have separate answers. These are return values, not
    // errors, and leave the thread's last error alone.
    if (f.files.empty())
        return NET_DVR_FILE_NOFIND;
    if (f.next >= f.files.size())
        return NET_DVR_NOMOREFILE;
    *data = f.files[f.next++];
    return NET_DVR_FILE_SUCCESS;
}

bool NET_DVR_FindClose_V30(int32_t findHandle)
{
    LogCall("NET_DVR_FindClose_V30(%d)", findHandle);
    std::lock_guard<std::mutex> lock(C().mutex);
    if (!C().finds.erase(findHandle))
        return Fail(NET_DVR_INVALID_HANDLE);
    return Ok();
}

// Prepares a playback or download but does not start it. The client gets the handle first, can set
// its callback, and then sends NET_DVR_PLAYSTART through a control call.
static int32_t OpenPlayback(const LoginPtr& login, int listed, int64_t from, int64_t to, Stream::Kind kind,
                            const std::string& path)
{
    if (kind == Stream::Download && login->dev->faults.downloadError)
        return FailHandle(uint32_t(login->dev->faults.downloadError));
    auto s = std::make_shared<Stream>();
    s->kind = kind;
    s->login = login;
    s->listed = listed;
    // Tested before the file is created, so a span without recordings leaves no empty file behind.
    if (!s->feed.OpenRange(*login->dev, listed, from, to))
        return FailHandle(NET_DVR_FILE_NOTFOUND);
    s->path = path;
    if (kind == Stream::Download) {
        // The file is made when the download is asked for: one that cannot be made is refused.
        s->file = std::fopen(path.c_str(), "wb");
        if (!s->file)
            return FailHandle(NET_DVR_CREATEFILE_ERROR);
        s->feed.SetPace(32.0);  // a download goes as fast as a good link
    }
    int32_t h = AddStream(s);
    Ok();
    return h;
}

int32_t NET_DVR_PlayBackByName(int32_t userId, const char* fileName, uint32_t window)
{
    LogCall("NET_DVR_PlayBackByName(%d,%s,%u)", userId, fileName ? fileName : "", window);
    LoginPtr login = UsableLogin(userId);
    if (!login)
        return -1;
    // A null name finds nothing and so is reported as a missing file, not as a bad parameter.
    const devsim::Recording* r = FindRecording(*login->dev, fileName);
    if (!r)
        return FailHandle(NET_DVR_FILE_NOTFOUND);
    return OpenPlayback(login, r->channel, r->start, r->end, Stream::Playback, std::string());
}

int32_t NET_DVR_PlayBackByTime(int32_t userId, int32_t channel, const NET_DVR_TIME* start, const NET_DVR_TIME* stop,
                               uint32_t window)
{
    LogCall("NET_DVR_PlayBackByTime(%d,%d,%u)", userId, channel, window);
    LoginPtr login = UsableLogin(userId);
    if (!login)
        return -1;
    if (!start || !stop)
        return FailHandle(NET_DVR_PARAMETER_ERROR);
    int listed = ListedChannel(*login->dev, channel);
    if (listed < 0)
        return FailHandle(NET_DVR_CHANNEL_ERROR);
    return OpenPlayback(login, listed, FromTime(*start), FromTime(*stop), Stream::Playback, std::string());
}

bool NET_DVR_SetPlayDataCallBack_V40(int32_t playHandle, fPlayDataCallBack_V40 callback, void* user)
{
    LogCall("NET_DVR_SetPlayDataCallBack_V40(%d)", playHandle);
    StreamPtr s = FindStream(playHandle);
    if (!s || s->kind != Stream::Playback)
        return Fail(NET_DVR_INVALID_HANDLE);
    // Waits for a block in delivery on another thread. After this call returns, the old callback
    // and its user pointer are no longer used by this stream.
    std::lock_guard<std::recursive_mutex> lock(s->cbMutex);
    s->cb = callback;
    s->user = user;
    return Ok();
}

static bool StartStream(const StreamPtr& s)
{
    // The exchange lets one caller alone start the worker, even when two threads ask together. A
    // repeated start succeeds and does nothing.
    if (s->started.exchange(true))
        return Ok();
    if (s->kind == Stream::Download)
        s->worker.Start([s](devsim::StopFlag& stop) { RunDownload(s, stop); });
    else
        s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    return Ok();
}

static bool Control(int32_t playHandle, uint32_t command, uint32_t in)
{
    StreamPtr s = FindStream(playHandle);
    // Live streams have no position or speed, so their handles are refused here.
    if (!s || s->kind == Stream::Live)
        return Fail(NET_DVR_INVALID_HANDLE);
    switch (command) {
    case NET_DVR_PLAYSTART:
        return StartStream(s);
    case NET_DVR_PLAYPAUSE:
        s->feed.Pause(true);
        return Ok();
    case NET_DVR_PLAYRESTART:
        s->feed.Pause(false);
        return Ok();
    case NET_DVR_PLAYFAST:
    case NET_DVR_PLAYSLOW: {
        // Each step doubles or halves the speed: level 2 plays at 4 times, level -1 at half. The
        // limits of 4 and -4 give 16 times and one sixteenth; a step beyond them fails and leaves
        // the speed as it was.
        int level = s->level.load() + (command == NET_DVR_PLAYFAST ? 1 : -1);
        if (level > 4 || level < -4)
            return Fail(NET_DVR_PARAMETER_ERROR);
        s->level = level;
        s->feed.SetPlaySpeed(std::ldexp(1.0, level));
        return Ok();
    }
    case NET_DVR_PLAYSETPOS:
        if (in > 100)
            return Fail(NET_DVR_PARAMETER_ERROR);
        // The position is a percentage of the opened span. With From 1000 and To 4600, position 25
        // seeks to 1000 + 3600 * 25 / 100 = 1900. Multiplying first matters, as 25 / 100 alone
        // would be 0 in whole numbers.
        s->feed.SeekTime(s->feed.From() + (s->feed.To() - s->feed.From()) * int64_t(in) / 100);
        return Ok();
    default:
        return Fail(NET_DVR_NOSUPPORT);
    }
}

bool NET_DVR_PlayBackControl_V40(int32_t playHandle, uint32_t command, void* in, uint32_t inSize, void* out,
                                 uint32_t* outSize)
{
    LogCall("NET_DVR_PlayBackControl_V40(%d,%u)", playHandle, command);
    (void)out;
    // A missing or short input counts as 0, so NET_DVR_PLAYSETPOS without a value goes back to the
    // start.
    uint32_t value = 0;
    if (in && inSize >= sizeof value)
        std::memcpy(&value, in, sizeof value);
    if (outSize)
        *outSize = 0;
    return Control(playHandle, command, value);
}

bool NET_DVR_PlayBackControl(int32_t playHandle, uint32_t command, uint32_t in, uint32_t* out)
{
    LogCall("NET_DVR_PlayBackControl(%d,%u,%u)", playHandle, command, in);
    if (out)
        *out = 0;
    return Control(playHandle, command, in);
}

bool NET_DVR_StopPlayBack(int32_t playHandle)
{
    LogCall("NET_DVR_StopPlayBack(%d)", playHandle);
    StreamPtr s = TakeStream(playHandle, Stream::Playback);
    if (!s)
        return Fail(NET_DVR_INVALID_HANDLE);
    s->worker.Stop();
    return Ok();
}

int32_t NET_DVR_GetFileByName(int32_t userId, const char* fileName, const char* savePath)
{
    LogCall("NET_DVR_GetFileByName(%d,%s,%s)", userId, fileName ? fileName : "", savePath ? savePath : "");
    LoginPtr login = UsableLogin(userId);
    if (!login)
        return -1;
    if (!savePath || !*savePath)
        return FailHandle(NET_DVR_PARAMETER_ERROR);
    const devsim::Recording* r = FindRecording(*login->dev, fileName);
    if (!r)
        return FailHandle(NET_DVR_FILE_NOTFOUND);
    // Paths come with the PC's separators; this file system takes "/".
    std::string path = savePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return OpenPlayback(login, r->channel, r->start, r->end, Stream::Download, path);
}

int32_t NET_DVR_GetDownloadPos(int32_t fileHandle)
{
    StreamPtr s = FindStream(fileHandle);
    if (!s || s->kind != Stream::Download)
        return FailHandle(NET_DVR_INVALID_HANDLE);
    // From 0 to 99 while writing, 100 when the file is complete and closed, 200 after a write
    // error. It stays 0 until the download is started.
    return s->downloadPos.load();
}

// Extra delay in milliseconds for NET_DVR_StopGetFile. It is atomic because a test may set it
// while another thread is stopping a download.
std::atomic<int> g_fileStopMs{0};

bool NET_DVR_StopGetFile(int32_t fileHandle)
{
    LogCall("NET_DVR_StopGetFile(%d)", fileHandle);
    StreamPtr s = TakeStream(fileHandle, Stream::Download);
    if (!s)
        return Fail(NET_DVR_INVALID_HANDLE);
    // The handle is gone at once; the device's answer may take its time.
    if (const int ms = g_fileStopMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // The worker goes on writing during the delay above and is stopped only here.
    s->worker.Stop();
    return Ok();
}

// ---------------------------------------------------------------- test hooks

int32_t HCNetSim_CallCount()
{
    return g_calls.Count();
}

bool HCNetSim_CallLine(int32_t n, char* buffer, int32_t size)
{
    // A negative result from the log means there is no such line to give.
    return g_calls.Line(n, buffer, size) >= 0;
}

void HCNetSim_ClearCalls()
{
    g_calls.Clear();
}

bool HCNetSim_InjectMessage(int32_t command, const char* address, const void* body, uint32_t length)
{
    // The handler takes writable memory, so it works on a copy and the caller's body stays
    // unchanged. The message is sent whether or not an alarm channel is open.
    std::vector<char> copy(static_cast<const char*>(body), static_cast<const char*>(body) + (body ? length : 0));
    SendMessage(command, address ? address : "", body ? copy.data() : nullptr, length);
    return true;
}

void HCNetSim_SetFileStopMs(int32_t ms)
{
    g_fileStopMs = ms;
}

int32_t HCNetSim_OpenCount()
{
    std::lock_guard<std::mutex> lock(C().mutex);
    // Counts what runs on workers or could; open alarm channels and searches are not included. A
    // client that has closed everything brings this back to 0.
    return int32_t(C().streams.size() + C().voices.size() + C().logins.size());
}

// Quarvel stand-in over the simulated device set. Every stream, playback, download, talk and
// alarm script runs on a worker of its own; stopping one joins its worker, so no callback of it
// runs after the stop returns.
#include "Quarvel.h"

#include "NorvStream.h"
#include "QuarvelConfig.h"
#include "platform/devsim/DevSim.h"
#include "platform/devsim/DevSimFeed.h"
#include "platform/devsim/HandleTable.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include "adapters/common/FieldTime.h"

namespace {

using devsim::Device;
using DevicePtr = std::shared_ptr<const Device>;
// Limits the lookups by id and by address, the LAN search and the network change to this maker's
// devices.
const char* const kMaker = "norv";

// Kept per thread, so a caller reads the reason of its own last failure. Among the calls below a
// success leaves the old value in place, except login, which sets 0; the value means something
// only after a failure.
thread_local int t_lastError = 0;

int Fail(int code)
{
    t_lastError = code;
    return 0;
}

// Fills a fixed text field: the tail is zeroed and the text is cut to leave a terminator. A field
// of 8 given "ABCDEFGHIJ" holds "ABCDEFG".
template <size_t N>
void CopyText(char (&dst)[N], const std::string& src)
{
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

QUARVEL_TIME ToShort(int64_t t)
{
    return ToFieldTime<QUARVEL_TIME>(t);
}

QUARVEL_TIME_EX ToLong(int64_t t)
{
    return ToFieldTime<QUARVEL_TIME_EX>(t);
}

int64_t FromShort(const QUARVEL_TIME& t)
{
    return FromFieldTime(t);
}

int64_t FromLong(const QUARVEL_TIME_EX& t)
{
    return FromFieldTime(t);
}

// One logged-in connection. Streams, talks and replays hold a shared pointer to it, so it outlives
// its table entry until the last of them is gone; their workers watch broken to end by themselves.
struct Login {
    int32_t handle = 0;
    DevicePtr dev;
    std::atomic<bool> alarmOpen{false};
    std::atomic<bool> broken{false};
    std::chrono::steady_clock::time_point since;
    std::atomic<bool> switchedOff{false};  // the device was switched off while logged in
    std::atomic<bool> dropNow{false};      // a fault or a drop asked for breaks the connection at once
    std::atomic<bool> dropReported{false}; // the break has been reported (the callback returned)
    devsim::StopFlag wake;   // the login's worker sleeps on it: a switch-off, a drop or the login's end
    devsim::Worker worker;  // alarm script and connection drop
};
using LoginPtr = std::shared_ptr<Login>;

// One live stream. The worker produces from the start but waits for a callback before it delivers,
// so the caller can fetch the handle first and set the callback afterwards.
struct Play {
    int32_t handle = 0;
    LoginPtr login;
    int channel = 0;
    int streamKind = 0;
    // Recursive because the worker holds it around the callback, and the callback may set or clear
    // itself, which locks it again on the same thread.
    std::recursive_mutex cbMutex;  // held while a block is delivered; clearing waits for it
    QuarvelRealDataCallBack cb = nullptr;
    void* user = nullptr;
    std::atomic<bool> audio{true};
    bool keyWanted = false;        // under cbMutex: the next frame is to be a key frame
    devsim::Worker worker;
};

// One talk session. The callback is fixed before the worker starts, so the worker reads it without
// a lock.
struct Talk {
    int32_t handle = 0;
    LoginPtr login;
    QuarvelTalkCallBack cb = nullptr;
    void* user = nullptr;
    std::atomic<int64_t> received{0};
    devsim::Worker worker;
};

// A playback or a download: one range of recorded time of one channel, fed by the
// simulated device's paced feed (seek, pause and speed go straight to it).
struct Replay {
    int32_t handle = 0;
    LoginPtr login;
    int channel = 0;
    bool download = false;
    bool byTime = false;
    int64_t from = 0, to = 0;  // whole range
    devsim::Feed feed;
    bool opened = false;       // false: the channel has no media; the replay ends at once
    QuarvelStreamCallBack data = nullptr;
    void* dataUser = nullptr;
    QuarvelPosCallBack pos = nullptr;
    void* posUser = nullptr;
    // Owned by the replay: its worker writes here and the destructor closes it, once the last
    // reference is gone.
    FILE* file = nullptr;
    devsim::Worker worker;
    ~Replay()
    {
        if (file)
            std::fclose(file);
    }
};

struct CloudSession {
    bool loggedIn = false;
    std::vector<devsim::CloudDevice> devices;
};

// State shared by the whole library, guarded by mutex. Workers are joined and user callbacks are
// called without holding it, because a callback may call the library again and would wait for it
// forever.
struct Core {
    std::mutex mutex;
    bool inited = false;
    QuarvelDisconnectCallBack disconnect = nullptr;
    void* disconnectUser = nullptr;
    QuarvelEventCallBack event = nullptr;
    void* eventUser = nullptr;
    QuarvelDevStatusCallBack status = nullptr;
    void* statusUser = nullptr;
    // One counter serves logins, plays, talks and replays, and it starts at 1 so that 0 can mean
    // failure. NewHandle expects the caller to hold mutex.
    int32_t nextHandle = 1;
    int connectWaitMs = 0;  // wait of calls that name none (Quarvel_SetConnectTime); 0: no limit
    std::map<int32_t, LoginPtr> logins;
    std::map<int32_t, std::shared_ptr<Play>> plays;
    std::map<int32_t, std::shared_ptr<Talk>> talks;
    std::map<int32_t, std::shared_ptr<Replay>> replays;
    std::set<std::string> prelinks;
    std::map<int, int> livePlays;  // live streams started, by device uid (the dropAtPlay fault)
    CloudSession danale, ali;
    bool aliStarted = false;
    int onlineWatch = 0;  // devsim's online switch watcher, while initialised
    int dropWatch = 0;    // devsim's watcher of drops asked for, likewise

    int32_t NewHandle()
    {
        int32_t h = nextHandle++;
        if (nextHandle <= 0)
            nextHandle = 1;
        return h;
    }
};

Core& C()
{
    static Core* core = new Core;  // never destroyed: workers may still ask for it at exit
    return *core;
}

// The entry of a handle in one of the core's tables; null when there is none.
template <typename T>
std::shared_ptr<T> FindEntry(std::map<int32_t, std::shared_ptr<T>>& table, int32_t handle)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

// Takes the entry of a handle out of one of the core's tables; null when there is none.
template <typename T>
std::shared_ptr<T> TakeEntry(std::map<int32_t, std::shared_ptr<T>>& table, int32_t handle)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = table.find(handle);
    if (it == table.end())
        return nullptr;
    // The local copy keeps the object alive after the erase, so the caller can join its worker
    // without the table lock. A second taker of the same handle finds nothing.
    std::shared_ptr<T> entry = it->second;
    table.erase(it);
    return entry;
}

LoginPtr FindLogin(int32_t handle)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = C().logins.find(handle);
    // A broken login stays in the table but is refused here, so calls on it fail like calls on an
    // unknown handle. Logout looks in the table itself and can still remove it.
    if (it == C().logins.end() || it->second->broken)
        return nullptr;
    return it->second;
}

// Every answer of a slow device takes its time; the caller waits no longer than its wait
// (the connect time when it names none) and then hears of a timeout: false.
bool SlowAnswer(const DevicePtr& dev, int waitMs)
{
    if (!dev || dev->faults.slowMs <= 0)
        return true;
    if (waitMs <= 0) {
        std::lock_guard<std::mutex> lock(C().mutex);
        waitMs = C().connectWaitMs;
    }
    // An answer time of 300 ms with a wait of 1000 sleeps 300 and succeeds; with a wait of 100 it
    // sleeps 100 and reports the timeout. A wait of 0 with no connect time set has no limit.
    const bool inTime = waitMs <= 0 || dev->faults.slowMs <= waitMs;
    // Nobody stops this flag, so it serves as a plain sleep.
    devsim::StopFlag never;
    never.Sleep(devsim::ScaledMs(inTime ? dev->faults.slowMs : waitMs));
    return inTime;
}

std::string KeyOf(const Device& d)
{
    // The name under which a device is noted and matched; a device without an id goes by its
    // address.
    return d.id.empty() ? d.address : d.id;
}

std::vector<LoginPtr> LoginsOf(const std::string& key)
{
    // Returns copies, so callers can wake the logins after the lock is released.
    std::vector<LoginPtr> hit;
    std::lock_guard<std::mutex> lock(C().mutex);
    for (auto& l : C().logins)
        if (KeyOf(*l.second->dev) == key)
            hit.push_back(l.second);
    return hit;
}

// A device switched off breaks its logins at once: their workers wake and drop the connection
// through the disconnect path, as a network loss would.
void SwitchedOnline(const std::string& key, bool online)
{
    // Coming back online revives nothing: a broken login stays broken and the user logs in anew.
    if (online)
        return;
    for (auto& l : LoginsOf(key)) {
        // The reason is set before the wake. In the other order the worker could wake, see no
        // reason and leave quietly as if the login had ended.
        l->switchedOff = true;
        l->wake.Stop();
    }
}

// A drop asked for breaks the device's logins as its dropAfter fault does; new logins go on.
void DropAsked(const std::string& key)
{
    for (auto& l : LoginsOf(key)) {
        // Same order as for a switch-off: first the reason, then the wake.
        l->dropNow = true;
        l->wake.Stop();
    }
}

const devsim::Channel* FindChannel(const Device& dev, int channel)
{
    for (auto& ch : dev.channels)
        if (ch.index == channel)
            return &ch;
    return nullptr;
}

struct MediaFrames {
    devsim::MediaInfo info;
    std::shared_ptr<const std::vector<devsim::Frame>> frames;
};

bool OpenMedia(const std::string& id, MediaFrames* out)
{
    if (id.empty() || !devsim::FindMedia(id, &out->info))
        return false;
    out->frames = devsim::LoadFrames(out->info);
    // The list may still be empty; RunTalk checks that before it uses the frames.
    return out->frames != nullptr;
}

void FillInfo(const Device& d, QUARVEL_DEVICE_INFO* info)
{
    // Clears the whole record first, so fields not set below read as 0 or as empty text.
    std::memset(info, 0, sizeof *info);
    CopyText(info->version, d.version);
    CopyText(info->serial, d.id);
    // The build date was checked when the device set was read.
    std::sscanf(d.build.c_str(), "%d-%d-%d %d:%d:%d", &info->buildYear, &info->buildMonth, &info->buildDay,
                &info->buildHour, &info->buildMinute, &info->buildSecond);
    CopyText(info->name, d.name);
    // The device's channel list counts its IP channels too: 8 channels with 4 of them IP leave 4
    // video channels. More IP channels than channels would go negative and is cut to 0.
    info->videoChannels = int32_t(d.channels.size()) - d.ipChannels;
    if (info->videoChannels < 0)
        info->videoChannels = 0;
    info->alarmIn = d.alarmIn;
    info->alarmOut = d.alarmOut;
    info->talkChannels = d.talk;
    info->deviceKind = d.type;
    info->audioChannels = d.audio;
    info->ipChannels = d.ipChannels;
    CopyText(info->model, d.model);
    info->extraChannels = d.extraChannels;
    info->extraValue = d.extraValue;
}

void FillNet(const Device& d, QUARVEL_NET_CONFIG* net)
{
    std::memset(net, 0, sizeof *net);
    // Addresses are stored in network byte order, as inet_pton writes them. One that does not
    // parse leaves its field at 0.
    in_addr a{};
    if (inet_pton(AF_INET, d.address.c_str(), &a) == 1)
        net->address = a.s_addr;
    if (inet_pton(AF_INET, d.mask.c_str(), &a) == 1)
        net->mask = a.s_addr;
    if (inet_pton(AF_INET, d.gateway.c_str(), &a) == 1)
        net->gateway = a.s_addr;
    net->port = d.port;
    CopyText(net->mac, d.mac);
}

// ---- alarm script and connection drop of one login ----

void RunLogin(LoginPtr login, devsim::StopFlag& stop)
{
    const Device& d = *login->dev;
    // Progress of one alarm step: when it fires next in seconds after login, its index in the
    // device's list, and how often it has fired. A negative time means it is finished.
    struct Due {
        double at;
        size_t step;
        int done;
    };
    std::vector<Due> dues;
    for (size_t i = 0; i < d.alarms.size(); ++i)
        dues.push_back({d.alarms[i].after, i, 0});
    double dropAt = d.faults.dropAfter > 0 ? d.faults.dropAfter : -1;
    auto start = login->since;
    for (;;) {
        // Picks the earliest pending moment of the drop and the alarm steps; a negative value
        // means nothing is scheduled.
        double next = dropAt;
        for (auto& due : dues)
            if (due.at >= 0 && (next < 0 || due.at < next))
                next = due.at;
        // With nothing scheduled the worker still waits for a switch-off of the device.
        auto deadline = next < 0 ? std::chrono::steady_clock::now() + std::chrono::hours(24 * 365)
                                 : start + std::chrono::microseconds(int64_t(next * 1e6 / devsim::Speed()));
        // The deadline is counted from the login, not from the previous event, so delays do not
        // add up. A step at 5 seconds with a speed of 10 falls due half a second after login. A
        // false result means the flag was raised before that.
        const bool woken = !login->wake.SleepUntil(deadline);
        if (stop.Stopped())
            return;
        // Logout and Cleanup raise the same flag as a drop does, so a wake without a drop reason
        // means the login is going away and nothing is reported.
        if (woken && !login->switchedOff && !login->dropNow)
            return;  // the login ends
        // Tested before the alarm steps, so an alarm due at the very moment of the drop is not
        // sent.
        if (login->switchedOff || login->dropNow || (dropAt >= 0 && next == dropAt)) {
            // Set before the delivery locks are taken below. RunPlay checks it under the same
            // lock, so once each lock has been had, no further block can start.
            login->broken = true;
            devsim::Note(d.id.empty() ? d.address : d.id, "connection dropped");
            QuarvelDisconnectCallBack cb;
            void* user;
            // The plays are collected first and locked after the table lock is released. A data
            // callback runs with cbMutex held and may need the table, so taking both in this order
            // would deadlock.
            std::vector<std::shared_ptr<Play>> plays;
            {
                std::lock_guard<std::mutex> lock(C().mutex);
                cb = C().disconnect;
                user = C().disconnectUser;
                for (auto& kv : C().plays)
                    if (kv.second->login == login)
                        plays.push_back(kv.second);
            }
            // A block being delivered right now ends first: none follows the report.
            for (auto& p : plays) {
                // Taking the lock and releasing it at once is enough, since it is free only when
                // no block is being delivered.
                std::lock_guard<std::recursive_mutex> delivered(p->cbMutex);
            }
            if (cb)
                cb(login->handle, 1, 0, user);
            // Set after the callback returns; Quarvel_RealPlay waits for it when a drop is to come
            // during the set-up of a stream.
            login->dropReported = true;
            return;
        }
        for (auto& due : dues) {
            // The exact comparison holds because next was copied from one of these values. Steps
            // that share the same moment fire in the same pass.
            if (due.at != next)
                continue;
            const auto& step = d.alarms[due.step];
            QuarvelEventCallBack cb;
            void* user;
            {
                std::lock_guard<std::mutex> lock(C().mutex);
                cb = C().event;
                user = C().eventUser;
            }
            if (cb && login->alarmOpen) {
                QUARVEL_EVENT ev{step.channel, step.type, step.status};
                cb(login->handle, &ev, user);
            }
            // Counts also when the alarm channel is closed, so a step keeps its schedule whether
            // or not anyone listens.
            ++due.done;
            // A repeat of 0 goes on without end. A step first due at 2 with an interval of 3 and a
            // repeat of 3 fires at 2, 5 and 8.
            if (step.every > 0 && (step.repeat == 0 || due.done < step.repeat))
                due.at += step.every;
            else
                due.at = -1;
        }
    }
}

// ---- live stream ----

void Deliver(Play& p, int type, std::string& frame)
{
    // Setting and clearing the callback take this lock too, so the callback and its user pointer
    // are read as a pair and stay valid for the whole call.
    std::lock_guard<std::recursive_mutex> lock(p.cbMutex);
    if (!p.cb)
        return;
    // The block points into the caller's string and is valid only during the callback.
    QUARVEL_DATA_BLOCK block{type, reinterpret_cast<uint8_t*>(&frame[0]), int32_t(frame.size())};
    p.cb(p.handle, &block, p.user);
}

void RunPlay(std::shared_ptr<Play> p, devsim::StopFlag& stop)
{
    devsim::Feed feed;
    // The handle stays valid although no data will come; it still has to be stopped.
    if (!feed.OpenLive(*p->login->dev, p->channel, p->streamKind != 0))
        return;
    const devsim::MediaInfo& video = feed.Video();
    const bool alaw = feed.AudioALaw();
    // The stream starts with its first (key) frame once somebody takes the data.
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(p->cbMutex);
            if (p->cb)
                break;
        }
        // Polls once a millisecond without holding the lock, so the callback can be set, and gives
        // up when the play is stopped.
        if (!stop.Sleep(1))
            return;
    }
    // Time has passed since the feed was opened, so it is started over; otherwise the receiver
    // could begin in the middle of a group of pictures.
    feed.Restart();
    devsim::FeedFrame f;
    while (feed.Next(stop, &f)) {
        if (p->login->broken)
            return;
        if (!f.video) {
            // With sound off the blocks are dropped, not held back, so turning it on again
            // continues with current sound.
            if (p->audio) {
                std::string block = quarvel::WrapAudio(*f.data, alaw);
                std::lock_guard<std::recursive_mutex> lock(p->cbMutex);
                // Checked a second time because the login may have broken while this thread waited
                // for the lock; a block delivered now would follow the disconnect report.
                if (p->login->broken)
                    return;
                Deliver(*p, QUARVEL_DATA_AUDIO, block);
            }
            continue;
        }
        // Checked under the delivery lock, so a key frame asked for before this point is the
        // next picture delivered: a picture that is not one is left out and the feed jumps on.
        std::lock_guard<std::recursive_mutex> lock(p->cbMutex);
        if (p->login->broken)
            return;
        if (p->keyWanted && !f.key) {
            // The flag stays set until a key frame arrives, so the pictures up to then are left
            // out.
            feed.RequestKeyFrame();
            continue;
        }
        p->keyWanted = false;
        std::string frame = quarvel::WrapVideo(*f.data, f.key, feed.H265(), video.fps, video.width, video.height,
                                               f.when);
        // Locks cbMutex again inside Deliver, which the recursive mutex allows.
        Deliver(*p, QUARVEL_DATA_VIDEO, frame);
    }
}

// ---- playback and download ----

// The end a failed write gives: -2 when the disk is full (as the interface tells it), else -1.
int32_t WriteFailure(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? -2 : -1;
}

void RunReplay(std::shared_ptr<Replay> r, devsim::StopFlag& stop)
{
    // Positions are seconds from the start of the range. For a range from 1000 to 1060 the total
    // is 60, and a picture of time 1012 reports 12.
    const int32_t total = int32_t(r->to - r->from);
    if (!r->opened) {
        if (r->pos)
            r->pos(r->handle, total, -1, r->posUser);
        return;
    }
    const devsim::MediaInfo& video = r->feed.Video();
    const bool alaw = r->feed.AudioALaw();
    // Downloads go as fast as a good link: 16 times real time.
    if (r->download)
        r->feed.SetPace(16.0);
    int32_t lastPos = -1;
    devsim::FeedFrame f;
    while (r->feed.Next(stop, &f)) {
        // A break of the connection ends the replay without an end report; the login's disconnect
        // callback tells of it.
        if (r->login->broken)
            return;
        // Recordings carry the channel's sound as G.711 blocks of 40 ms between the pictures.
        std::string block = f.video ? quarvel::WrapVideo(*f.data, f.key, r->feed.H265(), video.fps, video.width,
                                                         video.height, f.when)
                                    : quarvel::WrapAudio(*f.data, alaw);
        if (r->download) {
            // The file gets the wrapped frames one after another. A short write ends the download,
            // with the reason taken from errno before another call can change it.
            if (std::fwrite(block.data(), 1, block.size(), r->file) != block.size()) {
                const int32_t why = WriteFailure(errno);
                std::fprintf(stderr, "quarvel: download write failed\n");
                if (r->pos)
                    r->pos(r->handle, total, why, r->posUser);
                return;
            }
        } else if (r->data) {
            r->data(r->handle, f.video ? QUARVEL_DATA_VIDEO : QUARVEL_DATA_AUDIO,
                    reinterpret_cast<uint8_t*>(&block[0]), int32_t(block.size()), r->dataUser);
        }
        int32_t pos = int32_t(f.when - r->from);
        // Reports when the second changes, not for each picture. Comparing for inequality makes it
        // work after a seek backwards as well.
        if (f.video && pos != lastPos && r->pos) {
            lastPos = pos;
            r->pos(r->handle, total, pos, r->posUser);
        }
    }
    // The loop also ends when the worker is stopped; the caller knows of that, so no end is
    // reported.
    if (!r->feed.AtEnd())
        return;  // stopped
    int32_t end = -1;
    // Small writes can succeed into the stream's buffer while the disk is full; the flush brings
    // such a failure out before the download is called complete.
    if (r->download && r->file && std::fflush(r->file) != 0)
        end = WriteFailure(errno);
    // A whole download reaches its size before its end; one that could not be written ends short.
    if (r->pos && end == -1)
        r->pos(r->handle, total, total, r->posUser);
    // The range of 60 seconds ends with the reports 60 and then -1. A full disk found by the flush
    // gives -2 alone.
    if (r->pos)
        r->pos(r->handle, total, end, r->posUser);
}

// A replay of the recorded time [from, to) of a channel; none when nothing is recorded in it.
std::shared_ptr<Replay> NewReplay(const LoginPtr& login, int channel, int64_t from, int64_t to)
{
    const auto& recs = login->dev->recordings;
    // Touching ends do not count as overlap: a recording from 100 to 200 does not serve a request
    // from 200 to 300, while a request from 199 finds it.
    if (std::none_of(recs.begin(), recs.end(), [&](const devsim::Recording& rec) {
            return rec.channel == channel && rec.end > from && rec.start < to;
        }))
        return nullptr;
    auto r = std::make_shared<Replay>();
    r->login = login;
    r->channel = channel;
    r->from = from;
    r->to = to;
    // A failed open still gives a replay; RunReplay then reports its end at once.
    r->opened = r->feed.OpenRange(*login->dev, channel, from, to);
    return r;
}

int32_t StartReplay(std::shared_ptr<Replay> r)
{
    {
        // The handle is set and entered before the worker starts, because the callbacks carry it
        // and may run before the caller has received it.
        std::lock_guard<std::mutex> lock(C().mutex);
        r->handle = C().NewHandle();
        C().replays[r->handle] = r;
    }
    r->worker.Start([r](devsim::StopFlag& stop) { RunReplay(r, stop); });
    return r->handle;
}

int StopReplay(int32_t handle, bool download)
{
    std::shared_ptr<Replay> r;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        auto it = C().replays.find(handle);
        // Handles of playbacks and downloads are not interchangeable: stopping one with the
        // other's call is a bad handle and leaves it running.
        if (it == C().replays.end() || it->second->download != download)
            return Fail(QUARVEL_ERR_BAD_HANDLE);
        r = it->second;
        C().replays.erase(it);
    }
    // Joined without the table lock, since a callback of the replay may be waiting for it.
    r->worker.Stop();
    return 1;
}

// ---- talk ----

void RunTalk(std::shared_ptr<Talk> t, devsim::StopFlag& stop)
{
    const Device& d = *t->login->dev;
    MediaFrames audio;
    bool hasAudio = false;
    for (auto& ch : d.channels)
        if (!hasAudio && OpenMedia(ch.audioMedia, &audio))
            hasAudio = !audio.frames->empty();
    const bool alaw = !hasAudio || audio.info.codec != "g711u";
    devsim::Pacer pacer(25);
    size_t ai = 0;
    while (pacer.WaitNext(stop)) {
        if (t->login->broken)
            return;
        // Without recorded audio a constant block of 320 bytes is sent, labelled A-law by the line
        // above. At 8000 one-byte samples a second it lasts 40 ms.
        std::string block = hasAudio ? (*audio.frames)[ai].data : std::string(320, char(0xD5));
        if (hasAudio)
            ai = (ai + 1) % audio.frames->size();
        // Each G.711 block as a private audio frame, as the device's own talk-back arrives.
        std::string frame = quarvel::WrapAudio(block, alaw);
        t->cb(t->handle, &frame[0], int32_t(frame.size()), 1, t->user);
    }
}

// The result points into the vector passed in and is valid only as long as that vector. A null
// account matches nothing.
const devsim::CloudAccount* FindAccount(const std::vector<devsim::CloudAccount>& all, const char* account)
{
    for (auto& a : all)
        if (account && a.account == account)
            return &a;
    return nullptr;
}

bool Empty(const char* s)
{
    return !s || !*s;
}

}  // namespace

// This and the next six functions give code outside this file access to the helpers of the unnamed
// namespace, with the same handles and the same last error. The shared pointer keeps the device
// valid even after a logout; a broken login gives null.
std::shared_ptr<const devsim::Device> QuarvelLoginDevice(int32_t loginHandle)
{
    auto login = FindLogin(loginHandle);
    return login ? login->dev : nullptr;
}

bool QuarvelSlowAnswer(const std::shared_ptr<const devsim::Device>& dev, int waitMs)
{
    return SlowAnswer(dev, waitMs);
}

// Sets the calling thread's last error, the one Quarvel_GetLastError returns, and yields 0 like
// the calls here.
int QuarvelFail(int code)
{
    return Fail(code);
}

void QuarvelFillInfo(const devsim::Device& d, QUARVEL_DEVICE_INFO* info)
{
    FillInfo(d, info);
}

void QuarvelFillNet(const devsim::Device& d, QUARVEL_NET_CONFIG* net)
{
    FillNet(d, net);
}

QUARVEL_TIME_EX QuarvelLongTime(int64_t t)
{
    return ToLong(t);
}

int64_t QuarvelTimeOf(const QUARVEL_TIME_EX& t)
{
    return FromLong(t);
}

// ---- set-up ----

int Quarvel_Init(QuarvelDisconnectCallBack callback, void* user)
{
    // A repeated call replaces the disconnect callback but keeps the watchers already registered.
    devsim::EnsureLoaded();
    bool watched;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        C().disconnect = callback;
        C().disconnectUser = user;
        C().inited = true;
        watched = C().onlineWatch != 0;
    }
    if (!watched) {
        // Registered without the lock, because the watchers take it themselves. Two threads may
        // therefore both get here, and the one that finds the numbers already stored gives its own
        // watchers back.
        const int online = devsim::WatchOnline(&SwitchedOnline);
        const int drops = devsim::WatchDrops(&DropAsked);
        {
            std::lock_guard<std::mutex> lock(C().mutex);
            if (C().onlineWatch == 0) {
                C().onlineWatch = online;
                C().dropWatch = drops;
            } else {
                watched = true;
            }
        }
        if (watched) {  // another Init won the race
            devsim::UnwatchOnline(online);
            devsim::UnwatchDrops(drops);
        }
    }
    return 1;
}

int Quarvel_SetMessageCallBack(QuarvelEventCallBack callback, void* user)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    C().event = callback;
    C().eventUser = user;
    return 1;
}

int Quarvel_SetConnectTime(int waitMs, int)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    // 0 or a negative wait turns the limit off for calls that name none.
    C().connectWaitMs = waitMs > 0 ? waitMs : 0;
    return 1;
}

int Quarvel_SetClientInfo(const char*, const char*, const char*, int, int)
{
    return 1;
}

int Quarvel_Cleanup()
{
    int watch = 0, dropWatch = 0;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // Swapping in 0 under the lock hands the watchers to this call alone, so a second Cleanup
        // does not remove them again.
        std::swap(watch, C().onlineWatch);
        std::swap(dropWatch, C().dropWatch);
    }
    if (watch)
        devsim::UnwatchOnline(watch);  // outside the lock: the watchers take it
    if (dropWatch)
        devsim::UnwatchDrops(dropWatch);
    std::map<int32_t, LoginPtr> logins;
    std::map<int32_t, std::shared_ptr<Play>> plays;
    std::map<int32_t, std::shared_ptr<Talk>> talks;
    std::map<int32_t, std::shared_ptr<Replay>> replays;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // The tables are emptied under the lock and their workers joined after it. New logins are
        // refused from the moment inited is false.
        logins.swap(C().logins);
        plays.swap(C().plays);
        talks.swap(C().talks);
        replays.swap(C().replays);
        C().inited = false;
        // A login that breaks from here on finds no callback and ends silently.
        C().disconnect = nullptr;
        C().connectWaitMs = 0;
        C().event = nullptr;
        C().status = nullptr;
        C().prelinks.clear();
        C().livePlays.clear();
        C().danale = CloudSession();
        C().ali = CloudSession();
    }
    for (auto& p : plays)
        p.second->worker.Stop();
    for (auto& t : talks)
        t.second->worker.Stop();
    for (auto& r : replays)
        r.second->worker.Stop();
    for (auto& l : logins) {
        // The login's worker sleeps on wake and not on its own stop flag, so without this the join
        // could wait until the next scheduled event.
        l.second->wake.Stop();
        l.second->worker.Stop();
    }
    return 1;
}

int Quarvel_GetLastError()
{
    return t_lastError;
}

// ---- login ----

int32_t Quarvel_Login(const char* address, uint16_t port, const char* user, const char* password,
                      QUARVEL_DEVICE_INFO* info, int flags, int* status, int waitMs, int p2p, int)
{
    // Gives the reason in both places callers look: the status output, which may be null, and the
    // last error.
    auto refuse = [&](int code) {
        if (status)
            *status = code;
        return Fail(code);
    };
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        if (!C().inited)
            return refuse(QUARVEL_ERR_NOT_INIT);
    }
    if (!address || !user || !password || !info)
        return refuse(QUARVEL_ERR_BAD_ARG);
    DevicePtr dev;
    if (flags & (256 | 512 | 1024 | 2048 | 4096)) {
        // P2P transports: the address is the device id.
        if (flags & 256) {
            // This transport needs an earlier Quarvel_AddPreLink for the device; the other P2P
            // flags go straight to the lookup by id.
            std::lock_guard<std::mutex> lock(C().mutex);
            if (!C().prelinks.count(address))
                return refuse(QUARVEL_ERR_HOST);
        }
        dev = devsim::FindById(kMaker, address);
    } else if (p2p || std::strcmp(address, "127.0.0.1") == 0) {
        // A tunnelled connection goes to a local port, so the port and not the address tells which
        // device is meant.
        std::string id = devsim::DeviceAtLocalPort(port);
        dev = devsim::FindById(kMaker, id);
    } else {
        dev = devsim::FindByAddress(kMaker, address, port);
    }
    if (!dev || dev->faults.offline || !devsim::DeviceOnline(*dev)) {
        devsim::StopFlag never;
        // An unreachable device lets the caller wait a moment, but 200 ms at most before scaling:
        // a wait of 3000 gives 200, one of 50 gives 50, and none gives 200.
        never.Sleep(devsim::ScaledMs(std::min(waitMs > 0 ? waitMs : 200, 200)));
        return refuse(QUARVEL_ERR_NETWORK);
    }
    if (!SlowAnswer(dev, waitMs))
        return refuse(QUARVEL_ERR_TIMEOUT);
    // Checked before user and password, so a device set up with this fault answers with its code
    // whatever the credentials.
    if (dev->faults.loginError)
        return refuse(dev->faults.loginError);
    if (dev->user != user)
        return refuse(QUARVEL_ERR_NO_USER);
    if (dev->password != password)
        return refuse(QUARVEL_ERR_PASSWORD);
    FillInfo(*dev, info);
    auto login = std::make_shared<Login>();
    login->dev = dev;
    login->since = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // The login has to be in the table before the check of the online state below. A
        // switch-off before this point finds no login to break, and the check makes up for it.
        login->handle = C().NewHandle();
        C().logins[login->handle] = login;
    }
    login->worker.Start([login](devsim::StopFlag& stop) { RunLogin(login, stop); });
    if (!devsim::DeviceOnline(*dev))
        SwitchedOnline(KeyOf(*dev), false);  // switched off while this login was being made
    if (status)
        *status = 1;
    // Clears what an earlier failure on this thread left behind.
    t_lastError = 0;
    return login->handle;
}

int Quarvel_Logout(int32_t loginHandle)
{
    LoginPtr login;
    std::vector<std::shared_ptr<Play>> plays;
    std::vector<std::shared_ptr<Talk>> talks;
    std::vector<std::shared_ptr<Replay>> replays;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // Searches the table directly because FindLogin refuses broken logins, and those have to
        // be logged out too.
        auto it = C().logins.find(loginHandle);
        if (it == C().logins.end())
            return Fail(QUARVEL_ERR_BAD_HANDLE);
        login = it->second;
        C().logins.erase(it);
        // Streams of a login end with it.
        plays = devsim::TakeOfLogin(C().plays, login);
        talks = devsim::TakeOfLogin(C().talks, login);
        replays = devsim::TakeOfLogin(C().replays, login);
    }
    // No alarm is sent from here on. The wake must come before the join, as the worker sleeps on
    // it.
    login->alarmOpen = false;
    login->wake.Stop();
    login->worker.Stop();
    devsim::Note(KeyOf(*login->dev), "logout");
    // The streams were taken out of the tables together with the login, so nobody else can find
    // them; their workers are joined here without the lock.
    devsim::StopWorkers(plays);
    devsim::StopWorkers(talks);
    devsim::StopWorkers(replays);
    return 1;
}

int Quarvel_SetupAlarmChan(int32_t loginHandle)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // Alarm steps that fell due while this was false are not made up for.
    login->alarmOpen = true;
    return 1;
}

int Quarvel_CloseAlarmChan(int32_t loginHandle)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    login->alarmOpen = false;
    return 1;
}

// Quarvel_GetConfig and Quarvel_SetConfig: QuarvelConfig.cpp.

// ---- live ----

int32_t Quarvel_RealPlay(int32_t loginHandle, const QUARVEL_REALPLAY_REQ* request, int waitMs)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    if (!request)
        return Fail(QUARVEL_ERR_BAD_ARG);
    if (!FindChannel(*login->dev, request->channel))
        return Fail(QUARVEL_ERR_NO_CHANNEL);
    devsim::Note(KeyOf(*login->dev), "realplay ch=" + std::to_string(request->channel) + " kind=" +
                                         std::to_string(request->streamKind) + " wait=" + std::to_string(waitMs));
    if (!SlowAnswer(login->dev, waitMs))
        return Fail(QUARVEL_ERR_TIMEOUT);
    auto p = std::make_shared<Play>();
    p->login = login;
    p->channel = request->channel;
    // Reduced to 0 or 1, so Quarvel_MakeKeyFrame can match streams by comparing it.
    p->streamKind = request->streamKind ? 1 : 0;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        p->handle = C().NewHandle();
        C().plays[p->handle] = p;
    }
    // Data waits for a callback, which can be set only once the handle below is known.
    p->worker.Start([p](devsim::StopFlag& stop) { RunPlay(p, stop); });
    if (login->dev->faults.dropAtPlay > 0) {
        bool dropNow;
        {
            std::lock_guard<std::mutex> lock(C().mutex);
            // Tested for equality, so with a value of 3 the third live stream on the device breaks
            // the link, while later ones after a new login do not. Cleanup resets the count.
            dropNow = ++C().livePlays[login->dev->uid] == login->dev->faults.dropAtPlay;
        }
        if (dropNow) {
            // The link breaks while the stream is being set up: the stream is granted, but the
            // break is reported first, by the login's worker as any drop is.
            login->dropNow = true;
            // Wakes the login's worker, which breaks the connection and calls the disconnect
            // callback on its own thread.
            login->wake.Stop();
            devsim::StopFlag never;
            // Waits for the report in steps of 1 ms, 5000 at most, so a disconnect callback that
            // does not return cannot hold the caller forever. The handle is returned either way.
            for (int i = 0; i < 5000 && !login->dropReported; ++i)
                never.Sleep(1);
        }
    }
    return p->handle;
}

static std::shared_ptr<Play> FindPlay(int32_t handle)
{
    return FindEntry(C().plays, handle);
}

int Quarvel_SetRealDataCallBack(int32_t playHandle, QuarvelRealDataCallBack callback, void* user)
{
    auto p = FindPlay(playHandle);
    if (!p || !callback)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // Callback and user pointer change together under the delivery lock, so no block goes to the
    // new callback with the old pointer. The first one set lets the stream begin.
    std::lock_guard<std::recursive_mutex> lock(p->cbMutex);
    p->cb = callback;
    p->user = user;
    return 1;
}

int Quarvel_ClearRealDataCallBack(int32_t playHandle, QuarvelRealDataCallBack, void*)
{
    auto p = FindPlay(playHandle);
    if (!p)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // Waits for a block being delivered right now.
    std::lock_guard<std::recursive_mutex> lock(p->cbMutex);
    // The worker keeps running and Deliver drops its blocks until a callback is set again or the
    // play is stopped. Called from inside the callback, this does not deadlock, as the lock is
    // recursive.
    p->cb = nullptr;
    p->user = nullptr;
    return 1;
}

int Quarvel_StopRealPlay(int32_t playHandle)
{
    auto p = TakeEntry(C().plays, playHandle);
    if (!p)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // No callback of this play runs after the join, so the caller may then free what its user
    // pointer refers to.
    p->worker.Stop();
    return 1;
}

int Quarvel_MakeKeyFrame(int32_t loginHandle, int channel, int streamKind)
{
    auto login = FindLogin(loginHandle);
    if (!login || !FindChannel(*login->dev, channel))
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // Matching plays are gathered under the table lock and marked after it, because cbMutex must
    // not be waited for while that lock is held.
    std::vector<std::shared_ptr<Play>> plays;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        for (auto& kv : C().plays)
            if (kv.second->login == login && kv.second->channel == channel &&
                kv.second->streamKind == (streamKind ? 1 : 0))
                plays.push_back(kv.second);
    }
    for (auto& p : plays) {
        std::lock_guard<std::recursive_mutex> lock(p->cbMutex);
        // The worker acts on this at its next picture. Asking several times before then has the
        // effect of asking once.
        p->keyWanted = true;
    }
    devsim::Note(KeyOf(*login->dev), "keyframe ch=" + std::to_string(channel) + " kind=" + std::to_string(streamKind));
    return 1;
}

int Quarvel_AudioEnableSend(int32_t playHandle, int enable)
{
    auto p = FindPlay(playHandle);
    if (!p)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // Read by the worker for each audio block, so it takes effect within one block.
    p->audio = enable != 0;
    return 1;
}

// ---- talk ----

int32_t Quarvel_StartTalk(int32_t loginHandle, QuarvelTalkCallBack callback, void* user, int mode)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // RunTalk calls the callback without a test, so a missing one has to be refused here.
    if (login->dev->talk <= 0 || !callback)
        return Fail(QUARVEL_ERR_UNSUPPORTED);
    auto t = std::make_shared<Talk>();
    t->login = login;
    t->cb = callback;
    t->user = user;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // As with replays, handle and entry exist before the worker can make its first call.
        t->handle = C().NewHandle();
        C().talks[t->handle] = t;
    }
    devsim::Note(login->dev->id.empty() ? login->dev->address : login->dev->id, "talk start mode " + std::to_string(mode));
    t->worker.Start([t](devsim::StopFlag& stop) { RunTalk(t, stop); });
    return t->handle;
}

int Quarvel_SendTalkData(int32_t talkHandle, const char* buffer, int size)
{
    auto t = FindEntry(C().talks, talkHandle);
    if (!t || !buffer || size <= 0)
        return Fail(QUARVEL_ERR_BAD_ARG);
    // Counts whole buffers, header included; Quarvel_StopTalk notes the sum. Buffers under 8 bytes
    // are counted but not kept.
    t->received += size;
    // The talk header (8 bytes: ..., code at 4, payload length at 6) is kept with its payload.
    if (size >= 8) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(buffer);
        // The length at offset 6 has its low byte first and is trusted only up to what was passed:
        // in a buffer of 168 bytes a header that claims 200 yields 160.
        const int length = std::min(size - 8, int(b[6] | (b[7] << 8)));
        const Device& d = *t->login->dev;
        devsim::AddTalkPayload(d.id.empty() ? d.address : d.id, b[4], std::string(buffer + 8, size_t(length)));
    }
    return 1;
}

int Quarvel_StopTalk(int32_t talkHandle)
{
    auto t = TakeEntry(C().talks, talkHandle);
    if (!t)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // The worker is joined before the count is noted.
    t->worker.Stop();
    const Device& d = *t->login->dev;
    devsim::Note(d.id.empty() ? d.address : d.id, "talk received " + std::to_string(t->received.load()));
    return 1;
}

// ---- recordings ----

int Quarvel_FindFile(int32_t loginHandle, const QUARVEL_FIND_COND* cond, QUARVEL_FILE_ENTRY* entries, int bufferSize,
                     int* count, int waitMs)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    if (!cond || !entries || !count || bufferSize < int(sizeof(QUARVEL_FILE_ENTRY)))
        return Fail(QUARVEL_ERR_BAD_ARG);
    if (!SlowAnswer(login->dev, waitMs))
        return Fail(QUARVEL_ERR_TIMEOUT);
    devsim::Note(KeyOf(*login->dev), "findfile from " + devsim::FormatLocalTime(FromShort(cond->start)));
    int64_t from = FromShort(cond->start), to = FromShort(cond->end);
    // The buffer size is in bytes and the result count in entries. When the buffer is full the
    // search stops and still succeeds with the entries that fit.
    int capacity = bufferSize / int(sizeof(QUARVEL_FILE_ENTRY));
    int n = 0;
    for (auto& r : login->dev->recordings) {
        if (n >= capacity)
            break;
        // Here a recording that merely touches the range is listed: one from 100 to 200 is found
        // by a search that starts at 200.
        if (r.channel != cond->channel || r.end < from || r.start > to)
            continue;
        // 0 and 255 ask for recordings of any type; otherwise the low byte is compared.
        if (cond->recordType != 0 && cond->recordType != 255 && (cond->recordType & 0xFF) != r.type)
            continue;
        QUARVEL_FILE_ENTRY& e = entries[n++];
        std::memset(&e, 0, sizeof e);
        e.channel = r.channel;
        e.fileSize = r.sizeKb;
        CopyText(e.name, r.name);
        e.start = ToLong(r.start);
        e.end = ToLong(r.end);
    }
    *count = n;
    return 1;
}

int32_t Quarvel_PlayBackByFile(int32_t loginHandle, const QUARVEL_FILE_ENTRY* file, QuarvelPosCallBack pos,
                               QuarvelStreamCallBack data, void* user)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    if (!file)
        return Fail(QUARVEL_ERR_BAD_ARG);
    // The name may fill its field without a terminator, so its length is bounded by the field.
    std::string name(file->name, strnlen(file->name, sizeof file->name));
    int channel = file->channel & 0xFF;
    for (auto& rec : login->dev->recordings) {
        if (rec.name != name || rec.channel != channel)
            continue;
        // The recording's own times become the range, so positions and seeks count from the start
        // of the file.
        auto r = NewReplay(login, channel, rec.start, rec.end);
        if (!r)
            break;
        r->data = data;
        r->dataUser = user;
        r->pos = pos;
        r->posUser = user;
        return StartReplay(r);
    }
    return Fail(QUARVEL_ERR_NO_FILE);
}

int32_t Quarvel_PlayBackByTime(int32_t loginHandle, const QUARVEL_FIND_COND* cond, QuarvelStreamCallBack data,
                               void* dataUser, QuarvelPosCallBack pos, void* posUser)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    if (!cond)
        return Fail(QUARVEL_ERR_BAD_ARG);
    int64_t from = FromShort(cond->start), to = FromShort(cond->end);
    auto r = NewReplay(login, cond->channel, from, to);
    if (!r)
        return Fail(QUARVEL_ERR_NO_FILE);
    // Tells Quarvel_PlayBackControl that a seek value is a point in time and not an offset.
    r->byTime = true;
    r->data = data;
    r->dataUser = dataUser;
    r->pos = pos;
    r->posUser = posUser;
    return StartReplay(r);
}

int Quarvel_PlayBackControl(int32_t playHandle, int command, int value)
{
    std::shared_ptr<Replay> r;
    {
        // The shared pointer keeps the replay alive if another thread stops it before the command
        // is carried out. Downloads cannot be controlled.
        std::lock_guard<std::mutex> lock(C().mutex);
        auto it = C().replays.find(playHandle);
        if (it != C().replays.end() && !it->second->download)
            r = it->second;
    }
    if (!r)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    switch (command) {
    case 0:
        r->feed.Pause(true);
        return 1;
    case 1:
        r->feed.Pause(false);
        return 1;
    case 2:  // by time: a time; by file: seconds from the file start
        if (value < 0)
            return Fail(QUARVEL_ERR_BAD_ARG);
        // For a file that begins at 1000 a value of 30 seeks to 1030; for a playback by time the
        // value itself is the target.
        r->feed.SeekTime(r->byTime ? int64_t(uint32_t(value)) : r->from + value);
        return 1;
    case 3:  // faster: 2^steps times normal
    case 4:  // slower: normal / 2^steps
        if (value < 0 || value > 4)
            return Fail(QUARVEL_ERR_BAD_ARG);
        // Speed is set relative to normal, not to the current speed: faster with 3 gives 8 times,
        // slower with 2 gives a quarter, and 0 gives normal speed either way.
        r->feed.SetPlaySpeed(command == 3 ? std::ldexp(1.0, value) : std::ldexp(1.0, -value));
        return 1;
    default:
        return Fail(QUARVEL_ERR_UNSUPPORTED);
    }
}

int Quarvel_StopPlayBack(int32_t playHandle)
{
    return StopReplay(playHandle, false);
}

static int32_t StartDownload(const LoginPtr& login, int channel, int64_t from, int64_t to, const char* path,
                             QuarvelPosCallBack pos, void* user)
{
    if (!path || !*path)
        return Fail(QUARVEL_ERR_BAD_ARG);
    if (login->dev->faults.downloadError)
        return Fail(login->dev->faults.downloadError);
    auto r = NewReplay(login, channel, from, to);
    if (!r)
        return Fail(QUARVEL_ERR_NO_FILE);
    // Opened last, because "wb" empties an existing file: a request refused for its arguments, a
    // fault or missing recordings leaves the file as it was.
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return Fail(QUARVEL_ERR_BAD_ARG);
    r->download = true;
    // From here the replay owns the file and closes it when it is destroyed.
    r->file = f;
    r->pos = pos;
    r->posUser = user;
    return StartReplay(r);
}

int32_t Quarvel_GetFileByFile(int32_t loginHandle, const QUARVEL_FILE_ENTRY* file, const char* path,
                              QuarvelPosCallBack pos, void* user)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    if (!file)
        return Fail(QUARVEL_ERR_BAD_ARG);
    std::string name(file->name, strnlen(file->name, sizeof file->name));
    int channel = file->channel & 0xFF;
    // The first recording with this name and channel is taken, and its whole time span is
    // downloaded.
    for (auto& rec : login->dev->recordings)
        if (rec.name == name && rec.channel == channel)
            return StartDownload(login, channel, rec.start, rec.end, path, pos, user);
    return Fail(QUARVEL_ERR_NO_FILE);
}

int32_t NET_SDK_GetFileByTime_V4(int32_t loginHandle, const QUARVEL_FIND_COND* cond, const char* path, uint8_t,
                                 QuarvelPosCallBack pos, void* user, int)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    if (!cond)
        return Fail(QUARVEL_ERR_BAD_ARG);
    int64_t from = FromShort(cond->start), to = FromShort(cond->end);
    return StartDownload(login, cond->channel, from, to, path, pos, user);
}

int Quarvel_StopGetFile(int32_t downloadHandle)
{
    return StopReplay(downloadHandle, true);
}

// ---- control ----

int Quarvel_PTZControl(int32_t loginHandle, int channel, int command, int value1, int value2, int value3, int stop)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    if (!FindChannel(*login->dev, channel))
        return Fail(QUARVEL_ERR_NO_CHANNEL);
    // Commands from 0 to 40 are accepted and only noted; there is no simulated movement.
    if (command < 0 || command > 40)
        return Fail(QUARVEL_ERR_UNSUPPORTED);
    // Large enough for the fixed text and six integers of up to 11 characters, 87 characters
    // together.
    char buf[128];
    std::snprintf(buf, sizeof buf, "ptz ch=%d cmd=%d %d %d %d stop=%d", channel, command, value1, value2, value3, stop);
    const Device& d = *login->dev;
    devsim::Note(d.id.empty() ? d.address : d.id, buf);
    return 1;
}

int Quarvel_SearchDevice(void* buffer, int bufferSize, int* bytes, int waitMs, const char* localAddress, int port)
{
    if (!buffer || !bytes || bufferSize < 0)
        return Fail(QUARVEL_ERR_BAD_ARG);
    (void)localAddress;
    (void)port;
    devsim::StopFlag never;
    // Waits as the caller asks, but 200 ms at most before scaling.
    never.Sleep(devsim::ScaledMs(std::min(waitMs > 0 ? waitMs : 0, 200)));
    // A buffer smaller than one entry gives a capacity of 0 and a successful search with 0 bytes.
    int capacity = bufferSize / int(sizeof(QUARVEL_LAN_ENTRY));
    int n = 0;
    auto* entries = static_cast<QUARVEL_LAN_ENTRY*>(buffer);
    for (auto& d : devsim::Devices(kMaker)) {
        // Devices not marked for the LAN, set offline by a fault or without an address do not
        // answer.
        if (!d->lan || d->faults.offline || d->address.empty())
            continue;
        if (n >= capacity)
            break;
        QUARVEL_LAN_ENTRY& e = entries[n++];
        std::memset(&e, 0, sizeof e);
        FillNet(*d, &e.net);
        CopyText(e.name, d->name);
        CopyText(e.id, d->id);
        e.deviceType = d->type;
    }
    *bytes = n * int(sizeof(QUARVEL_LAN_ENTRY));
    return 1;
}

int Quarvel_SetConfigOverNet(int command, int, const void* record, int size, int, int, int)
{
    // Failures return -1 here and not 0, which is why the error is set directly and Fail is not
    // used.
    if (command != 20 || !record || size < int(sizeof(QUARVEL_NET_CONFIG))) {
        t_lastError = QUARVEL_ERR_BAD_ARG;
        return -1;
    }
    QUARVEL_NET_CONFIG net;
    // Copied out because the caller's bytes need not be aligned for the record.
    std::memcpy(&net, record, sizeof net);
    std::string mac(net.mac, strnlen(net.mac, sizeof net.mac));
    // Turns an address in network byte order back into dotted text, the reverse of what FillNet
    // does.
    auto dotted = [](uint32_t value) {
        char text[INET_ADDRSTRLEN] = {};
        in_addr a{};
        a.s_addr = value;
        inet_ntop(AF_INET, &a, text, sizeof text);
        return std::string(text);
    };
    // The device is found by its MAC address, since its IP address is what is being changed.
    if (net.port <= 0 || net.port > 65535
        || !devsim::SetNetwork(kMaker, mac, dotted(net.address), dotted(net.mask), dotted(net.gateway), net.port)) {
        t_lastError = QUARVEL_ERR_HOST;
        return -1;
    }
    return 1;
}

int Quarvel_AddPreLink(const char* deviceId)
{
    // Returns 0 for success and -1 for failure, unlike the calls that return 1 and 0, and leaves
    // the last error alone.
    if (Empty(deviceId) || !devsim::FindById(kMaker, deviceId))
        return -1;
    std::lock_guard<std::mutex> lock(C().mutex);
    C().prelinks.insert(deviceId);
    return 0;
}

int Quarvel_GetPreLinkState(const char* deviceId)
{
    if (Empty(deviceId))
        return -1;
    std::lock_guard<std::mutex> lock(C().mutex);
    // 0 means the link is there; Quarvel_Login with flag 256 asks the same set.
    return C().prelinks.count(deviceId) ? 0 : -10000;
}

int Quarvel_SetDevStatusCallBack(QuarvelDevStatusCallBack callback, void* user)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    C().status = callback;
    C().statusUser = user;
    return 1;
}

int NET_SDK_ClickMouse(int32_t loginHandle, const void* data)
{
    auto login = FindLogin(loginHandle);
    if (!login || !data)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    int32_t code;
    uint16_t x, y;
    // Reads a 4-byte code at offset 0 and two 2-byte coordinates at 6 and 8, so the data must be
    // at least 10 bytes long. Copying avoids assumptions about its alignment.
    std::memcpy(&code, data, 4);
    std::memcpy(&x, static_cast<const char*>(data) + 6, 2);
    std::memcpy(&y, static_cast<const char*>(data) + 8, 2);
    const Device& d = *login->dev;
    devsim::Note(d.id.empty() ? d.address : d.id,
                 "mouse " + std::to_string(code) + " " + std::to_string(x) + "," + std::to_string(y));
    return 1;
}

static void ReportUpgradeProgress(int32_t loginHandle, intptr_t callback, intptr_t user)
{
    auto cb = reinterpret_cast<QUARVEL_UPGRADE_PROGRESS>(callback);
    if (!cb)
        return;
    // Reports the start and the end on the caller's thread, so both calls have been made when the
    // upgrade call returns.
    for (int percent : {0, 100})
        cb(loginHandle, 0, percent, 100, reinterpret_cast<void*>(user));
}

int Quarvel_Upgrade(int32_t loginHandle, const char* path, intptr_t, intptr_t progress, intptr_t user, int)
{
    auto login = FindLogin(loginHandle);
    if (!login)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    struct stat st;
    // The file has to exist and be a regular file; its content is not read.
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(QUARVEL_ERR_NO_FILE);
    const Device& d = *login->dev;
    devsim::Note(d.id.empty() ? d.address : d.id, std::string("upgrade ") + path);
    ReportUpgradeProgress(loginHandle, progress, user);
    return 1;
}

int Quarvel_CheckUpgradeFromServer(int32_t loginHandle, char* buffer, int)
{
    auto login = FindLogin(loginHandle);
    if (!login || !buffer)
        return Fail(QUARVEL_ERR_BAD_HANDLE);
    // Clears the full QUARVEL_UPGRADE_INFO_SIZE bytes, so the buffer must be at least that large.
    std::memset(buffer, 0, QUARVEL_UPGRADE_INFO_SIZE);
    const std::string& v = login->dev->upgrade;
    // Nothing on offer also returns 0, but without setting an error.
    if (v.empty())
        return 0;
    std::memcpy(buffer, v.data(), std::min<size_t>(v.size(), QUARVEL_UPGRADE_INFO_SIZE - 1));
    return 1;
}

int Quarvel_StartUpgradeFromServer(int32_t loginHandle, const char* buffer, intptr_t progress, intptr_t user)
{
    auto login = FindLogin(loginHandle);
    // The text must not be empty, but it is not compared with the version on offer.
    if (!login || !buffer || !*buffer || login->dev->upgrade.empty())
        return Fail(QUARVEL_ERR_UNSUPPORTED);
    const Device& d = *login->dev;
    devsim::Note(d.id.empty() ? d.address : d.id, "online upgrade " + login->dev->upgrade);
    ReportUpgradeProgress(loginHandle, progress, user);
    return 1;
}

// ---- Danale and Ali cloud ----

int NET_SDK_InitAli()
{
    std::lock_guard<std::mutex> lock(C().mutex);
    C().aliStarted = true;
    return 1;
}

int NET_SDK_ExitAli()
{
    std::lock_guard<std::mutex> lock(C().mutex);
    C().aliStarted = false;
    // Ends the session too, so the device list is empty until a new login.
    C().ali = CloudSession();
    return 1;
}

static int CloudLogin(const char* service, CloudSession& session, const char* account, const char* password, int* result)
{
    auto all = devsim::CloudAccounts(service);
    // Points into the local copy of the accounts, which therefore has to live to the end of this
    // function.
    const devsim::CloudAccount* acc = FindAccount(all, account);
    int code = 0;
    // The cloud service's own codes, not the device login's.
    if (!acc)
        code = QUARVEL_CLOUD_NO_USER;
    else if (acc->loginError != 0)
        code = acc->loginError;
    else if (!password || acc->password != password)
        code = QUARVEL_CLOUD_WRONG_PASSWORD;
    if (result)
        *result = code;
    std::lock_guard<std::mutex> lock(C().mutex);
    // Reset before the result is looked at: a failed login also ends the session that was there
    // before.
    session = CloudSession();
    if (code != 0)
        return 0;
    session.loggedIn = true;
    // The session works on its own copy; devices added, renamed or removed later change this copy
    // and not the account's list.
    session.devices = acc->devices;
    return 1;
}

int NET_SDK_DanaLoginUser(const char* account, const char* password, int* result)
{
    return CloudLogin("danale", C().danale, account, password, result);
}

int NET_SDK_DanaGetDeviceList(void* buffer, intptr_t offset, int pageSize)
{
    if (!buffer || offset < 0 || pageSize <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(C().mutex);
    const auto& devs = C().danale.devices;
    // Pages are cut from the list by offset: with 45 devices and pages of 20, offset 40 returns 5
    // and offset 60 returns 0, which ends the paging.
    if (!C().danale.loggedIn || size_t(offset) >= devs.size())
        return 0;
    int n = int(std::min<size_t>(size_t(pageSize), devs.size() - size_t(offset)));
    auto* out = static_cast<QUARVEL_DANA_DEVICE*>(buffer);
    for (int i = 0; i < n; ++i) {
        const auto& d = devs[size_t(offset) + size_t(i)];
        std::memset(&out[i], 0, sizeof out[i]);
        CopyText(out[i].id, d.id);
        CopyText(out[i].name, d.name);
        out[i].type = d.type;
    }
    return n;
}

int NET_SDK_Registered(const char* account)
{
    // The last argument tells a registration (false) from a password reset (true); issuing and
    // checking a code must use the same value.
    return Empty(account) ? -1 : devsim::IssueCloudCode("danale", account, false);
}

int NET_SDK_UserRegCheck(const char* account, const char* password, const char* code)
{
    if (Empty(account) || Empty(password) || Empty(code))
        return -1;
    return devsim::CheckCloudCode("danale", account, password, code, false);
}

int NET_SDK_ForgetPwd(const char* account)
{
    return Empty(account) ? -1 : devsim::IssueCloudCode("danale", account, true);
}

int NET_SDK_ForgetPwdCheck(const char* account, const char* password, const char* code)
{
    if (Empty(account) || Empty(password) || Empty(code))
        return -1;
    return devsim::CheckCloudCode("danale", account, password, code, true);
}

int NET_SDK_AddDevice(const char* deviceId, const char* name)
{
    if (Empty(deviceId))
        return -1;
    std::lock_guard<std::mutex> lock(C().mutex);
    auto& s = C().danale;
    // -1 means no id, -2 no session and -3 an id already in the list, so ids stay unique in it.
    if (!s.loggedIn)
        return -2;
    for (auto& d : s.devices)
        if (d.id == deviceId)
            return -3;
    devsim::CloudDevice d;
    d.id = deviceId;
    d.name = name ? name : "";
    s.devices.push_back(d);
    return 0;
}

int NET_SDK_DecDevice(const char* deviceId)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    auto& s = C().danale;
    if (!s.loggedIn || Empty(deviceId))
        return -2;
    for (auto it = s.devices.begin(); it != s.devices.end(); ++it)
        if (it->id == deviceId) {
            // The return follows at once because the erase makes the iterator invalid.
            s.devices.erase(it);
            return 0;
        }
    return -1;
}

int NET_SDK_DeviceEdit(const char* deviceId, const char* name)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    auto& s = C().danale;
    if (!s.loggedIn || Empty(deviceId))
        return -2;
    for (auto& d : s.devices)
        if (d.id == deviceId) {
            d.name = name ? name : "";
            return 0;
        }
    return -1;
}

int NET_SDK_DeviceShare(const char* deviceId, const char* account, const char*, int)
{
    std::lock_guard<std::mutex> lock(C().mutex);
    auto& s = C().danale;
    if (!s.loggedIn || Empty(deviceId) || Empty(account))
        return -2;
    // Confirms that the device is in the list; nothing about the share is stored.
    for (auto& d : s.devices)
        if (d.id == deviceId)
            return 0;
    return -1;
}

int NET_SDK_AliLoginUser(const char* account, const char* password, int* result)
{
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // Needs NET_SDK_InitAli first. This refusal leaves the session as it is and reports
        // through result, not through the last error.
        if (!C().aliStarted) {
            if (result)
                *result = QUARVEL_ERR_NOT_INIT;
            return 0;
        }
    }
    return CloudLogin("ali", C().ali, account, password, result);
}

int NET_SDK_AliGetDeviceList(void* buffer)
{
    if (!buffer)
        return 0;
    std::lock_guard<std::mutex> lock(C().mutex);
    const auto& devs = C().ali.devices;
    if (!C().ali.loggedIn)
        return 0;
    // There are no pages here: the buffer must have room for QUARVEL_ALI_MAX_DEVICES entries, and
    // devices beyond that number are left out.
    int n = int(std::min<size_t>(QUARVEL_ALI_MAX_DEVICES, devs.size()));
    auto* out = static_cast<QUARVEL_ALI_DEVICE*>(buffer);
    for (int i = 0; i < n; ++i) {
        std::memset(&out[i], 0, sizeof out[i]);
        CopyText(out[i].id, devs[size_t(i)].id);
        CopyText(out[i].name, devs[size_t(i)].name);
        out[i].type = devs[size_t(i)].type;
    }
    return n;
}

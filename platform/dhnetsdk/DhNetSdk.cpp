/*
 * Plays the part of a device library in-process: logins, live and recorded streams, talk, search
 * and configuration are answered from simulated devices. One Core holds the handle tables under a
 * single mutex, and each login, stream, talk and search has a worker that makes its callbacks. For
 * a stream, the worker takes frames from a Feed, wraps them, cuts them into blocks and delivers
 * these under the stream's cbMutex. Entries are taken out of the tables under the lock, but their
 * workers are stopped after it is released. Failing calls mostly leave their code in a per-thread
 * last error, and calls are logged for the DhnSim functions to read back.
 */
#include "platform/dhnetsdk/DhNetSdk.h"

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
#include <tuple>
#include "adapters/common/FieldTime.h"

namespace {

using DevicePtr = std::shared_ptr<const devsim::Device>;

// Handles live in a range of this library's own, apart from the other device libraries' (as the
// makers' handles are), so a client that knows a login by its handle alone finds the right one.
constexpr int32_t kFirstHandle = 0x01000001;

// Kept per thread, so it must be read on the thread whose call failed. Only a successful Dhn_Login
// sets it back to 0; after other successes an older code stays.
thread_local int32_t t_lastError = 0;

devsim::CallLog g_calls;
#define LogCall(...) g_calls.Add(__VA_ARGS__)

// ---- tables ----

struct Login {
    int32_t id = 0;
    // Shared and constant: the login keeps its device description alive for as long as a worker or
    // stream refers to the login.
    DevicePtr dev;
    std::atomic<bool> listening{false};
    // Set once by the login's worker when the connection drops and never set back. The entry stays
    // in the table until logout, but UsableLogin refuses it from then on.
    std::atomic<bool> gone{false};
    devsim::Worker worker;  // alarm script and connection drop
};
using LoginPtr = std::shared_ptr<Login>;

// One open live view, playback or download. The table and the worker's function each hold a
// reference, so the stream outlives its removal from the table until the worker has ended.
struct Stream {
    enum Kind { Live, Playback, Download } kind = Live;
    int32_t handle = 0;
    LoginPtr login;
    int channel = 0;
    devsim::Feed feed;
    // Recursive, because a data callback may call Dhn_SetRealDataHandler for its own stream on the
    // same thread.
    std::recursive_mutex cbMutex;  // held while bytes are delivered
    fDhnRealData dataCb = nullptr;
    void* dataUser = nullptr;
    fDhnPosition posCb = nullptr;
    void* posUser = nullptr;
    int64_t totalBytes = 0;  // downloads: the file's size
    devsim::Worker worker;
};
using StreamPtr = std::shared_ptr<Stream>;

struct Talk {
    int32_t handle = 0;
    LoginPtr login;
    fDhnTalkData cb = nullptr;
    void* user = nullptr;
    devsim::Worker worker;
};
using TalkPtr = std::shared_ptr<Talk>;

// The request is a copy, so the caller's structure need not outlive the call that starts the
// search.
struct Search {
    int32_t handle = 0;
    DHN_SEARCH_REQUEST request{};
    devsim::Worker worker;
};

// The mutex guards the tables and the handle counter. The two switches at the end are atomic
// because stream workers and exports read them without it.
struct Core {
    std::mutex mutex;
    bool inited = false;
    devsim::Handler<fDhnDisconnect> disconnect;
    devsim::Handler<fDhnMessage> msg;
    int32_t nextHandle = kFirstHandle;  // every kind of handle from one counter, 0 never issued
    std::map<int32_t, LoginPtr> logins;
    std::map<int32_t, StreamPtr> streams;
    std::map<int32_t, TalkPtr> talks;
    std::map<int32_t, std::shared_ptr<Search>> searches;
    std::atomic<bool> refuseDataHandler{false};
    std::atomic<bool> holdDownloads{false};
};

Core& C()
{
    static Core* core = new Core;  // never destroyed: workers may still ask for it at exit
    return *core;
}

int32_t NextHandle()
{
    // The caller must hold Core's mutex, which protects the counter. AddStream takes that mutex
    // itself and so must be called without it.
    return devsim::NextHandle(C().nextHandle, kFirstHandle);
}

std::string KeyOf(const devsim::Device& d)
{
    return devsim::DeviceKey(d);
}

LoginPtr FindLogin(int32_t id)
{
    // The returned pointer shares ownership, so the login stays valid after the lock is gone even
    // if another thread logs it out meanwhile.
    return devsim::FindEntry(C().mutex, C().logins, id);
}

StreamPtr FindStream(int32_t handle)
{
    return devsim::FindEntry(C().mutex, C().streams, handle);
}

// Used by calls that need a live connection: an unknown handle and a dropped login both give
// DHN_ERR_HANDLE. Calls that must still work after a drop, such as Dhn_StopListen, use FindLogin
// instead.
LoginPtr UsableLogin(int32_t id)
{
    LoginPtr l = FindLogin(id);
    if (!l || l->gone) {
        t_lastError = DHN_ERR_HANDLE;
        return nullptr;
    }
    return l;
}

int64_t FromTime(const DHN_TIME& t)
{
    return FromFieldTime(t);
}

DHN_TIME ToTime(int64_t v)
{
    return ToFieldTime<DHN_TIME>(v);
}

// ---- configuration records ----

void Seed(const devsim::Device& d, devsim::ConfigRecords& out)
{
    // Records are zero-filled strings stored under a command and channel 0. Fields not written
    // here therefore read as zero.
    std::string dev(DHN_CFG_DEVICE_SIZE, '\0');
    // The counts are capped at 255 because each has a single byte in the record; 300 would
    // otherwise be stored as 44.
    dev[182] = char(std::min(d.audio, 255));
    dev[183] = char(std::min(d.talk, 255));
    out[{DHN_CFG_DEVICE, 0}] = dev;

    std::string net(DHN_CFG_NETWORK_SIZE, '\0');
    // Copies at most width - 1 bytes, so the zero fill leaves a terminator: a field of 16 takes 15
    // characters.
    auto put = [&](size_t at, size_t width, const std::string& text) {
        std::memcpy(&net[at], text.data(), std::min(width - 1, text.size()));
    };
    put(32, 16, d.address);
    put(48, 16, d.mask);
    put(64, 16, d.gateway);
    put(84, 32, d.mac);
    uint16_t port = uint16_t(d.port), http = 80;
    // Both ports are copied in the machine's own byte order, two bytes each, side by side at 22
    // and 24.
    std::memcpy(&net[22], &port, 2);
    std::memcpy(&net[24], &http, 2);
    out[{DHN_CFG_NETWORK, 0}] = net;

    std::string names(DHN_CFG_NAMES_SIZE, '\0');
    for (const auto& ch : d.channels) {
        // The record has room for 32 names; an index outside 0 to 31 would write beyond it.
        if (ch.index < 0 || ch.index >= 32)
            continue;
        // Names are stored as the device keeps them (its code page); the set's file gives them so.
        std::memcpy(&names[size_t(ch.index) * DHN_CFG_NAME_RECORD + 4], ch.name.data(),
                    std::min<size_t>(63, ch.name.size()));
        // Each name record starts with the channel's index in one byte; the text begins at byte 4
        // and takes at most 63 bytes.
        names[size_t(ch.index) * DHN_CFG_NAME_RECORD] = char(ch.index);
    }
    out[{DHN_CFG_CHANNEL_NAMES, 0}] = names;

    std::string talk(DHN_STATE_TALK_SIZE, '\0');
    const int32_t formats[][3] = {{14, 16, 8000}, {22, 16, 8000}};  // A-law, mu-law
    int32_t count = 2;
    std::memcpy(&talk[0], &count, 4);
    // The count comes first in four bytes, then the entries at steps of DHN_TALK_ENTRY, so the
    // second one starts at 4 + DHN_TALK_ENTRY. Three integers are written at the start of each
    // entry.
    for (int i = 0; i < count; ++i)
        std::memcpy(&talk[4 + size_t(i) * DHN_TALK_ENTRY], formats[i], sizeof formats[i]);
    // State answers share the store with configuration records, moved up by 1000 to keep the two
    // number ranges apart. Dhn_QueryDevState adds the same 1000 when it looks them up.
    out[{1000 + DHN_STATE_TALK_FORMATS, 0}] = talk;
}

void EnsureSeeded(const devsim::Device& d)
{
    devsim::SeedConfig(d, [&](devsim::ConfigRecords& out) { Seed(d, out); });
}

// A scripted result for a command; true when the call is to fail.
bool ScriptedFailure(const devsim::Device& d, int command)
{
    devsim::ConfigScript script;
    if (!devsim::TakeConfigScript(d, command, &script))
        return false;
    // A script with result 0 and an answer does not fail the call, which then goes on as usual.
    // Other results all become DHN_ERR_CONFIG; a missing answer becomes DHN_ERR_TIMEOUT.
    if (script.noAnswer || script.result != 0) {
        t_lastError = script.noAnswer ? DHN_ERR_TIMEOUT : DHN_ERR_CONFIG;
        return true;
    }
    return false;
}

// ---- alarm script and connection drop ----

void SendMessage(int32_t kind, const Login& login, const std::string& body)
{
    // The handler takes pointers to writable text, so it gets copies that live until it returns.
    // An empty body is passed as null with size 0.
    std::string b = body, addr = login.dev->address;
    C().msg.Call(kind, login.id, b.empty() ? nullptr : &b[0], uint32_t(b.size()), &addr[0], login.dev->port);
}

void RunLogin(LoginPtr login, devsim::StopFlag& stop)
{
    const devsim::Device& d = *login->dev;
    devsim::RunScript(
        d, stop, std::chrono::steady_clock::now(),
        [&](const devsim::AlarmStep& step) {
            // A step that falls due while nobody listens is lost, not kept for later; the script
            // still counts it as done.
            if (!login->listening)
                return;
            // One byte per channel, 1 where the event is on.
            std::string body(std::max<size_t>(d.channels.size(), 1), '\0');
            // With four channels, a step for channel 2 with status 0 gives the bytes 0, 0, 1, 0.
            // Another status leaves 0 there, and a channel outside the list leaves the whole body
            // 0.
            if (step.channel >= 0 && size_t(step.channel) < body.size())
                body[size_t(step.channel)] = step.status == 0 ? 1 : 0;
            SendMessage(step.type, *login, body);
        },
        [&] {
            // The order matters. First gone is set, so that no new block passes Deliver; then
            // AwaitDeliveries lets blocks already under way finish; only then is the drop
            // reported. Reporting earlier could let a block follow the report.
            login->gone = true;
            devsim::Note(KeyOf(d), "connection dropped");
            devsim::AwaitDeliveries(C().mutex, C().streams, login);
            std::string addr = d.address;
            C().disconnect.Call(login->id, &addr[0], d.port);
            // Ends the script: this login does not connect again, and the client has to log in
            // anew.
            return false;
        });
}

// ---- streams ----

void Deliver(Stream& s, const char* data, size_t size)
{
    // Held over both the check of gone and the callback. AwaitDeliveries relies on this: once it
    // has had this mutex, a later delivery is bound to see gone.
    std::lock_guard<std::recursive_mutex> lock(s.cbMutex);
    if (s.login->gone)
        return;  // nothing follows the report of the drop
    // Without a handler the bytes are dropped, so a live stream loses what it sends before
    // Dhn_SetRealDataHandler is called.
    if (s.dataCb)
        s.dataCb(s.handle, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(data)), uint32_t(size), s.dataUser);
}

// Bytes go out in blocks of a size of their own: a frame may start or end anywhere in a block.
class Blocker {
public:
    void Add(Stream& s, const std::string& bytes)
    {
        m_pending += bytes;
        // One large frame may fill several blocks, and the rest waits for the next frame or a
        // Flush.
        while (m_pending.size() >= m_next) {
            Deliver(s, m_pending.data(), m_next);
            // The block handed out pointed into this buffer, so its bytes are good only during the
            // callback.
            m_pending.erase(0, m_next);
            // Varies the size between 1500 and 7499 in a fixed sequence, the same on each run:
            // 4000 gives 1500 + 28311 % 6000 = 5811, and that gives 6488.
            m_next = 1500 + (m_next * 7 + 311) % 6000;
        }
    }
    void Flush(Stream& s)
    {
        if (!m_pending.empty())
            Deliver(s, m_pending.data(), m_pending.size());
        m_pending.clear();
    }

private:
    std::string m_pending;
    size_t m_next = 4000;
};

// The body of a stream's worker. It ends when the login drops, the worker is stopped or the
// recorded range runs out; only the last of these sends the remaining bytes and the closing
// position.
void RunStream(StreamPtr s, devsim::StopFlag& stop)
{
    Blocker blocks;
    devsim::FeedFrame f;
    int64_t sent = 0;
    auto lastPos = std::chrono::steady_clock::now();
    while (!s->login->gone) {
        // Checked before a frame is taken, so a held download loses nothing and goes on with the
        // next frame when released.
        if (s->kind == Stream::Download && C().holdDownloads) {
            if (!stop.Sleep(10))
                return;
            continue;
        }
        if (!s->feed.Next(stop, &f))
            break;
        std::string frame = devsim::WrapPrivateFrame(s->feed, f);
        sent += int64_t(frame.size());
        blocks.Add(*s, frame);
        if (s->kind == Stream::Live) {
            // Live frames go out whole at once instead of waiting for later bytes to fill a block.
            // Recordings keep the tail pending, so their blocks can span frames.
            blocks.Flush(*s);
        } else if (s->posCb && std::chrono::steady_clock::now() - lastPos > std::chrono::milliseconds(500)) {
            // Positions are sent no more often than every 500 ms, and only when a frame has just
            // been added. Both numbers are in KB.
            lastPos = std::chrono::steady_clock::now();
            int32_t total = int32_t(s->totalBytes / 1024);
            s->posCb(s->handle, total, int32_t(sent / 1024), s->posUser);
        }
    }
    // Next returns false both when stopped and at the end of a range, so the two are told apart
    // here. A stopped or dropped stream must not report itself complete.
    if (stop.Stopped() || s->login->gone)
        return;
    blocks.Flush(*s);
    // Reports the total as the position, whatever the rounding of the sent bytes, so the caller
    // sees the two meet. A playback by time has no total and reports 0 of 0.
    if (s->posCb)
        s->posCb(s->handle, int32_t(s->totalBytes / 1024), int32_t(s->totalBytes / 1024), s->posUser);
}

// Must run before the worker starts: it sets the stream's handle, which the callbacks pass on.
int32_t AddStream(const StreamPtr& s)
{
    return devsim::AddEntry(C().mutex, C().streams, C().nextHandle, kFirstHandle, s, &Stream::handle);
}

const devsim::Recording* FindRecording(const devsim::Device& d, const DHN_RECORD_FILE& f)
{
    // The name from the caller may fill its array without a terminator, so strnlen bounds the
    // read. The first recording with an equal name wins.
    for (auto& r : d.recordings)
        if (r.name == std::string(f.name, strnlen(f.name, sizeof f.name)))
            return &r;
    return nullptr;
}

// Byte counts of one media's frames as the stream wraps them, for sizes without a walk through
// the frames: prefix sums over one pass of the media and, for video, where the next key frame is.
struct MediaIndex {
    std::vector<int64_t> prefix;  // prefix[i]: bytes of frames 0..i-1
    std::vector<size_t> nextKey;  // first key frame at or after i (size(): none)

    // The prefix list has one entry more than there are frames, its last being the total.
    size_t Count() const { return prefix.empty() ? 0 : prefix.size() - 1; }
    // Bytes of `count` frames from `first` on, the media looped.
    int64_t Bytes(size_t first, int64_t count) const
    {
        const size_t n = Count();
        if (n == 0 || count <= 0)
            return 0;
        // Whole loops are counted at once and the rest read from the prefix sums. For frames of
        // 10, 20 and 30 bytes, 5 frames from index 2 are one loop (60), frame 2 (30) and, after
        // the wrap, frame 0 (10): 100 bytes. The start must lie below the frame count.
        const int64_t loops = count / int64_t(n);
        const size_t last = first + size_t(count % int64_t(n));
        int64_t bytes = loops * prefix[n];
        if (last <= n)
            bytes += prefix[last] - prefix[first];
        else
            bytes += prefix[n] - prefix[first] + prefix[last - n];
        return bytes;
    }
};

std::shared_ptr<const MediaIndex> IndexOf(const std::string& mediaId)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const MediaIndex>> cache;
    devsim::MediaInfo info;
    if (mediaId.empty() || !devsim::FindMedia(mediaId, &info))
        return nullptr;
    // Media with the same path, codec and padding share one index, whatever their ids.
    const std::string key = info.path + "|" + info.codec + "|" + std::to_string(info.pad);
    // Held while the frames are loaded too, so two threads asking for the same media do not both
    // build its index. A failed load is not cached and is tried again next time.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    auto frames = devsim::LoadFrames(info);
    if (!frames || frames->empty())
        return nullptr;
    auto index = std::make_shared<MediaIndex>();
    index->prefix.assign(1, 0);
    for (const auto& f : *frames) {
        const size_t n = f.data.size();
        // Header sizes and the 0xFFFF limit for sound must match what WrapPrivateFrame produces;
        // otherwise the announced sizes drift from the bytes sent.
        const size_t header = !f.video ? privframe::kAudioHeaderSize
                                        : f.key ? privframe::kKeyHeaderSize : privframe::kVideoHeaderSize;
        index->prefix.push_back(index->prefix.back() + int64_t(header + (f.video ? n : std::min<size_t>(n, 0xFFFF))));
    }
    // Filled from the back, with the frame count as the mark for none. For five frames with keys
    // at 0 and 3 the list is 0, 3, 3, 3, 5, 5.
    index->nextKey.assign(frames->size() + 1, frames->size());
    for (size_t i = frames->size(); i-- > 0;)
        index->nextKey[i] = (*frames)[i].key ? i : index->nextKey[i + 1];
    cache[key] = index;
    return index;
}

// The bytes of a recorded range's stream, as a feed of it sends them: each stretch of recorded
// time starts at the media's next key frame and runs fps pictures a second, the sound blocks
// (40 ms each) go along until the pictures end. Answered from the media's index in a few steps.
int64_t StreamBytes(const devsim::Device& d, int channel, int64_t from, int64_t to)
{
    const devsim::Channel* ch = nullptr;
    for (const auto& c : d.channels)
        if (c.index == channel)
            ch = &c;
    devsim::MediaInfo video;
    // A rate of zero or less gives size 0 here, which also keeps the division by fps further down
    // valid.
    if (!ch || !devsim::FindMedia(ch->mainMedia, &video) || video.fps <= 0)
        return 0;
    auto vi = IndexOf(ch->mainMedia);
    if (!vi)
        return 0;
    // The stretches of recorded time, joined where they meet, as the feed takes them.
    std::vector<std::pair<int64_t, int64_t>> stretches;
    // Has to clip and join exactly as Feed::OpenRange does: each separate stretch skips to a key
    // frame, so a different split would change the byte count.
    for (const auto& r : d.recordings) {
        if (r.channel != channel || r.end <= from || r.start >= to)
            continue;
        std::pair<int64_t, int64_t> s{std::max(r.start, from), std::min(r.end, to)};
        if (!stretches.empty() && s.first <= stretches.back().second)
            stretches.back().second = std::max(stretches.back().second, s.second);
        else
            stretches.push_back(s);
    }
    int64_t bytes = 0, pictures = 0;
    size_t at = 0;  // the media frame the next stretch starts from (before its key frame)
    const size_t n = vi->Count();
    for (const auto& s : stretches) {
        // Follows the feed's choice at the start of a stretch: the next key frame, or frame 0 when
        // none comes after.
        size_t k = vi->nextKey[at];
        if (k >= n)
            k = 0;
        const int64_t count = (s.second - s.first) * video.fps;
        bytes += vi->Bytes(k, count);
        pictures += count;
        // Where the media stands after the stretch: with 100 frames, 250 pictures from frame 0
        // leave it at 50, and the next stretch looks for its key frame from there.
        at = size_t((int64_t(k) + count) % int64_t(n));
    }
    if (auto ai = IndexOf(ch->audioMedia)) {
        // Sound blocks of 40 ms from the first, as long as they start before the pictures end.
        const double seconds = double(pictures) / video.fps;
        // Three pictures at 10 fps last 0.3 s, which is 7.5 blocks, so 8 are sent. The small
        // subtraction stops a rounding error from turning an exact 10 into 11.
        const int64_t blocks = int64_t(std::ceil(seconds / 0.04 - 1e-6));
        bytes += ai->Bytes(0, blocks);
    }
    return bytes;
}

// A recording file's size in whole KB (rounded down, so a download's position reaches it with
// the last frames).
uint32_t RecordingKb(const devsim::Device& d, const devsim::Recording& r)
{
    // At least 1 KB is reported, so a recording's total is never zero. 2600 bytes give 2.
    return uint32_t(std::max<int64_t>(1, StreamBytes(d, r.channel, r.start, r.end) / 1024));
}

// The common start of playback and download by file. A null result means nothing was started or
// added to the table.
StreamPtr StartRecording(int32_t login, const DHN_RECORD_FILE* file, Stream::Kind kind, fDhnPosition posCb,
                         void* posUser, fDhnRealData dataCb, void* dataUser)
{
    LoginPtr l = UsableLogin(login);
    if (!l || !file)
        return nullptr;
    // The scripted download error applies to downloads alone; playback of the same file still
    // works.
    if (kind == Stream::Download && l->dev->faults.downloadError) {
        t_lastError = l->dev->faults.downloadError;
        return nullptr;
    }
    const devsim::Recording* r = FindRecording(*l->dev, *file);
    if (!r) {
        t_lastError = DHN_ERR_NO_RECORD;
        return nullptr;
    }
    auto s = std::make_shared<Stream>();
    s->kind = kind;
    s->login = l;
    s->channel = r->channel;
    if (!s->feed.OpenRange(*l->dev, r->channel, r->start, r->end)) {
        t_lastError = DHN_ERR_NO_RECORD;
        return nullptr;
    }
    // Uses the same whole KB the file search reports, turned back into bytes, so positions and
    // search results agree.
    s->totalBytes = int64_t(RecordingKb(*l->dev, *r)) * 1024;
    // A download runs at 32 times the play speed, on top of any speed set for the feed.
    if (kind == Stream::Download)
        s->feed.SetPace(32);
    // The callbacks are in place before the worker starts, so the first block and position already
    // have a receiver.
    s->dataCb = dataCb;
    s->dataUser = dataUser;
    s->posCb = posCb;
    s->posUser = posUser;
    AddStream(s);
    s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    return s;
}

void RunTalk(TalkPtr t, devsim::StopFlag& stop)
{
    // 320 bytes at 8000 samples a second are 40 ms, and 25 such blocks a second make continuous
    // sound. 0xD5 is the A-law code for silence.
    std::string silence(320, char(0xD5));
    devsim::Pacer pacer(25);
    while (pacer.WaitNext(stop))
        if (t->cb)
            t->cb(t->handle, reinterpret_cast<uint8_t*>(&silence[0]), int32_t(silence.size()), 1, t->user);
}

std::string DeviceTypeText(const devsim::Device& d)
{
    // The device's own model text goes first; the type number is looked at only when that is
    // empty.
    if (!d.model.empty())
        return d.model;
    switch (d.type) {
    case 20: return "IPC";
    case 31: return "NVR";
    case 28: return "HVR";
    default: return "DVR";
    }
}

}  // namespace

// ---------------------------------------------------------------- exports

int32_t Dhn_Init(fDhnDisconnect cb, void* user)
{
    LogCall("Dhn_Init()");
    devsim::EnsureLoaded();
    C().disconnect.Set(cb, user);
    std::lock_guard<std::mutex> lock(C().mutex);
    C().inited = true;
    return 1;
}

void Dhn_Cleanup()
{
    LogCall("Dhn_Cleanup()");
    std::vector<StreamPtr> streams;
    std::vector<TalkPtr> talks;
    std::vector<LoginPtr> logins;
    std::vector<std::shared_ptr<Search>> searches;
    {
        // All the tables are emptied in one locked step, so another thread finds either the full
        // set or none of it.
        std::lock_guard<std::mutex> lock(C().mutex);
        streams = devsim::TakeAll(C().streams);
        talks = devsim::TakeAll(C().talks);
        logins = devsim::TakeAll(C().logins);
        searches = devsim::TakeAll(C().searches);
        C().inited = false;
    }
    // Clear waits for a handler call in progress, and that handler may itself call into the
    // library. That is why it comes after Core's mutex has been released.
    C().msg.Clear();  // nothing is delivered once the library ends
    C().disconnect.Clear();
    devsim::StopWorkers(streams);
    devsim::StopWorkers(talks);
    devsim::StopWorkers(logins);
    devsim::StopWorkers(searches);
}

void Dhn_SetNetworkParams(const int32_t* words, int32_t count)
{
    std::string text;
    // A null list is logged as empty text; the words 5, 0 and 3 become "5,0,3".
    for (int i = 0; words && i < count; ++i)
        text += (i ? "," : "") + std::to_string(words[i]);
    LogCall("Dhn_SetNetworkParams(%s)", text.c_str());
}

int32_t Dhn_GetLastError()
{
    return t_lastError;
}

int32_t Dhn_Login(const char* address, uint16_t port, const char* user, const char* password,
                  DHN_DEVICE_INFO* info, int32_t* error)
{
    LogCall("Dhn_Login(%s,%u,%s)", address ? address : "", unsigned(port), user ? user : "");
    devsim::EnsureLoaded();
    // Puts the code in the thread's last error and in the caller's variable, if given, and returns
    // 0, which is never a valid handle.
    auto fail = [&](int32_t code) {
        t_lastError = code;
        if (error)
            *error = code;
        return 0;
    };
    DevicePtr dev = devsim::FindByAddress("dahua", address ? address : "", port);
    // The checks run in a fixed order: an unknown or offline device fails at once, the configured
    // delay comes next, then the scripted login error, the user name and last the password.
    if (!dev || dev->faults.offline)
        return fail(DHN_ERR_TIMEOUT);
    if (dev->faults.slowMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(devsim::ScaledMs(dev->faults.slowMs)));
    if (dev->faults.loginError)
        return fail(dev->faults.loginError);
    if (!user || dev->user != user)
        return fail(DHN_ERR_USER);
    if (!password || dev->password != password)
        return fail(DHN_ERR_PASSWORD);
    if (info) {
        std::memset(info, 0, sizeof *info);
        std::snprintf(info->serial, sizeof info->serial, "%s", dev->id.c_str());
        // The counts are limited to 255, as each goes into one byte. The serial is cut to its
        // field by snprintf and stays terminated.
        info->alarmIn = uint8_t(std::clamp(dev->alarmIn, 0, 255));
        info->alarmOut = uint8_t(std::clamp(dev->alarmOut, 0, 255));
        info->deviceType = uint8_t(dev->type);
        info->channels = uint8_t(std::min<size_t>(dev->channels.size(), 255));
    }
    // Done before the login gets its handle, so the first configuration call already finds the
    // records.
    EnsureSeeded(*dev);
    auto login = std::make_shared<Login>();
    login->dev = dev;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        login->id = NextHandle();
        C().logins[login->id] = login;
    }
    // Started only once the id is set, as messages and the drop report carry it. The times of the
    // alarm script count from the start of this worker.
    login->worker.Start([login](devsim::StopFlag& stop) { RunLogin(login, stop); });
    t_lastError = 0;
    if (error)
        *error = 0;
    return login->id;
}

bool Dhn_Logout(int32_t login)
{
    LogCall("Dhn_Logout(%d)", login);
    LoginPtr l;
    std::vector<StreamPtr> streams;
    std::vector<TalkPtr> talks;
    {
        // The login leaves the table together with its streams and talks, so no other call can
        // find a stream whose login has already been removed.
        std::lock_guard<std::mutex> lock(C().mutex);
        auto it = C().logins.find(login);
        if (it == C().logins.end()) {
            t_lastError = DHN_ERR_HANDLE;
            return false;
        }
        l = it->second;
        C().logins.erase(it);
        streams = devsim::TakeOfLogin(C().streams, l);
        talks = devsim::TakeOfLogin(C().talks, l);
    }
    // Stopped without Core's mutex: the login's worker takes that mutex in AwaitDeliveries when a
    // connection drops, and callbacks may call exports that need it. Stopping under the lock could
    // wait forever.
    devsim::StopWorkers(streams);
    devsim::StopWorkers(talks);
    l->worker.Stop();
    return true;
}

void Dhn_SetMessageHandler(fDhnMessage cb, void* user)
{
    LogCall("Dhn_SetMessageHandler()");
    // One handler serves all logins; the login's id in each call tells them apart.
    C().msg.Set(cb, user);
}

bool Dhn_StartListen(int32_t login)
{
    LogCall("Dhn_StartListen(%d)", login);
    LoginPtr l = UsableLogin(login);
    if (!l)
        return false;
    // Just a flag that RunLogin checks at each step, so listening starts with the next step that
    // falls due.
    l->listening = true;
    return true;
}

bool Dhn_StopListen(int32_t login)
{
    LogCall("Dhn_StopListen(%d)", login);
    // A dropped login is accepted here, so a client can tidy up after the drop.
    LoginPtr l = FindLogin(login);
    if (!l) {
        t_lastError = DHN_ERR_HANDLE;
        return false;
    }
    l->listening = false;
    return true;
}

bool Dhn_DeviceRestartNotice(int32_t login)
{
    LogCall("Dhn_DeviceRestartNotice(%d)", login);
    LoginPtr l = FindLogin(login);
    if (l)
        devsim::Note(KeyOf(*l->dev), "restart notice");
    return l != nullptr;
}

int32_t Dhn_StartRealPlay(int32_t login, int32_t channel, void*, int32_t type)
{
    LogCall("Dhn_StartRealPlay(%d,%d,%d)", login, channel, type);
    LoginPtr l = UsableLogin(login);
    if (!l)
        return 0;
    auto s = std::make_shared<Stream>();
    s->kind = Stream::Live;
    s->login = l;
    s->channel = channel;
    // Types 2 to 5 choose the channel's sub stream and any other value the main one. No data
    // handler is set yet.
    if (!s->feed.OpenLive(*l->dev, channel, type >= 2 && type <= 5)) {
        t_lastError = DHN_ERR_REFUSED;
        return 0;
    }
    AddStream(s);
    s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    return s->handle;
}

bool Dhn_SetRealDataHandler(int32_t handle, fDhnRealData cb, void* user)
{
    LogCall("Dhn_SetRealDataHandler(%d,%s)", handle, cb ? "handler" : "none");
    StreamPtr s = FindStream(handle);
    // The refusal switch affects only setting a handler; taking one away with null still works.
    if (!s || (cb && C().refuseDataHandler)) {
        t_lastError = s ? DHN_ERR_REFUSED : DHN_ERR_HANDLE;
        return false;
    }
    // Changes the function and its user value together and waits for a block being delivered, so
    // on return from another thread the old handler is no longer in use.
    std::lock_guard<std::recursive_mutex> lock(s->cbMutex);
    s->dataCb = cb;
    s->dataUser = user;
    return true;
}

namespace {
bool StopStream(int32_t handle, bool live)
{
    // The kind has to match as well: a playback handle given to Dhn_StopRealPlay fails, and its
    // stream stays in the table and runs on.
    StreamPtr s = devsim::TakeEntry(C().mutex, C().streams, handle,
                                    [live](const StreamPtr& e) { return (e->kind == Stream::Live) == live; });
    if (!s) {
        t_lastError = DHN_ERR_HANDLE;
        return false;
    }
    s->worker.Stop();
    return true;
}
}  // namespace

bool Dhn_StopRealPlay(int32_t handle)
{
    LogCall("Dhn_StopRealPlay(%d)", handle);
    return StopStream(handle, true);
}

bool Dhn_MakeKeyFrame(int32_t login, int32_t channel, int32_t sub)
{
    LogCall("Dhn_MakeKeyFrame(%d,%d,%d)", login, channel, sub);
    std::lock_guard<std::mutex> lock(C().mutex);
    bool any = false;
    for (auto& e : C().streams) {
        if (e.second->login->id == login && e.second->kind == Stream::Live && e.second->channel == channel) {
            // Reaches each live stream of this login on the channel, main or sub. The feed's own
            // lock is taken inside Core's mutex; the feed never does the reverse.
            e.second->feed.RequestKeyFrame();
            any = true;
        }
    }
    return any;
}

bool Dhn_SetDeviceMode(int32_t login, int32_t mode, const void* block)
{
    int32_t w[3] = {0, 0, 0};
    // A block that is not null must hold at least three 32-bit words. They are only logged and
    // change nothing in the device.
    if (block)
        std::memcpy(w, block, sizeof w);
    LogCall("Dhn_SetDeviceMode(%d,%d,%d,%d,%d)", login, mode, w[0], w[1], w[2]);
    return UsableLogin(login) != nullptr;
}

int32_t Dhn_StartTalk(int32_t login, fDhnTalkData cb, void* user)
{
    LogCall("Dhn_StartTalk(%d)", login);
    LoginPtr l = UsableLogin(login);
    if (!l)
        return 0;
    // A device that lists no talk channels refuses.
    if (l->dev->talk <= 0) {
        t_lastError = DHN_ERR_REFUSED;
        return 0;
    }
    auto t = std::make_shared<Talk>();
    t->login = l;
    t->cb = cb;
    t->user = user;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        t->handle = NextHandle();
        C().talks[t->handle] = t;
    }
    t->worker.Start([t](devsim::StopFlag& stop) { RunTalk(t, stop); });
    return t->handle;
}

int32_t Dhn_SendTalkData(int32_t talk, const uint8_t*, int32_t length)
{
    LogCall("Dhn_SendTalkData(%d,%d)", talk, length);
    std::lock_guard<std::mutex> lock(C().mutex);
    auto it = C().talks.find(talk);
    // A negative length is answered like an unknown handle.
    if (it == C().talks.end() || length < 0) {
        t_lastError = DHN_ERR_HANDLE;
        return -1;
    }
    // The sound itself is not kept; just its length is noted for the device.
    devsim::Note(KeyOf(*it->second->login->dev), "talk " + std::to_string(length));
    return length;
}

bool Dhn_StopTalk(int32_t talk)
{
    LogCall("Dhn_StopTalk(%d)", talk);
    TalkPtr t = devsim::TakeEntry(C().mutex, C().talks, talk, [](const TalkPtr&) { return true; });
    if (!t) {
        t_lastError = DHN_ERR_HANDLE;
        return false;
    }
    t->worker.Stop();
    return true;
}

bool Dhn_PtzControl(int32_t login, int32_t channel, int32_t code, int32_t p1, int32_t p2, int32_t p3, bool stop)
{
    LogCall("Dhn_PtzControl(%d,%d,%d,%d,%d,%d,%d)", login, channel, code, p1, p2, p3, stop ? 1 : 0);
    LoginPtr l = UsableLogin(login);
    if (!l)
        return false;
    // The device's note holds the command code alone; channel, parameters and the stop flag are in
    // the call log.
    devsim::Note(KeyOf(*l->dev), "ptz " + std::to_string(code));
    return true;
}

bool Dhn_IoControl(int32_t login, int32_t type, void*, int32_t size)
{
    LogCall("Dhn_IoControl(%d,%d,%d)", login, type, size);
    return UsableLogin(login) != nullptr;
}

bool Dhn_QueryRecordFiles(int32_t login, int32_t channel, int32_t type, const DHN_TIME* start, const DHN_TIME* end,
                          const char*, DHN_RECORD_FILE* files, int32_t bufferSize, int32_t* found, int32_t waitMs)
{
    LogCall("Dhn_QueryRecordFiles(%d,%d,%d,%d,%d)", login, channel, type, bufferSize, waitMs);
    // Cleared first, so the caller reads 0 files after any failure.
    if (found)
        *found = 0;
    LoginPtr l = UsableLogin(login);
    if (!l || !start || !end || !files || bufferSize < 0)
        return false;
    int64_t from = FromTime(*start), to = FromTime(*end);
    // Counts whole records only: a buffer of two and a half records takes two.
    int32_t max = bufferSize / int32_t(sizeof(DHN_RECORD_FILE));
    int32_t n = 0;
    for (auto& r : l->dev->recordings) {
        // Both ranges are half-open, so a recording that ends exactly at the start of the search
        // is left out. One that overlaps partly is listed with its full times.
        if (r.channel != channel || r.end <= from || r.start >= to)
            continue;
        // A full buffer ends the search without an error, and the count returned is the number
        // written, not the number that match.
        if (n >= max)
            break;
        DHN_RECORD_FILE& f = files[n];
        std::memset(&f, 0, sizeof f);
        f.channel = uint8_t(r.channel);
        f.fileType = uint8_t(r.type);
        f.driveNo = 1;
        std::snprintf(f.name, sizeof f.name, "%s", r.name.c_str());
        f.sizeKb = RecordingKb(*l->dev, r);
        f.start = ToTime(r.start);
        f.end = ToTime(r.end);
        f.startCluster = uint32_t(1000 + n);
        f.hint = uint32_t(n);
        ++n;
    }
    if (found)
        *found = n;
    // Nothing found is reported as a failure with its own code, also when the buffer has no room
    // for a single record.
    if (n == 0) {
        t_lastError = DHN_ERR_NO_RECORD;
        return false;
    }
    return true;
}

int32_t Dhn_PlayBackByRecordFile(int32_t login, const DHN_RECORD_FILE* file, void*, fDhnPosition posCb,
                                 void* posUser, fDhnRealData dataCb, void* dataUser)
{
    LogCall("Dhn_PlayBackByRecordFile(%d,%s)", login, file ? file->name : "");
    StreamPtr s = StartRecording(login, file, Stream::Playback, posCb, posUser, dataCb, dataUser);
    return s ? s->handle : 0;
}

int32_t Dhn_PlayBackForDownload(int32_t login, const DHN_RECORD_FILE* file, void*, fDhnPosition posCb,
                                void* posUser, fDhnRealData dataCb, void* dataUser)
{
    LogCall("Dhn_PlayBackForDownload(%d,%s)", login, file ? file->name : "");
    StreamPtr s = StartRecording(login, file, Stream::Download, posCb, posUser, dataCb, dataUser);
    return s ? s->handle : 0;
}

int32_t Dhn_PlayBackByTime(int32_t login, int32_t channel, const DHN_TIME* start, const DHN_TIME* end, void*,
                           fDhnPosition posCb, void* posUser, fDhnRealData dataCb, void* dataUser)
{
    LogCall("Dhn_PlayBackByTime(%d,%d)", login, channel);
    LoginPtr l = UsableLogin(login);
    if (!l || !start || !end)
        return 0;
    auto s = std::make_shared<Stream>();
    s->kind = Stream::Playback;
    s->login = l;
    s->channel = channel;
    // No total size is set for a playback by time, so its positions carry a total of 0 and a seek
    // by bytes leaves it where it is.
    if (!s->feed.OpenRange(*l->dev, channel, FromTime(*start), FromTime(*end))) {
        t_lastError = DHN_ERR_NO_RECORD;
        return 0;
    }
    s->dataCb = dataCb;
    s->dataUser = dataUser;
    s->posCb = posCb;
    s->posUser = posUser;
    AddStream(s);
    s->worker.Start([s](devsim::StopFlag& stop) { RunStream(s, stop); });
    return s->handle;
}

int32_t Dhn_DownloadFileToFile(int32_t login, const DHN_RECORD_FILE* file, const char* path, fDhnPosition posCb,
                               void* user)
{
    LogCall("Dhn_DownloadFileToFile(%d,%s,%s)", login, file ? file->name : "", path ? path : "");
    LoginPtr l = UsableLogin(login);
    if (!l || !file || !path)
        return 0;
    if (l->dev->faults.downloadError) {
        t_lastError = l->dev->faults.downloadError;
        return 0;
    }
    // Opened only after the login, arguments and scripted error have been checked, so a call
    // refused there leaves an existing file untouched.
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        t_lastError = DHN_ERR_REFUSED;
        return 0;
    }
    // A picture: a small file of its own, reported done at once.
    std::string body = std::string("picture ") + file->name;
    bool ok = std::fwrite(body.data(), 1, body.size(), out) == body.size();
    // fclose stands first so the file is closed even after a short write; its result counts
    // because buffered bytes may fail only then.
    ok = std::fclose(out) == 0 && ok;
    int32_t handle;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // The handle comes from the shared counter but enters no table, so there is nothing to
        // stop later.
        handle = NextHandle();
    }
    // Called on the caller's thread before the handle is returned: position 1 of 1 on success, -2
    // when writing failed.
    if (posCb)
        posCb(handle, 1, ok ? 1 : -2, user);
    return handle;
}

bool Dhn_PausePlayback(int32_t handle, bool pause)
{
    LogCall("Dhn_PausePlayback(%d,%d)", handle, pause ? 1 : 0);
    StreamPtr s = FindStream(handle);
    if (!s || s->kind == Stream::Live) {
        t_lastError = DHN_ERR_HANDLE;
        return false;
    }
    s->feed.Pause(pause);
    return true;
}

bool Dhn_SeekPlayback(int32_t handle, uint32_t timeOffset, uint32_t byteOffset)
{
    LogCall("Dhn_SeekPlayback(%d,%u,%u)", handle, timeOffset, byteOffset);
    StreamPtr s = FindStream(handle);
    if (!s || s->kind == Stream::Live) {
        t_lastError = DHN_ERR_HANDLE;
        return false;
    }
    // The time offset, in seconds from the start of the range, wins unless it is 0xFFFFFFFF. A
    // byte offset is turned into a share of the range: 256000 of 1024000 bytes in 400 s leads to
    // second 100. SeekTime limits the result to the range.
    if (timeOffset != 0xFFFFFFFFu)
        s->feed.SeekTime(s->feed.From() + int64_t(timeOffset));
    else if (s->totalBytes > 0)
        s->feed.SeekTime(s->feed.From() + int64_t(double(byteOffset) / double(s->totalBytes) *
                                                  double(s->feed.To() - s->feed.From())));
    return true;
}

bool Dhn_StopPlayback(int32_t handle)
{
    LogCall("Dhn_StopPlayback(%d)", handle);
    return StopStream(handle, false);
}

bool Dhn_GetConfig(int32_t login, int32_t command, int32_t channel, void* buffer, uint32_t size, uint32_t* returned,
                   int32_t waitMs)
{
    LogCall("Dhn_GetConfig(%d,%d,%d,%u,%d)", login, command, channel, size, waitMs);
    if (returned)
        *returned = 0;
    LoginPtr l = UsableLogin(login);
    if (!l || !buffer)
        return false;
    // Logged before the script is consulted, so calls that are made to fail appear in the log too.
    devsim::LogConfigCall(*l->dev, {"get", command, channel, int(size), waitMs});
    if (ScriptedFailure(*l->dev, command))
        return false;
    std::string rec;
    // Records are kept under channel 0, whatever channel is asked for; the channel is only logged.
    if (!devsim::GetConfigRecord(*l->dev, command, 0, &rec)) {
        t_lastError = DHN_ERR_CONFIG;
        return false;
    }
    // A short buffer gets the first part of the record and still succeeds; the returned size tells
    // how much was copied.
    uint32_t n = std::min<uint32_t>(size, uint32_t(rec.size()));
    std::memcpy(buffer, rec.data(), n);
    if (returned)
        *returned = n;
    return true;
}

bool Dhn_SetConfig(int32_t login, int32_t command, int32_t channel, const void* buffer, uint32_t size, int32_t waitMs)
{
    LogCall("Dhn_SetConfig(%d,%d,%d,%u,%d)", login, command, channel, size, waitMs);
    LoginPtr l = UsableLogin(login);
    if (!l || !buffer)
        return false;
    devsim::LogConfigCall(*l->dev, {"set", command, channel, int(size), waitMs});
    if (ScriptedFailure(*l->dev, command))
        return false;
    std::string rec;
    // The current record is read first, so a write of 20 bytes to a record of 100 keeps bytes 20
    // to 99. A command without a record fails instead of creating one.
    if (!devsim::GetConfigRecord(*l->dev, command, 0, &rec)) {
        t_lastError = DHN_ERR_CONFIG;
        return false;
    }
    // A write replaces the record's first bytes.
    std::memcpy(&rec[0], buffer, std::min<size_t>(size, rec.size()));
    devsim::PutConfigRecord(*l->dev, command, 0, rec);
    return true;
}

bool Dhn_QueryDevState(int32_t login, int32_t type, void* buffer, uint32_t size, uint32_t* returned, int32_t waitMs)
{
    LogCall("Dhn_QueryDevState(%d,%d,%u,%d)", login, type, size, waitMs);
    if (returned)
        *returned = 0;
    LoginPtr l = UsableLogin(login);
    if (!l || !buffer)
        return false;
    devsim::LogConfigCall(*l->dev, {"state", type, 0, int(size), waitMs});
    // Scripts for state queries use the same shift by 1000 as the stored records, so they do not
    // catch a configuration command with the same number.
    if (ScriptedFailure(*l->dev, 1000 + type))
        return false;
    std::string rec;
    if (!devsim::GetConfigRecord(*l->dev, 1000 + type, 0, &rec)) {
        t_lastError = DHN_ERR_CONFIG;
        return false;
    }
    uint32_t n = std::min<uint32_t>(size, uint32_t(rec.size()));
    std::memcpy(buffer, rec.data(), n);
    if (returned)
        *returned = n;
    return true;
}

int32_t Dhn_StartSearch(const DHN_SEARCH_REQUEST* request)
{
    LogCall("Dhn_StartSearch(%s)", request ? request->localAddress : "");
    if (!request || !request->callback)
        return 0;
    devsim::EnsureLoaded();
    auto s = std::make_shared<Search>();
    s->request = *request;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        s->handle = NextHandle();
        C().searches[s->handle] = s;
    }
    // Reports the devices marked as on the local network once, after a short scaled delay, and
    // then ends. The handle stays in the table until it is stopped.
    s->worker.Start([s](devsim::StopFlag& stop) {
        if (!stop.Sleep(devsim::ScaledMs(50)))
            return;
        for (auto& d : devsim::Devices("dahua")) {
            // Checked before each device, so a stop takes effect between two callbacks instead of
            // after the whole list.
            if (stop.Stopped())
                return;
            if (!d->lan)
                continue;
            DHN_FOUND_DEVICE f{};
            // The address text exactly as the device gives it.
            std::snprintf(f.address, sizeof f.address, "%s", d->address.c_str());
            f.port = d->port;
            std::snprintf(f.mac, sizeof f.mac, "%s", d->mac.c_str());
            std::snprintf(f.deviceType, sizeof f.deviceType, "%s", DeviceTypeText(*d).c_str());
            // The found device lives on this worker's stack, so the callback must copy what it
            // wants to keep.
            s->request.callback(&f, s->request.user);
        }
    });
    return s->handle;
}

bool Dhn_StopSearch(int32_t handle)
{
    LogCall("Dhn_StopSearch(%d)", handle);
    std::shared_ptr<Search> s;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        auto it = C().searches.find(handle);
        if (it == C().searches.end())
            return false;
        s = it->second;
        C().searches.erase(it);
    }
    // Outside the lock, since a search callback still running may call the library.
    s->worker.Stop();
    return true;
}

int32_t DhnSim_CallCount()
{
    return g_calls.Count();
}

int32_t DhnSim_CallLine(int32_t index, char* buffer, int32_t size)
{
    return g_calls.Line(index, buffer, size);
}

void DhnSim_ClearCalls()
{
    g_calls.Clear();
}

void DhnSim_RefuseDataHandler(bool refuse)
{
    // Affects later calls only; handlers already set go on receiving.
    C().refuseDataHandler = refuse;
}

bool DhnSim_Inject(int32_t handle, const uint8_t* data, uint32_t length)
{
    StreamPtr s = FindStream(handle);
    if (!s)
        return false;
    // Runs the data callback on the calling thread, past the block cutting and the positions.
    // cbMutex keeps it from overlapping with the worker's blocks. The result says only that the
    // stream exists, not that a handler took the bytes.
    Deliver(*s, reinterpret_cast<const char*>(data), length);
    return true;
}

void DhnSim_HoldDownloads(bool hold)
{
    // Download workers look at this before each frame and, while held, every 10 ms.
    C().holdDownloads = hold;
}

int32_t DhnSim_OpenStreams()
{
    std::lock_guard<std::mutex> lock(C().mutex);
    // Counts table entries: a recording that has played to its end still counts until it is
    // stopped or its login ends.
    return int32_t(C().streams.size());
}

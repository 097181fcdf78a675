// A device adapter for the live module's tests: live streams and replays run on threads of their
// own, as a device SDK's would, and every fault the module must survive can be scripted (a
// refused stream, a stalled stream, a stream event, a record search with no result, a refused
// playback, the end of a replayed span).

#include "adapters/common/ZelkApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#define LIVEFAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Stream {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex waitLock;
    std::condition_variable wake;
    fRealDataCallBack data = nullptr;
    fPlayPosCallBack pos = nullptr;
    void* user = nullptr;
    int32_t handle = 0;
    int32_t channel = 0;
    int32_t stream = 0;
    bool playback = false;
};

std::mutex g_lock;
std::map<int32_t, std::unique_ptr<Stream>> g_streams;
int32_t g_nextHandle = 1000;
int32_t g_refuseError = 0;        // StartRealPlay refused with this error (0: accepted)
bool g_refuseWithoutError = false;
std::atomic<bool> g_stalled{false};
std::atomic<int> g_feeding{0};  // feeders between their look at g_stalled and the block's end
std::atomic<int> g_intervalUs{2000};
int32_t g_queryCount = 1;
int32_t g_queryCalls = 0;
bool g_refuseQuery = false;
// Search answers wait while held; answers handed back so far.
std::mutex g_holdLock;
std::condition_variable g_holdWake;
bool g_holdAnswers = false;
int32_t g_answers = 0;
bool g_refusePause = false;
bool g_refuseSeek = false;
KX_Record_File_Info g_lastFile;          // entry of the last playback or download by file
int32_t g_lastSeek[2] = {0, 0};          // time, byte offset
int32_t g_seekCalls = 0;
int32_t g_lastControl[2] = {0, 0};       // code, value
int32_t g_lastAudio[3] = {0, 0, 0};      // calls, handle, on
char g_lastDownloadPath[512];
int32_t g_lastDownloadTime[3] = {0, 0, 0};  // start, end, format
KX_Record_Query_Info g_lastQuery;
bool g_refusePlayback = false;
int32_t g_lastPlayback[3] = {0, 0, 0};  // channel, start, end
int32_t g_playbackCalls = 0;
int32_t g_startCalls = 0;
int32_t g_lastStream = 0;
void* g_msgCallback = nullptr;
void* g_msgUser = nullptr;
std::atomic<int64_t> g_blocksSent{0};

void Run(Stream* s)
{
    uint8_t block[512];
    std::memset(block, 0x5a, sizeof block);
    std::memcpy(block, "LIVE", 4);
    s->data(s->handle, 1, block, 40, s->user);  // header block first
    while (!s->stop) {
        ++g_feeding;
        if (!g_stalled) {
            s->data(s->handle, 2, block, sizeof block, s->user);
            ++g_blocksSent;
        }
        --g_feeding;
        std::unique_lock<std::mutex> lock(s->waitLock);
        s->wake.wait_for(lock, std::chrono::microseconds(g_intervalUs.load()), [s] { return s->stop.load(); });
    }
}

int32_t StartStream(int32_t channel, int32_t stream, fRealDataCallBack data, fPlayPosCallBack pos, void* user,
                    bool playback)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::unique_ptr<Stream> s(new Stream);
    s->handle = ++g_nextHandle;
    s->channel = channel;
    s->stream = stream;
    s->data = data;
    s->pos = pos;
    s->user = user;
    s->playback = playback;
    Stream* raw = s.get();
    if (data)
        raw->thread = std::thread(Run, raw);
    g_streams[raw->handle] = std::move(s);
    return raw->handle;
}

bool StopStream(int32_t handle, bool playback)
{
    std::unique_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_streams.find(handle);
        if (it == g_streams.end() || it->second->playback != playback)
            return false;
        s = std::move(it->second);
        g_streams.erase(it);
    }
    // No callback of the stream runs once this returns.
    {
        std::lock_guard<std::mutex> lock(s->waitLock);
        s->stop = true;
    }
    s->wake.notify_all();
    if (s->thread.joinable())
        s->thread.join();
    return true;
}

}  // namespace

// ---- controls for the tests

LIVEFAKE_EXPORT void LiveFake_Reset()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refuseError = 0;
    g_refuseWithoutError = false;
    g_stalled = false;
    g_intervalUs = 2000;
    g_queryCount = 1;
    std::memset(&g_lastQuery, 0, sizeof g_lastQuery);
    g_refusePlayback = false;
    std::memset(g_lastPlayback, 0, sizeof g_lastPlayback);
    g_playbackCalls = 0;
    g_startCalls = 0;
    g_lastStream = 0;
    g_queryCalls = 0;
    g_refuseQuery = false;
    {
        std::lock_guard<std::mutex> hold(g_holdLock);
        g_holdAnswers = false;
        g_answers = 0;
    }
    g_holdWake.notify_all();
    g_refusePause = false;
    g_refuseSeek = false;
    std::memset(&g_lastFile, 0, sizeof g_lastFile);
    std::memset(g_lastSeek, 0, sizeof g_lastSeek);
    g_seekCalls = 0;
    std::memset(g_lastControl, 0, sizeof g_lastControl);
    std::memset(g_lastAudio, 0, sizeof g_lastAudio);
    std::memset(g_lastDownloadPath, 0, sizeof g_lastDownloadPath);
    std::memset(g_lastDownloadTime, 0, sizeof g_lastDownloadTime);
}

// Error written by a refused Zelk_StartRealPlay; 0 accepts. withoutError: refuse, write nothing.
LIVEFAKE_EXPORT void LiveFake_RefuseStart(int32_t error, int32_t withoutError)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refuseError = error;
    g_refuseWithoutError = withoutError != 0;
}

// Stalls the streams, or lets them flow again. A stall holds once this returns: no block that
// began before is still under way.
LIVEFAKE_EXPORT void LiveFake_SetStalled(int32_t on)
{
    g_stalled = on != 0;
    while (on && g_feeding.load() > 0)
        std::this_thread::yield();
}

// Blocks the live streams have handed to the client so far (each counted once its callback ended).
LIVEFAKE_EXPORT int64_t LiveFake_BlocksSent()
{
    return g_blocksSent.load();
}

LIVEFAKE_EXPORT void LiveFake_SetInterval(int32_t us)
{
    g_intervalUs = us > 0 ? us : 1;
}

LIVEFAKE_EXPORT int LiveFake_ActiveStreams(int32_t playback)
{
    std::lock_guard<std::mutex> lock(g_lock);
    int n = 0;
    for (auto& e : g_streams)
        n += e.second->playback == (playback != 0) ? 1 : 0;
    return n;
}

LIVEFAKE_EXPORT int32_t LiveFake_StartCalls()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_startCalls;
}

LIVEFAKE_EXPORT int32_t LiveFake_LastStream()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_lastStream;
}

LIVEFAKE_EXPORT void LiveFake_SetQueryCount(int32_t count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_queryCount = count;
}

LIVEFAKE_EXPORT void LiveFake_LastQuery(KX_Record_Query_Info* out)
{
    std::lock_guard<std::mutex> lock(g_lock);
    *out = g_lastQuery;
}

LIVEFAKE_EXPORT void LiveFake_RefusePlayback(int32_t on)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refusePlayback = on != 0;
}

// Channel, start and end of the last Zelk_PlaybackByTime; returns how many were made.
LIVEFAKE_EXPORT int32_t LiveFake_LastPlayback(int32_t* out3)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::memcpy(out3, g_lastPlayback, sizeof g_lastPlayback);
    return g_playbackCalls;
}

// The device reports the end of every replayed span (position -1), on a thread of its own.
LIVEFAKE_EXPORT int LiveFake_FinishPlaybacks()
{
    std::vector<std::pair<fPlayPosCallBack, std::pair<int32_t, void*>>> calls;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (auto& e : g_streams)
            if (e.second->playback && e.second->pos)
                calls.push_back({e.second->pos, {e.first, e.second->user}});
    }
    std::thread t([calls] {
        for (auto& c : calls)
            c.first(c.second.first, 100, ZELK_POS_FINISHED, c.second.second);
    });
    t.join();
    return static_cast<int>(calls.size());
}

// A stream event (message type 10) for a play handle, from a thread of the adapter.
LIVEFAKE_EXPORT int LiveFake_FireStreamEvent(int32_t handle, int32_t code)
{
    void* cb;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        cb = g_msgCallback;
        user = g_msgUser;
    }
    if (!cb)
        return 0;
    std::thread t([=] { reinterpret_cast<fRealPlayExceptionCallBack>(cb)(handle, code, user); });
    t.join();
    return 1;
}

// The handle of the stream of a channel (live or playback), 0 when none.
LIVEFAKE_EXPORT int32_t LiveFake_HandleOf(int32_t channel, int32_t playback)
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto& e : g_streams)
        if (e.second->channel == channel && e.second->playback == (playback != 0))
            return e.first;
    return 0;
}

// ---- the adapter interface

bool Zelk_InitSDK(int32_t)
{
    return true;
}

int32_t Zelk_UnInitSDK()
{
    return 0;
}

int32_t Zelk_StartRealPlay(int32_t, int32_t channel, int32_t stream, int32_t, void*, fRealDataCallBack cb,
                           void* user, int32_t* error)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        ++g_startCalls;
        g_lastStream = stream;
        if (g_refuseError != 0 || g_refuseWithoutError) {
            if (error && !g_refuseWithoutError)
                *error = g_refuseError;
            return 0;
        }
    }
    return StartStream(channel, stream, cb, nullptr, user, false);
}

bool Zelk_StopRealPlay(int32_t playHandle, int32_t, int32_t)
{
    return StopStream(playHandle, false);
}

int32_t Zelk_SetMessageCallback(int32_t kind, void* callback, void* user)
{
    if (kind != 10)
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    g_msgCallback = callback;
    g_msgUser = user;
    return 1;
}

int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info* query, fRecordQueryCallBack cb, void* user)
{
    int32_t count;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_lastQuery = *query;
        count = g_queryCount;
        ++g_queryCalls;
        if (g_refuseQuery)
            return 1;  // a search still runs
    }
    const KX_Record_Query_Info q = *query;
    // Answered on a search thread of the adapter, after the call has returned.
    std::thread([cb, user, count, q] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            std::unique_lock<std::mutex> hold(g_holdLock);
            g_holdWake.wait(hold, [] { return !g_holdAnswers; });
        }
        // Entries of the searched device and channel, a minute apart, each with its own adapter data.
        std::vector<KX_Record_File_Info> files(static_cast<size_t>(count > 0 ? count : 1));
        std::memset(files.data(), 0, sizeof(KX_Record_File_Info) * files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            KX_Record_File_Info& f = files[i];
            f.DeviceId = q.DeviceId;
            f.Channel = static_cast<uint8_t>(q.Channel);
            f.RecordType = static_cast<uint8_t>(q.RecordType);
            f.PictureFlag = q.RecordType >= 20 ? 1 : 0;
            f.StartTime = q.StartTime + static_cast<int32_t>(i) * 60;
            f.EndTime = f.StartTime + 59;
            f.FileSize = 10000000;
            std::snprintf(f.FileName, sizeof f.FileName, "rec_%d_%u.264", q.Channel, static_cast<unsigned>(i));
            for (size_t b = 0; b < sizeof f.AdapterData; ++b)
                f.AdapterData[b] = static_cast<uint8_t>(b * 7 + i + q.Stream);
        }
        cb(files.data(), count, user);
        std::lock_guard<std::mutex> hold(g_holdLock);
        ++g_answers;
    }).detach();
    return 0;
}

int32_t Zelk_PlaybackByTime(int32_t, int32_t channel, int32_t startTime, int32_t endTime, fPlayPosCallBack posCb,
                            fRealDataCallBack dataCb, void* user, int32_t, int32_t)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        ++g_playbackCalls;
        g_lastPlayback[0] = channel;
        g_lastPlayback[1] = startTime;
        g_lastPlayback[2] = endTime;
        if (g_refusePlayback)
            return 0;
    }
    return StartStream(channel, 0, dataCb, posCb, user, true);
}

bool Zelk_StopPlayback(int32_t playHandle, int32_t, int32_t)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_streams.find(playHandle);
        if (it != g_streams.end() && it->second->stream == -1)
            return false;  // a download is stopped as a download
    }
    return StopStream(playHandle, true);
}

bool Zelk_PausePlayback(int32_t playHandle, int32_t, int32_t, uint8_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return !g_refusePause && g_streams.count(playHandle) != 0;
}

int32_t ZELK_AudioEnableSend(int32_t handle, uint8_t on)
{
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_lastAudio[0];
    g_lastAudio[1] = handle;
    g_lastAudio[2] = on;
    return 1;
}

// ---- playback and download of the playback module's tests

LIVEFAKE_EXPORT void LiveFake_RefuseQuery(int32_t on)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refuseQuery = on != 0;
}

// Holds the answers of searches until called again with 0, which lets them all go.
LIVEFAKE_EXPORT void LiveFake_HoldAnswers(int32_t on)
{
    {
        std::lock_guard<std::mutex> hold(g_holdLock);
        g_holdAnswers = on != 0;
    }
    g_holdWake.notify_all();
}

// Search answers whose callback has returned.
LIVEFAKE_EXPORT int32_t LiveFake_Answers()
{
    std::lock_guard<std::mutex> hold(g_holdLock);
    return g_answers;
}

LIVEFAKE_EXPORT int32_t LiveFake_QueryCalls()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_queryCalls;
}

LIVEFAKE_EXPORT void LiveFake_RefusePauseSeek(int32_t pause, int32_t seek)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_refusePause = pause != 0;
    g_refuseSeek = seek != 0;
}

LIVEFAKE_EXPORT void LiveFake_LastFile(KX_Record_File_Info* out)
{
    std::lock_guard<std::mutex> lock(g_lock);
    *out = g_lastFile;
}

// Time and byte offset of the last seek; returns how many were made.
LIVEFAKE_EXPORT int32_t LiveFake_LastSeek(int32_t* out2)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::memcpy(out2, g_lastSeek, sizeof g_lastSeek);
    return g_seekCalls;
}

LIVEFAKE_EXPORT void LiveFake_LastControl(int32_t* out2)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::memcpy(out2, g_lastControl, sizeof g_lastControl);
}

// Calls, handle and switch of the last ZELK_AudioEnableSend.
LIVEFAKE_EXPORT void LiveFake_LastAudio(int32_t* out3)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::memcpy(out3, g_lastAudio, sizeof g_lastAudio);
}

// Local path of the last download, and start, end and format of the last download by time.
LIVEFAKE_EXPORT void LiveFake_LastDownload(char* path, int32_t size, int32_t* time3)
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::snprintf(path, static_cast<size_t>(size), "%s", g_lastDownloadPath);
    std::memcpy(time3, g_lastDownloadTime, sizeof g_lastDownloadTime);
}

// The position callback of a playback or download, from a thread of the adapter.
LIVEFAKE_EXPORT int LiveFake_Progress(int32_t handle, int32_t total, int32_t current)
{
    fPlayPosCallBack pos = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_streams.find(handle);
        if (it == g_streams.end() || !it->second->pos)
            return 0;
        pos = it->second->pos;
        user = it->second->user;
    }
    // Called outside the lock, as a device SDK would; the test keeps the stream running meanwhile.
    std::thread t([=] { pos(handle, total, current, user); });
    t.join();
    return 1;
}

int32_t Zelk_PlaybackByRecordFile(int32_t, int32_t channel, KX_Record_File_Info* file, fPlayPosCallBack posCb,
                                  fRealDataCallBack dataCb, void* user)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        ++g_playbackCalls;
        g_lastFile = *file;
        if (g_refusePlayback)
            return 0;
    }
    return StartStream(channel, 0, dataCb, posCb, user, true);
}

int32_t Zelk_DownLoadByRecordFile(int32_t, int32_t channel, KX_Record_File_Info* file, const char* localPath,
                                  fPlayPosCallBack posCb, void* user)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_lastFile = *file;
        std::snprintf(g_lastDownloadPath, sizeof g_lastDownloadPath, "%s", localPath ? localPath : "");
        if (g_refusePlayback)
            return 0;
    }
    const int32_t h = StartStream(channel, -1, nullptr, posCb, user, true);
    return h;
}

int32_t ZELK_DownLoadByTime(int32_t, int32_t channel, int32_t start, int32_t end, int32_t, const char* localPath,
                            uint8_t, fPlayPosCallBack posCb, void* user, int32_t format)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        std::snprintf(g_lastDownloadPath, sizeof g_lastDownloadPath, "%s", localPath ? localPath : "");
        g_lastDownloadTime[0] = start;
        g_lastDownloadTime[1] = end;
        g_lastDownloadTime[2] = format;
        if (g_refusePlayback)
            return 0;
    }
    return StartStream(channel, -1, nullptr, posCb, user, true);
}

bool Zelk_StopDownLoad(int32_t handle, int32_t, int32_t)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_streams.find(handle);
        if (it == g_streams.end() || it->second->stream != -1)
            return false;  // not a download
    }
    return StopStream(handle, true);
}

bool Zelk_SeekPlayBack(int32_t handle, int32_t time, int32_t offset, int32_t, int32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_seekCalls;
    g_lastSeek[0] = time;
    g_lastSeek[1] = offset;
    return !g_refuseSeek && g_streams.count(handle) != 0;
}

bool Zelk_PlaybackControl(int32_t handle, int32_t code, int32_t value, int32_t, int32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_lastControl[0] = code;
    g_lastControl[1] = value;
    return g_streams.count(handle) != 0;
}

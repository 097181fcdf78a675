// A player library for the live module's tests: it decodes nothing, but keeps per port what a
// real player would (stream open, display window, data taken, recording file, picture time) and
// counts every block that reaches a port whose stream is not open: the live module must never
// let that happen.

#include "adapters/common/PlayApi.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

// Answers the player calls from a fixed table of ports in memory, guarded by one lock, so a test
// can read back what the client did to each port. PlayApi_OpenStreamEx opens a port, which can
// then take data, play, pause and record until PlayApi_CloseStream ends all of that. The
// LiveFakePlayer_ functions script the answers and read the results, and LiveFakePlayer_Reset puts
// everything back to the starting state.
#define LIVEFAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kPorts = 128;

// Closing a stream clears only part of this: mode, counters, volume and colours stay, so a test
// can still read the block count after the close.
struct Port {
    bool open = false;
    int32_t mode = -1;
    uint32_t window = 0;
    bool playing = false;
    bool paused = false;
    int64_t blocks = 0;
    int64_t bytes = 0;
    std::FILE* record = nullptr;
    int32_t recordKind = -1;
    uint16_t volume = 0;
    int32_t color[4] = {64, 64, 64, 64};
};

// Guards the ports and the plain globals below. It is not recursive, so At and CloseRecord leave
// the locking to their callers.
std::mutex g_lock;
Port g_ports[kPorts];
std::atomic<int64_t> g_strayBlocks{0};
int32_t g_h265 = 0;
int32_t g_failStartPlay = 0;
int32_t g_time[6] = {0, 0, 0, 0, 0, 0};

// Valid ports are 0 to 127; -1 or 128 gives null, which callers must test. Use the result only
// while g_lock is held.
Port* At(int32_t port)
{
    return port >= 0 && port < kPorts ? &g_ports[port] : nullptr;
}

void CloseRecord(Port& p)
{
    if (p.record) {
        std::fclose(p.record);
        p.record = nullptr;
    }
}

}  // namespace

// ---- controls for the tests

LIVEFAKE_EXPORT void LiveFakePlayer_Reset()
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (Port& p : g_ports) {
        // The file has to be closed before the assignment below, which would overwrite the only
        // pointer to it.
        CloseRecord(p);
        p = Port();
    }
    g_strayBlocks = 0;
    g_h265 = 0;
    g_failStartPlay = 0;
    std::memset(g_time, 0, sizeof g_time);
}

LIVEFAKE_EXPORT int64_t LiveFakePlayer_StrayBlocks()
{
    return g_strayBlocks.load();
}

LIVEFAKE_EXPORT int64_t LiveFakePlayer_Blocks(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // -1 means a port out of range, while 0 means a port that has taken no data.
    return p ? p->blocks : -1;
}

LIVEFAKE_EXPORT int LiveFakePlayer_OpenPorts()
{
    std::lock_guard<std::mutex> lock(g_lock);
    int n = 0;
    for (const Port& p : g_ports)
        n += p.open ? 1 : 0;
    return n;
}

// Mode the port was opened with (0 live, 1 file), -1 when closed.
LIVEFAKE_EXPORT int32_t LiveFakePlayer_Mode(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // The mode outlives the stream, so the open flag decides whether it counts.
    return p && p->open ? p->mode : -1;
}

LIVEFAKE_EXPORT uint32_t LiveFakePlayer_Window(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    return p ? p->window : 0;
}

LIVEFAKE_EXPORT int32_t LiveFakePlayer_Paused(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    return p && p->paused ? 1 : 0;
}

LIVEFAKE_EXPORT int32_t LiveFakePlayer_RecordKind(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    return p && p->record ? p->recordKind : -1;
}

LIVEFAKE_EXPORT void LiveFakePlayer_SetH265(int32_t on)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_h265 = on;
}

LIVEFAKE_EXPORT void LiveFakePlayer_SetFailStartPlay(int32_t on)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_failStartPlay = on;
}

// Local date and time of the picture on screen, as PlayApi_QueryInfo kind 1 reports it.
LIVEFAKE_EXPORT void LiveFakePlayer_SetFrameTime(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s)
{
    std::lock_guard<std::mutex> lock(g_lock);
    const int32_t t[6] = {y, mo, d, h, mi, s};
    std::memcpy(g_time, t, sizeof t);
}

// ---- the player interface

int32_t PlayApi_OpenStreamEx(int32_t port, int32_t, int32_t mode, fDecodeCallBack, int32_t, void*)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // An open port refuses a second open and keeps its counters; it must be closed first.
    if (!p || p->open)
        return 0;
    p->open = true;
    p->mode = mode;
    p->blocks = 0;
    p->bytes = 0;
    return 1;
}

int32_t PlayApi_CloseStream(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    if (!p)
        return 0;
    // Without this, blocks of the next stream on this port would still go into the old file.
    // Closing a port that is already closed also returns 1.
    CloseRecord(*p);
    p->open = false;
    p->playing = false;
    p->paused = false;
    p->window = 0;
    return 1;
}

int32_t PlayApi_StartPlay(int32_t port, uint32_t window)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // A refused start leaves the previous window in place.
    if (!p || !p->open || g_failStartPlay)
        return 0;
    p->playing = true;
    p->window = window;
    return 1;
}

int32_t PlayApi_StopPlay(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    if (!p)
        return 0;
    p->playing = false;
    return 1;
}

int32_t PlayApi_InputData(int32_t port, uint8_t* buffer, int32_t size, int32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // The check shares the lock with PlayApi_CloseStream, so a block racing with a close is either
    // counted on the port or stray, never both. Ports out of range count as stray too.
    if (!p || !p->open) {
        ++g_strayBlocks;
        return 0;
    }
    ++p->blocks;
    p->bytes += size;
    // The file gets the bytes unchanged, from the first block after recording began. A null or
    // empty block is still counted above, but not written.
    if (p->record && buffer && size > 0)
        std::fwrite(buffer, 1, static_cast<size_t>(size), p->record);
    return 1;
}

int32_t PlayApi_CatchPic(int32_t port, const char* path, int32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // An open stream is not enough: at least one block must have arrived since the open.
    if (!p || !p->open || p->blocks == 0 || !path)
        return 0;
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    std::fputs("picture", f);
    std::fclose(f);
    return 1;
}

int32_t PlayApi_StartDataRecord(int32_t port, const char* path, int32_t kind)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // A running recording is refused, because replacing its pointer would leave the first file
    // open.
    if (!p || !p->open || !path || p->record)
        return 0;
    p->record = std::fopen(path, "wb");
    // Set even if the file could not be opened; LiveFakePlayer_RecordKind still gives -1 then, as
    // it looks at the file pointer first.
    p->recordKind = kind;
    return p->record ? 1 : 0;
}

int32_t PlayApi_StopDataRecord(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    if (!p || !p->record)
        return 0;
    CloseRecord(*p);
    return 1;
}

int32_t PlayApi_GetH265(int32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_h265;
}

int32_t PlayApi_QueryInfo(int32_t port, int32_t kind, char* output, int32_t size, int32_t* returned)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // The answer is six 32-bit values, 6 * 4 = 24 bytes, so a buffer of 23 is refused with nothing
    // written.
    if (!p || !p->open || kind != PLAYAPI_QUERY_PLAYTIME || !output || size < 24)
        return 0;
    std::memcpy(output, g_time, 24);
    if (returned)
        *returned = 24;
    return 1;
}

int32_t PlayApi_PlayPause(int32_t port, uint8_t pause)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    if (!p || !p->open)
        return 0;
    // Needs an open stream, not a playing one, and PlayApi_StopPlay leaves the flag as it is.
    p->paused = pause != 0;
    return 1;
}

int32_t PlayApi_PlaySound(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    return p && p->open ? 1 : 0;
}

int32_t PlayApi_StopSound()
{
    return 1;
}

int32_t PlayApi_SetVolume(int32_t port, uint16_t volume)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    // The volume needs no open stream, and it carries over to later streams on the port until the
    // reset.
    if (!p)
        return 0;
    p->volume = volume;
    return 1;
}

uint16_t PlayApi_GetVolume(int32_t port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    return p ? p->volume : 0;
}

int32_t PlayApi_SetColor(int32_t port, int32_t, int32_t b, int32_t c, int32_t s, int32_t h)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    if (!p || !p->open)
        return 0;
    // Same order as PlayApi_GetColor reads them back; each value is 64 until set.
    const int32_t v[4] = {b, c, s, h};
    std::memcpy(p->color, v, sizeof v);
    return 1;
}

int32_t PlayApi_GetColor(int32_t port, int32_t, int32_t* b, int32_t* c, int32_t* s, int32_t* h)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    if (!p || !p->open)
        return 0;
    *b = p->color[0];
    *c = p->color[1];
    *s = p->color[2];
    *h = p->color[3];
    return 1;
}

int32_t PlayApi_ChangeWnd(int32_t port, uint32_t window)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Port* p = At(port);
    if (!p)
        return 0;
    // Works on a closed port as well; the next close sets the window back to 0.
    p->window = window;
    return 1;
}

int32_t PlayApi_RigisterDrawFun(int32_t, fDrawCallBack, void*)
{
    // The callback is not kept, so it is never called from here.
    return 1;
}

int32_t PlayApi_SetNeedDecodePasswordCallbackFun(int32_t, void*, void*)
{
    return 1;
}

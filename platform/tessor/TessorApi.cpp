// The exported functions: a table of ports, each call forwarded to its port object.
#include "platform/tessor/Tessor.h"
#include "platform/tessor/TessorAudio.h"
#include "platform/tessor/TessorPort.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
std::shared_ptr<TessorPort> g_ports[TESSOR_MAX_PORTS];

bool ValidPort(int32_t port) { return port >= 0 && port < TESSOR_MAX_PORTS; }

std::shared_ptr<TessorPort> Get(int32_t port)
{
    if (!ValidPort(port)) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_ports[port];
}

std::shared_ptr<TessorPort> GetOrCreate(int32_t port)
{
    if (!ValidPort(port)) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ports[port]) g_ports[port] = std::make_shared<TessorPort>(port);
    return g_ports[port];
}

// Removes the port from the table and stops it; returns when no callback can run.
bool Close(int32_t port, bool file)
{
    std::shared_ptr<TessorPort> p;
    {
        if (!ValidPort(port)) return false;
        std::lock_guard<std::mutex> lock(g_mutex);
        p = g_ports[port];
        if (!p || p->IsFile() != file) return false;
        g_ports[port].reset();
    }
    p->Stop();
    p->StopRecord();
    return true;
}

// Paths arrive in the local 8-bit encoding, which the file system takes as it is.
std::string LocalPath(const char *path)
{
    return path ? std::string(path) : std::string();
}


} // namespace

#define WITH_PORT(expr)                                                                                           \
    do {                                                                                                          \
        auto p = Get(port);                                                                                       \
        if (!p) return 0;                                                                                         \
        return (expr) ? 1 : 0;                                                                                    \
    } while (0)

extern "C" {

int32_t Tessor_InitDDraw() { return 1; }

int32_t Tessor_SetStreamOpenMode(int32_t port, int32_t mode) { WITH_PORT(p->SetStreamMode(mode)); }

int32_t Tessor_OpenStream(int32_t port, uint8_t *header, int32_t headerSize, int32_t bufferSize)
{
    (void)header;
    (void)headerSize; // the stream describes itself in its key frames
    if (!ValidPort(port)) return 0;
    std::shared_ptr<TessorPort> p;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_ports[port] && g_ports[port]->IsOpen()) return 0; // the port is in use
        if (!g_ports[port]) g_ports[port] = std::make_shared<TessorPort>(port);
        p = g_ports[port];
    }
    return p->OpenStream(bufferSize) ? 1 : 0;
}

int32_t Tessor_CloseStream(int32_t port) { return Close(port, false) ? 1 : 0; }

int32_t Tessor_Play(int32_t port, uint32_t window) { WITH_PORT(p->Play(window)); }
int32_t Tessor_Stop(int32_t port) { WITH_PORT(p->Stop()); }
int32_t Tessor_Fast(int32_t port) { WITH_PORT(p->Fast()); }
int32_t Tessor_Slow(int32_t port) { WITH_PORT(p->Slow()); }
int32_t Tessor_Pause(int32_t port, uint8_t pause) { WITH_PORT(p->Pause(pause != 0)); }
int32_t Tessor_OneByOne(int32_t port) { WITH_PORT(p->StepForward()); }
int32_t Tessor_OneByOneBack(int32_t port) { WITH_PORT(p->StepBack()); }

float Tessor_GetPlayPos(int32_t port)
{
    auto p = Get(port);
    return p ? p->PlayPos() : 0.0f;
}

int32_t Tessor_SetPlayPos(int32_t port, float position) { WITH_PORT(p->SetPlayPos(position)); }

int32_t Tessor_PlaySound(int32_t port)
{
    // one port has the sound at a time
    std::vector<std::shared_ptr<TessorPort>> all;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!ValidPort(port) || !g_ports[port]) return 0;
        for (auto &q : g_ports)
            if (q) all.push_back(q);
    }
    for (auto &q : all) q->SetSound(false);
    if (auto p = Get(port)) p->SetSound(true);
    return 1;
}

int32_t Tessor_StopSoundShare(int32_t port) { WITH_PORT((p->SetSound(false), true)); }

int32_t Tessor_StopSound()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto &q : g_ports)
        if (q) q->SetSound(false);
    return 1;
}

int32_t Tessor_InputData(int32_t port, uint8_t *buffer, int32_t size) { WITH_PORT(p->InputData(buffer, size)); }

int32_t Tessor_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond,
                               int32_t blockLength, void *user)
{
    return tessoraudio::StartCapture(cb, bitsPerSample, samplesPerSecond, blockLength, user) ? 1 : 0;
}

int32_t Tessor_CloseAudioRecord()
{
    tessoraudio::StopCapture();
    return 1;
}

int32_t Tessor_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void *user)
{
    WITH_PORT(p->SetDisplayCallBack(cb, user));
}

int32_t Tessor_CatchPic(int32_t port, const char *path, int32_t format)
{
    if (!path || !*path) return 0;
    WITH_PORT(p->CatchPic(LocalPath(path), format));
}

int32_t Tessor_SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast, int32_t saturation,
                        int32_t hue)
{
    WITH_PORT(p->SetColor(region, brightness, contrast, saturation, hue));
}

int32_t Tessor_GetColor(int32_t port, int32_t region, int32_t *brightness, int32_t *contrast, int32_t *saturation,
                        int32_t *hue)
{
    WITH_PORT(p->GetColor(region, brightness, contrast, saturation, hue));
}

int32_t Tessor_GetBufferValue(int32_t port, int32_t kind)
{
    auto p = Get(port);
    return p ? p->BufferValue(kind) : -1;
}

int32_t Tessor_GetSourceBufferRemain(int32_t port)
{
    auto p = Get(port);
    return p ? p->SourceRemain() : 0;
}

int32_t Tessor_ResetBuffer(int32_t port, int32_t kind) { WITH_PORT(p->ResetBuffer(kind)); }
int32_t Tessor_ResetSourceBuffer(int32_t port) { WITH_PORT(p->ResetBuffer(TESSOR_BUF_SOURCE)); }
int32_t Tessor_RefreshPlay(int32_t port) { WITH_PORT(p->Refresh()); }

int64_t Tessor_GetPlayedTime(int32_t port)
{
    auto p = Get(port);
    return p ? p->PlayedTime() : 0;
}

int32_t Tessor_StartDataRecord(int32_t port, const char *path, int32_t format)
{
    if (!path || !*path) return 0;
    WITH_PORT(p->StartRecord(LocalPath(path), format));
}

int32_t Tessor_StopDataRecord(int32_t port) { WITH_PORT(p->StopRecord()); }

int32_t Tessor_OpenFile(int32_t port, const char *path)
{
    if (!ValidPort(port) || !path || !*path) return 0;
    std::shared_ptr<TessorPort> p;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_ports[port] && g_ports[port]->IsOpen()) return 0; // the port is in use
        if (!g_ports[port]) g_ports[port] = std::make_shared<TessorPort>(port);
        p = g_ports[port];
    }
    if (p->OpenFile(LocalPath(path))) return 1;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_ports[port] == p) g_ports[port].reset();
    return 0;
}

int32_t Tessor_CloseFile(int32_t port) { return Close(port, true) ? 1 : 0; }

int32_t Tessor_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void *user)
{
    // may come before the file is opened: the port is created to hold it
    auto p = GetOrCreate(port);
    return p && p->SetFileRefCallBack(cb, user) ? 1 : 0;
}

int32_t Tessor_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void *user)
{
    WITH_PORT(p->SetFileEndCallBack(cb, user));
}

int32_t Tessor_SetVolume(int32_t port, uint16_t volume) { WITH_PORT((p->SetVolume(volume), true)); }

uint32_t Tessor_GetVolume(int32_t port)
{
    auto p = Get(port);
    return p ? p->Volume() : 0;
}

int32_t Tessor_SetDisplayBuf(int32_t port, int32_t count)
{
    if (count < 1 || count > 50) return 0;
    WITH_PORT((p->SetDisplayBuf(count), true));
}

int32_t Tessor_ChangeWnd(int32_t port, uint32_t window) { WITH_PORT(p->ChangeWindow(window)); }

int32_t Tessor_GetPictureSize(int32_t port, int32_t *width, int32_t *height) { WITH_PORT(p->PictureSize(width, height)); }

int32_t Tessor_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT *source, uint32_t window, uint8_t enable)
{
    WITH_PORT(p->SetDisplayRegion(region, source, window, enable != 0));
}

int32_t Tessor_RegisterDrawFun(int32_t port, fDrawCallBack cb, void *user) { WITH_PORT(p->SetDrawCallBack(cb, user)); }

int32_t PLAY_SDK_GetH265(int32_t port) { WITH_PORT(p->IsH265()); }

int32_t PLAY_SDK_RectangleRegion(int32_t port, PLAYAPI_RECT *rect)
{
    if (!rect) return 0;
    WITH_PORT(p->SetOverlay(*rect));
}

int32_t PLAY_SDK_SetHum(int32_t port, uint8_t flag, void *data, int32_t size)
{
    (void)data;
    (void)size;
    WITH_PORT((p->SetAnalysis(0, flag != 0), true));
}

int32_t PLAY_SDK_SetPEARule(int32_t port, uint8_t flag, void *, int32_t, void *, int32_t, void *, int32_t)
{
    WITH_PORT((p->SetAnalysis(1, flag != 0), true));
}

int32_t PLAY_SDK_SetAnalysiLine(int32_t port, uint8_t flag, void *, int32_t, void *, int32_t, void *, int32_t)
{
    WITH_PORT((p->SetAnalysis(2, flag != 0), true));
}

int32_t PLAY_SDK_NOPlay(int32_t value)
{
    // a port that is not playing
    auto p = Get(value);
    return p ? 0 : 1;
}

int32_t Tessor_GetStats(int32_t port, TessorStats *stats)
{
    if (!stats) return 0;
    WITH_PORT((p->Stats(stats), true));
}

int32_t Tessor_GetLiveStats(int32_t port, TessorLiveStats *stats)
{
    if (!stats) return 0;
    WITH_PORT((p->LiveStats(stats), true));
}

int32_t Tessor_SetDecodeHook(int32_t port, TessorDecodeHook hook, void *user)
{
    WITH_PORT((p->SetDecodeHook(hook, user), true));
}

int32_t Tessor_SetPaintedHook(int32_t port, TessorPaintedHook hook, void *user)
{
    WITH_PORT((p->SetPaintedHook(hook, user), true));
}

int64_t Tessor_NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // extern "C"

/*
 * Stands in for the Tessor library by defining its functions so that each call only leaves a line
 * of text and returns a number chosen by the test. A call passes through one shared template,
 * which writes the name and arguments as text, appends the text to a log and looks up the result.
 * Tests set results before a call and take the log after it, which also empties it. Log and
 * results are global and outlast a single test, so each test has to clear what it changed or
 * depends on. One mutex covers all of this state.
 */
#include "TessorRecorder.h"

#include "platform/tessor/Tessor.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

namespace {
std::mutex g_mutex;
// Kept in call order, so tests can check sequences as well as single calls.
std::vector<std::string> g_log;
int64_t g_result = 1;
// An entry here wins over the common result, which lets one step of a sequence fail while the
// others succeed.
std::map<std::string, int64_t> g_results;

void Arg(std::ostringstream &o, int32_t v) { o << v; }
void Arg(std::ostringstream &o, uint32_t v) { o << v; }
void Arg(std::ostringstream &o, uint16_t v) { o << v; }
// A stream would print a uint8_t as a character, so it is widened to int. The "b" marks it as a
// byte: 1 is written as b1.
void Arg(std::ostringstream &o, uint8_t v) { o << "b" << int(v); }
void Arg(std::ostringstream &o, float v) { o << "f" << v; }
// The text itself is copied into the log, so the caller's string may be gone when the test
// compares. This overload is chosen before the pointer template, which would write only an
// address.
void Arg(std::ostringstream &o, const char *s) { o << "\"" << (s ? s : "(null)") << "\""; }
// Writes the address and never reads what it points to. Function pointers do not convert to const
// void*, so the functions below cast callbacks to void* first.
template <typename T> void Arg(std::ostringstream &o, T *p) { o << RecorderPtr(p); }

// Builds the line, logs it and returns the result for that name. Rec("Tessor_Pause", 3,
// uint8_t(1)) logs "Tessor_Pause(3,b1)", and a call without arguments gives just the name and
// "()".
template <typename... A> int64_t Rec(const char *name, A... args)
{
    std::ostringstream o;
    o << name << "(";
    bool first = true;
    ((o << (first ? "" : ","), Arg(o, args), first = false), ...);
    o << ")";
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.push_back(o.str());
    auto it = g_results.find(name);
    return it != g_results.end() ? it->second : g_result;
}
} // namespace

// Tests build their expected texts with this same function, so both sides agree whatever form the
// platform gives to %p.
std::string RecorderPtr(const void *p)
{
    char b[32];
    std::snprintf(b, sizeof b, "p%p", p);
    return b;
}

std::vector<std::string> RecorderTake()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> out;
    // The swap hands over the lines and leaves the log empty in one step under the lock, so no
    // call is lost or returned twice.
    out.swap(g_log);
    return out;
}

// Leaves results set by name in force; they still win.
void RecorderSetResult(int64_t result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_result = result;
}

void RecorderSetResultOf(const std::string &name, int64_t result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_results[name] = result;
}

// Restores the default of 1 for every function but leaves the log alone. Use RecorderTake to empty
// that.
void RecorderClearResults()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_results.clear();
    g_result = 1;
}

// Contains the return itself, so it is the whole body of a function. The 64-bit result is cut to
// 32 bits here.
#define R32(...) return int32_t(Rec(__VA_ARGS__))

extern "C" {
int32_t Tessor_InitDDraw() { R32("Tessor_InitDDraw"); }
int32_t Tessor_SetStreamOpenMode(int32_t port, int32_t mode) { R32("Tessor_SetStreamOpenMode", port, mode); }
int32_t Tessor_OpenStream(int32_t port, uint8_t *header, int32_t headerSize, int32_t bufferSize)
{
    // Logs the header's first byte instead of its address, so a test can write the expected line
    // without knowing the caller's buffer. A null header is logged as -1, which no byte can be.
    R32("Tessor_OpenStream", port, header ? int32_t(header[0]) : -1, headerSize, bufferSize);
}
int32_t Tessor_CloseStream(int32_t port) { R32("Tessor_CloseStream", port); }
int32_t Tessor_Play(int32_t port, uint32_t window) { R32("Tessor_Play", port, window); }
int32_t Tessor_Stop(int32_t port) { R32("Tessor_Stop", port); }
int32_t Tessor_Fast(int32_t port) { R32("Tessor_Fast", port); }
int32_t Tessor_Slow(int32_t port) { R32("Tessor_Slow", port); }
int32_t Tessor_Pause(int32_t port, uint8_t pause) { R32("Tessor_Pause", port, pause); }
int32_t Tessor_OneByOne(int32_t port) { R32("Tessor_OneByOne", port); }
int32_t Tessor_OneByOneBack(int32_t port) { R32("Tessor_OneByOneBack", port); }
// Dividing by 4 turns whole results into fractions that a float holds exactly: the default 1
// becomes 0.25.
float Tessor_GetPlayPos(int32_t port) { return float(Rec("Tessor_GetPlayPos", port)) / 4.0f; }
int32_t Tessor_SetPlayPos(int32_t port, float position) { R32("Tessor_SetPlayPos", port, position); }
int32_t Tessor_PlaySound(int32_t port) { R32("Tessor_PlaySound", port); }
int32_t Tessor_StopSoundShare(int32_t port) { R32("Tessor_StopSoundShare", port); }
int32_t Tessor_StopSound() { R32("Tessor_StopSound"); }
int32_t Tessor_InputData(int32_t port, uint8_t *buffer, int32_t size) { R32("Tessor_InputData", port, buffer, size); }
int32_t Tessor_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bits, int32_t rate, int32_t len, void *user)
{
    R32("Tessor_OpenAudioRecord", reinterpret_cast<void *>(cb), bits, rate, len, user);
}
int32_t Tessor_CloseAudioRecord() { R32("Tessor_CloseAudioRecord"); }
int32_t Tessor_SetDisplayCallBack(int32_t port, fDisplayCallBack cb, void *user)
{
    R32("Tessor_SetDisplayCallBack", port, reinterpret_cast<void *>(cb), user);
}
int32_t Tessor_CatchPic(int32_t port, const char *path, int32_t format) { R32("Tessor_CatchPic", port, path, format); }
int32_t Tessor_SetColor(int32_t port, int32_t region, int32_t b, int32_t c, int32_t s, int32_t h)
{
    R32("Tessor_SetColor", port, region, b, c, s, h);
}
int32_t Tessor_GetColor(int32_t port, int32_t region, int32_t *b, int32_t *c, int32_t *s, int32_t *h)
{
    // The output pointers are logged as addresses and nothing is written through them, so the
    // caller's variables keep their values.
    R32("Tessor_GetColor", port, region, b, c, s, h);
}
int32_t Tessor_GetBufferValue(int32_t port, int32_t kind) { R32("Tessor_GetBufferValue", port, kind); }
int32_t Tessor_GetSourceBufferRemain(int32_t port) { R32("Tessor_GetSourceBufferRemain", port); }
int32_t Tessor_ResetBuffer(int32_t port, int32_t kind) { R32("Tessor_ResetBuffer", port, kind); }
int32_t Tessor_ResetSourceBuffer(int32_t port) { R32("Tessor_ResetSourceBuffer", port); }
int32_t Tessor_RefreshPlay(int32_t port) { R32("Tessor_RefreshPlay", port); }
// Returns all 64 bits, so a test can see what the caller does with the upper half.
int64_t Tessor_GetPlayedTime(int32_t port) { return Rec("Tessor_GetPlayedTime", port); }
int32_t Tessor_StartDataRecord(int32_t port, const char *path, int32_t format)
{
    R32("Tessor_StartDataRecord", port, path, format);
}
int32_t Tessor_StopDataRecord(int32_t port) { R32("Tessor_StopDataRecord", port); }
int32_t Tessor_OpenFile(int32_t port, const char *path) { R32("Tessor_OpenFile", port, path); }
int32_t Tessor_CloseFile(int32_t port) { R32("Tessor_CloseFile", port); }
int32_t Tessor_SetFileRefCallBack(int32_t port, fFileRefCallBack cb, void *user)
{
    R32("Tessor_SetFileRefCallBack", port, reinterpret_cast<void *>(cb), user);
}
int32_t Tessor_SetFileEndCallBack(int32_t port, fFileEndCallBack cb, void *user)
{
    R32("Tessor_SetFileEndCallBack", port, reinterpret_cast<void *>(cb), user);
}
int32_t Tessor_SetVolume(int32_t port, uint16_t volume) { R32("Tessor_SetVolume", port, volume); }
uint32_t Tessor_GetVolume(int32_t port) { return uint32_t(Rec("Tessor_GetVolume", port)); }
int32_t Tessor_SetDisplayBuf(int32_t port, int32_t count) { R32("Tessor_SetDisplayBuf", port, count); }
int32_t Tessor_ChangeWnd(int32_t port, uint32_t window) { R32("Tessor_ChangeWnd", port, window); }
int32_t Tessor_GetPictureSize(int32_t port, int32_t *w, int32_t *h) { R32("Tessor_GetPictureSize", port, w, h); }
int32_t Tessor_SetDisplayRegion(int32_t port, int32_t region, PLAYAPI_RECT *src, uint32_t window, uint8_t enable)
{
    R32("Tessor_SetDisplayRegion", port, region, src, window, enable);
}
int32_t Tessor_RegisterDrawFun(int32_t port, fDrawCallBack cb, void *user)
{
    R32("Tessor_RegisterDrawFun", port, reinterpret_cast<void *>(cb), user);
}
int32_t PLAY_SDK_GetH265(int32_t port) { R32("PLAY_SDK_GetH265", port); }
int32_t PLAY_SDK_RectangleRegion(int32_t port, PLAYAPI_RECT *rect) { R32("PLAY_SDK_RectangleRegion", port, rect); }
int32_t PLAY_SDK_SetHum(int32_t port, uint8_t flag, void *data, int32_t size) { R32("PLAY_SDK_SetHum", port, flag, data, size); }
int32_t PLAY_SDK_SetPEARule(int32_t port, uint8_t flag, void *d1, int32_t s1, void *d2, int32_t s2, void *d3, int32_t s3)
{
    R32("PLAY_SDK_SetPEARule", port, flag, d1, s1, d2, s2, d3, s3);
}
int32_t PLAY_SDK_SetAnalysiLine(int32_t port, uint8_t flag, void *d1, int32_t s1, void *d2, int32_t s2, void *d3,
                                int32_t s3)
{
    R32("PLAY_SDK_SetAnalysiLine", port, flag, d1, s1, d2, s2, d3, s3);
}
int32_t PLAY_SDK_NOPlay(int32_t value) { R32("PLAY_SDK_NOPlay", value); }
int32_t Tessor_GetStats(int32_t port, TessorStats *stats) { R32("Tessor_GetStats", port, stats); }
}

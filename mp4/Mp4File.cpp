/*
 * Keeps the process-wide table that turns numeric handles into shared file contexts. Registering a
 * context yields a token built from a growing serial and a reader bit. Lookups copy the shared
 * pointer under the mutex, so a context outlives its removal from the table while a call still
 * holds it.
 */
#include "mp4/Mp4File.h"
#include "adapters/common/DebugOutput.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace mp4lib {

CMp4File::CMp4File() : converter(std::make_unique<g711aToAcc>()) {}

CMp4File::~CMp4File() { av_packet_free(&readPkt); }

namespace {

// Handles: (serial << 1) | reader. Serials only grow, so a handle is never given twice and a
// closed one is told apart from one never given.
std::mutex g_filesMutex;
std::unordered_map<uintptr_t, std::shared_ptr<CMp4File>> g_files;
uintptr_t g_nextSerial = 1;

uintptr_t TokenOf(void* handle) { return reinterpret_cast<uintptr_t>(handle); }

} // namespace

void* RegisterFile(std::unique_ptr<CMp4File> file)
{
    std::lock_guard<std::mutex> lock(g_filesMutex);
    // With serial 1 a writer gets 2 and a reader gets 3, so the first tokens already differ from a
    // null handle.
    const uintptr_t token = (g_nextSerial++ << 1) | (file->reader ? 1u : 0u);
    g_files.emplace(token, std::shared_ptr<CMp4File>(std::move(file)));
    return reinterpret_cast<void*>(token);
}

std::shared_ptr<CMp4File> FindFile(void* handle)
{
    std::lock_guard<std::mutex> lock(g_filesMutex);
    auto it = g_files.find(TokenOf(handle));
    return it == g_files.end() ? nullptr : it->second;
}

void UnregisterFile(void* handle)
{
    // Declared outside the locked block: if this is the last holder, the context is destroyed
    // after the mutex is released.
    std::shared_ptr<CMp4File> last;
    {
        std::lock_guard<std::mutex> lock(g_filesMutex);
        auto it = g_files.find(TokenOf(handle));
        if (it == g_files.end())
            return;
        last = std::move(it->second);
        g_files.erase(it);
    }
}

bool WasClosed(void* handle, bool* reader)
{
    const uintptr_t token = TokenOf(handle);
    std::lock_guard<std::mutex> lock(g_filesMutex);
    // Tokens 0 and 1 would carry serial 0, which is not handed out; a serial at or above the next
    // one has not been given yet.
    if (token < 2 || (token >> 1) >= g_nextSerial || g_files.count(token))
        return false;
    if (reader)
        *reader = (token & 1) != 0;
    return true;
}

void Trace(const char* fmt, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    debugout::Text(line);
}

} // namespace mp4lib

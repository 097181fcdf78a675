/*
 * Keeps a table of ports and forwards the calls of a port to the TessorPort it has open. A port is
 * taken with PlayM4_GetPort, given a stream or a file, driven, closed and freed; calls that need
 * an open core find it through Core. g_mutex guards the table, while WITH_CORE and the getters
 * work on a shared pointer copied out under the lock, so a core outlives a concurrent close.
 * Opening prepares the new core without the lock and checks the slot again before storing it.
 */
#include "platform/playctrl/PlayM4.h"

#include "adapters/common/TextConvert.h"
#include "platform/hcnetsdk/HikStreamHeader.h"
#include "platform/tessor/TessorPort.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// State of one port number. The mode and these callbacks live beside the core, not in it, so they
// can be set before anything is open and survive a close; freeing the port resets them.
struct Slot {
    bool taken = false;
    std::shared_ptr<TessorPort> core;  // the open stream or file
    uint32_t mode = PLAYM4_STREAME_REALTIME;
    uint32_t lastError = PLAYM4_NOERROR;
    fFileRefCallBack refCb = nullptr;
    void* refUser = nullptr;
    fPlayM4DecCallBack decCb = nullptr;
};

std::mutex g_mutex;
Slot g_slots[PLAYM4_MAX_PORTS];

bool Valid(int32_t port)
{
    return port >= 0 && port < PLAYM4_MAX_PORTS;
}

void SetError(int32_t port, uint32_t e)
{
    if (!Valid(port))
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_slots[port].lastError = e;
}

// Records the reason and yields the 0 that calls return on failure. An invalid port has no slot,
// so its reason is not kept.
int32_t Fail(int32_t port, uint32_t e)
{
    SetError(port, e);
    return 0;
}

// The port's core when the port is taken and has a stream or file open.
std::shared_ptr<TessorPort> Core(int32_t port)
{
    if (!Valid(port))
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_slots[port].taken || !g_slots[port].core)
        return nullptr;
    // A successful lookup clears the port's error, so PlayM4_GetLastError does not go on reporting
    // a failure from before this call.
    g_slots[port].lastError = PLAYM4_NOERROR;
    return g_slots[port].core;
}

// Takes the core out of the port and ends it: no callback of it runs after this.
bool CloseCore(int32_t port, bool file)
{
    std::shared_ptr<TessorPort> p;
    {
        if (!Valid(port))
            return false;
        std::lock_guard<std::mutex> lock(g_mutex);
        Slot& s = g_slots[port];
        // Closing a file with the stream call, or a stream with the file call, is an order error
        // and leaves the core open.
        if (!s.taken || !s.core || s.core->IsFile() != file) {
            s.lastError = PLAYM4_ORDER_ERROR;
            return false;
        }
        p = std::move(s.core);
        s.lastError = PLAYM4_NOERROR;
    }
    // Done after the lock is released: a callback still running may call this library and wait for
    // g_mutex, which would deadlock with a Stop that waits for that callback.
    p->Stop();
    p->StopRecord();
    return true;
}

std::string PathFromAnsi(const char* path)
{
    // Room for two output bytes per input byte plus two more: a path of 3 bytes gets a buffer of
    // 8.
    std::vector<char> buf(2 * std::strlen(path) + 2);
    AnsiToUtf8(path, buf.data());
    return std::string(buf.data());
}

bool FileHasHeader(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t head[sizeof(HIK_STREAM_HEADER)];
    // A file shorter than the header gives a smaller n, which tells the check how many bytes of
    // the array are real.
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return IsHikStreamHeader(head, n);
}

// Copies the picture whole or not at all. A 9000-byte picture with a 4096-byte buffer sets
// *written to 9000 and fails with PLAYM4_NEED_LARGER_BUFFER, so the caller can retry with the
// right size.
int32_t Picture(int32_t port, uint8_t* buffer, uint32_t size, uint32_t* written, int32_t format)
{
    auto p = Core(port);
    if (!p)
        return Fail(port, PLAYM4_ORDER_ERROR);
    if (!buffer || !written)
        return Fail(port, PLAYM4_PARA_OVER);
    // The core writes pictures to files: take the image through a private temporary file.
    QTemporaryFile tmp(QDir::tempPath() + "/playctrl-XXXXXX");
    if (!tmp.open())
        return Fail(port, PLAYM4_OPEN_FILE_ERROR);
    // Closing keeps the file and its name; the core writes to it by name, and the second open
    // reads the result back. The file is removed when tmp goes out of scope.
    tmp.close();
    if (!p->CatchPic(tmp.fileName().toStdString(), format))
        return Fail(port, PLAYM4_NO_PICTURE);
    if (!tmp.open())
        return Fail(port, PLAYM4_OPEN_FILE_ERROR);
    QByteArray bytes = tmp.readAll();
    if (uint32_t(bytes.size()) > size) {
        *written = uint32_t(bytes.size());
        return Fail(port, PLAYM4_NEED_LARGER_BUFFER);
    }
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    *written = uint32_t(bytes.size());
    return 1;
}

}  // namespace

// Evaluates the expression with p as the port's core and returns from the enclosing function: 1
// when it is true, else 0 with PLAYM4_PARA_OVER, whatever made the core refuse. Calls without a
// result are passed as (call, true) so that they count as success.
#define WITH_CORE(expr)                                     \
    do {                                                    \
        auto p = Core(port);                                \
        if (!p)                                             \
            return Fail(port, PLAYM4_ORDER_ERROR);          \
        return (expr) ? 1 : Fail(port, PLAYM4_PARA_OVER);   \
    } while (0)

int32_t PlayM4_GetPort(int32_t* port)
{
    if (!port)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int32_t i = 0; i < PLAYM4_MAX_PORTS; ++i) {
        if (!g_slots[i].taken) {
            // Starts from defaults, which also drops an error recorded on the number while it was
            // free.
            g_slots[i] = Slot();
            g_slots[i].taken = true;
            *port = i;
            return 1;
        }
    }
    // With every port taken the call fails and *port keeps its value.
    return 0;
}

int32_t PlayM4_FreePort(int32_t port)
{
    if (!Valid(port))
        return 0;
    std::shared_ptr<TessorPort> left;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Slot& s = g_slots[port];
        if (!s.taken)
            return 0;
        // The slot becomes free at once, while the core is ended below without the lock, for the
        // same reason as in CloseCore.
        left = std::move(s.core);
        s = Slot();
    }
    if (left) {  // freed with something still open: end it first
        left->Stop();
        left->StopRecord();
    }
    return 1;
}

uint32_t PlayM4_GetLastError(int32_t port)
{
    // A bad port number has no stored error, so the answer itself names the bad argument.
    if (!Valid(port))
        return PLAYM4_PARA_OVER;
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_slots[port].lastError;
}

int32_t PlayM4_SetStreamOpenMode(int32_t port, uint32_t mode)
{
    if (!Valid(port) || mode > PLAYM4_STREAME_FILE)
        return Fail(port, PLAYM4_PARA_OVER);
    std::shared_ptr<TessorPort> p;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Slot& s = g_slots[port];
        if (!s.taken)
            return 0;
        s.mode = mode;
        p = s.core;
    }
    // A port with a file open merely remembers the mode; PlayM4_OpenStream applies it to the next
    // stream.
    if (p && !p->IsFile())
        p->SetStreamMode(int32_t(mode));
    return 1;
}

int32_t PlayM4_OpenStream(int32_t port, uint8_t* header, uint32_t headerSize, uint32_t bufferSize)
{
    if (!Valid(port))
        return 0;
    // Tested before the table is touched, so a bad header leaves a stream that is already open
    // running.
    if (!IsHikStreamHeader(header, headerSize))
        return Fail(port, PLAYM4_FILEHEADER_UNKNOWN);
    auto fresh = std::make_shared<TessorPort>(port);
    std::shared_ptr<TessorPort> old;
    uint32_t mode;
    fPlayM4DecCallBack decCb;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Slot& s = g_slots[port];
        if (!s.taken)
            return 0;
        if (s.core && s.core->IsFile())
            return Fail(port, PLAYM4_ORDER_ERROR);
        old = std::move(s.core);  // a new header replaces the stream that was open
        mode = s.mode;
        decCb = s.decCb;
    }
    // Until the new core is stored below the port has none, so data put in meanwhile is refused
    // with PLAYM4_ORDER_ERROR.
    if (old) {
        old->Stop();
        old->StopRecord();
    }
    fresh->OpenStream(int32_t(bufferSize));
    fresh->SetStreamMode(int32_t(mode));
    if (decCb)
        fresh->SetDisplayCallBack(decCb, nullptr);
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot& s = g_slots[port];
    if (!s.taken)
        return 0;  // freed meanwhile
    s.core = fresh;
    s.lastError = PLAYM4_NOERROR;
    return 1;
}

int32_t PlayM4_CloseStream(int32_t port)
{
    return CloseCore(port, false) ? 1 : 0;
}

int32_t PlayM4_InputData(int32_t port, uint8_t* buffer, uint32_t size)
{
    auto p = Core(port);
    if (!p)
        return Fail(port, PLAYM4_ORDER_ERROR);
    // The core takes a signed 32-bit size; a larger value would turn negative in the cast below.
    if (!buffer || size == 0 || size > 0x7FFFFFFFu)
        return Fail(port, PLAYM4_PARA_OVER);
    return p->InputData(buffer, int32_t(size)) ? 1 : Fail(port, PLAYM4_BUF_OVER);
}

// Works with nothing open, unlike PlayM4_SetDisplayCallBack, which needs a core and is not
// remembered for the next one. The last two parameters are ignored.
int32_t PlayM4_SetDecCallBackEx(int32_t port, fPlayM4DecCallBack callback, char*, int32_t)
{
    std::shared_ptr<TessorPort> p;
    {
        if (!Valid(port))
            return 0;
        std::lock_guard<std::mutex> lock(g_mutex);
        Slot& s = g_slots[port];
        if (!s.taken)
            return 0;
        s.decCb = callback;  // kept for the stream the port opens next
        p = s.core;
    }
    // Decoded pictures reach the callback through the core's display hook.
    if (p)
        p->SetDisplayCallBack(callback, nullptr);
    return 1;
}

int32_t PlayM4_Play(int32_t port, uint32_t window) { WITH_CORE(p->Play(window)); }
int32_t PlayM4_Stop(int32_t port) { WITH_CORE(p->Stop()); }
int32_t PlayM4_Pause(int32_t port, uint32_t pause) { WITH_CORE(p->Pause(pause != 0)); }
int32_t PlayM4_Fast(int32_t port) { WITH_CORE(p->Fast()); }
int32_t PlayM4_Slow(int32_t port) { WITH_CORE(p->Slow()); }
int32_t PlayM4_OneByOne(int32_t port) { WITH_CORE(p->StepForward()); }
int32_t PlayM4_OneByOneBack(int32_t port) { WITH_CORE(p->StepBack()); }

float PlayM4_GetPlayPos(int32_t port)
{
    auto p = Core(port);
    // With nothing open the answer is 0, the same as at the very start.
    return p ? p->PlayPos() : 0.0f;
}

int32_t PlayM4_SetPlayPos(int32_t port, float position) { WITH_CORE(p->SetPlayPos(position)); }
int32_t PlayM4_RefreshPlay(int32_t port) { WITH_CORE(p->Refresh()); }

int32_t PlayM4_PlaySound(int32_t port)
{
    std::vector<std::shared_ptr<TessorPort>> all;
    std::shared_ptr<TessorPort> mine;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Valid(port) || !g_slots[port].core)
            return 0;
        // The open cores are collected under the lock and switched after it. The list includes
        // this port's own core, so its sound has to be turned on last.
        for (auto& s : g_slots)
            if (s.core)
                all.push_back(s.core);
        mine = g_slots[port].core;
    }
    for (auto& q : all)  // one port has the sound at a time
        q->SetSound(false);
    mine->SetSound(true);
    return 1;
}

int32_t PlayM4_StopSound()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& s : g_slots)
        if (s.core)
            s.core->SetSound(false);
    return 1;
}

int32_t PlayM4_StopSoundShare(int32_t port) { WITH_CORE((p->SetSound(false), true)); }
int32_t PlayM4_SetVolume(int32_t port, uint16_t volume) { WITH_CORE((p->SetVolume(volume), true)); }

uint16_t PlayM4_GetVolume(int32_t port)
{
    auto p = Core(port);
    return p ? p->Volume() : 0;
}

int32_t PlayM4_SetDisplayCallBack(int32_t port, fDisplayCallBack callback)
{
    WITH_CORE(p->SetDisplayCallBack(callback, nullptr));
}

int32_t PlayM4_SetColor(int32_t port, uint32_t region, int32_t brightness, int32_t contrast, int32_t saturation,
                        int32_t hue)
{
    WITH_CORE(p->SetColor(int32_t(region), brightness, contrast, saturation, hue));
}

int32_t PlayM4_GetColor(int32_t port, uint32_t region, int32_t* brightness, int32_t* contrast, int32_t* saturation,
                        int32_t* hue)
{
    WITH_CORE(p->GetColor(int32_t(region), brightness, contrast, saturation, hue));
}

int32_t PlayM4_GetBufferValue(int32_t port, uint32_t kind)
{
    auto p = Core(port);
    return p ? p->BufferValue(int32_t(kind)) : -1;
}

int32_t PlayM4_GetSourceBufferRemain(int32_t port)
{
    auto p = Core(port);
    return p ? p->SourceRemain() : 0;
}

int32_t PlayM4_ResetBuffer(int32_t port, uint32_t kind) { WITH_CORE(p->ResetBuffer(int32_t(kind))); }
int32_t PlayM4_ResetSourceBuffer(int32_t port) { WITH_CORE(p->ResetBuffer(TESSOR_BUF_SOURCE)); }

int32_t PlayM4_SetDisplayBuf(int32_t port, uint32_t count)
{
    // Only 1 to 50 pictures are accepted; 0 or 51 is refused before the port is looked up.
    if (count < 1 || count > 50)
        return Fail(port, PLAYM4_PARA_OVER);
    WITH_CORE((p->SetDisplayBuf(int32_t(count)), true));
}

int32_t PlayM4_GetPictureSize(int32_t port, int32_t* width, int32_t* height)
{
    if (!width || !height)
        return Fail(port, PLAYM4_PARA_OVER);
    WITH_CORE(p->PictureSize(width, height));
}

int32_t PlayM4_SetDisplayRegion(int32_t port, uint32_t region, PLAYAPI_RECT* source, uint32_t window, int32_t enable)
{
    WITH_CORE(p->SetDisplayRegion(int32_t(region), source, window, enable != 0));
}

int32_t PlayM4_RegisterDrawFun(int32_t port, fDrawCallBack callback, void* user)
{
    WITH_CORE(p->SetDrawCallBack(callback, user));
}

uint32_t PlayM4_GetSpecialData(int32_t port)
{
    auto p = Core(port);
    if (!p)
        return 0;
    int64_t t = p->PlayedTime();
    if (t <= 0)
        return 0;
    time_t tt = time_t(t);
    struct tm tmv;
    localtime_r(&tt, &tmv);
    // Six bits hold the year, so 2000 to 2063 can be packed and other years give 0. 2024-03-15
    // 10:20:30 local time has tm_year 124, hence year 24, and packs to 1625203998.
    int year = tmv.tm_year + 1900 - 2000;
    if (year < 0 || year > 63)
        return 0;
    return uint32_t(year) << 26 | uint32_t(tmv.tm_mon + 1) << 22 | uint32_t(tmv.tm_mday) << 17 |
           uint32_t(tmv.tm_hour) << 12 | uint32_t(tmv.tm_min) << 6 | uint32_t(tmv.tm_sec);
}

int32_t PlayM4_GetBMP(int32_t port, uint8_t* buffer, uint32_t size, uint32_t* written)
{
    return Picture(port, buffer, size, written, PLAYAPI_PIC_BMP);
}

int32_t PlayM4_GetJPEG(int32_t port, uint8_t* buffer, uint32_t size, uint32_t* written)
{
    return Picture(port, buffer, size, written, PLAYAPI_PIC_JPEG);
}

int32_t PlayM4_OpenFile(int32_t port, const char* path)
{
    if (!Valid(port) || !path || !*path)
        return Fail(port, PLAYM4_PARA_OVER);
    std::string file = PathFromAnsi(path);
    // The header is checked before a core is made, so a file of another format is told apart from
    // one the core fails to open.
    if (!FileHasHeader(file))
        return Fail(port, PLAYM4_FILEHEADER_UNKNOWN);
    auto fresh = std::make_shared<TessorPort>(port);
    fFileRefCallBack refCb;
    void* refUser;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Slot& s = g_slots[port];
        if (!s.taken)
            return 0;
        if (s.core)
            return Fail(port, PLAYM4_ORDER_ERROR);  // the port is in use
        refCb = s.refCb;
        refUser = s.refUser;
    }
    // Handed over before the open, so the callback is in place from the start of the file's
    // reading.
    if (refCb)
        fresh->SetFileRefCallBack(refCb, refUser);
    // The core's file reader finds the first frame past the header.
    if (!fresh->OpenFile(file))
        return Fail(port, PLAYM4_OPEN_FILE_ERROR);
    std::lock_guard<std::mutex> lock(g_mutex);
    Slot& s = g_slots[port];
    // The lock was free while the file was opened: the port may have been freed or given another
    // core, and then this one is discarded.
    if (!s.taken || s.core)
        return 0;
    s.core = fresh;
    s.lastError = PLAYM4_NOERROR;
    return 1;
}

int32_t PlayM4_CloseFile(int32_t port)
{
    return CloseCore(port, true) ? 1 : 0;
}

int32_t PlayM4_SetFileRefCallBack(int32_t port, fFileRefCallBack callback, void* user)
{
    std::shared_ptr<TessorPort> p;
    {
        if (!Valid(port))
            return 0;
        std::lock_guard<std::mutex> lock(g_mutex);
        Slot& s = g_slots[port];
        if (!s.taken)
            return 0;
        // May come before the file is opened: kept for the open.
        s.refCb = callback;
        s.refUser = user;
        // The copy lets a file that is already open get the new callback after the lock is
        // released.
        p = s.core;
    }
    if (p)
        p->SetFileRefCallBack(callback, user);
    return 1;
}

int32_t PlayM4_SetFileEndCallback(int32_t port, fPlayM4FileEndCallBack callback, void* user)
{
    WITH_CORE(p->SetFileEndCallBack(callback, user));
}

int32_t PlayM4Sim_GetStats(int32_t port, TessorStats* stats)
{
    auto p = Core(port);
    // Fails without recording an error when stats is null.
    if (!p || !stats)
        return 0;
    p->Stats(stats);
    return 1;
}

int32_t PlayM4Sim_PortsInUse()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int32_t n = 0;
    for (auto& s : g_slots)
        n += s.taken ? 1 : 0;
    return n;
}

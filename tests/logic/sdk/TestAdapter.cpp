// A device adapter for tests. Every export logs its call with its arguments and answers a value
// of its own (or 0 when switched to fail). Built twice: in full, and as TEST_ADAPTER_PARTIAL with
// only the 27 common functions, as the adapters of other makers are.

#include "TestSdkCommon.h"

#include "adapters/common/ZelkApi.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// Guarded by g_lock, as is g_initCwd. Nothing here resets it, so it counts over the life of the
// loaded library.
int g_uninitCount = 0;
std::string g_initCwd;

// A live stream: bytes delivered in chunks on a thread of the adapter, as a device SDK would.
struct Stream {
    // Runs RunStream on this same object, so it must be joined before the Stream is deleted;
    // destroying a joinable std::thread ends the program.
    std::thread thread;
    // Set by Zelk_StopRealPlay and read by the stream thread between chunks, hence atomic.
    std::atomic<bool> stop{false};
    fRealDataCallBack cb = nullptr;
    void* user = nullptr;
    int32_t handle = 0;
};
std::vector<uint8_t> g_streamData;
int g_streamChunk = 4096;
// Guards the stream data, the chunk size and the g_stream pointer.
std::mutex g_streamLock;
// The one running stream, or null. Zelk_StartRealPlay creates it, and Zelk_StopRealPlay takes it
// out and deletes it.
Stream* g_stream = nullptr;

// Sends one header and then the data in order, all from the stream's own thread. The callback runs
// without g_streamLock held, so it may take its time or call TestSdk_SetStream.
void RunStream(Stream* s)
{
    std::vector<uint8_t> data;
    int chunk;
    {
        // Works on a private copy, so a later TestSdk_SetStream affects the next stream and not
        // this one. Zelk_StartRealPlay holds the same lock while it creates the thread, so no
        // callback comes before that setup is finished.
        std::lock_guard<std::mutex> lock(g_streamLock);
        data = g_streamData;
        chunk = g_streamChunk;
    }
    // The header is 40 bytes, "TEST" followed by zeros. It goes out with type 1 and the data with
    // type 2, so a receiver can tell them apart.
    uint8_t header[40] = {'T', 'E', 'S', 'T'};
    s->cb(s->handle, 1, header, sizeof header, s->user);
    // The stop flag is looked at once per chunk, so a stop takes effect after the current callback
    // and pause. The header is sent regardless of it.
    for (size_t off = 0; off < data.size() && !s->stop; off += static_cast<size_t>(chunk)) {
        // The last chunk may be shorter: 10000 bytes in chunks of 4096 arrive as 4096, 4096 and
        // 1808.
        const size_t n = std::min(static_cast<size_t>(chunk), data.size() - off);
        s->cb(s->handle, 2, data.data() + off, static_cast<int32_t>(n), s->user);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

}  // namespace

TESTSDK_EXPORT int TestSdk_UnInitCount()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_uninitCount;
}

// The current folder at the time Zelk_InitSDK ran.
TESTSDK_EXPORT int TestSdk_InitCwd(char* buf, int size)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return std::snprintf(buf, static_cast<size_t>(size), "%s", g_initCwd.c_str());
}

// What Zelk_StartRealPlay streams: the bytes, delivered in chunks of the given size.
TESTSDK_EXPORT void TestSdk_SetStream(const uint8_t* data, int size, int chunk)
{
    std::lock_guard<std::mutex> lock(g_streamLock);
    g_streamData.assign(data, data + size);
    // The chunk size must be positive, or the loop in RunStream would never advance; 0 and
    // negative values become 4096.
    g_streamChunk = chunk > 0 ? chunk : 4096;
}

bool Zelk_InitSDK(int32_t factory)
{
    TEST_LOG(factory);
    char cwd[1024] = {0};
    // If the folder cannot be read, an empty string is recorded instead.
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    {
        // The folder is recorded before the answer is chosen, so it is available even when this
        // call is switched to fail.
        std::lock_guard<std::mutex> lock(g_lock);
        g_initCwd = cwd;
    }
    return TEST_OK(true);
}

// Answers 0 in every case. The counter lets a test check how often the library was shut down.
int32_t Zelk_UnInitSDK()
{
    TEST_LOG();
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_uninitCount;
    return 0;
}

int32_t Zelk_LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                         KX_LOGIN_DEVICE_INFO* info, int32_t* error, int32_t loginKind)
{
    TEST_LOG(address, port, user, password, info, error, loginKind);
    // A failed login returns handle 0 and puts the reason in error. On success error is left as it
    // was, and info reports four channels. Both pointers may be null.
    if (Fails(__func__)) {
        if (error)
            *error = ZELK_LOGIN_WRONG_PASSWORD;
        return 0;
    }
    if (info)
        info->TotalChannel = 4;
    return 103;
}

// Returns 0 whether or not failing is switched on, so only the log shows that it ran.
int32_t Zelk_Logout(int32_t loginHandle)
{
    TEST_LOG(loginHandle);
    return 0;
}

// Returns 105 whenever it is not switched to fail, even if no stream starts. Data flows only when
// there is a callback, TestSdk_SetStream has supplied bytes and no other stream is running, so a
// second start gets the same handle but no callbacks.
int32_t Zelk_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t netMode, void* reserved,
                           fRealDataCallBack cb, void* user, int32_t* error)
{
    TEST_LOG(loginHandle, channel, stream, netMode, reserved, cb, user, error);
    if (Fails(__func__)) {
        if (error)
            *error = -11200;
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_streamLock);
    if (cb && !g_streamData.empty() && !g_stream) {
        g_stream = new Stream;
        // These fields are filled in before the thread starts, because RunStream reads them
        // without a lock.
        g_stream->cb = cb;
        g_stream->user = user;
        g_stream->handle = 105;
        g_stream->thread = std::thread(RunStream, g_stream);
    }
    return 105;
}

// Stops the one running stream whichever handle is passed. It must not be called from the data
// callback, because the stream thread would then wait for itself. A call with no stream running is
// still logged and answered.
bool Zelk_StopRealPlay(int32_t playHandle, int32_t loginHandle, int32_t channel)
{
    TEST_LOG(playHandle, loginHandle, channel);
    Stream* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_streamLock);
        // Takes the pointer out under the lock but joins after releasing it. RunStream needs this
        // lock to copy its data, so joining while holding it could wait forever. The swap also
        // means that of two concurrent stops only one gets the stream to delete.
        std::swap(s, g_stream);
    }
    if (s) {
        // No data callback runs once this returns.
        s->stop = true;
        s->thread.join();
        delete s;
    }
    return TEST_OK(true);
}

// The callback is logged but never called, so no talk audio comes back from this adapter.
int32_t Zelk_StartTalk(int32_t loginHandle, KX_TALK_AUDIO_INFO* audio, fTalkDataCallBack cb, void* user,
                       int32_t talkMode)
{
    TEST_LOG(loginHandle, audio, cb, user, talkMode);
    return TEST_OK(107);
}

int32_t Zelk_StopTalk(int32_t talkHandle, void* reserved)
{
    TEST_LOG(talkHandle, reserved);
    return TEST_OK(0x101);  // low byte 1: success
}

int32_t Zelk_SendTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size)
{
    TEST_LOG(talkHandle, buffer, size);
    return TEST_OK(109);
}

// Neither input nor buffer is read or written; a test sees only the logged pointers and the
// answer. Zelk_SetDevConfig treats its buffer the same way.
bool Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void* input, void* buffer,
                       int32_t timeoutMs, int32_t subKind, uint8_t raw)
{
    TEST_LOG(loginHandle, command, channel, input, buffer, timeoutMs, subKind, raw);
    return TEST_OK(true);
}

bool Zelk_SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void* buffer, int32_t option,
                       uint8_t raw)
{
    TEST_LOG(loginHandle, command, channel, buffer, option, raw);
    return TEST_OK(true);
}

int32_t Zelk_MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t stream)
{
    TEST_LOG(loginHandle, channel, stream);
    // 0x200 is 512, so a caller that tests the whole integer sees success and one that reads only
    // the low byte sees false.
    return TEST_OK(0x200);  // low byte 0: a bool result of false
}

bool Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM* param, void* buffer,
                      int32_t value, uint8_t flag)
{
    TEST_LOG(loginHandle, channel, command, param, buffer, value, flag);
    return TEST_OK(true);
}

int32_t Zelk_QueryRecrodFile(KX_Record_Query_Info* query, fRecordQueryCallBack cb, void* user)
{
    TEST_LOG(query, cb, user);
    // Success is 0 here and failure is -1, so the usual answer of 0 for a failing call would not
    // do. The query callback is never called.
    return Fails(__func__) ? -1 : 0;
}

// Unlike live play, this starts no thread: the position and data callbacks are only logged. The
// download and play-by-time calls work the same way.
int32_t Zelk_PlaybackByRecordFile(int32_t loginHandle, int32_t channel, KX_Record_File_Info* file,
                                  fPlayPosCallBack posCb, fRealDataCallBack dataCb, void* user)
{
    TEST_LOG(loginHandle, channel, file, posCb, dataCb, user);
    return TEST_OK(115);
}

int32_t Zelk_DownLoadByRecordFile(int32_t loginHandle, int32_t channel, KX_Record_File_Info* file,
                                  const char* localPath, fPlayPosCallBack posCb, void* user)
{
    TEST_LOG(loginHandle, channel, file, localPath, posCb, user);
    return TEST_OK(116);
}

// Start and end time are logged as plain numbers in the order received, so swapped or converted
// times show up in the log line.
int32_t Zelk_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                            fPlayPosCallBack posCb, fRealDataCallBack dataCb, void* user, int32_t clientValue,
                            int32_t extraValue)
{
    TEST_LOG(loginHandle, channel, startTime, endTime, posCb, dataCb, user, clientValue, extraValue);
    return TEST_OK(117);
}

bool Zelk_PlaybackControl(int32_t playHandle, int32_t direction, int32_t steps, int32_t zero1, int32_t zero2)
{
    TEST_LOG(playHandle, direction, steps, zero1, zero2);
    return TEST_OK(true);
}

// Arg in SdkTestLog.h turns the one-byte pause value into a number, so it reads as 1 or 0 in a log
// line and not as a character.
bool Zelk_PausePlayback(int32_t playHandle, int32_t value1, int32_t value2, uint8_t pause)
{
    TEST_LOG(playHandle, value1, value2, pause);
    return TEST_OK(true);
}

bool Zelk_StopPlayback(int32_t playHandle, int32_t value1, int32_t value2)
{
    TEST_LOG(playHandle, value1, value2);
    return TEST_OK(true);
}

bool Zelk_StopDownLoad(int32_t downloadHandle, int32_t value1, int32_t value2)
{
    TEST_LOG(downloadHandle, value1, value2);
    return TEST_OK(true);
}

bool Zelk_SeekPlayBack(int32_t playHandle, int32_t posA, int32_t posB, int32_t zero1, int32_t zero2)
{
    TEST_LOG(playHandle, posA, posB, zero1, zero2);
    return TEST_OK(true);
}

bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO* devices, int32_t* count, int32_t waitMs)
{
    TEST_LOG(devices, count, waitMs);
    // The count is set to 1 before the answer is chosen, so it is written even when the call is
    // switched to fail. The device array is left untouched.
    if (count)
        *count = 1;
    return TEST_OK(true);
}

// Only logs the registration and returns 0 in every case. The callback is not kept, so it never
// fires.
int32_t Zelk_SetMessageCallback(int32_t kind, void* callback, void* user)
{
    TEST_LOG(kind, callback, user);
    return 0;
}

bool Zelk_SynDeviceTime(int32_t loginHandle)
{
    TEST_LOG(loginHandle);
    return TEST_OK(true);
}

bool Zelk_IoControl(int32_t loginHandle, int32_t type, void *buffer, int32_t size)
{
    TEST_LOG(loginHandle, type, buffer, size);
    return TEST_OK(true);
}

bool ZELK_InitP2PServerAddress(const char* address, int32_t port, const char* user, const char* password,
                               int32_t serverKind)
{
    TEST_LOG(address, port, user, password, serverKind);
    return TEST_OK(true);
}

#ifndef TEST_ADAPTER_PARTIAL

bool ZELK_MouseClick(int32_t loginHandle, KX_MOUSE_INFO* mouse)
{
    TEST_LOG(loginHandle, mouse);
    return TEST_OK(true);
}

// The progress callback is only logged, so a test sees the upgrade request but no progress
// reports. ZELK_StartUpgradeFromServer behaves the same way.
bool ZELK_Upgrade(int32_t loginHandle, const char* firmwarePath, int32_t value1, fUpgradeProgressCallBack progress,
                  void* user)
{
    TEST_LOG(loginHandle, firmwarePath, value1, progress, user);
    return TEST_OK(true);
}

int32_t ZELK_SetDevStatusChangeCallback(fDevStatusCallBack cb, void* user)
{
    TEST_LOG(cb, user);
    return TEST_OK(130);
}

int32_t ZELK_AddPreLink(const char* deviceId)
{
    TEST_LOG(deviceId);
    return TEST_OK(131);
}

int32_t ZELK_HS_GerDevState(KX_DEVICE_STATE* states, int32_t count)
{
    TEST_LOG(states, count);
    return TEST_OK(132);
}

bool ZELK_HS_GetConnectMode(const char* deviceId, int32_t value1, int32_t value2)
{
    TEST_LOG(deviceId, value1, value2);
    return TEST_OK(true);
}

int32_t ZELK_AddDevice(const char* deviceId, const char* deviceName)
{
    TEST_LOG(deviceId, deviceName);
    return TEST_OK(134);
}

int32_t ZELK_AudioEnableSend(int32_t playHandle, uint8_t enable)
{
    TEST_LOG(playHandle, enable);
    // 0x301 has low byte 1, so it counts as true both as a whole integer and as a single byte.
    return TEST_OK(0x301);
}

// result is a char* and not a const char*, so Arg formats it as an address, or null, rather than
// as quoted text. Nothing is written to it.
bool ZELK_CheckUpgradeFromServer(int32_t loginHandle, char* result, int32_t waitMs)
{
    TEST_LOG(loginHandle, result, waitMs);
    return TEST_OK(true);
}

int32_t ZELK_DecDevice(const char* deviceId)
{
    TEST_LOG(deviceId);
    return TEST_OK(137);
}

int32_t ZELK_DeviceEdit(const char* deviceId, const char* newName)
{
    TEST_LOG(deviceId, newName);
    return TEST_OK(138);
}

int32_t ZELK_DeviceShare(const char* deviceId, const char* account, const char* text, int32_t value)
{
    TEST_LOG(deviceId, account, text, value);
    return TEST_OK(139);
}

// The user pointer comes before the last value here. The log keeps the parameter order, so
// arguments passed on in the wrong places change the line.
int32_t ZELK_DownLoadByTime(int32_t loginHandle, int32_t channel, int32_t startTime, int32_t endTime,
                            int32_t recordType, const char* localPath, uint8_t flag, fPlayPosCallBack posCb,
                            void* user, int32_t value)
{
    TEST_LOG(loginHandle, channel, startTime, endTime, recordType, localPath, flag, posCb, user, value);
    return TEST_OK(140);
}

int32_t ZELK_ForgetPwd(const char* account)
{
    TEST_LOG(account);
    return TEST_OK(141);
}

int32_t ZELK_ForgetPwdCheck(const char* account, const char* newPassword, const char* code)
{
    TEST_LOG(account, newPassword, code);
    return TEST_OK(142);
}

int32_t ZELK_GetAliDeviceList(void* output)
{
    TEST_LOG(output);
    return TEST_OK(143);
}

int32_t ZELK_GetDeviceList(void* output, void* continuation, int32_t pageSize)
{
    TEST_LOG(output, continuation, pageSize);
    return TEST_OK(144);
}

// Reports success without filling devices or count, unlike Zelk_SearchDevice, so the caller's own
// starting values remain.
bool ZELK_GetNorvDevList(const char* parentId, int32_t pageIndex, int32_t pageSize, KX_CLOUD_DEVICE_INFO* devices,
                         int32_t* count)
{
    TEST_LOG(parentId, pageIndex, pageSize, devices, count);
    return TEST_OK(true);
}

bool ZELK_Importend()
{
    TEST_LOG();
    return TEST_OK(true);
}

int32_t ZELK_LoginAliUser(const char* user, const char* password, int32_t* result)
{
    TEST_LOG(user, password, result);
    // Low byte 1 reads as true, while ZELK_LoginUser below answers 0x400, whose low byte is 0.
    // Between them they cover both outcomes of reading a single byte from a nonzero integer.
    // Neither call writes to result.
    return TEST_OK(0x401);
}

bool ZELK_LoginNorvUser(const char* user, const char* password)
{
    TEST_LOG(user, password);
    return TEST_OK(true);
}

int32_t ZELK_LoginUser(const char* user, const char* password, int32_t* result)
{
    TEST_LOG(user, password, result);
    return TEST_OK(0x400);  // low byte 0: false
}

int32_t ZELK_Registered(const char* account)
{
    TEST_LOG(account);
    return TEST_OK(150);
}

int32_t ZELK_SetConfigOverNet(int32_t command, int32_t channel, KX_CONFIG_NET_COMMON* config, int32_t size,
                              int32_t waitMs)
{
    TEST_LOG(command, channel, config, size, waitMs);
    return TEST_OK(151);
}

bool ZELK_StartUpgradeFromServer(int32_t loginHandle, char* upgradeInfo, fUpgradeProgressCallBack progress, void* user)
{
    TEST_LOG(loginHandle, upgradeInfo, progress, user);
    return TEST_OK(true);
}

// All three texts are const char*, so they appear quoted in the log, and a null pointer appears as
// the bare word null, distinct from an empty string.
int32_t ZELK_UserRegCheck(const char* account, const char* password, const char* code)
{
    TEST_LOG(account, password, code);
    return TEST_OK(153);
}

#endif  // TEST_ADAPTER_PARTIAL

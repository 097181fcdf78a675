// A device adapter for the configuration, search and talk tests. Every export the modules use
// logs its call (blocks by their fields) and answers as a small device would: a preset and a
// tour list, a command 49 and 5 block it keeps between writes, a LAN search with a delay and a
// count, a talk that sends audio back on a thread of its own. Knobs and readers are exported
// under TestCfg_ names.

#include "TestSdkCommon.h"

#include "adapters/common/ZelkApi.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

// Answers device calls from state kept in this library, which a test steers and reads through the
// exported TestCfg_ functions. Knobs, configuration blocks and search records are guarded by
// g_lock, the current talk and the blocks sent to it by g_talkLock, and no function here takes one
// while holding the other. Knobs are read during the call they affect, so a test sets them
// beforehand. A talk's thread lives from Zelk_StartTalk to Zelk_StopTalk, which waits for it to
// end.
constexpr size_t k49Size = 2708996;
// The command 49 block is 4 leading bytes and 64 entries of this size: 4 + 64 * 42328 = 2708996.
constexpr size_t k49Entry = 42328;

int g_fac = -1;
std::map<std::string, int> g_ints = {{"presets", 2},       {"searchCount", 2}, {"searchDelayMs", 0},
                                     {"overNetResult", 1}, {"talkBackUs", 500}, {"tours", 1}};
std::string g_upgradeInfo = "1.2.3";
std::vector<uint8_t> g_49(k49Size, 0);
std::vector<uint8_t> g_5(2624, 0);
std::string g_searchSegment;
int64_t g_searchStart = 0;
int64_t g_searchEnd = 0;

// Takes g_lock itself, and std::mutex is not recursive, so a caller must not hold it. A name that
// was never set reads as 0.
int Knob(const char* name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_ints[name];
}

// Steady clock: only differences between two values mean anything, and setting the system time
// does not disturb them.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A talk: the device's audio delivered on a thread of its own until the talk stops.
struct Talk {
    std::thread thread;
    std::atomic<bool> stop{false};
    fTalkDataCallBack cb = nullptr;
    void* user = nullptr;
    int32_t handle = 0;
};
// Guards g_talk and the two sent-block buffers. RunTalk does not take it, so the audio callback
// may call Zelk_SendTalkData.
std::mutex g_talkLock;
Talk* g_talk = nullptr;
std::atomic<int> g_talkBlocksSent{0};
std::vector<uint8_t> g_lastTalkBlock;
std::vector<uint8_t> g_talkPayloads;  // payloads of every sent block, in order
int g_talkHandleCounter = 300;

// Reads the talk's fields without a lock, so they must be set before the thread starts and stay
// unchanged while it runs.
void RunTalk(Talk* t, int periodUs)
{
    uint8_t block[160];
    for (size_t i = 0; i < sizeof block; ++i)
        block[i] = static_cast<uint8_t>(0xD5 ^ (i & 0x0F));
    // The flag is checked once per round, so a stop can take one callback and one full period to
    // be noticed.
    while (!t->stop) {
        t->cb(t->handle, block, sizeof block, 1, t->user);
        std::this_thread::sleep_for(std::chrono::microseconds(periodUs));
    }
}

}  // namespace

TESTSDK_EXPORT void TestCfg_SetInt(const char* name, int value)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_ints[name] = value;
}

TESTSDK_EXPORT void TestCfg_SetText(const char* name, const char* value)
{
    // Only "upgradeInfo" has an effect; other names are ignored. A null value becomes the empty
    // text, which makes ZELK_CheckUpgradeFromServer return false.
    std::lock_guard<std::mutex> lock(g_lock);
    if (std::string(name) == "upgradeInfo")
        g_upgradeInfo = value ? value : "";
}

// Copies the kept command 49 block (or 5 block) into out; returns its size.
TESTSDK_EXPORT int TestCfg_Block(int command, uint8_t* out, int size)
{
    std::lock_guard<std::mutex> lock(g_lock);
    const std::vector<uint8_t>& b = command == 49 ? g_49 : g_5;
    // A short buffer gets just the first bytes, and the return value is the number copied.
    const int n = std::min<int>(size, static_cast<int>(b.size()));
    std::memcpy(out, b.data(), static_cast<size_t>(n));
    return n;
}

TESTSDK_EXPORT void TestCfg_SearchInfo(int64_t* startMs, int64_t* endMs, char* segment, int size)
{
    std::lock_guard<std::mutex> lock(g_lock);
    *startMs = g_searchStart;
    *endMs = g_searchEnd;
    std::snprintf(segment, static_cast<size_t>(size), "%s", g_searchSegment.c_str());
}

// Blocks the talk sent so far, the last one whole, and every payload concatenated.
TESTSDK_EXPORT int TestCfg_TalkSent(uint8_t* last, int lastSize, int* lastLength, uint8_t* payloads, int size,
                                    int* payloadLength)
{
    // Both lengths are the full stored sizes even when less is copied, and either buffer may be
    // null, so a caller can ask for the lengths first.
    std::lock_guard<std::mutex> lock(g_talkLock);
    *lastLength = static_cast<int>(g_lastTalkBlock.size());
    if (last && !g_lastTalkBlock.empty())
        std::memcpy(last, g_lastTalkBlock.data(), std::min<size_t>(g_lastTalkBlock.size(), static_cast<size_t>(lastSize)));
    *payloadLength = static_cast<int>(g_talkPayloads.size());
    if (payloads && !g_talkPayloads.empty())
        std::memcpy(payloads, g_talkPayloads.data(), std::min<size_t>(g_talkPayloads.size(), static_cast<size_t>(size)));
    return g_talkBlocksSent.load();
}

TESTSDK_EXPORT int TestCfg_TalkRunning()
{
    std::lock_guard<std::mutex> lock(g_talkLock);
    return g_talk ? 1 : 0;
}

bool Zelk_InitSDK(int32_t factory)
{
    TEST_LOG(factory);
    std::lock_guard<std::mutex> lock(g_lock);
    g_fac = factory;
    // Entry n is filled with the byte n + 1, so a test can tell entries apart: entry 0 at offset 4
    // holds 1s, entry 1 at offset 42332 holds 2s. A repeated init overwrites earlier writes to the
    // entries.
    for (int n = 0; n < 64; ++n)
        std::memset(g_49.data() + 4 + static_cast<size_t>(n) * k49Entry, n + 1, k49Entry);
    return true;
}

int32_t Zelk_UnInitSDK()
{
    TEST_LOG();
    return 0;
}

int32_t Zelk_LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                         KX_LOGIN_DEVICE_INFO* info, int32_t* error, int32_t loginKind)
{
    TEST_LOG(address, port, user, password, loginKind);
    if (Fails(__func__)) {
        if (error)
            *error = ZELK_LOGIN_WRONG_PASSWORD;
        return 0;
    }
    if (info)
        info->TotalChannel = 4;
    // The same handle that the bench's AddLoggedIn stores for a device.
    return 201;
}

int32_t Zelk_Logout(int32_t loginHandle)
{
    TEST_LOG(loginHandle);
    return 0;
}

int32_t Zelk_StartTalk(int32_t loginHandle, KX_TALK_AUDIO_INFO* audio, fTalkDataCallBack cb, void* user,
                       int32_t talkValue)
{
    TEST_LOG(loginHandle, audio ? audio->Encoding : -1, audio ? audio->BitsPerSample : -1,
             audio ? audio->SampleRate : -1, talkValue);
    if (Fails(__func__))
        return 0;
    // Read before g_talkLock is taken, because Knob locks g_lock.
    const int period = Knob("talkBackUs");
    std::lock_guard<std::mutex> lock(g_talkLock);
    // One talk at a time: a second start gets 0 until the first is stopped.
    if (g_talk)
        return 0;
    g_talk = new Talk;
    g_talk->cb = cb;
    g_talk->user = user;
    // Set before the thread starts, since RunTalk passes it to the callback. The first handle is
    // 301.
    g_talk->handle = ++g_talkHandleCounter;
    // With a period of 0 or no callback there is no thread, but the talk still accepts sent
    // blocks.
    if (period > 0 && cb)
        g_talk->thread = std::thread(RunTalk, g_talk, period);
    return g_talk->handle;
}

int32_t Zelk_StopTalk(int32_t talkHandle, void* reserved)
{
    TEST_LOG(talkHandle, reserved);
    Talk* t = nullptr;
    {
        // The talk is detached under the lock and joined after it is released: a callback waiting
        // for g_talkLock in Zelk_SendTalkData could otherwise never finish, and the join would
        // hang. An unknown or already stopped handle leaves t null.
        std::lock_guard<std::mutex> lock(g_talkLock);
        if (g_talk && g_talk->handle == talkHandle)
            std::swap(t, g_talk);
    }
    if (!t)
        return false;
    // No received-audio callback runs once this returns.
    t->stop = true;
    // A talk started without a thread has nothing to join.
    if (t->thread.joinable())
        t->thread.join();
    delete t;
    return true;
}

int32_t Zelk_SendTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size)
{
    if (Fails(__func__))
        return 0;
    std::lock_guard<std::mutex> lock(g_talkLock);
    // The first 8 bytes of a block are not payload, so anything shorter is refused. A block of 168
    // bytes adds 160 to g_talkPayloads.
    if (!g_talk || g_talk->handle != talkHandle || !buffer || size < 8)
        return 0;
    g_lastTalkBlock.assign(buffer, buffer + size);
    g_talkPayloads.insert(g_talkPayloads.end(), buffer + 8, buffer + size);
    ++g_talkBlocksSent;
    return size;
}

// The buffer's size is not passed in, so the caller must provide what the command writes: k49Size
// bytes for 49, 2624 for 5, a whole KX_CHANNELNAME_CFG for 1, 52 for 51 and 16 for the rest.
bool Zelk_GetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void* input, void* buffer,
                       int32_t timeoutMs, int32_t subKind, uint8_t raw)
{
    TEST_LOG(loginHandle, command, channel, input, buffer, timeoutMs, subKind, raw);
    if (Fails(__func__) || !buffer)
        return false;
    std::lock_guard<std::mutex> lock(g_lock);
    if (command == 49) {
        std::memcpy(buffer, g_49.data(), k49Size);
    } else if (command == 5) {
        std::memcpy(buffer, g_5.data(), g_5.size());
    } else if (command == 1) {
        KX_CHANNELNAME_CFG* names = static_cast<KX_CHANNELNAME_CFG*>(buffer);
        std::memset(names, 0, sizeof *names);
        // Four names, "Cam 1" to "Cam 4", to match the four channels reported at login; the
        // remaining slots stay zero.
        for (int i = 0; i < 4; ++i) {
            names->Slot[i].Index = i;
            std::snprintf(names->Slot[i].Name, sizeof names->Slot[i].Name, "Cam %d", i + 1);
        }
    } else if (command == 51) {
        std::memset(buffer, 0x51, 52);
    } else {
        // The answer shows which command was asked: command 7 gives sixteen bytes of 0x07.
        std::memset(buffer, command & 0xFF, 16);
    }
    return true;
}

bool Zelk_SetDevConfig(int32_t loginHandle, int32_t command, int32_t channel, void* buffer, int32_t option,
                       uint8_t raw)
{
    TEST_LOG(loginHandle, command, channel, buffer, option, raw);
    if (Fails(__func__))
        return false;
    // Only blocks 49 and 5 are kept, for later reads through Zelk_GetDevConfig or TestCfg_Block.
    // Other commands report success and leave just their log entry.
    std::lock_guard<std::mutex> lock(g_lock);
    if (command == 49 && buffer)
        std::memcpy(g_49.data(), buffer, k49Size);
    else if (command == 5 && buffer)
        std::memcpy(g_5.data(), buffer, g_5.size());
    return true;
}

bool Zelk_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t command, KX_PTZ_PARAM* p, void* buffer,
                      int32_t value, uint8_t flag)
{
    std::string extra = buffer ? "buf" : "null";
    // Command 12 carries a point record, logged as its first five bytes and the text that starts
    // at byte 5.
    if (command == 12 && buffer) {
        const uint8_t* pt = static_cast<const uint8_t*>(buffer);
        extra = sdktest::Call("pt", pt[0], pt[1], pt[2], pt[3], pt[4], reinterpret_cast<const char*>(pt + 5));
    }
    // Logged before the failure check, so a call told to fail is still seen by the test. p is read
    // unconditionally and must not be null.
    Log(sdktest::Call("Zelk_SendPtzCtrl", loginHandle, channel, command, p->Value1, p->Value2, p->Value3, p->Value4,
                      p->PointIndex, p->Stop, p->TourRead, extra.c_str(), value, flag));
    if (Fails(__func__))
        return false;
    if (command == 10 && buffer) {
        uint8_t* b = static_cast<uint8_t*>(buffer);
        const int32_t count = Knob("presets");
        // The count goes in at byte 4 as set by the knob, while at most 256 records follow. They
        // start at byte 8 and take 37 bytes each, so preset 2 is at byte 45, with its name "P2" at
        // byte 50.
        std::memcpy(b + 4, &count, 4);
        for (int i = 0; i < std::min(count, 256); ++i) {
            uint8_t* pt = b + 8 + 37 * i;
            pt[0] = static_cast<uint8_t>(channel);
            pt[2] = static_cast<uint8_t>(i + 1);
            std::snprintf(reinterpret_cast<char*>(pt + 5), 32, "P%d", i + 1);
        }
    } else if (command == 36 && buffer) {
        KX_PTZ_TOUR_LIST* list = static_cast<KX_PTZ_TOUR_LIST*>(buffer);
        // TourCount reports the knob unclipped, but no more than 32 tours are filled, each
        // visiting presets 1 and 2.
        list->TourCount = Knob("tours");
        for (int t = 0; t < std::min(list->TourCount, 32); ++t) {
            list->Tour[t].TourNo = static_cast<uint8_t>(t + 1);
            list->Tour[t].PointCount = 2;
            for (int i = 0; i < 2; ++i) {
                list->Tour[t].Point[i].Index = static_cast<uint8_t>(i);
                list->Tour[t].Point[i].Preset = static_cast<uint8_t>(i + 1);
            }
        }
    }
    return true;
}

bool Zelk_SearchDevice(KX_SEARCH_DEVICE_INFO* devices, int32_t* count, int32_t waitMs)
{
    TEST_LOG(*count, waitMs);
    int fac;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_searchStart = NowMs();
        // The segment comes in through the first array element, so it is saved before the results
        // overwrite it. The length is capped at 16 in case there is no terminator.
        g_searchSegment.assign(reinterpret_cast<const char*>(devices[0].NetCommon.Common),
                               strnlen(reinterpret_cast<const char*>(devices[0].NetCommon.Common), 16));
        fac = g_fac;
    }
    // Sleeps with g_lock released, so knobs and readers stay usable during a slow search.
    std::this_thread::sleep_for(std::chrono::milliseconds(Knob("searchDelayMs")));
    const int n = Knob("searchCount");
    // A device that reports more than the array holds: only the first 100 are written.
    for (int i = 0; i < std::min(n, 100); ++i) {
        KX_SEARCH_DEVICE_INFO& d = devices[i];
        std::memset(&d, 0, sizeof d);
        std::memset(d.Name, 'N', sizeof d.Name);  // unterminated on purpose
        std::snprintf(d.IpAddr, sizeof d.IpAddr, "10.%d.%d.%d", fac, i / 250, i % 250 + 1);
        std::snprintf(d.UserName, sizeof d.UserName, "admin");
        d.Port = 9000 + i;
        std::snprintf(d.Mac, sizeof d.Mac, "00:11:22:33:%02X:%02X", fac & 0xFF, i & 0xFF);
        d.DevType = 7;
        d.Factory = fac;
        d.NetCommon.Port = 9000 + i;
    }
    *count = n;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_searchEnd = NowMs();
    }
    // Checked last, so a search told to fail has still waited and filled in the array and count.
    return !Fails(__func__);
}

int32_t Zelk_SetMessageCallback(int32_t kind, void* callback, void* user)
{
    TEST_LOG(kind, callback, user);
    return 0;
}

bool Zelk_SynDeviceTime(int32_t loginHandle)
{
    TEST_LOG(loginHandle);
    return true;
}

bool Zelk_IoControl(int32_t loginHandle, int32_t type, void* buffer, int32_t size)
{
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    uint16_t output = 0;
    // Copied rather than cast, as the buffer need not be aligned for a 16-bit read. At least three
    // bytes must be readable.
    std::memcpy(&output, b, 2);
    Log(sdktest::Call("Zelk_IoControl", loginHandle, type, output, b[2], size));
    return !Fails(__func__);
}

bool ZELK_InitP2PServerAddress(const char*, int32_t, const char*, const char*, int32_t)
{
    return true;
}

bool ZELK_MouseClick(int32_t loginHandle, KX_MOUSE_INFO* mouse)
{
    Log(sdktest::Call("ZELK_MouseClick", loginHandle, mouse->Code, mouse->Zero4, mouse->X, mouse->Y, mouse->Zero10));
    return true;
}

bool ZELK_Upgrade(int32_t loginHandle, const char* firmwarePath, int32_t value1, fUpgradeProgressCallBack progress,
                  void* user)
{
    TEST_LOG(loginHandle, firmwarePath, value1, progress, user);
    if (Fails(__func__))
        return false;
    // Reported once, on the caller's thread and before this returns, so the caller's progress
    // state must be ready beforehand.
    if (progress)
        progress(loginHandle, 0, 100, 0, user);
    return true;
}

bool ZELK_CheckUpgradeFromServer(int32_t loginHandle, char* result, int32_t waitMs)
{
    TEST_LOG(loginHandle, waitMs);
    std::lock_guard<std::mutex> lock(g_lock);
    // The result buffer must hold ZELK_UPGRADE_INFO_SIZE bytes.
    std::snprintf(result, ZELK_UPGRADE_INFO_SIZE, "%s", g_upgradeInfo.c_str());
    return !g_upgradeInfo.empty();
}

bool ZELK_StartUpgradeFromServer(int32_t loginHandle, char* upgradeInfo, fUpgradeProgressCallBack progress, void* user)
{
    // The progress callback is logged but not called here.
    TEST_LOG(loginHandle, static_cast<const char*>(upgradeInfo), progress, user);
    return !Fails(__func__);
}

int32_t ZELK_SetConfigOverNet(int32_t command, int32_t channel, KX_CONFIG_NET_COMMON* config, int32_t size,
                              int32_t waitMs)
{
    TEST_LOG(command, channel, config->Port, size, waitMs);
    // The knob's value is returned as it stands, which lets a test pick any result code.
    return Knob("overNetResult");
}

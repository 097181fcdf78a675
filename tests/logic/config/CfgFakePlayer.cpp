// A player for the talk tests: microphone capture delivers blocks of a 16-bit test tone on a
// thread of its own; the audio play port counts what it is given. Every call is logged.

#include "TestSdkCommon.h"

#include "adapters/common/PlayApi.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace {

// Plays the part of a microphone and a sound output for the talk tests. Opening the recorder
// starts a thread that hands tone blocks to the callback until the recorder is closed, and closing
// waits for that thread. Play ports only keep an open flag and a block count, which the TestPlay_
// functions read. The capture has its own lock, apart from the g_lock that guards the port maps.
struct Capture {
    std::thread thread;
    std::atomic<bool> stop{false};
    fAudioRecordCallBack cb = nullptr;
    void* user = nullptr;
    int blockLength = 0;
};
std::mutex g_captureLock;
Capture* g_capture = nullptr;
std::atomic<int> g_captureUs{500};
std::map<int, int> g_inputBlocks;
std::map<int, bool> g_portOpen;

void RunCapture(Capture* c)
{
    std::vector<uint8_t> block(static_cast<size_t>(c->blockLength));
    // Runs on across blocks, so the tone has no jump at a block boundary.
    int phase = 0;
    while (!c->stop) {
        for (size_t i = 0; i + 1 < block.size(); i += 2, ++phase) {
            // 400 Hz at 8000 samples a second is 20 samples per cycle, with the peak of about 8000
            // at sample 5.
            const int16_t s = static_cast<int16_t>(8000 * std::sin(phase * 2 * 3.14159265 * 400 / 8000));
            // Low byte first.
            block[i] = static_cast<uint8_t>(s & 0xFF);
            block[i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
        }
        c->cb(block.data(), static_cast<int32_t>(block.size()), c->user);
        std::this_thread::sleep_for(std::chrono::microseconds(g_captureUs.load()));
    }
}

}  // namespace

// Blocks given to a closed port are counted under -1 - port: those for port 0 are read with -1,
// those for port 3 with -4.
TESTSDK_EXPORT int TestPlay_InputBlocks(int port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_inputBlocks[port];
}

TESTSDK_EXPORT int TestPlay_PortOpen(int port)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_portOpen[port] ? 1 : 0;
}

TESTSDK_EXPORT int TestPlay_CaptureRunning()
{
    std::lock_guard<std::mutex> lock(g_captureLock);
    return g_capture ? 1 : 0;
}

int32_t PlayApi_OpenAudioRecord(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond,
                                int32_t blockLength, int32_t reserved, void* user)
{
    TEST_LOG(bitsPerSample, samplesPerSecond, blockLength, reserved);
    if (Fails(__func__) || !cb)
        return 0;
    std::lock_guard<std::mutex> lock(g_captureLock);
    // One capture at a time.
    if (g_capture)
        return 0;
    g_capture = new Capture;
    g_capture->cb = cb;
    g_capture->user = user;
    g_capture->blockLength = blockLength;
    // Started last, because RunCapture reads the other fields without a lock.
    g_capture->thread = std::thread(RunCapture, g_capture);
    return 1;
}

int32_t PlayApi_CloseAudioRecord()
{
    TEST_LOG();
    Capture* c = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_captureLock);
        // Taken out under the lock but joined outside it, so a callback that needs g_captureLock
        // can still finish.
        std::swap(c, g_capture);
    }
    if (!c)
        return 0;
    // No capture callback runs once this returns.
    c->stop = true;
    c->thread.join();
    delete c;
    return 1;
}

int32_t PlayApi_OpenStream(int32_t port, uint8_t*, int32_t headerSize, int32_t bufferSize)
{
    TEST_LOG(port, headerSize, bufferSize);
    if (Fails(__func__))
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    g_portOpen[port] = true;
    // Each successful open starts the count afresh; closing keeps it readable.
    g_inputBlocks[port] = 0;
    return 1;
}

int32_t PlayApi_SetStreamOpenMode(int32_t port, int32_t mode)
{
    TEST_LOG(port, mode);
    return 1;
}

int32_t PlayApi_SetDisplayBuf(int32_t port, int32_t count)
{
    TEST_LOG(port, count);
    return 1;
}

int32_t PlayApi_StartPlay(int32_t port, uint32_t window)
{
    TEST_LOG(port, window);
    return TEST_OK(1);
}

int32_t PlayApi_PlaySound(int32_t port)
{
    TEST_LOG(port);
    return TEST_OK(1);
}

int32_t PlayApi_StopSound()
{
    TEST_LOG();
    return 1;
}

int32_t PlayApi_StopPlay(int32_t port)
{
    TEST_LOG(port);
    return 1;
}

int32_t PlayApi_CloseStream(int32_t port)
{
    TEST_LOG(port);
    std::lock_guard<std::mutex> lock(g_lock);
    g_portOpen[port] = false;
    return 1;
}

int32_t PlayApi_InputData(int32_t port, uint8_t*, int32_t, int32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // A block for a closed port is a fault of the caller: count it apart.
    if (!g_portOpen[port])
        g_inputBlocks[-1 - port]++;
    else
        g_inputBlocks[port]++;
    return 1;
}

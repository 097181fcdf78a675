#pragma once
// One running two-way talk with a device: microphone capture and an audio play port on the
// player that serves the device's kind, the talk on the device adapter, each captured block
// encoded behind the talk header and sent, the device's audio played.

#include "adapters/common/ZelkApi.h"
#include "logic/ConfigEnv.h"
#include "store/DeviceRecord.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CDeviceSdkLib;
class CDecodeChannelPool;

class CTalkSession
{
public:
    CTalkSession(int32_t mode, int32_t deviceId, const ConfigEnv& env);
    // Stops whatever is still open.
    ~CTalkSession();
    CTalkSession(const CTalkSession&) = delete;
    CTalkSession& operator=(const CTalkSession&) = delete;

    // False when the device is not logged in, has no adapter or talk format, or capture, play
    // port or the adapter's talk could not be opened; nothing stays open then.
    bool Start(int32_t talkValue);
    // Closes capture and play port and ends the adapter's talk through the record copied at the
    // start (its kind and login handle), so a device removed meanwhile is still closed. Returns
    // only when neither callback can run any more.
    void Stop();

    int32_t DeviceId() const { return m_deviceId; }
    int32_t Mode() const { return m_mode; }
    int32_t PlayPort() const { return m_playPort; }
    int32_t TalkHandle() const { return m_talkHandle.load(); }

    // Block length and play port of a talk mode.
    static int32_t BlockLengthOf(int32_t mode);
    static int32_t PlayPortOf(int32_t mode);

    // Callbacks, user value: the session.
    static void OnCapture(const uint8_t* data, int32_t size, void* user);
    static void OnTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size, uint8_t flag, void* user);

private:
    void Captured(const uint8_t* data, int32_t size);
    void Received(int32_t talkHandle, uint8_t* buffer, int32_t size, uint8_t flag);

    const int32_t m_mode;
    const int32_t m_deviceId;
    const int32_t m_playPort;
    const int32_t m_blockLength;
    ConfigEnv m_env;
    CDeviceRecord m_device;
    bool m_haveDevice = false;
    int32_t m_fac = -1;  // the copy's kind, read by the callbacks
    CDeviceSdkLib* m_sdk = nullptr;
    CDecodeChannelPool* m_pool = nullptr;
    KX_TALK_AUDIO_INFO m_audio{};
    int32_t m_bitsPerSample = 0;
    int32_t m_sampleRate = 0;
    bool m_captureOpen = false;
    bool m_portOpen = false;
    std::atomic<int32_t> m_talkHandle{0};
    std::unique_ptr<uint8_t[]> m_sendBuffer;  // allocated on the first captured block
};

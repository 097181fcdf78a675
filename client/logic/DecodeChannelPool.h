#pragma once
// The process's 90 decode channels (live ports 0 to 63, playback windows on 75 to 83), the free-port
// table of the live ports, the audio ports of two-way talk and the decode-password notify.

#include "adapters/common/PlayApi.h"
#include "logic/LogicMsg.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CSdkManager;
class CDecodeChannel;
class CDecodeSoftChannel;
class CPlayerSdkLib;

class CDecodeChannelPool {
public:
    enum {
        MAX_CHANNELS = 90,
        LIVE_PORTS = 64,
        PLAYBACK_FIRST = 75,
        AUDIO_BUFFER_SIZE = 1024000,
        PASSWORD_REPEAT_SECONDS = 10,
    };

    static CDecodeChannelPool* GetInstance();
    static void ReleaseInstance();

    // A pool over the given manager (the process-wide one when null).
    explicit CDecodeChannelPool(CSdkManager* manager = nullptr);
    ~CDecodeChannelPool();
    CDecodeChannelPool(const CDecodeChannelPool&) = delete;
    CDecodeChannelPool& operator=(const CDecodeChannelPool&) = delete;

    // Where notifies go (the application context's mailbox by default) and the clock in whole
    // seconds that throttles them.
    void SetNotifyPoster(std::function<void(const Inner_Msg_t&)> poster);
    void SetClock(std::function<int64_t()> clock);

    bool CreateChannels(int count);
    CDecodeChannel* GetChannel(int index) const;
    int ChannelCount() const { return m_count; }

    // Lowest free live port into *port: 0, or -1 when all 64 are used. Does not mark it.
    int FindFreePort(int* port);
    // 0 used, 1 free; 0, or -1 for a port outside 0 to 63.
    int SetPortFlag(int port, int value);
    // Finds and marks a free port in one step, so two takers never get the same port.
    int TakeFreePort(int* port);

    // Called by a player library on its own thread: the stream of a channel needs a password.
    static void OnNeedDecodePassword(int32_t channel, int32_t value, void* user);
    void NeedDecodePassword(int32_t channel, int32_t value);

    // Audio of two-way talk, on the player that decodes the device fac's streams.
    bool OpenAudioCapture(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond,
                          int32_t blockLength, int32_t reserved, void* user, int32_t deviceFac);
    bool CloseAudioCapture(int32_t deviceFac);
    bool OpenAudioPlayPort(int32_t port, int32_t deviceFac);
    bool CloseAudioPlayPort(int32_t port, int32_t deviceFac);
    bool InputAudioData(int32_t port, int32_t deviceFac, uint8_t* buffer, int32_t size, int32_t dataType);

    // PlayApi_StopSound on every loaded player; true when there was at least one.
    bool StopAllPlayerSound();

private:
    CPlayerSdkLib* AudioPlayer(int32_t deviceFac) const;

    struct NotifyRecord {
        int32_t value = 0;
        int64_t time = 0;
    };

    CSdkManager* m_manager;
    std::unique_ptr<CDecodeSoftChannel> m_channels[MAX_CHANNELS];
    int m_count = 0;
    uint8_t m_portFlags[LIVE_PORTS];
    std::mutex m_portLock;
    std::mutex m_notifyLock;
    NotifyRecord m_notify[MAX_CHANNELS];
    std::function<void(const Inner_Msg_t&)> m_poster;
    std::function<int64_t()> m_clock;
};

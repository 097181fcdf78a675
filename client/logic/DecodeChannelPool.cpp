/*
 * Owns the decode channels, hands out live ports and links the players with the rest of the client
 * for password notices and audio. CreateChannels has to run before GetChannel returns a channel;
 * it also registers the pool for the password callback, whose calls are filtered for repeats and
 * posted as messages. Port flags are kept apart from the channels under m_portLock, and the repeat
 * records under m_notifyLock. Audio calls bypass the channels and go to the player that the decode
 * mode names.
 */
#include "logic/DecodeChannelPool.h"

#include "core/AppContext.h"
#include "logic/DecodeChannel.h"
#include "logic/PlayerSdkLib.h"
#include "logic/SdkManager.h"

#include <ctime>
#include <cstring>

namespace {
CDecodeChannelPool* g_pool = nullptr;
}

CDecodeChannelPool* CDecodeChannelPool::GetInstance()
{
    // First called on the GUI thread before any logic thread starts.
    if (!g_pool)
        g_pool = new CDecodeChannelPool();
    return g_pool;
}

void CDecodeChannelPool::ReleaseInstance()
{
    delete g_pool;
    // Lets a later GetInstance build a new pool; pointers taken from the old one are dangling by
    // now.
    g_pool = nullptr;
}

CDecodeChannelPool::CDecodeChannelPool(CSdkManager* manager)
    : m_manager(manager ? manager : CSdkManager::GetInstance())
{
    // A flag of 1 marks a free port, so all ports start out free.
    std::memset(m_portFlags, 1, sizeof m_portFlags);
    m_poster = [](const Inner_Msg_t& msg) { CAppContext::GetInstance()->PostMailboxMsg(msg); };
    m_clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
}

CDecodeChannelPool::~CDecodeChannelPool() = default;

void CDecodeChannelPool::SetNotifyPoster(std::function<void(const Inner_Msg_t&)> poster)
{
    m_poster = std::move(poster);
}

// Takes no lock, so the clock should be set before a player can call back. It has to count in
// seconds, as the repeat limit does.
void CDecodeChannelPool::SetClock(std::function<int64_t()> clock)
{
    m_clock = std::move(clock);
}

// Can be called again: existing channels are kept and only missing ones are built. After 8 and
// then 4, channel 5 still exists but GetChannel(5) gives null until the count is raised again.
bool CDecodeChannelPool::CreateChannels(int count)
{
    if (count > MAX_CHANNELS)
        return false;
    if (count < 0)
        count = 0;
    m_count = count;
    for (int i = 0; i < count; ++i) {
        if (m_channels[i])
            continue;
        m_channels[i].reset(new CDecodeSoftChannel(i, m_manager));
        // A new channel's player fac is 0, so this reaches the player of fac 0.
        m_channels[i]->SetNeedDecodePasswordCallback(0, reinterpret_cast<void*>(&CDecodeChannelPool::OnNeedDecodePassword),
                                                     this);
    }
    return true;
}

CDecodeChannel* CDecodeChannelPool::GetChannel(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_channels[index].get();
}

// Only looks for the lowest free port and leaves it free, so another thread may get the same one.
// TakeFreePort also claims it. When none is free, *port is not written.
int CDecodeChannelPool::FindFreePort(int* port)
{
    std::lock_guard<std::mutex> lock(m_portLock);
    for (int i = 0; i < LIVE_PORTS; ++i) {
        if (m_portFlags[i] == 1) {
            if (port)
                *port = i;
            return 0;
        }
    }
    return -1;
}

// 1 gives a port back, and another value marks it as taken.
int CDecodeChannelPool::SetPortFlag(int port, int value)
{
    if (port < 0 || port >= LIVE_PORTS)
        return -1;
    std::lock_guard<std::mutex> lock(m_portLock);
    m_portFlags[port] = static_cast<uint8_t>(value);
    return 0;
}

int CDecodeChannelPool::TakeFreePort(int* port)
{
    std::lock_guard<std::mutex> lock(m_portLock);
    for (int i = 0; i < LIVE_PORTS; ++i) {
        if (m_portFlags[i] == 1) {
            // Marked under the same lock as the search, so two callers cannot get one port. It
            // stays taken until SetPortFlag sets it to 1.
            m_portFlags[i] = 0;
            if (port)
                *port = i;
            return 0;
        }
    }
    return -1;
}

void CDecodeChannelPool::OnNeedDecodePassword(int32_t channel, int32_t value, void* user)
{
    // user is the pool that CreateChannels registered, which must outlive the players' callbacks.
    if (user)
        static_cast<CDecodeChannelPool*>(user)->NeedDecodePassword(channel, value);
}

void CDecodeChannelPool::NeedDecodePassword(int32_t channel, int32_t value)
{
    // The channel number comes from the player and indexes m_notify below.
    if (channel < 0 || channel >= MAX_CHANNELS)
        return;
    {
        std::lock_guard<std::mutex> lock(m_notifyLock);
        const int64_t now = m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
        NotifyRecord& rec = m_notify[channel];
        // The time kept is that of the last notice posted, not of the repeats dropped, so a steady
        // stream of repeats still gets through once the limit has passed. A changed value is
        // posted at once.
        if (value == rec.value && now - rec.time <= PASSWORD_REPEAT_SECONDS)
            return;
        rec.value = value;
        rec.time = now;
    }
    // Built and posted after the lock is released, so a slow poster does not hold up notices for
    // other channels.
    Inner_Msg_t msg = Inner_Msg_t::Make(LogicCmd::NtfDecodePassword, MSG_NOTIFY);
    msg.SetWord(MsgOff::Channel, channel);
    msg.SetWord(MsgOff::DeviceId, value);
    if (m_poster)
        m_poster(msg);
}

CPlayerSdkLib* CDecodeChannelPool::AudioPlayer(int32_t deviceFac) const
{
    if (!m_manager)
        return nullptr;
    return m_manager->GetPlayerSdk(m_manager->GetDecodeMode(deviceFac));
}

bool CDecodeChannelPool::OpenAudioCapture(fAudioRecordCallBack cb, int32_t bitsPerSample, int32_t samplesPerSecond,
                                          int32_t blockLength, int32_t reserved, void* user, int32_t deviceFac)
{
    CPlayerSdkLib* p = AudioPlayer(deviceFac);
    return p ? p->PlayApi_OpenAudioRecord(cb, bitsPerSample, samplesPerSecond, blockLength, reserved, user) : false;
}

bool CDecodeChannelPool::CloseAudioCapture(int32_t deviceFac)
{
    CPlayerSdkLib* p = AudioPlayer(deviceFac);
    return p ? p->PlayApi_CloseAudioRecord() : false;
}

bool CDecodeChannelPool::OpenAudioPlayPort(int32_t port, int32_t deviceFac)
{
    CPlayerSdkLib* p = AudioPlayer(deviceFac);
    if (!p)
        return false;
    // Nothing is open yet when this fails, so there is nothing to undo.
    if (!p->PlayApi_OpenStream(port, nullptr, 0, AUDIO_BUFFER_SIZE))
        return false;
    // The chain stops at the first failure, and what was done is undone in reverse: StopPlay only
    // if display had started, CloseStream in each case. Window 0 is given because the port is
    // opened for sound.
    if (p->PlayApi_SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME) && p->PlayApi_SetDisplayBuf(port, 6)
        && p->PlayApi_StartPlay(port, 0)) {
        if (p->PlayApi_PlaySound(port))
            return true;
        p->PlayApi_StopPlay(port);
    }
    p->PlayApi_CloseStream(port);
    return false;
}

bool CDecodeChannelPool::CloseAudioPlayPort(int32_t port, int32_t deviceFac)
{
    CPlayerSdkLib* p = AudioPlayer(deviceFac);
    if (!p)
        return false;
    // The results are stored first so that all three steps run even if one fails. StopSound takes
    // no port and so is not limited to this one.
    const bool sound = p->PlayApi_StopSound();
    const bool stop = p->PlayApi_StopPlay(port);
    const bool close = p->PlayApi_CloseStream(port);
    return sound && stop && close;
}

bool CDecodeChannelPool::InputAudioData(int32_t port, int32_t deviceFac, uint8_t* buffer, int32_t size,
                                        int32_t dataType)
{
    CPlayerSdkLib* p = AudioPlayer(deviceFac);
    return p ? p->PlayApi_InputData(port, buffer, size, dataType) : false;
}

bool CDecodeChannelPool::StopAllPlayerSound()
{
    if (!m_manager)
        return false;
    bool any = false;
    for (CPlayerSdkLib* p : m_manager->PlayerSdks()) {
        // The result is ignored: true from this method means that at least one player was asked,
        // not that its sound stopped.
        p->PlayApi_StopSound();
        any = true;
    }
    return any;
}

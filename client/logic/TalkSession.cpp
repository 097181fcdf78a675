/*
 * Runs one two-way talk with a device: captured audio is encoded and sent through the device
 * adapter, and audio from the device goes to a play port. Start copies the device record, then
 * opens capture, play port and talk in that order; Stop closes capture, talk and port. The static
 * callbacks return to the session through the user pointer, and the atomic talk handle gates both
 * directions: while it is 0, blocks are dropped.
 */
#include "logic/TalkSession.h"

#include "logic/DecodeChannelPool.h"
#include "logic/DeviceSdkLib.h"
#include "logic/SdkManager.h"
#include "logic/TalkCodec.h"
#include "store/ConfigStore.h"
#include "store/StoreTypes.h"

#include <cstring>

CTalkSession::CTalkSession(int32_t mode, int32_t deviceId, const ConfigEnv& env)
    : m_mode(mode),
      m_deviceId(deviceId),
      m_playPort(PlayPortOf(mode)),
      m_blockLength(BlockLengthOf(mode)),
      m_env(env)
{
    m_device.Clear();
}

CTalkSession::~CTalkSession()
{
    Stop();
}

int32_t CTalkSession::BlockLengthOf(int32_t mode)
{
    // Bytes per captured block; at 16 bits per sample, 320 bytes hold 160 samples.
    switch (mode) {
    case 2: return 960;
    case 3:
    case 4: return 320;
    default: return 1024;
    }
}

int32_t CTalkSession::PlayPortOf(int32_t mode)
{
    return mode == 0 ? 100 : 99;
}

bool CTalkSession::Start(int32_t talkValue)
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return false;
    CDeviceRecord* rec = store->FindDeviceById(m_deviceId);
    if (!rec)
        return false;
    // The session works on its own copy, so the store's record can be released at once.
    m_device = *rec;
    rec->Release();
    // From here on Stop has work to do; before this it returns immediately.
    m_haveDevice = true;
    m_fac = m_device.DevFac;

    CSdkManager* mgr = m_env.sdkManager ? m_env.sdkManager() : nullptr;
    m_sdk = mgr ? mgr->GetDeviceSdk(m_device.DevFac) : nullptr;
    m_pool = m_env.decodePool ? m_env.decodePool() : nullptr;
    if (!m_sdk || !m_pool || store->GetDeviceState(m_deviceId) != DEVSTATE_LOGGED_IN)
        return false;
    if (store->GetTalkAudioCap(m_deviceId, m_mode, &m_audio) != 0)
        return false;
    m_bitsPerSample = m_audio.BitsPerSample;
    m_sampleRate = m_audio.SampleRate;

    // Blocks may arrive before the talk has started; Captured drops them because the handle is
    // still 0.
    m_captureOpen = m_pool->OpenAudioCapture(&CTalkSession::OnCapture, m_bitsPerSample, m_sampleRate, m_blockLength,
                                             0, this, m_device.DevFac);
    if (!m_captureOpen)
        return false;
    m_portOpen = m_pool->OpenAudioPlayPort(m_playPort, m_device.DevFac);
    if (!m_portOpen) {
        // Stop closes just what the flags mark as open, here the capture.
        Stop();
        return false;
    }
    const int32_t handle =
        m_sdk->Zelk_StartTalk(m_device.LoginHandle, &m_audio, &CTalkSession::OnTalkData, this, talkValue);
    if (handle == 0) {
        Stop();
        return false;
    }
    // Storing the handle opens both directions, so it comes last, when everything the callbacks
    // use is ready.
    m_talkHandle.store(handle);
    return true;
}

void CTalkSession::Stop()
{
    // A second call, or the destructor after an explicit Stop, ends here.
    if (!m_haveDevice)
        return;
    // Taken before m_device is cleared, as both close calls need it.
    const int32_t fac = m_device.DevFac;
    // Capture first: once it is closed no block is being encoded or sent.
    if (m_captureOpen && m_pool)
        m_pool->CloseAudioCapture(fac);
    m_captureOpen = false;
    const int32_t handle = m_talkHandle.load();
    if (handle != 0 && m_sdk)
        m_sdk->Zelk_StopTalk(handle, nullptr);
    m_talkHandle.store(0);
    // The port closes after the talk, because Received may feed it until the handle is 0.
    if (m_portOpen && m_pool)
        m_pool->CloseAudioPlayPort(m_playPort, fac);
    m_portOpen = false;
    m_device.Clear();
    m_haveDevice = false;
}

void CTalkSession::OnCapture(const uint8_t* data, int32_t size, void* user)
{
    if (user)
        static_cast<CTalkSession*>(user)->Captured(data, size);
}

void CTalkSession::OnTalkData(int32_t talkHandle, uint8_t* buffer, int32_t size, uint8_t flag, void* user)
{
    if (user)
        static_cast<CTalkSession*>(user)->Received(talkHandle, buffer, size, flag);
}

void CTalkSession::Captured(const uint8_t* data, int32_t size)
{
    const int32_t handle = m_talkHandle.load();
    if (handle == 0 || !m_sdk)
        return;
    // Allocated with the first block sent and reused for later ones.
    if (!m_sendBuffer)
        m_sendBuffer.reset(new uint8_t[talkcodec::kSendBufferSize]);
    const int total = talkcodec::EncodeTalkBlock(m_mode, m_bitsPerSample, data, size, m_sendBuffer.get(),
                                                 talkcodec::kSendBufferSize);
    // A block the adapter refuses is dropped; the talk goes on with the next one.
    if (total > 0)
        m_sdk->Zelk_SendTalkData(handle, m_sendBuffer.get(), total);
}

void CTalkSession::Received(int32_t talkHandle, uint8_t* buffer, int32_t size, uint8_t flag)
{
    const int32_t handle = m_talkHandle.load();
    // Data that carries another talk's handle must not reach this session's port.
    if (handle == 0 || talkHandle != handle || !m_pool)
        return;
    // Uses m_fac rather than m_device, which Stop clears.
    m_pool->InputAudioData(m_playPort, m_fac, buffer, size, flag);
}

/*
 * Drives a device library through its Ndv_ C calls and turns its video, sound, alarms, discovery
 * answers and file searches into the client's callbacks and KX_ records. Free functions pass the
 * library's callbacks on to the object given as user pointer. Live view and playback share
 * m_streams: a started handle first gets its entry and then its frame handlers, and OnVideo and
 * OnAudio drop frames of a handle without an entry. Downloads are kept in m_watches and polled by
 * one worker thread until they end, while file searches run on a second thread.
 */
#include "adapters/uniview/SDKUniviewConnect.h"
#include "adapters/common/DebugOutput.h"

#include "adapters/common/PrivateFrame.h"
#include "adapters/uniview/VideoProbe.h"

#include <algorithm>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

std::mutex g_instanceMutex;
SDKUniviewConnect *g_instance = nullptr;

void OnVideoC(int32_t handle, const NDV_VIDEO_FRAME *frame, void *user)
{
    static_cast<SDKUniviewConnect *>(user)->OnVideo(handle, frame);
}
void OnAudioC(int32_t handle, const NDV_AUDIO_FRAME *frame, void *user)
{
    static_cast<SDKUniviewConnect *>(user)->OnAudio(handle, frame);
}
void OnAlarmC(int32_t login, const NDV_ALARM_INFO *info, void *user)
{
    static_cast<SDKUniviewConnect *>(user)->OnAlarm(login, info);
}
void OnExceptionC(int32_t handle, int32_t kind, void *user)
{
    static_cast<SDKUniviewConnect *>(user)->OnException(handle, kind);
}
void OnDiscoveredC(const NDV_DISCOVERED *device, void *user)
{
    static_cast<SDKUniviewConnect *>(user)->OnDiscovered(device);
}
int32_t RecordSearchProc(void *user)
{
    static_cast<SDKUniviewConnect *>(user)->RunRecordSearch();
    return 0;
}
int32_t ProgressProc(void *user)
{
    static_cast<SDKUniviewConnect *>(user)->RunProgress();
    return 0;
}

int32_t LoginError(int32_t e)
{
    switch (e) {
    case 19: case 104: return ZELK_LOGIN_HOST_NOT_FOUND;
    case 34: case 101: return ZELK_LOGIN_WRONG_PASSWORD;
    case 102: case 107: return ZELK_LOGIN_IN_USE;
    case 103: return ZELK_LOGIN_NO_USER;
    case 105: return ZELK_LOGIN_LOCKED;
    default: return e;
    }
}

void FillPlaybackFile(const KX_Record_File_Info &in, NDV_PLAYBACK_FILE *out)
{
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->name, in.FileName, sizeof in.FileName);
    // The name may fill FileName to its last byte, so the end mark goes one past it; out->name
    // must stay longer than FileName.
    out->name[sizeof in.FileName] = 0;
    out->start = in.StartTime;
    out->end = in.EndTime;
    out->linkMode = 1;
}

}  // namespace

SDKUniviewConnect::SDKUniviewConnect() = default;

SDKUniviewConnect::~SDKUniviewConnect()
{
    // The workers must be gone before the members they use. The search is waited for first, since
    // RunRecordSearch reads m_query. The watch lock is released before the second wait, because
    // RunProgress needs it to see the empty map; its sleep can hold that wait up by 500 ms.
    m_searchThread.wait();
    {
        std::lock_guard<std::recursive_mutex> lock(m_watchMutex);
        m_watches.clear();  // the poller has nothing left and ends
    }
    m_progressThread.wait();
    delete m_query;
}

SDKUniviewConnect *SDKUniviewConnect::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new SDKUniviewConnect;
    return g_instance;
}

void SDKUniviewConnect::Destroy()
{
    SDKUniviewConnect *inst;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        inst = g_instance;
        g_instance = nullptr;
    }
    // Deleted outside the lock, because the destructor waits for worker threads and a client
    // callback on one of them may be calling Instance(). Such a call after this point makes a new
    // object.
    delete inst;
}

bool SDKUniviewConnect::InitSDK(int32_t factory)
{
    bool ok = Ndv_Init();
    bool handler = ok && Ndv_SetExceptionHandler(&OnExceptionC, this);
    m_factory = factory;
    return ok && handler;
}

// ---------------------------------------------------------------- login, alarms

int32_t SDKUniviewConnect::LoginDevice(const char *address, int32_t port, const char *user, const char *password,
                                       KX_LOGIN_DEVICE_INFO *info, int32_t *error, int32_t mode)
{
    // A longer address cannot be the device's: refused rather than cut to another one.
    if (mode != 0 || !address || std::strlen(address) > 259) {
        if (error)
            *error = mode != 0 ? LoginError(Ndv_GetLastError()) : ZELK_LOGIN_HOST_NOT_FOUND;
        return 0;
    }
    NDV_LOGIN_INFO in;
    std::memset(&in, 0, sizeof in);
    NDV_LOGIN_OUT out;
    std::memset(&out, 0, sizeof out);
    std::snprintf(in.address, sizeof in.address, "%s", address);
    in.port = port;
    std::snprintf(in.user, sizeof in.user, "%s", user ? user : "");
    std::snprintf(in.password, sizeof in.password, "%s", password ? password : "");
    int32_t h = Ndv_Login(&in, &out);
    if (h == 0) {
        if (error)
            *error = LoginError(Ndv_GetLastError());
        return 0;
    }
    NDV_DEVICE_INFO dev;
    // Zeroed first: a query that fills nothing in still leaves a valid login, reported with no
    // channels and the default device type.
    std::memset(&dev, 0, sizeof dev);
    Ndv_GetDeviceInfo(h, &dev);
    Ndv_SetAlarmHandler(h, &OnAlarmC, this);
    if (info) {
        info->AlarmChannel = dev.alarmIn;
        info->AlarmOutChannel = dev.alarmOut;
        info->TotalChannel = dev.channels;
        info->DigitChannel = dev.channels;
        info->AudioChannel = 0;
        info->TalkCount = 0;
        switch (dev.deviceType) {
        case 1: case 2: case 3: info->DevType = ZELK_DEV_IPC; break;
        case 101: case 102: info->DevType = ZELK_DEV_NVR; info->AudioChannel = dev.channels; break;
        case 103: info->DevType = ZELK_DEV_HVR; break;
        default: info->DevType = ZELK_DEV_DVR; info->AudioChannel = dev.channels; break;
        }
    }
    return h;
}

int32_t SDKUniviewConnect::Logout(int32_t login)
{
    // No lock of ours across the library's logout: it waits for the login's thread, whose alarm
    // may be taking m_callbackMutex and m_alarmMutex. Once it returns no alarm of the login can
    // come any more, so its flags go for good.
    const bool ok = Ndv_Logout(login);
    {
        std::lock_guard<std::mutex> lock(m_alarmMutex);
        m_alarmStates.erase(login);
    }
    return ok ? 1 : 0;
}

int32_t SDKUniviewConnect::SetMessageCallback(int32_t kind, void *cb, void *user)
{
    // OnAlarm and OnException hold this mutex while they run the client's callback. A replaced
    // callback is therefore no longer running when this returns, and a client must not call this
    // from inside one, as the mutex is not recursive. A kind other than the two is ignored, still
    // with result 1.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (kind == ZELK_MSG_ALARM) {
        m_alarmCb = reinterpret_cast<fMessageCallBack>(cb);
        m_alarmUser = user;
    } else if (kind == ZELK_MSG_DISCONNECT) {
        m_disconnectCb = reinterpret_cast<fDisConnectCallBack>(cb);
        m_disconnectUser = user;
    }
    return 1;
}

void SDKUniviewConnect::OnAlarm(int32_t login, const NDV_ALARM_INFO *info)
{
    if (!info)
        return;
    std::lock_guard<std::mutex> cbLock(m_callbackMutex);
    if (!m_alarmCb)
        return;
    // A login's 192 flags are split into regions by alarm type: motion 0 to 63, video loss 64 to
    // 95, cover 96 to 127.
    int base, span, type;
    switch (info->alarmType) {
    case 1: base = 0; span = 64; type = ZELK_ALARM_MOTION; break;
    case 3: case 18: base = 64; span = 32; type = ZELK_ALARM_VIDEO_LOSS; break;
    case 5: base = 96; span = 32; type = ZELK_ALARM_COVER; break;
    default: return;
    }
    // A channel outside its type's region would write into another type's flags: dropped.
    if (info->channel < 1 || info->channel > span)
        return;
    uint8_t flags[ZELK_ALARM_FLAG_COUNT];
    {
        std::lock_guard<std::mutex> lock(m_alarmMutex);
        auto it = m_alarmStates.find(login);
        if (it == m_alarmStates.end())
            it = m_alarmStates.emplace(login, std::array<uint8_t, 192>{}).first;
        // Channels count from 1: type 3 on channel 5 sets flag 64 + 5 - 1 = 68. This method sets
        // flags and never clears one; they last until the login's array is erased.
        it->second[size_t(base + info->channel - 1)] = 1;
        // Copies from the region's start, so a change of ZELK_ALARM_FLAG_COUNT or of a base must
        // keep base plus count within the 192 bytes.
        std::memcpy(flags, it->second.data() + base, sizeof flags);
    }
    m_alarmCb(login, type, flags, ZELK_ALARM_FLAG_COUNT, m_alarmUser);
}

// Download failures are just noted here, without calling the client: RunProgress picks them up at
// its next poll and reports them. A drop goes to the disconnect callback at once, and other kinds
// are ignored.
void SDKUniviewConnect::OnException(int32_t handle, int32_t kind)
{
    if (kind == NDV_EXCEPTION_DOWNLOAD_FAILED || kind == NDV_EXCEPTION_DOWNLOAD_DISK_FULL) {
        std::lock_guard<std::mutex> lock(m_failureMutex);
        m_writeFailures[handle] = kind;
        return;
    }
    if (kind != NDV_EXCEPTION_DROP)
        return;
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_disconnectCb)
        m_disconnectCb(handle, 0, 0, m_disconnectUser);
}

// ---------------------------------------------------------------- discovery, configuration

bool SDKUniviewConnect::SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs)
{
    {
        std::lock_guard<std::mutex> lock(m_discoveryMutex);
        // Target and count are set before discovery starts, as OnDiscovered fills this array while
        // the search runs. The caller must have room for ZELK_SEARCH_MAX records.
        m_discoveryTarget = devices;
        m_discoveryCount = 0;
    }
    bool started = false;
    if (Ndv_SetDiscoveryHandler(&OnDiscoveredC, this)) {
        char from[32] = "0.0.0.0", to[32] = "0.0.0.0";
        started = Ndv_StartDiscovery(from, to);
        if (started)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, waitMs)));
    }
    // Answers after this point find no target: the caller's buffer is its own again.
    std::lock_guard<std::mutex> lock(m_discoveryMutex);
    if (count)
        *count = m_discoveryCount;
    m_discoveryTarget = nullptr;
    return started;
}

void SDKUniviewConnect::OnDiscovered(const NDV_DISCOVERED *d)
{
    // The lock spans the whole record, so SearchDevice cannot give the buffer back while one is
    // half written.
    std::lock_guard<std::mutex> lock(m_discoveryMutex);
    // Dropped are answers outside a running search, those beyond the array and those whose mac is
    // empty.
    if (!d || !m_discoveryTarget || m_discoveryCount >= ZELK_SEARCH_MAX || d->mac[0] == 0)
        return;
    KX_SEARCH_DEVICE_INFO &r = m_discoveryTarget[m_discoveryCount++];
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.Name, sizeof r.Name, "%.*s", int(strnlen(d->name, sizeof d->name)), d->name);
    std::snprintf(r.IpAddr, sizeof r.IpAddr, "%.*s", int(strnlen(d->address, sizeof d->address)), d->address);
    std::snprintf(r.UserName, sizeof r.UserName, "admin");
    r.Port = d->port;
    // Mac holds two parts: 32 bytes of mac, cut to 31 and an end mark, then the 8 bytes of extra
    // from offset 32.
    std::memcpy(r.Mac, d->mac, 32);
    r.Mac[31] = 0;
    std::memcpy(r.Mac + 32, d->extra, 8);
    r.DevType = (d->deviceType == 101 || d->deviceType == 102) ? 4
              : (d->deviceType >= 1 && d->deviceType <= 3) ? 2 : 1;
    r.Factory = m_factory;
}

bool SDKUniviewConnect::GetDevConfig(int32_t login, int32_t command, void *buffer)
{
    if (command != 41 || !buffer)
        return false;
    uint8_t reply[NDV_CFG_NETWORK_SIZE] = {0};
    // A reply of another size is not this record: its fields would be read from nothing.
    if (Ndv_GetConfig(login, 0, NDV_CFG_NETWORK, reply, sizeof reply) != int32_t(sizeof reply))
        return false;
    auto *rec = static_cast<KX_NET_CONFIGURE *>(buffer);
    // The device's 20-byte texts may fill their field: each ends inside the record's field.
    auto text = [](char *dst, const uint8_t *src) {
        // At most 19 characters are taken and the rest of the 20 is zeroed: a 12-character text is
        // followed by 8 zeros.
        const size_t n = strnlen(reinterpret_cast<const char *>(src), 19);
        std::memcpy(dst, src, n);
        std::memset(dst + n, 0, 20 - n);
    };
    // The reply keeps the gateway at 40, between the address at 8 and the mask at 72, so the
    // offsets do not follow the order of these lines.
    text(rec->IpAddr, reply + 8);
    text(rec->NetMask, reply + 72);
    text(rec->Gateway, reply + 40);
    int32_t dhcp;
    std::memcpy(&dhcp, reply + 4, 4);
    rec->Flags[0] = dhcp != 0 ? 1 : 0;
    rec->ReadDone = 1;
    return true;
}

// ---------------------------------------------------------------- streams

bool SDKUniviewConnect::SetHandlers(int32_t handle)
{
    Ndv_SetVideoFrameHandler(handle, &OnVideoC, 1, this);
    return Ndv_SetAudioFrameHandler(handle, &OnAudioC, 1, this);
}

// Must run before SetHandlers: a frame that arrives for a handle without an entry is dropped, and
// that could be the first key frame. An old entry under a reused handle is replaced.
int32_t SDKUniviewConnect::AddEntry(int32_t handle, const UnvStreamEntry &entry)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    m_streams[handle] = entry;
    return handle;
}

int32_t SDKUniviewConnect::StartRealPlay(int32_t login, int32_t channel, int32_t stream, fRealDataCallBack cb,
                                         void *user, int32_t *error)
{
    NDV_PREVIEW p;
    std::memset(&p, 0, sizeof p);
    // The client counts channels from 0 and the library from 1: channel 0 goes out as 1.
    p.channel = channel + 1;
    p.streamKind = (stream >= 2 && stream <= 5) ? 1 : 0;
    p.linkMode = 1;
    int32_t h = Ndv_StartLive(login, &p, nullptr, nullptr);
    debugout::Line("start realplay: %d\n", h);
    std::fflush(stdout);
    if (h == 0) {
        if (error)
            *error = Ndv_GetLastError();
        return 0;
    }
    UnvStreamEntry e;
    e.dataCb = cb;
    e.user = user;
    AddEntry(h, e);
    if (!SetHandlers(h)) {
        // Without its sound handler the stream would run unseen: stopped, and the start fails.
        Ndv_StopLive(h);
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        m_streams.erase(h);
        return 0;
    }
    return h;
}

bool SDKUniviewConnect::StopRealPlay(int32_t handle)
{
    Ndv_SoundOff(handle);
    // Called without m_streamMutex, because a frame handler may be waiting for that lock while the
    // library stops. After a failed stop the entry stays, so frames still coming are delivered.
    bool ok = Ndv_StopLive(handle);
    debugout::Line("DisconnectChannel: %d\n", handle);
    std::fflush(stdout);
    if (ok) {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        m_streams.erase(handle);
    }
    return ok;
}

int32_t SDKUniviewConnect::AudioEnableSend(int32_t handle, uint8_t enable)
{
    if (handle == 0)
        return 0;
    if (enable) {
        Ndv_SoundOff(handle);
        return Ndv_SoundOn(handle) ? 1 : 0;
    }
    return Ndv_SoundOff(handle) ? 1 : 0;
}

int32_t SDKUniviewConnect::MakeKeyFrame(int32_t login, int32_t channel, int32_t stream)
{
    return Ndv_MakeKeyFrame(login, channel, stream) ? 1 : 0;
}

// Gives the client a private header and then the picture data, in two callbacks. Frame type 0 is
// handled as a key frame, with size and rate in its header, and the time for playback; type 1 gets
// the plain video header. Data type 1 marks the key header, and 3 the other blocks.
void SDKUniviewConnect::OnVideo(int32_t handle, const NDV_VIDEO_FRAME *f)
{
    if (!f || !f->data || f->length < 0 || (f->frameType != 0 && f->frameType != 1))
        return;
    // Held through the callbacks, so a stop on another thread cannot erase the entry in use.
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return;
    UnvStreamEntry &e = it->second;
    // Timestamps are taken as 90000 a second: a step of 3600 gives 25 frames. A step above 90000
    // gives 0 and keeps the old rate, and the cap of 255 fits the header's one byte. A negative
    // prevStamp means no earlier frame, and a stamp that goes back is not measured.
    if (f->timestamp > e.prevStamp && e.prevStamp >= 0) {
        int64_t rate = 90000 / (f->timestamp - e.prevStamp);
        if (rate > 0)
            e.frameRate = int(std::min<int64_t>(rate, 255));
    }
    e.prevStamp = f->timestamp;
    e.lastFrame = int64_t(time(nullptr));
    uint8_t *payload = const_cast<uint8_t *>(f->data);
    if (f->frameType == 1) {
        uint8_t h[privframe::kVideoHeaderSize];
        privframe::WriteVideoFrameHeader(h, uint32_t(f->length));
        if (e.dataCb) {
            e.dataCb(handle, 3, h, sizeof h, e.user);
            e.dataCb(handle, 3, payload, f->length, e.user);
        }
        return;
    }
    int w = 0, hgt = 0, rate = 0;
    // A failed probe keeps the size found in an earlier key frame. A rate found in the stream
    // replaces the one measured from timestamps.
    if (ProbeVideoStream(reinterpret_cast<const char *>(f->data), f->length, &w, &hgt, &rate) == 0) {
        e.width = w;
        e.height = hgt;
        if (rate > 0)
            e.frameRate = std::min(rate, 255);
    }
    privframe::KeyFrameInfo k;
    switch (f->codec) {
    case 0: k.codec = 5; break;
    case 1: k.codec = 2; break;
    case 2: k.codec = 4; break;
    default: k.codec = 0; break;
    }
    k.frameRate = uint8_t(e.frameRate);
    k.width = e.width;
    k.height = e.height;
    // A picture larger than the header can say goes with its size unknown (the decoder reads it
    // from the stream), never with a wrapped one.
    if (!privframe::KeyFrameSizeFits(k.width, k.height))
        k.width = k.height = 0;
    if (e.byTime) {
        int64_t t = 0;
        Ndv_PlaybackControl(handle, NDV_CTRL_GET_TIME, &t);
        // Until the library knows a time, the requested start stands in, but once only: exchange
        // leaves 0 behind for the next key frame without a time.
        if (t == 0)
            t = m_lastPlaybackStart.exchange(0);
        k.packedTime = privframe::PackLocalTime(time_t(t));
    } else if (e.recorded) {
        // A file's pictures say where in the recording they are, or its player cannot tell how
        // far it has come (nor a seek where it went).
        int64_t t = 0;
        Ndv_PlaybackControl(handle, NDV_CTRL_GET_TIME, &t);
        // A file falls back on the start kept in its own entry, as often as needed.
        k.packedTime = privframe::PackLocalTime(time_t(t != 0 ? t : e.start));
    }

    uint8_t h[privframe::kKeyHeaderSize];
    privframe::WriteKeyFrameHeader(h, k, uint32_t(f->length));
    debugout::Line("-----InputData rate %d  width %d  height %d------\n", e.frameRate, e.width, e.height);
    if (e.dataCb) {
        e.dataCb(handle, 1, h, sizeof h, e.user);
        e.dataCb(handle, 3, payload, f->length, e.user);
    }
}

void SDKUniviewConnect::OnAudio(int32_t handle, const NDV_AUDIO_FRAME *f)
{
    if (!f || !f->data || f->length < 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return;
    UnvStreamEntry &e = it->second;
    e.lastFrame = int64_t(time(nullptr));
    uint8_t enc;
    switch (f->codec) {
    case 0: enc = 22; break;
    case 2: enc = 16; break;
    case 3: enc = 14; break;
    case 4: enc = 12; break;
    default: enc = 0; break;
    }
    uint8_t bits;
    switch (f->sampleFormat) {
    case 0: case 4: bits = 2; break;
    case 1: bits = 4; break;
    case 2: case 5: bits = 8; break;
    case 3: bits = 3; break;
    case 6: bits = 9; break;
    default: bits = 0; break;
    }
    uint8_t h[privframe::kAudioHeaderSize];
    // The length argument has 16 bits: without the cap, 65536 bytes would be announced as 0.
    privframe::WriteAudioFrameHeader(h, enc, bits, uint16_t(std::min(f->length, 0xFFFF)));
    if (e.dataCb) {
        e.dataCb(handle, 10, h, sizeof h, e.user);
        e.dataCb(handle, 10, const_cast<uint8_t *>(f->data), f->length, e.user);
    }
}

// ---------------------------------------------------------------- playback

int32_t SDKUniviewConnect::PlaybackByRecordFile(int32_t login, KX_Record_File_Info *file, fPlayPosCallBack posCb,
                                                fRealDataCallBack dataCb, void *user)
{
    if (!file)
        return 0;
    NDV_PLAYBACK_FILE block;
    FillPlaybackFile(*file, &block);
    m_lastPlaybackStart = file->StartTime;
    int32_t h = Ndv_PlayFile(login, &block);
    if (h == 0) {
        Ndv_GetLastError();
        return 0;
    }
    UnvStreamEntry e;
    e.dataCb = dataCb;
    e.posCb = posCb;
    e.user = user;
    // Base for SeekPlayBack's relative positions, and the time OnVideo gives the key frames while
    // the library has none.
    e.start = file->StartTime;
    e.recorded = true;
    AddEntry(h, e);
    if (!SetHandlers(h)) {
        Ndv_StopPlayback(h);
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        m_streams.erase(h);
        return 0;
    }
    return h;
}

int32_t SDKUniviewConnect::PlaybackByTime(int32_t login, int32_t channel, int32_t start, int32_t end,
                                          fPlayPosCallBack posCb, fRealDataCallBack dataCb, void *user)
{
    NDV_PLAYBACK_TIME c;
    std::memset(&c, 0, sizeof c);
    c.channel = channel + 1;
    c.start = start;
    c.end = end;
    c.linkMode = 1;
    c.value28 = 9;
    // Set before the start, since the first key frame can arrive before the library has a play
    // time and OnVideo then uses this value.
    m_lastPlaybackStart = start;
    int32_t h = Ndv_PlayTime(login, &c);
    if (h == 0)
        return 0;
    UnvStreamEntry e;
    e.dataCb = dataCb;
    e.posCb = posCb;
    e.user = user;
    e.byTime = true;
    e.start = start;
    AddEntry(h, e);
    if (!SetHandlers(h)) {
        Ndv_StopPlayback(h);
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        m_streams.erase(h);
        return 0;
    }
    return h;
}

bool SDKUniviewConnect::PausePlayback(int32_t handle, uint8_t pause)
{
    return Ndv_PlaybackControl(handle, pause ? NDV_CTRL_PAUSE : NDV_CTRL_RESUME, nullptr);
}

bool SDKUniviewConnect::PlaybackControl(int32_t handle, int32_t code, int32_t value)
{
    // Speeds are steps around 9: a value of 2 gives 11 for code 1 and 7 for another code.
    int32_t speed = code == 1 ? 9 + value : 9 - value;
    return Ndv_PlaybackControl(handle, NDV_CTRL_SPEED, &speed);
}

bool SDKUniviewConnect::SeekPlayBack(int32_t handle, int32_t posA, int32_t posB)
{
    // (time, -1): that time; (-1, seconds): that far into the playback; anything else is no seek.
    int64_t t;
    // With a start of 1000, (-1, 30) seeks to 1030; (-1, -1) is refused. A relative seek needs the
    // stream's entry, an absolute one does not.
    if (posA != -1 && posB == -1) {
        t = posA;
    } else if (posA == -1 && posB != -1) {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        auto it = m_streams.find(handle);
        if (it == m_streams.end())
            return false;
        t = it->second.start + posB;
    } else {
        return false;
    }
    return Ndv_PlaybackControl(handle, NDV_CTRL_SET_TIME, &t);
}

bool SDKUniviewConnect::StopPlayback(int32_t handle)
{
    if (handle == 0)
        return false;
    Ndv_SoundOff(handle);
    bool ok = Ndv_StopPlayback(handle);
    // The entry goes even when the library's stop fails, unlike in StopRealPlay, so later frames
    // of the handle are dropped.
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    m_streams.erase(handle);
    return ok;
}

// ---------------------------------------------------------------- downloads

int32_t SDKUniviewConnect::DownLoadByRecordFile(int32_t login, KX_Record_File_Info *file, const char *path,
                                                fPlayPosCallBack posCb, void *user)
{
    if (!file || !path)
        return 0;
    NDV_PLAYBACK_FILE block;
    FillPlaybackFile(*file, &block);
    int32_t h = Ndv_Download(login, &block, path, 0);
    if (h == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_watchMutex);
    UnvDownloadWatch w;
    w.start = file->StartTime;
    w.end = file->EndTime;
    w.cb = posCb;
    w.user = user;
    w.path = path;
    m_watches[h] = w;
    if (!m_progressThread.isRunning()) {
        // The poller ends when no watch is left; a finished run is joined before the thread is set
        // up again.
        m_progressThread.wait();
        m_progressThread.SetThreadFunc(&ProgressProc, this);
        m_progressThread.start(QThread::InheritPriority);
    }
    return h;
}

// Size in bytes, and 0 for an empty path, a missing file or something that is not a regular file.
// RunProgress takes 0 as nothing written.
int64_t SDKUniviewConnect::FileSize(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return int64_t(st.st_size);
}

// Reads the whole file and works out up to which time it holds video, in the same seconds as the
// watch's start and end. -1 means that it could not be opened or holds no key frame with a valid
// time.
double SDKUniviewConnect::RecordedUntil(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    privframe::Parser parser;
    privframe::Frame frame;
    std::vector<uint8_t> block(256 * 1024);
    double until = -1;
    double firstKey = -1, lastKey = -1;
    int64_t sinceFirst = 0, sinceLast = 0;
    int fps = 25;
    size_t n = 0;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) {
        parser.Feed(block.data(), n);
        while (parser.Next(frame)) {
            if (frame.kind == privframe::KIND_KEY) {
                const time_t t = privframe::UnpackLocalTime(frame.packedTime);
                if (t >= 0) {
                    if (frame.frameRate > 0)
                        fps = frame.frameRate;
                    if (firstKey < 0)
                        firstKey = double(t);
                    lastKey = double(t);
                    sinceLast = 0;
                }
            }
            // Sound and other blocks are passed over, as are frames before the first timed key
            // frame, which have no time to count from.
            if ((frame.kind != privframe::KIND_KEY && frame.kind != privframe::KIND_VIDEO) || firstKey < 0)
                continue;
            // Each video frame stands for 1/fps of recording: counted from the first key frame
            // (frames go on evenly) and from the last (the device may have skipped some).
            ++sinceFirst;
            ++sinceLast;
            // With a first key frame at 1000 and 25 fps, 50 frames reach 1002. If frame 51 is a
            // key frame at 1010, the count from it gives 1010.04 against 1002.04, and the larger
            // wins. until never goes back.
            until = std::max({until, firstKey + double(sinceFirst) / fps, lastKey + double(sinceLast) / fps});
        }
    }
    std::fclose(file);
    return until;
}

// Body of the poll thread: one pass over the watched downloads, then a pause of 500 ms, until no
// watch is left. Client callbacks run here with m_watchMutex held, so a slow one holds up
// StopDownLoad and new downloads.
void SDKUniviewConnect::RunProgress()
{
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_watchMutex);
            if (m_watches.empty())
                return;
            // The handles are copied because the loop and the client's callbacks change m_watches,
            // which would upset an iteration over the map itself.
            std::vector<int32_t> handles;
            for (auto &w : m_watches)
                handles.push_back(w.first);
            for (int32_t h : handles) {
                // A report may stop a download (the lock is recursive): look each one up afresh.
                auto it = m_watches.find(h);
                if (it == m_watches.end())
                    continue;
                UnvDownloadWatch &w = it->second;
                int64_t t = 0;
                Ndv_PlaybackControl(h, NDV_CTRL_GET_TIME, &t);
                // An unchanged play time is counted: more than 5 repeats in a row, about 3 seconds
                // of polls, end the download below as stalled.
                if (t == w.lastTime) {
                    ++w.repeats;
                } else {
                    w.lastTime = t;
                    w.repeats = 0;
                }
                int32_t failure = 0;
                {
                    // Taken out when read, so a failure is reported once. OnException needs just
                    // this mutex to note one, and so does not wait for a client callback run under
                    // m_watchMutex.
                    std::lock_guard<std::mutex> failLock(m_failureMutex);
                    auto f = m_writeFailures.find(h);
                    if (f != m_writeFailures.end()) {
                        failure = f->second;
                        m_writeFailures.erase(f);
                    }
                }
                // The file must grow while the play time goes on: one that stopped growing for
                // kGrowSeconds of recording was not written, whatever the play time says.
                const int64_t size = FileSize(w.path);
                // sizeTime is the play time at which the size last changed. It is set again while
                // it is 0 or less, so the growth check does not start before the library has a
                // play time.
                if (size != w.lastSize || w.sizeTime <= 0) {
                    w.lastSize = size;
                    w.sizeTime = t;
                }
                const bool stoppedGrowing = t - w.sizeTime >= kGrowSeconds;
                // Every byte the library handed to the file must be in it, wherever a cut fell:
                // a library may write on silently past a failed write. A library that cannot
                // say (-1) leaves the growth check alone to judge.
                int64_t delivered = -1;
                if (!Ndv_PlaybackControl(h, NDV_CTRL_GET_DOWNLOADED, &delivered))
                    delivered = -1;
                // With 5000 bytes delivered and 4096 in the file this is true; a delivered of -1
                // never counts as short.
                const bool shortfall = delivered >= 0 && size < delivered;
                const int32_t total = int32_t(w.end - w.start);
                const bool reached = t >= w.end;
                // A library that cannot count leaves the recording to compare with at the end: the
                // time the file holds frames for against the span asked (the search gives no
                // size). A file of unknown frames is left to the growth check.
                bool cut = false;
                double until = -1;
                // RecordedUntil reads the file from start to end, so it runs just for a download
                // at its end that no cheaper check has already failed.
                if (reached && delivered < 0 && failure == 0 && size > 0 && !stoppedGrowing) {
                    until = RecordedUntil(w.path);
                    cut = until >= 0 && until < double(w.end) - kShortSeconds;
                }
                // At the end a short file gets a few polls for the library's last write to land,
                // unreported: its end position would read as a whole download.
                if (reached && (shortfall || cut) && w.shortPolls++ < kSettlePolls && failure == 0 && h != 0)
                    continue;
                // A cut seen here has outlasted the settle polls, since before that the loop has
                // gone on to the next download.
                if (cut)
                    std::fprintf(stderr, "UniviewAdapter: download %d ended short: its file holds %.1f s of the %d s "
                                         "recording\n", int(h), until - double(w.start), int(w.end - w.start));
                const bool whole = reached && failure == 0 && size > 0 && !stoppedGrowing && !shortfall && !cut;
                const bool ended = h == 0 || reached || failure != 0 || stoppedGrowing || w.repeats > 5;
                // Copied out because the erase below destroys w; no line after it may use w or it.
                fPlayPosCallBack cb = w.cb;
                void *user = w.user;
                // For a recording from 1000 to 1600, total is 600 and a play time of 1150 gives
                // 150.
                const int32_t pos = int32_t(t - w.start);
                if (!cb || ended)
                    m_watches.erase(it);  // each download ends once
                // With no callback there is nobody to report to, so the watch has just been
                // dropped; the library's download itself goes on.
                if (!cb)
                    continue;
                // A download that reached its end says so before it ends; a stalled one, or
                // one whose file was not written, ends where it stopped, short of its size.
                if (failure == NDV_EXCEPTION_DOWNLOAD_DISK_FULL)
                    cb(h, total, ZELK_POS_DISK_FULL, user);
                if (whole)
                    cb(h, total, total, user);
                // The last call for a download carries ZELK_POS_FINISHED, also after a disk-full
                // report or the full position. The library's download is not stopped here;
                // StopDownLoad does that.
                cb(h, total, ended ? ZELK_POS_FINISHED : pos, user);
            }
        }
        // Slept outside the lock, so that downloads can be added and stopped between passes.
        CMyThread::Sleep(500);
    }
}

bool SDKUniviewConnect::StopDownLoad(int32_t handle)
{
    if (handle == 0)
        return false;
    {
        // Taken as the poller takes it to report: once this returns, no report of it can run.
        std::lock_guard<std::recursive_mutex> lock(m_watchMutex);
        m_watches.erase(handle);
    }
    bool ok = Ndv_StopDownload(handle);
    {
        // Cleared after the library's stop, during which a failure could still be noted; one left
        // behind would be charged to a later download with the same handle.
        std::lock_guard<std::mutex> lock(m_failureMutex);
        m_writeFailures.erase(handle);
    }
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    m_streams.erase(handle);
    return ok;
}

// ---------------------------------------------------------------- record search

int32_t SDKUniviewConnect::QueryRecordFile(KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user)
{
    if (!query || m_searchThread.isRunning())
        return -1;
    // isRunning was false, so this joins a finished run; m_query may be deleted after it because
    // RunRecordSearch is done with it.
    m_searchThread.wait();
    delete m_query;
    // Copied, as the search goes on after the caller's query may be gone. Query and callback are
    // set before the start, because the worker reads them without a lock.
    m_query = new KX_Record_Query_Info(*query);
    m_queryCb = cb;
    m_queryUser = user;
    m_searchThread.SetThreadFunc(&RecordSearchProc, this);
    m_searchThread.start(QThread::InheritPriority);
    return 0;
}

// With a callback set, calls the client once, on the search thread: a null array and -1 for a
// failure, or the array and its count, which is 0 when nothing matched. The array lives until the
// callback returns.
void SDKUniviewConnect::RunRecordSearch()
{
    if (!m_queryCb || !m_query)
        return;
    const KX_Record_Query_Info q = *m_query;
    const int32_t n = std::clamp(q.MaxCount, 0, 10000);
    if (q.LoginHandle == 0 || n <= 0) {
        m_queryCb(nullptr, -1, m_queryUser);
        return;
    }
    std::vector<KX_Record_File_Info> results(static_cast<size_t>(n));
    std::memset(results.data(), 0, results.size() * sizeof(KX_Record_File_Info));
    NDV_FIND_COND c;
    std::memset(&c, 0, sizeof c);
    c.channel = q.Channel + 1;
    c.fileType = 0;
    c.start = q.StartTime;
    c.end = q.EndTime;
    int32_t find = Ndv_FindFiles(q.LoginHandle, &c);
    if (find == 0) {
        m_queryCb(nullptr, -1, m_queryUser);
        return;
    }
    int32_t held = 0;
    NDV_FOUND_FILE f;
    for (;;) {
        std::memset(&f, 0, sizeof f);
        if (!Ndv_NextFile(find, &f))
            break;
        // Once n files are held the rest are read and dropped, so the list is followed to its end
        // before the close.
        if (held >= n)
            continue;
        KX_Record_File_Info &r = results[size_t(held++)];
        r.DeviceId = q.DeviceId;
        r.RecordType = f.fileType == 0 ? 3 : 2;
        r.Channel = uint8_t(q.Channel);
        r.StartTime = int32_t(f.start);
        r.EndTime = int32_t(f.end);
        std::memcpy(r.FileName, f.name, sizeof r.FileName);
        r.FileName[sizeof r.FileName - 1] = 0;
        // Holds the length in seconds, not bytes: 1000 to 1600 gives 600.
        r.FileSize = int32_t(f.end - f.start);
    }
    // If the close fails, the files already collected are discarded and the client is told of a
    // failure.
    if (Ndv_CloseFind(find) == 1)
        m_queryCb(results.data(), held, m_queryUser);
    else
        m_queryCb(nullptr, -1, m_queryUser);
}

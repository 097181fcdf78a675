// NorvSDK live video and alarm events, record search, PTZ, LAN search and the
// configuration that the login and live paths need.
#include "NorvSdk.h"
#include "adapters/common/DebugOutput.h"

#include "platform/quarvel/Quarvel.h"

#include <arpa/inet.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>
#include "adapters/common/FieldTime.h"

// ---------------------------------------------------------------- live video

int32_t CNorvSdk::StartRealPlay(int32_t loginHandle, int32_t channel, int32_t stream, int32_t netMode,
                                fRealDataCallBack cb, void *user, int32_t *error)
{
    debugout::Line("ConnectChanel\n");
    QUARVEL_REALPLAY_REQ req{channel, ZelkIsSubStream(stream) ? 1 : 0, netMode, 0};
    int wait = FindP2PByLogin(loginHandle, nullptr) ? 10000 : 0;
    int32_t play = Quarvel_RealPlay(loginHandle, &req, wait);
    if (play == 0) {
        if (error) *error = Quarvel_GetLastError();
        return 0;
    }
    // The entry goes in first, so that the first block already finds it.
    {
        std::lock_guard<std::mutex> lock(m_liveMutex);
        m_live[play] = LiveEntry{cb, user};
    }
    if (!Quarvel_SetRealDataCallBack(play, &CNorvSdk::DataRelay, this)) {
        // A stream that can deliver nothing is no stream: end it and report the failure.
        Quarvel_StopRealPlay(play);
        std::lock_guard<std::mutex> lock(m_liveMutex);
        m_live.erase(play);
        if (error) *error = ZELK_ERR_DATA_HANDLER;
        return 0;
    }
    NorvDebug("------------NET_SDK_RealPlay %d\n", play);
    return play;
}

// Quarvel's callback for live blocks, shared by the streams this object starts. It copies the
// stream's entry under m_liveMutex, releases the lock and then passes the block on. The result is
// 1 even when a block is dropped.
int CNorvSdk::DataRelay(int32_t playHandle, const QUARVEL_DATA_BLOCK *block, void *user)
{
    auto *self = static_cast<CNorvSdk *>(user);
    if (!block) return 1;
    // Delivery needs both a callback and a user pointer, so a handle without an entry leaves these
    // null and its block is dropped.
    LiveEntry e{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> lock(self->m_liveMutex);
        auto it = self->m_live.find(playHandle);
        if (it != self->m_live.end()) e = it->second;
    }
    // Called outside the lock: Quarvel's clear waits for a block in delivery, so the
    // callback never runs after a stop has returned.
    if (e.cb && e.user) e.cb(playHandle, block->dataType, block->buffer, block->size, e.user);
    return 1;
}

bool CNorvSdk::StopRealPlay(int32_t playHandle)
{
    // m_liveMutex must not be held here: the clear waits for a block in delivery, and DataRelay
    // needs that mutex to deliver it, so the two would block each other. If the clear or the stop
    // fails, the entry stays in m_live.
    if (!Quarvel_ClearRealDataCallBack(playHandle, &CNorvSdk::DataRelay, this))
        return false;
    if (!Quarvel_StopRealPlay(playHandle)) return false;
    std::lock_guard<std::mutex> lock(m_liveMutex);
    m_live.erase(playHandle);
    return true;
}

// ---------------------------------------------------------------- talk

int32_t CNorvSdk::StartTalk(int32_t loginHandle, fTalkDataCallBack cb, void *user, int32_t talkMode)
{
    // Quarvel hands its talk audio as text bytes; the client's callback takes them as
    // bytes, so a relay of Quarvel's own type passes them on.
    auto entry = std::make_unique<TalkEntry>(TalkEntry{cb, user, loginHandle});
    // Quarvel gets the entry's address before the map owns it. Moving the unique_ptr later leaves
    // the TalkEntry where it is, so the address stays valid; when the start fails, the entry is
    // freed on return. With a null cb no relay is set.
    int32_t talk = Quarvel_StartTalk(loginHandle, cb ? &CNorvSdk::TalkRelay : nullptr, entry.get(), talkMode);
    if (talk == 0) return 0;
    std::lock_guard<std::mutex> lock(m_talkMutex);
    m_talks[talk] = std::move(entry);
    return talk;
}

int32_t CNorvSdk::StopTalk(int32_t talkHandle)
{
    int32_t r = Quarvel_StopTalk(talkHandle);
    // Quarvel's stop has waited for its talk worker: the entry is no longer read.
    if (r) {
        // After a failed stop the entry is kept, as the talk may go on and TalkRelay would still
        // read it.
        std::lock_guard<std::mutex> lock(m_talkMutex);
        m_talks.erase(talkHandle);
    }
    return r;
}

// The user value here is the talk's own TalkEntry, not the CNorvSdk object, so the relay needs
// neither a lookup in m_talks nor a lock. The entry must therefore outlive the talk, which
// StopTalk sees to.
void CNorvSdk::TalkRelay(int32_t talkHandle, char *buffer, int32_t size, uint8_t audioFlag, void *user)
{
    const auto *entry = static_cast<const TalkEntry *>(user);
    if (entry && entry->cb) entry->cb(talkHandle, reinterpret_cast<uint8_t *>(buffer), size, audioFlag, entry->user);
}

// ---------------------------------------------------------------- alarm events

void CNorvSdk::EventRelay(int32_t loginHandle, const QUARVEL_EVENT *ev, void *user)
{
    auto *self = static_cast<CNorvSdk *>(user);
    fMessageCallBack cb;
    void *cbUser;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        cb = self->m_alarmCb;
        cbUser = self->m_alarmUser;
    }
    if (!cb || !ev) return;
    // Status 0 sets the channel's flag to 1, and another status clears it to 0.
    const uint8_t flag = ev->status == 0 ? 1 : 0;
    uint8_t reported[32] = {};
    int alarmType;
    int mapped = AlarmTypeOf(ev->type);
    // Every type of the table has its row; anything else would write beyond them.
    if (mapped >= kAlarmRowCount) return;
    if (mapped >= 0) {
        // The rows hold 32 channels: an event of another channel changes and reports nothing.
        if (ev->channel < 0 || ev->channel >= 32) return;
        alarmType = mapped;
        // Read, change and write back the login's rows as one step.
        std::lock_guard<std::mutex> lock(self->m_alarmMutex);
        AlarmRows &rows = self->m_alarmRows[loginHandle];
        rows.flags[alarmType][ev->channel] = flag;
        // The client gets the whole row of this alarm type, not just the changed channel: with
        // channels 2 and 5 set, clearing 5 reports channel 2 alone as 1. The copy lets the
        // callback run after m_alarmMutex is released.
        std::memcpy(reported, rows.flags[alarmType], sizeof reported);
    } else if (ev->type == 45 || ev->type == 46 || ev->type == 47) {
        NorvDebug(ev->type == 45   ? "---NET_SDK_EVENT_PSI_ENTER----\n"
                  : ev->type == 46 ? "---NET_SDK_EVENT_PSI_LEAVE----\n"
                                   : "---NET_SDK_EVENT_PSI_RETENTION----\n");
        alarmType = 0;
    } else {
        return;
    }
    cb(loginHandle, alarmType, reported, 32, cbUser);
}

// ---------------------------------------------------------------- record search

namespace {

QUARVEL_TIME ShortTime(int64_t t)
{
    return ToFieldTime<QUARVEL_TIME>(t);
}

int64_t FromLongTime(const QUARVEL_TIME_EX &t)
{
    return FromFieldTime(t);
}

int SecondOfDay(const QUARVEL_TIME_EX &t)
{
    return t.hour * 3600 + t.minute * 60 + t.second;
}

// Most files one search hands back.
constexpr int32_t kMaxRecordResults = 10000;

// A number that sorts like the date: year 2001, month 3, day 5 gives 20010305. It serves for
// comparing days, not for counting the days between them.
int64_t DayOf(const QUARVEL_TIME_EX &t)
{
    return int64_t(t.year) * 10000 + t.month * 100 + t.day;
}

} // namespace

int32_t CNorvSdk::QueryRecordFile(const KX_Record_Query_Info *query, fRecordQueryCallBack cb, void *user)
{
    if (!query) return -1;
    KX_Record_Query_Info copy;
    std::memcpy(&copy, query, sizeof copy);
    std::lock_guard<std::mutex> lock(m_searchMutex);
    // Refused only while a search is under way; a worker that has delivered its result
    // is only returning, and the next search waits for that instead of failing.
    if (m_searchBusy || QThread::currentThread() == &m_searchThread) return -1;
    m_searchThread.wait();
    // Set before the thread starts and cleared by RunSearch on both of its ways out; a new exit
    // there that left it set would make later searches fail.
    m_searchBusy = true;
    m_searchQuery = copy;
    {
        std::lock_guard<std::mutex> cbLock(m_mutex);
        m_searchCb = cb;
        m_searchUser = user;
    }
    m_searchThread.SetThreadFunc(&CNorvSdk::SearchWorker, this);
    m_searchThread.start(QThread::InheritPriority);
    return 0;
}

int32_t CNorvSdk::SearchWorker(void *self)
{
    if (self) {
        auto *sdk = static_cast<CNorvSdk *>(self);
        sdk->RunSearch();
    }
    return 0;
}

// Fetches the file list in pages of up to 64 entries, moving the start of the request on after a
// full page, and hands the collected files to the client in one callback.
void CNorvSdk::RunSearch()
{
    fRecordQueryCallBack cb;
    void *user;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cb = m_searchCb;
        user = m_searchUser;
    }
    if (!cb) {
        m_searchBusy = false;
        return;
    }
    const KX_Record_Query_Info q = m_searchQuery;
    // The caller's count sizes the result array: bounded like a page of any other list.
    const int32_t maxCount = std::clamp<int32_t>(q.MaxCount, 0, kMaxRecordResults);
    std::vector<QUARVEL_FILE_ENTRY> entries(64);
    std::vector<KX_Record_File_Info> results(size_t(maxCount) + 1);
    std::memset(results.data(), 0, results.size() * sizeof(KX_Record_File_Info));

    QUARVEL_FIND_COND cond;
    std::memset(&cond, 0, sizeof cond);
    cond.channel = q.Channel;
    cond.recordType = q.RecordType;
    cond.extra = q.ExtraValue;
    int64_t start = q.StartTime;
    cond.start = ShortTime(start);
    cond.end = ShortTime(q.EndTime);

    // -1 means that no request has succeeded yet; the first good answer makes it 0. The client can
    // thus tell a failed search, -1, from one that found nothing, 0. If a later page fails, the
    // files collected so far are still delivered.
    int32_t index = -1;
    int64_t runningEnd = 0;
    while (index < maxCount) {
        std::memset(entries.data(), 0, entries.size() * sizeof(QUARVEL_FILE_ENTRY));
        int count = 0;
        int r = Quarvel_FindFile(q.LoginHandle, &cond, entries.data(), 11776, &count, 5000);
        if (r <= 0) break;
        if (index == -1) index = 0;
        // count indexes the 64 entries below, so it is held to 0..64 whatever the library reports.
        if (count < 0) count = 0;
        if (count > 64) count = 64;
        for (int i = 0; i < count && index < maxCount; ++i) {
            const QUARVEL_FILE_ENTRY &e = entries[size_t(i)];
            int64_t s = FromLongTime(e.start);
            int64_t end = FromLongTime(e.end);
            // Taken before the filters, so that skipped files move the next request on as well.
            runningEnd = end;
            int64_t storedEnd;
            // The times of day tell a file within one day from one that crosses midnight. From
            // 09:00 to 10:00 the first branch keeps the file's own end, and drops the file if it
            // ended by the query's start. From 23:50 to 00:10, 600 is less than 85800: the file
            // needs a later end date, or it is dropped, and the query's end is stored as its end.
            if (SecondOfDay(e.end) >= SecondOfDay(e.start)) {
                if (end <= q.StartTime) continue;
                storedEnd = end;
            } else {
                if (DayOf(e.end) <= DayOf(e.start)) continue;
                storedEnd = q.EndTime;
            }
            KX_Record_File_Info &f = results[size_t(index)];
            f.DeviceId = q.DeviceId;
            f.PictureFlag = q.RecordType >= 20 ? 1 : 0;
            f.RecordType = uint8_t(q.RecordType & 0xFF);
            f.Channel = uint8_t(e.channel & 0xFF);
            f.StartTime = int32_t(s);
            f.EndTime = int32_t(storedEnd);
            std::memcpy(f.FileName, e.name, sizeof e.name);
            f.FileSize = int32_t(e.fileSize);
            ++index;
        }
        if (count < 64) break;
        if (runningEnd > q.EndTime) break;
        // The next request starts a second after the last file; a device that answers
        // the same page again must not keep the search going for ever.
        if (runningEnd + 1 <= start) break;
        start = runningEnd + 1;
        cond.start = ShortTime(start);
    }
    // Cleared before the callback: another thread that asks for a new search now waits for this
    // worker to finish instead of being refused.
    m_searchBusy = false;
    // The array belongs to this function, so the client must copy what it needs before its
    // callback returns.
    cb(results.data(), index, user);
}

// ---------------------------------------------------------------- PTZ

namespace {

// Turns the client's PTZ code into Quarvel's command, -1 for a code without one. Code 14 is the
// one where stop picks another command: 28 to start, 29 to stop.
int PtzCommandOf(int32_t code, bool stop)
{
    switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 9;
    case 5: return 8;
    case 6: return 11;
    case 7: return 10;
    case 8: return 12;
    case 9: return 13;
    case 11: return 19;
    case 12: return 17;
    case 13: return 18;
    case 14: return stop ? 29 : 28;
    case 32: return 4;
    case 33: return 6;
    case 34: return 5;
    case 35: return 7;
    case 37: return 26;
    case 38: return 27;
    case 39: return 30;
    case 40: return 20;
    case 41: return 21;
    case 42: return 22;
    case 43: return 23;
    case 44: return 24;
    case 45: return 25;
    case 67: return 35;
    case 68: return 32;
    default: return -1;
    }
}

} // namespace

bool CNorvSdk::SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, const KX_PTZ_PARAM *param)
{
    KX_PTZ_PARAM p{};
    if (param) p = *param;
    const bool stop = p.Stop != 0;
    int cmd = PtzCommandOf(code, stop);
    if (cmd < 0) return false;
    int v1, v2, v3;
    if (cmd >= 0 && cmd <= 3) {
        // Halving maps Value2 onto a smaller scale that begins at 1: 0 gives 1, 7 gives 4.
        // Commands 0 to 3 take it first and Value1 unchanged second.
        v1 = p.Value2 / 2 + 1;
        v2 = p.Value1;
        v3 = p.Value3;
    } else if (cmd >= 4 && cmd <= 7) {
        v1 = p.Value2 / 2 + 1;
        v2 = p.Value2 / 2 + 1;
        v3 = p.Value3;
    } else if (cmd == 26 || cmd == 27 || cmd == 28 || cmd == 29 || cmd == 30) {
        // These five keep the client's order of values; the remaining commands below get Value1
        // and Value2 swapped.
        v1 = p.Value1;
        v2 = p.Value2;
        v3 = p.Value3;
    } else {
        v1 = p.Value2;
        v2 = p.Value1;
        v3 = p.Value3;
    }
    return Quarvel_PTZControl(loginHandle, channel, cmd, v1, v2, v3, stop ? 1 : 0) != 0;
}

// ---------------------------------------------------------------- LAN search

bool CNorvSdk::SearchDevice(KX_SEARCH_DEVICE_INFO *devices, int32_t *count, int32_t waitMs)
{
    NorvDebug("-----NorvSearchDevice------------begin\n");
    if (!devices || !count) return false;
    char local[33];
    // The first record is input as well as output: 32 bytes of its NetCommon go to the library as
    // text. They are read before the loop overwrites the record, and the 33rd byte ends the text.
    std::memcpy(local, &devices[0].NetCommon, 32);
    local[32] = 0;
    std::vector<QUARVEL_LAN_ENTRY> buffer(100);
    int bytes = 0;
    bool result = false;
    int ok = Quarvel_SearchDevice(buffer.data(), 31200, &bytes, waitMs, local, 34569);
    if (ok && bytes > 0) {
        // The library reports bytes, not entries. The caller's array must have room for
        // ZELK_SEARCH_MAX records; if nothing is found, neither it nor count is changed.
        int n = bytes / int(sizeof(QUARVEL_LAN_ENTRY));
        if (n > ZELK_SEARCH_MAX) n = ZELK_SEARCH_MAX;
        *count = n;
        for (int i = 0; i < n; ++i) {
            const QUARVEL_LAN_ENTRY &e = buffer[size_t(i)];
            KX_SEARCH_DEVICE_INFO &d = devices[i];
            switch (e.deviceType) {
            case 0: d.DevType = ZELK_DEV_DVR; break;
            case 1: d.DevType = ZELK_DEV_NVR; break;
            case 2: d.DevType = ZELK_DEV_IPC; break;
            case 3: d.DevType = ZELK_DEV_HVR; break;
            case 4: d.DevType = ZELK_DEV_OTHER7; break;
            case 5: d.DevType = ZELK_DEV_OTHER8; break;
            case 7: d.DevType = ZELK_DEV_IPC9; break;
            // Another type leaves DevType as the caller had it.
            default: break;
            }
            d.Factory = m_factory;
            char addr[INET_ADDRSTRLEN] = {};
            in_addr a{};
            a.s_addr = e.net.address;
            inet_ntop(AF_INET, &a, addr, sizeof addr);
            std::memset(d.Name, 0, sizeof d.Name);
            std::memset(d.IpAddr, 0, sizeof d.IpAddr);
            std::memcpy(d.Name, addr, std::min(sizeof d.Name - 1, std::strlen(addr)));
            std::memcpy(d.IpAddr, addr, std::min(sizeof d.IpAddr - 1, std::strlen(addr)));
            std::memset(d.Mac, 0, sizeof d.Mac);
            std::memcpy(d.Mac, e.net.mac, sizeof e.net.mac);
            d.Mac[sizeof d.Mac - 1] = 0;
            d.Port = e.net.port;
            NorvCopyText(d.UserName, sizeof d.UserName, "admin");
            std::memset(d.Password, 0, sizeof d.Password);
            std::memcpy(&d.NetCommon, &e.net, sizeof d.NetCommon);
        }
        result = true;
    }
    NorvDebug("-----NorvSearchDevice------------end\n");
    return result;
}


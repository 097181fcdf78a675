// The configuration store's run-time tables: what the logic modules learn about devices and
// channels while the program runs. None of it is written to a file; each table has its own
// mutex, held alone for one operation.
#include "store/ConfigStore.h"

#include "store/DeviceRecord.h"
#include "store/StoreText.h"

#include "core/PasswordCipher.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace {

// Key for the First/Next cursors: a thread has one cursor per table, so walks in different threads
// do not disturb each other, while a second First in the same thread restarts that thread's walk.
Qt::HANDLE ThisThread()
{
    return QThread::currentThreadId();
}

// The device part of a channel key "%1:%2".
bool KeyOfDevice(const QByteArray& key, const QByteArray& deviceId)
{
    // Comparing the whole part before the colon keeps device 1 from matching "12:3", which a plain
    // prefix test would accept. A key without a colon is compared whole.
    const int colon = key.indexOf(':');
    return (colon < 0 ? key : key.left(colon)) == deviceId;
}

// Byte offsets of a LAN search result.
const size_t kName = 0, kAddress = 64, kUser = 96, kPassword = 160, kPort = 224, kMac = 228, kType = 268,
             kKind = 272, kNet = 276, kNetAddress = 340, kNetPort = 356;
// Width of the address field, 64 up to kUser at 96. An address that fills it has no terminator, so
// readers must bound their length by this value.
const size_t kAddressLen = 32;

unsigned char* Bytes(KX_SEARCH_DEVICE_INFO& r) { return reinterpret_cast<unsigned char*>(&r); }
const unsigned char* Bytes(const KX_SEARCH_DEVICE_INFO& r) { return reinterpret_cast<const unsigned char*>(&r); }

// Copies through memcpy because the fields are read out of a raw byte buffer, where a cast to
// int32_t* would break the aliasing rules and could be misaligned. The value is taken in host byte
// order.
int32_t ReadInt(const unsigned char* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void WriteInt(unsigned char* p, int32_t v)
{
    std::memcpy(p, &v, sizeof(v));
}

int KindOf(const KX_SEARCH_DEVICE_INFO& r)
{
    return ReadInt(Bytes(r) + kKind);
}

// Equality stops at the first zero byte or after 32 bytes, so bytes behind the terminator do not
// count. Two empty addresses compare equal.
bool SameAddress(const KX_SEARCH_DEVICE_INFO& r, const char* address)
{
    return std::strncmp(reinterpret_cast<const char*>(Bytes(r) + kAddress), address, kAddressLen) == 0;
}

bool SameAddress(const KX_SEARCH_DEVICE_INFO& a, const KX_SEARCH_DEVICE_INFO& b)
{
    return SameAddress(a, reinterpret_cast<const char*>(Bytes(b) + kAddress));
}

// Copies a text of at most size-1 bytes, zero-filling the rest of the field.
void CopyField(char* dst, size_t dstSize, const unsigned char* src, size_t srcSize)
{
    // Zeroing first gives the terminator and clears whatever a longer earlier text left in the
    // field.
    std::memset(dst, 0, dstSize);
    // The source need not be terminated: 64 filled bytes going into a 64-byte field give 63
    // characters and a zero. dstSize must be at least 1, or the subtraction wraps around.
    const size_t n = std::min(strnlen(reinterpret_cast<const char*>(src), srcSize), dstSize - 1);
    std::memcpy(dst, src, n);
}

} // namespace

// The offsets above depend on this layout: the settings block starts at kNet and fills the record
// to its end, 276 + 144 = 420. A change of the structure has to stop the build here, since the
// byte accesses would otherwise go on compiling.
static_assert(sizeof(KX_SEARCH_DEVICE_INFO) == 420, "LAN search result is 420 bytes");
static_assert(sizeof(KX_NET_CONFIGURE) == 112, "network configuration block is 112 bytes");
static_assert(sizeof(KX_CONFIG_NET_COMMON) == 144, "network settings block is 144 bytes");

// ---------------------------------------------------------------- per device

int CConfigStore::SetTalkAudioCaps(int deviceId, const TalkAudioCaps& caps)
{
    QMutexLocker lock(&m_talkLock);
    m_talkCaps[deviceId] = caps;
    return 0;
}

// Returns the capability entry whose leading integer equals kind, or the first entry if none does,
// so success does not mean that the kind was found. out16 must have room for 16 bytes; an unknown
// device, an empty list or a null out16 gives -1.
int CConfigStore::GetTalkAudioCap(int deviceId, int kind, void* out16)
{
    QMutexLocker lock(&m_talkLock);
    auto it = m_talkCaps.find(deviceId);
    if (it == m_talkCaps.end() || it->second.Count <= 0 || !out16)
        return -1;
    const TalkAudioCaps& caps = it->second;
    // Count comes with the stored data, so it is capped at 68 before it indexes Entries.
    const int count = std::min(caps.Count, 68);
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        if (ReadInt(caps.Entries[i]) == kind) {
            chosen = i;
            break;
        }
    }
    std::memcpy(out16, caps.Entries[chosen], 16);
    return 0;
}

// Gives -1 and leaves out untouched until SetChannelNames has stored a block for the device.
int CConfigStore::GetChannelNames(int deviceId, KX_CHANNELNAME_CFG& out)
{
    QMutexLocker lock(&m_namesLock);
    auto it = m_channelNames.find(deviceId);
    if (it == m_channelNames.end())
        return -1;
    out = it->second;
    return 0;
}

int CConfigStore::SetChannelNames(int deviceId, const KX_CHANNELNAME_CFG& names)
{
    QMutexLocker lock(&m_namesLock);
    m_channelNames[deviceId] = names;
    return 0;
}

QString CConfigStore::GetChannelName(int deviceId, int channel)
{
    // Slot is indexed only with 0 to 63; other channel numbers go straight to the generated name.
    if (channel >= 0 && channel < 64) {
        QMutexLocker lock(&m_namesLock);
        auto it = m_channelNames.find(deviceId);
        if (it != m_channelNames.end()) {
            const char* name = it->second.Slot[channel].Name;
            // A name may fill its slot without a terminator, hence the bounded length. An empty
            // name counts as not set and falls through to the generated one.
            const int n = static_cast<int>(strnlen(name, sizeof(it->second.Slot[channel].Name)));
            if (n > 0)
                return QString::fromUtf8(name, n);
        }
    }
    // Channels count from 0 but are shown from 1: channel 0 gives the translated word followed by
    // 1, channel 64 the word followed by 65.
    return QString("%1%2").arg(StoreTranslate("Channel")).arg(channel + 1);
}

// Builds "device:channel" from the device's name, or from its address when the name is empty. An
// unknown device gives an empty string and not a title with only the channel part.
QString CConfigStore::GetChannelTitle(int deviceId, int channel)
{
    QString label;
    {
        CDeviceRecord* rec = FindDeviceById(deviceId);
        if (!rec)
            return QString();
        const std::string name = rec->DevNameText();
        label = QString::fromStdString(name.empty() ? rec->AdressText() : name);
        // The label is already a copy, so the record can be given back before GetChannelName takes
        // its own lock. Leaving out this Release would keep the record referenced.
        rec->Release();
    }
    // The two-argument form of arg replaces both places in one pass, so a device name that itself
    // contains "%2" is not filled in with the channel name.
    return QString("%1:%2").arg(label, GetChannelName(deviceId, channel));
}

// A device without a stored state reads as 0, the same as one whose state was set to 0. The lookup
// uses find so that asking does not add an entry.
int CConfigStore::GetDeviceState(int deviceId)
{
    QMutexLocker lock(&m_stateLock);
    auto it = m_deviceStates.find(deviceId);
    return it == m_deviceStates.end() ? 0 : it->second;
}

int CConfigStore::GetDecodeScreenDiv(int deviceId)
{
    QMutexLocker lock(&m_stateLock);
    auto it = m_decodeScreenDiv.find(deviceId);
    return it == m_decodeScreenDiv.end() ? 0 : it->second;
}

void CConfigStore::SetDecodeScreenDiv(int deviceId, int division)
{
    QMutexLocker lock(&m_stateLock);
    m_decodeScreenDiv[deviceId] = division;
}

void CConfigStore::SetDeviceState(int deviceId, int state)
{
    QMutexLocker lock(&m_stateLock);
    m_deviceStates[deviceId] = state;
}

// Works through the tables one after another, with each lock released before the next is taken, so
// no lock order arises. Another thread can therefore see the device gone from one table and still
// present in the next.
void CConfigStore::RemoveDeviceData(int deviceId)
{
    {
        QMutexLocker lock(&m_stateLock);
        m_deviceStates.erase(deviceId);
    }
    {
        QMutexLocker lock(&m_talkLock);
        m_talkCaps.erase(deviceId);
    }
    {
        QMutexLocker lock(&m_namesLock);
        m_channelNames.erase(deviceId);
    }
    const QByteArray dev = QByteArray::number(deviceId);
    QMutexLocker lock(&m_playLock);
    // Keys are QByteArray texts, so the device's channels are picked out by a full pass. erase
    // returns the following entry, which is why the iterator advances only in the other branch.
    for (auto it = m_playInfo.begin(); it != m_playInfo.end();) {
        if (KeyOfDevice(it->first, dev))
            it = m_playInfo.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------- per channel

bool CConfigStore::GetChannelPlayInfo(const QByteArray& key, ChannelPlayInfo& out)
{
    QMutexLocker lock(&m_playLock);
    auto it = m_playInfo.find(key);
    if (it == m_playInfo.end())
        return false;
    out = it->second;
    return true;
}

void CConfigStore::SetChannelPlayInfo(const QByteArray& key, const ChannelPlayInfo& value)
{
    QMutexLocker lock(&m_playLock);
    m_playInfo[key] = value;
}

// Overwrites only entries that exist already; channels of the device that have no play information
// do not get any.
void CConfigStore::ResetDeviceChannelInfo(int deviceId, const ChannelPlayInfo& value)
{
    const QByteArray dev = QByteArray::number(deviceId);
    QMutexLocker lock(&m_playLock);
    for (auto& kv : m_playInfo) {
        if (KeyOfDevice(kv.first, dev))
            kv.second = value;
    }
}

bool CConfigStore::IsChannelRecording(const QByteArray& key)
{
    QMutexLocker lock(&m_recordLock);
    auto it = m_recording.find(key);
    // An unknown channel counts as not recording. Using operator[] here would add it to the table,
    // and the First/Next walk would then report it.
    return it != m_recording.end() && it->second;
}

int CConfigStore::SetChannelRecording(const QByteArray& key, bool flag)
{
    QMutexLocker lock(&m_recordLock);
    // Stopping stores false and keeps the entry, so the walk below also returns channels that no
    // longer record; its callers have to look at flag.
    m_recording[key] = flag;
    return 0;
}

// Starts this thread's walk in key order; NextRecordingChannel continues it. An empty table drops
// a cursor left from an earlier walk, so a following Next fails as well.
int CConfigStore::FirstRecordingChannel(bool& flag, QByteArray& key)
{
    QMutexLocker lock(&m_recordLock);
    auto it = m_recording.begin();
    if (it == m_recording.end()) {
        m_recordCursors.erase(ThisThread());
        return -1;
    }
    m_recordCursors[ThisThread()] = it->first;
    key = it->first;
    flag = it->second;
    return 0;
}

int CConfigStore::NextRecordingChannel(bool& flag, QByteArray& key)
{
    QMutexLocker lock(&m_recordLock);
    auto cur = m_recordCursors.find(ThisThread());
    if (cur == m_recordCursors.end())
        return -1;
    // The cursor holds the last key and not an iterator, because the lock is released between
    // calls. Entries added meanwhile are met if they sort later: after "3:0", a new "3:1" comes
    // next.
    auto it = m_recording.upper_bound(cur->second);
    if (it == m_recording.end()) {
        // The end of the walk removes the cursor, so further calls keep returning -1 until
        // FirstRecordingChannel is called again.
        m_recordCursors.erase(cur);
        return -1;
    }
    cur->second = it->first;
    key = it->first;
    flag = it->second;
    return 0;
}

bool CConfigStore::IsInstantPlayback(const QByteArray& key)
{
    QMutexLocker lock(&m_instantLock);
    auto it = m_instant.find(key);
    return it != m_instant.end() && it->second.Flag;
}

int CConfigStore::SetInstantPlayback(const QByteArray& key, bool flag, int time)
{
    QMutexLocker lock(&m_instantLock);
    InstantPlayback& e = m_instant[key];
    e.Flag = flag;
    // A time of 0 means "leave it as it was": after (true, 30), a call with (false, 0) clears the
    // flag and GetInstantPlaybackTime still returns 30.
    if (time != 0)
        e.Time = time;
    return 0;
}

int CConfigStore::GetInstantPlaybackTime(const QByteArray& key)
{
    QMutexLocker lock(&m_instantLock);
    auto it = m_instant.find(key);
    return it == m_instant.end() ? 0 : it->second.Time;
}

// Gives -1 and leaves out as it was when nothing is stored for the channel, so a caller can fill
// in defaults beforehand.
int CConfigStore::GetPtzSetting(const QByteArray& key, PtzSetting& out)
{
    QMutexLocker lock(&m_ptzSettingLock);
    auto it = m_ptzSettings.find(key);
    if (it == m_ptzSettings.end())
        return -1;
    out = it->second;
    return 0;
}

int CConfigStore::SetPtzSetting(const QByteArray& key, const PtzSetting& value)
{
    QMutexLocker lock(&m_ptzSettingLock);
    m_ptzSettings[key] = value;
    return 0;
}

// ---------------------------------------------------------------- PTZ presets and tours

void CConfigStore::AddPtzPreset(const QByteArray& key, const PtzPoint& point)
{
    QMutexLocker lock(&m_presetLock);
    PointList& list = m_presets[key];
    // A preset number occurs once in a channel's list. A known number is overwritten in place, so
    // it keeps its position and the pointer FindPtzPreset returns for it still refers to the same
    // object.
    for (auto& p : list) {
        if (p->PresetNo == point.PresetNo) {
            *p = point;
            return;
        }
    }
    list.push_back(std::make_unique<PtzPoint>(point));
}

// A list with entries is merged by preset number: stored 1 and 2 plus a list of 2 and 3 gives 1, 2
// and 3, with 2 replaced. A list with a count of zero or less empties the channel's presets.
void CConfigStore::SetPtzPresets(const QByteArray& key, const PtzPresetList& list)
{
    const int count = std::min(list.Count, 256);
    if (count <= 0) {
        QMutexLocker lock(&m_presetLock);
        // operator[] creates the entry if needed, so afterwards HasPtzPresets is true and
        // GetPtzPresets succeeds with a count of 0, unlike for a channel that was never set.
        m_presets[key].clear();
        return;
    }
    // AddPtzPreset takes m_presetLock itself, so the lock is not held here; other threads can see
    // the list partly merged.
    for (int i = 0; i < count; ++i)
        AddPtzPreset(key, list.Points[i]);
}

bool CConfigStore::GetPtzPresets(const QByteArray& key, PtzPresetList& out)
{
    QMutexLocker lock(&m_presetLock);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return false;
    // Only the first 256 presets fit the output block. Points behind Count are not written and
    // keep their earlier contents.
    const int count = static_cast<int>(std::min<size_t>(it->second.size(), 256));
    out.Count = count;
    for (int i = 0; i < count; ++i)
        out.Points[i] = *it->second[static_cast<size_t>(i)];
    return true;
}

PtzPoint* CConfigStore::FindPtzPreset(const QByteArray& key, int presetNo)
{
    QMutexLocker lock(&m_presetLock);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return nullptr;
    for (auto& p : it->second) {
        if (p->PresetNo == presetNo)
            return p.get();
    }
    return nullptr;
}

void CConfigStore::RemovePtzPreset(const QByteArray& key, const PtzPoint& point)
{
    QMutexLocker lock(&m_presetLock);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return;
    auto& list = it->second;
    // Only PresetNo of the given point matters. The channel's entry stays even when its last
    // preset goes, and tours are not touched here; RemovePresetFromTours does that under the tour
    // lock.
    auto p = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<PtzPoint>& q) {
        return q->PresetNo == point.PresetNo;
    });
    if (p != list.end())
        list.erase(p);
}

bool CConfigStore::HasPtzPresets(const QByteArray& key)
{
    QMutexLocker lock(&m_presetLock);
    return m_presets.count(key) != 0;
}

void CConfigStore::RemovePresetFromTours(const QByteArray& key, const PtzPoint& point)
{
    QMutexLocker lock(&m_tourLock);
    auto it = m_tours.find(key);
    if (it == m_tours.end())
        return;
    // A tour may visit the same preset several times, so every occurrence is removed, in each tour
    // of the channel. A tour left without points stays in the table.
    for (auto& tour : it->second) {
        auto& list = tour.second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::unique_ptr<PtzPoint>& q) { return q->PresetNo == point.PresetNo; }),
                   list.end());
    }
}

void CConfigStore::SetPtzTours(const QByteArray& key, const PtzTourList& list)
{
    QMutexLocker lock(&m_tourLock);
    auto& tours = m_tours[key];
    // The new list replaces the channel's tours as a whole, unlike SetPtzPresets, which merges.
    tours.clear();
    const int tourCount = std::min(list.TourCount, 32);
    for (int i = 0; i < tourCount; ++i) {
        const PtzTourBlock& block = list.Tours[i];
        const int points = std::min<int>(block.PointCount, 64);
        // The tour's entry is created by its first point, so a block without points leaves no tour
        // behind. Two blocks with the same TourNo are joined in their order.
        for (int j = 0; j < points; ++j)
            tours[block.TourNo].push_back(std::make_unique<PtzPoint>(block.Points[j]));
    }
}

// Creates the channel's entry and the tour when they do not exist yet and appends the point at the
// end; repeated presets are accepted, since a tour is a sequence.
void CConfigStore::AddTourPoint(const QByteArray& key, const PtzTourPointArg& arg)
{
    QMutexLocker lock(&m_tourLock);
    m_tours[key][arg.TourNo].push_back(std::make_unique<PtzPoint>(arg.Point));
}

void CConfigStore::RemoveTourPoint(const QByteArray& key, const PtzTourPointArg& arg, int index)
{
    QMutexLocker lock(&m_tourLock);
    auto it = m_tours.find(key);
    if (it == m_tours.end())
        return;
    auto tour = it->second.find(arg.TourNo);
    if (tour == it->second.end())
        return;
    auto& list = tour->second;
    // Index -1 removes the first point with the given preset number, other values remove by
    // position. With presets 4, 7, 4, the call with -1 and preset 4 removes the first point, and
    // index 2 the last. Positions outside the list are ignored.
    if (index == -1) {
        auto p = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<PtzPoint>& q) {
            return q->PresetNo == arg.Point.PresetNo;
        });
        if (p != list.end())
            list.erase(p);
    } else if (index >= 0 && static_cast<size_t>(index) < list.size()) {
        list.erase(list.begin() + index);
    }
}

int CConfigStore::GetTourPoints(const QByteArray& key, int tourNo, QList<PtzPoint>& out)
{
    QMutexLocker lock(&m_tourLock);
    // Cleared before the lookups, so an unknown channel or tour returns 0 with an empty list and
    // not with the caller's old points.
    out.clear();
    auto it = m_tours.find(key);
    if (it == m_tours.end())
        return 0;
    // Tours are keyed by 16-bit numbers and the argument is cut to that width, so 65537 would
    // address tour 1.
    auto tour = it->second.find(static_cast<uint16_t>(tourNo));
    if (tour == it->second.end())
        return 0;
    for (auto& p : tour->second)
        out.append(*p);
    return out.size();
}

// Removes one tour but keeps the channel's entry, so HasPtzTours still answers true after the last
// tour is gone.
void CConfigStore::ClearPtzTour(const QByteArray& key, int tourNo)
{
    QMutexLocker lock(&m_tourLock);
    auto it = m_tours.find(key);
    if (it != m_tours.end())
        it->second.erase(static_cast<uint16_t>(tourNo));
}

bool CConfigStore::HasPtzTours(const QByteArray& key)
{
    QMutexLocker lock(&m_tourLock);
    return m_tours.count(key) != 0;
}

void CConfigStore::FreePtzTables()
{
    {
        QMutexLocker lock(&m_presetLock);
        // Destroys the stored points, so pointers obtained from FindPtzPreset must not be used
        // after this.
        m_presets.clear();
    }
    QMutexLocker lock(&m_tourLock);
    m_tours.clear();
}

// ---------------------------------------------------------------- LAN search results

void CConfigStore::ClearSearchResults()
{
    QMutexLocker lock(&m_searchLock);
    // Empties the lists but keeps their kinds as keys, which is why FirstSearchResult also tests
    // for an empty list. The cursors hold positions in these lists and have to go with them.
    for (auto& kv : m_searchResults)
        kv.second.clear();
    m_searchCursors.clear();
}

// Files a result under its kind and uses the address to recognise a repeated report. How far that
// check reaches, and whether the old or the new report stays, depends on the kind.
void CConfigStore::AddSearchResult(KX_SEARCH_DEVICE_INFO result)
{
    const int kind = KindOf(result);
    QMutexLocker lock(&m_searchLock);
    auto has = [&](int k) {
        auto it = m_searchResults.find(k);
        if (it == m_searchResults.end())
            return false;
        for (const auto& r : it->second) {
            if (SameAddress(r, result))
                return true;
        }
        return false;
    };
    // Kind 1 is checked against the lists of every kind: an address already reported as 3 is not
    // added again as 1.
    if (kind == 1) {
        // the first report of a device wins over every later one
        for (const auto& kv : m_searchResults) {
            if (has(kv.first))
                return;
        }
        m_searchResults[1].push_back(result);
        return;
    }
    // A kind 3 report is dropped when kind 11 already lists the address. The reverse is not
    // checked, so a kind 11 report arriving second is added and both remain.
    if (kind == 3 && has(11))
        return;
    auto& list = m_searchResults[kind];
    for (auto& r : list) {
        if (SameAddress(r, result)) {
            // For kind 0 the first report stays; for the other kinds that get here the latest one
            // replaces it in the same position, so running walks keep their place.
            if (kind != 0)
                r = result;
            return;
        }
    }
    list.push_back(result);
}

int CConfigStore::FirstSearchResult(int kind, KX_SEARCH_DEVICE_INFO& out)
{
    QMutexLocker lock(&m_searchLock);
    auto it = m_searchResults.find(kind);
    if (it == m_searchResults.end() || it->second.empty()) {
        m_searchCursors.erase(ThisThread());
        return -1;
    }
    m_searchCursors[ThisThread()] = SearchCursor{kind, 0};
    out = it->second.front();
    return 0;
}

// Must follow FirstSearchResult with the same kind in the same thread; another kind gives -1 and
// leaves the cursor alone. With three results, First gives position 0, Next gives 1 and 2, and the
// call after that returns -1 and ends the walk.
int CConfigStore::NextSearchResult(int kind, KX_SEARCH_DEVICE_INFO& out)
{
    QMutexLocker lock(&m_searchLock);
    auto cur = m_searchCursors.find(ThisThread());
    auto it = m_searchResults.find(kind);
    if (cur == m_searchCursors.end() || cur->second.Kind != kind || it == m_searchResults.end())
        return -1;
    const size_t next = cur->second.Index + 1;
    if (next >= it->second.size()) {
        m_searchCursors.erase(cur);
        return -1;
    }
    cur->second.Index = next;
    out = it->second[next];
    return 0;
}

// Fills the record from the first search result with the record's own address, so Adress must be
// set beforehand. On -1, for no match or a password that cannot be stored, the record is
// unchanged.
int CConfigStore::FillDeviceFromSearch(CDeviceRecord& record)
{
    KX_SEARCH_DEVICE_INFO found;
    {
        QMutexLocker lock(&m_searchLock);
        const KX_SEARCH_DEVICE_INFO* hit = nullptr;
        const std::string address(record.Adress, strnlen(record.Adress, sizeof(record.Adress)));
        for (const auto& kv : m_searchResults) {
            for (const auto& r : kv.second) {
                const char* a = reinterpret_cast<const char*>(Bytes(r) + kAddress);
                if (std::string(a, strnlen(a, kAddressLen)) == address) {
                    hit = &r;
                    break;
                }
            }
            if (hit)
                break;
        }
        if (!hit)
            return -1;
        // hit points into the table and is good only under the lock. The copy lets the password be
        // encrypted and the record filled without holding up the search.
        found = *hit;
    }
    const unsigned char* b = Bytes(found);

    // The record keeps the password in its stored form; the adapters report it in clear (and
    // normally empty).
    char user[64];
    CopyField(user, sizeof(user), b + kUser, 64);
    char plain[64];
    CopyField(plain, sizeof(plain), b + kPassword, 64);
    char stored[sizeof(record.PassWord)] = {};
    if (plain[0]) {
        // Larger than the record's field so that a stored form that is too long can be noticed by
        // its length; it must leave room for the terminator.
        char out[sizeof(record.PassWord) + 64] = {};
        if (!EncryptPassword(plain, out, user) || strnlen(out, sizeof(out)) >= sizeof(stored))
            return -1;   // cannot be kept in the record: nothing filled
        std::memcpy(stored, out, strnlen(out, sizeof(out)));
    }
    std::memset(plain, 0, sizeof(plain));

    // The record is written only from here on, after the last step that can fail.
    CopyField(record.DevName, sizeof(record.DevName), b + kName, 64);
    CopyField(record.Adress, sizeof(record.Adress), b + kAddress, kAddressLen);
    CopyField(record.MAC, sizeof(record.MAC), b + kMac, 40);
    std::memcpy(record.UserName, user, sizeof(record.UserName));
    std::memcpy(record.PassWord, stored, sizeof(record.PassWord));
    record.Port = ReadInt(b + kPort);
    record.DevType = ReadInt(b + kType);
    // The result's kind becomes the record's DevFac, whatever the record held before.
    record.DevFac = ReadInt(b + kKind);
    return 0;
}

// Only the address of inout is read; on a match the whole structure is replaced by the stored
// result, otherwise it stays as given.
int CConfigStore::FindSearchResultByAddress(KX_SEARCH_DEVICE_INFO& inout)
{
    QMutexLocker lock(&m_searchLock);
    for (const auto& kv : m_searchResults) {
        for (const auto& r : kv.second) {
            if (SameAddress(r, inout)) {
                inout = r;
                return 0;
            }
        }
    }
    return -1;
}

// Moves the first result found under oldAddress to the address and port in net, so later lookups
// must use the new address. Returns -1 if no result has the old one.
int CConfigStore::UpdateSearchResultNet(const char* oldAddress, const KX_NET_CONFIGURE& net)
{
    if (!oldAddress)
        return -1;
    const unsigned char* n = reinterpret_cast<const unsigned char*>(&net);
    QMutexLocker lock(&m_searchLock);
    for (auto& kv : m_searchResults) {
        for (auto& r : kv.second) {
            if (!SameAddress(r, oldAddress))
                continue;
            unsigned char* b = Bytes(r);
            std::memset(b + kAddress, 0, kAddressLen);
            std::memcpy(b + kAddress, n, 20);
            b[kAddress + 19] = 0;
            const int32_t port = ReadInt(n + 92);
            // The port is kept twice, in the result itself and in its settings block; both are
            // written so that they agree.
            WriteInt(b + kPort, port);
            WriteInt(b + kNetPort, port);
            const QList<QByteArray> parts =
                QByteArray(reinterpret_cast<const char*>(b + kAddress)).split('.');
            for (int i = 0; i < 4; ++i)
                b[kNetAddress + i] = static_cast<unsigned char>(i < parts.size() ? parts[i].toInt() : 0);
            return 0;
        }
    }
    return -1;
}

int CConfigStore::UpdateSearchResultNetCommon(const char* address, const KX_CONFIG_NET_COMMON& net)
{
    if (!address)
        return -1;
    const unsigned char* n = reinterpret_cast<const unsigned char*>(&net);
    QMutexLocker lock(&m_searchLock);
    for (auto& kv : m_searchResults) {
        for (auto& r : kv.second) {
            if (!SameAddress(r, address))
                continue;
            unsigned char* b = Bytes(r);
            // Bytes 64 to 67 of net hold the address in binary. They are read as unsigned char,
            // which arg prints as decimal numbers, so the byte 192 gives "192" and not -64 or a
            // character.
            const QByteArray dotted =
                QString("%1.%2.%3.%4").arg(n[64]).arg(n[65]).arg(n[66]).arg(n[67]).toLatin1();
            std::memset(b + kAddress, 0, kAddressLen);
            std::memcpy(b + kAddress, dotted.constData(), std::min<size_t>(dotted.size(), kAddressLen - 1));
            // The whole block is taken over. Its byte 64 lands on 276 + 64 = 340, which is
            // kNetAddress, so the binary address matches the text written above.
            std::memcpy(b + kNet, n, sizeof(KX_CONFIG_NET_COMMON));
            return 0;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- adapter descriptions

void CConfigStore::AddSdkInfo(int kind, const SdkDescription& description)
{
    QMutexLocker lock(&m_sdkLock);
    // A second description for the same kind replaces the first.
    m_sdkInfo[kind] = description;
}

int CConfigStore::GetSdkInfo(int kind, SdkDescription& out)
{
    QMutexLocker lock(&m_sdkLock);
    auto it = m_sdkInfo.find(kind);
    if (it == m_sdkInfo.end())
        return -1;
    out = it->second;
    return 0;
}

// Starts this thread's walk over the descriptions in order of kind, to be continued by
// NextSdkInfo. An empty table also drops the thread's old cursor.
int CConfigStore::FirstSdkInfo(SdkDescription& out)
{
    QMutexLocker lock(&m_sdkLock);
    auto it = m_sdkInfo.begin();
    if (it == m_sdkInfo.end()) {
        m_sdkCursors.erase(ThisThread());
        return -1;
    }
    m_sdkCursors[ThisThread()] = it->first;
    out = it->second;
    return 0;
}

int CConfigStore::NextSdkInfo(SdkDescription& out)
{
    QMutexLocker lock(&m_sdkLock);
    auto cur = m_sdkCursors.find(ThisThread());
    if (cur == m_sdkCursors.end())
        return -1;
    // Continues behind the last kind returned, so kinds need not be consecutive: with 1, 3 and 11
    // stored, the cursor at 3 leads to 11, and the next call ends the walk.
    auto it = m_sdkInfo.upper_bound(cur->second);
    if (it == m_sdkInfo.end()) {
        m_sdkCursors.erase(cur);
        return -1;
    }
    cur->second = it->first;
    out = it->second;
    return 0;
}

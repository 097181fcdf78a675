// NorvSDK IP channel records (command 49): two device versions chosen by the recorder's
// software date, each fetched 32 channels at a time.
#include "NorvConfig.h"

#include "adapters/common/ZelkConfig.h"

#include <algorithm>

namespace norvcfg {
namespace {

// Reads and writes IP channel settings, converting between the client's channel structures and one
// of two device layouts. ReadInfo fetches the device-information record, VersionOf picks the
// layout from its date, and the offsets in that IpVersion then steer ToClient and ToDevice. The
// information record must come first, because command number and record size both depend on it.
// Channels 32 to 63 travel in a second request, made only for the newer layout.
constexpr int kInfoSize = 408;

// A device version: command, channel record size, entries, entry size and entry offsets.
struct IpVersion {
    int device;
    // Equals the head plus the entries: 24 + 4 * 732 = 2952 for the newer version and 24 + 8 * 284
    // = 2296 for the older.
    int size;
    int entries;
    int entrySize;
    // The initializers follow this order, not ascending offsets. Each older offset is the newer
    // one less 448, for example 660 and 212.
    int e1, port, e2, e3, e4, e5;
};
const IpVersion kNewer = {106, 2952, 4, 732, 660, 648, 724, 652, 728, 644};
const IpVersion kOlder = {79, 2296, 8, 284, 212, 200, 276, 204, 280, 196};
constexpr int kUser = 1, kPassword = 65, kAddress = 129, kHead = 24;

bool ReadInfo(int32_t login, int timeoutMs, Bytes& info)
{
    info.assign(kInfoSize, 0);
    return DevGet(login, 17, 0, info.data(), kInfoSize, timeoutMs) > 0;
}

// Returns one of the two constants by reference, and callers compare addresses to tell them apart,
// so it must not return a copy.
const IpVersion& VersionOf(const Bytes& info)
{
    char date[32];
    SoftwareDate(info.data(), date);
    // Text comparison orders dates correctly because year, month and day have fixed widths:
    // 20161220 gives the older layout, 20161221 the newer.
    return std::strcmp(date, "20161221") < 0 ? kOlder : kNewer;
}

// Keeps loops inside the record: a count of 8 becomes 4 in the newer layout, and a negative one
// becomes 0.
int EntryCount(int32_t value, const IpVersion& v)
{
    return std::max(0, std::min(value, v.entries));
}

void ToClient(const IpVersion& v, const uint8_t* rec, const Bytes& info, KX_IPCHANNEL& c)
{
    c.R0 = GetI32(rec, 0);
    c.R1 = GetI32(rec, 4);
    c.R3 = GetI32(rec, 12);
    c.R4 = GetI32(rec, 16);
    const int count = EntryCount(GetI32(rec, 20), v);
    c.Count = count;
    // Comes from the information record, so each channel converted in one call gets the same
    // bytes.
    std::memcpy(c.DateBlock, info.data() + 192, sizeof c.DateBlock);
    for (int j = 0; j < count; ++j) {
        const uint8_t* e = rec + kHead + v.entrySize * j;
        KX_IPCHANNEL_STREAM& s = c.Stream[j];
        s.Enable = e[0];
        std::memcpy(s.E1, e + v.e1, sizeof s.E1);
        // The client's array size is used for both layouts, so it has to fit the tighter one,
        // where the room from 129 ends at 196.
        std::memcpy(s.Address, e + kAddress, sizeof s.Address);
        std::memcpy(s.UserName, e + kUser, sizeof s.UserName);
        std::memcpy(s.Password, e + kPassword, sizeof s.Password);
        s.Port = GetI32(e, size_t(v.port));
        s.E2 = GetI32(e, size_t(v.e2));
        s.E3 = GetI32(e, size_t(v.e3));
        s.E4 = GetI32(e, size_t(v.e4));
        s.E5 = GetI32(e, size_t(v.e5));
    }
}

enum Path { kAllChannels, kOneChannel };

// Overlays a client channel on a device channel record.
void ToDevice(const IpVersion& v, const KX_IPCHANNEL& c, uint8_t* rec, Path path)
{
    const int count = EntryCount(c.Count, v);
    PutI32(rec, 0, c.R0);
    PutI32(rec, 4, c.R1);
    PutI32(rec, 12, c.R3);
    PutI32(rec, 16, c.R4);
    PutI32(rec, 20, count);
    // Only this path writes R2; otherwise the word at 8 keeps what the record held.
    const bool oneNewer = path == kOneChannel && v.device == kNewer.device;
    if (oneNewer)
        PutI32(rec, 8, c.R2);
    for (int j = 0; j < count; ++j) {
        uint8_t* e = rec + kHead + v.entrySize * j;
        const KX_IPCHANNEL_STREAM& s = c.Stream[j];
        e[0] = s.Enable != 0 ? 1 : 0;
        std::memcpy(e + v.e1, s.E1, sizeof s.E1);
        std::memcpy(e + kAddress, s.Address, sizeof s.Address);
        std::memcpy(e + kUser, s.UserName, sizeof s.UserName);
        std::memcpy(e + kPassword, s.Password, sizeof s.Password);
        PutI32(e, size_t(v.port), s.Port);
        PutI32(e, size_t(v.e2), s.E2);
        // When all channels are written, E3 and E4 keep the values just read from the device.
        if (path == kOneChannel) {
            PutI32(e, size_t(v.e3), s.E3);
            PutI32(e, size_t(v.e4), s.E4);
        }
        // The newer one-channel write carries E5; the other paths mark the entry with 1 there.
        PutI32(e, size_t(v.e5), oneNewer ? s.E5 : 1);
    }
}

}  // namespace

bool ReadIpChannels(int32_t login, int channel, void* buffer, int timeoutMs)
{
    // Any negative channel is treated as all channels.
    if (channel > 63)
        return false;
    auto* out = static_cast<KX_IPCHANNEL_CFG*>(buffer);
    Bytes info;
    const bool haveInfo = ReadInfo(login, timeoutMs, info);
    const IpVersion& v = VersionOf(info);
    if (channel >= 0) {
        // The older layout has no single-channel read here. A failed information read normally
        // ends here too, as its zeroed record selects that layout.
        if (&v != &kNewer)
            return false;
        Bytes rec(static_cast<size_t>(v.size));
        if (DevGet(login, v.device, channel, rec.data(), v.size, 1000) <= 0 || !haveInfo)
            return false;
        ToClient(v, rec.data(), info, out->Ch[channel]);
        return true;
    }
    Bytes table(size_t(v.size) * 32);
    if (DevGet(login, v.device, -1, table.data(), int(table.size()), 1000) <= 0 || !haveInfo)
        return false;
    out->Size = int32_t(sizeof(KX_IPCHANNEL_CFG));
    for (int n = 0; n < 32; ++n)
        ToClient(v, table.data() + size_t(v.size) * n, info, out->Ch[n]);
    // The word at 324 must exceed 32 before the second half is requested, with -2 in place of the
    // channel.
    if (&v == &kNewer && GetI32(info.data(), 324) > 32) {
        std::fill(table.begin(), table.end(), 0);
        // A failure here is not reported: the call still returns true and channels 32 to 63 keep
        // the caller's contents.
        if (DevGet(login, v.device, -2, table.data(), int(table.size()), 1000) > 0)
            for (int n = 0; n < 32; ++n)
                ToClient(v, table.data() + size_t(v.size) * n, info, out->Ch[32 + n]);
    }
    return true;
}

bool WriteIpChannels(int32_t login, int channel, const void* buffer)
{
    if (channel > 63)
        return false;
    const auto* in = static_cast<const KX_IPCHANNEL_CFG*>(buffer);
    Bytes info;
    ReadInfo(login, 1000, info);  // a failed read leaves the date 0: the older version
    const IpVersion& v = VersionOf(info);
    if (channel >= 0) {
        Bytes rec(static_cast<size_t>(v.size));
        // The newer layout is written from a zeroed record without a prior read, so bytes that
        // ToDevice does not set go out as 0. The older one below overlays the device's current
        // record.
        if (&v == &kNewer) {
            ToDevice(v, in->Ch[channel], rec.data(), kOneChannel);
            return DevSet(login, v.device, channel, rec.data(), v.size, 6000) > 0;
        }
        if (channel > 31)
            return false;
        if (DevGet(login, v.device, channel, rec.data(), v.size, 1000) <= 0)
            return false;
        ToDevice(v, in->Ch[channel], rec.data(), kOneChannel);
        return DevSet(login, v.device, channel, rec.data(), v.size, 2000) > 0;
    }
    Bytes table(size_t(v.size) * 32);
    if (DevGet(login, v.device, -1, table.data(), int(table.size()), 1000) <= 0)
        return false;
    for (int n = 0; n < 32; ++n)
        ToDevice(v, in->Ch[n], table.data() + size_t(v.size) * n, kAllChannels);
    // This result alone decides what the caller is told; the outcome of the second half does not
    // change it.
    const int first = DevSet(login, v.device, -1, table.data(), int(table.size()), 2000);
    if (first > 0 && &v == &kNewer && GetI32(info.data(), 324) > 32) {
        std::fill(table.begin(), table.end(), 0);
        if (DevGet(login, v.device, -2, table.data(), int(table.size()), 1000) > 0) {
            for (int n = 0; n < 32; ++n)
                ToDevice(v, in->Ch[32 + n], table.data() + size_t(v.size) * n, kAllChannels);
            DevSet(login, v.device, -2, table.data(), int(table.size()), 2000);
        }
    }
    return first > 0;
}

}  // namespace norvcfg

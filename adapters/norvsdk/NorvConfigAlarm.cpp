// NorvSDK alarm and schedule records (commands 61, 63 to 68, 74, 75): per channel an enable
// flag, a week schedule and a linkage block (bit masks on the device, a byte per bit here),
// and for command 63 a motion grid.
#include "NorvConfig.h"

#include "adapters/common/ZelkConfig.h"
#include "platform/quarvel/Quarvel.h"

#include <algorithm>

namespace norvcfg {
namespace {

// Moves settings between the caller's KX structures and the device's flat records, in both
// directions. FindKind picks the table row that describes a record, ViewOf locates the matching
// parts of the caller's buffer, and ToClient or ToDevice carries one channel across. ReadAlarm
// fetches records and converts them. WriteAlarm reads first, overlays the client's fields and
// sends the result, so bytes the client structures do not carry still hold values from the device.
// Command 66 skips this path and is copied almost whole by ReadFlat and WriteFlat. Nothing is
// remembered between calls.
constexpr int kNone = -1;
// Bounds rows and columns alike, and must stay equal to the column stride of 32 used to index
// c.Grid.
constexpr int kGridMax = 32;

// One device record kind of the family.
struct AlarmKind {
    int command;
    // Only command 68 looks past the first entry. The sub-kinds of 63 have rows of their own
    // because their record layouts differ.
    int device[3];  // by sub-kind (one entry for commands without sub-kinds)
    // Must cover the block and what follows it: 8 + 1916 + 80 = 2004 for command 61, and for 74
    // the extra bytes at 2000 end exactly at 2080.
    int size;       // per channel
    int block;      // offset of the 1916-byte handling block
    // kNone in this field, flag2 or extra means the record has no such field, and the converters
    // then leave the client's member alone.
    int value;      // integer copied to the channel value V
    int flag2;      // byte copied to the second flag
    int extra;      // bytes copied to the extra block (68: 84 bytes; 74: 80 bytes)
    // The grid words fill 8 to 8 + 4 * 32 = 136, which is where the handling block of that row
    // starts.
    bool grid;      // 32 grid words at 8 (command 63 sub-kind 0)
};

// Returns null for an unknown command or a sub-kind out of range, so callers must test the result
// before using subKind as an index. The rows are static, so the pointer stays valid.
const AlarmKind* FindKind(int command, int subKind)
{
    static const AlarmKind kinds[] = {
        {61, {27}, 2004, 8, kNone, kNone, kNone, false},
        {63, {24}, 2132, 136, 4, kNone, kNone, true},
        {63, {25}, 2004, 8, 4, kNone, kNone, false},
        {63, {26}, 2000, 4, kNone, kNone, kNone, false},
        {64, {161}, 2128, 132, 96, kNone, kNone, false},
        {65, {160}, 2040, 44, 4, kNone, kNone, false},
        {67, {162}, 2004, 8, 4, kNone, kNone, false},
        {68, {163, 164, 165}, 2128, 132, 96, 4, 12, false},
        {74, {204}, 2080, 4, kNone, kNone, 2000, false},
        {75, {205}, 2040, 44, 4, 8, kNone, false},
    };
    const bool grouped = command == 63 || command == 68;
    if (subKind < 0 || subKind > (grouped ? 2 : 0))
        return nullptr;
    int seen = 0;
    for (auto& k : kinds) {
        if (k.command != command)
            continue;
        // The rows of 63 are told apart by position alone: sub-kind 2 skips the rows for 24 and 25
        // and returns the one for 26. Reordering them would change which device command a sub-kind
        // reaches.
        if (command == 63 && seen++ != subKind)
            continue;
        return &k;
    }
    return nullptr;
}

int DeviceCommand(const AlarmKind& k, int subKind)
{
    return k.command == 68 ? k.device[subKind] : k.device[0];
}

// Handling block offsets.
enum {
    // The three 64-bit masks take 8 bytes each and kMaskD takes 4. Bytes 32 to 39 have no name
    // here and are not converted.
    kMaskA = 0, kH1 = 8, kMaskB = 12, kMaskC = 20, kMaskD = 28, kH2 = 40, kH3 = 44, kBlockP = 48,
    // The week fills 8 * 6 * 28 = 1344 bytes, so it ends at 560 + 1344 = 1904, right where kF0
    // begins. The flags are not contiguous: 1908, 1911, 1913 and 1915 are skipped.
    kWeek = 560, kF0 = 1904, kF1 = 1905, kF2 = 1906, kF3 = 1907, kF4 = 1909, kF5 = 1910, kF6 = 1912, kF7 = 1914,
};

void MaskToBytes(const uint8_t* mask, uint8_t* bytes, int bits)
{
    for (int n = 0; n < bits; ++n) {
        // Bit 33, for example, is bit 1 of the word at offset 4.
        uint32_t word = uint32_t(GetI32(mask, size_t(4 * (n / 32))));
        bytes[n] = (word >> (n % 32)) & 1u;
    }
}

// Reverse of MaskToBytes, except that a byte such as 2 clears its bit. The mask is changed in
// place one bit at a time, so it must be readable as well as writable.
void BytesToMask(const uint8_t* bytes, uint8_t* mask, int bits)
{
    for (int n = 0; n < bits; ++n) {
        const size_t off = size_t(4 * (n / 32));
        uint32_t word = uint32_t(GetI32(mask, off));
        const uint32_t bit = 1u << (n % 32);
        word = bytes[n] == 1 ? (word | bit) : (word & ~bit);  // only 1 sets a bit
        PutI32(mask, off, int32_t(word));
    }
}

void WeekToClient(const uint8_t* dev, KX_TIME_SECTION (*week)[6])
{
    for (int d = 0; d < 8; ++d)
        for (int s = 0; s < 6; ++s) {
            // One row of six sections takes 6 * 28 = 168 bytes, so row 2, section 3 starts at 336
            // + 84 = 420.
            const uint8_t* sec = dev + 168 * d + 28 * s;
            KX_TIME_SECTION& t = week[d][s];
            // A nonzero device word is reduced to 1 on the way in; WeekToDevice writes the
            // client's value back as it stands.
            t.Enable = GetI32(sec, 0) != 0 ? 1 : 0;
            std::memcpy(t.Value, sec + 4, 24);
        }
}

void WeekToDevice(const KX_TIME_SECTION (*week)[6], uint8_t* dev)
{
    for (int d = 0; d < 8; ++d)
        for (int s = 0; s < 6; ++s) {
            uint8_t* sec = dev + 168 * d + 28 * s;
            const KX_TIME_SECTION& t = week[d][s];
            PutI32(sec, 0, t.Enable);
            std::memcpy(sec + 4, t.Value, 24);
        }
}

void LinkToClient(const uint8_t* b, KX_ALARM_LINK& l)
{
    l.F0 = b[kF0];
    l.F1 = b[kF1];
    l.F2 = b[kF2];
    l.F3 = b[kF3];
    l.F4 = b[kF4];
    l.F5 = b[kF5];
    l.F6 = b[kF6];
    l.F7 = b[kF7];
    l.H1 = GetI32(b, kH1);
    l.H2 = GetI32(b, kH2);
    l.H3 = GetI32(b, kH3);
    // The client's array sets the length, so it must not exceed the 512 bytes between 48 and the
    // week at 560.
    std::memcpy(l.BlockP, b + kBlockP, sizeof l.BlockP);
    MaskToBytes(b + kMaskA, l.MaskA, 64);
    MaskToBytes(b + kMaskB, l.MaskB, 64);
    MaskToBytes(b + kMaskC, l.MaskC, 64);
    MaskToBytes(b + kMaskD, l.MaskD, 32);
}

// Mirrors LinkToClient field by field, so a field added to one belongs in the other. Block bytes
// without a name here keep what the record already held.
void LinkToDevice(const KX_ALARM_LINK& l, uint8_t* b)
{
    b[kF0] = l.F0;
    b[kF1] = l.F1;
    b[kF2] = l.F2;
    b[kF3] = l.F3;
    b[kF4] = l.F4;
    b[kF5] = l.F5;
    b[kF6] = l.F6;
    b[kF7] = l.F7;
    PutI32(b, kH1, l.H1);
    PutI32(b, kH2, l.H2);
    PutI32(b, kH3, l.H3);
    std::memcpy(b + kBlockP, l.BlockP, sizeof l.BlockP);
    BytesToMask(l.MaskA, b + kMaskA, 64);
    BytesToMask(l.MaskB, b + kMaskB, 64);
    BytesToMask(l.MaskC, b + kMaskC, 64);
    BytesToMask(l.MaskD, b + kMaskD, 32);
}

// The grid of one channel from its device words and the device's grid size.
void GridToClient(int32_t login, int channel, const uint8_t* rec, KX_ALARM_CHANNEL& c)
{
    uint8_t size[8] = {};
    // The grid size comes from a separate request with its own 2000 ms limit. If that fails, the
    // full 32 by 32 is reported and the grid words are not decoded.
    if (DevGet(login, 13, channel, size, 8, 2000) <= 0) {
        c.Rows = kGridMax;
        c.Columns = kGridMax;
        return;
    }
    // The device's sizes are bounded by the 32 words of 32 bits it holds.
    const int rows = std::max(0, std::min(GetI32(size, 0), kGridMax));
    const int cols = std::max(0, std::min(GetI32(size, 4), kGridMax));
    c.Rows = rows;
    c.Columns = cols;
    for (int r = 0; r < rows; ++r) {
        uint32_t word = uint32_t(GetI32(rec, size_t(8 + 4 * r)));
        for (int col = 0; word != 0 && col < cols; ++col) {
            // Cells are stored column by column: bit 2 of row 5 goes to index 32 * 2 + 5 = 69.
            c.Grid[32 * col + r] = word & 1u;
            word >>= 1;
        }
    }
}

// Uses the client's own Rows and Columns, clamped to 0 to 32, and does not ask the device for its
// size. Words of rows past that count keep what the record held.
void GridToDevice(const KX_ALARM_CHANNEL& c, uint8_t* rec)
{
    const int rows = std::max(0, std::min(c.Rows, kGridMax));
    const int cols = std::max(0, std::min(c.Columns, kGridMax));
    for (int r = 0; r < rows; ++r) {
        uint32_t word = 0;
        // Runs from the last column down so that column 0 ends up in bit 0: cells 1, 0, 1 build 1,
        // then 2, then 5.
        for (int col = cols - 1; col >= 0; --col)
            word = (word << 1) | (c.Grid[32 * col + r] == 1 ? 1u : 0u);
        PutI32(rec, size_t(8 + 4 * r), int32_t(word));
    }
}

// The client side of one family's record.
struct ClientView {
    // Stays null for command 61, as do channels and result, so code that uses them must first rule
    // out a schedule view.
    KX_ALARM_HEAD* head = nullptr;
    KX_ALARM_CHANNEL* channels = nullptr;   // 64 of them
    KX_SCHEDULE_CFG* schedule = nullptr;    // command 61 instead
    uint8_t (*extra)[80] = nullptr;         // command 74
    int32_t* result = nullptr;
};

// Points into the caller's buffer and owns nothing. The buffer must really be the structure that
// belongs to the command, since the casts check nothing.
ClientView ViewOf(int command, int subKind, void* buffer)
{
    ClientView v;
    switch (command) {
    case 61:
        v.schedule = static_cast<KX_SCHEDULE_CFG*>(buffer);
        break;
    case 63:
    case 68: {
        auto* g = static_cast<KX_ALARM_GROUP_CFG*>(buffer);
        v.head = &g->Head;
        // Indexes by sub-kind unchecked, relying on FindKind having accepted it.
        v.channels = g->Ch[subKind];
        v.result = &g->Result;
        break;
    }
    case 74: {
        auto* e = static_cast<KX_ALARM_EX_CFG*>(buffer);
        v.head = &e->Head;
        v.channels = e->Ch;
        v.extra = e->Extra;
        v.result = &e->Result;
        break;
    }
    default: {
        auto* a = static_cast<KX_ALARM_CFG*>(buffer);
        v.head = &a->Head;
        v.channels = a->Ch;
        v.result = &a->Result;
        break;
    }
    }
    return v;
}

void ToClient(const AlarmKind& k, int32_t login, int n, const uint8_t* rec, ClientView& v)
{
    const uint8_t* block = rec + k.block;
    if (v.schedule) {
        KX_SCHEDULE_CHANNEL& s = v.schedule->Ch[n];
        s.Channel = n;
        s.Enable = rec[0];
        s.S1 = rec[4];
        WeekToClient(block + kWeek, s.Week);
        LinkToClient(block, s.Link);
        return;
    }
    KX_ALARM_CHANNEL& c = v.channels[n];
    c.Channel = n;
    c.Enable = rec[0];
    if (k.value != kNone)
        c.Value = GetI32(rec, size_t(k.value));
    if (k.flag2 != kNone)
        c.Flag2 = rec[k.flag2];
    // Command 68 keeps its extra bytes inside the channel, from 12 up to the value at 96. Command
    // 74 keeps them in a separate array beside the channels.
    if (k.extra != kNone && k.command == 68)
        std::memcpy(c.Extra, rec + k.extra, 84);
    if (k.extra != kNone && v.extra)
        std::memcpy(v.extra[n], rec + k.extra, 80);
    // This makes a device request, which is why login is passed in; converting 64 channels of this
    // kind costs 64 more requests.
    if (k.grid)
        GridToClient(login, n, rec, c);
    WeekToClient(block + kWeek, c.Week);
    LinkToClient(block, c.Link);
}

// Overlays only the known fields, so rec should already hold a record read from the device. The
// channel is chosen by n; the Channel member in the client's structure is not consulted.
void ToDevice(const AlarmKind& k, int n, const ClientView& v, uint8_t* rec)
{
    uint8_t* block = rec + k.block;
    if (v.schedule) {
        const KX_SCHEDULE_CHANNEL& s = v.schedule->Ch[n];
        rec[0] = s.Enable;
        rec[4] = s.S1;
        WeekToDevice(s.Week, block + kWeek);
        LinkToDevice(s.Link, block);
        return;
    }
    const KX_ALARM_CHANNEL& c = v.channels[n];
    rec[0] = c.Enable;
    if (k.value != kNone)
        PutI32(rec, size_t(k.value), c.Value);
    if (k.flag2 != kNone)
        rec[k.flag2] = c.Flag2;
    if (k.extra != kNone && k.command == 68)
        std::memcpy(rec + k.extra, c.Extra, 84);
    if (k.extra != kNone && v.extra)
        std::memcpy(rec + k.extra, v.extra[n], 80);
    if (k.grid)
        GridToDevice(c, rec);
    WeekToDevice(c.Week, block + kWeek);
    LinkToDevice(c.Link, block);
}

void StoreResult(const ClientView& v, int result)
{
    if (v.result)
        *v.result = result;
}

// Command 66: one flat record for the channel, its result slot at 4664.
bool ReadFlat(int32_t login, int channel, void* buffer)
{
    Bytes rec(4664);
    const int r = DevGet(login, 89, channel, rec.data(), 4664, 1000);
    // A result of 0 leaves the caller's buffer untouched, while a negative one still copies the
    // record and then stores the result behind it.
    if (r == 0)
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    out[0] = rec[0];
    std::memcpy(out + 4, rec.data() + 4, 4664 - 4);
    if (r < 1) {
        PutI32(out, 4664, r);
        return false;
    }
    return true;
}

// Sends the caller's record without reading the device first; bytes 1 to 3 go out as 0. The buffer
// must reach 4668 bytes, because a failed write puts its result at 4664.
bool WriteFlat(int32_t login, int channel, void* buffer)
{
    auto* in = static_cast<uint8_t*>(buffer);
    Bytes rec(4664);
    rec[0] = in[0];
    std::memcpy(rec.data() + 4, in + 4, 4664 - 4);
    const int r = DevSet(login, 89, channel, rec.data(), 4664, 2000);
    if (r > 0)
        return true;
    PutI32(in, 4664, r);
    return false;
}

}  // namespace

// Must list the commands in the FindKind table plus 66, which has no row there.
bool IsAlarmCommand(int command)
{
    switch (command) {
    case 61: case 63: case 64: case 65: case 66: case 67: case 68: case 74: case 75:
        return true;
    default:
        return false;
    }
}

// Channel -1 means all 64, and 0 to 63 means one. A failed read stores the device's result where
// the structure has a slot for it, and converts nothing.
bool ReadAlarm(int32_t login, int command, int channel, void* buffer, int timeoutMs, int subKind)
{
    if (command == 66)
        return subKind == 0 && ReadFlat(login, channel, buffer);
    const AlarmKind* k = FindKind(command, subKind);
    if (!k || channel < -1 || channel > 63)
        return false;
    const size_t one = size_t(k->size);
    const int dev = DeviceCommand(*k, subKind);
    ClientView v = ViewOf(command, subKind, buffer);
    // Sized for 64 records even when one is read, so that the others exist as zeros for the
    // conversion below.
    Bytes table(one * 64);
    if (channel >= 0) {
        const int r = DevGet(login, dev, channel, table.data() + one * size_t(channel), int(one), timeoutMs);
        if (r <= 0) {
            StoreResult(v, r);
            return false;
        }
        if (v.schedule) {
            ToClient(*k, login, channel, table.data() + one * size_t(channel), v);
            return true;
        }
        v.head->Channel = channel;
        v.head->SubKind = subKind;
        // Only the requested channel is converted for 63, so the caller's other channels stay as
        // they were.
        if (command == 63) {
            ToClient(*k, login, channel, table.data() + one * size_t(channel), v);
        } else {
            // The other channels are converted from their zeroed records.
            for (int n = 0; n < 64; ++n)
                ToClient(*k, login, n, table.data() + one * size_t(n), v);
        }
        return true;
    }
    if (v.schedule) {
        // The schedule is read for channel 0 and stands for every channel.
        if (DevGet(login, dev, 0, table.data(), int(one), timeoutMs) <= 0)
            return false;
        for (int n = 1; n < 64; ++n)
            std::memcpy(table.data() + one * size_t(n), table.data(), one);
        v.schedule->Channel = -1;
        v.schedule->Count = 64;
    } else {
        const int r = DevGet(login, dev, -1, table.data(), int(table.size()), timeoutMs);
        if (r <= 0) {
            StoreResult(v, r);
            return false;
        }
        v.head->Channel = -1;
        v.head->SubKind = subKind;
    }
    for (int n = 0; n < 64; ++n)
        ToClient(*k, login, n, table.data() + one * size_t(n), v);
    return true;
}

// Reads, overlays, then writes. A failed read ends the call before anything is sent and without
// storing a result.
bool WriteAlarm(int32_t login, int command, int channel, void* buffer, int subKind)
{
    if (command == 66)
        return subKind == 0 && WriteFlat(login, channel, buffer);
    const AlarmKind* k = FindKind(command, subKind);
    if (!k || channel < -1 || channel > 63)
        return false;
    const size_t one = size_t(k->size);
    const int dev = DeviceCommand(*k, subKind);
    const int readMs = command == 61 ? 1000 : 2000;
    ClientView v = ViewOf(command, subKind, buffer);
    // 61 has no result slot, and for 63 a failed write leaves the slot as it was.
    const bool keepsResult = command != 61 && command != 63;
    int r = 0;
    if (channel >= 0) {
        Bytes rec(one);
        if (DevGet(login, dev, channel, rec.data(), int(one), readMs) <= 0)
            return false;
        ToDevice(*k, channel, v, rec.data());
        r = DevSet(login, dev, channel, rec.data(), int(one), 2000);
    } else {
        // Every channel starts from channel 0's record.
        Bytes table(one * 64);
        if (DevGet(login, dev, 0, table.data(), int(one), readMs) <= 0)
            return false;
        // Fields the client does not carry therefore become the same on all channels, even where
        // the device held different values.
        for (int n = 1; n < 64; ++n)
            std::memcpy(table.data() + one * size_t(n), table.data(), one);
        for (int n = 0; n < 64; ++n)
            ToDevice(*k, n, v, table.data() + one * size_t(n));
        r = DevSet(login, dev, -1, table.data(), int(table.size()), 2000);
    }
    if (r > 0)
        return true;
    if (keepsResult)
        StoreResult(v, r);
    return false;
}

}  // namespace norvcfg

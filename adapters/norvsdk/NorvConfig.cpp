// NorvSDK configuration commands: dispatch of Zelk_GetDevConfig and Zelk_SetDevConfig, the
// commands whose device record passes through unchanged (one table), and the device, network,
// channel and list records converted field by field. Alarm families: NorvConfigAlarm.cpp;
// IP channels: NorvConfigIp.cpp.
#include "NorvConfig.h"
#include "NorvSdk.h"

#include "adapters/common/TextConvert.h"
#include "adapters/common/ZelkConfig.h"
#include "platform/quarvel/Quarvel.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace norvcfg {

// The result is the library's own, and callers here take 0 or less as failure. The count of bytes
// received is dropped, so a short answer looks like a full one; callers therefore start from
// zeroed records.
int DevGet(int32_t login, int command, int channel, void* buffer, int size, int timeoutMs)
{
    int returned = 0;
    return Quarvel_GetConfig(login, command, channel, buffer, size, &returned, timeoutMs);
}

// The code is returned unchanged rather than as a bool, because RestartOnNeed and WritePass must
// tell a needed restart or a timeout from other failures.
int DevSet(int32_t login, int command, int channel, const void* buffer, int size, int timeoutMs)
{
    return Quarvel_SetConfig(login, command, channel, buffer, size, timeoutMs);
}

// Turns a write result into success or failure. When the device asks for a restart, the write
// counts as done only if the restart command is accepted.
bool RestartOnNeed(int32_t login, int result)
{
    // This code is negative, so it has to be caught before the general test, which would report
    // the write as failed.
    if (result == QUARVEL_ERR_NEED_RESTART)  // the device applies the change after a restart
        return Quarvel_RestartDevice(login, 0, 5000) > 0;
    return result > 0;
}

namespace {

// Length of the longest prefix of text[0, n) that ends on a character boundary.
size_t CutLength(const char* text, size_t n, bool ansi)
{
    // Local text has to be walked from the start, since a second byte cannot be recognised from
    // behind. For the bytes 41 B0 A1 and n = 2, the walk passes 41, finds that B0 needs two bytes,
    // and returns 1.
    if (ansi) {
        size_t i = 0;
        while (i < n) {
            size_t len = static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
            if (i + len > n)
                break;
            i += len;
        }
        return i;
    }
    size_t i = n;
    // Step back over continuation bytes to the lead byte of the cut character, then check
    // whether that character is whole.
    size_t lead = i;
    // For E4 B8 AD cut at n = 2, lead goes from 2 to 1, where text[0] is the lead byte E4. It
    // needs 3 bytes and has 2, so the result is 0; with n = 3 all 3 bytes stay.
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    // No lead byte was found: the text is empty or consists of continuation bytes, and nothing of
    // it is kept.
    if (lead == 0)
        return lead == i ? i : 0;
    unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    // The ranges are tested from the highest down because they nest: E4 is also above C0 and would
    // count as a two-byte character if that test came first.
    size_t need = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t have = i - (lead - 1);
    return have >= need ? i : lead - 1;
}

// Converts a fixed-size field in place by way of two temporary strings. False means that a text
// was there and nothing came out of the conversion; the field has then been cleared already.
bool ConvertField(char* field, size_t size, bool toUtf8)
{
    if (size == 0)
        return true;
    // A field may be filled to its last byte without a terminator, so the length is bounded by the
    // field size. The copy in src supplies the terminator the converters need.
    const size_t len = strnlen(field, size);
    std::string src(field, len);
    // A two-byte local character can take three bytes in UTF-8, so that direction gets twice the
    // length. A text of 10 bytes gets a buffer of 22 bytes going to UTF-8 and 12 going back.
    std::string dst(toUtf8 ? 2 * len + 2 : len + 2, '\0');
    if (toUtf8)
        AnsiToUtf8(src.c_str(), &dst[0]);
    else
        Utf8ToAnsi(src.c_str(), &dst[0]);
    // dst still has its full allocated size, so the real length is found by looking for the
    // terminator.
    const size_t outLen = strnlen(dst.c_str(), dst.size());
    // The cut follows the encoding of the result, not of the source, hence the negated flag.
    CopyCut(field, size, dst.c_str(), outLen, !toUtf8);
    return len == 0 || outLen > 0;
}

}  // namespace

// Writes a text into a fixed-size field, shortened at a character boundary and always terminated.
// The text must not overlap the field, because the field is cleared before the text is read.
void CopyCut(char* field, size_t size, const char* text, size_t length, bool ansi)
{
    if (size == 0)
        return;
    // Clearing the whole field supplies the terminator and keeps remains of a longer old text out
    // of records sent on as a block.
    std::memset(field, 0, size);
    // One byte is kept for the terminator: a 40-byte text in a 32-byte field is limited to 31
    // bytes before the boundary check.
    size_t n = std::min(length, size - 1);
    // A UTF-8 text that fits is copied as it is. Local text is checked even when it fits, because
    // a field read from the device may itself end in half a character, whose lead byte would
    // swallow what follows it.
    if (n < length)
        n = CutLength(text, n, ansi);
    else if (ansi)
        n = CutLength(text, n, true);
    std::memcpy(field, text, n);
}

// The field keeps its size while the text can grow. Eleven two-byte characters in a 24-byte field,
// at three bytes each in UTF-8, make 33 bytes; the limit is 23, so 7 whole characters in 21 bytes
// remain.
bool FieldToUtf8(char* field, size_t size)
{
    return ConvertField(field, size, true);
}

bool FieldToAnsi(char* field, size_t size)
{
    return ConvertField(field, size, false);
}

// Strict reading of four decimal numbers into one word. On false the word is left as it was, so a
// caller must test the result before using it.
bool ParseDotted(const char* text, size_t size, uint32_t* word)
{
    const size_t len = strnlen(text, size);
    // A text with fewer than three dots, an empty one included, counts as no address: it gives 0
    // and succeeds. WriteNetwork therefore accepts an empty field and sends 0.0.0.0.
    if (std::count(text, text + len, '.') < 3) {
        *word = 0;
        return true;
    }
    uint8_t bytes[4] = {};
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        // Up to three digits before each of the first three dots; the rest is the fourth number.
        unsigned value = 0;
        size_t digits = 0;
        while (pos < len && text[pos] != '.') {
            // The fourth digit is refused before it is added, so the value stays at 999 or less
            // and cannot overflow.
            if (text[pos] < '0' || text[pos] > '9' || digits == 3)
                return false;
            value = value * 10 + unsigned(text[pos] - '0');
            ++digits;
            ++pos;
        }
        // An empty part, as in 1..2.3, and a number such as 256 are both refused here.
        if (digits == 0 || value > 255)
            return false;
        bytes[part] = uint8_t(value);
        // The first three parts must end at a dot, the fourth at the end of the text, so 1.2.3.4.5
        // fails on the dot after the 4.
        if (part < 3) {
            if (pos >= len || text[pos] != '.')
                return false;
            ++pos;
        } else if (pos != len) {
            return false;
        }
    }
    std::memcpy(word, bytes, 4);
    return true;
}

// The longest result has 15 characters, so a field of 16 bytes holds any address with its
// terminator; a smaller one gets a shortened text.
void FormatDotted(uint32_t word, char* out, size_t size)
{
    uint8_t b[4];
    std::memcpy(b, &word, 4);
    std::memset(out, 0, size);
    std::snprintf(out, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

void SoftwareDate(const void* info, char out[32])
{
    // The fixed width makes strcmp order the texts as dates. Without padding, 2017-9-5 would read
    // 201795 and sort after 20171010. A zeroed record gives 00000000, which sorts before any real
    // date.
    std::snprintf(out, 32, "%04d%02d%02d", GetI32(info, 192), GetI32(info, 196), GetI32(info, 200));
}

}  // namespace norvcfg

using namespace norvcfg;

namespace {

// The mark has to differ from -1, which is itself a valid channel in the table and stands for all
// channels. Pick replaces it by the value of the call.
constexpr int kCaller = -1000;  // the caller's timeout, or the caller's channel
// The last field used here is the integer at 404, which ends exactly at 408; a smaller record
// would put that read past its end.
constexpr int kInfoSize = 408;

// Bits that may be combined in a row. ReadPass tests kWholeTable and kRestartAfterRead, WritePass
// the other three. kWholeTable has effect only in per-channel rows, kRestartAfterRead and
// kSoftTimeout only in the others.
enum RowFlag : unsigned {
    kRestart = 1,          // a write result of -11401 restarts the device
    kWholeTable = 2,       // a one-channel read copies the whole (zeroed) local table
    kRestartAfterRead = 4, // a successful read restarts the device
    kAllChannelsOnly = 8,  // the write needs channel -1
    kSoftTimeout = 16,     // a write result of -10005 counts when the record's integer at 16 is set
};

// A command whose device record passes through unchanged. Per-channel tables (perChannel > 0)
// hold 64 records of that size: channel -1 moves the table, a channel its record.
struct PassRow {
    int command;
    // A readDev of 0 marks a command that cannot be read. readAllMs applies to channel -1 of a
    // per-channel row; every other read uses readMs.
    int readDev, readSize, readChannel, readMs, readAllMs;
    // A writeDev of 0 marks a read-only command. Row 72, for example, sends 2184 bytes as device
    // command 85 to channel -1 whatever channel the client names, waits 2000 ms, and restarts the
    // device if it asks for that.
    int writeDev, writeSize, writeChannel, writeMs, writeAllMs;
    // When this is set, ReadPass and WritePass take sizes and channels from it and from the call,
    // and leave the size and channel columns unused.
    int perChannel;
    unsigned flags;
};

// clang-format off
const PassRow kPassRows[] = {
    // cmd  rDev rSize  rCh      rMs      rAllMs  wDev wSize  wCh      wMs     wAllMs perCh flags
    {7,    92,  520,   kCaller, 3000,    0,      0,   0,     0,       0,      0,     0,    0},
    {43,   21,  60,    kCaller, 2000,    2000,   21,  60,    kCaller, 2000,   4000,  60,   kWholeTable},
    {44,   83,  60,    kCaller, 2000,    2000,   83,  60,    kCaller, 2000,   4000,  60,   kWholeTable},
    {45,   11,  3204,  0,       2000,    0,      0,   0,     0,       0,      0,     0,    0},
    {46,   84,  3204,  0,       2000,    0,      0,   0,     0,       0,      0,     0,    0},
    {53,   93,  1028,  0,       kCaller, 0,      0,   0,     0,       0,      0,     0,    0},
    {54,   9,   252,   kCaller, 3000,    0,      0,   0,     0,       0,      0,     0,    0},
    {55,   88,  60,    kCaller, 3000,    0,      0,   0,     0,       0,      0,     0,    0},
    {56,   78,  80,    kCaller, 1000,    0,      78,  5120,  kCaller, 2000,   0,     0,    0},
    {57,   78,  24,    kCaller, 1000,    0,      78,  24,    kCaller, 2000,   0,     0,    0},
    {58,   134, 212,   kCaller, 1000,    0,      134, 212,   kCaller, 2000,   0,     0,    0},
    {59,   135, 36,    -1,      1000,    0,      0,   0,     0,       0,      0,     0,    0},
    {62,   28,  256,   -1,      1000,    0,      28,  256,   -1,      2000,   0,     0,    0},
    {70,   143, 96,    kCaller, kCaller, 0,      143, 96,    -1,      2000,   0,     0,    0},
    {71,   43,  8,     -1,      1000,    0,      43,  8,     -1,      2000,   0,     0,    0},
    {72,   85,  2184,  -1,      1000,    0,      85,  2184,  -1,      2000,   0,     0,    kRestart},
    {73,   203, 4,     kCaller, 3000,    0,      203, 4,     -1,      2000,   0,     0,    0},
    {81,   53,  65536, kCaller, kCaller, 0,      0,   0,     0,       0,      0,     0,    0},
    {82,   51,  65536, kCaller, kCaller, 0,      0,   0,     0,       0,      0,     0,    0},
    {83,   52,  65536, kCaller, kCaller, 0,      0,   0,     0,       0,      0,     0,    kRestartAfterRead},
    {84,   0,   0,     0,       0,       0,      33,  40,    -1,      2000,   0,     0,    kRestart | kSoftTimeout},
    {101,  23,  1552,  kCaller, 3000,    3000,   23,  1552,  kCaller, 3000,   3000,  1552, 0},
    {111,  36,  516,   -1,      1000,    0,      36,  516,   -1,      2000,   0,     0,    0},
    {112,  15,  324,   -1,      1000,    0,      0,   0,     0,       0,      0,     0,    0},
    {113,  38,  1680,  -1,      1000,    0,      38,  1680,  -1,      2000,   0,     0,    0},
    {114,  39,  524,   -1,      1000,    0,      39,  524,   -1,      2000,   0,     0,    0},
    {115,  39,  540,   -1,      1000,    0,      39,  540,   -1,      2000,   0,     0,    0},
    {118,  57,  1720,  -1,      1000,    0,      57,  1720,  -1,      2000,   0,     0,    0},
    {119,  65,  16,    -1,      1000,    0,      65,  16,    -1,      2000,   0,     0,    0},
    {120,  60,  208,   -1,      1000,    0,      60,  208,   -1,      2000,   0,     0,    0},
    {122,  37,  144,   -1,      1000,    0,      37,  144,   -1,      1000,   0,     0,    0},
    {123,  66,  284,   -1,      1000,    0,      66,  284,   -1,      2000,   0,     0,    0},
    {124,  67,  4484,  -1,      1000,    0,      0,   0,     0,       0,      0,     0,    0},
    {125,  41,  216,   -1,      1000,    0,      41,  216,   -1,      2000,   0,     0,    0},
    {126,  42,  212,   -1,      1000,    0,      42,  212,   -1,      2000,   0,     0,    kRestart},
    {127,  40,  208,   -1,      1000,    0,      40,  208,   -1,      2000,   0,     0,    0},
    {128,  73,  412,   -1,      1000,    0,      73,  412,   -1,      2000,   0,     0,    kRestart},
    {130,  69,  1380,  -1,      1000,    0,      69,  1380,  -1,      2000,   0,     0,    0},
    {131,  74,  68,    -1,      1000,    0,      74,  68,    -1,      2000,   0,     0,    0},
    {132,  81,  124,   -1,      1000,    0,      81,  124,   -1,      2000,   0,     0,    0},
    {133,  82,  68,    -1,      1000,    0,      82,  68,    -1,      2000,   0,     0,    kRestart},
    {141,  0,   0,     0,       0,       0,      8,   100,   -1,      2000,   0,     0,    0},
    {142,  34,  2504,  kCaller, 3000,    0,      0,   0,     0,       0,      0,     0,    0},
    {143,  0,   0,     0,       0,       0,      29,  24,    -1,      300000, 0,     0,    kRestart | kAllChannelsOnly},
    {145,  115, 324,   kCaller, 3000,    0,      115, 324,   -1,      2000,   0,     0,    0},
    {146,  114, 4,     kCaller, 3000,    0,      114, 4,     -1,      2000,   0,     0,    0},
    {147,  116, 2052,  kCaller, 3000,    0,      0,   0,     0,       0,      0,     0,    0},
    {149,  111, 288,   kCaller, 3000,    0,      111, 288,   -1,      2000,   0,     0,    0},
    {150,  111, 1640,  kCaller, 3000,    0,      111, 1640,  -1,      2000,   0,     0,    0},
    {152,  61,  200,   kCaller, 3000,    0,      0,   0,     0,       0,      0,     0,    0},
    {153,  104, 104,   -1,      1000,    0,      104, 104,   -1,      2000,   0,     0,    kRestart},
    {154,  112, 8,     kCaller, kCaller, 0,      112, 8,     -1,      5000,   0,     0,    0},
    {155,  48,  8196,  kCaller, 2000,    0,      0,   0,     0,       0,      0,     0,    0},
    {156,  64,  196,   kCaller, 2000,    0,      0,   0,     0,       0,      0,     0,    0},
    {157,  156, 4,     -1,      1000,    0,      0,   0,     0,       0,      0,     0,    0},
    {168,  172, 260,   kCaller, 1000,    0,      172, 260,   kCaller, 2000,   0,     0,    kRestart},
    {169,  175, 1280,  -1,      1000,    0,      0,   0,     0,       0,      0,     0,    0},
    {170,  189, 32,    kCaller, 2000,    0,      189, 32,    -1,      3000,   0,     0,    0},
    {174,  123, 352,   kCaller, 2000,    4000,   123, 352,   kCaller, 2000,   4000,  352,  kWholeTable},
};
// clang-format on

const PassRow* FindPass(int command)
{
    // The first matching row wins, so a second row for the same command would have no effect. The
    // pointer stays valid because the table is static.
    for (auto& r : kPassRows)
        if (r.command == command)
            return &r;
    return nullptr;
}

int Pick(int value, int caller)
{
    return value == kCaller ? caller : value;
}

// Reads go into a local block and reach the client's buffer after the device has answered, so a
// failed read leaves that buffer untouched. No buffer length is passed in; the client must supply
// the full record or the full table.
bool ReadPass(const PassRow& row, int32_t login, int channel, void* buffer, int T)
{
    if (!row.readDev)
        return false;
    if (row.perChannel > 0) {
        const size_t one = size_t(row.perChannel);
        // The block covers all 64 records even for a single channel, 3840 bytes for a record of
        // 60, so that kWholeTable can hand it over whole.
        Bytes table(one * 64);
        if (channel == -1) {
            if (DevGet(login, row.readDev, -1, table.data(), int(table.size()), row.readAllMs) <= 0)
                return false;
            std::memcpy(buffer, table.data(), table.size());
            return true;
        }
        // The range is checked before the channel becomes an offset into the table.
        if (channel < 0 || channel > 63)
            return false;
        uint8_t* slot = table.data() + one * size_t(channel);
        if (DevGet(login, row.readDev, channel, slot, int(one), Pick(row.readMs, T)) <= 0)
            return false;
        // Command 43 for channel 3 overwrites 3840 bytes, of which 180 to 239 carry data and the
        // rest are zero. Command 101 for channel 3 writes the 1552 bytes from 4656 and leaves the
        // client's other records alone.
        if (row.flags & kWholeTable)
            std::memcpy(buffer, table.data(), table.size());
        else
            std::memcpy(static_cast<uint8_t*>(buffer) + one * size_t(channel), slot, one);
        return true;
    }
    Bytes local(static_cast<size_t>(row.readSize));
    if (DevGet(login, row.readDev, Pick(row.readChannel, channel), local.data(), row.readSize,
               Pick(row.readMs, T)) <= 0)
        return false;
    std::memcpy(buffer, local.data(), local.size());
    // The restart is ordered after the record has been copied out, when nothing more is needed
    // from the device.
    if (row.flags & kRestartAfterRead)
        Quarvel_RestartDevice(login, 0, 5000);  // its outcome does not change the read's
    return true;
}

bool WritePass(const PassRow& row, int32_t login, int channel, const void* buffer)
{
    if (!row.writeDev)
        return false;
    // Refused before anything is sent, so a call for a single channel cannot set off the command
    // on the whole device.
    if ((row.flags & kAllChannelsOnly) && channel != -1)
        return false;
    int result = 0;
    if (row.perChannel > 0) {
        const size_t one = size_t(row.perChannel);
        if (channel == -1) {
            result = DevSet(login, row.writeDev, -1, buffer, int(one * 64), row.writeAllMs);
        } else if (channel >= 0 && channel <= 63) {
            // The client's buffer is a full table even when one channel is written. Command 174
            // for channel 2 sends the bytes 704 to 1055.
            result = DevSet(login, row.writeDev, channel, static_cast<const uint8_t*>(buffer) + one * size_t(channel),
                            int(one), row.writeMs);
        } else {
            return false;
        }
    } else {
        Bytes local(static_cast<size_t>(row.writeSize));
        std::memcpy(local.data(), buffer, local.size());
        result = DevSet(login, row.writeDev, Pick(row.writeChannel, channel), local.data(), row.writeSize,
                        row.writeMs);
        // The timeout must be caught here, since the last line would count it as a failure. The
        // integer at 16 is taken from the record just sent.
        if ((row.flags & kSoftTimeout) && result == QUARVEL_ERR_TIMEOUT && GetI32(local.data(), 16) != 0)
            return true;
    }
    // Without kRestart, a device that asks for a restart is not restarted and the write is
    // reported as failed.
    return (row.flags & kRestart) ? RestartOnNeed(login, result) : result > 0;
}

// Reads of a device command that takes an input record (116, 117, 148).
struct InputRow {
    int command, device, inputSize, replySize;
};
// Commands 116 and 117 use the same device command and reply size and differ in the size of the
// input record, 524 or 540 bytes.
const InputRow kInputRows[] = {{116, 101, 524, 604}, {117, 101, 540, 604}, {148, 117, 32, 10500}};

// The record gets its full size and is zeroed before the call, also when the caller reuses it.
// Callers that ignore the result can therefore still read any offset up to its end.
bool ReadDeviceInfo(int32_t login, int channel, int timeoutMs, Bytes& info)
{
    info.assign(kInfoSize, 0);
    return DevGet(login, 17, channel, info.data(), kInfoSize, timeoutMs) > 0;
}

// ---- device, network and channel records

const char* const kKindTexts[] = {"DVR", "NVR", "IPC", "HVR", "IVR", "MVR"};

// A device text field converted to UTF-8 into a client field.
void TextToUtf8(char* dst, size_t dstSize, const uint8_t* src, size_t srcSize)
{
    // The source field may lack a terminator, so its length is bounded by the field and the text
    // is copied into a string that has one.
    std::string text(reinterpret_cast<const char*>(src), strnlen(reinterpret_cast<const char*>(src), srcSize));
    std::string utf8(2 * text.size() + 2, '\0');
    AnsiToUtf8(text.c_str(), &utf8[0]);
    CopyCut(dst, dstSize, utf8.c_str(), strnlen(utf8.c_str(), utf8.size()), false);
}

bool ReadChannelNames(int32_t login, int channel, void* buffer)
{
    // 64 names of 64 bytes make the 4096. The loop fills each of the 64 slots, whichever channel
    // was asked for.
    Bytes names(4096);
    if (DevGet(login, 31, channel, names.data(), 4096, 1000) <= 0)
        return false;
    auto* out = static_cast<KX_CHANNELNAME_CFG*>(buffer);
    for (int n = 0; n < 64; ++n) {
        out->Slot[n].Index = n;
        TextToUtf8(out->Slot[n].Name, sizeof out->Slot[n].Name, names.data() + 64 * n, 64);
    }
    return true;
}

bool ReadDeviceInfoCfg(int32_t login, void* buffer, int T)
{
    Bytes info;
    // The one read this record cannot do without; when it fails, the client's buffer has not been
    // touched.
    if (!ReadDeviceInfo(login, 0, T, info))
        return false;
    auto* out = static_cast<KX_DEVICE_INFO_CFG*>(buffer);
    TextToUtf8(out->Text224, sizeof out->Text224, info.data() + 224, 64);
    TextToUtf8(out->Version, sizeof out->Version, info.data(), 128);
    TextToUtf8(out->Text128, sizeof out->Text128, info.data() + 128, 64);
    out->Value296 = GetI32(info.data(), 296);
    out->Value300 = GetI32(info.data(), 300);
    out->Value288 = GetI32(info.data(), 288);
    out->ChannelCount = GetI32(info.data(), 324);
    out->Value404 = GetI32(info.data(), 404);
    std::memset(out->KindText, 0, sizeof out->KindText);
    const int32_t kind = GetI32(info.data(), 312);
    // A kind outside 0 to 5 would index past the table and leaves the text empty instead; kind 2
    // gives IPC.
    if (kind >= 0 && kind <= 5)
        std::strcpy(out->KindText, kKindTexts[kind]);
    uint8_t reply[100] = {};
    const char* model = reinterpret_cast<const char*>(info.data() + 332);
    const size_t modelLen = strnlen(model, 64);
    // This second call is optional: when it fails, the text chosen from the table stands.
    if (Quarvel_GetDeviceKind(login, reply, sizeof reply, T) > 0) {
        const int32_t k = GetI32(reply, 0);
        // For these three kinds the model text at 332 replaces the general one, provided it is not
        // empty. It is cut as local text because it is copied without conversion.
        if ((k == 17 || k == 20 || k == 22) && modelLen > 0)
            CopyCut(out->KindText, sizeof out->KindText, model, modelLen, true);
    }
    std::memset(out->DateText, 0, sizeof out->DateText);
    // Year, month and day are followed by a jump from 200 to 208: the integer at 204 has no place
    // in the text. The result looks like 2018-09-03 08:05:00.
    std::snprintf(out->DateText, sizeof out->DateText, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", GetI32(info.data(), 192),
                  GetI32(info.data(), 196), GetI32(info.data(), 200), GetI32(info.data(), 208),
                  GetI32(info.data(), 212), GetI32(info.data(), 216));
    return true;
}

bool ReadChannelStats(int32_t login, void* buffer, int T)
{
    // The client receives 512 bytes: two integers for each of the 64 channels, the device's value
    // and the one derived from it.
    int32_t values[64] = {};
    if (Quarvel_GetChannelStats(login, values, 64, T) <= 0)
        return false;
    for (int n = 0; n < 64; ++n) {
        PutI32(buffer, size_t(8 * n), values[n]);
        // The product is formed in 64 bits, as values from 596524 up would overflow 32.
        // Multiplying first keeps the precision: 1000 gives 3515, while dividing first would give
        // 0. A value of 2048 gives 7200.
        PutI32(buffer, size_t(8 * n + 4), int32_t(int64_t(values[n]) * 3600 / 1024));
    }
    return true;
}

bool ReadNetwork(int32_t login, void* buffer, int T)
{
    KX_CONFIG_NET_COMMON net{};
    if (DevGet(login, 20, -1, &net, sizeof net, T) <= 0)
        return false;
    Bytes n9(252);
    uint8_t r37[144] = {};
    // Device command 37 is asked for only when the integer at 64 of record 9 is set. If either
    // read fails or the integer is 0, r37 normally stays zeroed and the four flags come out as 0.
    if (DevGet(login, 9, -1, n9.data(), 252, 1000) > 0 && GetI32(n9.data(), 64) != 0)
        DevGet(login, 37, -1, r37, sizeof r37, T);
    auto* out = static_cast<KX_NET_CONFIGURE*>(buffer);
    // Set after the required read has succeeded; on a failed one the function has returned without
    // touching the buffer.
    out->ReadDone = 1;
    FormatDotted(net.Gateway, out->Gateway, sizeof out->Gateway);
    FormatDotted(net.IpAddr, out->IpAddr, sizeof out->IpAddr);
    FormatDotted(net.NetMask, out->NetMask, sizeof out->NetMask);
    CopyCut(out->Text, sizeof out->Text, net.Text109, strnlen(net.Text109, sizeof net.Text109), true);
    out->Port = net.Port;
    out->Value96 = net.Value76;
    out->Value100 = net.Value88;
    // The 144 bytes hold four entries of 36, and the first integer of each is reduced to 0 or 1.
    for (int i = 0; i < 4; ++i)
        out->Flags[i] = GetI32(r37, size_t(36 * i)) != 0 ? 1 : 0;
    return true;
}

bool WriteNetwork(int32_t login, const void* buffer, int32_t option)
{
    const auto* in = static_cast<const KX_NET_CONFIGURE*>(buffer);
    // A malformed address sends nothing (its bytes would wrap into a wrong address).
    uint32_t address = 0, mask = 0, gateway = 0;
    // The three addresses are parsed before the first device call, so one bad field cannot leave
    // the device with half of a new address set.
    if (!ParseDotted(in->IpAddr, sizeof in->IpAddr, &address) || !ParseDotted(in->NetMask, sizeof in->NetMask, &mask) ||
        !ParseDotted(in->Gateway, sizeof in->Gateway, &gateway))
        return false;
    KX_CONFIG_NET_COMMON net{};
    // The present record is read first because the client's record does not carry every field;
    // whatever is not overwritten below goes back as the device had it.
    if (DevGet(login, 20, -1, &net, sizeof net, -1) <= 0)
        return false;
    // Option 0 is the full write. Any other value changes the three addresses and the port and
    // keeps the device's text and the two other values.
    if (option == 0) {
        CopyCut(net.Text109, sizeof net.Text109, in->Text, strnlen(in->Text, sizeof in->Text), true);
        net.Value88 = in->Value100;
        net.Value76 = in->Value96;
    }
    net.Gateway = gateway;
    net.NetMask = mask;
    net.IpAddr = address;
    net.Port = in->Port;
    DevSet(login, 20, -1, &net, sizeof net, 1000);  // the device may answer only after it moved
    if (option == 0) {
        uint8_t r37[144] = {};
        // Again a read before the write, since only the first integer of each 36-byte entry comes
        // from the client. When the read fails, the flags are skipped and the result does not
        // change.
        if (DevGet(login, 37, -1, r37, sizeof r37, 1000) > 0) {
            for (int i = 0; i < 4; ++i)
                PutI32(r37, size_t(36 * i), in->Flags[i]);
            DevSet(login, 37, -1, r37, sizeof r37, 1000);
        }
    }
    // The write results are not examined, so true means that the settings were sent, not that the
    // device took them.
    return true;
}

// Device command 30 offsets of a channel entry's integers and bytes.
const int kEntryA[4] = {232, 236, 240, 244};
// The positions match the indexes of ValueA and ValueB. ReadChannelCfg and WriteChannelCfg share
// both lists, so a changed offset applies in both directions.
const int kEntryB[4] = {260, 264, 268, 272};

bool ReadChannelCfg(int32_t login, int channel, void* buffer, int T)
{
    // Up to four device calls follow, and each gets a quarter of the caller's time: with 4000 ms,
    // 1000 each, so that together they keep within it.
    const int quarter = T / 4;
    Bytes r30(348), r31(4096), r92(520), r75(48);
    if (DevGet(login, 30, channel, r30.data(), 348, quarter) <= 0 ||
        DevGet(login, 31, -1, r31.data(), 4096, quarter) <= 0)
        return false;
    // These two reads may fail without failing the call, because their blocks start out zeroed.
    DevGet(login, 92, -1, r92.data(), 520, quarter);
    DevGet(login, 75, -1, r75.data(), 48, quarter);
    // A channel outside 0 to 63 has no entry in the client's record; nothing is copied, and the
    // result still reports the reads.
    if (channel >= 0 && channel <= 63) {
        auto* out = static_cast<KX_CHANNEL_CFG*>(buffer);
        out->Channel = channel;
        KX_CHANNEL_ENTRY& e = out->Entry[channel];
        e.Channel = channel;
        const char* name = reinterpret_cast<const char*>(r31.data() + 64 * channel);
        CopyCut(e.Name, sizeof e.Name, name, strnlen(name, 64), true);
        for (int i = 0; i < 4; ++i) {
            e.ValueA[i] = GetI32(r30.data(), size_t(kEntryA[i]));
            e.ValueB[i] = GetI32(r30.data(), size_t(kEntryB[i]));
        }
        e.Byte249 = r30[249];
        e.Byte277 = r30[277];
        std::memcpy(out->Block92, r92.data(), 520);
        std::memcpy(out->Block75, r75.data(), 48);
    }
    return true;
}

// The buffer is not const because Count is set in the client's own record. The name is checked
// before the first device call, so a bad one changes nothing on the device.
bool WriteChannelCfg(int32_t login, int channel, void* buffer)
{
    auto* in = static_cast<KX_CHANNEL_CFG*>(buffer);
    std::string ansiName;
    if (channel >= 0 && channel <= 63) {
        const KX_CHANNEL_ENTRY& e = in->Entry[channel];
        const size_t len = strnlen(e.Name, sizeof e.Name);
        if (len == sizeof e.Name)
            return false;  // a name must end within its field
        std::string name(e.Name, len);
        std::string converted(len + 2, '\0');
        Utf8ToAnsi(name.c_str(), &converted[0]);
        ansiName.assign(converted.c_str());
        if (len > 0 && ansiName.empty())
            return false;  // nothing of the name could be converted
    }
    Bytes r30(348), r31(4096);
    if (DevGet(login, 30, channel, r30.data(), 348, 1000) <= 0)
        return false;
    // A failed read is remembered instead of ending the call: writing the table back without it
    // would blank the names of the other 63 channels.
    const bool haveNames = DevGet(login, 31, -1, r31.data(), 4096, 1000) > 0;
    in->Count = 64;
    bool restarted = false;
    if (channel >= 0 && channel <= 63) {
        const KX_CHANNEL_ENTRY& e = in->Entry[channel];
        for (int i = 0; i < 4; ++i) {
            PutI32(r30.data(), size_t(kEntryA[i]), e.ValueA[i]);
            PutI32(r30.data(), size_t(kEntryB[i]), e.ValueB[i]);
        }
        r30[249] = e.Byte249;
        r30[277] = e.Byte277;
        std::memcpy(r30.data() + 280, e.Name, sizeof e.Name);
        if (haveNames) {
            NorvDebug("-----strChannelName %s-----\n", ansiName.c_str());
            // One slot is replaced in the table read from the device; the table is later written
            // as a whole, so the other names go back unchanged.
            CopyCut(reinterpret_cast<char*>(r31.data() + 64 * channel), 64, ansiName.data(), ansiName.size(), true);
        }
        DevSet(login, 30, channel, r30.data(), 348, 2000);
        DevSet(login, 75, -1, in->Block75, 48, 1000);
        Bytes info;
        ReadDeviceInfo(login, 0, 2000, info);
        // Kind 2, IPC in kKindTexts, gets no write of device command 92.
        if (GetI32(info.data(), 312) != 2) {
            const int r = DevSet(login, 92, -1, in->Block92, 520, 1000);
            if (r == QUARVEL_ERR_NEED_RESTART)
                restarted = Quarvel_RestartDevice(login, 0, 5000) > 0;
        }
    }
    if (!haveNames)
        return restarted;
    // The name table is written last, for all channels at once. A failure here still counts as
    // success when a restart was accepted just before.
    return DevSet(login, 31, -1, r31.data(), 4096, 1000) > 0 || restarted;
}

bool ReadAbilities(int32_t login, int channel, void* buffer)
{
    // The channel selects the form of the answer: 2 gives a device record of 4692 bytes as it is,
    // 0 the flags computed below, and other values are refused. For 2 the buffer is cleared first,
    // even if the read then fails.
    if (channel == 2) {
        std::memset(buffer, 0, 4692);
        return DevGet(login, 10, 0, buffer, 4692, 1000) > 0;
    }
    if (channel != 0)
        return false;
    Bytes info, n9(252), s135(36);
    const bool haveInfo = ReadDeviceInfo(login, 0, 2000, info);
    // A failed read is not an error here. The block is zeroed again, so nothing left in it by the
    // failed call can turn on a flag.
    if (DevGet(login, 9, 0, n9.data(), 252, 1000) <= 0)
        std::fill(n9.begin(), n9.end(), 0);
    if (DevGet(login, 135, 0, s135.data(), 36, 1000) <= 0)
        std::fill(s135.begin(), s135.end(), 0);
    if (!haveInfo)
        std::fill(info.begin(), info.end(), 0);
    // Starting from zero matters because some flags, such as 5 and 21 to 23, are not assigned
    // below and have to reach the client as 0.
    KX_ABILITY_CFG a{};
    auto N = [&](size_t off) { return GetI32(n9.data(), off) != 0; };
    // A word of single-bit abilities. A value of 0x9000 sets flags 12, 15 and 16, from the bits
    // 0x1000 and 0x8000.
    const uint32_t M = uint32_t(GetI32(n9.data(), 236));
    const int32_t kind = GetI32(info.data(), 312);
    const bool s3 = s135[3] != 0;
    a.Flag[0] = haveInfo;
    a.Flag[1] = N(64) && N(88);
    a.Flag[2] = haveInfo && kind != 1;
    a.Flag[3] = haveInfo;
    a.Flag[4] = N(196);
    a.Flag[6] = N(8);
    a.Flag[7] = GetI32(info.data(), 296) != 0;
    a.Flag[8] = GetI32(info.data(), 300) != 0;
    a.Flag[9] = N(16);
    a.Flag[10] = N(20);
    a.Flag[11] = N(24);
    a.Flag[12] = (M & 0x1000) || s3;
    a.Flag[13] = (M & 0x800) || s3;
    a.Flag[14] = (M & 0x4000) != 0;
    a.Flag[15] = (M & (0x8000 | 0x10000 | 0x20000)) != 0;
    // Set when at least one of the flags 16, 17 and 18 is.
    a.Flag[16] = (M & 0x8000) != 0;
    a.Flag[17] = (M & 0x10000) != 0;
    a.Flag[18] = (M & 0x20000) != 0;
    // Needs kind 1 or 3 and a count of at least 1 at 324. A device of kind 1 with a count of 0
    // fails this test and gets flag 27 instead.
    a.Flag[19] = haveInfo && (kind == 1 || kind == 3) && GetI32(info.data(), 324) >= 1;
    a.Flag[20] = (M & 0x40) != 0;
    a.Flag[24] = N(56);
    a.Flag[25] = (M & 0x200) != 0;
    a.Flag[26] = (M & 0x400) != 0;
    // Flags 19 and 27 exclude each other, and without device information both are 0. This line has
    // to follow the assignment of flag 19.
    a.Flag[27] = haveInfo && !a.Flag[19];
    a.Flag[28] = (M & 0x200000) != 0;
    a.Flag[29] = (M & 0x400000) != 0;
    a.Flag[30] = (M & 0x20) != 0;
    std::memcpy(buffer, &a, sizeof a);
    return true;
}

bool ReadNetExtra(int32_t login, void* buffer, int T)
{
    uint8_t rec[144] = {};
    // The 112 bytes asked for end exactly where the text does, at 80 + 32.
    if (DevGet(login, 168, -1, rec, 112, T) <= 0)
        return false;
    auto* out = static_cast<KX_NET_EXTRA_CFG*>(buffer);
    FormatDotted(uint32_t(GetI32(rec, 68)), out->Address1, sizeof out->Address1);
    FormatDotted(uint32_t(GetI32(rec, 72)), out->Address2, sizeof out->Address2);
    FormatDotted(uint32_t(GetI32(rec, 76)), out->Address3, sizeof out->Address3);
    CopyCut(out->Text, sizeof out->Text, reinterpret_cast<const char*>(rec + 80), strnlen(reinterpret_cast<const char*>(rec + 80), 32), true);
    return true;
}

// ---- commands with code of their own

bool ReadClock(int32_t login, void* buffer)
{
    Bytes rec(192);
    uint8_t net[144] = {};
    if (DevGet(login, 18, 0, rec.data(), 192, 1000) <= 0 || DevGet(login, 20, -1, net, 144, 2000) <= 0)
        return false;
    // The client knows one record of 192 bytes: its bytes 44 to 107 are overwritten with the first
    // 64 of the network record. WriteClock takes them apart again.
    std::memcpy(rec.data() + 44, net, 64);
    std::memcpy(buffer, rec.data(), 192);
    return true;
}

bool WriteClock(int32_t login, const void* buffer)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint8_t net[144] = {};
    // The network record is read first so that the 80 bytes the client does not carry keep their
    // values. If the read fails this part is skipped, as writing would send zeros for them.
    if (DevGet(login, 20, -1, net, 144, 2000) > 0) {
        std::memcpy(net, in + 44, 64);
        DevSet(login, 20, -1, net, 144, 2000);
    }
    uint8_t clock[32];
    std::memcpy(clock, in, 32);
    // The first 32 bytes also go out as a device command of their own, whose result is not used.
    DevSet(login, 45, -1, clock, 32, 2000);
    Bytes rec(in, in + 192);
    // This write decides the result and comes last, so a restart it calls for cannot cut off the
    // two writes before it.
    return RestartOnNeed(login, DevSet(login, 18, -1, rec.data(), 192, 2000));
}

bool ReadAlarmOutputs(int32_t login, int channel, void* buffer)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint8_t head[12] = {};
    if (DevGet(login, 32, channel, head, 12, 3000) <= 0)
        return false;
    std::memcpy(out, head, 12);
    uint8_t rest[108] = {};
    if (DevGet(login, 86, channel, rest, 108, 2000) > 0) {
        // Byte 12 tells whether the second part at 16 to 123 is filled, and WriteAlarmOutputs
        // reads it to decide whether to send that part. Bytes 13 to 15 are not written.
        out[12] = 1;
        std::memcpy(out + 16, rest, 108);
    } else {
        out[12] = 0;
    }
    return true;
}

bool WriteAlarmOutputs(int32_t login, const void* buffer)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint8_t head[12];
    std::memcpy(head, in, 12);
    const int r = DevSet(login, 32, -1, head, 12, 3000);
    // The second part goes out only after the first was accepted and if byte 12 marks it as
    // present; otherwise the first write alone is the result.
    if (r <= 0 || in[12] == 0)
        return r > 0;
    uint8_t rest[108];
    std::memcpy(rest, in + 16, 108);
    return DevSet(login, 86, -1, rest, 108, 2000) > 0;
}

bool ReadVersioned(int32_t login, int command, void* buffer, bool write, const void* input)
{
    Bytes info;
    ReadDeviceInfo(login, write ? -1 : 0, 1000, info);  // a failed read leaves the date 0: older
    char date[32];
    SoftwareDate(info.data(), date);
    if (command == 121) {
        // A device dated 20171010 itself still has the shorter record. The client's buffer has to
        // be ready for 332 bytes, since the size is not reported back.
        const int size = std::strcmp(date, "20171010") > 0 ? 332 : 268;
        Bytes rec(static_cast<size_t>(size));
        if (write) {
            std::memcpy(rec.data(), input, rec.size());
            return RestartOnNeed(login, DevSet(login, 59, -1, rec.data(), size, 2000));
        }
        if (DevGet(login, 59, -1, rec.data(), size, 1000) <= 0)
            return false;
        std::memcpy(buffer, rec.data(), rec.size());
        return true;
    }
    // 129: the newer record is 1816 bytes, of which the client carries the first 472.
    const int cmp = std::strcmp(date, "20180903");
    const bool newer = write ? cmp >= 0 : cmp > 0;
    Bytes rec(newer ? 1816 : 472);
    if (write) {
        // The client supplies 472 of the 1816 bytes. The other 1344 are first read from the
        // device, and without them nothing is written.
        if (newer && DevGet(login, 44, -1, rec.data(), 1816, 1000) <= 0)
            return false;
        // Laid over the device's record after the read; in the other order the read would wipe out
        // the client's changes.
        std::memcpy(rec.data(), input, 472);
        return DevSet(login, 44, -1, rec.data(), int(rec.size()), 2000) > 0;
    }
    if (DevGet(login, 44, -1, rec.data(), int(rec.size()), 1000) <= 0)
        return false;
    std::memcpy(buffer, rec.data(), 472);
    return true;
}

// ---- list records with texts

void ConvertListQuery(uint8_t* reply)
{
    // 4 bytes and 128 entries of 160 make up the 20484-byte reply. Every entry is converted, used
    // or not, since an empty text stays empty; the last 36 bytes of an entry are left alone.
    for (int j = 0; j < 128; ++j) {
        char* e = reinterpret_cast<char*>(reply + 4 + 160 * j);
        FieldToUtf8(e, 24);
        FieldToUtf8(e + 24, 32);
        FieldToUtf8(e + 56, 68);
    }
}

bool ReadListQuery(int32_t login, const void* input, void* buffer, int T)
{
    if (!input)
        return false;
    Bytes reply(20484);
    if (Quarvel_QueryConfigList(login, input, reply.data(), int(reply.size()), T) <= 0)
        return false;
    ConvertListQuery(reply.data());
    std::memcpy(buffer, reply.data(), reply.size());
    return true;
}

bool ReadListPair(int32_t login, void* buffer)
{
    Bytes block(sizeof(KX_LIST_PAIR_CFG));
    if (DevGet(login, 1, -1, block.data(), int(block.size()), 1000) <= 0)
        return false;
    auto* rec = reinterpret_cast<KX_LIST_PAIR_CFG*>(block.data());
    // The counts come from the device and are limited to the array sizes, so the loops stay inside
    // the record; a negative count becomes 0. The record keeps the original counts.
    const int countA = std::max(0, std::min(rec->CountA, 50));
    const int countB = std::max(0, std::min(rec->CountB, 60));
    for (int i = 0; i < countA; ++i) {
        FieldToUtf8(rec->A[i].Text4, 32);
        FieldToUtf8(rec->A[i].Text36, 32);
    }
    for (int i = 0; i < countB; ++i) {
        FieldToUtf8(rec->B[i].Text8196, 32);
        FieldToUtf8(rec->B[i].Text8228, 32);
        FieldToUtf8(rec->B[i].Text8260, 32);
    }
    std::memcpy(buffer, block.data(), block.size());
    return true;
}

// One row per list command: the device command, the record size, and the texts to convert before
// sending. Command 138, for example, sends 8260 bytes as device command 5, with the texts at 4 and
// 36 converted.
struct ListWrite {
    int command, device, size;
    int texts[4];  // offsets of its 32-byte texts; -1 where there is none
};
const ListWrite kListWrites[] = {
    {135, 2, 8336, {8196, 8228, 8260, -1}}, {137, 4, 8336, {8196, 8228, 8260, -1}},
    {136, 3, 8368, {0, 8228, 8260, 8292}},  {138, 5, 8260, {4, 36, -1, -1}},
    {140, 7, 8260, {4, 36, -1, -1}},        {139, 6, 8292, {0, 36, 68, -1}},
};

bool WriteListEntry(const ListWrite& w, int32_t login, const void* buffer)
{
    // The conversion works in place, so it is done on a copy and the client's record stays in
    // UTF-8.
    Bytes local(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + w.size);
    // One text that cannot be converted stops the write, so the device never receives an entry
    // with a blanked name.
    for (int off : w.texts)
        if (off >= 0 && !FieldToAnsi(reinterpret_cast<char*>(local.data() + off), 32))
            return false;
    return DevSet(login, w.device, -1, local.data(), w.size, 2000) > 0;
}

}  // namespace

// ---- the exports' two entry points

bool CNorvSdk::GetDevConfig(int32_t login, int32_t command, int32_t channel, void* input, void* buffer,
                            int32_t timeoutMs, int32_t subKind, uint8_t raw)
{
    const int T = CallerTimeout(timeoutMs);
    // A raw call uses the client's command number as the library's own and bypasses the tables and
    // conversions below.
    if (raw) {
        int returned = 0;
        return Quarvel_GetConfig(login, command, channel, buffer, 0, &returned, T) != 0;
    }
    if (IsAlarmCommand(command))
        return buffer && ReadAlarm(login, command, channel, buffer, T, subKind);
    // The lookups run in a fixed order, so a command found in an earlier one never reaches the
    // switch. Rows that can only be written, such as 84, end here with false.
    if (const PassRow* row = FindPass(command))
        return buffer && row->readDev && ReadPass(*row, login, channel, buffer, T);
    for (auto& r : kInputRows) {
        if (r.command != command)
            continue;
        if (!input || !buffer)
            return false;
        Bytes reply(static_cast<size_t>(r.replySize));
        int returned = 0;
        // The wait is fixed at 3000 ms whatever the client asked for, and the reply is copied out
        // after success.
        if (NET_SDK_GetDevConfigV2(login, r.device, channel, input, r.inputSize, reply.data(), r.replySize,
                                   &returned, 3000) <= 0)
            return false;
        std::memcpy(buffer, reply.data(), reply.size());
        return true;
    }
    // One test for the whole switch: the cases below write to the buffer without checking it
    // again.
    if (!buffer)
        return false;
    switch (command) {
    case 1:
        return ReadChannelNames(login, channel, buffer);
    case 2: {
        // One talk audio format: G.711 at 16 bits and 8 kHz; no device call.
        const int32_t values[4] = {1, 2, 16, 8000};
        std::memcpy(buffer, values, sizeof values);
        return true;
    }
    case 31:
        return ReadDeviceInfoCfg(login, buffer, T);
    case 32:
        return ReadListQuery(login, input, buffer, T);
    case 33: {
        uint8_t reply[100] = {};
        if (Quarvel_GetDeviceKind(login, reply, sizeof reply, T) <= 0)
            return false;
        std::memcpy(buffer, reply, sizeof reply);
        return true;
    }
    case 34:
        return ReadChannelStats(login, buffer, T);
    case 41:
        return ReadNetwork(login, buffer, T);
    case 42:
        return ReadChannelCfg(login, channel, buffer, T);
    case 47:
        return ReadClock(login, buffer);
    case 48: {
        Bytes rec(252);
        if (DevGet(login, 9, -1, rec.data(), 252, 1000) <= 0)
            return false;
        // The client's record is a window into record 9, its bytes 60 to 187.
        std::memcpy(buffer, rec.data() + 60, 128);
        return true;
    }
    case 49:
        return ReadIpChannels(login, channel, buffer, T);
    case 50:
        return ReadPerChannelSettings(login, channel, buffer, T);
    case 52: {
        Bytes block(9220);
        // The wait here is 15 seconds regardless of the client's timeout, so the calling thread
        // may be held that long.
        if (Quarvel_GetStatusBlock(login, block.data(), int(block.size()), 15000) <= 0)
            return false;
        std::memcpy(buffer, block.data(), block.size());
        return true;
    }
    case 85:
        return ReadAlarmOutputs(login, channel, buffer);
    case 110:
        return ReadAbilities(login, channel, buffer);
    case 121:
    case 129:
        return ReadVersioned(login, command, buffer, false, nullptr);
    case 134:
        return ReadListPair(login, buffer);
    case 158:
        return ReadNetExtra(login, buffer, T);
    default:
        return false;  // not translated: no device call
    }
}

bool CNorvSdk::SetDevConfig(int32_t login, int32_t command, int32_t channel, void* buffer, int32_t option,
                            uint8_t raw)
{
    if (raw)
        return Quarvel_SetConfig(login, command, channel, buffer, 0, 2000) > 0;
    // These commands come before the null test because they need no buffer. Number 32 restarts the
    // device here, while the same number in GetDevConfig reads a list.
    switch (command) {
    case 32:
        return Quarvel_RestartDevice(login, 1, 2000) > 0;  // the buffer is not used
    case 144:
        return Quarvel_RestartDevice(login, 0, 5000) > 0;
    default:
        break;
    }
    if (!buffer)
        return false;
    if (IsAlarmCommand(command))
        return WriteAlarm(login, command, channel, buffer, option);
    // A row without a device write command makes WritePass return false, so the read-only commands
    // of the table need no test here.
    if (const PassRow* row = FindPass(command))
        return WritePass(*row, login, channel, buffer);
    for (auto& w : kListWrites)
        if (w.command == command)
            return WriteListEntry(w, login, buffer);
    switch (command) {
    case 41:
        return WriteNetwork(login, buffer, option);
    case 42:
        return WriteChannelCfg(login, channel, buffer);
    case 47:
        return WriteClock(login, buffer);
    case 49:
        return WriteIpChannels(login, channel, buffer);
    case 50:
        return WritePerChannelSettings(login, channel, buffer);
    case 85:
        return WriteAlarmOutputs(login, buffer);
    case 121:
    case 129:
        // For a write the client's record goes in as the input, and the output pointer stays null
        // because the write path does not use it.
        return ReadVersioned(login, command, nullptr, true, buffer);
    default:
        return false;  // 1, 158 and the commands not translated
    }
}

// Command 50: per-channel settings whose write path depends on the device's firmware version,
// found once per login.
int CNorvSdk::VersionFlag(int32_t login)
{
    {
        // The lock is dropped before the device is asked, so a slow device does not block other
        // logins. Two threads may then both ask for the same login, and the later one stores its
        // answer over the first.
        std::lock_guard<std::mutex> lock(m_versionMutex);
        auto it = m_versionFlags.find(login);
        if (it != m_versionFlags.end())
            return it->second;
    }
    Bytes info;
    // A failed read gives -1 and is not stored, so the next call asks the device again.
    if (!ReadDeviceInfo(login, 0, 1000, info))
        return -1;
    // The version field is 128 bytes and may be full; the extra byte guarantees a terminator for
    // strcmp.
    char version[129] = {};
    std::memcpy(version, info.data(), 128);
    // The texts are compared byte by byte: V2.60.R01 sorts before the limit and gives 0, while
    // V2.62.R07 itself gives 1.
    const int flag = std::strcmp(version, "V2.62.R07") < 0 ? 0 : 1;
    std::lock_guard<std::mutex> lock(m_versionMutex);
    m_versionFlags[login] = flag;
    return flag;
}

void CNorvSdk::ForgetVersionFlag(int32_t login)
{
    // Without this, a login number that is used again for another device would keep the flag of
    // the earlier one.
    std::lock_guard<std::mutex> lock(m_versionMutex);
    m_versionFlags.erase(login);
}

bool CNorvSdk::ReadPerChannelSettings(int32_t login, int32_t channel, void* buffer, int T)
{
    // Called for its side effect: it stores the flag that WritePerChannelSettings looks up later.
    // Its result does not matter for the read.
    VersionFlag(login);
    const size_t one = 396;
    if (channel == -1) {
        Bytes table(one * 64);
        if (DevGet(login, 19, -1, table.data(), int(table.size()), T) <= 0)
            return false;
        std::memcpy(buffer, table.data(), table.size());
        return true;
    }
    if (channel < 0 || channel > 63)
        return false;
    Bytes rec(one);
    if (DevGet(login, 19, channel, rec.data(), int(one), T) <= 0)
        return false;
    // Only this channel's part of the client's table is written: for channel 2, the bytes 792 to
    // 1187.
    std::memcpy(static_cast<uint8_t*>(buffer) + one * size_t(channel), rec.data(), one);
    return true;
}

bool CNorvSdk::WritePerChannelSettings(int32_t login, int32_t channel, const void* buffer)
{
    int flag;
    {
        // The write looks in the map and does not ask the device, so a login that has not read
        // these settings before has no flag here.
        std::lock_guard<std::mutex> lock(m_versionMutex);
        auto it = m_versionFlags.find(login);
        flag = it == m_versionFlags.end() ? -1 : it->second;  // unknown counts as the newer firmware
    }
    const size_t one = 396;
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (channel == -1) {
        Bytes table(one * 64);
        // The table is overwritten as a whole right after this read, which therefore acts as a
        // test: if the device does not answer it, nothing is sent.
        if (DevGet(login, 19, -1, table.data(), int(table.size()), 1000) <= 0)
            return false;
        std::memcpy(table.data(), in, table.size());
        return DevSet(login, 19, -1, table.data(), int(table.size()), 2000) > 0;
    }
    if (channel < 0 || channel > 63)
        return false;
    Bytes rec(one);
    if (DevGet(login, 19, channel, rec.data(), int(one), 1000) <= 0)
        return false;
    std::memcpy(rec.data(), in + one * size_t(channel), one);
    const int r = DevSet(login, 19, channel, rec.data(), int(one), 2000);
    // With flag 1 or -1 the result of the write decides.
    if (flag != 0)
        return r > 0;
    // For the older firmware the write result is ignored, and the call succeeds when the record
    // can be read again afterwards. The values read are not compared with those sent.
    return DevGet(login, 19, channel, rec.data(), int(one), 1000) > 0;
}

// Configuration calls of the Quarvel stand-in over the simulated devices' configuration store.
// A read of n bytes gets the stored record's first n (zeros past its end), a write replaces the
// record's first n bytes, and a call with size 0 moves nothing and answers the record's size.
// Per-channel device commands keep one record per channel; channel -1 addresses all 64 of them
// in a row (the IP channel tables: -1 channels 0 to 31, -2 channels 32 to 63).
#include "QuarvelConfig.h"

#include "adapters/common/TextConvert.h"
#include "platform/devsim/DevConfig.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

namespace {

using DevicePtr = std::shared_ptr<const devsim::Device>;

// A command without an entry here is handled as one flat record of size 0. The ipTable flag counts
// only together with perChannel, because ChannelRange tests perChannel first.
struct CommandShape {
    int command;
    int size;       // per channel for per-channel commands
    bool perChannel;
    bool ipTable;   // -1 and -2 halves of 32 channels
};

// Record sizes of the device commands this stand-in knows; any other command keeps what was
// written to it (nothing at first).
const CommandShape kShapes[] = {
    {1, 921364, false, false}, {2, 8336, false, false}, {3, 8368, false, false}, {4, 8336, false, false},
    {5, 8260, false, false}, {6, 8292, false, false}, {7, 8260, false, false}, {8, 100, false, false},
    {9, 252, false, false}, {10, 4692, false, false}, {11, 3204, false, false}, {13, 8, true, false},
    {15, 324, false, false}, {17, 408, false, false}, {18, 192, false, false}, {19, 396, true, false},
    {20, 144, false, false}, {21, 60, true, false}, {23, 1552, true, false}, {24, 2132, true, false},
    {25, 2004, true, false}, {26, 2000, true, false}, {27, 2004, true, false}, {28, 256, false, false},
    {29, 24, false, false}, {30, 348, true, false}, {31, 4096, false, false}, {32, 12, false, false},
    {33, 40, false, false}, {34, 2504, false, false}, {36, 516, false, false}, {37, 144, false, false},
    {38, 1680, false, false}, {39, 540, false, false}, {40, 208, false, false}, {41, 216, false, false},
    {42, 212, false, false}, {43, 8, false, false}, {44, 1816, false, false}, {45, 192, false, false},
    {48, 8196, false, false}, {51, 65536, false, false}, {52, 65536, false, false}, {53, 65536, false, false},
    {57, 1720, false, false}, {59, 332, false, false}, {60, 208, false, false}, {61, 200, false, false},
    {64, 196, false, false}, {65, 16, false, false}, {66, 284, false, false}, {67, 4484, false, false},
    {69, 1380, false, false}, {73, 412, false, false}, {74, 68, false, false}, {75, 48, false, false},
    {78, 5120, false, false}, {79, 2296, true, true}, {81, 124, false, false}, {82, 68, false, false},
    {83, 60, true, false}, {84, 3204, false, false}, {85, 2184, false, false}, {86, 108, false, false},
    {88, 60, false, false}, {89, 4664, true, false}, {92, 520, false, false}, {93, 1028, false, false},
    {101, 604, false, false}, {104, 104, false, false}, {106, 2952, true, true}, {111, 1640, false, false},
    {112, 8, false, false}, {114, 4, false, false}, {115, 324, false, false}, {116, 2052, false, false},
    {117, 10500, false, false}, {123, 352, true, false}, {134, 212, false, false}, {135, 36, false, false},
    {143, 96, false, false}, {156, 4, false, false}, {160, 2040, true, false}, {161, 2128, true, false},
    {162, 2004, true, false}, {163, 2128, true, false}, {164, 2128, true, false}, {165, 2128, true, false},
    {168, 144, false, false}, {172, 260, false, false}, {175, 1280, false, false}, {189, 32, false, false},
    {203, 4, false, false}, {204, 2080, true, false}, {205, 2040, true, false},
    {QUARVEL_STORE_KIND, 100, false, false}, {QUARVEL_STORE_STATS, 256, false, false},
    {QUARVEL_STORE_STATUS, 9220, false, false}, {QUARVEL_STORE_LIST, 20484, false, false},
};

// Returns null for a command outside the table; callers must allow for that and then take the
// stored bytes at whatever length they have.
const CommandShape* ShapeOf(int command)
{
    for (auto& s : kShapes)
        if (s.command == command)
            return &s;
    return nullptr;
}

// Copies UTF-8 text into a device-code-page field, cut at a character boundary, terminated.
void PutAnsiText(std::string& rec, size_t offset, size_t field, const std::string& utf8)
{
    std::string ansi(utf8.size() + 2, '\0');
    Utf8ToAnsi(utf8.c_str(), &ansi[0]);
    size_t n = 0;
    while (n < ansi.size() && ansi[n]) {
        // A byte of 0x80 or above is taken as the first of a two-byte character, so both bytes fit
        // or neither is copied. With a 64-byte field and n at 62, such a character would need 64
        // bytes, more than the 63 allowed, and the text ends at 62.
        size_t len = (static_cast<unsigned char>(ansi[n]) >= 0x80) ? 2 : 1;
        if (n + len > field - 1)
            break;
        n += len;
    }
    // No terminator is written: the byte after the text must already be zero, so the caller has to
    // pass a zero-filled record.
    std::memcpy(&rec[offset], ansi.data(), n);
}

// Builds the first contents of commands 17, 20, 31 and 92 from the device's description, all under
// key 0. Commands not seeded here have no record yet, and Stored answers them with zeros of the
// table's size.
void Seed(const devsim::Device& d, devsim::ConfigRecords& out)
{
    std::string info(sizeof(QUARVEL_DEVICE_INFO), '\0');
    QuarvelFillInfo(d, reinterpret_cast<QUARVEL_DEVICE_INFO*>(&info[0]));
    out[{17, 0}] = info;
    std::string net(sizeof(QUARVEL_NET_CONFIG), '\0');
    QuarvelFillNet(d, reinterpret_cast<QUARVEL_NET_CONFIG*>(&net[0]));
    out[{20, 0}] = net;
    std::string names(4096, '\0');
    // The names record is 64 slots of 64 bytes, so channel 3 starts at byte 192. An index outside
    // 0 to 63 would land outside the 4096 bytes and is skipped.
    for (auto& ch : d.channels)
        if (ch.index >= 0 && ch.index < 64)
            PutAnsiText(names, size_t(ch.index) * 64, 64, ch.name);
    out[{31, 0}] = names;
    // The resolutions the device offers: "width*height" texts of its media, the first current.
    std::string res(520, '\0');
    std::set<std::pair<int, int>> seen;
    int n = 0;
    for (auto& ch : d.channels) {
        for (const std::string* id : {&ch.mainMedia, &ch.subMedia}) {
            devsim::MediaInfo m;
            // The order of the tests matters: FindMedia fills m before its width and height are
            // looked at, and the set insert comes last so that just usable sizes are remembered.
            // The limit of 16 texts of 32 bytes uses 512 of the record's 520 bytes.
            if (n >= 16 || id->empty() || !devsim::FindMedia(*id, &m) || m.width <= 0 || m.height <= 0 ||
                !seen.insert({m.width, m.height}).second)
                continue;
            std::snprintf(&res[size_t(n) * 32], 32, "%d*%d", m.width, m.height);
            ++n;
        }
    }
    out[{92, 0}] = res;
}

// Common start of the configuration calls: finds the device behind the login, sees that its store
// is seeded before anything reads it, and logs the call. Logging comes before the callers'
// argument checks, so a call refused there is still in the log, while one with a bad handle is
// not. Null leaves it to the caller to report the error.
DevicePtr Begin(int32_t loginHandle, const char* op, int command, int channel, int size, int waitMs)
{
    DevicePtr dev = QuarvelLoginDevice(loginHandle);
    if (!dev)
        return nullptr;
    devsim::SeedConfig(*dev, [&](devsim::ConfigRecords& out) { Seed(*dev, out); });
    devsim::LogConfigCall(*dev, devsim::ConfigCall{op, command, channel, size, waitMs});
    return dev;
}

// A scripted answer for the command: true with *result set when the call is to end with it.
bool Scripted(const DevicePtr& dev, int command, int waitMs, int* result)
{
    // Callers ask for a script before they touch the store or the caller's buffer, so a scripted
    // answer leaves both as they were.
    devsim::ConfigScript s;
    if (!devsim::TakeConfigScript(*dev, command, &s))
        return false;
    if (s.noAnswer) {
        devsim::StopFlag never;
        // The wait is cut to 200 ms before scaling, and a waitMs of 0 or less counts as 2000
        // first: 50 stays 50, while 0 and 5000 both become 200.
        never.Sleep(devsim::ScaledMs(std::min(waitMs > 0 ? waitMs : 2000, 200)));
        *result = QuarvelFail(QUARVEL_ERR_TIMEOUT);
        return true;
    }
    // A negative script result is also passed to QuarvelFail, like the other failures here, but
    // the call returns the script's own number.
    if (s.result < 0)
        QuarvelFail(s.result);
    *result = s.result;
    return true;
}

// Pads a missing or short record with zeros up to size but never shortens a longer one, so a flat
// record that has grown by a write is read back at its full length.
std::string Stored(const devsim::Device& d, int command, int key, size_t size)
{
    std::string r;
    if (!devsim::GetConfigRecord(d, command, key, &r))
        r.clear();
    if (r.size() < size)
        r.resize(size, '\0');
    return r;
}

// The channels a call addresses: [first, last]; false for a channel the command lacks.
bool ChannelRange(const CommandShape* s, int channel, int* first, int* last)
{
    // Flat and unknown commands ignore the channel argument and use key 0, so command 17 gives the
    // same record for channel 0 and channel 5.
    if (!s || !s->perChannel) {
        *first = *last = 0;
        return true;
    }
    if (channel >= 0 && channel < 64) {
        *first = *last = channel;
        return true;
    }
    if (channel == -1) {
        *first = 0;
        *last = s->ipTable ? 31 : 63;
        return true;
    }
    // The second half exists for the IP tables alone; -2 on any other per-channel command falls
    // through to false.
    if (channel == -2 && s->ipTable) {
        *first = 32;
        *last = 63;
        return true;
    }
    return false;
}

// The bytes a read of the command and channel sees.
bool Assemble(const devsim::Device& d, int command, int channel, std::string* out)
{
    const CommandShape* s = ShapeOf(command);
    int first = 0, last = 0;
    if (!ChannelRange(s, channel, &first, &last))
        return false;
    out->clear();
    // Records are joined in channel order. Command 21 with channel -1 gives 64 records of 60
    // bytes, 3840 in all, with channel 2 at byte 120.
    for (int c = first; c <= last; ++c)
        out->append(Stored(d, command, c, s ? size_t(s->size) : 0));
    // The current time is laid over the first 28 bytes of the answer, not of the stored record;
    // the bytes behind it come from the store.
    if (command == 18 && out->size() >= sizeof(QUARVEL_TIME_EX)) {  // the device clock runs
        QUARVEL_TIME_EX t = QuarvelLongTime(int64_t(time(nullptr)));
        std::memcpy(&(*out)[0], &t, sizeof t);
    }
    return true;
}

// The return value has two meanings: the record's size when size is 0, otherwise 1 for success. A
// null buffer is allowed with size 0 only, and callers must have refused negative sizes.
int ReadInto(const DevicePtr& dev, int command, int channel, void* buffer, int size, int* returned)
{
    std::string bytes;
    if (!Assemble(*dev, command, channel, &bytes))
        return QuarvelFail(QUARVEL_ERR_NO_CHANNEL);
    if (size == 0) {
        if (returned)
            *returned = int(bytes.size());
        return int(bytes.size());
    }
    std::memset(buffer, 0, size_t(size));
    // For command 19, a 400-byte buffer gets the 396 record bytes and four zeros, with *returned
    // at 396; a 100-byte buffer gets the first 100.
    size_t n = std::min(bytes.size(), size_t(size));
    std::memcpy(buffer, bytes.data(), n);
    if (returned)
        *returned = int(n);
    return 1;
}

// Shared body of the reads that have no device command number: the store number serves as log
// entry, script key and record key. Unlike Quarvel_GetConfig it refuses size 0, so these calls
// offer no size query.
int ReadPseudo(int32_t loginHandle, const char* op, int command, void* buffer, int size, int waitMs)
{
    DevicePtr dev = Begin(loginHandle, op, command, 0, size, waitMs);
    if (!dev)
        return QuarvelFail(QUARVEL_ERR_BAD_HANDLE);
    if (!buffer || size <= 0)
        return QuarvelFail(QUARVEL_ERR_BAD_ARG);
    // Tested before the script lookup, so a call that times out here does not take a script meant
    // for a later one.
    if (!QuarvelSlowAnswer(dev, waitMs))
        return QuarvelFail(QUARVEL_ERR_TIMEOUT);
    int result = 0;
    if (Scripted(dev, command, waitMs, &result))
        return result;
    return ReadInto(dev, command, 0, buffer, size, nullptr);
}

std::string Dotted(uint32_t word)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = word;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

int Quarvel_GetConfig(int32_t loginHandle, int command, int channel, void* buffer, int size, int* returned, int waitMs)
{
    DevicePtr dev = Begin(loginHandle, "get", command, channel, size, waitMs);
    if (!dev)
        return QuarvelFail(QUARVEL_ERR_BAD_HANDLE);
    // Null is accepted with size 0, the size query, where ReadInto does not touch the buffer.
    if ((!buffer && size != 0) || size < 0)
        return QuarvelFail(QUARVEL_ERR_BAD_ARG);
    if (!QuarvelSlowAnswer(dev, waitMs))
        return QuarvelFail(QUARVEL_ERR_TIMEOUT);
    int result = 0;
    if (Scripted(dev, command, waitMs, &result))
        return result;
    return ReadInto(dev, command, channel, buffer, size, returned);
}

int Quarvel_SetConfig(int32_t loginHandle, int command, int channel, const void* buffer, int size, int waitMs)
{
    DevicePtr dev = Begin(loginHandle, "set", command, channel, size, waitMs);
    if (!dev)
        return QuarvelFail(QUARVEL_ERR_BAD_HANDLE);
    if ((!buffer && size != 0) || size < 0)
        return QuarvelFail(QUARVEL_ERR_BAD_ARG);
    if (!QuarvelSlowAnswer(dev, waitMs))
        return QuarvelFail(QUARVEL_ERR_TIMEOUT);
    // Scripts are looked up by command number alone, so one set for a command can answer a read or
    // a write of it.
    int result = 0;
    if (Scripted(dev, command, waitMs, &result))
        return result;
    const CommandShape* s = ShapeOf(command);
    int first = 0, last = 0;
    if (!ChannelRange(s, channel, &first, &last))
        return QuarvelFail(QUARVEL_ERR_NO_CHANNEL);
    // Must return before the write loop: the buffer may be null here, and the answer is the size
    // of what a read of this channel would see.
    if (size == 0) {
        std::string bytes;
        Assemble(*dev, command, channel, &bytes);
        return int(bytes.size());
    }
    const char* src = static_cast<const char*>(buffer);
    size_t left = size_t(size);
    // Ends when the data runs out, so a short table write is partial: 150 bytes for command 21
    // with channel -1 replace channels 0 and 1 and the first 30 bytes of channel 2. Bytes beyond
    // the last addressed channel are dropped and the call still returns 1.
    for (int c = first; c <= last && left > 0; ++c) {
        const size_t recSize = s ? size_t(s->size) : 0;
        // The old record is loaded first so that its bytes past n survive the write.
        std::string rec = Stored(*dev, command, c, recSize);
        // A per-channel table is cut into its channels' records; a flat record takes it all.
        size_t n = (s && s->perChannel) ? std::min(left, recSize) : left;
        // Lets a flat or unknown command's record grow to the length written; a per-channel record
        // is never longer than its table size through this path.
        if (rec.size() < n)
            rec.resize(n, '\0');
        std::memcpy(&rec[0], src, n);
        devsim::PutConfigRecord(*dev, command, c, rec);
        src += n;
        left -= n;
    }
    // The clock is written with command 45 but read with 18, and the read takes its time from the
    // host, so a write here shows up as a note and in record 45.
    if (command == 45 && size >= int(sizeof(QUARVEL_TIME_EX))) {  // device clock
        QUARVEL_TIME_EX t;
        std::memcpy(&t, buffer, sizeof t);
        devsim::Note(devsim::DeviceKey(*dev), "clock " + devsim::FormatLocalTime(QuarvelTimeOf(t)));
    }
    if (command == 20 && size >= int(sizeof(QUARVEL_NET_CONFIG))) {  // the device moves as a LAN change does
        QUARVEL_NET_CONFIG net;
        std::memcpy(&net, buffer, sizeof net);
        // The record has been stored by now in any case; a port outside 1 to 65535 just keeps the
        // device at its present address.
        if (net.port > 0 && net.port <= 65535)
            devsim::SetNetworkOf(dev->uid, Dotted(net.address), Dotted(net.mask), Dotted(net.gateway), net.port);
    }
    return 1;
}

// The mode is logged in the command's place, while scripts for either mode are found under
// QUARVEL_STORE_RESTART. A scripted answer returns before the restart is counted or noted.
int Quarvel_RestartDevice(int32_t loginHandle, int mode, int waitMs)
{
    DevicePtr dev = Begin(loginHandle, "restart", mode, 0, 0, waitMs);
    if (!dev)
        return QuarvelFail(QUARVEL_ERR_BAD_HANDLE);
    if (!QuarvelSlowAnswer(dev, waitMs))
        return QuarvelFail(QUARVEL_ERR_TIMEOUT);
    int result = 0;
    if (Scripted(dev, QUARVEL_STORE_RESTART, waitMs, &result))
        return result;
    devsim::CountRestart(*dev);
    devsim::Note(devsim::DeviceKey(*dev), "restart mode=" + std::to_string(mode));
    return 1;
}

int Quarvel_GetDeviceKind(int32_t loginHandle, void* buffer, int size, int waitMs)
{
    return ReadPseudo(loginHandle, "kind", QUARVEL_STORE_KIND, buffer, size, waitMs);
}

int Quarvel_GetChannelStats(int32_t loginHandle, int32_t* values, int count, int waitMs)
{
    // The upper limit keeps count times 4 within an int. A count of 0 passes here and is refused
    // by ReadPseudo. The record holds 64 integers, so with a count of 100 the last 36 come back as
    // 0.
    if (count < 0 || count > (1 << 20))
        return QuarvelFail(QUARVEL_ERR_BAD_ARG);
    return ReadPseudo(loginHandle, "stats", QUARVEL_STORE_STATS, values, count * int(sizeof(int32_t)), waitMs);
}

int Quarvel_GetStatusBlock(int32_t loginHandle, void* buffer, int size, int waitMs)
{
    return ReadPseudo(loginHandle, "status", QUARVEL_STORE_STATUS, buffer, size, waitMs);
}

int Quarvel_QueryConfigList(int32_t loginHandle, const void* input, void* buffer, int size, int waitMs)
{
    // The condition must be present, but its contents do not affect the answer. A null one is
    // refused before Begin, so that call is not logged.
    if (!input)
        return QuarvelFail(QUARVEL_ERR_BAD_ARG);
    return ReadPseudo(loginHandle, "list", QUARVEL_STORE_LIST, buffer, size, waitMs);
}

int NET_SDK_GetDevConfigV2(int32_t loginHandle, int command, int channel, const void* input, int inputSize,
                           void* output, int outputSize, int* returned, int waitMs)
{
    DevicePtr dev = Begin(loginHandle, "getv2", command, channel, outputSize, waitMs);
    if (!dev)
        return QuarvelFail(QUARVEL_ERR_BAD_HANDLE);
    // The input record is required but not read further: the answer comes from the same store
    // records as Quarvel_GetConfig, without its size query.
    if (!input || inputSize <= 0 || !output || outputSize <= 0)
        return QuarvelFail(QUARVEL_ERR_BAD_ARG);
    if (!QuarvelSlowAnswer(dev, waitMs))
        return QuarvelFail(QUARVEL_ERR_TIMEOUT);
    int result = 0;
    if (Scripted(dev, command, waitMs, &result))
        return result;
    return ReadInto(dev, command, channel, output, outputSize, returned);
}

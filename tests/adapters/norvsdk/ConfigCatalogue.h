// The configuration command catalogue as the device sees it: for each command, the device calls
// a read and a write make, for the caller's channel 5 and for all channels (-1), with the
// caller's timeout 700 ms. Written from the command catalogue itself, apart from the adapter's
// own table, and run against the simulated device's call log.
//
// Call lists: "op command size channel timeout" separated by "; ". In a field, "a|b" is a for
// channel 5 and b for channel -1; C is the caller's channel, T the caller's timeout, Q a quarter
// of it; a call marked "one:" is made only for channel 5, "all:" only for -1. Results: two characters, channel 5 then -1, '1' success and '0' failure.
#pragma once

#include "platform/devsim/DevConfig.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace norvcat {

// Checks configuration commands by comparing the device calls they cause with a written table.
// RunRow takes one row, reads and then writes through the two pointers in Exports, and does so for
// channel 5 and for -1. Expand turns the row's compact text into plain call lines for that
// channel, CallLog renders the simulated device's log in the same form, and Joined makes one
// string of each side, so order, number and arguments must all agree. The write is handed the
// buffer that the read before it was given, so the two can't be swapped. The timeout below goes to
// the reads and also replaces T and Q in the expected text.
constexpr int kCallerTimeout = 700;

// One command with what its read and its write should cause. The subKind goes unchanged to both
// exports and is non-zero only in the rows for commands 63 and 68.
struct Row {
    int command;
    int subKind;
    // An empty list means that no device call may appear in the log, which says nothing about the
    // result: command 2 reads successfully without a call, while command 3 fails without one.
    const char* read;
    // Character 0 answers for channel 5 and character 1 for -1, the order of the channels array in
    // RunRow. Both characters must be there, since they are indexed without a length check.
    // Command 143 shows a split result for its write: "01" fails for channel 5 and succeeds for
    // -1.
    const char* readOk;
    const char* write;
    const char* writeOk;
};

// clang-format off
const Row kCatalogue[] = {
    {1,   0, "get 31 4096 C 1000", "11", "", "00"},
    {2,   0, "", "11", "", "00"},
    {3,   0, "", "00", "", "00"},
    {5,   0, "", "00", "", "00"},
    {7,   0, "get 92 520 C 3000", "11", "", "00"},
    {31,  0, "get 17 408 0 T; kind 1001 100 0 T", "11", "", "00"},
    {32,  0, "list 1004 20484 0 T", "11", "restart 1 0 0 2000", "11"},
    {33,  0, "kind 1001 100 0 T", "11", "", "00"},
    {34,  0, "stats 1002 256 0 T", "11", "", "00"},
    {41,  0, "get 20 144 -1 T; get 9 252 -1 1000", "11",
             "get 20 144 -1 -1; set 20 144 -1 1000; get 37 144 -1 1000; set 37 144 -1 1000", "11"},
    {42,  0, "get 30 348 C Q; get 31 4096 -1 Q; get 92 520 -1 Q; get 75 48 -1 Q", "11",
             "get 30 348 C 1000; get 31 4096 -1 1000; one:set 30 348 5 2000; one:set 75 48 -1 1000; "
             "one:get 17 408 0 2000; one:set 92 520 -1 1000; set 31 4096 -1 1000", "11"},
    {43,  0, "get 21 60|3840 C 2000", "11", "set 21 60|3840 C 2000|4000", "11"},
    {44,  0, "get 83 60|3840 C 2000", "11", "set 83 60|3840 C 2000|4000", "11"},
    {45,  0, "get 11 3204 0 2000", "11", "", "00"},
    {46,  0, "get 84 3204 0 2000", "11", "", "00"},
    {47,  0, "get 18 192 0 1000; get 20 144 -1 2000", "11",
             "get 20 144 -1 2000; set 20 144 -1 2000; set 45 32 -1 2000; set 18 192 -1 2000", "11"},
    {48,  0, "get 9 252 -1 1000", "11", "", "00"},
    {49,  0, "get 17 408 0 T; get 106 2952|94464 C 1000", "11",
             "get 17 408 0 1000; all:get 106 94464 -1 1000; set 106 2952|94464 C 6000|2000", "11"},
    {50,  0, "one:get 17 408 0 1000; get 19 396|25344 C T", "11",
             "get 19 396|25344 C 1000; set 19 396|25344 C 2000; one:get 19 396 5 1000", "11"},
    {51,  0, "", "00", "", "00"},
    {52,  0, "status 1003 9220 0 15000", "11", "", "00"},
    {53,  0, "get 93 1028 0 T", "11", "", "00"},
    {54,  0, "get 9 252 C 3000", "11", "", "00"},
    {55,  0, "get 88 60 C 3000", "11", "", "00"},
    {56,  0, "get 78 80 C 1000", "11", "set 78 5120 C 2000", "11"},
    {57,  0, "get 78 24 C 1000", "11", "set 78 24 C 2000", "11"},
    {58,  0, "get 134 212 C 1000", "11", "set 134 212 C 2000", "11"},
    {59,  0, "get 135 36 -1 1000", "11", "", "00"},
    {61,  0, "get 27 2004 5|0 T", "11", "get 27 2004 5|0 1000; set 27 2004|128256 C 2000", "11"},
    {62,  0, "get 28 256 -1 1000", "11", "set 28 256 -1 2000", "11"},
    {63,  1, "get 25 2004|128256 C T", "11", "get 25 2004 5|0 2000; set 25 2004|128256 C 2000", "11"},
    {64,  0, "get 161 2128|136192 C T", "11", "get 161 2128 5|0 2000; set 161 2128|136192 C 2000", "11"},
    {65,  0, "get 160 2040|130560 C T", "11", "get 160 2040 5|0 2000; set 160 2040|130560 C 2000", "11"},
    {66,  0, "get 89 4664 C 1000", "11", "set 89 4664 C 2000", "11"},
    {67,  0, "get 162 2004|128256 C T", "11", "get 162 2004 5|0 2000; set 162 2004|128256 C 2000", "11"},
    {68,  2, "get 165 2128|136192 C T", "11", "get 165 2128 5|0 2000; set 165 2128|136192 C 2000", "11"},
    {70,  0, "get 143 96 C T", "11", "set 143 96 -1 2000", "11"},
    {71,  0, "get 43 8 -1 1000", "11", "set 43 8 -1 2000", "11"},
    {72,  0, "get 85 2184 -1 1000", "11", "set 85 2184 -1 2000", "11"},
    {73,  0, "get 203 4 C 3000", "11", "set 203 4 -1 2000", "11"},
    {74,  0, "get 204 2080|133120 C T", "11", "get 204 2080 5|0 2000; set 204 2080|133120 C 2000", "11"},
    {75,  0, "get 205 2040|130560 C T", "11", "get 205 2040 5|0 2000; set 205 2040|130560 C 2000", "11"},
    {81,  0, "get 53 65536 C T", "11", "", "00"},
    {82,  0, "get 51 65536 C T", "11", "", "00"},
    {83,  0, "get 52 65536 C T; restart 0 0 0 5000", "11", "", "00"},
    {84,  0, "", "00", "set 33 40 -1 2000", "11"},
    {85,  0, "get 32 12 C 3000; get 86 108 C 2000", "11", "set 32 12 -1 3000; set 86 108 -1 2000", "11"},
    {101, 0, "get 23 1552|99328 C 3000", "11", "set 23 1552|99328 C 3000", "11"},
    {111, 0, "get 36 516 -1 1000", "11", "set 36 516 -1 2000", "11"},
    {112, 0, "get 15 324 -1 1000", "11", "", "00"},
    {113, 0, "get 38 1680 -1 1000", "11", "set 38 1680 -1 2000", "11"},
    {114, 0, "get 39 524 -1 1000", "11", "set 39 524 -1 2000", "11"},
    {115, 0, "get 39 540 -1 1000", "11", "set 39 540 -1 2000", "11"},
    {116, 0, "getv2 101 604 C 3000", "11", "", "00"},
    {117, 0, "getv2 101 604 C 3000", "11", "", "00"},
    {118, 0, "get 57 1720 -1 1000", "11", "set 57 1720 -1 2000", "11"},
    {119, 0, "get 65 16 -1 1000", "11", "set 65 16 -1 2000", "11"},
    {120, 0, "get 60 208 -1 1000", "11", "set 60 208 -1 2000", "11"},
    {121, 0, "get 17 408 0 1000; get 59 332 -1 1000", "11", "get 17 408 -1 1000; set 59 332 -1 2000", "11"},
    {122, 0, "get 37 144 -1 1000", "11", "set 37 144 -1 1000", "11"},
    {123, 0, "get 66 284 -1 1000", "11", "set 66 284 -1 2000", "11"},
    {124, 0, "get 67 4484 -1 1000", "11", "", "00"},
    {125, 0, "get 41 216 -1 1000", "11", "set 41 216 -1 2000", "11"},
    {126, 0, "get 42 212 -1 1000", "11", "set 42 212 -1 2000", "11"},
    {127, 0, "get 40 208 -1 1000", "11", "set 40 208 -1 2000", "11"},
    {128, 0, "get 73 412 -1 1000", "11", "set 73 412 -1 2000", "11"},
    {129, 0, "get 17 408 0 1000; get 44 1816 -1 1000", "11",
             "get 17 408 -1 1000; get 44 1816 -1 1000; set 44 1816 -1 2000", "11"},
    {130, 0, "get 69 1380 -1 1000", "11", "set 69 1380 -1 2000", "11"},
    {131, 0, "get 74 68 -1 1000", "11", "set 74 68 -1 2000", "11"},
    {132, 0, "get 81 124 -1 1000", "11", "set 81 124 -1 2000", "11"},
    {133, 0, "get 82 68 -1 1000", "11", "set 82 68 -1 2000", "11"},
    {134, 0, "get 1 921364 -1 1000", "11", "", "00"},
    {135, 0, "", "00", "set 2 8336 -1 2000", "11"},
    {136, 0, "", "00", "set 3 8368 -1 2000", "11"},
    {137, 0, "", "00", "set 4 8336 -1 2000", "11"},
    {138, 0, "", "00", "set 5 8260 -1 2000", "11"},
    {139, 0, "", "00", "set 6 8292 -1 2000", "11"},
    {140, 0, "", "00", "set 7 8260 -1 2000", "11"},
    {141, 0, "", "00", "set 8 100 -1 2000", "11"},
    {142, 0, "get 34 2504 C 3000", "11", "", "00"},
    {143, 0, "", "00", "all:set 29 24 -1 300000", "01"},
    {144, 0, "", "00", "restart 0 0 0 5000", "11"},
    {145, 0, "get 115 324 C 3000", "11", "set 115 324 -1 2000", "11"},
    {146, 0, "get 114 4 C 3000", "11", "set 114 4 -1 2000", "11"},
    {147, 0, "get 116 2052 C 3000", "11", "", "00"},
    {148, 0, "getv2 117 10500 C 3000", "11", "", "00"},
    {149, 0, "get 111 288 C 3000", "11", "set 111 288 -1 2000", "11"},
    {150, 0, "get 111 1640 C 3000", "11", "set 111 1640 -1 2000", "11"},
    {152, 0, "get 61 200 C 3000", "11", "", "00"},
    {153, 0, "get 104 104 -1 1000", "11", "set 104 104 -1 2000", "11"},
    {154, 0, "get 112 8 C T", "11", "set 112 8 -1 5000", "11"},
    {155, 0, "get 48 8196 C 2000", "11", "", "00"},
    {156, 0, "get 64 196 C 2000", "11", "", "00"},
    {157, 0, "get 156 4 -1 1000", "11", "", "00"},
    {158, 0, "get 168 112 -1 T", "11", "", "00"},
    {168, 0, "get 172 260 C 1000", "11", "set 172 260 C 2000", "11"},
    {169, 0, "get 175 1280 -1 1000", "11", "", "00"},
    {170, 0, "get 189 32 C 2000", "11", "set 189 32 -1 3000", "11"},
    {174, 0, "get 123 352|22528 C 2000|4000", "11", "set 123 352|22528 C 2000|4000", "11"},
    {175, 0, "", "00", "", "00"},
};
// clang-format on

// Expands a call list for one channel (5 or -1) into "op command size channel timeout" lines.
inline std::vector<std::string> Expand(const char* calls, int channel)
{
    std::vector<std::string> out;
    std::string all(calls);
    size_t pos = 0;
    while (pos < all.size()) {
        // Calls are split only at a semicolon followed by a space, so a new row needs exactly that
        // separator. The last call has none after it: find then gives npos, substr takes the rest,
        // and pos moves to the end, which stops the loop.
        size_t end = all.find("; ", pos);
        std::string call = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? all.size() : end + 2;
        if (call.compare(0, 4, "one:") == 0 || call.compare(0, 4, "all:") == 0) {
            // The prefix and the channel must agree, or the call is dropped. For "one:set 30 348 5
            // 2000" the left side is true: with channel 5 the right side is true too and the call
            // stays, with -1 it is false and the call is skipped.
            if ((call[0] == 'o') != (channel >= 0))
                continue;
            // The prefix is glued to the op, so it has to go before the text is split at spaces;
            // otherwise the line would begin with "one:set" and match no logged call.
            call = call.substr(4);
        }
        std::istringstream in(call);
        std::string field, line;
        bool empty = true;
        while (in >> field) {
            size_t bar = field.find('|');
            // Picks the side of the bar for this channel. "set 21 60|3840 C 2000|4000" becomes
            // "set 21 60 5 2000" for channel 5 and "set 21 3840 -1 4000" for -1.
            if (bar != std::string::npos)
                field = channel >= 0 ? field.substr(0, bar) : field.substr(bar + 1);
            // A side left blank, as in "x|", drops the field for that channel altogether and adds
            // no extra space.
            if (field.empty())
                continue;
            // The letters are replaced after the bar is resolved, so one side of a bar may itself
            // be C, T or Q. Only a field that is exactly the letter counts; the ops are in lower
            // case and never clash with them.
            if (field == "C")
                field = std::to_string(channel);
            else if (field == "T")
                field = std::to_string(kCallerTimeout);
            else if (field == "Q")
                field = std::to_string(kCallerTimeout / 4);
            line += (line.empty() ? "" : " ") + field;
            empty = false;
        }
        // Text without a usable field yields no line, so a blank call can't show up as an extra
        // separator in the joined string.
        if (!empty)
            out.push_back(line);
    }
    return out;
}

// Renders the calls logged for the device named by key, oldest format rule first: op, command,
// size, channel, timeout with single spaces between. Expand builds its lines in this field order,
// and a change to one side must be made to the other or every row with calls fails.
inline std::vector<std::string> CallLog(const std::string& key)
{
    std::vector<std::string> out;
    for (auto& c : devsim::ConfigCalls(key))
        out.push_back(c.op + " " + std::to_string(c.command) + " " + std::to_string(c.size) + " " +
                      std::to_string(c.channel) + " " + std::to_string(c.timeout));
    return out;
}

// Comparing whole strings makes a missing, extra or reordered call a mismatch, and the failure
// message then shows both complete lists in the table's own notation. An empty vector gives an
// empty string, which is how a row without calls matches an empty log.
inline std::string Joined(const std::vector<std::string>& v)
{
    std::string s;
    for (auto& x : v)
        s += (s.empty() ? "" : "; ") + x;
    return s;
}

// The adapter's two exports, however the test reached them.
struct Exports {
    // Arguments in the order RunRow passes them: login, command, channel, input, output buffer,
    // timeout, subKind and a final 0.
    bool (*get)(int32_t, int32_t, int32_t, void*, void*, int32_t, int32_t, uint8_t);
    // Takes no timeout, unlike the read, so the write columns of the table spell out their
    // timeouts as numbers instead of using T or Q.
    bool (*set)(int32_t, int32_t, int32_t, void*, int32_t, uint8_t);
};

// Runs one row: reads for channels 5 and -1, then writes of what was read.
inline void RunRow(const Exports& x, int32_t login, const std::string& key, const Row& row)
{
    // Static, so one allocation serves all rows. Since the buffers and the device's call log are
    // shared between calls of RunRow, rows have to run one after another.
    static std::vector<uint8_t> buffer(2708996 + 64);
    // Begins as zeros and is handed to each read as its input; unlike the output buffer it is not
    // cleared between reads.
    static std::vector<uint8_t> input(1024);
    const int channels[2] = {5, -1};
    for (int i = 0; i < 2; ++i) {
        const int ch = channels[i];
        // Wipes what the previous channel or row left, so that the write below gets only this
        // read's data, or zeros where the read filled nothing in.
        std::fill(buffer.begin(), buffer.end(), 0);
        // The log must hold this read's calls alone, as the comparison covers its entire content.
        devsim::ClearConfigCalls();
        const bool ok = x.get(login, row.command, ch, input.data(), buffer.data(), kCallerTimeout, row.subKind, 0);
        // EXPECT rather than ASSERT lets the write and the other channel still run after a
        // mismatch, so one pass reports all differences of a row.
        EXPECT_EQ(ok, row.readOk[i] == '1') << "read of " << row.command << " channel " << ch;
        EXPECT_EQ(Joined(CallLog(key)), Joined(Expand(row.read, ch))) << "read of " << row.command << " channel " << ch;
        // Cleared again, or the read's calls would stand in front of the write's and spoil the
        // second comparison.
        devsim::ClearConfigCalls();
        // Runs even when the read is expected to fail: command 84 has no read, yet its write must
        // succeed and make one set call.
        const bool wok = x.set(login, row.command, ch, buffer.data(), row.subKind, 0);
        EXPECT_EQ(wok, row.writeOk[i] == '1') << "write of " << row.command << " channel " << ch;
        EXPECT_EQ(Joined(CallLog(key)), Joined(Expand(row.write, ch)))
            << "write of " << row.command << " channel " << ch;
    }
}

}  // namespace norvcat

// Client records of the configuration commands that an adapter converts field by field
// (the smaller ones, KX_NET_CONFIGURE, KX_CONFIG_NET_COMMON and KX_CHANNELNAME_CFG, are in
// ZelkApi.h). Every record is packed, holds no pointer, keeps its byte size on 64-bit builds,
// and its size and named offsets are asserted below. Texts are UTF-8; flag bytes hold 0 or 1.
#pragma once

#include "adapters/common/ZelkApi.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Talk audio capabilities (command 2): a count, then entries of
// {encoding, bits per sample, sample rate, a fourth value}.
struct KX_TALK_AUDIO_ENTRY {
    // Four int32 fields make an entry 16 bytes, so entry i starts at byte 4 + 16 i of the record
    // that follows; entry 2 starts at 36.
    int32_t Encoding;
    int32_t Bits;
    int32_t SampleRate;
    int32_t Value;
};
struct KX_TALK_AUDIO_CFG {
    // A loop over the entries has to keep this within 0 to 68, the room in the array. The record
    // occupies 4 + 68 * 16 = 1092 bytes whatever the count is.
    int32_t Count;
    KX_TALK_AUDIO_ENTRY Entry[68];
};

// Device information (command 31).
struct KX_DEVICE_INFO_CFG {
    char KindText[64];     // 0: "DVR", "NVR", ... or the model text
    char Text224[256];     // 64
    char Version[256];     // 320
    char Text128[256];     // 576
    char DateText[32];     // 832: "YYYY-MM-DD HH:MM:SS"
    // The numbers in these names do not rise with the offsets: Value288 comes after Value300.
    // Converting member by member keeps the order right, where one block copy in numeric order
    // would mix the values up.
    int32_t Value296;      // 864
    int32_t Value300;      // 868
    int32_t Value288;      // 872
    int32_t ChannelCount;  // 876
    int32_t Value404;      // 880
};

// One channel's settings inside KX_CHANNEL_CFG (command 42).
struct KX_CHANNEL_ENTRY {
    int32_t Channel;       // 0
    char Name[32];         // 4
    uint8_t Unused36[96];  // 36
    // The two arrays adjoin here but not on the device side: ValueA covers device bytes 232 to
    // 247, and ValueB starts at 260, after a gap of 12. They therefore need two separate copies,
    // not one of 32 bytes.
    int32_t ValueA[4];     // 132: device 232, 236, 240, 244
    int32_t ValueB[4];     // 148: device 260, 264, 268, 272
    uint8_t Byte249;       // 164
    uint8_t Byte277;       // 165
    // Fills the entry up to 168 bytes, a multiple of 4, so that the integers of each following
    // array entry stay on 4-byte offsets in spite of the packing.
    uint8_t Reserved[2];
};
struct KX_CHANNEL_CFG {
    int32_t Count;         // 0: 64 after a write
    int32_t Channel;       // 4: the channel read
    KX_CHANNEL_ENTRY Entry[64];  // 8
    // This block and the next stand once behind the array, at 8 + 64 * 168 = 10760, so the record
    // has a single copy of them and not one for each entry.
    uint8_t Block92[520];  // 10760
    uint8_t Block75[48];   // 11280
};

// Capability flags (command 110, channel 0).
struct KX_ABILITY_CFG {
    uint8_t Flag[32];
};

// Extra addresses (command 158).
struct KX_NET_EXTRA_CFG {
    uint8_t Unused0;
    // Each address has 20 bytes. A dotted IPv4 text needs at most 16 with its terminator and fits;
    // a fully written IPv6 text of 39 characters does not.
    char Address1[20];     // 1
    char Address2[20];     // 21
    char Address3[20];     // 41
    char Text[32];         // 61
};

// A time section of a week schedule.
struct KX_TIME_SECTION {
    uint8_t Enable;
    uint8_t Reserved[3];
    // With the flag and its padding a section takes 28 bytes, so the Week[8][6] tables below take
    // 48 * 28 = 1344 bytes each.
    int32_t Value[6];
};

// Linkage of an alarm (the device's handling block without its schedule).
struct KX_ALARM_LINK {
    uint8_t F4;            // 0
    uint8_t F5;            // 1
    uint8_t F3;            // 2
    // This mask has 32 bytes while the other three have 64, so a copy should take its length from
    // the member and not from a shared constant.
    uint8_t MaskD[32];     // 3
    uint8_t Pad35;
    int32_t H3;            // 36
    uint8_t F0;            // 40
    uint8_t MaskA[64];     // 41
    // The gaps are spelled out because packing adds none: MaskA ends at 105, and these three bytes
    // bring the next integer to 108. Removing them would shift everything behind.
    uint8_t Pad105[3];
    int32_t H1;            // 108
    uint8_t F2;            // 112
    uint8_t MaskC[64];     // 113
    uint8_t F1;            // 177
    uint8_t MaskB[64];     // 178
    uint8_t Pad242[2];
    int32_t H2;            // 244
    uint8_t Pad248;
    uint8_t F7;            // 249
    uint8_t F6;            // 250
    uint8_t Pad251;
    uint8_t BlockP[512];   // 252
};

// One channel's part of the alarm records below, 3816 bytes long. Channel entry i of KX_ALARM_CFG
// therefore starts at 16 + 3816 i, for example at 7648 for i = 2.
struct KX_ALARM_CHANNEL {
    int32_t Channel;       // 0
    uint8_t Enable;        // 4
    uint8_t Flag2;         // 5
    uint8_t Pad6[2];
    // The grid has a fixed stride of 32, so it can hold at most 32 rows and 1600 / 32 = 50
    // columns. A larger row index would land in the next column, and a larger column index in
    // Week.
    int32_t Rows;          // 8
    int32_t Columns;       // 12
    int32_t Value;         // 16
    uint8_t Pad20[4];
    // Cells lie column after column, and the stride stays 32 even when Rows is smaller: row 3 of
    // column 2 is at index 32 * 2 + 3 = 67.
    uint8_t Grid[1600];    // 24: cell (r, c) at 32 c + r
    // Section s of row d starts at 1624 + 28 * (6 d + s); d = 1 and s = 2 give 1848.
    KX_TIME_SECTION Week[8][6];  // 1624
    KX_ALARM_LINK Link;    // 2968
    uint8_t Extra[84];     // 3732
};

// The 16 bytes that open all three alarm records below. They share the offset of their first
// channel entry, but the place of Result differs, so code has to know which record it holds before
// it touches the tail.
struct KX_ALARM_HEAD {
    int32_t Channel;       // 0: -1 for all
    int32_t Reserved4;
    int32_t SubKind;       // 8
    int32_t Reserved12;
};

struct KX_ALARM_CFG {
    KX_ALARM_HEAD Head;
    KX_ALARM_CHANNEL Ch[64];  // 16
    int32_t Result;        // 244240
    int32_t Reserved;
};

// Each sub-kind takes 64 * 3816 = 244224 bytes. Entry [1][2] thus starts at 16 + 244224 + 2 * 3816
// = 251872.
struct KX_ALARM_GROUP_CFG {
    KX_ALARM_HEAD Head;
    KX_ALARM_CHANNEL Ch[3][64];  // 16, 244240, 488464 by sub-kind
    int32_t Result;        // 732688
    int32_t Reserved;
};

// Matches KX_ALARM_CFG up to byte 244240. There the extra blocks begin where the plain record has
// its Result, so the two types cannot stand in for each other.
struct KX_ALARM_EX_CFG {
    KX_ALARM_HEAD Head;
    KX_ALARM_CHANNEL Ch[64];  // 16
    // Kept apart from the channel entries and paired with them by index: the block of entry 3 is
    // at 244240 + 3 * 80 = 244480.
    uint8_t Extra[64][80]; // 244240
    int32_t Result;        // 249360
    int32_t Reserved;
};

struct KX_SCHEDULE_CHANNEL {
    int32_t Channel;       // 0
    uint8_t S1;            // 4
    // The flag is at offset 5 here but at 4 in KX_ALARM_CHANNEL, and Week follows at 8 instead of
    // 1624. Only the section and linkage types are shared, so code for one channel type does not
    // fit the other.
    uint8_t Enable;        // 5
    uint8_t Pad6[2];
    KX_TIME_SECTION Week[8][6];  // 8
    KX_ALARM_LINK Link;    // 1352
};
struct KX_SCHEDULE_CFG {
    int32_t Channel;       // 0: -1 after a read of all channels
    int32_t Count;         // 4: 64
    KX_SCHEDULE_CHANNEL Ch[64];  // 8
};

// IP channels (command 49).
struct KX_IPCHANNEL_STREAM {
    int32_t Enable;        // 0
    char E1[32];           // 4
    char Address[64];      // 36
    // Keeps Port at 548, since Address ends at 100 and 100 + 448 = 548. The gap has to stay even
    // though it carries no value.
    uint8_t Unused100[448];
    int32_t Port;          // 548
    char UserName[32];     // 552
    char Password[32];     // 584
    int32_t E2;            // 616
    int32_t E3;            // 620: the client's kind value
    int32_t E4;            // 624
    uint8_t Unused628[12];
    int32_t E5;            // 640
    uint8_t Unused644[16];
};
struct KX_IPCHANNEL {
    int32_t R0;            // 0
    int32_t Unused4;
    int32_t R1;            // 8
    int32_t R2;            // 12
    int32_t R3;            // 16
    int32_t R4;            // 20
    uint8_t Unused24[28];
    // Has to stay within 0 to 64 when it bounds a loop over Stream. DateBlock remains at 56 + 64 *
    // 660 = 42296 however few entries are in use.
    int32_t Count;         // 52
    KX_IPCHANNEL_STREAM Stream[64];  // 56
    uint8_t DateBlock[32]; // 42296
};
// At about 2.7 MB this record exceeds the usual 1 MB default thread stack on Windows, so it
// belongs on the heap and not in a local variable.
struct KX_IPCHANNEL_CFG {
    // The size counts these four bytes too: 4 + 64 * 42328 = 2708996.
    int32_t Size;          // 0: 2708996 after a read
    KX_IPCHANNEL Ch[64];   // 4
};

// Two lists (command 134) and their entries (commands 135 to 140).
struct KX_LIST_A_ENTRY {
    uint8_t Head[4];
    char Text4[32];        // 4
    char Text36[32];       // 36
    uint8_t Rest[8192];    // 68
};
// Unlike the A entry, the texts here follow the large block, and the entry has 8336 bytes instead
// of 8260. Each list needs its own stride and offsets.
struct KX_LIST_B_ENTRY {
    uint8_t Head[8196];
    char Text8196[32];     // 8196
    char Text8228[32];     // 8228
    char Text8260[32];     // 8260
    uint8_t Rest[44];      // 8292
};
// Both arrays have a fixed capacity, 50 and 60 entries. CountB therefore stays at 8200 + 50 * 8260
// = 421200 even when CountA is 0.
struct KX_LIST_PAIR_CFG {
    uint8_t Block[8196];   // 0
    int32_t CountA;        // 8196
    KX_LIST_A_ENTRY A[50]; // 8200
    int32_t CountB;        // 421200
    KX_LIST_B_ENTRY B[60]; // 421204
};

#pragma pack(pop)

// These checks stop the build when an edit moves a field. A deliberate layout change has to update
// the figures here and in the offset comments together, and whoever exchanges the records has to
// follow.
static_assert(sizeof(KX_TALK_AUDIO_CFG) == 1092, "talk audio record size");
static_assert(sizeof(KX_DEVICE_INFO_CFG) == 884, "device information size");
static_assert(offsetof(KX_DEVICE_INFO_CFG, DateText) == 832, "device information date offset");
static_assert(offsetof(KX_DEVICE_INFO_CFG, Value296) == 864, "device information integers offset");
static_assert(sizeof(KX_CHANNEL_ENTRY) == 168, "channel entry size");
static_assert(offsetof(KX_CHANNEL_ENTRY, ValueA) == 132, "channel entry integers offset");
static_assert(offsetof(KX_CHANNEL_ENTRY, Byte249) == 164, "channel entry bytes offset");
static_assert(sizeof(KX_CHANNEL_CFG) == 11328, "channel settings size");
static_assert(offsetof(KX_CHANNEL_CFG, Block92) == 10760, "channel settings block offset");
static_assert(offsetof(KX_CHANNEL_CFG, Block75) == 11280, "channel settings block offset");
static_assert(sizeof(KX_ABILITY_CFG) == 32, "capability flags size");
static_assert(sizeof(KX_NET_EXTRA_CFG) == 93, "extra address size");
static_assert(offsetof(KX_NET_EXTRA_CFG, Text) == 61, "extra address text offset");
static_assert(sizeof(KX_TIME_SECTION) == 28, "time section size");
static_assert(sizeof(KX_ALARM_LINK) == 764, "alarm linkage size");
// The size alone would miss two members of equal length changing places: with F6 and F7 swapped
// the linkage still has 764 bytes, and only the offset check on F7 fails.
static_assert(offsetof(KX_ALARM_LINK, H3) == 36 && offsetof(KX_ALARM_LINK, MaskA) == 41 &&
              offsetof(KX_ALARM_LINK, H1) == 108 && offsetof(KX_ALARM_LINK, MaskC) == 113 &&
              offsetof(KX_ALARM_LINK, MaskB) == 178 && offsetof(KX_ALARM_LINK, H2) == 244 &&
              offsetof(KX_ALARM_LINK, F7) == 249 && offsetof(KX_ALARM_LINK, BlockP) == 252,
              "alarm linkage offsets");
static_assert(sizeof(KX_ALARM_CHANNEL) == 3816, "alarm channel size");
static_assert(offsetof(KX_ALARM_CHANNEL, Value) == 16 && offsetof(KX_ALARM_CHANNEL, Grid) == 24 &&
              offsetof(KX_ALARM_CHANNEL, Week) == 1624 && offsetof(KX_ALARM_CHANNEL, Link) == 2968 &&
              offsetof(KX_ALARM_CHANNEL, Extra) == 3732,
              "alarm channel offsets");
static_assert(sizeof(KX_ALARM_CFG) == 244248 && offsetof(KX_ALARM_CFG, Result) == 244240, "alarm record");
static_assert(sizeof(KX_ALARM_GROUP_CFG) == 732696 && offsetof(KX_ALARM_GROUP_CFG, Result) == 732688,
              "alarm group record");
static_assert(sizeof(KX_ALARM_EX_CFG) == 249368 && offsetof(KX_ALARM_EX_CFG, Extra) == 244240 &&
              offsetof(KX_ALARM_EX_CFG, Result) == 249360,
              "alarm record with extra blocks");
static_assert(sizeof(KX_SCHEDULE_CHANNEL) == 2116 && offsetof(KX_SCHEDULE_CHANNEL, Link) == 1352,
              "schedule channel");
static_assert(sizeof(KX_SCHEDULE_CFG) == 135432, "schedule record size");
static_assert(sizeof(KX_IPCHANNEL_STREAM) == 660 && offsetof(KX_IPCHANNEL_STREAM, Port) == 548 &&
              offsetof(KX_IPCHANNEL_STREAM, UserName) == 552 && offsetof(KX_IPCHANNEL_STREAM, E2) == 616 &&
              offsetof(KX_IPCHANNEL_STREAM, E5) == 640,
              "IP channel entry");
static_assert(sizeof(KX_IPCHANNEL) == 42328 && offsetof(KX_IPCHANNEL, Count) == 52 &&
              offsetof(KX_IPCHANNEL, Stream) == 56 && offsetof(KX_IPCHANNEL, DateBlock) == 42296,
              "IP channel");
static_assert(sizeof(KX_IPCHANNEL_CFG) == 2708996, "IP channel record size");
static_assert(sizeof(KX_LIST_A_ENTRY) == 8260 && sizeof(KX_LIST_B_ENTRY) == 8336, "list entries");
static_assert(offsetof(KX_LIST_PAIR_CFG, CountA) == 8196 && offsetof(KX_LIST_PAIR_CFG, CountB) == 421200 &&
              offsetof(KX_LIST_PAIR_CFG, B) == 421204 && sizeof(KX_LIST_PAIR_CFG) == 921364,
              "list pair record");

#pragma once
// Records of the configuration requests that also travel in queued signals.

#include <cstddef>
#include <cstdint>

// Login of a device found by the LAN search (requests 274 and 275, byte 320).
struct LOGININFO
{
    int32_t Reserved0;
    int32_t Row;            // row of the device in the search dialog's table, carried back
    int32_t DevKind;        // adapter kind
    char Address[20];       // zero-terminated
    int32_t Port;
    char UserName[64];
    char PassWord[64];      // as typed; kept in memory only
};
static_assert(sizeof(LOGININFO) == 164, "LOGININFO is 164 bytes");
static_assert(offsetof(LOGININFO, Row) == 4, "row at 4");
static_assert(offsetof(LOGININFO, DevKind) == 8, "device kind at 8");
static_assert(offsetof(LOGININFO, Address) == 12, "address at 12");
static_assert(offsetof(LOGININFO, Port) == 32, "port at 32");
static_assert(offsetof(LOGININFO, UserName) == 36, "user name at 36");
static_assert(offsetof(LOGININFO, PassWord) == 100, "password at 100");

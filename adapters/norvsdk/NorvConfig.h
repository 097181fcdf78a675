// NorvSDK configuration translation: helpers shared by the command files (NorvConfig*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace norvcfg {

// The caller's timeout: 0 means 2000 ms.
inline int CallerTimeout(int32_t timeoutMs)
{
    return timeoutMs == 0 ? 2000 : timeoutMs;
}

inline int32_t GetI32(const void* base, size_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 4);
    return v;
}

inline void PutI32(void* base, size_t offset, int32_t v)
{
    std::memcpy(static_cast<uint8_t*>(base) + offset, &v, 4);
}

// A zeroed heap block of a device record or table.
using Bytes = std::vector<uint8_t>;

// Device reads and writes through Quarvel; a result counts as success when positive.
int DevGet(int32_t login, int command, int channel, void* buffer, int size, int timeoutMs);
int DevSet(int32_t login, int command, int channel, const void* buffer, int size, int timeoutMs);
// A write result, with a restart of the device taking the place of a -11401 result.
bool RestartOnNeed(int32_t login, int result);

// Converts a text field in place between the device code page and UTF-8. The text is read only
// within the field; the result is cut at a character boundary and always terminated. False when
// a non-empty text converts to nothing.
bool FieldToUtf8(char* field, size_t size);
bool FieldToAnsi(char* field, size_t size);
// Copies a text into a field, cut at a UTF-8 (or, with ansi, a double-byte) character boundary and terminated.
void CopyCut(char* field, size_t size, const char* text, size_t length, bool ansi);

// Parses a dotted IPv4 address into an address word (first number in the lowest-addressed
// byte). Fewer than three dots give the word 0; a number above 255 or a stray character is refused.
bool ParseDotted(const char* text, size_t size, uint32_t* word);
void FormatDotted(uint32_t word, char* out, size_t size);

// The device's software date "YYYYMMDD" from a device-information record.
void SoftwareDate(const void* info, char out[32]);

// Command groups; each returns the command's result.
bool ReadAlarm(int32_t login, int command, int channel, void* buffer, int timeoutMs, int subKind);
bool WriteAlarm(int32_t login, int command, int channel, void* buffer, int subKind);
bool IsAlarmCommand(int command);
bool ReadIpChannels(int32_t login, int channel, void* buffer, int timeoutMs);
bool WriteIpChannels(int32_t login, int channel, const void* buffer);

}  // namespace norvcfg

#pragma once
// The configuration blocks the configuration module fills itself: the command 49 channel table
// (IP channels of a recorder) and the command 5 block. Only the fields the module writes are
// named; everything else is the adapters' business.

#include <cstddef>
#include <cstdint>

namespace cmd49 {
constexpr int32_t Command = 49;
constexpr size_t HeaderSize = 4;
constexpr int ChannelCount = 64;
constexpr size_t EntrySize = 42328;
constexpr size_t BlockSize = HeaderSize + ChannelCount * EntrySize;  // 2,708,996

// Offsets inside one channel entry.
constexpr size_t Enable = 0;        // 32-bit, 1
constexpr size_t Zero8 = 8;         // 32-bit, 0
constexpr size_t Zero16 = 16;       // 32-bit, 0
constexpr size_t One56 = 56;        // 32-bit, 1
constexpr size_t Address = 92;      // bound device's address
constexpr size_t AddressSize = 64;
constexpr size_t Port = 604;        // 32-bit
constexpr size_t UserName = 608;
constexpr size_t UserNameSize = 32;
constexpr size_t Password = 640;
constexpr size_t PasswordSize = 32;
constexpr size_t Zero672 = 672;     // 32-bit, 0
constexpr size_t Value676 = 676;    // 32-bit, the request's value
constexpr size_t Zero692 = 692;     // 32-bit, 0

constexpr size_t EntryOffset(int channel) { return HeaderSize + static_cast<size_t>(channel) * EntrySize; }
}  // namespace cmd49
static_assert(cmd49::BlockSize == 2708996, "command 49 block is 2,708,996 bytes");

namespace cmd5 {
constexpr int32_t Command = 5;
constexpr size_t BlockSize = 2624;
constexpr size_t Mode = 4;          // 32-bit
constexpr size_t ChannelMask = 8;   // 32-bit
constexpr size_t Channel = 12;      // 8-bit
constexpr size_t Flag = 13;         // 8-bit
}  // namespace cmd5

// Command 51 answer (read and dropped) and command 1 (channel names) sizes.
constexpr size_t kCmd51Size = 52;
constexpr int32_t kCmdChannelNames = 1;
constexpr int32_t kCmdNetConfigure = 41;

// PTZ codes the configuration module sends itself.
namespace ptzcode {
constexpr int32_t GetPresets = 10;
constexpr int32_t AddPreset = 12;
constexpr int32_t DeletePreset = 13;
constexpr int32_t GetTours = 36;
constexpr int32_t AddTourPoint = 37;
constexpr int32_t RemoveTourPoint = 38;
constexpr int32_t ClearTour = 39;
}  // namespace ptzcode

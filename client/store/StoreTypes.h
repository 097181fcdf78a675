// Records kept by the configuration store: organizations, the channels they list, and the
// per-device and per-channel run-time values that the logic modules learn while running.
// Channel names (KX_CHANNELNAME_CFG) and LAN search results travel in the adapter interface's
// own records.
#pragma once

#include "adapters/common/ZelkApi.h"

#include <QList>
#include <QVector>
#include <cstddef>
#include <cstdint>

// One organization of the tree. Children hold the ids of the direct child organizations in the
// order they were loaded or added.
struct OrgRecord
{
    int OrgID = 0;       // parent organization (the root is its own parent, 0)
    int ID = 0;          // same id space as devices
    int OrgFlag = 0;     // carried by edits and copies, not persisted
    char OrgName[64] = {};
    QList<int> Children;
    int OrgType = 0;
};

// Types of the organizations that cloud account imports create. The store recognises them by
// this type (and at exit by the ids the imports report), never by their translated display name,
// so an operator's organization that happens to carry the same name is never dropped.
constexpr int kOrgTypeDanaleCloud = 1001;
constexpr int kOrgTypeAliCloud = 1002;
inline bool IsCloudOrgType(int orgType)
{
    return orgType == kOrgTypeDanaleCloud || orgType == kOrgTypeAliCloud;
}

// One channel that an organization lists (a Video element of data.xml).
struct VideoChannelEntry
{
    int ID = 0;          // device id
    int OrgID = 0;
    int ChannelNo = 0;
};
inline bool operator==(const VideoChannelEntry& a, const VideoChannelEntry& b)
{
    return a.ID == b.ID && a.OrgID == b.OrgID && a.ChannelNo == b.ChannelNo;
}
// Three ints: kept inline in their lists (a data.xml lists tens of thousands of channels) and
// moved as plain bytes.
Q_DECLARE_TYPEINFO(VideoChannelEntry, Q_PRIMITIVE_TYPE);
using VideoChannelList = QVector<VideoChannelEntry>;

// One device of an organization subtree, as CollectOrgDevices reports it.
struct OrgDeviceEntry
{
    int ID = 0;
    int OrgID = 0;
    int LoginHandle = 0;
    int DevFac = 0;
    int LoginState = 0;
};

// Login states kept per device.
enum DeviceLoginState { DEVSTATE_LOGGED_OUT = 0, DEVSTATE_LOGGED_IN = 2, DEVSTATE_CONNECTION_LOST = 3 };

// Talk capabilities of a device: a count and up to 68 entries; the first int of an entry is its
// audio format.
struct TalkAudioCaps
{
    int32_t Count;
    uint8_t Entries[68][16];
};
static_assert(sizeof(TalkAudioCaps) == 1092, "talk capability block is 1092 bytes");

// Play state of one channel as the live module keeps it; a fresh record is {0, 0, 0, 1, 0, 1}.
struct ChannelPlayInfo
{
    int32_t Playing = 0;
    int32_t Stream = 0;
    int32_t WindowMask = 0;
    int32_t Answered = 1;
    int32_t WindowValue = 0;
    int32_t Switched = 1;
};
static_assert(sizeof(ChannelPlayInfo) == 24, "six 32-bit values");

#pragma pack(push, 1)
// A PTZ preset or tour point; the store reads only the preset number.
struct PtzPoint
{
    uint8_t Channel;
    uint8_t PointNo;
    uint8_t PresetNo;
    uint8_t Speed;
    uint8_t Dwell;
    char Name[32];
};
static_assert(sizeof(PtzPoint) == 37, "PTZ point is 37 bytes");
static_assert(offsetof(PtzPoint, PresetNo) == 2, "preset number at byte 2");

struct PtzPresetList
{
    int32_t Reserved;
    int32_t Count;
    PtzPoint Points[256];
};
static_assert(sizeof(PtzPresetList) == 9480, "preset list is 9480 bytes");

struct PtzTourBlock
{
    uint8_t TourNo;
    uint8_t Reserved1;
    uint8_t PointCount;
    uint8_t Reserved3;
    PtzPoint Points[64];
};
static_assert(sizeof(PtzTourBlock) == 2372, "tour block is 2372 bytes");

struct PtzTourList
{
    int32_t Reserved;
    int32_t TourCount;
    PtzTourBlock Tours[32];
};
static_assert(sizeof(PtzTourList) == 75912, "tour list is 75912 bytes");

struct PtzTourPointArg
{
    uint16_t Channel;
    uint16_t TourNo;
    PtzPoint Point;
};
static_assert(sizeof(PtzTourPointArg) == 41, "tour point argument is 41 bytes");
#pragma pack(pop)

// Description of one adapter kind as the SDK manager announces it.
struct SdkDescription
{
    bool Present = false;
    int32_t DevFac = 0;
    char Info[256] = {};
};

// Four PTZ panel values per channel.
struct PtzSetting
{
    int32_t Values[4] = {0, 0, 0, 0};
};

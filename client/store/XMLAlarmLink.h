#pragma once
// The alarm linkage store and its file alarmlink.xml: per alarm source (a video channel, an
// alarm input or a whole device) and alarm type, what an alarm sets off and when the source is
// armed; besides, global per-type settings that the store only keeps and writes back.
//
// The store has no lock of its own: CConfigStore's alarm-link lock guards it while another
// thread reads it. What leaves the store for another thread is a clone, never a store object.

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}

// Alarm type codes used by the whole alarm subsystem (9 and 10 are unassigned).
enum AlarmType : uint16_t {
    ALARM_SENSOR = 0,
    ALARM_MOTION = 1,
    ALARM_TAMPER = 2,
    ALARM_VIDEO_LOSS = 3,
    ALARM_DISK_FULL = 4,
    ALARM_DISK_ERROR = 5,
    ALARM_SOUND = 6,
    ALARM_DISCONNECT = 7,
    ALARM_ANALYZE = 8,
    ALARM_FACE = 11,
    ALARM_HUMAN = 12,
    ALARM_CAR = 13,
    ALARM_FLAME = 14,
    ALARM_EBIKE = 15,
    ALARM_HELMET = 16,
    ALARM_LOITER = 17,
    ALARM_LICENSE = 18,
};

// What an alarm source is.
enum AlarmChannelType : int16_t {
    ALARM_SRC_VIDEO = 0,
    ALARM_SRC_INPUT = 1,
    ALARM_SRC_DEVICE = 2,
};

// Source kind that carries alarms of a type: 1 for alarm inputs, 2 for the device-level
// disk and connection alarms, 0 (video channel) for every other code.
int AlarmChannelTypeOf(int alarmType);
// Element name of a type in alarmlink.xml, or null for a code that is not written.
const char* AlarmTypeElementName(int alarmType);
// Codes in the order in which alarmlink.xml writes and reads them (17 entries).
extern const uint16_t kAlarmTypeFileOrder[17];

// One arming time range of a day; hours run 0 to 24 (24:00:00 closes the day).
struct ArmingSection {
    int32_t BeginHour;
    int32_t BeginMin;
    int32_t BeginSec;
    int32_t EndHour;
    int32_t EndMin;
    int32_t EndSec;

    int BeginSeconds() const { return BeginHour * 3600 + BeginMin * 60 + BeginSec; }
    int EndSeconds() const { return EndHour * 3600 + EndMin * 60 + EndSec; }
    bool IsEmpty() const { return BeginSeconds() == EndSeconds(); }
};
static_assert(sizeof(ArmingSection) == 24, "six 32-bit integers");

constexpr int kScheduleDays = 7;      // index 0 Sunday .. 6 Saturday
constexpr int kSectionsPerDay = 6;

// The linkage of one camera channel into the alarm pop-up.
struct XMLAlarmPolicy {
    uint32_t DevID = 0;
    int16_t Channel = 0;
    int16_t Prepoint = 0;
    int16_t window = 0;
    uint32_t stayTime = 0;
    uint32_t Stream = 2;
    uint32_t Decoder = 0;
    int16_t DecoderChanner = 0;
};

class XMLAlarmTypeLink
{
public:
    explicit XMLAlarmTypeLink(uint16_t alarmType);

    uint16_t GetType() const { return AlarmType; }

    bool HasPolicy(uint32_t devId, int channel) const;
    int FindPolicy(uint32_t devId, int channel, XMLAlarmPolicy& out) const;
    int AddPolicy(XMLAlarmPolicy policy);
    int UpdatePolicy(uint32_t devId, int channel, const XMLAlarmPolicy& policy);
    int RemovePolicy(uint32_t devId, int channel);
    void ClearPolicies();
    int FirstPolicy(XMLAlarmPolicy& out);
    int NextPolicy(XMLAlarmPolicy& out);
    bool IsPolicyEmpty() const { return Policies.empty(); }
    bool IsWindowUsedByOther(uint32_t devId, int channel, int window) const;
    bool IsDecoderUsedByOther(uint32_t devId, int channel, uint32_t decoder, int decoderChannel) const;

    void ResetScheduleAllDay();
    int CopyFrom(const XMLAlarmTypeLink* other);
    XMLAlarmTypeLink* Clone() const;

    // True when the time of day (seconds) lies in a section of the day (0 Sunday), both ends
    // included; the day's sections are read in order up to the first empty one.
    bool IsArmed(int day, int secondOfDay) const;

    uint16_t AlarmType;
    int16_t Open = 0;
    int16_t Emap = 0;
    int16_t Capture = 0;
    int16_t Sound = 0;
    ArmingSection Schedule[kScheduleDays][kSectionsPerDay];
    int16_t AlarmRecord = 0;
    int16_t TimeBefore = 10;
    int16_t TimeAfter = 60;
    int32_t WndCount = 4;
    std::list<XMLAlarmPolicy> Policies;

private:
    std::list<XMLAlarmPolicy>::iterator m_cursor;
};

class XMLAlarmSource
{
public:
    XMLAlarmSource(uint32_t devId, int channel, int channelType);
    ~XMLAlarmSource();
    XMLAlarmSource(const XMLAlarmSource&) = delete;
    XMLAlarmSource& operator=(const XMLAlarmSource&) = delete;

    uint32_t GetDeviceId() const { return DevID; }
    int16_t GetChannel() const { return Channel; }
    int16_t GetChannelType() const { return ChannelType; }
    void SetIdentity(uint32_t devId, int channel, int channelType);

    bool HasTypeLink(uint16_t alarmType) const;
    XMLAlarmTypeLink* FindTypeLink(uint16_t alarmType) const;
    XMLAlarmTypeLink* CreateTypeLink(uint16_t alarmType);
    int RemoveTypeLink(uint16_t alarmType);
    void ClearTypeLinks();
    int CopyFrom(const XMLAlarmSource* other);
    XMLAlarmSource* Clone() const;

    uint32_t DevID;
    int16_t Channel;
    int16_t ChannelType;
    std::map<uint16_t, XMLAlarmTypeLink*> TypeLinks;
};

// A global setting of one alarm type.
class XMLAlarmSet
{
public:
    explicit XMLAlarmSet(uint16_t alarmType);
    // Copies at most 255 bytes of the text, cut at a character boundary.
    void SetSoundPath(const char* path);

    uint16_t AlarmType;
    int16_t Enable = 0;
    int16_t Sound = 0;
    char SoundPath[256];
    int16_t Capture = 0;
};

class XMLAlarmLink
{
public:
    XMLAlarmLink();
    ~XMLAlarmLink();
    XMLAlarmLink(const XMLAlarmLink&) = delete;
    XMLAlarmLink& operator=(const XMLAlarmLink&) = delete;

    // 0, -101 no path, -102 unreadable or malformed file (store unchanged), -201 no root,
    // -401 a required attribute missing (what was read before stays). A malformed or half-read
    // file is reported and kept aside as "<file>.unreadable" before anything saves over it.
    int Load(const char* path);
    // 0, -101 no path, -102 not written (the previous file stays whole: the write is atomic).
    int Save(const char* path);
    int Read(tinyxml2::XMLDocument& doc);
    int Write(tinyxml2::XMLDocument& doc);
    // Merges the range into one day's six sections (joined when they touch or overlap).
    static void MergeSection(ArmingSection* sections, int beginHour, int beginMin, int beginSec, int endHour,
                             int endMin, int endSec);

    static std::string SourceKey(uint32_t devId, int channel, int channelType);

    bool HasSource(uint32_t devId, int channel, int channelType) const;
    XMLAlarmSource* FindSource(uint32_t devId, int channel, int channelType) const;
    XMLAlarmSource* CreateSource(uint32_t devId, int channel, int channelType);
    void AddSource(XMLAlarmSource* source);
    int RemoveSource(uint32_t devId, int channel, int channelType);
    void ClearSources();
    XMLAlarmSource* FirstSource();
    XMLAlarmSource* NextSource();
    int SourceCount() const { return static_cast<int>(m_sources.size()); }

    XMLAlarmSet* CreateAlarmSet(uint16_t alarmType);
    XMLAlarmSet* FindAlarmSet(uint16_t alarmType) const;
    int SetAlarmSet(const XMLAlarmSet& record, uint16_t alarmType);
    int RemoveAlarmSet(uint16_t alarmType);
    void ClearAlarmSets();

    int CopyFrom(const XMLAlarmLink* other);
    XMLAlarmLink* Clone() const;

private:
    int ReadTypeLink(tinyxml2::XMLElement* e, XMLAlarmSource* source, uint16_t type);

    std::map<std::string, XMLAlarmSource*> m_sources;
    std::map<uint16_t, XMLAlarmSet*> m_alarmSets;
    std::map<std::string, XMLAlarmSource*>::iterator m_cursor;
};

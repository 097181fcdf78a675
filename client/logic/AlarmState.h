#pragma once
// Per-device alarm states of the login module: raw reports from the adapters (one byte per
// channel, 0 no alarm) become start and end events. Motion alarms are held: a motion alarm
// ends no earlier than the hold time after its start, and the hold-time pass ends it then
// whether or not the device still reports it.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

constexpr int kAlarmChannels = 32;
constexpr int kAlarmReportBytes = 256;

// One queued report from an adapter's alarm callback.
struct RawAlarmItem
{
    int32_t deviceId;
    int32_t loginHandle;
    uint8_t reserved[64];
    int32_t alarmType;
    uint8_t data[kAlarmReportBytes];
    int32_t length;
};
static_assert(sizeof(RawAlarmItem) == 336, "RawAlarmItem keeps its size");

struct AlarmTypeState
{
    uint8_t active[kAlarmChannels];      // last non-zero report byte, or 0
    uint32_t startTime[kAlarmChannels];  // seconds since 1970
    uint8_t endReported[kAlarmChannels];
};
static_assert(sizeof(AlarmTypeState) == 192, "AlarmTypeState keeps its size");

constexpr int kAlarmTypeGroups = 15;

struct DeviceAlarmState
{
    // Groups in the order of alarm types 0, 1, 3, 2, 8, 11, 12, 13, 6, 14, 15, 16, 17, 18, 5.
    AlarmTypeState groups[kAlarmTypeGroups];
    int32_t diskFullActive;
    int32_t diskFullStart;
    int32_t diskFullEndReported;  // low byte used
    int32_t deviceId;
};
static_assert(sizeof(DeviceAlarmState) == 2896, "DeviceAlarmState keeps its size");

// Group index of an alarm type inside DeviceAlarmState, -1 for types without a group (4, 7, 9,
// 10 and unknown codes).
int AlarmGroupIndex(int alarmType);

class CAlarmStateTable
{
public:
    // Receives every start (state 1) and end (state 0); called with the table's mutex held.
    using NotifyFn = std::function<void(int deviceId, int channel, int alarmType, int state, uint32_t time)>;
    using ClockFn = std::function<uint32_t()>;

    CAlarmStateTable();

    void SetNotify(NotifyFn fn) { m_notify = std::move(fn); }
    void SetClock(ClockFn fn) { m_clock = std::move(fn); }
    void SetHoldSeconds(int seconds) { m_holdSeconds = seconds; }
    // Hold time of a device's alarm type: the same for every device and type.
    int GetHoldTime(int deviceId, int alarmType) const;

    // A zeroed state carrying the id (at login, logout, restart and connection loss).
    void ResetDevice(int deviceId);
    void RemoveDevice(int deviceId);
    bool HasDevice(int deviceId);
    bool GetState(int deviceId, DeviceAlarmState& out);

    // Applies one report; reports for devices without a state are dropped. The report's
    // length is clamped to the 32 channels a state keeps.
    void Apply(const RawAlarmItem& item);
    // The hold-time pass: ends motion alarms at least the hold time old; the other held types
    // (video loss, tamper, alarm input) get their end notice once when they are that old.
    void ExpireHeld();

private:
    void ApplyReport(const RawAlarmItem& item, int length, uint32_t now, uint8_t* active, uint32_t* start,
                     uint8_t* endReported);
    uint32_t Now() const;

    std::mutex m_mutex;
    std::map<int, DeviceAlarmState> m_states;
    NotifyFn m_notify;
    ClockFn m_clock;
    int m_holdSeconds = 10;
};

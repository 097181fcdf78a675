/*
 * Turns raw per-channel alarm bytes into start and end events. Apply finds the device's state,
 * picks the arrays of the alarm type and lets ApplyReport compare them with the report byte by
 * byte, while ExpireHeld ends alarms by age alone and so takes effect only when it is called. Both
 * change a copy of the state and write it back under the one mutex. They also call the notify
 * function while holding that mutex, so it must not call back into the table. A device needs
 * ResetDevice before its reports count.
 */
#include "logic/AlarmState.h"

#include <cstring>
#include <ctime>

// These numbers fix where each type lives in DeviceAlarmState::groups. Types 2 and 3 are crossed:
// type 3 is group 2 and type 2 is group 3.
int AlarmGroupIndex(int alarmType)
{
    switch (alarmType) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 2;
    case 2: return 3;
    case 8: return 4;
    case 11: return 5;
    case 12: return 6;
    case 13: return 7;
    case 6: return 8;
    case 14: return 9;
    case 15: return 10;
    case 16: return 11;
    case 17: return 12;
    case 18: return 13;
    case 5: return 14;
    default: return -1;
    }
}

CAlarmStateTable::CAlarmStateTable() = default;

int CAlarmStateTable::GetHoldTime(int deviceId, int alarmType) const
{
    (void)deviceId;
    (void)alarmType;
    return m_holdSeconds;
}

uint32_t CAlarmStateTable::Now() const
{
    return m_clock ? m_clock() : static_cast<uint32_t>(std::time(nullptr));
}

// Overwrites any earlier state, so an alarm still active is forgotten without an end event, and
// the next non-zero report counts as a new start.
void CAlarmStateTable::ResetDevice(int deviceId)
{
    DeviceAlarmState s;
    std::memset(&s, 0, sizeof s);
    s.deviceId = deviceId;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states[deviceId] = s;
}

void CAlarmStateTable::RemoveDevice(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states.erase(deviceId);
}

bool CAlarmStateTable::HasDevice(int deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_states.count(deviceId) != 0;
}

bool CAlarmStateTable::GetState(int deviceId, DeviceAlarmState& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_states.find(deviceId);
    if (it == m_states.end())
        return false;
    out = it->second;
    return true;
}

void CAlarmStateTable::ApplyReport(const RawAlarmItem& item, int length, uint32_t now, uint8_t* active,
                                   uint32_t* start, uint8_t* endReported)
{
    const int type = item.alarmType;
    for (int c = 0; c < length; ++c) {
        const uint8_t r = item.data[c];
        // A repeated byte is no event, so a lasting alarm keeps its first start time. A change
        // between two non-zero values is a new start: 1 followed by 2 notifies again and restarts
        // the clock.
        if (r == active[c])
            continue;
        if (r != 0) {
            active[c] = r;
            start[c] = now;
            if (m_notify)
                m_notify(item.deviceId, c, type, 1, now);
            endReported[c] = 0;
            continue;
        }
        // The 64-bit difference turns negative when the clock was set back, instead of wrapping to
        // a huge age. With a hold time of 10 and a start at 100, a zero at 105 is ignored and one
        // at 110 ends the alarm.
        if (type == 1 && static_cast<int64_t>(now) - static_cast<int64_t>(start[c]) < GetHoldTime(item.deviceId, type))
            continue;  // held: the hold-time pass ends it
        active[c] = 0;
        // The flag is already set when ExpireHeld has sent the end; the zero report then only
        // clears the active byte.
        if (endReported[c] == 0) {
            if (m_notify)
                m_notify(item.deviceId, c, type, 0, now);
            endReported[c] = 1;
        }
    }
}

void CAlarmStateTable::Apply(const RawAlarmItem& item)
{
    int length = item.length;
    if (length < 0)
        length = 0;
    if (length > kAlarmChannels)
        length = kAlarmChannels;
    const uint32_t now = Now();

    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_states.find(item.deviceId);
    if (it == m_states.end())
        return;
    DeviceAlarmState s = it->second;
    const int type = item.alarmType;
    if (type == 4) {
        // One disk-full state per device, in channel 0; further channels are judged against an
        // empty state each time and are not kept.
        uint8_t active[kAlarmChannels] = {};
        uint32_t start[kAlarmChannels] = {};
        uint8_t ended[kAlarmChannels] = {};
        active[0] = static_cast<uint8_t>(s.diskFullActive);
        start[0] = static_cast<uint32_t>(s.diskFullStart);
        ended[0] = static_cast<uint8_t>(s.diskFullEndReported);
        ApplyReport(item, length, now, active, start, ended);
        s.diskFullActive = active[0];
        s.diskFullStart = static_cast<int32_t>(start[0]);
        s.diskFullEndReported = ended[0];
    } else {
        const int g = AlarmGroupIndex(type);
        if (g < 0)
            return;
        AlarmTypeState& st = s.groups[g];
        if (type == 1) {
            // Motion needs no kept end flag, because ExpireHeld clears its active byte together
            // with the notice. The zeroed scratch array lets each motion end through.
            uint8_t scratch[kAlarmChannels] = {};
            ApplyReport(item, length, now, st.active, st.startTime, scratch);
        } else {
            ApplyReport(item, length, now, st.active, st.startTime, st.endReported);
        }
    }
    it->second = s;
}

void CAlarmStateTable::ExpireHeld()
{
    const uint32_t now = Now();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& kv : m_states) {
        DeviceAlarmState s = kv.second;
        const int devId = kv.first;
        for (int c = 0; c < kAlarmChannels; ++c) {
            AlarmTypeState& motion = s.groups[AlarmGroupIndex(1)];
            if (motion.active[c] &&
                static_cast<int64_t>(now) - static_cast<int64_t>(motion.startTime[c]) >= GetHoldTime(devId, 1)) {
                // If the device still reports motion, its next report differs from this 0 and
                // starts a new alarm.
                motion.active[c] = 0;
                if (m_notify)
                    m_notify(devId, c, 1, 0, now);
            }
            // These types stay active after their end notice, so a device repeating the same byte
            // does not start the alarm again; a zero report has to come first.
            for (int type : {3, 2, 0}) {
                AlarmTypeState& st = s.groups[AlarmGroupIndex(type)];
                if (st.active[c] && st.endReported[c] == 0 &&
                    static_cast<int64_t>(now) - static_cast<int64_t>(st.startTime[c]) >= GetHoldTime(devId, type)) {
                    // Once: the flag stays set, so a later zero report sends nothing more.
                    st.endReported[c] = 1;
                    if (m_notify)
                        m_notify(devId, c, type, 0, now);
                }
            }
        }
        kv.second = s;
    }
}

#pragma once
// The alarm checker: every device alarm (notify 2) the UI pump hands over is looked up in the
// alarm linkage store, tested against its weekly arming schedule, and turned into notify 4
// (carry out the linkage; the record keeps a copy of the linkage) and notify 5 (log entry),
// posted straight into the UI mailbox. Runs on a thread of its own.

#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "logic/LogicMsg.h"

class CAlarmHandle : public QThread
{
public:
    // Creates the instance (its thread starts at once) on the first call. After
    // ReleaseInstance it stays gone for the rest of the process and this returns null, so a
    // notify taken by the pump during shutdown cannot bring the checker back.
    static CAlarmHandle* GetInstance();
    static void ReleaseInstance();
    // A new owner (the next main window of the process, whose pump starts after the last one's
    // stopped) may make it again.
    static void Reopen();

    // A checker of its own (tests): startThread false leaves it idle until start().
    explicit CAlarmHandle(bool startThread = true);
    ~CAlarmHandle() override;

    void PushMsg(const Inner_Msg_t& msg);
    // Clears the queue, sets the stop flag and waits up to ms (-1: without limit).
    void Stop(int ms);
    void CheckArmingTime(int deviceId, int channel, int alarmType, int state, uint32_t alarmTime);

    // Local day of the week (0 Sunday) and second of the day of a time; the local clock by default.
    using LocalTimeFn = std::function<void(uint32_t time, int* day, int* secondOfDay)>;
    void SetLocalTime(LocalTimeFn fn) { m_localTime = std::move(fn); }
    // Alarm/AcceptAll; the client setting by default.
    void SetAcceptAll(std::function<bool()> fn) { m_acceptAll = std::move(fn); }
    static void LocalDayAndSecond(uint32_t time, int* day, int* secondOfDay);

protected:
    void run() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Inner_Msg_t> m_queue;
    bool m_stop = false;
    LocalTimeFn m_localTime;
    std::function<bool()> m_acceptAll;
};

/*
 * Takes alarm messages into a queue and works through them on one thread of its own, so that
 * PushMsg returns without waiting for the arming check. For an alarm state message the worker
 * looks up the device and its alarm link, tests the arming times and posts a link message, a log
 * message, both or neither to the application context. m_mutex guards the queue and the stop flag,
 * while g_instanceMutex guards the single instance. After ReleaseInstance, GetInstance returns
 * null until Reopen is called.
 */
#include "logic/AlarmHandle.h"

#include "platform/os/CrashDump.h"

#include "core/AppContext.h"
#include "core/PtrToken.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/XMLAlarmLink.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace {
std::mutex g_instanceMutex;
CAlarmHandle* g_instance = nullptr;
bool g_released = false;
}  // namespace

CAlarmHandle* CAlarmHandle::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance && !g_released)
        g_instance = new CAlarmHandle(true);
    return g_instance;
}

void CAlarmHandle::ReleaseInstance()
{
    CAlarmHandle* gone = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        gone = g_instance;
        g_instance = nullptr;
        g_released = true;
    }
    // Deleted outside the lock because the destructor waits for the worker; a GetInstance call
    // meanwhile gets null at once instead of blocking.
    delete gone;
}

void CAlarmHandle::Reopen()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    g_released = false;
}

CAlarmHandle::CAlarmHandle(bool startThread)
{
    if (startThread)
        start(QThread::InheritPriority);
}

CAlarmHandle::~CAlarmHandle()
{
    // Waits without limit, as the worker uses the members destroyed after this.
    Stop(-1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void CAlarmHandle::PushMsg(const Inner_Msg_t& msg)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(msg);
    }
    m_cond.notify_one();
}

void CAlarmHandle::Stop(int ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Messages still queued are dropped; one already taken out is finished first.
        m_queue.clear();
        m_stop = true;
    }
    m_cond.notify_all();
    if (ms < 0)
        wait();
    else
        wait(static_cast<unsigned long>(ms));
}

void CAlarmHandle::run()
{
    GuardThreadStack();
    for (;;) {
        Inner_Msg_t msg;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            if (m_queue.empty()) {
                // Idle: wait at most 10 ms, woken at once by a new message.
                m_cond.wait_for(lock, std::chrono::milliseconds(10));
                // Goes back to the top to test the stop flag and queue again, so a wake-up without
                // a message does no harm.
                continue;
            }
            // Copied out so that the lock is free during the check and PushMsg need not wait for
            // it.
            msg = m_queue.front();
            m_queue.pop_front();
        }
        if (msg.command == LogicCmd::NtfAlarmState)
            CheckArmingTime(msg.Word(MsgOff::DeviceId), msg.Word(MsgOff::Channel), msg.Word(MsgOff::Value),
                            msg.Word(MsgOff::W24), msg.UWord(MsgOff::W44));
    }
}

// Sunday 01:02:03 local time gives day 0 and second 3723.
void CAlarmHandle::LocalDayAndSecond(uint32_t time, int* day, int* secondOfDay)
{
    const time_t t = static_cast<time_t>(time);
    struct tm local;
    localtime_r(&t, &local);
    *day = local.tm_wday;  // Sunday is 0
    *secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

void CAlarmHandle::CheckArmingTime(int deviceId, int channel, int alarmType, int state, uint32_t alarmTime)
{
    CConfigStore* store = CConfigStore::GetInstance();
    if (!store)
        return;
    CDeviceRecord* dev = store->FindDeviceById(deviceId);
    if (!dev)
        return;
    // The lookup only shows that the device still exists; its fields are not needed.
    dev->Release();

    bool logIt = m_acceptAll ? m_acceptAll() : CAppContext::GetInstance()->m_Settings.m_bAcceptAll;

    XMLAlarmTypeLink* copy = nullptr;
    store->LockAlarmLink();
    if (XMLAlarmSource* src = store->GetAlarmLink().FindSource(static_cast<uint32_t>(deviceId), channel,
                                                                AlarmChannelTypeOf(alarmType)))
        if (XMLAlarmTypeLink* link = src->FindTypeLink(static_cast<uint16_t>(alarmType)))
            copy = link->Clone();
    // The clone lets the arming test and the posting run without the link lock, unaffected by
    // later edits of the links.
    store->UnlockAlarmLink();

    bool armed = false;
    if (copy) {
        int day = 0, second = 0;
        if (m_localTime)
            m_localTime(alarmTime, &day, &second);
        else
            LocalDayAndSecond(alarmTime, &day, &second);
        armed = copy->IsArmed(day, second);
    }

    CAppContext* ctx = CAppContext::GetInstance();
    if (copy && copy->Open != 0 && armed) {
        logIt = true;
        AlarmLinkRecord rec{};
        rec.deviceId = deviceId;
        rec.channel = channel;
        rec.alarmKind = alarmType;
        // The token takes over the copy here; the other branch deletes it.
        rec.linkToken = PtrToken::RegisterOwned(copy);
        // The record is posted first because the message carries its id.
        const int id = ctx->PostAlarmRecord(&rec);
        Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfAlarmLink, MSG_NOTIFY);
        n.SetWord(MsgOff::Channel, id);
        n.SetWord(MsgOff::W24, state);
        ctx->PostMailboxMsg(n);
    } else {
        delete copy;
    }

    // Only state 1 is logged, while the link message above goes out for any state. An armed, open
    // link forces the log entry even when accept-all is off.
    if (logIt && state == 1) {
        Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfEventLog, MSG_NOTIFY);
        n.SetWord(MsgOff::Channel, channel);
        n.SetWord(MsgOff::Value, alarmType);
        n.SetWord(MsgOff::DeviceId, deviceId);
        n.SetUWord(MsgOff::W44, alarmTime);
        n.SetWord(MsgOff::W48, 1);
        ctx->PostMailboxMsg(n);
    }
}

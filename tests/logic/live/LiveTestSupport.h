#pragma once
// The live module's test bench: a device store of our own, settings, clock and free space the
// test sets, the router with its five modules, and a UI callback that collects every message the
// logic sends to the UI.

#include "LiveCommon.h"

#include "logic/DecodeChannelPool.h"
#include "logic/LiveEnv.h"
#include "logic/LogicMdl.h"
#include "logic/LogicMsg.h"
#include "logic/RealPlayMdl.h"
#include "logic/SdkManager.h"
#include "store/DeviceRecord.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace livetest {

// Every message the logic hands to the UI.
class UiSink {
public:
    static int Callback(Inner_Msg_t* msg, void* user)
    {
        UiSink* self = static_cast<UiSink*>(user);
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_msgs.push_back(*msg);
        }
        self->m_cond.notify_all();
        return 0;
    }
    // The first message after index `from` that matches; false on timeout.
    bool WaitFor(std::function<bool(const Inner_Msg_t&)> match, Inner_Msg_t* out = nullptr, int timeoutMs = 5000,
                 size_t from = 0)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (size_t i = from; i < m_msgs.size(); ++i) {
                if (match(m_msgs[i])) {
                    if (out)
                        *out = m_msgs[i];
                    return true;
                }
            }
            if (m_cond.wait_until(lock, deadline) == std::cv_status::timeout)
                return false;
        }
    }
    bool WaitCommand(int32_t cmd, Inner_Msg_t* out = nullptr, int timeoutMs = 5000, size_t from = 0)
    {
        return WaitFor([cmd](const Inner_Msg_t& m) { return m.command == cmd; }, out, timeoutMs, from);
    }
    int Count(int32_t cmd)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int n = 0;
        for (const Inner_Msg_t& m : m_msgs)
            n += m.command == cmd ? 1 : 0;
        return n;
    }
    std::vector<Inner_Msg_t> All(int32_t cmd)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<Inner_Msg_t> out;
        for (const Inner_Msg_t& m : m_msgs)
            if (m.command == cmd)
                out.push_back(m);
        return out;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_msgs.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_msgs.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Inner_Msg_t> m_msgs;
};

// Settings, clock and free space a test changes while the module runs.
struct Knobs {
    std::mutex lock;
    LiveSettings settings;
    std::atomic<int64_t> now{1704110400};  // 2024-01-01 12:00:00 UTC
    std::atomic<int64_t> freeMiB{100000};  // -1: the query fails

    LiveSettings Settings()
    {
        std::lock_guard<std::mutex> l(lock);
        return settings;
    }
};

inline LiveEnv MakeEnv(const std::shared_ptr<FakeStore>& store, Knobs* knobs, CSdkManager* mgr,
                       CDecodeChannelPool* pool)
{
    LiveEnv env;
    env.store = store;
    env.settings = [knobs] { return knobs->Settings(); };
    env.sdkManager = [mgr] { return mgr; };
    env.decodePool = [pool] { return pool; };
    env.clock = [knobs] { return static_cast<time_t>(knobs->now.load()); };
    env.freeSpace = [knobs](const QString&, uint64_t* freeMiB) {
        const int64_t v = knobs->freeMiB.load();
        if (v < 0)
            return false;
        *freeMiB = static_cast<uint64_t>(v);
        return true;
    };
    env.translate = [](const QString& key) { return key; };
    env.streamWatchMs = 5000;
    env.recordWatchMs = 5000;
    env.eventWorkerMs = 10;
    env.replayProgressMs = 50;
    return env;
}

// Message builders, fields at the positions the UI uses.
inline Inner_Msg_t OpenMsg(int32_t dev, int32_t ch, int32_t stream, int32_t kind, uint32_t widget, uint32_t hwnd,
                           int32_t windowId)
{
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LiveOpenVideo, MSG_NOTIFY);
    m.SetWord(16, ch);
    m.SetWord(20, stream);
    m.SetWord(24, kind);
    m.SetUWord(32, widget);
    m.SetUWord(36, hwnd);
    m.SetWord(40, dev);
    m.SetWord(48, windowId);
    return m;
}

inline Inner_Msg_t CloseMsg(int32_t dev, int32_t ch, int32_t kind, uint32_t widget, uint32_t hwnd, int32_t seq,
                            int32_t stopRecord = 0)
{
    Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LiveCloseWnd, MSG_REQUEST);
    m.sequence = seq;
    m.SetWord(16, ch);
    m.SetWord(24, stopRecord);
    m.SetWord(28, kind);
    m.SetUWord(32, widget);
    m.SetUWord(36, hwnd);
    m.SetWord(40, dev);
    return m;
}

inline Inner_Msg_t ChannelMsg(int32_t cmd, int32_t kind, int32_t dev, int32_t ch, int32_t seq = 0)
{
    Inner_Msg_t m = Inner_Msg_t::Make(cmd, kind);
    m.sequence = seq;
    m.SetWord(16, ch);
    m.SetWord(40, dev);
    return m;
}

inline bool WaitUntil(std::function<bool()> pred, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace livetest

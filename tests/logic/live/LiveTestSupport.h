#pragma once
// The live module's test bench: a device store of our own, settings, clock and free space the
// test sets, the router with its five modules, and a UI callback that collects every message the
// logic sends to the UI.

#include "LiveCommon.h"

#include "core/AppContext.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/DecodeChannelPool.h"
#include "logic/LiveEnv.h"
#include "logic/LogicMdl.h"
#include "logic/LogicMsg.h"
#include "logic/RealPlayMdl.h"
#include "logic/SdkManager.h"
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "TestPaths.h"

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

// ---- The whole road over the staged adapters: one application per test, the router's UI messages
// going to the application's mailbox as the main window has it.

inline QApplication*& RoadAppSlot()
{
    static QApplication* app = nullptr;
    return app;
}

// The test's application, made on first use under the given program name.
inline QApplication* RoadApp(const char* name = nullptr)
{
    static std::string program;
    static int argc = 1;
    static char* argv[] = {nullptr, nullptr};
    QApplication*& app = RoadAppSlot();
    if (!app) {
        if (name)
            program = name;
        else if (program.empty())
            program = "mireo_road_test";
        argv[0] = &program[0];
        app = new QApplication(argc, argv);
    }
    return app;
}

// Deleted after each test so that a leak check sees everything freed.
inline void DeleteRoadApp()
{
    delete RoadAppSlot();
    RoadAppSlot() = nullptr;
}

inline int ToMailbox(Inner_Msg_t* msg, void*)
{
    CAppContext::GetInstance()->PostMailboxMsg(msg);
    return 0;
}

inline void EmptyMailbox()
{
    Inner_Msg_t m;
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0) {
    }
}

// What a device adapter's record search hands back.
struct SearchResult {
    std::mutex mutex;
    bool done = false;
    std::vector<KX_Record_File_Info> files;
    int32_t count = -2;
    static void OnResult(KX_Record_File_Info* files, int32_t count, void* user)
    {
        auto* self = static_cast<SearchResult*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->count = count;
        if (count > 0)
            self->files.assign(files, files + count);
        self->done = true;
    }
};

// Data blocks of a playback stream.
struct Blocks {
    std::atomic<int> count{0};
    static int32_t OnData(int32_t, int32_t, uint8_t*, int32_t, void* user)
    {
        ++static_cast<Blocks*>(user)->count;
        return 0;
    }
};

// A download's end, reported as position -1.
struct DownloadEnd {
    std::atomic<int> ends{0};
    static void OnPos(int32_t, int32_t, int32_t pos, void* user)
    {
        if (pos == -1)
            ++static_cast<DownloadEnd*>(user)->ends;
    }
};

// A player's end of file.
struct FileEnd {
    std::atomic<int> calls{0};
    static void OnEnd(int32_t, void* user) { ++static_cast<FileEnd*>(user)->calls; }
};

// Staged adapters loaded into a manager, a decode pool, the player's picture figures, and the router
// driven through the mailbox. Subclasses hold their environments and the device store.
class RoadTest : public ::testing::Test {
protected:
    // Loads every staged adapter and fills the decode pool; `statsLib`/`statsFn` give the player's
    // figures, looked up in the already loaded library.
    void LoadStaged(const char* statsLib, const char* statsFn)
    {
        const QString bin = testpaths::QStage("/bin");
        const QString cwd = QDir::currentPath();
        m_mgr.reset(new CSdkManager([bin] { return bin; }));
        m_mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        m_pool.reset(new CDecodeChannelPool(m_mgr.get()));
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
        void* lib = dlopen(statsLib, RTLD_NOW | RTLD_NOLOAD);
        m_stats = lib ? reinterpret_cast<GetStatsFn>(dlsym(lib, statsFn)) : nullptr;
    }
    // Recordings and snapshots into the test's own folder.
    void UseScratchFolders()
    {
        std::lock_guard<std::mutex> lock(m_knobs.lock);
        m_knobs.settings.recordFolder = m_files.path() + "/rec";
        m_knobs.settings.pictureFolder = m_files.path() + "/pic";
    }
    // The login module logs in over the loaded adapters without long pauses.
    void UseLoginModule()
    {
        LoginMdlSettings login;
        login.sdk = m_mgr.get();
        login.idleSleepMs = 5;
        login.attemptSleepMs = 1;
        CLoginDeviceMdl::SetDefaultSettings(login);
        EmptyMailbox();
    }
    // First half of the teardown: the router and what it left behind.
    void StopRoad()
    {
        CAppContext::GetInstance()->DeleteLogicMdl();
        m_logic = nullptr;
        EmptyMailbox();
        CAppContext::GetInstance()->ClearAlarmRecords();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
        ResetLiveEnv();
    }
    // Second half, once the subclass let go of its store: the pool and the application.
    void FreeRoad()
    {
        m_pool.reset();
        DeleteRoadApp();
    }
    int State(int id) { return CConfigStore::GetInstance()->GetDeviceState(id); }
    // Runs the Qt events and moves what reached the mailbox into the collected messages.
    bool Pump(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            Inner_Msg_t m;
            while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0)
                UiSink::Callback(&m, &m_ui);
            if (done())
                return true;
            if (t.elapsed() > ms)
                return false;
            RoadApp()->processEvents();
            QThread::msleep(5);
        }
    }
    // Pictures painted by one player port.
    uint64_t Painted(int port)
    {
        PlayerStats s;
        std::memset(&s, 0, sizeof s);
        return m_stats && m_stats(port, &s) ? s.painted : 0;
    }
    // Pictures painted by the first player ports of the process.
    uint64_t Painted()
    {
        uint64_t n = 0;
        for (int pp = 0; pp < 16; ++pp)
            n += Painted(pp);
        return n;
    }
    Inner_Msg_t WaitUi(int32_t cmd, size_t from, int ms = 15000)
    {
        Inner_Msg_t r;
        std::memset(&r, 0, sizeof r);
        EXPECT_TRUE(Pump([&] { return m_ui.WaitCommand(cmd, &r, 0, from); }, ms)) << "notify " << cmd;
        return r;
    }
    // A request through the router: its answer's result, 12345 when none came in time.
    int32_t Request(Inner_Msg_t m, int ms = 15000)
    {
        m.kind = MSG_REQUEST;
        m.sequence = ++m_seq;
        const int32_t seq = m.sequence;
        const size_t from = m_ui.Size();
        m_logic->PostUiMessage(m);
        Inner_Msg_t r;
        std::memset(&r, 0, sizeof r);
        const bool got = Pump([&] {
            return m_ui.WaitFor([seq](const Inner_Msg_t& x) { return x.kind == MSG_RESPONSE && x.sequence == seq; },
                                &r, 0, from);
        }, ms);
        return got ? r.result : 12345;
    }

    QTemporaryDir m_files;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    GetStatsFn m_stats = nullptr;
    Knobs m_knobs;
    UiSink m_ui;
    CLogicMdl* m_logic = nullptr;
    int32_t m_seq = 0;
};

}  // namespace livetest

// The bench of the configuration, search and talk tests: a scratch store, a scratch program
// folder whose SDK list names copies of the fake adapter (one copy per adapter kind) and the
// fake player, the router with its modules over them, and the messages the UI receives.
#pragma once

#include "LoginTestUtil.h"
#include "SdkTestSupport.h"

#include "logic/ConfigEnv.h"
#include "logic/DecodeChannelPool.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/SdkManager.h"
#include "store/ConfigStore.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include "TestPaths.h"

namespace cfgtest {

inline QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "cfg_test";
    static char* argv[] = {name, nullptr};
    // Whole-program runs (all test files in one process) share whichever application came first.
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return app;
}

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
    bool Wait(std::function<bool(const Inner_Msg_t&)> match, Inner_Msg_t* out = nullptr, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (const Inner_Msg_t& m : m_msgs) {
                if (match(m)) {
                    if (out)
                        *out = m;
                    return true;
                }
            }
            if (m_cond.wait_until(lock, deadline) == std::cv_status::timeout)
                return false;
        }
    }
    // The response to the request numbered seq.
    bool Reply(int32_t seq, Inner_Msg_t* out, int timeoutMs = 10000)
    {
        return Wait([seq](const Inner_Msg_t& m) { return m.kind == MSG_RESPONSE && m.sequence == seq; }, out,
                    timeoutMs);
    }
    std::vector<Inner_Msg_t> All(int32_t cmd, int32_t kind)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<Inner_Msg_t> out;
        for (const Inner_Msg_t& m : m_msgs)
            if (m.command == cmd && m.kind == kind)
                out.push_back(m);
        return out;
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

// One adapter copy of the bench: its kind and the handle of its controls.
struct AdapterCopy {
    int fac;
    std::unique_ptr<sdktest::LibControl> control;
};

class Bench {
public:
    // facs: the adapter kinds to list, each a fresh copy of the fake adapter; the fake player
    // decodes every kind (decode mode 0 for all).
    explicit Bench(const std::vector<int>& facs = {0})
    {
        App();
        QByteArray net;
        for (int fac : facs) {
            const QString rel = QStringLiteral("A%1/libCfgFakeAdapter.so").arg(fac);
            const QString path = m_prog.CopyLib(testpaths::Path("CFG_FAKE_ADAPTER_LIB").c_str(), rel);
            const QByteArray dir = QByteArray("A") + QByteArray::number(fac);
            net += sdktest::NetEntry((dir + "/libCfgFakeAdapter.so").constData(), fac, dir.constData(),
                                     "Device.Fake", 0);
            adapters.push_back({fac, std::make_unique<sdktest::LibControl>(path)});
        }
        playerPath = m_prog.CopyLib(testpaths::Path("CFG_FAKE_PLAYER_LIB").c_str(), "P/libCfgFakePlayer.so");
        m_prog.WriteSdkInfo(sdktest::SdkInfoXml(net, static_cast<int>(facs.size()),
                                                sdktest::PlayEntry("P/libCfgFakePlayer.so", 0, "P"), 1));
        const QString cwd = QDir::currentPath();
        const QString folder = m_prog.AppFolder();
        mgr.reset(new CSdkManager([folder] { return folder; }));
        mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        pool.reset(new CDecodeChannelPool(mgr.get()));
        pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
        player = std::make_unique<sdktest::LibControl>(playerPath);
    }
    ~Bench()
    {
        logic.reset();
        ResetConfigEnv();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
    }

    void StartLogic()
    {
        ConfigEnv env;
        CSdkManager* m = mgr.get();
        CDecodeChannelPool* p = pool.get();
        env.sdkManager = [m] { return m; };
        env.decodePool = [p] { return p; };
        SetConfigEnv(env);
        LoginMdlSettings login;
        login.sdk = m;
        login.idleSleepMs = 5;
        login.attemptSleepMs = 1;
        login.alarmIdleMs = 5;
        login.holdPassMs = 5;
        CLoginDeviceMdl::SetDefaultSettings(login);
        logic.reset(new CLogicMdl());
        logic->SetUiCallback(&UiSink::Callback, &ui);
    }

    // Posts a request as the UI does; returns its sequence number.
    int32_t Request(Inner_Msg_t m)
    {
        m.kind = MSG_REQUEST;
        m.sequence = ++m_seq;
        logic->PostUiMessage(m);
        return m.sequence;
    }
    void Notify(Inner_Msg_t m)
    {
        m.kind = MSG_NOTIFY;
        logic->PostUiMessage(m);
    }
    // Sends a request and waits for its answer; the result, or -999 when none came.
    int32_t Call(const Inner_Msg_t& m, Inner_Msg_t* reply = nullptr, int timeoutMs = 10000)
    {
        Inner_Msg_t r;
        if (!ui.Reply(Request(m), &r, timeoutMs))
            return -999;
        if (reply)
            *reply = r;
        return r.result;
    }

    sdktest::LibControl& Adapter(int fac)
    {
        for (AdapterCopy& a : adapters)
            if (a.fac == fac)
                return *a.control;
        return *adapters.front().control;
    }
    template <class F>
    F AdapterFn(int fac, const char* name)
    {
        return reinterpret_cast<F>(sdkmodule::ResolveExport(sdkmodule::Load(m_prog.SdkPath(
                                                                QStringLiteral("A%1/libCfgFakeAdapter.so").arg(fac))),
                                                            name));
    }
    template <class F>
    F PlayerFn(const char* name)
    {
        return reinterpret_cast<F>(sdkmodule::ResolveExport(sdkmodule::Load(playerPath), name));
    }

    // A logged-in device of adapter kind fac (login handle 201) with the talk format entries.
    int AddLoggedIn(const char* name, const char* address, int fac = 0, int channels = 4)
    {
        const int id = store.AddDevice(name, 0, address, 8000, "admin", "secret", "", fac);
        CDeviceRecord* rec = store.Store()->FindDeviceById(id);
        CDeviceRecord copy = *rec;
        copy.TotalChannel = channels;
        store.Store()->ModifyDevice(id, copy);
        rec->LoginHandle = 201;   // as the login module writes it
        rec->Release();
        store.Store()->SetDeviceState(id, DEVSTATE_LOGGED_IN);
        TalkAudioCaps caps;
        std::memset(&caps, 0, sizeof caps);
        caps.Count = 2;
        const int32_t e0[4] = {2, 16, 8000, 0};
        const int32_t e1[4] = {4, 16, 8000, 0};
        std::memcpy(caps.Entries[0], e0, 16);
        std::memcpy(caps.Entries[1], e1, 16);
        store.Store()->SetTalkAudioCaps(id, caps);
        return id;
    }

    logintest::ScratchStore store;
    sdktest::TempProgram m_prog;
    std::vector<AdapterCopy> adapters;
    QString playerPath;
    std::unique_ptr<sdktest::LibControl> player;
    std::unique_ptr<CSdkManager> mgr;
    std::unique_ptr<CDecodeChannelPool> pool;
    std::unique_ptr<CLogicMdl> logic;
    UiSink ui;

private:
    int32_t m_seq = 1000;
};

// A request of the configuration or talk range with the common words.
inline Inner_Msg_t Msg(int32_t cmd, int32_t dev, std::initializer_list<std::pair<int, int32_t>> words = {})
{
    Inner_Msg_t m = Inner_Msg_t::Make(cmd, MSG_REQUEST);
    m.SetWord(MsgOff::DeviceId, dev);
    for (const auto& w : words)
        m.SetWord(w.first, w.second);
    return m;
}

}  // namespace cfgtest

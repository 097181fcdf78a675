// The login module against the simulated device set through the staged NorvSDK: a store of
// devices, the SDK manager over stage/bin, a stand-in for the UI that collects what the module
// sends, and an injectable clock.
#pragma once

#include "LoginTestUtil.h"

#include "core/AppContext.h"
#include "logic/DdnsClient.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/SdkManager.h"
#include "platform/devsim/DevSim.h"

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include "TestPaths.h"

namespace logintest {

// Stands in for the router and the UI: keeps every message the module sends.
class UiCollector : public CProcessBase {
public:
    UiCollector() : CProcessBase(nullptr, true) {}
    ~UiCollector() override { Stop(-1); }

    std::vector<Inner_Msg_t> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_msgs;
    }
    std::vector<Inner_Msg_t> With(int command, int kind = MSG_NOTIFY)
    {
        std::vector<Inner_Msg_t> out;
        for (const auto& m : Messages())
            if (m.command == command && m.kind == kind)
                out.push_back(m);
        return out;
    }
    int Count(int command, int kind = MSG_NOTIFY) { return static_cast<int>(With(command, kind).size()); }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_msgs.clear();
    }
    // Called for every message on the collector's thread (the UI's answers).
    std::function<void(const Inner_Msg_t&)> react;

protected:
    int OnRawMsg(const Mdl_Msg_t& msg) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_msgs.push_back(msg.msg);
        }
        if (react)
            react(msg.msg);
        return 0;
    }

private:
    std::mutex m_mutex;
    std::vector<Inner_Msg_t> m_msgs;
};

inline QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "login_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// The manager over the staged program folder, loaded once per test program.
inline CSdkManager* StagedSdk()
{
    static CSdkManager* sdk = [] {
        auto* m = new CSdkManager([] { return testpaths::QStage("/bin"); });
        m->LoadAllSdk();
        return m;
    }();
    return sdk;
}

class LoginHarness {
public:
    explicit LoginHarness(const char* deviceSet)
    {
        App();
        std::string err;
        EXPECT_TRUE(devsim::LoadText(deviceSet, testpaths::Data("/media"), &err)) << err;
        devsim::SetSpeed(20);
        settings.idleSleepMs = 2;
        settings.attemptSleepMs = 1;
        settings.alarmIdleMs = 5;
        settings.holdPassMs = 5;
        settings.clock = [this] { return now.load(); };
        settings.sdk = StagedSdk();
    }
    ~LoginHarness()
    {
        module.reset();
        ui.Stop(-1);
    }

    void Start()
    {
        ui.Start(CProcessBase::kInheritPriority);
        module = std::make_unique<CLoginDeviceMdl>(&ui, settings);
        module->Start(CProcessBase::kInheritPriority);
        // Let the login worker find the queue empty and begin its first pause before any test
        // queues a device (tests with a long pause read the queue's counters).
        for (int i = 0; i < 1000 && module->LoginWorkerPauses() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void Post(int command, int kind, int deviceId, int w60 = 0, int w20 = 0)
    {
        Inner_Msg_t m = Inner_Msg_t::Make(command, kind);
        m.SetWord(MsgOff::DeviceId, deviceId);
        m.SetWord(MsgOff::W60, w60);
        m.SetWord(MsgOff::Value, w20);
        Mdl_Msg_t mdl = Mdl_Msg_t::Make(m, MDL_UI, MDL_LOGIN);
        module->PostMsg(mdl);
    }
    void PostText(int command, const char* t1, const char* t2 = "", int w40 = 0)
    {
        Inner_Msg_t m = Inner_Msg_t::Make(command, MSG_NOTIFY);
        m.SetText(MsgOff::Text1, t1);
        m.SetText(MsgOff::Text2, t2);
        m.SetWord(MsgOff::DeviceId, w40);
        module->PostMsg(Mdl_Msg_t::Make(m, MDL_UI, MDL_LOGIN));
    }

    int State(int id) { return store.Store()->GetDeviceState(id); }
    bool LoggedIn(int id, int ms = 5000)
    {
        return WaitFor([&] { return State(id) == DEVSTATE_LOGGED_IN; }, ms);
    }

    ScratchStore store;
    LoginMdlSettings settings;
    UiCollector ui;
    std::unique_ptr<CLoginDeviceMdl> module;
    std::atomic<uint32_t> now{1700000000};
};

}  // namespace logintest

// The whole road with the staged demo device set: the router starts the login module, the
// stored demo devices are queued for login as the main window does at start, a scripted motion
// alarm comes back through the UI mailbox as notify 2, and the arming check turns it into
// notifies 4 and 5 by the linkage and its schedule.

#include "LoginHarness.h"

#include "core/PtrToken.h"
#include "logic/AlarmHandle.h"
#include "logic/LogicMdl.h"
#include "store/XMLAlarmLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>
#include "TestPaths.h"

using namespace logintest;

namespace {

std::atomic<uint32_t> g_now{1700000000};

int ToMailbox(Inner_Msg_t* msg, void*)
{
    CAppContext::GetInstance()->PostMailboxMsg(msg);
    return 0;
}

}  // namespace

TEST(DemoRoad, StoredDevicesLogInAndAMotionAlarmReachesTheLinkage)
{
    App();
    std::string err;
    ASSERT_TRUE(devsim::Load(testpaths::Stage("/bin/SDK/devsim.xml"), &err)) << err;
    devsim::SetSpeed(20);
    ScratchStore store;
    const int nvr = store.AddDevice("Norv NVR", 0, "192.168.8.10", 6036, "admin", "123456");
    const int ipc = store.AddDevice("Norv IPC", 0, "192.168.8.11", 6036, "admin", "123456");
    {
        XMLAlarmTypeLink* link = store.Store()->GetAlarmLink().CreateSource(nvr, 1, 0)->CreateTypeLink(1);
        link->Open = 1;
        link->ResetScheduleAllDay();
    }

    LoginMdlSettings s;
    s.sdk = StagedSdk();
    s.idleSleepMs = 5;
    s.attemptSleepMs = 1;
    s.alarmIdleMs = 5;
    s.holdPassMs = 5;
    s.clock = [] { return g_now.load(); };
    CLoginDeviceMdl::SetDefaultSettings(s);

    CAppContext* ctx = CAppContext::GetInstance();
    Inner_Msg_t m;
    while (ctx->TakeFirstMailboxMsg(&m) == 0) {
    }
    CLogicMdl* logic = ctx->GetLogicMdl();
    logic->SetUiCallback(&ToMailbox, nullptr);
    for (CDeviceRecord* r = store.Store()->FirstDevice(); r; r = store.Store()->NextDevice()) {
        Inner_Msg_t q = Inner_Msg_t::Make(LogicCmd::LoginAddAuto, MSG_NOTIFY);
        q.SetWord(MsgOff::DeviceId, r->ID);
        logic->PostUiMessage(q);
        r->Release();
    }

    // The message pump's part: alarms go to the checker, everything is kept for the checks.
    CAlarmHandle checker(true);
    checker.SetAcceptAll([] { return false; });
    std::vector<Inner_Msg_t> seen;
    auto pump = [&] {
        while (ctx->TakeFirstMailboxMsg(&m) == 0) {
            seen.push_back(m);
            if (m.command == LogicCmd::NtfAlarmState)
                checker.PushMsg(m);
        }
    };
    auto count = [&](int cmd, int dev, int state) {
        int n = 0;
        for (const auto& x : seen)
            n += x.command == cmd && (dev < 0 || x.Word(MsgOff::DeviceId) == dev) &&
                 (state < 0 || x.Word(MsgOff::W24) == state);
        return n;
    };
    EXPECT_TRUE(WaitFor([&] {
        pump();
        return store.Store()->GetDeviceState(nvr) == DEVSTATE_LOGGED_IN &&
               store.Store()->GetDeviceState(ipc) == DEVSTATE_LOGGED_IN &&
               count(LogicCmd::NtfDeviceStatus, nvr, -1) >= 1 && count(LogicCmd::NtfDeviceStatus, ipc, -1) >= 1;
    }, 10000));

    // The demo NVR raises motion on channel 1 a while after its login.
    ASSERT_TRUE(WaitFor([&] {
        pump();
        return count(LogicCmd::NtfAlarmLink, -1, 1) >= 1 && count(LogicCmd::NtfEventLog, -1, -1) >= 1;
    }, 10000));
    for (const auto& x : seen)
        if (x.command == LogicCmd::NtfAlarmState && x.Word(MsgOff::W24) == 1) {
            EXPECT_EQ(x.Word(MsgOff::DeviceId), nvr);
            EXPECT_EQ(x.Word(MsgOff::Channel), 1);
            EXPECT_EQ(x.Word(MsgOff::Value), 1);
        }
    // Held for ten seconds of the clock, then ended: the linkage hears of the end too.
    g_now += 10;
    EXPECT_TRUE(WaitFor([&] {
        pump();
        return count(LogicCmd::NtfAlarmLink, -1, 0) >= 1;
    }, 10000));

    ctx->DeleteLogicMdl();
    checker.Stop(-1);
    pump();
    ctx->ClearAlarmRecords();
    CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
}

// The login module against simulated devices through the real NorvSDK: requests 202 to 206 and
// 219, the retry pattern of the login queue, wrong password and offline devices, connection
// loss and re-login, a DDNS device, stored devices at start-up, and motion alarms through the
// hold time to the arming check.

#include "LoginHarness.h"

#include "core/PtrToken.h"
#include "logic/AlarmHandle.h"
#include "pages/devices/DeviceRules.h"
#include "store/XMLAlarmLink.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include "TestPaths.h"

using namespace logintest;

namespace {

const char* kSet = R"(<?xml version="1.0"?>
<devsim speed="20">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Good" address="10.2.0.1" port="6036" user="admin" password="pw" type="2"
          alarmIn="2" mac="aa:00:00:00:00:01" ddns="DYN-GOOD">
    <channel index="0" main="v"/>
    <channel index="1" main="v"/>
  </device>
  <device maker="norv" name="Bad" address="10.2.0.2" port="6036" user="admin" password="other" type="2">
    <channel index="0" main="v"/>
  </device>
  <device maker="norv" name="Gone" address="10.2.0.3" port="6036" password="pw" type="2">
    <channel index="0" main="v"/>
    <fault offline="1"/>
  </device>
  <device maker="norv" name="Drop" address="10.2.0.4" port="6036" password="pw" type="2">
    <channel index="0" main="v"/>
    <fault dropAfter="10"/>
  </device>
  <device maker="norv" name="Slow" address="10.2.0.6" port="6036" password="pw" type="2">
    <channel index="0" main="v"/>
    <fault slowMs="8000"/>
  </device>
  <device maker="norv" name="Huge" address="10.2.0.7" port="6036" password="pw" type="2"
          alarmIn="2147483647" alarmOut="-3" audio="600" ipChannels="2147483647" extraChannels="2147483647">
    <channel index="0" main="v"/>
  </device>
  <device maker="norv" name="Motion" address="10.2.0.5" port="6036" password="pw" type="2">
    <channel index="0" main="v"/>
    <channel index="1" main="v"/>
    <alarm after="4" channel="1" type="4" status="0"/>
    <alarm after="10" channel="1" type="4" status="1"/>
  </device>
</devsim>)";

class LoginModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = std::make_unique<LoginHarness>(kSet);
        good = h->store.AddDevice("Good", 0, "10.2.0.1", 6036, "admin", "pw");
        bad = h->store.AddDevice("Bad", 0, "10.2.0.2", 6036, "admin", "pw");
        gone = h->store.AddDevice("Gone", 0, "10.2.0.3", 6036, "admin", "pw");
    }
    void TearDown() override { h.reset(); }

    std::unique_ptr<LoginHarness> h;
    int good = 0, bad = 0, gone = 0;
};

// The worker calls back into a test's locals: the module ends before they go, on every exit.
struct EndModuleFirst {
    std::unique_ptr<LoginHarness>& h;
    ~EndModuleFirst() { h.reset(); }
};

int StatusOf(int id)
{
    CDeviceRecord* r = CConfigStore::GetInstance()->FindDeviceById(id);
    if (!r)
        return -1;
    const int s = r->Status;
    r->Release();
    return s;
}

}  // namespace

TEST_F(LoginModuleTest, RequestLogsInAndAnswersAlreadyLoggedInAfterwards)
{
    h->Start();
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, good);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::LoginDevice, MSG_RESPONSE) == 1; }));
    EXPECT_EQ(h->ui.With(LogicCmd::LoginDevice, MSG_RESPONSE)[0].result, 0);
    EXPECT_EQ(h->State(good), DEVSTATE_LOGGED_IN);
    EXPECT_EQ(StatusOf(good), 11);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfDeviceStatus) == 1; }));
    EXPECT_EQ(h->ui.Count(LogicCmd::NtfUpdateDevice), 1);
    // The device reported two channels and two alarm inputs where the record had 1 and 0.
    EXPECT_EQ(h->ui.Count(LogicCmd::NtfSaveDevice), 1);
    CDeviceRecord* r = h->store.Store()->FindDeviceById(good);
    ASSERT_TRUE(r);
    EXPECT_NE(r->LoginHandle, 0);
    EXPECT_EQ(r->TotalChannel, 2);
    r->Release();

    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, good);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::LoginDevice, MSG_RESPONSE) == 2; }));
    EXPECT_EQ(h->ui.With(LogicCmd::LoginDevice, MSG_RESPONSE)[1].result, 1);
    EXPECT_EQ(h->ui.Count(LogicCmd::NtfSaveDevice), 1);
    EXPECT_EQ(h->ui.Count(LogicCmd::NtfUpdateDevice), 1);  // status unchanged

    // Ordinary logout, then the device can log in again.
    h->Post(LogicCmd::LoginLogout, MSG_NOTIFY, good);
    ASSERT_TRUE(WaitFor([&] { return h->State(good) == DEVSTATE_LOGGED_OUT; }));
    EXPECT_EQ(StatusOf(good), 0);
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, good);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::LoginDevice, MSG_RESPONSE) == 3; }));
    EXPECT_EQ(h->ui.With(LogicCmd::LoginDevice, MSG_RESPONSE)[2].result, 0);
}

TEST_F(LoginModuleTest, ImpossibleReportedCountsLeaveTheStoredCounts)
{
    // The device reports 2147483647 (IP) channels, as many alarm inputs and extra channels, 600
    // audio channels and -3 alarm outputs: every page would build that many items.
    const int huge = h->store.AddDevice("Huge", 0, "10.2.0.7", 6036, "admin", "pw");
    h->Start();
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, huge);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::LoginDevice, MSG_RESPONSE) == 1; }));
    EXPECT_EQ(h->ui.With(LogicCmd::LoginDevice, MSG_RESPONSE)[0].result, 0);
    CDeviceRecord* r = h->store.Store()->FindDeviceById(huge);
    ASSERT_TRUE(r);
    EXPECT_NE(r->LoginHandle, 0);
    EXPECT_EQ(r->TotalChannel, 1);   // as stored
    EXPECT_EQ(r->AlarmChannel, 0);
    EXPECT_EQ(r->AlarmOutChannel, 0);
    EXPECT_EQ(r->AudioChannel, 0);
    EXPECT_EQ(r->DigitChannel, 0);
    EXPECT_EQ(r->ExtraChannel, 0);
    EXPECT_EQ(r->LiveChannelCount(), 1);
    r->Release();
    EXPECT_EQ(h->ui.Count(LogicCmd::NtfSaveDevice), 0);   // nothing the record keeps has changed
}

TEST_F(LoginModuleTest, FailedRequestsAreAnsweredAndQueued)
{
    // The worker is kept from the queue so that the counters can be read.
    h->settings.idleSleepMs = 60000;
    h->settings.attemptSleepMs = 60000;
    h->Start();
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, bad);
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, 9999);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::LoginDevice, MSG_RESPONSE) == 2; }));
    const auto answers = h->ui.With(LogicCmd::LoginDevice, MSG_RESPONSE);
    EXPECT_EQ(answers[0].result, -2);
    EXPECT_EQ(answers[1].result, -1);
    EXPECT_EQ(StatusOf(bad), 3);  // wrong password
    EXPECT_EQ(h->ui.Count(LogicCmd::NtfUpdateDevice), 1);

    auto q = h->module->QueueSnapshot();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q.front().deviceId, bad);
    EXPECT_EQ(q.front().failedTries, 0);

    // In the queue and failing again: back to the tail with its counters raised.
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, bad);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::LoginDevice, MSG_RESPONSE) == 3; }));
    q = h->module->QueueSnapshot();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q.front().failedTries, 1);
    EXPECT_EQ(q.front().turn, 1);
    EXPECT_EQ(h->ui.Count(LogicCmd::NtfUpdateDevice), 1);  // same status again

    // 203 adds once, 204 removes.
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, good);
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, good);
    h->Post(LogicCmd::LoginRemoveAuto, MSG_NOTIFY, bad);
    ASSERT_TRUE(WaitFor([&] {
        auto s = h->module->QueueSnapshot();
        return s.size() == 1 && s.front().deviceId == good;
    }));
}

TEST_F(LoginModuleTest, RetryPatternOfAFailingDevice)
{
    std::mutex m;
    std::vector<bool> turns;
    EndModuleFirst guard{h};
    h->settings.onTurn = [&](int id, bool attempted) {
        std::lock_guard<std::mutex> lock(m);
        if (id == bad)
            turns.push_back(attempted);
    };
    h->Start();
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, bad);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(m);
        return turns.size() >= 16;
    }));
    std::lock_guard<std::mutex> lock(m);
    const std::vector<bool> want = {true, true, true, false, false, true, false, false,
                                    false, false, true, false, false, false, false, true};
    EXPECT_EQ(std::vector<bool>(turns.begin(), turns.begin() + 16), want);
}

TEST_F(LoginModuleTest, OfflineAndVanishedDevices)
{
    std::mutex m;
    int goneAttempts = 0;
    EndModuleFirst guard{h};
    h->settings.onTurn = [&](int id, bool attempted) {
        std::lock_guard<std::mutex> lock(m);
        if (id == gone && attempted)
            ++goneAttempts;
    };
    h->Start();
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, gone);
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, 4242);  // no such device: leaves the queue
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, good);
    ASSERT_TRUE(h->LoggedIn(good, 10000));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(m);
        return goneAttempts >= 2;
    }, 15000));
    EXPECT_NE(h->State(gone), DEVSTATE_LOGGED_IN);
    for (const auto& e : h->module->QueueSnapshot())
        EXPECT_NE(e.deviceId, 4242);
}

// A device whose kind has no adapter (data.xml's DevFac=77) can never answer: whatever status
// its record kept from an earlier run (online), a login shows it offline with a reason, on the
// devices page too, and the queue does not try it again.
TEST_F(LoginModuleTest, AKindWithoutAdapterIsOfflineWithAReason)
{
    EndModuleFirst guard{h};
    const int odd = h->store.AddDevice("Odd", 0, "10.2.0.9", 6036, "admin", "pw", "", 77);
    {
        CDeviceRecord* r = CConfigStore::GetInstance()->FindDeviceById(odd);
        ASSERT_TRUE(r);
        r->Status = 11;
        r->Release();
    }
    ASSERT_EQ(devicerules::AllDeviceState(StatusOf(odd), false).frame, devicerules::kFrameOnline);
    h->Start();
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, odd);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::LoginDevice, MSG_RESPONSE) == 1; }));
    EXPECT_EQ(h->ui.With(LogicCmd::LoginDevice, MSG_RESPONSE)[0].result, -1);
    EXPECT_NE(h->State(odd), DEVSTATE_LOGGED_IN);
    EXPECT_EQ(StatusOf(odd), 10);
    EXPECT_EQ(h->ui.Count(LogicCmd::NtfUpdateDevice), 1) << "the page hears of the change";
    const devicerules::StateCell cell = devicerules::AllDeviceState(StatusOf(odd), false);
    EXPECT_EQ(cell.frame, devicerules::kFrameOffline);
    EXPECT_EQ(cell.key, QStringLiteral("Device.Offine(Unknow Error)"));
    for (const auto& e : h->module->QueueSnapshot())
        EXPECT_NE(e.deviceId, odd);
}

TEST_F(LoginModuleTest, QueueStaysUsableWhileASlowLoginRuns)
{
    const int slow = h->store.AddDevice("Slow", 0, "10.2.0.6", 6036, "admin", "pw");
    std::atomic<bool> slowStarted{false};
    EndModuleFirst guard{h};
    h->settings.onTurn = [&](int id, bool attempted) {
        if (id == slow && attempted)
            slowStarted = true;
    };
    h->Start();
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, slow);
    ASSERT_TRUE(WaitFor([&] { return slowStarted.load(); }));
    QElapsedTimer t;
    t.start();
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, good);
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& e : h->module->QueueSnapshot())
            if (e.deviceId == good)
                return true;
        return false;
    }, 3000));
    EXPECT_LT(t.elapsed(), 300);
    EXPECT_NE(h->State(slow), DEVSTATE_LOGGED_IN);  // still logging in
    // Logins still run one at a time: the queued device follows the slow one.
    EXPECT_TRUE(h->LoggedIn(good, 10000));
}

TEST_F(LoginModuleTest, StoredDevicesLogInAtStart)
{
    h->Start();
    h->module->QueueAllStoredDevices();
    EXPECT_TRUE(h->LoggedIn(good));
    EXPECT_NE(h->State(bad), DEVSTATE_LOGGED_IN);
}

TEST_F(LoginModuleTest, ConnectionLossIsAnnouncedAndTheDeviceComesBack)
{
    const int drop = h->store.AddDevice("Drop", 0, "10.2.0.4", 6036, "admin", "pw");
    LoginHarness* hp = h.get();
    // The UI's answer to a notify 1 with a stale handle: log the old login out and queue again.
    h->ui.react = [hp](const Inner_Msg_t& m) {
        if (m.command == LogicCmd::NtfDeviceStatus && m.Word(MsgOff::W60) != 0)
            hp->Post(LogicCmd::LoginLogout, MSG_NOTIFY, m.Word(MsgOff::DeviceId), m.Word(MsgOff::W60), 16);
    };
    h->Start();
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, drop);
    ASSERT_TRUE(h->LoggedIn(drop));
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::NtfAlarmState) >= 1; }, 10000));
    const auto alarm = h->ui.With(LogicCmd::NtfAlarmState)[0];
    EXPECT_EQ(alarm.Word(MsgOff::Value), 7);
    EXPECT_EQ(alarm.Word(MsgOff::W24), 1);
    EXPECT_EQ(alarm.Word(MsgOff::DeviceId), drop);
    // Logged in again through the queue after the loss.
    ASSERT_TRUE(WaitFor([&] {
        int n = 0;
        for (const auto& m : h->ui.With(LogicCmd::NtfDeviceStatus))
            n += m.Word(MsgOff::DeviceId) == drop && m.Word(MsgOff::W60) == 0;
        return n >= 2 && h->State(drop) == DEVSTATE_LOGGED_IN;
    }, 10000));
}

TEST_F(LoginModuleTest, ModifiedDeviceIsMarkedLostAndRestartLogsOut)
{
    h->settings.idleSleepMs = 60000;
    h->Start();
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, good);
    ASSERT_TRUE(h->LoggedIn(good));
    h->Post(LogicCmd::LoginRelogin, MSG_NOTIFY, good);
    ASSERT_TRUE(WaitFor([&] { return h->State(good) == DEVSTATE_CONNECTION_LOST; }));
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& m : h->ui.With(LogicCmd::NtfDeviceStatus))
            if (m.Word(MsgOff::W60) != 0)
                return true;
        return false;
    }));

    h->Post(LogicCmd::LoginRestartDevice, MSG_NOTIFY, good);
    ASSERT_TRUE(WaitFor([&] { return h->State(good) == DEVSTATE_LOGGED_OUT; }));
    CDeviceRecord* r = h->store.Store()->FindDeviceById(good);
    EXPECT_EQ(r->LoginHandle, 0);
    r->Release();
}

TEST_F(LoginModuleTest, DdnsDeviceGetsItsAddressFromTheLookup)
{
    const int dyn = h->store.AddDevice("Dyn", 2, "0.0.0.0", 1, "admin", "pw", "DYN-GOOD");
    CDdnsClient* ddns = CDdnsClient::GetInstance();
    ddns->SetAppFolder(testpaths::QStage("/bin"));
    ddns->SetServer("127.0.0.1", 7070);
    const int unknown = h->store.AddDevice("Nobody", 2, "0.0.0.0", 1, "admin", "pw", "DYN-NONE");
    h->settings.idleSleepMs = 60000;
    h->Start();
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, dyn);
    h->Post(LogicCmd::LoginDevice, MSG_REQUEST, unknown);
    ASSERT_TRUE(WaitFor([&] { return h->ui.Count(LogicCmd::LoginDevice, MSG_RESPONSE) == 2; }));
    const auto answers = h->ui.With(LogicCmd::LoginDevice, MSG_RESPONSE);
    EXPECT_EQ(answers[0].result, 0);
    EXPECT_EQ(answers[1].result, -2);
    CDeviceRecord* r = h->store.Store()->FindDeviceById(dyn);
    EXPECT_STREQ(r->Adress, "10.2.0.1");
    EXPECT_EQ(r->Port, 6036);
    r->Release();
}

TEST_F(LoginModuleTest, MotionAlarmIsHeldThenReachesTheArmingCheck)
{
    const int motion = h->store.AddDevice("Motion", 0, "10.2.0.5", 6036, "admin", "pw");
    h->Start();
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, motion);
    ASSERT_TRUE(h->LoggedIn(motion));
    auto alarms = [&] {
        std::vector<Inner_Msg_t> out;
        for (const auto& m : h->ui.With(LogicCmd::NtfAlarmState))
            if (m.Word(MsgOff::Value) == 1)
                out.push_back(m);
        return out;
    };
    ASSERT_TRUE(WaitFor([&] { return alarms().size() == 1; }, 10000));
    Inner_Msg_t start = alarms()[0];
    EXPECT_EQ(start.Word(MsgOff::Channel), 1);
    EXPECT_EQ(start.Word(MsgOff::W24), 1);
    EXPECT_EQ(start.Word(MsgOff::DeviceId), motion);
    EXPECT_EQ(start.UWord(MsgOff::W44), h->now.load());

    // The device reports the end at once (clock unchanged): held, no end notice yet.
    CDeviceRecord* r = h->store.Store()->FindDeviceById(motion);
    const int handle = r->LoginHandle;
    r->Release();
    uint8_t zero[32] = {};
    h->module->OnAlarmMessage(handle, 1, zero, 32);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(alarms().size(), 1u);
    h->now += 9;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(alarms().size(), 1u);
    h->now += 1;  // ten seconds after the start
    ASSERT_TRUE(WaitFor([&] { return alarms().size() == 2; }));
    EXPECT_EQ(alarms()[1].Word(MsgOff::W24), 0);

    // The UI hands the start to the arming check: armed linkage gives notifies 4 and 5.
    Inner_Msg_t drop;
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&drop) == 0) {
    }
    XMLAlarmTypeLink* link = h->store.Store()->GetAlarmLink().CreateSource(motion, 1, 0)->CreateTypeLink(1);
    link->Open = 1;
    link->ResetScheduleAllDay();
    CAlarmHandle check(false);
    check.SetAcceptAll([] { return false; });
    check.CheckArmingTime(start.Word(MsgOff::DeviceId), start.Word(MsgOff::Channel), start.Word(MsgOff::Value),
                          start.Word(MsgOff::W24), start.UWord(MsgOff::W44));
    std::vector<int> codes;
    Inner_Msg_t m;
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0)
        codes.push_back(m.command);
    EXPECT_EQ(codes, (std::vector<int>{LogicCmd::NtfAlarmLink, LogicCmd::NtfEventLog}));
    CAppContext::GetInstance()->ClearAlarmRecords();
}

// 203 and 204 that arrive while the login worker's attempt for that device runs: the device is
// off the queue then, but the attempt's end must honour them.
namespace {

struct InFlightCase {
    const char* name;
    std::vector<int> commands;  // sent in this order while the attempt is held
    int queuedAfter;            // entries of the device in the queue once the turn is over
};

void PrintTo(const InFlightCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginInFlightTest : public LoginModuleTest, public ::testing::WithParamInterface<InFlightCase> {};

}  // namespace

TEST_P(LoginInFlightTest, QueueChangesDuringAnAttemptAreKept)
{
    const InFlightCase& c = GetParam();
    std::mutex m;
    std::condition_variable cv;
    bool holding = false, released = false, held = false;
    int queuedAtNextTurn = -1;
    EndModuleFirst guard{h};
    h->settings.onTurn = [&](int id, bool attempted) {
        std::unique_lock<std::mutex> lock(m);
        if (id == bad && attempted && !held) {
            held = true;
            holding = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        } else if (id == gone && attempted && queuedAtNextTurn < 0) {
            lock.unlock();
            int n = 0;
            for (const auto& e : h->module->QueueSnapshot())
                n += e.deviceId == bad ? 1 : 0;
            lock.lock();
            queuedAtNextTurn = n;
            cv.notify_all();
        }
    };
    h->Start();
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, bad);
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    for (int command : c.commands)
        h->Post(command, MSG_NOTIFY, bad);
    // The module handles its messages in order: once this one is queued, the others were handled.
    h->Post(LogicCmd::LoginAddAuto, MSG_NOTIFY, gone);
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& e : h->module->QueueSnapshot())
            if (e.deviceId == gone)
                return true;
        return false;
    }));
    {
        std::unique_lock<std::mutex> lock(m);
        released = true;
        cv.notify_all();
        // The wrong password fails the held attempt; the next turn is the marker's.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(15), [&] { return queuedAtNextTurn >= 0; }));
        EXPECT_EQ(queuedAtNextTurn, c.queuedAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LoginQueue, LoginInFlightTest,
    ::testing::Values(InFlightCase{"Removed", {LogicCmd::LoginRemoveAuto}, 0},
                      InFlightCase{"AddedAgain", {LogicCmd::LoginAddAuto}, 1},
                      InFlightCase{"RemovedThenAdded", {LogicCmd::LoginRemoveAuto, LogicCmd::LoginAddAuto}, 1},
                      InFlightCase{"AddedThenRemoved", {LogicCmd::LoginAddAuto, LogicCmd::LoginRemoveAuto}, 0}),
    [](const ::testing::TestParamInfo<InFlightCase>& info) { return std::string(info.param.name); });

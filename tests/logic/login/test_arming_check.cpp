// The alarm arming check: linkage look-up, weekly schedule with an injected clock, and the
// notifies 4 and 5 it posts into the UI mailbox.

#include "LoginTestUtil.h"

#include "core/AppContext.h"
#include "core/PtrToken.h"
#include "logic/AlarmHandle.h"
#include "store/XMLAlarmLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace logintest;

namespace {

// A time built from a day of the week (0 Sunday) and a second of the day, read back as the same.
uint32_t At(int day, int h, int m, int s)
{
    // Monday 10:00:00, At(1, 10, 0, 0), is 86400 + 36000 = 122400. The clock set in SetUp() splits
    // it again by division, so the machine's time zone plays no part.
    return static_cast<uint32_t>(day * 86400 + h * 3600 + m * 60 + s);
}

// Takes messages until the call stops returning 0, so it also leaves the mailbox empty for the
// next check.
std::vector<Inner_Msg_t> DrainMailbox()
{
    std::vector<Inner_Msg_t> out;
    Inner_Msg_t m;
    while (CAppContext::GetInstance()->TakeFirstMailboxMsg(&m) == 0)
        out.push_back(m);
    return out;
}

class ArmingCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mailbox belongs to the process, so messages left by earlier tests are thrown away
        // before anything is counted.
        DrainMailbox();
        devId = store.AddDevice("cam", 0, "10.1.1.1", 6036, "admin", "pw");
        // Inverse of At(): 604799 gives day 6 and second 86399. The modulo keeps the day within
        // the seven rows of the schedule.
        handle.SetLocalTime([](uint32_t t, int* day, int* sec) {
            *day = static_cast<int>(t / 86400) % 7;
            *sec = static_cast<int>(t % 86400);
        });
        // Asked through the fixture, so a test can switch acceptAll between two checks.
        handle.SetAcceptAll([this] { return acceptAll; });
    }
    // Linkage notices leave their records in the application context; those a test did not take
    // are dropped here.
    void TearDown() override { CAppContext::GetInstance()->ClearAlarmRecords(); }

    // Reuses an existing source, so that several alarm types can share one. The link is opened but
    // its schedule is left to the caller, and the returned pointer is the store's own entry: edits
    // through it take effect at the next check.
    XMLAlarmTypeLink* Link(int type, int channel = 0)
    {
        XMLAlarmLink& links = store.Store()->GetAlarmLink();
        XMLAlarmSource* src = links.FindSource(devId, channel, AlarmChannelTypeOf(type));
        if (!src)
            src = links.CreateSource(devId, channel, AlarmChannelTypeOf(type));
        XMLAlarmTypeLink* l = src->CreateTypeLink(static_cast<uint16_t>(type));
        l->Open = 1;
        return l;
    }

    ScratchStore store;
    int devId = 0;
    bool acceptAll = false;
    // Declared after the store, so it is destroyed before the store it looks linkages up in.
    CAlarmHandle handle{false};
};

}  // namespace

// day is the schedule row that gets filled, time the moment of the alarm; the two differ on
// purpose in the Saturday against Sunday case. Sections left out of an initializer are all zero.
struct ArmCase {
    const char* what;
    int day;
    ArmingSection sections[3];
    uint32_t time;
    bool armed;
};

class ArmingScheduleTable : public ArmingCheckTest, public ::testing::WithParamInterface<ArmCase> {};

TEST_P(ArmingScheduleTable, ArmsExactlyInsideTheDaysSections)
{
    const ArmCase& c = GetParam();
    XMLAlarmTypeLink* l = Link(1);
    // All three sections are written, so a case with fewer ends in zero sections.
    for (int i = 0; i < 3; ++i)
        l->Schedule[c.day][i] = c.sections[i];
    handle.CheckArmingTime(devId, 0, 1, 1, c.time);
    const auto msgs = DrainMailbox();
    int n4 = 0;
    // An armed start also posts a log entry, so only the linkage notices are counted.
    for (const auto& m : msgs)
        n4 += m.command == LogicCmd::NtfAlarmLink;
    EXPECT_EQ(n4, c.armed ? 1 : 0) << c.what;
}

// Both ends of a section count, to the second. In the empty section case 10:30 lies inside the
// third section, but the 8:00 to 8:00 one before it stops the search. 24:00:00 is second 86400,
// which still covers 23:59:59 at 86399. The all-zero case uses midnight because second 0 would
// match a section from 0 to 0 if such a section were not taken as empty.
INSTANTIATE_TEST_SUITE_P(
    Schedule, ArmingScheduleTable,
    ::testing::Values(
        ArmCase{"Saturday 23:59:59 in an all-day section", 6, {{0, 0, 0, 23, 59, 59}}, At(6, 23, 59, 59), true},
        ArmCase{"Saturday alarm against Sunday's schedule", 0, {{0, 0, 0, 23, 59, 59}}, At(6, 23, 59, 59), false},
        ArmCase{"Sunday is day 0", 0, {{0, 0, 0, 23, 59, 59}}, At(0, 12, 0, 0), true},
        ArmCase{"begin second included", 2, {{8, 0, 0, 9, 0, 0}}, At(2, 8, 0, 0), true},
        ArmCase{"end second included", 2, {{8, 0, 0, 9, 0, 0}}, At(2, 9, 0, 0), true},
        ArmCase{"one second after the end", 2, {{8, 0, 0, 9, 0, 0}}, At(2, 9, 0, 1), false},
        ArmCase{"empty section ends the list", 2, {{8, 0, 0, 9, 0, 0}, {8, 0, 0, 8, 0, 0}, {10, 0, 0, 11, 0, 0}},
                At(2, 10, 30, 0), false},
        ArmCase{"later section examined", 2, {{8, 0, 0, 9, 0, 0}, {10, 0, 0, 11, 0, 0}}, At(2, 10, 30, 0), true},
        ArmCase{"end of day stored as 24:00:00", 4, {{12, 0, 0, 24, 0, 0}}, At(4, 23, 59, 59), true},
        ArmCase{"all-zero schedule never arms", 3, {}, At(3, 0, 0, 0), false}),
    [](const ::testing::TestParamInfo<ArmCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(ArmingCheckTest, ArmedStartGivesLinkageWithAnOwnedCopyAndALogEntry)
{
    XMLAlarmTypeLink* l = Link(1, 2);
    l->ResetScheduleAllDay();
    l->Sound = 1;
    handle.CheckArmingTime(devId, 2, 1, 1, At(1, 10, 0, 0));
    l->Sound = 0;  // a later edit of the store does not reach the kept copy
    const auto msgs = DrainMailbox();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].command, LogicCmd::NtfAlarmLink);
    EXPECT_EQ(msgs[0].kind, MSG_NOTIFY);
    EXPECT_EQ(msgs[0].Word(24), 1);
    // The notice carries only a token at offset 16. It is exchanged for the record, and the
    // record's linkToken for the linkage copy, which the unique_ptr then owns and frees.
    AlarmLinkRecord rec;
    ASSERT_EQ(CAppContext::GetInstance()->TakeAlarmRecord(msgs[0].Word(16), &rec), 0);
    EXPECT_EQ(rec.deviceId, devId);
    EXPECT_EQ(rec.channel, 2);
    EXPECT_EQ(rec.alarmKind, 1);
    std::unique_ptr<XMLAlarmTypeLink> copy(PtrToken::TakeAs<XMLAlarmTypeLink>(rec.linkToken));
    ASSERT_TRUE(copy);
    // A different address and a Sound still at 1 show that the copy was made during the check,
    // before the store's entry was edited.
    EXPECT_NE(copy.get(), l);
    EXPECT_EQ(copy->Sound, 1);

    EXPECT_EQ(msgs[1].command, LogicCmd::NtfEventLog);
    EXPECT_EQ(msgs[1].Word(16), 2);
    EXPECT_EQ(msgs[1].Word(20), 1);
    EXPECT_EQ(msgs[1].Word(40), devId);
    EXPECT_EQ(msgs[1].UWord(44), At(1, 10, 0, 0));
    EXPECT_EQ(msgs[1].Word(48), 1);
}

TEST_F(ArmingCheckTest, EndedArmedAlarmGivesLinkageOnly)
{
    Link(3)->ResetScheduleAllDay();
    // State 0 is an end. The linkage notice repeats the state at offset 24, and no log entry
    // follows.
    handle.CheckArmingTime(devId, 0, 3, 0, At(1, 10, 0, 0));
    const auto msgs = DrainMailbox();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].command, LogicCmd::NtfAlarmLink);
    EXPECT_EQ(msgs[0].Word(24), 0);
}

TEST_F(ArmingCheckTest, AcceptAllLogsStartsWithoutLinkage)
{
    acceptAll = true;
    // No linkage was created, so the single message comes from accept-all: the start is logged,
    // and the end five seconds later is not.
    handle.CheckArmingTime(devId, 0, 1, 1, At(1, 10, 0, 0));
    handle.CheckArmingTime(devId, 0, 1, 0, At(1, 10, 0, 5));
    auto msgs = DrainMailbox();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].command, LogicCmd::NtfEventLog);

    acceptAll = false;
    // The same start with accept-all off gives nothing, because there is still no linkage for it.
    handle.CheckArmingTime(devId, 0, 1, 1, At(1, 10, 0, 0));
    EXPECT_TRUE(DrainMailbox().empty());
}

TEST_F(ArmingCheckTest, ClosedLinkageOrUnknownDeviceGivesNothing)
{
    XMLAlarmTypeLink* l = Link(1);
    l->ResetScheduleAllDay();
    l->Open = 0;
    handle.CheckArmingTime(devId, 0, 1, 1, At(1, 10, 0, 0));
    acceptAll = true;
    // Accept-all does not help an id that is not in the store.
    handle.CheckArmingTime(devId + 100, 0, 1, 1, At(1, 10, 0, 0));
    EXPECT_TRUE(DrainMailbox().empty());
}

TEST_F(ArmingCheckTest, SourceKindFollowsTheAlarmType)
{
    // Alarm input 0 is another source than video channel 0; disk alarms belong to the device.
    Link(0, 0)->ResetScheduleAllDay();
    Link(4, 0)->ResetScheduleAllDay();
    // Reaches the alarm input's linkage through channel type 1; the disk alarm's source is looked
    // up under channel type 2 at the end of the test.
    store.Store()->GetAlarmLink().FindSource(devId, 0, 1)->FindTypeLink(0)->Open = 1;
    handle.CheckArmingTime(devId, 0, 0, 1, At(1, 1, 0, 0));
    handle.CheckArmingTime(devId, 0, 4, 1, At(1, 1, 0, 0));
    handle.CheckArmingTime(devId, 0, 1, 1, At(1, 1, 0, 0));  // no motion linkage
    int n4 = 0;
    for (const auto& m : DrainMailbox())
        n4 += m.command == LogicCmd::NtfAlarmLink;
    // Types 0 and 4 each find their own linkage. Motion on channel 0 finds none, although the
    // alarm input with the same number has one.
    EXPECT_EQ(n4, 2);
    EXPECT_TRUE(store.Store()->GetAlarmLink().HasSource(devId, 0, 2));
}

// The order matters: Reopen() allows an instance again, GetInstance() creates it and later returns
// the same one, and after ReleaseInstance() it returns null instead of starting a new thread.
TEST_F(ArmingCheckTest, ThreadTakesQueuedAlarmsAndIsNotRecreatedAfterRelease)
{
    Link(1)->ResetScheduleAllDay();
    // The checker's owner starts as a main window does (a repeated run follows a release).
    CAlarmHandle::Reopen();
    CAlarmHandle* h = CAlarmHandle::GetInstance();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CAlarmHandle::GetInstance(), h);
    Inner_Msg_t n = Inner_Msg_t::Make(LogicCmd::NtfAlarmState, MSG_NOTIFY);
    n.SetWord(16, 0);
    n.SetWord(20, 1);
    n.SetWord(24, 1);
    n.SetWord(40, devId);
    // This instance has not been given the fixture's clock, so the alarm carries the real time;
    // the all-day schedule makes the test independent of when it runs.
    n.SetUWord(44, static_cast<uint32_t>(time(nullptr)));
    Inner_Msg_t other = n;
    other.command = 3;  // not an alarm: dropped
    h->PushMsg(other);
    h->PushMsg(n);
    // The checker posts from its own thread, so the test waits for the first message and later
    // asks for at least one, not an exact number.
    ASSERT_TRUE(WaitFor([] { return CAppContext::GetInstance()->MailboxCount() >= 1; }, 3000));
    CAlarmHandle::ReleaseInstance();
    EXPECT_EQ(CAlarmHandle::GetInstance(), nullptr);
    const auto msgs = DrainMailbox();
    ASSERT_GE(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].command, LogicCmd::NtfAlarmLink);
}

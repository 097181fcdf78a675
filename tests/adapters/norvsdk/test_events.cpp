// Every device event of the adapter's event table, raised by a simulated device, reaches the
// client as its alarm type with the flag of its channel; callbacks handed to the device
// library are of exactly the types it calls.
#include "NorvTestSet.h"
#include "TestSource.h"

#include "adapters/norvsdk/NorvSdk.h"
#include "platform/quarvel/Quarvel.h"

#include <type_traits>
#include <vector>
#include "TestPaths.h"

using namespace norvtest;

// A callback called through a pointer of another type is undefined behaviour even when the
// arguments happen to line up: each relay is of exactly Quarvel's type.
static_assert(std::is_same_v<decltype(&CNorvSdk::DataRelay), QuarvelRealDataCallBack>);
static_assert(std::is_same_v<decltype(&CNorvSdk::EventRelay), QuarvelEventCallBack>);
static_assert(std::is_same_v<decltype(&CNorvSdk::DisconnectRelay), QuarvelDisconnectCallBack>);
static_assert(std::is_same_v<decltype(&CNorvSdk::TalkRelay), QuarvelTalkCallBack>);
static_assert(std::is_same_v<decltype(&CNorvSdk::StatusRelay), QuarvelDevStatusCallBack>);
// The client's position and stream callbacks are handed on as they are: same types.
static_assert(std::is_same_v<fPlayPosCallBack, QuarvelPosCallBack>);
static_assert(std::is_same_v<fRealDataCallBack, QuarvelStreamCallBack>);


namespace {

auto* const g_eventsEnv = mireotest::AddEnvironmentFor(__FILE__, new Environment);

struct EventRow {
    int eventType;
    int alarmType;
};

// Device event type -> alarm type, one row per event type.
const EventRow kEventTable[] = {
    {1, ZELK_ALARM_INPUT},       {2, ZELK_ALARM_INPUT},    {4, ZELK_ALARM_MOTION},    {6, ZELK_ALARM_COVER},
    {5, ZELK_ALARM_VIDEO_LOSS},  {12, ZELK_ALARM_DISK_FULL}, {11, ZELK_ALARM_DISK_ERROR}, {15, ZELK_ALARM_DISK_ERROR},
    {16, ZELK_ALARM_DISK_ERROR}, {40, ZELK_ALARM_SOUND},   {25, ZELK_ALARM_ANALYZE},  {29, ZELK_ALARM_FACE},
    {30, ZELK_ALARM_HUMAN},      {39, ZELK_ALARM_VEHICLE}, {41, ZELK_ALARM_FLAME},    {42, ZELK_ALARM_EBIKE},
    {43, ZELK_ALARM_HELMET},     {50, ZELK_ALARM_LOITER},  {51, ZELK_ALARM_LICENSE},
};

struct AlarmLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> alarms;
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return alarms.size();
    }
};

void OnAlarm(int32_t, int32_t type, uint8_t* flags, int32_t length, void* user)
{
    auto* log = static_cast<AlarmLog*>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->alarms.emplace_back(type, std::vector<uint8_t>(flags, flags + length));
}

// The test set plus a device whose script raises every event of the table on channel 31
// (the last of the rows), on then off, one event every 0.5 s of device time.
std::string SetWithEventDevice()
{
    std::string alarms;
    double at = 1;
    for (const EventRow& row : kEventTable) {
        for (int status : {0, 1}) {
            alarms += "<alarm after=\"" + std::to_string(at) + "\" channel=\"31\" type=\"" +
                      std::to_string(row.eventType) + "\" status=\"" + std::to_string(status) + "\"/>\n";
            at += 0.5;
        }
    }
    std::string set = DeviceSet();
    std::string device = R"(<device maker="norv" name="Every event" address="10.0.0.60" port="6036" password="pw" type="2" lan="0">
    <channel index="0" main="v"/>
)" + alarms + "</device>\n";
    set.insert(set.rfind("</devsim>"), device);
    return set;
}

TEST(EventTable, EveryEventTypeReportsItsAlarmRowOnAndOff)
{
    SharedSetAfterwards sharedSetBack;
    std::string err;
    ASSERT_TRUE(devsim::LoadText(SetWithEventDevice(), testpaths::Data("/media"), &err)) << err;
    InitAdapter();
    AlarmLog log;
    Zelk_SetMessageCallback(ZELK_MSG_ALARM, reinterpret_cast<void*>(&OnAlarm), &log);
    int32_t h = LoginDirect("10.0.0.60");
    ASSERT_NE(h, 0);
    const size_t expected = 2 * std::size(kEventTable);
    EXPECT_TRUE(WaitFor([&] { return log.Size() >= expected; }, 20000));
    Zelk_Logout(h);
    Zelk_UnInitSDK();
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.alarms.size(), expected);
    for (size_t i = 0; i < std::size(kEventTable); ++i) {
        const EventRow& row = kEventTable[i];
        const auto& on = log.alarms[2 * i];
        const auto& off = log.alarms[2 * i + 1];
        EXPECT_EQ(on.first, row.alarmType) << "event " << row.eventType;
        EXPECT_EQ(off.first, row.alarmType) << "event " << row.eventType;
        ASSERT_EQ(on.second.size(), 32u);
        std::vector<uint8_t> onlyLast(32, 0);
        onlyLast[31] = 1;
        EXPECT_EQ(on.second, onlyLast) << "event " << row.eventType << " sets the flag of its channel";
        EXPECT_EQ(off.second, std::vector<uint8_t>(32, 0)) << "event " << row.eventType << " clears it again";
    }
}

TEST(EventTable, EveryMappedAlarmTypeHasARow)
{
    for (int type = -5; type < 300; ++type) {
        int alarm = CNorvSdk::AlarmTypeOf(type);
        if (alarm < 0) continue;
        EXPECT_LT(alarm, CNorvSdk::kAlarmRowCount) << "event " << type;
    }
    for (const EventRow& row : kEventTable)
        EXPECT_EQ(CNorvSdk::AlarmTypeOf(row.eventType), row.alarmType) << "event " << row.eventType;
}

}  // namespace

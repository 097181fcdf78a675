/*
 * Exercises the tables that CConfigStore holds while the program runs: data by device id, data by
 * channel key such as "1:0", network search results by address and kind, and adapter descriptions
 * by kind. A test fills a fresh store through its setters, then reads back through getters that
 * fill the caller's variable or through First and Next cursors that return 0 until the walk ends.
 * Small builders make zeroed structures, so unset fields have known values. Many cases turn on the
 * difference between a missing entry, an empty one and a default.
 */
#include "store/ConfigStore.h"

#include "core/PasswordCipher.h"
#include "store/DeviceRecord.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Zeroes the whole structure, then copies at most one byte less than the name field holds, so the
// name stays terminated. The preset number is stored in eight bits, which limits it to 0 to 255.
PtzPoint Point(int preset, const char* name = "")
{
    PtzPoint p;
    std::memset(&p, 0, sizeof(p));
    p.PresetNo = static_cast<uint8_t>(preset);
    std::strncpy(p.Name, name, sizeof(p.Name) - 1);
    return p;
}

// Pairs a tour number with a point, the form in which points are added and removed. The point's
// name stays empty, since the tour tests compare preset numbers.
PtzTourPointArg TourPoint(int tour, int preset)
{
    PtzTourPointArg a;
    std::memset(&a, 0, sizeof(a));
    a.TourNo = static_cast<uint16_t>(tour);
    a.Point = Point(preset);
    return a;
}

// Reduces the points to their numbers in list order, so one comparison checks both content and
// order.
QList<int> Presets(const QList<PtzPoint>& points)
{
    QList<int> out;
    for (const PtzPoint& p : points)
        out.append(p.PresetNo);
    return out;
}

// The kind goes into Factory, by which the store sorts results into lists. The address is what
// lookups match on, and the name tells two reports of one address apart.
KX_SEARCH_DEVICE_INFO Result(int kind, const char* address, const char* name = "dev")
{
    KX_SEARCH_DEVICE_INFO r;
    std::memset(&r, 0, sizeof(r));
    r.Factory = kind;
    std::strncpy(r.IpAddr, address, sizeof(r.IpAddr) - 1);
    std::strncpy(r.Name, name, sizeof(r.Name) - 1);
    return r;
}

// Walks one kind with the cursor pair: First places the cursor and fills r, Next moves it on, and
// a result other than 0 ends the loop. A kind without results gives an empty list. The walk moves
// the calling thread's cursor, so it should not be mixed with another walk in progress.
QList<QByteArray> Names(CConfigStore& store, int kind)
{
    QList<QByteArray> out;
    KX_SEARCH_DEVICE_INFO r;
    for (int i = store.FirstSearchResult(kind, r); i == 0; i = store.NextSearchResult(kind, r))
        out.append(QByteArray(r.Name));
    return out;
}

// GoogleTest builds a new fixture per test, so the store starts empty and tests do not depend on
// their order.
class RunTimeTablesTest : public ::testing::Test
{
protected:
    CConfigStore m_store;
};

// ---- per device ----

TEST_F(RunTimeTablesTest, ChannelNamesFallBackToTheNumberedDefault)
{
    // Channels count from 0 while default names count from 1, so channel 4 reads as Channel5.
    // Nothing has been stored for device 3 at this point.
    EXPECT_EQ("Channel5", m_store.GetChannelName(3, 4));
    KX_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof(names));
    std::strcpy(names.Slot[0].Name, "Door");
    EXPECT_EQ(0, m_store.SetChannelNames(3, names));
    EXPECT_EQ("Door", m_store.GetChannelName(3, 0));
    EXPECT_EQ("Channel2", m_store.GetChannelName(3, 1));    // empty slot
    EXPECT_EQ("Channel65", m_store.GetChannelName(3, 64));  // outside the 64 slots
    KX_CHANNELNAME_CFG copy;
    EXPECT_EQ(0, m_store.GetChannelNames(3, copy));
    EXPECT_STREQ("Door", copy.Slot[0].Name);
    // Asking for the whole set of a device without names fails, unlike the single-name lookup,
    // which falls back to a default. The title further needs the device itself to be in the store,
    // and stored names alone do not make one.
    EXPECT_EQ(-1, m_store.GetChannelNames(4, copy));
    EXPECT_EQ(QString(), m_store.GetChannelTitle(3, 0));   // no such device
}

TEST_F(RunTimeTablesTest, TalkCapabilityPrefersTheAskedKind)
{
    TalkAudioCaps caps;
    std::memset(&caps, 0, sizeof(caps));
    char out[16] = {};
    EXPECT_EQ(-1, m_store.GetTalkAudioCap(1, 7, out));
    m_store.SetTalkAudioCaps(1, caps);
    // Capabilities are stored now, but a count of 0 means there is no entry to offer, so the
    // answer is the same as for an unknown device.
    EXPECT_EQ(-1, m_store.GetTalkAudioCap(1, 7, out));   // count 0
    caps.Count = 2;
    const int32_t kinds[2] = {4, 7};
    for (int i = 0; i < 2; ++i) {
        // An entry begins with its kind as four raw bytes, hence the memcpy. The byte after it is
        // a marker, 40 or 41, that shows which entry came back: kind 7 is the second and gives 41.
        std::memcpy(caps.Entries[i], &kinds[i], 4);
        caps.Entries[i][4] = static_cast<uint8_t>(40 + i);
    }
    m_store.SetTalkAudioCaps(1, caps);
    ASSERT_EQ(0, m_store.GetTalkAudioCap(1, 7, out));
    EXPECT_EQ(41, out[4]);
    ASSERT_EQ(0, m_store.GetTalkAudioCap(1, 9, out));   // unknown kind: the first entry
    EXPECT_EQ(40, out[4]);
}

TEST_F(RunTimeTablesTest, DeviceDataIsDroppedWithItsChannelsOnly)
{
    m_store.SetDeviceState(1, 2);
    m_store.SetDeviceState(12, 3);
    ChannelPlayInfo playing;
    playing.Playing = 1;
    // Device 1 and device 12 share their first digit. Removing device 1 must match the key up to
    // the colon; matching "1" alone would take "12:0" as well.
    for (const char* key : {"1:0", "1:5", "12:0"})
        m_store.SetChannelPlayInfo(key, playing);
    m_store.RemoveDeviceData(1);
    ChannelPlayInfo out;
    EXPECT_FALSE(m_store.GetChannelPlayInfo("1:0", out));
    EXPECT_FALSE(m_store.GetChannelPlayInfo("1:5", out));
    EXPECT_TRUE(m_store.GetChannelPlayInfo("12:0", out));
    // A removed device reads as state 0, the same as one that was never set.
    EXPECT_EQ(0, m_store.GetDeviceState(1));
    EXPECT_EQ(3, m_store.GetDeviceState(12));
}

// ---- per channel ----

TEST_F(RunTimeTablesTest, ResetOfOneDeviceLeavesDevicesWithLongerIdsAlone)
{
    ChannelPlayInfo playing;
    playing.Playing = 1;
    playing.WindowMask = 5;
    m_store.SetChannelPlayInfo("1:0", playing);
    m_store.SetChannelPlayInfo("1:3", playing);
    m_store.SetChannelPlayInfo("12:0", playing);
    // A reset overwrites the entries of the device but keeps their keys, so the lookup of "1:3"
    // still succeeds, with Playing back at 0 and Answered at 1. RemoveDeviceData, by contrast,
    // makes the lookup fail.
    m_store.ResetDeviceChannelInfo(1, ChannelPlayInfo());
    ChannelPlayInfo out;
    ASSERT_TRUE(m_store.GetChannelPlayInfo("1:3", out));
    EXPECT_EQ(0, out.Playing);
    EXPECT_EQ(1, out.Answered);
    ASSERT_TRUE(m_store.GetChannelPlayInfo("12:0", out));
    EXPECT_EQ(1, out.Playing);
    EXPECT_EQ(5, out.WindowMask);
}

TEST_F(RunTimeTablesTest, InstantPlaybackKeepsItsTimeWhenGivenNone)
{
    EXPECT_FALSE(m_store.IsInstantPlayback("2:1"));
    EXPECT_EQ(0, m_store.GetInstantPlaybackTime("2:1"));
    m_store.SetInstantPlayback("2:1", true, 1700000000);
    // A time of 0 counts as not given: the flag is switched off and the earlier time stays.
    // Storing the 0 would lose the moment the playback refers to.
    m_store.SetInstantPlayback("2:1", false, 0);
    EXPECT_FALSE(m_store.IsInstantPlayback("2:1"));
    EXPECT_EQ(1700000000, m_store.GetInstantPlaybackTime("2:1"));
}

TEST_F(RunTimeTablesTest, RecordingCursorsArePerThreadAndInKeyOrder)
{
    // Added out of order to show that the walk follows the keys and not the order of insertion.
    m_store.SetChannelRecording("3:0", true);
    m_store.SetChannelRecording("1:0", false);
    m_store.SetChannelRecording("2:0", true);
    bool flag = false;
    QByteArray key;
    ASSERT_EQ(0, m_store.FirstRecordingChannel(flag, key));
    EXPECT_EQ("1:0", key);
    EXPECT_FALSE(flag);
    // The second thread walks to the end while this one stands on the first key. With one shared
    // cursor the Next below would find the end; with a cursor per thread it goes on to "2:0".
    std::thread([&] {
        bool f;
        QByteArray k;
        int n = 0;
        for (int r = m_store.FirstRecordingChannel(f, k); r == 0; r = m_store.NextRecordingChannel(f, k))
            ++n;
        EXPECT_EQ(3, n);
    }).join();
    ASSERT_EQ(0, m_store.NextRecordingChannel(flag, key));
    EXPECT_EQ("2:0", key);
    EXPECT_TRUE(m_store.IsChannelRecording("2:0"));
    // An unknown channel reads as not recording, so this getter cannot tell a missing key from a
    // stored false.
    EXPECT_FALSE(m_store.IsChannelRecording("9:9"));
}

TEST_F(RunTimeTablesTest, PtzSettingsAreCopiedInAndOut)
{
    PtzSetting s;
    // Without stored settings the call reports -1, so callers must check the result before using
    // the structure.
    EXPECT_EQ(-1, m_store.GetPtzSetting("1:0", s));
    s.Values[2] = 9;
    m_store.SetPtzSetting("1:0", s);
    PtzSetting out;
    ASSERT_EQ(0, m_store.GetPtzSetting("1:0", out));
    EXPECT_EQ(9, out.Values[2]);
}

// ---- PTZ presets and tours ----

TEST_F(RunTimeTablesTest, PresetsAreReplacedByNumberAndAnEmptyListStaysPresent)
{
    EXPECT_FALSE(m_store.HasPtzPresets("1:0"));
    m_store.AddPtzPreset("1:0", Point(1, "a"));
    m_store.AddPtzPreset("1:0", Point(2, "b"));
    // Number 1 is in use, so this replaces the point where it stands: the list keeps three entries
    // and the first is now named "a2". Adding it again would give two points for one number.
    m_store.AddPtzPreset("1:0", Point(1, "a2"));
    m_store.AddPtzPreset("1:0", Point(3, "c"));
    PtzPresetList list;
    ASSERT_TRUE(m_store.GetPtzPresets("1:0", list));
    ASSERT_EQ(3, list.Count);
    EXPECT_STREQ("a2", list.Points[0].Name);
    ASSERT_NE(nullptr, m_store.FindPtzPreset("1:0", 2));
    EXPECT_STREQ("b", m_store.FindPtzPreset("1:0", 2)->Name);
    // The point passed in has no name while the stored one is called "b", so the number alone
    // decides what is removed.
    m_store.RemovePtzPreset("1:0", Point(2));
    EXPECT_EQ(nullptr, m_store.FindPtzPreset("1:0", 2));

    std::memset(&list, 0, sizeof(list));
    m_store.SetPtzPresets("1:0", list);   // a count of 0 empties the list
    // The key remains with an empty list, which differs from a channel whose presets were never
    // set: "9:0" below gives false, not a count of 0.
    EXPECT_TRUE(m_store.HasPtzPresets("1:0"));
    ASSERT_TRUE(m_store.GetPtzPresets("1:0", list));
    EXPECT_EQ(0, list.Count);
    EXPECT_FALSE(m_store.GetPtzPresets("9:0", list));
}

TEST_F(RunTimeTablesTest, ToursLoseEveryPointOfARemovedPreset)
{
    m_store.AddTourPoint("1:0", TourPoint(1, 5));
    m_store.AddTourPoint("1:0", TourPoint(1, 6));
    m_store.AddTourPoint("1:0", TourPoint(1, 5));
    m_store.AddTourPoint("1:0", TourPoint(2, 5));
    m_store.AddTourPoint("1:0", TourPoint(2, 7));
    // Tour 1 holds 5, 6, 5 and keeps 6; tour 2 holds 5, 7 and keeps 7. Both tours of the channel
    // are searched, and repeated points go too.
    m_store.RemovePresetFromTours("1:0", Point(5));
    QList<PtzPoint> points;
    EXPECT_EQ(1, m_store.GetTourPoints("1:0", 1, points));
    EXPECT_EQ(QList<int>({6}), Presets(points));
    EXPECT_EQ(1, m_store.GetTourPoints("1:0", 2, points));
    EXPECT_EQ(QList<int>({7}), Presets(points));
    // The list still holds 7 from the call before, so this also shows that the output is emptied
    // when the tour is unknown.
    EXPECT_EQ(0, m_store.GetTourPoints("1:0", 3, points));
    EXPECT_TRUE(points.isEmpty());
}

TEST_F(RunTimeTablesTest, TourPointsAreRemovedByPresetOrPosition)
{
    for (int preset : {3, 4, 3, 8})
        m_store.AddTourPoint("2:0", TourPoint(1, preset));
    // A position of -1 means search by preset number; from 0 upwards the position decides and the
    // preset in the argument is ignored. Starting from 3, 4, 3, 8, this call leaves 4, 3, 8.
    // Position 2 then takes the 8, and position 9 lies past the end and changes nothing.
    m_store.RemoveTourPoint("2:0", TourPoint(1, 3), -1);   // first point of preset 3
    m_store.RemoveTourPoint("2:0", TourPoint(1, 0), 2);    // the third point
    m_store.RemoveTourPoint("2:0", TourPoint(1, 0), 9);    // no such position
    QList<PtzPoint> points;
    m_store.GetTourPoints("2:0", 1, points);
    EXPECT_EQ(QList<int>({4, 3}), Presets(points));
    // Clearing a tour removes its points, but the channel still counts as having tours.
    m_store.ClearPtzTour("2:0", 1);
    EXPECT_EQ(0, m_store.GetTourPoints("2:0", 1, points));
    EXPECT_TRUE(m_store.HasPtzTours("2:0"));
}

TEST_F(RunTimeTablesTest, SetToursReplacesEveryTourOfTheKey)
{
    // Tour 9 is absent from the list set below, so its disappearance shows that SetPtzTours
    // replaces the stored tours instead of merging.
    m_store.AddTourPoint("1:0", TourPoint(9, 1));
    auto* list = new PtzTourList;
    std::memset(list, 0, sizeof(*list));
    // The counts say how many of the fixed slots are in use, for tours and for the points within a
    // tour, so they have to agree with the slots filled here.
    list->TourCount = 2;
    list->Tours[0].TourNo = 1;
    list->Tours[0].PointCount = 2;
    list->Tours[0].Points[0] = Point(10);
    list->Tours[0].Points[1] = Point(11);
    list->Tours[1].TourNo = 4;
    list->Tours[1].PointCount = 1;
    list->Tours[1].Points[0] = Point(12);
    m_store.SetPtzTours("1:0", *list);
    QList<PtzPoint> points;
    EXPECT_EQ(0, m_store.GetTourPoints("1:0", 9, points));
    EXPECT_EQ(2, m_store.GetTourPoints("1:0", 1, points));
    EXPECT_EQ(QList<int>({10, 11}), Presets(points));
    EXPECT_EQ(1, m_store.GetTourPoints("1:0", 4, points));

    // The slots still hold tours 1 and 4; the count alone makes the list empty. As with presets,
    // the key survives.
    list->TourCount = 0;
    m_store.SetPtzTours("1:0", *list);
    EXPECT_TRUE(m_store.HasPtzTours("1:0"));
    EXPECT_EQ(0, m_store.GetTourPoints("1:0", 1, points));
    delete list;
}

// ---- LAN search results ----

struct SearchCase
{
    const char* name;
    int firstKind;
    int secondKind;
    // what each kind's list shows afterwards (the second report is named "second")
    QList<QByteArray> firstKindList;
    // Left empty where both reports have the same kind, since the test then compares the first
    // list and skips this one.
    QList<QByteArray> secondKindList;
};

// GoogleTest finds this function through the argument's type and prints the case name in messages
// instead of the raw bytes of the structure.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

// A parameterised fixture separate from the one above, so each rule gets its own store and its own
// result line.
class SearchRulesTest : public ::testing::TestWithParam<SearchCase>
{
protected:
    CConfigStore m_store;
};

// Two reports differ in name but not in address, so the names left in the lists show whether the
// second was dropped, added beside the first or put in its place.
TEST_P(SearchRulesTest, SameAddressReportedTwice)
{
    const SearchCase& c = GetParam();
    m_store.AddSearchResult(Result(c.firstKind, "192.168.0.20", "first"));
    m_store.AddSearchResult(Result(c.secondKind, "192.168.0.20", "second"));
    EXPECT_EQ(c.firstKindList, Names(m_store, c.firstKind));
    if (c.secondKind != c.firstKind)
        EXPECT_EQ(c.secondKindList, Names(m_store, c.secondKind));
}

// The order of reports matters across kinds: a 1 is dropped when a 5 is stored, but a 5 is added
// when a 1 came first, and 3 behaves the same way towards 11. One address can thus appear under
// two kinds. Within one kind the newer report replaces the older, as for 5, except that 0 keeps
// the stored one. The lambda turns the case name into the test name, which has to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, SearchRulesTest,
    ::testing::Values(SearchCase{"KindOneAfterKindFiveIsDropped", 5, 1, {"first"}, {}},
                      SearchCase{"KindFiveAfterKindOneIsAdded", 1, 5, {"first"}, {"second"}},
                      SearchCase{"KindZeroKeepsTheStoredOne", 0, 0, {"first"}, {}},
                      SearchCase{"OtherKindsReplace", 5, 5, {"second"}, {}},
                      SearchCase{"KindThreeAfterElevenIsDropped", 11, 3, {"first"}, {}},
                      SearchCase{"KindElevenAfterThreeIsAdded", 3, 11, {"first"}, {"second"}}),
    [](const ::testing::TestParamInfo<SearchCase>& i) { return std::string(i.param.name); });

TEST_F(RunTimeTablesTest, SearchCursorsWalkOneKindAndClearEmptiesAll)
{
    m_store.AddSearchResult(Result(2, "10.0.0.1", "a"));
    m_store.AddSearchResult(Result(2, "10.0.0.2", "b"));
    m_store.AddSearchResult(Result(4, "10.0.0.3", "c"));
    EXPECT_EQ(QList<QByteArray>({"a", "b"}), Names(m_store, 2));
    KX_SEARCH_DEVICE_INFO r;
    ASSERT_EQ(0, m_store.FirstSearchResult(2, r));
    // Kind 4 does have a result, so the failure comes from the cursor that was started on kind 2
    // and not from an empty list.
    EXPECT_EQ(-1, m_store.NextSearchResult(4, r));   // a cursor walks the kind it started on
    EXPECT_EQ(-1, m_store.FirstSearchResult(7, r));
    m_store.ClearSearchResults();
    EXPECT_TRUE(Names(m_store, 2).isEmpty());
    EXPECT_TRUE(Names(m_store, 4).isEmpty());
}

TEST_F(RunTimeTablesTest, FillFromSearchStoresThePasswordEnciphered)
{
    KX_SEARCH_DEVICE_INFO found = Result(3, "192.168.0.30", "NVR");
    std::strcpy(found.UserName, "admin");
    std::strcpy(found.Password, "12345");
    std::strcpy(found.Mac, "AA:BB:CC");
    found.Port = 34567;
    found.DevType = 6;
    m_store.AddSearchResult(found);
    m_store.AddSearchResult(Result(5, "192.168.0.31", "plain"));

    CDeviceRecord rec;
    rec.Clear();
    std::strcpy(rec.Adress, "192.168.0.30");
    // The record's address is the search key and the remaining fields are filled from the matching
    // result, so the address has to be set after Clear and before the call.
    ASSERT_EQ(0, m_store.FillDeviceFromSearch(rec));
    EXPECT_STREQ("NVR", rec.DevName);
    EXPECT_STREQ("AA:BB:CC", rec.MAC);
    EXPECT_STREQ("admin", rec.UserName);
    EXPECT_EQ(34567, rec.Port);
    EXPECT_EQ(6, rec.DevType);
    EXPECT_EQ(3, rec.DevFac);
    EXPECT_STRNE("12345", rec.PassWord);
    char plain[256] = {};
    // The user name takes part in deciphering, so the stored password can be read back when the
    // same name is supplied. Changing the name in a record without enciphering the password anew
    // would break that link.
    ASSERT_TRUE(DecryptPassword(rec.PassWord, plain, "admin"));
    EXPECT_STREQ("12345", plain);

    rec.Clear();
    std::strcpy(rec.Adress, "192.168.0.31");
    ASSERT_EQ(0, m_store.FillDeviceFromSearch(rec));
    EXPECT_STREQ("", rec.PassWord);   // nothing reported, nothing stored
    rec.Clear();
    std::strcpy(rec.Adress, "192.168.0.99");
    EXPECT_EQ(-1, m_store.FillDeviceFromSearch(rec));
}

TEST_F(RunTimeTablesTest, PasswordTooLongForTheRecordFillsNothing)
{
    // User name and password together past what the cipher gives back whole.
    KX_SEARCH_DEVICE_INFO found = Result(3, "192.168.0.40", "NVR");
    // 60 and 40 characters make 100 together. The call fails as a whole, and the empty device name
    // afterwards shows that no field was filled before the length was found to be too great.
    std::memset(found.UserName, 'u', 60);
    std::memset(found.Password, 'p', 40);
    m_store.AddSearchResult(found);
    CDeviceRecord rec;
    rec.Clear();
    std::strcpy(rec.Adress, "192.168.0.40");
    EXPECT_EQ(-1, m_store.FillDeviceFromSearch(rec));
    EXPECT_STREQ("", rec.DevName);
}

TEST_F(RunTimeTablesTest, LongerPasswordsWithinTheCipherLimitAreKept)
{
    // 35 bytes of user name and password: more than a 64-byte stored form could hold.
    KX_SEARCH_DEVICE_INFO found = Result(3, "192.168.0.41", "NVR");
    // 13 characters here and 22 in the password. Reading the password back in full proves that
    // nothing was cut off on the way into the record.
    std::strcpy(found.UserName, "administrator");
    std::strcpy(found.Password, "a-rather-long-password");
    m_store.AddSearchResult(found);
    CDeviceRecord rec;
    rec.Clear();
    std::strcpy(rec.Adress, "192.168.0.41");
    ASSERT_EQ(0, m_store.FillDeviceFromSearch(rec));
    char plain[128] = {};
    ASSERT_TRUE(DecryptPassword(rec.PassWord, plain, "administrator"));
    EXPECT_STREQ("a-rather-long-password", plain);
}

TEST_F(RunTimeTablesTest, NetworkChangesRewriteTheStoredResult)
{
    m_store.AddSearchResult(Result(2, "192.168.0.50"));
    KX_NET_CONFIGURE net;
    std::memset(&net, 0, sizeof(net));
    std::strcpy(net.IpAddr, "10.1.2.3");
    net.Port = 9000;
    // An address that no result has is reported as -1, and the call after it still finds the
    // stored one under its old address.
    EXPECT_EQ(-1, m_store.UpdateSearchResultNet("192.168.0.99", net));
    ASSERT_EQ(0, m_store.UpdateSearchResultNet("192.168.0.50", net));
    // The stored result has kind 2 while this probe has kind 0, so the lookup goes by address
    // alone. It must use the new address, because the update moves the result there.
    KX_SEARCH_DEVICE_INFO r = Result(0, "10.1.2.3");
    ASSERT_EQ(0, m_store.FindSearchResultByAddress(r));
    EXPECT_EQ(9000, r.Port);
    EXPECT_EQ(9000, r.NetCommon.Port);
    // The text address is also written to the binary field, in network order: the first byte in
    // memory is 10 and the last is 3, whatever the byte order of the machine. The port is likewise
    // kept in two places, which must agree.
    const unsigned char* addr = reinterpret_cast<const unsigned char*>(&r.NetCommon.IpAddr);
    EXPECT_EQ(10, addr[0]);
    EXPECT_EQ(3, addr[3]);

    KX_CONFIG_NET_COMMON common;
    std::memset(&common, 0, sizeof(common));
    const unsigned char newAddr[4] = {172, 16, 5, 6};
    std::memcpy(&common.IpAddr, newAddr, 4);
    common.Port = 7000;
    ASSERT_EQ(0, m_store.UpdateSearchResultNetCommon("10.1.2.3", common));
    KX_SEARCH_DEVICE_INFO moved = Result(0, "172.16.5.6");
    ASSERT_EQ(0, m_store.FindSearchResultByAddress(moved));
    EXPECT_EQ(7000, moved.NetCommon.Port);
}

// ---- adapter descriptions ----

TEST_F(RunTimeTablesTest, AdapterDescriptionsWalkInKindOrder)
{
    SdkDescription d;
    d.Present = true;
    // Stored as 5, 1, 3 and walked as 1, 3, 5, so the order comes from the kind. The one
    // description is reused with a new kind each time, so the store has to keep separate copies.
    for (int kind : {5, 1, 3}) {
        d.DevFac = kind;
        m_store.AddSdkInfo(kind, d);
    }
    QList<int> kinds;
    for (int r = m_store.FirstSdkInfo(d); r == 0; r = m_store.NextSdkInfo(d))
        kinds.append(d.DevFac);
    EXPECT_EQ(QList<int>({1, 3, 5}), kinds);
    EXPECT_EQ(0, m_store.GetSdkInfo(3, d));
    EXPECT_EQ(-1, m_store.GetSdkInfo(4, d));
}

} // namespace

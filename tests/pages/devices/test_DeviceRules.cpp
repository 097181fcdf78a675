// The device page's rules without a screen: state texts and frames of the three tables, the
// Config rule, kind texts, operator log texts and the log message.

#include <gtest/gtest.h>

#include <cstring>

#include "pages/devices/DeviceRules.h"
#include "store/DeviceRecord.h"

using namespace devicerules;

namespace {

// Feeds plain numbers and texts to the functions of devicerules and compares the text keys,
// picture frames and message bytes they return. The tests share no fixture and can run in any
// order; only the state table below is common data. Most of them loop over a local table of cases
// and print the input on failure, so a new rule usually means a new row. Keys are compared letter
// for letter.
const char* const kOffline = "Device.Offline";
const char* const kOnline = "Device.Online";

// One expected result of AllDeviceState for a device without a login handle. Frame 0 goes with the
// online texts and frame 1 with the offline ones.
struct StateCase
{
    int status;
    const char* text;   // All Device table, no login handle
    int frame;
};

// Only codes 11 and 12 show as online. The rows 14 and -1 lie outside the codes with a text of
// their own and check the fallback to plain offline. The spelling of each key, such as "Offine"
// from 4 to 10, has to match the rules exactly.
const StateCase kStates[] = {
    {0, "Device.Offline", 1},
    {1, "Device.Offline(Network errors)", 1},
    {2, "Device.Offline(Can not find network host)", 1},
    {3, "Device.Offline(Wrong password)", 1},
    {4, "Device.Offine(The user does not exist)", 1},
    {5, "Device.Offine(Time Out)", 1},
    {6, "Device.Offine(In Used)", 1},
    {7, "Device.Offine(Locked)", 1},
    {8, "Device.Offine(In BlackList)", 1},
    {9, "Device.Offine(System busy)", 1},
    {10, "Device.Offine(Unknow Error)", 1},
    {11, "Device.Online", 0},
    {12, "Device.Online(Not logged in)", 0},
    {13, "Device.Offline(Unauthorized)", 1},
    {14, "Device.Offline", 1},
    {-1, "Device.Offline", 1},
};

// A login handle outranks the code: status 3 reads "Device.Offline(Wrong password)" without a
// handle and "Device.Online" with one.
TEST(DeviceStates, AllDeviceTableMapsEveryCodeAndALoginHandleShowsOnline)
{
    for (const StateCase& c : kStates) {
        const StateCell without = AllDeviceState(c.status, false);
        EXPECT_EQ(without.key, QLatin1String(c.text)) << c.status;
        EXPECT_EQ(without.frame, c.frame) << c.status;
        const StateCell with = AllDeviceState(c.status, true);
        EXPECT_EQ(with.key, QLatin1String(kOnline)) << c.status;
        EXPECT_EQ(with.frame, kFrameOnline) << c.status;
    }
}

// Codes 1 and 2 keep their reason in both cases, and 11 is online only with a handle. Code 10 with
// a handle is online when the table is built, but offline with the error text when it is
// refreshed. Code 12 is offline here even with a handle, unlike in the All Device table.
TEST(DeviceStates, CloudTablesDifferBetweenBuildingAndRefreshing)
{
    struct Case
    {
        int status;
        bool handle;
        const char* built;
        int builtFrame;
        const char* refreshed;
        int refreshedFrame;
    };
    const Case cases[] = {
        {2, true, "Device.Offline(Can not find network host)", 1, "Device.Offline(Can not find network host)", 1},
        {1, false, "Device.Offline(Network errors)", 1, "Device.Offline(Network errors)", 1},
        {10, true, kOnline, 0, "Device.Offine(Unknow Error)", 1},
        {10, false, kOffline, 1, "Device.Offine(Unknow Error)", 1},
        {11, true, kOnline, 0, kOnline, 0},
        {11, false, kOffline, 1, kOffline, 1},
        {12, true, kOffline, 1, kOffline, 1},
        {13, true, kOffline, 1, "Device.Offline(Unauthorized)", 1},
        {14, true, kOffline, 1, kOffline, 1},
    };
    for (const Case& c : cases) {
        // The last argument chooses the rule: false for building the table, true for refreshing
        // it.
        const StateCell b = CloudState(c.status, c.handle, false);
        const StateCell r = CloudState(c.status, c.handle, true);
        EXPECT_EQ(b.key, QLatin1String(c.built)) << c.status << " " << c.handle;
        EXPECT_EQ(b.frame, c.builtFrame) << c.status << " " << c.handle;
        EXPECT_EQ(r.key, QLatin1String(c.refreshed)) << c.status << " " << c.handle;
        EXPECT_EQ(r.frame, c.refreshedFrame) << c.status << " " << c.handle;
    }
}

// The count looks at the code alone. Status 12 therefore counts as online although the cloud
// tables show it as offline. The range runs one past the known codes at both ends.
TEST(DeviceStates, OnlyLoggedInAndReachableCountOnline)
{
    for (int s = -1; s <= 14; ++s)
        EXPECT_EQ(CountsOnline(s), s == 11 || s == 12) << s;
}

// Without a handle the answer is no. With one, bIp 3 also needs cloudOnline, as {5, 3, 0, 0}
// against {5, 3, 1, 0} shows, while bIp 16 does not. Connect mode 5 is accepted and 2 is not, and
// bIp 9 is refused even when cloudOnline is 1.
TEST(DeviceConfigRule, NeedsAHandleAUsableConnectModeAndNoDanaleAddress)
{
    struct Case
    {
        int handle, bIp, cloudOnline, connectMode;
        bool enabled;
    };
    const Case cases[] = {
        {5, 0, 0, 0, true},  {0, 0, 0, 0, false}, {5, 3, 0, 0, false}, {5, 3, 1, 0, true},
        {5, 0, 0, 5, true},  {5, 0, 0, 2, false}, {5, 9, 1, 0, false}, {5, 16, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigEnabled(c.handle, c.bIp, c.cloudOnline, c.connectMode), c.enabled)
            << c.handle << " " << c.bIp << " " << c.cloudOnline << " " << c.connectMode;
}

// Classes 2 and 9 share one text, so the class cannot be told from the text. The classes 0 and 7
// fall back to the text of class 1.
TEST(DeviceKinds, ClassesMapToTheirKindTexts)
{
    const std::pair<int, const char*> cases[] = {{1, "Device.DVR"}, {2, "Device.IPC"}, {9, "Device.IPC"},
                                                 {3, "Device.Ombrel"}, {4, "Device.NVR"}, {5, "Device.HVR"},
                                                 {7, "Device.DVR"}, {0, "Device.DVR"}};
    for (const auto& c : cases)
        EXPECT_EQ(KindKey(c.first), QLatin1String(c.second)) << c.first;
}

// Methods 2 and 3 name the device by its MAC, 0 and -1 by its address. For 1, 9 and 16 the text is
// empty. One record serves all cases, since only bIp changes between them.
TEST(DeviceLogTexts, DeleteNamesAddressOrMacByMethod)
{
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.Adress, "10.1.2.3");
    std::strcpy(r.MAC, "AA-BB");
    const std::pair<int, QString> cases[] = {{0, "Device.Del device,Ip:10.1.2.3"}, {-1, "Device.Del device,Ip:10.1.2.3"},
                                             {2, "Device.Del device,Serial:AA-BB"}, {3, "Device.Del device,CloudID:AA-BB"},
                                             {1, ""}, {9, ""}, {16, ""}};
    for (const auto& c : cases) {
        r.bIp = c.first;
        EXPECT_EQ(DeleteLogText(r), c.second) << c.first;
    }
}

// The second argument is true for adding and false for editing. Method 7 has a text for adding
// only, and 1 and 8 have none at all, so a caller has to expect an empty text.
TEST(DeviceLogTexts, SaveTextsByMethodAndMode)
{
    struct Case
    {
        int bIp;
        const char* add;
        const char* edit;
    };
    const Case cases[] = {{0, "Device.Add device,Ip:x", "Device.Edit device,Ip:x"},
                          {2, "Device.Add device,Serial:x", "Device.Edit device,Serial:x"},
                          {3, "Device.Add device,CloudID:x", "Device.Edit device,CloudID:x"},
                          {5, "Device.Add device,CloudID:x", "Device.Edit device,CloudID:x"},
                          {7, "Device.Add device,CloudID:x", ""},
                          {1, "", ""},
                          {8, "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(SaveLogText(c.bIp, true, "x"), QLatin1String(c.add)) << c.bIp;
        EXPECT_EQ(SaveLogText(c.bIp, false, "x"), QLatin1String(c.edit)) << c.bIp;
    }
}

// Pins the byte layout of the message: a word at 20, the time at 44 and the text from 64 on.
// Moving one of these offsets changes what the receiver reads.
TEST(DeviceLogMessage, CarriesKindTimeAndTextCutAtACharacter)
{
    const Inner_Msg_t m = OperatorLogMsg(QStringLiteral("Device.Del device,Ip:1.2.3.4"), 1234567);
    EXPECT_EQ(m.command, 5);
    EXPECT_EQ(m.kind, MSG_NOTIFY);
    EXPECT_EQ(m.Word(20), 10);
    EXPECT_EQ(m.UWord(44), 1234567u);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.Bytes() + 64), "Device.Del device,Ip:1.2.3.4");

    // 400 two-byte characters: cut to whole characters within 767 bytes, zero-terminated.
    const Inner_Msg_t longer = OperatorLogMsg(QString(400, QChar(0x00E9)), 1);
    const char* text = reinterpret_cast<const char*>(longer.Bytes() + 64);
    // Each character takes two bytes in UTF-8, so the full text would need 800. Of the 767 usable
    // bytes 383 characters fill 766, and the odd byte stays unused rather than holding half a
    // character. The bounded strnlen stops at 768 even if no zero is found.
    const size_t n = strnlen(text, 768);
    EXPECT_EQ(n, 766u);
    EXPECT_EQ(QString::fromUtf8(text, static_cast<int>(n)), QString(383, QChar(0x00E9)));
    EXPECT_EQ(longer.Bytes()[64 + 767], 0);
}

}  // namespace

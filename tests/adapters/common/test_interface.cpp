// The interface headers compile together, declare every export once and keep the
// code tables the client relies on.
#include "adapters/common/PlayApi.h"
#include "adapters/common/ZelkApi.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// A set drops repeats, so a name listed twice in place of another makes the size fall short. The
// entry at the common count minus one pins where the shared part of the list ends.
TEST(InterfaceNames, ExportListsAreCompleteAndUnique)
{
    std::set<std::string> zelk(std::begin(kZelkExportNames), std::end(kZelkExportNames));
    EXPECT_EQ(zelk.size(), 53u);
    EXPECT_TRUE(zelk.count("Zelk_QueryRecrodFile"));
    EXPECT_TRUE(zelk.count("ZELK_HS_GerDevState"));
    EXPECT_TRUE(zelk.count("ZELK_Importend"));
    EXPECT_STREQ(kZelkExportNames[kZelkCommonExportCount - 1], "ZELK_InitP2PServerAddress");

    std::set<std::string> play(std::begin(kPlayApiExportNames), std::end(kPlayApiExportNames));
    EXPECT_EQ(play.size(), 52u);
    EXPECT_TRUE(play.count("PlayApi_RigisterDrawFun"));
    EXPECT_TRUE(play.count("PlayApi_PlayOneByOneForhead"));
    EXPECT_TRUE(play.count("PlayApi_SetAnalysiLine"));
}

// Texts are compared letter by letter, so the spelling "Offine" is part of what is checked. The
// codes 256 and -1 both yield the unknown-error text.
TEST(InterfaceCodes, LoginErrorTexts)
{
    struct Case {
        int32_t code;
        const char *text;
    } cases[] = {
        {0, "Device.Offline(Network errors)"},
        {-3, "Device.Offline(Unauthorized)"},
        {7, "Device.Offine(System busy)"},
        {-10005, "Device.Offine(Time Out)"},
        {-11301, "Device.Offline(Wrong password)"},
        {-11302, "Device.Offine(The user does not exist)"},
        {-11303, "Device.Offine(Locked)"},
        {-11304, "Device.Offine(In BlackList)"},
        {-11305, "Device.Offine(In Used)"},
        {-11307, "Device.Offline(Can not find network host)"},
        {256, "Device.Offine(Unknow Error)"},
        {-1, "Device.Offine(Unknow Error)"},
    };
    for (const Case &c : cases) EXPECT_STREQ(ZelkLoginErrorText(c.code), c.text) << c.code;
}

TEST(InterfaceCodes, AlarmNamesStreamsAndMouse)
{
    EXPECT_STREQ(ZelkAlarmEventName(0), "Event.AlarmSensor");
    EXPECT_STREQ(ZelkAlarmEventName(4), "Event.DiskFul");
    EXPECT_STREQ(ZelkAlarmEventName(13), "Event.Car");
    EXPECT_STREQ(ZelkAlarmEventName(18), "Event.License");
    // Codes 9 and 10 lie inside the range but have no name, so a caller has to be ready for a null
    // pointer.
    EXPECT_EQ(ZelkAlarmEventName(9), nullptr);
    EXPECT_EQ(ZelkAlarmEventName(10), nullptr);

    // Stream 3 is a sub stream while 1 and 7 are not, so neither "not zero" nor "odd" would do as
    // the test.
    EXPECT_FALSE(ZelkIsSubStream(0));
    EXPECT_FALSE(ZelkIsSubStream(1));
    EXPECT_TRUE(ZelkIsSubStream(3));
    EXPECT_FALSE(ZelkIsSubStream(7));

    EXPECT_EQ(ZelkMouseCodeOf(0, 0), 1);
    EXPECT_EQ(ZelkMouseCodeOf(0, 1), 2);
    EXPECT_EQ(ZelkMouseCodeOf(1, 0), 4);
    EXPECT_EQ(ZelkMouseCodeOf(1, 1), 5);
    EXPECT_EQ(ZelkMouseCodeOf(2, 0), 3);

    // 0x35 holds 5 in its low four bits and 3 in the next four; the two calls must return exactly
    // those parts.
    EXPECT_EQ(ZelkLoginRoute(0x35), 5);
    EXPECT_EQ(ZelkLoginExtra(0x35), 3);
}

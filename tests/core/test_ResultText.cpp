/*
 * Checks how result codes become the texts shown to the user. Hand-built messages go through
 * GetResultText, which picks a text by command and code word, while the separate text getters take
 * a bare code. Two further tests pin the mappings that turn adapter errors and channel states into
 * such codes. The translator is shared by the whole process, so the test that sets it also takes
 * it away again.
 */
#include "core/ResultText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Msg836
{
    char bytes[836];
};

// Command lies at byte 0, the result at 12 and the other code word at 20. The rest is zeroed, so
// no stray stack bytes can reach the lookup.
Msg836 MakeMsg(int32_t command, int32_t result, int32_t word20)
{
    Msg836 m;
    std::memset(&m, 0, sizeof m);
    std::memcpy(m.bytes, &command, 4);
    std::memcpy(m.bytes + 12, &result, 4);
    std::memcpy(m.bytes + 20, &word20, 4);
    return m;
}

QString Bracket(const QString &key)
{
    return QStringLiteral("[") + key + QStringLiteral("]");
}

}  // namespace

TEST(ResultText, MessagesPickTheirTableAndCodeWord)
{
    struct Case { int32_t command, result, word20; const char *text; };
    // Both words are filled in some rows so that reading the wrong one shows: {16, -2, -6} must
    // give "Disk full" from the -2.
    const Case cases[] = {
        {3, -3, 0, "toolFuction.Success!"},                 // command 3 reads byte 20
        {3, 0, -14, "toolFuction.Camera Is Opened"},
        {3, 0, -13, "toolFuction.The digi channel has not connected!"},
        {3, 0, -4, "toolFuction.Unknown error!"},
        {3, 0, -7, "toolFuction.Can't find the device!"},
        {6, 0, -1, "toolFuction.Rtsp error!"},
        {6, 0, -2, "toolFuction.Unknown error!"},
        {9, -5, 7, "toolFuction.Playback or download error!"},
        {16, -2, -6, "toolFuction.Capture error:Disk full!"},  // command 16 reads the result word
        {16, -8, 0, "toolFuction.Capture error:No power!"},
        {16, 0, -2, "toolFuction.Capture error:Unknown error!"},
        {403, -9, 0, "toolFuction.Open file failed!"},
        {403, -10, 0, "toolFuction.The channel is opened!"},
        {403, -1, -7, "toolFuction.Unknown error!"},
        {4, -1, -1, ""},                                     // no text for other commands
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetResultText(MakeMsg(c.command, c.result, c.word20)), QString::fromUtf8(c.text))
            << c.command << "/" << c.result << "/" << c.word20;
}

TEST(ResultText, ShortBufferGivesNoText)
{
    // Complete, this message would give the success text, so only the size of 100 can empty the
    // result.
    const Msg836 m = MakeMsg(3, 0, 0);
    EXPECT_TRUE(GetResultText(m.bytes, 100).isEmpty());
    EXPECT_TRUE(GetResultText(nullptr, 836).isEmpty());
}

TEST(ResultText, TextsGoThroughTheTranslator)
{
    SetResultTextTranslator(&Bracket);
    EXPECT_EQ(GetRealPlayResultText(-5), QStringLiteral("[toolFuction.Network time out]"));
    EXPECT_EQ(GetRealPlayResultText(-99), QStringLiteral("[toolFuction.Unknown error!]"));
    EXPECT_EQ(GetPlaybackStartResultText(-7), QStringLiteral("[toolFuction.The device is removed!]"));
    // Without this reset, later tests in the process would get bracketed texts.
    SetResultTextTranslator(nullptr);
    EXPECT_EQ(GetCaptureResultText(-7), QStringLiteral("toolFuction.Capture error:The device is removed!"));
}

TEST(ResultText, AdapterErrorsMapToResultCodes)
{
    // Codes without a mapping of their own, such as -11201 and the positive 7, fall to -1.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {-10005, -5}, {-11200, -11}, {-11202, -12}, {-11204, -13}, {-11201, -1}, {7, -1},
    };
    for (const auto &c : cases) {
        // No row expects 99, so a call that leaves the result unwritten fails.
        int32_t result = 99;
        SdkErrorToResult(c.first, &result);
        EXPECT_EQ(result, c.second) << c.first;
    }
}

TEST(ResultText, ChannelStatesMapToResultCodes)
{
    // States 1, 3 and 6 give -1, while 0, 7 and -1, just outside that range, give -2.
    const std::pair<int32_t, int32_t> cases[] = {{0, -2}, {1, -1}, {3, -1}, {6, -1}, {7, -2}, {-1, -2}};
    for (const auto &c : cases) {
        int32_t result = 99;
        StateToResultCode(c.first, &result);
        EXPECT_EQ(result, c.second) << c.first;
    }
}

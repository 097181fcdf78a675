// The forwarding table of Norv_PlayApiSdk: every export, the Tessor calls it makes with
// their arguments, and the result it returns.
#include "TessorRecorder.h"

#include "adapters/common/PlayApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// These four callbacks are never meant to run. Only their addresses matter, which have to reach
// Tessor unchanged.
void DisplayCb(int32_t, const uint8_t *, int32_t, const PLAYAPI_FRAME_INFO *, void *) {}
void FileCb(int32_t, void *) {}
void DrawCb(int32_t, void *, void *) {}
void AudioCb(const uint8_t *, int32_t, void *) {}

int g_user;
void *const U = &g_user;
// Shared by several rows as a plain address. The OpenStream row writes its first byte, because the
// recorder logs that byte.
uint8_t g_buf[64];
PLAYAPI_RECT g_rect{1, 2, 3, 4};
int32_t g_i[4];

// Writes an address exactly as the recorder does. Each callback signature needs its own overload,
// since a function pointer does not convert to const void*, and the cast matches the one made in
// the recorder.
std::string P(const void *p) { return RecorderPtr(p); }
std::string P(void (*f)(int32_t, const uint8_t *, int32_t, const PLAYAPI_FRAME_INFO *, void *))
{
    return RecorderPtr(reinterpret_cast<void *>(f));
}
std::string P(void (*f)(int32_t, void *)) { return RecorderPtr(reinterpret_cast<void *>(f)); }
std::string P(void (*f)(int32_t, void *, void *)) { return RecorderPtr(reinterpret_cast<void *>(f)); }
std::string P(void (*f)(const uint8_t *, int32_t, void *)) { return RecorderPtr(reinterpret_cast<void *>(f)); }

// One export with the exact log lines expected from it, in order, and the value it must return.
// The call is stored as a function so that it runs only after the log has been emptied for it.
struct Row {
    const char *name;
    std::function<int64_t()> call;
    std::vector<std::string> calls;
    int64_t result;
};

} // namespace

// Each row compares the whole log, so an extra, missing or reordered Tessor call fails just as a
// wrong argument does. Rows with an empty list must return 0 by themselves, because the recorder
// would have answered 1.
TEST(NorvPlayForwarding, EveryExportReachesTessorAsMapped)
{
    // Expected texts follow the recorder's form: numbers are decimal, so the window 0x1234567
    // appears as 19088743, bytes carry a "b" and floats an "f". Pointers are compared by address,
    // which works because the objects and functions used are static.
    const std::string u = P(U);
    // Some exports do more than pass on. A position of -1 resets buffers 1 to 4 instead of
    // seeking. Record kinds 1 and 2 become 2 and 4, while 0 and the unknown 7 become 0. OpenFileEx
    // sets the file reference callback before opening and the display callback after it.
    // OpenStreamEx opens with a one-byte header and sets the display callback only when its fifth
    // argument is 1, not 0. InitDDraw, NOPlay, InputData and OpenAudioRecord each drop an argument
    // that Tessor does not take.
    const std::vector<Row> rows = {
        {"InitDDraw", [] { return PlayApi_InitDDraw(77); }, {"Tessor_InitDDraw()"}, 1},
        {"SetStreamOpenMode", [] { return PlayApi_SetStreamOpenMode(3, 1); }, {"Tessor_SetStreamOpenMode(3,1)"}, 1},
        {"OpenStream", [] { g_buf[0] = 9; return PlayApi_OpenStream(3, g_buf, 40, 5000); },
         {"Tessor_OpenStream(3,9,40,5000)"}, 1},
        {"CloseStream", [] { return PlayApi_CloseStream(3); }, {"Tessor_CloseStream(3)"}, 1},
        {"StartPlay", [] { return PlayApi_StartPlay(3, 0x1234567u); }, {"Tessor_Play(3,19088743)"}, 1},
        {"StopPlay", [] { return PlayApi_StopPlay(3); }, {"Tessor_Stop(3)"}, 1},
        {"NOPlay", [] { return PlayApi_NOPlay(11, 22); }, {"PLAY_SDK_NOPlay(22)"}, 1},
        {"PlayFast", [] { return PlayApi_PlayFast(3); }, {"Tessor_Fast(3)"}, 1},
        {"PlaySlow", [] { return PlayApi_PlaySlow(3); }, {"Tessor_Slow(3)"}, 1},
        {"PlayPause", [] { return PlayApi_PlayPause(3, 1); }, {"Tessor_Pause(3,b1)"}, 1},
        {"OneByOne", [] { return PlayApi_PlayOneByOneForhead(3); }, {"Tessor_OneByOne(3)"}, 1},
        {"OneByOneBack", [] { return PlayApi_PlayOneByOneBack(3); }, {"Tessor_OneByOneBack(3)"}, 1},
        {"GetPlayPos", [] { return int64_t(PlayApi_GetPlayPos(3) * 4); }, {"Tessor_GetPlayPos(3)"}, 1},
        {"SetPlayPos", [] { return PlayApi_SetPlayPos(3, 0.5f); }, {"Tessor_SetPlayPos(3,f0.5)"}, 1},
        {"SetPlayPos -1", [] { return PlayApi_SetPlayPos(3, -1.0f); },
         {"Tessor_ResetBuffer(3,1)", "Tessor_ResetBuffer(3,2)", "Tessor_ResetBuffer(3,3)", "Tessor_ResetBuffer(3,4)"}, 1},
        {"PlaySound", [] { return PlayApi_PlaySound(3); }, {"Tessor_PlaySound(3)"}, 1},
        {"StopSoundShare", [] { return PlayApi_StopSoundShare(3); }, {"Tessor_StopSoundShare(3)"}, 1},
        {"StopSound", [] { return PlayApi_StopSound(); }, {"Tessor_StopSound()"}, 1},
        {"InputData", [] { return PlayApi_InputData(3, g_buf, 64, 2); }, {"Tessor_InputData(3," + P(g_buf) + ",64)"}, 1},
        {"OpenAudioRecord", [] { return PlayApi_OpenAudioRecord(&AudioCb, 16, 8000, 320, 99, U); },
         {"Tessor_OpenAudioRecord(" + P(&AudioCb) + ",16,8000,320," + u + ")"}, 1},
        {"CloseAudioRecord", [] { return PlayApi_CloseAudioRecord(); }, {"Tessor_CloseAudioRecord()"}, 1},
        {"SetDisplayCallBack", [] { return PlayApi_SetDisplayCallBack(3, &DisplayCb, U); },
         {"Tessor_SetDisplayCallBack(3," + P(&DisplayCb) + "," + u + ")"}, 1},
        {"CatchPic", [] { return PlayApi_CatchPic(3, "/tmp/\xE4\xB8\xAD.bmp", 1); },
         {"Tessor_CatchPic(3,\"/tmp/\xE4\xB8\xAD.bmp\",1)"}, 1},
        {"SetColor", [] { return PlayApi_SetColor(3, 0, 1, 2, 3, 4); }, {"Tessor_SetColor(3,0,1,2,3,4)"}, 1},
        {"GetColor", [] { return PlayApi_GetColor(3, 1, &g_i[0], &g_i[1], &g_i[2], &g_i[3]); },
         {"Tessor_GetColor(3,1," + P(&g_i[0]) + "," + P(&g_i[1]) + "," + P(&g_i[2]) + "," + P(&g_i[3]) + ")"}, 1},
        {"GetBufferValue", [] { return PlayApi_GetBufferValue(3, 2); }, {"Tessor_GetBufferValue(3,2)"}, 1},
        {"GetSourceBufferRemain", [] { return PlayApi_GetSourceBufferRemain(3); }, {"Tessor_GetSourceBufferRemain(3)"}, 1},
        {"ResetBuffer", [] { return PlayApi_ResetBuffer(3, 4); }, {"Tessor_ResetBuffer(3,4)"}, 1},
        {"ResetSourceBuffer", [] { return PlayApi_ResetSourceBuffer(3); }, {"Tessor_ResetSourceBuffer(3)"}, 1},
        {"RefreshPlay", [] { return PlayApi_RefreshPlay(3); }, {"Tessor_RefreshPlay(3)"}, 1},
        {"QueryInfo kind 2", [] { return PlayApi_QueryInfo(3, 2, reinterpret_cast<char *>(g_buf), 24, nullptr); }, {}, 0},
        {"GetH265", [] { return PlayApi_GetH265(3); }, {"PLAY_SDK_GetH265(3)"}, 1},
        {"StartDataRecord kind 1", [] { return PlayApi_StartDataRecord(3, "a.rec", 1); },
         {"Tessor_StartDataRecord(3,\"a.rec\",2)"}, 1},
        {"StartDataRecord kind 2", [] { return PlayApi_StartDataRecord(3, "a.rec", 2); },
         {"Tessor_StartDataRecord(3,\"a.rec\",4)"}, 1},
        {"StartDataRecord kind 0", [] { return PlayApi_StartDataRecord(3, "a.rec", 0); },
         {"Tessor_StartDataRecord(3,\"a.rec\",0)"}, 1},
        {"StartDataRecord kind 7", [] { return PlayApi_StartDataRecord(3, "a.rec", 7); },
         {"Tessor_StartDataRecord(3,\"a.rec\",0)"}, 1},
        {"StopDataRecord", [] { return PlayApi_StopDataRecord(3); }, {"Tessor_StopDataRecord(3)"}, 1},
        {"OpenFile", [] { return PlayApi_OpenFile(3, "\xCE\xB1.raw"); }, {"Tessor_OpenFile(3,\"\xCE\xB1.raw\")"}, 1},
        {"StartDataRecord, a name the device code page cannot spell",
         [] { return PlayApi_StartDataRecord(3, "ma\xC3\xB1" "ana.rec", 0); },
         {"Tessor_StartDataRecord(3,\"ma\xC3\xB1" "ana.rec\",0)"}, 1},
        {"CloseFile", [] { return PlayApi_CloseFile(3); }, {"Tessor_CloseFile(3)"}, 1},
        {"SetFileRefCallBack", [] { return PlayApi_SetFileRefCallBack(3, &FileCb, U); },
         {"Tessor_SetFileRefCallBack(3," + P(&FileCb) + "," + u + ")"}, 1},
        {"SetFileEndCallBack", [] { return PlayApi_SetFileEndCallBack(3, &FileCb, U); },
         {"Tessor_SetFileEndCallBack(3," + P(&FileCb) + "," + u + ")"}, 1},
        {"SetVolume", [] { return PlayApi_SetVolume(3, 0xFFFF); }, {"Tessor_SetVolume(3,65535)"}, 1},
        {"ChangeWnd", [] { return PlayApi_ChangeWnd(3, 55); }, {"Tessor_ChangeWnd(3,55)"}, 1},
        {"GetPictureSize", [] { return PlayApi_GetPictureSize(3, &g_i[0], &g_i[1]); },
         {"Tessor_GetPictureSize(3," + P(&g_i[0]) + "," + P(&g_i[1]) + ")"}, 1},
        {"RectangleRegion", [] { return PlayApi_RectangleRegion(3, &g_rect); },
         {"PLAY_SDK_RectangleRegion(3," + P(&g_rect) + ")"}, 1},
        {"SetHum", [] { return PlayApi_SetHum(3, 1, g_buf, 8); }, {"PLAY_SDK_SetHum(3,b1," + P(g_buf) + ",8)"}, 1},
        {"SetDisplayRegion", [] { return PlayApi_SetDisplayRegion(3, 0, &g_rect, 66, 1); },
         {"Tessor_SetDisplayRegion(3,0," + P(&g_rect) + ",66,b1)"}, 1},
        {"SetPEARule", [] { return PlayApi_SetPEARule(3, 1, g_buf, 1, g_buf + 1, 2, g_buf + 2, 3); },
         {"PLAY_SDK_SetPEARule(3,b1," + P(g_buf) + ",1," + P(g_buf + 1) + ",2," + P(g_buf + 2) + ",3)"}, 1},
        {"SetAnalysiLine", [] { return PlayApi_SetAnalysiLine(3, 0, g_buf, 1, g_buf + 1, 2, g_buf + 2, 3); },
         {"PLAY_SDK_SetAnalysiLine(3,b0," + P(g_buf) + ",1," + P(g_buf + 1) + ",2," + P(g_buf + 2) + ",3)"}, 1},
        {"SetParam", [] { return PlayApi_SetParam(3, 1, 2); }, {}, 0},
        {"SetNeedDecodePasswordCallbackFun", [] { return PlayApi_SetNeedDecodePasswordCallbackFun(3, U, U); }, {}, 0},
        {"SetDisplayBuf", [] { return PlayApi_SetDisplayBuf(3, 6); }, {"Tessor_SetDisplayBuf(3,6)"}, 1},
        {"OpenFileEx", [] { return PlayApi_OpenFileEx(3, "f.raw", &FileCb, &DisplayCb, U); },
         {"Tessor_SetFileRefCallBack(3," + P(&FileCb) + "," + u + ")", "Tessor_OpenFile(3,\"f.raw\")",
          "Tessor_SetDisplayCallBack(3," + P(&DisplayCb) + "," + u + ")"}, 1},
        {"OpenStreamEx", [] { return PlayApi_OpenStreamEx(3, 7680000, 0, &DisplayCb, 1, U); },
         {"Tessor_OpenStream(3,0,1,7680000)", "Tessor_SetStreamOpenMode(3,0)",
          "Tessor_SetDisplayCallBack(3," + P(&DisplayCb) + "," + u + ")"}, 1},
        {"OpenStreamEx no callback", [] { return PlayApi_OpenStreamEx(3, 1000, 1, &DisplayCb, 0, U); },
         {"Tessor_OpenStream(3,0,1,1000)", "Tessor_SetStreamOpenMode(3,1)"}, 1},
        {"RigisterDrawFun", [] { return PlayApi_RigisterDrawFun(3, &DrawCb, U); },
         {"Tessor_RegisterDrawFun(3," + P(&DrawCb) + "," + u + ")"}, 1},
    };
    // Puts every result back to 1, the value most rows expect, and drops lines left by earlier
    // tests, which would otherwise be charged to the first row.
    RecorderClearResults();
    RecorderTake();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A separate statement, so the call has surely finished before its log is taken. Taking
        // the log also empties it for the next row.
        int64_t got = r.call();
        EXPECT_EQ(RecorderTake(), r.calls);
        EXPECT_EQ(got, r.result);
    }
}

TEST(NorvPlayForwarding, ResultsComeFromTessor)
{
    RecorderClearResults();
    // A failure reported by Tessor has to come through as 0 and not be turned into success.
    RecorderSetResult(0);
    EXPECT_EQ(PlayApi_StartPlay(1, 2), 0);
    EXPECT_EQ(PlayApi_CatchPic(1, "x.bmp", 0), 0);
    // Needs more than 16 bits, so the two getters below can be told apart: the volume loses the
    // leading 1, while the buffer value comes back whole.
    RecorderSetResult(0x12345);
    EXPECT_EQ(PlayApi_GetVolume(1), 0x2345); // cut to 16 bits
    EXPECT_EQ(PlayApi_GetBufferValue(1, 1), 0x12345);
    // Results and log outlast this test, so both are reset for the tests that follow in the same
    // process.
    RecorderClearResults();
    RecorderTake();
}

TEST(NorvPlayForwarding, OpenSequencesCloseWhatTheyOpenedOnFailure)
{
    RecorderClearResults();
    RecorderTake();
    // Only this step fails; the open before it still returns 1. The log must then show the open,
    // the failed step and the close, with no attempt to set the display callback.
    RecorderSetResultOf("Tessor_SetStreamOpenMode", 0);
    EXPECT_EQ(PlayApi_OpenStreamEx(4, 100, 1, &DisplayCb, 1, U), 0);
    EXPECT_EQ(RecorderTake(), (std::vector<std::string>{"Tessor_OpenStream(4,0,1,100)", "Tessor_SetStreamOpenMode(4,1)",
                                                        "Tessor_CloseStream(4)"}));
    // Without this the mode step would go on failing and the sequence would never reach the
    // display callback, which is the step to fail next.
    RecorderClearResults();
    RecorderSetResultOf("Tessor_SetDisplayCallBack", 0);
    EXPECT_EQ(PlayApi_OpenStreamEx(4, 100, 0, &DisplayCb, 1, U), 0);
    EXPECT_EQ(RecorderTake().back(), "Tessor_CloseStream(4)");
    // The failing display callback is still in force. It is the last step of opening a file as
    // well, so the file has to be closed again.
    EXPECT_EQ(PlayApi_OpenFileEx(4, "f", &FileCb, &DisplayCb, U), 0);
    EXPECT_EQ(RecorderTake().back(), "Tessor_CloseFile(4)");
    RecorderClearResults();
    // Here the open itself fails, so there is nothing to undo. The single log line shows that
    // neither a further step nor a close follows.
    RecorderSetResultOf("Tessor_OpenStream", 0);
    EXPECT_EQ(PlayApi_OpenStreamEx(4, 100, 0, &DisplayCb, 1, U), 0);
    EXPECT_EQ(RecorderTake(), (std::vector<std::string>{"Tessor_OpenStream(4,0,1,100)"}));
    RecorderClearResults();
}

TEST(NorvPlayForwarding, QueryInfoKindOneGivesThePlayedTimeAsLocalTime)
{
    struct tm tmv {};
    // struct tm counts years from 1900 and months from 0, so 4 is May and has to come back as 5.
    tmv.tm_year = 2023 - 1900;
    tmv.tm_mon = 4;
    tmv.tm_mday = 17;
    tmv.tm_hour = 14;
    tmv.tm_min = 30;
    tmv.tm_sec = 45;
    // Lets mktime work out for itself whether summer time applies on that date.
    tmv.tm_isdst = -1;
    // Going through mktime ties the value to the local time zone of the machine. The export
    // converts back in the same zone, so the expected hour holds wherever the test runs.
    const time_t t = mktime(&tmv);
    RecorderClearResults();
    // only the low 32 bits of the played time count
    RecorderSetResultOf("Tessor_GetPlayedTime", (int64_t(1) << 32) + int64_t(t));
    PLAYAPI_TIME out{};
    EXPECT_EQ(PlayApi_QueryInfo(2, 1, reinterpret_cast<char *>(&out), sizeof out, nullptr), 1);
    // The added 2^32 seconds are about 136 years, so this year comes out only if the upper half of
    // the played time is dropped.
    EXPECT_EQ(out.year, 2023);
    EXPECT_EQ(out.month, 5);
    EXPECT_EQ(out.day, 17);
    EXPECT_EQ(out.hour, 14);
    EXPECT_EQ(out.minute, 30);
    EXPECT_EQ(out.second, 45);
    // One query asks Tessor once. Taking the log here also checks that the conversion needs no
    // other call.
    EXPECT_EQ(RecorderTake(), (std::vector<std::string>{"Tessor_GetPlayedTime(2)"}));
    // a record too small for the six values is not written
    int32_t small[2] = {-1, -1};
    // Eight bytes have room for two of the six values. The call has to fail as a whole instead of
    // filling in the year and month, so the -1 must survive.
    EXPECT_EQ(PlayApi_QueryInfo(2, 1, reinterpret_cast<char *>(small), sizeof small, nullptr), 0);
    EXPECT_EQ(small[0], -1);
    RecorderClearResults();
    RecorderTake();
}

TEST(NorvPlayForwarding, OverlongPathIsRefusedNotCut)
{
    // The test ends by expecting an empty log, so lines from earlier tests have to go first.
    RecorderTake();
    std::string longPath(3000, 'a');
    // The 0 has to come from the export itself: results are at their defaults here, and a call
    // that reached the recorder would return 1.
    EXPECT_EQ(PlayApi_CatchPic(1, longPath.c_str(), 0), 0);
    EXPECT_EQ(PlayApi_OpenFile(1, longPath.c_str()), 0);
    // A path cut to fit would still have reached Tessor and left a line here.
    EXPECT_TRUE(RecorderTake().empty());
}

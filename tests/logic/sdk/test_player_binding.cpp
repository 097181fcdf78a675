// The player binding: every export is found by name at the call, gets the arguments in order and
// gives its result back; a missing export or a library without a module gives false, 0 or 0.0 and
// never reaches the player.

#include "SdkTestSupport.h"

#include "logic/PlayerSdkLib.h"

#include <gmock/gmock.h>

#include <functional>
#include "TestPaths.h"

using namespace sdktest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Gives a valid function address for every callback type. It is cast to types with other
// signatures, so it may only be passed along and compared, never called through them.
void Dummy() {}
uint8_t g_buf[256];
// Four elements give four different addresses, so out parameters passed in the wrong order change
// the log line.
int32_t g_i[4];
PLAYAPI_RECT g_rect{1, 2, 3, 4};

// The player's counterpart of the device table: one call, its expected result and the one log line
// it must leave.
struct PlayerRow {
    // True for 9 of the 52 rows; the other 43 exports are in both test players.
    bool partialLacks;  // missing from the partial test player
    // Double is the common type because the exports return bool, integers and a floating-point
    // position. It holds all of the expected values exactly, 0.25 included.
    std::function<double(CPlayerSdkLib&)> call;
    // Never 0 in this table, so the failure value 0.0 cannot be mistaken for a result.
    double result;      // with the full test player
    std::string log;
};

// Each row states its arguments twice, once for the call and once for the expected text, and the
// two lists must be changed together. The table is rebuilt per test, but the pointers in it refer
// to globals and stay the same.
std::vector<PlayerRow> PlayerRows()
{
    using P = CPlayerSdkLib;
    // The values are chosen to expose mistakes. Integers within a row differ (11, 12, 13 and so
    // on), so a swap is visible. The window 0x400012 needs more than 16 bits: cut to 16 it would
    // arrive as 0x12, that is 18. The volume 500 does not fit in a byte, and neither does the
    // returned 4660, which is 0x1234 and would shrink to 0x34, or 52.
    return {
        {false, [](P& p) { return double(p.PlayApi_InitDDraw(0x400012u)); }, 1,
         Call("PlayApi_InitDDraw", 0x400012u)},
        {false, [](P& p) { return double(p.PlayApi_SetStreamOpenMode(3, 11)); }, 1,
         Call("PlayApi_SetStreamOpenMode", 3, 11)},
        {false, [](P& p) { return double(p.PlayApi_OpenStream(3, reinterpret_cast<uint8_t*>(g_buf), 11, 12)); }, 1,
         Call("PlayApi_OpenStream", 3, reinterpret_cast<uint8_t*>(g_buf), 11, 12)},
        {false, [](P& p) { return double(p.PlayApi_CloseStream(3)); }, 1,
         Call("PlayApi_CloseStream", 3)},
        {false, [](P& p) { return double(p.PlayApi_StartPlay(3, 0x400012u)); }, 1,
         Call("PlayApi_StartPlay", 3, 0x400012u)},
        {false, [](P& p) { return double(p.PlayApi_StopPlay(3)); }, 1,
         Call("PlayApi_StopPlay", 3)},
        {true, [](P& p) { return double(p.PlayApi_NOPlay(3, 11)); }, 1,
         Call("PlayApi_NOPlay", 3, 11)},
        {false, [](P& p) { return double(p.PlayApi_PlayFast(3)); }, 1,
         Call("PlayApi_PlayFast", 3)},
        {false, [](P& p) { return double(p.PlayApi_PlaySlow(3)); }, 1,
         Call("PlayApi_PlaySlow", 3)},
        {false, [](P& p) { return double(p.PlayApi_PlayPause(3, uint8_t(1))); }, 1,
         Call("PlayApi_PlayPause", 3, uint8_t(1))},
        {false, [](P& p) { return double(p.PlayApi_PlayOneByOneForhead(3)); }, 1,
         Call("PlayApi_PlayOneByOneForhead", 3)},
        {false, [](P& p) { return double(p.PlayApi_PlayOneByOneBack(3)); }, 1,
         Call("PlayApi_PlayOneByOneBack", 3)},
        {true, [](P& p) { return double(p.PlayApi_GetPlayPos(3)); }, 0.25,
         Call("PlayApi_GetPlayPos", 3)},
        {false, [](P& p) { return double(p.PlayApi_SetPlayPos(3, 0.5f)); }, 1,
         Call("PlayApi_SetPlayPos", 3, 0.5f)},
        {false, [](P& p) { return double(p.PlayApi_PlaySound(3)); }, 1,
         Call("PlayApi_PlaySound", 3)},
        {false, [](P& p) { return double(p.PlayApi_StopSoundShare(3)); }, 1,
         Call("PlayApi_StopSoundShare", 3)},
        {false, [](P& p) { return double(p.PlayApi_StopSound()); }, 1,
         Call("PlayApi_StopSound")},
        {false, [](P& p) { return double(p.PlayApi_InputData(3, reinterpret_cast<uint8_t*>(g_buf), 11, 12)); }, 1,
         Call("PlayApi_InputData", 3, reinterpret_cast<uint8_t*>(g_buf), 11, 12)},
        {false, [](P& p) { return double(p.PlayApi_OpenAudioRecord(reinterpret_cast<fAudioRecordCallBack>(&Dummy), 11, 12, 13, 14, reinterpret_cast<void*>(g_buf))); }, 1,
         Call("PlayApi_OpenAudioRecord", reinterpret_cast<fAudioRecordCallBack>(&Dummy), 11, 12, 13, 14, reinterpret_cast<void*>(g_buf))},
        {false, [](P& p) { return double(p.PlayApi_CloseAudioRecord()); }, 1,
         Call("PlayApi_CloseAudioRecord")},
        {false, [](P& p) { return double(p.PlayApi_SetDisplayCallBack(3, reinterpret_cast<fDisplayCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))); }, 1,
         Call("PlayApi_SetDisplayCallBack", 3, reinterpret_cast<fDisplayCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))},
        {false, [](P& p) { return double(p.PlayApi_CatchPic(3, "/tmp/pic.bmp", 11)); }, 1,
         Call("PlayApi_CatchPic", 3, "/tmp/pic.bmp", 11)},
        {false, [](P& p) { return double(p.PlayApi_SetColor(3, 11, 12, 13, 14, 15)); }, 1,
         Call("PlayApi_SetColor", 3, 11, 12, 13, 14, 15)},
        {false, [](P& p) { return double(p.PlayApi_GetColor(3, 11, &g_i[2], &g_i[3], &g_i[0], &g_i[1])); }, 1,
         Call("PlayApi_GetColor", 3, 11, &g_i[2], &g_i[3], &g_i[0], &g_i[1])},
        {false, [](P& p) { return double(p.PlayApi_GetBufferValue(3, 11)); }, 77,
         Call("PlayApi_GetBufferValue", 3, 11)},
        {false, [](P& p) { return double(p.PlayApi_GetSourceBufferRemain(3)); }, 88,
         Call("PlayApi_GetSourceBufferRemain", 3)},
        {false, [](P& p) { return double(p.PlayApi_ResetBuffer(3, 11)); }, 1,
         Call("PlayApi_ResetBuffer", 3, 11)},
        {false, [](P& p) { return double(p.PlayApi_ResetSourceBuffer(3)); }, 1,
         Call("PlayApi_ResetSourceBuffer", 3)},
        {false, [](P& p) { return double(p.PlayApi_RefreshPlay(3)); }, 1,
         Call("PlayApi_RefreshPlay", 3)},
        {false, [](P& p) { return double(p.PlayApi_QueryInfo(3, 11, reinterpret_cast<char*>(g_buf), 12, &g_i[3])); }, 1,
         Call("PlayApi_QueryInfo", 3, 11, reinterpret_cast<char*>(g_buf), 12, &g_i[3])},
        {true, [](P& p) { return double(p.PlayApi_GetH265(3)); }, 1,
         Call("PlayApi_GetH265", 3)},
        {false, [](P& p) { return double(p.PlayApi_StartDataRecord(3, "/tmp/pic.bmp", 11)); }, 1,
         Call("PlayApi_StartDataRecord", 3, "/tmp/pic.bmp", 11)},
        {false, [](P& p) { return double(p.PlayApi_StopDataRecord(3)); }, 1,
         Call("PlayApi_StopDataRecord", 3)},
        {false, [](P& p) { return double(p.PlayApi_OpenFile(3, "/tmp/pic.bmp")); }, 1,
         Call("PlayApi_OpenFile", 3, "/tmp/pic.bmp")},
        {false, [](P& p) { return double(p.PlayApi_CloseFile(3)); }, 1,
         Call("PlayApi_CloseFile", 3)},
        {false, [](P& p) { return double(p.PlayApi_SetFileRefCallBack(3, reinterpret_cast<fFileRefCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))); }, 1,
         Call("PlayApi_SetFileRefCallBack", 3, reinterpret_cast<fFileRefCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))},
        {false, [](P& p) { return double(p.PlayApi_SetFileEndCallBack(3, reinterpret_cast<fFileEndCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))); }, 1,
         Call("PlayApi_SetFileEndCallBack", 3, reinterpret_cast<fFileEndCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))},
        {false, [](P& p) { return double(p.PlayApi_SetVolume(3, uint16_t(500))); }, 1,
         Call("PlayApi_SetVolume", 3, uint16_t(500))},
        {false, [](P& p) { return double(p.PlayApi_GetVolume(3)); }, 4660,
         Call("PlayApi_GetVolume", 3)},
        {true, [](P& p) { return double(p.PlayApi_ChangeWnd(3, 0x400012u)); }, 1,
         Call("PlayApi_ChangeWnd", 3, 0x400012u)},
        {false, [](P& p) { return double(p.PlayApi_GetPictureSize(3, &g_i[1], &g_i[2])); }, 1,
         Call("PlayApi_GetPictureSize", 3, &g_i[1], &g_i[2])},
        {false, [](P& p) { return double(p.PlayApi_RectangleRegion(3, &g_rect)); }, 1,
         Call("PlayApi_RectangleRegion", 3, &g_rect)},
        {true, [](P& p) { return double(p.PlayApi_SetHum(3, uint8_t(1), reinterpret_cast<void*>(g_buf), 11)); }, 1,
         Call("PlayApi_SetHum", 3, uint8_t(1), reinterpret_cast<void*>(g_buf), 11)},
        {false, [](P& p) { return double(p.PlayApi_SetDisplayRegion(3, 11, &g_rect, 0x400012u, uint8_t(1))); }, 1,
         Call("PlayApi_SetDisplayRegion", 3, 11, &g_rect, 0x400012u, uint8_t(1))},
        {true, [](P& p) { return double(p.PlayApi_SetPEARule(3, uint8_t(1), reinterpret_cast<void*>(g_buf), 11, reinterpret_cast<void*>(g_buf), 12, reinterpret_cast<void*>(g_buf), 13)); }, 1,
         Call("PlayApi_SetPEARule", 3, uint8_t(1), reinterpret_cast<void*>(g_buf), 11, reinterpret_cast<void*>(g_buf), 12, reinterpret_cast<void*>(g_buf), 13)},
        {true, [](P& p) { return double(p.PlayApi_SetAnalysiLine(3, uint8_t(1), reinterpret_cast<void*>(g_buf), 11, reinterpret_cast<void*>(g_buf), 12, reinterpret_cast<void*>(g_buf), 13)); }, 1,
         Call("PlayApi_SetAnalysiLine", 3, uint8_t(1), reinterpret_cast<void*>(g_buf), 11, reinterpret_cast<void*>(g_buf), 12, reinterpret_cast<void*>(g_buf), 13)},
        {false, [](P& p) { return double(p.PlayApi_SetParam(3, 11, 12)); }, 1,
         Call("PlayApi_SetParam", 3, 11, 12)},
        {false, [](P& p) { return double(p.PlayApi_SetNeedDecodePasswordCallbackFun(3, reinterpret_cast<void*>(g_buf), reinterpret_cast<void*>(g_buf))); }, 1,
         Call("PlayApi_SetNeedDecodePasswordCallbackFun", 3, reinterpret_cast<void*>(g_buf), reinterpret_cast<void*>(g_buf))},
        {false, [](P& p) { return double(p.PlayApi_SetDisplayBuf(3, 11)); }, 1,
         Call("PlayApi_SetDisplayBuf", 3, 11)},
        {false, [](P& p) { return double(p.PlayApi_OpenFileEx(3, "/tmp/pic.bmp", reinterpret_cast<fFileRefCallBack>(&Dummy), reinterpret_cast<fDisplayCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))); }, 1,
         Call("PlayApi_OpenFileEx", 3, "/tmp/pic.bmp", reinterpret_cast<fFileRefCallBack>(&Dummy), reinterpret_cast<fDisplayCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))},
        {true, [](P& p) { return double(p.PlayApi_OpenStreamEx(3, 11, 12, reinterpret_cast<fDecodeCallBack>(&Dummy), 13, reinterpret_cast<void*>(g_buf))); }, 1,
         Call("PlayApi_OpenStreamEx", 3, 11, 12, reinterpret_cast<fDecodeCallBack>(&Dummy), 13, reinterpret_cast<void*>(g_buf))},
        {true, [](P& p) { return double(p.PlayApi_RigisterDrawFun(3, reinterpret_cast<fDrawCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))); }, 1,
         Call("PlayApi_RigisterDrawFun", 3, reinterpret_cast<fDrawCallBack>(&Dummy), reinterpret_cast<void*>(g_buf))},
    };
}

// Runs the whole table against the player that has every export. The module is loaded first and
// handed to the binding, unlike the device binding, which gets a path and loads the library
// itself.
TEST(PlayerBindingTest, EveryExportGetsItsArgumentsInOrderAndGivesItsResult)
{
    CPlayerSdkLib lib(sdkmodule::Load(testpaths::QPath("TEST_PLAYER_LIB")), 0);
    // A null module would make each row fail with 0, so the test stops here and names the real
    // cause.
    ASSERT_NE(lib.Module(), nullptr);
    // Opened on the same file as the binding's module, since the log to read is the one that
    // module writes.
    LibControl ctl(testpaths::Path("TEST_PLAYER_LIB").c_str());
    // Starts from an empty log, so that the first row sees only its own line.
    ctl.TakeLog();
    const std::vector<PlayerRow> rows = PlayerRows();
    // Guards the table itself: a row dropped by accident would otherwise just leave an export
    // untested. Adding an export to the table means raising this number.
    ASSERT_EQ(rows.size(), 52u);
    for (const PlayerRow& r : rows) {
        // The row's log text is printed on a mismatch, as the number alone would not tell which
        // export failed.
        EXPECT_DOUBLE_EQ(r.call(lib), r.result) << r.log;
        // Exactly one line with the right name and arguments; reading it empties the log for the
        // next row.
        EXPECT_THAT(ctl.TakeLog(), ElementsAre(r.log));
    }
}

// Uses the player without the 9 marked exports and goes through the full table, mixing lacking and
// present ones, so a failed lookup must not spoil the calls that follow.
TEST(PlayerBindingTest, MissingExportsGiveTheirFailureValueWithoutACall)
{
    // The module needs no check of its own here: if it did not load, the 43 rows with a present
    // export would get 0 instead of their nonzero result.
    CPlayerSdkLib lib(sdkmodule::Load(testpaths::QPath("TEST_PLAYER_PART_LIB")), 1);
    LibControl ctl(testpaths::Path("TEST_PLAYER_PART_LIB").c_str());
    ctl.TakeLog();
    for (const PlayerRow& r : PlayerRows()) {
        if (r.partialLacks) {
            // One comparison covers the three kinds of failure value, because false, 0 and 0.0 all
            // become 0.0 in the row's double.
            EXPECT_EQ(r.call(lib), 0.0) << r.log;
            // Shows that the 0 came from the binding and not from a player function that was
            // called and failed.
            EXPECT_THAT(ctl.TakeLog(), IsEmpty()) << r.log;
        } else {
            EXPECT_DOUBLE_EQ(r.call(lib), r.result) << r.log;
            EXPECT_THAT(ctl.TakeLog(), ElementsAre(r.log));
        }
    }
}

// A binding without a module is a valid object, and each call has to notice the null before it
// looks for an export. No log is read, as there is no library that could have written one.
TEST(PlayerBindingTest, NullModuleFailsEveryCall)
{
    CPlayerSdkLib lib(nullptr, 2);
    for (const PlayerRow& r : PlayerRows())
        EXPECT_EQ(r.call(lib), 0.0) << r.log;
}

// Covers what the table cannot: a present export that reports failure, and values written back
// through pointers.
TEST(PlayerBindingTest, FailingExportReportsFalseAndOutValuesComeBack)
{
    CPlayerSdkLib lib(sdkmodule::Load(testpaths::QPath("TEST_PLAYER_LIB")), 0);
    LibControl ctl(testpaths::Path("TEST_PLAYER_LIB").c_str());
    ctl.SetFail("PlayApi_StartPlay");
    // The export is there and is called, so this false is the player's own answer, passed on by
    // the binding.
    EXPECT_FALSE(lib.PlayApi_StartPlay(1, 5));
    ctl.SetFail("");
    // The same call with the same arguments now succeeds, so the false before came from the
    // failure that was set.
    EXPECT_TRUE(lib.PlayApi_StartPlay(1, 5));
    // Starting at 0 makes sure that the sizes checked below were written by the player through
    // these two pointers.
    int32_t w = 0, h = 0;
    EXPECT_TRUE(lib.PlayApi_GetPictureSize(1, &w, &h));
    // Width and height differ, so out pointers passed in the wrong order would give 360 here.
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
}

}  // namespace

// The configuration module through the router: what each request asks of the adapter, what it
// leaves in the store and what it answers; the login-then-retry road; tokens that went stale.

#include "CfgTestSupport.h"

#include "core/PasswordCipher.h"
#include "core/PtrToken.h"
#include "logic/ConfigBlocks.h"
#include "logic/ConfigRecords.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace cfgtest;
using sdktest::Call;

namespace {

// Compares a logged call with an expected one field by field; "?" in the expectation matches
// any field (buffers the module allocates itself).
bool SameCall(const std::string& logged, const std::string& expected)
{
    // The function name and its first argument share field 0, as in "Zelk_SendPtzCtrl(201". A
    // nested record text adds its own commas, which does no harm as long as both sides carry the
    // same number of them.
    const QStringList a = QString::fromStdString(logged).split(',');
    const QStringList b = QString::fromStdString(expected).split(',');
    // Equal field counts are required first, because the loop below indexes both lists with one
    // counter.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        // Pointers are logged bare; the expectations name them as texts.
        QString want = b[i];
        want.remove(')').remove('"');
        QString got = a[i];
        got.remove(')').remove('"');
        // The test is made after quotes and brackets are stripped, so a quoted "?" at the end of
        // the argument list counts as well. It also matches a first field that ends in "?", and
        // then the function name would go unchecked.
        if (want.endsWith('?'))
            continue;
        if (want != got)
            return false;
    }
    return true;
}

// Renders a pointer the way the log does, so that an expectation can name a concrete buffer
// instead of "?".
std::string Ptr(const void* p)
{
    return sdktest::Arg(p);
}

// Keeps just the third argument, in the atomic that user points to. The user value handed to the
// adapter must therefore be the address of a std::atomic<int> that outlives the upgrade.
void ProgressCallback(int32_t, int32_t, int32_t a, int32_t, void* user)
{
    static_cast<std::atomic<int>*>(user)->store(a);
}

// Every test gets a fresh bench with two devices: m_dev is logged in and appears as handle 201 in
// the expected calls, while m_bound is only stored and has no handle. m_key is the store key of
// channel 1 of m_dev, in the form "device:channel".
class ConfigureModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dev = bench.AddLoggedIn("Cam", "10.0.0.5");
        m_bound = bench.store.AddDevice("Bound", 0, "10.0.0.7", 8001, "operator", "secret2");
        m_key = QByteArray::number(m_dev) + ":1";
        bench.StartLogic();
        Log();  // the adapter's start-up calls
    }

    // Taking the log also empties it, so each check sees only the calls made since the previous
    // one. A test that skips a check has to call this itself before the next ExpectCalls.
    std::vector<std::string> Log() { return bench.Adapter(0).TakeLog(); }
    CConfigStore* Store() { return bench.store.Store(); }

    void ExpectCalls(const std::vector<std::string>& expected)
    {
        const std::vector<std::string> got = Log();
        // Stops before the loop when the counts differ, since expected is indexed by the size of
        // got. ASSERT leaves only this helper; the calling test carries on with its next
        // statement.
        ASSERT_EQ(got.size(), expected.size()) << (got.empty() ? std::string("no call") : got.front());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SameCall(got[i], expected[i])) << got[i] << "\n  expected " << expected[i];
    }

    Bench bench;
    int m_dev = 0;
    int m_bound = 0;
    QByteArray m_key;
};

}  // namespace

// One row per request: the message, the adapter calls it makes, the answer and what the store
// holds afterwards. Rows run in order on one device, as an operator's session would.
TEST_F(ConfigureModule, RequestsReachTheAdapterAndTheStore)
{
    // check looks at the store after the answer has arrived and may be null for a request whose
    // effect shows only in the adapter call.
    struct Row {
        const char* what;
        Inner_Msg_t msg;
        int32_t result;
        std::vector<std::string> calls;
        std::function<void()> check;
    };
    const int d = m_dev;
    // Builds the expected control call for handle 201 and channel 1. The block must list exactly
    // seven values, because b[0] to b[6] are read without a check. By the rows below, b[5] carries
    // the stop word, and extra is "buf" for a read, "null" for no data or the text of a preset.
    auto ptz = [](int code, std::initializer_list<int> block, const char* extra, int value) {
        std::vector<int> b(block);
        return Call("Zelk_SendPtzCtrl", 201, 1, code, b[0], b[1], b[2], b[3], b[4], b[5], b[6], extra, value, 0);
    };
    // The dwell of 300 at offset 24 does not fit the range of a preset, so both the text sent to
    // the adapter and the stored point must show 255. The preset number 7 at offset 44 is the one
    // the following rows refer to.
    Inner_Msg_t addPreset = Msg(LogicCmd::PtzAddPreset, d, {{16, 1}, {20, 5}, {24, 300}, {44, 7}});
    addPreset.SetText(MsgOff::Text1, "Door");
    const std::string point = Call("pt", 1, 0, 7, 5, 255, "Door");

    // The order matters. 253 creates preset 7, 256 puts it into tour 2, and 254 must then remove
    // both. 255 loads tour 1 with two points, 257 takes one away and 258 the last. 265 has names
    // to write only because 264 read them. In the 273 row the word 7 at offset 16 does not turn up
    // in the call.
    std::vector<Row> rows = {
        {"252 reads the presets", Msg(LogicCmd::PtzGetPresets, d, {{16, 1}}), 0, {ptz(10, {0, 0, 0, 0, 0, 0, 1}, "buf", 1)},
         [&] {
             PtzPresetList list;
             ASSERT_TRUE(Store()->GetPtzPresets(m_key, list));
             EXPECT_EQ(list.Count, 2);
             EXPECT_STREQ(list.Points[1].Name, "P2");
         }},
        {"253 adds a preset, dwell saturated", addPreset, 0, {ptz(12, {0, 7, 0, 0, 0, 0, 0}, point.c_str(), 1)},
         [&] {
             const PtzPoint* p = Store()->FindPtzPreset(m_key, 7);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->Dwell, 255);
             EXPECT_EQ(p->Speed, 5);
             EXPECT_STREQ(p->Name, "Door");
         }},
        {"256 adds a tour point", Msg(LogicCmd::PtzAddTourPoint, d, {{16, 1}, {20, 2}, {24, 7}, {44, 256}, {48, 4}, {52, 1}}),
         0, {ptz(37, {2, 7, 256, 4, 1, 0, 0}, "null", 1)},
         [&] {
             QList<PtzPoint> pts;
             ASSERT_EQ(Store()->GetTourPoints(m_key, 2, pts), 1);
             EXPECT_EQ(pts[0].PresetNo, 7);
             // The two sides differ here: the adapter is sent the dwell of 256 as it came, while
             // the stored point is saturated to 255.
             EXPECT_EQ(pts[0].Dwell, 255);
             EXPECT_EQ(pts[0].PointNo, 1);
         }},
        {"254 deletes the preset and its tour points", Msg(LogicCmd::PtzDeletePreset, d, {{16, 1}, {44, 7}}), 0,
         {ptz(13, {0, 7, 0, 0, 0, 0, 0}, "null", 1)},
         [&] {
             EXPECT_EQ(Store()->FindPtzPreset(m_key, 7), nullptr);
             QList<PtzPoint> pts;
             // The tour point from the 256 row referred to preset 7, so deleting the preset has to
             // leave tour 2 empty; otherwise the store would keep a point to a preset that is
             // gone.
             EXPECT_EQ(Store()->GetTourPoints(m_key, 2, pts), 0);
         }},
        {"255 reads the tours", Msg(LogicCmd::PtzGetTours, d, {{16, 1}}), 0, {ptz(36, {0, 0, 0, 0, 0, 0, 0}, "buf", 1)},
         [&] {
             QList<PtzPoint> pts;
             EXPECT_EQ(Store()->GetTourPoints(m_key, 1, pts), 2);
         }},
        {"257 removes a tour point", Msg(LogicCmd::PtzRemoveTourPoint, d, {{16, 1}, {20, 1}, {24, 2}, {52, 1}}), 0,
         {ptz(38, {1, 2, 0, 0, 1, 0, 0}, "null", 1)},
         [&] {
             QList<PtzPoint> pts;
             // Tour 1 held two points after the 255 row. The request names preset 2, so the point
             // with preset 1 has to be the one that stays.
             ASSERT_EQ(Store()->GetTourPoints(m_key, 1, pts), 1);
             EXPECT_EQ(pts[0].PresetNo, 1);
         }},
        {"258 clears a tour", Msg(LogicCmd::PtzClearTour, d, {{16, 1}, {20, 1}}), 0,
         {ptz(39, {1, 0, 0, 0, 0, 0, 0}, "null", 1)},
         [&] {
             QList<PtzPoint> pts;
             EXPECT_EQ(Store()->GetTourPoints(m_key, 1, pts), 0);
         }},
        {"259 pans", Msg(LogicCmd::PtzPanTilt, d, {{16, 1}, {20, 21}, {24, 5}, {48, 1}}), 0,
         {ptz(21, {5, 5, 0, 0, 0, 1, 0}, "null", 0)}, nullptr},
        {"260 zooms", Msg(LogicCmd::PtzLens, d, {{16, 1}, {20, 23}, {24, 6}}), 0,
         {ptz(23, {0, 6, 0, 0, 0, 0, 0}, "null", 0)}, nullptr},
        {"264 reads channel names", Msg(LogicCmd::CfgGetChannelName, d), 0,
         {Call("Zelk_GetDevConfig", 201, 1, -1, "null", "?", 1000, 0, 0)},
         [&] { EXPECT_EQ(Store()->GetChannelName(m_dev, 0), QStringLiteral("Cam 1")); }},
        {"265 writes the stored names", Msg(LogicCmd::CfgSetChannelName, d), 0,
         {Call("Zelk_SetDevConfig", 201, 1, -1, "?", 0, 0)}, nullptr},
        {"270 reads the command 5 mode", Msg(LogicCmd::CfgGetCmd5, d), 1,
         {Call("Zelk_GetDevConfig", 201, 5, -1, "null", "?", 1000, 0, 0)}, nullptr},
        {"272 reads command 51", Msg(LogicCmd::CfgCmd51, d, {{16, 1}}), 0,
         {Call("Zelk_GetDevConfig", 201, 51, 1, "null", "?", 1000, 0, 0)}, nullptr},
        {"273 switches an alarm output", Msg(LogicCmd::CfgSetAlarmOutput, d, {{16, 7}, {20, 3}, {44, 1}}), 0,
         {Call("Zelk_IoControl", 201, 1, 3, 1, 4)}, nullptr},
        {"273 with operation 2 calls nothing", Msg(LogicCmd::CfgSetAlarmOutput, d, {{16, 1}, {20, 3}, {44, 2}}), -1, {},
         nullptr},
        {"266 has no handler", Msg(LogicCmd::CfgUnused266, d), -1, {}, nullptr},
        {"an unknown device calls nothing", Msg(LogicCmd::PtzGetPresets, 999, {{16, 1}}), -1, {}, nullptr},
        {"a device without login handle calls nothing", Msg(LogicCmd::PtzPanTilt, m_bound, {{20, 21}}), -1, {},
         nullptr},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        Inner_Msg_t reply;
        EXPECT_EQ(bench.Call(row.msg, &reply), row.result);
        // Runs for rows with an empty call list too, which proves that a refused request never got
        // as far as the adapter.
        ExpectCalls(row.calls);
        if (row.check)
            row.check();
    }
}

TEST_F(ConfigureModule, ChannelNamesAreNotBlankedWithoutARead)
{
    // The same request succeeds in the row test once a read has filled the store. Here nothing was
    // read, so writing would replace the device's names with blanks; the answer is -1 and no call
    // is made.
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetChannelName, m_dev)), -1);
    ExpectCalls({});
}

TEST_F(ConfigureModule, PresetCallSetsThePtzState)
{
    struct Case {
        int code;
        int value;
        int stop;
        int state;        // first word afterwards; -1: untouched
        std::string call; // block fields
    };
    // Code 14 stores its value as the state, or 0 when the stop word is set: value 3 gives 3, and
    // with stop 1 gives 0. Codes 44, 48 and 40 store 1, 2 and 4, and 45 and 41 go back to 0. Codes
    // 11, 53 and 99 leave the state alone. The code also decides which block field takes the
    // value: the first for 14, the second for 11, none for 40.
    const std::vector<Case> cases = {
        {14, 3, 1, 0, Call("b", 3, 0, 1)},  {14, 3, 0, 3, Call("b", 3, 0, 0)}, {11, 9, 0, -1, Call("b", 0, 9, 0)},
        {44, 2, 0, 1, Call("b", 2, 0, 0)},  {45, 2, 0, 0, Call("b", 2, 0, 0)}, {48, 2, 0, 2, Call("b", 2, 0, 0)},
        {40, 2, 0, 4, Call("b", 0, 0, 0)},  {41, 2, 0, 0, Call("b", 0, 0, 0)}, {53, 8, 0, -1, Call("b", 8, 0, 0)},
        {99, 8, 1, -1, Call("b", 0, 0, 0)},
    };
    const QByteArray key = QByteArray::number(m_dev) + ":2";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PtzSetting before;
        // 77 is none of the states a code can set in this table, so finding it afterwards means
        // the request did not touch the setting. It is written anew for each case because the
        // previous one may have changed it.
        before.Values[0] = 77;
        Store()->SetPtzSetting(key, before);
        EXPECT_EQ(bench.Call(Msg(LogicCmd::PtzCallPreset, m_dev, {{16, 2}, {20, c.code}, {24, c.value}, {48, c.stop}})),
                  0);
        const std::vector<std::string> log = Log();
        ASSERT_EQ(log.size(), 1u);
        // value at +0, +4 and the stop byte, as the code table fills them
        const QStringList f = QString::fromStdString(log[0]).split(',');
        // Field 0 holds the name and the handle, 1 the channel and 2 the code, so the seven block
        // values start at field 3. Fields 3 and 4 are the first two of them and field 8 is the
        // sixth, the stop value.
        EXPECT_EQ(Call("b", f[3].toInt(), f[4].toInt(), f[8].toInt()), c.call);
        PtzSetting after;
        Store()->GetPtzSetting(key, after);
        EXPECT_EQ(after.Values[0], c.state < 0 ? 77 : c.state);
        // A changed state also records the device id in the third word; an untouched setting keeps
        // the 0 it was stored with.
        EXPECT_EQ(after.Values[2], c.state < 0 ? 0 : m_dev);
    }
}

TEST_F(ConfigureModule, ConfigurationBuffersTravelAsTokens)
{
    std::vector<uint8_t> out(64, 0);
    std::vector<uint8_t> in(64, 1);
    // A message word has 32 bits, too few for a pointer on a 64-bit platform, so the buffer is
    // registered and its token travels instead.
    const uint32_t outToken = PtrToken::Register(out.data());
    const uint32_t inToken = PtrToken::Register(in.data());

    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgGetConfig, m_dev, {{16, 3}, {20, 2}, {32, int32_t(outToken)},
                                                             {36, int32_t(inToken)}, {44, 77}})),
              0);
    // The expected pointers are the real buffers, which shows that the module resolved the tokens
    // rather than passing its own memory. Word 44 is the command, word 20 the channel, and word 16
    // comes out as the argument after the 1000.
    ExpectCalls({Call("Zelk_GetDevConfig", 201, 77, 2, Ptr(in.data()).c_str(), Ptr(out.data()).c_str(), 1000, 3, 0)});
    // The fake wrote into the caller's own buffer; it held zeros before the call.
    EXPECT_EQ(out[0], 77);

    Inner_Msg_t reply;
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetConfig, m_dev, {{16, 1}, {20, -1}, {32, int32_t(outToken)}, {44, 144}}),
                         &reply),
              0);
    ExpectCalls({Call("Zelk_SetDevConfig", 201, 144, -1, Ptr(out.data()).c_str(), 1, 0)});
    // The token must not come back in the answer, so its word is cleared.
    EXPECT_EQ(reply.Word(32), 0);

    // Tokens that were released answer -1 and reach no adapter.
    PtrToken::Release(outToken);
    PtrToken::Release(inToken);
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgGetConfig, m_dev, {{32, int32_t(outToken)}, {44, 77}})), -1);
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetConfig, m_dev, {{32, int32_t(outToken)}, {44, 77}})), -1);
    // The channel words here, -1 for the read and 0 for the write, are ones these requests accept,
    // so the -1 answers can only come from the released token.
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgGetCmd49, m_dev, {{32, int32_t(outToken)}, {44, -1}})), -1);
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetCmd49, m_dev, {{32, int32_t(outToken)}, {44, 0}})), -1);
    ExpectCalls({});
}

TEST_F(ConfigureModule, Command49EntriesAndBinding)
{
    // The 0xEE filling makes any byte written outside the requested entry visible. The fake fills
    // entry n with the value n + 1, so entry 3 reads as 4 and entry 63 as 64.
    std::vector<uint8_t> block(cmd49::BlockSize, 0xEE);
    const uint32_t token = PtrToken::Register(block.data());

    // One channel: only that entry of the caller's block changes.
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgGetCmd49, m_dev, {{32, int32_t(token)}, {44, 3}})), 1);
    const size_t e3 = cmd49::EntryOffset(3);
    EXPECT_EQ(block[e3 - 1], 0xEE);
    EXPECT_EQ(block[e3], 4);
    EXPECT_EQ(block[e3 + cmd49::EntrySize - 1], 4);
    EXPECT_EQ(block[e3 + cmd49::EntrySize], 0xEE);
    // Even for one channel the adapter is asked for the whole table, with -1, into a buffer of the
    // module's own. Only the wanted entry is then copied out, which is why the bytes on both sides
    // of it stay 0xEE.
    ExpectCalls({Call("Zelk_GetDevConfig", 201, 49, -1, "null", "?", 1000, 0, 0)});

    // Channels outside 0 to 63 are refused before any call.
    for (int ch : {64, -2, 1000}) {
        // -1 is missing from the list because this request takes it to mean the whole table, as
        // the read further down shows.
        EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgGetCmd49, m_dev, {{32, int32_t(token)}, {44, ch}})), -1);
        EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetCmd49, m_dev, {{32, int32_t(token)}, {44, ch}})), -1);
        EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetDigitalChannel, m_dev, {{44, ch}, {48, m_bound}})), -1);
    }
    ExpectCalls({});

    // The whole table, then a write of one channel.
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgGetCmd49, m_dev, {{32, int32_t(token)}, {44, -1}})), 1);
    EXPECT_EQ(block[cmd49::EntryOffset(63)], 64);
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetCmd49, m_dev, {{32, int32_t(token)}, {44, 5}})), 1);
    // With the whole table requested, the adapter writes straight into the caller's block, so its
    // pointer is expected here instead of "?". The write passes the same block along with channel
    // 5.
    ExpectCalls({Call("Zelk_GetDevConfig", 201, 49, -1, "null", Ptr(block.data()).c_str(), 1000, 0, 0),
                 Call("Zelk_SetDevConfig", 201, 49, 5, Ptr(block.data()).c_str(), 0, 0)});

    // Binding a stored device onto channel 2 writes its address, port, user and the deciphered
    // password into that entry only.
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetDigitalChannel, m_dev, {{44, 2}, {48, m_bound}, {52, 9}})), 1);
    // Binding reads the table first and then writes channel 2, so the values of that entry it does
    // not set come from the device.
    ExpectCalls({Call("Zelk_GetDevConfig", 201, 49, -1, "null", "?", 1000, 0, 0),
                 Call("Zelk_SetDevConfig", 201, 49, 2, "?", 0, 0)});
    std::vector<uint8_t> dev(cmd49::BlockSize);
    // Copies the table out of the fake adapter itself, so the checks below see what was really
    // written and not what the module had in its buffer.
    bench.AdapterFn<int (*)(int, uint8_t*, int)>(0, "TestCfg_Block")(49, dev.data(), static_cast<int>(dev.size()));
    const uint8_t* e = dev.data() + cmd49::EntryOffset(2);
    int32_t w;
    // memcpy reads the word without assuming that the offset inside the byte block is aligned for
    // an int32_t.
    std::memcpy(&w, e + cmd49::Enable, 4);
    EXPECT_EQ(w, 1);
    std::memcpy(&w, e + cmd49::Port, 4);
    EXPECT_EQ(w, 8001);
    std::memcpy(&w, e + cmd49::Value676, 4);
    EXPECT_EQ(w, 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + cmd49::Address), "10.0.0.7");
    EXPECT_STREQ(reinterpret_cast<const char*>(e + cmd49::UserName), "operator");
    EXPECT_STREQ(reinterpret_cast<const char*>(e + cmd49::Password), "secret2");
    // The neighbours still hold their n + 1 filling, 2 and 4, so the write stayed inside entry 2.
    EXPECT_EQ(dev[cmd49::EntryOffset(1)], 2);
    EXPECT_EQ(dev[cmd49::EntryOffset(3)], 4);
    PtrToken::Release(token);
}

TEST_F(ConfigureModule, BindingRefusesCredentialsThatDoNotFit)
{
    // A user name longer than the entry's 31 bytes is refused rather than cut.
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.DevName, "LongUser");
    std::strcpy(r.Adress, "10.0.0.8");
    // This name has 33 characters, two more than fit. Cut short, it would be a different user
    // name, and the bound channel would try to log in with it.
    std::strcpy(r.UserName, "u123456789012345678901234567890xx");
    r.Port = 8002;
    const int longUser = Store()->AddDevice(r);
    ASSERT_GT(longUser, 0);
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetDigitalChannel, m_dev, {{44, 1}, {48, longUser}})), -1);
    // 4242 is not the id of a stored device. Both refusals come before the table is read, hence
    // the empty call list below.
    EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetDigitalChannel, m_dev, {{44, 1}, {48, 4242}})), -1);
    ExpectCalls({});
}

TEST_F(ConfigureModule, Command5MaskAndMode)
{
    struct Case {
        int channels;
        int selector;
        int channel;
        int32_t mode;
        uint32_t mask;
        uint8_t channelByte;
    };
    // Selectors 0 and 3 give mode 2 and one mask bit per channel: 16 channels make 0xFFFF, while
    // 32 and 40 both fill the 32-bit mask. Selector 1 gives mode 0 and a single bit at the channel
    // modulo 32, so channel 35 sets bit 3 while the channel byte keeps the full 35.
    const std::vector<Case> cases = {
        {16, 0, 0, 2, 0xFFFFu, 0}, {40, 0, 0, 2, 0xFFFFFFFFu, 0}, {32, 3, 0, 2, 0xFFFFFFFFu, 0},
        {4, 1, 35, 0, 1u << 3, 35}, {4, 1, 0, 0, 1u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels * 100 + c.channel);
        // The sum of channel count and channel differs in every case (16, 40, 32, 39 and 4), so
        // each device gets an address of its own.
        const int dev = bench.AddLoggedIn("C5", ("10.1.0." + std::to_string(c.channels + c.channel)).c_str(), 0,
                                          c.channels);
        EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgSetCmd5, dev, {{16, c.selector}, {20, c.channel}})), 0);
        uint8_t b5[2624];
        bench.AdapterFn<int (*)(int, uint8_t*, int)>(0, "TestCfg_Block")(5, b5, sizeof b5);
        int32_t mode;
        uint32_t mask;
        std::memcpy(&mode, b5 + cmd5::Mode, 4);
        std::memcpy(&mask, b5 + cmd5::ChannelMask, 4);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(b5[cmd5::Channel], c.channelByte);
        Inner_Msg_t reply;
        EXPECT_EQ(bench.Call(Msg(LogicCmd::CfgGetCmd5, dev), &reply), 1);
        // Reading back through the module returns the mode in word 20, next to the answer 1 that
        // reports success.
        EXPECT_EQ(reply.Word(20), c.mode);
    }
}

TEST_F(ConfigureModule, SearchedDevicesNetworkSettings)
{
    LOGININFO login;
    std::memset(&login, 0, sizeof login);
    login.DevKind = 0;
    // Copies exactly the 12 characters of the address; the terminator comes from the memset above.
    std::memcpy(login.Address, "192.168.1.90", 12);
    login.Port = 8000;
    std::strcpy(login.UserName, "admin");
    std::strcpy(login.PassWord, "pw");
    KX_NET_CONFIGURE net;
    std::memset(&net, 0, sizeof net);
    std::strcpy(net.IpAddr, "192.168.1.91");

    // The device id is 0 because a searched device need not be in the store. Everything needed to
    // reach it travels in the two records.
    Inner_Msg_t m = Msg(LogicCmd::CfgSetNetConfig, 0);
    m.PutRecord(MsgOff::Text1, net);
    m.PutRecord(MsgOff::Text2, login);
    Inner_Msg_t reply;
    EXPECT_EQ(bench.Call(m, &reply), 0);
    // The answer does not carry the typed password back.
    EXPECT_EQ(reply.GetRecord<LOGININFO>(MsgOff::Text2).PassWord[0], 0);
    EXPECT_STREQ(reply.GetRecord<LOGININFO>(MsgOff::Text2).UserName, "admin");
    // The module opens a session just for this write and closes it again, so no handle is left
    // behind.
    ExpectCalls({Call("Zelk_LoginDevice", "192.168.1.90", 8000, "admin", "pw", 0),
                 Call("Zelk_SetDevConfig", 201, 41, -1, "?", 1, 0), Call("Zelk_Logout", 201)});

    bench.Adapter(0).SetFail("Zelk_LoginDevice");
    EXPECT_EQ(bench.Call(m), -1);
    // Without a session there is nothing to write to and nothing to log out of, so the failed
    // login has to be the only call.
    ExpectCalls({Call("Zelk_LoginDevice", "192.168.1.90", 8000, "admin", "pw", 0)});
    bench.Adapter(0).SetFail("");

    // An address that fills its field without a terminator is cut at the field, not read past it.
    std::memset(login.Address, '7', sizeof login.Address);
    m.PutRecord(MsgOff::Text2, login);
    EXPECT_EQ(bench.Call(m), 0);
    ExpectCalls({Call("Zelk_LoginDevice", std::string(20, '7').c_str(), 8000, "admin", "pw", 0),
                 Call("Zelk_SetDevConfig", 201, 41, -1, "?", 1, 0), Call("Zelk_Logout", 201)});

    KX_CONFIG_NET_COMMON common;
    std::memset(&common, 0, sizeof common);
    common.Port = 8123;
    Inner_Msg_t over = Msg(LogicCmd::CfgSetConfigOverNet, 0);
    over.PutRecord(MsgOff::Text1, common);
    over.PutRecord(MsgOff::Text2, login);
    for (int answer : {0, 1, 2, -1}) {
        SCOPED_TRACE(answer);
        bench.AdapterFn<void (*)(const char*, int)>(0, "TestCfg_SetInt")("overNetResult", answer);
        // The adapter's results 0 and 1 both count as success and are answered with 0; 2 and -1
        // become -1. This route makes no login call, as the single expected call shows.
        EXPECT_EQ(bench.Call(over), answer == 0 || answer == 1 ? 0 : -1);
        ExpectCalls({Call("ZELK_SetConfigOverNet", 1, -1, 8123, 144, 10000)});
    }
    login.DevKind = 7;  // no such adapter
    over.PutRecord(MsgOff::Text2, login);
    EXPECT_EQ(bench.Call(over), -1);
    ExpectCalls({});
}

TEST_F(ConfigureModule, UpgradeIsAlwaysAnswered)
{
    std::atomic<int> progress{-1};
    const uint32_t cb = PtrToken::Register(reinterpret_cast<void*>(&ProgressCallback));
    // The callback's user pointer crosses the message as a token too, in word 60, next to the
    // callback's own token in word 32.
    const uint32_t user = PtrToken::Register(&progress);
    auto upgrade = [&](const char* path, uint32_t cbToken) {
        Inner_Msg_t m = Msg(LogicCmd::CfgUpgrade, m_dev, {{32, int32_t(cbToken)}, {60, int32_t(user)}});
        m.SetText(MsgOff::Text1, path);
        return bench.Call(m);
    };
    auto setInfo = bench.AdapterFn<void (*)(const char*, const char*)>(0, "TestCfg_SetText");

    EXPECT_EQ(upgrade("/tmp/fw.bin", cb), 1);
    // progress started at -1, so 100 proves that the adapter called the callback and reached the
    // right user pointer.
    EXPECT_EQ(progress.load(), 100);
    ExpectCalls({Call("ZELK_Upgrade", 201, "/tmp/fw.bin", 0, Ptr(reinterpret_cast<void*>(&ProgressCallback)).c_str(),
                      Ptr(&progress).c_str())});

    bench.Adapter(0).SetFail("ZELK_Upgrade");
    // An upgrade the adapter refuses is answered with 0, unlike the -1 of requests that could not
    // be started at all. Log() then drops the refused call, so that it does not show up in the
    // next expectation.
    EXPECT_EQ(upgrade("/tmp/fw.bin", cb), 0);
    Log();
    bench.Adapter(0).SetFail("");

    EXPECT_EQ(upgrade("", cb), 1);
    // The server is asked first, and the version text from that check, "1.2.3", is handed on to
    // the start call together with the callback.
    ExpectCalls({Call("ZELK_CheckUpgradeFromServer", 201, 5000),
                 Call("ZELK_StartUpgradeFromServer", 201, "1.2.3", Ptr(reinterpret_cast<void*>(&ProgressCallback)).c_str(),
                      Ptr(&progress).c_str())});

    setInfo("upgradeInfo", "");
    EXPECT_EQ(upgrade("", cb), -1);
    // Once the check brings no version, the start call must not follow and the answer is -1.
    ExpectCalls({Call("ZELK_CheckUpgradeFromServer", 201, 5000)});

    PtrToken::Release(cb);
    // The callback token is released while the user token is still valid, so the callback alone is
    // the reason for the refusal. Calling through it could run code or touch data that is already
    // gone.
    EXPECT_EQ(upgrade("/tmp/fw.bin", cb), -1);
    ExpectCalls({});
    PtrToken::Release(user);
}

TEST_F(ConfigureModule, MouseAndTimeNotifies)
{
    struct Case {
        int button;
        int event;
        int action;
    };
    // Button and event together choose the action: button 0 gives 1 or 2, button 1 gives 4 or 5,
    // and button 2 with event 0 gives 3. Event 7 is unknown and falls back to action 0, yet the
    // call is still made.
    for (const Case& c : std::vector<Case>{{0, 0, 1}, {0, 1, 2}, {1, 0, 4}, {1, 1, 5}, {2, 0, 3}, {0, 7, 0}}) {
        SCOPED_TRACE(c.button * 10 + c.event);
        bench.Notify(Msg(LogicCmd::CfgMouseClick, m_dev, {{16, 100}, {20, 50}, {24, c.button}, {28, c.event}}));
        // A notify has no answer to wait for, so the log is polled until the call appears. Each
        // poll empties the log, and only the first call of a batch is compared.
        ASSERT_TRUE(logintest::WaitFor([&] {
            const auto log = Log();
            return !log.empty() && SameCall(log[0], Call("ZELK_MouseClick", 201, c.action, 0, 100, 50, 0));
        }));
    }
    bench.Notify(Msg(LogicCmd::CfgSyncTime, m_dev));
    ASSERT_TRUE(logintest::WaitFor([&] {
        const auto log = Log();
        return !log.empty() && log[0] == Call("Zelk_SynDeviceTime", 201);
    }));
    // Notifies are never answered.
    EXPECT_TRUE(bench.ui.All(LogicCmd::CfgMouseClick, MSG_RESPONSE).empty());
}

TEST_F(ConfigureModule, LoggedOutDeviceIsLoggedInFirst)
{
    const int offline = bench.store.AddDevice("Off", 0, "10.0.0.20", 8000, "admin", "pw");
    // Drops whatever adding the device may have logged, so the searches below look only at calls
    // made by the requests.
    Log();
    for (int cmd : {LogicCmd::PtzCallPreset, LogicCmd::CfgCmd51}) {
        SCOPED_TRACE(cmd);
        // Has to be repeated for each command, because the previous round left the device logged
        // in and no login would take place.
        Store()->SetDeviceState(offline, DEVSTATE_LOGGED_OUT);
        Inner_Msg_t reply;
        EXPECT_EQ(bench.Call(Msg(cmd, offline, {{16, 1}, {20, 11}, {24, 4}}), &reply), 0);
        const std::vector<std::string> log = Log();
        // Gives the index of the first logged call that begins with the text, or -1. Searching by
        // prefix, instead of comparing the whole log, leaves room for other calls around the
        // login.
        auto at = [&](const char* name) {
            for (size_t i = 0; i < log.size(); ++i)
                if (log[i].rfind(name, 0) == 0)
                    return static_cast<int>(i);
            return -1;
        };
        const int login = at("Zelk_LoginDevice");
        const int call = at(cmd == LogicCmd::PtzCallPreset ? "Zelk_SendPtzCtrl(201,1,11" : "Zelk_GetDevConfig(201,51");
        // Must stop the test here: with a missing login the index is -1, and the comparison below
        // would pass for any call that was found.
        ASSERT_GE(login, 0);
        EXPECT_GT(call, login);
        EXPECT_EQ(Store()->GetDeviceState(offline), DEVSTATE_LOGGED_IN);
    }

    // A login that fails answers -1 to the parked request and calls nothing further.
    Store()->SetDeviceState(offline, DEVSTATE_LOGGED_OUT);
    bench.Adapter(0).SetFail("Zelk_LoginDevice");
    EXPECT_EQ(bench.Call(Msg(LogicCmd::PtzCallPreset, offline, {{16, 1}, {20, 11}})), -1);
    for (const std::string& l : Log())
        EXPECT_EQ(l.rfind("Zelk_SendPtzCtrl", 0), std::string::npos) << l;
    bench.Adapter(0).SetFail("");
}

// A refused adapter call answers -1, and a read that fails is never followed by a write of what
// was not read.
TEST_F(ConfigureModule, RefusedAdapterCallsAnswerMinusOne)
{
    std::vector<uint8_t> block(cmd49::BlockSize, 0);
    const uint32_t token = PtrToken::Register(block.data());
    struct Row {
        const char* fail;
        Inner_Msg_t msg;
        std::vector<std::string> calls;
    };
    const int d = m_dev;
    // Where a request reads before it writes, a failing read must leave the read as the only call,
    // while a failing write shows both. CfgSetDigitalChannel and CfgSetCmd5 appear once for each
    // of the two.
    const std::vector<Row> rows = {
        {"Zelk_SendPtzCtrl", Msg(LogicCmd::PtzGetPresets, d, {{16, 1}}),
         {Call("Zelk_SendPtzCtrl", 201, 1, 10, 0, 0, 0, 0, 0, 0, 1, "buf", 1, 0)}},
        {"Zelk_SendPtzCtrl", Msg(LogicCmd::PtzCallPreset, d, {{16, 1}, {20, 44}}),
         {Call("Zelk_SendPtzCtrl", 201, 1, 44, 0, 0, 0, 0, 0, 0, 0, "null", 0, 0)}},
        {"Zelk_GetDevConfig", Msg(LogicCmd::CfgGetChannelName, d), {Call("Zelk_GetDevConfig", 201, 1, -1, "null", "?", 1000, 0, 0)}},
        {"Zelk_GetDevConfig", Msg(LogicCmd::CfgGetCmd49, d, {{32, int32_t(token)}, {44, 2}}),
         {Call("Zelk_GetDevConfig", 201, 49, -1, "null", "?", 1000, 0, 0)}},
        {"Zelk_GetDevConfig", Msg(LogicCmd::CfgSetDigitalChannel, d, {{44, 2}, {48, m_bound}}),
         {Call("Zelk_GetDevConfig", 201, 49, -1, "null", "?", 1000, 0, 0)}},
        {"Zelk_SetDevConfig", Msg(LogicCmd::CfgSetDigitalChannel, d, {{44, 2}, {48, m_bound}}),
         {Call("Zelk_GetDevConfig", 201, 49, -1, "null", "?", 1000, 0, 0), Call("Zelk_SetDevConfig", 201, 49, 2, "?", 0, 0)}},
        {"Zelk_SetDevConfig", Msg(LogicCmd::CfgSetCmd49, d, {{32, int32_t(token)}, {44, 2}}),
         {Call("Zelk_SetDevConfig", 201, 49, 2, Ptr(block.data()).c_str(), 0, 0)}},
        {"Zelk_GetDevConfig", Msg(LogicCmd::CfgGetCmd5, d), {Call("Zelk_GetDevConfig", 201, 5, -1, "null", "?", 1000, 0, 0)}},
        {"Zelk_GetDevConfig", Msg(LogicCmd::CfgSetCmd5, d, {{16, 1}, {20, 2}}),
         {Call("Zelk_GetDevConfig", 201, 5, -1, "null", "?", 1000, 0, 0)}},
        {"Zelk_SetDevConfig", Msg(LogicCmd::CfgSetCmd5, d, {{16, 1}, {20, 2}}),
         {Call("Zelk_GetDevConfig", 201, 5, -1, "null", "?", 1000, 0, 0), Call("Zelk_SetDevConfig", 201, 5, -1, "?", 0, 0)}},
        {"Zelk_GetDevConfig", Msg(LogicCmd::CfgCmd51, d, {{16, 1}}), {Call("Zelk_GetDevConfig", 201, 51, 1, "null", "?", 1000, 0, 0)}},
        {"Zelk_IoControl", Msg(LogicCmd::CfgSetAlarmOutput, d, {{16, 1}, {20, 2}, {44, 1}}), {Call("Zelk_IoControl", 201, 1, 2, 1, 4)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fail) + " " + std::to_string(row.msg.command));
        bench.Adapter(0).SetFail(row.fail);
        EXPECT_EQ(bench.Call(row.msg), -1);
        ExpectCalls(row.calls);
        // The forced failure belongs to one row; left in place, it would still be active during
        // whatever uses the adapter next.
        bench.Adapter(0).SetFail("");
    }
    // Nothing of the failed writes reached the device's table.
    std::vector<uint8_t> dev(cmd49::BlockSize);
    bench.AdapterFn<int (*)(int, uint8_t*, int)>(0, "TestCfg_Block")(49, dev.data(), static_cast<int>(dev.size()));
    // Entry 2 still has its initial 3, although two binding requests and one direct write were
    // aimed at it.
    EXPECT_EQ(dev[cmd49::EntryOffset(2)], 3);
    PtrToken::Release(token);
}

// The configuration facade: request layouts, buffer tokens, and what each reply emits.

#include "BridgeTestKit.h"

#include <QSignalSpy>

#include "core/PtrToken.h"
#include "mainframe/ConfigureHandle.h"
#include "mainframe/GuiCenter.h"
#include "pages/devices/DeviceConfig.h"

using namespace bridgetest;

namespace {

// Adds a scratch store and the configuration facade to the window and fake logic. Requests go out
// through m_cfg and are read back from m_logic; replies return through the pump and show up as
// signals or stored values.
class ConfigureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        m_store = std::make_unique<ScratchStore>();
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
        m_logic = std::make_unique<FakeLogic>(m_wnd.get());
        // Drops an instance left by an earlier test, so that no state or connection from it
        // carries over. m_cfg is only borrowed and must not be used after ReleaseInstance().
        CConfigureHandle::ReleaseInstance();
        m_cfg = CConfigureHandle::GetInstance();
    }
    void TearDown() override
    {
        // The facade goes first, while the window and the store it works with still exist; the
        // rest follows in the reverse order of SetUp.
        CConfigureHandle::ReleaseInstance();
        m_logic.reset();
        m_wnd.reset();
        m_store.reset();
    }
    // Lets the replies run to their end. An empty mailbox only shows that the pump has taken the
    // messages; their signals may still be queued for this thread, hence five rounds of event
    // handling over about 75 ms.
    void Settle()
    {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(PumpUntil([] { return CAppContext::GetInstance()->MailboxCount() == 0; }));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(15);
        }
    }
    // At least one request of this command must have been sent before the call, as there is no
    // check for an empty list.
    Inner_Msg_t Last(int cmd) { return m_logic->Sent(cmd).at(m_logic->Sent(cmd).size() - 1); }

    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<FakeLogic> m_logic;
    CConfigureHandle* m_cfg = nullptr;
};

TEST_F(ConfigureTest, RequestLayouts)
{
    struct Case
    {
        std::function<void(CConfigureHandle*)> call;
        int command;
        // Pairs of word position and expected value. Words left out of a row are not checked, so a
        // row may name only the one it is about.
        std::vector<std::pair<int, int32_t>> words;
    };
    // The arguments within a call differ, so a swapped word shows up: SetDigitalChannel(3, 4, 5,
    // 6) must put 3 in word 48, 4 in 52, 5 in 40 and 6 in 44. The last two rows differ only in the
    // flag, which turns word 16 from 1 to 0.
    const std::vector<Case> cases = {
        {[](CConfigureHandle* c) { c->GetChannelName(21); }, 264, {{40, 21}}},
        {[](CConfigureHandle* c) { c->SetDigitalChannel(3, 4, 5, 6); }, 269, {{48, 3}, {52, 4}, {40, 5}, {44, 6}}},
        {[](CConfigureHandle* c) { c->GetDecodeScreenDiv(8); }, 270, {{40, 8}}},
        {[](CConfigureHandle* c) { c->SetDecodeScreenDiv(8, 2, 3); }, 271, {{40, 8}, {16, 2}, {20, 3}}},
        {[](CConfigureHandle* c) { c->SetAlarmOutput(9, 2, 1, true); }, 273, {{40, 9}, {20, 2}, {44, 1}, {16, 1}}},
        {[](CConfigureHandle* c) { c->SetAlarmOutput(9, 2, 1, false); }, 273, {{16, 0}}},
    };
    for (const Case& c : cases) {
        c.call(m_cfg);
        // The newest request is the one to look at, because 273 is sent by two rows.
        const Inner_Msg_t m = Last(c.command);
        EXPECT_EQ(MSG_REQUEST, m.kind);
        EXPECT_NE(0, m.sequence);
        for (const auto& w : c.words)
            EXPECT_EQ(w.second, m.Word(w.first)) << c.command << " word " << w.first;
    }
}

TEST_F(ConfigureTest, ConfigReadsReturnRisingNumbersAndCarryBufferTokens)
{
    char in[16] = {};
    char out[64] = {};
    const int a = m_cfg->GetDevConfig(5, 2, 1001, in, out, 7);
    const int b = m_cfg->GetDevConfig(5, 2, 1001, in, out, 7);
    EXPECT_LT(0, a);
    EXPECT_LT(a, b);
    // Two identical reads were sent; the first one belongs to the number in a.
    const Inner_Msg_t m = m_logic->Sent(262).at(0);
    EXPECT_EQ(a, m.sequence);
    EXPECT_EQ(5, m.Word(40));
    EXPECT_EQ(2, m.Word(20));
    EXPECT_EQ(1001, m.Word(44));
    EXPECT_EQ(7, m.Word(16));
    // The message words hold 32-bit tokens in place of pointers, and Lookup turns a token back
    // into the buffer address. Word 36 stands for the input buffer and word 32 for the output
    // buffer.
    EXPECT_EQ(static_cast<void*>(in), PtrToken::Lookup(m.UWord(36)));
    EXPECT_EQ(static_cast<void*>(out), PtrToken::Lookup(m.UWord(32)));
}

TEST_F(ConfigureTest, ReplyOf262ReachesTheHostWithThePointerAndEndsTheTokens)
{
    CGuiCenter* center = CGuiCenter::GetInstance();
    CDeviceConfig* page = center->GetDeviceConfig();
    ASSERT_NE(nullptr, page);
    char out[64] = {};
    // No input buffer is passed, so the output token in word 32 is the one followed to its end.
    const int seq = m_cfg->GetDevConfig(5, 0, 1001, nullptr, out, 0);
    const Inner_Msg_t req = m_logic->Sent(262).at(0);
    m_logic->Answer(req, 0);
    Settle();
    EXPECT_EQ(seq, page->SubRemoteCfg()->m_nLastSeq);
    EXPECT_EQ(static_cast<void*>(out), page->SubRemoteCfg()->m_pLastData);
    EXPECT_EQ(1001, page->SubRemoteCfg()->m_nLastCmd);
    // Once the reply is delivered the token no longer resolves. Code that needs the buffer
    // afterwards has to use the pointer handed over with the reply.
    EXPECT_EQ(nullptr, PtrToken::Lookup(req.UWord(32)));
}

TEST_F(ConfigureTest, SettingNamesStoresThemBeforeSending)
{
    const int dev = m_store->AddDevice("Rec", "10.1.1.1");
    KX_CHANNELNAME_CFG names;
    // The whole record is cleared first because it is compared byte by byte below; unset bytes
    // would make that comparison meaningless.
    std::memset(&names, 0, sizeof names);
    std::strcpy(reinterpret_cast<char*>(&names) + 4, "Door");
    m_cfg->SetChannelName(dev, names);
    KX_CHANNELNAME_CFG back;
    // No answer was given for the request, so finding the names here shows that storing them does
    // not wait for the reply.
    ASSERT_EQ(0, m_store->Store()->GetChannelNames(dev, back));
    EXPECT_EQ(0, std::memcmp(&names, &back, sizeof names));
    EXPECT_EQ(dev, Last(265).Word(40));
}

// One reply and the single facade signal it should cause. The device number is not part of the
// row: the test puts 31 into word 40 of each request, which is where the 31 in args comes from.
struct ReplyCase
{
    const char* name;
    int command;
    int result;
    int w20;
    const char* signal;   // SIGNAL() text, or null: nothing may be emitted
    QVariantList args;
};

class ConfigureReply : public ConfigureTest, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(ConfigureReply, EmitsWhatTheReplyMeans)
{
    const ReplyCase& c = GetParam();
    const char* all[] = {SIGNAL(sig_RefreshChannelName(int)), SIGNAL(sig_GetChannelNameResult(int, int)),
                         SIGNAL(sig_SetChannelResult(int, int)), SIGNAL(updateDigiChTourCfg(bool)),
                         SIGNAL(digiChTourSeted(bool)), SIGNAL(refreshDecodeScreenDiv(quint32))};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const char* s : all)
        spies.push_back(std::make_unique<QSignalSpy>(m_cfg, s));
    Inner_Msg_t req = Inner_Msg_t::Make(c.command, MSG_REQUEST);
    req.SetWord(40, 31);
    // The request goes straight through the window, without a facade call, yet the facade must
    // still react to its reply. Sending also numbers req, which Answer() needs for the match.
    m_wnd->SendLogicMsg(&req);
    m_logic->Answer(req, c.result, {{20, c.w20}});
    Settle();
    int emitted = 0;
    for (size_t i = 0; i < spies.size(); ++i) {
        // Compares the text and not the pointers, as two SIGNAL() strings with equal content need
        // not share an address. The spelling must match the list above exactly, spaces included.
        if (c.signal && QByteArray(all[i]) == QByteArray(c.signal)) {
            ASSERT_EQ(1, spies[i]->count()) << c.name;
            EXPECT_EQ(c.args, spies[i]->at(0)) << c.name;
        }
        // Adding up the counts of all the spies also catches a signal emitted besides the expected
        // one.
        emitted += spies[i]->count();
    }
    EXPECT_EQ(c.signal ? 1 : 0, emitted) << c.name;
}

// The result picks the signal: 264 with 0 refreshes device 31, while 264 with -1 reports (31, -1).
// The last three rows have no signal, so even a successful reply must stay silent.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConfigureReply,
    ::testing::Values(
        ReplyCase{"NamesRead", 264, 0, 0, SIGNAL(sig_RefreshChannelName(int)), {31}},
        ReplyCase{"NamesReadFailed", 264, -1, 0, SIGNAL(sig_GetChannelNameResult(int, int)), {31, -1}},
        ReplyCase{"NamesWritten", 265, 0, 0, SIGNAL(sig_RefreshChannelName(int)), {31}},
        ReplyCase{"NamesWriteFailed", 265, -1, 0, SIGNAL(sig_SetChannelResult(int, int)), {31, -1}},
        ReplyCase{"TourRead", 267, 1, 0, SIGNAL(updateDigiChTourCfg(bool)), {true}},
        ReplyCase{"TourWriteFailed", 268, -1, 0, SIGNAL(digiChTourSeted(bool)), {true}},
        ReplyCase{"DivisionFour", 270, 1, 5, SIGNAL(refreshDecodeScreenDiv(quint32)), {31u}},
        ReplyCase{"Ignored266", 266, 0, 0, nullptr, {}},
        ReplyCase{"Ignored271", 271, 0, 0, nullptr, {}},
        ReplyCase{"Ignored272", 272, 0, 0, nullptr, {}}),
    [](const ::testing::TestParamInfo<ReplyCase>& i) { return std::string(i.param.name); });

TEST_F(ConfigureTest, DivisionRecordedFromTheReply)
{
    // Word 20 of the reply is translated before it is stored: 5 is recorded as 4, and 0 as 1. Both
    // rounds use device 44, so the second also shows that the earlier value is replaced.
    for (auto c : {std::make_pair(5, 4), std::make_pair(0, 1)}) {
        Inner_Msg_t req = Inner_Msg_t::Make(270, MSG_REQUEST);
        req.SetWord(40, 44);
        m_wnd->SendLogicMsg(&req);
        m_logic->Answer(req, 1, {{20, c.first}});
        Settle();
        EXPECT_EQ(c.second, m_store->Store()->GetDecodeScreenDiv(44));
    }
}

TEST_F(ConfigureTest, AlarmOutputReplySetsTheChannelIcon)
{
    // The devices differ in the last AddDevice argument, 9 against 1. Both are asked for the same
    // output (2, 1), yet the third signal argument is 0 for the first and 1 for the second.
    const int camera = m_store->AddDevice("Cam", "10.1.1.2", 6036, 9);
    const int other = m_store->AddDevice("Box", "10.1.1.3", 6036, 1);
    QSignalSpy icons(m_wnd.get(), SIGNAL(sig_SetChannelImage(int, int, int, bool, bool)));
    m_cfg->SetAlarmOutput(camera, 2, 1, true);
    m_logic->Answer(Last(273), 0);
    m_cfg->SetAlarmOutput(other, 2, 1, false);
    m_logic->Answer(Last(273), 0);
    m_cfg->SetAlarmOutput(other, 2, 1, false);
    // A failed reply must leave the icon alone, so three requests give only two signals.
    m_logic->Answer(Last(273), -1);
    Settle();
    ASSERT_EQ(2, icons.count());
    EXPECT_EQ((QVariantList{camera, 2, 0, true, true}), icons.at(0));
    EXPECT_EQ((QVariantList{other, 2, 1, false, true}), icons.at(1));
}

}  // namespace

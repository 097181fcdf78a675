// The remote configuration host over the bridge's fake logic layer: the device summary, the
// layouts of the configuration reads and writes, waits that end on their own reply, preview,
// upgrade and the rule that chooses which devices may be configured.

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstring>

#include <set>

#include "LanFixture.h"
#include "core/PtrToken.h"
#include "core/WindowState.h"
#include "pages/devices/DeviceConfig.h"
#include "pages/devices/SubRemoteCfg.h"

using namespace devpage;

namespace {

class RemoteConfig : public lanfix::LanTest
{
protected:
    void SetUp() override
    {
        LanTest::SetUp();
        LoadStore({{4, "Norv", "10.0.0.4", 0, 0, 4, 0, 6036, "AA:04", 0}});
        CDeviceRecord* d = Store()->FindDeviceById(4);
        d->TotalChannel = 8;
        d->AlarmChannel = 4;
        d->AlarmOutChannel = 2;
        d->AudioChannel = 1;
        d->DigitChannel = 3;
        d->CloudOnline = 1;
        d->ConnectMode = 5;
        d->ExtraChannel = 10;
        d->LoginWord11 = 11;
        d->Release();
        m_host = std::make_unique<CSubRemoteCfg>();
        // Choosing the device makes the library read its pages; those reads fail here.
        std::set<int> answered;
        QTimer failReads;
        QObject::connect(&failReads, &QTimer::timeout, [&] {
            for (const Inner_Msg_t& m : m_logic->Sent(262))
                if (answered.insert(m.sequence).second)
                    m_host->OnGetConfigReply(m.sequence, m.Word(44), nullptr, -1);
        });
        failReads.start(5);
        m_host->SetDevice(4);
        failReads.stop();
        EXPECT_EQ(m_host->CurrentDevice(), 4);
        m_logic->Clear();
    }
    void TearDown() override
    {
        m_host.reset();
        if (CPlayWndInfo* s = CAppContext::GetInstance()->GetConfigWndState())
            s->Reset();
        LanTest::TearDown();
    }
    void* User() { return m_host.get(); }
    // Answers the newest request of cmd with result once the wait runs.
    void AnswerLater(int cmd, int result, int skip = 0)
    {
        QTimer::singleShot(0, [this, cmd, result, skip] {
            const auto sent = m_logic->Sent(cmd);
            ASSERT_GT(sent.size(), static_cast<size_t>(skip));
            const Inner_Msg_t& m = sent[sent.size() - 1 - skip];
            if (cmd == 262)
                m_host->OnGetConfigReply(m.sequence, m.Word(44), nullptr, result);
            else
                m_host->OnSetConfigReply(m.sequence, m.Word(44), nullptr, result);
        });
    }
    std::unique_ptr<CSubRemoteCfg> m_host;
};

TEST_F(RemoteConfig, SummaryComesFromTheStoredRecord)
{
    int32_t words[12];
    std::memset(words, 0x5A, sizeof words);
    ASSERT_EQ(0, CSubRemoteCfg::ConfigCallback(0, 0, 0, words, User(), 1));
    const int32_t expected[12] = {8, 4, 2, 1, 3, 0, 0, 4, 1, 5, 10, 11};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(words[i], expected[i]) << i;
    EXPECT_TRUE(m_logic->Sent().empty());

    // A deleted device: -1 and the buffer untouched.
    m_host->SetDevice(99);
    std::memset(words, 0x5A, sizeof words);
    EXPECT_EQ(-1, CSubRemoteCfg::ConfigCallback(0, 0, 0, words, User(), 48));
    EXPECT_EQ(words[0], 0x5A5A5A5A);
    // No user value: nothing at all.
    EXPECT_EQ(0, CSubRemoteCfg::ConfigCallback(0, 0, 0, words, nullptr, 48));
    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(42, 0, words, nullptr, 4));
}

TEST_F(RemoteConfig, ReadsAndWritesCarryTheirFieldsAndReturnTheirReply)
{
    char buffer[64] = {};
    AnswerLater(262, 0);
    EXPECT_EQ(0, CSubRemoteCfg::ConfigCallback(31, 2, 9, buffer, User(), 64));
    ASSERT_EQ(m_logic->Sent(262).size(), 1u);
    const Inner_Msg_t get = m_logic->Sent(262)[0];
    EXPECT_EQ(get.Word(40), 4);
    EXPECT_EQ(get.Word(44), 31);
    EXPECT_EQ(get.Word(20), 2);
    EXPECT_EQ(get.Word(16), 64);
    EXPECT_EQ(PtrToken::Lookup(get.UWord(32)), static_cast<void*>(buffer));

    AnswerLater(263, -1);
    EXPECT_EQ(-1, CSubRemoteCfg::UiCallback(42, 3, buffer, User(), 48));
    ASSERT_EQ(m_logic->Sent(263).size(), 1u);
    const Inner_Msg_t set = m_logic->Sent(263)[0];
    EXPECT_EQ(set.Word(40), 4);
    EXPECT_EQ(set.Word(44), 42);
    EXPECT_EQ(set.Word(20), 3);
    EXPECT_EQ(set.Word(16), 48);
    EXPECT_EQ(PtrToken::Lookup(set.UWord(32)), static_cast<void*>(buffer));
}

TEST_F(RemoteConfig, NestedWaitsEndWithTheirOwnRepliesInAnyOrder)
{
    char a[8] = {}, b[8] = {};
    int inner = 99;
    const int seqOf = 0;
    (void)seqOf;
    // While the first read waits, the library starts a second; the first reply comes last
    // for one case and first for the other.
    for (bool firstAnsweredFirst : {false, true}) {
        m_logic->Clear();
        QTimer::singleShot(0, [&] {
            if (firstAnsweredFirst) {
                // Answer the outer request before the inner one starts waiting.
                const Inner_Msg_t outer = m_logic->Sent(262).at(0);
                m_host->OnGetConfigReply(outer.sequence, 31, nullptr, 5);
            }
            QTimer::singleShot(0, [&] {
                const auto sent = m_logic->Sent(262);
                ASSERT_EQ(sent.size(), 2u);
                m_host->OnGetConfigReply(sent[1].sequence, 42, nullptr, 7);
                if (!firstAnsweredFirst)
                    m_host->OnGetConfigReply(sent[0].sequence, 31, nullptr, 5);
            });
            inner = CSubRemoteCfg::ConfigCallback(42, 0, 0, b, User(), 8);
        });
        EXPECT_EQ(5, CSubRemoteCfg::ConfigCallback(31, 0, 0, a, User(), 8)) << firstAnsweredFirst;
        EXPECT_EQ(7, inner) << firstAnsweredFirst;
    }
    // A reply of another request does not end a wait; an unsent request returns at once.
    EXPECT_EQ(-1, m_host->WaitReply(0));
    EXPECT_EQ(-1, m_host->WaitReply(-1));
    m_logic->Clear();
    QTimer::singleShot(0, [this] {
        const Inner_Msg_t m = m_logic->Sent(262).at(0);
        m_host->OnGetConfigReply(m.sequence + 1000, 31, nullptr, 3);
        QTimer::singleShot(20, [this, m] { m_host->OnGetConfigReply(m.sequence, 31, nullptr, 8); });
    });
    EXPECT_EQ(8, CSubRemoteCfg::ConfigCallback(31, 0, 0, a, User(), 8));
}

TEST_F(RemoteConfig, PreviewStartsOnceAndStopsOnce)
{
    QWidget surface;
    surface.setAttribute(Qt::WA_NativeWindow);
    // Not logged in: bound, nothing sent.
    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(151, 1, &surface, User(), 1));
    EXPECT_TRUE(m_logic->Sent(161).empty());
    SetHandle(4, 77);
    int token = 0;
    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(151, 1, &surface, User(), reinterpret_cast<intptr_t>(&token)));
    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(151, 1, &surface, User(), 1));
    const auto open = m_logic->Sent(161);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].Word(16), 1);
    EXPECT_EQ(open[0].Word(20), 2);
    EXPECT_EQ(open[0].Word(24), 4);
    EXPECT_EQ(open[0].Word(40), 4);
    EXPECT_EQ(PtrToken::Lookup(open[0].UWord(32)), static_cast<void*>(&surface));
    EXPECT_EQ(open[0].UWord(36), static_cast<uint32_t>(surface.winId()));
    EXPECT_EQ(PtrToken::Lookup(open[0].UWord(56)), static_cast<void*>(&token));

    // Analysis while playing goes to the preview.
    char rule[16] = {};
    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(172, 1, rule, User(), 0));
    ASSERT_EQ(m_logic->Sent(173).size(), 1u);
    EXPECT_EQ(PtrToken::Lookup(m_logic->Sent(173)[0].UWord(36)), static_cast<void*>(rule));

    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(151, 1, &surface, User(), 0));
    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(151, 1, &surface, User(), 0));
    const auto stop = m_logic->Sent(152);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].Word(28), 4);
    EXPECT_EQ(stop[0].UWord(36), open[0].UWord(36)) << "the preview's native id, as its open gave it";
    EXPECT_EQ(stop[0].Word(40), 4);
    // The tokens of the preview end with it; analysis after the stop sends nothing.
    EXPECT_EQ(PtrToken::Lookup(open[0].UWord(56)), nullptr);
    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(171, 1, rule, User(), 0));
    EXPECT_TRUE(m_logic->Sent(172).empty());
}

TEST_F(RemoteConfig, AnalysisPageHandsRuleRecordsToTheRunningPreview)
{
    auto button = [this](const char* name) {
        auto* b = m_host->findChild<QPushButton*>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    };
    auto* result = m_host->findChild<QLabel*>(QStringLiteral("cfgAnalysisResult"));
    ASSERT_NE(result, nullptr);
    // Without a preview nothing is sent and the page says why.
    button("cfgAnalysisArea")->click();
    EXPECT_TRUE(m_logic->Sent(172).empty());
    EXPECT_FALSE(result->text().isEmpty());

    SetHandle(4, 77);
    button("cfgPreviewStart")->click();
    ASSERT_EQ(m_logic->Sent(161).size(), 1u);
    auto word = [](const void* p, int offset) {
        int32_t v;
        std::memcpy(&v, static_cast<const char*>(p) + offset, sizeof v);
        return v;
    };
    // The area rule's kind word picks a body the player takes (0 or 1); the hum record carries
    // its flag word behind its 84 bytes; each goes out as notify event + 1.
    const struct
    {
        const char* button;
        int notify;
        int offset;
        int expected;
    } cases[] = {{"cfgAnalysisArea", 172, 12, 0}, {"cfgAnalysisLine", 173, 20, 1000}, {"cfgAnalysisHum", 174, 84, 1}};
    for (const auto& c : cases) {
        button(c.button)->click();
        const auto sent = m_logic->Sent(c.notify);
        ASSERT_EQ(sent.size(), 1u) << c.button;
        EXPECT_EQ(sent[0].Word(40), 4);
        const void* record = PtrToken::Lookup(sent[0].UWord(36));
        ASSERT_NE(record, nullptr) << c.button;
        EXPECT_EQ(word(record, c.offset), c.expected) << c.button;
    }
    // The records stay valid until the preview stops; then their tokens are gone.
    const uint32_t hum = m_logic->Sent(174)[0].UWord(36);
    button("cfgPreviewStop")->click();
    EXPECT_EQ(PtrToken::Lookup(hum), nullptr);
}

TEST_F(RemoteConfig, UpgradeSendsThePathAndShowsItsRefusals)
{
    const char path[] = "/tmp/fw.bin";
    EXPECT_EQ(0, CSubRemoteCfg::UiCallback(152, 0, nullptr, User(), reinterpret_cast<intptr_t>(path)));
    const auto sent = m_logic->Sent(277);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Word(40), 4);
    EXPECT_STREQ(sent[0].Text(64), path);
    EXPECT_EQ(PtrToken::Lookup(sent[0].UWord(60)), static_cast<void*>(m_host.get()));
    EXPECT_NE(PtrToken::Lookup(sent[0].UWord(32)), nullptr);
    const std::pair<int, std::vector<QString>> cases[] = {
        {-1, {"Config.Device does not support!"}}, {-2, {"Config.It is the latest version!"}}, {0, {}}, {1, {}}};
    for (const auto& c : cases) {
        told.clear();
        emit m_wnd->sig_UpgradeResult(c.first);
        EXPECT_EQ(told, c.second) << c.first;
    }
}

TEST_F(RemoteConfig, OnlyReachableLocalDevicesAreConfigured)
{
    const struct
    {
        int bIp, cloudOnline, connectMode;
        bool allowed;
    } cases[] = {{0, 0, 0, true}, {0, 0, 5, true}, {0, 0, 1, false}, {3, 0, 0, false},
                 {3, 1, 0, true}, {9, 1, 0, false}, {16, 0, 0, true}, {2, 0, 3, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CDeviceConfig::RemoteConfigAllowed(c.bIp, c.cloudOnline, c.connectMode), c.allowed)
            << c.bIp << "/" << c.cloudOnline << "/" << c.connectMode;
}

}  // namespace

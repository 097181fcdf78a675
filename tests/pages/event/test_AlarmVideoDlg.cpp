// The alarm video dialog over a real grid: what it sends for each policy of an alarm's
// linkage, how it keeps its windows' records, the header, sound, the stay check and the two
// check boxes.

#include "AlarmPageFixture.h"

#include <QCheckBox>
#include <QLabel>

#include "mainframe/MonitorHandle.h"
#include "pages/event/AlarmVideoDlg.h"
#include "store/XMLAlarmLink.h"

using namespace alarmtest;

namespace {

// Feeds alarms to the dialog through ShowAlarm and checks two results: the commands that reach the
// fake logic layer and the window records in the application context. No open result arrives by
// itself, so tests that need a running window write its open time by hand.
class AlarmVideoDlgTest : public AlarmFixture
{
protected:
    void SetUp() override
    {
        AlarmFixture::SetUp();
        m_dlg = std::make_unique<CAlarmVideoDlg>(nullptr);
        m_dlg->StopTimer();  // ticks are run by hand
        // Drops anything sent during construction, so Sent() and Commands() hold only what the
        // test itself causes.
        m_logic->Clear();
    }
    void TearDown() override
    {
        // The dialog sends close requests while it is destroyed, so it has to go before the base
        // class releases the logic layer and the bridge.
        m_dlg.reset();
        AlarmFixture::TearDown();
    }

    // Unless a test says otherwise, a policy stays 10 seconds and asks for stream 1.
    static XMLAlarmPolicy Policy(int devId, int channel, int window, uint32_t stay = 10, uint32_t stream = 1)
    {
        XMLAlarmPolicy p;
        p.DevID = static_cast<uint32_t>(devId);
        p.Channel = static_cast<int16_t>(channel);
        p.window = static_cast<int16_t>(window);
        p.stayTime = stay;
        p.Stream = stream;
        return p;
    }
    static XMLAlarmTypeLink Link(std::initializer_list<XMLAlarmPolicy> policies, int type = 1)
    {
        XMLAlarmTypeLink link(static_cast<uint16_t>(type));
        // Only Open is set here. Capture, sound and window count keep the values of the
        // constructor until a test changes them.
        link.Open = 1;
        for (const XMLAlarmPolicy& p : policies)
            link.Policies.push_back(p);
        return link;
    }
    // The records belong to the application context, not to the dialog, so they can still be read
    // after the dialog is gone.
    static CWindowState* Wnd(int i) { return CAppContext::GetInstance()->GetAlarmWndState(i); }
    void Tick(qint64 secondsLater)
    {
        // Moves the clock the dialog reads and runs one stay check. A negative value sets the
        // clock back.
        m_now = m_now.addSecs(secondsLater);
        m_dlg->slot_timerOut();
    }

    std::unique_ptr<CAlarmVideoDlg> m_dlg;
};

TEST_F(AlarmVideoDlgTest, ConstructionBindsEveryWindowAndShowsTheFormTexts)
{
    EXPECT_EQ(QSize(1024, 768), m_dlg->size());
    EXPECT_TRUE(m_dlg->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Qt::Window, m_dlg->windowType());
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(TranslateText("EventCfg.Stop Refresh"), m_dlg->cbkRefresh->text());
    EXPECT_EQ(TranslateText("EventCfg.Stop Popup"), m_dlg->ckbpopup->text());
    EXPECT_EQ(TranslateText("EventCfg.Occur Time:"), m_dlg->labAlarmtime->text());
    EXPECT_EQ("TextLabel", m_dlg->labAlarmStr->text());
    // The first, a middle and the last of the 75 windows, numbered 0 to 74. Index 75 has no
    // record.
    for (int i : {0, 40, 74}) {
        ASSERT_NE(nullptr, Wnd(i)->m_pWidget) << i;
        EXPECT_EQ(m_dlg->Grid()->GetHWND(i), Wnd(i)->m_pWidget) << i;
        EXPECT_NE(0u, Wnd(i)->m_nWidgetToken) << i;
        // The record keeps the native id in 32 bits, hence the cast before comparing.
        EXPECT_EQ(static_cast<uint32_t>(Wnd(i)->m_pWidget->winId()), Wnd(i)->m_hWnd) << i;
    }
    EXPECT_EQ(nullptr, CAppContext::GetInstance()->GetAlarmWndState(75));
}

TEST_F(AlarmVideoDlgTest, AnIdleWindowOpensWithTheCaptureKindOfTheAlarmType)
{
    struct Case { int type; int kind; bool capture; };
    // Types 1, 2 and 3 have kinds of their own (22, 31 and 30), and the other types here use 21.
    // The kind does not depend on the capture flag: type 2 gets 31 without capture, and type 9
    // gets 21 with it.
    const Case cases[] = {{0, 21, false}, {1, 22, true}, {2, 31, false}, {3, 30, true}, {7, 21, false}, {9, 21, true}};
    for (const Case& c : cases) {
        m_logic->Clear();
        XMLAlarmTypeLink link = Link({Policy(m_online, 1, 2, 15, 1)}, c.type);
        link.Capture = c.capture ? 1 : 0;
        ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 0, c.type, &link)) << c.type;
        const auto opens = m_logic->Sent(161);
        ASSERT_EQ(1u, opens.size()) << c.type;
        const Inner_Msg_t& m = opens[0];
        EXPECT_EQ(MSG_NOTIFY, m.kind);
        // In an open, word 16 is the channel, word 20 the stream, word 40 the device and word 48
        // the window index. Words 32 and 36 repeat the token and native id of the window's record.
        EXPECT_EQ(1, m.Word(16));
        EXPECT_EQ(1, m.Word(20));
        EXPECT_EQ(2, m.Word(24));
        EXPECT_EQ(c.kind, m.Word(28)) << c.type;
        EXPECT_EQ(Wnd(2)->m_nWidgetToken, m.UWord(32));
        EXPECT_EQ(Wnd(2)->m_hWnd, m.UWord(36));
        EXPECT_EQ(m_online, m.Word(40));
        EXPECT_EQ(c.capture ? 1 : 0, m.Word(44));
        EXPECT_EQ(2, m.Word(48));
        EXPECT_EQ(1, Wnd(2)->m_nPlayState);
        EXPECT_EQ(2, Wnd(2)->m_nWndType);
        EXPECT_TRUE(Wnd(2)->IsChannel(m_online, 1));
        // The hold is the policy's stay time, recorded already when the open is sent.
        EXPECT_EQ(15, Wnd(2)->m_nAlarmHold);
        EXPECT_EQ(0u, Wnd(2)->m_nAlarmOpenTime) << "set when the open result arrives";
        // Closed again for the next case: request 152 with the plain window index.
        m_logic->Clear();
        // The window has to be empty before the next case. With the same channel still playing,
        // the next alarm would count as a repeat and send no open.
        m_dlg->slot_OnWndBtnClicked(2, BTN_STOP);
        const auto closes = m_logic->Sent(152);
        ASSERT_EQ(1u, closes.size());
        EXPECT_EQ(MSG_REQUEST, closes[0].kind);
        EXPECT_EQ(1, closes[0].Word(16));
        EXPECT_EQ(2, closes[0].Word(20));
        EXPECT_EQ(2, closes[0].Word(28));
        EXPECT_EQ(Wnd(2)->m_nWidgetToken, closes[0].UWord(32));
        EXPECT_EQ(Wnd(2)->m_hWnd, closes[0].UWord(36)) << "the native id its open gave";
        EXPECT_EQ(m_online, closes[0].Word(40));
        EXPECT_EQ(0, Wnd(2)->m_nPlayState);
    }
}

TEST_F(AlarmVideoDlgTest, HeaderShowsSourceKindAndTime)
{
    struct Case { int type; QString kind; };
    // Types 1 and 18 have a kind text, which is shown in brackets. For 9, 10 and 19 the label has
    // to become empty and not keep the text of the case before.
    const Case cases[] = {{1, "[" + TranslateText("EventCfg.Motion") + "]"},
                          {18, "[" + TranslateText("EventCfg.License") + "]"},
                          {9, ""}, {10, ""}, {19, ""}};
    for (const Case& c : cases) {
        // Without policies nothing is opened, yet the alarm is accepted and the header filled.
        XMLAlarmTypeLink link = Link({}, c.type);
        ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 3, c.type, &link));
        // Channels count from 0 in the alarm and from 1 on the screen, so channel 3 reads as 4.
        EXPECT_EQ("Gate NVR/4", m_dlg->labAlarmStr->text());
        EXPECT_EQ(c.kind, m_dlg->labAlarmType->text()) << c.type;
        EXPECT_EQ("2026-05-04 10:20:30 ", m_dlg->labAlarmTime->text());
    }
    XMLAlarmTypeLink link = Link({});
    ASSERT_EQ(0, m_dlg->ShowAlarm(m_offline, 0, 1, &link));
    EXPECT_EQ("10.1.0.2/1", m_dlg->labAlarmStr->text()) << "the address stands for an empty name";
    // If the key came back untranslated, the comparisons above would still match, both sides
    // holding the same key. This line rules that out.
    EXPECT_FALSE(TranslateText("EventCfg.Motion").startsWith("EventCfg.")) << "the key is translated";
}

TEST_F(AlarmVideoDlgTest, TheLinksWindowCountIsShown)
{
    auto shown = [&](int i) {
        auto* cell = static_cast<QWidget*>(m_dlg->Grid()->GetHWND(i));
        // Asks whether the cell would be visible together with the dialog, so the answer does not
        // need the dialog on the screen.
        return cell->isVisibleTo(m_dlg.get());
    };
    // Goes up from 1 to 9 and then down to 4, so cells have to be hidden again as well as shown.
    // Cell count - 1 is the last one visible and cell count the first one hidden.
    for (int count : {1, 9, 4}) {
        XMLAlarmTypeLink link = Link({});
        link.WndCount = count;
        m_dlg->ShowAlarm(m_online, 0, 1, &link);
        EXPECT_TRUE(shown(count - 1)) << count;
        EXPECT_FALSE(shown(count)) << count;
    }
}

TEST_F(AlarmVideoDlgTest, TwoPoliciesOnOneWindowLeaveTheSecondPlaying)
{
    XMLAlarmTypeLink link = Link({Policy(m_online, 0, 5), Policy(m_online, 6, 5)});
    ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 0, 1, &link));
    // The first policy opens channel 0 in window 5. The second finds the window taken, closes
    // channel 0 and opens channel 6, although no open result has come for the first.
    EXPECT_EQ((std::vector<int>{161, 152, 161}), m_logic->Commands());
    EXPECT_EQ(0, m_logic->Sent(152)[0].Word(16));
    EXPECT_EQ(6, m_logic->Sent(161)[1].Word(16));
    EXPECT_TRUE(Wnd(5)->IsChannel(m_online, 6));
}

TEST_F(AlarmVideoDlgTest, ARepeatOnThePlayingChannelRestartsItsClockInsteadOfReopening)
{
    struct Case { int type; int snapKind; };
    // Types 1 and 3 use the same kinds as in an open, but for 9 and 12 the snapshot carries 0,
    // where an open of type 9 carries 21.
    for (const Case& c : {Case{1, 22}, Case{3, 30}, Case{9, 0}, Case{12, 0}}) {
        XMLAlarmTypeLink link = Link({Policy(m_online, 2, 0, 20)}, c.type);
        link.Capture = 1;
        ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 2, c.type, &link));
        // Stands for the open result, dated 12 seconds back so that a restarted clock can be told
        // from one left alone.
        Wnd(0)->m_nAlarmOpenTime = static_cast<uint32_t>(m_now.toSecsSinceEpoch()) - 12;  // open result came
        m_now = m_now.addSecs(3);
        m_logic->Clear();
        // Changed from 20 to 25 to show that a repeat also takes over the new stay time.
        link.Policies.front().stayTime = 25;
        ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 2, c.type, &link));
        // The snapshot request is the only command: the picture is neither closed nor opened
        // again.
        EXPECT_EQ(std::vector<int>{163}, m_logic->Commands()) << c.type;
        const Inner_Msg_t snap = m_logic->Sent(163).at(0);
        EXPECT_EQ(2, snap.Word(16));
        EXPECT_EQ(c.snapKind, snap.Word(20)) << c.type;
        EXPECT_EQ(2, snap.Word(24));
        EXPECT_EQ(m_online, snap.Word(40));
        EXPECT_EQ(static_cast<uint32_t>(m_now.toSecsSinceEpoch()), Wnd(0)->m_nAlarmOpenTime);
        EXPECT_EQ(25, Wnd(0)->m_nAlarmHold);
        // Without capture: the clock alone.
        link.Capture = 0;
        m_logic->Clear();
        m_dlg->ShowAlarm(m_online, 2, c.type, &link);
        EXPECT_TRUE(m_logic->Commands().empty());
        // Empties window 0, so that the next type starts with an open and not with a repeat.
        m_dlg->slot_OnWndBtnClicked(0, BTN_STOP);
    }
}

TEST_F(AlarmVideoDlgTest, ALoggedOutDeviceIsAskedToLogInAndItsOpenParked)
{
    XMLAlarmTypeLink link = Link({Policy(m_offline, 1, 3, 40, 1)});
    // The alarm comes from a logged-in device, while its policy shows a channel of the logged-out
    // one. The login concerns the device of the policy.
    ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 0, 0, &link));
    EXPECT_TRUE(m_logic->Sent(161).empty());
    const auto logins = m_logic->Sent(202);
    ASSERT_EQ(1u, logins.size());
    EXPECT_EQ(m_offline, logins[0].Word(40));
    // The login request carries the number under which the open is parked, and that number is the
    // key for fetching it.
    const int parked = logins[0].Word(832);
    Inner_Msg_t open;
    ASSERT_EQ(0, CMonitorHandle::GetInstance()->TakePendingOpen(parked, open));
    EXPECT_EQ(161, open.command);
    // The stay time of 40 travels inside the parked message, while the record of window 3 is still
    // empty.
    EXPECT_EQ(40, open.Word(52));
    EXPECT_EQ(1, open.Word(16));
    EXPECT_EQ(3, open.Word(48));
    EXPECT_EQ(Wnd(3)->m_nWidgetToken, open.UWord(32));
    EXPECT_EQ(0, Wnd(3)->m_nPlayState) << "the window stays empty";
}

TEST_F(AlarmVideoDlgTest, StreamPresetAndDecoderFollowThePolicy)
{
    XMLAlarmPolicy cloud = Policy(m_cloud, 0, 1, 10, 1);
    XMLAlarmPolicy preset = Policy(m_online, 4, 2, 10, 1);
    preset.Prepoint = 7;
    XMLAlarmPolicy bound = Policy(m_online, 5, 3, 10, 2);
    bound.Decoder = 55;
    bound.DecoderChanner = 3;
    // Window 80 lies beyond the last window, 74. This policy therefore opens no video, and its
    // preset is not called either, but its decoder is still bound.
    XMLAlarmPolicy far = Policy(m_online, 6, 80);
    far.Decoder = 56;
    far.DecoderChanner = 1;
    far.Prepoint = 2;
    XMLAlarmTypeLink link = Link({cloud, preset, bound, far});
    ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 0, 1, &link));
    // In policy order: the cloud device gives 161, the preset one 161 and 261, the bound one 161
    // and 269, and the one on window 80 only 269.
    EXPECT_EQ((std::vector<int>{161, 161, 261, 161, 269, 269}), m_logic->Commands());
    const auto opens = m_logic->Sent(161);
    EXPECT_EQ(2, opens[0].Word(20)) << "a cloud device opens its sub stream";
    EXPECT_EQ(2, Wnd(1)->m_nStream);
    EXPECT_EQ(1, opens[1].Word(20));
    EXPECT_EQ(2, opens[2].Word(20));
    // Word 16 is the channel to move and word 24 the preset taken from the policy.
    const Inner_Msg_t ptz = m_logic->Sent(261).at(0);
    EXPECT_EQ(4, ptz.Word(16));
    EXPECT_EQ(11, ptz.Word(20));
    EXPECT_EQ(7, ptz.Word(24));
    EXPECT_EQ(m_online, ptz.Word(40));
    // Words 40 and 44 name the decoder and its channel, words 48 and 52 the device and channel to
    // be shown there.
    const auto binds = m_logic->Sent(269);
    EXPECT_EQ(m_online, binds[0].Word(48));
    EXPECT_EQ(5, binds[0].Word(52));
    EXPECT_EQ(55, binds[0].Word(40));
    EXPECT_EQ(3, binds[0].Word(44));
    EXPECT_EQ(56, binds[1].Word(40)) << "window 80 has no video but is bound";
}

TEST_F(AlarmVideoDlgTest, IgnoredAlarmsChangeNothing)
{
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    XMLAlarmTypeLink link = Link({Policy(m_online, 0, 0)});
    EXPECT_EQ(-1, m_dlg->ShowAlarm(m_online, 0, 1, nullptr));
    EXPECT_EQ(-1, m_dlg->ShowAlarm(99999, 0, 1, &link)) << "unknown device";
    // With Stop Refresh ticked the alarm is refused, whatever the popup setting is.
    for (bool pop : {true, false}) {
        s.m_bPopDialog = pop;
        m_dlg->cbkRefresh->setChecked(true);
        // Ticking in code emits no clicked signal, so the setting does not follow the box here.
        // Only the real clicks at the end of the test change it.
        m_dlg->ckbpopup->setChecked(true);
        EXPECT_EQ(-1, m_dlg->ShowAlarm(m_online, 0, 1, &link));
        EXPECT_FALSE(m_dlg->ckbpopup->isChecked()) << "an alarm unticks Stop Popup";
        EXPECT_EQ(pop, s.m_bPopDialog) << "the setting keeps its value";
        // The header still holds the form's text, so the alarm was turned away before anything of
        // it was shown.
        EXPECT_EQ("TextLabel", m_dlg->labAlarmStr->text());
    }
    EXPECT_TRUE(m_logic->Sent().empty());
    EXPECT_EQ(0, Wnd(0)->m_nPlayState);
    // A click on Stop Popup switches the setting in memory.
    m_dlg->cbkRefresh->setChecked(false);
    // The loop left the box unticked and the setting false. This click ticks the box, which means
    // no popup, and the second one unticks it and turns the setting on.
    m_dlg->ckbpopup->click();
    EXPECT_FALSE(s.m_bPopDialog);
    m_dlg->ckbpopup->click();
    EXPECT_TRUE(s.m_bPopDialog);
}

TEST_F(AlarmVideoDlgTest, TheSoundPlaysOnlyWithTheLinksSoundAndTheSwitchOn)
{
    const QString file = m_dir.filePath("motion.wav");
    QFile f(file);
    // The file has to exist, but its content does not matter, since the fake player only notes the
    // path.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF....WAVE");
    f.close();
    // Sounds are stored by alarm type, here type 1. The path is stored with backslashes, and the
    // player has to receive it with forward slashes.
    CAppContext::GetInstance()->m_Settings.m_strAlarmSound[1] = QString(file).replace('/', '\\');
    struct Case { bool sound; bool on; int type; bool plays; };
    const Case cases[] = {{true, true, 1, true}, {false, true, 1, false}, {true, false, 1, false},
                          {true, true, 2, false} /* no file for the type */};
    for (const Case& c : cases) {
        m_played.clear();
        CAppContext::GetInstance()->m_UiState.m_bAlarmSoundOn = c.on;
        XMLAlarmTypeLink link = Link({}, c.type);
        link.Sound = c.sound ? 1 : 0;
        ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 0, c.type, &link));
        EXPECT_EQ(c.plays ? QStringList{file} : QStringList{}, m_played) << c.sound << c.on << c.type;
    }
    m_played.clear();
    // The sound switch is still on from the last case, so it is the type, -1 or 19, that keeps the
    // slot silent.
    m_dlg->slot_playSound(-1);
    m_dlg->slot_playSound(19);
    EXPECT_TRUE(m_played.isEmpty());
}

TEST_F(AlarmVideoDlgTest, TheStayCheckClosesWindowsWhoseTimeRanOut)
{
    // Windows 0, 1 and 2 with stay times of 0, 5 and 5 seconds.
    XMLAlarmTypeLink link = Link({Policy(m_online, 0, 0, 0), Policy(m_online, 1, 1, 5), Policy(m_online, 2, 2, 5)});
    ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 0, 1, &link));
    const uint32_t t0 = static_cast<uint32_t>(m_now.toSecsSinceEpoch());
    Wnd(0)->m_nAlarmOpenTime = t0;
    Wnd(1)->m_nAlarmOpenTime = t0;
    // Window 2's open result never arrived: it stays.
    m_logic->Clear();
    // A window closes when more seconds have passed than its stay time, not when they are equal.
    // At 0 seconds even a stay of 0 is not exceeded, and at 1 second it is.
    Tick(0);
    EXPECT_TRUE(m_logic->Commands().empty()) << "nothing is over yet";
    Tick(1);
    EXPECT_EQ(0, Wnd(0)->m_nPlayState) << "stay 0 closes at the first tick after the open";
    EXPECT_EQ(1, Wnd(1)->m_nPlayState);
    // Now 5 seconds after the open, equal to the stay time of window 1. The next tick makes it 6
    // and closes the window.
    Tick(4);
    EXPECT_EQ(1, Wnd(1)->m_nPlayState) << "5 s have not run past";
    Tick(1);
    EXPECT_EQ(0, Wnd(1)->m_nPlayState);
    Tick(3600);
    EXPECT_EQ(1, Wnd(2)->m_nPlayState) << "open time 0 never closes";
    // One close each for windows 0 and 1. Window 2 has sent none, even after the hour.
    EXPECT_EQ(2u, m_logic->Sent(152).size());

    // A clock set back closes a running window at once (the difference wraps).
    Wnd(2)->m_nAlarmOpenTime = static_cast<uint32_t>(m_now.toSecsSinceEpoch());
    // The elapsed time is an unsigned 32-bit difference: -60 becomes 4294967236, far more than the
    // stay of 5.
    Tick(-60);
    EXPECT_EQ(0, Wnd(2)->m_nPlayState);
}

TEST_F(AlarmVideoDlgTest, DestructionClosesRunningWindowsAndUnbindsTheGrid)
{
    XMLAlarmTypeLink link = Link({Policy(m_online, 0, 0), Policy(m_online, 1, 1)});
    ASSERT_EQ(0, m_dlg->ShowAlarm(m_online, 0, 1, &link));
    // Only window 0 gets an open time. Window 1 stays in the state where its open was sent but not
    // yet answered.
    Wnd(0)->m_nAlarmOpenTime = static_cast<uint32_t>(m_now.toSecsSinceEpoch());
    m_logic->Clear();
    // Destroyed here and not in TearDown, because the logic layer has to be alive to record the
    // closes.
    m_dlg.reset();
    const auto closes = m_logic->Sent(152);
    ASSERT_EQ(1u, closes.size()) << "only the window whose open result arrived";
    EXPECT_EQ(0, closes[0].Word(20));
    // The record outlives the grid, so its widget pointer and token have to be cleared or they
    // would refer to a destroyed widget.
    EXPECT_EQ(nullptr, Wnd(0)->m_pWidget);
    EXPECT_EQ(0u, Wnd(0)->m_nWidgetToken);
}

}  // namespace

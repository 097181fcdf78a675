// The video facade: what each operation sends, the parked opens, PTZ codes, recording, and
// what replies and notifications do to the window records and the main window's signals.

#include "BridgeTestKit.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QWidget>

#include "core/PtrToken.h"
#include "mainframe/MonitorHandle.h"
#include "pages/event/AlarmVideoDlg.h"
#include "store/RecordFileIndex.h"
#include "store/XMLAlarmLink.h"

using namespace bridgetest;

namespace {

// Base of the whole suite. A test drives the facade through m_mon, reads what it sent from
// m_logic, and hands answers or notifications back through m_logic, which was given the main
// window. The tests then check the window records through Live() and the main window's signals
// through spies. Nothing replies by itself: an operation stays unanswered until the test answers
// it.
class MonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        m_store = std::make_unique<ScratchStore>();
        m_wnd = std::make_unique<FatherTabWidget>(nullptr, FatherTabWidget::Build::BridgeOnly);
        m_logic = std::make_unique<FakeLogic>(m_wnd.get());
        // The facade is a singleton, so an instance left by an earlier test is dropped first. The
        // tests that expect context ids 1 and 2, or a certain number of parked opens, count from a
        // new instance.
        CMonitorHandle::ReleaseInstance();
        m_mon = CMonitorHandle::GetInstance();
        m_dev = m_store->AddDevice("Gate", "10.0.0.5");
        m_cam = m_store->AddDevice("", "10.0.0.9", 6036, 9, 1);  // a camera without a name
        // The second argument is the session value. Tests that log out or lose m_dev expect to see
        // or pass this same 11 in word 60 of the messages.
        m_store->SetLoggedIn(m_dev, 11);
        m_store->SetLoggedIn(m_cam, 12);
        // Binds cells 0 to 3 on each of the four pages. A page has more records than that, so
        // windows such as 4, 5, 6 or 3009 are used below without a cell bound here; the tests that
        // compare widgets or native ids stay within 0 to 3.
        for (int p = 0; p < 4; ++p) {
            for (int i = 0; i < 4; ++i) {
                m_cells.push_back(std::make_unique<QWidget>());
                QWidget* cell = m_cells.back().get();
                // winId() makes Qt create the native window at once, which gives the record a real
                // id. It is cut to 32 bits because the messages carry it in one 32-bit word.
                CAppContext::GetInstance()->BindLiveWnd(cell, static_cast<uint32_t>(cell->winId()), i, p);
            }
        }
    }
    void TearDown() override
    {
        // The facade goes first, while the window and store still exist. The disk check is static
        // and may hold a lambda that refers to a finished test's locals, so it must be cleared
        // before the next test. The fake logic holds the window's pointer and therefore goes
        // before the window. The cells stay until the fixture itself is destroyed.
        CMonitorHandle::ReleaseInstance();
        CMonitorHandle::SetDiskCheck(nullptr);
        m_logic.reset();
        m_wnd.reset();
        m_store.reset();
    }
    // A window id is page times 1000 plus the cell's index on that page: 2001 is page 2, cell 1,
    // and 5 is page 0, cell 5.
    CPlayWndInfo* Live(int wndId) { return CAppContext::GetInstance()->GetLiveWndState(wndId / 1000, wndId % 1000); }
    // Runs the pump and the queued handlers until the mailbox is empty and settled.
    void Settle()
    {
        // An empty mailbox only shows that the messages were taken out. Their handlers may have
        // queued further events, so the event loop runs several more rounds with short waits. A
        // failed assertion here leaves only Settle; the calling test goes on.
        ASSERT_TRUE(PumpUntil([] { return CAppContext::GetInstance()->MailboxCount() == 0; }));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(15);
        }
        QCoreApplication::processEvents();
    }
    // The order differs from OpenVideo: the stream comes last here, so that most tests can leave
    // both kind and stream at 1. The final 1 passed on ends up in word 52 of the open; a test that
    // needs 0 there calls OpenVideo itself.
    void Open(int dev, int ch, int wndId, int kind = 1, int stream = 1)
    {
        m_mon->OpenVideo(dev, ch, stream, wndId, kind, 1, 0, 0, 0, 1);
    }
    // The logic layer's open result for a window.
    void OpenResult(int dev, int ch, int wndId, int result, int kind = 1)
    {
        // Result 0 means that the stream opened; the failure tests pass negative codes. The kind
        // must be that of the window meant, since e-map and live windows share numbers.
        m_logic->Notify(OpenResultNotify(dev, ch, wndId, result, kind));
        Settle();
    }

    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<FakeLogic> m_logic;
    std::vector<std::unique_ptr<QWidget>> m_cells;
    CMonitorHandle* m_mon = nullptr;
    int m_dev = 0;
    int m_cam = 0;
};

// ---- Layouts -------------------------------------------------------------------------------

TEST_F(MonitorTest, OpenCarriesTheCellTokenAndNativeId)
{
    // Channel 2, window 1003, kind 1, stream 2. The channel goes to word 16, the stream to word
    // 20, the kind to word 24 and the window id to word 48.
    Open(m_dev, 2, 1003, 1, 2);
    const auto open = m_logic->Sent(161);
    ASSERT_EQ(1u, open.size());
    const Inner_Msg_t& m = open[0];
    EXPECT_EQ(MSG_NOTIFY, m.kind);
    EXPECT_EQ(2, m.Word(16));
    EXPECT_EQ(2, m.Word(20));
    EXPECT_EQ(1, m.Word(24));
    EXPECT_EQ(m_dev, m.Word(40));
    EXPECT_EQ(1003, m.Word(48));
    EXPECT_EQ(1, m.Word(52));
    QWidget* cell = Live(1003)->m_pWidget;
    // The message holds a 32-bit token in place of the widget's pointer. Looking it up must give
    // back the very widget that was bound to the cell.
    EXPECT_EQ(cell, PtrToken::Lookup(m.UWord(32)));
    EXPECT_EQ(static_cast<uint32_t>(cell->winId()), m.UWord(36));
    CPlayWndInfo* rec = Live(1003);
    // No result has come yet: the record is already marked as playing when the open is sent, and
    // later asks for the same channel or window see it that way.
    EXPECT_EQ(1, rec->m_nPlayState);
    EXPECT_EQ(1, rec->m_nOpened);
    EXPECT_EQ(m_dev, rec->m_nDevID);
    EXPECT_EQ(2, rec->m_nStream);
    EXPECT_TRUE(rec->m_bChannelInRange);
}

// One row of the layout table: an operation, the command number it must send, and the words to
// check in that message. The call gets the device id and the record of window 2001, and uses
// whichever it needs.
struct LayoutCase
{
    const char* name;
    std::function<void(CMonitorHandle*, int dev, CPlayWndInfo* rec)> call;
    // Used to pick the message out of those sent, so a row says nothing about other commands that
    // the same call may send.
    int command;
    int kind;
    std::vector<std::pair<int, int32_t>> words;  // offset, value; or one of the window's own values below
};

// Values a layout names by what they are: the device, the window's widget token, its native id.
constexpr int32_t kTheDevice = -1;
// These marks are replaced by the real values when a row is checked, because the ids are known
// only at run time. Many rows write the device as a plain -1. A row therefore cannot ask for a
// literal -1, -2 or -3.
constexpr int32_t kTheWidget = -2;
constexpr int32_t kTheNativeId = -3;

class MonitorLayout : public MonitorTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(MonitorLayout, SendsTheGoldenLayout)
{
    const LayoutCase& c = GetParam();
    // Each row starts from window 2001 showing channel 1 with stream 1, which is why so many rows
    // expect 1 in word 16. The open is then cleared away so that it is not counted.
    Open(m_dev, 1, 2001);
    m_logic->Clear();
    CPlayWndInfo* rec = Live(2001);
    rec->m_bAudio = true;
    c.call(m_mon, m_dev, rec);
    const auto sent = m_logic->Sent(c.command);
    ASSERT_EQ(1u, sent.size()) << c.name;
    EXPECT_EQ(c.kind, sent[0].kind);
    // Read from the record after the call, so the Close row also shows that closing leaves the
    // token and the native id in place. The check for zero keeps an empty id from matching an
    // empty word.
    const uint32_t widget = rec->m_nWidgetToken;
    const uint32_t native = rec->m_hWnd;
    ASSERT_NE(0u, native);
    for (const auto& w : c.words) {
        // Tokens and native ids are compared unsigned, as they may use all 32 bits; the other
        // words are signed numbers.
        if (w.second == kTheWidget || w.second == kTheNativeId) {
            EXPECT_EQ(w.second == kTheWidget ? widget : native, sent[0].UWord(w.first)) << c.name << " word " << w.first;
            continue;
        }
        const int32_t want = w.second == kTheDevice ? m_dev : w.second;
        EXPECT_EQ(want, sent[0].Word(w.first)) << c.name << " word " << w.first;
    }
}

// Each row's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores. As an example, SeekInstantReplay(d, 1, 42) must send exactly one command
// 181 with the device in word 40, channel 1 in word 16 and 42 in word 20.
INSTANTIATE_TEST_SUITE_P(
    Operations, MonitorLayout,
    ::testing::Values(
        LayoutCase{"Close", [](CMonitorHandle* m, int, CPlayWndInfo*) { m->CloseWndVideo(2001, 1); }, 152, 0,
                   {{16, 1}, {20, 2001}, {24, 0}, {28, 1}, {32, kTheWidget}, {36, kTheNativeId}, {40, kTheDevice}}},
        LayoutCase{"SoundOn", [](CMonitorHandle* m, int, CPlayWndInfo* r) { m->OpenSound(*r); }, 164, 2,
                   {{40, -1}, {16, 1}, {20, 1}}},
        LayoutCase{"SoundOff", [](CMonitorHandle* m, int, CPlayWndInfo* r) { m->CloseSound(*r); }, 165, 2,
                   {{40, -1}, {16, 1}, {20, 1}}},
        LayoutCase{"GetColor", [](CMonitorHandle* m, int, CPlayWndInfo* r) { m->GetColor(r); }, 167, 2,
                   {{40, -1}, {16, 1}}},
        LayoutCase{"SetVolume", [](CMonitorHandle* m, int, CPlayWndInfo* r) { m->SetVolume(*r, 66); }, 168, 2,
                   {{40, -1}, {16, 1}, {20, 66}}},
        LayoutCase{"GetVolume", [](CMonitorHandle* m, int, CPlayWndInfo* r) { m->GetVolume(*r); }, 169, 2,
                   {{40, -1}, {16, 1}}},
        LayoutCase{"ReplayStart", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->StartInstantReplay(d, 1, 2001); },
                   178, 2, {{40, -1}, {16, 1}, {20, 1}, {48, 2001}}},
        LayoutCase{"ReplayClose", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->CloseInstantReplay(d, 1); }, 179,
                   2, {{40, -1}, {16, 1}}},
        LayoutCase{"ReplayPause", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->PauseInstantReplay(d, 1, true); },
                   180, 2, {{40, -1}, {16, 1}, {20, 1}}},
        LayoutCase{"ReplaySeek", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->SeekInstantReplay(d, 1, 42); }, 181,
                   2, {{40, -1}, {16, 1}, {20, 42}}},
        LayoutCase{"TalkStart", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->StartTalk(d, 2, 1); }, 352, 0,
                   {{40, -1}, {16, 2}, {20, 1}}},
        LayoutCase{"TalkStop", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->StopTalk(d); }, 353, 0, {{40, -1}}},
        LayoutCase{"AutoLoginAdd", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->AddAutoLoginDevice(d); }, 203, 2,
                   {{40, -1}}},
        LayoutCase{"AutoLoginRemove", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->RemoveAutoLoginDevice(d); },
                   204, 2, {{40, -1}}},
        LayoutCase{"Relogin", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->ReloginDevice(d); }, 205, 2,
                   {{40, -1}}},
        LayoutCase{"CloudRefresh", [](CMonitorHandle* m, int, CPlayWndInfo*) { m->RefreshCloudDevState(true); }, 216,
                   2, {{16, 1}}},
        LayoutCase{"Offline", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->NotifyDeviceOffline(d); }, 101, 2,
                   {{40, -1}}},
        LayoutCase{"Capture",
                   [](CMonitorHandle* m, int, CPlayWndInfo*) { m->CaptureWnd(2001, "/tmp/shot.jpg", 1); }, 163, 2,
                   {{40, -1}, {16, 1}, {20, 24}, {24, 1}, {44, 1}}},
        LayoutCase{"StopChannelRecord", [](CMonitorHandle* m, int d, CPlayWndInfo*) { m->StopChannelRecord(d, 3); },
                   158, 0, {{40, -1}, {16, 3}, {832, 0}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

TEST_F(MonitorTest, ColourGoesInTheWordsTheLogicReads)
{
    EXPECT_FALSE(m_mon->SetColor(1, 2, 3, 4));  // no opened active window
    Open(m_dev, 0, 1002);
    // SetColor takes no window. It works on the current page's active cell, here page 1 and cell
    // 2, which is window 1002. Both values have to be set for it to find the window opened above.
    CAppContext::GetInstance()->m_UiState.m_nCurLivePage = 1;
    CAppContext::GetInstance()->m_UiState.m_nActiveWnd[1] = 2;
    ASSERT_TRUE(m_mon->SetColor(10, 20, 30, 40));
    const auto sent = m_logic->Sent(166);
    ASSERT_EQ(1u, sent.size());
    // The four values do not lie side by side in the message: the third goes to word 832 and the
    // fourth to word 8. Four different numbers make any swap show up.
    EXPECT_EQ(10, sent[0].Word(20));
    EXPECT_EQ(20, sent[0].Word(24));
    EXPECT_EQ(30, sent[0].Word(832));
    EXPECT_EQ(40, sent[0].Word(8));
}

TEST_F(MonitorTest, CaptureRefusesAPathLongerThanItsField)
{
    Open(m_dev, 0, 0);
    // 5 + 300 + 4 makes 309 characters. Such a path must be refused outright and nothing sent: a
    // shortened path would put the picture under another name.
    const std::string longPath = "/tmp/" + std::string(300, 'a') + ".jpg";
    EXPECT_FALSE(m_mon->CaptureWnd(0, longPath.c_str(), 1));
    EXPECT_TRUE(m_logic->Sent(163).empty());
    EXPECT_TRUE(m_mon->CaptureWnd(0, "/tmp/ok.jpg", 1));
    EXPECT_STREQ("/tmp/ok.jpg", m_logic->Sent(163).at(0).Text(64));
}

// ---- Opening -------------------------------------------------------------------------------

TEST_F(MonitorTest, ReopeningAWindowClosesTheOldChannelFirst)
{
    Open(m_dev, 0, 5);
    OpenResult(m_dev, 0, 5, 0);
    m_logic->Clear();
    Open(m_dev, 1, 5);
    // The order matters as much as the content: the close for channel 0 must go out before the
    // open for channel 1, as both concern the same window.
    EXPECT_EQ((std::vector<int>{152, 161}), m_logic->Commands());
    EXPECT_EQ(0, m_logic->Sent(152).at(0).Word(16));
    EXPECT_EQ(1, m_logic->Sent(161).at(0).Word(16));
}

// Every close of a live window names it by its widget token and by the native id its open gave:
// the stream knows its windows by that id.
TEST_F(MonitorTest, EveryCloseCarriesTheWindowsWidgetAndNativeId)
{
    struct Case {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"window", [&] { m_mon->CloseWndVideo(1002, 1); }},
        {"channel", [&] { m_mon->CloseChannelVideo(m_dev, 2); }},
        {"all", [&] { m_mon->CloseAllVideo(); }},
        {"reused window", [&] {
             // The window moved on to another channel before the last open result came.
             Open(m_dev, 3, 1002);
             // Moving the window to channel 3 has already sent a close for channel 2. It is
             // cleared away so that the single close counted below is the one caused by the late
             // result.
             m_logic->Clear();
             OpenResult(m_dev, 2, 1002, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(m_dev, 2, 1002);
        OpenResult(m_dev, 2, 1002, 0);
        // Taken before the close, so that the comparison does not depend on what closing leaves in
        // the record.
        const uint32_t token = Live(1002)->m_nWidgetToken;
        const uint32_t native = Live(1002)->m_hWnd;
        ASSERT_NE(0u, token);
        ASSERT_NE(0u, native);
        m_logic->Clear();
        c.close();
        const auto closes = m_logic->Sent(152);
        ASSERT_EQ(1u, closes.size());
        EXPECT_EQ(2, closes[0].Word(16));
        EXPECT_EQ(token, closes[0].UWord(32));
        EXPECT_EQ(native, closes[0].UWord(36));
        EXPECT_EQ(m_dev, closes[0].Word(40));
        // The reused window still shows channel 3 at this point. Closing it here lets the cases
        // run in any order, each starting from a closed window.
        m_mon->CloseWndVideo(1002, 1);
    }
}

TEST_F(MonitorTest, ADeviceNotLoggedInIsParkedUnderRisingContextIds)
{
    const int off = m_store->AddDevice("Far", "10.0.0.77");
    Open(off, 0, 1);
    Open(off, 1, 2);
    const auto logins = m_logic->Sent(202);
    ASSERT_EQ(2u, logins.size());
    // Each parked open sends its own login request, even for the same device. The context id, 1
    // and then 2, tells the requests apart, so that a reply can be matched to its open.
    EXPECT_EQ(1, logins[0].context);
    EXPECT_EQ(2, logins[1].context);
    EXPECT_EQ(off, logins[0].Word(40));
    EXPECT_TRUE(m_logic->Sent(161).empty());
    // Unlike an open that was sent, a parked one does not mark the window as playing.
    EXPECT_EQ(0, Live(1)->m_nPlayState);
    EXPECT_EQ(2, m_mon->PendingOpenCount());
}

TEST_F(MonitorTest, TheLoginReplyReopensAParkedTourOpen)
{
    const int off = m_store->AddDevice("Far", "10.0.0.77");
    // Called directly because the helper passes 1 as the last argument. Kind 3 and the final 0
    // must both survive the parking and turn up in words 24 and 52 of the open sent later.
    m_mon->OpenVideo(off, 1, 2, 1004, 3, 1, 0, 0, 0, 0);
    const Inner_Msg_t login = m_logic->Sent(202).at(0);
    EXPECT_EQ(1, login.Word(16));  // tour flag
    // The store has to show the login before the reply is handled, because an open for a device
    // that is not logged in is parked and not sent.
    m_store->SetLoggedIn(off, 99);
    m_logic->Answer(login, 0);
    Settle();
    const auto open = m_logic->Sent(161);
    ASSERT_EQ(1u, open.size());
    EXPECT_EQ(3, open[0].Word(24));
    EXPECT_EQ(0, open[0].Word(52));
    EXPECT_EQ(1004, open[0].Word(48));
    EXPECT_EQ(0, m_mon->PendingOpenCount());
}

TEST_F(MonitorTest, AFailedLoginDropsTheParkedOpen)
{
    const int off = m_store->AddDevice("Far", "10.0.0.77");
    Open(off, 0, 3);
    // A result other than 0 means that the login failed. The parked open is removed, so a later
    // login does not bring it up again.
    m_logic->Answer(m_logic->Sent(202).at(0), 5);
    Settle();
    EXPECT_TRUE(m_logic->Sent(161).empty());
    EXPECT_EQ(0, m_mon->PendingOpenCount());
}

TEST_F(MonitorTest, ANewerOpenOrACloseDropsTheWindowsParkedOpen)
{
    const int off = m_store->AddDevice("Far", "10.0.0.77");
    Open(off, 0, 3);
    ASSERT_EQ(1, m_mon->PendingOpenCount());
    Open(m_dev, 0, 3);  // the operator chose another channel meanwhile
    EXPECT_EQ(0, m_mon->PendingOpenCount());
    Open(off, 1, 6);
    m_mon->CloseWndVideo(6, 1);
    EXPECT_EQ(0, m_mon->PendingOpenCount());
    // With the device logged in and both logins answered with success, only the dropping of the
    // parked opens can keep them from being sent. Every open found below must therefore belong to
    // m_dev.
    m_store->SetLoggedIn(off, 99);
    for (const Inner_Msg_t& l : m_logic->Sent(202))
        m_logic->Answer(l, 0);
    Settle();
    for (const Inner_Msg_t& o : m_logic->Sent(161))
        EXPECT_EQ(m_dev, o.Word(40));
}

TEST_F(MonitorTest, ASecondLiveOpenOfAChannelWaitsForTheFirstResult)
{
    Open(m_dev, 0, 0);
    Open(m_dev, 0, 1);
    // Nothing is cleared in this test, so the counts add up: one open while the first result is
    // outstanding, and two once it has come and window 1 has asked again.
    EXPECT_EQ(1u, m_logic->Sent(161).size());
    OpenResult(m_dev, 0, 0, 0);
    Open(m_dev, 0, 1);
    EXPECT_EQ(2u, m_logic->Sent(161).size());
}

// A live ask refused because its channel is still opening closes nothing: the window opening the
// channel plays once the result comes, and a window asked for it keeps its own picture.
struct UnderWayCase
{
    // Free text for the failure messages. It contains spaces, so it cannot serve as the test's
    // name.
    const char* name;
    int askedWnd;    // the window asked for channel 0 while channel 0 opens in window 0
    int askedShows;  // the channel that window shows before; -1: none
};

class MonitorOpenUnderWay : public MonitorTest, public ::testing::WithParamInterface<UnderWayCase>
{
};

TEST_P(MonitorOpenUnderWay, ARefusedAskLeavesTheWindowsAsTheyWere)
{
    const UnderWayCase& c = GetParam();
    // Gives the asked window a finished picture of its own first. In the second case window 1
    // shows channel 1 with its result received, and is then asked for channel 0, which window 0 is
    // still opening.
    if (c.askedShows >= 0) {
        Open(m_dev, c.askedShows, c.askedWnd);
        OpenResult(m_dev, c.askedShows, c.askedWnd, 0);
    }
    Open(m_dev, 0, 0);
    m_logic->Clear();
    // Asks with stream 2 while the open under way uses stream 1: another stream does not get past
    // the wait either.
    Open(m_dev, 0, c.askedWnd, 1, 2);
    EXPECT_TRUE(m_logic->Sent().empty()) << c.name << ": nothing closed or opened twice";
    OpenResult(m_dev, 0, 0, 0);
    // A result that no longer fits its window's record makes the facade close the stream again. No
    // close here shows that the refused ask left window 0's record alone.
    EXPECT_TRUE(m_logic->Sent(152).empty()) << c.name << ": the opened stream is kept";
    EXPECT_EQ(1, Live(0)->m_nPlayState) << c.name;
    EXPECT_TRUE(Live(0)->IsChannel(m_dev, 0)) << c.name;
    EXPECT_FALSE(Live(0)->m_strTitle.isEmpty()) << c.name << ": the result titled the window";
    if (c.askedShows >= 0) {
        EXPECT_EQ(1, Live(c.askedWnd)->m_nPlayState) << c.name;
        EXPECT_TRUE(Live(c.askedWnd)->IsChannel(m_dev, c.askedShows)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MonitorOpenUnderWay,
                         ::testing::Values(UnderWayCase{"the opening window asked again", 0, -1},
                                           UnderWayCase{"a window showing another channel", 1, 1}),
                         [](const ::testing::TestParamInfo<UnderWayCase>& i) {
                             // Test names allow no spaces, so the name is formed from askedShows:
                             // -1 stands for the window asked twice, any channel for another
                             // window.
                             return std::string(i.param.askedShows < 0 ? "SameWindow" : "OtherWindow");
                         });

TEST_F(MonitorTest, DevicesOfflineOrLostAreNotOpened)
{
    // The third argument is the device's state. These two devices differ from one that was never
    // logged in: they are not parked, so not even a login request (202) may go out.
    m_store->SetLoggedIn(m_dev, 11, 0);  // logged in, not online
    Open(m_dev, 0, 0);
    const int lost = m_store->AddDevice("Lost", "10.0.0.78");
    m_store->SetLoggedIn(lost, 0, DEVSTATE_CONNECTION_LOST);
    Open(lost, 0, 1);
    EXPECT_TRUE(m_logic->Sent().empty());
}

// ---- Closing and sessions -----------------------------------------------------------------

TEST_F(MonitorTest, CloseDevVideoOfAnUnshownDeviceSendsNothingAndLogoutPostsTheLogout)
{
    EXPECT_FALSE(m_mon->CloseDevVideo(m_dev, true));
    EXPECT_TRUE(m_logic->Sent().empty());
    m_mon->LogoutDevice(m_dev);
    // The logout (206) goes first and the talk stop (353) second. With no window showing the
    // device there is no close to wait for, so both are sent at once.
    EXPECT_EQ((std::vector<int>{206, 353}), m_logic->Commands());
}

TEST_F(MonitorTest, LoginOutResetsTheCellsAndAsksForTheLogoutAfterClosing)
{
    // The signal is given as text and is matched at run time. If its signature changes, the code
    // still compiles, but the spy counts nothing.
    QSignalSpy reset(m_wnd.get(), SIGNAL(sig_resetWnd(int)));
    Open(m_dev, 0, 2003);
    m_logic->Clear();
    m_mon->LoginOutDevice(m_dev, 11, 0);
    ASSERT_EQ(1, reset.count());
    EXPECT_EQ(2003, reset.at(0).at(0).toInt());
    const auto close = m_logic->Sent(154);
    ASSERT_EQ(1u, close.size());
    EXPECT_EQ(1, close[0].Word(16));
    EXPECT_EQ(11, close[0].Word(60));
    // The logout is sent when the close is answered, so the test has to play the logic's part
    // here. The session value 11 given to LoginOutDevice must appear in word 60 of both the close
    // and the logout.
    m_logic->Answer(close[0], 0);
    Settle();
    const auto logout = m_logic->Sent(206);
    ASSERT_EQ(1u, logout.size());
    EXPECT_EQ(11, logout[0].Word(60));
}

TEST_F(MonitorTest, RestartWithVideoShownRestartsAfterTheClose)
{
    Open(m_dev, 0, 1);
    m_logic->Clear();
    m_mon->RestartDevice(m_dev);
    const auto close = m_logic->Sent(154);
    ASSERT_EQ(1u, close.size());
    // A restart uses the same close command, 154, as a logout does, but its answer must lead to
    // 219 and not to 206. Before the answer nothing of the restart may be sent.
    EXPECT_TRUE(m_logic->Sent(219).empty());
    m_logic->Answer(close[0], 0);
    Settle();
    EXPECT_EQ(1u, m_logic->Sent(219).size());
    EXPECT_TRUE(m_logic->Sent(206).empty());
}

// ---- Recording -------------------------------------------------------------------------------

TEST_F(MonitorTest, SwitchingRecordingCarriesTheWindowInTheContextWord)
{
    QTemporaryDir dir;
    CAppContext::GetInstance()->m_Settings.m_strHandleRecordPath = dir.path();
    // The check is replaced so that the result does not depend on the test machine's disk; 0 means
    // that there is room.
    CMonitorHandle::SetDiskCheck([](const QString&, uint64_t) { return 0; });
    Open(m_dev, 0, 1002);
    ASSERT_EQ(0, m_mon->SwitchWndRecord(1002));
    const auto start = m_logic->Sent(157);
    ASSERT_EQ(1u, start.size());
    EXPECT_EQ(1002, start[0].context);
    m_store->Store()->SetChannelRecording("1" + QByteArray(), false);
    // The start request was not answered, so the store is told by hand that the channel records.
    // Under the key of device and channel, as in "7:0" for device 7, this makes the second call
    // stop the recording and not start it again.
    m_store->Store()->SetChannelRecording(QStringLiteral("%1:0").arg(m_dev).toLatin1(), true);
    ASSERT_EQ(0, m_mon->SwitchWndRecord(1002));
    const auto stop = m_logic->Sent(158);
    ASSERT_EQ(1u, stop.size());
    EXPECT_EQ(1002, stop[0].context);
}

struct DiskCase
{
    const char* name;
    bool folder;
    // The disk check's first answer: 0 for room, -1 when the disk cannot be read, -2 when it is
    // full.
    int first;
    // Whether old recordings may be overwritten when the disk is full.
    bool cover;
    // What the check answers from its second call on, after old files were cleared.
    int afterCleanup;
    // What SwitchWndRecord returns: 0 when started, -1 without a folder, -2 when the disk is full
    // or cannot be read.
    int expected;
    bool starts;
};

class MonitorDisk : public MonitorTest, public ::testing::WithParamInterface<DiskCase>
{
};

TEST_P(MonitorDisk, RecordingStartsOnlyWithRoom)
{
    const DiskCase& c = GetParam();
    QTemporaryDir dir;
    RecordIndexEnv env = RecordIndexEnv::Defaults();
    env.databasePath = dir.path() + "/StoryageInfo.db";
    env.recordFolder = [&] { return dir.path(); };
    env.checkFreeSpace = [](const QString&, uint64_t) { return 0; };
    // The settings are read when the index is created, so an existing instance has to go before
    // new defaults can count. The database and record folder then lie in the temporary folder, and
    // a cleanup touches no real recordings.
    CRecordFileIndex::DeleteInstance();
    CRecordFileIndex::SetDefaultEnv(env);
    CAppContext::GetInstance()->m_Settings.m_strHandleRecordPath = c.folder ? dir.path() : QString();
    CAppContext::GetInstance()->m_Settings.m_bIsCover = c.cover;
    int calls = 0;
    // Counts its calls to give a different answer after the cleanup. It refers to this function's
    // locals and is good only while the test runs; TearDown removes it.
    CMonitorHandle::SetDiskCheck([&](const QString&, uint64_t) { return ++calls == 1 ? c.first : c.afterCleanup; });
    Open(m_dev, 0, 0);
    EXPECT_EQ(c.expected, m_mon->SwitchWndRecord(0));
    EXPECT_EQ(c.starts ? 1u : 0u, m_logic->Sent(157).size());
    // Dropped while the temporary folder still exists, because the index has its database there
    // and its folder callback refers to dir.
    CRecordFileIndex::DeleteInstance();
}

// FullCleanedUp gets -2, may overwrite, asks again, gets 0 and starts. FullNoOverwrite and
// Unreadable also have 0 ready as the second answer: a needless second check would let them start,
// and the expected -2 would fail. So cleaning up is tried only for a full disk, and only with
// overwriting allowed.
INSTANTIATE_TEST_SUITE_P(Cases, MonitorDisk,
                         ::testing::Values(DiskCase{"NoFolder", false, 0, false, 0, -1, false},
                                           DiskCase{"Room", true, 0, false, 0, 0, true},
                                           DiskCase{"Unreadable", true, -1, true, 0, -2, false},
                                           DiskCase{"FullNoOverwrite", true, -2, false, 0, -2, false},
                                           DiskCase{"FullCleanedUp", true, -2, true, 0, 0, true},
                                           DiskCase{"FullStaysFull", true, -2, true, -2, -2, false}),
                         [](const ::testing::TestParamInfo<DiskCase>& i) { return std::string(i.param.name); });

// ---- PTZ -------------------------------------------------------------------------------------

struct PtzCase
{
    const char* name;
    int code;
    // 0 for a press and 1 for a release. Some codes act on just one of the two.
    int stop;
    // 0 means that the speed set for the page is used.
    int speed;
    int ptzState;  // -1: none stored
    int command;   // 0: nothing sent
    // The code expected in the message, which may differ from the one asked for.
    int w20;
    // The value that goes with the code: a speed, a preset, a tour or an output number, depending
    // on the code.
    int w24;
};

class MonitorPtz : public MonitorTest, public ::testing::WithParamInterface<PtzCase>
{
};

TEST_P(MonitorPtz, CodeTable)
{
    const PtzCase& c = GetParam();
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    // Page 1 with active cell 3 is window 1003, opened below with channel 1. The speed and the
    // numbers all differ from each other, so word 24 shows which of them was used.
    ui.m_nActiveWnd[1] = 3;
    ui.m_nPtzSpeed[1] = 6;
    ui.m_nPtzValue[0] = 12;  // preset
    ui.m_nPtzValue[1] = 2;   // preset tour
    ui.m_nPtzValue[2] = 5;   // auxiliary output
    Open(m_dev, 1, 1003);
    m_logic->Clear();
    // The stored state tells the facade whether a pan, scan or pattern is already running on this
    // channel. With -1 nothing is stored and the code counts as not running.
    if (c.ptzState >= 0) {
        PtzSetting s;
        s.Values[0] = c.ptzState;
        m_store->Store()->SetPtzSetting(QStringLiteral("%1:1").arg(m_dev).toLatin1(), s);
    }
    m_mon->PtzControl(1, c.code, c.stop, c.speed);
    const auto sent = m_logic->Sent();
    if (c.command == 0) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(c.command, sent[0].command);
    EXPECT_EQ(c.w20, sent[0].Word(20));
    EXPECT_EQ(c.w24, sent[0].Word(24));
    EXPECT_EQ(m_dev, sent[0].Word(40));
    EXPECT_EQ(1, sent[0].Word(16));
}

// Speed 0 with code 2 gives the page's speed, 6, in word 24. Preset code 11 sends preset 12 on the
// press and nothing on the release. Auxiliary code 15 becomes 53 on the press and 54 on the
// release, both with output 5. Codes 40, 44 and 48 start a movement; when the stored state says it
// is running (4, 1 and 2), the next code is sent: 41, 45 or 49. Codes 12 and 69 are not in the
// table and send nothing.
INSTANTIATE_TEST_SUITE_P(
    Codes, MonitorPtz,
    ::testing::Values(PtzCase{"TiltUp", 0, 0, 3, -1, 259, 0, 3}, PtzCase{"SpeedZeroUsesThePage", 2, 0, 0, -1, 259, 2, 6},
                      PtzCase{"Zoom", 4, 1, 2, -1, 260, 4, 2}, PtzCase{"PresetGo", 11, 0, 1, -1, 261, 11, 12},
                      PtzCase{"PresetOnRelease", 11, 1, 1, -1, 0, 0, 0}, PtzCase{"AuxOn", 15, 0, 1, -1, 261, 53, 5},
                      PtzCase{"AuxOff", 15, 1, 1, -1, 261, 54, 5}, PtzCase{"Aux2", 16, 0, 1, -1, 261, 53, 2},
                      PtzCase{"PanStart", 40, 0, 1, -1, 261, 40, 0}, PtzCase{"PanRunning", 40, 0, 1, 4, 261, 41, 0},
                      PtzCase{"ScanRunning", 44, 0, 1, 1, 261, 45, 1}, PtzCase{"PatternRunning", 48, 0, 1, 2, 261, 49, 1},
                      PtzCase{"Tour", 14, 1, 1, -1, 261, 14, 2}, PtzCase{"Unknown", 12, 0, 1, -1, 0, 0, 0},
                      PtzCase{"Beyond", 69, 0, 1, -1, 0, 0, 0}),
    [](const ::testing::TestParamInfo<PtzCase>& i) { return std::string(i.param.name); });

// ---- Stream by layout ---------------------------------------------------------------------------

TEST_F(MonitorTest, AutoSwitchSendsOnceUntilTheSwitchFinished)
{
    Open(m_dev, 0, 0, 1, 2);
    const QByteArray key = QStringLiteral("%1:0").arg(m_dev).toLatin1();
    ChannelPlayInfo play;
    play.Playing = 1;
    play.Stream = 2;
    play.WindowValue = 1;
    play.Switched = 1;
    m_store->Store()->SetChannelPlayInfo(key, play);
    m_logic->Clear();
    m_mon->AutoSwitchStream(0);  // grid: sub stream already
    EXPECT_TRUE(m_logic->Sent().empty());
    // Show mode 1 on page 0 asks for stream 0 while the store says that stream 2 is playing. The
    // first call sends the switch with 0 in word 20. The second finds it still unanswered and
    // sends nothing.
    CAppContext::GetInstance()->m_UiState.m_nLiveShowMode[0] = 1;
    m_mon->AutoSwitchStream(0);
    m_mon->AutoSwitchStream(0);
    const auto sw = m_logic->Sent(159);
    ASSERT_EQ(1u, sw.size());
    EXPECT_EQ(0, sw[0].Word(20));
    EXPECT_EQ(Live(0)->m_nWidgetToken, sw[0].UWord(32));
}

// ---- Replies -----------------------------------------------------------------------------------

TEST_F(MonitorTest, CloseRepliesResetTheCellOfTheirKind)
{
    QSignalSpy live(m_wnd.get(), SIGNAL(sig_resetWnd(int)));
    QSignalSpy alarm(m_wnd.get(), SIGNAL(sig_resetAlarmWnd(int)));
    // Pairs of window and kind. Kind 1 must reach the live signal with 2005, kind 2 the alarm
    // signal with 7, and kind 4 neither of them, although its window 0 is also a valid live
    // number.
    struct Case { int wnd; int kind; } cases[] = {{2005, 1}, {7, 2}, {0, 4}};
    for (const Case& c : cases) {
        Inner_Msg_t req = Inner_Msg_t::Make(152, MSG_REQUEST);
        // The same words as in the facade's own close: device in 40, window in 20, kind in 28. The
        // reply is handled by what the request said.
        req.SetWord(40, m_dev);
        req.SetWord(20, c.wnd);
        req.SetWord(28, c.kind);
        m_wnd->SendLogicMsg(&req);
        m_logic->Answer(req, 0);
    }
    Settle();
    ASSERT_EQ(1, live.count());
    EXPECT_EQ(2005, live.at(0).at(0).toInt());
    ASSERT_EQ(1, alarm.count());
    EXPECT_EQ(7, alarm.at(0).at(0).toInt());
}

TEST_F(MonitorTest, DeviceCloseReplyResetsOnlyIdleCellsByWindowId)
{
    Open(m_dev, 0, 3001);
    QSignalSpy live(m_wnd.get(), SIGNAL(sig_resetWnd(int)));
    Inner_Msg_t req = Inner_Msg_t::Make(154, MSG_REQUEST);
    // The reply is about m_cam, which no window shows. The reset goes by whether a cell is idle,
    // not by the device it showed.
    req.SetWord(40, m_cam);
    m_wnd->SendLogicMsg(&req);
    m_logic->Answer(req, 0);
    Settle();
    QList<int> ids;
    for (const auto& a : live)
        ids << a.at(0).toInt();
    // Four pages of 75 windows less the one playing make 299. Window 3009 in the list shows that
    // the signal carries window ids: a running index would give 3 * 75 + 9 = 234 for the same
    // cell.
    EXPECT_EQ(4 * 75 - 1, ids.size());
    EXPECT_TRUE(ids.contains(3009));
    EXPECT_FALSE(ids.contains(3001));
}

TEST_F(MonitorTest, SwappedWindowsKeepTheirCells)
{
    Open(m_dev, 0, 0);
    OpenResult(m_dev, 0, 0, 0);
    QWidget* cellA = Live(0)->m_pWidget;
    QWidget* cellB = Live(1)->m_pWidget;
    QSignalSpy titles(m_wnd.get(), SIGNAL(sig_SetWndTitle(int, int, QString)));
    Inner_Msg_t req = Inner_Msg_t::Make(156, MSG_REQUEST);
    m_wnd->SendLogicMsg(&req);
    // Words 40 and 44 of the answer name the two windows that changed places, here 0 and 1.
    m_logic->Answer(req, 0, {{40, 0}, {44, 1}});
    Settle();
    EXPECT_EQ(0, Live(0)->m_nPlayState);
    EXPECT_EQ(1, Live(1)->m_nPlayState);
    EXPECT_EQ(m_dev, Live(1)->m_nDevID);
    // What the windows show is exchanged, but each widget is fixed to its place in the layout. If
    // the widgets moved along with the records, later opens would send the wrong cell's token.
    EXPECT_EQ(cellA, Live(0)->m_pWidget);
    EXPECT_EQ(cellB, Live(1)->m_pWidget);
    // One title for each of the two windows. The second is for window 1 and names the channel that
    // moved there; the spy was set up after the open, so the open's own title is not counted.
    ASSERT_EQ(2, titles.count());
    EXPECT_EQ(QStringLiteral("Gate:%1").arg(m_store->Store()->GetChannelName(m_dev, 0)),
              titles.at(1).at(2).toString());
}

TEST_F(MonitorTest, FailedTalkStartClearsTheTalkingDevice)
{
    m_mon->StartTalk(m_dev, 2, 1);
    // The talking device is noted when the request is sent, not when it is confirmed, so a refusal
    // has to take it back to 0.
    EXPECT_EQ(m_dev, CAppContext::GetInstance()->m_UiState.m_nTalkDevId);
    m_logic->Answer(m_logic->Sent(352).at(0), -1);
    Settle();
    EXPECT_EQ(0, CAppContext::GetInstance()->m_UiState.m_nTalkDevId);
}

// ---- Notifications -----------------------------------------------------------------------------

TEST_F(MonitorTest, OpenResultTitlesTheWindowAndStopsItsIdlePicture)
{
    QSignalSpy titles(m_wnd.get(), SIGNAL(sig_SetWndTitle(int, int, QString)));
    QSignalSpy refresh(m_wnd.get(), SIGNAL(sig_EnableRefresWnd(int, bool)));
    Open(m_cam, 0, 1002);
    OpenResult(m_cam, 0, 1002, 0);
    ASSERT_EQ(1, titles.count());
    EXPECT_EQ(1002, titles.at(0).at(0).toInt());
    EXPECT_TRUE(titles.at(0).at(2).toString().startsWith("10.0.0.9:"));  // no name: the address
    EXPECT_EQ(titles.at(0).at(2).toString(), Live(1002)->m_strTitle);
    // Opening may send this signal too, so only the last one is judged: once the result is in,
    // refreshing the idle picture must be off.
    ASSERT_GE(refresh.count(), 1);
    EXPECT_FALSE(refresh.last().at(1).toBool());
}

struct FailCase
{
    const char* name;
    // The negative result of the open. -14 is the one whose outcome depends on whether another
    // window shows the channel.
    int result;
    bool reconnect;
    // Whether window 1001 already plays the same channel.
    bool otherShows;
    // Whether window 0 still belongs to the device afterwards.
    bool kept;
};

class MonitorOpenFail : public MonitorTest, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(MonitorOpenFail, FailedOpensResetOrKeepTheRecord)
{
    const FailCase& c = GetParam();
    Open(m_dev, 0, 0);
    if (c.otherShows) {
        // The other window's record is filled in by hand. A normal open would be held back,
        // because the same channel is still being opened in window 0.
        CPlayWndInfo* other = Live(1001);
        other->m_nDevID = m_dev;
        other->m_nChannel = 0;
        other->m_nStream = 1;
        other->m_nPlayState = 1;
    }
    Live(0)->m_bReconnect = c.reconnect;
    QSignalSpy msgs(m_wnd.get(), SIGNAL(sig_SetWndMessage(int, int, QString)));
    OpenResult(m_dev, 0, 0, c.result);
    EXPECT_EQ(c.kept, Live(0)->m_nDevID == m_dev) << c.name;
    // The operator gets one message in every case, whether the record is kept or reset.
    EXPECT_EQ(1, msgs.count());
}

// With -14 the record is reset if another window shows the channel and kept if none does. With -3
// it is reset, unless the window is waiting for a reconnect: then the record holds the channel
// that the next attempt needs.
INSTANTIATE_TEST_SUITE_P(Cases, MonitorOpenFail,
                         ::testing::Values(FailCase{"ShownElsewhere", -14, false, true, false},
                                           FailCase{"NotShownElsewhere", -14, false, false, true},
                                           FailCase{"OtherFailure", -3, false, false, false},
                                           FailCase{"WaitingForReconnect", -3, true, false, true}),
                         [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

TEST_F(MonitorTest, AWindowWaitingForItsDeviceKeepsItsChannelWhateverItIsRefused)
{
    // The reconnect pass asks again every second; refusals of any kind, many in a row, never
    // end the wait (only a channel the device lacks does, in the pass itself).
    Open(m_dev, 0, 0);
    Live(0)->m_bReconnect = true;
    QSignalSpy msgs(m_wnd.get(), SIGNAL(sig_SetWndMessage(int, int, QString)));
    const int refusals[] = {-3, -1, -12, -13, -5, -11, -7, -1, -12};
    for (int r : refusals)
        OpenResult(m_dev, 0, 0, r);
    EXPECT_EQ(Live(0)->m_nDevID, m_dev);
    EXPECT_EQ(Live(0)->m_nChannel, 0);
    EXPECT_TRUE(Live(0)->m_bReconnect);
    // All nine refusals are counted, repeated codes included. The count is only kept here;
    // reaching a high number does not end the wait.
    EXPECT_EQ(Live(0)->m_nRefusals, 9);
    ASSERT_EQ(msgs.count(), 9);
    for (const QList<QVariant>& m : msgs) {
        EXPECT_EQ(m.at(0).toInt(), 0);
        // The second argument tells whose window the number means: 0 for a live window, 5 for an
        // e-map one as in the next test.
        EXPECT_EQ(m.at(1).toInt(), 0);
        EXPECT_FALSE(m.at(2).toString().isEmpty());
    }
    // A success ends the wait and the count.
    OpenResult(m_dev, 0, 0, 0);
    EXPECT_FALSE(Live(0)->m_bReconnect);
    EXPECT_EQ(Live(0)->m_nRefusals, 0);
}

TEST_F(MonitorTest, AFailedEmapOpenTellsTheEmapWindowNotALiveOne)
{
    // E-map windows are numbered 0 and 1, as live windows 0 and 1 of page 0 are: the note
    // carries the e-map's kind so that no live page takes it.
    CPlayWndInfo* emap = CAppContext::GetInstance()->GetEmapWndState(0);
    ASSERT_NE(emap, nullptr);
    emap->m_nDevID = m_dev;
    emap->m_nChannel = 0;
    // Kind 5 in the record fits the kind in the open result below, which leads the result to the
    // e-map record and not to live window 0.
    emap->m_nWndType = 5;
    QSignalSpy msgs(m_wnd.get(), SIGNAL(sig_SetWndMessage(int, int, QString)));
    OpenResult(m_dev, 0, 0, -3, 5);
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.at(0).at(1).toInt(), 5);
    // The record belongs to the application's shared context and not to this fixture, so it is
    // emptied by hand.
    emap->Reset();
}

TEST_F(MonitorTest, AnOpenResultForAReusedWindowClosesItAgain)
{
    Open(m_dev, 0, 4);
    Open(m_dev, 1, 4);  // the window now shows channel 1
    m_logic->Clear();
    // The late success is for channel 0, while the record already names channel 1. The stream has
    // no window any more, so it must be closed, and the record must stay as it is.
    OpenResult(m_dev, 0, 4, 0);
    const auto sent = m_logic->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(152, sent[0].command);
    EXPECT_EQ(0, sent[0].Word(16));
    EXPECT_EQ(1, Live(4)->m_nChannel);
}

TEST_F(MonitorTest, ALostConnectionMarksOperatorWindowsForReconnect)
{
    Open(m_dev, 0, 0);
    Open(m_dev, 1, 1, 3);  // a tour window is left alone
    // The store has to show the lost state before the notification is handled. The notification
    // names the device in word 40 and the lost session, 11, in word 60.
    m_store->SetLoggedIn(m_dev, 11, DEVSTATE_CONNECTION_LOST);
    m_logic->Clear();
    QSignalSpy timers(m_wnd.get(), SIGNAL(sig_startReconnectTimer()));
    QSignalSpy logout(m_wnd.get(), SIGNAL(sig_LogoutDevice(int, int)));
    Inner_Msg_t n = Inner_Msg_t::Make(1, MSG_NOTIFY);
    n.SetWord(40, m_dev);
    n.SetWord(60, 11);
    m_logic->Notify(n);
    Settle();
    EXPECT_TRUE(Live(0)->m_bReconnect);
    EXPECT_FALSE(Live(1)->m_bReconnect);
    EXPECT_EQ(1, timers.count());
    EXPECT_EQ(1, logout.count());
    // The old session is logged out (206) before the device is reported offline (101).
    EXPECT_EQ((std::vector<int>{206, 101}), m_logic->Commands());
    EXPECT_EQ(16, m_logic->Sent(206).at(0).Word(20));
}

TEST_F(MonitorTest, StallsReachLiveCellsNotAlarmCells)
{
    // The alarm window shows the same device and channel as the stall, so the first notification
    // proves that a match there causes no refresh signal.
    CPlayWndInfo* alarm = CAppContext::GetInstance()->GetAlarmWndState(3);
    alarm->m_nDevID = m_dev;
    alarm->m_nChannel = 2;
    QSignalSpy refresh(m_wnd.get(), SIGNAL(sig_EnableRefresWnd(int, bool)));
    Inner_Msg_t n = Inner_Msg_t::Make(7, MSG_NOTIFY);
    n.SetWord(40, m_dev);
    // This notification has the channel in word 44, not in word 16 as the commands do.
    n.SetWord(44, 2);
    m_logic->Notify(n);
    Settle();
    EXPECT_EQ(0, refresh.count());
    Open(m_dev, 2, 2002);
    // Signals sent by the open itself are dropped, so the one counted next comes from the stall.
    refresh.clear();
    m_logic->Notify(n);
    Settle();
    ASSERT_EQ(1, refresh.count());
    EXPECT_EQ(2002, refresh.at(0).at(0).toInt());
    EXPECT_TRUE(refresh.at(0).at(1).toBool());
}

TEST_F(MonitorTest, ClosedRecordFilesAreIndexedOrRemovedBySize)
{
    QTemporaryDir dir;
    RecordIndexEnv env = RecordIndexEnv::Defaults();
    env.databasePath = dir.path() + "/StoryageInfo.db";
    CRecordFileIndex::DeleteInstance();
    CRecordFileIndex::SetDefaultEnv(env);
    auto write = [&](const char* name, int size) {
        QFile f(dir.path() + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    };
    // One file on each side of the size limit: 1000 bytes counts as too small to keep and is
    // deleted, while 4096 bytes is kept and indexed.
    write("small.avi", 1000);
    write("big.avi", 4096);
    QSignalSpy tips(m_wnd.get(), SIGNAL(sig_showTipMessage(QString, int)));
    for (const char* name : {"small.avi", "big.avi"}) {
        Inner_Msg_t n = Inner_Msg_t::Make(12, MSG_NOTIFY);
        n.SetWord(40, m_dev);
        n.SetWord(16, 0);
        n.SetWord(20, 0);
        // Words 44 and 48 are the recording's start and end. The query below covers 0 to 1000, so
        // a file from 100 to 200 falls inside it.
        n.SetWord(44, 100);
        n.SetWord(48, 200);
        n.SetText(64, name);
        n.SetText(320, dir.path().toUtf8().constData());
        m_logic->Notify(n);
    }
    Settle();
    EXPECT_FALSE(QFile::exists(dir.path() + "/small.avi"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/big.avi"));
    KX_Record_Query_Info q;
    std::memset(&q, 0, sizeof q);
    q.DeviceId = m_dev;
    q.Channel = 0;
    // The notification has 0 in word 20, yet the file is found in the index under record type 4.
    q.RecordType = 4;
    q.StartTime = 0;
    q.EndTime = 1000;
    q.MaxCount = 4;
    KX_Record_File_Info out[4];
    const int n = CRecordFileIndex::GetInstance()->Query(q, out, 4);
    ASSERT_EQ(1, n);
    EXPECT_TRUE(QString::fromUtf8(out[0].FileName).endsWith("/big.avi"));
    EXPECT_EQ(4, out[0].RecordType);
    // Both files cause a tip, the removed one too. The second tip gives the full path of the file
    // that was kept.
    ASSERT_EQ(2, tips.count());
    EXPECT_EQ(dir.path() + "/big.avi", tips.at(1).at(0).toString());
    CRecordFileIndex::DeleteInstance();
}

TEST_F(MonitorTest, DiskFullStopsTheRecordingWithOneHint)
{
    const QByteArray key = QStringLiteral("%1:0").arg(m_dev).toLatin1();
    m_store->Store()->SetChannelRecording(key, true);
    QSignalSpy tips(m_wnd.get(), SIGNAL(sig_showTipMessage(QString, int)));
    Inner_Msg_t n = Inner_Msg_t::Make(12, MSG_NOTIFY);
    // The notification that reports a closed file also reports failures: with a negative result
    // there is no file to index, and the channel's recording mark must be taken back.
    n.result = -1;
    n.SetWord(40, m_dev);
    n.SetWord(20, 2);
    m_logic->Notify(n);
    Settle();
    EXPECT_EQ(1, tips.count());
    EXPECT_FALSE(m_store->Store()->IsChannelRecording(key));
}

TEST_F(MonitorTest, AlarmLinkageStaysReadableForTheQueuedDisplay)
{
    CAlarmVideoDlg dlg;
    m_wnd->SetAlarmVideoDlg(&dlg);
    auto* link = new XMLAlarmTypeLink(1);
    link->Open = 1;
    AlarmLinkRecord rec{};
    rec.deviceId = m_dev;
    rec.channel = 2;
    rec.alarmKind = 1;
    // The linkage is registered as owned and reached through its token from here on, so the test
    // does not delete it. It has to stay alive until the dialog has read it.
    rec.linkToken = PtrToken::RegisterOwned(link);
    const int id = CAppContext::GetInstance()->PostAlarmRecord(&rec);
    Inner_Msg_t n = Inner_Msg_t::Make(4, MSG_NOTIFY);
    // The notification carries only the id of the posted record. The handler uses it to fetch the
    // device, channel and linkage.
    n.SetWord(16, id);
    n.SetWord(24, 1);
    m_logic->Notify(n);
    // The dialog reads the linkage after the handler returned; the alarm's device and
    // channel reach its header.
    ASSERT_TRUE(PumpUntil([&] { return dlg.labAlarmStr->text().endsWith("/3"); }));
    AlarmLinkRecord again;
    // Channels count from 0 inside and from 1 on the screen, hence "/3" for channel 2 above. A
    // second take must fail: the handler has already removed the record, and each can be taken
    // just once.
    EXPECT_NE(0, CAppContext::GetInstance()->TakeAlarmRecord(id, &again));
    // The dialog is a local of this test while the main window lives until TearDown, so the window
    // must let go of it first.
    m_wnd->SetAlarmVideoDlg(nullptr);
}

}  // namespace

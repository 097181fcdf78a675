// The live view page offscreen: its form and side column, window counts, the reconnect pass,
// the window menu and buttons, sound, exchange, and the image adjustment dialog.

#include "LiveViewFixture.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include "core/InitLanguage.h"
#include "pages/liveview/ImageAdjustDialog.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/PTZwnd.h"

using namespace livepage;
using namespace liveview;

namespace {

// Drives live view pages by calling their slots and buttons directly, then reads what changed in
// the window state, the grid, the store and the messages the fake logic layer collected by command
// number. Play writes the state of a playing window beforehand, so no stream is needed. Menus are
// not shown: the menu runner hands them to MenuCodes, which writes a submenu in brackets, a
// separator as a dash and an entry without data as "title", and a null menu is noted as "dialog".
// Many slots act on the active window, so tests set that number before they trigger a menu entry.
QStringList MenuCodes(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->menu())
            out << QStringLiteral("[%1]").arg(MenuCodes(a->menu()).join(','));
        else if (a->isSeparator())
            out << "-";
        else
            out << (a->data().isValid() ? a->data().toString() : QStringLiteral("title"));
    }
    return out;
}

}  // namespace

class LiveViewPage : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        // Device 1 is a recorder with four channels, device 2 a camera, and device 3 has two
        // channels and adapter kind 4, which the menu and exchange tests need for their special
        // cases.
        LoadStore({{1, "Front", 0, 1, 4}, {2, "Door", 0, 2, 1}, {3, "Odd", 0, 1, 2, 4}}, false);
        CLiveViewWidget::SetMenuRunner([this](QMenu* menu) {
            m_menus.push_back(menu ? MenuCodes(menu) : QStringList{"dialog"});
        });
    }
    void TearDown() override
    {
        // The page goes while the bridge window still exists, since the base class destroys that
        // one. The runner is static and captures this test, so it must not outlive it.
        m_page.reset();
        CLiveViewWidget::SetMenuRunner(nullptr);
        LiveTest::TearDown();
    }
    CLiveViewWidget* MakePage(int page = 0)
    {
        // The new page is built before the assignment destroys the old one. A test that makes a
        // second page of the same number has to reset m_page first, or both exist for a moment.
        m_page = std::make_unique<CLiveViewWidget>(page);
        // The page is never shown, so its size is set by hand; the region zoom test reads a cell
        // width from it.
        m_page->resize(1000, 700);
        return m_page.get();
    }
    // A window that plays a channel, as the video facade leaves it.
    CPlayWndInfo* Play(int page, int window, int dev, int channel, int stream = 2)
    {
        // The pointer leads into the shared context, so a test can change the state further and
        // the page sees it.
        CPlayWndInfo* s = CAppContext::GetInstance()->GetLiveWndState(page, window);
        s->m_nDevID = dev;
        s->m_nChannel = channel;
        s->m_nStream = stream;
        s->m_nOpened = 1;
        s->m_nPlayState = 1;
        // 1 is an ordinary window; the exchange test sets 3 to make it a tour window.
        s->m_nWndType = 1;
        // The store keeps its own play state for the channel, so both places are set to agree.
        Playing(dev, channel);
        return s;
    }
    std::unique_ptr<CLiveViewWidget> m_page;
    std::vector<QStringList> m_menus;
};

TEST_F(LiveViewPage, FormBindsEveryWindowAndStartsWithFourWindows)
{
    // Page 2 and not 0, to show that the windows are bound under their own page number and that
    // the tour controls stay hidden.
    CLiveViewWidget* page = MakePage(2);
    CAppContext* ctx = CAppContext::GetInstance();
    for (int i = 0; i < 75; ++i) {
        CPlayWndInfo* s = ctx->GetLiveWndState(2, i);
        // ASSERT ends the test at the first unbound window, before its widget is compared.
        ASSERT_NE(s->m_pWidget, nullptr) << i;
        EXPECT_EQ(s->m_pWidget, page->Grid()->GetHWND(i));
        EXPECT_NE(s->m_hWnd, 0u);
        EXPECT_EQ(s->m_nPage, 2);
    }
    // All 75 windows are bound although only four are laid out.
    EXPECT_EQ(page->Grid()->WindowsPerPage(), 4);
    EXPECT_EQ(ctx->m_UiState.m_nWndCount, 4);
    EXPECT_EQ(page->ScaleList()->count(), 10);
    EXPECT_TRUE(page->TourButton()->isHidden()) << "tours run on page 0 only";
    EXPECT_TRUE(page->TourPlanList()->isHidden());
    EXPECT_TRUE(page->frameView->isHidden());
    EXPECT_TRUE(page->framePTZ->isHidden());
    EXPECT_EQ(page->btnOrganizations->text(), TranslateText("LiveView.Organizations"));
}

TEST_F(LiveViewPage, WindowCountsAndSideSections)
{
    CLiveViewWidget* page = MakePage();
    // A count between two layouts goes up to the next one: 5 becomes 6 and 37 becomes 64, while -1
    // and 0 become 1. The closing 9 comes after 64, so shrinking is covered as well.
    const std::pair<int, int> counts[] = {{-1, 1}, {0, 1}, {5, 6}, {25, 36}, {37, 64}, {9, 9}};
    for (const auto& c : counts) {
        page->setPageNum(c.first);
        EXPECT_EQ(page->Grid()->WindowsPerPage(), c.second) << c.first;
        // The shared count must hold the rounded number, not the one asked for.
        EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_nWndCount, c.second) << c.first;
    }
    page->btnOrganizations->click();   // the open section's own button still swaps
    EXPECT_TRUE(page->frameOrganizations->isHidden());
    EXPECT_FALSE(page->frameView->isHidden());
    page->btnView->click();
    EXPECT_FALSE(page->frameOrganizations->isHidden());
    page->btnPTZ->click();
    EXPECT_FALSE(page->framePTZ->isHidden());
    // Asking for more functions makes the PTZ section taller, to at least 320.
    emit page->Ptz()->sig_MoreFunctions();
    EXPECT_EQ(page->framePTZ->minimumHeight(), 320);
}

TEST_F(LiveViewPage, ScaleSettingOutsideTheListLeavesNoSelection)
{
    // The setting is a position in the scale list, not a scale value. Position 3 gives scale 4,
    // because the list leaves out value 2; position 12 lies past its ten entries, so nothing is
    // selected and the scale stays 0.
    for (int setting : {3, 12}) {
        CAppContext::GetInstance()->m_Settings.m_nScale = setting;
        CLiveViewWidget* page = MakePage();
        if (setting == 3) {
            EXPECT_EQ(page->ScaleList()->currentIndex(), 3);
            // Window 40 is outside the four laid out, which shows that the scale reaches hidden
            // windows too.
            EXPECT_EQ(page->Grid()->getScaseType(40), 4);
        } else {
            EXPECT_EQ(page->ScaleList()->currentIndex(), -1);
            EXPECT_EQ(page->Grid()->getScaseType(40), 0);
        }
        // Destroyed here so that the next round does not build its page while this one still
        // exists.
        m_page.reset();
    }
    CAppContext::GetInstance()->m_Settings.m_nScale = 0;
}

TEST_F(LiveViewPage, ReconnectPassReopensWaitingWindowsOfLoggedInDevices)
{
    CLiveViewWidget* page = MakePage(1);
    CConfigStore* store = CConfigStore::GetInstance();
    struct Case
    {
        const char* what;
        bool loggedIn;
        int open;
        int reopen;
        bool recording;
        bool sends;
    };
    // The first three rows each miss one condition: the login, a closed channel, or the request to
    // reopen. Only with all three met is an open sent.
    const Case cases[] = {
        {"device still away", false, 0, 1, false, false},
        {"channel still open", true, 1, 1, false, false},
        {"no reopen asked", true, 0, 0, false, false},
        {"reopens", true, 0, 1, false, true},
        {"reopens and records on", true, 0, 1, true, true},
    };
    for (const Case& c : cases) {
        // Clears the window state of the case before; the page itself is kept through all cases.
        bridgetest::ResetContext();
        m_logic->Clear();
        CPlayWndInfo* s = Play(1, 3, 1, 2, 2);
        s->m_nAutoStream = 1;
        s->m_bReconnect = true;
        s->m_bRecord = c.recording;
        // Replaces the play state that Play() has just stored, which says the channel is open and
        // would stop every reopen.
        ChannelPlayInfo play;
        play.Playing = c.open;
        // Here the flag asks for the reopen. The page clears it once the open is sent, which is
        // checked below, so a later pass does not open the channel again.
        play.Answered = c.reopen;
        store->SetChannelPlayInfo(ChannelKey(1, 2), play);
        store->SetDeviceState(1, c.loggedIn ? DEVSTATE_LOGGED_IN : DEVSTATE_LOGGED_OUT);
        page->slot_startReconnectTimer();
        // The pass is called by hand, so the test does not wait for the timer.
        page->slot_TimerOut();
        // Command 161 opens a channel in a window.
        const auto sent = m_logic->Sent(161);
        ASSERT_EQ(sent.size(), c.sends ? 1u : 0u) << c.what;
        EXPECT_TRUE(page->ReconnectTimer()->isActive()) << c.what << ": the window still waits";
        if (c.sends) {
            // The expected open is for channel 2 on stream 2 of device 1, in window 3 of page 1,
            // hence the id 1003. The closing 1 comes from m_nAutoStream above.
            const Inner_Msg_t golden = ReopenMsg(2, 2, 1, s->m_nWidgetToken, s->m_hWnd, 1, 1003, 1);
            EXPECT_EQ(0, std::memcmp(sent[0].payload, golden.payload, sizeof golden.payload)) << c.what;
            ChannelPlayInfo after;
            ASSERT_TRUE(store->GetChannelPlayInfo(ChannelKey(1, 2), after));
            EXPECT_EQ(after.Answered, 0) << c.what;
            // Recording is started again with one message of its own, and only for a window that
            // was recording.
            EXPECT_EQ(m_logic->Sent(157).size(), c.recording ? 1u : 0u) << c.what;
        }
        // The timer stops in the pass that finds no waiting window, not when the flag is cleared.
        s->m_bReconnect = false;
        page->slot_TimerOut();
        EXPECT_FALSE(page->ReconnectTimer()->isActive()) << c.what << ": nothing waits any more";
    }
}

TEST_F(LiveViewPage, WindowMenuOffersWhatTheWindowAndDeviceAllow)
{
    CLiveViewWidget* page = MakePage();
    page->slot_OnRBtnWnd(0);   // idle window
    ASSERT_EQ(m_menus.size(), 1u);
    // An idle window keeps the scale submenu and the codes 5 and 10. Scale code 14 is absent
    // because that scale is not offered.
    EXPECT_EQ(m_menus[0], QStringList({"title", "[12,13,15,16,17,18,19,20,21,22]", "-", "5", "10"}));
    Play(0, 1, 1, 0, 1);
    page->slot_OnRBtnWnd(1);
    EXPECT_EQ(m_menus[1], QStringList({"title", "2", "3", "6", "413", "9", "-", "[307,308]",
                                       "[12,13,15,16,17,18,19,20,21,22]", "-", "4", "5", "10"}));
    Play(0, 2, 3, 2, 2);   // adapter kind 4, the remote-control channel
    page->slot_OnRBtnWnd(2);
    // Compared with the recorder above, code 3 is gone and 7 is added. Channel 2 is the
    // remote-control channel because device 3 has two channels, numbered 0 and 1.
    EXPECT_EQ(m_menus[2], QStringList({"title", "2", "6", "7", "413", "9", "-", "[307,308]",
                                       "[12,13,15,16,17,18,19,20,21,22]", "-", "4", "5", "10"}));
    CAppContext::GetInstance()->GetLiveWndState(0, 4)->m_nPlayState = 1;
    // No device 99 is in the store, so there is nothing to build the menu from.
    CAppContext::GetInstance()->GetLiveWndState(0, 4)->m_nDevID = 99;
    page->slot_OnRBtnWnd(4);
    EXPECT_EQ(m_menus.size(), 3u) << "a playing window of an unknown device shows no menu";
}

TEST_F(LiveViewPage, MenuStreamSwitchSendsOnlyTowardTheOtherStream)
{
    CLiveViewWidget* page = MakePage();
    CPlayWndInfo* s = Play(0, 1, 1, 0, 1);
    // The menu entries carry no window number; the page takes it from here.
    CAppContext::GetInstance()->m_UiState.m_nActiveWnd[0] = 1;
    QAction main(nullptr), sub(nullptr);
    main.setData(307);
    sub.setData(308);
    page->slot_OnMenuTriggered(&main);
    EXPECT_TRUE(m_logic->Sent(159).empty()) << "already on the main stream";
    page->slot_OnMenuTriggered(&sub);
    const auto sent = m_logic->Sent(159);
    ASSERT_EQ(sent.size(), 1u);
    // The message names channel, window and device but no stream. That is why the page must hold
    // back a switch to the stream already playing: the receiver could not tell it from a real one.
    const Inner_Msg_t golden = StreamSwitchMsg(0, 1, s->m_nWidgetToken, s->m_hWnd, 1);
    EXPECT_EQ(0, std::memcmp(sent[0].payload, golden.payload, sizeof golden.payload));
    // Scale codes act on the active window only.
    QAction scale(nullptr);
    // A scale code is the scale value plus 12, so 19 gives scale 7.
    scale.setData(19);
    page->slot_OnMenuTriggered(&scale);
    EXPECT_EQ(page->Grid()->getScaseType(1), 7);
    EXPECT_NE(page->Grid()->getScaseType(0), 7);
}

TEST_F(LiveViewPage, SoundPlaysInOneWindowOfThePageAtATime)
{
    CLiveViewWidget* page = MakePage();
    CPlayWndInfo* a = Play(0, 0, 1, 0);
    CPlayWndInfo* b = Play(0, 1, 1, 1);
    page->ToggleWndSound(*a);
    EXPECT_TRUE(a->m_bSoundOn);
    page->ToggleWndSound(*b);
    EXPECT_TRUE(b->m_bSoundOn);
    EXPECT_FALSE(a->m_bSoundOn);
    // One 164 for each window switched on. The count runs on through the whole test, since nothing
    // is cleared.
    EXPECT_EQ(m_logic->Sent(164).size(), 2u);
    page->ToggleWndSound(*b);
    EXPECT_FALSE(b->m_bSoundOn);
    // A single 165 in the whole test: switching b on cleared the flag of a without a 165 for it.
    EXPECT_EQ(m_logic->Sent(165).size(), 1u);
    // During two-way talk sound stays off.
    CAppContext::GetInstance()->m_UiState.m_nTalkDevId = 2;
    page->ToggleWndSound(*a);
    EXPECT_FALSE(a->m_bSoundOn);
    EXPECT_EQ(m_logic->Sent(164).size(), 2u);
}

TEST_F(LiveViewPage, ExchangeIsRefusedForTourWindowsAndSpecialAdapters)
{
    CLiveViewWidget* page = MakePage();
    CPlayWndInfo* a = Play(0, 0, 1, 0);
    Play(0, 1, 1, 1);
    CPlayWndInfo* odd = Play(0, 2, 3, 0);
    // Window 2 shows device 3; one special adapter in the pair is enough to refuse.
    page->slot_ExchangeDisplay(0, 2);
    EXPECT_TRUE(m_logic->Sent(156).empty()) << "adapter kind 4";
    a->m_nWndType = 3;
    page->slot_ExchangeDisplay(0, 1);
    EXPECT_TRUE(m_logic->Sent(156).empty()) << "tour window";
    // Each refusal is undone before the next is tried, so that every one has a single cause and
    // the exchange at the end can go through.
    a->m_nWndType = 1;
    CConfigStore::GetInstance()->SetInstantPlayback(ChannelKey(1, 0), true, 0);
    page->slot_ExchangeDisplay(0, 1);
    EXPECT_TRUE(m_logic->Sent(156).empty()) << "instant replay";
    CConfigStore::GetInstance()->SetInstantPlayback(ChannelKey(1, 0), false, 0);
    (void)odd;
    page->slot_ExchangeDisplay(0, 1);
    page->slot_ExchangeDisplay(1, 10);   // onto an empty window
    const auto sent = m_logic->Sent(156);
    ASSERT_EQ(sent.size(), 2u);
    // Words 40 and 44 carry the two window ids, here 0 and 1.
    EXPECT_EQ(sent[0].Word(40), 0);
    EXPECT_EQ(sent[0].Word(44), 1);
    EXPECT_EQ(sent[1].Word(20), 0) << "the empty window carries no device";
}

TEST_F(LiveViewPage, RegionZoomFromRightToLeftSwitchesItOff)
{
    CLiveViewWidget* page = MakePage();
    Play(0, 1, 1, 0);
    CAppContext::GetInstance()->m_UiState.m_nActiveWnd[0] = 1;
    // Only the horizontal direction decides: 10 to 60 switches the zoom on, 60 to 10 switches it
    // off, although both drags run downwards. Word 24 carries the result.
    page->slot_RealRange(1, {10, 10}, {60, 40});
    page->slot_RealRange(1, {60, 10}, {10, 40});
    page->slot_RealRange(2, {10, 10}, {60, 40});   // idle window: nothing
    const auto sent = m_logic->Sent(171);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Word(24), 1);
    EXPECT_EQ(sent[1].Word(24), 0);
    EXPECT_GT(sent[0].Word(576), 0) << "the cell's width";
}

TEST_F(LiveViewPage, SnapshotNameUsesThePictureSettingsAndCreatesTheFolder)
{
    CLiveViewWidget* page = MakePage();
    Play(0, 1, 1, 2);
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    // Neither level of this folder exists yet, so MakeSnapshotPath has to create both.
    s.m_strPicturePath = m_dir.path() + "/shots/new";
    for (int type : {0, 1}) {
        s.m_nPicture = type;
        int out = -1;
        const QString path = page->MakeSnapshotPath(1, out);
        EXPECT_EQ(out, type);
        // Channel 2 appears as 3, since names count from 1. The time after the dash varies and is
        // left unchecked.
        EXPECT_TRUE(path.startsWith(s.m_strPicturePath + "/Front_" + TranslateText("LiveView.Channel") + "_3-"))
            << path.toStdString();
        EXPECT_TRUE(path.endsWith(type == 0 ? ".jpg" : ".bmp"));
        EXPECT_TRUE(QDir(s.m_strPicturePath).exists());
    }
    int out = 0;
    EXPECT_TRUE(page->MakeSnapshotPath(2, out).isEmpty()) << "idle window";
    page->SnapshotWnd(*CAppContext::GetInstance()->GetLiveWndState(0, 1));
    // Asking for a path sends nothing; the single 163 comes from SnapshotWnd.
    EXPECT_EQ(m_logic->Sent(163).size(), 1u);
}

TEST_F(LiveViewPage, RefusedRecordingStartResetsTheButton)
{
    CLiveViewWidget* page = MakePage();
    CPlayWndInfo* s = Play(0, 1, 1, 0);
    // Without a record folder the start is refused.
    CAppContext::GetInstance()->m_Settings.m_strHandleRecordPath.clear();
    page->Grid()->SetBtnCheck(1, BTN_RECORD, true);   // the grid toggled it before telling us
    page->slot_OnWndBtnClick(1, BTN_RECORD);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0], TranslateText("LiveView.The directory is not exist!"));
    // The click has already shown the button as pressed, so the page must set it back to match
    // m_bRecord.
    EXPECT_FALSE(page->Grid()->btncheck(1, BTN_RECORD));
    EXPECT_FALSE(s->m_bRecord);
}

TEST_F(LiveViewPage, ImageDialogOnAnIdleWindowGoesNeutralAndSendsNothing)
{
    CLiveViewWidget* page = MakePage();
    CImageAdjustDialog* dlg = page->ImageDialog();
    // Moved away from 64 first, so that loading the neutral values really changes a slider and a
    // request sent by mistake would show.
    dlg->sldBrightness->setValue(100);
    m_logic->Clear();
    dlg->LoadWindowColor(3);
    for (QSlider* s : {dlg->sldBrightness, dlg->sldContrast, dlg->sldSaturation, dlg->sldhue})
        EXPECT_EQ(s->value(), 64);
    EXPECT_TRUE(m_logic->Sent().empty());
}

TEST_F(LiveViewPage, ResetAndColourReportsSendSetRequestsForTheAdjustedPage)
{
    CLiveViewWidget* page = MakePage();
    CLiveViewWidget second(1);
    Play(0, 1, 1, 0);
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_UiState.m_nActiveWnd[0] = 1;
    QAction adjust(nullptr);
    adjust.setData(9);
    // Opening the dialog reads the window's colours with one 167, which is cleared before the set
    // requests are counted.
    page->slot_OnMenuTriggered(&adjust);
    EXPECT_EQ(m_menus.back(), QStringList{"dialog"});
    EXPECT_EQ(m_logic->Sent(167).size(), 1u) << "the window's colours are read";
    m_logic->Clear();
    // Only brightness and hue differ from the neutral 64, so each of the two dialogs moves two
    // sliders.
    emit m_wnd->sig_setColor(70, 64, 64, 50);
    // Both pages' dialogs follow; each slider that moved sends one request.
    EXPECT_EQ(second.ImageDialog()->sldBrightness->value(), 70);
    EXPECT_EQ(page->ImageDialog()->sldhue->value(), 50);
    // Two moved sliders in each of two dialogs make four requests.
    EXPECT_EQ(m_logic->Sent(166).size(), 4u);
    m_logic->Clear();
    page->ImageDialog()->btnReset->click();
    const auto sent = m_logic->Sent(166);
    // The two sliders send one request each while they go back to 64, and the reset adds one more.
    ASSERT_EQ(sent.size(), 3u) << "brightness and hue moved, then all four";
    EXPECT_EQ(sent.back().Word(20), 64);
    EXPECT_EQ(sent.back().Word(24), 64);
}

TEST_F(LiveViewPage, TourStartWithoutPlansOnlyUnchecksAndOtherPagesIgnoreTourLayouts)
{
    CLiveViewWidget* page = MakePage(0);
    ASSERT_EQ(page->TourPlanList()->count(), 0);
    // The click checks the button by itself; with an empty plan list the page has to uncheck it
    // and leave the tour flag at 0.
    page->TourButton()->click();
    EXPECT_FALSE(page->TourButton()->isChecked());
    EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_nTourRunning, 0);
    // A plan position past the end of the list must start nothing either.
    page->StartTourPlan(3);
    EXPECT_FALSE(page->TourButton()->isChecked());

    CLiveViewWidget other(1);
    other.setPageNum(4);
    // Both pages exist when the signal comes, yet only page 0 may change its layout; the other
    // keeps its four windows.
    emit m_wnd->sig_ChangeShowWnd(9);
    EXPECT_EQ(page->Grid()->WindowsPerPage(), 9) << "a tour lays out page 0";
    EXPECT_EQ(other.Grid()->WindowsPerPage(), 4);
}

TEST_F(LiveViewPage, ActivatingWindowsSwitchesSoundOnlyWhenTheWindowChanges)
{
    CLiveViewWidget* page = MakePage();
    CPlayWndInfo* a = Play(0, 0, 1, 0);
    Play(0, 1, 1, 1);
    a->m_bSoundOn = true;
    // Goes to window 1 first, so that the step back to window 0 is a real change. Window 1 has no
    // sound and adds no 164.
    page->slot_onActiveWnd(1);
    page->slot_onActiveWnd(0);
    EXPECT_EQ(m_logic->Sent(164).size(), 1u) << "sound follows to the window that has it";
    page->slot_onActiveWnd(0);
    EXPECT_EQ(m_logic->Sent(164).size(), 1u) << "the same window again changes nothing";
    CAppContext::GetInstance()->m_UiState.m_nTalkDevId = 1;
    page->slot_onActiveWnd(1);
    page->slot_onActiveWnd(0);
    EXPECT_EQ(m_logic->Sent(164).size(), 1u) << "talk keeps the sound as it is";
    // The active window is still tracked during talk; only the sound message is left out.
    EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_nActiveWnd[0], 0);
}

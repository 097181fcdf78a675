// The organization tree of a live page: building from the store, rights, channel items, status
// notifies, moves by dragging, and opening video into the page's windows.

#include "LiveViewFixture.h"
#include "HangGuard.h"

#include <QSignalSpy>

#include "core/InitLanguage.h"
#include "pages/liveview/Organizationswnd.h"

using namespace livepage;
using namespace liveview;

namespace {

// Builds organization trees over a loaded store and follows three paths: from the store into a new
// tree, from a status notify into trees that exist already, and from a double click, drop or
// play-all pass to the messages sent. A tree reads the device state when it is built; afterwards
// it needs a notify, so the order of LoggedIn, construction and notify matters in each test.
// Opening tests read command 161: channel in word 16, stream in 20, device in 40 and window id in
// 48, which is the page times 1000 plus the window.
const std::vector<Dev> kDevices = {
    {1, "Front", 0, 1, 4},          // recorder in the root
    {2, "Door", 5, 2, 1},           // camera in Area
    {3, "Lane", 7, 1, 2},           // recorder in Yard (below Area)
    {4, "Cloudy", 6, 1, 1, 0, 3},   // cloud-id recorder in the cloud group
};

Inner_Msg_t StatusNotify(int dev)
{
    // The notify names only the device. Whether it is logged in is read from the store, so tests
    // set the state there before they emit this.
    Inner_Msg_t m = Inner_Msg_t::Make(1, MSG_NOTIFY);
    m.SetWord(40, dev);
    return m;
}

}  // namespace

class Organizations : public LiveTest
{
};

TEST_F(Organizations, BuildsNestedGroupsAndDevicesWithOfflineIcons)
{
    LoadStore(kDevices);
    COrganizationswnd org(0);
    QTreeWidgetItem* root = org.RootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Devices");
    EXPECT_EQ(org.FindOrgItem(nullptr, 7)->parent(), org.FindOrgItem(nullptr, 5));
    EXPECT_EQ(org.DeviceItem(3)->parent(), org.FindOrgItem(nullptr, 7));
    EXPECT_EQ(org.DeviceItem(1)->text(0), "Front");
    EXPECT_EQ(org.DeviceItem(1)->toolTip(0), "Front");
    // The camera and the recorder are told apart by this number, 3 against 1, without comparing
    // pictures.
    EXPECT_EQ(org.DeviceItem(2)->data(0, COrganizationswnd::kIconKindRole).toInt(), 3);
    EXPECT_EQ(org.DeviceItem(1)->data(0, COrganizationswnd::kIconKindRole).toInt(), 1);
    EXPECT_EQ(org.DeviceItem(1)->childCount(), 0) << "channels come with the login";
    EXPECT_TRUE(org.Tree()->isHeaderHidden());
}

TEST_F(Organizations, RestrictedUserSeesOnlyDevicesAndChannelsWithTheViewRight)
{
    LoadStore(kDevices);
    CUserRights& r = CAppContext::GetInstance()->m_Rights;
    r.m_strUserName = "operator";
    r.m_ChannelRights.clear();
    r.m_DeviceRights.clear();
    // The view right is bit 0, so "1" and "3" grant it and "0" does not. Device 2 has no entry at
    // all and stays hidden like device 3.
    r.m_ChannelRights.insert("1:0", "1");
    r.m_ChannelRights.insert("1:3", "3");
    r.m_ChannelRights.insert("3:0", "0");
    LoggedIn(1);
    // Built after the rights and the login are set, so the constructor alone has to filter devices
    // and channels.
    COrganizationswnd org(0);
    ASSERT_NE(org.DeviceItem(1), nullptr);
    EXPECT_EQ(org.DeviceItem(3), nullptr) << "no view right on any channel";
    EXPECT_EQ(org.DeviceItem(2), nullptr);
    QStringList channels;
    for (int i = 0; i < org.DeviceItem(1)->childCount(); ++i)
        channels << QString::number(Node(org.DeviceItem(1)->child(i))->channel);
    EXPECT_EQ(channels, QStringList({"0", "3"}));
}

TEST_F(Organizations, LoggedInDeviceGetsChannelsOnceAndRemoteControlTexts)
{
    LoadStore(kDevices);
    COrganizationswnd org(0);
    {
        CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(1);
        // Written straight into the store's record, which is then released. It gives the device
        // one channel beyond its four, shown as the remote control.
        d->ExtraChannel = 1;
        d->Release();
    }
    LoggedIn(1);
    Inner_Msg_t n = StatusNotify(1);
    m_wnd->EmitLogicMsgNotify(n);
    const QString ch = TranslateText("LiveView.Channel");
    EXPECT_EQ(ChildTexts(org.DeviceItem(1)),
              QStringList({ch + "1", ch + "2", ch + "3", ch + "4", TranslateText("LiveView.RemoteControl")}));
    m_wnd->EmitLogicMsgNotify(n);
    // The count of 5 is the four channels plus the extra one, so the call describes what is
    // already there.
    m_wnd->CreateDevChannelItem(nullptr, 1, 5, 0, false);
    EXPECT_EQ(org.DeviceItem(1)->childCount(), 5) << "a repeated notify adds nothing";

    // Gone offline: the channels go, the device stays.
    CConfigStore::GetInstance()->SetDeviceState(1, DEVSTATE_LOGGED_OUT);
    m_wnd->EmitLogicMsgNotify(n);
    ASSERT_NE(org.DeviceItem(1), nullptr);
    EXPECT_EQ(org.DeviceItem(1)->childCount(), 0);
}

TEST_F(Organizations, CameraStandsForItsChannelAndAlarmOutputsFollowTheChannels)
{
    std::vector<Dev> devs = kDevices;
    // Two channels and, through the record below, two alarm outputs: children 0 and 1 are the
    // channels, 2 and 3 the outputs.
    devs.push_back({8, "Dh", 0, 1, 2, 3});
    LoadStore(devs);
    {
        CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(8);
        d->AlarmOutChannel = 2;
        d->Release();
    }
    LoggedIn(2);
    LoggedIn(8);
    COrganizationswnd org(0);
    EXPECT_EQ(org.DeviceItem(2)->childCount(), 0) << "the camera item is its channel 0";
    QTreeWidgetItem* dh = org.DeviceItem(8);
    ASSERT_EQ(dh->childCount(), 4);
    // Kind 3 is an alarm output, while kind 2 is a channel.
    EXPECT_EQ(Node(dh->child(2))->kind, 3);
    EXPECT_EQ(dh->child(3)->text(0), TranslateText("LiveView.Alarm output Channel") + "2");
    // Output switched on is reported back; the node follows.
    m_wnd->SetChannelImage(8, 1, 0, false, true);
    EXPECT_EQ(Node(dh->child(3))->outputState, 1);
    EXPECT_EQ(Node(dh->child(2))->outputState, 0);
}

TEST_F(Organizations, ImpossibleChannelCountsBuildNoItems)
{
    // A recorder whose data.xml record claims 2147483647 channels logs in; then its record holds
    // impossible extra channels and alarm outputs, and a signal brings impossible counts itself.
    std::vector<Dev> devs = kDevices;
    devs.push_back({9, "Huge", 0, 1, 2147483647, 3});
    LoadStore(devs);
    // A loop over such a count would run practically without end; the guard sets a limit of 30
    // seconds.
    HangGuard guard(std::chrono::seconds(30), "the organization tree over a device of 2147483647 channels");
    COrganizationswnd org(0);
    Inner_Msg_t huge = StatusNotify(9);
    Inner_Msg_t front = StatusNotify(1);
    LoggedIn(9);
    LoggedIn(1);
    m_wnd->EmitLogicMsgNotify(huge);
    m_wnd->EmitLogicMsgNotify(front);
    ASSERT_NE(org.DeviceItem(9), nullptr);
    // An impossible count gives no channels at all rather than a shortened list, and device 1
    // beside it still gets its four.
    EXPECT_EQ(org.DeviceItem(9)->childCount(), 0);
    EXPECT_EQ(org.DeviceItem(1)->childCount(), 4);

    // Logged out and notified first, so that the next login builds the channels anew from the
    // changed record.
    CConfigStore::GetInstance()->SetDeviceState(9, DEVSTATE_LOGGED_OUT);
    m_wnd->EmitLogicMsgNotify(huge);
    {
        CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(9);
        ASSERT_NE(d, nullptr);
        d->TotalChannel = 3;
        // Added to the three channels this would overflow an int, so the parts have to be judged
        // before they are summed. The three real channels still appear.
        d->ExtraChannel = 2147483647;
        d->AlarmOutChannel = 2147483647;
        d->Release();
    }
    CConfigStore::GetInstance()->SetDeviceState(9, DEVSTATE_LOGGED_IN);
    m_wnd->EmitLogicMsgNotify(huge);
    EXPECT_EQ(org.DeviceItem(9)->childCount(), 3);

    CConfigStore::GetInstance()->SetDeviceState(9, DEVSTATE_LOGGED_OUT);
    m_wnd->EmitLogicMsgNotify(huge);
    // Now the impossible counts come with the call and not from the record. The three children are
    // built from the record's own channel count.
    m_wnd->CreateDevChannelItem(nullptr, 9, 2147483647, 2147483647, false);
    EXPECT_EQ(org.DeviceItem(9)->childCount(), 3) << "no more channels or outputs than the record's own";
}

TEST_F(Organizations, DragsMoveOnlyWhereTheRulesAllow)
{
    LoadStore(kDevices);
    CConfigStore* store = CConfigStore::GetInstance();
    store->SetCloudOrgIds(6, 0);   // group 6 holds a cloud account's devices
    COrganizationswnd org(0);
    // Device 1 needs its channel items before the table below is filled, since two rows point at
    // them.
    LoggedIn(1);
    Inner_Msg_t n = StatusNotify(1);
    m_wnd->EmitLogicMsgNotify(n);
    // Reads the group from the store, so a move is checked there and not just in the tree.
    auto orgOf = [&](int dev) {
        CDeviceRecord* d = store->FindDeviceById(dev);
        const int o = d->OrgID;
        d->Release();
        return o;
    };
    struct Case
    {
        const char* what;
        QTreeWidgetItem* dragged;
        QTreeWidgetItem* target;
        bool moves;
    };
    // The item pointers are taken once for all rows, which works because refused drags leave the
    // items in place. The one allowed move stands last: it takes device 2 out of group 5, which
    // the "same group" row depends on.
    const Case cases[] = {
        {"channel", org.DeviceItem(1)->child(0), org.FindOrgItem(nullptr, 5), false},
        {"onto a channel", org.DeviceItem(2), org.DeviceItem(1)->child(1), false},
        {"same group", org.DeviceItem(2), org.FindOrgItem(nullptr, 5), false},
        {"into the cloud group", org.DeviceItem(2), org.FindOrgItem(nullptr, 6), false},
        {"out of the cloud group", org.DeviceItem(4), org.FindOrgItem(nullptr, 5), false},
        {"group into its own subtree", org.FindOrgItem(nullptr, 5), org.FindOrgItem(nullptr, 7), false},
        {"device to another group", org.DeviceItem(2), org.FindOrgItem(nullptr, 7), true},
    };
    for (const Case& c : cases) {
        const int before = org.Tree()->topLevelItem(0)->childCount();
        QTreeWidgetItem* parentBefore = c.dragged->parent();
        org.slot_drag(c.dragged, c.target);
        if (c.moves)
            EXPECT_EQ(c.dragged->parent(), c.target) << c.what;
        else
            EXPECT_EQ(c.dragged->parent(), parentBefore) << c.what;
        // No row adds or removes a direct child of the root; the allowed move runs between two
        // groups below it.
        EXPECT_EQ(org.Tree()->topLevelItem(0)->childCount(), before) << c.what;
    }
    // The store agrees with the tree: device 2 went to group 7 and device 4 stayed in 6.
    EXPECT_EQ(orgOf(2), 7);
    EXPECT_EQ(orgOf(4), 6);
    // A group moved to the root keeps its devices.
    org.slot_drag(org.FindOrgItem(nullptr, 7), org.RootItem());
    EXPECT_EQ(org.FindOrgItem(nullptr, 7)->parent(), org.RootItem());
    EXPECT_EQ(org.DeviceItem(2)->parent(), org.FindOrgItem(nullptr, 7));
    OrgRecord yard;
    ASSERT_EQ(store->FindOrg(7, yard), 0);
    // OrgID is the parent group's id, so 0 means directly below the root.
    EXPECT_EQ(yard.OrgID, 0);
}

TEST_F(Organizations, EveryPageKeepsItsOwnItemsWhenAnotherPageCloses)
{
    LoadStore(kDevices);
    auto first = std::make_unique<COrganizationswnd>(0);
    COrganizationswnd second(1);
    first.reset();   // page 0's tab closes
    // A second tree for page 0, built while page 1's tree has been there all along. Both must get
    // their items from the same notify.
    COrganizationswnd again(0);
    LoggedIn(1);
    Inner_Msg_t n = StatusNotify(1);
    m_wnd->EmitLogicMsgNotify(n);
    // Comes after the notify has added the channels and must not double them in either tree.
    m_wnd->CreateDevChannelItem(nullptr, 1, 4, 0, false);
    EXPECT_EQ(again.DeviceItem(1)->childCount(), 4);
    EXPECT_EQ(second.DeviceItem(1)->childCount(), 4);
    // One signal has to remove the device from both trees.
    emit m_wnd->sig_DelDevTreeItem(1, true);
    EXPECT_EQ(again.DeviceItem(1), nullptr);
    EXPECT_EQ(second.DeviceItem(1), nullptr);
    emit m_wnd->sig_DelOrgItem(0, true);
    EXPECT_NE(again.RootItem(), nullptr) << "the root is only emptied";
    EXPECT_EQ(again.RootItem()->childCount(), 0);
}

// ---- Opening video ------------------------------------------------------------------------------

TEST_F(Organizations, DoubleClickOpensInTheActiveWindowWithTheChosenStream)
{
    struct Case
    {
        const char* what;
        Dev dev;
        int channel;
        int showMode;
        int stream;
        int autoSwitch;
    };
    // Each row gives the device, the channel clicked, the show mode, and the expected stream and
    // switch flag. In the last row the device has one channel, so channel 1 is the remote control:
    // main stream, fixed.
    const Case cases[] = {
        {"grid", {1, "Front", 0, 1, 4, 0, 0}, 2, 0, 2, 1},
        {"one window", {1, "Front", 0, 1, 4, 0, 0}, 2, 1, 1, 1},
        {"cloud id", {1, "Front", 0, 1, 4, 0, 3}, 1, 0, 2, 0},
        {"adapter kind 4", {1, "Front", 0, 1, 4, 4, 0}, 1, 1, 1, 0},
        {"remote control", {1, "Front", 0, 1, 1, 0, 0}, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        LoadStore({c.dev});
        {
            CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(1);
            // One extra channel for every row; only the last row opens it.
            d->ExtraChannel = 1;
            d->Release();
        }
        LoggedIn(1);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_UiState.m_nLiveShowMode[2] = c.showMode;
        // Window 6 of page 2 gives the id 2006 in the open. The page is then told to move on to
        // 2007.
        ctx->m_UiState.m_nActiveWnd[2] = 6;
        COrganizationswnd org(2);
        QSignalSpy active(m_wnd.get(), SIGNAL(sig_setActiceWnd(int)));
        m_logic->Clear();
        DoubleClick(org, ChannelItem(org, 1, c.channel));
        const auto open = m_logic->Sent(161);
        ASSERT_EQ(open.size(), 1u) << c.what;
        EXPECT_EQ(open[0].Word(40), 1) << c.what;
        EXPECT_EQ(open[0].Word(16), c.channel) << c.what;
        EXPECT_EQ(open[0].Word(20), c.stream) << c.what;
        EXPECT_EQ(open[0].Word(24), 1) << c.what;
        EXPECT_EQ(open[0].Word(48), 2006) << c.what;
        EXPECT_EQ(open[0].Word(52), c.autoSwitch) << c.what;
        ASSERT_EQ(active.size(), 1) << c.what;
        EXPECT_EQ(active[0][0].toInt(), 2007) << c.what;
        // Windows and monitor state from this row would otherwise still be in use when the next
        // row opens the same channel.
        bridgetest::ResetContext();
        CMonitorHandle::ReleaseInstance();
    }
}

TEST_F(Organizations, TwoDoubleClicksFillTwoWindowsAndAPlayingChannelClosesEverywhere)
{
    LoadStore(kDevices);
    LoggedIn(1);
    COrganizationswnd org(0);
    // The page moves its active window when told; here the test does it.
    QObject::connect(m_wnd.get(), &FatherTabWidget::sig_setActiceWnd,
            [](int id) { CAppContext::GetInstance()->m_UiState.m_nActiveWnd[id / 1000] = id % 1000; });
    DoubleClick(org, ChannelItem(org, 1, 0));
    // The fake layer does not answer the open by itself, so the channel is marked as playing by
    // hand.
    Playing(1, 0);
    DoubleClick(org, ChannelItem(org, 1, 1));
    const auto open = m_logic->Sent(161);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].Word(48), 0);
    EXPECT_EQ(open[1].Word(48), 1);
    // After opening in windows 0 and 1 the active window stands at 2, ready for the next open.
    EXPECT_EQ(CAppContext::GetInstance()->m_UiState.m_nActiveWnd[0], 2);

    // Channel 0 plays and records: closing asks first; Cancel keeps it.
    CConfigStore::GetInstance()->SetChannelRecording(ChannelKey(1, 0), true);
    m_answer = 0;
    m_logic->Clear();
    DoubleClick(org, ChannelItem(org, 1, 0));
    EXPECT_EQ(m_asked.size(), 1u);
    // Cancel must leave the stream alone: no 152, the message that closes a channel.
    EXPECT_TRUE(m_logic->Sent(152).empty());
    m_answer = 1;
    DoubleClick(org, ChannelItem(org, 1, 0));
    EXPECT_EQ(m_logic->Sent(152).size(), 1u) << "closed in the window that shows it";
    // Counted since the last Clear, so neither double click opened the channel again.
    EXPECT_TRUE(m_logic->Sent(161).empty());
}

TEST_F(Organizations, TourWindowAsksBeforeAnythingOpensThere)
{
    LoadStore(kDevices);
    LoggedIn(1);
    COrganizationswnd org(0);
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->m_UiState.m_nTourRunning = 1;
    // Type 3 marks a window that belongs to the running tour.
    ctx->GetLiveWndState(0, 5)->m_nWndType = 3;
    m_answer = 0;
    org.slot_DragEvent(ChannelItem(org, 1, 2), 5);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0], TranslateText("LiveView.The window is polling now,the operation will stop polling until "
                                        "you close the window again,continue or not?"));
    EXPECT_TRUE(m_logic->Sent(161).empty());
    m_answer = 1;
    // The same drop once more, now agreed to. It goes to window 5, which the drop names, not to
    // the active window.
    org.slot_DragEvent(ChannelItem(org, 1, 2), 5);
    const auto open = m_logic->Sent(161);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].Word(48), 5);
    // An item of another tree is never read as ours.
    QTreeWidget other;
    auto* stranger = new QTreeWidgetItem(&other);
    // The foreign item carries a number of its own in its data, and the tree must not take that
    // for one of its nodes.
    stranger->setData(0, 33, qlonglong(12345));
    org.slot_DragEvent(stranger, 6);
    EXPECT_EQ(m_logic->Sent(161).size(), 1u);
}

TEST_F(Organizations, DoubleClickOnALoggedOutRecorderLogsItIn)
{
    LoadStore(kDevices);
    COrganizationswnd org(0);
    DoubleClick(org, org.DeviceItem(1));
    // Command 202 asks for a login and carries the device in word 40.
    const auto login = m_logic->Sent(202);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].Word(40), 1);
    EXPECT_TRUE(m_logic->Sent(161).empty());
    LoggedIn(1);
    m_logic->Clear();
    DoubleClick(org, org.DeviceItem(1));
    EXPECT_TRUE(m_logic->Sent().empty()) << "a logged-in recorder's item opens nothing";
}

TEST_F(Organizations, PlayAllFillsFreeWindowsOnceAndStopsAtAGroup)
{
    // A flat store without groups, because the pass ends at the first group below the root.
    LoadStore({{1, "Front", 0, 1, 3}, {2, "Door", 0, 2, 1}, {3, "Lane", 0, 1, 2}}, false);
    for (int id : {1, 2, 3})
        LoggedIn(id);
    CAppContext* ctx = CAppContext::GetInstance();
    ctx->GetLiveWndState(1, 1)->m_nPlayState = 1;   // a window that plays already is skipped
    COrganizationswnd org(1);
    org.PlayAllPass();
    std::vector<int> windows;
    for (const Inner_Msg_t& m : m_logic->Sent(161)) {
        windows.push_back(m.Word(48));
        // The pass opens on the sub stream and keeps it fixed, unlike a double click in a grid.
        EXPECT_EQ(m.Word(20), 2);
        EXPECT_EQ(m.Word(52), 0);
    }
    // Three, one and two channels make six opens. Window 1 is taken, so the second channel goes to
    // 1002 and the rest follow.
    EXPECT_EQ(windows, std::vector<int>({1000, 1002, 1003, 1004, 1005, 1006}));
    // Second showing: every device has FirstPlay now; nothing opens in free windows.
    for (int i = 0; i < 75; ++i)
        ctx->GetLiveWndState(1, i)->Reset();
    // All windows are free again at this point, so only FirstPlay can keep the pass from opening.
    m_logic->Clear();
    org.PlayAllPass();
    EXPECT_TRUE(m_logic->Sent(161).empty());
    CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(2);
    EXPECT_TRUE(d->FirstPlay);
    d->Release();

    // Playing channels grow the split to hold them.
    QSignalSpy grow(&org, &COrganizationswnd::sig_ChangeWndNum);
    // One window is too few for the two channels marked as playing next, so the tree asks for 2.
    ctx->m_UiState.m_nWndCount = 1;
    Playing(1, 0);
    Playing(1, 1);
    org.PlayAllPass();
    ASSERT_GE(grow.size(), 1);
    EXPECT_EQ(grow.last()[0].toInt(), 2);
}

TEST_F(Organizations, PlayAllEndsAtTheFirstGroupAmongTheRootsChildren)
{
    LoadStore(kDevices);   // Area and the cloud group come before the root's devices
    // The device is logged in and could play, so the missing opens are due to the group alone.
    LoggedIn(1);
    COrganizationswnd org(0);
    org.PlayAllPass();
    EXPECT_TRUE(m_logic->Sent(161).empty());
}

TEST_F(Organizations, PlayAllStopsPastTheLastWindow)
{
    // 128 channels for 75 windows: the pass ends after window 74 and leaves the other 53 channels
    // closed.
    LoadStore({{1, "Big", 0, 1, 64}, {2, "Big2", 0, 1, 64}}, false);
    LoggedIn(1);
    LoggedIn(2);
    COrganizationswnd org(0);
    org.PlayAllPass();
    const auto open = m_logic->Sent(161);
    ASSERT_EQ(open.size(), 75u);
    EXPECT_EQ(open.back().Word(48), 74);
}

// The page is shown (its play-all pass runs) while a channel the operator opened still waits for
// its result: the pass leaves that window to its open, which plays when the result comes.
TEST_F(Organizations, PlayAllLeavesAWindowWhoseOpenIsUnderWay)
{
    LoadStore({{1, "Front", 0, 1, 2}}, false);
    LoggedIn(1);
    {
        // Shown before: the pass fills no free windows, it only revisits the held ones.
        CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(1);
        ASSERT_NE(d, nullptr);
        // The change is made on a copy, so the record from the store can be released before
        // ModifyDevice writes the copy back.
        CDeviceRecord shown(*d);
        d->Release();
        shown.FirstPlay = true;
        CConfigStore::GetInstance()->ModifyDevice(1, shown);
    }
    COrganizationswnd org(0);
    DoubleClick(org, ChannelItem(org, 1, 0));
    ASSERT_EQ(m_logic->Sent(161).size(), 1u);
    CPlayWndInfo* window = CAppContext::GetInstance()->GetLiveWndState(0, 0);
    // The window belongs to the channel as soon as the open is sent, long before it plays. This is
    // what the pass has to respect.
    ASSERT_TRUE(window->IsChannel(1, 0));
    m_logic->Clear();

    org.PlayAllPass();
    // Checked over all commands, so a close followed by a new open would fail here too.
    EXPECT_TRUE(m_logic->Sent().empty()) << "nothing closed or opened again";

    m_logic->Notify(bridgetest::OpenResultNotify(1, 0, 0, 0));
    // The result is handled once it titles the window (its last step); then nothing was closed.
    EXPECT_TRUE(bridgetest::PumpUntil([&] { return !window->m_strTitle.isEmpty(); }, 10000))
        << "the result titled the window";
    // The late result still finds its window and turns it to playing.
    EXPECT_EQ(window->m_nPlayState, 1);
    EXPECT_TRUE(window->IsChannel(1, 0));
    EXPECT_TRUE(m_logic->Sent(152).empty()) << "the stream opened is kept";
}

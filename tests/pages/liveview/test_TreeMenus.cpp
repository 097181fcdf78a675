// Context menus of the organization tree: which entries a device, channel or group offers and
// what the entries send.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include <cstring>

#include "LiveViewFixture.h"
#include "core/InitLanguage.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/liveview/VideoGroupAddDialog.h"

using namespace livepage;
using namespace liveview;

namespace {

// An action whose data is not a number is listed as 0 and not left out, so comparing the whole
// list also catches an unexpected entry.
std::vector<int> Ids(QMenu* menu)
{
    std::vector<int> out;
    for (QAction* a : menu->actions())
        out.push_back(a->data().toInt());
    return out;
}

// Returns the text of the first entry with this id, or a null string if the menu lacks it, so a
// missing entry fails the comparison instead of crashing the test.
QString TextOf(QMenu* menu, int id)
{
    for (QAction* a : menu->actions())
        if (a->data().toInt() == id)
            return a->text();
    return QString();
}

}  // namespace

// Fixture for the organization tree's menus, which the tests reach in two ways. MenuOf builds a
// menu so that its entries can be read. Pick goes through the right click slot, where the runner
// notes the ids and triggers the entry in m_pick. The effect is then read from the messages
// m_logic recorded, from signals or from the store.
class TreeMenus : public LiveTest
{
protected:
    void SetUp() override
    {
        LiveTest::SetUp();
        // Set on the class and bound to this fixture, so it has to be removed again in TearDown.
        CLiveViewWidget::SetMenuRunner([this](QMenu* menu) {
            m_menus.push_back(Ids(menu));
            for (QAction* a : menu->actions()) {
                if (a->data().toInt() == m_pick) {
                    a->trigger();
                    // A click chooses one entry, so the remaining actions are not looked at once
                    // it has run.
                    break;
                }
            }
        });
    }
    void TearDown() override
    {
        CLiveViewWidget::SetMenuRunner(nullptr);
        SetDialogHook(nullptr);
        LiveTest::TearDown();
    }
    // A top-level organization added as an import or the operator adds one; its id.
    static int AddOrg(const char* name, int type)
    {
        OrgRecord org;
        // Copies at most one byte less than the field holds, so a longer name is cut and the last
        // byte stays as OrgRecord set it.
        std::strncpy(org.OrgName, name, sizeof org.OrgName - 1);
        org.OrgType = type;
        return CConfigStore::GetInstance()->AddOrg(org);
    }
    // Changes the device's record in the store directly. Call it after LoadStore, which supplies
    // the record, and before the menu is built from it.
    static void Shape(int id, int connectMode, int talk, int cloudOnline = 0)
    {
        CDeviceRecord* d = CConfigStore::GetInstance()->FindDeviceById(id);
        // Inside a helper, ASSERT leaves only the helper; the calling test goes on after the
        // failure.
        ASSERT_NE(d, nullptr);
        d->ConnectMode = connectMode;
        d->AudioChannel = talk;
        d->CloudOnline = static_cast<uint8_t>(cloudOnline);
        // The lookup handed out a reference to the record, which is given back here after the last
        // use.
        d->Release();
    }
    // The menu of an item, or null; the menu is built, not run.
    static std::unique_ptr<QMenu> MenuOf(COrganizationswnd& org, QTreeWidgetItem* item)
    {
        // BuildItemMenu hands the menu over to its caller, so the unique_ptr deletes it. When it
        // is used as a temporary, the menu lives until the end of that statement.
        return std::unique_ptr<QMenu>(org.BuildItemMenu(item));
    }
    // Sets m_pick before the click, because the runner is called while the slot is still running.
    // The item is made current first, since the slot gets the current index.
    void Pick(COrganizationswnd& org, QTreeWidgetItem* item, int id)
    {
        m_pick = id;
        org.Tree()->setCurrentItem(item);
        org.slot_rightclick(org.Tree()->currentIndex());
    }
    std::vector<std::vector<int>> m_menus;
    int m_pick = 0;
};

TEST_F(TreeMenus, DeviceMenusFollowStateKindAdapterAddressAndConnectMode)
{
    // The values of Dev are read as id, name, group, kind, channel count, adapter and address
    // mode. State 0 is logged out, 2 logged in and 3 a lost connection.
    struct Case
    {
        const char* what;
        Dev dev;
        int state;
        int connectMode;
        int talk;
        int cloudOnline;
        bool configRight;
        std::vector<int> ids;  // empty: no menu
    };
    // Most rows change one or two values of the plain "recorder" row, so the difference between
    // the lists shows what a value does. Without the config right, for example, only 300
    // disappears, while connect mode 2 removes 300, 301 and 302. The order of the ids is compared
    // too.
    const Case cases[] = {
        {"recorder logged out", {1, "R", 0, 1, 4, 0, 0}, 0, 0, 0, 0, true, {330}},
        {"camera logged out", {1, "C", 0, 2, 1, 0, 0}, 0, 0, 0, 0, true, {307, 308, 330}},
        {"camera adapter 12 logged out", {1, "C", 0, 2, 1, 12, 0}, 0, 0, 0, 0, true, {330}},
        {"connection lost", {1, "R", 0, 1, 4, 0, 0}, 3, 0, 0, 0, true, {}},
        {"recorder", {1, "R", 0, 1, 4, 0, 0}, 2, 0, 4, 0, true, {300, 301, 332, 302, 305, 306, 309, 310, 311, 312, 331}},
        {"recorder without config right", {1, "R", 0, 1, 4, 0, 0}, 2, 0, 4, 0, false,
         {301, 332, 302, 305, 306, 309, 310, 311, 312, 331}},
        {"recorder connect mode 2", {1, "R", 0, 1, 4, 0, 0}, 2, 2, 4, 0, true, {332, 305, 306, 309, 310, 311, 312, 331}},
        {"network recorder talks three ways", {1, "N", 0, 4, 4, 0, 0}, 2, 5, 2, 0, true,
         {300, 301, 332, 302, 303, 304, 305, 306, 309, 310, 311, 312, 331}},
        {"camera", {1, "C", 0, 2, 1, 0, 0}, 2, 0, 1, 0, true, {300, 301, 332, 302, 307, 308, 331}},
        {"camera kind 3", {1, "C", 0, 3, 1, 0, 0}, 2, 0, 0, 0, true, {332, 307, 308, 331}},
        {"camera kind 9 adapter 1", {1, "C", 0, 9, 4, 1, 0}, 2, 0, 0, 0, true, {301, 310, 311, 312, 331}},
        {"recorder adapter 1", {1, "R", 0, 1, 4, 1, 0}, 2, 0, 4, 0, true, {331}},
        {"adapter 10", {1, "R", 0, 1, 4, 10, 0}, 2, 0, 0, 0, true, {301, 305, 306, 309, 310, 311, 312, 331}},
        {"adapter 4", {1, "R", 0, 1, 4, 4, 0}, 2, 0, 0, 0, true, {305, 306, 310, 311, 312, 331}},
        {"adapter 6 cloud id", {1, "R", 0, 1, 4, 6, 3}, 2, 0, 0, 0, true, {311, 312, 331}},
        {"adapter 12", {1, "R", 0, 1, 4, 12, 0}, 2, 0, 0, 0, true, {305, 306, 312, 331}},
        {"cloud id offline", {1, "R", 0, 1, 4, 0, 3}, 2, 0, 0, 0, true, {332, 305, 306, 311, 312, 331}},
        {"cloud id online", {1, "R", 0, 1, 4, 0, 3}, 2, 0, 0, 1, true, {300, 301, 332, 305, 306, 311, 312, 331}},
        {"camera kind 9", {1, "C", 0, 9, 4, 0, 0}, 2, 0, 0, 0, true, {300, 301, 332, 310, 311, 312, 331}},
        {"address mode 9", {1, "R", 0, 1, 4, 0, 9}, 2, 0, 0, 0, true, {332, 305, 306, 309, 310, 311, 312, 331}},
    };
    for (const Case& c : cases) {
        // Store, device values, state and rights are all set before the tree is made, so each case
        // starts from its own device 1.
        LoadStore({c.dev});
        Shape(1, c.connectMode, c.talk, c.cloudOnline);
        CConfigStore::GetInstance()->SetDeviceState(1, c.state);
        // Clears the bit with the value 64 and leaves the others set, giving 0xFFBF. That bit
        // decides whether entry 300 is offered.
        CAppContext::GetInstance()->m_Rights.m_nMenuRight = c.configRight ? 0xFFFF : 0xFFFF & ~64u;
        COrganizationswnd org(0);
        auto menu = MenuOf(org, org.DeviceItem(1));
        // An empty list stands for no menu at all: the result must be null, not a menu without
        // entries.
        if (c.ids.empty()) {
            EXPECT_EQ(menu, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(menu, nullptr) << c.what;
        EXPECT_EQ(Ids(menu.get()), c.ids) << c.what;
    }
}

TEST_F(TreeMenus, GroupsChannelsAndEmptySpace)
{
    LoadStore({{1, "R", 5, 1, 4}});
    LoggedIn(1);
    const int cloudId = AddOrg("Cloud accounts", kOrgTypeDanaleCloud);
    // The counterpart of the group above: an ordinary type under the translated cloud name, where
    // the other has the cloud type under a free name. Only the type may decide whether there is a
    // menu.
    const int named = AddOrg(TranslateText("danale").toUtf8().constData(), 0);
    COrganizationswnd org(0);
    EXPECT_EQ(Ids(MenuOf(org, org.FindOrgItem(nullptr, 5)).get()), (std::vector<int>{321, 323}));
    QTreeWidgetItem* cloud = org.FindOrgItem(nullptr, cloudId);
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(Node(cloud)->kind, 4);
    EXPECT_EQ(MenuOf(org, cloud), nullptr) << "cloud account groups have no menu";
    EXPECT_EQ(Ids(MenuOf(org, org.FindOrgItem(nullptr, named)).get()), (std::vector<int>{321, 323}))
        << "a group is not recognised by a translated name";
    EXPECT_EQ(Ids(MenuOf(org, ChannelItem(org, 1, 2)).get()), (std::vector<int>{307, 308}));
    // m_pick is still 0 here, so the runner notes the menu without triggering the entry, and no
    // dialog opens.
    org.slot_RClickAddGroup();
    EXPECT_EQ(m_menus.back(), std::vector<int>{322});
}

TEST_F(TreeMenus, TalkSwitchesBetweenDevicesAndModes)
{
    // Device 1 is a network recorder, which offers the three talk entries 302, 303 and 304.
    LoadStore({{1, "N", 0, 4, 4}, {2, "R", 0, 1, 4}});
    for (int id : {1, 2}) {
        LoggedIn(id);
        Shape(id, 0, 2);
    }
    CAppContext* ctx = CAppContext::GetInstance();
    COrganizationswnd org(0);
    QTreeWidgetItem* a = org.DeviceItem(1);
    QTreeWidgetItem* b = org.DeviceItem(2);

    // Drops what the setup has sent, so the sequence checked at the end starts with the first talk
    // request.
    m_logic->Clear();
    Pick(org, a, 303);
    EXPECT_EQ(ctx->m_UiState.m_nTalkDevId, 1);
    EXPECT_TRUE(org.TalkFlag(2));
    auto menuA = MenuOf(org, a);
    // Only the entry of the running mode changes to its stop text; the other two still offer to
    // start.
    EXPECT_EQ(TextOf(menuA.get(), 303), TranslateText("LiveView.StopIPCTalk"));
    EXPECT_EQ(TextOf(menuA.get(), 302), TranslateText("LiveView.StartTalk"));
    EXPECT_EQ(TextOf(menuA.get(), 304), TranslateText("LiveView.StartBroadcast"));

    // Device 1 is still talking. Starting on device 2 must stop it first, as talk runs with one
    // device at a time, and its entry goes back to the start text.
    Pick(org, b, 302);
    EXPECT_EQ(ctx->m_UiState.m_nTalkDevId, 2);
    EXPECT_EQ(TextOf(MenuOf(org, b).get(), 302), TranslateText("LiveView.StopTalk"));
    EXPECT_EQ(TextOf(MenuOf(org, a).get(), 303), TranslateText("LiveView.StartIPCTalk"));

    // Choosing the running entry a second time ends the talk, and the device id returns to 0.
    Pick(org, b, 302);
    EXPECT_EQ(ctx->m_UiState.m_nTalkDevId, 0);

    struct Sent
    {
        int cmd;
        int dev;
        int mode;
    };
    // 352 starts a talk and 353 ends one. Entry 303 starts mode 2 and entry 302 mode 1. The stop
    // for device 1 must come before the start for device 2. The 0 in the stop rows is not
    // compared.
    const Sent expect[] = {{352, 1, 2}, {353, 1, 0}, {352, 2, 1}, {353, 2, 0}};
    std::vector<Inner_Msg_t> talk;
    for (const Inner_Msg_t& m : m_logic->Sent())
        if (m.command == 352 || m.command == 353)
            talk.push_back(m);
    // Stops the test on a wrong count, because the loop below reads four elements by index.
    ASSERT_EQ(talk.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(talk[i].command, expect[i].cmd) << i;
        EXPECT_EQ(talk[i].Word(40), expect[i].dev) << i;
        if (talk[i].command == 352) {
            EXPECT_EQ(talk[i].Word(16), 2) << i;
            EXPECT_EQ(talk[i].Word(20), expect[i].mode) << i;
        }
    }
}

TEST_F(TreeMenus, OpenAllFillsTheActiveScreenAndOpenAllMainStopsAtTheLastWindow)
{
    struct Case
    {
        const char* what;
        int action;
        int active;
        int count;
        std::vector<int> windows;
        int stream;
        int autoSwitch;
        int nextActive;
    };
    // Entry 309 stays on the active screen. With 4 windows and window 5 active, the screen is 4 to
    // 7, so three of the four channels open in 5, 6 and 7 and the active window wraps to 4.
    // Entries 310 and 311 run on past the active window: from 73 only 73 and 74 are left, and 74
    // stays active, while from 1 the four channels fill 1 to 4 and 5 is next.
    const Case cases[] = {
        {"309 first screen", 309, 2, 4, {2, 3}, 2, 1, 0},
        {"309 second screen", 309, 5, 4, {5, 6, 7}, 2, 1, 4},
        {"310 from window 73", 310, 73, 16, {73, 74}, 1, 0, 74},
        {"311 from window 1", 311, 1, 16, {1, 2, 3, 4}, 2, 0, 5},
    };
    for (const Case& c : cases) {
        LoadStore({{1, "R", 0, 1, 4}});
        LoggedIn(1);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_UiState.m_nWndCount = c.count;
        ctx->m_UiState.m_nActiveWnd[1] = c.active;
        COrganizationswnd org(1);
        QSignalSpy active(m_wnd.get(), SIGNAL(sig_setActiceWnd(int)));
        m_logic->Clear();
        Pick(org, org.DeviceItem(1), c.action);
        const auto open = m_logic->Sent(161);
        ASSERT_EQ(open.size(), c.windows.size()) << c.what;
        for (size_t i = 0; i < open.size(); ++i) {
            // Channels are counted from 0 whichever window comes first. The window is sent as page
            // * 1000 + window, so window 2 of page 1 is 1002.
            EXPECT_EQ(open[i].Word(16), int(i)) << c.what;
            EXPECT_EQ(open[i].Word(48), 1000 + c.windows[i]) << c.what;
            EXPECT_EQ(open[i].Word(20), c.stream) << c.what;
            EXPECT_EQ(open[i].Word(52), c.autoSwitch) << c.what;
        }
        // The active window is announced once for the whole run, not after each channel.
        ASSERT_EQ(active.size(), 1) << c.what;
        EXPECT_EQ(active[0][0].toInt(), 1000 + c.nextActive) << c.what;
        // The windows opened by this case are kept in shared objects. Without the reset the next
        // case would find them in use.
        bridgetest::ResetContext();
        CMonitorHandle::ReleaseInstance();
    }
}

TEST_F(TreeMenus, DeviceActionsSendTheirRequests)
{
    LoadStore({{1, "R", 0, 1, 4}, {2, "Off", 0, 1, 4}});
    LoggedIn(1);
    COrganizationswnd org(0);
    struct Case
    {
        int dev;
        int action;
        int cmd;
    };
    // Device 2 stays logged out because entry 330 is offered in that state, while the other three
    // entries need a device that is logged in.
    const Case cases[] = {{1, 301, 278}, {1, 331, 206}, {2, 330, 202}, {1, 305, 264}};
    for (const Case& c : cases) {
        m_logic->Clear();
        Pick(org, org.DeviceItem(c.dev), c.action);
        const auto sent = m_logic->Sent(c.cmd);
        ASSERT_EQ(sent.size(), 1u) << c.action;
        EXPECT_EQ(sent[0].Word(40), c.dev) << c.action;
    }
    // Only the messages of the last case are left, so this shows that entry 305 does not send 278
    // as well.
    EXPECT_EQ(m_logic->Sent(278).empty(), true);
}

TEST_F(TreeMenus, ChoosingTheStreamAChannelPlaysClosesItAndTheOtherReopens)
{
    LoadStore({{1, "R", 0, 1, 4}});
    LoggedIn(1);
    CAppContext* ctx = CAppContext::GetInstance();
    // The channel plays in window 0 while window 3 is active, so a reopened stream shows by its
    // number which of the two was used.
    ctx->m_UiState.m_nActiveWnd[0] = 3;
    COrganizationswnd org(0);
    // The channel's play info and the window's state must describe the same playback: channel 2 of
    // device 1 on stream 1, in window 0.
    ChannelPlayInfo play;
    play.Playing = 1;
    play.Stream = 1;
    CConfigStore::GetInstance()->SetChannelPlayInfo(ChannelKey(1, 2), play);
    CPlayWndInfo* s = ctx->GetLiveWndState(0, 0);
    s->m_nDevID = 1;
    s->m_nChannel = 2;
    s->m_nPlayState = 1;
    s->m_nOpened = 1;
    s->m_nWndType = 1;
    QSignalSpy active(m_wnd.get(), SIGNAL(sig_setActiceWnd(int)));

    m_logic->Clear();
    Pick(org, ChannelItem(org, 1, 2), 307);
    EXPECT_TRUE(m_logic->Sent(161).empty()) << "main stream again closes";
    EXPECT_TRUE(active.isEmpty());

    m_logic->Clear();
    // Stream 2 is not the one in the play info, so the channel is opened again. It goes to the
    // active window 3, not back to window 0, and the active window moves on to 4.
    Pick(org, ChannelItem(org, 1, 2), 308);
    const auto open = m_logic->Sent(161);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].Word(20), 2);
    EXPECT_EQ(open[0].Word(48), 3);
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0][0].toInt(), 4);
}

TEST_F(TreeMenus, GroupEntriesAddRenameAndDelete)
{
    LoadStore({{1, "R", 5, 1, 4}});
    CConfigStore* store = CConfigStore::GetInstance();
    COrganizationswnd org(0);
    // A tree for another page, which shows whether the changes made through the first one reach
    // it.
    COrganizationswnd other(2);
    // One hook serves both dialogs of this test; the mode decides whether the name for a new group
    // or for the rename is entered.
    SetDialogHook([](QDialog& dlg) {
        auto& d = static_cast<CVideoGroupAddDialog&>(dlg);
        EXPECT_EQ(d.Kind(), 0);
        d.lineGroudName->setText(d.IsAddMode() ? "Depot" : "Zone");
        d.slot_btnAdd();
        return 0;
    });
    m_pick = 322;
    org.slot_RClickAddGroup();
    const int depot = store->FindOrgIdByName("Depot");
    ASSERT_NE(depot, 0);
    EXPECT_NE(other.FindOrgItem(nullptr, depot), nullptr) << "every page's tree shows the new group";

    // Group 5 holds the device. The rename must keep the id and change the name in the store and
    // in the other page's tree.
    Pick(org, org.FindOrgItem(nullptr, 5), 323);
    EXPECT_EQ(store->FindOrgIdByName("Zone"), 5);
    EXPECT_EQ(other.FindOrgItem(nullptr, 5)->text(0), "Zone");

    // With 0 the question is answered with Cancel and the group must stay; the same click with 1
    // then removes it.
    m_answer = 0;
    Pick(org, org.FindOrgItem(nullptr, depot), 321);
    EXPECT_NE(store->FindOrgIdByName("Depot"), 0);
    m_answer = 1;
    Pick(org, org.FindOrgItem(nullptr, depot), 321);
    EXPECT_EQ(store->FindOrgIdByName("Depot"), 0);
    EXPECT_EQ(other.FindOrgItem(nullptr, depot), nullptr);
}

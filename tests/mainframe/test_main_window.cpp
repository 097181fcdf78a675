// The main window: tabs and the new-tab page, the 18-tab limit, tab moves between windows,
// the device and organization operations, the daily time check, stopping local recordings,
// the shutdown order and the exit.

#include "MainWindowKit.h"
#include "../plan/BackupKit.h"
#include "../widgets/WidgetTestSkin.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QTreeWidget>

#include <atomic>
#include <iterator>
#include <thread>

#include "core/InitLanguage.h"
#include "mainframe/ChildTabWidget.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/Newtab.h"
#include "mainframe/TabPages.h"
#include "pages/devices/DeviceOps.h"
#include "pages/emap/EMapDlg.h"
#include "pages/emap/MapDocument.h"
#include "pages/plan/Client.h"
#include "pages/event/EventWidget.h"
#include "pages/liveview/LiveViewWidget.h"
#include "pages/playback/PlayBackWidget.h"
#include "widgets/PictureToolButton.h"

using namespace mainwintest;

namespace {

// The cases build a real main window through Stage, act on it as a user or another page would, and
// read back tab names, emitted signals and the messages queued for the logic layer. Stage supplies
// the store, the skin and the answers to questions, and its end closes the window. Pages belong to
// the page factory, not to the window, so they outlive it and come back in the next one. Rights,
// settings and UI state are shared by the process, which is why cases set them before the step
// that reads them.
CNewtab* NewTabPageAt(QTabWidget* w, int i) { return qobject_cast<CNewtab*>(w->widget(i)); }

// ---- the new-tab page ------------------------------------------------------------------------

TEST(NewTabPage, TilesFollowTheMenuRights)
{
    Stage stage;
    // The last mask is 0x8040: two bits set, two tiles shown. With 0x0000 no tile is left, yet the
    // page itself still builds.
    struct Case { quint64 mask; QStringList visible; } cases[] = {
        {0xFFFF, {"LiveView", "Event", "Playback", "E_Map", "Log", "DevideCFG", "User", "Device", "TourTask",
                  "EventConfig", "RecordPlan"}},
        {0x0000, {}},
        {0x0001, {"E_Map"}},
        {0x8000 | 0x0040, {"LiveView", "DevideCFG"}},
    };
    for (const Case& c : cases) {
        CAppContext::GetInstance()->m_Rights.m_nMenuRight = c.mask;
        CNewtab page;
        QStringList visible;
        for (CPictureToolButton* b : page.findChildren<CPictureToolButton*>()) {
            // The page is never shown, so isVisible() would be false for every tile. isHidden()
            // tells whether the tile itself was hidden.
            if (!b->isHidden())
                visible << b->objectName();
        }
        visible.sort();
        QStringList expected = c.visible;
        expected.sort();
        EXPECT_EQ(visible, expected) << std::hex << c.mask;
        // The three sections are there whatever the rights.
        EXPECT_FALSE(page.Form().frame_Operation->isHidden());
        EXPECT_FALSE(page.Form().frame_Configration->isHidden());
    }
}

TEST(NewTabPage, ClickEmitsThePageKindAndHoverDescribesIt)
{
    Stage stage;
    CAppContext::GetInstance()->m_Rights.m_nMenuRight = 0x0001;
    CNewtab page;
    std::vector<int> opened;
    QObject::connect(&page, &CNewtab::sig_TabOpen, [&](tab_type t) { opened.push_back(t); });
    page.Form().E_Map->click();
    EXPECT_EQ(opened, std::vector<int>{TAB_EMAP});
    // The hover signal is emitted directly in place of a real mouse. Playback is hidden under mask
    // 0x0001, but its description does not depend on the rights.
    emit page.Form().Playback->sig_mousestay();
    EXPECT_EQ(page.Form().label_Seach_hover->text(),
              TranslateText("NewTab.Search and playback remote video files of the channel group, and export operation."));
    emit page.Form().E_Map->sig_mousestay();
    EXPECT_EQ(page.Form().label_Seach_hover->text(), TranslateText("NewTab.set E-Map"));
    emit page.Form().E_Map->sig_mouseleave();
    EXPECT_TRUE(page.Form().label_Seach_hover->text().isEmpty());
    EXPECT_TRUE(page.Form().lable_Operation_hover->text().isEmpty());
}

// ---- opening, closing, the strip ----------------------------------------------------------------

TEST(MainTabs, ATileReplacesItsNewTabPageAndAnOpenPageComesForward)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    // With no session to restore, the window falls back to a lone new-tab page.
    w->RestoreLastPage();
    ASSERT_EQ(TabNames(w), QStringList{NewTab()});
    NewTabPageAt(w, 0)->Form().Playback->click();
    EXPECT_EQ(TabNames(w), QStringList{TabTitle(TAB_PLAYBACK)});
    w->AddNewTab();
    // Playback is already open, so the click selects it at index 1 and leaves the new-tab page at
    // index 0 unused instead of replacing it.
    NewTabPageAt(w, 0)->Form().Playback->click();
    EXPECT_EQ(TabNames(w), (QStringList{NewTab(), TabTitle(TAB_PLAYBACK)}));
    EXPECT_EQ(w->currentIndex(), 1);
}

TEST(MainTabs, LiveViewsOpenTheFirstFreePageAndAllFourBringTheFirstForward)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->OpenTabForRestore(TAB_LIVEVIEW);
    w->OpenTabForRestore(TAB_LIVEVIEW);
    w->AddNewTab();
    // Restored pages are appended and the new-tab page goes to the front, so the strip is new tab,
    // 1, 2. Pages 1 and 2 are taken, so page 3 replaces the new-tab page at index 0.
    w->slot_TabOpen(TAB_LIVEVIEW);
    EXPECT_EQ(TabNames(w), (QStringList{Live(3), Live(1), Live(2)}));
    w->AddNewTab();
    w->slot_TabOpen(TAB_LIVEVIEW);
    EXPECT_EQ(TabNames(w).count(Live(4)), 1);
    const int before = w->count();
    w->AddNewTab();
    w->slot_TabOpen(TAB_LIVEVIEW);
    EXPECT_EQ(w->count(), before + 1);  // nothing opened, the new-tab page stays
    // The strip now runs new tab, 4, 3, 1, 2, so "first" means the lowest page number and not the
    // leftmost tab.
    EXPECT_EQ(w->TabName(w->currentIndex()), Live(1));
}

TEST(MainTabs, PagesOutsideTheRightsNeverOpen)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->AddNewTab();
    // The mask becomes 0xBFFF, which takes away Playback and keeps Event. The same call is then
    // made for both, so only the missing right can explain why one of them opens nothing.
    CAppContext::GetInstance()->m_Rights.m_nMenuRight = 0xFFFF & ~0x4000u;
    w->slot_TabOpen(TAB_PLAYBACK, 1);
    w->slot_TabOpen(TAB_EVENT, 1);
    EXPECT_EQ(TabNames(w), (QStringList{TabTitle(TAB_EVENT), NewTab()}));
}

TEST(MainTabs, FloatingWindowOpensAllowedPagesAndBringsOpenOnesForward)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->OpenTabForRestore(TAB_PLAYBACK);
    ChildTabWidget* child = w->FloatingWindow(2);
    child->AddNewTab();
    child->show();
    // Open in the main window: brought forward there, nothing opens here.
    NewTabPageAt(child, 0)->Form().Playback->click();
    EXPECT_EQ(TabNames(child), QStringList{NewTab()});
    // The mask becomes 0xFEFF, which takes away Log only; Event still opens, in front of the
    // new-tab page, which stays.
    CAppContext::GetInstance()->m_Rights.m_nMenuRight = 0xFFFF & ~0x0100u;
    child->slot_TabOpen(TAB_LOG);
    EXPECT_EQ(TabNames(child), QStringList{NewTab()});
    child->slot_TabOpen(TAB_EVENT);
    EXPECT_EQ(TabNames(child), (QStringList{TabTitle(TAB_EVENT), NewTab()}));
    EXPECT_EQ(child->currentIndex(), 0);
    child->hide();
}

TEST(MainTabs, RestoreOpenerCountsAndSkipsAsTheSessionNeeds)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    // The result is not the number of tabs opened. The device configuration is not restored and
    // gives 0, while 4 names no page and still gives 1, though neither adds a tab.
    EXPECT_EQ(w->OpenTabForRestore(TAB_DEVICECFG), 0);
    EXPECT_EQ(w->count(), 0);
    EXPECT_EQ(w->OpenTabForRestore(static_cast<tab_type>(4)), 1);
    EXPECT_EQ(w->count(), 0);
    EXPECT_EQ(w->OpenTabForRestore(TAB_EVENT), 1);
    EXPECT_EQ(w->OpenTabForRestore(TAB_NEWTAB), 1);
    EXPECT_EQ(TabNames(w), (QStringList{NewTab(), TabTitle(TAB_EVENT)}));
    EXPECT_EQ(w->OpenTabCount(), 2);
}

TEST(MainTabs, ClosingTheLastTabBringsTheNewTabPageAndPagesSurvive)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->OpenTabForRestore(TAB_EVENT);
    // Taken before the tab is removed, to show that removal only detaches the page: the factory
    // must hand out the same pointer afterwards.
    QWidget* page = w->widget(0);
    w->RemoveSubTabSlot(0);
    EXPECT_EQ(TabNames(w), QStringList{NewTab()});
    EXPECT_EQ(CGuiCenter::GetInstance()->GetEventWidget(), page);
}

TEST(MainTabs, StyleSheetFollowsTheLoneNewTabPage)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->AddNewTab();
    EXPECT_TRUE(w->Bar()->styleSheet().startsWith("/*newtab*/"));
    // The sheet's picture reference has to be resolved to the skin folder, or the strip would look
    // for it relative to the working directory.
    EXPECT_TRUE(w->Bar()->styleSheet().contains(stage.SkinDir() + "/y.png"));
    w->OpenTabForRestore(TAB_EVENT);
    w->UpdateTabStyle();
    EXPECT_TRUE(w->Bar()->styleSheet().startsWith("/*main*/"));
}

TEST(MainTabs, AddTabPressStopsAtEighteenOpenTabs)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    for (int i = 0; i < 17; ++i)
        w->AddNewTab();
    w->show();
    ASSERT_TRUE(PumpUntil([&] { return w->isVisible(); }));
    // The rectangle is asked for at each press, because the add button's place depends on the tabs
    // already there. Starting from 17 tabs, the first press reaches 18 and the second changes
    // nothing.
    auto press = [&] {
        const QPoint at = w->MainLayout().AddTabRect().center();
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    };
    press();
    EXPECT_EQ(w->OpenTabCount(), 18);
    press();
    EXPECT_EQ(w->OpenTabCount(), 18);
    w->hide();
}

TEST(MainTabs, TabListOffersTheHiddenTabsAndBringsTheChoiceToTheFront)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    const int types[] = {TAB_EVENT, TAB_PLAYBACK, TAB_EMAP, TAB_LOG, TAB_USERS, TAB_DEVICES, TAB_TOURTASK};
    for (int t : types)
        w->OpenTabForRestore(static_cast<tab_type>(t));
    w->UpdateTabStyle();
    const int capacity = MainTabCapacity(w->width(), TitlePictureSizes::FromPixmaps(
                                                         CAppContext::GetInstance()->m_Skin.m_TabPixmaps));
    // The numbers below rest on this capacity, which comes from the window width and the skin's
    // picture sizes. Seven tabs with room for five leave indexes 5 and 6 for the list, so
    // actions[1] is the tour task at index 6.
    ASSERT_EQ(capacity, 5);
    EXPECT_EQ(w->VisibleTabCount(), 5);
    QList<CAction*> actions = w->MakeTabListActions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[1]->text(), TabTitle(TAB_TOURTASK));
    actions[1]->trigger();
    EXPECT_EQ(w->TabName(0), TabTitle(TAB_TOURTASK));
    EXPECT_EQ(w->currentIndex(), 0);
    // At this width all seven fit, so widening the window alone brings the hidden tabs back.
    w->resize(2000, 768);
    w->UpdateTabStyle();
    EXPECT_EQ(w->VisibleTabCount(), 7);
}

// ---- moving tabs between windows ------------------------------------------------------------

TEST(TabMoves, DropsOpenFloatingWindowsAtTheDropPoint)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->move(0, 0);
    w->OpenTabForRestore(TAB_EVENT);
    w->OpenTabForRestore(TAB_PLAYBACK);
    w->OpenTabForRestore(TAB_LOG);
    // Index 0 is dragged each time because the strip closes up after a move: first Event, then
    // Playback, then Log. The point (1500, 900) lies clear of the main window's strip, so a hidden
    // floating window is taken into use there.
    w->sloself_tabDrag(0, QPoint(1500, 900));
    ChildTabWidget* first = w->FloatingWindow(0);
    ASSERT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), QPoint(1500, 900));
    EXPECT_EQ(first->size(), QSize(1024, 768));
    EXPECT_EQ(TabNames(first), QStringList{TabTitle(TAB_EVENT)});
    // The point (1500, 1100) is 200 below the first window's top, outside its strip, so the tab
    // gets a second window instead of joining the first.
    w->sloself_tabDrag(0, QPoint(1500, 900) + QPoint(0, 200));
    EXPECT_TRUE(w->FloatingWindow(1)->isVisible());
    // Over the top strip of a visible floating window: it joins that window at index 0.
    w->sloself_tabDrag(0, first->pos() + QPoint(300, 10));
    EXPECT_EQ(TabNames(first), (QStringList{TabTitle(TAB_LOG), TabTitle(TAB_EVENT)}));
    // The strip's own release brings the new-tab page back; a drop handled directly leaves it empty.
    EXPECT_EQ(w->count(), 0);
    for (int i = 0; i < FatherTabWidget::kFloatingWindows; ++i)
        w->FloatingWindow(i)->hide();
}

TEST(TabMoves, FloatingTabOnTheMainStripComesHomeAndAllWindowsBusyKeepsIt)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->move(0, 0);
    w->OpenTabForRestore(TAB_EVENT);
    w->OpenTabForRestore(TAB_PLAYBACK);
    // Playback, at index 1, leaves for floating window 0. When it is dropped back at (200, 10), on
    // the main strip, it is inserted at index 0, ahead of Event.
    w->sloself_tabDrag(1, QPoint(1200, 900));
    ChildTabWidget* child = w->FloatingWindow(0);
    ASSERT_EQ(child->count(), 1);
    // Through the floating window's own signal, as its bar reports a drop.
    emit child->sig_tabDrag(0, QPoint(200, 10));
    EXPECT_EQ(TabNames(w), (QStringList{TabTitle(TAB_PLAYBACK), TabTitle(TAB_EVENT)}));
    EXPECT_EQ(child->count(), 0);
    // A floating window counts as free only while it is hidden. With all of them shown, even those
    // without tabs, a drop away from every strip has nowhere to go and the tab stays where it was.
    for (int i = 0; i < FatherTabWidget::kFloatingWindows; ++i) {
        w->FloatingWindow(i)->move(2000 + i, 2000);
        w->FloatingWindow(i)->show();
    }
    w->sloself_tabDrag(0, QPoint(1700, 1700));
    EXPECT_EQ(w->count(), 2);
    for (int i = 0; i < FatherTabWidget::kFloatingWindows; ++i)
        w->FloatingWindow(i)->hide();
}

TEST(TabMoves, LiveViewRequestCountsPagesOfEveryVisibleWindow)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->OpenTabForRestore(TAB_LIVEVIEW);
    w->FloatingWindow(5)->OpenTabForRestore(TAB_LIVEVIEW);  // Live View 2
    w->FloatingWindow(5)->OpenTabForRestore(TAB_LIVEVIEW);  // Live View 3
    w->FloatingWindow(5)->removeTab(0);                      // only Live View 3 stays there
    w->FloatingWindow(5)->show();
    w->AddNewTab();
    // Page 1 is open here and page 3 in the floating window, so the lowest free page is 2.
    // Counting only this window's pages would give 2 as well as ignore page 3, so the shown window
    // is part of the setup.
    w->slot_TabOpen(TAB_LIVEVIEW);
    EXPECT_EQ(w->TabName(0), Live(2));
    w->FloatingWindow(5)->hide();
}

// ---- device and organization operations ------------------------------------------------------

TEST(DeviceOps, StoreRefusalsEmitAndQueueNothing)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    // Three adds are tried and one succeeds, so exactly one signal and one login message must
    // exist at the end. Results are 0 for success and -1 for a refusal.
    QSignalSpy added(w, SIGNAL(sig_AddDevice(int)));
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.DevName, "cam");
    std::strcpy(r.Adress, "10.1.1.1");
    r.Port = 80;
    r.OrgID = 77;  // no such organization
    EXPECT_EQ(w->AddDevice(r), -1);
    r.OrgID = 0;
    EXPECT_EQ(w->AddDevice(r), 0);
    EXPECT_EQ(w->AddDevice(r), -1);  // duplicate
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(stage.Sent(203).size(), 1u);
    OrgRecord org;
    std::strcpy(org.OrgName, "North");
    EXPECT_EQ(w->AddGroupOrg(&org), 0);
    // A fresh record with the same name, so that the refusal rests on the name and not on reusing
    // the first record.
    OrgRecord same;
    std::strcpy(same.OrgName, "North");
    EXPECT_EQ(w->AddGroupOrg(&same), -1);
}

TEST(DeviceOps, DeletingAnOrganizationLogsItsDevicesOutFirst)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    CConfigStore* store = stage.Store().Store();
    OrgRecord parent;
    std::strcpy(parent.OrgName, "Parent");
    ASSERT_EQ(w->AddGroupOrg(&parent), 0);
    const int parentId = store->FindOrgIdByName("Parent");
    OrgRecord child;
    std::strcpy(child.OrgName, "Child");
    child.OrgID = parentId;
    ASSERT_EQ(w->AddGroupOrg(&child), 0);
    const int childId = store->FindOrgIdByName("Child");
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.DevName, "cam");
    std::strcpy(r.Adress, "10.1.1.2");
    r.OrgID = childId;
    ASSERT_EQ(w->AddDevice(r), 0);
    const int dev = store->GetDeviceIdByAddress("10.1.1.2");
    stage.Store().SetLoggedIn(dev, 42);
    // Adding the device queued messages of its own; they are dropped so that only those of the
    // deletion are counted.
    stage.ClearSent();
    size_t logoutsBefore = 99;
    // The handler runs inside DelGroupOrg, at the moment of the signal, and notes how many logouts
    // are queued by then. The start value 99 would remain if the signal never came. The device
    // sits in the child while the parent is deleted, so the whole subtree has to be walked.
    QObject::connect(w, &FatherTabWidget::sig_DelGroupOrg, [&](int) { logoutsBefore = stage.Sent(206).size(); });
    OrgRecord del;
    ASSERT_EQ(store->FindOrg(parentId, del), 0);
    EXPECT_EQ(w->DelGroupOrg(del), 0);
    EXPECT_EQ(logoutsBefore, 1u);
    EXPECT_EQ(stage.Sent(206).at(0).Word(40), dev);
}

TEST(DeviceOps, ChangesOfALoggedInDeviceLogItInAgain)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    CConfigStore* store = stage.Store().Store();
    const int dev = stage.Store().AddDevice("cam", "10.1.1.3");
    stage.Store().SetLoggedIn(dev, 42);
    QSignalSpy updated(w, SIGNAL(sig_UpdateDevice(int)));
    struct Case { const char* what; std::function<void(CDeviceRecord&)> change; size_t relogins; };
    const Case cases[] = {
        {"adapter kind only", [](CDeviceRecord& d) { d.DevFac = 3; }, 1},
        {"port", [](CDeviceRecord& d) { d.Port = 9000; }, 1},
        {"name only", [](CDeviceRecord& d) { std::strcpy(d.DevName, "renamed"); }, 0},
    };
    for (const Case& c : cases) {
        stage.ClearSent();
        // A record found in the store is held by the caller and must be released. The copy is made
        // first, since the pointer must not be used after Release().
        CDeviceRecord* stored = store->FindDeviceById(dev);
        CDeviceRecord edit(*stored);
        stored->Release();
        // Changes add up, because each pass copies what the store holds now. The port case
        // therefore starts with the new adapter kind and differs from the stored record in the
        // port alone.
        c.change(edit);
        edit.LoginHandle.store(999);  // an edited copy never brings a login handle in
        EXPECT_EQ(w->UpdateDevice(edit), 0) << c.what;
        EXPECT_EQ(stage.Sent(205).size(), c.relogins) << c.what;
        CDeviceRecord* after = store->FindDeviceById(dev);
        EXPECT_EQ(after->LoginHandle.load(), 42) << c.what;
        after->Release();
    }
    // All three edits emit the signal, including the name change that needs no new login.
    EXPECT_EQ(updated.count(), 3);
    CDeviceRecord unknown;
    unknown.Clear();
    unknown.ID = 4242;
    EXPECT_EQ(w->UpdateDevice(unknown), -1);
}

TEST(DeviceOps, EveryStoredDeviceIsQueuedForLoginAtStart)
{
    Stage stage;
    const int a = stage.Store().AddDevice("a", "10.1.1.4");
    const int b = stage.Store().AddDevice("b", "10.1.1.5");
    FatherTabWidget* w = stage.Window();
    // The devices were stored before the window was built, so nothing has queued a login for them
    // yet. The start queues them in the order they were added.
    w->RestoreLastPage();
    std::vector<int> queued;
    for (const Inner_Msg_t& m : stage.Sent(203))
        queued.push_back(m.Word(40));
    EXPECT_EQ(queued, (std::vector<int>{a, b}));
}

// The device page's operations are the main window's: a device deleted there leaves the store,
// data.xml and the e-map's tree; a deleted group takes its devices off the map as well.
TEST(DeviceOps, DeletesFromTheDevicePageReachTheMainWindowAndTheMap)
{
    Stage stage;
    CConfigStore* store = stage.Store().Store();
    OrgRecord group;
    std::strcpy(group.OrgName, "Yard");
    ASSERT_EQ(store->AddOrg(group) > 0, true);
    const int groupId = store->FindOrgIdByName("Yard");
    const int gate = stage.Store().AddDevice("Gate", "10.1.2.1");
    const int shed = stage.Store().AddDevice("Shed", "10.1.2.2");
    {
        // Shed is moved into the group through an edited copy, so that Gate can be deleted alone
        // and Shed later through its group.
        CDeviceRecord* d = store->FindDeviceById(shed);
        CDeviceRecord moved(*d);
        d->Release();
        moved.OrgID = groupId;
        ASSERT_EQ(store->ModifyDevice(shed, moved), 0);
    }
    QTemporaryDir maps;
    // The folder override, picture and map file must be in place before the window is built,
    // because its e-map tree is checked right after.
    CMapDocument::SetPictureFolderOverride(maps.path());
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(maps.filePath("a.png"), "PNG"));
    Stage::WriteText(maps.filePath("map.info"),
                     QStringLiteral("<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO>"
                                    "<IMG id=\"10001\" name=\"Site\" image=\"a.png\" desc=\"\" parentid=\"0\"/>"
                                    "</IMGINFO><MAPINFO><SCENE id=\"10001\">"
                                    "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"20\" posy=\"20\"/>"
                                    "<IDEV id=\"%2\" channel=\"0\" channelType=\"1\" posx=\"60\" posy=\"20\"/>"
                                    "</SCENE></MAPINFO></EMAPDATA>")
                         .arg(gate)
                         .arg(shed)
                         .toUtf8());
    FatherTabWidget* w = stage.Window();
    QTreeWidget* tree = w->EMapDlg()->StructureTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* site = tree->topLevelItem(0);
    ASSERT_EQ(site->childCount(), 2);
    QSignalSpy deleted(w, SIGNAL(sig_DelDevice(int, int)));

    CDeviceRecord* d = store->FindDeviceById(gate);
    ASSERT_NE(d, nullptr);
    // The deletion removes the stored record, so it is asked for with a copy of our own and the
    // store's record is released beforehand.
    CDeviceRecord copy(*d);
    d->Release();
    EXPECT_EQ(DeviceMainOps()->DelDevice(copy), 0);
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(stage.Sent(204).size(), 1u);
    EXPECT_EQ(store->FindDeviceById(gate), nullptr);
    // Must hold before child(0) is read on the next line. The remaining item has to be Shed,
    // matched by its id.
    ASSERT_EQ(site->childCount(), 1);
    EXPECT_EQ(site->child(0)->data(0, CEMapDlg::kIdRole).toInt(), shed);
    // The file is read straight after the call, so the deletion must have written it before
    // returning.
    QFile xml(stage.OrgDir() + "/data.xml");
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray saved = xml.readAll();
    EXPECT_FALSE(saved.contains("10.1.2.1"));
    EXPECT_TRUE(saved.contains("10.1.2.2"));

    OrgRecord del;
    ASSERT_EQ(store->FindOrg(groupId, del), 0);
    EXPECT_EQ(w->DelGroupOrg(del), 0);
    EXPECT_EQ(site->childCount(), 0);
    // The map folder is declared after the stage and would be removed first, so the window is
    // closed by hand while its files still exist.
    stage.CloseWindow();
    CMapDocument::SetPictureFolderOverride(QString());
}

// Without a main window the page's operations store nothing.
TEST(DeviceOps, WithoutAMainWindowThePageStoresNothing)
{
    Stage stage;
    ASSERT_EQ(FatherTabWidget::MainWindow(), nullptr);
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.Adress, "10.1.3.1");
    EXPECT_EQ(DeviceMainOps()->AddDevice(r), -1);
    EXPECT_EQ(stage.Store().Store()->GetDeviceIdByAddress("10.1.3.1"), 0);
}

// ---- timers, recordings, shutdown, exit ----------------------------------------------------

TEST(MainWindowTimers, DailyTimeCheckSendsInItsMinuteOnly)
{
    Stage stage;
    const int on = stage.Store().AddDevice("on", "10.1.2.1");
    stage.Store().AddDevice("off", "10.1.2.2");
    stage.Store().SetLoggedIn(on, 5);
    FatherTabWidget* w = stage.Window();
    CClientSettings& s = CAppContext::GetInstance()->m_Settings;
    s.m_bIsCheck = true;
    s.m_strCheckTime = "03:00";
    const QDate sunday(2026, 12, 13), monday(2026, 12, 14);
    // The time is passed in, so the real clock plays no part. Day 0 matches any day and 7 matches
    // Sunday, as Qt numbers the week. With 03:00 set, 3:00:00 and 3:00:59 both send and 3:01:00
    // does not. Both sends fall in the same minute of the same Monday, so nothing remembers an
    // earlier send and a caller that checks twice a minute sends twice.
    struct Case { int day; QDateTime at; bool isCheck; size_t sent; } cases[] = {
        {0, QDateTime(monday, QTime(3, 0, 0)), true, 1},
        {0, QDateTime(monday, QTime(3, 0, 59)), true, 1},
        {0, QDateTime(monday, QTime(3, 1, 0)), true, 0},
        {0, QDateTime(monday, QTime(2, 59, 59)), true, 0},
        {7, QDateTime(sunday, QTime(3, 0, 10)), true, 1},
        {7, QDateTime(monday, QTime(3, 0, 10)), true, 0},
        {0, QDateTime(monday, QTime(3, 0, 10)), false, 0},
    };
    for (const Case& c : cases) {
        stage.ClearSent();
        s.m_nCheckDate = c.day;
        s.m_bIsCheck = c.isCheck;
        w->CheckDeviceTime(c.at);
        const auto sent = stage.Sent(LogicCmd::CfgSyncTime);
        ASSERT_EQ(sent.size(), c.sent) << c.at.toString().toStdString();
        if (!sent.empty()) {
            // Only the device with a login handle is addressed; the one named "off" gets no
            // message.
            EXPECT_EQ(sent[0].Word(40), on);
            EXPECT_EQ(sent[0].kind, MSG_NOTIFY);
        }
    }
}

TEST(MainWindowShutdown, LocalRecordingsStopOrTheWaitEndsAtItsDeadline)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    CConfigStore* store = stage.Store().Store();
    // Nothing flagged: nothing sent, done at once.
    store->SetChannelRecording("7:2", false);
    EXPECT_TRUE(w->StopAllLocalRecords());
    EXPECT_TRUE(stage.Sent(LogicCmd::LiveStopRecord).empty());
    // The logic layer clears each flag when asked.
    store->SetChannelRecording("5:1", true);
    store->SetChannelRecording("6:0", true);
    // The flag's key is device and channel joined by a colon, rebuilt here from the message words.
    // Clearing it is the only thing that ends the wait early.
    w->SetLogicSink([store](const Inner_Msg_t& m) {
        if (m.command == LogicCmd::LiveStopRecord)
            store->SetChannelRecording(QByteArray::number(m.Word(40)) + ":" + QByteArray::number(m.Word(16)), false);
    });
    EXPECT_TRUE(w->StopAllLocalRecords());
    // A device that never stops: the wait ends at the deadline after asking again each second.
    std::atomic<int> asked{0};
    w->SetLogicSink([&](const Inner_Msg_t& m) {
        if (m.command == LogicCmd::LiveStopRecord)
            ++asked;
    });
    store->SetChannelRecording("5:1", true);
    // With 2500 ms and a request each second there is time for requests at about 0, 1000 and 2000
    // ms. The checks ask for at least two, and for 2400 ms, to leave room for timer drift.
    FatherTabWidget::SetRecordStopDeadline(2500);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(w->StopAllLocalRecords());
    EXPECT_GE(t.elapsed(), 2400);
    EXPECT_GE(asked.load(), 2);
    // Closing the window waits for local recordings too, so a flag left set would hold up the end
    // of the test.
    store->SetChannelRecording("5:1", false);
}

TEST(MainWindowShutdown, StepsRunInOrder)
{
    std::vector<std::string> steps;
    {
        Stage stage;
        // The trace is shared by all main windows and refers to the local list, so it is cleared
        // once the window is closed.
        FatherTabWidget::SetShutdownTrace([&](const char* s) { steps.emplace_back(s); });
        stage.Window()->OpenTabForRestore(TAB_EVENT);
        stage.CloseWindow();
        FatherTabWidget::SetShutdownTrace(nullptr);
        // The page outlived the window that showed it.
        QWidget* page = CGuiCenter::GetInstance()->FindPage(TAB_EVENT);
        ASSERT_NE(page, nullptr);
        // The page must be detached before the window dies, since Qt deletes a widget's children
        // with it.
        EXPECT_EQ(page->parent(), nullptr);
    }
    const std::vector<std::string> expected = {"alarm video dialog", "floating windows", "local records", "meter",
                                               "alarm handle", "playback windows", "tour", "logic", "pump",
                                               "facades and stores"};
    EXPECT_EQ(steps, expected);
}

TEST(MainWindowExit, CancelledExitChangesNothingAndConfirmedExitEndsWith773)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->AddNewTab();
    w->show();
    stage.m_answer = 0;
    // A cancelled exit needs no running loop, so it can be called directly: one question is asked,
    // and the window and the exit flag stay as they were.
    w->on_closeBtn_clicked(true, true);
    EXPECT_EQ(stage.m_questions.size(), 1u);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(CAppContext::GetInstance()->m_UiState.m_bExitWithCode);
    stage.m_answer = 1;
    // Quitting has an effect only while the application's loop runs, so the click is posted and
    // happens inside exec(). The exit code then comes back as its result.
    QTimer::singleShot(0, w, [w] { w->on_closeBtn_clicked(true, true); });
    EXPECT_EQ(QApplication::exec(), 773);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(CAppContext::GetInstance()->m_UiState.m_bExitWithCode);
}

// A running backup is told to quit first; when no backup program was ever started there is
// nothing to quit and the exit stops there, windows open.
TEST(MainWindowExit, RunningBackupIsToldToQuitAndWithoutItsProgramTheExitStops)
{
    Stage stage;
    FatherTabWidget* w = stage.Window();
    w->AddNewTab();
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;
    CClient* client = CClient::GetInstance();
    const quint16 port = backuptest::UseFreePort();
    backuptest::FakeStowby fake(port);
    client->SetRunningProbe(backuptest::FakeRunning);   // found running: no process is started
    client->SetMessageSink([](const QString&) {});

    ui.m_nBackupState = 2;
    ui.m_bExitRequested = false;
    w->show();
    // The exit is noted as requested and the backup state drops to 0, but with no backup process
    // known the window stays open.
    w->on_closeBtn_clicked(true, false);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(ui.m_bExitRequested);
    EXPECT_EQ(ui.m_nBackupState, 0);
    EXPECT_FALSE(client->HasProcess());

    fake.replies = {"qprocess::start\n"};
    client->StartBackupHelper(true);
    // The start exchange must be over first, so that its line is received[0] and the quit line
    // becomes received[1].
    ASSERT_TRUE(PumpUntil([&] { return fake.closed == 1; }));
    // Set again because the first attempt already brought it down to 0.
    ui.m_nBackupState = 2;
    QTimer::singleShot(0, w, [w] { w->on_closeBtn_clicked(true, false); });
    EXPECT_EQ(QApplication::exec(), 773);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ui.m_nBackupState, 0);
    // The connection is noted when it is accepted, its line when it has come whole.
    ASSERT_TRUE(PumpUntil([&] { return fake.received.size() == 2 && fake.received[1].endsWith('\n'); }));
    EXPECT_EQ(QByteArray("qprocess::quite\n"), fake.received[1]);
    ui.m_bExitRequested = false;
}

}  // namespace

// ---- a main window made again in the same process ---------------------------------------------

// The pages outlive their main window (the page factory keeps them) and the next main window of
// the process opens them again: the live view with the native windows of its grid cells, made at
// the page's construction and left opaque by a player that painted them, and the application
// dressed by the skin in between, which polishes every kept page again.
TEST(NextMainWindow, OpensThePagesTheClosedOneKeptWithTheirVideoWindows)
{
    Stage stage;
    // The device configuration is left out because the restore opener does not open it, which
    // would upset the tab count checked below.
    const tab_type types[] = {TAB_LIVEVIEW, TAB_EVENT,   TAB_PLAYBACK, TAB_EMAP,     TAB_LOG,
                              TAB_USERS,    TAB_DEVICES, TAB_TOURTASK, TAB_EVENTCFG, TAB_RECORDPLAN};
    auto openAll = [&](FatherTabWidget* w) {
        for (tab_type t : types)
            w->OpenTabForRestore(t);
        w->show();
        // Tabs are visited from last to first with events handled in between, so each page is
        // really shown once and the live view at index 0 ends up current.
        for (int i = w->count() - 1; i >= 0; --i) {
            w->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
    };
    FatherTabWidget* first = stage.Window();
    openAll(first);
    ASSERT_EQ(first->count(), int(std::size(types)));
    auto* live = qobject_cast<CLiveViewWidget*>(CGuiCenter::GetInstance()->FindPage(TAB_LIVEVIEW, 0));
    ASSERT_NE(live, nullptr);
    std::vector<QWidget*> cells;
    for (int i = 0; i < 4; ++i) {
        auto* cell = static_cast<QWidget*>(live->Grid()->GetHWND(i));
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->windowHandle(), nullptr) << "the player's native window of cell " << i;
        EXPECT_EQ(cell->windowHandle()->parent(), first->windowHandle()) << "cell " << i;
        // These attributes stand for what a player leaves on a cell it painted, the state in which
        // the second window must cope with the cells.
        cell->setAttribute(Qt::WA_NoSystemBackground, true);
        cell->setAttribute(Qt::WA_OpaquePaintEvent, true);
        cells.push_back(cell);
    }
    std::vector<QWidget*> kept;
    // Plain pointers are enough, as the factory keeps the pages alive after the window closes.
    for (int i = 0; i < first->count(); ++i)
        kept.push_back(first->widget(i));
    stage.CloseWindow();
    // The closed window left its marks in the shared UI state, so the next one starts from a fresh
    // copy.
    CAppContext::GetInstance()->m_UiState = CSharedUiState();
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_NE(cells[i]->windowHandle(), nullptr) << "cell " << i << " keeps its native window";
    DressAsStartup();

    FatherTabWidget* second = stage.Window();
    openAll(second);
    ASSERT_EQ(second->count(), int(std::size(types)));
    // Both windows open the same types in the same order, so tab i must hold the very page it held
    // before.
    for (int i = 0; i < second->count(); ++i)
        EXPECT_EQ(second->widget(i), kept[size_t(i)]) << second->TabName(i).toStdString();
    // The cells' windows lie in the new main window, where their cells are, and show with them.
    EXPECT_EQ(second->currentWidget(), live);
    for (size_t i = 0; i < cells.size(); ++i) {
        QWindow* native = cells[i]->windowHandle();
        ASSERT_NE(native, nullptr) << "cell " << i;
        EXPECT_EQ(native->parent(), second->windowHandle()) << "cell " << i;
        EXPECT_TRUE(native->isVisible()) << "cell " << i;
        // A native child window is placed in its parent window's coordinates, so the cell's origin
        // is mapped to the main window before the rectangles are compared.
        EXPECT_EQ(native->geometry(), QRect(cells[i]->mapTo(second, QPoint(0, 0)), cells[i]->size())) << "cell " << i;
    }
    // The skin was put on the whole application, so it is taken off again before other tests run.
    UndressApplication();
    second->hide();
}

// The viewer dialog and the edit page: the structure tree, reloads that keep the map and the
// position, alarms posted from another thread, deleted devices, and the page's add, open,
// save, clear, recover and remove actions with what they write.

#include "EmapTestKit.h"
#include "MessageAnswer.h"

#include "pages/emap/EMapDlg.h"
#include "pages/emap/EMapEditPage.h"
#include "pages/emap/ViewDialog.h"
#include "widgets/LoginDeviceTree.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

#include <thread>

using emaptest::MapFolder;

namespace {

// Tests the e-map viewer and edit page by calling their slots directly and checking the tree, the
// shown map, the mailbox and the written file. TwoMaps supplies a map file with ordinary and
// damaged entries, and PagesFixture puts it with its pictures and one stored device into a scratch
// folder. That must happen before a dialog or page is made, since the tests use the loaded content
// right after construction. Hot points are looked up by a number built from the id, times 1024,
// plus 512 for video channel 0 of a device.
QByteArray TwoMaps(int gate, int ghost, bool twice = false)
{
    // Map 10001 mixes good and bad entries: a video channel, an alarm input, a device without a
    // channel type, the ghost device, a device without an id, a link to map 10002 and a link to
    // picture 10099, which has no IMG entry. With twice set, an empty second SCENE 10001 is added
    // at the end.
    return QStringLiteral(
               "<EMAPDATA><GlobalID id=\"10003\"/><IMGINFO>"
               "<IMG id=\"10001\" name=\"Plant\" image=\"a.png\" desc=\"\" parentid=\"0\"/>"
               "<IMG id=\"10002\" name=\"Hall\" image=\"b.png\" desc=\"\" parentid=\"0\"/></IMGINFO><MAPINFO>"
               "<SCENE id=\"10001\">"
               "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"200\" posy=\"150\"/>"
               "<IDEV id=\"%1\" channel=\"2\" channelType=\"0\" posx=\"300\" posy=\"150\"/>"
               "<IDEV id=\"%1\" channel=\"1\" posx=\"320\" posy=\"160\"/>"
               "<IDEV id=\"%2\" channel=\"0\" channelType=\"1\" posx=\"50\" posy=\"50\"/>"
               "<IDEV channel=\"0\" channelType=\"1\"/>"
               "<IIMG id=\"10002\" posx=\"400\" posy=\"250\" name=\"Hall\"/>"
               "<IIMG id=\"10099\" posx=\"450\" posy=\"250\" name=\"Gone\"/></SCENE>"
               "<SCENE id=\"10002\"/>%3</MAPINFO></EMAPDATA>")
        .arg(gate)
        .arg(ghost)
        .arg(twice ? QStringLiteral("<SCENE id=\"10001\"/>") : QString())
        .toUtf8();
}

struct PagesFixture
{
    // The device is added first because its id goes into the map file. The id 4242 stands for a
    // device that the store does not hold.
    PagesFixture()
    {
        gate = folder.Store().AddDevice("Gate", "10.0.0.7");
        folder.MakeMapPicture(QStringLiteral("a.png"), 800, 600);
        folder.MakeMapPicture(QStringLiteral("b.png"), 500, 300, QColor(200, 180, 120));
        folder.WriteMapInfo(TwoMaps(gate, 4242));
    }
    MapFolder folder;
    int gate = 0;
};

// Collects only the first column of the direct children, in tree order, so one comparison checks
// both content and order.
QStringList Texts(QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

}  // namespace

TEST(EMapDlg, TreeListsEveryMapOnceWithItsHotPoints)
{
    PagesFixture f;
    // Rewritten before the dialog is made, so the duplicate is already there at the first load.
    f.folder.WriteMapInfo(TwoMaps(f.gate, 4242, true));  // map 10001 listed twice
    CEMapDlg dlg(nullptr);
    QTreeWidget* tree = dlg.StructureTree();
    ASSERT_EQ(2, tree->topLevelItemCount());
    QTreeWidgetItem* plant = tree->topLevelItem(0);
    EXPECT_EQ(QStringLiteral("Plant"), plant->text(0));
    EXPECT_EQ(QStringLiteral("SCENE"), plant->data(0, CEMapDlg::kKindRole).toString());
    EXPECT_EQ(10001, plant->data(0, CEMapDlg::kIdRole).toInt());
    const QString alarm = TranslateText(QStringLiteral("AlarmChannel"));
    // Shown channel numbers start at 1: channel 0 gives Gate:1 and alarm channel 2 gives the alarm
    // text with 3. The ghost device and the entry without an id get no line, while the link to the
    // missing picture stays with an empty text. Seven entries thus give five lines.
    const QStringList expected = {QStringLiteral("Gate:1"), QStringLiteral("Gate:") + alarm + QStringLiteral("3"),
                                  QStringLiteral("Gate:2"),  // no channelType: a video channel here
                                  QStringLiteral("Hall"), QString()};
    EXPECT_EQ(expected, Texts(plant));
    QTreeWidgetItem* dev = plant->child(0);
    EXPECT_EQ(QStringLiteral("IDEV"), dev->data(0, CEMapDlg::kKindRole).toString());
    EXPECT_EQ(f.gate, dev->data(0, CEMapDlg::kIdRole).toInt());
    EXPECT_EQ(QStringLiteral("200"), dev->data(0, CEMapDlg::kPosXRole).toString());
    EXPECT_EQ(QStringLiteral("IIMG"), plant->child(4)->data(0, CEMapDlg::kKindRole).toString());
    // The dead link carries no id at all, so code that reads this role must expect an invalid
    // value.
    EXPECT_FALSE(plant->child(4)->data(0, CEMapDlg::kIdRole).isValid());
    EXPECT_EQ(QStringLiteral("Hall"), tree->topLevelItem(1)->text(0));

    // Tree clicks show the map and centre on the hot point.
    dlg.onTreeItemClicked(plant->child(3));
    // Child 3 is the link to Hall, yet the view shows 10001: a click in the tree leads to the map
    // that holds the hot point, not to the map it links to.
    EXPECT_EQ(10001, dlg.MapView()->CurrentSceneId());
    dlg.onTreeItemClicked(tree->topLevelItem(1));
    EXPECT_EQ(10002, dlg.MapView()->CurrentSceneId());
}

// Reloading replaces the scenes, so the dialog has to carry the current map id and the centre
// across. The second half checks the opposite case, where the map to return to no longer exists.
TEST(EMapDlg, ReloadKeepsTheMapAndTheViewedPosition)
{
    PagesFixture f;
    CEMapDlg dlg(nullptr);
    dlg.show();
    ASSERT_TRUE(dlg.MapView()->ShowScene(10001));
    dlg.MapView()->translateto(QPoint(123, 234));
    dlg.onUpdateMap();
    EXPECT_EQ(10001, dlg.MapView()->CurrentSceneId());
    EXPECT_EQ(QPoint(123, 234), dlg.MapView()->Center());
    EXPECT_EQ(2, dlg.StructureTree()->topLevelItemCount());
    // A reload after the file changed shows the new content.
    f.folder.WriteMapInfo("<EMAPDATA><GlobalID id=\"10000\"/><IMGINFO/><MAPINFO/></EMAPDATA>");
    dlg.onUpdateMap();
    EXPECT_EQ(0, dlg.StructureTree()->topLevelItemCount());
    // With no map left in the file the view must end up without a scene instead of keeping the old
    // one.
    EXPECT_EQ(nullptr, dlg.MapView()->CurrentScene());
}

TEST(EMapDlg, AlarmsPostedFromAnotherThreadReachTheMapAndNeverShowTheDialog)
{
    PagesFixture f;
    CEMapDlg dlg(nullptr);
    ASSERT_TRUE(dlg.MapView()->ShowScene(10001));
    // The key for channel 0 of type 1: a device id of 3 gives 3 * 1024 + 512 = 3584.
    CMapLabelItem* item = dlg.MapView()->CurrentScene()->HotPoint(f.gate * 1024 + 512);
    ASSERT_NE(nullptr, item);
    // The thread is joined before anything is checked, so the post has surely happened. No events
    // run in between, so a hot point that already blinked would mean the alarm was handled on the
    // wrong thread.
    std::thread pump([&] { dlg.PostEmapAlarm(static_cast<quint32>(f.gate), 0, 1, 1); });
    pump.join();
    EXPECT_FALSE(item->IsBlinking());  // queued: handled on the GUI thread
    ASSERT_TRUE(bridgetest::PumpUntil([&] { return item->IsBlinking(); }));
    // The dialog was never shown by the test, so being visible here could only come from the
    // alarm.
    EXPECT_FALSE(dlg.isVisible());
    std::thread offline([&] { dlg.PostDeviceOffline(static_cast<quint32>(f.gate), 4); });
    offline.join();
    ASSERT_TRUE(bridgetest::PumpUntil([&] { return !item->IsBlinking(); }));
}

TEST(EMapDlg, DeletedDevicesLeaveTheTreeAndTheMap)
{
    PagesFixture f;
    const int yard = f.folder.Store().AddDevice("Yard", "10.0.0.8");
    // Yard takes the place of the ghost, so both devices are known and the tree gets six lines:
    // three for Gate, one for Yard and two links.
    f.folder.WriteMapInfo(TwoMaps(f.gate, yard));
    CEMapDlg dlg(nullptr);
    ASSERT_TRUE(dlg.MapView()->ShowScene(10001));
    QTreeWidgetItem* plant = dlg.StructureTree()->topLevelItem(0);
    ASSERT_EQ(6, plant->childCount());
    // The store forgets the device before the dialog is told, which is the order the slots are
    // tested with.
    ASSERT_EQ(0, f.folder.Store().Store()->RemoveDevice(f.gate));
    dlg.slot_DelDevice(f.gate, 0);
    // The same plant item is read again, so the slot has to take lines out of the existing tree;
    // rebuilding it would leave this pointer dangling.
    EXPECT_EQ((QStringList{QStringLiteral("Yard:1"), QStringLiteral("Hall"), QString()}), Texts(plant));
    EXPECT_EQ(nullptr, dlg.MapView()->CurrentScene()->HotPoint(f.gate * 1024 + 512));
    ASSERT_EQ(0, f.folder.Store().Store()->RemoveDevice(yard));
    // Yard's id is not passed here, yet its line has to go. The links are no devices and stay.
    dlg.slot_DelGroupOrg(0);
    EXPECT_EQ((QStringList{QStringLiteral("Hall"), QString()}), Texts(plant));
}

TEST(EMapDlg, SubMapHotPointOpensItsMap)
{
    PagesFixture f;
    CEMapDlg dlg(nullptr);
    ASSERT_TRUE(dlg.MapView()->ShowScene(10001));
    // A link's key is the picture id times 1024 with nothing added: 10002 * 1024 = 10242048.
    CMapLabelItem* link = dlg.MapView()->CurrentScene()->HotPoint(10002 * 1024);
    ASSERT_NE(nullptr, link);
    // A device hot point must leave the current map alone; only the link below changes it.
    dlg.mapItemClicked(dlg.MapView()->CurrentScene()->HotPoint(f.gate * 1024 + 512));
    EXPECT_EQ(10001, dlg.MapView()->CurrentSceneId());
    dlg.mapItemClicked(link);
    EXPECT_EQ(10002, dlg.MapView()->CurrentSceneId());
}

// Follows one picture through the whole page: added, opened, given a device, saved, cleared and
// recovered. Each step needs the state left by the one before.
TEST(EMapEditPage, AddOpenPlaceSaveAndRecover)
{
    MapFolder f;
    const int gate = f.Store().AddDevice("Gate", "10.0.0.7");
    const QString src = f.MakePicture(f.Scratch() + QStringLiteral("/in/floor.png"), 640, 480, QColor(90, 160, 90));
    CEMapEditPage page(nullptr);
    EXPECT_EQ(0, page.PictureList()->count());  // the form's placeholders are gone
    EXPECT_FALSE(page.Form().cancelBtn->isVisibleTo(&page));
    // Stands in for the dialog that asks for a picture. Like that dialog it copies the file into
    // the map folder and hands back the stored name; returning true means the user accepted.
    page.SetPictureAsker([&](QString* file, QString* name, QString* desc) {
        *file = CMapDocument::CopyPictureIn(src, f.Folder());
        *name = QStringLiteral("Floor");
        *desc = QStringLiteral("ground floor");
        return true;
    });
    page.on_newMapSource_clicked();
    ASSERT_EQ(1, page.PictureList()->count());
    EXPECT_TRUE(page.IsChanged());
    auto* item = static_cast<CMyListWidgetItem*>(page.PictureList()->item(0));
    // A fresh document counts from 10000 and raises the counter before using it, so the first
    // picture gets 10001.
    EXPECT_EQ(10001, CMapDocument::Int(item->m_pElement, "id"));
    EXPECT_EQ(QStringLiteral("ground floor"), item->toolTip());

    page.on_mapSourceList_itemActivated(item);
    EXPECT_EQ(10001, page.MapView()->CurrentSceneId());
    EXPECT_EQ(QStringLiteral("Floor"), page.MapNameEdit()->text());
    page.on_mapSourceList_itemActivated(item);  // only switches
    // Opening a picture twice must leave a single SCENE element, or the saved file would list the
    // map twice.
    TiXmlElement* scene = page.Document()->MapInfo()->FirstChildElement("SCENE");
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(nullptr, scene->NextSiblingElement("SCENE"));

    // The element is created by the page's own document, because an XML node can only be linked
    // into the document that made it. It belongs to no map until AddHotPoint places it.
    TiXmlElement* dev = page.Document()->Doc().NewElement("IDEV");
    dev->SetAttribute("id", gate);
    dev->SetAttribute("channel", 0);
    dev->SetAttribute("channelType", 1);
    ASSERT_TRUE(page.MapView()->AddHotPoint(dev, 100, 100));

    QSignalSpy updated(&page, &CEMapEditPage::sig_updateMap);
    CAppContext* ctx = CAppContext::GetInstance();
    Inner_Msg_t drop;
    // Empties the mailbox, where a return of 0 means a message was taken. The next message read is
    // then the one written by the save.
    while (ctx->TakeFirstMailboxMsg(&drop) == 0) {
    }
    page.on_saveBtn_clicked();
    EXPECT_EQ(1, updated.count());
    EXPECT_FALSE(page.IsChanged());
    EXPECT_TRUE(emaptest::XmllintAccepts(f.MapFile()));
    EXPECT_TRUE(f.ReadMapInfo().contains("<GlobalID id=\"10001\"/>"));
    Inner_Msg_t log;
    ASSERT_EQ(0, ctx->TakeFirstMailboxMsg(&log));
    EXPECT_EQ(5, log.command);
    EXPECT_EQ(2, log.kind);
    EXPECT_EQ(10, log.Word(20));
    // The message carries the time of the save in seconds; a margin of 60 allows for a slow run.
    EXPECT_NEAR(QDateTime::currentSecsSinceEpoch(), log.Word(44), 60);
    EXPECT_STREQ(TranslateText(QStringLiteral("Emap.Edit emap configure!")).toUtf8().constData(), log.Text(64));

    // Unsaved edits are lost on Recover, which shows the same map again.
    page.on_clearBtn_clicked();
    EXPECT_TRUE(page.IsChanged());
    page.on_backBtn_clicked();
    EXPECT_FALSE(page.IsChanged());
    EXPECT_EQ(10001, page.MapView()->CurrentSceneId());
    // The scene is fetched again because Recover loads the document anew, and pointers from before
    // it must not be used. The device is back since it was placed before the save.
    EXPECT_NE(nullptr, page.MapView()->CurrentScene()->HotPoint(gate * 1024 + 512));
}

// The page may be made before the main window; its saves still reach the viewer the main
// window makes later, once per save.
TEST(EMapEditPage, SavesReachAViewerMadeAfterThePage)
{
    MapFolder f;
    const QString src = f.MakePicture(f.Scratch() + QStringLiteral("/in/yard.png"), 640, 480, QColor(90, 160, 90));
    // Clears the shared context so that the page really starts without a main window to connect
    // to.
    bridgetest::ResetContext();
    CEMapEditPage page(nullptr);
    FatherTabWidget wnd;
    CEMapDlg* viewer = wnd.EMapDlg();
    ASSERT_NE(nullptr, viewer);
    // Filling the tree again resets its model, so the number of resets tells how often the viewer
    // reloaded. A second connection from page to viewer would show up as a count of 2.
    QSignalSpy reloaded(viewer->StructureTree()->model(), &QAbstractItemModel::modelReset);
    page.SetPictureAsker([&](QString* file, QString* name, QString* desc) {
        *file = CMapDocument::CopyPictureIn(src, f.Folder());
        *name = QStringLiteral("Yard");
        desc->clear();
        return true;
    });
    page.on_newMapSource_clicked();
    page.on_mapSourceList_itemActivated(page.PictureList()->item(0));
    page.show();  // shown again and again: still one link
    page.hide();
    page.show();
    page.on_saveBtn_clicked();
    ASSERT_EQ(1, viewer->StructureTree()->topLevelItemCount());
    EXPECT_EQ(QStringLiteral("Yard"), viewer->StructureTree()->topLevelItem(0)->text(0));
    EXPECT_EQ(1, reloaded.count());
}

// Each Recover must not connect the list's right click once more. After three of them a single
// click has to open one menu; extra connections would open further menus in turn, and the counter
// would see them.
TEST(EMapEditPage, OneMenuAfterManyRecoversAndRemovingAPicture)
{
    PagesFixture f;
    CEMapEditPage page(nullptr);
    page.show();
    ASSERT_EQ(2, page.PictureList()->count());
    page.on_mapSourceList_itemActivated(page.PictureList()->item(0));
    for (int i = 0; i < 3; ++i)
        page.on_backBtn_clicked();
    int menus = 0;
    QString entry;
    // Each menu shown is counted and closed by choosing its entry.
    QTimer closer;
    // An open menu runs its own event loop and holds up the test, but timers still fire inside it.
    // Every 20 ms the handler looks for a popup, takes its first entry and closes it, so the click
    // below can return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ++menus;
            entry = menu->actions().value(0)->text();
            menu->actions().value(0)->trigger();
            menu->close();
        }
    });
    closer.start(20);
    page.PictureList()->setCurrentRow(1);
    // The signal is emitted directly with the item of row 1, so no mouse position is needed. By
    // the time it returns, the picture is already removed from the list.
    emit page.PictureList()->itemRclicked(static_cast<CMyListWidgetItem*>(page.PictureList()->currentItem()));
    closer.stop();
    EXPECT_EQ(1, menus);
    EXPECT_EQ(TranslateText(QStringLiteral("Emap.remove it")), entry);
    EXPECT_EQ(1, page.PictureList()->count());
    page.on_saveBtn_clicked();
    const QByteArray saved = f.folder.ReadMapInfo();
    // Removing Hall takes away its IMG entry and its own SCENE.
    EXPECT_FALSE(saved.contains("image=\"b.png\""));
    EXPECT_FALSE(saved.contains("<SCENE id=\"10002\""));
    EXPECT_TRUE(saved.contains("<IIMG id=\"10002\""));  // links on other maps stay
}

TEST(EMapEditPage, CtrlClickOnALinkWhosePictureIsGoneOffersToRemoveIt)
{
    PagesFixture f;
    CEMapEditPage page(nullptr);
    page.on_mapSourceList_itemActivated(page.PictureList()->item(0));
    CMapScene* scene = page.MapView()->CurrentScene();
    // The picture 10099 has no IMG entry, but its hot point is still built and can be found: 10099
    // * 1024 = 10341376.
    CMapLabelItem* gone = scene->HotPoint(10099 * 1024);
    CMapLabelItem* hall = scene->HotPoint(10002 * 1024);
    ASSERT_NE(nullptr, gone);
    page.mapItemClicked(hall);  // without Ctrl: nothing
    EXPECT_EQ(10001, page.MapView()->CurrentSceneId());
    // Sent straight to the page, so it is handled at once and does not depend on which window has
    // the keyboard focus.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(&page, &ctrl);
    ASSERT_TRUE(page.IsCtrlHeld());
    // The message would block the test, so the helper answers it and returns its text. Afterwards
    // the hot point is removed, and the pointer gone must not be used again.
    const QString shown = RunAnsweringMessage([&] { page.mapItemClicked(gone); });
    EXPECT_EQ(TranslateText(QStringLiteral("Tip.Map source error!")), shown);
    EXPECT_EQ(nullptr, scene->HotPoint(10099 * 1024));
    // Ctrl still counts as held, so the same click that did nothing before now opens the linked
    // map and puts its name into the edit field.
    page.mapItemClicked(hall);
    EXPECT_EQ(10002, page.MapView()->CurrentSceneId());
    EXPECT_EQ(QStringLiteral("Hall"), page.MapNameEdit()->text());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&page, &release);
    EXPECT_FALSE(page.IsCtrlHeld());
}

TEST(EMapEditPage, BrokenMapFileIsReportedAndKeptAside)
{
    MapFolder f;
    f.WriteMapInfo("<EMAPDATA><IMGINFO>");
    CEMapEditPage page(nullptr);
    // The report only appears once events run, so the test waits for the box by its object name
    // instead of looking right after construction.
    ASSERT_TRUE(bridgetest::PumpUntil([&] {
        auto* box = page.findChild<QWidget*>(QStringLiteral("emapBrokenFileBox"));
        return box && box->isVisible();
    }));
    const QStringList aside = QDir(f.Folder()).entryList({QStringLiteral("map.info.broken-*")});
    ASSERT_EQ(1, aside.size());
    page.on_saveBtn_clicked();
    EXPECT_TRUE(emaptest::XmllintAccepts(f.MapFile()));
    QFile kept(f.Folder() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Byte for byte the old content: saving a new map.info must not touch the copy that was put
    // aside.
    EXPECT_EQ(QByteArray("<EMAPDATA><IMGINFO>"), kept.readAll());
}

TEST(EMapEditPage, AddPictureDialogRefusesEmptyFieldsAndFailedCopies)
{
    MapFolder f;
    struct Case { QString path; QString name; const char* key; };
    const Case cases[] = {
        {QString(), QStringLiteral("X"), "Emap.The path of picture is empty!"},
        {QStringLiteral("/tmp/x.png"), QString(), "Emap.The name of picture is empty!"},
        {f.Scratch() + QStringLiteral("/missing.png"), QStringLiteral("X"), "Emap.The picture could not be copied!"},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so neither texts nor a result can carry over from the last
        // one.
        CEditMapSources dlg(nullptr);
        dlg.ui.filepath->setText(c.path);
        dlg.ui.mapName->setText(c.name);
        const QString shown = RunAnsweringMessage([&] { dlg.on_ok_clicked(); });
        EXPECT_EQ(TranslateText(QLatin1String(c.key)), shown) << c.key;
        // The result stays 0 because a refused entry must not accept the dialog; the user can
        // correct it.
        EXPECT_EQ(0, dlg.result()) << c.key;
    }
    const QString src = f.MakePicture(f.Scratch() + QStringLiteral("/ok.png"), 30, 20, Qt::cyan);
    CEditMapSources dlg(nullptr);
    dlg.ui.filepath->setText(src);
    dlg.ui.mapName->setText(QStringLiteral("Ok"));
    dlg.on_ok_clicked();
    EXPECT_EQ(QDialog::Accepted, dlg.result());
    // The dialog hands on the bare file name inside the map folder, not the path that was typed
    // in.
    EXPECT_EQ(QStringLiteral("ok.png"), dlg.path);
    EXPECT_TRUE(QFileInfo::exists(f.Folder() + QStringLiteral("/ok.png")));
}

TEST(EMapEditPage, FailedSaveIsReportedKeepsTheChangesAndStillLogs)
{
    MapFolder f;
    // Points to a folder that does not exist, so neither loading a picture nor saving can succeed.
    // The destructor of MapFolder clears the override again.
    CMapDocument::SetPictureFolderOverride(f.Scratch() + QStringLiteral("/no-such-folder"));
    CEMapEditPage page(nullptr);
    page.SetPictureAsker([](QString* file, QString* name, QString*) {
        *file = QStringLiteral("none.png");
        *name = QStringLiteral("Nothing");
        return true;
    });
    page.on_newMapSource_clicked();  // the picture does not load: no list item, nothing changed
    EXPECT_EQ(0, page.PictureList()->count());
    EXPECT_FALSE(page.IsChanged());
    page.on_clearBtn_clicked();  // no map shown: nothing
    EXPECT_FALSE(page.IsChanged());
    // No picture could be added, so the change is reported by hand to give the save something it
    // must not lose.
    page.onMapChanged();
    CAppContext* ctx = CAppContext::GetInstance();
    Inner_Msg_t drop;
    while (ctx->TakeFirstMailboxMsg(&drop) == 0) {
    }
    QSignalSpy updated(&page, &CEMapEditPage::sig_updateMap);
    const QString shown = RunAnsweringMessage([&] { page.on_saveBtn_clicked(); });
    EXPECT_EQ(TranslateText(QStringLiteral("Emap.Save emap failed!")), shown);
    // Without the signal, viewers are not told to reload after a save that wrote nothing.
    EXPECT_EQ(0, updated.count());
    EXPECT_TRUE(page.IsChanged());
    Inner_Msg_t log;
    ASSERT_EQ(0, ctx->TakeFirstMailboxMsg(&log));
    EXPECT_EQ(10, log.Word(20));
    // A failed save must not create the missing folder on its way.
    EXPECT_FALSE(QFileInfo::exists(f.Scratch() + QStringLiteral("/no-such-folder")));
}

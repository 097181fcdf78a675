// Map scene and hot points: keys and labels, loading, placing and refusing, the close button
// (removal after the press returns), moving only in edit mode, and the blinking alarm display.

#include "EmapTestKit.h"
#include "TimerTicks.h"

#include <QGraphicsView>
#include <QSignalSpy>

using emaptest::MapFolder;

namespace {

// Gives each test a map folder on disk, the loaded document, one scene for map 10001 and a view
// that shows it. The member order matters: members are destroyed in reverse, so the view goes
// before the scene, and the scene before the document whose elements its hot points point to.
struct SceneFixture
{
    explicit SceneFixture(bool editMode, const char* children = "")
        : scene(nullptr, editMode)
    {
        // The store hands out the device id, so the device must exist before the map text that
        // names it is built.
        gate = folder.Store().AddDevice("Gate", "10.0.0.7");
        folder.MakeMapPicture(QStringLiteral("map.png"), 600, 400);
        // Two fillings meet here: the "%1" marks inside children become the gate's id while the
        // argument is prepared, and only then does the finished text replace the "%1" of the outer
        // template. Tests can therefore write "%1" for a device id they cannot know beforehand.
        const QByteArray text = QStringLiteral("<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO>"
                                               "<IMG id=\"10001\" name=\"Plan\" image=\"map.png\"/></IMGINFO>"
                                               "<MAPINFO><SCENE id=\"10001\">%1</SCENE></MAPINFO></EMAPDATA>")
                                    .arg(QString::fromUtf8(children).replace(QStringLiteral("%1"), QString::number(gate)))
                                    .toUtf8();
        folder.WriteMapInfo(text);
        doc.Load(folder.MapFile());
        // This is the element the scene loads from, kept so that ChildCount() sees what the scene
        // adds to the document or takes out of it.
        sceneElement = doc.MapInfo()->FirstChildElement("SCENE");
        scene.SetMapId(10001);
        scene.LoadPicture(QStringLiteral("map.png"));
        scene.LoadItems(sceneElement);
        view.setScene(&scene);
        view.resize(700, 500);
        view.show();
        view.centerOn(100, 100);
    }
    CMapLabelItem* Item(int key) { return scene.HotPoint(key); }
    // Counts child elements of every name, not only those that became hot points.
    int ChildCount() const
    {
        int n = 0;
        for (const TiXmlElement* e = sceneElement->FirstChildElement(); e; e = e->NextSiblingElement())
            ++n;
        return n;
    }

    MapFolder folder;
    int gate = 0;
    CMapDocument doc;
    TiXmlElement* sceneElement = nullptr;
    CMapScene scene;
    QGraphicsView view;
};

}  // namespace

// A key is the device id times 1024, plus 512 for a video channel, plus the channel number. Device
// 7 with video channel 0 gives 7 * 1024 + 512 + 0 = 7680. Without the 512 the key means an alarm
// input, so channel 0 of one device can be filed twice, once per type.
TEST(MapScene, KeysAndLabelsOfHotPoints)
{
    SceneFixture f(false,
                   "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"10\" posy=\"10\"/>"
                   "<IDEV id=\"%1\" channel=\"2\" channelType=\"0\" posx=\"20\" posy=\"20\"/>"
                   "<IDEV id=\"7\" channel=\"0\" channelType=\"1\" posx=\"30\" posy=\"30\"/>"
                   "<IDEV id=\"%1\" channel=\"1\" posx=\"35\" posy=\"35\"/>"
                   "<IIMG id=\"10002\" posx=\"40\" posy=\"40\" name=\"Hall\"/>"
                   "<NOTE id=\"3\"/>"
                   "<IDEV channel=\"3\" channelType=\"1\"/>");
    const QString alarm = TranslateText(QStringLiteral("Emap.Alarm Channel"));
    const QString map = TranslateText(QStringLiteral("Emap.Map"));
    struct Case { int key; QString label; int kind; };
    // Labels count channels from 1 while the attributes count from 0, so channel 2 is shown as 3.
    // The element for channel 1 has no channelType and is read as an alarm input. A device the
    // store lacks is labelled with its id, and a sub map's key is its map id times 1024.
    const Case cases[] = {
        {f.gate * 1024 + 512 + 0, QStringLiteral("Gate:1"), CMapLabelItem::KindVideo},
        {f.gate * 1024 + 2, QStringLiteral("Gate:") + alarm + QStringLiteral("3"), CMapLabelItem::KindAlarmInput},
        {7680, QStringLiteral("7:1"), CMapLabelItem::KindVideo},  // device not in the store
        {f.gate * 1024 + 1, QStringLiteral("Gate:") + alarm + QStringLiteral("2"), CMapLabelItem::KindAlarmInput},
        {10002 * 1024, map + QStringLiteral(":Hall"), CMapLabelItem::KindSubMap},
    };
    EXPECT_EQ(int(std::size(cases)), f.scene.HotPoints().size());
    for (const Case& c : cases) {
        CMapLabelItem* item = f.Item(c.key);
        ASSERT_NE(nullptr, item) << c.key;
        EXPECT_EQ(c.key, item->Key());
        EXPECT_EQ(c.label, item->Label()) << c.key;
        EXPECT_EQ(c.kind, item->ItemKind()) << c.key;
    }
    EXPECT_EQ(QPointF(20, 20), f.Item(f.gate * 1024 + 2)->pos());
    // The element without id is shown but not filed; the unknown element makes nothing.
    int shown = 0;
    for (QGraphicsItem* gi : f.scene.items())
        shown += dynamic_cast<CMapLabelItem*>(gi) != nullptr;
    EXPECT_EQ(int(std::size(cases)) + 1, shown);
}

// The cases build on one another, since each placed hot point stays in the scene: "video 0 again"
// is refused only because "video 0" came before it. Alarm input 0 is still accepted, as its key
// differs from that of video 0 by 512.
TEST(MapScene, PlacingRefusesDuplicatesOwnMapAndElementsWithoutId)
{
    SceneFixture f(true);
    QSignalSpy updates(&f.scene, &CMapScene::updateItems);
    auto device = [&](int channel, int type, bool withId = true) {
        TiXmlElement* e = f.doc.Doc().NewElement("IDEV");
        if (withId)
            e->SetAttribute("id", f.gate);
        e->SetAttribute("channel", channel);
        e->SetAttribute("channelType", type);
        return e;
    };
    // This picture has id 10001, the map on show, so placing it would link the map to itself.
    TiXmlElement* own = f.doc.ImgInfo()->FirstChildElement("IMG");
    TiXmlElement* other = f.doc.Doc().NewElement("IMG");
    other->SetAttribute("id", 10002);
    other->SetAttribute("name", "Hall");
    struct Case { TiXmlElement* e; bool placed; const char* what; };
    const Case cases[] = {
        {device(0, 1), true, "video 0"},   {device(0, 1), false, "video 0 again"},
        {device(0, 0), true, "alarm 0"},   {device(1, 1, false), false, "no id"},
        {own, false, "its own map"},        {other, true, "another map"},
        {other, false, "that map again"},
    };
    int placed = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.placed, f.scene.AddHotPoint(c.e, 11, 22)) << c.what;
        placed += c.placed;
    }
    // Three of the seven cases are placed. A refused one must neither leave an element under the
    // scene nor emit updateItems, so both counts have to equal the number placed.
    EXPECT_EQ(placed, f.ChildCount());
    EXPECT_EQ(placed, updates.count());
    // An IMG element from the picture list ends up in the map as an IIMG element that carries the
    // picture's name and the drop position.
    TiXmlElement* link = f.sceneElement->LastChildElement("IIMG");
    ASSERT_NE(nullptr, link);
    EXPECT_STREQ("Hall", link->Attribute("name"));
    EXPECT_EQ(11, CMapDocument::Int(link, "posx"));
}

TEST(MapScene, CloseButtonRemovesTheHotPointAfterThePressAndEmitsNoClick)
{
    SceneFixture f(true, "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"100\" posy=\"100\"/>");
    const int key = f.gate * 1024 + 512;
    CMapLabelItem* item = f.Item(key);
    ASSERT_NE(nullptr, item);
    // itemClicked is overloaded for int and void*, so the spy has to name the one it means.
    QSignalSpy clicks(&f.scene, QOverload<int>::of(&CMapScene::itemClicked));
    QSignalSpy changed(&f.scene, &CMapScene::itemChanged);
    const QPoint close = emaptest::HotPointInView(&f.view, item, item->CloseRect().center());
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, close);
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, close);
    // The hot point is still inside its own mouse handler during the press, so its removal comes
    // later from the event loop. The wait runs that loop until itemChanged arrives; from then on
    // the item pointer must not be used, and the checks go by key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 10000));
    EXPECT_EQ(0, clicks.count());
    EXPECT_EQ(nullptr, f.scene.HotPoint(key));
    EXPECT_EQ(0, f.ChildCount());
}

// Three elements are loaded, and the document must shrink in step with the scene: from 3 to 2 when
// video channel 1 goes by its key (512 + 1 = 513), then to 0.
TEST(MapScene, RemoveAllAndRemoveByKeyTakeTheElementsToo)
{
    SceneFixture f(true,
                   "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\"/><IDEV id=\"%1\" channel=\"1\" channelType=\"1\"/>"
                   "<IIMG id=\"10002\" name=\"Hall\"/>");
    f.scene.removeItem(12345);  // unknown key: nothing
    EXPECT_EQ(3, f.ChildCount());
    f.scene.removeItem(f.gate * 1024 + 513);
    EXPECT_EQ(2, f.ChildCount());
    f.scene.removeAll();
    EXPECT_EQ(0, f.ChildCount());
    EXPECT_TRUE(f.scene.HotPoints().isEmpty());
}

// Device 9999 is not in the store, so its hot point and element go. The sub map's id is not a
// device id and must not be looked up as one, which leaves two of three.
TEST(MapScene, RemoveMissingDevicesKeepsSubMapsAndPresentDevices)
{
    SceneFixture f(true,
                   "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\"/><IDEV id=\"9999\" channel=\"0\" channelType=\"1\"/>"
                   "<IIMG id=\"10002\" name=\"Hall\"/>");
    f.scene.RemoveMissingDevices();
    EXPECT_EQ(2, f.scene.HotPoints().size());
    EXPECT_EQ(nullptr, f.scene.HotPoint(9999 * 1024 + 512));
    EXPECT_EQ(2, f.ChildCount());
}

// The same drag runs in both modes. With edit on, the item goes from (100, 120) by (30, 20) to
// (130, 140), and the element follows; with edit off, both stay. The click is emitted once either
// way.
TEST(MapScene, OnlyEditModeMovesAndWritesThePosition)
{
    for (bool edit : {false, true}) {
        SceneFixture f(edit, "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"100\" posy=\"120\"/>");
        CMapLabelItem* item = f.Item(f.gate * 1024 + 512);
        ASSERT_NE(nullptr, item);
        QSignalSpy clicks(&f.scene, QOverload<void*>::of(&CMapScene::itemClicked));
        const QPoint from = emaptest::HotPointInView(&f.view, item);
        QTest::mousePress(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        // Built by hand so that the left button is reported as held, which makes the move a drag.
        // NoButton is right for the button that caused the event, because a move is caused by
        // none.
        QMouseEvent move(QEvent::MouseMove, from + QPoint(30, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.viewport(), &move);
        QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(30, 20));
        EXPECT_EQ(1, clicks.count()) << edit;
        const TiXmlElement* e = item->Element();
        if (edit) {
            EXPECT_EQ(QPointF(130, 140), item->pos());
            EXPECT_EQ(130, CMapDocument::Int(e, "posx"));
            EXPECT_EQ(140, CMapDocument::Int(e, "posy"));
        } else {
            EXPECT_EQ(QPointF(100, 120), item->pos());
            EXPECT_EQ(100, CMapDocument::Int(e, "posx"));
            EXPECT_EQ(120, CMapDocument::Int(e, "posy"));
        }
    }
}

TEST(MapScene, BlinkAlternatesYellowAndGreenAndStopRestoresWhite)
{
    SceneFixture f(false, "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\"/>");
    CMapLabelItem* item = f.Item(f.gate * 1024 + 512);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(Qt::white, item->TextColor());
    item->start();
    item->start();  // a running blink is left alone
    EXPECT_TRUE(item->IsBlinking());
    // The running timer turns the label yellow, then green.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->TextColor() == Qt::yellow; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->TextColor() == Qt::green; }, 10000));
    item->stop();
    EXPECT_FALSE(item->IsBlinking());
    EXPECT_EQ(Qt::white, item->TextColor());
    // If stop() left the timer running, the label would change colour again within these periods.
    timerticks::WaitTicks(CMapLabelItem::kBlinkMs, 3);  // three blink periods
    EXPECT_EQ(Qt::white, item->TextColor());
    item->stop();  // at rest: only repaints
    EXPECT_EQ(Qt::white, item->TextColor());
    // Steps as the timer makes them.
    const Qt::GlobalColor steps[] = {Qt::yellow, Qt::green, Qt::yellow};
    for (Qt::GlobalColor c : steps) {
        item->BlinkStep();
        EXPECT_EQ(c, item->TextColor());
    }
}

// The item outlives the detaching but gives up its element pointer, so it cannot write into an
// element that has left the document.
TEST(MapScene, DetachElementTakesTheMapOutOfTheDocument)
{
    SceneFixture f(true, "<IDEV id=\"%1\" channel=\"0\" channelType=\"1\"/>");
    CMapLabelItem* item = f.Item(f.gate * 1024 + 512);
    f.scene.DetachElement();
    EXPECT_EQ(nullptr, f.doc.MapInfo()->FirstChildElement("SCENE"));
    EXPECT_EQ(nullptr, f.scene.SceneElement());
    EXPECT_EQ(nullptr, item->Element());
}

// Map view: zoom and re-centring, the thumbnail's frame, drops built as a drag would deliver
// them, video requests from hot point clicks (bytes checked against the bridge's fake logic
// layer), the alarm display following alarms across maps, and the blank view.

#include "EmapTestKit.h"

#include "core/WindowState.h"
#include "pages/emap/EMapEditPage.h"
#include "pages/emap/Thumbnail.h"
#include "pages/emap/ViewDialog.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LoginDeviceTree.h"
#include "widgets/MyMimeData.h"

#include <QDropEvent>
#include <QMenu>
#include <QTimer>
#include <QSignalSpy>
#include <QSlider>
#include <QTreeWidgetItem>

#include <cmath>
#include <memory>

using emaptest::MapFolder;

namespace {

// Two maps: A (10001, 1000 x 800) and B (10002, 600 x 400); hot points given per map.
struct ViewFixture
{
    // The hot point texts may name the gate as "%1" and the yard as "%2". Editing is off in most
    // tests, and wndIndex picks which of the two shared play states the view's video uses.
    ViewFixture(bool editMode, const QString& onA, const QString& onB, int wndIndex = 1)
    {
        gate = folder.Store().AddDevice("Gate", "10.0.0.7");
        yard = folder.Store().AddDevice("Yard", "10.0.0.8");
        folder.MakeMapPicture(QStringLiteral("a.png"), 1000, 800);
        folder.MakeMapPicture(QStringLiteral("b.png"), 600, 400, QColor(200, 180, 120));
        // Fill() has to run on the arguments first: the two-argument arg() replaces both marks of
        // the template in one pass and does not look for marks inside the inserted text.
        folder.WriteMapInfo(QStringLiteral(
            "<EMAPDATA><GlobalID id=\"10002\"/><IMGINFO>"
            "<IMG id=\"10001\" name=\"A\" image=\"a.png\"/><IMG id=\"10002\" name=\"B\" image=\"b.png\"/>"
            "</IMGINFO><MAPINFO><SCENE id=\"10001\">%1</SCENE><SCENE id=\"10002\">%2</SCENE></MAPINFO></EMAPDATA>")
                                .arg(Fill(onA), Fill(onB))
                                .toUtf8());
        doc.Load(folder.MapFile());
        view.reset(new CMapView(editMode, nullptr));
        view->setStyleSheet(QString());  // the skin's border would change the viewport size
        // Without frame and scroll bars the viewport is exactly 800 x 600, and the thumbnail and
        // centring figures in the tests rest on that size.
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->SetMapData(doc.MapInfo(), doc.ImgInfo());
        view->SetWndIndex(wndIndex);
        view->resize(800, 600);
        view->show();
        // A constructor cannot use the ASSERT macros, since they return from the function, so a
        // failure here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // The text is taken by value, so the replacing changes a copy and the shared constants keep
    // their marks.
    QString Fill(QString text) const
    {
        return text.replace(QStringLiteral("%1"), QString::number(gate)).replace(QStringLiteral("%2"), QString::number(yard));
    }
    // The view goes first, while the document it points into and the play states still exist,
    // because deleting it may still stop a playing video. The play states belong to the
    // application-wide context and outlive the fixture, so they are reset for the next test.
    ~ViewFixture()
    {
        view.reset();
        CAppContext::GetInstance()->GetEmapWndState(0)->Reset();
        CAppContext::GetInstance()->GetEmapWndState(1)->Reset();
    }
    // Returns null both when no map is shown and when the current map has no such key; it looks at
    // no other map.
    CMapLabelItem* Item(int key) const
    {
        return view->CurrentScene() ? view->CurrentScene()->HotPoint(key) : nullptr;
    }

    MapFolder folder;
    int gate = 0;
    int yard = 0;
    CMapDocument doc;
    std::unique_ptr<CMapView> view;
};

// Positions are map pixels that tests rely on: (200, 200) turns into a thumbnail dot, and the
// yard's (100, 150) is where the view must centre when it follows an alarm.
const QString kGateVideo0 = QStringLiteral("<IDEV id=\"%1\" channel=\"0\" channelType=\"1\" posx=\"200\" posy=\"200\"/>");
const QString kGateVideo1 = QStringLiteral("<IDEV id=\"%1\" channel=\"1\" channelType=\"1\" posx=\"400\" posy=\"300\"/>");
const QString kGateAlarm0 = QStringLiteral("<IDEV id=\"%1\" channel=\"0\" channelType=\"0\" posx=\"300\" posy=\"200\"/>");
const QString kYardVideo0 = QStringLiteral("<IDEV id=\"%2\" channel=\"0\" channelType=\"1\" posx=\"100\" posy=\"150\"/>");

}  // namespace

// Level 50 is scale 1, and each level multiplies by 1.125, so level 58 gives 1.125 to the power of
// 8, about 2.57.
TEST(MapView, StartsAtLevelFiftyWithNoMapAndZoomsBySteps)
{
    ViewFixture f(false, kGateVideo0, QString());
    EXPECT_EQ(50, f.view->Panel().slider->value());
    EXPECT_EQ(nullptr, f.view->CurrentScene());
    ASSERT_TRUE(f.view->ShowScene(10001));
    EXPECT_DOUBLE_EQ(1.0, f.view->transform().m11());
    f.view->Panel().slider->setValue(58);
    EXPECT_NEAR(std::pow(1.125, 8), f.view->transform().m11(), 1e-9);
    // The spy is set up after the slider move, so it counts only the single step from 58 to 57.
    QSignalSpy zooms(f.view.get(), &CMapView::zoomChanged);
    f.view->on_zoomSmaller();
    EXPECT_EQ(57, f.view->ZoomLevel());
    ASSERT_EQ(1, zooms.count());
    // One wheel notch forward zooms out one level; the map does not scroll.
    const QPoint centre = f.view->Center();
    // An angle of 120 is one notch. The event goes to the viewport, where Qt delivers wheel events
    // for a scroll area.
    QWheelEvent wheel(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view->viewport(), &wheel);
    EXPECT_EQ(56, f.view->Panel().slider->value());
    EXPECT_EQ(centre, f.view->Center());
}

// The level before the step decides. Going from 47 to 46 jumps to the map's middle, (500, 400),
// but going from 48 to 47 keeps the centre, although it ends below 48.
TEST(MapView, ZoomingOutBelowLevelFortyEightRecentres)
{
    struct Case { int level; bool recentres; };
    const Case cases[] = {{40, true}, {60, false}, {47, true}, {48, false}};
    for (const Case& c : cases) {
        // A new view for each case, so that neither level nor centre carries over from the one
        // before.
        ViewFixture f(false, kGateVideo0, QString());
        ASSERT_TRUE(f.view->ShowScene(10001));
        f.view->Panel().slider->setValue(c.level);
        // Moves the centre away from the middle after the level is set; otherwise a view that
        // recentres could not be told from one that does not.
        f.view->translateto(QPoint(100, 100));
        f.view->Panel().slider->setValue(c.level - 1);
        EXPECT_EQ(c.recentres ? QPoint(500, 400) : QPoint(100, 100), f.view->Center()) << c.level;
    }
}

// Each arrow moves the centre by 50 map pixels. Four times up takes it from (500, 400) to (500,
// 200), although a view 600 high centred there would begin at y = -100, above the map. The kept
// centre is not clamped to what the scroll range allows, so later arrows count on from 200.
TEST(MapView, ArrowsMoveTheKeptCentreEvenBeyondTheMap)
{
    ViewFixture f(false, kGateVideo0, QString());
    ASSERT_TRUE(f.view->ShowScene(10001));
    for (int i = 0; i < 4; ++i)
        f.view->Panel().up->click();
    EXPECT_EQ(QPoint(500, 200), f.view->Center());
    f.view->Panel().left->click();
    f.view->Panel().right->click();
    f.view->Panel().right->click();
    f.view->Panel().down->click();
    EXPECT_EQ(QPoint(550, 250), f.view->Center());
}

TEST(MapView, ThumbnailFrameFollowsZoomAndCentre)
{
    ViewFixture f(false, kGateVideo0, QString());
    ASSERT_EQ(QSize(800, 600), f.view->viewport()->size());
    ASSERT_TRUE(f.view->ShowScene(10001));
    CThumbnail* t = f.view->Thumbnail();
    EXPECT_EQ(150, t->ThumbHeight());
    EXPECT_DOUBLE_EQ(0.2, t->XRatio());
    EXPECT_DOUBLE_EQ(0.1875, t->YRatio());
    // At level 50 the map is 1000 wide and the viewport 800, which gives 1.25. Dividing the
    // thumbnail by it gives the frame: 200 / 1.25 = 160 and 150 / 1.25 = 120.
    EXPECT_DOUBLE_EQ(1.25, t->Scale());
    EXPECT_EQ(QSize(160, 120), t->FrameSize());
    f.view->CenterOnPoint(500, 400);
    // The centre (500, 400) falls on (100, 75) in the thumbnail; less half the frame, (80, 60),
    // that leaves (20, 15).
    EXPECT_EQ(QPoint(20, 15), t->FrameOffset());
    EXPECT_EQ(QPoint(500, 400), t->MapFromThumbnail(QPoint(100, 75)));
    ASSERT_EQ(1, t->Dots().size());
    // The hot point at (200, 200) maps to (40, 37.5), and the fraction is cut off, not rounded.
    EXPECT_EQ(QPoint(40, 37), t->Dots().first());

    QSignalSpy picked(t, &CThumbnail::translateto);
    t->ShowHideButton()->click();
    // Opened, the widget is one pixel larger each way than the 200 x 150 picture. Closed, it
    // shrinks to 15 x 15 and sits in the bottom right corner, at 800 - 15 and 600 - 15.
    EXPECT_EQ(QSize(201, 151), t->size());
    QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
    ASSERT_EQ(1, picked.count());
    EXPECT_EQ(QPoint(500, 400), f.view->Center());
    t->ShowHideButton()->click();
    EXPECT_EQ(QSize(15, 15), t->size());
    EXPECT_EQ(QPoint(785, 585), t->pos());

    // Below scale 1 the frame covers the whole thumbnail wherever the view centres.
    f.view->Panel().slider->setValue(45);
    f.view->CenterOnPoint(900, 700);
    EXPECT_EQ(QSize(200, 150), t->FrameSize());
    EXPECT_EQ(QPoint(0, 0), t->FrameOffset());
}

// Map B is shown so that picture A is a different map and may be linked. Both maps start without
// hot points, so every element found at the end comes from a drop.
TEST(MapView, DropsPlaceChannelsAndPicturesAsTheirSourcesDeliverThem)
{
    ViewFixture f(true, QString(), QString());
    f.folder.Store().SetLoggedIn(f.gate, 5);
    ASSERT_TRUE(f.view->ShowScene(10002));
    QSignalSpy changed(f.view.get(), &CMapView::mapChanged);
    CLoginDeviceTree tree(nullptr, 1);
    // The items are filled by hand with the roles that a drop reads: the kind, the device and the
    // channel number.
    QTreeWidgetItem* channel = new QTreeWidgetItem(tree.Tree());
    channel->setData(0, CLoginDeviceTree::kKindRole, CLoginDeviceTree::KindChannel);
    channel->setData(0, CLoginDeviceTree::kDeviceRole, f.gate);
    channel->setData(0, CLoginDeviceTree::kIdRole, 2);
    QTreeWidgetItem* group = new QTreeWidgetItem(tree.Tree());
    group->setData(0, CLoginDeviceTree::kKindRole, CLoginDeviceTree::KindOrg);
    CListWidgetWithDrag list(nullptr);
    CMyListWidgetItem* picture = new CMyListWidgetItem(QIcon(), QStringLiteral("A"));
    // The list item carries the IMG element itself, from which the drop takes the id and name for
    // the link.
    picture->m_pElement = f.view->FindImageElement(10001);
    list.addItem(picture);

    // The payload is a bare pointer that does not tell its type, so the view has to choose by the
    // text: "2" comes with a device tree item, no text with a picture list item. Any other text
    // must keep the pointer from being read.
    auto drop = [&](void* item, const char* text) {
        MyMimeData mime;
        mime.SetItem(item);
        if (text)
            mime.setText(QLatin1String(text));
        // Drop positions are in viewport coordinates. Converting from map point (120, 80) lets the
        // test expect exactly that point in posx and posy, wherever the view is scrolled.
        const QPoint at = f.view->mapFromScene(QPointF(120, 80));
        // As a drag delivers it: the enter makes the view the drop target, then the drop.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view->viewport(), &enter);
        QDropEvent ev(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view->viewport(), &ev);
        return ev.isAccepted();
    };
    EXPECT_TRUE(drop(channel, "2"));
    EXPECT_TRUE(drop(channel, "2"));  // the same channel again: taken, nothing added
    EXPECT_TRUE(drop(group, "2"));    // not a channel: nothing added
    EXPECT_TRUE(drop(picture, nullptr));
    EXPECT_TRUE(drop(channel, "1"));  // another tree's payload: taken, nothing read from it
    {
        QMimeData plain;  // neither a device tree nor the picture list: left unaccepted
        plain.setText(QStringLiteral("2x"));
        const QPoint at = f.view->mapFromScene(QPointF(120, 80));
        QDragEnterEvent enter(at, Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view->viewport(), &enter);
        QDropEvent ev(at, Qt::MoveAction, &plain, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view->viewport(), &ev);
        EXPECT_FALSE(ev.isAccepted());
    }
    // Five drops were accepted, but only the first channel and the picture changed the map. Being
    // accepted therefore does not mean that something was placed.
    EXPECT_EQ(2, changed.count());
    TiXmlElement* scene = f.view->CurrentScene()->SceneElement();
    TiXmlElement* dev = scene->FirstChildElement("IDEV");
    ASSERT_NE(nullptr, dev);
    EXPECT_EQ(f.gate, CMapDocument::Int(dev, "id"));
    EXPECT_EQ(2, CMapDocument::Int(dev, "channel"));
    EXPECT_EQ(1, CMapDocument::Int(dev, "channelType"));
    EXPECT_EQ(120, CMapDocument::Int(dev, "posx"));
    EXPECT_EQ(80, CMapDocument::Int(dev, "posy"));
    EXPECT_EQ(nullptr, dev->NextSiblingElement("IDEV"));
    TiXmlElement* link = scene->FirstChildElement("IIMG");
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(10001, CMapDocument::Int(link, "id"));
    EXPECT_STREQ("A", link->Attribute("name"));
}

// Connects the view's video requests to a fake logic layer that records them. The ViewFixture is a
// local of each test body and so is gone before TearDown() runs; a view that stops its video while
// being deleted still finds both the window and the recorder in place.
class MapViewVideo : public ::testing::Test
{
protected:
    // The context is reset before the rights are entered, or the reset could take them away again.
    // The window comes before the fake logic layer, which is given a pointer to it.
    void SetUp() override
    {
        bridgetest::App();
        bridgetest::ResetContext();
        // The built-in administrator, who may watch every channel the hot points name.
        CAppContext::GetInstance()->m_Rights.m_ChannelRights.insert(QStringLiteral("admin"), QStringLiteral("admin"));
        m_wnd = std::make_unique<FatherTabWidget>();
        m_logic = std::make_unique<bridgetest::FakeLogic>(m_wnd.get());
    }
    // The rights sit in the application-wide context and would otherwise reach later tests. The
    // fake logic layer goes before the window it was built on.
    void TearDown() override
    {
        CAppContext::GetInstance()->m_Rights.m_ChannelRights.clear();
        m_logic.reset();
        m_wnd.reset();
    }
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<bridgetest::FakeLogic> m_logic;
};

// An answered open turns the video window's refresh off: its own drawing stops, but its updates
// stay on, since the player paints through them; closing turns the refresh on again.
TEST_F(MapViewVideo, RefreshOffKeepsTheVideoWindowPaintable)
{
    ViewFixture f(false, kGateVideo0, QString());
    f.folder.Store().SetLoggedIn(f.gate, 9);
    ASSERT_TRUE(f.view->ShowScene(10001));
    CViewDialog* video = f.view->VideoWindow();
    const int key0 = f.gate * 1024 + 512;
    emaptest::ClickHotPoint(f.view.get(), f.Item(key0));
    // Without a video really open, the refresh checks below would prove nothing.
    ASSERT_EQ(1, CAppContext::GetInstance()->GetEmapWndState(1)->m_nPlayState);
    // Plays the part of the answer to the open. The first argument is the fixture's default window
    // index, 1.
    m_wnd->EnableRefreshWnd(1, false, 5);
    EXPECT_FALSE(video->IsRefreshEnabled());
    EXPECT_TRUE(video->updatesEnabled());
    emaptest::ClickHotPoint(f.view.get(), f.Item(key0));   // closes
    EXPECT_TRUE(video->IsRefreshEnabled());
    EXPECT_TRUE(video->updatesEnabled());
    // Closed from its own menu too.
    emaptest::ClickHotPoint(f.view.get(), f.Item(key0));
    m_wnd->EnableRefreshWnd(1, false, 5);
    video->slot_Closewindow();
    EXPECT_TRUE(video->IsRefreshEnabled());
    EXPECT_FALSE(video->isVisible());
}

// One view has one video window and one play state, so the test follows a chain: open channel 0,
// change to channel 1, close it, then click an alarm input. Clearing the recorder between the
// stages lets each one count only its own messages.
TEST_F(MapViewVideo, ClicksOpenAndCloseVideoWithTheExpectedBytes)
{
    ViewFixture f(false, kGateVideo0 + kGateVideo1 + kGateAlarm0, QString());
    f.folder.Store().SetLoggedIn(f.gate, 9);
    ASSERT_TRUE(f.view->ShowScene(10001));
    CPlayWndInfo* state = CAppContext::GetInstance()->GetEmapWndState(1);
    const int key0 = f.gate * 1024 + 512, key1 = f.gate * 1024 + 513;

    emaptest::ClickHotPoint(f.view.get(), f.Item(key0));
    std::vector<Inner_Msg_t> sent = m_logic->Sent();
    ASSERT_EQ(1u, sent.size());
    const Inner_Msg_t open = sent[0];
    // The message word holds 32 bits while winId() can be wider, so the comparison uses the same
    // narrowed value.
    const uint32_t nativeId = static_cast<uint32_t>(f.view->VideoWindow()->winId());
    // Pairs a byte offset in the message with the 32-bit value expected there. Offset 40 holds the
    // device id and offset 36 the native window id.
    struct Word { int off; int32_t value; };
    const Word openWords[] = {{0, 161}, {4, 2}, {16, 0}, {20, 2}, {24, 5}, {28, 0},
                              {32, int32_t(state->m_nWidgetToken)}, {36, int32_t(nativeId)},
                              {40, f.gate}, {44, 0}, {48, 1}};
    for (const Word& w : openWords)
        EXPECT_EQ(w.value, open.Word(w.off)) << "161 byte " << w.off;
    // The token was compared with the state's own copy above, which would also match if both were
    // 0, so it is checked here on its own.
    EXPECT_NE(0u, state->m_nWidgetToken);
    EXPECT_TRUE(f.view->VideoWindow()->isVisible());
    EXPECT_EQ(1, state->m_nPlayState);

    // Another video hot point: the first closes (152), the second opens (161).
    m_logic->Clear();
    emaptest::ClickHotPoint(f.view.get(), f.Item(key1));
    sent = m_logic->Sent();
    // The order is part of the check: the old video must be closed before the new one is opened in
    // the same window.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(152, sent[0].command);
    EXPECT_EQ(161, sent[1].command);
    // Offset 16 carries the channel: 0 in the first open, 1 for the second hot point.
    EXPECT_EQ(1, sent[1].Word(16));
    // The close names the window by the native id its open gave.
    const Word closeWords[] = {{4, 0}, {16, 0}, {20, 1}, {24, 0}, {28, 5}, {36, int32_t(nativeId)}, {40, f.gate},
                               {48, 0}};
    for (const Word& w : closeWords)
        EXPECT_EQ(w.value, sent[0].Word(w.off)) << "152 byte " << w.off;
    // The token at offset 32 is only checked for being set.
    EXPECT_NE(0, sent[0].Word(32));

    // The same hot point again only closes.
    m_logic->Clear();
    emaptest::ClickHotPoint(f.view.get(), f.Item(key1));
    sent = m_logic->Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(152, sent[0].command);
    // The close names channel 1, the one now playing, not the channel opened first.
    EXPECT_EQ(1, sent[0].Word(16));
    EXPECT_FALSE(f.view->VideoWindow()->isVisible());
    EXPECT_EQ(0, state->m_nPlayState);
    // With the key back at -1, the next click on this hot point opens it again instead of closing
    // it.
    EXPECT_EQ(-1, f.view->LastOpenedKey());

    // An alarm input opens nothing.
    m_logic->Clear();
    // The key without the added 512 is the gate's alarm input 0.
    emaptest::ClickHotPoint(f.view.get(), f.Item(f.gate * 1024));
    EXPECT_TRUE(m_logic->Sent().empty());
    EXPECT_FALSE(f.view->VideoWindow()->isVisible());
}

// Neither device gets a video, but the window tells them apart: for id 1500 it stays hidden, for
// the logged-out gate it appears empty. Id 1500 is clicked first, while the window is still
// hidden, so that its check means something.
TEST_F(MapViewVideo, LoggedOutDeviceShowsTheEmptyWindowAndLargeIdsNothing)
{
    ViewFixture f(false, kGateVideo0 + QStringLiteral("<IDEV id=\"1500\" channel=\"0\" channelType=\"1\" posx=\"600\" posy=\"300\"/>"),
                  QString());
    // Shown without dropping hot points of devices the store lacks (1500 is not there).
    ASSERT_TRUE(f.view->switchMapScene(10001, QPointF()));
    ASSERT_NE(nullptr, f.Item(1500 * 1024 + 512));
    emaptest::ClickHotPoint(f.view.get(), f.Item(1500 * 1024 + 512));
    EXPECT_TRUE(m_logic->Sent().empty());
    EXPECT_FALSE(f.view->VideoWindow()->isVisible());

    emaptest::ClickHotPoint(f.view.get(), f.Item(f.gate * 1024 + 512));
    EXPECT_TRUE(m_logic->Sent().empty());
    EXPECT_TRUE(f.view->VideoWindow()->isVisible());
    EXPECT_EQ(0, CAppContext::GetInstance()->GetEmapWndState(1)->m_nPlayState);
}

// A device whose connection was found lost keeps its login handle until the logout that follows:
// a click in between shows the empty window and opens nothing, as for a logged-out device.
TEST_F(MapViewVideo, ADeviceNotLoggedInOpensNothingWhileItsHandleIsStillSet)
{
    // Both states come with handle 9 set, so a click that looked only at the handle would send an
    // open.
    for (int devState : {int(DEVSTATE_CONNECTION_LOST), int(DEVSTATE_LOGGED_OUT)}) {
        ViewFixture f(false, kGateVideo0, QString());
        f.folder.Store().SetLoggedIn(f.gate, 9, devState);
        ASSERT_TRUE(f.view->ShowScene(10001));
        // The recorder lives for the whole test, while the view is new in each round.
        m_logic->Clear();
        emaptest::ClickHotPoint(f.view.get(), f.Item(f.gate * 1024 + 512));
        EXPECT_TRUE(m_logic->Sent().empty()) << devState;
        EXPECT_TRUE(f.view->VideoWindow()->isVisible()) << devState;
        EXPECT_EQ(0, CAppContext::GetInstance()->GetEmapWndState(1)->m_nPlayState) << devState;
    }
}

// Uses window index 0, so this video runs on the other play state than in the tests above.
TEST_F(MapViewVideo, ClosingFromTheVideoWindowAndDeletingTheViewStopTheVideo)
{
    {
        ViewFixture f(true, kGateVideo0, QString(), 0);
        f.folder.Store().SetLoggedIn(f.gate, 9);
        ASSERT_TRUE(f.view->ShowScene(10001));
        emaptest::ClickHotPoint(f.view.get(), f.Item(f.gate * 1024 + 512));
        ASSERT_EQ(1u, m_logic->Sent(161).size());
        // Closing from the window stops the video, but the view still remembers the hot point as
        // the last one opened. That is why the next click counts as closing it, and the recorder
        // still holds a single 161.
        f.view->VideoWindow()->slot_Closewindow();
        ASSERT_EQ(1u, m_logic->Sent(152).size());
        EXPECT_EQ(0, m_logic->Sent(152)[0].Word(24));
        EXPECT_FALSE(f.view->VideoWindow()->isVisible());
        // The first click after that only forgets the hot point; the second opens again.
        emaptest::ClickHotPoint(f.view.get(), f.Item(f.gate * 1024 + 512));
        EXPECT_EQ(1u, m_logic->Sent(161).size());
        emaptest::ClickHotPoint(f.view.get(), f.Item(f.gate * 1024 + 512));
        // The count covers the whole test so far: the first open and this one.
        EXPECT_EQ(2u, m_logic->Sent(161).size());
        m_logic->Clear();
        f.view.reset();  // still playing: the view stops it before it goes
        ASSERT_EQ(1u, m_logic->Sent(152).size());
        // Read before the fixture's destructor resets the state, so the 0 comes from the view
        // stopping its video.
        EXPECT_EQ(0, CAppContext::GetInstance()->GetEmapWndState(0)->m_nPlayState);
    }
}

// The arguments of on_emapAlarm are the device, the channel, the type as in channelType, and 1 for
// a start or 0 for an end. A type of -1 reports the device as offline and reaches all its hot
// points.
TEST(MapViewAlarm, AlarmsBlinkFollowAndCountPerMap)
{
    ViewFixture f(false, kGateVideo0 + kGateAlarm0, kYardVideo0);
    const int gateVideo = f.gate * 1024 + 512, gateAlarm = f.gate * 1024, yardVideo = f.yard * 1024 + 512;
    ASSERT_TRUE(f.view->ShowScene(10001));
    // Both scenes are held directly, because a hot point must also blink on the map that is not on
    // show.
    CMapScene* a = f.view->Scenes().value(10001);
    CMapScene* b = f.view->Scenes().value(10002);

    // Start on the current map: blinks, counted once however often it starts.
    f.view->on_emapAlarm(f.gate, 0, 1, 1);
    f.view->on_emapAlarm(f.gate, 0, 1, 1);
    EXPECT_TRUE(a->HotPoint(gateVideo)->IsBlinking());
    EXPECT_EQ(1, a->AlarmCount());
    // The current map shows an alarm: a start elsewhere keeps it and blinks over there.
    f.view->on_emapAlarm(f.yard, 0, 1, 1);
    EXPECT_EQ(a, f.view->CurrentScene());
    EXPECT_TRUE(b->HotPoint(yardVideo)->IsBlinking());
    EXPECT_EQ(1, b->AlarmCount());
    // An end stops its hot point wherever it is.
    f.view->on_emapAlarm(f.yard, 0, 1, 0);
    EXPECT_FALSE(b->HotPoint(yardVideo)->IsBlinking());
    EXPECT_EQ(0, b->AlarmCount());
    // A second end finds the hot point at rest and must not take the count below 0.
    f.view->on_emapAlarm(f.yard, 0, 1, 0);
    EXPECT_EQ(0, b->AlarmCount());
    f.view->on_emapAlarm(f.gate, 0, 1, 0);
    EXPECT_EQ(0, a->AlarmCount());
    // With no alarm on display the view follows a start to the other map, centred on it.
    f.view->on_emapAlarm(f.yard, 0, 1, 1);
    // Map A's count is back at 0, which leaves the view free to move. The new centre is the yard
    // hot point's own position.
    EXPECT_EQ(b, f.view->CurrentScene());
    EXPECT_EQ(QPoint(100, 150), f.view->Center());
    EXPECT_EQ(1, b->AlarmCount());
    // Offline: every hot point of the device stops, counts stay.
    f.view->on_emapAlarm(f.gate, 0, 0, 1);  // alarm input on A, while B shows an alarm
    EXPECT_TRUE(a->HotPoint(gateAlarm)->IsBlinking());
    f.view->on_emapAlarm(f.gate, 0, 1, 1);
    f.view->on_emapAlarm(f.gate, 0, -1, 0);
    EXPECT_FALSE(a->HotPoint(gateAlarm)->IsBlinking());
    EXPECT_FALSE(a->HotPoint(gateVideo)->IsBlinking());
    // The two starts on map A, alarm input and video, are still counted although neither blinks.
    // After a device goes offline, the count is therefore not the number of blinking hot points.
    EXPECT_EQ(2, a->AlarmCount());
}

// No hot point stands for channel 5 of the yard, so there is no map to turn to. Its start blanks
// the view only once the gate's alarm has ended; before that, the map with the alarm stays.
TEST(MapViewAlarm, StartWithoutHotPointBlanksOnlyAQuietView)
{
    ViewFixture f(false, kGateVideo0, QString());
    ASSERT_TRUE(f.view->ShowScene(10001));
    f.view->on_emapAlarm(f.gate, 0, 1, 1);
    f.view->on_emapAlarm(f.yard, 5, 1, 1);  // no hot point; the map shows an alarm: kept
    EXPECT_NE(nullptr, f.view->CurrentScene());
    f.view->on_emapAlarm(f.gate, 0, 1, 0);
    f.view->on_emapAlarm(f.yard, 5, 1, 0);  // an end without hot point changes nothing
    EXPECT_NE(nullptr, f.view->CurrentScene());
    f.view->on_emapAlarm(f.yard, 5, 1, 1);
    EXPECT_EQ(nullptr, f.view->CurrentScene());
    // The base view must let go of the scene as well, or the old map would still be drawn.
    EXPECT_EQ(nullptr, f.view->scene());
}

// Map B is on show when it is removed, so the view has to drop the scene and its picture before
// they go, and afterwards can no longer show that id.
TEST(MapViewMaps, RemovingAndClearingMapsTakeTheirElements)
{
    ViewFixture f(true, kGateVideo0, kYardVideo0);
    ASSERT_TRUE(f.view->ShowScene(10002));
    f.view->RemoveScene(10002);
    EXPECT_EQ(nullptr, f.view->CurrentScene());
    EXPECT_EQ(nullptr, f.view->CurrentPicture());
    EXPECT_FALSE(f.view->ShowScene(10002));
    TiXmlElement* only = f.doc.MapInfo()->FirstChildElement("SCENE");
    ASSERT_NE(nullptr, only);
    EXPECT_EQ(10001, CMapDocument::Int(only, "id"));
    EXPECT_EQ(nullptr, only->NextSiblingElement("SCENE"));
    // With true, the SCENE elements leave the document along with the scenes.
    f.view->ClearScenes(true);
    EXPECT_EQ(nullptr, f.doc.MapInfo()->FirstChildElement("SCENE"));
    EXPECT_TRUE(f.view->Scenes().isEmpty());
}

TEST(MapViewMaps, SwitchingToAMapWhosePictureIsGoneKeepsTheCurrentOne)
{
    ViewFixture f(true, kGateVideo0, QString());
    ASSERT_TRUE(f.view->ShowScene(10001));
    // No IMG element has id 10077, so this map has no picture to show.
    TiXmlElement* scene = f.doc.Doc().NewElement("SCENE");
    scene->SetAttribute("id", 10077);
    // The return value is true although the view stays on map 10001, so callers cannot read from
    // it that the map changed.
    EXPECT_TRUE(f.view->switchMapScene(scene));
    EXPECT_EQ(10001, f.view->CurrentSceneId());
    int scenes = 0;
    for (TiXmlElement* e = f.doc.MapInfo()->FirstChildElement("SCENE"); e; e = e->NextSiblingElement("SCENE"))
        ++scenes;
    // These are the two maps of the fixture; the new element was not put into the document.
    EXPECT_EQ(2, scenes);
}

TEST(MapViewWidgets, VideoWindowShowsACopiedFrameAndItsMenuCloses)
{
    MapFolder f;
    CViewDialog wnd(nullptr);
    EXPECT_EQ(-1, wnd.WndIndex());
    EXPECT_TRUE(wnd.windowFlags() & Qt::FramelessWindowHint);
    // 2 x 2 pixels of 24-bit RGB, rows padded to 4 bytes.
    std::vector<uchar> frame = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    wnd.slot_BufferChange(frame.data(), 2, 2);
    ASSERT_NE(nullptr, wnd.Image());
    EXPECT_EQ(QSize(2, 2), wnd.Image()->size());
    std::fill(frame.begin(), frame.end(), 0);  // the window keeps its own copy
    EXPECT_EQ(QColor(Qt::red), wnd.Image()->pixelColor(0, 0));
    EXPECT_EQ(QColor(Qt::white), wnd.Image()->pixelColor(1, 1));
    // A null buffer drops the picture, so that no old frame stays in the window.
    wnd.slot_BufferChange(nullptr, 0, 0);
    EXPECT_EQ(nullptr, wnd.Image());

    wnd.SetWndIndex(1);
    wnd.show();
    QString entry;
    // The menu keeps mousePress() from returning until it closes, so the timer has to be set
    // before the press and does its work from inside the menu's event loop. If no menu opens,
    // entry stays empty and the text check fails.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            entry = menu->actions().value(0)->text();
            menu->actions().value(0)->trigger();
            menu->close();
        }
    });
    QTest::mousePress(&wnd, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(TranslateText(QStringLiteral("Emap.close")), entry);
    EXPECT_FALSE(wnd.isVisible());  // not playing: only hidden
}

TEST(MapViewWidgets, PictureListRightClickAsksForTheCurrentItemOnly)
{
    // No MapFolder is made here, and widgets need the application object to exist first.
    bridgetest::App();
    CListWidgetWithDrag list(nullptr);
    list.resize(300, 150);
    list.show();
    std::vector<CMyListWidgetItem*> asked;
    QObject::connect(&list, &CListWidgetWithDrag::itemRclicked, [&](CMyListWidgetItem* i) { asked.push_back(i); });
    QTest::mousePress(list.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(250, 120));
    EXPECT_TRUE(asked.empty());
    CMyListWidgetItem* item = new CMyListWidgetItem(QIcon(), QStringLiteral("A"));
    list.addItem(item);
    list.setCurrentItem(item);
    // Both presses hit the same point; what has changed is that the list now has a current item,
    // and that is the one asked for.
    QTest::mousePress(list.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(250, 120));
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(item, asked[0]);
}

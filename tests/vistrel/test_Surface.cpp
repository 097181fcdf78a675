// The video surface and its picture label: layout by scale type, mouse PTZ, wheel zoom,
// region selection, mouse forwarding, drops and the close request.
#include "VistrelTestTree.h"

#include "vistrel/QMyLabel.h"
#include "vistrel/QSubWidget.h"
#include "vistrel/Vistrel.h"
#include "widgets/MyMimeData.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Ptz = std::pair<int, int>;

class SurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The 3 is the window index that the surface reports in its signals.
        surface.reset(new QSubWidget(&host, 3));
        host.resize(420, 420);
        host.show();
        surface->resize(400, 400);  // label 398 x 398: half 199, dead zone 39
        label = surface->GetLabel();
        // Each entry is a command and a flag: 0 starts the movement, 1 stops it. The tests compare
        // the whole sequence, so a missing stop or a double start shows.
        QObject::connect(surface.get(), &QSubWidget::sig_sendPtzCommand,
                         [this](int c, int t) { ptz.push_back({c, t}); });
    }
    // The clock is shared by all surfaces, and a test may install a lambda that refers to its own
    // local variable. It has to be removed before the next test runs.
    void TearDown() override { QSubWidget::SetClock(nullptr); }

    // Events go to the label, not to the surface, so each test also passes through the label's own
    // handling. The position is in label coordinates.
    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, pos, label->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    }
    void Move(QPoint p, bool held) { Mouse(QEvent::MouseMove, p, Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton); }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonPress, p, b, b); }
    // As Qt does, a release names the button that went up but no longer lists it among those held.
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton); }
    // One notch is 120. A positive delta zooms with command 9, a negative one with command 10. The
    // position is the centre of the label.
    void Wheel(int delta)
    {
        QWheelEvent e(QPointF(199, 199), label->mapToGlobal(QPoint(199, 199)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(label, &e);
    }
    // Delivers the timer event by hand with the surface's current timer id, so the quiet time is
    // measured on the injected clock and no test has to wait.
    void WheelTick()
    {
        QTimerEvent e(surface->WheelTimerId());
        QApplication::sendEvent(surface.get(), &e);
    }

    VistrelTree tree;
    QWidget host;
    // Declared after host, so it is destroyed first. The surface is a child of host, and the other
    // order would delete it twice.
    std::unique_ptr<QSubWidget> surface;
    QMyLabel* label = nullptr;
    std::vector<Ptz> ptz;
};

}  // namespace

TEST_F(SurfaceTest, ScaleTypesLayTheLabelOut)
{
    EXPECT_EQ(surface->getScaseType(), 1);
    // Type 1 fills the surface except for a border of one pixel: 400 - 2 = 398.
    EXPECT_EQ(label->geometry(), QRect(1, 1, 398, 398));
    surface->setScaseType(0);  // no stream size yet: fills
    EXPECT_EQ(label->geometry(), QRect(1, 1, 398, 398));
    surface->slot_VideoResize(1920, 1080);
    // The width limits: 398 * 1080 / 1920 = 223.9, cut to 223. The label is centred at (400 - 223)
    // / 2 = 88.
    EXPECT_EQ(label->geometry(), QRect(1, 88, 398, 223));
    EXPECT_EQ(surface->HalfSize(), QSize(199, 111));
    // The dead zone is a fifth of the half size, rounded down: 199 / 5 = 39 and 111 / 5 = 22. It
    // must follow each new layout.
    EXPECT_EQ(surface->DeadZone(), QSize(39, 22));

    const int before = surface->LayoutCount();
    surface->setScaseType(0);
    EXPECT_EQ(surface->LayoutCount(), before) << "the same type lays out nothing";
    surface->setScaseType(3);
    EXPECT_EQ(surface->LayoutCount(), before + 1);
    // 398 * 3 / 4 = 298.5, cut to 298, at y = (400 - 298) / 2 = 51. The stream size plays no part
    // in this type, which is why the next resize needs no layout.
    EXPECT_EQ(label->geometry(), QRect(1, 51, 398, 298));  // 4:3
    surface->slot_VideoResize(640, 480);
    EXPECT_EQ(surface->LayoutCount(), before + 1) << "type 3 only stores the size";
    int w = 0, h = 0;
    surface->GetVideoSize(w, h);
    EXPECT_EQ(QSize(w, h), QSize(640, 480));
    surface->setScaseType(8);  // 9:16, limited by the height
    // Now the height is full and the width is 398 * 9 / 16, cut to 223. The centring offset 88
    // moves to x.
    EXPECT_EQ(label->geometry(), QRect(88, 1, 223, 398));
}

TEST_F(SurfaceTest, PtzDirectionsBySector)
{
    struct Case { QPoint p; int dir; };
    // The centre is (199, 199) and y grows downwards. Codes 1 to 4 are up, down, left and right; 5
    // to 8 are up-left, down-left, up-right and down-right. The last three points lie near sector
    // borders: 101 across and 29 up is about 16 degrees and still right, while 49 up is about 26
    // degrees and already up-right.
    const Case cases[] = {{{300, 199}, 4}, {{100, 199}, 3}, {{199, 300}, 2}, {{199, 100}, 1},
                          {{300, 100}, 7}, {{100, 100}, 5}, {{100, 300}, 6}, {{300, 300}, 8},
                          {{300, 170}, 4}, {{300, 150}, 7}, {{230, 100}, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(surface->GetPtzDirection(c.p.x(), c.p.y()), c.dir) << c.p.x() << "," << c.p.y();
}

TEST_F(SurfaceTest, MousePtzSequences)
{
    surface->SetFunctionParam(1);
    QEvent enter(QEvent::Enter);  // turns tracking on, so moves without a button arrive
    QApplication::sendEvent(label, &enter);
    // dead-zone edge is the centre; press and release there
    Move({199 + 39, 199 + 39}, false);
    // An offset of exactly 39 still belongs to the dead zone.
    EXPECT_EQ(surface->CursorSector(), 0);
    Press({199, 199});
    Release({199, 199});
    // In the centre a press and release send command 0 as a start and stop pair.
    EXPECT_EQ(ptz, (std::vector<Ptz>{{0, 0}, {0, 1}}));

    // right, then drag to up-right, then back into the dead zone
    ptz.clear();
    Move({350, 199}, false);
    // The sector follows the pointer even with no button down, because it decides which cursor is
    // shown.
    EXPECT_EQ(surface->CursorSector(), 4);
    EXPECT_TRUE(ptz.empty()) << "moves without the button send nothing";
    Press({350, 199});
    Move({350, 60}, true);
    // A change of direction while the button is held must stop the old movement before it starts
    // the new one: 4 starts, 4 stops, 7 starts.
    EXPECT_EQ(ptz, (std::vector<Ptz>{{4, 0}, {4, 1}, {7, 0}}));
    ptz.clear();
    Move({200, 200}, true);
    // Dragging back to the centre stops 7 and starts nothing, unlike a press there, which sends
    // command 0.
    EXPECT_EQ(ptz, (std::vector<Ptz>{{7, 1}}));

    // leaving the label stops what runs and shows the arrow
    Move({350, 199}, true);
    // The move before this has started command 4 again; clearing now leaves just the stop to be
    // seen.
    ptz.clear();
    Move({-5, 199}, true);
    EXPECT_EQ(ptz, (std::vector<Ptz>{{4, 1}}));
    // The button is still held, but nothing counts as running, so a later release has no movement
    // left to stop.
    EXPECT_EQ(surface->RunningPtz(), 0);
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SurfaceTest, WheelZoomWithAnInjectedClock)
{
    int64_t now = 1000000;
    // The clock reads the local variable by reference, so changing now moves the surface's time.
    QSubWidget::SetClock([&now] { return now; });
    surface->SetFunctionParam(1);
    Wheel(120);
    now += 5;
    Wheel(120);
    // The second notch in the same direction keeps the zoom going and sends no new start.
    EXPECT_EQ(ptz, (std::vector<Ptz>{{9, 0}}));
    ASSERT_NE(surface->WheelTimerId(), 0);
    now += 5;
    Wheel(-120);
    // Turning the wheel the other way stops command 9 before command 10 starts, with no quiet time
    // needed.
    EXPECT_EQ(ptz, (std::vector<Ptz>{{9, 0}, {9, 1}, {10, 0}}));
    now += 9;
    WheelTick();  // 9 ms quiet: keeps running
    EXPECT_EQ(ptz.size(), 3u);
    now += 1;
    WheelTick();
    // The last notch was 10 ms ago now, which is the limit. The zoom stops and its timer ends with
    // it.
    EXPECT_EQ(ptz.back(), Ptz(10, 1));
    EXPECT_EQ(surface->WheelTimerId(), 0);
    now -= 100;  // a clock going back counts as not quiet
    Wheel(120);
    now -= 50;
    WheelTick();
    // The elapsed time is -50, which is below 10, so the zoom keeps running until real quiet time
    // has passed.
    EXPECT_NE(surface->WheelTimerId(), 0);
}

TEST_F(SurfaceTest, RegionSelection)
{
    surface->SetFunctionParam(2);
    QSignalSpy region(surface.get(), &QSubWidget::sig_selectRegion);
    QSignalSpy rect(surface.get(), &QSubWidget::sig_RectanglePoint);
    QSignalSpy released(surface.get(), &QSubWidget::sig_mouseRelease);
    QSignalSpy dbl(surface.get(), &QSubWidget::DoubleClickVideoWidget);
    // a click without movement
    Press({50, 60});
    // The timer runs just while the button is down. It repeats the current point during a drag.
    EXPECT_NE(surface->RectTimerId(), 0);
    Release({50, 60});
    ASSERT_EQ(region.count(), 1);
    EXPECT_EQ(region.at(0).at(0).toInt(), 3);
    EXPECT_EQ(region.at(0).at(1).toPoint(), QPoint(50, 60));
    // The two signals mark a click without movement differently: sig_selectRegion gives (-1, -1)
    // as the end point, while sig_RectanglePoint gives (0, 0).
    EXPECT_EQ(region.at(0).at(2).toPoint(), QPoint(-1, -1));
    ASSERT_EQ(rect.count(), 1);
    EXPECT_EQ(rect.at(0).at(2).toPoint(), QPoint(0, 0));
    // In region mode the release is used up by the selection and is not reported as a plain mouse
    // release.
    EXPECT_EQ(released.count(), 0);
    EXPECT_EQ(surface->RectTimerId(), 0);

    // a drag clamped to the label; the periodic point while held
    Press({10, 10});
    Move({500, 120}, true);
    // The id is read after the press, since the earlier release ended the previous timer and set
    // its id to 0.
    QTimerEvent tick(surface->RectTimerId());
    QApplication::sendEvent(surface.get(), &tick);
    ASSERT_EQ(rect.count(), 2);
    // x = 500 is limited to the label's width of 398; y = 120 lies inside and stays.
    EXPECT_EQ(rect.at(1).at(2).toPoint(), QPoint(398, 120));
    Move({-4, 120}, true);  // touching the left edge suppresses the periodic point
    QApplication::sendEvent(surface.get(), &tick);
    EXPECT_EQ(rect.count(), 2);
    Release({0, 120});
    // The point at the left edge, held back while dragging, is still reported as the end of the
    // region on release.
    EXPECT_EQ(region.last().at(2).toPoint(), QPoint(0, 120));

    QMouseEvent d(QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // This event goes to the surface itself, not through the label as in the helpers.
    QApplication::sendEvent(surface.get(), &d);
    ASSERT_EQ(dbl.count(), 1);
    EXPECT_EQ(dbl.at(0).at(1).toInt(), 1);
}

TEST_F(SurfaceTest, ForwardingAndPresses)
{
    QSignalSpy action(surface.get(), &QSubWidget::action);
    QSignalSpy right(surface.get(), &QSubWidget::sig_rightBtnClick);
    QSignalSpy msg(surface.get(), &QSubWidget::sig_sendMouseMsg);
    QSignalSpy released(surface.get(), &QSubWidget::sig_mouseRelease);
    Press({20, 20});
    EXPECT_EQ(action.count(), 1) << "the label passes its presses on to the surface";
    Release({20, 20});
    EXPECT_EQ(released.count(), 1);
    Press({20, 20}, Qt::RightButton);
    EXPECT_EQ(right.count(), 1);
    // Raw mouse messages are off until setMousMsg(true) is called.
    EXPECT_EQ(msg.count(), 0);

    surface->setMousMsg(true);
    Press({30, 40}, Qt::RightButton);
    Release({30, 40}, Qt::RightButton);
    Press({31, 41});
    Release({31, 41});
    // With messages on, a right press goes out as a message instead of a right click, so this
    // count stays at 1.
    EXPECT_EQ(right.count(), 1);
    ASSERT_EQ(msg.count(), 4);
    // The first number is the button, 0 left and 1 right; the second is 0 for a press and 1 for a
    // release.
    const int expected[4][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(msg.at(i).at(0).toInt(), expected[i][0]) << i;
        EXPECT_EQ(msg.at(i).at(1).toInt(), expected[i][1]) << i;
    }
    EXPECT_EQ(msg.at(0).at(2).toPoint(), QPoint(30, 40));
}

TEST_F(SurfaceTest, ResetAndRefresh)
{
    surface->SetFunctionParam(1);
    surface->SetMessage("offline");
    EXPECT_EQ(label->DisplayText(), QString("offline"));
    surface->ResetWnd();
    EXPECT_TRUE(label->DisplayText().isEmpty());
    // The point is right of the centre, where PTZ mode would send {4, 0}. Silence shows that the
    // reset also cleared the function chosen above.
    Press({300, 199});
    EXPECT_TRUE(ptz.empty()) << "no mouse function after a reset";
    surface->EnableRefresh(false);
    EXPECT_FALSE(surface->IsRefreshEnabled());
    // EnableRefresh keeps a flag of its own and must not switch off updates on the label, since
    // that would suppress its paint events.
    EXPECT_TRUE(label->updatesEnabled()) << "paint events keep reaching the player";
    surface->EnableRefresh(true);
    EXPECT_TRUE(surface->IsRefreshEnabled());
}

TEST_F(SurfaceTest, PicturesAreCopied)
{
    // Lines are rounded up to a multiple of 4 bytes: 4 pixels take 12 bytes, 5 pixels would take
    // 16 and not 15. Two lines make 24 bytes here, and the first byte is the red of the first
    // pixel.
    std::vector<uchar> rgb((4 * 3 + 3) / 4 * 4 * 2, 0);  // 4 x 2, padded lines
    rgb[0] = 255;
    surface->slot_BufferChange(rgb.data(), 4, 2);
    ASSERT_TRUE(surface->HasBufferedPicture());
    label->slot_BufferChange(rgb.data(), 4, 2);
    ASSERT_TRUE(label->HasImage());
    // The size is unchanged, so the vector writes into the same memory. A picture that still
    // pointed there would show 0x11 instead of red.
    rgb.assign(rgb.size(), 0x11);  // the caller reuses its memory
    // At the picture's own size one image pixel falls on one label pixel, so the colour read back
    // is not mixed by scaling.
    label->resize(4, 2);
    const QImage shot = label->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(255, 0, 0));
    // On the label a null buffer removes the picture.
    label->slot_BufferChange(nullptr, 4, 2);
    EXPECT_FALSE(label->HasImage());
    surface->slot_BufferChange(nullptr, 4, 2);
    EXPECT_TRUE(surface->HasBufferedPicture()) << "a null buffer changes nothing on the surface";
}

namespace {

// Stands for the data behind a tree item. Role 33 holds its address as a number, so a record has
// to outlive each call that looks at the item.
struct Record
{
    int32_t kind;
};

struct DropCase
{
    const char* name;
    const char* tag;
    bool tour;
    int recordKind;   // -1: role 33 holds 0
    int role34;
    // Matters for tag "2": the value must be 2 and the label must be a tour label. For tag "0" the
    // record decides: kind 2 passes, and kind 1 needs a 3 in role 34.
    int role35;
    bool accepted;
};

}  // namespace

TEST(PictureLabel, DropRules)
{
    VistrelTestApp();
    const DropCase cases[] = {
        {"tag 1 refused", "1", false, 2, 0, 0, false},
        {"tag 1 refused in tour", "1", true, 2, 0, 2, false},
        {"channel", "0", false, 2, 0, 0, true},
        {"device with second 3", "0", false, 1, 3, 0, true},
        {"device", "0", false, 1, 0, 0, false},
        {"no record", "0", false, -1, 3, 0, false},
        {"tour item on tour label", "2", true, -1, 0, 2, true},
        {"tour item of kind 1", "2", true, -1, 0, 1, false},
        {"tour item on live label", "2", false, -1, 0, 2, false},
    };
    // The drag source has to be present, but a plain QObject will do.
    QObject source;
    for (const DropCase& c : cases)
    {
        QTreeWidgetItem item;
        Record rec{c.recordKind};
        item.setData(0, 33, c.recordKind < 0 ? qlonglong(0) : qlonglong(reinterpret_cast<uintptr_t>(&rec)));
        item.setData(0, 34, c.role34);
        item.setData(0, 35, c.role35);
        MyMimeData data;
        data.setText(c.tag);
        data.SetItem(&item);
        QTreeWidgetItem* got = QMyLabel::AcceptedDropItem(&data, &source, c.tour ? 1 : 0);
        EXPECT_EQ(got != nullptr, c.accepted) << c.name;
        // The same data without a source is refused even where the case is otherwise accepted.
        EXPECT_EQ(QMyLabel::AcceptedDropItem(&data, nullptr, c.tour ? 1 : 0), nullptr) << c.name << ": no source";
    }
    // payload without item, and plain mime data
    MyMimeData empty;
    empty.setText("0");
    EXPECT_EQ(QMyLabel::AcceptedDropItem(&empty, &source, 0), nullptr);
    QMimeData plain;
    plain.setText("0");
    // The text "0" alone is not enough: plain QMimeData cannot carry an item.
    EXPECT_EQ(QMyLabel::AcceptedDropItem(&plain, &source, 0), nullptr);
}

TEST(PictureLabel, HandBuiltDropEventsWithoutADragAreRefused)
{
    VistrelTree tree;
    QWidget host;
    QSubWidget surface(&host, 5);
    QSignalSpy dropped(&surface, &QSubWidget::sig_DragEvent);
    QTreeWidgetItem item;
    Record rec{2};
    item.setData(0, 33, qlonglong(reinterpret_cast<uintptr_t>(&rec)));
    MyMimeData data;
    data.setText("0");
    data.SetItem(&item);
    // Tag "0" with a record of kind 2 would be accepted, but an event built by hand belongs to no
    // running drag. Its source is null, and that alone refuses it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface.GetLabel(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface.GetLabel(), &drop);
    EXPECT_EQ(dropped.count(), 0);
    // what an accepted drop reports, with the window index
    emit surface.GetLabel()->sig_DragEvent(&item);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(1).toInt(), 5);
}

TEST(PictureLabel, CloseRequestFromAWorkerArrivesOnTheGuiThread)
{
    VistrelTree tree;
    QWidget top;
    top.resize(200, 200);
    QSubWidget surface(&top, 0);
    surface.resize(200, 200);
    top.show();
    QMyLabel* label = surface.GetLabel();
    // The id is taken here on the GUI thread, because winId() may have to create the native window
    // first.
    const uint32_t id = uint32_t(label->winId());
    ASSERT_NE(id, 0u);
    QThread* seenOn = nullptr;
    int closes = 0;
    // With no receiver object given, the lambda runs in the thread that emits the signal, so
    // seenOn shows where the close was really raised.
    QObject::connect(label, &QMyLabel::sig_sendClose, [&] {
        seenOn = QThread::currentThread();
        ++closes;
    });
    int32_t posted[3] = {-1, -1, -1};
    std::thread worker([&] {
        posted[0] = Vistrel_PostWindowMessage(id, kVistrelCloseMessage);
        posted[1] = Vistrel_PostWindowMessage(id, 1024);
        // An id that belongs to no label is still accepted for posting and gives 1. Whether a
        // label exists is decided later, when the message is handled.
        posted[2] = Vistrel_PostWindowMessage(id + 1000000, kVistrelCloseMessage);
    });
    // The worker must have ended before posted is read. Posting does not wait for the GUI thread,
    // so joining here cannot block on it.
    worker.join();
    EXPECT_EQ(posted[0], 1);
    EXPECT_EQ(posted[1], 0) << "only the close message";
    EXPECT_EQ(posted[2], 1);
    // qWaitFor runs the event loop, which the posted message needs to be delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes > 0; }, 10000));
    // The message for the id that is no label was posted after the close: it is handled by now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1) << "an id that is no label is ignored";
    EXPECT_EQ(seenOn, QApplication::instance()->thread());
}

TEST(SurfaceLook, CursorsFromTheSkinAndTheActiveBorder)
{
    for (int style : {1, 2})
    {
        VistrelTree tree(style);
        const char* skin = style == 1 ? "ResourcesBlank" : "ResourcesWhite";
        // Just the pictures for types 1 and 11 are written. Type 12 uses a system cursor, and 9,
        // which gets no picture here, shows the arrow.
        tree.Picture(QString(skin) + "/VideoWidget/ptzup.png", Qt::red, QSize(20, 12));
        tree.Picture(QString(skin) + "/VideoWidget/window_Drag.png", Qt::blue, QSize(16, 16));
        QWidget host;
        QSubWidget surface(&host, 0);
        surface.resize(60, 40);
        struct Case { int type; Qt::CursorShape shape; QSize picture; };
        const Case cases[] = {{1, Qt::BitmapCursor, {20, 12}}, {11, Qt::BitmapCursor, {16, 16}},
                              {12, Qt::PointingHandCursor, {}}, {-1, Qt::ArrowCursor, {}}, {9, Qt::ArrowCursor, {}}};
        for (const Case& c : cases)
        {
            surface.SetCursorType(c.type);
            // The type asked for is kept even when the arrow is shown in its place.
            EXPECT_EQ(surface.CursorSector(), c.type);
            const QCursor cur = surface.GetLabel()->cursor();
            EXPECT_EQ(cur.shape(), c.shape) << c.type;
            if (c.shape == Qt::BitmapCursor)
            {
                EXPECT_EQ(cur.pixmap().size(), c.picture) << c.type;
                // The hot spot is the middle of the picture, (10, 6) for 20 x 12, so the cursor
                // points with its centre.
                EXPECT_EQ(cur.hotSpot(), QPoint(c.picture.width() / 2, c.picture.height() / 2)) << c.type;
            }
        }
        surface.SetSelected(true);
        const QImage shot = surface.grab().toImage();
        const QColor border(style == 1 ? "#eeeeee" : "#0000ff");
        // One point on each side of the 60 x 40 surface; 59 and 39 are the last column and row.
        // The border colour depends on the style.
        for (QPoint p : {QPoint(0, 20), QPoint(30, 0), QPoint(59, 20), QPoint(30, 39)})
            EXPECT_EQ(QColor(shot.pixel(p)), border) << style << " at " << p.x() << "," << p.y();
    }
}

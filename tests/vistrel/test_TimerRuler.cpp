// The day ruler of the playback bar (scale, labels, band, zoom, pan, thumb) and the small
// sliders around it.

#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include "../support/PageCheck.h"
#include "VistrelTestTree.h"
#include "vistrel/PlaybackSliders.h"
#include "vistrel/PlaybackToolBar.h"
#include "vistrel/TimerSlider.h"
#include "vistrel/Vistrel.h"

namespace {

// Checks the arithmetic and mouse behaviour of the day ruler through its free functions (label,
// scale, band) and through real widgets fed with synthetic events. The widget tests share a
// fixture that sets up a resource tree, builds an 800-pixel time view and paints it, because wheel
// zoom is ignored until a first paint has happened. Events go straight to the ruler, its band or
// its thumb with sendEvent, so results can be read as soon as the call returns. The last test
// grabs the ruler from a complete playback grid and measures its labels pixel by pixel.
constexpr int kThumbW = 12;

// The bar's time view 800 pixels wide with a 12-pixel thumb, shown and painted once.
struct RulerFixture
{
    // Declared before the view, so it is destroyed after it and the resources outlive the widgets
    // that use them.
    VistrelTree tree;
    std::unique_ptr<CPlaybackSliderWidget> view;
    // Borrowed from the view, which owns it; valid as long as the view is.
    CTimerSlider* ruler = nullptr;
    bool paint;
    explicit RulerFixture(bool paintFirst = true) : paint(paintFirst)
    {
        // The thumb's width comes from this picture, so it is registered before the tree is
        // activated and the view is built. The limits expected further down (half of 12 is 6) rest
        // on it.
        tree.Picture("ResourcesWhite/playback/PlaybackThumb.png", Qt::red, QSize(kThumbW, 15));
        tree.Activate();
        view.reset(new CPlaybackSliderWidget());
        ruler = view->m_dayWidget;
        view->resize(800, 50);
        view->show();
        if (paint)
        {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
            Paint();
        }
    }
    // Paints the ruler now, as the next update would.
    void Paint()
    {
        // An exposed window can repaint at once. Otherwise a small grab renders the ruler off
        // screen, which still runs its paint code; the grabbed picture itself is dropped.
        if (view->windowHandle() && view->windowHandle()->isExposed())
            ruler->repaint();
        else
            ruler->grab(QRect(0, 0, 10, 10));
    }
    // Takes x in the ruler's own coordinates, not the parent's, so a caller aiming at a parent
    // pixel must subtract the ruler's x first. A delta of 120 is one wheel step. Painting
    // afterwards leaves the ruler ready for the next wheel event.
    void Wheel(int delta, int x)
    {
        QWheelEvent e(QPointF(x, 10), ruler->mapToGlobal(QPoint(x, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(ruler, &e);
        Paint();
    }
    // Local and global positions are passed separately so that a drag can be expressed by the
    // global x alone while the local point stays put. On release the set of held buttons is empty,
    // as Qt reports it for a real release.
    void Mouse(QEvent::Type type, QPoint local, int globalX)
    {
        const QPoint global(globalX, 300);
        QMouseEvent e(type, local, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ruler, &e);
    }
    // The thumb's x is its left edge, so half its width is added: at x -6 a 12-pixel thumb is
    // centred on 0.
    int ThumbCentre() const { return ruler->Thumb()->x() + ruler->Thumb()->width() / 2; }
    // The time of day under pixel x of the parent.
    double TimeAt(int parentX) const { return double(parentX - ruler->x()) * 86400 / ruler->width(); }
};

}  // namespace

// A tick's time is its index times the day divided by the number of divisions. At zoom 1 there are
// 48 divisions of 30 minutes, so tick 4 is 2:00; tick 2 is 1:00 but carries no label at that zoom,
// hence the empty string.
TEST(RulerScale, LabelsByZoom)
{
    struct Case
    {
        double zoom;
        int tick;
        const char* label;
    } cases[] = {
        {1, 0, "0:00"},     {1, 4, "2:00"},     {1, 48, "24:00"},   {1, 2, ""},        {1.69, 44, "22:00"},
        {2, 5, "1:00"},     {2, 3, ""},         {4, 3, "0:30"},     {4, 6, "1:00"},    {5.3, 3, "0:15"},
        {6, 6, "0:30"},     {7.9, 9, "0:45"},   {6, 12, "1:00"},    {6, 1, ""},        {10, 10, "0:10"},
        {10, 5, ""},        {10, 60, "1:00"},   {20, 5, "0:05"},    {20, 65, "1:05"},  {20, 15, "0:15"},
        {200, 0, "0:00"},   {200, 2, "0:01"},   {200, 18, "0:09"},  {200, 20, "0:10"}, {200, 120, "1:00"},
        {200, 1, ""},       {192, 2880, "24:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RulerLabel(c.zoom, c.tick), QString::fromUtf8(c.label)) << c.zoom << " tick " << c.tick;
    // Pairs on either side of a change pin the switch points: zoom 1.69 above still labels tick 44
    // as 22:00, which needs 48 divisions, while 1.7 already has 120. Likewise 191.9 keeps
    // one-minute ticks and 192 moves to 30-second ones.
    const std::pair<double, int> divisions[] = {{1, 48}, {1.7, 120}, {3.4, 144}, {5.3, 288}, {8, 1440},
                                                {16, 1440}, {191.9, 1440}, {192, 2880}, {256, 2880}};
    for (const auto& d : divisions)
        EXPECT_EQ(RulerScaleFor(d.first).divisions, d.second) << d.first;
    EXPECT_EQ(RulerScaleFor(20).longLength, 4);
    EXPECT_EQ(RulerScaleFor(20).shortLength, 1);
}

TEST(RulerBand, RunsOfEqualColour)
{
    // One colour for each second of the day. Neighbouring seconds of equal colour merge into one
    // rectangle, given as left, right (exclusive) and colour.
    std::vector<uint32_t> day(86400, kNoRecordColour);
    EXPECT_EQ(BandRects(day.data(), 86400, 800), QVector<BandRect>({{0, 800, 0xFF808080u}})) << "grey day";

    // Two recording kinds; alpha does not split a run.
    for (int s = 3600; s < 7200; ++s)
        day[size_t(s)] = 0xFFFF0000u;
    // Alternate seconds differ in alpha alone. The run must come out as one rectangle with opaque
    // alpha.
    for (int s = 7200; s < 10800; ++s)
        day[size_t(s)] = (s % 2 ? 0x1100FF00u : 0xFF00FF00u);
    // At 960 pixels one pixel is 90 seconds, so the edges at 3600, 7200 and 10800 seconds fall
    // exactly on 40, 80 and 120.
    const QVector<BandRect> rects = BandRects(day.data(), 86400, 960);
    ASSERT_EQ(rects.size(), 4);
    EXPECT_EQ(rects[1], (BandRect{40, 80, 0xFFFF0000u}));
    EXPECT_EQ(rects[2], (BandRect{80, 120, 0xFF00FF00u}));
    EXPECT_EQ(rects[3], (BandRect{120, 960, 0xFF808080u}));

    // A one-second run on a narrow band still gets a pixel when it is one of the first two;
    // later runs that add no pixel are skipped.
    std::vector<uint32_t> dots(86400, kNoRecordColour);
    // At 100 pixels one pixel spans 864 seconds, so second 0 alone rounds to no width and is
    // widened to one pixel. The day holds four runs (red, grey, green, grey), yet three rectangles
    // come back.
    dots[0] = 0xFFFF0000u;
    dots[500] = 0xFF00FF00u;
    const QVector<BandRect> thin = BandRects(dots.data(), 86400, 100);
    ASSERT_EQ(thin.size(), 3);
    EXPECT_EQ(thin[0], (BandRect{0, 1, 0xFFFF0000u}));

    // At the largest zoom the products pass 32 bits.
    std::vector<uint32_t> end(86400, kNoRecordColour);
    end[86399] = 0xFF0000FFu;
    // 800 times 86399 is about 69 million, so any zoom above 31 overflows a signed 32-bit product.
    // The zoom cap lies well beyond that.
    const int wide = 800 * kRulerMaxZoom;
    const QVector<BandRect> far = BandRects(end.data(), 86400, wide);
    ASSERT_EQ(far.size(), 2);
    // The expected edge is computed in 64 bits for the same reason; it is where the last second of
    // the day begins.
    EXPECT_EQ(far[0].right, int(int64_t(wide) * 86399 / 86400));
    EXPECT_EQ(far[1].right, wide);
}

TEST(RulerZoom, WheelBeforeTheFirstPaintIsIgnored)
{
    // The fixture is told not to paint. The wheel helper paints after sending its event, so only
    // the first wheel of this test meets an unpainted ruler.
    RulerFixture f(false);
    ASSERT_EQ(f.ruler->width(), 800);
    f.Wheel(240, 100);
    EXPECT_EQ(f.ruler->width(), 800);
    EXPECT_DOUBLE_EQ(f.ruler->ZoomFactor(), 1.0);
}

// Each step of 120 adds 1 to the zoom, so the width grows by one parent width at a time: 800,
// 1600, 2400.
TEST(RulerZoom, StepsKeepTheTimeUnderTheCursor)
{
    RulerFixture f;
    f.Wheel(-120, 300);
    EXPECT_EQ(f.ruler->width(), 800) << "one step out at zoom 1";
    EXPECT_EQ(f.ruler->x(), 0);

    f.Wheel(120, 0);
    EXPECT_EQ(f.ruler->width(), 1600);
    EXPECT_EQ(f.ruler->x(), 0) << "cursor at the left edge";

    // With x at 0 and a width of 1600, parent pixel 400 is second 21600, or 6:00. At width 2400
    // that second lies 600 pixels into the ruler, so the ruler has to shift to about -200 to keep
    // it under the cursor.
    const double before = f.TimeAt(400);
    f.Wheel(120, 400 - f.ruler->x());
    EXPECT_EQ(f.ruler->width(), 2400);
    // The tolerance is the time covered by one pixel, 36 seconds at this width, since the ruler
    // moves in whole pixels.
    EXPECT_NEAR(f.TimeAt(400), before, 86400.0 / 2400);
    EXPECT_NEAR(f.ruler->ZoomFactor(), 3.0, 1e-9);

    // A parent resize returns the zoom to 1.
    f.view->resize(600, 50);
    // Lets events queued by the resize be delivered before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(f.ruler->width(), 600);
    EXPECT_DOUBLE_EQ(f.ruler->ZoomFactor(), 1.0);
}

// Forty events of ten steps each ask for 400 steps in all; the zoom has to stop at the cap. Tick 2
// reading 0:01 confirms that the 30-second divisions are in force there.
TEST(RulerZoom, CappedAtTheFinestStep)
{
    RulerFixture f;
    for (int i = 0; i < 40; ++i)
        f.Wheel(120 * 10, 0);
    EXPECT_DOUBLE_EQ(f.ruler->ZoomFactor(), double(kRulerMaxZoom));
    EXPECT_EQ(f.ruler->width(), 800 * kRulerMaxZoom);
    EXPECT_EQ(RulerLabel(f.ruler->ZoomFactor(), 2), "0:01");
}

// At zoom 2 the ruler is 1600 pixels wide in an 800-pixel parent, so its x may range from -800 to
// 0. Going outside that range would leave an empty gap at one end.
TEST(RulerPan, BoundsAndTheBandStrip)
{
    RulerFixture f;
    f.Wheel(120, 0);
    ASSERT_EQ(f.ruler->width(), 1600);
    struct Case
    {
        // The press height decides whether a drag pans: 15 and 31 do, while 25 lies on the band
        // strip.
        int pressY;
        int dragBy;
        int x;  // the ruler's x afterwards
    } cases[] = {
        {15, 300, 0},      // no gap at the left
        {31, -300, -300},
        {15, -5000, -800}, // the right end stops at the parent's right edge
        {25, -300, 0},     // the band strip does not pan
    };
    for (const Case& c : cases)
    {
        // Each case starts from the left end again, so the expected x does not depend on the case
        // before it.
        f.ruler->move(0, f.ruler->y());
        f.Mouse(QEvent::MouseButtonPress, QPoint(100, c.pressY), 1000);
        f.Mouse(QEvent::MouseMove, QPoint(100, c.pressY), 1000 + c.dragBy);
        f.Mouse(QEvent::MouseButtonRelease, QPoint(100, c.pressY), 1000 + c.dragBy);
        EXPECT_EQ(f.ruler->x(), c.x) << c.pressY << " " << c.dragBy;
    }
}

TEST(RulerThumb, PlacedByValueAndKeptAcrossAZoom)
{
    RulerFixture f;
    // Confirms that the test picture was picked up; the centres below are computed from the width.
    ASSERT_EQ(f.ruler->Thumb()->width(), kThumbW);
    // Values are seconds of the day from 0 to 86400 inclusive, spread over the ruler's width. The
    // centre, not the left edge, marks the time, so 43200 gives 400 at a width of 800 and 800 at a
    // width of 1600.
    f.ruler->slot_SetCurNum(86400);
    EXPECT_EQ(f.ThumbCentre(), 800);
    f.ruler->slot_SetCurNum(0);
    EXPECT_EQ(f.ThumbCentre(), 0);
    f.ruler->slot_SetCurNum(43200);
    EXPECT_EQ(f.ThumbCentre(), 400);
    f.Wheel(120, 0);
    EXPECT_NEAR(f.ThumbCentre(), 800, 1) << "the same time on the wider ruler";
}

TEST(RulerThumb, DoubleClickOnTheBandAtItsStart)
{
    RulerFixture f;
    // Both signals write to one log so that their order is checked too: the move must be reported
    // before the double click.
    QStringList log;
    QObject::connect(f.ruler, &CTimerSlider::sig_SliderMoved, [&](int v) { log << QString("moved %1").arg(v); });
    QObject::connect(f.ruler, &CTimerSlider::sig_MouseDbCLick, [&](int v) { log << QString("db %1").arg(v); });
    QSignalSpy viewDb(f.view.get(), SIGNAL(sig_SliderDbClicked()));
    QMouseEvent e(QEvent::MouseButtonDblClick, QPoint(0, 5), f.ruler->TimeLine()->mapToGlobal(QPoint(0, 5)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.ruler->TimeLine(), &e);
    EXPECT_EQ(log, QStringList({"moved 0", "db 0"}));
    EXPECT_EQ(viewDb.count(), 1);
    // The start values differ from the expected ones, so an output that was never written would
    // show up.
    short h = -1, m = -1, s = -1, h2 = 0, m2 = 0, s2 = 0;
    f.view->GetSelectedTime(h, m, s, h2, m2, s2);
    EXPECT_EQ(QList<int>({h, m, s, h2, m2, s2}), QList<int>({0, 0, 0, 23, 59, 59}));
}

// The order of cases matters: the time past the end of the day is ignored, so it reads back what
// the case before it left, 23:59:59.
TEST(PlaybackTimeView, PlayTimeSetAndRead)
{
    RulerFixture f;
    struct Case
    {
        short h, m, s;
        QList<int> read;
    } cases[] = {
        {1, 2, 3, {1, 2, 3}},
        {24, 0, 0, {23, 59, 59}},  // the end of the day
        {24, 0, 1, {23, 59, 59}},  // past it: ignored
        {12, 30, 0, {12, 30, 0}},
    };
    for (const Case& c : cases)
    {
        f.view->SetTimerSliderPose(c.h, c.m, c.s);
        short h, m, s, h2, m2, s2;
        f.view->GetSelectedTime(h, m, s, h2, m2, s2);
        EXPECT_EQ(QList<int>({h, m, s}), c.read) << c.h << ":" << c.m << ":" << c.s;
    }
    EXPECT_EQ(f.ruler->Value(), 12 * 3600 + 30 * 60);

    // Released at the very end of the day.
    QSignalSpy moved(f.view.get(), SIGNAL(sig_SliderMoved()));
    // Emitted by hand to test the view's reaction without a drag. 86400 would be 24:00:00, which
    // is read back as 23:59:59.
    emit f.ruler->sig_SliderReleased(86400);
    EXPECT_EQ(moved.count(), 1);
    short h, m, s, h2, m2, s2;
    f.view->GetSelectedTime(h, m, s, h2, m2, s2);
    EXPECT_EQ(QList<int>({h, m, s}), QList<int>({23, 59, 59}));

    // While the operator holds the thumb the play time does not move it.
    CShapeWidget* thumb = f.ruler->Thumb();
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(3, 3), thumb->mapToGlobal(QPoint(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // No release follows, so the thumb stays held while the play time is set to 2:00; the hour
    // must stay at 23.
    QApplication::sendEvent(thumb, &press);
    ASSERT_TRUE(f.ruler->IsThumbPressed());
    f.view->SetTimerSliderPose(2, 0, 0);
    f.view->GetSelectedTime(h, m, s, h2, m2, s2);
    EXPECT_EQ(h, 23);
}

// The centre may travel from 0 to 800, so the left edge of a 12-pixel thumb stays between -6 and
// 794. The y never changes, whatever the vertical drag.
TEST(PlaybackThumb, DragStaysWithinItsLimits)
{
    RulerFixture f;
    CShapeWidget* thumb = f.ruler->Thumb();
    const int y = thumb->y();
    QList<QPoint> moves;
    QObject::connect(thumb, &CShapeWidget::sig_btnMove, [&](int x, int yy) { moves << QPoint(x, yy); });
    QList<QPoint> releases;
    QObject::connect(thumb, &CShapeWidget::sig_btnRelease, [&](int x, int yy) { releases << QPoint(x, yy); });
    const QPoint start = thumb->mapToGlobal(QPoint(3, 3));
    auto send = [&](QEvent::Type t, QPoint global) {
        // The local point is worked out anew for each event because the thumb has moved since the
        // last one.
        QMouseEvent e(t, thumb->mapFromGlobal(global), global, Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(thumb, &e);
    };
    send(QEvent::MouseButtonPress, start);
    send(QEvent::MouseMove, start + QPoint(5000, 40));
    EXPECT_EQ(thumb->pos(), QPoint(800 - kThumbW / 2, y));
    send(QEvent::MouseMove, start + QPoint(-5000, -40));
    EXPECT_EQ(thumb->pos(), QPoint(-kThumbW / 2, y));
    send(QEvent::MouseButtonRelease, start + QPoint(-5000, 0));
    EXPECT_FALSE(thumb->IsPressed());
    ASSERT_EQ(releases.size(), 1);
    EXPECT_EQ(releases[0], QPoint(-kThumbW / 2, y));
    // The press and the release report no move of their own.
    EXPECT_EQ(moves.size(), 2);
}

// The scale leaves 16 pixels free on each side: 352 less 32 is 320, which 20 steps of 16 pixels
// fill, giving 21 ticks from 16 to 336.
TEST(FilePositionSlider, ScaleOnA352PixelWidget)
{
    VistrelTree tree;
    CLinSliderWidget w;
    w.setRange(0, 1000);
    w.resize(352, 50);
    const std::vector<int> xs = w.TickPositions(352);
    ASSERT_EQ(xs.size(), 21u);
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ(xs[i], 16 + int(i) * 16);
    // Rendering the widget without showing it brings the inner slider to its place before its
    // geometry is read.
    w.grab();
    EXPECT_EQ(w.Slider()->x(), 16);
    EXPECT_EQ(w.Slider()->width(), 320);
    w.setValue(420);
    EXPECT_EQ(w.value(), 420);
    w.SetScale(true, 0);
    w.grab();  // a tick count of 0 is taken as 1
    EXPECT_EQ(w.Slider()->width(), 320);
}

namespace {
// Global because Qt's message handler is a plain function pointer and cannot carry state of its
// own.
QStringList g_messages;
void KeepMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}

// The runs of columns of a grab's rows that hold ink (differ visibly from ground), as [first,
// last]; runs closer than a label's gap between its characters are one.
std::vector<std::pair<int, int>> InkRuns(const QImage& img, int top, int bottom, QRgb ground)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < img.width(); ++x) {
        bool ink = false;
        for (int y = top; y <= bottom && !ink; ++y)
            ink = pagecheck::ContrastRatio(img.pixel(x, y), ground) > 1.5;
        if (!ink)
            continue;
        // A column at most 10 pixels after the last inked one extends the run: ink at 20 and 30 is
        // one run, ink at 20 and 31 is two.
        if (!runs.empty() && x - runs.back().second <= 10)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// The ink width of a text drawn whole in the ruler's font.
int WholeWidth(const QString& text)
{
    // The canvas is wider than the text needs, so nothing is clipped and the result can serve as
    // the yardstick for a label on the ruler. It holds only if the font matches the ruler's.
    QImage img(200, 20, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setPen(Qt::white);
        p.setFont(QFont(QString::fromUtf8("微软雅黑")));
        p.drawText(QRect(20, 0, 160, 20), Qt::AlignCenter, text);
    }
    // Rows 0 to 12 are the same ones measured on the ruler, so both widths are taken alike.
    const std::vector<std::pair<int, int>> runs = InkRuns(img, 0, 12, qRgb(0, 0, 0));
    return runs.empty() ? 0 : runs.back().second - runs.front().first + 1;
}
}  // namespace

// The ruler on the playback grid's own bar, dressed by the grid: its labels read at 4.5:1 on
// the bar, the first ("0:00") and the last ("24:00") show whole, and dressing it warns nothing.
TEST(RulerLooks, LabelsReadWholeOnTheGridsBarInBothSkins)
{
    for (const int style : {1, 2}) {
        VistrelTree tree(style);
        g_messages.clear();
        // Installed before the grid is built, and put back after the inner block has destroyed it,
        // so that messages from its whole life are collected. Image and size are declared outside
        // the block to survive it.
        const QtMessageHandler previous = qInstallMessageHandler(KeepMessage);
        QImage img;
        QSize ruler;
        {
            CVistrel grid{nullptr, WND_TYPE_PLAYBACK, 9};
            grid.resize(900, 600);
            grid.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
            CTimerSlider* r = grid.PlaybackBar()->m_timerTypeWidget->m_dayWidget;
            ruler = r->size();
            // Grabbed through the grid rather than from the ruler itself, so the labels appear on
            // the background the bar really gives them.
            img = grid.grab(QRect(r->mapTo(&grid, QPoint(0, 0)), QSize(r->width(), 20))).toImage();
        }
        qInstallMessageHandler(previous);
        for (const QString& m : g_messages)
            EXPECT_FALSE(m.contains(QLatin1String("QCssParser"))) << "style " << style << ": " << m.toStdString();
        ASSERT_GT(ruler.width(), 400) << style;

        // The label at 12:00, in the middle.
        const QRect noon(ruler.width() / 2 - 18, 0, 35, 13);
        // Also yields the ground colour, which the search for inked columns below uses as its
        // reference.
        const pagecheck::TextContrast c = pagecheck::MeasureTextContrast(img, noon);
        EXPECT_GE(c.ratio, 4.5) << "style " << style << ": text " << std::hex << c.text << " on " << c.ground;

        // Above the ticks (which start 6 pixels above the base line) only the labels ink.
        const std::vector<std::pair<int, int>> runs = InkRuns(img, 0, 12, c.ground);
        ASSERT_GE(runs.size(), 2u) << style;
        // Both ends of a run are inclusive, hence the added 1. A label clipped by the ruler's edge
        // would come out narrower than the same text drawn whole.
        const int first = runs.front().second - runs.front().first + 1;
        const int last = runs.back().second - runs.back().first + 1;
        EXPECT_GE(first, WholeWidth(QStringLiteral("0:00")))
            << "style " << style << ": the first label is cut to " << first << " px";
        EXPECT_GE(last, WholeWidth(QStringLiteral("24:00")))
            << "style " << style << ": the last label is cut to " << last << " px";
        EXPECT_LT(runs.back().second, ruler.width()) << style;
    }
}

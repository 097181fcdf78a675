// The round progress display: setters, its text and what it paints.
#include "UpdaterTestUtil.h"
#include "TestSource.h"

#include "updater/QRoundProgressBar.h"

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace updtest;

namespace {
// The initialiser runs during static initialisation, so the environment is registered before any
// test here creates a widget; the pointer itself is not read again.
const auto* g_roundProgressBarEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// Counts repaints the widget asks for.
class CountingBar : public QRoundProgressBar
{
public:
    int nUpdates = 0;

protected:
    bool event(QEvent* e) override
    {
        // One repaint may pass through here as both an UpdateRequest and a Paint, so the count is
        // only good for telling none from some. The event still goes to the base class, which does
        // the painting.
        if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint)
            ++nUpdates;
        return QRoundProgressBar::event(e);
    }
};

// The bar on a plain palette, rendered into an image.
QImage Render(QRoundProgressBar& bar, const QSize& size)
{
    QPalette pal = bar.palette();
    // The backgrounds are white so that red can only come from the arc and blue only from the
    // text; the pixel checks below rely on these colours.
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, Qt::white);
    pal.setColor(QPalette::Shadow, Qt::black);
    pal.setColor(QPalette::Highlight, QColor(255, 0, 0));
    pal.setColor(QPalette::Text, Qt::blue);
    bar.setPalette(pal);
    bar.resize(size);
    QImage img(size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory. Pixels the bar leaves alone stay transparent and
    // read as 0, 0, 0, which counts as neither red nor blue.
    img.fill(Qt::transparent);
    bar.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

bool IsRed(const QImage& img, double x, double y)
{
    const QColor c = img.pixelColor(static_cast<int>(x), static_cast<int>(y));
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Whether the ring is painted at the angle (degrees, Qt convention) halfway between the circles.
bool ArcAt(const QImage& img, double d, double degrees)
{
    const double c = d / 2.0;
    // Mean of the outer radius and the inner one, which is 0.75 of it, the default innerRatio().
    // For d = 200 the outer radius is 99 and the inner 74.25, so r is 86.625; at 0 degrees the
    // sample lies at x = 186, y = 100. A bar with another ratio would need another factor.
    const double r = (d - 2) / 2.0 * (1 + 0.75) / 2.0;
    const double a = degrees * M_PI / 180.0;
    // Image rows grow downwards, so the sine is subtracted to make positive angles run
    // counter-clockwise.
    return IsRed(img, c + r * std::cos(a), c - r * std::sin(a));
}

}  // namespace

TEST(RoundBarSetters, InitialValuesAndClamping)
{
    QRoundProgressBar bar;
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.value(), 25);
    EXPECT_EQ(bar.textFormat(), QStringLiteral("%p%"));
    EXPECT_EQ(bar.textDecimals(), 1);
    EXPECT_EQ(bar.formatFlags(), 2);
    EXPECT_FLOAT_EQ(bar.innerRatio(), 0.75f);

    bar.setRange(0, 1000);
    bar.setValue(1500);
    EXPECT_EQ(bar.value(), 1000);
    bar.setValue(-5);
    EXPECT_EQ(bar.value(), 0);
    bar.setValue(700);
    bar.setRange(100, 0);  // reversed: swapped, value clamped into it
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 100);
    EXPECT_EQ(bar.value(), 100);
    bar.setMinimum(50);
    EXPECT_EQ(bar.minimum(), 50);
    EXPECT_EQ(bar.value(), 100);
    bar.setMaximum(60);
    EXPECT_EQ(bar.value(), 60);
    // A negative count is ignored, not clamped to 0: the earlier 1 stays.
    bar.setTextDecimals(-1);
    EXPECT_EQ(bar.textDecimals(), 1);
}

TEST(RoundBarSetters, SameValueAsksForNoRepaintAndArcColoursMarkTheBrush)
{
    CountingBar bar;
    bar.setRange(0, 1000);
    bar.setValue(300);
    bar.show();
    QCoreApplication::processEvents();
    // Showing the widget causes paints of its own; they are delivered first and dropped from the
    // count, so what follows is due to setValue() alone.
    bar.nUpdates = 0;
    bar.setValue(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.nUpdates, 0);
    bar.setValue(301);
    // Update requests are posted to the event queue, so the count moves only once events are
    // processed.
    QCoreApplication::processEvents();
    EXPECT_GT(bar.nUpdates, 0);

    EXPECT_FALSE(bar.isArcBrushStale());
    bar.setStartAngle(45);  // no colours yet: nothing to rebuild
    EXPECT_FALSE(bar.isArcBrushStale());
    bar.setArcColors({{0.0, Qt::green}, {1.0, Qt::red}});
    EXPECT_TRUE(bar.isArcBrushStale());
    // Painting rebuilds the brush and clears the mark. Without this step the next check could not
    // tell an ignored equal list from the mark left by the first one.
    Render(bar, QSize(50, 50));
    EXPECT_FALSE(bar.isArcBrushStale());
    bar.setArcColors({{0.0, Qt::green}, {1.0, Qt::red}});  // equal list: nothing changes
    EXPECT_FALSE(bar.isArcBrushStale());
    bar.setRange(0, 10);
    EXPECT_TRUE(bar.isArcBrushStale());
}

TEST(RoundBarText, ValueTextTable)
{
    struct Case
    {
        double min, max, value;
        const char* format;
        int decimals;
        const char* text;
    };
    // The percentage is the share of the range, not of the maximum: 100 in 50 to 150 gives (100 -
    // 50) / 100 = 50.0%. An empty range gives 0.0% and no division by zero. In these rows %m
    // prints one more than the maximum.
    const Case cases[] = {
        {0, 1000, 453, "%p%", 1, "45.3%"},   {0, 1000, 1000, "%p%", 1, "100.0%"},
        {0, 1000, 0, "%p%", 1, "0.0%"},      {50, 150, 100, "%p%", 1, "50.0%"},
        {0, 1000, 250, "%v", 0, "250"},      {0, 1000, 250, "%m", 0, "1001"},
        {0, 100, 25, "%v of %m (%p%)", 2, "25.00 of 101.00 (25.00%)"},
        {0, 100, 25, "plain", 1, "plain"},   {0, 0, 0, "%p%", 1, "0.0%"},
    };
    for (const Case& c : cases) {
        QRoundProgressBar bar;
        // The range has to come first: under the default 0 to 100 a value of 453 would be clamped
        // to 100.
        bar.setRange(c.min, c.max);
        bar.setValue(c.value);
        bar.setTextFormat(QString::fromLatin1(c.format));
        bar.setTextDecimals(c.decimals);
        EXPECT_EQ(bar.valueText(bar.value()), QString::fromLatin1(c.text)) << c.format << " " << c.value;
    }
    QRoundProgressBar bar;
    bar.setTextFormat(QStringLiteral("%v"));
    EXPECT_EQ(bar.formatFlags(), 1);
    bar.clearTextFormat();
    EXPECT_EQ(bar.formatFlags(), 0);
    EXPECT_TRUE(bar.textFormat().isEmpty());
}

TEST(RoundBarPaint, ArcCoversTheValuesShareClockwiseFromTwelve)
{
    const int d = 200;
    QRoundProgressBar bar;
    bar.setRange(0, 1000);
    bar.clearTextFormat();

    bar.setValue(0);
    QImage img = Render(bar, QSize(d, d));
    for (double deg : {90.0, 0.0, -90.0, 180.0})
        EXPECT_FALSE(ArcAt(img, d, deg)) << "no arc at 0, angle " << deg;

    bar.setValue(1000);
    img = Render(bar, QSize(d, d));
    // 89 and 91 degrees lie on either side of the start at twelve o'clock, so a gap where the full
    // ring closes would show.
    for (double deg : {90.0 - 1, 0.0, -90.0, 180.0, 91.0})
        EXPECT_TRUE(ArcAt(img, d, deg)) << "full ring, angle " << deg;

    bar.setValue(500);  // the right half: from twelve o'clock clockwise to six
    img = Render(bar, QSize(d, d));
    EXPECT_TRUE(ArcAt(img, d, 45));
    EXPECT_TRUE(ArcAt(img, d, 0));
    EXPECT_TRUE(ArcAt(img, d, -45));
    EXPECT_FALSE(ArcAt(img, d, 135));
    EXPECT_FALSE(ArcAt(img, d, 180));
    EXPECT_FALSE(ArcAt(img, d, 225));
}

TEST(RoundBarPaint, NonSquareWidgetDrawsInItsTopLeftSquare)
{
    QRoundProgressBar bar;
    bar.setRange(0, 1000);
    bar.setValue(1000);
    bar.clearTextFormat();
    const QImage img = Render(bar, QSize(300, 100));
    // A circle centred in the 300 pixel width would span x = 100 to 200 and miss this sample at x
    // = 92, so the check also fixes the placement at the left.
    EXPECT_TRUE(ArcAt(img, 100, 0));   // right edge of the 100 x 100 circle
    EXPECT_FALSE(IsRed(img, 250, 50)); // nothing beyond the square
}

TEST(RoundBarPaint, TextIsDrawnOnlyWithAFormat)
{
    QRoundProgressBar bar;
    bar.setRange(0, 1000);
    bar.setValue(453);
    auto bluePixels = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // White is excluded by its high red and green, unpainted pixels by their zero
                // blue.
                n += (c.blue() > 150 && c.red() < 100 && c.green() < 100) ? 1 : 0;
            }
        return n;
    };
    // The bound is low because the number of text pixels depends on the font.
    EXPECT_GT(bluePixels(Render(bar, QSize(200, 200))), 20);
    bar.clearTextFormat();
    EXPECT_EQ(bluePixels(Render(bar, QSize(200, 200))), 0);
}

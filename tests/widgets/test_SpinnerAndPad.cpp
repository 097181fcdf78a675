// Waiting spinner geometry and painting; PTZ pad hit areas, codes and bold look.
#include "widgets/PTZButtons.h"
#include "TimerTicks.h"
#include "widgets/WaitingDialog.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "WidgetTestSkin.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Static initialisation runs this call ahead of the tests; the pointer exists only to give the
// call a place at namespace scope.
const auto* g_spinnerAndPadEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// Bounding box of the pixels a widget paints onto a transparent image (no background).
QRect PaintedBox(QWidget& w, int* painted = nullptr)
{
    // An alpha channel is needed here, because a pixel counts as painted when its alpha is above
    // 0.
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its memory uninitialised, so without this fill leftover bytes would count as
    // painted pixels.
    img.fill(Qt::transparent);
    // Empty flags drop the default DrawWindowBackground and DrawChildren, so a widget that paints
    // nothing itself yields no pixels.
    w.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    QRect box;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) {
                // Uniting a null QRect with another gives the other, so the first hit sets the
                // box. If nothing is painted, the box stays null.
                box |= QRect(x, y, 1, 1);
                ++n;
            }
    if (painted)
        *painted = n;
    return box;
}

TEST(WaitingDialog, RingSizesFollowTheShorterSide)
{
    // In each row outer is w / 2 - 1, and length is outer - inner: 80 gives 39, then 39 - 15 = 24.
    // Radius is half the width rounded down, so 7 gives 3.
    struct Case { int w, outer, inner, length, width, radius; } cases[] = {
        {80, 39, 15, 24, 7, 3},
        {32, 15, 6, 9, 3, 1},
        {100, 49, 19, 30, 9, 4},
    };
    for (const Case& c : cases) {
        const CWaitingDialog::Ring r = CWaitingDialog::RingFor(c.w);
        EXPECT_EQ(r.outer, c.outer) << c.w;
        EXPECT_EQ(r.inner, c.inner) << c.w;
        EXPECT_EQ(r.barLength, c.length) << c.w;
        EXPECT_EQ(r.barWidth, c.width) << c.w;
        EXPECT_EQ(r.radius, c.radius) << c.w;
    }
}

TEST(WaitingDialog, PaintsOnlyWhileSpinningOrAskedTo)
{
    // Declared before the child, so the spinner is destroyed first and detaches itself; the parent
    // then has no stack object left to delete.
    QWidget parent;
    CWaitingDialog spin(&parent);
    EXPECT_FALSE(spin.isWindow());
    spin.setGeometry(0, 0, 80, 80);
    int painted = 0;
    PaintedBox(spin, &painted);
    EXPECT_EQ(painted, 0);

    spin.SetShowWhenStopped(true);
    const QRect ring = PaintedBox(spin, &painted);
    EXPECT_GT(painted, 100);
    // The ring lies within the outer radius around the centre.
    EXPECT_GE(ring.left(), 40 - 39 - 1);
    EXPECT_LE(ring.right(), 40 + 39 + 1);

    // The flag is cleared before spinning starts, so the pixels counted next can come only from
    // the spin state.
    spin.SetShowWhenStopped(false);
    spin.StartSpin();
    PaintedBox(spin, &painted);
    EXPECT_GT(painted, 100);
    spin.StopSpin();
    PaintedBox(spin, &painted);
    EXPECT_EQ(painted, 0);
}

TEST(WaitingDialog, NonSquareWidgetCentresTheRing)
{
    QWidget parent;
    CWaitingDialog spin(&parent);
    spin.setGeometry(0, 0, 160, 80);
    spin.SetShowWhenStopped(true);
    const QRect ring = PaintedBox(spin);
    EXPECT_NEAR(ring.center().x(), 80, 3);
    EXPECT_NEAR(ring.center().y(), 40, 3);
    // The shorter side is 80, so the outer radius is 39 and the ring spans about 78 pixels; sizing
    // by the longer side would give 79 and about 158.
    EXPECT_LE(ring.width(), 82);
}

TEST(WaitingDialog, TimerTurnsTheRingAndDelayChangesKeepTheState)
{
    QWidget parent;
    CWaitingDialog spin(&parent);
    EXPECT_EQ(spin.SpinDelay(), 40);
    // Setting the delay on a stopped spinner stores the value but must not start the timer.
    spin.SetSpinDelay(10);
    EXPECT_FALSE(spin.IsSpinning());
    EXPECT_EQ(spin.SpinDelay(), 10);

    spin.StartSpin();
    EXPECT_TRUE(spin.IsSpinning());
    // qWaitFor keeps the event loop running so that the timer can fire; 10000 ms is the limit, not
    // the usual wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spin.Angle() != 0; }, 10000));
    // Several ticks may pass before the wait returns, so only the step of 30 is checked and not an
    // exact angle.
    EXPECT_EQ(spin.Angle() % 30, 0);
    spin.StartSpin();   // while spinning: only the angle starts again
    // No events are processed after StartSpin, so no tick can have moved the angle away from 0
    // yet.
    EXPECT_EQ(spin.Angle(), 0);
    EXPECT_TRUE(spin.IsSpinning());
    spin.SetSpinDelay(20);
    EXPECT_TRUE(spin.IsSpinning());
    spin.StopSpin();
    EXPECT_FALSE(spin.IsSpinning());
    // Read after the stop and compared after the wait: a timer still running would have changed it
    // by then.
    const int angle = spin.Angle();
    timerticks::WaitTicks(20, 5);  // five turns of the spin delay
    EXPECT_EQ(spin.Angle(), angle);
}

// ---- PTZ pad ----------------------------------------------------------------------------

class PadTest : public ::testing::Test
{
protected:
    // The skin must be set before a test builds its pad, whose style sheet carries the skin folder
    // in its picture paths.
    void SetUp() override { UseSkin(kWhiteSkin); }
};

TEST_F(PadTest, RingPointsAreExactlySymmetric)
{
    // The 16 points run clockwise from the top in steps of 22.5 degrees. For radius 62, step 1 is
    // 62 * sin 22.5 = 23.7, rounded to 24, across and 62 * cos 22.5 = 57.3, rounded to 57, up.
    const auto outer = CPTZButtons::RingPoints(QPoint(62, 62), 62);
    const auto inner = CPTZButtons::RingPoints(QPoint(62, 62), 25);
    EXPECT_EQ(outer[0], QPoint(62, 0));
    EXPECT_EQ(outer[1], QPoint(62 + 24, 62 - 57));
    EXPECT_EQ(outer[2], QPoint(62 + 44, 62 - 44));
    EXPECT_EQ(outer[3], QPoint(62 + 57, 62 - 24));
    EXPECT_EQ(inner[1], QPoint(62 + 10, 62 - 23));
    EXPECT_EQ(inner[2], QPoint(62 + 18, 62 - 18));
    EXPECT_EQ(inner[3], QPoint(62 + 23, 62 - 10));
    for (int k = 0; k < 16; ++k) {
        // Mirror through the vertical axis: step k and step 16 - k.
        const QPoint a = outer[k], b = outer[(16 - k) % 16];
        // Step 3 is (119, 38) and step 13 is (5, 38), both 57 from the axis. Steps 0 and 8 are
        // their own mirror images, and the modulo keeps step 0 from reading index 16.
        EXPECT_EQ(a.x() - 62, 62 - b.x()) << k;
        EXPECT_EQ(a.y(), b.y()) << k;
    }
}

TEST_F(PadTest, EachPointReachesOnlyItsButton)
{
    CPTZButtons pad;
    EXPECT_EQ(pad.size(), QSize(127, 127));
    // The point (94, 30) is 32 right of and 32 above the centre, about 45 away, so it lies between
    // the radii 25 and 62. The corner (2, 2) is about 85 away and belongs to no button.
    struct Case { QPoint p; CPushButton* expected; const char* name; } cases[] = {
        {{62, 62}, pad.m_btnCenter, "centre"},
        {{62, 3}, pad.m_btnUp, "up"},
        {{62, 120}, pad.m_btnDown, "down"},
        {{3, 62}, pad.m_btnLeft, "left"},
        {{120, 62}, pad.m_btnRight, "right"},
        {{94, 30}, pad.m_btnUpRight, "up-right"},
        {{30, 30}, pad.m_btnUpLeft, "up-left"},
        {{94, 94}, pad.m_btnDownRight, "down-right"},
        {{30, 94}, pad.m_btnDownLeft, "down-left"},
        {{2, 2}, nullptr, "top-left corner"},
        {{124, 124}, nullptr, "bottom-right corner"},
        {{124, 2}, nullptr, "top-right corner"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pad.childAt(c.p), c.expected) << c.name;
}

TEST_F(PadTest, PressAndReleaseReportTheCode)
{
    CPTZButtons pad;
    struct Case { CPushButton* b; int code; } cases[] = {
        {pad.m_btnUp, 0}, {pad.m_btnDown, 1}, {pad.m_btnLeft, 2}, {pad.m_btnRight, 3},
        {pad.m_btnUpLeft, 32}, {pad.m_btnUpRight, 33}, {pad.m_btnDownLeft, 34}, {pad.m_btnDownRight, 35},
        {pad.m_btnCenter, 67},
    };
    for (const Case& c : cases) {
        QSignalSpy spy(c.b, &CPushButton::sig_btnClick);
        // The event goes straight to the named button, so the hit areas play no part in this test.
        QTest::mousePress(c.b, Qt::LeftButton, Qt::NoModifier, QPoint(62, 62));
        EXPECT_TRUE(c.b->font().bold()) << c.code;
        QTest::mouseRelease(c.b, Qt::LeftButton, Qt::NoModifier, QPoint(62, 62));
        EXPECT_FALSE(c.b->font().bold()) << c.code;
        // Stops here on a wrong count, since the next two lines index the spy directly.
        ASSERT_EQ(spy.count(), 2) << c.code;
        // The second argument tells the two apart: 0 for the press, 1 for the release.
        EXPECT_EQ(spy[0], (QList<QVariant>{c.code, 0}));
        EXPECT_EQ(spy[1], (QList<QVariant>{c.code, 1}));
    }
}

TEST_F(PadTest, ButtonWithoutCodeStaysSilentAndCheckedLookIsBold)
{
    CPushButton plain;
    QSignalSpy spy(&plain, &CPushButton::sig_btnClick);
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);

    CPTZButtons pad;
    // emitChecked drives the same bold look as a press, without any mouse event.
    pad.m_btnCenter->emitChecked(true);
    EXPECT_TRUE(pad.m_btnCenter->font().bold());
    pad.m_btnCenter->emitChecked(false);
    EXPECT_FALSE(pad.m_btnCenter->font().bold());
    EXPECT_EQ(pad.m_btnCenter->focusPolicy(), Qt::NoFocus);
}

TEST_F(PadTest, StyleNamesTheThreePadPictures)
{
    CPTZButtons pad;
    const QString res = CAppContext::GetInstance()->m_Settings.m_strSkinPath;
    for (const char* name : {"/LiveView/1234567.png", "/LiveView/12345678.png", "/LiveView/123456789.png"}) {
        EXPECT_TRUE(pad.styleSheet().contains(res + QLatin1String(name))) << name;
        const QImage picture(res + QLatin1String(name));
        // A missing or unreadable file gives a null image of size 0 x 0, so this also proves that
        // the picture exists. 127 is the pad's own size.
        EXPECT_EQ(picture.size(), QSize(127, 127)) << name;
    }
}

} // namespace

// The loading splash painted into an image: text colour by skin style, a missing background
// leaves the picture transparent while the spinner and the text are still drawn; the holder
// the main window's slots use.

#include "pages/login/Logining.h"
#include "widgets/WaitingDialog.h"

#include "LoginStage.h"
#include "TestSource.h"

#include <QImage>
#include <QPainter>
#include <QPointer>

namespace {

// Paints the loading splash into an image and counts pixels in fixed rectangles, which shows what
// was drawn without comparing whole pictures. UseStyle prepares the skin style before a splash is
// constructed, and removing the background picture leaves the spinner and text alone on a
// transparent image. The last test runs the holder's modal show and quits it from a timer.
const auto* g_loginingEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

QImage Paint(QWidget& w)
{
    // A new QImage holds undefined pixels, so it is cleared before painting. Passing only
    // DrawChildren leaves out the widget's window background, which would otherwise cover the
    // transparent areas the tests look for.
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Pixels of rect whose colour is within tolerance of c.
int CountNear(const QImage& img, const QRect& rect, const QColor& c, int tol = 12)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // fromRgba keeps the alpha value, which the QColor constructor taking a QRgb would
            // drop. Pixels with an alpha of 200 or less, such as soft glyph edges, are not
            // counted.
            const QColor p = QColor::fromRgba(img.pixel(x, y));
            if (p.alpha() > 200 && std::abs(p.red() - c.red()) <= tol && std::abs(p.green() - c.green()) <= tol
                && std::abs(p.blue() - c.blue()) <= tol)
                ++n;
        }
    return n;
}

int CountOpaque(const QImage& img, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

class Splash : public LoginTest::Stage
{
protected:
    void UseStyle(int style)
    {
        WriteConfig(QString("[style]\nstyle=%1\n").arg(style));
        Point();
    }
};

TEST_F(Splash, TextIsLightGreyUnderTheDarkStyleOnly)
{
    // Only style 1 has a colour of its own. The others return an invalid colour, and the text then
    // comes out near black, as the second half of this test shows for style 2.
    EXPECT_EQ(CLogining::TextColourForStyle(1), QColor(220, 220, 220, 255));
    EXPECT_FALSE(CLogining::TextColourForStyle(2).isValid());
    EXPECT_FALSE(CLogining::TextColourForStyle(0).isValid());

    // Without the background only the spinner and the text are painted.
    const QRect text(320, 300, 100, 30);
    // Both skins lose their background, because the test paints once under each style.
    ASSERT_TRUE(QFile::remove(root.filePath("ResourcesWhite/TabImages/bg.png")));
    ASSERT_TRUE(QFile::remove(root.filePath("ResourcesBlank/TabImages/bg.png")));
    UseStyle(1);
    {
        CLogining s(nullptr);
        s.resize(754, 478);
        const QImage img = Paint(s);
        EXPECT_GT(CountNear(img, text, QColor(220, 220, 220)), 20);
        EXPECT_EQ(CountNear(img, text, QColor(0, 0, 0), 60), 0);
    }
    UseStyle(2);
    {
        CLogining s(nullptr);
        s.resize(754, 478);
        const QImage img = Paint(s);
        EXPECT_EQ(CountNear(img, text, QColor(220, 220, 220), 4), 0);
        EXPECT_GT(CountNear(img, text, QColor(0, 0, 0), 40), 20);
    }
}

TEST_F(Splash, WithoutBackgroundOnlySpinnerAndTextArePainted)
{
    UseStyle(2);
    ASSERT_TRUE(QFile::remove(root.filePath("ResourcesWhite/TabImages/bg.png")));
    CLogining s(nullptr);
    s.resize(754, 478);
    EXPECT_TRUE(s.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(s.cursor().shape(), Qt::WaitCursor);
    ASSERT_NE(s.waiting, nullptr);
    EXPECT_EQ(s.waiting->geometry(), QRect(320, 180, 100, 100));
    EXPECT_TRUE(s.waiting->IsSpinning());
    const QImage img = Paint(s);
    // These strips lie left and right of the spinner and text column; the second reaches from 440
    // to the edge at 754. One painted pixel there means that something else was drawn.
    EXPECT_EQ(CountOpaque(img, QRect(0, 0, 300, 170)), 0);
    EXPECT_EQ(CountOpaque(img, QRect(440, 0, 314, 478)), 0);
    EXPECT_GT(CountOpaque(img, QRect(320, 180, 100, 100)), 100);   // the spinner
    EXPECT_GT(CountOpaque(img, QRect(320, 300, 100, 30)), 20);     // "loading..."
}

TEST_F(Splash, WithBackgroundTheWholeCardIsPainted)
{
    UseStyle(2);
    CLogining s(nullptr);
    EXPECT_EQ(s.size(), QSize(754, 473));
    s.resize(754, 478);
    const QImage img = Paint(s);
    // The square has 10000 pixels, so at most 999 of them may be fully transparent.
    EXPECT_GT(CountOpaque(img, QRect(100, 100, 100, 100)), 9000);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);   // the picture's own transparent corner
}

TEST_F(Splash, HolderShowsModallyAndQuitClosesAndDeletes)
{
    CLoginingHolder holder;
    holder.Quit();   // nothing held: nothing happens
    EXPECT_EQ(holder.Held(), nullptr);
    QPointer<CLogining> seen;
    // The timer has to be started before Show, which blocks; it then fires in the event loop that
    // Show runs.
    QTimer::singleShot(50, [&] {
        seen = holder.Held();
        EXPECT_TRUE(seen && seen->isVisible() && seen->isModal());
        EXPECT_EQ(seen ? seen->size() : QSize(), QSize(754, 478));
        holder.Quit();
    });
    holder.Show();   // returns once Quit closed it
    EXPECT_EQ(holder.Held(), nullptr);
    // deleteLater only posts an event, so the deferred deletion is carried out here by force. The
    // QPointer becomes null once the splash is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seen.isNull());
}

} // namespace

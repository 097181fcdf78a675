// The alarm badge: its number, the blink of its picture, dragging by its top band and the
// double click that opens the Event page.

#include "AlarmPageFixture.h"

#include <QDesktopWidget>
#include <QLabel>
#include <QTest>

#include "mainframe/GuiCenter.h"
#include "pages/event/AlarmEventDialog.h"

using namespace alarmtest;

namespace {

// Sets the count of unhandled alarms in the application context and runs the badge's ticks by
// hand, so each blink step is checked without waiting.
class AlarmBadgeTest : public AlarmFixture
{
protected:
    void SetUp() override
    {
        AlarmFixture::SetUp();
        // Has to precede the construction, because the constructor writes the current number at
        // once.
        Unhandled(0);
        m_badge = std::make_unique<CAlarmEventDialog>(nullptr);
    }
    void TearDown() override
    {
        m_badge.reset();
        AlarmFixture::TearDown();
    }
    // Changes the context only. The badge takes the number over at its next UpdateAlarmCount or
    // Tick.
    static void Unhandled(int n) { CAppContext::GetInstance()->m_UiState.m_nUnhandledAlarms = n; }
    QImage Picture(const char* name) const
    {
        // A missing file gives a null image, which is why the tests check the pictures before they
        // compare with them.
        return QImage(CAppContext::GetInstance()->m_Settings.m_strSkinPath + "/TabImages/" + name);
    }

    std::unique_ptr<CAlarmEventDialog> m_badge;
};

TEST_F(AlarmBadgeTest, ConstructionTakesThePicturesSizeAndPlace)
{
    const QImage normal = Picture("alarm_widget.png");
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(Picture("alarm_widget_s.png").isNull());
    EXPECT_EQ(normal.size(), m_badge->size());
    // Both sides are brought to one format, since QImage treats images of different formats as
    // unequal.
    EXPECT_EQ(m_badge->Picture().toImage().convertToFormat(QImage::Format_ARGB32),
              normal.convertToFormat(QImage::Format_ARGB32));
    const Qt::WindowFlags f = m_badge->windowFlags();
    EXPECT_EQ(Qt::Tool, m_badge->windowType());
    EXPECT_TRUE(f & Qt::FramelessWindowHint);
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(m_badge->testAttribute(Qt::WA_TranslucentBackground));
    // The badge stands 100 pixels from the right edge and 100 from the top: on a desktop 1920
    // wide, at (1820, 100).
    EXPECT_EQ(QPoint(QApplication::desktop()->geometry().width() - 100, 100), m_badge->pos());
    EXPECT_EQ("0", m_badge->CountText());
    EXPECT_FALSE(m_badge->isVisible());
}

TEST_F(AlarmBadgeTest, TheNumberStopsAt99Plus)
{
    struct Case { int n; const char* text; };
    // 99 is the last number shown as it is and 100 the first one cut.
    for (const Case& c : {Case{0, "0"}, Case{7, "7"}, Case{99, "99"}, Case{100, "99+"}, Case{2048, "99+"}}) {
        Unhandled(c.n);
        m_badge->UpdateAlarmCount();
        EXPECT_EQ(c.text, m_badge->CountText()) << c.n;
        // Passing through 0 makes the text "0" first, so the second check cannot succeed on the
        // text left by UpdateAlarmCount. It proves that Tick writes the number too.
        Unhandled(0);
        m_badge->Tick();
        Unhandled(c.n);
        m_badge->Tick();
        EXPECT_EQ(c.text, m_badge->CountText()) << c.n;
    }
    // The constructor writes the plain number; the first tick applies the rule.
    Unhandled(150);
    CAlarmEventDialog fresh;
    EXPECT_EQ("150", fresh.CountText());
}

TEST_F(AlarmBadgeTest, ThePictureBlinksWhileEventsAreUnhandledAndRestsOnTheNormalOne)
{
    const QImage normal = Picture("alarm_widget.png").convertToFormat(QImage::Format_ARGB32);
    const QImage blink = Picture("alarm_widget_s.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_NE(normal, blink);
    auto shown = [&] { return m_badge->Picture().toImage().convertToFormat(QImage::Format_ARGB32); };
    Unhandled(2);
    // The badge starts on the normal picture, so the first tick already changes to the blink
    // picture and the phase reads false.
    const bool phases[] = {false, true, false, true};
    for (bool phase : phases) {
        m_badge->Tick();
        EXPECT_EQ(phase, m_badge->NormalPhase());
        EXPECT_EQ(phase ? normal : blink, shown());
    }
    // The loop ended on the normal picture. This fifth tick makes the count drop to 0 while the
    // blink picture is shown, the case in which the badge has to change back.
    m_badge->Tick();  // blink picture
    ASSERT_FALSE(m_badge->NormalPhase());
    Unhandled(0);
    // The first tick restores the normal picture, and the other two show that the blinking does
    // not start again.
    for (int i = 0; i < 3; ++i) {
        m_badge->Tick();
        EXPECT_TRUE(m_badge->NormalPhase());
        EXPECT_EQ(normal, shown());
        EXPECT_EQ("0", m_badge->CountText());
    }
}

TEST_F(AlarmBadgeTest, OnlyAPressInTheTopBandDrags)
{
    m_badge->move(300, 200);
    m_badge->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_badge.get()));
    struct Case { int y; bool drags; };
    // The band is 50 pixels high: y = 49 is its last row and y = 50 the first one outside.
    for (const Case& c : {Case{0, true}, Case{49, true}, Case{50, false}, Case{70, false}}) {
        const QPoint start = m_badge->pos();
        QTest::mousePress(m_badge.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, c.y));
        // Built by hand so that it carries the held left button. From the press at (10, y) to (40,
        // y + 25) the pointer moves by (30, 25), which is how far the badge has to follow.
        QMouseEvent move(QEvent::MouseMove, QPointF(40, c.y + 25), m_badge->mapToGlobal(QPoint(40, c.y + 25)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_badge.get(), &move);
        QTest::mouseRelease(m_badge.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, c.y + 25));
        EXPECT_EQ(c.drags ? start + QPoint(30, 25) : start, m_badge->pos()) << c.y;
        // After the release a move drags nothing.
        const QPoint after = m_badge->pos();
        // The same kind of event without a button, as when the pointer merely passes over the
        // badge.
        QMouseEvent idle(QEvent::MouseMove, QPointF(5, 5), m_badge->mapToGlobal(QPoint(5, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_badge.get(), &idle);
        EXPECT_EQ(after, m_badge->pos());
    }
}

TEST_F(AlarmBadgeTest, TheCursorIsAHandOverTheBadge)
{
    // Enter and leave are sent directly, so the result does not depend on where the real pointer
    // is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(m_badge.get(), &enter);
    EXPECT_EQ(Qt::PointingHandCursor, m_badge->cursor().shape());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_badge.get(), &leave);
    EXPECT_EQ(Qt::ArrowCursor, m_badge->cursor().shape());
}

}  // namespace

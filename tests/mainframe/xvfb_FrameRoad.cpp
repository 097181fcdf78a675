// The main window's overload warnings under an X server without a window manager (Xvfb has
// none), dressed as start-up dresses it: the CPU/RAM pop-up that a warning opens closes at the
// operator's next click anywhere else in the program, and however many warnings a loaded
// machine sends, one warning toast is on the screen at a time, also while the pointer rests on
// it. PNG: build/screenshots/frameroad_warnings_white.png.

#include "LooksKit.h"

#include <QCursor>
#include <QTest>

#include "widgets/CPUandRAM.h"
#include "widgets/HintDialog.h"

using bridgetest::PumpUntil;

namespace {

void Wait(int ms)
{
    PumpUntil([] { return false; }, ms);
}

int ShownToasts()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<CHintDialog*>(w) && w->isVisible() ? 1 : 0;
    return n;
}

class FrameRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override { StartRoad(looks::Road()); }
    void TearDown() override
    {
        looks::Undress();
        RoadTest::TearDown();
    }
};

TEST_F(FrameRoad, OverloadPopUpClosesOnAClickElsewhereAndOneToastShows)
{
    OpenMainWindow();
    m_wnd->setGeometry(0, 0, 1024, 768);
    m_wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));
    CPUandRAM* meter = m_wnd->Meter();
    ASSERT_NE(nullptr, meter);
    meter->StopMonitor();  // the machine's own load does not warn during the test
    Wait(300);
    ASSERT_EQ(0, ShownToasts());

    // A CPU warning opens the pop-up with its toast; a click on the main window closes the
    // pop-up, although no window manager moves the keyboard focus.
    emit meter->sig_full(false);
    ASSERT_TRUE(PumpUntil([&] { return meter->isVisible() && ShownToasts() == 1; }, 5000));
    QTest::mouseClick(m_wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
    EXPECT_TRUE(PumpUntil([&] { return !meter->isVisible(); }, 3000)) << "the pop-up stays over the window";
    // A click inside the pop-up keeps it.
    emit meter->sig_full(true);
    ASSERT_TRUE(PumpUntil([&] { return meter->isVisible(); }, 5000));
    QTest::mouseClick(meter, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    Wait(300);
    EXPECT_TRUE(meter->isVisible());
    QTest::mouseClick(m_wnd.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_TRUE(PumpUntil([&] { return !meter->isVisible(); }, 3000));

    // More warnings while one shows, the pointer resting on the toast: still one toast.
    for (int i = 0; i < 4; ++i) {
        emit meter->sig_full(i % 2 == 0);
        Wait(1200);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CHintDialog*>(w) && w->isVisible())
                QCursor::setPos(w->geometry().center());
        EXPECT_EQ(1, ShownToasts()) << "after warning " << i + 2;
    }
    looks::Shot(QStringLiteral("frameroad_warnings"));
    EXPECT_EQ(1, ShownToasts());
}

}  // namespace

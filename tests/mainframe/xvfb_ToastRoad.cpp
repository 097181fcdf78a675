// The overload warnings over the live page, through the real main window and its skin (this
// program is built once per skin), with the X server's own pointer (XTest) under Xvfb: the
// toast in the screen's bottom-right corner lies over the right end of the live bar, yet a
// click on the bar's split button under the toast's body reaches the button; "No longer
// remind" stops the warnings at the first click while warnings keep coming; and the CPU/RAM
// pop-up that a warning raises keeps the top-right grid window's title buttons in sight.
// PNGs: build/screenshots/toastroad_*_<skin>.png.

#include "LooksKit.h"
#include "XInput.h"

#include <QCursor>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "mainframe/GuiCenter.h"
#include "mainframe/TabType.h"
#include "pages/liveview/LiveViewWidget.h"
#include "vistrel/MonitorToolBar.h"
#include "vistrel/VideoTitleWidget.h"
#include "vistrel/Vistrel.h"
#include "widgets/CPUandRAM.h"
#include "widgets/HintDialog.h"

using bridgetest::PumpUntil;
using looks::Describe;
using looks::OnScreen;
using looks::Wait;

namespace {

QList<CHintDialog*> ShownToasts()
{
    QList<CHintDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<CHintDialog*>(w))
            if (t->isVisible())
                shown << t;
    return shown;
}

// The one toast on the screen once it has slid into its corner; null when there is none.
CHintDialog* SettledToast()
{
    const QList<CHintDialog*> shown = ShownToasts();
    if (shown.size() != 1)
        return nullptr;
    auto* slide = shown.first()->findChild<QPropertyAnimation*>(QStringLiteral("geometryAnimation"));
    if (slide && slide->state() != QAbstractAnimation::Stopped)
        return nullptr;
    return shown.first();
}

struct SplitButton
{
    const char* name;
    int count;
};
constexpr SplitButton kSplitButtons[] = {{"btnSignalFrame", 1}, {"btnFourFrame", 4},  {"btnSixFrame", 6},
                                         {"btnEightFrame", 8},  {"btnNineFrame", 9}, {"btnSixteenFrame", 16}};

class ToastRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartRoad(looks::Road());
        ASSERT_TRUE(xinput::Available()) << "no XTest on the display";
    }
    void TearDown() override
    {
        looks::Undress();
        RoadTest::TearDown();
    }
    // The main window over the whole screen with a live tab, its meter's own sampling stopped
    // (the machine's own load does not warn during the test: the test sends the warnings).
    void OpenLive(int w, int h)
    {
        OpenMainWindow();
        m_wnd->setGeometry(0, 0, w, h);
        m_wnd->AddNewTab();
        m_wnd->slot_TabOpen(TAB_LIVEVIEW, 0);
        m_page = CGuiCenter::GetInstance()->GetLiveViewWidget(0);
        ASSERT_NE(nullptr, m_page);
        m_grid = m_page->Grid();
        ASSERT_NE(nullptr, m_grid);
        m_wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_wnd.get()));
        m_meter = m_wnd->Meter();
        ASSERT_NE(nullptr, m_meter);
        m_meter->StopMonitor();
        // The pointer off the grid: no window title shows by itself.
        xinput::MoveTo(QPoint(5, h - 5));
        Wait(500);
    }
    CLiveViewWidget* m_page = nullptr;
    CVistrel* m_grid = nullptr;
    CPUandRAM* m_meter = nullptr;
};

// The toast's body lies over split buttons of the live bar; a click there changes the split.
TEST_F(ToastRoad, AClickOnASplitButtonUnderTheToastChangesTheSplit)
{
    OpenLive(1280, 1024);
    emit m_meter->sig_full(false);
    CHintDialog* toast = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (toast = SettledToast()) != nullptr; }, 8000)) << "no toast settled";
    looks::Shot(QStringLiteral("toastroad_over_live_bar"));
    const QRect over = toast->frameGeometry();
    // The toast's own buttons take their clicks: aim beside them.
    QList<QRect> own;
    for (QAbstractButton* b : toast->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->objectName() != QLatin1String("hintText"))
            own << OnScreen(b);

    int tried = 0;
    for (const SplitButton& s : kSplitButtons) {
        auto* button = m_grid->MonitorBar()->findChild<QToolButton*>(QLatin1String(s.name));
        ASSERT_NE(nullptr, button) << s.name;
        const QRect under = OnScreen(button).intersected(over);
        if (under.isEmpty() || !button->isVisible())
            continue;
        bool onOwn = false;
        for (const QRect& r : own)
            onOwn = onOwn || r.contains(under.center());
        if (onOwn)
            continue;
        SCOPED_TRACE(s.name);
        ++tried;
        // Another split first, so that the click has something to change.
        m_page->setPageNum(s.count == 1 ? 4 : 1);
        ASSERT_TRUE(PumpUntil([&] { return m_grid->WindowsPerPage() != s.count; }, 3000));
        // The warnings go on meanwhile: the toast stays where it is.
        emit m_meter->sig_full(tried % 2 == 0);
        Wait(200);
        ASSERT_EQ(1, ShownToasts().size());
        ASSERT_TRUE(ShownToasts().first()->frameGeometry().intersects(under)) << "the toast moved away";
        ASSERT_TRUE(xinput::Click(under.center()));
        EXPECT_TRUE(PumpUntil([&] { return m_grid->WindowsPerPage() == s.count; }, 3000))
            << "the click on " << s.name << " under the toast left the split at " << m_grid->WindowsPerPage();
    }
    EXPECT_GT(tried, 0) << "the toast lies over no split button";

    // The pointer, still resting on the toast's body, holds it past its closing time; once
    // the pointer has left it, it goes.
    ASSERT_EQ(1, ShownToasts().size());
    QPointer<CHintDialog> held = ShownToasts().first();
    ASSERT_TRUE(held->frameGeometry().contains(QCursor::pos()));
    Wait(CHintDialog::kCloseMs + 1500);
    EXPECT_TRUE(held && held->isVisible()) << "the toast closed under the pointer";
    ASSERT_TRUE(xinput::MoveTo(QPoint(100, 600)));
    EXPECT_TRUE(PumpUntil([&] { return !held || !held->isVisible(); }, CHintDialog::kCloseMs + 3000))
        << "the toast stays after the pointer has left it";
}

// Warnings keep coming; "No longer remind", clicked right after one of them, stops them.
TEST_F(ToastRoad, NoLongerRemindStopsTheWarningsAtTheFirstClick)
{
    OpenLive(1280, 1024);
    emit m_meter->sig_full(false);
    CHintDialog* toast = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (toast = SettledToast()) != nullptr; }, 8000)) << "no toast settled";
    auto* remind = toast->findChild<QPushButton*>(QStringLiteral("hintRemind"));
    ASSERT_NE(nullptr, remind);
    const QPoint at = xinput::CentreOf(remind);

    // A loaded machine warning about every second, memory and processor in turn.
    int sent = 0;
    QTimer warnings;
    QObject::connect(&warnings, &QTimer::timeout, [&] { emit m_meter->sig_full(++sent % 2 == 0); });
    warnings.start(1000);
    Wait(2500);
    // The operator goes for the button as the next warning comes.
    emit m_meter->sig_full(true);
    ASSERT_TRUE(xinput::Click(at));
    looks::Shot(QStringLiteral("toastroad_remind_clicked"));
    const int before = sent;
    // Several more warnings: none shows.
    int seen = 0;
    PumpUntil(
        [&] {
            seen += ShownToasts().size();
            return sent >= before + 4;
        },
        15000);
    warnings.stop();
    EXPECT_GE(sent, before + 4);
    EXPECT_EQ(0, seen) << "warnings went on showing after the click on \"No longer remind\"";
}

// The pop-up that a warning raises lies under the title area's CPU meter, over the top edge of
// the grid's top-right window, where that window's floating title shows its buttons: while
// the title shows, the pop-up leaves its buttons in sight, whichever came first.
TEST_F(ToastRoad, TheMeterPopUpLeavesTheTopRightWindowsTitleButtonsInSight)
{
    OpenLive(1024, 768);
    for (const looks::WindowSize& size : looks::kWindowSizes) {
        m_wnd->setGeometry(0, 0, size.w, size.h);
        for (int count : {1, 4, 16}) {
            SCOPED_TRACE(testing::Message() << size.tag << ", " << count << " windows");
            m_page->setPageNum(count);
            for (int i = 0; i < count; ++i)
                m_grid->hideTitle(i);
            m_meter->hide();
            Wait(400);
            ASSERT_FALSE(m_grid->FloatingTitle()->isVisible());
            emit m_meter->sig_full(false);
            ASSERT_TRUE(PumpUntil([&] { return m_meter->isVisible(); }, 5000));
            Wait(200);
            const QRect alone = m_meter->frameGeometry();
            // The window whose top edge the pop-up lies on.
            int window = -1;
            for (int i = 0; i < count && window < 0; ++i)
                if (roadkit::CellOnScreen(m_grid, i).intersects(alone))
                    window = i;
            ASSERT_GE(window, 0) << "the pop-up lies on no window";

            auto covered = [&](const QRect& popUp) {
                QStringList names;
                for (QPushButton* b : m_grid->FloatingTitle()->findChildren<QPushButton*>())
                    if (b->isVisible() && popUp.intersects(OnScreen(b)))
                        names << Describe(b);
                return names;
            };
            // The title comes while the pop-up shows.
            m_grid->showTitle(window);
            ASSERT_TRUE(PumpUntil([&] { return m_grid->FloatingTitle()->isVisible(); }, 3000));
            ASSERT_FALSE(covered(alone).isEmpty()) << "no title button lies where the pop-up shows alone";
            PumpUntil([&] { return covered(m_meter->frameGeometry()).isEmpty(); }, 2000);
            looks::Shot(QStringLiteral("toastroad_meter_title_%1_%2").arg(size.tag).arg(count));
            EXPECT_TRUE(m_meter->isVisible());
            EXPECT_TRUE(covered(m_meter->frameGeometry()).isEmpty())
                << "the pop-up covers " << qPrintable(covered(m_meter->frameGeometry()).join(QStringLiteral(", ")));
            // The pop-up comes while the title shows.
            m_meter->hide();
            Wait(200);
            emit m_meter->sig_full(true);
            ASSERT_TRUE(PumpUntil([&] { return m_meter->isVisible(); }, 5000));
            Wait(200);
            ASSERT_TRUE(m_grid->FloatingTitle()->isVisible());
            EXPECT_TRUE(covered(m_meter->frameGeometry()).isEmpty())
                << "the pop-up covers " << qPrintable(covered(m_meter->frameGeometry()).join(QStringLiteral(", ")));
            // The title goes: the pop-up is back under the meter.
            m_grid->hideTitle(window);
            EXPECT_TRUE(PumpUntil([&] { return m_meter->frameGeometry() == alone; }, 2000))
                << "the pop-up stays away after the title has gone";
        }
    }
    m_meter->hide();
}

}  // namespace

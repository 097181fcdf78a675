// The overload warnings over the live page, through the real main window and its skin (this
// program is built once per skin), with the X server's own pointer (XTest) under Xvfb: the
// toast in the screen's bottom-right corner lies over the grid's bottom-right window and the
// right end of the live bar, and it is a window of its own there: a drag on its band moves it,
// a click, double click or right click on it stays on it (no grid window is swapped, enlarged,
// activated or given a menu, no split changes); its close button uncovers the bar's split
// buttons; the pointer resting on it holds it; "No longer remind" stops the warnings at the
// first click while warnings keep coming; and the CPU/RAM pop-up that a warning raises keeps the
// top-right grid window's title buttons in sight.
// PNGs: build/screenshots/toastroad_*_<skin>.png.

#include "LooksKit.h"
#include "PaintWatch.h"
#include "TimerTicks.h"
#include "ToastWatch.h"
#include "XInput.h"

#include <QCursor>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <vector>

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

namespace {

// A generous deadline for what a loaded machine does late; the waits end as soon as it is done.
constexpr int kDeadlineMs = 60000;

using toastwatch::SettledToast;
using toastwatch::ShownToasts;

// The pointer holds the toast: neither its fade nor its closing is counting down.
bool Held(CHintDialog* toast)
{
    auto* stay = toast->findChild<QTimer*>(QStringLiteral("stayTimer"));
    auto* close = toast->findChild<QTimer*>(QStringLiteral("closeTimer"));
    return stay && close && !stay->isActive() && !close->isActive() && toast->windowOpacity() == 1.0;
}

// A widget of the toast on the screen when the toast lies at `toastRect`.
QRect OnScreenAt(const QWidget* child, const CHintDialog* toast, const QRect& toastRect)
{
    return QRect(toastRect.topLeft() + child->mapTo(toast, QPoint(0, 0)), child->size());
}

// The toast's buttons that act ("No longer remind", folder, close), on the screen.
QList<QRect> ActingButtons(const CHintDialog* toast, const QRect& toastRect)
{
    QList<QRect> own;
    for (QAbstractButton* b : toast->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(toast) && b->objectName() != QLatin1String("hintText"))
            own << OnScreenAt(b, toast, toastRect);
    return own;
}

QPoint TextPoint(const CHintDialog* toast, const QRect& toastRect)
{
    auto* text = toast->findChild<QPushButton*>(QStringLiteral("hintText"));
    return text ? OnScreenAt(text, toast, toastRect).center() : QPoint();
}

// A point of the band the toast is dragged by: its title bar, left of the close button.
QPoint BandPoint(const CHintDialog* toast, const QRect& toastRect)
{
    return toastRect.topLeft() + QPoint(toast->width() / 3, 12);
}

struct SplitButton
{
    const char* name;
    int count;
};
constexpr SplitButton kSplitButtons[] = {{"btnSignalFrame", 1}, {"btnFourFrame", 4},  {"btnSixFrame", 6},
                                         {"btnEightFrame", 8},  {"btnNineFrame", 9}, {"btnSixteenFrame", 16}};

// What the operator sees of the grid: its split, page, show mode (an enlarged window), active
// window and where its windows are.
struct GridLook
{
    int perPage = 0;
    int page = 0;
    int mode = 0;
    int active = 0;
    std::vector<QRect> cells;
    bool operator==(const GridLook& o) const
    {
        return perPage == o.perPage && page == o.page && mode == o.mode && active == o.active && cells == o.cells;
    }
};

GridLook LookOf(CVistrel* grid)
{
    GridLook look;
    look.perPage = grid->WindowsPerPage();
    look.page = grid->CurrentPage();
    __WND_SHOW_MODE mode = WND_SHOW_ALL;
    grid->GetShowMode(mode);
    look.mode = mode;
    look.active = grid->activeWndNo();
    for (int i = 0; i < grid->WindowsPerPage(); ++i)
        look.cells.push_back(roadkit::CellOnScreen(grid, i));
    return look;
}

std::ostream& operator<<(std::ostream& os, const GridLook& l)
{
    os << l.perPage << " windows, page " << l.page << ", show mode " << l.mode << ", active " << l.active << ",";
    for (const QRect& r : l.cells)
        os << " [" << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ']';
    return os;
}

// Which window the X server gave each press, double click and release to: each reaches the
// program once, through its window's QWindow, before Qt hands it to a widget.
class PressLog : public QObject
{
public:
    PressLog() { qApp->installEventFilter(this); }
    ~PressLog() override { qApp->removeEventFilter(this); }
    int Releases() const { return m_releases; }
    // The presses and releases that reached another window than `window`.
    QStringList Elsewhere(const QWindow* window) const
    {
        QStringList out;
        for (const Entry& e : m_entries)
            if (e.window != window)
                out << QStringLiteral("%1 %2 to %3")
                           .arg(e.button == Qt::LeftButton    ? QStringLiteral("left")
                                : e.button == Qt::RightButton ? QStringLiteral("right")
                                                              : QStringLiteral("other"))
                           .arg(e.type == QEvent::MouseButtonPress     ? QStringLiteral("press")
                                : e.type == QEvent::MouseButtonRelease ? QStringLiteral("release")
                                                                       : QStringLiteral("double click"))
                           .arg(e.what);
        return out;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick)
            && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            QString what = QString::fromLatin1(window->metaObject()->className());
            for (QWidget* w : QApplication::allWidgets())
                if (w->windowHandle() == window) {
                    what = Describe(w);
                    break;
                }
            m_entries.push_back({t, static_cast<QMouseEvent*>(event)->button(), window, what});
            if (t == QEvent::MouseButtonRelease)
                ++m_releases;
        }
        return false;
    }

private:
    struct Entry
    {
        QEvent::Type type;
        Qt::MouseButton button;
        const QWindow* window;
        QString what;
    };
    std::vector<Entry> m_entries;
    int m_releases = 0;
};

// Every pop-up menu that opens, noted and closed again (it is watched from inside the menu's own
// event loop, which a menu opened by a press runs before the press returns).
class MenuWatch
{
public:
    MenuWatch()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                m_opened << Describe(popup);
                popup->close();
            }
        });
        m_poll.start(20);
    }
    const QStringList& Opened() const { return m_opened; }

private:
    QTimer m_poll;
    QStringList m_opened;
};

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
        ASSERT_TRUE(xinput::MoveTo(QPoint(5, h - 5)));
        ASSERT_TRUE(PumpUntil([&] { return !m_grid->FloatingTitle()->isVisible(); }, kDeadlineMs));
        ASSERT_TRUE(painttest::Repainted(m_wnd.get()));
    }
    void SetSplit(int count)
    {
        m_page->setPageNum(count);
        ASSERT_TRUE(PumpUntil([&] { return m_grid->WindowsPerPage() == count && roadkit::CellsShown(m_grid, count); },
                              kDeadlineMs));
    }
    // A CPU warning's toast, settled in its corner with the pointer resting on it at the point
    // `where` gives for the toast's place: the pointer is there before the toast has slid in,
    // so the toast holds however long the test takes. Null (with a failure) when it did not.
    CHintDialog* WarnAndHold(const std::function<QPoint(CHintDialog*, const QRect&)>& where, QPoint* at = nullptr)
    {
        emit m_meter->sig_full(false);
        const QList<CHintDialog*> shown = ShownToasts();
        EXPECT_EQ(1, shown.size()) << "the warning shows no toast at once";
        if (shown.size() != 1)
            return nullptr;
        CHintDialog* toast = shown.first();
        auto* slide = toast->findChild<QPropertyAnimation*>(QStringLiteral("geometryAnimation"));
        EXPECT_NE(nullptr, slide);
        if (!slide)
            return nullptr;
        const QPoint point = where(toast, slide->endValue().toRect());
        EXPECT_FALSE(point.isNull()) << "no place to rest the pointer on the toast";
        if (point.isNull() || !xinput::MoveTo(point))
            return nullptr;
        const bool held = PumpUntil([&] { return SettledToast() == toast && Held(toast); }, kDeadlineMs);
        EXPECT_TRUE(held) << "the toast did not settle held by the pointer at " << point.x() << ',' << point.y();
        if (!held)
            return nullptr;
        EXPECT_EQ(slide->endValue().toRect(), toast->frameGeometry());
        if (at)
            *at = point;
        return toast;
    }
    // A split button the toast lying at `toastRect` covers, with a point of it under the toast
    // and off the toast's acting buttons; null when it covers none.
    const SplitButton* CoveredSplitButton(const CHintDialog* toast, const QRect& toastRect, QPoint* under)
    {
        const QList<QRect> own = ActingButtons(toast, toastRect);
        for (const SplitButton& s : kSplitButtons) {
            auto* button = m_grid->MonitorBar()->findChild<QToolButton*>(QLatin1String(s.name));
            if (!button || !button->isVisible())
                continue;
            const QRect covered = OnScreen(button).intersected(toastRect);
            if (covered.isEmpty())
                continue;
            bool onOwn = false;
            for (const QRect& r : own)
                onOwn = onOwn || r.contains(covered.center());
            if (onOwn)
                continue;
            *under = covered.center();
            return &s;
        }
        return nullptr;
    }
    CLiveViewWidget* m_page = nullptr;
    CVistrel* m_grid = nullptr;
    CPUandRAM* m_meter = nullptr;
};

// Every press on the toast is the toast's own: a drag by its band moves it, a click on its body,
// a double click or a right click on its text changes nothing under it.
TEST_F(ToastRoad, PressesOnTheToastStayOnTheToast)
{
    OpenLive(1280, 1024);
    ASSERT_FALSE(HasFatalFailure());

    QPoint dragBy;  // how far the drag takes the pointer, set as it drags
    const SplitButton* covered = nullptr;
    struct Case
    {
        const char* what;
        // Where the pointer rests on the toast lying at the given place.
        std::function<QPoint(CHintDialog*, const QRect&)> where;
        // Run once the toast holds, before the grid is looked at.
        std::function<void()> prepare;
        // The operator's input, from the resting point.
        std::function<bool(const QPoint&)> act;
        int releases;
    };
    const Case cases[] = {
        {"a drag on its band", BandPoint, [] {},
         [&](const QPoint& at) {
             // Onto the middle of the bottom-left window, which the band does not lie on.
             dragBy = QPoint(roadkit::CellOnScreen(m_grid, 2).center().x() - at.x(), -40);
             bool ok = xinput::Press(1, true);
             for (int step = 1; step <= 5; ++step)
                 ok = ok && xinput::MoveTo(at + dragBy * step / 5);
             return ok && xinput::Press(1, false);
         },
         1},
        {"a click on its body over a split button",
         [&](CHintDialog* toast, const QRect& r) {
             QPoint under;
             covered = CoveredSplitButton(toast, r, &under);
             return covered ? under : QPoint();
         },
         [&] { SetSplit(covered->count == 1 ? 4 : 1); },
         [](const QPoint&) { return xinput::Press(1, true) && xinput::Press(1, false); }, 1},
        {"a double click on its text", TextPoint, [] {}, [](const QPoint&) { return xinput::DoubleTap(1); }, 2},
        {"a right click on its text", TextPoint, [] {}, [](const QPoint&) { return xinput::Tap(3); }, 1},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Four windows, none enlarged, whatever the case before did.
        SetSplit(4);
        ASSERT_FALSE(HasFatalFailure());
        QPoint at;
        QPointer<CHintDialog> toast = WarnAndHold(c.where, &at);
        ASSERT_TRUE(toast);
        // The toast's own place lies over the grid's bottom-right window and the live bar.
        ASSERT_TRUE(toast->frameGeometry().intersects(roadkit::CellOnScreen(m_grid, 3)));
        ASSERT_TRUE(toast->frameGeometry().intersects(OnScreen(m_grid->MonitorBar())));
        c.prepare();
        ASSERT_FALSE(HasFatalFailure());
        const QRect before = toast->frameGeometry();
        const QImage toastBefore = painttest::GrabOnScreen(toast);
        const GridLook look = LookOf(m_grid);
        QSignalSpy swapped(m_grid, &CVistrel::sig_ChangeWnd);
        QSignalSpy enlarged(m_grid, &CVistrel::sig_DbClickWnd);
        QSignalSpy rightClicked(m_grid, &CVistrel::sig_OnRightMouseClick);
        QSignalSpy activated(m_grid, &CVistrel::sig_activeWnd);
        MenuWatch menus;
        PressLog presses;

        ASSERT_TRUE(c.act(at));
        // Until the program has taken the last release (and whatever it set off, a menu's loop
        // included).
        ASSERT_TRUE(PumpUntil([&] { return presses.Releases() >= c.releases; }, kDeadlineMs))
            << presses.Releases() << " of " << c.releases << " releases reached the program";
        ASSERT_TRUE(toast) << "the toast went";

        EXPECT_TRUE(presses.Elsewhere(toast->windowHandle()).isEmpty())
            << "not taken by the toast: " << qPrintable(presses.Elsewhere(toast->windowHandle()).join(QStringLiteral("; ")));
        EXPECT_EQ(0, swapped.count()) << "grid windows swapped";
        EXPECT_EQ(0, enlarged.count()) << "a grid window was double clicked";
        EXPECT_EQ(0, rightClicked.count()) << "a grid window was right clicked";
        EXPECT_EQ(0, activated.count()) << "a grid window was made active";
        EXPECT_TRUE(menus.Opened().isEmpty()) << "menus opened: " << qPrintable(menus.Opened().join(QStringLiteral("; ")));
        EXPECT_EQ(look, LookOf(m_grid));
        EXPECT_TRUE(toast->isVisible());
        EXPECT_TRUE(Held(toast)) << "the pointer on the toast no longer holds it";

        if (!dragBy.isNull()) {
            // The toast went with the pointer, and the screen shows it there.
            EXPECT_EQ(before.translated(dragBy), toast->frameGeometry());
            const QImage toastAfter = painttest::GrabOnScreen(toast);
            EXPECT_LT(roadkit::ChangedShare(toastBefore, toastAfter, QRect(QPoint(0, 0), toastAfter.size())), 0.02)
                << "the screen does not show the toast where it was dragged";
            looks::Shot(QStringLiteral("toastroad_dragged"));
            // A warning that comes now renews it where the operator put it.
            emit m_meter->sig_full(true);
            ASSERT_EQ(1, ShownToasts().size());
            EXPECT_EQ(toast.data(), ShownToasts().first());
            EXPECT_EQ(before.topLeft() + dragBy, toast->frameGeometry().topLeft());
            dragBy = QPoint();
        }
        toast->close();
        ASSERT_TRUE(PumpUntil([&] { return ShownToasts().isEmpty(); }, kDeadlineMs));
    }
}

// The toast covers the live bar's split buttons at the right end of the bar; its close button
// takes it away, and the split button under it then changes the split.
TEST_F(ToastRoad, ItsCloseButtonUncoversTheSplitButtonsUnderIt)
{
    OpenLive(1280, 1024);
    ASSERT_FALSE(HasFatalFailure());
    QPointer<CHintDialog> toast = WarnAndHold([](CHintDialog* t, const QRect& r) {
        auto* close = t->findChild<QToolButton*>(QStringLiteral("close"));
        return close ? OnScreenAt(close, t, r).center() : QPoint();
    });
    ASSERT_TRUE(toast);
    ASSERT_TRUE(painttest::Repainted(toast));
    looks::Shot(QStringLiteral("toastroad_over_live_bar"));
    QPoint under;
    const SplitButton* covered = CoveredSplitButton(toast, toast->frameGeometry(), &under);
    ASSERT_NE(nullptr, covered) << "the toast lies over no split button";
    SCOPED_TRACE(covered->name);
    SetSplit(covered->count == 1 ? 4 : 1);
    ASSERT_FALSE(HasFatalFailure());

    // The pointer rests on the close button, which held the toast: the click closes it.
    ASSERT_TRUE(xinput::Press(1, true) && xinput::Press(1, false));
    ASSERT_TRUE(PumpUntil([&] { return !toast || !toast->isVisible(); }, kDeadlineMs)) << "the close button left the toast";
    ASSERT_TRUE(xinput::Click(under));
    EXPECT_TRUE(PumpUntil([&] { return m_grid->WindowsPerPage() == covered->count; }, kDeadlineMs))
        << "the click on " << covered->name << " left the split at " << m_grid->WindowsPerPage();
}

// The pointer resting on the toast holds it past its closing time; once the pointer has left
// it, it goes.
TEST_F(ToastRoad, ThePointerOnTheToastHoldsItAndLeavingLetsItGo)
{
    OpenLive(1280, 1024);
    ASSERT_FALSE(HasFatalFailure());
    QPointer<CHintDialog> toast = WarnAndHold(TextPoint);
    ASSERT_TRUE(toast);
    // Its closing time in ticks of a timer of its own period started after its own: a close
    // timer still counting would have closed it first.
    timerticks::WaitTicks(CHintDialog::kCloseMs, 1);
    ASSERT_TRUE(toast) << "the toast closed under the pointer";
    EXPECT_TRUE(toast->isVisible()) << "the toast closed under the pointer";
    EXPECT_DOUBLE_EQ(1.0, toast->windowOpacity());
    ASSERT_TRUE(xinput::MoveTo(QPoint(100, 600)));
    EXPECT_TRUE(PumpUntil([&] { return !toast || !toast->isVisible(); }, kDeadlineMs))
        << "the toast stays after the pointer has left it";
}

// Warnings keep coming; "No longer remind", clicked right after one of them, stops them.
TEST_F(ToastRoad, NoLongerRemindStopsTheWarningsAtTheFirstClick)
{
    OpenLive(1280, 1024);
    ASSERT_FALSE(HasFatalFailure());
    emit m_meter->sig_full(false);
    QPointer<CHintDialog> toast;
    ASSERT_TRUE(PumpUntil([&] { return (toast = SettledToast()) != nullptr; }, kDeadlineMs)) << "no toast settled";
    auto* remind = toast->findChild<QPushButton*>(QStringLiteral("hintRemind"));
    ASSERT_NE(nullptr, remind);
    const QRect place = toast->frameGeometry();
    const QPoint at = xinput::CentreOf(remind);

    // A loaded machine warning about every second, memory and processor in turn.
    int sent = 0;
    QTimer warnings;
    QObject::connect(&warnings, &QTimer::timeout, [&] { emit m_meter->sig_full(++sent % 2 == 0); });
    warnings.start(1000);
    // Two of them renew the toast where it is.
    ASSERT_TRUE(PumpUntil([&] { return sent >= 2; }, kDeadlineMs));
    ASSERT_TRUE(toast) << "a warning replaced the toast";
    ASSERT_EQ(1, ShownToasts().size());
    ASSERT_EQ(toast.data(), ShownToasts().first()) << "a warning replaced the toast";
    ASSERT_EQ(place.topLeft(), toast->frameGeometry().topLeft()) << "a warning moved the toast";
    ASSERT_TRUE(OnScreen(remind).contains(at)) << "\"No longer remind\" moved away from the pointer";
    // The operator goes for the button as the next warning comes.
    emit m_meter->sig_full(true);
    ASSERT_TRUE(xinput::Click(at));
    ASSERT_TRUE(PumpUntil([&] { return !toast || !toast->isVisible(); }, kDeadlineMs))
        << "the click on \"No longer remind\" left the toast";
    const int before = sent;
    // Several more warnings: none shows.
    int seen = 0;
    PumpUntil(
        [&] {
            seen += ShownToasts().size();
            return sent >= before + 4;
        },
        kDeadlineMs);
    warnings.stop();
    EXPECT_GE(sent, before + 4);
    EXPECT_EQ(0, seen) << "warnings went on showing after the click on \"No longer remind\"";
    ASSERT_TRUE(painttest::Repainted(m_wnd.get()));
    looks::Shot(QStringLiteral("toastroad_remind_clicked"));
}

// The pop-up that a warning raises lies under the title area's CPU meter, over the top edge of
// the grid's top-right window, where that window's floating title shows its buttons: while
// the title shows, the pop-up leaves its buttons in sight, whichever came first.
TEST_F(ToastRoad, TheMeterPopUpLeavesTheTopRightWindowsTitleButtonsInSight)
{
    OpenLive(1024, 768);
    ASSERT_FALSE(HasFatalFailure());
    for (const looks::WindowSize& size : looks::kWindowSizes) {
        m_wnd->setGeometry(0, 0, size.w, size.h);
        for (int count : {1, 4, 16}) {
            SCOPED_TRACE(testing::Message() << size.tag << ", " << count << " windows");
            SetSplit(count);
            ASSERT_FALSE(HasFatalFailure());
            for (int i = 0; i < count; ++i)
                m_grid->hideTitle(i);
            m_meter->hide();
            ASSERT_FALSE(m_grid->FloatingTitle()->isVisible());
            emit m_meter->sig_full(false);
            ASSERT_TRUE(PumpUntil([&] { return m_meter->isVisible(); }, kDeadlineMs));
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
            ASSERT_TRUE(PumpUntil([&] { return m_grid->FloatingTitle()->isVisible(); }, kDeadlineMs));
            ASSERT_FALSE(covered(alone).isEmpty()) << "no title button lies where the pop-up shows alone";
            PumpUntil([&] { return covered(m_meter->frameGeometry()).isEmpty(); }, kDeadlineMs);
            ASSERT_TRUE(painttest::Repainted(m_meter) && painttest::Repainted(m_grid->FloatingTitle()));
            looks::Shot(QStringLiteral("toastroad_meter_title_%1_%2").arg(size.tag).arg(count));
            EXPECT_TRUE(m_meter->isVisible());
            EXPECT_TRUE(covered(m_meter->frameGeometry()).isEmpty())
                << "the pop-up covers " << qPrintable(covered(m_meter->frameGeometry()).join(QStringLiteral(", ")));
            // The pop-up comes while the title shows: it is placed clear of it as it shows.
            m_meter->hide();
            emit m_meter->sig_full(true);
            ASSERT_TRUE(PumpUntil([&] { return m_meter->isVisible(); }, kDeadlineMs));
            ASSERT_TRUE(m_grid->FloatingTitle()->isVisible());
            EXPECT_TRUE(covered(m_meter->frameGeometry()).isEmpty())
                << "the pop-up covers " << qPrintable(covered(m_meter->frameGeometry()).join(QStringLiteral(", ")));
            // The title goes: the pop-up is back under the meter.
            m_grid->hideTitle(window);
            EXPECT_TRUE(PumpUntil([&] { return m_meter->frameGeometry() == alone; }, kDeadlineMs))
                << "the pop-up stays away after the title has gone";
        }
    }
    m_meter->hide();
}

}  // namespace

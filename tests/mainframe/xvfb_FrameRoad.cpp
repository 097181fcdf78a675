// The main window's overload warnings under an X server without a window manager (Xvfb has
// none), dressed as start-up dresses it: the CPU/RAM pop-up that a warning opens closes at the
// operator's next click anywhere else in the program, and however many warnings a loaded
// machine sends, one warning toast is on the screen at a time, also while the pointer rests on
// it; and a pop-up that a warning raised over a page lets the operator's click through to the
// page under it. PNGs: build/screenshots/frameroad_*_white.png.

#include "LooksKit.h"
#include "PaintWatch.h"
#include "ToastWatch.h"

#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QPointer>
#include <QTest>

#include <dlfcn.h>

#include "core/InitLanguage.h"
#include "mainframe/AboutDialog.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/TabType.h"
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
    return toastwatch::ShownToasts().size();
}

// A pop-up on the screen and painted there, so that a grab shows it and the server's clicks meet it.
bool PopUpShown(QWidget* popUp)
{
    return PumpUntil([&] { return popUp->isVisible(); }, 30000) && QTest::qWaitForWindowExposed(popUp, 30000) &&
           painttest::Repainted(popUp);
}

// The X server's own pointer moved to a screen position (XTest), and clicked there when click
// is set, so the server, not the test, decides which window gets it.
bool ServerPointer(const QPoint& at, bool click)
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!x11 || !xtst)
        return false;
    using OpenFn = void* (*)(const char*);
    using SyncFn = int (*)(void*, int);
    using CloseFn = int (*)(void*);
    using MotionFn = int (*)(void*, int, int, int, unsigned long);
    using ButtonFn = int (*)(void*, unsigned int, int, unsigned long);
    auto open = reinterpret_cast<OpenFn>(dlsym(x11, "XOpenDisplay"));
    auto sync = reinterpret_cast<SyncFn>(dlsym(x11, "XSync"));
    auto close = reinterpret_cast<CloseFn>(dlsym(x11, "XCloseDisplay"));
    auto motion = reinterpret_cast<MotionFn>(dlsym(xtst, "XTestFakeMotionEvent"));
    auto button = reinterpret_cast<ButtonFn>(dlsym(xtst, "XTestFakeButtonEvent"));
    void* display = open && sync && close && motion && button ? open(nullptr) : nullptr;
    if (!display)
        return false;
    motion(display, -1, at.x(), at.y(), 0);
    sync(display, 0);
    if (!click) {
        close(display);
        return true;
    }
    Wait(100);
    // Press and release go out together: a press that opens a menu runs the menu's own event
    // loop inside the next pump, which would hold the button down until the menu closed.
    button(display, 1, 1, 0);
    sync(display, 0);
    button(display, 1, 0, 50);
    sync(display, 0);
    close(display);
    return true;
}

bool ServerClick(const QPoint& at)
{
    return ServerPointer(at, true);
}

// A title button's tip on the screen.
bool TipShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QTipLabel"))
            return true;
    return false;
}

// The widgets that mouse presses reached, in order.
class PressWatch : public QObject
{
public:
    PressWatch() { qApp->installEventFilter(this); }
    ~PressWatch() override { qApp->removeEventFilter(this); }
    QList<QPointer<QWidget>> pressed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            if (auto* w = qobject_cast<QWidget*>(watched))
                pressed << w;
        return false;
    }
};

class FrameRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override { StartRoad(looks::Road()); }
    void TearDown() override
    {
        looks::Undress();
        RoadTest::TearDown();
    }
    // The main window shown at the screen's top-left corner at a size, its meter's own sampling
    // stopped (the machine's load does not warn during the test); null when it did not show.
    CPUandRAM* ShowQuiet(int w, int h)
    {
        OpenMainWindow();
        m_wnd->setGeometry(0, 0, w, h);
        m_wnd->show();
        if (!QTest::qWaitForWindowExposed(m_wnd.get()))
            return nullptr;
        CPUandRAM* meter = m_wnd->Meter();
        if (meter)
            meter->StopMonitor();
        return meter;
    }
};

TEST_F(FrameRoad, OverloadPopUpClosesOnAClickElsewhereAndOneToastShows)
{
    CPUandRAM* meter = ShowQuiet(1024, 768);
    ASSERT_NE(nullptr, meter);
    ASSERT_TRUE(painttest::Repainted(m_wnd.get()));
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
    // A warning shows or renews its toast at once; the pointer goes onto the toast once it
    // has slid into its corner.
    for (int i = 0; i < 4; ++i) {
        emit meter->sig_full(i % 2 == 0);
        EXPECT_EQ(1, ShownToasts()) << "after warning " << i + 2;
        CHintDialog* toast = nullptr;
        EXPECT_TRUE(PumpUntil([&] { return (toast = toastwatch::SettledToast()) != nullptr; }, 30000));
        if (toast)
            QCursor::setPos(toast->geometry().center());
    }
    looks::Shot(QStringLiteral("frameroad_warnings"));
    EXPECT_EQ(1, ShownToasts());
}

TEST_F(FrameRoad, AWarningsPopUpLetsTheClickThroughToThePageUnderIt)
{
    CPUandRAM* meter = ShowQuiet(1280, 1024);
    ASSERT_NE(nullptr, meter);
    m_wnd->slot_TabOpen(TAB_LOG);
    QWidget* log = CGuiCenter::GetInstance()->FindPage(TAB_LOG);
    ASSERT_NE(nullptr, log);
    ASSERT_TRUE(PumpUntil([&] { return log->isVisible(); }, 30000));
    ASSERT_TRUE(painttest::Repainted(log));

    // A loaded machine warns: the pop-up comes up over the Log page, out of the way of the
    // warning's toast once that has slid into its corner.
    emit meter->sig_full(false);
    ASSERT_TRUE(PumpUntil([] { return toastwatch::SettledToast() != nullptr; }, 30000));
    ASSERT_TRUE(PopUpShown(meter));
    looks::Shot(QStringLiteral("frameroad_meter_over_log"));
    const QRect over = meter->frameGeometry();
    const QPoint target = over.center();
    QWidget* under = m_wnd->childAt(m_wnd->mapFromGlobal(target));
    ASSERT_NE(nullptr, under);
    ASSERT_TRUE(log->isAncestorOf(under)) << "the pop-up lies over " << under->metaObject()->className();

    // The operator clicks where the page is: the page gets the click, the pop-up goes.
    PressWatch watch;
    ASSERT_TRUE(ServerClick(target));
    EXPECT_TRUE(PumpUntil([&] { return !watch.pressed.isEmpty(); }, 3000));
    // The press goes to the page's widget under the pointer first (and on to its parents
    // when that one does not take it), never to the pop-up.
    for (const QPointer<QWidget>& w : watch.pressed)
        EXPECT_FALSE(w && (w == meter || meter->isAncestorOf(w))) << "the pop-up took the click";
    if (!watch.pressed.isEmpty() && watch.pressed.first())
        EXPECT_TRUE(log->isAncestorOf(watch.pressed.first())) << watch.pressed.first()->metaObject()->className();
    EXPECT_TRUE(PumpUntil([&] { return !meter->isVisible(); }, 3000)) << "the pop-up stays over the page";

    // Asked for through the CPU meter, the pop-up is the operator's own: it takes its clicks.
    // The toast goes first, as the pop-up moves when a toast it gives way to goes.
    for (CHintDialog* toast : toastwatch::ShownToasts())
        toast->close();
    ASSERT_TRUE(PumpUntil([] { return ShownToasts() == 0; }, 30000));
    const MainTitleLayout l = m_wnd->MainLayout();
    QTest::mouseClick(m_wnd.get(), Qt::LeftButton, Qt::NoModifier, l.CpuRect().center());
    ASSERT_TRUE(PopUpShown(meter));
    // Clicked away from the earlier click's point (the pop-up's centre then), so that the two are
    // never taken for a double click, however soon the second comes.
    const QRect on = meter->frameGeometry();
    PressWatch asked;
    ASSERT_TRUE(ServerClick(on.topLeft() + QPoint(on.width() / 4, on.height() / 4)));
    EXPECT_TRUE(PumpUntil([&] { return !asked.pressed.isEmpty(); }, 3000));
    EXPECT_TRUE(meter->isVisible());
    for (const QPointer<QWidget>& w : asked.pressed)
        if (w)
            EXPECT_TRUE(w == meter || meter->isAncestorOf(w)) << w->metaObject()->className();
    meter->hide();
}

TEST_F(FrameRoad, WarningsLeaveAnOpenMenuOpenAndItsEntriesWork)
{
    CPUandRAM* meter = ShowQuiet(1024, 768);
    ASSERT_NE(nullptr, meter);
    ASSERT_TRUE(painttest::Repainted(m_wnd.get()));
    ASSERT_EQ(0, ShownToasts());

    // The About entry runs its dialog modally: the dialog is seen and closed from here.
    bool aboutShown = false;
    QTimer closeAbout;
    QObject::connect(&closeAbout, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* about = qobject_cast<CAboutDialog*>(w))
                if (about->isVisible()) {
                    aboutShown = true;
                    about->reject();
                }
    });
    closeAbout.start(100);

    // The user menu runs its own event loop: what happens while it is open runs from a timer.
    bool menuSeen = false, openAfterWarnings = false, heldBack = false, entryClicked = false;
    QTimer::singleShot(800, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        menuSeen = true;
        QPointer<QMenu> watched(menu);
        // A loaded machine warns twice (memory, then the processor) while the menu is open.
        emit meter->sig_full(true);
        Wait(2500);
        emit meter->sig_full(false);
        Wait(2500);
        looks::Shot(QStringLiteral("frameroad_menu_under_warnings"));
        openAfterWarnings = watched && watched->isVisible() && QApplication::activePopupWidget() == watched;
        heldBack = !meter->isVisible() && ShownToasts() == 0;
        if (!openAfterWarnings)
            return;
        QAction* about = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == TranslateText(QStringLiteral("Main.About")))
                about = a;
        if (!about)
            return;
        entryClicked = ServerClick(menu->mapToGlobal(menu->actionGeometry(about).center()));
        PumpUntil([&] { return aboutShown; }, 5000);
    });
    const QRect user = m_wnd->MainLayout().UserRect();
    ASSERT_TRUE(ServerClick(m_wnd->mapToGlobal(user.center())));
    EXPECT_TRUE(PumpUntil([&] { return aboutShown || (menuSeen && !QApplication::activePopupWidget()); }, 20000));
    EXPECT_TRUE(menuSeen) << "the user menu did not open";
    EXPECT_TRUE(openAfterWarnings) << "a warning closed the open menu";
    EXPECT_TRUE(heldBack) << "a warning showed over the open menu";
    EXPECT_TRUE(entryClicked);
    EXPECT_TRUE(aboutShown) << "the click on the menu's entry went elsewhere";

    // Once the menu has gone the held-back warning shows, without taking the activation.
    EXPECT_TRUE(PumpUntil([&] { return meter->isVisible() && ShownToasts() == 1; }, 5000));
    looks::Shot(QStringLiteral("frameroad_warnings_after_menu"));
    EXPECT_EQ(nullptr, QApplication::activePopupWidget() == meter ? nullptr : QApplication::activePopupWidget());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CHintDialog*>(w) && w->isVisible())
            EXPECT_FALSE(w->isActiveWindow()) << "the toast took the activation";
    meter->hide();
}

// A title button's tip, due a second after the pointer came onto the button, never covers the
// menu or dialog that the button's click opened meanwhile.
TEST_F(FrameRoad, TitleButtonTipsGiveWayToWhatTheirClickOpens)
{
    ASSERT_NE(nullptr, ShowQuiet(1024, 768));
    ASSERT_TRUE(painttest::Repainted(m_wnd.get()));
    const MainTitleLayout l = m_wnd->MainLayout();
    struct Case
    {
        const char* name;
        QRect button;
    } cases[] = {{"User", l.UserRect()}, {"Settings", l.SettingRect()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = m_wnd->mapToGlobal(c.button.center());
        // Hovered long enough, the button shows its tip.
        ASSERT_TRUE(ServerPointer(at - QPoint(3, 0), false));
        ASSERT_TRUE(ServerPointer(at, false));
        EXPECT_TRUE(PumpUntil([] { return TipShown(); }, 3000)) << "no tip on the button";
        // Moved on the button again and clicked before its next tip is due.
        ASSERT_TRUE(ServerPointer(at + QPoint(2, 0), false));
        bool opened = false, tipOver = false;
        QTimer::singleShot(400, [&] {
            QWidget* shown = QApplication::activePopupWidget();
            if (!shown)
                shown = QApplication::activeModalWidget();
            if (!shown)
                return;
            opened = true;
            // Past the second at which the hover's tip is due.
            PumpUntil([] { return TipShown(); }, 1800);
            tipOver = TipShown();
            looks::Shot(QStringLiteral("frameroad_tip_%1").arg(QString::fromLatin1(c.name).toLower()));
            if (auto* dialog = qobject_cast<QDialog*>(shown))
                dialog->reject();
            else
                shown->close();
        });
        ASSERT_TRUE(ServerClick(at + QPoint(2, 0)));
        EXPECT_TRUE(PumpUntil([&] { return opened && !QApplication::activePopupWidget() && !QApplication::activeModalWidget(); }, 8000));
        EXPECT_TRUE(opened) << "the click opened nothing";
        EXPECT_FALSE(tipOver) << "the tip shows over what the click opened";
        ServerPointer(m_wnd->mapToGlobal(QPoint(500, 400)), false);
        Wait(1200);
    }
}

}  // namespace

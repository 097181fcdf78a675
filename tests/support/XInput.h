#pragma once
// Input through the X server's own pointer and keyboard (XTest fake input on the test's
// display), so the server, not the test, decides which window gets each move, press, release
// and key, as it does for a user's mouse and keys. libX11 and libXtst are opened at run time (only their shared libraries are
// needed). Every call waits for the server to have taken the request, then lets the program's
// event loop run for a moment so that Qt sees the event.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <dlfcn.h>

#include <functional>

namespace xinput {

struct Api
{
    using OpenFn = void* (*)(const char*);
    using SyncFn = int (*)(void*, int);
    using MotionFn = int (*)(void*, int, int, int, unsigned long);
    using ButtonFn = int (*)(void*, unsigned int, int, unsigned long);
    using KeyFn = int (*)(void*, unsigned int, int, unsigned long);
    using KeycodeFn = unsigned char (*)(void*, unsigned long);
    SyncFn sync = nullptr;
    MotionFn motion = nullptr;
    ButtonFn button = nullptr;
    KeyFn key = nullptr;
    KeycodeFn keycode = nullptr;
    void* display = nullptr;  // a connection of its own, kept for the whole program
};

inline Api& Server()
{
    static Api api = [] {
        Api a;
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return a;
        auto open = reinterpret_cast<Api::OpenFn>(dlsym(x11, "XOpenDisplay"));
        a.sync = reinterpret_cast<Api::SyncFn>(dlsym(x11, "XSync"));
        a.motion = reinterpret_cast<Api::MotionFn>(dlsym(xtst, "XTestFakeMotionEvent"));
        a.button = reinterpret_cast<Api::ButtonFn>(dlsym(xtst, "XTestFakeButtonEvent"));
        a.key = reinterpret_cast<Api::KeyFn>(dlsym(xtst, "XTestFakeKeyEvent"));
        a.keycode = reinterpret_cast<Api::KeycodeFn>(dlsym(x11, "XKeysymToKeycode"));
        if (open && a.sync && a.motion && a.button)
            a.display = open(nullptr);
        return a;
    }();
    return api;
}

// True when fake input reaches the display of $DISPLAY.
inline bool Available()
{
    return Server().display != nullptr;
}

// Runs the event loop for ms milliseconds (nested loops, as a menu's, run inside it too).
inline void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

inline bool MoveTo(const QPoint& global, int settleMs = 150)
{
    Api& x = Server();
    if (!x.display)
        return false;
    x.motion(x.display, -1, global.x(), global.y(), 0);
    x.sync(x.display, 0);
    Pump(settleMs);
    return true;
}

// button: 1 left, 2 middle, 3 right.
inline bool Press(unsigned button, bool down, int settleMs = 50)
{
    Api& x = Server();
    if (!x.display)
        return false;
    x.button(x.display, button, down ? 1 : 0, 0);
    x.sync(x.display, 0);
    Pump(settleMs);
    return true;
}

// A press and its release sent at once: a press that opens a menu runs the menu's own event
// loop before the program reads on, so the release must already be on its way.
inline bool Tap(unsigned button, int settleMs = 100)
{
    Api& x = Server();
    if (!x.display)
        return false;
    x.button(x.display, button, 1, 0);
    x.button(x.display, button, 0, 0);
    x.sync(x.display, 0);
    Pump(settleMs);
    return true;
}

// Two presses and releases sent at once: the server stamps them a moment apart, so the toolkit
// takes them for one double click however slowly the program reads them.
inline bool DoubleTap(unsigned button = 1, int settleMs = 100)
{
    Api& x = Server();
    if (!x.display)
        return false;
    for (int i = 0; i < 2; ++i) {
        x.button(x.display, button, 1, 0);
        x.button(x.display, button, 0, 0);
    }
    x.sync(x.display, 0);
    Pump(settleMs);
    return true;
}

// A key pressed and released at once; the window that has the server's input focus takes it.
// keysym as X names it (0xff1b Escape). False when the server has no key for it.
inline bool KeyTap(unsigned long keysym, int settleMs = 100)
{
    Api& x = Server();
    if (!x.display || !x.key || !x.keycode)
        return false;
    const unsigned code = x.keycode(x.display, keysym);
    if (code == 0)
        return false;
    x.key(x.display, code, 1, 0);
    x.key(x.display, code, 0, 0);
    x.sync(x.display, 0);
    Pump(settleMs);
    return true;
}

// The pointer moved onto the point first (a user's pointer is over a widget before pressing
// it), then pressed and released there.
inline bool Click(const QPoint& global, unsigned button = 1)
{
    return MoveTo(global) && Press(button, true) && Press(button, false);
}

// The centre of a widget on the screen.
inline QPoint CentreOf(const QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

inline bool Click(const QWidget* w, unsigned button = 1)
{
    return w && Click(CentreOf(w), button);
}

// A right click at a screen point, then a left click on the entry that pick chooses in the
// pop-up menu the click opened (chosen while the menu's own loop runs). False when no menu
// opened, pick chose nothing, or the menu did not close within ms.
inline bool ChooseFromMenu(const QPoint& at, const std::function<QAction*(QMenu*)>& pick, int ms = 10000)
{
    bool clicked = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        QAction* action = pick(menu);
        if (action && menu->actionGeometry(action).isValid())
            clicked = Click(menu->mapToGlobal(menu->actionGeometry(action).center()));
        else
            menu->close();
    });
    poll.start();
    if (!MoveTo(at) || !Tap(3))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && (poll.isActive() || QApplication::activePopupWidget()))
        Pump(20);
    return clicked && !QApplication::activePopupWidget();
}

}  // namespace xinput

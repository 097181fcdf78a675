#pragma once
// Counts the paint events a widget receives, so that a test waits for the picture it checks to
// have been painted (a slow machine paints late) instead of for a fixed time. `onPaint`, when set,
// runs as each paint event arrives, before the widget paints: what the widget holds then is what
// this paint puts on screen.

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <functional>

namespace painttest {

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* widget, std::function<void(const QRegion&)> onPaint = {})
        : m_widget(widget), m_onPaint(std::move(onPaint))
    {
        widget->installEventFilter(this);
    }
    ~PaintWatch() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // Paint events received so far.
    quint64 Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            ++m_count;
            if (m_onPaint)
                m_onPaint(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    std::function<void(const QRegion&)> m_onPaint;
    quint64 m_count = 0;
};

// Waits (up to `ms`) until `widget` has been painted again while `shows()` held, so that what the
// screen shows there is the state `shows` describes: the widget is asked to repaint (update), and
// each paint that comes is judged as it starts. A paint flushes to the screen before the event loop
// returns, so a grab taken after this sees it. False when no such paint came in time.
inline bool RepaintedShowing(QWidget* widget, const std::function<bool()>& shows, int ms = 30000)
{
    bool seen = false;
    PaintWatch watch(widget, [&](const QRegion&) { seen = seen || shows(); });
    widget->update();
    QElapsedTimer t;
    t.start();
    while (!seen) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
        // A state that came about after the last paint needs a paint of its own.
        if (!seen && shows() && watch.Count() > 0)
            widget->update();
    }
    return true;
}

// The same for a widget whose state the test has already waited for: once it has painted again.
inline bool Repainted(QWidget* widget, int ms = 30000)
{
    return RepaintedShowing(widget, [] { return true; }, ms);
}

// Every shown top-level window has painted again (false when one did not within `ms`).
inline bool RepaintedAll(int ms = 30000)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !Repainted(w, ms))
            return false;
    return true;
}

// A grab once the shown windows have painted again and two grabs in a row, each after such a
// paint, agree; after `tries` paints without agreement, the last grab.
inline QImage SettledGrab(const std::function<QImage()>& grab, int tries = 20)
{
    RepaintedAll();
    QImage shot = grab();
    for (int i = 0; i < tries; ++i) {
        RepaintedAll();
        QImage next = grab();
        if (next == shot)
            break;
        shot = next;
    }
    return shot;
}

// What the screen shows where the window is, once settled as above (a loaded machine may still be
// painting right after exposure).
inline QImage GrabOnScreen(QWidget* w)
{
    return SettledGrab([w] {
        const QRect g = w->frameGeometry();
        return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    });
}

}  // namespace painttest

#pragma once
// Counts the paint events a widget receives, so that a test waits for the picture it checks to
// have been painted (a slow machine paints late) instead of for a fixed time. `onPaint`, when set,
// runs as each paint event arrives, before the widget paints: what the widget holds then is what
// this paint puts on screen.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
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

}  // namespace painttest

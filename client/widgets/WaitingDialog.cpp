/*
 * Draws the spinning ring and runs the timer that turns it. The timer id doubles as the running
 * state, with -1 for stopped; each tick advances the angle and requests a repaint, and paintEvent
 * computes the ring anew from the current size.
 */
#include "widgets/WaitingDialog.h"

#include <QPainter>
#include <QTimerEvent>

// QDialog's constructor adds the dialog window type when the flags name none; setting the flags
// again removes it.
CWaitingDialog::CWaitingDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint)
{
    // No window type among the flags: with a parent it is a plain child placed by the
    // parent's coordinates.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

// Fractions are cut off. For w = 41, outer is 20, inner 8, barLength 12, barWidth 3 and radius 1.
// At w = 32 the larger share gives bars 3 wide instead of 2.
CWaitingDialog::Ring CWaitingDialog::RingFor(int w)
{
    Ring r;
    r.outer = static_cast<int>((w - 1) * 0.5);
    r.inner = static_cast<int>((w - 1) * 0.5 * 0.4);
    r.barLength = r.outer - r.inner;
    r.barWidth = static_cast<int>(r.barLength * (w <= 32 ? 0.35 : 0.3));
    r.radius = r.barWidth / 2;
    return r;
}

void CWaitingDialog::StartSpin()
{
    m_nAngle = 0;
    // A running timer is kept, so a second call only resets the angle.
    if (m_nTimerId == -1)
        m_nTimerId = startTimer(m_nDelay);
}

void CWaitingDialog::StopSpin()
{
    if (m_nTimerId != -1)
        killTimer(m_nTimerId);
    m_nTimerId = -1;
    update();
}

void CWaitingDialog::SetSpinDelay(int ms)
{
    if (m_nTimerId != -1)
        killTimer(m_nTimerId);
    m_nDelay = ms;
    if (m_nTimerId != -1)
        m_nTimerId = startTimer(m_nDelay);
}

void CWaitingDialog::SetShowWhenStopped(bool show)
{
    m_bShowWhenStopped = show;
    update();
}

void CWaitingDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerId) {
        QDialog::timerEvent(event);
        return;
    }
    m_nAngle = (m_nAngle + 30) % 360;
    update();
}

void CWaitingDialog::paintEvent(QPaintEvent* event)
{
    if (!IsSpinning() && !m_bShowWhenStopped)
        return;
    const int w = qMin(width(), height());
    const Ring r = RingFor(w);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        QColor c(Qt::black);
        c.setAlphaF(1.0 - i / 12.0);
        p.setBrush(c);
        p.save();
        p.translate(QRectF(rect()).center());
        // Bar i trails the leading bar by 30 * i degrees and fades from opacity 1 to 1/12.
        p.rotate(m_nAngle - 30.0 * i);
        p.drawRoundedRect(QRectF(-static_cast<int>(r.barWidth * 0.5), -(r.inner + r.barLength), r.barWidth,
                                 r.barLength),
                          r.radius, r.radius, Qt::AbsoluteSize);
        p.restore();
    }
    p.end();
    QDialog::paintEvent(event);
}

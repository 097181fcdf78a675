#include "widgets/MyLabel.h"

#include "core/AppContext.h"

#include <QApplication>
#include <QBitmap>
#include <QChildEvent>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWindow>

CMyLabel::CMyLabel(QWidget* parent)
    : QWidget(parent)
{
}

void CMyLabel::EmbedIn(QWidget* host)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // the main window's closing ends the program, not this one's
    setAttribute(Qt::WA_QuitOnClose, false);
    host->winId();
    winId();
    QWindow* window = windowHandle();
    QWindow* hostWindow = host->windowHandle();
    if (!window || !hostWindow)
        return;
    window->setParent(hostWindow);
    // a child window made later (a grid window's, when it plays) lies on top of the others
    hostWindow->installEventFilter(this);
    UpdateShape();
}

void CMyLabel::YieldTo(const char* className)
{
    m_yieldClass = className;
    // The widgets of that class are found as they show, move or go.
    qApp->installEventFilter(this);
}

void CMyLabel::ShowUnlessYielding()
{
    m_bYielding = false;
    show();
    UpdateYield();
}

void CMyLabel::UpdateYield()
{
    const QRect mine(mapToGlobal(QPoint(0, 0)), size());
    bool covered = false;
    for (int i = m_yieldTo.size() - 1; i >= 0; --i) {
        QWidget* w = m_yieldTo[i];
        if (!w) {
            m_yieldTo.removeAt(i);
            continue;
        }
        if (w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).intersects(mine))
            covered = true;
    }
    if (covered && isVisible()) {
        m_bYielding = true;
        hide();
    } else if (!covered && m_bYielding) {
        m_bYielding = false;
        // Not back over a window that has gone (the program closing).
        QWindow* host = windowHandle() ? windowHandle()->parent() : nullptr;
        if (!host || host->isVisible())
            show();
    }
}

bool CMyLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_yieldClass.isEmpty() && watched->isWidgetType() && watched != this) {
        const QEvent::Type t = event->type();
        if ((t == QEvent::Show || t == QEvent::Hide || t == QEvent::Move || t == QEvent::Resize)
            && watched->inherits(m_yieldClass.constData())) {
            QWidget* w = static_cast<QWidget*>(watched);
            if (!m_yieldTo.contains(w))
                m_yieldTo.append(w);
            UpdateYield();
        }
    }
    QWindow* window = windowHandle();
    if (event->type() == QEvent::ChildAdded && window && watched == window->parent()
        && static_cast<QChildEvent*>(event)->child() != window) {
        // after the new window is made (its native window follows the event)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QWindow* w = windowHandle())
                    w->raise();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void CMyLabel::SetText(const QString& text)
{
    if (text != m_strText) {
        m_strText = text;
        UpdateShape();
    }
    repaint();
}

QColor CMyLabel::TextColour(int style)
{
    return style == 1 ? QColor(220, 220, 220) : QColor(33, 33, 33);
}

QColor CMyLabel::EdgeColour(int style)
{
    return style == 1 ? QColor(25, 28, 32) : QColor(250, 250, 250);
}

QFont CMyLabel::TextFont() const
{
    QFont f = font();
    f.setFamily(QStringLiteral("微软雅黑"));
    return f;
}

void CMyLabel::UpdateShape()
{
    QWindow* window = windowHandle();
    if (!window || !isWindow())
        return;
    // The same shape whatever the digits (each digit's place covers the strokes of every digit
    // there): a shape that changed with the time would uncover bits of the window under it,
    // which would then be put to the X server again.
    QString pattern = m_strText;
    for (QChar& c : pattern)
        if (c.isDigit())
            c = QLatin1Char('0');
    if (m_shaped && pattern == m_shapePattern && size() == m_shapeSize)
        return;
    m_shaped = true;
    m_shapePattern = pattern;
    m_shapeSize = size();
    QRegion strokes;
    if (!pattern.isEmpty() && !size().isEmpty()) {
        QImage text(size(), QImage::Format_ARGB32_Premultiplied);
        text.fill(Qt::transparent);
        {
            QPainter p(&text);
            p.setFont(TextFont());
            p.setPen(Qt::black);
            for (char digit = '0'; digit <= '9'; ++digit) {
                QString shown = pattern;
                shown.replace(QLatin1Char('0'), QLatin1Char(digit));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        p.drawText(rect().translated(dx, dy), Qt::AlignCenter, shown);
            }
        }
        strokes = QRegion(QBitmap::fromImage(text.createAlphaMask()));
    }
    // The window's shape only: the widget paints and puts its whole rectangle (one put); an
    // empty shape would show all of it, one outside the window shows nothing.
    window->setMask(strokes.isEmpty() ? QRegion(-1, -1, 1, 1) : strokes);
}

void CMyLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateShape();
}

void CMyLabel::paintEvent(QPaintEvent*)
{
    const int style = CAppContext::GetInstance()->m_Settings.m_nStyle;
    QPainter p(this);
    if (isWindow())
        p.fillRect(rect(), EdgeColour(style));
    p.setFont(TextFont());
    p.setPen(TextColour(style));
    p.drawText(rect(), Qt::AlignCenter, m_strText);
}

/*
 * Turns a value and its range into a painted ring, pie or line with text in the middle. The
 * setters store state and ask for a repaint; the drawing itself happens in paintEvent, which calls
 * the virtual steps in a fixed order. Two things are derived from that state: the format flags,
 * refreshed by textFormatChanged, and the arc gradient, marked stale by setters and rebuilt at the
 * next paint. The gradient travels through the widget's palette as its Highlight brush, where
 * paintValue picks it up.
 */
#include "updater/QRoundProgressBar.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kFormatValue = 1;
constexpr int kFormatPercent = 2;
constexpr int kFormatMax = 4;

QPen SolidPen(const QColor& color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

QRoundProgressBar::QRoundProgressBar(QWidget* parent)
    : QWidget(parent)
{
}

// Reversed limits are swapped and the value is pulled into the new range. setMinimum(150) on 0 to
// 100 therefore gives 100 to 150, and a value of 25 becomes 100.
void QRoundProgressBar::setRange(double min, double max)
{
    m_min = min;
    m_max = max;
    if (m_min > m_max)
        std::swap(m_min, m_max);
    if (m_value < m_min)
        m_value = m_min;
    else if (m_value > m_max)
        m_value = m_max;
    if (!m_arcColors.isEmpty())
        m_bRebuildBrush = true;
    update();
}

void QRoundProgressBar::setMinimum(double min)
{
    setRange(min, m_max);
}

void QRoundProgressBar::setMaximum(double max)
{
    setRange(m_min, max);
}

void QRoundProgressBar::setValue(double val)
{
    if (m_value == val)
        return;
    m_value = std::min(std::max(val, m_min), m_max);
    update();
}

void QRoundProgressBar::setValue(int val)
{
    setValue(static_cast<double>(val));
}

void QRoundProgressBar::setDisplayStyle(int style)
{
    if (style == m_nDisplayStyle)
        return;
    m_nDisplayStyle = style;
    update();
}

void QRoundProgressBar::setStartAngle(double angle)
{
    if (angle == m_startAngle)
        return;
    m_startAngle = angle;
    // The gradient begins at the start angle, so turning the arc has to turn its colours too.
    // Without own colours the palette's highlight stays as it is.
    if (!m_arcColors.isEmpty())
        m_bRebuildBrush = true;
    update();
}

void QRoundProgressBar::setOutlineWidth(double width)
{
    if (width == m_outlineWidth)
        return;
    m_outlineWidth = width;
    update();
}

void QRoundProgressBar::setArcWidth(double width)
{
    if (width == m_arcWidth)
        return;
    m_arcWidth = width;
    update();
}

void QRoundProgressBar::setArcColors(const QGradientStops& stops)
{
    if (stops == m_arcColors)
        return;
    m_arcColors = stops;
    m_bRebuildBrush = true;
    update();
}

void QRoundProgressBar::setTextFormat(const QString& format)
{
    if (format == m_strFormat)
        return;
    m_strFormat = format;
    textFormatChanged();
}

void QRoundProgressBar::clearTextFormat()
{
    m_strFormat = QString();
    textFormatChanged();
}

void QRoundProgressBar::setTextDecimals(int count)
{
    if (count < 0 || count == m_nDecimals)
        return;
    m_nDecimals = count;
    textFormatChanged();
}

void QRoundProgressBar::paintEvent(QPaintEvent*)
{
    const double d = std::min(width(), height());
    const QRectF baseRect(1, 1, d - 2, d - 2);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Must come before the painting steps, because paintValue reads the highlight brush from the
    // palette that this replaces.
    if (m_bRebuildBrush)
        rebuildArcBrush();

    paintBackdrop(p, rect());

    double innerDiameter = 0;
    QRectF innerRect;
    computeInnerRect(baseRect, d, innerRect, innerDiameter);

    // An empty range has nothing to show: no arc (the value always equals the minimum).
    const double span = m_max - m_min;
    // Degrees of the full circle: 25 in 0 to 100 gives 90.
    const double arcLength = span > 0 ? 360.0 * (m_value - m_min) / span : 0.0;

    // The order matters: the arc goes over the base, the inner circle covers a donut's middle, and
    // the text comes last so nothing hides it.
    paintBase(p, baseRect, innerRect);
    paintValue(p, baseRect, m_value, arcLength, innerRect, innerDiameter);
    paintInnerCircle(p, innerRect);
    paintValueText(p, innerRect, innerDiameter, m_value);
    p.end();
}

void QRoundProgressBar::paintBackdrop(QPainter&, const QRectF&)
{
}

void QRoundProgressBar::paintBase(QPainter& p, const QRectF& baseRect, const QRectF& innerRect)
{
    switch (m_nDisplayStyle) {
    case Donut: {
        QPainterPath path;
        // With the odd-even rule the inner ellipse cuts a hole, as a point in it lies inside two
        // outlines.
        path.setFillRule(Qt::OddEvenFill);
        path.moveTo(baseRect.center());
        path.addEllipse(baseRect);
        path.addEllipse(innerRect);
        p.setPen(SolidPen(palette().shadow().color(), m_outlineWidth));
        p.setBrush(palette().base());
        p.drawPath(path);
        break;
    }
    case Pie:
        p.setPen(SolidPen(palette().base().color(), m_outlineWidth));
        p.setBrush(palette().base());
        p.drawEllipse(baseRect);
        break;
    case Line: {
        p.setPen(SolidPen(palette().base().color(), m_outlineWidth));
        p.setBrush(Qt::NoBrush);
        // A pen strokes half its width to either side, so the circle shrinks by that half to stay
        // within baseRect: a width of 10 insets it by 5.
        const double h = m_outlineWidth / 2;
        p.drawEllipse(baseRect.adjusted(h, h, -h, -h));
        break;
    }
    default:
        break;
    }
}

void QRoundProgressBar::paintValue(QPainter& p, const QRectF& baseRect, double value, double arcLength,
                                   const QRectF& innerRect, double)
{
    // At the minimum the sweep is zero, yet a pie would still be outlined as a line from centre to
    // rim.
    if (value == m_min)
        return;

    if (m_nDisplayStyle == Line) {
        p.setPen(SolidPen(palette().highlight().color(), m_arcWidth));
        p.setBrush(Qt::NoBrush);
        const double h = m_outlineWidth / 2;
        // drawArc counts in sixteenths of a degree and a negative sweep runs clockwise: a start of
        // 90 degrees is passed as 1440.
        p.drawArc(baseRect.adjusted(h, h, -h, -h), static_cast<int>(m_startAngle * 16),
                  static_cast<int>(-arcLength * 16));
        return;
    }

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QPointF centre = baseRect.center();
    path.moveTo(centre);
    path.arcTo(baseRect, m_startAngle, -arcLength);

    if (m_nDisplayStyle == Pie) {
        path.lineTo(centre);
        p.setPen(SolidPen(palette().shadow().color(), m_arcWidth));
    } else if (m_nDisplayStyle == Donut) {
        const QPointF pt = path.currentPosition();
        path.lineTo(centre + (pt - centre) * m_innerRatio);
        // The inner sector is traced in the opposite direction, so under the winding rule it
        // cancels the outer sector there and leaves a ring segment.
        path.moveTo(centre);
        path.arcTo(innerRect, m_startAngle - arcLength, arcLength);
        const QPointF q = path.currentPosition();
        path.lineTo(centre + (q - centre) * (2 - m_innerRatio));
        p.setPen(Qt::NoPen);
    }

    p.setBrush(palette().highlight());
    p.drawPath(path);
}

void QRoundProgressBar::computeInnerRect(const QRectF&, double outerDiameter, QRectF& innerRect,
                                         double& innerDiameter)
{
    if (m_nDisplayStyle == Line)
        innerDiameter = outerDiameter - m_outlineWidth;
    else
        innerDiameter = outerDiameter * m_innerRatio;
    // Centres the inner square in the outer one: a diameter of 100 with ratio 0.75 gives 75,
    // placed at 12.5.
    const double offset = (outerDiameter - innerDiameter) / 2;
    innerRect = QRectF(offset, offset, innerDiameter, innerDiameter);
}

void QRoundProgressBar::paintInnerCircle(QPainter& p, const QRectF& innerRect)
{
    if (m_nDisplayStyle != Donut)
        return;
    p.setBrush(palette().alternateBase());
    p.drawEllipse(innerRect);
}

void QRoundProgressBar::paintValueText(QPainter& p, const QRectF& innerRect, double innerDiameter,
                                       double value)
{
    if (m_strFormat.isEmpty())
        return;
    QFont f(font());
    // More decimals make a longer text, so the font shrinks: one decimal gives 0.27 of the inner
    // diameter, 20 pixels of 75, and four or more stop at 0.05.
    const double ratio = std::max(0.05, 0.35 - m_nDecimals * 0.08);
    f.setPixelSize(std::max(1, static_cast<int>(innerDiameter * ratio)));
    p.setFont(f);
    p.setPen(SolidPen(palette().text().color(), 1));
    p.drawText(innerRect, Qt::AlignCenter, valueText(value));
}

QString QRoundProgressBar::valueText(double value) const
{
    QString text = m_strFormat;
    if (m_nFormatFlags & kFormatValue)
        text.replace(QStringLiteral("%v"), QString::number(value, 'f', m_nDecimals));
    if (m_nFormatFlags & kFormatPercent) {
        const double span = m_max - m_min;
        // With one decimal, 25 in 0 to 100 turns "%p%" into "25.0%"; an empty range counts as zero
        // percent.
        const double percent = span > 0 ? (value - m_min) / span * 100.0 : 0.0;
        text.replace(QStringLiteral("%p"), QString::number(percent, 'f', m_nDecimals));
    }
    if (m_nFormatFlags & kFormatMax)
        text.replace(QStringLiteral("%m"), QString::number(m_max - m_min + 1, 'f', m_nDecimals));
    return text;
}

void QRoundProgressBar::textFormatChanged()
{
    m_nFormatFlags = 0;
    if (m_strFormat.contains(QStringLiteral("%v")))
        m_nFormatFlags |= kFormatValue;
    if (m_strFormat.contains(QStringLiteral("%p")))
        m_nFormatFlags |= kFormatPercent;
    if (m_strFormat.contains(QStringLiteral("%m")))
        m_nFormatFlags |= kFormatMax;
    update();
}

void QRoundProgressBar::rebuildArcBrush()
{
    // The flag has to be cleared here, as setPalette leads to another paint, which would otherwise
    // rebuild the brush and repaint without end.
    m_bRebuildBrush = false;
    QConicalGradient gradient(0.5, 0.5, m_startAngle);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    // A conical gradient runs counter-clockwise but the arc clockwise, so positions are mirrored:
    // a stop at 0.25 goes to 0.75, a quarter turn clockwise from the start.
    for (const QGradientStop& stop : qAsConst(m_arcColors))
        gradient.setColorAt(1.0 - stop.first, stop.second);
    QPalette pal = palette();
    pal.setBrush(QPalette::Highlight, gradient);
    setPalette(pal);
}

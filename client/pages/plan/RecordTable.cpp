/*
 * Turns mouse strokes on a day bar into changes of its record periods and paints the bar from
 * those same periods. A press fixes the anchor and whether the stroke draws or erases; moves and
 * the release then send the range from the anchor to the pointer through ApplyDrag. Each call
 * works on the day as the previous call left it, so dragging back does not undo what was already
 * painted. Mouse code and painting share CellWidth, which keeps the pointer and the grid in step.
 */
#include "pages/plan/RecordTable.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVector>

#include <cstdlib>

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "widgets/Information.h"

// Without mouse tracking Qt reports moves only while a button is held, and the hover cursor would
// not change.
CRecordTable::CRecordTable(QWidget* parent) : QWidget(parent)
{
    const QString skin = CAppContext::GetInstance()->m_Settings.m_strSkinPath;
    m_regularPixmap = QPixmap(skin + QStringLiteral("/RecordPlan/color_green.png"));
    m_mdPixmap = QPixmap(skin + QStringLiteral("/RecordPlan/color_yellow.png"));
    m_alarmPixmap = QPixmap(skin + QStringLiteral("/RecordPlan/color_red.png"));
    setMouseTracking(true);
}

// The division drops the remainder, so some pixels at the right may stay unused: a width of 783
// gives 773 / 48 = 16, a bar of 768 pixels with 5 left over. Below a width of 58 the result is 0.
int CRecordTable::CellWidth() const
{
    return (width() - m_leftMargin) / 48;
}

int CRecordTable::HalfHourOf(int x) const
{
    const int w = CellWidth();
    return w > 0 ? (x - m_leftMargin) / w : 0;
}

// The right edge itself is allowed, so HalfHourOf can give 48 for a clamped x, which stands for
// 24:00 as the end of a stroke.
int CRecordTable::ClampX(int x) const
{
    const int right = m_leftMargin + 48 * CellWidth();
    return x < m_leftMargin ? m_leftMargin : (x > right ? right : x);
}

bool CRecordTable::IsOnPeriod(int x) const
{
    const int w = CellWidth();
    if (w <= 0 || x < m_leftMargin || x > m_leftMargin + 48 * w)
        return false;
    const int c = HalfHourOf(x);
    for (const RecordPeriod& p : m_periods) {
        // Each slot is tested alone and one shared type bit is enough. Half hour 18 needs a single
        // slot that begins by 32400 (09:00) and ends no earlier than 34200 (09:30).
        if ((p.mask & m_typeMask) && p.Begin() <= c * 1800 && p.End() >= (c + 1) * 1800)
            return true;
    }
    return false;
}

void CRecordTable::ApplyDrag(int x)
{
    // A bar without room for a half hour cannot be edited.
    if (CellWidth() <= 0)
        return;
    x = ClampX(x);
    // The anchor is held to the bar like the pointer, so a press in the legend strip starts at 00:00.
    const int anchor = ClampX(m_anchorX);
    int a = HalfHourOf(anchor);
    int b = HalfHourOf(x);
    // A press without movement still covers one half hour. At the right edge both are 48 and the
    // end is not pushed past 24:00.
    if (a == b && b != 48)
        b = a + 1;
    // With 16-pixel cells, a drag from x 300 to 340 gives 18 and 20, so 09:00 to 10:00; the same
    // drag leftwards is swapped into the same range.
    if (a > b)
        std::swap(a, b);
    // On refusal the stroke ends before the box opens, so further moves and the release do not
    // apply it again.
    if (!ApplyStroke(m_periods, a * 1800, b * 1800, m_typeMask, m_drawMode)) {
        m_pressed = false;
        CInformation box(nullptr);
        box.SetText(TranslateText(QStringLiteral("RecordPlan.The Period amount shall not be more than 6!")));
        box.exec();
        return;
    }
    update();
}

void CRecordTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // Has to be asked before ApplyDrag changes the periods. The mode then holds for the whole
    // stroke, whatever the pointer crosses.
    m_drawMode = !IsOnPeriod(event->pos().x());
    m_anchorX = event->pos().x();
    ApplyDrag(event->pos().x());
}

void CRecordTable::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->pos().x();
    if (m_pressed) {
        // Movement of less than one cell from the anchor is ignored, since the press has already
        // applied its half hour.
        if (CellWidth() > 0 && std::abs(m_anchorX - x) >= CellWidth())
            ApplyDrag(x);
        return;
    }
    // The hover cursor announces what a press would do here. If the image cannot be loaded, the
    // previous cursor stays.
    const QString skin = CAppContext::GetInstance()->m_Settings.m_strSkinPath;
    const QPixmap cursor(skin + (IsOnPeriod(x) ? QStringLiteral("/RecordPlan/erase.ico") : QStringLiteral("/RecordPlan/draw.png")));
    if (!cursor.isNull())
        setCursor(QCursor(cursor));
}

void CRecordTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->pos().x();
    if (m_pressed && CellWidth() > 0 && std::abs(m_anchorX - x) >= CellWidth())
        ApplyDrag(x);
    m_pressed = false;
}

void CRecordTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CRecordTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(QFont(QStringLiteral("微软雅黑")));
    const bool dark = CAppContext::GetInstance()->m_Settings.m_nStyle == 1;
    // The rows start at y 30 with or without the scale, and 10 pixels stay free below. A height of
    // 100 gives rows of 20 pixels, ending at 90.
    m_rowHeight = (height() - 40) / 3;
    const int h = m_rowHeight;
    const double w = CellWidth();
    const int W = static_cast<int>(48 * w);
    if (m_showScale) {
        p.setPen(QColor(0, 0, 0));
        for (int i = 0; i <= 48; ++i) {
            const int x = static_cast<int>(m_leftMargin + i * w);
            p.drawLine(x, i % 2 == 0 ? 20 : 25, x, 30);
        }
        // Each hour centred on its tick, but kept whole inside the bar: the last tick may lie a
        // pixel or two from the widget's right edge. An hour pushed left so stays a space apart
        // from the one before it, which moves left as far as needed ("23" and "24" never read
        // as one number).
        const QFontMetrics fm = p.fontMetrics();
        const int gap = qMax(3, fm.horizontalAdvance(QLatin1Char(' ')));
        QVector<QRect> boxes(25);
        for (int hour = 0; hour <= 24; ++hour) {
            const int x = static_cast<int>(m_leftMargin + 2 * hour * w);
            const int adv = fm.horizontalAdvance(QString::number(hour));
            boxes[hour] = QRect(x - adv / 2, 0, adv, 20);
        }
        if (boxes[24].right() > width() - 1)
            boxes[24].moveRight(width() - 1);
        // Runs from right to left because each box is placed against a neighbour that is already
        // settled. With the next box starting at 760 and a gap of 4, the right edge may reach 755
        // at most.
        for (int hour = 23; hour >= 0; --hour)
            if (boxes[hour].right() > boxes[hour + 1].left() - 1 - gap)
                boxes[hour].moveRight(boxes[hour + 1].left() - 1 - gap);
        p.setPen(dark ? QColor(255, 255, 255) : QColor(0, 0, 0));
        for (int hour = 0; hour <= 24; ++hour)
            p.drawText(boxes[hour], Qt::AlignCenter | Qt::TextDontClip, QString::number(hour));
    }
    p.drawPixmap(QRect(0, 30, 10, h), m_regularPixmap);
    p.drawPixmap(QRect(0, 30 + h, 10, h), m_mdPixmap);
    p.drawPixmap(QRect(0, 30 + 2 * h, 10, h), m_alarmPixmap);
    for (RecordPeriod& s : m_periods) {
        const int B = s.Begin(), E = s.End();
        // A free slot passes this test with its full-day range, but its mask of 0 paints nothing
        // below.
        if (B >= E)
            continue;
        // The 64-bit product cannot overflow on a wide bar. With W at 768, 09:00 gives 32400 * 768
        // / 86400 = 288, plus the margin 298, exactly on the grid line of half hour 18.
        const int x = static_cast<int>(static_cast<int64_t>(B) * W / 86400) + m_leftMargin;
        int width = static_cast<int>(static_cast<int64_t>(E - B) * W / 86400);
        if (width == 0) {
            // Keeps a short period visible: with W at 768 a pixel is 112.5 seconds, so 90 seconds
            // would round down to no width.
            if (E - B >= 60) {
                width = 1;
            } else {
                s.endSecond = s.beginSecond;
                continue;
            }
        }
        // The three tests are independent, because one slot may carry several type bits and then
        // appears in several rows.
        if (s.mask & kRecordRegular)
            p.drawPixmap(QRect(x, 30, width, h), m_regularPixmap);
        if (s.mask & kRecordMD)
            p.drawPixmap(QRect(x, 30 + h, width, h), m_mdPixmap);
        if (s.mask & kRecordAlarm)
            p.drawPixmap(QRect(x, 30 + 2 * h, width, h), m_alarmPixmap);
    }
    // The grid is drawn last so that its lines lie on top of the coloured periods.
    p.setPen(dark ? QColor(157, 156, 155) : QColor(57, 56, 55));
    for (int k = 0; k <= 3; ++k)
        p.drawLine(0, 30 + k * h, static_cast<int>(m_leftMargin + 48 * w), 30 + k * h);
    for (int l = 0; l <= 24; ++l) {
        const int x = static_cast<int>(m_leftMargin + l * 2 * w);
        p.drawLine(x, 30, x, 30 + 3 * h);
    }
}

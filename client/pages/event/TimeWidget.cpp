/*
 * Paints one day of arming periods as a bar of 96 quarter hours and turns left-button strokes into
 * edits of the owner's array behind m_periods. A press fixes the mode (draw or erase) and the
 * anchor; press, move and release then go through ApplyDrag, which converts pixels to quarters,
 * asks StrokeRefused about the period limit and adds or erases. Painting and hit testing share
 * Step, BarWidth and the left margin, so they agree on positions. While m_periods is null, strokes
 * and painting do nothing.
 */
#include "pages/event/TimeWidget.h"
#include "core/ToolFunction.h"

#include "core/AppContext.h"
#include "core/InitLanguage.h"
#include "pages/event/ArmingDay.h"
#include "widgets/Information.h"

#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kQuarterSeconds = 900;

// The skin path is read on each call, so the hover cursors follow a changed path, while m_fill
// keeps the picture loaded at construction.
QString SkinFile(const char* rel)
{
    return CAppContext::GetInstance()->m_Settings.m_strSkinPath + QString::fromUtf8(rel);
}

int StyleNumber()
{
    return CAppContext::GetInstance()->m_Settings.m_nStyle;
}

// Takes quarter indices, the end exclusive: 10 and 15 give 02:30 to 03:45, and an end of 96 gives
// 24:00.
ArmingSection QuarterPeriod(int a, int b)
{
    return ArmingSection{a / 4, (a % 4) * 15, 0, b / 4, (b % 4) * 15, 0};
}

}  // namespace

CTimeWidget::CTimeWidget(QWidget* parent) : QWidget(parent)
{
    m_fill.load(SkinFile("/Playback/color_green.png"));
    // Without tracking, Qt reports moves only while a button is held, and the hover cursor would
    // not change.
    setMouseTracking(true);
}

// The division drops the remainder: with step 6 and margin 10, x = 25 gives 15 / 6 = 2, the
// quarter from 00:30. The right edge gives 96, one past the last quarter, which ApplyDrag needs as
// an end of day.
int CTimeWidget::QuarterAt(int x) const
{
    const int step = Step();
    if (step <= 0)
        return 0;
    return (x - m_leftMargin) / step;
}

// A period must cover the whole quarter under x to count. One from 08:10 to 08:25 covers no full
// quarter, so a press there draws instead of erasing.
bool CTimeWidget::IsOnPeriod(int x) const
{
    if (!m_periods || Step() <= 0)
        return false;
    if (x < m_leftMargin || x > m_leftMargin + BarWidth())
        return false;
    const int q = QuarterAt(x);
    for (int i = 0; i < kSectionsPerDay; ++i) {
        const ArmingSection& p = m_periods[i];
        if (p.BeginSeconds() <= q * kQuarterSeconds && p.EndSeconds() >= (q + 1) * kQuarterSeconds)
            return true;
    }
    return false;
}

void CTimeWidget::AddPeriod(ArmingSection* list, const ArmingSection& p)
{
    CArmingDay::AddPeriod(list, p);
}

// Cuts the range out of each used period: split it, remove it, or trim its start or its end.
// Erasing 09:00-10:00 from 08:00-12:00 leaves 08:00-09:00 in place and puts 10:00-12:00 in the
// first free slot, so the list may end up out of time order.
void CTimeWidget::ErasePeriod(ArmingSection* list, const ArmingSection& range)
{
    if (!list)
        return;
    const int rB = range.BeginSeconds();
    const int rE = range.EndSeconds();
    int n = CArmingDay::FirstEmpty(list);
    int j = 0;
    while (j < n) {
        ArmingSection& p = list[j];
        const int B = p.BeginSeconds();
        const int E = p.EndSeconds();
        if (B < rB && E > rE) {
            if (n < kSectionsPerDay) {
                // The right part must be copied before p's end is overwritten below, as it takes
                // its end from p.
                list[n] = ArmingSection{range.EndHour, range.EndMin, range.EndSec, p.EndHour, p.EndMin, p.EndSec};
                ++n;
            }
            // Without a free slot the split would need a seventh period; the stroke check
            // refuses that before, so the right part is only dropped by a direct caller.
            p.EndHour = range.BeginHour;
            p.EndMin = range.BeginMin;
            p.EndSec = range.BeginSec;
        } else if (B >= rB && E <= rE) {
            // Closing the gap at once keeps the non-empty periods first. j stays where it is,
            // because the next period has just moved into this slot.
            for (int k = j; k + 1 < kSectionsPerDay; ++k)
                list[k] = list[k + 1];
            list[kSectionsPerDay - 1] = ArmingSection{};
            --n;
            continue;
        } else if (rB <= B && B < rE) {
            p.BeginHour = range.EndHour;
            p.BeginMin = range.EndMin;
            p.BeginSec = range.EndSec;
        } else if (rB < E && E <= rE) {
            p.EndHour = range.BeginHour;
            p.EndMin = range.BeginMin;
            p.EndSec = range.BeginSec;
        }
        ++j;
    }
}

void CTimeWidget::Normalize()
{
    CArmingDay::Normalize(m_periods);
}

// Matters only when all six slots are used. Drawing is then allowed if an end of the stroke lies
// in or touches a period, since the two can merge; erasing is refused only strictly inside a
// period, where it would split it. The caller must have checked m_periods.
bool CTimeWidget::StrokeRefused(int begin, int end) const
{
    if (CArmingDay::FirstEmpty(m_periods) < kSectionsPerDay)
        return false;
    for (int i = 0; i < kSectionsPerDay; ++i) {
        const int B = m_periods[i].BeginSeconds();
        const int E = m_periods[i].EndSeconds();
        if (m_drawMode) {
            // The comparisons include equality: with a period 08:00-09:00, a stroke starting at
            // 09:00 is accepted.
            if ((B <= begin && begin <= E) || (B <= end && end <= E))
                return false;
        } else if (B < begin && E > end) {
            return true;
        }
    }
    return m_drawMode;
}

// Applies the whole stretch from the anchor to x. With step 6 and margin 10, anchor 70 and x 100
// give quarters 10 and 15, so 02:30-03:45. Repeated calls add up during a drag, so moving back
// does not undo what was already drawn or erased.
void CTimeWidget::ApplyDrag(int x)
{
    const int step = Step();
    if (!m_periods || step <= 0)
        return;
    const int right = m_leftMargin + BarWidth();
    if (x < m_leftMargin) {
        x = m_leftMargin;
        if (m_anchorX == m_leftMargin)
            return;
    }
    if (m_anchorX > right)
        m_anchorX = right;
    if (x > right) {
        x = right;
        if (m_anchorX == x)
            return;
    }
    int a = QuarterAt(m_anchorX);
    int b = QuarterAt(x);
    // A click without movement covers one quarter. At the right edge both indices are 96, no
    // quarter follows, and the stroke is dropped below.
    if (a == b && b != kQuarters)
        b = a + 1;
    if (a == b)
        return;
    // On a leftward drag the anchor's own quarter falls outside the swapped range, but the press
    // has already applied it.
    if (a > b)
        std::swap(a, b);

    if (StrokeRefused(a * kQuarterSeconds, b * kQuarterSeconds)) {
        // Cleared before exec(), whose nested event loop could otherwise deliver moves that
        // continue the refused stroke.
        m_pressed = false;
        CInformation box(nullptr);
        box.SetText(TranslateText(QStringLiteral("RecordPlan.The Period amount shall not be more than 6!")));
        box.exec();
        return;
    }
    const ArmingSection stroke = QuarterPeriod(a, b);
    if (m_drawMode) {
        AddPeriod(m_periods, stroke);
        Normalize();
    } else {
        ErasePeriod(m_periods, stroke);
    }
    update();
}

void CTimeWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_periods)
        return;
    const int x = event->pos().x();
    m_pressed = true;
    // The mode comes from the state before the first edit and holds for the whole stroke, so
    // crossing other periods does not flip it.
    m_drawMode = !IsOnPeriod(x);
    m_anchorX = qMax(x, m_leftMargin);
    ApplyDrag(x);
}

void CTimeWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->pos().x();
    // A stroke ended by the period limit stays ended: its release draws nothing more.
    if (m_pressed && std::abs(m_anchorX - x) >= width() / kQuarters)
        ApplyDrag(x);
    m_pressed = false;
}

void CTimeWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->pos().x();
    if (m_pressed) {
        const int step = Step();
        if (step > 0 && std::abs(m_anchorX - x) >= step)
            ApplyDrag(x);
        return;
    }
    static const char* const kErase = "/RecordPlan/erase.ico";
    static const char* const kDraw = "/RecordPlan/draw.png";
    const QString path = SkinFile(IsOnPeriod(x) ? kErase : kDraw);
    const QPixmap pix(path);
    if (pix.isNull())
        unsetCursor();
    else
        setCursor(QCursor(pix));   // hot spot at the centre
}

void CTimeWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

// Starts from the QFontInfo size because pixelSize() of a font set in points is -1. At step 3 the
// hours are 12 pixels apart, so "24" may be at most 9 pixels wide.
CTimeWidget::HourLabels CTimeWidget::HourLabelsFor(const QFont& font, int hourSpacing)
{
    HourLabels out;
    out.font = font;
    const auto fits = [hourSpacing](const QFont& f, int every) {
        return QFontMetrics(f).horizontalAdvance(QStringLiteral("24")) + 3 <= every * hourSpacing;
    };
    int pixels = QFontInfo(font).pixelSize();
    while (!fits(out.font, 1) && pixels > 7) {
        --pixels;
        out.font.setPixelSize(pixels);
    }
    if (!fits(out.font, 1))
        out.every = 2;
    return out;
}

// Rounds up where paintEvent rounds the bar height down, so both add up to the widget height: at
// 60 pixels the top is 38 and the bar 22.
int CTimeWidget::BarTop() const
{
    return m_showScale ? static_cast<int>(std::ceil((height() - 15) / 2.0)) + 15 : 0;
}

QRect CTimeWidget::HourNumbersRect() const
{
    if (!m_showScale)
        return QRect();
    // Each number is centred in a 20-pixel box on its tick, so the first and last reach 10 pixels
    // beyond the bar.
    return QRect(m_leftMargin - 10, 0, BarWidth() + 20, BarTop() - 10);
}

void CTimeWidget::paintEvent(QPaintEvent*)
{
    if (!m_periods)
        return;
    QPainter painter(this);
    QFont font = painter.font();
    font.setFamily(QString::fromUtf8("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91"));
    painter.setFont(font);

    const int step = Step();
    const int W = BarWidth();
    const int h = height();
    const int top = BarTop();
    m_barHeight = m_showScale ? static_cast<int>(std::floor((h - 15) / 2.0)) : h;
    const bool light = StyleNumber() == 1;

    if (m_showScale) {
        // Numbers that would run together on a narrow bar get a smaller font first.
        const HourLabels labels = HourLabelsFor(font, 4 * step);
        painter.setFont(labels.font);
        for (int i = 0; i <= 48; ++i) {
            const int x = m_leftMargin + i * 2 * step;
            painter.setPen(QColor(0, 0, 0));
            if (i % 2 == 0) {
                painter.drawLine(x, top - 10, x, top);
                painter.setPen(light ? QColor(255, 255, 255) : QColor(0, 0, 0));
                if ((i / 2) % labels.every == 0)
                    painter.drawText(QRect(x - 10, 0, 20, top - 10), Qt::AlignCenter, QString::number(i / 2));
            } else {
                painter.drawLine(x, top - 5, x, top);
            }
        }
    }

    // A bar too narrow for one pixel per quarter hour shows its frame only.
    if (step > 0) {
        bool emptied = false;
        for (int i = 0; i < kSectionsPerDay; ++i) {
            ArmingSection& p = m_periods[i];
            const int B = p.BeginSeconds();
            const int E = EndOfDayPainted(p.EndSeconds());
            if (B >= E)
                continue;
            // The 64-bit product avoids overflow on very wide bars. With W = 576, 08:00 lies at
            // 28800 * 576 / 86400 = 192 pixels from the margin.
            const int x = m_leftMargin + static_cast<int>(static_cast<qint64>(B) * W / kSecondsPerDay);
            int w = static_cast<int>(static_cast<qint64>(E - B) * W / kSecondsPerDay);
            if (w == 0) {
                // At W = 576 one pixel stands for 150 seconds, so a two-minute period would vanish
                // without this minimum width.
                if (E - B >= 60) {
                    w = 1;
                } else {
                    // Painting changes the owner's data here. Normalize waits until the loop is
                    // done, so that the array does not shift while it is being walked.
                    p.EndSec = p.BeginSec;
                    emptied = emptied || p.IsEmpty();
                    continue;
                }
            }
            const QRect r(x, top, w, m_barHeight);
            if (m_fill.isNull())
                painter.fillRect(r, QColor(60, 180, 75));
            else
                painter.drawPixmap(r, m_fill);
        }
        // An emptied period before later ones would end the day for the arming check.
        if (emptied)
            Normalize();
    }

    // Frame and hour lines come after the fills so that they stay visible on top of them.
    painter.setPen(light ? QColor(157, 156, 155) : QColor(57, 56, 55));
    painter.drawLine(m_leftMargin, top, m_leftMargin + W, top);
    painter.drawLine(m_leftMargin, top + m_barHeight - 1, m_leftMargin + W, top + m_barHeight - 1);
    for (int l = 0; l <= 24; ++l) {
        const int x = m_leftMargin + l * 4 * step;
        painter.drawLine(x, top, x, top + m_barHeight);
    }
}

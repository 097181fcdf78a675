#pragma once
// The painted 24-hour bar of one day of six arming periods. It edits its owner's six periods in
// place (never a copy): a left stroke draws or erases quarter hours, a day holds at most six
// periods with the non-empty ones first. The week arming plan and the record plan use it.

#include "store/XMLAlarmLink.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>

class CTimeWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kQuarters = 96;

    explicit CTimeWidget(QWidget* parent = nullptr);

    // Width of one quarter hour, in whole pixels (0 on a bar narrower than 106 px).
    int Step() const { return (width() - m_leftMargin) / kQuarters; }
    int BarWidth() const { return kQuarters * Step(); }
    // Quarter-hour index of an x inside the bar.
    int QuarterAt(int x) const;

    bool IsOnPeriod(int x) const;
    void ApplyDrag(int x);
    // The hour numbers of the scale on a bar whose full hours lie `hourSpacing` pixels apart:
    // the painter's font, made smaller (not below 7 pixels) until "24" fits between two ticks
    // with a gap, and the hours labelled (every one, or every second one when even the
    // smallest font does not fit).
    struct HourLabels
    {
        QFont font;
        int every = 1;
    };
    static HourLabels HourLabelsFor(const QFont& font, int hourSpacing);
    // Where the scale draws its hour numbers, above the ticks; empty on a bar without a scale.
    QRect HourNumbersRect() const;

    static void AddPeriod(ArmingSection* list, const ArmingSection& p);
    static void ErasePeriod(ArmingSection* list, const ArmingSection& range);
    void Normalize();

    ArmingSection* m_periods = nullptr;   // six periods owned by someone else
    bool m_showScale = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool StrokeRefused(int begin, int end) const;
    // Top of the bar below the scale (0 without a scale).
    int BarTop() const;

    int m_barHeight = 30;
    QPixmap m_fill;
    bool m_pressed = false;
    bool m_drawMode = true;
    int m_anchorX = 0;
    int m_leftMargin = 10;
};

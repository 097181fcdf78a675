#pragma once
// One day bar of the weekly record plan: three rows (Regular, MD, Alarm) over 48 half hours,
// painted from the day's six record periods; the left button paints or erases half hours of
// the record type being edited (a press on a covered half hour erases, elsewhere it paints).

#include <QPixmap>
#include <QWidget>

#include "pages/plan/RecordPeriod.h"

class CRecordTable : public QWidget
{
    Q_OBJECT
public:
    explicit CRecordTable(QWidget* parent = nullptr);

    // Width of one half hour in pixels (0 when the bar is too narrow to edit).
    int CellWidth() const;
    // Whether a slot of the edited type covers the whole half hour under x.
    bool IsOnPeriod(int x) const;
    // Applies the stroke from the anchor to x.
    void ApplyDrag(int x);
    void Normalize() { (void)NormalizePeriods(m_periods); }

    RecordDay m_periods = FreeRecordDay();
    int m_typeMask = kRecordRegular;
    const int m_leftMargin = 10;
    int m_rowHeight = 15;
    bool m_showScale = false;
    QPixmap m_regularPixmap;
    QPixmap m_mdPixmap;
    QPixmap m_alarmPixmap;
    bool m_pressed = false;
    bool m_drawMode = true;
    int m_anchorX = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int HalfHourOf(int x) const;
    int ClampX(int x) const;
};

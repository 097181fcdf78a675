#pragma once
// The playback bar's day ruler: a scale of hours and minutes that zooms with the wheel about
// the cursor and pans by dragging inside its parent, the record band under it (one colour a
// second) and the draggable play-position thumb. The scale, its labels and the band's
// rectangles are pure functions so they can be checked without painting. GUI thread only.

#include <QFrame>
#include <QPoint>
#include <QString>
#include <QVector>

#include <cstdint>

class CShapeWidget;

// The colour of a second without recording; it paints as grey 128.
constexpr uint32_t kNoRecordColour = 0x80808080u;
// The finest zoom factor; further steps would exceed the widget size limit.
constexpr int kRulerMaxZoom = 256;

// The scale drawn at a zoom factor (ruler width / visible width).
struct RulerScale
{
    int divisions = 48;  // n: ticks 0..n
    int longEvery = 4;   // a tick i is long when i % longEvery == 0
    int longLength = 6;
    int shortLength = 3;
};
RulerScale RulerScaleFor(double zoom);
// The label of tick i at that zoom factor; empty when the tick carries none.
QString RulerLabel(double zoom, int i);

// One filled rectangle of the band: pixels left..right (exclusive) in one colour.
struct BandRect
{
    int left = 0;
    int right = 0;
    uint32_t colour = 0;
    bool operator==(const BandRect& o) const { return left == o.left && right == o.right && colour == o.colour; }
};
// The rectangles a band of width pixels paints for count colours (alpha ignored): runs of
// equal colour, later runs skipped when they add no pixel.
QVector<BandRect> BandRects(const uint32_t* colours, int count, int width);

class CTimerLine : public QFrame
{
    Q_OBJECT
public:
    CTimerLine(QWidget* parent, int mode);
    ~CTimerLine() override;

    void SetDataCount(int count);
    void SetColorData(const unsigned* colours);
    int DataCount() const { return m_nCount; }
    const uint32_t* Colours() const { return m_pColours; }

signals:
    void sig_mouseDbClick(int x);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nMode = 0;
    uint32_t* m_pColours = nullptr;
    int m_nCount = 0;
};

class CTimerSlider : public QFrame
{
    Q_OBJECT
public:
    explicit CTimerSlider(QWidget* parent = nullptr);

    void InitTimeLine(int count, int mode);
    void SetColorData(const unsigned* colours);
    void SetCurValue(int value);
    bool IsThumbPressed() const;

    // Inspection.
    int Value() const { return m_nValue; }
    double ZoomFactor() const { return m_dViewWidth > 0 ? m_dZoomWidth / m_dViewWidth : 1.0; }
    double PaintedEnd() const { return m_dPaintedEnd; }
    CTimerLine* TimeLine() const { return m_pTimeLine; }
    CShapeWidget* Thumb() const { return m_pThumb; }
    QPoint ThumbPos() const { return m_ThumbPos; }

public slots:
    void slot_BtnMoved(int x, int y);
    void slot_BtnRelease(int x, int y);
    void slot_SetCurNum(int nNum);
    void slot_MouseDbClice(int nNum);

signals:
    void sig_SliderMoved(int nNum);
    void sig_SliderReleased(int nNum);
    void sig_MouseDbCLick(int nNum);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int ValueAt(int x, int y);
    void LayoutThumb();

    CTimerLine* m_pTimeLine = nullptr;
    CShapeWidget* m_pThumb = nullptr;
    int m_nMode = 0;
    double m_dThumbLeft = 0;
    double m_dThumbRight = 0;
    double m_dThumbY = 0;
    bool m_bRelayout = false;
    QPoint m_ThumbPos;
    int m_nCount = 0;
    int m_nValue = 0;
    double m_dThumbWidth = 0;
    double m_dViewWidth = 0;
    double m_dZoomWidth = 0;
    double m_dPaintedEnd = 0;
    bool m_bPanning = false;
    QPoint m_PressPos;
    QPoint m_PressGlobal;
};

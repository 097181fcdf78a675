#pragma once
// The small widgets of the playback bar: the ruler's thumb, the file-position slider inside
// its painted scale, and the time view that wraps the day ruler.

#include <QFrame>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <vector>

class QSlider;
class QVBoxLayout;
class CTimerSlider;

// The ruler's thumb: shaped like its picture, dragged horizontally between two limits.
class CShapeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CShapeWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The x range of the thumb's centre and a third value kept for the owner.
    void SetRange(int left, int right, int third);
    bool IsPressed() const { return m_bPressed; }
    int LeftLimit() const { return m_nLeft; }
    int RightLimit() const { return m_nRight; }

signals:
    void sig_btnRelease(int x, int y);
    void sig_btnMove(int x, int y);

public slots:
    void slot_moveThumb(int x, int y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_PressFrame;
    QPoint m_CurPos;
    QPoint m_PressGlobal;
    QPoint m_LastGlobal;
    int m_nLeft = 0;
    int m_nRight = 0;
    int m_nThird = 0;
    QString m_strPath;
    bool m_bPressed = false;
};

// Horizontal slider drawn inside a scale of ticks with the end values above its ends.
class CLinSliderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CLinSliderWidget(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setValue(int value);
    int value() const;
    void SetScale(bool show, int ticks);
    QSlider* Slider() const { return m_pSlider; }

    // Where the scale puts its ticks on a widget of that size (x of every tick).
    std::vector<int> TickPositions(int width) const;

signals:
    void sliderReleased();
    void sliderPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSlider* m_pSlider = nullptr;
    int m_nMin = 0;
    int m_nMax = 0;
    bool m_bShowScale = true;
    int m_nTicks = 20;
};

// The playback bar's time view: one day ruler and the time it points at.
class CPlaybackSliderWidget : public QFrame
{
    Q_OBJECT
public:
    explicit CPlaybackSliderWidget(QWidget* parent = nullptr);

    void GetSelectedTime(short& h, short& m, short& s, short& h2, short& m2, short& s2) const;
    void SetTimerSliderPose(short h, short m, short s);
    void SetTimerPeriod(const unsigned* colours);
    void UpdateCurrentTime(QObject* source, int n);

    QWidget* m_widget = nullptr;
    CTimerSlider* m_dayWidget = nullptr;

signals:
    void sig_SliderMoved();
    void sig_SliderDbClicked();

public slots:
    void slot_SliderMoved(int nNum);
    void slot_SliderReleased(int nNum);
    void slot_MouseDbClicked(int nNum);

private:
    short m_nHour = 0;
    short m_nMinute = 0;
    short m_nSecond = 0;
    std::vector<unsigned> m_Colours;
};

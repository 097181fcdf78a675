#pragma once
// Instant-playback bar under a cell's picture: pause, position slider (0..1000) and close.
// It knows nothing of its window; the cell relays its signals with the window's index.

#include <QWidget>

class QPushButton;
class QSlider;

class CTimePlayBackWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CTimePlayBackWidget(QWidget* parent = nullptr);

    // Shows a replay position and, as tooltip, its time (seconds since the epoch, UTC) in
    // local time; ignored while the operator holds the slider.
    void SetPlayBackSliderPos(int position, qint64 time);

    QPushButton* StopButton() const { return m_pBtnStop; }
    QPushButton* CloseButton() const { return m_pBtnClose; }
    QSlider* Slider() const { return m_pSlider; }

signals:
    void sig_btnStopClick(bool bPause);
    void sig_btnCloseClick();
    void sig_ReplaySeek(int position);

public slots:
    void slot_sliderPressed();
    void slot_sliderReleased();
    void slot_btnStopClick();

private:
    QPushButton* m_pBtnStop = nullptr;
    QSlider* m_pSlider = nullptr;
    QPushButton* m_pBtnClose = nullptr;
    int m_bSliderPressed = 0;
};

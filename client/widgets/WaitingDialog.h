#pragma once
// Busy indicator: a ring of twelve rounded bars with falling opacity, turned by 30 degrees
// every step. No text, pictures or style sheet.

#include <QDialog>

class CWaitingDialog : public QDialog
{
    Q_OBJECT
public:
    // Sizes of the ring for a widget whose shorter side is w pixels.
    struct Ring
    {
        int outer;
        int inner;
        int barLength;
        int barWidth;
        int radius;
    };
    static Ring RingFor(int w);

    explicit CWaitingDialog(QWidget* parent = nullptr);

    void StartSpin();
    void StopSpin();
    bool IsSpinning() const { return m_nTimerId != -1; }
    int SpinDelay() const { return m_nDelay; }
    void SetSpinDelay(int ms);
    void SetShowWhenStopped(bool show);
    bool IsShownWhenStopped() const { return m_bShowWhenStopped; }
    int Angle() const { return m_nAngle; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nAngle = 0;
    int m_nTimerId = -1;
    int m_nDelay = 40;
    bool m_bShowWhenStopped = false;
};

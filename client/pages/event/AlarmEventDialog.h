#pragma once
// Alarm badge: a small floating window, on top of all others, that shows how many alarm
// events are still unhandled; its picture blinks while there are any. It is dragged by its
// top band and a double click opens the Event page.

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QString>

class QLabel;
class QSpacerItem;
class QVBoxLayout;

class CAlarmEventDialog : public QDialog
{
    Q_OBJECT
public:
    // Height of the band, from the top, in which a left press starts a drag.
    static constexpr int kDragBandHeight = 50;

    explicit CAlarmEventDialog(QWidget* parent = nullptr);

    // The number from the unhandled alarm count, at once.
    void UpdateAlarmCount();
    // One blink step, as the 1000 ms timer runs it.
    void Tick();

    // Decimal below 100, else "99+".
    static QString NumberText(int count);

    QString CountText() const;
    bool NormalPhase() const { return m_bNormalPhase; }
    const QPixmap& Picture() const { return m_picture; }

    QLabel* label = nullptr;

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LoadPicture();

    QVBoxLayout* verticalLayout = nullptr;
    QSpacerItem* topSpacer = nullptr;
    bool m_bNormalPhase = true;
    bool m_bDragging = false;
    QPoint m_pressWindowPos;
    QPoint m_pressCursorPos;
    QPixmap m_picture;
    int m_nTimer = 0;
};

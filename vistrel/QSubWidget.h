#pragma once
// Video surface of one grid window: holds the picture label the player draws into, keeps it
// sized for the window's scale type, draws the active border and turns mouse input on the
// label into activation, PTZ by screen sector, wheel zoom, region selection, forwarded mouse
// messages and double clicks. GUI thread only.

#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QTreeWidgetItem>

#include <cstdint>
#include <functional>

class QMyLabel;

class QSubWidget : public QFrame
{
    Q_OBJECT
public:
    QSubWidget(QWidget* parent, int index);
    ~QSubWidget() override;

    void SetFunctionParam(int param);
    void ResetWnd();
    void SetMessage(const QString& text);
    void EnableRefresh(bool on);
    bool IsRefreshEnabled() const;
    void SetCursorType(int type);
    void setScaseType(int type);
    int getScaseType() const { return m_nScaseType; }
    void GetVideoSize(int& width, int& height) const;
    void setMousMsg(bool on) { m_bMouseForwarding = on; }
    bool mousMsg() const { return m_bMouseForwarding; }
    void SetSelected(bool on) { m_bSelected = on; }
    bool IsSelected() const { return m_bSelected; }
    void SetTourStyle();
    int GetWndIndex() const { return m_nWndIndex; }
    // Copies the picture (24-bit RGB, lines padded to four bytes) only while none is
    // buffered, then repaints.
    void SetImageBuffer(const uchar* buffer, int width, int height);

    // The render target handed out for the players.
    QMyLabel* GetLabel() const { return m_pLabel; }
    void AdjustLabel();
    // PTZ direction 1..8 of a point of the label relative to the sector centre.
    int GetPtzDirection(int x, int y) const;

    // Inspection for tests.
    int CursorSector() const { return m_nCursorSector; }
    int RunningPtz() const { return m_nRunningPtz; }
    int WheelTimerId() const { return m_nWheelTimer; }
    int RectTimerId() const { return m_nRectTimer; }
    QSize HalfSize() const { return QSize(m_nHalfWidth, m_nHalfHeight); }
    QSize DeadZone() const { return QSize(m_nDeadX, m_nDeadY); }
    bool HasBufferedPicture() const { return !m_Picture.isNull(); }
    int LayoutCount() const { return m_nLayoutCount; }
    // Milliseconds since the epoch used by the wheel zoom; a test may replace it.
    static void SetClock(std::function<int64_t()> clock);

public slots:
    // Copies the picture (see SetImageBuffer); requests no repaint. A null buffer changes nothing.
    void slot_BufferChange(const uchar* buffer, int width, int height);
    void slot_DragEvent(QTreeWidgetItem* item);
    void slot_VideoResize(int width, int height);

signals:
    void action(QSubWidget* surface);
    void sig_rightBtnClick();
    void DoubleClickVideoWidget(int index, int nParam);
    void ExchangeDisplay(int, int);
    void sig_sendPtzCommand(int nCommand, int nType);
    void sig_RectanglePoint(int index, QPoint start, QPoint cur);
    void sig_selectRegion(int index, QPoint start, QPoint end);
    void sig_mouseRelease();
    void sig_sendMouseMsg(int nMouseType, int nDownUp, QPoint pt);
    void sig_DragEvent(QTreeWidgetItem* item, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateHalfSizes(const QSize& size);
    void OnLabelMouseMove(const QPoint& pos);
    void OnLabelWheel(int delta);

    QImage m_Picture;
    int m_nRatioHeight = 0;
    int m_nRatioWidth = 0;
    int m_nVideoHeight = 0;
    int m_nVideoWidth = 0;
    int m_nScaseType = 1;
    int m_nRectTimer = 0;
    int m_nWndIndex = 0;
    bool m_bMousePtz = false;
    bool m_bRegionZoom = false;
    bool m_bLeftHeld = false;
    bool m_bMouseForwarding = false;
    int m_nHalfWidth = 0;
    int m_nHalfHeight = 0;
    int m_nDeadX = 0;
    int m_nDeadY = 0;
    bool m_bSelected = false;
    int m_nCursorSector = 0;
    int m_nRunningPtz = 0;
    QPoint m_RectCorner;
    QPoint m_RectStart;
    QMyLabel* m_pLabel = nullptr;
    int m_nWheelTimer = 0;
    int64_t m_nLastWheel = 0;
    int m_nWheelCommand = 0;
    int m_nLayoutCount = 0;
};

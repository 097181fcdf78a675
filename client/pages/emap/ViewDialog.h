#pragma once
// Two small widgets of the e-map: the picture list of the edit page, whose items are dragged
// onto the map, and the frameless video window that floats over a map view and shows the
// live video of a video channel hot point (the player draws into its native window).

#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QPoint>

#include <memory>

class CMyListWidgetItem;

class CListWidgetWithDrag : public QListWidget
{
    Q_OBJECT
public:
    explicit CListWidgetWithDrag(QWidget* parent);

    void PerformDrag();
    // Size of the picture the last drag showed (null when the item had no icon).
    QSize LastDragPictureSize() const { return m_lastDragPicture; }

signals:
    void itemRclicked(CMyListWidgetItem* item);
    // Before the drag runs (tests end the drag loop on it).
    void dragStarting();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_dragStart;
    QSize m_lastDragPicture;
};

class CViewDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CViewDialog(QWidget* parent);
    ~CViewDialog() override;

    int WndIndex() const { return m_nWndIndex; }
    void SetWndIndex(int index) { m_nWndIndex = index; }
    const QImage* Image() const { return m_pImage.get(); }
    // The window's own drawing on or off while video plays in it. The player paints through the
    // window's paint events, so its updates stay on.
    void EnableRefresh(bool on);
    bool IsRefreshEnabled() const { return m_bRefresh; }

public slots:
    void slot_Closewindow();
    // Shows a copy of a 24-bit RGB frame (rows padded to 4 bytes as QImage keeps them);
    // null clears the picture.
    void slot_BufferChange(const uchar* buffer, int nWidth, int nHeight);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bDragging = false;
    bool m_bRefresh = true;
    QPoint m_pressWindowPos;
    QPoint m_pressMousePos;
    int m_nWndIndex = -1;
    std::unique_ptr<QImage> m_pImage;
};

// Builds the e-map's close request (152) for a window record (byte 24, stop recording, is 0).
struct Inner_Msg_t;
class CPlayWndInfo;
Inner_Msg_t MakeEmapCloseMsg(const CPlayWndInfo& state);
// Sends it through the main window (nothing when there is none).
void SendEmapLogicMsg(Inner_Msg_t& msg);

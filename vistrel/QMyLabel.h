#pragma once
// Picture label of a video surface: the native window a player draws into. Paints its own
// picture, a display text and, when it has neither, the shared empty-window picture; accepts
// device-tree items dropped on it; asks its window to close its video on a close request
// posted to its native window id.

#include <QImage>
#include <QLabel>
#include <QTreeWidgetItem>

class QMimeData;

class QMyLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kKindRole = 35;    // tour trees: kind of the item
    static constexpr int kSecondRole = 34;  // device trees: second kind of the item

    explicit QMyLabel(QWidget* parent = nullptr);

    // Display text; repaints only when it changes.
    void SetDisplayText(const QString& text);
    QString DisplayText() const { return m_strText; }
    void SetTourMode(int mode) { m_nTourMode = mode; }
    int TourMode() const { return m_nTourMode; }

    // Off while video is shown: the label then draws nothing of its own (text, picture,
    // empty-window picture). Paint events still arrive, so the player keeps painting.
    void EnableRefresh(bool on);
    bool IsRefreshEnabled() const { return m_bRefresh; }
    bool HasImage() const { return !m_Image.isNull(); }

    // Loads the shared empty-window picture once per process (only the first call counts).
    static void LoadBackground(const QString& path);
    static bool BackgroundAttempted();
    // Test seam: forgets the picture and the attempt, for a process that changes skins.
    static void ForgetBackground();
    static const QImage& Background();

    // The dropped tree item this label takes from a drag with data from source, or null.
    static QTreeWidgetItem* AcceptedDropItem(const QMimeData* data, const QObject* source, int tourMode);

    // Called on the GUI thread for a message posted to this label's native window.
    void HandleWindowMessage(uint32_t message);

public slots:
    // A 24-bit RGB picture (red first, lines padded to four bytes) of width by height, copied;
    // a null buffer drops the picture.
    void slot_BufferChange(const uchar* buffer, int width, int height);

signals:
    void sig_sendClose();
    void sig_DragEvent(QTreeWidgetItem* item);
    void sig_VideoResize(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QImage m_Image;
    QString m_strText;
    int m_nTourMode = 0;
    bool m_bRefresh = true;
};

// Copy of a 24-bit RGB buffer with lines padded to four bytes; null for a null buffer or
// a size of 0 or less.
QImage CopyRgbBuffer(const uchar* buffer, int width, int height);

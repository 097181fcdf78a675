#pragma once
// Overview of the current map in the bottom-right corner of the map view: the picture at
// 200 pixels wide, a green frame for the part the view shows, a red dot per hot point and a
// show/hide button. A press or drag asks the view to centre on that map point.

#include <QGraphicsWidget>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QToolButton;

class CThumbnail : public QWidget
{
    Q_OBJECT
public:
    explicit CThumbnail(QWidget* parent);
    CThumbnail(const QPixmap& picture, QWidget* parent);

    void Reset();
    void SetPicture(QPixmap* picture);
    void SetItems(QMap<int, QGraphicsWidget*>& items);
    void SetAspect(double ratio);
    QPoint MapToThumbnail(const QPoint& pos) const;
    QPoint MapFromThumbnail(const QPoint& pos) const;

    int ThumbWidth() const { return m_nWidth; }
    int ThumbHeight() const { return m_nHeight; }
    double Scale() const { return m_dScale; }
    double XRatio() const { return m_dXRatio; }
    double YRatio() const { return m_dYRatio; }
    QPoint FrameOffset() const { return m_frameOffset; }
    QSize FrameSize() const { return QSize(m_frame[2].x() - m_frame[0].x(), m_frame[2].y() - m_frame[0].y()); }
    const QList<QPoint>& Dots() const { return m_dots; }
    const QPixmap& Picture() const { return m_picture; }
    QToolButton* ShowHideButton() const { return m_pShowHide; }

signals:
    void translateto(QPoint pos);

public slots:
    void scaled(double zoom);
    void translate(int x, int y);
    void translate(const QPoint& pos) { translate(pos.x(), pos.y()); }
    void showHide(bool checked);
    void updateItems(QMap<int, QGraphicsWidget*>& items);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void TakePicture(const QPixmap& picture);

    int m_nWidth = 200;
    int m_nHeight = 150;
    QPixmap m_picture;
    double m_dScale = 1;
    double m_dXRatio = 1;
    double m_dYRatio = 1;
    QPoint m_frameOffset;
    QPoint m_frame[4];
    QList<QPoint> m_dots;
    QToolButton* m_pShowHide = nullptr;
};

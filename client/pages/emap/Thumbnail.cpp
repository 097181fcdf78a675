#include "pages/emap/Thumbnail.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolButton>

#include <cmath>

CThumbnail::CThumbnail(QWidget* parent) : QWidget(parent)
{
    Reset();
}

CThumbnail::CThumbnail(const QPixmap& picture, QWidget* parent) : QWidget(parent)
{
    Reset();
    if (!picture.isNull())
        TakePicture(picture);
}

void CThumbnail::Reset()
{
    setFixedSize(15, 15);
    m_nWidth = 200;
    m_nHeight = 150;
    m_picture = QPixmap();
    m_dScale = m_dXRatio = m_dYRatio = 1;
    m_frame[0] = QPoint(0, 0);
    m_frame[1] = QPoint(m_nWidth, 0);
    m_frame[2] = QPoint(m_nWidth, m_nHeight);
    m_frame[3] = QPoint(0, m_nHeight);
    m_frameOffset = QPoint(0, 0);
    m_dots.clear();
    if (m_pShowHide == nullptr) {
        m_pShowHide = new QToolButton(this);
        m_pShowHide->setCheckable(true);
        m_pShowHide->setChecked(false);
        m_pShowHide->setObjectName(QStringLiteral("m_showHide"));
        m_pShowHide->setFixedSize(15, 15);
        m_pShowHide->setWindowOpacity(0.8);
        connect(m_pShowHide, &QToolButton::clicked, this, &CThumbnail::showHide);
    }
}

void CThumbnail::TakePicture(const QPixmap& picture)
{
    m_picture = picture.scaled(m_nWidth, m_nHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_dXRatio = double(m_nWidth) / picture.width();
    m_dYRatio = double(m_nHeight) / picture.height();
}

void CThumbnail::SetPicture(QPixmap* picture)
{
    if (picture == nullptr || picture->isNull()) {
        Reset();
        return;
    }
    TakePicture(*picture);
}

void CThumbnail::SetItems(QMap<int, QGraphicsWidget*>& items)
{
    m_dots.clear();
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it.value() != nullptr)
            m_dots.append(MapToThumbnail(it.value()->pos().toPoint()));
}

void CThumbnail::updateItems(QMap<int, QGraphicsWidget*>& items)
{
    SetItems(items);
    update();
}

void CThumbnail::SetAspect(double ratio)
{
    m_nHeight = static_cast<int>(m_nWidth * ratio);
}

QPoint CThumbnail::MapToThumbnail(const QPoint& pos) const
{
    return QPoint(static_cast<int>(pos.x() * m_dXRatio), static_cast<int>(pos.y() * m_dYRatio));
}

QPoint CThumbnail::MapFromThumbnail(const QPoint& pos) const
{
    return QPoint(static_cast<int>(std::lround(pos.x() / m_dXRatio)), static_cast<int>(std::lround(pos.y() / m_dYRatio)));
}

void CThumbnail::scaled(double zoom)
{
    if (m_picture.isNull())
        return;
    m_dScale = zoom;
    if (zoom < 1) {
        m_frame[0] = QPoint(0, 0);
        m_frame[1] = QPoint(m_nWidth, 0);
        m_frame[2] = QPoint(m_nWidth, m_nHeight);
        m_frame[3] = QPoint(0, m_nHeight);
    } else {
        const int w = static_cast<int>(m_nWidth / zoom);
        const int h = static_cast<int>(m_nHeight / zoom);
        m_frame[0] = QPoint(0, 0);
        m_frame[1] = QPoint(w, 0);
        m_frame[2] = QPoint(w, h);
        m_frame[3] = QPoint(0, h);
    }
    update();
}

void CThumbnail::translate(int x, int y)
{
    if (m_dScale < 1 || m_picture.isNull()) {
        m_frameOffset = QPoint(0, 0);
    } else {
        const QSize f = FrameSize();
        m_frameOffset = QPoint(static_cast<int>(x * m_dXRatio - f.width() / 2),
                               static_cast<int>(y * m_dYRatio - f.height() / 2));
    }
    update();
}

void CThumbnail::showHide(bool checked)
{
    if (checked) {
        setFixedSize(m_nWidth + 1, m_nHeight + 1);
    } else {
        setFixedSize(15, 15);
        hide();
        show();
    }
}

void CThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_nWidth, m_nHeight, m_picture);
    p.save();
    p.setPen(QPen(Qt::green, 1));
    p.translate(m_frameOffset);
    p.drawPolygon(QPolygon() << m_frame[0] << m_frame[1] << m_frame[2] << m_frame[3]);
    p.restore();
    p.setPen(QPen(Qt::red, 3));
    for (const QPoint& d : m_dots)
        p.drawEllipse(d, 3, 3);
}

void CThumbnail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit translateto(MapFromThumbnail(event->pos()));
}

void CThumbnail::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        emit translateto(MapFromThumbnail(event->pos()));
}

void CThumbnail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (QAbstractScrollArea* view = qobject_cast<QAbstractScrollArea*>(parentWidget())) {
        const QWidget* vp = view->viewport();
        move(vp->width() - width(), vp->height() - height());
    }
}

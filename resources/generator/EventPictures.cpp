#include "EventPictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "PictureFile.h"

namespace {

constexpr auto Save = &resgen::SavePicture;

// The badge: a rounded plate with a small bell; the number is written in its middle.
void Badge(QPainter& p, const QColor& plate, const QColor& rim, bool dark)
{
    p.setPen(QPen(rim, 2));
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(3, 3, 90, 68), 14, 14);
    // A small bell in the top-left corner: the number is written in the middle.
    QPainterPath bell;
    bell.moveTo(12, 19);
    bell.cubicTo(12, 8, 24, 8, 24, 19);
    bell.lineTo(26, 22);
    bell.lineTo(10, 22);
    bell.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(255, 255, 255, 230) : QColor(255, 255, 255, 240));
    p.drawPath(bell);
    p.drawEllipse(QPointF(18, 24), 2, 2);
}

void DoneButton(QPainter& p, const QColor& fill, const QColor& tick)
{
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(QPen(tick, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(4, 8.5) << QPointF(7, 11.5) << QPointF(12, 5));
}

}  // namespace

bool MakeEventPictures(const QString& strSkinDir, bool dark)
{
    bool ok = true;
    ok &= Save(strSkinDir + "/TabImages/alarm_widget.png", 96, 74, [&](QPainter& p) {
        Badge(p, QColor(200, 40, 40, 235), QColor(120, 20, 20), dark);
    });
    ok &= Save(strSkinDir + "/TabImages/alarm_widget_s.png", 96, 74, [&](QPainter& p) {
        Badge(p, QColor(250, 150, 30, 240), QColor(170, 80, 10), dark);
    });
    const QColor done = dark ? QColor(50, 150, 90) : QColor(40, 160, 90);
    ok &= Save(strSkinDir + "/Event/btndone.png", 16, 16, [&](QPainter& p) { DoneButton(p, done, Qt::white); });
    ok &= Save(strSkinDir + "/Event/btndone_hover.png", 16, 16,
               [&](QPainter& p) { DoneButton(p, done.lighter(125), Qt::white); });
    ok &= Save(strSkinDir + "/Event/btndone_disable.png", 16, 16,
               [&](QPainter& p) { DoneButton(p, dark ? QColor(90, 92, 98) : QColor(190, 194, 200), QColor(235, 235, 235)); });
    return ok;
}

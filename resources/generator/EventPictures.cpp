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

// A pager arrow on 12 x 12: one or two triangles pointing left or right, with a bar at the
// far end for the first and last page.
void PagerArrow(QPainter& p, bool right, bool toEnd, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    auto triangle = [&](double tip, double back) {
        p.drawPolygon(QPolygonF() << QPointF(back, 2) << QPointF(tip, 6) << QPointF(back, 10));
    };
    if (toEnd) {
        if (right) {
            triangle(9, 3);
            p.drawRect(QRectF(9, 2, 2, 8));
        } else {
            triangle(3, 9);
            p.drawRect(QRectF(1, 2, 2, 8));
        }
    } else if (right) {
        triangle(9, 3);
    } else {
        triangle(3, 9);
    }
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
    // The pager under the event and log tables: first, previous, next, last, each normal,
    // hovered and pressed.
    const QColor arrow = dark ? QColor(200, 204, 210) : QColor(90, 100, 115);
    const QColor arrowHover = dark ? QColor(90, 160, 235) : QColor(60, 140, 220);
    const struct { const char* name; bool right; bool toEnd; } arrows[] = {
        {"pageFirst", false, true}, {"pagePre", false, false}, {"pageNext", true, false}, {"pageLast", true, true}};
    for (const auto& a : arrows) {
        const QString base = strSkinDir + "/Common/" + QLatin1String(a.name);
        ok &= Save(base + ".png", 12, 12, [&](QPainter& p) { PagerArrow(p, a.right, a.toEnd, arrow); });
        ok &= Save(base + "_hover.png", 12, 12, [&](QPainter& p) { PagerArrow(p, a.right, a.toEnd, arrowHover); });
    }
    return ok;
}

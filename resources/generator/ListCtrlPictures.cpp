/*
 * Draws button strips and single pictures for the list controls. Strip lays out four cells, paints
 * a plate behind two of them and calls the glyph function with the cell's left edge and colour, so
 * DrawPencil and DrawMagnifier work in coordinates relative to x. DrawTick and DrawArrow each draw
 * a whole picture of their own. MakeListCtrlPictures turns the skin flag into colours and collects
 * the results.
 */
#include "ListCtrlPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>

#include "PictureFile.h"

namespace {

constexpr auto Save = &resgen::SavePicture;

void DrawPencil(QPainter& p, qreal x, const QColor& c)
{
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF body;
    body << QPointF(x + 4, 14) << QPointF(x + 4.5, 11) << QPointF(x + 12, 3.5) << QPointF(x + 14.5, 6)
         << QPointF(x + 7, 13.5) << QPointF(x + 4, 14);
    p.drawPolygon(body);
    // This stroke runs from one long edge of the body to the other, parallel to the blunt end, and
    // marks off the pencil's tail.
    p.drawLine(QPointF(x + 10.5, 5), QPointF(x + 13, 7.5));
}

void DrawMagnifier(QPainter& p, qreal x, const QColor& c)
{
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(x + 3, 3, 9, 9));
    p.drawLine(QPointF(x + 10.5, 10.5), QPointF(x + 15, 15));
}

// Four 18 x 18 states side by side: normal, hover, pressed, disabled.
bool Strip(const QString& path, const QColor (&colours)[4], const QColor& hoverBg,
           const std::function<void(QPainter&, qreal, const QColor&)>& glyph)
{
    return Save(path, 72, 18, [&](QPainter& p) {
        for (int i = 0; i < 4; ++i) {
            const qreal x = 18.0 * i;
            // The plate goes down before the glyph, or it would hide it. For i = 2 it spans x 36.5
            // to 53.5 and uses the hover colour with its brightness divided by 1.3.
            if (i == 1 || i == 2) {
                p.setPen(Qt::NoPen);
                p.setBrush(i == 1 ? hoverBg : hoverBg.darker(130));
                p.drawRoundedRect(QRectF(x + 0.5, 0.5, 17, 17), 3, 3);
            }
            glyph(p, x, colours[i]);
        }
    });
}

void DrawTick(QPainter& p, const QColor& frame, const QColor& fill, bool ticked)
{
    p.setPen(QPen(frame, 1.2));
    // Without a tick the box is hollow and fill is ignored; the frame alone shows its colour.
    p.setBrush(ticked ? fill : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    if (ticked) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF() << QPointF(4.5, 8) << QPointF(7, 10.5) << QPointF(11.5, 5));
    }
}

void DrawArrow(QPainter& p, bool left, const QColor& c)
{
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (left)
        p.drawPolyline(QPolygonF() << QPointF(12.5, 4) << QPointF(6.5, 10) << QPointF(12.5, 16));
    else
        p.drawPolyline(QPolygonF() << QPointF(7.5, 4) << QPointF(13.5, 10) << QPointF(7.5, 16));
}

} // namespace

bool MakeListCtrlPictures(const QString& strSkinDir, bool dark)
{
    const QColor glyph = dark ? QColor(210, 210, 210) : QColor(70, 80, 95);
    const QColor active = dark ? QColor(255, 255, 255) : QColor(20, 110, 200);
    const QColor off = dark ? QColor(95, 98, 104) : QColor(180, 184, 190);
    const QColor hoverBg = dark ? QColor(70, 74, 82) : QColor(214, 228, 244);
    const QColor accent = dark ? QColor(198, 1, 35) : QColor(0, 120, 215);
    // Hover and pressed share one glyph colour, so only the plate tells them apart. The order must
    // match Strip's frames.
    const QColor states[4] = {glyph, active, active, off};
    bool bOk = true;
    bOk &= Strip(strSkinDir + "/User/Edit.png", states, hoverBg, DrawPencil);
    bOk &= Strip(strSkinDir + "/User/Search.png", states, hoverBg, DrawMagnifier);
    bOk &= Save(strSkinDir + "/Dialog/Checked.png", 16, 16, [&](QPainter& p) { DrawTick(p, accent, accent, true); });
    bOk &= Save(strSkinDir + "/Dialog/Unchecked.png", 16, 16, [&](QPainter& p) { DrawTick(p, glyph, accent, false); });
    bOk &= Save(strSkinDir + "/Playback/al.png", 20, 20, [&](QPainter& p) { DrawArrow(p, true, glyph); });
    bOk &= Save(strSkinDir + "/Playback/ar.png", 20, 20, [&](QPainter& p) { DrawArrow(p, false, glyph); });
    return bOk;
}

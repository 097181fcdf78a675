/*
 * Paints the map icons, one lambda per picture, on a canvas of the size passed to Save. Three
 * 16-pixel icons start from Badge and add a white symbol; the tree icon, the 12-pixel panel glyphs
 * and the close sign draw their own shapes. Painter state carries over between steps, so pen and
 * brush are set again where the next shape needs others. Failures are collected in ok and the
 * remaining pictures are still tried.
 */
#include "EmapPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>
#include <functional>

#include "PictureFile.h"

namespace {

// A function pointer carries no default arguments, so calls through Save pass path, width, height
// and drawing in full.
constexpr auto Save = &resgen::SavePicture;

// A 16 x 16 badge: rounded square in the colour with a white glyph.
void Badge(QPainter& p, const QColor& c)
{
    // The half-pixel inset puts the 1-pixel rim on whole pixels, 0 to 1 and 15 to 16, which keeps
    // its straight edges sharp. Pen and brush stay set on return, so callers must choose their own
    // before drawing the symbol.
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
}

}  // namespace

bool MakeEmapPictures(const QString& strSkinDir, bool dark)
{
    const QColor camera = dark ? QColor(60, 150, 230) : QColor(40, 120, 210);
    const QColor alarm(220, 60, 50);
    const QColor scene = dark ? QColor(60, 180, 110) : QColor(40, 160, 90);
    bool ok = true;
    ok &= Save(strSkinDir + "/Emap/map_camera.png", 16, 16, [&](QPainter& p) {
        Badge(p, camera);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 5, 7, 6));
        p.drawPolygon(QPolygonF() << QPointF(10, 8) << QPointF(13, 5.5) << QPointF(13, 10.5));
    });
    ok &= Save(strSkinDir + "/Emap/map_Alarm.png", 16, 16, [&](QPainter& p) {
        Badge(p, alarm);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF() << QPointF(8, 3) << QPointF(13, 12) << QPointF(3, 12));
        // The exclamation mark is painted in the badge's colour over the white triangle, so it
        // looks cut out.
        p.setBrush(alarm);
        p.drawRect(QRectF(7.3, 6, 1.4, 3.5));
        p.drawEllipse(QRectF(7.3, 10, 1.4, 1.4));
    });
    ok &= Save(strSkinDir + "/Emap/map_scene.png", 16, 16, [&](QPainter& p) {
        Badge(p, scene);
        p.setPen(QPen(Qt::white, 1.3));
        p.setBrush(Qt::NoBrush);
        // drawPolyline does not close a shape, hence the repeated first point (3, 5).
        p.drawPolyline(QPolygonF() << QPointF(3, 5) << QPointF(6, 3.5) << QPointF(10, 5.5) << QPointF(13, 4)
                                   << QPointF(13, 11) << QPointF(10, 12.5) << QPointF(6, 10.5) << QPointF(3, 12)
                                   << QPointF(3, 5));
        p.drawLine(QPointF(6, 3.5), QPointF(6, 10.5));
        p.drawLine(QPointF(10, 5.5), QPointF(10, 12.5));
    });
    ok &= Save(strSkinDir + "/TreeIcon/Emap.png", 16, 16, [&](QPainter& p) {
        p.setPen(QPen(scene.darker(140), 1));
        p.setBrush(scene.lighter(dark ? 110 : 150));
        p.drawPolygon(QPolygonF() << QPointF(1, 4) << QPointF(5.5, 2) << QPointF(10.5, 4) << QPointF(15, 2)
                                  << QPointF(15, 12) << QPointF(10.5, 14) << QPointF(5.5, 12) << QPointF(1, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(alarm);
        p.drawEllipse(QRectF(6.5, 5, 4, 4));
    });
    // Glyphs of the map view's control panel: four arrows, plus and minus.
    const QColor glyph = dark ? QColor(220, 225, 235) : QColor(60, 100, 170);
    struct Glyph { const char* name; QPolygonF shape; };
    // Coordinates are for the 12 x 12 canvas. Down mirrors up with y becoming 12 - y (2.5 turns
    // into 9.5), left swaps the x and y of up, and right mirrors left.
    const Glyph arrows[] = {
        {"up", QPolygonF() << QPointF(6, 2.5) << QPointF(10, 8.5) << QPointF(2, 8.5)},
        {"down", QPolygonF() << QPointF(6, 9.5) << QPointF(10, 3.5) << QPointF(2, 3.5)},
        {"left", QPolygonF() << QPointF(2.5, 6) << QPointF(8.5, 2) << QPointF(8.5, 10)},
        {"right", QPolygonF() << QPointF(9.5, 6) << QPointF(3.5, 2) << QPointF(3.5, 10)},
    };
    for (const Glyph& g : arrows)
        ok &= Save(strSkinDir + "/Emap/panel_" + g.name + ".png", 12, 12, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(glyph);
            p.drawPolygon(g.shape);
        });
    for (bool plus : {true, false})
        ok &= Save(strSkinDir + (plus ? "/Emap/panel_larger.png" : "/Emap/panel_smaller.png"), 12, 12, [&](QPainter& p) {
            p.setPen(QPen(glyph, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(2.5, 6), QPointF(9.5, 6));
            if (plus)
                p.drawLine(QPointF(6, 2.5), QPointF(6, 9.5));
        });
    const QString close = strSkinDir + "/TreeIcon/close_white.png";
    // An existing file is kept and counts as success, so whatever drew it first wins. A changed
    // drawing here reaches a folder only after the old file is removed.
    if (!QFileInfo::exists(close))
        ok &= Save(close, 16, 16, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 50, 40));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 5), QPointF(11, 11));
            p.drawLine(QPointF(11, 5), QPointF(5, 11));
        });
    return ok;
}

/*
 * Draws the pictures of common widgets, such as a warning sign, tip badges, dialog buttons and
 * direction pads, and saves them into one skin folder. The helpers hold the shapes and take
 * colours or a position, while MakeWidgetPictures chooses the colours from the dark flag and the
 * size of each file. Shape coordinates are mostly fixed pixels, so a size changed in a Save call
 * needs its helper changed as well.
 */
#include "WidgetPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <functional>

#include "PictureFile.h"

namespace {

constexpr auto Save = &resgen::SavePicture;

// The exclamation mark is a line plus a single point, which the round cap turns into a dot. Its
// offsets are fixed: in a 30-pixel square the stroke runs from y 9 to 20 and the dot sits at 25.
// Below a height of 19 the stroke's ends would cross.
void DrawWarningTriangle(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(190, 110, 10), 1.2));
    p.setBrush(QColor(245, 170, 30));
    p.drawPolygon(QPolygonF() << QPointF(r.center().x(), r.top() + 1) << QPointF(r.right() - 1, r.bottom() - 1)
                              << QPointF(r.left() + 1, r.bottom() - 1));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.center().x(), r.top() + 9), QPointF(r.center().x(), r.bottom() - 10));
    p.drawPoint(QPointF(r.center().x(), r.bottom() - 5));
}

// An "i" badge; three states stacked vertically (normal, hover, pressed).
void DrawTip(QPainter& p, qreal y, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(1, y + 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(QPointF(8, y + 4.5));
    p.drawLine(QPointF(8, y + 7.5), QPointF(8, y + 12));
}

// The lighter front panel goes over the outlined back, so only the tab and the strip above y = 10
// keep the darker fill.
void DrawFolder(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(2, 6);
    path.lineTo(9, 6);
    path.lineTo(11, 8);
    path.lineTo(21, 8);
    path.lineTo(21, 19);
    path.lineTo(2, 19);
    path.closeSubpath();
    p.drawPath(path);
    p.setBrush(c.lighter(125));
    p.drawRect(QRectF(2, 10, 19, 9));
}

// A bg with alpha 0, such as Qt::transparent, leaves out the plate and draws just the cross.
void DrawCross(QPainter& p, const QColor& c, const QColor& bg)
{
    if (bg.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(0, 0, 18, 18), 3, 3);
    }
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(13, 13));
    p.drawLine(QPointF(13, 5), QPointF(5, 13));
}

// The whole direction pad of 127 x 127: eight ring sectors with arrows around a centre disc.
void DrawPad(QPainter& p, const QColor& ring, const QColor& arrow, const QColor& centre)
{
    const QPointF c(62, 62);
    p.setPen(QPen(ring.darker(160), 1));
    p.setBrush(ring);
    p.drawEllipse(c, 62, 62);
    // Sector borders at 22.5 + k x 45 degrees.
    p.setPen(QPen(ring.darker(180), 1.5));
    for (int k = 0; k < 8; ++k) {
        // Angles run clockwise from the top, hence sine for x and minus cosine for y. The first
        // border, at 22.5, parts the up sector from the one to its right.
        const double a = (22.5 + 45.0 * k) * M_PI / 180.0;
        p.drawLine(QPointF(c.x() + 25 * std::sin(a), c.y() - 25 * std::cos(a)),
                   QPointF(c.x() + 62 * std::sin(a), c.y() - 62 * std::cos(a)));
    }
    // An arrow in the middle of each sector, pointing away from the centre: a slim head on a
    // short shaft, so that a diagonal arrow cannot be read as pointing along the ring.
    for (int k = 0; k < 8; ++k) {
        const double a = 45.0 * k * M_PI / 180.0;
        const QPointF dir(std::sin(a), -std::cos(a));
        // The direction turned by a quarter: for k = 2 dir is (1, 0) and side is (0, 1), so the
        // head's base spreads 4.5 to either side of the shaft.
        const QPointF side(-dir.y(), dir.x());
        const QPointF tip = c + dir * 55;
        const QPointF base = c + dir * 46;
        p.setPen(QPen(arrow, 2.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(c + dir * 36, base);
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        p.drawPolygon(QPolygonF() << tip << base + side * 4.5 << base - side * 4.5);
    }
    // The disc comes after the borders and covers their inner ends, which start at the same radius
    // of 25.
    p.setPen(QPen(ring.darker(180), 1.5));
    p.setBrush(centre);
    p.drawEllipse(c, 25, 25);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawEllipse(c, 6, 6);
}

} // namespace

bool MakeWidgetPictures(const QString& strSkinDir, bool dark)
{
    bool bOk = true;
    bOk &= Save(strSkinDir + "/Common/Warning_tip.png", 30, 30,
                [](QPainter& p) { DrawWarningTriangle(p, QRectF(0, 0, 30, 30)); });
    bOk &= Save(strSkinDir + "/TabImages/TextTip.png", 16, 48, [&](QPainter& p) {
        DrawTip(p, 0, dark ? QColor(40, 110, 190) : QColor(60, 140, 220));
        DrawTip(p, 16, dark ? QColor(70, 150, 230) : QColor(90, 170, 240));
        DrawTip(p, 32, dark ? QColor(25, 80, 150) : QColor(40, 110, 190));
    });
    // As big as the export dialog's file button (26 x 26), whose border image it is: drawn
    // there at its own size; the smaller browse buttons shrink it a little.
    bOk &= Save(strSkinDir + "/Dialog/file.png", 26, 26, [](QPainter& p) {
        // Puts the folder's outline on half pixels, where a one-pixel line stays sharp, and
        // centres it: x 2 to 21 becomes 3.5 to 22.5 of 26.
        p.translate(1.5, 1.5);
        DrawFolder(p, QColor(235, 185, 60));
    });
    const QColor cross = dark ? QColor(220, 220, 220) : QColor(255, 255, 255);
    bOk &= Save(strSkinDir + "/Dialog/close.png", 18, 18, [&](QPainter& p) { DrawCross(p, cross, Qt::transparent); });
    bOk &= Save(strSkinDir + "/Dialog/close_hover.png", 18, 18,
                [&](QPainter& p) { DrawCross(p, Qt::white, QColor(220, 60, 50)); });

    const QColor ring = dark ? QColor(58, 62, 70) : QColor(225, 228, 232);
    const QColor arrow = dark ? QColor(200, 200, 200) : QColor(90, 90, 90);
    const QColor accent = dark ? QColor(40, 110, 190) : QColor(60, 140, 220);
    // The three pads differ in colour alone, so their sectors coincide when one replaces another.
    // The light ring gets a factor of 104 because 130 would drive it to plain white.
    bOk &= Save(strSkinDir + "/LiveView/1234567.png", 127, 127,
                [&](QPainter& p) { DrawPad(p, ring, arrow, ring.lighter(dark ? 130 : 104)); });
    bOk &= Save(strSkinDir + "/LiveView/12345678.png", 127, 127,
                [&](QPainter& p) {
                    DrawPad(p, dark ? ring.lighter(140) : ring.darker(110), dark ? accent.lighter(160) : accent, ring);
                });
    bOk &= Save(strSkinDir + "/LiveView/123456789.png", 127, 127,
                [&](QPainter& p) { DrawPad(p, accent, Qt::white, accent.darker(120)); });

    bOk &= Save(strSkinDir + "/TabImages/menu_background.png", 150, 88, [&](QPainter& p) {
        p.setPen(QPen(dark ? QColor(90, 95, 105) : QColor(70, 70, 70), 1));
        p.setBrush(dark ? QColor(30, 32, 38, 235) : QColor(60, 64, 72, 235));
        p.drawRoundedRect(QRectF(0.5, 0.5, 149, 87), 4, 4);
    });
    return bOk;
}

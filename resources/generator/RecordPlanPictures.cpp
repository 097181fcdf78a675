/*
 * Draws the record plan page's pictures for one skin: two four-frame button strips, three colour
 * swatches, two drawing tools, a channel tile and small buttons. The entry function names the
 * files and passes drawing functions to the savers. PNG output goes through resgen::SavePicture,
 * while the eraser has a saver of its own because it is an ICO file. The strips, swatches and
 * tools use fixed colours and come out the same in both skins; the dark flag affects the tile, the
 * Set button and the resting delete button.
 */
#include "RecordPlanPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPolygonF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <cstdio>
#include <functional>

#include "PictureFile.h"

namespace {

constexpr auto Save = &resgen::SavePicture;

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Lays four copies of a glyph side by side, one per ink. With w = 26 the picture is 104 x 26, and
// frame 1 gets the box from x 29 to 49: its own 26 to 52 less a 3 pixel margin, which keeps
// strokes out of the neighbouring frame.
bool SaveStrip(const QString& path, int w, int h, const Glyph& glyph)
{
    const QColor inks[4] = {QColor(240, 242, 246), QColor(255, 255, 255), QColor(120, 190, 255), QColor(70, 76, 86)};
    return Save(path, w * 4, h, [&](QPainter& p) {
        for (int i = 0; i < 4; ++i)
            glyph(p, QRectF(w * i, 0, w, h).adjusted(3, 3, -3, -3), inks[i]);
    });
}

// A camera over a list: the channel management button.
void DrawChannels(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    // Sizes are fractions of the box, so the same drawing fits the 20 pixel strip frame and the 60
    // pixel tile; the pen stays 1.6 wide in both. In a box 20 high the body covers 4 to 12.4 and
    // the list lines lie at 15.6 and 18.8.
    const QRectF body(r.left(), r.top() + r.height() * 0.2, r.width() * 0.62, r.height() * 0.42);
    p.drawRoundedRect(body, 2, 2);
    QPolygonF lens;
    lens << QPointF(body.right(), body.center().y()) << QPointF(r.right(), body.top())
         << QPointF(r.right(), body.bottom());
    p.drawPolygon(lens);
    for (int i = 0; i < 2; ++i) {
        const qreal y = r.top() + r.height() * (0.78 + 0.16 * i);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

// A calendar with a clock hand: the record plan button.
void DrawPlan(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0, 2, 0, 0), 2, 2);
    p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.3), QPointF(r.right(), r.top() + r.height() * 0.3));
    // In a box 20 high the dial is centred at 13 with radius 4.4, so its top at 8.6 stays below
    // the header line at 6.
    const QPointF m(r.center().x(), r.top() + r.height() * 0.65);
    const qreal rad = r.height() * 0.22;
    p.drawEllipse(m, rad, rad);
    p.drawLine(m, QPointF(m.x(), m.y() - rad * 0.8));
    p.drawLine(m, QPointF(m.x() + rad * 0.7, m.y()));
}

// The gradient runs over the full height of 16, so the top edge has the first colour and the
// bottom edge the second.
bool SaveColour(const QString& path, const QColor& top, const QColor& bottom)
{
    return Save(path, 16, 16, [&](QPainter& p) {
        QLinearGradient g(0, 0, 0, 16);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(QRectF(0, 0, 16, 16), g);
    });
}

// A pencil cursor.
void DrawPencil(QPainter& p)
{
    p.setPen(QPen(QColor(30, 30, 30), 1.2));
    p.setBrush(QColor(250, 200, 60));
    QPolygonF body;
    body << QPointF(4, 24) << QPointF(22, 6) << QPointF(26, 10) << QPointF(8, 28);
    p.drawPolygon(body);
    p.setBrush(QColor(30, 30, 30));
    QPolygonF tip;
    // The tip shares the edge from (4, 24) to (8, 28) with the body; both polygons have to move
    // together.
    tip << QPointF(4, 24) << QPointF(8, 28) << QPointF(2, 30);
    p.drawPolygon(tip);
}

// An eraser cursor.
void DrawEraser(QPainter& p)
{
    p.setPen(QPen(QColor(30, 30, 30), 1.2));
    p.setBrush(QColor(240, 120, 140));
    QPolygonF body;
    body << QPointF(4, 20) << QPointF(18, 6) << QPointF(28, 16) << QPointF(14, 30);
    p.drawPolygon(body);
    p.setBrush(QColor(240, 240, 240));
    QPolygonF band;
    // The band lies on the lower end of the body and shares its edge from (4, 20) to (14, 30). It
    // must be drawn second, or the body would cover it.
    band << QPointF(4, 20) << QPointF(9, 15) << QPointF(19, 25) << QPointF(14, 30);
    p.drawPolygon(band);
}

// Same order as SavePicture: paint in an inner block so the painter ends before the save, then
// make the folder. Qt writes ICO through an image format plugin, so the save also fails where that
// plugin is not available.
bool SaveIco(const QString& path, const std::function<void(QPainter&)>& draw)
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, "ICO")) {
        std::fprintf(stderr, "mireo_resgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

bool MakeRecordPlanPictures(const QString& strSkinDir, bool dark)
{
    const QString dir = strSkinDir + QStringLiteral("/RecordPlan/");
    bool ok = true;
    ok &= SaveStrip(dir + "channelmgr.png", 26, 26, DrawChannels);
    ok &= SaveStrip(dir + "record_plan.png", 26, 26, DrawPlan);
    ok &= SaveColour(dir + "color_green.png", QColor(80, 200, 100), QColor(40, 160, 70));
    ok &= SaveColour(dir + "color_yellow.png", QColor(250, 215, 80), QColor(225, 180, 30));
    ok &= SaveColour(dir + "color_red.png", QColor(240, 90, 80), QColor(200, 50, 45));
    ok &= Save(dir + "draw.png", 32, 32, DrawPencil);
    ok &= SaveIco(dir + "erase.ico", DrawEraser);

    // The channel tile: a camera picture on a panel, and its delete button (normal, hover).
    const QColor panel = dark ? QColor(44, 48, 56) : QColor(236, 239, 243);
    const QColor ink = dark ? QColor(170, 176, 186) : QColor(110, 118, 130);
    // The fill covers the whole picture, so the tile is opaque. The 60 x 60 camera box is centred:
    // 45 pixels remain left and right, 18 above and below.
    ok &= Save(dir + "tile.png", 150, 96, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 150, 96), panel);
        DrawChannels(p, QRectF(45, 18, 60, 60), ink);
    });
    // The Set button of a day: a pencil over a line on a rounded face.
    ok &= Save(dir + "set.png", 18, 18, [&](QPainter& p) {
        p.setPen(QPen(dark ? QColor(110, 116, 126) : QColor(170, 176, 186), 1.0));
        p.setBrush(dark ? QColor(52, 56, 64) : QColor(250, 251, 252));
        // The half-pixel offset puts the 1 pixel outline on whole pixels: centred on 0.5 it covers
        // 0 to 1, and on 17.5 it covers 17 to 18.
        p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 3, 3);
        p.setPen(QPen(QColor(60, 140, 220), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 13), QPointF(12, 6));
        p.drawLine(QPointF(4, 15), QPointF(14, 15));
    });
    // The two passes differ in face colour and file name. The hover face is the same red in both
    // skins; the resting face follows the skin.
    for (int hover = 0; hover < 2; ++hover) {
        const QColor face = hover ? QColor(220, 70, 60) : (dark ? QColor(90, 96, 106) : QColor(170, 176, 186));
        ok &= Save(dir + (hover ? "delete_hover.png" : "delete.png"), 18, 18, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(face);
            p.drawEllipse(QRectF(1, 1, 16, 16));
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(6, 6), QPointF(12, 12));
            p.drawLine(QPointF(6, 12), QPointF(12, 6));
        });
    }
    return ok;
}

/*
 * Draws line glyphs into tool bar strips and row buttons below a skin folder's Devices directory.
 * Each glyph function takes its box and colour from the caller, so one shape can serve several
 * frames, sizes and states: Pencil is used in a 20-pixel strip frame and in an 18-pixel row
 * button. ToolStrip and RowButton supply the boxes, and MakeDevicePictures pairs glyphs with file
 * names and colours. A failed picture makes the final result false, but the remaining ones are
 * still attempted.
 */
#include "DevicePictures.h"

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

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

constexpr auto Save = &resgen::SavePicture;

// Sets the brush as well as the pen, because RowButton leaves its background brush and no pen
// behind. Without the reset, closed shapes such as the outline in Bin would be filled.
void Pen(QPainter& p, const QColor& c, qreal w)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// In a 20-pixel box the lens spans 3 to 13. The handle starts at 12.4 on the diagonal, just beyond
// the ring's own point there (about 11.5), and ends at 17.
void Magnifier(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.8);
    p.drawEllipse(QRectF(r.left() + 3, r.top() + 3, r.width() * 0.5, r.height() * 0.5));
    p.drawLine(QPointF(r.left() + r.width() * 0.62, r.top() + r.height() * 0.62), QPointF(r.right() - 3, r.bottom() - 3));
}

void Plus(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 2.2);
    p.drawLine(QPointF(r.center().x(), r.top() + 4), QPointF(r.center().x(), r.bottom() - 4));
    p.drawLine(QPointF(r.left() + 4, r.center().y()), QPointF(r.right() - 4, r.center().y()));
}

void Cross(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 2.0);
    const QRectF a = r.adjusted(5, 5, -5, -5);
    p.drawLine(a.topLeft(), a.bottomRight());
    p.drawLine(a.topRight(), a.bottomLeft());
}

// The shaft stops 3 pixels above the base line: in a 20-pixel box it runs from y 3 to 13 and the
// line lies at 16. Only the end that carries the head depends on down.
void ArrowInto(QPainter& p, const QRectF& r, const QColor& c, bool down)
{
    Pen(p, c, 1.8);
    const qreal cx = r.center().x();
    p.drawLine(QPointF(r.left() + 4, r.bottom() - 4), QPointF(r.right() - 4, r.bottom() - 4));
    const qreal top = r.top() + 3, bottom = r.bottom() - 7;
    p.drawLine(QPointF(cx, top), QPointF(cx, bottom));
    if (down)
        p.drawPolyline(QPolygonF() << QPointF(cx - 4, bottom - 4) << QPointF(cx, bottom) << QPointF(cx + 4, bottom - 4));
    else
        p.drawPolyline(QPolygonF() << QPointF(cx - 4, top + 4) << QPointF(cx, top) << QPointF(cx + 4, top + 4));
}

void Circle(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.8);
    const QRectF a = r.adjusted(4, 4, -4, -4);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 60 and sweeping 300 degrees leaves the upper right open from 0 to 60, where the
    // arrow head goes.
    p.drawArc(a, 60 * 16, 300 * 16);
    p.drawPolyline(QPolygonF() << QPointF(a.right() - 1, a.top() - 1) << QPointF(a.right() - 1, a.top() + 4)
                               << QPointF(a.right() - 6, a.top() + 4));
}

// The offsets are fixed from the top left corner, so a larger box moves the shape but does not
// scale it.
void Pencil(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.5);
    const qreal x = r.left(), y = r.top();
    p.drawPolygon(QPolygonF() << QPointF(x + 3, y + 15) << QPointF(x + 3.5, y + 12) << QPointF(x + 12, y + 3.5)
                              << QPointF(x + 14.5, y + 6) << QPointF(x + 6, y + 14.5) << QPointF(x + 3, y + 15));
}

void Gear(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.5);
    const QPointF m = r.center();
    p.drawEllipse(m, 3, 3);
    p.drawEllipse(m, 6, 6);
}

void Power(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.7);
    const QRectF a = r.adjusted(3.5, 4, -3.5, -3);
    // The arc runs from 120 degrees round to 420, that is 60, leaving a gap of 60 degrees centred
    // on the top for the upright stroke.
    p.drawArc(a, 120 * 16, 300 * 16);
    p.drawLine(QPointF(r.center().x(), r.top() + 2.5), QPointF(r.center().x(), r.center().y()));
}

void Bin(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.5);
    p.drawLine(QPointF(r.left() + 3, r.top() + 5), QPointF(r.right() - 3, r.top() + 5));
    p.drawRect(QRectF(r.left() + 5, r.top() + 6, r.width() - 10, r.height() - 9));
    p.drawLine(QPointF(r.left() + 7, r.top() + 3), QPointF(r.right() - 7, r.top() + 3));
}

// Four 20 x 20 frames: dark skin, hover, pressed, light skin.
bool ToolStrip(const QString& path, const QColor& dark, const QColor& light, const QColor& accent, const Glyph& g)
{
    return Save(path, 80, 20, [&](QPainter& p) {
        // The array order is the frame order in the file. Here dark and light name the skin a
        // frame is for, not its shade: the caller passes a light grey for dark.
        const QColor colours[4] = {dark, accent, accent.darker(130), light};
        for (int i = 0; i < 4; ++i)
            g(p, QRectF(20.0 * i, 0, 20, 20), colours[i]);
    });
}

// One 18 x 18 row button picture.
bool RowButton(const QString& path, const QColor& c, const QColor& bg, const Glyph& g)
{
    return Save(path, 18, 18, [&](QPainter& p) {
        // A fully transparent background means no plate is drawn. Otherwise the plate must come
        // first, so that the glyph lies on it.
        if (bg.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 3, 3);
        }
        g(p, QRectF(0, 0, 18, 18), c);
    });
}

}  // namespace

bool MakeDevicePictures(const QString& strSkinDir, bool dark)
{
    const QString d = strSkinDir + QStringLiteral("/Devices/");
    const QColor onDark(225, 225, 225), onLight(60, 60, 60), accent(60, 140, 220);
    bool ok = true;
    ok &= ToolStrip(d + "Search.png", onDark, onLight, accent, Magnifier);
    ok &= ToolStrip(d + "Add.png", onDark, onLight, accent, Plus);
    ok &= ToolStrip(d + "Delete.png", onDark, onLight, accent, Cross);
    ok &= ToolStrip(d + "Import.png", onDark, onLight, accent,
                    [](QPainter& p, const QRectF& r, const QColor& c) { ArrowInto(p, r, c, true); });
    ok &= ToolStrip(d + "export.png", onDark, onLight, accent,
                    [](QPainter& p, const QRectF& r, const QColor& c) { ArrowInto(p, r, c, false); });
    ok &= ToolStrip(d + "Refresh.png", onDark, onLight, accent, Circle);
    ok &= ToolStrip(d + "edit_IP.png", onDark, onLight, accent, Pencil);

    // Online state: frame 0 a green disc, frame 1 a grey one.
    ok &= Save(d + "OnlineState.png", 32, 16, [](QPainter& p) {
        // The second disc is the first moved right by one 16-pixel frame, from x 2.5 to 18.5.
        p.setPen(QPen(QColor(20, 120, 40), 1));
        p.setBrush(QColor(40, 200, 70));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(QColor(110, 110, 110), 1));
        p.setBrush(QColor(170, 170, 170));
        p.drawEllipse(QRectF(18.5, 2.5, 11, 11));
    });

    // The dark flag matters only from here on: the strips above hold frames for both skins, and
    // the state discs look the same in either.
    const QColor fg = dark ? onDark : onLight;
    // The alpha values of 50 and 60 out of 255 make the hover plate a faint tint, about a fifth to
    // a quarter opaque.
    const QColor hoverBg = dark ? QColor(255, 255, 255, 50) : QColor(60, 140, 220, 60);
    const struct { const char* name; Glyph glyph; } rows[] = {
        {"Modify", Pencil}, {"Config", Gear}, {"Login", Power}, {"Delete_row", Bin}};
    for (const auto& r : rows) {
        // Each table entry gives two files, for example Modify.png and Modify_hover.png, so a new
        // button with both states needs only a new entry.
        ok &= RowButton(d + r.name + QStringLiteral(".png"), fg, Qt::transparent, r.glyph);
        ok &= RowButton(d + r.name + QStringLiteral("_hover.png"), accent, hoverBg, r.glyph);
    }
    // These two are extra states of the Login and Config glyphs, drawn without a plate and without
    // a hover picture of their own.
    ok &= RowButton(d + "Login_on.png", QColor(40, 170, 70), Qt::transparent, Power);
    ok &= RowButton(d + "Config_disable.png", dark ? QColor(110, 110, 110) : QColor(180, 180, 180), Qt::transparent, Gear);
    return ok;
}

/*
 * Draws the small buttons of the PTZ panel for one skin, plus one separate icon in the Common
 * folder. The entry function chooses a plain and an accent colour and passes them with a drawing
 * function to Button, which writes two files per name. The zoom, focus and aperture buttons are
 * composed: a base symbol is drawn first and a plus or minus is added in the lower right corner.
 * Drawings use fixed coordinates in an 18 x 18 picture, so another size would mean new numbers.
 */
#include "PtzPictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

#include "PictureFile.h"

namespace {

using Draw = std::function<void(QPainter&, const QColor&)>;

// One 18 x 18 button in its two forms: the plain colour and the accent (hover, checked).
bool Button(const QString& dir, const QString& name, const QColor& plain, const QColor& accent, const Draw& draw)
{
    // The second form is still attempted when the first cannot be written; the result is true when
    // both succeed.
    bool ok = true;
    ok &= resgen::SavePicture(dir + "/" + name + ".png", 18, 18, [&](QPainter& p) { draw(p, plain); });
    ok &= resgen::SavePicture(dir + "/" + name + "_on.png", 18, 18, [&](QPainter& p) { draw(p, accent); });
    return ok;
}

void Lens(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, 9, 9));
    p.drawLine(QPointF(10, 10), QPointF(15, 15));
}

// The sign is centred on (14, 14) and reaches 3 pixels each way. Focus and Iris end at about 12.5,
// which leaves this corner free, so a new base symbol should keep clear of it too.
void Sign(QPainter& p, const QColor& c, bool plus)
{
    p.setPen(QPen(c, 1.6));
    p.drawLine(QPointF(11, 14), QPointF(17, 14));
    if (plus)
        p.drawLine(QPointF(14, 11), QPointF(14, 17));
}

// Sets its own pen and brush, as the other helpers here do, so it does not depend on what was
// drawn before.
void Focus(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 11, 11));
    p.drawEllipse(QPointF(7, 7), 2.2, 2.2);
}

// A ring with six slanted blades, drawn as one line turned in steps of 60 degrees about the ring's
// centre (7, 7).
void Iris(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    for (int i = 0; i < 6; ++i) {
        // Without save and restore the transforms would add up: the third blade would stand at 0 +
        // 60 + 120 = 180 degrees instead of 120, and the centre would wander off with each
        // translate.
        p.save();
        p.translate(7, 7);
        p.rotate(60 * i);
        p.drawLine(QPointF(0, -5.5), QPointF(3, -1));
        p.restore();
    }
}

// Serves both btnStart and btnRight, so a change to this triangle shows on both buttons.
void Play(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF() << QPointF(5, 3) << QPointF(15, 9) << QPointF(5, 15));
}

}  // namespace

bool MakePtzPictures(const QString& strSkinDir, bool dark)
{
    // No trailing slash here, because Button puts one between the folder and the name.
    const QString dir = strSkinDir + QStringLiteral("/LiveView/Ptz");
    const QColor plain = dark ? QColor(0xcc, 0xcc, 0xcc) : QColor(0x4a, 0x55, 0x62);
    const QColor accent = dark ? QColor(0x4d, 0xa3, 0xf0) : QColor(0x22, 0x79, 0xc3);
    bool ok = true;
    // The same base symbol is used for the Inc and Dec button of a pair; the flag given to Sign is
    // what tells them apart.
    ok &= Button(dir, "btnZoomInc", plain, accent, [](QPainter& p, const QColor& c) { Lens(p, c); Sign(p, c, true); });
    ok &= Button(dir, "btnZoomDec", plain, accent, [](QPainter& p, const QColor& c) { Lens(p, c); Sign(p, c, false); });
    ok &= Button(dir, "btnFocusInc", plain, accent, [](QPainter& p, const QColor& c) { Focus(p, c); Sign(p, c, true); });
    ok &= Button(dir, "btnFocusDec", plain, accent, [](QPainter& p, const QColor& c) { Focus(p, c); Sign(p, c, false); });
    ok &= Button(dir, "btnApertureInc", plain, accent, [](QPainter& p, const QColor& c) { Iris(p, c); Sign(p, c, true); });
    ok &= Button(dir, "btnApertureDec", plain, accent, [](QPainter& p, const QColor& c) { Iris(p, c); Sign(p, c, false); });
    ok &= Button(dir, "btnMouse", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 2, 8, 14), 4, 4);
        p.drawLine(QPointF(9, 2.5), QPointF(9, 7));
    });
    ok &= Button(dir, "btnicon", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.8));
        // The two strokes meet at (9, 12), below their outer ends at y 7, and so form a chevron
        // pointing down.
        p.drawLine(QPointF(4, 7), QPointF(9, 12));
        p.drawLine(QPointF(9, 12), QPointF(14, 7));
    });
    ok &= Button(dir, "btnLocate", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(9, 9), 6, 6);
        // The brush comes after the ring; set before, it would fill the ring and swallow the dot.
        p.setBrush(c);
        p.drawEllipse(QPointF(9, 9), 2, 2);
    });
    ok &= Button(dir, "btnSet", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.6));
        p.drawLine(QPointF(4, 14), QPointF(13, 5));
        p.drawLine(QPointF(3, 15), QPointF(6, 15));
    });
    ok &= Button(dir, "btnBack", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.6));
        // The shaft and both barbs start from the tip at (4, 9), so moving the arrow means
        // changing that point in three lines.
        p.drawLine(QPointF(4, 9), QPointF(14, 9));
        p.drawLine(QPointF(4, 9), QPointF(8, 5));
        p.drawLine(QPointF(4, 9), QPointF(8, 13));
    });
    ok &= Button(dir, "btnSave", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.8));
        p.drawLine(QPointF(3, 9), QPointF(7, 13));
        p.drawLine(QPointF(7, 13), QPointF(15, 4));
    });
    ok &= Button(dir, "btnDelete", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.8));
        p.drawLine(QPointF(4, 4), QPointF(14, 14));
        p.drawLine(QPointF(14, 4), QPointF(4, 14));
    });
    // The tour editor's row buttons: add a point, and btnDelete above to remove one.
    ok &= Button(dir, "btnAdd", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.8));
        p.drawLine(QPointF(9, 3), QPointF(9, 15));
        p.drawLine(QPointF(3, 9), QPointF(15, 9));
    });
    ok &= Button(dir, "btnStart", plain, accent, Play);
    ok &= Button(dir, "btnStop", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(4, 4, 10, 10));
    });
    ok &= Button(dir, "btnConfig", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.4));
        // Three bars 4 pixels apart, placed evenly about the middle of the picture at y = 9.
        for (int y : {5, 9, 13})
            p.drawLine(QPointF(3, y), QPointF(15, y));
    });
    ok &= Button(dir, "btnLeft", plain, accent, [](QPainter& p, const QColor& c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Not an exact mirror of Play: this triangle is 9 pixels wide, the other 10.
        p.drawPolygon(QPolygonF() << QPointF(13, 3) << QPointF(4, 9) << QPointF(13, 15));
    });
    ok &= Button(dir, "btnRight", plain, accent, Play);
    // Written directly rather than through Button, since it has one form, in the accent colour, is
    // 16 x 16 and lies in another folder. The cross lines at 8 halve the frame: 1.5 to 14.5 across
    // and 2.5 to 13.5 down.
    ok &= resgen::SavePicture(strSkinDir + QStringLiteral("/Common/view.png"), 16, 16, [&](QPainter& p) {
        p.setPen(QPen(accent, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    });
    return ok;
}

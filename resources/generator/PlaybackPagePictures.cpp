/*
 * Draws the pictures of one skin's playback page and writes them as PNG files. The entry function
 * picks a palette from the dark flag, then hands glyph functions and colours to a few frame
 * makers: one repeats a glyph in four colours, one paints a background with an underline, one sets
 * a white glyph on a coloured tile. A glyph gets its box and colour as arguments, so the same
 * glyph can serve several pictures. The pixels are written through resgen::SavePicture, and the
 * results are gathered into one flag.
 */
#include "PlaybackPagePictures.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>

#include <functional>

#include "PictureFile.h"

namespace {

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Clears the brush too, so shapes drawn next are outlines until the caller sets a fill. The round
// cap also turns a single point into a dot as wide as the pen.
void Pen(QPainter& p, const QColor& c, qreal w)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// The box insets are partly relative: in a 20 x 20 frame, 30 % of the height is 6, so the case
// spans y 6 to 14. The dot, 5 from the right edge, relies on the round cap set by Pen.
void Recorder(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.6);
    p.drawRoundedRect(r.adjusted(2, r.height() * 0.3, -2, -r.height() * 0.3), 2, 2);
    p.drawPoint(QPointF(r.right() - 5, r.center().y()));
}

// One closed outline that starts at the bottom left. In a 20 pixel frame the inner box is 16 wide,
// so the tab ends at 6.4 and slopes down 3 pixels to the lower top edge at 8.
void Folder(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.6);
    const QRectF a = r.adjusted(2, 4, -2, -3);
    p.drawPolygon(QPolygonF() << a.bottomLeft() << a.topLeft() << QPointF(a.left() + a.width() * 0.4, a.top())
                              << QPointF(a.left() + a.width() * 0.5, a.top() + 3) << QPointF(a.right(), a.top() + 3)
                              << a.bottomRight());
}

// Four equal frames side by side (dark rest, hover, pressed, light rest), as the icon buttons cut them.
bool Strip(const QString& path, const Glyph& g, const QColor& dark, const QColor& hover, const QColor& light)
{
    // The frame index gives the offset: frame 2, the pressed one, starts at x = 40 and uses the
    // hover colour darkened by a factor of 1.3. The callers below pass the same colour for both
    // rest frames, as a skin folder holds one skin's colours.
    return resgen::SavePicture(path, 80, 20, [&](QPainter& p) {
        const QColor cs[4] = {dark, hover, hover.darker(130), light};
        for (int i = 0; i < 4; ++i)
            g(p, QRectF(i * 20, 0, 20, 20), cs[i]);
    });
}

// A 2 pixel pen centred on y = 39 covers y 38 to 40, the bottom two rows. Passing the fill colour
// as the line colour gives a plain band, as the unchecked tab does.
bool Band(const QString& path, const QColor& fill, const QColor& line)
{
    return resgen::SavePicture(path, 100, 40, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 100, 40), fill);
        p.setPen(QPen(line, 2));
        p.drawLine(QPointF(0, 39), QPointF(100, 39));
    });
}

// The glyph box is inset 2 pixels from the tile. The glyph must set its own pen, because the tile
// is filled with the pen switched off; the ones passed below do so through Pen.
bool TypeIcon(const QString& path, const QColor& c, const Glyph& g)
{
    return resgen::SavePicture(path, 24, 24, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(2, 2, 20, 20), 4, 4);
        g(p, QRectF(4, 4, 16, 16), Qt::white);
    });
}

}  // namespace

bool MakePlaybackPagePictures(const QString& strSkinDir, bool dark)
{
    const QString dir = strSkinDir + QStringLiteral("/Playback/");
    const QColor text = dark ? QColor(235, 235, 235) : QColor(30, 30, 30);
    const QColor dim = dark ? QColor(150, 150, 150) : QColor(100, 100, 100);
    const QColor accent = dark ? QColor(60, 140, 220) : QColor(40, 110, 190);
    const QColor panel = dark ? QColor(48, 50, 56) : QColor(232, 235, 240);
    const QColor panelOff = dark ? QColor(36, 38, 42) : QColor(240, 242, 245);
    // The &= operator does not short-circuit, so a failed picture clears the flag but the later
    // ones are still written.
    bool ok = true;
    ok &= Strip(dir + "TreeDevice_n.png", Recorder, text, accent, text);
    ok &= Strip(dir + "TreeDevice_d.png", Recorder, dim, accent, dim);
    ok &= Strip(dir + "TreeLocal_n.png", Folder, text, accent, text);
    ok &= Strip(dir + "TreeLocal_d.png", Folder, dim, accent, dim);
    ok &= Band(dir + "checktab.png", panel, accent);
    ok &= Band(dir + "unchecktab.png", panelOff, panelOff);
    ok &= Band(dir + "checkitem.png", panel, accent);
    ok &= Band(dir + "checkitem_hover.png", panel.lighter(110), accent.lighter(120));
    ok &= Band(dir + "uncheckitem.png", panelOff, panelOff);
    ok &= Band(dir + "uncheckitem_hover.png", panelOff.lighter(110), dim);
    // Record types, in the time ruler's colours.
    const Glyph clock = [](QPainter& p, const QRectF& r, const QColor& c) {
        Pen(p, c, 1.5);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        p.drawLine(r.center(), QPointF(r.center().x(), r.top() + 4));
        p.drawLine(r.center(), QPointF(r.right() - 4, r.center().y()));
    };
    const Glyph hand = [](QPainter& p, const QRectF& r, const QColor& c) {
        Pen(p, c, 1.8);
        p.drawLine(QPointF(r.center().x(), r.top() + 2), QPointF(r.center().x(), r.bottom() - 2));
        p.drawLine(QPointF(r.left() + 3, r.center().y()), QPointF(r.right() - 3, r.center().y()));
    };
    const Glyph bell = [](QPainter& p, const QRectF& r, const QColor& c) {
        Pen(p, c, 1.6);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the upper half of the ellipse: the dome above the two sides.
        p.drawArc(r.adjusted(3, 1, -3, 2), 0, 180 * 16);
        p.drawLine(QPointF(r.left() + 3, r.center().y() + 2), QPointF(r.left() + 3, r.bottom() - 3));
        p.drawLine(QPointF(r.right() - 3, r.center().y() + 2), QPointF(r.right() - 3, r.bottom() - 3));
        p.drawLine(QPointF(r.left() + 1, r.bottom() - 3), QPointF(r.right() - 1, r.bottom() - 3));
    };
    const Glyph wave = [](QPainter& p, const QRectF& r, const QColor& c) {
        Pen(p, c, 1.6);
        p.drawPolyline(QPolygonF() << QPointF(r.left(), r.center().y()) << QPointF(r.left() + 4, r.top() + 3)
                                   << QPointF(r.center().x(), r.bottom() - 3) << QPointF(r.right() - 4, r.top() + 3)
                                   << QPointF(r.right(), r.center().y()));
    };
    const Glyph eye = [](QPainter& p, const QRectF& r, const QColor& c) {
        Pen(p, c, 1.6);
        p.drawEllipse(r.adjusted(1, 4, -1, -4));
        // Filled after the outline is drawn; set earlier, the brush would fill the whole eye and
        // hide the pupil.
        p.setBrush(c);
        p.drawEllipse(QRectF(r.center().x() - 2, r.center().y() - 2, 4, 4));
    };
    ok &= TypeIcon(dir + "Normal.png", QColor(0, 180, 0), clock);
    ok &= TypeIcon(dir + "Manual.png", QColor(220, 40, 40), hand);
    ok &= TypeIcon(dir + "Alarm.png", QColor(51, 163, 220), bell);
    ok &= TypeIcon(dir + "MotionDetect.png", QColor(0, 0, 230), wave);
    ok &= TypeIcon(dir + "Intelligent.png", QColor(144, 65, 255), eye);
    ok &= TypeIcon(dir + "SMD.png", QColor(0, 190, 190), wave);
    ok &= TypeIcon(dir + "AI.png", QColor(230, 70, 230), eye);
    // The result rows' buttons.
    const auto play = [&](const QString& path, const QColor& c) {
        return resgen::SavePicture(path, 18, 18, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPolygon(QPolygonF() << QPointF(5, 3) << QPointF(15, 9) << QPointF(5, 15));
        });
    };
    // The shaft ends at (9, 12), the same point as the tip of the open arrow head, so moving one
    // means moving the other.
    const auto down = [&](const QString& path, const QColor& c) {
        return resgen::SavePicture(path, 18, 18, [&](QPainter& p) {
            Pen(p, c, 1.8);
            p.drawLine(QPointF(9, 2), QPointF(9, 12));
            p.drawPolyline(QPolygonF() << QPointF(5, 8) << QPointF(9, 12) << QPointF(13, 8));
            p.drawLine(QPointF(3, 15), QPointF(15, 15));
        });
    };
    ok &= play(dir + "btnPlay.png", text);
    ok &= play(dir + "btnPlay_on.png", accent);
    ok &= down(dir + "btnDownload.png", text);
    ok &= down(dir + "btnDownload_on.png", accent);
    return ok;
}

/*
 * Draws the main window's tab pictures, menu strips, launcher tiles and icon. Tables of Item pair
 * a file name with a glyph function and a tint; loops in MakeMainWindowPictures feed them to
 * PagePicture, Strip or Tile, which choose the cell and write through Save. Glyphs measure in u, a
 * tenth of the cell's width, so one function serves a 16-pixel menu frame and a 56-pixel tile.
 * They leave pen and brush changed, so code drawing after a glyph must set its own.
 */
#include "MainWindowPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cstdio>
#include <functional>

namespace {

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Paints on a blank image and writes it in the given format. The drawing function runs before Save
// returns, so callers may capture locals by reference. A failed write is reported on stderr and
// returns false.
bool Save(const QString& strPath, int w, int h, const char* format, const std::function<void(QPainter&)>& draw)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this the uncovered areas would hold random
    // data.
    img.fill(Qt::transparent);
    {
        // The block destroys the painter, which finishes drawing on img before it is saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    // The folder is made on demand. mkpath's result is not looked at, since a missing folder makes
    // the save below fail.
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    // The format is passed explicitly because Qt would otherwise go by the file suffix, and tiles
    // such as "LiveView" have none.
    if (!img.save(strPath, format)) {
        std::fprintf(stderr, "mireo_resgen: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
}

void Stroke(QPainter& p, const QColor& c, qreal w)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Each glyph draws into r, a square, in colour c.
void Monitor(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.8);
    p.drawRoundedRect(QRectF(r.left() + u, r.top() + 2 * u, 8 * u, 5 * u), u * 0.5, u * 0.5);
    p.drawLine(QPointF(r.center().x(), r.top() + 7 * u), QPointF(r.center().x(), r.top() + 8.5 * u));
    p.drawLine(QPointF(r.left() + 3 * u, r.top() + 8.5 * u), QPointF(r.left() + 7 * u, r.top() + 8.5 * u));
}
void Bell(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(r.left() + 2 * u, r.top() + 7.5 * u);
    path.cubicTo(r.left() + 3 * u, r.top() + 6 * u, r.left() + 2.5 * u, r.top() + 1.5 * u, r.center().x(), r.top() + 1.5 * u);
    path.cubicTo(r.left() + 7.5 * u, r.top() + 1.5 * u, r.left() + 7 * u, r.top() + 6 * u, r.left() + 8 * u, r.top() + 7.5 * u);
    path.closeSubpath();
    p.drawPath(path);
    p.drawEllipse(QPointF(r.center().x(), r.top() + 8.3 * u), u * 0.9, u * 0.9);
}
void Play(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.7);
    p.drawEllipse(r.adjusted(u, u, -u, -u));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF() << QPointF(r.left() + 4 * u, r.top() + 3 * u) << QPointF(r.left() + 7 * u, r.center().y())
                              << QPointF(r.left() + 4 * u, r.top() + 7 * u));
}
void Pin(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath path;
    path.addEllipse(QPointF(r.center().x(), r.top() + 4 * u), 3 * u, 3 * u);
    // At 5.5 u down the circle's half width is about 2.6 u (the root of 9 - 2.25), so the sides of
    // the point start on its rim.
    path.moveTo(r.center().x() - 2.6 * u, r.top() + 5.5 * u);
    path.lineTo(r.center().x(), r.top() + 9 * u);
    path.lineTo(r.center().x() + 2.6 * u, r.top() + 5.5 * u);
    p.drawPath(path.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(r.center().x(), r.top() + 4 * u), 1.2 * u, 1.2 * u);
}
void Document(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.7);
    p.drawRect(QRectF(r.left() + 2 * u, r.top() + u, 6 * u, 8 * u));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(r.left() + 3.2 * u, r.top() + (3 + 2 * i) * u), QPointF(r.left() + 6.8 * u, r.top() + (3 + 2 * i) * u));
}
void Person(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.center().x(), r.top() + 3.2 * u), 2 * u, 2 * u);
    // Qt counts these angles in sixteenths of a degree from three o'clock. Half a turn gives the
    // upper half of the ellipse, so the shoulders end flat at 9.3 u.
    p.drawChord(QRectF(r.left() + 1.5 * u, r.top() + 5.8 * u, 7 * u, 7 * u), 0, 180 * 16);
}
void People(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    // Shifted by 1.5 u each way, the shoulders cover 0 to 7 u and 3 to 10 u, so the pair just fits
    // the width of r. The second figure is drawn later and overlaps the first.
    Person(p, QRectF(r.left() - 1.5 * u, r.top(), r.width(), r.height()), c);
    Person(p, QRectF(r.left() + 1.5 * u, r.top() + 0.5 * u, r.width(), r.height()), c.lighter(130));
}
void Box(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.7);
    p.drawRoundedRect(QRectF(r.left() + u, r.top() + 3 * u, 8 * u, 4 * u), u * 0.5, u * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(r.left() + (2.5 + i * 1.5) * u, r.center().y()), 0.5 * u, 0.5 * u);
}
void Tour(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.8);
    // The arc begins at 30 degrees and runs 300 anticlockwise, leaving a gap of 60 degrees on the
    // right. The arrowhead below sits on its upper end.
    p.drawArc(r.adjusted(1.5 * u, 1.5 * u, -1.5 * u, -1.5 * u), 30 * 16, 300 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF() << QPointF(r.left() + 7.5 * u, r.top() + 1.5 * u) << QPointF(r.left() + 9 * u, r.top() + 4 * u)
                              << QPointF(r.left() + 6.3 * u, r.top() + 4 * u));
}
void Gear(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Teeth are drawn around the origin and turned by 45 degrees each time, eight making a full
    // circle. restore brings back the old coordinates, which the discs below need because
    // r.center() is given in them.
    p.save();
    p.translate(r.center());
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-0.8 * u, -4 * u, 1.6 * u, 2 * u));
        p.rotate(45);
    }
    p.restore();
    p.drawEllipse(r.center(), 2.8 * u, 2.8 * u);
    p.setBrush(Qt::white);
    p.drawEllipse(r.center(), 1.2 * u, 1.2 * u);
}
void Calendar(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.7);
    p.drawRect(QRectF(r.left() + 1.5 * u, r.top() + 2 * u, 7 * u, 6.5 * u));
    p.drawLine(QPointF(r.left() + 1.5 * u, r.top() + 4 * u), QPointF(r.left() + 8.5 * u, r.top() + 4 * u));
    p.setPen(Qt::NoPen);
    // The mark keeps this red whatever c is, so it is the same on pages and tiles.
    p.setBrush(QColor(220, 50, 50));
    p.drawEllipse(QPointF(r.left() + 6.5 * u, r.top() + 6.5 * u), u, u);
}
void AlarmGear(QPainter& p, const QRectF& r, const QColor& c)
{
    Bell(p, r, c);
    const qreal u = r.width() / 10;
    // The gear takes the lower right quarter of r, so its own u is half as large, and it has a
    // fixed orange instead of c. It is drawn last to lie over the bell.
    Gear(p, QRectF(r.left() + 5 * u, r.top() + 5 * u, 5 * u, 5 * u), QColor(230, 150, 20));
}
void House(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF() << QPointF(r.center().x(), r.top() + 1.5 * u) << QPointF(r.left() + 9 * u, r.top() + 5 * u)
                              << QPointF(r.left() + u, r.top() + 5 * u));
    p.drawRect(QRectF(r.left() + 2.5 * u, r.top() + 5 * u, 5 * u, 3.5 * u));
}
void Wall(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.5);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            p.drawRect(QRectF(r.left() + (1.5 + 3.7 * i) * u, r.top() + (2 + 3 * j) * u, 3.2 * u, 2.6 * u));
}
void Phone(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, 1.5 * u);
    // From 200 degrees over 140 the arc follows the bottom of the circle and forms the handset's
    // grip; the two discs cover its ends.
    p.drawArc(r.adjusted(2 * u, 2 * u, -2 * u, -2 * u), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.left() + 2.4 * u, r.top() + 6.5 * u), 1.3 * u, 1.3 * u);
    p.drawEllipse(QPointF(r.left() + 7.6 * u, r.top() + 6.5 * u), 1.3 * u, 1.3 * u);
}
void Door(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.7);
    p.drawRect(QRectF(r.left() + 2.5 * u, r.top() + u, 5 * u, 8 * u));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.left() + 6.3 * u, r.center().y()), 0.6 * u, 0.6 * u);
}
void Lock(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u);
    // The upper half of the ellipse ends at 3.5 u, its centre height; the two short lines carry it
    // down to the body at 4.5 u.
    p.drawArc(QRectF(r.left() + 3 * u, r.top() + u, 4 * u, 5 * u), 0, 180 * 16);
    p.drawLine(QPointF(r.left() + 3 * u, r.top() + 3.5 * u), QPointF(r.left() + 3 * u, r.top() + 4.5 * u));
    p.drawLine(QPointF(r.left() + 7 * u, r.top() + 3.5 * u), QPointF(r.left() + 7 * u, r.top() + 4.5 * u));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + 2 * u, r.top() + 4.5 * u, 6 * u, 4.5 * u), u * 0.5, u * 0.5);
}
void Switch(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    // The figure is shrunk to nine tenths and moved left by u to leave room for the arrow. Stroke
    // must follow it because Person switches the pen off.
    Person(p, QRectF(r.left() - u, r.top(), r.width() * 0.9, r.height() * 0.9), c);
    Stroke(p, c, u * 0.8);
    p.drawLine(QPointF(r.left() + 6 * u, r.top() + 7.5 * u), QPointF(r.left() + 9 * u, r.top() + 7.5 * u));
    p.drawLine(QPointF(r.left() + 8 * u, r.top() + 6.5 * u), QPointF(r.left() + 9 * u, r.top() + 7.5 * u));
}
void Info(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal u = r.width() / 10;
    Stroke(p, c, u * 0.8);
    p.drawEllipse(r.adjusted(u, u, -u, -u));
    p.drawLine(QPointF(r.center().x(), r.top() + 4.5 * u), QPointF(r.center().x(), r.top() + 7 * u));
    // A point drawn with a round-capped pen is a dot as wide as the pen, so it depends on Stroke
    // above.
    p.drawPoint(QPointF(r.center().x(), r.top() + 3 * u));
}

// One table row: name is the file name appended to a folder, glyph the drawing function, tint the
// colour for a page or tile.
struct Item { const char* name; Glyph glyph; QColor tint; };

// A page picture of the tab strip: the glyph on a soft rounded face, 100 x 64 like the tabs.
bool PagePicture(const QString& path, const Glyph& glyph, const QColor& tint, bool dark)
{
    return Save(path, 100, 64, "PNG", [&](QPainter& p) {
        QLinearGradient g(0, 0, 0, 64);
        g.setColorAt(0, dark ? QColor(62, 66, 76) : QColor(252, 252, 252));
        g.setColorAt(1, dark ? QColor(48, 51, 59) : QColor(232, 236, 242));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(1, 1, 98, 62), 6, 6);
        glyph(p, QRectF(34, 4, 32, 32), tint);
    });
}

// A launcher tile: the glyph large on a coloured disc.
bool Tile(const QString& path, const Glyph& glyph, const QColor& tint)
{
    return Save(path, 96, 96, "PNG", [&](QPainter& p) {
        // The gradient's centre lies up and left of the disc's own centre at (48, 48), which
        // places the lighter tint there as a highlight.
        QRadialGradient g(QPointF(40, 36), 56);
        g.setColorAt(0, tint.lighter(140));
        g.setColorAt(1, tint);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(4, 4, 88, 88));
        glyph(p, QRectF(20, 20, 56, 56), Qt::white);
    });
}

// Four frames side by side (normal, hover, pressed, light-skin); menus take frame 0 or 3.
bool Strip(const QString& path, const Glyph& glyph, bool dark)
{
    // Only frame 0 depends on the skin; in the light one it equals frame 3.
    const QColor frames[4] = {dark ? QColor(220, 220, 220) : QColor(70, 70, 70), QColor(60, 140, 220),
                              QColor(40, 110, 190), QColor(70, 70, 70)};
    return Save(path, 4 * 16, 16, "PNG", [&](QPainter& p) {
        for (int i = 0; i < 4; ++i)
            glyph(p, QRectF(16 * i, 0, 16, 16), frames[i]);
    });
}

}  // namespace

bool MakeMainWindowPictures(const QString& strSkinDir, bool dark)
{
    const QString tab = strSkinDir + QStringLiteral("/TabImages/");
    const QString tiles = strSkinDir + QStringLiteral("/Newtab/");
    const QColor blue(60, 140, 220), red(220, 80, 60), green(60, 170, 100), orange(230, 150, 20), violet(130, 90, 200),
        teal(30, 160, 170), grey(120, 130, 140);
    bool ok = true;
    const Item pages[] = {
        {"Home.png", House, blue}, {"Monitor_normal.png", Monitor, blue}, {"AlarmInfo_normal.png", Bell, red},
        {"playback_normal.png", Play, green}, {"Map_normal.png", Pin, orange}, {"VersionInfo_normal.png", Document, grey},
        {"UserManager_normal.png", Person, violet}, {"DeviceManager_normal.png", Box, teal},
        {"TourConfig_normal.png", Tour, blue}, {"AlarmConfig_normal.png", AlarmGear, red},
        {"RecordPlan_normal.png", Calendar, green}, {"DeviceConfig_normal.png", Gear, teal},
    };
    // The right side of &= is evaluated even when ok is already false, so one failure does not
    // skip later pictures.
    for (const Item& it : pages)
        ok &= PagePicture(tab + QLatin1String(it.name), it.glyph, it.tint, dark);
    // Writing ICO needs Qt's image plugin for that format; without it Save fails and the result is
    // false.
    ok &= Save(tab + QStringLiteral("icon.ico"), 64, 64, "ICO", [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        Monitor(p, QRectF(8, 8, 48, 48), Qt::white);
    });
    const Item strips[] = {{"lock.png", Lock, blue}, {"switchuser.png", Switch, blue},
                           {"Document.png", Document, blue}, {"about.png", Info, blue}};
    for (const Item& it : strips)
        ok &= Strip(tab + QLatin1String(it.name), it.glyph, dark);
    // The tile names are fixed by the page (only Video Wall carries an extension).
    const Item launchers[] = {
        {"VideoWall.png", Wall, grey}, {"LiveView", Monitor, blue}, {"Intercom", Phone, grey}, {"Access", Door, grey},
        {"Event", Bell, red}, {"PeopleCounting", People, grey}, {"Playback", Play, green}, {"Map", Pin, orange},
        {"Log", Document, violet}, {"DeviceCFG", Gear, teal}, {"User2", Person, violet}, {"Devices", Box, teal},
        {"TourTask", Tour, blue}, {"EventConfig", AlarmGear, red}, {"RecordPlan", Calendar, green},
    };
    for (const Item& it : launchers)
        ok &= Tile(tiles + QLatin1String(it.name), it.glyph, it.tint);
    return ok;
}

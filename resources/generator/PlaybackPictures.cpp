/*
 * Draws the playback bar's pictures for one skin: a pointer-shaped thumb, then a table of buttons.
 * A table row holds the object name, the side of the square picture and a drawing function, and
 * one loop at the end turns it into a normal and an accent file. The drawing functions take the
 * colour and the side as arguments, so both forms have the same shape. They share a filled-polygon
 * helper and the grid helper, and a failed write clears the returned flag without stopping the
 * rest.
 */
#include "PlaybackPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>
#include <functional>
#include <utility>

#include "PictureFile.h"

namespace {

constexpr auto SavePicture = &resgen::SavePicture;

// Divides a square frame, inset 2 pixels, into equal cells. With side 18 the frame is 14 wide, so
// two rows put a line at y = 9, and four columns put lines at x = 5.5, 9 and 12.5. The loops start
// at 1 because the frame is already the outer edge; one row and one column leave just the frame.
void Grid(QPainter& p, int side, int rows, int cols, const QColor& c)
{
    p.setPen(QPen(c, 1.2));
    p.setBrush(Qt::NoBrush);
    const double m = 2.0;
    const double w = side - 2 * m;
    p.drawRect(QRectF(m, m, w, w));
    for (int i = 1; i < rows; ++i)
        p.drawLine(QPointF(m, m + i * w / rows), QPointF(m + w, m + i * w / rows));
    for (int j = 1; j < cols; ++j)
        p.drawLine(QPointF(m + j * w / cols, m), QPointF(m + j * w / cols, m + w));
}

}  // namespace

bool MakePlaybackPictures(const QString& strSkinDir, bool dark)
{
    bool ok = true;
    const QColor accent = dark ? QColor(233, 2, 2) : QColor(34, 121, 195);
    // The thumb: a pointer whose tip marks the play time, opaque so its mask takes the mouse.
    ok &= SavePicture(strSkinDir + "/playback/PlaybackThumb.png", 12, 15, [&](QPainter& p) {
        // SavePicture has switched antialiasing on. Turned off here, the edge has no
        // half-transparent pixels, so a pixel is either fully painted or fully clear.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(accent.darker(140), 1));
        p.setBrush(accent);
        // The corners run from 0 to 11 and 0 to 14, the first and last pixels of a 12 x 15
        // picture. The tip is two pixels wide, x 5 and 6, since an even width has no single middle
        // column.
        p.drawPolygon(QPolygonF() << QPointF(0, 0) << QPointF(11, 0) << QPointF(11, 9) << QPointF(6, 14)
                                  << QPointF(5, 14) << QPointF(0, 9));
    });

    const QString d = strSkinDir + "/playback/Bar/";
    const QColor normal = dark ? QColor(210, 210, 210) : QColor(70, 70, 70);
    using Draw = std::function<void(QPainter&, const QColor&, int)>;
    // Leaves the painter without a pen and with the colour as brush. A drawing that strokes lines
    // after calling it has to set its pen again.
    auto tri = [](QPainter& p, const QColor& c, QPolygonF poly) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(poly);
    };
    // The functions capture the helper above by reference, so the table must not outlive this
    // call. Names become file names, and the side is passed back to the function as s, which keeps
    // the picture size and the drawing in step.
    const std::pair<const char*, std::pair<int, Draw>> buttons[] = {
        {"m_downloadBtn", {16, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(QPen(c, 1.6));
             p.drawLine(QPointF(s / 2.0, 2), QPointF(s / 2.0, s - 6));
             // With s = 16 the shaft runs from y 2 to 10 and the head from y 8 to 13, so they
             // overlap by 2 and no gap shows. The tray line lies below at 14.5.
             tri(p, c, QPolygonF() << QPointF(3, s - 8) << QPointF(s - 3, s - 8) << QPointF(s / 2.0, s - 3));
             p.setPen(QPen(c, 1.6));
             p.drawLine(QPointF(2, s - 1.5), QPointF(s - 2, s - 1.5));
         }}},
        {"m_openBtn", {16, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(QPen(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawPolygon(QPolygonF() << QPointF(1.5, 3) << QPointF(6, 3) << QPointF(7.5, 5) << QPointF(s - 1.5, 5)
                                       << QPointF(s - 1.5, s - 2) << QPointF(1.5, s - 2));
         }}},
        {"m_screenshotBtn", {16, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(QPen(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(1.5, 4, s - 3, s - 6.5), 2, 2);
             p.drawEllipse(QPointF(s / 2.0, s / 2.0 + 1.5), 3, 3);
             p.drawLine(QPointF(5, 4), QPointF(6.5, 2));
             p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
         }}},
        {"m_saveBtn", {16, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(QPen(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(s / 2.0, s / 2.0), s / 2.0 - 1.5, s / 2.0 - 1.5);
             // The brush is set between the two ellipses so that the ring stays hollow and the
             // inner dot is filled.
             p.setBrush(c);
             p.drawEllipse(QPointF(s / 2.0, s / 2.0), 3, 3);
         }}},
        {"m_clipBtn", {16, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(QPen(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(4, s - 4), 2.5, 2.5);
             p.drawEllipse(QPointF(s - 4, s - 4), 2.5, 2.5);
             p.drawLine(QPointF(5.5, s - 6), QPointF(s - 3, 2));
             p.drawLine(QPointF(s - 5.5, s - 6), QPointF(3, 2));
         }}},
        {"m_slowBtn", {24, [&](QPainter& p, const QColor& c, int s) {
             // Two triangles pointing left, meeting at the middle: with s = 24 they span x 3 to 12
             // and 12 to 21. The quick button mirrors them.
             tri(p, c, QPolygonF() << QPointF(s / 2.0, 6) << QPointF(s / 2.0, s - 6) << QPointF(3, s / 2.0));
             tri(p, c, QPolygonF() << QPointF(s - 3, 6) << QPointF(s - 3, s - 6) << QPointF(s / 2.0, s / 2.0));
         }}},
        {"m_playBtn", {30, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(QPen(c, 1.6));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(s / 2.0, s / 2.0), s / 2.0 - 1.5, s / 2.0 - 1.5);
             // With s = 30 the corners are at x 11.5 and 21.5. That puts the centroid at about
             // 14.8, close to the ring's centre at 15, so the triangle looks centred although its
             // box is shifted right.
             tri(p, c, QPolygonF() << QPointF(11.5, 8.5) << QPointF(11.5, s - 8.5) << QPointF(s - 8.5, s / 2.0));
         }}},
        {"m_pauseBtn", {30, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(QPen(c, 1.6));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(s / 2.0, s / 2.0), s / 2.0 - 1.5, s / 2.0 - 1.5);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // With s = 30 the bars cover x 10.5 to 13.5 and 16.5 to 19.5, equally far from the
             // centre at 15.
             p.drawRect(QRectF(10.5, 9, 3, s - 18));
             p.drawRect(QRectF(s - 13.5, 9, 3, s - 18));
         }}},
        {"m_stopBtn", {24, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawRect(QRectF(7, 7, s - 14, s - 14));
         }}},
        {"m_quickBtn", {24, [&](QPainter& p, const QColor& c, int s) {
             tri(p, c, QPolygonF() << QPointF(3, 6) << QPointF(3, s - 6) << QPointF(s / 2.0, s / 2.0));
             tri(p, c, QPolygonF() << QPointF(s / 2.0, 6) << QPointF(s / 2.0, s - 6) << QPointF(s - 3, s / 2.0));
         }}},
        {"m_audioBtn", {18, [&](QPainter& p, const QColor& c, int s) {
             tri(p, c, QPolygonF() << QPointF(2, 6.5) << QPointF(5.5, 6.5) << QPointF(10, 2.5) << QPointF(10, s - 2.5)
                                   << QPointF(5.5, s - 6.5) << QPointF(2, s - 6.5));
             p.setPen(QPen(c, 1.3));
             p.setBrush(Qt::NoBrush);
             // Angles are in sixteenths of a degree. Starting at -60 and sweeping 120 degrees
             // gives the right-hand part of the ellipse, from 60 degrees below the axis to 60
             // above.
             p.drawArc(QRectF(8, 5, 6, s - 10), -60 * 16, 120 * 16);
             p.drawArc(QRectF(8, 2, 9, s - 4), -60 * 16, 120 * 16);
         }}},
        {"m_btn1", {18, [&](QPainter& p, const QColor& c, int s) { Grid(p, s, 1, 1, c); }}},
        {"m_btn4", {18, [&](QPainter& p, const QColor& c, int s) { Grid(p, s, 2, 2, c); }}},
        {"m_btn6", {18, [&](QPainter& p, const QColor& c, int s) { Grid(p, s, 2, 3, c); }}},
        {"m_btn8", {18, [&](QPainter& p, const QColor& c, int s) { Grid(p, s, 2, 4, c); }}},
        {"m_btn9", {18, [&](QPainter& p, const QColor& c, int s) { Grid(p, s, 3, 3, c); }}},
        {"btnPVplayer", {18, [&](QPainter& p, const QColor& c, int s) {
             p.setPen(QPen(c, 1.6));
             p.drawPolyline(QPolygonF() << QPointF(2, 6) << QPointF(2, 2) << QPointF(6, 2));
             p.drawPolyline(QPolygonF() << QPointF(s - 6, 2) << QPointF(s - 2, 2) << QPointF(s - 2, 6));
             p.drawPolyline(QPolygonF() << QPointF(s - 2, s - 6) << QPointF(s - 2, s - 2) << QPointF(s - 6, s - 2));
             p.drawPolyline(QPolygonF() << QPointF(6, s - 2) << QPointF(2, s - 2) << QPointF(2, s - 6));
         }}},
    };
    // A row is drawn twice, so its function must not keep state between calls. The m_playBtn row,
    // for example, gives m_playBtn.png in the normal colour and m_playBtn_on.png in the accent.
    for (const auto& b : buttons) {
        const int side = b.second.first;
        const Draw& draw = b.second.second;
        ok &= SavePicture(d + b.first + ".png", side, side, [&](QPainter& p) { draw(p, normal, side); });
        ok &= SavePicture(d + b.first + "_on.png", side, side, [&](QPainter& p) { draw(p, accent, side); });
    }
    return ok;
}

/*
 * Draws the pictures of the tour and task page for one skin and reports whether all were written.
 * The two list buttons are strips whose four frames carry the looks of both skins, so they come
 * out the same whatever the dark flag is. The layout pictures, the add-task tile and the small
 * buttons take their colours from the flag, apart from the red delete cross. Each picture is a
 * callback given to Save together with its size, and a failure does not stop the rest.
 */
#include "TourTaskPictures.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <functional>

#include "PictureFile.h"

namespace {

constexpr auto Save = &resgen::SavePicture;

// One frame of a strip: a rounded face with a glyph drawn by the caller.
void DrawFace(QPainter& p, const QRectF& r, const QColor& face, const QColor& edge)
{
    p.setPen(QPen(edge, 1.0));
    p.setBrush(face);
    // Half a pixel inwards puts the 1-pixel outline on whole pixels and keeps it inside the frame,
    // so it does not run into the neighbouring one.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void DrawPlusGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap));
    const QPointF m = r.center();
    // The arm length follows the frame height: 20 pixels give 5.6 to each side of the centre.
    const qreal s = r.height() * 0.28;
    p.drawLine(QPointF(m.x() - s, m.y()), QPointF(m.x() + s, m.y()));
    p.drawLine(QPointF(m.x(), m.y() - s), QPointF(m.x(), m.y() + s));
}

void DrawCrossGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap));
    const QPointF m = r.center();
    // Shorter than the plus because the arms run diagonally: in a 20-pixel frame 4.4 each way is
    // about 6.2 along the stroke.
    const qreal s = r.height() * 0.22;
    p.drawLine(QPointF(m.x() - s, m.y() - s), QPointF(m.x() + s, m.y() + s));
    p.drawLine(QPointF(m.x() - s, m.y() + s), QPointF(m.x() + s, m.y() - s));
}

// Four frames side by side: dark rest, hover, pressed, light rest.
bool SaveStrip(const QString& path, int w, int h,
               const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph)
{
    // Faces, edges and inks share one index, the frame number, so the three lists must keep the
    // same order.
    const QColor faces[4] = {QColor(52, 56, 64), QColor(60, 140, 220), QColor(40, 100, 170), QColor(236, 238, 242)};
    const QColor edges[4] = {QColor(90, 96, 106), QColor(40, 110, 190), QColor(30, 80, 140), QColor(170, 176, 186)};
    const QColor inks[4] = {QColor(220, 222, 226), QColor(255, 255, 255), QColor(235, 240, 250), QColor(60, 64, 72)};
    return Save(path, w * 4, h, [&](QPainter& p) {
        for (int i = 0; i < 4; ++i) {
            // Frame i starts at w * i; with w = 20 the pressed frame covers 40 to 60 of an
            // 80-pixel picture.
            const QRectF r(w * i, 0, w, h);
            DrawFace(p, r, faces[i], edges[i]);
            glyph(p, r, inks[i]);
        }
    });
}

// The layout of a task with n windows: a k x k grid, where 6 and 8 windows put one large
// window over the top-left corner.
void DrawLayout(QPainter& p, int w, int h, int n, const QColor& back, const QColor& cell, const QColor& big,
                const QColor& line)
{
    p.fillRect(QRectF(0, 0, w, h), back);
    int k = 1;
    int span = 1;
    switch (n) {
    case 4: k = 2; break;
    // The large window takes span x span cells and counts as one: 9 - 4 + 1 = 6 here, and 16 - 9 +
    // 1 = 8 in the next case.
    case 6: k = 3; span = 2; break;
    case 8: k = 4; span = 3; break;
    case 9: k = 3; break;
    case 16: k = 4; break;
    case 25: k = 5; break;
    case 36: k = 6; break;
    case 64: k = 8; break;
    // Covers a single window, and any count without a case of its own would also show as one.
    default: k = 1; break;
    }
    const qreal margin = 6;
    // The cells divide what the margins leave. For 64 windows in 184 x 90 that is 172 / 8 = 21.5
    // by 78 / 8 = 9.75 pixels.
    const qreal cw = (w - 2 * margin) / k;
    const qreal ch = (h - 2 * margin) / k;
    p.setPen(QPen(line, 1.0));
    for (int row = 0; row < k; ++row) {
        for (int col = 0; col < k; ++col) {
            // Leaves out the cells under the large window, which is drawn after the loop.
            if (span > 1 && row < span && col < span)
                continue;
            p.setBrush(cell);
            // Shrinking each cell by 1 on every side keeps neighbouring outlines 2 pixels apart.
            p.drawRect(QRectF(margin + col * cw, margin + row * ch, cw, ch).adjusted(1, 1, -1, -1));
        }
    }
    if (span > 1) {
        p.setBrush(big);
        p.drawRect(QRectF(margin, margin, cw * span, ch * span).adjusted(1, 1, -1, -1));
    }
}

}  // namespace

bool MakeTourTaskPictures(const QString& strSkinDir, bool dark)
{
    const QString dir = strSkinDir + QStringLiteral("/TourTask/");
    bool ok = true;
    ok &= SaveStrip(dir + "ADD.png", 20, 20, [](QPainter& p, const QRectF& r, const QColor& c) { DrawPlusGlyph(p, r, c); });
    ok &= SaveStrip(dir + "ListDelete.png", 20, 20,
                    [](QPainter& p, const QRectF& r, const QColor& c) { DrawCrossGlyph(p, r, c); });

    const QColor back = dark ? QColor(30, 33, 38) : QColor(228, 231, 236);
    const QColor cell = dark ? QColor(58, 64, 74) : QColor(250, 251, 252);
    const QColor big = dark ? QColor(40, 110, 190) : QColor(150, 190, 235);
    const QColor line = dark ? QColor(100, 108, 120) : QColor(150, 156, 166);
    // Each count other than 1 needs a matching case in DrawLayout, and the number is also the file
    // name, such as 16.png.
    for (int n : {1, 4, 6, 8, 9, 16, 25, 36, 64}) {
        ok &= Save(dir + QString::number(n) + ".png", 184, 90,
                   [&](QPainter& p) { DrawLayout(p, 184, 90, n, back, cell, big, line); });
    }

    // The add-task tile: a dashed frame around a large plus, and its hover look.
    const QColor ink = dark ? QColor(170, 176, 186) : QColor(110, 116, 126);
    const QColor accent = dark ? QColor(40, 110, 190) : QColor(60, 140, 220);
    for (const auto& look : {std::make_pair(QStringLiteral("AddTask.png"), ink),
                             std::make_pair(QStringLiteral("AddTask_hover.png"), accent)}) {
        ok &= Save(dir + look.first, 190, 122, [&](QPainter& p) {
            p.setPen(QPen(look.second, 2.0, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(2, 2, 186, 118), 6, 6);
            p.setPen(QPen(look.second, 5.0, Qt::SolidLine, Qt::RoundCap));
            // The plus is centred on (95, 61), the middle of the 190 x 122 tile, with arms of 20
            // pixels. It has its own pen because the frame's is dashed.
            p.drawLine(QPointF(95, 41), QPointF(95, 81));
            p.drawLine(QPointF(75, 61), QPointF(115, 61));
        });
    }

    // Tile buttons (edit, delete) and the table's move and delete buttons.
    const QColor glyph = dark ? QColor(210, 212, 216) : QColor(70, 74, 82);
    ok &= Save(dir + "Edit.png", 21, 17, [&](QPainter& p) {
        p.setPen(QPen(glyph, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 13), QPointF(15, 4));
        p.setPen(QPen(glyph, 1.0));
        p.drawLine(QPointF(4, 15), QPointF(8, 15));
    });
    ok &= Save(dir + "Delete.png", 18, 18, [&](QPainter& p) { DrawCrossGlyph(p, QRectF(0, 0, 18, 18), QColor(210, 60, 50)); });
    ok &= Save(dir + "MoveUp.png", 18, 18, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        p.drawPolygon(QPolygonF({QPointF(9, 4), QPointF(15, 13), QPointF(3, 13)}));
    });
    ok &= Save(dir + "MoveDown.png", 18, 18, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        // The up arrow mirrored about y 9, the middle of the 18-pixel picture: 4 becomes 14 and 13
        // becomes 5.
        p.drawPolygon(QPolygonF({QPointF(9, 14), QPointF(15, 5), QPointF(3, 5)}));
    });
    return ok;
}

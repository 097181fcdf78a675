/*
 * Paints the buttons, cursors and glyphs of a video grid with QPainter and writes each as a PNG
 * under a folder the caller names. One entry point makes the pictures both skins share; the other
 * fills one skin folder and picks its colours by the dark flag. Each picture is a lambda handed to
 * Save with a path and a pixel size, so the coordinates inside the lambda have to fit that size.
 * Results are gathered with &=, so one failed picture does not keep the later ones from being
 * drawn.
 */
#include "VistrelPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <QTransform>

#include <cstdio>
#include <functional>

#include "PictureFile.h"

namespace {

// A function pointer carries no default arguments, so each call passes path, width, height and
// drawing. Taking the address with auto also requires that SavePicture has no overloads.
constexpr auto Save = &resgen::SavePicture;

// A rounded button face; checked faces carry an accent line at the bottom.
void DrawFace(QPainter& p, int w, int h, const QColor& top, const QColor& bottom, bool checked)
{
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // The outline is derived from the lower colour, its brightness divided by 1.3, so a new face
    // needs only two colours.
    p.setPen(QPen(bottom.darker(130), 1));
    p.setBrush(g);
    // The half-pixel inset keeps the one-pixel outline inside the picture: at 41 x 25 the path
    // runs from 0.5 to 40.5 and 24.5. On whole coordinates half of the line would be cut off at
    // the edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    if (checked) {
        p.setPen(QPen(QColor(70, 160, 240), 2));
        // Two pixels thick around y = h - 2.5, so at height 25 it covers 21.5 to 23.5 and leaves
        // the bottom outline visible.
        p.drawLine(QPointF(4, h - 2.5), QPointF(w - 4, h - 2.5));
    }
}

// An arrow pointing right, rotated by angle degrees around the picture centre.
void DrawArrowCursor(QPainter& p, int side, qreal angle, const QColor& fill)
{
    // Moving the origin first makes the rotation turn about the picture centre instead of the top
    // left corner. The transform stays on the painter, so anything drawn after this call would be
    // turned too.
    p.translate(side / 2.0, side / 2.0);
    p.rotate(angle);
    QPolygonF arrow;
    // Points are fractions of side measured from the centre. At side 32 the tip lies at x = 13.4,
    // the head is 9 to either side and the tail ends at -12.2, all within 16 of the centre, so no
    // angle pushes the arrow out of the picture.
    arrow << QPointF(side * 0.42, 0) << QPointF(side * 0.05, -side * 0.28) << QPointF(side * 0.05, -side * 0.1)
          << QPointF(-side * 0.38, -side * 0.1) << QPointF(-side * 0.38, side * 0.1) << QPointF(side * 0.05, side * 0.1)
          << QPointF(side * 0.05, side * 0.28);
    p.setPen(QPen(QColor(20, 20, 20), 1.5));
    p.setBrush(fill);
    p.drawPolygon(arrow);
}

}  // namespace

bool MakeVistrelResources(const QString& strStage)
{
    const QString b = strStage + "/Resources/buttons/";
    const int w = 41;
    const int h = 25;
    struct Face { const char* name; QColor top, bottom; bool checked; };
    // The two click faces have the darker colour on top, the reverse of the normal and hover
    // faces, which makes them look pressed in.
    const Face faces[] = {
        {"switch_normal.png", QColor(92, 101, 118), QColor(62, 68, 80), false},
        {"switch_hover.png", QColor(112, 124, 146), QColor(78, 86, 102), false},
        {"switch_click.png", QColor(52, 58, 70), QColor(80, 88, 104), false},
        {"switch_disable.png", QColor(120, 120, 120), QColor(100, 100, 100), false},
        {"switch_check_normal.png", QColor(60, 96, 140), QColor(40, 66, 100), true},
        {"switch_check_hover.png", QColor(76, 118, 170), QColor(50, 82, 124), true},
        {"switch_check_click.png", QColor(36, 60, 92), QColor(56, 90, 130), true},
        {"switch_check_disable.png", QColor(110, 120, 135), QColor(95, 100, 110), true},
    };
    // The &= operator does not short-circuit: Save runs for each face even after a failure, where
    // && would skip the rest.
    bool bOk = true;
    for (const Face& f : faces)
        bOk &= Save(b + f.name, w, h, [&](QPainter& p) { DrawFace(p, w, h, f.top, f.bottom, f.checked); });
    bOk &= Save(strStage + "/Resources/icons/volume.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 220, 220));
        p.drawPolygon(QPolygonF() << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2) << QPointF(9, 14)
                                  << QPointF(5, 10) << QPointF(2, 10));
        p.setPen(QPen(QColor(220, 220, 220), 1.4));
        p.setBrush(Qt::NoBrush);
        // Arc angles are sixteenths of a degree, counted from three o'clock: start -60 and sweep
        // 120 give a wave that opens to the right of the speaker.
        p.drawArc(QRectF(6, 4, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(5, 2, 10, 12), -60 * 16, 120 * 16);
    });
    return bOk;
}

namespace {
// A split picture: rows by cols windows, the last cell spanning when count is short.
void DrawSplitGlyph(QPainter& p, int side, int rows, int cols, const QColor& fg)
{
    const qreal m = 3;
    // The margin is a qreal, so this is a real division: at side 16 ten pixels are shared out,
    // giving four columns 2.5 wide and three columns 3.33 wide, and the grid still ends exactly at
    // the margin.
    const qreal cw = (side - 2 * m) / cols;
    const qreal ch = (side - 2 * m) / rows;
    p.setPen(QPen(fg, 1.2));
    p.setBrush(Qt::NoBrush);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            p.drawRect(QRectF(m + c * cw, m + r * ch, cw, ch));
}

// Buttons of the floating title, the monitor tool bar and the split chooser, addressed by
// object name from liveviewsheet.qss: "<name>.png" normal and "<name>_on.png" hover/checked.
bool MakeVistrelBarPictures(const QString& strSkinDir, bool dark)
{
    const QString d = strSkinDir + "/LiveView/Bar/";
    const int side = 16;
    const QColor normal = dark ? QColor(210, 210, 210) : QColor(70, 70, 70);
    const QColor on = dark ? QColor(233, 2, 2) : QColor(34, 121, 195);
    using Draw = std::function<void(QPainter&, const QColor&)>;
    // The colour is a parameter, so one drawing serves both the normal and the "_on" file. The
    // keys become file names and must match the names the style sheet uses, odd spellings
    // included.
    const std::pair<const char*, Draw> glyphs[] = {
        {"btnSignalFrame", [&](QPainter& p, const QColor& c) { DrawSplitGlyph(p, side, 1, 1, c); }},
        {"btnFourFrame", [&](QPainter& p, const QColor& c) { DrawSplitGlyph(p, side, 2, 2, c); }},
        {"btnSixFrame", [&](QPainter& p, const QColor& c) { DrawSplitGlyph(p, side, 2, 3, c); }},
        {"btnEightFrame", [&](QPainter& p, const QColor& c) { DrawSplitGlyph(p, side, 2, 4, c); }},
        {"btnNineFrame", [&](QPainter& p, const QColor& c) { DrawSplitGlyph(p, side, 3, 3, c); }},
        {"btnSixteenFrame", [&](QPainter& p, const QColor& c) { DrawSplitGlyph(p, side, 4, 4, c); }},
        {"btmMoreFrame", [&](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             for (int i = 0; i < 3; ++i)
                 p.drawEllipse(QPointF(3.5 + i * 4.5, side / 2.0), 1.8, 1.8);
         }},
        {"btnPVplayer", [&](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.6));
             // Open polylines leave four separate corners: arms of 4 pixels from 2 and 14, with a
             // gap from 6 to 10. drawPolygon would close each one into a triangle.
             p.drawPolyline(QPolygonF() << QPointF(2, 6) << QPointF(2, 2) << QPointF(6, 2));
             p.drawPolyline(QPolygonF() << QPointF(10, 2) << QPointF(14, 2) << QPointF(14, 6));
             p.drawPolyline(QPolygonF() << QPointF(14, 10) << QPointF(14, 14) << QPointF(10, 14));
             p.drawPolyline(QPolygonF() << QPointF(6, 14) << QPointF(2, 14) << QPointF(2, 10));
         }},
        {"btnPrive", [&](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPolygon(QPolygonF() << QPointF(11, 3) << QPointF(4, 8) << QPointF(11, 13));
         }},
        {"btnNext", [&](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // The mirror image of btnPrive about x = 8: 11 becomes 5 and 4 becomes 12.
             p.drawPolygon(QPolygonF() << QPointF(5, 3) << QPointF(12, 8) << QPointF(5, 13));
         }},
        {"btnSaveView", [&](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.4));
             // No brush is set here, so the frame stays hollow only while the painter arrives
             // without one.
             p.drawRect(QRectF(2.5, 2.5, 11, 11));
             p.fillRect(QRectF(5, 3, 6, 4), c);
         }},
        {"btnEditSplit", [&](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(3, 13), QPointF(12, 4));
         }},
        {"btnRemoteControl", [&](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.4));
             p.drawRect(QRectF(2.5, 3.5, 11, 8));
             p.drawLine(QPointF(8, 11.5), QPointF(8, 14));
         }},
        {"btnLocalRecord", [&](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(8, 8), 5, 5);
         }},
        {"btnsnapshot", [&](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.4));
             p.drawRoundedRect(QRectF(2, 4.5, 12, 9), 2, 2);
             p.drawEllipse(QPointF(8, 9), 2.5, 2.5);
         }},
        {"btnAudio", [&](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPolygon(QPolygonF() << QPointF(2, 6) << QPointF(5, 6) << QPointF(9, 2) << QPointF(9, 14)
                                       << QPointF(5, 10) << QPointF(2, 10));
             // The speaker was filled without a pen, and the arc needs one. drawArc never fills,
             // so the brush can stay set.
             p.setPen(QPen(c, 1.2));
             p.drawArc(QRectF(8, 4, 6, 8), -60 * 16, 120 * 16);
         }},
        {"btnZoomIn", [&](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.5));
             p.drawEllipse(QPointF(7, 7), 4.5, 4.5);
             p.drawLine(QPointF(10.5, 10.5), QPointF(14, 14));
             p.drawLine(QPointF(5, 7), QPointF(9, 7));
             p.drawLine(QPointF(7, 5), QPointF(7, 9));
         }},
        {"btnclose", [&](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(4, 4), QPointF(12, 12));
             p.drawLine(QPointF(12, 4), QPointF(4, 12));
         }},
    };
    // The floating title lies dark and half transparent over the video in both skins: its
    // buttons are drawn light there, or they vanish into the picture.
    const QColor onTitle(238, 238, 238);
    const QStringList titleButtons = {"btnRemoteControl", "btnLocalRecord", "btnsnapshot",
                                      "btnAudio", "btnZoomIn", "btnclose"};
    bool bOk = true;
    for (const auto& g : glyphs)
    {
        // Both choices are named local colours, so the reference stays valid for the two lambdas
        // below. Only the normal picture of a title button departs from the skin; its "_on"
        // picture uses the skin's highlight.
        const QColor& c = titleButtons.contains(QLatin1String(g.first)) ? onTitle : normal;
        bOk &= Save(d + g.first + ".png", side, side, [&](QPainter& p) { g.second(p, c); });
        bOk &= Save(d + g.first + "_on.png", side, side, [&](QPainter& p) { g.second(p, on); });
    }
    return bOk;
}
}  // namespace

bool MakeVistrelSkinPictures(const QString& strSkinDir, bool dark)
{
    // Kept apart and joined in the return, so a failure among the bar pictures does not stop the
    // cursors.
    bool bBar = MakeVistrelBarPictures(strSkinDir, dark);
    const QString v = strSkinDir + "/VideoWidget/";
    const int side = 32;
    const QColor fill = dark ? QColor(240, 240, 240) : QColor(60, 140, 220);
    struct Dir { const char* name; qreal angle; };
    // Positive angles turn clockwise because y grows downwards: 90 points down, 270 up.
    const Dir dirs[] = {{"ptzright.png", 0},       {"ptzrightdown.png", 45}, {"ptzdown.png", 90},
                        {"ptzleftdown.png", 135},  {"ptzleft.png", 180},     {"ptzleftup.png", 225},
                        {"ptzup.png", 270},        {"ptzrightup.png", 315}};
    bool bOk = true;
    for (const Dir& d : dirs)
        bOk &= Save(v + d.name, side, side, [&](QPainter& p) { DrawArrowCursor(p, side, d.angle, fill); });
    bOk &= Save(v + "ptzcenter.png", side, side, [&](QPainter& p) {
        p.setPen(QPen(QColor(20, 20, 20), 1.5));
        p.setBrush(fill);
        p.drawEllipse(QRectF(8, 8, 16, 16));
        p.drawEllipse(QRectF(13, 13, 6, 6));
    });
    bOk &= Save(v + "window_Drag.png", side, side, [&](QPainter& p) {
        p.setPen(QPen(QColor(20, 20, 20), 1.5));
        p.setBrush(fill);
        p.drawRect(QRectF(4, 8, 18, 13));
        // Painted second so that it overlaps the first rectangle. In the dark skin 240 times 1.3
        // exceeds 255, so this one comes out white.
        p.setBrush(fill.lighter(130));
        p.drawRect(QRectF(10, 13, 18, 13));
    });
    // The empty-window picture: a quiet panel with a camera outline in the middle.
    const int w = 352;
    const int h = 288;
    bOk &= Save(strSkinDir + "/LiveView/wndBackGround.png", w, h, [&](QPainter& p) {
        const QColor bg = dark ? QColor(36, 38, 44) : QColor(226, 230, 236);
        const QColor fg = dark ? QColor(70, 74, 84) : QColor(190, 196, 206);
        p.fillRect(QRect(0, 0, w, h), bg);
        p.setPen(QPen(fg, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The body spans x 116 to 206, the lens starts at that same 206, and the circle sits at
        // 161, the middle of the body. The whole outline reaches from 116 to 238, about centred in
        // the 352 pixels.
        p.drawRoundedRect(QRectF(w / 2.0 - 60, h / 2.0 - 32, 90, 64), 10, 10);
        p.drawPolygon(QPolygonF() << QPointF(w / 2.0 + 30, h / 2.0 - 10) << QPointF(w / 2.0 + 62, h / 2.0 - 28)
                                  << QPointF(w / 2.0 + 62, h / 2.0 + 28) << QPointF(w / 2.0 + 30, h / 2.0 + 10));
        p.drawEllipse(QPointF(w / 2.0 - 15, h / 2.0), 14, 14);
    });
    return bOk && bBar;
}

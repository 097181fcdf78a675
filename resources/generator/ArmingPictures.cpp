/*
 * Draws small pictures from QPainter shapes and writes them below one skin folder: the PNGs go
 * through Save, the single icon through SaveIco. MakeArmingPictures runs the steps in turn and
 * gathers their results in one flag, so a failed picture does not stop the ones after it. The dark
 * flag changes only the track of the off switch and the line colour of the delete and set
 * pictures.
 */
#include "ArmingPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <functional>

#include "PictureFile.h"

namespace {

constexpr auto Save = &resgen::SavePicture;

// Body and tip share the edge from (4, 20) to (8, 24), so moving one means moving the other.
void DrawPencil(QPainter& p)
{
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(250, 200, 60));
    p.drawPolygon(QPolygonF() << QPointF(4, 20) << QPointF(17, 7) << QPointF(21, 11) << QPointF(8, 24));
    p.setBrush(QColor(240, 220, 190));
    p.drawPolygon(QPolygonF() << QPointF(4, 20) << QPointF(8, 24) << QPointF(2, 26));
}

void DrawEraser(QPainter& p)
{
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(235, 120, 140));
    p.drawPolygon(QPolygonF() << QPointF(10, 8) << QPointF(18, 8) << QPointF(24, 16) << QPointF(16, 16));
    p.setBrush(QColor(245, 245, 245));
    p.drawPolygon(QPolygonF() << QPointF(16, 16) << QPointF(24, 16) << QPointF(18, 24) << QPointF(10, 24));
    p.drawLine(QPointF(10, 8), QPointF(4, 16));
    p.drawLine(QPointF(4, 16), QPointF(10, 24));
}

// Icon files are written through Qt's ICO image plugin.
bool SaveIco(const QString& path, const std::function<void(QPainter&)>& draw)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(32, 32, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared before anything is drawn.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    return img.save(path, "ICO");
}

// Laid out for 36 x 18 pixels. The radius of 8.5 is half the track's height of 17, which makes the
// ends half circles. The 13-pixel knob spans x 2.5 to 15.5 when off and 19.5 to 32.5 when on.
void Switch(QPainter& p, bool on, bool dark)
{
    const QColor track = on ? QColor(40, 170, 90) : (dark ? QColor(90, 90, 95) : QColor(190, 190, 195));
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(0.5, 0.5, 35, 17), 8.5, 8.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(on ? 19.5 : 2.5, 2.5, 13, 13));
}

}  // namespace

bool MakeArmingPictures(const QString& strSkinDir, bool dark)
{
    bool ok = true;
    // The fill of an arming period, stretched over each period of a bar.
    if (!QFileInfo::exists(strSkinDir + "/Playback/color_green.png")) {
        // A fill already in the folder is kept and counts as success. The gradient runs only from
        // top to bottom, so stretching the picture sideways does not alter it.
        ok &= Save(strSkinDir + "/Playback/color_green.png", 8, 8, [](QPainter& p) {
            QLinearGradient g(0, 0, 0, 8);
            g.setColorAt(0, QColor(90, 200, 100));
            g.setColorAt(1, QColor(40, 150, 60));
            p.fillRect(QRectF(0, 0, 8, 8), g);
        });
    }
    ok &= Save(strSkinDir + "/RecordPlan/draw.png", 28, 28, DrawPencil);
    ok &= SaveIco(strSkinDir + "/RecordPlan/erase.ico", DrawEraser);

    ok &= Save(strSkinDir + "/EventCfg/switch_on.png", 36, 18, [dark](QPainter& p) { Switch(p, true, dark); });
    ok &= Save(strSkinDir + "/EventCfg/switch_off.png", 36, 18, [dark](QPainter& p) { Switch(p, false, dark); });
    ok &= Save(strSkinDir + "/EventCfg/mark.png", 18, 18, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 170, 90));
        p.drawEllipse(QRectF(1, 1, 16, 16));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF() << QPointF(5, 9) << QPointF(8, 12) << QPointF(13, 6));
    });
    const QColor stroke = dark ? QColor(220, 220, 220) : QColor(70, 70, 70);
    ok &= Save(strSkinDir + "/EventCfg/delete.png", 18, 18, [stroke](QPainter& p) {
        p.setPen(QPen(stroke, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(5, 6, 8, 10));
        p.drawLine(QPointF(3, 5), QPointF(15, 5));
        p.drawLine(QPointF(7, 3), QPointF(11, 3));
        p.drawLine(QPointF(8, 8), QPointF(8, 14));
        p.drawLine(QPointF(10, 8), QPointF(10, 14));
    });
    ok &= Save(strSkinDir + "/EventCfg/set.png", 18, 18, [stroke](QPainter& p) {
        p.setPen(QPen(stroke, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 14, 14));
        p.drawLine(QPointF(9, 5), QPointF(9, 9));
        p.drawLine(QPointF(9, 9), QPointF(12, 11));
    });
    return ok;
}

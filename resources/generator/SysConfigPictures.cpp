/*
 * Paints three small pictures for one skin, with the colours picked by the dark flag.
 * MakeSysConfigPictures hands a path and a drawing callback to SaveUnlessPresent, which paints on
 * a transparent image and writes it as PNG. A file that already exists is kept and counts as
 * success, so after a change to the drawing the old picture must be deleted before a new one
 * appears.
 */
#include "SysConfigPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>
#include <functional>

namespace {

constexpr int kWidth = 150;
constexpr int kHeight = 50;

bool SaveUnlessPresent(const QString& strPath, const std::function<void(QPainter&)>& draw,
                       int w = kWidth, int h = kHeight)
{
    if (QFileInfo::exists(strPath))
        return true;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    if (!img.save(strPath, "PNG")) {
        std::fprintf(stderr, "mireo_resgen: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
}

} // namespace

bool MakeSysConfigPictures(const QString& strSkinDir, bool dark)
{
    const QColor background = dark ? QColor(40, 42, 48) : QColor(238, 240, 243);
    const QColor line = dark ? QColor(62, 65, 72) : QColor(214, 218, 224);
    const QColor marked = dark ? QColor(40, 110, 190) : QColor(60, 140, 220);
    const QColor markEdge = dark ? QColor(120, 180, 240) : QColor(20, 90, 170);
    bool bOk = SaveUnlessPresent(strSkinDir + "/TabImages/itemuncheck.png", [&](QPainter& p) {
        p.fillRect(QRect(0, 0, kWidth, kHeight), background);
        p.fillRect(QRect(12, kHeight - 1, kWidth - 24, 1), line);
    });
    bOk &= SaveUnlessPresent(strSkinDir + "/TabImages/itemcheck.png", [&](QPainter& p) {
        p.fillRect(QRect(0, 0, kWidth, kHeight), marked);
        // Painted over the fill as a 4-pixel stripe along the left edge.
        p.fillRect(QRect(0, 0, 4, kHeight), markEdge);
    });
    // The play button of the alarm sound file: a small speaker.
    const QColor glyph = dark ? QColor(210, 210, 210) : QColor(70, 70, 70);
    bOk &= SaveUnlessPresent(strSkinDir + "/Dialog/sound.png", [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        p.drawRect(QRectF(2, 6.5, 4, 5));
        p.drawPolygon(QPolygonF({QPointF(6, 6.5), QPointF(10.5, 2.5), QPointF(10.5, 15.5), QPointF(6, 11.5)}));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(glyph, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(9, 5, 5, 8), -60 * 16, 120 * 16);
        // Both arcs are centred on y 9, the middle of the speaker, and open to the right.
        p.drawArc(QRectF(9, 2.5, 8, 13), -60 * 16, 120 * 16);
    }, 18, 18);
    return bOk;
}

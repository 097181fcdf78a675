/*
 * Paints tab backgrounds and button icons for the live view, with one helper per kind of picture.
 * MakeLiveViewPictures creates the folder first, then passes colours to Tab, Map and Tour, whose
 * lambdas draw on the canvas they request from resgen::SavePicture. A folder that cannot be made
 * ends the run at once, while a failed picture is just noted in the result.
 */
#include "LiveViewPictures.h"

#include <QColor>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include "PictureFile.h"

namespace {

bool Tab(const QString& path, const QColor& top, const QColor& bottom, const QColor& line)
{
    return resgen::SavePicture(path, 210, 40, [&](QPainter& p) {
        QLinearGradient g(0, 0, 0, 40);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(0, 0, 210, 40, g);
        // Row 39 is the last of the 40, so the line forms the bottom edge. It comes after the
        // fill, which would cover it.
        p.setPen(line);
        p.drawLine(0, 39, 209, 39);
    });
}

bool Map(const QString& path, const QColor& c)
{
    return resgen::SavePicture(path, 18, 18, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF() << QPointF(2, 4) << QPointF(7, 2) << QPointF(11, 4) << QPointF(16, 2)
                                  << QPointF(16, 14) << QPointF(11, 16) << QPointF(7, 14) << QPointF(2, 16));
        // The folds join the outline's upper and lower corners at x 7 and x 11, where the sheet
        // bends.
        p.drawLine(QPointF(7, 2), QPointF(7, 14));
        p.drawLine(QPointF(11, 4), QPointF(11, 16));
    });
}

bool Tour(const QString& path, const QColor& c, bool running)
{
    return resgen::SavePicture(path, 18, 18, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // A running tour gets the square used for the "_on" file; otherwise a triangle points
        // right.
        if (running) {
            p.drawRect(QRectF(4, 4, 10, 10));
        } else {
            p.drawPolygon(QPolygonF() << QPointF(5, 3) << QPointF(15, 9) << QPointF(5, 15));
        }
    });
}

}  // namespace

bool MakeLiveViewPictures(const QString& strSkinDir, bool dark)
{
    const QString dir = strSkinDir + QStringLiteral("/LiveView");
    // mkpath also returns true when the folder already exists, so repeated runs pass.
    if (!QDir().mkpath(dir))
        return false;
    const QColor line = dark ? QColor(0x20, 0x22, 0x26) : QColor(0xc8, 0xcd, 0xd2);
    const QColor icon = dark ? QColor(0xdd, 0xdd, 0xdd) : QColor(0x2b, 0x57, 0x97);
    bool ok = true;
    // Hover brightens the tabs in the dark skin and darkens them in the light one. The selected
    // tab's top goes from 4a5058 to 555c66 in the dark set and from ffffff to f4f8fc in the light
    // set.
    if (dark) {
        ok &= Tab(dir + "/checkitem.png", QColor(0x4a, 0x50, 0x58), QColor(0x38, 0x3d, 0x44), line);
        ok &= Tab(dir + "/checkitem_hover.png", QColor(0x55, 0x5c, 0x66), QColor(0x40, 0x46, 0x4e), line);
        ok &= Tab(dir + "/uncheckitem.png", QColor(0x30, 0x33, 0x38), QColor(0x28, 0x2b, 0x30), line);
        ok &= Tab(dir + "/uncheckitem_hover.png", QColor(0x3a, 0x3e, 0x44), QColor(0x30, 0x33, 0x38), line);
    } else {
        ok &= Tab(dir + "/checkitem.png", QColor(0xff, 0xff, 0xff), QColor(0xe4, 0xe8, 0xec), line);
        ok &= Tab(dir + "/checkitem_hover.png", QColor(0xf4, 0xf8, 0xfc), QColor(0xd8, 0xe4, 0xf0), line);
        ok &= Tab(dir + "/uncheckitem.png", QColor(0xf6, 0xf7, 0xf8), QColor(0xee, 0xf0, 0xf2), line);
        ok &= Tab(dir + "/uncheckitem_hover.png", QColor(0xe6, 0xec, 0xf2), QColor(0xd8, 0xe0, 0xe8), line);
    }
    ok &= Map(dir + "/btnEmap.png", icon);
    ok &= Tour(dir + "/btnTourPlan.png", icon, false);
    ok &= Tour(dir + "/btnTourPlan_on.png", icon, true);
    return ok;
}

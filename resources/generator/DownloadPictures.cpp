/*
 * Draws the download list's icons with QPainter and hands each drawing to resgen::SavePicture as a
 * callback. A glyph function gets a cell and a colour and sets its own pen and brush, so one shape
 * serves both the 20-pixel frames of Strip and the 18-pixel pictures of Single.
 * MakeDownloadPictures picks the skin's colours and then works through the files. Results are
 * gathered with &=, which has no short circuit, so a failed picture does not stop the later ones.
 */
#include "DownloadPictures.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include <functional>

#include "PictureFile.h"

namespace {

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Round caps and joins let the separate strokes of an arrow or cross meet without notches. The
// brush is cleared because drawPolygon would otherwise fill FolderGlyph's outline with whatever
// brush was set before.
void Pen(QPainter& p, const QColor& c, qreal w)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void PauseGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Each bar is one w wide and the gap is 1.2 w. In a 20-pixel cell w is 3.6, so the bars cover
    // x 4.24 to 7.84 and 12.16 to 15.76.
    const qreal w = r.width() * 0.18;
    p.drawRect(QRectF(r.center().x() - w * 1.6, r.top() + r.height() * 0.22, w, r.height() * 0.56));
    p.drawRect(QRectF(r.center().x() + w * 0.6, r.top() + r.height() * 0.22, w, r.height() * 0.56));
}

void DownGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.8);
    const qreal x = r.center().x();
    p.drawLine(QPointF(x, r.top() + r.height() * 0.15), QPointF(x, r.top() + r.height() * 0.65));
    p.drawPolyline(QPolygonF() << QPointF(x - r.width() * 0.22, r.top() + r.height() * 0.45)
                               << QPointF(x, r.top() + r.height() * 0.67)
                               << QPointF(x + r.width() * 0.22, r.top() + r.height() * 0.45));
    p.drawLine(QPointF(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.15),
               QPointF(r.right() - r.width() * 0.2, r.bottom() - r.height() * 0.15));
}

void CrossGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.8);
    const QRectF a = r.adjusted(r.width() * 0.28, r.height() * 0.28, -r.width() * 0.28, -r.height() * 0.28);
    p.drawLine(a.topLeft(), a.bottomRight());
    p.drawLine(a.topRight(), a.bottomLeft());
}

void PlayGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF() << QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.2)
                              << QPointF(r.right() - r.width() * 0.2, r.center().y())
                              << QPointF(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.2));
}

void FolderGlyph(QPainter& p, const QRectF& r, const QColor& c)
{
    Pen(p, c, 1.5);
    // These insets are pixels, not shares of the cell, so the folder does not scale like the other
    // glyphs. In the 18-pixel cell it spans 2 to 16 across and 4 to 15 down, with the tab 2.5
    // pixels above the rest of the top edge.
    const QRectF a = r.adjusted(2, 4, -2, -3);
    p.drawPolygon(QPolygonF() << a.bottomLeft() << a.topLeft() << QPointF(a.left() + a.width() * 0.4, a.top())
                              << QPointF(a.left() + a.width() * 0.5, a.top() + 2.5) << QPointF(a.right(), a.top() + 2.5)
                              << a.bottomRight());
}

// Four equal frames side by side (dark rest, hover, pressed, light rest), as the icon buttons cut them.
bool Strip(const QString& path, const Glyph& g, const QColor& dark, const QColor& hover, const QColor& light)
{
    return resgen::SavePicture(path, 80, 20, [&](QPainter& p) {
        // The pressed colour is derived from hover: darker(130) divides its brightness by 1.3, so
        // 220 becomes about 169.
        const QColor cs[4] = {dark, hover, hover.darker(130), light};
        for (int i = 0; i < 4; ++i)
            g(p, QRectF(i * 20, 0, 20, 20), cs[i]);
    });
}

bool Single(const QString& path, const Glyph& g, const QColor& c)
{
    return resgen::SavePicture(path, 18, 18, [&](QPainter& p) { g(p, QRectF(0, 0, 18, 18), c); });
}

}  // namespace

bool MakeDownloadPictures(const QString& strSkinDir, bool dark)
{
    const QString dir = strSkinDir + QStringLiteral("/Playback/");
    const QColor text = dark ? QColor(235, 235, 235) : QColor(40, 40, 40);
    const QColor accent = dark ? QColor(60, 140, 220) : QColor(40, 110, 190);
    const QColor danger(220, 60, 50);
    bool ok = true;
    ok &= Strip(dir + "ToolbarDownloadPause.png", PauseGlyph, text, accent, text);
    ok &= Strip(dir + "ToolbarDownLoad.png", DownGlyph, text, accent, text);
    ok &= Strip(dir + "ListDelete.png", CrossGlyph, text, danger, text);
    // The exclamation mark is centred on x 8, its bar from y 3.5 to 10 and its dot from 11 to 13.
    // The white parts must follow the disc, or it would cover them.
    ok &= resgen::SavePicture(dir + "MentionIconError.png", 16, 16, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(danger);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(7, 3.5, 2, 6.5), 1, 1);
        p.drawEllipse(QRectF(7, 11, 2, 2));
    });
    ok &= Single(dir + "DownloadRowPause.png", PauseGlyph, text);
    ok &= Single(dir + "DownloadRowPause_on.png", PauseGlyph, accent);
    ok &= Single(dir + "DownloadRowStart.png", DownGlyph, accent);
    ok &= Single(dir + "DownloadRowDelete.png", CrossGlyph, text);
    ok &= Single(dir + "DownloadRowDelete_on.png", CrossGlyph, danger);
    ok &= Single(dir + "DownloadRowPlay.png", PlayGlyph, text);
    ok &= Single(dir + "DownloadRowPlay_on.png", PlayGlyph, accent);
    ok &= Single(dir + "DownloadRowOpen.png", FolderGlyph, text);
    ok &= Single(dir + "DownloadRowOpen_on.png", FolderGlyph, accent);
    return ok;
}

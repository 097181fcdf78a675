/*
 * Draws the login icons, step bands and card background from paths and gradients. Strip repeats an
 * icon function four times, 41 pixels apart, handing it the cell's left edge; the other helpers
 * fill a whole picture. MakeLoginPictures derives the accent, idle and icon colours from the skin
 * flag, but in the strips just the pressed frame follows it, the other three having fixed colours.
 */
#include "LoginPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

#include "PictureFile.h"

namespace {

constexpr auto Save = &resgen::SavePicture;

// A person: head and shoulders inside a 41 x 41 cell at x0.
void DrawUser(QPainter& p, qreal x0, const QColor& c)
{
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x0 + 20.5, 15), 5.5, 5.5);
    QPainterPath body;
    body.moveTo(x0 + 11, 30);
    // The curve rises to y 24, three quarters of the way from 30 to the control height 22. That
    // leaves a gap below the head, whose lower edge is at 20.5.
    body.cubicTo(x0 + 12, 22, x0 + 29, 22, x0 + 30, 30);
    p.drawPath(body);
}

// A padlock inside a 41 x 41 cell at x0.
void DrawLock(QPainter& p, qreal x0, const QColor& c)
{
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(x0 + 12, 19, 17, 12), 2, 2);
    QPainterPath shackle;
    shackle.moveTo(x0 + 15, 19);
    shackle.lineTo(x0 + 15, 15);
    // The arc starts at the left, at 180 degrees, and the negative sweep takes it clockwise over
    // the top to x0 + 26. A positive sweep would bend it downwards instead.
    shackle.arcTo(QRectF(x0 + 15, 9, 11, 11), 180, -180);
    shackle.lineTo(x0 + 26, 19);
    p.drawPath(shackle);
    p.setBrush(c);
    p.drawEllipse(QPointF(x0 + 20.5, 25), 1.5, 1.5);
}

// Four frames of 41 x 41 side by side: normal, hover, pressed, and the light skin's frame.
bool Strip(const QString& strPath, const QColor colours[4],
           const std::function<void(QPainter&, qreal, const QColor&)>& draw)
{
    return Save(strPath, 4 * 41, 41, [&](QPainter& p) {
        for (int i = 0; i < 4; ++i)
            draw(p, i * 41, colours[i]);
    });
}

void DrawEye(QPainter& p, const QColor& c, bool open)
{
    p.setPen(QPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath eye;
    eye.moveTo(2, 10);
    // A quadratic curve reaches half way to its control point, so the lids peak at y 6 and y 14
    // although the controls are at 2 and 18.
    eye.quadTo(10, 2, 18, 10);
    eye.quadTo(10, 18, 2, 10);
    p.drawPath(eye);
    if (open) {
        p.setBrush(c);
        p.drawEllipse(QPointF(10, 10), 2.6, 2.6);
    } else {
        p.drawLine(QPointF(4, 16), QPointF(16, 4));
    }
}

// A step header: a band with an arrow point at the right; the current step is filled.
bool Step(const QString& strPath, bool current, bool first, const QColor& accent, const QColor& idle)
{
    return Save(strPath, 325, 41, [&](QPainter& p) {
        QPainterPath band;
        const qreal tip = 20;
        band.moveTo(0, 0);
        band.lineTo(325 - tip, 0);
        band.lineTo(325, 20.5);
        band.lineTo(325 - tip, 41);
        band.lineTo(0, 41);
        if (!first)
            band.lineTo(tip, 20.5);
        band.closeSubpath();
        p.setPen(QPen(current ? accent.darker(115) : idle.darker(120), 1));
        p.setBrush(current ? accent : idle);
        p.drawPath(band);
    });
}

bool Background(const QString& strPath, const QColor& accent, const QColor& bg)
{
    const int w = 754, h = 473;
    return Save(strPath, w, h, [&](QPainter& p) {
        const QRectF card(4, 4, w - 8, h - 8);
        QLinearGradient fill(card.topLeft(), card.bottomLeft());
        fill.setColorAt(0.0, accent.lighter(115));
        fill.setColorAt(0.19, accent);
        // Two stops 0.001 apart make a nearly hard edge between header and body. The card is 465
        // high, so the change takes under half a pixel, near y 92.5.
        fill.setColorAt(0.191, bg);
        fill.setColorAt(1.0, bg.darker(110));
        p.setPen(QPen(accent.darker(130), 1.5));
        p.setBrush(fill);
        p.drawRoundedRect(card, 14, 14);
        QPainterPath clip;
        clip.addRoundedRect(card, 14, 14);
        // The largest ring has radius 144 around x 634 and would reach x 778, past the card's
        // right edge at 750; the clip cuts it at the rounded border. It is set after the card is
        // drawn, so the card's outline keeps its full width.
        p.setClipPath(clip);
        p.setPen(QPen(QColor(255, 255, 255, 50), 2));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(w - 120, 20), 60 + 28 * i, 60 + 28 * i);
    });
}

} // namespace

bool MakeLoginPictures(const QString& strSkinDir, bool dark)
{
    const QColor accent = dark ? QColor(40, 110, 190) : QColor(60, 140, 220);
    const QColor idle = dark ? QColor(70, 74, 82) : QColor(200, 208, 216);
    const QColor icon = dark ? QColor(210, 210, 210) : QColor(90, 100, 110);
    // Frame 0 is taken under the dark style, frame 3 under the light one.
    const QColor frames[4] = {QColor(210, 210, 210), QColor(255, 255, 255), accent, QColor(90, 100, 110)};
    bool bOk = true;
    const QString tab = strSkinDir + "/TabImages";
    bOk &= Strip(tab + "/UserName.png", frames, DrawUser);
    bOk &= Strip(tab + "/Password.png", frames, DrawLock);
    bOk &= Save(tab + "/Information.png", 23, 23, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QRectF(1, 1, 21, 21));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(11.5, 6.5), 1.7, 1.7);
        p.drawRoundedRect(QRectF(10, 9.5, 3, 8.5), 1, 1);
    });
    // The plain file shows the struck-out eye and the checked one the open eye.
    bOk &= Save(tab + "/see.png", 20, 20, [&](QPainter& p) { DrawEye(p, icon, false); });
    bOk &= Save(tab + "/see_check.png", 20, 20, [&](QPainter& p) { DrawEye(p, accent, true); });
    const QString dialog = strSkinDir + "/Dialog";
    bOk &= Step(dialog + "/step1_check.png", true, true, accent, idle);
    bOk &= Step(dialog + "/step1_normal.png", false, true, accent, idle);
    bOk &= Step(dialog + "/step2_check.png", true, false, accent, idle);
    bOk &= Step(dialog + "/step2_normal.png", false, false, accent, idle);
    // The light skin's background is drawn with the other tab pictures.
    if (dark)
        bOk &= Background(tab + "/bg.png", accent, QColor(40, 42, 48));
    return bOk;
}

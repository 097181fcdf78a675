#include "UserPictures.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

#include "PictureFile.h"

namespace {

constexpr auto Save = &resgen::SavePicture;

// Head and shoulders of a person inside a box of size s at (x, y).
void DrawPerson(QPainter& p, qreal x, qreal y, qreal s, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(x + s * 0.32, y + s * 0.08, s * 0.36, s * 0.36));
    QPainterPath body;
    body.moveTo(x + s * 0.12, y + s * 0.95);
    body.cubicTo(x + s * 0.12, y + s * 0.55, x + s * 0.88, y + s * 0.55, x + s * 0.88, y + s * 0.95);
    body.closeSubpath();
    p.drawPath(body);
}

// A role: two people, one in front of the other.
void DrawGroup(QPainter& p, qreal x, qreal s, const QColor& back, const QColor& front)
{
    DrawPerson(p, x + s * 0.28, 0, s * 0.72, back);
    DrawPerson(p, x, s * 0.22, s * 0.78, front);
}

void DrawPlus(QPainter& p, qreal cx, qreal cy, qreal r, const QColor& c)
{
    p.setPen(QPen(c, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
    p.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
}

} // namespace

bool MakeUserPictures(const QString& strSkinDir, bool dark)
{
    // Frame 0 is used by the dark skin, frame 2 by the light one; frame 1 is the accent.
    const QColor frames[3] = {QColor(200, 205, 212), QColor(60, 140, 220), QColor(80, 86, 96)};
    const QColor backs[3] = {QColor(140, 146, 156), QColor(40, 100, 170), QColor(150, 156, 166)};
    bool ok = true;
    ok &= Save(strSkinDir + "/User/TreeRole.png", 60, 20, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i)
            DrawGroup(p, 20.0 * i + 1, 18, backs[i], frames[i]);
    });
    ok &= Save(strSkinDir + "/User/TreeUser.png", 60, 20, [&](QPainter& p) {
        for (int i = 0; i < 3; ++i)
            DrawPerson(p, 20.0 * i + 2, 2, 16, frames[i]);
    });
    // The tools' pictures, and their greyed faces for while a role or user is being edited
    // (the tools are then disabled, not hidden).
    const auto tools = [&](const QString& suffix, const QColor& glyph, const QColor& accent, const QColor& cross) {
        ok &= Save(strSkinDir + "/User/AddRole" + suffix + ".png", 18, 18, [&](QPainter& p) {
            DrawGroup(p, 0, 13, glyph.darker(dark ? 130 : 70), glyph);
            DrawPlus(p, 13.5, 13.5, 3.5, accent);
        });
        ok &= Save(strSkinDir + "/User/AddUser" + suffix + ".png", 18, 18, [&](QPainter& p) {
            DrawPerson(p, 0, 1, 14, glyph);
            DrawPlus(p, 13.5, 13.5, 3.5, accent);
        });
        ok &= Save(strSkinDir + "/User/Delete" + suffix + ".png", 18, 18, [&](QPainter& p) {
            DrawPerson(p, 0, 1, 14, glyph);
            p.setPen(QPen(cross, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(10.5, 13.5), QPointF(16.5, 13.5));
        });
    };
    tools(QString(), dark ? QColor(210, 210, 210) : QColor(70, 70, 70), dark ? QColor(40, 110, 190) : QColor(60, 140, 220),
          QColor(220, 60, 40));
    const QColor grey = dark ? QColor(112, 116, 124) : QColor(168, 170, 174);
    tools(QStringLiteral("_d"), grey, grey, grey);
    return ok;
}

// Draws the skins' pictures and synthesises the alarm sounds into the stage tree.
// Everything is made here from shapes and tones, so the resources are the project's own.
// Usage: mireo_resgen <stage folder>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include "WidgetPictures.h"
#include "ListCtrlPictures.h"
#include "UserPictures.h"
#include "VistrelPictures.h"
#include "PlaybackPictures.h"
#include "DevicePictures.h"
#include "PlaybackPagePictures.h"
#include "LiveViewPictures.h"
#include "PtzPictures.h"
#include "SysConfigPictures.h"
#include "EmapPictures.h"
#include "MainWindowPictures.h"
#include "LoginPictures.h"
#include "ArmingPictures.h"
#include "TourTaskPictures.h"
#include "EventPictures.h"
#include "DownloadPictures.h"
#include "RecordPlanPictures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "PictureFile.h"

namespace {

// Colours of one skin, passed to the tab, tree, style and login background drawings below. main
// fills it by position (fg, fgPass, bg, accent), and all four fields have the same type, so
// reordering them would swap colours without a compile error.
struct Palette
{
    QColor fg;       // strokes
    QColor fgPass;   // strokes of the hover ("_pass") state
    QColor bg;       // tab bar
    // Fills the title square, the folder icon, the ticked box, the radio dot and the login header
    // band. Lightened, it is also the hover background of the tab buttons.
    QColor accent;
};

using Drawer = std::function<void(QPainter&, const QRectF&, const Palette&, const QColor&)>;

// Pointer to the shared picture writer, called with path, width, height and a drawing callback. A
// function pointer carries no default arguments, so a call has to pass every parameter.
constexpr auto SavePng = &resgen::SavePicture;

// Selects a round-ended stroke and clears the brush, so that shapes drawn next are outlines. A
// caller that wants a fill must set its own brush; DrawSpeaker and DrawWarning do so first and
// then call this to go back to strokes.
void Pen(QPainter& p, const QColor& c, qreal w = 2.0)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// ---- tab-bar pictures ---------------------------------------------------------------------

void DrawPlus(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 2.5);
    // QRectF's right and bottom are the exact edges, so in the 28-pixel box both strokes run from
    // 6 to 22 and cross at 14.
    p.drawLine(QPointF(r.center().x(), r.top() + 6), QPointF(r.center().x(), r.bottom() - 6));
    p.drawLine(QPointF(r.left() + 6, r.center().y()), QPointF(r.right() - 6, r.center().y()));
}

void DrawList(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 2.0);
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + 7 + i * 5;
        p.drawLine(QPointF(r.left() + 6, y), QPointF(r.right() - 6, y));
    }
}

void DrawClose(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 2.0);
    // Insetting by 7 turns the 28-pixel box into a square from 7 to 21, whose diagonals form the
    // cross.
    const QRectF a = r.adjusted(7, 7, -7, -7);
    p.drawLine(a.topLeft(), a.bottomRight());
    p.drawLine(a.topRight(), a.bottomLeft());
}

void DrawMin(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 2.0);
    p.drawLine(QPointF(r.left() + 7, r.center().y() + 4), QPointF(r.right() - 7, r.center().y() + 4));
}

void DrawMax(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 1.6);
    p.drawRect(r.adjusted(7, 7, -7, -7));
}

// Two overlapping windows. The front one is a full square from (6, 9) to (19, 22); the rear one is
// the same square shifted by 3 to the right and up. Only its uncovered outline is drawn, as an
// open line, because nothing is filled that could hide the rest.
void DrawReinstate(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 1.6);
    p.drawRect(r.adjusted(6, 9, -9, -6));
    p.drawPolyline(QPolygonF() << QPointF(r.left() + 9, r.top() + 9) << QPointF(r.left() + 9, r.top() + 6)
                               << QPointF(r.right() - 6, r.top() + 6) << QPointF(r.right() - 6, r.bottom() - 9)
                               << QPointF(r.right() - 9, r.bottom() - 9));
}

void DrawUser(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 1.8);
    p.drawEllipse(QPointF(r.center().x(), r.top() + 9), 4, 4);
    // QPainter takes angles in sixteenths of a degree, counter-clockwise from three o'clock. 0 to
    // 180 * 16 is thus the upper half of the ellipse, which makes the shoulders: the top is at y
    // 14 and the ends at y 21.
    p.drawArc(QRectF(r.left() + 5, r.top() + 14, r.width() - 10, 14), 0, 180 * 16);
}

void DrawSetting(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 1.8);
    const QPointF m = r.center();
    p.drawEllipse(m, 3.5, 3.5);
    // Eight teeth, 45 degrees apart, each a short spoke from radius 6 to radius 8.5.
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(m.x() + 6 * std::cos(a), m.y() + 6 * std::sin(a)),
                   QPointF(m.x() + 8.5 * std::cos(a), m.y() + 8.5 * std::sin(a)));
    }
    // The outer ring has the radius at which the spokes begin, so it joins them into one wheel.
    p.drawEllipse(m, 6, 6);
}

void DrawCpu(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    Pen(p, c, 1.5);
    const QRectF chip = r.adjusted(8, 8, -8, -8);
    p.drawRect(chip);
    for (int i = 0; i < 3; ++i) {
        // Spreads three pins evenly, 2 pixels in from the chip's corners. In the 28-pixel box the
        // chip spans 8 to 20, so the pins stand at 10, 14 and 18 and stick out 3 pixels above and
        // below.
        const qreal t = chip.left() + 2 + i * (chip.width() - 4) / 2;
        p.drawLine(QPointF(t, chip.top()), QPointF(t, chip.top() - 3));
        p.drawLine(QPointF(t, chip.bottom()), QPointF(t, chip.bottom() + 3));
    }
}

// Draws the filled speaker body, then either two sound waves (bOn) or a cross to its right. It
// takes no palette, so its signature differs from Drawer and MakeTabImages calls it directly
// instead of through the item table.
void DrawSpeaker(QPainter& p, const QRectF& r, const QColor& c, bool bOn)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const qreal x = r.left() + 6, y = r.center().y();
    p.drawPolygon(QPolygonF() << QPointF(x, y - 3) << QPointF(x + 4, y - 3) << QPointF(x + 9, y - 8)
                              << QPointF(x + 9, y + 8) << QPointF(x + 4, y + 3) << QPointF(x, y + 3));
    Pen(p, c, 1.6);
    if (bOn) {
        // From -60 degrees over a span of 120, the arcs open evenly around three o'clock, so the
        // waves face away from the horn.
        p.drawArc(QRectF(x + 6, y - 6, 8, 12), -60 * 16, 120 * 16);
        p.drawArc(QRectF(x + 6, y - 9, 13, 18), -60 * 16, 120 * 16);
    } else {
        p.drawLine(QPointF(x + 12, y - 4), QPointF(x + 19, y + 4));
        p.drawLine(QPointF(x + 19, y - 4), QPointF(x + 12, y + 4));
    }
}

void DrawWarning(QPainter& p, const QRectF& r, const Palette&, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF() << QPointF(r.center().x(), r.top() + 4) << QPointF(r.right() - 4, r.bottom() - 5)
                              << QPointF(r.left() + 4, r.bottom() - 5));
    // The exclamation mark is white in both skins, since it lies on the coloured triangle and not
    // on the page.
    Pen(p, Qt::white, 2.0);
    p.drawLine(QPointF(r.center().x(), r.top() + 10), QPointF(r.center().x(), r.bottom() - 11));
    // A point drawn with a round-capped pen comes out as a dot of the pen's width, here 2 pixels.
    p.drawPoint(QPointF(r.center().x(), r.bottom() - 8));
}

// Writes each tab-bar button twice from one drawing function, at rest and hovered, then the single
// pictures that have no hover state. Returns false if any picture failed.
bool MakeTabImages(const QString& strDir, const Palette& pal)
{
    // A new button needs only a row here, provided its function fits Drawer and draws relative to
    // the rectangle it is given.
    struct Item { const char* name; const char* pass; Drawer draw; };
    const Item items[] = {
        {"addtab.png", "addtab_pass.png", DrawPlus},
        {"tab_list.png", "tab_list_pass.png", DrawList},
        {"close.png", "close_pass.png", DrawClose},
        {"min.png", "min_pass.png", DrawMin},
        {"max.png", "max_pass.png", DrawMax},
        {"reinstate.png", "reinstate_pass.png", DrawReinstate},
        {"user.png", "user_pass.png", DrawUser},
        {"setting.png", "setting_pass.png", DrawSetting},
    };
    // Results are gathered with &=, which evaluates its right side even after a failure. One
    // picture that cannot be written therefore does not stop the others from being made. The
    // functions below and main work the same way.
    bool bOk = true;
    const QRectF r(0, 0, 28, 28);
    for (const Item& it : items) {
        bOk &= SavePng(strDir + "/" + it.name, 28, 28, [&](QPainter& p) { it.draw(p, r, pal, pal.fg); });
        bOk &= SavePng(strDir + "/" + it.pass, 28, 28, [&](QPainter& p) {
            // The hover background has to be painted before the glyph, or it would cover it. The
            // resting picture gets no background from here.
            p.fillRect(r, pal.accent.lighter(170));
            it.draw(p, r, pal, pal.fgPass);
        });
    }
    // A coloured square with a plain bar beside it, standing where a logo and a name would be; no
    // text is drawn, so no font is needed.
    bOk &= SavePng(strDir + "/title.png", 120, 28, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        p.drawRoundedRect(QRectF(4, 6, 16, 16), 3, 3);
        p.setBrush(pal.fg);
        p.drawRect(QRectF(26, 12, 80, 4));
    });
    bOk &= SavePng(strDir + "/blank.png", 28, 28, [&](QPainter& p) { p.fillRect(r, pal.bg); });
    bOk &= SavePng(strDir + "/cpu.png", 28, 28, [&](QPainter& p) { DrawCpu(p, r, pal, pal.fg); });
    bOk &= SavePng(strDir + "/cpu_red.png", 28, 28, [&](QPainter& p) { DrawCpu(p, r, pal, QColor(220, 40, 40)); });
    bOk &= SavePng(strDir + "/alarm_voice_on.png", 28, 28, [&](QPainter& p) { DrawSpeaker(p, r, pal.fg, true); });
    bOk &= SavePng(strDir + "/alarm_voice_off.png", 28, 28, [&](QPainter& p) { DrawSpeaker(p, r, pal.fg, false); });
    bOk &= SavePng(strDir + "/alarm_warning.png", 28, 28,
                   [&](QPainter& p) { DrawWarning(p, r, pal, QColor(230, 150, 20)); });
    return bOk;
}

// ---- tree icons --------------------------------------------------------------------------

void DrawCameraShape(QPainter& p, const QColor& body, bool bDome)
{
    // All coordinates here and in DrawBadge are fixed for a 16 x 16 picture, the size
    // MakeTreeIcons asks for; another size would need new numbers. The outline is derived from the
    // body colour, so one colour argument sets the whole icon.
    p.setPen(QPen(body.darker(150), 1));
    p.setBrush(body);
    if (bDome) {
        // A chord over 180 degrees gives the upper half of the ellipse, closed by a straight edge
        // at y 10. The flat bar from 9 to 11 then covers that edge as the ceiling plate.
        p.drawChord(QRectF(2, 3, 12, 14), 0, 180 * 16);
        p.drawRect(QRectF(2, 9, 12, 2));
    } else {
        p.drawRect(QRectF(1, 5, 10, 6));
        p.drawPolygon(QPolygonF() << QPointF(11, 7) << QPointF(15, 5) << QPointF(15, 11) << QPointF(11, 9));
    }
}

void DrawBadge(QPainter& p, const QColor& c)
{
    // The badge fills the lower right corner from 10 to 16 and overlaps the camera, so it must be
    // drawn after the camera shape.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(10, 10, 6, 6));
}

// Writes the 16 x 16 device tree icons. State is told by colour (green online, grey offline, blue
// monitor), while playback keeps the green body and adds an orange badge.
bool MakeTreeIcons(const QString& strDir, const Palette& pal)
{
    const QColor online(40, 170, 70), offline(150, 150, 150), monitor(40, 120, 220), playback(220, 140, 30);
    // The name is the file name without its extension, which the loop adds. The callbacks capture
    // the colours above by reference, so the table must not outlive this call.
    struct Item { const char* name; std::function<void(QPainter&)> draw; };
    const Item items[] = {
        {"Group", [&](QPainter& p) {
             p.setPen(QPen(pal.accent.darker(140), 1));
             p.setBrush(pal.accent);
             p.drawRect(QRectF(1, 5, 14, 9));
             p.drawRect(QRectF(1, 3, 6, 2));
         }},
        {"DVROnline", [&](QPainter& p) {
             p.setPen(QPen(online.darker(150), 1));
             p.setBrush(online);
             p.drawRect(QRectF(1, 5, 14, 7));
         }},
        {"DVROffline", [&](QPainter& p) {
             p.setPen(QPen(offline.darker(150), 1));
             p.setBrush(offline);
             p.drawRect(QRectF(1, 5, 14, 7));
         }},
        {"CameraMonitor", [&](QPainter& p) { DrawCameraShape(p, monitor, false); }},
        {"CameraOnline", [&](QPainter& p) { DrawCameraShape(p, online, false); }},
        {"CameraPlayback", [&](QPainter& p) { DrawCameraShape(p, online, false); DrawBadge(p, playback); }},
        {"IPCOnline", [&](QPainter& p) { DrawCameraShape(p, online, true); }},
        {"IPCOffline", [&](QPainter& p) { DrawCameraShape(p, offline, true); }},
        {"IPCMonitor", [&](QPainter& p) { DrawCameraShape(p, monitor, true); }},
        {"IPCPlayback", [&](QPainter& p) { DrawCameraShape(p, online, true); DrawBadge(p, playback); }},
        {"AlarmIn", [&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(220, 60, 50));
             p.drawEllipse(QRectF(3, 3, 10, 10));
         }},
        {"AlarmOut", [&](QPainter& p) {
             p.setPen(QPen(QColor(220, 60, 50), 2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(3, 3, 10, 10));
         }},
    };
    bool bOk = true;
    for (const Item& it : items)
        bOk &= SavePng(strDir + "/" + it.name + ".png", 16, 16, it.draw);
    return bOk;
}

// Pictures the style sheet refers to through the folder placeholder.
bool MakeStyleImages(const QString& strDir, const Palette& pal)
{
    bool bOk = true;
    bOk &= SavePng(strDir + "/checkbox_off.png", 14, 14, [&](QPainter& p) {
        Pen(p, pal.fg, 1.2);
        // Inset by 1.5 so that the 1.2-pixel stroke, 0.6 to each side of the line, stays inside
        // the 14-pixel picture instead of being cut at its edge.
        p.drawRect(QRectF(1.5, 1.5, 11, 11));
    });
    bOk &= SavePng(strDir + "/checkbox_on.png", 14, 14, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        p.drawRect(QRectF(1, 1, 12, 12));
        Pen(p, Qt::white, 2);
        p.drawPolyline(QPolygonF() << QPointF(3.5, 7) << QPointF(6, 9.5) << QPointF(10.5, 4.5));
    });
    // The radio button's round, empty and chosen, drawn as the check box's square is.
    bOk &= SavePng(strDir + "/radio_off.png", 14, 14, [&](QPainter& p) {
        Pen(p, pal.fg, 1.2);
        p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    });
    // The chosen one keeps the same ring (the accent alone reads under 3:1 on the light page).
    bOk &= SavePng(strDir + "/radio_on.png", 14, 14, [&](QPainter& p) {
        Pen(p, pal.fg, 1.2);
        p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        // The dot spans 4 to 10 and the ring's inner edge lies at about 2.1, which leaves a gap of
        // nearly 2 pixels between them.
        p.drawEllipse(QRectF(4, 4, 6, 6));
    });
    bOk &= SavePng(strDir + "/arrow_down.png", 10, 6, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.fg);
        p.drawPolygon(QPolygonF() << QPointF(0, 0) << QPointF(10, 0) << QPointF(5, 6));
    });
    return bOk;
}

// ---- alarm sounds ------------------------------------------------------------------------

void PutLe(QByteArray& b, uint32_t v, int n)
{
    // Writes the lowest n bytes of v, least significant first, as WAV requires, whatever the
    // host's byte order. For example 8000 (0x1F40) with n = 4 gives 40 1F 00 00.
    for (int i = 0; i < n; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

// 16-bit mono PCM WAV of nBeeps beeps alternating two tones.
bool WriteWav(const QString& strPath, double f1, double f2, int nBeeps)
{
    const int nRate = 8000;
    const double beep = 0.16, gap = 0.06;
    // Each beep and its pause last 0.22 s, about 1760 samples at 8000 Hz; three beeps make about
    // 5280 samples, or 0.66 s.
    const int nSamples = int(nRate * nBeeps * (beep + gap));
    QByteArray pcm;
    pcm.reserve(nSamples * 2);
    for (int i = 0; i < nSamples; ++i) {
        const double t = double(i) / nRate;
        // k is the number of the beep and local the time since it began. At t = 0.25, k is 1 and
        // local 0.03, so the second tone sounds at full level; from local 0.16 on there is
        // silence.
        const int k = int(t / (beep + gap));
        const double local = t - k * (beep + gap);
        double s = 0;
        if (local < beep) {
            // Fades each beep in and out over 10 ms: at local 0.005 the factor is 0.5, from 0.01
            // it is 1. The sine runs on t, not local, so a beep may start in mid-wave and would
            // click without the fade.
            const double env = std::min(1.0, std::min(local, beep - local) / 0.01);
            s = 0.45 * env * std::sin(2 * M_PI * ((k % 2) ? f2 : f1) * t);
        }
        // Samples are signed; the casts and the mask keep the two's complement pattern, so -1 is
        // stored as FF FF. The 0.45 factor keeps the peak near 14745, far from the 16-bit limit.
        PutLe(pcm, uint32_t(int16_t(s * 32767)) & 0xffff, 2);
    }
    QByteArray wav("RIFF");
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and
    // 8 for the data chunk's header make 36, plus the samples.
    PutLe(wav, 36 + pcm.size(), 4);
    wav.append("WAVEfmt ");
    // Length of the format chunk's body, that is of the six fields written next.
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2);           // PCM
    PutLe(wav, 1, 2);           // mono
    PutLe(wav, nRate, 4);
    // Bytes per second, then bytes per sample frame, then bits per sample. All three follow from
    // 16-bit mono and must change together if the format does.
    PutLe(wav, nRate * 2, 4);
    PutLe(wav, 2, 2);
    PutLe(wav, 16, 2);
    wav.append("data");
    PutLe(wav, pcm.size(), 4);
    wav.append(pcm);

    // QFile does not create folders. The result of mkpath is not looked at here, since a missing
    // folder makes the open below fail.
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile f(strPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size()) {
        std::fprintf(stderr, "mireo_resgen: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
}

// The login dialog's background (also the updater's window): a rounded card whose transparent
// corners give a frameless window its shape, with a plain middle for a ring and a status line.
bool MakeLoginBackground(const QString& strPath, const Palette& pal)
{
    const int w = 754, h = 473;
    return SavePng(strPath, w, h, [&](QPainter& p) {
        const QRectF card(4, 4, w - 8, h - 8);
        QLinearGradient fill(card.topLeft(), card.bottomLeft());
        fill.setColorAt(0.0, pal.accent.lighter(115));
        // The two stops are 0.001 apart, less than half a pixel on the 465-pixel card, so the
        // gradient breaks sharply here. The header band ends at about y 92 (4 + 0.19 * 465).
        fill.setColorAt(0.19, pal.accent);
        fill.setColorAt(0.191, pal.bg);
        fill.setColorAt(1.0, pal.bg.darker(104));
        p.setPen(QPen(pal.accent.darker(130), 1.5));
        p.setBrush(fill);
        p.drawRoundedRect(card, 14, 14);
        // A few quiet arcs in the header band, kept inside the card.
        QPainterPath clip;
        clip.addRoundedRect(card, 14, 14);
        // The circles are centred near the top right corner with radii 60, 88, 116 and 144, so
        // parts of them would otherwise fall outside the card and spoil its transparent margin.
        p.setClipPath(clip);
        p.setPen(QPen(QColor(255, 255, 255, 60), 2));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(w - 120, 20), 60 + 28 * i, 60 + 28 * i);
        p.setClipping(false);
    });
}

// Writes the same 17 file names into each language folder. The pitch tells the alarms apart and
// the number of beeps tells the folders apart.
bool MakeSounds(const QString& strStage)
{
    const char* const files[] = {
        "alarm sensor", "motion detect", "video shelter", "video lost", "diskfull", "disk error",
        "sound", "disconnect", "analyze", "face", "human", "car", "flame", "ebike", "helmet",
        "loiter", "license",
    };
    struct Folder { const char* name; int nBeeps; };
    const Folder folders[] = {{"en", 3}, {"zh_cn", 4}, {"else", 2}};
    bool bOk = true;
    for (const Folder& fo : folders) {
        int i = 0;
        for (const char* name : files) {
            // The pitch follows the position in the list, so inserting or moving a name changes
            // the sounds after it. The pairs run from 520/650 Hz to 1160/1450 Hz, well below the
            // 4000 Hz that an 8000 Hz rate can carry.
            const double f1 = 520 + 40 * i, f2 = f1 * 1.25;
            bOk &= WriteWav(strStage + "/sound/" + fo.name + "/" + name + ".wav", f1, f2, fo.nBeeps);
            ++i;
        }
    }
    return bOk;
}

} // namespace

// Builds both skins, then the resources that are made once per run. Returns 0 when everything was
// written, 1 when something failed and 2 when the stage folder argument is missing. No
// QGuiApplication is created: painting shapes on a QImage works without one, but drawing text
// would need it.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mireo_resgen <stage folder>\n");
        return 2;
    }
    const QString strStage = QString::fromLocal8Bit(argv[1]);
    const Palette white{QColor(70, 70, 70), QColor(20, 20, 20), QColor(245, 245, 245), QColor(60, 140, 220)};
    const Palette blank{QColor(210, 210, 210), QColor(255, 255, 255), QColor(40, 42, 48), QColor(40, 110, 190)};
    bool bOk = true;
    // make_pair turns the names into plain char pointers, so both pairs have one type and can
    // share a braced list.
    for (const auto& skin : {std::make_pair("ResourcesWhite", white), std::make_pair("ResourcesBlank", blank)}) {
        const QString strSkin = strStage + "/" + skin.first;
        bOk &= MakeTabImages(strSkin + "/TabImages", skin.second);
        bOk &= MakeTreeIcons(strSkin + "/TreeIcon", skin.second);
        bOk &= MakeStyleImages(strSkin + "/Images", skin.second);
        // These functions take a dark flag instead of the palette, so a colour changed above does
        // not reach them. The flag is derived from the folder name: true for ResourcesBlank, the
        // dark skin, and false for ResourcesWhite.
        bOk &= MakeWidgetPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeListCtrlPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeUserPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeVistrelSkinPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakePlaybackPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakePlaybackPagePictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeDevicePictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeLiveViewPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakePtzPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeSysConfigPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeEmapPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeMainWindowPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeLoginPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeArmingPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeTourTaskPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeEventPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeDownloadPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
        bOk &= MakeRecordPlanPictures(strSkin, strSkin.endsWith(QLatin1String("ResourcesBlank")));
    }
    // Made once, with the light palette and in the light skin's folder.
    bOk &= MakeLoginBackground(strStage + "/ResourcesWhite/TabImages/bg.png", white);
    bOk &= MakeVistrelResources(strStage);
    bOk &= MakeSounds(strStage);
    return bOk ? 0 : 1;
}

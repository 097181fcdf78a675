/*
 * Computes where the title pictures are painted and which button a point hits, from picture sizes
 * and a few window measures. The strip buttons follow the tab bar from the left, while the window
 * buttons and the group beside them are measured back from the right edge. Painting rectangles and
 * hit zones repeat the same sums separately, so a change to one has to be made in the other. Hover
 * and press also use different bounds on purpose of their own methods. The capacity functions
 * reserve the same widths to find how many tabs fit.
 */
#include "mainframe/TitleArea.h"

#include <QString>

TitlePictureSizes TitlePictureSizes::FromPixmaps(const QVector<QPixmap>& pixmaps)
{
    TitlePictureSizes s;
    for (int i = 0; i < PIC_COUNT && i < pixmaps.size(); ++i)
        s.size[i] = pixmaps[i].isNull() ? QSize(0, 0) : pixmaps[i].size();
    return s;
}

namespace {
// Open leaves out both ends, so a picture of width 0 is never hit, and the pixel between two
// neighbours belongs to neither. Closed takes both ends, so neighbours share a pixel and the zone
// tested first gets it.
bool Open(int lo, int v, int hi) { return lo < v && v < hi; }
bool Closed(int lo, int v, int hi) { return lo <= v && v <= hi; }
}  // namespace

// ---- main window ---------------------------------------------------------------------------

QRect MainTitleLayout::TitleRect() const { return QRect(0, 0, pics.w(PIC_TITLE), tbh); }
QRect MainTitleLayout::TabListRect() const { return QRect(A(), 0, pics.w(PIC_TABLIST), tbh); }
// With a strip 500 wide, a title picture of 120 and a list picture of 30, the button stands at x =
// 650 while the list button shows and at 620 otherwise.
QRect MainTitleLayout::AddTabRect() const
{
    return QRect(A() + (listShown ? pics.w(PIC_TABLIST) : 0), 0, pics.w(PIC_ADDTAB), tbh);
}
// The window buttons line up leftwards from here. With W = 1280, M = 10 and pictures 30 wide,
// close starts at 1240, maximise at 1210 and minimise at 1180.
QRect MainTitleLayout::CloseRect() const
{
    return QRect(W - pics.w(PIC_CLOSE) - M, T, pics.w(PIC_CLOSE), pics.h(PIC_CLOSE));
}
QRect MainTitleLayout::MaxRect() const
{
    return QRect(W - pics.w(PIC_CLOSE) - pics.w(PIC_MAX) - M, T, pics.w(PIC_MAX), pics.h(PIC_MAX));
}
QRect MainTitleLayout::ReinstateRect() const
{
    return QRect(W - pics.w(PIC_CLOSE) - pics.w(PIC_REINSTATE) - M, T, pics.w(PIC_REINSTATE),
                 pics.h(PIC_REINSTATE));
}
// Placed by the width of the maximise picture in both window states, so it does not move when the
// window is maximised.
QRect MainTitleLayout::MinRect() const
{
    return QRect(W - pics.w(PIC_CLOSE) - pics.w(PIC_MAX) - pics.w(PIC_MIN) - M, T, pics.w(PIC_MIN),
                 pics.h(PIC_MIN));
}
// The left edge at W - 130 anchors the whole group: settings, user, alarm number and alarm voice
// each add their width to its left. The same 130 stands in both hit tests and in MainTabCapacity
// and must change with them.
QRect MainTitleLayout::CpuRect() const { return QRect(W - 130, T + 5, pics.w(PIC_CPU), pics.h(PIC_CPU)); }
QRect MainTitleLayout::SettingRect() const
{
    return QRect(W - 130 - pics.w(PIC_SETTING), T + 5, pics.w(PIC_SETTING), pics.h(PIC_SETTING));
}
QRect MainTitleLayout::UserRect() const
{
    return QRect(W - 130 - pics.w(PIC_SETTING) - pics.w(PIC_USER), T + 5, pics.w(PIC_USER), pics.h(PIC_USER));
}
QRect MainTitleLayout::AlarmNumRect() const
{
    return QRect(W - 130 - pics.w(PIC_SETTING) - pics.w(PIC_USER) - pics.w(PIC_ALARM_WARNING), T + 5,
                 pics.w(PIC_ALARM_WARNING), pics.h(PIC_ALARM_WARNING));
}
QRect MainTitleLayout::AlarmVoiceRect() const
{
    return QRect(W - 130 - pics.w(PIC_SETTING) - pics.w(PIC_USER) - pics.w(PIC_ALARM_WARNING) - pics.w(PIC_VOICE_ON),
                 T + 5, pics.w(PIC_VOICE_ON), pics.h(PIC_VOICE_ON));
}

int MainTitleLayout::WindowButtonAt(QPoint p) const
{
    const int x = p.x(), y = p.y();
    const int wc = pics.w(PIC_CLOSE), wx = pics.w(PIC_MAX), wn = pics.w(PIC_MIN);
    // One height, that of the minimise picture, serves all three window buttons. This row is
    // tested before the group below, so it wins where the two overlap.
    const bool rowY = Closed(T, y, T + pics.h(PIC_MIN));
    if (rowY && Open(W - wc - M, x, W - M))
        return TB_CLOSE;
    if (rowY && Open(W - wc - wx - M, x, W - wc - M))
        return maximised ? TB_REINSTATE : TB_MAX;
    if (rowY && Open(W - wc - wx - wn - M, x, W - wc - wx - M))
        return TB_MIN;
    const int r = W - 130, ws = pics.w(PIC_SETTING), wu = pics.w(PIC_USER), wa = pics.w(PIC_ALARM_WARNING);
    const int top = T + 5;
    if (Open(r, x, r + pics.w(PIC_CPU)) && Open(top, y, top + pics.h(PIC_CPU)))
        return TB_CPU;
    if (Open(r - ws, x, r) && Open(top, y, top + pics.h(PIC_SETTING)))
        return TB_SETTING;
    if (Open(r - ws - wu, x, r - ws) && Open(top, y, top + pics.h(PIC_USER)))
        return TB_USER;
    if (Open(r - ws - wu - wa, x, r - ws - wu) && Open(top, y, top + pics.h(PIC_ALARM_WARNING)))
        return TB_ALARMNUM;
    if (Open(r - ws - wu - wa - pics.w(PIC_VOICE_ON), x, r - ws - wu - wa) && Open(top, y, top + pics.h(PIC_VOICE_ON)))
        return TB_ALARMVOICE;
    return TB_NONE;
}

// The zones are smaller than the pictures: the add button skips its first 10 pixels and last 8
// rows, the list button its last 10 rows. With A() = 620, a list picture of 30 and an add picture
// of 40, add is hit from 660 to 690, or from 630 to 660 without the list button.
int MainTitleLayout::StripButtonAt(QPoint p) const
{
    const int x = p.x(), y = p.y(), a = A(), L = pics.w(PIC_TABLIST), Aw = pics.w(PIC_ADDTAB), Ah = pics.h(PIC_ADDTAB);
    if (listShown) {
        if (Closed(a + L + 10, x, a + L + Aw) && Closed(0, y, Ah - 8))
            return TB_ADDTAB;
        if (Closed(a, x, a + L) && Closed(0, y, Ah - 10))
            return TB_TABLIST;
        return TB_NONE;
    }
    if (Closed(a + 10, x, a + Aw) && Closed(0, y, Ah - 8))
        return TB_ADDTAB;
    return TB_NONE;
}

int MainTitleLayout::HoverAt(QPoint p) const
{
    int hover = WindowButtonAt(p);
    // TB_NONE is 0, so a strip button replaces the window button found before only when there is
    // one.
    if (const int strip = StripButtonAt(p))
        hover = strip;
    // Outside the strip right of the tabs nothing stays lit.
    if (!(p.y() <= pics.h(PIC_ADDTAB) && p.x() >= A()))
        hover = TB_NONE;
    return hover;
}

bool MainTitleLayout::TooltipZoneHolds(int b, QPoint p) const
{
    if (b == TB_ADDTAB || b == TB_TABLIST) {
        const QRect r = b == TB_ADDTAB ? AddTabRect() : TabListRect();
        if (b == TB_TABLIST && !listShown)
            return false;
        // Takes the whole width of the picture, without the 10 pixel gap of StripButtonAt.
        // QRect::right() would be one less than left plus width, hence the sum.
        return Closed(r.left(), p.x(), r.left() + r.width()) && Closed(0, p.y(), pics.h(PIC_ADDTAB));
    }
    // The state counts too: a tooltip due for TB_MAX no longer holds once the window is maximised,
    // as the same spot then answers TB_REINSTATE.
    const int at = WindowButtonAt(p);
    return at == b;
}

// Unlike the hover test, this goes by the tab bar's vertical extent and the full picture widths.
// At the shared edge the list button wins: with A() = 620 and a list picture of 30, x = 650 is the
// list and 651 the add button.
int MainTitleLayout::PressStripAt(QPoint p) const
{
    const int x = p.x(), y = p.y(), a = A(), L = pics.w(PIC_TABLIST), Aw = pics.w(PIC_ADDTAB);
    if (!Closed(tabBarTop, y, tabBarBottom))
        return TB_NONE;
    if (listShown) {
        if (Closed(a, x, a + L))
            return TB_TABLIST;
        if (Closed(a + L, x, a + L + Aw))
            return TB_ADDTAB;
        return TB_NONE;
    }
    return Closed(a, x, a + Aw) ? TB_ADDTAB : TB_NONE;
}

int MainTitleLayout::PressWindowAt(QPoint p) const
{
    const int x = p.x(), y = p.y();
    const int wc = pics.w(PIC_CLOSE), wx = pics.w(PIC_MAX), wn = pics.w(PIC_MIN);
    const bool rowY = Closed(T, y, T + pics.h(PIC_MIN));
    if (rowY && Open(W - wc - M, x, W - M))
        return TB_CLOSE;
    if (rowY && Open(W - wc - wx - M, x, W - wc - M))
        return maximised ? TB_REINSTATE : TB_MAX;
    if (rowY && Open(W - wc - wx - wn - M, x, W - wc - wx - M))
        return TB_MIN;
    const int r = W - 130, ws = pics.w(PIC_SETTING), wu = pics.w(PIC_USER), wa = pics.w(PIC_ALARM_WARNING);
    const int top = T + 5;
    // Closed bounds here, where hovering uses open ones, so the order settles shared edges: x = r
    // goes to the CPU picture and x = r - ws to the settings button.
    if (Closed(r, x, r + pics.w(PIC_CPU)) && Closed(top, y, top + pics.h(PIC_CPU)))
        return TB_CPU;
    // The settings button reaches as far down as the user picture.
    if (Closed(r - ws, x, r) && Closed(top, y, top + pics.h(PIC_USER)))
        return TB_SETTING;
    if (Closed(r - ws - wu, x, r - ws) && Closed(top, y, top + pics.h(PIC_USER)))
        return TB_USER;
    if (Open(r - ws - wu - wa, x, r - ws - wu) && Open(top, y, top + pics.h(PIC_ALARM_WARNING)))
        return TB_ALARMNUM;
    if (Open(r - ws - wu - wa - pics.w(PIC_VOICE_ON), x, r - ws - wu - wa) && Open(top, y, top + pics.h(PIC_VOICE_ON)))
        return TB_ALARMVOICE;
    return TB_NONE;
}

// ---- floating window -----------------------------------------------------------------------

QRect ChildTitleLayout::TitleRect() const { return QRect(0, 0, pics.w(PIC_TITLE), H); }
// B + the title width plays the part that A() has in the main window.
QRect ChildTitleLayout::TabListRect() const { return QRect(B + pics.w(PIC_TITLE), 0, pics.w(PIC_TABLIST), H); }
QRect ChildTitleLayout::AddTabRect() const
{
    return QRect(B + pics.w(PIC_TITLE) + (listShown ? pics.w(PIC_TABLIST) : 0), 0, pics.w(PIC_ADDTAB), H);
}
QRect ChildTitleLayout::CloseRect() const
{
    return QRect(W - pics.w(PIC_CLOSE) - m, top, pics.w(PIC_CLOSE), pics.h(PIC_CLOSE));
}
QRect ChildTitleLayout::MaxRect() const
{
    // One rectangle serves both states here; the picture for the current state sets its width and
    // height.
    const TitlePic pic = maximised ? PIC_REINSTATE : PIC_MAX;
    return QRect(W - pics.w(PIC_CLOSE) - pics.w(pic) - m, top, pics.w(pic), pics.h(pic));
}
QRect ChildTitleLayout::MinRect() const
{
    return QRect(W - pics.w(PIC_CLOSE) - pics.w(PIC_MAX) - pics.w(PIC_MIN) - m, top, pics.w(PIC_MIN), pics.h(PIC_MIN));
}

int ChildTitleLayout::WindowButtonAt(QPoint p) const
{
    const int x = p.x(), y = p.y();
    const int C = pics.w(PIC_CLOSE), X = pics.w(PIC_MAX), N = pics.w(PIC_MIN);
    if (!Closed(top, y, top + pics.h(PIC_MIN)))
        return TB_NONE;
    if (Open(W - C - m, x, W - m))
        return TB_CLOSE;
    if (Open(W - C - X - m, x, W - C - m))
        return maximised ? TB_REINSTATE : TB_MAX;
    if (Open(W - C - X - N - m, x, W - C - X - m))
        return TB_MIN;
    return TB_NONE;
}

int ChildTitleLayout::StripButtonAt(QPoint p) const
{
    // T is the title picture's width here and A the add picture's, not the button row and strip
    // end that these letters mean in MainTitleLayout.
    const int x = p.x(), y = p.y(), T = pics.w(PIC_TITLE), L = pics.w(PIC_TABLIST), A = pics.w(PIC_ADDTAB);
    const int Ah = pics.h(PIC_ADDTAB);
    if (listShown) {
        if (Closed(0, y, Ah - 8) && Closed(B + T + L + 10, x, B + T + L + A))
            return TB_ADDTAB;
        if (Closed(0, y, Ah - 10) && Closed(B + T, x, B + T + L))
            return TB_TABLIST;
        return TB_NONE;
    }
    if (Closed(0, y, Ah - 8) && Closed(B + T + 10, x, B + T + A))
        return TB_ADDTAB;
    return TB_NONE;
}

int ChildTitleLayout::HoverAt(QPoint p) const
{
    int hover = WindowButtonAt(p);
    if (const int strip = StripButtonAt(p))
        hover = strip;
    // The negated form of the main window's test: below the add picture or left of the strip's
    // end, even a window button found above is dropped.
    if (p.y() > pics.h(PIC_ADDTAB) || p.x() < B + pics.w(PIC_TITLE))
        hover = TB_NONE;
    return hover;
}

QString AlarmCountText(int count)
{
    // 99 still shows as "99"; 100 is the first count to show "99+".
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

int MainTabCapacity(int W, const TitlePictureSizes& p)
{
    // The list button's room is taken off even while it is hidden, so showing it does not change
    // the capacity. With W = 1280, title 120, add 40, and list and the four group pictures 30
    // each, 840 pixels remain, which is 8 tabs at the 100 pixels sizeHint gives each.
    const int room = W - p.w(PIC_ADDTAB) - p.w(PIC_TABLIST) - p.w(PIC_TITLE) - 130 - p.w(PIC_SETTING) -
                     p.w(PIC_USER) - p.w(PIC_ALARM_WARNING) - p.w(PIC_VOICE_ON);
    // A capacity below 0 would make the strip show no tab and list every one as hidden.
    return room > 0 ? room / 100 : 0;
}

int ChildTabCapacity(int W, const TitlePictureSizes& p)
{
    // A flat 100 pixels stands for the window buttons: with W = 640 and the same three strip
    // pictures, 350 remain and 3 tabs fit.
    const int room = W - p.w(PIC_ADDTAB) - p.w(PIC_TABLIST) - p.w(PIC_TITLE) - 100;
    return room > 0 ? room / 100 : 0;
}

#pragma once
// Geometry of the painted title areas of the main window and the floating tab windows: where
// each picture goes and which button a pointer position hovers or presses. Plain values, so
// the zones can be checked without a screen.

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

// Index of a title picture in the skin's tab-bar picture list (CSkinImages::m_TabPixmaps).
enum TitlePic {
    PIC_ADDTAB = 0, PIC_ADDTAB_PASS, PIC_TABLIST, PIC_TABLIST_PASS, PIC_TITLE, PIC_BLANK,
    PIC_CLOSE, PIC_CLOSE_PASS, PIC_MIN, PIC_MIN_PASS, PIC_MAX, PIC_MAX_PASS, PIC_REINSTATE,
    PIC_REINSTATE_PASS, PIC_USER, PIC_USER_PASS, PIC_SETTING, PIC_SETTING_PASS, PIC_CPU,
    PIC_CPU_RED, PIC_VOICE_ON, PIC_VOICE_OFF, PIC_ALARM_WARNING, PIC_COUNT
};

// Buttons of a title area by hover number.
enum TitleButton {
    TB_NONE = 0, TB_ADDTAB = 1, TB_TABLIST = 2, TB_CLOSE = 3, TB_MAX = 4, TB_REINSTATE = 5,
    TB_MIN = 6, TB_CPU = 7, TB_SETTING = 8, TB_USER = 9, TB_ALARMNUM = 10, TB_ALARMVOICE = 11
};

// Sizes of the title pictures; a picture that did not load is 0 x 0.
struct TitlePictureSizes
{
    QSize size[PIC_COUNT];
    static TitlePictureSizes FromPixmaps(const QVector<QPixmap>& pixmaps);
    int w(TitlePic p) const { return size[p].width(); }
    int h(TitlePic p) const { return size[p].height(); }
};

// The main window's title area.
struct MainTitleLayout
{
    TitlePictureSizes pics;
    int W = 0;             // window width
    int T = 0;             // y of the window buttons ("top" of QPainterColor.ini)
    int M = 0;             // right margin of the window buttons: 10 in the light skin
    int tbw = 0, tbh = 0;  // tab bar size
    int tabBarTop = 0, tabBarBottom = 0;  // the tab bar's rectangle, vertically
    bool listShown = false;
    bool maximised = false;

    int A() const { return tbw + pics.w(PIC_TITLE); }
    QRect TitleRect() const;
    QRect TabListRect() const;
    QRect AddTabRect() const;
    QRect CloseRect() const;
    QRect MaxRect() const;        // max.png's rectangle
    QRect ReinstateRect() const;  // reinstate.png's rectangle
    QRect MinRect() const;
    QRect CpuRect() const;
    QRect SettingRect() const;
    QRect UserRect() const;
    QRect AlarmNumRect() const;
    QRect AlarmVoiceRect() const;

    // Window buttons and the right-hand group, first zone holding p (hover bounds).
    int WindowButtonAt(QPoint p) const;
    // Strip buttons (add tab, tab list), hover bounds.
    int StripButtonAt(QPoint p) const;
    // The hover number after a pointer move to p (TB_NONE when nothing is lit).
    int HoverAt(QPoint p) const;
    // Whether the pointer still rests on button b when its delayed tooltip fires.
    bool TooltipZoneHolds(int b, QPoint p) const;
    // A left press at p: the strip action (TB_ADDTAB, TB_TABLIST or none) and the window action.
    int PressStripAt(QPoint p) const;
    int PressWindowAt(QPoint p) const;
};

// A floating tab window's title area.
struct ChildTitleLayout
{
    TitlePictureSizes pics;
    int W = 0;
    int B = 0, H = 0;   // tab strip width and height
    int top = 0;
    int m = 0;
    bool listShown = false;
    bool maximised = false;

    QRect TitleRect() const;
    QRect TabListRect() const;
    QRect AddTabRect() const;
    QRect CloseRect() const;
    QRect MaxRect() const;
    QRect MinRect() const;
    int WindowButtonAt(QPoint p) const;
    int StripButtonAt(QPoint p) const;
    int HoverAt(QPoint p) const;
};

// The text shown on the unhandled-alarm picture.
QString AlarmCountText(int count);
// Tabs that fit into the main window's strip at width W (never below 0).
int MainTabCapacity(int W, const TitlePictureSizes& pics);
// Tabs that fit into a floating window's strip at width W (never below 0).
int ChildTabCapacity(int W, const TitlePictureSizes& pics);

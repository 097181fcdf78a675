#pragma once
// Looking at pages as their user sees them: the skin a test program runs under (its road is
// dressed with that skin as start-up dresses the program),
// the screen grabbed into a PNG, and small measures of what a grab shows.

#include "RoadKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/AppContext.h"

namespace looks {

// The skin comes from MIREO_LOOKS_SKIN ("white" or "dark"): each program is built once and
// CTest runs it once per skin. A program built with MIREO_LOOKS_DARK=1 is dark whatever the
// variable says.
inline bool Dark()
{
#if defined(MIREO_LOOKS_DARK)
    if (MIREO_LOOKS_DARK)
        return true;
#endif
    return DarkRun();
}
inline const SkinChoice& Skin()
{
    return Dark() ? kDarkSkin : kWhiteSkin;
}
inline QString SkinTag()
{
    return Dark() ? QStringLiteral("dark") : QStringLiteral("white");
}

// Road options for this program's skin: the road kit dresses the application with it exactly
// as start-up does.
inline roadkit::RoadOptions Road()
{
    roadkit::RoadOptions options;
    options.skin = Skin();
    return options;
}

// The application sheet taken off while the main window and its pages are still whole: taken
// off after them, it would repolish pages the page factory keeps past their main window.
inline void Undress()
{
    UndressApplication();
}

// Lets the program run for ms milliseconds.
inline void Wait(int ms)
{
    bridgetest::PumpUntil([] { return false; }, ms);
}

// The main window's sizes the looks are measured at, with their tags in PNG names.
struct WindowSize {
    int w, h;
    const char* tag;
};
constexpr WindowSize kWindowSizes[] = {{1024, 768, "1024"}, {1280, 1024, "1280"}};

// The whole screen, and a PNG of it under build/screenshots named <name>_<skin>.png.
inline QImage Screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}
inline QImage Shot(const QString& name)
{
    const QImage image = Screen();
    ScreenshotCheck::SavePng(image, name + QLatin1Char('_') + SkinTag());
    return image;
}

// A widget's rectangle on the screen.
inline QRect OnScreen(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

inline int Luma(QRgb c)
{
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

// The most frequent colour of a rectangle: the background of what is drawn there.
inline QRgb Dominant(const QImage& image, const QRect& r)
{
    QHash<QRgb, int> n;
    const QRect c = r & image.rect();
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            ++n[image.pixel(x, y) & 0xFFFFFF];
    QRgb best = 0;
    int most = -1;
    for (auto it = n.cbegin(); it != n.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// Pixels of a rectangle that stand out from its background by more than `step` in some channel:
// the marks of a picture or a text drawn there. A blank box has none inside its border.
inline int Marks(const QImage& image, const QRect& r, int step = 60)
{
    const QRgb bg = Dominant(image, r);
    int marks = 0;
    const QRect c = r & image.rect();
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(bg)) > step || std::abs(qGreen(p) - qGreen(bg)) > step ||
                std::abs(qBlue(p) - qBlue(bg)) > step)
                ++marks;
        }
    return marks;
}

// The largest brightness difference between a rectangle's background and anything drawn on it.
inline int Contrast(const QImage& image, const QRect& r)
{
    const int bg = Luma(Dominant(image, r));
    int most = 0;
    const QRect c = r & image.rect();
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            most = std::max(most, std::abs(Luma(image.pixel(x, y)) - bg));
    return most;
}

// "class #name 'text'" for failure messages.
inline QString Describe(const QWidget* w)
{
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    return QStringLiteral("%1 #%2 '%3' at %4,%5 %6x%7")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text)
        .arg(OnScreen(w).x())
        .arg(OnScreen(w).y())
        .arg(w->width())
        .arg(w->height());
}

}  // namespace looks

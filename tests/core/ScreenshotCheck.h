#pragma once
// Screenshot helpers for the Xvfb tests: save a picture under the build tree and measure how
// much a rectangle of it varies (a blank region has one colour).

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include "TestPaths.h"


namespace ScreenshotCheck {

// Writes image as <build>/screenshots/<name>.png; returns the path, empty on failure.
inline QString SavePng(const QImage& image, const QString& name)
{
    // Screenshot programs (MIREO_BUILD_SCREENSHOTS) write to the build's folder, others to their
    // working folder.
#ifdef MIREO_BUILD_SCREENSHOTS
    const QString dir = QString::fromStdString(testpaths::ScreenshotDir());
#else
    const QString dir = QStringLiteral("screenshots");
#endif
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path, "PNG") ? path : QString();
}

// Number of pixels inside rect (clipped to the image) whose red, green and blue each lie within
// tolerance of colour's.
inline int CountNear(const QImage& img, const QRect& rect, const QColor& colour, int tolerance = 40)
{
    int n = 0;
    const QRect r = rect.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// Number of distinct colours (alpha included) inside rect, clipped to the image.
inline int DistinctColours(const QImage& image, const QRect& rect)
{
    const QRect r = rect.intersected(image.rect());
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            colours.insert(line[x]);
    }
    return colours.size();
}

} // namespace ScreenshotCheck

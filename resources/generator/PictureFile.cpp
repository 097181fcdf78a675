/*
 * Renders a caller's drawing into a transparent image and writes it as PNG, with failure reported
 * on stderr and in the result.
 */
#include "PictureFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace resgen {

bool SavePicture(const QString& strPath, int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block destroys the painter before the save reads the image.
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

}  // namespace resgen

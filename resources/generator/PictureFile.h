// Writes one generated picture: a transparent ARGB image of the size, drawn antialiased,
// saved as PNG with its folder made first.
#pragma once

#include <QString>

#include <functional>

class QPainter;

namespace resgen {

bool SavePicture(const QString& strPath, int w, int h, const std::function<void(QPainter&)>& draw);

}  // namespace resgen

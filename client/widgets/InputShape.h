#pragma once
// The part of a top-level window that takes the pointer, on X servers: presses, motion and
// hover outside the given rectangles go to whatever lies under the window, while the whole
// window is still drawn (a widget mask would cut the picture too). The X libraries are opened
// at run time, so nothing new is linked; off X, or when they cannot be opened, nothing changes.

#include <QRect>
#include <QVector>

class QWidget;

namespace InputShape {

enum class Result
{
    Set,         // the server took the shape
    NotYet,      // the window is not known to the server yet: try again after the event loop ran
    Unavailable  // no X server, no shape extension, or not a native top-level window
};

// rects: in the window's own coordinates; an empty list takes no pointer input at all.
Result Limit(QWidget* window, const QVector<QRect>& rects);

}  // namespace InputShape

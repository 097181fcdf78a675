#pragma once
// Pictures of the arming time editors and the event configuration page: the bars' fill, the
// draw and erase cursors, the page's switches, markers and row buttons.

#include <QString>

// Into one skin folder. False when a picture cannot be written.
bool MakeArmingPictures(const QString& strSkinDir, bool dark);

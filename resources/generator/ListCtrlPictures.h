#pragma once
// Pictures of the list controls: the edit and search button strips (four 18-pixel states:
// normal, hover, pressed, disabled), the tick pictures and the calendar's arrows.

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeListCtrlPictures(const QString& strSkinDir, bool dark);

#pragma once
// Pictures of the live view page: the side column's tab buttons (selected and not, each with a
// hover form) and the e-map and tour buttons of the grid's bar.

#include <QString>

// Draws them into "<skin>/LiveView"; dark selects the dark skin's colours. False when a picture
// cannot be written.
bool MakeLiveViewPictures(const QString& strSkinDir, bool dark);

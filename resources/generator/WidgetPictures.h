#pragma once
// Pictures of the common widgets (message box, toast, dialog frame, PTZ pad, CPU/RAM meter).

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeWidgetPictures(const QString& strSkinDir, bool dark);

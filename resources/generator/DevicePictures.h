#pragma once
// Pictures of the device list page: the tool bar strips (four 20-pixel frames: dark skin,
// hover, pressed, light skin), the two-frame online state strip and the row buttons.

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeDevicePictures(const QString& strSkinDir, bool dark);

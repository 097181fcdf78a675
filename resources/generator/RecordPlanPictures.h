#pragma once
// Pictures of the record plan page: the two left buttons (strips of four frames: dark skin at
// rest, hover, pressed, light skin at rest), the three record-type colours of the week bars,
// the draw and erase cursors, and the channel tile's picture and delete button.

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeRecordPlanPictures(const QString& strSkinDir, bool dark);

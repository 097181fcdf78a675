#pragma once
// Pictures of the system settings dialog's navigation column: the marked and the plain
// button background ("TabImages/itemcheck.png", "TabImages/itemuncheck.png"), and the play
// button of the alarm sound file ("Dialog/sound.png").

#include <QString>

// Draws them into one skin folder unless they are there already; dark selects the dark
// skin's colours. False when a picture cannot be written.
bool MakeSysConfigPictures(const QString& strSkinDir, bool dark);

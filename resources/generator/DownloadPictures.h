#pragma once
// Pictures of the download list ("/Playback/"): the tool row's icon strips (pause, start,
// delete), the failed row's error icon and the rows' own buttons.

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeDownloadPictures(const QString& strSkinDir, bool dark);

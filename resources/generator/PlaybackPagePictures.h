#pragma once
// Pictures of the playback page ("/Playback/"): the tab buttons' icon strips and backgrounds,
// the fold button's backgrounds, the record type icons and the result rows' buttons.

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakePlaybackPagePictures(const QString& strSkinDir, bool dark);

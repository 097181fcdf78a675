#pragma once
// Pictures of the grid library's playback bar: the day ruler's thumb and the bar's buttons.

#include <QString>

// Into one skin folder: "playback/PlaybackThumb.png" and "playback/Bar/<object name>.png"
// with "_on.png" (hover or checked). False when a picture cannot be written.
bool MakePlaybackPictures(const QString& strSkinDir, bool dark);

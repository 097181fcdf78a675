#pragma once
// Pictures of the e-map: the hot point icons ("/Emap/map_camera.png", "map_Alarm.png",
// "map_scene.png") and the tree icons "Emap" and "close_white" (the latter only when no other
// drawing made it).

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeEmapPictures(const QString& strSkinDir, bool dark);

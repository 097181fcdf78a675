#pragma once
// Pictures of the user page: the role and user tree icons (three 20-pixel frames side by side:
// dark skin, hover, light skin) and the add-role, add-user and delete buttons.

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeUserPictures(const QString& strSkinDir, bool dark);

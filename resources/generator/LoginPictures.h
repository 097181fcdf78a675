#pragma once
// Pictures of the login dialogs (user and password icons, information sign, eye button, the
// wizard's step headers) and, for the dark skin, the login background.

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeLoginPictures(const QString& strSkinDir, bool dark);

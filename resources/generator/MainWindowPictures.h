#pragma once
// Pictures of the main window: the page pictures of the tab strip, the program icon and the
// four-frame menu strips under "/TabImages/", and the launcher tiles under "/Newtab/".

#include <QString>

// Into one skin folder. False when a picture cannot be written.
bool MakeMainWindowPictures(const QString& strSkinDir, bool dark);

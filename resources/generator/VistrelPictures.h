#pragma once
// Pictures of the video window grid library: the switch-bar button states and icons of the
// resources folder beside the program, and per skin the surfaces' PTZ and drag cursors and
// the empty-window picture.

#include <QString>

// Into <stage>/Resources/buttons and <stage>/Resources/icons. False when a picture cannot be written.
bool MakeVistrelResources(const QString& strStage);
// Into one skin folder: "/VideoWidget/" cursors and "/LiveView/wndBackGround.png".
bool MakeVistrelSkinPictures(const QString& strSkinDir, bool dark);

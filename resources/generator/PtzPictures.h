#pragma once
// Pictures of the live view page's side panels: the PTZ column's small buttons (normal and
// hover/checked forms) in "<skin>/LiveView/Ptz" and the saved-view icon "<skin>/Common/view.png".

#include <QString>

// False when a picture cannot be written.
bool MakePtzPictures(const QString& strSkinDir, bool dark);

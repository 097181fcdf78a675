#pragma once
// Pictures of the tour and task page: the add and delete buttons of the plan list (strips of
// four frames: dark skin at rest, hover, pressed, light skin at rest), one layout picture per
// window count a task tile shows, the add-task tile and the small tile and table buttons.

#include <QString>

// Draws them into one skin folder; dark selects the dark skin's colours. False when a
// picture cannot be written.
bool MakeTourTaskPictures(const QString& strSkinDir, bool dark);

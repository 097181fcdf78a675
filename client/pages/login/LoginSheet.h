#pragma once
// The login dialogs' style sheet and background picture from the skin.

#include <QPixmap>
#include <QString>

namespace LoginSheet {

// "loginsheet.qss" of the skin's style-sheet folder (UTF-8) with every ".*?" replaced by the
// skin folder; empty when the file cannot be read.
QString Read();
// The skin's "/TabImages/bg.png"; null when it is missing.
QPixmap Background();
// A picture of the skin folder ("/TabImages/Information.png").
QString SkinFile(const QString& strRelative);

} // namespace LoginSheet

#pragma once
// What the system settings dialog takes from outside itself, replaceable for tests: the file
// choosers of backup and restore, the sound player, the program path for start with the
// system, and the two calls into the main window.

#include <QString>

#include <functional>

class QWidget;

struct SystemConfigSeams
{
    // parent, caption, proposed file or folder, filter; empty when nothing was chosen.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

    FileChooser saveFile;
    FileChooser openFile;
    std::function<void(const QString&)> playSound;
    std::function<QString()> programPath;
    // Shows or hides the floating alarm badge after the settings model.
    std::function<void()> refreshAlarmBadge;
    // Offers the restart after a language change.
    std::function<void()> restartApplication;
};

// The seams in use; every member starts at (and is put back to) the real one.
SystemConfigSeams& SystemConfigSeamsInUse();
void ResetSystemConfigSeams();

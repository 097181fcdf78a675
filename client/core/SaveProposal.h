#pragma once
// Where the client's save dialogs start: a file name, with its format's extension, in a folder
// of the user's own data that exists (made when missing). Never the program's folder, whose
// files a careless Enter would otherwise replace.

#include <QString>

// The per-user data folder of the client, created when missing; the home folder when it
// cannot be made or lies inside the program's folder.
QString UserDataFolder();

// The path a save dialog proposes: `baseName` + "." + `extension` in UserDataFolder().
QString SaveProposal(const QString& baseName, const QString& extension);

// True when the path names the program's folder or something inside it.
bool IsInsideProgramFolder(const QString& path);

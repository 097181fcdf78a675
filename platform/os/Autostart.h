#pragma once
// Start with the desktop session: an XDG autostart entry
// ($XDG_CONFIG_HOME or ~/.config)/autostart/<name>.desktop that runs the program.

#include <QString>

QString AutostartEntryPath(const QString& strName);
// Writes (enable) or removes (disable) the entry; true when the entry is as asked afterwards.
bool SetAutostart(const QString& strName, const QString& strProgramPath, bool bEnable);
bool IsAutostartEnabled(const QString& strName);

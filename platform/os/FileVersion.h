#pragma once
// The four-field version every program file of the system carries, read from the file itself
// without running it. The build embeds it as an ELF note (see cmake/MireoVersion.cmake).

#include <QString>

// Note name and type the build writes; the description is the version text, zero-terminated.
constexpr const char kVersionNoteName[] = "Mireo";
constexpr unsigned kVersionNoteType = 0x4d56;  // "MV"

// The embedded version ("1.0.0.0") of the program or library at strPath; empty when the file
// cannot be read, is no ELF file, or carries no well-formed version note.
QString OsReadFileVersion(const QString& strPath);

#pragma once
// Size and free space of the file system ("drive") that holds a path.

#include <cstdint>

#include <QString>

// Queries the file system holding the path; a path that does not exist yet is measured
// on its nearest existing parent folder. False (outputs 0) when nothing can be queried.
// freeBytes is the space available to this user.
bool OsQueryDiskSpace(const QString &path, uint64_t *totalBytes, uint64_t *freeBytes);

// Mount point of the file system holding the path (a path that does not exist yet: its nearest
// existing parent), with links resolved; empty when nothing can be found. Where the mount table
// cannot tell, the answer of OsMountPointByDevice.
QString OsMountPoint(const QString &path);

// The topmost folder above an existing path (or the path itself) on the same device: the root
// of its file system, found without the mount table. Empty when the path cannot be read.
QString OsMountPointByDevice(const QString &path);

/*
 * Measures a file system and finds where it is mounted, for paths that need not exist yet: both
 * queries first climb to the nearest existing parent. Space comes from statvfs. The mount point
 * comes from Qt's mount table, with a climb that compares device ids as the fallback.
 */
#include "platform/os/DiskSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

bool OsQueryDiskSpace(const QString &path, uint64_t *totalBytes, uint64_t *freeBytes)
{
    // Zeroed before the first check, so each failing return leaves 0; either pointer may be null.
    if (totalBytes)
        *totalBytes = 0;
    if (freeBytes)
        *freeBytes = 0;
    if (path.isEmpty())
        return false;

    QString probe = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        // The root is its own parent; without this stop the climb would never end.
        if (parent == probe)
            return false;
        probe = parent;
    }

    struct statvfs st {};
    if (::statvfs(QFile::encodeName(probe).constData(), &st) != 0)
        return false;
    // Block counts are in f_frsize units: 1000 blocks of 4096 give 4096000 bytes.
    const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    if (totalBytes)
        *totalBytes = uint64_t(st.f_blocks) * unit;
    if (freeBytes)
        *freeBytes = uint64_t(st.f_bavail) * unit;
    return true;
}

QString OsMountPoint(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString probe = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            return QString();
        probe = parent;
    }
    // A link may lead to another file system, so its target is what gets looked up.
    const QString real = QFileInfo(probe).canonicalFilePath();
    const QStorageInfo info(real.isEmpty() ? probe : real);
    if (info.isValid())
        return info.rootPath();
    // The mount table cannot tell (inside a chroot or a container whose /proc shows other
    // mounts): the file system's root is where the device id changes on the way up.
    return OsMountPointByDevice(real.isEmpty() ? probe : real);
}

QString OsMountPointByDevice(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString cur = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    if (::stat(QFile::encodeName(cur).constData(), &st) != 0)
        return QString();
    for (;;) {
        const QString parent = QFileInfo(cur).absolutePath();
        struct stat ps {};
        // With a disk mounted on /mnt/d, /mnt/d/a/b climbs to /mnt/d and stops there, since /mnt
        // has another device id.
        if (parent == cur || ::stat(QFile::encodeName(parent).constData(), &ps) != 0 || ps.st_dev != st.st_dev)
            return cur;
        cur = parent;
    }
}

/*
 * Opens libraries and finds their exports through the platform loader, and decides whether a path
 * lies inside a folder by comparing resolved paths.
 */
#include "logic/SdkModule.h"

#include "platform/os/LibraryLoader.h"

#include <QDir>
#include <QFileInfo>

namespace sdkmodule {

Handle Load(const QString& absolutePath, QString* error)
{
    return OsOpenLibrary(absolutePath, error);
}

void* ResolveExport(Handle module, const char* name)
{
    return OsResolveExport(module, name);
}

namespace {

// Resolves symbolic links of the longest existing leading part and appends the rest cleaned.
QString ResolvePath(const QString& path)
{
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString existing = clean;
    QString rest;
    // Walks up until a part exists. For /a/SDK/new/x.so with only /a/SDK present, existing ends as
    // /a/SDK and rest as new/x.so, so links are still resolved for files not yet there.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            existing = QStringLiteral("/");
            rest = clean.mid(1);
            break;
        }
        existing = clean.left(slash);
        rest = clean.mid(slash + 1);
    }
    QString canon = QFileInfo(existing).canonicalFilePath();
    if (canon.isEmpty())
        canon = existing;
    if (rest.isEmpty())
        return canon;
    return QDir::cleanPath(canon + QLatin1Char('/') + rest);
}

}  // namespace

bool IsInsideFolder(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString base = ResolvePath(folder);
    const QString target = ResolvePath(path);
    if (target == base)
        return true;
    // The closing slash keeps /a/SDK2 from counting as inside /a/SDK; a base of "/" already has
    // it.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return target.startsWith(prefix);
}

}  // namespace sdkmodule

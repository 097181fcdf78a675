#include "logic/SdkModule.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

namespace sdkmodule {

Handle Load(const QString& absolutePath, QString* error)
{
    if (absolutePath.isEmpty() || !QFileInfo(absolutePath).isAbsolute()) {
        if (error)
            *error = QStringLiteral("not an absolute path");
        return nullptr;
    }
    // RTLD_LOCAL: every adapter exports the same names; each is reached only through its handle.
    void* h = dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h && error) {
        const char* e = dlerror();
        *error = e ? QString::fromLocal8Bit(e) : QStringLiteral("unknown loader error");
    }
    return h;
}

void* ResolveExport(Handle module, const char* name)
{
    if (!module || !name || !*name)
        return nullptr;
    return dlsym(module, name);
}

namespace {

// Resolves symbolic links of the longest existing leading part and appends the rest cleaned.
QString ResolvePath(const QString& path)
{
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString existing = clean;
    QString rest;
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
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return target.startsWith(prefix);
}

}  // namespace sdkmodule

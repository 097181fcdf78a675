/*
 * Opens shared libraries by absolute path and looks up their exports by handle. COsLibrary holds
 * at most one handle and closes it on reload, Unload or destruction. Addresses got from Resolve
 * must not be used after that.
 */
#include "platform/os/LibraryLoader.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>

void *OsOpenLibrary(const QString &absolutePath, QString *error)
{
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath)) {
        if (error)
            *error = QStringLiteral("not an absolute library path: %1").arg(absolutePath);
        return nullptr;
    }
    // RTLD_LOCAL: libraries export the same names; each is reached only through its handle.
    void *handle = ::dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        // dlerror clears the message it returns, so it is read once and kept.
        const char *err = ::dlerror();
        *error = err ? QString::fromLocal8Bit(err) : QStringLiteral("cannot load %1").arg(absolutePath);
    }
    return handle;
}

void *OsResolveExport(void *handle, const char *name)
{
    // glibc's dlsym takes a null handle as RTLD_DEFAULT and would search the whole process.
    if (!handle || !name || !*name)
        return nullptr;
    return ::dlsym(handle, name);
}

COsLibrary::~COsLibrary()
{
    Unload();
}

bool COsLibrary::Load(const QString &absolutePath)
{
    // The old library goes first, so a failed load leaves none loaded.
    Unload();
    m_handle = OsOpenLibrary(absolutePath, &m_error);
    if (!m_handle)
        return false;
    m_error.clear();
    return true;
}

void COsLibrary::Unload()
{
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

void *COsLibrary::Resolve(const char *name) const
{
    return OsResolveExport(m_handle, name);
}

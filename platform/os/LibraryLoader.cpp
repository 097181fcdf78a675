#include "platform/os/LibraryLoader.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>

COsLibrary::~COsLibrary()
{
    Unload();
}

bool COsLibrary::Load(const QString &absolutePath)
{
    Unload();
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath)) {
        m_error = QStringLiteral("not an absolute library path: %1").arg(absolutePath);
        return false;
    }
    m_handle = ::dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *err = ::dlerror();
        m_error = err ? QString::fromLocal8Bit(err) : QStringLiteral("cannot load %1").arg(absolutePath);
        return false;
    }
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
    if (!m_handle || !name)
        return nullptr;
    return ::dlsym(m_handle, name);
}

#pragma once
// Run-time library loading by absolute path; exports are resolved by name at each call.

#include <QString>

class COsLibrary
{
public:
    COsLibrary() = default;
    ~COsLibrary();
    COsLibrary(const COsLibrary &) = delete;
    COsLibrary &operator=(const COsLibrary &) = delete;

    // Loads the library at an absolute path (a relative path is refused, so the library
    // search path is never consulted). Unloads a library loaded before.
    bool Load(const QString &absolutePath);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    // Address of an export, or null when the library or the name is missing.
    void *Resolve(const char *name) const;
    // Text of the last loading failure.
    QString ErrorString() const { return m_error; }

private:
    void *m_handle = nullptr;
    QString m_error;
};

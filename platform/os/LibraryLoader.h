#pragma once
// Run-time library loading by absolute path; exports are resolved by name at each call.

#include <QString>

// Opens the library at an absolute path (relative paths are refused, so the library search
// path is never consulted); null on failure with the loader's message in *error. The handle is
// never closed by these functions.
void *OsOpenLibrary(const QString &absolutePath, QString *error = nullptr);
// Address of an export by its plain name, or null when the handle or the name is missing.
void *OsResolveExport(void *handle, const char *name);

// Owns one loaded library and closes it when destroyed or reloaded.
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

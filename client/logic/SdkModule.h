#pragma once
// Run-time loading of adapter and player libraries. A library is opened by its absolute path and
// never closed while the program runs: adapters run threads and call back into the client, so
// their code must stay mapped until the process ends.

#include <QString>

namespace sdkmodule {

using Handle = void*;

// Opens the library at an absolute path; null on failure with the loader's message in *error.
Handle Load(const QString& absolutePath, QString* error = nullptr);

// The address of an export by its plain name, looked up anew on every call; null when the
// module is null or does not export it.
void* ResolveExport(Handle module, const char* name);

// True when the path, after resolving "." and ".." and symbolic links of existing parts, lies
// inside folder (itself resolved the same way). Used to keep SDKInfo.xml entries inside SDK/.
bool IsInsideFolder(const QString& folder, const QString& path);

}  // namespace sdkmodule

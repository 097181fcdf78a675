#pragma once
// Where a test or benchmark program finds the source tree's test data, the build's stage tree, its
// screenshot folder and the programs and libraries built for tests. The paths are read at run time
// from the mireo_test_paths library, whose one generated source the build writes (tests/CMakeLists.txt,
// mireo_test_path in cmake/MireoStage.cmake), and are kept out of every other compile command: an
// object then does not depend on where the checkout lies, and another checkout of the same commit
// takes it from the compiler cache.

#include <string>

namespace testpaths {

// <checkout>/tests/data
const std::string& DataDir();
// The build's stage tree (stage/bin, stage/ResourcesWhite, ...).
const std::string& StageDir();
// <build>/screenshots
const std::string& ScreenshotDir();
// A file the build registered under key (a test library, a helper program); an unknown key ends the
// program with a message.
const std::string& Path(const char* key);

// DataDir() or StageDir() followed by rel ("/media", "/bin/SDK").
inline std::string Data(const char* rel = "") { return DataDir() + rel; }
inline std::string Stage(const char* rel = "") { return StageDir() + rel; }

} // namespace testpaths

#if __has_include(<QString>)
#include <QString>

namespace testpaths {

inline QString QData(const char* rel = "") { return QString::fromStdString(Data(rel)); }
inline QString QStage(const char* rel = "") { return QString::fromStdString(Stage(rel)); }
inline QString QPath(const char* key) { return QString::fromStdString(Path(key)); }

} // namespace testpaths
#endif

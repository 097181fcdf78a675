/*
 * Runs COsLibrary against a real shared library, the Qt core already loaded in the test process,
 * through load, lookup by name and unload, and checks that relative and missing paths are refused
 * with an error text. A last test covers the conversion to and from the local encoding.
 */
#include "platform/os/LibraryLoader.h"
#include "platform/os/TextCodec.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QtGlobal>

namespace {

// Absolute path of the library that holds Qt's version function, as the loader saw it.
QString QtCorePath()
{
    // dladdr finds the file that holds a given function, which spares the test a fixed install
    // path. The empty result on failure is caught by the caller's check for a leading slash.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&qVersion), &info) || !info.dli_fname)
        return QString();
    return QString::fromLocal8Bit(info.dli_fname);
}

}  // namespace

TEST(OsLibraryLoader, LoadsByAbsolutePathAndResolvesByName)
{
    const QString path = QtCorePath();
    ASSERT_TRUE(path.startsWith('/')) << path.toStdString();

    COsLibrary lib;
    ASSERT_TRUE(lib.Load(path)) << lib.ErrorString().toStdString();
    EXPECT_TRUE(lib.IsLoaded());
    using VersionFn = const char *(*)();
    auto fn = reinterpret_cast<VersionFn>(lib.Resolve("qVersion"));
    ASSERT_NE(fn, nullptr);
    EXPECT_STREQ(fn(), qVersion());
    EXPECT_EQ(lib.Resolve("NoSuchExportInThisLibrary"), nullptr);
    EXPECT_EQ(lib.Resolve(nullptr), nullptr);

    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
    // The test itself still uses Qt, so this null reflects the unloaded state of the object, not a
    // library gone from memory.
    EXPECT_EQ(lib.Resolve("qVersion"), nullptr);
}

TEST(OsLibraryLoader, RefusesRelativeAndMissingPaths)
{
    COsLibrary lib;
    EXPECT_FALSE(lib.Load("libQt5Core.so.5"));  // never searched for
    EXPECT_FALSE(lib.ErrorString().isEmpty());
    EXPECT_FALSE(lib.Load("/no/such/folder/libnothing.so"));
    EXPECT_FALSE(lib.ErrorString().isEmpty());
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_FALSE(lib.Load(QString()));
}

TEST(OsTextCodec, LocalEncodingIsUtf8)
{
    const QString text = QString::fromUtf8("/rec/\xE5\xAF\x86\xC3\xA4.mp4");
    EXPECT_EQ(OsToLocal8Bit(text), text.toUtf8());
    EXPECT_EQ(OsFromLocal8Bit(OsToLocal8Bit(text)), text);
}

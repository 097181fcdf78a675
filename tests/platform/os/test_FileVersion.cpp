// The version a program file carries, read without running the file.
#include "platform/os/FileVersion.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "TestPaths.h"

TEST(FileVersion, ReadsTheVersionTheBuildEmbedded)
{
    EXPECT_EQ(OsReadFileVersion(testpaths::QPath("VERSIONED_PROGRAM")), QStringLiteral("3.1.4.15"));
}

TEST(FileVersion, EmptyWithoutAVersionNoteOrAnElfFile)
{
    QTemporaryDir dir;
    const QString text = dir.path() + "/text.txt";
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();
    QFile elfHead(testpaths::QPath("VERSIONED_PROGRAM"));
    ASSERT_TRUE(elfHead.open(QIODevice::ReadOnly));
    const QString cut = dir.path() + "/cut";
    QFile c(cut);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(elfHead.read(200));  // header only: the section table lies beyond the end
    c.close();

    for (const QString& path : {testpaths::QPath("UNVERSIONED_PROGRAM"), text, cut, dir.path() + "/missing", QString()})
        EXPECT_TRUE(OsReadFileVersion(path).isEmpty()) << qPrintable(path);
}

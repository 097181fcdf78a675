/*
 * Writes small ini texts into a temporary folder and checks how CIniFile turns them into entries
 * looked up as section, slash, key. Blanks around the equals sign belong to the key and value, a
 * later duplicate replaces an earlier one, and a path that cannot be read gives an empty map.
 */
#include "core/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString WriteFile(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("t.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

struct LookupCase
{
    const char* key;
    const char* expected;
};

TEST(IniFile, ParsesLinesExactlyAsWritten)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir,
        "top=before any section\n"
        "[System]\n"
        "Language = English\n"
        "; a comment line without the sign is ignored\n"
        "[S]\n"
        "a=b=c\n"
        "empty=\n"
        "dup=1\n"
        "dup=2\n"
        "[Tail] trailing\n"
        "k=v\r\n"
        "[String]\n"
        "Tip.Login success=\xe7\x99\xbb\xe5\xbd\x95\n");
    CIniFile ini(path);

    // "a=b=c" gives key a and value b: the text after the second sign is dropped. "[Tail]
    // trailing" loses just its brackets, and a line above the first header has an empty section
    // name.
    const LookupCase cases[] = {
        {"/top", "before any section"},
        {"System/Language ", " English"},
        {"System/Language", ""},
        {"S/a", "b"},
        {"S/empty", ""},
        {"S/dup", "2"},
        {"Tail trailing/k", "v"},
        {"Tail/k", ""},
        {"S/missing", ""},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(ini.Value(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected)) << c.key;
    EXPECT_EQ(ini.Value("String/Tip.Login success"), QString::fromUtf8("\xe7\x99\xbb\xe5\xbd\x95"));
}

TEST(IniFile, MissingOrEmptyPathGivesEmptyMap)
{
    CIniFile missing("/nonexistent/folder/x.ini");
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_TRUE(missing.Value("a/b").isEmpty());
    CIniFile none{QString()};
    EXPECT_EQ(none.Count(), 0);
}

} // namespace

/*
 * Builds throwaway program trees and runs CInitLanguage over them in the order it needs: Init
 * lists the language files found beside the program folder, SelectLanguage picks the one whose
 * Info section carries the name set in Config.ini, and Translate then answers from that file.
 * Without a selected language or a usable text, Translate hands back the key itself. The stage
 * tests at the end use the staged language files instead, checking one known text and that the
 * English and Chinese key sets agree.
 */
#include "core/InitLanguage.h"

#include "core/ClientSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace {

// A program folder "bin" with "Language" and "Organization" beside it.
class LanguageTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir(tmp.path()).mkpath("bin");
        QDir(tmp.path()).mkpath("Language");
        QDir(tmp.path()).mkpath("Organization");
        appDir = tmp.filePath("bin");
    }
    // The path is relative to the temporary root, and an existing file is truncated, so a test may
    // call this repeatedly for the same file. A failed ASSERT returns from this helper, not from
    // the test that called it.
    void Write(const QString& rel, const QByteArray& text)
    {
        QFile f(tmp.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void Config(const QByteArray& language)
    {
        Write("Organization/Config.ini", "[System]\nLanguage=" + language + "\n");
    }
    QString ConfigPath() const { return tmp.filePath("Organization/Config.ini"); }

    QTemporaryDir tmp;
    QString appDir;
};

TEST_F(LanguageTree, SelectsTheNamedLanguageAndTranslates)
{
    Write("Language/English.ini",
          "[Info]\nLanguage=English\nAuthor=A\n[String]\nTip.Login success=Logged in\n"
          "Tip.Empty=\nTip.a=b=never\n");
    Write("Language/Chinese.ini", "[Info]\nLanguage=Chinese\n[String]\nTip.Login success=\xe7\x99\xbb\n");
    Write("Language/notes.txt", "[Info]\nLanguage=Other\n");
    Write("Language/NoName.ini", "[Info]\nAuthor=B\n");
    Config("English");

    CInitLanguage lang;
    ASSERT_TRUE(lang.Init(appDir));
    ASSERT_EQ(lang.GetLanguageList().size(), 2);  // .txt and nameless files are not listed
    ASSERT_TRUE(lang.SelectLanguage(ConfigPath()));

    EXPECT_EQ(lang.Translate("Tip.Login success"), "Logged in");
    EXPECT_EQ(lang.Translate("Tip.Missing key"), "Tip.Missing key");
    EXPECT_EQ(lang.Translate("Tip.Empty"), "Tip.Empty");        // empty value shows the key
    EXPECT_EQ(lang.Translate("Tip.a=b"), "Tip.a=b");            // keys are cut at "="
    EXPECT_EQ(lang.Translate(" Tip.Login success"), " Tip.Login success");  // never trimmed
    // The path stays as it was joined from the program folder, with its ".." step unresolved, so a
    // comparison with a cleaned path would fail.
    EXPECT_TRUE(lang.GetLanguageFile().endsWith("/../Language/English.ini"));
    EXPECT_EQ(lang.GetLanguageName(lang.GetCurLanguageIndex()), "English");
    // Two languages are listed, so 5 and -1 both lie outside the list and must give an empty name.
    EXPECT_EQ(lang.GetLanguageName(5), "");
    EXPECT_EQ(lang.GetLanguageName(-1), "");
    EXPECT_EQ(lang.GetLocale().language(), QLocale::English);
}

TEST_F(LanguageTree, FallsBackToTheKeyWithoutAMatchingLanguage)
{
    Write("Language/English.ini", "[Info]\nLanguage=english\n[String]\nTip.X=Y\n");
    // The file declares "english" in lower case, so the configured "English" must not match: names
    // are compared with case. The index is 0 even after a refusal, so it cannot tell whether a
    // language was selected; the empty file path can.
    struct Case { const char* config; } cases[] = {{"English"}, {""}, {"Klingon"}};
    for (const Case& c : cases) {
        Config(c.config);
        CInitLanguage lang;
        lang.Init(appDir);
        EXPECT_FALSE(lang.SelectLanguage(ConfigPath())) << c.config;
        EXPECT_EQ(lang.Translate("Tip.X"), "Tip.X") << c.config;
        EXPECT_TRUE(lang.GetLanguageFile().isEmpty());
        EXPECT_EQ(lang.GetCurLanguageIndex(), 0);
    }
}

TEST_F(LanguageTree, ALanguageTheSettingsSavedIsSelectedAtTheNextStart)
{
    // Names as a language file may give them (its Info is read by the settings class, escapes
    // and quotes allowed), saved into Config.ini by the client as the settings dialog saves the
    // chosen language, then read back by the start-up's text reader.
    const char* const names[] = {"Portugu\xC3\xAAs", "Lang, B", "Lang;B", " blank ", "tab\t", "@at", "a\"b",
                                 "C:\\x", "\\\\share", "English"};
    int n = 0;
    // Commas, semicolons, outer blanks, a leading @, quotes and backslashes need quoting or
    // escaping in the ini format of QSettings, so these names match only if the start-up reader
    // undoes what the settings class wrote. "English" is the plain case.
    for (const char* raw : names) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        // With the files of the previous round gone, the list holds one entry and a match can come
        // from this round's name alone.
        for (const QString& f : QDir(tmp.filePath("Language")).entryList(QDir::Files))
            QFile::remove(tmp.filePath("Language/" + f));
        QFile::remove(ConfigPath());
        // A file name of its own each time: the settings class keeps a file it has read.
        const QString file = tmp.filePath(QStringLiteral("Language/L%1.ini").arg(++n));
        {
            // QSettings writes its file at the latest when it is destroyed at the end of this
            // block. The append below relies on that, so that the String section lands behind the
            // finished Info section.
            QSettings info(file, QSettings::IniFormat);
            info.setValue(QStringLiteral("Info/Language"), name);
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[String]\nTip.X=Translated\n");
        f.close();

        CClientSettings settings;
        // Has to precede the write: it ties the settings to this tree, so that the name lands in
        // the Config.ini which SelectLanguage reads below.
        settings.InitFolders(appDir);
        ASSERT_TRUE(settings.WriteConfigText(QStringLiteral("System/Language"), name));
        CInitLanguage lang;
        ASSERT_TRUE(lang.Init(appDir));
        ASSERT_EQ(lang.GetLanguageList().size(), 1);
        EXPECT_TRUE(lang.SelectLanguage(ConfigPath()));
        EXPECT_EQ(lang.Translate("Tip.X"), "Translated");
    }
}

TEST_F(LanguageTree, MissingLanguageFolderOrConfigTranslatesNothing)
{
    QDir(tmp.filePath("Language")).removeRecursively();
    // The config is valid, so the refusal below comes from the missing folder.
    Config("English");
    CInitLanguage lang;
    lang.Init(appDir);
    EXPECT_TRUE(lang.GetLanguageList().isEmpty());
    EXPECT_FALSE(lang.SelectLanguage(ConfigPath()));
    EXPECT_EQ(lang.Translate("Tip.X"), "Tip.X");

    CInitLanguage noConfig;
    noConfig.Init(appDir);
    EXPECT_FALSE(noConfig.SelectLanguage(tmp.filePath("Organization/none.ini")));
}

TEST_F(LanguageTree, TwoFilesOfOneLanguageSelectTheOneListedFirst)
{
    Write("Language/a.ini", "[Info]\nLanguage=English\n[String]\nTip.X=from a\n");
    Write("Language/b.ini", "[Info]\nLanguage=English\n[String]\nTip.X=from b\n");
    Config("English");
    CInitLanguage lang;
    lang.Init(appDir);
    ASSERT_EQ(lang.GetLanguageList().size(), 2);
    ASSERT_TRUE(lang.SelectLanguage(ConfigPath()));
    // The test does not assume which file is listed first. It ties the selected path to the first
    // entry and derives the expected text from that path.
    EXPECT_EQ(lang.GetLanguageFile(), lang.GetLanguageList().first()->strPath);
    const QString expected = lang.GetLanguageFile().endsWith("a.ini") ? "from a" : "from b";
    EXPECT_EQ(lang.Translate("Tip.X"), expected);
}

TEST(InitLanguageStage, ShippedLanguageFilesTranslateResultTexts)
{
    CInitLanguage lang;
    lang.Init(testpaths::QStage("/bin"));
    QStringList names;
    for (const LanguageEntry* e : lang.GetLanguageList())
        names << e->strLanguage;
    EXPECT_TRUE(names.contains("English"));
    EXPECT_TRUE(names.contains("Chinese"));

    // The config path is passed separately from the program folder, so a temporary file can choose
    // Chinese while the language files come from the stage.
    QTemporaryDir tmp;
    QFile f(tmp.filePath("Config.ini"));
    f.open(QIODevice::WriteOnly);
    f.write("[System]\nLanguage=Chinese\n");
    f.close();
    ASSERT_TRUE(lang.SelectLanguage(tmp.filePath("Config.ini")));
    EXPECT_EQ(lang.Translate("toolFuction.Unknown error!"), QString::fromUtf8("未知错误！"));
}

} // namespace

namespace {

// Returns the keys of the String section, each cut at its first equals sign. Sorting makes files
// with a different line order compare equal, and repeated keys are kept so that the caller can
// detect them.
QStringList StringKeys(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly | QIODevice::Text);
    QStringList keys;
    bool inStrings = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith('['))
            inStrings = line.trimmed() == "[String]";
        else if (inStrings && line.contains('='))
            keys << QString::fromUtf8(line.left(line.indexOf('=')));
    }
    keys.sort();
    return keys;
}

TEST(InitLanguageStage, EnglishAndChineseHoldTheSameKeys)
{
    const QString dir = testpaths::QStage("/Language/");
    QStringList en = StringKeys(dir + "English.ini");
    const QStringList zh = StringKeys(dir + "Chinese.ini");
    // Two empty lists would also compare equal, so this makes sure that keys were really read.
    EXPECT_GT(en.size(), 20);
    EXPECT_EQ(en, zh);
    // removeDuplicates changes the list and returns how many entries it removed, so it must follow
    // the comparison. As both lists are equal by then, one check covers both files.
    EXPECT_EQ(en.removeDuplicates(), 0);  // a repeated key would hide its first text
}

} // namespace

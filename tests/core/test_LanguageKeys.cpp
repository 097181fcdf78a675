// Every translation key the client's code asks for is answered by each shipped language file.
// The keys are gathered from the sources: the arguments of the translation calls, the keys kept
// in tables (texts of the translation contexts) and the named key constants.
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <string>
#include "TestPaths.h"

namespace {

// The source tree is two levels above the test data folder.
QString SourceRoot()
{
    return QDir::cleanPath(testpaths::QData("/../.."));
}

QSet<QString> KeysAskedForByTheCode()
{
    const QList<QRegularExpression> patterns = {
        // StoreTranslate("k"), TranslateText(QStringLiteral("k")), Translate("k"), Tr("k")
        QRegularExpression(QStringLiteral(
            R"re(\b(?:StoreTranslate|TranslateText|Translate|Tr)\(\s*(?:QStringLiteral\(|QLatin1String\(|QString::fromUtf8\(|QString\()?\s*"((?:[^"\\]|\\.)+)")re")),
        // keys in tables: texts of the translation contexts
        QRegularExpression(QStringLiteral(R"re("((?:toolFuction|Tip|Device|Alarm|Log)\.(?:[^"\\]|\\.)*)")re")),
        // named key constants
        QRegularExpression(QStringLiteral(R"re(TextKey\w*\s*=\s*"((?:[^"\\]|\\.)+)")re")),
    };
    QSet<QString> keys;
    QDirIterator it(SourceRoot() + QStringLiteral("/client"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (const QRegularExpression& re : patterns) {
            for (auto m = re.globalMatch(text); m.hasNext();)
                keys.insert(m.next().captured(1));
        }
    }
    return keys;
}

}  // namespace

TEST(LanguageKeys, EveryKeyTheCodeAsksForIsInEveryShippedLanguageFile)
{
    const QSet<QString> keys = KeysAskedForByTheCode();
    // The gathering itself works: keys of each kind are found.
    ASSERT_TRUE(keys.contains("DeviceGroud"));
    ASSERT_TRUE(keys.contains("toolFuction.Success!"));
    ASSERT_TRUE(keys.contains("Failed to open resource file in Chinese path"));

    const QDir languages(SourceRoot() + QStringLiteral("/resources/Language"));
    const QStringList files = languages.entryList({QStringLiteral("*.ini")}, QDir::Files);
    ASSERT_GE(files.size(), 2) << languages.path().toStdString();
    for (const QString& name : files) {
        CIniFile ini(languages.filePath(name));
        for (const QString& key : keys) {
            EXPECT_FALSE(ini.Value(QStringLiteral("String/") + key).isEmpty())
                << name.toStdString() << " lacks \"" << key.toStdString() << "\"";
        }
    }
}

#pragma once
// Small reader of INI-style text: every "key=value" line becomes an entry "section/key".
// Used for the selected language file (its String section is the dictionary) and to read
// System/Language from Config.ini before the settings model exists (through SettingsText, as the
// client writes a name that needs it in the settings writer's quoted form). Read once, never
// written.

#include <QMap>
#include <QString>

class CIniFile
{
public:
    explicit CIniFile(const QString& strPath);
    ~CIniFile();

    // The stored value of "section/key", empty when absent.
    QString Value(const QString& strKey) const;
    void SetValue(const QString& strKey, const QString& strValue);

    const QString& Path() const { return m_strPath; }
    int Count() const { return m_Values.size(); }

    // A value in the settings writer's form as the text it stands for, as the client's settings
    // reader takes it: quoted, with the writer's escapes ("\\", "\"", "\0", "\a", "\b", "\f",
    // "\n", "\r", "\t", "\v", "\x" and hex digits), or unquoted, without ";" or "," and with only
    // "\\" and "\""; a leading "@@" reads as "@". Any other value (a typed path's "\new", a
    // lone quote, an "@..." without the second "@") is given back as it stands, blanks included.
    static QString SettingsText(const QString& strValue);

private:
    void Load();

    QString m_strPath;
    QMap<QString, QString> m_Values;
};

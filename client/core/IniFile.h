#pragma once
// Small reader of INI-style text: every "key=value" line becomes an entry "section/key".
// Used for the selected language file (its String section is the dictionary) and to read
// System/Language from Config.ini before the settings model exists (its value read through
// configini::ClientText: a name in the settings writer's form as the name, anything else as it
// stands). Read once, never written.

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

private:
    void Load();

    QString m_strPath;
    QMap<QString, QString> m_Values;
};

#pragma once
// Process-wide translation: lists the language files beside the program, selects the one
// Config.ini names and answers every UI key from its String section (or with the key itself).

#include <QList>
#include <QLocale>
#include <QString>

class CIniFile;
class QWidget;

struct LanguageEntry
{
    QString strPath;      // program folder + "/../Language/" + file name
    QString strLanguage;  // Info/Language
    QString strAuthor;    // Info/Author
};

struct SkinEntry
{
    QString strName;
    QString strRelPath;   // "skin/" + name
};

class CInitLanguage
{
public:
    static CInitLanguage* GetInstance();

    bool Init(const QString& strAppDir);
    bool SelectLanguage(const QString& strConfigPath);
    QString Translate(const QString& strKey) const;

    QString GetLanguageFile() const;
    void GetLanguagePath(QString& strPath) const;
    int GetCurLanguageIndex() const;
    QString GetLanguageName(int nIndex) const;
    void TranslateWindowTitle(QWidget* pWidget) const;
    QLocale GetLocale() const;

    const QString& GetCurLanguageName() const { return m_strCurLanguage; }
    const QList<LanguageEntry*>& GetLanguageList() const { return m_Languages; }
    const QList<SkinEntry*>& GetSkinList() const { return m_Skins; }

    CInitLanguage();
    ~CInitLanguage();
    CInitLanguage(const CInitLanguage&) = delete;
    CInitLanguage& operator=(const CInitLanguage&) = delete;

private:
    void ScanLanguages();
    void ScanSkins();
    void AddLanguageFile(const QString& strFileName);
    void Clear();

    QString m_strAppDir;
    QString m_strCurLanguage;
    QString m_strSkinDirName;
    QList<LanguageEntry*> m_Languages;
    QList<SkinEntry*> m_Skins;
    LanguageEntry* m_pSelected = nullptr;
    CIniFile* m_pDictionary = nullptr;
};

// Shorthand used by every page.
inline QString TranslateText(const QString& strKey)
{
    return CInitLanguage::GetInstance()->Translate(strKey);
}

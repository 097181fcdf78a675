/*
 * Fills two owned lists, language files and skin folders, then picks the language whose
 * Info/Language equals the configured name and loads its file as the dictionary behind Translate.
 * Init must run before SelectLanguage: the selection searches the scanned list, and a new Init
 * discards both list and selection. The configured name is stored even when no file matches it,
 * and the locale and current index are worked out from that name rather than from the selected
 * entry. No lock guards the members.
 */
#include "core/InitLanguage.h"

#include "core/IniFile.h"
#include "core/WriterForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

CInitLanguage* CInitLanguage::GetInstance()
{
    // Created on first use on the GUI thread before other threads start; kept until exit.
    static CInitLanguage* s_pInstance = new CInitLanguage;
    return s_pInstance;
}

CInitLanguage::CInitLanguage()
    : m_strSkinDirName(QStringLiteral("skin"))
{
}

CInitLanguage::~CInitLanguage()
{
    Clear();
}

void CInitLanguage::Clear()
{
    // qDeleteAll frees the objects but leaves their pointers in the list. Without the clear() that
    // follows, the next Clear, from Init or the destructor, would delete them twice.
    qDeleteAll(m_Languages);
    m_Languages.clear();
    qDeleteAll(m_Skins);
    m_Skins.clear();
    // Points into m_Languages and owns nothing, so it is reset, not deleted; it would dangle once
    // the entries are gone.
    m_pSelected = nullptr;
    delete m_pDictionary;
    m_pDictionary = nullptr;
}

bool CInitLanguage::Init(const QString& strAppDir)
{
    Clear();
    m_strAppDir = strAppDir.isEmpty() ? QCoreApplication::applicationDirPath() : strAppDir;
    ScanLanguages();
    ScanSkins();
    return true;
}

void CInitLanguage::ScanLanguages()
{
    QDir dir(m_strAppDir + QStringLiteral("/../Language"));
    if (!dir.exists())
        return;
    // The pattern has no dot, so any name ending in "ini" matches. Unsorted leaves the order to
    // the file system, so a list index is no lasting identifier for a language.
    const QStringList files = dir.entryList(QStringList() << QStringLiteral("*ini"),
                                            QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& strFile : files)
        AddLanguageFile(strFile);
}

void CInitLanguage::AddLanguageFile(const QString& strFileName)
{
    const QString strPath = m_strAppDir + QStringLiteral("/../Language/") + strFileName;
    QSettings ini(strPath, QSettings::IniFormat);
    const QString strLanguage = ini.value(QStringLiteral("Info/Language")).toString();
    // The name is what SelectLanguage matches on, so a file without one could never be chosen and
    // is left out.
    if (strLanguage.isEmpty())
        return;
    auto* pEntry = new LanguageEntry;
    pEntry->strPath = strPath;
    pEntry->strLanguage = strLanguage;
    pEntry->strAuthor = ini.value(QStringLiteral("Info/Author")).toString();
    m_Languages.append(pEntry);
}

void CInitLanguage::ScanSkins()
{
    QDir dir(m_strAppDir + QLatin1Char('/') + m_strSkinDirName);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                            QDir::Unsorted);
    for (const QString& strName : names) {
        const QString strRel = m_strSkinDirName + QLatin1Char('/') + strName;
        if (!QFileInfo::exists(m_strAppDir + QLatin1Char('/') + strRel))
            continue;
        auto* pEntry = new SkinEntry;
        pEntry->strName = strName;
        pEntry->strRelPath = strRel;
        m_Skins.append(pEntry);
    }
}

bool CInitLanguage::SelectLanguage(const QString& strConfigPath)
{
    // An empty argument means the default file, located from the running program's folder and not
    // from the folder given to Init.
    QString strPath = strConfigPath;
    if (strPath.isEmpty())
        strPath = QDir(QCoreApplication::applicationDirPath()
                       + QStringLiteral("/../Organization/Config.ini")).absolutePath();

    CIniFile config(strPath);
    // Set before the search, so GetLocale and GetCurLanguageIndex see the configured name even if
    // no entry matches.
    m_strCurLanguage = configini::ClientText(config.Value(QStringLiteral("System/Language")).toUtf8());

    for (LanguageEntry* pEntry : qAsConst(m_Languages)) {
        if (pEntry->strLanguage != m_strCurLanguage)
            continue;
        // The first match wins when two files carry the same name; GetCurLanguageIndex searches in
        // the same order and so agrees.
        m_pSelected = pEntry;
        delete m_pDictionary;
        m_pDictionary = new CIniFile(pEntry->strPath);
        break;
    }
    return m_pSelected != nullptr;
}

QString CInitLanguage::Translate(const QString& strKey) const
{
    if (!m_pDictionary)
        return strKey;
    const QString strText = m_pDictionary->Value(QStringLiteral("String/%1").arg(strKey));
    // An entry with an empty value counts as untranslated: "String/Ok=" still shows "Ok".
    return strText.isEmpty() ? strKey : strText;
}

QString CInitLanguage::GetLanguageFile() const
{
    return m_pSelected ? m_pSelected->strPath : QString();
}

void CInitLanguage::GetLanguagePath(QString& strPath) const
{
    strPath = QStringLiteral("%1").arg(GetLanguageFile());
}

int CInitLanguage::GetCurLanguageIndex() const
{
    for (int i = 0; i < m_Languages.size(); ++i) {
        if (m_Languages.at(i)->strLanguage == m_strCurLanguage)
            return i;
    }
    // Also the answer when nothing matches or the list is empty, so 0 alone does not prove that
    // the first language is current.
    return 0;
}

QString CInitLanguage::GetLanguageName(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_Languages.size())
        return QString();
    return m_Languages.at(nIndex)->strLanguage;
}

void CInitLanguage::TranslateWindowTitle(QWidget* pWidget) const
{
    if (!pWidget || pWidget->windowTitle().isEmpty())
        return;
    // The title itself is the key and is overwritten by its translation, so a later call looks up
    // the translated text.
    pWidget->setWindowTitle(Translate(pWidget->windowTitle()));
}

QLocale CInitLanguage::GetLocale() const
{
    // Names are compared exactly, case included; an empty or unlisted name ends at US English.
    const QString& s = m_strCurLanguage;
    if (s == QLatin1String("Chinese"))
        return QLocale(QLocale::Chinese, QLocale::China);
    if (s == QLatin1String("TradChinese"))
        return QLocale(QLocale::Chinese, QLocale::Taiwan);
    if (s == QLatin1String("FRANCAIS"))
        return QLocale(QLocale::French, QLocale::France);
    if (s == QLatin1String("Polan"))
        return QLocale(QLocale::Polish, QLocale::Poland);
    if (s == QLatin1String("Russian"))
        return QLocale(QLocale::Russian, QLocale::RussianFederation);
    if (s == QLatin1String("Spanish"))
        return QLocale(QLocale::Spanish, QLocale::Spain);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

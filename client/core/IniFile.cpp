#include "core/IniFile.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

CIniFile::CIniFile(const QString& strPath)
    : m_strPath(strPath)
{
    Load();
}

CIniFile::~CIniFile() = default;

QString CIniFile::Value(const QString& strKey) const
{
    return m_Values.value(strKey);
}

void CIniFile::SetValue(const QString& strKey, const QString& strValue)
{
    m_Values.insert(strKey, strValue);
}

void CIniFile::Load()
{
    if (m_strPath.isEmpty())
        return;
    QFile file(m_strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;

    // The local 8-bit encoding is UTF-8 on this platform; language files are written in it.
    QTextStream in(&file);
    in.setCodec("UTF-8");

    QString strSection;
    while (!in.atEnd()) {
        QString strLine = in.readLine();
        if (strLine.contains(QLatin1Char('[')) && strLine.contains(QLatin1Char(']'))) {
            strLine.remove(QLatin1Char('['));
            strLine.remove(QLatin1Char(']'));
            strSection = strLine;
            continue;
        }
        if (!strLine.contains(QLatin1Char('=')))
            continue;
        // Keys are cut at the first "=", values at the second; nothing is trimmed.
        const QStringList parts = strLine.split(QLatin1Char('='), Qt::KeepEmptyParts);
        const QString strValue = parts.size() > 1 ? parts.at(1) : QString();
        SetValue(strSection + QLatin1Char('/') + parts.at(0), strValue);
    }
}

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

QString CIniFile::SettingsText(const QString& strValue)
{
    const bool quoted = strValue.size() >= 2 && strValue.startsWith(QLatin1Char('"')) && strValue.endsWith(QLatin1Char('"'));
    const int begin = quoted ? 1 : 0;
    const int end = quoted ? strValue.size() - 1 : strValue.size();
    if (begin < end && strValue.at(begin) == QLatin1Char('@')
        && (begin + 1 >= end || strValue.at(begin + 1) != QLatin1Char('@')))
        return strValue;
    auto hexValue = [](QChar c) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 'a' && u <= 'f')
            return int(u - 'a' + 10);
        if (u >= 'A' && u <= 'F')
            return int(u - 'A' + 10);
        return -1;
    };
    QString out;
    out.reserve(end - begin);
    for (int i = begin; i < end; ++i) {
        const QChar c = strValue.at(i);
        const ushort u = c.unicode();
        if (u == '"' || u < 0x20 || u == 0x7f || (!quoted && (u == ';' || u == ',')))
            return strValue;
        if (u != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= end)
            return strValue;
        const ushort e = strValue.at(++i).unicode();
        if (e == '\\' || e == '"') {
            out += QChar(e);
            continue;
        }
        // Outside quotes the writer escapes nothing else: a typed path's "\new" stays.
        if (!quoted)
            return strValue;
        switch (e) {
        case 'a': out += QLatin1Char('\a'); break;
        case 'b': out += QLatin1Char('\b'); break;
        case 'f': out += QLatin1Char('\f'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'v': out += QLatin1Char('\v'); break;
        case '0':
            // Before an octal digit it would be an octal escape, which the writer never writes.
            if (i + 1 < end && strValue.at(i + 1) >= QLatin1Char('0') && strValue.at(i + 1) <= QLatin1Char('7'))
                return strValue;
            out += QChar(0);
            break;
        case 'x': {
            uint code = 0;
            int j = i + 1;
            for (; j < end && hexValue(strValue.at(j)) >= 0; ++j)
                code = (code << 4) + uint(hexValue(strValue.at(j)));
            if (j == i + 1)
                return strValue;
            out += QChar(static_cast<ushort>(code));
            i = j - 1;
            break;
        }
        default:
            return strValue;
        }
    }
    if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    return out;
}

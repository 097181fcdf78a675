#include "platform/os/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace {

QString ConfigHome()
{
    const QByteArray env = qgetenv("XDG_CONFIG_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(env)))
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.config");
}

// Quotes a path for the Exec key of a desktop entry. Inside the quotes '"', '`', '$' and '\\'
// take a backslash; the value's own escaping then doubles every backslash, so a literal
// backslash is written as four. A literal '%' is written "%%" (field codes start with '%').
QString QuoteExec(const QString& strPath)
{
    QString quoted;
    for (QChar c : strPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    QString s;
    for (QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            s += QStringLiteral("\\\\");
        else if (c == QLatin1Char('%'))
            s += QStringLiteral("%%");
        else
            s += c;
    }
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A plain string value: a backslash is written as two.
QString EscapeString(const QString& strText)
{
    QString s = strText;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return s;
}

bool HasControlCharacters(const QString& strText)
{
    for (QChar c : strText) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

QString AutostartEntryPath(const QString& strName)
{
    return ConfigHome() + QStringLiteral("/autostart/") + strName + QStringLiteral(".desktop");
}

bool SetAutostart(const QString& strName, const QString& strProgramPath, bool bEnable)
{
    const QString strEntry = AutostartEntryPath(strName);
    if (!bEnable)
        return !QFileInfo::exists(strEntry) || QFile::remove(strEntry);

    // A line break would end the key early; such a path cannot be written as one entry.
    if (strProgramPath.isEmpty() || HasControlCharacters(strProgramPath) || HasControlCharacters(strName))
        return false;
    QDir().mkpath(QFileInfo(strEntry).absolutePath());
    QSaveFile file(strEntry);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << EscapeString(strName) << "\n"
        << "Exec=" << QuoteExec(strProgramPath) << "\n"
        << "Path=" << EscapeString(QFileInfo(strProgramPath).absolutePath()) << "\n"
        << "X-GNOME-Autostart-enabled=true\n";
    out.flush();
    // A write the disk refused shows only once the buffer is flushed; the old entry stays then.
    if (out.status() != QTextStream::Ok || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool IsAutostartEnabled(const QString& strName)
{
    return QFileInfo::exists(AutostartEntryPath(strName));
}

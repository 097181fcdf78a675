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

// Quotes a path for the Exec key of a desktop entry.
QString QuoteExec(const QString& strPath)
{
    QString s = strPath;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    s.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    s.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return QLatin1Char('"') + s + QLatin1Char('"');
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

    QDir().mkpath(QFileInfo(strEntry).absolutePath());
    QSaveFile file(strEntry);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << strName << "\n"
        << "Exec=" << QuoteExec(strProgramPath) << "\n"
        << "Path=" << QFileInfo(strProgramPath).absolutePath() << "\n"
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

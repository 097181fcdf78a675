#include "platform/os/ProcessProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

QList<qint64> FindUserProcesses(const QString& name, const QString& programPath)
{
    QList<qint64> found;
    if (name.isEmpty())
        return found;
    const uid_t me = getuid();
    const qint64 self = getpid();
    const QString wanted = programPath.isEmpty() ? QString() : QFileInfo(programPath).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        const QByteArray dir = QByteArray("/proc/") + entry.toLatin1();
        struct ::stat st {};
        if (::stat(dir.constData(), &st) != 0 || st.st_uid != me)
            continue;
        // A process that ended but was not yet reaped does not run.
        QFile stat(QString::fromLatin1(dir) + QStringLiteral("/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const int close = line.lastIndexOf(')');
            if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z')
                continue;
        }
        // The command name is cut to 15 characters; the program's file name is checked too.
        QFile comm(QString::fromLatin1(dir) + QStringLiteral("/comm"));
        QString command;
        if (comm.open(QIODevice::ReadOnly))
            command = QString::fromUtf8(comm.readAll()).trimmed();
        const QString exePath = QFile::symLinkTarget(QString::fromLatin1(dir) + QStringLiteral("/exe"));
        const QString exe = QFileInfo(exePath).fileName();
        if (command != name && exe != name && !(name.size() > 15 && command == name.left(15)))
            continue;
        if (!wanted.isEmpty() && exePath != wanted)
            continue;
        found << pid;
    }
    return found;
}

#include "platform/os/ProcessProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <dirent.h>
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

namespace {

// Inodes of the sockets listening on a port, from a table of /proc/net (tcp or tcp6): each row
// holds "address:port" in hex as its second field, the state (0A: listening) as its fourth and
// the inode as its tenth.
void ListeningInodes(const QString& table, quint16 port, QSet<QByteArray>* inodes)
{
    QFile f(table);
    if (!f.open(QIODevice::ReadOnly))
        return;
    (void)f.readLine();   // the heading
    while (!f.atEnd()) {
        const QList<QByteArray> fields = f.readLine().simplified().split(' ');
        if (fields.size() < 10 || fields[3] != "0A")
            continue;
        const QByteArray& local = fields[1];
        const int colon = local.lastIndexOf(':');
        bool ok = false;
        if (colon >= 0 && local.mid(colon + 1).toUShort(&ok, 16) == port && ok)
            inodes->insert(fields[9]);
    }
}

}  // namespace

bool ProcessListensOnPort(qint64 pid, quint16 port)
{
    if (pid <= 0)
        return false;
    QSet<QByteArray> inodes;
    ListeningInodes(QStringLiteral("/proc/net/tcp"), port, &inodes);
    ListeningInodes(QStringLiteral("/proc/net/tcp6"), port, &inodes);
    if (inodes.isEmpty())
        return false;
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* dir = ::opendir(fdDir.constData());
    if (!dir)
        return false;
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        // A socket's link reads "socket:[inode]".
        char link[64];
        const ssize_t n = ::readlink((fdDir + '/' + entry->d_name).constData(), link, sizeof link);
        const QByteArray target(link, n > 0 ? static_cast<int>(n) : 0);
        if (target.startsWith("socket:[") && target.endsWith(']'))
            found = inodes.contains(target.mid(8, target.size() - 9));
    }
    ::closedir(dir);
    return found;
}

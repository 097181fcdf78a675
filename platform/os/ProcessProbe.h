#pragma once
// Whether a program of this user runs: the processes under /proc whose owner is the calling
// user and whose command name (or the file name of their program) equals a name.

#include <QString>
#include <QList>

// Process ids of this user's processes named so; this process itself and ended processes not
// yet reaped are left out. With a program path, only processes running that very file count.
QList<qint64> FindUserProcesses(const QString& name, const QString& programPath = QString());

// Whether that process holds a socket listening on this TCP port (any local address): what
// answers on the port is then that process and no other.
bool ProcessListensOnPort(qint64 pid, quint16 port);

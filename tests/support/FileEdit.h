#pragma once
// Rewrites a fixture file copied into a scratch folder: the one place of a text is replaced.

#include <QByteArray>
#include <QFile>
#include <QString>

// False (the file untouched) when the file cannot be read or written or the text is not in it
// exactly once.
inline bool ReplaceOnceInFile(const QString& path, const QByteArray& from, const QByteArray& to)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = f.readAll();
    f.close();
    if (text.count(from) != 1)
        return false;
    text.replace(from, to);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() && f.flush();
}

/*
 * Both conversions use UTF-8 whatever the locale; invalid bytes decode to replacement characters.
 */
#include "platform/os/TextCodec.h"

QByteArray OsToLocal8Bit(const QString &text)
{
    return text.toUtf8();
}

QString OsFromLocal8Bit(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

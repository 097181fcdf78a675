#pragma once
// Text in the local 8-bit encoding, which is UTF-8 here: the conversions are identities
// kept behind one helper so that callers state which form they hold.

#include <QByteArray>
#include <QString>

// Local 8-bit bytes of a text (file names handed to the system).
QByteArray OsToLocal8Bit(const QString &text);
// Text of local 8-bit bytes.
QString OsFromLocal8Bit(const QByteArray &bytes);

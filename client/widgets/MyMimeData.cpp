/*
 * Answers for its own format by name, deferring otherwise to QMimeData.
 */
#include "widgets/MyMimeData.h"

MyMimeData::MyMimeData()
{
    formatList << QString::fromLatin1(kFormat);
}

bool MyMimeData::hasFormat(const QString& mimeType) const
{
    return formatList.contains(mimeType) || QMimeData::hasFormat(mimeType);
}

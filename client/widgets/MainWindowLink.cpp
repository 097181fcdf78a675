/*
 * Keeps one process-wide weak pointer to the signal source, which reads as null once that object
 * is destroyed.
 */
#include "widgets/MainWindowLink.h"

#include <QObject>
#include <QPointer>

namespace {
QPointer<QObject>& Source()
{
    static QPointer<QObject> source;
    return source;
}
} // namespace

void SetMainWindowSignalSource(QObject* source)
{
    Source() = source;
}

QObject* MainWindowSignalSource()
{
    return Source().data();
}

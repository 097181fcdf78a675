#pragma once
// Registers the records that cross threads in queued signals, under the names the signals
// of the pages are declared with.

#include <QByteArray>
#include <QList>

void RegisterQueuedSignalTypes();
// Every name registered (as given; the type system stores them normalised).
QList<QByteArray> QueuedSignalTypeNames();

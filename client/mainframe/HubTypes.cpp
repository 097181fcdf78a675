/*
 * Runs RegisterQueuedSignalTypes, then registers four more types; the two pointer types are queued
 * as bare addresses, so their objects must outlive the delivery.
 */
#include "mainframe/HubTypes.h"

#include <QMetaType>
#include <QTreeWidgetItem>

#include "adapters/common/ZelkApi.h"
#include "core/QueuedTypes.h"
#include "core/WindowState.h"
#include "logic/ConfigRecords.h"
#include "logic/LogicMsg.h"
#include "vistrel/Vistrel.h"


void RegisterHubSignalTypes()
{
    RegisterQueuedSignalTypes();
    qRegisterMetaType<CPlayWndInfo*>("CPlayWndInfo*");
    qRegisterMetaType<QTreeWidgetItem*>("QTreeWidgetItem*");
    qRegisterMetaType<qint64>("qint64");
    qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
}

#pragma once
// What the backup program reads of the record plan: the channels of backup.xml, the weekly
// periods of backupPeriod.xml and, from data.xml, where each device is.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace stowby {

struct PlanChannel
{
    int devId = 0;
    int channelNo = 0;   // from 0
};

struct PlanPeriod
{
    int start = 0;   // seconds of the day
    int end = 0;
    int type = 0;    // 4 Regular, 2 MD, 1 Alarm
};

struct DeviceAddress
{
    QString address;
    int port = 0;
    int fac = 0;
};

struct Plan
{
    QList<PlanChannel> channels;
    QMap<int, QList<PlanPeriod>> weeks;   // WeekNo 0 Sunday .. 6 Saturday
    QMap<int, DeviceAddress> devices;     // by device id
    QString recordPath;
    QString error;   // what could not be read (the rest stays usable)

    // True when the plan's Regular periods of the time's weekday cover its time of day.
    bool RecordsAt(const QDateTime& when) const;
};

// Reads the plan from an Organization folder.
Plan LoadPlan(const QString& orgDir);

// The devsim maker of a data.xml DevFac code ("" when unknown).
QString MakerOfFac(int fac);

}  // namespace stowby

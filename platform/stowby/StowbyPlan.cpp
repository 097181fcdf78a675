/*
 * Builds a Plan from the settings files of the Organization folder and answers whether that plan
 * records at a given moment. LoadPlan reads each file on its own, so an XML file that fails leaves
 * just its part empty and adds a note to the plan's error. Channels refer to devices by id, and
 * the two are not matched here: the caller looks the id up and passes the device's code to
 * MakerOfFac.
 */
#include "platform/stowby/StowbyPlan.h"

#include <QDir>
#include <QSettings>

#include <tinyxml2.h>

#include <functional>

namespace stowby {

namespace {

bool LoadXml(tinyxml2::XMLDocument& doc, const QString& path, QString* error)
{
    // LoadFile fails on malformed or empty XML as well as on a missing file. The text is appended,
    // so several failures stay listed.
    if (doc.LoadFile(QFile::encodeName(path).constData()) != tinyxml2::XML_SUCCESS) {
        *error += QStringLiteral("cannot read %1; ").arg(path);
        return false;
    }
    return true;
}

}  // namespace

bool Plan::RecordsAt(const QDateTime& when) const
{
    // Turns Sunday's 7 into 0 and leaves 1 to 6 as they are, matching WeekNo.
    const int weekNo = when.date().dayOfWeek() % 7;   // Qt: Monday 1 .. Sunday 7
    const int second = QTime(0, 0).secsTo(when.time());
    for (const PlanPeriod& p : weeks.value(weekNo)) {
        // A bit test, so type 6 counts as Regular too. The end is exclusive: with 28800 to 30600,
        // 08:30:00 is second 30600 and no longer covered. A period whose start lies after its end
        // matches nothing.
        if ((p.type & 4) && p.start <= second && second < p.end)
            return true;
    }
    return false;
}

QString MakerOfFac(int fac)
{
    switch (fac) {
    case 0: return QStringLiteral("norv");
    case 1: return QStringLiteral("hik");
    case 3: return QStringLiteral("dahua");
    case 5: return QStringLiteral("uniview");
    default: return QString();
    }
}

Plan LoadPlan(const QString& orgDir)
{
    Plan plan;
    const QDir org(orgDir);
    tinyxml2::XMLDocument backup;
    if (LoadXml(backup, org.filePath(QStringLiteral("backup.xml")), &plan.error)) {
        const tinyxml2::XMLElement* root = backup.RootElement();
        const tinyxml2::XMLElement* list = root ? root->FirstChildElement("ChannelS") : nullptr;
        for (const tinyxml2::XMLElement* c = list ? list->FirstChildElement("Channel") : nullptr; c;
             c = c->NextSiblingElement("Channel")) {
            PlanChannel ch;
            ch.devId = c->IntAttribute("DevID", -1);
            ch.channelNo = c->IntAttribute("ChannelNo", -1);
            // A missing or non-numeric attribute reads as -1, so an incomplete entry is dropped
            // here.
            if (ch.devId >= 0 && ch.channelNo >= 0)
                plan.channels << ch;
        }
    }
    tinyxml2::XMLDocument periods;
    if (LoadXml(periods, org.filePath(QStringLiteral("backupPeriod.xml")), &plan.error)) {
        const tinyxml2::XMLElement* root = periods.RootElement();
        const tinyxml2::XMLElement* weeks = root ? root->FirstChildElement("Weeks") : nullptr;
        for (const tinyxml2::XMLElement* w = weeks ? weeks->FirstChildElement("Week") : nullptr; w;
             w = w->NextSiblingElement("Week")) {
            const int weekNo = w->IntAttribute("WeekNo", -1);
            for (const tinyxml2::XMLElement* p = w->FirstChildElement("Period"); p; p = p->NextSiblingElement("Period")) {
                PlanPeriod period;
                period.start = p->IntAttribute("StartTime");
                period.end = p->IntAttribute("EndTime");
                period.type = p->IntAttribute("type");
                if (weekNo >= 0 && weekNo < 7)
                    plan.weeks[weekNo] << period;
            }
        }
    }
    tinyxml2::XMLDocument data;
    if (LoadXml(data, org.filePath(QStringLiteral("data.xml")), &plan.error)) {
        // Devices may sit at any depth (under organizations).
        std::function<void(const tinyxml2::XMLElement*)> walk = [&](const tinyxml2::XMLElement* e) {
            for (; e; e = e->NextSiblingElement()) {
                if (QByteArray(e->Name()) == "Device") {
                    DeviceAddress a;
                    a.address = QString::fromUtf8(e->Attribute("Adress") ? e->Attribute("Adress") : "");
                    a.port = e->IntAttribute("Port");
                    a.fac = e->IntAttribute("DevFac");
                    // A repeated ID keeps the last entry; a missing one lands under -1, which no
                    // accepted channel uses.
                    plan.devices.insert(e->IntAttribute("ID", -1), a);
                }
                walk(e->FirstChildElement());
            }
        };
        walk(data.RootElement());
    }
    QSettings ini(org.filePath(QStringLiteral("Config.ini")), QSettings::IniFormat);
    plan.recordPath = ini.value(QStringLiteral("Storage/BackupRecordPath")).toString();
    if (plan.recordPath.isEmpty())
        plan.recordPath = org.filePath(QStringLiteral("BackupRecordPath"));
    return plan;
}

}  // namespace stowby

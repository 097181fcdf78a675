// Every XML store save on a disk that refuses the bytes: the save reports the failure and the
// file written before stays as it was. The disk is played by a file size limit of the process
// (writes past it fail as on a full disk), which needs no privileges and no mount.
#include "platform/os/Autostart.h"
#include "store/StoreXmlFile.h"
#include "store/XMLAlarmLink.h"
#include "store/XMLDeviceInfo.h"
#include "store/XMLDrivesInfo.h"
#include "store/XMLMonitorScheme.h"
#include "store/XMLRoleInfo.h"
#include "store/XMLUserInfo.h"
#include "store/XMLUserList.h"
#include "store/XMLViewInfo.h"
#include "store/XmlBackUpManager.h"
#include "store/DeviceRecord.h"

#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include "../support/FullDisk.h"

#include <QDir>

#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>

namespace {

struct SaveCase
{
    const char* name;
    const char* file;   // relative to the folder
    // Writes the file once (the disk has room), then changes it and saves again: the second
    // save runs on the full disk. Each returns whether the store reported success.
    std::function<bool(const QString& folder)> first;
    std::function<bool(const QString& folder)> second;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray Utf8(const QString& folder, const char* name)
{
    return (folder + "/" + name).toUtf8();
}

CDeviceRecord Camera(const char* address)
{
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.Adress, address);
    r.Port = 80;
    r.TotalChannel = 1;
    return r;
}

bool SaveDataXml(const QString& folder, const char* address)
{
    XMLDeviceInfo xml;
    if (xml.Load(Utf8(folder, "data.xml").constData()) != 0)
        return false;
    CDeviceRecord r = Camera(address);
    xml.AddDeviceNode(r);
    const bool ok = xml.Save() == 0;
    if (!ok) {
        // The reason is kept for the program, and the change waits for the next try.
        EXPECT_TRUE(xml.LastError().contains("data.xml")) << xml.LastError().toStdString();
        EXPECT_EQ(1, xml.FailedSaveCount());
        EXPECT_TRUE(xml.IsChanged());
    }
    return ok;
}

const SaveCase kCases[] = {
    {"DataXmlSaver", "data.xml",
     [](const QString& f) { return XMLDeviceInfo::CreateDefaultFile(f) == 0 && SaveDataXml(f, "10.0.0.1"); },
     [](const QString& f) { return SaveDataXml(f, "10.0.0.2"); }},
    {"DataXmlDefaultFile", "data.xml.default",
     [](const QString& f) {
         // The default file is written beside: its own copy under a name the test keeps.
         return XMLDeviceInfo::CreateDefaultFile(f) == 0 && QFile::rename(f + "/data.xml", f + "/data.xml.default");
     },
     [](const QString& f) {
         const bool ok = XMLDeviceInfo::CreateDefaultFile(f) == 0;
         if (!ok)
             EXPECT_FALSE(QFile::exists(f + "/data.xml"));   // no empty file left in its place
         return ok;
     }},
    {"Users", "userinfo.xml",
     [](const QString& f) {
         XMLUserInfo::SetFilePath(f + "/userinfo.xml");
         return XMLUserInfo::CreateDefaultFile();
     },
     [](const QString&) {
         UserRecord u;
         u.name = "new";
         return XMLUserInfo::AddUser(u);
     }},
    {"Roles", "roleinfo.xml",
     [](const QString& f) {
         XMLRoleInfo::SetFilePath(f + "/roleinfo.xml");
         return XMLRoleInfo::CreateDefaultFile();
     },
     [](const QString&) {
         RoleRecord r;
         r.name = "new";
         return XMLRoleInfo::AddRole(r);
     }},
    {"Views", "viewinfo.xml",
     [](const QString& f) {
         XMLViewInfo::SetFilePath(f + "/viewinfo.xml");
         return XMLViewInfo::CreateDefaultFile();
     },
     [](const QString&) { return XMLViewInfo::AddGroup("new"); }},
    {"MonitorScheme", "MonitorScheme.xml",
     [](const QString& f) {
         XMLMonitorScheme s;
         s.Load(Utf8(f, "MonitorScheme.xml").constData());
         return s.Save() == 0;
     },
     [](const QString& f) {
         XMLMonitorScheme s;
         if (s.Load(Utf8(f, "MonitorScheme.xml").constData()) != 0)
             return false;
         s.AddPlan("new plan");
         return s.Save() == 0;
     }},
    {"Backup", "backup.xml",
     [](const QString& f) {
         CXmlBackUpManager m;
         m.Load(Utf8(f, "backup.xml").constData());
         return m.Save() == 0;
     },
     [](const QString& f) {
         CXmlBackUpManager m;
         if (m.Load(Utf8(f, "backup.xml").constData()) != 0)
             return false;
         m.PacketTime = 45;
         return m.Save() == 0;
     }},
    {"UserList", "userlist.xml",
     [](const QString& f) {
         XMLUserList list;
         UserListEntry e;
         std::strcpy(e.UserName, "first");
         list.Add(e);
         return list.Save(Utf8(f, "userlist.xml").constData()) == 0;
     },
     [](const QString& f) {
         XMLUserList list;
         if (list.Load(Utf8(f, "userlist.xml").constData()) != 0)
             return false;
         UserListEntry e;
         std::strcpy(e.UserName, "second");
         list.Add(e);
         return list.Save(Utf8(f, "userlist.xml").constData()) == 0;
     }},
    {"Drives", "drives.xml",
     [](const QString& f) {
         XMLDrivesInfo drives;
         drives.Add("/mnt/a");
         return drives.Save(Utf8(f, "drives.xml").constData()) == 0;
     },
     [](const QString& f) {
         XMLDrivesInfo drives;
         if (drives.Load(Utf8(f, "drives.xml").constData()) != 0)
             return false;
         drives.Add("/mnt/b");
         return drives.Save(Utf8(f, "drives.xml").constData()) == 0;
     }},
    {"AlarmLink", "alarmlink.xml",
     [](const QString& f) {
         XMLAlarmLink link;
         return link.Save(Utf8(f, "alarmlink.xml").constData()) == 0;
     },
     [](const QString& f) {
         XMLAlarmLink link;
         if (link.Load(Utf8(f, "alarmlink.xml").constData()) != 0)
             return false;
         return link.Save(Utf8(f, "alarmlink.xml").constData()) == 0;
     }},
    {"AutostartEntry", "autostart/Mireo.desktop",
     [](const QString& f) {
         qputenv("XDG_CONFIG_HOME", f.toLocal8Bit());
         return SetAutostart("Mireo", "/opt/first/Mireo", true);
     },
     [](const QString&) { return SetAutostart("Mireo", "/opt/second/Mireo", true); }},
};

class FullDiskSave : public ScratchFolderTest, public ::testing::WithParamInterface<SaveCase>
{
protected:
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
};

}  // namespace

TEST_P(FullDiskSave, FailureIsReportedAndTheOldFileStays)
{
    const SaveCase& c = GetParam();
    ASSERT_TRUE(c.first(m_dir.path()));
    const QString path = m_dir.filePath(c.file);
    const QByteArray before = ReadAll(path);
    ASSERT_GT(before.size(), 16);
    bool saved = true;
    {
        FullDisk disk;
        ASSERT_TRUE(disk.Active());
        saved = c.second(m_dir.path());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(before, ReadAll(path));
    // No temporary file is left behind either.
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    for (const QString& name : left)
        EXPECT_FALSE(name.contains(".tmp") || name.startsWith('.')) << name.toStdString();
    // With room again, the same change goes through.
    EXPECT_TRUE(c.second(m_dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Stores, FullDiskSave, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SaveCase>& i) { return std::string(i.param.name); });

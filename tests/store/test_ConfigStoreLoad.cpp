// Loading a whole Organization folder into the configuration store (data.xml, tour schemes,
// user list, backup plans, event log), with missing and broken files, and the exit save.
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <thread>
#include "TestPaths.h"

namespace {

const QString kFolder = testpaths::QData("/store/organization");

class ConfigStoreLoad : public ScratchFolderTest
{
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const QString& name : QDir(kFolder).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(kFolder + "/" + name, m_dir.filePath(name)));
    }

    std::unique_ptr<CConfigStore> NewStore()
    {
        auto store = std::make_unique<CConfigStore>();
        store->SetOrganizationFolder(m_dir.path());
        store->SetCurrentUser("O'Neil");
        return store;
    }

    int AlarmRows(CConfigStore& store)
    {
        AlarmEventItem items[10];
        AlarmLogQuery q;
        q.startTime = 0;
        q.endTime = 2000000000;
        q.limit = 10;
        q.items = items;
        return store.GetEventLogDb().QueryAlarms(q);
    }

    QStringList Aside(const char* name) const
    {
        return QDir(m_dir.path()).entryList({QString(name) + ".broken-*"});
    }
};

}  // namespace

TEST_F(ConfigStoreLoad, LoadsEveryFileOfTheFolder)
{
    auto store = NewStore();
    EXPECT_EQ(store->LoadAll(), 0);

    OrgRecord org;
    ASSERT_EQ(store->FindOrg(1, org), 0);
    EXPECT_STREQ(org.OrgName, "Site A");
    CDeviceRecord* device = store->FindDeviceById(7);
    ASSERT_NE(device, nullptr);
    device->Release();
    EXPECT_EQ(store->GetOrgVideoChannels(1).size(), 1);

    XMLPlan* plan = store->GetMonitorScheme().FindPlan(1);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->TaskCount(), 3);
    UserListEntry user;
    EXPECT_EQ(store->GetUserList().GetById(3, user), 0);
    EXPECT_EQ(store->GetBackUpManager().PacketTime, 30);
    EXPECT_EQ(store->GetBackUpManager().ChannelCount(), 2);
    EXPECT_NE(store->GetBackupPeriodTimeManager().FindWeek(0), nullptr);

    // The event log is open on the folder's ProcessInfo.db with the current user's tables.
    AlarmEventItem alarm{};
    alarm.deviceId = 7;
    alarm.time = 1700000000;
    EXPECT_TRUE(store->GetEventLogDb().InsertAlarm(alarm));
    EXPECT_EQ(AlarmRows(*store), 1);
    EXPECT_EQ(store->GetEventLogDb().DatabasePath(), m_dir.filePath("ProcessInfo.db"));

    // The stores save back to the files they came from.
    ASSERT_EQ(store->GetMonitorScheme().Save(), 0);
    ASSERT_EQ(store->GetBackUpManager().Save(), 0);
    EXPECT_TRUE(ReadAll(m_dir.filePath("MonitorScheme.xml")).contains("name=\"Lobby\""));
}

TEST_F(ConfigStoreLoad, MissingAndBrokenFilesLeaveOnlyTheirOwnPartEmpty)
{
    ASSERT_TRUE(QFile::remove(m_dir.filePath("MonitorScheme.xml")));
    const QByteArray broken = "<BackupManager><Maininfo PacketTime=\"30\"";
    ASSERT_TRUE(WriteAll(m_dir.filePath("backup.xml"), broken));

    auto store = NewStore();
    EXPECT_EQ(store->LoadAll(), 0);
    EXPECT_EQ(store->GetMonitorScheme().FirstPlan(), nullptr);
    EXPECT_EQ(store->GetBackUpManager().PacketTime, 15);   // defaults
    EXPECT_EQ(store->GetBackUpManager().ChannelCount(), 0);
    // Everything after them still loaded.
    UserListEntry user;
    EXPECT_EQ(store->GetUserList().GetById(1, user), 0);
    EXPECT_NE(store->GetBackupPeriodTimeManager().FindWeek(0), nullptr);
    EXPECT_EQ(AlarmRows(*store), 0);

    // The broken file is kept aside; the first save writes a new file, the missing one is created.
    ASSERT_EQ(Aside("backup.xml").size(), 1);
    EXPECT_EQ(ReadAll(m_dir.filePath(Aside("backup.xml").first())), broken);
    ASSERT_EQ(store->GetBackUpManager().Save(), 0);
    ASSERT_EQ(store->GetMonitorScheme().Save(), 0);
    EXPECT_TRUE(QFile::exists(m_dir.filePath("MonitorScheme.xml")));
}

TEST_F(ConfigStoreLoad, BrokenDataXmlStillLoadsTheOtherStores)
{
    const QByteArray broken = "<GlobalID ID=\"12\"/><OrgInfo><Org ID=\"0\"";
    ASSERT_TRUE(WriteAll(m_dir.filePath("data.xml"), broken));
    auto store = NewStore();
    EXPECT_EQ(store->LoadAll(), -102);
    OrgRecord org;
    EXPECT_EQ(store->FirstOrg(org), 0);   // a fresh root, nothing else
    EXPECT_EQ(org.ID, 0);
    EXPECT_FALSE(store->DataLastError().isEmpty());
    EXPECT_NE(store->GetMonitorScheme().FindPlan(1), nullptr);
    EXPECT_EQ(AlarmRows(*store), 0);   // the event log opened all the same
    const QString aside = store->DeviceXml().KeptAsidePath();
    store.reset();
    EXPECT_EQ(ReadAll(aside), broken);   // the broken file is kept, never written over
}

TEST_F(ConfigStoreLoad, WithoutAFolderNothingIsReadOrWritten)
{
    auto store = std::make_unique<CConfigStore>();
    store->SetOrganizationFolder(QString());
    EXPECT_EQ(store->LoadAll(), -101);
    EXPECT_EQ(store->GetMonitorScheme().FirstPlan(), nullptr);
    EXPECT_EQ(store->GetMonitorScheme().Save(), -101);
    EXPECT_EQ(store->GetBackUpManager().Save(), -101);
}

TEST_F(ConfigStoreLoad, ChannelCountsOutsideTheBoundAreRefusedWhereTheyEnter)
{
    // Device 7 of the fixture holds TotalChannel 4, DigitChannel 0, AlarmChannel 2.
    const QByteArray original = ReadAll(m_dir.filePath("data.xml"));
    const QByteArray counts = "TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"2\"";
    ASSERT_TRUE(original.contains(counts));
    struct Case
    {
        const char* counts;
        int total, digit, alarm;
        const char* refused;   // what the load reports, null: nothing
    } cases[] = {
        {"TotalChannel=\"2147483647\" DigitChannel=\"0\" AlarmChannel=\"2\"", 0, 0, 2, "TotalChannel=2147483647"},
        {"TotalChannel=\"-1\" DigitChannel=\"0\" AlarmChannel=\"2147483647\"", 0, 0, 0,
         "TotalChannel=-1 AlarmChannel=2147483647"},
        {"TotalChannel=\"513\" DigitChannel=\"-2147483648\" AlarmChannel=\"1\"", 0, 0, 1,
         "TotalChannel=513 DigitChannel=-2147483648"},
        {"TotalChannel=\"512\" DigitChannel=\"256\" AlarmChannel=\"512\"", 512, 256, 512, nullptr},
        {"TotalChannel=\"16\" DigitChannel=\"0\" AlarmChannel=\"0\"", 16, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        QByteArray text = original;
        text.replace(counts, c.counts);
        ASSERT_TRUE(WriteAll(m_dir.filePath("data.xml"), text));
        testing::internal::CaptureStderr();
        auto store = NewStore();
        EXPECT_EQ(store->LoadAll(), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        CDeviceRecord* d = store->FindDeviceById(7);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->TotalChannel, c.total);
        EXPECT_EQ(d->DigitChannel, c.digit);
        EXPECT_EQ(d->AlarmChannel, c.alarm);
        EXPECT_STREQ(d->DevName, "Lobby");   // the device itself stays
        d->Release();
        if (c.refused)
            EXPECT_NE(said.find(std::string("device 7: channel counts outside 0..512 are not taken (") + c.refused + ")"),
                      std::string::npos)
                << said;
        else
            EXPECT_EQ(said.find("channel counts"), std::string::npos) << said;
    }

    // Records handed to the store by the pages (a device list import adds them so) are held to
    // the same bound: a new device takes 0, a modified one keeps the counts it had.
    auto store = NewStore();
    ASSERT_EQ(store->LoadAll(), 0);
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.Adress, "10.9.9.9");
    r.Port = 8000;
    r.TotalChannel = 2147483647;
    r.AlarmChannel = 8;
    r.ExtraChannel = -7;
    const int id = store->AddDevice(r);
    ASSERT_GT(id, 0);
    CDeviceRecord* added = store->FindDeviceById(id);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->TotalChannel, 0);
    EXPECT_EQ(added->AlarmChannel, 8);
    EXPECT_EQ(added->ExtraChannel, 0);
    CDeviceRecord changed(*added);
    added->Release();
    changed.TotalChannel = 6;
    ASSERT_EQ(store->ModifyDevice(id, changed), 0);
    changed.TotalChannel = 100000;
    changed.AlarmChannel = -1;
    ASSERT_EQ(store->ModifyDevice(id, changed), 0);
    CDeviceRecord* modified = store->FindDeviceById(id);
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(modified->TotalChannel, 6);
    EXPECT_EQ(modified->AlarmChannel, 8);
    modified->Release();
    store.reset();
    EXPECT_FALSE(ReadAll(m_dir.filePath("data.xml")).contains("100000"));
}

TEST_F(ConfigStoreLoad, EventLogFollowsTheCurrentUser)
{
    auto store = NewStore();
    store->LoadAll();
    AlarmEventItem alarm{};
    alarm.time = 1700000000;
    ASSERT_TRUE(store->GetEventLogDb().InsertAlarm(alarm));
    store->SetCurrentUser("other");
    store->GetEventLogDb().CreateTables();
    EXPECT_EQ(AlarmRows(*store), 0);
    store->SetCurrentUser("O'Neil");
    EXPECT_EQ(AlarmRows(*store), 1);
}

TEST_F(ConfigStoreLoad, CloudOrganizationsGoByTypeAndIdNeverByName)
{
    // A cloud organization left behind by a run that did not exit cleanly, and an operator's
    // organization that carries a cloud organization's usual name.
    ASSERT_TRUE(WriteAll(m_dir.filePath("data.xml"),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"20\"/>\n<OrgInfo>\n"
                         "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\">"
                         "<Org ID=\"1\" OrgID=\"0\" OrgName=\"danale\" OrgType=\"0\"/>"
                         "<Org ID=\"2\" OrgID=\"0\" OrgName=\"Cloud\" OrgType=\"1001\"/>"
                         "<Org ID=\"3\" OrgID=\"0\" OrgName=\"AliCloud\" OrgType=\"0\"/>"
                         "</Org></OrgInfo>\n<DeviceInfo>\n"
                         "<Device ID=\"7\" bIp=\"0\" MAC=\"\" DevName=\"a\" Adress=\"10.0.0.1\" Port=\"80\" UserName=\"u\" "
                         "PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" "
                         "OrgID=\"1\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n"
                         "<Device ID=\"8\" bIp=\"0\" MAC=\"\" DevName=\"b\" Adress=\"10.0.0.2\" Port=\"80\" UserName=\"u\" "
                         "PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" "
                         "OrgID=\"2\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n</DeviceInfo>\n"));
    auto store = NewStore();
    ASSERT_EQ(store->LoadAll(), 0);
    OrgRecord org;
    EXPECT_EQ(store->FindOrg(1, org), 0);
    EXPECT_EQ(store->FindOrg(3, org), 0);
    EXPECT_EQ(store->FindOrg(2, org), -1);
    CDeviceRecord* kept = store->FindDeviceById(7);
    ASSERT_NE(kept, nullptr);
    kept->Release();
    EXPECT_EQ(store->FindDeviceById(8), nullptr);

    // At exit the organizations the imports reported go by id.
    store->SetCloudOrgIds(3, 0);
    ASSERT_EQ(store->SaveDeviceXml(), 0);
    const QByteArray text = ReadAll(m_dir.filePath("data.xml"));
    EXPECT_FALSE(text.contains("OrgName=\"AliCloud\""));
    EXPECT_TRUE(text.contains("OrgName=\"danale\""));
    EXPECT_TRUE(text.contains("Adress=\"10.0.0.1\""));
}

TEST_F(ConfigStoreLoad, CurrentUserIsSetWhileAnotherThreadReadsIt)
{
    // The event log's clean-up thread reads the user while a login sets it.
    auto store = NewStore();
    const QString a = QString(200, QLatin1Char('a'));
    const QString b = QString(300, QLatin1Char('b'));
    store->SetCurrentUser(a);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            store->SetCurrentUser(i % 2 ? a : b);
    });
    int wrong = 0;
    for (int i = 0; i < 200000; ++i) {
        const QString seen = store->GetCurrentUser();
        wrong += seen != a && seen != b;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(wrong, 0);
}

// A load that changes nothing in data.xml starts no saver thread; the first change after it
// does, and a device added right after the load reaches the disk without waiting for a tick.
// Without a data.xml the fresh file is a change: the saver starts with the load and writes it
// at its next periodic save.
TEST_F(ConfigStoreLoad, DataXmlSaverStartsWithTheFirstChangeAfterTheLoad)
{
    auto store = NewStore();
    ASSERT_EQ(0, store->LoadAll());
    EXPECT_FALSE(store->DeviceXml().IsSaverRunning());

    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.Adress, "10.77.0.1");
    std::strcpy(r.DevName, "added");
    r.Port = 8000;
    r.TotalChannel = 1;
    ASSERT_GT(store->AddDevice(r), 0);
    EXPECT_TRUE(store->DeviceXml().IsSaverRunning());
    EXPECT_TRUE(WaitFor([&] { return ReadAll(m_dir.filePath("data.xml")).contains("10.77.0.1"); }, 2000));

    ASSERT_TRUE(QFile::remove(m_dir.filePath("data.xml")));
    auto fresh = NewStore();
    fresh->DeviceXml().SetTickTiming(10, 1);   // the periodic save, not a request, writes it
    EXPECT_EQ(-102, fresh->LoadAll());
    EXPECT_TRUE(fresh->DeviceXml().IsSaverRunning());
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(m_dir.filePath("data.xml")); }, 2000));
}

/*
 * Runs CConfigStore against a scratch copy of data.xml and checks that its records in memory and
 * the XML document behind DeviceXml() stay in step. Most tests change something through the store,
 * then look at memory, at the document or file text, or at a second store loaded from the same
 * folder. Device lookups hand out counted references, so a record that was found has to be
 * released by its finder. Destroying a store writes its file, so tests that replace data.xml by
 * hand reset the fixture's store first. The last tests walk and change one store from several
 * threads at once.
 */
#include "store/ConfigStore.h"

#include "store/DeviceRecord.h"
#include "StoreTestUtil.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Starts from a cleared record, so fields not set here compare equal between two records built
// this way. The ID is not set either: AddDevice assigns it and writes it back.
CDeviceRecord Device(int bIp, const char* address, int port, const char* mac, int orgId)
{
    CDeviceRecord r;
    r.Clear();
    r.bIp = bIp;
    std::strcpy(r.Adress, address);
    std::strcpy(r.MAC, mac);
    std::strcpy(r.DevName, "new");
    std::strcpy(r.UserName, "admin");
    r.Port = port;
    r.OrgID = orgId;
    r.TotalChannel = 1;
    return r;
}

// Keeps the order of the entries, so comparing the result also checks the order of the walk.
QList<int> Ids(const QList<OrgDeviceEntry>& entries)
{
    QList<int> ids;
    for (const OrgDeviceEntry& e : entries)
        ids.append(e.ID);
    return ids;
}

// Gives each test its own folder and a loaded store. The folder is declared before the store and
// therefore destroyed after it, so the store's final save still finds the folder in place.
class ConfigStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFile::copy(FixturePath("data_nested.xml"), DataXml()));
        // QFile::copy takes over the permissions of the source. A read-only fixture would give a
        // copy the store could not write.
        QFile::setPermissions(DataXml(), QFile::ReadOwner | QFile::WriteOwner);
        m_store = std::make_unique<CConfigStore>();
        // The folder has to be set before LoadAll, which looks for data.xml in it.
        m_store->SetOrganizationFolder(m_dir.path());
        ASSERT_EQ(0, m_store->LoadAll());
    }

    QString DataXml() const { return m_dir.path() + "/data.xml"; }
    QByteArray FileText() const { return ReadAll(DataXml()); }

    // A failed lookup is recorded with EXPECT, since ASSERT returns without a value and does not
    // compile in a function that returns one.
    QList<int> Children(int orgId)
    {
        OrgRecord org;
        EXPECT_EQ(0, m_store->FindOrg(orgId, org));
        return org.Children;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CConfigStore> m_store;
};

// ---- loading and saving ----

TEST_F(ConfigStoreTest, LoadsNestedOrganizationsDevicesAndChannelLists)
{
    // The tree used by all the tests below: 0 holds 1 and 2, 1 holds 3 and 4, 3 holds 5, and 2
    // holds 6.
    EXPECT_EQ(QList<int>({1, 2}), Children(0));
    EXPECT_EQ(QList<int>({3, 4}), Children(1));
    EXPECT_EQ(QList<int>({5}), Children(3));   // three levels below the root
    EXPECT_EQ(QList<int>({6}), Children(2));
    EXPECT_EQ(6, m_store->FindOrgIdByName("Gate"));

    QList<int> ids;
    // Both calls return a counted reference, so each step of a walk releases its record before
    // moving on.
    for (CDeviceRecord* r = m_store->FirstDevice(); r; r = m_store->NextDevice()) {
        ids.append(r->ID);
        r->Release();
    }
    EXPECT_EQ(QList<int>({7, 8, 9, 10, 11}), ids);

    // Channels of unknown devices or organizations are dropped in memory and stay in the file.
    const VideoChannelList org1 = m_store->GetOrgVideoChannels(1);
    ASSERT_EQ(2, org1.size());
    EXPECT_EQ(7, org1[0].ID);
    EXPECT_EQ(8, org1[1].ID);
    EXPECT_EQ(1, m_store->GetOrgVideoChannels(6).size());
    EXPECT_TRUE(m_store->DeviceXml().HasVideo(99, 1, 0));

    CDeviceRecord* cam = m_store->FindDeviceById(10);
    ASSERT_NE(nullptr, cam);
    EXPECT_STREQ("摄像机", cam->DevName);
    cam->Release();
    // The next id is 20 although the highest device is 11. Later tests rely on this: the first
    // device or organization added to a fresh fixture gets 20.
    EXPECT_EQ(20, m_store->DeviceXml().NextFreeId());
}

TEST_F(ConfigStoreTest, StoreRoundTripWritesTheFileBackUnchanged)
{
    // Destroying the store writes the file. The comparison covers the whole text, so the channels
    // that were dropped in memory must come through as well.
    m_store.reset();
    EXPECT_EQ(ReadAll(FixturePath("data_nested.xml")).toStdString(), FileText().toStdString());
}

TEST_F(ConfigStoreTest, DestructionPersistsWhatLoginsLearnt)
{
    CDeviceRecord* rec = m_store->FindDeviceById(8);
    ASSERT_NE(nullptr, rec);
    // The fields are written straight into the shared record without any call to the store, so
    // nothing but the save on destruction can bring them into the file.
    rec->Status = 12;
    rec->DevType = 9;
    rec->Release();
    m_store.reset();
    EXPECT_TRUE(FileText().contains("DevName=\"Stairs\" Adress=\"192.168.1.10\" Port=\"8001\""));
    EXPECT_TRUE(FileText().contains("DevFac=\"2\" DevType=\"9\" OrgID=\"5\" Status=\"12\""));
}

TEST_F(ConfigStoreTest, RepeatedDeviceIdKeepsTheFirstRecord)
{
    // The store has to go before the file is edited, or its own save on destruction would
    // overwrite the edited text.
    m_store.reset();
    QByteArray text = FileText();
    // Turns device 8 into a second device 7. The record that comes first in the file, "Lobby",
    // must win.
    text.replace("<Device ID=\"8\"", "<Device ID=\"7\"");
    ASSERT_TRUE(WriteAll(DataXml(), text));
    CConfigStore store;
    store.SetOrganizationFolder(m_dir.path());
    ASSERT_EQ(0, store.LoadAll());
    CDeviceRecord* rec = store.FindDeviceById(7);
    ASSERT_NE(nullptr, rec);
    EXPECT_STREQ("Lobby", rec->DevName);
    rec->Release();
    EXPECT_EQ(7, store.GetDeviceIdByAddress("192.168.1.10"));
}

TEST_F(ConfigStoreTest, CorruptFileLeavesOnlyARootAndIsNotOverwritten)
{
    m_store.reset();
    const QByteArray broken = "<OrgInfo><Org ID=\"0\"";
    ASSERT_TRUE(WriteAll(DataXml(), broken));
    QString aside;
    {
        // The inner scope ends the store's life, and with it its last save, before the files are
        // examined.
        CConfigStore store;
        store.SetOrganizationFolder(m_dir.path());
        EXPECT_EQ(-102, store.LoadAll());
        EXPECT_EQ(nullptr, store.FirstDevice());
        OrgRecord org;
        // After a failed load the store still has an organization 0, without children, so code
        // that starts at the root finds one.
        ASSERT_EQ(0, store.FirstOrg(org));
        EXPECT_EQ(0, org.ID);
        EXPECT_TRUE(org.Children.isEmpty());
        EXPECT_EQ(-1, store.NextOrg(org));
        aside = store.DeviceXml().KeptAsidePath();
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_TRUE(store.DataLastError().contains(aside));
        // This save writes a new file in the place of the broken one, whose text by then lies
        // under the path in aside.
        EXPECT_EQ(0, store.DeviceXml().Save());
    }
    EXPECT_EQ(broken, ReadAll(aside));   // the broken file is kept as it was
    XMLDeviceInfo again;
    // Loading the new file with a separate object shows that it is well formed and contains a
    // root.
    ASSERT_EQ(0, again.Load(DataXml().toUtf8().constData()));
    OrgRecord root;
    EXPECT_EQ(0, again.FirstOrg(root));
}

TEST_F(ConfigStoreTest, ExitSaveDropsCloudOrganizations)
{
    // Organization 2 is marked as cloud. "Gate" is organization 6, a child of 2, so its absence
    // shows that the whole branch is left out and not just the marked entry.
    m_store->SetCloudOrgIds(2, 0);
    EXPECT_EQ(0, m_store->SaveDeviceXml());
    const QByteArray text = FileText();
    EXPECT_FALSE(text.contains("OrgName=\"Site B\""));
    EXPECT_FALSE(text.contains("OrgName=\"Gate\""));
    EXPECT_FALSE(text.contains("Adress=\"10.0.0.9\""));
    EXPECT_FALSE(text.contains("Adress=\"gate.example.lan\""));
    EXPECT_TRUE(text.contains("Adress=\"192.168.1.10\""));
}

// ---- devices ----

struct AddCase
{
    const char* name;
    // Selects the duplicate rule. With 0 or 1, an equal address and port is refused; with 2 the
    // address is ignored and the MAC decides. A repeated MAC is refused with 0 as well.
    int bIp;
    const char* address;
    int port;
    const char* mac;
    int orgId;
    // The other values are results to be matched exactly: 0 for a duplicate and -1 for an unknown
    // organization.
    int expected;   // 1 for "accepted with a new id"
};

// GoogleTest finds this by argument lookup and prints the case name in place of the bytes of the
// struct.
void PrintTo(const AddCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case runs the fixture's SetUp anew, which is why an accepted device gets id 20 in all of
// them.
class AddDeviceTest : public ConfigStoreTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(AddDeviceTest, DuplicateRules)
{
    const AddCase& c = GetParam();
    // Kept to show that a refused device leaves the file exactly as it was.
    const QByteArray before = FileText();
    CDeviceRecord rec = Device(c.bIp, c.address, c.port, c.mac, c.orgId);
    const int result = m_store->AddDevice(rec);
    if (c.expected == 1) {
        EXPECT_EQ(20, result);
        // AddDevice writes the new id into the caller's record as well as returning it.
        EXPECT_EQ(20, rec.ID);
        CDeviceRecord* stored = m_store->FindDeviceById(result);
        ASSERT_NE(nullptr, stored);
        EXPECT_STREQ(c.address, stored->Adress);
        EXPECT_EQ(1, stored->Release());   // the map's reference remains
        EXPECT_EQ(result, m_store->GetDeviceIdByAddress(c.address));
        // An added device reaches the file a little later, so the test polls for it. ModifyDevice,
        // in contrast, has written the file by the time it returns.
        EXPECT_TRUE(WaitFor([&] { return FileText().contains("<Device ID=\"20\""); }, 3000));
    } else {
        EXPECT_EQ(c.expected, result);
        // 20 is the id the device would have got, so neither memory nor the XML document may know
        // it.
        EXPECT_EQ(nullptr, m_store->FindDeviceById(20));
        EXPECT_EQ(nullptr, m_store->DeviceXml().FindDeviceNode(20));
        EXPECT_EQ(before, FileText());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AddDeviceTest,
    ::testing::Values(AddCase{"SameAddressOtherPort", 0, "192.168.1.10", 8002, "", 3, 1},
                      AddCase{"SameAddressSamePort", 0, "192.168.1.10", 8000, "", 3, 0},
                      AddCase{"SameHostNameSamePort", 1, "gate.example.lan", 80, "", 6, 0},
                      AddCase{"RepeatedMacInIpMode", 0, "10.10.10.10", 1, "00:11:22:33:44:55", 0, 0},
                      AddCase{"RepeatedMacInDdnsMode", 2, "10.10.10.10", 1, "00:11:22:33:44:55", 0, 0},
                      AddCase{"DdnsModeTestsOnlyTheMac", 2, "192.168.1.10", 8000, "FF:EE", 0, 1},
                      AddCase{"UnknownOrganization", 0, "10.20.30.40", 1, "", 99, -1}),
    [](const ::testing::TestParamInfo<AddCase>& i) { return std::string(i.param.name); });

TEST_F(ConfigStoreTest, ModifyKeepsOwnAddressAndRefusesAnotherDevicesOne)
{
    // The reference is held through the whole test while the edits are made on copies, so rec
    // shows what the store itself did to its record.
    CDeviceRecord* rec = m_store->FindDeviceById(7);
    ASSERT_NE(nullptr, rec);
    CDeviceRecord value = *rec;
    std::strcpy(value.DevName, "Lobby 2");
    // The copy still has device 7's own address and port. The duplicate check must skip the device
    // being modified, or no device could be renamed.
    EXPECT_EQ(0, m_store->ModifyDevice(7, value));
    EXPECT_STREQ("Lobby 2", rec->DevName);   // holders see the change
    EXPECT_TRUE(FileText().contains("DevName=\"Lobby 2\""));   // written at once

    value.Port = 8001;   // device 8's address and port
    EXPECT_EQ(-1, m_store->ModifyDevice(7, value));
    EXPECT_EQ(8000, rec->Port);

    // Copied from the live record again, since value now has the refused port. In mode 2 the MAC
    // alone makes it a duplicate.
    CDeviceRecord ddns = *rec;
    ddns.bIp = 2;
    std::strcpy(ddns.MAC, "00:11:22:33:44:55");   // device 9's MAC
    EXPECT_EQ(-1, m_store->ModifyDevice(7, ddns));
    EXPECT_EQ(-1, m_store->ModifyDevice(4242, value));
    rec->Release();
}

TEST_F(ConfigStoreTest, AddressIndexFollowsAModifiedAddress)
{
    // Devices 7 and 8 share this address and the index answers with 7. When 7 moves away, the
    // entry must pass to 8 and not vanish with 7.
    EXPECT_EQ(7, m_store->GetDeviceIdByAddress("192.168.1.10"));
    CDeviceRecord* rec = m_store->FindDeviceById(7);
    ASSERT_NE(nullptr, rec);
    CDeviceRecord value = *rec;
    rec->Release();
    std::strcpy(value.Adress, "10.1.1.1");
    ASSERT_EQ(0, m_store->ModifyDevice(7, value));
    EXPECT_EQ(7, m_store->GetDeviceIdByAddress("10.1.1.1"));
    EXPECT_EQ(8, m_store->GetDeviceIdByAddress("192.168.1.10"));   // still used by device 8
    // This lookup takes the address together with the port, unlike GetDeviceIdByAddress, which
    // takes the address alone.
    CDeviceRecord* found = m_store->FindDeviceByAddress("10.1.1.1:8000");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(7, found->ID);
    found->Release();
}

TEST_F(ConfigStoreTest, ModifyThatCannotBeWrittenChangesNothing)
{
    CDeviceRecord* rec = m_store->FindDeviceById(7);
    ASSERT_NE(nullptr, rec);
    CDeviceRecord value = *rec;
    std::strcpy(value.DevName, "unsaved");
    // With its folder gone the file cannot be written, which forces the failure path.
    ASSERT_TRUE(QDir(m_dir.path()).removeRecursively());
    EXPECT_EQ(-102, m_store->ModifyDevice(7, value));
    EXPECT_STREQ("Lobby", rec->DevName);
    CDeviceRecord inFile;
    // Reads the XML document held in memory, as the file no longer exists. Had the refused name
    // stayed there, a later save would have written it.
    ASSERT_EQ(0, m_store->DeviceXml().FirstDevice(inFile));
    EXPECT_STREQ("Lobby", inFile.DevName);
    rec->Release();
}

// The login module writes a record's handles, status and counts on its own thread while pages
// edit copies of it: an edit must never put back what a login that finished meanwhile wrote.
TEST_F(ConfigStoreTest, AnEditedCopyOlderThanALoginNeverUndoesIt)
{
    CDeviceRecord* rec = m_store->FindDeviceById(7);
    ASSERT_NE(nullptr, rec);
    const int channels = rec->TotalChannel;
    CDeviceRecord edited = *rec;   // taken before the login
    rec->LoginHandle = 1000;       // the login lands
    rec->LoginHandle2 = 7;
    rec->Status = 11;
    rec->TotalChannel = channels + 4;
    std::strcpy(edited.DevName, "Lobby 2");
    // Stores the edited name but keeps the handles and status of the live record, although the
    // copy was taken before they were set.
    ASSERT_EQ(0, m_store->ModifyDevice(7, edited));
    EXPECT_STREQ("Lobby 2", rec->DevName);
    EXPECT_EQ(1000, rec->LoginHandle.load());
    EXPECT_EQ(7, rec->LoginHandle2.load());
    EXPECT_EQ(11, rec->Status.load());
    EXPECT_TRUE(FileText().contains("Status=\"11\"")) << FileText().constData();

    // One field alone (a device dropped on another organization, the tree's first play): every
    // other field keeps what the login wrote meanwhile, in memory and in the file.
    rec->TotalChannel = channels + 4;
    // Hands over a change to one field instead of a whole record, so there is no older copy to
    // bring back stale values. The channel count is set again just before, so this step does not
    // depend on what the edit above did to it.
    ASSERT_EQ(0, m_store->ChangeDevice(7, [](CDeviceRecord& r) { r.OrgID = 5; }));
    EXPECT_EQ(5, rec->OrgID);
    EXPECT_EQ(channels + 4, rec->TotalChannel);
    EXPECT_EQ(1000, rec->LoginHandle.load());
    EXPECT_STREQ("Lobby 2", rec->DevName);
    CDeviceRecord inFile;
    ASSERT_EQ(0, m_store->DeviceXml().FirstDevice(inFile));
    EXPECT_EQ(7, inFile.ID);
    EXPECT_EQ(5, inFile.OrgID);
    EXPECT_EQ(channels + 4, inFile.TotalChannel);

    EXPECT_EQ(-1, m_store->ChangeDevice(4242, [](CDeviceRecord& r) { r.FirstPlay = true; }));
    ASSERT_TRUE(QDir(m_dir.path()).removeRecursively());
    // The new organization must reach neither the caller's record nor any later reader if the
    // write fails, so 5 from the earlier change stays.
    EXPECT_EQ(-102, m_store->ChangeDevice(7, [](CDeviceRecord& r) { r.OrgID = 6; }));
    EXPECT_EQ(5, rec->OrgID);   // the file could not take it: memory unchanged
    rec->Release();
}

TEST_F(ConfigStoreTest, RecordHeldAcrossRemovalStaysValidUntilReleased)
{
    // Gives the device a state other than 0, so that the 0 expected after the removal shows it was
    // cleared.
    m_store->SetDeviceState(7, 2);
    CDeviceRecord* held = m_store->FindDeviceById(7);
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(0, m_store->RemoveDevice(7));
    EXPECT_EQ(nullptr, m_store->FindDeviceById(7));
    EXPECT_STREQ("Lobby", held->DevName);
    EXPECT_EQ(nullptr, held->TreeItem);
    EXPECT_EQ(0, m_store->GetDeviceState(7));
    // Device 8 has the same address, so the index now leads to it.
    EXPECT_EQ(8, m_store->GetDeviceIdByAddress("192.168.1.10"));
    EXPECT_EQ(nullptr, m_store->DeviceXml().FindDeviceNode(7));
    // Release returns the references left. The store gave up its own on removal, so this is the
    // last one, and held must not be used after it.
    EXPECT_EQ(0, held->Release());
    EXPECT_EQ(-1, m_store->RemoveDevice(7));
}

TEST_F(ConfigStoreTest, LookupsByHandleMacAndCloudId)
{
    CDeviceRecord* rec = m_store->FindDeviceById(11);
    rec->LoginHandle = 55;
    rec->LoginHandle2 = 66;
    rec->Release();
    // The lookups run while the array is being filled, and each hit holds a reference that the
    // loop below releases. An expected 0 means nothing was found. The empty MAC must not match
    // devices that have none.
    struct Case { CDeviceRecord* found; int expected; } cases[] = {
        {m_store->FindDeviceByLoginHandle(55), 11},
        {m_store->FindDeviceByLoginHandle2(66), 11},
        {m_store->FindDeviceByMac("00:11:22:33:44:55"), 9},
        {m_store->FindDeviceByCloudId("CLOUD-7788"), 10},
        {m_store->FindDeviceByAddress("192.168.1.10:8001"), 8},
        {m_store->FindDeviceByCloudId("192.168.1.10"), 0},   // a mode-0 address is no cloud id
        {m_store->FindDeviceByMac(""), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.found ? c.found->ID : 0);
        if (c.found)
            c.found->Release();
    }
    EXPECT_TRUE(m_store->HasTotalChannel(8, 8));
    EXPECT_FALSE(m_store->HasTotalChannel(8, 4));
}

TEST(ConfigStoreStatic, LoginModesAndLoginComparison)
{
    // Each pair is a value and the mode expected for it. Values without a mode of their own, such
    // as 6 and 17, give 0, the same as 0 itself.
    const int modes[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 0}, {7, 5}, {8, 6}, {9, 7}, {16, 8}, {17, 0}};
    for (const auto& m : modes)
        EXPECT_EQ(m[1], CConfigStore::GetLoginMode(m[0])) << m[0];

    // The result grades the difference: 2 for another DevFac, 1 for another port or password, and
    // 0 for a change such as the name. The MAC does not count here because the base record is in
    // mode 0.
    const CDeviceRecord base = Device(0, "10.0.0.1", 80, "", 0);
    CDeviceRecord fac = base, port = base, name = base, pwd = base, macInIpMode = base;
    fac.DevFac = 3;
    port.Port = 81;
    std::strcpy(name.DevName, "other");
    std::strcpy(pwd.PassWord, "AB");
    std::strcpy(macInIpMode.MAC, "AA");
    EXPECT_EQ(2, CConfigStore::CompareDeviceLogin(base, fac));
    EXPECT_EQ(1, CConfigStore::CompareDeviceLogin(base, port));
    EXPECT_EQ(1, CConfigStore::CompareDeviceLogin(base, pwd));
    EXPECT_EQ(0, CConfigStore::CompareDeviceLogin(base, name));
    EXPECT_EQ(0, CConfigStore::CompareDeviceLogin(base, macInIpMode));
}

// ---- organizations ----

TEST_F(ConfigStoreTest, RemovingTheRootEmptiesItButKeepsIt)
{
    // The root cannot be removed. Its branches, devices and channels go, while organization 0
    // stays in memory and in the XML document.
    EXPECT_EQ(0, m_store->RemoveOrg(0, true));
    OrgRecord org;
    ASSERT_EQ(0, m_store->FirstOrg(org));
    EXPECT_EQ(0, org.ID);
    EXPECT_TRUE(org.Children.isEmpty());
    EXPECT_EQ(-1, m_store->NextOrg(org));
    EXPECT_EQ(nullptr, m_store->FirstDevice());
    EXPECT_TRUE(m_store->GetOrgVideoChannels(1).isEmpty());
    OrgRecord root;
    ASSERT_EQ(0, m_store->DeviceXml().FirstOrg(root));
    EXPECT_EQ(0, root.ID);
    CDeviceRecord r;
    EXPECT_EQ(-1, m_store->DeviceXml().FirstDevice(r));
}

TEST_F(ConfigStoreTest, RemovingABranchTakesItsDevicesAndLeavesTheParentListClean)
{
    // Takes organizations 1, 3, 4 and 5 with devices 7 and 8. The root's child list must lose the
    // 1 too, or a walk would meet an id that no longer exists.
    EXPECT_EQ(0, m_store->RemoveOrg(1, true));
    EXPECT_EQ(QList<int>({2}), Children(0));
    OrgRecord org;
    for (int gone : {1, 3, 4, 5})
        EXPECT_EQ(-1, m_store->FindOrg(gone, org)) << gone;
    EXPECT_EQ(nullptr, m_store->FindDeviceById(7));
    EXPECT_EQ(nullptr, m_store->FindDeviceById(8));
    // Both users of the address are gone, so there is no device left to fall back to and the
    // answer is 0.
    EXPECT_EQ(0, m_store->GetDeviceIdByAddress("192.168.1.10"));
    CDeviceRecord* kept = m_store->FindDeviceById(9);
    ASSERT_NE(nullptr, kept);
    kept->Release();
    EXPECT_EQ(nullptr, m_store->DeviceXml().FindOrgNode(3));
    EXPECT_FALSE(m_store->DeviceXml().HasVideo(7, 1, 0));
}

TEST_F(ConfigStoreTest, CollectOrgDevicesWalksTheSubtreeInListOrder)
{
    m_store->SetDeviceState(8, 2);
    QList<OrgDeviceEntry> all;
    EXPECT_EQ(0, m_store->CollectOrgDevices(0, all));
    // An organization's own devices come before those of the organizations below it: 7 lies in
    // organization 3 and 8 in its child 5.
    EXPECT_EQ(QList<int>({10, 7, 8, 9, 11}), Ids(all));
    EXPECT_EQ(2, all[2].LoginState);
    EXPECT_EQ(2, all[2].DevFac);
    QList<OrgDeviceEntry> none;
    EXPECT_EQ(-1, m_store->CollectOrgDevices(99, none));
    QList<int> ids;
    // Looks at a single organization without going down, so device 8 in the child 5 is missing. An
    // organization with no devices of its own gives -1, just like an unknown one in the call
    // above.
    EXPECT_EQ(0, m_store->GetOrgDeviceIds(3, ids));
    EXPECT_EQ(QList<int>({7}), ids);
    EXPECT_EQ(-1, m_store->GetOrgDeviceIds(4, ids));
}

TEST_F(ConfigStoreTest, OrganizationsAreAddedRenamedAndMovedInMemoryAndFile)
{
    OrgRecord added;
    // OrgID names the parent. The organization's own id comes from AddOrg, and the new entry goes
    // to the end of the parent's list.
    added.OrgID = 2;
    std::strcpy(added.OrgName, "Parking");
    const int id = m_store->AddOrg(added);
    EXPECT_EQ(20, id);
    EXPECT_EQ(QList<int>({6, 20}), Children(2));

    OrgRecord org;
    ASSERT_EQ(0, m_store->FindOrg(3, org));
    std::strcpy(org.OrgName, "Tower");
    // A new parent in OrgID makes ModifyOrg move the branch: 3 leaves the list of 1 and is
    // appended to that of 2, in the same call that renames it.
    org.OrgID = 2;
    org.OrgFlag = 5;
    EXPECT_EQ(0, m_store->ModifyOrg(org));
    EXPECT_EQ(QList<int>({4}), Children(1));
    EXPECT_EQ(QList<int>({6, 20, 3}), Children(2));
    EXPECT_EQ(3, m_store->FindOrgIdByName("Tower"));
    QList<OrgRecord> underB;
    // Lists direct children here: 5, which moved along below 3, is not among the three.
    m_store->DeviceXml().GetChildOrgs(2, underB, false);
    ASSERT_EQ(3, underB.size());
    EXPECT_STREQ("Tower", underB[2].OrgName);

    ASSERT_EQ(0, m_store->FindOrg(1, org));
    org.OrgID = 4;   // below its own child
    // Putting 1 below its child 4 would close a loop that the root no longer reaches, so the move
    // is refused and the parent stays 0.
    EXPECT_EQ(-1, m_store->ModifyOrg(org));
    ASSERT_EQ(0, m_store->FindOrg(1, org));
    EXPECT_EQ(0, org.OrgID);
    org.ID = 77;
    EXPECT_EQ(-1, m_store->ModifyOrg(org));

    // The moved branch reloads where it is shown.
    m_store.reset();
    // The first store is already gone, so its file is complete and this one reads what was really
    // saved.
    CConfigStore store;
    store.SetOrganizationFolder(m_dir.path());
    ASSERT_EQ(0, store.LoadAll());
    OrgRecord b;
    ASSERT_EQ(0, store.FindOrg(2, b));
    EXPECT_EQ(QList<int>({6, 20, 3}), b.Children);
}

// ---- threads ----

TEST_F(ConfigStoreTest, EachThreadIteratesWithItsOwnCursor)
{
    CDeviceRecord* first = m_store->FirstDevice();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(7, first->ID);
    first->Release();
    // A full walk on another thread must not move the cursor this thread left on device 7.
    std::thread([&] {
        QList<int> seen;
        for (CDeviceRecord* r = m_store->FirstDevice(); r; r = m_store->NextDevice()) {
            seen.append(r->ID);
            r->Release();
        }
        EXPECT_EQ(5, seen.size());
    }).join();
    // The cursor has to survive the loss of its next entry: the walk goes on from 7 to 9.
    EXPECT_EQ(0, m_store->RemoveDevice(8));   // the entry after this thread's cursor
    CDeviceRecord* next = m_store->NextDevice();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(9, next->ID);
    next->Release();
}

TEST_F(ConfigStoreTest, ConcurrentIterationAndChangesKeepEveryWalkWhole)
{
    std::atomic<bool> stop{false};
    std::atomic<int> badWalks{0};
    auto walker = [&] {
        while (!stop) {
            int last = -1;
            std::set<int> seen;
            for (CDeviceRecord* r = m_store->FirstDevice(); r; r = m_store->NextDevice()) {
                // Ids must rise strictly within a walk, so a device met twice or out of order
                // counts as a bad walk.
                if (r->ID <= last)
                    ++badWalks;
                last = r->ID;
                seen.insert(r->ID);
                r->Release();
            }
            // These five are never removed, so each walk has to meet them all. The temporary
            // devices come and go and may be seen or not.
            for (int kept : {7, 8, 9, 10, 11})
                if (!seen.count(kept))
                    ++badWalks;
        }
    };
    std::thread a(walker), b(walker);
    for (int i = 0; i < 150; ++i) {
        // The port differs in each round, 1000 to 1149, so no new device can be refused as a
        // duplicate.
        CDeviceRecord rec = Device(0, "172.16.0.1", 1000 + i, "", 1);
        const int id = m_store->AddDevice(rec);
        ASSERT_GT(id, 0);
        OrgRecord org;
        org.OrgID = 0;
        std::strcpy(org.OrgName, "temp");
        const int orgId = m_store->AddOrg(org);
        ASSERT_GT(orgId, 0);
        EXPECT_EQ(0, m_store->RemoveDevice(id));
        m_store->RemoveOrg(orgId, true);
    }
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(0, badWalks.load());
}

TEST_F(ConfigStoreTest, NestedLocksNeverDeadlockWithTheSaver)
{
    // Writes the fixture's file and ends its store, so a single store works on data.xml during the
    // test.
    m_store.reset();
    CConfigStore* store = new CConfigStore();
    store->SetOrganizationFolder(m_dir.path());
    store->DeviceXml().SetTickTiming(1, 2);
    ASSERT_EQ(0, store->LoadAll());

    auto work = std::async(std::launch::async, [store] {
        // The flag lives in this lambda and the two threads use it by reference, so both are
        // joined before the lambda returns.
        std::atomic<bool> stop{false};
        std::thread modifier([&] {
            for (int i = 0; !stop; ++i) {
                CDeviceRecord* rec = store->FindDeviceById(9);
                // The values are copied while the reference is held. After Release only the copy
                // is edited.
                CDeviceRecord v = *rec;
                rec->Release();
                v.Status = i;
                store->ModifyDevice(9, v);
            }
        });
        std::thread reader([&] {
            while (!stop) {
                QList<OrgDeviceEntry> out;
                store->CollectOrgDevices(0, out);
                store->SetDeviceState(7, 2);
                store->GetChannelTitle(7, 0);
                store->DeviceXml().RequestSave();
            }
        });
        // Most results are ignored here, as the test asks whether all threads keep moving and not
        // what they read.
        for (int i = 0; i < 100; ++i) {
            OrgRecord org;
            org.OrgID = 1;
            std::strcpy(org.OrgName, "load");
            const int orgId = store->AddOrg(org);
            CDeviceRecord rec = Device(0, "172.16.1.1", 2000 + i, "", orgId);
            store->AddDevice(rec);
            // AddDevice has put the new id into rec, so the channel belongs to the device just
            // added.
            VideoChannelEntry v{rec.ID, orgId, 0};
            store->AddVideoChannel(v);
            // Takes the device and the organization of this round away again, so the tree does not
            // grow with the rounds.
            store->RemoveOrg(orgId, true);
        }
        stop = true;
        modifier.join();
        reader.join();
    });
    // Ready means the modifier and the reader have been joined too, so no thread uses the store
    // when it is deleted.
    ASSERT_EQ(std::future_status::ready, work.wait_for(std::chrono::seconds(30))) << "store threads deadlocked";
    delete store;
}

} // namespace

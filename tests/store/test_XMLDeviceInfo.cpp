/*
 * Checks the device store by writing small XML files into a scratch folder, loading them, changing
 * the tree through records and comparing what is read back or saved. Loading also fixes the path
 * that Save writes to, even when the file was missing, so the tests load first. Organizations and
 * devices draw their ids from one counter, which must stay above every id in the file. A change
 * sets a flag that a successful save clears; the saver, driven by ticks or by its own thread, acts
 * on that flag and on a separate request to save soon. The last test compares two ways of writing
 * changed devices and expects identical files.
 */
#include "store/XMLDeviceInfo.h"

#include "store/DeviceRecord.h"
#include "StoreTestUtil.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include <cstring>
#include <string>

namespace {

// Gives each test a scratch folder of its own, removed with the fixture object, so files written
// by one test can't reach another.
class XmlDeviceInfoTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // usable folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const char* name = "data.xml") const { return m_dir.path() + "/" + name; }
    // Load takes a plain C string. The array returned here is a temporary that lives to the end of
    // the full expression, so constData() may be used within the call but not be stored.
    QByteArray Utf8Path(const char* name = "data.xml") const { return Path(name).toUtf8(); }

    // Copies the nested fixture into the scratch folder and loads it.
    void LoadFixture(XMLDeviceInfo& xml)
    {
        ASSERT_TRUE(QFile::copy(FixturePath("data_nested.xml"), Path()));
        ASSERT_EQ(0, xml.Load(Utf8Path().constData()));
    }

    // Clear comes first so that the fields not set here have defined values. The texts are copied
    // without a length check and must fit their fields. ID is left alone, since AddDeviceNode
    // assigns it.
    static CDeviceRecord Device(const char* address, int port, int orgId)
    {
        CDeviceRecord r;
        r.Clear();
        std::strcpy(r.Adress, address);
        std::strcpy(r.DevName, "cam");
        std::strcpy(r.UserName, "admin");
        r.Port = port;
        r.OrgID = orgId;
        r.TotalChannel = 4;
        return r;
    }

    QTemporaryDir m_dir;
};

TEST_F(XmlDeviceInfoTest, SavedFileKeepsElementAndAttributeOrderOfTheLoadedFile)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    ASSERT_EQ(0, xml.Save());
    // Nothing was changed between load and save, so the file must match the fixture byte for byte,
    // including attribute order and blank lines.
    EXPECT_EQ(ReadAll(FixturePath("data_nested.xml")).toStdString(), ReadAll(Path()).toStdString());
}

TEST_F(XmlDeviceInfoTest, DefaultFileHasRootOrganizationAndEmptyDeviceList)
{
    ASSERT_EQ(0, XMLDeviceInfo::CreateDefaultFile(m_dir.path()));
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<GlobalID ID=\"1\"/>\n\n"
                                "<OrgInfo>\n"
                                "    <Org ID=\"0\" OrgName=\"DeviceGroud\" OrgID=\"0\" OrgType=\"0\"/>\n"
                                "</OrgInfo>\n\n"
                                "<DeviceInfo/>\n";
    EXPECT_EQ(expected.toStdString(), ReadAll(Path()).toStdString());

    // A second default file keeps the first one aside.
    ASSERT_TRUE(WriteAll(Path(), "<GlobalID ID=\"5\"/>"));
    ASSERT_EQ(0, XMLDeviceInfo::CreateDefaultFile(m_dir.path()));
    EXPECT_EQ(expected.toStdString(), ReadAll(Path()).toStdString());
    const QStringList kept = QDir(m_dir.path()).entryList({"data.xml.old-*"});
    ASSERT_EQ(1, kept.size());
    EXPECT_EQ(QByteArray("<GlobalID ID=\"5\"/>"), ReadAll(m_dir.path() + "/" + kept[0]));

    XMLDeviceInfo xml;
    ASSERT_EQ(0, xml.Load(Utf8Path().constData()));
    int next = 0;
    ASSERT_EQ(0, xml.ReadGlobalId(next));
    // GlobalID holds the next id to give out, not the last one used: it reads 1, the device gets
    // 1, and the saved file then says 2.
    EXPECT_EQ(1, next);
    CDeviceRecord dev = Device("10.1.1.1", 80, 0);
    xml.AddDeviceNode(dev);
    EXPECT_EQ(1, dev.ID);
    ASSERT_EQ(0, xml.Save());
    EXPECT_TRUE(ReadAll(Path()).contains("<GlobalID ID=\"2\"/>"));
}

TEST_F(XmlDeviceInfoTest, NewDocumentWritesDeviceAttributesInFileOrder)
{
    XMLDeviceInfo xml;
    // The file is missing, which is reported, but the path is remembered and the store starts
    // empty. That is why the Save below creates missing.xml.
    EXPECT_EQ(-102, xml.Load(Utf8Path("missing.xml").constData()));
    CDeviceRecord dev = Device("10.0.0.5", 8000, 0);
    std::strcpy(dev.MAC, "AA:BB");
    std::strcpy(dev.PassWord, "C0FFEE00C0FFEE00");
    dev.bIp = 2;
    dev.DigitChannel = 1;
    dev.AlarmChannel = 2;
    dev.DevFac = 3;
    dev.DevType = 4;
    dev.Status = 11;
    dev.FirstPlay = true;
    dev.NetMode = 5;
    xml.AddDeviceNode(dev);
    ASSERT_EQ(0, xml.Save());
    const QByteArray text = ReadAll(Path("missing.xml"));
    // A document that begins empty gets its declaration and counter ahead of the device list. It
    // has no OrgInfo, as no organization was added.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"2\"/>\n\n<DeviceInfo>")) << text.constData();
    // One unbroken string fixes names and order of all attributes. The true FirstPlay is written
    // as 1.
    EXPECT_TRUE(text.contains("<Device ID=\"1\" bIp=\"2\" MAC=\"AA:BB\" DevName=\"cam\" Adress=\"10.0.0.5\" Port=\"8000\" "
                              "UserName=\"admin\" PassWord=\"C0FFEE00C0FFEE00\" TotalChannel=\"4\" DigitChannel=\"1\" "
                              "AlarmChannel=\"2\" DevFac=\"3\" DevType=\"4\" OrgID=\"0\" Status=\"11\" FirstPlay=\"1\" "
                              "NetMode=\"5\"/>"))
        << text.constData();
}

TEST_F(XmlDeviceInfoTest, DevicesReadInDocumentOrderWithTextsCutToTheirFields)
{
    // 300 characters are more than the address field holds; the check below expects 255 of them,
    // which leaves room for the terminator.
    const std::string longAddress(300, 'a');
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"9\"/>\n<DeviceInfo>\n"
                             "<Device ID=\"3\" bIp=\"0\" Adress=\"" + longAddress + "\" Port=\"1\" TotalChannel=\"1\" "
                             "DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" OrgID=\"0\" Status=\"0\" "
                             "FirstPlay=\"7\" NetMode=\"0\"/>\n"
                             // no NetMode: skipped whole, never mixed with its neighbours
                             "<Device ID=\"4\" bIp=\"1\" DevName=\"half\" Port=\"2\" TotalChannel=\"9\" DigitChannel=\"0\" "
                             "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" OrgID=\"0\" Status=\"0\" FirstPlay=\"0\"/>\n"
                             "<Device ID=\"5\" bIp=\"0\" DevName=\"last\" Port=\"4294967295\" TotalChannel=\"2\" DigitChannel=\"0\" "
                             "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" OrgID=\"0\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n"
                             "</DeviceInfo>\n";
    ASSERT_TRUE(WriteAll(Path(), QByteArray::fromStdString(body)));
    XMLDeviceInfo xml;
    ASSERT_EQ(0, xml.Load(Utf8Path().constData()));

    CDeviceRecord r;
    ASSERT_EQ(0, xml.FirstDevice(r));
    EXPECT_EQ(3, r.ID);
    EXPECT_EQ(std::string(255, 'a'), std::string(r.Adress));
    // The file says 7: a non-zero number counts as true.
    EXPECT_TRUE(r.FirstPlay);
    // A missing text attribute gives an empty string and does not cause the device to be skipped,
    // unlike the missing number NetMode of device 4.
    EXPECT_STREQ("", r.DevName);
    ASSERT_EQ(0, xml.NextDevice(r));
    // Device 4 is passed over, so one NextDevice call leads from 3 to 5.
    EXPECT_EQ(5, r.ID);
    EXPECT_STREQ("last", r.DevName);
    // 4294967295 is 2^32 - 1; stored in a 32-bit signed int it reads as -1.
    EXPECT_EQ(-1, r.Port);
    // 2 is device 5's own value. A 9 here would mean that values of the skipped device 4 had
    // leaked into the record.
    EXPECT_EQ(2, r.TotalChannel);
    // -1 marks the end of the list, which is what loops over FirstDevice and NextDevice stop on.
    EXPECT_EQ(-1, xml.NextDevice(r));
}

// One row of the counter table: the GlobalID line to put into the file, the id that must come
// next, and the code that ReadGlobalId must return for that line.
struct CounterCase
{
    const char* name;
    const char* globalId;   // the GlobalID line, empty for none
    int expectedNext;
    int readResult;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CounterCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const CounterCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the scratch folder fixture with the parameter interface, so a TEST_P body has Path, Device
// and the rest next to GetParam.
class IdCounterTest : public XmlDeviceInfoTest, public ::testing::WithParamInterface<CounterCase>
{
};

TEST_P(IdCounterTest, NextIdLiesAboveEveryIdInTheFile)
{
    const CounterCase& c = GetParam();
    // The highest id in this body is 12, on a nested organization; the device has 7. A search that
    // looked at the top organization and the devices alone would offer 8 and collide later.
    const std::string body = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + c.globalId +
                             "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"r\"><Org ID=\"12\" OrgID=\"0\"/></Org></OrgInfo>\n"
                             "<DeviceInfo><Device ID=\"7\" bIp=\"0\" Port=\"1\" TotalChannel=\"1\" DigitChannel=\"0\" "
                             "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" OrgID=\"0\" Status=\"0\" FirstPlay=\"0\" "
                             "NetMode=\"0\"/></DeviceInfo>\n";
    ASSERT_TRUE(WriteAll(Path(), QByteArray::fromStdString(body)));
    XMLDeviceInfo xml;
    ASSERT_EQ(0, xml.Load(Utf8Path().constData()));
    int next = 0;
    // The two results are independent. ReadGlobalId reports on the element itself: -1 without it,
    // -401 without its attribute, and 0 for a number that is too low. NextFreeId gives a usable id
    // in all four cases.
    EXPECT_EQ(c.readResult, xml.ReadGlobalId(next));
    EXPECT_EQ(c.expectedNext, xml.NextFreeId());

    OrgRecord org;
    org.OrgID = 0;
    std::strcpy(org.OrgName, "new");
    xml.AddOrgNode(org);
    EXPECT_EQ(c.expectedNext, org.ID);
    CDeviceRecord dev = Device("1.2.3.4", 1, 0);
    xml.AddDeviceNode(dev);
    // The organization took expectedNext, so the device gets the one after it: 13 then 14, or 40
    // then 41 when the file's counter was ahead.
    EXPECT_EQ(c.expectedNext + 1, dev.ID);
}

// The next id is the larger of the file's counter and the highest used id plus one: 12 + 1 = 13
// beats 3, while 40 beats 13. The last argument turns the case name into the test name, so those
// names have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(GlobalId, IdCounterTest,
                         ::testing::Values(CounterCase{"Missing", "", 13, -1},
                                           CounterCase{"NoIdAttribute", "<GlobalID/>\n", 13, -401},
                                           CounterCase{"BelowUsedIds", "<GlobalID ID=\"3\"/>\n", 13, 0},
                                           CounterCase{"AboveUsedIds", "<GlobalID ID=\"40\"/>\n", 40, 0}),
                         [](const ::testing::TestParamInfo<CounterCase>& i) { return std::string(i.param.name); });

TEST_F(XmlDeviceInfoTest, CorruptFileIsKeptAsideAndNeverOverwritten)
{
    // The counter line is intact but the Device tag is cut off, so the text as a whole does not
    // parse.
    const QByteArray broken = "<?xml version=\"1.0\"?>\n<GlobalID ID=\"5\"/>\n<DeviceInfo>\n<Device ID=\"1\" ";
    ASSERT_TRUE(WriteAll(Path(), broken));
    XMLDeviceInfo xml;
    // A missing file gives the same -102. What tells the two apart is KeptAsidePath, which is set
    // here and stays empty when there was no file.
    EXPECT_EQ(-102, xml.Load(Utf8Path().constData()));
    const QString aside = xml.KeptAsidePath();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_NE(Path(), aside);
    EXPECT_EQ(broken, ReadAll(aside));
    EXPECT_FALSE(xml.LastError().isEmpty());

    // Work goes on: what is added lands in a fresh file, the kept one stays as it was.
    CDeviceRecord dev = Device("10.0.0.1", 80, 0);
    xml.AddDeviceNode(dev);
    ASSERT_EQ(0, xml.Save());
    EXPECT_EQ(broken, ReadAll(aside));
    EXPECT_TRUE(ReadAll(Path()).contains("Adress=\"10.0.0.1\""));
}

TEST_F(XmlDeviceInfoTest, LoadRefusesMissingAndOverlongPaths)
{
    XMLDeviceInfo xml;
    EXPECT_EQ(-101, xml.Load(nullptr));
    // 256 characters are refused with the same code as a null path.
    EXPECT_EQ(-101, xml.Load(std::string(256, 'p').c_str()));
    // Neither Load accepted a path, so there is nowhere to save to.
    EXPECT_EQ(-101, xml.Save());
    EXPECT_EQ(-102, xml.Load(Utf8Path("absent.xml").constData()));
    EXPECT_TRUE(xml.KeptAsidePath().isEmpty());
}

TEST_F(XmlDeviceInfoTest, OrganizationSearchesWalkTheWholeTree)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    EXPECT_EQ(4, xml.FindOrgIdByName("Building 2"));   // second child of the root's first child
    EXPECT_EQ(5, xml.FindOrgIdByName("Floor 1"));
    EXPECT_EQ(-1, xml.FindOrgIdByName("nowhere"));

    QList<OrgRecord> direct, all;
    // The last argument chooses between the direct children and the whole subtree.
    xml.GetChildOrgs(1, direct, false);
    xml.GetChildOrgs(0, all, true);
    ASSERT_EQ(2, direct.size());
    EXPECT_EQ(3, direct[0].ID);
    EXPECT_EQ(4, direct[1].ID);
    QList<int> ids;
    for (const OrgRecord& o : all)
        ids.append(o.ID);
    // Depth first, each parent ahead of its children: 1, its child 3 with 5 below it, then 4, then
    // 2 with 6 below it. The starting node 0 is not part of the result.
    EXPECT_EQ(QList<int>({1, 3, 5, 4, 2, 6}), ids);
}

TEST_F(XmlDeviceInfoTest, RemovingTheRootWithoutItselfEmptiesTheTreeButKeepsTheRoot)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    // The false keeps the named node itself. Everything below it goes, and the devices of those
    // organizations go too, which the FirstDevice check shows.
    EXPECT_EQ(0, xml.RemoveOrgNode(0, false));
    OrgRecord root;
    ASSERT_EQ(0, xml.FirstOrg(root));
    EXPECT_EQ(0, root.ID);
    QList<OrgRecord> children;
    xml.GetChildOrgs(0, children, true);
    EXPECT_TRUE(children.isEmpty());
    CDeviceRecord r;
    EXPECT_EQ(-1, xml.FirstDevice(r));
    EXPECT_TRUE(xml.HasVideo(7, 1, 0));   // channel entries stay
}

TEST_F(XmlDeviceInfoTest, OrganizationUnderUnknownParentGoesBesideTheRoot)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    int next = 0;
    ASSERT_EQ(0, xml.ReadGlobalId(next));
    OrgRecord org;
    // No organization has id 777. The node is still created rather than refused, so a record with
    // a lost parent does not vanish.
    org.OrgID = 777;
    std::strcpy(org.OrgName, "stray");
    ASSERT_NE(nullptr, xml.AddOrgNode(org));
    EXPECT_EQ(20, org.ID);
    QList<OrgRecord> all;
    xml.GetChildOrgs(0, all, true);
    // A walk down from the root must not meet the stray organization, while the search by id must
    // find it. Together the two checks place it outside the root's subtree.
    for (const OrgRecord& o : all)
        EXPECT_NE(org.ID, o.ID);
    EXPECT_NE(nullptr, xml.FindOrgNode(org.ID));
}

TEST_F(XmlDeviceInfoTest, MovingAnOrganizationMovesItsElementButNeverBelowItself)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    OrgRecord org;
    // ID names the organization to change and OrgID its new parent. A parent that differs from the
    // present one moves the element with everything below it.
    org.ID = 3;
    org.OrgID = 2;
    std::strcpy(org.OrgName, "Building 1");
    org.OrgType = 2;
    ASSERT_NE(nullptr, xml.ModifyOrgNode(org));
    QList<OrgRecord> siteB;
    xml.GetChildOrgs(2, siteB, false);
    ASSERT_EQ(2, siteB.size());
    // Site B already had one child; the moved organization is appended behind it and so stands at
    // index 1.
    EXPECT_EQ(3, siteB[1].ID);

    org.ID = 2;
    org.OrgID = 5;   // Floor 1 now lies below Site B
    std::strcpy(org.OrgName, "Site B");
    // Organization 5 lies below 3, and 3 has just moved below 2. Putting 2 under 5 would tie the
    // tree into a loop, so the call returns null and 2 stays under the root.
    EXPECT_EQ(nullptr, xml.ModifyOrgNode(org));
    OrgRecord root;
    xml.FirstOrg(root);
    QList<OrgRecord> top;
    xml.GetChildOrgs(0, top, false);
    ASSERT_EQ(2, top.size());
    EXPECT_EQ(2, top[1].ID);
}

TEST_F(XmlDeviceInfoTest, CloudOrganizationsAreDroppedAtLoadWithTheirDevices)
{
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"9\"/>\n<OrgInfo>\n"
        "<Org ID=\"0\" OrgID=\"0\" OrgName=\"root\"><Org ID=\"1\" OrgID=\"0\" OrgName=\"D\" OrgType=\"1001\">"
        "<Org ID=\"2\" OrgID=\"1\" OrgName=\"sub\"/></Org><Org ID=\"3\" OrgID=\"0\" OrgName=\"A\" OrgType=\"1002\"/>"
        // an operator's organization named like a cloud organization is no cloud organization
        "<Org ID=\"4\" OrgID=\"0\" OrgName=\"danale\"/></Org></OrgInfo>\n<DeviceInfo>\n"
        "<Device ID=\"5\" bIp=\"9\" Port=\"1\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" "
        "DevType=\"0\" OrgID=\"2\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n"
        "<Device ID=\"6\" bIp=\"0\" Port=\"1\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" "
        "DevType=\"0\" OrgID=\"4\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n</DeviceInfo>\n";
    ASSERT_TRUE(WriteAll(Path(), body));
    XMLDeviceInfo xml;
    ASSERT_EQ(0, xml.Load(Utf8Path().constData()));
    QList<OrgRecord> all;
    xml.GetChildOrgs(0, all, true);
    // Types 1001 and 1002 are what mark an organization for dropping. Number 2 has no type of its
    // own but goes with its parent 1, so of the four below the root number 4 alone is left.
    ASSERT_EQ(1, all.size());
    EXPECT_EQ(4, all[0].ID);
    CDeviceRecord r;
    ASSERT_EQ(0, xml.FirstDevice(r));
    // Device 5 belonged to the dropped organization 2 and is gone as well. Device 6 belongs to 4
    // and stays.
    EXPECT_EQ(6, r.ID);
    EXPECT_EQ(-1, xml.NextDevice(r));
    // Dropping at load counts as a change, so the next save writes the file without those entries.
    EXPECT_TRUE(xml.IsChanged());
}

TEST_F(XmlDeviceInfoTest, VideoElementsAreAddedAfterTheirFollowerOrFirst)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    VideoChannelEntry a{7, 1, 5};
    VideoChannelEntry follow{8, 1, 1};
    xml.AddVideoNode(a, &follow, true);
    // An entry that matches nothing in the list; an addition that names it goes to the front.
    VideoChannelEntry unknown{-1, 0, 0};
    VideoChannelEntry b{7, 1, 6};
    xml.AddVideoNode(b, &unknown, true);
    QList<int> channels;
    VideoChannelEntry v;
    for (int r = xml.FirstVideo(v); r == 0; r = xml.NextVideo(v))
        channels.append(v.ChannelNo);
    // The fixture's channels are 0, 1, 0, 2, 0. Channel 5 went in right behind the entry {8, 1,
    // 1}, and 6 to the front because its reference entry was not found.
    EXPECT_EQ(QList<int>({6, 0, 1, 5, 0, 2, 0}), channels);
    EXPECT_EQ(0, xml.RemoveVideoNode(7, 1, 5));
    // The entry is already gone, so the second removal finds nothing and returns -1.
    EXPECT_EQ(-1, xml.RemoveVideoNode(7, 1, 5));
    EXPECT_FALSE(xml.HasVideo(7, 1, 5));
}

TEST_F(XmlDeviceInfoTest, FailedRemovalKeepsAPendingChangePending)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    // Saving first gives a known start with the flag down, so the flag seen at the end can come
    // only from the added device.
    ASSERT_EQ(0, xml.Save());
    EXPECT_FALSE(xml.IsChanged());
    CDeviceRecord dev = Device("10.9.9.9", 1, 0);
    xml.AddDeviceNode(dev);
    // No device has this id. The failed call must leave the flag as it found it; clearing it would
    // lose the device added just before.
    EXPECT_EQ(-1, xml.RemoveDeviceNode(12345));
    EXPECT_TRUE(xml.IsChanged());
}

// ---- the saver ----

TEST_F(XmlDeviceInfoTest, TicksSaveAfterTheCountUnlessRequestedSooner)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    // A tick of 1000 ms and a periodic save after 3 ticks. Start is not called, so no thread
    // interferes and the test counts the ticks itself.
    xml.SetTickTiming(1000, 3);
    ASSERT_EQ(0, xml.Save());
    // With the file gone, its mere existence later proves that a save took place.
    QFile::remove(Path());

    EXPECT_FALSE(xml.Tick());   // nothing changed: no count, no save
    EXPECT_FALSE(QFileInfo::exists(Path()));
    // The idle tick above did not count, so three full ticks are still needed from here on.
    CDeviceRecord dev = Device("10.7.7.7", 1, 0);
    xml.AddDeviceNode(dev);
    EXPECT_FALSE(xml.Tick());
    EXPECT_FALSE(xml.Tick());
    EXPECT_FALSE(QFileInfo::exists(Path()));
    EXPECT_TRUE(xml.Tick());   // third tick: periodic save
    EXPECT_TRUE(QFileInfo::exists(Path()));
    EXPECT_FALSE(xml.IsChanged());

    QFile::remove(Path());
    xml.RemoveDeviceNode(dev.ID);
    xml.RequestSave();
    // The requested save happens on the very next tick without waiting for the count. The return
    // value tells periodic saves apart from requested ones, so it is false although the file was
    // written.
    EXPECT_FALSE(xml.Tick());   // a requested save is not a periodic one
    EXPECT_TRUE(QFileInfo::exists(Path()));
    EXPECT_FALSE(xml.IsSaveSoon());
}

TEST_F(XmlDeviceInfoTest, FailedSaveKeepsBothFlagsForTheRetry)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    // Without the folder the save has nowhere to write and must fail.
    ASSERT_TRUE(QDir(m_dir.path()).removeRecursively());
    xml.RequestSave();
    xml.Tick();
    // No record was edited here, yet both flags are up after the failed save. Had either been
    // cleared, the retry would be lost or put off.
    EXPECT_TRUE(xml.IsChanged());
    EXPECT_TRUE(xml.IsSaveSoon());
    ASSERT_TRUE(QDir().mkpath(m_dir.path()));
    // No new request is made: the flags kept from the failed attempt are enough for this tick to
    // save.
    xml.Tick();
    EXPECT_FALSE(xml.IsChanged());
    EXPECT_TRUE(QFileInfo::exists(Path()));
}

TEST_F(XmlDeviceInfoTest, SaverThreadWritesSoonOnRequestAndLaterOtherwise)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    ASSERT_EQ(0, xml.Save());
    xml.SetTickTiming(10, 30);   // a periodic save after about 300 ms
    xml.Start();

    CDeviceRecord dev = Device("10.3.3.3", 1, 0);
    xml.AddDeviceNode(dev);
    // Reads the file anew on each call, so WaitFor sees what is on disk at that moment and not a
    // cached state.
    const auto saved = [&] { return ReadAll(Path()).contains("10.3.3.3"); };
    // 150 ms is half of the 300 ms period, so a write seen here would have come too early. The
    // 2000 ms below are a wide margin for slow machines.
    EXPECT_FALSE(WaitFor(saved, 150));
    EXPECT_TRUE(WaitFor(saved, 2000));

    // With a long tick the request alone makes it reach the disk at once.
    xml.Stop();
    // With a tick of 60 seconds a periodic save can't fall within the wait below, so only the
    // request can explain a write.
    xml.SetTickTiming(60000, 30);
    xml.Start();
    xml.RemoveDeviceNode(dev.ID);
    xml.RequestSave();
    // The device was removed, so success means that its address disappears from the file.
    EXPECT_TRUE(WaitFor([&] { return !saved(); }, 1000));
    xml.Stop();
}

// The saver's thread starts with the first change, not with Start: a load that changes
// nothing costs no thread, and a change right after it still reaches the disk.
TEST_F(XmlDeviceInfoTest, SaverThreadStartsWithTheFirstChangeAndSavesItAtOnce)
{
    XMLDeviceInfo xml;
    LoadFixture(xml);
    xml.SetTickTiming(60000, 30);   // only a requested save can reach the disk in this test
    xml.Start();
    EXPECT_FALSE(xml.IsSaverRunning());

    CDeviceRecord dev = Device("10.4.4.4", 1, 0);
    ASSERT_NE(nullptr, xml.AddDeviceNode(dev));
    // Checked right after the change, without waiting: AddDeviceNode itself has to start the
    // thread.
    EXPECT_TRUE(xml.IsSaverRunning());
    xml.RequestSave();
    const auto saved = [&] { return ReadAll(Path()).contains("10.4.4.4"); };
    EXPECT_TRUE(WaitFor(saved, 2000));
    EXPECT_TRUE(WaitFor([&] { return !xml.IsChanged(); }, 2000));   // cleared just after the rename

    // Stopped, a change starts nothing and is left for the owner's own save.
    xml.Stop();
    EXPECT_FALSE(xml.IsSaverRunning());
    xml.RemoveDeviceNode(dev.ID);
    xml.RequestSave();
    EXPECT_FALSE(xml.IsSaverRunning());
    // Waits a short time for a write that must not come. The file keeps the removed device and the
    // change stays pending.
    EXPECT_FALSE(WaitFor([&] { return !saved(); }, 100));
    EXPECT_TRUE(xml.IsChanged());

    // Armed again with a change already pending, it starts at once and saves it.
    xml.Start();
    EXPECT_TRUE(xml.IsSaverRunning());
    EXPECT_TRUE(WaitFor([&] { return !saved(); }, 2000));
    xml.Stop();
}

} // namespace

namespace {

// Device elements as other writers may leave them: numbers with signs, blanks and leading
// zeros, a non-zero FirstPlay other than 1, missing texts, a name longer than its field,
// attributes in another order.
const char kUnusualDevices[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"40\"/>\n"
    "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/></OrgInfo>\n<DeviceInfo>\n"
    "<Device ID=\"+7\" bIp=\" 0\" MAC=\"m\" DevName=\"plain\" Adress=\"10.0.0.7\" Port=\"0080\" UserName=\"u\" "
    "PassWord=\"p\" TotalChannel=\"4 \" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"0\" "
    "Status=\"0\" FirstPlay=\"5\" NetMode=\"0\"/>\n"
    "<Device ID=\"8\" bIp=\"0\" Adress=\"10.0.0.8\" Port=\"8000\" TotalChannel=\"4\" DigitChannel=\"0\" "
    "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"0\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n"
    "<Device NetMode=\"0\" FirstPlay=\"1\" Status=\"2\" OrgID=\"4294967295\" DevType=\"-3\" DevFac=\"1\" "
    "AlarmChannel=\"0\" DigitChannel=\"0\" TotalChannel=\"4\" PassWord=\"p\" UserName=\"u\" Port=\"8000\" "
    "Adress=\"10.0.0.9\" DevName=\"0123456789012345678901234567890123456789012345678901234567890123456789\" "
    "MAC=\"\" bIp=\"0\" ID=\"9\"/>\n"
    "<Device ID=\"10\" bIp=\"0\" MAC=\"\" DevName=\"same\" Adress=\"10.0.0.10\" Port=\"8000\" UserName=\"\" "
    "PassWord=\"\" TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"0\" "
    "Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n"
    "</DeviceInfo>\n";

}  // namespace

// Closing the store writes changed devices back in one pass that leaves attributes holding the
// right text alone; the file must come out exactly as if every attribute of those devices had
// been written again one by one.
TEST_F(XmlDeviceInfoTest, OnePassWriteBackGivesTheFileOfAFullRewrite)
{
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // sizeof counts the terminating zero of the literal, which must not end up in the file,
        // hence the - 1.
        ASSERT_EQ(qint64(sizeof kUnusualDevices - 1), f.write(kUnusualDevices, sizeof kUnusualDevices - 1));
    }
    // Two identical copies, each with a store of its own, so the two ways of writing start from
    // the same bytes.
    ASSERT_TRUE(QFile::copy(Path(), Path("full.xml")));
    XMLDeviceInfo onePass;
    XMLDeviceInfo full;
    ASSERT_EQ(0, onePass.Load(Utf8Path().constData()));
    ASSERT_EQ(0, full.Load(Utf8Path("full.xml").constData()));

    // Filled with records allocated in the loop below. This test owns them and frees them after
    // both saves.
    std::map<int, CDeviceRecord*> records;
    CDeviceRecord read;
    for (int r = onePass.FirstDevice(read); r == 0; r = onePass.NextDevice(read)) {
        auto* rec = new CDeviceRecord;
        rec->Clear();
        // Every device needs its own copy, since the single record used for reading is overwritten
        // at each step.
        rec->Assign(read);
        records[rec->ID] = rec;
    }
    // All four devices load despite the odd number texts: "+7" is found under id 7, and blanks and
    // leading zeros are accepted too.
    ASSERT_EQ(4u, records.size());
    records[7]->Status = 2;                        // one value changed, the odd texts stay
    records[8]->DigitChannel = 1;                  // missing texts are written
    std::strcpy(records[9]->UserName, "new");      // the long name comes back cut
    // device 10 is unchanged and not written at all

    EXPECT_EQ(3, onePass.UpdateDeviceNodes(records));
    for (int id : {7, 8, 9})
        ASSERT_NE(nullptr, full.UpdateDeviceNode(id, *records[id]));
    EXPECT_EQ(0, onePass.Save());
    EXPECT_EQ(0, full.Save());
    for (auto& kv : records)
        delete kv.second;

    QFile a(Path());
    QFile b(Path("full.xml"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray written = a.readAll();
    EXPECT_EQ(b.readAll(), written);
    // Only Status was changed in device 7, but its other numbers come out in plain form: "+7" as
    // 7, " 0" as 0 and "0080" as 80.
    EXPECT_TRUE(written.contains("<Device ID=\"7\" bIp=\"0\" MAC=\"m\" DevName=\"plain\" Adress=\"10.0.0.7\" Port=\"80\""))
        << written.toStdString();
    EXPECT_TRUE(written.contains("FirstPlay=\"1\"")) << written.toStdString();
    // OrgID went in as 2^32 - 1 and must come out as the same unsigned text, while DevType keeps
    // its minus sign. OrgID standing before DevType shows that the element's own attribute order
    // was kept.
    EXPECT_TRUE(written.contains("OrgID=\"4294967295\" DevType=\"-3\"")) << written.toStdString();
}

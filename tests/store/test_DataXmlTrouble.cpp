// data.xml as it goes wrong in use: a second load of the same store, text after the last
// element, ids running out, and a document that is written back only when it changed.
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"
#include "store/StoreXmlFile.h"
#include "store/XMLDeviceInfo.h"

#include "StoreTestUtil.h"
#include "../support/OneProcessor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CDeviceRecord Camera(const char* address, int orgId)
{
    CDeviceRecord r;
    r.Clear();
    std::strcpy(r.Adress, address);
    std::strcpy(r.DevName, "cam");
    std::strcpy(r.UserName, "admin");
    r.Port = 80;
    r.OrgID = orgId;
    r.TotalChannel = 1;
    return r;
}

// What a store holds, in a form two loads can be compared by.
std::string TreeText(CConfigStore& store)
{
    std::string out;
    OrgRecord org;
    std::map<int, OrgRecord> orgs;
    for (int r = store.FirstOrg(org); r == 0; r = store.NextOrg(org))
        orgs[org.ID] = org;
    for (const auto& kv : orgs) {
        out += "org " + std::to_string(kv.first) + " '" + kv.second.OrgName + "' children";
        for (int c : kv.second.Children)
            out += " " + std::to_string(c);
        out += "; channels";
        for (const VideoChannelEntry& v : store.GetOrgVideoChannels(kv.first))
            out += " " + std::to_string(v.ID) + ":" + std::to_string(v.ChannelNo);
        out += "\n";
    }
    for (CDeviceRecord* r = store.FirstDevice(); r; r = store.NextDevice()) {
        out += "device " + std::to_string(r->ID) + " " + r->Adress + "\n";
        r->Release();
    }
    return out;
}

class DataXmlTrouble : public ScratchFolderTest
{
protected:
    QString DataXml() const { return m_dir.filePath("data.xml"); }

    std::unique_ptr<CConfigStore> NewStore()
    {
        auto store = std::make_unique<CConfigStore>();
        store->SetOrganizationFolder(m_dir.path());
        store->SetCurrentUser("admin");
        return store;
    }
};

}  // namespace

TEST_F(DataXmlTrouble, SecondLoadGivesTheSameTreeAsTheFirst)
{
    ASSERT_TRUE(QFile::copy(FixturePath("data_nested.xml"), DataXml()));
    QFile::setPermissions(DataXml(), QFile::ReadOwner | QFile::WriteOwner);
    auto store = NewStore();
    ASSERT_EQ(0, store->LoadAll());
    const std::string first = TreeText(*store);
    ASSERT_NE(first.find("org 0 'Devices' children 1 2"), std::string::npos) << first;
    ASSERT_NE(first.find("org 1 'Site A' children 3 4; channels 7:0 8:1\n"), std::string::npos) << first;

    ASSERT_EQ(0, store->LoadAll());
    EXPECT_EQ(first, TreeText(*store));
}

// ---- text after the last element ----

struct TailCase
{
    const char* name;
    std::string text;
    bool broken;
};

void PrintTo(const TailCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataXmlTail : public DataXmlTrouble, public ::testing::WithParamInterface<TailCase>
{
};

const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"9\"/>\n"
                     "<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\">"
                     "<Org ID=\"1\" OrgID=\"0\" OrgName=\"Site\" OrgType=\"0\"/></Org></OrgInfo>\n";
const char kDevices[] =
    "<DeviceInfo><Device ID=\"7\" bIp=\"0\" Adress=\"10.0.0.7\" Port=\"80\" TotalChannel=\"1\" "
    "DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" OrgID=\"1\" Status=\"0\" "
    "FirstPlay=\"0\" NetMode=\"0\"/></DeviceInfo>\n";
const char kVideos[] = "<VideoChannelInfo><Video ID=\"7\" ChannelNo=\"0\" OrgID=\"1\"/></VideoChannelInfo>\n";

TEST_P(DataXmlTail, ContentAfterAStrayEndTagMakesTheFileBroken)
{
    const TailCase& c = GetParam();
    const QByteArray text = QByteArray::fromStdString(c.text);
    ASSERT_TRUE(WriteAll(DataXml(), text));
    auto store = NewStore();
    const int result = store->LoadAll();
    if (!c.broken) {
        EXPECT_EQ(0, result);
        EXPECT_EQ(1, store->GetOrgVideoChannels(1).size());
        EXPECT_TRUE(store->DataLastError().isEmpty());
        return;
    }
    EXPECT_EQ(-102, result);
    const QString aside = store->DeviceXml().KeptAsidePath();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(text, ReadAll(aside));
    EXPECT_TRUE(store->DataLastError().contains(aside));
    EXPECT_EQ(nullptr, store->FindDeviceById(7));
    // Whatever is written later goes to a new file; the one set aside keeps its channel lists.
    EXPECT_EQ(0, store->DeviceXml().Save());
    EXPECT_EQ(text, ReadAll(aside));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataXmlTail,
    ::testing::Values(
        TailCase{"StrayEndTagBeforeTheDevices", (std::string(kHead) + "</OrgInfo>\n" + kDevices + kVideos), true},
        TailCase{"StrayEndTagBeforeTheChannelLists", (std::string(kHead) + kDevices + "</DeviceInfo>" + kVideos),
                 true},
        TailCase{"StrayEndTagWithWhiteSpaceBeforeTheChannelLists",
                 (std::string(kHead) + kDevices + "<\n/b>" + kVideos), true},
        TailCase{"TextBetweenTheElementsOfTheTopLevel",
                 (std::string(kHead) + "\x8a junk" + kDevices + kVideos), true},
        TailCase{"StrayEndTagLast", (std::string(kHead) + kDevices + kVideos + "</x>\n"), true},
        TailCase{"StrayEndTagAfterACommentedEndTag",
                 (std::string(kHead) + "<!-- </OrgInfo> -->\n" + kDevices + "</DeviceInfo>" + kVideos), true},
        // An end tag whose "</" is cut by the end of a 64 KiB piece of the file, then a stray
        // one: the stray tag is found wherever the file's reads are cut.
        TailCase{"StrayEndTagAfterAnEndTagCutAtA64KiBBoundary",
                 [] {
                     std::string t = std::string(kHead) + kDevices + "<Pad>";
                     t.append(65535 - t.size(), 'x');
                     return t + "</Pad>\n</x>\n" + kVideos;
                 }(),
                 true},
        TailCase{"CommentsAndQuotedBracketsAreFine",
                 (std::string(kHead) + "<!-- </OrgInfo> -->\n" + kDevices + kVideos +
                  "<Note text=\"a > b </c>\"><![CDATA[</d>]]></Note>\n"),
                 false}),
    [](const ::testing::TestParamInfo<TailCase>& i) { return std::string(i.param.name); });

TEST(StrayEndTag, FoundOnlyOutsideEveryElement)
{
    const struct {
        const char* text;
        bool stray;
    } cases[] = {
        {"<a><b/></a>", false},
        {"<a></a></a>", true},
        {"<a/></b><c/>", true},
        {"<a x='>'></a>", false},
        {"<a x=\"</a>\"/>", false},
        {"<!DOCTYPE a><a/>", false},
        {"<a><!-- </a></a> --></a>", false},
        {"text </a>", true},
        {"<a/><\n/b><c/>", true},
        {"<a/>< \t/b>", true},
        {"<a>< /a>", false},
        {"<a x='< /b>'/>", false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = dir.filePath("case.xml").toUtf8();
    for (const auto& c : cases) {
        EXPECT_EQ(c.stray, HasStrayTopLevelEndTag(c.text, std::strlen(c.text))) << c.text;
        // A file load decides alike, whether its document notes where its parse stopped (read
        // once into the parser) or is checked against the text afterwards.
        ASSERT_TRUE(WriteAll(QString::fromUtf8(path), QByteArray(c.text)));
        tinyxml2::XMLDocument plain;
        StoreXmlDocument noting;
        const tinyxml2::XMLError plainResult = LoadWholeXmlFile(plain, path.constData());
        EXPECT_EQ(plainResult, LoadWholeXmlFile(noting, path.constData())) << c.text;
        if (c.stray)
            EXPECT_NE(tinyxml2::XML_SUCCESS, plainResult) << c.text;
    }
    tinyxml2::XMLDocument plain;
    StoreXmlDocument noting;
    EXPECT_EQ(tinyxml2::XML_ERROR_FILE_NOT_FOUND, LoadWholeXmlFile(noting, dir.filePath("none.xml").toUtf8().constData()));
    EXPECT_EQ(tinyxml2::XML_ERROR_FILE_READ_ERROR, LoadWholeXmlFile(noting, dir.path().toUtf8().constData()));
    ASSERT_TRUE(WriteAll(QString::fromUtf8(path), QByteArray()));
    EXPECT_EQ(tinyxml2::XML_ERROR_EMPTY_DOCUMENT, LoadWholeXmlFile(noting, path.constData()));
    EXPECT_EQ(tinyxml2::XML_ERROR_EMPTY_DOCUMENT, LoadWholeXmlFile(plain, path.constData()));
    // A name below a file names nothing: missing, as a name that is not there.
    const QByteArray belowFile = path + "/none.xml";
    EXPECT_EQ(tinyxml2::XML_ERROR_FILE_NOT_FOUND, LoadWholeXmlFile(noting, belowFile.constData()));
    EXPECT_EQ(tinyxml2::XML_ERROR_FILE_NOT_FOUND, LoadWholeXmlFile(plain, belowFile.constData()));
}

// A pipe where a store file belongs is there but no file: refused at once (the load must not
// wait for a writer), and set aside like any file that cannot be read.
TEST_F(DataXmlTrouble, APipeAtAStorePathIsRefusedWithoutWaitingForAWriter)
{
    ASSERT_EQ(0, ::mkfifo(DataXml().toUtf8().constData(), 0600));
    const QString scheme = QDir(QFileInfo(DataXml()).path()).filePath("MonitorScheme.xml");
    ASSERT_EQ(0, ::mkfifo(scheme.toUtf8().constData(), 0600));
    // Should the load wait on a pipe, a writer that opens and closes it lets it go on.
    std::atomic<bool> done{false};
    std::atomic<bool> hadToRelease{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            hadToRelease = true;
            for (const QString& pipe : {DataXml(), scheme}) {
                const int fd = ::open(pipe.toUtf8().constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    auto store = NewStore();
    const int rc = store->LoadAll();
    done = true;
    watchdog.join();
    EXPECT_FALSE(hadToRelease);
    EXPECT_EQ(-102, rc);
    EXPECT_FALSE(store->DataLoadError().isEmpty());
    EXPECT_FALSE(store->DeviceXml().KeptAsidePath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(DataXml()));
    EXPECT_FALSE(QFileInfo::exists(scheme));   // set aside as broken
}

// ---- a long file, read in pieces at once ----

// A data.xml of the shapes files take: attributes written in another order, a repeated device
// id, elements the reader skips (no required attribute, a bad number, an unknown device or
// organization, comments and other elements among the channels). The store's tree must be the
// one the element-by-element walk gives, whatever thread reads which part of the channel list.
TEST_F(DataXmlTrouble, ALongChannelListLoadsAsTheFileListsIt)
{
    const int kDevices = 300;
    const int kChannels = 24;
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"1000\"/>\n<OrgInfo>"
                    "<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\">"
                    "<Org ID=\"1\" OrgID=\"0\" OrgName=\"A\" OrgType=\"0\"/>"
                    "<Org ID=\"2\" OrgID=\"0\" OrgName=\"B\" OrgType=\"0\"/></Org></OrgInfo>\n<DeviceInfo>\n";
    auto device = [](int id, const std::string& address, bool reordered) {
        const std::string a = "ID=\"" + std::to_string(id) + "\" bIp=\"0\" Adress=\"" + address + "\" Port=\"80\"";
        const std::string b = "TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" "
                              "OrgID=\"1\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\" DevName=\"d" + std::to_string(id) + "\"";
        return "<Device " + (reordered ? b + " " + a : a + " " + b) + "/>\n";
    };
    for (int d = 0; d < kDevices; ++d) {
        const int id = 100 + d;
        x += device(id, "10.0." + std::to_string(d / 250) + "." + std::to_string(d % 250), d % 7 == 3);
        if (d == 40)
            x += device(id, "10.9.9.9", false);                          // repeated id: the first stays
        if (d == 50)
            x += "<!-- a comment --><Device ID=\"999\" Adress=\"x\"/>\n";   // no required attributes
    }
    x += "</DeviceInfo>\n<VideoChannelInfo>\n";
    std::map<int, std::vector<std::string>> expected;
    int n = 0;
    for (int d = 0; d < kDevices + 1; ++d) {
        const int id = d < kDevices ? 100 + d : 5000;   // 5000: no such device
        for (int c = 0; c < kChannels; ++c, ++n) {
            const int org = (id % 3 == 0) ? 2 : (id % 11 == 0 ? 7 : 1);   // 7: no such organization
            const std::string i = std::to_string(id), ch = std::to_string(c), o = std::to_string(org);
            if (n % 97 == 11)
                x += "<Video ID=\"" + i + "\" ChannelNo=\"x" + ch + "\" OrgID=\"" + o + "\"/>\n";   // bad number
            else if (n % 13 == 5)
                x += "<Video OrgID=\"" + o + "\" ChannelNo=\"" + ch + "\" ID=\"" + i + "\"/>\n";
            else
                x += "<Video ID=\"" + i + "\" ChannelNo=\"" + ch + "\" OrgID=\"" + o + "\"/>\n";
            if (n % 500 == 7)
                x += "<!-- </Video> --><Note text=\"&lt;Video/&gt;\"/>\n";
            if (n % 97 != 11 && id != 5000 && org != 7)
                expected[org].push_back(i + ":" + ch);
        }
    }
    x += "</VideoChannelInfo>\n";
    ASSERT_TRUE(WriteAll(DataXml(), QByteArray::fromStdString(x)));

    // The reference: the element-by-element walks of the document.
    XMLDeviceInfo xml;
    ASSERT_EQ(0, xml.Load(DataXml().toUtf8().constData()));
    std::map<int, CDeviceRecord> walked;
    CDeviceRecord r;
    for (int rc = xml.FirstDevice(r); rc == 0; rc = xml.NextDevice(r))
        walked.emplace(r.ID, r);
    ASSERT_EQ(static_cast<size_t>(kDevices), walked.size());
    ASSERT_STREQ("10.0.0.40", walked.at(140).Adress);
    std::vector<VideoChannelEntry> videos;
    ASSERT_EQ(0, xml.FirstVideo(videos.emplace_back()));
    while (xml.NextVideo(videos.emplace_back()) == 0) {
    }
    videos.pop_back();
    std::vector<VideoChannelEntry> inOnePass;
    xml.ReadVideos(inOnePass);
    ASSERT_EQ(videos.size(), inOnePass.size());

    // Odd rounds run on one processor, where the load reads everything on its own thread.
    for (int round = 0; round < 6; ++round) {
        auto store = NewStore();
        {
            OneProcessor pinned(round % 2 == 1);
            ASSERT_EQ(round % 2 == 1, pinned.Pinned());
            ASSERT_EQ(0, store->LoadAll());
        }
        for (const auto& kv : walked) {
            CDeviceRecord* rec = store->FindDeviceById(kv.first);
            ASSERT_NE(nullptr, rec) << kv.first;
            EXPECT_STREQ(kv.second.Adress, rec->Adress);
            EXPECT_STREQ(kv.second.DevName, rec->DevName);
            EXPECT_EQ(kv.second.Port, rec->Port);
            EXPECT_EQ(kv.second.TotalChannel, rec->TotalChannel);
            EXPECT_EQ(2, rec->RefCount.load());   // the map's reference and this lookup's
            rec->Release();
        }
        EXPECT_EQ(nullptr, store->FindDeviceById(999));
        EXPECT_EQ(140, store->GetDeviceIdByAddress(QStringLiteral("10.0.0.40")));
        EXPECT_EQ(0, store->GetDeviceIdByAddress(QStringLiteral("10.9.9.9")));
        for (int org : {0, 1, 2, 7}) {
            std::vector<std::string> got;
            for (const VideoChannelEntry& v : store->GetOrgVideoChannels(org))
                got.push_back(std::to_string(v.ID) + ":" + std::to_string(v.ChannelNo));
            EXPECT_EQ(expected[org], got) << "organization " << org << ", round " << round;
        }
    }
    // The walks list the same entries: the store keeps those of known devices and organizations.
    size_t kept = 0;
    for (const VideoChannelEntry& v : videos)
        kept += walked.count(v.ID) && v.OrgID != 7;
    EXPECT_EQ(expected[1].size() + expected[2].size(), kept);
}

// Channel elements in and beside the form the store writes; each must read as tinyxml2 reads
// its attributes, whichever way the load takes.
struct VideoForm
{
    const char* what;
    const char* element;
    int channel;   // -1: not a channel entry
};

const VideoForm kVideoForms[] = {
    {"as written", "<Video ID=\"7\" ChannelNo=\"1\" OrgID=\"1\"/>", 1},
    {"with an end tag", "<Video ID=\"7\" ChannelNo=\"2\" OrgID=\"1\"></Video>", 2},
    {"attribute-like content, no attributes", "<Video>ID=\"7\" ChannelNo=\"3\" OrgID=\"1\"/></Video>", -1},
    {"another attribute after them", "<Video ID=\"7\" ChannelNo=\"4\" OrgID=\"1\" Extra=\"9\"/>", 4},
    {"blanks around '='", "<Video ID = \"7\" ChannelNo=\"5\" OrgID=\"1\"/>", 5},
    {"a character reference", "<Video ID=\"&#55;\" ChannelNo=\"6\" OrgID=\"1\"/>", 6},
    {"ten digits", "<Video ID=\"0000000007\" ChannelNo=\"7\" OrgID=\"1\"/>", 7},
    {"single quotes", "<Video ID='7' ChannelNo='8' OrgID='1'/>", 8},
    {"a double quote inside single quotes", "<Video ID='7\"' ChannelNo=\"9\" OrgID=\"1\"/>", -1},
    {"a line break after the name", "<Video\n ID=\"7\" ChannelNo=\"10\" OrgID=\"1\"/>", 10},
    {"a line break before the end", "<Video ID=\"7\" ChannelNo=\"11\" OrgID=\"1\"\n/>", 11},
    {"an empty number", "<Video ID=\"7\" ChannelNo=\"\" OrgID=\"1\"/>", -1},
    {"a sign", "<Video ID=\"7\" ChannelNo=\"+12\" OrgID=\"1\"/>", 12},
    {"a missing attribute", "<Video ID=\"7\" ChannelNo=\"13\"/>", -1},
    {"another order", "<Video ChannelNo=\"14\" OrgID=\"1\" ID=\"7\"/>", 14},
    {"a name that only begins alike", "<Video ID=\"7\" ChannelNo=\"15\" OrgIDs=\"1\"/>", -1},
};

TEST_F(DataXmlTrouble, ChannelElementsReadAsTheirAttributesSayInEveryForm)
{
    std::string videos = "<VideoChannelInfo>";
    std::vector<std::string> expected;
    for (const VideoForm& f : kVideoForms) {
        videos += std::string(f.element) + "\n";
        if (f.channel >= 0)
            expected.push_back("7:" + std::to_string(f.channel));
    }
    videos += "</VideoChannelInfo>\n";
    ASSERT_TRUE(WriteAll(DataXml(), QByteArray(kHead) + kDevices + QByteArray::fromStdString(videos)));
    auto text = [](const std::vector<VideoChannelEntry>& list) {
        std::vector<std::string> out;
        for (const VideoChannelEntry& v : list) {
            EXPECT_EQ(1, v.OrgID);
            out.push_back(std::to_string(v.ID) + ":" + std::to_string(v.ChannelNo));
        }
        return out;
    };

    for (bool onOneProcessor : {false, true}) {
        auto store = NewStore();
        {
            OneProcessor pinned(onOneProcessor);
            ASSERT_EQ(0, store->LoadAll());
        }
        const VideoChannelList list = store->GetOrgVideoChannels(1);
        EXPECT_EQ(expected, text(std::vector<VideoChannelEntry>(list.begin(), list.end())))
            << (onOneProcessor ? "one processor" : "several");
    }

    // On one document: the one-pass read before and after the element-by-element walk (which
    // has tinyxml2 finish every value it reads), and with a channel added after the load.
    XMLDeviceInfo xml;
    ASSERT_EQ(0, xml.Load(DataXml().toUtf8().constData()));
    std::vector<VideoChannelEntry> first;
    xml.ReadVideos(first);
    EXPECT_EQ(expected, text(first));
    std::vector<VideoChannelEntry> walked(1);
    for (int rc = xml.FirstVideo(walked.back()); rc == 0; rc = xml.NextVideo(walked.back()))
        walked.emplace_back();
    walked.pop_back();
    EXPECT_EQ(expected, text(walked));
    std::vector<VideoChannelEntry> again;
    xml.ReadVideos(again);
    EXPECT_EQ(expected, text(again));
    VideoChannelEntry added;
    added.ID = 7;
    added.OrgID = 1;
    added.ChannelNo = 99;
    ASSERT_NE(nullptr, xml.AddVideoNode(added));
    std::vector<VideoChannelEntry> withAdded;
    xml.ReadVideos(withAdded);
    expected.push_back("7:99");
    EXPECT_EQ(expected, text(withAdded));
}

// ---- writing back only what changed ----

TEST_F(DataXmlTrouble, AFreshlyLoadedFileIsNotWrittenBack)
{
    ASSERT_TRUE(WriteAll(DataXml(), QByteArray(kHead) + kDevices + kVideos));
    XMLDeviceInfo xml;
    ASSERT_EQ(0, xml.Load(DataXml().toUtf8().constData()));
    EXPECT_FALSE(xml.IsChanged());
    xml.SetTickTiming(1, 1);
    EXPECT_FALSE(xml.Tick());   // nothing to save

    // A cloud organization left by an earlier run is dropped at load: that is a change.
    const QByteArray withCloud = QByteArray(kHead).replace(
        "OrgType=\"0\"/>", "OrgType=\"0\"/><Org ID=\"2\" OrgID=\"0\" OrgName=\"c\" OrgType=\"1001\"/>");
    ASSERT_TRUE(WriteAll(DataXml(), withCloud + kDevices + kVideos));
    ASSERT_EQ(0, xml.Load(DataXml().toUtf8().constData()));
    EXPECT_TRUE(xml.IsChanged());
}

// ---- no id left ----

struct IdCase
{
    const char* name;
    const char* globalId;
    const char* lastDeviceId;   // ID of the device in the file
    int firstNewId;             // 0: already none left
};

void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataXmlIds : public DataXmlTrouble, public ::testing::WithParamInterface<IdCase>
{
};

TEST_P(DataXmlIds, AdditionsStopWhenNoIdIsLeft)
{
    const IdCase& c = GetParam();
    const std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"") + c.globalId +
                             "\"/>\n<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\"/></OrgInfo>\n"
                             "<DeviceInfo><Device ID=\"" + c.lastDeviceId +
                             "\" bIp=\"0\" Adress=\"10.0.0.7\" Port=\"80\" TotalChannel=\"1\" DigitChannel=\"0\" "
                             "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"0\" OrgID=\"0\" Status=\"0\" FirstPlay=\"0\" "
                             "NetMode=\"0\"/></DeviceInfo>\n";
    ASSERT_TRUE(WriteAll(DataXml(), QByteArray::fromStdString(text)));
    auto store = NewStore();
    ASSERT_EQ(0, store->LoadAll());

    if (c.firstNewId != 0) {
        CDeviceRecord first = Camera("10.0.0.1", 0);
        EXPECT_EQ(c.firstNewId, store->AddDevice(first));
    }
    ASSERT_EQ(0, store->DeviceXml().Save());
    const QByteArray before = ReadAll(DataXml());
    const std::string treeBefore = TreeText(*store);

    CDeviceRecord refused = Camera("10.0.0.2", 0);
    EXPECT_EQ(-2, store->AddDevice(refused));
    OrgRecord org;
    org.OrgID = 0;
    std::strcpy(org.OrgName, "new");
    EXPECT_EQ(-1, store->AddOrg(org));
    EXPECT_FALSE(store->DataLastError().isEmpty());
    EXPECT_EQ(0, store->DeviceXml().NextFreeId());

    // Nothing stored changed, in memory or in the file, now or after a reload.
    EXPECT_EQ(treeBefore, TreeText(*store));
    EXPECT_FALSE(store->DeviceXml().IsChanged());
    ASSERT_EQ(0, store->DeviceXml().Save());
    EXPECT_EQ(before, ReadAll(DataXml()));
    auto reloaded = NewStore();
    ASSERT_EQ(0, reloaded->LoadAll());
    CDeviceRecord again = Camera("10.0.0.3", 0);
    EXPECT_EQ(-2, reloaded->AddDevice(again));
}

INSTANTIATE_TEST_SUITE_P(Cases, DataXmlIds,
                         ::testing::Values(IdCase{"LastIdFree", "2147483647", "7", INT_MAX},
                                           IdCase{"LastIdInUse", "8", "2147483647", 0},
                                           IdCase{"CounterWrappedByAnEarlierRun", "-2147483648", "2147483647", 0}),
                         [](const ::testing::TestParamInfo<IdCase>& i) { return std::string(i.param.name); });

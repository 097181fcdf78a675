// A large generated data.xml loaded into the configuration store and written back when the
// store closes keeps every device, channel and organization as they were, with what the
// session changed; a session that changed nothing leaves the file untouched. What the store
// holds after the load is the file's tree: organizations nested as in the file with their
// children in document order, every device, and each organization's channels in file order.
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

QByteArray Generate(int devices, int channels)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += QString("<GlobalID ID=\"%1\"/>\n<OrgInfo>\n").arg(100 + devices + 1).toUtf8();
    x += "    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Devices\" OrgType=\"0\">\n";
    for (int a = 1; a <= 10; ++a)
        x += QString("        <Org ID=\"%1\" OrgID=\"0\" OrgName=\"Area %1\" OrgType=\"2\"/>\n").arg(a).toUtf8();
    x += "    </Org>\n</OrgInfo>\n<DeviceInfo>\n";
    for (int i = 0; i < devices; ++i) {
        x += QString("    <Device ID=\"%1\" bIp=\"0\" MAC=\"\" DevName=\"Camera %1\" Adress=\"10.0.%2.%3\" Port=\"%4\" "
                     "UserName=\"admin\" PassWord=\"5D2A3C4B1E0F9A8B7C6D5E4F3A2B1C0D\" TotalChannel=\"%5\" "
                     "DigitChannel=\"%5\" AlarmChannel=\"4\" DevFac=\"%6\" DevType=\"2\" OrgID=\"%7\" Status=\"0\" "
                     "FirstPlay=\"0\" NetMode=\"0\"/>\n")
                 .arg(100 + i)
                 .arg(i / 256)
                 .arg(i % 256)
                 .arg(8000 + i % 7)
                 .arg(channels)
                 .arg(i % 3)
                 .arg(1 + i % 10)
                 .toUtf8();
    }
    x += "</DeviceInfo>\n<VideoChannelInfo>\n";
    for (int i = 0; i < devices; ++i)
        for (int c = 0; c < channels; ++c)
            x += QString("    <Video ID=\"%1\" ChannelNo=\"%2\" OrgID=\"%3\"/>\n").arg(100 + i).arg(c).arg(1 + i % 10).toUtf8();
    x += "</VideoChannelInfo>\n";
    return x;
}

// Every element under the root's sections, as "section/element#n" -> its attributes.
std::map<std::string, std::map<std::string, std::string>> Elements(const QByteArray& text)
{
    std::map<std::string, std::map<std::string, std::string>> out;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.constData(), size_t(text.size())) != tinyxml2::XML_SUCCESS)
        return out;
    int n = 0;
    std::function<void(const tinyxml2::XMLElement*, const std::string&)> walk = [&](const tinyxml2::XMLElement* e,
                                                                                   const std::string& path) {
        for (; e; e = e->NextSiblingElement()) {
            const std::string key = path + "/" + e->Name() + "#" + std::to_string(n++);
            auto& attrs = out[key];
            for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
                attrs[a->Name()] = a->Value();
            walk(e->FirstChildElement(), path + "/" + e->Name());
        }
    };
    walk(doc.FirstChildElement(), "");
    return out;
}

// Root, 4 sites, 5 areas per site and 3 rooms per area (80 organizations below the root);
// devices in the rooms, a few channels each. Besides: an Org without "OrgID" (left out with its
// subtree), an Org repeating a site's id (the first keeps it; the repeat goes with its subtree),
// a Device without "Port" and Video elements naming unknown devices or organizations (all left
// out of the store, all kept in the file), and Videos written with their attributes in another
// order.
struct TreeFile {
    QByteArray text;
    std::map<int, std::vector<int>> children;          // organization -> child ids, document order
    std::map<int, std::vector<VideoChannelEntry>> channels;   // organization -> its channels
    std::vector<int> devices;
};

TreeFile GenerateTree(int devicesPerRoom, int channels)
{
    TreeFile t;
    QByteArray org = "<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" OrgType=\"0\">\n";
    QByteArray devs = "<DeviceInfo>\n";
    QByteArray videos = "<VideoChannelInfo>\n";
    int nextDevice = 1000;
    for (int s = 1; s <= 4; ++s) {
        const int site = s * 100;
        t.children[0].push_back(site);
        org += QString("<Org ID=\"%1\" OrgID=\"0\" OrgName=\"Site %1\" OrgType=\"1\">\n").arg(site).toUtf8();
        for (int a = 1; a <= 5; ++a) {
            const int area = site + a * 10;
            t.children[site].push_back(area);
            org += QString("<Org ID=\"%1\" OrgID=\"%2\" OrgName=\"Area %1\" OrgType=\"2\">\n").arg(area).arg(site).toUtf8();
            for (int r = 1; r <= 3; ++r) {
                const int room = area + r;
                t.children[area].push_back(room);
                t.children[room];
                org += QString("<Org ID=\"%1\" OrgID=\"%2\" OrgName=\"Room %1\" OrgType=\"3\"/>\n").arg(room).arg(area).toUtf8();
                for (int d = 0; d < devicesPerRoom; ++d) {
                    const int id = nextDevice++;
                    t.devices.push_back(id);
                    devs += QString("<Device ID=\"%1\" bIp=\"0\" MAC=\"\" DevName=\"Cam %1\" Adress=\"10.1.%2.%3\" Port=\"8000\" "
                                    "UserName=\"admin\" PassWord=\"00\" TotalChannel=\"%4\" DigitChannel=\"0\" "
                                    "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" OrgID=\"%5\" Status=\"0\" "
                                    "FirstPlay=\"1\" NetMode=\"0\"/>\n")
                                .arg(id).arg(id / 256).arg(id % 256).arg(channels).arg(room).toUtf8();
                    for (int c = 0; c < channels; ++c) {
                        // listed by the room and, every third channel, by the site as well
                        videos += QString("<Video ID=\"%1\" ChannelNo=\"%2\" OrgID=\"%3\"/>\n").arg(id).arg(c).arg(room).toUtf8();
                        t.channels[room].push_back(VideoChannelEntry{id, room, c});
                        if (c % 3 == 0) {
                            videos += QString("<Video OrgID=\"%3\" ID=\"%1\" ChannelNo=\"%2\"/>\n").arg(id).arg(c).arg(site).toUtf8();
                            t.channels[site].push_back(VideoChannelEntry{id, site, c});
                        }
                    }
                }
            }
            org += "</Org>\n";
        }
        if (s == 2) {
            // no parent id: left out with its child
            org += "<Org ID=\"900\" OrgName=\"Broken\"><Org ID=\"901\" OrgID=\"900\" OrgName=\"Below\"/></Org>\n";
        }
        org += "</Org>\n";
    }
    // a repeated site id: the first site keeps it, the repeat and its subtree are left out
    org += "<Org ID=\"100\" OrgID=\"0\" OrgName=\"Again\"><Org ID=\"950\" OrgID=\"100\" OrgName=\"Gone\"/></Org>\n";
    org += "</Org>\n</OrgInfo>\n";
    devs += "<Device ID=\"5000\" bIp=\"0\" MAC=\"\" DevName=\"no port\" Adress=\"10.9.9.9\" UserName=\"\" "
            "PassWord=\"\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"2\" "
            "OrgID=\"111\" Status=\"0\" FirstPlay=\"0\" NetMode=\"0\"/>\n</DeviceInfo>\n";
    videos += "<Video ID=\"5000\" ChannelNo=\"0\" OrgID=\"111\"/>\n<Video ID=\"1000\" ChannelNo=\"0\" OrgID=\"950\"/>\n"
              "<Video ID=\"1000\" ChannelNo=\"x\" OrgID=\"111\"/>\n</VideoChannelInfo>\n";
    t.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GlobalID ID=\"6000\"/>\n" + org + devs + videos;
    return t;
}

}  // namespace

TEST(ConfigStoreTree, LoadedTreeIsTheFilesTree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TreeFile file = GenerateTree(4, 5);
    {
        QFile f(dir.filePath("data.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(file.text), file.text.size());
    }
    auto* owned = new CConfigStore();
    CConfigStore& store = *owned;
    store.SetOrganizationFolder(dir.path());
    ASSERT_EQ(store.LoadAll(), 0);

    std::map<int, std::vector<int>> children;
    OrgRecord org;
    for (int r = store.FirstOrg(org); r == 0; r = store.NextOrg(org))
        children[org.ID] = std::vector<int>(org.Children.begin(), org.Children.end());
    EXPECT_EQ(file.children, children);
    ASSERT_EQ(store.FindOrg(100, org), 0);
    EXPECT_STREQ("Site 100", org.OrgName);

    std::vector<int> devices;
    for (CDeviceRecord* r = store.FirstDevice(); r; r = store.NextDevice()) {
        devices.push_back(r->ID);
        r->Release();
    }
    EXPECT_EQ(file.devices, devices);

    std::map<int, std::vector<VideoChannelEntry>> channels;
    for (const auto& kv : children) {
        const VideoChannelList list = store.GetOrgVideoChannels(kv.first);
        if (!list.isEmpty())
            channels[kv.first] = std::vector<VideoChannelEntry>(list.begin(), list.end());
    }
    EXPECT_TRUE(file.channels == channels);
    EXPECT_EQ(file.channels.size(), channels.size());
    // what the store leaves out stays in the file
    EXPECT_NE(nullptr, store.DeviceXml().FindOrgNode(950));
    EXPECT_EQ(0, store.FindOrg(950, org) == 0 ? 1 : 0);
    EXPECT_TRUE(store.DeviceXml().HasVideo(1000, 950, 0));
}

// What a session changed in memory before the store closes: every `step`-th device comes back
// online (status 1); step 0 changes nothing.
struct RoundTripCase {
    const char* name;
    int step;
};

class ConfigStoreRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ConfigStoreRoundTrip, LargeDataFileIsWrittenBackAsItWasRead)
{
    const int devices = 1500;
    const int step = GetParam().step;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray source = Generate(devices, 8);
    {
        QFile f(dir.filePath("data.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(source), source.size());
    }
    auto* store = new CConfigStore();
    store->SetOrganizationFolder(dir.path());
    ASSERT_EQ(store->LoadAll(), 0);
    int changed = 0;
    for (int i = 0; step > 0 && i < devices; i += step) {
        CDeviceRecord* rec = store->FindDeviceById(100 + i);
        ASSERT_NE(rec, nullptr) << i;
        rec->Status = 1;
        rec->Release();
        ++changed;
    }
    delete store;  // writes what the session learnt back into data.xml

    QFile f(dir.filePath("data.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    if (step == 0) {
        // nothing learnt: the file is not rewritten
        EXPECT_TRUE(written == source);
        return;
    }
    const auto before = Elements(source);
    const auto after = Elements(written);
    ASSERT_EQ(before.size(), size_t(1 + 1 + 11 + 1 + devices + 1 + devices * 8));
    ASSERT_EQ(after.size(), before.size());
    // every element and attribute of the source is there with its value (the store may add
    // attributes of its own), but for the status of the devices the session changed
    size_t differences = 0;
    int statusChanges = 0;
    for (const auto& kv : before) {
        const auto it = after.find(kv.first);
        if (it == after.end()) {
            ++differences;
            continue;
        }
        for (const auto& a : kv.second) {
            const auto v = it->second.find(a.first);
            if (v != it->second.end() && a.first == "Status" && a.second == "0" && v->second == "1") {
                const int id = std::stoi(it->second.at("ID"));
                if ((id - 100) % step == 0) {
                    ++statusChanges;
                    continue;
                }
            }
            if (v == it->second.end() || v->second != a.second) {
                if (++differences <= 5)
                    ADD_FAILURE() << kv.first << " " << a.first << "=" << a.second;
            }
        }
    }
    EXPECT_EQ(differences, 0u);
    EXPECT_EQ(statusChanges, changed);
}

INSTANTIATE_TEST_SUITE_P(Sessions, ConfigStoreRoundTrip,
                         ::testing::Values(RoundTripCase{"NothingChanged", 0}, RoundTripCase{"SomeDevicesOnline", 7},
                                           RoundTripCase{"EveryDeviceOnline", 1}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

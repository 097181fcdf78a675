// A large generated data.xml loaded into the configuration store and written back when the
// store closes keeps every device, channel and organization as they were, with what the
// session changed; a session that changed nothing leaves the file untouched.
#include "store/ConfigStore.h"
#include "store/DeviceRecord.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include <functional>
#include <map>
#include <string>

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

}  // namespace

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

// The simulated device set: its file format, errors, media splitting and pacing.
#include "platform/devsim/DevSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include "TestPaths.h"

namespace {

// Handed to LoadText as the base folder, since the media paths in kSet are bare file names.
const std::string kMediaDir = testpaths::Data("/media");

// The expected counts below follow from this text: three recordings from the run plus one single
// give 4, and one cloud device plus five generated ones give 6. The channels leave out some
// attributes so that the defaults get tested.
const char* kSet = R"(<?xml version="1.0"?>
<devsim speed="4" p2pReachable="0">
  <media id="v" path="h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <media id="h" path="h265_360p25.h265" codec="h265" fps="25" width="640" height="360"/>
  <media id="a" path="tone_1khz_8k.alaw" codec="g711a"/>
  <device maker="norv" name="NVR" id="N1" address="10.1.1.1" port="6036" user="admin" password="pw"
          version="1.03.0001" type="1" ipChannels="2" mac="AA:BB:CC:00:00:01">
    <channel index="0" name="Gate" main="v" sub="h" audio="a"/>
    <channel index="1" main="v"/>
    <recordings channel="0" start="2026-03-01 00:00:00" count="3" length="60" gap="30"/>
    <recording channel="1" start="2026-03-01 12:00:00" end="2026-03-01 12:10:00" type="2" size="99"/>
    <alarm after="1.5" every="2" repeat="3" channel="1" type="4" status="0"/>
    <fault slowMs="250" dropAfter="9"/>
  </device>
  <device maker="hik" name="Cam" address="10.1.1.2" port="8000" password="x" lan="0"/>
  <cloud service="norv" account="me" password="pw">
    <device group="0" kind="0" name="Shop"/>
    <devices count="5" prefix="ND" group="Shop"/>
  </cloud>
</devsim>)";

// The devsim functions work on one device set and one speed shared by the whole process. Loading
// kSet before each test undoes what the previous one changed, such as a moved device.
class DevSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zero removes a speed set from code, so that the file's own value counts again; the first
        // test reads 4 right after this.
        devsim::SetSpeed(0);
        std::string err;
        ASSERT_TRUE(devsim::LoadText(kSet, kMediaDir, &err)) << err;
    }
    // A speed left set would carry over into later tests of the same process.
    void TearDown() override { devsim::SetSpeed(0); }
};

TEST_F(DevSimTest, ReadsDevicesChannelsRecordingsAlarmsFaultsAndClouds)
{
    auto norv = devsim::Devices("norv");
    ASSERT_EQ(norv.size(), 1u);
    const auto& d = *norv[0];
    EXPECT_EQ(d.name, "NVR");
    EXPECT_EQ(d.port, 6036);
    EXPECT_EQ(d.ipChannels, 2);
    ASSERT_EQ(d.channels.size(), 2u);
    EXPECT_EQ(d.channels[0].subMedia, "h");
    EXPECT_EQ(d.channels[1].subMedia, "v") << "sub stream defaults to the main media";
    ASSERT_EQ(d.recordings.size(), 4u);
    // Length 60 plus gap 30: the run starts at 00:00:00, 00:01:30 and 00:03:00. Index 3 is then
    // the single recording of channel 1.
    EXPECT_EQ(d.recordings[1].start - d.recordings[0].start, 90);
    EXPECT_EQ(d.recordings[0].end - d.recordings[0].start, 60);
    EXPECT_EQ(d.recordings[3].type, 2);
    EXPECT_EQ(d.recordings[3].sizeKb, 99u);
    // The file gives this recording no name, so the loader has to make one up.
    EXPECT_FALSE(d.recordings[0].name.empty());
    ASSERT_EQ(d.alarms.size(), 1u);
    EXPECT_EQ(d.alarms[0].repeat, 3);
    EXPECT_EQ(d.faults.slowMs, 250);
    EXPECT_DOUBLE_EQ(d.faults.dropAfter, 9);
    EXPECT_FALSE(devsim::P2pReachable());
    EXPECT_DOUBLE_EQ(devsim::Speed(), 4);

    // A hit needs maker, address and port together; each of the two misses below changes just one
    // of them. The result is the same object that Devices returned, not a copy.
    EXPECT_EQ(devsim::FindByAddress("norv", "10.1.1.1", 6036), norv[0]);
    EXPECT_EQ(devsim::FindByAddress("norv", "10.1.1.1", 6037), nullptr);
    EXPECT_EQ(devsim::FindByAddress("hik", "10.1.1.1", 6036), nullptr) << "makers do not see each other's devices";
    EXPECT_EQ(devsim::FindById("norv", "N1"), norv[0]);
    // The file has the address in upper case, so the comparison must ignore case.
    EXPECT_EQ(devsim::FindByMac("norv", "aa:bb:cc:00:00:01"), norv[0]);

    auto clouds = devsim::CloudAccounts("norv");
    ASSERT_EQ(clouds.size(), 1u);
    ASSERT_EQ(clouds[0].devices.size(), 6u);
    // Index 0 is the device listed by itself, so the generated ones begin at index 1, numbered
    // from 1 with five digits; index 5 is the last of them.
    EXPECT_EQ(clouds[0].devices[1].id, "ND00001");
    EXPECT_EQ(clouds[0].devices[5].group, "Shop");
}

TEST_F(DevSimTest, BrokenFilesAreReportedAndKeepTheCurrentSet)
{
    struct Case {
        const char* name;
        const char* xml;
    };
    // One broken rule per entry. 2147483647 is the largest 32-bit int, so adding length and gap in
    // that type would overflow unless the limit is checked first. 16777217 is 16 x 1024 x 1024 +
    // 1, the first padding refused.
    const Case cases[] = {
        {"not XML", "<devsim><device"},
        {"wrong root", "<devices/>"},
        {"unknown media", "<devsim><device address='1.2.3.4'><channel main='nope'/></device></devsim>"},
        {"bad time", "<devsim><device address='1.2.3.4'><recording start='yesterday' end='2026-01-01'/></device></devsim>"},
        {"ends before start",
         "<devsim><device address='1.2.3.4'><recording start='2026-01-02' end='2026-01-01'/></device></devsim>"},
        {"no address nor id", "<devsim><device name='x'/></devsim>"},
        {"speed 0", "<devsim speed='0'/>"},
        {"recording run longer than a year",
         "<devsim><device address='1.2.3.4'><recordings start='2026-01-01' length='2147483647' gap='1'/></device></devsim>"},
        {"gap longer than a year",
         "<devsim><device address='1.2.3.4'><recordings start='2026-01-01' length='60' gap='2147483647'/></device></devsim>"},
        {"negative padding", "<devsim><media id='v' path='h264_360p25.h264' pad='-1'/></devsim>"},
        {"padding above 16 MiB", "<devsim><media id='v' path='h264_360p25.h264' pad='16777217'/></devsim>"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check.
        std::string err;
        EXPECT_FALSE(devsim::LoadText(c.xml, kMediaDir, &err)) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
        // The one norv device of kSet has to survive each refusal, which a loader filling the live
        // set while still parsing could not promise.
        EXPECT_EQ(devsim::Devices("norv").size(), 1u) << c.name << ": the previous set stays";
    }
}

TEST_F(DevSimTest, EnvironmentNamesTheDefaultFile)
{
    setenv(devsim::kEnvXml, "/tmp/some/devsim-test.xml", 1);
    EXPECT_EQ(devsim::DefaultPath(), "/tmp/some/devsim-test.xml");
    // The environment belongs to the process, so the variable is removed again, here also to reach
    // the built-in path.
    unsetenv(devsim::kEnvXml);
    EXPECT_NE(devsim::DefaultPath().find("/SDK/devsim.xml"), std::string::npos);
}

// The order of precedence is SetSpeed, then the environment, then the file: the file's 4 gives way
// to 8, and 8 to 16.
TEST_F(DevSimTest, SpeedFromSettingOverridesFile)
{
    setenv(devsim::kEnvSpeed, "8", 1);
    EXPECT_DOUBLE_EQ(devsim::Speed(), 8);
    devsim::SetSpeed(16);
    EXPECT_DOUBLE_EQ(devsim::Speed(), 16);
    // 160 ms at sixteen times the speed is 160 / 16 = 10 ms.
    EXPECT_EQ(devsim::ScaledMs(160), 10);
    unsetenv(devsim::kEnvSpeed);
}

TEST_F(DevSimTest, NetworkChangeMovesTheDevice)
{
    // The device is picked by its MAC, so its address can be replaced while it stays identifiable.
    // An unknown MAC, as in the last call, changes nothing and returns false.
    ASSERT_TRUE(devsim::SetNetwork("norv", "AA:BB:CC:00:00:01", "10.9.9.9", "255.255.0.0", "10.9.0.1", 7000));
    auto moved = devsim::FindByAddress("norv", "10.9.9.9", 7000);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->mask, "255.255.0.0");
    EXPECT_EQ(moved->gateway, "10.9.0.1");
    EXPECT_EQ(devsim::FindByAddress("norv", "10.1.1.1", 6036), nullptr);
    EXPECT_FALSE(devsim::SetNetwork("norv", "00:00:00:00:00:00", "10.9.9.8", "255.0.0.0", "10.0.0.1", 7000));
}

TEST_F(DevSimTest, LocalPortsStandForDevices)
{
    int a = devsim::OpenLocalPort("N1");
    // N2 is not in kSet: a port can be opened for an id without a loaded device. Closing the first
    // port must leave this one in place.
    int b = devsim::OpenLocalPort("N2");
    EXPECT_NE(a, b);
    EXPECT_EQ(devsim::DeviceAtLocalPort(a), "N1");
    devsim::CloseLocalPort(a);
    EXPECT_EQ(devsim::DeviceAtLocalPort(a), "");
    EXPECT_EQ(devsim::DeviceAtLocalPort(b), "N2");
    devsim::CloseLocalPort(b);
}

// ---- media ----

TEST(DevSimMedia, FixturesSplitIntoAccessUnits)
{
    struct Case {
        const char* file;
        const char* codec;
    };
    for (const Case& c : {Case{"h264_360p25.h264", "h264"}, Case{"h265_360p25.h265", "h265"}}) {
        devsim::MediaInfo m;
        m.path = kMediaDir + "/" + c.file;
        m.codec = c.codec;
        auto frames = devsim::LoadFrames(m);
        ASSERT_NE(frames, nullptr) << c.file;
        EXPECT_EQ(frames->size(), 75u) << c.file << ": three seconds at 25 fps";
        EXPECT_TRUE((*frames)[0].key) << c.file;
        std::string joined;
        // Joining the units and comparing them with the raw file catches a byte that was dropped,
        // doubled or moved at a cut, which the frame count alone would miss.
        for (auto& f : *frames)
            joined += f.data;
        std::ifstream in(m.path, std::ios::binary);
        std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(joined, whole) << c.file << ": the units together are the stream, nothing lost";
    }
}

// A padded media's pictures are the pictures as they were, each followed by one filler-data unit
// of the padding's size (start code, header, 0xFF bytes, the stop bit), in either codec.
TEST(DevSimMedia, PaddedPicturesCarryOneFillerUnitEach)
{
    struct Case {
        const char* file;
        const char* codec;
        std::string header;
    };
    // The lengths are given explicitly because the strings begin with zero bytes and would
    // otherwise come out empty. 0x0C is type 12 in H.264; 0x4C 0x01 is type 38 in H.265, whose
    // header takes two bytes.
    const Case cases[] = {{"h264_360p25.h264", "h264", std::string("\0\0\0\1\x0C", 5)},
                          {"h265_360p25.h265", "h265", std::string("\0\0\0\1\x4C\x01", 6)}};
    for (const Case& c : cases) {
        devsim::MediaInfo m;
        m.path = kMediaDir + "/" + c.file;
        m.codec = c.codec;
        auto plain = devsim::LoadFrames(m);
        m.pad = 4096;
        auto padded = devsim::LoadFrames(m);
        ASSERT_TRUE(plain && padded) << c.file;
        ASSERT_EQ(plain->size(), padded->size()) << c.file;
        for (size_t i = 0; i < plain->size(); ++i) {
            const std::string& p = (*plain)[i].data;
            const std::string& q = (*padded)[i].data;
            // The padding is the size of the whole unit, not of its 0xFF part: in H.264 5 header
            // bytes + 4090 fill bytes + 1 stop byte = 4096, in H.265 6 + 4089 + 1.
            ASSERT_EQ(q.size(), p.size() + 4096) << c.file << " picture " << i;
            EXPECT_EQ(q.compare(0, p.size(), p), 0) << c.file << ": the picture itself is unchanged";
            const std::string filler = q.substr(p.size());
            EXPECT_EQ(filler.compare(0, c.header.size(), c.header), 0) << c.file;
            // Past the header, the first byte that is not 0xFF must be the very last one, so the
            // fill has no gaps.
            EXPECT_EQ(filler.find_first_not_of('\xFF', c.header.size()), filler.size() - 1) << c.file;
            EXPECT_EQ(filler.back(), '\x80') << c.file;
            EXPECT_EQ((*plain)[i].key, (*padded)[i].key) << c.file;
        }
        // The unpadded frames are not changed by the padded ones sharing their file.
        EXPECT_EQ(devsim::LoadFrames(devsim::MediaInfo{m.id, m.path, m.codec})->front().data, plain->front().data);
    }
}

TEST(DevSimMedia, SyntheticStreamSplitsAtFirstSlices)
{
    // SPS, PPS, IDR slice, then two pictures of two slices each (first_mb 0 = top bit set).
    const std::string s = std::string("\0\0\0\1\x67\x42", 6) + std::string("\0\0\1\x68\xce", 5) +
                          std::string("\0\0\1\x65\x88\x11", 6) + std::string("\0\0\1\x41\x9a\x22", 6) +
                          std::string("\0\0\1\x41\x1a\x33", 6) + std::string("\0\0\1\x41\x9a\x44", 6) +
                          std::string("\0\0\1\x41\x2a\x55", 6);
    // A slice starts a picture when the top bit after its header byte is set: 0x9A begins one,
    // 0x1A and 0x2A continue it. Parameter sets go with the slice that follows them.
    auto frames = devsim::SplitAccessUnits(s, false);
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_TRUE((*frames)[0].key);
    EXPECT_FALSE((*frames)[1].key);
    // SPS 6 + PPS 5 + IDR slice 6 = 17 bytes; the next picture is two slices of 6, so 12.
    EXPECT_EQ((*frames)[0].data.size(), 17u);
    EXPECT_EQ((*frames)[1].data.size(), 12u);
    // Input without a start code yields null, not an empty list.
    EXPECT_EQ(devsim::SplitAccessUnits("no start code here", false), nullptr);
}

TEST(DevSimMedia, AudioIsCutIn40msBlocks)
{
    devsim::MediaInfo m;
    m.path = kMediaDir + "/tone_1khz_8k.alaw";
    m.codec = "g711a";
    auto frames = devsim::LoadFrames(m);
    ASSERT_NE(frames, nullptr);
    // At 8000 one-byte samples a second, 40 ms are 320 bytes; 24000 bytes are three seconds,
    // giving 75 blocks.
    EXPECT_EQ(frames->size(), 24000u / 320u);
    EXPECT_FALSE((*frames)[0].video);
}

// ---- threads and pacing ----

TEST(DevSimPacing, FramesComeAtTheirRateScaledBySpeed)
{
    devsim::SetSpeed(5);
    devsim::StopFlag stop;
    devsim::Pacer pacer(25);
    auto t0 = std::chrono::steady_clock::now();
    // 26 waits span 25 intervals, as the first one returns without an interval before it.
    for (int i = 0; i < 26; ++i)
        ASSERT_TRUE(pacer.WaitNext(stop));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // 25 intervals of 40 ms at five times the speed: 200 ms.
    EXPECT_GE(ms, 180);
    // Generous for a busy machine, yet below the 1000 ms that 25 unscaled intervals would take.
    EXPECT_LT(ms, 600);
    // These tests have no fixture to reset the shared speed, so it is done here.
    devsim::SetSpeed(0);
}

TEST(DevSimPacing, StopWakesASleepingWorkerAtOnce)
{
    devsim::Worker w;
    std::atomic<bool> ended{false};
    w.Start([&](devsim::StopFlag& stop) {
        // Far longer than the one second allowed below, so the test can pass only if Stop cuts the
        // sleep short. The flag is set after the sleep and shows that the worker's function ran to
        // its end.
        stop.Sleep(60000);
        ended = true;
    });
    auto t0 = std::chrono::steady_clock::now();
    w.Stop();
    EXPECT_TRUE(ended.load()) << "Stop returns only after the worker has ended";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

}  // namespace

namespace {

TEST(DevSimDemoSet, ShippedSetLoadsWithDevicesOfEveryMakerAndItsMedia)
{
    std::string err;
    ASSERT_TRUE(devsim::Load(testpaths::Stage("/bin/SDK/devsim.xml"), &err)) << err;
    for (const char* maker : {"norv", "hik", "dahua", "uniview"}) {
        auto devs = devsim::Devices(maker);
        ASSERT_FALSE(devs.empty()) << maker;
        for (auto& d : devs) {
            EXPECT_FALSE(d->channels.empty()) << d->name;
            for (auto& ch : d->channels) {
                for (const std::string* id : {&ch.mainMedia, &ch.subMedia, &ch.audioMedia}) {
                    // An empty id means the channel has no such stream, for example no audio, and
                    // there is nothing to look up.
                    if (id->empty())
                        continue;
                    devsim::MediaInfo m;
                    ASSERT_TRUE(devsim::FindMedia(*id, &m)) << *id;
                    EXPECT_NE(devsim::LoadFrames(m), nullptr) << d->name << ": " << m.path << " is staged";
                }
            }
        }
    }
    EXPECT_FALSE(devsim::CloudAccounts("norv").empty());
}

TEST(DevSimDemoSet, EveryDeviceWithAnAddressHasADdnsId)
{
    std::string err;
    ASSERT_TRUE(devsim::Load(testpaths::Stage("/bin/SDK/devsim.xml"), &err)) << err;
    int registered = 0;
    // Called without a maker, Devices returns those of all makers.
    for (auto& d : devsim::Devices()) {
        if (d->address.empty())
            continue;
        EXPECT_FALSE(d->ddns.empty()) << d->name;
        auto found = devsim::FindByDdnsId(d->ddns);
        ASSERT_NE(found, nullptr) << d->name;
        // Comparing addresses also uncovers an id used twice: the lookup would return one device
        // for both, and the other's address would not match.
        EXPECT_EQ(found->address, d->address);
        EXPECT_EQ(devsim::FindByDdnsId(devsim::Devices().front()->ddns + "-unknown"), nullptr);
        ++registered;
    }
    // Keeps the test from passing on a set where the loop skipped nearly everything.
    EXPECT_GE(registered, 5);
}

}  // namespace

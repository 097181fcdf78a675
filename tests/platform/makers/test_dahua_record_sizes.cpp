// The dhnetsdk stand-in answers a record search with each file's size at once, from the media's
// index, and the size is the stream a download of the file delivers (in whole KB).
#include "MakerSet.h"

#include "adapters/common/FieldTime.h"

#include <atomic>
#include <mutex>

namespace {

using makerset::Maker;
using Clock = std::chrono::steady_clock;

struct Download {
    std::atomic<int64_t> bytes{0};
    std::atomic<bool> done{false};
};

void OnData(int32_t, uint32_t, uint8_t*, uint32_t length, void* user)
{
    static_cast<Download*>(user)->bytes += length;
}
void OnPos(int32_t, int32_t total, int32_t done, void* user)
{
    if (total > 0 && done >= total)
        static_cast<Download*>(user)->done = true;
}

std::vector<DHN_RECORD_FILE> Search(int32_t login, const char* from, const char* to)
{
    DHN_TIME a = ToFieldTime<DHN_TIME>(devsim::ParseLocalTime(from));
    DHN_TIME b = ToFieldTime<DHN_TIME>(devsim::ParseLocalTime(to));
    std::vector<DHN_RECORD_FILE> files(64);
    int32_t found = 0;
    Dhn_QueryRecordFiles(login, 0, 0, &a, &b, nullptr, files.data(), int32_t(files.size() * sizeof files[0]), &found,
                         5000);
    files.resize(size_t(std::max(found, 0)));
    return files;
}

class DahuaRecordSizes : public ::testing::Test {
protected:
    void TearDown() override
    {
        Dhn_Cleanup();
        devsim::SetSpeed(0);
    }
};

TEST_F(DahuaRecordSizes, ADaySearchIsAnsweredAtOnce)
{
    // A day of hour files with sound, as the demo camera records.
    makerset::Load(makerset::Devices(
        "", R"(<recordings channel="0" start="2026-02-01 00:00:00" count="24" length="3600" gap="0"/>)"));
    const int32_t login = makerset::Login(Maker::Dahua);
    ASSERT_GT(login, 0);
    const auto t0 = Clock::now();
    const auto files = Search(login, "2026-02-01 00:00:00", "2026-02-02 00:00:00");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
    ASSERT_EQ(files.size(), 24u);
    EXPECT_LT(took.count(), 3000) << "a day's search";
    // An hour of 640x360 pictures and sound is some megabytes, the same for every hour.
    EXPECT_GT(files[0].sizeKb, 1000u);
    for (const auto& f : files)
        EXPECT_EQ(f.sizeKb, files[0].sizeKb);
}

TEST_F(DahuaRecordSizes, TheSizeIsWhatADownloadOfTheFileDelivers)
{
    // Minute files, one of them an alarm file across the meeting point of two others, one with a
    // length that is not a whole loop of the media; with sound and without.
    for (const char* audio : {R"(audio="a")", ""}) {
        std::string set = makerset::Devices(
            "", R"(<recordings channel="0" start="2026-02-01 10:00:00" count="2" length="60" gap="0"/>
    <recording channel="0" type="1" start="2026-02-01 10:00:30" end="2026-02-01 10:01:30"/>
    <recording channel="0" start="2026-02-01 10:05:00" end="2026-02-01 10:05:17"/>)");
        if (!*audio) {
            const std::string with = R"( audio="a")";
            for (size_t at; (at = set.find(with)) != std::string::npos;)
                set.erase(at, with.size());
        }
        makerset::Load(set);
        devsim::SetSpeed(20);
        const int32_t login = makerset::Login(Maker::Dahua);
        ASSERT_GT(login, 0);
        const auto files = Search(login, "2026-02-01 10:00:00", "2026-02-01 11:00:00");
        ASSERT_EQ(files.size(), 4u);
        for (const auto& f : files) {
            Download d;
            const int32_t h = Dhn_PlayBackForDownload(login, &f, nullptr, &OnPos, &d, &OnData, &d);
            ASSERT_GT(h, 0);
            ASSERT_TRUE(makerset::WaitFor([&] { return d.done.load(); }, 20000)) << f.name;
            Dhn_StopPlayback(h);
            EXPECT_EQ(f.sizeKb, uint32_t(d.bytes.load() / 1024)) << f.name << (*audio ? " with sound" : "");
        }
        Dhn_Cleanup();
    }
}

}  // namespace

// The live faults of the set's <fault> element reach every maker's stream: a stall stops the
// pictures once for its time and they go on; a dropped connection, at its time or asked for at
// run time, is told as the maker's library tells it (a link that comes back by itself, a
// disconnect report, an exception).
#include "MakerSet.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

using makerset::Maker;
using Clock = std::chrono::steady_clock;

struct Pictures {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        times.push_back(Clock::now());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return times.size();
    }
    // The longest pause between two blocks and the number of blocks before it.
    std::pair<std::chrono::milliseconds, size_t> LongestGap()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::chrono::milliseconds longest(0);
        size_t at = 0;
        for (size_t i = 1; i < times.size(); ++i) {
            auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]);
            if (gap > longest) {
                longest = gap;
                at = i;
            }
        }
        return {longest, at};
    }
};

void OnHik(int32_t, uint32_t type, uint8_t*, uint32_t, void* user)
{
    if (type == NET_DVR_STREAMDATA)
        static_cast<Pictures*>(user)->Add();
}
void OnDahua(int32_t, uint32_t, uint8_t*, uint32_t, void* user)
{
    static_cast<Pictures*>(user)->Add();
}
void OnUniview(int32_t, const NDV_VIDEO_FRAME*, void* user)
{
    static_cast<Pictures*>(user)->Add();
}

std::atomic<int> g_disconnects{0};
// The pictures of the stream a reported drop ends, as many as there were at the report.
std::atomic<size_t> g_picturesAtReport{0};
void Reported(void* pictures)
{
    if (pictures)
        g_picturesAtReport = static_cast<Pictures*>(pictures)->Count();
    ++g_disconnects;
}
void OnDahuaDisconnect(int32_t, char*, int32_t, void* user)
{
    Reported(user);
}
void OnUniviewException(int32_t, int32_t kind, void* user)
{
    if (kind == NDV_EXCEPTION_DROP)
        Reported(user);
}

// Opens channel 0's live stream into pictures; the stream handle, or -1.
int32_t OpenLive(Maker m, int32_t login, Pictures* pictures)
{
    switch (m) {
    case Maker::Hik: {
        NET_DVR_CLIENTINFO info{};
        info.channel = 1;
        return NET_DVR_RealPlay_V30(login, &info, &OnHik, pictures, false);
    }
    case Maker::Dahua: {
        int32_t h = Dhn_StartRealPlay(login, 0, nullptr, 0);
        return h > 0 && Dhn_SetRealDataHandler(h, &OnDahua, pictures) ? h : -1;
    }
    case Maker::Uniview: {
        NDV_PREVIEW p{};
        p.channel = 1;
        p.linkMode = 1;
        int32_t h = Ndv_StartLive(login, &p, nullptr, nullptr);
        return h > 0 && Ndv_SetVideoFrameHandler(h, &OnUniview, 0, pictures) ? h : -1;
    }
    }
    return -1;
}

void CloseLive(Maker m, int32_t handle)
{
    switch (m) {
    case Maker::Hik: NET_DVR_StopRealPlay(handle); break;
    case Maker::Dahua: Dhn_StopRealPlay(handle); break;
    case Maker::Uniview: Ndv_StopLive(handle); break;
    }
}

class LiveFaults : public ::testing::TestWithParam<Maker> {
protected:
    void TearDown() override
    {
        makerset::Cleanup(GetParam());
        devsim::SetSpeed(0);
    }
};

TEST_P(LiveFaults, AStalledStreamStopsOnceForItsTimeAndGoesOn)
{
    const Maker m = GetParam();
    makerset::Load(makerset::Devices(R"(stallAfter="1" stallFor="12")"));
    devsim::SetSpeed(20);
    devsim::ClearNotes();
    const int32_t login = makerset::Login(m);
    ASSERT_GE(login, 0);
    Pictures pictures;
    const int32_t live = OpenLive(m, login, &pictures);
    ASSERT_GE(live, 0);
    // A second of stream (25 pictures, with sound blocks between them for some makers), twelve
    // seconds of nothing (600 ms at speed 20), then more.
    ASSERT_TRUE(makerset::WaitFor([&] { return pictures.Count() >= 130; }, 15000)) << pictures.Count();
    CloseLive(m, live);
    const auto gap = pictures.LongestGap();
    EXPECT_GE(gap.first, std::chrono::milliseconds(550)) << "the stream stalls";
    EXPECT_GE(gap.second, 20u) << "after about a second of stream";
    EXPECT_LE(gap.second, 60u);
    const auto notes = devsim::Notes(std::string(makerset::Name(m)) + "-1");
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "stall ch=0"), 1);
}

TEST_P(LiveFaults, ADroppedConnectionIsToldAsTheMakersLibraryTellsIt)
{
    const Maker m = GetParam();
    makerset::Load(makerset::Devices(R"(dropAfter="10")"));
    devsim::SetSpeed(10);  // the drop comes a second after the login
    devsim::ClearNotes();
    g_disconnects = 0;
    switch (m) {
    case Maker::Hik:
        NET_DVR_Init();
        NET_DVR_SetReconnect(5000, true);  // half a second at speed 10
        break;
    case Maker::Dahua: Dhn_Init(&OnDahuaDisconnect, nullptr); break;
    case Maker::Uniview:
        Ndv_Init();
        Ndv_SetExceptionHandler(&OnUniviewException, nullptr);
        break;
    }
    const int32_t login = makerset::Login(m, false);
    ASSERT_GE(login, 0);
    Pictures pictures;
    const int32_t live = OpenLive(m, login, &pictures);
    ASSERT_GE(live, 0);
    if (m == Maker::Hik) {
        // The link comes back by itself: the pictures pause and go on.
        auto reconnected = [] {
            const auto notes = devsim::Notes("hik-1");
            return std::find(notes.begin(), notes.end(), "reconnected") != notes.end();
        };
        ASSERT_TRUE(makerset::WaitFor(reconnected, 15000));
        const size_t at = pictures.Count();
        EXPECT_TRUE(makerset::WaitFor([&] { return pictures.Count() >= at + 20; }, 15000)) << pictures.Count();
        EXPECT_GE(pictures.LongestGap().first, std::chrono::milliseconds(400));
    } else {
        // The login ends with a report; no picture follows it.
        ASSERT_TRUE(makerset::WaitFor([&] { return g_disconnects.load() == 1; }, 15000));
        const size_t at = pictures.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(pictures.Count(), at);
    }
    CloseLive(m, live);
}

// A drop asked for while a device with nothing scheduled streams breaks its login at once, told
// as the maker's library tells a drop; a login made after it is not touched and streams, while
// the broken login's stream sends nothing more.
TEST_P(LiveFaults, ADropAskedForBreaksTheDevicesPresentLoginsAtOnce)
{
    const Maker m = GetParam();
    makerset::Load(makerset::Devices(""));
    devsim::SetSpeed(10);
    devsim::ClearNotes();
    g_disconnects = 0;
    Pictures pictures;
    switch (m) {
    case Maker::Hik:
        NET_DVR_Init();
        NET_DVR_SetReconnect(5000, true);  // half a second at speed 10
        break;
    case Maker::Dahua: Dhn_Init(&OnDahuaDisconnect, &pictures); break;
    case Maker::Uniview:
        Ndv_Init();
        Ndv_SetExceptionHandler(&OnUniviewException, &pictures);
        break;
    }
    const std::string key = std::string(makerset::Name(m)) + "-1";
    const auto dropped = [&] {
        const auto notes = devsim::Notes(key);
        return std::count(notes.begin(), notes.end(), "connection dropped");
    };
    const int32_t login = makerset::Login(m, false);
    ASSERT_GE(login, 0);
    const int32_t live = OpenLive(m, login, &pictures);
    ASSERT_GE(live, 0);
    ASSERT_TRUE(makerset::WaitFor([&] { return pictures.Count() >= 10; }, 15000)) << pictures.Count();
    EXPECT_EQ(0, dropped());
    devsim::DropConnections(key);
    if (m == Maker::Hik) {
        // The link comes back by itself: the pictures pause and go on.
        auto reconnected = [&] {
            const auto notes = devsim::Notes(key);
            return std::find(notes.begin(), notes.end(), "reconnected") != notes.end();
        };
        ASSERT_TRUE(makerset::WaitFor(reconnected, 15000));
        const size_t at = pictures.Count();
        EXPECT_TRUE(makerset::WaitFor([&] { return pictures.Count() >= at + 20; }, 15000)) << pictures.Count();
        EXPECT_GE(pictures.LongestGap().first, std::chrono::milliseconds(400));
        EXPECT_EQ(1, dropped());
    } else {
        ASSERT_TRUE(makerset::WaitFor([&] { return g_disconnects.load() == 1; }, 15000));
        EXPECT_EQ(1, dropped());
        // A new login streams; meanwhile the broken one's stream sends nothing after the report.
        const int32_t again = makerset::Login(m, false);
        ASSERT_GE(again, 0);
        Pictures more;
        const int32_t next = OpenLive(m, again, &more);
        ASSERT_GE(next, 0);
        EXPECT_TRUE(makerset::WaitFor([&] { return more.Count() >= 25; }, 15000)) << more.Count();
        EXPECT_EQ(g_picturesAtReport.load(), pictures.Count()) << "pictures after the report";
        CloseLive(m, next);
        EXPECT_EQ(1, g_disconnects.load());
        EXPECT_EQ(1, dropped()) << "the later login is not dropped";
    }
    CloseLive(m, live);
}

INSTANTIATE_TEST_SUITE_P(Makers, LiveFaults, ::testing::Values(Maker::Hik, Maker::Dahua, Maker::Uniview),
                         [](const ::testing::TestParamInfo<Maker>& i) { return makerset::Name(i.param); });

}  // namespace

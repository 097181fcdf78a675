// One table over the four makers' staged adapters and the simulated devices, through the playback
// module alone: a file played by file and moved to its middle lands near the middle whatever unit
// the maker gives its file size in; a download the device cannot finish (a target that cannot be
// written, a full disk, data that stops) ends as a failure, never as a finished download.

#include "LiveTestSupport.h"
#include "LoginTestUtil.h"
#include "PlaybackRoadKit.h"

#include "adapters/common/ZelkApi.h"
#include "core/AppContext.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/PlayBackMdl.h"
#include "logic/PlayBackSession.h"
#include "logic/PlaybackEnv.h"
#include "logic/RecordQueryStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include "TestPaths.h"

#if defined(LIVE_NORVSDK_LIB) && defined(LIVE_NORVPLAY_LIB)

using namespace livetest;

namespace {

struct Maker {
    const char* name;
    int fac;
    const char* address;
    int port;
};

const Maker kMakers[] = {
    {"norv", 0, "10.78.0.1", 6036},
    {"hik", 1, "10.78.0.2", 8000},
    {"dahua", 3, "10.78.0.3", 37777},
    {"uniview", 5, "10.78.0.4", 80},
};

// One camera per maker, each with one two-minute recording on channel 0.
QByteArray DevsimXml(const QString& media)
{
    QString xml = QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<devsim speed=\"1\">\n"
                      "<media id=\"v\" path=\"%1/h264_360p25.h264\" codec=\"h264\" fps=\"25\" width=\"640\" "
                      "height=\"360\"/>\n")
                      .arg(media);
    for (const Maker& m : kMakers)
        xml += QStringLiteral("<device maker=\"%1\" name=\"Cam %1\" id=\"MK%1\" address=\"%2\" port=\"%3\" "
                              "user=\"admin\" password=\"pw\" type=\"%4\" firstChannel=\"1\">\n"
                              "  <channel index=\"0\" name=\"C0\" main=\"v\" sub=\"v\"/>\n"
                              "  <recordings channel=\"0\" start=\"2026-01-01 10:00:00\" count=\"1\" "
                              "length=\"120\" gap=\"0\"/>\n</device>\n")
                   .arg(QLatin1String(m.name), QLatin1String(m.address))
                   .arg(m.port)
                   .arg(m.fac == 3 ? 20 : 2);
    xml += QStringLiteral("</devsim>\n");
    return xml.toUtf8();
}

class PlaybackMakersTest : public PlaybackRoadTest {
protected:
    void SetUp() override
    {
        StartPlaybackRoad("test_playback_makers", DevsimXml(testpaths::QStage("/bin/SDK/media")));
        if (HasFatalFailure())
            return;
        std::atomic<int64_t>* skew = &m_skew;
        // The test moves the clock on to see what a long silence does.
        m_env.clock = [skew] { return static_cast<int64_t>(std::time(nullptr)) + skew->load(); };
        m_store.reset(new logintest::ScratchStore);
        for (const Maker& m : kMakers)
            m_dev[m.fac] = m_store->AddDevice((std::string("Cam ") + m.name).c_str(), 0, m.address, m.port, "admin",
                                              "pw", "", m.fac);
        SetLiveEnv(m_liveEnv);
        SetPlaybackEnv(m_env);
        m_logic = CAppContext::GetInstance()->GetLogicMdl();
        m_logic->SetUiCallback(&ToMailbox, nullptr);
    }
    void TearDown() override { EndPlaybackRoad(); }

    static Inner_Msg_t Cmd(int32_t cmd, int32_t id, int32_t kind)
    {
        Inner_Msg_t m = Inner_Msg_t::Make(cmd, MSG_REQUEST);
        m.SetWord(16, id);
        m.SetWord(20, kind);
        return m;
    }
    bool Login(int id)
    {
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LoginDevice, MSG_REQUEST);
        m.SetWord(MsgOff::DeviceId, id);
        if (Request(m) != 0)
            return false;
        return Pump([&] { return State(id) == DEVSTATE_LOGGED_IN; }, 15000);
    }
    // The maker's record of the two-minute recording, as its search gives it.
    bool Recording(const Maker& m, KX_Record_File_Info* out)
    {
        const int32_t queryId = 100 + m.fac;
        KX_Record_Query_Info q{};
        q.DeviceId = m_dev[m.fac];
        q.Channel = 0;
        q.StartTime = static_cast<int32_t>(LocalTime(2026, 1, 1, 9, 0, 0));
        q.EndTime = static_cast<int32_t>(LocalTime(2026, 1, 1, 12, 0, 0));
        q.MaxCount = 10;
        m_queries.SetQueryCond(queryId, q);
        if (Request(Cmd(LogicCmd::PbSearch, queryId, 0)) != 0)
            return false;
        std::vector<KX_Record_File_Info> entries;
        KX_Record_Result_Info header{};
        if (m_queries.CopyQueryResult(queryId, &header, &entries) != 0 || entries.empty())
            return false;
        *out = entries.front();
        return true;
    }
    std::vector<int32_t> Events(int32_t requestId, int32_t event)
    {
        std::vector<int32_t> out;
        for (const Inner_Msg_t& msg : m_ui.All(LogicCmd::NtfPlaybackEvent))
            if (msg.Word(40) == requestId && msg.Word(16) == event)
                out.push_back(msg.Word(44));
        return out;
    }
    // Starts a download of the maker's recording into `path`: the start's result.
    int32_t Download(const Maker& m, int32_t requestId, const QString& path)
    {
        Series_Play_Info_t file;
        file.RequestId = requestId;
        file.DeviceId = m_dev[m.fac];
        file.Channel = 0;
        file.Entries = {m_record};
        file.CurrentIndex = 0;
        m_queries.SetFilePlay(requestId, file);
        Inner_Msg_t dl = Cmd(LogicCmd::PbStart, requestId, PB_DOWNLOAD_FILE);
        dl.SetText(MsgOff::Text1, path.toUtf8().constData());
        return Request(dl);
    }
    template <class F>
    F StandIn(const char* lib, const char* fn)
    {
        void* h = dlopen(lib, RTLD_NOW | RTLD_NOLOAD);
        return h ? reinterpret_cast<F>(dlsym(h, fn)) : nullptr;
    }

    std::atomic<int64_t> m_skew{0};
    std::map<int, int> m_dev;
    KX_Record_File_Info m_record{};
};

// A file played by file and moved to 500 thousandths plays on from its middle, and so does the
// same span played by time and moved to its middle time: the positions the module reports come
// from the pictures shown, so they tell where the device went.
TEST_F(PlaybackMakersTest, SeekToTheMiddleLandsNearTheMiddleForEveryMaker)
{
    for (const Maker& m : kMakers) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(m_mgr->GetDeviceSdk(m.fac)) << "adapter staged";
        ASSERT_TRUE(Login(m_dev[m.fac]));
        ASSERT_TRUE(Recording(m, &m_record));
        ASSERT_EQ(m_record.EndTime - m_record.StartTime, 120);

        QWidget window;
        window.resize(320, 180);
        window.setAttribute(Qt::WA_NativeWindow);
        window.show();
        const int32_t id = 200 + m.fac;
        Series_Play_Info_t file;
        file.RequestId = id;
        file.DeviceId = m_dev[m.fac];
        file.Channel = 0;
        file.WindowIndex = 0;
        file.Hwnd = static_cast<uint32_t>(window.winId());
        file.Entries = {m_record};
        file.CurrentIndex = 0;
        m_queries.SetFilePlay(id, file);
        ASSERT_EQ(Request(Cmd(LogicCmd::PbStart, id, PB_PLAY_FILE)), 0);
        // Playing from the start first.
        ASSERT_TRUE(Pump([&] { return !Events(id, 3).empty(); }, 20000));
        EXPECT_LT(Events(id, 3).back(), 200);

        Inner_Msg_t seek = Cmd(LogicCmd::PbSeek, id, PB_PLAY_FILE);
        seek.SetWord(44, 500);
        const size_t before = Events(id, 3).size();
        ASSERT_EQ(Request(seek), 0);
        // Within a few seconds of the middle (60 s of 120: 500 thousandths, 8 a second).
        auto near = [&] {
            const std::vector<int32_t> pos = Events(id, 3);
            for (size_t i = before; i < pos.size(); ++i)
                if (pos[i] >= 475 && pos[i] <= 560)
                    return true;
            return false;
        };
        EXPECT_TRUE(Pump(near, 15000)) << "last position " << Events(id, 3).back();
        ASSERT_EQ(Request(Cmd(LogicCmd::PbStop, id, PB_PLAY_FILE)), 0);

        // The same two minutes played by time and moved to their middle: positions are times.
        const int32_t spanId = 250 + m.fac;
        Time_Play_Info_t span{};
        span.RequestId = spanId;
        span.SpanStart = span.PlayFrom = m_record.StartTime;
        span.SpanEnd = m_record.EndTime;
        span.DeviceId = m_dev[m.fac];
        span.Channel = 0;
        span.WindowIndex = 1;
        span.Hwnd = static_cast<uint32_t>(window.winId());
        m_queries.SetTimePlay(spanId, span);
        ASSERT_EQ(Request(Cmd(LogicCmd::PbStart, spanId, PB_PLAY_TIME)), 0);
        ASSERT_TRUE(Pump([&] { return !Events(spanId, 3).empty(); }, 20000));
        const size_t spanBefore = Events(spanId, 3).size();
        span.PlayFrom = m_record.StartTime + 60;
        m_queries.SetTimePlay(spanId, span);
        ASSERT_EQ(Request(Cmd(LogicCmd::PbSeek, spanId, PB_PLAY_TIME)), 0);
        auto middle = [&] {
            const std::vector<int32_t> pos = Events(spanId, 3);
            for (size_t i = spanBefore; i < pos.size(); ++i)
                if (pos[i] >= m_record.StartTime + 57 && pos[i] <= m_record.StartTime + 70)
                    return true;
            return false;
        };
        EXPECT_TRUE(Pump(middle, 15000)) << "last time " << Events(spanId, 3).back() - m_record.StartTime
                                         << " s into the recording";
        ASSERT_EQ(Request(Cmd(LogicCmd::PbStop, spanId, PB_PLAY_TIME)), 0);
    }
}

// Downloads that cannot end whole: into a folder that does not exist and onto a full disk. Each
// is either refused at its start or ends with event 7 and its reason; none is reported finished.
TEST_F(PlaybackMakersTest, DownloadsThatCannotEndWholeFailForEveryMaker)
{
    struct Case {
        int fac;
        const char* path;  // relative to the test's folder, or absolute
        int reason;        // the reason of event 7, -1 when a refused start is also right
    } cases[] = {
        {0, "missing/dir/a.264", -1},
        {1, "missing/dir/a.264", -1},
        {3, "missing/dir/a.264", -1},
        {5, "missing/dir/a.264", -1},
        {0, "/dev/full", CPlayBackSession::kFailDiskFull},
        // The hik library's failure is generic: a disk with room left is not called full.
        {1, "/dev/full", CPlayBackSession::kFailEndedShort},
        {3, "/dev/full", CPlayBackSession::kFailDiskFull},
        {5, "/dev/full", CPlayBackSession::kFailDiskFull},
    };
    int32_t id = 300;
    for (const Case& c : cases) {
        const Maker& m = *std::find_if(std::begin(kMakers), std::end(kMakers), [&](const Maker& k) { return k.fac == c.fac; });
        SCOPED_TRACE(std::string(m.name) + " " + c.path);
        if (State(m_dev[m.fac]) != DEVSTATE_LOGGED_IN)
            ASSERT_TRUE(Login(m_dev[m.fac]));
        ASSERT_TRUE(Recording(m, &m_record));
        ++id;
        const QString path = c.path[0] == '/' ? QString::fromLatin1(c.path) : m_files.filePath(QLatin1String(c.path));
        const int32_t started = Download(m, id, path);
        if (started != 0) {
            EXPECT_EQ(c.reason, -1) << "only a target that cannot be created may be refused at the start";
            continue;
        }
        EXPECT_TRUE(Pump([&] { return !Events(id, 7).empty() || !Events(id, 3).empty() && Events(id, 3).back() == 10000; },
                         30000));
        const std::vector<int32_t> failed = Events(id, 7);
        const std::vector<int32_t> progress = Events(id, 3);
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 10000), 0) << "reported finished";
        ASSERT_EQ(failed.size(), 1u);
        if (c.reason >= 0)
            EXPECT_EQ(failed[0], c.reason);
        EXPECT_EQ(Request(Cmd(LogicCmd::PbStop, id, PB_DOWNLOAD_FILE)), 0);
    }
}

// A download whose data stops halfway: Uniview's adapter sees the play time stand still, the
// others' silence is the module's 30 seconds without progress. The module's failure repeats on
// each of its passes while the silence lasts; released again, the stand-ins go on, the failures
// stop and the download is never called finished.
TEST_F(PlaybackMakersTest, HeldDownloadsFailForEveryMaker)
{
    using Hold = void (*)(bool);
    struct Case {
        int fac;
        const char* lib;
        const char* hook;
    } cases[] = {
        {3, "libdhnetsdk.so", "DhnSim_HoldDownloads"},
        {5, "libnetdevsdk.so", "NdvSim_HoldDownloads"},
    };
    int32_t id = 400;
    for (const Case& c : cases) {
        const Maker& m = *std::find_if(std::begin(kMakers), std::end(kMakers), [&](const Maker& k) { return k.fac == c.fac; });
        SCOPED_TRACE(m.name);
        Hold hold = StandIn<Hold>(c.lib, c.hook);
        ASSERT_TRUE(hold) << c.hook;
        ASSERT_TRUE(Login(m_dev[m.fac]));
        ASSERT_TRUE(Recording(m, &m_record));
        ++id;
        hold(true);
        m_skew = 0;
        ASSERT_EQ(Download(m, id, m_files.filePath(QStringLiteral("held%1.264").arg(id))), 0);
        Pump([] { return false; }, 4500);
        m_skew = 31;  // the module's stall rule, without waiting for it
        EXPECT_TRUE(Pump([&] { return !Events(id, 7).empty(); }, 15000));
        hold(false);
        // A pass can repeat the failure before the released data arrives: wait until no pass
        // has repeated it for longer than two passes.
        size_t failures = Events(id, 7).size();
        QElapsedTimer sinceLast;
        sinceLast.start();
        const bool settled = Pump(
            [&] {
                if (Events(id, 7).size() != failures) {
                    failures = Events(id, 7).size();
                    sinceLast.restart();
                }
                return sinceLast.elapsed() > 2500;
            },
            20000);
        EXPECT_TRUE(settled) << "the failure went on repeating after the data came back";
        const std::vector<int32_t> progress = Events(id, 3);
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 10000), 0) << "reported finished";
        EXPECT_GE(Events(id, 7).size(), 1u);
        EXPECT_EQ(Request(Cmd(LogicCmd::PbStop, id, PB_DOWNLOAD_FILE)), 0);
        m_skew = 0;
    }
}

}  // namespace

#endif

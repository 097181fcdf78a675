// The whole playback road from messages alone, over the staged NorvSDK, Norv_PlayApiSdk and the
// simulated devices (a set of short recordings of our own): a device logged in by the login module,
// a record search continued over two pages, a file played by file and a span played by time into
// two offscreen windows (pictures counted by the player, positions rising to the file's end), pause,
// seek and speed, downloads by file and by time that hold the device's stream, and a stalled stream
// reported once when the device drops its connection. The local record index finds a recording and
// a snapshot inserted as the live-video facade does.

#include "LiveTestSupport.h"
#include "LoginTestUtil.h"
#include "PlaybackRoadKit.h"

#include "adapters/common/PrivateFrame.h"
#include "adapters/common/ZelkApi.h"
#include "core/AppContext.h"
#include "core/PtrToken.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/PlayBackMdl.h"
#include "logic/PlaybackEnv.h"
#include "logic/RecordQueryStore.h"
#include "store/RecordFileIndex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <dlfcn.h>
#include "TestPaths.h"

#if defined(LIVE_NORVSDK_LIB) && defined(LIVE_NORVPLAY_LIB)

using namespace livetest;

namespace {

// Two cameras: six 20-second recordings on channel 0 and a minute on channel 1; the second camera
// drops its connection 6 seconds after its login.
QByteArray DevsimXml(const QString& media)
{
    return QString::fromUtf8(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<devsim speed=\"1\">\n"
               "<media id=\"v\" path=\"%1/h264_360p25.h264\" codec=\"h264\" fps=\"25\" width=\"640\" height=\"360\"/>\n"
               "<device maker=\"norv\" name=\"Cam A\" id=\"PBTEST0001\" address=\"10.77.0.1\" port=\"6036\" "
               "user=\"admin\" password=\"pw1\" type=\"2\">\n"
               "  <channel index=\"0\" name=\"A0\" main=\"v\" sub=\"v\"/>\n"
               "  <channel index=\"1\" name=\"A1\" main=\"v\" sub=\"v\"/>\n"
               "  <recordings channel=\"0\" start=\"2026-01-01 10:00:00\" count=\"6\" length=\"20\" gap=\"10\"/>\n"
               "  <recordings channel=\"1\" start=\"2026-01-01 10:00:00\" count=\"1\" length=\"60\" gap=\"0\"/>\n"
               "</device>\n"
               "<device maker=\"norv\" name=\"Cam B\" id=\"PBTEST0002\" address=\"10.77.0.2\" port=\"6036\" "
               "user=\"admin\" password=\"pw2\" type=\"2\">\n"
               "  <channel index=\"0\" name=\"B0\" main=\"v\" sub=\"v\"/>\n"
               "  <recordings channel=\"0\" start=\"2026-01-01 10:00:00\" count=\"1\" length=\"600\" gap=\"0\"/>\n"
               "  <fault dropAfter=\"6\"/>\n"
               "</device>\n</devsim>\n")
        .arg(media)
        .toUtf8();
}

class PlaybackNorvTest : public PlaybackRoadTest {
protected:
    void SetUp() override
    {
        StartPlaybackRoad("test_playback_norvsdk", DevsimXml(testpaths::QStage("/bin/SDK/media")));
        if (HasFatalFailure())
            return;
    }
    void TearDown() override { EndPlaybackRoad(); }

    void StartRouter()
    {
        SetLiveEnv(m_liveEnv);
        SetPlaybackEnv(m_env);
        m_logic = CAppContext::GetInstance()->GetLogicMdl();
        m_logic->SetUiCallback(&ToMailbox, nullptr);
    }
    static Inner_Msg_t Cmd(int32_t cmd, int32_t id, int32_t kind)
    {
        Inner_Msg_t m = Inner_Msg_t::Make(cmd, MSG_REQUEST);
        m.SetWord(16, id);
        m.SetWord(20, kind);
        return m;
    }
    int32_t Login(int id)
    {
        Inner_Msg_t m = Inner_Msg_t::Make(LogicCmd::LoginDevice, MSG_REQUEST);
        m.SetWord(MsgOff::DeviceId, id);
        const int32_t r = Request(m);
        EXPECT_TRUE(Pump([&] { return State(id) == DEVSTATE_LOGGED_IN; }, 15000)) << "device " << id;
        return r;
    }
    std::vector<int32_t> Positions(int32_t requestId)
    {
        std::vector<int32_t> out;
        for (const Inner_Msg_t& m : m_ui.All(LogicCmd::NtfPlaybackEvent))
            if (m.Word(40) == requestId && m.Word(16) == 3)
                out.push_back(m.Word(44));
        return out;
    }
    bool WaitPosition(int32_t requestId, const std::function<bool(int32_t)>& match, int ms)
    {
        return Pump([&] {
            for (int32_t v : Positions(requestId))
                if (match(v))
                    return true;
            return false;
        }, ms);
    }
    // A window of the playback page.
    struct Window {
        std::unique_ptr<QWidget> widget;
        uint32_t hwnd = 0;
    };
    Window MakeWindow()
    {
        Window w;
        w.widget.reset(new QWidget);
        w.widget->resize(320, 180);
        w.widget->setAttribute(Qt::WA_NativeWindow);
        w.widget->show();
        w.hwnd = static_cast<uint32_t>(w.widget->winId());
        return w;
    }
    static bool HoldsPrivateStream(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray head = f.read(4);
        return f.size() > 10000 && head == QByteArray("\x00\x00\x01\xfd", 4);
    }

};

TEST_F(PlaybackNorvTest, SearchPlayDownloadAndStallFromMessagesAlone)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    ASSERT_TRUE(m_stats) << "the player's figures are reachable";
    m_store.reset(new logintest::ScratchStore);
    const int camA = m_store->AddDevice("Cam A", 0, "10.77.0.1", 6036, "admin", "pw1");
    const int camB = m_store->AddDevice("Cam B", 0, "10.77.0.2", 6036, "admin", "pw2");
    StartRouter();
    ASSERT_EQ(Login(camA), 0);

    // A search of channel 0 in pages of four: the second page follows the last file of the first.
    const time_t ten = LocalTime(2026, 1, 1, 10, 0, 0);
    KX_Record_Query_Info q{};
    q.DeviceId = camA;
    q.Channel = 0;
    q.StartTime = static_cast<int32_t>(ten);
    q.EndTime = static_cast<int32_t>(LocalTime(2026, 1, 1, 11, 0, 0));
    q.MaxCount = 4;
    m_queries.SetQueryCond(1, q);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbSearch, 1, 0)), 0);
    std::vector<KX_Record_File_Info> entries;
    KX_Record_Result_Info header{};
    ASSERT_EQ(m_queries.CopyQueryResult(1, &header, &entries), 0);
    ASSERT_EQ(header.Count, 4);
    m_queries.UpdateQueryCond(1, entries.back().EndTime + 1);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbSearch, 1, 0)), 0);
    ASSERT_EQ(m_queries.CopyQueryResult(1, &header, &entries), 0);
    EXPECT_EQ(header.Count, 6);
    EXPECT_EQ(header.BatchCount, 2);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_GT(entries[i].StartTime, entries[i - 1].StartTime);

    // File 0 by file into window 0, channel 1's minute by time into window 1.
    Window w0 = MakeWindow(), w1 = MakeWindow();
    Series_Play_Info_t file;
    file.RequestId = 11;
    file.DeviceId = camA;
    file.Channel = 0;
    file.WindowIndex = 0;
    file.Hwnd = w0.hwnd;
    file.Entries = entries;
    file.CurrentIndex = 0;
    m_queries.SetFilePlay(11, file);
    Time_Play_Info_t span{};
    span.RequestId = 12;
    span.SpanStart = static_cast<int32_t>(ten);
    span.PlayFrom = static_cast<int32_t>(ten);
    span.SpanEnd = static_cast<int32_t>(ten + 60);
    span.DeviceId = camA;
    span.Channel = 1;
    span.WindowIndex = 1;
    span.Hwnd = w1.hwnd;
    m_queries.SetTimePlay(12, span);
    Inner_Msg_t start = Cmd(LogicCmd::PbStart, 11, PB_PLAY_FILE);
    ASSERT_EQ(Request(start), 0);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbStart, 12, PB_PLAY_TIME)), 0);
    EXPECT_TRUE(Pump([&] { return Painted(75) > 5 && Painted(76) > 5; }, 20000))
        << Painted(75) << " " << Painted(76);
    EXPECT_TRUE(WaitPosition(12, [&](int32_t v) { return v >= ten + 1; }, 15000));

    // Pause the span: the pictures stop; resume: they go on.
    ASSERT_EQ(Request(Cmd(LogicCmd::PbPause, 12, PB_PLAY_TIME)), 0);
    Pump([] { return false; }, 600);
    const uint64_t paused = Painted(76);
    Pump([] { return false; }, 800);
    EXPECT_LE(Painted(76), paused + 3);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbPause, 12, PB_PLAY_TIME)), 0);
    EXPECT_TRUE(Pump([&] { return Painted(76) > paused + 10; }, 15000));
    // Seek the span to 10:00:40.
    span.PlayFrom = static_cast<int32_t>(ten + 40);
    m_queries.SetTimePlay(12, span);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbSeek, 12, PB_PLAY_TIME)), 0);
    EXPECT_TRUE(WaitPosition(12, [&](int32_t v) { return v >= ten + 40; }, 15000));

    // The file at eight times the speed runs to its end: positions rise to 10000.
    Inner_Msg_t fast = Cmd(LogicCmd::PbControl, 11, PB_PLAY_FILE);
    fast.SetWord(24, 1);
    fast.SetWord(44, 3);
    ASSERT_EQ(Request(fast), 0);
    EXPECT_TRUE(WaitPosition(11, [](int32_t v) { return v == 10000; }, 30000));
    const std::vector<int32_t> pos = Positions(11);
    ASSERT_FALSE(pos.empty());
    for (size_t i = 1; i < pos.size(); ++i)
        EXPECT_GE(pos[i], pos[i - 1]);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbStop, 11, PB_PLAY_FILE)), 0);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbStop, 12, PB_PLAY_TIME)), 0);

    // Downloads of file 1 and of ten seconds of channel 1.
    const QString byFile = m_files.filePath(QStringLiteral("file1.264"));
    const QString byTime = m_files.filePath(QStringLiteral("span.264"));
    file.RequestId = 21;
    file.CurrentIndex = 1;
    m_queries.SetFilePlay(21, file);
    span.RequestId = 22;
    span.SpanStart = static_cast<int32_t>(ten + 5);
    span.SpanEnd = static_cast<int32_t>(ten + 15);
    m_queries.SetTimePlay(22, span);
    Inner_Msg_t dl = Cmd(LogicCmd::PbStart, 21, PB_DOWNLOAD_FILE);
    dl.SetText(MsgOff::Text1, byFile.toUtf8().constData());
    ASSERT_EQ(Request(dl), 0);
    dl = Cmd(LogicCmd::PbStart, 22, PB_DOWNLOAD_TIME);
    dl.SetText(MsgOff::Text1, byTime.toUtf8().constData());
    ASSERT_EQ(Request(dl), 0);
    EXPECT_TRUE(WaitPosition(21, [](int32_t v) { return v == 10000; }, 30000));
    EXPECT_TRUE(WaitPosition(22, [](int32_t v) { return v == 10000; }, 30000));
    ASSERT_EQ(Request(Cmd(LogicCmd::PbStop, 21, PB_DOWNLOAD_FILE)), 0);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbStop, 22, PB_DOWNLOAD_TIME)), 0);
    EXPECT_TRUE(HoldsPrivateStream(byFile)) << QFileInfo(byFile).size();
    EXPECT_TRUE(HoldsPrivateStream(byTime)) << QFileInfo(byTime).size();

    // Cam B drops its connection while it plays: one notify 7 for it.
    ASSERT_EQ(Login(camB), 0);
    span.RequestId = 31;
    span.DeviceId = camB;
    span.Channel = 0;
    span.WindowIndex = 2;
    span.SpanStart = span.PlayFrom = static_cast<int32_t>(ten);
    span.SpanEnd = static_cast<int32_t>(ten + 600);
    span.Hwnd = w0.hwnd;
    m_queries.SetTimePlay(31, span);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbStart, 31, PB_PLAY_TIME)), 0);
    auto stalls = [&] {
        int n = 0;
        for (const Inner_Msg_t& m : m_ui.All(LogicCmd::NtfStreamStalled))
            n += (m.Word(40) == camB && m.Word(48) == 1) ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(Pump([&] { return stalls() == 1; }, 30000));
    Pump([] { return false; }, 3000);
    EXPECT_EQ(stalls(), 1);
    ASSERT_EQ(Request(Cmd(LogicCmd::PbStop, 31, PB_PLAY_TIME)), 0);
}

// A recording and a snapshot of the live module, inserted as the live-video facade does, are found
// by a local search; a clean-up with a fake free-space check removes the oldest recording.
TEST_F(PlaybackNorvTest, LocalRecordsOfTheLiveModuleAreFoundAndCleaned)
{
    QDir(m_files.path()).mkpath(QStringLiteral("rec"));
    RecordIndexEnv env;
    env.databasePath = m_files.filePath(QStringLiteral("StoryageInfo.db"));
    env.recordFolder = [this] { return m_files.filePath(QStringLiteral("rec")); };
    env.miniLimitMiB = [] { return 100; };
    env.checkFreeSpace = [](const QString&, uint64_t) { return 0; };  // room after one pass
    env.removeFile = [](const QString& p) { return QFile::remove(p); };
    CRecordFileIndex::SetDefaultEnv(env);
    CRecordFileIndex* index = CRecordFileIndex::GetInstance();
    auto entry = [this](const char* name, int32_t start, int type, int picture) {
        KX_Record_File_Info e;
        std::memset(&e, 0, sizeof e);
        e.DeviceId = 5;
        e.Channel = 0;
        e.StartTime = start;
        e.EndTime = picture ? start : start + 600;
        e.RecordType = static_cast<uint8_t>(type);
        e.PictureFlag = static_cast<uint8_t>(picture);
        const QString path = m_files.filePath(QString::fromUtf8(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2048, 'x'));
        e.FileSize = 2;
        std::snprintf(e.FileName, sizeof e.FileName, "%s", path.toUtf8().constData());
        std::snprintf(reinterpret_cast<char*>(e.AdapterData), 64, "%s", "10.77.0.1");
        return e;
    };
    const int32_t t0 = static_cast<int32_t>(LocalTime(2026, 1, 1, 9, 0, 0));
    for (int i = 0; i < 12; ++i) {
        const QByteArray name = QStringLiteral("rec/01_Cam A_1_20260101_%1.avi").arg(90000 + i * 1000, 6, 10,
                                                                                      QLatin1Char('0')).toUtf8();
        ASSERT_TRUE(index->Insert(entry(name.constData(), t0 + i * 600, 4, 0)));
    }
    ASSERT_TRUE(index->Insert(entry("[24][Cam A_1]20260101090500.jpg", t0 + 300, 4, 1)));
    KX_Record_Query_Info q{};
    q.DeviceId = 5;
    q.StartTime = t0;
    q.EndTime = t0 + 12 * 600;
    q.RecordType = 4;
    q.MaxCount = 320;
    q.LocalSearch = 1;
    KX_Record_File_Info out[320];
    ASSERT_EQ(index->Query(q, out, 320), 12);
    EXPECT_EQ(out[0].LocalFlag, 1);
    EXPECT_EQ(out[0].StartTime, t0);
    q.PictureFlag = 1;
    ASSERT_EQ(index->Query(q, out, 320), 1);
    EXPECT_EQ(out[0].PictureFlag, 1);
    EXPECT_TRUE(QString::fromUtf8(out[0].FileName).endsWith(QStringLiteral(".jpg")));
    index->StartCleanup(1, true);
    q.PictureFlag = 0;
    // One pass took the ten oldest; the space check then said enough.
    ASSERT_EQ(index->Query(q, out, 320), 2);
    EXPECT_EQ(out[0].StartTime, t0 + 10 * 600);
    q.PictureFlag = 1;
    EXPECT_EQ(index->Query(q, out, 320), 1);
    EXPECT_EQ(index->Db().Tables().size(), 3);
    CRecordFileIndex::DeleteInstance();
}

}  // namespace

#endif

// Playback of each maker's simulated camera over its staged adapter, through the login and playback
// modules from messages alone: the camera drops its connection while a span plays and the
// playback module's watchdog reports the stalled stream once; where the maker's library brings
// the link back by itself (HCNetSDK), the stream's return is reported too.

#include "LiveTestSupport.h"
#include "LoginTestUtil.h"
#include "PlaybackRoadKit.h"

#include "core/AppContext.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/PlayBackMdl.h"
#include "logic/PlaybackEnv.h"
#include "logic/RecordQueryStore.h"

#include <QWidget>

#include <cstdlib>
#include "TestPaths.h"

#if defined(LIVE_HIK_LIB) && defined(LIVE_DAHUA_LIB) && defined(LIVE_UNIVIEW_LIB)

using namespace livetest;

namespace {

struct Maker {
    const char* name;
    int fac;
    const char* address;
    int port;
    bool linkComesBack;  // the library reconnects by itself; the stream goes on
};

const Maker kMakers[] = {{"hik", 1, "10.78.0.1", 8000, true},
                         {"dahua", 3, "10.78.0.2", 37777, false},
                         {"uniview", 5, "10.78.0.3", 80, false}};

// One camera of each maker (the device set is read once per process), each dropping its
// connection six seconds after each login.
QByteArray DevsimXml(const QString& media)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<devsim speed=\"1\">\n"
                                 "<media id=\"v\" path=\"%1/h264_360p25.h264\" codec=\"h264\" fps=\"25\" "
                                 "width=\"640\" height=\"360\"/>\n")
                      .arg(media);
    for (const Maker& m : kMakers)
        xml += QStringLiteral("<device maker=\"%1\" name=\"Shaky\" id=\"SHAKY-%1\" address=\"%2\" port=\"%3\" "
                              "user=\"admin\" password=\"pw\" type=\"2\">\n"
                              "  <channel index=\"0\" name=\"S0\" main=\"v\" sub=\"v\"/>\n"
                              "  <recordings channel=\"0\" start=\"2026-01-01 10:00:00\" count=\"1\" length=\"600\" "
                              "gap=\"0\"/>\n"
                              "  <fault dropAfter=\"6\"/>\n</device>\n")
                   .arg(QString::fromUtf8(m.name), QString::fromUtf8(m.address))
                   .arg(m.port);
    return (xml + QStringLiteral("</devsim>\n")).toUtf8();
}

class PlaybackDrops : public PlaybackRoadTest, public ::testing::WithParamInterface<Maker> {
protected:
    void SetUp() override
    {
        StartPlaybackRoad("test_playback_drops", DevsimXml(testpaths::QStage("/bin/SDK/media")));
        if (HasFatalFailure())
            return;
    }
    void TearDown() override { EndPlaybackRoad(); }
    int Notes(int32_t cmd, int dev)
    {
        int n = 0;
        for (const Inner_Msg_t& m : m_ui.All(cmd))
            n += (m.Word(40) == dev && m.Word(48) == 1) ? 1 : 0;
        return n;
    }

};

TEST_P(PlaybackDrops, ADroppedConnectionStallsThePlaybackOnce)
{
    const Maker maker = GetParam();
    m_store.reset(new logintest::ScratchStore);
    const int dev = m_store->AddDevice("Shaky", 0, maker.address, maker.port, "admin", "pw", "", maker.fac);
    SetLiveEnv(m_liveEnv);
    SetPlaybackEnv(m_env);
    m_logic = CAppContext::GetInstance()->GetLogicMdl();
    m_logic->SetUiCallback(&ToMailbox, nullptr);
    Inner_Msg_t login = Inner_Msg_t::Make(LogicCmd::LoginDevice, MSG_REQUEST);
    login.SetWord(MsgOff::DeviceId, dev);
    ASSERT_EQ(Request(login), 0);
    ASSERT_TRUE(Pump([&] { return State(dev) == DEVSTATE_LOGGED_IN; }, 15000));

    QWidget window;
    window.resize(320, 180);
    window.setAttribute(Qt::WA_NativeWindow);
    window.show();
    const time_t ten = LocalTime(2026, 1, 1, 10, 0, 0);
    Time_Play_Info_t span{};
    span.RequestId = 31;
    span.SpanStart = span.PlayFrom = static_cast<int32_t>(ten);
    span.SpanEnd = static_cast<int32_t>(ten + 600);
    span.DeviceId = dev;
    span.Channel = 0;
    span.WindowIndex = 0;
    span.Hwnd = static_cast<uint32_t>(window.winId());
    m_queries.SetTimePlay(31, span);
    Inner_Msg_t start = Inner_Msg_t::Make(LogicCmd::PbStart, MSG_REQUEST);
    start.SetWord(16, 31);
    start.SetWord(20, PB_PLAY_TIME);
    ASSERT_EQ(Request(start), 0);

    // The drop comes six seconds after the login; the watchdog looks every second.
    EXPECT_TRUE(Pump([&] { return Notes(LogicCmd::NtfStreamStalled, dev) == 1; }, 30000)) << maker.name;
    if (maker.linkComesBack)
        EXPECT_TRUE(Pump([&] { return Notes(LogicCmd::NtfStreamBack, dev) == 1; }, 60000)) << maker.name;
    Pump([] { return false; }, 3000);
    EXPECT_EQ(Notes(LogicCmd::NtfStreamStalled, dev), 1) << maker.name;

    Inner_Msg_t stop = Inner_Msg_t::Make(LogicCmd::PbStop, MSG_REQUEST);
    stop.SetWord(16, 31);
    stop.SetWord(20, PB_PLAY_TIME);
    ASSERT_EQ(Request(stop), 0);
}

INSTANTIATE_TEST_SUITE_P(Makers, PlaybackDrops,
                         ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& i) { return std::string(i.param.name); });

}  // namespace

#endif

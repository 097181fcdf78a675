// The live view over each maker's staged adapter and stand-in, in-process over the real logic
// layer under a virtual X display: one camera of each maker stalls for a while and one drops its
// connection; every window shows its moving picture again afterwards: after a stall once the
// stream goes on, after a drop once the maker's library has the link back by itself (HCNetSDK)
// or the client has logged the device in again and reopened the window. PNGs go under
// build/screenshots.

#include "PaintWatch.h"
#include "RoadKit.h"
#include "ScreenshotCheck.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "logic/RealPlayMdl.h"
#include "mainframe/MonitorHandle.h"
#include "pages/liveview/LiveViewRules.h"
#include "pages/liveview/LiveViewWidget.h"
#include "platform/devsim/DevSim.h"
#include "store/DeviceRecord.h"
#include "vistrel/Vistrel.h"

using bridgetest::PumpUntil;

namespace {

// Two cameras of each maker: one stalls 4 s into each live stream for 10 s, one drops its
// connection 12 s after each login; and a camera reached by its P2P id whose connection breaks
// while its first live stream is being started.
const char* kMakerDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="hik" name="Hik stall" id="HIKSTALL" address="10.79.0.1" port="8000" user="admin" password="123456" type="2">
    <channel index="0" name="C" main="v" sub="v"/>
    <fault stallAfter="4" stallFor="10"/>
  </device>
  <device maker="hik" name="Hik drop" id="HIKDROP" address="10.79.0.2" port="8000" user="admin" password="123456" type="2">
    <channel index="0" name="C" main="v" sub="v"/>
    <fault dropAfter="12"/>
  </device>
  <device maker="dahua" name="Dahua stall" id="DHSTALL" address="10.79.0.3" port="37777" user="admin" password="123456" type="20">
    <channel index="0" name="C" main="v" sub="v"/>
    <fault stallAfter="4" stallFor="10"/>
  </device>
  <device maker="dahua" name="Dahua drop" id="DHDROP" address="10.79.0.4" port="37777" user="admin" password="123456" type="20">
    <channel index="0" name="C" main="v" sub="v"/>
    <fault dropAfter="12"/>
  </device>
  <device maker="uniview" name="Uniview stall" id="UNVSTALL" address="10.79.0.5" port="80" user="admin" password="123456" type="2">
    <channel index="0" name="C" main="v" sub="v"/>
    <fault stallAfter="4" stallFor="10"/>
  </device>
  <device maker="uniview" name="Uniview drop" id="UNVDROP" address="10.79.0.6" port="80" user="admin" password="123456" type="2">
    <channel index="0" name="C" main="v" sub="v"/>
    <fault dropAfter="12"/>
  </device>
  <device maker="norv" name="P2P drop" id="NORVP2PDROP" address="" port="0" user="admin" password="123456"
          version="1.02.0417" type="7" lan="0">
    <channel index="0" name="C" main="v" sub="v"/>
    <fault dropAtPlay="1"/>
  </device>
</devsim>)";

struct Camera {
    const char* id;       // devsim id
    const char* address;
    int port;
    int fac;              // the maker's adapter
    bool stall;           // else: drop
    bool linkComesBack;   // the library reconnects by itself
    int dev = 0;          // store id
};

constexpr int kMakerSettle = 60000;  // generous: a loaded machine decodes six streams

QImage MakerGrab()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

bool Noted(const char* id, const std::string& what)
{
    const auto notes = devsim::Notes(id);
    return std::find(notes.begin(), notes.end(), what) != notes.end();
}

class MakerFaultsRoad : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartScratchRoad(kMakerDevices);
        if (HasFatalFailure())
            return;
        CAppContext::GetInstance()->m_Settings.m_nPicture = 0;
        liveview::SetAskHook([](const QString&, bool) { return 1; });
    }
    void TearDown() override
    {
        m_page.reset();
        liveview::SetAskHook(nullptr);
        RoadTest::TearDown();
    }

    // A camera of a maker's adapter, as the device page stores it.
    int AddCamera(const Camera& c)
    {
        CDeviceRecord r;
        r.Clear();
        std::strncpy(r.DevName, c.id, sizeof r.DevName - 1);
        std::strncpy(r.Adress, c.address, sizeof r.Adress - 1);
        std::strncpy(r.UserName, "admin", sizeof r.UserName - 1);
        EXPECT_TRUE(EncryptPassword("123456", r.PassWord, r.UserName));
        r.Port = c.port;
        r.DevFac = c.fac;
        r.DevType = 2;
        r.TotalChannel = 1;
        r.AudioChannel = 1;
        r.FirstPlay = true;
        const int id = m_store->Store()->AddDevice(r);
        EXPECT_GT(id, 0) << c.id;
        return id;
    }
    // The live page of the first tab with a number of windows.
    void ShowPage(int windows)
    {
        m_page = std::make_unique<CLiveViewWidget>(0);
        m_page->setWindowTitle("Live view");
        m_page->resize(1000, 760);
        m_page->move(5, 5);
        m_page->setPageNum(windows);
        m_page->show();
    }
    static CPlayWndInfo* Live(int i) { return CAppContext::GetInstance()->GetLiveWndState(0, i); }
    static bool ChannelPlays(int dev)
    {
        ChannelPlayInfo play;
        return CConfigStore::GetInstance()->GetChannelPlayInfo(CRealPlayMdl::MakeKey(dev, 0), play) && play.Playing != 0;
    }
    bool Plays(int window, int dev) { return Live(window)->m_nPlayState == 1 && Live(window)->m_nDevID == dev; }
    bool CellMoves(int window, int ms = 30000)
    {
        return roadkit::CellMoves(m_page->Grid(), window, ms, [] { return MakerGrab(); });
    }

    std::unique_ptr<CLiveViewWidget> m_page;
};

TEST_F(MakerFaultsRoad, EveryMakersWindowComesBackAfterAStallAndADrop)
{
    std::vector<Camera> cams = {
        {"HIKSTALL", "10.79.0.1", 8000, 1, true, true},   {"HIKDROP", "10.79.0.2", 8000, 1, false, true},
        {"DHSTALL", "10.79.0.3", 37777, 3, true, false},  {"DHDROP", "10.79.0.4", 37777, 3, false, false},
        {"UNVSTALL", "10.79.0.5", 80, 5, true, false},    {"UNVDROP", "10.79.0.6", 80, 5, false, false},
    };
    for (Camera& c : cams)
        c.dev = AddCamera(c);
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());
    for (int fac : {1, 3, 5})
        ASSERT_TRUE(m_mgr->GetDeviceSdk(fac)) << "the adapter of maker " << fac << " is staged";

    OpenMainWindow(FatherTabWidget::Build::BridgeOnly);
    for (const Camera& c : cams)
        ASSERT_TRUE(LoginAndWait(c.dev)) << c.id;
    ShowPage(9);
    // The nine windows on screen, painted, before the streams open into them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    ASSERT_TRUE(painttest::RepaintedShowing(m_page.get(), [&] { return roadkit::CellsShown(m_page->Grid(), 9); }))
        << "nine windows shown";
    CMonitorHandle* mon = CMonitorHandle::GetInstance();
    for (size_t i = 0; i < cams.size(); ++i)
        mon->OpenVideo(cams[i].dev, 0, 1, int(i), 1, 1, 0, 0, 0, 0);
    for (size_t i = 0; i < cams.size(); ++i)
        EXPECT_TRUE(PumpUntil([&] { return Plays(int(i), cams[i].dev); }, kMakerSettle)) << cams[i].id;
    ASSERT_FALSE(ScreenshotCheck::SavePng(MakerGrab(), "makerfaults_playing").isEmpty());

    // The stalls: each stream stops once and its window moves again afterwards.
    for (size_t i = 0; i < cams.size(); ++i) {
        const Camera& c = cams[i];
        if (!c.stall)
            continue;
        EXPECT_TRUE(PumpUntil([&] { return Noted(c.id, "stall ch=0"); }, kMakerSettle)) << c.id << " stalls";
        EXPECT_TRUE(CellMoves(int(i), kMakerSettle)) << c.id << " moves again after its stall";
        EXPECT_TRUE(Plays(int(i), c.dev)) << c.id;
    }

    // The drops: the window shows the picture again, reconnected by the library or reopened by
    // the client once the device is logged in again.
    for (size_t i = 0; i < cams.size(); ++i) {
        const Camera& c = cams[i];
        if (c.stall)
            continue;
        EXPECT_TRUE(PumpUntil([&] { return Noted(c.id, "connection dropped"); }, kMakerSettle)) << c.id << " drops";
        if (c.linkComesBack) {
            EXPECT_TRUE(PumpUntil([&] { return Noted(c.id, "reconnected"); }, kMakerSettle)) << c.id;
        } else {
            // The client sees the drop: the window waits to reconnect, then plays again.
            EXPECT_TRUE(PumpUntil([&] { return Live(int(i))->m_bReconnect; }, kMakerSettle)) << c.id;
            EXPECT_TRUE(PumpUntil([&] { return Plays(int(i), c.dev) && ChannelPlays(c.dev); }, kMakerSettle))
                << c.id << " state " << Live(int(i))->m_nPlayState << " reconnect " << Live(int(i))->m_bReconnect
                << " device " << State(c.dev) << " channel plays " << ChannelPlays(c.dev);
        }
        EXPECT_TRUE(CellMoves(int(i), kMakerSettle)) << c.id << " moves again after its drop";
    }
    ScreenshotCheck::SavePng(MakerGrab(), "makerfaults_back");
}

// The link of a camera reached by its P2P id breaks while its window's stream is being started:
// the stream is granted on the old login and its answer comes after the drop was reported. The
// window waits for the device and shows its moving picture again once the device is logged in
// again, rather than staying empty beside a device shown online.
TEST_F(MakerFaultsRoad, AWindowWhoseP2pLinkBreaksAsItOpensPlaysAfterTheRelogin)
{
    const int dev = m_store->AddDevice("P2P drop", "NORVP2PDROP", 0, 7, 1);
    {
        CDeviceRecordRef rec(CConfigStore::GetInstance()->FindDeviceById(dev));
        ASSERT_TRUE(rec);
        rec->bIp = 3;  // reached by its id over the P2P server
    }
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());
    OpenMainWindow(FatherTabWidget::Build::BridgeOnly);
    ASSERT_TRUE(LoginAndWait(dev, kMakerSettle));
    // Shown, the page plays the channels of the logged-in devices: the camera's in its first
    // window, the camera's first stream.
    ShowPage(4);
    ASSERT_TRUE(PumpUntil([&] { return Noted("NORVP2PDROP", "connection dropped"); }, kMakerSettle));
    EXPECT_TRUE(PumpUntil([&] { return Noted("NORVP2PDROP", "logout") && State(dev) == DEVSTATE_LOGGED_IN; },
                          kMakerSettle))
        << "logged in again";
    EXPECT_TRUE(PumpUntil([&] { return Plays(0, dev) && !Live(0)->m_bReconnect && ChannelPlays(dev); }, kMakerSettle));
    EXPECT_TRUE(CellMoves(0, 20000)) << "state " << Live(0)->m_nPlayState << " reconnect " << Live(0)->m_bReconnect
                                     << " device " << State(dev) << " channel plays " << ChannelPlays(dev);
    ScreenshotCheck::SavePng(MakerGrab(), "makerfaults_p2p_back");
}

}  // namespace

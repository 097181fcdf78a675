// The playback page on screen over the real logic layer, NorvSDK and a simulated recorder whose
// recordings lie on the day of the run: two channels are searched, the results dialog lists the
// rows, both channels play by time from the ruler, and the playing windows show decoded
// pictures. The screen is saved under build/screenshots.

#include "BridgeTestKit.h"
#include "LiveTestSupport.h"
#include "ScreenshotCheck.h"
#include "WidgetTestSkin.h"

#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTreeWidget>

#include <dlfcn.h>

#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "logic/PlaybackEnv.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "pages/playback/PlayBackWidget.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/PlaybackUi.h"
#include "pages/playback/SeachResultsDialog.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"

using namespace bridgetest;

namespace {

QString WriteDeviceSet(const QString& dir)
{
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<devsim speed=\"1\">\n"
        "  <media id=\"v\" path=\"" MIREO_TEST_DATA_DIR "/media/h264_360p25.h264\" codec=\"h264\" fps=\"25\" "
        "width=\"640\" height=\"360\"/>\n"
        "  <device maker=\"norv\" name=\"Recorder\" address=\"10.79.0.1\" port=\"6036\" user=\"admin\" "
        "password=\"pw\" type=\"1\">\n"
        "    <channel index=\"0\" main=\"v\" sub=\"v\"/>\n"
        "    <channel index=\"1\" main=\"v\" sub=\"v\"/>\n"
        "    <recordings channel=\"0\" start=\"today 06:00:00\" count=\"12\" length=\"1800\" type=\"3\" tag=\"R\"/>\n"
        "    <recordings channel=\"0\" start=\"today 13:00:00\" count=\"10\" length=\"600\" gap=\"300\" type=\"1\" "
        "tag=\"A\"/>\n"
        "    <recordings channel=\"1\" start=\"today 08:00:00\" count=\"16\" length=\"900\" type=\"3\" tag=\"R\"/>\n"
        "  </device>\n</devsim>\n");
    const QString path = dir + "/playback_devsim.xml";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(xml.toUtf8());
    return path;
}

// Pixels close to a colour inside a rectangle of the screen grab.
int PixelsNear(const QImage& img, const QRect& rect, QColor want)
{
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    const QRect r = rect.intersected(rgb.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(rgb.pixel(x, y));
            if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40
                && std::abs(c.blue() - want.blue()) < 40)
                ++n;
        }
    return n;
}

QRect GlobalRect(QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

class PlaybackPageOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        UseSkin(kWhiteSkin);
        const QString devsimXml = WriteDeviceSet(m_files.path());
        qputenv("MIREO_DEVSIM_XML", devsimXml.toUtf8());
        std::string err;
        ASSERT_TRUE(devsim::Load(devsimXml.toStdString(), &err)) << err;
        m_store = std::make_unique<ScratchStore>();
        const QString bin = QStringLiteral(MIREO_STAGE_DIR "/bin");
        const QString cwd = QDir::currentPath();
        m_mgr.reset(new CSdkManager([bin] { return bin; }));
        m_mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        m_pool.reset(new CDecodeChannelPool(m_mgr.get()));
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(CDecodeChannelPool::MAX_CHANNELS);
        void* tessor = dlopen(MIREO_STAGE_DIR "/bin/SDK/NorvPlay/libtessor.so", RTLD_NOW | RTLD_NOLOAD);
        m_stats = tessor ? reinterpret_cast<livetest::GetStatsFn>(dlsym(tessor, "Tessor_GetStats")) : nullptr;
        m_knobs.now = static_cast<int64_t>(time(nullptr));
        m_env = livetest::MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.store = LiveEnv::Defaults().store;
        LoginMdlSettings login;
        login.sdk = m_mgr.get();
        login.idleSleepMs = 5;
        login.attemptSleepMs = 1;
        CLoginDeviceMdl::SetDefaultSettings(login);
        PlaybackEnv pb = PlaybackEnv::Defaults();
        pb.store = m_env.store;
        pb.sdkManager = [this] { return m_mgr.get(); };
        pb.decodePool = [this] { return m_pool.get(); };
        pb.openPicture = [](const QString&) {};
        SetPlaybackEnv(pb);
        RecordIndexEnv idx = RecordIndexEnv::Defaults();
        idx.databasePath = m_files.path() + "/StoryageInfo.db";
        CRecordFileIndex::DeleteInstance();
        CRecordFileIndex::SetDefaultEnv(idx);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_Settings.m_strOrgPath = m_files.path();
        ctx->m_Settings.m_nP2P = 0;
        ctx->m_Rights.m_nMenuRight = 0xFFFF;
        ctx->m_Rights.m_ChannelRights.clear();
        ctx->m_Rights.m_ChannelRights.insert("admin", "admin");
        QFile config(m_files.path() + "/Config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        config.close();
        CInitLanguage::GetInstance()->Init(QStringLiteral(MIREO_STAGE_DIR "/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(config.fileName()));
        playbackui::SetMessageSink([this](const QString& t) {
            m_messages << t;
            return 1;
        });
    }
    void TearDown() override
    {
        if (CPlaybackHandle* h = CPlaybackHandle::Existing())
            h->CloseAllWndPlayback();
        PumpUntil([] { return false; }, 500);
        CAppContext::GetInstance()->DeleteLogicMdl();
        CMonitorHandle::ReleaseInstance();
        if (m_wnd)
            m_wnd->StopLogicMsgPump();
        m_wnd.reset();
        CPlaybackHandle::ReleaseInstance();
        playbackui::SetMessageSink(nullptr);
        ResetContext();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
        ::ResetLiveEnv();
        ResetPlaybackEnv();
        CRecordFileIndex::DeleteInstance();
        m_store.reset();
        m_pool.reset();
    }
    uint64_t Painted(int port)
    {
        livetest::PlayerStats s{};
        return m_stats && m_stats(port, &s) ? s.painted : 0;
    }

    QTemporaryDir m_files;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    livetest::GetStatsFn m_stats = nullptr;
    livetest::Knobs m_knobs;
    LiveEnv m_env;
    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    QStringList m_messages;
};

TEST_F(PlaybackPageOnScreen, SearchTodayAndPlayTwoChannelsByTime)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    ASSERT_TRUE(m_stats) << "the player's figures";
    CDeviceRecord r;
    r.Clear();
    std::strncpy(r.DevName, "Recorder", sizeof r.DevName - 1);
    std::strncpy(r.Adress, "10.79.0.1", sizeof r.Adress - 1);
    std::strncpy(r.UserName, "admin", sizeof r.UserName - 1);
    ASSERT_TRUE(EncryptPassword("pw", r.PassWord, r.UserName));
    r.Port = 6036;
    r.DevFac = 0;
    r.DevType = 1;
    r.TotalChannel = 2;
    const int dev = m_store->Store()->AddDevice(r);
    ASSERT_GT(dev, 0);

    m_wnd = std::make_unique<FatherTabWidget>();
    ::SetLiveEnv(m_env);
    CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl();
    logic->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, m_wnd.get());
    CPlaybackHandle::GetInstance()->SetChannelSource([this](int i) { return m_pool->GetChannel(i); });
    CMonitorHandle::GetInstance()->LoginDevice(dev);
    ASSERT_TRUE(PumpUntil(
        [&] {
            CDeviceRecordRef d(m_store->Store()->FindDeviceById(dev));
            return d && d->LoginHandle != 0;
        },
        30000));

    CPlayBackWidget* page = CGuiCenter::GetInstance()->GetPlayBackWidget();
    ASSERT_NE(nullptr, page);
    page->setParent(nullptr);
    page->resize(1200, 760);
    page->move(0, 0);
    page->show();
    CPlaybackMenuwnd* panel = page->DevicePanel();
    ASSERT_TRUE(PumpUntil([&] { return panel->FindDeviceItem(dev, 0) != nullptr; }, 10000));
    QTreeWidgetItem* devItem = panel->FindDeviceItem(dev, 0);
    ASSERT_EQ(2, devItem->childCount());
    EXPECT_FALSE(devItem->child(1)->text(0).isEmpty());
    devItem->setExpanded(true);
    devItem->child(0)->setCheckState(0, Qt::Checked);
    devItem->child(1)->setCheckState(0, Qt::Checked);

    // Search today on both channels: the queries run one after another.
    panel->SearchButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return panel->SearchButton()->isEnabled(); }, 60000));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();
    QTableWidget* rows = page->ResultsDialog()->Table();
    ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() >= 22; }, 10000)) << rows->rowCount();
    EXPECT_EQ("06:00:00---06:30:00", rows->item(0, 1)->text());

    // Both channels by time from 09:00 on the ruler.
    CAppContext::GetInstance()->m_UiState.m_nActivePlaybackWnd = 0;
    short h = 9, m = 0, s = 0;
    page->Grid()->SetTimerSliderPose(h, m, s);
    page->slot_StartTimePlayback();
    CPlayWndInfo* w0 = CAppContext::GetInstance()->GetPlaybackWndState(0);
    CPlayWndInfo* w1 = CAppContext::GetInstance()->GetPlaybackWndState(1);
    ASSERT_EQ(2, w0->m_nPlayState);
    ASSERT_EQ(2, w1->m_nPlayState);
    EXPECT_TRUE(CPlaybackHandle::GetInstance()->IsSyncPlay());
    ASSERT_TRUE(PumpUntil([&] { return Painted(75) >= 10 && Painted(76) >= 10; }, 60000))
        << Painted(75) << " " << Painted(76);
    page->slot_onActiveWnd(0);
    page->slot_ShowSearchResult();
    page->ResultsDialog()->move(page->mapToGlobal(QPoint(page->width() - 620, 40)));
    PumpUntil([] { return false; }, 1500);

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString path = ScreenshotCheck::SavePng(shot, "playback_page");
    ASSERT_FALSE(path.isEmpty());
    // Decoded pictures in the two playing windows.
    for (int wnd : {0, 1}) {
        auto* target = static_cast<QWidget*>(page->Grid()->GetHWND(wnd));
        ASSERT_NE(nullptr, target);
        EXPECT_GT(ScreenshotCheck::DistinctColours(shot, GlobalRect(target)), 40) << "window " << wnd;
    }
    // The ruler holds the timed (green) and alarm (blue) colours of channel 0's day.
    // The ruler widget, known by its class name (the grid library exports only the grid).
    QWidget* ruler = nullptr;
    for (QWidget* w : page->Grid()->findChildren<QWidget*>())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String("CTimerSlider") && w->isVisible())
            ruler = w;
    ASSERT_NE(nullptr, ruler);
    const QRect strip = GlobalRect(ruler);
    EXPECT_GT(PixelsNear(shot, strip, QColor(0, 255, 0)), 50);
    EXPECT_GT(PixelsNear(shot, strip, QColor(51, 163, 220)), 20);
    // The result rows are on screen.
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, GlobalRect(rows->viewport())), 2);
}

}  // namespace

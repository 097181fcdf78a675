// The event configuration page on screen over the real logic layer, the staged NorvSDK and the
// demo set of simulated devices: the two Norv devices log in and appear in both trees; the
// operator chooses the NVR's first channel, switches motion linkage on, links the IPC's channel
// to window 1 through the grid's drop signal, draws and erases arming spans on the week plan with
// the mouse and saves. The saved alarmlink.xml is accepted by xmllint and reads back so. The
// page is saved under build/screenshots, with the link tab and with the week plan.

#include "BridgeTestKit.h"
#include "LiveTestSupport.h"
#include "ScreenshotCheck.h"
#include "WidgetTestSkin.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/InitLanguage.h"
#include "core/PasswordCipher.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/MonitorHandle.h"
#include "pages/event/DefenceTimeWidget.h"
#include "pages/event/EventCfg.h"
#include "pages/event/TimeWidget.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"
#include "vistrel/Vistrel.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/LoginDeviceTree.h"

using namespace bridgetest;

namespace {

struct DemoDevice
{
    const char* name;
    const char* address;
    int type;
    int channels;
};
const DemoDevice kDemo[] = {{"Norv NVR", "192.168.8.10", 1, 4}, {"Norv IPC", "192.168.8.11", 2, 1}};

QTreeWidgetItem* FindItem(QTreeWidget* tree, int kind, int device, int index)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QTreeWidgetItem* i = *it;
        if (i->data(0, CLoginDeviceTree::kKindRole).toInt() != kind)
            continue;
        const int dev = kind == CLoginDeviceTree::KindDevice ? i->data(0, CLoginDeviceTree::kIdRole).toInt()
                                                             : i->data(0, CLoginDeviceTree::kDeviceRole).toInt();
        if (dev == device && (kind == CLoginDeviceTree::KindDevice || i->data(0, CLoginDeviceTree::kIdRole).toInt() == index))
            return i;
    }
    return nullptr;
}

bool IsFill(QRgb c)
{
    return qGreen(c) > 120 && qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40;
}

class EventCfgOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App();
        ResetContext();
        UseSkin(kWhiteSkin);
        std::string err;
        ASSERT_TRUE(devsim::Load(MIREO_STAGE_DIR "/bin/SDK/devsim.xml", &err)) << err;
        m_store = std::make_unique<ScratchStore>();
        const QString bin = QStringLiteral(MIREO_STAGE_DIR "/bin");
        const QString cwd = QDir::currentPath();
        m_mgr.reset(new CSdkManager([bin] { return bin; }));
        m_mgr->LoadAllSdk();
        QDir::setCurrent(cwd);
        m_pool.reset(new CDecodeChannelPool(m_mgr.get()));
        m_pool->SetNotifyPoster([](const Inner_Msg_t&) {});
        m_pool->CreateChannels(4);
        m_knobs.now = static_cast<int64_t>(time(nullptr));
        m_env = livetest::MakeEnv(nullptr, &m_knobs, m_mgr.get(), m_pool.get());
        m_env.store = LiveEnv::Defaults().store;
        LoginMdlSettings login;
        login.sdk = m_mgr.get();
        login.idleSleepMs = 5;
        login.attemptSleepMs = 1;
        CLoginDeviceMdl::SetDefaultSettings(login);
        RecordIndexEnv idx = RecordIndexEnv::Defaults();
        idx.databasePath = m_files.path() + "/StoryageInfo.db";
        CRecordFileIndex::DeleteInstance();
        CRecordFileIndex::SetDefaultEnv(idx);
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_Settings.m_strOrgPath = m_files.path();
        ctx->m_Rights.m_nMenuRight = 0xFFFF;
        QFile config(m_files.path() + "/Config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[System]\nLanguage=English\n");
        config.close();
        CInitLanguage::GetInstance()->Init(QStringLiteral(MIREO_STAGE_DIR "/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(config.fileName()));
    }
    void TearDown() override
    {
        m_page.reset();
        CAppContext::GetInstance()->DeleteLogicMdl();
        CMonitorHandle::ReleaseInstance();
        if (m_wnd)
            m_wnd->StopLogicMsgPump();
        m_wnd.reset();
        ResetContext();
        CLoginDeviceMdl::SetDefaultSettings(LoginMdlSettings());
        ::ResetLiveEnv();
        CRecordFileIndex::DeleteInstance();
        m_store.reset();
        m_pool.reset();
    }

    // A left stroke on a bar from one time of day to another (quarter hours).
    static void Stroke(CTimeWidget* bar, int fromQuarter, int toQuarter)
    {
        const int step = bar->Step();
        const int y = bar->height() - 5;
        const QPoint from(10 + fromQuarter * step + step / 2, y);
        const QPoint to(10 + toQuarter * step, y);
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(bar, to);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
    }

    QTemporaryDir m_files;
    std::unique_ptr<CSdkManager> m_mgr;
    std::unique_ptr<CDecodeChannelPool> m_pool;
    livetest::Knobs m_knobs;
    LiveEnv m_env;
    std::unique_ptr<ScratchStore> m_store;
    std::unique_ptr<FatherTabWidget> m_wnd;
    std::unique_ptr<CEventCfg> m_page;
};

TEST_F(EventCfgOnScreen, LinkMotionDrawTheWeekAndSave)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    std::vector<int> ids;
    for (const DemoDevice& d : kDemo) {
        CDeviceRecord r;
        r.Clear();
        std::strncpy(r.DevName, d.name, sizeof r.DevName - 1);
        std::strncpy(r.Adress, d.address, sizeof r.Adress - 1);
        std::strncpy(r.UserName, "admin", sizeof r.UserName - 1);
        ASSERT_TRUE(EncryptPassword("123456", r.PassWord, r.UserName));
        r.Port = 6036;
        r.DevFac = 0;
        r.DevType = d.type;
        r.TotalChannel = d.channels;
        const int id = m_store->Store()->AddDevice(r);
        ASSERT_GT(id, 0) << d.name;
        ids.push_back(id);
    }
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());

    m_wnd = std::make_unique<FatherTabWidget>();
    ::SetLiveEnv(m_env);
    CLogicMdl* logic = CAppContext::GetInstance()->GetLogicMdl();
    logic->SetUiCallback(&FatherTabWidget::OnLogicMsgCallback, m_wnd.get());
    for (int id : ids)
        CMonitorHandle::GetInstance()->LoginDevice(id);
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int id : ids)
                if (CConfigStore::GetInstance()->GetDeviceState(id) != DEVSTATE_LOGGED_IN)
                    return false;
            return true;
        },
        60000));

    m_page = std::make_unique<CEventCfg>();
    m_page->resize(1280, 760);
    m_page->move(0, 0);
    m_page->show();
    const int nvr = ids[0];
    const int ipc = ids[1];
    // Both trees list the logged-in devices with their channels.
    ASSERT_TRUE(PumpUntil(
        [&] {
            return FindItem(m_page->SourceTree()->Tree(), CLoginDeviceTree::KindChannel, nvr, 0) &&
                   FindItem(m_page->ChannelTree()->Tree(), CLoginDeviceTree::KindDevice, ipc, 0);
        },
        20000));

    // The source: the NVR's first channel, chosen in the tree.
    QTreeWidget* sources = m_page->SourceTree()->Tree();
    QTreeWidgetItem* source = FindItem(sources, CLoginDeviceTree::KindChannel, nvr, 0);
    sources->setCurrentItem(source);
    ASSERT_NE(nullptr, m_page->StoreSource());
    EXPECT_TRUE(m_page->listWnd->isEnabled());
    EXPECT_EQ(13, m_page->listWidget->count());
    EXPECT_EQ(TranslateText("EventCfg.motion"), m_page->labAlarmType->text());
    QTest::mouseClick(m_page->btnOpen, Qt::LeftButton);
    ASSERT_EQ(1, m_page->TypeLink()->Open);

    // The IPC's channel onto window 1, as the grid reports a drop from the channel tree.
    m_page->tabWidget->setCurrentIndex(1);
    QTreeWidget* channels = m_page->ChannelTree()->Tree();
    QTreeWidgetItem* ipcItem = FindItem(channels, CLoginDeviceTree::KindDevice, ipc, 0);
    ASSERT_NE(nullptr, ipcItem);
    m_page->ChannelTree()->slot_refreshChannel(ipcItem);
    ipcItem->setExpanded(true);
    channels->expandAll();
    QTreeWidgetItem* door = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (door = FindItem(channels, CLoginDeviceTree::KindChannel, ipc, 0)) != nullptr; },
                          10000));
    emit m_page->VideoGrid()->sig_DragEvent(door, 0);
    ASSERT_EQ(1, m_page->tableWidget->rowCount());
    EXPECT_EQ(QStringLiteral("Norv IPC"), m_page->tableWidget->item(0, CEventCfg::ColDevice)->text());
    PumpUntil([] { return false; }, 400);
    const QImage linkShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(ScreenshotCheck::SavePng(linkShot, "event_cfg_link").isEmpty());

    // The week plan: today's bar cleared by one stroke, spans drawn on the others.
    m_page->tabWidget->setCurrentIndex(2);
    PumpUntil([] { return false; }, 200);
    CDefenceTimeWidget* week = m_page->WeekPlan();
    const int today = QDate::currentDate().dayOfWeek() % 7;
    Stroke(week->m_days[today], 0, 96);   // starts on the all-day period: erases it
    EXPECT_TRUE(m_page->TypeLink()->Schedule[today][0].IsEmpty());
    struct Span { int day, from, to; };
    std::vector<Span> spans;
    for (int d = 0; d < kScheduleDays; ++d) {
        if (d == today)
            continue;
        Stroke(week->m_days[d], 0, 96);          // erase the whole day
        Stroke(week->m_days[d], 4 * (d + 2), 4 * (d + 8));   // draw (d+2):00 to (d+8):00
        spans.push_back({d, 4 * (d + 2), 4 * (d + 8)});
    }
    for (const Span& s : spans) {
        const ArmingSection& p = m_page->TypeLink()->Schedule[s.day][0];
        EXPECT_EQ(s.from * 900, p.BeginSeconds()) << s.day;
        EXPECT_EQ(s.to * 900, p.EndSeconds()) << s.day;
        EXPECT_TRUE(m_page->TypeLink()->Schedule[s.day][1].IsEmpty()) << s.day;
    }
    PumpUntil([] { return false; }, 400);
    const QImage weekShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(ScreenshotCheck::SavePng(weekShot, "event_cfg_week").isEmpty());
    // The fill lies exactly over the drawn spans.
    for (const Span& s : spans) {
        CTimeWidget* bar = week->m_days[s.day];
        const int step = bar->Step();
        const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
        const int y = origin.y() + bar->height() - 4;   // inside the bar, below any scale
        const int inside = origin.x() + 10 + (s.from + s.to) / 2 * step + 2;
        const int before = origin.x() + 10 + s.from * step - 3;
        const int after = origin.x() + 10 + s.to * step + 3;
        EXPECT_TRUE(IsFill(weekShot.pixel(inside, y))) << s.day;
        EXPECT_FALSE(IsFill(weekShot.pixel(before, y))) << s.day;
        EXPECT_FALSE(IsFill(weekShot.pixel(after, y))) << s.day;
    }

    // Save: the file is well formed and reads back so.
    QTest::mouseClick(m_page->btnSave, Qt::LeftButton);
    const QString file = m_store->Folder() + "/alarmlink.xml";
    ASSERT_TRUE(QFile::exists(file));
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (!xmllint.isEmpty()) {
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), file});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(0, lint.exitCode()) << lint.readAllStandardError().toStdString();
    }
    XMLAlarmLink back;
    ASSERT_EQ(0, back.Load(file.toUtf8().constData()));
    XMLAlarmSource* src = back.FindSource(static_cast<uint32_t>(nvr), 0, 0);
    ASSERT_NE(nullptr, src);
    XMLAlarmTypeLink* motion = src->FindTypeLink(ALARM_MOTION);
    ASSERT_NE(nullptr, motion);
    EXPECT_EQ(1, motion->Open);
    ASSERT_EQ(1u, motion->Policies.size());
    EXPECT_EQ(static_cast<uint32_t>(ipc), motion->Policies.front().DevID);
    EXPECT_EQ(0, motion->Policies.front().window);
    EXPECT_FALSE(motion->IsArmed(today, 12 * 3600)) << "today was cleared";
    for (const Span& s : spans)
        EXPECT_TRUE(motion->IsArmed(s.day, s.from * 900 + 60)) << s.day;
}

}  // namespace

// Under a virtual X display, in-process with the real main window, the logic layer, the staged
// adapters and the simulated devices on a copy of the demo organization: two record files of the
// demo NVR (chosen in the search results), a record file of a device scripted to refuse every
// download, one of a device named "../x/y" and a time clip of a playing window go to the download
// list. They download one at a time into the download folder, each file holding exactly what the
// device served; the refused row fails while the next one starts and leaves the file that was
// already at its path alone; a finished raw file plays with decoded pictures. A PNG of the list
// goes under build/screenshots.

#include "DownloadRoadKit.h"
#include "PaintWatch.h"

#include "../core/ScreenshotCheck.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "logic/PlaybackEnv.h"
#include "logic/RecordQueryStore.h"
#include "mainframe/GuiCenter.h"
#include "pages/playback/DownloadDialog.h"
#include "pages/playback/PlayBackWidget.h"
#include "pages/playback/PlaybackHandle.h"
#include "pages/playback/PlaybackMenuwnd.h"
#include "pages/playback/PlaybackUi.h"
#include "pages/playback/SeachResultsDialog.h"
#include "platform/devsim/DevSimFeed.h"
#include "platform/quarvel/NorvStream.h"
#include "vistrel/Vistrel.h"
#include "widgets/PortTable.h"

using namespace roadkit;

namespace {

// The demo NVR with two short timed recordings on its first channel and one on its second, the
// demo IPC with one, and the demo Hik NVR with one that it refuses to hand out.
const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Norv NVR" id="NORV00000001" address="192.168.8.10" port="6036" user="admin"
          password="123456" type="1" ipChannels="4">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
    <channel index="2" name="Hall" main="v" sub="v"/>
    <channel index="3" name="Store" main="v" sub="v"/>
    <recordings channel="0" start="today 06:00:00" count="2" length="16" gap="4" type="3" tag="R"/>
    <recordings channel="1" start="today 07:00:00" count="1" length="60" gap="0" type="3" tag="R"/>
  </device>
  <device maker="norv" name="Norv IPC" id="NORV00000002" address="192.168.8.11" port="6036" user="admin"
          password="123456" type="2">
    <channel index="0" name="Door" main="v" sub="v"/>
    <recordings channel="0" start="today 08:00:00" count="1" length="12" gap="0" type="3" tag="R"/>
  </device>
  <device maker="hik" name="Hik NVR" id="HIK0001" address="192.168.8.20" port="8000" user="admin"
          password="40713" type="1" firstChannel="1" firstIpChannel="33">
    <channel index="0" name="Lobby" main="v" sub="v"/>
    <recordings channel="0" start="today 09:00:00" count="1" length="12" gap="0"/>
    <fault downloadError="41"/>
  </device>
</devsim>)";

// What the simulated device sends for [from, to) of a channel, in the maker's stream format.
QByteArray Served(const char* address, int port, int channel, int64_t from, int64_t to)
{
    auto dev = devsim::FindByAddress("norv", address, port);
    if (!dev)
        return QByteArray();
    devsim::Feed feed;
    if (!feed.OpenRange(*dev, channel, from, to))
        return QByteArray();
    feed.SetPace(100000.0);
    const devsim::MediaInfo& video = feed.Video();
    devsim::StopFlag stop;
    devsim::FeedFrame f;
    std::string out;
    while (feed.Next(stop, &f))
        out += f.video ? quarvel::WrapVideo(*f.data, f.key, feed.H265(), video.fps, video.width, video.height, f.when)
                       : quarvel::WrapAudio(*f.data, feed.AudioALaw());
    return QByteArray(out.data(), static_cast<int>(out.size()));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QRect GlobalRect(QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

class DownloadRoad : public DownloadRoadTest
{
protected:
    void SetUp() override
    {
        RoadOptions options;
        options.devsimText = kDevices;
        StartDownloadRoad(options);
    }
    void TearDown() override { EndDownloadRoad(); }

};

TEST_F(DownloadRoad, FilesAndAClipDownloadOneAtATimeUnderTheirNames)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    ASSERT_TRUE(m_stats) << "the player's figures are reachable";
    CAppContext* ctx = CAppContext::GetInstance();
    const QString folder = m_files.filePath("Remote/Downloads");
    ctx->m_Settings.m_strRemoteRecordPath = folder;
    ctx->m_Settings.m_nRecord = 0;  // raw stream files
    const int nvr = DeviceIdByAddress("192.168.8.10");
    const int ipc = DeviceIdByAddress("192.168.8.11");
    const int hik = DeviceIdByAddress("192.168.8.20");
    ASSERT_GT(nvr, 0);
    ASSERT_GT(ipc, 0);
    ASSERT_GT(hik, 0);
    {
        CDeviceRecordRef d(CConfigStore::GetInstance()->FindDeviceById(ipc));
        ASSERT_TRUE(d);
        std::memset(d->DevName, 0, sizeof d->DevName);
        std::strncpy(d->DevName, "../x/y", sizeof d->DevName - 1);
    }
    OpenMainWindow();
    CPlaybackHandle::GetInstance()->SetChannelSource([this](int i) { return m_pool->GetChannel(i); });
    for (int id : {nvr, ipc, hik})
        ASSERT_TRUE(LoginAndWait(id)) << id;

    CPlayBackWidget* page = CGuiCenter::GetInstance()->GetPlayBackWidget();
    ASSERT_NE(nullptr, page);
    page->setParent(nullptr);
    page->setGeometry(0, 0, 1000, 700);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    CDownloadDialog* list = page->DownloadList();
    ASSERT_NE(nullptr, list);

    // A file already lies where the refused download would go.
    const QString hikPath = folder + "/00_01_Hik NVR_1_"
                            + QDateTime(QDate::currentDate(), QTime(9, 0, 0)).toString("yyyyMMdd_HHmmss")
                            + ".h264";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(hikPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier download");
    }
    // The NVR's two files, then a file of the device that refuses downloads, then one of the
    // device with the hostile name: each with its row's download button in the results dialog.
    CSeachResultsDialog* results = page->ResultsDialog();
    const std::vector<KX_Record_File_Info> gate = SearchToday(page, nvr, 0);
    ASSERT_EQ(2u, gate.size());
    for (int r = 0; r < 2; ++r) {
        QPushButton* down = DownloadButton(results, r);
        ASSERT_NE(nullptr, down) << r;
        down->click();
    }
    const std::vector<KX_Record_File_Info> lobby = SearchToday(page, hik, 0);
    ASSERT_EQ(1u, lobby.size());
    ASSERT_NE(nullptr, DownloadButton(results, 0));
    DownloadButton(results, 0)->click();
    const std::vector<KX_Record_File_Info> door = SearchToday(page, ipc, 0);
    ASSERT_EQ(1u, door.size());
    ASSERT_NE(nullptr, DownloadButton(results, 0));
    DownloadButton(results, 0)->click();
    ASSERT_EQ(4, list->ExportingTable()->rowCount() + list->ExportedTable()->rowCount());

    // A time clip of the NVR's second channel while a window plays it by time.
    const std::vector<KX_Record_File_Info> yard = SearchToday(page, nvr, 1);
    ASSERT_EQ(1u, yard.size());
    const int32_t clipFrom = yard[0].StartTime + 10;
    const int32_t clipTo = clipFrom + 20;
    Time_Play_Info_t t;
    std::memset(&t, 0, sizeof t);
    t.DeviceId = nvr;
    t.Channel = 1;
    t.SpanStart = yard[0].StartTime;
    t.PlayFrom = yard[0].StartTime;
    t.SpanEnd = yard[0].EndTime;
    t.WindowIndex = 0;
    ctx->m_UiState.m_nActivePlaybackWnd = 0;
    ASSERT_TRUE(CPlaybackHandle::GetInstance()->PlaybackByTime(t));
    ASSERT_TRUE(PumpUntil([&] { return Painted(90) >= 5; }, 30000)) << "the window plays";
    // The clip: the page asks for its span, closes the window's playback and queues the task.
    page->SetClipAsker([&](KX_Record_File_Info& clip) {
        clip.StartTime = clipFrom;
        clip.EndTime = clipTo;
        return true;
    });
    page->slot_BtnClicked(0, BTN_CLIP);
    EXPECT_EQ(0, ctx->GetPlaybackWndState(0)->m_nPlayState);
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(5, list->ExportingTable()->rowCount() + list->ExportedTable()->rowCount());

    // One at a time, in list order: never two rows downloading.
    int most = 0;
    bool hikFailedWhileOthersRan = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            int running = 0;
            bool hikFailed = false;
            for (int r = 0; r < list->ExportingTable()->rowCount(); ++r) {
                DownLoad_Task_t* task = list->TaskOfRow(r, true);
                running += task && task->state == 1 ? 1 : 0;
                hikFailed = hikFailed || (task && task->deviceId == hik && task->state == 4);
            }
            if (hikFailed && running > 0)
                hikFailedWhileOthersRan = true;
            most = std::max(most, running);
            return list->ExportedTable()->rowCount() == 4 && !list->IsDownloading();
        },
        180000))
        << list->ExportedTable()->rowCount() << " finished";
    EXPECT_EQ(1, most);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();

    // The refused row failed, the file already at its path is untouched.
    ASSERT_EQ(1, list->ExportingTable()->rowCount());
    DownLoad_Task_t* refused = list->TaskOfRow(0, true);
    ASSERT_NE(nullptr, refused);
    EXPECT_EQ(hik, refused->deviceId);
    EXPECT_EQ(4, refused->state);
    EXPECT_EQ(hikPath, refused->path);
    ASSERT_NE(nullptr, list->ExportingTable()->item(0, CDownloadDialog::kColStatus));
    EXPECT_FALSE(list->ExportingTable()->item(0, CDownloadDialog::kColStatus)->icon().isNull());
    EXPECT_EQ(QByteArray("an earlier download"), ReadAll(hikPath));
    EXPECT_TRUE(hikFailedWhileOthersRan) << "the next row started after the refused one";

    // Every finished file lies in the folder under its name and holds what the device served.
    const QString day = QDate::currentDate().toString("yyyyMMdd");
    struct Want
    {
        QString name;
        const char* address;
        int channel;
        int64_t from, to;
    };
    const auto stamp = [](int32_t s) { return QDateTime::fromSecsSinceEpoch(s).toString("HHmmss"); };
    const Want wants[] = {
        {"00_00_Norv NVR_1_" + day + "_" + stamp(gate[0].StartTime) + ".h264", "192.168.8.10", 0,
         gate[0].StartTime, gate[0].EndTime},
        {"00_00_Norv NVR_1_" + day + "_" + stamp(gate[1].StartTime) + ".h264", "192.168.8.10", 0,
         gate[1].StartTime, gate[1].EndTime},
        {"00_00__x_y_1_" + day + "_" + stamp(door[0].StartTime) + ".h264", "192.168.8.11", 0,
         door[0].StartTime, door[0].EndTime},
        {"00_192.168.8.10_02_" + day + "_" + stamp(clipFrom) + "-" + stamp(clipTo) + ".h264", "192.168.8.10", 1,
         clipFrom, clipTo},
    };
    ASSERT_EQ(4, list->ExportedTable()->rowCount());
    for (int r = 0; r < 4; ++r) {
        const Want& w = wants[r];
        DownLoad_Task_t* task = list->TaskOfRow(r, false);
        ASSERT_NE(nullptr, task) << r;
        EXPECT_EQ(folder + "/" + w.name, task->path) << r;
        EXPECT_EQ(QDir(folder).absolutePath(), QFileInfo(task->path).absolutePath()) << r;
        const QByteArray want = Served(w.address, 6036, w.channel, w.from, w.to);
        ASSERT_FALSE(want.isEmpty()) << r;
        // The session closes its file when the list ends it.
        EXPECT_TRUE(PumpUntil([&] { return ReadAll(task->path) == want; }, 10000))
            << r << " " << ReadAll(task->path).size() << " of " << want.size();
        EXPECT_TRUE(list->ExportedTable()->item(r, CDownloadDialog::kColStatus)->text().startsWith(
            TranslateText("PlayBack.Completed")))
            << r;
    }
    QStringList inFolder = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(5, inFolder.size()) << inFolder.join("|").toStdString();  // four downloads, the earlier file

    // The list as the operator sees it, on its finished tab.
    list->move(40, 40);
    list->Tabs()->setCurrentIndex(1);
    list->raise();
    // The list as painted on its new tab, judged once the screen shows it drawn.
    QImage shot;
    {
        painttest::PaintWatch paints(list);
        list->update();
        PumpUntil(
            [&] {
                if (paints.Count() == 0)
                    return false;
                shot = Grab(list);
                return ScreenshotCheck::DistinctColours(shot, QRect(QPoint(0, 0), shot.size())) > 8;
            },
            20000);
    }
    const QString png = ScreenshotCheck::SavePng(shot, "download_list");
    ASSERT_FALSE(png.isEmpty());
    EXPECT_GT(ScreenshotCheck::DistinctColours(shot, QRect(QPoint(0, 0), shot.size())), 8);

    // Play on a finished raw file shows decoded pictures in the active window.
    const uint64_t before = Painted(90);
    QPushButton* play = list->RowButton(0, false, "btnPlay");
    ASSERT_NE(nullptr, play);
    play->click();
    EXPECT_TRUE(PumpUntil([&] { return Painted(90) >= before + 10; }, 30000)) << Painted(90) - before;
    EXPECT_NE(0, ctx->GetPlaybackWndState(page->Grid()->activeWndNo())->m_nPlayState);
    list->hide();
    page->hide();
}

}  // namespace

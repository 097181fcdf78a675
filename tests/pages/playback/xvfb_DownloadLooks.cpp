// The download list as its user sees it, through the real skin (this program runs once per
// skin): a row that waits because its channel plays back shows its status text and no bar, the
// running row shows its progress bar, the row buttons of both tables show their pictures at
// 18 x 18, every text, tool picture and row check box reads on its ground, a finished row's
// size is its file's size in KB, and a running row that fails on a full disk shows its error
// mark and reason at once, while the list is open. PNGs:
// build/screenshots/downloadlooks_*_<skin>.png.

#include "DownloadRoadKit.h"
#include "LooksKit.h"
#include "PageCheck.h"


#include <QFile>
#include <QFileInfo>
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
#include "pages/playback/DownloadNames.h"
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
using looks::Describe;
using looks::OnScreen;

namespace {

// The demo NVR: a four-minute recording on its first channel (it downloads for several seconds)
// and a minute on its second, which a playback window plays while its download waits.
const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Norv NVR" id="NORV00000001" address="192.168.8.10" port="6036" user="admin"
          password="123456" type="1" ipChannels="4">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
    <channel index="2" name="Hall" main="v" sub="v"/>
    <channel index="3" name="Store" main="v" sub="v"/>
    <recordings channel="0" start="today 06:00:00" count="1" length="240" gap="0" type="3" tag="R"/>
    <recordings channel="1" start="today 07:00:00" count="1" length="60" gap="0" type="3" tag="R"/>
  </device>
</devsim>)";

class DownloadLooks : public DownloadRoadTest
{
protected:
    void SetUp() override
    {
        RoadOptions options = looks::Road();
        options.devsimText = kDevices;
        StartDownloadRoad(options);
    }
    void TearDown() override
    {
        looks::Undress();
        EndDownloadRoad();
    }

    // The main window logged in to the NVR, downloads into raw files in the folder: its
    // playback page shown; null, with a failure, where a step fails.
    CPlayBackWidget* OpenNvrPage(const QString& folder, int* nvr)
    {
        CAppContext* ctx = CAppContext::GetInstance();
        ctx->m_Settings.m_strRemoteRecordPath = folder;
        ctx->m_Settings.m_nRecord = 0;
        *nvr = DeviceIdByAddress("192.168.8.10");
        if (*nvr <= 0) {
            ADD_FAILURE() << "no NVR";
            return nullptr;
        }
        OpenMainWindow();
        CPlaybackHandle::GetInstance()->SetChannelSource([this](int i) { return m_pool->GetChannel(i); });
        if (!LoginAndWait(*nvr)) {
            ADD_FAILURE() << "the NVR does not log in";
            return nullptr;
        }
        CPlayBackWidget* page = ShowPlaybackPage();
        if (page)
            ClearList(page->DownloadList());
        return page;
    }
    // The page and its list live for the whole program: the rows an earlier road left go with
    // their own delete buttons.
    static void ClearList(CDownloadDialog* list)
    {
        list->SetQuestionAsker([](const QString&) { return 1; });
        for (const bool exporting : {true, false}) {
            CPortTable* table = exporting ? list->ExportingTable() : list->ExportedTable();
            list->Tabs()->setCurrentIndex(exporting ? 0 : 1);  // a row's button acts on its tab
            while (table->rowCount() > 0) {
                QPushButton* remove = list->RowButton(0, exporting, "btnDelete");
                if (!remove)
                    break;
                const int before = table->rowCount();
                remove->click();
                if (table->rowCount() == before)
                    break;
            }
            EXPECT_EQ(0, table->rowCount()) << "rows left from an earlier road";
        }
        list->Tabs()->setCurrentIndex(0);
    }
};

// The picture of a row button drawn inside its 18 x 18.
void ExpectPicture(const QImage& shot, QPushButton* b)
{
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(QSize(18, 18), b->size()) << qPrintable(Describe(b));
    EXPECT_GE(looks::Marks(shot, OnScreen(b).adjusted(2, 2, -2, -2), 50), 6) << "no picture on " << qPrintable(Describe(b));
}

TEST_F(DownloadLooks, WaitingAndRunningRowsDifferAndRowButtonsShowTheirPictures)
{
    CAppContext* ctx = CAppContext::GetInstance();
    const QString folder = m_files.filePath("Remote/Downloads");
    int nvr = 0;
    CPlayBackWidget* page = OpenNvrPage(folder, &nvr);
    ASSERT_NE(nullptr, page);
    CDownloadDialog* list = page->DownloadList();

    // The second channel plays back by time in window 0.
    CSeachResultsDialog* results = page->ResultsDialog();
    const std::vector<KX_Record_File_Info> yard = SearchToday(page, nvr, 1);
    ASSERT_EQ(1u, yard.size());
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
    // Its file goes to the list first, then the first channel's.
    ASSERT_NE(nullptr, DownloadButton(results, 0));
    DownloadButton(results, 0)->click();
    const std::vector<KX_Record_File_Info> gate = SearchToday(page, nvr, 0);
    ASSERT_EQ(1u, gate.size());
    ASSERT_NE(nullptr, DownloadButton(results, 0));
    DownloadButton(results, 0)->click();
    CPortTable* exporting = list->ExportingTable();
    ASSERT_EQ(2, exporting->rowCount());
    list->move(40, 40);
    list->show();
    list->raise();
    list->SetTickTimerEnabled(true);

    // The first row waits with its status text; the second runs and shows its bar.
    DownLoad_Task_t* waiting = list->TaskOfRow(0, true);
    DownLoad_Task_t* running = list->TaskOfRow(1, true);
    ASSERT_TRUE(waiting && running);
    ASSERT_TRUE(PumpUntil([&] { return running->state == 1 && list->RowBar(1) && list->RowBar(1)->value() >= 50; },
                          60000))
        << running->state;
    PumpUntil([] { return false; }, 500);
    ASSERT_EQ(0, waiting->state);
    const QImage shot = looks::Shot(QStringLiteral("downloadlooks_exporting"));
    // Texts (the running bar's included), the pictures beside the tool texts and the rows' check
    // boxes stand out from their ground.
    const QStringList unreadable = pagecheck::CheckReadability(list, QStringLiteral("Download list"), shot);
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join('\n').toStdString();
    QTableWidgetItem* status = exporting->item(0, CDownloadDialog::kColStatus);
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(TranslateText("Playback.It is playing and cannot be downloaded"), status->text());
    EXPECT_FALSE(list->RowBar(0)->isVisible());
    QProgressBar* bar = list->RowBar(1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GE(bar->height(), 10) << "the bar has no room in its row";
    const QRect barCell = exporting->visualRect(exporting->model()->index(1, CDownloadDialog::kColStatus))
                              .translated(OnScreen(exporting->viewport()).topLeft());
    EXPECT_TRUE(barCell.contains(OnScreen(bar))) << qPrintable(Describe(bar));
    EXPECT_GE(looks::Contrast(shot, OnScreen(bar)), 40) << "the bar is not drawn";
    // The waiting row's text is drawn, not painted over.
    const QRect textCell = exporting->visualRect(exporting->model()->index(0, CDownloadDialog::kColStatus))
                               .translated(OnScreen(exporting->viewport()).topLeft());
    EXPECT_GE(looks::Marks(shot, textCell), 20) << "no status text shows";
    for (int row : {0, 1}) {
        ExpectPicture(shot, list->RowButton(row, true, "btnPause"));
        ExpectPicture(shot, list->RowButton(row, true, "btnDelete"));
    }

    // The finished row: its buttons and its file's size in KB.
    ASSERT_TRUE(PumpUntil([&] { return list->ExportedTable()->rowCount() == 1; }, 120000));
    list->Tabs()->setCurrentIndex(1);
    list->raise();
    PumpUntil([] { return false; }, 600);
    const QImage done = looks::Shot(QStringLiteral("downloadlooks_exported"));
    for (const char* name : {"btnPlay", "btnOpen", "btnDelete"})
        ExpectPicture(done, list->RowButton(0, false, name));
    DownLoad_Task_t* finished = list->TaskOfRow(0, false);
    ASSERT_NE(nullptr, finished);
    const qint64 bytes = QFileInfo(finished->path).size();
    EXPECT_GT(bytes, 100 * 1024);
    EXPECT_EQ(QString::number(bytes / 1024), list->ExportedTable()->item(0, CDownloadDialog::kColSize)->text());
    list->hide();
    page->hide();
}

// The download's file can take nothing (its name leads to the full device): the running row,
// its bar shown, fails as the list stays open, and what the list draws there is the error mark
// and the reason, not the bar.
TEST_F(DownloadLooks, ARowThatFailsOnAFullDiskShowsItsMarkAndReasonAtOnce)
{
    const QString folder = m_files.filePath("Remote/Downloads");
    int nvr = 0;
    CPlayBackWidget* page = OpenNvrPage(folder, &nvr);
    ASSERT_NE(nullptr, page);
    CDownloadDialog* list = page->DownloadList();
    CSeachResultsDialog* results = page->ResultsDialog();
    const std::vector<KX_Record_File_Info> gate = SearchToday(page, nvr, 0);
    ASSERT_EQ(1u, gate.size());
    ASSERT_NE(nullptr, DownloadButton(results, 0));
    DownloadButton(results, 0)->click();
    CPortTable* exporting = list->ExportingTable();
    ASSERT_EQ(1, exporting->rowCount());
    DownLoad_Task_t* task = list->TaskOfRow(0, true);
    ASSERT_NE(nullptr, task);

    // The name the row will write, made to lead to the full device.
    downloadnames::Input in;
    in.kind = task->kind;
    in.channel = task->channel;
    in.startTime = task->startTime;
    in.endTime = task->endTime;
    in.firstFile = &task->files.front();
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(nvr));
        ASSERT_TRUE(dev);
        in.devName = QString::fromUtf8(dev->DevNameText().c_str());
        in.address = QString::fromUtf8(dev->AdressText().c_str());
        in.devFac = dev->DevFac;
    }
    in.folder = folder;
    in.record = 0;
    const downloadnames::Names names = downloadnames::Make(in);
    ASSERT_FALSE(names.fullPath.isEmpty());
    ASSERT_TRUE(downloadnames::CreateFolder(names.folder));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), names.fullPath));

    list->move(40, 40);
    list->show();
    list->raise();
    QProgressBar* bar = list->RowBar(0);
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(bar->isVisible()) << "the row starts with its bar";
    list->SetTickTimerEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return task->state == 4; }, 60000)) << task->state;
    EXPECT_EQ(names.fullPath, task->path);
    PumpUntil([] { return false; }, 600);
    const QImage shot = looks::Shot(QStringLiteral("downloadlooks_failed"));
    const QString reason = TranslateText("PlayBack.The download stopped on a full disk");
    QTableWidgetItem* status = exporting->item(0, CDownloadDialog::kColStatus);
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(reason, status->text());
    EXPECT_EQ(reason, status->toolTip());
    EXPECT_FALSE(bar->isVisible());
    const QRect cell = exporting->visualRect(exporting->model()->index(0, CDownloadDialog::kColStatus))
                           .translated(OnScreen(exporting->viewport()).topLeft());
    int red = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            red += qRed(p) > 170 && qGreen(p) < 110 && qBlue(p) < 100 ? 1 : 0;
        }
    EXPECT_GE(red, 30) << "no error mark drawn";
    EXPECT_GE(looks::Marks(shot, cell.adjusted(24, 0, 0, 0)), 20) << "no reason drawn";
    EXPECT_EQ(0, list->ExportedTable()->rowCount());
    list->hide();
    page->hide();
}

}  // namespace

// The download list as its user sees it, through the real skin (this program is built once per
// skin): a row that waits because its channel plays back shows its status text and no bar, the
// running row shows its progress bar, the row buttons of both tables show their pictures at
// 18 x 18, every text, tool picture and row check box reads on its ground, and a finished
// row's size is its file's size in KB. PNGs:
// build/screenshots/downloadlooks_*_<skin>.png.

#include "DownloadRoadKit.h"
#include "LooksKit.h"
#include "PageCheck.h"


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
    ctx->m_Settings.m_strRemoteRecordPath = folder;
    ctx->m_Settings.m_nRecord = 0;
    const int nvr = DeviceIdByAddress("192.168.8.10");
    ASSERT_GT(nvr, 0);
    OpenMainWindow();
    CPlaybackHandle::GetInstance()->SetChannelSource([this](int i) { return m_pool->GetChannel(i); });
    ASSERT_TRUE(LoginAndWait(nvr));
    CPlayBackWidget* page = CGuiCenter::GetInstance()->GetPlayBackWidget();
    ASSERT_NE(nullptr, page);
    page->setParent(nullptr);
    page->setGeometry(0, 0, 1000, 700);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    CDownloadDialog* list = page->DownloadList();
    ASSERT_NE(nullptr, list);
    list->SetTickTimerEnabled(false);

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

}  // namespace

// The download list as its user sees it, through the real skin (this program runs once per
// skin): a row that waits because its channel plays back shows its status text and no bar, the
// running row shows its progress bar, the row buttons of both tables show their pictures at
// 18 x 18, every text, tool picture and row check box reads on its ground, a finished row's
// size is its file's size in KB, and a running row that fails on a full disk shows its error
// mark and reason at once, while the list is open. PNGs:
// build/screenshots/downloadlooks_*_<skin>.png. Then every maker's downloads end on the open
// list as they should: a full disk, a stall and a drop as failed with their reasons, a file above
// 2 GiB whole at 100 % (build/screenshots/downloadend_*_<skin>.png).

#include "DownloadRoadKit.h"
#include "LooksKit.h"
#include "PageCheck.h"
#include "PaintWatch.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <sys/mount.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "core/PasswordCipher.h"
#include "logic/PlayBackSession.h"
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
    // The first result put on the empty download list with its download button: the row's
    // task; null, with a failure, when no single row comes of it.
    static DownLoad_Task_t* DownloadFirstResult(CPlayBackWidget* page)
    {
        QPushButton* down = DownloadButton(page->ResultsDialog(), 0);
        if (!down) {
            ADD_FAILURE() << "no download button";
            return nullptr;
        }
        down->click();
        CDownloadDialog* list = page->DownloadList();
        if (list->ExportingTable()->rowCount() != 1) {
            ADD_FAILURE() << list->ExportingTable()->rowCount() << " rows on the list";
            return nullptr;
        }
        return list->TaskOfRow(0, true);
    }
};

// The file a row will write into the folder made to lead to /dev/full, a disk that is always
// full; its path, empty when it cannot be made.
QString LeadToFullDevice(const DownLoad_Task_t* task, int deviceId, const QString& folder)
{
    downloadnames::Input in;
    in.kind = task->kind;
    in.channel = task->channel;
    in.startTime = task->startTime;
    in.endTime = task->endTime;
    in.firstFile = &task->files.front();
    {
        CDeviceRecordRef dev(CConfigStore::GetInstance()->FindDeviceById(deviceId));
        if (!dev)
            return QString();
        in.devName = QString::fromUtf8(dev->DevNameText().c_str());
        in.address = QString::fromUtf8(dev->AdressText().c_str());
        in.devFac = dev->DevFac;
    }
    in.folder = folder;
    in.record = 0;
    const downloadnames::Names names = downloadnames::Make(in);
    if (names.fullPath.isEmpty() || !downloadnames::CreateFolder(names.folder) ||
        !QFile::link(QStringLiteral("/dev/full"), names.fullPath))
        return QString();
    return names.fullPath;
}

// The list painted with its finished downloads' tab shown, for a grab or a measure of it.
bool ShowsExported(CDownloadDialog* list)
{
    return painttest::RepaintedShowing(list, [list] { return list->ExportedTable()->isVisible(); });
}

// A status cell on screen.
QRect StatusCell(CPortTable* table, int row)
{
    return table->visualRect(table->model()->index(row, CDownloadDialog::kColStatus))
        .translated(OnScreen(table->viewport()).topLeft());
}

// What a failed row draws in its status cell: the red error mark and its reason beside it.
void ExpectFailureDrawn(const QImage& shot, CPortTable* table, int row)
{
    const QRect cell = StatusCell(table, row);
    int red = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            red += qRed(p) > 170 && qGreen(p) < 110 && qBlue(p) < 100 ? 1 : 0;
        }
    EXPECT_GE(red, 30) << "no error mark drawn";
    EXPECT_GE(looks::Marks(shot, cell.adjusted(24, 0, 0, 0)), 20) << "no reason drawn";
}

// The view options a table gives its items (wrapping as the table wraps).
class ViewOptionsOf : public QTableWidget
{
public:
    static QStyleOptionViewItem Of(QTableWidget* t) { return static_cast<ViewOptionsOf*>(t)->viewOptions(); }
};

// A status cell's text, wrapped in its column as the table wraps it, fits the row's height:
// the reason shows whole, not cut off with an ellipsis.
void ExpectStatusWhole(CPortTable* table, int row)
{
    const QModelIndex index = table->model()->index(row, CDownloadDialog::kColStatus);
    QStyleOptionViewItem opt = ViewOptionsOf::Of(table);
    opt.rect = table->visualRect(index);
    const int needs = table->itemDelegate(index)->sizeHint(opt, index).height();
    EXPECT_TRUE(table->wordWrap());
    EXPECT_LE(needs, table->rowHeight(row)) << "the status \"" << index.data().toString().toStdString()
                                             << "\" is cut: it needs " << needs << " pixels in a row of "
                                             << table->rowHeight(row) << " (" << opt.rect.width() << " wide)";
}

// Every column of a shown table inside its view: nothing cut at the right, no sideways bar.
void ExpectColumnsFit(QTableWidget* table, const char* what)
{
    ASSERT_TRUE(table->isVisible()) << what;
    const int room = table->viewport()->width();
    EXPECT_LE(table->horizontalHeader()->length(), room) << what << ": columns wider than the view";
    EXPECT_EQ(0, table->horizontalScrollBar()->maximum()) << what << " scrolls sideways";
    const int last = table->columnCount() - 1;
    EXPECT_LE(table->columnViewportPosition(last) + table->columnWidth(last), room) << what << ": last column cut";
}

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
    // Both rows are as they are to be seen (the waiting one got its text in the tick that started
    // the other): grabbed once the list has painted them.
    ASSERT_TRUE(painttest::Repainted(list)) << "the list is not painted";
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
    ASSERT_TRUE(ShowsExported(list)) << "the finished list is not painted";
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
    const std::vector<KX_Record_File_Info> gate = SearchToday(page, nvr, 0);
    ASSERT_EQ(1u, gate.size());
    DownLoad_Task_t* task = DownloadFirstResult(page);
    ASSERT_NE(nullptr, task);
    CPortTable* exporting = list->ExportingTable();

    // The name the row will write, made to lead to the full device.
    const QString fullPath = LeadToFullDevice(task, nvr, folder);
    ASSERT_FALSE(fullPath.isEmpty());

    list->move(40, 40);
    list->show();
    list->raise();
    QProgressBar* bar = list->RowBar(0);
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(bar->isVisible()) << "the row starts with its bar";
    list->SetTickTimerEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return task->state == 4; }, 60000)) << task->state;
    EXPECT_EQ(fullPath, task->path);
    // The row's state and status change together; the grab waits for the list's paint of them.
    ASSERT_TRUE(painttest::Repainted(list)) << "the list is not painted";
    const QImage shot = looks::Shot(QStringLiteral("downloadlooks_failed"));
    const QString reason = TranslateText("PlayBack.The download stopped on a full disk");
    QTableWidgetItem* status = exporting->item(0, CDownloadDialog::kColStatus);
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(reason, status->text());
    EXPECT_EQ(reason, status->toolTip());
    EXPECT_FALSE(bar->isVisible());
    ExpectFailureDrawn(shot, exporting, 0);
    ExpectStatusWhole(exporting, 0);
    EXPECT_EQ(0, list->ExportedTable()->rowCount());
    list->hide();
    page->hide();
}

// The results dialog at the size the page gives it and the download list at its own, both as
// the page shows them: their tables' columns lie inside the tables' views.
TEST_F(DownloadLooks, ResultsAndTheListFitTheirViews)
{
    const QString folder = m_files.filePath("Remote/Downloads");
    int nvr = 0;
    CPlayBackWidget* page = OpenNvrPage(folder, &nvr);
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(1u, SearchToday(page, nvr, 0).size());
    CSeachResultsDialog* results = page->ResultsDialog();
    if (!results->isVisible())
        page->slot_ShowSearchResult();
    ASSERT_TRUE(PumpUntil([&] { return results->isVisible(); }, 5000));
    results->raise();
    ASSERT_TRUE(painttest::Repainted(results)) << "the results are not painted";
    looks::Shot(QStringLiteral("downloadlooks_results"));
    ExpectColumnsFit(results->Table(), "search results");
    QPushButton* down = DownloadButton(results, 0);
    ASSERT_NE(nullptr, down);
    const QRect button(down->mapTo(results->Table()->viewport(), QPoint(0, 0)), down->size());
    EXPECT_TRUE(results->Table()->viewport()->rect().contains(button)) << "the row's download button is cut";

    down->click();
    CDownloadDialog* list = page->DownloadList();
    page->slo_btnDownload_click();
    ASSERT_TRUE(PumpUntil([&] { return list->isVisible(); }, 5000));
    list->raise();
    ASSERT_TRUE(painttest::Repainted(list)) << "the list is not painted";
    looks::Shot(QStringLiteral("downloadlooks_list_fit"));
    ExpectColumnsFit(list->ExportingTable(), "exporting list");
    list->Tabs()->setCurrentIndex(1);
    ASSERT_TRUE(ShowsExported(list)) << "the finished list is not painted";
    ExpectColumnsFit(list->ExportedTable(), "exported list");
    list->Tabs()->setCurrentIndex(0);
    list->hide();
    results->hide();
    page->hide();
}

// ---- How every maker's download ends, as the open list draws it ----

struct Maker {
    const char* name;
    const char* maker;
    int fac;
    int port;
    int net;  // the third part of its cameras' addresses
};
const Maker kMakers[] = {
    {"Norv", "norv", 0, 6036, 1},
    {"Hik", "hik", 1, 8000, 2},
    {"Dahua", "dahua", 3, 37777, 3},
    {"Uniview", "uniview", 5, 80, 4},
};

enum class Condition { FullDisk, Stall, Drop, AboveTwoGiB };
const Condition kConditions[] = {Condition::FullDisk, Condition::Stall, Condition::Drop, Condition::AboveTwoGiB};
const char* ConditionName(Condition c)
{
    static const char* const kNames[] = {"fulldisk", "stall", "drop", "above2gib"};
    return kNames[int(c)];
}

// Each maker's three cameras, one recording each: "plain" (ten minutes, for a full disk and a
// stall), "shaky" (four minutes; its link is dropped while its download runs and stays down
// longer than the module waits) and "big" (340 s whose pictures carry 256 KiB of filler each:
// 2.07 GiB, announced as the device knows it).
const char* const kCameras[] = {"plain", "shaky", "big"};
// The module's 30 seconds without progress pass in two.
constexpr int kClockRate = 15;
// A 2 GiB download that must end whole: on a busy machine its writer can be off the processor
// for more than two seconds, so the module's 30 seconds pass in ten there.
constexpr int kBigClockRate = 3;
constexpr int kBigSeconds = 340;
constexpr int kPad = 256 * 1024;
constexpr qint64 kBigBytes = qint64(kBigSeconds) * 25 * kPad;
static_assert(kBigBytes > (qint64(1) << 31), "the big recording is above 2 GiB");

const char* CameraOf(Condition c)
{
    return c == Condition::Drop ? "shaky" : c == Condition::AboveTwoGiB ? "big" : "plain";
}
QString Address(const Maker& m, const char* camera)
{
    const int host = int(std::find_if(std::begin(kCameras), std::end(kCameras),
                                      [&](const char* c) { return std::strcmp(c, camera) == 0; }) -
                         std::begin(kCameras)) + 1;
    return QStringLiteral("10.81.%1.%2").arg(m.net).arg(host);
}

std::string MakerDevices()
{
    std::string xml = "<devsim speed=\"1\">\n"
                      "<media id=\"v\" path=\"media/h264_360p25.h264\" codec=\"h264\" fps=\"25\" width=\"640\" "
                      "height=\"360\"/>\n"
                      "<media id=\"big\" path=\"media/h264_360p25.h264\" codec=\"h264\" fps=\"25\" width=\"640\" "
                      "height=\"360\" pad=\"" + std::to_string(kPad) + "\"/>\n";
    for (const Maker& m : kMakers)
        for (const char* camera : kCameras) {
            const bool big = std::strcmp(camera, "big") == 0;
            const bool shaky = std::strcmp(camera, "shaky") == 0;
            const std::string address = Address(m, camera).toStdString();
            xml += std::string("<device maker=\"") + m.maker + "\" name=\"" + m.name + " " + camera + "\" id=\"" +
                   address + "\" address=\"" + address + "\" port=\"" + std::to_string(m.port) +
                   "\" user=\"admin\" password=\"pw1\" type=\"" + (m.fac == 3 ? "20" : "2") +
                   "\" firstChannel=\"1\">\n  <channel index=\"0\" name=\"C0\" main=\"" + (big ? "big" : "v") +
                   "\" sub=\"v\"/>\n";
            if (big)
                xml += "  <recording channel=\"0\" type=\"3\" start=\"today 08:00:00\" end=\"today 08:05:40\" size=\"" +
                       std::to_string(kBigBytes / 1024) + "\"/>\n";
            else
                xml += std::string("  <recordings channel=\"0\" start=\"today 06:00:00\" count=\"1\" length=\"") +
                       (shaky ? "240" : "600") + "\" gap=\"0\" type=\"3\"/>\n";
            xml += "</device>\n";
        }
    return xml + "</devsim>\n";
}

// A folder on its own disk: a small one (256 KiB) is a full disk for a download, a large one
// (3 GiB, in memory) takes a file above 2 GiB at once. Mounting needs the right to; without it
// the folder stays on the test's own disk (and a full disk is made another way).
class OwnDisk
{
public:
    OwnDisk(const QString& folder, const char* size) : m_folder(folder.toLocal8Bit())
    {
        m_mounted = QDir().mkpath(folder) &&
                    ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, size) == 0;
    }
    ~OwnDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    OwnDisk(const OwnDisk&) = delete;
    OwnDisk& operator=(const OwnDisk&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

class DownloadEnds : public DownloadLooks, public testing::WithParamInterface<const Maker*>
{
protected:
    void SetUp() override
    {
        RoadOptions options = looks::Road();
        m_devices = MakerDevices();
        options.devsimText = m_devices;
        StartDownloadRoad(options, kClockRate);
    }
    void TearDown() override
    {
        DownloadLooks::TearDown();
        m_small.reset();
        m_large.reset();
    }

    // The maker's cameras stored, the main window's playback page shown; false, with a failure,
    // where a step fails.
    bool OpenCameras(const Maker& m)
    {
        // Into the demo organization's top group, beside its own devices (never logged in here),
        // as every road of this program stores its devices: the playback page lives as long as
        // the program and keeps the groups it first showed.
        CConfigStore* store = CConfigStore::GetInstance();
        int top = -1;
        OrgRecord org;
        for (int r = store->FirstOrg(org); r != -1 && top < 0; r = store->NextOrg(org))
            if (org.OrgID == org.ID)
                top = org.ID;
        if (top < 0) {
            ADD_FAILURE() << "no top group";
            return false;
        }
        for (const char* camera : kCameras) {
            CDeviceRecord r;
            r.Clear();
            const QByteArray name = QStringLiteral("%1 %2").arg(QLatin1String(m.name), QLatin1String(camera)).toUtf8();
            const QByteArray address = Address(m, camera).toUtf8();
            std::strncpy(r.DevName, name.constData(), sizeof r.DevName - 1);
            std::strncpy(r.Adress, address.constData(), sizeof r.Adress - 1);
            std::strncpy(r.UserName, "admin", sizeof r.UserName - 1);
            EXPECT_TRUE(EncryptPassword("pw1", r.PassWord, r.UserName));
            r.Port = m.port;
            r.DevFac = m.fac;
            r.OrgID = top;
            r.DevType = 2;
            r.TotalChannel = 1;
            m_ids[camera] = store->AddDevice(r);
            if (m_ids[camera] <= 0) {
                ADD_FAILURE() << camera << " is not stored";
                return false;
            }
        }
        CAppContext::GetInstance()->m_Settings.m_nRecord = 0;  // raw stream files
        OpenMainWindow();
        CPlaybackHandle::GetInstance()->SetChannelSource([this](int i) { return m_pool->GetChannel(i); });
        m_page = ShowPlaybackPage();
        return m_page != nullptr;
    }

    // One download as the user makes it, ended by the condition, checked on what the open list
    // draws, its screenshot saved.
    void DownloadAndEnd(const Maker& m, Condition condition);

    std::string m_devices;
    std::map<std::string, int> m_ids;
    CPlayBackWidget* m_page = nullptr;
    std::unique_ptr<OwnDisk> m_small;
    std::unique_ptr<OwnDisk> m_large;
};

void DownloadEnds::DownloadAndEnd(const Maker& m, Condition condition)
{
    const char* camera = CameraOf(condition);
    const int id = m_ids[camera];
    QString folder = m_files.filePath("Remote/Downloads");
    bool smallDisk = false;
    if (condition == Condition::FullDisk) {
        m_small = std::make_unique<OwnDisk>(m_files.filePath("small"), "size=256k");
        smallDisk = m_small->Mounted();
    } else if (condition == Condition::AboveTwoGiB) {
        m_large = std::make_unique<OwnDisk>(m_files.filePath("large"), "size=3g");
    }
    // A full disk's folder, small or not, is its own: the file led to /dev/full stays there.
    if (condition == Condition::FullDisk)
        folder = m_files.filePath("small/Downloads");
    else if (m_large && m_large->Mounted())
        folder = m_files.filePath("large/Downloads");
    CAppContext::GetInstance()->m_Settings.m_strRemoteRecordPath = folder;
    ASSERT_TRUE(LoginAndWait(id)) << camera << " does not log in";
    CDownloadDialog* list = m_page->DownloadList();
    ClearList(list);
    const std::vector<KX_Record_File_Info> found = SearchToday(m_page, id, 0);
    ASSERT_EQ(1u, found.size());
    if (condition == Condition::AboveTwoGiB && m.fac != 5) {  // Uniview's size counts seconds
        // The size the search gives, as the module reads it: the bytes announced, never wrapped.
        const int64_t announced = CPlayBackSession::RecordBytes(m.fac, found[0]);
        EXPECT_GE(announced, kBigBytes);
        EXPECT_LT(announced, kBigBytes + (16 << 20));
        // The results list the size in KB, above 2 GiB and never below 0.
        QTableWidgetItem* size = m_page->ResultsDialog()->Table()->item(0, 2);
        ASSERT_NE(nullptr, size);
        EXPECT_EQ(QString::number(announced / 1024), size->text());
    }
    DownLoad_Task_t* task = DownloadFirstResult(m_page);
    ASSERT_NE(nullptr, task);
    CPortTable* exporting = list->ExportingTable();
    const bool fullDevice = condition == Condition::FullDisk && !smallDisk;
    if (fullDevice)
        ASSERT_FALSE(LeadToFullDevice(task, id, folder).isEmpty());
    if (condition == Condition::AboveTwoGiB) {
        devsim::SetSpeed(20);  // the device sends as fast as the disk takes it
        // A real disk that takes 2 GiB may pause for seconds: the module waits its own 30 then
        // (and a whole Dahua download, whose end is 30 s of quiet, ends 30 s later).
        m_clock->SetRate(m_large->Mounted() ? kBigClockRate : 1);
    }

    // Every position the list hears for the row, in order.
    std::mutex heardLock;
    std::vector<int> heard;
    const QMetaObject::Connection listening = QObject::connect(
        list, &CDownloadDialog::sig_downLoadPose, list,
        [&](qulonglong handle, int position, int) {
            std::lock_guard<std::mutex> lock(heardLock);
            if (handle == task->handle)
                heard.push_back(position);
        },
        Qt::DirectConnection);
    list->move(40, 40);
    list->show();
    list->raise();
    list->SetTickTimerEnabled(true);
    if (condition == Condition::Stall) {
        // Under way, then the device's data stop.
        ASSERT_TRUE(PumpUntil([&] { return task->state == 1 && list->RowBar(0) && list->RowBar(0)->value() > 0; },
                              30000));
        devsim::SetSpeed(1e-6);
    } else if (condition == Condition::Drop) {
        // Under way with bytes in its file, then the device's link drops.
        ASSERT_TRUE(PumpUntil([&] { return task->state == 1 && QFileInfo(task->path).size() > 0; }, 30000))
            << "state " << task->state << ", " << QFileInfo(task->path).size() << " bytes written";
        devsim::DropConnections(Address(m, camera).toStdString());
    }
    const auto ended = [&] { return task->state == 4 || list->ExportedTable()->rowCount() > 0; };
    if (condition == Condition::AboveTwoGiB) {
        // 2 GiB take as long as the machine's share of the processor allows: the wait follows the
        // file while it grows, and fails once it stood still past the module's own quiet end.
        const int rate = m_large->Mounted() ? kBigClockRate : 1;
        const int stillMs = int(CPlayBackSession::kStallSeconds * 1000 / rate) + 20000;
        ASSERT_TRUE(PumpWhileMoving(ended, [&] { return QFileInfo(task->path).size(); }, stillMs, 240000))
            << "state " << task->state << ", " << QFileInfo(task->path).size() << " bytes written";
    } else {
        ASSERT_TRUE(PumpUntil(ended, 60000)) << "state " << task->state;
    }
    m_clock->SetRate(kClockRate);
    QTableWidgetItem* failedStatus = task->state == 4 ? exporting->item(0, CDownloadDialog::kColStatus) : nullptr;
    const std::string why = failedStatus ? failedStatus->text().toStdString() : std::string();
    devsim::SetSpeed(0);
    QObject::disconnect(listening);
    const QString shotName = QStringLiteral("downloadend_%1_%2").arg(QLatin1String(m.maker), QLatin1String(ConditionName(condition)));

    if (condition != Condition::AboveTwoGiB) {
        ASSERT_EQ(0, list->ExportedTable()->rowCount()) << "a download that did not end whole is listed as finished";
        ASSERT_EQ(4, task->state);
        ASSERT_TRUE(painttest::Repainted(list)) << "the list is not painted";
        const QImage shot = looks::Shot(shotName);
        ASSERT_EQ(1, exporting->rowCount());
        // A Hik library's failure says nothing of the disk: only a disk short of room is called
        // full, and /dev/full's is not.
        const bool full = condition == Condition::FullDisk && !(fullDevice && m.fac == 1);
        const QString reason = TranslateText(full ? "PlayBack.The download stopped on a full disk"
                                                  : "PlayBack.The download ended before its end");
        QTableWidgetItem* status = exporting->item(0, CDownloadDialog::kColStatus);
        ASSERT_NE(nullptr, status);
        EXPECT_EQ(reason, status->text());
        EXPECT_EQ(reason, status->toolTip());
        EXPECT_FALSE(list->RowBar(0) && list->RowBar(0)->isVisible()) << "the bar still covers the reason";
        ExpectFailureDrawn(shot, exporting, 0);
        ExpectStatusWhole(exporting, 0);
        const QFileInfo kept(task->path);
        EXPECT_TRUE(kept.exists()) << task->path.toStdString();
        if (!fullDevice) {
            EXPECT_GT(kept.size(), 0) << "the part written is kept";
            // The size column tells what was kept once the stopped download's file is closed.
            QTableWidgetItem* size = exporting->item(0, CDownloadDialog::kColSize);
            ASSERT_NE(nullptr, size);
            const bool shown = PumpUntil(
                [&] { return size->text() == QString::number(QFileInfo(task->path).size() / 1024); }, 4000);
            EXPECT_TRUE(shown) << "size column " << size->text().toStdString() << " KB, the file kept "
                               << QFileInfo(task->path).size() / 1024 << " KB";
        }
    } else {
        ASSERT_EQ(1, list->ExportedTable()->rowCount()) << "failed: " << why;
        list->Tabs()->setCurrentIndex(1);
        ASSERT_TRUE(ShowsExported(list)) << "the finished list is not painted";
        const QImage shot = looks::Shot(shotName);
        DownLoad_Task_t* done = list->TaskOfRow(0, false);
        ASSERT_NE(nullptr, done);
        CPortTable* exported = list->ExportedTable();
        QTableWidgetItem* status = exported->item(0, CDownloadDialog::kColStatus);
        ASSERT_NE(nullptr, status);
        // Completed, with no share after it, after the row's bar went up by its shares to 100 %.
        EXPECT_EQ(TranslateText("PlayBack.Completed"), status->text());
        {
            std::lock_guard<std::mutex> lock(heardLock);
            ASSERT_GE(heard.size(), 3u);
            EXPECT_EQ(10000, heard.back()) << "the end";
            EXPECT_EQ(1000, heard[heard.size() - 2]) << "100 % before the end";
            EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << "the share went back";
            EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](int p) { return p > 0 && p < 1000; }))
                << "no share between 0 and 100 %";
        }
        EXPECT_GE(looks::Marks(shot, StatusCell(exported, 0)), 20) << "no status drawn";
        const qint64 bytes = QFileInfo(done->path).size();
        EXPECT_GE(bytes, kBigBytes);
        QTableWidgetItem* size = exported->item(0, CDownloadDialog::kColSize);
        ASSERT_NE(nullptr, size);
        EXPECT_EQ(QString::number(bytes / 1024), size->text());
        const QRect sizeCell = exported->visualRect(exported->model()->index(0, CDownloadDialog::kColSize))
                                   .translated(OnScreen(exported->viewport()).topLeft());
        EXPECT_GE(looks::Marks(shot, sizeCell), 20) << "no size drawn";
        QFile::remove(done->path);  // the disk it fills is wanted again
        list->Tabs()->setCurrentIndex(0);
    }
    list->hide();
}

// The user finds the camera's recording on the playback page, downloads it from the results and
// keeps the download list open: a full disk, data that stop and a link that drops each end the
// row as failed, its error mark and reason drawn at once, the part written kept; a file above
// 2 GiB ends whole at 100 %, listed with its real size. PNGs:
// build/screenshots/downloadend_<maker>_<fulldisk|stall|drop|above2gib>_<skin>.png.
TEST_P(DownloadEnds, EveryEndShowsOnTheOpenList)
{
    const Maker& m = *GetParam();
    ASSERT_TRUE(m_mgr->GetDeviceSdk(m.fac)) << m.maker << " adapter staged";
    ASSERT_TRUE(OpenCameras(m));
    for (Condition condition : kConditions) {
        SCOPED_TRACE(ConditionName(condition));
        DownloadAndEnd(m, condition);
        devsim::SetSpeed(0);
        if (HasFatalFailure())
            break;
    }
    m_page->hide();
}

INSTANTIATE_TEST_SUITE_P(Makers, DownloadEnds, testing::Values(&kMakers[0], &kMakers[1], &kMakers[2], &kMakers[3]),
                         [](const testing::TestParamInfo<const Maker*>& info) { return std::string(info.param->name); });

}  // namespace

// The download list offscreen: its form, rows and scheduler, progress from another thread,
// completion, failures, pause and resume, delete, the finished files' buttons and the check
// boxes. A recording controller stands in for the playback controller, except where the real
// one's request to the logic layer is what is checked.
#include "PlaybackFixture.h"

#include <cmath>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

#include <thread>

#include "pages/playback/DownloadDialog.h"
#include "WidgetTestSkin.h"
#include "widgets/CheckBoxHeaderView.h"
#include "widgets/IconButton.h"
#include "widgets/PortTable.h"
#include "TestPaths.h"

using namespace pbtest;

namespace {

// Records the starts and stops the list asks for; hands out handles from 500.
class RecordingStarter : public IDownloadStarter
{
public:
    // One accepted request. A file request leaves from and to at 0 and counts its entries; a time
    // request fills the span and has 0 entries.
    struct Start
    {
        bool byFile;
        int deviceId;
        int channel;
        int32_t from, to;
        size_t entries;
        QString path;
        uint32_t handle;
    };
    std::vector<Start> starts;
    std::vector<std::pair<bool, uint32_t>> stops;  // by file, handle
    // When false, both download calls return before they write the handle or record a start, as if
    // the request could not be sent.
    bool sendOk = true;
    // Both kinds of request draw from this one counter, so no handle is given twice and a
    // restarted row can be told from its earlier session.
    uint32_t next = 500;

    bool DownloadFile(const Series_Play_Info_t& r, const QString& path, uint32_t* handle) override
    {
        if (!sendOk)
            return false;
        *handle = next++;
        starts.push_back({true, r.DeviceId, r.Channel, 0, 0, r.Entries.size(), path, *handle});
        return true;
    }
    bool DownloadByTime(const Time_Play_Info_t& r, const QString& path, uint32_t* handle) override
    {
        if (!sendOk)
            return false;
        *handle = next++;
        starts.push_back({false, r.DeviceId, r.Channel, r.SpanStart, r.SpanEnd, 0, path, *handle});
        return true;
    }
    // Stops are recorded and nothing is reported back, so what the list shows after a stop is its
    // own doing.
    void StopFileDownload(uint32_t h) override { stops.push_back({true, h}); }
    void StopTimeDownload(uint32_t h) override { stops.push_back({false, h}); }
};

// Catches the URLs the desktop services would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The desktop services call this slot by the name given to setUrlHandler, so the name must
    // match there and the class needs its meta-object.
    void open(const QUrl& url) { urls.push_back(url); }
};

class DownloadTest : public PlaybackTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it creates the store and resets the context that the lines below
        // fill.
        PlaybackTest::SetUp();
        m_day = QDate(2024, 3, 5);
        m_gate = m_store->AddDevice("Gate", "10.0.0.5");
        m_yard = m_store->AddDevice("Yard", "10.0.0.6");
        m_store->SetLoggedIn(m_gate, 11);
        m_store->SetLoggedIn(m_yard, 12);
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        // The settings belong to the application context, which outlives the fixture; TearDown
        // puts both values back for the tests that follow.
        m_savedFolder = s.m_strRemoteRecordPath;
        m_savedRecord = s.m_nRecord;
        // The folder is not made here, so a test can see that starting a download creates it.
        s.m_strRemoteRecordPath = m_files.path() + "/Remote/Down";
        s.m_nRecord = 1;
        NewDialog();
    }
    // A list of its own (for each case of a table): the tick held, the recorder as controller,
    // the questions answered.
    void NewDialog()
    {
        // Pointers to the former dialog's rows and buttons die here. The starter is kept, with its
        // recorded starts, so tests that call this again look at starts.back() and not at the
        // first entry.
        delete m_dlg;
        m_dlg = new CDownloadDialog(nullptr);
        // With the tick off, a download starts only when a test calls StartNextDownLoad, which
        // makes each scheduling pass a visible step.
        m_dlg->SetTickTimerEnabled(false);
        m_dlg->SetStarter(&m_starter);
        // The answer is read when the question is asked, so a test may change m_answer after the
        // dialog exists.
        m_dlg->SetQuestionAsker([this](const QString& q) {
            m_questions.push_back(q);
            return m_answer;
        });
    }
    // A download's file as its session leaves it: kb KB written into a file made anew.
    static void WriteKb(const QString& path, int kb)
    {
        QFile f(path);
        // A failed assertion here returns from this helper only; the test that called it is marked
        // failed but goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(qint64(kb) * 1024, f.write(QByteArray(kb * 1024, 'x')));
    }
    void TearDown() override
    {
        // The list is deleted while the controller, the store and the fake logic layer it may use
        // still exist; the base TearDown removes those.
        delete m_dlg;
        CClientSettings& s = CAppContext::GetInstance()->m_Settings;
        s.m_strRemoteRecordPath = m_savedFolder;
        s.m_nRecord = m_savedRecord;
        PlaybackTest::TearDown();
    }

    // A record file task (as the results dialog makes it) and a time task (as the page makes it).
    DownLoad_Task_t* FileTask(int dev, int ch, int h, int size = 4096)
    {
        // For hour 9 the entry runs from 9:07:03 to 9:37:03; the uneven minutes and seconds show
        // how the list and the file name format them. The size replaces the 1000 that Entry sets.
        auto* t = new DownLoad_Task_t;
        t->fromFileList = true;
        KX_Record_File_Info e = Entry(dev, ch, At(m_day, h, 7, 3), At(m_day, h, 37, 3), "rec.h264");
        e.FileSize = size;
        t->files.push_back(e);
        t->deviceId = dev;
        t->channel = ch;
        // The request tests find this number in the message to the logic layer: 2 for a file task,
        // 3 for a time task.
        t->kind = 2;
        return t;
    }
    DownLoad_Task_t* TimeTask(int dev, int ch, int h)
    {
        auto* t = new DownLoad_Task_t;
        // The flag is set for a time task as well, yet the scheduler test sees it sent with
        // DownloadByTime. The flag alone therefore does not choose the kind of request.
        t->fromFileList = true;
        t->files.push_back(Entry(dev, ch, At(m_day, h, 0, 0), At(m_day, h, 5, 0)));
        t->deviceId = dev;
        t->channel = ch;
        t->startTime = At(m_day, h, 0, 0);
        t->endTime = At(m_day, h, 5, 0);
        t->kind = 3;
        return t;
    }
    CPortTable* T1() { return m_dlg->ExportingTable(); }
    CPortTable* T2() { return m_dlg->ExportedTable(); }
    // Rows are counted in the exporting table, so a finished or deleted row above shifts the
    // index; look the task up again after such a change.
    DownLoad_Task_t* Task(int row) { return m_dlg->TaskOfRow(row, true); }
    QString Status(QTableWidget* t, int row)
    {
        QTableWidgetItem* it = t->item(row, CDownloadDialog::kColStatus);
        // A cell without an item and one with an empty text both give an empty string. Tests that
        // need the difference ask the table for the item itself.
        return it ? it->text() : QString();
    }
    // Progress as the page reports it: from the message-pump thread, queued to the GUI.
    void Pose(uint32_t handle, int pos, int total = 0)
    {
        // Joining before the events are processed ensures that the report has been made by then,
        // and that the arguments the thread captured by reference are still alive.
        std::thread worker([&] { m_dlg->ReportDownLoadPose(handle, pos, total); });
        worker.join();
        QCoreApplication::processEvents();
    }
    void Check(QTableWidget* t, int row, bool on)
    {
        t->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    QTemporaryDir m_files;
    QDate m_day;
    int m_gate = 0, m_yard = 0;
    QString m_savedFolder;
    int m_savedRecord = 0;
    CDownloadDialog* m_dlg = nullptr;
    RecordingStarter m_starter;
    QStringList m_questions;
    // What the question asker returns: 1 agrees to stop and delete a running row, 0 keeps it.
    int m_answer = 1;
};

// ---- Form and rows --------------------------------------------------------------------------------

TEST_F(DownloadTest, TheFormCarriesItsNamesTextsAndColumns)
{
    EXPECT_TRUE(m_dlg->windowFlags() & Qt::FramelessWindowHint);
    // The search is by object name and covers layouts as well as widgets, so renaming one of these
    // in the form breaks the test.
    for (const char* name : {"CDownloadDialogClass", "horizontalLayout_4", "centralWidget", "horizontalLayout",
                             "Expordetab", "Exportingpage", "horizontalLayout_2", "verticalLayout", "tab_2",
                             "horizontalLayout_3", "verticalLayout_2", "tablefile_1", "tablefile_2"})
        EXPECT_NE(nullptr, m_dlg->findChild<QObject*>(name)) << name;
    const struct { const char* name; const char* key; } buttons[] = {
        {"btnPause_1", "PlayBack.Pause"}, {"btnStart_1", "PlayBack.Start"},
        {"btndelete_1", "PlayBack.Delete"}, {"btndelete_2", "PlayBack.Delete"}};
    for (const auto& b : buttons) {
        auto* w = m_dlg->findChild<CIconButton*>(b.name);
        ASSERT_NE(nullptr, w) << b.name;
        EXPECT_EQ(TranslateText(b.key), w->text());
        EXPECT_EQ(QSize(75, 23), w->size());
    }
    EXPECT_EQ(0, m_dlg->Tabs()->currentIndex());
    EXPECT_EQ(TranslateText("PlayBack.Exporting"), m_dlg->Tabs()->tabText(0));
    EXPECT_EQ(TranslateText("PlayBack.Exported"), m_dlg->Tabs()->tabText(1));
    const char* labels[] = {"PlayBack.All", "PlayBack.Start Time", "PlayBack.Finsh Time", "PlayBack.Size(KB)",
                            "PlayBack.Status", "PlayBack.Operation"};
    for (QTableWidget* t : {static_cast<QTableWidget*>(T1()), static_cast<QTableWidget*>(T2())}) {
        // The loop below dereferences a header item for each of six columns, so a wrong count has
        // to stop the test here.
        ASSERT_EQ(6, t->columnCount());
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(TranslateText(labels[c]), t->horizontalHeaderItem(c)->text());
        EXPECT_FALSE(t->verticalHeader()->isVisible() && t->verticalHeader()->isVisibleTo(t));
        EXPECT_NE(nullptr, qobject_cast<CCheckBoxHeaderView*>(t->horizontalHeader()));
    }
    m_dlg->resize(750, 500);
    m_dlg->show();  // a hidden window hears of its size only when shown
    QCoreApplication::processEvents();
    // Parts of the dialog's width less 20, kept where the table's view holds them, else scaled
    // down together to the view.
    const int w = m_dlg->width() - 20;
    // At a dialog width of 750, w is 730 and the parts give 146, 131, 131, 73, 146 and 87,
    // together 714. The finished table's parts give 714 too, with 131 and 102 in the last two
    // columns.
    const double out[] = {0.2, 0.18, 0.18, 0.1, 0.2, 0.12};
    const double done[] = {0.2, 0.18, 0.18, 0.1, 0.18, 0.14};
    // Each tab is brought to the front once, because a page that was never shown may not have its
    // final size, and the widths are measured against the table's view.
    m_dlg->Tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    m_dlg->Tabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    for (auto [table, parts] : {std::make_pair(static_cast<QTableWidget*>(T1()), out),
                                std::make_pair(static_cast<QTableWidget*>(T2()), done)}) {
        int asked = 0;
        for (int c = 0; c < 6; ++c)
            asked += static_cast<int>(w * parts[c]);
        const int room = table->viewport()->width();
        // If the view had room for 700 of the 714 pixels, the scale would be about 0.98 and a
        // column of 146 would become 143. With enough room the widths stay as asked.
        const double scale = asked > room ? double(room) / asked : 1.0;
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(static_cast<int>(std::floor(static_cast<int>(w * parts[c]) * scale)), table->columnWidth(c)) << c;
        // Rounding each width down keeps the sum within the view, so the columns need no
        // horizontal scrolling.
        EXPECT_LE(table->horizontalHeader()->length(), room);
    }
}

TEST_F(DownloadTest, AddedTasksGetNewIdsAndRowsWithTheirTimesAndSize)
{
    ASSERT_TRUE(m_dlg->AddDownLoadTask(FileTask(m_gate, 2, 9, 7777)));
    // This task has a span but no entries, so its times and size must come from its own fields.
    // The span crosses midnight to show that the end carries its own date.
    auto* byTime = new DownLoad_Task_t;
    byTime->deviceId = m_yard;
    byTime->startTime = At(m_day, 23, 5, 9);
    byTime->endTime = At(m_day.addDays(1), 0, 1, 2);
    byTime->size = 12;
    ASSERT_TRUE(m_dlg->AddDownLoadTask(byTime));
    // A missing device, and a file task without entries: kept, never shown.
    ASSERT_TRUE(m_dlg->AddDownLoadTask(FileTask(9999, 0, 9)));
    auto* empty = FileTask(m_gate, 0, 9);
    empty->files.clear();
    ASSERT_TRUE(m_dlg->AddDownLoadTask(empty));
    ASSERT_EQ(4u, m_dlg->Tasks().size());
    // The first id only has to be positive; each later one must be exactly one higher than the one
    // before.
    int previous = 0;
    for (const auto& t : m_dlg->Tasks()) {
        EXPECT_GT(t.first, previous);
        if (previous)
            EXPECT_EQ(previous + 1, t.first);
        previous = t.first;
    }
    ASSERT_EQ(2, T1()->rowCount());
    // Channels count from 0 in the task and from 1 on the screen: channel 2 reads "Gate:3".
    EXPECT_EQ("Gate:3", T1()->item(0, 0)->text());
    EXPECT_EQ(Qt::Unchecked, T1()->item(0, 0)->checkState());
    // Dates and times are shown without leading zeros, unlike in the file names, where the same
    // moment is written 20240305_090703.
    EXPECT_EQ("2024.3.5    9:7:3", T1()->item(0, 1)->text());
    EXPECT_EQ("2024.3.5    9:37:3", T1()->item(0, 2)->text());
    EXPECT_EQ("7777", T1()->item(0, 3)->text());
    EXPECT_EQ("Yard:1", T1()->item(1, 0)->text());
    EXPECT_EQ("2024.3.5    23:5:9", T1()->item(1, 1)->text());
    EXPECT_EQ("2024.3.6    0:1:2", T1()->item(1, 2)->text());
    EXPECT_EQ("12", T1()->item(1, 3)->text());
    QProgressBar* bar = m_dlg->RowBar(0);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(0, bar->minimum());
    // The bar counts tenths of a percent, so 1000 is full and a position of 537 reads 53.7%.
    EXPECT_EQ(1000, bar->maximum());
    EXPECT_EQ("0%", bar->toolTip());
    QPushButton* pause = m_dlg->RowButton(0, true, "btnPause");
    ASSERT_NE(nullptr, pause);
    EXPECT_TRUE(pause->isCheckable());
    EXPECT_EQ(TranslateText("PlayBack.Pause"), pause->toolTip());
    EXPECT_EQ(TranslateText("PlayBack.Delete"), m_dlg->RowButton(0, true, "btnDelete")->toolTip());
    // The hidden tasks never start.
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(1u, m_starter.starts.size());
    EXPECT_EQ(m_gate, m_starter.starts[0].deviceId);
}

// ---- Scheduler --------------------------------------------------------------------------------------

TEST_F(DownloadTest, TheTopmostStartableRowStartsOneAtATime)
{
    // The top row's device is away, so the start must pass over it and take the second row.
    m_store->SetLoggedIn(m_yard, 0, DEVSTATE_LOGGED_OUT);
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 8));  // device logged out
    m_dlg->AddDownLoadTask(FileTask(m_gate, 1, 9));
    m_dlg->AddDownLoadTask(TimeTask(m_gate, 2, 10));
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(1u, m_starter.starts.size());
    const auto& first = m_starter.starts[0];
    EXPECT_TRUE(first.byFile);
    EXPECT_EQ(m_gate, first.deviceId);
    EXPECT_EQ(1, first.channel);
    EXPECT_EQ(1u, first.entries);
    const QString folder = m_files.path() + "/Remote/Down";
    EXPECT_TRUE(QFileInfo(folder).isDir());  // made at the start
    // A record file's name carries the device's name, the channel counted from 1 without padding,
    // and the start of the record: channel 1 at 9:07:03 gives 2_20240305_090703.
    EXPECT_EQ(qPrintable(folder + "/00_00_Gate_2_20240305_090703.avi"), first.path.toStdString());
    EXPECT_EQ(first.path, Task(1)->path);
    EXPECT_EQ(first.handle, Task(1)->handle);
    // The states as these tests meet them: 0 waiting, 1 running, 2 paused, 3 finished, 4 failed.
    EXPECT_EQ(1, Task(1)->state);
    // The current row is a table index, so the waiting row above it counts.
    EXPECT_EQ(1, m_dlg->CurrentRow());
    m_dlg->StartNextDownLoad();
    EXPECT_EQ(1u, m_starter.starts.size());  // one at a time
    // 10000 is the report that ends a download; 1000 merely means that the bar is full. The end
    // frees the slot, and the next row starts at the following scheduling pass.
    Pose(first.handle, 10000);
    EXPECT_FALSE(m_dlg->IsDownloading());
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(2u, m_starter.starts.size());
    // The by-time task goes with the full path of its name, as the list expects its file there.
    const auto& second = m_starter.starts[1];
    EXPECT_FALSE(second.byFile);
    EXPECT_EQ(At(m_day, 10, 0, 0), second.from);
    EXPECT_EQ(At(m_day, 10, 5, 0), second.to);
    // A time task's name uses the device's address, the channel in two digits and both ends of the
    // span, so channel 2 becomes 03.
    EXPECT_EQ(qPrintable(folder + "/00_10.0.0.5_03_20240305_100000-100500.avi"), second.path.toStdString());
    Pose(second.handle, 10000);
    m_dlg->StartNextDownLoad();
    EXPECT_EQ(2u, m_starter.starts.size());  // the logged-out device's row waits
    m_store->SetLoggedIn(m_yard, 12);
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(3u, m_starter.starts.size());
    EXPECT_EQ(m_yard, m_starter.starts[2].deviceId);
}

TEST_F(DownloadTest, APlayedBackChannelWaitsWithItsStatusUntilItsFirstProgress)
{
    m_dlg->AddDownLoadTask(FileTask(m_gate, 1, 9));
    // Playback window 3 is made to look as if it were playing this very device and channel, which
    // is what the scheduler looks for before it starts a row.
    W(3)->m_nDevID = m_gate;
    W(3)->m_nChannel = 1;
    W(3)->m_nPlayState = 2;
    W(3)->m_nPlayMode = 1;
    m_dlg->StartNextDownLoad();
    EXPECT_TRUE(m_starter.starts.empty());
    const QString playing = TranslateText("Playback.It is playing and cannot be downloaded");
    EXPECT_EQ(playing, Status(T1(), 0));
    // The bar and the status text share one cell, so the bar gives way to the text. isHidden is
    // asked because the dialog itself is not shown here, and isVisible would be false either way.
    EXPECT_TRUE(m_dlg->RowBar(0)->isHidden());
    // A logged-out device clears the stale status.
    m_store->SetLoggedIn(m_gate, 0, DEVSTATE_LOGGED_OUT);
    m_dlg->StartNextDownLoad();
    EXPECT_EQ("", Status(T1(), 0));
    EXPECT_FALSE(m_dlg->RowBar(0)->isHidden());
    m_store->SetLoggedIn(m_gate, 11);
    m_dlg->StartNextDownLoad();
    EXPECT_EQ(playing, Status(T1(), 0));
    // With the window free the row starts, but the start leaves the old status alone: a sent
    // request does not yet prove that data arrive.
    W(3)->Reset();
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(1u, m_starter.starts.size());
    EXPECT_EQ(playing, Status(T1(), 0));  // until the download makes progress
    Pose(m_starter.starts[0].handle, 10);
    // Progress takes the item away altogether instead of blanking its text, which leaves the cell
    // to the bar.
    EXPECT_EQ(nullptr, T1()->item(0, CDownloadDialog::kColStatus));
    EXPECT_FALSE(m_dlg->RowBar(0)->isHidden());
}

TEST_F(DownloadTest, AStartThatCouldNotBeSentStaysWaiting)
{
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 9));
    m_starter.sendOk = false;
    m_dlg->StartNextDownLoad();
    EXPECT_FALSE(m_dlg->IsDownloading());
    // A start that was not sent leaves no trace in the task: it is still waiting, without a
    // handle, and the next pass tries it again.
    EXPECT_EQ(0, Task(0)->state);
    EXPECT_EQ(0u, Task(0)->handle);
    m_starter.sendOk = true;
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(1u, m_starter.starts.size());
    EXPECT_EQ(m_gate, m_starter.starts[0].deviceId);  // still in list order
}

TEST_F(DownloadTest, AByTimeRequestCarriesTheFullPathToTheLogicLayer)
{
    // Without a starter of the test's own the list uses the real controller, whose message ends up
    // in the fake logic layer, where it can be read.
    m_dlg->SetStarter(nullptr);  // the playback controller itself
    m_dlg->AddDownLoadTask(TimeTask(m_gate, 0, 10));
    m_dlg->StartNextDownLoad();
    auto sent = m_logic->Sent(403);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(3, sent[0].Word(20));
    // The path travels as UTF-8 text, and it has to be the full one: the list later looks for the
    // file under the path kept in its task.
    const QString path = QString::fromUtf8(sent[0].Text(64));
    EXPECT_EQ(m_files.path() + "/Remote/Down/00_10.0.0.5_01_20240305_100000-100500.avi", path);
    // The handle in the message and the one in the task must agree, since later reports find their
    // row by it.
    EXPECT_EQ(static_cast<uint32_t>(sent[0].Word(16)), Task(0)->handle);
    EXPECT_EQ(path, Task(0)->path);
}

TEST_F(DownloadTest, ARefusedStartFreesTheSlotAndKeepsAnEarlierFile)
{
    m_dlg->SetStarter(nullptr);
    // The test makes this connection itself because no playback page exists here to carry the
    // controller's status to the list.
    QObject::connect(H(), &CPlaybackHandle::sig_DownloadStatus, m_dlg, &CDownloadDialog::FlushDownLoadStatus);
    const QString folder = m_files.path() + "/Remote/Down";
    ASSERT_TRUE(QDir().mkpath(folder));
    // This must be exactly the name the task below produces; with another name the file would
    // survive without proving anything.
    const QString earlier = folder + "/00_10.0.0.5_01_20240305_100000-100500.avi";
    {
        // The inner block closes the file before the download starts, so its content is on disk by
        // then.
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    m_dlg->AddDownLoadTask(TimeTask(m_gate, 0, 10));
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 9));
    m_dlg->StartNextDownLoad();
    ASSERT_TRUE(m_dlg->IsDownloading());
    Reply(403, -10);
    // The refusal may reach the list through the event loop, so the test pumps events until the
    // slot is free instead of checking at once.
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->IsDownloading(); }));
    EXPECT_EQ(4, Task(0)->state);
    // A checked button marks the row as stopped; the next click unchecks it and resumes the row.
    EXPECT_TRUE(m_dlg->RowButton(0, true, "btnPause")->isChecked());
    QTableWidgetItem* icon = T1()->item(0, CDownloadDialog::kColStatus);
    ASSERT_NE(nullptr, icon);
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_FALSE(icon->toolTip().isEmpty());  // the result text
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A refused request must neither empty nor delete what an earlier download left under the same
    // name.
    EXPECT_EQ(QByteArray("kept"), f.readAll());
    // The failed row is passed over until it is resumed, so this pass reaches the second row.
    m_dlg->StartNextDownLoad();
    auto sent = m_logic->Sent(403);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(2, sent[1].Word(20));
    EXPECT_EQ(1, Task(1)->state);
}

// ---- Progress and completion -------------------------------------------------------------------------

TEST_F(DownloadTest, ProgressFromAnotherThreadFillsTheRowUntilCompletion)
{
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9, 100));
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 9));
    m_dlg->StartNextDownLoad();
    const uint32_t h = m_starter.starts.at(0).handle;
    QProgressBar* bar = m_dlg->RowBar(0);
    // The size column follows the file being written (in KB); a report's total is the
    // measure of its progress (here the span's 119 seconds) and never shows as a size.
    const QString path = Task(0)->path;
    ASSERT_FALSE(path.isEmpty());
    const auto writeKb = [&](int kb) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The extra 100 bytes show that the size column rounds down to whole KB: 2048 KB and 100
        // bytes read "2048".
        f.write(QByteArray(kb * 1024 + 100, 'x'));
    };
    // A file size of -1 writes no file. The tip drops a zero after the point while the bar's text
    // keeps it: 600 gives "60%" and "60.0%". The second step also shows that a report without a
    // total still moves the bar.
    const struct { int pos; int total; int fileKb; const char* tip; const char* text; const char* size; } steps[] = {
        {537, 119, -1, "53.7%", "53.7%", "100"},  // nothing written yet: the record's size stays
        {600, 0, 2048, "60%", "60.0%", "2048"},
        {1000, 119, 19456, "100%", "100.0%", "19456"},
    };
    for (const auto& s : steps) {
        if (s.fileKb >= 0)
            writeKb(s.fileKb);
        Pose(h, s.pos, s.total);
        EXPECT_EQ(s.pos, bar->value()) << s.pos;
        EXPECT_EQ(s.tip, bar->toolTip()) << s.pos;
        EXPECT_EQ(s.text, bar->text()) << s.pos;
        EXPECT_EQ(s.size, T1()->item(0, 3)->text()) << s.pos;
    }
    EXPECT_EQ(2, T1()->rowCount());  // 1000 is not completion
    Pose(h + 77, 10000);             // a foreign handle
    Pose(h, 20000);                  // out of range
    EXPECT_EQ(2, T1()->rowCount());
    EXPECT_TRUE(m_dlg->IsDownloading());
    Pose(h, 10000);
    // Completion moves the row to the other table, so from here row 0 of the exporting table is
    // the second task.
    ASSERT_EQ(1, T1()->rowCount());
    ASSERT_EQ(1, T2()->rowCount());
    EXPECT_EQ("Gate:1", T2()->item(0, 0)->text());
    EXPECT_EQ("19456", T2()->item(0, 3)->text());
    EXPECT_EQ(TranslateText("PlayBack.Completed"), Status(T2(), 0));
    for (const char* b : {"btnPlay", "btnOpen", "btnDelete"})
        EXPECT_NE(nullptr, m_dlg->RowButton(0, false, b)) << b;
    EXPECT_EQ(3, m_dlg->TaskOfRow(0, false)->state);
    // Finishing also ends the session, with the stop call that matches how it was started: by file
    // here.
    ASSERT_EQ(1u, m_starter.stops.size());
    EXPECT_EQ(std::make_pair(true, h), m_starter.stops[0]);
    EXPECT_FALSE(m_dlg->IsDownloading());
    EXPECT_EQ(-1, m_dlg->CurrentRow());
    Pose(h, 500);  // after completion: nothing
    // The late report must not land in the row that took the finished one's place; its bar stays
    // at 0.
    EXPECT_EQ(0, m_dlg->RowBar(0)->value());
}

TEST_F(DownloadTest, AStalledDownloadCountedCompleteShowsHowFarItCame)
{
    m_dlg->AddDownLoadTask(TimeTask(m_gate, 0, 9));
    m_dlg->StartNextDownLoad();
    const uint32_t h = m_starter.starts.at(0).handle;
    // The last progress before the end is below 1000, so the finished row names it: 953 becomes
    // "95.3%" after the completed text. A row that reached 1000 shows the plain text.
    Pose(h, 953);
    Pose(h, 10000);
    ASSERT_EQ(1, T2()->rowCount());
    EXPECT_EQ(TranslateText("PlayBack.Completed") + " 95.3%", Status(T2(), 0));
    EXPECT_EQ(std::make_pair(false, h), m_starter.stops.at(0));
}

// ---- Status reports, pause, resume ----------------------------------------------------------------

TEST_F(DownloadTest, OnlyAFailureReportChangesTheRow)
{
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 9));
    m_dlg->StartNextDownLoad();
    const uint32_t h = m_starter.starts.at(0).handle;
    // Status 0 and 1 are ignored even for the running handle, and status 4 is ignored for a handle
    // no row has. Only both together, the row's handle and status 4, make it fail.
    m_dlg->FlushDownLoadStatus(h, 0, "x");
    m_dlg->FlushDownLoadStatus(h, 1, "y");
    m_dlg->FlushDownLoadStatus(h + 5, 4, "z");  // no row has it
    EXPECT_TRUE(m_dlg->IsDownloading());
    EXPECT_EQ(1, Task(0)->state);
    EXPECT_EQ(nullptr, T1()->item(0, CDownloadDialog::kColStatus));
    m_dlg->FlushDownLoadStatus(h, 4, "refused");
    EXPECT_FALSE(m_dlg->IsDownloading());
    EXPECT_EQ(4, Task(0)->state);
    // The failed row keeps its old handle; a new one replaces it when the row starts again.
    EXPECT_EQ(h, Task(0)->handle);
    EXPECT_TRUE(m_dlg->RowButton(0, true, "btnPause")->isChecked());
    ASSERT_NE(nullptr, T1()->item(0, CDownloadDialog::kColStatus));
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(2u, m_starter.starts.size());  // the next row goes
    EXPECT_EQ(m_yard, m_starter.starts[1].deviceId);
}

// What an open list draws in a row that fails while it runs (its bar showed progress) and in
// one whose start was refused: the error mark and the reason, in both skins, at once.
TEST_F(DownloadTest, AFailedRowShowsItsMarkAndReasonWhileTheListIsOpen)
{
    const auto danger = [](const QImage& img, const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Counts strongly red pixels: high in red, low in green and blue. The limits leave
                // room for the shades that smoothing puts at the edges of the mark.
                n += c.red() > 170 && c.green() < 110 && c.blue() < 100 ? 1 : 0;
            }
        return n;
    };
    // Pixels unlike the cell's own background (its right edge), in a part of the cell.
    const auto marks = [](const QImage& img, const QRect& r, QRgb background) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = img.pixelColor(x, y), b = QColor(background);
                // The three colour differences are added up. On a white cell a grey of 220 differs
                // by 105 and counts, while one of 230 differs by 75 and does not.
                n += std::abs(c.red() - b.red()) + std::abs(c.green() - b.green()) + std::abs(c.blue() - b.blue()) > 90;
            }
        return n;
    };
    struct Case {
        SkinChoice skin;
        bool ran;  // progress came before the failure
    } cases[] = {{kWhiteSkin, true}, {kWhiteSkin, false}, {kDarkSkin, true}, {kDarkSkin, false}};
    const QString reason = TranslateText("PlayBack.The download stopped on a full disk");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skin.folder) + (c.ran ? " after progress" : " refused"));
        // The skin is put on before the dialog is built, so that the dialog is made under it, and
        // it lasts until this case ends.
        StartupDress dress(c.skin);
        NewDialog();
        m_dlg->resize(750, 500);
        m_dlg->show();
        m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
        m_dlg->StartNextDownLoad();
        const uint32_t h = m_starter.starts.back().handle;
        // Progress brings the bar into the cell first; the failure then has to take it away. In
        // the refused cases the row has shown no progress at all.
        if (c.ran)
            Pose(h, 600);
        m_dlg->FlushDownLoadStatus(h, 4, reason);
        QCoreApplication::processEvents();
        QProgressBar* bar = m_dlg->RowBar(0);
        ASSERT_NE(nullptr, bar);
        EXPECT_FALSE(bar->isVisible()) << "the bar still covers the status";
        const QRect cell = T1()->visualRect(T1()->model()->index(0, CDownloadDialog::kColStatus));
        // The part searched for text below is 26 pixels narrower than the cell, so a cell that is
        // too narrow would leave nothing to measure.
        ASSERT_GT(cell.width(), 60);
        const QImage shot = T1()->viewport()->grab(cell).toImage();
        ASSERT_FALSE(shot.isNull());
        const QRect area(0, 0, shot.width(), shot.height());
        EXPECT_GE(danger(shot, area), 30) << "no error mark drawn";
        // The background is sampled near the right edge at half height, so the comparison suits
        // the light and the dark skin alike.
        const QRgb background = shot.pixel(shot.width() - 2, shot.height() / 2);
        // The search starts 24 pixels in, so that the mark at the left is not counted as text, and
        // it stops before the column where the background was sampled.
        EXPECT_GE(marks(shot, QRect(24, 0, shot.width() - 26, shot.height()), background), 15) << "no reason drawn";
        EXPECT_EQ(reason, Status(T1(), 0));
        EXPECT_EQ(reason, T1()->item(0, CDownloadDialog::kColStatus)->toolTip());
        m_dlg->hide();
    }
}

// A stopped row's size column tells what its file kept, nothing included, whatever size the
// record was announced with: a failure shows it at once, a pause at the open list's next tick.
// Resumed, the row downloads anew: while it waits, and once started until its new file has
// bytes, it shows the record's size as a new row does.
TEST_F(DownloadTest, AStoppedRowShowsWhatItsFileKeptAndResumedTheRecordsSize)
{
    // The failed and paused cases cover no file, an empty one and one with data, and both ways of
    // resuming, since each way must bring back the record's size.
    struct Case {
        const char* what;
        bool paused;   // else failed
        int keptKb;    // the file's size; -1: no file was made
        const char* size;
        bool byStart;  // resumed with the tool row's Start, else with the row's own button
    } cases[] = {
        {"failed before a file was made", false, -1, "0", false},
        {"failed with an empty file", false, 0, "0", true},
        {"failed after 3 KB", false, 3, "3", false},
        {"paused with an empty file", true, 0, "0", true},
        {"paused after 5 KB", true, 5, "5", false},
        {"paused after 3 KB", true, 3, "3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewDialog();
        // The paused cases need an open list, because it is the running tick that brings their
        // size up to date.
        m_dlg->show();
        m_store->SetLoggedIn(m_gate, 11);
        m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9, 4096));
        EXPECT_EQ("4096", T1()->item(0, CDownloadDialog::kColSize)->text().toStdString());
        m_dlg->StartNextDownLoad();
        ASSERT_EQ(1, Task(0)->state);
        const QString path = Task(0)->path;
        ASSERT_FALSE(path.isEmpty());
        // Each case's task produces the same file name, so a file left there would spoil the case
        // that expects none.
        QFile::remove(path);
        if (c.keptKb >= 0)
            WriteKb(path, c.keptKb);
        // The item is held for the whole case. Row 0 is neither removed nor finished in that time,
        // so the pointer also proves that the same cell changes its text.
        QTableWidgetItem* size = T1()->item(0, CDownloadDialog::kColSize);
        ASSERT_NE(nullptr, size);
        if (c.paused) {
            m_dlg->RowButton(0, true, "btnPause")->click();
            ASSERT_EQ(2, Task(0)->state);
            // The tick may run here without starting anything, because the only row in the list is
            // paused.
            m_dlg->SetTickTimerEnabled(true);
            ASSERT_TRUE(PumpUntil([&] { return size->text() == c.size; })) << "size column " << size->text().toStdString();
            m_dlg->SetTickTimerEnabled(false);
        } else {
            m_dlg->FlushDownLoadStatus(m_starter.starts.back().handle, 4, "refused");
            ASSERT_EQ(4, Task(0)->state);
            // No events are pumped before this check: a failure has to bring the size up to date
            // by itself.
            ASSERT_EQ(c.size, size->text().toStdString());
        }

        // Resumed while its device is away: it waits through ticks that start another row.
        m_store->SetLoggedIn(m_gate, 0, DEVSTATE_LOGGED_OUT);
        m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 10, 2048));
        if (c.byStart) {
            // The tool row's Start acts on rows whose box is checked; the row's own button needs
            // no such mark.
            Check(T1(), 0, true);
            m_dlg->findChild<CIconButton*>("btnStart_1")->click();
        } else {
            m_dlg->RowButton(0, true, "btnPause")->click();
        }
        ASSERT_EQ(0, Task(0)->state);
        EXPECT_EQ("4096", size->text().toStdString());
        const size_t started = m_starter.starts.size();
        m_dlg->SetTickTimerEnabled(true);
        // The other row's start proves that a scheduling tick has passed while the resumed row was
        // waiting, so the checks below are not made too early.
        ASSERT_TRUE(PumpUntil([&] { return m_starter.starts.size() == started + 1; }));
        m_dlg->SetTickTimerEnabled(false);
        EXPECT_EQ(m_yard, m_starter.starts.back().deviceId);
        EXPECT_EQ(0, Task(0)->state);
        EXPECT_EQ("4096", size->text().toStdString());
        // Finishing the other row frees the slot and leaves the resumed row alone in the table.
        Pose(m_starter.starts.back().handle, 10000);
        ASSERT_EQ(1, T1()->rowCount());

        // Started anew into the same name: the file is made anew, empty until data arrive.
        m_store->SetLoggedIn(m_gate, 11);
        m_dlg->StartNextDownLoad();
        ASSERT_EQ(1, Task(0)->state);
        ASSERT_EQ(path, Task(0)->path);
        // While running, an empty file leaves the record's 4096 in place, whereas a stopped row
        // with an empty file shows 0. The first bytes, 7 KB here, then replace the record's size.
        WriteKb(path, 0);
        const uint32_t handle = m_starter.starts.back().handle;
        Pose(handle, 0);
        EXPECT_EQ("4096", size->text().toStdString());
        WriteKb(path, 7);
        Pose(handle, 100);
        EXPECT_EQ("7", size->text().toStdString());
        QFile::remove(path);
    }
}

TEST_F(DownloadTest, AFailedRowResumesInItsTurnAndKeepsItsIconUntilProgress)
{
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
    m_dlg->StartNextDownLoad();
    const uint32_t first = m_starter.starts.at(0).handle;
    m_dlg->FlushDownLoadStatus(first, 4, "refused");
    QPushButton* pause = m_dlg->RowButton(0, true, "btnPause");
    // The failure had checked the button, so this click unchecks it. The row goes back to waiting
    // and does not start until the next pass.
    pause->click();  // unchecks: resume
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(0, Task(0)->state);
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(2u, m_starter.starts.size());
    const uint32_t second = m_starter.starts[1].handle;
    EXPECT_NE(first, second);
    EXPECT_EQ(second, Task(0)->handle);
    EXPECT_NE(nullptr, T1()->item(0, CDownloadDialog::kColStatus));  // the icon stays
    // Reports are matched by handle and not by row, so a late one from the failed session cannot
    // clear the mark or move the bar of the new one.
    Pose(first, 300);  // the old session is not this row's any more
    EXPECT_NE(nullptr, T1()->item(0, CDownloadDialog::kColStatus));
    Pose(second, 300);
    EXPECT_EQ(nullptr, T1()->item(0, CDownloadDialog::kColStatus));
}

TEST_F(DownloadTest, PausingTheRunningRowLetsTheNextStartAndResumeDownloadsAnew)
{
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
    m_dlg->AddDownLoadTask(TimeTask(m_yard, 0, 9));
    m_dlg->StartNextDownLoad();
    const uint32_t first = m_starter.starts.at(0).handle;
    Pose(first, 400);
    // Pausing ends the session and frees the slot at once; there is no halted session to go back
    // to.
    m_dlg->RowButton(0, true, "btnPause")->click();
    EXPECT_EQ(2, Task(0)->state);
    EXPECT_FALSE(m_dlg->IsDownloading());
    ASSERT_EQ(1u, m_starter.stops.size());
    EXPECT_EQ(std::make_pair(true, first), m_starter.stops[0]);
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(2u, m_starter.starts.size());
    EXPECT_EQ(m_yard, m_starter.starts[1].deviceId);
    // Resume with the tool row's Start: checked rows whose button is checked.
    Check(T1(), 0, true);
    m_dlg->findChild<CIconButton*>("btnStart_1")->click();
    EXPECT_FALSE(m_dlg->RowButton(0, true, "btnPause")->isChecked());
    EXPECT_EQ(0, Task(0)->state);
    m_dlg->StartNextDownLoad();
    EXPECT_EQ(2u, m_starter.starts.size());  // the other one still runs
    Pose(m_starter.starts[1].handle, 10000);
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(3u, m_starter.starts.size());
    EXPECT_EQ(m_gate, m_starter.starts[2].deviceId);
    // Resuming opens a new session under a new handle but writes to the same path, so the download
    // begins again from the start of the record.
    EXPECT_NE(first, m_starter.starts[2].handle);
    EXPECT_EQ(m_starter.starts[0].path, m_starter.starts[2].path);
}

TEST_F(DownloadTest, PausingANeverStartedRowOnlyChecksItsButton)
{
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 9));
    Check(T1(), 0, true);
    Check(T1(), 1, true);
    m_dlg->findChild<CIconButton*>("btnPause_1")->click();
    EXPECT_TRUE(m_dlg->RowButton(0, true, "btnPause")->isChecked());
    EXPECT_TRUE(m_dlg->RowButton(1, true, "btnPause")->isChecked());
    // A waiting row has no session to stop, so its state stays 0 and a checked button alone does
    // not hold it back from starting.
    EXPECT_EQ(0, Task(0)->state);
    EXPECT_TRUE(m_starter.stops.empty());
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(1u, m_starter.starts.size());
    EXPECT_EQ(m_gate, m_starter.starts[0].deviceId);  // it starts in its turn
    // Running, its button shows it can be paused, and pausing it then works.
    QPushButton* pause = m_dlg->RowButton(0, true, "btnPause");
    // The start unchecks the button. Left checked, the next click would have meant resume, and the
    // running row could not have been paused with one click.
    EXPECT_FALSE(pause->isChecked());
    pause->click();
    EXPECT_EQ(2, Task(0)->state);
    EXPECT_FALSE(m_dlg->IsDownloading());
}

// ---- Delete -----------------------------------------------------------------------------------------

TEST_F(DownloadTest, DeletingARowAboveTheRunningOneKeepsItsProgressArriving)
{
    m_store->SetLoggedIn(m_yard, 0, DEVSTATE_LOGGED_OUT);
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 9));
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
    m_dlg->StartNextDownLoad();
    ASSERT_EQ(1, m_dlg->CurrentRow());
    const size_t before = m_dlg->Tasks().size();
    m_dlg->RowButton(0, true, "btnDelete")->click();
    EXPECT_TRUE(m_questions.isEmpty());  // a waiting row goes without a question
    EXPECT_EQ(before - 1, m_dlg->Tasks().size());
    ASSERT_EQ(1, T1()->rowCount());
    // The running row moves up from 1 to 0, and the current row must follow or later progress
    // would be drawn in the wrong place.
    EXPECT_EQ(0, m_dlg->CurrentRow());
    Pose(m_starter.starts.at(0).handle, 250);
    EXPECT_EQ(250, m_dlg->RowBar(0)->value());
}

TEST_F(DownloadTest, DeletingTheRunningRowAsksFirst)
{
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 9));
    m_dlg->StartNextDownLoad();
    // Refusing the question must leave all as it was: both rows, the running session and no stop
    // sent.
    m_answer = 0;
    m_dlg->RowButton(0, true, "btnDelete")->click();
    ASSERT_EQ(1, m_questions.size());
    EXPECT_EQ(TranslateText("Playback.This item is loading now,are you sure to stop it?"), m_questions[0]);
    EXPECT_EQ(2, T1()->rowCount());
    EXPECT_TRUE(m_dlg->IsDownloading());
    EXPECT_TRUE(m_starter.stops.empty());
    m_answer = 1;
    // The second attempt uses the tool row's delete button, which works on checked rows and has to
    // ask about the running one as well.
    Check(T1(), 0, true);
    m_dlg->findChild<CIconButton*>("btndelete_1")->click();
    EXPECT_EQ(2, m_questions.size());
    ASSERT_EQ(1, T1()->rowCount());
    EXPECT_EQ("Yard:1", T1()->item(0, 0)->text());
    EXPECT_FALSE(m_dlg->IsDownloading());
    EXPECT_EQ(-1, m_dlg->CurrentRow());
    ASSERT_EQ(1u, m_starter.stops.size());
    EXPECT_EQ(m_starter.starts[0].handle, m_starter.stops[0].second);
    m_dlg->StartNextDownLoad();
    // The remaining row has moved to the top, and the freed slot lets it start.
    EXPECT_EQ(2u, m_starter.starts.size());
}

// ---- Finished files ----------------------------------------------------------------------------------

TEST_F(DownloadTest, OpenShowsTheFolderAndPlayFallsBackToTheRawName)
{
    UrlCatcher catcher;
    // The handler applies to the whole process, so it is removed right after the one click that
    // needs it.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    m_dlg->AddDownLoadTask(FileTask(m_gate, 0, 9));
    m_dlg->AddDownLoadTask(FileTask(m_yard, 0, 9));
    for (int i = 0; i < 2; ++i) {
        m_dlg->StartNextDownLoad();
        Pose(m_starter.starts.at(static_cast<size_t>(i)).handle, 10000);
    }
    ASSERT_EQ(2, T2()->rowCount());
    // A row's button acts on the tab in front, so the finished tab has to be the current one
    // before its buttons are clicked.
    m_dlg->Tabs()->setCurrentIndex(1);
    const QString path0 = m_dlg->TaskOfRow(0, false)->path;
    const QString path1 = m_dlg->TaskOfRow(1, false)->path;
    m_dlg->RowButton(0, false, "btnOpen")->click();
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(1, catcher.urls.size());
    // Open shows the folder that holds the file, even though the file itself was never written in
    // this test.
    EXPECT_EQ(QUrl::fromLocalFile(m_files.path() + "/Remote/Down"), catcher.urls[0]);
    // Row 1's file is there and not empty: it plays as it is; row 0's is missing.
    {
        QFile f(path1);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    QSignalSpy open(m_dlg, SIGNAL(sig_OpenDownFile(QString)));
    m_dlg->RowButton(0, false, "btnPlay")->click();
    m_dlg->RowButton(1, false, "btnPlay")->click();
    ASSERT_EQ(2, open.count());
    QString expected = path0;
    // When the file is missing, Play takes the same name with .h265 in place of .avi, keeps it in
    // the task and reports it. Neither file exists here, so the signal does not depend on the
    // second one being there.
    expected.replace(".avi", ".h265");
    EXPECT_EQ(expected, open.at(0).at(0).toString());
    EXPECT_EQ(expected, m_dlg->TaskOfRow(0, false)->path);
    EXPECT_EQ(path1, open.at(1).at(0).toString());
    // Delete on the finished tab needs no question.
    m_dlg->RowButton(0, false, "btnDelete")->click();
    EXPECT_TRUE(m_questions.isEmpty());
    ASSERT_EQ(1, T2()->rowCount());
    EXPECT_EQ(path1, m_dlg->TaskOfRow(0, false)->path);
}

// ---- Check boxes ---------------------------------------------------------------------------------

TEST_F(DownloadTest, TheHeaderBoxFollowsTheRowsAndChecksThemAll)
{
    auto* header = qobject_cast<CCheckBoxHeaderView*>(T1()->horizontalHeader());
    ASSERT_NE(nullptr, header);
    // The header's box has three values: 0 when no row is checked, 1 when some are and 2 when all
    // are.
    EXPECT_EQ(0, header->CheckState());
    for (int i = 0; i < 3; ++i)
        m_dlg->AddDownLoadTask(FileTask(m_gate, i, 9));
    Check(T1(), 1, true);
    EXPECT_EQ(1, header->CheckState());
    Check(T1(), 0, true);
    Check(T1(), 2, true);
    EXPECT_EQ(2, header->CheckState());
    Check(T1(), 0, false);
    Check(T1(), 1, false);
    Check(T1(), 2, false);
    EXPECT_EQ(0, header->CheckState());
    // The signal stands for a click on the header's box; the rows follow it, and their change sets
    // the box itself to 2.
    emit header->sig_HeardCheck(true);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Qt::Checked, T1()->item(r, 0)->checkState()) << r;
    EXPECT_EQ(2, header->CheckState());
    m_dlg->findChild<CIconButton*>("btndelete_1")->click();
    EXPECT_EQ(0, T1()->rowCount());
    // With no rows left the box reads none checked, although "all of zero rows" could also be
    // taken as 2.
    EXPECT_EQ(0, header->CheckState());  // an empty table
}

TEST(DownloadPictures, BothSkinsHoldTheListsPictures)
{
    // This test has no fixture behind it, so it sets up the application itself.
    App();
    for (const char* skin : {"ResourcesWhite", "ResourcesBlank"}) {
        for (const char* pic : {"ToolbarDownloadPause", "ToolbarDownLoad", "ListDelete", "MentionIconError",
                                "DownloadRowPause", "DownloadRowStart", "DownloadRowDelete", "DownloadRowPlay",
                                "DownloadRowOpen"}) {
            const QString path = testpaths::QStage("/%1/Playback/%2.png").arg(skin, pic);
            // An image is null both when the file is missing and when it cannot be decoded, so
            // this covers either fault. The style sheet below is only looked for, not read.
            EXPECT_FALSE(QImage(path).isNull()) << qPrintable(path);
        }
        QFile qss(testpaths::QStage("/%1/Qss/downloadsheet.qss").arg(skin));
        EXPECT_TRUE(qss.exists()) << skin;
    }
}

}  // namespace

#include "test_DownloadDialog.moc"

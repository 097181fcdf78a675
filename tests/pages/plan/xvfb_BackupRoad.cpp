// Under a virtual X display, in-process with the real main window, the logic layer, NorvSDK and
// the simulated devices on a copy of the demo organization, with the backup program's stand-in
// started by the client: Run starts it with the user name and "TimeRecord"; two demo channels
// double-clicked and saved and the present hour drawn Regular and saved give well-formed files;
// OK to the restart question makes the program record exactly those two channels; the operator
// log holds two edit rows; Run pauses, a killed program is reported, and closing quits it and
// exits with 773. PNGs of both tabs go under build/screenshots. A program of the user's that is
// found running but does not answer is reported and never shown as running, and so is ours when
// another program holds its port.
//
// Each test uses a port of its own and ends and counts only the programs it started, known by
// the process ids they logged: another run of this road on the machine at the same time keeps
// its own.

#include "BackupKit.h"
#include "RoadKit.h"

#include "../core/ScreenshotCheck.h"
#include "PaintWatch.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <csignal>

#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "pages/plan/ChannelWidget.h"
#include "pages/plan/RecordPlanWidget.h"
#include "pages/plan/RecordTable.h"
#include "pages/plan/RecordTimeWidget.h"
#include "platform/os/ProcessProbe.h"
#include "store/EventLogDb.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/IconButton.h"
#include "widgets/LoginDeviceTree.h"

using namespace roadkit;

namespace {

// Answers every message box with the chosen button and keeps its text.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            auto* label = w->findChild<QLabel*>(QStringLiteral("labtext"));
            auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button));
            if (label && b && b->isVisible()) {
                texts << label->text();
                pictures << w->grab().toImage();
                b->click();
            } else if (label) {
                if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("btnOk"))) {
                    texts << label->text();
                    pictures << w->grab().toImage();
                    ok->click();
                }
            }
        });
        m_timer.start();
    }
    QStringList texts;
    QList<QImage> pictures;   // each box as it was shown
    const char* button = "btnOk";

private:
    QTimer m_timer;
};

// The Run display at every change of the backup state, while it lives.
struct RunDisplay
{
    RunDisplay(FatherTabWidget* wnd, CRecordPlanWidget* page)
    {
        QObject::connect(wnd, &FatherTabWidget::sig_BackStatusChange, &watch, [this, page] { texts << page->labRun->text(); });
    }
    QStringList texts;
    QObject watch;
};

QString Tr(const char* key)
{
    return TranslateText(QString::fromLatin1(key));
}

qint64 Size(const QString& path)
{
    return QFileInfo(path).size();
}

int RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    if (out)
        *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class BackupRoad : public RoadTest
{
protected:
    // The demo organization copied and loaded for the demo administrator, so the operator log's
    // tables are the logged-in user's.
    void SetUp() override
    {
        App();
        const QString org = m_files.filePath("Organization");
        ASSERT_TRUE(CopyTree(DemoOrganization(), org));
        CConfigStore::DeleteInstance();
        CConfigStore::GetInstance()->SetOrganizationFolder(org);
        CConfigStore::GetInstance()->SetCurrentUser(QStringLiteral("admin"));
        CConfigStore::GetInstance()->LoadAll();
        RoadOptions options;
        options.store = RoadOptions::Store::None;
        StartRoad(options);
    }
    void TearDown() override
    {
        // The main window's client ends the program it holds; one it no longer held (after a road
        // that went wrong) is ended here.
        const QList<qint64> pids = LoggedPids();
        RoadTest::TearDown();
        for (qint64 pid : pids) {
            if (Runs(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        qunsetenv(CClient::kPortVariable);
    }
    QByteArray Log() const { return backuptest::ReadFile(m_org + "/Stowby.log"); }
    // The programs of this test, in the order they started: each logs its process id.
    QList<qint64> LoggedPids() const
    {
        QList<qint64> pids;
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("start user=\\S+ mode=\\S+ pid=(\\d+)")).globalMatch(QString::fromUtf8(Log()));
        while (it.hasNext())
            pids << it.next().captured(1).toLongLong();
        return pids;
    }
    // Whether that process still runs the staged program (a reused id runs something else).
    static bool Runs(qint64 pid)
    {
        return FindUserProcesses(QStringLiteral("Stowby"), backuptest::StowbyProgram()).contains(pid);
    }
    QString File(int dev, int ch) const
    {
        return m_org + QStringLiteral("/BackupRecordPath/%1_%2_%3.h264").arg(dev).arg(ch + 1)
                           .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    }
    // Every wait is for its condition; the deadline only ends a road that went wrong, and is
    // generous for a machine loaded far beyond this test.
    static bool Wait(const std::function<bool()>& cond, int ms = 60000) { return PumpUntil(cond, ms); }
    // The main window, its backup client starting the staged program.
    FatherTabWidget* OpenWithStagedProgram()
    {
        FatherTabWidget* wnd = OpenMainWindow();
        CClient::GetInstance()->SetProgram(backuptest::StowbyProgram());
        return wnd;
    }
    // The main window at the road's size with the record plan page open and shown; null when it
    // did not show.
    static CRecordPlanWidget* ShowPlanPage(FatherTabWidget* wnd)
    {
        wnd->resize(1280, 900);
        wnd->show();
        wnd->slot_TabOpen(TAB_RECORDPLAN);
        CRecordPlanWidget* page = CGuiCenter::GetInstance()->GetRecordPlanWidget();
        if (!page || !Wait([&] { return page->isVisible(); }))
            return nullptr;
        return page;
    }
    // Once the answered box is gone, the widget painted again: what the screen shows of it then
    // is the page, not the box.
    static bool ShowsAfterTheBox(QWidget* w)
    {
        if (!Wait([] { return QApplication::activeModalWidget() == nullptr; }))
            return false;
        return painttest::Repainted(w);
    }
};

TEST_F(BackupRoad, RunPlanRecordPauseBreakdownAndClose)
{
    backuptest::UseFreePort();
    const int nvr = DeviceIdByAddress("192.168.8.10");
    const int ipc = DeviceIdByAddress("192.168.8.11");
    ASSERT_GT(nvr, 0);
    ASSERT_GT(ipc, 0);
    FatherTabWidget* wnd = OpenWithStagedProgram();
    ASSERT_TRUE(LoginAndWait(nvr));
    ASSERT_TRUE(LoginAndWait(ipc));
    CRecordPlanWidget* page = ShowPlanPage(wnd);
    ASSERT_NE(nullptr, page);
    BoxAnswerer boxes;
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;

    // Run: the program starts with the user and "TimeRecord"; the page shows Running once it
    // answers.
    page->btnRun->click();
    ASSERT_TRUE(Wait([&] { return Log().contains("start user=admin mode=TimeRecord"); })) << Log().constData();
    ASSERT_TRUE(Wait([&] { return page->labRun->text() == Tr("RecordPlan.Running"); })) << Log().constData();
    EXPECT_EQ(2, ui.m_nBackupState);
    EXPECT_TRUE(page->btnRun->isChecked());
    EXPECT_TRUE(Log().contains("command qprocess::status")) << Log().constData();

    // Two channels double-clicked, saved; Cancel to the question still logs the edit.
    QTreeWidget* tree = page->treeWidget->Tree();
    for (auto dc : {std::make_pair(nvr, 1), std::make_pair(ipc, 0)}) {
        QTreeWidgetItem* item = nullptr;
        ASSERT_TRUE(Wait([&] { return (item = roadkit::FindChannel(tree, dc.first, dc.second)) != nullptr; }));
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
            up->setExpanded(true);
        tree->scrollToItem(item);
        // The click goes where the laid-out, scrolled tree shows the item.
        ASSERT_TRUE(Wait([&] {
            const QRect r = tree->visualItemRect(item);
            return r.isValid() && tree->viewport()->rect().contains(r.center()) && tree->itemAt(r.center()) == item;
        })) << "the channel lies in the tree's view";
        const int before = page->ChannelWidget->Tiles().size();
        const QPoint at = tree->visualItemRect(item).center();
        // A double click is a press, release, double-click event and release at one point.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(Wait([&] { return page->ChannelWidget->Tiles().size() == before + 1; }))
            << item->text(0).toStdString() << " at " << at.x() << "," << at.y();
    }
    ASSERT_EQ(2, page->ChannelWidget->Tiles().size());
    boxes.button = "btnCancel";
    page->btnSave->click();
    ASSERT_TRUE(Wait([&] { return boxes.texts.size() == 1; }));
    EXPECT_EQ(Tr("RecordPlan.Restart the backup progress to use the configure?"), boxes.texts[0]);
    ASSERT_TRUE(ShowsAfterTheBox(page->ChannelWidget));
    const QImage tiles = Grab(wnd);
    EXPECT_FALSE(ScreenshotCheck::SavePng(tiles, "backup_road_channels").isEmpty());

    // Today's present hour drawn Regular on the plan tab and saved; OK sends the restart.
    page->btnRecordPlan->click();
    ASSERT_EQ(1, page->stackedWidget->currentIndex());
    const int today = QDate::currentDate().dayOfWeek() % 7;
    CRecordTable* bar = page->TimeWidget->m_rows[today];
    ASSERT_TRUE(Wait([&] { return bar->isVisible() && bar->CellWidth() > 0; }));
    const int w = bar->CellWidth();
    const int a = QTime::currentTime().hour() * 2;
    const int b = std::min(a + 2, 48);
    const int y = 30 + (bar->height() - 40) / 6;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10 + a * w + w / 2, y));
    // The stroke ends where the pointer's half hour begins.
    const int endX = b == 48 ? 10 + 48 * w : 10 + b * w + w / 2;
    QTest::mouseMove(bar, QPoint(endX, y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(endX, y));
    ASSERT_EQ(a * 1800, bar->m_periods[0].Begin());
    ASSERT_EQ(b * 1800, bar->m_periods[0].End());
    boxes.button = "btnOk";
    page->TimeWidget->btnSave->click();
    ASSERT_TRUE(Wait([&] { return boxes.texts.size() == 2; }));
    for (const char* f : {"backup.xml", "backupPeriod.xml"}) {
        QByteArray out;
        EXPECT_EQ(0, RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), m_org + "/" + f}, &out)) << f << out.constData();
    }
    ASSERT_TRUE(ShowsAfterTheBox(bar));
    const QImage plan = Grab(wnd);
    EXPECT_FALSE(ScreenshotCheck::SavePng(plan, "backup_road_plan").isEmpty());
    {
        // Green exactly over the drawn span of today's top row.
        const QImage img = bar->grab().toImage();
        const int row = 30 + (bar->height() - 40) / 6;
        for (int x = 11; x < 10 + 48 * w - 1; ++x) {
            const QColor c = img.pixelColor(x, row);
            const bool green = c.green() > c.red() + 60 && c.green() > c.blue() + 40;
            const bool inside = x > 10 + a * w + 1 && x < 10 + b * w - 1;
            const bool outside = x < 10 + a * w - 1 || x > 10 + b * w + 1;
            if (inside)
                EXPECT_TRUE(green) << x;
            else if (outside)
                EXPECT_FALSE(green) << x;
        }
    }

    // The restart: the program records the two channels, and only them.
    ASSERT_TRUE(Wait([&] { return Log().contains("command qprocess::restart"); })) << Log().constData();
    EXPECT_TRUE(Log().contains(QStringLiteral("plan channels: %1_2 %2_1").arg(nvr).arg(ipc).toUtf8())) << Log().constData();
    const QString f1 = File(nvr, 1), f2 = File(ipc, 0);
    ASSERT_TRUE(Wait([&] { return Size(f1) > 50000 && Size(f2) > 50000; })) << Log().constData();
    const qint64 s1 = Size(f1);
    ASSERT_TRUE(Wait([&] { return Size(f1) > s1; }));
    EXPECT_EQ(2, QDir(m_org + "/BackupRecordPath").entryList(QDir::Files).size());
    for (const QString& f : {f1, f2}) {
        QByteArray out;
        EXPECT_EQ(0, RunTool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"), f}, &out))
            << out.constData();
        EXPECT_TRUE(out.contains("codec_name=h264")) << out.constData();
    }

    // Two operator-log rows of the edit.
    {
        std::vector<AlarmEventItem> items(64);
        std::vector<OperatorLogEntry> entries(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            entries[i].item = &items[i];
        OperatorLogQuery q;
        q.startTime = 0;
        q.endTime = QDateTime::currentSecsSinceEpoch() + 10;
        q.limit = static_cast<int32_t>(entries.size());
        q.entries = entries.data();
        int edits = 0;
        ASSERT_TRUE(Wait([&] {
            const int n = CConfigStore::GetInstance()->GetEventLogDb().QueryOperatorLogs(q);
            edits = 0;
            for (int i = 0; i < n; ++i)
                edits += QByteArray(entries[i].description) == "Edit backup configure!" ? 1 : 0;
            return edits == 2;
        })) << edits;
    }

    // Run again pauses: "Stop" after the reply, and the files stop growing. They are watched
    // for as long as 50 writes took while the program recorded (about two seconds of pictures
    // on a machine that keeps up): a program still recording would have written there.
    QElapsedTimer recording;
    recording.start();
    for (int writes = 0; writes < 50; ++writes) {
        const qint64 was = Size(f1);
        ASSERT_TRUE(Wait([&] { return Size(f1) > was; })) << writes << " writes";
    }
    const qint64 window = recording.elapsed();
    const int stopsBefore = Log().count("recording stopped");
    page->btnRun->click();
    ASSERT_TRUE(Wait([&] { return ui.m_nBackupState == 3; }));
    EXPECT_EQ(Tr("RecordPlan.Stop"), page->labRun->text());
    EXPECT_FALSE(page->btnRun->isChecked());
    ASSERT_TRUE(Wait([&] { return Log().count("recording stopped") > stopsBefore; })) << Log().constData();
    const qint64 paused = Size(f1);
    EXPECT_FALSE(PumpUntil([&] { return Size(f1) != paused; }, static_cast<int>(window)))
        << "grew within " << window << " ms after the pause";

    // A killed program is reported.
    const QList<qint64> pids = LoggedPids();
    ASSERT_EQ(1, pids.size());
    ASSERT_TRUE(Runs(pids[0]));
    boxes.texts.clear();
    ::kill(static_cast<pid_t>(pids[0]), SIGKILL);
    ASSERT_TRUE(Wait([&] { return !boxes.texts.isEmpty(); }));
    EXPECT_EQ(Tr("Tip.The backup progress brake down!"), boxes.texts[0]);
    EXPECT_EQ(0, ui.m_nBackupState);
    EXPECT_EQ(Tr("RecordPlan.Stop"), page->labRun->text());

    // Another Run; closing quits the program and exits with 773.
    page->btnRun->click();
    ASSERT_TRUE(Wait([&] { return Log().count("start user=admin mode=TimeRecord") == 2; })) << Log().constData();
    ASSERT_TRUE(Wait([&] { return page->labRun->text() == Tr("RecordPlan.Running"); })) << Log().constData();
    const qint64 second = LoggedPids().value(1);
    ASSERT_TRUE(Runs(second));
    QTimer::singleShot(0, wnd, [wnd] { wnd->on_closeBtn_clicked(true, false); });
    EXPECT_EQ(773, QApplication::exec());
    // The exit does not wait for the program: once it is gone, the close's second pass ends the
    // loop with 773 again. Awaited in a loop of its own, as the program's own loop would take it:
    // coming later, with no loop running, the exit would stay standing and end the next dialog
    // at once.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(120000);
    EXPECT_EQ(773, QApplication::exec()) << "the program's end closes again";
    guard.stop();
    ASSERT_TRUE(Wait([&] { return Log().contains("quit"); })) << Log().constData();
    EXPECT_TRUE(Wait([&] { return !Runs(second); }));
}

// Another program of the user's, started from the same file and listening on this client's port,
// is stopped: it takes the connection but never answers. Run does not take it for ours: the
// display never reads Running, the operator is told, and the program is left as it was. Once it
// is gone, Run starts our own.
TEST_F(BackupRoad, RunWithAProgramThatDoesNotAnswerIsReportedAndNeverShowsRunning)
{
    const quint16 port = backuptest::UseFreePort();
    FatherTabWidget* wnd = OpenWithStagedProgram();
    CRecordPlanWidget* page = ShowPlanPage(wnd);
    ASSERT_NE(nullptr, page);
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;

    QTemporaryDir otherOrg;
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIREO_STOWBY_ORG"), otherOrg.path());
    env.insert(QString::fromLatin1(CClient::kPortVariable), QString::number(port));
    other.setProcessEnvironment(env);
    other.start(backuptest::StowbyProgram(), {QStringLiteral("someone"), QStringLiteral("TimeRecord")});
    ASSERT_TRUE(other.waitForStarted(60000));
    ASSERT_TRUE(Wait([&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        return s.waitForConnected(200);
    })) << "the other program listens";
    const pid_t otherPid = static_cast<pid_t>(other.processId());
    ASSERT_EQ(0, ::kill(otherPid, SIGSTOP));

    BoxAnswerer boxes;
    RunDisplay shown(wnd, page);
    page->btnRun->click();
    EXPECT_EQ(Tr("RecordPlan.Stop"), page->labRun->text());
    EXPECT_FALSE(page->btnRun->isChecked());
    ASSERT_TRUE(Wait([&] { return !boxes.texts.isEmpty(); })) << "the operator is told";
    EXPECT_EQ(QStringList{Tr(CClient::kNoAnswerMessage)}, boxes.texts);
    EXPECT_EQ(0, ui.m_nBackupState);
    EXPECT_EQ(Tr("RecordPlan.Stop"), page->labRun->text());
    EXPECT_FALSE(page->btnRun->isChecked());
    EXPECT_FALSE(shown.texts.contains(Tr("RecordPlan.Running"))) << qPrintable(shown.texts.join('|'));
    EXPECT_FALSE(Log().contains("start user=")) << "no program of ours was started";
    EXPECT_EQ(QProcess::Running, other.state());

    // Gone: the next Run starts ours.
    ::kill(otherPid, SIGKILL);
    ASSERT_TRUE(other.waitForFinished(60000));
    page->btnRun->click();
    ASSERT_TRUE(Wait([&] { return Log().contains("start user=admin mode=TimeRecord"); })) << Log().constData();
    ASSERT_TRUE(Wait([&] { return page->labRun->text() == Tr("RecordPlan.Running"); })) << Log().constData();
    EXPECT_EQ(2, ui.m_nBackupState);
    EXPECT_TRUE(page->btnRun->isChecked());
    EXPECT_EQ(1, boxes.texts.size()) << qPrintable(boxes.texts.join('|'));
}

// Another program holds the client's port and no backup program runs: Run starts ours, which
// cannot listen and ends. The display never reads Running, and the operator is told why.
TEST_F(BackupRoad, RunWithThePortTakenNeverShowsRunningAndSaysWhy)
{
    backuptest::FakeStowby other(backuptest::UseFreePort());
    other.defaultReply = "qprocess::start\n";   // it even answers as the program would
    FatherTabWidget* wnd = OpenWithStagedProgram();
    CRecordPlanWidget* page = ShowPlanPage(wnd);
    ASSERT_NE(nullptr, page);
    CSharedUiState& ui = CAppContext::GetInstance()->m_UiState;

    BoxAnswerer boxes;
    RunDisplay shown(wnd, page);
    page->btnRun->click();
    ASSERT_TRUE(Wait([&] { return !boxes.texts.isEmpty(); })) << "the operator is told\n" << Log().constData();
    EXPECT_EQ(Tr(CClient::kPortTakenMessage).toStdString(), boxes.texts.join('|').toStdString());
    EXPECT_FALSE(ScreenshotCheck::SavePng(boxes.pictures.value(0), "backup_road_port_taken").isEmpty());
    EXPECT_TRUE(Log().contains("cannot listen on port")) << Log().constData();
    EXPECT_EQ(0, ui.m_nBackupState);
    EXPECT_EQ(Tr("RecordPlan.Stop"), page->labRun->text());
    EXPECT_FALSE(page->btnRun->isChecked());
    EXPECT_FALSE(shown.texts.contains(Tr("RecordPlan.Running"))) << qPrintable(shown.texts.join('|'));
    EXPECT_EQ(0, other.connections) << "the other program was taken for ours";
}

}  // namespace

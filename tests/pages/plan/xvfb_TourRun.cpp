// A tour played under Xvfb with the real main window, logic layer, NorvSDK and simulated
// devices. A plan of two tasks is built on the Tour & Task page through the task editor
// (20 s of four windows, window 0 turning between two channels every 5 s; then 10 s of one
// window), saved and announced. Started as the live view's tour button starts it, the tour
// lays out a live grid bound as live page 0: four windows of decoded video, then one, then
// four again, grabbed into build/screenshots/tour_run_*.png. Stopping closes the tour's
// windows and leaves the operator's own video playing.

#include "RoadKit.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>

#include "../core/ScreenshotCheck.h"
#include "TourPageFixture.h"
#include "core/InitLanguage.h"
#include "logic/AlarmHandle.h"
#include "logic/LogicMdl.h"
#include "logic/LoginDeviceMdl.h"
#include "mainframe/GuiCenter.h"
#include "mainframe/MonitorHandle.h"
#include "pages/plan/ProjectCommandHandler.h"
#include "pages/plan/TasksWidget.h"
#include "pages/plan/TourTaskWidget.h"
#include "platform/devsim/DevSim.h"
#include "store/RecordFileIndex.h"
#include "widgets/IconButton.h"

using namespace bridgetest;

namespace {

const char* kDevices = R"(<devsim speed="1">
  <media id="v" path="media/h264_360p25.h264" codec="h264" fps="25" width="640" height="360"/>
  <device maker="norv" name="Front" address="10.7.0.1" port="6036" user="admin" password="123456" type="1">
    <channel index="0" name="Gate" main="v" sub="v"/>
    <channel index="1" name="Yard" main="v" sub="v"/>
    <channel index="2" name="Hall" main="v" sub="v"/>
    <channel index="3" name="Dock" main="v" sub="v"/>
  </device>
  <device maker="norv" name="Back" address="10.7.0.2" port="6036" user="admin" password="123456" type="2">
    <channel index="0" name="Door" main="v" sub="v"/>
  </device>
</devsim>)";

class TourRun : public roadkit::RoadTest
{
protected:
    void SetUp() override
    {
        StartScratchRoad(kDevices);
    }
    void TearDown() override
    {
        CProjectCommandHandler::ReleaseInstance();
        m_grid.reset();
        CAppContext::GetInstance()->m_UiState.m_nTourRunning = 0;
        CAppContext::GetInstance()->m_UiState.m_nRunningTourPlan = -1;
        RoadTest::TearDown();
    }
    void MakeLiveGrid()
    {
        m_grid = std::make_unique<CVistrel>(nullptr, WND_TYPE_MONITOR, 64);
        m_grid->setGeometry(0, 0, 960, 600);
        m_grid->show();
        PumpUntil([] { return false; }, 300);
        for (int i = 0; i < 64; ++i) {
            auto* target = static_cast<QWidget*>(m_grid->GetHWND(i));
            CAppContext::GetInstance()->BindLiveWnd(target, static_cast<uint32_t>(target->winId()), i, 0);
        }
        CVistrel* grid = m_grid.get();
        QObject::connect(m_wnd.get(), &FatherTabWidget::sig_ChangeShowWnd, grid, [grid](int n) {
            grid->SetShowWndNo(n);
        });
        QObject::connect(m_wnd.get(), &FatherTabWidget::sig_EnableRefresWnd, grid, [grid](int id, bool on) {
            if (id / 1000 != 0)
                return;
            grid->EnableRefresh(id % 1000, on);
            if (on)
                grid->ResetWnd(id % 1000);   // a closed window returns to its idle look
        });
    }
    CWindowState* Live(int i) { return CAppContext::GetInstance()->GetLiveWndState(0, i); }
    bool TourShows(int i) { return Live(i)->m_nPlayState == 1 && Live(i)->m_nWndType == 3; }
    QImage Grab()
    {
        PumpUntil([] { return false; }, 300);
        return m_grid->screen()->grabWindow(0, m_grid->x(), m_grid->y(), m_grid->width(), m_grid->height()).toImage();
    }
    // The rectangle of a shown window inside the grid's grab.
    QRect WindowRect(int i)
    {
        auto* target = static_cast<QWidget*>(m_grid->GetHWND(i));
        return QRect(target->mapTo(m_grid.get(), QPoint(0, 0)), target->size()).adjusted(4, 4, -4, -4);
    }
    // Decoded video has many colours; an idle or hidden window a few.
    bool Pictured(const QImage& shot, int i) { return ScreenshotCheck::DistinctColours(shot, WindowRect(i)) > 200; }
    bool WaitPictured(const std::vector<int>& windows, QImage* shot, int ms = 30000)
    {
        return PumpUntil(
            [&] {
                *shot = Grab();
                for (int i : windows)
                    if (!Pictured(*shot, i))
                        return false;
                return true;
            },
            ms);
    }

    std::unique_ptr<CVistrel> m_grid;
};

TEST_F(TourRun, APlanBuiltOnThePageTurnsTheLiveGrid)
{
    ASSERT_TRUE(m_mgr->GetDeviceSdk(0)) << "NorvSDK is staged";
    const int front = m_store->AddDevice("Front", "10.7.0.1", 6036, 1, 4);
    const int back = m_store->AddDevice("Back", "10.7.0.2", 6036, 2, 1);
    ASSERT_EQ(0, m_store->Store()->SaveDeviceXml());
    const QString schemePath = m_store->Folder() + "/MonitorScheme.xml";

    // The whole main window, its logic layer started over the simulated devices' players.
    OpenMainWindow();
    CMonitorHandle* mon = CMonitorHandle::GetInstance();
    mon->LoginDevice(front);
    mon->LoginDevice(back);
    ASSERT_TRUE(PumpUntil([&] { return m_store->Store()->GetDeviceState(front) == DEVSTATE_LOGGED_IN
                                       && m_store->Store()->GetDeviceState(back) == DEVSTATE_LOGGED_IN; },
                          30000));
    MakeLiveGrid();

    // The plan, built on the Tour & Task page through the editor.
    CTourTaskWidget* page = CGuiCenter::GetInstance()->GetTourTaskWidget();
    ASSERT_NE(page, nullptr);
    page->setGeometry(980, 0, 900, 560);
    page->show();
    QSignalSpy combo(m_wnd.get(), &FatherTabWidget::sig_updateCmbTourPlan);
    page->AddButton()->click();
    XMLPlan* plan = CTourTaskWidget::PlanOf(page->PlanList()->currentItem());
    ASSERT_NE(plan, nullptr);
    const int planId = plan->GetId();
    auto addTask = [&](const std::function<void(CTaskEditDialog*)>& edit) {
        tourtest::ModalDriver driver;
        driver.edit = edit;
        qobject_cast<QPushButton*>(page->Tasks()->Tiles()[0])->click();
        ASSERT_TRUE(driver.texts.isEmpty()) << driver.texts.join('|').toStdString();
    };
    addTask([&](CTaskEditDialog* dlg) {
        dlg->NameEdit()->setText("Four");
        dlg->TimeEdit()->setText("20");
        dlg->StayEdit()->setText("5");
        tourtest::Drop(*dlg, front, 0, 0);
        tourtest::Drop(*dlg, front, 1, 0);
        dlg->StayEdit()->setText("20");
        tourtest::Drop(*dlg, front, 2, 1);
        tourtest::Drop(*dlg, front, 3, 2);
        tourtest::Drop(*dlg, back, 0, 3);
        dlg->Grid()->SetActiveWnd(0);
        PumpUntil([] { return false; }, 300);
        EXPECT_FALSE(ScreenshotCheck::SavePng(dlg->grab().toImage(), "tour_run_editor").isEmpty());
    });
    addTask([&](CTaskEditDialog* dlg) {
        dlg->NameEdit()->setText("One");
        dlg->TimeEdit()->setText("10");
        ASSERT_TRUE(tourtest::PickSplit(dlg->Grid(), 1));
        dlg->StayEdit()->setText("10");
        tourtest::Drop(*dlg, back, 0, 0);
    });
    ASSERT_EQ(plan->TaskCount(), 2);
    EXPECT_EQ(plan->TaskAt(0)->GetWindow(0)->ChannelCount(), 2);
    EXPECT_EQ(plan->TaskAt(1)->GetWindowCount(), 1);
    EXPECT_GE(combo.count(), 1);
    QProcess lint;
    lint.start("xmllint", {"--noout", schemePath});
    ASSERT_TRUE(lint.waitForFinished(20000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    PumpUntil([] { return false; }, 300);   // the new tiles are shown from the event loop
    const QImage pageShot = page->grab().toImage();
    EXPECT_FALSE(ScreenshotCheck::SavePng(pageShot, "tour_run_page").isEmpty());
    page->hide();

    // Started as the tour button starts it.
    CProjectCommandHandler* handler = CProjectCommandHandler::GetInstance();
    handler->m_runner.SetPlan(plan, true);
    ASSERT_TRUE(handler->m_runner.Start());
    CAppContext::GetInstance()->m_UiState.m_nTourRunning = 1;
    CAppContext::GetInstance()->m_UiState.m_nRunningTourPlan = planId;

    QImage shot;
    ASSERT_TRUE(PumpUntil([&] { return m_grid->WindowsPerPage() == 4 && TourShows(0) && TourShows(3); }, 20000));
    EXPECT_TRUE(WaitPictured({0, 1, 2, 3}, &shot)) << "four windows of decoded video";
    const QString four = ScreenshotCheck::SavePng(shot, "tour_run_four");
    EXPECT_FALSE(four.isEmpty());
    const int firstChannel = Live(0)->m_nChannel;
    ASSERT_TRUE(PumpUntil([&] { return TourShows(0) && Live(0)->m_nChannel != firstChannel; }, 12000))
        << "window 0 turns to its second channel";

    ASSERT_TRUE(PumpUntil([&] { return m_grid->WindowsPerPage() == 1 && TourShows(0); }, 25000));
    EXPECT_EQ(Live(0)->m_nDevID, back);
    EXPECT_TRUE(WaitPictured({0}, &shot)) << "one window of decoded video";
    EXPECT_FALSE(Live(1)->m_nPlayState == 1 && Live(1)->m_nWndType == 3);
    const QString one = ScreenshotCheck::SavePng(shot, "tour_run_one");
    EXPECT_FALSE(one.isEmpty());
    EXPECT_NE(QImage(four), QImage(one));

    ASSERT_TRUE(PumpUntil([&] { return m_grid->WindowsPerPage() == 4 && TourShows(0) && TourShows(3); }, 20000));
    EXPECT_TRUE(WaitPictured({0, 1, 2, 3}, &shot)) << "four windows again";
    EXPECT_FALSE(ScreenshotCheck::SavePng(shot, "tour_run_four_again").isEmpty());

    // The operator opens video of his own in window 2; stopping the tour leaves it playing. He
    // asks for the main stream: window 0 of the tour may be showing the channel's sub stream right
    // now, and a second live window of a playing stream is refused. When window 0 shows it, both
    // windows share the stream and the picture moves to window 2 as window 0 closes.
    mon->OpenVideo(front, 0, 1, 2, 1, 1, 0, 0, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Live(2)->m_nPlayState == 1 && Live(2)->m_nWndType == 1; }, 10000));
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(handler->m_runner.Stop());
    EXPECT_LT(stopping.elapsed(), 1100);
    CAppContext::GetInstance()->m_UiState.m_nTourRunning = 0;
    CAppContext::GetInstance()->m_UiState.m_nRunningTourPlan = -1;
    ASSERT_TRUE(PumpUntil([&] { return CAppContext::GetInstance()->MailboxCount() == 0; }));
    for (int i : {0, 1, 3})
        EXPECT_EQ(Live(i)->m_nPlayState, 0) << i;
    EXPECT_EQ(Live(2)->m_nPlayState, 1);
    EXPECT_EQ(Live(2)->m_nWndType, 1);
    // Stop joined the pacing thread: every tick it posted is queued by now. Delivered, and whatever
    // they asked of the devices answered, they change nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(PumpUntil([&] { return CAppContext::GetInstance()->MailboxCount() == 0; }));
    EXPECT_TRUE(Live(2)->m_nPlayState == 1 && Live(2)->m_nWndType == 1) << "no tick after the stop";
    EXPECT_TRUE(WaitPictured({2}, &shot, 10000)) << "the operator's window still shows video";
    EXPECT_FALSE(ScreenshotCheck::SavePng(shot, "tour_run_stopped").isEmpty());
}

}  // namespace

// Cells in a recording grid: window messages, buttons, the instant-playback bar, reset,
// the floating-title rules and the close request of the picture label.

#include <QCursor>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

#include "FakeGrid.h"
#include "VistrelTestTree.h"
#include "vistrel/QMyLabel.h"
#include "vistrel/QSubWidget.h"
#include "vistrel/TimePlayBackWidget.h"
#include "vistrel/VideoWidget.h"

namespace {

// The values are passed on as the window type by MakeCell, so their order matters.
enum Kind { Live, Alarm, Playback, Tour };

// Builds a cell of the class that matches the kind and hands it to the caller. In a loop the
// previous cell is destroyed with each pass, so no title, flag or bar carries over to the next
// case. The kind must be one of the four enumerators, because the pointer is used right after the
// switch.
std::unique_ptr<CVideoWidget> MakeCell(Kind kind, FakeGrid* grid, int index)
{
    CVideoWidget* cell = nullptr;
    switch (kind)
    {
    case Live: cell = new CMonitorWidget(grid, index); break;
    case Alarm: cell = new CAlarmWidget(grid, index); break;
    case Playback: cell = new CPlaybackWidget(grid, index); break;
    case Tour: cell = new CTourWidget(grid, index); break;
    }
    cell->SetWndType(int(kind));
    return std::unique_ptr<CVideoWidget>(cell);
}

// The tree comes before the grid because its constructor creates the QApplication, which must
// exist before any widget. Members are destroyed in reverse, so the grid goes first.
class Cells : public ::testing::Test
{
protected:
    VistrelTree tree;
    FakeGrid grid;
};

}  // namespace

// Part 2 arrives first and stands alone as "Ch1"; part 1 then goes in front of it. The blank in
// "Door Ch1" belongs to part 1 itself. Each part sends the whole joined title to the grid.
TEST_F(Cells, TitlePartsJoinWithoutSeparatorAndSpeedMessagesLeaveLiveAndAlarmCellsAlone)
{
    for (Kind kind : {Live, Alarm})
    {
        auto cell = MakeCell(kind, &grid, 2);
        grid.calls.clear();
        cell->EmitWndMessage(WND_MSG_TITLE_PART2, 0, "Ch1");
        EXPECT_EQ(cell->FullTitle(), "Ch1");
        cell->EmitWndMessage(WND_MSG_TITLE_PART1, 0, "Door ");
        EXPECT_EQ(cell->FullTitle(), "Door Ch1");
        EXPECT_EQ(grid.calls, QStringList({"setText Ch1 2", "setText Door Ch1 2"}));
        grid.calls.clear();
        // 2048 would read "2X" in a playback cell. Here neither it nor the unknown message type 2
        // may change the title, the speed or the grid's list.
        cell->EmitWndMessage(WND_MSG_SPEED, 2048, "x");
        cell->EmitWndMessage(WndMessage_type(2), 0, "y");
        EXPECT_EQ(cell->FullTitle(), "Door Ch1");
        EXPECT_EQ(cell->SpeedText(), "");
        EXPECT_TRUE(grid.calls.isEmpty()) << kind;
        cell->EmitWndMessage(WND_MSG_TEXT, 0, "Alarm!");
        EXPECT_EQ(cell->Surface()->GetLabel()->DisplayText(), "Alarm!");
    }
}

TEST_F(Cells, TitleButtonsReachTheGridInOrder)
{
    // The presses are sent in turn to one new live cell; record is the state of its record flag
    // afterwards.
    struct Case { std::vector<Btn_type_EX> presses; QStringList calls; bool record; };
    // Closing the video first switches the window's mouse messages off ("setMousMsg 3 0") and only
    // then reports button 9. Record is a toggle: the second press sends "setChecked 1 0 3" and
    // leaves the flag off, while both presses report the same "button 3 1".
    const Case cases[] = {
        {{BTN_END_REMOTE}, {"setMousMsg 3 0"}, false},
        {{BTN_CLOSE_VIDEO}, {"setMousMsg 3 0", "button 3 9"}, false},
        {{BTN_RECORD}, {"setChecked 1 1 3", "button 3 1"}, true},
        {{BTN_RECORD, BTN_RECORD}, {"setChecked 1 1 3", "button 3 1", "setChecked 1 0 3", "button 3 1"}, false},
        {{BTN_SNAPSHOT}, {"button 3 3"}, false},
    };
    for (const Case& c : cases)
    {
        auto cell = MakeCell(Live, &grid, 3);
        grid.calls.clear();
        for (Btn_type_EX b : c.presses)
            cell->slot_wndBtnClick(b);
        EXPECT_EQ(grid.calls, c.calls) << c.calls.join(',').toStdString();
        EXPECT_EQ(cell->btncheck(BTN_RECORD), c.record);
    }
}

TEST_F(Cells, InstantPlaybackBarOpensOnceAndReportsEachSwitch)
{
    auto cell = MakeCell(Live, &grid, 1);
    grid.calls.clear();
    cell->SetPlayBackSliderPos(10, 0);
    cell->ClosePlayBackSlider();
    EXPECT_TRUE(grid.calls.isEmpty()) << "nothing to close or move";

    cell->OpenPlayBackSlider();
    CTimePlayBackWidget* bar = cell->PlayBackBar();
    ASSERT_TRUE(bar);
    // A second open must keep the existing bar: same pointer, one child, and a single "setChecked
    // 5 1 1" for both calls.
    cell->OpenPlayBackSlider();
    EXPECT_EQ(cell->PlayBackBar(), bar);
    EXPECT_EQ(cell->findChildren<CTimePlayBackWidget*>().size(), 1);
    EXPECT_EQ(grid.calls, QStringList({"setChecked 5 1 1"}));
    // The open bar is reported to the grid's button only; the cell's own flag for it stays off.
    EXPECT_FALSE(cell->btncheck(BTN_INSTANT_PLAYBACK));

    QLayout* layout = cell->layout();
    ASSERT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), cell->Surface());
    EXPECT_EQ(layout->itemAt(1)->widget(), bar);

    QSignalSpy stop(&grid, SIGNAL(sig_btnStopClick(int,bool)));
    QSignalSpy seek(&grid, SIGNAL(sig_ReplaySeek(int,int)));
    QSignalSpy close(&grid, SIGNAL(sig_btnCloseClick(int)));
    bar->StopButton()->click();
    bar->Slider()->setValue(300);
    // Setting the value does not seek by itself. The release does, and it carries the value the
    // slider has then, so exactly one seek to 300 is expected for window 1.
    emit bar->Slider()->sliderReleased();
    bar->CloseButton()->click();
    ASSERT_EQ(stop.count(), 1);
    EXPECT_EQ(stop.at(0), QVariantList({1, true}));
    ASSERT_EQ(seek.count(), 1);
    EXPECT_EQ(seek.at(0), QVariantList({1, 300}));
    EXPECT_EQ(close.count(), 1);

    grid.calls.clear();
    cell->SetPlayBackSliderPos(500, 0);
    EXPECT_EQ(bar->Slider()->value(), 500);
    cell->ClosePlayBackSlider();
    // Two reports are expected: the position update marks button 5 as checked again, then closing
    // unchecks it.
    EXPECT_EQ(grid.calls, QStringList({"setChecked 5 1 1", "setChecked 5 0 1"}));
    EXPECT_FALSE(cell->PlayBackBar());
    EXPECT_EQ(layout->count(), 1);
}

// Every piece of state is changed first, so that a value left over by the reset shows up. The grid
// must hear that the playback bar closed before it is told to hide the title.
TEST_F(Cells, ResetClearsTheWindowInOrder)
{
    auto cell = MakeCell(Playback, &grid, 4);
    EXPECT_EQ(cell->SpeedText(), "1X");
    cell->EnableRefresh(false);
    cell->SetFunctionParam(2);
    cell->EmitWndMessage(WND_MSG_TITLE_PART1, 0, "A");
    cell->EmitWndMessage(WND_MSG_TEXT, 0, "text");
    cell->SetBtnCheck(BTN_AUDIO, true);
    cell->OpenPlayBackSlider();
    grid.calls.clear();
    cell->ResetWnd();
    EXPECT_EQ(grid.calls, QStringList({"setChecked 5 0 4", "hideTitle 4"}));
    EXPECT_TRUE(cell->UpdateEnable());
    EXPECT_EQ(cell->Surface()->GetLabel()->DisplayText(), "");
    EXPECT_EQ(cell->FullTitle(), "");
    EXPECT_FALSE(cell->btncheck(BTN_AUDIO));
    EXPECT_EQ(cell->SpeedText(), "") << "a reset playback cell has no speed until the next message";
    EXPECT_FALSE(cell->PlayBackBar());
}

TEST_F(Cells, PlaybackSpeedCodes)
{
    // The factor is the code divided by 1024: 256 gives 1/4X and 4096 gives 4X. Code 0 also means
    // normal speed. Anything else yields an empty text, even powers of two just outside the range
    // such as 64 and 16384.
    const std::pair<int, const char*> codes[] = {{0, "1X"},      {128, "1/8X"}, {256, "1/4X"}, {512, "1/2X"},
                                                 {1024, "1X"},   {2048, "2X"},  {4096, "4X"},  {8192, "8X"},
                                                 {1, ""},        {64, ""},      {16384, ""}};
    auto cell = MakeCell(Playback, &grid, 0);
    for (const auto& c : codes)
    {
        cell->EmitWndMessage(WND_MSG_SPEED, c.first, QString());
        EXPECT_EQ(cell->SpeedText(), c.second) << c.first;
    }
    cell->EmitWndMessage(WND_MSG_TITLE_PART2, 0, "B");
    EXPECT_EQ(cell->FullTitle(), "B");

    grid.calls.clear();
    // The cast holds because MakeCell built a CPlaybackWidget for this kind. The click makes the
    // window active before it reports button 17.
    static_cast<CPlaybackWidget*>(cell.get())->slot_configClicked();
    EXPECT_EQ(grid.calls, QStringList({"active 0", "button 0 17"}));
}

TEST_F(Cells, SurfaceEventsCarryTheWindowIndex)
{
    auto cell = MakeCell(Live, &grid, 6);
    grid.calls.clear();
    emit cell->Surface()->sig_rightBtnClick();
    // The 99 sent by the surface must not get through: the cell puts in its own index, so the grid
    // sees "dbclick 6 1". A right click and an alarm stop each activate their window first.
    emit cell->Surface()->DoubleClickVideoWidget(99, 1);
    emit cell->Surface()->action(cell->Surface());
    static_cast<CAlarmWidget*>(MakeCell(Alarm, &grid, 7).release())->slot_onStopClick();
    EXPECT_EQ(grid.calls, QStringList({"active 6", "right 6", "dbclick 6 1", "active 6", "active 7", "button 7 0"}));

    QSignalSpy ptz(&grid, SIGNAL(sig_SendPtzCommand(int,int,int)));
    emit cell->Surface()->sig_sendPtzCommand(21, 1);
    ASSERT_EQ(ptz.count(), 1);
    EXPECT_EQ(ptz.at(0), QVariantList({6, 21, 1}));
}

TEST_F(Cells, CloseRequestFromAWorkerBecomesStopOfTheWindow)
{
    grid.resize(200, 200);
    auto cell = MakeCell(Live, &grid, 5);
    cell->resize(200, 200);
    grid.show();
    cell->show();
    // The window id is read here, on the GUI thread, and the worker gets only the number, since
    // widgets must not be touched from other threads.
    const uint32_t id = uint32_t(cell->Surface()->GetLabel()->winId());
    grid.calls.clear();
    std::thread worker([&] { Vistrel_PostWindowMessage(id, kVistrelCloseMessage); });
    worker.join();
    // Joining the worker does not mean the request has been handled. The wait runs the event loop
    // until the grid records something, for at most ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.calls.isEmpty(); }, 10000));
    EXPECT_EQ(grid.calls, QStringList({"button 5 0"}));
}

TEST_F(Cells, FloatingTitleByEnterLeaveAndResize)
{
    struct Case { Kind kind; bool videoShown; bool shows; };
    // A live cell shows the title only while it has video, an alarm cell does so without video,
    // and a tour cell not even with it.
    const Case cases[] = {
        {Live, false, false}, {Live, true, true}, {Alarm, false, true}, {Tour, true, false}, {Playback, true, true},
    };
    grid.resize(400, 300);
    grid.show();
    for (const Case& c : cases)
    {
        auto cell = MakeCell(c.kind, &grid, 1);
        cell->setGeometry(0, 0, 200, 150);
        cell->show();
        // Refreshing switched off is how a cell is told that video is being shown, hence the
        // negation.
        cell->EnableRefresh(!c.videoShown);
        grid.title = -1;
        grid.calls.clear();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(cell.get(), &enter);
        EXPECT_EQ(grid.calls, c.shows ? QStringList({"showTitle 1"}) : QStringList()) << c.kind;
        // the title already over this window is not asked for again on enter ...
        grid.calls.clear();
        QApplication::sendEvent(cell.get(), &enter);
        EXPECT_TRUE(grid.calls.isEmpty());
        // ... but follows a resize while the cursor is inside
        QCursor::setPos(grid.mapToGlobal(QPoint(50, 50)));
        cell->resize(180, 140);
        EXPECT_EQ(grid.calls, c.shows ? QStringList({"showTitle 1"}) : QStringList()) << c.kind;
        // leaving while the cursor is still inside (onto the title) keeps it
        grid.calls.clear();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(cell.get(), &leave);
        EXPECT_TRUE(grid.calls.isEmpty());
        // The point (350, 250) is inside the 400 x 300 grid but outside the cell, now 180 x 140.
        // The same leave event hides the title this time, because the cursor position decides and
        // not the event alone.
        QCursor::setPos(grid.mapToGlobal(QPoint(350, 250)));
        QApplication::sendEvent(cell.get(), &leave);
        EXPECT_EQ(grid.calls, c.shows ? QStringList({"hideTitle 1"}) : QStringList()) << c.kind;
    }
}

TEST_F(Cells, TourTextAndRenderWidget)
{
    auto cell = MakeCell(Tour, &grid, 3);
    cell->SetTourText(12);
    EXPECT_EQ(cell->Surface()->GetLabel()->DisplayText(), "12 " + TranslateText("channels"));
    EXPECT_EQ(cell->Surface()->GetLabel()->TourMode(), 1);
    EXPECT_FALSE(cell->TitleAllowed());
    EXPECT_EQ(cell->GetIndex(), 3);
    EXPECT_EQ(cell->GetRenderWidget(), cell->Surface()->GetLabel());
}

TEST(InstantPlaybackBar, DragHoldsUpdatesAndPauseToggles)
{
    // There is no fixture here to create the application, and the bar is a widget.
    VistrelTestApp();
    CTimePlayBackWidget bar;
    QSignalSpy seek(&bar, SIGNAL(sig_ReplaySeek(int)));
    QSignalSpy pause(&bar, SIGNAL(sig_btnStopClick(bool)));
    bar.SetPlayBackSliderPos(100, 0);
    // The press is emitted by hand to begin a drag. Until the release, the update to 200 must not
    // move the slider away from 700, and the seek then reports 700.
    emit bar.Slider()->sliderPressed();
    bar.Slider()->setValue(700);
    bar.SetPlayBackSliderPos(200, 0);
    EXPECT_EQ(bar.Slider()->value(), 700) << "an update during a drag is dropped";
    emit bar.Slider()->sliderReleased();
    ASSERT_EQ(seek.count(), 1);
    EXPECT_EQ(seek.at(0).at(0).toInt(), 700);
    bar.SetPlayBackSliderPos(2000, 0);
    EXPECT_EQ(bar.Slider()->value(), 1000) << "clamped after the release";

    bar.StopButton()->click();
    bar.StopButton()->click();
    ASSERT_EQ(pause.count(), 2);
    EXPECT_TRUE(pause.at(0).at(0).toBool());
    EXPECT_FALSE(pause.at(1).at(0).toBool());
}

TEST(InstantPlaybackBar, TooltipInLocalTime)
{
    VistrelTestApp();
    const QByteArray saved = qgetenv("TZ");
    // In the POSIX notation the sign is reversed: UTC-8 is eight hours ahead of UTC, so second 0
    // reads 08:00:00. tzset makes the C library take up the change.
    qputenv("TZ", "UTC-8");
    tzset();
    CTimePlayBackWidget bar;
    bar.SetPlayBackSliderPos(0, 0);
    EXPECT_EQ(bar.Slider()->toolTip(), "1970.01.01 08:00:00");
    // A null array means the variable was not set at all, which differs from set but empty. The
    // zone is process-wide, so it must be put back for the tests that follow.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

#include "moc_FakeGrid.cpp"

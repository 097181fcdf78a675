// The playback page over the real logic layer, the staged NorvSDK and player and the simulated
// demo devices, offscreen: the demo NVR's two channels are searched for today, a recording plays
// by file (pictures painted, the file slider rising, the next entry taken at the file's end), both
// channels play by time from the ruler, pause, seek and change speed together, a snapshot and a
// clip are taken and the clip plays as a local file; a live recording of the NVR is found by the
// local panel and played to its end.

#include "PlaybackRoad.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

using namespace pbroad;

namespace {

TEST_F(PlaybackRoad, SearchPlayByFileAndTimeSnapshotClipAndLiveRecording)
{
    SearchTwoChannels();
    if (HasFatalFailure())
        return;
    CSeachResultsDialog* results = m_page->ResultsDialog();
    QTableWidget* rows = results->Table();
    const KX_Record_File_Info first = *results->RowRecord(0);
    const KX_Record_File_Info second = *results->RowRecord(1);
    EXPECT_EQ(At(6, 0, 0), first.StartTime);
    EXPECT_EQ(At(6, 30, 0), second.StartTime);
    // The ruler: timed colour over the morning's runs, the alarm colour from 13:00, nothing at night.
    const std::vector<uint32_t>& line = m_page->PageTimeLine();
    EXPECT_EQ(CPlaybackHandle::RecordColour(3), line[6 * 3600 + 10]);
    EXPECT_EQ(CPlaybackHandle::RecordColour(1), line[13 * 3600 + 10]);
    EXPECT_EQ(CPlaybackHandle::kNoRecord, line[3 * 3600]);

    // By file: the first two rows into window 0.
    Activate(0);
    rows->item(0, 0)->setCheckState(Qt::Checked);
    rows->item(1, 0)->setCheckState(Qt::Checked);
    results->PlaySelectedButton()->click();
    ASSERT_EQ(2, W(0)->m_nPlayState);
    EXPECT_EQ(0, W(0)->m_nPlayMode);
    ASSERT_TRUE(PaintsMore(kFirstPort, 10)) << PaintedOn(kFirstPort);
    QSlider* slider = FileSlider();
    ASSERT_NE(nullptr, slider);
    ASSERT_TRUE(PumpUntil([&] { return slider->value() >= 1; }, 30000)) << slider->value();
    const int early = slider->value();
    ASSERT_TRUE(PumpUntil([&] { return slider->value() > early; }, 30000)) << slider->value();
    // Seek close to the file's end: the end (10000) moves the window on to the second entry.
    emit m_page->Grid()->sig_SliderMoved(0, 997);
    ASSERT_TRUE(PumpUntil([&] { return W(0)->m_nRangeStart == static_cast<uint32_t>(second.StartTime); }, 60000))
        << W(0)->m_nRangeStart;
    EXPECT_EQ(2, W(0)->m_nPlayState);
    EXPECT_TRUE(PaintsMore(kFirstPort, 10)) << "the second entry plays";
    Click(0, BTN_STOP);
    EXPECT_EQ(0, W(0)->m_nPlayState);

    // Both channels by time from about 09:00, double-clicked on the ruler of the idle window.
    Activate(0);
    QSignalSpy positions(m_page, SIGNAL(sig_wndPose(int, qulonglong, bool)));
    const QTime from = DoubleClickRuler(9, 0);
    ASSERT_TRUE(from.isValid()) << "the ruler shows";
    EXPECT_LT(std::abs(from.secsTo(QTime(9, 0))), 15 * 60) << from.toString().toStdString();
    ASSERT_EQ(2, W(0)->m_nPlayState);
    ASSERT_EQ(2, W(1)->m_nPlayState);
    EXPECT_EQ(1, W(0)->m_nPlayMode);
    EXPECT_TRUE(CPlaybackHandle::GetInstance()->IsSyncPlay());
    ASSERT_TRUE(PaintsMore(kFirstPort, 10) && PaintsMore(kFirstPort + 1, 10))
        << PaintedOn(kFirstPort) << " " << PaintedOn(kFirstPort + 1);
    const int64_t start = QDateTime(m_today, from).toSecsSinceEpoch();
    ASSERT_TRUE(PumpUntil([&] { return LastTimePosition(positions, 0) >= start; }, 30000));
    EXPECT_LT(LastTimePosition(positions, 0), start + 600);

    // Pause: both windows stop painting; play again: both paint.
    Click(0, BTN_PLAY);
    EXPECT_TRUE(W(0)->m_bPlayFlag1);
    EXPECT_TRUE(W(1)->m_bPlayFlag1);
    uint64_t held0 = 0, held1 = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            held0 = PaintedOn(kFirstPort);
            held1 = PaintedOn(kFirstPort + 1);
            PumpUntil([] { return false; }, 1500);
            return PaintedOn(kFirstPort) == held0 && PaintedOn(kFirstPort + 1) == held1;
        },
        30000))
        << "paused windows keep painting";
    Click(0, BTN_PLAY);
    EXPECT_FALSE(W(0)->m_bPlayFlag1);
    EXPECT_TRUE(PaintsMore(kFirstPort, 10) && PaintsMore(kFirstPort + 1, 10));

    // Seek on the ruler: both windows go on from about 11:00.
    const QTime later = DoubleClickRuler(11, 0);
    ASSERT_TRUE(later.isValid());
    const int64_t seekTo = QDateTime(m_today, later).toSecsSinceEpoch();
    ASSERT_GT(seekTo, start + 3600);
    ASSERT_TRUE(PumpUntil([&] { return LastTimePosition(positions, 0) >= seekTo; }, 30000))
        << QDateTime::fromSecsSinceEpoch(LastTimePosition(positions, 0)).toString().toStdString();
    EXPECT_LT(LastTimePosition(positions, 0), seekTo + 600);
    EXPECT_TRUE(PaintsMore(kFirstPort + 1, 10));

    // Faster, then back to normal speed, both windows at once.
    QSignalSpy speeds(m_page, SIGNAL(sig_SetSpeedInfo(int, int)));
    Click(0, BTN_FAST);
    EXPECT_EQ(2048, W(0)->m_nSpeed);
    EXPECT_EQ(2048, W(1)->m_nSpeed);
    EXPECT_EQ(2, speeds.count());
    EXPECT_TRUE(PaintsMore(kFirstPort, 10) && PaintsMore(kFirstPort + 1, 10));
    Click(0, BTN_SLOW);
    EXPECT_EQ(1024, W(0)->m_nSpeed);
    EXPECT_EQ(1024, W(1)->m_nSpeed);

    // A snapshot of window 0 that QImage reads.
    const QString picFolder = CAppContext::GetInstance()->m_Settings.m_strPicturePath;
    Click(0, BTN_SNAPSHOT);
    QStringList pictures;
    ASSERT_TRUE(PumpUntil(
        [&] {
            pictures = QDir(picFolder).entryList(QDir::Files);
            return !pictures.isEmpty() && QFileInfo(picFolder + "/" + pictures.front()).size() > 0;
        },
        10000));
    EXPECT_TRUE(pictures.front().startsWith("Norv NVR_1_0CapTime_")) << pictures.front().toStdString();
    const QImage shot(picFolder + "/" + pictures.front());
    ASSERT_FALSE(shot.isNull()) << pictures.front().toStdString();
    EXPECT_GT(shot.width(), 100);

    // A clip of window 0 while it plays.
    Click(0, BTN_RECORD);
    ASSERT_TRUE(W(0)->m_bRecord);
    const QString clip = m_page->ClipPath(0);
    ASSERT_FALSE(clip.isEmpty());
    // Some seconds of pictures: the clip begins inside a group of pictures and must hold key frames.
    const uint64_t atStart = PaintedOn(kFirstPort);
    ASSERT_TRUE(PumpUntil([&] { return PaintedOn(kFirstPort) >= atStart + 125; }, 60000));
    EXPECT_GT(QFileInfo(clip).size(), 200 * 1024);
    Click(0, BTN_RECORD);
    EXPECT_FALSE(W(0)->m_bRecord);

    // Stop both; the clip plays in window 0 as a local file.
    Click(0, BTN_STOP);
    EXPECT_EQ(0, W(0)->m_nPlayState);
    EXPECT_EQ(0, W(1)->m_nPlayState);
    EXPECT_FALSE(CPlaybackHandle::GetInstance()->IsSyncPlay());
    m_page->SetFileChooser([clip] { return clip; });
    Click(0, BTN_OPEN_FILE);
    // (the stopped playback's stream closes on the logic layer's thread; the file opens then)
    ASSERT_TRUE(PumpUntil([&] { return W(0)->m_nPlayState == 3; }, 10000));
    EXPECT_TRUE(PaintsMore(kFirstPort, 10)) << "the clip plays";
    Click(0, BTN_STOP);
    EXPECT_EQ(0, W(0)->m_nPlayState);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();

    // A live window of the NVR's second channel records for a few seconds.
    QWidget cell;
    cell.resize(320, 180);
    cell.setAttribute(Qt::WA_NativeWindow);
    cell.show();
    CAppContext::GetInstance()->BindLiveWnd(&cell, static_cast<uint32_t>(cell.winId()), 0, 0);
    CMonitorHandle* mon = CMonitorHandle::GetInstance();
    mon->OpenVideo(m_dev, 1, 2, 0, 1, 1, 0, 0, 0, 1);
    ASSERT_TRUE(PumpUntil([&] { return PaintedOn(0) >= 5; }, 30000)) << PaintedOn(0);
    CMonitorHandle::SetDiskCheck([](const QString&, uint64_t) { return 0; });
    const QByteArray key = QStringLiteral("%1:1").arg(m_dev).toLatin1();
    ASSERT_EQ(0, mon->SwitchWndRecord(0));
    ASSERT_TRUE(PumpUntil([&] { return CConfigStore::GetInstance()->IsChannelRecording(key); }, 10000));
    PumpUntil([] { return false; }, 4000);
    ASSERT_EQ(0, mon->SwitchWndRecord(0));
    ASSERT_TRUE(PumpUntil([&] { return !CConfigStore::GetInstance()->IsChannelRecording(key); }, 15000));
    mon->CloseWndVideo(0, 1);

    // The local panel finds it (the facade indexes the closed file on the way).
    m_page->LocalButton()->click();
    ASSERT_FALSE(m_page->DeviceTabSelected());
    CPlaybackMenuwnd* local = m_page->LocalPanel();
    ASSERT_TRUE(PumpUntil([&] { return ChannelItem(local, 1) != nullptr; }, 10000));
    local->Tree()->setCurrentItem(ChannelItem(local, 1));
    // (the local results replace the device rows in the same dialog)
    ASSERT_TRUE(PumpUntil(
        [&] {
            m_messages.clear();
            local->SearchButton()->click();
            return rows->rowCount() == 1;
        },
        15000))
        << m_messages.join("|").toStdString();
    const KX_Record_File_Info found = *m_page->ResultsDialog()->RowRecord(0);
    EXPECT_EQ(1, found.LocalFlag);
    EXPECT_EQ(1, found.Channel);
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(found.FileName))) << found.FileName;

    // Played in window 2 until the player reports the file's end: the window goes idle.
    Activate(2);
    ASSERT_NE(nullptr, RowPlayButton(0));
    RowPlayButton(0)->click();
    ASSERT_EQ(3, W(2)->m_nPlayState);
    const int request = static_cast<int>(W(2)->m_nPlaybackReqId);
    // (the player's figures go with the file when it closes: the most seen while it played)
    uint64_t painted = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            painted = std::max(painted, PaintedOn(kFirstPort + 2));
            return W(2)->m_nPlayState == 0;
        },
        60000))
        << painted;
    EXPECT_GE(painted, 25u) << "about four seconds of pictures";
    Series_Play_Info_t gone;
    EXPECT_FALSE(CRecordQueryStore::GetInstance()->FindFilePlay(request, &gone));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();
}

}  // namespace

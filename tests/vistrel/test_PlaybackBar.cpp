// The playback grid's bottom bar: what its buttons report, its sliders, the enabling of its
// controls and its hover texts.

#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include "VistrelTestTree.h"
#include "vistrel/PictureIcon.h"
#include "vistrel/PlaybackSliders.h"
#include "vistrel/PlaybackToolBar.h"
#include "vistrel/TimerSlider.h"
#include "vistrel/VideoPicButton.h"
#include "vistrel/VideoWidget.h"
#include "vistrel/Vistrel.h"

namespace {
// Each test builds its own grid and works through the bar that the grid owns, so calls on one can
// be checked on the other. Member order matters: the tree is set up before the grid, and the bar
// pointer can only be taken once the grid exists. Button reports collect in kinds as plain
// integers, while full-screen requests are counted apart in full.
struct BarFixture
{
    VistrelTree tree;
    CVistrel grid{nullptr, WND_TYPE_PLAYBACK, 9};
    CPlaybackToolBar* bar = grid.PlaybackBar();
    QList<int> kinds;
    int full = 0;
    BarFixture()
    {
        grid.resize(900, 600);
        grid.slot_changePageNo(4);
        QObject::connect(bar, &CPlaybackToolBar::wndBtnClicked, [this](Btn_type_EX t) { kinds << int(t); });
        QObject::connect(bar, &CPlaybackToolBar::wndfullScreen, [this] { ++full; });
    }
    // The tests index this array by second of the day, 0 to 86399.
    const uint32_t* Colours() const { return bar->m_timerTypeWidget->m_dayWidget->TimeLine()->Colours(); }
};
}  // namespace

TEST(PlaybackBar, FormAndButtonKinds)
{
    BarFixture f;
    EXPECT_EQ(f.bar->minimumHeight(), 90);
    EXPECT_EQ(f.bar->maximumHeight(), 90);
    EXPECT_EQ(f.bar->ViewType(), PLAYBACK_VIEW_TIME);
    // isVisibleTo tells whether the child would show if the bar did, so it works although the test
    // has not shown the grid.
    EXPECT_TRUE(f.bar->m_timerTypeWidget->isVisibleTo(f.bar));
    EXPECT_FALSE(f.bar->m_fileTypeWidget->isVisibleTo(f.bar));
    EXPECT_FALSE(f.bar->m_typeBtn->isVisibleTo(f.bar));
    EXPECT_EQ(f.bar->m_audioSlider->minimum(), 1);
    EXPECT_EQ(f.bar->m_audioSlider->maximum(), 10);
    EXPECT_EQ(f.bar->m_fileTypeWidget->Slider()->maximum(), 1000);
    const std::pair<QAbstractButton*, int> table[] = {
        {f.bar->m_downloadBtn, 24}, {f.bar->m_openBtn, 13}, {f.bar->m_screenshotBtn, 3}, {f.bar->m_saveBtn, 1},
        {f.bar->m_clipBtn, 26},     {f.bar->m_slowBtn, 16}, {f.bar->m_playBtn, 14},     {f.bar->m_stopBtn, 0},
        {f.bar->m_quickBtn, 15},    {f.bar->m_audioBtn, 4}, {f.bar->m_btn1, 19},        {f.bar->m_btn4, 20},
        {f.bar->m_btn6, 21},        {f.bar->m_btn8, 22},    {f.bar->m_btn9, 23},
    };
    for (const auto& row : table)
    {
        // Clearing before each click lets the list comparison also prove that a click reports
        // exactly once.
        f.kinds.clear();
        row.first->click();
        EXPECT_EQ(f.kinds, QList<int>({row.second})) << row.first->objectName().toStdString();
    }
    // The loop clicked each of these once, which left them checked.
    EXPECT_TRUE(f.bar->m_playBtn->isChecked());
    EXPECT_TRUE(f.bar->m_saveBtn->isChecked());
    // The list must be empty here to show that the full-screen button reports through its own
    // signal and not as a kind.
    f.kinds.clear();
    f.bar->btnPVplayer->click();
    EXPECT_TRUE(f.kinds.isEmpty());
    EXPECT_EQ(f.full, 1);
    EXPECT_TRUE(f.grid.IsFullScreen()) << "the grid answers the full-screen button";
    f.grid.ChangeFull(false);

    // The switch button toggles the view before it reports.
    f.bar->m_typeBtn->click();
    EXPECT_EQ(f.bar->ViewType(), PLAYBACK_VIEW_FILE);
    EXPECT_TRUE(f.bar->m_fileTypeWidget->isVisibleTo(f.bar));
    f.bar->m_typeBtn->click();
    EXPECT_EQ(f.bar->ViewType(), PLAYBACK_VIEW_TIME);
    EXPECT_EQ(f.kinds, QList<int>({18, 18}));
    // Starting from the time view makes sure that the 2 below has to cause the switch.
    f.grid.ChangePlaybackViewType(PLAYBACK_VIEW_TIME);
    // The bar takes the view as a number: any value other than 1 (2 here) shows the file slider.
    f.bar->ChangePlaybackViewType(2);
    EXPECT_TRUE(f.bar->m_fileTypeWidget->isVisibleTo(f.bar)) << "2 shows the file slider like 0";
    EXPECT_FALSE(f.bar->m_timerTypeWidget->isVisibleTo(f.bar));
}

TEST(PlaybackBar, DragOfTheFileSliderWinsOverProgress)
{
    BarFixture f;
    QSignalSpy released(f.bar, SIGNAL(playposeChanged(int)));
    f.bar->SetProgressValue(100);
    EXPECT_EQ(f.bar->m_fileTypeWidget->value(), 100);
    QSlider* slider = f.bar->m_fileTypeWidget->Slider();
    // Marks the slider as held, as a mouse press would; progress values are ignored until it is
    // let go.
    slider->setSliderDown(true);
    slider->setValue(640);
    f.bar->SetProgressValue(300);
    EXPECT_EQ(f.bar->m_fileTypeWidget->value(), 640);
    slider->setSliderDown(false);
    // The spy was there before the drag, so a count of 1 also proves that neither the progress
    // calls nor the moves under the held slider reported a position.
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).toInt(), 640);
    f.bar->SetProgressValue(300);
    EXPECT_EQ(f.bar->m_fileTypeWidget->value(), 300);

    QSignalSpy voice(f.bar, SIGNAL(voiceChanged(int)));
    f.bar->SetVoiceValue(7);
    ASSERT_EQ(voice.count(), 1);
    EXPECT_EQ(voice.at(0).at(0).toInt(), 7);
    EXPECT_EQ(f.bar->m_audioSlider->toolTip(), "7");
}

TEST(PlaybackBar, DisablingPlayResetsPositionRulerAndColours)
{
    BarFixture f;
    // One colour per second: 24 * 3600 = 86400 entries.
    std::vector<unsigned> day(86400, 0xFFFF0000u);
    f.grid.SetTimerPeriod(day.data());
    ASSERT_EQ(f.Colours()[100], 0xFFFF0000u);
    short h = 10, m = 0, s = 0;
    f.grid.SetTimerSliderPose(h, m, s);
    // Everything is moved off its default first, so the resets checked below cannot pass by
    // accident.
    f.bar->m_playBtn->setChecked(true);
    f.bar->m_saveBtn->setChecked(true);
    f.bar->m_audioBtn->setChecked(true);
    f.bar->SetProgressValue(500);

    // The first flag governs the playback controls, the second the audio button and its slider.
    f.grid.SetToolBtnEnable(false, true);
    short rh, rm, rs, eh, em, es;
    f.grid.GetSelectedTime(rh, rm, rs, eh, em, es);
    // The selection falls back from 10:00:00 to the whole day.
    EXPECT_EQ(QList<int>({rh, rm, rs, eh, em, es}), QList<int>({0, 0, 0, 23, 59, 59}));
    // Samples both ends of the day, noon (12 * 3600 = 43200) and the entry seen red above.
    for (int i : {0, 100, 43200, 86399})
        EXPECT_EQ(f.Colours()[i], kNoRecordColour) << i;
    EXPECT_EQ(f.bar->m_fileTypeWidget->value(), 0);
    EXPECT_FALSE(f.bar->m_playBtn->isChecked());
    EXPECT_FALSE(f.bar->m_saveBtn->isChecked());
    EXPECT_TRUE(f.bar->m_audioBtn->isChecked()) << "audio enabled keeps its state";
    // The casts give the list one element type, which the loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(f.bar->m_playBtn), static_cast<QWidget*>(f.bar->m_stopBtn),
                       static_cast<QWidget*>(f.bar->m_quickBtn), static_cast<QWidget*>(f.bar->m_slowBtn),
                       static_cast<QWidget*>(f.bar->m_saveBtn), static_cast<QWidget*>(f.bar->m_clipBtn),
                       static_cast<QWidget*>(f.bar->m_screenshotBtn), static_cast<QWidget*>(f.bar->m_fileTypeWidget)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(f.bar->m_audioSlider->isEnabled());

    f.grid.SetToolBtnEnable(true, false);
    EXPECT_FALSE(f.bar->m_audioBtn->isChecked());
    EXPECT_FALSE(f.bar->m_audioSlider->isEnabled());
    EXPECT_TRUE(f.bar->m_playBtn->isEnabled());
}

TEST(PlaybackBar, ButtonStatesByKindAndValue)
{
    // Types 4, 14 and 1 are the kinds that the audio, play and record buttons report on a click.
    // For type 1, states 1 and 5 both check the button and -1 disables it, while -1 for type 14
    // leaves play unchecked. Type 9 touches none of the three.
    struct Case
    {
        int type;
        int state;
        bool record, play, audio, recordEnabled;
    } cases[] = {
        {4, 2, false, false, false, true},   {14, -1, false, false, false, true}, {1, -1, false, false, false, false},
        {1, 1, true, false, false, true},    {1, 5, true, false, false, true},    {14, 1, false, true, false, true},
        {4, 1, false, false, true, true},    {9, 1, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        // A fresh bar for each case keeps the states set by one row out of the next.
        BarFixture f;
        f.bar->SetWndBtnState(c.type, c.state);
        EXPECT_EQ(f.bar->m_saveBtn->isChecked(), c.record) << c.type << " " << c.state;
        EXPECT_EQ(f.bar->m_playBtn->isChecked(), c.play) << c.type << " " << c.state;
        EXPECT_EQ(f.bar->m_audioBtn->isChecked(), c.audio) << c.type << " " << c.state;
        EXPECT_EQ(f.bar->m_saveBtn->isEnabled(), c.recordEnabled) << c.type << " " << c.state;
    }
}

TEST(PlaybackBar, HoverTextsWithTheActiveWindowsSpeed)
{
    BarFixture f;
    // The clip and download keys are left out on purpose, so that the last checks can see the
    // fallback to the key.
    f.tree.Write("Language/English.ini",
                 "[String]\nVistrel.Slow=Slow\nVistrel.Quick=Fast\nVistrel.Play=Play\nVistrel.Pause=Pause\n");
    CVistrel::SetLanguageFile(f.tree.Path("Language/English.ini"));
    f.grid.SetActiveWnd(-1);
    EXPECT_EQ(f.bar->HoverText(f.bar->m_slowBtn), "Slow") << "no active window: the word alone";
    f.grid.SetActiveWnd(2);
    // No speed has been set for window 2 yet, and it reads as 1X.
    EXPECT_EQ(f.bar->HoverText(f.bar->m_quickBtn), "Fast1X");
    f.grid.SetSpeedInfo(2, 4096);
    // The slow button shows 4X as well: the suffix follows the active window's speed, whichever of
    // the two buttons is asked.
    EXPECT_EQ(f.bar->HoverText(f.bar->m_slowBtn), "Slow4X");
    EXPECT_EQ(f.bar->HoverText(f.bar->m_playBtn), "Play");
    f.bar->m_playBtn->setChecked(true);
    EXPECT_EQ(f.bar->HoverText(f.bar->m_playBtn), "Pause");
    EXPECT_EQ(f.bar->HoverText(f.bar->m_clipBtn), "Vistrel.Time Clip") << "untranslated key shows as itself";
    EXPECT_EQ(f.bar->m_downloadBtn->toolTip(), "Vistrel.download");
}

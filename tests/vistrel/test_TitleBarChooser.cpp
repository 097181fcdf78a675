// The floating title, the monitor tool bar and the split chooser against a recording grid.

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QMouseEvent>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "FakeGrid.h"
#include "VistrelTestTree.h"
#include "vistrel/MonitorToolBar.h"
#include "vistrel/SplitChooser.h"
#include "vistrel/VideoTitleWidget.h"

namespace {
// Drives the floating title, the monitor tool bar, the split chooser and the split button by
// clicks and hand-made events, then compares what they report. The title calls its grid directly,
// and the fake grid records those calls as strings; the others emit signals, which are counted by
// spies. Each test sets up its resource tree before building widgets, and recorded calls are
// cleared before each step that checks them. The helper below lists buttons by isVisibleTo, which
// gives an answer even while the title itself is not shown, and sorts the names so that child
// order does not matter.
QStringList VisibleButtons(const QWidget& title)
{
    QStringList names;
    for (QPushButton* b : title.findChildren<QPushButton*>())
        if (b->isVisibleTo(&title))
            names << b->objectName();
    names.sort();
    return names;
}
}  // namespace

TEST(FloatingTitle, ButtonsByGridKindAndTheirReports)
{
    VistrelTree tree;
    FakeGrid grid;
    CVideoTitleWidget live(&grid);
    EXPECT_EQ(live.height() <= 20, true);
    // Sorting is by character code, so capitals come first: btnZoomIn stands before btnclose.
    EXPECT_EQ(VisibleButtons(live),
              QStringList({"btnAudio", "btnLocalRecord", "btnZoomIn", "btnclose", "btnsnapshot"}));
    // Pairs each button with the number it must send to the grid. The remote control button is
    // hidden in this mode, but click() still works on a hidden button as long as it is enabled.
    const std::pair<const char*, const char*> clicks[] = {
        {"btnLocalRecord", "wndBtnClick 1"}, {"btnsnapshot", "wndBtnClick 3"}, {"btnAudio", "wndBtnClick 4"},
        {"btnZoomIn", "wndBtnClick 6"},      {"btnclose", "wndBtnClick 9"},    {"btnRemoteControl", "wndBtnClick 12"},
    };
    for (const auto& c : clicks)
    {
        grid.calls.clear();
        live.findChild<QPushButton*>(c.first)->click();
        EXPECT_EQ(grid.calls, QStringList({c.second})) << c.first;
    }
    // The button exists but its parent's layout does not hold it, which is what an index of -1
    // means.
    EXPECT_EQ(live.findChild<QPushButton*>("btninstant")->parentWidget()->layout()->indexOf(
                  live.findChild<QPushButton*>("btninstant")),
              -1);

    CVideoTitleWidget alarm(&grid);
    alarm.SetAlarmMode();
    EXPECT_EQ(VisibleButtons(alarm), QStringList({"btnclose"}));
    grid.calls.clear();
    alarm.findChild<QPushButton*>("btnclose")->click();
    // In alarm mode one click on close gives two reports, and their order is part of the check.
    EXPECT_EQ(grid.calls, QStringList({"wndBtnClick 9", "wndBtnClick 25"}));

    CVideoTitleWidget playback(&grid);
    playback.HidePlaybackButtons();
    EXPECT_EQ(VisibleButtons(playback), QStringList({"btnZoomIn", "btnclose", "btnsnapshot"}));
    // The playback set lacks the remote control button until it is asked for explicitly; the other
    // three stay as they were.
    playback.SetRemoteControlVisible(true);
    EXPECT_EQ(VisibleButtons(playback), QStringList({"btnRemoteControl", "btnZoomIn", "btnclose", "btnsnapshot"}));
}

TEST(FloatingTitle, CheckedStatesTextAndLeave)
{
    VistrelTree tree;
    FakeGrid grid;
    CVideoTitleWidget title(&grid);
    // Packs the three checked states into digits in the order record, audio, zoom, so "010" means
    // audio alone.
    auto checks = [&] {
        return QString("%1%2%3")
            .arg(title.findChild<QPushButton*>("btnLocalRecord")->isChecked())
            .arg(title.findChild<QPushButton*>("btnAudio")->isChecked())
            .arg(title.findChild<QPushButton*>("btnZoomIn")->isChecked());
    };
    // Naming the snapshot button must leave the three toggles untouched.
    title.SetBtnChecked(BTN_SNAPSHOT, true);
    EXPECT_EQ(checks(), "000");
    title.SetBtnChecked(BTN_AUDIO, true);
    EXPECT_EQ(checks(), "010");
    title.SetBtnChecked(BTN_ZOOM, true);
    title.SetBtnChecked(BTN_RECORD, true);
    EXPECT_EQ(checks(), "111");
    title.SetTitleText("Gate");
    EXPECT_EQ(title.TitleText(), "Gate");
    grid.calls.clear();
    QEvent leave(QEvent::Leave);
    // Sent directly, so the test does not depend on where the real pointer is.
    QApplication::sendEvent(&title, &leave);
    EXPECT_EQ(grid.calls, QStringList({"hideTit"}));
}

TEST(MonitorBar, ShowWindowCountChecksOneButton)
{
    VistrelTree tree;
    QWidget grid;
    // The bar is a child of the grid and both live on the stack, so the grid has to be declared
    // first. In the reverse order the grid's destructor would try to delete the bar.
    CMonitorToolBar bar(&grid);
    struct Case { int count; const char* checked; };
    // The bar is reused from case to case, so each count must also clear the check left by the one
    // before. A count of 12 has no button and follows 49, which checks the "more" button, so it
    // shows that the old check goes away.
    const Case cases[] = {{16, "btnSixteenFrame"}, {9, "btnNineFrame"}, {36, "btmMoreFrame"},
                          {49, "btmMoreFrame"},    {12, nullptr},       {1, "btnSignalFrame"}};
    for (const Case& c : cases)
    {
        bar.SetShowWndNo(c.count);
        QStringList checked;
        for (QToolButton* b : bar.findChildren<QToolButton*>())
            if (b->isChecked() && b->parent() == &bar)
                checked << b->objectName();
        EXPECT_EQ(checked, c.checked ? QStringList({c.checked}) : QStringList()) << c.count;
        EXPECT_EQ(bar.CurrentButton() ? bar.CurrentButton()->objectName() : QString(), c.checked ? c.checked : "");
    }
    // 49 checks the "more" button, yet none of its menu's entries may be marked.
    bar.SetShowWndNo(49);
    for (QAction* a : bar.MoreMenu()->actions())
        EXPECT_FALSE(a->isChecked()) << "49 has no menu entry";
}

TEST(MonitorBar, ButtonsReportAndTourBarHidesViewButtons)
{
    VistrelTree tree;
    QWidget grid;
    CMonitorToolBar bar(&grid);
    QSignalSpy pages(&bar, SIGNAL(changePageNum(int)));
    QSignalSpy buttons(&bar, SIGNAL(wndBtnClicked(Btn_type_EX)));
    QSignalSpy full(&bar, SIGNAL(wndfullScreen()));
    // Split buttons report through the page signal with their window count, here 6. Full screen
    // has a signal of its own, while previous, next and save view share the third one.
    bar.findChild<QToolButton*>("btnSixFrame")->click();
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.at(0).at(0).toInt(), 6);
    bar.findChild<QToolButton*>("btnPVplayer")->click();
    EXPECT_EQ(full.count(), 1);
    bar.findChild<QToolButton*>("btnPrive")->click();
    bar.findChild<QToolButton*>("btnNext")->click();
    bar.findChild<QToolButton*>("btnSaveView")->click();
    EXPECT_EQ(buttons.count(), 3);

    CMonitorToolBar tour(&grid);
    // A second bar, so the hidden buttons do not disturb the first. In this mode "more" stays
    // visible and its menu is used, whose second entry asks for 36 windows.
    tour.UseSplitMenu();
    tour.HideViewButtons();
    for (const char* name : {"btnSaveView", "btnPrive", "btnNext", "btnPVplayer"})
        EXPECT_FALSE(tour.findChild<QToolButton*>(name)->isVisibleTo(&tour)) << name;
    EXPECT_TRUE(tour.findChild<QToolButton*>("btmMoreFrame")->isVisibleTo(&tour));
    QSignalSpy tourPages(&tour, SIGNAL(changePageNum(int)));
    tour.MoreMenu()->actions().at(1)->trigger();
    ASSERT_EQ(tourPages.count(), 1);
    EXPECT_EQ(tourPages.at(0).at(0).toInt(), 36);

    // Declared after the bar, so it is destroyed first and leaves its parent before the bar
    // deletes its remaining children.
    QLabel extra("extra");
    bar.AddWidget(&extra);
    EXPECT_EQ(bar.layout()->indexOf(&extra), 1) << "right after save view";
}

TEST(MonitorBar, MoreButtonPlacesTheChooserAboveLeft)
{
    VistrelTree tree;
    QWidget grid;
    grid.resize(800, 600);
    CMonitorToolBar bar(&grid);
    // Places the bar along the bottom edge of the grid, where the chooser has to open upwards.
    bar.setGeometry(0, 550, 800, 50);
    grid.show();
    QToolButton* more = bar.findChild<QToolButton*>("btmMoreFrame");
    more->click();
    const QPoint corner = more->mapToGlobal(QPoint(0, 0));
    EXPECT_TRUE(bar.Chooser()->isVisible());
    EXPECT_FALSE(more->isChecked()) << "opening the chooser is no split choice";
    // Measured from the button's top left corner in screen coordinates: a corner at (700, 560)
    // puts the chooser at (550, 310).
    EXPECT_EQ(bar.Chooser()->pos(), corner - QPoint(150, 250));
    QSignalSpy chosen(&bar, SIGNAL(sig_btnWndSwidch(int,int)));
    // The chooser's choice is passed on by the bar: true selects the custom previews, reported as
    // kind 1, and the index starts at 0.
    bar.Chooser()->PreviewButton(true, 2)->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0), QVariantList({1, 2}));
}

TEST(SplitChooser, PreviewButtonsReportKindAndIndexAndHide)
{
    VistrelTree tree;
    CSplitCustomDialog chooser;
    QSignalSpy chosen(&chooser, SIGNAL(sig_btnWndSwidch(int,int)));
    struct Case { const char* name; int kind; int index; };
    // The number in a button's name starts at 1 and the reported index at 0, so btnC3 gives kind
    // 1, index 2 and btnN10 gives kind 0, index 9.
    for (const Case& c : {Case{"btnC3", 1, 2}, Case{"btnN10", 0, 9}, Case{"btnN1", 0, 0}, Case{"btnC10", 1, 9}})
    {
        // Shown again for each case, because a choice hides the chooser.
        chooser.show();
        chosen.clear();
        chooser.findChild<QToolButton*>(c.name)->click();
        ASSERT_EQ(chosen.count(), 1) << c.name;
        EXPECT_EQ(chosen.at(0), QVariantList({c.kind, c.index})) << c.name;
        EXPECT_FALSE(chooser.isVisible());
    }
}

TEST(SplitChooser, LosingFocusHidesWithoutChoiceAndPressesAreNotReplayed)
{
    VistrelTree tree;
    CSplitCustomDialog chooser;
    QSignalSpy chosen(&chooser, SIGNAL(sig_btnWndSwidch(int,int)));
    chooser.show();
    ASSERT_TRUE(chooser.isVisible());
    QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(&chooser, &out);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(chosen.count(), 0);

    // With this attribute set, Qt does not pass the press that closes a pop-up on to the widget
    // beneath it. It is off at first and has to be switched on by the press.
    EXPECT_FALSE(chooser.testAttribute(Qt::WA_NoMouseReplay));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&chooser, &press);
    EXPECT_TRUE(chooser.testAttribute(Qt::WA_NoMouseReplay));

    // The edit button hides the pop-up and opens nothing while no editor is provided.
    chooser.show();
    chooser.findChild<QToolButton*>("btnEditSplit")->click();
    EXPECT_FALSE(chooser.isVisible());

    // With an editor: built without a parent, run modally, gone when it closes.
    int built = 0;
    // A guarded pointer that turns null when the dialog is deleted, which is how the test sees
    // that the editor is gone.
    QPointer<QDialog> last;
    SetSplitEditorFactory([&] {
        auto* editor = new QDialog;
        ++built;
        last = editor;
        // The zero timer fires once the dialog's modal loop is running and closes it; without it
        // the click below would never return.
        QTimer::singleShot(0, editor, &QDialog::accept);
        return editor;
    });
    chooser.show();
    chooser.findChild<QToolButton*>("btnEditSplit")->click();
    // The factory captures local variables by reference, so it must be removed before the test
    // ends.
    SetSplitEditorFactory(nullptr);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(last.isNull());
    EXPECT_FALSE(chooser.isVisible());
}

// The previews are first read while the chooser is hidden, then a custom layout is replaced behind
// its back. Showing it must redraw that preview from the shared configuration.
TEST(SplitChooser, CustomPreviewsRedrawnOnShow)
{
    VistrelTree tree;
    CSplitConfig* config = CSplitConfig::Instance();
    config->FillBuiltInLayouts();
    CSplitCustomDialog chooser;
    const QImage normalBefore = chooser.PreviewButton(false, 4)->icon().pixmap(30, 30).toImage();
    const QImage before = chooser.PreviewButton(true, 4)->icon().pixmap(30, 30).toImage();
    config->m_CustomLayouts[4] = config->m_NormalLayouts[0];  // one window
    chooser.show();
    const QImage after = chooser.PreviewButton(true, 4)->icon().pixmap(30, 30).toImage();
    EXPECT_NE(before, after);
    // The custom slot now holds a copy of the first normal layout, so both must give the same
    // picture. The normal preview at the same index must not change.
    EXPECT_EQ(after, chooser.PreviewButton(false, 0)->icon().pixmap(30, 30).toImage());
    EXPECT_EQ(normalBefore, chooser.PreviewButton(false, 4)->icon().pixmap(30, 30).toImage());
}

TEST(SplitButton, ColoursFollowTheSkin)
{
    struct Case { int style; bool current; const char* background; const char* text; };
    const Case cases[] = {{2, true, "2279c3", "ffffff"}, {2, false, "aeb6c5", "000000"},
                          {1, true, "e90202", "ffffff"}, {1, false, "222428", "ffffff"}};
    for (const Case& c : cases)
    {
        VistrelTree tree(c.style);
        CSplitButton button;
        button.SetCurrent(c.current);
        const QString sheet = button.styleSheet();
        // Only the start of the sheet is compared, which leaves the rules after the two colours
        // free to change.
        EXPECT_TRUE(sheet.startsWith(QString("background-color:#%1;color:#%2;").arg(c.background, c.text)))
            << sheet.toStdString();
        QSignalSpy clicked(&button, SIGNAL(sig_clicked()));
        // Picture and label are separate widgets, and a click on either must emit the same signal,
        // so two clicks give a count of 2.
        button.PictureButton()->click();
        QTest::mouseClick(button.Label(), Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 2);
        button.SetText("Four");
        EXPECT_EQ(button.Label()->text(), "Four");
    }
}

#include "moc_FakeGrid.cpp"

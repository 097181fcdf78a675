// Under a virtual X display: screenshots of the dialog frame, message box, toast, spinner,
// PTZ pad and CPU/RAM meter in both skins (saved under build/screenshots and checked not
// blank), and drops delivered inside a running drag loop of a device tree.
#include "PaintWatch.h"
#include "core/InitLanguage.h"
#include "mainframe/ChannelNameWidget.h"
#include "pages/devices/DeviceAddDialog.h"
#include "pages/liveview/VideoGroupAddDialog.h"
#include "store/ConfigStore.h"
#include "widgets/CPUandRAM.h"
#include "widgets/DeviceTreeWidget.h"
#include "widgets/HintDialog.h"
#include "widgets/Information.h"
#include "widgets/MyMimeData.h"
#include "widgets/PTZButtons.h"
#include "widgets/WaitingDialog.h"

#include "../core/DragLoop.h"
#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "../core/ScreenshotCheck.h"
#include "TreeFixture.h"
#include "WidgetTestSkin.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include "TestPaths.h"

namespace {

// Shows dialogs and small widgets in each skin, grabs them from the screen, saves the pictures and
// checks that regions located through the live child widgets hold a least number of colours. A
// second group of tests runs drags between three device trees and sends enter and drop events from
// inside the drag loop, reading the outcome from the events and from sig_drop. Every picture test
// follows the same path: dress the application, show, wait for exposure, grab, then measure. The
// application and the English texts come from environments registered here, ahead of the fixtures
// that rely on them.
const auto* g_widgetShotsEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

// The pictures show English texts: the stage's language files, English chosen by a settings
// file of this test's own.
class EnglishTexts : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A failed assertion here ends SetUp at once, so no language is selected from a file that
        // could not be written.
        ASSERT_TRUE(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("Config.ini"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[System]\nLanguage=English\n");
        // The text is buffered until the close, and SelectLanguage opens the file by its path.
        f.close();
        CInitLanguage::GetInstance()->Init(testpaths::QStage("/bin"));
        ASSERT_TRUE(CInitLanguage::GetInstance()->SelectLanguage(config));
    }

private:
    QTemporaryDir m_dir;
};
// Objects of one file are initialised in the order they are declared, so this environment is
// registered after the one with the Qt application.
const auto* g_widgetShotsLang = mireotest::AddEnvironmentFor(__FILE__, new EnglishTexts);

using ScreenshotCheck::DistinctColours;

using painttest::GrabOnScreen;

// Gives a child's rectangle in the coordinates of its window, which are also those of a picture of
// that window. The window must be an ancestor of the child, as mapTo demands.
QRect InWindow(QWidget* child, QWidget* window)
{
    return QRect(child->mapTo(window, QPoint(0, 0)), child->size());
}

// Dresses the application anew for each test and skin and undresses it afterwards, so no style
// sheet carries over from one run to the next.
class SkinShots : public ::testing::TestWithParam<SkinChoice>
{
protected:
    void SetUp() override
    {
        UseSkin(GetParam());
        DressAsStartup();
    }
    void TearDown() override { UndressApplication(); }
    // The skin's folder leads the file name, so the two runs of a test do not overwrite each
    // other's picture.
    QString Name(const char* what) const { return QString::fromLatin1(GetParam().folder) + "_" + what; }
};

TEST_P(SkinShots, MessageBoxShowsFrameTitleCloseAndWarning)
{
    CInformation box;
    box.SetText(QStringLiteral("The device is not online. Check the network and try again."));
    box.ShowCancel();
    box.move(60, 60);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = GrabOnScreen(&box);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, Name("information")).isEmpty());

    QWidget* bar = box.findChild<QWidget*>(QStringLiteral("titlebar"));
    QWidget* close = box.findChild<QWidget*>(QStringLiteral("close"));
    QWidget* pix = box.findChild<QWidget*>(QStringLiteral("labpix"));
    QWidget* text = box.findChild<QWidget*>(QStringLiteral("labtext"));
    QWidget* ok = box.findChild<QWidget*>(QStringLiteral("btnOk"));
    EXPECT_GE(DistinctColours(shot, InWindow(bar, &box)), 4) << "title bar with its text";
    EXPECT_GE(DistinctColours(shot, InWindow(close, &box)), 3) << "close button";
    EXPECT_GE(DistinctColours(shot, InWindow(pix, &box)), 4) << "warning picture";
    EXPECT_GE(DistinctColours(shot, InWindow(text, &box)), 3) << "message text";
    EXPECT_GE(DistinctColours(shot, InWindow(ok, &box)), 3) << "OK button";
    // The content frame differs from the title bar.
    const QRect barRect = InWindow(bar, &box);
    // Both samples lie three pixels in from the bar's left edge, clear of centred content: one at
    // the bar's middle height, one 60 pixels below its last row. The box must be tall enough to
    // hold the second.
    EXPECT_NE(shot.pixel(barRect.left() + 3, barRect.center().y()),
              shot.pixel(barRect.left() + 3, barRect.bottom() + 60));
}

TEST_P(SkinShots, ToastShowsItsLinesInTheCorner)
{
    // The guarded pointer turns null should the toast be deleted, so it cannot be left dangling
    // after the close at the end.
    QPointer<CHintDialog> toast = new CHintDialog;
    toast->AddHint(QStringLiteral("/home/operator/Snapshot/cam1_20261213.jpg"), 1);
    toast->AddHint(TranslateText(QStringLiteral("Main.Excessive RAM will cause program exceptions.")), 2);
    toast->resize(360, 180);
    toast->ShowHint();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toast));
    auto* slide = toast->findChild<QPropertyAnimation*>(QStringLiteral("geometryAnimation"));
    // Exposure comes while the toast may still be sliding; its geometry and the regions inside it
    // hold still only once the animation has stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slide->state() == QAbstractAnimation::Stopped; }, 10000));
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside. On a screen 1280 wide starting at 0 it is 1279, so
    // the toast's last column must be 1278, one pixel short of the edge; the bottom works alike.
    EXPECT_EQ(toast->geometry().bottomRight(), QPoint(avail.right() - 1, avail.bottom() - 1))
        << "resting on the bottom-right corner";
    const QImage shot = GrabOnScreen(toast);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, Name("toast")).isEmpty());
    const auto lines = toast->findChildren<QPushButton*>(QStringLiteral("hintText"));
    ASSERT_EQ(lines.size(), 2);
    for (QPushButton* line : lines)
        EXPECT_GE(DistinctColours(shot, InWindow(line, toast)), 4) << "hint line";
    EXPECT_GE(DistinctColours(shot, InWindow(toast->findChild<QWidget*>("hintFolder"), toast)), 3);
    EXPECT_GE(DistinctColours(shot, InWindow(toast->findChild<QWidget*>("hintRemind"), toast)), 3);
    toast->close();
}

TEST_P(SkinShots, SpinnerPadAndMeter)
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("background-color:#c0c4cc;"));
    host.setGeometry(100, 100, 420, 160);
    CWaitingDialog spin(&host);
    spin.setGeometry(10, 40, 80, 80);
    // Set because the picture is taken after StopSpin, when the spinner must still be on view.
    spin.SetShowWhenStopped(true);
    spin.StartSpin();
    // A changed angle proves the spinner has turned. The host is not shown yet, so this depends on
    // the event loop that qWaitFor runs, not on painting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spin.Angle() != 0; }, 10000));
    spin.StopSpin();   // held at its angle, so the picture is still for the grab
    CPTZButtons pad(&host);
    pad.move(110, 16);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage shot = GrabOnScreen(&host);
    ASSERT_FALSE(ScreenshotCheck::SavePng(shot, Name("spinner_pad")).isEmpty());
    EXPECT_GE(DistinctColours(shot, QRect(10, 40, 80, 80)), 6) << "spinner ring";
    EXPECT_GE(DistinctColours(shot, QRect(110, 16, 127, 127)), 8) << "pad picture";
    // The pad's corner outside the ring shows the host.
    EXPECT_EQ(shot.pixel(111, 17), shot.pixel(300, 150));

    CPUandRAM meter(nullptr);
    meter.move(560, 100);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    // A sample of the meter's own timer over a whole second.
    QSignalSpy sampled(&meter, &CPUandRAM::sig_normal);
    QSignalSpy sampledRed(&meter, &CPUandRAM::sig_red);
    // Either signal ends the wait, as both report a sample and which one comes depends on the
    // figures measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sampled.count() + sampledRed.count() > 0; }, 10000));
    const QImage meterShot = GrabOnScreen(&meter);
    ASSERT_FALSE(ScreenshotCheck::SavePng(meterShot, Name("meter")).isEmpty());
    QWidget* cpuBar = meter.findChild<QWidget*>(QStringLiteral("pgbCPU"));
    QWidget* ramBar = meter.findChild<QWidget*>(QStringLiteral("pgbRAM"));
    // The RAM bar carries the /proc figure; on a machine with a few per cent in use its fill
    // may be narrower than a pixel, so the figure is checked on the bar, not by its colours.
    auto* ramProgress = qobject_cast<QProgressBar*>(ramBar);
    ASSERT_NE(ramProgress, nullptr);
    EXPECT_GT(ramProgress->value(), 0) << "RAM bar with /proc figure";
    EXPECT_GE(DistinctColours(meterShot, InWindow(ramBar, &meter)), 1);
    EXPECT_GE(DistinctColours(meterShot, InWindow(cpuBar, &meter)), 1);
    EXPECT_GE(DistinctColours(meterShot, InWindow(meter.findChild<QWidget*>("labnram"), &meter)), 3);
    EXPECT_GE(DistinctColours(meterShot, meter.rect()), 6) << "background, labels and bars";
    meter.StopMonitor();
}

// Rows of a dialog's own picture (transparent where nothing paints) that hold a pixel nothing
// painted; each is a row of the band a translucent window would leave black on the screen.
int UnpaintedRows(QWidget* dialog)
{
    const QImage own = dialog->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int rows = 0;
    // The rounded corners of the frame are transparent on purpose: the middle of each row.
    for (int y = 30; y < own.height() - 4; ++y) {
        // Together with the row bounds this leaves out 8 columns at each side, 30 rows at the top
        // and 4 at the bottom. For a dialog of 468 by 387 it looks at columns 8 to 459 and rows 30
        // to 382.
        for (int x = 8; x < own.width() - 8; ++x)
            if (qAlpha(own.pixel(x, y)) < 255) {
                ++rows;
                // One hole is enough for a row, so the result is a number of rows, not of pixels.
                break;
            }
    }
    return rows;
}

// The darkest row of the screen's picture of a dialog's lower part: black where nothing paints.
int DarkestRowLuma(const QImage& shot)
{
    int darkest = 255;
    // Only the lower third is read: a picture 387 high gives rows 258 to 382. Each row is
    // averaged, so dark letters or a border line do not make it dark, while a row of pure black
    // gives 0.
    for (int y = shot.height() * 2 / 3; y < shot.height() - 4; ++y) {
        long sum = 0;
        for (int x = 8; x < shot.width() - 8; ++x)
            sum += qGray(shot.pixel(x, y));
        // The divisor is the number of columns summed, 452 for a width of 468. The lower limit of
        // 1 prevents a division by zero in a picture 16 pixels wide.
        darkest = qMin<int>(darkest, static_cast<int>(sum / qMax(1, shot.width() - 16)));
    }
    return darkest;
}

// Dialogs given more room than their bodies ask for, as their pages open them: the frame paints
// every pixel below the title bar.
TEST_P(SkinShots, DialogsPaintTheirWholeArea)
{
    // Called for its effect alone: the store exists before any of the dialogs is built.
    CConfigStore::GetInstance();
    // Each case builds its dialog only when its turn comes, and the caller owns what make returns.
    struct Case {
        const char* name;
        std::function<CTitleDialog*()> make;
        QSize size;   // as the page resizes it; empty: the dialog's own
    };
    const Case cases[] = {
        {"add_device", [] { auto* d = new CDeviceAddDialog(nullptr); d->Init(0, nullptr); return d; }, QSize(468, 387)},
        {"group_rename", [] { auto* d = new CVideoGroupAddDialog(nullptr); d->SetRenameMode(); return d; }, QSize(320, 120)},
        {"channel_names",
         [] {
             auto* d = new CChannelNameWidget(nullptr);
             KX_CHANNELNAME_CFG names;
             // Zeroed, every name is an empty, terminated string when FillNames reads it.
             std::memset(&names, 0, sizeof names);
             d->FillNames(names, 4);
             return d;
         },
         QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog is deleted at the end of its turn, also when an assertion leaves the test
        // early, so no earlier dialog covers the next one.
        std::unique_ptr<CTitleDialog> dialog(c.make());
        // A default QSize is -1 by -1 and therefore not valid; channel_names thus keeps the size
        // it gives itself.
        if (c.size.isValid())
            dialog->resize(c.size);
        dialog->move(40, 40);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        const QImage shot = GrabOnScreen(dialog.get());
        ScreenshotCheck::SavePng(shot, Name(c.name));
        // The two checks look at the same fault from both sides: this one at the dialog's own
        // transparent pixels, the next at what the screen made of them.
        EXPECT_EQ(0, UnpaintedRows(dialog.get())) << dialog->width() << "x" << dialog->height();
        EXPECT_GE(DarkestRowLuma(shot), 25) << "a black band at the bottom";
        dialog->hide();
    }
}

// The channel-name dialog of a recorder with four channels: its title, and one field per
// channel, each drawn; the dialog is no higher than those fields need.
TEST_P(SkinShots, ChannelNamesShowTheirTitleAndOneFieldPerChannel)
{
    CChannelNameWidget dialog(nullptr);
    KX_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof names);
    const char* const shown[] = {"Gate", "Yard", "Hall", "Store"};
    // qstrncpy cuts a name that is too long and always ends it with a zero; the slots not written
    // here stay empty from the memset.
    for (int k = 0; k < 4; ++k)
        qstrncpy(names.Slot[k].Name, shown[k], sizeof names.Slot[k].Name);
    dialog.FillNames(names, 4);
    dialog.move(40, 40);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = GrabOnScreen(&dialog);
    ScreenshotCheck::SavePng(shot, Name("channel_names_four"));

    auto* title = dialog.findChild<QLabel*>(QStringLiteral("labtitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), TranslateText(QStringLiteral("LiveView.Channel Name")));
    // Needed beside the comparison above, which would also pass if both texts were empty.
    EXPECT_FALSE(title->text().isEmpty());
    EXPECT_GE(DistinctColours(shot, InWindow(title, &dialog)), 3) << "title text drawn";
    int fields = 0;
    int lowest = 0;
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        // findChildren returns hidden fields too, and only those on view are to be counted and
        // measured.
        if (!edit->isVisible())
            continue;
        ++fields;
        EXPECT_GE(DistinctColours(shot, InWindow(edit, &dialog)), 3) << edit->objectName().toStdString();
        lowest = qMax(lowest, InWindow(edit, &dialog).bottom());
    }
    EXPECT_EQ(4, fields);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(dialog.Edit(k)->text(), QString::fromLatin1(shown[k]));
    const int buttons = InWindow(dialog.Form()->m_btnOK, &dialog).bottom();
    EXPECT_GT(buttons, lowest);
    // Limits the empty space below the OK button. At a height of 240 with the button's last row at
    // 205 the difference is 35, which passes; space kept for unused channels would exceed 40.
    EXPECT_LE(dialog.height() - buttons, 40) << "room left under the buttons";
    EXPECT_EQ(0, UnpaintedRows(&dialog));
}

INSTANTIATE_TEST_SUITE_P(BothSkins, SkinShots, ::testing::Values(kWhiteSkin, kDarkSkin),
                         [](const ::testing::TestParamInfo<SkinChoice>& info) {
                             // gtest builds the test's name from this, so the folder names must be
                             // distinct and hold only letters, digits and underscores.
                             return std::string(info.param.folder);
                         });

// ---- drops inside a running drag loop ------------------------------------------------------

using DragLoop::InsideDrag;

// What the target answered to each event. Qt creates drag-enter and drop events as ignored, so
// true means the tree accepted that event itself.
struct DropResult
{
    bool entered = false;
    bool dropped = false;
};

// Sends both events to the viewport, where item views receive them and whose coordinates
// visualItemRect uses. The drop follows even after a refused enter, which a real drag would not
// do, so the drop handler's own refusal is tested as well.
DropResult DropOn(CDeviceTreeWidget& target, QTreeWidgetItem* over, MyMimeData* payload)
{
    DropResult r;
    const QPoint at = target.visualItemRect(over).center();
    QDragEnterEvent enter(at, Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &enter);
    r.entered = enter.isAccepted();
    QDropEvent drop(at, Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.viewport(), &drop);
    r.dropped = drop.isAccepted();
    return r;
}

// The fixture has the same name as the namespace InsideDrag comes from, so the using declaration
// has to stay ahead of this class.
class DragLoop : public ::testing::Test
{
protected:
    DragLoop()
        : fxA(treeA)
        , fxB(treeB)
        , fxLogin(treeLogin)
    {
        // Gives this tree a tag unlike that of the other two, which keep their default; the
        // refusal test depends on the difference.
        treeLogin.dragTag = QStringLiteral("2");
        int x = 40;
        for (CDeviceTreeWidget* t : {&treeA, &treeB, &treeLogin}) {
            // The trees start at x = 40, 280 and 520 and are 220 wide, so 20 pixels separate them
            // and none covers another.
            t->setGeometry(x, 300, 220, 320);
            t->show();
            x += 240;
        }
    }
    // The waiting is done here because gtest's fatal assertions cannot be used in a constructor.
    void SetUp() override
    {
        for (CDeviceTreeWidget* t : {&treeA, &treeB, &treeLogin})
            ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
    }
    StartupDress dress{kWhiteSkin};
    // Member order matters: the dress comes before the trees, and the trees before the fixtures
    // that are constructed from them. Destruction runs the other way round.
    CDeviceTreeWidget treeA, treeB, treeLogin;
    TreeFixture fxA, fxB, fxLogin;
};

TEST_F(DragLoop, DeviceDroppedOnAnotherTreesChannelMovesToItsGrandparent)
{
    QSignalSpy drops(&treeB, &CDeviceTreeWidget::sig_drop);
    DropResult r;
    ASSERT_TRUE(InsideDrag(treeA, fxA.devA1, [&](MyMimeData* payload) {
        EXPECT_EQ(payload->text(), QStringLiteral("0"));
        EXPECT_EQ(payload->GetItem(), fxA.devA1);
        r = DropOn(treeB, fxB.chB1a, payload);
    }));
    EXPECT_TRUE(r.entered);
    EXPECT_TRUE(r.dropped);
    ASSERT_EQ(drops.count(), 1);
    EXPECT_EQ(drops[0][0].value<QTreeWidgetItem*>(), fxA.devA1);
    // The drop was on channel chB1a, yet the signal names groupB, two levels up, as the new
    // parent.
    EXPECT_EQ(drops[0][1].value<QTreeWidgetItem*>(), fxB.groupB);
}

TEST_F(DragLoop, OtherTagIsRefusedAndChannelsMoveNowhere)
{
    QSignalSpy dropsA(&treeA, &CDeviceTreeWidget::sig_drop);
    QSignalSpy dropsB(&treeB, &CDeviceTreeWidget::sig_drop);
    DropResult fromLogin, channel;
    ASSERT_TRUE(InsideDrag(treeLogin, fxLogin.devA1, [&](MyMimeData* p) { fromLogin = DropOn(treeA, fxA.groupB, p); }));
    EXPECT_FALSE(fromLogin.entered);
    EXPECT_FALSE(fromLogin.dropped);
    ASSERT_TRUE(InsideDrag(treeA, fxA.chA1a, [&](MyMimeData* p) { channel = DropOn(treeB, fxB.groupB, p); }));
    EXPECT_TRUE(channel.dropped);   // accepted, but a channel is never moved
    // Counts cannot be negative, so a sum of zero shows that neither tree signalled a move.
    EXPECT_EQ(dropsA.count() + dropsB.count(), 0);
}

TEST_F(DragLoop, ItemDeletedDuringTheDragIsClearedFromThePayload)
{
    QSignalSpy drops(&treeB, &CDeviceTreeWidget::sig_drop);
    // The removals add up on the same tree, so their order counts: each must leave the items of
    // later cases alive, and clearing the whole tree has to come last.
    struct Case { const char* name; std::function<void()> remove; } cases[] = {
        {"the item itself", [&] { delete fxA.devS1; }},
        {"its group", [&] { delete fxA.groupB; }},
        {"the whole tree cleared", [&] { treeA.clear(); }},
    };
    QTreeWidgetItem* dragged[] = {fxA.devS1, fxA.devB1, fxA.devA1};
    int i = 0;
    for (const Case& c : cases) {
        // A start value that is not null and is never dereferenced; finding nullptr afterwards
        // proves that the callback ran and GetItem returned null.
        void* seen = reinterpret_cast<void*>(1);
        DropResult r;
        ASSERT_TRUE(InsideDrag(treeA, dragged[i++], [&](MyMimeData* p) {
            // The item is removed before the payload is asked for it, so the payload must have
            // noticed the deletion by itself.
            c.remove();
            seen = p->GetItem();
            r = DropOn(treeB, fxB.groupA, p);
        })) << c.name;
        EXPECT_EQ(seen, nullptr) << c.name;
        EXPECT_TRUE(r.dropped) << c.name;
    }
    // Checked after the loop, so it covers all three cases: an accepted drop without an item must
    // not signal a move.
    EXPECT_EQ(drops.count(), 0);
}

} // namespace

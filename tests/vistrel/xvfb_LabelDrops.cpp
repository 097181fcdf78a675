// Drops on picture labels inside a running drag loop of a device tree (the offscreen platform
// ends a drag at once, so a drag source exists only on a real display). The payload is the
// one the tree makes; the enter and drop events are built by hand and sent to the label.
#include "tests/core/DragLoop.h"
#include "tests/widgets/WidgetTestSkin.h"
#include "tests/widgets/TreeFixture.h"
#include "vistrel/QMyLabel.h"
#include "vistrel/QSubWidget.h"
#include "vistrel/SplitConfig.h"
#include "widgets/MyMimeData.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include "TestPaths.h"

namespace {

// Checks which tree items a picture label takes, by running a table of cases, each inside a live
// drag. For each case InsideDrag starts the drag on the source tree and hands its payload to a
// callback, DropOn sends an enter and a drop to the target's label, and the outcome is compared
// with the table. App makes the one QApplication on first use and keeps it, with its arguments
// static because Qt holds references to them.
QApplication* App()
{
    static int argc = 1;
    static char arg0[] = "vistrel_xvfb_drops";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

using DragLoop::InsideDrag;

// The defaults are the same as a refusal, so a result that was never filled in looks like a
// refused drop.
struct DropResult
{
    bool entered = false;
    int reported = 0;
};

// sendEvent delivers at once, so acceptance and the signal count can be read straight afterwards.
// The drop is sent even when the enter was refused, so the label must turn it down on its own
// account.
DropResult DropOn(QSubWidget& surface, MyMimeData* payload)
{
    DropResult r;
    QSignalSpy spy(&surface, &QSubWidget::sig_DragEvent);
    QMyLabel* label = surface.GetLabel();
    const QPoint at = label->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &enter);
    r.entered = enter.isAccepted();
    QDropEvent drop(at, Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &drop);
    r.reported = spy.count();
    if (r.reported)
        EXPECT_EQ(spy.at(0).at(1).toInt(), surface.GetWndIndex());
    return r;
}

}  // namespace

TEST(VistrelXvfbDrops, LabelsTakeWhatTheirRulesAllow)
{
    App();
    QTemporaryDir scratch;  // no skin pictures: the surfaces need none here
    StartupDressFrom dress(testpaths::QStage("/ResourcesWhite"));
    SetVistrelProgramFolder(scratch.path() + "/bin");
    CSplitConfig::Reset();

    CDeviceTreeWidget tree;
    CDeviceTreeWidget tourTree;
    CDeviceTreeWidget otherTree;
    // The first tree keeps its default tag. In the table below, tag 2 is taken only by the tour
    // label, and tag 1 by neither label.
    tourTree.dragTag = QStringLiteral("2");
    otherTree.dragTag = QStringLiteral("1");
    TreeFixture fx(tree);
    TreeFixture fxTour(tourTree);
    TreeFixture fxOther(otherTree);
    // This sets devB1 apart from a plain device such as devA1, which the live label refuses.
    fx.devB1->setData(0, QMyLabel::kSecondRole, 3);
    fxTour.chA1a->setData(0, QMyLabel::kKindRole, 2);
    fxTour.chA1b->setData(0, QMyLabel::kKindRole, 1);
    int x = 40;
    for (CDeviceTreeWidget* t : {&tree, &tourTree, &otherTree})
    {
        // The trees stand side by side at x 40, 280 and 520, each 220 wide, and end at row 620,
        // above the host window.
        t->setGeometry(x, 300, 220, 320);
        t->show();
        x += 240;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
    }
    QWidget host;
    host.setGeometry(40, 660, 400, 200);
    // The two surfaces have different indexes, 4 and 7, so the index check in DropOn shows that
    // the report names the right one.
    QSubWidget live(&host, 4);
    live.setGeometry(0, 0, 200, 200);
    QSubWidget tour(&host, 7);
    tour.setGeometry(200, 0, 200, 200);
    tour.SetTourStyle();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    struct Case
    {
        const char* name;
        CDeviceTreeWidget* source;
        QTreeWidgetItem* item;
        QSubWidget* target;
        bool accepted;
    };
    const Case cases[] = {
        {"channel on a live label", &tree, fx.chA1a, &live, true},
        {"device on a live label", &tree, fx.devA1, &live, false},
        {"device with second kind 3", &tree, fx.devB1, &live, true},
        {"tour item of kind 2 on a tour label", &tourTree, fxTour.chA1a, &tour, true},
        {"tour item of kind 1 on a tour label", &tourTree, fxTour.chA1b, &tour, false},
        {"tour item on a live label", &tourTree, fxTour.chA1a, &live, false},
        {"tag 1 on a live label", &otherTree, fxOther.chA1a, &live, false},
        {"tag 1 on a tour label", &otherTree, fxOther.chA1a, &tour, false},
    };
    for (const Case& c : cases)
    {
        DropResult r;
        // The assertion matters most for the refused cases: if the drag never ran, r would keep
        // its defaults and those cases would pass without testing anything.
        ASSERT_TRUE(InsideDrag(*c.source, c.item, [&](MyMimeData* p) { r = DropOn(*c.target, p); })) << c.name;
        EXPECT_EQ(r.entered, c.accepted) << c.name;
        EXPECT_EQ(r.reported, c.accepted ? 1 : 0) << c.name;
    }
    SetVistrelProgramFolder(QString());
    CSplitConfig::Reset();
}

// Device tree: the drop rule, what a drag may be dropped, the payload's formats, and the
// press signals. Drops inside a running drag loop are exercised under Xvfb.
#include "widgets/DeviceTreeWidget.h"
#include "widgets/MyMimeData.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"
#include "TreeFixture.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests a device tree widget's drag and drop, from its static rule up to real events. The first
// tests call the drop rule, the payload and the payload filter directly; the later ones send mouse
// and drop events to the viewport and read back signals, the current item and QDrag children. The
// fixture builds a new tree for each test, so switches such as DisableDrop or SetDragAllow do not
// leak from one test into the next.
const auto* g_deviceTreeEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

class DeviceTreeTest : public ::testing::Test
{
protected:
    DeviceTreeTest()
        : fx(tree)
    {
        // A fixed size gives the later presses known ground: x = 150 is the middle of the 300
        // pixel width, and a point near the bottom of the 400 pixel height lies below the rows.
        tree.resize(300, 400);
    }
    // Must stay declared before fx: members are built in declaration order, and fx takes a
    // reference to a finished tree. Destruction runs the other way, so the fixture goes first.
    CDeviceTreeWidget tree;
    TreeFixture fx;
};

TEST_F(DeviceTreeTest, DropDestinationByKindOfDraggedAndTarget)
{
    // The result is the item that would become the new parent, or null when the drop is refused.
    // For subGroup over chS1a the climb from channel to device to group ends at subGroup itself,
    // and an item cannot become its own parent, so the answer is null.
    struct Case { const char* name; QTreeWidgetItem* dragged; QTreeWidgetItem* target; QTreeWidgetItem* dest; } cases[] = {
        {"device on another group's channel: grandparent", fx.devA1, fx.chB1a, fx.groupB},
        {"device on another group's device: its parent", fx.devA1, fx.devB1, fx.groupB},
        {"device on a group: the group", fx.devA1, fx.groupB, fx.groupB},
        {"group on a device of a lower group: that group", fx.groupA, fx.devS1, fx.subGroup},
        {"group on a channel in another group: that group", fx.subGroup, fx.chB1a, fx.groupB},
        {"group on a channel of its own device: nothing", fx.subGroup, fx.chS1a, nullptr},
        {"channel: nothing", fx.chA1a, fx.groupB, nullptr},
        {"channel on a device: nothing", fx.chA1a, fx.devB1, nullptr},
        {"no target: nothing", fx.devA1, nullptr, nullptr},
        {"group on itself: nothing", fx.groupB, fx.groupB, nullptr},
        {"group on its own device: nothing", fx.groupB, fx.devB1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDeviceTreeWidget::DropDestination(c.dragged, c.target), c.dest) << c.name;
}

TEST_F(DeviceTreeTest, ItemsWithoutRecordAreNeverReadAsRecords)
{
    // Passing groupB as parent inserts the item there and hands it over to the tree, so the test
    // must not delete it.
    QTreeWidgetItem* bare = new QTreeWidgetItem(fx.groupB);
    bare->setText(0, QStringLiteral("no record"));
    EXPECT_EQ(CDeviceTreeWidget::ItemKind(bare), -1);
    EXPECT_EQ(CDeviceTreeWidget::ItemKind(nullptr), -1);
    // The missing record has to be noticed on both sides: here on the dragged item, in the next
    // check on the target.
    EXPECT_EQ(CDeviceTreeWidget::DropDestination(bare, fx.groupA), nullptr);
    EXPECT_EQ(CDeviceTreeWidget::DropDestination(fx.devA1, bare), nullptr);
    // Counter-check with a channel from the fixture: kind 2 shows that -1 is not simply the answer
    // for any item.
    EXPECT_EQ(CDeviceTreeWidget::ItemKind(fx.chA1a), 2);
}

TEST_F(DeviceTreeTest, PayloadAnswersMydataOnlyThroughHasFormat)
{
    MyMimeData data;
    EXPECT_EQ(data.GetItem(), nullptr);
    EXPECT_TRUE(data.text().isEmpty());
    data.setText(QStringLiteral("0"));
    EXPECT_TRUE(data.hasFormat(QStringLiteral("mydata")));
    EXPECT_TRUE(data.hasFormat(QStringLiteral("text/plain")));
    EXPECT_FALSE(data.hasFormat(QStringLiteral("text/html")));
    // The formats list leaves mydata out although hasFormat confirms it, so code that walks the
    // list will not find it and has to ask by name.
    EXPECT_EQ(data.formats(), QStringList{QStringLiteral("text/plain")});
    // No bytes stand behind mydata. The dragged item travels as a pointer inside the object and is
    // read with GetItem, which works within one process.
    EXPECT_TRUE(data.data(QStringLiteral("mydata")).isEmpty());
    data.SetItem(fx.devA1);
    EXPECT_EQ(data.GetItem(), fx.devA1);
}

TEST_F(DeviceTreeTest, AcceptsOnlyItsTagFromADeviceTree)
{
    CDeviceTreeWidget other;
    QObject stranger;
    MyMimeData own;
    own.setText(QStringLiteral("0"));
    MyMimeData login;
    login.setText(QStringLiteral("2"));
    QMimeData plain;
    plain.setText(QStringLiteral("0"));
    // The rows change one condition at a time. Acceptance needs a MyMimeData payload, text equal
    // to the tree's tag and a device tree as source; the last row has the right text and source
    // but is a plain QMimeData, so it is refused.
    struct Case { const char* name; const QMimeData* data; const QObject* source; bool accept; } cases[] = {
        {"own tag from this tree", &own, &tree, true},
        {"own tag from another device tree", &own, &other, true},
        {"tag 2 over tag 0", &login, &other, false},
        {"no source (drag from another program)", &own, nullptr, false},
        {"source not a device tree", &own, &stranger, false},
        {"plain text that equals the tag", &plain, &other, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.AcceptsPayload(c.data, c.source), c.accept) << c.name;

    // The same payload and source were accepted in the second row, so the refusal after this call
    // comes from the switch alone.
    tree.DisableDrop();
    EXPECT_FALSE(tree.AcceptsPayload(&own, &other));
}

TEST_F(DeviceTreeTest, HandBuiltDropWithoutRunningDragIsIgnored)
{
    // Outside a drag the event has no source: nothing is accepted or emitted.
    MyMimeData data;
    // Tag, item and position would all allow a drop into groupB, which leaves the missing source
    // as the reason for refusal.
    data.setText(QStringLiteral("0"));
    data.SetItem(fx.devA1);
    QSignalSpy drops(&tree, &CDeviceTreeWidget::sig_drop);
    const QPoint at = fx.Centre(fx.groupB);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(drops.count(), 0);
}

TEST_F(DeviceTreeTest, RightPressesReportItemOrEmptyArea)
{
    tree.show();
    QSignalSpy right(&tree, &CDeviceTreeWidget::rightClicked);
    QSignalSpy addGroup(&tree, &CDeviceTreeWidget::sig_RclickAddGroup);
    QTest::mousePress(tree.viewport(), Qt::RightButton, Qt::NoModifier, fx.Centre(fx.devB1));
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(tree.currentItem(), fx.devB1);
    // The signal's first argument is the index of the pressed row, and the press has already made
    // that row current, so a receiver may use either.
    EXPECT_EQ(right[0][0].value<QModelIndex>(), tree.currentIndex());
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, Qt::NoModifier, fx.Centre(fx.devB1));

    // Five pixels above the lower edge there is no row, so this press counts as one on the empty
    // area.
    QTest::mousePress(tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(150, tree.viewport()->height() - 5));
    EXPECT_EQ(addGroup.count(), 1);
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(150, tree.viewport()->height() - 5));

    // Right press with the left button held: neither signal.
    QMouseEvent both(QEvent::MouseButtonPress, QPointF(150, tree.viewport()->height() - 5), Qt::RightButton,
                     Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &both);
    // Both counters keep the 1 from the earlier presses; a further signal would make it 2.
    EXPECT_EQ(addGroup.count(), 1);
    EXPECT_EQ(right.count(), 1);
}

TEST_F(DeviceTreeTest, LeftPressSelectsAndOnlyAnAllowedTreeStartsADrag)
{
    tree.show();
    for (bool allowed : {false, true}) {
        tree.SetDragAllow(allowed);
        const QPoint at = fx.Centre(fx.devA1);
        QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(tree.currentItem(), fx.devA1);
        // Goes past Qt's drag threshold by five pixels: with a start distance of 10 the pointer
        // moves 15 to the right.
        const QPoint far = at + QPoint(QApplication::startDragDistance() + 5, 0);
        QMouseEvent move(QEvent::MouseMove, far, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &move);
        // A started drag leaves its QDrag (deleted later) as a child of the tree.
        EXPECT_EQ(tree.findChild<QDrag*>() != nullptr, allowed) << allowed;
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier, far);
        // Without a running event loop the finished QDrag would stay a child of the tree, so its
        // pending deletion is carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Clears the selection so that the check in the next pass proves that the press selected
        // the item, not that it was still current from before.
        tree.setCurrentItem(nullptr);
    }
}

TEST_F(DeviceTreeTest, ItemWithoutIconStartsNoDrag)
{
    tree.show();
    QTreeWidgetItem* bare = new QTreeWidgetItem(fx.groupB);
    bare->setText(0, QStringLiteral("no icon"));
    const QPoint at = tree.visualItemRect(bare).center();
    QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Confirms that the press reached the item; otherwise a missing drag would merely show that
    // the click landed elsewhere.
    ASSERT_EQ(tree.currentItem(), bare);
    QMouseEvent move(QEvent::MouseMove, at + QPoint(30, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &move);
    EXPECT_EQ(tree.findChild<QDrag*>(), nullptr);
}

TEST_F(DeviceTreeTest, StartsWithDropsOnAndTagZero)
{
    EXPECT_EQ(tree.dragTag, QStringLiteral("0"));
    EXPECT_TRUE(tree.acceptDrops());
    EXPECT_EQ(tree.defaultDropAction(), Qt::MoveAction);
    // Has to be read before the press below: Qt derives the mode from the drag and drop switches,
    // and once item dragging is off it would report DropOnly.
    EXPECT_EQ(tree.dragDropMode(), QAbstractItemView::DragDrop);
    // Qt's own item drag is switched off at every left press, before any move could start it.
    tree.show();
    QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, fx.Centre(fx.groupA));
    EXPECT_FALSE(tree.dragEnabled());
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier, fx.Centre(fx.groupA));
}

} // namespace

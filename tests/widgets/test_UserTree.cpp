// The user tree: which items may be dragged, which payloads it takes, where a drop goes, and
// the right press.
#include "widgets/DeviceTreeWidget.h"
#include "widgets/MyMimeData.h"
#include "widgets/Usertreewidget.h"

#include "../core/QtTestApp.h"
#include "TestSource.h"

#include <QDropEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Lets a QVariant hold the item pointer, which value<QTreeWidgetItem*>() needs below. The macro
// specialises a Qt template and so must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QTreeWidgetItem*)

namespace {

const auto* g_userTreeEnv = mireotest::AddEnvironmentFor(__FILE__, new QtTestApp);

class UserTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before a spy is made, because QSignalSpy looks up the signal's argument types
        // when it is created.
        qRegisterMetaType<QTreeWidgetItem*>();
        QPixmap pm(16, 16);
        pm.fill(Qt::darkBlue);
        icon = QIcon(pm);
        admins = Add(nullptr, "Administrators");
        admin = Add(admins, "admin");
        alice = Add(admins, "alice");
        operators = Add(nullptr, "Operators");
        bob = Add(operators, "bob");
        plain = Add(operators, "carol");
        // Add gives every item an icon; taking it away here leaves a user entry that must not be
        // draggable.
        plain->setIcon(0, QIcon());
        // Items under a collapsed parent have an empty visualItemRect, and the tests below aim at
        // the centres of users.
        tree.expandAll();
        tree.resize(300, 300);
    }

    QTreeWidgetItem* Add(QTreeWidgetItem* parent, const char* name)
    {
        // Either parent takes ownership. Items placed directly in the tree act as roles, and items
        // below them as users.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        item->setText(0, QString::fromLatin1(name));
        item->setIcon(0, icon);
        return item;
    }

    CUsertreewidget tree;
    QIcon icon;
    // Owned by the tree and deleted with it, so a test must not delete them.
    QTreeWidgetItem *admins, *admin, *alice, *operators, *bob, *plain;
};

TEST_F(UserTreeTest, OnlyUsersOtherThanAdminAreDragged)
{
    EXPECT_TRUE(tree.dragEnabled());
    // An item needs a parent and an icon and must not be admin: carol fails only for her missing
    // icon, and a null item is refused without a crash.
    struct Case
    {
        QTreeWidgetItem* item;
        bool draggable;
    } cases[] = {{alice, true}, {bob, true}, {admin, false}, {admins, false}, {operators, false}, {plain, false}, {nullptr, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CUsertreewidget::IsDraggable(c.item), c.draggable) << (c.item ? c.item->text(0).toStdString() : "none");
}

TEST_F(UserTreeTest, TakesOnlyUserTreePayloadsWithTagOne)
{
    CUsertreewidget other;
    CDeviceTreeWidget deviceTree;
    MyMimeData tagged;
    tagged.setText("1");
    MyMimeData wrongTag;
    wrongTag.setText("2");
    QMimeData plainText;
    plainText.setText("1");
    // Three things must hold together: a MyMimeData object, the text "1" and a user tree as
    // source. Each refused row breaks one of them.
    struct Case
    {
        const QMimeData* data;
        const QObject* source;
        bool accepted;
    } cases[] = {
        {&tagged, &other, true},
        {&tagged, &tree, true},
        {&tagged, &deviceTree, false},   // a device tree's tag "1" is not a user
        {&wrongTag, &other, false},
        {&plainText, &other, false},
        {&tagged, nullptr, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(CUsertreewidget::IsUserPayload(cases[i].data, cases[i].source), cases[i].accepted) << i;
}

TEST_F(UserTreeTest, DropGoesToTheRoleOfTheTarget)
{
    EXPECT_EQ(CUsertreewidget::DropRole(bob), operators);   // a user stands for its role
    EXPECT_EQ(CUsertreewidget::DropRole(operators), operators);
    EXPECT_EQ(CUsertreewidget::DropRole(alice), admins);   // own role too
    EXPECT_EQ(CUsertreewidget::DropRole(nullptr), nullptr);

    // A hand-built drop has no drag source, so it is not one of a user tree: nothing happens.
    QSignalSpy drops(&tree, &CUsertreewidget::sig_drop);
    MyMimeData payload;
    payload.setText("1");
    payload.SetItem(alice);
    // visualItemRect is in viewport coordinates, which suits an event sent to the viewport. Tag
    // and target are valid, so only the missing source can stop this drop.
    QDropEvent drop(tree.visualItemRect(bob).center(), Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_EQ(drops.count(), 0);
    EXPECT_FALSE(drop.isAccepted());
}

TEST_F(UserTreeTest, RightPressReportsTheCurrentItem)
{
    tree.show();
    QSignalSpy right(&tree, &CUsertreewidget::RclickDeviceTree);
    // With no current item and a press below the last row, there is nothing to report.
    tree.setCurrentItem(nullptr);
    tree.clearSelection();
    QTest::mousePress(tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(290, 290));
    EXPECT_EQ(right.count(), 0);
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(290, 290));
    // The press lands on alice while bob is current. The signal must carry whichever item is
    // current after the press, so the check asks the tree and names neither user.
    tree.setCurrentItem(bob);
    QTest::mousePress(tree.viewport(), Qt::RightButton, Qt::NoModifier, tree.visualItemRect(alice).center());
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right.at(0).at(1).toInt(), 0);
    EXPECT_EQ(right.at(0).at(0).value<QTreeWidgetItem*>(), tree.currentItem());
}

} // namespace
